// Keyboard, mouse, wheel, timer and focus handling of the grid.

#include "GridsEx.h"

#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QWheelEvent>
#include <QtWidgets/QApplication>

#include <algorithm>

namespace {

// Directions of the timed scroll while selecting.
constexpr unsigned sdLeft = 1, sdRight = 2, sdUp = 4, sdDown = 8;

// Tab is left out because it belongs to the grid only under certain options, which event() tests
// itself.
bool IsNavigationKey(int key)
{
    switch (key) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
        return true;
    default:
        return false;
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// Focus
// ---------------------------------------------------------------------------

bool TCustomGrid::IsActiveControl() const
{
    // While the editor has the focus the grid stays its form's active control.
    const QWidget* focus = window()->focusWidget();
    // The window remembers its focus widget even while it is inactive, so this stays true when
    // another window is in front. MouseDown relies on it to see whether the focus it asked for
    // arrived.
    return focus == this || (FInplaceEdit && focus == FInplaceEdit);
}

void TCustomGrid::focusInEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusInEvent(event);
    Guard([&] {
        // The flag is read and cleared in one go, so it covers a single focus change. When the
        // focus comes back from the cell editor the user never left the grid, and OnEnter, the
        // repaint and the editor update are all skipped.
        const bool fromEditor = FFocusFromEditor;
        FFocusFromEditor = false;
        if (!fromEditor) {
            // Coming back to the window is not an entry into the grid, so OnEnter stays silent,
            // but the selection and the editor are still refreshed.
            if (OnEnter && event->reason() != Qt::ActiveWindowFocusReason)
                OnEnter();
            InvalidateRect(Selection());
            UpdateEdit();
        }
    });
}

void TCustomGrid::focusOutEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusOutEvent(event);
    Guard([&] {
        InvalidateRect(Selection());
        // Qt has already switched its focus widget when the focus-out event is delivered, so this
        // is the widget that gains the focus, or null if none does. The editor is hidden unless it
        // is that widget.
        const QWidget* now = QApplication::focusWidget();
        if (FInplaceEdit && now != FInplaceEdit)
            FInplaceEdit->Hide();
        CheckExit(event->reason());
    });
}

// Decides whether a focus loss is a real exit. Switching windows or opening a popup is a passing
// loss, and a move between the grid and its editor stays inside the control, so none of these
// reach DoExit.
void TCustomGrid::CheckExit(Qt::FocusReason reason)
{
    if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason)
        return;
    const QWidget* now = QApplication::focusWidget();
    if (now == this || (FInplaceEdit && now == FInplaceEdit))
        return;
    DoExit();
}

void TCustomGrid::DoExit()
{
    // A drag, sizing or selection in progress ends first, so the timer is stopped and the state is
    // gsNormal by the time OnExit runs.
    CancelMode();
    if (OnExit)
        OnExit();
    if (!(FOptions & goAlwaysShowEditor))
        HideEditor();
}

// Returning false tells Qt that the focus did not move, and Tab then arrives in keyPressEvent,
// where KeyDown steps through the cells. Under goRowSelect there is no cell to step to, so Tab
// leaves the grid as usual.
bool TCustomGrid::focusNextPrevChild(bool next)
{
    // With goTabs the grid keeps Tab for moving between cells.
    if ((FOptions & goTabs) && !(FOptions & goRowSelect))
        return false;
    // The cell editor is part of the grid: Tab and Shift+Tab in it go on
    // from the grid's place in the window's Tab order, wherever the editor
    // (made when first needed) was put in the chain. The grid takes the focus
    // back as from its editor, then Tab moves on as from the grid.
    if (FInplaceEdit && FInplaceEdit->hasFocus())
        setFocus(Qt::OtherFocusReason);
    return QAbstractScrollArea::focusNextPrevChild(next);
}

bool TCustomGrid::event(QEvent* event)
{
    if (event->type() == QEvent::ShortcutOverride) {
        // The grid keeps its navigation keys from shortcuts.
        auto* key = static_cast<QKeyEvent*>(event);
        // Accepting a ShortcutOverride makes Qt deliver the key as a normal key press instead of
        // firing a shortcut bound to it. Without this, a menu shortcut on Ctrl+Home, say, would
        // take the key before KeyDown saw it.
        if (IsNavigationKey(key->key()) ||
            (key->key() == Qt::Key_Tab && (FOptions & goTabs) && !(FOptions & goRowSelect))) {
            event->accept();
            return true;
        }
    }
    return QAbstractScrollArea::event(event);
}

void TCustomGrid::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    Guard([&] {
        UpdateScrollRange();
        // Right-to-left columns are laid out from the right edge, so a change of width shifts them
        // all and the whole grid has to be repainted.
        if (UseRightToLeftAlignment())
            InvalidateGrid();
    });
}

void TCustomGrid::showEvent(QShowEvent* event)
{
    QAbstractScrollArea::showEvent(event);
    Guard([&] { UpdateScrollRange(); });
}

// ---------------------------------------------------------------------------
// Keyboard
// ---------------------------------------------------------------------------

void TCustomGrid::keyPressEvent(QKeyEvent* event)
{
    Guard([&] {
        int key = event->key();
        // KeyDown works on a local copy of the key. The text below is read from the event, so a
        // key changed or zeroed there has no effect on the character step.
        KeyDown(key, event->modifiers());
        const QString text = event->text();
        if (!text.isEmpty()) {
            QChar ch = text.at(0);
            // Backspace (8) and characters from 32 up go to the cell editor when editing is on.
            // Other control characters, such as Enter (13) or Escape (27), go to KeyPress, as does
            // all text when editing is off.
            if ((FOptions & goEditing) && (ch == QChar(8) || ch.unicode() >= 32))
                ShowEditorChar(ch);
            else
                KeyPress(ch);
        }
    });
    // The event is accepted whether or not the grid used the key, so it does not travel on to the
    // parent widget.
    event->accept();
}

void TCustomGrid::keyReleaseEvent(QKeyEvent* event)
{
    Guard([&] {
        int key = event->key();
        KeyUp(key, event->modifiers());
    });
    event->accept();
}

// The answer here accepts all keys. On a false answer KeyDown sets the key to 0, which matches
// none of its cases, so nothing moves.
bool TCustomGrid::CanGridAcceptKey(int, Qt::KeyboardModifiers)
{
    return true;
}

// The cases only work out a wanted current cell and a wanted top-left cell and may overshoot the
// grid. Both are clamped at the end and applied only if they differ from the present ones, so a
// new movement key needs no range checks of its own.
void TCustomGrid::KeyDown(int& key, Qt::KeyboardModifiers shift)
{
    if (OnKeyDown)
        OnKeyDown(key, shift);
    if (!CanGridAcceptKey(key, shift))
        key = 0;
    // Mirrors Left and Right: in a right-to-left grid Left does X -= -1, which goes to the next
    // higher column, the one drawn on the left.
    const int rtlFactor = UseRightToLeftAlignment() ? -1 : 1;
    TGridCoord newCurrent = FCurrent;
    TGridCoord newTopLeft = FTopLeft;
    TGridDrawInfo info;
    CalcDrawInfo(info);
    // A page is one cell less than what is fully visible, so one cell of the old page stays in
    // view. With rows 1 to 10 visible the height is 10 - 1 = 9, and PageDown puts row 10 on top.
    // The minimum of 1 keeps paging moving when hardly a cell fits.
    const int pageWidth = std::max(1, info.Horz.LastFullVisibleCell - FTopLeft.X);
    const int pageHeight = std::max(1, info.Vert.LastFullVisibleCell - FTopLeft.Y);
    bool needsInvalidating = false;
    if (shift & Qt::ControlModifier) {
        switch (key) {
        case Qt::Key_Up:
            // Ctrl+Up and Ctrl+Down scroll the view by a row and leave the current cell where it
            // is.
            --newTopLeft.Y;
            break;
        case Qt::Key_Down:
            ++newTopLeft.Y;
            break;
        case Qt::Key_Left:
            if (!(FOptions & goRowSelect)) {
                newCurrent.X -= pageWidth * rtlFactor;
                newTopLeft.X -= pageWidth * rtlFactor;
            }
            break;
        case Qt::Key_Right:
            if (!(FOptions & goRowSelect)) {
                newCurrent.X += pageWidth * rtlFactor;
                newTopLeft.X += pageWidth * rtlFactor;
            }
            break;
        case Qt::Key_PageUp:
            // Ctrl+PageUp and Ctrl+PageDown go to the first and last fully visible row without
            // asking for a scroll.
            newCurrent.Y = FTopLeft.Y;
            break;
        case Qt::Key_PageDown:
            newCurrent.Y = info.Vert.LastFullVisibleCell;
            break;
        case Qt::Key_Home:
            newCurrent = TGridCoord{FFixedCols, FFixedRows};
            needsInvalidating = UseRightToLeftAlignment();
            break;
        case Qt::Key_End:
            newCurrent = TGridCoord{FColCount - 1, FRowCount - 1};
            needsInvalidating = UseRightToLeftAlignment();
            break;
        default:
            break;
        }
    } else {
        switch (key) {
        case Qt::Key_Up:
            --newCurrent.Y;
            break;
        case Qt::Key_Down:
            ++newCurrent.Y;
            break;
        case Qt::Key_Left:
            // The check-box column is never stepped into.
            if (FHasCheckBox && FCurrent.X == 1)
                return;
            // With whole rows selected there is no current column to move, so Left and Right
            // scroll the view sideways instead.
            if (FOptions & goRowSelect)
                newTopLeft.X -= rtlFactor;
            else
                newCurrent.X -= rtlFactor;
            break;
        case Qt::Key_Right:
            // Nor is the button column.
            if (FHasSpeedButton && FCurrent.X == FColCount - 2)
                return;
            if (FOptions & goRowSelect)
                newTopLeft.X += rtlFactor;
            else
                newCurrent.X += rtlFactor;
            break;
        case Qt::Key_PageDown:
            // The cell and the view move by the same amount, so the current cell keeps its place
            // on screen until one of them reaches its limit.
            newCurrent.Y += pageHeight;
            newTopLeft.Y += pageHeight;
            break;
        case Qt::Key_PageUp:
            newCurrent.Y -= pageHeight;
            newTopLeft.Y -= pageHeight;
            break;
        case Qt::Key_Home:
            if (FOptions & goRowSelect)
                newCurrent.Y = FFixedRows;
            else
                newCurrent.X = FFixedCols;
            break;
        case Qt::Key_End:
            if (FOptions & goRowSelect)
                newCurrent.Y = FRowCount - 1;
            else
                newCurrent.X = FColCount - 1;
            break;
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
            if (!(shift & Qt::AltModifier)) {
                const bool back = key == Qt::Key_Backtab || (shift & Qt::ShiftModifier);
                // Steps to the next column that is a tab stop, wrapping to the next or previous
                // row and from one end of the grid to the other. With one fixed column and five
                // columns, Tab in column 4 of row 2 goes to column 1 of row 3. The test against
                // FCurrent.X ends the loop after one round when no column is a tab stop.
                do {
                    if (back) {
                        --newCurrent.X;
                        if (newCurrent.X < FFixedCols) {
                            newCurrent.X = FColCount - 1;
                            --newCurrent.Y;
                            if (newCurrent.Y < FFixedRows)
                                newCurrent.Y = FRowCount - 1;
                        }
                    } else {
                        ++newCurrent.X;
                        if (newCurrent.X >= FColCount) {
                            newCurrent.X = FFixedCols;
                            ++newCurrent.Y;
                            if (newCurrent.Y >= FRowCount)
                                newCurrent.Y = FFixedRows;
                        }
                    }
                } while (!TabStops(newCurrent.X) && newCurrent.X != FCurrent.X);
                // The anchor moves with the current cell.
                shift &= ~Qt::KeyboardModifiers(Qt::ShiftModifier);
            }
            break;
        case Qt::Key_F2:
            SetEditorMode(true);
            break;
        default:
            break;
        }
    }
    // The last cell gives the furthest top-left position that is still useful, so scrolling stops
    // there instead of running into empty space.
    const TGridCoord maxTopLeft = CalcMaxTopLeft(TGridCoord{FColCount - 1, FRowCount - 1}, info);
    newTopLeft.X = std::max(FFixedCols, std::min(maxTopLeft.X, newTopLeft.X));
    newTopLeft.Y = std::max(FFixedRows, std::min(maxTopLeft.Y, newTopLeft.Y));
    if (newTopLeft != FTopLeft)
        MoveTopLeft(newTopLeft.X, newTopLeft.Y);
    // Brings an overshoot back into the data cells: in a grid of 100 rows, PageDown by 9 from row
    // 95 asks for row 104 and ends on row 99.
    newCurrent.X = std::max(FFixedCols, std::min(FColCount - 1, newCurrent.X));
    newCurrent.Y = std::max(FFixedRows, std::min(FRowCount - 1, newCurrent.Y));
    // With Shift held the last argument is false and the anchor stays behind, so the selection
    // stretches. The Tab case removes Shift for this reason, since there it only means backwards.
    if (newCurrent != FCurrent)
        FocusCell(newCurrent.X, newCurrent.Y, !(shift & Qt::ShiftModifier));
    if (needsInvalidating)
        InvalidateGrid();
}

void TCustomGrid::KeyPress(QChar& key)
{
    if (OnKeyPress)
        OnKeyPress(key);
    // Enter switches the editor on and off. When the editor is always shown there is nothing to
    // switch, and Enter is left alone.
    if (!(FOptions & goAlwaysShowEditor) && key == QChar(13)) {
        if (FEditorMode)
            HideEditor();
        else
            ShowEditor();
        key = QChar(0);
    }
}

void TCustomGrid::KeyUp(int& key, Qt::KeyboardModifiers shift)
{
    if (OnKeyUp)
        OnKeyUp(key, shift);
}

void TCustomGrid::Click()
{
    if (OnClick)
        OnClick();
}

void TCustomGrid::DblClick()
{
    if (OnDblClick)
        OnDblClick();
}

// ---------------------------------------------------------------------------
// Mouse
// ---------------------------------------------------------------------------

void TCustomGrid::SetCursorShape(Qt::CursorShape value)
{
    // The shape is stored at once but shown only in the normal state, so it does not replace the
    // split cursor during sizing. UpdateCursor picks it up on a later mouse move.
    FCursorShape = value;
    if (FGridState == gsNormal)
        viewport()->setCursor(value);
}

void TCustomGrid::UpdateCursor(int x, int y)
{
    // During an action the state itself decides the shape, so the split cursor stays even when the
    // pointer runs ahead of the border. Only an idle grid is tested for a border under the
    // pointer.
    TGridState state = FGridState;
    if (state == gsNormal) {
        TGridDrawInfo info;
        CalcDrawInfo(info);
        state = HitSizingBorder(x, y, info).State;
    }
    Qt::CursorShape shape = FCursorShape;
    if (state == gsRowSizing)
        shape = Qt::SplitVCursor;
    else if (state == gsColSizing)
        shape = Qt::SplitHCursor;
    if (viewport()->cursor().shape() != shape)
        viewport()->setCursor(shape);
}

// Qt sends the second press of a double click as a double-click event instead of a press, so both
// handlers come through here and MouseDown sees each press once.
void TCustomGrid::Press(QMouseEvent* event, bool doubleClick)
{
    const QPoint p = event->position().toPoint();
    // The last pointer position is kept for timerEvent, which goes on scrolling while the mouse is
    // held still and no move events arrive.
    FHitTest = p;
    FDoublePress = doubleClick && event->button() == Qt::LeftButton;
    Guard([&] { MouseDown(MouseButtonOf(event->button()), event->modifiers(), p.x(), p.y()); });
    // The flag is meant for the MouseDown call above only; left set, it would mark a later call as
    // a double click.
    FDoublePress = false;
    // The editor takes a press soon after this one as the double click.
    if (event->button() == Qt::LeftButton && FInplaceEdit)
        FInplaceEdit->SetClickTime(static_cast<qint64>(event->timestamp()));
    event->accept();
}

void TCustomGrid::mousePressEvent(QMouseEvent* event)
{
    Press(event, false);
}

void TCustomGrid::mouseDoubleClickEvent(QMouseEvent* event)
{
    Press(event, true);
}

void TCustomGrid::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    FHitTest = p;
    Guard([&] {
        MouseMove(event->modifiers(), p.x(), p.y());
        UpdateCursor(p.x(), p.y());
    });
    event->accept();
}

void TCustomGrid::mouseReleaseEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    FHitTest = p;
    Guard([&] { MouseUp(MouseButtonOf(event->button()), event->modifiers(), p.x(), p.y()); });
    event->accept();
}

// Finds the column or row border under a point. Borders react only in the fixed cells: column
// borders in the fixed rows, row borders in the fixed columns. Index is -1 when nothing is hit.
TCustomGrid::TSizingHit TCustomGrid::HitSizingBorder(int x, int y, const TGridDrawInfo& fixedInfo)
{
    TSizingHit hit;
    hit.Index = -1;
    if (!(FOptions & (goColSizing | goRowSizing)))
        return hit;
    TGridDrawInfo info = fixedInfo;
    info.Vert.GridExtent = ClientHeight();
    info.Horz.GridExtent = ClientWidth();
    const bool rtl = UseRightToLeftAlignment();
    auto calcAxisState = [&](const TGridAxisDrawInfo& axis, int pos, TGridState newState) {
        // Mirrors the position so that the walk below can run from the fixed cells outwards in
        // both directions of layout. The resulting SizingPos is mirrored too, and startSizing in
        // MouseDown turns it back.
        if (newState == gsColSizing && rtl)
            pos = ClientWidth() - pos;
        qint64 line = axis.FixedBoundary;
        int range = axis.EffectiveLineWidth;
        int back = 0;
        if (range < 7) {
            range = 7;
            back = (range - axis.EffectiveLineWidth) / 2;
        }
        for (int i = axis.FirstGridCell; i < axis.GridCellCount; ++i) {
            line += axis.GetExtent(i);
            if (line > axis.GridBoundary)
                break;
            if (pos >= line - back && pos <= line - back + range) {
                hit.State = newState;
                hit.SizingPos = static_cast<int>(line);
                // The distance from pointer to border is kept so that the line does not jump when
                // the drag starts. A border at 114 grabbed at 112 gives 2, and MouseMove adds it
                // to each new position.
                hit.SizingOfs = static_cast<int>(line - pos);
                hit.Index = i;
                return;
            }
            line += axis.EffectiveLineWidth;
        }
        // When the cells fill the client area, the border of a partly visible last cell lies out
        // of sight. The client edge then stands in for it, so this cell can still be sized. Its
        // index may equal the cell count, which MouseUp checks before using it.
        if (axis.GridBoundary == axis.GridExtent && pos >= axis.GridExtent - back && pos <= axis.GridExtent) {
            hit.State = newState;
            hit.SizingPos = axis.GridExtent;
            hit.SizingOfs = axis.GridExtent - pos;
            hit.Index = axis.LastFullVisibleCell + 1;
        }
    };
    const bool outsideFixed = rtl ? x < ClientWidth() - info.Horz.FixedBoundary : x > info.Horz.FixedBoundary;
    const bool outsideOrEqualFixed =
        rtl ? x <= ClientWidth() - info.Horz.FixedBoundary : x >= info.Horz.FixedBoundary;
    if (outsideFixed && (FOptions & goColSizing)) {
        if (y >= info.Vert.FixedBoundary)
            return hit;
        calcAxisState(info.Horz, x, gsColSizing);
    } else if (y > info.Vert.FixedBoundary && (FOptions & goRowSizing)) {
        if (outsideOrEqualFixed)
            return hit;
        calcAxisState(info.Vert, y, gsRowSizing);
    }
    return hit;
}

void TCustomGrid::MouseDown(TMouseButton button, Qt::KeyboardModifiers shift, int x, int y)
{
    auto startSizing = [&](const TSizingHit& hit, const TGridDrawInfo& info) {
        FGridState = hit.State;
        FSizingIndex = hit.Index;
        FSizingPos = hit.SizingPos;
        FSizingOfs = hit.SizingOfs;
        // Back from mirrored to window coordinates, which MouseMove works in: with a client width
        // of 400, a border at 150 from the right is drawn at 250. MouseUp converts once more
        // before measuring.
        if (FGridState == gsColSizing && UseRightToLeftAlignment())
            FSizingPos = ClientWidth() - FSizingPos;
        // Calls to DrawSizingLine come in pairs: this one is matched by the first one in
        // MouseMove, MouseUp or CancelMode. FSizingPos must not change between the two calls of a
        // pair.
        DrawSizingLine(info);
    };
    auto inherited = [&] {
        if (OnMouseDown)
            OnMouseDown(button, shift, x, y);
    };

    // Presses on the check-box and button columns are left to the owner.
    if (FHasCheckBox || FHasSpeedButton) {
        TGridDrawInfo info;
        CalcDrawInfo(info);
        // Borders are tested before the special columns, because the headings of those columns
        // have borders that can be dragged as well.
        const TSizingHit hit = HitSizingBorder(x, y, info);
        if (hit.State != gsNormal) {
            startSizing(hit, info);
            return;
        }
        const TGridCoord cell = MouseCoord(x, y);
        // The test for cell.X >= 0 matters in a grid without columns, where FColCount - 1 is -1
        // and would match a negative cell.
        if ((FHasCheckBox && cell.X == 0) || (FHasSpeedButton && cell.X == FColCount - 1 && cell.X >= 0)) {
            inherited();
            return;
        }
    }

    bool moveDrawn = false;
    HideEditorControl();
    if (focusPolicy() != Qt::NoFocus && isEnabled()) {
        setFocus(Qt::MouseFocusReason);
        // Moving the focus runs other code, which may send it elsewhere. If the grid did not end
        // up active the press is dropped, without a call of OnMouseDown.
        if (!IsActiveControl())
            return;
    }
    if (button == TMouseButton::Left && FDoublePress) {
        DblClick();
    } else if (button == TMouseButton::Left) {
        TGridDrawInfo info;
        CalcDrawInfo(info);
        const TSizingHit hit = HitSizingBorder(x, y, info);
        if (hit.State != gsNormal) {
            startSizing(hit, info);
            return;
        }
        const TGridCoord cell = MouseCoord(x, y);
        if (cell.X >= FFixedCols && cell.Y >= FFixedRows) {
            if (FOptions & goEditing) {
                if (cell == FCurrent) {
                    ShowEditor();
                } else {
                    MoveCurrent(cell.X, cell.Y, true, true);
                    UpdateEdit();
                }
                // With editing on, the click is reported at the press. In selecting mode MouseUp
                // reports it, once the selection is finished.
                Click();
            } else {
                FGridState = gsSelecting;
                // The timer ticks every 60 ms and keeps the selection growing while the pointer
                // rests outside the data cells.
                FTimer.start(60, this);
                if (shift & Qt::ShiftModifier)
                    MoveAnchor(cell);
                else
                    MoveCurrent(cell.X, cell.Y, true, true);
            }
        } else if ((FOptions & goRowMoving) && cell.X >= 0 && cell.X < FFixedCols && cell.Y >= FFixedRows) {
            // Source and target start out equal, so a release without a move leaves the order as
            // it was.
            FMoveIndex = cell.Y;
            FMovePos = FMoveIndex;
            // A refused drag leaves the state normal with no timer running, and the press goes on
            // to OnMouseDown like any other.
            if (BeginRowDrag(FMoveIndex, FMovePos, QPoint(x, y))) {
                FGridState = gsRowMoving;
                DrawMove();
                moveDrawn = true;
                FTimer.start(60, this);
            }
        } else if ((FOptions & goColMoving) && cell.Y >= 0 && cell.Y < FFixedRows && cell.X >= FFixedCols) {
            FMoveIndex = cell.X;
            FMovePos = FMoveIndex;
            if (BeginColumnDrag(FMoveIndex, FMovePos, QPoint(x, y))) {
                FGridState = gsColMoving;
                DrawMove();
                moveDrawn = true;
                FTimer.start(60, this);
            }
        }
    }
    try {
        inherited();
    } catch (...) {
        if (moveDrawn)
            DrawMove();
        throw;
    }
}

void TCustomGrid::MouseMove(Qt::KeyboardModifiers shift, int x, int y)
{
    TGridDrawInfo info;
    CalcDrawInfo(info);
    switch (FGridState) {
    case gsSelecting:
    case gsColMoving:
    case gsRowMoving: {
        const TGridCoord cell = MouseCoord(x, y);
        // The + 1 admits the partly visible cell after the last full one. Beyond that, and over
        // the fixed cells, nothing follows the mouse here; the timer does the scrolling.
        if (cell.X >= FFixedCols && cell.Y >= FFixedRows && cell.X <= info.Horz.LastFullVisibleCell + 1 &&
            cell.Y <= info.Vert.LastFullVisibleCell + 1) {
            if (FGridState == gsSelecting) {
                if (cell != FAnchor)
                    MoveAnchor(cell);
            } else if (FGridState == gsColMoving) {
                MoveAndScroll(x, cell.X, info, true, QPoint(x, y));
            } else {
                MoveAndScroll(y, cell.Y, info, false, QPoint(x, y));
            }
        }
        break;
    }
    case gsRowSizing:
    case gsColSizing:
        // The first call belongs to the old position and the second to the new one, so the
        // assignment has to stay between them.
        DrawSizingLine(info);
        FSizingPos = (FGridState == gsRowSizing ? y : x) + FSizingOfs;
        DrawSizingLine(info);
        break;
    default:
        break;
    }
    if (OnMouseMove)
        OnMouseMove(shift, x, y);
}

void TCustomGrid::MouseUp(TMouseButton button, Qt::KeyboardModifiers shift, int x, int y)
{
    // Resets the state on each way out, even when a handler throws. It happens last, so Click, the
    // drag methods and OnMouseUp still run with the state of the action that is ending.
    struct TBackToNormal {
        TGridState& State;
        ~TBackToNormal() { State = gsNormal; }
    } backToNormal{FGridState};
    TGridDrawInfo info;
    switch (FGridState) {
    case gsSelecting:
        // Takes in the release position before the selection is closed, since the pointer may have
        // moved after the last move event. OnMouseMove is therefore called once more here.
        MouseMove(shift, x, y);
        FTimer.stop();
        UpdateEdit();
        Click();
        break;
    case gsRowSizing:
    case gsColSizing: {
        CalcDrawInfo(info);
        DrawSizingLine(info);
        if (FGridState == gsColSizing && UseRightToLeftAlignment())
            FSizingPos = ClientWidth() - FSizingPos;
        const TGridAxisDrawInfo& axis = FGridState == gsColSizing ? info.Horz : info.Vert;
        // Adds up the cells before the sized one to find where it starts; the rest up to the line
        // is its new size. With a fixed boundary of 51, first cell 1, widths of 64 and lines of 1,
        // column 2 starts at 51 + 65 = 116, and a line dropped at 200 gives 84. The 64-bit sum
        // does not overflow on very large cells.
        qint64 start = axis.FixedBoundary;
        for (int i = axis.FirstGridCell; i < FSizingIndex; ++i)
            start += static_cast<qint64>(axis.GetExtent(i)) + axis.EffectiveLineWidth;
        const qint64 newSize = FSizingPos - start;
        // A line dropped at or before the start of the cell gives a size of 1 or less, which is
        // ignored, so the cell keeps its old size.
        if (newSize > 1 && newSize <= INT_MAX) {
            if (FGridState == gsColSizing && FSizingIndex < FColCount)
                SetColWidths(FSizingIndex, static_cast<int>(newSize));
            else if (FGridState == gsRowSizing && FSizingIndex < FRowCount)
                SetRowHeights(FSizingIndex, static_cast<int>(newSize));
        }
        break;
    }
    case gsColMoving:
        DrawMove();
        FTimer.stop();
        // EndColumnDrag comes first in the condition, so it is called for each finished drag, even
        // one that ends where it began.
        if (EndColumnDrag(FMoveIndex, FMovePos, QPoint(x, y)) && FMoveIndex != FMovePos)
            MoveColumn(FMoveIndex, FMovePos);
        UpdateEdit();
        break;
    case gsRowMoving:
        DrawMove();
        FTimer.stop();
        if (EndRowDrag(FMoveIndex, FMovePos, QPoint(x, y)) && FMoveIndex != FMovePos)
            MoveRow(FMoveIndex, FMovePos);
        UpdateEdit();
        break;
    default:
        UpdateEdit();
        break;
    }
    if (OnMouseUp)
        OnMouseUp(button, shift, x, y);
}

// Moves the drop mark along one axis, for both mouse moves and timer ticks. Outside the cells it
// scrolls by a line and keeps the mark on the outermost visible cell.
void TCustomGrid::MoveAndScroll(int mouse, int cellHit, TGridDrawInfo& info, bool horz, QPoint mousePt)
{
    auto axis = [&]() -> const TGridAxisDrawInfo& { return horz ? info.Horz : info.Vert; };
    if (UseRightToLeftAlignment() && horz)
        mouse = ClientWidth() - mouse;
    // Leaves early when the mark cannot move: it is on that cell already, or it is at the first or
    // last cell and the pointer lies beyond that end. This saves needless redrawing on each tick.
    if (cellHit == FMovePos || (FMovePos == axis().FixedCellCount && mouse < axis().FixedBoundary) ||
        (FMovePos == axis().GridCellCount - 1 && mouse > axis().GridBoundary))
        return;
    DrawMove();
    const Qt::Orientation bar = horz ? Qt::Horizontal : Qt::Vertical;
    if (mouse < axis().FixedBoundary) {
        if (FMovePos > axis().FixedCellCount) {
            ModifyScrollBar(bar, 0 /* line up */, 0);
            // Scrolling changes the visible range, so it is worked out again before cellHit is
            // taken from it.
            CalcDrawInfo(info);
        }
        cellHit = axis().FirstGridCell;
    } else if (mouse >= axis().FullVisBoundary) {
        // Scrolls only when the mark is already on the last full cell. With cells up to 9 visible
        // and the mark on 7, the first call takes it to 9 and the next one starts to scroll.
        if (FMovePos == axis().LastFullVisibleCell && FMovePos < axis().GridCellCount - 1) {
            ModifyScrollBar(bar, 1 /* line down */, 0);
            CalcDrawInfo(info);
        }
        cellHit = axis().LastFullVisibleCell;
    } else if (cellHit < 0) {
        cellHit = FMovePos;
    }
    // The check may refuse a target; the mark then stays, and the DrawMove below draws it again at
    // its old place.
    if ((FGridState == gsColMoving && CheckColumnDrag(FMoveIndex, cellHit, mousePt)) ||
        (FGridState == gsRowMoving && CheckRowDrag(FMoveIndex, cellHit, mousePt)))
        FMovePos = cellHit;
    DrawMove();
}

void TCustomGrid::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != FTimer.timerId()) {
        QAbstractScrollArea::timerEvent(event);
        return;
    }
    Guard([&] {
        // Only these three states scroll by timer. The return leaves the lambda alone.
        if (FGridState != gsSelecting && FGridState != gsRowMoving && FGridState != gsColMoving)
            return;
        const QPoint point = FHitTest;
        TGridDrawInfo info;
        CalcDrawInfo(info);
        const TGridCoord cell = MouseCoord(point.x(), point.y());
        if (FGridState == gsColMoving) {
            MoveAndScroll(point.x(), cell.X, info, true, point);
        } else if (FGridState == gsRowMoving) {
            MoveAndScroll(point.y(), cell.Y, info, false, point);
        } else {
            unsigned directions = 0;
            if (!UseRightToLeftAlignment()) {
                if (point.x() < info.Horz.FixedBoundary)
                    directions |= sdLeft;
                else if (point.x() > info.Horz.FullVisBoundary)
                    directions |= sdRight;
            } else {
                // In a right-to-left grid the fixed columns are on the right, so both limits are
                // mirrored and the directions change sides. With a width of 400, a fixed boundary
                // of 50 and a visible boundary of 380, the limits are 20 and 350, and a pointer at
                // 10 moves the anchor to higher columns.
                const int leftSide = ClientWidth() - info.Horz.FullVisBoundary;
                const int rightSide = ClientWidth() - info.Horz.FixedBoundary;
                if (point.x() < leftSide)
                    directions |= sdRight;
                else if (point.x() > rightSide)
                    directions |= sdLeft;
            }
            // Tested apart from the horizontal direction, so a pointer beyond a corner scrolls
            // diagonally.
            if (point.y() < info.Vert.FixedBoundary)
                directions |= sdUp;
            else if (point.y() > info.Vert.FullVisBoundary)
                directions |= sdDown;
            if (directions)
                TimedScroll(directions);
        }
    });
}

void TCustomGrid::TimedScroll(unsigned directions)
{
    // The anchor moves by at most one cell on each axis per tick and stops at the first and last
    // data cells. With no room left it stays equal to FAnchor, and MoveAnchor is not called.
    TGridCoord newAnchor = FAnchor;
    if ((directions & sdLeft) && FAnchor.X > FFixedCols)
        --newAnchor.X;
    if ((directions & sdRight) && FAnchor.X < FColCount - 1)
        ++newAnchor.X;
    if ((directions & sdUp) && FAnchor.Y > FFixedRows)
        --newAnchor.Y;
    if ((directions & sdDown) && FAnchor.Y < FRowCount - 1)
        ++newAnchor.Y;
    if (newAnchor != FAnchor)
        MoveAnchor(newAnchor);
}

// Breaks off the running action without its result: the line or mark is taken off and the timer
// stopped, but no size is set and no row or column moved. The state is reset last because the
// switch needs it.
void TCustomGrid::CancelMode()
{
    TGridDrawInfo info;
    CalcDrawInfo(info);
    switch (FGridState) {
    case gsSelecting:
        FTimer.stop();
        break;
    case gsRowSizing:
    case gsColSizing:
        DrawSizingLine(info);
        break;
    case gsRowMoving:
    case gsColMoving:
        DrawMove();
        FTimer.stop();
        break;
    default:
        break;
    }
    FGridState = gsNormal;
}

// ---------------------------------------------------------------------------
// Wheel
// ---------------------------------------------------------------------------

void TCustomGrid::wheelEvent(QWheelEvent* event)
{
    Guard([&] {
        // Qt reports 120 for one notch of a common wheel, while fine wheels and touchpads send
        // less. The remainder is carried over: three events of 50 add up to 150, which makes one
        // step up and leaves 30.
        FWheelAccumulator += event->angleDelta().y();
        const QPoint pos = event->position().toPoint();
        while (FWheelAccumulator <= -120) {
            // Taken off before the call, so a handler that throws does not get the same step again
            // with the next event.
            FWheelAccumulator += 120;
            DoMouseWheelDown(event->modifiers(), pos);
        }
        while (FWheelAccumulator >= 120) {
            FWheelAccumulator -= 120;
            DoMouseWheelUp(event->modifiers(), pos);
        }
    });
    event->accept();
}

bool TCustomGrid::DoMouseWheelDown(Qt::KeyboardModifiers shift, QPoint pos)
{
    bool handled = false;
    if (OnMouseWheelDown)
        OnMouseWheelDown(shift, pos, handled);
    // The wheel moves the current row, not just the view. A handler that sets handled keeps the
    // row in place, and at the last row nothing moves but the step still counts as handled.
    if (!handled) {
        if (FCurrent.Y < FRowCount - 1)
            SetRow(FCurrent.Y + 1);
        handled = true;
    }
    return handled;
}

bool TCustomGrid::DoMouseWheelUp(Qt::KeyboardModifiers shift, QPoint pos)
{
    bool handled = false;
    if (OnMouseWheelUp)
        OnMouseWheelUp(shift, pos, handled);
    if (!handled) {
        // Stops at the first row below the fixed ones, so the wheel does not take the current cell
        // into the headings.
        if (FCurrent.Y > FFixedRows)
            SetRow(FCurrent.Y - 1);
        handled = true;
    }
    return handled;
}
