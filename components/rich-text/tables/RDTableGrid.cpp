// Grid operations: inserting, deleting, merging and splitting rows, columns and cells, with and without undo, and the cell property operations.
//
// A grid of m rows has m rows of the same number of entries; an entry holds
// the cell that starts there or nil when a cell spanning from above or from
// the left covers it. Every command keeps that shape. While the table
// records undo, each command writes the records that take it back, between
// an opening and a closing terminator, and hands the cells and rows it takes
// out to those records instead of freeing them, so that undo puts back the
// very same objects. The records are the table-editing layer's: the grid
// makes and fills them through TableEditing().

#include <QtCore/QMetaProperty>
#include <QtCore/QVariant>

#include <algorithm>
#include <climits>
#include <vector>

#include "core/RDError.h"
#include "document/RDBack.h"
#include "tables/RDTable.h"
#include "tables/RDTableEditing.h"

namespace {

// Shared exit for the position and range errors of the grid. Since it never returns, callers such
// as GridCellAt go on after the test without another branch.
[[noreturn]] void GridIndexError()
{
    throw ERichDocError("Invalid row or column index");
}

// Sums and products of sizes are worked out in 64 bits and come back through here, so a result
// past the int range ends at its nearest limit instead of wrapping to the other sign.
int GridSaturate(int64_t value)
{
    return static_cast<int>(std::clamp<int64_t>(value, INT_MIN, INT_MAX));
}

// value x numerator div denominator, truncated toward zero, in 64 bits.
int GridScale(int value, int numerator, int denominator)
{
    // A zero denominator leaves the value unscaled instead of dividing by it. Otherwise 100 scaled
    // by 2/3 gives 66, and the percentage -25 scaled by 1/2 gives -12, as the division drops the
    // fraction on both sides of zero.
    if (denominator == 0)
        return value;
    return GridSaturate(int64_t(value) * numerator / denominator);
}

// The cell standing at (row, col); raises for a position outside the grid
// or one that holds no cell.
TRDTableCellData* GridCellAt(const TRDTableRows& rows, int row, int col)
{
    // The row is tested before rows.Row(row) is read, and the column against that row's own count,
    // because rows can differ in length for a moment while columns are being inserted one row at a
    // time.
    if (row < 0 || row >= rows.Count() || col < 0 || col >= rows.Row(row)->Count())
        GridIndexError();
    TRDTableCellData* cell = rows.Row(row)->GetCell(col);
    if (!cell)
        GridIndexError();
    return cell;
}

// Raises unless rows row .. row + rowCount - 1 exist and each has entries
// col .. col + colCount - 1 (colCount 0 allows col up to the row's count).
void GridCheckRect(const TRDTableRows& rows, int row, int col, int rowCount, int colCount)
{
    // The sum is taken in 64 bits so that a huge rowCount cannot wrap round and pass. With
    // rowCount 0 the loop below does not run, so an empty rectangle just past the last row is
    // accepted; GridInsertNewCols needs that for a cell in the last row.
    if (rowCount < 0 || colCount < 0 || row < 0 || col < 0 || int64_t(row) + rowCount > rows.Count())
        GridIndexError();
    for (int r = row; r < row + rowCount; ++r)
        if (int64_t(col) + colCount > rows.Row(r)->Count())
            GridIndexError();
}

// The paragraph style of the first item of data (0 without items).
int GridFirstParaOf(TCustomRDData* data)
{
    return data && data->ItemCount() > 0 ? data->ItemAt(0)->ParaNo : 0;
}

// The opening terminator of a recorded command, and the closing one when
// the command ends, also when it raises.
class TGridTerminators {
public:
    // FEditing stays null unless the command is to be recorded, and the destructor looks only at
    // FEditing. The opening and the closing terminator are therefore written both or not at all,
    // even if the document's state changes in between.
    TGridTerminators(TCustomRDData* data, int undoItemNo) : FData(data), FItemNo(undoItemNo)
    {
        const TRDTableEditing* editing = TableEditingOf(data);
        if (undoItemNo >= 0 && data && editing && editing->IsEditorDocument(data))
            FEditing = editing;
        if (FEditing)
            FEditing->AddGridTerminator(FData, FItemNo, true);
    }
    ~TGridTerminators()
    {
        if (!FEditing)
            return;
        // A destructor lets no exception out by default, and this one may run while another error
        // is unwinding. An ERichDocError that escaped here would end the program.
        try {
            FEditing->AddGridTerminator(FData, FItemNo, false);
        } catch (const ERichDocError&) {
            // The group cannot take the record (its list was cleared while
            // the command ran): there is nothing left to close.
        }
    }
    // A copy would write the closing terminator a second time when it is destroyed.
    TGridTerminators(const TGridTerminators&) = delete;
    TGridTerminators& operator=(const TGridTerminators&) = delete;

private:
    const TRDTableEditing* FEditing = nullptr;
    TCustomRDData* FData;
    int FItemNo;
};

// The undo bracket of a table operation, closed also when it raises.
class TGridTableOperation {
public:
    // BeginTableOperation and EndTableOperation each test the table's state for themselves, so the
    // state has to be the same at both ends of the scope. GridSetCellProperty, which clears
    // tsInDocument for a while, puts it back before it returns.
    explicit TGridTableOperation(TRDTableItemInfo& table) : FTable(table) { FTable.BeginTableOperation(); }
    ~TGridTableOperation() { FTable.EndTableOperation(); }
    TGridTableOperation(const TGridTableOperation&) = delete;
    TGridTableOperation& operator=(const TGridTableOperation&) = delete;

private:
    TRDTableItemInfo& FTable;
};

// The length of the run of clear marks from first, at most limit long.
int GridUnmarkedRun(const std::vector<char>& marks, int first, int limit)
{
    // The end of marks also stops the run, so limit may be a span larger than the grid. With marks
    // 0 0 1 0 and limit 5, the run from 0 is 2 and the run from 2 is 0; callers that need at least
    // one line apply their own minimum.
    int run = 0;
    while (run < limit && first + run < static_cast<int>(marks.size()) && !marks[first + run])
        ++run;
    return run;
}

// Calls visit(cell, mainRow, mainCol) once for each main cell that meets
// line of the axis, walking its count positions across the axis from the
// last one (a row from the right, a column from the bottom).
template <typename Visit>
void GridEachMainCell(const TRDTableRows& rows, TRDTableAxis axis, int line, int count, Visit&& visit)
{
    // The step goes to just before the start of the cell found, which is what makes each cell come
    // up once. With four positions and a cell covering 1 and 2, i runs 3, 2, 0. The start is taken
    // from mainRow and mainCol, so visit may change the cell's spans or split it along the axis
    // without upsetting the walk.
    for (int i = count - 1; i >= 0;) {
        int mainCol = 0, mainRow = 0;
        TRDTableCellData* cell = rows.GetMainCell(axis.RowAt(line, i), axis.ColAt(line, i), mainCol, mainRow);
        // Only a broken grid has a position that no cell covers. Stepping by one keeps the walk
        // going and makes sure that it ends.
        if (!cell) {
            --i;
            continue;
        }
        visit(cell, mainRow, mainCol);
        i = axis.Across(mainRow, mainCol) - 1;
    }
}

// Sets the cell's best size along the axis through the table (recorded as
// the table records).
void GridSetCellBestSize(TRDTableItemInfo& table, TRDTableAxis axis, int value, int row, int col)
{
    // Both setters go through SetCellIntProperty, so in an editor's document the new size is
    // recorded; writing the cell's field directly would leave undo with the wrong size.
    if (axis.Columns)
        table.SetCellBestWidth(value, row, col);
    else
        table.SetCellBestHeight(value, row, col);
}

}  // namespace

// ======== building and access ========

void TRDTableRows::Reset(int rowCount, int colCount)
{
    Clear();
    AddRows(rowCount, colCount);
}

bool TRDTableRows::IsEmpty() const
{
    // Rows without entries count as empty too. Looking at the first row is enough because the rows
    // have the same number of entries between commands.
    return Count() == 0 || Row(0)->Count() == 0;
}

TRDTableRow* TRDTableRows::AddRow(int colCount)
{
    return Add(std::make_unique<TRDTableRow>(colCount, this));
}

TRDTableRow* TRDTableRows::InsertRow(int index, int colCount)
{
    return Insert(index, std::make_unique<TRDTableRow>(colCount, this));
}

void TRDTableRows::InsertRowObject(int index, std::unique_ptr<TRDTableRow> row)
{
    // A row object that comes back from an undo record was not built for this list by AddRow or
    // InsertRow, so its owner is set here before the list takes it.
    row->OwnerRows = this;
    Insert(index, std::move(row));
}

int TRDTableRows::GetColCount() const
{
    return Count() == 0 ? 0 : Row(0)->Count();
}

// Finds the cell that covers (row, col) and where it starts. The outputs are set to the asked
// position first, so they hold that position when the answer is null, also for one outside the
// grid. Note that mainCol comes before mainRow in the parameters, while the position is given row
// first.
TRDTableCellData* TRDTableRows::GetMainCell(int row, int col, int& mainCol, int& mainRow) const
{
    mainRow = row;
    mainCol = col;
    if (row < 0 || row >= Count() || col < 0 || col >= Row(row)->Count())
        return nullptr;
    if (TRDTableCellData* cell = Row(row)->GetCell(col))
        return cell;
    // Up the rows from the position: in each, the first cell at or left of
    // the column; the first that reaches over the position covers it. A
    // broken grid has none, and the search ends at row 0.
    for (int r = row; r >= 0; --r) {
        // Take a cell at (1, 2) with RowSpan 2 and ColSpan 3, asked for at (2, 4). In row 2 the
        // walk left stops at the cell in column 1, which reaches too short. In row 1 it stops at
        // column 2, where ColSpan 3 > 4 - 2 and RowSpan 2 > 2 - 1, so that cell is the answer.
        const TRDTableRow* line = Row(r);
        if (col >= line->Count())
            continue;
        int c = col;
        while (c > 0 && !line->GetCell(c))
            --c;
        TRDTableCellData* cell = line->GetCell(c);
        if (cell && cell->ColSpan > col - c && cell->RowSpan > row - r) {
            mainRow = r;
            mainCol = c;
            return cell;
        }
    }
    return nullptr;
}

// Gives the style that new cells take over from the cell they copy. Items with a negative StyleNo
// or with a tag are passed over; without a fitting item, or without data, the answer is style 0.
int TRDTableRows::FirstTextStyleOf(TCustomRDData* data)
{
    if (!data)
        return 0;
    for (int i = 0; i < data->ItemCount(); ++i) {
        const TCustomRDItemInfo* item = data->ItemAt(i);
        if (item->StyleNo >= 0 && item->Tag.IsNil())
            return item->StyleNo;
    }
    return 0;
}

// ======== column questions ========

int TRDTableRows::GetColumnMinWidth(int col, const TRDResolutionInfo* resolution, TCanvas* canvas) const
{
    // Cells spanning several columns are left out, since their width cannot be put down to one
    // column. A column outside the grid, or one with spanning cells only, answers 0.
    int width = 0;
    for (int r = 0; r < Count(); ++r) {
        if (col < 0 || col >= Row(r)->Count())
            continue;
        TRDTableCellData* cell = Row(r)->GetCell(col);
        if (cell && cell->ColSpan <= 1)
            width = std::max(width, cell->GetMinWidth(resolution, canvas));
    }
    return width;
}

// A negative BestWidth is a percentage. A cell of one column counts for that column, a spanning
// cell only for the last column it covers: one at column 2 with ColSpan 3 and BestWidth -40 makes
// this true for column 4, but not for 2 or 3.
bool TRDTableRows::ColumnHasPercentWidth(int col) const
{
    for (int r = 0; r < Count(); ++r) {
        if (col < 0 || col >= Row(r)->Count())
            continue;
        if (const TRDTableCellData* cell = Row(r)->GetCell(col)) {
            if (cell->ColSpan <= 1 && cell->BestWidth < 0)
                return true;
            continue;
        }
        int mainCol = 0, mainRow = 0;
        const TRDTableCellData* main = GetMainCell(r, col, mainCol, mainRow);
        if (main && main->BestWidth < 0 && int64_t(mainCol) + main->ColSpan - 1 == col)
            return true;
    }
    return false;
}

int TRDTableRows::GetColumnPercentWidth(int col, int tableWidth) const
{
    // The widest percentage of the one-column cells wins: in a table 600 wide, cells of -25 and
    // -10 give 600 * 25 / 100 = 150. Pixel widths and spanning cells are ignored, and 0 means that
    // no percentage was found.
    int64_t best = 0;
    for (int r = 0; r < Count(); ++r) {
        if (col < 0 || col >= Row(r)->Count())
            continue;
        const TRDTableCellData* cell = Row(r)->GetCell(col);
        if (cell && cell->ColSpan <= 1 && cell->BestWidth < 0)
            best = std::max(best, int64_t(tableWidth) * -int64_t(cell->BestWidth) / 100);
    }
    return GridSaturate(best);
}

int TRDTableRows::GetColumnBestWidth(int col) const
{
    int best = 0;
    for (int r = 0; r < Count(); ++r) {
        if (col < 0 || col >= Row(r)->Count())
            continue;
        const TRDTableCellData* cell = Row(r)->GetCell(col);
        if (!cell || cell->ColSpan > 1)
            continue;
        // One percentage among the one-column cells cancels the pixel answer for the whole column:
        // 120 and 80 give 120, but 120, 80 and -20 give 0. GetColumnPercentWidth answers for such
        // a column.
        if (cell->BestWidth < 0)
            return 0;
        best = std::max(best, cell->BestWidth);
    }
    return best;
}

// Gives the best width of a merged cell from the cells in the rectangle, which is clipped to the
// grid. Each row is added up by itself, then the rows compete; the answer is positive for pixels,
// negative for a percentage, and 0 if no cell has a best width.
int TRDTableRows::GetCombinedBestWidth(int row, int col, int rowCount, int colCount) const
{
    int64_t answer = 0;
    for (int r = std::max(row, 0); r < Count() && int64_t(r) < int64_t(row) + rowCount; ++r) {
        int64_t w = 0;
        for (int c = std::max(col, 0); c < Row(r)->Count() && int64_t(c) < int64_t(col) + colCount; ++c) {
            const TRDTableCellData* cell = Row(r)->GetCell(c);
            if (!cell)
                continue;
            // Within a row, 100 and 50 add up to 150; a following -30 drops that and leaves -30; a
            // later 40 is ignored because w is already negative; a later -20 makes it -50.
            const int64_t b = cell->BestWidth;
            if (b > 0 && w >= 0)
                w += b;
            else if (b < 0)
                w = std::min<int64_t>(w, 0) + b;  // a percentage drops the pixels; percentages add up
        }
        // Between rows, a percentage beats any pixel width, the larger percentage beats the
        // smaller, and pixels win only over smaller pixels. Row sums of 200, 150, -30, -50 and 400
        // leave the answer at 200, 200, -30, -50 and -50 in turn.
        const bool takes = (w < 0 && answer >= 0) || (w < 0 && answer < 0 && w < answer) ||
                           (w > 0 && answer >= 0 && w > answer);
        if (takes)
            answer = w;
    }
    return GridSaturate(answer);
}

// ======== recording ========

TCustomRDData* TRDTableRows::GridRecordingData(int& undoItemNo) const
{
    if (!Table || !Table->UndoEnabled() || !Table->InEditingDocument())
        return nullptr;
    if (undoItemNo < 0)
        undoItemNo = Table->GetMyItemNo();
    return undoItemNo < 0 ? nullptr : OwningData;
}

int TRDTableRows::GridUndoItemNo() const
{
    return Table ? Table->GetUndoItemNo() : -1;
}

void TRDTableRows::GridCheckPosition(int row, int col) const
{
    if (row < 0 || row >= Count() || col < 0 || col >= Row(row)->Count())
        GridIndexError();
}

void TRDTableRows::RecordInsertRows(int undoItemNo, int first, int count)
{
    // The condition has to run before the call, since GridRecordingData may fill in undoItemNo,
    // which is then passed on. The other Record methods rely on the same order.
    if (TCustomRDData* data = GridRecordingData(undoItemNo))
        TableEditing()->RecordInsertRows(data, undoItemNo, first, count);
}

void TRDTableRows::RecordInsertCell(int undoItemNo, int row, int col)
{
    if (TCustomRDData* data = GridRecordingData(undoItemNo))
        TableEditing()->RecordInsertCell(data, undoItemNo, row, col);
}

void TRDTableRows::RecordSpreadOverEmptyCells(int undoItemNo, int row, int span, int col)
{
    if (TCustomRDData* data = GridRecordingData(undoItemNo))
        TableEditing()->RecordSpreadOverEmptyCells(data, undoItemNo, row, span, col);
}

void TRDTableRows::RecordFreeEmptyCells(int undoItemNo, int row, int col, int rowCount, int colCount)
{
    if (TCustomRDData* data = GridRecordingData(undoItemNo))
        TableEditing()->RecordFreeEmptyCells(data, undoItemNo, row, col, rowCount, colCount);
}

void TRDTableRows::RecordInsertEmptyCells(int undoItemNo, int row, int col, int rowCount, int colCount)
{
    // An empty rectangle leaves no record. GridInsertNewCols passes one for each copied cell that
    // covers a single row, where span - 1 is 0.
    if (rowCount <= 0 || colCount <= 0)
        return;
    if (TCustomRDData* data = GridRecordingData(undoItemNo))
        TableEditing()->RecordInsertEmptyCells(data, undoItemNo, row, col, rowCount, colCount);
}

// Has to be called before SplitCellAlong: the record takes the cell's best size as it is now, and
// JoinCellAlong needs that value to put the size back.
void TRDTableRows::RecordSplitCellAlong(TRDTableAxis axis, int undoItemNo, int row, bool shrink, int split, int col)
{
    if (TCustomRDData* data = GridRecordingData(undoItemNo))
        TableEditing()->RecordSplitCellAlong(axis, data, undoItemNo, row, shrink, split, col,
                                             axis.BestSize(*GridCellAt(*this, row, col)));
}

// Null means that nothing is recorded, and RemoveRows then frees the rows. Otherwise the record is
// filled by RemoveRows, so the two calls belong together; RecordDeleteCols and RemoveCols work the
// same way.
TRDUndoDeleteRows* TRDTableRows::RecordDeleteRows(int undoItemNo, int first, int count)
{
    TCustomRDData* data = GridRecordingData(undoItemNo);
    return data ? TableEditing()->RecordDeleteRows(data, undoItemNo, first, count) : nullptr;
}

TRDUndoDeleteCols* TRDTableRows::RecordDeleteCols(int undoItemNo, int first, int count)
{
    TCustomRDData* data = GridRecordingData(undoItemNo);
    return data ? TableEditing()->RecordDeleteCols(data, undoItemNo, first, count) : nullptr;
}

TRDUndoMerge* TRDTableRows::RecordMerge(int undoItemNo, int topRow, int rowCount, int colCount, int leftCol)
{
    TCustomRDData* data = GridRecordingData(undoItemNo);
    if (!data)
        return nullptr;
    // Called only for its check: it raises when no cell starts at the corner, before a record for
    // the merge is made.
    GridCellAt(*this, topRow, leftCol);
    return TableEditing()->RecordMerge(data, undoItemNo, *Table, topRow, leftCol, rowCount, colCount);
}

// ======== primitives ========

void TRDTableRows::InsertEmptyRows(int index, int count)
{
    if (index < 0 || index > Count() || count < 0)
        GridIndexError();
    // The width is read before the first insertion. The new rows come with cells in their entries,
    // not nils; GridInsertNewRows counts on that, as ChangeEmptyCellStyle raises where no cell
    // stands.
    const int colCount = GetColCount();
    for (int k = 0; k < count; ++k)
        InsertRow(index, colCount);
}

void TRDTableRows::RemoveRowsPlain(int index, int count)
{
    if (index < 0 || count < 0 || int64_t(index) + count > Count())
        GridIndexError();
    // The same index is deleted each time because the rows below move up into it. Nothing is
    // recorded here and the rows are freed; RemoveRows is the method that can keep them.
    for (int k = 0; k < count; ++k)
        Delete(index);
}

void TRDTableRows::InsertNils(int row, int col, int rowCount, int colCount)
{
    // Checking with no columns lets col equal the row's count, which appends at the end of the
    // row. A negative colCount is therefore tested by itself below.
    GridCheckRect(*this, row, col, rowCount, 0);
    if (colCount < 0)
        GridIndexError();
    for (int r = row; r < row + rowCount; ++r)
        for (int k = 0; k < colCount; ++k)
            Row(r)->InsertNil(col);
}

// Shortens the rows by taking the entries out, each time at col, as the following ones move left.
// FreeCells, in contrast, leaves nil entries behind and keeps the row's length.
void TRDTableRows::DeleteEntries(int row, int col, int rowCount, int colCount)
{
    GridCheckRect(*this, row, col, rowCount, colCount);
    for (int r = row; r < row + rowCount; ++r)
        for (int k = 0; k < colCount; ++k)
            Row(r)->Delete(col);
}

void TRDTableRows::CreateCells(int row, int col, int rowCount, int colCount)
{
    GridCheckRect(*this, row, col, rowCount, colCount);
    // The whole rectangle is checked for free entries before the first cell is made, so a raise
    // leaves the grid as it was.
    for (int r = row; r < row + rowCount; ++r)
        for (int c = col; c < col + colCount; ++c)
            if (Row(r)->GetCell(c))
                GridIndexError();
    for (int r = row; r < row + rowCount; ++r)
        for (int c = col; c < col + colCount; ++c)
            Row(r)->PutCell(c, std::make_unique<TRDTableCellData>(Row(r)));
}

void TRDTableRows::FreeCells(int row, int col, int rowCount, int colCount)
{
    GridCheckRect(*this, row, col, rowCount, colCount);
    for (int r = row; r < row + rowCount; ++r)
        for (int c = col; c < col + colCount; ++c)
            Row(r)->PutCell(c, nullptr);
}

// For span 3 at column 2, ColSpan becomes 3 and the entries 3 and 4 become nil. The cells standing
// there are freed with whatever they hold, so they have to be empty ones. The checks come first,
// and nothing is recorded here: the caller calls RecordSpreadOverEmptyCells before.
void TRDTableRows::SpreadOverEmptyCells(int row, int col, int span)
{
    TRDTableCellData* cell = GridCellAt(*this, row, col);
    if (span < 1)
        GridIndexError();
    GridCheckRect(*this, row, col, 1, span);
    cell->ColSpan = span;
    for (int c = col + 1; c < col + span; ++c)
        Row(row)->PutCell(c, nullptr);
}

// Takes SpreadOverEmptyCells back. The covered entries get newly made cells instead of the old
// objects, which loses nothing as long as the cells spread over were empty.
void TRDTableRows::UnspreadCell(int row, int col, int span)
{
    TRDTableCellData* cell = GridCellAt(*this, row, col);
    if (span < 1)
        GridIndexError();
    GridCheckRect(*this, row, col, 1, span);
    cell->ColSpan = 1;
    for (int c = col + 1; c < col + span; ++c)
        Row(row)->PutCell(c, std::make_unique<TRDTableCellData>(Row(row)));
}

void TRDTableRows::SetSpan(int undoItemNo, int row, bool isColSpan, int value, int col)
{
    TRDTableCellData* cell = GridCellAt(*this, row, col);
    int32_t& span = isColSpan ? cell->ColSpan : cell->RowSpan;
    // An unchanged span leaves no record behind.
    if (span == value)
        return;
    // Here and in ChangeEmptyCellStyle, -1 means that the change is not recorded. The Record
    // methods read a negative number differently: GridRecordingData then looks up the table's
    // index. The record is made before the assignment because span still refers to the cell's old
    // value.
    if (undoItemNo != -1)
        if (TCustomRDData* data = GridRecordingData(undoItemNo))
            TableEditing()->RecordSpan(data, undoItemNo, row, col, isColSpan, span);
    span = value;
}

// Leaves the cell with a single empty text in the given styles. Everything in it is cleared, so it
// is meant for cells that have just been made; the record is written before the clearing, while
// the cell still shows its earlier state.
void TRDTableRows::ChangeEmptyCellStyle(int undoItemNo, int row, int paraNo, int styleNo, int col)
{
    TRDTableCellData* cell = GridCellAt(*this, row, col);
    if (undoItemNo != -1)
        if (TCustomRDData* data = GridRecordingData(undoItemNo))
            TableEditing()->RecordEmptyCellStyle(data, undoItemNo, row, col, *cell);
    cell->Clear();
    cell->AddTextConverted(QByteArray(), styleNo, paraNo, TRDTag());
}

// Cuts a cell in two along the axis. A cell at column 2 with ColSpan 4 and BestWidth 200, split at
// 5: the part gets span 2 + 4 - 5 = 1 and width 200 * 1 / 4 = 50; with shrinkBestSize the cell
// keeps 200 * 3 / 4 = 150, and its span becomes 3. The part is an empty cell; the content stays in
// the first one.
void TRDTableRows::SplitCellAlong(TRDTableAxis axis, int row, int col, bool shrinkBestSize, int split)
{
    TRDTableCellData* cell = GridCellAt(*this, row, col);
    const int at = axis.Along(row, col), across = axis.Across(row, col);
    const int splitRow = axis.RowAt(split, across), splitCol = axis.ColAt(split, across);
    // The lines of the axis the cell's row has: the rows, or its entries.
    const int lineCount = axis.Columns ? Row(row)->Count() : Count();
    // The split has to lie strictly inside the cell: after its first line, within its span and
    // within the grid, at an entry that is nil. An entry with a cell in it would mean that the
    // spans and the grid disagree.
    if (split <= at || int64_t(split) >= int64_t(at) + axis.Span(*cell) || split >= lineCount ||
        Row(splitRow)->GetCell(splitCol))
        GridIndexError();
    auto made = std::make_unique<TRDTableCellData>(Row(splitRow));
    TRDTableCellData* part = made.get();
    // Divisors of 1 copy both best sizes whole. The one along the axis is replaced below, while
    // the one across stays, since the part is as large as the cell in that direction.
    part->AssignAttributes(*cell, true, 1, 1);
    // The part has to cover the same lines across the axis as the cell did; otherwise the nil
    // entries beside it would be left without a cell covering them.
    axis.CrossSpan(*part) = axis.CrossSpan(*cell);
    axis.Span(*part) = at + axis.Span(*cell) - split;
    axis.BestSize(*part) = GridScale(axis.BestSize(*cell), axis.Span(*part), axis.Span(*cell));
    Row(splitRow)->PutCell(splitCol, std::move(made));
    // Must come before the cell's own span is reduced, because the proportion is taken of the full
    // span.
    if (shrinkBestSize)
        axis.BestSize(*cell) = GridScale(axis.BestSize(*cell), axis.Span(*cell) - axis.Span(*part), axis.Span(*cell));
    axis.Span(*cell) -= axis.Span(*part);
}

void TRDTableRows::JoinCellAlong(TRDTableAxis axis, int row, int col, int oldBestSize, int split)
{
    const int across = axis.Across(row, col);
    const int splitRow = axis.RowAt(split, across), splitCol = axis.ColAt(split, across);
    TRDTableCellData* cell = GridCellAt(*this, row, col);
    TRDTableCellData* part = GridCellAt(*this, splitRow, splitCol);
    if (split <= axis.Along(row, col))
        GridIndexError();
    // The old size is handed in because it cannot be added up again from the two parts: 100 over a
    // span of 3, split into 2 and 1, gave 66 and 33, which makes only 99.
    axis.BestSize(*cell) = oldBestSize;
    axis.Span(*cell) += axis.Span(*part);
    // The part is freed together with its content, and its entry becomes nil again, covered by the
    // cell that has just grown.
    Row(splitRow)->PutCell(splitCol, nullptr);
}

void TRDTableRows::DetachCells(int row, int col, int rowCount, int colCount, TRDUndoInfo* record)
{
    GridCheckRect(*this, row, col, rowCount, colCount);
    for (int r = row; r < row + rowCount; ++r)
        for (int c = col; c < col + colCount; ++c)
            if (TRDTableCellData* cell = Row(r)->GetCell(c))
                cell->DetachToUndo(record);
}

void TRDTableRows::AttachCells(int row, int col, int rowCount, int colCount)
{
    GridCheckRect(*this, row, col, rowCount, colCount);
    for (int r = row; r < row + rowCount; ++r)
        for (int c = col; c < col + colCount; ++c)
            if (TRDTableCellData* cell = Row(r)->GetCell(c)) {
                // The owner is set before the cell is attached again, so that the cell already
                // belongs to its row at that moment. RestoreRows keeps the same order.
                cell->OwnerList = Row(r);
                cell->ReattachFromUndo();
            }
}

void TRDTableRows::RemoveRows(int undoItemNo, int first, TRDUndoDeleteRows* record, int count)
{
    if (first < 0 || count < 0 || int64_t(first) + count > Count())
        GridIndexError();
    // Without a record, or with undoItemNo -1, the rows are freed; otherwise ownership passes to
    // the record, the top row first. The index stays at first because the rows below move up.
    for (int k = 0; k < count; ++k) {
        if (undoItemNo == -1 || !record)
            Delete(first);
        else
            TableEditing()->KeepRow(*record, DetachAt(first));
    }
}

void TRDTableRows::RestoreRows(int first, TRDList<TRDTableRow>& rows)
{
    if (first < 0 || first > Count())
        GridIndexError();
    const int count = rows.Count();
    // Taking rows from the end and inserting each at first keeps their order: from A, B, C first C
    // goes in, then B above it, then A. The cells are attached again only when all rows are back.
    for (int i = count - 1; i >= 0; --i)
        InsertRowObject(first, rows.DetachAt(i));
    for (int r = first; r < first + count; ++r) {
        TRDTableRow* row = Row(r);
        for (int c = 0; c < row->Count(); ++c)
            if (TRDTableCellData* cell = row->GetCell(c)) {
                cell->OwnerList = row;
                cell->ReattachFromUndo();
            }
    }
}

// Each row is worked from its last column to its first, so the indexes still to come stay valid.
// This is also the order in which RestoreCols expects the entries; a change here has to be made
// there too.
void TRDTableRows::RemoveCols(int undoItemNo, int first, TRDUndoDeleteCols* record, int count)
{
    GridCheckRect(*this, 0, first, Count(), count);
    for (int r = 0; r < Count(); ++r) {
        TRDTableRow* row = Row(r);
        for (int c = first + count - 1; c >= first; --c) {
            if (undoItemNo == -1 || !record) {
                row->Delete(c);
                continue;
            }
            // Nil entries are handed over as well, as null pointers, so the record gets count
            // entries for each row and RestoreCols can divide them up again. The cast relies on
            // the entries of a table row being table cells.
            std::unique_ptr<TRDItemFormattedData> entry = row->DetachAt(c);
            TableEditing()->KeepCell(
                *record, std::unique_ptr<TRDTableCellData>(static_cast<TRDTableCellData*>(entry.release())));
        }
    }
}

void TRDTableRows::RestoreCols(int first, TRDList<TRDTableCellData>& cells)
{
    const int rowCount = Count();
    // The list has to divide evenly among the rows: 6 entries for 3 rows are 2 for each. The test
    // for no rows comes first, as it also keeps the division from failing.
    if (rowCount == 0 || cells.Count() % rowCount != 0)
        GridIndexError();
    const int perRow = cells.Count() / rowCount;
    GridCheckRect(*this, 0, first, rowCount, 0);
    for (int r = 0; r < rowCount; ++r) {
        TRDTableRow* row = Row(r);
        // The list holds each row's cells from the last column down to the
        // first: inserting each at first restores the column order.
        for (int k = 0; k < perRow; ++k) {
            std::unique_ptr<TRDTableCellData> cell = cells.DetachAt(0);
            TRDTableCellData* raw = cell.get();
            row->InsertCellObject(first, std::move(cell));
            // A null entry stands for a position that was covered when the columns were taken out;
            // it goes back as nil and has nothing to attach.
            if (raw)
                raw->ReattachFromUndo();
        }
    }
}

// Joins the rectangle into its top left cell without checking that no cell sticks out of it;
// MergeCells asks CanMergeCells first.
void TRDTableRows::DoMerge(int undoItemNo, int topRow, bool combineWidths, TRDUndoMerge* record, int rowCount,
                           int colCount, int leftCol)
{
    TRDTableCellData* main = GridCellAt(*this, topRow, leftCol);
    GridCheckRect(*this, topRow, leftCol, rowCount, colCount);
    // Has to run before the loop: the loop empties the entries whose widths are combined here, the
    // main cell's own among them.
    if (combineWidths)
        main->BestWidth = GetCombinedBestWidth(topRow, leftCol, rowCount, colCount);
    for (int r = topRow; r < topRow + rowCount; ++r)
        for (int c = leftCol; c < leftCol + colCount; ++c) {
            TRDTableCellData* cell = Row(r)->GetCell(c);
            if (!cell || cell == main)
                continue;
            // The rectangle is walked row by row, left to right, so the content is moved in
            // reading order. A cell without content is passed over and adds nothing to the main
            // cell.
            if (cell->HasContent(false))
                main->MoveItemsFrom(cell);
            // The cell leaves the grid after its items have been moved out. With a record it is
            // kept under its position; without one it is freed at the end of this pass.
            std::unique_ptr<TRDTableCellData> taken = Row(r)->PutCell(c, nullptr);
            if (undoItemNo != -1 && record)
                TableEditing()->KeepMergedCell(*record, r, c, std::move(taken));
        }
    main->ColSpan = colCount;
    main->RowSpan = rowCount;
}

void TRDTableRows::RestoreClearedCells(TRDList<TRDTableCellData>& cells, const TRDIntegerList& rows,
                                       const TRDIntegerList& cols)
{
    // The three lists run in parallel, entry k of each describing one cell. Everything is checked
    // before the first cell is replaced, so a mismatch, a missing cell or a bad position leaves
    // the grid and the lists unchanged.
    if (rows.Count() != cols.Count() || cells.Count() != rows.Count())
        GridIndexError();
    for (int k = 0; k < rows.Count(); ++k) {
        GridCellAt(*this, rows[k], cols[k]);
        if (!cells[k])
            GridIndexError();
    }
    for (int k = 0; k < rows.Count(); ++k) {
        // The list shrinks from the front as k moves on, so its entry 0 is the one that belongs to
        // rows[k] and cols[k].
        std::unique_ptr<TRDTableCellData> cell = cells.DetachAt(0);
        TRDTableCellData* raw = cell.get();
        Row(rows[k])->PutCell(cols[k], std::move(cell));
        raw->ReattachFromUndo();
    }
}

// ======== structure commands ========

void TRDTableRows::InsertLines(TRDTableAxis axis, int index, int count, int copyLine, bool divideSizes)
{
    const int lineCount = GridLineCount(axis);
    if (index < 0 || index > lineCount || copyLine < -1 || copyLine >= lineCount)
        GridIndexError();
    if (count < 1)
        return;
    const int undoItemNo = GridUndoItemNo();
    // Lives until the method ends, so the growing of the cells and the insertion lie between the
    // same two terminators.
    TGridTerminators terminators(OwningData, undoItemNo);
    const int crossCount = GridLineCount(TRDTableAxis{!axis.Columns});
    std::vector<char> marked(crossCount, 0);
    // Cells straddling the insertion point grow over the new lines.
    if (index < lineCount)
        GridEachMainCell(*this, axis, index, crossCount, [&](TRDTableCellData* cell, int mainRow, int mainCol) {
            const int mainAt = axis.Along(mainRow, mainCol), mainAcross = axis.Across(mainRow, mainCol);
            // A cell grows only if it starts before index and reaches index or beyond. One
            // covering columns 1 to 3 gets span 5 when two columns go in at 2, and its rows are
            // marked. With the insertion at 1 it would keep its span and simply move right.
            if (mainAt < index && int64_t(mainAt) + axis.Span(*cell) - 1 >= index) {
                for (int m = mainAcross; m < crossCount && m < int64_t(mainAcross) + axis.CrossSpan(*cell); ++m)
                    marked[m] = 1;
                SetSpan(undoItemNo, mainRow, axis.Columns, GridSaturate(int64_t(axis.Span(*cell)) + count), mainCol);
            }
        });
    if (axis.Columns)
        GridInsertNewCols(undoItemNo, index, count, copyLine, divideSizes, marked);
    else
        GridInsertNewRows(undoItemNo, index, count, copyLine, divideSizes, marked);
}

void TRDTableRows::GridInsertNewCols(int undoItemNo, int index, int count, int copyCol, bool divideWidths,
                                     const std::vector<char>& marked)
{
    const int rowCount = Count();
    for (int i = 0; i < rowCount;) {
        // A widened cell covers the new columns in this row, so nils go in. Without them the span
        // set by InsertLines would not match the row's entries.
        if (marked[i]) {
            RecordInsertEmptyCells(undoItemNo, i, index, 1, count);
            InsertNils(i, index, 1, count);
            ++i;
            continue;
        }
        // Read before anything is inserted into this row, while copyCol is still the right index.
        // The pointer stays good afterwards although the cell may move to a later column. Where a
        // spanning cell covers copyCol there is no source, and the row gets plain new cells.
        TRDTableCellData* source = copyCol >= 0 ? Row(i)->GetCell(copyCol) : nullptr;
        // The new cells repeat the source's rows, but never over a row that a
        // widened cell covers.
        const int span = source ? std::max(1, GridUnmarkedRun(marked, i, source->RowSpan)) : 1;
        // Shares the width between the source and the new cells. With BestWidth 200, ColSpan 2 and
        // two new columns the source becomes 200 * 2 / 4 = 100, and each new cell takes 100 / 2 =
        // 50 below, which makes 200 again. It has to come before AssignCellAttributes, which reads
        // the reduced width.
        if (source && divideWidths && Table)
            Table->SetCellBestWidth(GridScale(source->BestWidth, source->ColSpan, count + source->ColSpan), i,
                                    copyCol);
        for (int k = 0; k < count; ++k) {
            RecordInsertCell(undoItemNo, i, index);
            Row(i)->InsertCell(index);
            if (!source)
                continue;
            // The width is divided by the columns the source spans, since a new cell has only one;
            // the height is copied whole.
            if (Table)
                Table->AssignCellAttributes(-1, i, index, *source, true, 1, source->ColSpan);
            ChangeEmptyCellStyle(undoItemNo, i, GridFirstParaOf(source), FirstTextStyleOf(source), index);
            SetSpan(undoItemNo, i, false, span, index);
        }
        if (source) {
            // The rows below that the new cells cover get nil entries, so that all rows grow by
            // count. For a span of 1 the rectangle is empty and both calls change nothing, even
            // when i is the last row.
            RecordInsertEmptyCells(undoItemNo, i + 1, index, span - 1, count);
            InsertNils(i + 1, index, span - 1, count);
            i += span;
        } else {
            ++i;
        }
    }
}

void TRDTableRows::GridInsertNewRows(int undoItemNo, int index, int count, int copyRow, bool divideHeights,
                                     const std::vector<char>& marked)
{
    const int colCount = GetColCount();
    // The insertion moves a source row at or below index down: with index 2 and count 2, copyRow 3
    // becomes 5. The source is read after the insertion, unlike in GridInsertNewCols.
    if (copyRow >= index)
        copyRow += count;
    RecordInsertRows(undoItemNo, index, count);
    InsertEmptyRows(index, count);
    for (int c = 0; c < colCount;) {
        if (marked[c]) {
            // The new rows came with cells, but here a heightened cell covers them, so they are
            // taken out again and the entries become nil.
            RecordFreeEmptyCells(undoItemNo, index, c, count, 1);
            FreeCells(index, c, count, 1);
            ++c;
            continue;
        }
        TRDTableCellData* source = copyRow >= 0 ? Row(copyRow)->GetCell(c) : nullptr;
        // Without a source, because none was asked for or because another cell covers that
        // position, the cells that came with the new rows stay as they are.
        if (!source) {
            ++c;
            continue;
        }
        // The new cells repeat the source's columns, but never over a column
        // that a heightened cell covers.
        const int span = std::max(1, GridUnmarkedRun(marked, c, source->ColSpan));
        // The height is shared as GridInsertNewCols shares the width: 90 over one row with two new
        // rows becomes 30, and the new cells copy that reduced value below.
        if (divideHeights && Table)
            Table->SetCellBestHeight(GridScale(source->BestHeight, source->RowSpan, count + source->RowSpan),
                                     copyRow, c);
        for (int e = index; e < index + count; ++e) {
            if (Table)
                Table->AssignCellAttributes(-1, e, c, *source, true, source->RowSpan, 1);
            ChangeEmptyCellStyle(undoItemNo, e, GridFirstParaOf(source), FirstTextStyleOf(source), c);
            // The new cell repeats the source's columns by spreading over its right neighbours,
            // which are still empty cells of the same new row. The loop then skips those columns
            // with c += span.
            RecordSpreadOverEmptyCells(undoItemNo, e, span, c);
            SpreadOverEmptyCells(e, c, span);
        }
        c += span;
    }
}

// First cells that reach out of the deleted lines are split or shrunk, then the lines are taken
// out; by then no cell that starts outside counts them in its span, and no cell that starts inside
// reaches beyond.
void TRDTableRows::DeleteLines(TRDTableAxis axis, int first, int count, bool adjustSizes)
{
    const int lineCount = GridLineCount(axis);
    if (first < 0 || first >= lineCount || count < 1 || (first == 0 && count > lineCount))
        GridIndexError();
    count = std::min(count, lineCount - first);
    const int undoItemNo = GridUndoItemNo();
    TGridTerminators terminators(OwningData, undoItemNo);
    const int crossCount = GridLineCount(TRDTableAxis{!axis.Columns});
    const int last = first + count - 1;
    // A cell starting among the deleted lines and reaching past them leaves
    // its far part behind as a new, empty cell.
    GridEachMainCell(*this, axis, last, crossCount, [&](TRDTableCellData* cell, int mainRow, int mainCol) {
        const int mainAt = axis.Along(mainRow, mainCol);
        // Deleting rows 2 and 3 with a cell covering 3 to 5: it is split at row 4, so a new empty
        // cell covers 4 and 5, and the first part goes with row 3 and holds the content. A cell
        // that starts above row 2 is left to the second walk.
        if (int64_t(mainAt) + axis.Span(*cell) - 1 > last && mainAt >= first) {
            RecordSplitCellAlong(axis, undoItemNo, mainRow, adjustSizes, first + count, mainCol);
            SplitCellAlong(axis, mainRow, mainCol, adjustSizes, first + count);
        }
    });
    // A cell starting before the deleted lines and reaching into them shrinks.
    GridEachMainCell(*this, axis, first, crossCount, [&](TRDTableCellData* cell, int mainRow, int mainCol) {
        const int mainAt = axis.Along(mainRow, mainCol);
        if (mainAt < first) {
            const int size = axis.Span(*cell);
            // With rows 2 and 3 deleted, a cell covering 1 to 5 reaches past them and keeps 5 - 2
            // = 3 rows; one covering 1 to 2 ends among them and keeps only 2 - 1 = 1.
            const int left = int64_t(mainAt) + size - 1 > last ? size - count : first - mainAt;
            if (adjustSizes && Table)
                GridSetCellBestSize(*Table, axis, GridScale(axis.BestSize(*cell), left, size), mainRow, mainCol);
            SetSpan(undoItemNo, mainRow, axis.Columns, left, mainCol);
        }
    });
    GridRemoveLines(axis, undoItemNo, first, count);
}

void TRDTableRows::GridRemoveLines(TRDTableAxis axis, int undoItemNo, int first, int count)
{
    // The record is made as an argument, so it exists before RemoveCols takes out the first entry;
    // it is null when nothing is recorded. The same holds for the rows below.
    if (axis.Columns)
        RemoveCols(undoItemNo, first, RecordDeleteCols(undoItemNo, first, count), count);
    else
        RemoveRows(undoItemNo, first, RecordDeleteRows(undoItemNo, first, count), count);
}

// Cuts the rectangle to the grid through its reference parameters, so callers go on with the
// reduced counts. False means there is nothing to merge: a single position, a corner without a
// cell, or a cell that already covers the whole rectangle.
bool TRDTableRows::CheckMergeParams(int topRow, int leftCol, int& colCount, int& rowCount) const
{
    GridCheckPosition(topRow, leftCol);
    rowCount = std::min(rowCount, Count() - topRow);
    colCount = std::min(colCount, Row(topRow)->Count() - leftCol);
    if (rowCount < 2 && colCount < 2)
        return false;
    // Reached when one count is at least 2 and the other is 0 or less, as in 3 columns by 0 rows.
    // A rectangle with both counts below 2 has already been answered with false.
    if (rowCount < 1 || colCount < 1)
        throw ERichDocError("Parameters for cell merging are not correct");
    const TRDTableCellData* cell = Row(topRow)->GetCell(leftCol);
    return cell && (cell->RowSpan < rowCount || cell->ColSpan < colCount);
}

bool TRDTableRows::CanMergeCells(int topRow, int leftCol, int colCount, int rowCount, bool allowLoneLines) const
{
    if (!CheckMergeParams(topRow, leftCol, colCount, rowCount))
        return false;
    int mainCol = 0, mainRow = 0;
    const TRDTableCellData* main = GetMainCell(topRow, leftCol, mainCol, mainRow);
    bool otherSeen = false;
    for (int r = topRow; r < topRow + rowCount; ++r)
        for (int c = leftCol; c < leftCol + colCount; ++c) {
            const TRDTableCellData* cell = GetMainCell(r, c, mainCol, mainRow);
            // No cell may stick out of the rectangle on any side. With a cell at (0, 1) spanning
            // two rows, a rectangle that starts at row 1 and takes in column 1 is refused, since
            // mainRow 0 lies above it.
            if (!cell || mainRow < topRow || mainCol < leftCol ||
                int64_t(mainRow) + cell->RowSpan > int64_t(topRow) + rowCount ||
                int64_t(mainCol) + cell->ColSpan > int64_t(leftCol) + colCount)
                return false;
            // Becomes true once a second cell is met, so that a rectangle filled by one cell alone
            // does not count as a merge.
            otherSeen = otherSeen || cell != main;
        }
    if (allowLoneLines)
        return otherSeen;
    // Without lone lines no column or row may be left without a cell
    // standing in it.
    auto outsideRowsNil = [&](int c) {
        for (int r = 0; r < Count(); ++r)
            if ((r < topRow || r >= topRow + rowCount) && Row(r)->GetCell(c))
                return false;
        return true;
    };
    auto outsideColsNil = [&](int r) {
        for (int c = 0; c < Row(r)->Count(); ++c)
            if ((c < leftCol || c >= leftCol + colCount) && Row(r)->GetCell(c))
                return false;
        return true;
    };
    // The first column is not tested because the merged cell stands in it. Merging both rows of a
    // two-row table over columns 0 and 1 would leave column 1 with nils only, so it is refused; a
    // third row with a cell in column 1 would allow it.
    if (colCount > 1)
        for (int c = leftCol + 1; c < leftCol + colCount; ++c)
            if (outsideRowsNil(c))
                return false;
    if (rowCount > 1)
        for (int r = topRow + 1; r < topRow + rowCount; ++r)
            if (outsideColsNil(r))
                return false;
    return true;
}

bool TRDTableRows::MergeCells(int topRow, int leftCol, int colCount, int rowCount, bool allowLoneLines,
                              bool combineWidths)
{
    // The rectangle starts at a cell: a covered position is no place to merge at.
    GridCellAt(*this, topRow, leftCol);
    // False without a sound, because there is nothing to do. A rectangle that cannot be merged,
    // below, beeps instead. The counts have been cut to the grid from here on.
    if (!CheckMergeParams(topRow, leftCol, colCount, rowCount))
        return false;
    if (!CanMergeCells(topRow, leftCol, colCount, rowCount, allowLoneLines)) {
        if (OwningData)
            OwningData->BeepIfEnabled();
        return false;
    }
    const int undoItemNo = GridUndoItemNo();
    // The record is made while the grid is still unmerged; DoMerge then hands it the cells it
    // takes out.
    TRDUndoMerge* record = RecordMerge(undoItemNo, topRow, rowCount, colCount, leftCol);
    DoMerge(undoItemNo, topRow, combineWidths, record, rowCount, colCount, leftCol);
    return true;
}

// ======== the table's operations ========

namespace {

// A command changed the table; in an editor's document, where the change is
// recorded, the editor announces it (and there is nothing left to redo).
void GridAnnounceChange(TRDTableItemInfo& table)
{
    if (const TRDTableEditing* editing = table.TableEditing())
        editing->TableCommandChanged(table);
}

}  // namespace

void TRDTableItemInfo::BeginTableOperation()
{
    // EndTableOperation tests the same two conditions, so neither may change between the two
    // calls. Brackets can nest: AssignCellAttributes opens its own inside that of InsertRows or
    // InsertCols.
    if ((TableState & tsInDocument) && InEditingDocument())
        TableEditing()->BeginTableOperation(Rows->OwningData);
}

void TRDTableItemInfo::EndTableOperation()
{
    if ((TableState & tsInDocument) && InEditingDocument())
        TableEditing()->EndTableOperation(Rows->OwningData);
}

namespace {

// The table's open cell editor closes.
void GridCloseEditor(TRDTableItemInfo& table)
{
    // A table without an EditState has no editor open, so the table editing is not even looked up.
    if (const TRDTableEditing* editing = table.EditState ? table.TableEditing() : nullptr)
        editing->CloseCellEditor(table, true);
}

// The cell under the table's open editor; false when none is open.
bool GridEditedCell(const TRDTableItemInfo& table, int& row, int& col)
{
    // Both outputs are -1 when the table editing is not asked, so a caller never reads an old
    // position.
    row = col = -1;
    const TRDTableEditing* editing = table.EditState ? table.TableEditing() : nullptr;
    return editing && editing->EditedCell(table, row, col);
}

// Opens the table's cell editor again after rows or columns went: over the
// main cell covering (row, col), clamped to the grid that is left.
void GridReopenEditor(TRDTableItemInfo& table, int row, int col)
{
    if (const TRDTableEditing* editing = table.TableEditing())
        editing->ReopenCellEditor(table, row, col);
}

// Inserts count lines of the axis before line index, their cells copying
// those of line copyLine (-1: new cells); select: the new lines become the
// cell selection.
void GridInsertLines(TRDTableItemInfo& table, TRDTableAxis axis, int index, int count, bool select, int copyLine)
{
    const int lineCount = axis.Columns ? table.ColCount() : table.RowCount();
    // InsertLines makes the same check, but here it comes before the editor closes: a wrong index
    // raises while the open editor is still untouched.
    if (index < 0 || index > lineCount || copyLine < -1 || copyLine >= lineCount)
        GridIndexError();
    GridCloseEditor(table);
    {
        // The inner scope ends the undo bracket before the selection, the spelling and the
        // announcement below, and also when InsertLines raises.
        TGridTableOperation operation(table);
        table.Rows->InsertLines(axis, index, count, copyLine, false);
    }
    if (select && count > 0) {
        if (axis.Columns)
            table.SelectCols(index, count);
        else
            table.SelectRows(index, count);
    }
    table.RestartSpelling();
    table.MarkChanged();
    // With count 0 nothing was inserted, so no change is announced, although the editor was closed
    // and the table marked as changed.
    if (count > 0)
        GridAnnounceChange(table);
}

// Deletes the lines first .. first + count - 1 of the axis, and opens the
// cell editor again where one was open (or at the first line that stays).
void GridDeleteLines(TRDTableItemInfo& table, TRDTableAxis axis, int first, int count, bool adjustSizes)
{
    // An empty table is left alone without an error, whatever the range; on any other table a bad
    // range raises before the editor is closed.
    if (table.RowCount() == 0)
        return;
    const int lineCount = axis.Columns ? table.ColCount() : table.RowCount();
    if (first < 0 || first >= lineCount || count <= 0 || (first == 0 && count > lineCount))
        GridIndexError();
    // The edited cell keeps its place among the lines that stay.
    int editRow = -1, editCol = -1;
    // Has to be asked before the editor closes, as no cell is being edited after that.
    const bool editing = GridEditedCell(table, editRow, editCol);
    int& editAt = axis.Columns ? editCol : editRow;
    if (editing && int64_t(editAt) >= int64_t(first) + count)
        editAt -= count;
    GridCloseEditor(table);
    // The selection is dropped before the lines go, since its positions refer to the grid as it
    // was.
    table.ClearCellSelection();
    {
        TGridTableOperation operation(table);
        table.Rows->DeleteLines(axis, first, count, adjustSizes);
    }
    table.MarkChanged();
    // After columns went, only a table in an editor's document reopens it.
    if (!axis.Columns || ((table.TableState & TRDTableItemInfo::tsInDocument) && table.InEditingDocument())) {
        if (editing)
            GridReopenEditor(table, editRow, editCol);
        else
            GridReopenEditor(table, axis.RowAt(first, 0), axis.ColAt(first, 0));
    }
    table.RestartSpelling();
    GridAnnounceChange(table);
}

}  // namespace

void TRDTableItemInfo::InsertRows(int index, int count, bool select, int copyRow)
{
    GridInsertLines(*this, TRDTableAxis::OfRows(), index, count, select, copyRow);
}

void TRDTableItemInfo::InsertCols(int index, int count, bool select, int copyCol)
{
    GridInsertLines(*this, TRDTableAxis::OfCols(), index, count, select, copyCol);
}

void TRDTableItemInfo::DeleteRows(int first, int count, bool adjustHeights)
{
    GridDeleteLines(*this, TRDTableAxis::OfRows(), first, count, adjustHeights);
}

void TRDTableItemInfo::DeleteCols(int first, int count, bool adjustWidths)
{
    GridDeleteLines(*this, TRDTableAxis::OfCols(), first, count, adjustWidths);
}

void TRDTableItemInfo::DeleteEmptyRows()
{
    // Goes from the bottom up so that a deletion does not shift the rows still to be looked at. A
    // row is empty when no cell starts in it; DeleteRows then also shortens the cells from above
    // that span over it.
    for (int r = RowCount() - 1; r >= 0; --r) {
        const TRDTableRow* row = Rows->Row(r);
        bool standing = false;
        for (int c = 0; c < row->Count() && !standing; ++c)
            standing = row->GetCell(c) != nullptr;
        if (!standing)
            DeleteRows(r, 1, false);
    }
}

void TRDTableItemInfo::MergeCells(int topRow, int leftCol, int colCount, int rowCount, bool allowLoneLines)
{
    GridCloseEditor(*this);
    bool merged = false;
    {
        TGridTableOperation operation(*this);
        merged = Rows->MergeCells(topRow, leftCol, colCount, rowCount, allowLoneLines, true);
    }
    RestartSpelling();
    MarkChanged();
    // The editor is closed and the table marked as changed in any case, but only a merge that took
    // place is announced.
    if (merged)
        GridAnnounceChange(*this);
}

TRDTableCellData& TRDTableItemInfo::GetCheckedCell(int row, int col) const
{
    return *GridCellAt(*Rows, row, col);
}

namespace {

// Sets a published property of the cell at (row, col): in an editor's
// document through record (which records the change through the
// table-editing layer), directly by name otherwise.
template <typename TValue, typename Record>
void GridSetCellProperty(TRDTableItemInfo& table, int itemNo, const QString& name, int row, int col,
                         const TValue& value, Record&& record)
{
    // Raises for a bad position before the table's state is touched.
    TRDTableCellData& cell = table.GetCheckedCell(row, col);
    const bool wasInDocument = table.TableState & TRDTableItemInfo::tsInDocument;
    // Puts tsInDocument back when the function is left, also by an exception. It acts after
    // MarkChanged below, but before the callers' GridAnnounceChange, which therefore sees the
    // table in its document again.
    struct TRestore {
        uint16_t& State;
        bool Was;
        ~TRestore()
        {
            if (Was)
                State |= TRDTableItemInfo::tsInDocument;
        }
    } restore{table.TableState, wasInDocument};
    if (wasInDocument && table.InEditingDocument()) {
        // The index is looked up and InEditingDocument asked while tsInDocument is still set; the
        // flag is cleared only for the change itself.
        if (itemNo < 0)
            itemNo = table.GetMyItemNo();
        table.TableState &= ~TRDTableItemInfo::tsInDocument;
        record(*table.TableEditing(), table.Rows->OwningData, itemNo, cell);
    } else {
        table.TableState &= ~TRDTableItemInfo::tsInDocument;
        // Outside an editor's document the property is written through Qt's meta object. A name
        // the cell does not publish, or a value that Qt cannot write to it, raises instead of
        // being passed over.
        const QMetaObject* meta = cell.metaObject();
        const int index = meta->indexOfProperty(name.toLatin1().constData());
        if (index < 0 || !meta->property(index).write(&cell, value))
            throw ERichDocError(QStringLiteral("Cannot set property %1").arg(name));
    }
    table.MarkChanged();
}

}  // namespace

void TRDTableItemInfo::SetCellIntProperty(int itemNo, const QString& name, bool reformat, bool changesWidth, int row,
                                          int col, int value)
{
    GridSetCellProperty(*this, itemNo, name, row, col, value,
                        [&](const TRDTableEditing& editing, TCustomRDData* data, int item, TRDTableCellData& cell) {
                            editing.SetCellIntProperty(data, item, cell, row, col, name, value, reformat,
                                                       changesWidth);
                        });
    GridAnnounceChange(*this);
}

void TRDTableItemInfo::SetCellStrProperty(int itemNo, const QString& name, int row, int col, const QString& value)
{
    GridSetCellProperty(*this, itemNo, name, row, col, value,
                        [&](const TRDTableEditing& editing, TCustomRDData* data, int item, TRDTableCellData& cell) {
                            editing.SetCellStrProperty(data, item, cell, row, col, name, value);
                        });
    GridAnnounceChange(*this);
}

void TRDTableItemInfo::SetCellBestHeight(int value, int row, int col)
{
    // The item number -1 makes GridSetCellProperty look up the table's index, and only when the
    // change is recorded. The other short setters below pass it for the same reason.
    SetCellIntProperty(-1, QStringLiteral("BestHeight"), false, true, row, col, value);
}

void TRDTableItemInfo::SetCellBestWidth(int value, int row, int col)
{
    SetCellIntProperty(-1, QStringLiteral("BestWidth"), true, true, row, col, value);
}

void TRDTableItemInfo::SetCellBackgroundImageFileName(const QString& value, int row, int col)
{
    SetCellStrProperty(-1, QStringLiteral("BackgroundImageFileName"), row, col, value);
}

void TRDTableItemInfo::SetCellHint(const QString& value, int row, int col)
{
    SetCellStrProperty(-1, QStringLiteral("Hint"), row, col, value);
}

void TRDTableItemInfo::SetCellVisibleBorders(int itemNo, bool left, bool top, bool right, bool bottom, int row,
                                             int col)
{
    TRDTableCellData& cell = GetCheckedCell(row, col);
    TRDBooleanRect& borders = cell.VisibleBorders;
    // Unchanged borders leave no record, no mark and no announcement.
    if (borders.IsEqualToValues(left, top, right, bottom))
        return;
    if ((TableState & tsInDocument) && InEditingDocument()) {
        if (itemNo < 0)
            itemNo = GetMyItemNo();
        // Recorded before SetValues, because the record takes the borders from the cell as it
        // finds them.
        TableEditing()->RecordCellBorders(Rows->OwningData, itemNo, cell, row, col);
    }
    borders.SetValues(left, top, right, bottom);
    MarkChanged();
    GridAnnounceChange(*this);
}

void TRDTableItemInfo::SetCellBackgroundImage(const TGraphic* picture, int row, int col)
{
    TRDTableCellData& cell = GetCheckedCell(row, col);
    // Compares the objects, not the images: the same object, or none on both sides, is no change,
    // while an equal picture in another object is set and recorded.
    if (picture == cell.GetBackgroundImage())
        return;
    if ((TableState & tsInDocument) && InEditingDocument()) {
        // What was typed into the open cell editor is recorded before this.
        TableEditing()->FlushSubEditorUndo(*this);
        // Must come before SetBackgroundImage, since the record takes over the picture object that
        // the cell holds at this moment.
        TableEditing()->RecordCellPicture(Rows->OwningData, GetMyItemNo(), cell, row, col);
    }
    cell.SetBackgroundImage(picture);
    MarkChanged();
    GridAnnounceChange(*this);
}

// Copies the look of source, but neither its content nor its spans. In an editor's document it
// goes through the recording setters, otherwise straight into the cell. The divisors are the rows
// and columns source spans when the target covers only one of them.
void TRDTableItemInfo::AssignCellAttributes(int itemNo, int row, int col, const TRDTableCellData& source,
                                            bool divideBestSize, int rowDivisor, int colDivisor)
{
    TRDTableCellData& cell = GetCheckedCell(row, col);
    if ((TableState & tsInDocument) && InEditingDocument()) {
        // One undo group for all the cell's attributes, also when called alone.
        TGridTableOperation operation(*this);
        const TRDBooleanRect& borders = source.VisibleBorders;
        SetCellVisibleBorders(itemNo, borders.Left, borders.Top, borders.Right, borders.Bottom, row, col);
        SetCellBackgroundImage(source.GetBackgroundImage(), row, col);
        SetCellBackgroundImageFileName(source.BackgroundImageFileName, row, col);
        SetCellHint(source.Hint, row, col);
        std::vector<std::pair<QString, int>> props = {
            {QStringLiteral("Color"), static_cast<int>(source.Color)},
            {QStringLiteral("BorderColor"), static_cast<int>(source.BorderColor)},
            {QStringLiteral("BorderLightColor"), static_cast<int>(source.BorderLightColor)},
            {QStringLiteral("VAlign"), static_cast<int>(source.VAlign)},
            {QStringLiteral("BackgroundStyle"), static_cast<int>(source.GetBackgroundStyle())},
        };
        // In this branch divideBestSize also decides whether the best sizes are copied at all;
        // without it the cell keeps its own. The division drops the fraction, so 50 over 3 columns
        // gives 16.
        if (divideBestSize) {
            // A divisor below 1 would be a broken caller: the size stays whole.
            props.emplace_back(QStringLiteral("BestWidth"),
                               colDivisor > 0 ? source.BestWidth / colDivisor : source.BestWidth);
            props.emplace_back(QStringLiteral("BestHeight"),
                               rowDivisor > 0 ? source.BestHeight / rowDivisor : source.BestHeight);
        }
        if (itemNo < 0)
            itemNo = GetMyItemNo();
        // The numeric properties go in as one call, so they make one change instead of up to
        // seven.
        TableEditing()->SetCellIntProperties(Rows->OwningData, itemNo, cell, row, col, props, divideBestSize);
    } else {
        cell.AssignAttributes(source, divideBestSize, rowDivisor, colDivisor);
    }
    MarkChanged();
    GridAnnounceChange(*this);
}
