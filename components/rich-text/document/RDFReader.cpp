// Reading RDF into a document.

#include <cstring>
#include <limits>

#include <QtCore/QtEndian>

#include "AnsiText.h"
#include "document/CRDData.h"
#include "document/RDBack.h"
#include "core/RDGraphUtils.h"
#include "document/RDDocEncoding.h"
#include "core/RDUnicode.h"
#include "document/RDDocParams.h"
#include "document/RDFDocIO.h"
#include "core/RDFStream.h"
#include "document/RDMarkerLists.h"
#include "styles/RDStyleStream.h"

namespace {

// The list of a marker as read; -1 for other items.
int MarkerListNoOf(const TCustomRDItemInfo* item)
{
    const auto* marker = item ? const_cast<TCustomRDItemInfo*>(item)->AsMarkerListEntry() : nullptr;
    return marker ? marker->ListNo : -1;
}

}  // namespace

// Reads one RDF stream into a document as a small state machine. Read takes a header line,
// ParseHeader fills FHeader from it, the record's lines go through HandleLine, and InsertReadItem
// puts each resulting item at FIndex. FIndex, FColor, FItemsAdded and FReformatAll are references
// to the caller's variables, so progress shows there even when the read fails. LoadRDFData sets
// FLinkAfter, FOwnPendingWaiting and Maps before Read, and calls Finish after it.
class TRDFReader {
public:
    TRDFReader(TCustomRDData* doc, int& index, int firstParaNo, bool wholeDocument, bool placeFirstItem,
               bool insertMode, TColor& color, TRDBackground* background, TRDLayoutInfo* layoutInfo, int& itemsAdded,
               bool& reformatAll)
        : FDoc(doc), FIndex(index), FFirstParaNo(firstParaNo), FWhole(wholeDocument), FPlaceFirst(placeFirstItem),
          FInsertMode(insertMode), FColor(color), FBackground(background), FLayout(layoutInfo),
          FItemsAdded(itemsAdded), FReformatAll(reformatAll)
    {
    }
    ~TRDFReader() = default;

    // True when the data ended between records.
    bool Read(const QByteArray& data);
    void Finish(bool success, int startIndex);

private:
    // The reader's own types live inside it: the reader is a friend of the
    // document and so has to stay at file scope, and a file-scope class may
    // not hold members whose types are local to this file.
    enum class TReadMode { Text, Binary, Utf16 };
    // What the lines after a header belong to. Data may end only in Header; Skipping still counts
    // the lines of a record, so that the next header is found, but uses none of them.
    enum class TReadState { Header, TextRecord, Checkpoint, ExtraData, Background, ItemRecord, Skipping };

    // The fields of the current record. Item stays null for checkpoint, background and extra data
    // records. For a text record it is the pattern from which the item of each line is made; for
    // other items it is the object that ends up in the document.
    struct THeader {
        int32_t StyleNo = 0;
        int32_t LineCount = 0;
        int32_t ParaNo = 0;
        int32_t DataMode = 0;
        int32_t Kind = 0;
        TRDTag Tag;
        bool RaiseEvent = false;
        bool Sticky = false;
        std::unique_ptr<TCustomRDItemInfo> Item;
    };

    // A part of the data: a copy (the data may be the stream's own memory),
    // or a view of it while FViewPieces is set.
    QByteArray Piece(qsizetype start, qsizetype length) const
    {
        // A view is valid only as long as the memory behind FData, so it suits a consumer that is
        // done with the line when HandleLine returns.
        return FViewPieces ? QByteArray::fromRawData(FData.constData() + start, length)
                           : QByteArray(FData.constData() + start, length);
    }
    bool ReadTextLine(QByteArray& line, bool& crlf);
    bool ReadBinaryBlock(QByteArray& block);
    bool ReadUtf16Line(QByteArray& line);
    bool ParseHeader(const QByteArray& line);
    bool MapTextStyle(int32_t& styleNo);
    bool MapParaStyle(int32_t& paraNo);
    bool HandleLine(const QByteArray& line);
    bool ReadExtraDataLine(const QByteArray& line);
    bool LoadStyleTable(TRDStyle& sheet, int kind, const QByteArray& data, TRDIntegerList& map,
                        const TRDIntegerList* textMap);
    bool InsertTextLine(const QByteArray& line);
    bool InsertReadItem(std::unique_ptr<TCustomRDItemInfo> item, QByteArray text);
    void Place(TCustomRDItemInfo* item, int paraNo);
    void AttachWaitingCheckpoint(TCustomRDItemInfo* item);
    void EndRecord();
    void Warn(uint8_t bit) { FDoc->SetRDFLoadWarnings(FDoc->GetRDFLoadWarnings() | bit); }
    TRDFOptions Options() const { return FOptions; }

    TCustomRDData* FDoc;
    int& FIndex;
    int FFirstParaNo;
    bool FWhole;
    bool FPlaceFirst;
    bool FInsertMode;
    TColor& FColor;
    TRDBackground* FBackground;
    QByteArray FBackgroundClass = "TBitmap";
    TRDLayoutInfo* FLayout;
    int& FItemsAdded;
    bool& FReformatAll;

    QByteArray FData;
    bool FViewPieces = false;
    qsizetype FPos = 0;
    // Data without a version record is read as 1.0, which has no item options field in its
    // headers.
    int FVersion = 1;
    int FSubVersion = 0;
    TRDFOptions FOptions = 0;
    bool FTagsArePChars = false;
    bool FFirstItem = true;
    TReadMode FMode = TReadMode::Text;
    TReadState FState = TReadState::Header;
    THeader FHeader;
    // Counted from 0 within the record, so the last line has the number LineCount - 1.
    int FLineNo = 0;
    QByteArray FItemName;
    // The checkpoint read for the next item: the reader's own, or, with
    // FOwnPendingWaiting, the document's pending one.
    std::unique_ptr<TRDCPInfo> FWaitingCP;
    // The checkpoint after which the next attached one is linked. It moves on with each
    // attachment, which keeps the chain in document order.
    TRDCPInfo* FLinkAfter = nullptr;
    bool FOwnPendingWaiting = false;
    bool HasWaitingCP() const { return FOwnPendingWaiting ? FDoc->PendingCP != nullptr : FWaitingCP != nullptr; }
public:
    // Refers to the document's own map pointers, not to copies: a map made while reading a style
    // table is stored in the document and outlives this reader until FreeRDFStyleMaps.
    TCustomRDData::TRDFStyleMapsRef Maps{};
    friend class TCustomRDData;
};

// Takes the line at FPos and moves past its end mark. crlf becomes true only for CR followed by
// LF; a lone CR or LF, a NUL or the end of the data leaves it false. With "ab\r\ncd" the line is
// "ab", FPos goes from 0 to 4 and crlf is true.
bool TRDFReader::ReadTextLine(QByteArray& line, bool& crlf)
{
    // Read-only access: the data may be the stream's own memory.
    const char* d = FData.constData();
    const qsizetype size = FData.size();
    const qsizetype start = FPos;
    // The line ends at the first CR, LF or NUL (lines of hex picture data are long).
    const char* stop = static_cast<const char*>(std::memchr(d + start, '\n', size - start));
    if (!stop)
        stop = d + size;
    // Each search covers only the part before the nearest end found so far, so stop ends at the
    // earliest of the three marks and the later searches do not run through the rest of the data.
    for (char end : {'\r', '\0'})
        if (const void* found = std::memchr(d + start, end, stop - (d + start)))
            stop = static_cast<const char*>(found);
    FPos = stop - d;
    line = Piece(start, FPos - start);
    crlf = false;
    if (FPos < size && d[FPos] == '\0') {
        ++FPos;
        return true;
    }
    bool cr = false;
    if (FPos < size && d[FPos] == '\r') {
        ++FPos;
        cr = true;
    }
    if (FPos < size && d[FPos] == '\n') {
        ++FPos;
        crlf = cr;
    }
    return true;
}

// A block is a 4-byte little-endian length followed by that many bytes: 03 00 00 00 61 62 63 gives
// "abc" and moves FPos by 7.
bool TRDFReader::ReadBinaryBlock(QByteArray& block)
{
    if (FData.size() - FPos < 4)
        return false;
    const int32_t length = qFromLittleEndian<int32_t>(FData.constData() + FPos);
    // The length is compared with what is left after the 4 length bytes, rather than added to
    // FPos, so a huge length cannot overflow the test. A failed test leaves FPos where it was.
    if (length < 0 || length > FData.size() - FPos - 4)
        return false;
    block = Piece(FPos + 4, length);
    FPos += 4 + length;
    return true;
}

// Scans whole 16-bit units from FPos and stops at U+2029 (bytes 29 20) or a zero unit. The mark is
// passed over but not returned: 41 00 29 20 gives the two bytes 41 00 and moves FPos by 4.
// Stepping by two keeps a 29 20 pair that straddles two units from ending the line.
bool TRDFReader::ReadUtf16Line(QByteArray& line)
{
    const char* d = FData.constData();
    for (qsizetype p = FPos; p + 1 < FData.size(); p += 2) {
        const char lo = d[p];
        const char hi = d[p + 1];
        if ((lo == '\x29' && hi == '\x20') || (lo == '\0' && hi == '\0')) {
            line = Piece(FPos, p - FPos);
            FPos = p + 2;
            return true;
        }
    }
    return false;  // no end of line before the end of the data
}

// Turns a style number as read into one of the sheet: first through the map, if there is one, then
// against the sheet's count. With a map of {4, 2}, number 1 becomes 2, while 5 is unknown. An
// unknown number sets the warning either way; it becomes 0 with rdfoConvUnknownStylesToZero and
// gives false without it. Negative numbers and RDMaxInt pass unchanged.
bool TRDFReader::MapTextStyle(int32_t& styleNo)
{
    if (styleNo == RDMaxInt || styleNo < 0)
        return true;
    const std::unique_ptr<TRDIntegerList>& map = *Maps.Text;
    TRDStyle* sheet = FDoc->GetRDStyle();
    bool bad = false;
    if (map) {
        if (styleNo >= map->Count())
            bad = true;
        else
            styleNo = map->GetItem(styleNo);
    }
    if (!bad && (!sheet || styleNo >= sheet->TextStyles().Count()))
        bad = true;
    if (!bad)
        return true;
    Warn(rdfwConvertedUnknownStyles);
    if (!(Options() & rdfoConvUnknownStylesToZero))
        return false;
    styleNo = 0;
    return true;
}

// Negative numbers pass because -1 means "continues the paragraph" and is resolved later by Place.
// A number past the end of the map gives false whatever the options say;
// rdfoConvUnknownStylesToZero applies only to the check against the sheet.
bool TRDFReader::MapParaStyle(int32_t& paraNo)
{
    if (paraNo < 0)
        return true;
    const std::unique_ptr<TRDIntegerList>& map = *Maps.Para;
    if (map) {
        if (paraNo >= map->Count()) {
            Warn(rdfwConvertedUnknownStyles);
            return false;
        }
        paraNo = map->GetItem(paraNo);
    }
    TRDStyle* sheet = FDoc->GetRDStyle();
    if (!sheet || paraNo >= sheet->ParaStyles().Count()) {
        Warn(rdfwConvertedUnknownStyles);
        if (!(Options() & rdfoConvUnknownStylesToZero))
            return false;
        paraNo = 0;
    }
    return true;
}

// Reads the fields in their fixed order: style, line count, paragraph, options (by version), data
// mode, tag, then what the kind of record adds. False ends the whole read, since the place of the
// next record is then unknown.
bool TRDFReader::ParseHeader(const QByteArray& line)
{
    FHeader = THeader();
    // Header lines are read while FViewPieces is unset, so this is a copy that ends in a NUL, and
    // the parsing below can stop on that NUL.
    const char* p = line.constData();
    TRDStyle* sheet = FDoc->GetRDStyle();
    // A style may be given by its quoted name instead of a number. The first style of that name is
    // taken, and a name the sheet does not hold leaves 0.
    if (*p == '"') {
        QByteArray name;
        if (!RDFReadQuoted(p, name))
            return false;
        FHeader.StyleNo = 0;
        if (sheet)
            for (int i = 0; i < sheet->TextStyles().Count(); ++i)
                if (StringToAnsiKeepingBytes(sheet->TextStyles().TextStyleAt(i)->StyleName) == name) {
                    FHeader.StyleNo = i;
                    break;
                }
    } else if (!RDFReadInteger(p, FHeader.StyleNo)) {
        return false;
    }
    // A version record has just these two numbers more. Read goes straight on to the next header
    // after it, without looking at a line count.
    if (FHeader.StyleNo == RDFVersionRecord) {
        int32_t version = 0, subVersion = 0;
        if (!RDFReadInteger(p, version) || !RDFReadInteger(p, subVersion))
            return false;
        FVersion = version;
        FSubVersion = subVersion;
        return true;
    }
    if (!RDFReadInteger(p, FHeader.LineCount) || FHeader.LineCount < 0)
        return false;
    if (*p == '"') {
        QByteArray name;
        if (!RDFReadQuoted(p, name))
            return false;
        FHeader.ParaNo = 0;
        if (sheet)
            for (int i = 0; i < sheet->ParaStyles().Count(); ++i)
                if (StringToAnsiKeepingBytes(sheet->ParaStyles().ParaStyleAt(i)->StyleName) == name) {
                    FHeader.ParaNo = i;
                    break;
                }
    } else if (!RDFReadInteger(p, FHeader.ParaNo)) {
        return false;
    }
    // Kept apart because MapTextStyle may change FHeader.StyleNo below, while the tests that
    // follow are about the kind of record as it was read.
    const int32_t kind = FHeader.StyleNo;
    if (kind != RDFCheckpointRecord && kind != RDFBackgroundRecord && kind != RDFExtraDataRecord) {
        FHeader.Item = CreateItemByStyleNo(kind, FDoc);
        if (FHeader.Item)
            FHeader.Item->BeforeLoading(TRDLoadFormat::rdlfRDF);
    }
    // The field is in the line from 1.2 on, not in 1.0 or 1.1, so reading it for an older stream
    // would take the data mode for it. Only the low four bits are kept: 19 becomes 3.
    if (FVersion > 0 && FSubVersion > 1) {
        int32_t options = 0;
        if (!RDFReadInteger(p, options))
            return false;
        if (FHeader.Item)
            FHeader.Item->ItemOptions = static_cast<uint8_t>(options & 15);
    }
    if (!RDFReadInteger(p, FHeader.DataMode) || FHeader.DataMode < 0 || FHeader.DataMode > 3)
        return false;
    if (!RDFReadTag(p, FTagsArePChars, FVersion > 1 || FSubVersion > 2, FHeader.Tag))
        return false;
    if (kind == RDFExtraDataRecord) {
        if (!RDFReadInteger(p, FHeader.Kind))
            return false;
        if (FHeader.Kind == 7)
            if (TRDDocParameters* params = FDoc->GetDocParameters(false))
                params->Reset();
    }
    if (FHeader.Item)
        FHeader.Item->Tag = FHeader.Tag;
    // Numbers are mapped before they reach the item, so that it holds numbers of the sheet. A
    // negative kind tells what sort of item it is, not a text style, and so skips MapTextStyle,
    // but its paragraph number is mapped like that of text.
    if (!RDFSkipStyleChecks) {
        if (kind >= 0 && !MapTextStyle(FHeader.StyleNo))
            return false;
        if (!MapParaStyle(FHeader.ParaNo))
            return false;
        if (FHeader.Item) {
            FHeader.Item->StyleNo = FHeader.StyleNo;
            FHeader.Item->ParaNo = FHeader.ParaNo;
        }
    } else if (FHeader.Item) {
        FHeader.Item->ParaNo = FHeader.ParaNo;
    }
    if (kind == RDFBackgroundRecord) {
        int32_t style = 0, color = 0;
        if (!RDFReadInteger(p, style) || !RDFReadInteger(p, color))
            return false;
        if ((Options() & rdfoLoadBack) && FWhole) {
            FColor = color;
            if (FBackground) {
                FBackground->Style = style >= 0 && style <= 8 ? static_cast<TBackgroundStyle>(style)
                                                               : TBackgroundStyle::bsNoBitmap;
                FBackground->FreeImage();
            }
        }
    } else if (kind == RDFCheckpointRecord) {
        // Both flags are optional at the end of the line; where the line stops early they keep
        // their default of false.
        int32_t value = 0;
        if (*p && RDFReadInteger(p, value))
            FHeader.RaiseEvent = value != 0;
        if (*p && RDFReadInteger(p, value))
            FHeader.Sticky = value != 0;
    } else if (FHeader.Item) {
        if (!FHeader.Item->ReadRDFHeaderTail(p, FDoc))
            return false;
    }
    return true;
}

// Sets where an item stands in its paragraph. With -1 it continues the paragraph of the item
// before FIndex and takes its ParaNo, unless there is no such item or its GetBoolValue(0) is true;
// then it starts a paragraph of style 0. Any other number starts a paragraph of that style.
void TRDFReader::Place(TCustomRDItemInfo* item, int paraNo)
{
    if (paraNo == -1) {
        if (FIndex > 0 && !FDoc->ItemAt(FIndex - 1)->GetBoolValue(0)) {
            item->SetContinuesPara(true);
            item->ParaNo = FDoc->ItemAt(FIndex - 1)->ParaNo;
        } else {
            item->ItemOptions &= ~rdioContinuesPara;
            item->ParaNo = 0;
        }
    } else {
        item->ItemOptions &= ~rdioContinuesPara;
        item->ParaNo = paraNo;
    }
}

// Moves the waiting checkpoint onto the item. One taken from the document's PendingCP is already
// counted, so the count is lowered first and raised again below, which leaves it unchanged in
// total.
void TRDFReader::AttachWaitingCheckpoint(TCustomRDItemInfo* item)
{
    if (!HasWaitingCP())
        return;
    std::unique_ptr<TRDCPInfo> cp = std::move(FOwnPendingWaiting ? FDoc->PendingCP : FWaitingCP);
    if (FOwnPendingWaiting) {
        --FDoc->CPCount;
        FOwnPendingWaiting = false;
    }
    if (!FInsertMode) {
        ++FDoc->CPCount;
        FDoc->AttachPendingCheckpoint(item, FLinkAfter, cp);
        FLinkAfter = item->Checkpoint.get();
    } else {
        // In insert mode the checkpoint is only hung on the item; it is neither counted nor linked
        // into the document's chain here.
        cp->Item = item;
        item->Checkpoint = std::move(cp);
    }
}

// Brings a finished item into the document: style and place, checkpoint, text encoding, marker
// list, then the insertion itself. For a text item text is its content, for others its name. False
// ends the read; true also covers an item that was dropped on purpose, so the read goes on with
// the next record.
bool TRDFReader::InsertReadItem(std::unique_ptr<TCustomRDItemInfo> owned, QByteArray text)
{
    TCustomRDItemInfo* item = owned.get();
    // An item with a text style of its own (a tab, a label) takes it through
    // the read's text style map; an unknown one drops the item, and the
    // checkpoint waiting for it, unless unknown styles become style 0.
    if (item->StyleNo < 0 && !RDFSkipStyleChecks) {
        int32_t associated = item->GetAssociatedTextStyleNo();
        if (associated >= 0) {
            if (!MapTextStyle(associated)) {
                if (!FOwnPendingWaiting)
                    FWaitingCP.reset();
                return true;
            }
            item->SetAssociatedTextStyleNo(associated);
        }
    }
    const int paraNo = item->ParaNo;
    Place(item, paraNo);
    item->UpdatePaletteInfo(FDoc->GetDoInPaletteMode(), false);
    // The Unicode option says that the text (of a text item) or the name (of
    // any other) is UTF-16: whole units or nothing, whatever the kind, so that
    // no later call on the item fails on it.
    if ((item->ItemOptions & rdioUnicode) && text.size() % 2 != 0)
        return false;
    AttachWaitingCheckpoint(item);
    if (item->StyleNo >= 0) {
        TRDStyle* sheet = FDoc->GetRDStyle();
        // The text is brought to the form its style asks for, and the item's flag follows it. "A"
        // stored as 41 00 becomes the single byte 41 under a style that is not Unicode, with
        // rdioUnicode cleared and rdfwConvertedToAnsi set; the other way round it is widened.
        // Without a sheet the style counts as not Unicode.
        const int effective = FDoc->EffectiveStyleNo(*item);
        const bool styleUnicode = sheet && sheet->TextStyles().TextStyleAt(effective)->Unicode;
        if (item->ItemOptions & rdioUnicode) {
            if (!styleUnicode) {
                text = Utf16ToAnsi(FDoc->CodePageOfStyle(effective), text);
                item->ItemOptions &= ~rdioUnicode;
                Warn(rdfwConvertedToAnsi);
            }
        } else if (styleUnicode) {
            text = AnsiToUtf16(FDoc->CodePageOfStyle(effective), text);
            item->ItemOptions |= rdioUnicode;
            Warn(rdfwConvertedToUnicode);
        }
    }
    // A marker's list goes through the read's list map.
    const int readListNo = MarkerListNoOf(item);
    const bool markerMapped = !RDFSkipStyleChecks && FDoc->MapReadMarkerListNo(item, Maps.List->get());
    if (FFirstItem) {
        FFirstItem = false;
        // The caller's paragraph number replaces the one from the data, but for the first item
        // only.
        if (FPlaceFirst)
            Place(item, FFirstParaNo);
        int newListNo = -1;
        // Ownership is given up before the call, and the pointer comes back null when the item was
        // not taken.
        TCustomRDItemInfo* inserted = owned.release();
        if (!FDoc->InsertItem(FIndex, text, inserted, FInsertMode, FReformatAll, newListNo))
            return false;
        // The list the marker really went to is written back under the number read. If list 1 of
        // the data went to list 5, entry 1 becomes 5, and later markers of list 1 join the same
        // list.
        if (markerMapped && newListNo >= 0 && *Maps.List && readListNo >= 0 && readListNo < (*Maps.List)->Count())
            (*Maps.List)->SetItem(readListNo, newListNo);
        if (!inserted) {
            // Not taken at the caret (a list marker inside a paragraph's
            // text): the next item is the first again, and goes there.
            FFirstItem = true;
            return true;
        }
    } else {
        TCustomRDItemInfo* inserted = owned.get();
        // Later items go into the list directly. The raw pointer stays good after the move, which
        // hands over only the ownership, so Inserted can still be called once the item has its
        // index.
        inserted->Inserting(FDoc, text, false);
        FDoc->FItems->insert(FDoc->FItems->begin() + FIndex, {text, std::move(owned)});
        FDoc->NoteItemsChanged();
        inserted->Inserted(FDoc, FIndex);
        FDoc->AddSeqItemToList(FIndex);
        FDoc->AddMarkerToList(FIndex);
        // Only items after the first are counted: reading three items leaves 2.
        ++FItemsAdded;
    }
    TCustomRDItemInfo* placed = FDoc->ItemAt(FIndex);
    ++FIndex;
    FDoc->DoControlItemAction(TRDControlAction::rdcaAfterRDFLoad, placed, FIndex - 1);
    // While a block is being loaded by LoadRDFBlock the flag is set, and AfterLoading is not
    // called from here.
    if (!(FDoc->State & rdstLoadingRDFBlock))
        placed->AfterLoading(TRDLoadFormat::rdlfRDF);
    return true;
}

// Makes one item of each line of a text record, all with the header's style, paragraph and tag. A
// record of 3 lines with paragraph 0 therefore gives three paragraphs, while with -1 the lines
// continue the paragraph before them.
bool TRDFReader::InsertTextLine(const QByteArray& line)
{
    const TCustomRDItemInfo& tmpl = *FHeader.Item;
    QByteArray text = line;
    if (FHeader.DataMode == 3) {
        if (!RDFHexToString(line, text))
            return false;
    }
    TRDStyle* sheet = FDoc->GetRDStyle();
    // Lines of a style protected against RDF insertion are left out without failing the read. A
    // paragraph number of -1 is raised to 0 because the style lookup needs a real paragraph style.
    if (FInsertMode && sheet
        && (sheet->TextStyles().TextStyleAt(FDoc->ResolveStyleNo(tmpl.StyleNo, std::max(tmpl.ParaNo, 0)))->Protection
            & rdprRDFInsertProtect))
        return true;
    // The last line of a record takes the record's own item (one line a
    // record is the common case in numbered lists), the others a copy.
    std::unique_ptr<TCustomRDItemInfo> item;
    if (FLineNo == FHeader.LineCount - 1) {
        item = std::move(FHeader.Item);
        item->Tag = CopyStringTag(item->Tag, FTagsArePChars);
        return InsertReadItem(std::move(item), text);
    }
    item.reset(TextItemClass(FDoc));
    item->BeforeLoading(TRDLoadFormat::rdlfRDF);
    item->AssignProperties(tmpl);
    item->Tag = CopyStringTag(tmpl.Tag, FTagsArePChars);
    return InsertReadItem(std::move(item), text);
}

namespace {

// Reads a style table into a new collection of the sheet's style class, then
// either replaces the sheet's collection (whole) or maps the styles read onto
// it; false for an empty table.
template <typename TInfos>
bool MergeStyleTable(TRDStyle& sheet, TInfos& target, const QByteArray& data, bool whole, int mode,
                     TRDIntegerList& map, const TRDIntegerList* textMap,
                     typename TInfos::TFactory factory)
{
    // The table is read into a collection of its own, so an error raised halfway leaves the
    // sheet's styles as they were.
    TInfos loaded(&sheet, std::move(factory));
    if constexpr (std::is_same_v<TInfos, TRDListInfos>)
        loaded.StreamingData = target.StreamingData;
    LoadStylesFromBytes(data, loaded);
    if (loaded.Count() == 0)
        return false;
    if (whole)
        target.Assign(loaded);
    else
        target.MergeStyles(loaded, mode, map, textMap);
    return true;
}

}  // namespace

bool TRDFReader::LoadStyleTable(TRDStyle& sheet, int kind, const QByteArray& data, TRDIntegerList& map,
                                const TRDIntegerList* textMap)
{
    const TRDFReaderStyleMode readMode =
        kind == 1 ? FDoc->GetRDFTextStylesReadMode() : FDoc->GetRDFParaStylesReadMode();
    // The mode matters only when merging; a whole document replaces the collection. List tables
    // follow the read mode of paragraph styles, as only kind 1 has one of its own.
    const int mode = readMode == TRDFReaderStyleMode::rdf_sInsertMap ? rdMergeClosest : rdMergeEqual;
    if (kind == 1)
        return MergeStyleTable(sheet, sheet.TextStyles(), data, FWhole, mode, map, textMap,
                               [&sheet](const TRDInfoOwner* o) { return sheet.GetTextStyleClass(o); });
    if (kind == 2)
        return MergeStyleTable(sheet, sheet.ParaStyles(), data, FWhole, mode, map, textMap,
                               [&sheet](const TRDInfoOwner* o) { return sheet.GetParaStyleClass(o); });
    TRDListInfos& lists = sheet.ListStyles();
    lists.StreamingData = [doc = FDoc](int tag) { return doc->DoRDFImageListNeeded(tag); };
    lists.CopyListIds = FWhole;
    // Undone in a destructor so that an exception from the table cannot leave the sheet with a
    // callback that holds this document.
    struct TReset {
        TRDListInfos& Lists;
        ~TReset()
        {
            Lists.StreamingData = nullptr;
            Lists.CopyListIds = false;
        }
    } reset{lists};
    return MergeStyleTable(sheet, lists, data, FWhole, mode, map, textMap,
                           [&sheet](const TRDInfoOwner* o) { return sheet.GetListStyleClass(o); });
}

bool TRDFReader::ReadExtraDataLine(const QByteArray& line)
{
    const int kind = FHeader.Kind;
    const bool loadProps = FWhole && (Options() & rdfoLoadDocProperties);
    if (kind == 5) {
        if (loadProps)
            if (QStringList* properties = FDoc->GetDocProperties())
                properties->append(AnsiToStringKeepingBytes(RDFDecodeLineBreaks(line)));
        return true;
    }
    if (kind == 7) {
        if (loadProps)
            if (TRDDocParameters* params = FDoc->GetDocParameters(true))
                params->ReadRDFLine(line);
        return true;
    }
    if (FLineNo != 1)
        return true;
    QByteArray data = line;
    if (FHeader.DataMode != 2 && !RDFHexToString(line, data))
        return false;
    if (kind == 1 || kind == 2 || kind == 4) {
        TRDStyle* sheet = FDoc->GetRDStyle();
        if (!sheet)
            return true;
        // A table with another first byte fails the read, whereas an ERichDocError raised further
        // on, while the styles are loaded, only sets a warning and lets the read continue.
        if (data.isEmpty() || static_cast<unsigned char>(data[0]) != 14)
            return false;
        const TRDFReaderStyleMode mode =
            kind == 1 ? FDoc->GetRDFTextStylesReadMode() : FDoc->GetRDFParaStylesReadMode();
        std::unique_ptr<TRDIntegerList>& map = kind == 1 ? *Maps.Text : kind == 2 ? *Maps.Para : *Maps.List;
        // A map that exists already is kept, so a further table of the same kind changes nothing.
        if (mode == TRDFReaderStyleMode::rdf_sIgnore || map)
            return true;
        auto made = std::make_unique<TRDIntegerList>();
        try {
            // The text style map goes into the merge too. It comes from a kind 1 record read
            // earlier; if none has been read, a null pointer is passed.
            if (!LoadStyleTable(*sheet, kind, data, *made, Maps.Text->get()))
                return true;
        } catch (const ERichDocError&) {
            Warn(rdfwInvalidStyleTable);
            return true;
        }
        // When a whole document replaces the styles, the numbers in the data are already right and
        // no map is stored. For a part, the map is what later headers are translated with.
        if (!FWhole)
            map = std::move(made);
        return true;
    }
    if (kind == 3) {
        if (FLayout && FWhole && (Options() & rdfoLoadLayout)) {
            FLayout->LoadFromBytes(data);
            // The list number saved for a cut-off first paragraph is a number of the data, so it
            // goes through the list map; with 3 entries in the map, number 5 becomes 0.
            if (FLayout->FirstParaAborted && FLayout->FirstMarkerListNo >= 0 && *Maps.List) {
                const TRDIntegerList& list = **Maps.List;
                FLayout->FirstMarkerListNo = FLayout->FirstMarkerListNo < list.Count()
                                                 ? list[FLayout->FirstMarkerListNo] : 0;
            }
        }
        return true;
    }
    if (kind == 6 && FWhole && (Options() & rdfoLoadLayout))
        return FDoc->LoadMarkerStateFromRDF(data, Maps.List->get());
    return true;
}

// Replacing the header also destroys an item that was not handed on, such as the pattern of a text
// record whose last line was left out.
void TRDFReader::EndRecord()
{
    FState = TReadState::Header;
    FMode = TReadMode::Text;
    FHeader = THeader();
}

// Sends one line of a record to the code for its state; FLineNo still holds that line's own number
// here. False ends the read.
bool TRDFReader::HandleLine(const QByteArray& line)
{
    switch (FState) {
    case TReadState::TextRecord:
        return InsertTextLine(line);
    case TReadState::Checkpoint:
        // The first checkpoint wins: while one is waiting, the document's own pending one
        // included, a further one is dropped. The test also makes only the first line of a record
        // the name.
        if (!HasWaitingCP()) {
            FWaitingCP = std::make_unique<TRDCPInfo>();
            FWaitingCP->Name = AnsiToStringKeepingBytes(line);
            FWaitingCP->Tag = FHeader.Tag;
            FWaitingCP->RaiseEvent = FHeader.RaiseEvent;
            FWaitingCP->Sticky = FHeader.Sticky;
        }
        return true;
    case TReadState::ExtraData:
        return ReadExtraDataLine(line);
    case TReadState::Background:
        if (FLineNo == 1 && (Options() & rdfoLoadBack) && FWhole && FBackground) {
            QByteArray data = line;
            if (FHeader.DataMode != 2 && !RDFHexToString(line, data))
                return false;
            // A class this program does not know leaves no picture.
            std::unique_ptr<TGraphic> graphic = CreateGraphicHook(QString::fromLatin1(FBackgroundClass));
            if (graphic)
                graphic->LoadFromStream(data);
            FBackground->AssignImage(std::move(graphic));
        } else if (FLineNo == 0 && FBackground && (Options() & rdfoLoadBack) && FWhole) {
            FBackgroundClass = line;
        }
        return true;
    case TReadState::ItemRecord: {
        int readMode = 0;
        int readState = 0;
        // The item parses its own lines and answers through two numbers: readMode 1 makes the next
        // line a binary block, and readState 2 passes over the rest of the record. The item is
        // still inserted after its last line.
        if (!FHeader.Item->ReadRDFLine(line, FDoc, FHeader.DataMode, FLineNo, FHeader.LineCount, FItemName, readMode,
                                       readState))
            return false;
        if (readMode == 1)
            FMode = TReadMode::Binary;
        if (readState == 2)
            FState = TReadState::Skipping;
        return true;
    }
    case TReadState::Skipping:
    case TReadState::Header:
        return true;
    }
    return true;
}

// Each pass takes either one header or one line of the current record, and FMode says how that
// line is delimited. After LineCount lines the record is closed. A failure does not take back the
// items inserted before it.
bool TRDFReader::Read(const QByteArray& data)
{
    FData = data;
    FOptions = FDoc->GetRDFOptions();
    FTagsArePChars = FDoc->GetOptions() & rdoTagsArePChars;
    while (FPos < FData.size()) {
        QByteArray line;
        bool crlf = false;
        if (FState == TReadState::Header) {
            ReadTextLine(line, crlf);
            if (!ParseHeader(line))
                return false;
            if (FHeader.StyleNo == RDFVersionRecord)
                continue;
            const int kind = FHeader.StyleNo;
            // Without lines the end of the record would not be reached further down, so its item
            // is inserted at once. A record that brings no item drops the waiting checkpoint
            // instead, except that an empty checkpoint record leaves it waiting.
            if (FHeader.LineCount == 0) {
                if (FHeader.Item && kind != RDFCheckpointRecord && kind != RDFBackgroundRecord
                    && kind != RDFExtraDataRecord) {
                    if (!InsertReadItem(std::move(FHeader.Item), FItemName))
                        return false;
                } else if (HasWaitingCP() && kind != RDFCheckpointRecord) {
                    if (FOwnPendingWaiting) {
                        FDoc->PendingCP.reset();
                        --FDoc->CPCount;
                        FOwnPendingWaiting = false;
                    }
                    FWaitingCP.reset();
                }
                EndRecord();
                continue;
            }
            FLineNo = 0;
            FItemName.clear();
            if (kind >= 0 || kind == RDMaxInt)
                FState = TReadState::TextRecord;
            else if (kind == RDFCheckpointRecord)
                FState = TReadState::Checkpoint;
            else if (kind == RDFExtraDataRecord)
                FState = TReadState::ExtraData;
            else if (kind == RDFBackgroundRecord)
                FState = TReadState::Background;
            else if (FHeader.Item && FHeader.Item->GetBoolValue(2))
                FState = TReadState::ItemRecord;
            else
                FState = TReadState::Skipping;
            // Data mode 3 holds the text as hex, which is an ordinary text line even for UTF-16
            // content.
            if (FState == TReadState::TextRecord && (FHeader.Item->ItemOptions & rdioUnicode)
                && FHeader.DataMode != 3)
                FMode = TReadMode::Utf16;
            else if (FState != TReadState::TextRecord && FHeader.DataMode == 2 && FHeader.LineCount == 1
                     && FState != TReadState::ItemRecord)
                FMode = TReadMode::Binary;
            // Raw data may follow only a full CR LF. After a lone CR, a block of length 10 would
            // start with the byte 0A, which ReadTextLine would take for the LF of the line end.
            if (FMode != TReadMode::Text && !crlf)
                return false;
            continue;
        }
        // The last line of an item that only reads it (a nested document) is
        // a view of the data: a copy at every level of nesting would hold the
        // rest of the data once more for each level.
        FViewPieces = FState == TReadState::ItemRecord && FHeader.Item && FLineNo == FHeader.LineCount - 1
                      && FHeader.Item->ReadsLastRDFLineInPlace();
        bool read = true;
        switch (FMode) {
        case TReadMode::Text: ReadTextLine(line, crlf); break;
        case TReadMode::Binary:
            read = ReadBinaryBlock(line);
            // Set back before HandleLine runs, because an item may ask there for another binary
            // block.
            FMode = TReadMode::Text;
            break;
        case TReadMode::Utf16: read = ReadUtf16Line(line); break;
        }
        // Headers and other lines must be copies again, so the view applies to this one line.
        FViewPieces = false;
        if (!read || !HandleLine(line))
            return false;
        ++FLineNo;
        if (FLineNo >= FHeader.LineCount) {
            // The lines of a text record were inserted one by one by InsertTextLine. Other items
            // are complete only now, including those whose lines were skipped.
            if (FHeader.Item && FState != TReadState::TextRecord) {
                if (!InsertReadItem(std::move(FHeader.Item), FItemName))
                    return false;
            }
            EndRecord();
            continue;
        }
        // The next line of a record that switches to a binary block.
        const bool nextIsLast = FLineNo == FHeader.LineCount - 1;
        if (FMode == TReadMode::Text && FHeader.DataMode == 2 && nextIsLast
            && (FState == TReadState::ExtraData || FState == TReadState::Background
                || FState == TReadState::Skipping)) {
            FMode = TReadMode::Binary;
            if (!crlf)
                return false;
        } else if (FMode == TReadMode::Binary && FState == TReadState::ItemRecord && !crlf) {
            return false;
        }
    }
    // Data that stops inside a record counts as a failure, although the items read so far stay.
    return FState == TReadState::Header;
}

// Puts the document in order after a read and runs after a failed one as well, since items may
// have been inserted by then.
void TRDFReader::Finish(bool success, int startIndex)
{
    // A marker never ends its paragraph.
    if (FIndex > 0 && FIndex - 1 < FDoc->ItemCount() && FDoc->ItemAt(FIndex - 1)->StyleNo == MarkerStyleNo
        && (FIndex == FDoc->ItemCount() || FDoc->StartsParagraph(FIndex))) {
        // An empty text item of style 0 is added behind a marker that is last in the document or
        // is followed by a new paragraph. It continues the marker's paragraph, and FIndex moves
        // past it so that the caller's index stays behind all that was read.
        auto item = std::unique_ptr<TCustomRDItemInfo>(TextItemClass(FDoc));
        item->StyleNo = 0;
        item->SetContinuesPara(true);
        item->ParaNo = FDoc->ItemAt(FIndex - 1)->ParaNo;
        QByteArray text;
        item->Inserting(FDoc, text, false);
        FDoc->FItems->insert(FDoc->FItems->begin() + FIndex, {text, std::move(item)});
        FDoc->NoteItemsChanged();
        ++FIndex;
    }
    if (!FInsertMode)
        FDoc->UnifyParaNoOfParagraph(startIndex);
    // A checkpoint read last becomes the document's pending one; the
    // document's own pending checkpoint stays where it is.
    if (FWaitingCP && !FOwnPendingWaiting && success && FIndex == FDoc->ItemCount() && !FDoc->PendingCP) {
        // It is counted from here on because it now belongs to the document. After a failed read,
        // or one that did not end at the document's end, it is destroyed with the reader.
        FDoc->PendingCP = std::move(FWaitingCP);
        ++FDoc->CPCount;
    }
}

namespace {

// How many reads are running inside one another on this thread.
thread_local int RDFReadDepth = 0;

// Lowers the depth on each way out of a read, exceptions included; a missed step would use up
// nesting depth for later reads on the thread.
struct TRDFReadDepthGuard {
    TRDFReadDepthGuard() { ++RDFReadDepth; }
    ~TRDFReadDepthGuard() { --RDFReadDepth; }
};

}  // namespace

bool RDFSkipStyleChecks = false;
bool RDFSaveNestedSelection = true;

bool TCustomRDData::LoadRDF(TRDStream& stream, int& index, int firstParaNo, bool wholeDocument, bool placeFirstItem,
                            bool insertMode, TColor& color, TRDBackground* background, TRDLayoutInfo* layoutInfo,
                            int& itemsAdded, bool& interrupted, bool& reformatAll, bool nestedRead)
{
    return LoadRDFData(&stream, nullptr, index, firstParaNo, wholeDocument, placeFirstItem, insertMode, color,
                       background, layoutInfo, itemsAdded, interrupted, reformatAll, nestedRead);
}

bool TCustomRDData::LoadRDFFromBytes(const QByteArray& data, int& index, int firstParaNo, bool wholeDocument,
                                     bool placeFirstItem, bool insertMode, TColor& color, TRDBackground* background,
                                     TRDLayoutInfo* layoutInfo, int& itemsAdded, bool& interrupted,
                                     bool& reformatAll, bool nestedRead)
{
    return LoadRDFData(nullptr, &data, index, firstParaNo, wholeDocument, placeFirstItem, insertMode, color,
                       background, layoutInfo, itemsAdded, interrupted, reformatAll, nestedRead);
}

// The common part of both entries: one of stream and bytes is given, the other is null. It bounds
// index, prepares a reader, runs it over the data and tidies up. index is the caller's variable
// and ends behind the items read.
bool TCustomRDData::LoadRDFData(TRDStream* stream, const QByteArray* bytes, int& index, int firstParaNo,
                                bool wholeDocument, bool placeFirstItem, bool insertMode, TColor& color,
                                TRDBackground* background, TRDLayoutInfo* layoutInfo, int& itemsAdded,
                                bool& interrupted, bool& reformatAll, bool nestedRead)
{
    // Stays true for a refused read and for one ended by an exception. Malformed data that the
    // reader itself rejects gives a false result with interrupted false, so a caller can tell the
    // two apart.
    interrupted = true;
    itemsAdded = 0;
    // Documents nested in items read their own RDF inside this read; a file
    // that nests them without end is refused.
    if (RDFReadDepth >= RDFMaxNestingDepth)
        return false;
    // Raised only after the test, so depths 0 to 63 may start a read: 64 can run inside one
    // another and the next is refused.
    TRDFReadDepthGuard depth;
    if (index > ItemCount())
        index = ItemCount();
    if (index < 0)
        index = 0;
    const int startIndex = index;
    TRDFReader reader(this, index, firstParaNo, wholeDocument, placeFirstItem, insertMode, color, background,
                      layoutInfo, itemsAdded, reformatAll);
    // At the end of the document new checkpoints follow the last one, and a pending checkpoint of
    // the document waits for the first item read. In the middle they are linked after the nearest
    // checkpoint before index.
    if (index == ItemCount()) {
        reader.FLinkAfter = LastCP;
        if (!insertMode && PendingCP)
            reader.FOwnPendingWaiting = true;
    } else {
        reader.FLinkAfter = CheckpointBefore(index);
    }
    SetRDFLoadWarnings(0);
    // Cleared before reading because property lines are appended one at a time; otherwise the old
    // entries would stay in front of the new ones.
    if (wholeDocument)
        if (QStringList* properties = GetDocProperties())
            properties->clear();
    reader.Maps = GetRDFStyleMaps();
    bool result = false;
    try {
        QByteArray data;
        const int64_t remaining = stream ? stream->Size() - stream->Position() : 0;
        if (bytes) {
            data = *bytes;  // shared, or a view that stays one
        } else if (auto* memory = dynamic_cast<TRDMemoryStream*>(stream); memory && remaining > 0) {
            // A memory stream is read where it lies: pictures make documents
            // large, and a copy of all of it would be thrown away at once. The
            // reader copies every piece it keeps.
            data = QByteArray::fromRawData(memory->Memory() + memory->Position(), remaining);
            // The view above was made from the old position, so the stream can be moved now. It
            // ends behind all its data whether or not the read succeeds.
            memory->Seek(remaining, 1);
        } else if (remaining > 0) {
            data.resize(remaining);
            stream->ReadBuffer(data.data(), remaining);
        }
        // The list grows as items come (no room is set aside by counting
        // lines: records of most kinds have many lines, and a list many times
        // too large was made, touched and copied again for every read).
        result = reader.Read(data);
        interrupted = false;
    } catch (const std::exception&) {
        result = false;
    }
    reader.Finish(result, startIndex);
    // A nested read leaves the maps alone, since the read around it still needs them for its
    // remaining records.
    if (!nestedRead)
        FreeRDFStyleMaps();
    return result;
}

// index is a copy here, so the caller's value does not move. The -1 has no effect because
// placeFirstItem is false, and a failed and an interrupted read both show only as false.
bool TCustomRDData::InsertFromRDF(TRDStream& stream, int index, TColor& color, TRDBackground* background,
                                  TRDLayoutInfo* layoutInfo, bool wholeDocument)
{
    int itemsAdded = 0;
    bool interrupted = false;
    bool reformatAll = false;
    return LoadRDF(stream, index, -1, wholeDocument, false, false, color, background, layoutInfo, itemsAdded,
                   interrupted, reformatAll, false);
}

// The old content is gone before the data is looked at; after a failure the document holds just
// what was read up to then.
bool TCustomRDData::LoadFromRDF(TRDStream& stream, TColor& color, TRDBackground* background, TRDLayoutInfo* layoutInfo)
{
    Clear();
    return InsertFromRDF(stream, 0, color, background, layoutInfo, true);
}

// Reads a document stored inside another stream as a 4-byte little-endian length and that many
// bytes. The bytes are copied to a stream of their own because LoadRDF reads to the end of what it
// is given and would otherwise run on into the data behind the block.
bool TCustomRDData::LoadRDFBlock(TRDStream& stream)
{
    char lengthBytes[4];
    if (stream.Read(lengthBytes, 4) != 4)
        return false;
    const int32_t length = qFromLittleEndian<int32_t>(lengthBytes);
    // Tested before the block is allocated, so a negative length, or one beyond the rest of the
    // stream, costs no memory.
    if (length < 0 || length > stream.Size() - stream.Position())
        return false;
    TRDMemoryStream block;
    block.SetSize(length);
    stream.ReadBuffer(block.Memory(), length);
    block.SetPosition(0);
    // The earlier value is kept and put back on both ways out, so a block loaded inside another
    // does not clear the flag for the outer one.
    const uint32_t was = State & rdstLoadingRDFBlock;
    State |= rdstLoadingRDFBlock;
    TRDLayoutInfo layout;
    TColor color = clNone;
    bool result = false;
    try {
        result = LoadFromRDF(block, color, nullptr, &layout);
    } catch (...) {
        State = (State & ~rdstLoadingRDFBlock) | was;
        throw;
    }
    State = (State & ~rdstLoadingRDFBlock) | was;
    if (layout.Loaded)
        ApplyLayoutInfo(layout);
    return result;
}

// Takes over only the marks of a cut-off first or last paragraph and the list marker of the first;
// margins and widths are not touched. Each mark is cleared as well as set, so nothing remains from
// a layout applied earlier.
void TCustomRDData::ApplyLayoutInfo(const TRDLayoutInfo& layoutInfo)
{
    if (layoutInfo.FirstParaAborted) {
        State |= rdstFirstParaAborted;
        FirstParaMarkerListNo = layoutInfo.FirstMarkerListNo;
        FirstParaMarkerLevel = layoutInfo.FirstMarkerLevel;
    } else {
        State &= ~rdstFirstParaAborted;
        FirstParaMarkerListNo = -1;
        FirstParaMarkerLevel = -1;
    }
    if (layoutInfo.LastParaAborted)
        State |= rdstLastParaAborted;
    else
        State &= ~rdstLastParaAborted;
}
