// Writing documents as RDF.

#include <algorithm>
#include <charconv>

#include <QtCore/QtEndian>

#include "AnsiText.h"
#include "document/CRDData.h"
#include "document/RDBack.h"
#include "document/RDDocParams.h"
#include "document/RDFDocIO.h"
#include "core/RDFStream.h"
#include "styles/RDStyleStream.h"

// The layout block.

QByteArray TRDLayoutInfo::SaveToBytes(bool ownRoot) const
{
    // The body is built first because the header in front of it carries its size. With margins and
    // marker fields both present it takes 25 + 16 = 41 bytes, so the whole block is 49.
    QByteArray body;
    auto put = [&](int32_t v) {
        char b[4];
        qToLittleEndian(v, b);
        body.append(b, 4);
    };
    if (ownRoot) {
        for (int32_t v : {LeftMargin, RightMargin, TopMargin, BottomMargin, MinTextWidth, MaxTextWidth})
            put(v);
        body.append(static_cast<char>(BiDiMode));
    }
    // These 16 bytes are left out when neither end is cut. LoadFromBytes recognises their absence
    // by finding nothing left in the body.
    if (FirstParaAborted || LastParaAborted) {
        put(FirstParaAborted ? 1 : 0);
        put(LastParaAborted ? 1 : 0);
        put(FirstMarkerListNo);
        put(FirstMarkerLevel);
    }
    QByteArray block;
    char b[4];
    // Form 0 promises the 25 bytes of margins, widths and direction at the start of the body; form
    // 1 means they are absent.
    qToLittleEndian<int32_t>(ownRoot ? 0 : 1, b);
    block.append(b, 4);
    qToLittleEndian<int32_t>(static_cast<int32_t>(body.size()), b);
    block.append(b, 4);
    return block + body;
}

void TRDLayoutInfo::LoadFromBytes(const QByteArray& data)
{
    // Reads without a bounds check, so each use must come after a test that the four bytes are
    // there.
    auto get = [&](qsizetype at) { return qFromLittleEndian<int32_t>(data.constData() + at); };
    if (data.size() < 8)
        throw ERichDocError("Invalid RDF format");
    const int32_t form = get(0);
    const int32_t size = get(4);
    // Comparing with data.size() - 8 avoids adding to a size that came from the data. Bytes after
    // the declared body are accepted and ignored.
    if (size < 0 || size > data.size() - 8 || (form != 0 && form != 1))
        throw ERichDocError("Invalid RDF format");
    qsizetype at = 8;
    if (form == 0) {
        // Six 4-byte numbers and one direction byte make 25.
        if (size < 25)
            throw ERichDocError("Invalid RDF format");
        // The viewer adds margins and widths up: bounded, as they come from
        // anywhere.
        const auto extent = [&](qsizetype i) { return std::clamp(get(i), 0, RDFMaxLayoutExtent); };
        LeftMargin = extent(at);
        RightMargin = extent(at + 4);
        TopMargin = extent(at + 8);
        BottomMargin = extent(at + 12);
        MinTextWidth = extent(at + 16);
        MaxTextWidth = extent(at + 20);
        const auto bidi = static_cast<uint8_t>(data[at + 24]);
        BiDiMode = bidi <= 2 ? static_cast<TRDBiDiMode>(bidi) : TRDBiDiMode::rdbdUnspecified;
        at += 25;
    }
    // The end follows from the declared size, not from the data. For form 0 and size 41, end is 49
    // and at is 33, which leaves exactly the 16 marker bytes. A rest of 0 leaves the marker fields
    // as they were, 1 to 15 is refused, and anything beyond 16 is ignored.
    const qsizetype end = 8 + size;
    if (end - at >= 16) {
        FirstParaAborted = get(at) != 0;
        LastParaAborted = get(at + 4) != 0;
        FirstMarkerListNo = get(at + 8);
        FirstMarkerLevel = get(at + 12);
    } else if (end != at) {
        throw ERichDocError("Invalid RDF format");
    }
    // Set last, so a block refused above does not count as loaded, even if some fields were
    // already assigned.
    Loaded = true;
}

// Header pieces.

// A document's names keep their bytes (what it read back compares them so).
QByteArray RDFParaStyleToString(TCustomRDData* rdData, int paraNo)
{
    // Without a style sheet there are no names to look up, so the plain number is written whatever
    // the options say.
    TRDStyle* sheet = rdData->GetRDStyle();
    if (!sheet)
        return QByteArray::number(paraNo);
    return RDFStyleField(sheet->ParaStyles(), (rdData->GetRDFOptions() & rdfoUseStyleNames) != 0, paraNo,
                         [](const QString& name) { return StringToAnsiKeepingBytes(name); });
}

QByteArray RDFTextStyleToString(TCustomRDData* rdData, int styleNo)
{
    TRDStyle* sheet = rdData->GetRDStyle();
    if (!sheet)
        return QByteArray::number(styleNo);
    return RDFStyleField(sheet->TextStyles(), (rdData->GetRDFOptions() & rdfoUseStyleNames) != 0, styleNo,
                         [](const QString& name) { return StringToAnsiKeepingBytes(name); });
}

// Writes the seven-part header line of an item. lineCount must equal the number of lines the
// caller writes after it. Only the low four bits of options reach the stream, and the tail is
// appended as given, after a space even when it is empty.
void RDFWriteItemHeader(TRDStream& stream, TCustomRDData* rdData, int styleNo, int lineCount, int paraNo,
                        uint8_t options, int dataMode, const TRDTag& tag, const QByteArray& tail)
{
    const bool tagsArePChars = rdData->GetOptions() & rdoTagsArePChars;
    RDFWriteLine(stream, QByteArray::number(styleNo) + ' ' + QByteArray::number(lineCount) + ' '
                             + RDFParaStyleToString(rdData, paraNo) + ' ' + QByteArray::number(options & 15) + ' '
                             + QByteArray::number(dataMode) + ' ' + RDFTagToString(tagsArePChars, tag) + ' ' + tail);
}

// The writer.

class TRDFWriter {
public:
    // The options are copied once here, so Binary() gives the same answer for the whole write. The
    // style name helpers ask the document again on each call, so its options must not change while
    // a writer is at work.
    TRDFWriter(TCustomRDData* doc, TRDStream& stream, int scope)
        : FDoc(doc), FStream(stream), FScope(scope), FOptions(doc->GetRDFOptions()),
          FTagsArePChars(doc->GetOptions() & rdoTagsArePChars)
    {
    }

    // The single entry point; the private methods rely on the order in which it calls them.
    void Write(TRDLayoutInfo* layoutInfo, TRDBackground* background, TColor color);

private:
    bool Binary() const { return FOptions & rdfoSaveBinary; }
    void WriteObjectLine(const QByteArray& bytes);
    void WriteStyleTable(int kind);
    void WriteCheckpoint(const TRDCPInfo& cp);
    void WriteTextHeader(const TCustomRDItemInfo& first, int count, int paraNo, uint8_t options, bool unicode);
    void FlushGroup();
    void WriteRange(const TRDSaveRange& range);
    void WritePartItem(int itemNo, int partCode);
    void WriteTextPart(int itemNo, int startOffs, int endOffs);
    bool CanJoinGroup(int itemNo) const;

    TCustomRDData* FDoc;
    TRDStream& FStream;
    // Scope 1 leaves out background and layout and may hand over to a chosen sub-document. Scope 2
    // leaves out the document properties and notes in the layout info which paragraphs are cut.
    int FScope;
    TRDFOptions FOptions;
    bool FTagsArePChars;
    // Numbers of successive text items waiting to share one header. Nothing of them is in the
    // stream yet, so FlushGroup must run before any other item is written.
    std::vector<int> FGroup;
    // Paragraph number for the header of the group, or -1 when its first item continues the
    // paragraph before it.
    int FGroupParaNo = 0;
    // Set once a paragraph's marker was written ahead of a range that starts later in that
    // paragraph. The next item written must then continue that paragraph, and it clears the flag.
    bool FMarkerBefore = false;
};

void TRDFWriter::WriteObjectLine(const QByteArray& bytes)
{
    // The header written before this must announce the same form: data mode 2 for a binary block,
    // 0 for a hex line.
    if (Binary()) {
        RDFWriteBinaryBlock(FStream, bytes);
    } else {
        QByteArray hex;
        RDFStringToHex(bytes, hex);
        RDFWriteLine(FStream, hex);
    }
}

// Writes one style table as an extra data record, with kind as the last number of its header: 1
// for text styles, 2 for paragraph styles, any other value for list styles. Does nothing without a
// style sheet.
void TRDFWriter::WriteStyleTable(int kind)
{
    TRDStyle* sheet = FDoc->GetRDStyle();
    if (!sheet)
        return;
    RDFWriteLine(FStream, QByteArray::number(RDFExtraDataRecord) + " 2 0 0 " + QByteArray::number(Binary() ? 2 : 0)
                              + " 0 " + QByteArray::number(kind));
    // The header announces two lines: this empty one and the data. In a background record the same
    // place holds the image's class name.
    RDFWriteLine(FStream, QByteArray());
    QByteArray table;
    if (kind == 1) {
        table = SaveStylesToBytes(sheet->TextStyles());
    } else if (kind == 2) {
        table = SaveStylesToBytes(sheet->ParaStyles());
    } else {
        // List levels with pictures reach the document while they are written.
        sheet->ListStyles().StreamingData = [doc = FDoc](int tag) { return doc->DoRDFImageListNeeded(tag); };
        try {
            table = SaveStylesToBytes(sheet->ListStyles());
        } catch (...) {
            // The callback holds a bare pointer to the document, so it must leave the sheet on
            // failure as well as on success.
            sheet->ListStyles().StreamingData = nullptr;
            throw;
        }
        sheet->ListStyles().StreamingData = nullptr;
    }
    WriteObjectLine(table);
}

// A checkpoint has no link to its item in the stream other than its place, so callers write it
// directly before the item it belongs to.
void TRDFWriter::WriteCheckpoint(const TRDCPInfo& cp)
{
    RDFWriteLine(FStream, QByteArray::number(RDFCheckpointRecord) + " 1 0 0 0 "
                              + RDFTagToString(FTagsArePChars, cp.Tag) + ' '
                              + QByteArray::number(cp.RaiseEvent ? 1 : 0) + ' ' + QByteArray::number(cp.Sticky ? 1 : 0));
    RDFWriteLine(FStream, StringToAnsiKeepingBytes(cp.Name));
}

void TRDFWriter::WriteTextHeader(const TCustomRDItemInfo& first, int count, int paraNo, uint8_t options, bool unicode)
{
    // Mode 3 marks Unicode text written as hex. In a binary save the text goes out as it is and
    // the mode stays 0.
    const int dataMode = unicode && !Binary() ? 3 : 0;
    // The short way holds only while every field is a number: no style names, no string tags and
    // no hint.
    if (!(FOptions & rdfoUseStyleNames) && !FTagsArePChars && first.Hint.isEmpty()) {
        // The common header, built without allocating.
        // Six numbers of at most 11 characters and their separators fit.
        char line[96];
        char* p = line;
        // Two bytes are held back for the line end. If a number did not fit, to_chars would return
        // end, and the two writes below would still stay inside the array.
        char* const end = line + sizeof(line) - 2;
        auto put = [&](char c) {
            if (p < end)
                *p++ = c;
        };
        auto number = [&](int value) {
            p = std::to_chars(p, end, value).ptr;
            put(' ');
        };
        number(first.StyleNo);
        number(count);
        number(paraNo);
        number(options & 15);
        number(dataMode);
        p = std::to_chars(p, end, first.Tag.Int).ptr;
        p[0] = '\r';
        p[1] = '\n';
        p += 2;
        // Two items of style 0 in paragraph 0, with options and tag 0, give "0 2 0 0 0 0" and the
        // line end, 13 bytes.
        FStream.WriteBuffer(line, p - line);
        return;
    }
    QByteArray line = RDFTextStyleToString(FDoc, first.StyleNo) + ' ' + QByteArray::number(count) + ' '
                      + RDFParaStyleToString(FDoc, paraNo) + ' ' + QByteArray::number(options & 15) + ' '
                      + QByteArray::number(dataMode) + ' ' + RDFTagToString(FTagsArePChars, first.Tag);
    // The hint comes after the tag and is quoted; without one the line ends at the tag, with no
    // trailing space.
    if (!first.Hint.isEmpty())
        line += ' ' + RDFQuoted(StringToAnsiKeepingBytes(first.Hint));
    RDFWriteLine(FStream, line);
}

// All items of a group are described by the header of the first, so whatever that header states
// must be equal. A later item must also start its own paragraph and have no checkpoint, as
// FlushGroup writes only the first item's. A group with paragraph number -1 takes no further
// items, since that number would apply to each of them.
bool TRDFWriter::CanJoinGroup(int itemNo) const
{
    if (FGroup.empty())
        return false;
    const TCustomRDItemInfo* item = FDoc->ItemAt(itemNo);
    const TCustomRDItemInfo* first = FDoc->ItemAt(FGroup.front());
    return item->StyleNo >= 0 && first->StyleNo >= 0 && item->StyleNo == first->StyleNo
           && item->ParaNo == first->ParaNo && (item->ItemOptions & 15) == (first->ItemOptions & 15)
           && SameTags(item->Tag, first->Tag, FTagsArePChars) && item->Hint == first->Hint && !item->Checkpoint
           && !item->ContinuesPara() && FGroupParaNo != -1;
}

void TRDFWriter::FlushGroup()
{
    if (FGroup.empty())
        return;
    const TCustomRDItemInfo* first = FDoc->ItemAt(FGroup.front());
    if (first->Checkpoint)
        WriteCheckpoint(*first->Checkpoint);
    const bool unicode = first->ItemOptions & rdioUnicode;
    const bool hex = unicode && !Binary();
    size_t from = 0;
    // After a marker the first text gets a header of its own with paragraph -1 and the continuing
    // flag. The break flags are cleared because the text no longer opens the paragraph in the
    // stream.
    if (FMarkerBefore) {
        const uint8_t options = (first->ItemOptions | rdioContinuesPara) & ~(rdioPageBreakBefore | rdioLineBreakBefore);
        WriteTextHeader(*first, 1, -1, options, unicode);
        RDFWriteTextLine(FStream, FDoc->TextOfItem(FGroup.front()), unicode, hex);
        from = 1;
        FMarkerBefore = false;
    }
    // When the only item of the group was written after the marker, nothing remains, and a header
    // with count 0 is avoided.
    if (from < FGroup.size()) {
        WriteTextHeader(*first, static_cast<int>(FGroup.size() - from), FGroupParaNo, first->ItemOptions, unicode);
        for (size_t k = from; k < FGroup.size(); ++k)
            RDFWriteTextLine(FStream, FDoc->TextOfItem(FGroup[k]), unicode, hex);
    }
    FGroup.clear();
}

// Writes the text between two offsets of one item as a record of its own. It goes straight to the
// stream, so FGroup must be empty when it is called.
void TRDFWriter::WriteTextPart(int itemNo, int startOffs, int endOffs)
{
    const TCustomRDItemInfo* item = FDoc->ItemAt(itemNo);
    // The checkpoint stands before the item's first character, so a part that starts further in
    // does not include it.
    const bool atStart = startOffs <= FDoc->StartOffsetOf(itemNo);
    if (atStart && item->Checkpoint)
        WriteCheckpoint(*item->Checkpoint);
    TRDStyle* sheet = FDoc->GetRDStyle();
    const int effective = FDoc->EffectiveStyleNo(*item);
    // Either the item or its effective text style can make the text Unicode; the flag is then
    // added to the options so that both agree.
    const bool unicode = (item->ItemOptions & rdioUnicode) || (sheet && sheet->TextStyles().TextStyleAt(effective)->Unicode);
    uint8_t options = item->ItemOptions;
    if (unicode)
        options |= rdioUnicode;
    // A part cut at its start, or an item that continues its paragraph, is written with -1. Scope
    // 2 keeps the real paragraph number, as the cut is recorded in FirstParaAborted instead.
    const int paraNo = (!atStart || item->ContinuesPara()) && !(FScope == 2) ? -1 : item->ParaNo;
    WriteTextHeader(*item, 1, paraNo, options, unicode);
    const QByteArray& text = FDoc->TextOfItem(itemNo);
    // CharCopy takes a length, not an end: offsets 3 to 7 ask for 4 characters.
    const QByteArray part = CharCopy(text, startOffs, endOffs - startOffs, item->ItemOptions);
    RDFWriteTextLine(FStream, part, unicode, unicode && !Binary());
    // A marker written before the part: the part continued its paragraph,
    // the items after it keep their own paragraph starts.
    FMarkerBefore = false;
}

// The order is version, background, style tables and properties, layout, then the items. Several
// paths return early once the header records are out, so whatever each save needs has to come
// before them.
void TRDFWriter::Write(TRDLayoutInfo* layoutInfo, TRDBackground* background, TColor color)
{
    RDFWriteLine(FStream, QByteArray::number(RDFVersionRecord) + ' ' + QByteArray::number(RDFVersion) + ' '
                              + QByteArray::number(RDFSubVersion));
    if (FScope != 1 && (FOptions & rdfoSaveBack) && background) {
        const QByteArray tail = QByteArray::number(static_cast<int>(background->Style)) + ' ' + QByteArray::number(color);
        const TGraphic* image = background->GetImage();
        // Without a usable image the record announces no lines, but the tail still carries the
        // background style and colour.
        if (!image || image->SaveToStream().isEmpty() || background->Style == TBackgroundStyle::bsNoBitmap) {
            RDFWriteLine(FStream, QByteArray::number(RDFBackgroundRecord) + " 0 -1 0 0 0 " + tail);
        } else {
            RDFWriteLine(FStream, QByteArray::number(RDFBackgroundRecord) + " 2 0 0 "
                                      + QByteArray::number(Binary() ? 2 : 0) + " 0 " + tail);
            RDFWriteLine(FStream, image->ClassName().toLatin1());
            WriteObjectLine(image->SaveToStream());
        }
    }
    // A document that is not its own root writes neither paragraph and list style tables nor
    // margins; SaveToBytes gets the same flag.
    const bool ownRoot = FDoc->GetRootData() == FDoc;
    if ((FDoc->GetControlFlags() & rdcfMainDocument) || FScope == 1) {
        if (FOptions & rdfoSaveTextStyles)
            WriteStyleTable(1);
        if ((FOptions & rdfoSaveParaStyles) && ownRoot) {
            WriteStyleTable(2);
            WriteStyleTable(4);
        }
        if ((FOptions & rdfoSaveDocProperties) && FScope != 2) {
            QStringList* properties = FDoc->GetDocProperties();
            if (properties && !properties->isEmpty()) {
                RDFWriteLine(FStream, QByteArray::number(RDFExtraDataRecord) + ' '
                                          + QByteArray::number(properties->size()) + " 0 0 0 0 5");
                // The header announced one line per property, so line breaks inside a property are
                // encoded to keep that count true.
                for (const QString& p : *properties)
                    RDFWriteLine(FStream, RDFEncodeLineBreaks(StringToAnsiKeepingBytes(p)));
            }
            // The record of kind 7 is written even without parameters, then with a count of 0.
            // Otherwise StoredValueCount has to match the lines WriteRDFLines puts out.
            TRDDocParameters* params = FDoc->GetDocParameters(false);
            const int lines = params ? params->StoredValueCount() : 0;
            RDFWriteLine(FStream,
                         QByteArray::number(RDFExtraDataRecord) + ' ' + QByteArray::number(lines) + " 0 0 0 0 7");
            if (params)
                params->WriteRDFLines(FStream);
        }
    }
    TRDSaveRange range;
    FDoc->GetSaveRange(FScope, range);
    // This has to happen before the layout block is written below, because SaveToBytes stores the
    // flags and marker fields set here.
    if (FScope == 2 && layoutInfo && range.StartItemNo >= 0 && range.EndItemNo >= range.StartItemNo) {
        const int s = range.StartItemNo;
        layoutInfo->FirstParaAborted = range.StartOffs > FDoc->StartOffsetOf(s) || !FDoc->StartsParagraph(s);
        const int e = range.EndItemNo;
        // The last paragraph is cut if the range stops inside its last item, or if the next item
        // still belongs to that paragraph. At the very end of the document there is no next item
        // to test.
        layoutInfo->LastParaAborted = range.EndOffs < FDoc->EndOffsetOf(e)
                                      || (e + 1 < FDoc->ItemCount() && !FDoc->StartsParagraph(e + 1));
        if (layoutInfo->FirstParaAborted)
            FDoc->FillLayoutMarkerInfo(*layoutInfo, s);
        FDoc->SaveMarkerStateBefore(FStream, s, Binary());
    }
    if (FScope != 1 && (FOptions & rdfoSaveLayout) && layoutInfo) {
        RDFWriteLine(FStream,
                     QByteArray::number(RDFExtraDataRecord) + " 2 0 0 " + QByteArray::number(Binary() ? 2 : 0) + " 0 3");
        RDFWriteLine(FStream, QByteArray());
        QByteArray block = layoutInfo->SaveToBytes(ownRoot);
        WriteObjectLine(block);
    }
    if (FScope == 1)
        if (TCustomRDData* chosen = FDoc->GetChosenSubData()) {
            // The sub-document writes itself through a writer of its own, which begins with
            // another version record. None of this document's items follow.
            chosen->SaveRDF(FStream, 1, nullptr, nullptr, clNone);
            return;
        }
    if (range.NestedItem) {
        // The selection lies inside one item that holds documents.
        if (RDFSaveNestedSelection)
            range.NestedItem->SaveRDFSelection(FStream, FDoc, range.NestedItem->ParaNo);
        return;
    }
    if (range.StartItemNo == -1 || range.EndItemNo < range.StartItemNo)
        return;
    // A single text item cut at either end is handled here because WriteRange looks for a cut end
    // only in a last item that is not also the first.
    if (range.StartItemNo == range.EndItemNo && FDoc->ItemAt(range.StartItemNo)->StyleNo >= 0
        && (range.StartOffs > FDoc->StartOffsetOf(range.StartItemNo)
            || range.EndOffs < FDoc->EndOffsetOf(range.StartItemNo))) {
        WriteTextPart(range.StartItemNo, range.StartOffs, range.EndOffs);
        return;
    }
    // Items selected only in part inside (cells of a table) write that part
    // themselves, told which end they are by the part codes.
    int lastPartItem = -1;
    if (range.FirstPartCode != 0) {
        WritePartItem(range.StartItemNo, range.FirstPartCode);
        // The item is done, so the range moves past it, and the offset is reset to the next item's
        // start so that WriteRange does not take that item as cut.
        ++range.StartItemNo;
        if (range.StartItemNo < FDoc->ItemCount())
            range.StartOffs = FDoc->StartOffsetOf(range.StartItemNo);
    }
    // If the first step used up the only item, this is skipped: with start and end both 4, start
    // is now 5 and the item is not written twice.
    if (range.LastPartCode != 0 && range.EndItemNo >= range.StartItemNo) {
        lastPartItem = range.EndItemNo;
        --range.EndItemNo;
        if (range.EndItemNo >= 0)
            range.EndOffs = FDoc->EndOffsetOf(range.EndItemNo);
    }
    // With items 4 and 5 both partial the range is now 5 to 4, and WriteRange returns at once. The
    // last partial item follows it to keep document order.
    WriteRange(range);
    if (lastPartItem >= 0)
        WritePartItem(lastPartItem, range.LastPartCode);
}

void TRDFWriter::WritePartItem(int itemNo, int partCode)
{
    const TCustomRDItemInfo* item = FDoc->ItemAt(itemNo);
    if (item->Checkpoint)
        WriteCheckpoint(*item->Checkpoint);
    item->SaveRDF(FStream, FDoc, itemNo, item->ContinuesPara() ? -1 : item->ParaNo, FDoc->TextOfItem(itemNo), false,
                  partCode);
}

void TRDFWriter::WriteRange(const TRDSaveRange& range)
{
    const int first = range.StartItemNo;
    const int last = range.EndItemNo;
    if (last < first)
        return;
    // A selection that begins after a paragraph's marker still gets that marker, so the text keeps
    // its list formatting.
    if (FScope == 1) {
        const int paraStart = FDoc->FirstItemOfPara(first);
        if (paraStart != first && FDoc->ItemAt(paraStart)->StyleNo == MarkerStyleNo) {
            const TCustomRDItemInfo* marker = FDoc->ItemAt(paraStart);
            marker->SaveRDF(FStream, FDoc, paraStart, marker->ParaNo, FDoc->TextOfItem(paraStart), false, 0);
            FMarkerBefore = true;
        }
    }
    int lastPartEnd = -1;
    for (int i = first; i <= last; ++i) {
        const TCustomRDItemInfo* item = FDoc->ItemAt(i);
        // In scope 2 a first text item goes this way even when whole, because WriteTextPart then
        // keeps its paragraph number.
        if (i == first && item->StyleNo >= 0 && (range.StartOffs > FDoc->StartOffsetOf(i) || FScope == 2)) {
            const int end = (i == last) ? range.EndOffs : FDoc->EndOffsetOf(i);
            WriteTextPart(i, range.StartOffs, end);
            continue;
        }
        // The selection starts behind an item that is not text, so that item is not part of it.
        if (i == first && range.StartOffs > FDoc->StartOffsetOf(i))
            continue;
        // Only remembered here, since the waiting group has to be written before this part.
        if (i == last && i != first && item->StyleNo >= 0 && range.EndOffs < FDoc->EndOffsetOf(i)) {
            lastPartEnd = range.EndOffs;
            break;
        }
        if (i != first && CanJoinGroup(i)) {
            FGroup.push_back(i);
            continue;
        }
        // The item does not fit the group, so the waiting texts go out first to keep document
        // order.
        FlushGroup();
        if (item->StyleNo >= 0) {
            FGroup.push_back(i);
            FGroupParaNo = item->ContinuesPara() ? -1 : item->ParaNo;
            continue;
        }
        // An end offset of 0 lies in front of an item that is not text, so the item is left out.
        if (i == last && range.EndOffs == 0)
            break;
        if (item->Checkpoint)
            WriteCheckpoint(*item->Checkpoint);
        item->SaveRDF(FStream, FDoc, i, item->ContinuesPara() ? -1 : item->ParaNo, FDoc->TextOfItem(i), FMarkerBefore,
                      0);
        FMarkerBefore = false;
    }
    FlushGroup();
    if (lastPartEnd >= 0) {
        // The last item starts inside the range, so its part runs from its start offset to the
        // remembered end.
        WriteTextPart(last, FDoc->StartOffsetOf(last), lastPartEnd);
    } else if (last == FDoc->ItemCount() - 1 && range.EndOffs >= FDoc->EndOffsetOf(last) && FDoc->PendingCP) {
        // This checkpoint stands behind the last item and belongs to none, so it is written only
        // when the range reaches the very end of the document.
        WriteCheckpoint(*FDoc->PendingCP);
    }
}

bool TCustomRDData::SaveRDFToStream(TRDStream& stream, bool selectionOnly, TRDLayoutInfo* layoutInfo,
                                    TRDBackground* background, TColor color)
{
    return SaveRDF(stream, SaveScopeOf(selectionOnly), layoutInfo, background, color);
}

bool TCustomRDData::SaveRDF(TRDStream& stream, int scope, TRDLayoutInfo* layoutInfo, TRDBackground* background,
                            TColor color)
{
    // An empty document counts as saved but leaves the stream untouched, without even a version
    // record.
    if (ItemCount() == 0)
        return true;
    try {
        TRDFWriter writer(this, stream, scope);
        writer.Write(layoutInfo, background, color);
        return true;
    } catch (const std::exception&) {
        // What was written before the failure stays in the stream; the caller learns of it only
        // through the result.
        return false;
    }
}

// Writes the active document as a block preceded by its length in bytes. The length is known only
// afterwards, so the stream must allow moving back to fill it in.
bool TCustomRDData::SaveRDFBlock(TRDStream& stream)
{
    const int64_t start = stream.Position();
    const int32_t placeholder = 0;
    stream.WriteBuffer(&placeholder, 4);
    const TRDFOptions options = GetRDFOptions();
    // The background is switched off only for this save; the saved options are put back on both
    // ways out.
    if (options & rdfoSaveBack)
        SetRDFOptions(options & ~rdfoSaveBack);
    bool result = false;
    try {
        result = GetActiveData()->SaveRDFToStream(stream, false, nullptr, nullptr, clNone);
    } catch (...) {
        SetRDFOptions(options);
        throw;
    }
    SetRDFOptions(options);
    const int64_t end = stream.Position();
    char length[4];
    // The four length bytes are not counted: a block from 100 to 160 stores 56. The length is
    // filled in even when the save reported failure.
    qToLittleEndian<int32_t>(static_cast<int32_t>(end - start - 4), length);
    stream.SetPosition(start);
    stream.WriteBuffer(length, 4);
    // Back to the end, so that what the caller writes next follows the block instead of
    // overwriting it.
    stream.SetPosition(end);
    return result;
}
