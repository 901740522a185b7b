/*
 * Keeps the keyboard focus of a document control and paints its overlay and error text. The base
 * class's FocusedItemNo is an item of this document, while FocusedItemData and this class's own
 * FocusedItemNo name the focused item itself, which may lie in a nested document. FocusedItem
 * checks that pair before an item is taken from it. FocusRects derives the dotted frame from the
 * same fields, and MoveFocus walks the focus through the items and on to the next widget.
 */
#include "viewer/RDCtrlData.h"

#include <exception>

#include <QtGui/QPaintEngine>
#include <QtGui/QPainter>
#include <QtWidgets/QWidget>

#include "Graphics.h"
#include "PixelDrawing.h"
#include "document/RDItem.h"

TRDControlData::TRDControlData() = default;

namespace {

// The focused item, when the pair still names one.
TCustomRDItemInfo* FocusedItem(TCustomRDFormattedData* data, int itemNo)
{
    return data && itemNo >= 0 && itemNo < data->ItemCount() ? data->ItemAt(itemNo) : nullptr;
}

} // namespace

// Gives the old item ClearFocus and stores the new place; telling the new item and repainting are
// left to the caller. For item 2 of a document nested in item 5 of this one, itemNo is 5 and
// subItemNo is 2.
void TRDControlData::SetFocusedItem(int itemNo, TCustomRDFormattedData* data, int subItemNo)
{
    if (TCustomRDItemInfo* item = FocusedItem(FocusedItemData, FocusedItemNo))
        item->ClearFocus();
    TCustomRDFormattedData::FocusedItemNo = itemNo;
    FocusedItemNo = subItemNo;
    FocusedItemData = data;
}

void TRDControlData::ClearFormatting()
{
    // The pair is dropped without a call to the item. The base class's FocusedItemNo is not
    // touched here, as MoveFocus takes its starting point from it.
    if (DrawItems.Count() > 0) {
        FocusedItemNo = -1;
        FocusedItemData = nullptr;
    }
    TCustomRDFormattedData::ClearFormatting();
}

void TRDControlData::Deselect(TCustomRDItemInfo* keep, bool notify)
{
    if (State & dsDeselecting)
        return;
    {
        const TRDStateBits deselecting(State, dsDeselecting);
        if (TCustomRDItemInfo* item = FocusedItem(FocusedItemData, FocusedItemNo))
            item->ClearFocus();
        TCustomRDFormattedData::FocusedItemNo = -1;
        FocusedItemNo = -1;
        FocusedItemData = nullptr;
    }
    TCustomRDFormattedData::Deselect(keep, notify);
}

void TRDControlData::SetChosenItem(TCustomRDItemInfo* item)
{
    if (item == GetChosenItem())
        return;
    if (!item) {
        TCustomRDFormattedData::SetChosenItem(nullptr);
        return;
    }
    Deselect(item, true);
    TCustomRDFormattedData::SetChosenItem(item);
    DoSelect();
}

void TRDControlData::ActivateFocusedItem()
{
    TCustomRDItemInfo* item = FocusedItem(FocusedItemData, FocusedItemNo);
    if (item == nullptr)
        return;
    // A link is followed from the keyboard as a click follows it: the
    // control's jump event, with the link's number.
    if (item->GetBoolValueEx(2, GetRDStyle())) {
        // With FirstJumpNo 100 and JumpIndex 3 the event gets 103; without a handler nothing
        // happens, and Execute is not tried.
        if (HasJumpHandler())
            DoJump(GetAbsoluteRootData()->FirstJumpNo + item->JumpIndex);
        return;
    }
    item->Execute(FocusedItemData);
}

void TRDControlData::FocusClickedItem(TCustomRDFormattedData* data, int itemNo)
{
    if (TabNavigation == TRDTabNavigationType::rdtnNone || !data || itemNo < 0 || itemNo >= data->ItemCount())
        return;
    // A nested document's item is focused where the root's focus already stands.
    SetFocusedItem(data == this ? itemNo : TCustomRDFormattedData::FocusedItemNo, data, itemNo);
    data->ItemAt(itemNo)->Focusing();
    InvalidateFocusRects();
}

std::vector<QRect> TRDControlData::FocusRects()
{
    std::vector<QRect> rects;
    auto* data = FocusedItemData;
    TCustomRDItemInfo* item = FocusedItem(data, FocusedItemNo);
    if (item == nullptr || !item->GetBoolValueEx(5, GetRDStyle()))
        return rects;
    int ox = 0, oy = 0, mx = 0, my = 0;
    data->GetOrigin(ox, oy);
    GetOrigin(mx, my);
    const int dx = ox - GetHOffset() - mx, dy = oy - GetVOffset() - my;
    // An item broken over several lines has consecutive draw items, each with a rectangle of its
    // own.
    for (int d = data->FirstDrawItemOfItem(FocusedItemNo);
         d >= 0 && d < data->DrawItems.Count() && data->DrawItems[d]->ItemNo == FocusedItemNo; ++d) {
        const TRDDrawLineInfo* di = data->DrawItems[d];
        rects.emplace_back(di->Left + dx - 1, di->Top + dy - 1, di->Width + 2, di->Height + 2);
    }
    return rects;
}

void TRDControlData::DrawFocusRects(TCanvas& canvas, QPoint origin)
{
    const std::vector<QRect> rects = FocusRects();
    if (rects.empty())
        return;
    QPainter& painter = canvas.Painter();
    painter.save();
    // Inverted, as a second frame at the same place would take it off again;
    // on the rectangles' outermost pixels, which a repaint of the rectangles
    // paints again at any device pixel ratio.
    if (painter.paintEngine() && painter.paintEngine()->hasFeature(QPaintEngine::RasterOpModes))
        painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    for (const QRect& r : rects)
        DrawPixelFrame(painter, r.translated(-origin), Qt::white, DottedPixels);
    painter.restore();
}

void TRDControlData::InvalidateFocusRects()
{
    // The rectangles come from the focus as it stands now: call this before a change to wipe the
    // old frame and after it to show the new one.
    for (const QRect& r : FocusRects())
        InvalidateRect(r);
}

void TRDControlData::DrawOverlay(TCanvas& canvas, int dx, int, int, int dy)
{
    // dx, dy: the document point at the canvas's (0, 0).
    DrawFocusRects(canvas, QPoint(dx - GetHOffset(), dy - GetVOffset()));
    // The drop caret of a drag over the control, in client coordinates.
    if (TRDDragDropCaretInfo* caret = GetDragDropCaret(); caret && caret->RDData) {
        QPainter& painter = canvas.Painter();
        painter.save();
        // Client to canvas coordinates: with a scroll offset of 50 and dx 80, client x 40 lands at
        // 40 + 50 - 80 = 10.
        painter.translate(GetHOffset() - dx, GetVOffset() - dy);
        DrawDragDropCaret(canvas, false);
        painter.restore();
    }
}

void TRDControlData::MoveFocus(bool backward, QWidget* fromControl)
{
    QWidget* control = FocusControl();
    // The second round comes only when an item had the focus and neither a next item nor another
    // widget took it; the focus fields are -1 by then, so the search starts over and can wrap
    // round.
    for (int round = 0; round < 2; ++round) {
        // 1. A move this document asked to skip.
        if (State & dsSkipFocusMove) {
            State &= ~dsSkipFocusMove;
            return;
        }
        // 2. The focus came from another window.
        if (fromControl != nullptr && control != nullptr && fromControl->window() != control->window())
            return;
        // Without fromControl the call only gives a first focus; to move on from a focused item,
        // fromControl must be set.
        TCustomRDItemInfo* focused = FocusedItem(FocusedItemData, FocusedItemNo);
        // 3. An item has the focus already.
        if (focused != nullptr && fromControl == nullptr)
            return;
        int current = TCustomRDFormattedData::FocusedItemNo;
        if (current >= ItemCount())
            current = -1;
        // 4. Start from the item that holds fromControl.
        if (fromControl != nullptr) {
            int holder = -1;
            if (current >= 0 && ItemAt(current)->OwnsControl(fromControl))
                holder = current;
            else
                holder = IndexOfControl(fromControl);
            if (holder >= 0) {
                InvalidateFocusRects();
                TCustomRDData* top = this;
                int topItemNo = holder;
                // The item may point top and topItemNo into a nested document; on false both are
                // set back, as the call may have changed them.
                if (!ItemAt(holder)->AdjustFocusToControl(fromControl, top, topItemNo)) {
                    top = this;
                    topItemNo = holder;
                }
                SetFocusedItem(holder, dynamic_cast<TCustomRDFormattedData*>(top), topItemNo);
                current = holder;
                InvalidateFocusRects();
            }
        }
        // 5. The next item that takes the focus.
        const bool hadFocus = FocusedItem(FocusedItemData, FocusedItemNo) != nullptr;
        // The old frame can only be found while the fields still name the old item.
        InvalidateFocusRects();
        if (TCustomRDItemInfo* item = FocusedItem(FocusedItemData, FocusedItemNo))
            item->ClearFocus();
        // Items that hold documents are asked too: the focus may go into them.
        TCustomRDData* foundData = nullptr;
        int found = -1;
        FindNextFocusableItem(current, !backward, foundData, found);
        if (foundData == nullptr)
            found = -1;
        // The item of this document that holds the found one.
        int holder = found;
        // Climbs from the found document to this one, with GetParentInfo turning holder into the
        // number of the item that contains d: item 2 of a document inside item 5 gives holder 2,
        // then 5. If the parents run out first, holder is -1 and the find is dropped.
        for (TCustomRDData* d = foundData; found >= 0 && d != nullptr && d->GetSourceData() != GetSourceData();) {
            std::unique_ptr<TRDLocation> location;
            d->GetParentInfo(holder, location);
            d = d->GetAbsoluteParentData();
            if (d == nullptr)
                holder = -1;
        }
        auto* target = dynamic_cast<TCustomRDFormattedData*>(foundData);
        if (holder < 0 || target == nullptr)
            found = -1;
        if (found < 0) {
            TCustomRDFormattedData::FocusedItemNo = -1;
            FocusedItemNo = -1;
            FocusedItemData = nullptr;
        }
        // 6. Nothing to focus here: the control itself takes the focus.
        if (found < 0 && !hadFocus && fromControl != control) {
            if (control != nullptr)
                control->setFocus(backward ? Qt::BacktabFocusReason : Qt::TabFocusReason);
            return;
        }
        // 7. The found item gets the focus and is shown.
        if (found >= 0) {
            // holder counts in this document and found in target; the two are equal when the item
            // is not nested.
            TCustomRDFormattedData::FocusedItemNo = holder;
            FocusedItemNo = found;
            FocusedItemData = target;
            target->ItemAt(found)->Focusing();
            InvalidateFocusRects();
            const int d = target->FirstDrawItemOfItem(found);
            if (d >= 0 && d < target->DrawItems.Count()) {
                const TRDDrawLineInfo* di = target->DrawItems[d];
                // Draw items are in target's own coordinates, so target is asked to scroll; only
                // the first one is brought into view.
                target->ScrollRectIntoView(di->Left, di->Top, di->Width, di->Height);
            }
            return;
        }
        // 8. Past the last item: the next widget of the window's tab order.
        if (control != nullptr) {
            // The focus chain is a ring, so coming back to control ends the search.
            for (QWidget* w = backward ? control->previousInFocusChain() : control->nextInFocusChain();
                 w != nullptr && w != control; w = backward ? w->previousInFocusChain() : w->nextInFocusChain()) {
                // Widgets inside the control are reached through its items, which were asked
                // above.
                if (control->isAncestorOf(w) || w->window() != control->window())
                    continue;
                if ((w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && w->isVisible()) {
                    w->setFocus(backward ? Qt::BacktabFocusReason : Qt::TabFocusReason);
                    return;
                }
            }
        }
        if (!hadFocus)
            return;
        fromControl = control;
    }
}

// Paints background and document shifted to the top left corner of clip. An exception is caught
// here and its text drawn instead of being passed on to the caller; the result is true when
// painting failed, not when it succeeded.
bool TRDControlData::PaintBuffered(TCanvas& canvas, const QRect& clip)
{
    QPainter& painter = canvas.Painter();
    QString error;
    bool failed = false;
    painter.save();
    painter.setClipRect(clip, Qt::IntersectClip);
    painter.translate(clip.topLeft());
    try {
        PaintBufferedBackground(canvas, clip);
        PaintBufferedDocument(canvas, clip);
    } catch (const std::exception& e) {
        failed = true;
        error = QString::fromUtf8(e.what());
    } catch (...) {
        failed = true;
        error = QStringLiteral("unknown failure");
    }
    painter.restore();
    // Set on each call, so a paint that succeeds clears the last error.
    LastPaintError = error;
    if (failed) {
        TFont font;
        font.Name = QStringLiteral("Arial");
        font.Size = 10;
        font.Color = clRed;
        painter.save();
        painter.setFont(font.ToQFont());
        painter.setPen(ToQColor(clRed));
        painter.setBackgroundMode(Qt::OpaqueMode);
        painter.setBackground(QColor(Qt::white));
        const QString text = QStringLiteral("Error:") + error;
        // drawText takes the baseline; with the ascent as y the top of the text stands at 0.
        painter.drawText(QPoint(0, painter.fontMetrics().ascent()), text);
        painter.restore();
    }
    return failed;
}
