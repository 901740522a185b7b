// The widths the lines of items need: the widest unbreakable item of a
// wrapping line, the whole line otherwise, with the paragraph's and the
// list's indents (scaled down to the text room when printing pictures).

#include "layout/CRDFData.h"

#include <algorithm>

#include "items/RDPictureItems.h"
#include "text/RDTextCanvas.h"
#include "text/RDTextMeasure.h"
#include "layout/CRDFDataInternal.h"

namespace {

// The width between the margins at the resolution info (the client's text
// width that DoFormat starts from).
int64_t PrintedTextRoom(TCustomRDFormattedData& data, const TRDResolutionInfo* info)
{
    // The sum is done in 64 bits so that large scaled margins can't overflow. It may be zero or
    // negative, which PrintedItemWidth takes as no limit.
    return int64_t(data.GetWidth()) - ScaleToDeviceX(data.GetLeftMargin(), info)
           - ScaleToDeviceX(data.GetRightMargin(), info);
}

} // namespace

// ---- widths ----

int TCustomRDFormattedData::LineIndentTotal(int firstItemOfLine, int& paraStart)
{
    // paraStart works as a cache across calls: a negative value asks for a lookup, and the result
    // goes back to the caller for the next line of the same paragraph.
    if (paraStart < 0)
        paraStart = FirstItemOfPara(firstItemOfLine);
    const TParaInfo& para = ParaStyleOf(firstItemOfLine);
    bool firstLine = !(State & dsPartStartsInList) || paraStart == 0;
    if (const TRDListLevel* level = LineListLevel(firstLine && firstItemOfLine == paraStart, paraStart)) {
        bool rtl = BiDiModeOfPara(ItemAt(firstItemOfLine)->ParaNo) == TRDBiDiMode::rdbdRightToLeft;
        // The list level's indents replace the paragraph's on the marker side, and only the
        // opposite paragraph indent is added. A negative first indent takes nothing off: level
        // indents 24 and -12 with a right indent of 10 give 34.
        return level->LeftIndent + std::max(0, level->FirstIndent) + (rtl ? para.LeftIndent : para.RightIndent);
    }
    int r = para.LeftIndent + para.RightIndent;
    // Only a positive first indent widens the line; a hanging one leaves the sum of left and
    // right.
    if (para.FirstIndent >= 1 && !ItemAt(firstItemOfLine)->GetBoolValue(0))
        r += para.FirstIndent;
    return r;
}

int TCustomRDFormattedData::ItemMinWidthWithMarker(int itemNo, const TRDResolutionInfo* info)
{
    int w = ItemAt(itemNo)->GetMinWidth(info);
    // A list marker can't be parted from the item after it, so the two count as one unbreakable
    // piece: a marker of 18 before an item of 50 needs 68.
    if (itemNo > 0 && ItemAt(itemNo)->ContinuesPara() && ItemAt(itemNo - 1)->StyleNo == MarkerStyleNo)
        w += ItemAt(itemNo - 1)->GetMinWidth(info);
    return w;
}

int TCustomRDFormattedData::WidestItemInRange(int first, int last, TCanvas*, const TRDResolutionInfo* info,
                                              int& paraStart)
{
    int best = 0;
    // The range may begin in the middle of a line, so the indent is taken from that line's first
    // item.
    int indent = ScaleToDeviceX(LineIndentTotal(FirstItemOfLine(first), paraStart), info);
    const int64_t textRoom = info && (GetControlFlags() & cfPrinting) ? PrintedTextRoom(*this, info) : 0;
    for (int i = first; i <= last; ++i) {
        if (i != first && StartsNewLine(i)) {
            if (StartsParagraph(i))
                paraStart = i;
            indent = ScaleToDeviceX(LineIndentTotal(i, paraStart), info);
        }
        // Each item is measured against the indent of its own line, as if it stood there alone.
        // With an indent of 30, items of 50, 120 and 80 give 150. When not printing, textRoom is
        // 0, so the room passed is not positive unless the indent is negative, and the cfPrinting
        // test rules out a limit anyway.
        best = std::max(best, indent + PrintedItemWidth(i, ItemMinWidthWithMarker(i, info), textRoom - indent));
    }
    return best;
}

int TCustomRDFormattedData::PrintedItemWidth(int itemNo, int width, int64_t room)
{
    // Only graphic items can shrink to the room, so others keep their full width even when
    // printing: a picture of 700 in a room of 500 counts as 500. Past this test room is smaller
    // than width, so the cast to int loses nothing.
    if (!(GetControlFlags() & cfPrinting) || room <= 0 || width <= room
        || !dynamic_cast<const TRDGraphicItemInfo*>(ItemAt(itemNo)))
        return width;
    return int(room);
}

int TCustomRDFormattedData::LineWidthOf(int itemNo, int& paraStart, TCanvas* canvas, const TRDResolutionInfo* info)
{
    int first = 0, last = 0;
    WidenItemsToLines(itemNo, itemNo, first, last);
    const TParaInfo& para = ParaStyleOf(first);
    // A wrapping line can break between items, so its widest piece decides. Otherwise the widths
    // of the whole line are added up below.
    if (!(para.Options & rdpaoNoWrap) && GetWordWrap())
        return WidestItemInRange(first, last, canvas, info, paraStart);
    int w = ScaleToDeviceX(LineIndentTotal(first, paraStart), info);
    // The room is what the indent leaves, and it limits each picture by itself, not the sum: two
    // pictures side by side may still exceed it.
    const int64_t room = info && (GetControlFlags() & cfPrinting) ? PrintedTextRoom(*this, info) - w : 0;
    for (int i = first; i <= last; ++i) {
        TCustomRDItemInfo* item = ItemAt(i);
        if (item->StyleNo < 0)
            w += PrintedItemWidth(i, item->GetMinWidth(info), room);
        else if (canvas) {
            // The style must be on the canvas before ItemTextWidth measures with it. Without a
            // canvas, text adds nothing to the width.
            GetRDStyle()->ApplyStyle(*canvas, EffectiveStyleOfItem(i), BiDiModeOfPara(item->ParaNo),
                                     GetControlFlags() & cfStylePixelsPerInch, nullptr, false);
            w += ItemTextWidth(TextOfItem(i), *canvas, item->ItemOptions);
        }
    }
    return w;
}

int TCustomRDFormattedData::MaxLineWidthInRange(int first, int last, TCanvas* canvas, const TRDResolutionInfo* info,
                                                int& paraStart)
{
    if (first > last || ItemCount() == 0)
        return 0;
    int a = 0, b = 0;
    // Widening to whole lines makes the loop meet the first item of each line touched, and
    // LineWidthOf then runs once per line.
    WidenItemsToLines(first, last, a, b);
    int best = 0;
    for (int i = a; i <= b; ++i) {
        // The paragraph start must be updated before the line is measured, or its indents would be
        // worked out from the previous paragraph.
        if (StartsParagraph(i))
            paraStart = i;
        if (StartsNewLine(i))
            best = std::max(best, LineWidthOf(i, paraStart, canvas, info));
    }
    return best;
}

bool TCustomRDFormattedData::LineWraps(int itemNo)
{
    return !(ParaStyleOf(itemNo).Options & rdpaoNoWrap) && GetWordWrap();
}

int TCustomRDFormattedData::SectionWidthOf(int itemNo)
{
    int ps = -1;
    return LineWidthOf(itemNo, ps, GetCanvas(), nullptr);
}

int TCustomRDFormattedData::MaxLineWidth(int first, int last)
{
    int ps = -1;
    return MaxLineWidthInRange(first, last, GetCanvas(), nullptr, ps);
}

int TCustomRDFormattedData::RangeWidthOf(int a, int b)
{
    if (b < a || a < 0 || b >= ItemCount())
        return 0;
    TCanvas* canvas = GetCanvas();
    int aFirst = 0, aLast = 0, bFirst = 0, bLast = 0, ps = -1;
    WidenItemsToLines(a, a, aFirst, aLast);
    int width = LineWraps(a) ? WidestItemInRange(a, std::min(b, aLast), canvas, nullptr, ps)
                             : LineWidthOf(a, ps, canvas, nullptr);
    if (aLast >= b)
        return width;
    WidenItemsToLines(b, b, bFirst, bLast);
    // The earlier measurement left its own paragraph start in ps; resetting it forces a new lookup
    // for this line.
    ps = -1;
    width = std::max(width, LineWraps(b) ? WidestItemInRange(bFirst, b, canvas, nullptr, ps)
                                         : LineWidthOf(b, ps, canvas, nullptr));
    if (aLast + 1 <= bFirst - 1) {
        ps = -1;
        width = std::max(width, MaxLineWidthInRange(aLast + 1, bFirst - 1, canvas, nullptr, ps));
    }
    return width;
}

int TCustomRDFormattedData::WidthFromItemToEnd(int itemNo, const TRDResolutionInfo* info, TCanvas* canvas)
{
    // With equal resolutions there is nothing to scale. A null info also turns off the picture
    // limit in the measuring below, even when cfPrinting is set.
    if (info && info->ScreenPpiX == info->DevicePpiX && info->ScreenPpiY == info->DevicePpiY)
        info = nullptr;
    int ps = -1;
    return MaxLineWidthInRange(itemNo, ItemCount() - 1, canvas, info, ps);
}
