// What the documents holding a table ask of it: jumps in cells, keyboard
// focus through cells, enumeration of cells and choosing a cell.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QVBoxLayout>

#include "RDFocusBox.h"
#include "RDTableTestSupport.h"
#include "items/RDControlItems.h"
#include "table-editing/RDTableEditor.h"
#include "table-editing/RDTableInplace.h"
#include "tables/RDTable.h"
#include "RDTablesTestControls.h"


// Style 0 plain, style 1 red hypertext; Courier New 15 pt.
class TServicesSheet : public TRDStyle {
public:
    TServicesSheet()
    {
        for (int i = 0; i < 2; ++i) {
            TFontInfo* f = i < TextStyles().Count() ? TextStyles().Items(i) : TextStyles().Add();
            f->FontName = QStringLiteral("Courier New");
            f->Size = 15;
            f->Jump = i == 1;
            f->Color = i == 1 ? TColor(0x0000FF) : clBlack;
            f->Unicode = false;
        }
        Color = clWhite;
    }
};

// A shown viewer; the table is added by each test.
class TServicesViewer : public TTestTablesRichDoc {
public:
    explicit TServicesViewer(TRDStyle* sheet, QWidget* parent = nullptr) : TTestTablesRichDoc(parent)
    {
        SetBorderStyle(TBorderStyle::bsNone);
        SetHScrollVisible(false);
        SetVScrollVisible(false);
        SetStyle(sheet);
        resize(400, 300);
    }
    TRichDocRDData& Data() { return *DocumentData(); }
    TRDTableItemInfo* AddTable(int rows, int cols)
    {
        auto table = std::make_unique<TRDTableItemInfo>(rows, cols, &Data());
        TRDTableItemInfo* result = table.get();
        Data().AddItem(QByteArray(), std::move(table));
        return result;
    }
};

namespace {

// Where a draw item of a cell's document stands in the control's client area.
QRect ServicesCellDrawRect(TCustomRDFormattedData& owner, TRDTableItemInfo& table, int row, int col, int itemNo)
{
    const int tableNo = owner.IndexOfItem(&table);
    QPoint origin;
    for (int i = 0; i < owner.DrawItems.Count(); ++i)
        if (owner.DrawItems[i]->ItemNo == tableNo) {
            origin = QPoint(owner.DrawItems[i]->Left - owner.GetHOffset(), owner.DrawItems[i]->Top - owner.GetVOffset());
            break;
        }
    TRDTableCellData& cell = TableCell(table, row, col);
    for (int d = 0; d < cell.DrawItems.Count(); ++d)
        if (cell.DrawItems[d]->ItemNo == itemNo) {
            const TRDDrawLineInfo& di = *cell.DrawItems[d];
            return QRect(origin.x() + cell.Left + table.GetCellHPadding() + di.Left,
                         origin.y() + cell.Top + table.GetCellVPadding() + cell.GetContentVOffset() + di.Top, di.Width,
                         di.Height);
        }
    ADD_FAILURE() << "no draw item of item " << itemNo << " in cell (" << row << ", " << col << ")";
    return {};
}

// Merges by hand: the cell at (row, col) spans rows x cols.
void ServicesMerge(TRDTableItemInfo& table, int row, int col, int rows, int cols)
{
    for (int r = row; r < row + rows; ++r)
        for (int c = col; c < col + cols; ++c)
            if (r != row || c != col)
                table.Rows->Row(r)->PutCell(c, nullptr);
    TableCell(table, row, col).RowSpan = rows;
    TableCell(table, row, col).ColSpan = cols;
}

using TServicesCells = std::vector<std::pair<int, int>>;

// Every cell the enumeration walks from position first on with position next.
TServicesCells ServicesWalk(const TRDTableItemInfo& table, int first, int next)
{
    TServicesCells cells;
    std::unique_ptr<TRDStoreSubRDData> store;
    for (TCustomRDData* sub = table.EnumSubDocuments(store, first); sub; sub = table.EnumSubDocuments(store, next)) {
        const auto* place = dynamic_cast<const TRDTableStoreSubRDData*>(store.get());
        if (!place) {
            ADD_FAILURE() << "no cell place in the store";
            break;
        }
        EXPECT_EQ(sub, table.GetCell(place->Row, place->Col));
        cells.emplace_back(place->Row, place->Col);
        if (cells.size() > 100)
            break;
    }
    return cells;
}

}  // namespace

// Links in cells carry the numbers after the links before the table, and
// those after the table follow them; clicking one in a viewer fires its number.
TEST(RDTableServices, JumpsInCellsAreNumberedInReadingOrderAndFireWhenClicked)
{
    TServicesSheet sheet;
    TServicesViewer v(&sheet);
    v.AddTextInNewParagraph(QStringLiteral("go"), 1, 0);
    TRDTableItemInfo* table = v.AddTable(2, 2);
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 2; ++c)
            TableCell(*table, r, c).Clear();
    TableCell(*table, 0, 0).AddTextConverted("x", 0, 0, TRDTag());
    TableCell(*table, 0, 0).AddTextConverted("aa", 1, 0, TRDTag());
    TableCell(*table, 1, 0).AddTextConverted("bb", 1, 0, TRDTag());
    TableCell(*table, 1, 1).AddTextConverted("cc", 1, 0, TRDTag());
    v.AddTextInNewParagraph(QStringLiteral("end"), 1, 0);
    v.SetFirstJumpNo(10);
    v.show();
    v.FormatDocument();
    std::vector<int> jumps;
    v.OnJump = [&](QObject*, int id) { jumps.push_back(id); };

    struct TLink {
        int Row, Col, ItemNo;  // Row -1: a link of the viewer's own document
        int Number;
    };
    const std::vector<TLink> links = {
        {-1, -1, 0, 10}, {0, 0, 1, 11}, {1, 0, 0, 12}, {1, 1, 0, 13}, {-1, -1, 2, 14},
    };
    const QImage shown = v.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    for (const TLink& link : links) {
        SCOPED_TRACE(testing::Message() << "link " << link.Number);
        QRect rect;
        TCustomRDItemInfo* item = nullptr;
        if (link.Row < 0) {
            item = v.Data().ItemAt(link.ItemNo);
            const int d = v.Data().FirstDrawItemOfItem(link.ItemNo);
            const TRDDrawLineInfo& di = *v.Data().DrawItems[d];
            rect = QRect(di.Left - v.Data().GetHOffset(), di.Top - v.Data().GetVOffset(), di.Width, di.Height);
        } else {
            item = TableCell(*table, link.Row, link.Col).ItemAt(link.ItemNo);
            rect = ServicesCellDrawRect(v.Data(), *table, link.Row, link.Col, link.ItemNo);
        }
        EXPECT_EQ(item->JumpIndex + v.GetFirstJumpNo(), link.Number);
        // The link's text is painted where its area is.
        int red = 0;
        for (int y = rect.top(); y <= rect.bottom(); ++y)
            for (int x = rect.left(); x <= rect.right(); ++x)
                red += (shown.pixel(x, y) & 0xFFFFFF) == 0xFF0000;
        EXPECT_GT(red, 0) << "no red text in the link's area";
        jumps.clear();
        QTest::mouseClick(v.viewport(), Qt::LeftButton, {}, rect.center());
        EXPECT_EQ(jumps, std::vector<int>{link.Number});
    }
    // A click on the plain text of a cell fires nothing.
    jumps.clear();
    QTest::mouseClick(v.viewport(), Qt::LeftButton, {}, ServicesCellDrawRect(v.Data(), *table, 0, 0, 0).center());
    EXPECT_TRUE(jumps.empty());
}

// Over a grid with merged cells the enumeration visits each cell once in
// reading order, backwards from the last, and answers the corners of the
// cell selection or the chosen cell.
TEST(RDTableServices, EnumerationOverMergedCells)
{
    // 3 x 3:  A A B      (0,0) spans two columns
    //         C D D      (1,1) spans 2 x 2; (2,2) is covered
    //         E D D
    TTableEditor editor(3, 3);
    TRDTableItemInfo& table = *editor.Table;
    ServicesMerge(table, 0, 0, 1, 2);
    ServicesMerge(table, 1, 1, 2, 2);
    const TServicesCells reading = {{0, 0}, {0, 2}, {1, 0}, {1, 1}, {2, 0}};
    EXPECT_EQ(ServicesWalk(table, 0, 4), reading);
    // The last position is covered by D, which stands before E: the walk
    // backwards starts at the last cell standing, so that none is missed.
    EXPECT_EQ(ServicesWalk(table, 1, 5), TServicesCells(reading.rbegin(), reading.rend()));

    // The corners: no selection and nothing chosen, then a selection.
    std::unique_ptr<TRDStoreSubRDData> store;
    EXPECT_EQ(table.EnumSubDocuments(store, 2), nullptr);
    EXPECT_EQ(table.EnumSubDocuments(store, 3), nullptr);
    struct TCase {
        int Row, Col, RowOffset, ColOffset;
        std::pair<int, int> BottomRight, TopLeft;
    };
    const std::vector<TCase> cases = {
        {0, 2, 1, -1, {1, 1}, {0, 0}},  // corners fall into merged cells
        {2, 0, -1, 0, {2, 0}, {1, 0}},
        {1, 0, 1, 2, {1, 1}, {1, 0}},   // the far corner (2, 2) is covered
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "selection from (" << c.Row << ", " << c.Col << ")");
        table.SelectCells(c.Row, c.Col, c.ColOffset, c.RowOffset);
        ASSERT_TRUE(table.HasSelectionInside());
        EXPECT_EQ(ServicesWalk(table, 2, -1), TServicesCells{c.BottomRight});
        EXPECT_EQ(ServicesWalk(table, 3, -1), TServicesCells{c.TopLeft});
        table.ClearCellSelection();
    }
    // Without a selection the chosen cell answers both, moved to the cell
    // covering its position.
    table.ChosenRow = 2;
    table.ChosenCol = 2;
    EXPECT_EQ(ServicesWalk(table, 2, -1), (TServicesCells{{1, 1}}));
    EXPECT_EQ(ServicesWalk(table, 3, -1), (TServicesCells{{1, 1}}));
    table.ChosenRow = 5;
    EXPECT_EQ(table.EnumSubDocuments(store, 3), nullptr) << "a chosen cell outside the table is forgotten";
    EXPECT_EQ(table.ChosenRow, -1);
    // Next and previous without a place, and at the ends.
    store.reset();
    EXPECT_EQ(table.EnumSubDocuments(store, 4), nullptr);
    store = std::make_unique<TRDTableStoreSubRDData>(2, 0);
    EXPECT_EQ(table.EnumSubDocuments(store, 4), nullptr);
    store = std::make_unique<TRDTableStoreSubRDData>(0, 0);
    EXPECT_EQ(table.EnumSubDocuments(store, 5), nullptr);
    // A place outside the grid (left from rows deleted since) counts from
    // the nearer end.
    store = std::make_unique<TRDTableStoreSubRDData>(-3, 7);
    EXPECT_EQ(table.EnumSubDocuments(store, 4), table.GetCell(0, 0));
    store = std::make_unique<TRDTableStoreSubRDData>(9, 0);
    EXPECT_EQ(table.EnumSubDocuments(store, 5), table.GetCell(2, 0));
    store = std::make_unique<TRDTableStoreSubRDData>(9, 0);
    EXPECT_EQ(table.EnumSubDocuments(store, 4), nullptr);
}

// Tab walks the focusable items of the viewer and of its table's cells in
// reading order, Shift+Tab back; a control in a cell is found by the table.
class RDTableServicesFocus : public ::testing::Test {
protected:
    RDTableServicesFocus()
    {
        auto* layout = new QVBoxLayout(&Window);
        Doc = new TServicesViewer(&Sheet, &Window);
        After = new QLineEdit(&Window);
        layout->addWidget(Doc);
        layout->addWidget(After);
        Doc->AddTextInNewParagraph(QStringLiteral("text"), 0, 0);
        Doc->Data().AddItem("", new TFocusBox(&Doc->Data(), true, &Log, 1));
        // 2 x 2: boxes 2 and 3 in cell (0, 1), none in (1, 0) but one that
        // takes no focus, 4 in (1, 1); box 5 after the table.
        Table = Doc->AddTable(2, 2);
        for (int r = 0; r < 2; ++r)
            for (int c = 0; c < 2; ++c)
                TableCell(*Table, r, c).Clear();
        auto box = [&](int row, int col, bool takes, int id) {
            TRDTableCellData& cell = TableCell(*Table, row, col);
            cell.AddItem("", new TFocusBox(&cell, takes, &Log, id));
        };
        box(0, 1, true, 2);
        box(0, 1, true, 3);
        box(1, 0, false, 9);
        box(1, 1, true, 4);
        Doc->Data().AddItem("", new TFocusBox(&Doc->Data(), true, &Log, 5));
        Doc->SetTabNavigation(TRDTabNavigationType::rdtnTab);
        Window.show();
        QApplication::setActiveWindow(&Window);
        Doc->FormatDocument();
    }
    // The id of the focused box; 0 when none.
    int FocusedBox()
    {
        TRichDocRDData& data = Doc->Data();
        TCustomRDFormattedData* holder = data.FocusedItemData;
        const int itemNo = data.TRDControlData::FocusedItemNo;
        if (!holder || itemNo < 0 || itemNo >= holder->ItemCount())
            return 0;
        auto* box = dynamic_cast<TFocusBox*>(holder->ItemAt(itemNo));
        return box ? box->Id : -1;
    }

    std::vector<std::string> Log;
    TServicesSheet Sheet;
    QWidget Window;
    TServicesViewer* Doc = nullptr;
    QLineEdit* After = nullptr;
    TRDTableItemInfo* Table = nullptr;
};

TEST_F(RDTableServicesFocus, TabWalksThroughTheCellsAndBack)
{
    Doc->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), Doc);
    std::vector<int> walked;
    for (int i = 0; i < 5; ++i) {
        QTest::keyClick(Doc, Qt::Key_Tab);
        walked.push_back(FocusedBox());
    }
    EXPECT_EQ(walked, (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(Table->FocusRow, -1) << "the focus left the table";
    std::vector<int> back;
    for (int i = 0; i < 4; ++i) {
        QTest::keyClick(Doc, Qt::Key_Backtab, Qt::ShiftModifier);
        back.push_back(FocusedBox());
        if (back.back() == 3) {
            EXPECT_EQ(Table->FocusRow, 0);
            EXPECT_EQ(Table->FocusCol, 1);
        }
    }
    EXPECT_EQ(back, (std::vector<int>{4, 3, 2, 1}));
    // Round again: a cell entered anew starts at its first box, not after the
    // one it had focused before.
    walked.clear();
    for (int i = 0; i < 4; ++i) {
        QTest::keyClick(Doc, Qt::Key_Tab);
        walked.push_back(FocusedBox());
    }
    EXPECT_EQ(walked, (std::vector<int>{2, 3, 4, 5}));
    // Past the last box: the next widget.
    QTest::keyClick(Doc, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), After);
}

TEST_F(RDTableServicesFocus, AControlInACellIsFoundAndTheFocusMovesOnFromIt)
{
    auto* edit = new QLineEdit;
    edit->resize(60, 20);
    TRDTableCellData& cell = TableCell(*Table, 1, 0);
    cell.AddItem("", new TRDControlItemInfo(&cell, edit, TRDItemVAlign::ivaBaseline));
    Doc->FormatDocument();

    int row = -1, col = -1, itemNo = -1;
    EXPECT_EQ(Table->FindControlCell(edit, row, col, itemNo), &cell);
    EXPECT_EQ((std::vector<int>{row, col, itemNo}), (std::vector<int>{1, 0, 1}));
    EXPECT_TRUE(Table->OwnsControl(edit));
    EXPECT_FALSE(Table->OwnsControl(After));
    EXPECT_EQ(Doc->Data().IndexOfControl(edit), Doc->Data().IndexOfItem(Table));

    TCustomRDData* top = nullptr;
    int topItemNo = -1;
    ASSERT_TRUE(Table->AdjustFocusToControl(edit, top, topItemNo));
    EXPECT_EQ(top, &cell);
    EXPECT_EQ(topItemNo, 1);
    EXPECT_EQ(Table->FocusRow, 1);
    EXPECT_EQ(Table->FocusCol, 0);
    // From the control the walk goes on after it: box 4, then back to it.
    TCustomRDData* next = nullptr;
    int nextNo = -1;
    ASSERT_TRUE(Table->MoveFocus(true, next, nextNo));
    EXPECT_EQ(next, Table->GetCell(1, 1));
    EXPECT_EQ(nextNo, 0);
    ASSERT_TRUE(Table->MoveFocus(false, next, nextNo));
    EXPECT_EQ(next, &cell);
    EXPECT_EQ(nextNo, 1);
    Table->ClearFocus();
    EXPECT_EQ(Table->FocusRow, -1);
}

// Choosing a cell selects the table as one item in the viewer's document,
// keeps the cell's own selection and is undone by unchoosing.
TEST(RDTableServices, ChoosingAndUnchoosingACell)
{
    TServicesSheet sheet;
    TServicesViewer v(&sheet);
    v.AddTextInNewParagraph(QStringLiteral("before"), 0, 0);
    TRDTableItemInfo* table = v.AddTable(2, 2);
    TRDTableCellData& cell = SetCellText(*table, 1, 1, "hello");
    v.show();
    v.FormatDocument();
    const int tableNo = v.Data().IndexOfItem(table);

    cell.SetSelectionBounds(0, 2, 0, 4);
    TRDTableStoreSubRDData place(1, 1);
    EXPECT_EQ(table->ChooseSubDocument(place), &cell);
    EXPECT_EQ(v.Data().GetChosenSubData(), &cell);
    EXPECT_EQ(v.Data().GetChosenSubItem(), table);
    EXPECT_EQ((std::vector<int>{table->ChosenRow, table->ChosenCol}), (std::vector<int>{1, 1}));
    int s = -1, so = -1, e = -1, eo = -1;
    v.Data().GetSelectionBounds(s, so, e, eo, true);
    EXPECT_EQ((std::vector<int>{s, so, e, eo}), (std::vector<int>{tableNo, 1, tableNo, 1}));
    cell.GetSelectionBounds(s, so, e, eo, true);
    EXPECT_EQ((std::vector<int>{s, so, e, eo}), (std::vector<int>{0, 2, 0, 4})) << "the cell keeps its selection";
    EXPECT_TRUE(table->ChosenCellHasSelection());

    // The chosen cell's enumeration corner.
    std::unique_ptr<TRDStoreSubRDData> store;
    EXPECT_EQ(table->EnumSubDocuments(store, 3), &cell);

    table->UnchooseCell();
    EXPECT_EQ(v.Data().GetChosenSubData(), nullptr);
    EXPECT_EQ(table->ChosenRow, -1);
    EXPECT_FALSE(cell.DataSelectionExists()) << "the released cell is deselected";
    EXPECT_FALSE(table->ChosenCellHasSelection());

    // A place outside the table chooses nothing.
    TRDTableStoreSubRDData outside(2, 0);
    EXPECT_EQ(table->ChooseSubDocument(outside), nullptr);
    EXPECT_EQ(v.Data().GetChosenSubData(), nullptr);
}

// In a read-only editor a cell edited in place keeps the numbers its links
// have while it is closed: they follow the links before it, and a click on
// one in the cell editor fires its number, from the moment it opens.
TEST(RDTableServices, JumpsOfAnEditedCellKeepTheirNumbers)
{
    for (const bool renumbered : {false, true}) {
        SCOPED_TRACE(renumbered ? "document numbered its jumps again" : "just opened");
        TTableEditor ed(2, 2);
        TFontInfo* jump = ed.Sheet.TextStyles().Items(2);
        jump->Jump = true;
        jump->Color = TColor(0x0000FF);
        TRDEditRDData& data = ed.Data();
        data.Clear();
        data.AddTextConverted("go", 2, 0, TRDTag());
        auto owned = std::make_unique<TRDTableItemInfo>(2, 2, &data);
        TRDTableItemInfo* t = owned.get();
        data.AddItem(QByteArray(), std::move(owned));
        data.AddTextConverted("end", 2, 0, TRDTag());
        ed.Table = t;
        for (int r = 0; r < 2; ++r)
            for (int c = 0; c < 2; ++c)
                TableCell(*t, r, c).Clear();
        TableCell(*t, 0, 1).AddTextConverted("aa", 2, 0, TRDTag());
        TableCell(*t, 1, 0).AddTextConverted("x", 0, 0, TRDTag());
        TableCell(*t, 1, 0).AddTextConverted("bb", 2, 0, TRDTag());
        TableCell(*t, 1, 1).AddTextConverted("cc", 2, 0, TRDTag());
        ed.SetFirstJumpNo(20);
        ed.SetReadOnly(true);
        ed.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&ed));
        ed.FormatDocument();
        std::vector<int> jumps;
        ed.OnJump = [&](QObject*, int id) { jumps.push_back(id); };
        // Closed: go 20, aa 21, bb 22, cc 23, end 24.
        EXPECT_EQ(TableCell(*t, 1, 0).ItemAt(1)->JumpIndex + 20, 22);
        EXPECT_EQ(data.ItemAt(2)->JumpIndex + 20, 24);

        TableEditor(*t).OpenCellEditor(-1, 1, 0, true, false, false, true, true);
        TRDTableInplaceEdit* editor = TableEditor(*t).CellEditor;
        ASSERT_NE(editor, nullptr);
        // The numbers hold at once and after the document numbered its jumps
        // again (as any format with jumps on does).
        if (renumbered)
            data.EnableJumps(true);
        EXPECT_EQ(editor->InplaceData()->FirstJumpNo, 22) << "the editor counts from the links before its cell";
        EXPECT_EQ(TableCell(*t, 1, 1).ItemAt(0)->JumpIndex + 20, 23) << "the cell after it";
        EXPECT_EQ(data.ItemAt(2)->JumpIndex + 20, 24);

        // A click on "bb" in the editor fires 22.
        TRDEditRDData& inner = *editor->InplaceData();
        const int d = inner.FirstDrawItemOfItem(1);
        ASSERT_GE(d, 0);
        const TRDDrawLineInfo& di = *inner.DrawItems[d];
        const QPoint at(di.Left - inner.GetHOffset() + di.Width / 2, di.Top - inner.GetVOffset() + di.Height / 2);
        QTest::mouseClick(editor->viewport(), Qt::LeftButton, {}, at);
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(jumps, std::vector<int>{22});
    }
}

// A link made before the table in a viewer, formatted again only over its
// own paragraph: the links in the cells keep their areas and move one
// number on, as the link after the table does.
TEST(RDTableServices, CellLinksFollowAPartialFormatBeforeTheTable)
{
    TServicesSheet sheet;
    TServicesViewer v(&sheet);
    TRichDocRDData& data = v.Data();
    v.AddTextInNewParagraph(QStringLiteral("ab"), 0, 0);
    TRDTableItemInfo* t = v.AddTable(2, 2);
    v.AddTextInNewParagraph(QStringLiteral("end"), 1, 0);
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 2; ++c)
            TableCell(*t, r, c).Clear();
    TableCell(*t, 0, 1).AddTextConverted("c1", 1, 0, TRDTag());
    TableCell(*t, 1, 0).AddTextConverted("c2", 1, 0, TRDTag());
    TableCell(*t, 1, 1).AddTextConverted("x", 0, 0, TRDTag());
    v.show();
    v.FormatDocument();
    TCustomRDItemInfo* c1 = TableCell(*t, 0, 1).ItemAt(0);
    TCustomRDItemInfo* c2 = TableCell(*t, 1, 0).ItemAt(0);
    TCustomRDItemInfo* end = data.ItemAt(2);
    // The areas: each with the number its item holds.
    auto areas = [&] {
        std::vector<std::pair<int, TCustomRDItemInfo*>> found;
        for (const auto& j : data.JumpList) {
            TCustomRDFormattedData* in = j->RDData ? j->RDData : &data;
            TCustomRDItemInfo* item = in->ItemAt(in->DrawItems[j->DrawItemNo]->ItemNo);
            EXPECT_EQ(j->Id, item->JumpIndex);
            found.emplace_back(j->Id, item);
        }
        std::sort(found.begin(), found.end());
        return found;
    };
    using TAreas = std::vector<std::pair<int, TCustomRDItemInfo*>>;
    EXPECT_EQ(areas(), (TAreas{{0, c1}, {1, c2}, {2, end}}));

    data.ItemAt(0)->StyleNo = 1;
    const int d = data.FirstDrawItemOfItem(0);
    data.FormatRange(d, d, false, false, 0);
    EXPECT_EQ(areas(), (TAreas{{0, data.ItemAt(0)}, {1, c1}, {2, c2}, {3, end}}));
    // And clicked, c2 fires its new number.
    std::vector<int> jumps;
    v.OnJump = [&](QObject*, int id) { jumps.push_back(id); };
    QTest::mouseClick(v.viewport(), Qt::LeftButton, {}, ServicesCellDrawRect(data, *t, 1, 0, 0).center());
    EXPECT_EQ(jumps, std::vector<int>{2});
}

// A double click on a word in a cell of a viewer finds the cell's document
// at the point, selects the word there and makes the cell the chosen one.
TEST(RDTableServices, ADoubleClickInACellSelectsTheWordThere)
{
    TServicesSheet sheet;
    TServicesViewer v(&sheet);
    v.AddTextInNewParagraph(QStringLiteral("before"), 0, 0);
    TRDTableItemInfo* t = v.AddTable(2, 2);
    TRDTableCellData& cell = SetCellText(*t, 1, 1, "hello world");
    v.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&v));
    v.FormatDocument();
    const QRect text = ServicesCellDrawRect(v.Data(), *t, 1, 1, 0);
    // "world": the last five of eleven characters of equal width.
    const QPoint world(text.left() + text.width() * 9 / 11, text.center().y());
    QTest::mouseDClick(v.viewport(), Qt::LeftButton, {}, world);
    int s = -1, so = -1, e = -1, eo = -1;
    cell.GetSelectionBounds(s, so, e, eo, true);
    EXPECT_EQ((std::vector<int>{s, so, e, eo}), (std::vector<int>{0, 7, 0, 12}));
    EXPECT_EQ(v.Data().GetChosenSubData(), &cell);
    EXPECT_EQ((std::vector<int>{t->ChosenRow, t->ChosenCol}), (std::vector<int>{1, 1}));
}
