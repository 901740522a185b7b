// A user edits a table in a shown editor: clicks into a cell and types
// (Chinese too, through the input method), moves with Tab, Shift+Tab and
// the arrows, drags column and row borders, selects cells by dragging,
// styles and clears them, copies and pastes them, and undoes and redoes
// every step. Set PIBO_SCENARIO_SHOTS to a folder to keep a picture of each
// step.

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtGui/QImage>
#include <QtGui/QInputMethodEvent>
#include <QtGui/QMouseEvent>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>

#include <string>
#include <vector>

#include "RDTableTestSupport.h"
#include "core/RDUnicode.h"
#include "editing/RDUndo.h"
#include "table-editing/RDTableEditor.h"
#include "table-editing/RDTableInplace.h"
#include "tables/RDTable.h"
#include "text/RDTextCanvas.h"

namespace {

constexpr int ScenarioCellWidth = 80;

// What the user sees of the table: its shape, each cell's text with the
// text style of its first item, and the best sizes.
struct TScenarioCell {
    QString Text;
    int Style = -1;
    int BestWidth = 0, BestHeight = 0;
    bool operator==(const TScenarioCell&) const = default;
};
struct TScenarioState {
    int Rows = 0, Cols = 0;
    std::vector<TScenarioCell> Cells;  // row by row, nil positions skipped
    int ItemCount = 0;                 // items of the editor's document
    bool operator==(const TScenarioState&) const = default;
};

void PrintTo(const TScenarioState& s, std::ostream* os)
{
    *os << s.Rows << "x" << s.Cols << " items " << s.ItemCount << ":";
    for (const TScenarioCell& c : s.Cells)
        *os << " [" << c.Text.toStdString() << " s" << c.Style << " w" << c.BestWidth << " h" << c.BestHeight << "]";
}

// The text of a document (its active one while edited in place).
QString ScenarioText(TCustomRDData* data)
{
    QString text;
    for (int i = 0; i < data->ItemCount(); ++i) {
        if (data->ItemAt(i)->StyleNo < 0)
            continue;
        if (i > 0 && !data->ItemAt(i)->ContinuesPara())
            text += QLatin1Char('/');
        const QByteArray& raw = data->TextOfItem(i);
        text += IsUnicodeItem(data->ItemOptionsOf(i))
                    ? RawToWideString(raw)
                    : AnsiToQString(data->CodePageOfStyle(data->EffectiveStyleOfItem(i)), raw);
    }
    return text;
}

// A shown editor holding "a", a 2 x 3 table of 80-pixel columns and "b".
class TScenarioEditor : public TTableEditor {
public:
    TScenarioEditor() : TTableEditor(2, 3)
    {
        Resize(600, 400);
        for (int r = 0; r < Table->RowCount(); ++r)
            for (int c = 0; c < Table->ColCount(); ++c)
                TableCell(*Table, r, c).BestWidth = ScenarioCellWidth;
        FormatDocument();
        show();
        QApplication::setActiveWindow(this);
        EXPECT_TRUE(QTest::qWaitForWindowExposed(this));
        setFocus(Qt::OtherFocusReason);
    }
    TScenarioState State()
    {
        TScenarioState s;
        s.Rows = Table->RowCount();
        s.Cols = Table->ColCount();
        s.ItemCount = Data().ItemCount();
        for (int r = 0; r < s.Rows; ++r)
            for (int c = 0; c < s.Cols; ++c)
                if (TRDTableCellData* cell = Table->GetCell(r, c)) {
                    TCustomRDData* active = cell->GetActiveData();
                    const int style = active->ItemCount() > 0 ? active->ItemAt(0)->StyleNo : -1;
                    s.Cells.push_back({ScenarioText(active), style, cell->BestWidth, cell->BestHeight});
                }
        return s;
    }
    // Where the table's top left corner is drawn.
    QPoint Origin()
    {
        int x = 0, y = 0;
        EXPECT_TRUE(Data().GetItemClientCoords(Data().IndexOfItem(Table), x, y));
        return QPoint(x, y);
    }
    QPoint CellCentre(int row, int col)
    {
        const TRDTableCellData& cell = TableCell(*Table, row, col);
        return Origin() + QPoint(cell.Left + cell.Width / 2, cell.Top + cell.Height / 2);
    }
    // The inner column border b and row border b as drawn.
    QPoint ColumnBorder(int b)
    {
        const int inner = 2 * Table->GetCellBorderWidth() + Table->GetCellHSpacing();
        return Origin() + QPoint(Table->Layout.ColumnLefts[b] - (inner + 1) / 2, Table->Layout.RowTops[0] + 5);
    }
    QPoint RowBorder(int b)
    {
        const int inner = 2 * Table->GetCellBorderWidth() + Table->GetCellVSpacing();
        return Origin() + QPoint(Table->Layout.ColumnLefts[0] + 5, Table->Layout.RowTops[b] - (inner + 1) / 2);
    }
    // The open cell editor and its cell; (-1, -1) when none.
    std::pair<int, int> Edited()
    {
        int row = -1, col = -1;
        TableEditor(*Table).GetEditedCell(row, col);
        return {row, col};
    }
    QWidget* Focused() { return QApplication::focusWidget(); }
    // The caret in the editor's own document: item and offset.
    std::pair<int, int> Caret()
    {
        int s = -1, so = 0, e = -1, eo = 0;
        Data().GetSelectionBounds(s, so, e, eo, true);
        EXPECT_EQ(s, e);
        EXPECT_EQ(so, eo);
        return {s, so};
    }
    // Posted events handled as the event loop would before the next input,
    // also those posted while posted events were handled.
    void Settle()
    {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::sendPostedEvents();
    }
    void Shot(const char* name)
    {
        const QString folder = qEnvironmentVariable("PIBO_SCENARIO_SHOTS");
        if (folder.isEmpty())
            return;
        QDir().mkpath(folder);
        grab().save(folder + QStringLiteral("/") + QString::fromLatin1(name) + QStringLiteral(".png"));
    }
};

// The widget that gets a mouse event at point of view: the one that took
// the mouse (the cell editor a press opened), as the window system hands
// it, else view; point is mapped into it.
QWidget* ScenarioReceiver(QWidget* view, QPoint& point)
{
    QWidget* grabber = QWidget::mouseGrabber();
    if (!grabber || grabber == view)
        return view;
    point = grabber->mapFromGlobal(view->mapToGlobal(point));
    return grabber;
}

void ScenarioMove(QWidget* view, QPoint at)
{
    QWidget* target = ScenarioReceiver(view, at);
    QMouseEvent e(QEvent::MouseMove, QPointF(at), QPointF(target->mapToGlobal(at)), Qt::NoButton, Qt::LeftButton,
                  Qt::NoModifier);
    QApplication::sendEvent(target, &e);
}

void ScenarioRelease(QWidget* view, QPoint at, Qt::KeyboardModifiers keys = Qt::NoModifier)
{
    QWidget* target = ScenarioReceiver(view, at);
    QTest::mouseRelease(target, Qt::LeftButton, keys, at);
}

void ScenarioClick(QWidget* view, QPoint at)
{
    QTest::mousePress(view, Qt::LeftButton, {}, at);
    ScenarioRelease(view, at);
}

// A press at from, moves with the button held, the release at to.
void ScenarioDrag(QWidget* view, QPoint from, QPoint to, Qt::KeyboardModifiers keys = Qt::NoModifier)
{
    QTest::mousePress(view, Qt::LeftButton, keys, from);
    ScenarioMove(view, (from + to) / 2);
    ScenarioMove(view, to);
    ScenarioRelease(view, to, keys);
}

}  // namespace

TEST(RDTableScenario, AUserEditsATableAndUndoesAndRedoesEveryStep)
{
    TScenarioEditor ed;
    QWidget* view = ed.viewport();
    std::vector<TScenarioState> states{ed.State()};
    std::vector<std::string> steps{"start"};
    // Each step leaves the document in a state of its own (an edited cell's
    // content is read from its editor); undo and redo must meet them all.
    auto done = [&](const char* step) {
        ed.Shot(step);
        states.push_back(ed.State());
        steps.emplace_back(step);
    };

    // 1. A click into cell (0, 0) opens the cell editor there; typing goes
    //    into the cell, Chinese through the input method too.
    ScenarioClick(view, ed.CellCentre(0, 0));
    ASSERT_EQ(ed.Edited(), std::make_pair(0, 0));
    TRDTableInplaceEdit* cellEditor = TableEditor(*ed.Table).CellEditor;
    ASSERT_NE(cellEditor, nullptr);
    EXPECT_TRUE(cellEditor->isVisible());
    EXPECT_EQ(ed.Focused(), cellEditor);
    QTest::keyClicks(ed.Focused(), QStringLiteral("hi"));
    QInputMethodEvent preedit(QStringLiteral("nihao"), {});
    QApplication::sendEvent(ed.Focused(), &preedit);
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("你好"));
    QApplication::sendEvent(ed.Focused(), &commit);
    EXPECT_EQ(ScenarioText(TableCell(*ed.Table, 0, 0).GetActiveData()), QStringLiteral("hi你好"));
    done("typed");

    // 2. Tab to the next cell, Shift+Tab back, Tab on; Tab in the last cell
    //    appends a row.
    QTest::keyClick(ed.Focused(), Qt::Key_Tab);
    ed.Settle();
    EXPECT_EQ(ed.Edited(), std::make_pair(0, 1));
    QTest::keyClicks(ed.Focused(), QStringLiteral("x"));
    done("tab");
    QTest::keyClick(ed.Focused(), Qt::Key_Backtab, Qt::ShiftModifier);
    ed.Settle();
    EXPECT_EQ(ed.Edited(), std::make_pair(0, 0));
    for (int i = 0; i < 5; ++i) {
        QTest::keyClick(ed.Focused(), Qt::Key_Tab);
        ed.Settle();
    }
    EXPECT_EQ(ed.Edited(), std::make_pair(1, 2));
    QTest::keyClicks(ed.Focused(), QStringLiteral("z"));
    done("last cell");
    QTest::keyClick(ed.Focused(), Qt::Key_Tab);
    ed.Settle();
    EXPECT_EQ(ed.Table->RowCount(), 3);
    EXPECT_EQ(ed.Edited(), std::make_pair(2, 0));
    done("row appended");

    // 3. The arrows leave the table after its last row and before its first,
    //    and enter it again from each side.
    auto key = [&](Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) {
        QTest::keyClick(ed.Focused(), k, m);
        ed.Settle();
    };
    key(Qt::Key_Down);
    EXPECT_EQ(ed.Edited(), std::make_pair(-1, -1));
    EXPECT_EQ(ed.Focused(), &ed);
    EXPECT_EQ(ed.Caret(), std::make_pair(1, 1)) << "after the table";
    key(Qt::Key_Left);
    EXPECT_EQ(ed.Edited(), std::make_pair(2, 2)) << "Left from after the table: its last cell";
    key(Qt::Key_Down);
    EXPECT_EQ(ed.Edited(), std::make_pair(-1, -1));
    key(Qt::Key_Home, Qt::ControlModifier);
    key(Qt::Key_End);
    EXPECT_EQ(ed.Caret(), std::make_pair(0, 2)) << "after \"a\", above the first column";
    key(Qt::Key_Down);
    EXPECT_EQ(ed.Edited(), std::make_pair(0, 0)) << "Down from above: the cell under the caret";
    ScenarioClick(view, ed.CellCentre(0, 1));
    ASSERT_EQ(ed.Edited(), std::make_pair(0, 1));
    key(Qt::Key_Up);
    EXPECT_EQ(ed.Edited(), std::make_pair(-1, -1));
    EXPECT_EQ(ed.Caret(), std::make_pair(1, 0)) << "before the table";
    key(Qt::Key_Right);
    EXPECT_EQ(ed.Edited(), std::make_pair(0, 0)) << "Right from before the table: its first cell";
    key(Qt::Key_Up);
    EXPECT_EQ(ed.Edited(), std::make_pair(-1, -1));

    // 4. Column borders: without Shift the column right of the border gives
    //    what the left one takes; with Shift only the left column changes.
    auto widths = [&] { return std::vector<int>(ed.Table->Layout.ColumnWidths.begin(), ed.Table->Layout.ColumnWidths.end()); };
    const std::vector<int> w0 = widths();
    ScenarioDrag(view, ed.ColumnBorder(1), ed.ColumnBorder(1) + QPoint(20, 0));
    const std::vector<int> w1 = widths();
    EXPECT_EQ(w1[0], w0[0] + 20);
    EXPECT_EQ(w1[1], w0[1] - 20);
    EXPECT_EQ(w1[2], w0[2]);
    done("column border");
    ScenarioDrag(view, ed.ColumnBorder(2), ed.ColumnBorder(2) + QPoint(30, 0), Qt::ShiftModifier);
    const std::vector<int> w2 = widths();
    EXPECT_EQ(w2[0], w1[0]);
    EXPECT_EQ(w2[1], w1[1] + 30);
    EXPECT_EQ(w2[2], w1[2]);
    done("column border with Shift");
    const int rowTop = ed.Table->Layout.RowTops[1];
    ScenarioDrag(view, ed.RowBorder(1), ed.RowBorder(1) + QPoint(0, 25));
    EXPECT_EQ(ed.Table->Layout.RowTops[1], rowTop + 25);
    done("row border");

    // 5. Dragging from (0, 0) to (1, 1) selects the four cells; a text
    //    style goes to them only.
    ScenarioDrag(view, ed.CellCentre(0, 0), ed.CellCentre(1, 1));
    ed.Settle();
    EXPECT_EQ(ed.Edited(), std::make_pair(-1, -1)) << "the editor the press opened closed";
    int top = -1, left = -1, rows = 0, cols = 0;
    ASSERT_TRUE(ed.Table->GetNormalizedSelectionBounds(false, top, left, rows, cols));
    EXPECT_EQ((std::vector<int>{top, left, rows, cols}), (std::vector<int>{0, 0, 2, 2}));
    ed.Shot("cells selected");
    ed.ApplyTextStyle(1);
    const TScenarioState styled = ed.State();
    for (int k : {0, 1, 3, 4})
        EXPECT_EQ(styled.Cells[k].Style, 1) << "cell " << k;
    EXPECT_EQ(styled.Cells[2].Style, 0);
    EXPECT_EQ(styled.Cells[5].Style, 0);
    done("text style");

    // 6. The selection copied and pasted at the end of the document: a table
    //    of the selected rectangle.
    QTest::keyClick(&ed, Qt::Key_C, Qt::ControlModifier);
    QTest::keyClick(&ed, Qt::Key_End, Qt::ControlModifier);
    ASSERT_FALSE(ed.Table->HasSelectionInside());
    QTest::keyClick(&ed, Qt::Key_V, Qt::ControlModifier);
    ed.Settle();
    TRDTableItemInfo* pasted = nullptr;
    for (int i = ed.Data().IndexOfItem(ed.Table) + 1; i < ed.Data().ItemCount(); ++i)
        if ((pasted = dynamic_cast<TRDTableItemInfo*>(ed.Data().ItemAt(i))))
            break;
    ASSERT_NE(pasted, nullptr);
    EXPECT_EQ(pasted->RowCount(), 2);
    EXPECT_EQ(pasted->ColCount(), 2);
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 2; ++c)
            EXPECT_EQ(ScenarioText(TableCell(*pasted, r, c).GetActiveData()),
                      ScenarioText(TableCell(*ed.Table, r, c).GetActiveData()))
                << "(" << r << ", " << c << ")";
    done("pasted");

    // 7. The four cells selected again and cleared.
    ScenarioDrag(view, ed.CellCentre(0, 0), ed.CellCentre(1, 1));
    ed.Settle();
    ASSERT_TRUE(ed.Table->HasSelectionInside());
    QTest::keyClick(&ed, Qt::Key_Delete);
    const TScenarioState cleared = ed.State();
    for (int k : {0, 1, 3, 4})
        EXPECT_EQ(cleared.Cells[k].Text, QString()) << "cell " << k;
    EXPECT_EQ(cleared.Cells[5].Text, QStringLiteral("z"));
    done("cleared");

    // 8. Every step undone back to the start, then redone to the end.
    auto press = [&](bool redo) {
        QTest::keyClick(ed.Focused(), Qt::Key_Z, redo ? Qt::ControlModifier | Qt::ShiftModifier : Qt::ControlModifier);
        ed.Settle();
    };
    for (size_t i = states.size() - 1; i > 0; --i) {
        SCOPED_TRACE("undo " + steps[i]);
        for (int n = 0; n < 6 && !(ed.State() == states[i - 1]); ++n)
            press(false);
        EXPECT_EQ(ed.State(), states[i - 1]);
    }
    ed.Shot("undone");
    for (size_t i = 1; i < states.size(); ++i) {
        SCOPED_TRACE("redo " + steps[i]);
        for (int n = 0; n < 6 && !(ed.State() == states[i]); ++n)
            press(true);
        EXPECT_EQ(ed.State(), states[i]);
    }
    ed.Shot("redone");
}
