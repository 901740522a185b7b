// The resize handles of a selected picture or control, and the editing
// document's side of them: which selection shows them, the mouse and Escape
// reaching them, painting them, and applying a dragged size as one undo group.

#include "editing/RDItemResizer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include <QtGui/QPaintEngine>
#include <QtGui/QPainter>
#include <QtGui/QPen>
#include <QtWidgets/QWidget>

#include "Graphics.h"
#include "PixelDrawing.h"
#include "document/RDItem.h"
#include "editing/RDEdit.h"
#include "editing/RDERDData.h"
#include "items/RDControlItems.h"

namespace {

// The pixels a handle's mark stands inside the item's box (negative: outside).
constexpr int ResizeHandleInset = 3;
// Items narrower or lower than this have their handle marks outside.
constexpr int ResizeSmallItem = 12;
// Bit 9 of the root document's control flags: a read-only editor still resizes.
constexpr uint16_t ResizeReadOnlyFlag = 512;

// Inverting drawing where the paint engine can; white elsewhere (printing,
// pictures).
void ResizeInverting(QPainter& painter)
{
    // Where the engine has raster operations, the pixels below are flipped and the pen's colour
    // plays no part; elsewhere the mode stays as it was, and the white the callers pass is what
    // shows.
    if (painter.paintEngine() && painter.paintEngine()->hasFeature(QPaintEngine::RasterOpModes))
        painter.setCompositionMode(QPainter::RasterOp_NotDestination);
}

// The outline of the rectangle from (left, top) to (right, bottom), right
// and bottom exclusive: its outermost pixels, which a repaint of the
// rectangle paints again at any device pixel ratio.
void ResizeOutline(QPainter& painter, int left, int top, int right, int bottom, const QColor& color,
                   TPixelDash dash = SolidPixels)
{
    if (right < left)
        std::swap(left, right);
    if (bottom < top)
        std::swap(top, bottom);
    if (right - left < 1 || bottom - top < 1)
        return;
    DrawPixelFrame(painter, QRect(left, top, right - left, bottom - top), color, dash);
}

// Makes the span from start to end size long: with Ctrl both sides move by
// half the change, else the start when it is the side dragged, else the end.
void ResizeSpanTo(int& start, int& end, int size, bool ctrl, bool movedStart)
{
    // t is the growth still needed: 0 to 100 made 150 long gives 50. With Ctrl the span becomes
    // -25 to 125, with the start dragged -50 to 100, otherwise 0 to 150.
    int t = size + start - end;
    if (ctrl) {
        t /= 2;
        start -= t;
        end += t;
    } else if (movedStart) {
        start -= t;
    } else {
        end = start + size;
    }
}

} // namespace

// ======== the handles ========

TRDItemResizer::TRDItemResizer(TRDDrawLineInfo* drawItem, int drawItemIndex, TCustomRDItemInfo* item)
{
    Rebind(drawItem, item, drawItemIndex);
}

// Takes the size and indexes from the draw item but leaves Dragging, Handle and DragRect alone, so
// a running drag is not reset. A null draw item gives indexes of -1 and a size of 0, and the
// methods that need a position return early on it.
void TRDItemResizer::Rebind(TRDDrawLineInfo* drawItem, TCustomRDItemInfo* item, int drawItemIndex)
{
    DrawItem = drawItem;
    DrawItemIndex = drawItemIndex;
    ItemIndex = drawItem ? drawItem->ItemNo : -1;
    Width = drawItem ? drawItem->Width : 0;
    Height = drawItem ? drawItem->Height : 0;
    Item = item;
}

bool TRDItemResizer::DrawsOutside() const
{
    // A mark is 6 pixels wide, so on a side of 12 the two corner marks inside the box just meet (0
    // to 6 and 6 to 12); on a shorter side they would overlap.
    return HandlesOutside || Width < ResizeSmallItem || Height < ResizeSmallItem;
}

QPoint TRDItemResizer::HandlePoint(int handle, bool shifted) const
{
    QPoint p;
    switch (handle) {
    case 0: p = QPoint(0, 0); break;
    case 1: p = QPoint(Width, 0); break;
    case 2: p = QPoint(Width, Height); break;
    case 3: p = QPoint(0, Height); break;
    case 4: p = QPoint(Width / 2, 0); break;
    case 5: p = QPoint(Width, Height / 2); break;
    case 6: p = QPoint(Width / 2, Height); break;
    default: p = QPoint(0, Height / 2); break;
    }
    if (!shifted)
        return p;
    // A positive s moves a mark towards the middle of the box, a negative one away from it. On an
    // item 100 wide, handle 1 goes from (100, 0) to (97, 3) inside or (103, -3) outside; the
    // middle handles move on one axis.
    const int s = DrawsOutside() ? -ResizeHandleInset : ResizeHandleInset;
    if (handle == 0 || handle == 3 || handle == 7)
        p.rx() += s;
    else if (handle == 1 || handle == 2 || handle == 5)
        p.rx() -= s;
    if (handle == 0 || handle == 1 || handle == 4)
        p.ry() += s;
    else if (handle == 2 || handle == 3 || handle == 6)
        p.ry() -= s;
    return p;
}

void TRDItemResizer::DrawHandles(TCanvas& canvas, int hOffset, int vOffset) const
{
    if (!DrawItem)
        return;
    QPainter& painter = canvas.Painter();
    painter.save();
    for (int h = 0; h < HandleCount; ++h) {
        const QPoint p = HandlePoint(h, true);
        const int x = DrawItem->Left + p.x() - hOffset;
        const int y = DrawItem->Top + p.y() - vOffset;
        // The round before may have left the inverting mode on, so it is put back before the black
        // frame. The two frames inside that one are inverted, which keeps a mark visible on any
        // background the engine can invert.
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        ResizeOutline(painter, x - 3, y - 3, x + 3, y + 3, Qt::black);
        ResizeInverting(painter);
        ResizeOutline(painter, x - 2, y - 2, x + 2, y + 2, Qt::white);
        ResizeOutline(painter, x - 1, y - 1, x + 1, y + 1, Qt::white);
    }
    painter.restore();
}

bool TRDItemResizer::HandleAt(int x, int y, int& handle, int hOffset, int vOffset) const
{
    if (!DrawItem)
        return false;
    // Where marks overlap, the lowest number wins, so corners go before middles. When nothing is
    // hit, handle keeps the value the caller gave it.
    for (int h = 0; h < HandleCount; ++h) {
        const QPoint p = HandlePoint(h, true);
        const int px = DrawItem->Left + p.x() - hOffset;
        const int py = DrawItem->Top + p.y() - vOffset;
        if (std::abs(x - px) <= 3 && std::abs(y - py) <= 3) {
            handle = h;
            return true;
        }
    }
    return false;
}

int16_t TRDItemResizer::GetHandleCursor(int handle)
{
    switch (handle) {
    case 0:
    case 2: return crSizeNWSE;
    case 1:
    case 3: return crSizeNESW;
    case 4:
    case 6: return crSizeNS;
    default: return crSizeWE;
    }
}

bool TRDItemResizer::StartDrag(int x, int y, int hOffset, int vOffset)
{
    int h = 0;
    if (!HandleAt(x, y, h, hOffset, vOffset))
        return false;
    Dragging = true;
    Handle = uint8_t(h);
    const QPoint p = HandlePoint(h, false);
    // The grab is measured from the exact corner, not from the shifted mark. With Left 50, Width
    // 100 and no scrolling, a press at x 146 on handle 2 gives -4; DragTo takes that off again and
    // gets 100, so a mouse that has not moved leaves the size as it was.
    GrabX = x + hOffset - DrawItem->Left - p.x();
    GrabY = y + vOffset - DrawItem->Top - p.y();
    DragRect = TRDResizeRect{0, 0, DrawItem->Width, DrawItem->Height};
    Cancelled = false;
    return true;
}

int TRDItemResizer::ItemSpacing() const
{
    const auto* rect = dynamic_cast<const TRDRectItemInfo*>(Item);
    return rect ? rect->Spacing : 0;
}

void TRDItemResizer::DragTo(Qt::KeyboardModifiers shift, int x, int y, int hOffset, int vOffset)
{
    if (!DrawItem)
        return;
    const int w = DrawItem->Width, h = DrawItem->Height;
    TRDResizeRect& r = DragRect;
    // The rectangle is built anew from the item's size on every call, so moves do not add up and
    // pressing or releasing Ctrl or Shift during a drag takes full effect at the next move.
    r = TRDResizeRect{0, 0, w, h};
    const int px = x + hOffset - GrabX - DrawItem->Left;
    const int py = y + vOffset - GrabY - DrawItem->Top;
    bool movedLeft = false, movedTop = false, movedRight = false, movedBottom = false;
    switch (Handle) {
    case 0: movedLeft = movedTop = true; break;
    case 1: movedRight = movedTop = true; break;
    case 2: movedRight = movedBottom = true; break;
    case 3: movedLeft = movedBottom = true; break;
    case 4: movedTop = true; break;
    case 5: movedRight = true; break;
    case 6: movedBottom = true; break;
    default: movedLeft = true; break;
    }
    if (movedLeft)
        r.Left = px;
    if (movedRight)
        r.Right = px;
    if (movedTop)
        r.Top = py;
    if (movedBottom)
        r.Bottom = py;
    // At least 2 pixels each way.
    if (r.Left >= r.Right - 1) {
        // The dragged side gives way, not the one opposite: on a width of 100, a left side pulled
        // to 150 stops at 98.
        if (movedLeft)
            r.Left = r.Right - 2;
        else if (movedRight)
            r.Right = r.Left + 2;
    }
    if (r.Top >= r.Bottom - 1) {
        if (movedTop)
            r.Top = r.Bottom - 2;
        else if (movedBottom)
            r.Bottom = r.Top + 2;
    }
    const bool ctrl = shift & Qt::ControlModifier;
    // The opposite side mirrors the dragged one: on a width of 100, a left side at -10 puts the
    // right at 110. Dragged past the centre, the sides change places (left 60, right 40), so code
    // that reads DragRect must not count on their order.
    if (ctrl) {
        if (movedLeft)
            r.Right = w - r.Left;
        if (movedTop)
            r.Bottom = h - r.Top;
        if (movedRight)
            r.Left = w - r.Right;
        if (movedBottom)
            r.Top = h - r.Bottom;
    }
    // The middle handles (4 to 7) change one direction freely unless Shift is held; corners go on
    // to the proportions in any case.
    if (!(shift & Qt::ShiftModifier) && Handle > 3)
        return;
    // Proportions are those of the picture itself: the spacing around it
    // takes no part in them and is added back to the following side.
    const int spacing = ItemSpacing();
    // An item that is all spacing has no proportions, and going on would divide by zero.
    const int w0 = w - 2 * spacing, h0 = h - 2 * spacing;
    if (w0 < 1 || h0 < 1)
        return;
    // The larger ratio decides and the other direction follows. An item of 110 by 60 with spacing
    // 5 has a picture of 100 by 50; its corner dragged to 210 by 60 gives ratios 2 and 1, so the
    // height becomes 2 * 50 + 10 = 110. A side smaller than its spacing counts as ratio 0.
    const double rw = std::max(0.0, double(r.Right - r.Left - 2 * spacing) / w0);
    const double rh = std::max(0.0, double(r.Bottom - r.Top - 2 * spacing) / h0);
    if (rw > rh)
        ResizeSpanTo(r.Top, r.Bottom, int(std::nearbyint(rw * h0)) + 2 * spacing, ctrl, movedTop);
    else
        ResizeSpanTo(r.Left, r.Right, int(std::nearbyint(w0 * rh)) + 2 * spacing, ctrl, movedLeft);
}

QRect TRDItemResizer::DragRectAt(int hOffset, int vOffset) const
{
    if (!DrawItem)
        return QRect();
    const int x = DrawItem->Left - hOffset, y = DrawItem->Top - vOffset;
    // A Ctrl drag past the centre leaves left beyond right, hence the minimum and maximum. QRect
    // takes its second corner as inclusive, hence the -1.
    return QRect(QPoint(x + std::min(DragRect.Left, DragRect.Right), y + std::min(DragRect.Top, DragRect.Bottom)),
                 QPoint(x + std::max(DragRect.Left, DragRect.Right) - 1,
                        y + std::max(DragRect.Top, DragRect.Bottom) - 1));
}

QRect TRDItemResizer::HandlesArea(int hOffset, int vOffset) const
{
    if (!DrawItem)
        return QRect();
    // The 6 pixels are the 3 a mark may stand outside the box plus the 3 it reaches beyond its own
    // centre, so the area holds for marks inside and outside alike.
    return QRect(DrawItem->Left - hOffset - 6, DrawItem->Top - vOffset - 6, Width + 12, Height + 12);
}

void TRDItemResizer::DrawDragRect(TCanvas& canvas, int hOffset, int vOffset) const
{
    if (!DrawItem)
        return;
    QPainter& painter = canvas.Painter();
    painter.save();
    ResizeInverting(painter);
    const int x = DrawItem->Left - hOffset, y = DrawItem->Top - vOffset;
    ResizeOutline(painter, x + DragRect.Left, y + DragRect.Top, x + DragRect.Right, y + DragRect.Bottom, Qt::white,
                  DottedPixels);
    painter.restore();
}

void TRDItemResizer::EndDrag()
{
    // The button's release after Escape comes here too: the size then stays as it was, and the
    // flags are cleared for the next press.
    if (!Cancelled) {
        Width = DragRect.Right - DragRect.Left;
        Height = DragRect.Bottom - DragRect.Top;
    }
    Dragging = false;
    Cancelled = false;
}

void TRDItemResizer::CancelDrag()
{
    Dragging = false;
    // Cancelled stays set until the button is released, so that MouseUp can tell that release from
    // an ordinary one.
    Cancelled = true;
}

// ======== the editing document ========

int TRDEditRDData::SingleSelectedItem()
{
    if (SelStartNo < 0 || SelEndNo < 0 || ItemCount() == 0)
        return -1;
    int first = -1, firstOffs = 0, last = -1, lastOffs = 0;
    GetSelBoundsItems(first, firstOffs, last, lastOffs, true);
    if (first < 0 || last < 0 || first >= ItemCount() || last >= ItemCount())
        return -1;
    // A selection that begins at the very end of one item selects nothing of it, so it counts as
    // beginning at the start of the next. The end is treated the same way, moving back to the item
    // before.
    if (firstOffs >= EndOffsetOf(first) && first + 1 < ItemCount()) {
        ++first;
        firstOffs = StartOffsetOf(first);
    }
    if (lastOffs <= StartOffsetOf(last) && last > 0) {
        --last;
        lastOffs = EndOffsetOf(last);
    }
    // The selection must run from the item's start to its end. The last test turns away an empty
    // selection in an item whose start and end offsets are the same.
    if (first != last || firstOffs != StartOffsetOf(first) || lastOffs != EndOffsetOf(first)
        || firstOffs == lastOffs)
        return -1;
    return first;
}

int TRDEditRDData::SelectedResizableDrawItem()
{
    const int itemNo = SingleSelectedItem();
    if (itemNo < 0)
        return -1;
    const TCustomRDItemInfo* item = ItemAt(itemNo);
    // Text items have style numbers from 0 up and get no handles; the other items are asked
    // whether they want them.
    if (item->StyleNo >= 0 || !item->GetBoolValue(7))
        return -1;
    return FirstDrawItemOfItem(itemNo);
}

void TRDEditRDData::InvalidateResizer()
{
    if (ItemResizer && ResizerValid())
        InvalidateRect(ItemResizer->HandlesArea(GetHOffset(), GetVOffset()));
}

bool TRDEditRDData::ResizerValid()
{
    if (!ItemResizer)
        return false;
    const int d = ItemResizer->DrawItemIndex;
    // The stored pointer is first compared with the list's entry at its index and read only once
    // they match, because a format may have freed the draw item. Keep this order.
    if (d < 0 || d >= DrawItems.Count() || DrawItems[d] != ItemResizer->DrawItem)
        return false;
    const int itemNo = ItemResizer->DrawItem->ItemNo;
    return itemNo >= 0 && itemNo < ItemCount() && ItemAt(itemNo) == ItemResizer->Item;
}

void TRDEditRDData::RefreshItemResizer()
{
    if (State & dsStyleApplying)
        return;
    // The old resizer goes before the tests below, so whichever of them returns early leaves the
    // document without handles.
    if (ItemResizer) {
        // Its draw item may be gone already: the whole window is repainted.
        if (ResizerValid())
            InvalidateResizer();
        else
            InvalidateControl();
        ItemResizer.reset();
    }
    TCustomRichDocEdit* editor = Editor();
    if (!editor)
        return;
    // The flag is read from the outermost document, so a document nested in another follows its
    // root's setting.
    if (editor->ReadOnly() && !(GetAbsoluteRootData()->GetControlFlags() & ResizeReadOnlyFlag))
        return;
    if (editor->EditorOptions & rdoNoImageResize)
        return;
    const int d = SelectedResizableDrawItem();
    if (d < 0)
        return;
    TRDDrawLineInfo* drawItem = DrawItems[d];
    TCustomRDItemInfo* item = ItemAt(drawItem->ItemNo);
    if (ParaHasOption(item->ParaNo, rdpaoReadOnly))
        return;
    ItemResizer = std::make_unique<TRDItemResizer>(drawItem, d, item);
    if (item->GetBoolValue(8))
        ItemResizer->HandlesOutside = true;
    InvalidateResizer();
}

void TRDEditRDData::CheckItemResizer()
{
    // A drag in progress keeps its resizer while its draw item stands.
    if (ResizerValid() && (ItemResizer->Dragging || SelectedResizableDrawItem() == ItemResizer->DrawItemIndex))
        return;
    // Also reached when there is no resizer at all, as ResizerValid() is false then; this is how
    // handles first appear.
    RefreshItemResizer();
}

bool TRDEditRDData::ResizerHandleAt(int x, int y, int& handle)
{
    return ResizerValid() && ItemResizer->HandleAt(x, y, handle, GetHOffset(), GetVOffset());
}

void TRDEditRDData::DrawOverlay(TCanvas& canvas, int dx, int lastDrawItem, int firstDrawItem, int dy)
{
    TRichDocRDData::DrawOverlay(canvas, dx, lastDrawItem, firstDrawItem, dy);
    if (!ResizerValid())
        return;
    ItemResizer->DrawHandles(canvas, dx, dy);
    if (ItemResizer->Dragging && XorLineShown)
        ItemResizer->DrawDragRect(canvas, dx, dy);
}

void TRDEditRDData::XorDraw()
{
    if (!ItemResizer || !ItemResizer->Dragging) {
        TRichDocRDData::XorDraw();
        return;
    }
    // The rectangle is painted over the document by DrawOverlay: showing or
    // hiding it repaints the place it covers.
    XorLineShown = !XorLineShown;
    // The area comes from DragRect as it is now, so the rectangle has to be hidden before DragRect
    // changes and shown again afterwards, as MouseMove does.
    if (ResizerValid())
        InvalidateRect(ItemResizer->DragRectAt(GetHOffset(), GetVOffset()).adjusted(-1, -1, 1, 1));
}

void TRDEditRDData::MouseDown(Qt::MouseButton button, TRDShiftState shift, int x, int y)
{
    // StartDrag is part of the condition: a left press beside the handles changes nothing and goes
    // on to the base class like any other press.
    if (button == Qt::LeftButton && ResizerValid()
        && ItemResizer->StartDrag(x, y, GetHOffset(), GetVOffset())) {
        XorDraw();
        SetCursor(TRDItemResizer::crCross);
        Editor()->ResizeDragStarted();
        return;
    }
    TRichDocRDData::MouseDown(button, shift, x, y);
}

void TRDEditRDData::MouseMove(TRDShiftState shift, int x, int y)
{
    if (ItemResizer && ItemResizer->Dragging && ResizerValid()) {
        if (XorLineShown)
            XorDraw();
        ItemResizer->DragTo(shift.Keys, x, y, GetHOffset(), GetVOffset());
        XorDraw();
        // The viewer's auto-scroll timer, started by the press, moves the
        // document while the mouse is outside and brings the drag along.
        return;
    }
    int handle = 0;
    if (!(State & dsMouseSelecting) && ResizerHandleAt(x, y, handle)) {
        SetCursor(TRDItemResizer::GetHandleCursor(handle));
        return;
    }
    TRichDocRDData::MouseMove(shift, x, y);
}

void TRDEditRDData::MouseUp(Qt::MouseButton button, TRDShiftState shift, int x, int y)
{
    if (ItemResizer && (ItemResizer->Dragging || ItemResizer->Cancelled)) {
        // Kept before EndDrag clears the flag. After Escape it is false: the release is used up
        // here without resizing, since its press never reached the base class either.
        const bool dragged = ItemResizer->Dragging;
        if (dragged && XorLineShown)
            XorDraw();
        ItemResizer->EndDrag();
        Editor()->ResizeDragEnded();
        if (!dragged)
            return;
        SetNormalCursor();
        ResizeItem(ItemResizer->ItemIndex, ItemResizer->Width, ItemResizer->Height);
        return;
    }
    TRichDocRDData::MouseUp(button, shift, x, y);
}

bool TRDEditRDData::CancelItemResize()
{
    if (!ItemResizer || !ItemResizer->Dragging)
        return false;
    // Hidden while Dragging is still set, because XorDraw passes to the base class once it is
    // cleared.
    if (XorLineShown)
        XorDraw();
    ItemResizer->CancelDrag();
    SetNormalCursor();
    return true;
}

void TRDEditRDData::ResizeItem(int itemNo, int width, int height)
{
    if (itemNo < 0 || itemNo >= ItemCount())
        return;
    TCustomRDItemInfo* item = ItemAt(itemNo);
    // The handles frame the spacing as well, while the item stores its size without it: 110 with
    // spacing 5 on both sides gives 100.
    if (const auto* rect = dynamic_cast<const TRDRectItemInfo*>(item)) {
        width -= 2 * rect->Spacing;
        height -= 2 * rect->Spacing;
    }
    width = std::max(width, 1);
    height = std::max(height, 1);
    TCustomRichDocEdit* editor = Editor();
    // Asked before the group is opened, so a refused change leaves no empty undo step behind.
    if (!editor || !editor->CanChange(false))
        return;
    BeginUndoGroup(rdutModifyItem, true);
    SetUndoGroupMode(true);
    try {
        if (dynamic_cast<TRDControlItemInfo*>(item)) {
            ResizeControlRecorded(itemNo, width, true, height);
        } else {
            const int sectionWidth = BeginItemModify(itemNo);
            if (dynamic_cast<TRDRectItemInfo*>(item)) {
                SetExtraIntPropertyRecorded(itemNo, 4, height);
                SetExtraIntPropertyRecorded(itemNo, 3, width);
            }
            EndItemModify(itemNo, sectionWidth);
        }
    } catch (...) {
        // Group mode has to end on failure too; left on, it would draw later edits into this undo
        // group.
        SetUndoGroupMode(false);
        throw;
    }
    SetUndoGroupMode(false);
    DoChange(true);
    // A nested document reports the resize to the root's editor, with itself as the document that
    // itemNo belongs to; without a root editor its own one is told.
    auto* root = dynamic_cast<TRDEditRDData*>(GetAbsoluteRootData());
    TCustomRichDocEdit* top = root && root->Editor() ? root->Editor() : editor;
    if (top->OnItemResize)
        top->OnItemResize(top, this, itemNo, -1, -1);
}
