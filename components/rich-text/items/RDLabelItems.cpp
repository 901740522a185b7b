/*
 * Implements labels, short texts drawn in a text style of their own, and sequence fields, labels
 * whose text is a formatted counter. Width, Height and Descent are a cache guarded by Measured:
 * setters, style changes and UpdateText clear the flag, and MeasureLabel fills the cache again on
 * demand from the style sheet of Document. Document therefore has to follow the item through
 * insertion, undo and loading. Screen painting uses the cached size, while layout for another
 * resolution measures afresh on the target canvas. Both kinds share WriteLabelLines and
 * ReadLabelLine for the label part of their records.
 */
#include "items/RDLabelItems.h"

#include <algorithm>

#include <QtGui/QFontMetrics>
#include <QtGui/QImage>
#include <QtGui/QPainter>

#include "AnsiText.h"
#include "document/CRDData.h"
#include "Graphics.h"
#include "core/RDError.h"
#include "document/RDFDocIO.h"
#include "core/RDFStream.h"
#include "core/RDFormat.h"
#include "items/RDPictureItems.h"
#include "core/RDGraphUtils.h"
#include "items/RDMarkerItems.h"
#include "core/RDMarkup.h"
#include "items/RDRTFWriter.h"
#include "document/RDTextItems.h"

namespace {

bool UseStylePixelsPerInch(TCustomRDData* rdData)
{
    return rdData && (rdData->GetControlFlags() & (1 << 10));
}

// A canvas on the screen: labels are measured at its resolution.
struct TScreenCanvas {
    // One pixel is enough, as the image only lends its resolution to the font metrics and nothing
    // is drawn on it.
    TScreenCanvas() : Image(1, 1, QImage::Format_RGB32)
    {
        // QImage keeps its resolution in dots per metre: 96 pixels per inch / 0.0254 gives 3779.5,
        // rounded to 3780.
        const int dpm = qRound(GetScreenPixelsPerInch() / 0.0254);
        Image.setDotsPerMeterX(dpm);
        Image.setDotsPerMeterY(dpm);
        Painter.begin(&Image);
    }
    ~TScreenCanvas() { Painter.end(); }
    // Declared before Painter, so that it is destroyed after the painter that draws on it.
    QImage Image;
    QPainter Painter;
};


}  // namespace

// Labels.

TRDLabelItemInfo::TRDLabelItemInfo(TCustomRDData* rdData) : TRDRectItemInfo(rdData)
{
    StyleNo = LabelStyleNo;
    Spacing = 1;
    // Kept for measuring, since GetWidthEx and GetHeightEx are not given a document.
    Document = rdData;
    UseStylePPI = UseStylePixelsPerInch(rdData);
}

TRDLabelItemInfo::TRDLabelItemInfo(TCustomRDData* rdData, const QString& text, int textStyleNo)
    : TRDLabelItemInfo(rdData)
{
    // Puts the label's text on the baseline of the text around it, for which layout needs the
    // Descent found in MeasureLabel.
    VAlign = TRDItemVAlign::ivaBaseline;
    Text = text;
    TextStyleNo = textStyleNo;
}

void TRDLabelItemInfo::SetMinWidth(int32_t value)
{
    // An unchanged value keeps the measured size, which saves measuring the text again.
    if (value == FMinWidth)
        return;
    FMinWidth = value;
    Measured = false;
}

// Measures at screen resolution when the cached size is out of date. Without a style sheet the old
// values stay and Measured remains false, so a later call tries again once the label has a
// document. The getters that call this are const, hence the cast.
void TRDLabelItemInfo::MeasureLabel() const
{
    TRDStyle* sheet = Document ? Document->GetRDStyle() : nullptr;
    if (!sheet || Measured)
        return;
    auto* self = const_cast<TRDLabelItemInfo*>(this);
    TScreenCanvas screen;
    TCanvas canvas(screen.Painter);
    sheet->ApplyStyle(canvas, TextStyleNo, TRDBiDiMode::rdbdUnspecified, UseStylePPI, nullptr, false);
    const QFontMetrics metrics(canvas.Font.ToQFont(), &screen.Image);
    self->Descent = metrics.descent();
    self->Height = metrics.height();
    // FMinWidth only widens: a text 37 wide with a minimum of 50 gives 50, one 60 wide stays 60.
    self->Width = std::max(metrics.horizontalAdvance(Text), FMinWidth);
    self->Measured = true;
}

// Gives the bare width of the displayed text on the caller's canvas. It neither reads nor changes
// the cached size and leaves FMinWidth out; without a style sheet the result is 0.
int TRDLabelItemInfo::GetTextWidthOn(TCanvas& canvas, TCustomRDData* rdData, const TRDDrawLineInfo* drawItem) const
{
    TRDStyle* sheet = rdData ? rdData->GetRDStyle() : nullptr;
    if (!sheet)
        return 0;
    sheet->ApplyStyle(canvas, TextStyleNo, TRDBiDiMode::rdbdUnspecified, UseStylePixelsPerInch(rdData), nullptr,
                      false);
    const QFontMetrics metrics(canvas.Font.ToQFont(), canvas.Painter().device());
    return metrics.horizontalAdvance(GetDisplayText(rdData, drawItem));
}

int TRDLabelItemInfo::GetMinWidth(const TRDResolutionInfo* scaling, TCanvas*, TCustomRDData*) const
{
    MeasureLabel();
    // Width already includes FMinWidth once measured; taking the larger again matters when no
    // style sheet was there to measure with.
    const int w = std::max(Width, FMinWidth);
    return scaling ? ScaleToDeviceX(w, scaling) : w;
}

int TRDLabelItemInfo::GetWidthEx() const
{
    MeasureLabel();
    return Width;
}

int TRDLabelItemInfo::GetHeightEx() const
{
    MeasureLabel();
    return Height;
}

bool TRDLabelItemInfo::GetBoolValue(int id) const
{
    if (id == 3 || id == 5)
        return true;
    if (id >= 12)
        return !ProtectTextStyleNo;
    return TRDRectItemInfo::GetBoolValue(id);
}

bool TRDLabelItemInfo::GetBoolValueEx(int id, const TRDStyle* rdStyle) const
{
    switch (id) {
    // Matches DrawLabelText, where being the current item changes the look only with rdfhCurrent.
    case 0: return rdStyle && rdStyle->FieldHighlightType == TRDFieldHighlightType::rdfhCurrent;
    case 1: return false;
    case 2:
    case 3:
    // A label is a link when its text style is one; the label has no such flag of its own.
    case 5: return rdStyle && rdStyle->TextStyles().TextStyleAt(TextStyleNo)->Jump;
    case 4:
        return rdStyle && rdStyle->TextStyles().TextStyleAt(TextStyleNo)->Jump
               && const_cast<TRDStyle*>(rdStyle)->StyleHoverSensitive(TextStyleNo);
    case 6: return true;
    default: return TRDRectItemInfo::GetBoolValueEx(id, rdStyle);
    }
}

// The item may have been created for another document or for none, so the document and its
// resolution flag are both taken anew.
void TRDLabelItemInfo::Inserted(TCustomRDData* rdData, int)
{
    SetDocument(rdData);
    UseStylePPI = UseStylePixelsPerInch(rdData);
}

void TRDLabelItemInfo::MovingToUndoList(int itemNo, TCustomRDData* rdData, TRDUndoInfo* undoInfo)
{
    TRDRectItemInfo::MovingToUndoList(itemNo, rdData, undoInfo);
    // The label now belongs to the undo record, so it is tied to that record's document;
    // MovingFromUndoList ties it back.
    if (undoInfo)
        SetDocument(undoInfo->GetRDData());
}

void TRDLabelItemInfo::MovingFromUndoList(int itemNo, TCustomRDData* rdData)
{
    TRDRectItemInfo::MovingFromUndoList(itemNo, rdData);
    SetDocument(rdData);
}

bool TRDLabelItemInfo::MouseMove(int x, int y, int itemNo, TCustomRDData* rdData)
{
    TRDRectItemInfo::MouseMove(x, y, itemNo, rdData);
    // A Cursor of 0 means that the label sets none, and false tells the caller so.
    if (Cursor == 0)
        return false;
    if (rdData)
        rdData->SetParentCursor(Cursor);
    return true;
}

void TRDLabelItemInfo::Execute(TCustomRDData* rdData)
{
    // A jump is acted on by the formatted document, which overrides the slot
    // of its items; the document core has nothing to do.
    (void)rdData;
}

void TRDLabelItemInfo::ApplyStyleConversionDefault(TCustomRDData* rdData, int, int userData)
{
    // A protected label keeps its text style when the styles of the text around it are converted.
    if (ProtectTextStyleNo)
        return;
    if (rdData)
        rdData->ConvertStyleNo(TextStyleNo, ParaNo, userData);
    Measured = false;
}

void TRDLabelItemInfo::MarkStylesInUse(TRDStyleUsage& usage) const
{
    TRDRectItemInfo::MarkStylesInUse(usage);
    // The range test skips a TextStyleNo that the sheet does not have, such as a negative one or
    // one read from a damaged record.
    if (TextStyleNo >= 0 && TextStyleNo < usage.TextUsed.Count())
        usage.TextUsed.SetItem(TextStyleNo, 1);
}

void TRDLabelItemInfo::UpdateStyles(const TRDStyleMaps& maps)
{
    TRDRectItemInfo::UpdateStyles(maps);
    // A map entry is one more than the amount to subtract: style 5 with entry 3 becomes 5 + 1 - 3
    // = 3, and an entry of 1 leaves the number as it is.
    if (TextStyleNo >= 0 && TextStyleNo < maps.TextMap.Count())
        TextStyleNo = TextStyleNo + 1 - maps.TextMap[TextStyleNo];
    Measured = false;
}

void TRDLabelItemInfo::AssignProperties(const TCustomRDItemInfo& source)
{
    if (auto* s = dynamic_cast<const TRDLabelItemInfo*>(&source)) {
        TextStyleNo = s->TextStyleNo;
        Text = s->Text;
        ProtectTextStyleNo = s->ProtectTextStyleNo;
        SetMinWidth(s->FMinWidth);
        Alignment = s->Alignment;
        Cursor = s->Cursor;
        // SetMinWidth clears the flag only when the minimum changes, but text and style are new as
        // well. Document is not copied, as the copy may belong elsewhere.
        Measured = false;
    }
    TRDRectItemInfo::AssignProperties(source);
}

QByteArray TRDLabelItemInfo::SaveToHTML(TCustomRDData*, int, TRDHTMLImageContext&) const
{
    return EscapeHtmlText(StringToAnsiKeepingBytes(Text), false);
}

QByteArray TRDLabelItemInfo::SaveRTF(TCustomRDData* rdData, int, TRDRTFExportContext&) const
{
    return RtfEscapeCodePageText(StringToAnsiKeepingBytes(Text), CP_ACP, false,
                                 rdData && (rdData->GetRTFOptions() & rdrtfDuplicateUnicode));
}

QByteArray TRDLabelItemInfo::AsText(int, TCustomRDData*, bool, bool, const QString&, const QByteArray&) const
{
    return StringToAnsiKeepingBytes(Text);
}

// Draws for both screen and print. The steps build on each other: the style sets the font, the
// state then sets the colours, and the field highlight replaces the background last.
void TRDLabelItemInfo::DrawLabelText(const QRect& rect, TCanvas& canvas, const QString& text, TRDStyle* rdStyle,
                                     uint16_t state) const
{
    if (!rdStyle)
        return;
    rdStyle->ApplyStyle(canvas, TextStyleNo, TRDBiDiMode::rdbdUnspecified, state & rdisStylePixelsPerInch, nullptr,
                        false);
    TRDTextDrawStates drawState = 0;
    if (state & rdisSelected)
        drawState |= rdtsSelected;
    if (state & rdisHover)
        drawState |= rdtsHover;
    if (state & rdisControlFocused)
        drawState |= rdtsControlFocused;
    rdStyle->ApplyStyleColor(canvas, TextStyleNo, drawState, false, rdcmScreen);
    const bool selected = state & rdisSelected;
    // A selected label keeps the selection colours. With rdfhCurrent the highlight needs both the
    // current item and a focused control, so it goes away when the focus does.
    if (!selected
        && (rdStyle->FieldHighlightType == TRDFieldHighlightType::rdfhAlways
            || (rdStyle->FieldHighlightType == TRDFieldHighlightType::rdfhCurrent && (state & rdisCurrent)
                && (state & rdisControlFocused)))) {
        canvas.BrushStyle = TBrushStyle::Solid;
        canvas.BrushColor = rdStyle->FieldHighlightColor;
    }
    // A clear brush or the colour clNone means no background, and what lies below stays visible.
    if (canvas.BrushStyle != TBrushStyle::Clear && canvas.BrushColor != clNone)
        canvas.FillRect(rect);
    QPainter& painter = canvas.Painter();
    painter.save();
    painter.setFont(canvas.Font.ToQFont());
    painter.setPen(ToQColor(canvas.Font.Color));
    // Alignment shows when FMinWidth makes the rectangle wider than the text: 1 is right, 2 is
    // centred and any other value is left.
    const Qt::Alignment align = Alignment == 1   ? Qt::AlignRight
                                : Alignment == 2 ? Qt::AlignHCenter
                                                 : Qt::AlignLeft;
    // The text is not clipped, because in print the rectangle is a scaled screen width and the
    // device font may run slightly wider.
    painter.drawText(rect, static_cast<int>(align | Qt::AlignTop | Qt::TextSingleLine | Qt::TextDontClip), text);
    painter.restore();
    // Left clear, so that whatever is drawn next on this canvas does not inherit the label's
    // background.
    canvas.BrushStyle = TBrushStyle::Clear;
}

void TRDLabelItemInfo::Paint(TCanvas& canvas, int x, int y, int, uint16_t state, const TRDStyle* rdStyle,
                             const TRDDrawLineInfo*, TCustomRDData*) const
{
    MeasureLabel();
    DrawLabelText(QRect(x, y, Width, Height), canvas, Text, const_cast<TRDStyle*>(rdStyle), state);
}

void TRDLabelItemInfo::Print(TCanvas& canvas, int x, int y, TRDStyle* rdStyle, TCustomRDData* rdData,
                             const TRDItemPrintInfo& info) const
{
    MeasureLabel();
    // The rectangle is the screen measurement scaled to the device, not a new measurement of the
    // device font.
    const QRect rect(x, y, ScaleToDeviceX(Width, info.Scaling), ScaleToDeviceY(Height, info.Scaling));
    // Selection, hover and focus are not passed on, so a label prints without them even when it is
    // selected on screen.
    const uint16_t state = UseStylePixelsPerInch(rdData) ? rdisStylePixelsPerInch : 0;
    DrawLabelText(rect, canvas, GetDisplayText(rdData, info.DrawItem), rdStyle, state);
}

// Gives layout the label's size and descent. At screen resolution, or with no canvas to measure
// on, the cached values serve; for another resolution the text is measured on the target canvas,
// as glyph widths do not scale exactly with the resolution.
void TRDLabelItemInfo::OnDocWidthChange(int docWidth, TRDDrawLineInfo* drawItem, bool printing, TCanvas* canvas,
                                        TCustomRDData* rdData, const TRDResolutionInfo* scaling, int& extra,
                                        int& descent)
{
    TRDRectItemInfo::OnDocWidthChange(docWidth, drawItem, printing, canvas, rdData, scaling, extra, descent);
    const bool sameResolution = !scaling || (scaling->ScreenPpiX == scaling->DevicePpiX
                                             && scaling->ScreenPpiY == scaling->DevicePpiY);
    if (sameResolution || !canvas) {
        MeasureLabel();
        if (drawItem) {
            drawItem->Width = Width;
            drawItem->Height = Height;
        }
        descent = Descent;
        return;
    }
    TRDStyle* sheet = rdData ? rdData->GetRDStyle() : nullptr;
    // Without a style sheet there is nothing to measure, and the values set by the base class
    // stand.
    if (!sheet)
        return;
    sheet->ApplyStyle(*canvas, TextStyleNo, TRDBiDiMode::rdbdUnspecified, UseStylePixelsPerInch(rdData), nullptr,
                      false);
    const QFontMetrics metrics(canvas->Font.ToQFont(), canvas->Painter().device());
    descent = metrics.descent();
    if (drawItem) {
        drawItem->Width = metrics.horizontalAdvance(GetPrintText(rdData));
        drawItem->Height = metrics.height();
    }
}

// The order is fixed by ReadLabelLine, which reads these four lines as k 0 to 3. Labels and
// sequence fields both store them, so a line added here moves every later line in both records.
void TRDLabelItemInfo::WriteLabelLines(TRDStream& stream) const
{
    RDFWriteLine(stream, QByteArray::number(TextStyleNo));
    RDFWriteLine(stream, QByteArray::number(FMinWidth));
    RDFWriteLine(stream, QByteArray::number(Alignment));
    RDFWriteLine(stream, ProtectTextStyleNo ? "protect" : "no-protect");
}

// Reads line k of the four that WriteLabelLines writes; callers subtract the position at which the
// block starts in their record. A number that does not parse makes the result false, with the
// property left unchanged.
bool TRDLabelItemInfo::ReadLabelLine(int k, const QByteArray& line)
{
    int32_t value = 0;
    switch (k) {
    case 0:
        if (!ReadRecordDecimal(line, value))
            return false;
        TextStyleNo = value;
        return true;
    case 1:
        if (!ReadRecordDecimal(line, value))
            return false;
        SetMinWidth(value);
        return true;
    case 2:
        if (!ReadRecordDecimal(line, value))
            return false;
        Alignment = static_cast<uint8_t>(value);
        return true;
    // Anything other than the exact word counts as not protected, so this line cannot fail.
    default: ProtectTextStyleNo = line == "protect"; return true;
    }
}

void TRDLabelItemInfo::SaveRDF(TRDStream& stream, TCustomRDData* rdData, int, int paraNo, const QByteArray& name,
                               bool forceContinuePara, int) const
{
    // The 6 stands for the text, the four label lines and the name; it must change together with
    // the lines written below.
    RDFWriteItemHeader(stream, rdData, StyleNo, GetRDFExtraPropertyCount() + 6, forceContinuePara ? -1 : paraNo,
                       ForcedOptions(ItemOptions, forceContinuePara), 0, Tag, SaveRDFHeaderTail(rdData));
    RDFWriteLine(stream, StringToAnsiKeepingBytes(Text));
    WriteLabelLines(stream);
    RDFWriteLine(stream, name);
    SaveRDFExtraProperties(stream);
}

bool TRDLabelItemInfo::ReadRDFLine(const QByteArray& line, TCustomRDData* rdData, int, int lineNo, int,
                                   QByteArray& name, int&, int&)
{
    switch (lineNo) {
    case 0: Text = AnsiToStringKeepingBytes(line); return true;
    case 1:
    case 2:
    case 3:
    case 4: return ReadLabelLine(lineNo - 1, line);
    case 5:
        name = line;
        // The document is set only after text, style and minimum width have been read, the values
        // its size depends on.
        SetDocument(rdData);
        return true;
    default: ReadRDFExtraLine(line); return true;
    }
}

// Sequence fields.

TRDSeqItemInfo::TRDSeqItemInfo(TCustomRDData* rdData) : TRDLabelItemInfo(rdData)
{
    StyleNo = SeqStyleNo;
    SeqName = QStringLiteral("trichdoc");
}

TRDSeqItemInfo::TRDSeqItemInfo(TCustomRDData* rdData, const QString& seqName, TRDSeqType numberType,
                               int textStyleNo, int startFrom, bool reset)
    : TRDLabelItemInfo(rdData, QString(), textStyleNo)
{
    // Set again because the label constructor has already stored LabelStyleNo.
    StyleNo = SeqStyleNo;
    StartFrom = startFrom;
    Reset = reset;
    // An empty name would leave the field without a sequence to count in, so it falls back to the
    // same name as in the other constructor.
    SeqName = seqName.isEmpty() ? QStringLiteral("trichdoc") : seqName;
    NumberType = numberType;
}

// Turns a counter value into the shown text in two steps: the number in its numbering type, then
// the format around it. A type without a case here gives an empty number, so only the text of the
// format remains.
QString TRDSeqItemInfo::GetNumberText(int number) const
{
    QString s;
    switch (GetNumberType()) {
    case TRDSeqType::rdseqDecimal: s = QString::number(number); break;
    case TRDSeqType::rdseqLowerAlpha: s = AlphaNumeral(number).toLower(); break;
    case TRDSeqType::rdseqUpperAlpha: s = AlphaNumeral(number); break;
    // Roman numerals past the classical 3999 would grow by a letter a
    // thousand (a start value from a file may be near 2^31): decimal then.
    case TRDSeqType::rdseqLowerRoman:
        s = number > MaxRomanNumber ? QString::number(number) : RomanNumeral(number).toLower();
        break;
    case TRDSeqType::rdseqUpperRoman:
        s = number > MaxRomanNumber ? QString::number(number) : RomanNumeral(number);
        break;
    default: break;
    }
    if (FormatString.isEmpty())
        return s;
    // The usual format, one plain %s and no other directive, is filled in
    // directly: renumbering runs for every field a read or an edit touches.
    const qsizetype at = FormatString.indexOf(u'%');
    // With the format (%s) and the number iv, at is 1: the left part is the opening bracket,
    // mid(3) the closing one, and the result is (iv). A percent sign at the very end, or a second
    // one anywhere after the directive, takes the slower way below.
    if (at >= 0 && at + 1 < FormatString.size() && (FormatString[at + 1] == u's' || FormatString[at + 1] == u'S') &&
        FormatString.indexOf(u'%', at + 2) < 0) {
        QString text;
        // The 2 is the length of the directive that the number replaces.
        text.reserve(FormatString.size() - 2 + s.size());
        text.append(QStringView(FormatString).left(at)).append(s).append(QStringView(FormatString).mid(at + 2));
        return text;
    }
    // Formats come from files: one that the formatter refuses, or that asks
    // for a field wider than a marker may have, shows itself.
    if (!RDFormatFieldsBounded(FormatString.toUtf8()))
        return FormatString;
    try {
        return RDFormat(FormatString, {s});
    } catch (const ERichDocError&) {
        return FormatString;
    }
}

// Has to run after each change of Counter, number type or format, since none of them alters Text
// by itself.
void TRDSeqItemInfo::UpdateText()
{
    Text = GetNumberText(Counter);
    Measured = false;
}

// Counter is not copied, as it depends on the field's place in its document. The base copies Text,
// so the copy shows the source's number until UpdateText runs.
void TRDSeqItemInfo::AssignProperties(const TCustomRDItemInfo& source)
{
    if (auto* s = dynamic_cast<const TRDSeqItemInfo*>(&source)) {
        NumberType = s->NumberType;
        StartFrom = s->StartFrom;
        Reset = s->Reset;
        SeqName = s->SeqName;
        FormatString = s->FormatString;
    }
    TRDLabelItemInfo::AssignProperties(source);
}

void TRDSeqItemInfo::MovingToUndoList(int itemNo, TCustomRDData* rdData, TRDUndoInfo* undoInfo)
{
    TRDLabelItemInfo::MovingToUndoList(itemNo, rdData, undoInfo);
    // A field in the undo list must not take part in the numbering of the fields that remain;
    // MovingFromUndoList enters it again by its item number.
    if (rdData)
        rdData->RemoveSeqItemFromList(this, false);
}

void TRDSeqItemInfo::MovingFromUndoList(int itemNo, TCustomRDData* rdData)
{
    TRDLabelItemInfo::MovingFromUndoList(itemNo, rdData);
    if (rdData)
        rdData->AddSeqItemToList(itemNo);
}

// Writes a SEQ field: an instruction from which a word processor can count again, and the present
// Text as its result. FormatString does not go into the instruction and shows only in the result.
QByteArray TRDSeqItemInfo::SaveRTF(TCustomRDData* rdData, int, TRDRTFExportContext&) const
{
    const bool duplicateUnicode = rdData && (rdData->GetRTFOptions() & rdrtfDuplicateUnicode);
    QByteArray numbering;
    switch (NumberType) {
    // A backslash inside a field instruction is doubled in RTF and doubled once more for the C++
    // literal, which makes four. Decimal numbering needs no switch.
    case TRDSeqType::rdseqLowerAlpha: numbering = "\\\\*alphabetic"; break;
    case TRDSeqType::rdseqUpperAlpha: numbering = "\\\\*ALPHABETIC"; break;
    case TRDSeqType::rdseqLowerRoman: numbering = "\\\\*roman"; break;
    case TRDSeqType::rdseqUpperRoman: numbering = "\\\\*ROMAN"; break;
    default: break;
    }
    // The switch restarts the sequence at StartFrom; without Reset the field simply counts on and
    // StartFrom is not exported.
    const QByteArray reset = Reset ? " \\\\r " + QByteArray::number(StartFrom) : QByteArray();
    return "{\\field{\\*\\fldinst {SEQ "
           + RtfEscapeCodePageText(StringToAnsiKeepingBytes(SeqName), CP_ACP, false, duplicateUnicode) + numbering
           + reset + " \\\\* MERGEFORMAT }}{\\fldrslt {"
           + RtfEscapeCodePageText(StringToAnsiKeepingBytes(Text), CP_ACP, false, duplicateUnicode) + "}}}";
}

void TRDSeqItemInfo::SaveRDF(TRDStream& stream, TCustomRDData* rdData, int, int paraNo, const QByteArray& name,
                             bool forceContinuePara, int) const
{
    // The 10 stands for four sequence lines, four label lines, the name and the format. Text is
    // not stored, as UpdateText builds it from the counter.
    RDFWriteItemHeader(stream, rdData, StyleNo, GetRDFExtraPropertyCount() + 10, forceContinuePara ? -1 : paraNo,
                       ForcedOptions(ItemOptions, forceContinuePara), 0, Tag, SaveRDFHeaderTail(rdData));
    RDFWriteLine(stream, StringToAnsiKeepingBytes(SeqName));
    RDFWriteLine(stream, QByteArray::number(static_cast<int>(NumberType)));
    RDFWriteLine(stream, Reset ? "1" : "0");
    RDFWriteLine(stream, QByteArray::number(StartFrom));
    WriteLabelLines(stream);
    RDFWriteLine(stream, name);
    RDFWriteLine(stream, StringToAnsiKeepingBytes(FormatString));
    SaveRDFExtraProperties(stream);
}

bool TRDSeqItemInfo::ReadRDFLine(const QByteArray& line, TCustomRDData* rdData, int, int lineNo, int,
                                 QByteArray& name, int&, int&)
{
    int32_t value = 0;
    switch (lineNo) {
    case 0: SeqName = AnsiToStringKeepingBytes(line); return true;
    case 1:
        if (!ReadRecordDecimal(line, value))
            return false;
        NumberType = static_cast<TRDSeqType>(value);
        return true;
    // Any line but 0 counts as a reset, so this one cannot fail, unlike the numbers around it.
    case 2: Reset = line != "0"; return true;
    case 3:
        if (!ReadRecordDecimal(line, value))
            return false;
        StartFrom = value;
        return true;
    case 4:
    case 5:
    case 6:
    case 7: return ReadLabelLine(lineNo - 4, line);
    case 8:
        name = line;
        SetDocument(rdData);
        return true;
    // The format follows the name, so the document is already set when it arrives; lines from 10
    // on are extra properties.
    case 9: FormatString = AnsiToStringKeepingBytes(line); return true;
    default: ReadRDFExtraLine(line); return true;
    }
}
