/*
 * Scrolls a view over a document, keeping the vertical position in steps of VSmallStep pixels and
 * the horizontal one in plain pixels. Keys, wheel notches and scroll bar actions become scroll
 * codes or target positions, while SetVPos and SetHPos clamp a position, move the pixels and
 * embedded controls and then call the scroll handlers. UpdateScrollBars records the extents they
 * clamp to, and FInBarSync marks bar changes made by the code itself so that they do not return as
 * user scrolling. Positions and bars take effect only after CreateWnd, which the first show
 * triggers. The rest serves documents as their host widget and tracks the chosen nested document
 * with its inplace editor.
 */
#include "viewer/RDScroll.h"

#include <algorithm>
#include <cmath>

#include <QtGui/QCursor>
#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtGui/QWheelEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QStyle>
#include <QtWidgets/QStyleOptionFrame>

#include "layout/CRDFData.h"
#include "document/RDItem.h"

namespace {

// Qt gives wheel angles in eighths of a degree, so 120 is the 15 degrees of one ordinary notch.
constexpr int NotchDelta = 120;

} // namespace

void TRDWidgetHost::InvalidateRect(const QRect& rect) { Control->update(rect); }
void TRDWidgetHost::Invalidate() { Control->update(); }
// What a document asks to be repainted "now" is painted when the event that
// changed it has done its work, with everything else the window has pending:
// a key or a mouse move paints the control once, after the edit, the caret
// and the scrolling it makes, never a half-done state in between.
void TRDWidgetHost::Repaint() { Control->update(); }
// Empty to match Repaint: painting waits for the event loop, and nothing is forced out early.
void TRDWidgetHost::Update() {}
bool TRDWidgetHost::UpdatesEnabled() const { return Control->updatesEnabled(); }
void TRDWidgetHost::SetUpdatesEnabled(bool value) { Control->setUpdatesEnabled(value); }

bool TRDWidgetHost::HasChildControls() const
{
    return !Control->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).isEmpty();
}

void TRDWidgetHost::InsertControl(QWidget& control) { control.setParent(Control); }

// Answers only for a host whose widget is a direct child of this one. For a deeper widget, this
// widget itself or another kind of host it returns false and leaves origin as it was.
bool TRDWidgetHost::ChildHostOrigin(const TRDHost& child, QPoint& origin) const
{
    const auto* other = dynamic_cast<const TRDWidgetHost*>(&child);
    QWidget* its = other ? other->Control : nullptr;
    if (!its || its == Control || its->parentWidget() != Control)
        return false;
    origin = its->pos();
    return true;
}

QPoint TRDWidgetHost::ClientToScreen(const QPoint& point) const { return Control->mapToGlobal(point); }
QPoint TRDWidgetHost::ScreenToClient(const QPoint& screen) const { return Control->mapFromGlobal(screen); }
void TRDWidgetHost::SetCursor(const QCursor& cursor) { Control->setCursor(cursor); }

// Focus inside an embedded control counts as focus of the host too.
bool TRDWidgetHost::Focused() const
{
    QWidget* focus = QApplication::focusWidget();
    return focus != nullptr && (focus == Control || Control->isAncestorOf(focus));
}

TRDScroller::TRDScroller(QWidget* parent) : QAbstractScrollArea(parent), FViewportHost(viewport())
{
    setFocusPolicy(Qt::StrongFocus);
    setFrameStyle(QFrame::NoFrame);
    // Only the vertical bar changes side with the text direction.
    viewport()->setLayoutDirection(Qt::LeftToRight);
    horizontalScrollBar()->setLayoutDirection(Qt::LeftToRight);
    for (QScrollBar* bar : {verticalScrollBar(), horizontalScrollBar()}) {
        const bool vertical = bar == verticalScrollBar();
        bar->setRange(0, 0);
        // Qt emits actionTriggered before the bar's value changes and valueChanged after it.
        // BarAction does the scrolling for the first; BarValueChanged picks up values that arrive
        // without having been handled there.
        connect(bar, &QAbstractSlider::actionTriggered, this, [this, vertical](int action) { BarAction(vertical, action); });
        connect(bar, &QAbstractSlider::valueChanged, this, [this, vertical](int value) { BarValueChanged(vertical, value); });
    }
}

TRDScroller::~TRDScroller()
{
    // Set before anything is released, because UnchooseData, DestroyInplaceEditor and focusInEvent
    // test it to leave a dying control alone.
    FDestroying = true;
    PaletteHandle = nullptr;
    LogPalette.reset();
}

int TRDScroller::ClientWidth() const
{
    return viewport()->width();
}

int TRDScroller::ClientHeight() const
{
    return viewport()->height();
}

void TRDScroller::HandleNeeded()
{
    if (!FWindowCreated)
        CreateWnd();
}

// The order matters. The created flag comes first because UpdateScrollBars returns without it, and
// VSmallStep must be set before UpdateScrollBarsForClient divides by it.
void TRDScroller::CreateWnd()
{
    FWindowCreated = true;
    KeepVScrollBar = false;
    ApplyBorder();
    ApplyBarSide();
    VSmallStep = DefaultVSmallStep();
    ResetScrollPositions();
    CreateThemeHandle();
    // Applied a second time because the frame depends on FThemeOpen, which CreateThemeHandle has
    // just set. It comes before the bars are measured since the frame width changes the client
    // size.
    ApplyBorder();
    UpdateScrollBarsForClient();
    CreateDropTarget();
}

// On a created control this runs the whole of CreateWnd again, so the view returns to position 0
// and VSmallStep to its default. Before creation only the border and bar side are applied;
// CreateWnd does the rest later.
void TRDScroller::RecreateWnd()
{
    if (!FWindowCreated) {
        ApplyBorder();
        ApplyBarSide();
        return;
    }
    FreeThemeHandle();
    CreateWnd();
    update();
}

void TRDScroller::showEvent(QShowEvent* e)
{
    HandleNeeded();
    QAbstractScrollArea::showEvent(e);
}

void TRDScroller::CreateThemeHandle()
{
    FThemeOpen = FUseXPThemes && style() != nullptr;
}

void TRDScroller::FreeThemeHandle()
{
    FThemeOpen = false;
}

void TRDScroller::ApplyBorder()
{
    if (FBorderStyle == TBorderStyle::bsNone)
        setFrameStyle(QFrame::NoFrame);
    else if (FThemeOpen)
        // The frame's width comes from the style; its painting is the line edit's.
        setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    else {
        setFrameStyle(QFrame::Panel | QFrame::Sunken);
        setLineWidth(2);
    }
}

void TRDScroller::ApplyBarSide()
{
    setLayoutDirection(FBiDiMode == TRDBiDiMode::rdbdRightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
}

void TRDScroller::SetBorderStyle(TBorderStyle value)
{
    if (value == FBorderStyle)
        return;
    FBorderStyle = value;
    RecreateWnd();
}

void TRDScroller::SetBiDiMode(TRDBiDiMode value)
{
    if (value == FBiDiMode)
        return;
    FBiDiMode = value;
    RecreateWnd();
}

void TRDScroller::SetDoInPaletteMode(TRDPaletteAction value)
{
    if (value == FDoInPaletteMode)
        return;
    FDoInPaletteMode = value;
    UpdatePalette();
}

// Unlike a change of border style, this does not go through RecreateWnd, so the scroll position is
// kept.
void TRDScroller::SetUseXPThemes(bool value)
{
    if (value == FUseXPThemes)
        return;
    FUseXPThemes = value;
    if (!FWindowCreated)
        return;
    FreeThemeHandle();
    CreateThemeHandle();
    ApplyBorder();
    update();
}

void TRDScroller::SetTracking(bool value)
{
    FTracking = value;
    verticalScrollBar()->setTracking(value);
    horizontalScrollBar()->setTracking(value);
}

void TRDScroller::SetHScrollVisible(bool value)
{
    FHScrollVisible = value;
    UpdateScrollBars(DocWidth, DocHeight, true, true);
}

void TRDScroller::SetVScrollVisible(bool value)
{
    const bool switchedOn = value && !FVScrollVisible;
    FVScrollVisible = value;
    if (!FWindowCreated)
        return;
    UpdateScrollBars(DocWidth, DocHeight, false, true);
    // The call above passed keepBar as false, which leaves the policy at "as needed". A bar that
    // is to be kept needs this second pass to stay visible with nothing to scroll.
    if (switchedOn && KeepVScrollBar) {
        UpdateScrollBars(DocWidth, DocHeight, true, true);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    }
}

void TRDScroller::ResetScrollPositions()
{
    VPos = 0;
    HPos = 0;
}

void TRDScroller::UpdateScrollBarsForClient()
{
    // Until the document reports its size, the client's own size stands in for it. With a width of
    // 640, HMax is 639 and the range ends at 639 - 640 + 1 = 0, so there is nothing to scroll.
    UpdateScrollBars(ClientWidth(), ClientHeight() / VSmallStep, true, true);
}

void TRDScroller::HideBar(Qt::Orientation orientation)
{
    QScrollBar* bar = orientation == Qt::Vertical ? verticalScrollBar() : horizontalScrollBar();
    // Emptying the range can force the bar's value to 0; the flag keeps BarValueChanged from
    // scrolling the view because of it.
    FInBarSync = true;
    bar->setRange(0, 0);
    FInBarSync = false;
    if (orientation == Qt::Vertical) {
        if (verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff)
            setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    } else if (horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff)
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

// Takes the width in pixels and the height in steps of VSmallStep. Stored positions are pulled
// back into the new extents, but the pixels are not moved and the scroll handlers are not called.
void TRDScroller::UpdateScrollBars(int docWidth, int docHeightInSteps, bool keepBar, bool setHorizontal)
{
    // Showing or hiding a bar resizes the viewport, which can lead back here in the middle of an
    // update; the nested call returns at once.
    if (InScrollBarUpdate || !FWindowCreated)
        return;
    InScrollBarUpdate = true;
    // Clears the flag on every way out, an exception included. It is still set while OnResize runs
    // at the end, so a call made from that handler has no effect.
    struct TClear {
        bool& Flag;
        ~TClear() { Flag = false; }
    } clear{InScrollBarUpdate};

    if (setHorizontal) {
        DocWidth = docWidth;
        HPage = ClientWidth();
        HMax = DocWidth - 1;
        if (FHScrollVisible) {
            // For a document 1000 wide in a client 600 wide, HMax is 999 and HPos can reach 999 -
            // 600 + 1 = 400. A document narrower than the client would give a negative limit,
            // which the outer max turns into 0.
            HPos = std::max(0, std::min(HPos, HMax - ClientWidth() + 1));
            QScrollBar* bar = horizontalScrollBar();
            FInBarSync = true;
            bar->setRange(0, std::max(0, HMax - HPage + 1));
            bar->setPageStep(std::max(1, HPage));
            bar->setSingleStep(std::max(1, VSmallStep * LineStep));
            bar->setValue(HPos);
            FInBarSync = false;
            if (horizontalScrollBarPolicy() != Qt::ScrollBarAsNeeded)
                setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        } else
            HideBar(Qt::Horizontal);
    }

    DocHeight = docHeightInSteps;
    // With a client 500 pixels high and a step of 10, VPage is 50. A document of 200 steps then
    // lets VPos reach 150, the same as the top computed for the bar, 199 - 50 + 1.
    VPage = ClientHeight() / VSmallStep;
    VMax = DocHeight - 1;
    VPos = std::max(0, std::min(VPos, DocHeight - VPage));

    if (FVScrollVisible) {
        QScrollBar* bar = verticalScrollBar();
        const int top = std::max(0, VMax - VPage + 1);
        FInBarSync = true;
        bar->setRange(0, top);
        bar->setPageStep(std::max(1, VPage));
        bar->setSingleStep(std::max(1, LineStep));
        bar->setValue(VPos);
        FInBarSync = false;
        // A kept bar stays in place, disabled while there is nothing to scroll.
        const Qt::ScrollBarPolicy policy =
            keepBar && KeepVScrollBar ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAsNeeded;
        if (verticalScrollBarPolicy() != policy)
            setVerticalScrollBarPolicy(policy);
        bar->setEnabled(top > 0);
    } else
        HideBar(Qt::Vertical);

    if (OnResize)
        OnResize(this);
}

// Moves the view to a step position, clamped to the document. With redraw false the embedded
// controls move and the handler is called, but no pixels are moved or repainted: that is left to
// the caller.
void TRDScroller::SetVPos(int pos, bool redraw)
{
    if (!FWindowCreated)
        return;
    const int old = VPos;
    VPos = std::max(0, std::min(pos, VMax - VPage + 1));
    if (FVScrollVisible) {
        // The bar is set even when the position did not change, so that it shows the clamped value
        // rather than the one asked for.
        FInBarSync = true;
        verticalScrollBar()->setValue(VPos);
        FInBarSync = false;
    }
    if (VPos == old)
        return;
    BeforeScroll();
    // Positive when the content moves down. Going from step 10 to 13 with a step of 10 pixels
    // gives -30: the content moves up and a strip 30 pixels high is uncovered at the bottom.
    const int dy = (old - VPos) * VSmallStep;
    if (!redraw) {
        MoveControls(0, dy);
        DoVScrolled();
        return;
    }
    // The pixels kept are moved at once; what the move uncovers is painted
    // with the window's next repaint, after the event that scrolled.
    QWidget* view = viewport();
    if (FullRedraw) {
        MoveControls(0, dy);
        view->update();
    } else {
        // The edge that ViewEdgeFrame reports is left out of the moved area, so it stays in place
        // while the content passes inside it.
        const int frame = ViewEdgeFrame();
        const QRect client = view->rect().adjusted(frame, frame, -frame, -frame);
        // A move of a whole window or more uncovers all of it: nothing to keep.
        if (std::abs(dy) < client.height())
            view->scroll(0, dy, client);
        // Needed because QWidget::scroll with a rectangle moves only pixels and leaves child
        // widgets where they were.
        MoveControls(0, dy);
        if (std::abs(dy) >= client.height())
            view->update(client);
        else if (dy > 0)
            view->update(QRect(client.left(), client.top(), client.width(), dy));
        else
            view->update(QRect(client.left(), client.bottom() + 1 + dy, client.width(), -dy));
    }
    DoVScrolled();
}

// The horizontal twin of SetVPos, but in pixels, so no step factor is applied, and it always
// repaints.
void TRDScroller::SetHPos(int pos)
{
    if (!FWindowCreated)
        return;
    const int old = HPos;
    HPos = std::max(0, std::min(pos, HMax - HPage + 1));
    if (FHScrollVisible) {
        FInBarSync = true;
        horizontalScrollBar()->setValue(HPos);
        FInBarSync = false;
    }
    if (HPos == old)
        return;
    BeforeScroll();
    // Going from 100 to 60 gives 40: the content moves right and the 40 pixels at the left edge
    // need painting.
    const int dx = old - HPos;
    QWidget* view = viewport();
    if (FullRedraw) {
        MoveControls(dx, 0);
        view->update();
    } else {
        const int frame = ViewEdgeFrame();
        const QRect client = view->rect().adjusted(frame, frame, -frame, -frame);
        if (std::abs(dx) < client.width())
            view->scroll(dx, 0, client);
        MoveControls(dx, 0);
        if (std::abs(dx) >= client.width())
            view->update(client);
        else if (dx > 0)
            view->update(QRect(client.left(), client.top(), dx, client.height()));
        else
            view->update(QRect(client.right() + 1 + dx, client.top(), -dx, client.height()));
    }
    DoHScrolled();
}

void TRDScroller::DoVScrolled()
{
    if (OnVScrolled)
        OnVScrolled(this);
}

void TRDScroller::DoHScrolled()
{
    if (OnHScrolled)
        OnHScrolled(this);
}

// Moves the viewport's direct child widgets along with the text; separate windows, such as popups,
// stay where they are.
void TRDScroller::MoveControls(int dx, int dy)
{
    if (dx == 0 && dy == 0)
        return;
    for (QObject* child : viewport()->children()) {
        auto* control = qobject_cast<QWidget*>(child);
        if (control == nullptr || control->isWindow())
            continue;
        if (dy != 0) {
            // The tag carries the control's vertical position and the widget's top is set from it,
            // so the tag must be shifted first. Horizontal moves have no such record and change x
            // directly.
            SetControlTag(control, ControlTag(control) + dy);
            SetControlTopFromTag(control);
        }
        if (dx != 0)
            control->move(control->x() + dx, control->y());
    }
}

// Picks a step size that keeps the document within MaxStepsInDocument steps. A step over 10 goes
// back to 10 once the document fits the limit that way; in between, the current step is kept.
void TRDScroller::AdjustVScrollUnits(int documentHeight)
{
    const int step = VSmallStep;
    if (FVScrollVisible && documentHeight / step > MaxStepsInDocument) {
        // The division rounds down, so the step can come out one too small. With a limit of 1000
        // and a height of 25500, k is 25 and gives 1020 steps; raised to 26 it gives 980.
        int k = documentHeight / MaxStepsInDocument;
        if (documentHeight / k > MaxStepsInDocument)
            ++k;
        SetVSmallStep(k);
    } else if (step > 10 && documentHeight / 10 <= MaxStepsInDocument)
        SetVSmallStep(10);
}

void TRDScroller::VScroll(TRDScrollCode code, int pos)
{
    switch (code) {
    case TRDScrollCode::SB_LINEUP: ScrollTo(VPos - LineStep); break;
    case TRDScrollCode::SB_LINEDOWN: ScrollTo(VPos + LineStep); break;
    case TRDScrollCode::SB_PAGEUP: ScrollTo(VPos - ClientHeight() / VSmallStep); break;
    case TRDScrollCode::SB_PAGEDOWN: ScrollTo(VPos + ClientHeight() / VSmallStep); break;
    case TRDScrollCode::SB_THUMBTRACK:
        // Without tracking a dragged thumb does not move the view. The bar changes its value when
        // the thumb is released, and BarValueChanged scrolls then.
        if (FTracking)
            ScrollTo(pos);
        break;
    case TRDScrollCode::SB_THUMBPOSITION: ScrollTo(pos); break;
    case TRDScrollCode::SB_TOP: ScrollTo(0); break;
    case TRDScrollCode::SB_BOTTOM: ScrollTo(DocHeight); break;
    default: break;
    }
}

void TRDScroller::HScroll(TRDScrollCode code, int pos)
{
    switch (code) {
    // HPos is in pixels while a line is counted in steps, hence the factor that VScroll does not
    // need.
    case TRDScrollCode::SB_LINEUP: SetHPos(HPos - VSmallStep * LineStep); break;
    case TRDScrollCode::SB_LINEDOWN: SetHPos(HPos + VSmallStep * LineStep); break;
    case TRDScrollCode::SB_PAGEUP: SetHPos(HPos - ClientWidth()); break;
    case TRDScrollCode::SB_PAGEDOWN: SetHPos(HPos + ClientWidth()); break;
    case TRDScrollCode::SB_THUMBTRACK:
        if (FTracking)
            SetHPos(pos);
        break;
    case TRDScrollCode::SB_THUMBPOSITION: SetHPos(pos); break;
    case TRDScrollCode::SB_TOP: SetHPos(0); break;
    // Deliberately past the last valid position; SetHPos clamps it to the right edge.
    case TRDScrollCode::SB_BOTTOM: SetHPos(DocWidth); break;
    default: break;
    }
}

void TRDScroller::BarAction(bool vertical, int action)
{
    QScrollBar* bar = vertical ? verticalScrollBar() : horizontalScrollBar();
    TRDScrollCode code;
    switch (action) {
    case QAbstractSlider::SliderSingleStepAdd: code = TRDScrollCode::SB_LINEDOWN; break;
    case QAbstractSlider::SliderSingleStepSub: code = TRDScrollCode::SB_LINEUP; break;
    case QAbstractSlider::SliderPageStepAdd: code = TRDScrollCode::SB_PAGEDOWN; break;
    case QAbstractSlider::SliderPageStepSub: code = TRDScrollCode::SB_PAGEUP; break;
    case QAbstractSlider::SliderToMinimum: code = TRDScrollCode::SB_TOP; break;
    case QAbstractSlider::SliderToMaximum: code = TRDScrollCode::SB_BOTTOM; break;
    case QAbstractSlider::SliderMove:
        // Qt reports a thumb drag and other slider moves as the same action; only a drag has the
        // slider held down, and only a drag is subject to FTracking.
        code = bar->isSliderDown() ? TRDScrollCode::SB_THUMBTRACK : TRDScrollCode::SB_THUMBPOSITION;
        break;
    default: return;
    }
    // At this point sliderPosition already holds the new place while the bar's value is still the
    // old one.
    const int pos = bar->sliderPosition();
    if (vertical)
        VScroll(code, pos);
    else
        HScroll(code, pos);
    // The bar shows where the view is (a dragged thumb stays under the mouse).
    if (code != TRDScrollCode::SB_THUMBTRACK) {
        // Qt makes the slider position the bar's value once this slot returns, so writing the
        // view's real position here decides where the bar ends up.
        FInBarSync = true;
        bar->setSliderPosition(vertical ? VPos : HPos);
        FInBarSync = false;
    }
}

void TRDScroller::BarValueChanged(bool vertical, int value)
{
    if (FInBarSync)
        return;
    // A value BarAction has already scrolled to equals the current position and is skipped, so one
    // user action does not scroll twice.
    if (vertical && value != VPos)
        VScroll(TRDScrollCode::SB_THUMBPOSITION, value);
    else if (!vertical && value != HPos)
        HScroll(TRDScrollCode::SB_THUMBPOSITION, value);
}

// Keys that are not used for scrolling are ignored rather than accepted, which lets Qt offer them
// to the parent widget.
void TRDScroller::keyPressEvent(QKeyEvent* e)
{
    if (!KeyboardScroll) {
        e->ignore();
        return;
    }
    switch (e->key()) {
    case Qt::Key_PageUp: VScroll(TRDScrollCode::SB_PAGEUP); break;
    case Qt::Key_PageDown: VScroll(TRDScrollCode::SB_PAGEDOWN); break;
    case Qt::Key_End: VScroll(TRDScrollCode::SB_BOTTOM); break;
    case Qt::Key_Home: VScroll(TRDScrollCode::SB_TOP); break;
    case Qt::Key_Up: VScroll(TRDScrollCode::SB_LINEUP); break;
    case Qt::Key_Down: VScroll(TRDScrollCode::SB_LINEDOWN); break;
    case Qt::Key_Left: HScroll(TRDScrollCode::SB_LINEUP); break;
    case Qt::Key_Right: HScroll(TRDScrollCode::SB_LINEDOWN); break;
    default: e->ignore(); return;
    }
    e->accept();
}

// Scrolls by one whole notch. Returns false only when a WheelStep of 0 turns the wheel off; at the
// end of the document it still returns true, although the view cannot move further.
bool TRDScroller::WheelNotch(bool down)
{
    if (WheelStep == 0)
        return false;
    const int lines = QApplication::wheelScrollLines();
    int steps;
    // A negative line count scrolls by a page. Otherwise WheelStep is the distance for three
    // lines: with a WheelStep of 10, three lines give 10 steps, two give 7 and one gives 3.
    if (lines < 0)
        steps = ClientHeight() / VSmallStep;
    else
        // A third never ends in a half: plain rounding is the nearest step.
        steps = int(std::lround(double(WheelStep) * lines / 3.0));
    ScrollTo(down ? VPos + steps : VPos - steps);
    return true;
}

bool TRDScroller::DoMouseWheelDown()
{
    return WheelNotch(true);
}

bool TRDScroller::DoMouseWheelUp()
{
    return WheelNotch(false);
}

void TRDScroller::wheelEvent(QWheelEvent* e)
{
    const int delta = e->angleDelta().y();
    if (WheelStep == 0 || delta == 0) {
        e->ignore();
        return;
    }
    // Fine-grained wheels report parts of a notch: they add up to whole ones.
    FWheelRemainder += delta;
    // Three events of 50 add up to 150: one notch is scrolled and 30 is kept for the next event.
    // The remainder keeps its sign, so turning back first uses up what is left.
    while (FWheelRemainder >= NotchDelta) {
        FWheelRemainder -= NotchDelta;
        DoMouseWheelUp();
    }
    while (FWheelRemainder <= -NotchDelta) {
        FWheelRemainder += NotchDelta;
        DoMouseWheelDown();
    }
    // Accepted even when no whole notch has come together yet, so that a parent widget does not
    // scroll on the fragments.
    e->accept();
}

// Fills the first 216 entries with a 6 by 6 by 6 colour cube whose levels are 51 apart, from 0 to
// 255. Red changes fastest: i = 1, j = 2, k = 3 is entry 36 + 12 + 3 = 51, with red 153, green 102
// and blue 51.
std::unique_ptr<TRDLogPalette> TRDScroller::CreateLogPalette()
{
    auto palette = std::make_unique<TRDLogPalette>();
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < 6; ++j)
            for (int k = 0; k < 6; ++k) {
                TRDPaletteEntry& entry = palette->palPalEntry[size_t(36 * i + 6 * j + k)];
                entry.peRed = uint8_t(51 * k);
                entry.peGreen = uint8_t(51 * j);
                entry.peBlue = uint8_t(51 * i);
                entry.peFlags = 0;
            }
    return palette;
}

void TRDScroller::UpdatePalette()
{
    // Every display here shows true colour: a palette is never made.
    PaletteHandle = nullptr;
    LogPalette.reset();
}

// Null when no nested document is chosen, and also when its editor is some other kind of control
// than a scroller.
TRDScroller* TRDScroller::GetInplaceEditor()
{
    if (ChosenData == nullptr)
        return nullptr;
    return dynamic_cast<TRDScroller*>(ChosenData->GetInplaceEditor());
}

void TRDScroller::DestroyInplaceEditor()
{
    if (TRDScroller* editor = GetInplaceEditor(); editor != nullptr && !editor->FDestroying)
        editor->ReleaseAsInplaceEditor();
}

void TRDScroller::SetChosenData(TCustomRDFormattedData* data, TCustomRDItemInfo* item)
{
    if (data != ChosenData) {
        // The editor has to go while ChosenData still names the old document, because
        // GetInplaceEditor finds it through that pointer. Only then is the old document deselected
        // and the new one stored.
        DestroyInplaceEditor();
        UnchooseData(ChosenData);
        ChosenData = data;
        ChosenItem = item;
    }
    // Starts the tag at the editor's present top, so that later vertical moves in MoveControls
    // shift it from the right place.
    if (TRDScroller* editor = GetInplaceEditor())
        SetControlTag(editor, editor->y());
}

// Changes the pointer without closing an editor or deselecting the old document, unlike
// SetChosenData. The item is dropped with a null document and otherwise stays as it was.
void TRDScroller::SetChosenDataOnly(TCustomRDFormattedData* data)
{
    ChosenData = data;
    if (data == nullptr)
        ChosenItem = nullptr;
}

void TRDScroller::UnchooseData(TCustomRDFormattedData* data)
{
    if (data == nullptr || ChosenData == nullptr)
        return;
    // The caller may name either the chosen document or the one it reports as active; a request
    // for any other document changes nothing.
    if (data != ChosenData && static_cast<TCustomRDData*>(data) != ChosenData->GetActiveData())
        return;
    if (!FDestroying)
        data->Deselect();
    // Cleared before the item is told, so that code run by LeaveChosenSubDocument finds no chosen
    // document here.
    ChosenData = nullptr;
    if (ChosenItem != nullptr)
        ChosenItem->LeaveChosenSubDocument();
    ChosenItem = nullptr;
}

bool TRDScroller::HasFocusWithin()
{
    // Editors can nest, so the chain is followed inward. The viewport is asked as well, since it
    // is a widget of its own and can hold the focus.
    for (TRDScroller* control = this; control != nullptr; control = control->GetInplaceEditor())
        if (control->hasFocus() || control->viewport()->hasFocus())
            return true;
    return false;
}

void TRDScroller::focusInEvent(QFocusEvent* e)
{
    QAbstractScrollArea::focusInEvent(e);
    // No focus is handed on while this scroller or one around it is being destroyed, as the editor
    // may be going away with it.
    for (QWidget* w = this; w != nullptr; w = w->parentWidget())
        if (auto* scroller = dynamic_cast<TRDScroller*>(w); scroller != nullptr && scroller->FDestroying)
            return;
    // The editor's own focusInEvent does the same in turn, so the focus ends in the innermost
    // editor.
    if (TRDScroller* editor = GetInplaceEditor())
        editor->setFocus();
}

void TRDScroller::PaintFrame()
{
    QPainter painter(this);
    QStyleOptionFrame option;
    option.initFrom(this);
    option.rect = rect();
    option.lineWidth = frameWidth();
    option.midLineWidth = 0;
    option.state |= QStyle::State_Sunken;
    style()->drawPrimitive(QStyle::PE_FrameLineEdit, &option, &painter, this);
    // The corner between two shown bars.
    const QWidget* vertical = verticalScrollBar()->parentWidget();
    // Each bar sits in a container widget of the scroll area. The corner takes its column from the
    // vertical container and its row from the horizontal one, which only makes sense when both are
    // shown.
    const QWidget* horizontal = horizontalScrollBar()->parentWidget();
    if (vertical != nullptr && horizontal != nullptr && vertical->isVisible() && horizontal->isVisible()) {
        QStyleOption corner;
        corner.initFrom(this);
        corner.rect = QRect(vertical->x(), horizontal->y(), vertical->width(), horizontal->height());
        style()->drawPrimitive(QStyle::PE_PanelScrollAreaCorner, &corner, &painter, this);
    }
}

bool TRDScroller::event(QEvent* e)
{
    switch (e->type()) {
    case QEvent::Paint:
        // The base class is skipped so that it does not draw its own frame over this one. The text
        // is not affected: the viewport's paint events do not come through here.
        if (FThemeOpen && FBorderStyle == TBorderStyle::bsSingle) {
            PaintFrame();
            return true;
        }
        break;
    case QEvent::StyleChange:
        // A new look: the border is opened again for it.
        if (FWindowCreated) {
            FreeThemeHandle();
            CreateThemeHandle();
            ApplyBorder();
            update();
        }
        break;
    default: break;
    }
    return QAbstractScrollArea::event(e);
}
