// The formatting pass: items broken into the lines of the document's width,
// each line finished (aligned, justified, spaced, its aligned items placed),
// and the pieces of right-to-left lines put in visual order.

#include "layout/CRDFData.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "text/RDLineBreak.h"
#include "items/RDMarkerItems.h"
#include "items/RDPictureItems.h"
#include "text/RDTextCanvas.h"
#include "document/RDTextItems.h"
#include "text/RDTextMeasure.h"
#include "core/RDUnicode.h"
#include "layout/CRDFDataInternal.h"

namespace {

// The extents of the fitting's last measure: scratch that the documents of
// a thread share (no fitting runs inside another), so that no document keeps
// one of its own.
std::vector<int>& FormatFitExtents()
{
    // Each measuring call overwrites this vector, so an extent read from it holds only until the
    // next call of SegmentWidth, FitChars or FitCharsByExtentEx on the same thread.
    thread_local std::vector<int> extents;
    return extents;
}

// Positions and counts in this pass are in characters of the item's text (bytes or 16-bit units);
// this factor turns them into byte offsets.
int UnitSize(int flags) { return (flags & rdioUnicode) ? 2 : 1; }

} // namespace

// ---- the pass ----

void TCustomRDFormattedData::FillFormatState(TRDFormatState& st, bool itemFlag1, bool itemFlag2)
{
    // The whole state is reset first, so no pending tab, line height or text style of an earlier
    // pass leaks into this one.
    st = TRDFormatState();
    st.ItemFlag1 = itemFlag1;
    st.ItemFlag2 = itemFlag2;
    st.MaxLength = GetMaxLength();
    st.WordWrap = GetWordWrap();
}

void TCustomRDFormattedData::FillResolution(TCanvas* canvas, TRDFormatResolution& res)
{
    GetResolution(canvas, res.Info);
    res.LeftMargin = ScaleToDeviceX(GetLeftMargin(), &res.Info);
    res.RightMargin = ScaleToDeviceX(GetRightMargin(), &res.Info);
}

void TCustomRDFormattedData::SetItemFirstDrawItem(int itemNo, int d)
{
    // FirstDrawItem is an index into this document's own DrawItems, so it is not written into
    // items that are shared.
    if (!SharesItems())
        ItemAt(itemNo)->FirstDrawItem = d;
}

void TCustomRDFormattedData::DoFormat(bool keepSelection, bool force, bool itemFlag1, bool itemFlag2,
                                      bool onlyNewItems, TCanvas* canvas, int depth, bool keepScroll)
{
    // A one-shot flag: DoFormat sets it around SetDocumentSize, so that a format called from there
    // returns at once and uses the flag up.
    if (SkipNextFormat) {
        SkipNextFormat = false;
        return;
    }
    // Depth 0 is the outer pass and depth 1 its repeat after a size change; depth 2 is refused, so
    // a layout that keeps changing the control's size stops after one repeat. The dsFormatting
    // flag keeps out calls that arrive while a pass runs.
    if (depth > 1 || !GetRDStyle() || (State & dsFormatting)
        || (onlyNewItems && LastFormattedItemNo >= ItemCount() - 1))
        return;
    if (!canvas)
        canvas = GetCanvas();
    if (depth == 0)
        State |= dsFormatting;
    // The items laid out afresh: all of them, unless only those added since
    // the last layout were laid out below it (a long document filled a
    // piece at a time looks only at each piece's own).
    struct Finish {
        TCustomRDFormattedData* d;
        int depth;
        int from = 0;
        // Runs on every way out of the outer pass, after the other locals declared below it are
        // gone. The repeat at depth 1 has its own Finish, which does nothing, so the hooks run
        // once for both passes.
        ~Finish()
        {
            if (depth != 0)
                return;
            d->State &= ~dsFormatting;
            d->LastFormattedItemNo = d->ItemCount() - 1;
            // Until the animators have been brought up to date once, they are updated from item 0,
            // even if only the added items were laid out.
            const int animated = d->AnimatorsCurrent ? from : 0;
            d->AnimatorsCurrent = true;
            d->UpdateItemAnimators(animated, d->ItemCount() - 1);
            d->ItemsFormattedHook(from, d->ItemCount() - 1, false);
            d->FinishFormatHook();
        }
    } finish{this, depth};

    TRDFormatState st;
    FillFormatState(st, itemFlag1, itemFlag2);
    int selA = -1, selAO = 0, selB = -1, selBO = 0, anchorItem = -1, anchorDist = 0, oldVOffset = 0;
    if (depth == 0) {
        // The bounds are taken as item numbers and offsets before the draw items are rebuilt, and
        // are put back by StoreSelection at the end.
        if (keepSelection)
            GetSelectionBounds(selA, selAO, selB, selBO, false);
        // The scroll position is kept relative to the item at the top of the view: with an offset
        // of 130 and the item's first line at 100 the distance is 30, and if that line ends up at
        // 140 the view goes to 170.
        if (keepSelection && !keepScroll && DrawItems.Count() > 0) {
            int d = std::min(FindDrawItemByY(GetVOffset(), 1), DrawItems.Count() - 1);
            anchorItem = DrawItems[d]->ItemNo;
            int first = ItemAt(anchorItem)->FirstDrawItem;
            if (first >= 0 && first < DrawItems.Count())
                anchorDist = GetVOffset() - DrawItems[first]->Top;
        }
        if (onlyNewItems)
            oldVOffset = GetVOffset();
    }
    // Kept for the test below, which decides whether the lines have to be broken again.
    int oldDocWidth = DocumentWidth, oldTextWidth = TextWidth;
    TRDFormatResolution res;
    FillResolution(canvas, res);
    int f = onlyNewItems ? LastFormattedItemNo + 1 : 0;
    // Summed in 64 bits, because the two scaled margins together may exceed an int.
    const int64_t margins = int64_t(res.LeftMargin) + res.RightMargin;
    const int clientText = FormatExtentSum({GetWidth(), -margins});
    int minText = ScaleToDeviceX(GetMinTextWidth(), &res.Info);
    int maxText = ScaleToDeviceX(GetMaxTextWidth(), &res.Info);
    TextWidth = std::max(clientText, WidthFromItemToEnd(f, &res.Info, canvas));
    // Laying out only the new items measures only their lines: the text
    // stays as wide as the lines laid out before them.
    if (onlyNewItems && LastFormattedItemNo >= 0)
        TextWidth = std::max(TextWidth, oldTextWidth);
    TextWidth = std::max(TextWidth, minText);
    // TextWidth is the full extent of the text and DocumentWidth the width at which lines wrap;
    // StartNewLine picks between them. With this option the wrap width follows the client area
    // even when TextWidth is larger.
    if (GetOptions() & rdoClientTextWidth)
        DocumentWidth = std::max(clientText, minText);
    else
        DocumentWidth = maxText < 1 ? TextWidth : std::min(maxText, TextWidth);

    // When the selection is kept, force is off and both widths are unchanged, the existing lines
    // stay and only the size, scroll and control steps below run.
    if (force || !keepSelection || DocumentWidth != oldDocWidth || TextWidth != oldTextWidth) {
        if (onlyNewItems) {
            // DocumentHeight ends with the last paragraph's space after and the bottom margin.
            // Both come off here, as StartNewLine adds the space after again before the first new
            // item: a height of 500 with a margin of 5 and a space of 10 resumes at 485.
            st.Y = DocumentHeight - GetBottomMargin();
            if (LastFormattedItemNo >= 0)
                st.Y -= ScaleToDeviceY(ParaStyleOf(LastFormattedItemNo).SpaceAfter, &res.Info);
        } else {
            st.Y = GetTopMargin();
            ClearFormatting();
            f = 0;
        }
        // Draw items are inserted at this index: 0 after ClearFormatting, or the end of the
        // existing list when only new items are laid out.
        st.NextDrawNo = DrawItems.Count();
        CreateFontInfoCache(canvas);
        st.FontCache = GetFontInfoCache(canvas, this);
        st.Canvas = canvas;
        if (depth == 0)
            finish.from = f;
        FormatItems(f, ItemCount() - 1, st, res, canvas);
        // No further line follows to close the last one, so it is closed here. The pending tab
        // goes first, because FinishLine aligns the line by the right edge of its last piece,
        // which the tab may still move.
        FinishPendingTab(st);
        // The last argument is true for the end of a paragraph. With dsLastLineContinues it is
        // false, so a justified last line is stretched like the lines before it.
        int e = FinishLine(res, st.Origin + st.Width, st, !(State & dsLastLineContinues));
        ReleaseFontInfoCache(st.FontCache);
        const int spaceAfter =
            ItemCount() > 0 ? ScaleToDeviceY(ParaStyleOf(ItemCount() - 1).SpaceAfter, &res.Info) : 0;
        // After a line is placed, st.Y stands on its baseline and st.Gap holds what reaches below
        // it, so Y + Gap is the line's bottom. The extra line spacing, the space after and the
        // bottom margin are added to that.
        DocumentHeight = FormatExtentSum({GetBottomMargin(), st.Y, st.Gap, e, spaceAfter});
        AdjustVScrollUnits();
        OffsetJumpRects();
    }
    int oldW = GetWidth(), oldH = GetHeight();
    // SetDocumentSize may call DoFormat again; the flag makes that call return. It is cleared
    // afterwards in case no such call came.
    SkipNextFormat = true;
    SetDocumentSize(FormatExtentSum({GetLeftMargin(), TextWidth, GetRightMargin()}), DocumentHeight, true);
    SkipNextFormat = false;
    // The size the lines were broken for has changed, for instance through a scroll bar that
    // appeared, so everything is laid out once more, not just the new items.
    if (oldW != GetWidth() || oldH != GetHeight()) {
        // Without clearing the flag the repeated call would be turned away by the test at the top;
        // it is set again for the remaining steps.
        State &= ~dsFormatting;
        // The repeat lays out the whole document, so the final hooks must cover it from item 0.
        finish.from = 0;
        DoFormat(keepSelection, force, itemFlag1, itemFlag2, false, canvas, depth + 1, false);
        State |= dsFormatting;
    }
    if (depth == 0) {
        if (keepSelection && !keepScroll && anchorItem >= 0) {
            // Read again after the layout, since the item's first draw item has a new index and a
            // new top.
            int first = anchorItem < ItemCount() ? ItemAt(anchorItem)->FirstDrawItem : -1;
            ScrollToV(first >= 0 ? DrawItems[first]->Top + anchorDist : 0, false);
        }
        PlaceControls();
        if (onlyNewItems)
            ScrollToV((GetOptions() & rdoScrollToEnd) ? DocumentHeight : oldVOffset, false);
        if (keepSelection)
            StoreSelection(selA, selAO, selB, selBO);
    }
}

void TCustomRDFormattedData::FormatItems(int first, int last, TRDFormatState& st, TRDFormatResolution& res,
                                         TCanvas* canvas)
{
    bool showSpecial = GetOptions() & rdoShowSpecialCharacters;
    for (int i = first; i <= last; ++i) {
        TCustomRDItemInfo* item = ItemAt(i);
        // An item that continues the paragraph leaves the number of the paragraph's first item as
        // it was.
        if (item->StartsParagraph())
            st.ParaFirstItemNo = i;
        if (item->StyleNo < 0) {
            // Empty texts will do here: FormatParagraph places an item with a negative style
            // number before it looks at the text or the length.
            FormatParagraph({}, {}, 0, TextOfItem(i).size(), i, canvas, res, st);
        } else if (ParaStyleOf(i).Alignment == TRDAlignment::rdaJustify) {
            // Justified text is laid out a word at a time, so that each word becomes a draw item
            // of its own that FinishLine can move apart from the others.
            FormatWordByWord(i, canvas, st, res);
        } else {
            QByteArray display;
            // The display text is what is measured, the stored text what is searched for soft
            // hyphens. The same character index is used in both, so they have to match position by
            // position.
            GetDisplayText(TextOfItem(i), TextStyleOf(EffectiveStyleOfItem(i)), false, display, false, showSpecial);
            FormatParagraph(display, TextOfItem(i), 0, CharLength(TextOfItem(i), item->ItemOptions), i, canvas, res,
                            st);
        }
    }
}

void TCustomRDFormattedData::FormatWordByWord(int itemNo, TCanvas* canvas, TRDFormatState& st,
                                              TRDFormatResolution& res)
{
    const QByteArray& stored = TextOfItem(itemNo);
    int flags = ItemOptionsOf(itemNo);
    QByteArray display;
    GetDisplayText(stored, TextStyleOf(EffectiveStyleOfItem(itemNo)), false, display, false,
                   GetOptions() & rdoShowSpecialCharacters);
    int n = CharLength(stored, flags);
    // The loop below would make no piece for an empty item, and the item would be left without a
    // draw item.
    if (n == 0) {
        FormatParagraph(display, stored, 0, 0, itemNo, canvas, res, st);
        return;
    }
    int start = 0;
    while (start < n) {
        // The first character is not tested, so a space starts the word after it: "ab cd  e"
        // becomes "ab", " cd", " " and " e". FinishLine depends on this, because it widens the
        // pieces that begin with a space.
        int end = start + 1;
        while (end < n && !IsSpaceAt(display, end, flags))
            ++end;
        FormatParagraph(display, stored, start, end - start, itemNo, canvas, res, st);
        start = end;
    }
}

void TCustomRDFormattedData::UseTextStyle(int itemNo, int styleNo, TRDFormatState& st,
                                          const TRDFormatResolution& res)
{
    // The metrics in st and the font on the canvas still fit. Code that may have changed the
    // canvas sets CurStyleNo to -1, which makes the next call load the style again.
    if (styleNo == st.CurStyleNo && st.CurStyleNo >= 0)
        return;
    st.FontCache->LastTextStyle = st.CurStyleNo;
    st.FontCache->CurParaBiDiMode = BiDiModeOfPara(ItemAt(itemNo)->ParaNo);
    TRDFontInfoCacheItem* e = st.FontCache->GetItems(styleNo);
    st.TextAscent = e->TextMetric.tmAscent;
    st.TextDescent = e->TextMetric.tmDescent;
    st.TextHeight = e->TextMetric.tmHeight;
    st.InternalLeading = e->TextMetric.tmInternalLeading;
    st.ExternalLeading = e->TextMetric.tmExternalLeading;
    st.TextVShift = e->VerticalOffset;
    st.Canvas = e->Canvas;
    st.CurStyleNo = styleNo;
    // With a null entry SegmentExtents measures on the canvas itself, so whatever an OnApplyStyle
    // handler sets there is included in the widths.
    st.CurEntry = GetRDStyle()->OnApplyStyle ? nullptr : e;
    // The style's own font spaces its characters for the screen; another
    // device gets the spacing scaled to it.
    const TFontInfo& font = TextStyleOf(styleNo);
    if (font.CharSpacing != 0 && BiDiModeOfItem(itemNo) == TRDBiDiMode::rdbdUnspecified
        && (res.Info.ScreenPpiX != res.Info.DevicePpiX || res.Info.ScreenPpiY != res.Info.DevicePpiY)) {
        SetCanvasCharacterExtra(*st.Canvas, ScaleToDeviceX(font.CharSpacing, &res.Info));
        // The entry's own extents do not include the spacing just set on the canvas, so the text
        // of this style is measured on the canvas.
        st.CurEntry = nullptr;
    }
}

// Fills extents with running totals from character p: extents[k] is the width of the first k + 1
// characters. A count of zero or less gives an empty vector and height 0, so callers must not
// index it blindly.
void TCustomRDFormattedData::SegmentExtents(TRDFormatState& st, const QByteArray& text, int p, int count, int flags,
                                            std::vector<int>& extents, int& height)
{
    const char* data = text.constData() + p * UnitSize(flags);
    if (count <= 0) {
        extents.clear();
        height = 0;
        return;
    }
    // The entry's extents are tried first; if it cannot supply them for this text, the canvas
    // measures it.
    if (st.CurEntry && st.CurEntry->SimpleExtents(data, count, flags, extents, height))
        return;
    int fit = 0;
    QSize size;
    // RDMaxInt stands for no width limit, so the extents cover all count characters.
    TextExtentEx(*st.Canvas, data, count, RDMaxInt, fit, &extents, flags, size);
    height = size.height();
}

int TCustomRDFormattedData::SegmentWidth(TRDFormatState& st, const QByteArray& text, int p, int count, int flags,
                                         int* height)
{
    std::vector<int>& ext = FormatFitExtents();
    int h = 0;
    SegmentExtents(st, text, p, count, flags, ext, h);
    if (height)
        *height = h;
    // The last running total is the width of the whole segment; an empty segment is 0 wide.
    return ext.empty() ? 0 : ext.back();
}

// The counterpart of FitChars for cfMeasureByExtentEx: the canvas itself reports how many
// characters go into free, and the count is then corrected for soft hyphens and surrogate pairs.
int TCustomRDFormattedData::FitCharsByExtentEx(const QByteArray& display, const QByteArray& stored, int p, int n,
                                               int free, int flags, TRDFormatState& st, bool wraps, int hyphenWidth)
{
    int r = n;
    // A limit on characters per line counts too: with a MaxLength of 80 and 75 characters already
    // on the line, at most 5 more are tried.
    if (st.MaxLength > 0 && st.MaxLength - st.CharsOnLine < r && wraps)
        r = std::max(0, st.MaxLength - st.CharsOnLine);
    // Text that does not wrap goes on the line whole, whatever its width.
    if (!wraps || r == 0)
        return r;
    int fit = 0;
    QSize size;
    std::vector<int>& ext = FormatFitExtents();
    TextExtentEx(*st.Canvas, display.constData() + p * UnitSize(flags), r, free, fit, &ext, flags, size);
    if (!(flags & rdioUnicode))
        return fit;  // the extents never let a fit end inside a character
    // A line that ends at a soft hyphen shows a hyphen.
    if (fit > 0 && WideUnitAt(stored, p + fit - 1) == 0x00AD && ext[size_t(fit - 1)] + hyphenWidth > free)
        --fit;
    // If the first character left over is a soft hyphen, one more is given up, so the fit does not
    // end directly in front of it.
    if (fit > 0 && fit < r && WideUnitAt(stored, p + fit) == 0x00AD)
        --fit;
    // The character after the fit is the second half of a pair, so the fit grows over it and the
    // pair stays in one piece.
    while (fit > 0 && fit < n && QChar::isLowSurrogate(WideUnitAt(display, p + fit)))
        ++fit;
    return fit;
}

// Answers how many of the n characters from p go into free, without regard to word breaks;
// BreakTextPiece then looks for the place to break. Zero means not even one fits, which
// FitTextPiece handles.
int TCustomRDFormattedData::FitChars(const QByteArray& display, const QByteArray& stored, int p, int n, int free,
                                     int flags, TRDFormatState& st, bool wraps, int hyphenWidth)
{
    int r = n;
    if (st.MaxLength > 0 && st.MaxLength - st.CharsOnLine < r && wraps)
        r = std::max(0, st.MaxLength - st.CharsOnLine);
    if (!wraps || r == 0)
        return r;
    // One measure gives the extent after every character; a character of
    // several bytes or units carries its whole extent on each of them, so a
    // fit never ends inside one.
    std::vector<int>& ext = FormatFitExtents();
    int height = 0;
    // Only as much is measured as the line can take: a prefix that grows
    // until a character well before its end (so that the cut cannot change
    // its extent) no longer fits. A long paragraph is then not measured to
    // its end again for every line.
    constexpr int cutMargin = 8;
    // The measured prefix grows 256, 512, 1024 and so on, up to r. For a run of 5000 characters on
    // a line that holds 80, the first 256 are enough.
    int measured = std::min(r, 256);
    for (;;) {
        SegmentExtents(st, display, p, measured, flags, ext, height);
        if (measured >= r || (measured > cutMargin && ext[size_t(measured - 1 - cutMargin)] > free))
            break;
        measured = std::min(r, measured * 2);
    }
    // From here on r is the length of the extents, so the searches below cannot read past their
    // end.
    r = measured;
    bool unicode = flags & rdioUnicode;
    // The width of the first c characters if the line ended there. A soft hyphen that is displayed
    // as a zero-width space takes no room within a line but needs the hyphen's width at its end.
    auto width = [&](int c) {
        int w = ext[size_t(c - 1)];
        if (unicode && WideUnitAt(stored, p + c - 1) == 0x00AD && WideUnitAt(display, p + c - 1) == 0x200B)
            w += hyphenWidth;
        return w;
    };
    int lo = 0;
    while (lo < r && ext[size_t(lo)] <= free)
        ++lo;
    // The plain extents may fit where the hyphen does not, so characters are taken back until the
    // line fits together with its hyphen.
    while (lo > 0 && width(lo) > free)
        --lo;
    if (unicode && lo > 0 && lo < n && WideUnitAt(stored, p + lo) == 0x00AD) {
        --lo;
        // The step back may have landed between the halves of a surrogate pair; the first half
        // then goes to the next line as well.
        if (lo > 0 && QChar::isLowSurrogate(WideUnitAt(display, p + lo)))
            --lo;
    }
    return lo;
}

const TRDListLevel* TCustomRDFormattedData::MarkerLevelOf(int itemNo) const
{
    // Callers may pass an item number outside the document, such as -1; it has no level, the same
    // as an item that is not a marker.
    if (itemNo < 0 || itemNo >= ItemCount())
        return nullptr;
    auto* marker = dynamic_cast<const TRDMarkerItemInfo*>(ItemAt(itemNo));
    return marker ? marker->GetLevelInfo(const_cast<TCustomRDFormattedData*>(this)->GetRDStyle()) : nullptr;
}

const TRDListLevel* TCustomRDFormattedData::LineListLevel(bool firstLine, int paraStart) const
{
    // The paragraph's own marker decides. Failing that, a part that starts inside a list takes the
    // level from GetFirstParaListInfo, for its first paragraph and when the line is not a first
    // line.
    if (const TRDListLevel* level = MarkerLevelOf(paraStart))
        return level;
    int listNo = -1, level = -1;
    if (!firstLine && paraStart == 0 && (State & dsPartStartsInList)
        && const_cast<TCustomRDFormattedData*>(this)->GetFirstParaListInfo(listNo, level))
        return TRDMarkerItemInfo::ListLevelOf(const_cast<TCustomRDFormattedData*>(this)->GetRDStyle(), listNo, level);
    return nullptr;
}

// Answers the indents in unscaled units; StartNewLine scales them. A negative paraStart is looked
// up and handed back to the caller.
void TCustomRDFormattedData::GetLineIndents(int itemNo, bool firstLine, int& base, int& right, int& left,
                                            int& paraStart)
{
    if (paraStart < 0)
        paraStart = FirstItemOfPara(itemNo);
    if ((State & dsPartStartsInList) && paraStart != 0)
        firstLine = false;
    const TParaInfo& para = ParaStyleOf(itemNo);
    if (const TRDListLevel* level = LineListLevel(firstLine, paraStart)) {
        bool startsWithMarker = ItemAt(paraStart)->StyleNo == MarkerStyleNo;
        // The marker's indent counts for the line that holds the marker, the level's left indent
        // for the lines below it.
        int value = firstLine && startsWithMarker ? level->MarkerIndent : level->LeftIndent;
        // In a right-to-left paragraph the list's indent lies on the right, where its lines begin,
        // and the left side keeps the paragraph's own indent.
        if (BiDiModeOfPara(ItemAt(itemNo)->ParaNo) == TRDBiDiMode::rdbdRightToLeft) {
            right = value;
            left = para.LeftIndent;
        } else {
            left = value;
            right = para.RightIndent;
        }
        base = left;
        return;
    }
    left = base = para.LeftIndent;
    right = para.RightIndent;
    TCustomRDItemInfo* item = ItemAt(itemNo);
    // base stays without the first-line indent: a LeftIndent of 20 and a FirstIndent of 10 give a
    // left of 30 and a base of 20. Tab stops are searched with base, so they do not move with the
    // first line. A line after a line break inside the paragraph gets no first-line indent.
    if (firstLine && !item->HasLineBreakBefore() && !item->GetBoolValue(0))
        left += para.FirstIndent;
}

void TCustomRDFormattedData::RaiseLineAscent(int a, TRDFormatState& st)
{
    // A lower piece leaves the line alone; the highest ascent so far sets the baseline.
    if (a <= st.Ascent)
        return;
    // A higher piece pushes the baseline and the pieces already on the line down: from an ascent
    // of 12 to 20 they all move by 8. Callers do this before they compute the new piece's top, as
    // that is measured up from the new st.Y.
    int shift = a - st.Ascent;
    for (int d = st.NextDrawNo - 1; d >= 0; --d) {
        DrawItems[d]->Top += shift;
        if (DrawItems[d]->StartsLine())
            break;
    }
    st.Y += shift;
    st.Ascent = a;
}

// Closes the line before and sets up the indents, width and spacing of the next. It adds no draw
// item and leaves st.Y alone; the caller moves Y by LineExtra and Gap when it opens the line. wrap
// is true when the paragraph goes on, false when a new one starts.
void TCustomRDFormattedData::StartNewLine(int itemNo, bool wrap, TRDFormatState& st, TRDFormatResolution& res)
{
    // A space at the end of a wrapped line is removed here unless BreakTextPiece has already left
    // it out; otherwise it would count in the width by which the line is aligned.
    if (wrap && !st.SpaceSwallowed && st.NextDrawNo > 0) {
        int d = st.NextDrawNo - 1;
        TRDDrawLineInfo* di = DrawItems[d];
        int flags = ItemOptionsOf(di->ItemNo);
        bool afterMarker = d > 0 && ItemAt(DrawItems[d - 1]->ItemNo)->StyleNo == MarkerStyleNo;
        // Offs counts from 1, so the last character has the 0-based index Offs + Length - 2: a
        // piece with Offs 5 and Length 3 ends at index 6. A space right after a list marker is
        // kept.
        if (ItemAt(di->ItemNo)->StyleNo >= 0 && di->Length > 0
            && IsSpaceAt(TextOfItem(di->ItemNo), di->Offs + di->Length - 2, flags) && !afterMarker) {
            // A piece that is just the space is deleted if it is a later piece of its item within
            // the line. The first piece of an item or of a line is shortened instead, even to
            // nothing, so that FirstDrawItem and the start of the line stay valid.
            if (di->Length != 1 || d == 0 || DrawItems[d - 1]->ItemNo != di->ItemNo || di->StartsLine()) {
                --di->Length;
                int style = EffectiveStyleOfItem(di->ItemNo);
                // The shortened piece may belong to an earlier item in another style, so that
                // style is loaded for the measuring and the current one is put back after it.
                UseTextStyle(di->ItemNo, style, st, res);
                QByteArray display;
                GetDisplayText(TextOfItem(di->ItemNo), TextStyleOf(style), false, display, false,
                               GetOptions() & rdoShowSpecialCharacters);
                di->Width = SegmentWidth(st, display, di->Offs - 1, di->Length, flags, nullptr);
                int cur = EffectiveStyleOfItem(itemNo);
                if (ItemAt(itemNo)->StyleNo >= 0 && cur != style)
                    UseTextStyle(itemNo, cur, st, res);
            } else {
                DrawItems.DeleteDrawItem(d);
                --st.NextDrawNo;
            }
            st.SpaceSwallowed = true;
        }
    }
    // A soft hyphen at the end of a wrapped line becomes visible, so its piece is widened by the
    // hyphen, unless the display options tested here already show special characters.
    if (wrap && st.NextDrawNo > 0 && !((GetOptions() & rdoShowSpecialCharacters) && (VisibleSpecialCharacters & 8))) {
        TRDDrawLineInfo* di = DrawItems[st.NextDrawNo - 1];
        if ((ItemOptionsOf(di->ItemNo) & rdioUnicode) && di->Length > 0
            && WideUnitAt(TextOfItem(di->ItemNo), di->Offs + di->Length - 2) == 0x00AD) {
            int style = EffectiveStyleOfItem(di->ItemNo);
            TRDFontInfoCacheItem* e = st.FontCache->Known(style);
            if (!e) {
                // Measured now; the current style goes back on the canvas as it was.
                st.FontCache->CurParaBiDiMode = BiDiModeOfPara(ItemAt(di->ItemNo)->ParaNo);
                e = st.FontCache->GetItems(style);
                int cur = st.CurStyleNo;
                // GetItems may have put another font on the canvas, so the style number is dropped
                // to force UseTextStyle to apply the current style again.
                st.CurStyleNo = -1;
                if (cur >= 0)
                    UseTextStyle(itemNo, cur, st, res);
            }
            di->Width += e->HyphenWidth;
        }
    }
    FinishPendingTab(st);
    // st.Origin and st.Width still describe the old line here, so this has to come before they are
    // replaced below. NewLine tells whether that line was its paragraph's last, which is then not
    // stretched.
    st.LineExtra = FinishLine(res, st.Origin + st.Width, st, st.NewLine);
    int base, right, left;
    int ps = -1;
    GetLineIndents(itemNo, st.NewLine, base, right, left, ps);
    base = ScaleToDeviceX(base, &res.Info);
    left = ScaleToDeviceX(left, &res.Info);
    right = ScaleToDeviceX(right, &res.Info);
    st.BaseIndent = base;
    st.RightIndent = right;
    TCustomRDItemInfo* item = ItemAt(itemNo);
    if (st.NewLine && !item->HasLineBreakBefore()) {
        if (itemNo > 0)
            st.Gap += ScaleToDeviceY(ParaStyleOf(itemNo - 1).SpaceAfter, &res.Info);
        st.Gap += ScaleToDeviceY(ParaStyleOf(itemNo).SpaceBefore, &res.Info);
    }
    bool noWrap = (ParaStyleOf(itemNo).Options & rdpaoNoWrap) || !st.WordWrap;
    // Paragraphs that do not wrap are aligned within the full text width, others within the wrap
    // width: 500 less indents of 20 and 10 leaves 470.
    st.Width = (noWrap ? TextWidth : DocumentWidth) - right - left;
    st.Origin = res.LeftMargin + left;
    st.CharsOnLine = 0;
    st.HasLineAlignedItems = false;
}

// Puts one non-text item on the current line if it fits, otherwise on a new one, and takes
// ownership of its draw item. The size, the baseline shift and the provisional tab width must be
// known before that choice is made.
void TCustomRDFormattedData::PlaceRectItem(int itemNo, std::unique_ptr<TRDDrawLineInfo> owned, TRDFormatState& st,
                                           TRDFormatResolution& res)
{
    TRDDrawLineInfo* d = owned.get();
    auto* item = static_cast<TRDNonTextItemInfo*>(ItemAt(itemNo));
    auto* rect = dynamic_cast<TRDRectItemInfo*>(item);
    const TParaInfo& para = ParaStyleOf(itemNo);
    int offset = 0, depth = 0;
    // The item adapts to the available width first; the sizes, the offset and the depth below its
    // baseline are read after this call.
    item->OnDocWidthChangeEx(DocumentWidth - ScaleToDeviceX(para.LeftIndent + para.RightIndent + para.FirstIndent,
                                                            &res.Info),
                             d, GetControlFlags() & cfPrinting, st.Canvas, this, &res.Info, offset, depth,
                             st.ItemFlag1, st.ItemFlag2);
    // Dropping the style number makes the next text load its font again.
    if (item->GetBoolValue(3))
        st.CurStyleNo = -1;
    int width, height;
    if (item->GetBoolValueEx(6, GetRDStyle())) {
        width = d->Width;
        height = d->Height;
    } else {
        width = ScaleToDeviceX(item->GetWidthEx(), &res.Info);
        TRDResolutionInfo scale = res.Info;
        if ((GetControlFlags() & cfPrinting) && dynamic_cast<TRDGraphicItemInfo*>(item)) {
            // Scaled down to the room of the paragraph's lines (the first
            // line's indent counts for all of them, as for the text width).
            int ps = -1;
            const int64_t indent = ScaleToDeviceX(LineIndentTotal(FirstItemOfPara(itemNo), ps), &res.Info);
            width = PrintedItemWidth(itemNo, width, int64_t(DocumentWidth) - indent);
            // The height and depth go through the resolution made for the narrowed width, so the
            // picture is reduced in both directions.
            scale = PrintedPictureResolution(*item, width, res.Info);
        }
        height = ScaleToDeviceY(item->GetHeightEx(), &scale);
        depth = ScaleToDeviceY(depth, &scale);
    }
    bool isTab = item->StyleNo == TabStyleNo;
    QString leader;
    TRDTabAlign align = TRDTabAlign::rdtaLeft;
    if (isTab) {
        // A second tab ends the text that belonged to the one before it, so that tab is settled
        // first; this can move st.X, from which the next stop is searched.
        FinishPendingTab(st);
        int pos = GetRDStyle()->FindNextTabStop(item->ParaNo, st.Origin + st.X, &res.Info, leader, align,
                                                GetBiDiMode(), st.BaseIndent, st.RightIndent);
        // Provisional, to decide whether the tab stays on the line. The stop is looked up again
        // further down, since a new line has another origin and position.
        width = pos - st.Origin - st.X;
        if (pos - st.Origin <= st.Width) {
            if (align == TRDTabAlign::rdtaRight)
                width = 0;
            else if (align == TRDTabAlign::rdtaCenter)
                width = std::max(0, width + pos - st.Width - st.Origin);
        }
    }
    int v = 0;
    int assoc = item->GetAssociatedTextStyleNo();
    // GetItems may change the font on the canvas, hence the reset of CurStyleNo.
    if (assoc >= 0)
        v = st.FontCache->GetItems(assoc)->VerticalOffset, st.CurStyleNo = -1;
    else if (rect)
        v = rect->VShiftAbs ? ScaleToDeviceY(rect->VShift, &res.Info) : height * rect->VShift / 100;
    int va = rect ? int(rect->VAlign) : 0;
    // The part of the item above the baseline. Alignments from 2 up count as 0 here, as FinishLine
    // places those items once the height of the line is known.
    auto hOf = [&]() { return va == 0 ? height - depth : va == 1 ? height / 2 : 0; };
    bool wraps = !(para.Options & rdpaoNoWrap) && st.WordWrap;
    // An item right after a list marker stays beside it even if it is too wide, so a marker is not
    // left alone on its line.
    bool afterMarker = itemNo > 0 && ItemAt(itemNo - 1)->StyleNo == MarkerStyleNo;
    bool stays = item->ContinuesPara() && !dynamic_cast<TRDMultiImagePrintInfo*>(d)
        && ((st.X + width <= st.Width && !(st.MaxLength >= 1 && st.CharsOnLine == st.MaxLength)) || !wraps
            || afterMarker);
    int top;
    if (stays) {
        int h = hOf();
        if (va >= 2)
            st.HasLineAlignedItems = true;
        RaiseLineAscent(h + v, st);
        top = st.Y - h - v;
        if (va < 2)
            st.Gap = std::max(st.Gap, height - h - v);
        d->FromNewLine = 0;
        ++st.CharsOnLine;
    } else {
        // This is a wrap within a paragraph, so StartNewLine must use the indents of a following
        // line and treat the line before as unfinished.
        if (item->ContinuesPara())
            st.NewLine = false;
        StartNewLine(itemNo, item->ContinuesPara(), st, res);
        d->FromNewLine = 255;
        st.X = 0;
        st.Y += st.LineExtra;
        st.LineExtra = 0;
        // Uses the Gap of the line above with the paragraph spaces in it, so it has to be computed
        // before Gap is replaced by this item's own depth.
        top = st.Y + st.Gap;
        int h = hOf();
        if (va >= 2)
            st.HasLineAlignedItems = true;
        st.Ascent = h + v;
        st.Y += st.Gap + st.Ascent;
        st.Gap = va >= 2 ? 0 : height - st.Ascent;
        ++st.CharsOnLine;
    }
    st.NewLine = false;
    d->Left = st.Origin + st.X + offset;
    if (isTab) {
        int pos = GetRDStyle()->FindNextTabStop(item->ParaNo, d->Left, &res.Info, leader, align, GetBiDiMode(),
                                                st.BaseIndent, st.RightIndent);
        if (auto* tab = dynamic_cast<TRDTabItemInfo*>(item))
            tab->Leader = leader;
        width = pos - d->Left;
        // The text after a right or centred tab is not laid out yet, so the tab is only noted
        // here; FinishPendingTab widens it when that text has ended.
        if (align == TRDTabAlign::rdtaRight) {
            width = 0;
            st.PendingTabNo = st.NextDrawNo;
            st.PendingTabAlign = uint8_t(align);
            st.PendingTabPos = pos;
        } else if (align == TRDTabAlign::rdtaCenter) {
            // Text centred on the stop can reach left of it no further than the line has room on
            // its right. With the tab at 100, the stop at 300 and the line's end at 400, the tab
            // is at least 200 - 100 = 100 wide.
            width = std::max(0, width + pos - st.Width - st.Origin);
            st.PendingTabNo = st.NextDrawNo;
            st.PendingTabAlign = uint8_t(align);
            st.PendingTabPos = pos;
        }
    }
    st.X += width + offset;
    d->Top = top;
    d->ItemNo = itemNo;
    d->Width = width;
    d->Height = height;
    d->Offs = 0;
    d->Length = 0;
    SetItemFirstDrawItem(itemNo, st.NextDrawNo);
    DrawItems.InsertDrawItem(st.NextDrawNo, std::move(owned));
    ++st.NextDrawNo;
    // The item's hypertext areas are placed by the draw item's position, so they are built after
    // that is final for this step.
    if (GetControlFlags() & cfJumpsActive)
        item->BuildJumps(d->Left, d->Top, JumpCount, JumpList);
}

// Opens a line with text of the given ascent; answers the line's top.
static int OpenTextLine(TRDFormatState& st, int lineAscent)
{
    // StartNewLine must have run before, as it sets LineExtra and Gap. With Y at 100, LineExtra 3,
    // Gap 4 and an ascent of 12 the top is 107 and Y moves to the baseline at 119. The caller then
    // sets Gap to the new line's depth.
    st.X = 0;
    st.Y += st.LineExtra;
    st.LineExtra = 0;
    int top = st.Y + st.Gap;
    st.Ascent = lineAscent;
    st.Y += st.Ascent + st.Gap;
    return top;
}

// A run of one text item being formatted: its characters from startOffset,
// what the steps read of its item and style, and where the run stands.
struct TRDFormatRun {
    // The texts, the item and the font are held by reference, so a run must not outlive the call
    // of FormatParagraph that made it.
    const QByteArray& Display;
    const QByteArray& Stored;
    TCustomRDItemInfo* Item;
    int ItemNo;
    // Zero for the start of the item; later words from FormatWordByWord come with a larger offset
    // and must not repeat what is done once per item.
    int StartOffset;
    const TFontInfo& Font;
    int StyleNo;
    int Flags;
    uint16_t Cf;
    int ExtraLeading;
    int LineAscent;
    bool Wraps = false, Unicode = false, Swallow = false;
    // The item follows a list marker; the next item continues the paragraph.
    bool AfterMarker = false, NextContinues = false;
    int HyphenWidth = 0;
    // The next character (0-based) and the count left.
    int P = 0, N = 0;
    // The next piece begins a line; it is the run's first piece.
    bool AtLineStart = false, FirstSegment = false;
};

void TCustomRDFormattedData::FormatParagraph(const QByteArray& display, const QByteArray& stored, int startOffset,
                                             int length, int itemNo, TCanvas* canvas, TRDFormatResolution& res,
                                             TRDFormatState& st)
{
    TCustomRDItemInfo* item = ItemAt(itemNo);
    const TParaInfo& para = ParaStyleOf(itemNo);
    uint16_t cf = GetControlFlags();
    // 1. An item that starts a paragraph starts a line.
    if (!item->ContinuesPara() && startOffset == 0) {
        st.NewLine = true;
        st.SpaceSwallowed = false;
    }
    // 2. A non-text item that takes a line of its own (a break, a full-line item).
    if (item->StyleNo < 0 && !dynamic_cast<TRDRectItemInfo*>(item)) {
        FormatFullLineItem(itemNo, cf, canvas, res, st);
        return;
    }
    // 3. Another non-text item, placed in the line.
    if (item->StyleNo < 0) {
        FormatInlineItem(itemNo, cf, res, st);
        return;
    }

    // 4. A text item: its style and what its pieces share.
    int style = EffectiveStyleOfItem(itemNo);
    const TFontInfo& font = TextStyleOf(style);
    // Comes before the run is built, because the run's ascent and leading are taken from the
    // metrics loaded here.
    UseTextStyle(itemNo, style, st, res);
    const int extraLeading = (cf & cfExternalLeading) ? st.ExternalLeading : 0;
    TRDFormatRun run{display, stored, item, itemNo, startOffset, font, style, item->ItemOptions, cf, extraLeading,
                     st.TextAscent + extraLeading + st.TextVShift};
    // 5. An empty text item: one empty piece.
    if (length == 0) {
        FormatEmptyText(run, res, st);
        return;
    }
    // 6. The pieces of the text, one per line.
    run.Wraps = !(para.Options & rdpaoNoWrap) && st.WordWrap;
    run.Unicode = run.Flags & rdioUnicode;
    run.Swallow = cf & cfSwallowWrapSpaces;
    run.P = startOffset;
    run.N = length;
    // Only the start of a paragraph begins a line at this point; FormatTextPieces sets the flag
    // for lines that come from wrapping.
    run.AtLineStart = startOffset == 0 && !item->ContinuesPara();
    run.FirstSegment = startOffset == 0;
    run.AfterMarker = itemNo > 0 && ItemAt(itemNo - 1)->StyleNo == MarkerStyleNo;
    run.NextContinues = itemNo + 1 < ItemCount() && ItemAt(itemNo + 1)->ContinuesPara();
    run.HyphenWidth = st.FontCache->Known(style)->HyphenWidth;
    FormatTextPieces(run, res, st);
    // One number per item, given after its first run. PlaceTextPiece relies on this order: the
    // first run's areas use JumpCount, and later words use JumpCount - 1.
    if (font.Jump && startOffset == 0)
        item->JumpIndex = JumpCount++;
}

// Step 2 of FormatParagraph: a break or a full-line item on a line of its own.
void TCustomRDFormattedData::FormatFullLineItem(int itemNo, uint16_t cf, TCanvas* canvas, TRDFormatResolution& res,
                                                TRDFormatState& st)
{
    TCustomRDItemInfo* item = ItemAt(itemNo);
    const TParaInfo& para = ParaStyleOf(itemNo);
    FinishPendingTab(st);
    // The line above is closed here instead of in StartNewLine, and its extra space is added to Y
    // directly; LineExtra is then cleared so that it does not count twice.
    st.Y += FinishLine(res, st.Origin + st.Width, st, true);
    st.LineExtra = 0;
    if (itemNo > 0)
        st.Gap += ScaleToDeviceY(ParaStyleOf(itemNo - 1).SpaceAfter, &res.Info);
    st.Gap += ScaleToDeviceY(para.SpaceBefore, &res.Info);
    std::unique_ptr<TRDDrawLineInfo> made;
    TRDDrawLineInfo* d;
    int c = 0;
    if (item->StyleNo == BreakStyleNo) {
        st.Gap += ScaleToDeviceY(ParaStyle(0).SpaceBefore, &res.Info);
        // The line is drawn in a band of 2c + 1, which is 11 for a c of 5.
        c = ScaleToDeviceY(5, &res.Info);
        made = std::make_unique<TRDDrawLineInfo>(res.LeftMargin, st.Y + st.Gap, DocumentWidth, 2 * c + 1, itemNo, true);
        d = made.get();
    } else {
        int width = DocumentWidth - ScaleToDeviceX(para.LeftIndent + para.RightIndent, &res.Info);
        made = (cf & cfPrinting) ? item->CreatePrintDrawItem(this, &res.Info) : std::make_unique<TRDDrawLineInfo>();
        d = made.get();
        int offset = 0, depth = 0;
        item->OnDocWidthChangeEx(width, d, cf & cfPrinting, canvas, this, &res.Info, offset, depth, st.ItemFlag1,
                                 st.ItemFlag2);
        if (item->GetBoolValue(3))
            st.CurStyleNo = -1;
        auto* nt = static_cast<TRDNonTextItemInfo*>(item);
        int w = ScaleToDeviceX(nt->GetWidthEx(), &res.Info), h = ScaleToDeviceY(nt->GetHeightEx(), &res.Info);
        int left = res.LeftMargin + ScaleToDeviceX(para.LeftIndent, &res.Info);
        if (para.Alignment == TRDAlignment::rdaRight)
            left += width - w;
        else if (para.Alignment == TRDAlignment::rdaCenter)
            left += std::max(0, (width - w) / 2);
        d->SetData(left + offset, st.Y + st.Gap, itemNo, true);
        d->SetSize(w, h);
    }
    SetItemFirstDrawItem(itemNo, st.NextDrawNo);
    DrawItems.InsertDrawItem(st.NextDrawNo, std::move(made));
    ++st.NextDrawNo;
    if (cf & cfJumpsActive)
        item->BuildJumps(d->Left, d->Top, JumpCount, JumpList);
    if (item->StyleNo == BreakStyleNo) {
        // Splits the break's height as for other lines: c + 1 above Y and c below it in Gap. The
        // old Gap has to be added before it is replaced.
        st.Y += c + st.Gap + 1;
        st.Gap = c;
        st.Ascent = c;
    } else {
        st.Y += st.Gap + d->Height;
        st.Ascent = d->Height;
        st.Gap = 0;
    }
    st.X = 0;
    // Whatever follows starts a fresh line, even if it continues the paragraph.
    st.NewLine = true;
}

// Step 3 of FormatParagraph: a non-text item in the line, a hypertext area when it is a jump.
void TCustomRDFormattedData::FormatInlineItem(int itemNo, uint16_t cf, TRDFormatResolution& res, TRDFormatState& st)
{
    TCustomRDItemInfo* item = ItemAt(itemNo);
    std::unique_ptr<TRDDrawLineInfo> made =
        (cf & cfPrinting) ? item->CreatePrintDrawItem(this, &res.Info) : std::make_unique<TRDDrawLineInfo>();
    PlaceRectItem(itemNo, std::move(made), st, res);
    if (item->GetBoolValueEx(2, GetRDStyle())) {
        if (cf & cfJumpsActive) {
            auto j = std::make_unique<TRDJumpInfo>();
            // PlaceRectItem has inserted the draw item and moved NextDrawNo past it, so the item
            // is the one before.
            TRDDrawLineInfo* d = DrawItems[st.NextDrawNo - 1];
            j->Width = d->Width;
            j->Height = d->Height;
            j->Id = JumpCount;
            j->DrawItemNo = st.NextDrawNo - 1;
            j->Cursor = item->GetJumpCursor(GetRDStyle());
            j->RDData = this;
            j->RDDataSerial = Serial;
            JumpList.push_back(std::move(j));
        }
        // Numbered even when no area is recorded, so jump numbers do not depend on cfJumpsActive.
        item->JumpIndex = JumpCount++;
    }
}

// Step 5 of FormatParagraph: an empty text item, one piece of no width.
void TCustomRDFormattedData::FormatEmptyText(const TRDFormatRun& run, TRDFormatResolution& res, TRDFormatState& st)
{
    TCustomRDItemInfo* item = run.Item;
    const int itemNo = run.ItemNo;
    // With no characters to measure, the height comes from the font entry; the empty piece still
    // gives its line a height.
    int h = st.FontCache->Known(run.StyleNo)->EmptyLineHeight;
    int top;
    bool startsLine = !item->ContinuesPara();
    if (!startsLine) {
        // The baseline is settled first and the top measured up from it, as for a piece with text.
        RaiseLineAscent(run.LineAscent, st);
        top = st.Y - st.TextAscent - run.ExtraLeading - st.TextVShift;
        st.Gap = std::max(st.Gap, st.TextDescent - st.TextVShift);
    } else {
        StartNewLine(itemNo, false, st, res);
        top = OpenTextLine(st, run.LineAscent);
        st.Gap = st.TextDescent - st.TextVShift;
    }
    auto d = std::make_unique<TRDDrawLineInfo>(st.Origin + st.X, top, 0, h, itemNo, startsLine);
    // Offs counts from 1, so an empty item's piece has Offs 1 and Length 0.
    d->Offs = run.StartOffset + 1;
    if (run.Font.Jump)
        item->JumpIndex = -3;
    if (run.StartOffset == 0)
        SetItemFirstDrawItem(itemNo, st.NextDrawNo);
    DrawItems.InsertDrawItem(st.NextDrawNo, std::move(d));
    ++st.NextDrawNo;
    st.NewLine = false;
}

// Step 6 of FormatParagraph: piece after piece, each as much as fits on its line.
void TCustomRDFormattedData::FormatTextPieces(TRDFormatRun& run, TRDFormatResolution& res, TRDFormatState& st)
{
    // Each round either places characters or sets AtLineStart, and at a line's start FitTextPiece
    // gives at least one, so the loop ends.
    while (run.N > 0) {
        // 6.1 A new line: a space at a wrap may go.
        if (run.AtLineStart) {
            // A line not opened by a paragraph's start is a wrap, and StartNewLine may then trim
            // the line above.
            StartNewLine(run.ItemNo, !st.NewLine, st, res);
            st.X = 0;
            // The wrap fell just before a space, so the space is skipped instead of opening the
            // new line. The run's last character is kept, as the piece would otherwise be empty.
            if (run.Swallow && !st.SpaceSwallowed && !st.NewLine && run.N > 1 &&
                IsSpaceAt(run.Display, run.P, run.Flags)) {
                ++run.P;
                --run.N;
            }
            st.SpaceSwallowed = false;
        }
        // 6.2 How many characters fit, broken where a line may break.
        const bool lineStartHere = run.AtLineStart || (run.FirstSegment && run.AfterMarker);
        int fit = FitTextPiece(run, st, lineStartHere);
        // A fit that takes the rest of the run needs no break.
        if (fit >= 0 && fit < run.N)
            fit = BreakTextPiece(run, st, fit, lineStartHere);
        if (fit < 0) {
            // Nothing goes on this line: the next one.
            st.NewLine = false;
            run.AtLineStart = true;
            continue;
        }
        // 6.3 The piece.
        PlaceTextPiece(run, fit, st);
    }
}

// Step 6.2: the count of characters that fit on the line, at least one at a
// line's start; -1 when none fits elsewhere.
int TCustomRDFormattedData::FitTextPiece(TRDFormatRun& run, TRDFormatState& st, bool lineStartHere)
{
    const int p = run.P, n = run.N;
    // st.X may already be past the line's end; the free width is then 0.
    int free = std::max(0, st.Width - st.X);
    int fit;
    if (st.MaxLength >= 1 && st.CharsOnLine >= st.MaxLength && run.Wraps)
        fit = 0;
    else if (run.Cf & cfMeasureByExtentEx)
        fit = FitCharsByExtentEx(run.Display, run.Stored, p, n, free, run.Flags, st, run.Wraps, run.HyphenWidth);
    else
        fit = FitChars(run.Display, run.Stored, p, n, free, run.Flags, st, run.Wraps, run.HyphenWidth);
    if (fit != 0)
        return fit;
    if (!lineStartHere)
        return -1;
    // Even a line narrower than one character must take one, or the run would never get shorter.
    // The cases below widen this to a whole character.
    fit = 1;
    if (run.Unicode && n > 1 && QChar::isHighSurrogate(WideUnitAt(run.Display, p)))
        fit = 2;
    else if (!run.Unicode) {
        // a whole character of the item's code page
        std::vector<int> ext;
        int f = 0;
        QSize size;
        TextExtentEx(*st.Canvas, run.Display.constData() + p, std::min(n, 4), RDMaxInt, f, &ext, run.Flags, size);
        // The bytes of one character share the same extent: extents of 9, 9, 17 mean that the
        // first character has two bytes.
        while (fit < int(ext.size()) && ext[size_t(fit)] == ext[size_t(fit - 1)])
            ++fit;
    }
    return fit;
}

// Step 6.2: fit characters do not end the run; the piece ends where the line
// may break (a space at the break may go); -1 when it cannot break and the
// line does not start here.
int TCustomRDFormattedData::BreakTextPiece(TRDFormatRun& run, TRDFormatState& st, int fit, bool lineStartHere)
{
    const int p = run.P, n = run.N;
    const int flags = run.Flags;
    int breakAt = -1;
    if (run.Unicode) {
        const char16_t* t = reinterpret_cast<const char16_t*>(run.Stored.constData()) + p;
        // The search gets the whole rest of the run and the number that fit, and answers the
        // character after which the line may break, or null.
        const char16_t* b = FindLineBreak(t, n, fit, fit + 1 == n);
        if (b)
            breakAt = p + int(b - t);
    } else {
        // The character just past the fit is searched too, since a space there costs no room at
        // the end of the line. It is left out when it is the last of the run.
        int limit = fit + 1 == n ? fit : fit + 1;
        for (int k = limit - 1; k >= 0; --k)
            if (run.Display[p + k] == ' ') {
                breakAt = p + k;
                break;
            }
    }
    // No break within the fit, but the text that fits ends right before a space, so it can break
    // there.
    if (breakAt < 0 && run.Swallow && (fit + 1 < n || run.NextContinues) && IsSpaceAt(run.Display, p + fit, flags)) {
        breakAt = p + fit;
        ++fit;
    }
    if (breakAt >= 0) {
        // With "abc def" and room for 5, the space at index 3 gives a fit of 3: the piece is
        // "abc", PlaceTextPiece skips the space and the next line starts with "def". Without
        // cfSwallowWrapSpaces the piece is "abc " and StartNewLine trims it.
        if (run.Swallow && IsSpaceAt(run.Display, breakAt, flags) && breakAt != p) {
            fit = breakAt - p;
            // The break is the first character itself; it is placed alone, so the run still moves
            // on.
            st.SpaceSwallowed = true;
        } else if (run.Swallow && breakAt == p)
            fit = 1;
        else
            fit = breakAt - p + 1;
    } else if (!lineStartHere)
        return -1;
    return fit;
}

// Step 6.3: the next fit characters as a draw item (and a hypertext area).
void TCustomRDFormattedData::PlaceTextPiece(TRDFormatRun& run, int fit, TRDFormatState& st)
{
    const int itemNo = run.ItemNo;
    const TFontInfo& font = run.Font;
    int offs = run.P + 1;
    run.P += fit;
    run.N -= fit;
    // Skips the space BreakTextPiece left out. The flag stays set if that space was the last of
    // the run, which tells StartNewLine not to trim this line again.
    if (st.SpaceSwallowed) {
        ++run.P;
        --run.N;
        st.SpaceSwallowed = run.N == 0;
    }
    // At a line's start even a piece without characters is inserted, because the line needs a draw
    // item that starts it.
    if (fit > 0 || run.AtLineStart) {
        int height = 0;
        int width = SegmentWidth(st, run.Display, offs - 1, fit, run.Flags, &height);
        int top;
        if (run.AtLineStart) {
            top = OpenTextLine(st, run.LineAscent);
        } else {
            RaiseLineAscent(run.LineAscent, st);
            top = st.Y - st.TextAscent - run.ExtraLeading - st.TextVShift;
        }
        auto d = std::make_unique<TRDDrawLineInfo>(st.Origin + st.X, top, width, height, itemNo, run.AtLineStart);
        d->Offs = offs;
        d->Length = fit;
        st.CharsOnLine += fit;
        if (run.FirstSegment)
            SetItemFirstDrawItem(itemNo, st.NextDrawNo);
        DrawItems.InsertDrawItem(st.NextDrawNo, std::move(d));
        ++st.NextDrawNo;
        if ((run.Cf & cfJumpsActive) && font.Jump) {
            auto j = std::make_unique<TRDJumpInfo>();
            j->Width = width;
            j->Height = height;
            // The first run of an item is numbered with JumpCount before FormatParagraph increases
            // it; later words find the count already increased and go back by one to share the
            // item's number.
            j->Id = run.StartOffset > 0 ? JumpCount - 1 : JumpCount;
            j->DrawItemNo = st.NextDrawNo - 1;
            j->Cursor = font.JumpCursor;
            j->RDData = this;
            j->RDDataSerial = Serial;
            JumpList.push_back(std::move(j));
        }
        // A piece that opens the line sets the depth below the baseline; one that joins the line
        // can only increase it.
        st.Gap = run.AtLineStart ? st.TextDescent - st.TextVShift
                                 : std::max(st.Gap, st.TextDescent - st.TextVShift);
        st.X += width;
    }
    st.NewLine = false;
    run.FirstSegment = false;
    // A piece that leaves characters over has filled its line, so the next one starts a new line.
    run.AtLineStart = true;
}

// Moves the text after a right or centred tab to its stop. It has to run before the line is
// aligned and before another tab is measured, and does nothing when no tab waits.
void TCustomRDFormattedData::FinishPendingTab(TRDFormatState& st)
{
    if (st.PendingTabNo < 0)
        return;
    TRDDrawLineInfo* t = DrawItems[st.PendingTabNo];
    TRDDrawLineInfo* e = DrawItems[st.NextDrawNo - 1];
    // A stop beyond the line's end counts as the line's end.
    int pos = std::min(st.PendingTabPos, st.Origin + st.Width);
    int shift = 0;
    if (st.PendingTabAlign == uint8_t(TRDTabAlign::rdtaRight))
        shift = pos - e->Left - e->Width;
    else if (st.PendingTabAlign == uint8_t(TRDTabAlign::rdtaCenter))
        shift = (2 * pos - t->Left - t->Width - e->Left - e->Width) / 2;
    // Text that already reaches past its place is not pulled back over the tab.
    shift = std::max(0, shift);
    // The tab grows by as much as the text moves, so the pieces still touch each other.
    t->Width += shift;
    for (int d = st.PendingTabNo + 1; d < st.NextDrawNo; ++d)
        DrawItems[d]->Left += shift;
    st.X += shift;
    st.PendingTabNo = -1;
}

// Aligns the line that ends with the last inserted draw item and answers the extra height to leave
// below it. It changes neither Y nor Gap, so the caller has to add the result to Y before the next
// line. right is the edge to align to; last marks a paragraph's end.
int TCustomRDFormattedData::FinishLine(TRDFormatResolution& res, int right, TRDFormatState& st, bool last)
{
    // The pass is opening its first line and has none of its own to finish. When only new items
    // are laid out, this also keeps the line laid out before them from being shifted a second
    // time.
    if (st.FirstLine) {
        st.FirstLine = false;
        return 0;
    }
    if (st.NextDrawNo == 0)
        return 0;
    int bi = st.NextDrawNo - 1;
    TRDDrawLineInfo* b = DrawItems[bi];
    // Such an item has a line of its own and was aligned when it was placed.
    if (ItemAt(b->ItemNo)->GetBoolValue(0) && ItemAt(b->ItemNo)->StyleNo < 0
        && !dynamic_cast<TRDRectItemInfo*>(ItemAt(b->ItemNo)))
        return 0;
    const TParaInfo& para = ParaStyleOf(b->ItemNo);
    TRDBiDiMode bidi = BiDiModeOfPara(ItemAt(b->ItemNo)->ParaNo);
    TRDAlignment a = para.Alignment;
    // Lines of a paragraph with a set direction are reordered, not stretched, so the justifying
    // branch below deals only with lines in logical order.
    if (a == TRDAlignment::rdaJustify && bidi != TRDBiDiMode::rdbdUnspecified)
        a = TRDAlignment::rdaLeft;
    int first = bi;
    while (first > 0 && !DrawItems[first]->StartsLine())
        --first;
    int s = 0;
    if (a != TRDAlignment::rdaLeft && !(a == TRDAlignment::rdaJustify && last)) {
        // The room left over: a line that ends at 440 with the edge at 500 has 60, which moves it
        // by 60 for right alignment or by 30 when centred.
        s = right - b->Left - b->Width;
        if (a == TRDAlignment::rdaCenter)
            s = std::max(0, s / 2);
    }
    int v = 0;
    if (st.HasLineAlignedItems) {
        // The line's extent is taken from the pieces not aligned to it, since the others have to
        // be placed within that extent.
        int top0 = DrawItems[first]->Top, bottom0 = INT32_MIN;
        auto lineAligned = [&](int d) {
            auto* r = dynamic_cast<TRDRectItemInfo*>(ItemAt(DrawItems[d]->ItemNo));
            return r && int(r->VAlign) >= 2 ? r : nullptr;
        };
        for (int d = first; d <= bi; ++d)
            if (!lineAligned(d)) {
                top0 = std::min(top0, DrawItems[d]->Top);
                bottom0 = std::max(bottom0, DrawItems[d]->Top + DrawItems[d]->Height);
            }
        // The line holds nothing but line-aligned items, so they are placed against a line of no
        // height.
        if (bottom0 == INT32_MIN)
            bottom0 = top0;
        int t1 = top0, b1 = bottom0;
        for (int d = first; d <= bi; ++d)
            if (auto* r = lineAligned(d)) {
                TRDDrawLineInfo* di = DrawItems[d];
                if (r->VAlign == TRDItemVAlign::ivaAbsTop)
                    di->Top = top0;
                else if (r->VAlign == TRDItemVAlign::ivaAbsBottom)
                    di->Top = bottom0 - di->Height;
                else
                    di->Top = (top0 + bottom0 - di->Height) / 2;
                t1 = std::min(t1, di->Top);
                b1 = std::max(b1, di->Top + di->Height);
            }
        if (t1 < top0) {
            for (int d = first; d <= bi; ++d)
                DrawItems[d]->Top += top0 - t1;
            b1 += top0 - t1;
        }
        v = std::max(0, b1 - bottom0);
    }
    int extra = 0;
    if (para.LineSpacingType == TRDLineSpacingType::rdlsSpaceBetween) {
        if (para.LineSpacing >= 0)
            extra = ScaleToDeviceY(para.LineSpacing, &res.Info);
    } else if (para.LineSpacing != 100 && para.LineSpacing >= 50) {
        int top = INT32_MAX, bottom = INT32_MIN;
        for (int d = bi; d >= first; --d)
            if (ItemAt(DrawItems[d]->ItemNo)->StyleNo >= 0) {
                top = std::min(top, DrawItems[d]->Top);
                bottom = std::max(bottom, DrawItems[d]->Top + DrawItems[d]->Height);
            }
        if (top != INT32_MAX)
            extra = (bottom - top) * (para.LineSpacing - 100) / 100;
    }
    if (extra != 0)
        for (int d = first; d <= bi; ++d)
            DrawItems[d]->ExtraSpaceBelow = extra;
    // Added after ExtraSpaceBelow is stored, so the room for line-aligned items counts in the line
    // distance but not in the spacing recorded on the pieces.
    extra += v;
    bool justify = a == TRDAlignment::rdaJustify && !last;
    if (!justify) {
        if (s != 0)
            for (int d = first; d <= bi; ++d)
                DrawItems[d]->Left += s;
        // Done after the shift, because the reordering starts from the final left edge of the
        // line's first piece.
        ReorderLineBiDi(first, bi, res);
    } else if (bi != first && s > 0) {
        int from = first + 1;
        // Stretching starts after the last tab on the line, so text placed at a tab stop stays
        // there.
        for (int d = first + 1; d <= bi; ++d)
            if (ItemAt(DrawItems[d]->ItemNo)->StyleNo == TabStyleNo)
                from = d + 1;
        std::vector<int> spaced;
        for (int d = from; d <= bi; ++d) {
            TRDDrawLineInfo* di = DrawItems[d];
            if (ItemAt(di->ItemNo)->StyleNo >= 0 && di->Length > 0
                && IsSpaceAt(TextOfItem(di->ItemNo), di->Offs - 1, ItemOptionsOf(di->ItemNo)))
                spaced.push_back(d);
        }
        int rest = s;
        for (size_t k = 0; k < spaced.size(); ++k) {
            // Dividing what is left by the pieces still to come loses nothing to rounding: 10 over
            // three pieces gives 3, 3 and 4.
            int add = rest / int(spaced.size() - k);
            // Width includes the added room, and JustifyExtra records how much of it is not text.
            DrawItems[spaced[k]]->JustifyExtra = add;
            DrawItems[spaced[k]]->Width += add;
            rest -= add;
        }
        if (!spaced.empty())
            for (int d = std::max(from, first + 1); d <= bi; ++d)
                DrawItems[d]->Left = DrawItems[d - 1]->Left + DrawItems[d - 1]->Width;
    }
    return extra;
}

// ---- right-to-left lines ----

namespace {

// The direction of a character: left to right, right to left, or neither.
TRDBiDiMode DirectionOf(char32_t c, TRDBiDiMode neutral)
{
    switch (QChar::direction(c)) {
    case QChar::DirL:
        return TRDBiDiMode::rdbdLeftToRight;
    case QChar::DirR:
    case QChar::DirAL:
        return TRDBiDiMode::rdbdRightToLeft;
    default:
        return neutral;
    }
}

} // namespace

// Answers the direction at both ends of a piece, which is what ReorderLineBiDi compares between
// neighbours. The paragraph's direction is the default, the style's replaces it, and a first or
// last character with a direction of its own decides over both.
void TCustomRDFormattedData::GetSegmentDirections(int d, TRDBiDiMode& firstDir, TRDBiDiMode& lastDir) const
{
    const TRDDrawLineInfo* di = DrawItems[d];
    firstDir = lastDir = BiDiModeOfPara(ItemAt(di->ItemNo)->ParaNo);
    if (ItemAt(di->ItemNo)->StyleNo < 0 || di->Length <= 0)
        return;
    int style = EffectiveStyleOfItem(di->ItemNo);
    if (TextStyleOf(style).BiDiMode != TRDBiDiMode::rdbdUnspecified)
        firstDir = lastDir = TextStyleOf(style).BiDiMode;
    int flags = ItemOptionsOf(di->ItemNo);
    QByteArray part = CharCopy(TextOfItem(di->ItemNo), di->Offs, di->Length, flags);
    QString text = (flags & rdioUnicode) ? RawToWideString(part) : AnsiToQString(CodePageOfStyle(style), part);
    if (text.isEmpty())
        return;
    char32_t c = text.at(0).unicode();
    // A character outside the basic plane takes two units, and its direction can be looked up only
    // from the joined code.
    if (text.at(0).isHighSurrogate() && text.size() > 1)
        c = QChar::surrogateToUcs4(text.at(0), text.at(1));
    firstDir = DirectionOf(c, firstDir);
    qsizetype n = text.size();
    c = text.at(n - 1).unicode();
    if (text.at(n - 1).isLowSurrogate() && n > 1)
        c = QChar::surrogateToUcs4(text.at(n - 2), text.at(n - 1));
    lastDir = DirectionOf(c, lastDir);
}

void TCustomRDFormattedData::ShiftFirstLineRTL(int first, int last, TRDFormatResolution& res)
{
    const TRDDrawLineInfo* f = DrawItems[first];
    TCustomRDItemInfo* item = ItemAt(f->ItemNo);
    // Applies to the first line of a paragraph and no other: its first piece must start an item
    // that does not continue the paragraph.
    if (!DrawItemStartsItem(first) || item->ContinuesPara() || (item->StyleNo >= 0 && f->Offs != 1))
        return;
    int shift;
    if (item->StyleNo == MarkerStyleNo)
        shift = -ScaleToDeviceX(static_cast<TRDNonTextItemInfo*>(item)->GetLeftShift(), &res.Info);
    else
        shift = ScaleToDeviceX(ParaStyleOf(f->ItemNo).FirstIndent, &res.Info);
    if (shift != 0)
        for (int d = first; d <= last; ++d)
            DrawItems[d]->Left -= shift;
}

void TCustomRDFormattedData::ReorderLineBiDi(int first, int last, TRDFormatResolution& res)
{
    TRDBiDiMode para = BiDiModeOfPara(ItemAt(DrawItems[last]->ItemNo)->ParaNo);
    if (para == TRDBiDiMode::rdbdUnspecified)
        return;
    bool rtlPara = para == TRDBiDiMode::rdbdRightToLeft;
    // Comes before the test for a single piece, since a line of one piece needs the first-line
    // shift as well.
    if (rtlPara)
        ShiftFirstLineRTL(first, last, res);
    if (last <= first)
        return;
    // Visual order: runs of the paragraph's direction go to their end of the
    // line, runs against it stay together in their reading order.
    std::vector<int> order;
    order.reserve(size_t(last - first + 1));
    size_t i = 0;
    TRDBiDiMode prevLast = para;
    for (int d = first; d <= last; ++d) {
        TRDBiDiMode f, l;
        GetSegmentDirections(d, f, l);
        // A piece goes against the paragraph only if it starts in the direction in which the piece
        // before it ended; otherwise it is placed as one of the paragraph's direction.
        TRDBiDiMode run = f == prevLast ? f : para;
        bool rtlRun = run == TRDBiDiMode::rdbdRightToLeft;
        // i is where the piece goes in the visual order: at the end for the paragraph's direction
        // in a left-to-right paragraph. A right-to-left run there leaves i as it is, so each piece
        // lands before the last: pieces L0 R1 R2 L3 become 0, 2, 1, 3.
        if (!rtlRun && !rtlPara)
            i = order.size();
        else if (!rtlRun && rtlPara) {
            if (i < order.size())
                ++i;
        } else if (rtlRun && rtlPara)
            i = 0;
        order.insert(order.begin() + std::ptrdiff_t(i), d);
        prevLast = l;
    }
    // The space before each piece in logical order is noted before any Left changes and moves with
    // its piece, so the line keeps its total width.
    std::vector<int> gap(size_t(last - first + 1), 0);
    for (int d = first + 1; d <= last; ++d)
        gap[size_t(d - first)] = DrawItems[d]->Left - (DrawItems[d - 1]->Left + DrawItems[d - 1]->Width);
    int pos = DrawItems[first]->Left;
    for (int d : order) {
        DrawItems[d]->Left = pos;
        pos += DrawItems[d]->Width + gap[size_t(d - first)];
    }
}
