// The editor control's geometry: buffer, display and pixel positions, word
// wrap's rows, the scroll bars and the scroll hint, the paint lock, and the
// rectangles that repaint.
#include "TextEdit.h"

#include "Graphics.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QStyle>
#include <algorithm>
#include <cmath>
#include <limits>

// Scrolls only when the caret's row is outside the window. With 20 rows in the window and the
// caret on row 50, row 40 is asked for as the top; near either end of the text SetTopRow clamps
// the request, so the caret then stands off centre.
void TCustomTextEdit::CenterCaretLine()
{
    const int row = BufferToDisplayPos(FCaret).Row;
    if (row < FTopRow || (FRowsInWindow > 0 && row >= FTopRow + FRowsInWindow))
        SetTopRow(row - FRowsInWindow / 2);
}

// ================================================================ coordinates

int TCustomTextEdit::LineCells(int line) const
{
    return CellLength(FLines->Get(line - 1));
}

// Walks the line keeping two counts: cell follows p.Char, where a tab is one position, and column
// follows the screen, where a tab runs to the next tab stop. With a tab width of 8, Char 3 of "a",
// tab, "b" has passed column 1 and then 8, and gives display column 9. DisplayToBufferPos goes the
// other way.
TDisplayPos TCustomTextEdit::BufferToDisplayPos(const TBufferCoord& p) const
{
    int column = 0;
    if (p.Line >= 1 && p.Line <= FLines->Count()) {
        const QString line = FLines->Get(p.Line - 1);
        int cell = 0;
        for (QChar c : line) {
            if (cell >= p.Char - 1)
                break;
            if (c == QLatin1Char('\t'))
                column += FTabWidth - (column % FTabWidth);
            else
                column += CellsOf(c);
            cell += CellsOf(c);
        }
        // Past the end of the line every further position is one column wide: Char 6 on the line
        // "ab" adds 3 to column 2 and gives display column 6.
        if (cell < p.Char - 1)
            column += p.Char - 1 - cell;
    } else {
        // A line outside the text has no tabs to expand, so its column passes through unchanged.
        column = p.Char - 1;
    }
    // Wrapping works on the line with its tabs already expanded, so the tab arithmetic has to come
    // before this call.
    if (FWrap)
        return FWrap->TextToScreen(BufferCoord(column + 1, p.Line));
    return DisplayPos(column + 1, p.Line);
}

// ================================================================ word wrap

int TCustomTextEdit::DisplayRowCount() const
{
    return FWrap ? FWrap->TotalRows() : FLines->Count();
}

// Gives the first row of the line. Without word wrap rows and lines have the same numbers.
int TCustomTextEdit::LineToRow(int line) const
{
    return FWrap ? FWrap->TextToScreen(BufferCoord(1, line)).Row : line;
}

int TCustomTextEdit::RowToLine(int row) const
{
    return FWrap ? FWrap->ScreenToText(DisplayPos(1, row)).Line : row;
}

// Returns how many cells of the line come before this row, and the row's own length. If a line
// wraps into rows of 10, 8 and 5 cells, its third row gives 18 and 5. A length of -1 means there
// is no such row, or no word wrap at all, so callers must test for it.
std::pair<int, int> TCustomTextEdit::RowCells(int row) const
{
    if (!FWrap || row < 1 || row > FWrap->TotalRows())
        return {0, -1};
    const int line = RowToLine(row);
    // FirstRowOf takes a line index from 0, while rows here count from 1; hence the -1 and the +1.
    const int first = FWrap->FirstRowOf(line - 1) + 1;
    int start = 0;
    for (int r = first; r < row; ++r)
        start += FWrap->RowLength(r);
    return {start, FWrap->RowLength(row)};
}

int TCustomTextEdit::TWrapHost::WrapLineCount() const
{
    return FEditor->FLines->Count();
}

// The lines are wrapped with their tabs expanded, which matches the columns that
// BufferToDisplayPos and DisplayToBufferPos exchange with the wrapper.
QString TCustomTextEdit::TWrapHost::WrapExpandedLine(int index) const
{
    return FEditor->FLines->ExpandedLine(index);
}

int TCustomTextEdit::TWrapHost::WrapWidth() const
{
    int width = FEditor->FColumnsInWindow;
    switch (FEditor->FWordWrap.Style()) {
    case wwsClientWidth: break;
    case wwsRightEdge: width = FEditor->FRightEdge.Position(); break;
    case wwsSpecified: width = FEditor->FWordWrap.Position(); break;
    }
    // Rows hold at most 255 cells.
    return MinMax(width, 0, 255);
}

TCharSet TCustomTextEdit::TWrapHost::WrapIdentifierChars() const
{
    if (FEditor->FHighlighter)
        return FEditor->FHighlighter->IdentifierChars();
    // Without a highlighter every character from 33 to 255 belongs to a word, leaving out only the
    // space and the control characters below it.
    TCharSet chars;
    for (size_t c = 33; c <= 255; ++c)
        chars.set(c);
    return chars;
}

void TCustomTextEdit::WordWrapChanged()
{
    // The setting is compared with the state in force. Turning wrap on or off rebuilds the rows
    // through SetSoftWrap; a change of style or position while wrap stays on only has the width
    // checked again.
    if (FWordWrap.Enabled() != WordWrapActive())
        SetSoftWrap(FWordWrap.Enabled());
    else if (FWrap)
        FWrap->WidthMayHaveChanged();
    InvalidateClient();
}

void TCustomTextEdit::SetSoftWrap(bool on)
{
    if (on == WordWrapActive())
        return;
    // The same line stays at the top and a caret in view stays in view.
    const TDisplayPos caret = BufferToDisplayPos(FCaret);
    // A window that has no full row yet counts as one row, so a caret on the top row is still
    // taken as visible.
    const bool caretVisible = caret.Row >= FTopRow && caret.Row < FTopRow + std::max(1, FRowsInWindow);
    // The top must be kept as a line and read before FWrap changes: the same row number means
    // another line once the wrapping differs.
    const int topLine = RowToLine(FTopRow);
    if (on) {
        FWrap = std::make_unique<TTextWordWrapPlugin>(&FWrapHost);
        // With wrap on the view starts at the first column; a column scrolled to earlier would
        // hide the start of every row.
        FLeftColumn = 1;
    } else {
        FWrap.reset();
    }
    // The old top row belongs to the old numbering, so it is dropped before the new one is set.
    // SetTopRow returns early if the line is on row 1 after all, which is why the scroll bars and
    // the repaint are asked for separately below.
    FTopRow = 1;
    SetTopRow(LineToRow(topLine));
    RefreshScrollBars();
    if (caretVisible)
        EnsureCursorPosVisible();
    InvalidateClient();
}

// Finds the character that covers a display column. Any column inside a tab's expansion gives the
// tab itself: with a tab width of 8, column 5 of "a", tab, "b" gives Char 2, as the tab reaches
// column 8.
TBufferCoord TCustomTextEdit::DisplayToBufferPos(const TDisplayPos& pos) const
{
    // With word wrap the row's column is first made a column of its line.
    TDisplayPos p = pos;
    if (FWrap) {
        const TBufferCoord t = FWrap->ScreenToText(pos);
        p = DisplayPos(t.Char, t.Line);
    }
    const int lineNo = p.Row;
    // A row outside the text is not clamped: the line number goes back as it came, and callers
    // that need an existing line must limit the row first, as MoveCaretToPixel does.
    if (lineNo < 1 || lineNo > FLines->Count())
        return BufferCoord(p.Column, lineNo);
    const QString line = FLines->Get(lineNo - 1);
    int column = 0;
    int cell = 0;
    for (QChar c : line) {
        if (c == QLatin1Char('\t')) {
            column += FTabWidth - (column % FTabWidth);
            ++cell;
            if (column >= p.Column)
                return BufferCoord(cell, lineNo);
        } else {
            for (int k = 0; k < CellsOf(c); ++k) {
                ++column;
                ++cell;
                if (column >= p.Column) {
                    // A hit on the trailing cell of a wide character moves on to the cell after
                    // it, so the position does not fall inside the character.
                    int result = cell;
                    if (IsTrailCell(line, result))
                        ++result;
                    return BufferCoord(result, lineNo);
                }
            }
        }
    }
    // Beyond the text each column is one position: column 6 on "ab" gives 2 + 4 = 6. The lower
    // limit of 1 matters on an empty line, where a column below 1 would otherwise give a Char
    // below 1.
    return BufferCoord(cell + std::max(1, p.Column - column), lineNo);
}

// For a text height of 16 the single, one-and-a-half and double rules give rows of 18, 26 and 34
// pixels. A specified spacing is added as it is, without the 2 extra pixels.
int TCustomTextEdit::RowHeight() const
{
    int extra = 2;
    switch (FLineSpacingRule) {
    case lsSingle: extra = 2; break;
    case lsOneAndHalf: extra = static_cast<int>(std::nearbyint(FTextHeight * 0.5)) + 2; break;
    case lsDouble: extra = FTextHeight + 2; break;
    case lsSpecified: extra = FLineSpacing; break;
    }
    // A negative spacing must not leave rows of no height (divisions by it).
    return std::max(1, FTextHeight + extra);
}

// Gives the top left corner of the cell. Nothing is clamped, so a position scrolled out above or
// to the left has negative coordinates. With a gutter of 30, characters 8 wide and left column 5,
// column 5 stands at x = 32, just after the 2-pixel margin.
QPoint TCustomTextEdit::DisplayPosToPixels(const TDisplayPos& p) const
{
    const int textLeft = FGutterPixels + 2 - (FLeftColumn - 1) * FCharWidth;
    return QPoint((p.Column - 1) * FCharWidth + textLeft, RowHeight() * (p.Row - FTopRow));
}

// Gives the cell that contains the pixel. With a gutter of 30, characters 8 wide and left column
// 5, x = 45 is 13 pixels into the text, and 13 / 8 truncates to 1, so the column is 6. The lower
// limits keep pixels in the gutter or above the text from giving a position below 1.
TDisplayPos TCustomTextEdit::PixelsToDisplayPos(int x, int y) const
{
    const int cw = std::max(1, FCharWidth);
    return DisplayPos(std::max(1, (x - FGutterPixels - 2) / cw + FLeftColumn),
                      std::max(1, y / RowHeight() + FTopRow));
}

// Rounds to the nearest boundary between cells, where PixelsToDisplayPos truncates: 13 pixels into
// the text at a width of 8 is 1.625 cells, which becomes 2.
TDisplayPos TCustomTextEdit::PixelsToNearestRowColumn(int x, int y) const
{
    const int rh = RowHeight();
    // A point below the last full row counts as being on that row, so the partly visible row at
    // the bottom is not picked.
    if (y >= rh * FRowsInWindow)
        y = std::max(0, rh * FRowsInWindow - 1);
    const float q = static_cast<float>(x - FGutterPixels - 2) / static_cast<float>(std::max(1, FCharWidth));
    const int column = std::max(1, FLeftColumn + static_cast<int>(std::nearbyint(q)));
    return DisplayPos(column, std::max(1, y / rh + FTopRow));
}

void TCustomTextEdit::MoveCaretToPixel(int x, int y)
{
    // The row may lie below the text, so it is limited to the existing rows before it is
    // converted; an empty text still leaves row 1.
    TDisplayPos p = PixelsToNearestRowColumn(x, y);
    p.Row = MinMax(p.Row, 1, std::max(1, DisplayRowCount()));
    BeginPaintLock();
    SetCaretPos(DisplayToBufferPos(p));
    EndPaintLock();
    // Read back from the caret, as it need not stand where the pixel was: a hit in the middle of a
    // tab puts it at the tab's start, and vertical moves should aim for that column.
    FDesiredColumn = BufferToDisplayPos(FCaret).Column;
}

// Every change of the top row goes through this clamp. Without eoScrollPastEof the last row stops
// at the window's bottom: 100 rows in a window of 20 allow a top row of at most 81. With the
// option the last row itself can be the top.
void TCustomTextEdit::SetTopRow(int value)
{
    int maxTop = std::max(1, DisplayRowCount());
    if (!HasOption(eoScrollPastEof))
        maxTop = std::max(1, DisplayRowCount() - FRowsInWindow + 1);
    value = MinMax(value, 1, maxTop);
    if (value == FTopRow)
        return;
    const int distance = FTopRow - value;
    FTopRow = value;
    // Less than a window: the pixels move with the rows (the gutter too),
    // and only the uncovered rows paint.
    if (std::abs(distance) < FRowsInWindow && isVisible()) {
        // Positive moves the pixels down, which is right when the new top row is smaller than the
        // old one.
        scroll(0, distance * RowHeight(), ClientRect());
        KeepRightEdgeDragLine(0);
    } else {
        InvalidateClient();
    }
    RefreshScrollBars();
    ReportStatusChange(0);
}

void TCustomTextEdit::SetLeftColumn(int value)
{
    // If a whole wrapped row fits in the window there is nothing to scroll to sideways.
    if (FWrap && FColumnsInWindow >= FWrapHost.WrapWidth())
        value = 1;
    // The last column can stand at the right of the window, no further.
    int maxLeft = 1;
    if (HasOption(eoScrollPastEol)) {
        // An automatic width has no fixed end; the limit only keeps FLeftColumn + FColumnsInWindow
        // within an int.
        maxLeft = HasOption(eoAutoSizeMaxScrollWidth) ? std::numeric_limits<int>::max() - FColumnsInWindow
                                                      : FMaxScrollWidth - FColumnsInWindow + 1;
    } else {
        int longest = FWrap ? FWrapHost.WrapWidth() : FLines->LongestLineLength();
        // A composition at the caret widens its row until it is committed or
        // cancelled: the column after it (where the caret then stands) can be
        // brought into view.
        if (!FWrap && !FPreedit.isEmpty())
            longest = std::max(longest, BufferToDisplayPos(FCaret).Column + CellLength(FPreedit));
        // A longest line of 100 in a window of 80 gives 21, so the window then shows columns 21 to
        // 100.
        if (longest > FColumnsInWindow)
            maxLeft = longest - FColumnsInWindow + 1;
    }
    value = MinMax(value, 1, std::max(1, maxLeft));
    if (value == FLeftColumn)
        return;
    const int distance = FLeftColumn - value;
    FLeftColumn = value;
    const QRect client = ClientRect();
    if (std::abs(distance) < FColumnsInWindow && isVisible()) {
        // The text right of its margin moves; the margin itself paints
        // again, as a selection reaching left of the first column shows in it.
        const QRect text(FGutterPixels + 2, 0, client.width() - FGutterPixels - 2, client.height());
        scroll(distance * FCharWidth, 0, text);
        update(QRect(FGutterPixels, 0, 2, client.height()));
        KeepRightEdgeDragLine(distance * FCharWidth);
    } else {
        RepaintLineRange(-1, -1);
    }
    // The automatic width grows to follow the view and is never reduced here. This comes before
    // the scroll bars are refreshed, since their range is taken from FMaxScrollWidth.
    if (HasOption(eoAutoSizeMaxScrollWidth) && HasOption(eoScrollPastEol) &&
        FMaxScrollWidth < FLeftColumn + FColumnsInWindow)
        FMaxScrollWidth = std::min(2147483646, FLeftColumn + FColumnsInWindow);
    RefreshScrollBars();
    ReportStatusChange(0);
    RepaintLineRange(FCaret.Line, FCaret.Line);
}

namespace {

// Ranges beyond 32767 go onto a 0..32767 scale.
constexpr int ScrollScale = 32767;

// Describes a bar for a range counted from 1. Larger ranges are scaled: of 65534, a page of 100
// becomes 50 and position 20000 becomes 10000. Min is 0 only on that scale, which
// RefreshScrollBars relies on to tell the two cases apart. Several positions can share one scaled
// value, so scaling back is not exact.
TTextScrollInfo ScrollInfoFor(int range, int page, int pos, bool disableNoScroll)
{
    TTextScrollInfo info;
    info.Mask = sifRange | sifPage | sifPos | sifTrackPos | (disableNoScroll ? sifDisableNoScroll : 0u);
    if (range <= ScrollScale) {
        info.Min = 1;
        info.Max = std::max(1, range);
        info.Page = static_cast<unsigned>(std::max(0, page));
        info.Pos = pos;
    } else {
        info.Min = 0;
        info.Max = ScrollScale;
        info.Page = static_cast<unsigned>(std::max(0, MulDiv(ScrollScale, page, range)));
        info.Pos = MulDiv(ScrollScale, pos, range);
    }
    info.TrackPos = info.Pos;
    return info;
}

// Arrow states as the custom scroll-bar events take them.
constexpr int ArrowsEnabled = 0, FirstArrowDisabled = 1, LastArrowDisabled = 2, ArrowsDisabled = 3;

}  // namespace

int TCustomTextEdit::HorizontalScrollRange()
{
    // Wrapped rows end at the wrap width, so the longest line does not matter here; with
    // eoScrollPastEol the maximum width applies whether or not wrap is on.
    if (FWrap && !HasOption(eoScrollPastEol))
        return std::max(1, FWrapHost.WrapWidth());
    return HasOption(eoScrollPastEol) ? FMaxScrollWidth : std::max(1, FLines->LongestLineLength());
}

int TCustomTextEdit::VerticalScrollRange() const
{
    // The extra rows let the last row reach the top: 100 rows and a window of 20 make 119, and the
    // last page of 20 then begins at row 100.
    return DisplayRowCount() + (HasOption(eoScrollPastEof) ? FRowsInWindow - 1 : 0);
}

void TCustomTextEdit::ApplyScrollInfo(QScrollBar* bar, TTextEditScrollBar* custom, const TTextScrollInfo& info,
                                      bool show, int arrows)
{
    if (FScrollBars.Style() == sbsCustom) {
        // The application's own scroll bars get the calls; a missing one is skipped.
        if (custom) {
            custom->ShowScrollBar(show);
            if (show) {
                custom->SetScrollInfo(info, true);
                custom->EnableScrollBar(arrows);
            }
        }
        return;
    }
    bar->setVisible(show);
    // A bar's range ends where the last page begins.
    bar->setRange(info.Min, std::max(info.Min, info.Max - static_cast<int>(info.Page) + 1));
    // The page and value follow the range because Qt limits a value to the range in force; set
    // earlier, a valid position could be cut to the old maximum.
    bar->setPageStep(std::max(1, static_cast<int>(info.Page)));
    bar->setValue(info.Pos);
    // One arrow cannot be disabled alone: the bar is disabled when both are.
    bar->setEnabled(arrows != ArrowsDisabled);
}

void TCustomTextEdit::RefreshScrollBars()
{
    // Under a paint lock the work is left to EndPaintLock, which calls this again. The second flag
    // stops re-entry and makes ScrollBarMoved ignore the values set here.
    if (FPaintLock > 0 || FUpdatingScrollBars)
        return;
    FUpdatingScrollBars = true;
    const TScrollStyle style = FScrollBars.ScrollBars();
    const bool hideShow = HasOption(eoHideShowScrollbars);
    const bool arrowsByState = HasOption(eoDisableScrollArrows);
    {
        const int m = HorizontalScrollRange();
        const TTextScrollInfo info = ScrollInfoFor(m, FColumnsInWindow, FLeftColumn, !hideShow);
        bool show = style == ssHorizontal || style == ssBoth;
        // A bar is hidden only if the whole range fits in the window. Min is 1 only for an
        // unscaled range, where Max is a real count that can be compared with the columns.
        if (show && hideShow && info.Min == 1 && info.Max <= FColumnsInWindow)
            show = false;
        int arrows = ArrowsEnabled;
        if (arrowsByState || m <= FColumnsInWindow) {
            // The last column in the window. If the range ends there or before, there is nothing
            // further to the right.
            const int e = FLeftColumn + FColumnsInWindow - 1;
            if (FLeftColumn <= 1 && m <= e)
                arrows = ArrowsDisabled;
            else if (FLeftColumn <= 1)
                arrows = FirstArrowDisabled;
            else if (m <= e)
                arrows = LastArrowDisabled;
        }
        ApplyScrollInfo(FHScroll, FScrollBars.Horizontal(), info, show, arrows);
    }
    {
        const int m = VerticalScrollRange();
        const TTextScrollInfo info = ScrollInfoFor(m, FRowsInWindow, FTopRow, !hideShow);
        bool show = style == ssVertical || style == ssBoth;
        if (show && hideShow && info.Min == 1 && info.Max <= FRowsInWindow)
            show = false;
        int arrows = ArrowsEnabled;
        if (arrowsByState || m <= FRowsInWindow) {
            if (FTopRow <= 1 && m <= FRowsInWindow)
                arrows = ArrowsDisabled;
            else if (FTopRow <= 1)
                arrows = FirstArrowDisabled;
            else if (DisplayRowCount() - FTopRow - FRowsInWindow + 1 == 0)
                arrows = LastArrowDisabled;
        }
        ApplyScrollInfo(FVScroll, FScrollBars.Vertical(), info, show, arrows);
    }
    // ApplyScrollInfo returns before touching the built-in bars in this style, so they have to be
    // hidden here.
    if (FScrollBars.Style() == sbsCustom) {
        FHScroll->hide();
        FVScroll->hide();
    }
    FUpdatingScrollBars = false;
}

void TCustomTextEdit::ScrollBarMoved()
{
    if (FUpdatingScrollBars)
        return;
    // A value the program gave the bar: scaled back like a thumb position.
    const int v = VerticalScrollRange();
    const int h = HorizontalScrollRange();
    // Both targets are worked out before anything scrolls, because SetTopRow refreshes both bars
    // and so overwrites their values.
    const int row = v > ScrollScale ? MulDiv(v, FVScroll->value(), ScrollScale) : FVScroll->value();
    const int column = h > ScrollScale ? MulDiv(h, FHScroll->value(), ScrollScale) : FHScroll->value();
    // Scrolls only if the bar differs from where the current top row would put it. On a range of
    // 327670, row 12341 shows as 1234, which scales back to 12340; without this test a move of the
    // other bar would shift the view by a row.
    if (ScrollInfoFor(v, FRowsInWindow, FTopRow, false).Pos != FVScroll->value())
        SetTopRow(row);
    if (ScrollInfoFor(h, FColumnsInWindow, FLeftColumn, false).Pos != FHScroll->value())
        SetLeftColumn(column);
}

void TCustomTextEdit::ScrollBarAction(Qt::Orientation orientation, int action)
{
    QScrollBar* bar = orientation == Qt::Vertical ? FVScroll : FHScroll;
    TScrollCode code = scEndScroll;
    switch (action) {
    case QAbstractSlider::SliderSingleStepAdd: code = scLineDown; break;
    case QAbstractSlider::SliderSingleStepSub: code = scLineUp; break;
    case QAbstractSlider::SliderPageStepAdd: code = scPageDown; break;
    case QAbstractSlider::SliderPageStepSub: code = scPageUp; break;
    case QAbstractSlider::SliderToMinimum: code = scTop; break;
    case QAbstractSlider::SliderToMaximum: code = scBottom; break;
    case QAbstractSlider::SliderMove: code = scTrack; break;
    default: return;
    }
    // Qt reports an action after moving the slider position but before taking it over as the
    // value, so the position is what tells where the thumb went.
    if (orientation == Qt::Vertical)
        VScroll(code, bar->sliderPosition());
    else
        HScroll(code, bar->sliderPosition());
    // The bar ends where the editor put it.
    FUpdatingScrollBars = true;
    const TTextScrollInfo info = orientation == Qt::Vertical
                                     ? ScrollInfoFor(VerticalScrollRange(), FRowsInWindow, FTopRow, false)
                                     : ScrollInfoFor(HorizontalScrollRange(), FColumnsInWindow, FLeftColumn, false);
    // Replaces the position Qt had proposed, so clamping and the editor's own page size decide
    // where the bar ends. The flag around it keeps ScrollBarMoved from scrolling once more.
    bar->setSliderPosition(info.Pos);
    FUpdatingScrollBars = false;
}

void TCustomTextEdit::HScroll(TScrollCode code, int position)
{
    // With eoScrollByOneLess one column of the old view stays visible after a page.
    const int page = HasOption(eoScrollByOneLess) ? FColumnsInWindow - 1 : FColumnsInWindow;
    const int m = HorizontalScrollRange();
    switch (code) {
    case scLineUp: SetLeftColumn(FLeftColumn - 1); break;
    case scLineDown: SetLeftColumn(FLeftColumn + 1); break;
    case scPageUp: SetLeftColumn(FLeftColumn - page); break;
    case scPageDown: SetLeftColumn(FLeftColumn + page); break;
    case scPosition:
    case scTrack:
        FThumbTracking = true;
        // Undoes the scaling of ScrollInfoFor: on a range of 65534, position 10000 leads back to
        // column 20000.
        SetLeftColumn(m > ScrollScale ? MulDiv(m, position, ScrollScale) : position);
        break;
    case scTop: SetLeftColumn(1); break;
    case scBottom:
        // The longest line's length is more than the left column may be when that line is wider
        // than the window; SetLeftColumn reduces it so that the last column stands at the right.
        SetLeftColumn(HasOption(eoScrollPastEol) ? FMaxScrollWidth - FColumnsInWindow + 1 : FLines->LongestLineLength());
        break;
    case scEndScroll: FThumbTracking = false; break;
    }
    InvalidateClient();
    // The handler is called for every code, also for scEndScroll and for a step that the limits
    // turned into no move.
    if (OnScroll)
        OnScroll(this, sbHorizontal);
}

void TCustomTextEdit::VScroll(TScrollCode code, int position)
{
    const int page = HasOption(eoScrollByOneLess) ? FRowsInWindow - 1 : FRowsInWindow;
    switch (code) {
    case scLineUp: SetTopRow(FTopRow - 1); break;
    case scLineDown: SetTopRow(FTopRow + 1); break;
    case scPageUp: SetTopRow(FTopRow - page); break;
    case scPageDown: SetTopRow(FTopRow + page); break;
    case scPosition:
    case scTrack: {
        FThumbTracking = true;
        const int m = VerticalScrollRange();
        SetTopRow(m > ScrollScale ? MulDiv(m, position, ScrollScale) : position);
        // Comes after SetTopRow, as the hint's text is made from the new top row.
        if (HasOption(eoShowScrollHint))
            ShowScrollHint();
        break;
    }
    case scTop: SetTopRow(1); break;
    // Asks for the last row as the top; SetTopRow turns this into the last full window unless
    // eoScrollPastEof lets it stand.
    case scBottom: SetTopRow(DisplayRowCount()); break;
    case scEndScroll:
        FThumbTracking = false;
        if (HasOption(eoShowScrollHint) && FScrollHint)
            FScrollHint->hide();
        break;
    }
    InvalidateClient();
    if (OnScroll)
        OnScroll(this, sbVertical);
}

QRect TCustomTextEdit::ClientRect() const
{
    // isVisibleTo also counts a bar that will appear together with an editor not yet shown, so the
    // size is right before the first show.
    const int vw = FVScroll->isVisibleTo(this) ? FVScroll->width() : 0;
    const int hh = FHScroll->isVisibleTo(this) ? FHScroll->height() : 0;
    return QRect(0, 0, std::max(0, width() - vw), std::max(0, height() - hh));
}

void TCustomTextEdit::InvalidateClient()
{
    // The scroll bars repaint themselves when they change.
    update(ClientRect());
}

QWidget* TCustomTextEdit::ScrollHintWindow() const
{
    return FScrollHint.get();
}

QString TCustomTextEdit::ScrollHintText() const
{
    // Rows are turned into line numbers, so wrapped text shows its lines. The second number stops
    // at the last row: with 100 rows, a window of 20 and top row 81, min(20, 19) gives row 100.
    if (FScrollBars.HintFormat() == shfTopToBottom)
        return QStringLiteral("%1 - %2")
            .arg(RowToLine(FTopRow))
            .arg(RowToLine(FTopRow + std::min(FRowsInWindow, DisplayRowCount() - FTopRow)));
    return QStringLiteral("Top Line: %1").arg(RowToLine(FTopRow));
}

void TCustomTextEdit::ShowScrollHint()
{
    // Made on first use and kept, since VScroll only hides it. It has no parent widget, so it is a
    // window of its own, owned by FScrollHint and placed in screen coordinates.
    if (!FScrollHint) {
        FScrollHint = std::make_unique<QLabel>(nullptr, Qt::ToolTip);
        FScrollHint->setMargin(2);
        FScrollHint->setFrameStyle(QFrame::Box | QFrame::Plain);
        FScrollHint->setAutoFillBackground(true);
    }
    // The hint's colour is fixed, so its text and frame are too: the
    // desktop's palette (a dark theme's light text) never meets it.
    QPalette palette = FScrollHint->palette();
    FixSkinColors(palette, QPalette::Window, ToQColor(FScrollBars.HintColor()));
    FScrollHint->setPalette(palette);
    FScrollHint->setMaximumWidth(200);
    FScrollHint->setText(ScrollHintText());
    FScrollHint->adjustSize();
    const QSize size = FScrollHint->size();
    const int clientW = width() - (FVScroll->isVisible() ? FVScroll->width() : 0);
    int y = 10;
    // The test on the maximum also guards the division below. With a client height of 400, arrows
    // of 16 and the bar halfway, a hint 20 high stands at 16 + 184 + 10 = 210.
    if (HasOption(eoShowScrollHint) && HasOption(eoScrollHintFollows) && FVScroll->maximum() > 0) {
        const int arrow = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
        const int clientH = height() - (FHScroll->isVisible() ? FHScroll->height() : 0);
        y = arrow + static_cast<int>(std::lround(static_cast<double>(clientH - 2 * arrow) * FVScroll->sliderPosition() /
                                                 FVScroll->maximum())) +
            size.height() / 2;
    }
    FScrollHint->move(mapToGlobal(QPoint(clientW - size.width() - 4, y)));
    FScrollHint->show();
    // Painted at once, without waiting for the event loop, so the text keeps up with the thumb.
    FScrollHint->repaint();
}

void TCustomTextEdit::EnsureCursorPosVisible()
{
    const TDisplayPos p = BufferToDisplayPos(FCaret);
    ShowColumns(p.Row, p.Column, p.Column);
}

// Moves the view no more than needed on the rows, but jumps ahead on the columns. In a window of
// 80 with left column 1, showing column 81 gives 81 - 80 + 24 = 25. If first is then cut off, as
// with 20 to 90, the left column becomes 20, since both ends fit.
void TCustomTextEdit::ShowColumns(int row, int first, int last)
{
    int left = FLeftColumn;
    if (last < left) {
        left = last;
    } else if (FColumnsInWindow > 0 && last >= left + FColumnsInWindow) {
        // The view jumps ahead, leaving room to type on: as much of it as
        // the box holds with last still in it.
        left = last - FColumnsInWindow + std::min(24, FColumnsInWindow);
    }
    // first too where both fit; else as much before last as the box holds.
    if (first < left)
        left = FColumnsInWindow <= 0 || last - first < FColumnsInWindow ? first : last - FColumnsInWindow + 1;
    if (left != FLeftColumn)
        SetLeftColumn(left);
    if (row < FTopRow)
        SetTopRow(row);
    else if (FRowsInWindow > 0 && row >= FTopRow + FRowsInWindow)
        SetTopRow(row - FRowsInWindow + 1);
}

void TCustomTextEdit::BeginPaintLock()
{
    // Locks nest. Only the outermost one records the caret and selection, so EndPaintLock compares
    // with the state before the whole group of changes.
    if (FPaintLock++ == 0) {
        FLockCaret = FCaret;
        FLockAnchor = FAnchor;
        FLockSelEnd = FSelEnd;
        FLockSelection = SelectionAvailable();
    }
}

void TCustomTextEdit::EndPaintLock()
{
    // An end without a matching begin is ignored, so the count cannot become negative.
    if (FPaintLock == 0)
        return;
    if (--FPaintLock == 0) {
        // Works only because the count is already 0 here; RefreshScrollBars returns at once while
        // a lock is held.
        RefreshScrollBars();
        // Rows whose caret or selection changed under the lock repaint; the
        // text changes repainted their own lines.
        if (!(FLockCaret == FCaret)) {
            InvalidateLine(FLockCaret.Line);
            InvalidateLine(FCaret.Line);
        }
        const bool selection = SelectionAvailable();
        if ((selection || FLockSelection) && !(FLockAnchor == FAnchor && FLockSelEnd == FSelEnd)) {
            int first = std::numeric_limits<int>::max();
            int last = 0;
            for (const TBufferCoord& p : {FLockAnchor, FLockSelEnd, FAnchor, FSelEnd}) {
                first = std::min(first, p.Line);
                last = std::max(last, p.Line);
            }
            RepaintLineRange(first, last);
        }
        FlushStatus();
    }
}

// ================================================================ invalidation

QRect TCustomTextEdit::LinesRect(int firstLine, int lastLine, int left, int right) const
{
    // Turns a range of lines into the visible part of their rows between two x positions, or an
    // empty rectangle if none shows. Passing -1 for both lines means the whole height; the lines
    // may come in either order.
    const QRect client = ClientRect();
    if (!isVisible() || left >= right)
        return {};
    const int rh = RowHeight();
    int firstRow = 1;
    int lastRow = std::numeric_limits<int>::max();
    if (firstLine != -1 || lastLine != -1) {
        firstLine = std::max(1, firstLine);
        lastLine = std::max(1, lastLine);
        if (firstLine > lastLine)
            std::swap(firstLine, lastLine);
        firstRow = LineToRow(std::min(firstLine, std::max(1, FLines->Count())));
        if (firstLine > FLines->Count())
            firstRow = DisplayRowCount() + 1;
        // A last line at or past the end reaches the window's bottom: the
        // rows below the text may have held lines.
        if (lastLine < FLines->Count())
            lastRow = LineToRow(lastLine + 1) - 1;
    }
    // Rows above the window are cut off here. The row just after the last full one still counts as
    // visible, because a part of it can show at the bottom.
    firstRow = std::max(firstRow, FTopRow);
    if (lastRow < firstRow || firstRow > FTopRow + FRowsInWindow)
        return {};
    const int top = (firstRow - FTopRow) * rh;
    // With rows 18 high and top row 10, rows 12 to 13 run from y = 36 up to but not including 72.
    // A range reaching the partly visible row takes in everything down to the bottom edge.
    const int bottom = lastRow == std::numeric_limits<int>::max() || lastRow >= FTopRow + FRowsInWindow
                           ? client.bottom() + 1
                           : (lastRow - FTopRow + 1) * rh;
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)) & client;
}

void TCustomTextEdit::RepaintLineRange(int firstLine, int lastLine)
{
    // Covers the text area only. Changes that also show in the gutter need InvalidateLines, which
    // starts at x = 0.
    const QRect r = LinesRect(firstLine, lastLine, FGutterPixels, ClientRect().width());
    if (!r.isEmpty())
        update(r);
}

void TCustomTextEdit::InvalidateGutterLines(int firstLine, int lastLine)
{
    const QRect r = LinesRect(firstLine, lastLine, 0, FGutterPixels);
    if (!r.isEmpty())
        update(r);
}

void TCustomTextEdit::InvalidateLines(int firstLine, int lastLine)
{
    const QRect r = LinesRect(firstLine, lastLine, 0, ClientRect().width());
    if (!r.isEmpty())
        update(r);
}

void TCustomTextEdit::InvalidateSelection()
{
    // Uses the selection as it is at the time of the call, so rows of a selection about to be
    // dropped are covered only if this is called beforehand.
    if (SelectionAvailable())
        RepaintLineRange(SelectionBegin().Line, SelectionEnd().Line);
}
