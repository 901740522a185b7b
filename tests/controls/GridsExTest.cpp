/*
 * Checks the string grid from its counts and extents through painting, scrolling, keys, mouse and
 * cell editor to the sparse storage of its cells. Most tests build a grid in a window of its own,
 * send events straight to the grid, its viewport or its editor, and read the state back. Tests of
 * painting compare what is shown with a full repaint, and one test holds a plain map beside the
 * grid and compares the two after each change. The last group repeats the drag test at other
 * display scales through a helper that runs it by name.
 */
#include "GridsEx.h"

#include "ApplicationException.h"
#include "ScaleSupport.h"
#include "TestSupport.h"

#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollBar>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <random>
#include <string>
#include <memory>
#include <vector>

namespace {

// A string grid shown in a window of its own, its client area of a known size.
struct TShownGrid {
    // The default of 322 by 122 pixels is a little less than five columns of 65 pixels and five
    // rows of 25 need, so the last column can't be shown in full beside the others. The window is
    // made active because keyboard focus depends on it.
    explicit TShownGrid(int width = 322, int height = 122)
    {
        Window.resize(width + 40, height + 40);
        Grid = new TStringGrid(&Window);
        Grid->SetBorderStyle(bsNone);
        Grid->setGeometry(0, 0, width, height);
        Window.show();
        QApplication::setActiveWindow(&Window);
        ProcessEvents();
    }
    QWidget Window;
    TStringGrid* Grid;
};

// Returns the message of what fn throws, or a null text when it returns normally. A call that
// fails to throw thus shows up as a mismatch with the expected message.
QString MessageOf(const std::function<void()>& fn)
{
    try {
        fn();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
    return QString();
}

// The event goes straight to target, whether or not that widget has the focus. A key that types
// needs text as well, since an edit control inserts the event's text and not the key code.
void SendKey(QWidget* target, int key, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString& text = QString())
{
    QKeyEvent press(QEvent::KeyPress, key, mods, text);
    QCoreApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, mods, text);
    QCoreApplication::sendEvent(target, &release);
}

// The timestamp is what tells a second press from a double click, so a test of double clicks
// passes its own times in milliseconds and doesn't depend on how fast it runs.
void SendMouse(QWidget* target, QEvent::Type type, QPoint pos, Qt::MouseButton button = Qt::LeftButton,
               Qt::KeyboardModifiers mods = Qt::NoModifier, ulong timestamp = 0)
{
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent event(type, QPointF(pos), target->mapToGlobal(QPointF(pos)), button, buttons, mods);
    event.setTimestamp(timestamp);
    QCoreApplication::sendEvent(target, &event);
}

// delta is in eighths of a degree, as Qt counts them: 120 is one notch of a common wheel, and a
// negative value turns towards the user, that is, down.
void SendWheel(QWidget* target, int delta, QPoint pos = {5, 5})
{
    QWheelEvent event(QPointF(pos), target->mapToGlobal(QPointF(pos)), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(target, &event);
}

// ---------------------------------------------------------------------------
// Model (counts, fixed counts, extents)
// ---------------------------------------------------------------------------

TEST(GridModel, CountsAndFixedCounts)
{
    TShownGrid shown;
    TStringGrid& grid = *shown.Grid;
    EXPECT_EQ(grid.ColCount(), 5);
    EXPECT_EQ(grid.FixedCols(), 1);
    EXPECT_EQ(grid.Col(), 1);
    EXPECT_EQ(grid.Row(), 1);

    // A grid keeps at least one column, so 0 becomes 1. Fixed columns must be fewer than columns,
    // so the one fixed column is dropped as well.
    grid.SetColCount(0);
    EXPECT_EQ(grid.ColCount(), 1);
    EXPECT_EQ(grid.FixedCols(), 0);

    struct TCase {
        const char* What;
        std::function<void()> Action;
        QString Message;
    };
    TShownGrid other;
    TStringGrid& g = *other.Grid;
    const std::vector<TCase> cases = {
        {"fixed rows = row count", [&] { g.SetFixedRows(g.RowCount()); },
         "Fixed row count must be less than row count"},
        {"fixed cols = col count", [&] { g.SetFixedCols(g.ColCount()); },
         "Fixed column count must be less than column count"},
        {"negative fixed", [&] { g.SetFixedRows(-1); }, "Grid index out of range"},
        {"width beyond last column", [&] { g.SetColWidths(g.ColCount(), 10); }, "Grid index out of range"},
        {"negative width index", [&] { g.SetColWidths(-1, 10); }, "Grid index out of range"},
        {"current cell outside", [&] { g.SetRow(99); }, "Grid index out of range"},
    };
    // All cases run on one grid, so a call that changed something before it failed would show here
    // or upset the cases after it.
    for (const TCase& c : cases) {
        EXPECT_EQ(MessageOf(c.Action), c.Message) << c.What;
        EXPECT_EQ(g.FixedRows(), 1) << c.What;
        EXPECT_EQ(g.FixedCols(), 1) << c.What;
    }
}

TEST(GridModel, HugeCountsWithExtentsFailAndRestore)
{
    TShownGrid shown;
    TStringGrid& grid = *shown.Grid;
    grid.SetRowHeights(2, 30);  // the row heights now exist as an array
    // With one height set by hand, each row needs an entry, and 200 million of them are refused.
    // The count and the heights must both be as before, or later calls would read rows that have
    // no entry.
    EXPECT_EQ(MessageOf([&] { grid.SetRowCount(200000000); }), "Grid too large for operation");
    EXPECT_EQ(grid.RowCount(), 5);
    EXPECT_EQ(grid.RowHeights(2), 30);
    // Without individual extents a large count costs nothing.
    TShownGrid plain;
    plain.Grid->SetRowCount(200000000);
    EXPECT_EQ(plain.Grid->RowCount(), 200000000);
    // The last index answers too, from the default height of 24, since no height was set by hand.
    EXPECT_EQ(plain.Grid->RowHeights(199999999), 24);
}

TEST(GridModel, DefaultExtentDropsIndividualOnes)
{
    TShownGrid shown;
    TStringGrid& grid = *shown.Grid;
    grid.SetColWidths(1, 100);
    grid.SetColWidths(3, 10);
    // The new default replaces the widths 100 and 10 set by hand. Column 7, added afterwards,
    // shows that the default also reaches columns that didn't exist yet.
    grid.SetDefaultColWidth(40);
    for (int c = 0; c < grid.ColCount(); ++c)
        EXPECT_EQ(grid.ColWidths(c), 40);
    grid.SetColCount(8);
    EXPECT_EQ(grid.ColWidths(7), 40);
}

TEST(GridModel, CellRectsAndHitTest)
{
    TShownGrid shown;
    TStringGrid& grid = *shown.Grid;
    // 64 + 1 line per column, 24 + 1 per row.
    EXPECT_EQ(grid.CellRect(0, 0), Rect(0, 0, 64, 24));
    // Two columns of 65 pixels put column 2 at 130, and its 64 pixels end at 194; row 1 spans 25
    // to 49. The line isn't part of the cell.
    EXPECT_EQ(grid.CellRect(2, 1), Rect(130, 25, 194, 49));
    int col = 0, row = 0;
    grid.MouseToCell(131, 26, col, row);
    EXPECT_EQ(col, 2);
    EXPECT_EQ(row, 1);
    // x still lies in column 2, but a point below the last row gives -1 for both, so a caller can
    // test either one.
    grid.MouseToCell(131, 500, col, row);
    EXPECT_EQ(col, -1);
    EXPECT_EQ(row, -1);

    // Without any line option the cells touch.
    grid.SetOptions(goRangeSelect);
    // The call replaces the whole option set, so the line options go and a column takes 64 pixels
    // instead of 65.
    EXPECT_EQ(grid.CellRect(1, 0).left(), grid.CellRect(0, 0).left() + grid.CellRect(0, 0).width());
    EXPECT_EQ(grid.CellRect(0, 1).top(), 24);
}

// ---------------------------------------------------------------------------
// Painting
// ---------------------------------------------------------------------------

TEST(GridPaint, SelectedCellKeepsTheBrushAndLinesFollowOptions)
{
    TShownGrid shown;
    TStringGrid& grid = *shown.Grid;
    grid.SetColor(0x00FFFF);        // yellow
    grid.SetFixedColor(0xFF0000);   // blue
    grid.SetFixedCols(0);
    grid.SetFixedRows(0);
    // Cells (1,1) to (2,2) selected; the grid is not focused.
    grid.setFocusPolicy(Qt::NoFocus);
    grid.SetSelection(TGridRect{1, 1, 2, 2});
    ProcessEvents();
    const QImage image = grid.viewport()->grab().toImage();
    // An unselected cell gets the grid colour.
    EXPECT_EQ(image.pixelColor(10, 10), ToQColor(0x00FFFF));
    // A selected cell keeps the brush of the cell drawn before it: the grid
    // colour as well, never a highlight colour.
    EXPECT_EQ(image.pixelColor(64 + 1 + 10, 25 + 10), ToQColor(0x00FFFF));
    // The line after the first column is silver in the scrolling area.
    EXPECT_EQ(image.pixelColor(64, 10), ToQColor(0xC0C0C0));

    grid.SetOptions(goRangeSelect);
    const QImage noLines = grid.viewport()->grab().toImage();
    EXPECT_EQ(noLines.pixelColor(64, 10), ToQColor(0x00FFFF));
}

// Rows written and counted a block at a time, as a long list is filled: what
// is in view shows as a full repaint shows it, and a block below a view the
// rows already overfill paints nothing.
TEST(GridPaint, RowsWrittenInBlocksPaintWhatIsInViewOnly)
{
    // Thirty rows are written from FirstWritten on, even where that lies past RowsBefore: the
    // second case fills rows 50 to 79 while the grid counts 50, and then raises the count to 80.
    // Paints says whether a part in view has to be painted again.
    const struct {
        const char* Name;
        int RowsBefore;
        int FirstWritten;  // -1: none
        int RowsAfter;
        bool Paints;
    } cases[] = {
        {"rows in view written", 50, 1, 50, true},
        {"rows below a full view written and counted", 50, 50, 80, false},
        {"rows below a full view taken", 80, -1, 50, false},
        {"rows that end in the view grown", 3, 3, 40, true},
        {"rows taken up into the view", 50, -1, 2, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TShownGrid shown;
        TStringGrid& grid = *shown.Grid;
        grid.SetRowCount(c.RowsBefore);
        for (int row = 0; row < c.RowsBefore; ++row)
            for (int col = 0; col < grid.ColCount(); ++col)
                grid.SetCells(col, row, QStringLiteral("r%1c%2").arg(row).arg(col));
        QWidget* view = grid.viewport();
        ProcessEvents();
        // If the view were already wrong at this point, the comparison at the end would blame the
        // batch for it. The spy comes after this, so the first paints aren't recorded.
        ASSERT_TRUE(ShowsWhatARepaintShows(view));
        TPaintSpy paints(view);
        TStringGridStrings& batch = grid.Rows(0);
        batch.BeginUpdate();
        for (int row = c.FirstWritten; row >= 0 && row < c.FirstWritten + 30; ++row)
            for (int col = 0; col < grid.ColCount(); ++col)
                grid.SetCells(col, row, QStringLiteral("new%1").arg(row));
        batch.EndUpdate();
        grid.SetRowCount(c.RowsAfter);
        // A pixel asked for now is painted with whatever else waits.
        const QRegion marker(0, 0, 1, 1);
        view->update(marker.boundingRect());
        ASSERT_TRUE(paints.WaitForPaintOf(marker));
        // Painted gives the area painted since the spy was set up. If that is the marker pixel
        // alone, nothing else was waiting, so the batch asked for no repaint.
        if (c.Paints)
            EXPECT_NE(paints.Painted(), marker);
        else
            EXPECT_EQ(paints.Painted(), marker);
        EXPECT_TRUE(ShowsWhatARepaintShows(view));
    }
}

// ---------------------------------------------------------------------------
// Scrolling and scroll bars
// ---------------------------------------------------------------------------

TEST(GridScroll, ThumbPositionRangesAndPullBack)
{
    TShownGrid shown(200, 250);  // ten rows of 25 pixels
    TStringGrid& grid = *shown.Grid;
    grid.SetScrollBars(ssVertical);
    grid.SetColCount(2);
    grid.SetRowCount(100);
    ProcessEvents();
    ASSERT_EQ(grid.VisibleRowCount(), 9);  // one fixed row plus nine
    grid.SetTopRow(45);
    QScrollBar* bar = grid.verticalScrollBar();
    EXPECT_EQ(bar->maximum(), 127);
    // The bar has 127 steps for the 90 top rows after the first. Top row 45 is 44 rows down: (44 *
    // 127 + 45) / 90 = 62, where adding half the divisor rounds to the nearest.
    const int maxTop = 100 - 9;
    EXPECT_EQ(bar->value(), (44 * 127 + (maxTop - 1) / 2) / (maxTop - 1));

    // Removing rows pulls the top row back.
    grid.SetRowCount(30);
    ProcessEvents();
    // With 30 rows, 9 of them visible, the last top row is 21; staying at 45 would leave the view
    // without any rows to show.
    EXPECT_EQ(grid.TopRow(), 30 - 9);

    // All rows fit: no range.
    grid.SetRowCount(5);
    ProcessEvents();
    EXPECT_EQ(bar->maximum(), 0);
    EXPECT_EQ(grid.TopRow(), 1);
}

TEST(GridScroll, ThumbTrackingOnlyWithTheOption)
{
    TShownGrid shown(200, 250);
    TStringGrid& grid = *shown.Grid;
    grid.SetColCount(2);
    grid.SetRowCount(100);
    ProcessEvents();
    QScrollBar* bar = grid.verticalScrollBar();
    for (const bool tracking : {false, true}) {
        // Each pass starts from the first scrolling row, or the second would find the grid at row
        // 91 already and prove nothing.
        grid.SetTopRow(1);
        grid.SetOptions(tracking ? grid.Options() | goThumbTracking : grid.Options() & ~TGridOptions(goThumbTracking));
        bar->setSliderDown(true);
        // 127 is the end of the bar and stands for top row 91, that is 100 - 9. While the slider
        // is held, the grid follows only with goThumbTracking.
        bar->setSliderPosition(127);
        EXPECT_EQ(grid.TopRow(), tracking ? 91 : 1) << tracking;
        bar->setSliderDown(false);  // the release always moves the grid
        EXPECT_EQ(grid.TopRow(), 91) << tracking;
    }
    // Line and page steps.
    grid.SetTopRow(10);
    bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(grid.TopRow(), 11);
    bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
    // A page is one row less than the nine in view, 11 + 8 = 19, so the last row seen before stays
    // in view at the top.
    EXPECT_EQ(grid.TopRow(), 19);
    bar->triggerAction(QAbstractSlider::SliderToMinimum);
    EXPECT_EQ(grid.TopRow(), 1);
}

TEST(GridScroll, OneColumnScrollsByPixels)
{
    TShownGrid shown(200, 150);
    TStringGrid& grid = *shown.Grid;
    grid.SetFixedCols(0);
    grid.SetColCount(1);
    grid.SetColWidths(0, 500);
    ProcessEvents();
    QScrollBar* bar = grid.horizontalScrollBar();
    // A single column can't be scrolled by whole columns, so here the bar counts pixels: a column
    // of 500 can move by what the client area doesn't show, and one step is the width of a '0' in
    // the grid's font.
    ASSERT_EQ(bar->maximum(), 500 - grid.ClientWidth());
    const int zero = QFontMetrics(grid.Font().ToQFont()).horizontalAdvance(QLatin1Char('0'));
    bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(grid.ColOffset(), zero);
    EXPECT_EQ(bar->value(), zero);
    bar->triggerAction(QAbstractSlider::SliderToMaximum);
    EXPECT_EQ(grid.ColOffset(), 500 - grid.ClientWidth());
    bar->triggerAction(QAbstractSlider::SliderToMinimum);
    EXPECT_EQ(grid.ColOffset(), 0);
    // The left end shows the column's left edge.
    EXPECT_EQ(grid.CellRect(0, 1).left(), 0);
}

// ---------------------------------------------------------------------------
// Navigation and mouse
// ---------------------------------------------------------------------------

struct TKeyCase {
    const char* What;
    int StartCol;
    int Key;
    Qt::KeyboardModifiers Mods;
    TGridOptions ExtraOptions;
    int Col;
    int Row;
    int LeftCol;
};

TEST(GridNavigation, KeysBesideTheCheckBoxAndButtonColumns)
{
    // Column 0 holds check boxes and column 4 buttons, so Left and Right stop beside them, while
    // Home and End still reach them. LeftCol turns 1 in the End cases because five columns need
    // 324 pixels and the grid has 322.
    const std::vector<TKeyCase> cases = {
        {"Left next to the check-box column", 1, Qt::Key_Left, Qt::NoModifier, {}, 1, 2, 0},
        {"Home still goes to the first column", 2, Qt::Key_Home, Qt::NoModifier, {}, 0, 2, 0},
        {"Right next to the button column", 3, Qt::Key_Right, Qt::NoModifier, {}, 3, 2, 0},
        {"End still goes to the last column", 2, Qt::Key_End, Qt::NoModifier, {}, 4, 2, 1},
        {"Right inside", 2, Qt::Key_Right, Qt::NoModifier, {}, 3, 2, 0},
        {"Down", 2, Qt::Key_Down, Qt::NoModifier, {}, 2, 3, 0},
        {"Ctrl+Home", 2, Qt::Key_Home, Qt::ControlModifier, {}, 0, 0, 0},
        {"Ctrl+End", 2, Qt::Key_End, Qt::ControlModifier, {}, 4, 9, 1},
        {"Ctrl+Left with row select", 2, Qt::Key_Left, Qt::ControlModifier, goRowSelect, 0, 2, 0},
        {"Tab with tabs", 4, Qt::Key_Tab, Qt::NoModifier, goTabs, 0, 3, 0},
    };
    for (const TKeyCase& c : cases) {
        TShownGrid shown;
        TStringGrid& grid = *shown.Grid;
        grid.SetFixedCols(0);
        grid.SetFixedRows(0);
        grid.SetRowCount(10);
        grid.SetOptions(grid.Options() | c.ExtraOptions);
        grid.setFocus();
        grid.SetRow(2);
        grid.SetCol(c.StartCol);
        SendKey(&grid, c.Key, c.Mods);
        EXPECT_EQ(grid.Col(), c.Col) << c.What;
        EXPECT_EQ(grid.Row(), c.Row) << c.What;
        EXPECT_EQ(grid.LeftCol(), c.LeftCol) << c.What;
    }
}

TEST(GridNavigation, PressInTheCheckBoxColumnTouchesNothing)
{
    TShownGrid shown;
    TStringGrid& grid = *shown.Grid;
    grid.SetFixedCols(0);
    grid.SetFixedRows(0);
    grid.setFocusPolicy(Qt::StrongFocus);
    grid.SetRow(2);
    grid.SetCol(2);
    std::vector<QString> events;
    grid.OnMouseDown = [&](TMouseButton, Qt::KeyboardModifiers, int, int) { events.push_back("down"); };
    grid.OnMouseUp = [&](TMouseButton, Qt::KeyboardModifiers, int, int) { events.push_back("up"); };
    grid.OnClick = [&] { events.push_back("click"); };
    const QRect box = grid.CellRect(0, 4);
    // A press on a check box is reported as down and up without a click, and neither the current
    // cell nor the selection moves.
    SendMouse(grid.viewport(), QEvent::MouseButtonPress, box.center());
    EXPECT_EQ(grid.Col(), 2);
    EXPECT_EQ(grid.Row(), 2);
    EXPECT_EQ(grid.Selection(), (TGridRect{2, 2, 2, 2}));
    SendMouse(grid.viewport(), QEvent::MouseButtonRelease, box.center());
    EXPECT_EQ(events, (std::vector<QString>{"down", "up"}));

    // An ordinary cell becomes current and fires the click.
    events.clear();
    const QRect cell = grid.CellRect(1, 3);
    SendMouse(grid.viewport(), QEvent::MouseButtonPress, cell.center());
    SendMouse(grid.viewport(), QEvent::MouseButtonRelease, cell.center());
    EXPECT_EQ(grid.Col(), 1);
    EXPECT_EQ(grid.Row(), 3);
}

TEST(GridNavigation, SizingBorderAndRightButton)
{
    TShownGrid shown;
    TStringGrid& grid = *shown.Grid;
    grid.SetOptions(grid.Options() | goColSizing);
    // The border between columns 1 and 2 in the fixed row.
    const int border = grid.CellRect(1, 0).left() + grid.CellRect(1, 0).width();
    SendMouse(grid.viewport(), QEvent::MouseButtonPress, QPoint(border, 5), Qt::RightButton);
    EXPECT_EQ(grid.GridState(), gsColSizing);
    SendMouse(grid.viewport(), QEvent::MouseMove, QPoint(border + 20, 5), Qt::RightButton);
    SendMouse(grid.viewport(), QEvent::MouseButtonRelease, QPoint(border + 20, 5), Qt::RightButton);
    EXPECT_EQ(grid.GridState(), gsNormal);
    EXPECT_EQ(grid.ColWidths(1), 84);
}

// A grid whose 60 ms timer a test can fire at once.
class TTimedGrid : public TStringGrid {
public:
    // Sends the timer event with the running timer's own id, so a tick needs no wait of 60 ms. A
    // failed assertion leaves only this function, not the test that called it.
    void FireTimer()
    {
        ASSERT_TRUE(FTimer.isActive());
        QTimerEvent event(FTimer.timerId());
        QCoreApplication::sendEvent(this, &event);
    }
    bool TimerActive() const { return FTimer.isActive(); }
};

TEST(GridNavigation, SelectingBeyondTheEdgeScrollsWithTheTimer)
{
    QWidget window;
    window.resize(400, 300);
    auto* grid = new TTimedGrid;
    grid->setParent(&window);
    grid->SetBorderStyle(bsNone);
    grid->setGeometry(0, 0, 322, 252);
    grid->SetRowCount(100);
    window.show();
    ProcessEvents();
    const int lastVisible = grid->TopRow() + grid->VisibleRowCount() - 1;
    const QPoint start = grid->CellRect(1, 2).center();
    SendMouse(grid->viewport(), QEvent::MouseButtonPress, start);
    EXPECT_EQ(grid->GridState(), gsSelecting);
    EXPECT_TRUE(grid->TimerActive());
    SendMouse(grid->viewport(), QEvent::MouseMove, QPoint(start.x(), grid->ClientHeight() + 30));
    // Taken after the move and before the first tick, so the counts below are those of the timer
    // alone: one row for each tick, nine for nine ticks.
    const TGridRect before = grid->Selection();
    grid->FireTimer();
    EXPECT_EQ(grid->Selection().Bottom, before.Bottom + 1);
    for (int i = 0; i < 8; ++i)
        grid->FireTimer();
    EXPECT_EQ(grid->Selection().Bottom, before.Bottom + 9);
    EXPECT_GT(grid->Selection().Bottom, lastVisible);
    EXPECT_GT(grid->TopRow(), 1);  // the anchor is kept in view
    SendMouse(grid->viewport(), QEvent::MouseButtonRelease, QPoint(start.x(), grid->ClientHeight() + 30));
    EXPECT_EQ(grid->GridState(), gsNormal);
    EXPECT_FALSE(grid->TimerActive());
    EXPECT_EQ(grid->Row(), 2);
}

TEST(GridNavigation, DraggingAFixedCellMovesTheRow)
{
    TShownGrid shown;
    TStringGrid& grid = *shown.Grid;
    grid.SetHasCheckBox(false);  // column 0 takes presses again
    grid.SetOptions(grid.Options() | goRowMoving);
    grid.SetCells(1, 1, "first");
    grid.SetCells(1, 3, "third");
    std::vector<std::pair<int, int>> moves;
    grid.OnRowMoved = [&](int from, int to) { moves.emplace_back(from, to); };
    // A press on a fixed cell starts the move, and the mouse is then taken over column 1, where
    // the drag is followed. Row 1 lands on 3, so rows 2 and 3 go up by one and "third" is found in
    // row 2.
    SendMouse(grid.viewport(), QEvent::MouseButtonPress, grid.CellRect(0, 1).center());
    EXPECT_EQ(grid.GridState(), gsRowMoving);
    // Moves over the scrolling cells carry the line along.
    SendMouse(grid.viewport(), QEvent::MouseMove, grid.CellRect(1, 3).center());
    SendMouse(grid.viewport(), QEvent::MouseButtonRelease, grid.CellRect(1, 3).center());
    EXPECT_EQ(moves, (std::vector<std::pair<int, int>>{{1, 3}}));
    EXPECT_EQ(grid.GetCells(1, 3), "first");
    EXPECT_EQ(grid.GetCells(1, 2), "third");
    EXPECT_EQ(grid.Row(), 3);  // the current row moved with it
}

TEST(GridNavigation, WheelMovesTheCurrentRow)
{
    TShownGrid shown;
    TStringGrid& grid = *shown.Grid;
    // Row 0 is fixed, leaving rows 1 to 3. Two turns down reach 3, the last row, and one up
    // returns to 2. handledUp counts the direct call and that turn.
    grid.SetRowCount(4);
    int handledUp = 0;
    grid.OnMouseWheelUp = [&](Qt::KeyboardModifiers, QPoint, bool&) { ++handledUp; };
    // On the first scrolling row wheel up does nothing but counts as handled.
    EXPECT_TRUE(grid.DoMouseWheelUp(Qt::NoModifier, QPoint()));
    EXPECT_EQ(grid.Row(), 1);
    SendWheel(grid.viewport(), -120);
    SendWheel(grid.viewport(), -240);
    EXPECT_EQ(grid.Row(), 3);
    SendWheel(grid.viewport(), 120);
    EXPECT_EQ(grid.Row(), 2);
    EXPECT_EQ(handledUp, 2);
}

TEST(GridNavigation, RightToLeftMirrorsCellsAndKeys)
{
    TShownGrid shown;
    TStringGrid& grid = *shown.Grid;
    grid.setLayoutDirection(Qt::RightToLeft);
    ProcessEvents();
    const int width = grid.ClientWidth();
    // In this direction column 0 begins at the right edge and the columns run leftwards, so Right
    // moves to the column before: from 2 to 1.
    EXPECT_EQ(grid.CellRect(0, 0), Rect(width - 64, 0, width, 24));
    int col = 0, row = 0;
    grid.MouseToCell(width - 5, 30, col, row);
    EXPECT_EQ(col, 0);
    EXPECT_EQ(row, 1);
    grid.SetCol(2);
    int key = Qt::Key_Right;
    grid.KeyDown(key, Qt::NoModifier);
    EXPECT_EQ(grid.Col(), 1);
}

// ---------------------------------------------------------------------------
// In-place editor
// ---------------------------------------------------------------------------

TEST(GridEditor, PlacementOverTheCell)
{
    // The text is centred: (24 - 13) / 2 = 5.5 rounds to the even 6, less 2 gives 4, so the
    // editor's top is 54. Left moves in by 1 and right by 2, and the bottom stays.
    EXPECT_EQ(InplaceEditorRect(Rect(100, 50, 164, 74), 13), Rect(101, 54, 162, 74));
    EXPECT_EQ(InplaceEditorRect(Rect(0, 0, 64, 25), 13), Rect(1, 4, 62, 25));  // 6 rounds to even 6, 6-2
    EXPECT_EQ(InplaceEditorRect(Rect(0, 0, 64, 23), 12), Rect(1, 4, 62, 23));  // 5.5 rounds to 6
}

struct TEditorGrid : TShownGrid {
    explicit TEditorGrid(TGridOptions extra = {})
    {
        Grid->SetHasCheckBox(false);
        Grid->SetHasSpeedButton(false);
        Grid->SetOptions(Grid->Options() | goEditing | extra);
        Grid->setFocus();
        ProcessEvents();
    }
};

TEST(GridEditor, TypingChangesTheCellAtEveryKey)
{
    TEditorGrid shown;
    TStringGrid& grid = *shown.Grid;
    grid.SetCells(1, 1, "x");
    std::vector<QString> seen;
    grid.OnSetEditText = [&](int, int, const QString& value) { seen.push_back(value); };
    // The key goes to the grid while no editor is open; it brings one up, and its text replaces
    // "x" instead of being added. The later keys go to the editor itself.
    SendKey(&grid, Qt::Key_A, Qt::NoModifier, "a");
    ASSERT_TRUE(grid.InplaceEdit());
    EXPECT_TRUE(grid.EditorMode());
    EXPECT_EQ(grid.GetCells(1, 1), "a");
    SendKey(grid.InplaceEdit(), Qt::Key_B, Qt::NoModifier, "b");
    EXPECT_EQ(grid.GetCells(1, 1), "ab");
    SendKey(grid.InplaceEdit(), Qt::Key_Backspace, Qt::NoModifier, QString(QChar(8)));
    EXPECT_EQ(grid.GetCells(1, 1), "a");
    EXPECT_EQ(seen, (std::vector<QString>{"a", "ab", "a"}));

    // The editor lies over the cell as placed.
    const QRect cell = grid.CellRect(1, 1);
    const QRect expected = InplaceEditorRect(cell, TextHeightOf(grid.Font(), "SAMPLE"));
    EXPECT_EQ(grid.InplaceEdit()->geometry(), expected);

    // Escape reaches the grid's key handling and the text stays.
    std::vector<int> keys;
    grid.OnKeyDown = [&](int& key, Qt::KeyboardModifiers) { keys.push_back(key); };
    SendKey(grid.InplaceEdit(), Qt::Key_Escape, Qt::NoModifier, QString(QChar(27)));
    EXPECT_EQ(keys, (std::vector<int>{Qt::Key_Escape}));
    EXPECT_EQ(grid.GetCells(1, 1), "a");

    // Writing the cell from outside reloads the editor.
    grid.SetCells(1, 1, "outside");
    EXPECT_EQ(grid.InplaceEdit()->text(), "outside");
}

// The cell editor is made when first needed, after the controls around the
// grid: Tab and Shift+Tab in it go to the controls after and before the
// grid, as from the grid, not from wherever the editor was put in the chain.
TEST(GridEditor, TabInTheEditorGoesOnFromTheGridsPlace)
{
    QWidget window;
    auto* before = new QPushButton(QStringLiteral("before"), &window);
    auto* grid = new TStringGrid(&window);
    auto* after = new QPushButton(QStringLiteral("after"), &window);
    before->setGeometry(0, 0, 80, 24);
    grid->setGeometry(0, 30, 322, 122);
    after->setGeometry(0, 160, 80, 24);
    grid->SetHasCheckBox(false);
    grid->SetHasSpeedButton(false);
    grid->SetOptions(grid->Options() | goEditing | goAlwaysShowEditor);
    window.show();
    QApplication::setActiveWindow(&window);
    ProcessEvents();
    for (const bool forward : {true, false}) {
        SCOPED_TRACE(forward ? "Tab" : "Shift+Tab");
        grid->setFocus();
        grid->ShowEditor();
        ProcessEvents();
        ASSERT_TRUE(grid->InplaceEdit() && grid->InplaceEdit()->hasFocus());
        // Shift+Tab arrives in Qt as Key_Backtab with the Shift modifier, not as Key_Tab, so the
        // test sends it in that form.
        QTest::keyClick(QApplication::focusWidget(), forward ? Qt::Key_Tab : Qt::Key_Backtab,
                        forward ? Qt::NoModifier : Qt::ShiftModifier);
        ProcessEvents();
        EXPECT_EQ(QApplication::focusWidget(), forward ? static_cast<QWidget*>(after) : before)
            << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "nothing");
    }
}

TEST(GridEditor, CtrlLeftPagesOnlyWithAlwaysShowEditor)
{
    for (const bool always : {true, false}) {
        TEditorGrid shown(always ? TGridOptions(goAlwaysShowEditor) : TGridOptions());
        TStringGrid& grid = *shown.Grid;
        grid.SetColCount(12);
        grid.SetCol(8);
        grid.SetCells(8, 1, "one two");
        grid.ShowEditor();
        ASSERT_TRUE(grid.InplaceEdit() && grid.InplaceEdit()->isVisible()) << always;
        // 7 is the end of "one two". Without goAlwaysShowEditor Ctrl+Left belongs to the editor
        // and goes back one word, to 4, the start of "two"; with it, the grid takes the key and
        // moves to a column on the left.
        grid.InplaceEdit()->setCursorPosition(7);
        SendKey(grid.InplaceEdit(), Qt::Key_Left, Qt::ControlModifier);
        if (always) {
            EXPECT_LT(grid.Col(), 8);
        } else {
            EXPECT_EQ(grid.Col(), 8);
            EXPECT_EQ(grid.InplaceEdit()->cursorPosition(), 4);
        }
    }
}

TEST(GridEditor, CheckBoxColumnTurnsTheEditorModeOff)
{
    TShownGrid shown;
    TStringGrid& grid = *shown.Grid;
    grid.SetFixedCols(0);
    grid.SetOptions(grid.Options() | goEditing | goAlwaysShowEditor);
    grid.setFocus();
    grid.SetCol(1);
    EXPECT_FALSE(grid.InplaceEdit());  // the mode went off in column 0
    grid.SetEditorMode(true);
    ASSERT_TRUE(grid.InplaceEdit() && grid.InplaceEdit()->isVisible());
    // The geometry is kept to show that the editor is hidden in place and not carried along to
    // column 0.
    const QRect where = grid.InplaceEdit()->geometry();
    grid.SetCol(0);
    EXPECT_FALSE(grid.EditorMode());
    // No editor stays behind on the cell left, to take the next keys.
    EXPECT_FALSE(grid.InplaceEdit()->isVisible());
    EXPECT_EQ(grid.InplaceEdit()->geometry(), where);
    // Leaving the check-box column doesn't bring the mode back, in spite of goAlwaysShowEditor; it
    // has to be turned on again.
    grid.SetCol(1);
    EXPECT_FALSE(grid.EditorMode());
    grid.SetEditorMode(true);
    EXPECT_TRUE(grid.InplaceEdit()->isVisible());
}

TEST(GridEditor, FailureHandingTextToTheCellIsCaughtAtTheEvent)
{
    TEditorGrid shown;
    TStringGrid& grid = *shown.Grid;
    QString reported;
    // The handler refers to a local variable, so it's taken out again right after the key, before
    // that variable goes away.
    SetApplicationExceptionHandler([&](const QString& message) { reported = message; });
    // An exception must not pass through Qt's event delivery, so it's caught at the event and
    // handed to the handler as a message. The cell keeps "a", since the throw doesn't undo the
    // write.
    grid.OnSetEditText = [](int, int, const QString&) { throw EInvalidGridOperation("Grid index out of range"); };
    SendKey(&grid, Qt::Key_A, Qt::NoModifier, "a");
    SetApplicationExceptionHandler({});
    EXPECT_EQ(reported, "Grid index out of range");
    EXPECT_EQ(grid.GetCells(1, 1), "a");
}

TEST(GridEditor, SecondPressOnTheEditorIsTheGridsDoubleClick)
{
    TEditorGrid shown(goAlwaysShowEditor);
    TStringGrid& grid = *shown.Grid;
    int doubles = 0;
    grid.OnDblClick = [&] { ++doubles; };
    const QPoint at = grid.CellRect(2, 2).center();
    // The first press opens the editor over the cell, so the second, 100 ms later, lands on the
    // editor and not on the grid. It still counts as the grid's double click. The press at 90000
    // comes far too late to pair with an earlier one.
    SendMouse(grid.viewport(), QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::NoModifier, 1000);
    SendMouse(grid.viewport(), QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoModifier, 1010);
    ASSERT_TRUE(grid.InplaceEdit() && grid.InplaceEdit()->isVisible());
    TInplaceEdit* edit = grid.InplaceEdit();
    SendMouse(edit, QEvent::MouseButtonPress, QPoint(3, 3), Qt::LeftButton, Qt::NoModifier, 1100);
    SendMouse(edit, QEvent::MouseButtonRelease, QPoint(3, 3), Qt::LeftButton, Qt::NoModifier, 1110);
    EXPECT_EQ(doubles, 1);
    // Long after, a press is a press.
    SendMouse(edit, QEvent::MouseButtonPress, QPoint(3, 3), Qt::LeftButton, Qt::NoModifier, 90000);
    EXPECT_EQ(doubles, 1);
}

// ---------------------------------------------------------------------------
// Sparse storage and the string grid
// ---------------------------------------------------------------------------

TEST(GridStrings, SparseCases)
{
    TShownGrid shown;
    TStringGrid& grid = *shown.Grid;
    grid.SetRowCount(2000);
    const std::size_t empty = grid.StorageBytes();
    EXPECT_EQ(grid.GetCells(3, 1000), "");
    EXPECT_EQ(grid.StorageBytes(), empty);  // reading allocates nothing

    grid.SetCells(3, 1000, "x");
    EXPECT_EQ(grid.GetCells(3, 1000), "x");
    EXPECT_GT(grid.StorageBytes(), empty);
    const std::size_t one = grid.StorageBytes();
    grid.SetCells(3, 1000, "");
    EXPECT_LT(grid.StorageBytes(), one);  // the record goes, the row list stays
    EXPECT_EQ(grid.GetCells(3, 1000), "");

    // A cell with an object keeps its record for an empty text.
    int token = 0;
    grid.SetObjects(2, 7, &token);
    grid.SetCells(2, 7, "");
    EXPECT_EQ(grid.GetObjects(2, 7), &token);

    EXPECT_EQ(MessageOf([&] { grid.GetCells(0, -1); }), "List index out of bounds (-1)");
    EXPECT_EQ(MessageOf([&] { grid.Rows(3).Insert(0, "a"); }), "Cannot insert or delete rows from grid");
    EXPECT_EQ(MessageOf([&] { grid.Cols(1).Delete(0); }), "Cannot insert or delete rows from grid");

    TShownGrid small;
    TStringGrid& s = *small.Grid;
    for (int r = 0; r < s.RowCount(); ++r)
        s.SetCells(2, r, "t");
    // Add looks for an empty cell: column 2 has none and gives -1, while column 3 takes the text
    // in row 0. An empty text is stored as one space there, since the cell would otherwise still
    // count as empty.
    EXPECT_EQ(s.Cols(2).Add("more"), -1);
    EXPECT_EQ(s.Cols(3).Add(""), 0);
    EXPECT_EQ(s.GetCells(3, 0), " ");
    s.Rows(1).Assign(QStringList{"a", "b", "c", "d", "e", "f", "g"});
    EXPECT_EQ(s.Rows(1).ToStringList(), (QStringList{"a", "b", "c", "d", "e"}));
    s.Rows(1).Clear();
    EXPECT_EQ(s.Rows(1).ToStringList(), (QStringList{"", "", "", "", ""}));
}

TEST(GridStrings, SparseListOperations)
{
    TSparseList list(TSparsePointerArray::ss16);
    int a = 0, b = 0, c = 0;
    list.Put(0, &a);
    list.Put(40, &b);
    // Count is the highest index in use plus one: 41 with an item at 40, though the places between
    // are empty.
    EXPECT_EQ(list.Count(), 41);
    // Insert shifts what lies at 1 and above, so b goes from 40 to 41; Delete(0) then brings it
    // back to 40 and c down to 0.
    list.Insert(1, &c);
    EXPECT_EQ(list.Get(41), &b);
    EXPECT_EQ(list.Count(), 42);
    list.Delete(0);
    EXPECT_EQ(list.Get(0), &c);
    EXPECT_EQ(list.Get(40), &b);
    list.Move(40, 2);
    EXPECT_EQ(list.Get(2), &b);
    // Storing null empties the place. The last item left is c at 0, so Count falls to 1, and
    // ForAll, which passes over empty places, reports just 0.
    list.Put(2, nullptr);
    EXPECT_EQ(list.Count(), 1);
    std::vector<int> seen;
    list.ForAll([&](int index, void*) {
        seen.push_back(index);
        return 0;
    });
    EXPECT_EQ(seen, std::vector<int>{0});
    EXPECT_EQ(MessageOf([&] { list.Put(-3, &a); }), "List index out of bounds (-3)");
}

TEST(GridStrings, MovingRowsAndColumnsMovesTheData)
{
    TShownGrid shown;
    TStringGrid& grid = *shown.Grid;
    grid.SetCells(1, 1, "a");
    grid.SetCells(2, 1, "b");
    grid.SetCells(1, 2, "c");
    std::vector<std::pair<int, int>> moves;
    grid.OnColumnMoved = [&](int from, int to) { moves.emplace_back(from, to); };
    // Column 1 goes to 3 and columns 2 and 3 move one to the left. MoveRow(2, 1) then swaps the
    // two rows, so "a" ends at (3, 2). The log has one entry, because its handler is set for
    // columns only.
    grid.MoveColumn(1, 3);
    EXPECT_EQ(grid.GetCells(3, 1), "a");
    EXPECT_EQ(grid.GetCells(1, 1), "b");
    grid.MoveRow(2, 1);
    EXPECT_EQ(grid.GetCells(3, 2), "a");
    EXPECT_EQ(grid.GetCells(1, 1), "");
    EXPECT_EQ(moves, (std::vector<std::pair<int, int>>{{1, 3}}));
}

// The grid's cells against a plain model of them, through every way of
// writing, moving and clearing cells, for fills in row order (the column
// stores), writes far down (sparse), and the mixes of both that moves make.
TEST(GridStrings, EveryWriteAndMoveMatchesAPlainModel)
{
    struct TCell {
        QString Text;
        void* Object = nullptr;
    };
    TShownGrid shown;
    TStringGrid& grid = *shown.Grid;
    constexpr int Cols = 6;
    constexpr int Rows = 60;
    grid.SetColCount(Cols);
    grid.SetRowCount(Rows);
    std::map<std::pair<int, int>, TCell> model;
    int tokens[4] = {};
    // Reads two columns and two rows past the counts as well, where the model has nothing, so text
    // or objects moved out of the grid would be found. A failed assertion ends only this lambda,
    // not the test.
    const auto check = [&](const char* step) {
        for (int c = 0; c < Cols + 2; ++c)
            for (int r = 0; r < Rows + 2; ++r) {
                const auto it = model.find({c, r});
                ASSERT_EQ(grid.GetCells(c, r), it == model.end() ? QString() : it->second.Text)
                    << step << " at " << c << "," << r;
                ASSERT_EQ(grid.GetObjects(c, r), it == model.end() ? nullptr : it->second.Object)
                    << step << " at " << c << "," << r;
            }
    };
    const auto put = [&](int c, int r, const QString& text) {
        grid.SetCells(c, r, text);
        model[{c, r}].Text = text;
    };
    // Works out where each index goes: moving 1 to 3 sends 2 to 1 and 3 to 2, and moving 3 to 1
    // sends 1 to 2 and 2 to 3. A new map is filled because a map's keys can't be changed in place.
    const auto moveInModel = [&](bool rows, int from, int to) {
        std::map<std::pair<int, int>, TCell> moved;
        for (const auto& [at, cell] : model) {
            int index = rows ? at.second : at.first;
            if (index == from)
                index = to;
            else if (from < to && index > from && index <= to)
                --index;
            else if (to < from && index >= to && index < from)
                ++index;
            moved[rows ? std::pair{at.first, index} : std::pair{index, at.second}] = cell;
        }
        model.swap(moved);
    };
    // The seed is fixed, so a failure at a given step can be had again by running the test once
    // more.
    std::mt19937 random(20261214);
    const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    const auto text = [&] {
        // Empty, short and longer texts, so that cells shrink and grow.
        static const QString pool[] = {QString(), QStringLiteral("a"), QStringLiteral("句子"),
                                       QStringLiteral("a longer text than the others")};
        return pool[pick(4)] + QString::number(pick(100));
    };

    // Columns filled in row order, one of them only partly; a far cell.
    for (int r = 0; r < 40; ++r)
        for (int c = 0; c < 4; ++c)
            put(c, r, QStringLiteral("r%1c%2").arg(r).arg(c));
    for (int r = 0; r < 10; ++r)
        put(4, r, text());
    put(5, 50, QStringLiteral("far"));
    put(4, 30, QStringLiteral("far too"));
    check("filled");
    // Three of the eight actions write text, cases 0 and 1 one cell and the default five; the rest
    // set objects, move or clear. The model is compared after each step, so the first failure
    // names the step that went wrong.
    for (int step = 0; step < 600; ++step) {
        const int what = pick(8);
        const int c = pick(Cols);
        const int r = pick(Rows);
        switch (what) {
        case 0:
        case 1:
            put(c, r, text());
            break;
        case 2: {
            void* object = pick(3) == 0 ? nullptr : &tokens[pick(4)];
            grid.SetObjects(c, r, object);
            model[{c, r}].Object = object;
            break;
        }
        case 3: {
            const int to = pick(Rows);
            grid.MoveRow(r, to);
            moveInModel(true, r, to);
            break;
        }
        case 4: {
            const int to = pick(Cols);
            grid.MoveColumn(c, to);
            moveInModel(false, c, to);
            break;
        }
        case 5:
            // Clear is expected to drop the objects of the row along with the texts, hence the
            // empty TCell in the model.
            grid.Rows(r).Clear();
            for (auto& [at, cell] : model)
                if (at.second == r)
                    cell = TCell{};
            break;
        case 6:
            grid.Cols(c).Clear();
            for (auto& [at, cell] : model)
                if (at.first == c && at.second < Rows)
                    cell = TCell{};
            break;
        // The row is held at the last one: from r = 57 the five writes go to 57, 58, 59, 59 and
        // 59.
        default:
            // Appending below a column's filled rows.
            for (int k = 0; k < 5; ++k)
                put(c, std::min(Rows - 1, r + k), text());
            break;
        }
        check(std::to_string(step).c_str());
    }
}

// Rows filled in order cost their characters and little more; a cell read
// is a copy of them.
TEST(GridStrings, RowsFilledInOrderCostASmallMultipleOfTheirText)
{
    TShownGrid shown;
    TStringGrid& grid = *shown.Grid;
    constexpr int Rows = 20000;
    grid.SetColCount(5);
    grid.SetRowCount(Rows);
    std::size_t textBytes = 0;
    for (int r = 0; r < Rows; ++r)
        for (int c = 0; c < 5; ++c) {
            const QString cell = QStringLiteral("row %1 column %2 of the grid").arg(r).arg(c);
            // Counts two bytes a character. A text here has 26 to 30 characters, 52 to 60 bytes,
            // so the limit of twice the text leaves less than that again for all the bookkeeping
            // of a cell.
            textBytes += static_cast<std::size_t>(cell.size()) * sizeof(QChar);
            grid.SetCells(c, r, cell);
        }
    EXPECT_LT(grid.StorageBytes(), 2 * textBytes);
    EXPECT_EQ(grid.GetCells(3, 12345), QStringLiteral("row 12345 column 3 of the grid"));
    // Writing every cell again with other lengths keeps the cost bounded.
    for (int r = 0; r < Rows; ++r)
        for (int c = 0; c < 5; ++c)
            grid.SetCells(c, r, r % 2 ? QStringLiteral("short") : QStringLiteral("a longer text %1 of the grid, again").arg(r));
    // textBytes is still that of the first fill. Even rows got a longer text and odd rows "short",
    // so the rewrite made cells both grow and shrink.
    EXPECT_LT(grid.StorageBytes(), 3 * textBytes);
    EXPECT_EQ(grid.GetCells(4, 12344), QStringLiteral("a longer text 12344 of the grid, again"));
    EXPECT_EQ(grid.GetCells(4, 12345), QStringLiteral("short"));
}

// ---------------------------------------------------------------------------
// The sizing and moving lines at the scale factors of high-density displays
// ---------------------------------------------------------------------------

// At the scale this program runs at (GridScaled runs it at each scale of a
// high-density display): a border dragged or a row or column carried across
// the cells, with the line drawn in the xor mode at every step, leaves what
// a full repaint shows, while the line shows and after the release.
TEST(GridAtScale, SizingAndMovingLinesLeaveWhatAFullRepaintShows)
{
    enum TDrag { ColSizing, RowSizing, RowMoving, ColMoving };
    const struct {
        const char* Name;
        TDrag Drag;
        TGridState State;
    } cases[] = {
        {"a column border", ColSizing, gsColSizing},
        {"a row border", RowSizing, gsRowSizing},
        {"a row", RowMoving, gsRowMoving},
        {"a column", ColMoving, gsColMoving},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TShownGrid shown(322, 160);
        TStringGrid& grid = *shown.Grid;
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&shown.Window));
        ASSERT_DOUBLE_EQ(shown.Window.devicePixelRatioF(), ProcessScaleFactor());
        grid.SetHasCheckBox(false);
        grid.SetOptions(grid.Options() | goColSizing | goRowSizing | goRowMoving | goColMoving);
        for (int row = 0; row < grid.RowCount(); ++row)
            for (int col = 0; col < grid.ColCount(); ++col)
                grid.SetCells(col, row, QStringLiteral("r%1c%2").arg(row).arg(col));
        QWidget* view = grid.viewport();
        ProcessEvents();
        TPaintSpy paints(view);
        // Where the press goes, and the mouse after step i.
        QPoint press;
        std::function<QPoint(int)> at;
        int steps = 0;
        switch (c.Drag) {
        case ColSizing: {
            const QRect cell = grid.CellRect(1, 0);
            press = QPoint(cell.left() + cell.width(), cell.center().y());
            at = [press](int i) { return press + QPoint(i, 0); };
            steps = 30;
            break;
        }
        case RowSizing: {
            const QRect cell = grid.CellRect(0, 1);
            press = QPoint(cell.center().x(), cell.top() + cell.height());
            at = [press](int i) { return press + QPoint(0, i); };
            steps = 30;
            break;
        }
        case RowMoving: {
            // Over the scrolling cells, where the line follows.
            press = grid.CellRect(0, 1).center();
            const int x = grid.CellRect(1, 1).center().x();
            // Steps of 3 pixels, 25 in all, go 75 pixels down, from the middle of row 1 at 36 to
            // 111 in row 4, so the line crosses several row edges.
            at = [press, x](int i) { return QPoint(x, press.y() + 3 * i); };
            steps = 25;
            break;
        }
        case ColMoving: {
            press = grid.CellRect(1, 0).center();
            const int y = grid.CellRect(1, 1).center().y();
            at = [press, y](int i) { return QPoint(press.x() + 4 * i, y); };
            steps = 40;
            break;
        }
        }
        const QImage before = ShownPixels(view);
        SendMouse(view, QEvent::MouseButtonPress, press);
        ASSERT_EQ(grid.GridState(), c.State);
        TGridCoord over = grid.MouseCoord(press.x(), press.y());
        for (int i = 1; i <= steps; ++i) {
            const QPoint p = at(i);
            const TGridCoord cell = grid.MouseCoord(p.x(), p.y());
            // Cleared before the move, so that the wait below is met by this move's paint and not
            // by an older one. Waiting step by step also keeps Qt from joining several moves into
            // one paint.
            paints.Clear();
            SendMouse(view, QEvent::MouseMove, p);
            // A sizing line follows every move; a moving line the cells it
            // crosses, at their edge.
            if (c.Drag == ColSizing || c.Drag == RowSizing) {
                ASSERT_TRUE(paints.WaitForPaintOf(QRect(p.x(), p.y(), 1, 1))) << "step " << i;
            } else if (!(cell == over) && cell.X >= 1 && cell.Y >= 1) {
                // Reached when the mouse has entered another scrolling cell, with index 1 or more
                // both ways. The line lies at the edge of that row or column, so the corner of its
                // fixed cell must be painted.
                const QRect target = grid.CellRect(c.Drag == ColMoving ? cell.X : 0, c.Drag == RowMoving ? cell.Y : 0);
                ASSERT_TRUE(paints.WaitForPaintOf(QRect(target.topLeft(), QSize(1, 1)))) << "step " << i;
            }
            over = cell;
        }
        ProcessEvents();
        // The shown pixels are kept first, because the full repaint would cover any trail the line
        // had left. That they differ from before guards against passing with no line drawn at all.
        const QImage dragging = ShownPixels(view);
        EXPECT_NE(dragging, before) << "no line shows";
        EXPECT_EQ(PixelDifferences(dragging, RepaintedPixels(view)).toStdString(), "") << "while dragging";
        paints.Clear();
        SendMouse(view, QEvent::MouseButtonRelease, at(steps));
        EXPECT_EQ(grid.GridState(), gsNormal);
        ASSERT_TRUE(paints.WaitForPaintOf(QRect(at(steps), QSize(1, 1))));
        ProcessEvents();
        EXPECT_TRUE(ShowsWhatARepaintShows(view)) << "after the release";
    }
}

class GridScaled : public ::testing::TestWithParam<double> {};

TEST_P(GridScaled, SizingAndMovingLinesLeaveNoTrail)
{
    // The filter names the other suite only, so the run doesn't start GridScaled again. It's a
    // plain string: if GridAtScale is renamed, it must be changed here by hand.
    EXPECT_TRUE(PassesAtScale(GetParam(), QStringLiteral("GridAtScale.*")));
}

INSTANTIATE_TEST_SUITE_P(Scales, GridScaled, ::testing::ValuesIn(HighDensityScales()), TScaleParamName());

}  // namespace
