// The cell editor in a shown editor control: opening and closing it over a
// cell, moving between cells with Tab and the arrows, its undo history in
// the document's lists, and what it must survive (handlers that raise,
// posted messages to an editor that went, a document being cleared).

#include <gtest/gtest.h>

#include <QtCore/QBuffer>
#include <QtCore/QCoreApplication>
#include <QtCore/QPointer>
#include <QtGui/QInputMethodEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtTest/QTest>

#include <functional>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>

#include "Pictures.h"
#include "RDTableTestSupport.h"
#include "core/RDError.h"
#include "document/RDItemKind.h"
#include "table-editing/RDTableEditor.h"
#include "table-editing/RDTableInplace.h"
#include "table-editing/RDTableUndo.h"

namespace {

// Posted messages handled and editors that went freed.
void EditorSettle()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// A nested table whose layout fails while Fail is set.
class EditorFailingTable : public TRDTableItemInfo {
public:
    using TRDTableItemInfo::TRDTableItemInfo;
    static inline bool Fail = false;
    void OnDocWidthChangeEx(int docWidth, TRDDrawLineInfo* drawItem, bool printing, TCanvas* canvas,
                            TCustomRDData* rdData, const TRDResolutionInfo* scaling, int& extra, int& descent,
                            bool noCache, bool editorFlag) override
    {
        if (Fail)
            throw ERichDocError("layout failed");
        TRDTableItemInfo::OnDocWidthChangeEx(docWidth, drawItem, printing, canvas, rdData, scaling, extra, descent,
                                             noCache, editorFlag);
    }
};

// A left-button press or release at point of widget, at the event time.
void EditorMouse(QWidget& widget, QEvent::Type type, const QPoint& point, uint64_t time)
{
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton;
    // A widget that took the mouse (the cell editor a press opened) gets
    // the release, as the window system hands it.
    QWidget* target = &widget;
    if (QWidget* grabber = QWidget::mouseGrabber(); grabber && type != QEvent::MouseButtonPress)
        target = grabber;
    const QPoint at = target->mapFromGlobal(widget.mapToGlobal(point));
    QMouseEvent e(type, QPointF(at), QPointF(widget.mapToGlobal(point)), Qt::LeftButton, buttons, Qt::NoModifier);
    e.setTimestamp(time);
    QApplication::sendEvent(target, &e);
}

// The text of the document as one string, items joined by "|".
QString EditorDocText(TCustomRDData& data)
{
    QString text;
    for (int i = 0; i < data.ItemCount(); ++i) {
        if (i > 0)
            text += u'|';
        text += QString::fromLatin1(data.TextOfItem(i));
    }
    return text;
}

// The text a cell shows (its editor's while it is edited).
QString EditorCellText(TRDTableItemInfo& table, int row, int col)
{
    return EditorDocText(*TableCell(table, row, col).GetActiveData());
}

// A shown editor "a", a 2 x 3 table whose cells hold "r<row>c<col>", "b".
class EditorTableTest : public ::testing::Test {
protected:
    EditorTableTest() : Ed(2, 3)
    {
        Ed.SetUndoLimit(-1);
        Ed.Sheet.UseSound = true;
        FillCells();
        Ed.Resize(500, 300);
        Ed.show();
        Ed.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&Ed));
        Ed.ClearUndoHistory();
    }
    void FillCells()
    {
        TRDTableItemInfo& table = *Ed.Table;
        for (int r = 0; r < table.RowCount(); ++r)
            for (int c = 0; c < table.ColCount(); ++c) {
                TRDTableCellData& cell = TableCell(table, r, c);
                cell.Clear();
                cell.AddTextConverted(QStringLiteral("r%1c%2").arg(r).arg(c).toLatin1(), 0, 0, TRDTag());
            }
        Ed.Table->MarkChanged();
        Ed.FormatDocument();
    }
    TRDTableInplaceEdit* Editor()
    {
        int row = -1, col = -1;
        return TableEditor(*Ed.Table).GetEditedCell(row, col);
    }
    std::pair<int, int> EditedCell()
    {
        int row = -1, col = -1;
        TableEditor(*Ed.Table).GetEditedCell(row, col);
        return {row, col};
    }
    void Open(int row, int col, bool atEnd = false)
    {
        TableEditor(*Ed.Table).OpenCellEditor(-1, row, col, false, false, atEnd, !atEnd, false);
        ASSERT_NE(Editor(), nullptr);
    }
    // The key pressed in the open editor, then its posted messages handled.
    void KeyInEditor(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        TRDTableInplaceEdit* editor = Editor();
        ASSERT_NE(editor, nullptr);
        QTest::keyClick(editor, key, modifiers);
        EditorSettle();
    }
    int CaretItem(TCustomRichDocEdit& editor) { return editor.EditData()->GetCaretItemNo(); }
    int CaretOffset(TCustomRichDocEdit& editor) { return editor.EditData()->GetCaretOffset(); }

    TTableEditor Ed;
};

TEST_F(EditorTableTest, OpeningMovesTheContentIntoAnEditorOverTheCellAndClosingBack)
{
    std::vector<std::tuple<int, int, bool>> ended;
    TableEditor(*Ed.Table).OnCellEndEdit = [&](TRDTableItemInfo*, int row, int col, bool clearing) {
        ended.emplace_back(row, col, clearing);
    };
    TRDTableCellData& cell = TableCell(*Ed.Table, 1, 2);
    Open(1, 2);
    TRDTableInplaceEdit* editor = Editor();
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(editor->parentWidget(), Ed.viewport());
    EXPECT_EQ(cell.ItemCount(), 0) << "the items are the editor's while it is open";
    EXPECT_EQ(EditorDocText(*editor->EditData()), QStringLiteral("r1c2"));
    EXPECT_EQ(cell.GetActiveData(), editor->EditData());
    EXPECT_EQ(Ed.GetInplaceEditor(), editor) << "the control answers the open cell editor";
    EXPECT_EQ(Ed.InnermostEditor(), editor);
    // The editor lies over the cell's box in the viewport.
    int x = 0, y = 0;
    Ed.Data().GetItemClientCoords(Ed.Table->GetMyItemNo(), x, y);
    EXPECT_EQ(editor->x(), x + cell.Left);
    EXPECT_EQ(editor->width(), cell.Width);
    EXPECT_GE(editor->y(), y + cell.Top);
    EXPECT_LE(editor->y() + editor->height(), y + cell.Top + cell.Height);
    EXPECT_TRUE(editor->HasFocusWithin() || Ed.HasFocusWithin());

    QTest::keyClick(editor, Qt::Key_Z);
    EXPECT_EQ(EditorCellText(*Ed.Table, 1, 2), QStringLiteral("zr1c2"));
    QPointer<TRDTableInplaceEdit> gone(editor);
    TableEditor(*Ed.Table).CloseCellEditor(true);
    EditorSettle();
    EXPECT_TRUE(gone.isNull());
    EXPECT_EQ(Editor(), nullptr);
    EXPECT_EQ(Ed.GetInplaceEditor(), nullptr);
    EXPECT_EQ(EditorDocText(cell), QStringLiteral("zr1c2"));
    EXPECT_EQ(cell.GetActiveData(), &cell);
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_EQ(ended[0], std::make_tuple(1, 2, false));
    // The typing is one record of the document's undo list.
    ASSERT_EQ(Ed.Data().UndoList->Count(), 1);
    const auto& group = *Ed.Data().UndoList->Groups.back();
    ASSERT_EQ(group.Records.size(), 1u);
    auto* record = dynamic_cast<TRDUndoCellModify*>(group.Records.front().get());
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->Row, 1);
    EXPECT_EQ(record->Col, 2);
    EXPECT_FALSE(record->ForRedo);
    EXPECT_EQ(record->ItemIndex, Ed.Table->GetMyItemNo());
}

TEST_F(EditorTableTest, TabShiftTabAndCtrlTab)
{
    Open(0, 1);
    KeyInEditor(Qt::Key_Tab);
    EXPECT_EQ(EditedCell(), std::make_pair(0, 2));
    EXPECT_EQ(CaretItem(*Editor()), 0);
    EXPECT_EQ(CaretOffset(*Editor()), 1) << "Tab puts the caret at the cell's start";
    // From the last cell of a row into the next row.
    KeyInEditor(Qt::Key_Tab);
    EXPECT_EQ(EditedCell(), std::make_pair(1, 0));
    KeyInEditor(Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(EditedCell(), std::make_pair(0, 2));
    EXPECT_EQ(CaretOffset(*Editor()), 5) << "Shift+Tab puts the caret at the cell's end";
    EXPECT_EQ(EditorCellText(*Ed.Table, 0, 2), QStringLiteral("r0c2")) << "no tab typed by moving";
    // Ctrl+Tab types a tab in the cell.
    KeyInEditor(Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(EditedCell(), std::make_pair(0, 2));
    // The caret stood at the end: one tab there, as an item of its own.
    TRDEditRDData* data = Editor()->EditData();
    ASSERT_EQ(data->ItemCount(), 2);
    EXPECT_EQ(data->TextOfItem(0), QByteArray("r0c2"));
    EXPECT_EQ(data->ItemAt(1)->StyleNo, TabStyleNo);
}

TEST_F(EditorTableTest, TabInTheLastCellAppendsARowCopiedFromTheLastAndBeepsWhenReadOnly)
{
    TableCell(*Ed.Table, 1, 1).BestHeight = 40;
    Ed.Table->MarkChanged();
    Ed.FormatDocument();
    Open(1, 2);
    KeyInEditor(Qt::Key_Tab);
    ASSERT_EQ(Ed.Table->RowCount(), 3);
    EXPECT_EQ(EditedCell(), std::make_pair(2, 0));
    EXPECT_EQ(TableCell(*Ed.Table, 2, 1).BestHeight, 40) << "the new row copies the last one";
    // The appended row is undone as one step of the document.
    TableEditor(*Ed.Table).CloseCellEditor(true);
    EditorSettle();

    // Read-only: nothing appended, a beep.
    Ed.SetReadOnly(true);
    Open(2, 2);
    TBeepCounter beeps;
    KeyInEditor(Qt::Key_Tab);
    EXPECT_EQ(Ed.Table->RowCount(), 3);
    EXPECT_EQ(EditedCell(), std::make_pair(2, 2));
    EXPECT_EQ(beeps.Count, 1);
}

TEST_F(EditorTableTest, ArrowsLeaveTheTableAtItsEdges)
{
    const int tableItem = Ed.Table->GetMyItemNo();
    struct Case {
        int Row, Col;
        bool AtEnd;
        Qt::Key Key;
        int Offset;  // the caret in the document: before (0) or after (1) the table
    };
    const Case cases[] = {
        {0, 0, false, Qt::Key_Left, 0},
        {0, 1, false, Qt::Key_Up, 0},
        {1, 2, true, Qt::Key_Right, 1},
        {1, 1, true, Qt::Key_Down, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "cell " << c.Row << "," << c.Col << " key " << c.Key);
        Open(c.Row, c.Col, c.AtEnd);
        KeyInEditor(c.Key);
        EXPECT_EQ(Editor(), nullptr);
        EXPECT_EQ(CaretItem(Ed), tableItem);
        EXPECT_EQ(CaretOffset(Ed), c.Offset);
    }
    // Inside the table the arrows move to the neighbour cell.
    Open(0, 0, true);
    KeyInEditor(Qt::Key_Right);
    EXPECT_EQ(EditedCell(), std::make_pair(0, 1));
    KeyInEditor(Qt::Key_Down);
    EXPECT_EQ(EditedCell(), std::make_pair(1, 1));
    // Left from the first cell of a row continues in the last cell above.
    Open(1, 0);
    KeyInEditor(Qt::Key_Left);
    EXPECT_EQ(EditedCell(), std::make_pair(0, 2));
    EXPECT_EQ(CaretOffset(*Editor()), 5);
}

TEST_F(EditorTableTest, OnCellEditingRefusesButResumingAfterADragDoesNotAsk)
{
    int asked = 0;
    bool allow = true;
    TableEditor(*Ed.Table).OnCellEditing = [&](TRDTableItemInfo*, int, int, bool, bool& allowEdit) {
        ++asked;
        allowEdit = allow;
    };
    Open(0, 1);
    EXPECT_EQ(asked, 1);
    // The caret moved inside the cell is kept across the suspension.
    PutCaret(*Editor(), 0, 3);
    allow = false;
    TableEditor(*Ed.Table).SuspendCellEditor();
    EditorSettle();
    EXPECT_EQ(Editor(), nullptr);
    TableEditor(*Ed.Table).ResumeCellEditor();
    EXPECT_EQ(asked, 1) << "the resume does not ask";
    ASSERT_NE(Editor(), nullptr);
    EXPECT_EQ(EditedCell(), std::make_pair(0, 1));
    EXPECT_EQ(CaretOffset(*Editor()), 3);
    TableEditor(*Ed.Table).CloseCellEditor(true);
    // A refused edit opens nothing.
    TableEditor(*Ed.Table).OpenCellEditor(-1, 1, 1, false, true, false, true, false);
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(Editor(), nullptr);
    EXPECT_EQ(EditorCellText(*Ed.Table, 1, 1), QStringLiteral("r1c1"));
}

TEST_F(EditorTableTest, ACellTallerThanTheLimitGetsAnEditorCutTo10000ThatScrolls)
{
    TableCell(*Ed.Table, 0, 0).BestHeight = 15000;
    Ed.Table->MarkChanged();
    Ed.FormatDocument();
    Open(0, 0);
    TRDTableInplaceEdit* editor = Editor();
    EXPECT_EQ(editor->height(), 10000);
    EXPECT_TRUE(editor->HeightCut);
    EXPECT_TRUE(editor->ContentDoesNotFit);
    EXPECT_TRUE(editor->AllowScroll);
    // Behind the editor the cell is painted hatched; its unedited neighbour
    // in the same row is not.
    {
        const TRDTableCellData& cut = TableCell(*Ed.Table, 0, 0);
        const TRDTableCellData& whole = TableCell(*Ed.Table, 0, 1);
        QImage image(Ed.Table->Layout.Width, 120, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        TCanvas canvas(painter);
        Ed.Table->PaintTo(canvas, 0, 0, image.rect(), 0, Ed.Style());
        painter.end();
        auto colours = [&](const TRDTableCellData& cell) {
            std::set<QRgb> seen;
            for (int y = cell.Top + 20; y < cell.Top + 60; ++y)
                for (int x = cell.Left + 4; x < cell.Left + cell.Width - 4; ++x)
                    seen.insert(image.pixel(x, y));
            return seen.size();
        };
        EXPECT_GE(colours(cut), 2u) << "hatched";
        EXPECT_EQ(colours(whole), 1u);
    }
    TableEditor(*Ed.Table).CloseCellEditor(true);
    // A short cell's editor never scrolls itself.
    Open(1, 1);
    EXPECT_FALSE(Editor()->AllowScroll);
    Editor()->SetVPos(5, false);
    EXPECT_EQ(Editor()->VPos, 0);
}

TEST_F(EditorTableTest, ClosingWhileTheDocumentIsClearedReportsClearingWithoutFormatting)
{
    std::vector<bool> clearing;
    TableEditor(*Ed.Table).OnCellEndEdit = [&](TRDTableItemInfo*, int, int, bool c) { clearing.push_back(c); };
    Open(0, 0);
    QPointer<TRDTableInplaceEdit> editor(Editor());
    TRDTableCellData* cell = &TableCell(*Ed.Table, 0, 0);
    // The clearing mode: the content goes back, nothing is formatted.
    TableEditor(*Ed.Table).CloseCellEditor(false);
    ASSERT_EQ(clearing.size(), 1u);
    EXPECT_TRUE(clearing[0]);
    EXPECT_EQ(EditorDocText(*cell), QStringLiteral("r0c0"));
    EXPECT_EQ(cell->DrawItems.Count(), 0) << "not formatted again";
    EditorSettle();
    EXPECT_TRUE(editor.isNull());

    // The whole document cleared with the editor open, even in the middle
    // of a mouse selection started in it: the content goes whatever runs.
    Open(1, 0);
    editor = Editor();
    editor->MouseSelecting = true;
    Ed.ClearDocument();
    ASSERT_EQ(clearing.size(), 2u);
    EXPECT_TRUE(clearing[1]);
    EditorSettle();
    EXPECT_TRUE(editor.isNull());
    EXPECT_EQ(Ed.GetInplaceEditor(), nullptr);
}

TEST_F(EditorTableTest, ANestedTableOpensTheOuterEditorFirst)
{
    TRDTableCellData& outerCell = TableCell(*Ed.Table, 0, 1);
    auto nested = std::make_unique<TRDTableItemInfo>(1, 2, &outerCell);
    TRDTableItemInfo* inner = nested.get();
    outerCell.AddItem(QByteArray(), std::move(nested));
    Ed.Table->MarkChanged();
    Ed.FormatDocument();
    ASSERT_EQ(inner->Rows->OwningData, &outerCell);

    inner->EditCell(0, 1);
    EXPECT_EQ(EditedCell(), std::make_pair(0, 1)) << "the outer editor opened over the cell holding the table";
    TRDTableInplaceEdit* outerEditor = Editor();
    ASSERT_NE(outerEditor, nullptr);
    EXPECT_EQ(inner->Rows->OwningData, outerEditor->EditData());
    int row = -1, col = -1;
    TRDTableInplaceEdit* innerEditor = TableEditor(*inner).GetEditedCell(row, col);
    ASSERT_NE(innerEditor, nullptr);
    EXPECT_EQ(row, 0);
    EXPECT_EQ(col, 1);
    EXPECT_EQ(innerEditor->parentWidget(), outerEditor->viewport());
    EXPECT_EQ(Ed.InnermostEditor(), innerEditor);
    QTest::keyClick(innerEditor, Qt::Key_Q);

    // Closing the outer editor closes the inner one first; everything is
    // back where it belongs.
    TableEditor(*Ed.Table).CloseCellEditor(true);
    EditorSettle();
    EXPECT_EQ(TableEditor(*inner).GetEditedCell(row, col), nullptr);
    EXPECT_EQ(inner->Rows->OwningData, &outerCell);
    EXPECT_EQ(EditorDocText(TableCell(*inner, 0, 1)), QStringLiteral("q"));
}

TEST_F(EditorTableTest, UndoWithAnEmptyCellHistoryUndoesTheMainDocument)
{
    PutCaret(Ed, 0, 2);
    Ed.InsertText(QByteArray("!"));
    ASSERT_EQ(Ed.GetItemText(0), QByteArray("a!"));
    Open(1, 1);
    KeyInEditor(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(Ed.GetItemText(0), QByteArray("a"));
    EXPECT_EQ(Editor(), nullptr) << "the cell editor was closed first";
    EXPECT_EQ(EditorCellText(*Ed.Table, 1, 1), QStringLiteral("r1c1"));
}

TEST_F(EditorTableTest, UndoAfterTheEditorClosedReopensItOverTheCellAndReverts)
{
    Open(0, 2);
    QTest::keyClick(Editor(), Qt::Key_X);
    QTest::keyClick(Editor(), Qt::Key_Y);
    EXPECT_EQ(EditorCellText(*Ed.Table, 0, 2), QStringLiteral("xyr0c2"));
    TableEditor(*Ed.Table).CloseCellEditor(true);
    EditorSettle();
    ASSERT_EQ(Editor(), nullptr);

    // Undo reopens the editor over that cell; the undo itself waits for the
    // posted message, and nothing can be typed meanwhile.
    Ed.Undo();
    ASSERT_NE(Editor(), nullptr);
    EXPECT_EQ(EditedCell(), std::make_pair(0, 2));
    EXPECT_EQ(EditorCellText(*Ed.Table, 0, 2), QStringLiteral("xyr0c2"));
    {
        TBeepCounter beeps;
        QTest::keyClick(Editor(), Qt::Key_W);
        EXPECT_EQ(EditorCellText(*Ed.Table, 0, 2), QStringLiteral("xyr0c2"));
        EXPECT_EQ(beeps.Count, 1);
    }
    EditorSettle();
    // One step of the editor's own undo: typing goes back a character at a time.
    EXPECT_EQ(EditorCellText(*Ed.Table, 0, 2), QStringLiteral("xr0c2"));
    KeyInEditor(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(EditorCellText(*Ed.Table, 0, 2), QStringLiteral("r0c2"));
    // Redo after closing comes back the same way, and typing works again.
    TableEditor(*Ed.Table).CloseCellEditor(true);
    EditorSettle();
    ASSERT_EQ(Editor(), nullptr);
    Ed.Redo();
    EditorSettle();
    ASSERT_NE(Editor(), nullptr);
    EXPECT_EQ(EditorCellText(*Ed.Table, 0, 2), QStringLiteral("xr0c2"));
    QTest::keyClick(Editor(), Qt::Key_V);
    EXPECT_EQ(EditorCellText(*Ed.Table, 0, 2).size(), 6);
    EXPECT_TRUE(EditorCellText(*Ed.Table, 0, 2).contains(u'v'));
}

TEST_F(EditorTableTest, ChineseFromTheInputMethodGoesIntoTheCell)
{
    Open(1, 0);
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("表格"));
    QApplication::sendEvent(Editor(), &commit);
    TRDEditRDData* data = Editor()->EditData();
    QString text;
    for (int i = 0; i < data->ItemCount(); ++i)
        text += Editor()->GetItemTextW(i);
    EXPECT_EQ(text, QStringLiteral("表格r1c0"));
    TableEditor(*Ed.Table).CloseCellEditor(true);
    EditorSettle();
    EXPECT_EQ(Ed.Data().UndoList->Count(), 1);
    // Back in the cell: opened again, the editor shows the same text.
    Open(1, 0);
    QString back;
    for (int i = 0; i < Editor()->EditData()->ItemCount(); ++i)
        back += Editor()->GetItemTextW(i);
    EXPECT_EQ(back, QStringLiteral("表格r1c0"));
}

TEST_F(EditorTableTest, TheOpenEditorFollowsTheCellsColourAndTheTablesPadding)
{
    Open(0, 1);
    TRDTableInplaceEdit* editor = Editor();
    TableCell(*Ed.Table, 0, 1).SetColor(0x00FF00);
    EXPECT_EQ(editor->Color(), TColor(0x00FF00));
    EXPECT_FALSE(editor->Transparent);
    // Another cell's colour leaves the editor alone.
    TableCell(*Ed.Table, 1, 1).SetColor(0x0000FF);
    EXPECT_EQ(editor->Color(), TColor(0x00FF00));
    // New padding: the editor's margins follow when the table is laid out.
    Ed.Table->SetCellHPadding(9);
    Ed.Table->SetCellVPadding(7);
    Ed.Table->MarkChanged();
    Ed.Reformat();
    EXPECT_EQ(editor->LeftMargin, 9);
    EXPECT_EQ(editor->RightMargin, 9);
    EXPECT_EQ(editor->TopMargin, 7);
    const TRDTableCellData& cell = TableCell(*Ed.Table, 0, 1);
    int x = 0, y = 0;
    Ed.Data().GetItemClientCoords(Ed.Table->GetMyItemNo(), x, y);
    EXPECT_EQ(editor->x(), x + cell.Left);
    EXPECT_EQ(editor->width(), cell.Width);
}

// An 8 x 8 bitmap of two colours in diagonal stripes: a picture placed one
// pixel off does not match itself.
std::unique_ptr<TGraphic> EditorStripes(QColor a, QColor b)
{
    QImage image(8, 8, QImage::Format_RGB32);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            image.setPixelColor(x, y, (x + 2 * y) % 5 < 2 ? a : b);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "BMP");
    auto graphic = std::make_unique<TBitmapGraphic>();
    graphic->LoadFromStream(bytes);
    return graphic;
}

// A cell looks the same with its editor open over it (opened by a click)
// as it did before: what lies behind its text (the table's background
// picture tiled from the table's corner, the cell's own picture, the table's
// colour) shows in the editor where it did, pixel for pixel, but for the caret.
TEST(EditorTableLook, ACellLooksTheSameWithItsEditorOpen)
{
    struct Case {
        const char* Name;
        std::function<void(TRDTableItemInfo&, TRDTableCellData&)> Set;
    };
    const Case cases[] = {
        {"the table's picture",
         [](TRDTableItemInfo& table, TRDTableCellData&) {
             table.SetBackgroundImageEx(EditorStripes(Qt::yellow, Qt::darkGreen).get());
             table.SetBackgroundStyleValue(int(TRDItemBackgroundStyle::rdbsTiled));
         }},
        {"the table's picture and the cell's own, its text in the middle of a taller cell",
         [](TRDTableItemInfo& table, TRDTableCellData& cell) {
             table.SetBackgroundImageEx(EditorStripes(Qt::yellow, Qt::darkGreen).get());
             table.SetBackgroundStyleValue(int(TRDItemBackgroundStyle::rdbsTiled));
             auto own = EditorStripes(Qt::cyan, Qt::magenta);
             own->SetTransparent(true);
             cell.SetBackgroundImageEx(std::move(own));
             cell.SetBackgroundStyle(TRDItemBackgroundStyle::rdbsCentered);
             cell.VAlign = TRDCellVAlign::rdcMiddle;
             cell.BestHeight = 70;
         }},
        {"the table's colour",
         [](TRDTableItemInfo& table, TRDTableCellData&) { table.SetColor(int(clAqua)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TTableEditor ed(2, 3);
        TRDTableItemInfo& table = *ed.Table;
        table.Options |= rdtoHideGridLines;
        table.SetCellPadding(6);
        for (int r = 0; r < 2; ++r)
            for (int col = 0; col < 3; ++col)
                SetCellText(table, r, col, QByteArray("cell ") + char('0' + r) + char('0' + col));
        TRDTableCellData& cell = TableCell(table, 1, 1);
        c.Set(table, cell);
        table.MarkChanged();
        ed.Resize(500, 300);
        ed.show();
        ed.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&ed));
        ed.FormatDocument();
        int x = 0, y = 0;
        ed.Data().GetItemClientCoords(table.GetMyItemNo(), x, y);
        const QRect cellRect(x + cell.Left, y + cell.Top, cell.Width, cell.Height);
        const QImage before = ed.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);

        QTest::mouseClick(ed.viewport(), Qt::LeftButton, {}, cellRect.center());
        EditorSettle();
        int row = -1, col = -1;
        TRDTableInplaceEdit* editor = TableEditor(table).GetEditedCell(row, col);
        ASSERT_NE(editor, nullptr);
        ASSERT_EQ(row, 1);
        ASSERT_EQ(col, 1);
        const QImage after = ed.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        QRect caret = editor->CaretRect();
        caret.moveTopLeft(editor->viewport()->mapTo(ed.viewport(), caret.topLeft()));
        int differ = 0;
        QPoint first(-1, -1);
        for (int py = cellRect.top(); py <= cellRect.bottom(); ++py)
            for (int px = cellRect.left(); px <= cellRect.right(); ++px)
                if (!caret.contains(px, py) && before.pixel(px, py) != after.pixel(px, py)) {
                    if (differ++ == 0)
                        first = QPoint(px, py);
                }
        // PIBO_CELL_LOOK_SHOTS names a folder that keeps both pictures for a person to look at.
        if (const QString folder = qEnvironmentVariable("PIBO_CELL_LOOK_SHOTS"); !folder.isEmpty()) {
            const QString name = folder + QStringLiteral("/cell-look-%1-").arg(&c - cases);
            before.save(name + QStringLiteral("before.png"));
            after.save(name + QStringLiteral("after.png"));
        }
        EXPECT_EQ(differ, 0) << "pixels of the " << cellRect.width() << " x " << cellRect.height()
                             << " cell differ, the first at " << first.x() << "," << first.y();
        TableEditor(table).CloseCellEditor(true);
        EditorSettle();
    }
}

TEST_F(EditorTableTest, TheEditorStaysOverItsCellWhenTheDocumentScrollsOrGrows)
{
    // Paragraphs above the table, so that it lies below the window's top.
    for (int i = 0; i < 30; ++i)
        Ed.Data().AddTextConverted(QByteArray("line"), 0, 0, TRDTag());
    Ed.Resize(500, 200);
    Ed.FormatDocument();
    Open(1, 1);
    TRDTableInplaceEdit* editor = Editor();
    TRDTableCellData& cell = TableCell(*Ed.Table, 1, 1);
    auto cellTop = [&] {
        int x = 0, y = 0;
        Ed.Data().GetItemClientCoords(Ed.Table->GetMyItemNo(), x, y);
        return y + cell.Top + cell.GetContentVOffset();
    };
    EXPECT_EQ(ControlTopFromTag(editor), cellTop());
    const int before = editor->y();
    Ed.ScrollToPixels(60);
    QCoreApplication::processEvents();
    EXPECT_NE(editor->y(), before);
    EXPECT_EQ(ControlTag(editor), cellTop()) << "the true top follows the scrolled document";
    // Two more lines in the cell: the row grows and the editor with it.
    const int height = editor->height();
    QTest::keyClick(editor, Qt::Key_Return);
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_GT(editor->height(), height);
    EXPECT_EQ(editor->height(), cell.Height - cell.GetContentVOffset());
    EXPECT_EQ(ControlTag(editor), cellTop());
}

// The history flushed while the editor stays open becomes a record of the
// document at once; what is typed later becomes another one.
TEST_F(EditorTableTest, FlushingTheEditorsHistoryWhileItStaysOpen)
{
    Open(0, 0);
    QTest::keyClick(Editor(), Qt::Key_A);
    TableEditor(*Ed.Table).FlushSubEditorUndo();
    EXPECT_EQ(Ed.Data().UndoList->Count(), 1);
    EXPECT_EQ(Editor()->EditData()->UndoList->Count(), 0);
    ASSERT_NE(Editor(), nullptr);
    QTest::keyClick(Editor(), Qt::Key_B);
    TableEditor(*Ed.Table).CloseCellEditor(true);
    EditorSettle();
    EXPECT_EQ(Ed.Data().UndoList->Count(), 2);
    EXPECT_EQ(EditorCellText(*Ed.Table, 0, 0), QStringLiteral("abr0c0"));
    Ed.Undo();
    EditorSettle();
    EXPECT_EQ(EditorCellText(*Ed.Table, 0, 0), QStringLiteral("ar0c0"));
    TableEditor(*Ed.Table).CloseCellEditor(true);
    EditorSettle();
    Ed.Undo();
    EditorSettle();
    EXPECT_EQ(EditorCellText(*Ed.Table, 0, 0), QStringLiteral("r0c0"));
}

// The press that opens the editor goes to the control; a second press in the
// editor within the double-click interval of that press selects the word.
TEST_F(EditorTableTest, ASecondPressSoonAfterTheOpeningClickIsADoubleClick)
{
    const int interval = QApplication::doubleClickInterval();
    for (const bool soon : {true, false}) {
        SCOPED_TRACE(soon ? "within the interval" : "after it");
        const TRDTableCellData& cell = TableCell(*Ed.Table, 1, 1);
        int x = 0, y = 0;
        Ed.Data().GetItemClientCoords(Ed.Table->GetMyItemNo(), x, y);
        // Over the cell's text, which starts at its left.
        const QPoint inCell(x + cell.Left + Ed.Table->GetCellHPadding() + 6, y + cell.Top + cell.Height / 2);
        // Events with their own times (the test tool spaces its clicks out
        // so that they never make double clicks).
        const uint64_t opened = 100000 + (soon ? 0 : 50000);
        EditorMouse(*Ed.viewport(), QEvent::MouseButtonPress, inCell, opened);
        // Where the table's own mouse handling does not open the editor on
        // the press, it is opened here as the press would.
        if (Editor() == nullptr)
            TableEditor(*Ed.Table).OpenCellEditor(-1, 1, 1, false, true, false, true, false);
        ASSERT_NE(Editor(), nullptr);
        TRDTableInplaceEdit* editor = Editor();
        EXPECT_EQ(editor->LastClickTime, opened);
        const QPoint inEditor = editor->viewport()->mapFrom(Ed.viewport(), inCell);
        // The release of the opening click reaches the editor, which holds the mouse.
        EditorMouse(*editor->viewport(), QEvent::MouseButtonRelease, inEditor, opened + 5);
        EXPECT_FALSE(editor->MouseSelecting);
        const uint64_t second = opened + (soon ? 20 : uint64_t(interval) + 50);
        EditorMouse(*editor->viewport(), QEvent::MouseButtonPress, inEditor, second);
        EditorMouse(*editor->viewport(), QEvent::MouseButtonRelease, inEditor, second + 5);
        EditorSettle();
        ASSERT_EQ(Editor(), editor);
        EXPECT_EQ(editor->LastClickTime, 0u);
        EXPECT_EQ(editor->HasSelection(), soon);
        TableEditor(*Ed.Table).CloseCellEditor(true);
        EditorSettle();
    }
}

// ---- what the editor must survive ----

TEST_F(EditorTableTest, AMoveMessageToAnEditorThatClosedIsDropped)
{
    Open(0, 0);
    QPointer<TRDTableInplaceEdit> first(Editor());
    QTest::keyClick(Editor(), Qt::Key_Tab);  // posts the move
    TableEditor(*Ed.Table).CloseCellEditor(true);
    EditorSettle();
    EXPECT_TRUE(first.isNull());
    EXPECT_EQ(Editor(), nullptr) << "the move of the closed editor opened nothing";
    EXPECT_EQ(EditorCellText(*Ed.Table, 0, 1), QStringLiteral("r0c1"));
}

TEST_F(EditorTableTest, AnEditorThatMayNotCloseRaisesOnlyOutsideEventHandlers)
{
    Open(0, 0);
    Editor()->MouseSelecting = true;
    EXPECT_THROW(TableEditor(*Ed.Table).SuspendCellEditor(), ERDTableInplaceError);
    EXPECT_THROW(TableEditor(*Ed.Table).CloseCellEditor(true), ERDTableInplaceError);
    // Tab asks the table to move to the next cell, which cannot close this
    // one: the failure stays inside the handler, nothing changes.
    KeyInEditor(Qt::Key_Tab);
    EXPECT_EQ(EditedCell(), std::make_pair(0, 0));
    EXPECT_EQ(EditorCellText(*Ed.Table, 0, 0), QStringLiteral("r0c0"));
    Editor()->MouseSelecting = false;
    KeyInEditor(Qt::Key_Tab);
    EXPECT_EQ(EditedCell(), std::make_pair(0, 1));
}

// A press in the editor anchors a cell selection and keeps the editor until
// the button is up; a move without the button ends it when the release went
// elsewhere.
TEST_F(EditorTableTest, AMouseSelectionStartedInTheEditorEndsWithTheButton)
{
    Open(0, 0);
    TRDTableInplaceEdit* editor = Editor();
    const QPoint at(4, editor->height() / 2);
    EditorMouse(*editor->viewport(), QEvent::MouseButtonPress, at, 1000);
    ASSERT_TRUE(editor->MouseSelecting);
    EXPECT_TRUE(Ed.Table->MouseSelecting);
    EXPECT_THROW(TableEditor(*Ed.Table).SuspendCellEditor(), ERDTableInplaceError);
    QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(editor->viewport()->mapToGlobal(at)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(editor->viewport(), &move);
    EXPECT_FALSE(editor->MouseSelecting);
    EditorSettle();
    ASSERT_EQ(Editor(), editor) << "a click inside one cell keeps its editor";
    KeyInEditor(Qt::Key_Tab);
    EXPECT_EQ(EditedCell(), std::make_pair(0, 1));
}

TEST_F(EditorTableTest, TheContentGoesBackWhenTheEditorFailsToLayItOut)
{
    TRDTableCellData& cell = TableCell(*Ed.Table, 1, 1);
    auto failing = std::make_unique<EditorFailingTable>(1, 1, &cell);
    TCustomRDItemInfo* nestedItem = failing.get();
    cell.AddItem(QByteArray(), std::move(failing));
    Ed.Table->MarkChanged();
    Ed.FormatDocument();
    ASSERT_EQ(cell.ItemCount(), 2);
    TCustomRDItemInfo* textItem = cell.ItemAt(0);

    EditorFailingTable::Fail = true;
    EXPECT_THROW(TableEditor(*Ed.Table).OpenCellEditor(-1, 1, 1, false, false, false, true, false), ERichDocError);
    EditorFailingTable::Fail = false;
    EditorSettle();
    EXPECT_EQ(Editor(), nullptr);
    EXPECT_EQ(Ed.GetInplaceEditor(), nullptr);
    // The very same items are the cell's again, each once.
    ASSERT_EQ(cell.ItemCount(), 2);
    EXPECT_EQ(cell.ItemAt(0), textItem);
    EXPECT_EQ(cell.ItemAt(1), nestedItem);
    EXPECT_EQ(cell.GetActiveData(), &cell);
    EXPECT_FALSE(Ed.Data().State & dsFocusingCellEditor);
    // It opens normally once the layout works.
    Open(1, 1);
    EXPECT_EQ(Editor()->EditData()->ItemCount(), 2);
    TableEditor(*Ed.Table).CloseCellEditor(true);
    EXPECT_EQ(cell.ItemCount(), 2);
}

TEST_F(EditorTableTest, TheContentGoesBackWhenAHandlerRaisesWhileTheEditorCloses)
{
    Open(1, 2);
    QTest::keyClick(Editor(), Qt::Key_K);
    TableEditor(*Ed.Table).OnCellEndEdit = [](TRDTableItemInfo*, int, int, bool) {
        throw ERichDocError("handler failed");
    };
    EXPECT_THROW(TableEditor(*Ed.Table).CloseCellEditor(true), ERichDocError);
    EditorSettle();
    EXPECT_EQ(Editor(), nullptr);
    TRDTableCellData& cell = TableCell(*Ed.Table, 1, 2);
    EXPECT_EQ(EditorDocText(cell), QStringLiteral("kr1c2"));
    EXPECT_EQ(cell.GetActiveData(), &cell);
    TableEditor(*Ed.Table).OnCellEndEdit = nullptr;
    // The cell opens again normally.
    Open(1, 2);
    EXPECT_EQ(EditorCellText(*Ed.Table, 1, 2), QStringLiteral("kr1c2"));
}

// Undoing through the document's lists themselves, not the control: the open
// cell editor closes before a record frees its cell, its typing going first
// into the lists as the newest step.
TEST_F(EditorTableTest, UndoingThroughTheListsClosesTheOpenEditorFirst)
{
    TRDEditRDData& data = *Ed.EditData();
    Ed.Table->InsertRows(2, 1, false, 1);
    ASSERT_EQ(Ed.Table->RowCount(), 3);
    EditorSettle();
    Open(2, 0);
    const QString before = EditorCellText(*Ed.Table, 2, 0);
    QTest::keyClick(Editor(), Qt::Key_Z);
    ASSERT_EQ(EditorCellText(*Ed.Table, 2, 0), QStringLiteral("z") + before);
    // The typing is undone first (in the editor reopened over its cell).
    data.UndoList->Undo(data);
    EditorSettle();
    EXPECT_EQ(Ed.Table->RowCount(), 3);
    EXPECT_EQ(EditorCellText(*Ed.Table, 2, 0), before);
    // The row goes while the editor stands in it.
    ASSERT_NE(Editor(), nullptr);
    data.UndoList->Undo(data);
    EditorSettle();
    EXPECT_EQ(Editor(), nullptr);
    EXPECT_EQ(Ed.Table->RowCount(), 2);
    EXPECT_EQ(EditorCellText(*Ed.Table, 1, 0), QStringLiteral("r1c0"));
    // And both come back.
    data.RedoList->Redo(data);
    EditorSettle();
    EXPECT_EQ(Ed.Table->RowCount(), 3);
    data.RedoList->Redo(data);
    EditorSettle();
    EXPECT_EQ(EditorCellText(*Ed.Table, 2, 0), QStringLiteral("z") + before);
}

// The layer edits only the tables of a control that gives it: one of a
// control that gives none is refused, one in no document yet may have its
// handlers set before it goes into one.
TEST(EditorTableLayer, ATableOfAControlWithoutTableEditingIsNotEdited)
{
    class TViewerWithoutTableEditing : public TCustomRichDoc {
    public:
        TRDItemFactory ItemClass(int32_t styleNo) const override { return TablesItemClass(styleNo); }
    } viewer;
    TRDStyle sheet;
    viewer.SetStyle(&sheet);
    TRichDocRDData& data = *viewer.DocumentData();
    auto shown = std::make_unique<TRDTableItemInfo>(2, 2, &data);
    TRDTableItemInfo& table = *shown;
    data.AddItem(QByteArray(), std::move(shown));
    EXPECT_THROW(TableEditor(table), ERDTableEditingError);
    EXPECT_EQ(FindTableEditor(table), nullptr);

    TRDTableItemInfo alone(1, 1, nullptr);
    bool asked = false;
    TableEditor(alone).OnCellEditing = [&](TRDTableItemInfo*, int, int, bool, bool&) { asked = true; };
    EXPECT_NE(FindTableEditor(alone), nullptr);
    EXPECT_FALSE(asked);
}

}  // namespace
