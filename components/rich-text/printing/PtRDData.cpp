/*
 * Lays a rich-text document out as printable pages and draws them on a printer or preview canvas,
 * borrowing the items of the source document instead of copying them. A stamp taken when the
 * source is attached lets formatting, drawing and saving refuse a source that has changed or gone.
 * DrawPage is the centre: it paints the page background, then paragraph backgrounds, then items,
 * then extras such as footnotes, asking virtual methods for page ranges and offsets. The main
 * document answers these from its print owner, while documents in a rectangle, footnotes among
 * them, answer from their own position and their parent. Prepare must run before the main document
 * scales anything, and footnotes must be placed before their page is drawn.
 */
#include "printing/PtRDData.h"

#include <algorithm>
#include <functional>
#include <new>

#include <QtGui/QPainter>

#include "core/RDError.h"
#include "document/RDBack.h"
#include "document/RDMarkerLists.h"
#include "items/RDLabelItems.h"
#include "items/RDNoteItems.h"
#include "items/RDPictureItems.h"
#include "styles/RDStyle.h"
#include "styles/RDTextStyles.h"
#include "text/RDTextCanvas.h"

namespace {

// A page fill colour through a colour mode.
TColor PageColorByMode(TColor color, int mode)
{
    // Modes other than 0, 1 and 2 print the page white whatever its colour. Mode 2 resolves a
    // system colour before the conversion to gray, so that ColorToGray gets a real colour value.
    switch (mode) {
    case 0: return color;
    case 1: return ResolveSystemColor(color);
    case 2: return ColorToGray(ResolveSystemColor(color));
    default: return clWhite;
    }
}

// A bitmap of the size asked for, or a null image when the size is beyond the
// printing limit or the memory cannot be had.
QImage AllocatePrintBitmap(int width, int height)
{
    // The product is taken in 64 bits, so two sides that each pass their own limit cannot overflow
    // an int before the pixel count is compared.
    if (width <= 0 || height <= 0 || width > RDMaxPrintBitmapSide || height > RDMaxPrintBitmapSide
        || int64_t(width) * height > RDMaxPrintBitmapPixels)
        return {};
    // QImage reports a failed allocation as a null image, and an exception is turned into the same
    // result, so callers need only test isNull(). The pixels of a new image are uninitialised and
    // must be filled before anything is blended onto them.
    try {
        return QImage(width, height, QImage::Format_ARGB32);
    } catch (const std::bad_alloc&) {
        return {};
    }
}

}  // namespace

// ---- footnote list, pages ----

int TRDFootnoteRefList::IndexOf(const TRDFootnotePtblRDData* footnote) const
{
    // The search runs from the end, so if a footnote is listed twice the later entry is found.
    for (int i = Count() - 1; i >= 0; --i)
        if (FItems[size_t(i)] == footnote)
            return i;
    return -1;
}

// Drops one entry at most and ignores a footnote that is not listed. The footnote document itself
// is not freed.
void TRDFootnoteRefList::Remove(const TRDFootnotePtblRDData* footnote)
{
    const int i = IndexOf(footnote);
    if (i >= 0)
        FItems.erase(FItems.begin() + i);
}

// Notes are matched by the identity of the item, not by number or text.
int TRDFootnoteRefList::IndexOfNote(const TCustomRDItemInfo* noteItem) const
{
    for (int i = Count() - 1; i >= 0; --i)
        if (FItems[size_t(i)]->NoteItem == noteItem)
            return i;
    return -1;
}

// Puts footnotes in the order of their notes' counters; equal counters keep the order in which
// they were added. Each listed footnote must have a NoteItem, since the comparison reads it
// without a test. PlaceFootnotes relies on this order for both positions and numbers.
void TRDFootnoteRefList::SortByNumber()
{
    std::stable_sort(FItems.begin(), FItems.end(), [](const TRDFootnotePtblRDData* a, const TRDFootnotePtblRDData* b) {
        return a->NoteItem->Counter < b->NoteItem->Counter;
    });
}

// The copy gets a footnote list of its own, but the entries point to the same footnote documents,
// so later changes to one list do not show in the other while changes to a footnote do.
void TRDPageInfo::Assign(const TRDPageInfo& source)
{
    TopY = source.TopY;
    FirstDrawItem = source.FirstDrawItem;
    FirstPart = source.FirstPart;
    ContinuationY = source.ContinuationY;
    ContentHeight = source.ContentHeight;
    Footnotes.reset();
    if (source.Footnotes) {
        Footnotes = std::make_unique<TRDFootnoteRefList>();
        for (int i = 0; i < source.Footnotes->Count(); ++i)
            Footnotes->Add(source.Footnotes->GetItem(i));
    }
}

// The pointer returned stays good while more pages are added, because the vector moves only the
// owning pointers and not the pages.
TRDPageInfo* TRDPageCollection::Add()
{
    FItems.push_back(std::make_unique<TRDPageInfo>());
    return FItems.back().get();
}

// ---- the printable document ----

TCustomPrintableRDData::TCustomPrintableRDData(TCustomRichDoc* owner) : TRichDocRDData(owner) {}

TCustomPrintableRDData::~TCustomPrintableRDData()
{
    // The items are the source's: only the draw items are freed here, and
    // not one item is read when the source is gone.
    if (!SourceValid())
        SetItemListFrom(nullptr);
    // During destruction the derived parts are already gone, so this call does not reach the
    // override in the multi-page class; the page list there is freed with its own members.
    ClearFormatting();
    SetItemListFrom(nullptr);
}

// The old layout is cleared first because its draw items refer by number to items of the former
// source. The stamp is held weakly, so the end of the source can be noticed without touching it.
// TakeListStart comes last, since it asks SourceValid, which needs the stamp and change count just
// stored. A null source leaves an empty stamp and a count of 0.
void TCustomPrintableRDData::AttachSource(TCustomRDData* source)
{
    ClearFormatting();
    FSource.Source = source;
    ShareItemsOf(source);
    FSource.Stamp = source ? source->ItemsStamp() : std::weak_ptr<const TCustomRDData::TRDItemsStamp>();
    const auto stamp = FSource.Stamp.lock();
    FSource.Changes = stamp ? stamp->Changes : 0;
    TakeListStart();
}

// Copies values only when the source carries the flag and does not clear older ones, which is why
// SwapSource resets them before calling it.
void TCustomPrintableRDData::TakeListStart()
{
    // A document read from a page part that starts inside a paragraph (and
    // maybe inside a list) is laid out so when printed too.
    TCustomRDData* source = FSource.Source;
    if (source && SourceValid() && (source->State & dsPartStartsInList)) {
        State |= dsPartStartsInList;
        FirstParaMarkerListNo = source->FirstParaMarkerListNo;
        FirstParaMarkerLevel = source->FirstParaMarkerLevel;
    }
}

// Exchanges the current source with the one in ref, so a second call with the same ref puts the
// first source back. Unlike AttachSource, it keeps the change count recorded in ref instead of
// taking a new one, so a source edited since then is found invalid and its items are not shared.
void TCustomPrintableRDData::SwapSource(TRDPrintSourceRef& ref)
{
    std::swap(FSource, ref);
    // The list start of the former source must not stay in force when the new one begins outside a
    // list; -1 means no list.
    State &= ~dsPartStartsInList;
    FirstParaMarkerListNo = -1;
    FirstParaMarkerLevel = -1;
    // Not one item of a source that changed or went is read.
    SetItemListFrom(SourceValid() ? FSource.Source : nullptr);
    TakeListStart();
}

// Having no source counts as valid. Otherwise the stamp must still exist and hold the recorded
// count: with 5 recorded, a source whose count is now 6 fails, and so does one whose stamp has
// expired. The source pointer itself is never dereferenced here, as it may dangle.
bool TCustomPrintableRDData::SourceValid() const
{
    if (!FSource.Source)
        return true;
    const auto stamp = FSource.Stamp.lock();
    return stamp && stamp->Changes == FSource.Changes;
}

void TCustomPrintableRDData::CheckSource() const
{
    if (!SourceValid())
        throw ERichDocError("The printed document has changed or no longer exists");
}

// Creates the drawing state on first use. DrawPage takes an existing state to mean that it runs
// inside another page's drawing, so a call from outside DrawPage would leave a state behind and
// make the next page look nested.
TCustomPrintableRDData::TDrawState& TCustomPrintableRDData::Drawing()
{
    if (!FDrawing)
        FDrawing = std::make_unique<TDrawState>();
    return *FDrawing;
}

TRDHost* TCustomPrintableRDData::GetHost()
{
    // The host holds nothing: every printed document shares one.
    static TRDPrintHost host;
    return &host;
}

// Links are not active on paper, so the jump flag is cleared whatever the base class says, and the
// printing flag is added.
uint16_t TCustomPrintableRDData::GetControlFlags()
{
    return uint16_t((TRichDocRDData::GetControlFlags() | cfPrinting) & ~cfJumpsActive);
}

void TCustomPrintableRDData::DoFormat(bool keepSelection, bool force, bool itemFlag1, bool itemFlag2,
                                      bool onlyNewItems, TCanvas* canvas, int depth, bool keepScroll)
{
    // Must come before the base layout, which reads the shared items.
    CheckSource();
    TRichDocRDData::DoFormat(keepSelection, force, itemFlag1, itemFlag2, onlyNewItems, canvas, depth, keepScroll);
}

// Without page data the whole layout is one page. A part index of -1 means the page does not start
// inside an item, and an empty layout gives a last index of -1, so loops from first to last do
// nothing.
void TCustomPrintableRDData::GetPageRange(int, int& firstDrawItem, int& partIndex, int& lastDrawItem)
{
    firstDrawItem = 0;
    partIndex = -1;
    lastDrawItem = DrawItems.Count() - 1;
}

// Fills the bitmap with what lies behind it on the page. x and y are its position inside the page
// picture, in screen pixels. The picture is used only if the paragraph has no colour of its own;
// otherwise, or with no picture kept, the colour is the paragraph's, then the document's, then
// white.
void TCustomPrintableRDData::FillFromPage(int x, int y, TColor paraColor, QImage& bitmap)
{
    if (paraColor == clNone && FDrawing && FDrawing->PageBackground) {
        QPainter painter(&bitmap);
        // The bitmap may hold uninitialised pixels, so the page picture has to replace them and
        // not be blended with them.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(0, 0, *FDrawing->PageBackground, x, y, bitmap.width(), bitmap.height());
        return;
    }
    TColor color = paraColor;
    if (color == clNone)
        color = GetColor();
    if (color == clNone)
        color = clWhite;
    bitmap.fill(ToQColor(PageColorByMode(color, GetColorMode())));
}

// Returns the background colour of the paragraph being drawn, or clNone when no item is current.
// With addItemPosition, x and y are moved in place by the item's position, so callers must use
// them only after this call.
TColor TCustomPrintableRDData::CurrentItemBackground(int& x, int& y, bool addItemPosition,
                                                    const TRDResolutionInfo& resolution)
{
    const TRDDrawLineInfo* current = CurrentDrawItem();
    if (addItemPosition && current) {
        x += ScaleToScreenX(current->Left, &resolution);
        // CurrentItemTop is measured on the page, but the page picture starts at the top offset,
        // so the offset is taken off before scaling to screen pixels.
        y += ScaleToScreenY(FDrawing->CurrentItemTop - GetTopOffset(), &resolution);
    }
    const TCustomRDItemInfo* item = current ? ItemAt(current->ItemNo) : nullptr;
    return item ? ParaStyleOf(current->ItemNo).Background.Color : clNone;
}

// The order matters: the position is settled first, then the page or paragraph colour is laid
// down, and only then the item's own background is painted over it. Level 0 leaves the item's
// background out.
void TCustomPrintableRDData::DrawBackgroundToBitmap(int x, int y, bool addItemPosition, int level,
                                                    const TRDResolutionInfo& resolution, QImage& bitmap)
{
    const TColor paraColor = CurrentItemBackground(x, y, addItemPosition, resolution);
    const TCustomRDItemInfo* item = CurrentDrawItem() ? ItemAt(CurrentDrawItem()->ItemNo) : nullptr;
    FillFromPage(x, y, paraColor, bitmap);
    if (level != 0 && item) {
        QPainter painter(&bitmap);
        TCanvas canvas(painter);
        item->DrawPrintBackground(canvas, QRect(0, 0, bitmap.width(), bitmap.height()), level, GetColorMode(),
                                  QRect(0, 0, bitmap.width(), bitmap.height()));
    }
}

// Works only during the item pass of DrawPage, which sets the current draw item and its top. The
// position is worked out here, spacing included, so it is passed on with addItemPosition false;
// otherwise the item's offset would be counted twice.
void TCustomPrintableRDData::DrawItemBackground(QImage& bitmap, const TCustomRDItemInfo& item)
{
    const TDrawState& drawing = Drawing();
    const int x = ScaleToScreenX(drawing.CurrentDrawItem->Left, &drawing.Resolution) + item.GetHorzSpacing();
    const int y = ScaleToScreenY(drawing.CurrentItemTop - GetTopOffset(), &drawing.Resolution) + item.GetVertSpacing();
    DrawBackgroundToBitmap(x, y, false, -1, drawing.Resolution, bitmap);
}

// With a background picture, the page is composed at screen resolution and stretched to the device
// rectangle. The composed picture is kept in the drawing state, so that items printed through a
// bitmap can copy the piece of page behind them.
void TCustomPrintableRDData::DrawPageBackground(TCanvas& canvas)
{
    QPainter& painter = canvas.Painter();
    const int width = GetWidth(), height = GetHeight();
    const int left = GetPageLeft(CurrentPage), top = GetTopOffset();
    TRDBackground* background = GetPrintBackground();
    if (background && !background->IsEmpty() && background->Style != TBackgroundStyle::bsNoBitmap
        && background->GetImage()) {
        // A printed page has no scroll position, so this style is handled as plain tiling. The
        // change is made in the background object itself and remains after the page is drawn.
        if (background->Style == TBackgroundStyle::bsTiledAndScrolled)
            background->Style = TBackgroundStyle::bsTiled;
        const TRDResolutionInfo& resolution = Drawing().Resolution;
        const int sw = ScaleToScreenX(width, &resolution), sh = ScaleToScreenY(height, &resolution);
        QImage picture = AllocatePrintBitmap(sw, sh);
        // When no bitmap could be had, PageBackground stays unset and bitmap items take a plain
        // colour in FillFromPage.
        if (!picture.isNull()) {
            picture.fill(Qt::white);
            {
                // The inner scope ends the painter before the picture is drawn on the page and
                // moved away; an image must not be moved while it is being painted on.
                QPainter pp(&picture);
                TCanvas pc(pp);
                background->DrawBackgroundRect(pc, QRect(0, 0, sw, sh), false, false, GetColor(), sw, sh, 0, 0, 0,
                                               0);
            }
            painter.drawImage(QRect(left, top, width, height), picture);
            // Comes after drawImage because the move leaves the local picture empty.
            Drawing().PageBackground = std::make_unique<QImage>(std::move(picture));
        }
    } else if (!NoFill && GetColor() != clNone) {
        painter.save();
        painter.setPen(Qt::NoPen);
        // Uses the same colour conversion as FillFromPage, so bitmaps laid on the page match the
        // colour around them.
        painter.fillRect(QRect(left, top, width, height), ToQColor(PageColorByMode(GetColor(), GetColorMode())));
        painter.restore();
    }
    DrawOverBackground(canvas, CurrentPage, false, false);
}

// Draws the background and border of one paragraph as far as it lies on this page. Item i is the
// first of the paragraph here, and the rectangle grows over the following draw items until another
// paragraph starts or the page ends. A paragraph with no border and no colour is skipped unless
// the style has a handler that may draw something.
void TCustomPrintableRDData::DrawParagraphBackground(TCanvas& canvas, int i, int first, int last, int partIndex,
                                                     int top, int left)
{
    const TParaInfo& para = ParaStyleOf(DrawItems[i]->ItemNo);
    TRDStyle* style = GetRDStyle();
    if (para.Border.Style == TRDBorderStyle::rdbNone && para.Background.Color == clNone && !style->OnDrawParaBack)
        return;
    const TRDResolutionInfo* res = &Drawing().Resolution;
    int x1 = ScaleToDeviceX(GetLeftMargin() + para.LeftIndent, res) + left;
    // Only a hanging first line widens the box. With a left indent of 40 and a first indent of -15
    // the box starts 25 from the margin; with a first indent of +15 it still starts at 40.
    if (para.FirstIndent < 0)
        x1 += ScaleToDeviceX(para.FirstIndent, res);
    // DocumentWidth is already in device units and is added unscaled, while margin and indent are
    // scaled first.
    const int x2 = ScaleToDeviceX(GetLeftMargin() - para.RightIndent, res) + left + DocumentWidth;
    const auto partHeight = [&](int d, int part) {
        auto* multi = dynamic_cast<TRDMultiDrawItemInfo*>(DrawItems[d]);
        return multi && part >= 0 && part < multi->PartsList.Count() ? multi->PartsList.GetItem(part)->Height
                                                                     : DrawItems[d]->Height;
    };
    const auto* lastMulti = dynamic_cast<TRDMultiDrawItemInfo*>(DrawItems[last]);
    // An item with parts that ends the page shows just its first part here, so only that part's
    // height counts. This must agree with partOf in DrawPage. When the item is also the first on
    // the page, partIndex decides instead.
    const auto bottomOf = [&](int d) {
        if (d == last && d != first && lastMulti && lastMulti->PartsList.Count() > 0)
            return DrawItems[d]->Top + lastMulti->PartsList.GetItem(0)->Height;
        return DrawItems[d]->Top + DrawItems[d]->Height + DrawItems[d]->ExtraSpaceBelow;
    };
    int y1, y2;
    // A part carried over from the page before starts at the top of the page and not at the item's
    // layout position. With top 1000 and a part 200 high, y1 is 1000 and y2 is 1200, which gives a
    // rectangle from 0 to 200 once top is taken off.
    if (i == first && partIndex >= 0) {
        y1 = top;
        y2 = top + partHeight(i, partIndex);
    } else {
        y1 = DrawItems[i]->Top;
        y2 = bottomOf(i);
    }
    // Items on one line differ in height, so the lowest bottom seen so far is kept.
    for (int d = i + 1; d <= last && !DrawItemStartsParagraph(d); ++d)
        y2 = std::max(y2, bottomOf(d));
    QRect rect(x1, y1 - top, x2 - x1, y2 - y1);
    // PrepareDrawScaled adjusts the rectangle it is given, so the background gets a copy and the
    // border is still drawn from the unchanged one.
    QRect back = rect;
    para.Background.PrepareDrawScaled(back, res);
    style->DrawParaBack(canvas, DrawItems[i]->ItemNo >= 0 ? ItemAt(DrawItems[i]->ItemNo)->ParaNo : 0, back, true,
                        GetColorMode());
    if (para.Border.Style != TRDBorderStyle::rdbNone)
        para.Border.DrawScaled(rect, canvas.Painter(), res, GetColorMode());
}

// Draws one piece of text. Left and Top are layout positions in device units; adding the page's
// left and subtracting its top gives the place on the page.
void TCustomPrintableRDData::DrawTextDrawItem(TCanvas& canvas, int i, int top, int left)
{
    TRDStyle* style = GetRDStyle();
    const TRDDrawLineInfo* d = DrawItems[i];
    TCustomRDItemInfo* item = ItemAt(d->ItemNo);
    const TParaInfo& para = ParaStyleOf(d->ItemNo);
    const int styleNo = item->GetActualStyleNo(style);
    const TFontInfo& font = *style->TextStyles().TextStyleAt(styleNo);
    style->ApplyStyleColor(canvas, styleNo, 0, true, GetColorMode());
    style->ApplyStyle(canvas, styleNo, para.BiDiMode, false, nullptr, false);
    // The style's spacing is in screen pixels, as the layout scaled it.
    const TRDBiDiMode mode = font.BiDiMode == TRDBiDiMode::rdbdUnspecified ? para.BiDiMode : font.BiDiMode;
    // Extra letter spacing is applied only when neither the font nor the paragraph sets a text
    // direction; the font's setting wins where both do.
    if (mode == TRDBiDiMode::rdbdUnspecified && font.CharSpacing != 0)
        SetCanvasCharacterExtra(canvas, ScaleToDeviceX(font.CharSpacing, &Drawing().Resolution));
    const int x = d->Left + left, y = d->Top - top;
    if (style->OnDrawTextBack)
        style->DrawTextBack(canvas, d->ItemNo, styleNo, this, x, y, d->Width, d->Height, 0);
    QByteArray display;
    GetDisplayText(DrawItems.GetDrawItemText(i, *this), font, LineWrapsAfter(i), display, true, false);
    style->DrawStyleText(display, canvas, d->ItemNo, d->Offs, styleNo, this, d->JustifyExtra, x, y, d->Width, d->Height,
                         0, 0, true, false, GetColorMode(), para.BiDiMode);
}

// Prints an item by way of a bitmap: the item is painted in screen pixels over a copy of its
// background, then the result is stretched to device size. For an item split over pages, partIndex
// selects the part whose height is used; an index out of range falls back to the height of the
// whole item.
void TCustomPrintableRDData::DrawBitmapItem(TCanvas& canvas, int i, int partIndex, int itemTop, int left)
{
    TRDStyle* style = GetRDStyle();
    TRDDrawLineInfo* d = DrawItems[i];
    const TCustomRDItemInfo* item = ItemAt(d->ItemNo);
    int height;
    auto* multi = dynamic_cast<TRDMultiDrawItemInfo*>(d);
    if (partIndex >= 0 && multi && partIndex < multi->PartsList.Count())
        height = multi->PartsList.GetItem(partIndex)->GetImageHeight();
    else
        height = item->GetImageHeight(style);
    int width;
    // A picture the layout scaled down to the text width is drawn at the
    // scaled resolution.
    TRDResolutionInfo scale = Drawing().Resolution;
    // An item that takes the full width runs from its left edge to the right margin. With a
    // document width of 4800, a right margin of 300 and Left at 500, 4000 device units remain, and
    // these are then turned into screen pixels. GetRightMargin returns screen pixels, hence the
    // inner conversion.
    if (item->GetBoolValue(0))
        width = ScaleToScreenX(GetWidth() - ScaleToDeviceX(GetRightMargin(), &Drawing().Resolution) - d->Left,
                               &Drawing().Resolution);
    else {
        width = item->GetImageWidth(style);
        if (auto* picture = dynamic_cast<const TRDGraphicItemInfo*>(item))
            scale = PrintedPictureResolution(*picture, d->Width, Drawing().Resolution);
    }
    // Spacing and target size use the picture's scale, but the bitmap keeps its full pixel size,
    // so a reduced picture loses no detail before it reaches the device.
    const int x = d->Left + left + ScaleToDeviceX(item->GetHorzSpacing(), &scale);
    const int y = itemTop + ScaleToDeviceY(item->GetVertSpacing(), &scale);
    QImage bitmap = AllocatePrintBitmap(width, height);
    bool printed = false;
    if (!bitmap.isNull()) {
        // The background goes in first because the item is painted over it, and because the new
        // bitmap's pixels are undefined until then.
        DrawItemBackground(bitmap, *item);
        TRDItemPrintInfo info;
        info.Scaling = &Drawing().Resolution;
        info.ColorMode = GetColorMode();
        info.PartIndex = partIndex;
        info.DrawItem = d;
        printed = item->PrintToBitmap(bitmap, false, this, info);
        if (printed)
            canvas.Painter().drawImage(QRect(x, y, ScaleToDeviceX(width, &scale), ScaleToDeviceY(height, &scale)),
                                       bitmap);
    } else if (width > 0 && height > 0) {
        // Too large to print through a bitmap, or no memory for one.
        const TPicture& invalid = style->InvalidPicture();
        // A width or height of zero also gives a null bitmap, but the condition above keeps such
        // items from getting the replacement picture. If the style has no graphic for it, nothing
        // is drawn.
        if (const TGraphic* graphic = invalid.Graphic())
            DrawGraphicScaled(canvas.Painter(), x, y, -1, -1, &Drawing().Resolution, *graphic, true);
    }
}

// Draws one page in two passes over the same draw items. Paragraph backgrounds all go first, so
// that the background or border of one paragraph cannot cover items of another. The style and the
// source are checked before any item is read.
void TCustomPrintableRDData::DrawPage(int page, TCanvas& canvas, bool preview, bool palette)
{
    CurrentPage = page;
    TRDStyle* style = GetRDStyle();
    if (!style)
        throw ERichDocError("Style of printable TRichDoc component is not assigned");
    CheckSource();
    // A page drawn inside the drawing of another page of this document
    // (none is known) keeps the outer page's state.
    const bool outermost = !FDrawing;
    // Runs on each way out, exceptions included. Without it a failed page would leave its state
    // behind, and the next call would take itself for a nested one.
    struct Cleanup {
        TCustomPrintableRDData* d;
        bool Outermost;
        ~Cleanup()
        {
            if (Outermost)
                d->FDrawing.reset();
            else {
                d->FDrawing->PageBackground.reset();
                d->FDrawing->CurrentDrawItem = nullptr;
            }
        }
    } cleanup{this, outermost};
    TDrawState& drawing = Drawing();
    // Comes before the background, which already scales with this resolution.
    GetResolution(&canvas, drawing.Resolution);
    canvas.BrushStyle = TBrushStyle::Clear;
    DrawPageBackground(canvas);
    // A page past the end still gets its background and extras, but no items.
    if (!PageExists(page)) {
        drawing.PageBackground.reset();
        DrawPageExtras(canvas, page, palette);
        return;
    }
    int first = 0, partIndex = -1, last = -1;
    GetPageRange(page, first, partIndex, last);
    // The first pass changes both partIndex and top as it goes, so both are restored before the
    // second.
    const int savedPart = partIndex;
    int top = GetPageTop(page);
    const int left = GetPageLeft(page);
    const int count = DrawItems.Count();
    last = std::min(last, count - 1);
    // Tells which part of item i this page shows. Take first 4 with part 2, and last 7 with parts
    // of its own: item 4 shows part 2, items 5 and 6 have -1 by then, and item 7 shows part 0, the
    // rest of it following on the next page.
    const auto partOf = [&](int i, int part) {
        if (i == last && i != first)
            if (auto* multi = dynamic_cast<TRDMultiDrawItemInfo*>(DrawItems[i]))
                if (multi->PartsList.Count() > 0)
                    return 0;
        return part;
    };
    // Pass 1: paragraph backgrounds.
    for (int i = first; i <= last; ++i) {
        partIndex = partOf(i, partIndex);
        TCustomRDItemInfo* item = ItemAt(DrawItems[i]->ItemNo);
        // One background is drawn per paragraph and page: at the first draw item of the page, even
        // in mid-paragraph, and wherever a new paragraph starts after it.
        if ((i == first || (DrawItems[i]->ItemNo != DrawItems[i - 1]->ItemNo && item->StartsParagraph()))
            && item->StyleNo != -1)
            DrawParagraphBackground(canvas, i, first, last, i == first ? partIndex : -1, top, left);
        // Once a carried-over part has been handled, the items below it need another offset,
        // because the part's height on this page is unrelated to the item's Top in the layout.
        // From here on no part is active until the last item.
        if (i == first && partIndex >= 0) {
            top = GetContinuationTop(page);
            partIndex = -1;
        }
    }
    // Pass 2: the items.
    top = GetPageTop(page);
    partIndex = savedPart;
    TCustomRDData* source = GetSourceDocument();
    for (int i = first; i <= last; ++i) {
        partIndex = partOf(i, partIndex);
        TRDDrawLineInfo* d = DrawItems[i];
        drawing.CurrentDrawItem = d;
        TCustomRDItemInfo* item = ItemAt(d->ItemNo);
        // A part that opens the page is drawn at -top, the place of layout position 0. A part 0
        // that closes the page begins at the item's normal position, so it is placed by its own
        // Top like a whole item.
        const int itemTop = (partIndex > 0 || (partIndex == 0 && i == first)) ? -top : d->Top - top;
        if (item->GetBoolValueEx(2, style))
            NotifyHyperlinkRect(source, d->ItemNo, QRect(d->Left + left, d->Top - top, d->Width, d->Height));
        // The items are shared: their own first draw item is the source's layout's.
        const bool itemStartsHere = i == 0 || DrawItems[i - 1]->ItemNo != d->ItemNo;
        // A checkpoint belongs to the start of its item, so later lines and later parts are passed
        // over; an item spread over several pages is reported once.
        if (item->Checkpoint && itemStartsHere && partIndex <= 0) {
            drawing.CurrentItemTop = (partIndex == 0 && i == first) ? -top : d->Top - top;
            NotifyCheckpoint(source, d->ItemNo, drawing.CurrentItemTop, d->Left + left);
            if (GetOptions() & rdoShowCheckpoints)
                style->DrawCheckpoint(canvas, d->Left + left, drawing.CurrentItemTop,
                                      ScaleToDeviceX(GetLeftMargin(), &drawing.Resolution) + left, DocumentWidth, this,
                                      d->ItemNo, 0, item->Checkpoint->RaiseEvent, nullptr);
        }
        drawing.CurrentItemTop = itemTop;
        // Three ways to print: text is drawn directly, items that ask for it go through a bitmap,
        // and the rest print themselves on the canvas with the scaling and part given in info.
        if (item->StyleNo >= 0)
            DrawTextDrawItem(canvas, i, top, left);
        else if (item->GetBoolValueEx(1, style))
            DrawBitmapItem(canvas, i, partIndex, itemTop, left);
        else {
            TRDItemPrintInfo info;
            info.Scaling = &drawing.Resolution;
            info.ColorMode = GetColorMode();
            info.PartIndex = partIndex;
            info.DrawItem = d;
            info.Preview = preview;
            // Only full-width items get a right edge; for others it is 0.
            info.Right = item->GetBoolValue(0)
                             ? ScaleToDeviceX(GetLeftMargin(), &drawing.Resolution) + left + DocumentWidth
                             : 0;
            item->Print(canvas, d->Left + left, itemTop, style, this, info);
        }
        if (i == first && partIndex >= 0) {
            top = GetContinuationTop(page);
            partIndex = -1;
        }
    }
    DrawPageExtras(canvas, page, palette);
}

// ---- documents with pages ----

TCustomMultiPagePtblRDData::~TCustomMultiPagePtblRDData() = default;

// Pages refer to draw items by index, so they are dropped together with the layout.
void TCustomMultiPagePtblRDData::ClearFormatting()
{
    Pages.reset();
    FSplitItems.reset();
    TCustomPrintableRDData::ClearFormatting();
}

// Page numbers count from 1 while the collection counts from 0. Without pages, or with a number
// out of range, the top is 0.
int TCustomMultiPagePtblRDData::GetPageTop(int page)
{
    return Pages && page >= 1 && page <= Pages->Count() ? Pages->Items(page - 1)->TopY : 0;
}

int TCustomMultiPagePtblRDData::GetContinuationTop(int page)
{
    return Pages && page >= 1 && page <= Pages->Count() ? Pages->Items(page - 1)->ContinuationY : 0;
}

bool TCustomMultiPagePtblRDData::PageExists(int page)
{
    // Pages are counted from 1.
    if (page < 1)
        return false;
    // A document without page data has exactly one page.
    return Pages ? page <= Pages->Count() : page < 2;
}

// Turns page starts into an inclusive range of draw items. FirstPart is stored as part index plus
// 1, so 0 becomes -1, meaning the page starts with a whole item.
void TCustomMultiPagePtblRDData::GetPageRange(int page, int& firstDrawItem, int& partIndex, int& lastDrawItem)
{
    if (!Pages || page < 1 || page > Pages->Count()) {
        TCustomPrintableRDData::GetPageRange(page, firstDrawItem, partIndex, lastDrawItem);
        return;
    }
    const TRDPageInfo* info = Pages->Items(page - 1);
    firstDrawItem = info->FirstDrawItem;
    partIndex = info->FirstPart - 1;
    if (page == Pages->Count())
        lastDrawItem = DrawItems.Count() - 1;
    else {
        const TRDPageInfo* next = Pages->Items(page);
        // The page ends just before the item that starts the next one, unless that item is split
        // between them. If the next page starts at item 12 with FirstPart 0 or 1, this page ends
        // at 11; with FirstPart 3, earlier parts of item 12 stand here and the page ends at 12.
        lastDrawItem = next->FirstDrawItem - 1;
        if (next->FirstPart > 1)
            ++lastDrawItem;
    }
}

void TCustomMultiPagePtblRDData::GetSaveRange(int scope, TRDSaveRange& range)
{
    // Scope 2 stands for the single page in PageToSave; other scopes are left to the base class.
    if (scope != 2) {
        TCustomPrintableRDData::GetSaveRange(scope, range);
        return;
    }
    CheckSource();
    range = TRDSaveRange();
    int first = 0, part = -1, last = -1;
    GetPageRange(PageToSave, first, part, last);
    // An empty page, or a range that does not fit the layout, is reported with both item numbers
    // at -1.
    if (first > last || first < 0 || last >= DrawItems.Count()) {
        range.StartItemNo = range.EndItemNo = -1;
        return;
    }
    DrawPosToItemPos(first, DrawItemStartOffset(first), range.StartOffs, range.StartItemNo);
    DrawPosToItemPos(last, DrawItemEndOffset(last), range.EndOffs, range.EndItemNo);
    // Part codes are a part's index + 1: the page starts inside part part of
    // its first item; its last item goes on on the next page, shown here
    // with its first part.
    if (part >= 0)
        range.FirstPartCode = part + 1;
    // Items counts from 0, so Items(PageToSave) is the page after the one being saved; the test
    // against Count guards the last page.
    if (first < last && Pages && PageToSave < Pages->Count() && Pages->Items(PageToSave)->FirstPart > 1)
        range.LastPartCode = 1;
}

// Gives the item and offset at which a page starts, for a page from 1 to the page count; neither
// this nor the presence of Pages is tested. partPosition stays -1 unless the page starts with an
// existing part of a split item.
void TCustomMultiPagePtblRDData::GetPageStartInfo(int page, int& itemNo, int& offset, int& partPosition)
{
    const TRDPageInfo* info = Pages->Items(page - 1);
    DrawPosToItemPos(info->FirstDrawItem, DrawItemStartOffset(info->FirstDrawItem), offset, itemNo);
    partPosition = -1;
    if (info->FirstPart >= 1)
        if (auto* multi = dynamic_cast<TRDMultiDrawItemInfo*>(DrawItems[info->FirstDrawItem]))
            if (info->FirstPart - 1 < multi->PartsList.Count())
                partPosition = multi->PartsList.GetItem(info->FirstPart - 1)->GetPartPosition();
}

// True only when the page starts with a part of a split item and that part cuts through nested
// documents. Page must be in range, as in GetPageStartInfo.
bool TCustomMultiPagePtblRDData::PageStartsInsideCells(int page)
{
    const TRDPageInfo* info = Pages->Items(page - 1);
    if (info->FirstPart < 1)
        return false;
    auto* multi = dynamic_cast<TRDMultiDrawItemInfo*>(DrawItems[info->FirstDrawItem]);
    return multi && info->FirstPart - 1 < multi->PartsList.Count()
           && multi->PartsList.GetItem(info->FirstPart - 1)->CutsNestedDocuments(multi);
}

// Does nothing for a page that starts with a whole item. Otherwise the part at the top of the page
// passes its breaks on to the item, looked up by the draw item's number.
void TCustomMultiPagePtblRDData::PassPageStartToPart(int page, TCustomRDFormattedData*)
{
    const TRDPageInfo* info = Pages->Items(page - 1);
    if (info->FirstPart < 1)
        return;
    auto* multi = dynamic_cast<TRDMultiDrawItemInfo*>(DrawItems[info->FirstDrawItem]);
    if (multi && info->FirstPart - 1 < multi->PartsList.Count())
        multi->PartsList.GetItem(info->FirstPart - 1)->AssignSoftPageBreaks(multi, ItemAt(multi->ItemNo));
}

bool TCustomMultiPagePtblRDData::SavePageAsRDF(TRDStream& stream, int page, TRDLayoutInfo* layout,
                                               TRDBackground* background)
{
    CheckSource();
    // Set before saving because scope 2 is resolved through PageToSave in GetSaveRange. The value
    // remains set afterwards.
    PageToSave = page;
    return SaveRDF(stream, 2, layout, background, GetColor());
}

// ---- the main printed document ----

TCustomMainPtblRDData::TCustomMainPtblRDData(TCustomRichDoc* control, TRDPrintOwner& owner, TCustomRDData* source)
    : TCustomMultiPagePtblRDData(control), PrintOwner(owner)
{
    Pages = std::make_unique<TRDPageCollection>();
    AttachSource(source);
    // Copied after AttachSource, which fills the source values through TakeListStart.
    // GetFirstParaListInfo answers from these copies.
    FirstParaListNo = FirstParaMarkerListNo;
    FirstParaLevel = FirstParaMarkerLevel;
}

TCustomMainPtblRDData::~TCustomMainPtblRDData()
{
    MarkerList.reset();
}

// Takes the device resolution from the canvas and works out the reserved heights. The canvas is
// kept by pointer, so it must live as long as this document, and those nested in it, may format or
// draw.
void TCustomMainPtblRDData::Prepare(TCanvas& printerCanvas)
{
    FPrinterCanvas = &printerCanvas;
    if (printerCanvas.Painter().device())
        FillResolutionInfo(FResolution, *printerCanvas.Painter().device());
    // The override replaces the screen resolution only and has to come before the reserved
    // heights, which are scaled with it.
    if (PixelsPerInchOverride != 0) {
        FResolution.ScreenPpiX = PixelsPerInchOverride;
        FResolution.ScreenPpiY = PixelsPerInchOverride;
    }
    FReservedTop = ScaleToDeviceY(PrintOwner.ReservedTopScreenHeight(), &FResolution);
    FReservedBottom = ScaleToDeviceY(PrintOwner.ReservedBottomScreenHeight(), &FResolution);
}

TRDBackground* TCustomMainPtblRDData::GetPrintBackground() { return PrintOwner.PrintBackground(); }

// Returns the layout position that falls at y 0 of the sheet. With a page starting at 5000, a top
// offset of 300 and a reserved top of 100, it gives 4600, so an item at 5000 is drawn at 400,
// below both. Page 1 is pushed down further by the first page offset.
int TCustomMainPtblRDData::GetPageTop(int page)
{
    int top = TCustomMultiPagePtblRDData::GetPageTop(page) - GetTopOffset() - FReservedTop;
    if (page == 1)
        top -= PrintOwner.FirstPageOffset();
    return top;
}

int TCustomMainPtblRDData::GetTopOffset() { return PrintOwner.PageTopOffset(); }

// Applies the same shifts as GetPageTop, since DrawPage switches from one to the other in the
// middle of a page.
int TCustomMainPtblRDData::GetContinuationTop(int page)
{
    int top = TCustomMultiPagePtblRDData::GetContinuationTop(page) - GetTopOffset() - FReservedTop;
    if (page == 1)
        top -= PrintOwner.FirstPageOffset();
    return top;
}

void TCustomMainPtblRDData::CheckPageNumber(int page)
{
    if (page < 1 || page > PageCount())
        throw ERichDocError("Invalid page number is specified for printing");
}

int TCustomMainPtblRDData::GetPageLeft(int) { return PrintOwner.PageLeftOffset(); }

// Page numbers below 1 draw nothing and raise no error.
void TCustomMainPtblRDData::DrawPage(int page, TCanvas& canvas, bool preview, bool palette)
{
    if (page >= 1)
        TCustomMultiPagePtblRDData::DrawPage(page, canvas, preview, palette);
}

TCustomRDData* TCustomMainPtblRDData::GetSourceDocument() { return TCustomPrintableRDData::GetSourceDocument(); }

int TCustomMainPtblRDData::GetFirstPageTopOffset() { return PrintOwner.FirstPageOffset(); }

// Kept here as well as passed on, because SetPageCount needs the value again.
void TCustomMainPtblRDData::SetLastPageBottom(int value)
{
    FLastPageBottom = value;
    PrintOwner.SetLastPageBottom(value);
}

// With a single page the last page is also the first, so the first page offset is added: a bottom
// of 2000 and an offset of 150 give 2150. SetLastPageBottom must have been called before.
void TCustomMainPtblRDData::SetPageCount(int n)
{
    if (n == 1)
        PrintOwner.SetLastPageBottom(FLastPageBottom + PrintOwner.FirstPageOffset());
}

void TCustomMainPtblRDData::DrawPageExtras(TCanvas& canvas, int page, bool palette)
{
    if (!Pages || page < 1 || page > Pages->Count())
        return;
    const TRDFootnoteRefList* list = Pages->Items(page - 1)->Footnotes.get();
    if (!list || list->Count() == 0)
        return;
    // Each footnote is drawn as page 1 of its own document, at the Left and Top that
    // PlaceFootnotes gave it.
    for (int i = 0; i < list->Count(); ++i)
        list->GetItem(i)->DrawPage(1, canvas, PrintOwner.PreviewMode(), palette);
    // The sorted list has the topmost footnote at index 0, so the separator goes above that one.
    DrawFootnoteSeparator(page, list->GetItem(0)->Top, true, canvas);
}

// Stacks the page's footnotes from the bottom of the text area upwards, last one first. With a
// text bottom of 3000, spacing of 50 and heights of 100 and 200, the second footnote gets Top 2750
// and the first 2650. Numbers on the page start from 1 again.
void TCustomMainPtblRDData::PlaceFootnotes(TRDFootnoteRefList& list, int page)
{
    list.SortByNumber();
    int bottom = PrintOwner.TextAreaBottom() - PrintOwner.FootnoteSpacing();
    for (int i = list.Count() - 1; i >= 0; --i) {
        TRDFootnotePtblRDData* footnote = list.GetItem(i);
        bottom -= footnote->FootnoteHeight();
        footnote->Top = bottom;
        footnote->Left = GetPageLeft(page) + PrintOwner.LeftMargin();
        footnote->NumberOnPage = i + 1;
        // The mark shows the number the footnote has on its page, and so does
        // the reference inside the footnote's text.
        TCustomRDData* reference = footnote->ReferenceCopy ? &BindPrintCellCopy(*footnote->ReferenceCopy)
                                                           : footnote->ReferenceDocument;
        // The index is checked against the current layout of the referring document, and a
        // reference without a valid draw item is left alone.
        if (auto* ref = dynamic_cast<TCustomRDFormattedData*>(reference))
            if (footnote->ReferenceDrawItem >= 0 && footnote->ReferenceDrawItem < ref->DrawItems.Count())
                ShowPageNumber(*ref, footnote->ReferenceDrawItem, footnote->NumberOnPage);
        for (int d = 0; d < footnote->DrawItems.Count(); ++d)
            if (dynamic_cast<TRDNoteReferenceItemInfo*>(footnote->ItemAt(footnote->DrawItems[d]->ItemNo)))
                ShowPageNumber(*footnote, d, footnote->NumberOnPage);
    }
}

// Stores the number before measuring, because the mark is handed to the measurement. The width is
// changed only if numbering restarts on each page, when the number shown may be longer or shorter
// than the one laid out.
void TCustomMainPtblRDData::ShowPageNumber(TCustomRDFormattedData& document, int d, int number)
{
    auto* mark = dynamic_cast<TRDFootnoteDrawItem*>(document.DrawItems[d]);
    if (!mark)
        return;
    mark->PageRelatedIndex = number;
    auto* label = dynamic_cast<TRDLabelItemInfo*>(document.ItemAt(mark->ItemNo));
    TCanvas* canvas = document.GetCanvas();
    if (label && canvas && GetRDStyle() && GetRDStyle()->FootnotePageReset)
        document.ChangeDrawItemWidth(d, label->GetTextWidthOn(*canvas, &document, mark));
}

// For a document that starts inside a list, the saved values are returned, and the result is false
// if either is negative.
bool TCustomMainPtblRDData::GetFirstParaListInfo(int& listNo, int& level)
{
    if (!(State & dsPartStartsInList))
        return TCustomMultiPagePtblRDData::GetFirstParaListInfo(listNo, level);
    listNo = FirstParaListNo;
    level = FirstParaLevel;
    return listNo >= 0 && level >= 0;
}

// Draws the line in the middle of the gap above the first footnote. With a gap of 40, a left of
// 300 and a text width of 3000, the short line is based on 1000 and runs from 320 to 1260, 20
// above the footnote. The pen is at least 1 unit wide.
void TCustomMainPtblRDData::DrawFootnoteSeparator(int page, int firstFootnoteTop, bool shortLine, TCanvas& canvas)
{
    const int separator = PrintOwner.SeparatorHeight();
    const int left = GetPageLeft(page) + PrintOwner.LeftMargin();
    int width = PrintOwner.TextAreaWidth();
    if (shortLine)
        width /= 3;
    QPainter& painter = canvas.Painter();
    painter.save();
    painter.setPen(QPen(QColor(128, 128, 128), std::max(1, PrintOwner.SeparatorPenWidth())));
    const int y = firstFootnoteTop - separator / 2;
    painter.drawLine(left + separator / 2, y, left + width - separator, y);
    painter.restore();
}

// clNone keeps DrawPageBackground from filling the page, and FillFromPage then falls back to
// white.
TColor TCustomMainPtblRDData::GetColor() { return Transparent ? clNone : TCustomMultiPagePtblRDData::GetColor(); }

// The canvas is ignored: layout and drawing must use the one resolution stored by Prepare, or
// positions would not match.
void TCustomMainPtblRDData::GetResolution(TCanvas*, TRDResolutionInfo& info) { info = FResolution; }

void TCustomMainPtblRDData::Clear()
{
    TCustomMultiPagePtblRDData::Clear();
    MarkerList.reset();
}

// The result is in device units; the margins come back from their getters in screen pixels and are
// scaled again here.
int TCustomMainPtblRDData::GetWidth()
{
    return PrintOwner.TextAreaWidth() + ScaleToDeviceX(GetLeftMargin() + GetRightMargin(), &FResolution);
}

int TCustomMainPtblRDData::GetHeight() { return PrintOwner.TextAreaBottom() - GetTopOffset(); }

int TCustomMainPtblRDData::GetLeftMargin() { return ScaleToScreenX(PrintOwner.LeftMargin(), &FResolution); }

int TCustomMainPtblRDData::GetRightMargin() { return ScaleToScreenX(PrintOwner.RightMargin(), &FResolution); }

// ---- documents inside a rectangle ----

TRectPtblRDData::TRectPtblRDData(TCustomRichDoc* control, TCustomPrintableRDData* parent, TCustomRDData* source)
    : TCustomMultiPagePtblRDData(control), ParentDocument(parent)
{
    AttachSource(source);
}

// Null when the root of the nesting is not a main printed document, so callers here have a
// fallback for that case.
TCustomMainPtblRDData* TRectPtblRDData::MainDocument()
{
    return dynamic_cast<TCustomMainPtblRDData*>(GetAbsoluteRootData());
}

// The value is negative because the rectangle lies below the top of the sheet: subtracting it in
// DrawPage moves items down to the rectangle. Without pages it is the rectangle's position alone.
int TRectPtblRDData::GetPageTop(int page)
{
    int top = -(Top + DY);
    if (Pages)
        top += TCustomMultiPagePtblRDData::GetPageTop(page);
    return top;
}

int TRectPtblRDData::GetContinuationTop(int page)
{
    int top = -(Top + DY);
    if (Pages)
        top += TCustomMultiPagePtblRDData::GetContinuationTop(page);
    return top;
}

// Without a main document, mode 1 applies: system colours are resolved and others print unchanged.
int TRectPtblRDData::GetColorMode()
{
    TCustomMainPtblRDData* main = MainDocument();
    return main ? main->ColorMode : 1;
}

void TRectPtblRDData::NotifyHyperlinkRect(TCustomRDData* source, int itemNo, const QRect& rect)
{
    ParentDocument->NotifyHyperlinkRect(source, itemNo, rect);
}

void TRectPtblRDData::NotifyCheckpoint(TCustomRDData* source, int itemNo, int y, int x)
{
    ParentDocument->NotifyCheckpoint(source, itemNo, y, x);
}

// The background behind an item comes from its paragraph's colour, else from the parent if this
// document is transparent, else from its own page. The item's own background goes on top in each
// case.
void TRectPtblRDData::DrawBackgroundToBitmap(int x, int y, bool addItemPosition, int level,
                                             const TRDResolutionInfo& resolution, QImage& bitmap)
{
    const TColor paraColor = CurrentItemBackground(x, y, addItemPosition, resolution);
    const TCustomRDItemInfo* item = CurrentDrawItem() ? ItemAt(CurrentDrawItem()->ItemNo) : nullptr;
    if (paraColor != clNone)
        bitmap.fill(ToQColor(PageColorByMode(paraColor, GetColorMode())));
    else if (Transparent) {
        // Shifts the position from this document's page origin to the parent's. With lefts of 500
        // and 300, dx is 200 device units turned into screen pixels. The item's position was added
        // above, so the parent is told not to add one.
        const int dx = ScaleToScreenX(GetPageLeft(CurrentPage) - ParentDocument->GetPageLeft(ParentDocument->CurrentPage),
                                      &resolution);
        const int dy = ScaleToScreenY(GetTopOffset() - ParentDocument->GetTopOffset(), &resolution);
        ParentDocument->DrawBackgroundToBitmap(x + dx, y + dy, false, -1, resolution, bitmap);
    } else
        FillFromPage(x, y, clNone, bitmap);
    if (level != 0 && item) {
        QPainter painter(&bitmap);
        TCanvas canvas(painter);
        item->DrawPrintBackground(canvas, QRect(0, 0, bitmap.width(), bitmap.height()), level, GetColorMode(),
                                  QRect(0, 0, bitmap.width(), bitmap.height()));
    }
}

TCanvas* TRectPtblRDData::GetDeviceCanvas() { return GetCanvas(); }

bool TRectPtblRDData::IgnoresFootnotes() { return ParentDocument->IgnoresFootnotes(); }

TRDPrintOwner* TRectPtblRDData::FootnoteOwner()
{
    TCustomMainPtblRDData* main = MainDocument();
    return main ? &main->PrintOwner : nullptr;
}

void TRectPtblRDData::GetResolution(TCanvas* canvas, TRDResolutionInfo& info)
{
    if (TCustomMainPtblRDData* main = MainDocument())
        info = main->DeviceResolution();
    else
        TCustomMultiPagePtblRDData::GetResolution(canvas, info);
}

void TRectPtblRDData::ReleaseFontInfoCache(TRDFontInfoCache*& cache)
{
    TCustomRDFormattedData::ReleaseFontInfoCache(cache);
}

TRDFontInfoCache* TRectPtblRDData::GetFontInfoCache(TCanvas* canvas, TCustomRDFormattedData* requester)
{
    // The request climbs through the parents, so nested documents get their font data from the
    // same place as the document around them.
    return ParentDocument->GetFontInfoCache(canvas, requester);
}

TCanvas* TRectPtblRDData::GetCanvas()
{
    TCustomMainPtblRDData* main = MainDocument();
    // Null without a main document or before its Prepare has run, so callers have to test it as
    // ShowPageNumber does.
    return main ? main->PrinterCanvas() : nullptr;
}

// ---- footnote documents ----

TRDFootnotePtblRDData::TRDFootnotePtblRDData(TCustomRichDoc* control, TCustomMainPtblRDData* main,
                                             TCustomRDNoteItemInfo* noteItem)
    : TRectPtblRDData(control, main, noteItem ? noteItem->NoteDocument.get() : nullptr), NoteItem(noteItem)
{
}

void TRDFootnotePtblRDData::FormatAt(int width)
{
    // The width has to be in place before the layout is made.
    Width = width;
    FormatAll(false);
}

// Finds the printed footnote of a note by binary search, so the owner's list must be sorted by the
// address of NoteItem. A null document, another kind of root, an empty list or an unknown note
// gives null.
TRDFootnotePtblRDData* FindFootnoteDocument(TCustomRDData* document, const TCustomRDItemInfo* noteItem)
{
    auto* root = document ? dynamic_cast<TCustomMainPtblRDData*>(document->GetAbsoluteRootData()) : nullptr;
    if (!root)
        return nullptr;
    const std::vector<TRDFootnotePtblRDData*>& list = root->PrintOwner.FootnoteDocuments();
    int low = 0, high = int(list.size()) - 1;
    // std::less gives a consistent order for pointers to unrelated objects, which the plain <
    // operator does not promise. The list must be sorted in this same order.
    const std::less<const TCustomRDItemInfo*> before;
    while (low <= high) {
        const int middle = (low + high) / 2;
        const TCustomRDItemInfo* item = list[size_t(middle)]->NoteItem;
        if (item == noteItem)
            return list[size_t(middle)];
        if (before(item, noteItem))
            low = middle + 1;
        else
            high = middle - 1;
    }
    return nullptr;
}
