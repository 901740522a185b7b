/*
 * Measures and draws the marker that opens a list paragraph, and writes and reads its RDF record.
 * What a marker looks like comes from its list level, looked up through GetLevelInfo; with no
 * level it measures as zero and draws nothing. Layout goes through OnDocWidthChange to
 * MeasureMarker and leaves the inner offset in the draw item, which DrawMarker then adds to x, so
 * layout has to come before painting. FRDData, the document last inserted into or laid out in,
 * supplies the style sheet when a caller passes no document.
 */
#include "items/RDMarkerItems.h"

#include <algorithm>
#include <cstring>

#include <QtGui/QFontMetrics>
#include <QtGui/QPainter>

#include "AnsiText.h"
#include "document/CRDData.h"
#include "Graphics.h"
#include "document/RDFDocIO.h"
#include "core/RDFStream.h"
#include "items/RDPictureItems.h"
#include "core/RDGraphUtils.h"
#include "text/RDTextCanvas.h"
#include "document/RDTextItems.h"

namespace {

// Marker fonts are sized as the text styles' fonts are: for the screen, on
// images of any resolution too, and for a printer at its own resolution.
QFont MarkerQFont(const TRDMarkerFont& f, const TRDStyle* rdStyle, const QPaintDevice* device)
{
    QFont font = MappedFont(f.Name);
    const int sheetPpi = rdStyle ? rdStyle->TextStyles().FontPixelsPerInch : 0;
    const int printerPpi = device && device->devType() == QInternal::Printer ? device->logicalDpiY() : 0;
    // The sheet's own resolution wins for a positive size, then the printer's, then the screen's.
    const int ppi = sheetPpi > 0 && f.Size > 0 ? sheetPpi : printerPpi > 0 ? printerPpi : GetScreenPixelsPerInch();
    // Points become pixels at 72 to the inch: size 12 at 96 ppi gives 16. The floor of 1 is needed
    // because Qt rejects a pixel size of zero or less.
    font.setPixelSize(std::max(std::abs(MulDiv(f.Size, ppi, 72)), 1));
    font.setBold(f.Style & fsBold);
    font.setItalic(f.Style & fsItalic);
    font.setUnderline(f.Style & fsUnderline);
    font.setStrikeOut(f.Style & fsStrikeOut);
    font.setKerning(false);
    return font;
}

bool IsImageKind(TRDListType t)
{
    return t == TRDListType::rdlstImageList || t == TRDListType::rdlstImageListCounter;
}

}  // namespace

const TRDMarkerFont& LevelFont(const TRDListLevel& level)
{
    // Static, so the reference returned for a level without a font stays valid after the call.
    static const TRDMarkerFont defaultFont;
    return level.HasFont() ? const_cast<TRDListLevel&>(level).Font() : defaultFont;
}

const TGraphic* LevelGraphic(const TRDListLevel& level)
{
    return level.HasPicture() ? const_cast<TRDListLevel&>(level).Picture().Graphic() : nullptr;
}

// The marker item.

TRDMarkerItemInfo::TRDMarkerItemInfo(TCustomRDData* rdData) : TRDMarkerItemInfo(rdData, 0, 0, 0, false) {}

TRDMarkerItemInfo::TRDMarkerItemInfo(TCustomRDData* rdData, int listNo, int level, int startFrom, bool reset)
    : TRDRectItemInfo(rdData), TRDMarkerListEntry(listNo, level, startFrom, reset)
{
    StyleNo = MarkerStyleNo;
    // A marker opens its paragraph, so it must not carry the option that continues the one before.
    ItemOptions &= ~rdioContinuesPara;
    FRDData = rdData;
}

const TRDStyle* TRDMarkerItemInfo::Sheet() const
{
    return FRDData ? FRDData->GetRDStyle() : nullptr;
}

void TRDMarkerItemInfo::Inserting(TCustomRDData* rdData, QByteArray& text, bool detached)
{
    // A null document keeps the one already remembered, so Sheet still finds its styles.
    if (rdData)
        FRDData = rdData;
    TRDRectItemInfo::Inserting(rdData, text, detached);
}

int TRDMarkerItemInfo::GetMinWidth(const TRDResolutionInfo* scaling, TCanvas*, TCustomRDData*) const
{
    // No device is passed, so text is measured with screen metrics even when the caller gives a
    // canvas. The direction does not matter here: MinWidth is settled before MeasureMarker looks
    // at it.
    return MeasureMarker(Sheet(), TRDBiDiMode::rdbdUnspecified, scaling, nullptr).MinWidth;
}

bool TRDMarkerItemInfo::GetBoolValue(int id) const
{
    if (id == 3 || id == 4)
        return true;
    return TRDRectItemInfo::GetBoolValue(id);
}

bool TRDMarkerItemInfo::GetBoolValueEx(int id, const TRDStyle* rdStyle) const
{
    if (id == 1) {
        const TRDListLevel* level = GetLevelInfo(rdStyle);
        if (!level)
            return false;
        if (IsImageKind(level->ListType))
            return true;
        if (level->ListType == TRDListType::rdlstPicture) {
            const TGraphic* graphic = LevelGraphic(*level);
            // A metafile answers false, as does a picture level with no graphic.
            return graphic && !dynamic_cast<const TMetafile*>(graphic);
        }
        return false;
    }
    if (id == 6)
        return true;
    return TRDRectItemInfo::GetBoolValueEx(id, rdStyle);
}

int TRDMarkerItemInfo::GetImageWidth(const TRDStyle* rdStyle) const
{
    const TRDListLevel* level = GetLevelInfo(rdStyle);
    if (!level)
        return 0;
    // These sizes are the unscaled ones of the picture; MeasureMarker scales them for a device.
    if (level->ListType == TRDListType::rdlstPicture)
        return LevelGraphic(*level) ? LevelGraphic(*level)->Width() : 0;
    if (IsImageKind(level->ListType))
        return level->ImageList ? level->ImageList->Width : 0;
    return 0;
}

int TRDMarkerItemInfo::GetImageHeight(const TRDStyle* rdStyle) const
{
    const TRDListLevel* level = GetLevelInfo(rdStyle);
    if (!level)
        return 0;
    if (level->ListType == TRDListType::rdlstPicture)
        return LevelGraphic(*level) ? LevelGraphic(*level)->Height() : 0;
    if (IsImageKind(level->ListType))
        return level->ImageList ? level->ImageList->Height : 0;
    return 0;
}

QString MarkerBytesToString(TRDCodePage codePage, const QByteArray& bytes)
{
    QString text = AnsiToQString(codePage, bytes);
    for (QChar& c : text)
        if (IsAnsiByteEscape(c.unicode())) {
            // An escape character stands for a byte the code page could not decode; subtracting
            // AnsiByteEscapeFirst gives the byte back. Byte 0xB7 comes out as the middle dot
            // U+00B7. If code page 1252 does not give exactly one character, the escape stays in
            // the text.
            const QString western =
                AnsiToQString(1252, QByteArray(1, static_cast<char>(c.unicode() - AnsiByteEscapeFirst)));
            if (western.size() == 1)
                c = western.at(0);
        }
    return text;
}

QString TRDMarkerItemInfo::MarkerText(const TRDListLevel& level) const
{
    // A Unicode bullet takes its text straight from the level. The other text kinds hold bytes in
    // DisplayString, which mean something only in the code page of the marker font's charset.
    if (level.ListType == TRDListType::rdlstUnicodeBullet)
        return level.FormatStringW;
    return MarkerBytesToString(CodePageOfCharset(LevelFont(level).Charset), DisplayString);
}

TRDMarkerItemInfo::TMeasure TRDMarkerItemInfo::MeasureMarker(const TRDStyle* rdStyle, TRDBiDiMode bidi,
                                                              const TRDResolutionInfo* scaling,
                                                              const QPaintDevice* device) const
{
    TMeasure m;
    const TRDListLevel* level = GetLevelInfo(rdStyle);
    if (!level)
        return m;
    int w = 0;
    switch (level->ListType) {
    case TRDListType::rdlstPicture:
    case TRDListType::rdlstImageList:
    case TRDListType::rdlstImageListCounter:
        w = GetImageWidth(rdStyle);
        m.Height = GetImageHeight(rdStyle);
        // Only image sizes are scaled here. Text is measured with the metrics of the device
        // itself, so scaling it as well would count the resolution twice.
        if (scaling) {
            w = ScaleToDeviceX(w, scaling);
            m.Height = ScaleToDeviceY(m.Height, scaling);
        }
        break;
    default: {
        const QFont font = MarkerQFont(LevelFont(*level), rdStyle, device);
        const QFontMetrics metrics = device ? QFontMetrics(font, device) : QFontMetrics(font);
        w = metrics.horizontalAdvance(MarkerText(*level));
        m.Height = metrics.height();
        m.Descent = metrics.descent();
    }
    }
    m.Width = w;
    // l and r are the parts of the marker left and right of the marker position. A centred marker
    // of odd width puts the spare pixel on the left: width 15 gives r = 7 and l = 8.
    int l = 0, r = 0;
    switch (level->MarkerAlignment) {
    case TRDMarkerAlignment::rdmaLeft: r = w; break;
    case TRDMarkerAlignment::rdmaRight: l = w; break;
    case TRDMarkerAlignment::rdmaCenter:
        r = w / 2;
        l = w - r;
        break;
    }
    // The room from the marker position to the start of the first line's text. It can be negative,
    // and then r wins below.
    int gap = level->LeftIndent + level->FirstIndent - level->MarkerIndent;
    if (scaling)
        gap = ScaleToDeviceX(gap, scaling);
    m.MinWidth = std::max(r, gap);
    // Widening r to the gap makes the text start at its indent. With l = 8, r = 7 and a gap of 24,
    // r becomes 24 and DrawWidth 32.
    r = std::max(r, gap);
    m.DrawWidth = l + r;
    // Right to left mirrors the layout: the room lies left of the marker, which moves to the right
    // end of the draw width. With l = 8, r = 24 and w = 15, LeftShift is 8 and InnerX 17; left to
    // right they are -8 and 0.
    if (bidi == TRDBiDiMode::rdbdRightToLeft) {
        m.LeftShift = l;
        m.InnerX = l + r - w;
    } else {
        m.LeftShift = -l;
        m.InnerX = 0;
    }
    return m;
}

void TRDMarkerItemInfo::OnDocWidthChange(int, TRDDrawLineInfo* drawItem, bool printing, TCanvas* canvas,
                                         TCustomRDData* rdData, const TRDResolutionInfo* scaling, int& extra,
                                         int& descent)
{
    // A printed copy measures the marker for its device only: the marker
    // stays with its own document, which outlives the copy.
    if (rdData && !printing)
        FRDData = rdData;
    const TRDStyle* rdStyle = rdData ? rdData->GetRDStyle() : Sheet();
    const TRDBiDiMode bidi = rdData ? rdData->BiDiModeOfPara(ParaNo) : TRDBiDiMode::rdbdUnspecified;
    const QPaintDevice* device = canvas ? canvas->Painter().device() : nullptr;
    const TMeasure m = MeasureMarker(rdStyle, bidi, scaling, device);
    if (drawItem) {
        drawItem->Width = m.DrawWidth;
        drawItem->Height = m.Height;
        // DrawMarker adds this offset to x, so painting needs the draw item filled here.
        drawItem->X = m.InnerX;
    }
    extra = m.LeftShift;
    descent = m.Descent;
    // Printing reports its sizes only through the draw item, extra and descent; the fields keep
    // the screen layout, which GetWidthEx, GetHeightEx and GetLeftShift return.
    if (!printing) {
        Width = m.DrawWidth;
        Height = m.Height;
        Descent = m.Descent;
        LeftShift = m.LeftShift;
    }
}

void TRDMarkerItemInfo::DrawMarker(int x, int y, TCanvas& canvas, const TRDStyle* rdStyle,
                                   const TRDDrawLineInfo* drawItem, int colorMode) const
{
    const TRDListLevel* level = GetLevelInfo(rdStyle);
    if (!level)
        return;
    if (drawItem)
        x += drawItem->X;
    QPainter& painter = canvas.Painter();
    switch (level->ListType) {
    case TRDListType::rdlstPicture:
        if (const TGraphic* graphic = LevelGraphic(*level))
            graphic->Draw(painter, QRect(x, y, graphic->Width(), graphic->Height()));
        return;
    case TRDListType::rdlstImageList:
    case TRDListType::rdlstImageListCounter: {
        // Counters start at 1 and image indexes at 0, hence the minus one: ImageIndex 5 with
        // Counter 3 picks image 7. An index outside the list draws nothing.
        const int index = level->ImageIndex
                          + (level->ListType == TRDListType::rdlstImageListCounter ? Counter - 1 : 0);
        if (level->ImageList && level->ImageList->ValidIndex(index))
            level->ImageList->Draw(painter, x, y, index);
        return;
    }
    default: break;
    }
    const TRDMarkerFont& markerFont = LevelFont(*level);
    const QFont font = MarkerQFont(markerFont, rdStyle, canvas.Painter().device());
    SelectCanvasFont(canvas, font, markerFont.Charset);
    // The canvas font keeps the level's plain colour; only the painter's pen below gets the colour
    // changed by the colour mode.
    canvas.Font.Color = markerFont.Color;
    painter.save();
    painter.setFont(font);
    painter.setPen(ToQColor(ColorByColorMode(markerFont.Color, colorMode)));
    painter.setBrush(Qt::NoBrush);
    const QFontMetrics metrics(font, painter.device());
    // Qt takes the baseline as the y of the text while y here is the marker's top, so the ascent
    // is added: top 100 with ascent 12 draws at 112.
    painter.drawText(QPoint(x, y + metrics.ascent()), MarkerText(*level));
    painter.restore();
}

bool TRDMarkerItemInfo::PrintToBitmap(QImage& bitmap, const TRDStyle* rdStyle, int colorMode) const
{
    QPainter painter(&bitmap);
    TCanvas canvas(painter);
    // Without a draw item there is no inner offset, so the marker starts at the bitmap's left edge
    // in either text direction.
    DrawMarker(0, 0, canvas, rdStyle, nullptr, colorMode);
    return true;
}

// RDF.

QByteArray TRDMarkerItemInfo::SaveRDFHeaderTail(TCustomRDData*) const
{
    // ReadRDFHeaderTail reads the four numbers in this same order. List 2, level 0, start 1 with a
    // restart is written as "2 0 1 1".
    return QByteArray::number(ListNo) + ' ' + QByteArray::number(Level) + ' ' + QByteArray::number(StartFrom) + ' '
           + (Reset ? '1' : '0');
}

bool TRDMarkerItemInfo::ReadRDFHeaderTail(const char*& p, TCustomRDData*)
{
    int32_t reset = 0;
    // Reading stops at the first number that fails, and the fields before it already hold their
    // new values; Reset changes only when all four were read.
    if (!RDFReadInteger(p, ListNo) || !RDFReadInteger(p, Level) || !RDFReadInteger(p, StartFrom)
        || !RDFReadInteger(p, reset))
        return false;
    Reset = reset != 0;
    return true;
}

int TRDMarkerItemInfo::GetRDFExtraPropertyCount() const
{
    // This count goes into the record header ahead of the property lines, so it has to match what
    // SaveRDFExtraProperties writes: one more line only when NoHtmlSize is set.
    return TRDRectItemInfo::GetRDFExtraPropertyCount() + (NoHtmlSize ? 1 : 0);
}

void TRDMarkerItemInfo::SaveRDFExtraProperties(TRDStream& stream) const
{
    TRDRectItemInfo::SaveRDFExtraProperties(stream);
    if (NoHtmlSize)
        RDFWriteLine(stream, "nohtmlsize=1");
}

void TRDMarkerItemInfo::AssignProperties(const TCustomRDItemInfo& source)
{
    // A source of another class still hands over its base properties below. The marker's
    // remembered document is not copied.
    if (auto* s = dynamic_cast<const TRDMarkerItemInfo*>(&source)) {
        ListNo = s->ListNo;
        Level = s->Level;
        StartFrom = s->StartFrom;
        Reset = s->Reset;
        NoHtmlSize = s->NoHtmlSize;
    }
    TRDRectItemInfo::AssignProperties(source);
}

void TRDMarkerItemInfo::SaveRDF(TRDStream& stream, TCustomRDData* rdData, int, int paraNo, const QByteArray&,
                                bool forceContinuePara, int) const
{
    RDFWriteItemHeader(stream, rdData, StyleNo, GetRDFExtraPropertyCount(), paraNo,
                       ForcedOptions(ItemOptions, forceContinuePara), 0, Tag, SaveRDFHeaderTail(rdData));
    // The property lines have to follow the header that announced their number.
    SaveRDFExtraProperties(stream);
}

void TRDMarkerItemInfo::MovingToUndoList(int itemNo, TCustomRDData* rdData, TRDUndoInfo* undoInfo)
{
    TRDRectItemInfo::MovingToUndoList(itemNo, rdData, undoInfo);
    // A marker in the undo list must leave the document's marker list; MovingFromUndoList enters
    // it again by its item number.
    if (rdData)
        rdData->RemoveMarkerFromList(this, false);
}

void TRDMarkerItemInfo::MovingFromUndoList(int itemNo, TCustomRDData* rdData)
{
    TRDRectItemInfo::MovingFromUndoList(itemNo, rdData);
    if (rdData)
        rdData->AddMarkerToList(itemNo);
}

void TRDMarkerItemInfo::MarkStylesInUse(TRDStyleUsage& usage) const
{
    TRDRectItemInfo::MarkStylesInUse(usage);
    // The check skips a marker whose list number has no entry in the usage table.
    if (ListNo >= 0 && ListNo < usage.ListUsed.Count())
        usage.ListUsed.SetItem(ListNo, 1);
}

void TRDMarkerItemInfo::UpdateStyles(const TRDStyleMaps& maps)
{
    TRDRectItemInfo::UpdateStyles(maps);
    UpdateListStyle(maps.ListMap);
}

void TRDMarkerItemInfo::UpdateListStyle(const TRDIntegerList& listMap)
{
    // The map holds one more than the number of places to move down. With list 1 of three deleted,
    // map[2] is 2 and list 2 becomes 2 + 1 - 2 = 1; an entry of 1 leaves the number alone. Each
    // map must be applied once only, as a second pass would shift the number again.
    if (ListNo >= 0 && ListNo < listMap.Count())
        ListNo = ListNo + 1 - listMap[ListNo];
}

bool TRDMarkerItemInfo::SetExtraIntProperty(int id, int value)
{
    if (id == 12) {
        // Any non-zero value sets the flag, and GetExtraIntProperty gives it back as 1: setting 5
        // reads as 1.
        NoHtmlSize = value != 0;
        return true;
    }
    return TRDRectItemInfo::SetExtraIntProperty(id, value);
}

bool TRDMarkerItemInfo::GetExtraIntProperty(int id, int& value) const
{
    if (id == 12) {
        value = NoHtmlSize ? 1 : 0;
        return true;
    }
    return TRDRectItemInfo::GetExtraIntProperty(id, value);
}
