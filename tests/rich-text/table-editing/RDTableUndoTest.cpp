// The undo records of table structure and property changes.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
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

// Sums the records rather than the groups, so a group that was opened but never got a record adds
// nothing to the result.
int UndoTestRecordCount(TRDUndoList& list)
{
    int n = 0;
    for (const auto& group : list.Groups)
        n += static_cast<int>(group->Records.size());
    return n;
}

// Undo, redo, undo of the last group, checking the state after each step.
void UndoTestRoundTrip(TRDEditRDData& data, const std::function<void()>& expectBefore,
                       const std::function<void()>& expectAfter)
{
    // A fatal assertion returns only from the function it stands in, so a failure here ends this
    // helper while the calling test goes on with its next statement. The callbacks behave the same
    // way: an ASSERT in one of them leaves just that lambda.
    ASSERT_FALSE(data.UndoList->Groups.empty());
    {
        SCOPED_TRACE("undo");
        data.UndoList->Undo(data);
        expectBefore();
    }
    {
        SCOPED_TRACE("redo");
        ASSERT_FALSE(data.RedoList->Groups.empty());
        // The redo step has to run between the two undos. It turns the opposite record back into
        // an undo record, and the last undo then shows that this rebuilt record works as well as
        // the first one did. The document is left in the undone state, with the group on the redo
        // list.
        data.RedoList->Redo(data);
        expectAfter();
    }
    {
        SCOPED_TRACE("undo again");
        ASSERT_FALSE(data.UndoList->Groups.empty());
        data.UndoList->Undo(data);
        expectBefore();
    }
}

}  // namespace

// A published cell property set the way the table's cell commands do: one
// group, the editing engine's property change with the cell record as class.
TEST(RDTableUndo, CellPropertyRecordsFindTheirCellAnewAndAlternate)
{
    // Two rows and three columns, so (1, 2) is the last cell. Row and column differ, which would
    // expose a record that swaps them, because there is no row 2.
    TTableEditor editor(2, 3);
    TRDEditRDData& data = editor.Data();
    TRDTableItemInfo& table = *editor.Table;
    TRDTableCellData& cell = TableCell(table, 1, 2);
    const int item = table.GetMyItemNo();
    ASSERT_EQ(item, 1);

    // A new group before each of the three changes makes them undo one at a time, newest first:
    // colour and alignment, then hint, then best width.
    data.BeginUndoGroup(rdutModifyItem, true);
    // This local object only tells the engine which record class to create. The record that counts
    // is the one returned, and the cast fails if the engine made one of a different class.
    TRDUndoModifyCellIntProperty intClass;
    auto* made = dynamic_cast<TRDUndoModifyCellIntProperty*>(
        data.ModifyItemIntProperty(item, &cell, &intClass, true, true, 77, QStringLiteral("BestWidth")));
    ASSERT_NE(made, nullptr);
    // The engine's call has an item index and a target but no parameter for a grid position, so
    // the row and column are written into the returned record afterwards. Without them the record
    // could not find its cell again.
    made->Row = 1;
    made->Col = 2;
    // The record's target is found again from the position, not kept.
    made->Target = nullptr;

    data.BeginUndoGroup(rdutModifyItem, true);
    TRDUndoModifyCellStrProperty strClass;
    auto* madeStr = dynamic_cast<TRDUndoModifyCellStrProperty*>(
        data.ModifyItemStrProperty(item, &cell, &strClass, QStringLiteral("提示"), QStringLiteral("Hint")));
    ASSERT_NE(madeStr, nullptr);
    madeStr->Row = 1;
    madeStr->Col = 2;

    data.BeginUndoGroup(rdutModifyItem, true);
    TRDUndoModifyCellIntProperties intsClass;
    // Two properties go into a single record, so one undo must restore both. The plain value 1 for
    // VAlign is read back below as rdcMiddle.
    auto* madeInts = dynamic_cast<TRDUndoModifyCellIntProperties*>(data.ModifyItemIntProperties(
        item, &cell, &intsClass, false, false,
        {{QStringLiteral("Color"), 0x00FF00}, {QStringLiteral("VAlign"), 1}}));
    ASSERT_NE(madeInts, nullptr);
    madeInts->Row = 1;
    madeInts->Col = 2;
    EXPECT_EQ(cell.BestWidth, 77);
    EXPECT_EQ(cell.Hint, QStringLiteral("提示"));
    EXPECT_EQ(cell.Color, 0x00FF00u);

    UndoTestRoundTrip(
        data,
        [&] {
            EXPECT_EQ(cell.Color, clNone);
            EXPECT_EQ(cell.VAlign, TRDCellVAlign::rdcVDefault);
            // The hint belongs to the group before this one, so undoing the colour group must
            // leave it in place.
            EXPECT_EQ(cell.Hint, QStringLiteral("提示"));
        },
        [&] {
            EXPECT_EQ(cell.Color, 0x00FF00u);
            EXPECT_EQ(cell.VAlign, TRDCellVAlign::rdcMiddle);
        });
    // The redo list's record is of the cell's class and knows the cell.
    ASSERT_EQ(data.RedoList->Groups.back()->Records.size(), 1u);
    // The round trip ended with an undo, so the last redo group holds the opposite that this undo
    // created. It must have taken over the cell class and the position, or a later redo would not
    // reach the cell.
    auto* opposite = dynamic_cast<TRDUndoModifyCellIntProperties*>(data.RedoList->Groups.back()->Records[0].get());
    ASSERT_NE(opposite, nullptr);
    EXPECT_EQ(opposite->Row, 1);
    EXPECT_EQ(opposite->Col, 2);
    EXPECT_EQ(opposite->Kind, 15);

    // The colour group is already undone, so this takes back the hint and the next undo takes back
    // the best width, from 77 to 0.
    data.UndoList->Undo(data);
    EXPECT_TRUE(cell.Hint.isEmpty());
    EXPECT_EQ(cell.BestWidth, 77);
    data.UndoList->Undo(data);
    EXPECT_EQ(cell.BestWidth, 0);
    // Marked for layout, and laid out again by the document's formatting.
    EXPECT_FALSE(table.TableState & TRDTableItemInfo::tsNeedsLayout);
    // The laid-out width of column 2 shows that the value really reached the layout: it differs
    // from 77 after the undo and is exactly 77 after the redo below.
    EXPECT_NE(table.Layout.ColumnWidths[2], 77);
    data.RedoList->Redo(data);
    EXPECT_EQ(cell.BestWidth, 77);
    EXPECT_EQ(table.Layout.ColumnWidths[2], 77);
    // Property records change the table in place, so the document must still hold the same table
    // object.
    EXPECT_EQ(data.ItemAt(1), &table);
}

// Borders of a cell and of the table itself (row and column -1).
TEST(RDTableUndo, VisibleBordersOfACellAndOfTheTable)
{
    struct TCase {
        const char* Name;
        int Row, Col;
    };
    // Both targets run through the same steps. A row of -1 stands for the table's own borders, and
    // any real position stands for a cell.
    for (const TCase& c : {TCase{"cell", 0, 1}, TCase{"table", -1, -1}}) {
        SCOPED_TRACE(c.Name);
        TTableEditor editor;
        TRDEditRDData& data = editor.Data();
        TRDTableItemInfo& table = *editor.Table;
        // This reference is held over the whole round trip, so undo and redo have to write into
        // this very rectangle. A record that reached a different target would leave it unchanged
        // and fail the checks.
        TRDBooleanRect& borders = c.Row < 0 ? table.VisibleBorders : TableCell(table, c.Row, c.Col).VisibleBorders;

        data.BeginUndoGroup(rdutModifyItem, true);
        auto* record = AddTableUndoRecord<TRDUndoModifyVisibleBorders>(&data, table.GetMyItemNo(), false, false);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->Kind, 15);
        record->Row = c.Row;
        record->Col = c.Col;
        // The record stores the values to go back to, so it must be filled before SetValues
        // changes the rectangle. Filled afterwards, it would restore the new borders and undo
        // would appear to do nothing.
        record->Left = borders.Left;
        record->Right = borders.Right;
        record->Top = borders.Top;
        record->Bottom = borders.Bottom;
        // Two sides are switched off and two stay on, so a record that exchanged a visible side
        // with a hidden one would not pass as equal.
        borders.SetValues(false, true, false, true);

        UndoTestRoundTrip(
            data, [&] { EXPECT_TRUE(borders.IsAllEqual(true)); },
            [&] { EXPECT_TRUE(borders.IsEqualToValues(false, true, false, true)); });
        // The other table's borders stayed as they were.
        EXPECT_TRUE((c.Row < 0 ? TableCell(table, 0, 1).VisibleBorders : table.VisibleBorders).IsAllEqual(true));
    }
}

// The table's picture: undo gives back the very picture object it had.
TEST(RDTableUndo, TableBackgroundPictureComesBackAsItself)
{
    TTableEditor editor;
    TRDEditRDData& data = editor.Data();
    TRDTableItemInfo& table = *editor.Table;
    std::unique_ptr<TGraphic> red = Graphic<TBitmapGraphic>(Encoded("BMP", Qt::red));
    // A second picture is needed so that undo has one object to return to and redo another. With
    // one picture alone, the change from object to object would go untested.
    std::unique_ptr<TGraphic> blue = Graphic<TBitmapGraphic>(Encoded("BMP", Qt::blue));

    // The address is read back from the table after the call, since the object held by the table
    // is what undo has to return, not the one passed in.
    SetTableBackgroundImage(table, red.get());
    TGraphic* first = table.GetBackgroundImage();
    ASSERT_NE(first, nullptr);
    EXPECT_NE(first, red.get());  // the table keeps a copy
    SetTableBackgroundImage(table, blue.get());
    TGraphic* second = table.GetBackgroundImage();
    ASSERT_NE(second, nullptr);
    // No group was opened here, so each of the two calls made a group of its own.
    ASSERT_EQ(data.UndoList->Count(), 2);
    // The same picture object again records nothing.
    SetTableBackgroundImage(table, second);
    EXPECT_EQ(data.UndoList->Count(), 2);

    // The last group is the change from red to blue, so this alternates between the two stored
    // objects and ends with the first one shown.
    UndoTestRoundTrip(
        data, [&] { EXPECT_EQ(table.GetBackgroundImage(), first); },
        [&] { EXPECT_EQ(table.GetBackgroundImage(), second); });
    // This takes back the earlier group as well, which set the first picture on a table that had
    // none.
    data.UndoList->Undo(data);
    EXPECT_EQ(table.GetBackgroundImage(), nullptr);
    EXPECT_EQ(table.Background, nullptr);  // nothing left to hold
    // Comparing addresses works only if the records pass the picture object itself back and forth.
    // A record that stored a copy would show the same image but fail here.
    data.RedoList->Redo(data);
    EXPECT_EQ(table.GetBackgroundImage(), first);
    data.RedoList->Redo(data);
    EXPECT_EQ(table.GetBackgroundImage(), second);

    // Outside an editor the picture is set with no record.
    TRDTableItemInfo loose(nullptr);
    // This table was built with nullptr and belongs to no document, so there is no undo list to
    // write to. The picture must still be set.
    SetTableBackgroundImage(loose, red.get());
    EXPECT_NE(loose.GetBackgroundImage(), nullptr);
}

// A cell's picture record (as the cell command makes it) gives its object back.
TEST(RDTableUndo, CellBackgroundPictureComesBackAsItself)
{
    TTableEditor editor;
    TRDEditRDData& data = editor.Data();
    TRDTableItemInfo& table = *editor.Table;
    TRDTableCellData& cell = TableCell(table, 1, 0);
    // The temporary picture is destroyed at the end of this statement, so the address to compare
    // with is read from the cell on the next line. Setting it before the group opens also keeps it
    // out of the change under test.
    cell.SetBackgroundImage(Graphic<TBitmapGraphic>(Encoded("BMP", Qt::red)).get());
    TGraphic* before = cell.GetBackgroundImage();
    ASSERT_NE(before, nullptr);

    data.BeginUndoGroup(rdutModifyItem, true);
    auto* record = AddTableUndoRecord<TRDUndoModifyBackgroundImage>(&data, table.GetMyItemNo(), false, false);
    ASSERT_NE(record, nullptr);
    record->Row = 1;
    record->Col = 0;
    // Taking the image out moves the object itself into the record, which is what lets undo return
    // the same address. It has to happen before the cell's background is cleared on the next line,
    // or there would be no picture left to take.
    record->Picture = cell.Background->TakeImage();
    cell.SetBackgroundImageEx(nullptr);
    EXPECT_EQ(cell.Background, nullptr);

    UndoTestRoundTrip(
        data, [&] { EXPECT_EQ(cell.GetBackgroundImage(), before); },
        [&] { EXPECT_EQ(cell.GetBackgroundImage(), nullptr); });
}

// Puts two records of different classes into one group and checks that a single undo takes back
// both the span and the item styles, and a single redo brings both again.
TEST(RDTableUndo, SpanAndEmptyCellStyleRecordsAlternate)
{
    TTableEditor editor(2, 2);
    TRDEditRDData& data = editor.Data();
    TRDTableItemInfo& table = *editor.Table;
    TRDTableCellData& cell = TableCell(table, 0, 1);
    // Kept to show at the end that the records changed the contents of the cell and did not
    // replace the cell object.
    TRDTableCellData* const cellObject = &cell;

    // The row span of (0, 1) and the styles of its empty item change in one group.
    data.BeginUndoGroup(rdutModifyItem, true);
    auto* span = AddTableUndoRecord<TRDUndoSpan>(&data, table.GetMyItemNo(), true, false);
    ASSERT_NE(span, nullptr);
    // The same record class serves both directions; false selects the row span. SpanBefore is the
    // value undo writes back, here 1.
    span->ForColumns = false;
    span->Row = 0;
    span->Col = 1;
    span->SpanBefore = 1;
    auto* styles = AddTableUndoRecord<TRDUndoChangeEmptyCellStyles>(&data, table.GetMyItemNo(), true, true);
    ASSERT_NE(styles, nullptr);
    styles->Row = 0;
    styles->Col = 1;
    // These are the styles of the empty item as it stands before the change. Undo has to bring
    // back style 0 in place of the 2 given below.
    styles->StyleNo = 0;
    styles->ParaNo = 0;
    cell.RowSpan = 2;
    // Clearing first keeps the cell at one item. Adding the empty text in style 2 without it would
    // leave two, and the checks expect exactly one.
    cell.Clear();
    cell.AddTextConverted(QByteArray(), 2, 0, TRDTag());

    UndoTestRoundTrip(
        data,
        [&] {
            EXPECT_EQ(cell.RowSpan, 1);
            ASSERT_EQ(cell.ItemCount(), 1);
            EXPECT_EQ(cell.ItemAt(0)->StyleNo, 0);
        },
        [&] {
            EXPECT_EQ(cell.RowSpan, 2);
            ASSERT_EQ(cell.ItemCount(), 1);
            EXPECT_EQ(cell.ItemAt(0)->StyleNo, 2);
            EXPECT_TRUE(cell.TextOfItem(0).isEmpty());
        });
    EXPECT_EQ(table.GetCell(0, 1), cellObject);
}

// A record whose item index no longer holds a table, or whose position holds
// no cell, refuses to undo instead of touching the wrong object.
TEST(RDTableUndo, BrokenRecordsRaiseInsteadOfGuessing)
{
    struct TCase {
        const char* Name;
        int ItemShift;  // added to the table's index
        int Row, Col;
    };
    // The table is item 1 of a document with three items. A shift of -1 therefore reaches item 0,
    // which is text, 5 reaches item 6, and -100 reaches item -99. Row 2 and column 2 are each one
    // past the end of the 2 x 2 grid.
    const TCase cases[] = {
        {"text item", -1, 0, 0},
        {"past the end", 5, 0, 0},
        {"negative item", -100, 0, 0},
        {"covered position", 0, 1, 1},
        {"row outside", 0, 2, 0},
        {"column outside", 0, 0, 2},
        {"negative row", 0, -1, 0},
    };
    using TMaker = std::function<void(TRDEditRDData&, int, int, int)>;
    // The three makers stand for different record classes that all have to find a cell by item
    // index, row and column, so each must reject the same bad positions.
    const std::vector<std::pair<const char*, TMaker>> makers = {
        {"span",
         [](TRDEditRDData& data, int item, int row, int col) {
             auto* r = AddTableUndoRecord<TRDUndoSpan>(&data, item, true, false);
             r->Row = row;
             r->Col = col;
         }},
        {"int property",
         [](TRDEditRDData& data, int item, int row, int col) {
             // This form of the call takes a ready-made record and returns it as a more general
             // type, hence the cast back to the class whose fields are set below.
             auto* r = static_cast<TRDUndoModifyCellIntProperty*>(AddTableUndoRecord(
                 &data, std::make_unique<TRDUndoModifyCellIntProperty>(), item, false, false));
             // A property name that exists, so that the bad position is the only reason left for
             // the undo to fail.
             r->PropName = QStringLiteral("BestWidth");
             r->Row = row;
             r->Col = col;
         }},
        {"empty cell styles",
         [](TRDEditRDData& data, int item, int row, int col) {
             auto* r = AddTableUndoRecord<TRDUndoChangeEmptyCellStyles>(&data, item, true, true);
             r->Row = row;
             r->Col = col;
         }},
    };
    // Runs 3 record kinds against 7 bad positions. Each of the 21 pairs gets an editor of its own,
    // so a failed undo cannot influence the next pair.
    for (const auto& [makerName, maker] : makers)
        for (const TCase& c : cases) {
            SCOPED_TRACE(std::string(makerName) + ": " + c.Name);
            TTableEditor editor(2, 2);
            TRDEditRDData& data = editor.Data();
            TRDTableItemInfo& table = *editor.Table;
            // (0, 0) spans both columns of row 1: (1, 1) is covered.
            TableCell(table, 1, 0).ColSpan = 2;
            // PutCell hands back the cell it replaces, and this variable owns it until the end of
            // the round. The empty position left in the grid is what the covered case aims at.
            std::unique_ptr<TRDTableCellData> gone = table.Rows->Row(1)->PutCell(1, nullptr);
            data.BeginUndoGroup(rdutModifyItem, true);
            maker(data, table.GetMyItemNo() + c.ItemShift, c.Row, c.Col);
            EXPECT_THROW(data.UndoList->Undo(data), ERichDocError);
            // After the failure the document must still hold the same table among its three items.
            EXPECT_EQ(data.ItemAt(1), &table);
            EXPECT_EQ(data.ItemCount(), 3);
        }
}

// Checks that a caller gets no record in two situations: the list keeps no groups, or there is no
// document at all.
TEST(RDTableUndo, NothingIsRecordedWithoutARecordingList)
{
    TTableEditor editor;
    TRDEditRDData& data = editor.Data();
    // With a limit of zero groups the list does not record, even though a group is requested on
    // the next line.
    data.UndoList->MaxGroupCount = 0;
    data.BeginUndoGroup(rdutModifyItem, true);
    // The null result is part of the contract: code that fills in a record's fields has to check
    // for it first.
    EXPECT_EQ(AddTableUndoRecord<TRDUndoSpan>(&data, 1, true, false), nullptr);
    EXPECT_EQ(AddTableUndoRecord<TRDUndoSpan>(nullptr, 1, true, false), nullptr);
    EXPECT_EQ(UndoTestRecordCount(*data.UndoList), 0);
}

// ---- structure records ----

namespace {

// What a position of the grid shows: its cell object, spans, best sizes and
// the texts of its items.
struct TUndoTestSlot {
    // Used only as an address to compare. A snapshot can outlive the cell it names, so the pointer
    // must not be followed. Null marks a position without a cell, such as one covered by a span.
    const TRDTableCellData* Cell = nullptr;
    int RowSpan = 0, ColSpan = 0, BestWidth = 0, BestHeight = 0;
    QByteArray Texts;
};

// Copies the grid into plain values so that a later state can be compared with it after the table
// has changed. Each row is read to its own cell count instead of assuming one width for the table.
std::vector<std::vector<TUndoTestSlot>> UndoTestGrid(const TRDTableItemInfo& table)
{
    std::vector<std::vector<TUndoTestSlot>> grid;
    for (int r = 0; r < table.RowCount(); ++r) {
        grid.emplace_back();
        for (int c = 0; c < table.Rows->Row(r)->Count(); ++c) {
            TUndoTestSlot slot;
            // A position without a cell keeps the default slot: null, zeros and no text. Two empty
            // positions therefore compare as equal.
            if (const TRDTableCellData* cell = table.GetCell(r, c)) {
                slot = {cell, cell->RowSpan, cell->ColSpan, cell->BestWidth, cell->BestHeight, {}};
                // The bar after each text keeps the item borders visible: items "a" and "b" give
                // "a|b|", while one item "ab" gives "ab|". An empty item gives "|" and a cell
                // without items gives nothing.
                for (int i = 0; i < cell->ItemCount(); ++i)
                    slot.Texts += cell->TextOfItem(i) + "|";
            }
            grid.back().push_back(slot);
        }
    }
    return grid;
}

// sameObjects: the cells must be the very objects of the snapshot.
void UndoTestExpectGrid(const TRDTableItemInfo& table, const std::vector<std::vector<TUndoTestSlot>>& expected,
                        bool sameObjects)
{
    const auto grid = UndoTestGrid(table);
    // The sizes must match before the loops start, because the expected grid is read with the
    // indexes of the current one.
    ASSERT_EQ(grid.size(), expected.size());
    for (size_t r = 0; r < grid.size(); ++r) {
        ASSERT_EQ(grid[r].size(), expected[r].size()) << "row " << r;
        for (size_t c = 0; c < grid[r].size(); ++c) {
            SCOPED_TRACE(testing::Message() << "(" << r << ", " << c << ")");
            const TUndoTestSlot& got = grid[r][c];
            const TUndoTestSlot& want = expected[r][c];
            EXPECT_EQ(got.Cell != nullptr, want.Cell != nullptr);
            // When this is off, cells may have been created anew, so only their presence and
            // values are compared and not their addresses.
            if (sameObjects) {
                EXPECT_EQ(got.Cell, want.Cell);
            }
            EXPECT_EQ(got.RowSpan, want.RowSpan);
            EXPECT_EQ(got.ColSpan, want.ColSpan);
            EXPECT_EQ(got.BestWidth, want.BestWidth);
            EXPECT_EQ(got.BestHeight, want.BestHeight);
            EXPECT_EQ(got.Texts, want.Texts);
            if (const TRDTableCellData* cell = table.GetCell(static_cast<int>(r), static_cast<int>(c))) {
                // While a cell waits in an undo record it names that record as its owner and
                // belongs to no table. Once it is back in the grid both must be reversed, which
                // the values in the snapshot would not show.
                EXPECT_EQ(cell->UndoOwner, nullptr);
                EXPECT_EQ(cell->GetTable(), &table);
            }
        }
    }
}

// Every cell's text is its position, "rc".
void UndoTestNameCells(TRDTableItemInfo& table)
{
    // Gives the cells distinct texts so that a cell restored at the wrong position is noticed.
    // Positions without a cell are skipped.
    for (int r = 0; r < table.RowCount(); ++r)
        for (int c = 0; c < table.Rows->Row(r)->Count(); ++c)
            if (TRDTableCellData* cell = table.GetCell(r, c)) {
                cell->Clear();
                // Row times ten plus column, padded to two digits: (0, 1) becomes "01" and (2, 1)
                // becomes "21". The texts stay distinct as long as there are at most ten columns.
                cell->AddTextConverted(QByteArray::number(r * 10 + c).rightJustified(2, '0'), 0, 0, TRDTag());
            }
}

// Records given as a redo group perform the change; the undo list then holds
// the records that take it back.
void UndoTestPerform(TRDEditRDData& data, const std::function<void(TRDUndoList&)>& addRecords)
{
    // The group is built on the redo list by hand, so no table command is involved and the records
    // alone make the change.
    data.RedoList->BeginGroup(rdutModifyItem, QString(), 0, 0);
    addRecords(*data.RedoList);
    data.RedoList->Redo(data);
}

// Creates a record, fills in what the structure records have in common and hands it to the list.
// The list owns it from then on, so the returned reference is for setting the remaining fields and
// should not be kept past the undo or redo that uses it up.
template <typename TRecord>
TRecord& UndoTestAdd(TRDUndoList& list, int itemIndex, bool redoes = true)
{
    auto record = std::make_unique<TRecord>();
    record->ItemIndex = itemIndex;
    record->ChangesSize = record->ChangesWidth = true;
    // Only some record classes have a Redoes member. The check is made at compile time, so the
    // same helper also serves classes without it, such as the span record.
    if constexpr (requires { record->Redoes; })
        record->Redoes = redoes;
    return static_cast<TRecord&>(*list.AddInfo(std::move(record)));
}

}  // namespace

// Each structure record performs its change as a redo, its opposite takes it
// back to the same grid, and the two alternate.
TEST(RDTableUndo, StructureRecordsAlternateBetweenTwoGrids)
{
    // One entry describes a starting grid, the records that change it and the size expected
    // afterwards. Setup may be null when the plain grid is enough.
    struct TCase {
        const char* Name;
        int Rows, Cols;
        std::function<void(TRDTableItemInfo&)> Setup;
        std::function<void(TRDUndoList&, int)> Records;
        bool RedoKeepsObjects;  // the changed grid has the same cells each time
        int RowsAfter, ColsAfter;
        // Cells a command frees are new empty ones: undo makes fresh empty cells.
        bool EmptyCellsOnly = false;
    };
    // The returned cell is dropped and so destroyed, leaving an empty position. The setups use
    // this to clear what a span covers, as a merged table would have it.
    auto nilAt = [](TRDTableItemInfo& t, int r, int c) { t.Rows->Row(r)->PutCell(c, nullptr); };
    const std::vector<TCase> cases = {
        {"insert rows", 2, 2, nullptr,
         [](TRDUndoList& l, int item) {
             auto& r = UndoTestAdd<TRDUndoInsertTableRows>(l, item);
             r.Row = 1;
             r.Count = 2;
         },
         false, 4, 2},
        {"insert a cell", 1, 2, nullptr,
         [](TRDUndoList& l, int item) {
             auto& r = UndoTestAdd<TRDUndoInsertTableCell>(l, item);
             r.Row = 0;
             r.Col = 1;
         },
         false, 1, 3},
        {"spread over empty cells", 1, 3, nullptr,
         [](TRDUndoList& l, int item) {
             // One cell takes over the whole row of three. The grid stays 1 x 3, but the other two
             // positions lose their cells.
             auto& r = UndoTestAdd<TRDUndoSpreadOverEmptyCells>(l, item);
             r.Row = 0;
             r.Col = 0;
             r.ColSpan = 3;
         },
         true, 1, 3, true},
        {"free cells", 2, 2, nullptr,
         [](TRDUndoList& l, int item) {
             auto& r = UndoTestAdd<TRDUndoFreeEmptyCell>(l, item);
             r.Row = 1;
             r.Col = 0;
             r.RowCount = 1;
             r.ColCount = 2;
         },
         true, 2, 2, true},
        {"insert nils", 2, 2, nullptr,
         [](TRDUndoList& l, int item) {
             // Three empty positions are put into both rows at column 1, which widens the grid
             // from 2 to 5 columns. No cells are created, so redo has no new objects to differ in.
             auto& r = UndoTestAdd<TRDUndoInsertEmptyCell>(l, item);
             r.Row = 0;
             r.Col = 1;
             r.RowCount = 2;
             r.ColCount = 3;
         },
         true, 2, 5},
        {"split across rows", 3, 1,
         [nilAt](TRDTableItemInfo& t) {
             TableCell(t, 0, 0).RowSpan = 3;
             TableCell(t, 0, 0).BestHeight = 90;
             nilAt(t, 1, 0);
             nilAt(t, 2, 0);
         },
         [](TRDUndoList& l, int item) {
             auto& r = UndoTestAdd<TRDUndoCellSpitHorz>(l, item);
             r.Row = 0;
             r.Col = 0;
             // The cut has to fall inside the span: 1 fits a cell three rows high. For a cell of a
             // single row the same value is an error, which the test of misfitting records relies
             // on.
             r.SplitRow = 1;
             r.Shrink = true;
             // Repeats the 90 given in the setup. The snapshot contains the best height, so undo
             // has to bring exactly this value back.
             r.BestHeightBefore = 90;
         },
         false, 3, 1},
        {"split across columns", 1, 3,
         [nilAt](TRDTableItemInfo& t) {
             TableCell(t, 0, 0).ColSpan = 3;
             // A negative best width must keep its sign when the split is taken back; the snapshot
             // comparison would show a change.
             TableCell(t, 0, 0).BestWidth = -60;
             nilAt(t, 0, 1);
             nilAt(t, 0, 2);
         },
         [](TRDUndoList& l, int item) {
             auto& r = UndoTestAdd<TRDUndoCellSpitVert>(l, item);
             r.Row = 0;
             r.Col = 0;
             r.SplitCol = 2;
             r.Shrink = true;
             r.BestWidthBefore = -60;
         },
         false, 1, 3},
        {"delete columns", 2, 4, nullptr,
         [](TRDUndoList& l, int item) {
             auto& r = UndoTestAdd<TRDUndoDeleteCols>(l, item);
             r.Col = 1;
             r.Count = 2;
         },
         true, 2, 2},
        {"delete columns through a merged cell", 2, 3,
         [nilAt](TRDTableItemInfo& t) {
             TableCell(t, 1, 1).ColSpan = 2;
             nilAt(t, 1, 2);
         },
         [](TRDUndoList& l, int item) {
             // In row 0, column 2 has a real cell, while in row 1 it is only the position covered
             // by (1, 1). Undo has to restore both kinds, and the span of 2 with them.
             auto& r = UndoTestAdd<TRDUndoDeleteCols>(l, item);
             r.Col = 2;
             r.Count = 1;
         },
         true, 2, 2},
        {"clear cells", 2, 2, nullptr,
         [](TRDUndoList& l, int item) {
             // The two lists belong together by index: the first pair is (0, 1) and the second is
             // (1, 0). They must therefore be filled in step.
             auto& r = UndoTestAdd<TRDUndoCellsClear>(l, item);
             r.ClearedRows.Add(0);
             r.ClearedCols.Add(1);
             r.ClearedRows.Add(1);
             r.ClearedCols.Add(0);
         },
         false, 2, 2},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TTableEditor editor(c.Rows, c.Cols);
        TRDEditRDData& data = editor.Data();
        TRDTableItemInfo& table = *editor.Table;
        // The setup runs before the cells get their texts, so that covered positions are already
        // empty when the naming passes over them.
        if (c.Setup)
            c.Setup(table);
        // In these cases undo supplies new empty cells, so the originals must be left empty too.
        // With texts in them the grid could not come back equal.
        if (!c.EmptyCellsOnly)
            UndoTestNameCells(table);
        const int item = table.GetMyItemNo();
        // Both snapshots have to be taken right around the change, since the rounds below compare
        // with nothing else.
        const auto before = UndoTestGrid(table);

        UndoTestPerform(data, [&](TRDUndoList& list) { c.Records(list, item); });
        ASSERT_EQ(table.RowCount(), c.RowsAfter);
        ASSERT_EQ(table.Rows->Row(0)->Count(), c.ColsAfter);
        const auto after = UndoTestGrid(table);
        // Performing the redo group must leave exactly one group that takes it back, and nothing
        // on the redo list.
        ASSERT_EQ(data.UndoList->Count(), 1);
        EXPECT_EQ(data.RedoList->Count(), 0);

        // The second round uses records that were themselves made by an undo or redo, so a value
        // lost on the way from a record to its opposite shows up here.
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round);
            data.UndoList->Undo(data);
            UndoTestExpectGrid(table, before, !c.EmptyCellsOnly);
            data.RedoList->Redo(data);
            UndoTestExpectGrid(table, after, c.RedoKeepsObjects);
        }
        EXPECT_EQ(data.ItemAt(item), &table);
        // Marked for layout, and laid out again over the new grid by the
        // document's formatting.
        EXPECT_FALSE(table.TableState & TRDTableItemInfo::tsNeedsLayout);
        // The layout must have as many rows and columns as the changed grid. The loop ended with a
        // redo, so the sizes after the change apply.
        EXPECT_EQ(int(table.Layout.RowHeights.size()), c.RowsAfter);
        EXPECT_EQ(int(table.Layout.ColumnWidths.size()), c.ColsAfter);
    }
}

// The middle row of a 3 x 3 table whose first cell spans all rows: the same
// row and cell objects come back each time, the span goes 3, 2, 3.
TEST(RDTableUndo, DeletedMiddleRowComesBackUnderItsSpanningCell)
{
    TTableEditor editor(3, 3);
    TRDEditRDData& data = editor.Data();
    TRDTableItemInfo& table = *editor.Table;
    TRDTableCellData& spanning = TableCell(table, 0, 0);
    spanning.RowSpan = 3;
    // The first cell spans three rows, so its column must be empty in rows 1 and 2 before the grid
    // is a valid starting point.
    table.Rows->Row(1)->PutCell(0, nullptr);
    table.Rows->Row(2)->PutCell(0, nullptr);
    UndoTestNameCells(table);
    // The row and one of its cells are remembered by address, to show later that these objects
    // come back and not copies of them.
    const TRDTableRow* middle = table.Rows->Row(1);
    TRDTableCellData* middleCell = table.GetCell(1, 1);
    const auto before = UndoTestGrid(table);
    const int item = table.GetMyItemNo();

    UndoTestPerform(data, [&](TRDUndoList& list) {
        // Performed last to first: the span shrinks, then the row goes.
        auto& rows = UndoTestAdd<TRDUndoDeleteRows>(list, item);
        rows.Row = 1;
        rows.Count = 1;
        auto& span = UndoTestAdd<TRDUndoSpan>(list, item);
        span.Row = 0;
        span.Col = 0;
        // The record writes SpanBefore into the cell when it is performed. Run as a redo, it
        // therefore needs the span wanted after the change, 2, and not the 3 the cell has now.
        span.SpanBefore = 2;
    });
    ASSERT_EQ(table.RowCount(), 2);
    EXPECT_EQ(spanning.RowSpan, 2);
    // The old last row has moved up by one, so its cell text "21" now stands at (1, 1).
    EXPECT_EQ(table.GetCell(1, 1)->TextOfItem(0), "21");
    // The row waits in the undo record with its cells detached into it.
    auto& kept = *dynamic_cast<TRDUndoDeleteRows*>(data.UndoList->Groups.back()->Records.back().get());
    ASSERT_EQ(kept.RemovedRows.Count(), 1);
    EXPECT_EQ(kept.RemovedRows[0], middle);
    EXPECT_EQ(middleCell->UndoOwner, &kept);
    EXPECT_EQ(middleCell->GetTable(), nullptr);
    const auto after = UndoTestGrid(table);

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        data.UndoList->Undo(data);
        EXPECT_EQ(spanning.RowSpan, 3);
        // The row itself must be the same object, which the grid comparison on the next line does
        // not check, as it looks only at cells.
        EXPECT_EQ(table.Rows->Row(1), middle);
        UndoTestExpectGrid(table, before, true);
        data.RedoList->Redo(data);
        EXPECT_EQ(spanning.RowSpan, 2);
        UndoTestExpectGrid(table, after, true);
    }
    // The loop ended with a redo, so one more undo is needed before the cell belongs to the table
    // again and shows its own text "11".
    data.UndoList->Undo(data);
    EXPECT_EQ(middleCell->GetTable(), &table);
    EXPECT_EQ(middleCell->TextOfItem(0), "11");
}

// Four cells "a" "b" "c" "d" merged: undo gives each its own text back, redo
// merges them again in reading order.
TEST(RDTableUndo, MergeOfFourCellsGivesEachItsTextBack)
{
    TTableEditor editor(2, 2);
    TRDEditRDData& data = editor.Data();
    TRDTableItemInfo& table = *editor.Table;
    const char* texts[] = {"a", "b", "c", "d"};
    for (int i = 0; i < 4; ++i) {
        // Turns the running number into a position in reading order: 0 and 1 fall in row 0, 2 and
        // 3 in row 1.
        TRDTableCellData& cell = TableCell(table, i / 2, i % 2);
        cell.Clear();
        cell.AddTextConverted(texts[i], 0, 0, TRDTag());
        // Row 0 adds up to 200 and row 1 to 80. The different sums make it visible that the merged
        // cell takes the wider row, 200, and not the last one or the total.
        cell.BestWidth = i < 2 ? 100 : 40;
    }
    const auto before = UndoTestGrid(table);
    const int item = table.GetMyItemNo();

    UndoTestPerform(data, [&](TRDUndoList& list) {
        auto& merge = UndoTestAdd<TRDUndoMerge>(list, item);
        // Row and column are left at their defaults, so the merge starts at (0, 0). Both spans
        // become 2, which covers the whole table.
        merge.ColSpanAfter = merge.RowSpanAfter = 2;
        // The best width the main cell had before it was replaced by the merged one; undo has to
        // return to it.
        merge.BestWidthBefore = 100;
    });
    // Describes the merged state once, for use after the first change and after each redo. The
    // positions taken over must be empty, not filled with blank cells.
    auto expectMerged = [&] {
        TRDTableCellData& main = TableCell(table, 0, 0);
        EXPECT_EQ(main.RowSpan, 2);
        EXPECT_EQ(main.ColSpan, 2);
        EXPECT_EQ(main.BestWidth, 200);  // the widest row
        ASSERT_EQ(main.ItemCount(), 4);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(main.TextOfItem(i), texts[i]);
        EXPECT_EQ(table.GetCell(0, 1), nullptr);
        EXPECT_EQ(table.GetCell(1, 0), nullptr);
        EXPECT_EQ(table.GetCell(1, 1), nullptr);
    };
    expectMerged();
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        data.UndoList->Undo(data);
        // The comparison is by object here: the cells taken in by the merge must return as the
        // same objects with their own texts.
        UndoTestExpectGrid(table, before, true);
        data.RedoList->Redo(data);
        expectMerged();
    }
}

// A structure record that no longer fits the grid raises and changes nothing.
TEST(RDTableUndo, StructureRecordsThatNoLongerFitRaise)
{
    struct TCase {
        const char* Name;
        std::function<void(TRDUndoList&, int)> Records;
    };
    // Each record asks for something the grid below cannot give. That grid is 2 x 2, with (1, 0)
    // spanning both columns and (1, 1) empty.
    const std::vector<TCase> cases = {
        {"rows past the end",
         [](TRDUndoList& l, int item) {
             auto& r = UndoTestAdd<TRDUndoInsertTableRows>(l, item, false);
             r.Row = 1;
             r.Count = 2;
         }},
        {"restored rows missing",
         [](TRDUndoList& l, int item) {
             // The list of removed rows is left empty although one row is to be put back, so there
             // is nothing to restore from.
             auto& r = UndoTestAdd<TRDUndoDeleteRows>(l, item, false);
             r.Row = 0;
             r.Count = 1;
         }},
        {"columns past the end",
         [](TRDUndoList& l, int item) {
             auto& r = UndoTestAdd<TRDUndoDeleteCols>(l, item);
             r.Col = 1;
             r.Count = 2;
         }},
        {"merge onto a covered cell",
         [](TRDUndoList& l, int item) {
             auto& r = UndoTestAdd<TRDUndoMerge>(l, item);
             r.Row = 1;
             r.Col = 1;
             r.RowSpanAfter = 1;
             r.ColSpanAfter = 1;
         }},
        {"unmerge into a position that holds a cell",
         [](TRDUndoList& l, int item) {
             // The position 0, 1 still has a cell of its own. Putting a merged cell back there
             // would overwrite it, so the record has to refuse.
             auto& r = UndoTestAdd<TRDUndoMerge>(l, item, false);
             r.MergeItems.Add(std::make_unique<TRDUndoMergeItem>(0, 1, 0));
         }},
        {"split below the cell",
         [](TRDUndoList& l, int item) {
             // The cell at (0, 0) is one row high, so a cut at row 1 lies just outside it.
             auto& r = UndoTestAdd<TRDUndoCellSpitHorz>(l, item);
             r.SplitRow = 1;
         }},
        {"cleared position out of the grid",
         [](TRDUndoList& l, int item) {
             auto& r = UndoTestAdd<TRDUndoCellsClear>(l, item);
             r.ClearedRows.Add(0);
             r.ClearedCols.Add(5);
         }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TTableEditor editor(2, 2);
        TRDEditRDData& data = editor.Data();
        TRDTableItemInfo& table = *editor.Table;
        TableCell(table, 1, 0).ColSpan = 2;
        table.Rows->Row(1)->PutCell(1, nullptr);
        UndoTestNameCells(table);
        const auto before = UndoTestGrid(table);
        data.BeginUndoGroup(rdutModifyItem, true);
        c.Records(*data.UndoList, table.GetMyItemNo());
        EXPECT_THROW(data.UndoList->Undo(data), ERichDocError);
        // The comparison by object shows that the record was rejected before it touched the grid,
        // not halfway through the change.
        UndoTestExpectGrid(table, before, true);
    }
}

// ---- the table's commands, undone and redone ----

namespace {

// Undo, redo, undo, redo of the last group: the grid alternates between
// before (always the same objects) and after.
void UndoTestAlternate(TRDEditRDData& data, const TRDTableItemInfo& table,
                       const std::vector<std::vector<TUndoTestSlot>>& before, bool afterKeepsObjects)
{
    // Deleting rows or columns opens the cell editor again (the content of
    // its cell is then the editor's); the lists are used directly here, so
    // it is closed first, as the editor control closes it before it undoes.
    TableEditor(const_cast<TRDTableItemInfo&>(table)).CloseCellEditor(true);
    // Taken only after the cell editor is closed, because until then the content of the edited
    // cell is not in the table and the snapshot would miss it.
    const auto after = UndoTestGrid(table);
    // The caller has to start from an empty undo list and leave a single group on it, otherwise
    // one undo would not lead back to the snapshot.
    ASSERT_EQ(data.UndoList->Count(), 1);
    // The command changed the grid.
    bool changed = after.size() != before.size();
    // Guards against a command that does nothing, which would pass the rounds below without
    // proving anything. Both loops stop at the first difference, so a grid with more rows or
    // longer rows than the old one is not used to index past the end of it.
    for (size_t r = 0; r < after.size() && !changed; ++r) {
        changed = after[r].size() != before[r].size();
        for (size_t c = 0; c < after[r].size() && !changed; ++c)
            changed = after[r][c].Cell != before[r][c].Cell || after[r][c].RowSpan != before[r][c].RowSpan ||
                      after[r][c].ColSpan != before[r][c].ColSpan;
    }
    ASSERT_TRUE(changed);
    // Ends after a redo, so a caller that wants the original state has to undo once more.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        data.UndoList->Undo(data);
        UndoTestExpectGrid(table, before, true);
        EXPECT_TRUE(data.UndoList->Groups.empty());
        data.RedoList->Redo(data);
        UndoTestExpectGrid(table, after, afterKeepsObjects);
        EXPECT_TRUE(data.RedoList->Groups.empty());
    }
}

}  // namespace

// Checks the same deletion as the hand-made records above, but lets the table's own commands
// create them.
TEST(RDTableUndo, DeletingTheMiddleRowUnderASpanningCellAlternates)
{
    TTableEditor editor(3, 3);
    TRDEditRDData& data = editor.Data();
    TRDTableItemInfo& table = *editor.Table;
    // The third argument is the number of columns and the fourth the number of rows, so this
    // merges one column over three rows, as the next check confirms.
    table.MergeCells(0, 0, 1, 3, false);
    TRDTableCellData& spanning = TableCell(table, 0, 0);
    ASSERT_EQ(spanning.RowSpan, 3);
    // Drops the group left by the merge. The helper expects only the deletion on the list, and
    // undoing the merge as well would lead past the snapshot.
    data.UndoList->Clear();
    UndoTestNameCells(table);
    const TRDTableRow* middle = table.Rows->Row(1);
    const auto before = UndoTestGrid(table);

    table.DeleteRows(1, 1, false);
    ASSERT_EQ(table.RowCount(), 2);
    EXPECT_EQ(spanning.RowSpan, 2);
    UndoTestAlternate(data, table, before, true);
    // The helper leaves the row deleted, so this last undo brings back the row and the span of 3
    // for the checks that follow.
    data.UndoList->Undo(data);
    EXPECT_EQ(spanning.RowSpan, 3);
    EXPECT_EQ(table.Rows->Row(1), middle);
    EXPECT_EQ(&TableCell(table, 0, 0), &spanning);
}

// Does the merge through the table's command and expects the same result as with the hand-made
// record: four texts in reading order, and each cell's own text after undo.
TEST(RDTableUndo, MergingFourCellsUndoesToEachCellsOwnText)
{
    // A 3 x 3 table: row 2 keeps cells in both merged columns.
    TTableEditor editor(3, 3);
    TRDEditRDData& data = editor.Data();
    TRDTableItemInfo& table = *editor.Table;
    UndoTestNameCells(table);
    const char* texts[] = {"a", "b", "c", "d"};
    for (int i = 0; i < 4; ++i) {
        TRDTableCellData& cell = TableCell(table, i / 2, i % 2);
        cell.Clear();
        cell.AddTextConverted(texts[i], 0, 0, TRDTag());
    }
    const auto before = UndoTestGrid(table);

    table.MergeCells(0, 0, 2, 2, false);
    TRDTableCellData& main = TableCell(table, 0, 0);
    ASSERT_EQ(main.ColSpan, 2);
    ASSERT_EQ(main.RowSpan, 2);
    ASSERT_EQ(main.ItemCount(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(main.TextOfItem(i), texts[i]);
    // The same reference to the main cell is used again afterwards, which holds because the merge
    // keeps the object at (0, 0) through undo and redo.
    UndoTestAlternate(data, table, before, true);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(main.TextOfItem(i), texts[i]);
}

// Rows and columns inserted, deleted and merged inside one undo group: one
// undo takes the whole group back to the same cells.
TEST(RDTableUndo, StructureCommandsInOneGroupUndoToTheSameCells)
{
    struct TCase {
        const char* Name;
        std::function<void(TRDTableItemInfo&)> Command;
        bool AfterKeepsObjects;
    };
    // Only the plain merge brings back the same cells on redo, so it alone is compared by object
    // afterwards. The remaining cases are compared by presence, spans, best sizes and texts.
    const std::vector<TCase> cases = {
        {"insert rows copying a row", [](TRDTableItemInfo& t) { t.InsertRows(1, 2, false, 0); }, false},
        {"insert columns inside a merged cell", [](TRDTableItemInfo& t) { t.InsertCols(1, 1, false, 0); }, false},
        {"delete columns through a merged cell", [](TRDTableItemInfo& t) { t.DeleteCols(1, 1, true); }, false},
        {"delete the rows a merged cell starts in", [](TRDTableItemInfo& t) { t.DeleteRows(0, 1, true); }, false},
        {"merge a rectangle", [](TRDTableItemInfo& t) { t.MergeCells(1, 2, 1, 2, false); }, true},
        {"several commands",
         [](TRDTableItemInfo& t) {
             // The order matters: this appends a fourth column, and only then do columns 2 and 3
             // exist for the merge two lines below. The deletion in between removes the last row,
             // leaving rows 0 and 1, so the merge in row 1 still fits.
             t.InsertCols(3, 1, false, 2);
             t.DeleteRows(2, 1, false);
             t.MergeCells(1, 2, 2, 1, false);
             t.InsertRows(0, 1, false, 1);
         },
         false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TTableEditor editor(3, 3);
        TRDEditRDData& data = editor.Data();
        TRDTableItemInfo& table = *editor.Table;
        // (0, 0) covers two columns and two rows; best sizes to divide.
        table.MergeCells(0, 0, 2, 2, true);
        TableCell(table, 0, 0).BestWidth = 120;
        TableCell(table, 0, 0).BestHeight = 40;
        // The merge that prepared the grid has left its own record, which must not count as part
        // of the command under test.
        data.UndoList->Clear();
        UndoTestNameCells(table);
        const auto before = UndoTestGrid(table);

        data.BeginUndoGroup(rdutModifyItem, true);
        // While this mode is on, the commands add their records to the group opened above instead
        // of starting their own. Without it the case with four commands would leave several
        // groups, and one undo would take back just the last.
        data.SetUndoGroupMode(true);
        ASSERT_NO_THROW(c.Command(table));
        data.SetUndoGroupMode(false);
        UndoTestAlternate(data, table, before, c.AfterKeepsObjects);
    }
}

// The table's cell-property commands record the cell records: undo, redo,
// undo alternate between the two values, on the cell at the position.
TEST(RDTableUndo, CellPropertyCommandsAlternate)
{
    // The probe turns the property in question into a string, so that numbers, texts, borders and
    // pictures can go through the same comparison.
    struct TCase {
        const char* Name;
        std::function<void(TRDTableItemInfo&, const TGraphic*)> Command;
        std::function<QString(const TRDTableCellData&)> Probe;
    };
    const std::vector<TCase> cases = {
        {"best width", [](TRDTableItemInfo& t, const TGraphic*) { t.SetCellBestWidth(-40, 1, 2); },
         [](const TRDTableCellData& c) { return QString::number(c.BestWidth); }},
        {"hint", [](TRDTableItemInfo& t, const TGraphic*) { t.SetCellHint(QStringLiteral("单元格"), 1, 2); },
         [](const TRDTableCellData& c) { return c.Hint; }},
        {"borders",
         [](TRDTableItemInfo& t, const TGraphic*) { t.SetCellVisibleBorders(-1, false, true, true, false, 1, 2); },
         [](const TRDTableCellData& c) {
             const TRDBooleanRect& b = c.VisibleBorders;
             return QStringLiteral("%1%2%3%4").arg(b.Left).arg(b.Top).arg(b.Right).arg(b.Bottom);
         }},
        {"picture", [](TRDTableItemInfo& t, const TGraphic* p) { t.SetCellBackgroundImage(p, 1, 2); },
         [](const TRDTableCellData& c) {
             // Uses the address of the picture as its value, so undo must return the same object;
             // an equal copy would count as a difference.
             return QString::number(reinterpret_cast<quintptr>(c.GetBackgroundImage()));
         }},
        {"attributes",
         [](TRDTableItemInfo& t, const TGraphic*) {
             // The source cell is changed directly and without a record, so undo does not reset
             // it. Only the target at (1, 2) is probed for these values.
             TRDTableCellData& source = TableCell(t, 0, 0);
             source.Color = 0x0000FF;
             source.VAlign = TRDCellVAlign::rdcBottom;
             source.BestWidth = 90;
             t.AssignCellAttributes(-1, 1, 2, source, true, 1, 3);
         },
         [](const TRDTableCellData& c) {
             return QStringLiteral("%1 %2 %3").arg(c.Color).arg(static_cast<int>(c.VAlign)).arg(c.BestWidth);
         }},
    };
    std::unique_ptr<TGraphic> red = Graphic<TBitmapGraphic>(Encoded("BMP", Qt::red));
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TTableEditor editor(2, 3);
        TRDEditRDData& data = editor.Data();
        TRDTableItemInfo& table = *editor.Table;
        TRDTableCellData& cell = TableCell(table, 1, 2);
        // The cell has a picture before the command in every case. The picture case therefore
        // replaces one copy of the red image with another, and only the address tells them apart.
        TableCell(table, 1, 2).SetBackgroundImage(red.get());
        const QString before = c.Probe(cell);
        // The neighbour's value is noted as well, to show at the end that undo and redo reached
        // only the intended cell.
        const QString other = c.Probe(TableCell(table, 1, 1));

        c.Command(table, red.get());
        const QString after = c.Probe(cell);
        // Without a visible change the comparisons below would succeed even if nothing had been
        // recorded.
        ASSERT_NE(after, before);
        // A command may leave more than one group, so the loops below empty the lists completely
        // instead of counting steps.
        ASSERT_GE(data.UndoList->Count(), 1);
        while (data.UndoList->Count() > 0)
            data.UndoList->Undo(data);
        EXPECT_EQ(c.Probe(cell), before);
        while (data.RedoList->Count() > 0)
            data.RedoList->Redo(data);
        EXPECT_EQ(c.Probe(cell), after);
        while (data.UndoList->Count() > 0)
            data.UndoList->Undo(data);
        EXPECT_EQ(c.Probe(cell), before);
        EXPECT_EQ(c.Probe(TableCell(table, 1, 1)), other);
        // The property must have changed on the same cell object, not on a replacement put at its
        // position.
        EXPECT_EQ(&TableCell(table, 1, 2), &cell);
    }
}
