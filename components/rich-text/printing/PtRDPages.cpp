// Pagination of printable documents: one page per FillPage call, breaks
// chosen by the paragraphs' keep options, split items and footnotes.

#include "printing/PtRDData.h"

#include <algorithm>

#include "core/RDError.h"
#include "items/RDNoteItems.h"
#include "styles/RDParaStyles.h"

namespace {

// Cuts a laid-out document into pages by walking its draw items from top to bottom and recording
// where each page starts: a draw item, a top and, inside a split item, a part number. FillPage
// closes the current page and usually registers the next, so it must be called again with the same
// TRDPageFillState, which carries the position, remaining height, pending split and collected
// footnotes. ChooseBreak moves a break back to where the keep options allow it and takes back the
// footnotes of what moves on. FirstBlockFits adds no pages; it measures the start of a document
// against a given height.
TRDResolutionInfo PaginationResolution(TCustomMultiPagePtblRDData& document)
{
    TRDResolutionInfo resolution;
    document.GetResolution(nullptr, resolution);
    return resolution;
}

bool KeepsLinesTogether(const TParaInfo* para) { return para && (para->Options & rdpaoKeepLinesTogether); }
bool KeepsWithNext(const TParaInfo* para) { return para && (para->Options & rdpaoKeepWithNext); }

}  // namespace

TParaInfo& TCustomMultiPagePtblRDData::ParaOfDrawItem(int d) { return ParaStyleOf(DrawItems[d]->ItemNo); }

int TCustomMultiPagePtblRDData::SpaceBeforeOf(int d)
{
    const TRDResolutionInfo resolution = PaginationResolution(*this);
    return ScaleToDeviceY(ParaOfDrawItem(d).SpaceBefore, &resolution);
}

int TCustomMultiPagePtblRDData::SpaceAfterOf(int d)
{
    const TRDResolutionInfo resolution = PaginationResolution(*this);
    return ScaleToDeviceY(ParaOfDrawItem(d).SpaceAfter, &resolution);
}

// Expects i to be the first draw item of its line, since it only looks forward. Items in one line
// can have different tops, so the highest one counts: tops 120, 112 and 118 with a space before of
// 10 give 102.
int TCustomMultiPagePtblRDData::LineTop(int i)
{
    int top = DrawItems[i]->Top;
    for (int d = i + 1; d < DrawItems.Count() && !DrawItems[d]->StartsLine(); ++d)
        top = std::min(top, DrawItems[d]->Top);
    return top - SpaceBeforeOf(i);
}

// Accepts any draw item of the line and walks back to the line's start, taking the lowest bottom.
// Items after i are not looked at, so pass the last one of the line. An index of -1, as for an
// empty document, gives 0.
int TCustomMultiPagePtblRDData::LastLineBottom(int i)
{
    if (i < 0)
        return 0;
    int bottom = DrawItems[i]->Top + DrawItems[i]->Height;
    for (int d = i; d >= 0; --d) {
        bottom = std::max(bottom, DrawItems[d]->Top + DrawItems[d]->Height);
        if (DrawItems[d]->StartsLine())
            break;
    }
    return bottom + SpaceAfterOf(i);
}

void TCustomMultiPagePtblRDData::StoreContentHeight(int page, int bottom)
{
    TRDPageInfo* info = Pages->Items(page - 1);
    // A page that begins inside a split item is measured from ContinuationY, because its TopY is
    // only the negative space before. ContinuationY must therefore be set before this runs for
    // such a page.
    info->ContentHeight = bottom - (info->FirstPart != 0 ? info->ContinuationY : info->TopY);
}

TRDPageInfo* TCustomMultiPagePtblRDData::AddPage(int firstDrawItem, int topY, int firstPart)
{
    TRDPageInfo* info = Pages->Add();
    info->FirstDrawItem = firstDrawItem;
    info->TopY = topY;
    info->FirstPart = firstPart;
    return info;
}

void TCustomMultiPagePtblRDData::AssignPageFootnotes(TRDPageFillState& st, int page)
{
    auto* main = dynamic_cast<TCustomMainPtblRDData*>(this);
    if (IgnoresFootnotes() || !main)
        return;
    // Page numbers are 1-based here, while the collection is 0-based.
    TRDPageInfo* info = Pages->Items(page - 1);
    // The finished page takes the list over; the next page starts without one.
    info->Footnotes = std::move(st.Footnotes);
    if (info->Footnotes)
        main->PlaceFootnotes(*info->Footnotes, page);
}

void TCustomMultiPagePtblRDData::CheckProgress(int pageCount)
{
    // Every page shows at least one draw item or one part of a split item:
    // more pages than that means pagination no longer moves on.
    int64_t limit = int64_t(DrawItems.Count()) + 1;
    if (FSplitItems)
        for (const TRDMultiDrawItemInfo* multi : *FSplitItems)
            limit += multi->PartsList.Count();
    if (pageCount > limit)
        throw ERichDocError("Internal printing error");
}

void TCustomMultiPagePtblRDData::RemoveFootnotesOf(TRDPageFillState& st, int d)
{
    TCustomRDItemInfo* item = ItemAt(DrawItems[d]->ItemNo);
    if (!dynamic_cast<TRDFootnoteItemInfo*>(item) || !st.Footnotes)
        return;
    if (TRDFootnotePtblRDData* footnote = FindFootnoteDocument(this, item))
        st.Footnotes->Remove(footnote);
    // An empty list must become null: FillPage takes a null list to mean that the separator's
    // height has not been deducted yet, and deducts it with the next footnote.
    if (st.Footnotes->Count() == 0)
        st.Footnotes.reset();
}

void TCustomMultiPagePtblRDData::FillPage(TRDPageFillState& st)
{
    CheckSource();
    const TRDResolutionInfo resolution = PaginationResolution(*this);
    // 1. The first page.
    if (!Pages)
        Pages = std::make_unique<TRDPageCollection>();
    // An empty page collection restarts pagination, so the position fields of the state are set
    // here. PageHeight and FootnotesTakeHeight are not, and must be filled in by the caller.
    if (Pages->Count() == 0) {
        FSplitItems.reset();
        for (int d = 0; d < DrawItems.Count(); ++d)
            if (auto* multi = dynamic_cast<TRDMultiDrawItemInfo*>(DrawItems[d])) {
                if (!FSplitItems)
                    FSplitItems = std::make_unique<std::vector<TRDMultiDrawItemInfo*>>();
                FSplitItems->push_back(multi);
            }
        AddPage(0, 0, 0);
        st.PageStartY = 0;
        st.DrawItemNo = 0;
        st.TopOffset = GetFirstPageTopOffset();
        st.SplitPending = false;
    }
    const int n = Pages->Count();
    // With 10 draw items and one split item holding 3 parts so far, the limit is 10 + 1 + 3 = 14,
    // and a 15th page raises the error.
    CheckProgress(n);
    const int count = DrawItems.Count();
    // 3. Continuing a split item.
    if (st.SplitPending && st.DrawItemNo < count) {
        // Y was stored without the page height, because the height is only known once the call for
        // that page begins. Adding it now gives the room for the next part.
        st.Y += st.PageHeight;
        const int i = st.DrawItemNo;
        TRDDrawLineInfo* d = DrawItems[i];
        auto* multi = dynamic_cast<TRDMultiDrawItemInfo*>(d);
        const TParaInfo& para = ParaOfDrawItem(i);
        const int spaceBefore = ScaleToDeviceY(para.SpaceBefore, &resolution);
        const int spaceAfter = ScaleToDeviceY(para.SpaceAfter, &resolution);
        const bool startsAtD = Pages->Items(n - 1)->FirstDrawItem == i;
        // True means that more of the item remains for another page; false means that the rest of
        // it ends on this one.
        if (d->SplitAt(st.Y, resolution, st.FootnotesTakeHeight, st.PageHeight, st.Footnotes, startsAtD)) {
            // The list ends with an empty placeholder for the part still to come, so its count is
            // the 1-based number of the next part. After the first cut it holds two entries: the
            // next page gets FirstPart 2, and the part just made is at index 2 - 2 = 0.
            const int parts = multi ? multi->PartsList.Count() : 0;
            AddPage(i, -spaceBefore, parts);
            AssignPageFootnotes(st, n);
            const int cutHeight = multi && parts >= 2 ? multi->PartsList.GetItem(parts - 2)->Height : 0;
            const int spaces = ScaleToDeviceY(para.SpaceBefore + para.SpaceAfter, &resolution);
            TRDPageInfo* page = Pages->Items(n - 1);
            if (startsAtD) {
                // Places the part as if it ended at the item's own bottom, whichever part it is.
                page->ContinuationY = d->Top + d->Height - cutHeight - spaceBefore;
                page->ContentHeight = cutHeight + spaces;
            } else
                StoreContentHeight(n, cutHeight + d->Top + spaces);
            PageDone(n, true);
            st.TopOffset = GetPageTopOffset();
            st.PageStartY = 0;
            // The new page's TopY is minus the space before, so once the next call adds
            // PageHeight, Y is the page height less the top offset and both paragraph spaces.
            st.Y = st.PageStartY + Pages->Items(n)->TopY - st.TopOffset - spaceAfter;
            return;
        }
        if (startsAtD) {
            const int lastHeight =
                multi && multi->PartsList.Count() > 0 ? multi->PartsList.GetItem(multi->PartsList.Count() - 1)->Height
                                                      : d->Height;
            // Shifts the page origin so that the items after the split one keep their layout
            // coordinates. With Top 100, Height 900, a last part of 200 and a space before of 10,
            // the page starts at 790, and an item at 1000 falls 210 below it, right under the
            // part.
            st.PageStartY = d->Top + d->Height - lastHeight - spaceBefore;
            Pages->Items(n - 1)->ContinuationY = st.PageStartY;
        }
        ++st.DrawItemNo;
        st.SplitPending = false;
    }
    // 4. Draw item after draw item.
    bool breakChosen = false;
    while (st.DrawItemNo < count) {
        const int i = st.DrawItemNo;
        TRDDrawLineInfo* d = DrawItems[i];
        TCustomRDItemInfo* item = ItemAt(d->ItemNo);
        TParaInfo* para = &ParaOfDrawItem(i);
        const int spaceBefore = ScaleToDeviceY(para->SpaceBefore, &resolution);
        const int spaceAfter = ScaleToDeviceY(para->SpaceAfter, &resolution);
        TRDPageInfo* page = Pages->Items(n - 1);
        const bool startsAtI = page->FirstDrawItem == i;
        // Only the first draw item of an item can force a break, and not when the page already
        // starts with it; otherwise the same break would be chosen again on every call.
        const bool forced = i > 0 && d->ItemNo != DrawItems[i - 1]->ItemNo && item->BreaksPageBefore() && !startsAtI;
        auto* multi = dynamic_cast<TRDMultiDrawItemInfo*>(d);
        if (multi && d->InitSplit(resolution)) {
            if (startsAtI) {
                page->FirstPart = 1;
                page->TopY = -spaceBefore;
            }
            // The room left below the item's top on this page, keeping the paragraph's space after
            // free.
            st.Y = st.PageStartY + st.PageHeight - st.TopOffset - d->Top - spaceAfter;
            if (!forced
                && (startsAtI
                    || d->CanSplitFirst(st.Y, resolution, st.FootnotesTakeHeight, st.Footnotes != nullptr, startsAtI))) {
                // Hands over to the continuation step for the same page. PageHeight is subtracted
                // because that step adds it again, so Y arrives there unchanged.
                st.SplitPending = true;
                st.Y -= st.PageHeight;
                FillPage(st);
                return;
            }
            // A true result means the break went elsewhere and ChooseBreak has already dealt with
            // the pages. On false the break is right before this item, and the code below
            // registers the next page with the item's first part. A forced break skips the keep
            // options here.
            if (!forced && ChooseBreak(st, true, false, para))
                return;
            TRDPageInfo* next = AddPage(i, -spaceBefore, 1);
            StoreContentHeight(n, LastLineBottom(i - 1));
            PageDone(n, true);
            st.PageStartY = 0;
            st.TopOffset = GetPageTopOffset();
            st.Y = st.PageStartY + next->TopY - st.TopOffset - spaceAfter;
            st.SplitPending = true;
            AssignPageFootnotes(st, n);
            return;
        }
        const int bottom = d->Top + d->Height + spaceAfter;
        // An item whose bottom lies exactly on the limit still fits. The item's footnotes have not
        // been collected yet, which ChooseBreak is told so that it does not take them back.
        if (st.PageStartY + st.PageHeight - st.TopOffset < bottom || forced) {
            ChooseBreak(st, false, true, para);
            breakChosen = true;
            break;
        }
        if (!IgnoresFootnotes()) {
            if (dynamic_cast<TRDFootnoteItemInfo*>(item))
                if (TRDFootnotePtblRDData* footnote = FindFootnoteDocument(this, item))
                    if (!st.Footnotes || st.Footnotes->IndexOf(footnote) < 0) {
                        if (auto* mark = dynamic_cast<TRDFootnoteDrawItem*>(d))
                            mark->FootnoteDocument = footnote;
                        footnote->ReferenceDocument = this;
                        footnote->ReferenceCopy = BoundCopy();
                        footnote->ReferenceDrawItem = i;
                        // Footnotes shrink the room for the text, and the first one on the page
                        // also pays for the separator. With 800 left, a footnote of 60 and a
                        // separator of 10 leave 730.
                        if (st.FootnotesTakeHeight)
                            st.PageHeight -= footnote->FootnoteHeight();
                        if (!st.Footnotes) {
                            st.Footnotes = std::make_unique<TRDFootnoteRefList>();
                            if (st.FootnotesTakeHeight)
                                if (TRDPrintOwner* owner = FootnoteOwner())
                                    st.PageHeight -= owner->SeparatorHeight();
                        }
                        st.Footnotes->Add(footnote);
                    }
            if (multi)
                multi->AddFootnotes(st.Footnotes, st.PageHeight, st.FootnotesTakeHeight);
            // The item fitted before its footnotes were deducted and may no longer do so. Now they
            // are in the list, so ChooseBreak has to remove them if the item moves on.
            if (st.PageStartY + st.PageHeight - st.TopOffset < bottom) {
                ChooseBreak(st, false, false, para);
                breakChosen = true;
                break;
            }
        }
        ++st.DrawItemNo;
    }
    // 5. The end of the document, or a break chosen.
    if (breakChosen && st.DrawItemNo < DrawItems.Count()) {
        PageDone(n, true);
        return;
    }
    const int last = Pages->Count();
    AssignPageFootnotes(st, last);
    const int bottom = LastLineBottom(st.DrawItemNo - 1);
    StoreContentHeight(last, bottom);
    SetLastPageBottom(bottom);
    SetPageCount(last);
    PageDone(last, true);
}

// Sets DrawItemNo to the chosen break and returns true when that differs from the item that caused
// it. The break can also lie after that item, when a line too tall for the page has to stay on it.
bool TCustomMultiPagePtblRDData::ChooseBreak(TRDPageFillState& st, bool atSplitItem, bool footnotesNotRegistered,
                                             TParaInfo* para)
{
    const int b = st.DrawItemNo;
    const int n = Pages->Count();
    const int s = Pages->Items(n - 1)->FirstDrawItem;
    const int count = DrawItems.Count();
    // 1. The candidate: a line start, honouring the keep options.
    int c = b, k = -1, j = -1;
    for (;;) {
        int lineStart = -1;
        j = -1;
        for (int x = c; x >= 0; --x)
            if (DrawItems[x]->StartsLine()) {
                if (lineStart < 0)
                    lineStart = x;
                // Without keep lines together the nearest line start is taken; with it the search
                // goes on to the start of the paragraph.
                if (!KeepsLinesTogether(para) || DrawItemStartsParagraph(x)) {
                    j = x;
                    break;
                }
            }
        if (j < 0)
            j = c;
        // Breaking at or before the page's first item would leave the page empty, so the keep
        // options give way: the break returns to k, or else to the nearest line start.
        if (st.TopOffset < 1 && lineStart >= 0 && j <= s) {
            if (k >= 0) {
                j = k;
                break;
            }
            j = lineStart;
        }
        if ((st.TopOffset >= 1 || (s < j && j >= 1)) && j != 0) {
            TParaInfo* previous = &ParaOfDrawItem(j - 1);
            // The paragraph before must stay with this one, so the search repeats from its last
            // item. If item 9 starts a paragraph and the one before it has its last line at item
            // 7, the break moves from 9 to 7; only if that paragraph also keeps its lines together
            // does it move to the paragraph's start.
            if (DrawItemStartsParagraph(j) && KeepsWithNext(previous)) {
                if (k < 0)
                    k = j;
                c = j - 1;
                para = previous;
                continue;
            }
        }
        break;
    }
    int brk = j;
    // 2. Forced progress: the page keeps at least one line.
    if ((st.TopOffset < 1 || !AllowsEmptyPageStart()) && brk <= s) {
        // Moves past the first line, so the page shows something even if that line is too tall. If
        // the next line is inside a paragraph and still before b, the next paragraph start up to b
        // is preferred.
        int d = brk + 1;
        while (d < count && !DrawItems[d]->StartsLine())
            ++d;
        if (d < b && !DrawItemStartsParagraph(d)) {
            int p = d + 1;
            while (p <= b && !DrawItemStartsParagraph(p))
                ++p;
            brk = p <= b ? p : d;
        } else
            brk = d;
    }
    // 3. What moves to the next page is taken back.
    for (int x = std::min(b, count - 1); x >= brk && x >= 0; --x) {
        auto* multi = dynamic_cast<TRDMultiDrawItemInfo*>(DrawItems[x]);
        if (!st.Footnotes || IgnoresFootnotes()) {
            // When the break is at b itself its parts are kept, because FillPage goes on with that
            // split item on the next page.
            if (multi && brk < b)
                multi->ResetParts(st.Footnotes, st.PageHeight, st.FootnotesTakeHeight);
            continue;
        }
        if (x == b && footnotesNotRegistered)
            continue;
        RemoveFootnotesOf(st, x);
        if (multi && brk < b)
            multi->ResetParts(st.Footnotes, st.PageHeight, st.FootnotesTakeHeight);
        if (st.FootnotesTakeHeight)
            st.PageHeight = DrawItems[x]->Top + st.TopOffset - st.PageStartY + 1;
    }
    // 4. The next page.
    if (!(brk >= count || (atSplitItem && brk == b))) {
        st.PageStartY = LineTop(brk);
        AddPage(brk, st.PageStartY, 0);
        AssignPageFootnotes(st, n);
        st.TopOffset = GetPageTopOffset();
        st.SplitPending = false;
        StoreContentHeight(n, LastLineBottom(brk - 1));
        // FillPage returns at once in this case, so the page is reported here; for other breaks
        // FillPage reports it. The parts are cleared because the item is set up anew when a later
        // page reaches it.
        if (atSplitItem) {
            if (auto* multi = dynamic_cast<TRDMultiDrawItemInfo*>(DrawItems[b]))
                multi->PartsList.Clear();
            PageDone(n, true);
        }
    }
    st.DrawItemNo = brk;
    return brk != b;
}

// Tells whether the lines that must stay together at the start of the document fit into height. It
// lowers height by the footnotes it meets, so the caller's variable changes even when the answer
// is false.
bool FirstBlockFits(TCustomMultiPagePtblRDData& document, int& height, bool onlySecondLineCheck,
                    bool footnotesTakeHeight, const TRDResolutionInfo& resolution)
{
    const int count = document.DrawItems.Count();
    if (count == 0)
        return true;
    // In this mode nothing is measured: the answer is only whether the document has a second line.
    if (onlySecondLineCheck) {
        for (int i = 1; i < count; ++i)
            if (document.DrawItems[i]->StartsLine())
                return true;
        return false;
    }
    const TParaInfo* para = &document.ParaOfDrawItem(0);
    int spaceAfter = ScaleToDeviceY(para->SpaceAfter, &resolution);
    bool separatorCounted = false;
    const bool countFootnotes = footnotesTakeHeight && !document.IgnoresFootnotes();
    for (int i = 0; i < count; ++i) {
        TRDDrawLineInfo* d = document.DrawItems[i];
        if (i > 0 && d->StartsLine()) {
            // Reaching a line where a break is allowed means that everything before it fitted.
            // Between paragraphs the previous one's keep-with-next option decides, within a
            // paragraph its keep-lines-together option.
            if (document.DrawItemStartsParagraph(i)) {
                if (!KeepsWithNext(para))
                    return true;
                para = &document.ParaOfDrawItem(i);
                spaceAfter = ScaleToDeviceY(para->SpaceAfter, &resolution);
            } else if (!KeepsLinesTogether(para))
                return true;
        }
        if (auto* multi = dynamic_cast<TRDMultiDrawItemInfo*>(d)) {
            if (d->InitSplit(resolution)) {
                std::unique_ptr<TRDFootnoteRefList> none;
                const bool splits = d->CanSplitFirst(height - d->Top - d->ExtraSpaceBelow - spaceAfter, resolution,
                                                     footnotesTakeHeight, separatorCounted, false);
                // The trial split works with a copy of the height and an empty footnote list, so
                // resetting the parts leaves the caller's height alone.
                int pageHeight = height;
                multi->ResetParts(none, pageHeight, false);
                if (splits)
                    return true;
            }
        }
        const int bottom = d->Top + d->Height + d->ExtraSpaceBelow + spaceAfter;
        // Stricter than FillPage: an item that ends exactly at height counts as not fitting.
        if (bottom >= height)
            return false;
        if (countFootnotes) {
            TCustomRDItemInfo* item = document.ItemAt(d->ItemNo);
            if (dynamic_cast<TRDFootnoteItemInfo*>(item)) {
                if (TRDFootnotePtblRDData* footnote = FindFootnoteDocument(&document, item)) {
                    height -= footnote->FootnoteHeight();
                    if (!separatorCounted) {
                        separatorCounted = true;
                        if (TRDPrintOwner* owner = document.FootnoteOwner())
                            height -= owner->SeparatorHeight();
                    }
                }
            } else if (auto* multi = dynamic_cast<TRDMultiDrawItemInfo*>(d)) {
                if (d->InitSplit(resolution)) {
                    std::unique_ptr<TRDFootnoteRefList> none;
                    int pageHeight = height;
                    multi->ResetParts(none, pageHeight, false);
                } else
                    multi->CountFootnotes(height, separatorCounted);
            }
            // Tested again because the footnotes may have used up the room. A bottom of 380 fits
            // into 400, but not after a footnote of 30 and a separator of 5 leave 365.
            if (bottom >= height)
                return false;
        }
    }
    return true;
}
