// Table operations with undo in a real editor: structure commands, clearing
// the selected cells, styles applied to many cells and their one undo record.

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtTest/QTest>
#include <QtWidgets/QVBoxLayout>
#include <QtWidgets/QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "RDEditTestSupport.h"
#include "RDPictureTestSupport.h"
#include "RDTableTestSupport.h"
#include "core/RDError.h"
#include "editing/RDUndo.h"
#include "styles/RDStyleTemplates.h"
#include "table-editing/RDTableEditor.h"
#include "table-editing/RDTableInplace.h"
#include "table-editing/RDTableUndo.h"
#include "tables/RDTable.h"
#include "RDTablesTestControls.h"

namespace {

// The texts of a cell's (active) document, items joined by '|'.
std::string OpsCellText(TRDTableItemInfo& table, int row, int col)
{
    TCustomRDData* data = TableCell(table, row, col).GetActiveData();
    std::string s;
    for (int i = 0; i < data->ItemCount(); ++i) {
        if (i > 0)
            s += '|';
        s += data->TextOfItem(i).toStdString();
    }
    return s;
}

// The text style of every item of a cell (-1 for non-text items).
std::vector<int> OpsCellStyles(TRDTableItemInfo& table, int row, int col)
{
    TCustomRDData* data = TableCell(table, row, col).GetActiveData();
    std::vector<int> styles;
    for (int i = 0; i < data->ItemCount(); ++i)
        styles.push_back(data->ItemAt(i)->StyleNo);
    return styles;
}

}  // namespace

// A shown editor on the fixture sheet holding "a", a rows x cols table whose
// cell (r, c) reads "r.c" in the plain style, and "b"; it has the focus.
class OpsTableTest : public ::testing::Test {
protected:
    void SetUpTable(int rows, int cols)
    {
        auto* layout = new QVBoxLayout(&Window);
        Ed = new TTestEditor(&Sheet, 500, 300);
        Ed->setParent(&Window);
        layout->addWidget(Ed);
        Ed->SetUndoLimit(-1);
        TRDEditRDData& data = Ed->Data();
        data.AddTextConverted("a", esPlain, epNormal, TRDTag());
        auto table = std::make_unique<TRDTableItemInfo>(rows, cols, &data);
        Table = table.get();
        data.AddItem(QByteArray(), std::move(table));
        data.AddTextConverted("b", esPlain, epNormal, TRDTag());
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c) {
                TRDTableCellData& cell = TableCell(*Table, r, c);
                cell.Clear();
                cell.AddTextConverted(QByteArray::number(r) + "." + QByteArray::number(c), esPlain, epNormal,
                                      TRDTag());
            }
        Ed->FormatDocument();
        Window.resize(520, 340);
        Window.show();
        // A fixture set up again in the shown window shows its new editor too.
        Ed->show();
        Window.windowHandle()->requestActivate();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&Window));
        Ed->setFocus(Qt::OtherFocusReason);
    }
    TRDEditRDData& Data() { return Ed->Data(); }
    // The multi-cell record of the last undo group (nil when it is not one).
    TRDUndoMultiCellsModify* LastMultiRecord(TRDUndoList& list)
    {
        if (list.Groups.empty() || list.Groups.back()->Records.size() != 1)
            return nullptr;
        return dynamic_cast<TRDUndoMultiCellsModify*>(list.Groups.back()->Records.back().get());
    }

    TEditTestSheet Sheet;
    QWidget Window;
    TTestEditor* Ed = nullptr;
    TRDTableItemInfo* Table = nullptr;
};

// DeleteRows checks before it changes anything and cuts a count running past
// the end; undo brings back every row.
TEST_F(OpsTableTest, DeleteRowsValidatesAndCutsTheCount)
{
    struct Case {
        const char* Name;
        int First, Count;
        bool Raises;
        int RowsLeft;
        std::string FirstCellLeft;  // the text of (0, 0) afterwards
    };
    const std::vector<Case> cases = {
        {"every row", 0, 3, false, 0, ""},
        {"one row too many from the first", 0, 4, true, 3, "0.0"},
        {"from the second row past the end", 1, 3, false, 1, "0.0"},
        {"a negative first row", -1, 1, true, 3, "0.0"},
        {"a first row past the last", 3, 1, true, 3, "0.0"},
        {"no rows", 1, 0, true, 3, "0.0"},
        {"the middle row", 1, 1, false, 2, "0.0"},
    };
    SetUpTable(3, 2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const int groupsBefore = Data().UndoList->Count();
        if (c.Raises) {
            EXPECT_THROW(Table->DeleteRows(c.First, c.Count, false), ERichDocError);
            EXPECT_EQ(Data().UndoList->Count(), groupsBefore);
        } else {
            Table->DeleteRows(c.First, c.Count, false);
            EXPECT_EQ(Data().UndoList->Count(), groupsBefore + 1);
        }
        EXPECT_EQ(Data().UndoList->GroupModeDepth, 0);
        ASSERT_EQ(Table->RowCount(), c.RowsLeft);
        if (c.RowsLeft > 0) {
            EXPECT_EQ(OpsCellText(*Table, 0, 0), c.FirstCellLeft);
        }
        if (!c.Raises) {
            // The cell editor opened after the delete has nothing to undo:
            // it closes by a queued call, then the document undoes.
            Ed->Undo();
            QCoreApplication::processEvents();
            int row = -1, col = -1;
            EXPECT_EQ(TableEditor(*Table).GetEditedCell(row, col), nullptr);
            ASSERT_EQ(Table->RowCount(), 3);
            EXPECT_EQ(OpsCellText(*Table, 2, 1), "2.1");
        }
    }
}

// A text style applied to six selected cells, one of which OnCellEditing
// refuses: the five others change, and the change is one record of one
// group, undone as a whole (all five cells back) and redone as a whole,
// three times over, with the cells' own objects kept.
TEST_F(OpsTableTest, TextStyleOnSelectedCellsIsOneRecordThatAlternates)
{
    SetUpTable(3, 3);
    Ed->ClearUndoHistory();
    std::vector<std::pair<int, int>> asked;
    TableEditor(*Table).OnCellEditing = [&](TRDTableItemInfo*, int row, int col, bool automatic, bool& allow) {
        asked.emplace_back(row, col);
        EXPECT_TRUE(automatic);
        allow = !(row == 1 && col == 1);
    };
    TRDTableCellData* refused = Table->GetCell(1, 1);
    TRDTableCellData* changed = Table->GetCell(2, 2);
    // Rows 1 and 2, columns 0 to 2.
    Table->SelectCells(1, 0, 2, 1);
    ASSERT_TRUE(Table->HasSelectionInside());
    Ed->ApplyTextStyle(esBold);

    const std::vector<std::pair<int, int>> order = {{1, 0}, {1, 1}, {1, 2}, {2, 0}, {2, 1}, {2, 2}};
    EXPECT_EQ(asked, order);
    auto expectStyles = [&](int bold) {
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) {
                const bool isChanged = r >= 1 && !(r == 1 && c == 1);
                EXPECT_EQ(OpsCellStyles(*Table, r, c), std::vector<int>{isChanged ? bold : esPlain})
                    << "cell " << r << ", " << c;
                EXPECT_EQ(OpsCellText(*Table, r, c), std::to_string(r) + "." + std::to_string(c));
            }
    };
    expectStyles(esBold);
    ASSERT_EQ(Data().UndoList->Count(), 1);
    TRDUndoMultiCellsModify* record = LastMultiRecord(*Data().UndoList);
    ASSERT_NE(record, nullptr);
    // The cells in the order they were changed, one group each.
    const std::vector<std::pair<int, int>> recorded = {{1, 0}, {1, 2}, {2, 0}, {2, 1}, {2, 2}};
    ASSERT_EQ(record->CellRows.Count(), 5);
    for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(std::make_pair(record->CellRows[k], record->CellCols[k]), recorded[k]);
        EXPECT_EQ(record->GroupCounts[k], 1);
    }
    EXPECT_EQ(Data().UndoList->GroupModeDepth, 0);

    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        Ed->Undo();
        expectStyles(esPlain);
        EXPECT_EQ(Data().UndoList->Count(), 0);
        ASSERT_EQ(Data().RedoList->Count(), 1);
        ASSERT_NE(LastMultiRecord(*Data().RedoList), nullptr);
        EXPECT_TRUE(LastMultiRecord(*Data().RedoList)->ForRedo);
        Ed->Redo();
        expectStyles(esBold);
        EXPECT_EQ(Data().RedoList->Count(), 0);
        ASSERT_EQ(Data().UndoList->Count(), 1);
        ASSERT_NE(LastMultiRecord(*Data().UndoList), nullptr);
        EXPECT_EQ(LastMultiRecord(*Data().UndoList)->CellRows.Count(), 5);
        EXPECT_EQ(Table->GetCell(1, 1), refused);
        EXPECT_EQ(Table->GetCell(2, 2), changed);
    }
    // The table was laid out again for the new style (bold text is laid
    // out in the cells' draw items).
    EXPECT_GT(TableCell(*Table, 2, 2).DrawItems.Count(), 0);
}

// Delete over selected cells clears those OnCellEditing allows, as one undo
// group that undo and redo (pressed as keys) take back and forth.
TEST_F(OpsTableTest, DeleteKeyClearsSelectedCellsWithUndo)
{
    SetUpTable(3, 3);
    Ed->ClearUndoHistory();
    TableEditor(*Table).OnCellEditing = [](TRDTableItemInfo*, int row, int col, bool automatic, bool& allow) {
        EXPECT_TRUE(automatic);
        allow = !(row == 0 && col == 1);
    };
    TRDTableCellData* before = Table->GetCell(1, 1);
    Table->SelectCells(0, 0, 1, 1);
    ASSERT_TRUE(Ed->HasSelection());
    ASSERT_TRUE(Data().CanDeleteSelection());
    QTest::keyClick(Ed, Qt::Key_Delete);

    auto expectTexts = [&](const std::vector<std::string>& texts) {
        int k = 0;
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                EXPECT_EQ(OpsCellText(*Table, r, c), texts[k++]) << "cell " << r << ", " << c;
    };
    const std::vector<std::string> cleared = {"", "0.1", "0.2", "", "", "1.2", "2.0", "2.1", "2.2"};
    const std::vector<std::string> full = {"0.0", "0.1", "0.2", "1.0", "1.1", "1.2", "2.0", "2.1", "2.2"};
    expectTexts(cleared);
    EXPECT_EQ(Data().UndoList->Count(), 1);
    EXPECT_EQ(Data().UndoList->GroupModeDepth, 0);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        QTest::keyClick(Ed, Qt::Key_Z, Qt::ControlModifier);
        expectTexts(full);
        EXPECT_EQ(Table->GetCell(1, 1), before);
        QTest::keyClick(Ed, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        expectTexts(cleared);
    }
}

// A cell whose content is protected from deletion makes the selection
// undeletable: Delete beeps and changes nothing.
TEST_F(OpsTableTest, ProtectedCellKeepsTheSelectionFromBeingCleared)
{
    SetUpTable(2, 2);
    TRDTableCellData& cell = TableCell(*Table, 1, 0);
    cell.Clear();
    cell.AddTextConverted("keep", esDeleteProtect, epNormal, TRDTag());
    Ed->FormatDocument();
    Ed->ClearUndoHistory();
    Table->SelectCells(0, 0, 1, 1);
    EXPECT_FALSE(Table->CanDeleteSelectionInside());
    Table->Options &= ~rdtoEditing;
    EXPECT_FALSE(Table->CanDeleteSelectionInside());
    Table->Options |= rdtoEditing;
    Table->ClearCellSelection();
    EXPECT_TRUE(Table->CanDeleteSelectionInside());
    Table->SelectCells(0, 0, 1, 1);
    Sheet.UseSound = true;
    TBeepCounter beeps;
    QTest::keyClick(Ed, Qt::Key_Delete);
    EXPECT_EQ(beeps.Count, 1);
    EXPECT_EQ(OpsCellText(*Table, 0, 0), "0.0");
    EXPECT_EQ(OpsCellText(*Table, 1, 0), "keep");
    EXPECT_EQ(Data().UndoList->Count(), 0);
}

// Each kind of style edit reaches the selected cells through the editor's
// own style operations, and is undone as one record.
TEST_F(OpsTableTest, EveryStyleKindReachesTheSelectedCells)
{
    // Styles of cell (0, 1) afterwards; Made: a style the template made (past
    // the fixture's styles).
    constexpr int Made = -1;
    struct Case {
        const char* Name;
        std::function<void(TCustomRichDocEdit&)> Apply;
        int TextStyle, ParaStyle;
        int TextConversions, ParaConversions;  // handler calls about text items and paragraphs
    };
    const std::vector<Case> cases = {
        {"paragraph style", [](TCustomRichDocEdit& e) { e.ApplyParaStyle(epHeading); }, esPlain, epHeading, 0, 0},
        {"text style", [](TCustomRichDocEdit& e) { e.ApplyTextStyle(esBold); }, esBold, epNormal, 0, 0},
        {"paragraph conversion", [](TCustomRichDocEdit& e) { e.ApplyParaStyleConversion(7); }, esPlain, epHeading,
         0, 2},
        {"text conversion", [](TCustomRichDocEdit& e) { e.ApplyStyleConversion(7); }, esBold, epNormal, 2, 0},
        // A template is not taken for a conversion: the handlers stay silent.
        {"paragraph template", [](TCustomRichDocEdit& e) { e.ApplyParaStyleTemplate(0); }, esPlain, Made, 0, 0},
        {"text template", [](TCustomRichDocEdit& e) { e.ApplyTextStyleTemplate(1, false); }, Made, epNormal, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        SetUpTable(1, 3);
        Sheet.StyleTemplates().Clear();
        TRDStyleTemplate* centred = Sheet.StyleTemplates().Add();
        centred->ParaStyle().Alignment = TRDAlignment::rdaCenter;
        centred->ValidParaProperties1 = TRDParaInfoProperties1(ParaProp(rdpiAlignment));
        TRDStyleTemplate* red = Sheet.StyleTemplates().Add();
        red->TextStyle().Color = TColor(0x0000FF);
        red->ValidTextProperties = FontProp(rdfiColor);
        const int textCount = Sheet.TextStyles().Count(), paraCount = Sheet.ParaStyles().Count();
        Ed->ClearUndoHistory();
        int textCalls = 0, paraCalls = 0;
        Ed->OnStyleConversion = [&](TCustomRichDocEdit* sender, int, int userData, bool appliedToText,
                                    int& newStyle) {
            EXPECT_EQ(sender, Ed);
            EXPECT_EQ(userData, 7);
            textCalls += appliedToText;
            newStyle = esBold;
        };
        Ed->OnParaStyleConversion = [&](TCustomRichDocEdit*, int, int userData, bool, int& newStyle) {
            EXPECT_EQ(userData, 7);
            ++paraCalls;
            newStyle = epHeading;
        };
        Table->SelectCells(0, 1, 1, 0);
        c.Apply(*Ed);
        TCustomRDData* cell = TableCell(*Table, 0, 1).GetActiveData();
        if (c.TextStyle == Made) {
            EXPECT_GE(cell->ItemAt(0)->StyleNo, textCount);
            EXPECT_EQ(Sheet.TextStyles().Items(cell->ItemAt(0)->StyleNo)->Color, TColor(0x0000FF));
        } else {
            EXPECT_EQ(cell->ItemAt(0)->StyleNo, c.TextStyle);
        }
        if (c.ParaStyle == Made) {
            EXPECT_GE(cell->ItemAt(0)->ParaNo, paraCount);
            EXPECT_EQ(Sheet.ParaStyles().Items(cell->ItemAt(0)->ParaNo)->Alignment, TRDAlignment::rdaCenter);
        } else {
            EXPECT_EQ(cell->ItemAt(0)->ParaNo, c.ParaStyle);
        }
        // The cell left of the selection is untouched.
        EXPECT_EQ(TableCell(*Table, 0, 0).GetActiveData()->ItemAt(0)->StyleNo, esPlain);
        EXPECT_EQ(TableCell(*Table, 0, 0).GetActiveData()->ItemAt(0)->ParaNo, epNormal);
        EXPECT_EQ(textCalls, c.TextConversions);
        EXPECT_EQ(paraCalls, c.ParaConversions);
        EXPECT_EQ(Data().UndoList->GroupModeDepth, 0);
        ASSERT_EQ(Data().UndoList->Count(), 1);
        Ed->Undo();
        EXPECT_EQ(cell->ItemAt(0)->StyleNo, esPlain);
        EXPECT_EQ(cell->ItemAt(0)->ParaNo, epNormal);
        delete Window.layout();
        delete Ed;
    }
}

// A handler that raises in the middle of a multi-cell edit: every cell keeps
// its items (none lost with the hidden editor), the undo bracket is closed,
// the hidden editor is gone, and what was recorded still undoes.
TEST_F(OpsTableTest, RaisingHandlerLeavesEveryCellItsItems)
{
    SetUpTable(1, 3);
    Ed->ClearUndoHistory();
    int calls = 0;
    Ed->OnStyleConversion = [&](TCustomRichDocEdit*, int, int, bool appliedToText, int& newStyle) {
        // The second cell's text item.
        if (appliedToText && ++calls == 2)
            throw ERichDocError("refused by the handler");
        newStyle = esBold;
    };
    Table->SelectCells(0, 0, 2, 0);
    EXPECT_THROW(Ed->ApplyStyleConversion(1), ERichDocError);
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(OpsCellText(*Table, 0, c), "0." + std::to_string(c));
        EXPECT_EQ(TableCell(*Table, 0, c).GetActiveData()->ItemCount(), 1);
    }
    EXPECT_EQ(OpsCellStyles(*Table, 0, 0), std::vector<int>{esBold});
    EXPECT_EQ(OpsCellStyles(*Table, 0, 1), std::vector<int>{esPlain});
    EXPECT_EQ(Data().UndoList->GroupModeDepth, 0);
    EXPECT_TRUE(Ed->findChildren<TCustomRichDocEdit*>().isEmpty());
    // What changed before the failure is laid out: every cell shows its items.
    EXPECT_FALSE(Table->TableState & TRDTableItemInfo::tsNeedsLayout);
    for (int c = 0; c < 3; ++c)
        EXPECT_GT(TableCell(*Table, 0, c).DrawItems.Count(), 0) << "cell 0, " << c;
    Ed->Undo();
    EXPECT_EQ(OpsCellStyles(*Table, 0, 0), std::vector<int>{esPlain});
}

// A table in a viewer: the operations change it directly, record nothing and
// open no cell editor; style edits need an editor and leave it alone.
TEST(RDTableOps, ViewerTableChangesWithoutRecords)
{
    TEditTestSheet sheet;
    TTestTablesRichDoc viewer;
    viewer.SetStyle(&sheet);
    viewer.resize(400, 300);
    TCustomRDData& data = *viewer.DocumentData();
    auto made = std::make_unique<TRDTableItemInfo>(3, 3, &data);
    TRDTableItemInfo& table = *made;
    data.AddItem(QByteArray(), std::move(made));
    viewer.FormatDocument();

    table.InsertRows(1, 1, false, 0);
    EXPECT_EQ(table.RowCount(), 4);
    table.SetCellBestWidth(120, 0, 0);
    EXPECT_EQ(TableCell(table, 0, 0).BestWidth, 120);
    table.SetCellVisibleBorders(-1, false, true, false, true, 0, 1);
    EXPECT_FALSE(TableCell(table, 0, 1).VisibleBorders.Left);
    table.MergeCells(2, 0, 2, 2, false);
    EXPECT_EQ(TableCell(table, 2, 0).ColSpan, 2);
    table.DeleteRows(0, 1, false);
    EXPECT_EQ(table.RowCount(), 3);
    table.DeleteCols(2, 1, false);
    EXPECT_EQ(table.ColCount(), 2);
    int row = 0, col = 0;
    EXPECT_EQ(TableEditor(table).GetEditedCell(row, col), nullptr);
    table.SelectCells(0, 0, 1, 1);
    TableEditor(table).ApplyToCells(1, 1, true);
    EXPECT_EQ(TableCell(table, 0, 0).ItemAt(0)->StyleNo, 0);
    EXPECT_TRUE(viewer.findChildren<TCustomRichDocEdit*>().isEmpty());
}

// A text style over a selection of the document that holds the table: every
// cell takes it as well, and the group undoes and redoes the cells with the
// text around the table.
TEST_F(OpsTableTest, TextStyleOverTheWholeDocumentReachesEveryCell)
{
    SetUpTable(2, 2);
    Ed->ClearUndoHistory();
    Ed->SelectAllItems();
    ASSERT_TRUE(Ed->HasSelection());
    Ed->ApplyTextStyle(esBold);
    auto expectAll = [&](int style) {
        EXPECT_EQ(Data().ItemAt(0)->StyleNo, style);
        EXPECT_EQ(Data().ItemAt(2)->StyleNo, style);
        for (int r = 0; r < 2; ++r)
            for (int c = 0; c < 2; ++c) {
                EXPECT_EQ(OpsCellStyles(*Table, r, c), std::vector<int>{style}) << "cell " << r << ", " << c;
                EXPECT_EQ(OpsCellText(*Table, r, c), std::to_string(r) + "." + std::to_string(c));
            }
    };
    expectAll(esBold);
    ASSERT_EQ(Data().UndoList->Count(), 1);
    Ed->Undo();
    expectAll(esPlain);
    Ed->Redo();
    expectAll(esBold);
}

// A paragraph style over a selection that covers the table: the cells'
// paragraphs take it too; a selection that ends at the table's start does
// not reach into it.
TEST_F(OpsTableTest, ParagraphStyleOverTheTableReachesEveryCell)
{
    SetUpTable(2, 2);
    Ed->ClearUndoHistory();
    Data().SetSelectionBounds(0, 1, 1, 0);
    Ed->ApplyParaStyle(epHeading);
    EXPECT_EQ(Data().ItemAt(0)->ParaNo, epHeading);
    EXPECT_EQ(TableCell(*Table, 0, 0).ItemAt(0)->ParaNo, epNormal);
    Ed->Undo();
    Data().SetSelectionBounds(0, 1, 2, 2);
    Ed->ApplyParaStyle(epHeading);
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 2; ++c)
            EXPECT_EQ(TableCell(*Table, r, c).ItemAt(0)->ParaNo, epHeading) << "cell " << r << ", " << c;
    EXPECT_EQ(Data().ItemAt(2)->ParaNo, epHeading);
    ASSERT_EQ(Data().UndoList->Count(), 1);
    Ed->Undo();
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 2; ++c)
            EXPECT_EQ(TableCell(*Table, r, c).ItemAt(0)->ParaNo, epNormal) << "cell " << r << ", " << c;
    EXPECT_EQ(Data().ItemAt(0)->ParaNo, epNormal);
}

// An editor that keeps no undo: the selected cells change all the same and
// are laid out again; nothing is recorded.
TEST_F(OpsTableTest, StyleWithoutUndoStillChangesAndLaysOutTheCells)
{
    SetUpTable(2, 2);
    Ed->SetUndoLimit(0);
    const int widthBefore = TableCell(*Table, 0, 0).DrawItems[0]->Width;
    Table->SelectCells(0, 0, 0, 1);
    Ed->ApplyTextStyle(esBold);
    EXPECT_EQ(OpsCellStyles(*Table, 0, 0), std::vector<int>{esBold});
    EXPECT_EQ(OpsCellStyles(*Table, 1, 0), std::vector<int>{esBold});
    EXPECT_EQ(OpsCellStyles(*Table, 0, 1), std::vector<int>{esPlain});
    EXPECT_EQ(Data().UndoList->Count(), 0);
    // The cell's draw item is the bold item's, measured anew.
    ASSERT_GT(TableCell(*Table, 0, 0).DrawItems.Count(), 0);
    EXPECT_EQ(TableCell(*Table, 0, 0).DrawItems[0]->ItemNo, 0);
    EXPECT_GE(TableCell(*Table, 0, 0).DrawItems[0]->Width, widthBefore);
    EXPECT_FALSE(Table->TableState & TRDTableItemInfo::tsNeedsLayout);
}

// After rows or columns go, the cell editor opens again: at its own cell
// (now fewer rows or columns up) when that stays, at the first row or
// column after the deleted ones when its own went, clamped to the grid;
// without an open editor at the first deleted row (column), column (row) 0.
TEST_F(OpsTableTest, CellEditorReopensAfterRowsOrColumnsGo)
{
    struct Case {
        const char* Name;
        int EditRow, EditCol;  // -1: no editor open
        bool Columns;
        int First, Count;
        int ReopenRow, ReopenCol;
        std::string Text;  // of the edited cell afterwards
    };
    const std::vector<Case> cases = {
        {"rows above the editor", 3, 1, false, 0, 2, 1, 1, "3.1"},
        {"the editor's own row", 2, 1, false, 1, 2, 1, 1, "3.1"},
        {"the editor's row, the last one", 3, 0, false, 3, 1, 2, 0, "2.0"},
        {"rows below the editor", 0, 1, false, 2, 2, 0, 1, "0.1"},
        {"no editor open", -1, -1, false, 1, 1, 1, 0, "2.0"},
        {"columns left of the editor", 1, 2, true, 0, 2, 1, 0, "1.2"},
        {"the editor's own column, the last", 1, 2, true, 2, 1, 1, 1, "1.1"},
        {"no editor open, columns", -1, -1, true, 1, 1, 0, 1, "0.2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        SetUpTable(4, 3);
        if (c.EditRow >= 0) {
            TableEditor(*Table).OpenCellEditor(-1, c.EditRow, c.EditCol, true, false, false, true, false);
            int row = -1, col = -1;
            ASSERT_NE(TableEditor(*Table).GetEditedCell(row, col), nullptr);
        }
        if (c.Columns)
            Table->DeleteCols(c.First, c.Count, false);
        else
            Table->DeleteRows(c.First, c.Count, false);
        int row = -1, col = -1;
        ASSERT_NE(TableEditor(*Table).GetEditedCell(row, col), nullptr);
        EXPECT_EQ(row, c.ReopenRow);
        EXPECT_EQ(col, c.ReopenCol);
        EXPECT_EQ(OpsCellText(*Table, row, col), c.Text);
        TableEditor(*Table).CloseCellEditor(true);
        delete Window.layout();
        delete Ed;
    }
}

// OnCellEditing refusing keeps the editor closed after the delete.
TEST_F(OpsTableTest, RefusedEditorStaysClosedAfterDelete)
{
    SetUpTable(3, 2);
    TableEditor(*Table).OpenCellEditor(-1, 2, 0, true, false, false, true, false);
    int asked = 0;
    TableEditor(*Table).OnCellEditing = [&](TRDTableItemInfo*, int row, int col, bool, bool& allow) {
        ++asked;
        EXPECT_EQ(row, 1);
        EXPECT_EQ(col, 0);
        allow = false;
    };
    Table->DeleteRows(0, 1, false);
    EXPECT_EQ(asked, 1);
    int row = -1, col = -1;
    EXPECT_EQ(TableEditor(*Table).GetEditedCell(row, col), nullptr);
}

// A cell picture set while a cell editor holds typing: the typing becomes
// the main document's step before the picture's, so undo takes the picture
// back first and the typing second.
TEST_F(OpsTableTest, CellPictureComesAfterTheEditorsTyping)
{
    SetUpTable(2, 2);
    Ed->ClearUndoHistory();
    TableEditor(*Table).OpenCellEditor(-1, 0, 0, false, false, false, true, false);
    int row = -1, col = -1;
    TRDTableInplaceEdit* cellEditor = TableEditor(*Table).GetEditedCell(row, col);
    ASSERT_NE(cellEditor, nullptr);
    QTest::keyClick(cellEditor, Qt::Key_X);
    std::unique_ptr<TGraphic> picture = Graphic<TBitmapGraphic>(Encoded("BMP", Qt::red));
    Table->SetCellBackgroundImage(picture.get(), 1, 1);
    ASSERT_NE(TableCell(*Table, 1, 1).GetBackgroundImage(), nullptr);
    ASSERT_EQ(Data().UndoList->Count(), 2);
    EXPECT_NE(dynamic_cast<TRDUndoModifyBackgroundImage*>(Data().UndoList->Groups[1]->Records.back().get()),
              nullptr);
    TableEditor(*Table).CloseCellEditor(true);
    QCoreApplication::processEvents();
    EXPECT_EQ(OpsCellText(*Table, 0, 0), "x0.0");
    Ed->Undo();
    EXPECT_EQ(TableCell(*Table, 1, 1).GetBackgroundImage(), nullptr);
    EXPECT_EQ(OpsCellText(*Table, 0, 0), "x0.0");
}

// Merging cells while one of them is edited: the editor closes first, so
// its typing is part of the merged cell; rows left without a cell of their
// own go with DeleteEmptyRows, and one undo each takes the steps back.
TEST_F(OpsTableTest, MergeClosesTheEditorAndEmptyRowsGo)
{
    SetUpTable(3, 2);
    Ed->ClearUndoHistory();
    TableEditor(*Table).OpenCellEditor(-1, 1, 1, false, false, true, false, false);
    int row = -1, col = -1;
    TRDTableInplaceEdit* cellEditor = TableEditor(*Table).GetEditedCell(row, col);
    ASSERT_NE(cellEditor, nullptr);
    QTest::keyClick(cellEditor, Qt::Key_X);
    // Rows 0 and 1, both columns: row 1 keeps no cell of its own.
    Table->MergeCells(0, 0, 2, 2, true);
    EXPECT_EQ(TableEditor(*Table).GetEditedCell(row, col), nullptr);
    EXPECT_EQ(OpsCellText(*Table, 0, 0), "0.0|0.1|1.0|1.1x");
    EXPECT_EQ(Table->GetCell(1, 0), nullptr);
    const int groups = Data().UndoList->Count();
    Table->DeleteEmptyRows();
    ASSERT_EQ(Table->RowCount(), 2);
    EXPECT_EQ(TableCell(*Table, 0, 0).RowSpan, 1);
    EXPECT_EQ(OpsCellText(*Table, 1, 1), "2.1");
    EXPECT_EQ(Data().UndoList->Count(), groups + 1);
    TableEditor(*Table).CloseCellEditor(true);
    QCoreApplication::processEvents();
    Ed->Undo();
    ASSERT_EQ(Table->RowCount(), 3);
    EXPECT_EQ(TableCell(*Table, 0, 0).RowSpan, 2);
    Ed->Undo();
    EXPECT_EQ(OpsCellText(*Table, 1, 1), "1.1x");
    EXPECT_EQ(OpsCellText(*Table, 0, 0), "0.0");
}

// Inserting rows or columns: bad places raise before anything changes; an
// open cell editor closes first (its typing stays in its cell); with select
// the new rows or columns become the cell selection.
TEST_F(OpsTableTest, InsertingChecksClosesTheEditorAndSelects)
{
    SetUpTable(2, 2);
    struct Case {
        const char* Name;
        std::function<void(TRDTableItemInfo&)> Insert;
    };
    const std::vector<Case> bad = {
        {"row index past the end", [](TRDTableItemInfo& t) { t.InsertRows(3, 1, false, -1); }},
        {"negative row index", [](TRDTableItemInfo& t) { t.InsertRows(-1, 1, false, -1); }},
        {"copy row past the end", [](TRDTableItemInfo& t) { t.InsertRows(0, 1, false, 2); }},
        {"copy row below -1", [](TRDTableItemInfo& t) { t.InsertRows(0, 1, false, -2); }},
        {"column index past the end", [](TRDTableItemInfo& t) { t.InsertCols(3, 1, false, -1); }},
        {"copy column past the end", [](TRDTableItemInfo& t) { t.InsertCols(0, 1, false, 2); }},
    };
    Ed->ClearUndoHistory();
    for (const Case& c : bad) {
        SCOPED_TRACE(c.Name);
        EXPECT_THROW(c.Insert(*Table), ERichDocError);
        EXPECT_EQ(Table->RowCount(), 2);
        EXPECT_EQ(Table->ColCount(), 2);
        EXPECT_EQ(Data().UndoList->Count(), 0);
    }
    TableEditor(*Table).OpenCellEditor(-1, 0, 0, false, false, true, false, false);
    int row = -1, col = -1;
    TRDTableInplaceEdit* cellEditor = TableEditor(*Table).GetEditedCell(row, col);
    ASSERT_NE(cellEditor, nullptr);
    QTest::keyClick(cellEditor, Qt::Key_X);
    Table->InsertRows(1, 2, true, 0);
    EXPECT_EQ(TableEditor(*Table).GetEditedCell(row, col), nullptr);
    EXPECT_EQ(OpsCellText(*Table, 0, 0), "0.0x");
    ASSERT_EQ(Table->RowCount(), 4);
    int top = 0, left = 0, rows = 0, cols = 0;
    ASSERT_TRUE(Table->GetSelectionBounds(false, top, left, rows, cols));
    EXPECT_EQ(std::vector<int>({top, left, rows, cols}), std::vector<int>({1, 0, 2, 2}));
    Table->InsertCols(2, 1, true, -1);
    ASSERT_EQ(Table->ColCount(), 3);
    ASSERT_TRUE(Table->GetSelectionBounds(false, top, left, rows, cols));
    EXPECT_EQ(std::vector<int>({top, left, rows, cols}), std::vector<int>({0, 2, 4, 1}));
}

// The multi-cell step undone from inside a cell editor: the editor first
// undoes its own typing; with nothing left it closes and the document undoes
// the style of the cells; redo in the document makes them bold again.
TEST_F(OpsTableTest, StyledCellsUndoneFromInsideACellEditor)
{
    SetUpTable(2, 2);
    Ed->ClearUndoHistory();
    Table->SelectCells(0, 0, 1, 0);
    Ed->ApplyTextStyle(esBold);
    Table->ClearCellSelection();
    TableEditor(*Table).OpenCellEditor(-1, 1, 1, false, false, true, false, false);
    int row = -1, col = -1;
    TRDTableInplaceEdit* cellEditor = TableEditor(*Table).GetEditedCell(row, col);
    ASSERT_NE(cellEditor, nullptr);
    QTest::keyClick(cellEditor, Qt::Key_X);
    EXPECT_EQ(cellEditor->EditData()->TextOfItem(0), QByteArray("1.1x"));
    QTest::keyClick(cellEditor, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(cellEditor->EditData()->TextOfItem(0), QByteArray("1.1"));
    EXPECT_EQ(OpsCellStyles(*Table, 0, 1), std::vector<int>{esBold});
    QTest::keyClick(cellEditor, Qt::Key_Z, Qt::ControlModifier);
    QCoreApplication::processEvents();
    EXPECT_EQ(TableEditor(*Table).GetEditedCell(row, col), nullptr);
    EXPECT_EQ(OpsCellStyles(*Table, 0, 0), std::vector<int>{esPlain});
    EXPECT_EQ(OpsCellStyles(*Table, 0, 1), std::vector<int>{esPlain});
    EXPECT_EQ(OpsCellText(*Table, 1, 1), "1.1");
    QTest::keyClick(Ed, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QCoreApplication::processEvents();
    EXPECT_EQ(OpsCellStyles(*Table, 0, 0), std::vector<int>{esBold});
    EXPECT_EQ(OpsCellStyles(*Table, 0, 1), std::vector<int>{esBold});
}
