// The formatted document and the mouse: selection by characters, words,
// paragraphs and lines, hypertext hover and jumps, checkpoints that scroll
// into view, the XOR drag line and item capture of tables, and the start of
// a drag of the selection with its drop caret.

#include "layout/CRDFData.h"

#include <algorithm>
#include <unordered_map>
#include <utility>
#include <vector>

#include <QtCore/QMimeData>
#include <QtGui/QCursor>
#include <QtGui/QDrag>
#include <QtGui/QGuiApplication>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

#include "Cursors.h"
#include "PixelDrawing.h"
#include "document/RDHost.h"
#include "document/RDItem.h"
#include "styles/RDStyle.h"
#include "text/RDTextCanvas.h"
#include "text/RDTextMeasure.h"
#include "core/RDUnicode.h"

namespace {

// A style sheet whose LineSelectCursor has this value turns off line selection from the left
// margin: MouseDown and MouseMove both compare against it.
constexpr int16_t crNone = -1;
constexpr int16_t crArrow = -2;

// Kept as a static inside the function so that it exists from the first use on, and returned by
// reference so that SetRDDragExec can exchange it in place.
TRDDragExec& DragExec()
{
    static TRDDragExec exec;
    return exec;
}

// Earlier position first: by draw item, then offset.
bool Before(int d1, int o1, int d2, int o2) { return d1 < d2 || (d1 == d2 && o1 < o2); }

} // namespace

// ---- the drag loop ----

TRDDragExec SetRDDragExec(TRDDragExec exec)
{
    // The previous loop goes back to the caller, who can install it again later. An empty one
    // makes RunRDDragExec use the loop of Qt.
    return std::exchange(DragExec(), std::move(exec));
}

// Takes over data on each path: an installed loop receives it, a refused start deletes it, and
// otherwise the QDrag owns it. The caller must not touch data afterwards.
Qt::DropAction RunRDDragExec(QWidget* source, QMimeData* data, Qt::DropActions allowed)
{
    if (DragExec())
        return DragExec()(source, data, allowed);
    // The button came up before the loop could start: that was a click.
    if (!source || !(QGuiApplication::mouseButtons() & Qt::LeftButton)) {
        // No QDrag owns the data yet, so it has to be freed here.
        delete data;
        return Qt::IgnoreAction;
    }
    // The QDrag is not deleted here: Qt disposes of it once the drag has ended. It has to live on
    // the heap for that.
    auto* drag = new QDrag(source);
    drag->setMimeData(data);
    // Copy is the action proposed by default; a move has to be asked for by the user or the target
    // and be among the allowed actions.
    const Qt::DropAction action = drag->exec(allowed, Qt::CopyAction);
    return action;
}

// ---- selecting info ----

void TRDSelectingInfo::Reset(uint8_t state)
{
    // The moving end starts as a copy of the anchor, so the first call of ExtendSelectionTo
    // compares the mouse with the place and word of the press.
    MovingOffs = AnchorOffs;
    MovingDrawNo = AnchorDrawNo;
    MovingWordStart = AnchorWordStart;
    MovingWordEnd = AnchorWordEnd;
    if (state == rdsisParagraphs) {
        AnchorState = MovingState = rdsisParagraphs;
    } else {
        AnchorState = state;
        // The moving end starts in the word state even when the anchor goes by characters, so it
        // snaps to whole words until it is moved back inside one.
        MovingState = rdsisInsideWord;
    }
}

// ---- selection by the mouse ----

void TCustomRDFormattedData::GetSelStartDraw(int& drawNo, int& offset)
{
    DataSelectionExists(true, false);
    drawNo = SelStartNo;
    offset = SelStartOffs;
}

// Compares draw positions in document order. With a selection from item 2, offset 3 to item 4,
// offset 1, the position (2, 3) counts when inclusive is set and does not when it is clear; (3, 1)
// counts either way.
bool TCustomRDFormattedData::PointInSelection(int d, int o, bool inclusive)
{
    int s = -1, so = 0, e = -1, eo = 0;
    GetSelBoundsDraw(s, so, e, eo, true);
    // No selection, or no draw item at the point, means the point is outside.
    if (s < 0 || e < 0 || d < 0)
        return false;
    if (inclusive)
        return !Before(d, o, s, so) && !Before(e, eo, d, o);
    return Before(s, so, d, o) && Before(d, o, e, eo);
}

// Item positions are first turned into draw positions, because the selection is kept in those. A
// position that no draw item shows, left at d = -1, is outside.
bool TCustomRDFormattedData::ItemPosInSelection(int itemNo, int offset, bool inclusive)
{
    int o = -1, d = -1;
    ItemPosToDrawPos(itemNo, offset, o, d);
    return d >= 0 && PointInSelection(d, o, inclusive);
}

// True only strictly inside a word: the characters on both sides of the offset must not be
// delimiters. A word's own edges do not count, so a press there does not take the word as its
// anchor.
bool TCustomRDFormattedData::PointInWord(int d, int o)
{
    if (d < 0 || d >= DrawItems.Count() || StyleOfDrawItem(d) < 0)
        return false;
    const TRDDrawLineInfo* di = DrawItems[d];
    // Offset 1 stands before the first character of the draw item and Length + 1 after the last.
    // Both are refused, so a word that wraps over two lines is treated as a separate piece on
    // each.
    if (o <= 1 || o >= di->Length + 1)
        return false;
    const QByteArray& text = TextOfItem(di->ItemNo);
    const uint8_t flags = ItemOptionsOf(di->ItemNo);
    // Draw offset o stands before character Offs + o - 1 of the item.
    const int at = di->Offs + o - 1;
    return !IsDelimiterAt(text, at - 1, flags, di->ItemNo) && !IsDelimiterAt(text, at, flags, di->ItemNo);
}

// Finds the word around offset o, as draw offsets, without leaving draw item d. The caller has
// checked PointInWord. For "one two" with Offs 1 and o = 6, start stops at 5, as character 4 is
// the space, and end runs to 8, just after the last character. Note that end comes before start in
// the arguments.
void TCustomRDFormattedData::WordBounds(int d, int o, int& end, int& start)
{
    const TRDDrawLineInfo* di = DrawItems[d];
    const QByteArray& text = TextOfItem(di->ItemNo);
    const uint8_t flags = ItemOptionsOf(di->ItemNo);
    auto delimiter = [&](int drawChar) { return IsDelimiterAt(text, di->Offs + drawChar - 1, flags, di->ItemNo); };
    start = o - 1;
    while (start >= 2 && !delimiter(start - 1))
        --start;
    // Raises the 0 that o = 1 would give, so that start remains a valid draw offset.
    start = std::max(start, 1);
    end = o;
    while (end <= di->Length && !delimiter(end))
        ++end;
}

// SelStart is the anchor and SelEnd the moving end, so SelEnd may come first in the document. An
// empty selection counts as forward.
bool TCustomRDFormattedData::SelectionIsForward() const
{
    return SelStartNo < SelEndNo || (SelStartNo == SelEndNo && SelEndOffs >= SelStartOffs);
}

// The loop begins after the first selected draw item: that item starting a paragraph is no
// crossing, while a later one doing so is.
bool TCustomRDFormattedData::SelectionCrossesParagraph()
{
    int s = -1, so = 0, e = -1, eo = 0;
    GetSelBoundsDraw(s, so, e, eo, true);
    for (int k = s + 1; s >= 0 && k <= e; ++k)
        if (DrawItemStartsParagraph(k))
            return true;
    return false;
}

// Moves both ends out to the edges of their lines and keeps the direction. If the anchor's line
// holds draw items 4 to 6 and the end lies above in a line of items 1 to 2, the selection runs
// from the end of 6 back to the start of 1. Bounds that are out of range are left as they are.
void TCustomRDFormattedData::WidenSelectionToLines(bool fromAnchorOnly)
{
    if (SelStartNo < 0 || SelStartNo >= DrawItems.Count())
        return;
    bool forward = true;
    // The selection is first collapsed to the anchor, so a press in the margin takes exactly the
    // anchor's line, whatever the end was.
    if (fromAnchorOnly) {
        SelEndNo = SelStartNo;
        SelEndOffs = SelStartOffs;
    } else {
        if (SelEndNo < 0 || SelEndNo >= DrawItems.Count())
            return;
        forward = SelectionIsForward();
    }
    int first = 0, last = 0;
    GetLineBounds(SelStartNo, first, last);
    SelStartNo = forward ? first : last;
    SelStartOffs = forward ? DrawItemStartOffset(first) : DrawItemEndOffset(last);
    GetLineBounds(SelEndNo, first, last);
    SelEndNo = forward ? last : first;
    SelEndOffs = forward ? DrawItemEndOffset(last) : DrawItemStartOffset(first);
}

// Moves both ends out to paragraph edges and keeps the direction. With paragraphs starting at draw
// items 0, 3 and 7 of 9, a selection from 4 to 7 becomes 3 to 8; made backwards, it runs from the
// end of 8 to the start of 3.
void TCustomRDFormattedData::WidenSelectionToParagraphs(bool onlyWhenCrossing)
{
    // A bare caret is not widened, or a simple click would select its whole paragraph.
    if (SelStartNo < 0 || SelEndNo < 0 || (SelStartNo == SelEndNo && SelStartOffs == SelEndOffs))
        return;
    if (onlyWhenCrossing && !SelectionCrossesParagraph())
        return;
    const int count = DrawItems.Count();
    // Stops at item 0 even if that item is not marked as starting a paragraph; paraLast likewise
    // stops at the last item.
    auto paraFirst = [&](int d) {
        while (d > 0 && !DrawItemStartsParagraph(d))
            --d;
        return d;
    };
    auto paraLast = [&](int d) {
        while (d + 1 < count && !DrawItemStartsParagraph(d + 1))
            ++d;
        return d;
    };
    if (SelectionIsForward()) {
        SelStartNo = paraFirst(SelStartNo);
        SelStartOffs = DrawItemStartOffset(SelStartNo);
        SelEndNo = paraLast(SelEndNo);
        SelEndOffs = DrawItemEndOffset(SelEndNo);
    } else {
        SelStartNo = paraLast(SelStartNo);
        SelStartOffs = DrawItemEndOffset(SelStartNo);
        SelEndNo = paraFirst(SelEndNo);
        SelEndOffs = DrawItemStartOffset(SelEndNo);
    }
}

// Takes document coordinates, so callers add the scroll offsets first. Moves SelEnd to the point,
// and SelStart where the word or paragraph mode needs it. Returns whether any bound changed, by
// which MouseMove decides whether to repaint.
bool TCustomRDFormattedData::ExtendSelectionTo(int x, int y)
{
    const int s0 = SelStartNo, so0 = SelStartOffs, e0 = SelEndNo, eo0 = SelEndOffs;
    auto changed = [&] { return s0 != SelStartNo || so0 != SelStartOffs || e0 != SelEndNo || eo0 != SelEndOffs; };
    int d = -1, o = -1;
    FindDrawItemAtPos(x, y, false, o, d);
    if (d < 0)
        return false;
    // Without selecting info the selection goes by single characters, and the anchor stays where
    // the press put it.
    if (!SelectingInfo) {
        SelEndNo = d;
        SelEndOffs = o;
        return changed();
    }
    TRDSelectingInfo& si = *SelectingInfo;
    if (si.AnchorState == rdsisParagraphs) {
        si.MovingDrawNo = d;
        si.MovingOffs = o;
        // The widening overwrites SelStart, so each move starts again from the press point.
        // Otherwise the selection could not shrink back to characters when the mouse returns to
        // the first paragraph.
        SelStartNo = si.AnchorDrawNo;
        SelStartOffs = si.AnchorOffs;
        SelEndNo = d;
        SelEndOffs = o;
        WidenSelectionToParagraphs(true);
        return changed();
    }
    // The anchor: it moves to the far boundary of its word once the moving
    // end leaves the word, and back to the press point when the end returns.
    bool snapping = true;
    // With the pressed word at offsets 5 to 8 and the press at 6, an end before the word puts the
    // anchor at 8 and an end after it puts the anchor at 5. The whole word is selected in both
    // cases.
    if (si.AnchorState == rdsisInsideWord || si.AnchorState == rdsisLeftWord) {
        if (si.BeforeAnchorWord(d, o)) {
            si.AnchorState = rdsisLeftWord;
            SelStartOffs = si.AnchorWordEnd;
        } else if (si.AfterAnchorWord(d, o)) {
            si.AnchorState = rdsisLeftWord;
            SelStartOffs = si.AnchorWordStart;
        } else if (si.AnchorState == rdsisInsideWord) {
            // The mouse has not left the pressed word yet, so both ends stay at exact characters.
            snapping = false;
        } else {
            // Once back in its word, the anchor goes by characters for the rest of this press:
            // later moves skip this block, so SelStart stays at the press point while the moving
            // end may still snap.
            SelStartOffs = si.AnchorOffs;
            si.AnchorState = rdsisCharacters;
            snapping = false;
        }
    }
    // The moving end jumps to the far edge of the word under the mouse. Moving back inside that
    // same word switches to characters until another word is entered, so the user can select a
    // part of it.
    if (snapping) {
        if (PointInWord(d, o)) {
            int s = 0, e = 0;
            WordBounds(d, o, e, s);
            if (si.SameMovingWord(d, s, e)) {
                // The end was already moved back in this word, so it goes on by characters.
                if (si.MovingState == rdsisCharacters) {
                    snapping = false;
                } else if (si.MovedBackInWord(d, o)) {
                    si.MovingState = rdsisCharacters;
                    snapping = false;
                } else {
                    si.MovingOffs = o;
                }
            } else {
                // Another word was entered: its bounds are stored for the next move to compare
                // with, and snapping starts afresh.
                si.MovingState = rdsisInsideWord;
                si.MovingDrawNo = d;
                si.MovingWordStart = s;
                si.MovingWordEnd = e;
                si.MovingOffs = o;
            }
            // The edge depends on the side of the anchor's word: its start when selecting
            // backwards, its end when selecting forwards. The selection thus takes in the whole
            // word under the mouse.
            if (snapping) {
                if (si.BeforeAnchorWord(d, o))
                    o = s;
                else if (si.AfterAnchorWord(d, o))
                    o = e;
            }
        } else {
            // Between words no bounds are remembered. WordBounds gives no offset below 1, so -1
            // stands for no word and the next one entered is taken as new.
            si.MovingState = rdsisInsideWord;
            si.MovingWordStart = si.MovingWordEnd = -1;
        }
    }
    SelEndNo = d;
    SelEndOffs = o;
    return changed();
}

// Takes document coordinates like ExtendSelectionTo, but always ends on whole lines. It returns
// whether a bound changed.
bool TCustomRDFormattedData::ExtendLineSelectionTo(int x, int y)
{
    const int s0 = SelStartNo, so0 = SelStartOffs, e0 = SelEndNo, eo0 = SelEndOffs;
    int d = -1, o = -1;
    FindDrawItemAtPos(x, y, false, o, d);
    if (d < 0)
        return false;
    SelEndNo = d;
    SelEndOffs = o;
    // The side of each line is chosen anew from the direction, so when the mouse crosses the
    // anchor's line, SelStart flips from one end of that line to the other and the line stays
    // selected.
    WidenSelectionToLines(false);
    if (GetRDStyle()->SelectionMode == TRDSelectionMode::rdsmParagraph)
        WidenSelectionToParagraphs(true);
    return s0 != SelStartNo || so0 != SelStartOffs || e0 != SelEndNo || eo0 != SelEndOffs;
}

// ---- the mouse ----

namespace {

// The lines from the one of draw item a to the one of draw item b repainted across the window.
void InvalidateDrawRange(TCustomRDFormattedData& data, int a, int b)
{
    // The ends may be -1 or given in reverse order; they are clamped and swapped below. An empty
    // document is left out first, as it has no valid index to clamp to.
    const int count = data.DrawItems.Count();
    if (count == 0)
        return;
    a = std::clamp(a, 0, count - 1);
    b = std::clamp(b, 0, count - 1);
    if (a > b)
        std::swap(a, b);
    int first = 0, last = 0, lastFirst = 0, firstLast = 0;
    data.GetLineBounds(a, first, firstLast);
    data.GetLineBounds(b, lastFirst, last);
    // The lines between are whole: only the first and the last line are walked.
    int top = data.DrawItems[first]->Top, bottom = top;
    // After the first line's last item the loop jumps to the first item of the last line. With
    // lines of items 0 to 2 and 10 to 11 at the ends, it visits 0, 1, 2, 10 and 11. When both ends
    // are on one line the jump does not apply.
    for (int d = first; d <= last; d = (d == firstLast && d < lastFirst) ? lastFirst : d + 1) {
        const TRDDrawLineInfo* di = data.DrawItems[d];
        top = std::min(top, di->Top);
        bottom = std::max(bottom, di->Top + di->Height);
    }
    // Covers the full width, not just the items, and turns the document top into a window
    // position.
    data.InvalidateRect(QRect(0, top - data.GetVOffset(), data.GetWidth(), bottom - top));
}

} // namespace

// While an item has the capture, the draw item is frozen, so moves and the release still reach
// that item when the mouse is outside it.
void TCustomRDFormattedData::UpdateDrawItemUnderMouse(int x, int y)
{
    if (CapturingItem)
        return;
    const int px = x + GetHOffset(), py = y + GetVOffset();
    // Most moves stay on the same draw item, so it is tested before the search. The right and
    // bottom edges are excluded, so neighbours that touch do not both claim the point.
    if (DrawItemUnderMouse >= 0 && DrawItemUnderMouse < DrawItems.Count()) {
        const TRDDrawLineInfo* di = DrawItems[DrawItemUnderMouse];
        if (px >= di->Left && px < di->Left + di->Width && py >= di->Top && py < di->Top + di->Height)
            return;
    }
    DrawItemUnderMouse = DrawItemAtPoint(px, py);
}

// Serves the item under the mouse first, then the handler, the hypertext press, and last the
// selection. Each step may end the press: an open editor or a capture, a button other than the
// left one, or a drag started on the selection.
void TCustomRDFormattedData::MouseDown(Qt::MouseButton button, TRDShiftState shift, int x, int y)
{
    MouseShift = shift;
    BeforeCaretMove();
    UpdateDrawItemUnderMouse(x, y);
    MouseDownDrawItem = DrawItemUnderMouse;
    const int dx = GetHOffset(), dy = GetVOffset();
    int itemNo = -1;
    if (DrawItemUnderMouse < 0) {
        // A press beside all items still closes the open editor. The second press of a double
        // click does not take the focus again.
        DestroyInplaceEditor();
        if (!shift.Double)
            FocusOwner();
    } else {
        const TRDDrawLineInfo* di = DrawItems[DrawItemUnderMouse];
        itemNo = di->ItemNo;
        TCustomRDItemInfo* item = ItemAt(itemNo);
        // A press inside the item already chosen, or the one chosen within it, keeps that choice;
        // otherwise a click in a nested document would first drop it.
        if (item != ChosenItem && item != GetChosenSubItem()) {
            UnchooseAllBut(nullptr);
            if (!shift.Double)
                FocusOwner();
        }
        // The editor is closed only when it belongs to another item than the pressed one.
        if (void* editor = GetOpenInplaceEditor(); editor && !item->OwnsInplaceEditor(editor)) {
            DestroyInplaceEditor();
            if (!shift.Double)
                FocusOwner();
        }
        // Items get the point relative to their own draw item: document coordinates less its Left
        // and Top.
        item->MouseDown(button, shift.Keys, x + dx - di->Left, y + dy - di->Top, itemNo, this);
    }
    // Asked after the item has handled the press, because that may have opened or closed an
    // editor.
    const bool editorOpen = GetOpenInplaceEditor() != nullptr;
    if (!editorOpen && HasRDMouseDownHandler())
        DoRDMouseDown(button, shift.Keys, itemNo, x, y);
    if (!editorOpen && button == Qt::LeftButton) {
        // The press only remembers the area. The jump fires in MouseUp, and only if the button
        // comes up over an area with the same Id.
        PressedJumpId = -1;
        for (const auto& j : JumpList)
            if (x >= j->Left - dx && x <= j->Left - dx + j->Width && y >= j->Top - dy && y <= j->Top - dy + j->Height) {
                PressedJumpId = j->Id;
                break;
            }
    }
    // The item or its editor now handles the mouse, so the caret is set at the item and no
    // selecting by the mouse begins.
    if (CapturingItem || editorOpen) {
        if (DrawItemUnderMouse >= 0) {
            SelStartNo = SelEndNo = DrawItemUnderMouse;
            SelStartOffs = SelEndOffs = 1;
            AfterMouseSelection(true);
        }
        return;
    }
    // The flags of a pending drag are kept in the root, so a press in a nested document sees a
    // drag started from any other.
    auto* root = dynamic_cast<TCustomRDFormattedData*>(GetAbsoluteRootData());
    if (!root)
        root = this;
    // A word just selected by a double click stays selected: the flag lasts until the release, and
    // this press must not put a caret in its place.
    if (button != Qt::LeftButton || (State & dsWordSelectedByDblClick) || (root->State & dsDragStartPending))
        return;
    // With rdoSingleClick the double click handler is called already at this press, with the word
    // under the mouse; DblClick then leaves it out unless it selects the word.
    const TRDOptions options = GetOptions();
    if ((options & rdoSingleClick) && HasRDDblClickHandler()) {
        QByteArray word;
        TCustomRDFormattedData* data = nullptr;
        int wordStart = -1, wordItem = -1, style = 0;
        if (GetWordAt(word, x, data, wordStart, wordItem, style, y) && !word.isEmpty())
            DoRDDblClick(word, style);
    }
    if (!(options & rdoAllowSelection) || !shift.Left())
        return;
    State &= ~dsLineSelecting;
    UnchooseAllBut(nullptr);
    int anchorNo = -1, anchorOffs = 0;
    // Read before SelStart is overwritten below, as a press with Shift keeps this old start as its
    // anchor.
    GetSelStartDraw(anchorNo, anchorOffs);
    int d = -1, o = -1;
    FindDrawItemAtPos(x + dx, y + dy, false, o, d);
    // A press on the selection starts a drag; a caret alone selects
    // nothing, so a press at the caret (on the half of a picture next to
    // it) is a click.
    int selStart = -1, selStartOffs = 0, selEnd = -1, selEndOffs = 0;
    GetSelBoundsDraw(selStart, selStartOffs, selEnd, selEndOffs, true);
    const bool selectionEmpty = selStart == selEnd && selStartOffs == selEndOffs;
    if (d >= 0 && !selectionEmpty && PointInSelection(d, o, true)) {
        // The point is looked up again with the other setting of the third argument, and both
        // results must lie in the selection before a drag may begin.
        int sd = -1, so = -1;
        FindDrawItemAtPos(x + dx, y + dy, true, so, sd);
        // Shift extends the selection and the left margin selects lines, so neither begins a drag.
        // The flag dsDragClickOnCancel is set while a drag runs and prevents a second one.
        if (sd >= 0 && !shift.Shift() && x + dx >= GetLeftMargin() && !(root->State & dsDragClickOnCancel)
            && PointInSelection(sd, so, true) && CanStartDrag()) {
            root->State |= dsDragStartPending;
            // StartOleDrag compares this point with the mouse position after the loop, to tell a
            // click from a cancelled drag.
            root->DragPressPoint = QPoint(x, y);
            PostDragStart();
            // The selection is left as it is, for it is what will be dragged.
            return;
        }
    }
    SelEndNo = d;
    SelEndOffs = o;
    // Without Shift, or with no earlier start to extend from, both ends go to the pressed point.
    if (!shift.Shift() || anchorNo < 0) {
        SelStartNo = d;
        SelStartOffs = o;
    } else {
        SelStartNo = anchorNo;
        SelStartOffs = anchorOffs;
    }
    if (d < 0) {
        State &= ~dsMouseSelecting;
    } else {
        State |= dsMouseSelecting;
        // State left from an earlier press must go before the mode is chosen. In rdsmChar it stays
        // empty, which ExtendSelectionTo takes as selecting by characters.
        SelectingInfo.reset();
        TRDStyle* sheet = GetRDStyle();
        // Line selection needs a margin cursor, a document not set right to left, a point left of
        // the margin, and no Shift.
        if (sheet->LineSelectCursor != crNone && GetBiDiMode() != TRDBiDiMode::rdbdRightToLeft
            && x + dx < GetLeftMargin() && !shift.Shift()) {
            State |= dsLineSelecting;
            WidenSelectionToLines(true);
        } else if (sheet->SelectionMode != TRDSelectionMode::rdsmChar) {
            SelectingInfo = std::make_unique<TRDSelectingInfo>();
            TRDSelectingInfo& si = *SelectingInfo;
            // The anchor is SelStart and not the pressed point: with Shift these differ, and the
            // old start is the one that must stay.
            si.AnchorOffs = si.MovingOffs = SelStartOffs;
            si.AnchorDrawNo = SelStartNo;
            if (sheet->SelectionMode == TRDSelectionMode::rdsmParagraph) {
                si.Reset(rdsisParagraphs);
                // With Shift there is already a range between the old start and the pressed point,
                // so it is widened to paragraphs at once and not only at the first move.
                if (shift.Shift())
                    ExtendSelectionTo(x + dx, y + dy);
            } else if (PointInWord(SelStartNo, SelStartOffs)) {
                // The bounds of the anchor's word are stored now, while SelStart is still at the
                // press; later moves shift SelStart to one of them.
                WordBounds(SelStartNo, SelStartOffs, si.AnchorWordEnd, si.AnchorWordStart);
                si.Reset(rdsisInsideWord);
            } else {
                si.Reset(rdsisCharacters);
            }
        }
    }
    AfterMouseSelection(true);
    InvalidateControl();
}

void TCustomRDFormattedData::SetNormalCursor()
{
    if (TRDHost* host = GetHost())
        host->SetCursor(GetNormalCursor());
}

// Erases the XOR line, extends a running selection or serves hypertext and the item under the
// mouse, then draws the line at the new place.
void TCustomRDFormattedData::MouseMove(TRDShiftState shift, int x, int y)
{
    MouseShift = shift;
    TRDStyle* sheet = GetRDStyle();
    if (!sheet)
        return;
    // The button can come up where this document gets no release. A move without the left button
    // therefore ends the selecting.
    if ((State & dsMouseSelecting) && !shift.Left()) {
        State &= ~dsMouseSelecting;
        SelectingInfo.reset();
    }
    // The line is erased by drawing it again over itself, so this has to happen before anything
    // beneath it is repainted.
    EraseXorLine();
    const int dx = GetHOffset(), dy = GetVOffset();
    // Passes the move to the item under the mouse and, if the item does not handle it, sets the
    // cursor: an arrow over a selection that can be dragged, the normal one elsewhere.
    auto itemStep = [&] {
        UpdateDrawItemUnderMouse(x, y);
        if (DrawItemUnderMouse < 0) {
            if (GetOptions() & rdoShowItemHints)
                ShowItemHint(GetAbsoluteRootData()->DoItemHint(this, -1, QString()));
            SetNormalCursor();
            return;
        }
        const TRDDrawLineInfo* di = DrawItems[DrawItemUnderMouse];
        const bool handled = ItemAt(di->ItemNo)->MouseMove(x + dx - di->Left, y + dy - di->Top, di->ItemNo, this);
        if (handled)
            return;
        if (!shift.Shift() && !(State & dsMouseSelecting) && CanStartDrag()) {
            int sd = -1, so = -1;
            FindDrawItemAtPos(x + dx, y + dy, true, so, sd);
            if (sd >= 0 && PointInSelection(sd, so, true)) {
                SetCursor(crArrow);
                return;
            }
        }
        SetNormalCursor();
    };
    if (!CapturingItem) {
        if (State & dsMouseSelecting) {
            // Unless the control asks for no clipping, the selection follows the nearest point
            // inside the window while the mouse is outside it.
            if (!(GetControlFlags() & cfNoClip)) {
                y = std::clamp(y, 0, GetHeight());
                x = std::clamp(x, 0, GetWidth());
            }
            // The old ends are kept to work out which lines need repainting.
            const int s0 = SelStartNo, e0 = SelEndNo;
            bool changed = false;
            if (State & dsLineSelecting) {
                if (ExtendLineSelectionTo(x + dx, y + dy)) {
                    WidenSelectionToLines(false);
                    AfterMouseSelection(false);
                    changed = true;
                }
            } else if (ExtendSelectionTo(x + dx, y + dy)) {
                AfterMouseSelection(true);
                changed = true;
            }
            if (changed) {
                // Only the lines between the old and the new ends change.
                if (s0 == SelStartNo && e0 >= 0) {
                    // The anchor stayed, so only the lines between the old and the new moving end
                    // look different.
                    InvalidateDrawRange(*this, e0, SelEndNo);
                } else if (s0 >= 0 && e0 >= 0) {
                    // The anchor moved too, as it does when a word or line flips sides, so the
                    // range spans all four ends.
                    InvalidateDrawRange(*this, std::min({s0, e0, SelStartNo, SelEndNo}),
                                        std::max({s0, e0, SelStartNo, SelEndNo}));
                } else {
                    // There was no complete selection before, so no smaller range is known.
                    InvalidateControl();
                }
                UpdateControl();
            }
        }
        // The same margin test as in MouseDown, so the cursor shows where a press would select
        // lines. It is off while a selection is being made.
        const bool overMargin = sheet->LineSelectCursor != crNone && !(State & dsMouseSelecting)
                                && GetBiDiMode() != TRDBiDiMode::rdbdRightToLeft && x + dx < GetLeftMargin()
                                && (GetOptions() & rdoAllowSelection);
        if (overMargin) {
            SetCursor(sheet->LineSelectCursor);
        } else if (GetControlFlags() & cfJumpsActive) {
            // JumpHover itself passes the move to the item of the area it finds, so itemStep runs
            // only when there is none.
            if (!JumpHover(x, y, shift)) {
                // JumpHover has just dropped documents that are gone, so the pointer may be
                // followed here. The id and the highlight are copied before they are cleared,
                // since the repaint needs them.
                if (TCustomRDFormattedData* hovered = HoverJumpData) {
                    const int id = hovered->HoverJumpId;
                    const bool lit = hovered->State & dsJumpHighlighted;
                    hovered->State &= ~dsJumpHighlighted;
                    hovered->HoverJumpId = -1;
                    HoverJumpData = nullptr;
                    if (lit && id >= 0)
                        InvalidateJump(id);
                    // Reports -1: the mouse is over no hypertext any more.
                    DoRDMouseMove(-1);
                }
                itemStep();
            }
        } else {
            itemStep();
        }
    } else {
        itemStep();
    }
    // In a clipped selection x and y are the clamped values, so the line too stays in the window.
    XorLineX = x;
    XorLineY = y;
    XorDraw();
}

// Finishes the selection, passes the release to the item, and then reports the click. A captured
// item ends the work early.
void TCustomRDFormattedData::MouseUp(Qt::MouseButton button, TRDShiftState shift, int x, int y)
{
    MouseShift = shift;
    // Read before anything changes: a release that ends a selection neither fires a jump nor
    // focuses the clicked item.
    const bool hadSelection = DataSelectionExists(true, true);
    const int dx = GetHOffset(), dy = GetVOffset();
    const TRDOptions options = GetOptions();
    if (!CapturingItem) {
        State &= ~dsWordSelectedByDblClick;
        if ((State & dsMouseSelecting) && button == Qt::LeftButton) {
            // The ends are brought to the point of the release, which may differ from the last
            // move. The clamped copies serve only the selection; the item below gets the real
            // point.
            int cx = x, cy = y;
            if (!(GetControlFlags() & cfNoClip)) {
                cy = std::clamp(cy, 0, GetHeight());
                cx = std::clamp(cx, 0, GetWidth());
            }
            if (State & dsLineSelecting)
                ExtendLineSelectionTo(cx + dx, cy + dy);
            else
                ExtendSelectionTo(cx + dx, cy + dy);
            // Cleared only after the last extension, which still needs the line flag and the
            // selecting info.
            State &= ~(dsMouseSelecting | dsLineSelecting);
            SelectingInfo.reset();
            UpdateDrawItemUnderMouse(x, y);
            ClickSelectsItem();
            AfterMouseSelection(true);
            if (DataSelectionExists(false, false))
                ChooseInParent();
            InvalidateControl();
            DoSelect();
        }
        // A right click outside the selection moves the caret there; one inside it keeps the
        // selection.
        if ((options & rdoRClickDeselects) && button == Qt::RightButton) {
            int d = -1, o = -1;
            FindDrawItemAtPos(x + dx, y + dy, false, o, d);
            if (d >= 0 && !PointInSelection(d, o, true)) {
                SelStartNo = SelEndNo = d;
                SelStartOffs = SelEndOffs = o;
                AfterMouseSelection(true);
                RefreshControl();
                DoSelect();
            }
        }
    }
    UpdateDrawItemUnderMouse(x, y);
    int itemNo = -1;
    if (DrawItemUnderMouse >= 0) {
        const TRDDrawLineInfo* di = DrawItems[DrawItemUnderMouse];
        itemNo = di->ItemNo;
        ItemAt(itemNo)->MouseUp(button, shift.Keys, x + dx - di->Left, y + dy - di->Top, itemNo, this);
    }
    // Asked after the item's own MouseUp, in which it may release the capture. If it keeps it, the
    // release was for the item alone.
    if (CapturingItem)
        return;
    if (!hadSelection && itemNo >= 0 && (button == Qt::LeftButton || button == Qt::RightButton)
        && ItemAt(itemNo)->GetBoolValueEx(3, GetRDStyle()))
        FocusClickedItem(this, itemNo);
    if (HasRDMouseUpHandler())
        DoRDMouseUp(button, shift.Keys, itemNo, x, y);
    if (button == Qt::RightButton && HasRDRightClickHandler()) {
        QByteArray word;
        TCustomRDFormattedData* data = nullptr;
        int wordStart = -1, wordItem = -1, style = 0;
        if (GetWordAt(word, x, data, wordStart, wordItem, style, y) && !word.isEmpty()) {
            QPoint screen;
            ClientToScreenPt(QPoint(x, y), screen);
            DoRDRightClick(word, style, screen.x(), screen.y());
        }
    }
    if (button == Qt::LeftButton) {
        // The pressed area is forgotten before the handler runs, so one press fires at most one
        // jump.
        const int pressed = PressedJumpId;
        PressedJumpId = -1;
        bool fired = false;
        if (pressed >= 0 && HasJumpHandler() && !hadSelection)
            for (const auto& j : JumpList)
                if (j->Id == pressed && x >= j->Left - dx && x <= j->Left - dx + j->Width && y >= j->Top - dy
                    && y <= j->Top - dy + j->Height) {
                    fired = true;
                    // Ids count from the document's own numbering; the root's FirstJumpNo turns
                    // them into the number reported. The loop ends right after the call, so
                    // nothing of JumpList is read once the handler has run.
                    DoJump(GetAbsoluteRootData()->FirstJumpNo + pressed);
                    break;
                }
        if (!fired)
            MouseDownDrawItem = -1;
    }
}

// Either selects the word and then reports it, or only reports it. It does nothing unless one of
// the two is switched on.
void TCustomRDFormattedData::DblClick(int x, int y)
{
    const TRDOptions options = GetOptions();
    const bool handler = HasRDDblClickHandler();
    if (!((!(options & rdoSingleClick) && handler) || (options & rdoDblClickSelectsWord)))
        return;
    QByteArray word;
    TCustomRDFormattedData* data = nullptr;
    int wordStart = -1, itemNo = -1, style = 0;
    if ((options & rdoDblClickSelectsWord) && (options & rdoAllowSelection)) {
        // The word may lie in a nested document: data is the document that holds it, and the item
        // number and offsets belong to data, not to this one.
        if (!GetWordAt(word, x, data, wordStart, itemNo, style, y) || !data || itemNo < 0)
            return;
        // An item that is not text is selected whole, from offset 0 to 1. A text word runs from
        // wordStart for its length in characters, counted by the item's own flags.
        if (data->ItemAt(itemNo)->StyleNo < 0)
            data->SetSelectionBounds(itemNo, 0, itemNo, 1);
        else
            data->SetSelectionBounds(itemNo, wordStart, itemNo,
                                     wordStart + CharLength(word, data->ItemOptionsOf(itemNo)));
        data->ChooseInParent();
        // MouseDown stops early while this flag is set and MouseUp clears it. Ending the mouse
        // selecting keeps the next small move from stretching the word.
        data->State |= dsWordSelectedByDblClick;
        data->State &= ~dsMouseSelecting;
        data->InvalidateControl();
        State &= ~dsMouseSelecting;
        DoRDDblClick(word, style);
        State |= dsWordSelectedByDblClick;
    } else if (handler && GetWordAt(word, x, data, wordStart, itemNo, style, y)) {
        DoRDDblClick(word, style);
    }
}

// The id is read before EndJumpHover resets it, and gone documents are dropped before
// HoverJumpData is followed.
void TCustomRDFormattedData::MouseLeave()
{
    if (!(GetControlFlags() & cfJumpsActive))
        return;
    DropJumpsOfGoneDocuments();
    const int id = HoverJumpData ? HoverJumpData->HoverJumpId : -1;
    EndJumpHover();
    if (id != -1)
        InvalidateJump(id);
}

// Gives the item the mouse until ReleaseItemCapture. The place of its draw item, in document
// coordinates, comes back in left and top; both stay 0 if the item is not in this document or has
// no draw item.
void TCustomRDFormattedData::SetItemCapture(TCustomRDItemInfo* item, int& left, int& top)
{
    left = top = 0;
    int itemNo = -1;
    for (int i = 0; i < ItemCount(); ++i)
        if (ItemAt(i) == item) {
            itemNo = i;
            break;
        }
    if (itemNo < 0)
        return;
    // UpdateDrawItemUnderMouse does nothing during a capture, so the index must already point at a
    // draw item of this item, or another one would get its events.
    if (DrawItemUnderMouse < 0 || DrawItemUnderMouse >= DrawItems.Count()
        || DrawItems[DrawItemUnderMouse]->ItemNo != itemNo)
        DrawItemUnderMouse = FirstDrawItemOfItem(itemNo);
    if (DrawItemUnderMouse >= 0) {
        left = DrawItems[DrawItemUnderMouse]->Left;
        top = DrawItems[DrawItemUnderMouse]->Top;
    }
    CapturingItem = item;
}

// Only the item that holds the capture can give it up; a call for another item changes nothing.
void TCustomRDFormattedData::ReleaseItemCapture(TCustomRDItemInfo* item)
{
    if (CapturingItem == item)
        CapturingItem = nullptr;
}

void TCustomRDFormattedData::RegisterXorDrawing(TRDXorDrawingProc proc, TCustomRDItemInfo* tableItem)
{
    // The old line has to be taken off by the procedure that drew it, so this comes before the
    // exchange.
    EraseXorLine();
    XorDrawing = proc;
    XorDrawingItem = tableItem;
}

void TCustomRDFormattedData::UnregisterXorDrawing(TRDXorDrawingProc proc, TCustomRDItemInfo* tableItem)
{
    // Both the procedure and the item must match, so one table cannot remove the drawing of
    // another.
    if (!IsXorDrawingRegistered(proc) || XorDrawingItem != tableItem)
        return;
    // Without a host the line is not drawn over again; only its flag is reset.
    if (GetHost())
        EraseXorLine();
    else
        XorLineShown = false;
    XorDrawing = nullptr;
    XorDrawingItem = nullptr;
}

// Drawing a second time at the same point removes the line, so each call turns XorLineShown
// around. The flag is right only as long as XorLineX and XorLineY do not change while the line is
// shown.
void TCustomRDFormattedData::XorDraw()
{
    if (!XorDrawing)
        return;
    XorDrawing(XorDrawingItem, this, XorLineX, XorLineY);
    XorLineShown = !XorLineShown;
}

// Call EraseXorLine first: this overwrites the stored point, and without it the old line could no
// longer be found and removed.
void TCustomRDFormattedData::MoveXorLine(int x, int y)
{
    XorLineX = x;
    XorLineY = y;
    XorDraw();
}

// Returns whether a line was shown, so the caller knows whether there is one to draw again.
bool TCustomRDFormattedData::EraseXorLine()
{
    if (!XorLineShown)
        return false;
    XorDraw();
    return true;
}

// Makes this nested document the chosen one in its parent. It stops at once when the root forbids
// the announcement, when there is no parent, or when this document is chosen already.
void TCustomRDFormattedData::ChooseInParent()
{
    auto* root = GetAbsoluteRootData();
    if (root->GetControlFlags() & cfNoChosenAnnounce)
        return;
    TCustomRDData* parent = GetParentData();
    if (!parent || parent->GetChosenSubData() == this)
        return;
    // The item holding this document is asked to choose it at its place;
    // items that hold no documents that can be chosen do nothing.
    int itemNo = -1;
    std::unique_ptr<TRDLocation> location;
    GetParentInfo(itemNo, location);
    if (itemNo < 0 || itemNo >= parent->ItemCount() || !location)
        return;
    if (const auto* store = dynamic_cast<const TRDStoreSubRDData*>(location.get()))
        parent->ItemAt(itemNo)->ChooseSubDocument(*store);
}


// Passes the click up to the root together with the document it happened in. For the root itself
// this body does nothing, which also ends the forwarding.
void TCustomRDFormattedData::FocusClickedItem(TCustomRDFormattedData* data, int itemNo)
{
    auto* root = dynamic_cast<TCustomRDFormattedData*>(GetAbsoluteRootData());
    if (root && root != this)
        root->FocusClickedItem(data, itemNo);
}

void TCustomRDFormattedData::SetCursor(int16_t cursor)
{
    if (TRDHost* host = GetHost())
        host->SetCursor(ScreenCursor(cursor));
}

void TCustomRDFormattedData::ClientToScreenPt(const QPoint& point, QPoint& screen)
{
    TRDHost* host = GetHost();
    screen = host ? host->ClientToScreen(point) : point;
}

void TCustomRDFormattedData::ScreenToClientPt(const QPoint& screen, QPoint& point)
{
    TRDHost* host = GetHost();
    point = host ? host->ScreenToClient(screen) : screen;
}

// ---- hypertext ----

void TCustomRDFormattedData::BuildJumpList(int& firstNo, std::vector<std::unique_ptr<TRDJumpInfo>>* list)
{
    // Nested documents add their areas to the list passed in; the document called without one
    // fills its own. Entries are appended, so an old list must be cleared first.
    if (!list)
        list = &JumpList;
    TRDStyle* sheet = GetRDStyle();
    if (!sheet)
        return;
    JumpCount = 0;
    // An item wrapped over several lines gives one rectangle for each draw item, all with the same
    // Id. This remembers the last item counted.
    int previous = -1;
    for (int d = 0; d < DrawItems.Count(); ++d) {
        const TRDDrawLineInfo* di = DrawItems[d];
        const int i = di->ItemNo;
        TCustomRDItemInfo* item = ItemAt(i);
        if (item->GetBoolValueEx(2, sheet)) {
            auto j = std::make_unique<TRDJumpInfo>();
            j->Left = di->Left;
            j->Top = di->Top;
            j->Width = di->Width;
            j->Height = di->Height;
            // For a further piece of the same item the count has already gone up, so 1 is taken
            // off. With firstNo 0, an item on draw items 5 and 6 gets Id 0 and then 0 + 1 - 1 = 0;
            // the next item gets 1.
            j->Id = firstNo + JumpCount - (i == previous ? 1 : 0);
            j->RDData = this;
            // The serial tells this document from a later one created at the same address;
            // DropJumpsOfGoneDocuments compares it.
            j->RDDataSerial = Serial;
            j->DrawItemNo = d;
            item->JumpIndex = j->Id;
            j->Cursor = item->StyleNo < 0 ? item->GetJumpCursor(sheet)
                                          : sheet->TextStyles().TextStyleAt(EffectiveStyleOfItem(i))->JumpCursor;
            list->push_back(std::move(j));
            if (i != previous) {
                ++JumpCount;
                previous = i;
            }
        } else if (item->StyleNo < 0) {
            // Items holding documents number their areas onward from running. The difference goes
            // back into JumpCount, so it includes the nested areas and the numbers have no gaps.
            int running = firstNo + JumpCount;
            item->BuildJumps(di->Left, di->Top, running, *list);
            JumpCount = running - firstNo;
        }
    }
    // Leaves firstNo at the first free number, for whatever is numbered next.
    firstNo += JumpCount;
}

void TCustomRDFormattedData::ClearJumpList()
{
    JumpList.clear();
    EndJumpHover();
}

namespace {

// The formatted documents the items of data hold, and those their items
// hold, at any depth (a table's cells, the cells of the tables in them),
// found by address. A cell under an open editor holds nothing meanwhile: its
// items are the editor's.
std::unordered_map<const void*, TCustomRDFormattedData*> NestedDocumentsOf(TCustomRDData& data)
{
    std::unordered_map<const void*, TCustomRDFormattedData*> found;
    // A list of documents still to be searched replaces recursion, so the depth of nesting does
    // not use up the stack.
    std::vector<TCustomRDData*> pending{&data};
    while (!pending.empty()) {
        TCustomRDData* d = pending.back();
        pending.pop_back();
        for (int i = 0; i < d->ItemCount(); ++i) {
            TCustomRDItemInfo* item = d->ItemAt(i);
            if (item->StyleNo >= 0)
                continue;
            std::unique_ptr<TRDStoreSubRDData> store;
            // The first call asks for the first document with 0, each later one for the next with
            // 4; store keeps the place between them.
            for (TCustomRDData* sub = item->EnumSubDocuments(store, 0); sub; sub = item->EnumSubDocuments(store, 4)) {
                auto* formatted = dynamic_cast<TCustomRDFormattedData*>(sub);
                // A document is searched only when it was newly added, so none is walked twice and
                // the loop ends.
                if (formatted && found.emplace(static_cast<const void*>(formatted), formatted).second)
                    pending.push_back(sub);
            }
        }
    }
    return found;
}

}  // namespace

// Has to run before RDData or HoverJumpData of a nested document is followed, since cells can be
// deleted after the list was built.
void TCustomRDFormattedData::DropJumpsOfGoneDocuments()
{
    // Addresses are only compared: nothing of a gone document is read.
    auto other = [this](const TCustomRDFormattedData* data) {
        return data && static_cast<const void*>(data) != static_cast<const void*>(this);
    };
    // The walk through all items is costly, and it is skipped when neither the list nor the hover
    // refers to another document.
    const bool anyOther = other(HoverJumpData) || std::any_of(JumpList.begin(), JumpList.end(), [&](const auto& j) {
                              return other(j->RDData);
                          });
    if (!anyOther)
        return;
    const auto nested = NestedDocumentsOf(*this);
    std::erase_if(JumpList, [&](const std::unique_ptr<TRDJumpInfo>& j) {
        if (!other(j->RDData))
            return false;
        const auto it = nested.find(static_cast<const void*>(j->RDData));
        // Either the address is no longer in use, or a different document now lives there.
        return it == nested.end() || it->second->Serial != j->RDDataSerial;
    });
    if (other(HoverJumpData) && !nested.contains(static_cast<const void*>(HoverJumpData)))
        HoverJumpData = nullptr;
}

void TCustomRDFormattedData::EndJumpHover()
{
    DropJumpsOfGoneDocuments();
    // The hovered document may be a cell, so its flags are reset as well as those of this
    // document, which are cleared below in any case. The pointer is cleared before -1 is reported,
    // so the handler finds no hover left.
    if (TCustomRDFormattedData* hovered = HoverJumpData) {
        hovered->State &= ~dsJumpHighlighted;
        hovered->HoverJumpId = -1;
        hovered->PressedJumpId = -1;
        HoverJumpData = nullptr;
        DoRDMouseMove(-1);
    }
    State &= ~dsJumpHighlighted;
    HoverJumpId = -1;
    PressedJumpId = -1;
    HoverJumpData = nullptr;
}

// Looks the id up in this document's own list, so it is to be called on the document that keeps
// the list, also for areas in nested documents. All pieces of a wrapped link carry the same Id and
// are all repainted.
void TCustomRDFormattedData::InvalidateJump(int id)
{
    TRDStyle* sheet = GetRDStyle();
    if (sheet && sheet->FullRedraw) {
        InvalidateControl();
    } else {
        // Each rectangle is widened by 5 on every side: one at 100, 20 of 40 by 12 is repainted
        // from 95, 15 as 50 by 22, less the scroll offsets.
        const int dx = GetHOffset(), dy = GetVOffset();
        for (const auto& j : JumpList)
            if (j->Id == id)
                InvalidateRect(QRect(j->Left - dx - 5, j->Top - dy - 5, j->Width + 10, j->Height + 10));
    }
    UpdateControl();
}

// Returns false when the point is on no area, and MouseMove then ends the old hover. Otherwise it
// sets the cursor, reports a change and moves the highlight.
bool TCustomRDFormattedData::JumpHover(int x, int y, TRDShiftState)
{
    // Has to come before the search, because found points into JumpList and dropping entries would
    // leave it dangling.
    DropJumpsOfGoneDocuments();
    const int dx = GetHOffset(), dy = GetVOffset();
    const TRDJumpInfo* found = nullptr;
    for (const auto& j : JumpList) {
        const int left = j->Left - dx, top = j->Top - dy;
        if (x >= left && x < left + j->Width && y >= top && y < top + j->Height) {
            found = j.get();
            break;
        }
    }
    if (!found)
        return false;
    SetCursor(found->Cursor);
    // Reported only when another area is entered, not at each move within one.
    if (!HoverJumpData || HoverJumpData->HoverJumpId != found->Id)
        DoRDMouseMove(GetAbsoluteRootData()->FirstJumpNo + found->Id);
    // The old highlight goes off before the hover data changes, while its document and id are
    // still known.
    if (HoverJumpData && (HoverJumpData->State & dsJumpHighlighted) && HoverJumpData->HoverJumpId != found->Id) {
        HoverJumpData->State &= ~dsJumpHighlighted;
        InvalidateJump(HoverJumpData->HoverJumpId);
    }
    TCustomRDFormattedData* data = found->RDData ? found->RDData : this;
    data->HoverJumpId = found->Id;
    TCustomRDItemInfo* item = nullptr;
    // The draw item was noted when the list was built, so its number is checked against the
    // present count.
    if (found->DrawItemNo >= 0 && found->DrawItemNo < data->DrawItems.Count()) {
        const TRDDrawLineInfo* di = data->DrawItems[found->DrawItemNo];
        item = data->ItemAt(di->ItemNo);
        item->MouseMove(x + dx - di->Left, y + dy - di->Top, di->ItemNo, data);
    }
    HoverJumpData = data;
    // An item that asks for highlighting is repainted once, on entering; the flag keeps further
    // moves from repainting it.
    if (item && !(data->State & dsJumpHighlighted) && item->GetBoolValueEx(4, GetRDStyle())) {
        data->State |= dsJumpHighlighted;
        InvalidateJump(data->HoverJumpId);
    }
    return true;
}

// A nested document takes the setting of its root. A root that does not supply its own gets
// cpeNone, which switches the reports off.
TCPEventKind TCustomRDFormattedData::GetCPEventKind()
{
    auto* root = dynamic_cast<TCustomRDFormattedData*>(GetAbsoluteRootData());
    return root && root != this ? root->GetCPEventKind() : TCPEventKind::cpeNone;
}

// Walks the checkpoints from the top of the document and reports the one that belongs to the
// window's present position.
void TCustomRDFormattedData::UpdateCheckpointVisibility()
{
    const TCPEventKind kind = GetCPEventKind();
    if (!HasCheckpointVisibleHandler() || kind == TCPEventKind::cpeNone)
        return;
    const int top = GetVOffset();
    const int bottom = top + GetHeight();
    // The last report is remembered, so scrolling within the same stretch raises no further event.
    auto report = [this](TRDCPInfo* cp) {
        if (cp == LastVisibleCheckpoint)
            return;
        LastVisibleCheckpoint = cp;
        DoCheckpointVisible(cp);
    };
    TRDCPInfo* before = nullptr;
    for (TRDCPInfo* cp = FirstCP; cp; cp = cp->NextCP) {
        if (!cp->RaiseEvent)
            continue;
        const int d = cp->Item ? cp->Item->FirstDrawItem : -1;
        // An item without a valid draw item has no place yet, so nothing can be said and the last
        // report stands.
        if (d < 0 || d >= DrawItems.Count())
            return;
        const int cy = DrawItems[d]->Top;
        // This is the first reporting checkpoint not above the window. With a window from 100 to
        // 300 and checkpoints at 40 and 350, cpeWhenVisible reports none, and otherwise the one at
        // 40 is reported, as its section fills the window.
        if (cy >= top) {
            if (cy <= bottom)
                report(cp);
            else if (kind == TCPEventKind::cpeWhenVisible)
                report(nullptr);
            else if (before)
                report(before);
            return;
        }
        before = cp;
    }
    // The end of the document is in the window also when it is the window's
    // last line, as it is when scrolled to the end.
    if (PendingCP && PendingCP->RaiseEvent && DocumentHeight <= bottom)
        report(PendingCP.get());
    else if (kind == TCPEventKind::cpeWhenVisible)
        report(nullptr);
    else if (before)
        report(before);
}

// ---- drag start and the drop caret ----

namespace {

// Null when data is the root itself. The forwarding methods below depend on it: without that test
// the root would call itself without end.
TCustomRDFormattedData* RootOf(TCustomRDFormattedData* data)
{
    auto* root = dynamic_cast<TCustomRDFormattedData*>(data->GetAbsoluteRootData());
    return root && root != data ? root : nullptr;
}

} // namespace

// A nested document asks its root; a root that does not supply its own answer cannot drag.
bool TCustomRDFormattedData::CanStartDrag()
{
    auto* root = RootOf(this);
    return root && root->CanStartDrag();
}

bool TCustomRDFormattedData::GetDragSource(QMimeData*& data, Qt::DropActions& allowed)
{
    // Both results are set first, so a caller finds no data and no action even when there is no
    // source.
    data = nullptr;
    allowed = Qt::IgnoreAction;
    auto* root = RootOf(this);
    return root && root->GetDragSource(data, allowed);
}

void TCustomRDFormattedData::DragFinished(bool moved)
{
    if (auto* root = RootOf(this))
        root->DragFinished(moved);
}

bool TCustomRDFormattedData::IsDragging()
{
    auto* root = RootOf(this);
    return root && root->IsDragging();
}

TRDDragDropCaretInfo* TCustomRDFormattedData::GetDragDropCaret()
{
    auto* root = RootOf(this);
    return root ? root->GetDragDropCaret() : nullptr;
}

void TCustomRDFormattedData::PostDragStart()
{
    if (auto* root = RootOf(this))
        root->PostDragStart();
}

QWidget* TCustomRDFormattedData::DragSourceControl()
{
    // The root's control is the source of the drag, also when it began in a nested document.
    if (auto* root = RootOf(this))
        return root->DragSourceControl();
    TRDHost* host = GetHost();
    return host ? host->EventControl() : nullptr;
}

// Reads where the mouse is now, not where an event placed it: after the drag loop the last event
// is long past.
QPoint TCustomRDFormattedData::MouseClientPos()
{
    QPoint point;
    ScreenToClientPt(QCursor::pos(), point);
    return point;
}

// Runs the whole drag in the root: fetch the data, run the loop, report the end, and turn a drag
// that never moved into a click.
void TCustomRDFormattedData::StartOleDrag()
{
    if (auto* root = RootOf(this)) {
        root->StartOleDrag();
        return;
    }
    // Cleared before any return, as MouseDown ignores presses while a drag is pending.
    State &= ~dsDragStartPending;
    // Both flags are set for the loop and read again after it. If dsDragDeleteOnMove has been
    // cleared meanwhile, a move does not count as one; if dsDragClickOnCancel has, no click
    // follows.
    const TRDStateBits dragFlags(State, dsDragDeleteOnMove | dsDragClickOnCancel);
    QMimeData* data = nullptr;
    Qt::DropActions allowed = Qt::IgnoreAction;
    if (!GetDragSource(data, allowed))
        return;
    Qt::DropAction effect = Qt::IgnoreAction;
    try {
        effect = RunRDDragExec(DragSourceControl(), data, allowed);
    } catch (...) {
        // The end is reported even when the loop throws, so a started drag is not left open; the
        // error then goes on to the caller.
        DragFinished(false);
        throw;
    }
    const bool moved = effect == Qt::MoveAction && (State & dsDragDeleteOnMove);
    DragFinished(moved);
    if (effect != Qt::IgnoreAction || !(State & dsDragClickOnCancel))
        return;
    const QPoint at = MouseClientPos();
    // The loop ended without a drop: a plain click places the selection
    // there; a drag the user cancelled after moving leaves it alone.
    if ((at - DragPressPoint).manhattanLength() >= QApplication::startDragDistance())
        return;
    bool special = false;
    int itemOffset = -1, itemNo = -1;
    TCustomRDFormattedData* found = nullptr;
    // The point is in window coordinates, so the scroll offsets are added for the search. found
    // may be a nested document, to which itemNo and itemOffset then belong.
    FindItemAtPos(at.x() + GetHOffset(), at.y() + GetVOffset(), special, false, itemOffset, itemNo, found);
    if (!found || itemNo < 0)
        return;
    // The caret goes into the document that GetDataForEditing supplies, and into the found one if
    // that is no formatted document.
    auto* editing = dynamic_cast<TCustomRDFormattedData*>(found->GetDataForEditing());
    if (!editing)
        editing = found;
    editing->SetSelectionBounds(itemNo, itemOffset, itemNo, itemOffset);
    editing->InvalidateControl();
}

// Works out where the caret stands, in this document's coordinates, and stores it in the one
// record kept by the root. CaretRect later turns it into window coordinates.
void TCustomRDFormattedData::SetDragDropCaretPos(int itemNo, int offset)
{
    TRDDragDropCaretInfo* r = GetDragDropCaret();
    if (!r)
        return;
    r->RDData = this;
    r->ItemNo = itemNo;
    r->ItemOffs = offset;
    int p = -1, d = -1;
    ItemPosToDrawPos(itemNo, offset, p, d);
    // A position without a draw item has no place, so the record is emptied and no caret is drawn.
    if (d < 0) {
        r->RDData = nullptr;
        return;
    }
    const TRDDrawLineInfo* di = DrawItems[d];
    r->Top = di->Top;
    r->Height = di->Height;
    // The left edge is the default. It stays for offsets at the start of an item and when nothing
    // can be measured.
    r->X = di->Left;
    if (StyleOfDrawItem(d) >= 0 && di->Length > 0) {
        TCanvas* canvas = GetCanvas();
        const int i = di->ItemNo;
        const int style = EffectiveStyleOfItem(i);
        // The canvas needs the item's style before measuring, or the widths would be those of
        // another font.
        GetRDStyle()->ApplyStyle(*canvas, style, BiDiModeOfPara(ItemAt(i)->ParaNo),
                                 GetControlFlags() & cfStylePixelsPerInch, nullptr, false);
        QByteArray display;
        // The text is measured as displayed, which may differ from the stored text, so that the
        // caret falls between the characters as drawn.
        GetDisplayText(TextOfItem(i), TextStyleOf(style), LineWrapsAfter(d), display, false,
                       GetOptions() & rdoShowSpecialCharacters);
        const int flags = ItemOptionsOf(i);
        const QByteArray part = CharCopy(display, di->Offs, di->Length, flags);
        if (BiDiModeOfItem(i) != TRDBiDiMode::rdbdUnspecified) {
            std::vector<int> caret;
            // Entry p - 1 is the place before character p. In mixed directions this need not grow
            // with p, so the sum of widths below would not do.
            if (GetBiDiCaretPositions(*canvas, part, caret, flags, di->Width - di->JustifyExtra) && p - 1 >= 0
                && p - 1 < int(caret.size())) {
                r->X = di->Left + caret[size_t(p - 1)];
                return;
            }
        }
        // Entry p - 2 is the width of the first p - 1 characters: for p = 3 it is extents[1], the
        // width of two. For p = 1 the left edge is already right.
        if (p > 1) {
            std::vector<int> extents;
            int fit = 0;
            // The limit is ten times the item's width, generous enough for all characters to be
            // measured; fit is not used.
            ItemTextExtentEx(*canvas, part, 10 * std::max(1, di->Width), fit, &extents, flags);
            if (p - 2 < int(extents.size()))
                r->X = di->Left + extents[size_t(p - 2)];
        }
    } else if (offset > StartOffsetOf(di->ItemNo)) {
        // An item that is not text has two places only: offsets after its start put the caret at
        // its right edge.
        r->X = di->Left + di->Width;
    }
}

namespace {

// The client rectangle of the drop caret.
QRect CaretRect(TCustomRDFormattedData& data, const TRDDragDropCaretInfo& r)
{
    // Adds the document's origin in the root to the stored place, then takes off the vertical
    // alignment and the root's scrolling. The rectangle is 2 wide and one row higher than the
    // line.
    int x0 = 0, y0 = 0;
    data.GetOrigin(x0, y0);
    y0 -= data.GetVAlignOffset();
    auto* root = dynamic_cast<TCustomRDFormattedData*>(data.GetRootData());
    if (!root)
        root = &data;
    return QRect(x0 + r.X - root->GetHOffset(), y0 + r.Top - root->GetVOffset(), 2, r.Height + 1);
}

} // namespace

void TCustomRDFormattedData::DrawDragDropCaret(TCanvas& canvas, bool nested)
{
    TRDDragDropCaretInfo* r = GetDragDropCaret();
    if (!r || !r->RDData)
        return;
    // The document under the mouse draws its own caret. The nested flag lets the call be passed on
    // once only, so two documents cannot send it back and forth.
    if (r->RDData != this) {
        if (!nested)
            r->RDData->DrawDragDropCaret(canvas, true);
        return;
    }
    const QRect rect = CaretRect(*this, *r);
    QPainter& painter = canvas.Painter();
    painter.save();
    // Inverts what is there, so the caret shows on any background.
    painter.setCompositionMode(QPainter::RasterOp_NotDestination);
    // Two pixels wide on the even rows, in whole pixels: the repaint of the
    // caret's rectangle takes it off at any device pixel ratio.
    const int first = rect.top() + (rect.top() % 2 != 0);
    // An odd top such as 21 starts at 22, and -3 starts at -2. Dashes that begin on even rows
    // match however the rectangle is placed.
    DrawPixelLine(painter, QRect(rect.left(), first, 2, rect.bottom() - first + 1), Qt::black, TPixelDash{1, 2});
    painter.restore();
}

void TCustomRDFormattedData::MoveDragDropCaret(int x, int y)
{
    // The caret is painted over the document after each paint: moving it
    // repaints its old and its new place.
    HideDragDropCaret();
    // The old place was repainted above, while the record still held it. From here on it may be
    // overwritten.
    bool special = false;
    int itemOffset = -1, itemNo = -1;
    TCustomRDFormattedData* found = nullptr;
    FindItemAtPos(x + GetHOffset(), y + GetVOffset(), special, false, itemOffset, itemNo, found);
    if (found && itemNo >= 0)
        found->SetDragDropCaretPos(itemNo, itemOffset);
    TRDDragDropCaretInfo* r = GetDragDropCaret();
    // Asked again, as the search may have set a new place. If no item was found, the old one is
    // still stored and stays.
    if (r && r->RDData) {
        r->RDData->InvalidateRect(CaretRect(*r->RDData, *r));
        if (!special)
            r->RDData->ScrollRectIntoView(r->X, r->Top, 1, r->Height);
    }
}

// Only asks for a repaint of the caret's place; the stored position is not cleared.
void TCustomRDFormattedData::HideDragDropCaret()
{
    TRDDragDropCaretInfo* r = GetDragDropCaret();
    if (r && r->RDData)
        r->RDData->InvalidateRect(CaretRect(*r->RDData, *r));
}
