// What the documents holding a table ask of it: jumps and focus inside
// cells, enumeration and choosing of cells, cells holding controls.

#include <algorithm>
#include <memory>
#include <vector>

#include "layout/CRDFData.h"
#include "tables/RDTable.h"
#include "tables/RDTableEditing.h"

namespace {

// The document standing for the cell now: the cell editor's while it is
// edited in place, else the cell itself.
TCustomRDFormattedData* ServicesActive(TRDTableCellData* cell)
{
    return cell ? dynamic_cast<TCustomRDFormattedData*>(cell->GetActiveData()) : nullptr;
}

// (row, col) lies in the grid.
bool ServicesInGrid(const TRDTableItemInfo& table, int row, int col)
{
    return row >= 0 && row < table.RowCount() && col >= 0 && col < table.Rows->Row(row)->Count();
}

// The position of the main cell covering (row, col); false when none does.
bool ServicesMainCell(const TRDTableItemInfo& table, int& row, int& col)
{
    if (!ServicesInGrid(table, row, col))
        return false;
    int mainCol = -1, mainRow = -1;
    if (!table.Rows->GetMainCell(row, col, mainCol, mainRow))
        return false;
    row = mainRow;
    col = mainCol;
    return true;
}

}  // namespace

// ---- walking the cells ----

bool TRDTableItemInfo::StepCellInReadingOrder(int& row, int& col, bool forward) const
{
    // A place outside the grid (a stale one) counts from the nearer end.
    if (forward) {
        if (row < 0) {
            row = 0;
            col = -1;
        }
        for (int r = row, c = col + 1; r < RowCount(); ++r, c = 0)
            for (; c < Rows->Row(r)->Count(); ++c)
                if (GetCell(r, c)) {
                    row = r;
                    col = c;
                    return true;
                }
        return false;
    }
    if (RowCount() == 0 || row < 0)
        return false;
    if (row >= RowCount()) {
        row = RowCount() - 1;
        col = Rows->Row(row)->Count();
    }
    for (int r = row, c = col - 1; r >= 0; --r) {
        if (r != row)
            c = Rows->Row(r)->Count() - 1;
        for (c = std::min(c, Rows->Row(r)->Count() - 1); c >= 0; --c)
            if (GetCell(r, c)) {
                row = r;
                col = c;
                return true;
            }
    }
    return false;
}

// ---- choosing ----

void TRDTableItemInfo::ValidateChosenCell()
{
    if (!ServicesMainCell(*this, ChosenRow, ChosenCol))
        ChosenRow = ChosenCol = -1;
}

void TRDTableItemInfo::ChooseCell(int row, int col)
{
    if (row == ChosenRow && col == ChosenCol)
        return;
    if (!ServicesInGrid(*this, row, col))
        return;
    TRDTableCellData* cell = GetCell(row, col);
    TCustomRDFormattedData* owner = OwningFormattedData();
    if (!cell || !owner)
        return;
    // The cell's selection, set again once the cell is chosen (and edited).
    int s = -1, so = 0, e = -1, eo = 0;
    if (TCustomRDFormattedData* active = ServicesActive(cell))
        active->GetSelectionBounds(s, so, e, eo, false);
    const int itemNo = GetMyItemNo();
    owner->SetSelectionBounds(itemNo, 1, itemNo, 1);
    owner->ChooseSubData(cell, this);
    ChosenRow = row;
    ChosenCol = col;
    if ((TableState & tsInEditor) && (TableState & tsInDocument))
        if (const TRDTableEditing* editing = TableEditing())
            editing->EditCell(*this, row, col);
    // The editor opened meanwhile may have taken the cell's items.
    TCustomRDFormattedData* active = ServicesActive(GetCell(row, col));
    if (active && s >= 0 && s < active->ItemCount() && e < active->ItemCount()) {
        active->SetSelectionBounds(s, so, e, eo);
        active->InvalidateControl();
    }
}

void TRDTableItemInfo::UnchooseCell()
{
    ValidateChosenCell();
    if (ChosenRow >= 0)
        if (TCustomRDFormattedData* owner = OwningFormattedData())
            owner->UnchooseSubData(GetCell(ChosenRow, ChosenCol));
    ChosenRow = ChosenCol = -1;
}

void TRDTableItemInfo::LeaveChosenSubDocument()
{
    ValidateChosenCell();
    if (ChosenRow >= 0)
        if (TCustomRDFormattedData* active = ServicesActive(GetCell(ChosenRow, ChosenCol)))
            active->Deselect(nullptr, false);
    ChosenRow = ChosenCol = -1;
    // Called while documents deselect, also from destructors: an editor that
    // may not go now (a mouse selection started in it runs) stays open and
    // goes with the table or at the next close.
    try {
        if (const TRDTableEditing* editing = EditState ? TableEditing() : nullptr)
            editing->CloseCellEditor(*this, true);
    } catch (const ERDTableInplaceError&) {
    }
}

bool TRDTableItemInfo::ChosenCellHasSelection()
{
    ValidateChosenCell();
    if (ChosenRow < 0)
        return false;
    TCustomRDFormattedData* active = ServicesActive(GetCell(ChosenRow, ChosenCol));
    return active && active->DataSelectionExists();
}

TCustomRDData* TRDTableItemInfo::ChooseSubDocument(const TRDStoreSubRDData& store)
{
    const auto* place = dynamic_cast<const TRDTableStoreSubRDData*>(&store);
    if (!place || !ServicesInGrid(*this, place->Row, place->Col))
        return nullptr;
    ChooseCell(place->Row, place->Col);
    return GetCell(place->Row, place->Col);
}

TCustomRDData* TRDTableItemInfo::EnumSubDocuments(std::unique_ptr<TRDStoreSubRDData>& store, int position) const
{
    // Choosing and the selection's repair change state; enumerating does not
    // change what the table holds.
    auto* self = const_cast<TRDTableItemInfo*>(this);
    int row = -1, col = -1;
    switch (position) {
    case 0:
        row = col = 0;
        if (!ServicesInGrid(*this, row, col))
            return nullptr;
        if (!GetCell(0, 0) && !StepCellInReadingOrder(row, col, true))
            return nullptr;
        break;
    case 1:
        // The last cell standing in reading order. The cell covering the last
        // position may stand before it (a cell spanning rows to the bottom
        // right with a cell below its start), and a walk backwards from
        // there would miss the cells after it.
        if (RowCount() == 0)
            return nullptr;
        row = RowCount() - 1;
        col = Rows->Row(row)->Count();
        if (!StepCellInReadingOrder(row, col, false))
            return nullptr;
        break;
    case 2:
    case 3: {
        int top = 0, left = 0, rows = 0, cols = 0;
        if (self->GetSelectionBounds(true, top, left, rows, cols)) {
            row = position == 2 ? top + rows - 1 : top;
            col = position == 2 ? left + cols - 1 : left;
        } else {
            self->ValidateChosenCell();
            row = ChosenRow;
            col = ChosenCol;
        }
        if (!ServicesMainCell(*this, row, col))
            return nullptr;
        break;
    }
    case 4:
    case 5: {
        const auto* place = dynamic_cast<const TRDTableStoreSubRDData*>(store.get());
        if (!place)
            return nullptr;
        row = place->Row;
        col = place->Col;
        if (!StepCellInReadingOrder(row, col, position == 4))
            return nullptr;
        break;
    }
    default:
        return nullptr;
    }
    TRDTableCellData* cell = GetCell(row, col);
    if (!cell)
        return nullptr;
    store = std::make_unique<TRDTableStoreSubRDData>(row, col);
    return cell;
}

bool TRDTableItemInfo::UpdateSubCoords()
{
    if (!OwningFormattedData())
        return false;
    UpdateClientPosition();
    return true;
}

// ---- jumps ----

void TRDTableItemInfo::BuildJumps(int left, int top, int& jumpNo, std::vector<std::unique_ptr<TRDJumpInfo>>& jumpList)
{
    TCustomRDData* owner = Rows->OwningData;
    if (!owner)
        return;
    const int firstJumpNo = owner->FirstJumpNo;
    for (int r = 0; r < RowCount(); ++r)
        for (int c = 0; c < Rows->Row(r)->Count(); ++c) {
            TRDTableCellData* cell = GetCell(r, c);
            if (!cell)
                continue;
            cell->FirstJumpNo = firstJumpNo;
            // The cell under an open editor holds nothing meanwhile: its items
            // are the editor's, numbered by the editor's document from its
            // own first number on.
            if (const TRDTableEditing* editing = EditState ? TableEditing() : nullptr;
                editing && editing->NumberCellEditorJumps(*this, *cell, firstJumpNo, jumpNo))
                continue;
            const std::size_t before = jumpList.size();
            cell->BuildJumpList(jumpNo, &jumpList);
            const int dx = left + cell->Left + GetCellHPadding();
            const int dy = top + cell->Top + GetCellVPadding() + cell->GetContentVOffset();
            for (std::size_t j = before; j < jumpList.size(); ++j) {
                jumpList[j]->Left += dx;
                jumpList[j]->Top += dy;
            }
        }
}

// ---- focus ----

void TRDTableItemInfo::ValidateFocusCell()
{
    if (!ServicesInGrid(*this, FocusRow, FocusCol) || !GetCell(FocusRow, FocusCol))
        FocusRow = FocusCol = -1;
}

void TRDTableItemInfo::SetFocusedCell(int row, int col)
{
    FocusRow = row;
    FocusCol = col;
    if (TCustomRDFormattedData* owner = OwningFormattedData())
        owner->SetFocusedItem(GetMyItemNo());
}

bool TRDTableItemInfo::MoveFocus(bool goForward, TCustomRDData*& topData, int& topItemNo)
{
    ValidateFocusCell();
    int row = FocusRow, col = FocusCol;
    bool fresh = row < 0;
    if (fresh) {
        if (RowCount() == 0)
            return false;
        if (goForward) {
            row = 0;
            col = -1;
        } else {
            row = RowCount() - 1;
            col = Rows->Row(row)->Count();
        }
        if (!StepCellInReadingOrder(row, col, goForward)) {
            FocusRow = FocusCol = -1;
            return false;
        }
    }
    for (;;) {
        if (TCustomRDFormattedData* active = ServicesActive(GetCell(row, col))) {
            // A cell entered anew is searched from its start (its end going
            // backward), whatever it had focused before.
            if (fresh)
                active->FocusedItemNo = -1;
            TCustomRDData* data = nullptr;
            int itemNo = -1;
            active->FindNextFocusableItem(active->FocusedItemNo, goForward, data, itemNo);
            if (data && itemNo >= 0) {
                // The cell's item that holds the found one.
                int holder = itemNo;
                for (TCustomRDData* d = data; d && d->GetSourceData() != active->GetSourceData();) {
                    std::unique_ptr<TRDLocation> location;
                    d->GetParentInfo(holder, location);
                    d = d->GetAbsoluteParentData();
                }
                active->FocusedItemNo = holder;
                FocusRow = row;
                FocusCol = col;
                topData = data;
                topItemNo = itemNo;
                return true;
            }
            active->FocusedItemNo = -1;
        }
        if (!StepCellInReadingOrder(row, col, goForward))
            break;
        fresh = true;
    }
    FocusRow = FocusCol = -1;
    return false;
}

void TRDTableItemInfo::ClearFocus()
{
    ValidateFocusCell();
    if (FocusRow < 0)
        return;
    if (TCustomRDFormattedData* active = ServicesActive(GetCell(FocusRow, FocusCol)))
        active->UnfocusItem();
    FocusRow = FocusCol = -1;
}

TRDTableCellData* TRDTableItemInfo::FindControlCell(const void* control, int& row, int& col, int& itemNo) const
{
    row = col = itemNo = -1;
    if (!control)
        return nullptr;
    for (int r = 0; r < RowCount(); ++r)
        for (int c = 0; c < Rows->Row(r)->Count(); ++c) {
            TRDTableCellData* cell = GetCell(r, c);
            if (!cell)
                continue;
            const int i = cell->GetActiveData()->IndexOfControl(control);
            if (i >= 0) {
                row = r;
                col = c;
                itemNo = i;
                return cell;
            }
        }
    return nullptr;
}

bool TRDTableItemInfo::OwnsControl(const void* control) const
{
    int row, col, itemNo;
    return FindControlCell(control, row, col, itemNo) != nullptr;
}

bool TRDTableItemInfo::AdjustFocusToControl(const void* control, TCustomRDData*& topData, int& topItemNo)
{
    int row, col, itemNo;
    TRDTableCellData* cell = FindControlCell(control, row, col, itemNo);
    if (!cell)
        return false;
    FocusRow = row;
    FocusCol = col;
    TCustomRDFormattedData* active = ServicesActive(cell);
    if (!active)
        return false;
    active->FocusedItemNo = itemNo;
    TCustomRDItemInfo* item = active->ItemAt(itemNo);
    item->AdjustFocusToControl(control, topData, topItemNo);
    if (item->GetBoolValue(6)) {
        topData = active;
        topItemNo = itemNo;
    }
    return true;
}

bool TRDTableItemInfo::OwnsInplaceEditor(const void* editor) const
{
    // The control answers its editor as a widget.
    const TRDTableEditing* editing = editor && EditState ? TableEditing() : nullptr;
    return editing && editing->IsCellEditor(*this, editor);
}
