// The grid's model: counts, extents, options, geometry, the current cell and
// the selection, the size change, and scrolling with its scroll bars.

#include "GridsEx.h"

#include "ApplicationException.h"

#include <QtGui/QFontMetrics>
#include <QtWidgets/QApplication>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QStyle>

#include <algorithm>

namespace {

const char* const SIndexOutOfRange = "Grid index out of range";
const char* const STooManyDeleted = "Too many rows or columns deleted";
const char* const SGridTooLarge = "Grid too large for operation";
const char* const SFixedColTooBig = "Fixed column count must be less than column count";
const char* const SFixedRowTooBig = "Fixed row count must be less than row count";

// The scroll bars of the cell axes always work in this range.
constexpr int ScrollBarRange = 127;
// An extent array never gets this many entries.
constexpr qint64 MaxExtentCount = 134217726;

[[noreturn]] void InvalidOp(const char* message)
{
    throw EInvalidGridOperation(message);
}

// a * b / c, rounded to the nearest integer (halves away from zero), in 64
// bits; 0 for a zero divisor.
int LongMulDiv(qint64 a, qint64 b, qint64 c)
{
    // The divisor is 0 when no cell can scroll, because the largest top-left then equals the fixed
    // count; the bar stays at 0.
    if (c == 0)
        return 0;
    qint64 product = a * b;
    // The sign moves into the product so that one rounding rule serves all cases: 3 * 127 / 10 is
    // 381 / 10, and (381 + 5) / 10 gives 38; -381 gives -38.
    if (c < 0) {
        product = -product;
        c = -c;
    }
    const qint64 result = product >= 0 ? (product + c / 2) / c : -((-product + c / 2) / c);
    return static_cast<int>(std::clamp<qint64>(result, INT_MIN, INT_MAX));
}

int ClampToInt(qint64 value)
{
    return static_cast<int>(std::clamp<qint64>(value, INT_MIN, INT_MAX));
}

// A cell index after a row or column moved from from to to.
void MoveAdjust(int& pos, int from, int to)
{
    // Moving 2 to 5 turns 2 into 5, and 3, 4, 5 into 2, 3, 4; indices outside that span stay.
    // Moving backwards shifts the cells between up by one instead.
    if (pos == from) {
        pos = to;
        return;
    }
    if (pos >= std::min(from, to) && pos <= std::max(from, to))
        pos += from > to ? 1 : -1;
}

// Moves the entry of an extent or tab-stop array along with its cell.
template <typename T>
void MoveEntry(std::vector<T>& entries, int from, int to)
{
    // An empty array means that every cell has the default, so there is nothing to carry along.
    if (entries.empty())
        return;
    const int count = static_cast<int>(entries.size());
    if (from < 0 || from >= count || to < 0 || to >= count)
        InvalidOp(SIndexOutOfRange);
    const T value = entries[static_cast<std::size_t>(from)];
    entries.erase(entries.begin() + from);
    // The target counts after the removal, so it is the entry's final index: moving 1 to 2 in a,
    // b, c, d gives a, c, b, d.
    entries.insert(entries.begin() + to, value);
}

// Scroll-bar requests in the terms the grid handles them.
enum TScrollCode { scLineUp, scLineDown, scPageUp, scPageDown, scThumbPosition, scThumbTrack, scTop, scBottom };

}  // namespace

// Leaves one pixel at the left and two at the right, and starts the editor two pixels above
// centred text. A cell at 10, 20 of 64 by 24 with a text height of 16 gives left 11, right 72,
// bottom 44 and top 20 + 4 - 2 = 22. Width and height are used because QRect::right() and bottom()
// lie one pixel short of the edge.
QRect InplaceEditorRect(const QRect& cellRect, int textHeight)
{
    const int left = cellRect.left() + 1;
    const int right = cellRect.left() + cellRect.width() - 2;
    const int bottom = cellRect.top() + cellRect.height();
    const int top = cellRect.top() + RoundHalfEven((cellRect.height() - textHeight) / 2.0) - 2;
    return Rect(left, top, right, bottom);
}

// ---------------------------------------------------------------------------
// Construction
// ---------------------------------------------------------------------------

TCustomGrid::TCustomGrid(QWidget* parent) : QAbstractScrollArea(parent)
{
    FFixedColor = clBtnFace;
    FColor = clWindow;
    setFocusPolicy(Qt::StrongFocus);
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    // Tells Qt not to erase the viewport before painting, so the paint code has to cover every
    // pixel itself.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    // Delivers mouse moves even while no button is held.
    viewport()->setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    for (QScrollBar* bar : {horizontalScrollBar(), verticalScrollBar()}) {
        bar->setRange(0, 0);
        // The bars take no focus of their own; ModifyScrollBar gives it to the grid instead.
        bar->setFocusPolicy(Qt::NoFocus);
        const Qt::Orientation axis = bar->orientation();
        // The bars' requests are handled here and not through value changes, so that the grid
        // decides where the bar ends up. Each handler runs inside Guard.
        connect(bar, &QAbstractSlider::actionTriggered, this, [this, axis](int action) {
            Guard([&] { ScrollBarAction(axis, action); });
        });
        connect(bar, &QAbstractSlider::sliderReleased, this,
                [this, axis] { Guard([&] { ScrollBarReleased(axis); }); });
    }
    // The first cell that is not fixed is current, anchor and top-left at once.
    FCurrent = FAnchor = FTopLeft = TGridCoord{FFixedCols, FFixedRows};
    resize(FColCount * FDefaultColWidth, FRowCount * FDefaultRowHeight);
}

TCustomGrid::~TCustomGrid() = default;

// Runs fn and reports what it throws, because an exception must not travel through Qt's signal
// delivery. The caller is not told of the failure.
void TCustomGrid::Guard(const std::function<void()>& fn)
{
    try {
        fn();
    } catch (const std::exception& e) {
        HandleApplicationException(QString::fromUtf8(e.what()));
    } catch (...) {
        HandleApplicationException(QStringLiteral("Unknown error"));
    }
}

// ---------------------------------------------------------------------------
// Extents
// ---------------------------------------------------------------------------

void TCustomGrid::ResizeExtents(std::vector<int>& extents, int newCount, int defaultValue)
{
    // Both limits are checked before the array is touched, so a refused count leaves it as it was.
    // Surviving cells keep their extent and new ones get defaultValue.
    if (newCount < 0)
        InvalidOp(STooManyDeleted);
    if (static_cast<qint64>(newCount) >= MaxExtentCount)
        InvalidOp(SGridTooLarge);
    if (newCount == 0)
        extents.clear();
    else
        extents.resize(static_cast<std::size_t>(newCount), defaultValue);
}

void TCustomGrid::ResizeTabStops(int newCount)
{
    // No array means that every column is a tab stop, which holds for any count.
    if (FTabStops.empty())
        return;
    if (newCount < 0)
        InvalidOp(STooManyDeleted);
    if (static_cast<qint64>(newCount) >= MaxExtentCount)
        InvalidOp(SGridTooLarge);
    FTabStops.resize(static_cast<std::size_t>(newCount), 1);
}

int TCustomGrid::ColWidths(int index) const
{
    // Reading never raises: an index outside the array gets the default, while SetColWidths
    // refuses one outside the grid.
    if (FColWidths.empty() || index < 0 || index >= static_cast<int>(FColWidths.size()))
        return FDefaultColWidth;
    return FColWidths[static_cast<std::size_t>(index)];
}

int TCustomGrid::RowHeights(int index) const
{
    if (FRowHeights.empty() || index < 0 || index >= static_cast<int>(FRowHeights.size()))
        return FDefaultRowHeight;
    return FRowHeights[static_cast<std::size_t>(index)];
}

bool TCustomGrid::TabStops(int index) const
{
    if (FTabStops.empty() || index < 0 || index >= static_cast<int>(FTabStops.size()))
        return true;
    return FTabStops[static_cast<std::size_t>(index)] != 0;
}

// Serves columns and rows alike. The array comes into being with the first single extent that is
// set, filled with the default for the other cells, so grids with uniform cells carry none.
void TCustomGrid::SetCellExtent(std::vector<int>& extents, int count, int defaultValue, int index, int value,
                                bool cols)
{
    if (extents.empty())
        ResizeExtents(extents, count, defaultValue);
    if (index < 0 || index >= count)
        InvalidOp(SIndexOutOfRange);
    int& slot = extents[static_cast<std::size_t>(index)];
    // An unchanged extent costs neither a repaint nor a new scroll range.
    if (slot == value)
        return;
    InvalidateGrid();
    slot = value;
    if (cols)
        ColWidthsChanged();
    else
        RowHeightsChanged();
}

void TCustomGrid::SetColWidths(int index, int value)
{
    SetCellExtent(FColWidths, FColCount, FDefaultColWidth, index, value, true);
}

void TCustomGrid::SetRowHeights(int index, int value)
{
    SetCellExtent(FRowHeights, FRowCount, FDefaultRowHeight, index, value, false);
}

void TCustomGrid::SetTabStops(int index, bool value)
{
    if (FTabStops.empty()) {
        if (static_cast<qint64>(FColCount) >= MaxExtentCount)
            InvalidOp(SGridTooLarge);
        // Starts with every column as a stop, the meaning the empty array had, before the one
        // column is changed.
        FTabStops.assign(static_cast<std::size_t>(FColCount), 1);
    }
    if (index < 0 || index >= FColCount)
        InvalidOp(SIndexOutOfRange);
    FTabStops[static_cast<std::size_t>(index)] = value ? 1 : 0;
}

void TCustomGrid::SetDefaultColWidth(int value)
{
    // Dropping the array gives every column the new width, including those set singly. This
    // happens even when the value equals the old default.
    FColWidths.clear();
    FDefaultColWidth = value;
    ColWidthsChanged();
    InvalidateGrid();
}

void TCustomGrid::SetDefaultRowHeight(int value)
{
    // As with the columns, heights set for single rows are lost.
    FRowHeights.clear();
    FDefaultRowHeight = value;
    RowHeightsChanged();
    InvalidateGrid();
}

void TCustomGrid::ColWidthsChanged()
{
    // Extents decide how many cells fit, and with that the largest top-left. The editor is updated
    // afterwards, when the cell has its final place.
    UpdateScrollRange();
    UpdateEdit();
}

void TCustomGrid::RowHeightsChanged()
{
    ColWidthsChanged();  // the same recomputation
}

// ---------------------------------------------------------------------------
// Counts
// ---------------------------------------------------------------------------

void TCustomGrid::SetColCount(int value)
{
    if (value == FColCount)
        return;
    // The grid keeps at least one column.
    if (value < 1)
        value = 1;
    // At least one column must remain that is not fixed, and SetFixedCols checks against the count
    // still in force, so the fixed count goes down first. With 2 fixed columns, a new count of 2
    // leaves 1 fixed. This also sends the current cell and the top-left back to the first
    // scrolling cell.
    if (FFixedCols >= value)
        SetFixedCols(value - 1);
    ChangeSize(value, FRowCount);
    // A selected row reaches to the last column, so the anchor follows the new count; ChangeSize
    // by itself only pulls an anchor back that lies outside.
    if (FOptions & goRowSelect) {
        FAnchor.X = FColCount - 1;
        InvalidateGrid();
    }
}

void TCustomGrid::SetRowCount(int value)
{
    if (value == FRowCount)
        return;
    if (value < 1)
        value = 1;
    // The same order as for columns: the fixed rows give way before the count shrinks.
    if (FFixedRows >= value)
        SetFixedRows(value - 1);
    ChangeSize(FColCount, value);
}

void TCustomGrid::SetFixedCols(int value)
{
    if (value == FFixedCols)
        return;
    if (value < 0)
        InvalidOp(SIndexOutOfRange);
    // The fixed count must stay below the column count. A caller who raises both has to raise the
    // column count first.
    if (value >= FColCount)
        InvalidOp(SFixedColTooBig);
    FFixedCols = value;
    FixedCountChanged();
}

void TCustomGrid::FixedCountChanged()
{
    // Top-left, current cell and anchor go to the first scrolling cell.
    FTopLeft = TGridCoord{FFixedCols, FFixedRows};
    // The cells are set directly, without MoveCurrent, so AllowCellSelect is not asked.
    FCurrent = FTopLeft;
    FAnchor = FCurrent;
    if (FOptions & goRowSelect)
        FAnchor.X = FColCount - 1;
    // A pixel offset belongs to the old layout and would shift the column wrongly.
    FColOffset = 0;
    InvalidateGrid();
    UpdateScrollRange();
}

void TCustomGrid::SetFixedRows(int value)
{
    if (value == FFixedRows)
        return;
    if (value < 0)
        InvalidOp(SIndexOutOfRange);
    if (value >= FRowCount)
        InvalidOp(SFixedRowTooBig);
    FFixedRows = value;
    FixedCountChanged();
}

namespace {

// Whether rows of a count reach past the last one the axis shows, the one
// cut by its end included.
bool RowsPastView(const TGridAxisDrawInfo& axis, int count)
{
    // GridBoundary equals GridExtent when a cell did not fit. With rows 0 to 9 whole and row 10
    // cut, 11 rows are in view, so the count must exceed 9 + 2: from 12 rows on, at least one lies
    // out of sight.
    return axis.GridBoundary == axis.GridExtent && count > axis.LastFullVisibleCell + 2;
}

}  // namespace

// Applies both counts at once, brings everything that refers to cells back inside them, and
// repaints no more than needed. The work sits in a lambda that reads the counts by reference, so
// the same steps can put the old size back after a failure.
void TCustomGrid::ChangeSize(int newColCount, int newRowCount)
{
    TGridDrawInfo oldInfo;
    // The old geometry must be taken before the counts change; it decides below what has to be
    // repainted.
    CalcDrawInfo(oldInfo);
    const int oldColCount = FColCount;
    const int oldRowCount = FRowCount;
    const int oldFixedCols = FFixedCols;
    const int oldFixedRows = FFixedRows;

    auto doChange = [&] {
        FColCount = newColCount;
        FRowCount = newRowCount;
        // Keeps at least one scrolling cell on each axis.
        if (FFixedCols >= FColCount)
            FFixedCols = FColCount - 1;
        if (FFixedRows >= FRowCount)
            FFixedRows = FRowCount - 1;
        // An empty array stays empty: the default covers the new cells as well.
        if (!FColWidths.empty())
            ResizeExtents(FColWidths, FColCount, FDefaultColWidth);
        ResizeTabStops(FColCount);
        if (!FRowHeights.empty())
            ResizeExtents(FRowHeights, FRowCount, FDefaultRowHeight);
        // The top-left never points past the last cell.
        const TGridCoord oldTopLeft = FTopLeft;
        FTopLeft.X = std::clamp(FTopLeft.X, FFixedCols, FColCount - 1);
        FTopLeft.Y = std::clamp(FTopLeft.Y, FFixedRows, FRowCount - 1);
        TGridCoord current = FCurrent;
        current.X = std::min(current.X, FColCount - 1);
        current.Y = std::min(current.Y, FRowCount - 1);
        // Goes through MoveCurrent so that the editor, the view and the selection follow the cell
        // that was pulled back.
        if (current != FCurrent)
            MoveCurrent(current.X, current.Y, true, true);
        TGridCoord anchor = FAnchor;
        anchor.X = std::min(anchor.X, FColCount - 1);
        anchor.Y = std::min(anchor.Y, FRowCount - 1);
        // The anchor can still lie outside, as it need not be where the current cell is when a
        // range is selected.
        if (anchor != FAnchor) {
            const TGridRect oldSel = Selection();
            FAnchor = anchor;
            SelectionMoved(oldSel);
        }
        // A view that starts at another cell shifts everything on screen, so a partial repaint
        // would not do.
        if (FTopLeft != oldTopLeft || FTopLeft.X != oldInfo.Horz.FirstGridCell ||
            FTopLeft.Y != oldInfo.Vert.FirstGridCell) {
            InvalidateGrid();
        } else if (FColCount == oldColCount && FFixedCols == oldFixedCols && FFixedRows == oldFixedRows &&
                   RowsPastView(oldInfo.Vert, oldRowCount) && RowsPastView(oldInfo.Vert, FRowCount)) {
            // Rows added or taken below a view they already overfill (a long
            // list filled a block at a time): nothing in view changes.
        } else {
            TGridDrawInfo newInfo;
            CalcDrawInfo(newInfo);
            // Cells before the smaller of the old and new last whole cell look the same as before.
            // From that cell on, a strip to the right edge and one to the bottom are repainted,
            // which also covers the area that removed cells leave behind.
            const int firstCol = std::min(oldInfo.Horz.LastFullVisibleCell, newInfo.Horz.LastFullVisibleCell);
            const int firstRow = std::min(oldInfo.Vert.LastFullVisibleCell, newInfo.Vert.LastFullVisibleCell);
            QRect r = CellRect(firstCol, 0);
            viewport()->update(QRect(r.left(), 0, viewport()->width() - r.left(), viewport()->height()));
            r = CellRect(0, firstRow);
            viewport()->update(QRect(0, r.top(), viewport()->width(), viewport()->height() - r.top()));
            // The strips run to the right edge, but a mirrored grid grows to the left, so all of
            // it is repainted.
            if (UseRightToLeftAlignment())
                InvalidateGrid();
        }
        // Comes after the clamping, as it works from the new counts and the new top-left.
        UpdateScrollRange();
        SizeChanged();
    };
    try {
        doChange();
    } catch (...) {
        // The lambda sees these variables by reference, so its next run goes back to the old
        // counts. The fixed counts are restored by hand because the first run may have lowered
        // them.
        newColCount = oldColCount;
        newRowCount = oldRowCount;
        FFixedCols = oldFixedCols;
        FFixedRows = oldFixedRows;
        try {
            // A second failure is dropped, so that the caller gets the exception that started it.
            doChange();
        } catch (...) {
        }
        InvalidateGrid();
        throw;
    }
}

// ---------------------------------------------------------------------------
// Simple properties
// ---------------------------------------------------------------------------

void TCustomGrid::SetGridLineWidth(int value)
{
    if (value == FGridLineWidth)
        return;
    FGridLineWidth = value;
    InvalidateGrid();
}

void TCustomGrid::SetFixedColor(TColor value)
{
    if (value == FFixedColor)
        return;
    FFixedColor = value;
    InvalidateGrid();
}

void TCustomGrid::SetColor(TColor value)
{
    if (value == FColor)
        return;
    FColor = value;
    InvalidateGrid();
}

void TCustomGrid::SetFont(const TFont& value)
{
    FFont = value;
    // The editor shows text in the grid's font and has to change with it.
    if (FInplaceEdit)
        FInplaceEdit->FollowGridFont();
    InvalidateGrid();
}

void TCustomGrid::SetScrollBars(TScrollStyle value)
{
    if (value == FScrollBars)
        return;
    FScrollBars = value;
    // An axis whose bar is not wanted gets none even when its cells overflow; the other one shows
    // its bar only while its range is not 0.
    setHorizontalScrollBarPolicy(value == ssHorizontal || value == ssBoth ? Qt::ScrollBarAsNeeded
                                                                         : Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(value == ssVertical || value == ssBoth ? Qt::ScrollBarAsNeeded
                                                                     : Qt::ScrollBarAlwaysOff);
    UpdateScrollRange();
    InvalidateGrid();
}

void TCustomGrid::SetBorderStyle(TBorderStyle value)
{
    if (value == FBorderStyle)
        return;
    FBorderStyle = value;
    // The frame takes room from the cells, so the scroll range is worked out again right after.
    setFrameStyle(value == bsSingle ? (QFrame::StyledPanel | QFrame::Sunken) : QFrame::NoFrame);
    UpdateScrollRange();
    InvalidateGrid();
}

void TCustomGrid::SetOptions(TGridOptions value)
{
    if (value == FOptions)
        return;
    // Row selection and a permanently shown editor exclude each other; row selection wins, and the
    // stored options never hold both.
    if (value & goRowSelect)
        value &= ~TGridOptions(goAlwaysShowEditor);
    FOptions = value;
    if (!FEditorMode) {
        if (value & goAlwaysShowEditor)
            ShowEditor();
        else
            HideEditor();
    }
    // Moving to the present cell makes MoveCurrent stretch the selection over the whole row. The
    // last argument is false so that the view does not scroll.
    if (value & goRowSelect)
        MoveCurrent(FCurrent.X, FCurrent.Y, true, false);
    InvalidateGrid();
}

// ---------------------------------------------------------------------------
// Geometry
// ---------------------------------------------------------------------------

int TCustomGrid::ClientWidth() const
{
    return viewport()->width();
}

int TCustomGrid::ClientHeight() const
{
    return viewport()->height();
}

namespace {

// Fills in what does not depend on the size of the view. The caller must then set GridExtent
// before CalcAxis, as CalcDrawInfo does.
void CalcFixedAxis(TGridAxisDrawInfo& axis, bool hasLine, int lineWidth, int fixedCount, int firstCell,
                   int cellCount, const std::vector<int>& extents, int defaultExtent)
{
    // Lines take up room on the axis when either kind, fixed or normal, is switched on; the caller
    // combines the two options into hasLine.
    axis.EffectiveLineWidth = hasLine ? lineWidth : 0;
    // A pointer to the grid's own array, not a copy: the info is valid only while that array lives
    // and should be used before the extents change.
    axis.Extents = &extents;
    axis.DefaultExtent = defaultExtent;
    axis.FixedCellCount = fixedCount;
    axis.FirstGridCell = firstCell;
    axis.GridCellCount = cellCount;
    // Summed in 64 bits because many or very large cells can exceed an int. One fixed column of 64
    // with a line of 1 gives a boundary of 65.
    qint64 boundary = 0;
    for (int i = 0; i < fixedCount; ++i)
        boundary += static_cast<qint64>(axis.GetExtent(i)) + axis.EffectiveLineWidth;
    axis.FixedBoundary = ClampToInt(boundary);
}

// Finds how far the scrolling cells reach from FixedBoundary, starting with FirstGridCell. With a
// fixed boundary of 65, a view of 200 and cells of 64 plus 1, the ends are 130, 195 and 260: two
// cells are whole, FullVisBoundary is 195 and GridBoundary is 200.
void CalcAxis(TGridAxisDrawInfo& axis)
{
    qint64 boundary = axis.FixedBoundary;
    axis.GridBoundary = axis.FixedBoundary;
    axis.FullVisBoundary = axis.FixedBoundary;
    // Stays at the first cell even if that one does not fit, so callers always get a cell of the
    // grid.
    axis.LastFullVisibleCell = axis.FirstGridCell;
    // The line behind the last cell may fall outside the view and the cell still counts as whole.
    const qint64 limit = static_cast<qint64>(axis.GridExtent) + axis.EffectiveLineWidth;
    for (int i = axis.FirstGridCell; i < axis.GridCellCount; ++i) {
        boundary += static_cast<qint64>(axis.GetExtent(i)) + axis.EffectiveLineWidth;
        if (boundary > limit) {
            axis.GridBoundary = axis.GridExtent;
            return;
        }
        axis.LastFullVisibleCell = i;
        axis.FullVisBoundary = ClampToInt(boundary);
        axis.GridBoundary = ClampToInt(boundary);
    }
}

// The cell of an axis under a position; -1 when none.
int CalcAxisCell(const TGridAxisDrawInfo& axis, int n)
{
    // Fixed cells are laid out from 0, the others from FixedBoundary with the first scrolled cell,
    // so the two parts need separate walks. With a boundary of 65, cells of 65 and first cell 3,
    // position 70 lies in cell 3. The line behind a cell belongs to it.
    if (n < axis.FixedBoundary) {
        qint64 start = 0;
        for (int i = 0;; ++i) {
            if (i >= axis.FixedCellCount)
                return -1;
            const qint64 stop = start + axis.GetExtent(i) + axis.EffectiveLineWidth;
            if (n < stop)
                return i;
            start = stop;
        }
    }
    qint64 start = axis.FixedBoundary;
    for (int i = axis.FirstGridCell;; ++i) {
        // Behind the last cell or outside the view there is no cell.
        if (i >= axis.GridCellCount || start > axis.GridExtent)
            return -1;
        const qint64 stop = start + axis.GetExtent(i) + axis.EffectiveLineWidth;
        if (n < stop)
            return i;
        start = stop;
    }
}

// The largest first cell that still shows cell start whole.
int CalcMaxCell(const TGridAxisDrawInfo& axis, int start)
{
    int result = start;
    if (start < axis.FixedCellCount)
        return result;
    // Walks back from start and takes each cell off the available length while the rest stays
    // behind the fixed cells. With a view of 200, a boundary of 65 and cells of 65, start 9 leaves
    // 201 - 65 = 136, cell 8 leaves 71, cell 7 leaves 6, which is below 65; the answer is 8.
    qint64 line = static_cast<qint64>(axis.GridExtent) + axis.EffectiveLineWidth;
    for (int i = start; i >= axis.FixedCellCount; --i) {
        const int extent = axis.GetExtent(i);
        // Cells without extent take no room and are never chosen as the first cell.
        if (extent > 0) {
            line -= static_cast<qint64>(extent) + axis.EffectiveLineWidth;
            if (line < axis.FixedBoundary) {
                // If start itself has no extent and nothing fitted, the nearest cell before it
                // that has one is taken, so that the view does not begin with a hidden cell.
                if (result == start && axis.GetExtent(start) <= 0)
                    result = i;
                break;
            }
            result = i;
        }
    }
    return result;
}

}  // namespace

// Works everything out afresh from the present options, extents and top-left. Nothing is cached,
// so an info taken before a change describes the old state.
void TCustomGrid::CalcDrawInfo(TGridDrawInfo& info) const
{
    CalcFixedAxis(info.Horz, FOptions & (goFixedVertLine | goVertLine), FGridLineWidth, FFixedCols, FTopLeft.X,
                  FColCount, FColWidths, FDefaultColWidth);
    CalcFixedAxis(info.Vert, FOptions & (goFixedHorzLine | goHorzLine), FGridLineWidth, FFixedRows, FTopLeft.Y,
                  FRowCount, FRowHeights, FDefaultRowHeight);
    // The view size has to be in place before CalcAxis, which stops at it.
    info.Horz.GridExtent = ClientWidth();
    info.Vert.GridExtent = ClientHeight();
    CalcAxis(info.Horz);
    CalcAxis(info.Vert);
}

TGridCoord TCustomGrid::CalcMaxTopLeft(const TGridCoord& coord, const TGridDrawInfo& info) const
{
    return TGridCoord{CalcMaxCell(info.Horz, coord.X), CalcMaxCell(info.Vert, coord.Y)};
}

TGridCoord TCustomGrid::MouseCoord(int x, int y) const
{
    TGridDrawInfo info;
    CalcDrawInfo(info);
    // The axis data is laid out from left to right, so a mirrored grid turns the position round
    // first.
    if (UseRightToLeftAlignment())
        x = ClientWidth() - x;
    // A one-column grid scrolled by pixels shows its column shifted left.
    if (x >= info.Horz.FixedBoundary)
        x += FColOffset;
    TGridCoord result{CalcAxisCell(info.Horz, x), CalcAxisCell(info.Vert, y)};
    // A miss on one axis makes both -1, so callers may test either one.
    if (result.X == -1 || result.Y == -1)
        result = TGridCoord{-1, -1};
    return result;
}

void TCustomGrid::MouseToCell(int x, int y, int& col, int& row) const
{
    const TGridCoord coord = MouseCoord(x, y);
    col = coord.X;
    row = coord.Y;
}

// Gives the visible part of a block of cells in viewport pixels, or an empty rectangle when none
// of it shows. Each axis is worked out from left to right first; the pixel offset of a one-column
// grid and the mirroring come last.
QRect TCustomGrid::ClientRectOf(const TGridRect& gridRect, bool includeLine) const
{
    if (gridRect.Empty())
        return QRect();
    TGridDrawInfo info;
    CalcDrawInfo(info);
    // The cell behind the last whole one may still be partly visible, hence the + 1.
    if (gridRect.Left > info.Horz.LastFullVisibleCell + 1 || gridRect.Top > info.Vert.LastFullVisibleCell + 1)
        return QRect();

    // The start of a cell, or -1 when it lies beyond the client area.
    auto linePos = [](const TGridAxisDrawInfo& axis, int line) -> qint64 {
        qint64 result = 0;
        int start;
        // Fixed cells count from 0. Others start behind the fixed ones and count from the first
        // cell in view, so cells scrolled away add nothing.
        if (line < axis.FixedCellCount) {
            start = 0;
        } else {
            if (line >= axis.FirstGridCell)
                result = axis.FixedBoundary;
            start = axis.FirstGridCell;
        }
        for (int i = start; i < line; ++i) {
            result += static_cast<qint64>(axis.GetExtent(i)) + axis.EffectiveLineWidth;
            if (result > axis.GridExtent)
                return -1;
        }
        return result;
    };
    auto calcAxis = [&](const TGridAxisDrawInfo& axis, int minCell, int maxCell, int& lo, int& hi) -> bool {
        // A block that begins in the scrolled-away cells is cut to the first one in view, or
        // dropped if it ends before that.
        if (minCell >= axis.FixedCellCount && minCell < axis.FirstGridCell) {
            if (maxCell < axis.FirstGridCell)
                return false;
            minCell = axis.FirstGridCell;
        }
        // The far end is limited to the cell cut by the view's edge, or to the last whole one when
        // the next cell would already start outside.
        if (maxCell > axis.LastFullVisibleCell) {
            maxCell = axis.LastFullVisibleCell;
            if (maxCell < axis.GridCellCount - 1)
                ++maxCell;
            if (linePos(axis, maxCell) < 0)
                --maxCell;
        }
        const qint64 start = linePos(axis, minCell);
        if (start < 0)
            return false;
        qint64 stop = linePos(axis, maxCell);
        if (stop < 0)
            stop = start + axis.GetExtent(minCell);
        else
            stop += axis.GetExtent(maxCell);
        // With a view of 200, a cell that starts at 195 and is 64 wide would end at 259 and is cut
        // to 200.
        if (stop > axis.GridExtent)
            stop = axis.GridExtent;
        if (includeLine)
            stop += axis.EffectiveLineWidth;
        lo = ClampToInt(start);
        hi = ClampToInt(stop);
        return true;
    };
    int left = 0, right = 0, top = 0, bottom = 0;
    if (!calcAxis(info.Horz, gridRect.Left, gridRect.Right, left, right))
        return QRect();
    if (!calcAxis(info.Vert, gridRect.Top, gridRect.Bottom, top, bottom))
        return QRect();
    // A one-column grid scrolled by pixels.
    if (FColOffset != 0 && gridRect.Left >= FFixedCols) {
        // The column slides left under the fixed area, so its left edge stops at that boundary
        // while the right edge moves by the full offset.
        left = std::max(info.Horz.FixedBoundary, left - FColOffset);
        right -= FColOffset;
    }
    if (UseRightToLeftAlignment()) {
        // Mirrors the span; left must be kept because both edges change: 65 to 129 in a width of
        // 200 becomes 71 to 135.
        const int hold = left;
        left = ClientWidth() - right;
        right = ClientWidth() - hold;
    }
    if (right <= left || bottom <= top)
        return QRect();
    return Rect(left, top, right, bottom);
}

QRect TCustomGrid::BoxRect(int left, int top, int right, int bottom) const
{
    return ClientRectOf(TGridRect{left, top, right, bottom}, false);
}

QRect TCustomGrid::CellRect(int col, int row) const
{
    return BoxRect(col, row, col, row);
}

// Counts whole columns only, but never less than 1, as CalcAxis starts LastFullVisibleCell at the
// first cell.
int TCustomGrid::VisibleColCount() const
{
    TGridDrawInfo info;
    CalcDrawInfo(info);
    return info.Horz.LastFullVisibleCell - FTopLeft.X + 1;
}

int TCustomGrid::VisibleRowCount() const
{
    TGridDrawInfo info;
    CalcDrawInfo(info);
    return info.Vert.LastFullVisibleCell - FTopLeft.Y + 1;
}

// ---------------------------------------------------------------------------
// Invalidation
// ---------------------------------------------------------------------------

void TCustomGrid::InvalidateGrid()
{
    viewport()->update();
}

void TCustomGrid::InvalidateRect(const TGridRect& rect)
{
    // The grid line behind the cells is part of the area, so that it is repainted together with
    // them.
    const QRect r = ClientRectOf(rect, true);
    if (!r.isEmpty())
        viewport()->update(r);
}

void TCustomGrid::InvalidateCell(int col, int row)
{
    InvalidateRect(TGridRect{col, row, col, row});
}

void TCustomGrid::InvalidateRow(int row)
{
    InvalidateRect(TGridRect{0, row, FColCount - 1, row});
}

void TCustomGrid::InvalidateCol(int col)
{
    InvalidateRect(TGridRect{col, 0, col, FRowCount - 1});
}

// ---------------------------------------------------------------------------
// Current cell and selection
// ---------------------------------------------------------------------------

TGridRect TCustomGrid::Selection() const
{
    // Current cell and anchor are opposite corners in either order; the result is sorted.
    return TGridRect{std::min(FCurrent.X, FAnchor.X), std::min(FCurrent.Y, FAnchor.Y), std::max(FCurrent.X, FAnchor.X),
                     std::max(FCurrent.Y, FAnchor.Y)};
}

// Puts the anchor at the top left and the current cell at the bottom right. Nothing is checked or
// scrolled and AllowCellSelect is not asked, so the caller must pass cells of the grid.
void TCustomGrid::SetSelection(const TGridRect& value)
{
    const TGridRect oldSel = Selection();
    FAnchor = TGridCoord{value.Left, value.Top};
    FCurrent = TGridCoord{value.Right, value.Bottom};
    SelectionMoved(oldSel);
}

// Call it after the change, with the selection taken before it. The exclusive-or leaves only cells
// that joined or left: going from columns 1 to 2 to columns 1 to 3 repaints column 3.
void TCustomGrid::SelectionMoved(const TGridRect& oldSel)
{
    const QRegion oldRegion(ClientRectOf(oldSel, true));
    const QRegion newRegion(ClientRectOf(Selection(), true));
    const QRegion changed = oldRegion.xored(newRegion);
    if (!changed.isEmpty())
        viewport()->update(changed);
}

void TCustomGrid::SetCol(int value)
{
    if (value != FCurrent.X)
        FocusCell(value, FCurrent.Y, true);
}

void TCustomGrid::SetRow(int value)
{
    if (value != FCurrent.Y)
        FocusCell(FCurrent.X, value, true);
}

void TCustomGrid::SetLeftCol(int value)
{
    if (value != FTopLeft.X)
        MoveTopLeft(value, FTopLeft.Y);
}

void TCustomGrid::SetTopRow(int value)
{
    if (value != FTopLeft.Y)
        MoveTopLeft(FTopLeft.X, value);
}

// The point where a derived grid can refuse a cell; MoveCurrent then returns without moving and
// without an error.
bool TCustomGrid::AllowCellSelect(int, int)
{
    return true;
}

void TCustomGrid::FocusCell(int col, int row, bool moveAnchor)
{
    // The move comes first, then the editor is brought to the new cell, and Click runs last, when
    // both are in place.
    MoveCurrent(col, row, moveAnchor, true);
    UpdateEdit();
    Click();
}

void TCustomGrid::MoveCurrent(int col, int row, bool moveAnchor, bool show)
{
    // An index outside the grid raises, while a cell refused by AllowCellSelect is passed over
    // silently.
    if (col < 0 || row < 0 || col >= FColCount || row >= FRowCount)
        InvalidOp(SIndexOutOfRange);
    if (!AllowCellSelect(col, row))
        return;
    // Taken before anything changes, because SelectionMoved compares it with the result.
    const TGridRect oldSel = Selection();
    const TGridCoord oldCurrent = FCurrent;
    // The check box sits in column 0 and the button in the last column, each only when the grid
    // has one.
    const auto withoutEditor = [this](int c) {
        return (FHasCheckBox && c == 0) || (FHasSpeedButton && c == FColCount - 1);
    };
    FCurrent = TGridCoord{col, row};
    if (!(FOptions & goAlwaysShowEditor))
        HideEditor();
    // The editor is on the current cell or nowhere: one left on another cell
    // (kept open by goAlwaysShowEditor) goes before the grid scrolls, so that
    // neither the scroll carries it over the new cell with the old text nor
    // a key typed next writes the old cell. The check-box and button columns
    // get none (and the editor update turns the editor mode off there);
    // elsewhere the editor update after the move loads it on the new cell.
    if (withoutEditor(col) || (FInplaceCol != -1 && (FInplaceCol != col || FInplaceRow != row)))
        HideEditorControl();
    // Without range selection the anchor has to follow, or the selection would cover more than one
    // cell.
    if (moveAnchor || !(FOptions & goRangeSelect)) {
        FAnchor = FCurrent;
        // Row selection puts the anchor on the last column and the current cell on the first
        // scrolling one. With 5 columns, 1 of them fixed, choosing column 3 gives current 1 and
        // anchor 4, so columns 1 to 4 are selected.
        if (FOptions & goRowSelect)
            FAnchor.X = FColCount - 1;
    }
    if (FOptions & goRowSelect)
        FCurrent.X = FFixedCols;
    // Scrolling comes before the repaints, whose rectangles depend on the top-left. With row
    // selection it is the first scrolling column that is brought into view.
    if (show)
        ClampInView(FCurrent);
    SelectionMoved(oldSel);
    // Cells that stay selected drop out of the comparison above, yet they look different with and
    // without the focus, so the old and the new cell are repainted in any case.
    InvalidateCell(oldCurrent.X, oldCurrent.Y);
    InvalidateCell(col, row);
}

void TCustomGrid::MoveAnchor(const TGridCoord& newAnchor)
{
    // Only here does the anchor move alone, so that the selection grows or shrinks around a
    // current cell that stays. In an editable grid, or without range selection, the current cell
    // moves instead.
    if ((FOptions & goRangeSelect) && !(FOptions & goEditing)) {
        const TGridRect oldSel = Selection();
        FAnchor = newAnchor;
        if (FOptions & goRowSelect)
            FAnchor.X = FColCount - 1;
        // Scrolls to the cell asked for, not to FAnchor, which row selection may just have put on
        // the last column.
        ClampInView(newAnchor);
        SelectionMoved(oldSel);
    } else {
        MoveCurrent(newAnchor.X, newAnchor.Y, true, true);
    }
}

void TCustomGrid::MoveColumn(int fromIndex, int toIndex)
{
    if (fromIndex == toIndex)
        return;
    // These two check the indices, but only when the grid has such an array.
    MoveEntry(FColWidths, fromIndex, toIndex);
    MoveEntry(FTabStops, fromIndex, toIndex);
    MoveAdjust(FCurrent.X, fromIndex, toIndex);
    MoveAdjust(FAnchor.X, fromIndex, toIndex);
    // The editor's column moves along, so the editor still belongs to the same cell contents.
    MoveAdjust(FInplaceCol, fromIndex, toIndex);
    InvalidateRect(TGridRect{std::min(fromIndex, toIndex), 0, std::max(fromIndex, toIndex), FRowCount - 1});
    // Tells derived grids to move their own data, before the editor is updated from the new order.
    ColumnMoved(fromIndex, toIndex);
    // With uniform widths the order of the columns does not change the scroll range.
    if (!FColWidths.empty())
        ColWidthsChanged();
    UpdateEdit();
}

void TCustomGrid::MoveRow(int fromIndex, int toIndex)
{
    if (fromIndex == toIndex)
        return;
    MoveEntry(FRowHeights, fromIndex, toIndex);
    MoveAdjust(FCurrent.Y, fromIndex, toIndex);
    MoveAdjust(FAnchor.Y, fromIndex, toIndex);
    // Keeps the editor tied to the row that moved.
    MoveAdjust(FInplaceRow, fromIndex, toIndex);
    RowMoved(fromIndex, toIndex);
    if (!FRowHeights.empty())
        RowHeightsChanged();
    UpdateEdit();
}

// Moves the column to the end and cuts it off there, so that widths, tab stops and indices of the
// others close up. Removing 1 of 5 turns 2, 3, 4 into 1, 2, 3, and the new count of 4 drops the
// removed one. The only column of a grid stays, since SetColCount keeps at least one.
void TCustomGrid::RemoveColumn(int col)
{
    MoveColumn(col, FColCount - 1);
    SetColCount(FColCount - 1);
}

// Works like RemoveColumn: the row goes to the end, where the smaller count drops it.
void TCustomGrid::RemoveRow(int row)
{
    MoveRow(row, FRowCount - 1);
    SetRowCount(FRowCount - 1);
}

// ---------------------------------------------------------------------------
// Scrolling
// ---------------------------------------------------------------------------

void TCustomGrid::ClampInView(const TGridCoord& coord)
{
    // Scrolls as little as possible. A cell before the view becomes the first one; a cell behind
    // the last whole one becomes the last, by way of CalcMaxTopLeft. With equal rows and rows 1 to
    // 10 in view, row 11 moves the top to 2. Fixed cells are in view anyway and cause no scrolling
    // back.
    TGridDrawInfo info;
    CalcDrawInfo(info);
    if (coord.X > info.Horz.LastFullVisibleCell || coord.Y > info.Vert.LastFullVisibleCell ||
        (coord.X < FTopLeft.X && coord.X >= FFixedCols) || (coord.Y < FTopLeft.Y && coord.Y >= FFixedRows)) {
        const TGridCoord oldTopLeft = FTopLeft;
        const TGridCoord maxTopLeft = CalcMaxTopLeft(coord, info);
        if (coord.X < FTopLeft.X && coord.X >= FFixedCols)
            FTopLeft.X = coord.X;
        else if (coord.X > info.Horz.LastFullVisibleCell)
            FTopLeft.X = maxTopLeft.X;
        if (coord.Y < FTopLeft.Y && coord.Y >= FFixedRows)
            FTopLeft.Y = coord.Y;
        else if (coord.Y > info.Vert.LastFullVisibleCell)
            FTopLeft.Y = maxTopLeft.Y;
        if (FTopLeft != oldTopLeft)
            TopLeftMoved(oldTopLeft);
    }
}

// Takes the cell as it is, without limiting it to the scrolling range; ModifyScrollBar does that
// before it calls.
void TCustomGrid::MoveTopLeft(int col, int row)
{
    if (col == FTopLeft.X && row == FTopLeft.Y)
        return;
    const TGridCoord oldTopLeft = FTopLeft;
    FTopLeft = TGridCoord{col, row};
    TopLeftMoved(oldTopLeft);
}

// Follows up a change of FTopLeft already made: sets the bars, moves the pixels that stay valid,
// then calls TopLeftChanged. It needs the old value, as only the difference tells how far to move.
void TCustomGrid::TopLeftMoved(const TGridCoord& oldTopLeft)
{
    UpdateScrollPos();
    TGridDrawInfo info;
    CalcDrawInfo(info);
    // The pixels between the old and the new first cell of an axis; false when
    // more than the scrolling area moves (everything is repainted then).
    auto calcScroll = [&](const TGridAxisDrawInfo& axis, int oldPos, int newPos, int& amount) -> bool {
        const int start = std::min(oldPos, newPos);
        const int stop = std::max(oldPos, newPos);
        const qint64 area = static_cast<qint64>(axis.GridBoundary) - axis.FixedBoundary;
        qint64 sum = 0;
        for (int i = start; i < stop; ++i) {
            sum += static_cast<qint64>(axis.GetExtent(i)) + axis.EffectiveLineWidth;
            // Beyond the scrolling area no old pixel would remain on screen, so moving them gains
            // nothing.
            if (sum > area) {
                InvalidateGrid();
                return false;
            }
        }
        // A later first cell moves the picture back: from row 1 to row 4 with rows of 20 plus a
        // line of 1 the amount is -63.
        amount = ClampToInt(oldPos < newPos ? -sum : sum);
        return true;
    };
    int dx = 0, dy = 0;
    // When the first axis already asked for a full repaint, the second is not worked out.
    if (calcScroll(info.Horz, oldTopLeft.X, FTopLeft.X, dx) && calcScroll(info.Vert, oldTopLeft.Y, FTopLeft.Y, dy))
        ScrollDataInfo(dx, dy, info);
    TopLeftChanged();
}

void TCustomGrid::ScrollDataInfo(int dx, int dy, const TGridDrawInfo& info)
{
    QWidget* port = viewport();
    const bool rtl = UseRightToLeftAlignment();
    const int width = ClientWidth();
    auto area = [&](int left, int top, int right, int bottom) {
        QRect r = Rect(left, top, right, bottom);
        if (rtl)
            r = Rect(width - right, top, width - left, bottom);
        return r;
    };
    // In a mirrored grid the columns run from right to left, so the horizontal direction turns
    // round.
    const int sx = rtl ? -dx : dx;
    const auto& h = info.Horz;
    const auto& v = info.Vert;
    // Moving along one axis takes the fixed cells of the other along: fixed columns scroll with
    // their rows, fixed rows with their columns.
    if (dx == 0) {
        port->scroll(0, dy, area(0, v.FixedBoundary, h.GridBoundary, v.GridBoundary));
    } else if (dy == 0) {
        port->scroll(sx, 0, area(h.FixedBoundary, 0, h.GridBoundary, v.GridBoundary));
    } else {
        // For both directions the view falls into three parts: the body moves both ways, the fixed
        // columns only up or down, the fixed rows only sideways. The corner where fixed rows and
        // columns meet stays.
        port->scroll(sx, dy, area(h.FixedBoundary, v.FixedBoundary, h.GridBoundary, v.GridBoundary));
        port->scroll(0, dy, area(0, v.FixedBoundary, h.FixedBoundary, v.GridBoundary));
        port->scroll(sx, 0, area(h.FixedBoundary, 0, h.GridBoundary, v.FixedBoundary));
    }
    if (FOptions & goRowSelect)
        InvalidateRect(Selection());
}

QSize TCustomGrid::SizeWithoutScrollBars() const
{
    // The room inside the frame, whether or not bars are shown now; the range must not depend on
    // the bars it is about to show or hide.
    const QRect r = contentsRect();
    return r.size();
}

// Decides which bars are needed, sets their ranges and pulls the top-left back when it lies too
// far on. A hidden grid is left alone.
void TCustomGrid::UpdateScrollRange()
{
    if (FScrollBars == ssNone || !isVisible() || FUpdatingScrollBars)
        return;
    // Setting a range can show or hide a bar and resize the viewport; a call that comes back here
    // meanwhile returns at once.
    FUpdatingScrollBars = true;
    const TGridCoord oldTopLeft = FTopLeft;
    const QSize full = SizeWithoutScrollBars();
    const int barWidth = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    const bool horzAllowed = FScrollBars == ssHorizontal || FScrollBars == ssBoth;
    const bool vertAllowed = FScrollBars == ssVertical || FScrollBars == ssBoth;

    // The largest top-left for a client area of the given size.
    auto maxTopLeftFor = [&](int width, int height) {
        TGridDrawInfo info;
        CalcDrawInfo(info);
        // Replaces the real view size by the assumed one and lays out both axes again.
        info.Horz.GridExtent = width;
        info.Vert.GridExtent = height;
        CalcAxis(info.Horz);
        CalcAxis(info.Vert);
        return CalcMaxTopLeft(TGridCoord{FColCount - 1, FRowCount - 1}, info);
    };
    auto horzNeeded = [&](int width, int height) {
        if (!horzAllowed)
            return false;
        // A single column scrolls by pixels, so its width is compared with the view instead of
        // counting cells.
        if (FColCount == 1)
            return ColWidths(0) - width > 0;
        return FFixedCols < maxTopLeftFor(width, height).X;
    };
    auto vertNeeded = [&](int width, int height) {
        return vertAllowed && FFixedRows < maxTopLeftFor(width, height).Y;
    };
    // Each bar takes room from the other axis, so the horizontal one is judged twice. With 300 by
    // 200 pixels, bars of 16, columns of 290 in all and too many rows, it is not needed at first;
    // the vertical bar then leaves a width of 284, and now it is.
    bool horz = horzNeeded(full.width(), full.height());
    const bool vert = vertNeeded(full.width(), full.height() - (horz ? barWidth : 0));
    const int width = full.width() - (vert ? barWidth : 0);
    horz = horzNeeded(width, full.height());
    const int height = full.height() - (horz ? barWidth : 0);

    const TGridCoord maxTopLeft = maxTopLeftFor(width, height);
    if (horzAllowed) {
        if (FColCount == 1) {
            const int range = std::max(0, ColWidths(0) - width);
            horizontalScrollBar()->setRange(0, range);
            horizontalScrollBar()->setPageStep(std::max(1, width));
            // The column became narrower or the view wider: the offset shrinks to the new limit
            // and the picture moves right by the difference.
            if (FColOffset > range) {
                const int old = FColOffset;
                FColOffset = range;
                viewport()->scroll(old - range, 0);
            }
        } else {
            // The range does not depend on the number of cells; 0 makes the bar disappear, as it
            // is shown only when needed.
            horizontalScrollBar()->setRange(0, FFixedCols < maxTopLeft.X ? ScrollBarRange : 0);
            horizontalScrollBar()->setPageStep(10);
            // Cells were removed or the view grew: going back fills the space that would stay
            // empty behind the last cell.
            if (FTopLeft.X > maxTopLeft.X)
                FTopLeft.X = std::max(FFixedCols, maxTopLeft.X);
        }
    }
    if (vertAllowed) {
        verticalScrollBar()->setRange(0, FFixedRows < maxTopLeft.Y ? ScrollBarRange : 0);
        verticalScrollBar()->setPageStep(10);
        if (FTopLeft.Y > maxTopLeft.Y)
            FTopLeft.Y = std::max(FFixedRows, maxTopLeft.Y);
    }
    // Cleared before the calls below, which may need a full update again.
    FUpdatingScrollBars = false;
    UpdateScrollPos();
    if (FTopLeft != oldTopLeft)
        TopLeftMoved(oldTopLeft);
}

void TCustomGrid::UpdateScrollPos()
{
    if (FScrollBars == ssNone)
        return;
    TGridDrawInfo info;
    CalcDrawInfo(info);
    const TGridCoord maxTopLeft = CalcMaxTopLeft(TGridCoord{FColCount - 1, FRowCount - 1}, info);
    // The bars are set from the grid here, so their change signals are held back until the end of
    // the function.
    const QSignalBlocker hBlock(horizontalScrollBar());
    const QSignalBlocker vBlock(verticalScrollBar());
    if (FScrollBars == ssHorizontal || FScrollBars == ssBoth) {
        QScrollBar* bar = horizontalScrollBar();
        // Under right-to-left layout the bar mirrors itself.
        const int pos = FColCount == 1 ? FColOffset
                                       : LongMulDiv(FTopLeft.X - FFixedCols, ScrollBarRange, maxTopLeft.X - FFixedCols);
        // The scrolled cells are mapped to 0 to 127: with 1 fixed column, a largest first column
        // of 101 and column 51 in front, 50 * 127 / 100 is 63.5 and rounds to 64.
        bar->setValue(pos);
        // Qt takes the value from the slider position after the actionTriggered handlers return,
        // so both must be set or the bar would jump to where the request pointed.
        bar->setSliderPosition(pos);
    }
    if (FScrollBars == ssVertical || FScrollBars == ssBoth) {
        const int pos = LongMulDiv(FTopLeft.Y - FFixedRows, ScrollBarRange, maxTopLeft.Y - FFixedRows);
        verticalScrollBar()->setValue(pos);
        verticalScrollBar()->setSliderPosition(pos);
    }
}

void TCustomGrid::ScrollBarAction(Qt::Orientation axis, int action)
{
    QScrollBar* bar = axis == Qt::Horizontal ? horizontalScrollBar() : verticalScrollBar();
    int code;
    switch (action) {
    case QAbstractSlider::SliderSingleStepAdd:
        code = scLineDown;
        break;
    case QAbstractSlider::SliderSingleStepSub:
        code = scLineUp;
        break;
    case QAbstractSlider::SliderPageStepAdd:
        code = scPageDown;
        break;
    case QAbstractSlider::SliderPageStepSub:
        code = scPageUp;
        break;
    case QAbstractSlider::SliderToMinimum:
        code = scTop;
        break;
    case QAbstractSlider::SliderToMaximum:
        code = scBottom;
        break;
    case QAbstractSlider::SliderMove:
        // A move with the thumb held is still under way; any other move is final and takes effect
        // at once.
        code = bar->isSliderDown() ? scThumbTrack : scThumbPosition;
        break;
    default:
        return;
    }
    // Without thumb tracking the thumb follows the mouse until its release.
    if (code == scThumbTrack && !(FOptions & goThumbTracking))
        return;
    // When the action is signalled, sliderPosition() already has the new place but value() still
    // the old one.
    ModifyScrollBar(axis, code, bar->sliderPosition());
    // The bar shows where the grid stands, not where the request pointed.
    UpdateScrollPos();
}

void TCustomGrid::ScrollBarReleased(Qt::Orientation axis)
{
    QScrollBar* bar = axis == Qt::Horizontal ? horizontalScrollBar() : verticalScrollBar();
    // Passed on as a final position, which counts with or without goThumbTracking; without that
    // option this is where the grid finally scrolls.
    ModifyScrollBar(axis, scThumbPosition, bar->sliderPosition());
    UpdateScrollPos();
}

void TCustomGrid::ModifyScrollBar(Qt::Orientation axis, int code, int pos)
{
    // Using a bar gives the grid the focus, unless it is hidden, disabled, takes no focus or
    // already has it.
    if (isVisible() && focusPolicy() != Qt::NoFocus && !hasFocus() && isEnabled())
        setFocus(Qt::OtherFocusReason);
    const bool horz = axis == Qt::Horizontal;
    // Under right-to-left layout the scroll bar mirrors itself: its requests
    // need no mirroring here.
    TGridDrawInfo info;
    CalcDrawInfo(info);

    if (horz && FColCount == 1) {
        // A one-column grid scrolls by pixels.
        const QFontMetrics metrics(FFont.ToQFont());
        const int colWidth = ColWidths(info.Horz.FirstGridCell);
        const int gridSpace = ClientWidth() - info.Horz.FixedBoundary;
        // The offset ends when the right edge of the column reaches the edge of the view: a width
        // of 500 in 300 pixels allows 0 to 200.
        const int maxOffset = std::max(0, colWidth - gridSpace);
        int offset = FColOffset;
        switch (code) {
        case scLineUp:
            // A line step is as wide as a "0" in the grid's font.
            offset -= metrics.horizontalAdvance(QLatin1Char('0'));
            break;
        case scLineDown:
            offset += metrics.horizontalAdvance(QLatin1Char('0'));
            break;
        case scPageUp:
            offset -= gridSpace;
            break;
        case scPageDown:
            offset += gridSpace;
            break;
        case scThumbPosition:
        case scThumbTrack:
            if ((FOptions & goThumbTracking) || code == scThumbPosition)
                offset = pos;
            break;
        case scTop:
            offset = 0;
            break;
        case scBottom:
            offset = maxOffset;
            break;
        }
        offset = std::clamp(offset, 0, maxOffset);
        if (offset != FColOffset) {
            const int old = FColOffset;
            FColOffset = offset;
            const bool rtl = UseRightToLeftAlignment();
            // A growing offset moves the picture left, or right in a mirrored grid: from 0 to 10
            // gives -10 or 10.
            const int dx = (old - offset) * (rtl ? -1 : 1);
            const QRect area = rtl ? Rect(0, 0, ClientWidth() - info.Horz.FixedBoundary, ClientHeight())
                                   : Rect(info.Horz.FixedBoundary, 0, ClientWidth(), ClientHeight());
            viewport()->scroll(dx, 0, area);
            InvalidateRect(TGridRect{0, 0, FColCount - 1, FFixedRows - 1});
            UpdateScrollPos();
            TopLeftChanged();
        }
        // The code below counts in cells and does not apply to a single column.
        return;
    }

    const TGridCoord maxTopLeft = CalcMaxTopLeft(TGridCoord{FColCount - 1, FRowCount - 1}, info);
    const int minCell = horz ? FFixedCols : FFixedRows;
    const int maxCell = horz ? maxTopLeft.X : maxTopLeft.Y;
    // CalcMaxTopLeft for the present first cell finds the page on which that cell is the last
    // whole one. With 10 equal rows in view and row 21 on top, this is row 12, a step of 9. The
    // minimum of 1 keeps the grid moving when one cell fills the view.
    auto pageUp = [&] {
        const TGridCoord m = CalcMaxTopLeft(FTopLeft, info);
        const int result = horz ? FTopLeft.X - m.X : FTopLeft.Y - m.Y;
        return std::max(1, result);
    };
    // The last whole cell becomes the first: with rows 21 to 30 in view the step is again 9, so
    // one row stays visible as a link.
    auto pageDown = [&] {
        const int result =
            horz ? info.Horz.LastFullVisibleCell - FTopLeft.X : info.Vert.LastFullVisibleCell - FTopLeft.Y;
        return std::max(1, result);
    };
    auto step = [&](int value) -> int {
        switch (code) {
        case scLineUp:
            return value - 1;
        case scLineDown:
            return value + 1;
        case scPageUp:
            return value - pageUp();
        case scPageDown:
            return value + pageDown();
        case scThumbPosition:
        case scThumbTrack:
            if ((FOptions & goThumbTracking) || code == scThumbPosition)
                return minCell + LongMulDiv(pos, maxCell - minCell, ScrollBarRange);
            return value;
        case scTop:
            return minCell;
        case scBottom:
            return maxCell;
        }
        return value;
    };
    int value = horz ? FTopLeft.X : FTopLeft.Y;
    // Cells without extent are stepped over.
    for (;;) {
        const int before = value;
        value = step(value);
        // The ends are accepted whatever their extent. A thumb position, the top and the bottom
        // yield the same cell each time, so an unchanged value ends the loop for them.
        if (value <= minCell || value >= maxCell || value == before ||
            (horz ? ColWidths(value) : RowHeights(value)) > 0)
            break;
    }
    // A step may overshoot either end, above all by a page. The lower limit is applied last and
    // wins.
    value = std::max(minCell, std::min(maxCell, value));
    if (horz)
        MoveTopLeft(value, FTopLeft.Y);
    else
        MoveTopLeft(FTopLeft.X, value);
}

// Overridden to do nothing, because the default would repaint the whole viewport whenever a bar's
// value changes.
void TCustomGrid::scrollContentsBy(int, int)
{
    // The grid moves its contents itself when its top-left changes.
}
