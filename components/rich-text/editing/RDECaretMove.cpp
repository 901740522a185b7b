/*
 * Each move either steps CaretCharPosNo through the stops of the current line or picks a new draw
 * item and rebuilds the stops with BuildCharPositions, which takes a draw offset minus 2.
 * CaretDrawItemNo is kept in step with the chosen stop, and UpdateCaret comes last to show the
 * result. The left, right, up and down moves return true when they meet the start or end of the
 * document, and false otherwise, also without a valid caret. When paragraphs are selected whole
 * and the selection crosses one, these moves go by paragraphs.
 */
#include "editing/RDERDData.h"

#include <algorithm>

#include "core/RDUnicode.h"
#include "styles/RDStyle.h"

// Caret movement by keys: through the caret stops of the caret's line, to
// other lines by the stop's x, by words inside text items, by pages, and the
// selection anchored and extended around the moves.

namespace {

bool CaretMoveParagraphMode(TRDEditRDData& data)
{
    TRDStyle* sheet = data.GetRDStyle();
    return sheet && sheet->SelectionMode == TRDSelectionMode::rdsmParagraph;
}

}  // namespace

bool TRDEditRDData::CaretAtLineStart() const
{
    return CaretValid() && CaretCharPosNo == 0;
}

bool TRDEditRDData::CaretAtLineEnd() const
{
    return CaretValid() && CaretCharPosNo == static_cast<int>(CharPositions.size()) - 1;
}

// The last stop of the caret's line tells which line it is: on the last line it belongs to the
// last draw item.
bool TRDEditRDData::CaretOnLastLine() const
{
    return CaretValid() && CharPositions.back().DrawIndex == DrawItems.Count() - 1;
}

// Sets an empty selection at the caret, for the next move to extend. An existing selection keeps
// its anchor.
void TRDEditRDData::AnchorSelectionAtCaret()
{
    if (!CaretValid() || DataSelectionExists(false, false))
        return;
    const TRDCharPos& stop = CharPositions[static_cast<size_t>(CaretCharPosNo)];
    SelStartNo = SelEndNo = stop.DrawIndex;
    SelStartOffs = SelEndOffs = stop.DrawOffset;
}

void TRDEditRDData::ExtendSelectionToCaret()
{
    if (!CaretValid())
        return;
    const TRDCharPos& stop = CharPositions[static_cast<size_t>(CaretCharPosNo)];
    if (SelStartNo < 0) {
        SelStartNo = stop.DrawIndex;
        SelStartOffs = stop.DrawOffset;
    }
    // Only the end follows the caret. The start stays as the anchor, so after a move backwards the
    // end lies before the start.
    SelEndNo = stop.DrawIndex;
    SelEndOffs = stop.DrawOffset;
    // Widening changes the selection's ends, so it comes before the selection is reported.
    if (CaretMoveParagraphMode(*this))
        WidenSelectionToParagraphs(true);
    AfterMouseSelection(true);
    InvalidateControl();
}

void TRDEditRDData::MoveToPrevParagraph()
{
    if (!CaretValid())
        return;
    // An item wrapped over several draw items counts as starting its paragraph in each of them. If
    // such an item fills draw items 7 to 9, the first loop stops at 9 at once and the second goes
    // on to 7.
    auto paraStart = [this](int d) {
        while (d > 0 && !StartsParagraph(DrawItems[d]->ItemNo))
            --d;
        while (d > 0 && DrawItems[d - 1]->ItemNo == DrawItems[d]->ItemNo)
            --d;
        return d;
    };
    int d = paraStart(CaretDrawItemNo);
    // The second call starts in the paragraph before, so the caret lands at that paragraph's start
    // even from the middle of its own. In the first paragraph it goes to the document's start.
    if (d > 0)
        d = paraStart(d - 1);
    CaretDrawItemNo = d;
    BuildCharPositions(DrawItemStartOffset(d) - 2);
    UpdateCaret(true, false, false);
}

void TRDEditRDData::MoveToNextParagraph()
{
    if (!CaretValid())
        return;
    const int lastDraw = DrawItems.Count() - 1;
    auto paraEnd = [this, lastDraw](int d) {
        while (d < lastDraw && !StartsParagraph(DrawItems[d + 1]->ItemNo))
            ++d;
        while (d < lastDraw && DrawItems[d + 1]->ItemNo == DrawItems[d]->ItemNo)
            ++d;
        return d;
    };
    int d = paraEnd(CaretDrawItemNo);
    // Steps on from the draw item found first and searches again; at the last draw item there is
    // nowhere further to go, and the caret goes to its end.
    if (d < lastDraw)
        d = paraEnd(d + 1);
    CaretDrawItemNo = d;
    BuildCharPositions(DrawItemEndOffset(d) - 2);
    UpdateCaret(true, false, false);
}

bool TRDEditRDData::MoveCaretLeft(bool selecting, bool byWord)
{
    if (!CaretValid())
        return false;
    if (selecting && CaretMoveParagraphMode(*this) && SelectionCrossesParagraph()) {
        MoveToPrevParagraph();
        return false;
    }
    const int itemNo = GetCaretItemNo();
    const int offset = GetCaretOffset();
    const bool textItem = ItemAt(itemNo)->StyleNo >= 0;
    // Moving by words works inside one text item. At its start, or on a non-text item, the move is
    // by one stop, which can lead into the item or line before.
    if (!byWord || !textItem || offset <= StartOffsetOf(itemNo)) {
        if (CaretCharPosNo == 0) {
            int d = CharPositions.front().DrawIndex;
            if (d == 0)
                return true;
            --d;
            // A marker has no stops, so it is passed over to reach the end of the line before. A
            // marker at the very top leaves nothing to move to.
            if (StyleOfDrawItem(d) == MarkerStyleNo) {
                if (d == 0)
                    return true;
                --d;
            }
            CaretDrawItemNo = d;
            BuildCharPositions(DrawItemEndOffset(d) - 2);
        } else {
            // An item holding documents may take the caret (a table into its
            // last cell).
            if (!selecting && !byWord && ItemAt(GetCaretItemNo())->EnterSubDocument(1, 0))
                return false;
            // A stop carries the draw item that ends there, so moving left crosses the item of the
            // current stop. That is why the caret's own item was asked above, while MoveCaretRight
            // asks the item of the next stop.
            --CaretCharPosNo;
            CaretDrawItemNo = CharPositions[static_cast<size_t>(CaretCharPosNo)].DrawIndex;
        }
        UpdateCaret(true, false, false);
        return false;
    }
    // By word, inside a text item: back to the start of the word.
    const QByteArray& s = TextOfItem(itemNo);
    const uint8_t flags = ItemAt(itemNo)->ItemOptions;
    int p = PrevCharPos(s, itemNo, offset);
    while (p > 1) {
        const int before = PrevCharPos(s, itemNo, p);
        const bool beforeDelim = IsDelimiterAt(s, before, flags, itemNo);
        // Stops at p if a word starts there after a delimiter, or if punctuation follows a word.
        // In "one, two", with comma and space as delimiters, moves from the end at 9 stop at 6,
        // then 4, then 1.
        const bool curDelim = IsDelimiterAt(s, p, flags, itemNo);
        if ((beforeDelim && !curDelim) || (!beforeDelim && !CharIsSpace(s, p, flags) && curDelim))
            break;
        p = before;
    }
    int drawOffset = 0, d = -1;
    ItemPosToDrawPos(itemNo, p, drawOffset, d);
    if (d < 0)
        return false;
    CaretDrawItemNo = d;
    SkipMarkerDrawItem(false, drawOffset);
    BuildCharPositions(drawOffset - 2);
    UpdateCaret(true, false, false);
    return false;
}

bool TRDEditRDData::MoveCaretRight(bool selecting, bool byWord)
{
    if (!CaretValid())
        return false;
    if (selecting && CaretMoveParagraphMode(*this) && SelectionCrossesParagraph()) {
        MoveToNextParagraph();
        return false;
    }
    // One stop right (onto the next line's start from the line's last stop).
    if (CaretAtLineEnd()) {
        int d = CharPositions.back().DrawIndex;
        if (d >= DrawItems.Count() - 1)
            return true;
        // The caret goes to the start of the next line. SkipMarkerDrawItem corrects both the draw
        // item and the offset if that line opens with a list marker.
        ++d;
        int drawOffset = DrawItemStartOffset(d);
        CaretDrawItemNo = d;
        SkipMarkerDrawItem(true, drawOffset);
        BuildCharPositions(drawOffset - 2);
    } else {
        // The item of the next stop may take the caret (a table into its
        // first cell).
        if (!selecting) {
            const int next = CharPositions[static_cast<size_t>(CaretCharPosNo) + 1].DrawIndex;
            if (ItemAt(DrawItems[next]->ItemNo)->EnterSubDocument(0, 0))
                return false;
        }
        ++CaretCharPosNo;
        CaretDrawItemNo = CharPositions[static_cast<size_t>(CaretCharPosNo)].DrawIndex;
    }
    if (byWord) {
        const int itemNo = GetCaretItemNo();
        const int offset = GetCaretOffset();
        // The single step above is already made. Looking for a word start needs a character before
        // the caret and one after it in the same item, so at an item's edge the step stands as it
        // is.
        if (ItemAt(itemNo)->StyleNo >= 0 && offset > 1 && offset < EndOffsetOf(itemNo)) {
            // On to the start of the next word.
            const QByteArray& s = TextOfItem(itemNo);
            const uint8_t flags = ItemAt(itemNo)->ItemOptions;
            const int end = EndOffsetOf(itemNo);
            int p = offset;
            while (p < end) {
                const int before = PrevCharPos(s, itemNo, p);
                const bool beforeSpace = CharIsSpace(s, before, flags);
                const bool curSpace = CharIsSpace(s, p, flags);
                const bool beforeDelim = IsDelimiterAt(s, before, flags, itemNo);
                const bool curDelim = IsDelimiterAt(s, p, flags, itemNo);
                // Stops after a space, at a word after a delimiter, or at punctuation after a
                // word. From offset 1 in "one, two" the moves stop at 4, then 6, then the end at
                // 9.
                if ((beforeSpace && !curSpace) || (beforeDelim && !curDelim)
                    || (!beforeDelim && !curSpace && curDelim))
                    break;
                p = NextCharPos(s, itemNo, p);
            }
            // When the step already reached such a place, as it can at the start of a line, the
            // stops are left as built.
            if (p != offset) {
                int drawOffset = 0, d = -1;
                ItemPosToDrawPos(itemNo, p, drawOffset, d);
                if (d >= 0) {
                    CaretDrawItemNo = d;
                    SkipMarkerDrawItem(true, drawOffset);
                    BuildCharPositions(drawOffset - 2);
                }
            }
        }
    }
    UpdateCaret(true, false, false);
    return false;
}

bool TRDEditRDData::MoveCaretUp(bool selecting, bool doNotEnterItems)
{
    if (!CaretValid())
        return false;
    if (selecting && CaretMoveParagraphMode(*this) && SelectionCrossesParagraph()) {
        MoveToPrevParagraph();
        return false;
    }
    int first = 0, last = 0;
    GetLineBounds(CaretDrawItemNo, first, last);
    int prev = first - 1;
    // A list marker alone on the line above has no stops, so the search goes on to the draw item
    // before it.
    if (prev >= 0 && StyleOfDrawItem(prev) == MarkerStyleNo)
        --prev;
    // true is returned here even if a selecting move took the caret to the line's start.
    if (prev < 0) {
        // The first line: to the document's top, or the line start when selecting.
        if (selecting && !CaretAtLineStart()) {
            CaretCharPosNo = 0;
            CaretDrawItemNo = CharPositions.front().DrawIndex;
            UpdateCaret(true, false, false);
        } else {
            ScrollToV(0, true);
        }
        return true;
    }
    MoveCaretToLineOf(prev, selecting || doNotEnterItems ? -1 : 3);
    return false;
}

bool TRDEditRDData::MoveCaretDown(bool selecting, bool doNotEnterItems)
{
    if (!CaretValid())
        return false;
    if (selecting && CaretMoveParagraphMode(*this) && SelectionCrossesParagraph()) {
        MoveToNextParagraph();
        return false;
    }
    int first = 0, last = 0;
    GetLineBounds(CaretDrawItemNo, first, last);
    if (last >= DrawItems.Count() - 1) {
        // The last line: to the document's bottom, or the line end when selecting.
        if (selecting && !CaretAtLineEnd()) {
            CaretCharPosNo = static_cast<int>(CharPositions.size()) - 1;
            CaretDrawItemNo = CharPositions.back().DrawIndex;
            UpdateCaret(true, false, false);
        } else {
            // The caret stays where it is and only the view scrolls.
            ScrollToV(DocumentHeight, true);
        }
        return true;
    }
    MoveCaretToLineOf(last + 1, selecting || doNotEnterItems ? -1 : 2);
    return false;
}

// Needs a valid caret, which the callers check. x is read from the current stop at each call and
// no column is remembered, so after a move the next one starts from the stop found here.
void TRDEditRDData::MoveCaretToLineOf(int drawItemNo, int enterKind)
{
    const int x = CharPositions[static_cast<size_t>(CaretCharPosNo)].PosX;
    int offset = 0, d = -1;
    FindDrawItemAtPos(x, DrawItems[drawItemNo]->Top + 1, false, offset, d);
    if (d < 0)
        return;
    // An item holding documents under x may take the caret (a table into
    // the cell there).
    if (enterKind >= 0) {
        const TRDDrawLineInfo* di = DrawItems[d];
        if (x >= di->Left && x < di->Left + di->Width && ItemAt(di->ItemNo)->EnterSubDocument(enterKind, x - di->Left))
            return;
    }
    CaretDrawItemNo = d;
    BuildCharPositions(offset - 2);
    UpdateCaret(true, false, false);
}

void TRDEditRDData::MoveCaretPageUp()
{
    if (!CaretValid())
        return;
    const int x = CharPositions[static_cast<size_t>(CaretCharPosNo)].PosX;
    const int height = GetHeight();
    // Starts three quarters of a page above the view's top and goes up by half pages until a draw
    // item before the caret's is found. With a height of 400 and an offset of 1000 it tries 700,
    // 500, 300 and 100, then goes to the document's start.
    int y = GetVOffset() - height * 3 / 4;
    while (y > 0) {
        int offset = 0, d = -1;
        FindDrawItemAtPos(x, y, false, offset, d);
        if (d >= 0 && d < CaretDrawItemNo) {
            CaretDrawItemNo = d;
            BuildCharPositions(offset - 2);
            UpdateCaret(true, false, false);
            return;
        }
        // At least one pixel per round, as a view of height 0 or 1 would otherwise keep the loop
        // from ending.
        y -= std::max(height / 2, 1);
    }
    MoveCaretHome(true);
}

void TRDEditRDData::MoveCaretPageDown()
{
    if (!CaretValid())
        return;
    const int x = CharPositions[static_cast<size_t>(CaretCharPosNo)].PosX;
    const int height = GetHeight();
    int y = GetVOffset() + height * 3 / 4;
    while (y < DocumentHeight) {
        int offset = 0, d = -1;
        FindDrawItemAtPos(x, y, false, offset, d);
        // Also rejects the -1 of a search that found nothing. Comparing with the caret's draw item
        // keeps the caret from going backwards when the view was scrolled away from it.
        if (d > CaretDrawItemNo) {
            CaretDrawItemNo = d;
            BuildCharPositions(offset - 2);
            // Scrolling is turned off here because the next line puts the found draw item at the
            // top of the view, not just inside it.
            UpdateCaret(false, false, false);
            ScrollToV(DrawItems[CaretDrawItemNo]->Top, true);
            return;
        }
        y += std::max(height / 2, 1);
    }
    MoveCaretEnd(true);
}

void TRDEditRDData::MoveCaretHome(bool toDocumentStart)
{
    if (DrawItems.Count() == 0)
        return;
    // The document's start needs no valid caret, because its stops are built anew. If a list
    // marker stands there, BuildCharPositions moves the caret past it. The line's start uses the
    // stops at hand.
    if (toDocumentStart) {
        CaretDrawItemNo = 0;
        BuildCharPositions(DrawItemStartOffset(0) - 2);
    } else if (CaretValid()) {
        CaretCharPosNo = 0;
        CaretDrawItemNo = CharPositions.front().DrawIndex;
    }
    UpdateCaret(true, false, false);
}

void TRDEditRDData::MoveCaretEnd(bool toDocumentEnd)
{
    if (DrawItems.Count() == 0)
        return;
    // As in MoveCaretHome, the document's end is built anew, while the line's end is the last of
    // the current stops.
    if (toDocumentEnd) {
        CaretDrawItemNo = DrawItems.Count() - 1;
        BuildCharPositions(DrawItemEndOffset(CaretDrawItemNo) - 2);
    } else if (CaretValid()) {
        CaretCharPosNo = static_cast<int>(CharPositions.size()) - 1;
        CaretDrawItemNo = CharPositions.back().DrawIndex;
    }
    UpdateCaret(true, false, false);
}
