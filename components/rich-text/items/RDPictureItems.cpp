#include "items/RDPictureItems.h"

#include <cmath>

#include <QtCore/QBuffer>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtGui/QPainter>

#include "AnsiText.h"
#include "document/CRDData.h"
#include "Graphics.h"
#include "document/RDFDocIO.h"
#include "core/RDFStream.h"
#include "core/RDMarkup.h"
#include "document/RDTextItems.h"

namespace {

// A null graphic gives false, because dynamic_cast of a null pointer is null. The property methods
// rely on this and on its bitmap twin below, passing Image.get() without checking that the item
// has a picture.
bool IsMetafile(const TGraphic* graphic)
{
    return dynamic_cast<const TMetafile*>(graphic) != nullptr;
}

bool IsBitmap(const TGraphic* graphic)
{
    return dynamic_cast<const TBitmapGraphic*>(graphic) != nullptr;
}

// An enhanced metafile starts with record type 1 and carries " EMF" at byte 40.
bool IsEnhancedMetafile(const TGraphic* graphic)
{
    if (!IsMetafile(graphic))
        return false;
    // The graphic is serialised to look at its signature, so a call costs a full copy of the data.
    // The size test of 44 covers the four signature bytes at offsets 40 to 43.
    const QByteArray data = graphic->SaveToStream();
    return data.size() >= 44 && data.mid(40, 4) == " EMF";
}

// Reads four bytes, lowest first, with no bounds check: the caller must know that data holds at
// least at + 4 bytes. The bytes 36 10 00 00 (hex) give 0x1036, which is 4150. The top byte is
// widened to unsigned before its shift so that a value of 0x80 or more does not run into the sign
// bit of int.
uint32_t ReadLE32(const QByteArray& data, int at)
{
    const auto* p = reinterpret_cast<const unsigned char*>(data.constData()) + at;
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// Loaded picture data that cannot be shown: nothing decoded, or a bitmap
// whose header claims more bytes than came.
bool LoadedPictureInvalid(const TGraphic& graphic, const QByteArray& data)
{
    // Metafiles are judged by their bytes alone and before the emptiness test, since they are kept
    // as data without a decoded image.
    if (IsMetafile(&graphic))
        return data.isEmpty();
    if (graphic.Empty())
        return true;
    // The 14 bytes are the BMP file header, whose field at offset 2 holds the size of the whole
    // file. A header that claims 5000 bytes when 3000 came marks the picture as cut off; extra
    // bytes after the claimed size are accepted. The length test has to come first, as it guards
    // the read at offset 2.
    if (IsBitmap(&graphic) && (data.size() < 14 || ReadLE32(data, 2) > static_cast<uint32_t>(data.size())))
        return true;
    return false;
}

// A copy of the style sheet's stand-in picture; never raises (an empty
// bitmap when there is none to copy).
std::unique_ptr<TGraphic> InvalidPictureCopy(TCustomRDData* rdData)
{
    // The lookup of the style sheet sits inside the try as well, so a failure there also ends in
    // the empty bitmap. Callers can therefore use the result without a null check, even from their
    // own exception handlers.
    try {
        TRDStyle* sheet = rdData ? rdData->GetRDStyle() : nullptr;
        if (sheet && sheet->InvalidPicture().Graphic())
            return sheet->InvalidPicture().Graphic()->Clone();
    } catch (const std::exception&) {
    }
    return std::make_unique<TBitmapGraphic>();
}

// The picture of graphic as the viewer shows it, for a picture file: its
// image, or for a graphic without one (a metafile, kept as bytes only) the
// style sheet's stand-in picture drawn as the viewer draws it, at the top
// left of the item's width x height (the stand-in's own size where the item
// has none) on backColor. A null image when there is nothing to show.
QImage HtmlShownImage(const TGraphic& graphic, int width, int height, TColor backColor, TCustomRDData* rdData)
{
    if (!graphic.Image().isNull())
        return graphic.Image();
    TRDStyle* sheet = rdData ? rdData->GetRDStyle() : nullptr;
    const TGraphic* invalid = sheet ? sheet->InvalidPicture().Graphic() : nullptr;
    if (!invalid || invalid->Image().isNull())
        return {};
    QImage image(width > 0 ? width : invalid->Width(), height > 0 ? height : invalid->Height(),
                 QImage::Format_RGB32);
    // clNone stands for no colour and cannot be painted, so white is used, as it is for bullet
    // images in HTML.
    image.fill(backColor == clNone ? QColor(Qt::white) : ToQColor(backColor));
    QPainter painter(&image);
    invalid->Draw(painter, QRect(0, 0, invalid->Width(), invalid->Height()));
    return image;
}

// The HTML path is reduced to its folder first, because links are resolved from the folder of the
// page. For a page /out/page.html, the picture /out/img/a.png becomes img/a.png.
QString RelativeToHtmlFolder(const QString& fileName, const QString& htmlPath)
{
    return QFileInfo(htmlPath).absoluteDir().relativeFilePath(fileName);
}

// The location is turned into ANSI bytes before it is encoded, and the document's code page goes
// along to interpret them. Without a document, code page 1252 is assumed.
QByteArray HtmlUrl(const QString& location, TCustomRDData* rdData)
{
    return PathToHtmlUrl(StringToAnsi(location), 0, rdData ? rdData->GetDefCodePage() : 1252);
}

// The text is encoded as the page will be, UTF-8 or ANSI, before it is quoted. The quoting is
// given the XHTML flag whatever the save options are, so the form of this value does not depend on
// them.
QByteArray AltAttr(const QString& alt, int saveOptions)
{
    const QByteArray text = (saveOptions & rdhsUTF8) ? alt.toUtf8() : StringToAnsi(alt);
    return "alt=" + HtmlQuoteValue(text, rdhsXHTML);
}

QByteArray TitleAttr(const QString& hint, int saveOptions)
{
    return MakeHintAttribute(1, (saveOptions & rdhsUTF8) ? hint.toUtf8() : StringToAnsi(hint));
}

// Joins attributes with single spaces and ignores empty ones, so callers can append optional parts
// without tracking whether a separator is due.
void AppendAttr(QByteArray& s, const QByteArray& add)
{
    if (add.isEmpty())
        return;
    if (!s.isEmpty())
        s += ' ';
    s += add;
}

// The result begins and ends with a space, and is a single space when there are no attributes.
// Callers put it straight between the tag name and src= and add no separator of their own.
QByteArray Enclose(const QByteArray& attrs)
{
    return attrs.isEmpty() ? QByteArrayLiteral(" ") : ' ' + attrs + ' ';
}

QByteArray HexOf(const QByteArray& bytes)
{
    return bytes.toHex().toUpper();
}

// A DIB as RTF: the header fields and the data after the file header.
QByteArray BitmapRTF(const QImage& image, bool binary)
{
    QByteArray bmp;
    {
        // The inner scope closes the buffer before the bytes are used.
        QBuffer buffer(&bmp);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "BMP");
    }
    const int width = image.width();
    const int height = image.height();
    const int lineBytes = height >= 2 ? static_cast<int>(image.constScanLine(1) - image.constScanLine(0))
                                      : width;
    // The goal sizes are in twips: 1440 per inch at 96 pixels per inch makes 15 per pixel, so a
    // picture 200 pixels wide gets picw200 and picwgoal3000. The closing space ends the last
    // control word; without it the first hex digits would be read as part of its number.
    QByteArray s = "\\dibitmap0\\wbmwidthbytes" + QByteArray::number(std::abs(lineBytes)) + "\\picw"
                   + QByteArray::number(width) + "\\pich" + QByteArray::number(height) + "\\picwgoal"
                   + QByteArray::number(width * 15) + "\\pichgoal" + QByteArray::number(height * 15) + ' ';
    // RTF carries a bare DIB, so the 14-byte file header is cut off and the data starts at the
    // bitmap info header. If the image could not be encoded there is nothing left, and just the
    // header fields are returned.
    const QByteArray data = bmp.mid(14);
    if (data.isEmpty())
        return s;
    // The number after bin is the count of raw bytes that follow the one space. A reader skips
    // exactly that many, which is what lets the data contain braces and backslashes. The hex form
    // needs no such count but takes two characters per byte.
    if (binary)
        s += "{\\bin" + QByteArray::number(data.size()) + ' ' + data + '}';
    else
        s += HexOf(data);
    return s;
}

QByteArray PngRTF(const QImage& image, bool binary)
{
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
    }
    QByteArray s = "\\pngblip\\picw" + QByteArray::number(image.width()) + "\\pich"
                   + QByteArray::number(image.height()) + ' ';
    s += binary ? "{\\bin" + QByteArray::number(png.size()) + ' ' + png + '}' : HexOf(png);
    return s;
}

// An old-style metafile from a file starts with a 22-byte placeable header,
// which RTF does not carry; one read from RTF has none.
int PlaceableHeaderSize(const QByteArray& metafile)
{
    return metafile.size() >= 22 && ReadLE32(metafile, 0) == 0x9AC6CDD7 ? 22 : 0;
}

// Drops the first skip bytes and returns the rest as a binary group or as hex. When nothing
// remains the result is empty, so no group with a zero count is written.
QByteArray PictureData(const QByteArray& bytes, int skip, bool binary)
{
    const QByteArray rest = bytes.mid(skip);
    if (rest.isEmpty())
        return {};
    return binary ? "{\\bin" + QByteArray::number(rest.size()) + ' ' + rest + '}' : HexOf(rest);
}

// The picture's pixels as a bitmap: white behind transparent parts.
QImage FlatImage(const TGraphic& graphic)
{
    // Sizes are raised to at least 1, because a QImage with a zero side is null and a painter
    // cannot open on it.
    QImage image(std::max(graphic.Width(), 1), std::max(graphic.Height(), 1), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    graphic.Draw(painter, image.rect());
    return image;
}

}  // namespace

// Keeps the low four option bits, which are the ones stored in an item header. When the item has
// to continue the current paragraph, the flag for that is set and both break flags are cleared,
// since an item cannot continue a paragraph and also start a new line or page.
uint8_t ForcedOptions(uint8_t options, bool forceContinuePara)
{
    options &= 15;
    if (forceContinuePara)
        options = (options | rdioContinuesPara) & ~(rdioPageBreakBefore | rdioLineBreakBefore);
    return options;
}

// Skips leading spaces and tabs and reads a decimal number. On failure, which includes an empty
// line and a number too large for int, value keeps what it had, so callers may preset a default.
bool ReadRecordDecimal(const QByteArray& line, int32_t& value)
{
    qsizetype i = 0;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
        ++i;
    bool ok = false;
    const int v = line.mid(i).toInt(&ok, 10);
    if (ok)
        value = v;
    return ok;
}

void FrameItem(QPainter& painter, TColor color, int x, int y, int w, int h)
{
    painter.save();
    painter.setPen(QPen(ToQColor(color), 1));
    painter.setBrush(Qt::NoBrush);
    // A one-pixel pen makes drawRect cover one pixel more than the rectangle's size in both
    // directions. Taking 1 off keeps the frame inside w by h: with x = 0 and w = 10 the right edge
    // lands on pixel 9.
    painter.drawRect(QRect(x, y, w - 1, h - 1));
    painter.restore();
}

// Here w and h are the picture's size without its spacing, while x and y are the corner of the
// item with it. A picture 20 wide with spacing 1 gets a selection frame 22 wide at x, and a
// current-item frame 24 wide at x - 1, one pixel further out, so both can show at once. A colour
// of clNone switches the frame in question off.
void PaintSelectionFrames(QPainter& painter, int x, int y, int w, int h, int spacing, uint16_t state,
                          const TRDStyle* rdStyle)
{
    if (!rdStyle)
        return;
    if (state & rdisSelected) {
        const TColor color = (state & rdisControlFocused) ? rdStyle->SelColor : rdStyle->InactiveSelColor;
        if (color != clNone)
            FrameItem(painter, color, x, y, w + 2 * spacing, h + 2 * spacing);
    }
    if ((state & rdisCurrent) && rdStyle->CurrentItemColor != clNone)
        FrameItem(painter, rdStyle->CurrentItemColor, x - 1, y - 1, w + 2 * spacing + 2, h + 2 * spacing + 2);
}

// The animator base.

TRDAnimator::~TRDAnimator()
{
    // The list refers to its animators by pointer, so the animator takes itself out before it
    // goes; otherwise the list would be left with a dangling entry.
    if (List != nullptr)
        List->Remove(this);
}

void TRDAnimator::GetFrameSize(int& width, int& height) const
{
    width = Item != nullptr ? Item->GetImageWidth(nullptr) : 0;
    height = Item != nullptr ? Item->GetImageHeight(nullptr) : 0;
}

void TRDAnimator::NextFrame()
{
    // Wraps to the start after the last frame: with three frames the index runs 0, 1, 2, 0. With
    // no frames it stays at 0, because the test is made after the increment.
    ++FrameIndex;
    if (FrameIndex >= GetFrameCount())
        FrameIndex = 0;
}

// Pictures.

TRDGraphicItemInfo::TRDGraphicItemInfo(TCustomRDData* rdData) : TRDRectItemInfo(rdData)
{
    StyleNo = PictureStyleNo;
    Spacing = 1;
}

TRDGraphicItemInfo::TRDGraphicItemInfo(TCustomRDData* rdData, std::unique_ptr<TGraphic> graphic,
                                       TRDItemVAlign vAlign)
    : TRDGraphicItemInfo(rdData)
{
    Image = std::move(graphic);
    VAlign = vAlign;
}

// A size set on the item wins over the picture's own, and 0 or less means that none is set.
// Without a picture and a set size the result is 0. Width and height are decided separately, so
// setting one does not scale the other.
int TRDGraphicItemInfo::GetImageWidth(const TRDStyle*) const
{
    return ImageWidth > 0 ? ImageWidth : Image ? Image->Width() : 0;
}

int TRDGraphicItemInfo::GetImageHeight(const TRDStyle*) const
{
    return ImageHeight > 0 ? ImageHeight : Image ? Image->Height() : 0;
}

int TRDGraphicItemInfo::GetMinWidth(const TRDResolutionInfo* scaling, TCanvas*, TCustomRDData*) const
{
    return scaling ? ScaleToDeviceX(GetWidthEx(), scaling) : GetWidthEx();
}

bool TRDGraphicItemInfo::GetBoolValue(int id) const
{
    switch (id) {
    case 1: return Image != nullptr;
    case 3: return true;
    // Icons are refused even when Resizable is set, and so is an item without a picture.
    case 7: return Image && !dynamic_cast<const TIcon*>(Image.get()) && Resizable;
    case 8: return Animator != nullptr;
    default: return TRDRectItemInfo::GetBoolValue(id);
    }
}

bool TRDGraphicItemInfo::GetBoolValueEx(int id, const TRDStyle* rdStyle) const
{
    switch (id) {
    case 0: return true;
    case 1: return !IsMetafile(Image.get());
    default: return TRDRectItemInfo::GetBoolValueEx(id, rdStyle);
    }
}

// Chooses how the picture is paged. The multi-part draw item is used when three things hold: the
// picture is not a metafile, MinHeightOnPage is not 0, and the height is not stretched. A picture
// 800 high with ImageHeight 0 or 800 qualifies, one set to 400 does not. The PrintToBitmap
// overload that takes the print info later looks for this same draw item type to find its parts.
// With no scaling given, the sizes stay in unscaled units.
std::unique_ptr<TRDDrawLineInfo> TRDGraphicItemInfo::CreatePrintDrawItem(TCustomRDData*,
                                                                         const TRDResolutionInfo* scaling)
{
    const bool notStretchedVertically = ImageHeight <= 0 || (Image && ImageHeight == Image->Height());
    std::unique_ptr<TRDDrawLineInfo> drawItem;
    if (GetBoolValueEx(1, nullptr) && MinHeightOnPage != 0 && notStretchedVertically)
        drawItem = std::make_unique<TRDMultiImagePrintInfo>(this);
    else
        drawItem = std::make_unique<TRDDrawLineInfo>();
    drawItem->Width = scaling ? ScaleToDeviceX(GetWidthEx(), scaling) : GetWidthEx();
    drawItem->Height = scaling ? ScaleToDeviceY(GetHeightEx(), scaling) : GetHeightEx();
    return drawItem;
}

// Pictures are cloned, so the two items own separate graphics and either can be changed or
// destroyed alone. The animator is not copied: it is tied to one item, and UpdateAnimator or
// TakeAnimatorFrom deals with it. A source of another class still passes its common properties
// through the base call.
void TRDGraphicItemInfo::AssignProperties(const TCustomRDItemInfo& source)
{
    if (auto* s = dynamic_cast<const TRDGraphicItemInfo*>(&source)) {
        Alt = s->Alt;
        Resizable = s->Resizable;
        FileName = s->FileName;
        ImageWidth = s->ImageWidth;
        ImageHeight = s->ImageHeight;
        NoHTMLSize = s->NoHTMLSize;
        Image = s->Image ? s->Image->Clone() : nullptr;
        DisplayCopy = s->DisplayCopy ? s->DisplayCopy->Clone() : nullptr;
    }
    TRDRectItemInfo::AssignProperties(source);
}

void TRDGraphicItemInfo::UpdatePaletteInfo(TRDPaletteAction, bool)
{
    // There are no palette handles here: a display copy is never needed.
    DisplayCopy.reset();
}

// The absolute root document decides whether the item is animated, even for an item in a nested
// document. When it declines, or when there is no document, any existing animator is destroyed,
// and the item is painted as a still picture again.
void TRDGraphicItemInfo::UpdateAnimator(TCustomRDData* rdData)
{
    if (rdData == nullptr || !rdData->GetAbsoluteRootData()->UpdateItemAnimator(this, rdData, Animator))
        Animator.reset();
}

// Moves a running animation from one item to its replacement. An item that already has an animator
// keeps it, and passing the item itself does nothing. After the move the animator must be attached
// to this item, as it would otherwise still refer to the source; the update at the end then lets
// the root document confirm or drop it.
void TRDGraphicItemInfo::TakeAnimatorFrom(TCustomRDItemInfo* source, TCustomRDData* rdData)
{
    auto* s = dynamic_cast<TRDGraphicItemInfo*>(source);
    if (Animator || !s || s == this)
        return;
    Animator = std::move(s->Animator);
    if (Animator)
        Animator->AttachToItem(rdData, this);
    UpdateAnimator(rdData);
}

void TRDGraphicItemInfo::MovingToUndoList(int itemNo, TCustomRDData* rdData, TRDUndoInfo* undoInfo)
{
    // What can be rebuilt is released before the item is parked in the undo list, which also keeps
    // an animator from running for an item that is no longer in the document. The picture itself
    // stays, since undo needs it.
    DisplayCopy.reset();
    Animator.reset();
    TRDRectItemInfo::MovingToUndoList(itemNo, rdData, undoInfo);
}

// The ids are the same numbers that SaveRDFExtraProperties writes, so changing one breaks stored
// documents. The result says whether the property applies to this item. Id 5 needs a bitmap;
// during an RDF read this works because the graphic is created from the class name line, ahead of
// the property lines. Ids 6 and 7 are accepted for bitmaps without storing anything.
bool TRDGraphicItemInfo::SetExtraIntProperty(int id, int value)
{
    switch (id) {
    case 3: ImageWidth = value; return true;
    case 4: ImageHeight = value; return true;
    case 5:
        if (!IsBitmap(Image.get()))
            return false;
        Image->SetTransparent(value != 0);
        return true;
    case 6:
    case 7: return IsBitmap(Image.get());
    case 8: MinHeightOnPage = value; return true;
    case 10: Resizable = value != 0; return true;
    case 12: NoHTMLSize = value != 0; return true;
    case 13: Interval = value; return true;
    default: return TRDRectItemInfo::SetExtraIntProperty(id, value);
    }
}

bool TRDGraphicItemInfo::GetExtraIntProperty(int id, int& value) const
{
    switch (id) {
    case 3: value = ImageWidth; return true;
    case 4: value = ImageHeight; return true;
    case 5:
        if (!IsBitmap(Image.get()))
            return false;
        value = Image->Transparent() ? 1 : 0;
        return true;
    case 6:
        if (!IsBitmap(Image.get()))
            return false;
        value = 0;
        return true;
    case 7: return false;
    case 8: value = MinHeightOnPage; return true;
    case 10: value = Resizable ? 1 : 0; return true;
    case 12: value = NoHTMLSize ? 1 : 0; return true;
    case 13: value = Interval; return true;
    default: return TRDRectItemInfo::GetExtraIntProperty(id, value);
    }
}

bool TRDGraphicItemInfo::SetExtraStrProperty(int id, const QString& value)
{
    switch (id) {
    case 2: Alt = value; return true;
    case 3: FileName = value; return true;
    default: return TRDRectItemInfo::SetExtraStrProperty(id, value);
    }
}

bool TRDGraphicItemInfo::GetExtraStrProperty(int id, QString& value) const
{
    switch (id) {
    case 2: value = Alt; return true;
    case 3: value = FileName; return true;
    default: return TRDRectItemInfo::GetExtraStrProperty(id, value);
    }
}

// Has to count exactly the lines that SaveRDFExtraProperties writes, under the same conditions.
// The count goes into the item header, and the reader finds the picture data as the last line by
// it, so a difference of one would make it take a property for the picture. A transparent bitmap
// adds 2, for ids 5 and 6; with a set width and an alternative text the total is 4 on top of the
// base count.
int TRDGraphicItemInfo::GetRDFExtraPropertyCount() const
{
    const bool transparent = IsBitmap(Image.get()) && Image->Transparent();
    return TRDRectItemInfo::GetRDFExtraPropertyCount() + (!Resizable) + (ImageWidth > 0) + (ImageHeight > 0)
           + (MinHeightOnPage > 0) + NoHTMLSize + (Interval > 0) + (transparent ? 2 : 0) + !FileName.isEmpty()
           + !Alt.isEmpty();
}

void TRDGraphicItemInfo::SaveRDFExtraProperties(TRDStream& stream) const
{
    // The base properties go first, then those that differ from their defaults. A property that is
    // left out keeps the default of a newly created item on reading.
    TRDRectItemInfo::SaveRDFExtraProperties(stream);
    if (!Resizable)
        RDFWriteExtraIntProperty(stream, 10, 0);
    if (ImageWidth > 0)
        RDFWriteExtraIntProperty(stream, 3, ImageWidth);
    if (ImageHeight > 0)
        RDFWriteExtraIntProperty(stream, 4, ImageHeight);
    if (MinHeightOnPage > 0)
        RDFWriteExtraIntProperty(stream, 8, MinHeightOnPage);
    if (NoHTMLSize)
        RDFWriteExtraIntProperty(stream, 12, 1);
    if (Interval > 0)
        RDFWriteExtraIntProperty(stream, 13, Interval);
    if (IsBitmap(Image.get()) && Image->Transparent()) {
        // The platform bitmap's transparency is always taken from its pixels.
        RDFWriteExtraIntProperty(stream, 5, 1);
        RDFWriteExtraIntProperty(stream, 6, 0);
    }
    if (!FileName.isEmpty())
        RDFWriteExtraStrProperty(stream, 3, FileName);
    if (!Alt.isEmpty())
        RDFWriteExtraStrProperty(stream, 2, Alt);
}

void TRDGraphicItemInfo::SaveRDF(TRDStream& stream, TCustomRDData* rdData, int, int paraNo, const QByteArray& name,
                                 bool forceContinuePara, int) const
{
    const TRDFOptions options = rdData->GetRDFOptions();
    const bool bodies = options & rdfoSavePicturesBody;
    // Mode 0 means the picture as hex, 2 as a binary block, and 1 no picture at all, in which case
    // the reader asks the application for it. The binary option has no effect when bodies are not
    // saved.
    const int dataMode = bodies ? ((options & rdfoSaveBinary) ? 2 : 0) : 1;
    const int propertyCount = GetRDFExtraPropertyCount();
    // Everything of the picture is gathered before the first byte of the
    // item is written, so that a picture that cannot be saved leaves no
    // partial item: the stand-in picture goes in its place.
    QByteArray className;
    QByteArray data;
    if (bodies) {
        try {
            if (!Image)
                throw ERichDocError("No picture");
            className = StringToAnsiKeepingBytes(Image->ClassName());
            data = Image->SaveToStream();
        } catch (const std::exception&) {
            const std::unique_ptr<TGraphic> invalid = InvalidPictureCopy(rdData);
            className = StringToAnsiKeepingBytes(invalid->ClassName());
            data = invalid->SaveToStream();
        }
    }
    // The line count is the properties plus three (name, class name, data), or plus one when just
    // the name is stored. With 4 properties and a body that makes 7 lines: name 0, class 1,
    // properties 2 to 5, data 6. A forced continuation writes paragraph -1 in place of a style
    // number.
    RDFWriteItemHeader(stream, rdData, StyleNo, propertyCount + (bodies ? 3 : 1), forceContinuePara ? -1 : paraNo,
                       ForcedOptions(ItemOptions, forceContinuePara), dataMode, Tag, SaveRDFHeaderTail(rdData));
    RDFWriteLine(stream, name);
    if (!bodies) {
        SaveRDFExtraProperties(stream);
        return;
    }
    RDFWriteLine(stream, className);
    SaveRDFExtraProperties(stream);
    if (dataMode == 2) {
        RDFWriteBinaryBlock(stream, data);
    } else {
        QByteArray hex;
        RDFStringToHex(data, hex);
        RDFWriteLine(stream, hex);
    }
}

bool TRDGraphicItemInfo::ReadRDFLine(const QByteArray& line, TCustomRDData* rdData, int dataMode, int lineNo,
                                     int lineCount, QByteArray& name, int& readMode, int& readState)
{
    if (dataMode == 1) {
        if (lineNo == 0) {
            name = line;
            QImage picture;
            if (rdData->DoRDFPictureNeeded(AnsiToStringKeepingBytes(line), Tag, picture) && !picture.isNull()) {
                Image = std::make_unique<TBitmapGraphic>();
                Image->Assign(picture);
            }
            return true;
        }
        const QString oldFileName = FileName;
        ReadRDFExtraLine(line);
        if (FileName != oldFileName && !Image) {
            QImage picture;
            if (rdData->DoRDFPictureNeeded(FileName, Tag, picture) && !picture.isNull()) {
                Image = std::make_unique<TBitmapGraphic>();
                Image->Assign(picture);
            }
        }
        return true;
    }
    if (lineNo == 0) {
        name = line;
    } else if (lineNo == 1) {
        // An installed hook replaces the lookup by class name completely; there is no fallback to
        // it when the hook returns null.
        Image = CreateGraphicHook ? CreateGraphicHook(AnsiToStringKeepingBytes(line)) : CreateGraphicByName(AnsiToStringKeepingBytes(line));
        if (!Image) {
            rdData->SetRDFLoadWarnings(rdData->GetRDFLoadWarnings() | rdfwUnknownPictureFormat);
            // With the ignore option set the item is read on without a graphic. Its remaining
            // lines must still be consumed so that the next item starts at the right place, and
            // the data line is then passed over because Image is null.
            if (!(rdData->GetRDFOptions() & rdfoIgnoreUnknownPicFmt))
                return false;
        }
    } else if (lineNo == lineCount - 1) {
        if (Image) {
            QByteArray data = line;
            bool valid = true;
            if (dataMode != 2)
                valid = RDFHexToString(line, data);
            if (valid)
                Image->LoadFromStream(data);
            if (!valid || LoadedPictureInvalid(*Image, data)) {
                Image = InvalidPictureCopy(rdData);
                rdData->SetRDFLoadWarnings(rdData->GetRDFLoadWarnings() | rdfwInvalidPicture);
            }
        }
        readState = 2;
    } else {
        ReadRDFExtraLine(line);
    }
    // The reader must be switched to binary before it fetches the data, so this happens on the
    // line just ahead of it. For an item without properties that is the class name line: with 3
    // lines, lineCount - 2 is 1.
    if (dataMode == 2 && lineNo == lineCount - 2)
        readMode = 1;
    return true;
}

QByteArray TRDGraphicItemInfo::AsText(int, TCustomRDData*, bool, bool, const QString&, const QByteArray&) const
{
    return {};
}

// Draws the animation frame if there is an animator, otherwise the display copy or the picture,
// inset by Spacing. Exceptions from drawing are swallowed so that one bad picture does not stop
// the painting of the document, and the selection frames come after the try blocks so that they
// appear even then.
void TRDGraphicItemInfo::Paint(TCanvas& canvas, int x, int y, uint16_t state, const TRDStyle* rdStyle) const
{
    QPainter& painter = canvas.Painter();
    const int w = GetImageWidth();
    const int h = GetImageHeight();
    const QRect target(x + Spacing, y + Spacing, w, h);
    const TGraphic* graphic = DisplayCopy ? DisplayCopy.get() : Image.get();
    if (Animator) {
        // An animated strip shows its current frame.
        try {
            Animator->Draw(target.left(), target.top(), 0, canvas);
        } catch (const std::exception&) {
        }
    } else if (graphic) {
        try {
            if (IsMetafile(graphic)) {
                // Metafiles are kept as data only: the placeholder is drawn.
                if (rdStyle)
                    if (const TGraphic* invalid = const_cast<TRDStyle*>(rdStyle)->InvalidPicture().Graphic()) {
                        painter.save();
                        painter.setClipRect(target);
                        invalid->Draw(painter, QRect(target.topLeft(), QSize(invalid->Width(), invalid->Height())));
                        painter.restore();
                    }
            } else if (ImageWidth != 0 || ImageHeight != 0) {
                graphic->Draw(painter, target);
            } else {
                graphic->Draw(painter, QRect(target.topLeft(), QSize(graphic->Width(), graphic->Height())));
            }
        } catch (const std::exception&) {
        }
    }
    PaintSelectionFrames(painter, x, y, w, h, Spacing, state, rdStyle);
}

bool TRDGraphicItemInfo::PrintToBitmap(QImage& bitmap, bool preview, int top) const
{
    const TGraphic* graphic = preview && DisplayCopy ? DisplayCopy.get() : Image.get();
    // Having no picture is not an error: the bitmap is left as the caller prepared it and success
    // is reported.
    if (!graphic)
        return true;
    QPainter painter(&bitmap);
    const bool stretched = (ImageWidth > 0 && ImageWidth != graphic->Width())
                           || (ImageHeight > 0 && ImageHeight != graphic->Height());
    // An unstretched picture is drawn at its natural size and shifted by top, which is 0 for a
    // whole picture and negative for a later part of a split one.
    if (!stretched)
        graphic->Draw(painter, QRect(0, top, graphic->Width(), graphic->Height()));
    else
        graphic->Draw(painter, QRect(0, top, bitmap.width(), bitmap.height() - top));
    return true;
}

QByteArray TRDGraphicItemInfo::HtmlAttrs(TCustomRDData* rdData, const TRDHTMLImageContext& context) const
{
    const int options = context.SaveOptions;
    QByteArray attrs;
    if (options & rdhsBorderZero)
        AppendAttr(attrs, "border=" + HtmlIntAttr(0, options));
    // An explicit size is written even when NoHTMLSize is set, because the browser could not know
    // it from the image file. The option and NoHTMLSize matter just for pictures at their natural
    // size.
    if (((options & rdhsImageSizes) && !NoHTMLSize) || ImageWidth > 0 || ImageHeight > 0)
        AppendAttr(attrs, "width=" + HtmlIntAttr(GetImageWidth(), options) + " height="
                              + HtmlIntAttr(GetImageHeight(), options));
    // With CSS on, alt is written even when it is empty.
    if (!Alt.isEmpty() || context.CSS)
        AppendAttr(attrs, AltAttr(Alt, options));
    if (Spacing > 0)
        AppendAttr(attrs, "hspace=" + HtmlIntAttr(Spacing, options) + " vspace=" + HtmlIntAttr(Spacing, options));
    if (!Hint.isEmpty())
        AppendAttr(attrs, TitleAttr(Hint, options));
    if (context.CSS && rdData) {
        const QString css = GetVShiftCSS(rdData->GetRDStyle());
        if (!css.isEmpty())
            AppendAttr(attrs, "style=\"" + StringToAnsi(css) + '"');
    }
    return Enclose(attrs);
}

namespace {

// Baseline gives no attribute, as that is how browsers place an image anyway. The other results
// start with a space, since they directly follow the tag name.
QByteArray AlignAttr(TRDItemVAlign vAlign, int options)
{
    const char* value = nullptr;
    switch (vAlign) {
    case TRDItemVAlign::ivaMiddle: value = "middle"; break;
    case TRDItemVAlign::ivaAbsTop: value = "abstop"; break;
    case TRDItemVAlign::ivaAbsBottom: value = "absbottom"; break;
    case TRDItemVAlign::ivaAbsMiddle: value = "absmiddle"; break;
    case TRDItemVAlign::ivaBaseline: return {};
    }
    return (options & rdhsXHTML) ? QByteArray(" align=\"") + value + '"' : QByteArray(" align=") + value;
}

}  // namespace

// The document's save event runs first and may supply a location, turn the default off, or both.
// By default the item's own file name is linked if the options ask for it; otherwise the picture
// is written to a file, with type 1 for JPEG and 0 for the rest. If no location comes out of this,
// no tag is written, so the page gets no broken image.
QByteArray TRDGraphicItemInfo::SaveToHTML(TCustomRDData* rdData, int itemNo, TRDHTMLImageContext& context) const
{
    const bool useFileName = !FileName.isEmpty() && (context.SaveOptions & rdhsUseItemImageFileNames);
    QString location;
    bool doDefault = true;
    rdData->DoHTMLSaveImage(rdData, itemNo, context.Path, context.BackColor, location, doDefault);
    if (doDefault) {
        if (useFileName)
            location = RelativeToHtmlFolder(FileName, context.Path);
        else if (Image && !Image->Empty()) {
            const QImage shown =
                HtmlShownImage(*Image, GetImageWidth(), GetImageHeight(), context.BackColor, rdData);
            if (!shown.isNull())
                rdData->SaveImageForHtml(dynamic_cast<const TJPEGImage*>(Image.get()) ? 1 : 0, context.ImagesPrefix,
                                         location, shown, context.BackColor, context.OverwriteImages,
                                         context.ImageSaveNo, context.Path);
        }
    }
    if (location.isEmpty())
        return {};
    return "<img" + AlignAttr(VAlign, context.SaveOptions) + HtmlAttrs(rdData, context) + "src=\""
           + EscapeHtmlAttr(HtmlUrl(location, rdData)) + '"' + HtmlEmptyTagEnd(context.SaveOptions) + '>';
}

QByteArray TRDGraphicItemInfo::SaveRTF(TCustomRDData* rdData, double twipsPerPixel) const
{
    return SavePictureToRTF(Image.get(), ImageWidth, Animator.get(), rdData->GetRTFOptions(), ImageHeight,
                            twipsPerPixel);
}

// Hot pictures.

bool TRDHotGraphicItemInfo::GetBoolValueEx(int id, const TRDStyle* rdStyle) const
{
    switch (id) {
    case 2: case 3: case 5: return true;
    default: return TRDGraphicItemInfo::GetBoolValueEx(id, rdStyle);
    }
}

void TRDHotGraphicItemInfo::Execute(TCustomRDData* rdData)
{
    // Jumps are acted on by the formatted document that shows the item.
    (void)rdData;
}

// Bullets.

int TRDBulletItemInfo::GetMinWidth(const TRDResolutionInfo* scaling, TCanvas*, TCustomRDData*) const
{
    return scaling ? ScaleToDeviceX(GetWidthEx(), scaling) : GetWidthEx();
}

bool TRDBulletItemInfo::GetBoolValue(int id) const
{
    return id == 1 ? ImageList != nullptr : TRDRectItemInfo::GetBoolValue(id);
}

bool TRDBulletItemInfo::GetBoolValueEx(int id, const TRDStyle* rdStyle) const
{
    return id == 0 ? true : TRDRectItemInfo::GetBoolValueEx(id, rdStyle);
}

void TRDBulletItemInfo::AssignProperties(const TCustomRDItemInfo& source)
{
    if (auto* s = dynamic_cast<const TRDBulletItemInfo*>(&source)) {
        // The list is shared, not copied: the item holds a plain pointer to it, so the list has to
        // outlive the items that use it.
        ImageList = s->ImageList;
        ImageIndex = s->ImageIndex;
        NoHTMLSize = s->NoHTMLSize;
    }
    TRDRectItemInfo::AssignProperties(source);
}

bool TRDBulletItemInfo::SetExtraIntProperty(int id, int value)
{
    if (id == 12) {
        NoHTMLSize = value != 0;
        return true;
    }
    return TRDRectItemInfo::SetExtraIntProperty(id, value);
}

bool TRDBulletItemInfo::GetExtraIntProperty(int id, int& value) const
{
    if (id == 12) {
        value = NoHTMLSize ? 1 : 0;
        return true;
    }
    return TRDRectItemInfo::GetExtraIntProperty(id, value);
}

bool TRDBulletItemInfo::SetExtraStrProperty(int id, const QString& value)
{
    if (id == 2) {
        Alt = value;
        return true;
    }
    return TRDRectItemInfo::SetExtraStrProperty(id, value);
}

bool TRDBulletItemInfo::GetExtraStrProperty(int id, QString& value) const
{
    if (id == 2) {
        value = Alt;
        return true;
    }
    return TRDRectItemInfo::GetExtraStrProperty(id, value);
}

int TRDBulletItemInfo::GetRDFExtraPropertyCount() const
{
    return TRDRectItemInfo::GetRDFExtraPropertyCount() + !Alt.isEmpty() + NoHTMLSize;
}

void TRDBulletItemInfo::SaveRDFExtraProperties(TRDStream& stream) const
{
    TRDRectItemInfo::SaveRDFExtraProperties(stream);
    if (NoHTMLSize)
        RDFWriteExtraIntProperty(stream, 12, 1);
    if (!Alt.isEmpty())
        RDFWriteExtraStrProperty(stream, 2, Alt);
}

// A pointer cannot be stored, so the list is written as its Tag and found again through
// DoRDFImageListNeeded on reading. A bullet showing image 7 of a list with Tag 3 writes "3 7".
// Without a list the tag is written as 0.
QByteArray TRDBulletItemInfo::SaveRDFHeaderTail(TCustomRDData*) const
{
    return QByteArray::number(ImageList ? ImageList->Tag : 0) + ' ' + QByteArray::number(ImageIndex);
}

// Without a list there is no range to check, so the index is accepted as it is. Otherwise an index
// outside the list raises a warning, and the read fails unless the option to convert it is set,
// which makes it 0. With 5 images, index 4 passes, while 5 and -1 do not. The hotspot uses the
// same check for its hover image.
bool TRDBulletItemInfo::CheckReadIndex(int32_t& index, TCustomRDData* rdData) const
{
    if (!ImageList || (index >= 0 && index < ImageList->Count()))
        return true;
    rdData->SetRDFLoadWarnings(rdData->GetRDFLoadWarnings() | rdfwImageIndexTooLarge);
    if (!(rdData->GetRDFOptions() & rdfoConvLargeImageIdxToZero))
        return false;
    index = 0;
    return true;
}

bool TRDBulletItemInfo::ReadRDFHeaderTail(const char*& p, TCustomRDData* rdData)
{
    int32_t listTag = 0;
    if (!RDFReadInteger(p, listTag) || !RDFReadInteger(p, ImageIndex))
        return false;
    ImageList = static_cast<TImageList*>(rdData->DoRDFImageListNeeded(listTag));
    return CheckReadIndex(ImageIndex, rdData);
}

void TRDBulletItemInfo::SaveRDF(TRDStream& stream, TCustomRDData* rdData, int, int paraNo, const QByteArray& name,
                                bool forceContinuePara, int) const
{
    // The count is the properties plus the name line. The image list and index travel in the
    // header tail, so there is no data line, and ReadRDFLine can treat whatever follows the name
    // as a property.
    RDFWriteItemHeader(stream, rdData, StyleNo, GetRDFExtraPropertyCount() + 1, forceContinuePara ? -1 : paraNo,
                       ForcedOptions(ItemOptions, forceContinuePara), 0, Tag, SaveRDFHeaderTail(rdData));
    RDFWriteLine(stream, name);
    SaveRDFExtraProperties(stream);
}

bool TRDBulletItemInfo::ReadRDFLine(const QByteArray& line, TCustomRDData*, int, int lineNo, int, QByteArray& name,
                                    int&, int&)
{
    if (lineNo == 0)
        name = line;
    else
        ReadRDFExtraLine(line);
    return true;
}

void TRDBulletItemInfo::Paint(TCanvas& canvas, int x, int y, uint16_t state, const TRDStyle* rdStyle) const
{
    if (!ImageList)
        return;
    // The colour stays invalid unless the item is selected, and is passed on in that state to mean
    // no tint. Selection is thus shown by colouring the image and not by a frame as for pictures,
    // and just the current-item frame is drawn separately.
    QColor blend;
    if ((state & rdisSelected) && rdStyle) {
        const TColor color = (state & rdisControlFocused) ? rdStyle->SelColor : rdStyle->InactiveSelColor;
        if (color != clNone)
            blend = ToQColor(color);
    }
    ImageList->Draw(canvas.Painter(), x + Spacing, y + Spacing, GetImageIndex(state & rdisHover), blend);
    if ((state & rdisCurrent) && rdStyle && rdStyle->CurrentItemColor != clNone)
        FrameItem(canvas.Painter(), rdStyle->CurrentItemColor, x - 1, y - 1, GetWidthEx() + 2, GetHeightEx() + 2);
}

bool TRDBulletItemInfo::PrintToBitmap(QImage& bitmap) const
{
    if (ImageList) {
        QPainter painter(&bitmap);
        // The image goes to the corner without Spacing, unlike on screen.
        ImageList->Draw(painter, 0, 0, ImageIndex);
    }
    return true;
}

QByteArray TRDBulletItemInfo::SaveToHTML(TCustomRDData* rdData, int itemNo, TRDHTMLImageContext& context) const
{
    QString location;
    bool doDefault = true;
    // As for pictures, the document may supply the location itself. Otherwise the image is saved
    // through the bullet cache, which returns a finished URL, so the location is escaped here but
    // not converted again.
    rdData->DoHTMLSaveImage(rdData, itemNo, context.Path, context.BackColor, location, doDefault);
    if (doDefault)
        location = SaveBulletImageForHTML(ImageList, ImageIndex, nullptr, context, rdData);
    if (location.isEmpty())
        return {};
    const int options = context.SaveOptions;
    QByteArray sizes = (options & rdhsBorderZero) ? QByteArrayLiteral(" border=0 ") : QByteArrayLiteral(" ");
    if ((options & rdhsImageSizes) && !NoHTMLSize && ImageList)
        sizes += "width=" + QByteArray::number(ImageList->Width) + " height=" + QByteArray::number(ImageList->Height)
                 + ' ';
    QByteArray attrs;
    if (context.CSS) {
        const QString css = GetVShiftCSS(rdData->GetRDStyle());
        if (!css.isEmpty())
            AppendAttr(attrs, "style=\"" + StringToAnsi(css) + '"');
    }
    if (!Alt.isEmpty() || context.CSS)
        AppendAttr(attrs, AltAttr(Alt, options));
    if (!Hint.isEmpty())
        AppendAttr(attrs, TitleAttr(Hint, options));
    if (Spacing > 0)
        AppendAttr(attrs, "hspace=" + HtmlIntAttr(Spacing, options) + " vspace=" + HtmlIntAttr(Spacing, options));
    // The size attributes end in a space already.
    return "<img" + sizes.chopped(1) + Enclose(attrs) + "src=\"" + EscapeHtmlAttr(location.toUtf8()) + '"'
           + HtmlEmptyTagEnd(options) + '>';
}

QByteArray TRDBulletItemInfo::SaveRTF(TCustomRDData* rdData) const
{
    return SaveImageListImageToRTF(ImageList, ImageIndex, rdData->GetRTFOptions());
}

// Hotspots.

bool TRDHotspotItemInfo::GetBoolValueEx(int id, const TRDStyle* rdStyle) const
{
    switch (id) {
    case 2: case 3: case 5: return true;
    // The answer is yes just when the hover image differs from the normal one.
    case 4: return ImageIndex != HoverImageIndex;
    default: return TRDBulletItemInfo::GetBoolValueEx(id, rdStyle);
    }
}

void TRDHotspotItemInfo::AssignProperties(const TCustomRDItemInfo& source)
{
    if (auto* s = dynamic_cast<const TRDHotspotItemInfo*>(&source))
        HoverImageIndex = s->HoverImageIndex;
    TRDBulletItemInfo::AssignProperties(source);
}

QByteArray TRDHotspotItemInfo::SaveRDFHeaderTail(TCustomRDData* rdData) const
{
    return TRDBulletItemInfo::SaveRDFHeaderTail(rdData) + ' ' + QByteArray::number(HoverImageIndex);
}

bool TRDHotspotItemInfo::ReadRDFHeaderTail(const char*& p, TCustomRDData* rdData)
{
    if (!TRDBulletItemInfo::ReadRDFHeaderTail(p, rdData))
        return false;
    // The hover index is optional in the header. Blanks are skipped first so that trailing spaces
    // are not taken for a number; if the line ends there, the normal image is used for hovering
    // too. "3 7" gives hover image 7, "3 7 8" gives 8. An index that is present has to pass the
    // same range check as the normal one.
    while (*p == ' ')
        ++p;
    if (*p == '\0' || *p == '\r' || *p == '\n') {
        HoverImageIndex = ImageIndex;
        return true;
    }
    if (!RDFReadInteger(p, HoverImageIndex))
        return false;
    return CheckReadIndex(HoverImageIndex, rdData);
}

void TRDHotspotItemInfo::Execute(TCustomRDData* rdData)
{
    (void)rdData;
}

// RTF and HTML pictures.

QByteArray SavePictureToRTF(const TGraphic* graphic, int stretchWidth, const TRDAnimator* animator,
                            TRDRTFOptions options, int stretchHeight, double twipsPerPixel)
{
    if (!graphic)
        return {};
    const bool binary = options & rdrtfSavePicturesBinary;
    QByteArray s = "{\\pict";
    // The scale is a rounded percentage of the natural size: a picture 200 wide shown at 150 gets
    // picscalex75. The test for a width above 0 prevents a division by zero, and with no size set
    // the field is left out.
    if (stretchWidth > 0 && graphic->Width() > 0)
        s += "\\picscalex" + QByteArray::number(std::lround(stretchWidth * 100.0 / graphic->Width()));
    if (stretchHeight > 0 && graphic->Height() > 0)
        s += "\\picscaley" + QByteArray::number(std::lround(stretchHeight * 100.0 / graphic->Height()));
    (void)twipsPerPixel;
    const bool png = options & rdrtfPNGInsteadOfBitmap;
    if (IsBitmap(graphic) && !animator) {
        s += png ? PngRTF(graphic->Image(), binary) : BitmapRTF(graphic->Image(), binary);
    } else if (IsMetafile(graphic) && !animator) {
        // Metafiles keep their data: an enhanced one stays enhanced, as no
        // conversion is possible here.
        const QByteArray data = graphic->SaveToStream();
        // An enhanced metafile is written whole, while the old kind loses its placeable header, if
        // it has one.
        if (IsEnhancedMetafile(graphic))
            s += "\\emfblip\\picw0\\pich0 " + PictureData(data, 0, binary);
        else
            s += "\\wmetafile8\\picw0\\pich0 " + PictureData(data, PlaceableHeaderSize(data), binary);
    } else if (dynamic_cast<const TJPEGImage*>(graphic) && (options & rdrtfSaveJpegAsJpeg) && !animator) {
        s += "\\jpegblip\\picw" + QByteArray::number(graphic->Width()) + "\\pich"
             + QByteArray::number(graphic->Height()) + ' ' + PictureData(graphic->SaveToStream(), 0, binary);
    } else {
        // Everything else (icons, JPEG without its own form, animations) as a bitmap.
        const QImage flat = FlatImage(*graphic);
        s += png ? PngRTF(flat, binary) : BitmapRTF(flat, binary);
    }
    s += '}';
    return s;
}

QByteArray SaveImageListImageToRTF(const TImageList* list, int index, TRDRTFOptions)
{
    // An invalid index gives an empty result, so no empty pict group reaches the text. The options
    // are not used: the image is written as a hex bitmap on white.
    if (!list || !list->ValidIndex(index))
        return {};
    QImage image(list->Width, list->Height, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        list->Draw(painter, 0, 0, index);
    }
    return "{\\pict" + BitmapRTF(image, false) + '}';
}

// Saves a bullet image once per export and returns its URL. Either a list or a graphic must be
// given; the list is preferred for drawing when both are.
QString SaveBulletImageForHTML(const TImageList* list, int index, const TGraphic* graphic,
                               TRDHTMLImageContext& context, TCustomRDData* rdData)
{
    if (list && !list->ValidIndex(index))
        return {};
    if (!list && !graphic)
        return {};
    // An earlier bullet with the same list, index, graphic and background colour lends its file,
    // so a hundred equal bullets share one image. The background is part of the key because it is
    // painted into the saved pixels. Lists and graphics are compared by address, so they must stay
    // alive while the cache is in use.
    if (context.Bullets)
        for (const TRDHTMLBulletInfo& entry : *context.Bullets)
            if (entry.ImageList == list && entry.ImageIndex == index && entry.Graphic == graphic
                && entry.BackgroundColor == context.BackColor)
                return entry.FileName;
    const int w = list ? list->Width : graphic->Width();
    const int h = list ? list->Height : graphic->Height();
    QImage image(std::max(w, 1), std::max(h, 1), QImage::Format_RGB32);
    image.fill(context.BackColor == clNone ? QColor(Qt::white) : ToQColor(context.BackColor));
    {
        QPainter painter(&image);
        if (list)
            list->Draw(painter, 0, 0, index);
        else
            graphic->Draw(painter, QRect(0, 0, w, h));
    }
    QString location;
    rdData->SaveImageForHtml(0, context.ImagesPrefix, location, image, context.BackColor, context.OverwriteImages,
                             context.ImageSaveNo, context.Path);
    // A failed save is not remembered, so the next equal bullet tries again. What goes into the
    // cache is the encoded URL, and a hit can be returned as it is.
    if (location.isEmpty())
        return {};
    location = QString::fromLatin1(HtmlUrl(location, rdData));
    if (context.Bullets)
        context.Bullets->push_back({location, context.BackColor, list, index, graphic});
    return location;
}

// Prints one part of a picture split across pages, or the whole picture when no valid part is
// named. The part's position becomes a negative offset: for a part that starts at row 300, top is
// -300, which brings row 300 of the picture to row 0 of the bitmap.
bool TRDGraphicItemInfo::PrintToBitmap(QImage& bitmap, bool preview, TCustomRDData*, const TRDItemPrintInfo& info) const
{
    int top = 0;
    if (info.PartIndex >= 0)
        if (auto* split = dynamic_cast<const TRDMultiImagePrintInfo*>(info.DrawItem))
            if (info.PartIndex < split->PartsList.Count())
                top = -split->PartsList.GetItem(info.PartIndex)->GetPartPosition();
    return PrintToBitmap(bitmap, preview, top);
}
