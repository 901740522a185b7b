// The item's methods that hand an editor's work to the table-editing layer,
// and where that layer is found.

#include "tables/RDTableEditing.h"

#include "layout/CRDFData.h"
#include "tables/RDTable.h"

namespace {

const TRDTableEditing* EditingOfTables = nullptr;

}  // namespace

const TRDTableEditing* TableEditing()
{
    return EditingOfTables;
}

void SetTableEditing(const TRDTableEditing* editing)
{
    EditingOfTables = editing;
}

// ---- the cell while it is edited in place ----

TCustomRDData* TRDTableCellData::GetActiveData()
{
    const TRDTableEditing* editing = TableEditing();
    TCustomRDData* data = editing ? editing->CellEditorData(*this) : nullptr;
    return data ? data : this;
}

QWidget* TRDTableCellData::GetInplaceEditor()
{
    const TRDTableEditing* editing = TableEditing();
    return editing ? editing->CellEditorWidget(*this) : nullptr;
}

TCustomRDData* TRDTableCellData::GetDataForEditing()
{
    TCustomRDData* active = GetActiveData();
    if (active != this)
        return active;
    TRDTableItemInfo* table = GetTable();
    const TRDTableEditing* editing = TableEditing();
    if (table && editing) {
        int row = -1, col = -1;
        if (table->GetCellPosition(this, row, col))
            editing->EditCell(*table, row, col);
    }
    return GetActiveData();
}

// ---- the table in a document ----

void TRDTableItemInfo::SetPosition(int left, int top, bool updateTop)
{
    TRDFullLineItemInfo::SetPosition(left, top, updateTop);
    if (const TRDTableEditing* editing = TableEditing())
        editing->PlaceCellEditor(*this, left, top);
    ClientLeft = left;
    ClientTop = top;
    PaintOriginX = left;
    PaintOriginY = top;
    for (int r = 0; r < RowCount(); ++r)
        for (int c = 0; c < Rows->Row(r)->Count(); ++c)
            if (TRDTableCellData* cell = GetCell(r, c))
                if (auto* active = dynamic_cast<TCustomRDFormattedData*>(cell->GetActiveData()); active == cell)
                    cell->PlaceControls();
}

bool TRDTableItemInfo::EnterSubDocument(int kind, int x)
{
    const TRDTableEditing* editing = TableEditing();
    return editing && editing->EnterSubDocument(*this, kind, x);
}

void TRDTableItemInfo::MergeInnerUndo()
{
    if (const TRDTableEditing* editing = TableEditing())
        editing->FlushSubEditorUndo(*this);
}

bool TRDTableItemInfo::MouseMove(int x, int y, int itemNo, TCustomRDData* rdData)
{
    if (const TRDTableEditing* editing = TableEditing())
        return editing->MouseMove(*this, x, y, itemNo, rdData);
    return TRDFullLineItemInfo::MouseMove(x, y, itemNo, rdData);
}

bool TRDTableItemInfo::MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y, int itemNo,
                                 TCustomRDData* rdData)
{
    if (const TRDTableEditing* editing = TableEditing())
        return editing->MouseDown(*this, button, shift, x, y, itemNo, rdData);
    return TRDFullLineItemInfo::MouseDown(button, shift, x, y, itemNo, rdData);
}

bool TRDTableItemInfo::MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y, int itemNo,
                               TCustomRDData* rdData)
{
    if (const TRDTableEditing* editing = TableEditing())
        return editing->MouseUp(*this, button, shift, x, y, itemNo, rdData);
    return TRDFullLineItemInfo::MouseUp(button, shift, x, y, itemNo, rdData);
}

bool TRDTableItemInfo::CanDeleteSelectionInside() const
{
    const TRDTableEditing* editing = TableEditing();
    return editing && editing->CanDeleteSelectionInside(*this);
}

void TRDTableItemInfo::DeleteSelectionInside()
{
    if (const TRDTableEditing* editing = TableEditing())
        editing->DeleteSelectionInside(*this);
}

void TRDTableItemInfo::ApplyStyleConversion(int userData, int mode, bool recursive)
{
    if (const TRDTableEditing* editing = TableEditing())
        editing->ApplyStyleConversion(*this, userData, mode, recursive);
}
