// The formatted document itself: the font cache its formatting measures
// with, its life and clearing, the styles of its items and paragraphs, the
// protection of items, the item focus and the repaint requests to the owner.

#include "layout/CRDFData.h"

#include <algorithm>
#include <atomic>

#include <QtGui/QFontMetrics>
#include <QtGui/QPainter>

#include "document/RDHost.h"
#include "text/RDTextCanvas.h"
#include "text/RDTextMeasure.h"
#include "layout/CRDFDataInternal.h"

// ---- font info cache ----

TRDFontInfoCache::TRDFontInfoCache(TCustomRDFormattedData* owner, TRDStyle* rdStyle, TCanvas* canvas,
                                   bool canUseCustomPPI)
    : Canvas(canvas), RDStyle(rdStyle), CanUseCustomPPI(canUseCustomPPI), OwnerRDData(owner)
{
    // The slots start empty and are counted once, here. A style added to the sheet later is out of
    // range for this cache and gets style 0's entry.
    FItems.resize(size_t(rdStyle ? rdStyle->TextStyles().Count() : 0));
}

// Answers the entry of a style and leaves its font selected in the canvas, so the caller can
// measure or draw at once. Text metrics are taken on the first request only. Later requests select
// the kept font again, or apply the style anew when the paragraph direction has changed.
TRDFontInfoCacheItem* TRDFontInfoCache::GetItems(int styleNo)
{
    if (styleNo < 0 || styleNo >= Count())
        styleNo = 0;
    auto& slot = FItems[size_t(styleNo)];
    // With an OnApplyStyle handler the kept font is not reused: the handler may choose differently
    // on each call, so the style has to be applied every time.
    if (slot && slot->BiDiMode == CurParaBiDiMode && !RDStyle->OnApplyStyle) {
        // The font the style gave is selected again, not made anew.
        SelectCanvasFont(*Canvas, slot->Font, slot->Charset);
        Canvas->Painter().setLayoutDirection(slot->Direction);
        return slot.get();
    }
    RDStyle->ApplyStyle(*Canvas, styleNo, CurParaBiDiMode, CanUseCustomPPI, nullptr, false);
    if (!slot) {
        slot = std::make_unique<TRDFontInfoCacheItem>();
        ++MeasuredCount;
        TFontInfo* fi = RDStyle->TextStyles().Items(styleNo);
        slot->FontInfo = fi;
        slot->Canvas = Canvas;
        QFontMetrics fm(CanvasFont(*Canvas));
        TEXTMETRICA& tm = slot->TextMetric;
        tm.tmAscent = fm.ascent();
        tm.tmDescent = fm.descent();
        tm.tmHeight = tm.tmAscent + tm.tmDescent;
        tm.tmExternalLeading = std::max(0, fm.leading());
        int px = CanvasFont(*Canvas).pixelSize();
        // A height of 19 for a 16 pixel font gives 3. Qt answers -1 for a font sized in points,
        // and the leading is then 0.
        tm.tmInternalLeading = px > 0 ? std::max(0, tm.tmHeight - px) : 0;
        tm.tmAveCharWidth = fm.averageCharWidth();
        tm.tmMaxCharWidth = fm.maxWidth();
        // Positive shifts raise the text. At height 18 a superscript gets 6 and a subscript -3; a
        // VShift of 50 adds another 9.
        int shift = 0;
        if (fi->SubSuperScriptType == TRDSubSuperScriptType::rdsssSuperScript)
            shift = tm.tmHeight / 3;
        else if (fi->SubSuperScriptType == TRDSubSuperScriptType::rdsssSubscript)
            shift = -tm.tmHeight / 6;
        slot->VerticalOffset = shift + MulDiv(tm.tmHeight, fi->VShift, 100);
        slot->EmptyLineHeight = fm.height();
        slot->HyphenWidth = fm.horizontalAdvance(QLatin1Char('-'));
    }
    // These four are refreshed even for an entry that was already measured, because the style may
    // just have been applied for another direction. The shortcut at the top relies on them.
    slot->BiDiMode = CurParaBiDiMode;
    slot->Font = CanvasFont(*Canvas);
    slot->Charset = Canvas->Font.Charset;
    slot->Direction = Canvas->Painter().layoutDirection();
    return slot.get();
}

// Measures a character on its first use and keeps the result. It needs c below 0x300 and the
// metrics SimpleExtents makes, so it may be called only after that set-up.
double TRDFontInfoCacheItem::AdvanceOf(char16_t c)
{
    double& a = FAdvances[c];
    if (a < 0)
        a = FMetrics->horizontalAdvance(QChar(c)) + FSpacing;
    return a;
}

bool TRDFontInfoCacheItem::SimpleExtents(const char* p, int count, int flags, std::vector<int>& extents, int& height)
{
    constexpr char16_t Limit = 0x300;  // Latin, with no combining marks
    // This set-up runs once per entry. Absolute letter spacing can be added to each advance, but a
    // percentage other than 0 or 100 makes the entry refuse the shortcut for good.
    if (FSimple < 0) {
        FSimple = 1;
        if (Font.letterSpacingType() == QFont::AbsoluteSpacing)
            FSpacing = Font.letterSpacing();
        else if (Font.letterSpacing() != 0.0 && Font.letterSpacing() != 100.0)
            FSimple = 0;
        FMetrics = std::make_unique<QFontMetricsF>(Font, Canvas->Painter().device());
        FHeight = qRound(FMetrics->height());
        FAdvances.assign(Limit, -1.0);
    }
    if (!FSimple || Direction == Qt::RightToLeft)
        return false;
    // The whole run is checked before anything is written, so on false the caller's extents and
    // height are untouched. Units are put together low byte first: 0x41 0x01 is 0x0141. ANSI text
    // stops at 0x7E, since the meaning of higher bytes depends on the code page.
    bool unicode = flags & rdioUnicode;
    for (int i = 0; i < count; ++i) {
        char16_t c = unicode ? char16_t(uint8_t(p[2 * i]) | (uint8_t(p[2 * i + 1]) << 8)) : char16_t(uint8_t(p[i]));
        if (c < 0x20 || c >= (unicode ? Limit : 0x7F))
            return false;
    }
    extents.resize(size_t(count));
    double x = 0;
    for (int i = 0; i < count; ++i) {
        char16_t c = unicode ? char16_t(uint8_t(p[2 * i]) | (uint8_t(p[2 * i + 1]) << 8)) : char16_t(uint8_t(p[i]));
        x += AdvanceOf(c);
        // The running sum is rounded, not each advance, so errors do not pile up: three advances
        // of 6.4 give 6, 13 and 19, where rounding each one would end at 18.
        extents[size_t(i)] = qRound(x);
    }
    height = FHeight;
    return true;
}

std::unique_ptr<TRDFontInfoCache> CreateFontInfoCacheFor(TCustomRDFormattedData* owner, TRDStyle* rdStyle,
                                                         TCanvas* canvas, bool canUseCustomPPI, bool fastFormatting)
{
    if (fastFormatting)
        return std::make_unique<TRDFontInfoCacheFast>(owner, rdStyle, canvas, canUseCustomPPI);
    return std::make_unique<TRDFontInfoCacheLowResource>(owner, rdStyle, canvas, canUseCustomPPI);
}

// ---- life ----

namespace {

uint64_t NextFormattedDataSerial()
{
    // Counting starts at 1, so the 0 that a new TRDJumpInfo holds matches no document. The
    // increment is atomic, which keeps numbers unique even when documents are made on several
    // threads.
    static std::atomic<uint64_t> next{1};
    return next.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace

TCustomRDFormattedData::TCustomRDFormattedData() : Serial(NextFormattedDataSerial()) {}

TCustomRDFormattedData::~TCustomRDFormattedData()
{
    DrawItems.Clear();
    JumpList.clear();
}

// Drops what was derived from the last layout and keeps the items. The stored selection is not
// reset here, though it consists of draw item numbers, so callers that need it gone deselect
// first, as Clear does.
void TCustomRDFormattedData::ClearFormatting()
{
    DrawItems.Clear();
    ClearJumpList();
    JumpCount = 0;
    LastVisibleCheckpoint = nullptr;
    SelectingInfo.reset();
    HighlightedItem = nullptr;
    CapturingItem = nullptr;
    DrawItemUnderMouse = -1;
    State &= ~(dsMouseSelecting | dsLineSelecting | dsJumpHighlighted);
    MouseDownDrawItem = -1;
    LastFormattedItemNo = -1;
    DocumentHeight = FormatExtentSum({GetTopMargin(), GetBottomMargin()});
}

void TCustomRDFormattedData::FreeItem(std::unique_ptr<TCustomRDItemInfo> item, bool keepLists)
{
    // The item must be forgotten while it still exists; after the move the base class owns it and
    // CapturingItem could be left dangling.
    ForgetItem(item.get());
    TCustomRDData::FreeItem(std::move(item), keepLists);
}

void TCustomRDFormattedData::ForgetItem(TCustomRDItemInfo* item)
{
    if (item == CapturingItem)
        CapturingItem = nullptr;
}

void TCustomRDFormattedData::GetResolution(TCanvas* canvas, TRDResolutionInfo& info)
{
    // Without a canvas or a paint device info is left as it came, so the caller has to fill in
    // usable values beforehand.
    if (canvas && canvas->Painter().device())
        FillResolutionInfo(info, *canvas->Painter().device());
}

void TCustomRDFormattedData::ReleaseFontInfoCache(TRDFontInfoCache*& cache)
{
    // Only the document the cache was made for frees it. Another document's call leaves both the
    // cache and the pointer alone, which lets nested documents borrow one.
    if (cache && cache->OwnerRDData == this) {
        delete cache;
        cache = nullptr;
    }
}

// Passes the request up to the root, whose style sheet, flags and options then decide, while the
// requester stays the recorded owner. The caller receives an owning raw pointer and gives it back
// through ReleaseFontInfoCache.
TRDFontInfoCache* TCustomRDFormattedData::GetFontInfoCache(TCanvas* canvas, TCustomRDFormattedData* requester)
{
    auto* root = dynamic_cast<TCustomRDFormattedData*>(GetAbsoluteRootData());
    if (root && root != this)
        return root->GetFontInfoCache(canvas, requester);
    return CreateFontInfoCacheFor(requester, GetRDStyle(), canvas, GetControlFlags() & cfStylePixelsPerInch,
                                  GetOptions() & rdoFastFormatting)
        .release();
}

TParaInfo& TCustomRDFormattedData::ParaStyle(int paraNo) const
{
    TParaInfos& p = const_cast<TCustomRDFormattedData*>(this)->GetRDStyle()->ParaStyles();
    // Numbers outside the sheet fall back to style 0, so the sheet must hold at least one
    // paragraph style.
    return *p.Items(paraNo >= 0 && paraNo < p.Count() ? paraNo : 0);
}

TParaInfo& TCustomRDFormattedData::ParaStyleOf(int itemNo) const { return ParaStyle(ItemAt(itemNo)->ParaNo); }

TFontInfo& TCustomRDFormattedData::TextStyleOf(int styleNo) const
{
    TFontInfos& t = const_cast<TCustomRDFormattedData*>(this)->GetRDStyle()->TextStyles();
    return *t.Items(styleNo >= 0 && styleNo < t.Count() ? styleNo : 0);
}

void TCustomRDFormattedData::Clear()
{
    // The earlier value of the flag is put back at the end, so a Clear running inside another does
    // not end the outer one's clearing state.
    uint32_t was = State & dsClearing;
    State |= dsClearing;
    ClearSoftPageBreaks();
    // The selection refers to draw items and the draw items refer to items by number, so they are
    // dropped in that order, before the items themselves go.
    Deselect(nullptr, true);
    ClearFormatting();
    TCustomRDData::Clear();
    State = (State & ~dsClearing) | was;
}

void TCustomRDFormattedData::DeleteItemRange(int first, int count)
{
    Deselect(nullptr, true);
    TCustomRDData::DeleteItemRange(first, count);
}

// ---- protection, focus and repainting ----

bool TCustomRDFormattedData::StyleHasProtection(int itemNo, uint32_t options) const
{
    options &= 0xFFFF;  // the protection set has sixteen options
    if (itemNo < 0 || itemNo >= ItemCount() || options == 0)
        return false;
    const TCustomRDItemInfo* item = ItemAt(itemNo);
    int style = item->StyleNo;
    // A non-text item is judged by its associated text style. Unremovable is looked at first
    // because it protects from deletion even when there is no such style.
    if (style < 0) {
        auto* nonText = dynamic_cast<const TRDNonTextItemInfo*>(item);
        if ((options & rdprDeleteProtect) && nonText && nonText->Unremovable)
            return true;
        style = item->GetAssociatedTextStyleNo();
        if (style < 0)
            return false;
    } else {
        style = EffectiveStyleOfItem(itemNo);
    }
    return TextStyleOf(style).Protection & options;
}

bool TCustomRDFormattedData::ParaHasOption(int paraNo, uint32_t options) const
{
    // Only the low eight bits count; an option above them always answers false.
    return ParaStyle(paraNo).Options & options & 0xFF;
}

bool TCustomRDFormattedData::ParaIsReadOnly(int itemNo) const
{
    return itemNo >= 0 && itemNo < ItemCount() && ParaHasOption(ItemAt(itemNo)->ParaNo, rdpaoReadOnly);
}

// Item i stands for the gap after it. With three items, -1 is the gap before the first, 0 and 1
// are the inner gaps and 2 is the end. An inner gap sticks only when both neighbours hold the same
// sticking option; two different ones do not bind.
bool TCustomRDFormattedData::ItemsStick(int i, bool silent) const
{
    int count = ItemCount();
    bool stick = false;
    if (count == 0 || i < -1 || i >= count)
        stick = false;
    else if (i == -1)
        stick = StyleHasProtection(0, rdprStickToTop);
    else if (i == count - 1)
        stick = StyleHasProtection(i, rdprStickToBottom);
    else
        for (uint32_t option : {rdprSticking, rdprSticking2, rdprSticking3})
            if (StyleHasProtection(i, option) && StyleHasProtection(i + 1, option))
                stick = true;
    if (stick && !silent)
        BeepIfEnabled();
    return stick;
}

bool TCustomRDFormattedData::CanInsertAt(int itemNo, int offset) const
{
    if (itemNo < 0 || itemNo >= ItemCount() || ParaIsReadOnly(itemNo))
        return false;
    // At an edge the gap between items decides, not the item's own modify protection. For item 0
    // this asks about gap -1, the top of the document. The queries are silent, so merely asking
    // never beeps.
    if (offset <= StartOffsetOf(itemNo))
        return !ItemsStick(itemNo - 1, true);
    if (offset >= EndOffsetOf(itemNo))
        return !ItemsStick(itemNo, true);
    return !StyleHasProtection(itemNo, rdprModifyProtect);
}

void TCustomRDFormattedData::InvalidateControl()
{
    if (TRDHost* host = GetHost())
        host->Invalidate();
}

void TCustomRDFormattedData::RefreshControl()
{
    if (TRDHost* host = GetHost())
        host->Repaint();
}

void TCustomRDFormattedData::InvalidateRect(const QRect& rect)
{
    if (TRDHost* host = GetHost())
        host->InvalidateRect(rect);
}

void TCustomRDFormattedData::UpdateControl()
{
    // The repaint the control has pending is done now.
    if (TRDHost* host = GetHost())
        host->Update();
}

void TCustomRDFormattedData::InvalidateDrawItem(int d, int inflate)
{
    if (d < 0 || d >= DrawItems.Count())
        return;
    PrepareInvalidate();
    const TRDDrawLineInfo* di = DrawItems[d];
    // Draw items are kept in document coordinates. A top of 500 scrolled by 480 becomes 20 in the
    // client, and an inflate of 2 makes it 18.
    QRect r(di->Left - GetHOffset(), di->Top - GetVOffset(), di->Width, di->Height);
    InvalidateRect(r.adjusted(-inflate, -inflate, inflate, inflate));
}

// Tries each item itself first, then any document nested in it, and stops at the first that
// accepts. The search does not wrap round: past the last item, or before the first, the answer
// stays nil and -1.
void TCustomRDFormattedData::FindNextFocusableItem(int from, bool forward, TCustomRDData*& data, int& itemNo)
{
    data = nullptr;
    itemNo = -1;
    int count = ItemCount();
    if (FocusedItemNo >= count)
        FocusedItemNo = -1;
    TRDStyle* sheet = GetRDStyle();
    // A link takes the focus only where following it does something: when
    // the control shows the document answers no jump, its links are text to
    // the keyboard, and Tab goes past them as past the rest of the text.
    auto* root = dynamic_cast<TCustomRDFormattedData*>(GetAbsoluteRootData());
    const bool jumpsAnswered = root != nullptr ? root->HasJumpHandler() : HasJumpHandler();
    auto takesFocus = [&](int i) {
        if (i < 0 || i >= count)
            return false;
        const TCustomRDItemInfo* item = ItemAt(i);
        return item->GetBoolValueEx(3, sheet) && (jumpsAnswered || !item->GetBoolValueEx(2, sheet));
    };
    auto tryItem = [&](int i) {
        if (takesFocus(i)) {
            data = this;
            itemNo = i;
            return true;
        }
        TCustomRDData* inner = nullptr;
        int innerItem = -1;
        if (ItemAt(i)->MoveFocus(forward, inner, innerItem) && inner && innerItem >= 0) {
            data = inner;
            itemNo = innerItem;
            return true;
        }
        return false;
    };
    if (forward) {
        int i = std::max(from, 0);
        // The starting item is skipped only if it takes the focus itself. One that merely holds a
        // nested document is asked again, so that the focus can move on inside it.
        if (from >= 0 && takesFocus(from))
            ++i;
        for (; i < count; ++i)
            if (tryItem(i))
                return;
    } else {
        // Going backwards, a negative start means the end: with five items, -1 becomes 5 and the
        // search begins at item 4.
        int i = from < 0 ? count : std::min(from, count);
        if (i == count || takesFocus(i))
            --i;
        for (; i >= 0; --i)
            if (tryItem(i))
                return;
    }
}

void TCustomRDFormattedData::UnfocusItem()
{
    // Items may have been deleted since the focus was set, so a number past the end is dropped
    // before it is used as an index. A valid number is kept: the item is told, but FocusedItemNo
    // does not change.
    if (FocusedItemNo >= ItemCount())
        FocusedItemNo = -1;
    if (FocusedItemNo >= 0)
        ItemAt(FocusedItemNo)->ClearFocus();
}
