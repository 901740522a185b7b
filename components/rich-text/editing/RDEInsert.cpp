/*
 * Puts a block of items in at the caret and fits it into the document around it. InsertText and
 * InsertTextW cut their text into chunks and hand each to PlaceTextChunk, while a TRDTextRun
 * carries the pending breaks and the block's first and last item from call to call. StartTextRun
 * has to come before the first chunk and FinishTextInsertion after the last. For RDF and RTF the
 * reader puts the items in, and FinishDocumentInsertion completes the block. Both endings keep the
 * same order: record, join, reformat, place the caret, renumber.
 */
#include "editing/RDERDData.h"

#include <QtCore/QFile>
#include <QtCore/QIODevice>

#include "core/RDFStream.h"
#include "document/RDItem.h"
#include "document/RDTextItems.h"
#include "editing/RDEdit.h"
#include "viewer/RDRTFReadProps.h"

// Inserting blocks at the caret: plain text (ANSI or UTF-16) cut into
// paragraphs, lines and tabs, and RDF documents. The first item of a block
// goes through InsertItemAtCaret (it may split the caret's item); the others
// are inserted after it and recorded as one block; then the block's edges are
// joined with their neighbours. RTF documents come through the control's
// import settings, which insert their first item the same way.

namespace {

// The draw items of the caret's paragraph.
void InsertCaretParaDrawRange(TRDEditRDData& data, int& first, int& last)
{
    first = last = 0;
    const int count = data.DrawItems.Count();
    if (count == 0)
        return;
    // A caret number out of range is clamped, so -1 counts as 0. With paragraphs starting at draw
    // items 0, 3 and 7, a caret in 5 gives the range 3 to 6.
    first = last = std::clamp(data.CaretDrawItemNo, 0, count - 1);
    while (first > 0 && !data.DrawItemStartsParagraph(first))
        --first;
    while (last + 1 < count && !data.DrawItemStartsParagraph(last + 1))
        ++last;
}

// A document read in at the caret: the item it goes before (negative when
// none can be inserted), the draw items of the caret's paragraph and the item
// count before it.
struct TInsertDocumentStart {
    int Index = -1;
    int FirstDraw = 0, LastDraw = 0;
    int CountBefore = 0;
};

// Where a document goes at the caret; its undo group is opened when it can go.
TInsertDocumentStart InsertDocumentAtCaretStart(TRDEditRDData& data)
{
    TInsertDocumentStart start;
    start.Index = data.DocumentInsertIndex();
    if (start.Index < 0)
        return start;
    // Both the range and the count describe the document before the insertion; the reformat later
    // needs the old draw items and the growth in items.
    InsertCaretParaDrawRange(data, start.FirstDraw, start.LastDraw);
    start.CountBefore = data.ItemCount();
    data.BeginUndoGroup(rdutInsert);
    return start;
}

// The places text is cut at.
enum class InsertCut { None, Para, Line, Tab, PageFromPara, PageFromLine };

}  // namespace

// The first chunk goes through InsertItemAtCaret, which may refuse it; that sets Failed and turns
// later calls into no-ops. Later chunks go straight into FItems behind run.Last and stay
// unrecorded until FinishTextInsertion, so a run with something placed must end there.
void TRDEditRDData::PlaceTextChunk(TRDTextRun& run, std::unique_ptr<TCustomRDItemInfo> item, const QByteArray& text)
{
    if (run.Failed)
        return;
    const bool tagsArePChars = GetOptions() & rdoTagsArePChars;
    if (!run.Placed) {
        if (run.PageBreak)
            item->ItemOptions |= rdioPageBreakBefore;
        int index = -1, added = 0, listNo = -1;
        bool full = false;
        QByteArray oldText;
        if (!InsertItemAtCaret(std::move(item), text, oldText, run.InheritTag, false, index, added, full, listNo)
            || index < 0) {
            BeepIfEnabled();
            run.Failed = true;
            return;
        }
        run.Full = run.Full || full;
        run.First = run.Last = index;
        // A non-empty oldText tells that the caret's item was cut in two, with its remainder now
        // standing after the block.
        run.Split = !oldText.isEmpty();
        run.OldText = oldText;
        const int paraStart = FirstItemOfPara(index);
        if (ItemAt(paraStart)->StyleNo == MarkerStyleNo)
            run.MarkerItem = paraStart;
    } else {
        int at = run.Last + 1;
        // Outside a list, or without a new paragraph, the flags on the item itself are enough: it
        // continues the paragraph unless NewPara is set, and LineBreak puts it on a new line.
        if (!run.NewPara || run.LineBreak || run.MarkerItem < 0) {
            if (!run.NewPara)
                item->SetContinuesPara(true);
            if (run.LineBreak)
                item->SetLineBreakBefore(true);
            if (run.PageBreak)
                item->ItemOptions |= rdioPageBreakBefore;
        } else {
            // A new paragraph inside a list: a new list item.
            bool full = false;
            // With run.Last at 5, the marker copy becomes item 6 and the text item 7. The text
            // continues the marker's paragraph and takes its ParaNo, so that both belong to one
            // list item.
            CopyParagraphMarker(run.MarkerItem, at, false, full);
            item->SetContinuesPara(true);
            item->ParaNo = ItemAt(at)->ParaNo;
            run.Last = at;
            ++at;
        }
        if (run.InheritTag && item->Tag.IsNil())
            item->Tag = CopyStringTag(PendingTag, tagsArePChars);
        QByteArray itemText = text;
        // The pointer is kept because item is moved into FItems below, while Inserted still has to
        // be called on the object afterwards.
        TCustomRDItemInfo* raw = item.get();
        raw->Inserting(this, itemText, false);
        FItems->insert(FItems->begin() + at, {itemText, std::move(item)});
        NoteItemsChanged();
        raw->Inserted(this, at);
        AddSeqItemToList(at);
        AddMarkerToList(at);
        run.Last = at;
    }
    run.Placed = true;
    // The flags describe the break in front of one chunk; left set, they would break before the
    // next one too.
    run.NewPara = run.LineBreak = run.PageBreak = false;
}

void TRDEditRDData::FinishTextInsertion(TRDTextRun& run)
{
    if (run.First < 0)
        return;
    bool full = false;
    // The first item went in through InsertItemAtCaret, so the block recorded here starts after
    // it: with First 4 and Last 7, items 5 to 7 are recorded.
    const int count = run.Last - run.First;
    if (count > 0) {
        TRDUndoInsertItemsInfo* record = RecordInsertItems(run.First + 1, count);
        FinishInsertItems(run.First + 1, count, full, record);
        run.Full = run.Full || full;
    }
    const bool single = run.First == run.Last;
    // Taken before any join, so it marks the end of the inserted text and not of the joined item.
    // "XY" put between "ab" and "cd" gives 3; joining "cd" behind it changes nothing, and joining
    // "ab" in front adds 2, which makes 5, right after the Y.
    int caretOffset = run.CaretAtStart ? 1 : EndOffsetOf(run.Last);

    // The block's end joins what follows it.
    const bool joinsBefore =
        run.First > 0 && ItemsCanMerge(run.First - 1, ItemAt(run.First - 1), false, ItemAt(run.First));
    // The end is joined first because that leaves First and Last valid, while a join at the start
    // moves both down by one.
    if (run.Last + 1 < ItemCount() && ItemsCanMerge(run.Last, ItemAt(run.Last), false, ItemAt(run.Last + 1))) {
        JoinItemsRecorded(run.Last, full);
        run.Full = run.Full || full;
        // A single item that also joins what precedes it is reported once, after the second join
        // below.
        if (!(single && joinsBefore))
            FireItemTextEdit(run.OldText, run.Last);
    } else if (run.Split) {
        FireItemTextEdit(run.OldText, run.Last + 1);
    }
    // The block's start joins what precedes it.
    if (run.First > 0 && ItemsCanMerge(run.First - 1, ItemAt(run.First - 1), false, ItemAt(run.First))) {
        const int before = ItemLengthOf(run.First - 1);
        JoinItemsRecorded(run.First - 1, full);
        run.Full = run.Full || full;
        // The offset grows only if the caret's item is the one being joined to its predecessor;
        // with several items and the caret at the end, it sits in another item.
        if (run.CaretAtStart || single)
            caretOffset += before;
        --run.First;
        --run.Last;
        FireItemTextEdit(run.OldText, run.First);
    } else if (run.Split && run.First > 0) {
        FireItemTextEdit(run.OldText, run.First - 1);
    }

    const int delta = ItemCount() - run.ItemCountBefore;
    const bool wide = run.Full || RangeWidthOf(run.First, run.Last) > DocumentWidth;
    // Worked out before the reformat, which may change both widths. When it holds, the separate
    // renumbering further down is left out.
    const bool fullFormatted = wide && WidthFromItemToEnd(0, nullptr, nullptr) != DocumentWidth;
    ReformatAfterEdit(wide, run.FirstDraw, run.LastDraw, delta);

    const int caretItem = run.CaretAtStart ? run.First : run.Last;
    // caretOffset counts from 1 here; for an item whose first offset is 0 this turns 1 into 0, and
    // for text it changes nothing.
    if (run.CaretAtStart && caretItem != run.Last)
        caretOffset = StartOffsetOf(caretItem) + (caretOffset - 1);
    PlaceCaretAfterEdit(caretItem, std::clamp(caretOffset, StartOffsetOf(caretItem), EndOffsetOf(caretItem)));
    UpdateCaret(true, false, true);

    if (!fullFormatted && ItemAt(FirstItemOfPara(run.First))->StyleNo == MarkerStyleNo)
        RenumberAfterEdit(run.First, run.Last);
    RespellFrom(run.First, 0);
}

// The item count and the draw range have to be taken before the first chunk goes in, as
// FinishTextInsertion measures the growth and the area to reformat from them.
void TRDEditRDData::StartTextRun(TRDTextRun& run, bool inheritTag, bool caretAtStart)
{
    run.InheritTag = inheritTag;
    run.CaretAtStart = caretAtStart;
    run.ItemCountBefore = ItemCount();
    GetCaretItemNo();
    InsertCaretParaDrawRange(*this, run.FirstDraw, run.LastDraw);
}

void TRDEditRDData::PlaceTabItem(TRDTextRun& run)
{
    auto tab = std::make_unique<TRDTabItemInfo>(this);
    tab->StyleNo = TabStyleNo;
    tab->TextStyleNo = CurrentTextStyleNo;
    tab->ParaNo = CurrentParaNo;
    PlaceTextChunk(run, std::move(tab), QByteArray());
}

void TRDEditRDData::InsertText(const QByteArray& text, bool inheritTag, bool caretAtStart)
{
    if (text.isEmpty()) {
        InvalidateControl();
        return;
    }
    TRDStyle* sheet = GetRDStyle();
    if (!sheet)
        return;
    TRDTextRun run;
    StartTextRun(run, inheritTag, caretAtStart);
    // With SpacesInTab below 1 each tab becomes an item of its own; otherwise tabs are expanded
    // beforehand and the loop doesn't cut at them.
    const bool tabItems = sheet->SpacesInTab < 1;
    const QByteArray s = tabItems ? text : ExpandTabsAnsi(text, sheet->SpacesInTab);
    const int style = GetCurrentStyleNo();
    const bool unicode = TextStyleOf(style).Unicode;
    const uint32_t codePage = CodePageOfStyle(style);
    const bool pageBreaks = AllowsPageBreaks();

    auto place = [&](int from, int to) {
        // An empty chunk is placed as well, which is how blank lines survive: "a\r\n\r\nb" gives
        // the chunks "a", "" and "b", each in its own paragraph.
        QByteArray chunk = s.mid(from, to - from);
        if (unicode)
            chunk = AnsiToUtf16(codePage, chunk);
        PlaceTextChunk(run, NewTextItem(TRDTag{}, CurrentParaNo, false, false, CurrentTextStyleNo), chunk);
    };
    int start = 0;
    for (int i = 0; i < s.size() && !run.Failed; ++i) {
        const char c = s[i];
        if (c != '\n' && c != '\f' && c != '\r' && !(tabItems && c == '\t'))
            continue;
        place(start, i);
        if (run.Failed)
            break;
        if (c == '\t') {
            PlaceTabItem(run);
        } else {
            // CR and LF next to each other count as one break in either order, while two equal
            // ones count as two.
            if ((c == '\r' && i + 1 < s.size() && s[i + 1] == '\n')
                || (c == '\n' && i + 1 < s.size() && s[i + 1] == '\r'))
                ++i;
            run.NewPara = true;
            if (c == '\f' && pageBreaks)
                run.PageBreak = true;
        }
        start = i + 1;
    }
    // The rest goes in even when it is empty, so a text that ends with a break leaves an empty
    // paragraph at its end.
    if (!run.Failed)
        place(start, int(s.size()));
    // A chunk can fail only while nothing has been placed yet, so Placed alone tells whether there
    // is a block to finish.
    if (run.Placed)
        FinishTextInsertion(run);
}

void TRDEditRDData::InsertTextW(const QByteArray& text, bool inheritTag, bool caretAtStart)
{
    CheckEvenByteLength(text.size());
    TRDStyle* sheet = GetRDStyle();
    std::u16string units(size_t(text.size() / 2), u'\0');
    for (size_t i = 0; i < units.size(); ++i)
        units[i] = WideUnitAt(text, qsizetype(i));
    // SkipUnicodeBOM moves p past a byte order mark; the distance it moved is what gets erased, so
    // a text of nothing but the mark counts as empty.
    char16_t* p = units.data();
    SkipUnicodeBOM(p, int(units.size()));
    const int skipped = int(p - units.data());
    units.erase(0, size_t(skipped));
    if (units.empty() || !sheet) {
        InvalidateControl();
        return;
    }
    TRDTextRun run;
    StartTextRun(run, inheritTag, caretAtStart);
    const bool tabItems = sheet->SpacesInTab < 1;
    QByteArray bytes(int(units.size() * 2), '\0');
    // The units are written back low byte first, the order the cutting loop and the chunks work
    // with: 0x2028 becomes the bytes 0x28, 0x20.
    for (size_t i = 0; i < units.size(); ++i) {
        bytes[qsizetype(2 * i)] = char(units[i] & 0xFF);
        bytes[qsizetype(2 * i + 1)] = char(units[i] >> 8);
    }
    if (!tabItems)
        bytes = ExpandTabsUnicode(bytes, sheet->SpacesInTab);
    const int style = GetCurrentStyleNo();
    const bool unicode = TextStyleOf(style).Unicode;
    const uint32_t codePage = CodePageOfStyle(style);
    const bool pageBreaks = AllowsPageBreaks();
    const int count = int(bytes.size() / 2);

    // from and to count UTF-16 units, so the byte positions are doubled: units 3 to 5 are the four
    // bytes from byte 6 on.
    auto place = [&](int from, int to) {
        QByteArray chunk = bytes.mid(2 * from, 2 * (to - from));
        if (!unicode)
            chunk = Utf16ToAnsi(codePage, chunk);
        PlaceTextChunk(run, NewTextItem(TRDTag{}, CurrentParaNo, false, false, CurrentTextStyleNo), chunk);
    };
    bool lastBreakWasLine = false;
    int start = 0;
    for (int i = 0; i < count && !run.Failed; ++i) {
        const char16_t c = WideUnitAt(bytes, i);
        const bool cut = c == 10 || c == 13 || c == 11 || c == 12 || c == 0x2028 || c == 0x2029
                         || (tabItems && c == 9);
        if (!cut)
            continue;
        place(start, i);
        if (run.Failed)
            break;
        switch (c) {
        case 9:
            PlaceTabItem(run);
            break;
        case 10:
        case 13:
            if (i + 1 < count && WideUnitAt(bytes, i + 1) == (c == 10 ? 13 : 10))
                ++i;
            run.NewPara = true;
            lastBreakWasLine = false;
            break;
        case 11:
        case 0x2028:
            run.LineBreak = true;
            lastBreakWasLine = true;
            break;
        case 0x2029:
            run.NewPara = true;
            lastBreakWasLine = false;
            break;
        case 12:
            // A form feed repeats the kind of the latest break. After a vertical tab or 0x2028 it
            // starts a new line of the same paragraph, and otherwise a new paragraph; tabs and
            // text in between don't change that.
            if (lastBreakWasLine)
                run.LineBreak = true;
            else
                run.NewPara = true;
            if (pageBreaks)
                run.PageBreak = true;
            break;
        default:
            break;
        }
        start = i + 1;
    }
    if (!run.Failed)
        place(start, count);
    if (run.Placed)
        FinishTextInsertion(run);
}

// The whole stream is read before anything is inserted, and an empty one counts as success. False
// stands for an exception; InsertText has no result of its own to pass on.
bool TRDEditRDData::InsertTextFromStream(QIODevice& stream, bool oem, bool inheritTag)
{
    // The OEM code page is GB18030 here, as the ANSI one: OEM text needs no conversion.
    (void)oem;
    try {
        QByteArray text = stream.readAll();
        if (text.isEmpty())
            return true;
        ReplaceNulChars(text);
        InsertText(text, inheritTag, false);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool TRDEditRDData::InsertTextFromFile(const QString& fileName, bool oem, bool inheritTag)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    return InsertTextFromStream(file, oem, inheritTag);
}

// Joins the block with its neighbours and within itself, from the back to the front so that the
// item numbers still to be visited stay valid. The references follow each step: last, the item
// delta and the caret offset, which starts as the end of last and keeps pointing at the same
// character.
void TRDEditRDData::MergeInsertedBlock(int& first, int& last, int& caretOffset, int& itemCountDelta, bool& full)
{
    bool f = false;
    // After the block.
    if (last + 1 < ItemCount()) {
        if (ItemsCanMerge(last, ItemAt(last), false, ItemAt(last + 1))) {
            JoinItemsRecorded(last, f);
            full = full || f;
            --itemCountDelta;
        } else if (ItemAt(last)->GetBoolValue(0) && ItemAt(last + 1)->ContinuesPara()) {
            // After an item that answers true to GetBoolValue(0), the next one can't go on in the
            // same paragraph, so it starts one under its own paragraph number.
            SetContinuesParaRecorded(last + 1, false, f, ParaOfItem(last + 1));
            full = full || f;
        }
    }
    // Inside the block.
    bool contiguous = true;
    // While the joins run unbroken from the end, the caret's item is swallowed by the one before
    // it, whose length is added. Three texts of lengths 2, 3 and 4 start with caret offset 5, then
    // 8, then 10, the end of the joined text of 9.
    for (int i = last; i > first; --i) {
        if (ItemsCanMerge(i - 1, ItemAt(i - 1), false, ItemAt(i))) {
            if (contiguous && i == last)
                caretOffset += ItemLengthOf(i - 1);
            JoinItemsRecorded(i - 1, f);
            full = full || f;
            --last;
            --itemCountDelta;
        } else {
            contiguous = false;
            MergeItemsInSubDocs(i);
        }
    }
    MergeItemsInSubDocs(first);
    // Before the block.
    if (first > 0 && ItemsCanMerge(first - 1, ItemAt(first - 1), false, ItemAt(first))) {
        if (first == last)
            caretOffset += ItemLengthOf(first - 1);
        JoinItemsRecorded(first - 1, f);
        full = full || f;
        --first;
        --last;
        --itemCountDelta;
    } else if (first < last && ItemAt(first)->StyleNo >= 0 && TextOfItem(first).isEmpty()
               && ItemAt(first)->ContinuesPara() && !(first > 0 && ItemAt(first - 1)->StyleNo == MarkerStyleNo)) {
        // An empty text that merely continues a paragraph is dropped when more of the block
        // follows. Behind a list marker it stays. first keeps its number and now names the item
        // that followed.
        DeleteItemRecorded(first, f);
        full = full || f;
        --last;
        --itemCountDelta;
    }
    for (int i = first; i <= last && i < ItemCount(); ++i)
        ItemAt(i)->ClearLiveSpelling();
}

// For the text "abc", offset 4 gives the item after it and offsets 1 to 3 give the item itself,
// even where the insertion will cut it. A non-text item counts as passed from offset 1 on.
int TRDEditRDData::DocumentInsertIndex()
{
    const int caretItem = GetCaretItemNo();
    if (caretItem < 0)
        return -1;
    const int caretOffs = GetCaretOffset();
    if (caretOffs >= EndOffsetOf(caretItem) && (ItemAt(caretItem)->StyleNo >= 0 || caretOffs >= 1))
        return caretItem + 1;
    return caretItem;
}

// first must name an existing item that is already in place; the items after it up to last are
// recorded here as one block. A last below first or past the end is clamped, which leaves at least
// the one item.
void TRDEditRDData::FinishDocumentInsertion(int first, int last, bool full, int firstDraw, int lastDraw,
                                            int countBefore)
{
    last = std::clamp(last, first, ItemCount() - 1);
    if (last > first) {
        bool f = false;
        TRDUndoInsertItemsInfo* record = RecordInsertItems(first + 1, last - first);
        FinishInsertItems(first + 1, last - first, f, record);
        full = full || f;
    }
    int delta = ItemCount() - countBefore;
    int caretOffset = EndOffsetOf(last);
    MergeInsertedBlock(first, last, caretOffset, delta, full);
    // Counted anew because the joins have removed items since.
    delta = ItemCount() - countBefore;
    const bool wide = full || RangeWidthOf(first, last) > DocumentWidth;
    const bool fullFormatted = wide && WidthFromItemToEnd(0, nullptr, nullptr) != DocumentWidth;
    ReformatAfterEdit(wide, firstDraw, lastDraw, delta);
    PlaceCaretAfterEdit(last, std::clamp(caretOffset, StartOffsetOf(last), EndOffsetOf(last)));
    UpdateCaret(true, false, true);
    if (!fullFormatted)
        RenumberAfterEdit(first, last);
}

bool TRDEditRDData::InsertRDFFromStream(QIODevice& stream)
{
    const TInsertDocumentStart start = InsertDocumentAtCaretStart(*this);
    if (start.Index < 0)
        return false;
    const TColor editorColor = Editor()->Color();
    // Both are reset so that after loading they tell about this read alone: whether an item went
    // in, and where.
    ItemInsertedDuringLoad = false;
    LastInsertedAtCaret = -1;

    TRDMemoryStream rdf;
    rdf.LoadFromBytes(stream.readAll());
    rdf.SetPosition(0);
    TColor readColor = editorColor;
    int itemsAdded = 0;
    bool interrupted = false, reformatAll = false;
    // Passed by reference: it goes in as the insertion index, and afterwards the item before it is
    // taken as the last one read.
    int readIndex = start.Index;
    const bool ok = LoadRDF(rdf, readIndex, -1, false, false, true, readColor, nullptr, nullptr, itemsAdded,
                            interrupted, reformatAll, false);
    // An RDF background colour never changes the editor.
    if (Editor()->Color() != editorColor)
        Editor()->SetColor(editorColor);
    if (!ok) {
        FormatAll(false);
        InvalidateControl();
        BeepIfEnabled();
        return false;
    }
    // A document without items loads well but leaves nothing to join or reformat.
    if (!ItemInsertedDuringLoad || LastInsertedAtCaret < 0)
        return ok;
    // start.Index won't do as the first item, since with the caret inside a text it names that
    // text and not what was inserted.
    FinishDocumentInsertion(LastInsertedAtCaret, readIndex - 1, reformatAll, start.FirstDraw, start.LastDraw,
                            start.CountBefore);
    return true;
}

bool TRDEditRDData::InsertRTFFromStream(QIODevice& stream)
{
    if (stream.atEnd())
        return true;
    auto* props = static_cast<TRDCustomRTFReaderProperties*>(GetRTFReadProperties());
    if (!props)
        return false;
    const TInsertDocumentStart start = InsertDocumentAtCaretStart(*this);
    if (start.Index < 0)
        return false;
    // The reader gets first by reference and may change it; a negative value afterwards means that
    // no item went in.
    int first = start.Index;
    const uint8_t code = props->ReadFromStream(stream, this, first);
    const bool ok = code == 0;
    // A document that refused the first item has beeped already: nothing
    // was read in.
    if ((ok || props->Cancelled) && first < 0)
        return ok;
    if (ok && props->Cancelled)
        return true;
    if (!ok) {
        // What was read stays, recorded with the first item so that one
        // Undo takes the whole failed read away again.
        if (first >= 0 && first < ItemCount()) {
            // InsertedCount leaves out the first item: with first at 3 and a count of 2, the items
            // read are 3 to 5.
            const int last = std::min(first + props->InsertedCount, ItemCount() - 1);
            if (last > first) {
                bool f = false;
                TRDUndoInsertItemsInfo* record = RecordInsertItems(first + 1, last - first);
                FinishInsertItems(first + 1, last - first, f, record);
            }
        }
        // The reformat comes before the caret is placed, because the draw items have to match the
        // items that stayed.
        FormatAll(false);
        if (first >= 0 && first < ItemCount()) {
            const int last = std::min(first + props->InsertedCount, ItemCount() - 1);
            PlaceCaretAfterEdit(last, EndOffsetOf(last));
            UpdateCaret(true, false, true);
        }
        InvalidateControl();
        BeepIfEnabled();
        return false;
    }
    FinishDocumentInsertion(first, first + props->InsertedCount, props->FullReformat, start.FirstDraw,
                            start.LastDraw, start.CountBefore);
    return true;
}

// With insertMode the item goes in at the caret instead of at index. index and item then report
// where it really went, and ItemInsertedDuringLoad lets InsertRDFFromStream know that there is a
// block to finish.
bool TRDEditRDData::InsertItem(int& index, QByteArray& text, TCustomRDItemInfo*& item, bool insertMode,
                               bool& reformatAll, int& newListNo)
{
    if (!insertMode)
        return TRichDocRDData::InsertItem(index, text, item, insertMode, reformatAll, newListNo);
    reformatAll = false;
    newListNo = -1;
    // Ownership passes to this method at once, and the caller's pointer is cleared so that it
    // can't outlive a refused item. It is set again only when InsertItemAtCaret reports a
    // position; success without one leaves item null and index unchanged.
    std::unique_ptr<TCustomRDItemInfo> owned(item);
    item = nullptr;
    QByteArray oldText;
    int at = -1, added = 0;
    bool full = false;
    if (!InsertItemAtCaret(std::move(owned), text, oldText, false, true, at, added, full, newListNo, true)) {
        BeepIfEnabled();
        return false;
    }
    reformatAll = full;
    if (at >= 0) {
        ItemInsertedDuringLoad = true;
        index = at;
        item = ItemAt(at);
    }
    return true;
}
