/*
 * Builds small tables in memory and compares what their methods answer with fixed numbers. Two
 * settings recur: a TRDTableItemInfo made with a null document, which stands alone, and a
 * TTableEditor, where the table is item 1 of a document and its setters leave undo records. Tests
 * reach cells through Cell() and often write layout fields such as Left, Height or DocumentHeight
 * by hand, so the arithmetic can be followed without a format pass. Loops over cases build new
 * objects per case, because a stored property or undo record would otherwise carry over. The later
 * tests follow a request from a cell through its table up to the document.
 */
#include <gtest/gtest.h>

#include <climits>
#include <memory>

#include "RDEditTestSupport.h"
#include "RDTableTestSupport.h"
#include "RDPictureTestSupport.h"
#include "core/RDError.h"
#include "document/RDItem.h"
#include "editing/RDEdit.h"
#include "editing/RDUndo.h"
#include "styles/RDStyle.h"
#include "table-editing/RDTableEditor.h"
#include "tables/RDTable.h"
#include "Cursors.h"
#include "Pictures.h"
#include <QtGui/QImage>
#include <vector>

// The table item's model: cells, rows, locations and the table's
// properties, detached and inside an editor's document.

namespace {

// Returns a reference to the cell inside the table, not a copy, so tests change the table by
// writing through it. The reference must not be used after the table is gone or the cell has been
// replaced.
TRDTableCellData& Cell(TRDTableItemInfo& table, int row, int col)
{
    return TableCell(table, row, col);
}

}  // namespace

TEST(RDTableModel, NewCellHoldsOneEmptyItemAndTheDeclaredDefaults)
{
    // The null third argument leaves the table without a document, so the values below are the
    // constructor's own and owe nothing to an editor's settings.
    TRDTableItemInfo table(2, 3, nullptr);
    EXPECT_EQ(table.StyleNo, TableStyleNo);
    ASSERT_EQ(table.RowCount(), 2);
    ASSERT_EQ(table.ColCount(), 3);
    TRDTableCellData& cell = Cell(table, 1, 2);
    EXPECT_EQ(cell.Color, clNone);
    EXPECT_EQ(cell.BorderColor, clNone);
    EXPECT_EQ(cell.BorderLightColor, clNone);
    EXPECT_EQ(cell.BestWidth, 0);
    EXPECT_EQ(cell.BestHeight, 0);
    EXPECT_EQ(cell.VAlign, TRDCellVAlign::rdcVDefault);
    EXPECT_EQ(cell.RowSpan, 1);
    EXPECT_EQ(cell.ColSpan, 1);
    EXPECT_TRUE(cell.VisibleBorders.IsAllEqual(true));
    EXPECT_EQ(cell.GetBackgroundStyle(), TRDItemBackgroundStyle::rdbsColor);
    EXPECT_EQ(cell.Background, nullptr);
    // A new cell is not empty of items: it starts with one empty text of style 0 in paragraph 0.
    // Tests that need exact content therefore call Clear() before adding their own.
    ASSERT_EQ(cell.ItemCount(), 1);
    EXPECT_EQ(cell.ItemAt(0)->StyleNo, 0);
    EXPECT_EQ(cell.ItemAt(0)->ParaNo, 0);
    EXPECT_FALSE(cell.HasContent(true));
    EXPECT_FALSE(cell.HasContent(false));
    // The cell knows its table and row; the document flags come from the row.
    EXPECT_EQ(cell.GetTable(), &table);
    EXPECT_EQ(cell.Row(), table.Rows->Row(1));
    EXPECT_EQ(cell.GetControlFlags(), 0x0412);
    // A cell cannot have flags of its own, so the setter throws; the line after it shows that the
    // refused call left the answer unchanged.
    EXPECT_THROW(cell.SetControlFlags(0), ERichDocError);
    EXPECT_EQ(cell.GetControlFlags(), 0x0412);
}

TEST(RDTableModel, HasContentComparesWithAFreshCell)
{
    // Fresh is the answer expected from HasContent(true) and Plain the one from HasContent(false).
    // The first asks whether the cell differs from a newly made one, the second disregards the
    // style of a single empty text.
    struct TCase {
        const char* Name;
        int StyleNo;
        QByteArray Text;
        bool Second;
        bool Fresh, Plain;
    };
    // An empty text of style 2 separates the two questions: it differs from the style 0 text of a
    // new cell, yet there is nothing to read in it. Two empty items count as content both ways,
    // although neither has a character.
    const TCase cases[] = {
        {"empty text of style 2", 2, "", false, true, false},
        {"text of style 0", 0, "x", false, true, true},
        {"two empty items", 0, "", true, true, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TRDTableItemInfo table(nullptr);
        TRDTableCellData& cell = Cell(table, 0, 0);
        // Removes the empty item a new cell starts with. Left in place, it would make the added
        // text a second item, and the first case would then answer true to both questions.
        cell.Clear();
        cell.AddTextConverted(c.Text, c.StyleNo, 0, TRDTag());
        if (c.Second)
            cell.AddTextConverted(QByteArray(), 0, 0, TRDTag());
        EXPECT_EQ(cell.HasContent(true), c.Fresh);
        EXPECT_EQ(cell.HasContent(false), c.Plain);
    }
    TRDTableItemInfo table(nullptr);
    // A cell with no items at all also counts as having no content, though it is not identical to
    // a new cell with its one empty item.
    Cell(table, 0, 0).Clear();
    EXPECT_FALSE(Cell(table, 0, 0).HasContent(true));
}

TEST(RDTableModel, VerticalPlacementOfCellContent)
{
    struct TCase {
        TRDCellVAlign CellAlign, RowAlign;
        int Height, DocumentHeight, Padding, Offset;
    };
    using A = TRDCellVAlign;
    // The offset is counted from inside the top padding. For the middle, (51 - 20) / 2 = 15, less
    // the padding of 2, gives 13. For the bottom, 51 - 20 = 31, less the padding above and below,
    // gives 27. At the top it is 0 whatever the heights, and content taller than its cell gets a
    // negative offset when centred.
    const TCase cases[] = {
        {A::rdcMiddle, A::rdcTop, 51, 20, 2, 13},
        // The quotient is truncated toward zero: (20 - 51) / 2 = -15.
        {A::rdcMiddle, A::rdcTop, 20, 51, 2, -17},
        {A::rdcBottom, A::rdcTop, 51, 20, 2, 27},
        {A::rdcTop, A::rdcBottom, 51, 20, 2, 0},
        // The row's alignment serves a cell without its own; the row's own
        // default centres.
        {A::rdcVDefault, A::rdcVDefault, 51, 20, 2, 13},
        {A::rdcVDefault, A::rdcBottom, 51, 20, 2, 27},
        {A::rdcVDefault, A::rdcTop, 51, 20, 2, 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.CellAlign) << "/" << int(c.RowAlign) << " " << c.Height);
        TRDTableItemInfo table(nullptr);
        table.SetCellPadding(c.Padding);
        TRDTableCellData& cell = Cell(table, 0, 0);
        // Both alignments are set in each case, so a row that says bottom also proves that a
        // cell's own top alignment wins over it.
        cell.VAlign = c.CellAlign;
        table.Rows->Row(0)->VAlign = c.RowAlign;
        // Height and DocumentHeight are normally results of formatting. Writing them here gives
        // the formula exact input, with no fonts involved.
        cell.Height = c.Height;
        cell.DocumentHeight = c.DocumentHeight;
        EXPECT_EQ(cell.GetContentVOffset(), c.Offset);
    }
}

TEST(RDTableModel, ContentHeightAndRowHeights)
{
    TRDTableItemInfo table(2, 2, nullptr);
    TRDTableCellData& cell = Cell(table, 0, 0);
    // With true, a positive BestHeight replaces the document's height (40 instead of 100), zero
    // falls back to the document (100), and a negative value counts as 0. With false, BestHeight
    // is ignored.
    cell.DocumentHeight = 100;
    cell.BestHeight = 40;
    EXPECT_EQ(cell.GetContentHeight(true), 40);
    EXPECT_EQ(cell.GetContentHeight(false), 100);
    cell.BestHeight = 0;
    EXPECT_EQ(cell.GetContentHeight(true), 100);
    cell.BestHeight = -5;
    EXPECT_EQ(cell.GetContentHeight(true), 0);

    // A row whose cells all span two rows asks for nothing of its own.
    cell.RowSpan = 2;
    cell.BestHeight = 70;
    Cell(table, 0, 1).RowSpan = 2;
    Cell(table, 0, 1).DocumentHeight = 30;
    EXPECT_EQ(table.Rows->Row(0)->GetBestHeight(), 0);
    // The row still needs 10 although both of its cells are passed over: neither the 100 of cell
    // (0, 0) nor the 30 of cell (0, 1) counts while they span two rows.
    EXPECT_EQ(table.Rows->Row(0)->GetHeightNeeded(false), 10);
    // Once this cell belongs to row 0 alone, its document height of 30 sets the row's need. The
    // 100 of its neighbour, still spanning two rows, stays out, and so does that neighbour's best
    // height of 70.
    Cell(table, 0, 1).RowSpan = 1;
    EXPECT_EQ(table.Rows->Row(0)->GetHeightNeeded(false), 30);
    EXPECT_EQ(table.Rows->Row(0)->GetBestHeight(), 0);

    // Cells ending within rows [1, 1]: a span of 2 from row 0 does not.
    EXPECT_FALSE(table.Rows->Row(0)->HasCellEndingWithin(0, 1, 1));
    EXPECT_TRUE(table.Rows->Row(1)->HasCellEndingWithin(1, 1, 1));
    // Adding such a span to row number 1 would pass the end of int. The row has to see that these
    // cells reach beyond row 1 without computing a sum that overflows.
    Cell(table, 1, 0).RowSpan = INT_MAX;
    Cell(table, 1, 1).RowSpan = INT_MAX;
    EXPECT_FALSE(table.Rows->Row(1)->HasCellEndingWithin(1, 1, 1));
}

TEST(RDTableModel, CellPaddingMeanAndStoredPaddings)
{
    // HStored, VStored and BothStored say which properties count as worth saving. Equal paddings
    // go into the one common value, unequal ones into two, and a padding of 1, the default, is
    // left out.
    struct TCase {
        int H, V;
        int Padding;
        bool HStored, VStored, BothStored;
    };
    // In the first row H is the default 1 and V is 4, so V alone is stored. With 3 and 3 the
    // common value stands for both. The mean rounds a half to the even neighbour, so 2.5 becomes 2
    // but 3.5 becomes 4; the INT_MAX row requires a mean whose sum does not overflow.
    const TCase cases[] = {
        {1, 4, 2, false, true, false},  // 2.5 rounds to the even 2
        {2, 4, 3, true, true, false},
        {2, 3, 2, true, true, false},   // 2.5 again
        {3, 4, 4, true, true, false},   // 3.5 rounds to 4
        {3, 3, 3, false, false, true},
        {1, 1, 1, false, false, false},
        {1, 5, 3, false, true, false},
        {-1, -2, -2, true, true, false},  // -1.5 rounds to -2
        {INT_MAX, INT_MAX, INT_MAX, false, false, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.H << ", " << c.V);
        TRDTableItemInfo table(nullptr);
        // The two paddings are set one by one, since SetCellPadding would make them equal and no
        // mean would have to be rounded.
        table.SetCellHPadding(c.H);
        table.SetCellVPadding(c.V);
        EXPECT_EQ(table.GetCellPadding(), c.Padding);
        EXPECT_EQ(table.IsCellHPaddingStored(), c.HStored);
        EXPECT_EQ(table.IsCellVPaddingStored(), c.VStored);
        EXPECT_EQ(table.IsCellPaddingStored(), c.BothStored);
    }
}

TEST(RDTableModel, TableDefaultsAndPlainSettersWhileDetached)
{
    TRDTableItemInfo table(nullptr);
    EXPECT_EQ(table.RowCount(), 1);
    EXPECT_EQ(table.ColCount(), 1);
    // The defaults are pinned to literal numbers, so changing one in the constructor fails here.
    // Note that the outer border is raised while the cells' borders are lowered.
    EXPECT_EQ(table.Options, 31);
    EXPECT_EQ(table.PrintOptions, 3);
    EXPECT_EQ(table.GetColor(), clWindow);
    EXPECT_EQ(TColor(table.GetBorderColor()), clWindowText);
    EXPECT_EQ(TColor(table.GetBorderLightColor()), clBtnHighlight);
    EXPECT_EQ(table.GetBorderStyle(), TRDTableBorderStyle::rdtbRaised);
    EXPECT_EQ(table.GetCellBorderStyle(), TRDTableBorderStyle::rdtbLowered);
    EXPECT_EQ(table.GetBorderVSpacing(), 2);
    EXPECT_EQ(table.GetCellHSpacing(), 2);
    EXPECT_EQ(table.GetCellPadding(), 1);
    EXPECT_EQ(table.TextRowSeparator, QStringLiteral("\r\n"));
    EXPECT_TRUE(table.TableState & TRDTableItemInfo::tsNewItem);
    EXPECT_FALSE(table.IsVisibleBordersStored());

    table.SetBorderWidth(3);
    // The value is an int but works as a switch: 7 goes in and 1 comes back.
    table.SetVOutermostRule(7);
    EXPECT_EQ(table.GetBorderWidth(), 3);
    EXPECT_EQ(table.GetVOutermostRule(), 1);
    // Values outside the enumerations are refused, not stored.
    table.SetBorderStyleValue(99);
    table.SetBackgroundStyleValue(-1);
    EXPECT_EQ(table.GetBorderStyle(), TRDTableBorderStyle::rdtbRaised);
    EXPECT_EQ(table.GetBackgroundStyle(), TRDItemBackgroundStyle::rdbsColor);
    EXPECT_EQ(table.Background, nullptr);

    // An unknown property name raises an error and is not silently skipped, so a caller passing
    // names from elsewhere must be ready for ERichDocError.
    EXPECT_THROW(table.SetPropertyByName(QStringLiteral("NoSuchProperty"), 1, false, false), ERichDocError);
    EXPECT_FALSE(table.TableState & TRDTableItemInfo::tsInDocument);
    // The negative row count is refused in the constructor itself, so no half-made table results.
    EXPECT_THROW(TRDTableItemInfo(-1, 2, nullptr), ERichDocError);

    // A table with rows but no cells counts no columns.
    TRDTableItemInfo empty(3, 0, nullptr);
    EXPECT_EQ(empty.RowCount(), 3);
    EXPECT_EQ(empty.ColCount(), 0);
}

TEST(RDTableModel, BackgroundsAreMadeOnlyWhileTheyHoldSomething)
{
    TRDTableItemInfo table(nullptr);
    TRDTableCellData& cell = Cell(table, 0, 0);
    // A graphic without a picture is treated like no picture at all, so no background object
    // appears for it.
    TBitmapGraphic empty;
    cell.SetBackgroundImage(&empty);
    EXPECT_EQ(cell.Background, nullptr);

    std::unique_ptr<TGraphic> picture = Graphic<TBitmapGraphic>(Encoded("BMP", Qt::red));
    cell.SetBackgroundImage(picture.get());
    ASSERT_NE(cell.Background, nullptr);
    ASSERT_NE(cell.GetBackgroundImage(), nullptr);
    EXPECT_NE(cell.GetBackgroundImage(), picture.get());  // a copy
    cell.SetBackgroundStyle(TRDItemBackgroundStyle::rdbsTiled);
    // The background object lives while it has a picture or a style other than rdbsColor. Here the
    // picture goes but the tiled style remains; two lines later the style goes too and the pointer
    // is null again. Code must not hold on to cell.Background across these setters.
    cell.SetBackgroundImage(nullptr);
    EXPECT_NE(cell.Background, nullptr);  // the style still needs it
    cell.SetBackgroundStyle(TRDItemBackgroundStyle::rdbsColor);
    EXPECT_EQ(cell.Background, nullptr);

    // Attributes copy a picture of their own and divide the best size.
    cell.SetBackgroundImage(picture.get());
    cell.Color = 0x123456;
    cell.BestWidth = 101;
    cell.BestHeight = -50;
    cell.VisibleBorders.Left = false;
    cell.Hint = QStringLiteral("提示");
    TRDTableItemInfo other(nullptr);
    TRDTableCellData& copy = Cell(other, 0, 0);
    // The third argument divides the best height and the fourth the best width: -50 / 2 = -25 and
    // 101 / 4 = 25, with the remainder dropped.
    copy.AssignAttributes(cell, true, 2, 4);
    EXPECT_EQ(copy.Color, 0x123456u);
    EXPECT_EQ(copy.BestWidth, 25);
    EXPECT_EQ(copy.BestHeight, -25);
    EXPECT_FALSE(copy.VisibleBorders.Left);
    EXPECT_EQ(copy.Hint, QStringLiteral("提示"));
    ASSERT_NE(copy.GetBackgroundImage(), nullptr);
    EXPECT_NE(copy.GetBackgroundImage(), cell.GetBackgroundImage());
    copy.AssignAttributes(cell, true, 0, 0);  // no division by zero
    EXPECT_EQ(copy.BestWidth, 101);

    // The table follows the same rule as its cells. Its style is still rdbsColor, so taking the
    // picture away is enough to drop the object at once.
    TBitmapGraphic emptyTable;
    table.SetBackgroundImageEx(&emptyTable);
    EXPECT_EQ(table.Background, nullptr);
    table.SetBackgroundImageEx(picture.get());
    EXPECT_NE(table.Background, nullptr);
    table.SetBackgroundImageEx(nullptr);
    EXPECT_EQ(table.Background, nullptr);
}

TEST(RDTableModel, CellLocationsCompareInReadingOrder)
{
    struct TCase {
        int R1, C1, R2, C2, Sign;
    };
    // The row decides first: (2, 5) comes before (3, 0) although its column is larger. Columns
    // matter within one row, as in (2, 5) against (2, 1). Comparing by subtraction would fail in
    // the second line, since INT_MIN - 1 does not fit an int.
    const TCase cases[] = {
        {2, 5, 3, 0, -1}, {2, 5, 2, 1, 1}, {2, 5, 2, 5, 0},
        // No overflow at the ends of the range.
        {INT_MIN, 0, 1, 0, -1}, {INT_MAX, 0, -1, 0, 1}, {0, INT_MIN, 0, INT_MAX, -1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.R1 << "," << c.C1 << " vs " << c.R2 << "," << c.C2);
        const TRDTableStoreSubRDData a(c.R1, c.C1);
        const TRDTableStoreSubRDData b(c.R2, c.C2);
        // The casts pick between two overloads of Compare, one per base type, and both have to
        // give the same order.
        const int viaStore = a.Compare(static_cast<const TRDStoreSubRDData&>(b));
        const int viaLocation = a.Compare(static_cast<const TRDLocation&>(b));
        // Reduces each result to -1, 0 or 1, because callers may rely on the sign but not on the
        // size of the number.
        EXPECT_EQ((viaStore > 0) - (viaStore < 0), c.Sign);
        EXPECT_EQ((viaLocation > 0) - (viaLocation < 0), c.Sign);
    }
    const TRDTableStoreSubRDData a(4, 7);
    const std::unique_ptr<TRDStoreSubRDData> copy = a.Duplicate();
    // Duplicate() returns a pointer to the base type. The cast succeeds only if the copy is still
    // a table location, which is what carries Row and Col.
    auto* cell = dynamic_cast<TRDTableStoreSubRDData*>(copy.get());
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->Row, 4);
    EXPECT_EQ(cell->Col, 7);
}

TEST(RDTableModel, RowsHandCellsInAndOut)
{
    TRDTableItemInfo table(1, 2, nullptr);
    TRDTableRow* row = table.Rows->Row(0);
    TRDTableCellData* first = row->GetCell(0);
    // Inserts an empty place before the second cell, so the row counts 3 with a null in the
    // middle. Code walking a row must expect nulls, since GetCell returns them as they are.
    row->InsertNil(1);
    EXPECT_EQ(row->Count(), 3);
    EXPECT_EQ(row->GetCell(1), nullptr);
    // PutCell swaps: the old cell comes back with its ownership and the place holds null. The
    // count stays at 3, as nothing is removed from the row.
    std::unique_ptr<TRDTableCellData> taken = row->PutCell(0, nullptr);
    EXPECT_EQ(taken.get(), first);
    EXPECT_EQ(row->GetCell(0), nullptr);
    TRDTableRow* other = table.Rows->Row(0);
    // Place 3 equals the count, so this appends. Here other is row 0 again, which is why the next
    // lines find the cell through row, with OwnerList set to it.
    other->InsertCellObject(3, std::move(taken));
    EXPECT_EQ(row->GetCell(3), first);
    EXPECT_EQ(first->OwnerList, row);
    // Place 9 lies beyond the 4 there are. The insertion throws before it changes the row, as the
    // unchanged count shows.
    EXPECT_THROW(row->InsertCell(9), ERichDocError);
    EXPECT_EQ(row->Count(), 4);
}

TEST(RDTableModel, DetachedCellAnswersWithoutItsTable)
{
    TRDTableItemInfo table(nullptr);
    TRDTableCellData& cell = Cell(table, 0, 0);
    TRDUndoInfo record;
    // Detaching changes what the cell points to, not who holds it: UndoOwner is set and OwnerList
    // cleared, so the cell can no longer find its table, although the row still has it in its
    // place.
    cell.DetachToUndo(&record);
    EXPECT_EQ(cell.UndoOwner, &record);
    EXPECT_EQ(cell.OwnerList, nullptr);
    EXPECT_EQ(cell.GetTable(), nullptr);
    EXPECT_EQ(cell.GetSeqList(true), nullptr);
    EXPECT_EQ(cell.GetMarkerList(true), nullptr);
    // Starts at 0 so that the expected -1 can only come from the call.
    int parent = 0;
    std::unique_ptr<TRDLocation> location;
    cell.GetParentInfo(parent, location);
    EXPECT_EQ(parent, -1);
    EXPECT_EQ(location, nullptr);
    void* control = nullptr;
    cell.DoControlAction(TRDControlAction::rdcaDestroy, 0, control);  // nowhere to go: nothing
    cell.ReattachFromUndo();
    // The row owned the cell all along. Taking it out with release() prevents the returned pointer
    // from deleting it, and the next line hands the same object back. Between the two lines nobody
    // owns the cell, so nothing that can fail belongs there.
    table.Rows->Row(0)->PutCell(0, nullptr).release();
    table.Rows->Row(0)->PutCell(0, std::unique_ptr<TRDTableCellData>(&cell));
    EXPECT_EQ(cell.GetTable(), &table);
}

TEST(RDTableModel, TheTableKindIsMadeByItsNumber)
{
    TTestTablesRichDoc viewer;
    // The item is created from its style number alone and arrives as a plain item pointer; the
    // cast proves that the number is registered for the table type. Without sizes to go by, the
    // table is 1 x 1.
    std::unique_ptr<TCustomRDItemInfo> item = CreateItemByStyleNo(TableStyleNo, viewer.DocumentData());
    auto* table = dynamic_cast<TRDTableItemInfo*>(item.get());
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->StyleNo, TableStyleNo);
    EXPECT_EQ(table->RowCount(), 1);
    EXPECT_EQ(table->ColCount(), 1);
    EXPECT_TRUE(table->GetBoolValue(0));
    for (int id : {3, 4, 5, 9, 11})
        EXPECT_TRUE(table->GetBoolValue(id)) << id;
    EXPECT_FALSE(table->GetBoolValueEx(1, nullptr));
}

TEST(RDTableModel, ExtraFileNameProperty)
{
    TRDTableItemInfo table(nullptr);
    // The count is taken before the name is set, as the test is about the increase: a file name
    // that is not empty adds one property to those written out.
    const int base = table.GetRDFExtraPropertyCount();
    QString value;
    EXPECT_TRUE(table.SetExtraStrProperty(3, QStringLiteral("背景.png")));
    EXPECT_TRUE(table.GetExtraStrProperty(3, value));
    EXPECT_EQ(value, QStringLiteral("背景.png"));
    EXPECT_EQ(table.GetRDFExtraPropertyCount(), base + 1);
}

TEST(RDTableModel, AttachingGivesCellsTheirDocument)
{
    TTableEditor editor;
    TRDTableItemInfo& table = *editor.Table;
    EXPECT_TRUE(table.TableState & TRDTableItemInfo::tsInDocument);
    EXPECT_TRUE(table.TableState & TRDTableItemInfo::tsInEditor);
    EXPECT_TRUE(table.InEditingDocument());
    EXPECT_EQ(table.GetMyItemNo(), 1);
    TRDTableCellData& cell = Cell(table, 1, 1);
    EXPECT_EQ(cell.GetParentData(), &editor.Data());
    EXPECT_EQ(cell.GetRDStyle(), &editor.Sheet);
    // The start value is the answer a detached cell would give, so the 1 expected below shows that
    // the cell really found item 1, its table.
    int parent = -1;
    std::unique_ptr<TRDLocation> location;
    cell.GetParentInfo(parent, location);
    EXPECT_EQ(parent, 1);
    // The location names the cell within the table item. Item number and location together are
    // enough to find the cell again from the document.
    auto* where = dynamic_cast<TRDTableStoreSubRDData*>(location.get());
    ASSERT_NE(where, nullptr);
    EXPECT_EQ(where->Row, 1);
    EXPECT_EQ(where->Col, 1);
    EXPECT_EQ(cell.GetOptions() & rdoClientTextWidth, 0u);
}

TEST(RDTableModel, SettersInAnEditorAreUndoable)
{
    // Set and Get are pointers to member functions, which lets one loop run the same undo and redo
    // steps over unrelated properties.
    struct TCase {
        const char* Name;
        int Value;
        bool ChangesWidth, ChangesSize;
        void (TRDTableItemInfo::*Set)(int);
        int (TRDTableItemInfo::*Get)() const;
    };
    // The two flags tell undo what has to be laid out again. A border width affects width and
    // size, vertical spacing the size but not the width, and a colour or border style neither.
    const TCase cases[] = {
        {"BorderWidth", 4, true, true, &TRDTableItemInfo::SetBorderWidth, &TRDTableItemInfo::GetBorderWidth},
        {"CellVSpacing", 9, false, true, &TRDTableItemInfo::SetCellVSpacing, &TRDTableItemInfo::GetCellVSpacing},
        {"HRuleColor", 0x00FF00, false, false, &TRDTableItemInfo::SetHRuleColor, &TRDTableItemInfo::GetHRuleColor},
        {"BorderStyle", 2, false, false, &TRDTableItemInfo::SetBorderStyleValue,
         &TRDTableItemInfo::GetBorderStyleValue},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // A new editor per case, because the test expects exactly one undo group holding one
        // record.
        TTableEditor editor;
        TRDEditRDData& data = editor.Data();
        TRDTableItemInfo& table = *editor.Table;
        const int old = (table.*c.Get)();
        (table.*c.Set)(c.Value);
        EXPECT_EQ((table.*c.Get)(), c.Value);
        EXPECT_TRUE(table.TableState & TRDTableItemInfo::tsInDocument);
        ASSERT_EQ(data.UndoList->Groups.size(), 1u);
        ASSERT_EQ(data.UndoList->Groups.back()->Records.size(), 1u);
        auto* record =
            dynamic_cast<TRDUndoModifyItemIntProperty*>(data.UndoList->Groups.back()->Records[0].get());
        ASSERT_NE(record, nullptr);
        // The record keeps the property's name, the old value and the item's number, so undo sets
        // the property by name on item 1.
        EXPECT_EQ(record->PropName, QString::fromLatin1(c.Name));
        EXPECT_EQ(record->OldValue, old);
        EXPECT_EQ(record->ItemIndex, 1);
        EXPECT_EQ(record->ChangesWidth, c.ChangesWidth);
        EXPECT_EQ(record->ChangesSize, c.ChangesSize);

        data.UndoList->Undo(data);
        EXPECT_EQ((table.*c.Get)(), old);
        // Undo changes the table in place and does not swap in another object, so pointers to it
        // stay good.
        EXPECT_EQ(data.ItemAt(1), &table);
        data.RedoList->Redo(data);
        EXPECT_EQ((table.*c.Get)(), c.Value);
        // The second undo works only if Redo put a record back on the undo list.
        data.UndoList->Undo(data);
        EXPECT_EQ((table.*c.Get)(), old);
        EXPECT_TRUE(table.TableState & TRDTableItemInfo::tsInDocument);
    }
}

TEST(RDTableModel, CellPaddingInAnEditorRecordsBothPaddings)
{
    TTableEditor editor;
    TRDEditRDData& data = editor.Data();
    TRDTableItemInfo& table = *editor.Table;
    table.SetCellPadding(3);
    EXPECT_EQ(table.GetCellHPadding(), 3);
    EXPECT_EQ(table.GetCellVPadding(), 3);
    // Counts records over all groups, so the test does not depend on whether the two paddings
    // share one group. Setting 3 over 1 leaves one record for each padding.
    size_t records = 0;
    for (const auto& group : data.UndoList->Groups)
        records += group->Records.size();
    EXPECT_EQ(records, 2u);
    // The same value again records nothing.
    table.SetCellPadding(3);
    size_t after = 0;
    for (const auto& group : data.UndoList->Groups)
        after += group->Records.size();
    EXPECT_EQ(after, records);
    // Each undo takes a group off the list, which ends the loop. Both paddings must be back at 1,
    // hence the check of the horizontal one besides the mean.
    while (!data.UndoList->Groups.empty())
        data.UndoList->Undo(data);
    EXPECT_EQ(table.GetCellPadding(), 1);
    EXPECT_EQ(table.GetCellHPadding(), 1);
}

TEST(RDTableModel, UndoLimitZeroStillSets)
{
    TTableEditor editor;
    // With room for no groups, undo counts as switched off and there is no item number to record.
    // The setter must still store its value, since recording and setting are separate steps.
    editor.Data().UndoList->MaxGroupCount = 0;
    EXPECT_FALSE(editor.Table->UndoEnabled());
    EXPECT_EQ(editor.Table->GetUndoItemNo(), -1);
    editor.Table->SetBestWidth(-50);
    EXPECT_EQ(editor.Table->GetBestWidth(), -50);
    EXPECT_TRUE(editor.Data().UndoList->Groups.empty());
}

namespace {

// A w x h bitmap whose left half is left and right half right.
std::unique_ptr<TGraphic> ModelTwoColourPicture(int w, int h, QColor left, QColor right)
{
    // The whole picture gets the right colour first, then the columns below w / 2 are painted
    // over. With an odd width the middle column therefore stays in the right colour.
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(right);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w / 2; ++x)
            image.setPixel(x, y, left.rgb());
    auto graphic = std::make_unique<TBitmapGraphic>();
    graphic->Assign(image);
    return graphic;
}

}  // namespace

TEST(RDTableModel, CellContentOriginAndOffsetsFollowTheTablesPlace)
{
    TTableEditor editor;
    TRDTableItemInfo& table = *editor.Table;
    TRDTableCellData& cell = Cell(table, 1, 0);
    cell.Left = 10;
    cell.Top = 20;
    cell.Height = 51;
    table.ClientLeft = 100;
    table.ClientTop = 50;
    // Top-aligned row: the content starts inside the padding (1).
    EXPECT_EQ(cell.GetHOffset(), -111);
    EXPECT_EQ(cell.GetVOffset(), -71);
    int ix = 0, iy = 0, ox = 0, oy = 0;
    ASSERT_TRUE(editor.Data().GetItemCoords(1, ix, iy));
    editor.Data().GetOrigin(ox, oy);
    int x = 0, y = 0;
    cell.GetOrigin(x, y);
    // The origin is built from the document's origin and the item's coordinates, plus 10 + 1 and
    // 20 + 1. The client position of 100 and 50 written above plays no part in it.
    EXPECT_EQ(x, ox + ix + 11);
    EXPECT_EQ(y, oy + iy + 21);
    cell.GetPointOrigin(x, y);
    editor.Data().GetPointOrigin(ox, oy);
    EXPECT_EQ(x, ox + ix + 11);
    EXPECT_EQ(y, oy + iy + 21);
    // Centred: (51 - 20) div 2 - 1 = 14 further down.
    cell.VAlign = TRDCellVAlign::rdcMiddle;
    cell.DocumentHeight = 20;
    EXPECT_EQ(cell.GetVOffset(), -85);
    cell.GetOrigin(x, y);
    EXPECT_EQ(y, oy + iy + 35);
    // Invalidating a cell refreshes the table's client position first.
    cell.PrepareInvalidate();
    int cx = 0, cy = 0;
    ASSERT_TRUE(editor.Data().GetItemClientCoords(1, cx, cy));
    EXPECT_EQ(table.ClientLeft, cx);
    EXPECT_EQ(table.ClientTop, cy);
    // A detached cell has no place.
    TRDTableItemInfo detached(1, 1, nullptr);
    Cell(detached, 0, 0).Left = 30;
    // x and y still hold the earlier results, so the zeros have to be written by the call; the
    // cell's Left of 30 is ignored.
    Cell(detached, 0, 0).GetOrigin(x, y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
}

TEST(RDTableModel, ParagraphBackgroundOfACell)
{
    constexpr TColor green = TColor(0x00FF00), red = TColor(0x0000FF), blue = TColor(0xFF0000);
    // Names the one source of background that a case sets up. The first six end in a colour and
    // the last four in a bitmap.
    enum Setup { ParaColour, Selected, CellColour, TableColour, TableParaColour, Nothing, CellPicture,
                 TablePictureLeft, TablePictureRight, DocumentPicture };
    struct Case {
        const char* What;
        Setup How;
        bool Bitmap;
        QColor Pixel;  // at (0, 0) of the bitmap
    };
    const std::vector<Case> cases = {
        {"the item's paragraph colour", ParaColour, false, {}},
        {"a selected cell", Selected, false, {}},
        {"the cell colour", CellColour, false, {}},
        {"the table colour through a transparent cell", TableColour, false, {}},
        {"the table's paragraph colour", TableParaColour, false, {}},
        {"the document's colour", Nothing, false, {}},
        {"the cell's picture", CellPicture, true, Qt::red},
        {"the table's picture where the cell starts (left half)", TablePictureLeft, true, Qt::red},
        {"the table's picture shifted by the cell's left (right half)", TablePictureRight, true, Qt::blue},
        {"the picture of the document holding the table", DocumentPicture, true, Qt::red},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        TTableEditor editor;
        TRDTableItemInfo& table = *editor.Table;
        TRDTableCellData& cell = Cell(table, 0, 1);
        cell.Width = 40;
        cell.Height = 20;
        // Makes sure paragraph style 1 exists. It becomes the green one, while items stay in style
        // 0 unless a case moves them, so green shows up just where it is asked for.
        while (editor.Sheet.ParaStyles().Count() < 2)
            editor.Sheet.ParaStyles().Add();
        editor.Sheet.ParaStyles().Items(1)->Background.Color = green;
        table.BeforePropertyChange();
        // A new table has the colour clWindow, which would answer for the cell before the table's
        // paragraph or the document is asked. Clearing it lets those later sources through.
        table.SetColor(clNone);
        table.AfterPropertyChange();
        TColor expected = clNone;
        switch (c.How) {
        case ParaColour:
            cell.ItemAt(0)->ParaNo = 1;
            expected = green;
            break;
        case Selected:
            cell.ShownSelected = true;
            // The cell gets a colour of its own as well, to show that the selection colour goes
            // before it.
            cell.Color = red;
            expected = editor.Sheet.SelColor;
            break;
        case CellColour:
            cell.Color = red;
            expected = red;
            break;
        case TableColour:
            table.BeforePropertyChange();
            table.SetColor(blue);
            table.AfterPropertyChange();
            expected = blue;
            break;
        case TableParaColour:
            table.ParaNo = 1;
            expected = green;
            break;
        case Nothing:
            expected = editor.Data().GetColor();
            break;
        case CellPicture: {
            std::unique_ptr<TGraphic> picture = Graphic<TBitmapGraphic>(Encoded("BMP", Qt::red));
            // The cell keeps a copy, so the local picture may be destroyed at the end of this
            // block, before the background is asked for.
            cell.SetBackgroundImage(picture.get());
            cell.SetBackgroundStyle(TRDItemBackgroundStyle::rdbsStretched);
            break;
        }
        case TablePictureLeft:
        case TablePictureRight: {
            std::unique_ptr<TGraphic> picture = ModelTwoColourPicture(20, 10, Qt::red, Qt::blue);
            table.SetBackgroundImageEx(picture.get());
            table.BeforePropertyChange();
            table.SetBackgroundStyleValue(int(TRDItemBackgroundStyle::rdbsTiled));
            table.AfterPropertyChange();
            // The 20 pixel wide picture is red in columns 0 to 9 and blue from 10 on. With Left 0
            // the 5 x 5 bitmap shows columns 0 to 4, all red; with Left 10 it shows columns 10 to
            // 14, all blue.
            cell.Left = c.How == TablePictureRight ? 10 : 0;
            break;
        }
        case DocumentPicture: {
            std::unique_ptr<TGraphic> picture = Graphic<TBitmapGraphic>(Encoded("BMP", Qt::red));
            ASSERT_NE(editor.Background(), nullptr);
            editor.Background()->AssignImage(picture.get());
            editor.Background()->Style = TBackgroundStyle::bsTiled;
            break;
        }
        }
        QRect rect(0, 0, 5, 5);
        bool hasBitmap = false;
        QImage bitmap;
        TColor color = clNone;
        // The answer is either a bitmap or a colour, and hasBitmap tells which of the two to read.
        // For the picture cases expected stays clNone and is not compared.
        cell.GetParaBackground(0, rect, hasBitmap, bitmap, color, false);
        EXPECT_EQ(hasBitmap, c.Bitmap);
        if (!c.Bitmap) {
            EXPECT_EQ(color, expected);
            continue;
        }
        ASSERT_EQ(bitmap.size(), QSize(5, 5));
        EXPECT_EQ(QColor(bitmap.pixel(0, 0)), c.Pixel);
        // Checking the opposite corner too shows that the bitmap is filled to its end.
        EXPECT_EQ(QColor(bitmap.pixel(4, 4)), c.Pixel);
    }
}

TEST(RDTableModel, CellMinimumWidth)
{
    TTableEditor editor;
    TRDTableCellData& cell = Cell(*editor.Table, 0, 0);
    while (editor.Sheet.ParaStyles().Count() < 2)
        editor.Sheet.ParaStyles().Add();
    TParaInfo* para = editor.Sheet.ParaStyles().Items(1);
    // Three different numbers, so that leaving one out would show: 5 + 7 + 11 = 23. At 192 pixels
    // per inch each doubles, which gives 46.
    para->FirstIndent = 5;
    para->LeftIndent = 7;
    para->RightIndent = 11;
    cell.ItemAt(0)->ParaNo = 1;
    // An empty cell needs its paragraph's indents, scaled to the device.
    EXPECT_EQ(cell.GetMinWidth(nullptr, nullptr), 23);
    TRDResolutionInfo printer;
    printer.DevicePpiX = printer.DevicePpiY = 192;
    EXPECT_EQ(cell.GetMinWidth(&printer, nullptr), 46);
    // With text: the widest line the content needs.
    cell.Clear();
    cell.AddTextConverted("xyz", 0, 0, TRDTag());
    const int text = cell.GetMinWidth(nullptr, nullptr);
    EXPECT_GT(text, 0);
    // The text is the cell's single item, so its longest line is as wide as the stretch from item
    // 0 to the end.
    EXPECT_EQ(text, cell.WidthFromItemToEnd(0, nullptr, nullptr));
    // Without items: nothing.
    cell.Clear();
    // With no item there is no paragraph either, so not even indents count.
    EXPECT_EQ(cell.GetMinWidth(nullptr, nullptr), 0);
}

TEST(RDTableModel, ChoosingAndReleasingCells)
{
    TTableEditor editor;
    TRDTableItemInfo& table = *editor.Table;
    TRDEditRDData& data = editor.Data();
    // In an editor the chosen cell is edited in place: the document answers
    // the cell's active document, the cell editor's.
    table.ChooseCell(1, 0);
    int editedRow = -1, editedCol = -1;
    EXPECT_NE(TableEditor(table).GetEditedCell(editedRow, editedCol), nullptr);
    EXPECT_EQ(editedRow, 1);
    EXPECT_EQ(editedCol, 0);
    EXPECT_EQ(data.GetChosenSubData(), Cell(table, 1, 0).GetActiveData());
    EXPECT_EQ(data.GetChosenSubItem(), &table);
    EXPECT_EQ(table.ChosenRow, 1);
    EXPECT_EQ(table.ChosenCol, 0);
    // The document's selection is the table as one item.
    int s = -1, so = -1, e = -1, eo = -1;
    // The bounds are item numbers of the outer document. Both ends are 1, the table's own number,
    // whichever cell is being edited inside it.
    data.GetSelectionBounds(s, so, e, eo, true);
    EXPECT_EQ(s, 1);
    EXPECT_EQ(e, 1);
    // Another cell takes over.
    table.ChooseCell(0, 1);
    // The row and column still hold the previous cell, so the 0 and 1 expected next show that the
    // cell editor moved.
    EXPECT_NE(TableEditor(table).GetEditedCell(editedRow, editedCol), nullptr);
    EXPECT_EQ(editedRow, 0);
    EXPECT_EQ(editedCol, 1);
    EXPECT_EQ(data.GetChosenSubData(), Cell(table, 0, 1).GetActiveData());
    EXPECT_EQ(table.ChosenRow, 0);
    EXPECT_EQ(table.ChosenCol, 1);
    // Deselecting the chosen cell releases it in the document and the table.
    Cell(table, 0, 1).Deselect();
    EXPECT_EQ(data.GetChosenSubData(), nullptr);
    EXPECT_EQ(table.ChosenRow, -1);
    EXPECT_EQ(table.ChosenCol, -1);

    // A nested document chosen inside a cell makes that cell the chosen one
    // of its table; unchoosing it tells the item holding it.
    TRDTableItemInfo inner(1, 1, nullptr);
    // Written by hand because inner belongs to no document and no call has chosen its cell. It
    // gives the later release something to reset.
    inner.ChosenRow = inner.ChosenCol = 0;
    TRDTableCellData& outer = Cell(table, 1, 1);
    outer.ChooseSubData(&Cell(inner, 0, 0), &inner);
    EXPECT_EQ(table.ChosenRow, 1);
    EXPECT_EQ(table.ChosenCol, 1);
    EXPECT_EQ(outer.GetChosenSubData(), &Cell(inner, 0, 0));
    EXPECT_EQ(outer.GetChosenSubItem(), &inner);
    // Naming a document that is not the chosen one is ignored, so a late call from another cell
    // cannot undo the current choice.
    outer.UnchooseSubData(&Cell(table, 0, 0));  // not the chosen one
    EXPECT_EQ(outer.GetChosenSubData(), &Cell(inner, 0, 0));
    // Clears both pointers in the outer cell and resets inner's chosen cell to -1. It also has to
    // happen before the test ends: inner is declared after the editor and destroyed before it, and
    // the cell would be left pointing at it.
    outer.UnchooseSubData(&Cell(inner, 0, 0));
    EXPECT_EQ(outer.GetChosenSubData(), nullptr);
    EXPECT_EQ(outer.GetChosenSubItem(), nullptr);
    EXPECT_EQ(inner.ChosenRow, -1);
}

TEST(RDTableModel, FocusedItemOfACellIsTheTablesFocusedCell)
{
    TTableEditor editor;
    TRDTableItemInfo& table = *editor.Table;
    // One call on the cell sets three levels: item 0 in the cell, cell (1, 0) in the table and
    // item 1, the table, in the document.
    Cell(table, 1, 0).SetFocusedItem(0);
    EXPECT_EQ(Cell(table, 1, 0).TCustomRDFormattedData::FocusedItemNo, 0);
    EXPECT_EQ(table.FocusRow, 1);
    EXPECT_EQ(table.FocusCol, 0);
    EXPECT_EQ(editor.Data().TCustomRDFormattedData::FocusedItemNo, 1);
}

TEST(RDTableModel, EveryTableRegistersTheSelectionCursors)
{
    // The first table is destroyed before the second is made. The second round shows that the
    // cursors are still complete when they are asked for again.
    for (int round = 0; round < 2; ++round) {
        TRDTableItemInfo table(nullptr);
        // The row arrow points right, the column arrow down; inside is just behind the tip.
        struct Arrow {
            int Id;
            QPoint Hot, Inside;
        };
        // Inside lies two pixels behind the tip: (24, 10) to (22, 10) for the arrow to the right,
        // (10, 24) to (10, 22) for the one pointing down. An arrow drawn the wrong way round would
        // miss its hot spot.
        for (const Arrow& arrow : {Arrow{104, {24, 10}, {22, 10}}, Arrow{105, {10, 24}, {10, 22}}}) {
            const int id = arrow.Id;
            const QPoint hot = arrow.Hot;
            ASSERT_TRUE(CursorRegistered(id));
            const QCursor cursor = ScreenCursor(id);
            EXPECT_EQ(cursor.shape(), Qt::BitmapCursor);
            EXPECT_EQ(cursor.hotSpot(), hot);
            const QImage image = cursor.pixmap().toImage();
            ASSERT_FALSE(image.isNull());
            // The tip is drawn; the corner is see-through.
            EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
            // Any alpha above 0 will do, so a smoothed edge passes as well as a solid one.
            EXPECT_GT(qAlpha(image.pixel(arrow.Inside)), 0);
        }
    }
}
