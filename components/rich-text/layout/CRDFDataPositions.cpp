// Positions over the draw items: what starts and ends a line or a paragraph,
// the draw item and the character at a point, the word there, and the
// conversion between draw-item and item positions.

#include "layout/CRDFData.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include <QtCore/QPoint>

#include "document/RDHost.h"
#include "text/RDTextMeasure.h"
#include "core/RDUnicode.h"

// ---- queries ----

bool TCustomRDFormattedData::DrawItemStartsItem(int d) const
{
    // An item wrapped over several lines has several draw items in a row with the same ItemNo, so
    // a change of ItemNo marks its first piece. Testing d == 0 first keeps d - 1 from indexing
    // before the list.
    return d == 0 || DrawItems[d]->ItemNo != DrawItems[d - 1]->ItemNo;
}

bool TCustomRDFormattedData::DrawItemStartsParagraph(int d) const
{
    return d == 0 || (DrawItemStartsItem(d) && ItemAt(DrawItems[d]->ItemNo)->StartsParagraph());
}

// Answers from the items, not from the layout: a piece that merely wrapped onto a new line yields
// false here, although its own StartsLine() is true. LineWrapsAfter relies on that difference.
bool TCustomRDFormattedData::DrawItemStartsLine(int d) const
{
    return d == 0 || (DrawItemStartsItem(d) && !ItemAt(DrawItems[d]->ItemNo)->ContinuesPara());
}

bool TCustomRDFormattedData::DrawItemEndsParagraph(int d) const
{
    return d == DrawItems.Count() - 1 || DrawItemStartsParagraph(d + 1);
}

bool TCustomRDFormattedData::DrawItemIsLineStart(int d) const
{
    // The piece right after a list marker also counts as a line start, although the marker itself
    // is the piece that opened the line.
    return DrawItems[d]->StartsLine()
        || (d > 0 && DrawItemStartsItem(d) && ItemAt(DrawItems[d - 1]->ItemNo)->StyleNo == MarkerStyleNo);
}

bool TCustomRDFormattedData::LineWrapsAfter(int d) const
{
    // A line start that the items did not ask for can only come from wrapping, so both tests are
    // needed to tell a wrap from a real break.
    return d < DrawItems.Count() - 1 && DrawItems[d + 1]->StartsLine() && !DrawItemStartsLine(d + 1);
}

bool TCustomRDFormattedData::TextContinuesAfter(int d) const
{
    const TRDDrawLineInfo* di = DrawItems[d];
    // Offs counts from 1, so Offs + Length is one past the piece's last character. In an item of
    // 10 characters, a piece with Offs 6 and Length 5 gives 11 > 10: the item is used up and
    // nothing follows.
    if (di->Offs + di->Length > ItemLengthOf(di->ItemNo))
        return false;
    if (d + 1 >= DrawItems.Count())
        return true;
    const TRDDrawLineInfo* next = DrawItems[d + 1];
    // A gap between this piece's end and the next piece's start means characters were left out of
    // both. With Offs 1 and Length 5, a next Offs of 7 gives true, while 6 gives false.
    return next->ItemNo != di->ItemNo || next->Offs != di->Offs + di->Length;
}

// ---- positions ----

int TCustomRDFormattedData::FindDrawItemByY(int y, int mode) const
{
    int count = DrawItems.Count();
    if (count == 0)
        return -1;
    if (y <= DrawItems[0]->Top)
        return 0;
    int last = count - 1;
    if (mode == 3 && y > DrawItems[last]->Top)
        return last;
    // Binary search for the first piece whose Top is at or below y, which needs Top not to
    // decrease along the list. With tops 0, 20, 40, 60 and y = 30 it settles on index 2. Index 0
    // was ruled out above, and the last piece is the answer when none qualifies.
    int lo = 1, hi = last, b = last;
    while (lo <= hi) {
        int mid = (lo + hi) / 2;
        if (DrawItems[mid]->Top >= y) {
            b = mid;
            hi = mid - 1;
        } else
            lo = mid + 1;
    }
    b = std::min(b, last);
    // The piece found begins at or below y, so a line that crosses y lies before it. Mode 1
    // therefore goes to the start of its line and then back up to two more lines, stopping at the
    // top of the document.
    if (mode == 1) {
        int first = 0, l = 0;
        GetLineBounds(b, first, l);
        b = first;
        if (b > 0) {
            GetLineBounds(b - 1, first, l);
            b = first;
            if (b > 0) {
                GetLineBounds(b - 1, first, l);
                b = first;
            }
        }
        return b;
    }
    while (b < last && DrawItems[b]->Top < y)
        ++b;
    return b;
}

// Gives the inclusive range of pieces on the line of d. The index d must be valid, since it is
// read before any check. The ends of the list close a line even without a StartsLine() mark.
void TCustomRDFormattedData::GetLineBounds(int d, int& first, int& last) const
{
    first = d;
    while (first > 0 && !DrawItems[first]->StartsLine())
        --first;
    last = d;
    while (last + 1 < DrawItems.Count() && !DrawItems[last + 1]->StartsLine())
        ++last;
}

namespace {

// The left and top edges belong to the piece and the right and bottom ones do not, so two pieces
// that merely touch never both claim a point.
bool Contains(const TRDDrawLineInfo* d, int x, int y)
{
    return x >= d->Left && x < d->Left + d->Width && y >= d->Top && y < d->Top + d->Height;
}

} // namespace

// Returns 0 also when y is above every piece or the list is empty, so callers check the count
// first. With tops 0, 20, 20, 40 and y = 25 it returns 2, the later of the two equal tops.
int TCustomRDFormattedData::LastDrawItemAtOrAbove(int y) const
{
    int lo = 1, hi = DrawItems.Count() - 1, n = 0;
    while (lo <= hi) {
        int mid = (lo + hi) / 2;
        if (DrawItems[mid]->Top <= y) {
            n = mid;
            lo = mid + 1;
        } else
            hi = mid - 1;
    }
    return n;
}

// Exact hit test in document coordinates: -1 when the point falls in a gap or outside the text.
// Unlike FindDrawItemAtPos, it never settles for a neighbouring piece.
int TCustomRDFormattedData::DrawItemAtPoint(int x, int y) const
{
    int count = DrawItems.Count();
    if (count == 0)
        return -1;
    if (Contains(DrawItems[0], x, y))
        return 0;
    if (count == 1)
        return -1;
    int n = LastDrawItemAtOrAbove(y);
    // Pieces on one line can differ in top and height, so an earlier, taller piece may still cover
    // y. Stepping back while the previous one reaches below the current top finds where the
    // overlapping run begins.
    while (n > 0 && DrawItems[n - 1]->Top + DrawItems[n - 1]->Height > DrawItems[n]->Top)
        --n;
    // Each pass scans the pieces whose tops fall within the height of the piece it starts from;
    // the second pass continues with the first piece beyond that band.
    for (int pass = 0; pass < 2 && n < count; ++pass) {
        int t = DrawItems[n]->Top, h = DrawItems[n]->Height;
        int d = n;
        for (; d < count && DrawItems[d]->Top <= t + h - 1; ++d)
            if (Contains(DrawItems[d], x, y))
                return d;
        n = d;
    }
    return -1;
}

// Returns how many characters of piece d lie before the chosen boundary, from 0 to the piece's
// length; callers add 1 or Offs to get a position. Without nearest, the extents are used to count
// the characters that end at or before x, which identifies the character under the point.
int TCustomRDFormattedData::CharBoundaryAt(int d, int x, bool nearest, bool rtlPara)
{
    const TRDDrawLineInfo* di = DrawItems[d];
    int itemNo = di->ItemNo;
    int flags = ItemOptionsOf(itemNo);
    TCanvas* canvas = GetCanvas();
    int style = EffectiveStyleOfItem(itemNo);
    // The item's style has to be on the canvas before anything is measured, because the extents
    // depend on its font.
    GetRDStyle()->ApplyStyle(*canvas, style, BiDiModeOfPara(ItemAt(itemNo)->ParaNo),
                             GetControlFlags() & cfStylePixelsPerInch, nullptr, false);
    QByteArray display;
    // The display text is built for the whole item and cut afterwards, because Offs and Length
    // index the item's text and not the piece's.
    GetDisplayText(TextOfItem(itemNo), TextStyleOf(style), LineWrapsAfter(d), display, false,
                   GetOptions() & rdoShowSpecialCharacters);
    QByteArray part = CharCopy(display, di->Offs, di->Length, flags);
    if (part.isEmpty())
        return 0;
    if (BiDiModeOfItem(itemNo) != TRDBiDiMode::rdbdUnspecified) {
        std::vector<int> caret;
        // Caret positions in mixed-direction text need not grow with the index, so every one is
        // compared. On a tie the lower index stays. If no positions can be obtained, the plain
        // extents below are used.
        if (GetBiDiCaretPositions(*canvas, part, caret, flags, di->Width - di->JustifyExtra)) {
            int best = 0, bestDist = INT32_MAX;
            for (int k = 0; k < int(caret.size()); ++k) {
                int dist = std::abs(x - (caret[size_t(k)] + di->Left + di->JustifyExtra));
                if (dist < bestDist) {
                    best = k;
                    bestDist = dist;
                }
            }
            return best;
        }
    }
    std::vector<int> ext;
    int fit = 0;
    // The limit is ten times the piece's width so that measuring does not stop at the piece's own
    // edge; the max keeps it positive for a piece of zero width.
    ItemTextExtentEx(*canvas, part, 10 * std::max(1, di->Width), fit, &ext, flags);
    int n = int(ext.size());
    // Several bytes or units of one character carry the same extent: a
    // boundary inside it is never chosen.
    auto insideChar = [&](int k) { return k > 0 && k < n && ext[size_t(k)] == ext[size_t(k - 1)]; };
    if (!nearest) {
        // With extents 10, 20, 30 and room 15, only the first character ends in time, so the
        // result is 1 and x lies on the second character.
        int room = x - di->Left - di->JustifyExtra;
        int k = 0;
        while (k < n && ext[size_t(k)] <= room)
            ++k;
        while (insideChar(k))
            --k;
        return k;
    }
    int best = 0, bestDist = std::abs(x - di->Left);
    for (int k = 1; k <= n; ++k) {
        // With extents 7, 7, 7, 12 the first three units form one character, so boundaries 1 and 2
        // are skipped and only 0, 3 and 4 can be chosen.
        if (insideChar(k))
            continue;
        int at = di->Left + di->JustifyExtra + ext[size_t(k - 1)];
        int dist = std::abs(x - at);
        // A point exactly between two boundaries is settled by the paragraph's direction. With
        // extents 10 and 20, no offsets and x = 15, left-to-right keeps boundary 1 and
        // right-to-left takes 2.
        if (dist < bestDist || (dist == bestDist && (rtlPara ? x < at : x >= at))) {
            best = k;
            bestDist = dist;
        }
    }
    return best;
}

// Finds the piece and the caret offset for a point in document coordinates. Both outputs stay -1
// on an empty document or when a strict search hits no piece. Text offsets run from 1 to Length +
// 1; other items use 0 for before and 1 for after.
void TCustomRDFormattedData::FindDrawItemAtPos(int x, int y, bool strict, int& offset, int& drawItemNo)
{
    offset = -1;
    drawItemNo = -1;
    int count = DrawItems.Count();
    if (count == 0)
        return;
    int h = y < DrawItems[0]->Top + DrawItems[0]->Height ? 0 : LastDrawItemAtOrAbove(y);
    int first = 0, last = 0;
    GetLineBounds(h, first, last);
    // Tops vary within a line, so the search may stop on the line above. If y has reached the top
    // of any piece of the next line, that line is taken instead.
    if (last + 1 < count) {
        int nf = 0, nl = 0;
        GetLineBounds(last + 1, nf, nl);
        for (int d = nf; d <= nl; ++d)
            if (y >= DrawItems[d]->Top) {
                first = nf;
                last = nl;
                break;
            }
    }
    TRDBiDiMode paraMode = BiDiModeOfPara(ItemAt(DrawItems[first]->ItemNo)->ParaNo);
    bool rtl = paraMode == TRDBiDiMode::rdbdRightToLeft;
    // A piece covers x from its left edge up to the next piece's in visual
    // order; the outer pieces take everything beyond them.
    std::vector<int> order;
    for (int d = first; d <= last; ++d)
        order.push_back(d);
    // In bidirectional paragraphs the order of the list need not be the order on screen, and the
    // neighbour test below needs the latter.
    if (paraMode != TRDBiDiMode::rdbdUnspecified)
        std::stable_sort(order.begin(), order.end(),
                         [&](int p, int q) { return DrawItems[p]->Left < DrawItems[q]->Left; });
    int picked = -1;
    if (strict) {
        for (int d = first; d <= last && picked < 0; ++d) {
            const TRDDrawLineInfo* di = DrawItems[d];
            if (x >= di->Left && x < di->Left + di->Width && y >= di->Top && y <= di->Top + di->Height)
                picked = d;
        }
    } else {
        int n = int(order.size());
        // With left edges 0, 50 and 120, x = 60 picks the second piece, x = -5 the first and x =
        // 500 the third.
        for (int k = 0; k < n && picked < 0; ++k)
            if ((k == 0 || x >= DrawItems[order[size_t(k)]]->Left)
                && (k == n - 1 || x < DrawItems[order[size_t(k + 1)]]->Left))
                picked = order[size_t(k)];
    }
    if (picked < 0)
        return;
    const TRDDrawLineInfo* di = DrawItems[picked];
    drawItemNo = picked;
    if (ItemAt(di->ItemNo)->StyleNo < 0) {
        bool leftHalf = x < di->Left + di->Width / 2;
        // Right-to-left swaps the sides. For Left 100 and Width 40, x = 110 is in the left half
        // and gives 0 in a left-to-right paragraph but 1 in a right-to-left one.
        offset = (leftHalf != rtl) ? 0 : 1;
    } else if (di->Length == 0) {
        offset = 1;
    } else {
        int k = CharBoundaryAt(picked, x, true, rtl);
        // Turns the count of characters before the boundary into a 1-based caret offset: a count
        // of 3 becomes 4, and Length + 1 is the place after the last character.
        offset = std::clamp(k + 1, 1, di->Length + 1);
    }
    // A loose search does not leave the caret on a list marker; it moves to the start of the piece
    // that follows. A strict search reports the marker itself.
    if (!strict && ItemAt(di->ItemNo)->StyleNo == MarkerStyleNo && picked + 1 < count) {
        drawItemNo = picked + 1;
        offset = DrawItemStartOffset(picked + 1);
    }
}

void TCustomRDFormattedData::FindItemAtPos(int x, int y, bool& special, bool strict, int& itemOffset, int& itemNo,
                                           TCustomRDFormattedData*& data)
{
    special = false;
    data = this;
    // Documents nested in items (table cells) are entered at the point; the
    // depth is bounded as the stored documents' nesting is.
    for (int depth = 0; depth < 64; ++depth) {
        int d = -1, offset = -1;
        data->FindDrawItemAtPos(x, y, strict, offset, d);
        data->DrawPosToItemPos(d, offset, itemOffset, itemNo);
        // A miss ends the search with itemNo at -1 and data naming the document where nothing was
        // found, which may already be a nested one.
        if (itemNo < 0)
            return;
        int ix = 0, iy = 0;
        data->GetItemCoords(itemNo, ix, iy);
        TCustomRDData* inner = data->ItemAt(itemNo)->GetActiveSubDocumentAt(x - ix, y - iy);
        auto* nested = dynamic_cast<TCustomRDFormattedData*>(inner);
        if (!nested || nested == data)
            break;
        int ox = 0, oy = 0, nx = 0, ny = 0;
        data->GetPointOrigin(ox, oy);
        nested->GetPointOrigin(nx, ny);
        // Each document measures from its own origin, so the difference of the two origins carries
        // the same point into the nested document before the next round.
        x += ox - nx;
        y += oy - ny;
        data = nested;
    }
    special = data->ItemAt(itemNo)->GetBoolValue(9);
}

bool TCustomRDFormattedData::GetWordAt(QByteArray& word, int x, TCustomRDFormattedData*& data, int& wordStart,
                                       int& itemNo, int& style, int y)
{
    return WordAt(word, x, data, wordStart, itemNo, style, y, 0);
}

// Takes client coordinates and returns false only when no piece lies under the point. A true
// result can still carry an empty word, for a delimiter or an empty text item. After descending,
// data, itemNo and wordStart all refer to the inner document.
bool TCustomRDFormattedData::WordAt(QByteArray& word, int x, TCustomRDFormattedData*& data, int& wordStart,
                                    int& itemNo, int& style, int y, int depth)
{
    data = this;
    word.clear();
    wordStart = -1;
    itemNo = -1;
    style = 0;
    int d = DrawItemAtPoint(x + GetHOffset(), y + GetVOffset());
    if (d < 0)
        return false;
    const TRDDrawLineInfo* di = DrawItems[d];
    itemNo = di->ItemNo;
    const QByteArray& text = TextOfItem(itemNo);
    TCustomRDItemInfo* item = ItemAt(itemNo);
    if (item->StyleNo < 0) {
        // An item holding documents (a table) lets the one at the point answer.
        item->UpdateSubCoords();
        int ix = 0, iy = 0;
        GetItemClientCoords(itemNo, ix, iy);
        TCustomRDData* inner = item->GetActiveSubDocumentAt(x - ix, y - iy);
        auto* nested = inner ? dynamic_cast<TCustomRDFormattedData*>(inner->GetActiveData()) : nullptr;
        // Nesting is bounded as the stored documents' nesting is.
        if (!nested || nested == this || depth >= 64) {
            // For such an item the whole item text is the answer, style is its negative StyleNo,
            // and wordStart stays -1 because no character was located.
            word = text;
            style = item->StyleNo;
            return true;
        }
        // The document of an in-place editor takes points of its own control.
        TRDHost* own = GetHost();
        TRDHost* its = nested->GetHost();
        if (QPoint origin; own && its && own->ChildHostOrigin(*its, origin)) {
            x -= origin.x();
            y -= origin.y();
        }
        itemNo = -1;
        // The scroll offsets are not added to x and y here, since the nested call adds those of
        // its own document.
        return nested->WordAt(word, x, data, wordStart, itemNo, style, y, depth + 1);
    }
    style = EffectiveStyleOfItem(itemNo);
    int flags = item->ItemOptions;
    int length = CharLength(text, flags);
    bool rtl = BiDiModeOfPara(item->ParaNo) == TRDBiDiMode::rdbdRightToLeft;
    // The count of characters left of x plus the piece's 1-based Offs is the character under the
    // point in the item: Offs 11 and a count of 2 give 13.
    int p = (di->Length > 0 ? CharBoundaryAt(d, x + GetHOffset(), false, rtl) : 0) + di->Offs;
    // A point at the far end of the last piece can give one past the text, so the position is
    // brought back onto a real character; an empty text yields 1.
    p = std::clamp(p, 1, std::max(1, length));
    if (length == 0 || IsDelimiterAt(text, p, flags, itemNo)) {
        wordStart = p;
        return true;
    }
    int from = p, to = p;
    // The word grows within the item's whole text, so one split by wrapping comes back complete,
    // but it does not extend into neighbouring items. In "red fox" with the space as delimiter, p
    // = 6 grows to 5..7 and copies 3 characters.
    while (from > 1 && !IsDelimiterAt(text, from - 1, flags, itemNo))
        --from;
    while (to < length && !IsDelimiterAt(text, to + 1, flags, itemNo))
        ++to;
    wordStart = from;
    word = CharCopy(text, from, to - from + 1, flags);
    return true;
}

void TCustomRDFormattedData::DrawPosToItemPos(int d, int drawOffset, int& itemOffset, int& itemNo) const
{
    if (d < 0 || d >= DrawItems.Count()) {
        itemNo = -1;
        itemOffset = -1;
        return;
    }
    const TRDDrawLineInfo* di = DrawItems[d];
    itemNo = di->ItemNo;
    // Both offsets count from 1, hence the -1: draw offset 3 in a piece with Offs 6 is item offset
    // 8. Offsets of non-text items pass through unchanged.
    itemOffset = ItemAt(itemNo)->StyleNo < 0 ? drawOffset : drawOffset + di->Offs - 1;
}

void TCustomRDFormattedData::ItemPosToDrawPos(int itemNo, int itemOffset, int& drawOffset, int& drawItemNo) const
{
    drawItemNo = -1;
    drawOffset = -1;
    if (itemNo < 0 || itemNo >= ItemCount())
        return;
    int d = ItemAt(itemNo)->FirstDrawItem;
    // The stored index is trusted only if that piece really belongs to the item; otherwise both
    // outputs stay -1.
    if (d < 0 || d >= DrawItems.Count() || DrawItems[d]->ItemNo != itemNo)
        return;
    if (ItemAt(itemNo)->StyleNo < 0) {
        drawItemNo = d;
        drawOffset = itemOffset - DrawItems[d]->Offs;
        return;
    }
    int k = d + 1;
    // Stops at the first later piece that starts at or after the offset, so the piece before k
    // holds the position. An offset shared by two pieces goes to the earlier one: with Offs 1,
    // Length 5 and a next Offs of 6, offset 6 is the end of the first piece.
    while (k < DrawItems.Count() && DrawItems[k]->ItemNo == itemNo && DrawItems[k]->Offs < itemOffset)
        ++k;
    // The item's pieces run to the end of the list. If the offset overshoots the last piece, the
    // code below pulls it back to that piece's end.
    if (k >= DrawItems.Count()) {
        drawItemNo = DrawItems.Count() - 1;
        drawOffset = itemOffset - DrawItems[drawItemNo]->Offs + 1;
        if (drawOffset <= DrawItems[drawItemNo]->Length + 1)
            return;
    }
    int e = k - 1;
    const TRDDrawLineInfo* de = DrawItems[e];
    int off = itemOffset - de->Offs + 1;
    if (off > de->Length + 1) {
        // a space consumed at the line's end
        if (k < DrawItems.Count() && DrawItems[k]->ItemNo == itemNo && DrawItems[k]->Offs > 1) {
            drawItemNo = e;
            drawOffset = de->Length + 1;
        } else if (k < DrawItems.Count()) {
            drawItemNo = k;
            drawOffset = DrawItemStartOffset(k);
        } else {
            drawItemNo = e;
            drawOffset = de->Length + 1;
        }
        return;
    }
    drawItemNo = e;
    drawOffset = off;
}

int TCustomRDFormattedData::FirstDrawItemOfItem(int itemNo) const
{
    if (itemNo < 0 || itemNo >= ItemCount())
        return -1;
    int d = ItemAt(itemNo)->FirstDrawItem;
    return d >= 0 && d < DrawItems.Count() ? d : -1;
}

// Lets ItemPosToDrawPos place the item's end offset instead of scanning the pieces here; -1 if the
// item has no draw item.
int TCustomRDFormattedData::LastDrawItemOfItem(int itemNo) const
{
    if (FirstDrawItemOfItem(itemNo) < 0)
        return -1;
    int off = 0, d = -1;
    ItemPosToDrawPos(itemNo, EndOffsetOf(itemNo), off, d);
    return d;
}

// Because mode 1 steps back over earlier lines, the item returned may begin above the visible
// area. An empty document gives -1.
int TCustomRDFormattedData::GetFirstVisibleItemNo()
{
    int d = FindDrawItemByY(GetVOffset(), 1);
    return d < 0 ? -1 : DrawItems[std::min(d, DrawItems.Count() - 1)]->ItemNo;
}

int TCustomRDFormattedData::GetLastVisibleItemNo()
{
    int d = FindDrawItemByY(GetVOffset() + GetHeight(), 3);
    return d < 0 ? -1 : DrawItems[std::min(d, DrawItems.Count() - 1)]->ItemNo;
}

// Gives the corner of the item's first piece in document coordinates. On false, x and y are left
// as the caller set them.
bool TCustomRDFormattedData::GetItemCoords(int itemNo, int& x, int& y) const
{
    int d = FirstDrawItemOfItem(itemNo);
    if (d < 0)
        return false;
    x = DrawItems[d]->Left;
    y = DrawItems[d]->Top;
    return true;
}

bool TCustomRDFormattedData::GetItemClientCoords(int itemNo, int& x, int& y)
{
    if (!GetItemCoords(itemNo, x, y))
        return false;
    x -= GetHOffset();
    y -= GetVOffset();
    return true;
}

void TCustomRDFormattedData::ScrollRectIntoView(int x, int y, int width, int height)
{
    int h = GetHOffset(), v = GetVOffset(), step = GetVSmallStep();
    // Horizontal scrolling puts x a quarter of the view's width from the left edge: with a width
    // of 400, x = 900 scrolls to 800.
    if (x < h || x + width > h + GetWidth())
        ScrollToH(x - GetWidth() / 4);
    int bottom = y + height;
    if (bottom > v + GetHeight() - 2 * step && y < v + step)
        return;  // taller than the view and its top is shown
    // A rectangle below the view ends up one small step above its lower edge. With height 300,
    // step 10 and bottom 520, the scroll position becomes 230 and the view ends at 530. One above
    // the view is aligned with the top edge.
    if (bottom > v + GetHeight())
        ScrollToV(bottom + step - GetHeight(), true);
    else if (y < v)
        ScrollToV(y, true);
}
