// The mouse over a table in shown editors and viewers, driven by QTest
// events where the cells and borders are drawn: border drags (columns with
// and without Shift, percent columns, rows, the last row) and their undo,
// cell selection by dragging, row and column selection at the outer border,
// cursors, the right click inside a selection, the inverted drag line, also
// at the scale factors of high-density displays.

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QPointer>
#include <QtGui/QImage>
#include <QtGui/QMouseEvent>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>

#include <stdexcept>
#include <vector>

#include "Cursors.h"
#include "RDTableTestSupport.h"
#include "ScaleSupport.h"
#include "TestSupport.h"
#include "core/RDError.h"
#include "table-editing/RDTableEditor.h"
#include "table-editing/RDTableInplace.h"
#include "tables/RDTable.h"
#include "RDTablesTestControls.h"

namespace {

// Content width of every cell of the fixtures.
constexpr int MouseCellWidth = 60;

// Gives every cell of the table the same best width.
void MouseFixWidths(TRDTableItemInfo& table, int width)
{
    for (int r = 0; r < table.RowCount(); ++r)
        for (int c = 0; c < table.ColCount(); ++c)
            if (TRDTableCellData* cell = table.GetCell(r, c))
                cell->BestWidth = width;
}

// A shown editor holding "a", a rows x cols table of 60-pixel columns and "b".
class TMouseEditor : public TTableEditor {
public:
    explicit TMouseEditor(int rows = 3, int cols = 3) : TTableEditor(rows, cols)
    {
        Resize(500, 300);
        MouseFixWidths(*Table, MouseCellWidth);
        FormatDocument();
        show();
        activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(this));
    }
    TCustomRDFormattedData& Doc() { return Data(); }
};

// A shown viewer holding the same.
class TMouseViewer : public TTestTablesRichDoc {
public:
    explicit TMouseViewer(int rows = 3, int cols = 3)
    {
        SetBorderStyle(TBorderStyle::bsNone);
        SetHScrollVisible(false);
        SetVScrollVisible(false);
        SetStyle(&Sheet);
        resize(500, 300);
        TRichDocRDData& data = *DocumentData();
        data.AddTextConverted("a", 0, 0, TRDTag());
        auto table = std::make_unique<TRDTableItemInfo>(rows, cols, &data);
        Table = table.get();
        data.AddItem(QByteArray(), std::move(table));
        data.AddTextConverted("b", 0, 0, TRDTag());
        MouseFixWidths(*Table, MouseCellWidth);
        show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(this));
        FormatDocument();
    }
    TCustomRDFormattedData& Doc() { return *DocumentData(); }
    TRDStyle Sheet;
    TRDTableItemInfo* Table = nullptr;
};

// Where the table's top left corner stands in the control's client area.
// The pointer moved over point of view without a button, as the window
// system reports it. (QTest's own hover warps the screen pointer, and a real
// display reports that move some time later, not within the call.)
void MouseHover(QWidget* view, const QPoint& point)
{
    QMouseEvent e(QEvent::MouseMove, QPointF(point), QPointF(view->mapToGlobal(point)), Qt::NoButton, Qt::NoButton,
                  Qt::NoModifier);
    QApplication::sendEvent(view, &e);
}

QPoint MouseOrigin(TCustomRDFormattedData& data, TRDTableItemInfo& table)
{
    int x = 0, y = 0;
    EXPECT_TRUE(data.GetItemClientCoords(data.IndexOfItem(&table), x, y));
    return QPoint(x, y);
}

// The middle of a cell, in client coordinates.
QPoint MouseCellCentre(TCustomRDFormattedData& data, TRDTableItemInfo& table, int row, int col)
{
    const TRDTableCellData& cell = TableCell(table, row, col);
    return MouseOrigin(data, table) + QPoint(cell.Left + cell.Width / 2, cell.Top + cell.Height / 2);
}

// Where inner column border b (1 .. ColCount - 1) is drawn, and inner row border.
int MouseColBorderX(TRDTableItemInfo& table, int b)
{
    const int inner = 2 * table.GetCellBorderWidth() + table.GetCellHSpacing();
    return table.Layout.ColumnLefts[b] - (inner + 1) / 2;
}
int MouseRowBorderY(TRDTableItemInfo& table, int b)
{
    if (b == table.RowCount()) {
        const int outer = table.GetBorderWidth() + table.GetBorderVSpacing() + table.GetCellBorderWidth();
        return table.Layout.Height - outer / 2;
    }
    const int inner = 2 * table.GetCellBorderWidth() + table.GetCellVSpacing();
    return table.Layout.RowTops[b] - (inner + 1) / 2;
}

// Moves and releases go where the system would send them: to the widget
// that took the mouse, else to the control (at a point of its client area).
QWidget* MouseReceiver(QWidget* view, QPoint& at)
{
    QWidget* grabber = QWidget::mouseGrabber();
    if (!grabber || grabber == view)
        return view;
    at = grabber->mapFromGlobal(view->mapToGlobal(at));
    return grabber;
}
void MouseMoveTo(QWidget* view, QPoint at)
{
    QWidget* receiver = MouseReceiver(view, at);
    QTest::mouseMove(receiver, at);
}
void MouseReleaseAt(QWidget* view, QPoint at, Qt::MouseButton button = Qt::LeftButton,
                    Qt::KeyboardModifiers keys = Qt::NoModifier)
{
    QWidget* receiver = MouseReceiver(view, at);
    QTest::mouseRelease(receiver, button, keys, at);
}

// A press at from, one move to to and the release there.
void MouseDrag(QWidget* view, QPoint from, QPoint to, Qt::KeyboardModifiers keys = Qt::NoModifier)
{
    QTest::mousePress(view, Qt::LeftButton, keys, from);
    MouseMoveTo(view, to);
    MouseReleaseAt(view, to, Qt::LeftButton, keys);
}

std::vector<int> MouseBestWidths(TRDTableItemInfo& table, int row)
{
    std::vector<int> widths;
    for (int c = 0; c < table.ColCount(); ++c)
        widths.push_back(TableCell(table, row, c).BestWidth);
    return widths;
}

std::vector<int> MouseColumnWidths(TRDTableItemInfo& table)
{
    return std::vector<int>(table.Layout.ColumnWidths.begin(), table.Layout.ColumnWidths.end());
}

struct TMouseBounds {
    int Top, Left, Rows, Cols;
    bool operator==(const TMouseBounds&) const = default;
};

void PrintTo(const TMouseBounds& b, std::ostream* os)
{
    *os << "(" << b.Top << ", " << b.Left << ", " << b.Rows << " x " << b.Cols << ")";
}

TMouseBounds MouseSelection(TRDTableItemInfo& table)
{
    TMouseBounds b{-1, -1, 0, 0};
    table.GetSelectionBounds(false, b.Top, b.Left, b.Rows, b.Cols);
    return b;
}

bool MouseLineRegistered(TCustomRDFormattedData& data)
{
    return data.IsXorDrawingRegistered(&TRDTableEditor::DrawResizeLine);
}

}  // namespace

// A press within max(w div 2, 2) pixels of an inner column border starts a
// drag only in an editor; a pixel further lies in a cell. In a viewer the
// same press passes through and nothing is resized.
TEST(RDTableMouse, BorderHitsStartADragOnlyInAnEditor)
{
    struct TCase {
        int Offset;   // from the border's drawn position
        bool Border;  // within the border's reach
    };
    const TCase cases[] = {{-3, false}, {-2, true}, {-1, true}, {0, true}, {1, true}, {2, false}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "offset " << c.Offset);
        {
            TMouseEditor editor;
            TRDTableItemInfo& table = *editor.Table;
            const QPoint origin = MouseOrigin(editor.Doc(), table);
            const QPoint at = origin + QPoint(MouseColBorderX(table, 1) + c.Offset, table.Layout.RowTops[1] + 5);
            QTest::mousePress(editor.viewport(), Qt::LeftButton, {}, at);
            EXPECT_EQ(MouseLineRegistered(editor.Doc()), c.Border);
            // A press in a cell opens the cell editor over it instead.
            int row = -1, col = -1;
            EXPECT_EQ(TableEditor(table).GetEditedCell(row, col) != nullptr, !c.Border);
            if (!c.Border) {
                EXPECT_EQ(row, 1);
                EXPECT_EQ(col, c.Offset < 0 ? 0 : 1);
            }
            MouseMoveTo(editor.viewport(), at + QPoint(20, 0));
            MouseReleaseAt(editor.viewport(), at + QPoint(20, 0));
            EXPECT_FALSE(MouseLineRegistered(editor.Doc()));
            EXPECT_EQ(editor.Doc().GetCapturingItem(), nullptr);
            EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
            const std::vector<int> expected =
                c.Border ? std::vector<int>{80, 40, 60} : std::vector<int>{60, 60, 60};
            EXPECT_EQ(MouseBestWidths(table, 1), expected);
        }
        {
            TMouseViewer viewer;
            TRDTableItemInfo& table = *viewer.Table;
            const QPoint origin = MouseOrigin(viewer.Doc(), table);
            const QPoint at = origin + QPoint(MouseColBorderX(table, 1) + c.Offset, table.Layout.RowTops[1] + 5);
            QTest::mousePress(viewer.viewport(), Qt::LeftButton, {}, at);
            EXPECT_FALSE(MouseLineRegistered(viewer.Doc()));
            QTest::mouseMove(viewer.viewport(), at + QPoint(20, 0));
            QTest::mouseRelease(viewer.viewport(), Qt::LeftButton, {}, at + QPoint(20, 0));
            EXPECT_EQ(MouseBestWidths(table, 1), (std::vector<int>{60, 60, 60}));
        }
    }
}

// Column and row borders dragged in an editor: without Shift the right
// neighbour keeps its right edge, with Shift only the column left of the
// border changes; a row border (also the last row's, at the outer border)
// gives the row the dragged height. Each drag is one undo group, undone
// and redone.
TEST(RDTableMouse, DraggedBordersResizeAndUndoAsOneGroup)
{
    struct TCase {
        const char* Name;
        bool Column;
        int Border;
        int Delta;
        bool Shift;
    };
    const TCase cases[] = {
        {"column, right neighbour keeps its edge", true, 1, 20, false},
        {"column, with Shift", true, 1, 20, true},
        {"column, narrower", true, 2, -25, false},
        {"last column at the outer border", true, 3, 30, false},
        {"inner row", false, 1, 15, false},
        {"last row at the outer border", false, 3, 15, false},
    };
    // The default geometry, and borders, odd spacing and wider padding.
    struct TGeometry {
        int BorderWidth, BorderSpacing, CellBorderWidth, CellSpacing, Padding;
    };
    for (const TGeometry& g : {TGeometry{0, 2, 0, 2, 1}, TGeometry{2, 1, 1, 3, 2}})
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        SCOPED_TRACE(testing::Message() << "border " << g.BorderWidth << ", cell border " << g.CellBorderWidth
                                        << ", spacing " << g.CellSpacing << ", padding " << g.Padding);
        TMouseEditor editor;
        TRDTableItemInfo& table = *editor.Table;
        table.SetBorderWidth(g.BorderWidth);
        table.SetBorderHSpacing(g.BorderSpacing);
        table.SetBorderVSpacing(g.BorderSpacing);
        table.SetCellBorderWidth(g.CellBorderWidth);
        table.SetCellHSpacing(g.CellSpacing);
        table.SetCellVSpacing(g.CellSpacing);
        table.SetCellPadding(g.Padding);
        editor.FormatDocument();
        int resizes = 0, val1 = -1, val2 = -1;
        editor.OnItemResize = [&](TCustomRichDocEdit* sender, TCustomRDFormattedData* data, int itemNo, int v1,
                                  int v2) {
            EXPECT_EQ(sender, &editor);
            EXPECT_EQ(data, &editor.Doc());
            EXPECT_EQ(itemNo, editor.Doc().IndexOfItem(&table));
            ++resizes;
            val1 = v1;
            val2 = v2;
        };
        const QPoint origin = MouseOrigin(editor.Doc(), table);
        const std::vector<int> widths = MouseColumnWidths(table);
        const std::vector<int> heights(table.Layout.RowHeights.begin(), table.Layout.RowHeights.end());
        QPoint from, to;
        if (c.Column) {
            const int outer = g.BorderWidth + g.BorderSpacing + g.CellBorderWidth;
            const int x =
                c.Border == table.ColCount() ? table.Layout.Width - outer / 2 : MouseColBorderX(table, c.Border);
            from = origin + QPoint(x, table.Layout.RowTops[1] + 5);
            to = from + QPoint(c.Delta, 0);
        } else {
            from = origin + QPoint(table.Layout.ColumnLefts[1] + 10, MouseRowBorderY(table, c.Border));
            to = from + QPoint(0, c.Delta);
        }
        MouseDrag(editor.viewport(), from, to, c.Shift ? Qt::ShiftModifier : Qt::NoModifier);
        EXPECT_EQ(resizes, 1);
        EXPECT_EQ(val1, c.Column ? 1 : 0);
        EXPECT_EQ(val2, c.Border - 1);

        std::vector<int> expectedWidths = widths;
        std::vector<int> expectedHeights = heights;
        if (c.Column) {
            expectedWidths[c.Border - 1] += c.Delta;
            if (!c.Shift && c.Border < table.ColCount())
                expectedWidths[c.Border] -= c.Delta;
        } else {
            expectedHeights[c.Border - 1] += c.Delta;
        }
        auto layoutIs = [&](const std::vector<int>& w, const std::vector<int>& h) {
            EXPECT_EQ(MouseColumnWidths(table), w);
            EXPECT_EQ(std::vector<int>(table.Layout.RowHeights.begin(), table.Layout.RowHeights.end()), h);
        };
        layoutIs(expectedWidths, expectedHeights);
        if (c.Column && c.Shift) {
            EXPECT_EQ(TableCell(table, 0, c.Border).BestWidth, MouseCellWidth);
        }
        if (!c.Column) {
            for (int col = 0; col < table.ColCount(); ++col)
                EXPECT_EQ(TableCell(table, c.Border - 1, col).BestHeight, expectedHeights[c.Border - 1]);
        }

        for (int round = 0; round < 2; ++round) {
            editor.Undo();
            layoutIs(widths, heights);
            EXPECT_EQ(MouseBestWidths(table, 0), (std::vector<int>{60, 60, 60}));
            editor.Redo();
            layoutIs(expectedWidths, expectedHeights);
        }
    }
}

// A percent column gets a percent share (at least 1 percent) and its
// neighbour is left alone; without room for the columns nothing is written.
TEST(RDTableMouse, PercentColumnBorders)
{
    struct TCase {
        const char* Name;
        int Delta;
    };
    const TCase cases[] = {{"wider", 40}, {"narrower", -20}, {"dragged past the column's left", -400}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TMouseEditor editor(2, 3);
        TRDTableItemInfo& table = *editor.Table;
        for (int r = 0; r < table.RowCount(); ++r) {
            TableCell(table, r, 0).BestWidth = -20;
            TableCell(table, r, 1).BestWidth = -30;
        }
        editor.FormatDocument();
        const QPoint origin = MouseOrigin(editor.Doc(), table);
        const int border = MouseColBorderX(table, 1);
        const QPoint from = origin + QPoint(border, table.Layout.RowTops[0] + 5);
        // The measure from the column's left to the border, without the
        // half spacing, as a share of the room the columns have.
        const int measure = std::max(border + c.Delta, 0) - table.Layout.ColumnLefts[0] -
                            (table.GetCellBorderWidth() + table.GetCellHSpacing() / 2);
        const int room = table.Layout.Width - table.GetHorzOverhead();
        int expected = -(measure * 100) / room;
        if (expected >= 0)
            expected = -1;
        MouseDrag(editor.viewport(), from, QPoint(std::max(from.x() + c.Delta, 0), from.y()));
        for (int r = 0; r < table.RowCount(); ++r) {
            EXPECT_EQ(TableCell(table, r, 0).BestWidth, expected);
            EXPECT_EQ(TableCell(table, r, 1).BestWidth, -30);
            EXPECT_EQ(TableCell(table, r, 2).BestWidth, MouseCellWidth);
        }
    }
    // No room: the share cannot be taken.
    for (int lack : {0, 5}) {
        SCOPED_TRACE(testing::Message() << "room " << -lack);
        TMouseEditor editor(2, 2);
        TRDTableItemInfo& table = *editor.Table;
        TableCell(table, 0, 0).BestWidth = TableCell(table, 1, 0).BestWidth = -50;
        editor.FormatDocument();
        table.Layout.Width = table.GetHorzOverhead() - lack;
        TableEditor(table).SetColumnBorderPercent(0, 30);
        EXPECT_EQ(TableCell(table, 0, 0).BestWidth, -50);
        EXPECT_EQ(TableCell(table, 1, 0).BestWidth, -50);
    }
}

// Dragging across cells selects the rectangle from the anchor: the offsets
// follow the mouse, the cells show selected, back in the anchor nothing is
// selected, and the release ends the mouse selection.
TEST(RDTableMouse, DraggingAcrossCellsSelectsThem)
{
    auto check = [](QWidget* view, TCustomRDFormattedData& data, TRDTableItemInfo& table) {
        QTest::mousePress(view, Qt::LeftButton, {}, MouseCellCentre(data, table, 0, 0));
        EXPECT_TRUE(table.MouseSelecting);
        EXPECT_EQ(data.GetCapturingItem(), &table);
        EXPECT_FALSE(table.HasSelectionInside());
        QTest::mouseMove(view, MouseCellCentre(data, table, 1, 2));
        EXPECT_TRUE(table.HasSelectionInside());
        EXPECT_EQ(table.SelStartRow, 0);
        EXPECT_EQ(table.SelStartCol, 0);
        EXPECT_EQ(table.SelRowOffset, 1);
        EXPECT_EQ(table.SelColOffset, 2);
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                EXPECT_EQ(TableCell(table, r, c).ShownSelected, r <= 1) << r << ", " << c;
        QTest::mouseMove(view, MouseCellCentre(data, table, 0, 0));
        EXPECT_FALSE(table.HasSelectionInside());
        EXPECT_FALSE(TableCell(table, 1, 1).ShownSelected);
        QTest::mouseMove(view, MouseCellCentre(data, table, 2, 1));
        QTest::mouseRelease(view, Qt::LeftButton, {}, MouseCellCentre(data, table, 2, 1));
        EXPECT_FALSE(table.MouseSelecting);
        EXPECT_EQ(data.GetCapturingItem(), nullptr);
        EXPECT_EQ(MouseSelection(table), (TMouseBounds{0, 0, 3, 2}));
        EXPECT_TRUE(TableCell(table, 2, 1).ShownSelected);
        EXPECT_FALSE(TableCell(table, 0, 2).ShownSelected);
        // A later move without the button changes nothing.
        QTest::mouseMove(view, MouseCellCentre(data, table, 0, 2));
        EXPECT_EQ(MouseSelection(table), (TMouseBounds{0, 0, 3, 2}));
    };
    {
        SCOPED_TRACE("viewer");
        TMouseViewer viewer;
        check(viewer.viewport(), viewer.Doc(), *viewer.Table);
    }
    {
        SCOPED_TRACE("editor, table not edited in place");
        TMouseEditor editor;
        editor.Table->Options &= ~rdtoEditing;
        check(editor.viewport(), editor.Doc(), *editor.Table);
    }
}

// A click at the table's outer left border selects the row, at its outer
// top border the column; over the borders the cursor tells what a press
// does there.
TEST(RDTableMouse, OuterBordersSelectRowsAndColumns)
{
    auto check = [](QWidget* view, TCustomRDFormattedData& data, TRDTableItemInfo& table, bool editor) {
        const QPoint origin = MouseOrigin(data, table);
        const QPoint rowPoint = origin + QPoint(1, table.Layout.RowTops[1] + 5);
        const QPoint colPoint = origin + QPoint(table.Layout.ColumnLefts[2] + 10, 1);
        MouseHover(view, rowPoint);
        EXPECT_EQ(view->cursor().shape(), ScreenCursor(TRDTableItemInfo::crRDSelectRow).shape());
        QTest::mouseClick(view, Qt::LeftButton, {}, rowPoint);
        EXPECT_EQ(MouseSelection(table), (TMouseBounds{1, 0, 1, 3}));
        EXPECT_EQ(data.GetCapturingItem(), nullptr);
        MouseHover(view, colPoint);
        EXPECT_EQ(view->cursor().shape(), ScreenCursor(TRDTableItemInfo::crRDSelectCol).shape());
        QTest::mouseClick(view, Qt::LeftButton, {}, colPoint);
        EXPECT_EQ(MouseSelection(table), (TMouseBounds{0, 2, 3, 1}));
        // Inner borders: sizing cursors in an editor only.
        MouseHover(view, origin + QPoint(MouseColBorderX(table, 1), table.Layout.RowTops[1] + 5));
        EXPECT_EQ(view->cursor().shape(), editor ? Qt::SplitHCursor : Qt::ArrowCursor);
        MouseHover(view, origin + QPoint(table.Layout.ColumnLefts[1] + 10, MouseRowBorderY(table, 1)));
        EXPECT_EQ(view->cursor().shape(), editor ? Qt::SplitVCursor : Qt::ArrowCursor);
    };
    {
        SCOPED_TRACE("viewer");
        TMouseViewer viewer;
        check(viewer.viewport(), viewer.Doc(), *viewer.Table, false);
    }
    {
        SCOPED_TRACE("editor");
        TMouseEditor editor;
        check(editor.viewport(), editor.Doc(), *editor.Table, true);
    }
}

// A right click inside the cell selection leaves it for a context menu,
// in an editor (where a press in a cell opens the cell editor) and in a
// viewer that deselects on right clicks.
TEST(RDTableMouse, RightClickInsideTheSelectionKeepsIt)
{
    auto check = [](QWidget* view, TCustomRDFormattedData& data, TRDTableItemInfo& table) {
        table.SelectCells(0, 0, 1, 1);
        ASSERT_EQ(MouseSelection(table), (TMouseBounds{0, 0, 2, 2}));
        QTest::mouseClick(view, Qt::RightButton, {}, MouseCellCentre(data, table, 1, 1));
        EXPECT_EQ(MouseSelection(table), (TMouseBounds{0, 0, 2, 2}));
        EXPECT_TRUE(TableCell(table, 1, 1).ShownSelected);
        int row = -1, col = -1;
        EXPECT_EQ(TableEditor(table).GetEditedCell(row, col), nullptr);
    };
    {
        SCOPED_TRACE("editor");
        TMouseEditor editor;
        check(editor.viewport(), editor.Doc(), *editor.Table);
    }
    {
        SCOPED_TRACE("viewer");
        TMouseViewer viewer;
        viewer.Options |= rdoRClickDeselects;
        check(viewer.viewport(), viewer.Doc(), *viewer.Table);
    }
}

// While a column border is dragged an inverted line follows the mouse over
// the control's height; after the release it is gone.
TEST(RDTableMouse, TheDragLineIsPaintedInverted)
{
    TMouseEditor editor;
    TRDTableItemInfo& table = *editor.Table;
    const QPoint origin = MouseOrigin(editor.Doc(), table);
    const QPoint from = origin + QPoint(MouseColBorderX(table, 1), table.Layout.RowTops[1] + 5);
    const QPoint to = from + QPoint(30, 0);
    // Below the document the control is plain white.
    const int y = editor.viewport()->height() - 5;
    auto pixel = [&](int x) {
        const QImage image = editor.viewport()->grab().toImage();
        return QColor(image.pixel(x, y));
    };
    ASSERT_EQ(pixel(to.x()), QColor(Qt::white));
    QTest::mousePress(editor.viewport(), Qt::LeftButton, {}, from);
    QTest::mouseMove(editor.viewport(), to);
    EXPECT_EQ(pixel(to.x()), QColor(Qt::black));
    EXPECT_EQ(pixel(to.x() + 1), QColor(Qt::white));
    // Where the line was before the move it is gone.
    EXPECT_EQ(pixel(from.x()), QColor(Qt::white));
    if (const QByteArray dir = qgetenv("PIBO_TABLE_MOUSE_SHOTS"); !dir.isEmpty())
        editor.grab().save(QDir(QString::fromLocal8Bit(dir)).filePath(QStringLiteral("table-column-drag.png")));
    QTest::mouseRelease(editor.viewport(), Qt::LeftButton, {}, to);
    EXPECT_EQ(pixel(to.x()), QColor(Qt::white));
    if (const QByteArray dir = qgetenv("PIBO_TABLE_MOUSE_SHOTS"); !dir.isEmpty()) {
        table.SelectCells(0, 1, 1, 1);
        editor.grab().save(QDir(QString::fromLocal8Bit(dir)).filePath(QStringLiteral("table-cell-selection.png")));
    }
}

// A failure raised while a drag ends stays inside the control's handler:
// the mouse is released, the line taken off, and the next drag works.
TEST(RDTableMouse, AFailingResizeLeavesTheMouseFree)
{
    TMouseEditor editor;
    TRDTableItemInfo& table = *editor.Table;
    bool fail = true;
    editor.OnItemResize = [&](TCustomRichDocEdit*, TCustomRDFormattedData*, int, int, int) {
        if (fail)
            throw ERichDocError(QStringLiteral("resize refused"));
    };
    const QPoint origin = MouseOrigin(editor.Doc(), table);
    const QPoint from = origin + QPoint(MouseColBorderX(table, 1), table.Layout.RowTops[1] + 5);
    MouseDrag(editor.viewport(), from, from + QPoint(20, 0));
    EXPECT_EQ(editor.Doc().GetCapturingItem(), nullptr);
    EXPECT_FALSE(MouseLineRegistered(editor.Doc()));
    fail = false;
    const QPoint next = origin + QPoint(MouseColBorderX(table, 2), table.Layout.RowTops[1] + 5);
    MouseDrag(editor.viewport(), next, next + QPoint(10, 0));
    EXPECT_EQ(MouseColumnWidths(table), (std::vector<int>{80, 50, 50}));
}

// In an editor a press in a cell opens the cell editor over that cell and
// hands it the press: the caret lands where the cell was clicked.
TEST(RDTableMouse, APressInACellOpensItsEditorWithThePress)
{
    struct TCase {
        const char* Name;
        bool RightEnd;
    };
    for (const TCase& c : {TCase{"at the text's start", false}, TCase{"after the text", true}}) {
        SCOPED_TRACE(c.Name);
        TMouseEditor editor;
        TRDTableItemInfo& table = *editor.Table;
        TRDTableCellData& cell = SetCellText(table, 1, 1, "abcd");
        editor.FormatDocument();
        const QPoint origin = MouseOrigin(editor.Doc(), table);
        const int x = c.RightEnd ? cell.Left + cell.Width - table.GetCellHPadding() - 2
                                 : cell.Left + table.GetCellHPadding() + 1;
        const QPoint at = origin + QPoint(x, cell.Top + cell.Height / 2);
        QTest::mousePress(editor.viewport(), Qt::LeftButton, {}, at);
        int row = -1, col = -1;
        TRDTableInplaceEdit* cellEditor = TableEditor(table).GetEditedCell(row, col);
        ASSERT_NE(cellEditor, nullptr);
        EXPECT_EQ(row, 1);
        EXPECT_EQ(col, 1);
        EXPECT_TRUE(cellEditor->isVisible());
        EXPECT_EQ(QWidget::mouseGrabber(), cellEditor->viewport());
        MouseReleaseAt(editor.viewport(), at);
        EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
        int s = -1, so = 0, e = -1, eo = 0;
        cellEditor->EditData()->GetSelectionBounds(s, so, e, eo, true);
        EXPECT_EQ(s, 0);
        EXPECT_EQ(so, c.RightEnd ? 5 : 1);
        EXPECT_EQ(e, s);
        EXPECT_EQ(eo, so);
        // Still open over its cell after the release.
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(TableEditor(table).GetEditedCell(row, col), cellEditor);
    }
}

// In an editor, a drag that starts in a cell (whose editor opens) and goes
// on over other cells selects them: the editor shows its cell selected while
// the selection spans several cells, not when the mouse is back in its cell,
// and closes once the selection is made. The release ends it also when it
// reaches the control instead of the editor holding the mouse.
TEST(RDTableMouse, DraggingAcrossCellsFromACellEditor)
{
    for (const bool releaseToControl : {false, true}) {
        SCOPED_TRACE(releaseToControl ? "release sent to the control" : "release to the editor holding the mouse");
        TMouseEditor editor;
        TRDTableItemInfo& table = *editor.Table;
        TCustomRDFormattedData& data = editor.Doc();
        QWidget* view = editor.viewport();
        QTest::mousePress(view, Qt::LeftButton, {}, MouseCellCentre(data, table, 0, 0));
        int row = -1, col = -1;
        QPointer<TRDTableInplaceEdit> cellEditor = TableEditor(table).GetEditedCell(row, col);
        ASSERT_TRUE(cellEditor);
        EXPECT_TRUE(table.MouseSelecting);
        MouseMoveTo(view, MouseCellCentre(data, table, 1, 2));
        EXPECT_EQ(MouseSelection(table), (TMouseBounds{0, 0, 2, 3}));
        EXPECT_TRUE(cellEditor->ShowsSelectedLook());
        MouseMoveTo(view, MouseCellCentre(data, table, 0, 0));
        EXPECT_FALSE(table.HasSelectionInside());
        EXPECT_FALSE(cellEditor->ShowsSelectedLook());
        MouseMoveTo(view, MouseCellCentre(data, table, 2, 1));
        EXPECT_TRUE(cellEditor->ShowsSelectedLook());
        if (releaseToControl)
            QTest::mouseRelease(view, Qt::LeftButton, {}, MouseCellCentre(data, table, 2, 1));
        else
            MouseReleaseAt(view, MouseCellCentre(data, table, 2, 1));
        EXPECT_FALSE(cellEditor->MouseSelecting);
        EXPECT_FALSE(table.MouseSelecting);
        EXPECT_EQ(data.GetCapturingItem(), nullptr);
        EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(TableEditor(table).GetEditedCell(row, col), nullptr);
        EXPECT_FALSE(cellEditor);
        EXPECT_EQ(MouseSelection(table), (TMouseBounds{0, 0, 3, 2}));
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                EXPECT_EQ(TableCell(table, r, c).ShownSelected, c <= 1) << r << ", " << c;
    }
}

// A border drag while a cell editor is open closes the editor for the drag
// and opens it again over the same cell with the same caret afterwards.
TEST(RDTableMouse, ABorderDragSuspendsTheCellEditor)
{
    TMouseEditor editor;
    TRDTableItemInfo& table = *editor.Table;
    SetCellText(table, 1, 1, "abcd");
    editor.FormatDocument();
    const QPoint at = MouseCellCentre(editor.Doc(), table, 1, 1);
    QTest::mousePress(editor.viewport(), Qt::LeftButton, {}, at);
    MouseReleaseAt(editor.viewport(), at);
    int row = -1, col = -1;
    TRDTableInplaceEdit* cellEditor = TableEditor(table).GetEditedCell(row, col);
    ASSERT_NE(cellEditor, nullptr);
    cellEditor->EditData()->SetSelectionBounds(0, 3, 0, 3);
    const QPoint origin = MouseOrigin(editor.Doc(), table);
    const QPoint from = origin + QPoint(MouseColBorderX(table, 1), table.Layout.RowTops[0] + 5);
    QTest::mousePress(editor.viewport(), Qt::LeftButton, {}, from);
    EXPECT_TRUE(MouseLineRegistered(editor.Doc()));
    EXPECT_EQ(TableEditor(table).GetEditedCell(row, col), nullptr);
    MouseMoveTo(editor.viewport(), from + QPoint(20, 0));
    MouseReleaseAt(editor.viewport(), from + QPoint(20, 0));
    EXPECT_EQ(MouseColumnWidths(table), (std::vector<int>{80, 40, 60}));
    cellEditor = TableEditor(table).GetEditedCell(row, col);
    ASSERT_NE(cellEditor, nullptr);
    EXPECT_EQ(row, 1);
    EXPECT_EQ(col, 1);
    int s = -1, so = 0, e = -1, eo = 0;
    cellEditor->EditData()->GetSelectionBounds(s, so, e, eo, true);
    EXPECT_EQ(std::vector<int>({s, so, e, eo}), std::vector<int>({0, 3, 0, 3}));
}

// A merged cell that ends at the dragged border: where the column (row) has
// cells of its own they take the new size and the merged cell none; where it
// has none, the merged cell carries the border to its new place.
TEST(RDTableMouse, MergedCellsEndingAtTheDraggedBorder)
{
    {
        SCOPED_TRACE("column with cells of its own");
        TMouseEditor editor;
        TRDTableItemInfo& table = *editor.Table;
        table.MergeCells(0, 0, 2, 1, true);
        editor.FormatDocument();
        ASSERT_EQ(TableCell(table, 0, 0).ColSpan, 2);
        const std::vector<int> widths = MouseColumnWidths(table);
        const QPoint from =
            MouseOrigin(editor.Doc(), table) + QPoint(MouseColBorderX(table, 2), table.Layout.RowTops[1] + 5);
        MouseDrag(editor.viewport(), from, from + QPoint(20, 0));
        EXPECT_EQ(TableCell(table, 0, 0).BestWidth, 0);
        EXPECT_EQ(TableCell(table, 1, 1).BestWidth, widths[1] + 20);
        EXPECT_EQ(MouseColumnWidths(table), (std::vector<int>{widths[0], widths[1] + 20, widths[2] - 20}));
    }
    {
        SCOPED_TRACE("column without cells of its own");
        TMouseEditor editor(2, 3);
        TRDTableItemInfo& table = *editor.Table;
        table.MergeCells(0, 0, 2, 2, true);
        editor.FormatDocument();
        ASSERT_EQ(TableCell(table, 0, 0).ColSpan, 2);
        ASSERT_EQ(TableCell(table, 0, 0).RowSpan, 2);
        const int border = table.Layout.ColumnLefts[2];
        const int last = table.Layout.ColumnWidths[2];
        const QPoint from =
            MouseOrigin(editor.Doc(), table) + QPoint(MouseColBorderX(table, 2), table.Layout.RowTops[1] + 5);
        MouseDrag(editor.viewport(), from, from + QPoint(20, 0));
        EXPECT_GT(TableCell(table, 0, 0).BestWidth, 0);
        EXPECT_EQ(table.Layout.ColumnLefts[2], border + 20);
        EXPECT_EQ(table.Layout.ColumnWidths[2], last - 20);
    }
    {
        SCOPED_TRACE("row with cells of its own");
        TMouseEditor editor;
        TRDTableItemInfo& table = *editor.Table;
        table.MergeCells(0, 0, 1, 2, true);
        editor.FormatDocument();
        ASSERT_EQ(TableCell(table, 0, 0).RowSpan, 2);
        const std::vector<int> heights(table.Layout.RowHeights.begin(), table.Layout.RowHeights.end());
        const QPoint from =
            MouseOrigin(editor.Doc(), table) + QPoint(table.Layout.ColumnLefts[1] + 10, MouseRowBorderY(table, 2));
        MouseDrag(editor.viewport(), from, from + QPoint(0, 15));
        EXPECT_EQ(TableCell(table, 0, 0).BestHeight, 0);
        EXPECT_EQ(TableCell(table, 1, 1).BestHeight, heights[1] + 15);
        EXPECT_EQ(std::vector<int>(table.Layout.RowHeights.begin(), table.Layout.RowHeights.end()),
                  (std::vector<int>{heights[0], heights[1] + 15, heights[2]}));
    }
}

// A cell whose own selection is made (a double-clicked word) asks the table
// holding it to choose it: the viewer then answers it as the chosen document.
TEST(RDTableMouse, ACellWithASelectionIsChosenInItsTable)
{
    TMouseViewer viewer;
    TRDTableItemInfo& table = *viewer.Table;
    TRDTableCellData& cell = SetCellText(table, 2, 1, "word");
    viewer.FormatDocument();
    ASSERT_NE(viewer.Doc().GetChosenSubData(), &cell);
    cell.SetSelectionBounds(0, 1, 0, 5);
    cell.ChooseInParent();
    EXPECT_EQ(viewer.Doc().GetChosenSubData(), &cell);
    EXPECT_EQ(table.ChosenRow, 2);
    EXPECT_EQ(table.ChosenCol, 1);
    EXPECT_TRUE(cell.DataSelectionExists(false, false));
}

// A read-only editor shows the drag but keeps its columns and rows (and
// records nothing).
TEST(RDTableMouse, AReadOnlyEditorKeepsItsSizes)
{
    TMouseEditor editor;
    TRDTableItemInfo& table = *editor.Table;
    editor.SetReadOnly(true);
    TBeepCounter beeps;
    const int groups = editor.Data().UndoList ? editor.Data().UndoList->Count() : 0;
    const QPoint origin = MouseOrigin(editor.Doc(), table);
    const QPoint col = origin + QPoint(MouseColBorderX(table, 1), table.Layout.RowTops[1] + 5);
    QTest::mousePress(editor.viewport(), Qt::LeftButton, {}, col);
    EXPECT_TRUE(MouseLineRegistered(editor.Doc()));
    MouseMoveTo(editor.viewport(), col + QPoint(20, 0));
    MouseReleaseAt(editor.viewport(), col + QPoint(20, 0));
    const QPoint row = origin + QPoint(table.Layout.ColumnLefts[1] + 10, MouseRowBorderY(table, 1));
    MouseDrag(editor.viewport(), row, row + QPoint(0, 15));
    EXPECT_EQ(MouseBestWidths(table, 1), (std::vector<int>{60, 60, 60}));
    EXPECT_EQ(TableCell(table, 0, 0).BestHeight, 0);
    EXPECT_EQ(editor.Data().UndoList ? editor.Data().UndoList->Count() : 0, groups);
    EXPECT_EQ(editor.Doc().GetCapturingItem(), nullptr);
}

// In a viewer that deselects on right clicks, a right click in a cell that
// is neither selected nor chosen with a selection of its own leaves the
// table selected as one item; inside the cell selection nothing changes.
TEST(RDTableMouse, RightClickOutsideTheSelectionSelectsTheTable)
{
    TMouseViewer viewer;
    viewer.Options |= rdoRClickDeselects;
    TRDTableItemInfo& table = *viewer.Table;
    const int me = viewer.Doc().IndexOfItem(&table);
    viewer.Doc().SetSelectionBounds(0, 1, 0, 2);
    QTest::mouseClick(viewer.viewport(), Qt::RightButton, {}, MouseCellCentre(viewer.Doc(), table, 2, 2));
    int s = -1, so = 0, e = -1, eo = 0;
    viewer.Doc().GetSelectionBounds(s, so, e, eo, true);
    EXPECT_EQ(std::vector<int>({s, so, e, eo}), std::vector<int>({me, 1, me, 1}));
    // Without the option the document's selection stays.
    viewer.Options &= ~rdoRClickDeselects;
    viewer.Doc().SetSelectionBounds(0, 1, 0, 2);
    QTest::mouseClick(viewer.viewport(), Qt::RightButton, {}, MouseCellCentre(viewer.Doc(), table, 2, 2));
    viewer.Doc().GetSelectionBounds(s, so, e, eo, true);
    EXPECT_EQ(std::vector<int>({s, so, e, eo}), std::vector<int>({0, 1, 0, 2}));
}

// Selecting cells makes the table the document's chosen item: the text
// selection outside the table goes and the control hears of the change.
TEST(RDTableMouse, SelectedCellsReplaceTheTextSelection)
{
    TMouseEditor editor;
    TRDTableItemInfo& table = *editor.Table;
    int selects = 0;
    editor.OnSelect = [&](QObject*) { ++selects; };
    editor.Doc().SetSelectionBounds(0, 1, 0, 2);
    ASSERT_TRUE(editor.Doc().DataSelectionExists(false, false));
    selects = 0;
    table.SelectCells(1, 1, 1, 1);
    EXPECT_EQ(editor.Doc().GetChosenItem(), &table);
    int s = -1, so = 0, e = -1, eo = 0;
    editor.Doc().GetSelectionBounds(s, so, e, eo, true);
    EXPECT_FALSE(s == 0 && so == 1 && e == 0 && eo == 2) << "the text \"a\" is still selected";
    EXPECT_FALSE(editor.Doc().DataSelectionExists(false, false));
    EXPECT_GE(selects, 1);
    EXPECT_EQ(MouseSelection(table), (TMouseBounds{1, 1, 2, 2}));
}

// A border press while the open cell editor may not close (a mouse
// selection started in it runs) raises inside the control's handler only:
// no drag starts, the mouse stays free and the editor stays open.
TEST(RDTableMouse, ABorderPressWhileTheEditorMayNotCloseStartsNothing)
{
    TMouseEditor editor;
    TRDTableItemInfo& table = *editor.Table;
    TableEditor(table).OpenCellEditor(-1, 1, 1, true, false, false, true, false);
    int row = -1, col = -1;
    QPointer<TRDTableInplaceEdit> cellEditor = TableEditor(table).GetEditedCell(row, col);
    ASSERT_TRUE(cellEditor);
    cellEditor->MouseSelecting = true;
    const QPoint origin = MouseOrigin(editor.Doc(), table);
    const QPoint from = origin + QPoint(MouseColBorderX(table, 1), table.Layout.RowTops[0] + 5);
    QTest::mousePress(editor.viewport(), Qt::LeftButton, {}, from);
    EXPECT_FALSE(MouseLineRegistered(editor.Doc()));
    EXPECT_EQ(editor.Doc().GetCapturingItem(), nullptr);
    EXPECT_EQ(TableEditor(table).GetEditedCell(row, col), cellEditor.data());
    QTest::mouseRelease(editor.viewport(), Qt::LeftButton, {}, from + QPoint(20, 0));
    EXPECT_EQ(MouseBestWidths(table, 0), (std::vector<int>{60, 60, 60}));
    ASSERT_TRUE(cellEditor);
    cellEditor->MouseSelecting = false;
}

// At the scale this program runs at (RDTableMouseScaled runs it at each scale
// of a high-density display): a column and a row border dragged a pixel at a
// time, the drag line drawn inverted at every step, leaves what a full
// repaint shows, while the line shows and after the release.
TEST(RDTableMouseAtScale, BorderDragLinesLeaveWhatAFullRepaintShows)
{
    const struct {
        const char* Name;
        bool Column;
    } cases[] = {{"a column border", true}, {"a row border", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TCaretFlashTime still(0);
        TMouseEditor editor;
        ASSERT_DOUBLE_EQ(editor.devicePixelRatioF(), ProcessScaleFactor());
        TRDTableItemInfo& table = *editor.Table;
        QWidget* view = editor.viewport();
        const QPoint origin = MouseOrigin(editor.Doc(), table);
        const QPoint from = c.Column
                                ? origin + QPoint(MouseColBorderX(table, 1), table.Layout.RowTops[1] + 5)
                                : origin + QPoint(table.Layout.ColumnLefts[1] + 5, MouseRowBorderY(table, 1));
        ProcessEvents();
        TPaintSpy paints(view);
        QTest::mousePress(view, Qt::LeftButton, {}, from);
        ASSERT_TRUE(MouseLineRegistered(editor.Doc()));
        QPoint at = from;
        for (int i = 1; i <= 25; ++i) {
            at = from + (c.Column ? QPoint(i, 0) : QPoint(0, i));
            paints.Clear();
            MouseMoveTo(view, at);
            ASSERT_TRUE(paints.WaitForPaintOf(QRect(at, QSize(1, 1)))) << "step " << i;
        }
        ProcessEvents();
        EXPECT_TRUE(ShowsWhatARepaintShows(view)) << "while dragging";
        paints.Clear();
        MouseReleaseAt(view, at);
        EXPECT_FALSE(MouseLineRegistered(editor.Doc()));
        ASSERT_TRUE(paints.WaitForPaintOf(QRect(at, QSize(1, 1))));
        ProcessEvents();
        EXPECT_TRUE(ShowsWhatARepaintShows(view)) << "after the release";
    }
}

class RDTableMouseScaled : public ::testing::TestWithParam<double> {};

TEST_P(RDTableMouseScaled, BorderDragLinesLeaveNoTrail)
{
    EXPECT_TRUE(PassesAtScale(GetParam(), QStringLiteral("RDTableMouseAtScale.*")));
}

INSTANTIATE_TEST_SUITE_P(Scales, RDTableMouseScaled, ::testing::ValuesIn(HighDensityScales()), TScaleParamName());
