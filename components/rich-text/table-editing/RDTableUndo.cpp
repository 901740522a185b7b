// The undo records of table structure and property changes.

#include "table-editing/RDTableUndo.h"

#include <cstdint>

#include "core/RDError.h"
#include "document/RDBack.h"
#include "editing/RDERDData.h"
#include "table-editing/RDTableEditor.h"
#include "layout/CRDFData.h"

namespace {

// The Undo methods below run their checks before they record an opposite or change the grid, so a
// record that fails them leaves both the table and the undo list as they were. Keep that order
// when adding a check.
[[noreturn]] void UndoTableFail()
{
    throw ERichDocError("Undo error");
}

// The opposite record of record: a new record of its class about the same
// item, with the class's own reformatting flags; nil when no list records.
template <typename TRecord>
TRecord* UndoTableOpposite(TRDEditRDData& data, const TRecord& record)
{
    // The flags are copied out before the call because AddTableUndoRecord overwrites them from its
    // arguments, and reading them through made in the same call that moves it could meet an
    // already emptied pointer.
    std::unique_ptr<TRDUndoModifyItemProps> made = record.CreateSameClass();
    const bool changesSize = made->ChangesSize;
    const bool changesWidth = made->ChangesWidth;
    // The cast holds as long as CreateSameClass makes a TRecord or a class derived from it. The
    // cell rectangle and cell split records pass their base class here, and each derived class
    // makes its own kind.
    return static_cast<TRecord*>(
        AddTableUndoRecord(&data, std::move(made), record.ItemIndex, changesSize, changesWidth));
}

// A new record of class TRecord, with the reformatting flags of its class.
template <typename TRecord>
std::unique_ptr<TRDUndoModifyItemProps> UndoTableMade(bool changesSize, bool changesWidth)
{
    // These flags have to match what the record does to the layout, since UndoTableOpposite
    // carries them over to every opposite made from the class.
    auto record = std::make_unique<TRecord>();
    record->ChangesSize = changesSize;
    record->ChangesWidth = changesWidth;
    return record;
}

// Undoes a record of deleted lines (firstLine: its field of the first line):
// records the opposite record, then takes the lines out again (remove, when
// the record redoes) or puts back those the record holds (restore).
template <typename TRecord, typename THeld>
void UndoDeletedLines(TRDEditRDData& data, TRDTableItemInfo& table, TRecord& record, int TRecord::*firstLine,
                      void (TRDTableRows::*remove)(int, int, TRecord*, int), void (TRDTableRows::*restore)(int, THeld&),
                      THeld& held)
{
    // Callers have checked the line range already. For deleted rows with Row 2 and Count 2,
    // undoing puts the two held rows back at 2 and leaves an opposite with Redoes set; undoing
    // that one removes two rows at 2 again.
    TRDTableRows& rows = *table.Rows;
    const int first = record.*firstLine;
    // The opposite is recorded first because remove is handed it: a later undo demands that it
    // hold the removed lines, and raises when their number does not fit Count.
    auto* opposite = UndoTableOpposite(data, record);
    if (opposite) {
        opposite->*firstLine = first;
        opposite->Count = record.Count;
        opposite->Redoes = !record.Redoes;
    }
    // With no opposite, nothing records, and the item index is passed as -1 together with a null
    // record.
    if (record.Redoes)
        (rows.*remove)(opposite ? record.ItemIndex : -1, first, opposite, record.Count);
    else
        (rows.*restore)(first, held);
    table.MarkChanged();
}

// The cell a borders or picture record is about; nil for the table itself.
TRDTableCellData* UndoTableTarget(TRDTableItemInfo& table, int row, int col)
{
    // One negative coordinate is enough to mean the table. A position that is not negative but has
    // no cell raises in TableUndoCell, so null never stands for a missing cell.
    return row < 0 || col < 0 ? nullptr : &TableUndoCell(table, row, col);
}



// Unlike TableUndoCell, this returns null for an empty position instead of raising, and it checks
// no range: call UndoGridCheckRectangle first.
TRDTableCellData* UndoGridCell(TRDTableRows& rows, int row, int col)
{
    return rows.Row(row)->GetCell(col);
}

// Raises unless the rectangle lies inside the grid.
void UndoGridCheckRectangle(TRDTableRows& rows, int row, int col, int rowCount, int colCount)
{
    // The count is subtracted from the size, not added to the position, so that large values
    // cannot overflow. With 5 rows and rowCount 2, row 3 passes and row 4 raises.
    if (row < 0 || col < 0 || rowCount < 0 || colCount < 0 || row > rows.Count() - rowCount)
        UndoTableFail();
    // Each row is measured by its own length, as rows within an undo group may differ in length
    // for a while.
    for (int r = row; r < row + rowCount; ++r)
        if (col > rows.Row(r)->Count() - colCount)
            UndoTableFail();
}

}  // namespace

// ---- making records ----

TRDUndoModifyItemProps* AddTableUndoRecord(TCustomRDData* data, std::unique_ptr<TRDUndoModifyItemProps> record,
                                           int itemIndex, bool changesSize, bool changesWidth)
{
    // Null comes back when data is no editing document or when nothing is recording. The record is
    // then destroyed with the parameter, and callers must carry out the change without it.
    auto* editData = dynamic_cast<TRDEditRDData*>(data);
    TRDUndoList* list = editData ? editData->GetRecordingUndoList() : nullptr;
    if (!list || !record)
        return nullptr;
    record->Kind = rdurModifyItem;
    record->ItemIndex = itemIndex;
    record->ChangesSize = changesSize;
    record->ChangesWidth = changesWidth;
    // The list owns the record from here on. The returned pointer is only borrowed, and callers
    // fill in the remaining fields while the record is already in the list.
    return static_cast<TRDUndoModifyItemProps*>(list->AddInfo(std::move(record)));
}

// Records know their table by item index alone, so the index has to be valid for the document as
// it stands when the record is undone; this is why records must be undone in reverse order.
TRDTableItemInfo& TableUndoTable(TCustomRDData& data, int itemIndex)
{
    if (itemIndex < 0 || itemIndex >= data.ItemCount())
        UndoTableFail();
    auto* table = dynamic_cast<TRDTableItemInfo*>(data.ItemAt(itemIndex));
    if (!table)
        UndoTableFail();
    return *table;
}

// Raises for a position outside the grid and also for one inside it that has no cell of its own,
// such as one merged away. Several callers use it for this check alone and drop the result.
TRDTableCellData& TableUndoCell(TRDTableItemInfo& table, int row, int col)
{
    if (row < 0 || col < 0 || row >= table.RowCount() || col >= table.Rows->Row(row)->Count())
        UndoTableFail();
    TRDTableCellData* cell = table.GetCell(row, col);
    if (!cell)
        UndoTableFail();
    return *cell;
}

// ---- borders and pictures ----

void TRDUndoModifyVisibleBorders::Undo(TRDEditRDData& data)
{
    TRDTableItemInfo& table = TableUndoTable(data, ItemIndex);
    TRDTableCellData* cell = UndoTableTarget(table, Row, Col);
    Target = cell;
    TRDBooleanRect& borders = cell ? cell->VisibleBorders : table.VisibleBorders;
    // The opposite must read the current borders before SetValues overwrites them; otherwise redo
    // would write back the values just undone.
    if (auto* opposite = UndoTableOpposite(data, *this)) {
        opposite->Row = Row;
        opposite->Col = Col;
        opposite->Target = cell;
        opposite->Left = borders.Left;
        opposite->Right = borders.Right;
        opposite->Top = borders.Top;
        opposite->Bottom = borders.Bottom;
    }
    // SetValues takes left, top, right, bottom, which is not the order in which the fields are
    // copied above.
    borders.SetValues(Left, Top, Right, Bottom);
    table.MarkChanged();
}

std::unique_ptr<TRDUndoModifyItemProps> TRDUndoModifyVisibleBorders::CreateSameClass() const
{
    return std::make_unique<TRDUndoModifyVisibleBorders>();
}

TRDUndoModifyBackgroundImage::TRDUndoModifyBackgroundImage() = default;

TRDUndoModifyBackgroundImage::~TRDUndoModifyBackgroundImage() = default;

void TRDUndoModifyBackgroundImage::Undo(TRDEditRDData& data)
{
    TRDTableItemInfo& table = TableUndoTable(data, ItemIndex);
    TRDTableCellData* cell = UndoTableTarget(table, Row, Col);
    Target = cell;
    TRDBackground* background = cell ? cell->Background.get() : table.Background.get();
    // The picture is moved out of the background, so the opposite receives the object itself and
    // not a copy. If nothing records, it is destroyed when this method ends.
    std::unique_ptr<TGraphic> current = background ? background->TakeImage() : nullptr;
    if (auto* opposite = UndoTableOpposite(data, *this)) {
        opposite->Row = Row;
        opposite->Col = Col;
        opposite->Target = cell;
        opposite->Picture = std::move(current);
    }
    // Picture is handed over here and left null, so a record can be undone once only; the way back
    // is the opposite.
    if (cell)
        cell->SetBackgroundImageEx(std::move(Picture));
    else
        TableTakeBackgroundImage(table, std::move(Picture));
    table.MarkChanged();
}

std::unique_ptr<TRDUndoModifyItemProps> TRDUndoModifyBackgroundImage::CreateSameClass() const
{
    return std::make_unique<TRDUndoModifyBackgroundImage>();
}

// ---- cell content ----

void TRDUndoChangeEmptyCellStyles::Undo(TRDEditRDData& data)
{
    // The record holds two numbers and no items. It therefore suits only a cell without content:
    // Clear below drops whatever the cell holds, and the opposite could not bring it back.
    TRDTableItemInfo& table = TableUndoTable(data, ItemIndex);
    TRDTableCellData& cell = TableUndoCell(table, Row, Col);
    if (auto* opposite = UndoTableOpposite(data, *this)) {
        opposite->Row = Row;
        opposite->Col = Col;
        if (cell.ItemCount() > 0) {
            const TCustomRDItemInfo* first = cell.ItemAt(0);
            // Undoing the opposite writes an empty text in this style, so a first item with a
            // negative style number is recorded as style 0. A cell with no items leaves the
            // opposite's defaults.
            opposite->StyleNo = first->StyleNo >= 0 ? first->StyleNo : 0;
            opposite->ParaNo = first->ParaNo;
        }
    }
    cell.Clear();
    cell.AddTextConverted(QByteArray(), StyleNo, ParaNo, TRDTag());
    table.MarkChanged();
}

std::unique_ptr<TRDUndoModifyItemProps> TRDUndoChangeEmptyCellStyles::CreateSameClass() const
{
    return UndoTableMade<TRDUndoChangeEmptyCellStyles>(true, true);
}

// ---- grid structure ----

void TRDUndoSpan::Undo(TRDEditRDData& data)
{
    TRDTableItemInfo& table = TableUndoTable(data, ItemIndex);
    TRDTableCellData& cell = TableUndoCell(table, Row, Col);
    // Only the span is checked: within a group the grid may reach the span's
    // cells after this record (columns inserted after a cell was widened).
    if (SpanBefore < 1)
        UndoTableFail();
    int32_t& span = ForColumns ? cell.ColSpan : cell.RowSpan;
    // UndoTableOpposite is not used because the width flag depends on this record's direction, not
    // on its class: a column span changes the width, a row span does not. For a cell widened from
    // 1 to 3 columns, SpanBefore is 1 and the opposite keeps 3.
    if (auto* opposite = static_cast<TRDUndoSpan*>(
            AddTableUndoRecord(&data, CreateSameClass(), ItemIndex, true, ForColumns))) {
        opposite->ForColumns = ForColumns;
        opposite->Row = Row;
        opposite->Col = Col;
        opposite->SpanBefore = span;
    }
    span = SpanBefore;
    table.MarkChanged();
}

std::unique_ptr<TRDUndoModifyItemProps> TRDUndoSpan::CreateSameClass() const
{
    return std::make_unique<TRDUndoSpan>();
}

void TRDUndoInsertTableRows::Undo(TRDEditRDData& data)
{
    TRDTableItemInfo& table = TableUndoTable(data, ItemIndex);
    TRDTableRows& rows = *table.Rows;
    // Undoing needs Count rows present from Row on, while redoing may also append. With 5 rows and
    // Count 2, undo accepts Row up to 3 and redo up to 5.
    if (Count < 1 || Row < 0 || Row > rows.Count() - (Redoes ? 0 : Count))
        UndoTableFail();
    if (auto* opposite = UndoTableOpposite(data, *this)) {
        opposite->Row = Row;
        opposite->Count = Count;
        opposite->Redoes = !Redoes;
    }
    // Only position and count are kept: redo brings back empty rows, and the removal passes no
    // record that could hold the cells.
    if (Redoes)
        rows.InsertEmptyRows(Row, Count);
    else
        rows.RemoveRowsPlain(Row, Count);
    table.MarkChanged();
}

std::unique_ptr<TRDUndoModifyItemProps> TRDUndoInsertTableRows::CreateSameClass() const
{
    return UndoTableMade<TRDUndoInsertTableRows>(true, true);
}

void TRDUndoInsertTableCell::Undo(TRDEditRDData& data)
{
    TRDTableItemInfo& table = TableUndoTable(data, ItemIndex);
    TRDTableRows& rows = *table.Rows;
    // Redo may insert behind the last entry, so Col may equal the row's length; undo needs an
    // existing entry at Col.
    if (Row < 0 || Row >= rows.Count() || Col < 0 || Col > rows.Row(Row)->Count() - (Redoes ? 0 : 1))
        UndoTableFail();
    // Called for its check only: an entry without a cell cannot be the inserted one.
    if (!Redoes)
        TableUndoCell(table, Row, Col);
    if (auto* opposite = UndoTableOpposite(data, *this)) {
        opposite->Row = Row;
        opposite->Col = Col;
        opposite->Redoes = !Redoes;
    }
    if (Redoes)
        rows.Row(Row)->InsertCell(Col);
    else
        rows.Row(Row)->Delete(Col);
    table.MarkChanged();
}

std::unique_ptr<TRDUndoModifyItemProps> TRDUndoInsertTableCell::CreateSameClass() const
{
    return UndoTableMade<TRDUndoInsertTableCell>(true, true);
}

void TRDUndoSpreadOverEmptyCells::Undo(TRDEditRDData& data)
{
    TRDTableItemInfo& table = TableUndoTable(data, ItemIndex);
    // Called for its check only; the spread cell must exist in both directions.
    TableUndoCell(table, Row, Col);
    if (ColSpan < 1 || Col > table.Rows->Row(Row)->Count() - ColSpan)
        UndoTableFail();
    if (auto* opposite = UndoTableOpposite(data, *this)) {
        opposite->Row = Row;
        opposite->Col = Col;
        opposite->ColSpan = ColSpan;
        opposite->Redoes = !Redoes;
    }
    if (Redoes)
        table.Rows->SpreadOverEmptyCells(Row, Col, ColSpan);
    else
        table.Rows->UnspreadCell(Row, Col, ColSpan);
    table.MarkChanged();
}

std::unique_ptr<TRDUndoModifyItemProps> TRDUndoSpreadOverEmptyCells::CreateSameClass() const
{
    return UndoTableMade<TRDUndoSpreadOverEmptyCells>(true, true);
}

// Shared by the records that change a rectangle of cells: redo and undo are the two grid methods,
// and Redoes picks one. No range is checked here, so the caller has to do it first, with the
// limits its own change needs.
void TCustomRDUndoCellRect::UndoRect(TRDEditRDData& data, TRDTableItemInfo& table, TRectChange redo,
                                     TRectChange undo)
{
    if (auto* opposite = UndoTableOpposite(data, *this)) {
        opposite->Row = Row;
        opposite->Col = Col;
        opposite->ColCount = ColCount;
        opposite->RowCount = RowCount;
        opposite->Redoes = !Redoes;
    }
    (table.Rows.get()->*(Redoes ? redo : undo))(Row, Col, RowCount, ColCount);
    table.MarkChanged();
}

void TRDUndoFreeEmptyCell::Undo(TRDEditRDData& data)
{
    TRDTableItemInfo& table = TableUndoTable(data, ItemIndex);
    // Freeing and creating cells both work on positions that exist already, so one check serves
    // both directions.
    UndoGridCheckRectangle(*table.Rows, Row, Col, RowCount, ColCount);
    UndoRect(data, table, &TRDTableRows::FreeCells, &TRDTableRows::CreateCells);
}

std::unique_ptr<TRDUndoModifyItemProps> TRDUndoFreeEmptyCell::CreateSameClass() const
{
    return UndoTableMade<TRDUndoFreeEmptyCell>(true, true);
}

void TRDUndoInsertEmptyCell::Undo(TRDEditRDData& data)
{
    TRDTableItemInfo& table = TableUndoTable(data, ItemIndex);
    TRDTableRows& rows = *table.Rows;
    if (RowCount < 0 || ColCount < 0 || Row < 0 || Row > rows.Count() - RowCount || Col < 0)
        UndoTableFail();
    // Redo inserts entries and may append them, while undo deletes ColCount existing ones. In a
    // row of 4 entries with ColCount 2, undo accepts Col up to 2 and redo up to 4, which is why
    // the common rectangle check is not used.
    for (int r = Row; r < Row + RowCount; ++r)
        if (Col > rows.Row(r)->Count() - (Redoes ? 0 : ColCount))
            UndoTableFail();
    UndoRect(data, table, &TRDTableRows::InsertNils, &TRDTableRows::DeleteEntries);
}

std::unique_ptr<TRDUndoModifyItemProps> TRDUndoInsertEmptyCell::CreateSameClass() const
{
    return UndoTableMade<TRDUndoInsertEmptyCell>(true, true);
}

void TRDUndoCellSplit::Undo(TRDEditRDData& data)
{
    const TRDTableAxis axis = Axis();
    TRDTableItemInfo& table = TableUndoTable(data, ItemIndex);
    const TRDTableCellData& cell = TableUndoCell(table, Row, Col);
    // Positions are turned into a line along the split direction and one across it, so that the
    // same code serves horizontal and vertical splits.
    const int at = axis.Along(Row, Col), across = axis.Across(Row, Col), split = SplitLine();
    if (Redoes ? split <= at || split >= at + axis.Span(cell)
               : &TableUndoCell(table, axis.RowAt(split, across), axis.ColAt(split, across)) == &cell)
        UndoTableFail();
    if (auto* opposite = UndoTableOpposite(data, *this)) {
        opposite->Row = Row;
        opposite->Col = Col;
        opposite->SplitLine() = split;
        opposite->BestSizeBefore() = BestSizeBefore();
        opposite->Shrink = Shrink;
        opposite->Redoes = !Redoes;
    }
    if (Redoes)
        table.Rows->SplitCellAlong(axis, Row, Col, Shrink, split);
    else
        table.Rows->JoinCellAlong(axis, Row, Col, BestSizeBefore(), split);
    table.MarkChanged();
}

std::unique_ptr<TRDUndoModifyItemProps> TRDUndoCellSpitHorz::CreateSameClass() const
{
    // Unlike the vertical split, this one is recorded as leaving the width alone.
    return UndoTableMade<TRDUndoCellSpitHorz>(true, false);
}

std::unique_ptr<TRDUndoModifyItemProps> TRDUndoCellSpitVert::CreateSameClass() const
{
    return UndoTableMade<TRDUndoCellSpitVert>(true, true);
}

TRDUndoDeleteRows::TRDUndoDeleteRows() = default;

TRDUndoDeleteRows::~TRDUndoDeleteRows()
{
    // The kept cells were given a pointer to this record in KeepRow, so they are destroyed first,
    // while its members are still alive.
    RemovedRows.Clear();
}

void TRDUndoDeleteRows::KeepRow(std::unique_ptr<TRDTableRow> row)
{
    if (row)
        for (int c = 0; c < row->Count(); ++c)
            if (TRDTableCellData* cell = row->GetCell(c)) {
                cell->ShownSelected = false;
                cell->DetachToUndo(this);
            }
    RemovedRows.Add(std::move(row));
}

void TRDUndoDeleteRows::Undo(TRDEditRDData& data)
{
    TRDTableItemInfo& table = TableUndoTable(data, ItemIndex);
    TRDTableRows& rows = *table.Rows;
    if (Redoes) {
        if (Count < 1 || Row < 0 || Row > rows.Count() - Count)
            UndoTableFail();
    } else {
        // Rows going back must be as long as the grid is wide. A table left without rows has no
        // width to compare with, so any length is accepted then.
        const int colCount = rows.GetColCount();
        if (Row < 0 || Row > rows.Count() || RemovedRows.Count() != Count)
            UndoTableFail();
        for (int i = 0; i < RemovedRows.Count(); ++i)
            if (!RemovedRows[i] || (rows.Count() > 0 && RemovedRows[i]->Count() != colCount))
                UndoTableFail();
    }
    UndoDeletedLines(data, table, *this, &TRDUndoDeleteRows::Row, &TRDTableRows::RemoveRows, &TRDTableRows::RestoreRows,
                     RemovedRows);
}

std::unique_ptr<TRDUndoModifyItemProps> TRDUndoDeleteRows::CreateSameClass() const
{
    return UndoTableMade<TRDUndoDeleteRows>(true, true);
}

TCustomRDUndoWithCells::TCustomRDUndoWithCells() = default;

TCustomRDUndoWithCells::~TCustomRDUndoWithCells()
{
    RemovedCells.Clear();
}

void TCustomRDUndoWithCells::KeepCell(std::unique_ptr<TRDTableCellData> cell)
{
    if (cell) {
        cell->ShownSelected = false;
        cell->DetachToUndo(this);
    }
    // A null cell is stored too, as a placeholder: restoring columns expects one entry for each
    // row and column, 8 for 2 columns in 4 rows.
    RemovedCells.Add(std::move(cell));
}

void TRDUndoDeleteCols::Undo(TRDEditRDData& data)
{
    TRDTableItemInfo& table = TableUndoTable(data, ItemIndex);
    TRDTableRows& rows = *table.Rows;
    const int colCount = rows.GetColCount();
    // Redo needs the columns present; undo needs the held cells to number rows times Count,
    // multiplied in 64 bits so that the product cannot overflow.
    if (Redoes) {
        if (Count < 1 || Col < 0 || Col > colCount - Count)
            UndoTableFail();
    } else if (Count < 1 || Col < 0 || Col > colCount || int64_t{rows.Count()} * Count != RemovedCells.Count()) {
        UndoTableFail();
    }
    UndoDeletedLines(data, table, *this, &TRDUndoDeleteCols::Col, &TRDTableRows::RemoveCols, &TRDTableRows::RestoreCols,
                     RemovedCells);
}

std::unique_ptr<TRDUndoModifyItemProps> TRDUndoDeleteCols::CreateSameClass() const
{
    return UndoTableMade<TRDUndoDeleteCols>(true, true);
}

void TRDUndoCellsClear::Undo(TRDEditRDData& data)
{
    TRDTableItemInfo& table = TableUndoTable(data, ItemIndex);
    if (ClearedRows.Count() != ClearedCols.Count() || (!Redoes && RemovedCells.Count() != ClearedRows.Count()))
        UndoTableFail();
    // All positions are checked before the first cell is touched, so a bad one cannot leave the
    // cells half restored.
    for (int k = 0; k < ClearedRows.Count(); ++k)
        TableUndoCell(table, ClearedRows[k], ClearedCols[k]);
    auto* opposite = UndoTableOpposite(data, *this);
    if (opposite) {
        opposite->ClearedRows.Assign(ClearedRows);
        opposite->ClearedCols.Assign(ClearedCols);
        opposite->Redoes = !Redoes;
    }
    // ClearCells is given the opposite because undoing it later requires one removed entry for
    // each cleared position.
    if (Redoes)
        ClearCells(*table.Rows, opposite, ClearedRows, ClearedCols);
    else
        table.Rows->RestoreClearedCells(RemovedCells, ClearedRows, ClearedCols);
    table.MarkChanged();
}

std::unique_ptr<TRDUndoModifyItemProps> TRDUndoCellsClear::CreateSameClass() const
{
    return UndoTableMade<TRDUndoCellsClear>(true, true);
}

TRDUndoMergeItem::TRDUndoMergeItem(TRDTableItemInfo& table, int row, int col) : Row(row), Col(col)
{
    TRDTableCellData* cell = row >= 0 && col >= 0 && row < table.RowCount() && col < table.Rows->Row(row)->Count()
                                 ? table.GetCell(row, col)
                                 : nullptr;
    // The count must be taken before the merge moves any items. A missing cell, or one that
    // HasContent denies content, counts as giving none.
    GivenItemCount = cell && cell->HasContent(false) ? cell->ItemCount() : 0;
}

TRDUndoMergeItem::TRDUndoMergeItem(int row, int col, int givenItemCount)
    : Row(row), Col(col), GivenItemCount(givenItemCount)
{
}

TRDUndoMergeItem::~TRDUndoMergeItem() = default;

TRDUndoMerge::TRDUndoMerge() = default;

TRDUndoMerge::~TRDUndoMerge()
{
    MergeItems.Clear();
}

void TRDUndoMerge::AddMergeItems(TRDTableItemInfo& table, int rowCount, int colCount)
{
    // Row and Col must be set before this call. The main cell is left out, so a merge of 2 rows by
    // 3 columns makes 5 items.
    for (int r = Row; r < Row + rowCount; ++r)
        for (int c = Col; c < Col + colCount; ++c)
            if (r != Row || c != Col)
                MergeItems.Add(std::make_unique<TRDUndoMergeItem>(table, r, c));
}

void TRDUndoMerge::KeepCell(int row, int col, std::unique_ptr<TRDTableCellData> cell)
{
    TRDUndoMergeItem* item = nullptr;
    for (int i = 0; i < MergeItems.Count() && !item; ++i)
        if (MergeItems[i]->Row == row && MergeItems[i]->Col == col)
            item = MergeItems[i];
    if (!item) {
        // A cell the record was not made for gave nothing it could take back.
        item = MergeItems.Add(std::make_unique<TRDUndoMergeItem>(row, col, 0));
    }
    if (cell) {
        cell->ShownSelected = false;
        cell->DetachToUndo(this);
    }
    item->Cell = std::move(cell);
}

void TRDUndoMerge::Undo(TRDEditRDData& data)
{
    TRDTableItemInfo& table = TableUndoTable(data, ItemIndex);
    TRDTableRows& rows = *table.Rows;
    TRDTableCellData& main = TableUndoCell(table, Row, Col);
    if (RowSpanAfter < 1 || ColSpanAfter < 1 || RowSpanBefore < 1 || ColSpanBefore < 1)
        UndoTableFail();
    if (Redoes) {
        UndoGridCheckRectangle(rows, Row, Col, RowSpanAfter, ColSpanAfter);
    } else {
        // Every merged-away position is empty now, and the merged cell holds
        // at least the items the others gave it.
        int64_t given = 0;
        // If two merged cells gave 2 and 3 items, the main cell must still hold at least 5. Each
        // giver also needs its kept cell, or its items would have nowhere to return to.
        for (int i = 0; i < MergeItems.Count(); ++i) {
            const TRDUndoMergeItem& item = *MergeItems[i];
            UndoGridCheckRectangle(rows, item.Row, item.Col, 1, 1);
            if (UndoGridCell(rows, item.Row, item.Col) || item.GivenItemCount < 0 ||
                (item.GivenItemCount > 0 && !item.Cell))
                UndoTableFail();
            given += item.GivenItemCount;
        }
        if (given > main.ItemCount())
            UndoTableFail();
    }
    auto* opposite = UndoTableOpposite(data, *this);
    if (opposite) {
        opposite->Row = Row;
        opposite->Col = Col;
        opposite->ColSpanBefore = ColSpanBefore;
        opposite->RowSpanBefore = RowSpanBefore;
        opposite->ColSpanAfter = ColSpanAfter;
        opposite->RowSpanAfter = RowSpanAfter;
        opposite->BestWidthBefore = BestWidthBefore;
        opposite->Redoes = !Redoes;
        // Redoing makes an undo record, which needs the item counts as they are before DoMerge
        // below. A redo record needs none, as it merges by the spans alone.
        if (Redoes)
            opposite->AddMergeItems(table, RowSpanAfter, ColSpanAfter);
    }
    if (Redoes)
        rows.DoMerge(opposite ? ItemIndex : -1, Row, true, opposite, RowSpanAfter, ColSpanAfter, Col);
    else
        Unmerge(rows, Row, BestWidthBefore, MergeItems, RowSpanBefore, ColSpanBefore, Col);
    table.MarkChanged();
}

std::unique_ptr<TRDUndoModifyItemProps> TRDUndoMerge::CreateSameClass() const
{
    return UndoTableMade<TRDUndoMerge>(true, true);
}

// ---- the table's background picture ----

void TableTakeBackgroundImage(TRDTableItemInfo& table, std::unique_ptr<TGraphic> graphic)
{
    if (graphic && graphic.get() == table.GetBackgroundImage())
        return;
    // A background is created only for a picture that has something to show, and one left empty is
    // dropped below, so a table without a background has a null pointer here.
    if (!table.Background && graphic && !graphic->Empty())
        table.Background = std::make_unique<TRDBackground>(false);
    if (table.Background) {
        table.Background->AssignImage(std::move(graphic));
        if (table.Background->IsEmpty())
            table.Background.reset();
    }
    if (auto* owner = dynamic_cast<TCustomRDFormattedData*>(table.Rows->OwningData))
        owner->ResetAnimations();
}

void SetTableBackgroundImage(TRDTableItemInfo& table, const TGraphic* graphic)
{
    // Besides saving work, this protects the picture: if graphic were the table's own, TakeImage
    // below would move it away from under the pointer. Setting null on a table without a picture
    // ends here too.
    if (graphic == table.GetBackgroundImage())
        return;
    if ((table.TableState & TRDTableItemInfo::tsInDocument) && table.InEditingDocument()) {
        auto* data = static_cast<TRDEditRDData*>(table.Rows->OwningData);
        data->BeginUndoGroup(rdutModifyItem, true);
        auto* record = AddTableUndoRecord<TRDUndoModifyBackgroundImage>(data, table.GetMyItemNo(), false, false);
        // The old picture is taken out before the new one is set, so that the record can own it.
        // Without a record it is destroyed at the end of this block.
        std::unique_ptr<TGraphic> old = table.Background ? table.Background->TakeImage() : nullptr;
        if (table.Background && table.Background->IsEmpty())
            table.Background.reset();
        if (record) {
            // The negative pair tells Undo that the picture belongs to the table and not to a
            // cell.
            record->Row = -1;
            record->Col = -1;
            record->Picture = std::move(old);
        }
        table.SetBackgroundImageEx(graphic);
        // A change of the document: nothing is left to redo.
        if (data->UndoList->GroupModeDepth <= 0)
            TableEditor(table).Changed();
        return;
    }
    table.SetBackgroundImageEx(graphic);
}
