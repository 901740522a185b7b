// What the table's model records in an editor's document: its properties
// and its cells' set as recorded changes, the undo bracket and terminators
// of its commands, the records of the grid's commands and what the grid
// hands them; and the grid's steps that only records take back (clearing
// cells into a record, a merge undone).

#include "table-editing/RDTableEditingSide.h"

#include <cstdint>

#include "core/RDError.h"
#include "document/RDBack.h"
#include "editing/RDERDData.h"
#include "table-editing/RDTableEditor.h"
#include "editing/RDUndo.h"
#include "table-editing/RDTableUndo.h"
#include "tables/RDTable.h"

namespace {

// Being noreturn lets the checks below call it in mid-function and read on as if the tested
// condition held, with no return after the call.
[[noreturn]] void RecordsIndexError()
{
    throw ERichDocError("Invalid row or column index");
}

// The cell standing at (row, col); raises for a position outside the grid
// or one that holds no cell.
TRDTableCellData* RecordsCellAt(const TRDTableRows& rows, int row, int col)
{
    // The row is tested before rows.Row(row) is asked for its entry count, so a bad row number
    // never reaches the grid. A position covered by another cell's span passes this test and
    // raises below, because its entry holds no cell.
    if (row < 0 || row >= rows.Count() || col < 0 || col >= rows.Row(row)->Count())
        RecordsIndexError();
    TRDTableCellData* cell = rows.Row(row)->GetCell(col);
    if (!cell)
        RecordsIndexError();
    return cell;
}

// Raises unless rows row .. row + rowCount - 1 exist and each has entries
// col .. col + colCount - 1.
void RecordsCheckRect(const TRDTableRows& rows, int row, int col, int rowCount, int colCount)
{
    // The sum is taken in 64 bits so that a large rowCount cannot wrap round and pass; once it
    // passes, row + rowCount in the loop is in int range. A rowCount of 0 is accepted even at row
    // == rows.Count(), and then no column is checked.
    if (rowCount < 0 || colCount < 0 || row < 0 || col < 0 || int64_t(row) + rowCount > rows.Count())
        RecordsIndexError();
    for (int r = row; r < row + rowCount; ++r)
        if (int64_t(col) + colCount > rows.Row(r)->Count())
            RecordsIndexError();
}

// The paragraph style of the first item of data (0 without items).
int RecordsFirstParaOf(TCustomRDData* data)
{
    return data && data->ItemCount() > 0 ? data->ItemAt(0)->ParaNo : 0;
}

// The cast is unchecked, so callers must pass the data of an editor's document. Where that isn't
// certain, as in TableCommandChanged, a dynamic_cast is used instead.
TRDEditRDData& RecordsEditData(TCustomRDData* data)
{
    return *static_cast<TRDEditRDData*>(data);
}

// Records a change of a published property of the cell at (row, col) in an
// undo group of its own: record makes the record in the editor's document
// (answering it, or nil when nothing records), which then learns the cell's
// place.
template <typename Record>
void RecordsCellProperty(TCustomRDData* data, int row, int col, Record&& record)
{
    // The group is opened before record runs, so the record made there falls into it. The place is
    // filled in afterwards because the editor's Modify calls take the cell but not its row and
    // column.
    TRDEditRDData& edit = RecordsEditData(data);
    edit.BeginUndoGroup(rdutModifyItem, true);
    if (auto* made = record(edit)) {
        made->Row = row;
        made->Col = col;
    }
}

// Adds the record of lines first .. first + count - 1 deleted (firstLine: its
// field of the first line) to data's recording list; nil when nothing
// records.
template <typename TRecord>
TRecord* GridRecordDeletedLines(TCustomRDData* data, int undoItemNo, int TRecord::*firstLine, int first, int count)
{
    // The pointer to member lets one body serve both record types: RecordDeleteRows passes the Row
    // field and RecordDeleteCols the Col field, while Count has the same name in both.
    auto* record = AddTableUndoRecord<TRecord>(data, undoItemNo, true, true);
    if (record) {
        record->*firstLine = first;
        record->Count = count;
    }
    return record;
}

}  // namespace

// ======== properties ========

void TRDTableEditingSide::SetTableIntProperty(TRDTableItemInfo& table, TCustomRDData* data, const QString& name,
                                              int value, bool reformat, bool changesWidth) const
{
    TRDEditRDData& edit = RecordsEditData(data);
    edit.BeginUndoGroup(rdutModifyItem, true);
    // The two nil arguments are where the cell setters below pass their cell and record class;
    // here the property belongs to the table item itself, found by its current index.
    edit.ModifyItemIntProperty(table.GetMyItemNo(), nullptr, nullptr, reformat, changesWidth, value, name);
    // The recorded change shows at once.
    edit.InvalidateControl();
}

// recordClass is a local sample that tells the editor which kind of record to make. The
// static_cast relies on the answer being of that same class, so the two types must be changed
// together.
void TRDTableEditingSide::SetCellIntProperty(TCustomRDData* data, int itemNo, TRDTableCellData& cell, int row,
                                             int col, const QString& name, int value, bool reformat,
                                             bool changesWidth) const
{
    RecordsCellProperty(data, row, col, [&](TRDEditRDData& edit) {
        TRDUndoModifyCellIntProperty recordClass;
        return static_cast<TRDUndoModifyCellIntProperty*>(
            edit.ModifyItemIntProperty(itemNo, &cell, &recordClass, reformat, changesWidth, value, name));
    });
}

void TRDTableEditingSide::SetCellStrProperty(TCustomRDData* data, int itemNo, TRDTableCellData& cell, int row,
                                             int col, const QString& name, const QString& value) const
{
    RecordsCellProperty(data, row, col, [&](TRDEditRDData& edit) {
        TRDUndoModifyCellStrProperty recordClass;
        return static_cast<TRDUndoModifyCellStrProperty*>(
            edit.ModifyItemStrProperty(itemNo, &cell, &recordClass, value, name));
    });
}

void TRDTableEditingSide::SetCellIntProperties(TCustomRDData* data, int itemNo, TRDTableCellData& cell, int row,
                                               int col, const std::vector<std::pair<QString, int>>& values,
                                               bool changesSize) const
{
    // The single changesSize fills both flags that SetCellIntProperty passes separately as
    // reformat and changesWidth, since one list of values shares one record.
    RecordsCellProperty(data, row, col, [&](TRDEditRDData& edit) {
        TRDUndoModifyCellIntProperties recordClass;
        return static_cast<TRDUndoModifyCellIntProperties*>(
            edit.ModifyItemIntProperties(itemNo, &cell, &recordClass, changesSize, changesSize, values));
    });
}

// Only copies the borders as they stand and changes nothing in the cell, so it has to be called
// before the new borders are set; afterwards the record would hold the new values as the old ones.
void TRDTableEditingSide::RecordCellBorders(TCustomRDData* data, int itemNo, TRDTableCellData& cell, int row,
                                            int col) const
{
    TRDEditRDData& edit = RecordsEditData(data);
    edit.BeginUndoGroup(rdutModifyItem, true);
    if (auto* record = AddTableUndoRecord<TRDUndoModifyVisibleBorders>(data, itemNo, false, false)) {
        const TRDBooleanRect& borders = cell.VisibleBorders;
        record->Row = row;
        record->Col = col;
        record->Target = &cell;
        record->Left = borders.Left;
        record->Top = borders.Top;
        record->Right = borders.Right;
        record->Bottom = borders.Bottom;
    }
}

// Unlike RecordCellBorders, this also changes the cell: its picture is gone on return, whether or
// not a record was made. Without a record the old picture is freed at the end of the method.
void TRDTableEditingSide::RecordCellPicture(TCustomRDData* data, int itemNo, TRDTableCellData& cell, int row,
                                            int col) const
{
    TRDEditRDData& edit = RecordsEditData(data);
    edit.BeginUndoGroup(rdutModifyItem, true);
    auto* record = AddTableUndoRecord<TRDUndoModifyBackgroundImage>(data, itemNo, false, false);
    // The old picture object goes into the record as it is.
    std::unique_ptr<TGraphic> old = cell.Background ? cell.Background->TakeImage() : nullptr;
    // Comes after TakeImage has moved the picture out, so clearing the background cannot destroy
    // the object the record is to own.
    cell.SetBackgroundImageEx(nullptr);
    if (record) {
        record->Row = row;
        record->Col = col;
        record->Target = &cell;
        record->Picture = std::move(old);
    }
}

// ======== the brackets of commands ========

void TRDTableEditingSide::TableCommandChanged(TRDTableItemInfo& table) const
{
    // The cast gives nil for a table whose owning data is absent or is not an editor's, and
    // nothing is announced then. While the undo list is in group mode the announcement is held
    // back too, so a command made of several steps does not announce each one.
    auto* edit = dynamic_cast<TRDEditRDData*>(table.Rows->OwningData);
    if (edit && edit->UndoList->GroupModeDepth <= 0)
        TableEditor(table).Changed();
}

// Opens the group first and then turns group mode on, so that the records of the steps that follow
// gather in one undo group. Each call needs its EndTableOperation, also when the operation fails,
// or group mode stays on and TableCommandChanged keeps silent.
void TRDTableEditingSide::BeginTableOperation(TCustomRDData* data) const
{
    TRDEditRDData& edit = RecordsEditData(data);
    edit.BeginUndoGroup(rdutModifyItem, true);
    edit.SetUndoGroupMode(true);
}

void TRDTableEditingSide::EndTableOperation(TCustomRDData* data) const
{
    RecordsEditData(data).SetUndoGroupMode(false);
}

void TRDTableEditingSide::AddGridTerminator(TCustomRDData* data, int undoItemNo, bool opening) const
{
    RecordsEditData(data).AddModifyItemTerminator(undoItemNo, opening);
}

// ======== the grid's records ========

void TRDTableEditingSide::RecordInsertRows(TCustomRDData* data, int undoItemNo, int first, int count) const
{
    // AddTableUndoRecord answers nil when nothing records. The grid may therefore call these
    // methods unconditionally, and the fields are filled only when there is a record to fill.
    if (auto* record = AddTableUndoRecord<TRDUndoInsertTableRows>(data, undoItemNo, true, true)) {
        record->Row = first;
        record->Count = count;
    }
}

void TRDTableEditingSide::RecordInsertCell(TCustomRDData* data, int undoItemNo, int row, int col) const
{
    if (auto* record = AddTableUndoRecord<TRDUndoInsertTableCell>(data, undoItemNo, true, true)) {
        record->Row = row;
        record->Col = col;
    }
}

// The span comes before the column in the parameters, unlike the row and column pairs of the
// neighbouring methods. Both are ints, so swapped arguments would compile.
void TRDTableEditingSide::RecordSpreadOverEmptyCells(TCustomRDData* data, int undoItemNo, int row, int span,
                                                     int col) const
{
    if (auto* record = AddTableUndoRecord<TRDUndoSpreadOverEmptyCells>(data, undoItemNo, true, true)) {
        record->Row = row;
        record->Col = col;
        record->ColSpan = span;
    }
}

void TRDTableEditingSide::RecordFreeEmptyCells(TCustomRDData* data, int undoItemNo, int row, int col, int rowCount,
                                               int colCount) const
{
    if (auto* record = AddTableUndoRecord<TRDUndoFreeEmptyCell>(data, undoItemNo, true, true)) {
        record->Row = row;
        record->Col = col;
        record->RowCount = rowCount;
        record->ColCount = colCount;
    }
}

void TRDTableEditingSide::RecordInsertEmptyCells(TCustomRDData* data, int undoItemNo, int row, int col,
                                                 int rowCount, int colCount) const
{
    if (auto* record = AddTableUndoRecord<TRDUndoInsertEmptyCell>(data, undoItemNo, true, true)) {
        record->Row = row;
        record->Col = col;
        record->RowCount = rowCount;
        record->ColCount = colCount;
    }
}

// The axis picks the record class, and both classes derive from TRDUndoCellSplit, which makes the
// cast back from the added record valid. Ownership passes to AddTableUndoRecord with the move, so
// the record is filled through the answered pointer and not through made.
void TRDTableEditingSide::RecordSplitCellAlong(TRDTableAxis axis, TCustomRDData* data, int undoItemNo, int row,
                                               bool shrink, int split, int col, int bestSizeBefore) const
{
    std::unique_ptr<TRDUndoCellSplit> made;
    if (axis.Columns)
        made = std::make_unique<TRDUndoCellSpitVert>();
    else
        made = std::make_unique<TRDUndoCellSpitHorz>();
    if (auto* record = static_cast<TRDUndoCellSplit*>(
            AddTableUndoRecord(data, std::move(made), undoItemNo, true, axis.Columns))) {
        record->Row = row;
        record->Col = col;
        record->Shrink = shrink;
        // SplitLine and BestSizeBefore are reached through accessors that can be assigned to, so
        // this code need not know which axis the record serves.
        record->SplitLine() = split;
        record->BestSizeBefore() = bestSizeBefore;
    }
}

void TRDTableEditingSide::RecordSpan(TCustomRDData* data, int undoItemNo, int row, int col, bool isColSpan,
                                     int spanBefore) const
{
    if (auto* record = AddTableUndoRecord<TRDUndoSpan>(data, undoItemNo, true, isColSpan)) {
        record->ForColumns = isColSpan;
        record->Row = row;
        record->Col = col;
        record->SpanBefore = spanBefore;
    }
}

void TRDTableEditingSide::RecordEmptyCellStyle(TCustomRDData* data, int undoItemNo, int row, int col,
                                               const TRDTableCellData& cell) const
{
    if (auto* record = AddTableUndoRecord<TRDUndoChangeEmptyCellStyles>(data, undoItemNo, true, true)) {
        record->Row = row;
        record->Col = col;
        // A cell without items leaves the record's own defaults in place. Otherwise the first item
        // decides: with StyleNo -5 and ParaNo 2 the record gets style 0 and paragraph 2, since a
        // negative number is no index of a text style.
        if (cell.ItemCount() > 0) {
            const TCustomRDItemInfo* first = cell.ItemAt(0);
            record->StyleNo = first->StyleNo >= 0 ? first->StyleNo : 0;
            record->ParaNo = first->ParaNo;
        }
    }
}

// Called ahead of the deletion: the answered record is then handed the removed rows one by one
// through KeepRow. That method takes a reference, so a nil answer must be tested for first.
TRDUndoDeleteRows* TRDTableEditingSide::RecordDeleteRows(TCustomRDData* data, int undoItemNo, int first,
                                                         int count) const
{
    return GridRecordDeletedLines(data, undoItemNo, &TRDUndoDeleteRows::Row, first, count);
}

TRDUndoDeleteCols* TRDTableEditingSide::RecordDeleteCols(TCustomRDData* data, int undoItemNo, int first,
                                                         int count) const
{
    return GridRecordDeletedLines(data, undoItemNo, &TRDUndoDeleteCols::Col, first, count);
}

// Must run before the merge touches the grid, because the spans, the best width and the merge
// items are read from the table as it stands. Merging 2 rows by 3 columns from a plain cell stores
// spans 1 and 1 as before, and ColSpan 3 and RowSpan 2 as after.
TRDUndoMerge* TRDTableEditingSide::RecordMerge(TCustomRDData* data, int undoItemNo, TRDTableItemInfo& table,
                                               int topRow, int leftCol, int rowCount, int colCount) const
{
    // Looked up before the record is added, so a bad position raises without leaving a half-filled
    // record in the list. It raises even when nothing records.
    const TRDTableCellData* main = RecordsCellAt(*table.Rows, topRow, leftCol);
    auto* record = AddTableUndoRecord<TRDUndoMerge>(data, undoItemNo, true, true);
    if (record) {
        record->Row = topRow;
        record->Col = leftCol;
        record->ColSpanBefore = main->ColSpan;
        record->RowSpanBefore = main->RowSpan;
        record->ColSpanAfter = colCount;
        record->RowSpanAfter = rowCount;
        record->BestWidthBefore = main->BestWidth;
        record->AddMergeItems(table, rowCount, colCount);
    }
    return record;
}

void TRDTableEditingSide::KeepRow(TRDUndoDeleteRows& record, std::unique_ptr<TRDTableRow> row) const
{
    record.KeepRow(std::move(row));
}

void TRDTableEditingSide::KeepCell(TRDUndoDeleteCols& record, std::unique_ptr<TRDTableCellData> cell) const
{
    record.KeepCell(std::move(cell));
}

// The position travels with the cell, unlike in KeepRow and KeepCell, because Unmerge puts each
// cell back at the row and column of its own merge item.
void TRDTableEditingSide::KeepMergedCell(TRDUndoMerge& record, int row, int col,
                                         std::unique_ptr<TRDTableCellData> cell) const
{
    record.KeepCell(row, col, std::move(cell));
}

// ======== the grid's steps that records take back ========

TRDUndoCellsClear* RecordCellsClear(TRDTableRows& grid, int undoItemNo, const TRDIntegerList& rows,
                                    const TRDIntegerList& cols)
{
    // Without recording data the answer is nil, and ClearCells takes a nil record as the order to
    // clear the cells in place.
    TCustomRDData* data = grid.GridRecordingData(undoItemNo);
    if (!data)
        return nullptr;
    auto* record = AddTableUndoRecord<TRDUndoCellsClear>(data, undoItemNo, true, true);
    if (record) {
        // The lists are parallel: entry k of both names one cell. They are copied, so the caller's
        // lists may change later without touching the record.
        record->ClearedRows.Assign(rows);
        record->ClearedCols.Assign(cols);
    }
    return record;
}

// Puts the cells swallowed by a merge back into the grid and hands each the items it gave, which
// stand at the end of the merged cell in the order of mergeItems. The spans and best width of the
// main cell are then set back to the old values.
void Unmerge(TRDTableRows& grid, int topRow, int oldBestWidth, TRDList<TRDUndoMergeItem>& mergeItems,
             int oldRowSpan, int oldColSpan, int leftCol)
{
    TRDTableCellData* main = RecordsCellAt(grid, topRow, leftCol);
    // Everything is checked before the first change: the positions, and the
    // items the cells gave, which must all still be in the merged cell.
    int64_t given = 0;
    for (int i = 0; i < mergeItems.Count(); ++i) {
        const TRDUndoMergeItem* item = mergeItems[i];
        RecordsCheckRect(grid, item->Row, item->Col, 1, 1);
        // A cell to be put back must find its entry empty, or PutCell would push out the cell
        // standing there. An item without a cell may not claim given items, since there would be
        // nobody to return them to.
        if (item->GivenItemCount < 0 || (item->GivenItemCount > 0 && !item->Cell) ||
            (item->Cell && grid.Row(item->Row)->GetCell(item->Col)))
            RecordsIndexError();
        // Summed in 64 bits so that many large counts cannot overflow and slip past the comparison
        // with the item count.
        given += item->GivenItemCount;
    }
    if (given > main->ItemCount())
        RecordsIndexError();
    main->BestWidth = oldBestWidth;
    int n = main->ItemCount();
    // Runs backwards because the last giver's items are the last in the merged cell. With 5 items,
    // of which A gave 2 and then B gave 1, n goes from 5 to 4 for B and to 2 for A; items 0 and 1
    // remain with the main cell.
    for (int i = mergeItems.Count() - 1; i >= 0; --i) {
        TRDUndoMergeItem* item = mergeItems[i];
        if (!item->Cell)
            continue;
        // The plain pointer is taken first, since item->Cell is nil once the cell has moved into
        // the row.
        TRDTableCellData* cell = item->Cell.get();
        grid.Row(item->Row)->PutCell(item->Col, std::move(item->Cell));
        cell->ReattachFromUndo();
        n -= item->GivenItemCount;
        for (int k = 0; k < item->GivenItemCount; ++k) {
            QByteArray text;
            // The index stays at n for all k: each TakeItem removes that item and the next one
            // slides into its place, so the items arrive in their former order.
            std::unique_ptr<TCustomRDItemInfo> moved = main->TakeItem(n, &text);
            cell->AddItemAsIs(text, std::move(moved));
        }
    }
    main->ColSpan = oldColSpan;
    main->RowSpan = oldRowSpan;
    // The cells now belong to the grid, and the emptied list keeps no entries that point at
    // nothing.
    mergeItems.Clear();
}

// Works in two ways: without a record each cell object stays and loses its content for good; with
// one, a new empty cell takes its place and the old object goes into the record whole, content
// included.
void ClearCells(TRDTableRows& grid, TRDUndoCellsClear* record, const TRDIntegerList& rows,
                const TRDIntegerList& cols)
{
    if (rows.Count() != cols.Count())
        RecordsIndexError();
    // A first pass over all positions raises for a bad one before any cell has been changed, so a
    // failure leaves the grid as it was.
    for (int k = 0; k < rows.Count(); ++k)
        RecordsCellAt(grid, rows[k], cols[k]);
    for (int k = 0; k < rows.Count(); ++k) {
        const int r = rows[k], c = cols[k];
        TRDTableCellData* cell = grid.Row(r)->GetCell(c);
        // Both style numbers are read before anything is cleared, since they come from the content
        // about to go. They are taken from the active data, which need not be the cell's own item
        // list.
        TCustomRDData* active = cell->GetActiveData();
        const int styleNo = TRDTableRows::FirstTextStyleOf(active);
        const int paraNo = RecordsFirstParaOf(active);
        if (!record) {
            cell->Clear();
            // The cell is not left without items: an empty text item in the former text and
            // paragraph style keeps the formatting for what is typed next.
            cell->AddTextConverted(QByteArray(), styleNo, paraNo, TRDTag());
            continue;
        }
        // The selection is dropped while the cell still stands in the grid, so the object that
        // goes into the record does not come back marked as selected.
        cell->Deselect(nullptr, true);
        cell->ShownSelected = false;
        auto made = std::make_unique<TRDTableCellData>(grid.Row(r));
        TRDTableCellData* fresh = made.get();
        fresh->AssignAttributes(*cell, true, 1, 1);
        fresh->AssignLayout(*cell);
        fresh->Clear();
        fresh->AddTextConverted(QByteArray(), styleNo, paraNo, TRDTag());
        // The new cell must cover the same grid positions as the old one; with other spans, the
        // empty entries around it would no longer match the cell that covers them.
        fresh->ColSpan = cell->ColSpan;
        fresh->RowSpan = cell->RowSpan;
        // PutCell answers the cell it replaces, and that ownership goes straight to the record.
        // Cells are kept in the order of rows and cols, so these should be the lists given to
        // RecordCellsClear for entry k to match the kept cell k.
        record->KeepCell(grid.Row(r)->PutCell(c, std::move(made)));
    }
}
