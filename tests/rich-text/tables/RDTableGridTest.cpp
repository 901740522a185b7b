// Grid operations: inserting, deleting, merging and splitting rows, columns and cells, with and without undo, and the cell property operations.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "RDEditTestSupport.h"
#include "RDPictureTestSupport.h"
#include "RDTableTestSupport.h"
#include "core/RDError.h"
#include "editing/RDUndo.h"
#include "table-editing/RDTableEditor.h"
#include "table-editing/RDTableUndo.h"
#include "tables/RDTable.h"

namespace {

// The grid as text: each entry "RxC" (its spans) or "." (covered), rows
// separated by "|".
std::string GridShape(const TRDTableItemInfo& table)
{
    std::string shape;
    // A table without rows gives an empty string. The inner loop runs over the row's own count
    // rather than the table's column count, so a row of a different length would show in the text.
    for (int r = 0; r < table.RowCount(); ++r) {
        if (r > 0)
            shape += "|";
        const TRDTableRow* row = table.Rows->Row(r);
        for (int c = 0; c < row->Count(); ++c) {
            if (c > 0)
                shape += " ";
            const TRDTableCellData* cell = row->GetCell(c);
            // Rows come first here, while MergeCells takes the column count before the row count:
            // MergeCells(1, 2, 1, 2, ...) makes a cell of one column and two rows, written "2x1".
            shape += cell ? std::to_string(cell->RowSpan) + "x" + std::to_string(cell->ColSpan) : ".";
        }
    }
    return shape;
}

// Every row has the same count, every position is covered by exactly one
// cell and no span reaches out of the grid.
::testing::AssertionResult GridIsSound(const TRDTableItemInfo& table)
{
    const int rows = table.RowCount(), cols = table.ColCount();
    // One counter per position, kept flat: position (r, c) is entry r * cols + c.
    std::vector<int> covered(size_t(rows) * size_t(cols), 0);
    for (int r = 0; r < rows; ++r) {
        // This has to come before any GetCell of the row, since the loop below reads cols
        // positions from it.
        if (table.Rows->Row(r)->Count() != cols)
            return ::testing::AssertionFailure() << "row " << r << " has another count";
        for (int c = 0; c < cols; ++c)
            if (const TRDTableCellData* cell = table.GetCell(r, c)) {
                // The spans are checked before they are counted, because the counting loops use
                // them to index the counters; a span reaching out would write past the end of the
                // vector.
                if (cell->RowSpan < 1 || cell->ColSpan < 1 || r + cell->RowSpan > rows || c + cell->ColSpan > cols)
                    return ::testing::AssertionFailure() << "cell " << r << "," << c << " reaches out";
                // Each cell adds one to every position its spans cover, itself included.
                // Afterwards 1 means covered properly, 0 a hole, and 2 or more an overlap of
                // cells.
                for (int i = r; i < r + cell->RowSpan; ++i)
                    for (int j = c; j < c + cell->ColSpan; ++j)
                        ++covered[size_t(i) * size_t(cols) + size_t(j)];
            }
    }
    // The division and remainder turn the flat index back into row and column. With three columns,
    // k = 5 is row 1, column 2. A table without rows has no counters and passes.
    for (size_t k = 0; k < covered.size(); ++k)
        if (covered[k] != 1)
            return ::testing::AssertionFailure()
                   << "position " << k / size_t(cols) << "," << k % size_t(cols) << " covered " << covered[k];
    return ::testing::AssertionSuccess();
}

void GridSetText(TRDTableCellData& cell, const char* text)
{
    // Clearing first makes the text replace what the cell held instead of being appended to it.
    // The two zeros are the text style and the paragraph style.
    cell.Clear();
    cell.AddTextConverted(QByteArray(text), 0, 0, TRDTag());
}

std::string GridText(TRDTableCellData& cell)
{
    // The items are joined without a separator, so "ab" may be one item or two. A test that cares
    // about the difference checks ItemCount as well.
    std::string text;
    for (int i = 0; i < cell.ItemCount(); ++i)
        text += cell.TextOfItem(i).toStdString();
    return text;
}

// Every cell of the table with a text naming its place: "r,c".
void GridNameCells(TRDTableItemInfo& table)
{
    for (int r = 0; r < table.RowCount(); ++r)
        for (int c = 0; c < table.ColCount(); ++c)
            if (TRDTableCellData* cell = table.GetCell(r, c))
                GridSetText(*cell, (std::to_string(r) + "," + std::to_string(c)).c_str());
}

// The cell objects with their texts, row by row (nil for covered places).
struct TGridSnapshot {
    // Plain pointers that the snapshot does not own. They serve for comparing identity, and must
    // not be followed after a command that may have removed the cells.
    std::vector<TRDTableCellData*> Cells;
    // Runs parallel to Cells. A covered position and an empty cell both give an empty text here;
    // Cells and Shape tell them apart.
    std::vector<std::string> Texts;
    std::string Shape;
    bool operator==(const TGridSnapshot& other) const
    {
        // Cells are compared by address, so two snapshots are equal only when the very same cell
        // objects stand in the same places. Where a redo makes new cells, the tests compare Shape
        // and Texts alone.
        return Cells == other.Cells && Texts == other.Texts && Shape == other.Shape;
    }
};

// Positions are visited row by row, which gives entry r * ColCount() + c for (r, c). Two snapshots
// can therefore be compared entry by entry as long as their shapes agree.
TGridSnapshot GridSnap(TRDTableItemInfo& table)
{
    TGridSnapshot snap;
    snap.Shape = GridShape(table);
    for (int r = 0; r < table.RowCount(); ++r)
        for (int c = 0; c < table.ColCount(); ++c) {
            TRDTableCellData* cell = table.GetCell(r, c);
            snap.Cells.push_back(cell);
            snap.Texts.push_back(cell ? GridText(*cell) : std::string());
        }
    return snap;
}

void GridExpectIndexError(const std::function<void()>& call)
{
    // Both a call that returns normally and one that raises ERichDocError with another text are
    // reported as failures, and the test goes on. An exception of another type is not caught here
    // and leaves the helper.
    try {
        call();
        ADD_FAILURE() << "no error";
    } catch (const ERichDocError& e) {
        EXPECT_STREQ(e.what(), "Invalid row or column index");
    }
}

size_t GridRecordCount(TRDEditRDData& data)
{
    // Records are counted inside the groups, not the groups themselves, so a record slipped into a
    // group that already exists is noticed too.
    size_t count = 0;
    for (const auto& group : data.UndoList->Groups)
        count += group->Records.size();
    return count;
}

}  // namespace

// Checks the lookup from any position to the cell that covers it: a covered position has to lead
// to the top-left cell of its block, and a position outside the grid to no cell.
TEST(RDTableGrid, MainCellOfEveryPosition)
{
    // 3 x 3: (0,0) covers a 2 x 2 block, (1,2) covers two rows.
    TRDTableItemInfo table(3, 3, nullptr);
    table.Rows->MergeCells(0, 0, 2, 2, true, false);
    table.Rows->MergeCells(1, 2, 1, 2, true, false);
    ASSERT_EQ(GridShape(table), "2x2 . 1x1|. . 2x1|1x1 1x1 .");
    struct TCase {
        int Row, Col;
        int MainRow, MainCol;  // -1: no cell
    };
    // Covered positions of the 2 x 2 block, such as (1,1), must lead to (0,0), and (2,2) to (1,2),
    // the upper end of the two-row cell. The last four positions lie just outside each side of the
    // grid.
    const TCase cases[] = {
        {0, 0, 0, 0}, {0, 1, 0, 0}, {1, 0, 0, 0}, {1, 1, 0, 0}, {2, 2, 1, 2}, {1, 2, 1, 2},
        {2, 1, 2, 1}, {-1, 0, -1, -1}, {0, -1, -1, -1}, {3, 0, -1, -1}, {0, 3, -1, -1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Row << "," << c.Col);
        // 99 is no valid index in this grid, so the checks below hold only if the call really
        // writes both results. The column is passed before the row.
        int mainCol = 99, mainRow = 99;
        TRDTableCellData* cell = table.Rows->GetMainCell(c.Row, c.Col, mainCol, mainRow);
        if (c.MainRow < 0) {
            EXPECT_EQ(cell, nullptr);
            // Without a cell only the null result is checked; what the two index variables hold
            // then is left open.
            continue;
        }
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell, table.GetCell(c.MainRow, c.MainCol));
        EXPECT_EQ(mainRow, c.MainRow);
        EXPECT_EQ(mainCol, c.MainCol);
    }
}

TEST(RDTableGrid, BrokenGridHasNoMainCellAndCommandsDoNotReadOutside)
{
    // A grid broken by hand: nothing covers (0,1) nor (2,1).
    TRDTableItemInfo table(3, 2, nullptr);
    // Freeing the cells leaves positions that are empty and yet within no span, unlike the empty
    // positions under a merged cell.
    table.Rows->FreeCells(0, 1, 1, 1);
    table.Rows->FreeCells(2, 1, 1, 1);
    int mainCol = 0, mainRow = 0;
    EXPECT_EQ(table.Rows->GetMainCell(0, 1, mainCol, mainRow), nullptr);
    EXPECT_EQ(table.Rows->GetMainCell(2, 1, mainCol, mainRow), nullptr);
    // The commands scan over the holes as over positions without a cell.
    table.Rows->InsertCols(1, 1, -1, false);
    // The row goes in at index 1, after a column went in at index 1. The grid is then 4 x 3 with
    // the holes at (0,2) and (3,2); the two deletions below take out the last two rows and the
    // last column, and with them both holes.
    table.Rows->InsertRows(1, 1, false, -1);
    table.Rows->DeleteRows(2, 2, false);
    table.Rows->DeleteCols(2, 1, false);
    EXPECT_EQ(GridShape(table), "1x1 1x1|1x1 1x1");
    EXPECT_FALSE(table.Rows->ColumnHasPercentWidth(1));
}

// Each case starts from a 4 x 3 table (merges made first), runs one command
// with undo off, and checks the shape; every result keeps the grid sound.
TEST(RDTableGrid, InsertAndDeleteCases)
{
    struct TMerge {
        // The order is that of MergeCells, columns before rows, so {1, 0, 1, 2} is one column wide
        // and two rows tall.
        int Row, Col, ColCount, RowCount;
    };
    struct TCase {
        const char* Name;
        std::vector<TMerge> Merges;
        // Runs on the grid object itself. There InsertCols takes the index to copy from as its
        // third argument and InsertRows as its fourth; -1 copies nothing.
        std::function<void(TRDTableRows&)> Run;
        const char* Shape;
    };
    // An insertion strictly inside a merged cell adds to its span: two columns put into a 2x2 cell
    // give 2x4. A deletion subtracts what it removes, so a three-row cell without its middle row
    // becomes 2x1. In the two "never spreads" cases the copied cell's span would run into the cell
    // that has just grown, so single cells are expected beside it instead. Copying column 2, for
    // example, gives 1x1 in rows 0 and 2, not one 3x1 cell.
    const TCase cases[] = {
        {"columns appended", {}, [](TRDTableRows& g) { g.InsertCols(3, 1, -1, false); },
         "1x1 1x1 1x1 1x1|1x1 1x1 1x1 1x1|1x1 1x1 1x1 1x1|1x1 1x1 1x1 1x1"},
        {"columns inside a merged cell widen it over all its rows",
         {{0, 0, 2, 2}},
         [](TRDTableRows& g) { g.InsertCols(1, 2, -1, false); },
         "2x4 . . . 1x1|. . . . 1x1|1x1 1x1 1x1 1x1 1x1|1x1 1x1 1x1 1x1 1x1"},
        {"a copied column repeats a two-row cell",
         {{1, 0, 1, 2}},
         [](TRDTableRows& g) { g.InsertCols(1, 1, 0, false); },
         "1x1 1x1 1x1 1x1|2x1 2x1 1x1 1x1|. . 1x1 1x1|1x1 1x1 1x1 1x1"},
        {"a copied column never spreads over a widened cell",
         {{0, 2, 1, 3}, {1, 0, 2, 1}},
         [](TRDTableRows& g) { g.InsertCols(1, 1, 2, false); },
         "1x1 1x1 1x1 3x1|1x3 . . .|1x1 1x1 1x1 .|1x1 1x1 1x1 1x1"},
        {"rows at the end copy the last row's spans",
         {{3, 0, 2, 1}},
         [](TRDTableRows& g) { g.InsertRows(4, 2, false, 3); },
         "1x1 1x1 1x1|1x1 1x1 1x1|1x1 1x1 1x1|1x2 . 1x1|1x2 . 1x1|1x2 . 1x1"},
        {"rows inside a tall cell lengthen it",
         {{0, 1, 1, 3}},
         [](TRDTableRows& g) { g.InsertRows(1, 1, false, -1); },
         "1x1 4x1 1x1|1x1 . 1x1|1x1 . 1x1|1x1 . 1x1|1x1 1x1 1x1"},
        {"copied rows never spread over a lengthened cell",
         {{0, 0, 2, 1}, {2, 1, 1, 2}},
         [](TRDTableRows& g) { g.InsertRows(3, 1, false, 0); },
         "1x2 . 1x1|1x1 1x1 1x1|1x1 3x1 1x1|1x1 . 1x1|1x1 . 1x1"},
        {"a middle row of a three-row cell", {{0, 0, 1, 3}}, [](TRDTableRows& g) { g.DeleteRows(1, 1, false); },
         "2x1 1x1 1x1|. 1x1 1x1|1x1 1x1 1x1"},
        {"the first row of a two-row cell splits it", {{0, 0, 1, 2}}, [](TRDTableRows& g) { g.DeleteRows(0, 1, false); },
         "1x1 1x1 1x1|1x1 1x1 1x1|1x1 1x1 1x1"},
        {"a count past the end is cut", {}, [](TRDTableRows& g) { g.DeleteRows(2, 10, false); },
         "1x1 1x1 1x1|1x1 1x1 1x1"},
        {"all rows", {}, [](TRDTableRows& g) { g.DeleteRows(0, 4, false); }, ""},
        {"a middle column of a three-column cell", {{1, 0, 3, 1}}, [](TRDTableRows& g) { g.DeleteCols(1, 1, false); },
         "1x1 1x1|1x2 .|1x1 1x1|1x1 1x1"},
        {"the first column of a wide tall cell splits it", {{1, 0, 2, 2}},
         [](TRDTableRows& g) { g.DeleteCols(0, 1, false); }, "1x1 1x1|2x1 1x1|. 1x1|1x1 1x1"},
        {"columns cut at the end", {}, [](TRDTableRows& g) { g.DeleteCols(1, 5, false); }, "1x1|1x1|1x1|1x1"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TRDTableItemInfo table(4, 3, nullptr);
        for (const TMerge& m : c.Merges)
            table.Rows->MergeCells(m.Row, m.Col, m.ColCount, m.RowCount, true, false);
        // Confirms the starting grid first, so that a failure further down can be put down to the
        // command and not to the merges. The merges are made in order, each on the grid left by
        // the one before.
        ASSERT_TRUE(GridIsSound(table));
        c.Run(*table.Rows);
        EXPECT_EQ(GridShape(table), c.Shape);
        // This holds for the case that deletes all rows too, where there is no position left to
        // cover.
        EXPECT_TRUE(GridIsSound(table));
    }
}

// Bad positions must raise the index error, and the grid must come through untouched.
TEST(RDTableGrid, InvalidIndicesRaiseBeforeAnyChange)
{
    TRDTableItemInfo table(4, 3, nullptr);
    TRDTableRows& g = *table.Rows;
    // With 4 rows and 3 columns, inserting at 4 or 3 appends, so the first bad positions are row 5
    // and column 4. A copy index may be -1 or an existing line: column 3 and row 4 are already
    // out. A deletion count running past the end is cut when the start is above 0, as
    // DeleteRows(2, 10) shows in the cases above, but raises when it starts at 0. A count of 0
    // raises as well.
    const std::function<void()> calls[] = {
        [&] { g.InsertCols(-1, 1, -1, false); }, [&] { g.InsertCols(4, 1, -1, false); },
        [&] { g.InsertCols(0, 1, 3, false); },   [&] { g.InsertCols(0, 1, -2, false); },
        [&] { g.InsertRows(5, 1, false, -1); },  [&] { g.InsertRows(0, 1, false, 4); },
        [&] { g.DeleteRows(0, 10, false); },     [&] { g.DeleteRows(4, 1, false); },
        [&] { g.DeleteRows(1, 0, false); },      [&] { g.DeleteCols(0, 4, false); },
        [&] { g.DeleteCols(-1, 1, false); },     [&] { table.DeleteRows(0, 5, false); },
        [&] { table.InsertCols(0, 1, false, 3); },
    };
    for (const auto& call : calls)
        GridExpectIndexError(call);
    // All the calls ran on this one table, so a row or column that one of them added or removed
    // before raising would still show here.
    EXPECT_EQ(GridShape(table), "1x1 1x1 1x1|1x1 1x1 1x1|1x1 1x1 1x1|1x1 1x1 1x1");
}

TEST(RDTableGrid, SpanChangesScaleBestSizes)
{
    // (0,0) spans three rows with BestHeight 90: deleting one of its rows
    // leaves two thirds of it when heights are adjusted.
    for (bool adjust : {false, true}) {
        TRDTableItemInfo table(3, 2, nullptr);
        table.Rows->MergeCells(0, 0, 1, 3, true, false);
        TableCell(table, 0, 0).BestHeight = 90;
        // One of three spanned rows goes, so with adjusting the height becomes 90 * 2 / 3 = 60;
        // without it the 90 stays although the cell is shorter.
        table.Rows->DeleteRows(1, 1, adjust);
        EXPECT_EQ(TableCell(table, 0, 0).RowSpan, 2);
        EXPECT_EQ(TableCell(table, 0, 0).BestHeight, adjust ? 60 : 90);
    }
    // Splitting a two-row cell by deleting its first row: the part left
    // behind is a new empty cell with the old attributes and half the height.
    TRDTableItemInfo table(3, 2, nullptr);
    table.Rows->MergeCells(0, 0, 1, 2, true, false);
    TRDTableCellData& old = TableCell(table, 0, 0);
    old.BestHeight = 81;
    old.Color = 0x123456;
    GridSetText(old, "gone");
    table.Rows->DeleteRows(0, 1, true);
    // Looked up again because the deletion put another cell object at this position; the reference
    // taken before it must not be used any more.
    TRDTableCellData& part = TableCell(table, 0, 0);
    EXPECT_EQ(part.RowSpan, 1);
    EXPECT_EQ(part.Color, TColor(0x123456));
    // Half of 81 is rounded down to 40.
    EXPECT_EQ(part.BestHeight, 40);
    EXPECT_EQ(GridText(part), "");
    // Columns: a three-column cell of width -90 (percent) keeps two thirds.
    TRDTableItemInfo wide(2, 3, nullptr);
    wide.Rows->MergeCells(0, 0, 3, 1, true, false);
    TableCell(wide, 0, 0).BestWidth = -90;
    wide.Rows->DeleteCols(2, 1, true);
    EXPECT_EQ(TableCell(wide, 0, 0).ColSpan, 2);
    // Percentages are stored as negative numbers and scale in the same way with the sign kept: -90
    // * 2 / 3 = -60.
    EXPECT_EQ(TableCell(wide, 0, 0).BestWidth, -60);
    // Splitting a two-column, two-row cell by deleting its first column: the
    // part left behind keeps both rows, the old attributes and half the width,
    // and its height is left alone.
    TRDTableItemInfo square(3, 3, nullptr);
    // The block covers two rows and two columns, so a column deletion must touch only one of its
    // two spans and sizes.
    square.Rows->MergeCells(0, 0, 2, 2, true, false);
    TRDTableCellData& cut = TableCell(square, 0, 0);
    cut.BestWidth = 81;
    cut.BestHeight = 50;
    cut.Color = 0x654321;
    GridSetText(cut, "gone");
    square.Rows->DeleteCols(0, 1, true);
    TRDTableCellData& rest = TableCell(square, 0, 0);
    EXPECT_EQ(rest.ColSpan, 1);
    EXPECT_EQ(rest.RowSpan, 2);
    EXPECT_EQ(rest.Color, TColor(0x654321));
    EXPECT_EQ(rest.BestWidth, 40);
    // The cell still spans two rows, so nothing of its height was lost. Only the width is halved,
    // 81 to 40.
    EXPECT_EQ(rest.BestHeight, 50);
    EXPECT_EQ(GridText(rest), "");
    EXPECT_EQ(GridShape(square), "2x1 1x1|. 1x1|1x1 1x1");
}

TEST(RDTableGrid, InsertedCellsTakeTheCopiedLook)
{
    TRDTableItemInfo table(2, 2, nullptr);
    // The cell at (1,0) is the model for both insertions: first as part of row 1, then as part of
    // column 0.
    TRDTableCellData& source = TableCell(table, 1, 0);
    source.Color = 0x00AA00;
    source.BestWidth = 40;
    source.BestHeight = 30;
    source.Hint = QStringLiteral("提示");
    source.VisibleBorders.SetValues(false, true, true, false);
    source.Clear();
    source.AddTextConverted("x", 2, 0, TRDTag());
    table.InsertRows(2, 1, false, 1);
    // The row went in at index 2, below the copied row 1, so the new cell is at (2,0) and the
    // model has not moved.
    TRDTableCellData& row = TableCell(table, 2, 0);
    EXPECT_EQ(row.Color, TColor(0x00AA00));
    EXPECT_EQ(row.Hint, QStringLiteral("提示"));
    EXPECT_TRUE(row.VisibleBorders.IsEqualToValues(false, true, true, false));
    EXPECT_EQ(row.BestHeight, 30);
    // The new cell is empty, in the copied cell's first text style.
    ASSERT_EQ(row.ItemCount(), 1);
    EXPECT_EQ(row.ItemAt(0)->StyleNo, 2);
    EXPECT_EQ(GridText(row), "");
    table.InsertCols(0, 1, false, 0);
    // The copy index refers to the grid before the insertion. The new column takes index 0 and
    // pushes the model to (1,1), so (1,0) is now the inserted cell.
    EXPECT_EQ(TableCell(table, 1, 0).BestWidth, 40);
    EXPECT_EQ(TableCell(table, 1, 0).Color, TColor(0x00AA00));
    EXPECT_EQ(GridShape(table), "1x1 1x1 1x1|1x1 1x1 1x1|1x1 1x1 1x1");
}

TEST(RDTableGrid, MergesAllowedAndRefused)
{
    struct TCase {
        const char* Name;
        int Rows, Cols;
        int Row, Col, ColCount, RowCount;
        bool AllowLoneLines;
        const char* Shape;  // after the call
    };
    // Without AllowLoneLines a merge is refused when some row or column would be left with no cell
    // starting in it. Merging both cells of a 1 x 2 table leaves column 1 empty and is refused;
    // merging column 0 of a 2 x 2 table leaves (1,1) in row 1 and goes through. An extent that is
    // too large is cut: 5 x 5 from (0,1) in a 2 x 3 table becomes 2 x 2.
    const TCase cases[] = {
        {"a 2 x 2 block", 3, 3, 0, 0, 2, 2, false, "2x2 . 1x1|. . 1x1|1x1 1x1 1x1"},
        {"a column over both rows keeps a cell in each row", 2, 2, 0, 0, 1, 2, false, "2x1 1x1|. 1x1"},
        {"a whole one-row table leaves a column without a cell", 1, 2, 0, 0, 2, 1, false, "1x1 1x1"},
        {"the same with lone lines allowed", 1, 2, 0, 0, 2, 1, true, "1x2 ."},
        {"a whole table leaves a row without a cell", 2, 2, 0, 0, 2, 2, false, "1x1 1x1|1x1 1x1"},
        {"a rectangle cut to the grid", 2, 3, 0, 1, 5, 5, true, "1x1 2x2 .|1x1 . ."},
        {"one cell: nothing to merge", 2, 2, 1, 1, 1, 1, false, "1x1 1x1|1x1 1x1"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TRDTableItemInfo table(c.Rows, c.Cols, nullptr);
        // A refused merge raises nothing, so the unchanged shape is the only sign of it here.
        table.MergeCells(c.Row, c.Col, c.ColCount, c.RowCount, c.AllowLoneLines);
        EXPECT_EQ(GridShape(table), c.Shape);
        EXPECT_TRUE(GridIsSound(table));
    }
}

TEST(RDTableGrid, RefusedMergeBeepsInADocument)
{
    TTableEditor editor(1, 2);
    // One counter serves both editors below, so the expected counts add up.
    TBeepCounter beeps;
    editor.Sheet.UseSound = true;
    editor.Table->MergeCells(0, 0, 2, 1, false);
    EXPECT_EQ(GridShape(*editor.Table), "1x1 1x1");
    EXPECT_EQ(beeps.Count, 1);
    // A cell reaching out of the rectangle refuses the merge too.
    TTableEditor wide(2, 3);
    wide.Table->MergeCells(0, 1, 2, 1, true);
    // The cell at (0,1) now covers columns 1 and 2, while this rectangle ends at column 1 and
    // would cut through it. Lone lines are allowed here, so they cannot be the reason for the
    // refusal. The merge before it succeeds and must not beep.
    wide.Table->MergeCells(0, 0, 2, 2, true);
    EXPECT_EQ(GridShape(*wide.Table), "1x1 1x2 .|1x1 1x1 1x1");
    EXPECT_EQ(beeps.Count, 2);
}

TEST(RDTableGrid, MergeMovesContentsInReadingOrder)
{
    TRDTableItemInfo table(3, 3, nullptr);
    const char* texts[2][2] = {{"a", "b"}, {"", "d"}};
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 2; ++c)
            GridSetText(TableCell(table, r, c), texts[r][c]);
    table.MergeCells(0, 0, 2, 2, false);
    // 'a' is already in the top-left cell; the others are expected behind it row by row, 'b'
    // before 'd'.
    EXPECT_EQ(GridShape(table), "2x2 . 1x1|. . 1x1|1x1 1x1 1x1");
    // The empty cell gave nothing.
    EXPECT_EQ(GridText(TableCell(table, 0, 0)), "abd");
    // The text alone could not show an empty item that had been moved along, as it adds no
    // characters. Three items instead of four prove that none was.
    EXPECT_EQ(TableCell(table, 0, 0).ItemCount(), 3);
}

TEST(RDTableGrid, MergeErrors)
{
    TRDTableItemInfo table(3, 3, nullptr);
    table.MergeCells(0, 0, 2, 2, false);
    // Negative, out of the grid and covered top-left positions.
    GridExpectIndexError([&] { table.MergeCells(-1, 0, 2, 2, false); });
    // Column 3 is already outside. A rectangle that is too large is cut, but its starting position
    // must be a real one.
    GridExpectIndexError([&] { table.MergeCells(0, 3, 2, 2, false); });
    GridExpectIndexError([&] { table.MergeCells(3, 0, 2, 2, false); });
    // Position (1,1) lies inside the block merged above and has no cell of its own to start from.
    GridExpectIndexError([&] { table.MergeCells(1, 1, 2, 2, false); });
    // The question raises as well, instead of answering false, when the starting position is bad.
    GridExpectIndexError([&] { table.Rows->CanMergeCells(0, -1, 2, 2, true); });
    // One extent cut to nothing while the other is wide.
    try {
        // The position (2,0) is valid, but the rectangle is three columns by no rows. That gives
        // an error of its own, not the index error.
        table.MergeCells(2, 0, 3, 0, true);
        ADD_FAILURE() << "no error";
    } catch (const ERichDocError& e) {
        EXPECT_STREQ(e.what(), "Parameters for cell merging are not correct");
    }
    EXPECT_EQ(GridShape(table), "2x2 . 1x1|. . 1x1|1x1 1x1 1x1");
}

TEST(RDTableGrid, CombinedBestWidth)
{
    struct TCase {
        const char* Name;
        std::vector<std::vector<int>> Widths;  // a 2 x 2 rectangle's BestWidths
        int Combined;
    };
    // Each row is summed by itself and the largest row counts. Percentages are negative, and a row
    // that has one ignores its pixels. In {{40, -20}, {-10, -5}} the rows give -20 and -15, so -20
    // is expected; in {{100, 50}, {-30, 0}} the percentage row beats 150 pixels. The last case
    // would overflow int if it were added up plainly.
    const TCase cases[] = {
        {"a percentage row wins over pixels", {{100, 50}, {-30, 0}}, -30},
        {"the widest pixel row", {{100, 50}, {120, 0}}, 150},
        {"percentages add up and drop pixels", {{40, -20}, {-10, -5}}, -20},
        {"the larger percentage", {{-10, -5}, {-20, 0}}, -20},
        {"all automatic", {{0, 0}, {0, 0}}, 0},
        {"sums saturate", {{INT_MAX, INT_MAX}, {0, 0}}, INT_MAX},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TRDTableItemInfo table(2, 2, nullptr);
        for (int r = 0; r < 2; ++r)
            for (int col = 0; col < 2; ++col)
                TableCell(table, r, col).BestWidth = c.Widths[r][col];
        // Asked before the merge, which removes three of the four cells whose widths go into the
        // sum. The merged cell must then carry the same value.
        EXPECT_EQ(table.Rows->GetCombinedBestWidth(0, 0, 2, 2), c.Combined);
        // The merge takes in the whole table, which is only accepted with lone lines allowed.
        table.MergeCells(0, 0, 2, 2, true);
        EXPECT_EQ(TableCell(table, 0, 0).BestWidth, c.Combined);
    }
}

TEST(RDTableGrid, ColumnQuestions)
{
    // Row 0: a merged cell over columns 0-1 with -40; row 1: 30 and -10;
    // row 2: 50 and 20.
    TRDTableItemInfo table(3, 3, nullptr);
    table.Rows->MergeCells(0, 0, 2, 1, true, false);
    TableCell(table, 0, 0).BestWidth = -40;
    TableCell(table, 1, 0).BestWidth = 30;
    TableCell(table, 1, 1).BestWidth = -10;
    TableCell(table, 2, 0).BestWidth = 50;
    TableCell(table, 2, 1).BestWidth = 20;
    TRDTableRows& g = *table.Rows;
    // Column 0 has only the merged cell starting in it: no percentage there.
    EXPECT_FALSE(g.ColumnHasPercentWidth(0));
    // Column 1 has two percentage cells: its own -10 in row 1, and the merged -40, which ends in
    // this column.
    EXPECT_TRUE(g.ColumnHasPercentWidth(1));
    EXPECT_FALSE(g.ColumnHasPercentWidth(2));
    // The wider of the two single cells, 30 and 50. The merged cell's -40 does not count.
    EXPECT_EQ(g.GetColumnBestWidth(0), 50);
    // The 20 pixels in row 2 are not reported, because the column is a percentage column.
    EXPECT_EQ(g.GetColumnBestWidth(1), 0);
    // 10 percent of 600 is 60. The merged cell's 40 percent belongs to both columns together and
    // is left out; it would have given 240.
    EXPECT_EQ(g.GetColumnPercentWidth(1, 600), 60);
    EXPECT_EQ(g.GetColumnPercentWidth(0, 600), 0);
    // The merged cell alone makes column 1 a percentage column.
    TableCell(table, 1, 1).BestWidth = 5;
    // The column's own cells now hold only pixel widths, so the answer rests on the merged cell
    // that ends here.
    EXPECT_TRUE(g.ColumnHasPercentWidth(1));
    // The column still counts as a percentage column, but it has no percentage of a single cell to
    // apply, so even the largest total width gives 0.
    EXPECT_EQ(g.GetColumnPercentWidth(1, INT_MAX), 0);
}

TEST(RDTableGrid, CellPropertiesAtPositionsWithoutACell)
{
    TTableEditor editor(3, 3);
    TRDTableItemInfo& table = *editor.Table;
    table.MergeCells(0, 0, 2, 2, false);
    // Taken after the merge, which made a record of its own; the comparison at the end covers only
    // the refused calls.
    const size_t records = GridRecordCount(editor.Data());
    TRDTableCellData& source = TableCell(table, 2, 2);
    // (1,1) and (0,1) are covered by the merged cell, the other four are outside the grid. Both
    // kinds must give the same error.
    const std::pair<int, int> places[] = {{-1, 0}, {0, -1}, {1, 1}, {0, 1}, {3, 0}, {0, 3}};
    for (const auto& place : places) {
        const int r = place.first, c = place.second;
        SCOPED_TRACE(testing::Message() << r << "," << c);
        GridExpectIndexError([&] { table.SetCellBestWidth(10, r, c); });
        GridExpectIndexError([&] { table.SetCellHint(QStringLiteral("x"), r, c); });
        GridExpectIndexError([&] { table.SetCellVisibleBorders(-1, false, false, false, false, r, c); });
        GridExpectIndexError([&] { table.SetCellBackgroundImage(nullptr, r, c); });
        GridExpectIndexError([&] { table.AssignCellAttributes(-1, r, c, source, true, 1, 1); });
    }
    EXPECT_EQ(GridRecordCount(editor.Data()), records);
}

TEST(RDTableGrid, CellPropertiesAreRecordedInAnEditorAndDirectElsewhere)
{
    struct TCase {
        const char* Name;
        // Every setter works on the cell at (1,0), and the checks below read that same cell.
        std::function<void(TRDTableItemInfo&)> Set;
        std::function<std::string(TRDTableCellData&)> Get;
        // Values are compared as text so that one table can hold properties of different types.
        // Before is the value of a newly made cell; visible borders, for example, start as "1111".
        std::string Before, After;
    };
    const TCase cases[] = {
        {"BestWidth", [](TRDTableItemInfo& t) { t.SetCellBestWidth(-25, 1, 0); },
         [](TRDTableCellData& c) { return std::to_string(c.BestWidth); }, "0", "-25"},
        {"BestHeight", [](TRDTableItemInfo& t) { t.SetCellBestHeight(44, 1, 0); },
         [](TRDTableCellData& c) { return std::to_string(c.BestHeight); }, "0", "44"},
        {"Color", [](TRDTableItemInfo& t) { t.SetCellIntProperty(-1, "Color", false, false, 1, 0, 0x0000FF); },
         [](TRDTableCellData& c) { return std::to_string(c.Color); }, std::to_string(clNone), "255"},
        {"Hint", [](TRDTableItemInfo& t) { t.SetCellHint(QStringLiteral("单元格"), 1, 0); },
         [](TRDTableCellData& c) { return c.Hint.toStdString(); }, "", "单元格"},
        {"file name", [](TRDTableItemInfo& t) { t.SetCellBackgroundImageFileName(QStringLiteral("a.png"), 1, 0); },
         [](TRDTableCellData& c) { return c.BackgroundImageFileName.toStdString(); }, "", "a.png"},
        {"borders", [](TRDTableItemInfo& t) { t.SetCellVisibleBorders(-1, true, false, true, false, 1, 0); },
         [](TRDTableCellData& c) {
             const TRDBooleanRect& b = c.VisibleBorders;
             return std::string{char('0' + b.Left), char('0' + b.Top), char('0' + b.Right), char('0' + b.Bottom)};
         },
         "1111", "1010"},
        {"attributes",
         [](TRDTableItemInfo& t) {
             // The model cell is changed directly, which makes no undo record, so the undo below
             // concerns only the cell at (1,0).
             TRDTableCellData& s = TableCell(t, 0, 0);
             s.Color = 0x010203;
             s.VAlign = TRDCellVAlign::rdcBottom;
             s.BestWidth = 90;
             s.Hint = QStringLiteral("h");
             // With the arguments 1 and 3 the width of 90 arrives as 90 / 3 = 30, while colour,
             // alignment and hint are taken over as they are.
             t.AssignCellAttributes(-1, 1, 0, s, true, 1, 3);
         },
         [](TRDTableCellData& c) {
             return std::to_string(c.Color) + "/" + std::to_string(int(c.VAlign)) + "/" +
                    std::to_string(c.BestWidth) + "/" + c.Hint.toStdString();
         },
         std::to_string(clNone) + "/3/0/", std::to_string(0x010203) + "/2/30/h"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        {
            // Outside a document the cell changes at once and nothing records.
            TRDTableItemInfo table(2, 2, nullptr);
            c.Set(table);
            EXPECT_EQ(c.Get(TableCell(table, 1, 0)), c.After);
            EXPECT_TRUE(table.TableState & TRDTableItemInfo::tsNeedsLayout);
        }
        TTableEditor editor(2, 2);
        TRDEditRDData& data = editor.Data();
        TRDTableItemInfo& table = *editor.Table;
        // The reference is kept over every undo and redo below, which works only because a
        // property change leaves the cell object in its place.
        TRDTableCellData& cell = TableCell(table, 1, 0);
        c.Set(table);
        EXPECT_EQ(c.Get(cell), c.After);
        EXPECT_TRUE(table.TableState & TRDTableItemInfo::tsInDocument);
        ASSERT_FALSE(data.UndoList->Groups.empty());
        data.UndoList->Undo(data);
        EXPECT_EQ(c.Get(cell), c.Before);
        data.RedoList->Redo(data);
        EXPECT_EQ(c.Get(cell), c.After);
        // The second undo shows that the redo put the change back on the undo list.
        data.UndoList->Undo(data);
        EXPECT_EQ(c.Get(cell), c.Before);
        // The same object must still stand in the grid; otherwise the values read through the
        // reference would say nothing about the table.
        EXPECT_EQ(&TableCell(table, 1, 0), &cell);
    }
}

TEST(RDTableGrid, SameBordersOrPictureRecordNothing)
{
    TTableEditor editor(2, 2);
    TRDEditRDData& data = editor.Data();
    TRDTableItemInfo& table = *editor.Table;
    // A new cell already shows all four borders and has no picture, so both calls ask for what is
    // there.
    table.SetCellVisibleBorders(-1, true, true, true, true, 0, 0);
    table.SetCellBackgroundImage(nullptr, 0, 0);
    EXPECT_EQ(GridRecordCount(data), 0u);

    // A picture change keeps the old picture object for undo.
    std::unique_ptr<TGraphic> red = Graphic<TBitmapGraphic>(Encoded("BMP", Qt::red));
    std::unique_ptr<TGraphic> blue = Graphic<TBitmapGraphic>(Encoded("BMP", Qt::blue));
    TRDTableCellData& cell = TableCell(table, 0, 0);
    table.SetCellBackgroundImage(red.get(), 0, 0);
    TGraphic* first = cell.GetBackgroundImage();
    ASSERT_NE(first, nullptr);
    // The cell holds a copy, and the picture passed in still belongs to the test.
    EXPECT_NE(first, red.get());
    table.SetCellBackgroundImage(blue.get(), 0, 0);
    // The first picture is still alive in the undo record, so a new picture cannot have been given
    // its address and the comparison means something.
    EXPECT_NE(cell.GetBackgroundImage(), first);
    table.SetCellBackgroundImage(cell.GetBackgroundImage(), 0, 0);
    // One group for red and one for blue. Setting the picture the cell already holds added none.
    EXPECT_EQ(data.UndoList->Count(), 2);
    data.UndoList->Undo(data);
    // The undo must bring back the same object, not an equal copy.
    EXPECT_EQ(cell.GetBackgroundImage(), first);
    data.UndoList->Undo(data);
    EXPECT_EQ(cell.GetBackgroundImage(), nullptr);
    // With the picture gone the background object is expected to be gone too, as in a cell that
    // never had one.
    EXPECT_EQ(cell.Background, nullptr);
}

TEST(RDTableGrid, CommandsWithoutUndoRecordNothing)
{
    // Undo limit 0: the same shapes, no record, cells freed.
    TTableEditor editor(3, 3);
    editor.Data().UndoList->MaxGroupCount = 0;
    TRDTableItemInfo& table = *editor.Table;
    table.MergeCells(0, 0, 2, 2, false);
    // Column and row go in at index 1, inside the merged cell, which grows from 2x2 to 2x3 and
    // then 3x3 in a 4 x 4 grid.
    table.InsertCols(1, 1, false, 2);
    table.InsertRows(1, 1, false, 2);
    // Each deletion takes the first line of the merged cell, bringing it from 3x3 to 2x3 and then
    // 2x2. The grid ends in the shape it had right after the merge.
    table.DeleteRows(0, 1, true);
    table.DeleteCols(0, 1, true);
    EXPECT_EQ(GridShape(table), "2x2 . 1x1|. . 1x1|1x1 1x1 1x1");
    EXPECT_TRUE(GridIsSound(table));
    EXPECT_TRUE(editor.Data().UndoList->Groups.empty());
}

TEST(RDTableGrid, EveryCommandIsOneUndoGroupBetweenTerminators)
{
    TTableEditor editor(3, 3);
    TRDEditRDData& data = editor.Data();
    TRDTableItemInfo& table = *editor.Table;
    // The commands run one after another on the same table, so each index fits the size left by
    // the one before: 3 x 3, then 5 x 3, 5 x 4, 4 x 4 and 4 x 2. The last merge takes the whole
    // width and leaves row 1 without a cell, so lone lines must be allowed.
    const std::function<void()> commands[] = {
        [&] { table.InsertRows(1, 2, false, 0); },  [&] { table.InsertCols(3, 1, false, 2); },
        [&] { table.DeleteRows(0, 1, true); }, [&] { table.DeleteCols(1, 2, false); },
        [&] { table.MergeCells(0, 0, 2, 2, true); },
    };
    for (const auto& command : commands) {
        const int groups = data.UndoList->Count();
        command();
        ASSERT_EQ(data.UndoList->Count(), groups + 1);
        const auto& records = data.UndoList->Groups.back()->Records;
        ASSERT_FALSE(records.empty());
        EXPECT_EQ(data.UndoList->Groups.back()->Kind, rdutModifyItem);
        // Back at 0, so the command has closed every grouping it opened and the next command
        // starts a group of its own.
        EXPECT_EQ(data.UndoList->GroupModeDepth, 0);
        // The table is item 1 of the document, and all the records of a command have to name it.
        // The cast is unchecked and relies on each record deriving from TRDUndoItemNoInfo.
        for (const auto& record : records)
            EXPECT_EQ(static_cast<TRDUndoItemNoInfo*>(record.get())->ItemIndex, 1);
        // The cast gives null for a record of another type, which is how a missing terminator
        // shows.
        auto* opening = dynamic_cast<TRDUndoModifyItemTerminator*>(records.front().get());
        auto* closing = dynamic_cast<TRDUndoModifyItemTerminator*>(records.back().get());
        // The merge alone writes no terminators (one record does it all).
        if (records.size() > 1) {
            ASSERT_NE(opening, nullptr);
            ASSERT_NE(closing, nullptr);
            EXPECT_TRUE(opening->IsOpening);
            EXPECT_FALSE(closing->IsOpening);
        }
    }
}

TEST(RDTableGrid, CommandsInAnEditorUndoAndRedoToTheSameCells)
{
    TTableEditor editor(4, 4);
    TRDEditRDData& data = editor.Data();
    TRDTableItemInfo& table = *editor.Table;
    GridNameCells(table);
    TableCell(table, 2, 1).BestWidth = 60;
    TableCell(table, 2, 1).BestHeight = 90;
    // The order matters, because the indices are chosen for the grid left so far. From 4 x 4 the
    // sizes run 4 x 4, 6 x 4, 6 x 5, 5 x 5, 5 x 3, 5 x 3, 4 x 3, 5 x 3. Adding or moving a command
    // means checking the indices of all that follow.
    const std::function<void()> commands[] = {
        [&] { table.MergeCells(0, 0, 2, 2, false); },
        [&] { table.InsertRows(1, 2, false, 2); },  // inside the merged cell, copying a row
        [&] { table.InsertCols(1, 1, false, 1); },  // inside it again, copying a column
        [&] { table.DeleteRows(0, 1, true); },  // cuts the merged cell
        [&] { table.DeleteCols(2, 2, true); },
        [&] { table.MergeCells(3, 0, 3, 2, true); },
        [&] { table.DeleteRows(3, 1, true); },
        [&] { table.InsertRows(0, 1, false, -1); },
    };
    std::vector<TGridSnapshot> before, after;
    for (const auto& command : commands) {
        before.push_back(GridSnap(table));
        const int groups = data.UndoList->Count();
        command();
        ASSERT_EQ(data.UndoList->Count(), groups + 1);
        ASSERT_TRUE(GridIsSound(table));
        after.push_back(GridSnap(table));
        // A command that changed nothing would let the undo check below pass without testing
        // anything.
        ASSERT_FALSE(after.back() == before.back());
    }
    // Deleting rows opens the cell editor again; the lists are used directly
    // here, so it is closed first, as the editor control closes it before
    // it undoes.
    TableEditor(table).CloseCellEditor(true);
    const int count = static_cast<int>(before.size());
    // Undo goes backwards, so step i must lead to the state taken just before command i.
    for (int i = count - 1; i >= 0; --i) {
        SCOPED_TRACE(testing::Message() << "undo " << i);
        data.UndoList->Undo(data);
        ASSERT_TRUE(GridIsSound(table));
        // This compares cell addresses too: cells taken out by a merge or deletion must come back
        // as the same objects, not as copies.
        EXPECT_TRUE(GridSnap(table) == before[i]) << GridSnap(table).Shape << " / " << before[i].Shape;
        EXPECT_EQ(data.ItemAt(1), &table);
    }
    // The snapshots do not hold sizes, so they are checked apart. This cell went through the
    // second merge and the deletion that follows it, and must have both sizes back.
    EXPECT_EQ(TableCell(table, 2, 1).BestWidth, 60);
    EXPECT_EQ(TableCell(table, 2, 1).BestHeight, 90);
    for (int i = 0; i < count; ++i) {
        SCOPED_TRACE(testing::Message() << "redo " << i);
        data.RedoList->Redo(data);
        ASSERT_TRUE(GridIsSound(table));
        const TGridSnapshot now = GridSnap(table);
        // Only shape and texts are compared, because redoing an insertion makes new cells at other
        // addresses.
        EXPECT_EQ(now.Shape, after[i].Shape);
        EXPECT_EQ(now.Texts, after[i].Texts);
    }
    // Undone again: the shapes and texts of the first pass; the cells that
    // were there before the first insertion are the same objects again (the
    // ones an insertion made are made anew by its redo).
    for (int i = count - 1; i >= 0; --i) {
        SCOPED_TRACE(testing::Message() << "undo again " << i);
        data.UndoList->Undo(data);
        const TGridSnapshot now = GridSnap(table);
        EXPECT_EQ(now.Shape, before[i].Shape);
        EXPECT_EQ(now.Texts, before[i].Texts);
        // Command 0 is a merge and command 1 the first insertion, so the states before them
        // contain only cells the table started with.
        if (i <= 1) {
            EXPECT_TRUE(now.Cells == before[i].Cells);
        }
    }
    EXPECT_TRUE(data.UndoList->Groups.empty());
}

TEST(RDTableGrid, InsertedRowsAndColumnsCanBecomeTheSelection)
{
    TTableEditor editor(3, 3);
    TRDTableItemInfo& table = *editor.Table;
    // The third argument asks for the new rows to be selected: two rows at index 1 are rows 1 and
    // 2.
    table.InsertRows(1, 2, true, -1);
    for (int r = 0; r < table.RowCount(); ++r)
        for (int c = 0; c < table.ColCount(); ++c)
            EXPECT_EQ(table.IsCellSelected(r, c), r == 1 || r == 2) << r << "," << c;
    // The new column has to replace the earlier row selection, not add to it; (1,0) and (2,0) must
    // no longer be selected.
    table.InsertCols(3, 1, true, 0);
    for (int r = 0; r < table.RowCount(); ++r)
        for (int c = 0; c < table.ColCount(); ++c)
            EXPECT_EQ(table.IsCellSelected(r, c), c == 3) << r << "," << c;
    // Deleting takes the selection away with the cells it held.
    table.DeleteCols(3, 1, false);
    // Three things could go stale on a deletion: the table's own flag, the selected range, and the
    // mark that each cell carries. The flag and the marks are checked.
    EXPECT_FALSE(table.TableState & TRDTableItemInfo::tsCellsSelected);
    for (int r = 0; r < table.RowCount(); ++r)
        for (int c = 0; c < table.ColCount(); ++c)
            EXPECT_FALSE(TableCell(table, r, c).ShownSelected);
}

TEST(RDTableGrid, ColumnMinWidthCountsCellsOfTheColumnOnly)
{
    // Empty cells are as narrow as their paragraph's indents: 30 and 70.
    TTableEditor editor(3, 2);
    // The cells below use paragraph styles 1 and 2, so the sheet needs at least three.
    while (editor.Sheet.ParaStyles().Count() < 3)
        editor.Sheet.ParaStyles().Add();
    editor.Sheet.ParaStyles().Items(1)->LeftIndent = 30;
    editor.Sheet.ParaStyles().Items(2)->LeftIndent = 50;
    editor.Sheet.ParaStyles().Items(2)->RightIndent = 20;
    TRDTableItemInfo& table = *editor.Table;
    auto indent = [&](int r, int c, int paraNo) {
        TRDTableCellData& cell = TableCell(table, r, c);
        // The old content goes first, so that the cell holds one empty text and only the indents
        // of its paragraph style give it a width.
        cell.Clear();
        cell.AddTextConverted(QByteArray(), 0, paraNo, TRDTag());
    };
    indent(0, 0, 1);
    indent(1, 0, 2);
    indent(2, 1, 1);
    TRDTableRows& g = *table.Rows;
    ASSERT_EQ(TableCell(table, 1, 0).GetMinWidth(nullptr, nullptr), 70);
    // The widest cell decides: row 0 asks for 30 and row 1 for 50 + 20 = 70.
    EXPECT_EQ(g.GetColumnMinWidth(0, nullptr, nullptr), 70);
    EXPECT_EQ(g.GetColumnMinWidth(1, nullptr, nullptr), 30);
    // A cell spanning over the column no longer counts for it.
    table.MergeCells(1, 0, 2, 1, true);
    // The 70 of the cell in row 1 is out of the count now that it spans two columns, which leaves
    // the 30 of row 0. It is not charged to column 1 either.
    EXPECT_EQ(g.GetColumnMinWidth(0, nullptr, nullptr), 30);
    EXPECT_EQ(g.GetColumnMinWidth(1, nullptr, nullptr), 30);
    // A column past the last one gives 0 and raises no error.
    EXPECT_EQ(g.GetColumnMinWidth(5, nullptr, nullptr), 0);
}

TEST(RDTableGrid, EmptyRowsGoAndClearedCellsKeepTheirFirstStyle)
{
    // Rows 1 and 2 hold no cell of their own once both columns span them.
    TRDTableItemInfo table(4, 2, nullptr);
    table.MergeCells(0, 0, 1, 3, true);
    // After this second merge each cell of row 0 reaches down to row 2, and only rows 0 and 3 have
    // cells starting in them.
    table.MergeCells(0, 1, 1, 3, true);
    TableCell(table, 0, 0).BestHeight = 90;
    table.DeleteEmptyRows();
    // Two of the four rows are gone, and the spans shrank from 3 to 1 along with them.
    EXPECT_EQ(GridShape(table), "1x1 1x1|1x1 1x1");
    // The height is not cut to a third, unlike in a row deletion that adjusts heights.
    EXPECT_EQ(TableCell(table, 0, 0).BestHeight, 90);

    TRDTableCellData& cell = TableCell(table, 1, 1);
    cell.Clear();
    // Two items of different styles; the cleared cell has to keep the style of the first, 2.
    cell.AddTextConverted("one", 2, 0, TRDTag());
    cell.AddTextConverted("two", 1, 0, TRDTag());
    TRDIntegerList rows, cols;
    rows.Add(1);
    cols.Add(1);
    ClearCells(*table.Rows, nullptr, rows, cols);
    // Clearing empties the cell in place, so references to it stay valid.
    EXPECT_EQ(&TableCell(table, 1, 1), &cell);
    ASSERT_EQ(cell.ItemCount(), 1);
    EXPECT_EQ(cell.ItemAt(0)->StyleNo, 2);
    EXPECT_EQ(GridText(cell), "");
    rows.Add(0);
    cols.Add(5);
    // Column 5 does not exist in the two-column grid, so the call must raise although the first
    // entries are valid.
    GridExpectIndexError([&] { ClearCells(*table.Rows, nullptr, rows, cols); });
}
