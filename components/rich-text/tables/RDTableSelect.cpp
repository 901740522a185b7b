// Cell selection: choosing a rectangle of cells and the cells' shown state.

#include "tables/RDTable.h"

#include <algorithm>

#include "layout/CRDFData.h"
#include "tables/RDTableEditing.h"

namespace {

// The cell covering (row, col) and its own position; nil outside the grid
// or where no cell covers it (a broken grid).
TRDTableCellData* SelectMainCell(const TRDTableItemInfo& table, int row, int col, int& mainRow, int& mainCol)
{
    // GetMainCell gives its outputs column first and row second, while this helper's own
    // parameters run row first. All four are plain ints, so a swap here would compile and silently
    // turn the grid round.
    TRDTableCellData* cell = table.Rows->GetMainCell(row, col, mainCol, mainRow);
    // The -1 pair matters to UpdateCellStates, which ignores the returned pointer and relies on no
    // grid position being equal to -1.
    if (!cell)
        mainRow = mainCol = -1;
    return cell;
}

// A rectangle of positions: top, left, bottom and right inclusive.
struct SelectRect {
    // The defaults describe an empty rectangle. Include takes the smaller Top and Left, so a
    // caller has to start from a real position; from the defaults, Top and Left would stay at 0
    // whatever is added.
    int Top = 0, Left = 0, Bottom = -1, Right = -1;
    void Include(int row, int col, const TRDTableCellData* cell)
    {
        Top = std::min(Top, row);
        Left = std::min(Left, col);
        // A cell covers its own row and RowSpan - 1 rows below it: at row 2 with RowSpan 3 it
        // reaches row 4. The sum is made in 64 bits so that a large span cannot overflow while it
        // is added.
        Bottom = std::max<int64_t>(Bottom, int64_t(row) + cell->RowSpan - 1);
        Right = std::max<int64_t>(Right, int64_t(col) + cell->ColSpan - 1);
    }
};

// The open cell editor closes.
void SelectCloseEditor(TRDTableItemInfo& table)
{
    if (const TRDTableEditing* editing = table.EditState ? table.TableEditing() : nullptr)
        editing->CloseCellEditor(table, true);
}

// Without marked cells, the cell under an open editor counts as selected.
bool SelectEditedCellBounds(const TRDTableItemInfo& table, int& topRow, int& leftCol, int& rowCount, int& colCount)
{
    int row = -1, col = -1;
    const TRDTableEditing* editing = table.EditState ? table.TableEditing() : nullptr;
    // The outputs are written only after every check has passed. On false the caller keeps the -1
    // and 0 values that both bounds methods set beforehand.
    if (!editing || !editing->EditedCell(table, row, col) || row < 0 || col < 0 || row >= table.RowCount() || col >= table.ColCount())
        return false;
    const TRDTableCellData* cell = table.GetCell(row, col);
    if (!cell)
        return false;
    topRow = row;
    leftCol = col;
    rowCount = cell->RowSpan;
    colCount = cell->ColSpan;
    return true;
}

}  // namespace

// The block is kept as a start position and signed offsets, not as two sorted corners, so the
// start stays the anchor in whichever direction the block grows. The column offset comes before
// the row offset: SelectCells(3, 2, -1, -2) marks rows 1 to 3 and columns 1 to 2.
void TRDTableItemInfo::SelectCells(int row, int col, int colOffset, int rowOffset)
{
    if (!(TableState & tsInDocument))
        return;
    SelectCloseEditor(*this);
    TCustomRDFormattedData* owner = OwningFormattedData();
    if (!owner || !(owner->GetOptions() & rdoAllowSelection))
        return;
    // Both corners lie in the grid, or nothing is selected.
    const int64_t farRow = int64_t(row) + rowOffset, farCol = int64_t(col) + colOffset;
    if (row < 0 || col < 0 || row >= RowCount() || col >= ColCount() || farRow < 0 || farCol < 0 ||
        farRow >= RowCount() || farCol >= ColCount())
        return;
    owner->SetChosenItem(this);
    // The flag and the four fields have to be in place before UpdateCellStates, which works out
    // each cell's shown state from them.
    TableState |= tsCellsSelected;
    SelStartRow = row;
    SelStartCol = col;
    SelRowOffset = rowOffset;
    SelColOffset = colOffset;
    UpdateCellStates();
    owner->InvalidateControl();
    owner->DoSelect();
}

// The offsets are one less than the counts because the start counts itself. In a table of 5 rows,
// SelectCols(1, 3) becomes SelectCells(0, 1, 2, 4) and marks columns 1 to 3. A range running past
// the last column is refused whole, not shortened.
void TRDTableItemInfo::SelectCols(int firstCol, int count)
{
    SelectCells(0, firstCol, count - 1, RowCount() - 1);
}

void TRDTableItemInfo::SelectRows(int firstRow, int count)
{
    SelectCells(firstRow, 0, ColCount() - 1, count - 1);
}

void TRDTableItemInfo::ClearCellSelection()
{
    SelectCloseEditor(*this);
    // With the flag cleared and the start at -1, UpdateCellStates finds neither a selection nor an
    // anchor to spare, so it deselects every cell. Resetting these fields after that call would
    // leave the old marks on show.
    TableState &= ~tsCellsSelected;
    MouseSelecting = false;
    SelStartRow = SelStartCol = -1;
    SelRowOffset = SelColOffset = 0;
    UpdateCellStates();
    TCustomRDFormattedData* owner = OwningFormattedData();
    // The chosen position may be stale after rows or cells were removed, so it is checked against
    // the present grid before the row is asked for.
    if (ChosenRow >= 0 && ChosenRow < RowCount() && ChosenCol >= 0 && ChosenCol < Rows->Row(ChosenRow)->Count())
        if (TRDTableCellData* cell = GetCell(ChosenRow, ChosenCol); cell && owner)
            owner->UnchooseSubData(cell);
    if (owner) {
        owner->InvalidateControl();
        owner->DoSelect();
    }
}

void TRDTableItemInfo::RepairCellSelection()
{
    // A set flag with a negative start is a contradictory state. It is resolved by dropping the
    // selection along with the mouse capture and the chosen sub-document that went with it.
    if (!(TableState & tsCellsSelected) || (SelStartRow >= 0 && SelStartCol >= 0))
        return;
    TableState &= ~tsCellsSelected;
    if (TCustomRDFormattedData* owner = OwningFormattedData()) {
        owner->ReleaseItemCapture(this);
        if (owner->GetChosenSubData())
            owner->ReplaceChosenSubData(nullptr);
    }
    MouseSelecting = false;
}

// Gives the rectangle spanned by the main cells under the two corners. Other merged cells on its
// edges do not widen it; GetNormalizedSelectionBounds takes those in as well. Asking can change
// state, because the selection is repaired first.
bool TRDTableItemInfo::GetSelectionBounds(bool withEditor, int& topRow, int& leftCol, int& rowCount, int& colCount)
{
    topRow = leftCol = -1;
    rowCount = colCount = 0;
    RepairCellSelection();
    if (RowCount() == 0 || ColCount() == 0)
        return false;
    if (!(TableState & tsCellsSelected))
        return withEditor && SelectEditedCellBounds(*this, topRow, leftCol, rowCount, colCount);
    // A corner the grid no longer holds (rows or columns removed) counts as
    // the nearest position inside it.
    auto clampRow = [this](int64_t r) { return int(std::clamp<int64_t>(r, 0, RowCount() - 1)); };
    auto clampCol = [this](int64_t c) { return int(std::clamp<int64_t>(c, 0, ColCount() - 1)); };
    int r1 = 0, c1 = 0, r2 = 0, c2 = 0;
    const TRDTableCellData* first = SelectMainCell(*this, clampRow(SelStartRow), clampCol(SelStartCol), r1, c1);
    const TRDTableCellData* last = SelectMainCell(*this, clampRow(int64_t(SelStartRow) + SelRowOffset),
                                                  clampCol(int64_t(SelStartCol) + SelColOffset), r2, c2);
    if (!first || !last)
        return false;
    // Both corner cells are included because either may be the upper or the left one. With a start
    // at (3, 2) covered by a cell at (2, 2) of RowSpan 2, and a far corner at (0, 0), the rows run
    // from 0 to 3.
    SelectRect rect{r1, c1, r1, c1};
    rect.Include(r1, c1, first);
    rect.Include(r2, c2, last);
    topRow = rect.Top;
    leftCol = rect.Left;
    rowCount = rect.Bottom - rect.Top + 1;
    colCount = rect.Right - rect.Left + 1;
    return true;
}

bool TRDTableItemInfo::GetNormalizedSelectionBounds(bool withEditor, int& topRow, int& leftCol, int& rowCount,
                                                    int& colCount)
{
    topRow = leftCol = -1;
    rowCount = colCount = 0;
    RepairCellSelection();
    if (RowCount() == 0 || ColCount() == 0)
        return false;
    if (!(TableState & tsCellsSelected))
        return withEditor && SelectEditedCellBounds(*this, topRow, leftCol, rowCount, colCount);
    auto clampRow = [this](int64_t r) { return int(std::clamp<int64_t>(r, 0, RowCount() - 1)); };
    auto clampCol = [this](int64_t c) { return int(std::clamp<int64_t>(c, 0, ColCount() - 1)); };
    const int anchorRow = clampRow(SelStartRow), anchorCol = clampCol(SelStartCol);
    const int farRow = clampRow(int64_t(SelStartRow) + SelRowOffset);
    const int farCol = clampCol(int64_t(SelStartCol) + SelColOffset);
    const int top = std::min(anchorRow, farRow), bottom = std::max(anchorRow, farRow);
    const int left = std::min(anchorCol, farCol), right = std::max(anchorCol, farCol);
    // The rectangle starts as the marked positions themselves, so it keeps its size even where a
    // position has no covering cell.
    SelectRect rect{top, left, bottom, right};
    auto include = [&](int r, int c) {
        int mr = 0, mc = 0;
        if (const TRDTableCellData* cell = SelectMainCell(*this, r, c, mr, mc))
            rect.Include(mr, mc, cell);
    };
    // A merged cell that crosses the border of the block covers a position on one of its edges, so
    // walking the four edges finds it without visiting the inside.
    for (int c = left; c <= right; ++c) {
        include(anchorRow, c);
        include(farRow, c);
    }
    for (int r = top; r <= bottom; ++r) {
        include(r, anchorCol);
        include(r, farCol);
    }
    topRow = rect.Top;
    leftCol = rect.Left;
    rowCount = rect.Bottom - rect.Top + 1;
    colCount = rect.Right - rect.Left + 1;
    return true;
}

bool TRDTableItemInfo::IsCellSelected(int row, int col)
{
    if (!(TableState & tsCellsSelected) || row < 0 || col < 0 || row >= RowCount() || col >= ColCount())
        return false;
    int top = 0, left = 0, rows = 0, cols = 0;
    if (!GetSelectionBounds(true, top, left, rows, cols))
        return false;
    int mr = 0, mc = 0;
    const TRDTableCellData* cell = SelectMainCell(*this, row, col, mr, mc);
    if (!cell)
        return false;
    // Two ranges overlap when each starts before the other ends. With top 2 and rows 2, a cell at
    // row 0 with RowSpan 3 counts as selected, since 0 < 4 and 3 > 2.
    return mr < int64_t(top) + rows && int64_t(mr) + cell->RowSpan > top && mc < int64_t(left) + cols &&
           int64_t(mc) + cell->ColSpan > left;
}

void TRDTableItemInfo::UpdateCellStates()
{
    int top = 0, left = 0, rows = 0, cols = 0;
    const bool any = (TableState & tsCellsSelected) && GetSelectionBounds(true, top, left, rows, cols);
    int anchorRow = -1, anchorCol = -1;
    // The anchor is looked up even while no cells are marked. StartCellSelection depends on this:
    // it sets the start and clears the flag before it calls this method.
    if (SelStartRow >= 0 && SelStartCol >= 0 && SelStartRow < RowCount() && SelStartCol < ColCount())
        SelectMainCell(*this, SelStartRow, SelStartCol, anchorRow, anchorCol);
    for (int r = 0; r < RowCount(); ++r) {
        const TRDTableRow* tableRow = Rows->Row(r);
        for (int c = 0; c < tableRow->Count(); ++c) {
            TRDTableCellData* cell = tableRow->GetCell(c);
            if (!cell)
                continue;
            const bool selected = any && r < int64_t(top) + rows && int64_t(r) + cell->RowSpan > top &&
                                  c < int64_t(left) + cols && int64_t(c) + cell->ColSpan > left;
            if (selected) {
                cell->ShownSelected = true;
                continue;
            }
            // The anchor cell keeps its inner selection, because a mouse selection starting in it
            // may still be a selection of its text. The other unselected cells lose theirs.
            if (r != anchorRow || c != anchorCol)
                cell->Deselect(nullptr, true);
            cell->ShownSelected = false;
        }
    }
    if (TCustomRDFormattedData* owner = OwningFormattedData())
        owner->ResetAnimations();
}

bool TRDTableItemInfo::StartCellSelection(int row, int col)
{
    TCustomRDFormattedData* owner = OwningFormattedData();
    if (!owner || !(owner->GetOptions() & rdoAllowSelection) || (Options & rdtoNoCellSelect))
        return false;
    // The start is recorded without marking anything: the flag stays clear and the offsets are
    // zero until the selection is extended to cells.
    SelStartRow = row;
    SelStartCol = col;
    SelRowOffset = SelColOffset = 0;
    TableState &= ~tsCellsSelected;
    owner->SetChosenItem(this);
    int left = 0, top = 0;
    owner->SetItemCapture(this, left, top);
    UpdateCellStates();
    MouseSelecting = true;
    return true;
}

bool TRDTableItemInfo::IsSelectedAsWhole()
{
    TCustomRDFormattedData* owner = OwningFormattedData();
    if (!owner)
        return false;
    // A table nested in a cell that is itself shown selected counts as selected, whatever the
    // selection inside that cell's document says.
    if (auto* cell = dynamic_cast<TRDTableCellData*>(owner); cell && cell->ShownSelected)
        return true;
    int s = -1, so = 0, e = -1, eo = 0;
    owner->GetSelectionBounds(s, so, e, eo, true);
    if (s < 0 || e < 0)
        return false;
    const int i = GetMyItemNo();
    if (i < 0)
        return false;
    // Offset 0 stands before the table and offset 1 after it. A selection from (i, 0) to (i, 1)
    // holds the whole table, while one from (i, 1) starts behind it and does not.
    return (s < i || (s == i && so == 0)) && (e > i || (e == i && eo == 1));
}
