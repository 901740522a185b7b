/*
 * Footnotes and endnotes are numbered sequence items that own a nested document with the note's
 * text; a note reference is a label inside such a document that repeats the number. The nested
 * document reads and writes through the root document above it, so an item must be linked by
 * SetDocument before its text can be loaded. In a saved record the text therefore comes last,
 * after the name line at which the reader makes that link. Footnote numbers may restart on each
 * page: layout then measures a sample number, and a special draw item carries the number for the
 * page.
 */
#include "items/RDNoteItems.h"

#include "AnsiText.h"
#include "document/RDFDocIO.h"
#include "core/RDFStream.h"
#include "items/RDPictureItems.h"
#include "items/RDRTFWriter.h"
#include "core/RDLists.h"


namespace {

// The data lines of a note record before its property lines.
constexpr int NoteFixedLines = 7;

}  // namespace

// Sub-documents.

TRDSubData::TRDSubData(TCustomRDItemInfo* ownerItem, TCustomRDData* mainData)
    : OwnerItem(ownerItem), MainData(mainData)
{
    CreateItemList();
}

TRDSubData::~TRDSubData()
{
    // The items are cleared here, while SeqList and MarkerList still exist; in the base destructor
    // these members would already be gone.
    Clear();
}

// The list is made on first demand. With create false the result may be null, and callers have to
// test it.
TRDSeqList* TRDSubData::GetSeqList(bool create)
{
    if (!SeqList && create)
        SeqList = std::make_unique<TRDSeqList>();
    return SeqList.get();
}

TRDMarkerList* TRDSubData::GetMarkerList(bool create)
{
    if (!MarkerList && create) {
        MarkerList = std::make_unique<TRDMarkerList>();
        // A new list is chained to the one before it. The link is set at creation and not renewed
        // on later calls.
        MarkerList->PriorMarkerList = GetPrevMarkerList();
    }
    return MarkerList.get();
}

// A nested document passes the request up to the root; without a root nothing happens.
void TRDSubData::FreeRDFStyleMaps()
{
    if (TCustomRDData* root = MainRoot())
        root->FreeRDFStyleMaps();
}

// Passes the event on to the nested items, with their index in this document rather than the
// note's index in the outer one.
void TRDSubData::ItemsMovingToUndoList(TRDUndoInfo* undoInfo)
{
    for (int i = 0; i < ItemCount(); ++i)
        ItemAt(i)->MovingToUndoList(i, this, undoInfo);
}

void TRDSubData::ItemsMovingFromUndoList()
{
    for (int i = 0; i < ItemCount(); ++i)
        ItemAt(i)->MovingFromUndoList(i, this);
}

// Replaces the content with what the stream holds. The old items are gone even when the load
// fails, and the caller must have placed the stream at the start of the data.
bool TRDSubData::LoadFromMemoryStream(TRDStream& stream)
{
    Clear();
    // Without a document above it the sub-document has no settings to read with.
    if (!MainRoot())
        return false;
    TColor color = clNone;
    return InsertFromRDF(stream, 0, color, nullptr, nullptr, false);
}

bool TRDSubData::SaveToMemoryStream(TRDStream& stream)
{
    // With no root nothing can be written, which counts as success only if there was nothing to
    // write.
    if (!MainRoot())
        return ItemCount() == 0;
    return SaveRDFToStream(stream, false, nullptr, nullptr, clNone);
}

// Reads a nested document in the middle of an outer read. Unlike LoadFromMemoryStream it does not
// clear first, so the caller does that.
bool TRDSubData::LoadNested(const QByteArray& data)
{
    TCustomRDData* root = MainRoot();
    if (!root)
        return false;
    // The read clears the warnings it reports; those of the enclosing read stay.
    const uint8_t warnings = root->GetRDFLoadWarnings();
    int index = 0;
    int itemsAdded = 0;
    bool interrupted = false;
    bool reformatAll = false;
    TColor color = clNone;
    const bool result = LoadRDFFromBytes(data, index, -1, false, false, false, color, nullptr, nullptr, itemsAdded,
                                         interrupted, reformatAll, true);
    // Both sets of bits are joined: 1 from outside and 4 from the nested read leave 5.
    root->SetRDFLoadWarnings(warnings | root->GetRDFLoadWarnings());
    return result;
}

// The current number text of the owning note, which references inside the note show. An owner that
// is not a note gives an empty string.
QString TRDNoteData::GetNoteText()
{
    auto* note = dynamic_cast<TCustomRDNoteItemInfo*>(OwnerItem);
    return note ? note->Text : QString();
}

// Notes.

TCustomRDNoteItemInfo::TCustomRDNoteItemInfo(TCustomRDData* rdData, int32_t styleNo, const QString& seqName)
    : TRDSeqItemInfo(rdData)
{
    // This constructor takes no numbering settings, so the sequence name is set by hand.
    SeqName = seqName;
    SetUpNote(styleNo);
}

TCustomRDNoteItemInfo::TCustomRDNoteItemInfo(TCustomRDData* rdData, int32_t styleNo, const QString& seqName,
                                             int textStyleNo, int startFrom, bool reset)
    : TRDSeqItemInfo(rdData, seqName, TRDSeqType::rdseqDecimal, textStyleNo, startFrom, reset)
{
    SetUpNote(styleNo);
}

// Shared end of both constructors. StyleNo is set here, after the base constructor, so that the
// item counts as a note and not as a plain sequence.
void TCustomRDNoteItemInfo::SetUpNote(int32_t styleNo)
{
    NoteDocument = std::make_unique<TRDNoteData>(this, Document ? Document->GetAbsoluteRootData() : nullptr);
    StyleNo = styleNo;
}

TCustomRDNoteItemInfo::~TCustomRDNoteItemInfo() = default;

void TCustomRDNoteItemInfo::SetDocument(TCustomRDData* rdData)
{
    TRDSeqItemInfo::SetDocument(rdData);
    // The nested document must follow the item to its new root, or it would go on using the old
    // one. Before SetUpNote has run there is no nested document yet.
    if (NoteDocument)
        NoteDocument->MainData = Document ? Document->GetAbsoluteRootData() : nullptr;
}

// The text is copied by saving and reloading it, so the two notes share no items. It gets across
// only if both notes have a root document.
void TCustomRDNoteItemInfo::AssignProperties(const TCustomRDItemInfo& source)
{
    if (auto* s = dynamic_cast<const TCustomRDNoteItemInfo*>(&source); s && s != this) {
        TRDMemoryStream stream;
        s->NoteDocument->SaveToMemoryStream(stream);
        // Saving leaves the position at the end, so the stream is rewound before it is read.
        stream.SetPosition(0);
        NoteDocument->LoadFromMemoryStream(stream);
    }
    TRDSeqItemInfo::AssignProperties(source);
}

void TCustomRDNoteItemInfo::MovingToUndoList(int itemNo, TCustomRDData* rdData, TRDUndoInfo* undoInfo)
{
    TRDSeqItemInfo::MovingToUndoList(itemNo, rdData, undoInfo);
    NoteDocument->ItemsMovingToUndoList(undoInfo);
}

void TCustomRDNoteItemInfo::MovingFromUndoList(int itemNo, TCustomRDData* rdData)
{
    TRDSeqItemInfo::MovingFromUndoList(itemNo, rdData);
    NoteDocument->ItemsMovingFromUndoList();
}

// The nested text uses styles too. Without this call a style used just inside notes would look
// unused.
void TCustomRDNoteItemInfo::MarkStylesInUse(TRDStyleUsage& usage) const
{
    TRDSeqItemInfo::MarkStylesInUse(usage);
    NoteDocument->MarkStylesInUse(usage);
}

// Style numbers in the nested text have to be mapped along with the item's own, or they would
// point at other styles after a renumbering.
void TCustomRDNoteItemInfo::UpdateStyles(const TRDStyleMaps& maps)
{
    TRDSeqItemInfo::UpdateStyles(maps);
    NoteDocument->UpdateStyles(maps);
}

// Colours and lists used inside the note must be in the tables before SaveRTF refers to them by
// number.
void TCustomRDNoteItemInfo::FillRTFTables(TRDColorList& colors, TRDIntegerList* listOverrides,
                                          TCustomRDData*) const
{
    MakeNestedDocumentRTFTables(NoteDocument.get(), colors, listOverrides);
}

QByteArray TCustomRDNoteItemInfo::SaveRTF(TCustomRDData*, int, TRDRTFExportContext& context) const
{
    // The chftn word stands for the automatic number in the main text; the footnote group right
    // after it holds the note's content.
    QByteArray rtf = "\\chftn{\\footnote" + GetRTFNotePrefix();
    rtf += SaveNestedDocumentRTF(NoteDocument.get(), context);
    return rtf + '}';
}

QByteArray TCustomRDNoteItemInfo::SaveToHTML(TCustomRDData* rdData, int itemNo, TRDHTMLImageContext& context) const
{
    // The number becomes a link to the note's anchor, for example "#footnote3" when IndexInList is
    // 3.
    return "<a href=\"#" + GetHTMLAnchorName() + "\">" + TRDSeqItemInfo::SaveToHTML(rdData, itemNo, context)
           + "</a>";
}

// Writes the lines in the order ReadRDFLine expects, with the nested document last, as raw bytes
// or as one line of hex.
void TCustomRDNoteItemInfo::SaveRDF(TRDStream& stream, TCustomRDData* rdData, int, int paraNo,
                                    const QByteArray& name, bool forceContinuePara, int) const
{
    const bool binary = rdData->GetRDFOptions() & rdfoSaveBinary;
    // The note's text is gathered before the record starts.
    TRDMemoryStream memory;
    NoteDocument->SaveToMemoryStream(memory);
    // The count covers the seven fixed lines, the extra properties and the text: two extras make
    // 10. A paragraph number of -1 marks an item that continues the paragraph.
    RDFWriteItemHeader(stream, rdData, StyleNo, GetRDFExtraPropertyCount() + NoteFixedLines + 1,
                       forceContinuePara ? -1 : paraNo, ForcedOptions(ItemOptions, forceContinuePara),
                       binary ? 2 : 0, Tag, SaveRDFHeaderTail(rdData));
    WriteLabelLines(stream);
    RDFWriteLine(stream, Reset ? "1" : "0");
    RDFWriteLine(stream, QByteArray::number(StartFrom));
    RDFWriteLine(stream, name);
    SaveRDFExtraProperties(stream);
    if (binary) {
        RDFSaveStreamBinary(memory, stream);
    } else {
        QByteArray hex;
        RDFMemoryToHex(memory, hex);
        RDFWriteLine(stream, hex);
    }
}

bool TCustomRDNoteItemInfo::ReadRDFLine(const QByteArray& line, TCustomRDData* rdData, int dataMode, int lineNo,
                                        int lineCount, QByteArray& name, int& readMode, int&)
{
    // A record too short to hold the note's text is not a note.
    if (lineCount < NoteFixedLines + 1)
        return false;
    bool result = true;
    int32_t value = 0;
    if (lineNo == lineCount - 1) {
        QByteArray data = line;
        // Binary data is used as it came; in the other modes the line is hex, and a bad digit
        // string rejects the record.
        if (dataMode != 2 && !RDFHexToString(line, data))
            return false;
        NoteDocument->Clear();
        result = NoteDocument->LoadNested(data);
    } else if (lineNo < 4) {
        result = ReadLabelLine(lineNo, line);
    } else if (lineNo == 4) {
        // Whatever is not "0" counts as set.
        Reset = line != "0";
    } else if (lineNo == 5) {
        result = ReadRecordDecimal(line, value);
        if (result)
            StartFrom = value;
    } else if (lineNo == 6) {
        name = line;
        // The link is made here because LoadNested fails without a root, and the text follows
        // later.
        SetDocument(rdData);
    } else {
        ReadRDFExtraLine(line);
    }
    // Tells the reader, one line ahead, that the next piece is binary. With no extras this happens
    // on the name line, 6 of 8.
    if (dataMode == 2 && lineNo == lineCount - 2)
        readMode = 1;
    return result;
}

TRDFootnoteItemInfo::TRDFootnoteItemInfo(TCustomRDData* rdData)
    : TCustomRDNoteItemInfo(rdData, FootnoteStyleNo, QStringLiteral("@footnote@"))
{
}

TRDFootnoteItemInfo::TRDFootnoteItemInfo(TCustomRDData* rdData, int textStyleNo, int startFrom, bool reset)
    : TCustomRDNoteItemInfo(rdData, FootnoteStyleNo, QStringLiteral("@footnote@"), textStyleNo, startFrom, reset)
{
}

TRDSeqType TRDFootnoteItemInfo::GetNumberType() const
{
    const TRDStyle* sheet = Sheet();
    return sheet ? sheet->FootnoteNumbering : TRDSeqType::rdseqDecimal;
}

QString TRDFootnoteItemInfo::GetDisplayText(TCustomRDData*, const TRDDrawLineInfo* drawItem) const
{
    // A draw item of this kind carries the number within its page. Other draw items, and null,
    // show the number from the whole document.
    if (auto* footnoteItem = dynamic_cast<const TRDFootnoteDrawItem*>(drawItem))
        return GetNumberText(footnoteItem->PageRelatedIndex);
    return Text;
}

QString TRDFootnoteItemInfo::GetPrintText(TCustomRDData*) const
{
    const TRDStyle* sheet = Sheet();
    // Numbers restarting on every page are measured with a number of average width.
    if (sheet && sheet->FootnotePageReset)
        return GetNumberText(4);
    return Text;
}

// The special draw item is made under the same setting that GetPrintText tests, so measuring and
// drawing agree on page numbering.
std::unique_ptr<TRDDrawLineInfo> TRDFootnoteItemInfo::CreatePrintDrawItem(TCustomRDData* rdData,
                                                                          const TRDResolutionInfo* scaling)
{
    const TRDStyle* sheet = Sheet();
    if (sheet && sheet->FootnotePageReset)
        return std::make_unique<TRDFootnoteDrawItem>();
    return TCustomRDNoteItemInfo::CreatePrintDrawItem(rdData, scaling);
}

QByteArray TRDFootnoteItemInfo::GetHTMLAnchorName() const
{
    return "footnote" + QByteArray::number(IndexInList);
}

TRDEndnoteItemInfo::TRDEndnoteItemInfo(TCustomRDData* rdData)
    : TCustomRDNoteItemInfo(rdData, EndnoteStyleNo, QStringLiteral("@endnote@"))
{
}

TRDEndnoteItemInfo::TRDEndnoteItemInfo(TCustomRDData* rdData, int textStyleNo, int startFrom, bool reset)
    : TCustomRDNoteItemInfo(rdData, EndnoteStyleNo, QStringLiteral("@endnote@"), textStyleNo, startFrom, reset)
{
}

// Lower-case Roman is the fallback without a style sheet, where footnotes fall back on decimal.
TRDSeqType TRDEndnoteItemInfo::GetNumberType() const
{
    const TRDStyle* sheet = Sheet();
    return sheet ? sheet->EndnoteNumbering : TRDSeqType::rdseqLowerRoman;
}

QByteArray TRDEndnoteItemInfo::GetHTMLAnchorName() const
{
    // The prefix differs from that of footnotes, so equal indexes do not give equal anchors.
    return "endnote" + QByteArray::number(IndexInList);
}

// Note references.

TRDNoteReferenceItemInfo::TRDNoteReferenceItemInfo(TCustomRDData* rdData)
    : TRDLabelItemInfo(rdData, rdData ? rdData->GetNoteText() : QString(), 0)
{
    StyleNo = NoteReferenceStyleNo;
}

TRDNoteReferenceItemInfo::TRDNoteReferenceItemInfo(TCustomRDData* rdData, int textStyleNo)
    : TRDLabelItemInfo(rdData, rdData ? rdData->GetNoteText() : QString(), textStyleNo)
{
    StyleNo = NoteReferenceStyleNo;
}

// The note may have been renumbered since the last layout, so the text is refreshed and measured
// again before the base class uses the width.
void TRDNoteReferenceItemInfo::OnDocWidthChange(int docWidth, TRDDrawLineInfo* drawItem, bool printing,
                                                TCanvas* canvas, TCustomRDData* rdData,
                                                const TRDResolutionInfo* scaling, int& extra, int& descent)
{
    const QString noteText = NoteText();
    if (Text != noteText) {
        Text = noteText;
        Measured = false;
        MeasureLabel();
    }
    TRDLabelItemInfo::OnDocWidthChange(docWidth, drawItem, printing, canvas, rdData, scaling, extra, descent);
}

// The owning footnote, if its numbers restart on pages. Null outside a note, in an endnote, or
// without the page setting, which lets callers use one test for the three conditions.
const TRDFootnoteItemInfo* TRDNoteReferenceItemInfo::PageNumberedFootnote() const
{
    const auto* data = dynamic_cast<const TRDNoteData*>(Document);
    const auto* footnote = data ? dynamic_cast<const TRDFootnoteItemInfo*>(data->OwnerItem) : nullptr;
    const TRDStyle* sheet = footnote && Document ? Document->GetRDStyle() : nullptr;
    return sheet && sheet->FootnotePageReset ? footnote : nullptr;
}

QString TRDNoteReferenceItemInfo::GetDisplayText(TCustomRDData*, const TRDDrawLineInfo* drawItem) const
{
    // An index of 0 or less gives no page number to show, so the number from the whole document is
    // used instead.
    if (auto* onPage = dynamic_cast<const TRDFootnoteDrawItem*>(drawItem))
        if (onPage->PageRelatedIndex > 0)
            if (const TRDFootnoteItemInfo* footnote = PageNumberedFootnote())
                return footnote->GetNumberText(onPage->PageRelatedIndex);
    return NoteText();
}

QString TRDNoteReferenceItemInfo::GetPrintText(TCustomRDData* rdData) const
{
    // Measured like the footnote's mark, with a number of average width.
    if (const TRDFootnoteItemInfo* footnote = PageNumberedFootnote())
        return footnote->GetNumberText(4);
    return TRDLabelItemInfo::GetPrintText(rdData);
}

// Must make the special draw item in the same case in which GetPrintText measures a sample, since
// GetDisplayText finds the page number through it.
std::unique_ptr<TRDDrawLineInfo> TRDNoteReferenceItemInfo::CreatePrintDrawItem(TCustomRDData* rdData,
                                                                               const TRDResolutionInfo* scaling)
{
    if (PageNumberedFootnote())
        return std::make_unique<TRDFootnoteDrawItem>();
    return TRDLabelItemInfo::CreatePrintDrawItem(rdData, scaling);
}

QByteArray TRDNoteReferenceItemInfo::SaveToHTML(TCustomRDData* rdData, int itemNo,
                                                TRDHTMLImageContext& context) const
{
    // Export may come before a new layout, so the cached text is brought up to date even in this
    // const method. Clearing Measured makes the next layout measure it again.
    auto* self = const_cast<TRDNoteReferenceItemInfo*>(this);
    const QString noteText = NoteText();
    if (self->Text != noteText) {
        self->Text = noteText;
        self->Measured = false;
    }
    return TRDLabelItemInfo::SaveToHTML(rdData, itemNo, context);
}

void TRDNoteReferenceItemInfo::SaveRDF(TRDStream& stream, TCustomRDData* rdData, int, int paraNo,
                                       const QByteArray& name, bool forceContinuePara, int) const
{
    // Five fixed lines: four for the label and one for the name. The note's own text is not saved
    // here, since the reference stands inside it.
    RDFWriteItemHeader(stream, rdData, StyleNo, GetRDFExtraPropertyCount() + 5, forceContinuePara ? -1 : paraNo,
                       ForcedOptions(ItemOptions, forceContinuePara), 0, Tag, SaveRDFHeaderTail(rdData));
    WriteLabelLines(stream);
    RDFWriteLine(stream, name);
    SaveRDFExtraProperties(stream);
}

bool TRDNoteReferenceItemInfo::ReadRDFLine(const QByteArray& line, TCustomRDData* rdData, int, int lineNo, int,
                                           QByteArray& name, int&, int&)
{
    if (lineNo < 4)
        return ReadLabelLine(lineNo, line);
    if (lineNo == 4) {
        name = line;
        SetDocument(rdData);
        // The text is taken from the note once the document is linked, replacing what the label
        // held until then.
        Text = NoteText();
        return true;
    }
    ReadRDFExtraLine(line);
    return true;
}

// Finding notes.

TCustomRDNoteItemInfo* FindNextNote(TCustomRDData* rdData, const TCustomRDNoteItemInfo* note, int32_t noteStyleNo)
{
    // Asking with false keeps a mere search from creating a list.
    const TRDSeqList* list = rdData ? rdData->GetSeqList(false) : nullptr;
    if (!list)
        return nullptr;
    int from = 0;
    if (note) {
        from = const_cast<TCustomRDNoteItemInfo*>(note)->GetIndexInList(list);
        if (from < 0)
            return nullptr;
        ++from;
    }
    for (int i = from; i < list->Count(); ++i)
        if (auto* found = dynamic_cast<TCustomRDNoteItemInfo*>((*list)[i]); found && found->StyleNo == noteStyleNo)
            return found;
    return nullptr;
}

TCustomRDNoteItemInfo* FindFirstFootnote(TCustomRDData* rdData)
{
    return FindNextNote(rdData, nullptr, FootnoteStyleNo);
}

TCustomRDNoteItemInfo* FindFirstEndnote(TCustomRDData* rdData)
{
    return FindNextNote(rdData, nullptr, EndnoteStyleNo);
}
