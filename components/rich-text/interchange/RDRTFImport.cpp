// The RTF import: a reader's events become items of a document.

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include <QtCore/QIODevice>

#include "AnsiText.h"
#include "core/RDGraphUtils.h"
#include "core/RDMarkup.h"
#include "core/RDUnicode.h"
#include "document/CRDData.h"
#include "document/RDItemKind.h"
#include "document/RDTextItems.h"
#include "interchange/RDRTF.h"
#include "interchange/RDRTFProps.h"
#include "items/RDLabelItems.h"
#include "items/RDNoteItems.h"
#include "items/RDPictureItems.h"
#include "Pictures.h"
#include "styles/RDStyle.h"

namespace {

// Thrown by an insertion the document refused: the read stops where it is.
struct ImportCancelled : std::exception {
    const char* what() const noexcept override { return "RTF import cancelled"; }
};

// After nothing, or after an item that fills its line, an item starts a paragraph.
void ImportStartParagraph(TCustomRDItemInfo& item)
{
    // Both flags are cleared because InsertItem may already have set either of them from the
    // reader's position. A run that came as rtf_ts_NewLine, for example, carries the line break
    // flag, which means nothing when no text stands before it.
    item.SetContinuesPara(false);
    item.SetLineBreakBefore(false);
}

// Ends the tables open above the entry at index limit of the open-group
// stack, the innermost first, as the reader ends tables at the end of its
// input: each goes where it was begun, its text kept.
void ImportEndTablesAbove(TRDRTFReaderProperties& p, TRDRTFReader& reader, size_t limit)
{
    // TopTable gives nothing when the innermost entry belongs to a note, so the loop stops there
    // even above limit: only the tables on top are ended, and a note's entry is left to the
    // caller.
    while (p.SubDataStack.size() > limit && p.TopTable()) {
        const size_t before = p.SubDataStack.size();
        bool processed = true;
        p.ReaderTable(reader, rdf_tbl_TableForcedEnd, processed);
        // An entry that ReaderTable did not take off the stack would be met again and again, so a
        // pass that shrinks nothing ends the loop.
        if (p.SubDataStack.size() >= before)
            break;
    }
}

// What the groups still open at the end of a read began goes, the innermost
// first: an open table is ended where it was begun and a note's document is
// left for the document it was read from, so that the text is kept. A table
// begun in a note or a cell must go before the document holding that note
// or cell: whatever cannot be ended is let go in the same order.
void ImportUnwindSubData(TRDRTFReaderProperties& p, TRDRTFReader& reader)
{
    try {
        // Each pass ends the tables on top, then takes off one note entry. With an outer table, a
        // note and a table in that note on the stack, the first pass ends the inner table and
        // closes the note, which makes the outer table's document the target again; the second
        // pass ends the outer table.
        while (!p.SubDataStack.empty()) {
            ImportEndTablesAbove(p, reader, 0);
            // A table still on top here could not be ended. The loop is left, and the plain
            // popping below lets go of it and of what lies under it.
            if (p.SubDataStack.empty() || p.TopTable())
                break;
            std::unique_ptr<TSubDataInfo> top = std::move(p.SubDataStack.back());
            p.SubDataStack.pop_back();
            p.SetTargetData(top->SavedTarget);
            p.RowIndex = top->SavedRow;
            p.ColIndex = top->SavedCol;
        }
    } catch (...) {
        // A document that refuses what is inserted: the rest only goes.
    }
    // Entries are popped singly from the back because a container's clear() promises no order of
    // destruction, and an inner document must go before the one that holds it.
    while (!p.SubDataStack.empty())
        p.SubDataStack.pop_back();
}

bool ImportIsMetafile(const TGraphic& graphic)
{
    return graphic.ClassName() == QLatin1String("TMetafile");
}

TRDSeqType ImportSeqType(TRDRTFSeqType type)
{
    // The types are matched by name, so the two enumerations need not share an order. Plain
    // decimal has no case of its own and takes the default, as an unknown value would.
    switch (type) {
    case rtf_seqLowerAlpha: return TRDSeqType::rdseqLowerAlpha;
    case rtf_seqUpperAlpha: return TRDSeqType::rdseqUpperAlpha;
    case rtf_seqLowerRoman: return TRDSeqType::rdseqLowerRoman;
    case rtf_seqUpperRoman: return TRDSeqType::rdseqUpperRoman;
    default: return TRDSeqType::rdseqDecimal;
    }
}

// Reads a switch value at p (quoted up to the closing quote, else up to the
// next space); p moves past it.
QString ImportSwitchValue(const QString& s, int& p)
{
    while (p < s.size() && s[p] == u' ')
        ++p;
    QString value;
    if (p < s.size() && s[p] == u'"') {
        // With \o "My tip" and p at 2, the space is skipped, the quotes stand at 3 and 10, the
        // value is the six characters between them and p ends at 11. Without a closing quote the
        // value runs to the end of the string.
        const int close = s.indexOf(u'"', p + 1);
        const int end = close < 0 ? s.size() : close;
        value = s.mid(p + 1, end - p - 1);
        p = close < 0 ? s.size() : close + 1;
    } else {
        int end = s.indexOf(u' ', p);
        if (end < 0)
            end = s.size();
        value = s.mid(p, end - p);
        p = end;
    }
    return value;
}

// The tag of a link's item: the one the document's handler gave, else the
// link's target, so that the document keeps it and writes it back.
TRDTag LinkTag(const TRDTag& given, const QString& target)
{
    if (!given.IsNil() || target.isEmpty())
        return given;
    return TRDTag::FromString(target.toUtf8());
}

}  // namespace

TRDRTFReaderProperties::TRDRTFReaderProperties() = default;
TRDRTFReaderProperties::~TRDRTFReaderProperties() = default;

// Takes over settings only, not the state of a read in progress such as the target, the open
// groups or the pending bookmark. A source of another class, or the object itself, changes
// nothing.
void TRDRTFReaderProperties::Assign(const TRDCustomRTFReaderProperties& source)
{
    const auto* other = dynamic_cast<const TRDRTFReaderProperties*>(&source);
    if (!other || other == this)
        return;
    UnicodeMode = other->UnicodeMode;
    TextStyleMode = other->TextStyleMode;
    ParaStyleMode = other->ParaStyleMode;
    IgnorePictures = other->IgnorePictures;
    IgnoreNotes = other->IgnoreNotes;
    IgnoreSequences = other->IgnoreSequences;
    IgnoreTables = other->IgnoreTables;
    SkipHiddenText = other->SkipHiddenText;
    FParaStyleNo = other->FParaStyleNo;
    FTextStyleNo = other->FTextStyleNo;
    UseHypertextStyles = other->UseHypertextStyles;
    LineBreaksAsParagraphs = other->LineBreaksAsParagraphs;
    ExtractMetafileBitmaps = other->ExtractMetafileBitmaps;
    ConvertHighlight = other->ConvertHighlight;
}

void TRDRTFReaderProperties::SetTextStyleNo(int value)
{
    // The check comes before the assignment, so the old style number stays in place when the
    // exception is thrown.
    if (value < 0)
        throw std::invalid_argument("Value must not be negative");
    FTextStyleNo = value;
}

void TRDRTFReaderProperties::SetParaStyleNo(int value)
{
    if (value < 0)
        throw std::invalid_argument("Value must not be negative");
    FParaStyleNo = value;
}

// The default does nothing: text and doDefault stay as the reader passed them, so this class alone
// changes no keyword.
void TRDRTFReaderProperties::TranslateKeyword(TRDRTFReader&, const QByteArray&, int32_t, bool, QByteArray&, bool&) {}

int TRDRTFReaderProperties::TwipsToPixelsR(double twips) const
{
    // PrepareReader sets the factor to the screen's pixels per inch over 1440, so the result is
    // meaningful only after it has run. At 96 pixels per inch, 720 twips come to 720 * 96 / 1440 =
    // 48 pixels.
    return RTFSaturate(twips * TwipsToPixels);
}

// Target and style are changed together here, so that checks on Style, such as tab handling or the
// Unicode flag of a text style, concern the document being filled. Null clears both.
void TRDRTFReaderProperties::SetTargetData(TCustomRDData* data)
{
    TargetData = data;
    Style = data ? data->GetRDStyle() : nullptr;
}

// ---- reading ----

uint8_t TRDRTFReaderProperties::ReadFromStream(QIODevice& stream, TCustomRDData* document, int& index)
{
    RootData = document;
    TRDRTFReader reader;
    // Points at a local object: the handlers read the current formatting and field instruction
    // through it, and it has to be cleared before this method returns.
    Reader = &reader;
    InsertIndex = index;
    // Stays -1 unless InsertItem places an item of its own in the root document. The caller gets
    // it back through index, so -1 means that no separate item was made, even if text was merged
    // into an existing one.
    FirstIndex = -1;
    try {
        PrepareReader(reader);
        LastResult = reader.Read(stream);
    } catch (...) {
        LastResult = rtf_ec_Exception;
    }
    // The reader goes first; what it left pending is finished without it.
    try {
        if (LastMarkerIndex >= 0)
            ReaderUpdateMarker(reader);
    } catch (...) {
        // A failure while completing the last marker is reported only if the read itself went
        // well; an earlier error code is kept.
        if (LastResult == rtf_ec_OK)
            LastResult = rtf_ec_Exception;
    }
    // The unwinding comes before the clean-up below because ending a table goes through
    // ReaderTable and inserts items again, which needs the target and the reader still to be set.
    ImportUnwindSubData(*this, reader);
    FreeListCaches();
    ReleaseStyleKeys();
    Reader = nullptr;
    SetTargetData(nullptr);
    PageBreakTarget = nullptr;
    index = FirstIndex;
    return LastResult;
}

// Makes the object ready for one read: passes the settings to the reader, installs the event
// handlers and clears what an earlier read left. Ignored kinds of content get no handler at all,
// which for notes makes the reader skip their groups.
void TRDRTFReaderProperties::PrepareReader(TRDRTFReader& reader)
{
    const int ppi = GetScreenPixelsPerInch();
    TwipsToPixels = ppi / 1440.0;
    // Has to precede the SeparateTabs line below, which looks at the Style that this call sets.
    SetTargetData(RootData);
    reader.PixelsPerInch = ppi;
    reader.SetConvertHighlight(ConvertHighlight);
    reader.BasePath = BasePath;
    reader.ExtractMetafileBitmaps = ExtractMetafileBitmaps;
    // With SpacesInTab at 0 tabs become items of their own. The reader then has to deliver each
    // tab as a separate run, since InsertTextRun recognises only a run that is exactly one tab.
    reader.SeparateTabs = Style && Style->SpacesInTab == 0;

    reader.OnUpdateMarker = [this](TRDRTFReader& r) { ReaderUpdateMarker(r); };
    if (!IgnoreSequences)
        reader.OnNewSeq = [this](TRDRTFReader& r, TRDRTFPosition position, const QByteArray& name, TRDRTFSeqType type,
                                 bool reset, int startFrom) {
            ReaderNewSeq(r, position, name, type, reset, startFrom);
        };
    if (!IgnoreNotes)
        reader.OnNote = [this](TRDRTFReader& r, TRDRTFNoteEventType what, TRDRTFPosition position) {
            ReaderNote(r, what, position);
        };
    reader.OnNewText = [this](TRDRTFReader& r, const QByteArray& text, TRDRTFPosition position) {
        ReaderNewText(r, text, position);
    };
    // In rdruNoUnicode mode the handler stays empty, so text can reach the document only through
    // OnNewText, as bytes.
    if (UnicodeMode != rdruNoUnicode)
        reader.OnNewUnicodeText = [this](TRDRTFReader& r, const QString& text, TRDRTFPosition position) {
            ReaderNewUnicodeText(r, text, position);
        };
    if (!IgnorePictures) {
        reader.OnNewPicture = [this](TRDRTFReader& r, TRDRTFPicture* picture, std::unique_ptr<TGraphic>& graphic,
                                     TRDRTFPosition position, const QString& fileName, bool& inserted) {
            ReaderNewPicture(r, picture, graphic, position, fileName, inserted);
        };
        reader.OnImportPicture = [this](TRDRTFReader& r, const QString& location, std::unique_ptr<TGraphic>& graphic,
                                        bool& invalid) { ReaderImportPicture(r, location, graphic, invalid); };
    }
    // Progress is connected only when the document has someone to tell.
    if (RootData->HasProgressHandler())
        reader.OnProgress = [this](TRDRTFReader& r, TRDRTFProgressStage stage, uint8_t percent) {
            ReaderProgress(r, stage, percent);
        };
    reader.OnTranslateKeyword = [this](TRDRTFReader& r, const QByteArray& keyword, int32_t param, bool hasParam,
                                       QByteArray& text, bool& doDefault) {
        TranslateKeyword(r, keyword, param, hasParam, text, doDefault);
    };
    reader.OnRequiredPageBreak = [this](TRDRTFReader& r) { ReaderRequiredPageBreak(r); };
    reader.OnEndParsing = [this](TRDRTFReader& r) { ReaderEndParsing(r); };
    if (!IgnoreTables)
        reader.OnTable = [this](TRDRTFReader& r, TRDRTFTableEventKind kind, bool& processed) {
            ReaderTable(r, kind, processed);
        };
    if (!IgnoreBookmarks)
        reader.OnBookmarkStart = [this](TRDRTFReader& r, const QByteArray& name) { ReaderBookmarkStart(r, name); };

    PageBreakTarget = nullptr;
    // Entries left from an earlier read go innermost first, for the same reason as in
    // ImportUnwindSubData.
    while (!SubDataStack.empty())
        SubDataStack.pop_back();
    ResetTableState();
    // For both indices -1 means that there is none. They count in the document that was the target
    // when the item was inserted, so they must not live on into another read.
    LastMarkerIndex = -1;
    LastNoteRefIndex = -1;
    InsertedCount = 0;
    FirstItemPending = true;
    Cancelled = false;
    FullReformat = false;
    PendingBookmark.clear();
    ResetListState();
    ReleaseStyleKeys();
}

// ---- inserting items ----

void TRDRTFReaderProperties::InsertItem(QByteArray text, std::unique_ptr<TCustomRDItemInfo> item,
                                        TRDRTFPosition position)
{
    // The position is first turned into paragraph flags, and a waiting bookmark and page break are
    // attached. Then the item goes one of three ways: appended to a note's or cell's document,
    // inserted into the root document as the first item, or given to the root document directly as
    // a later one.
    switch (position) {
    case rtf_ts_ContinuePara: item->SetContinuesPara(true); break;
    case rtf_ts_NewLine: item->SetLineBreakBefore(true); break;
    case rtf_ts_NewPara:
        // When InsertListMarker reports true, a marker already begins the paragraph and this item
        // follows it on the same line. Markers are left out of the test so that one does not ask
        // for another; tables and items being moved out of a table are left out too.
        if (item->StyleNo != MarkerStyleNo && item->StyleNo != TableStyleNo && !MovingTableItems
            && InsertListMarker(item->ParaNo))
            item->SetContinuesPara(true);
        else
            item->SetContinuesPara(false);
        break;
    }
    // The bookmark goes to the first item inserted after it was read, in whichever document that
    // is, and is then forgotten, so that no second item gets it.
    if (!PendingBookmark.isEmpty()) {
        auto cp = std::make_unique<TRDCPInfo>();
        cp->Name = PendingBookmark;
        cp->ItemNo = InsertIndex;
        cp->Item = item.get();
        item->Checkpoint = std::move(cp);
        PendingBookmark.clear();
    }
    // The break is used only by an item going into the document in which it was read; one read in
    // the main text waits while a note or cell is being filled.
    if (PageBreakTarget && PageBreakTarget == TargetData) {
        item->SetBreaksPageBefore(true);
        PageBreakTarget = nullptr;
    }
    // Both answers are taken now because the item is moved into the document below and can no
    // longer be asked.
    const bool isMarker = item->StyleNo == MarkerStyleNo;
    const bool isNoteRef = item->StyleNo == NoteReferenceStyleNo;
    auto link = [](TCustomRDData* data, TCustomRDItemInfo* it, int at) {
        if (TRDCPInfo* cp = it->Checkpoint.get()) {
            cp->Item = it;
            ++data->CPCount;
            data->LinkCheckpoint(cp, at);
        }
    };

    if (TargetData != RootData) {
        const int n = TargetData->ItemCount();
        if (n == 0 || TargetData->ItemAt(n - 1)->GetBoolValue(0))
            ImportStartParagraph(*item);
        // The document links the item's checkpoint, calls its insertion
        // notifications and enters it into its lists.
        TargetData->AddItemAsIs(text, std::move(item));
        // The item was appended, so it is the last one. The indices noted here count in
        // TargetData, not in the root document.
        const int at = TargetData->ItemCount() - 1;
        if (isNoteRef)
            LastNoteRefIndex = at;
        if (isMarker)
            LastMarkerIndex = at;
        TableCellFilled();
        return;
    }

    // Only the first item goes through RootData->InsertItem, which may refuse it, merge it into
    // the text at the insertion point or change the index. All three outcomes are handled before
    // later items are placed directly.
    if (FirstItemPending) {
        FirstItemPending = false;
        TCustomRDItemInfo* it = item.release();
        int at = InsertIndex;
        bool reformatAll = false;
        int newListNo = -1;
        if (!RootData->InsertItem(at, text, it, true, reformatAll, newListNo)) {
            // The document did not take the item and did not free it.
            delete it;
            Cancelled = true;
            throw ImportCancelled();
        }
        // Collected with "or": once an insertion has asked for a full reformat, a later one that
        // does not ask must not take the request back.
        FullReformat = FullReformat || reformatAll;
        if (!it) {
            // Merged into the text there: the next item is the first again.
            FirstItemPending = true;
            return;
        }
        InsertIndex = at;
        // An editor links the checkpoint of what it inserts itself: linked
        // twice, it would stand in its chain as its own neighbour.
        if (TRDCPInfo* cp = it->Checkpoint.get(); cp && !cp->PrevCP && !cp->NextCP && RootData->FirstCP != cp)
            link(RootData, it, InsertIndex);
        FirstIndex = InsertIndex;
        if (isNoteRef)
            LastNoteRefIndex = InsertIndex;
        if (isMarker)
            LastMarkerIndex = InsertIndex;
        ++InsertIndex;
        return;
    }

    // At index 0 nothing stands before the item, so it has to begin a paragraph whatever the
    // reader's position said.
    if (InsertIndex == 0 || RootData->ItemAt(InsertIndex - 1)->GetBoolValue(0))
        ImportStartParagraph(*item);
    // The plain pointer is kept because GiveItem takes ownership and empties item, while Inserted
    // still has to be called afterwards.
    TCustomRDItemInfo* it = item.get();
    it->Inserting(RootData, text, false);
    // The document links the checkpoint and enters the item into its lists.
    RootData->GiveItem(InsertIndex, text, std::move(item));
    it->Inserted(RootData, InsertIndex);
    // Any other item placed here clears the index. A footnote that starts after further text then
    // gets a reference of its own instead of replacing an older one.
    LastNoteRefIndex = isNoteRef ? InsertIndex : -1;
    if (isMarker)
        LastMarkerIndex = InsertIndex;
    ++InsertIndex;
    // Counts the items placed after the first one; the first, merged or not, returns above without
    // being counted.
    ++InsertedCount;
}

int TRDRTFReaderProperties::ParaStyleFor(TRDRTFPosition position)
{
    // Only a new paragraph gets a newly determined style. A run that continues one takes the
    // paragraph style of the item before it, so that the items of a paragraph agree: with
    // InsertIndex 5 the style is that of item 4. Where nothing precedes, it is 0.
    if (position == rtf_ts_NewPara)
        return NewParaStyle();
    if (TargetData == RootData)
        return InsertIndex > 0 && InsertIndex <= RootData->ItemCount() ? RootData->ParaOfItem(InsertIndex - 1) : 0;
    const int n = TargetData->ItemCount();
    return n > 0 ? TargetData->ParaOfItem(n - 1) : 0;
}

// ---- text ----

void TRDRTFReaderProperties::ReaderNewText(TRDRTFReader&, const QByteArray& text, TRDRTFPosition position)
{
    // Both kinds of text share InsertTextRun; the flag tells which of the two text arguments is
    // filled.
    InsertTextRun(text, QString(), false, position);
}

void TRDRTFReaderProperties::ReaderNewUnicodeText(TRDRTFReader&, const QString& text, TRDRTFPosition position)
{
    InsertTextRun(QByteArray(), text, true, position);
}

void TRDRTFReaderProperties::InsertTextRun(const QByteArray& ansi, const QString& wide, bool unicodeInput,
                                           TRDRTFPosition position)
{
    // Hidden runs are dropped before anything is made, so a waiting bookmark or page break stays
    // for the next item that is inserted.
    if (SkipHiddenText && Reader->State.Format.Char.Hidden)
        return;
    // The change has to come before ParaStyleFor, which gives a new paragraph its own style but a
    // line break that of the paragraph it stands in.
    if (position == rtf_ts_NewLine && LineBreaksAsParagraphs)
        position = rtf_ts_NewPara;
    const bool unicode = unicodeInput || UnicodeMode == rdruOnlyUnicode;
    const int textStyle = TextStyleFor(unicode, false);
    const int paraNo = ParaStyleFor(position);
    const bool isTab = unicodeInput ? wide == QStringLiteral("\t") : ansi == "\t";
    if (Style && Style->SpacesInTab == 0 && isTab) {
        auto tab = std::make_unique<TRDTabItemInfo>(TargetData);
        tab->StyleNo = TabStyleNo;
        tab->TextStyleNo = textStyle;
        tab->ParaNo = paraNo;
        tab->BeforeLoading(TRDLoadFormat::rdlfRTF);
        InsertItem(QByteArray(), std::move(tab), position);
        return;
    }
    QByteArray itemText;
    std::unique_ptr<TCustomRDItemInfo> item = CreateTextItem(ansi, wide, unicodeInput, paraNo, textStyle, itemText);
    InsertItem(itemText, std::move(item), position);
}

std::unique_ptr<TCustomRDItemInfo> TRDRTFReaderProperties::CreateTextItem(const QByteArray& ansi, const QString& wide,
                                                                          bool unicodeInput, int paraNo,
                                                                          int textStyleNo, QByteArray& itemText)
{
    // TextItemClass hands over a plain pointer; it is owned from here on, so an exception in the
    // conversions below does not leak the item.
    std::unique_ptr<TCustomRDItemInfo> item(TextItemClass(TargetData));
    item->BeforeLoading(TRDLoadFormat::rdlfRTF);
    const bool unicodeStyle = Style && textStyleNo >= 0 && textStyleNo < Style->TextStyles().Count()
                              && Style->TextStyles().Items(textStyleNo)->Unicode;
    // The item's text is UTF-16 exactly when its style is a Unicode one; the
    // mark tells every reader of the item (plain text, RDF, editing) so.
    if (unicodeStyle)
        item->ItemOptions |= rdioUnicode;
    // ANSI bytes are read in the code page of their font (the document's for
    // a font without a character set); an ANSI item holds the bytes of its
    // style's code page.
    const TRDCodePage styleCodePage = TargetData->CodePageOfStyle(textStyleNo);
    if (unicodeInput && unicodeStyle) {
        itemText = WideStringToRaw(wide);
    } else if (unicodeInput) {
        // The ANSI form of a GBK item writes U+F700 + byte for a lone byte: a
        // private-use character read as such is none, and becomes "?" like
        // any other character the item cannot hold.
        QString text = wide;
        // Only the escapes are replaced; other characters go on to QStringToAnsi as they are. The
        // work is done on a copy because wide belongs to the caller.
        for (QChar& c : text)
            if (IsAnsiByteEscape(c.unicode()))
                c = u'?';
        itemText = QStringToAnsi(styleCodePage, text);
    } else if (unicodeStyle) {
        // The bytes are decoded in the font's code page, not the style's: 0xE9 in a font of code
        // page 1252 becomes U+00E9.
        itemText = AnsiToUtf16(Reader->TextCodePage(), ansi);
    } else if (SameCodePage(Reader->TextCodePage(), styleCodePage)
               || std::all_of(ansi.begin(), ansi.end(), [](char c) { return static_cast<uint8_t>(c) < 0x80; })) {
        // The bytes can stay as they are when both code pages are the same, or when each byte is
        // below 0x80 and so plain ASCII.
        itemText = ansi;
    } else {
        // Between two different code pages the way leads through Unicode: decoded in that of the
        // font, encoded in that of the style.
        itemText = QStringToAnsi(styleCodePage, AnsiToQString(Reader->TextCodePage(), ansi));
    }
    // Done after the conversion because ExpandTabs is told by unicodeStyle which form the text
    // has, and it must match.
    itemText = TargetData->ExpandTabs(itemText, textStyleNo, unicodeStyle);
    int styleNo = textStyleNo;
    QString target, hint;
    if (ParseHyperlinkField(target, hint)) {
        QString extras = QString::fromLatin1(Reader->State.FieldInstruction);
        TRDTag tag;
        // The document's handler may change the style, the tag and the text of the link. A
        // negative style is taken as no choice, and the run's own style is put back.
        RootData->DoReadHyperlink(target, extras, TRDLoadFormat::rdlfRTF, styleNo, tag, itemText);
        if (styleNo < 0)
            styleNo = textStyleNo;
        // A link style of the other kind gets the text in its own form.
        if (styleNo != textStyleNo && Style && styleNo < Style->TextStyles().Count()
            && Style->TextStyles().Items(styleNo)->Unicode != unicodeStyle) {
            // Each direction uses the code page of the ANSI side: the new style's when the text
            // becomes ANSI, the old style's when its bytes become UTF-16. The option flag changes
            // along with the text, since the two must always agree.
            if (unicodeStyle) {
                itemText = Utf16ToAnsi(TargetData->CodePageOfStyle(styleNo), itemText);
                item->ItemOptions &= ~rdioUnicode;
            } else {
                itemText = AnsiToUtf16(TargetData->CodePageOfStyle(textStyleNo), itemText);
                item->ItemOptions |= rdioUnicode;
            }
        }
        item->Tag = LinkTag(tag, target);
        item->Hint = hint;
    }
    item->StyleNo = styleNo;
    item->ParaNo = paraNo;
    return item;
}

// ---- hyperlinks ----

bool TRDRTFReaderProperties::IsHyperlinkField() const
{
    return Reader && Reader->State.FieldInstruction.contains("HYPERLINK");
}

// Splits a field instruction into address and hint. HYPERLINK "page.htm" \l "top" \o "Tip" gives
// the target page.htm#top and the hint Tip. For any other instruction it returns false and leaves
// both arguments untouched.
bool TRDRTFReaderProperties::ParseHyperlinkField(QString& target, QString& hint) const
{
    if (!Reader)
        return false;
    QString s = QString::fromLocal8Bit(Reader->State.FieldInstruction).trimmed();
    if (s.startsWith(u'\\'))
        s.remove(0, 1);
    if (!s.startsWith(QLatin1String("HYPERLINK"), Qt::CaseInsensitive))
        return false;
    s = s.mid(9);
    target.clear();
    hint.clear();
    int p = 0;
    // The first argument: after a space, not a space and not a backslash.
    while (p < s.size() && s[p] == u' ')
        ++p;
    int rest = p;
    // The address needs a space after the keyword, hence p > 0. A backslash here starts a switch,
    // so the field has no address and rest still points at that switch.
    if (p > 0 && p < s.size() && s[p] != u'\\') {
        int end;
        if (s[p] == u'"') {
            const int close = s.indexOf(u'"', p + 1);
            end = close < 0 ? s.size() : s.indexOf(u' ', close);
            if (end < 0)
                end = s.size();
            target = s.mid(p, end - p);
            // When the piece ends in a quote, both quotes go. Otherwise the quote was never
            // closed, or text stands right behind it, and only the opening one is removed. The
            // size test keeps a lone quote from counting as a pair.
            if (target.size() >= 2 && target.endsWith(u'"'))
                target = target.mid(1, target.size() - 2);
            else
                target = target.mid(1);
        } else {
            end = s.indexOf(u' ', p);
            if (end < 0)
                end = s.size();
            target = s.mid(p, end - p);
        }
        rest = end;
        // Backslashes are doubled in field instructions: C:\\docs becomes C:\docs.
        target.replace(QLatin1String("\\\\"), QLatin1String("\\"));
    }
    const QString switches = s.mid(rest).trimmed();
    QString location;
    for (int i = 0; i + 1 < switches.size(); ++i) {
        if (switches[i] != u'\\' || i + 2 > switches.size())
            continue;
        const QChar sw = switches[i + 1];
        if ((sw == u'o' || sw == u'l') && i + 2 < switches.size() && switches[i + 2] == u' ') {
            int q = i + 3;
            const QString value = ImportSwitchValue(switches, q);
            (sw == u'o' ? hint : location) = value;
            // The loop's own increment then lands on the first character after the value, so a
            // backslash inside a quoted value is not taken for another switch.
            i = q - 1;
        }
    }
    if (!location.isEmpty()) {
        // The location becomes a fragment with exactly one leading # and follows the address. With
        // no address the target is just #top, a place within the document.
        if (!location.startsWith(u'#'))
            location.prepend(u'#');
        target += location;
    }
    target = QString::fromUtf8(DecodePercentEscapes(target.toUtf8(), false));
    // Counted as absolute: an empty target, a place in the document, anything with a colon (a
    // scheme such as http: or a drive such as C:), and names that start with two slashes or two
    // backslashes.
    const bool absolute = target.isEmpty() || target.startsWith(u'#') || target.contains(u':')
                          || target.startsWith(QLatin1String("//")) || target.startsWith(QLatin1String("\\\\"));
    // BasePath is put in front as it is, with no separator added, so it has to end in its own.
    if (BasePathLinks && !absolute)
        target.prepend(BasePath);
    return true;
}

// ---- pictures ----

void TRDRTFReaderProperties::ReaderNewPicture(TRDRTFReader&, TRDRTFPicture* picture,
                                              std::unique_ptr<TGraphic>& graphic, TRDRTFPosition position,
                                              const QString& fileName, bool& inserted)
{
    if (position == rtf_ts_NewLine && LineBreaksAsParagraphs)
        position = rtf_ts_NewPara;
    if (!graphic) {
        if (picture && picture->FromShape)
            return;  // the reader reads the picture's alternative
        // A picture that could not be read is shown as the style's picture for invalid images. It
        // is cloned because the style keeps its own. If there is none, inserted stays as the
        // reader set it.
        if (Style && Style->InvalidPicture().Graphic())
            graphic = Style->InvalidPicture().Graphic()->Clone();
        if (!graphic)
            return;
    }
    std::unique_ptr<TRDGraphicItemInfo> item;
    QString target, hint;
    if (ParseHyperlinkField(target, hint)) {
        int styleNo = PictureStyleNo;
        TRDTag tag;
        QByteArray name;
        RootData->DoReadHyperlink(target, QString::fromLatin1(Reader->State.FieldInstruction),
                                  TRDLoadFormat::rdlfRTF, styleNo, tag, name);
        // The handler may have chosen another style, and the item made for it need not be a
        // picture. In that case item stays empty, made is destroyed and the graphic, not yet
        // moved, goes into a plain picture item below.
        std::unique_ptr<TCustomRDItemInfo> made = CreateItemByStyleNo(styleNo, TargetData);
        if (auto* g = dynamic_cast<TRDGraphicItemInfo*>(made.get())) {
            // Ownership passes to item only once the cast has succeeded; both pointers mean the
            // same object, which must be freed once.
            made.release();
            item.reset(g);
            item->StyleNo = styleNo;
        }
        if (item) {
            item->Image = std::move(graphic);
            item->Tag = LinkTag(tag, target);
        }
    }
    if (!item) {
        if (!graphic)
            return;
        item = std::make_unique<TRDGraphicItemInfo>(TargetData, std::move(graphic), TRDItemVAlign::ivaBaseline);
        item->StyleNo = PictureStyleNo;
    }
    // Width and height are decided separately. A bitmap with ScaleX 50 and ScaleY 100 gets only
    // its width set here, while a metafile gets both even at 100 percent. An included picture
    // comes with no picture record and is left alone.
    if (picture && item->Image && (ImportIsMetafile(*item->Image) || picture->ScaleX != 100))
        item->ImageWidth = RTFPictureDisplayWidth(*picture, item->Image->Width());
    if (picture && item->Image && (ImportIsMetafile(*item->Image) || picture->ScaleY != 100))
        item->ImageHeight = RTFPictureDisplayHeight(*picture, item->Image->Height());
    item->ParaNo = ParaStyleFor(position);
    if (!hint.isEmpty())
        item->Hint = hint;
    if (StoreImagesFileNames)
        item->SetExtraStrProperty(3, fileName);
    item->BeforeLoading(TRDLoadFormat::rdlfRTF);
    InsertItem(QByteArray(), std::move(item), position);
    // Set last, so that the reader hears of success only after InsertItem has returned without
    // throwing.
    inserted = true;
}

void TRDRTFReaderProperties::ReaderImportPicture(TRDRTFReader&, const QString& location,
                                                 std::unique_ptr<TGraphic>& graphic, bool& invalid)
{
    QImage image;
    // A load that reports success but yields an empty image counts as failed. graphic is then left
    // alone and invalid tells the reader.
    if (TargetData->DoImportPicture(location, 0, 0, image) && !image.isNull()) {
        auto bitmap = std::make_unique<TBitmapGraphic>();
        bitmap->Assign(image);
        graphic = std::move(bitmap);
        invalid = false;
    } else {
        invalid = true;
    }
}

// ---- sequences and notes ----

void TRDRTFReaderProperties::ReaderNewSeq(TRDRTFReader&, TRDRTFPosition position, const QByteArray& seqName,
                                          TRDRTFSeqType type, bool reset, int startFrom)
{
    if (position == rtf_ts_NewLine && LineBreaksAsParagraphs)
        position = rtf_ts_NewPara;
    QString name = QString::fromLocal8Bit(seqName);
    // Such names are kept for the numbering of notes; ReplaceNoteItem gives endnotes the second
    // one. An ordinary sequence of that name gets an underscore, as in _@endnote@, so that it does
    // not count along with the notes.
    if (name.compare(QLatin1String("@footnote@"), Qt::CaseInsensitive) == 0
        || name.compare(QLatin1String("@endnote@"), Qt::CaseInsensitive) == 0)
        name.prepend(u'_');
    auto item = TRDSeqItemInfo::CreateEx(TargetData, name, ImportSeqType(type), TextStyleFor(false, false),
                                         startFrom, reset);
    item->ParaNo = ParaStyleFor(position);
    item->BeforeLoading(TRDLoadFormat::rdlfRTF);
    InsertItem(QByteArray(), std::move(item), position);
}

// Inserts the reference that stands where the note belongs. InsertItem notes its place in
// LastNoteRefIndex, and the start of the note replaces it there with the real footnote.
void TRDRTFReaderProperties::InsertNoteReference(TRDRTFPosition position)
{
    if (position == rtf_ts_NewLine && LineBreaksAsParagraphs)
        position = rtf_ts_NewPara;
    auto item = TRDNoteReferenceItemInfo::CreateEx(TargetData, TextStyleFor(false, true));
    item->ParaNo = ParaStyleFor(position);
    item->BeforeLoading(TRDLoadFormat::rdlfRTF);
    InsertItem(QByteArray(), std::move(item), position);
}

// Swaps the item at index for a note at the same index, so indices noted elsewhere remain right.
// The old item's properties are copied first, because TakeItem removes it and reset destroys it.
void TRDRTFReaderProperties::ReplaceNoteItem(TCustomRDData* data, int index, std::unique_ptr<TCustomRDItemInfo> note)
{
    note->AssignProperties(*data->ItemAt(index));
    if (auto* endnote = dynamic_cast<TRDEndnoteItemInfo*>(note.get()))
        endnote->SeqName = QStringLiteral("@endnote@");
    QByteArray text;
    data->TakeItem(index, &text).reset();
    note->BeforeLoading(TRDLoadFormat::rdlfRTF);
    QByteArray noteText = text;
    TCustomRDItemInfo* it = note.get();
    it->Inserting(data, noteText, false);
    data->GiveItem(index, noteText, std::move(note));
    it->Inserted(data, index);
}

// The start of a note puts an entry on the stack and makes the note's document the target, so that
// the following text events fill it. An endnote event exchanges the footnote made at the start,
// and the end takes the entry off and returns to the document around the note.
void TRDRTFReaderProperties::ReaderNote(TRDRTFReader& reader, TRDRTFNoteEventType what, TRDRTFPosition position)
{
    switch (what) {
    case rtf_ne_Character:
        InsertNoteReference(position);
        break;
    case rtf_ne_Start: {
        // No reference was read just before the note, so one is made now to be replaced.
        if (LastNoteRefIndex < 0)
            InsertNoteReference(position);
        const int index = LastNoteRefIndex;
        if (index < 0 || index >= TargetData->ItemCount())
            return;
        auto footnote = TRDFootnoteItemInfo::CreateEx(TargetData, TextStyleFor(false, true), 1, false);
        TRDFootnoteItemInfo* note = footnote.get();
        ReplaceNoteItem(TargetData, index, std::move(footnote));
        auto saved = std::make_unique<TSubDataInfo>();
        saved->SavedTarget = TargetData;
        // The table position of the text around the note is kept in the entry and set to -1 for
        // the note, so that a note read in a cell does not go on with that cell's table.
        saved->SavedRow = RowIndex;
        saved->SavedCol = ColIndex;
        saved->NoteIndex = index;
        SubDataStack.push_back(std::move(saved));
        RowIndex = -1;
        ColIndex = -1;
        LastNoteRefIndex = -1;
        SetTargetData(note->NoteDocument.get());
        break;
    }
    case rtf_ne_EndNote: {
        // The event concerns the note whose entry is on top. An entry with a negative NoteIndex is
        // not a note's, and the event is then ignored.
        if (SubDataStack.empty() || SubDataStack.back()->NoteIndex < 0)
            return;
        TSubDataInfo& top = *SubDataStack.back();
        // The note's item lies in the document around it, whereas TargetData is at this point the
        // note's own document.
        TCustomRDData* data = top.SavedTarget;
        if (top.NoteIndex >= data->ItemCount())
            return;
        auto* footnote = dynamic_cast<TRDFootnoteItemInfo*>(data->ItemAt(top.NoteIndex));
        if (!footnote)
            return;
        // The footnote's text style has to be read here: ReplaceNoteItem destroys the footnote,
        // and TargetData, which pointed at its document, is moved to the endnote's right after.
        auto endnote = TRDEndnoteItemInfo::CreateEx(data, footnote->TextStyleNo, 1, false);
        TRDEndnoteItemInfo* note = endnote.get();
        ReplaceNoteItem(data, top.NoteIndex, std::move(endnote));
        SetTargetData(note->NoteDocument.get());
        LastNoteRefIndex = -1;
        break;
    }
    case rtf_ne_End: {
        LastNoteRefIndex = -1;
        // The note's own entry: the last one of a note (none when its start
        // found no reference to replace).
        size_t noteAt = SubDataStack.size();
        // noteAt ends up one past the note's entry. With a note at 0 and a table at 1 it goes from
        // 2 to 1, so the entries from index 1 up are the tables to end.
        while (noteAt > 0 && SubDataStack[noteAt - 1]->NoteIndex < 0)
            --noteAt;
        if (noteAt == 0)
            return;
        // Tables the note's text left open (the reader could not end one
        // without a row) end with the note, their text in it.
        ImportEndTablesAbove(*this, reader, noteAt);
        // A table that could not be ended is still above the note. The note's entry then stays as
        // well, and ImportUnwindSubData deals with both at the end of the read.
        if (SubDataStack.size() != noteAt)
            return;
        std::unique_ptr<TSubDataInfo> top = std::move(SubDataStack.back());
        SubDataStack.pop_back();
        SetTargetData(top->SavedTarget);
        RowIndex = top->SavedRow;
        ColIndex = top->SavedCol;
        break;
    }
    }
}

// ---- other events ----

void TRDRTFReaderProperties::ReaderBookmarkStart(TRDRTFReader&, const QByteArray& name)
{
    // Kept until InsertItem attaches it to the next item. Another name read before that takes its
    // place.
    PendingBookmark = QString::fromLocal8Bit(name);
}

void TRDRTFReaderProperties::ReaderRequiredPageBreak(TRDRTFReader&)
{
    // The document is remembered rather than a mere flag, so that InsertItem can tell whether the
    // next item belongs to the text in which the break was read.
    PageBreakTarget = TargetData;
}

void TRDRTFReaderProperties::ReaderProgress(TRDRTFReader&, TRDRTFProgressStage stage, uint8_t percent)
{
    // The cast relies on both stage enumerations listing starting, running and ending in the same
    // order.
    RootData->DoProgress(TRDLongOperation::rdloLoading, static_cast<TRDProgressStage>(stage), percent);
}

void TRDRTFReaderProperties::ReaderEndParsing(TRDRTFReader&)
{
    // The import always inserts: document parameters are never applied.
}
