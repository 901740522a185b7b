/*
 * Puts what the user types, and single items of other kinds, into the document at the caret,
 * keeping undo, layout and caret in step. Text goes either into an existing text item whose style
 * is the current one, or through TypeIntoNewItem and InsertItemAndShow to InsertItemAtCaret, which
 * picks the index, splits or replaces the item under the caret and repairs its neighbours. The
 * order matters: the range of drawn lines is noted before the change, the item list is edited
 * next, then the lines are formatted again, and last the caret is placed from the new layout.
 * Offsets in text items count characters from 1; for other items an offset below 1 means before
 * the item and 1 means after it.
 */
#include "editing/RDERDData.h"

#include "document/RDItem.h"
#include "document/RDTextItems.h"
#include "editing/RDEdit.h"
#include "items/RDLabelItems.h"
#include "items/RDMarkerItems.h"

// Typing at the caret and inserting one item there. Every change goes
// through the recorded primitives; the typing record of a single character is
// the undo list's own (AddTyping), and the character itself is stored by the
// substring primitive with recording switched off for that one call.

namespace {

// StyleNo does double duty: zero and up picks a text style, anything below marks an item that is
// not text.
bool TypingIsText(const TCustomRDItemInfo* item)
{
    return item->StyleNo >= 0;
}

bool TypingIsFullLine(const TCustomRDItemInfo* item)
{
    return item->GetBoolValue(0);
}

bool TypingIsMarker(const TCustomRDItemInfo* item)
{
    return item->StyleNo == MarkerStyleNo;
}

// A checkpoint that keeps its paragraph position while text around it changes.
bool TypingHasPersistentCP(const TCustomRDItemInfo* item)
{
    return item->Checkpoint && item->Checkpoint->Sticky;
}

// Makes the item start a paragraph (neither continuing nor on a new line).
void TypingStartPara(TCustomRDItemInfo* item)
{
    item->ItemOptions &= ~(rdioContinuesPara | rdioLineBreakBefore);
}

// The recording switch off for one call (the typing record is already made).
class TypingRecordingOff {
public:
    // Keeps the old state instead of assuming it was on, so a switch-off inside another leaves
    // recording off. The destructor restores it on every way out of the scope, exceptions
    // included.
    explicit TypingRecordingOff(uint8_t& state) : FState(state), FSaved(state) { FState = 0; }
    ~TypingRecordingOff() { FState = FSaved; }
    TypingRecordingOff(const TypingRecordingOff&) = delete;
    TypingRecordingOff& operator=(const TypingRecordingOff&) = delete;

private:
    uint8_t& FState;
    uint8_t FSaved;
};

}  // namespace

// Takes keyboard bytes and hands them to TypeText in the encoding of the current style. The same
// conditions are tested in both methods, because the style lookup here needs a style sheet before
// TypeText is reached.
void TRDEditRDData::TypeChar(const QByteArray& ch)
{
    if (!GetRDStyle() || GetChosenItem() || !CanDeleteSelection()) {
        BeepIfEnabled();
        return;
    }
    QByteArray text = ch;
    if (TextStyleOf(GetCurrentStyleNo()).Unicode) {
        // A key that yields no UTF-16 text is dropped without a beep.
        text = KeyboardAnsiToUtf16(ch);
        if (text.isEmpty())
            return;
    }
    TypeText(text);
}

// Expects text already in the encoding of the current style. It finds a text item that may take
// the characters, or falls back to TypeIntoNewItem, then stores, records, formats and moves the
// caret.
void TRDEditRDData::TypeText(const QByteArray& text)
{
    if (!GetRDStyle() || GetChosenItem() || !CanDeleteSelection()) {
        BeepIfEnabled();
        return;
    }
    if (text.isEmpty())
        return;
    const bool unicodeStyle = TextStyleOf(GetCurrentStyleNo()).Unicode;
    if (unicodeStyle)
        CheckEvenByteLength(text.size());
    // Length is in characters, not bytes: 4 bytes are 2 characters in a Unicode style and 4 in
    // another. The caret moves by this number at the end.
    const int length = unicodeStyle ? int(text.size() / 2) : int(text.size());
    const int caretItem = GetCaretItemNo();
    if (caretItem < 0 || CaretDrawItemNo < 0 || CaretCharPosNo < 0) {
        BeepIfEnabled();
        return;
    }
    if (ParaIsReadOnly(caretItem)) {
        BeepIfEnabled();
        return;
    }
    const int caretOffs = GetCaretOffset();

    // Which item takes the text.
    int target = caretItem, targetOffs = caretOffs;
    const TCustomRDItemInfo* item = ItemAt(caretItem);
    if (item->StyleNo != CurrentTextStyleNo) {
        // The caret is past the end of a text item when its offset exceeds the length: with 3
        // characters, offset 4 is the end. Past any other item the offset is 1.
        const bool atEnd = TypingIsText(item) ? ItemLengthOf(caretItem) < caretOffs : caretOffs >= 1;
        const int next = caretItem + 1;
        // At the border between two items of one paragraph the text may belong to the right-hand
        // one. If that item already has the current style, typing goes in front of its first
        // character, which avoids a new item.
        if (atEnd && next < ItemCount() && ItemAt(next)->ContinuesPara()
            && ItemAt(next)->StyleNo == CurrentTextStyleNo && FirstDrawItemOfItem(next) >= 0) {
            target = next;
            targetOffs = 1;
        } else {
            TypeIntoNewItem(text);
            return;
        }
    }
    // An item with this protection takes no added text, even at its edges, so the text gets an
    // item of its own.
    if (StyleHasProtection(target, rdprConcateProtect)) {
        TypeIntoNewItem(text);
        return;
    }
    if (StyleHasProtection(target, rdprModifyProtect)) {
        // Strictly inside a modify-protected item typing is refused, since a new item there would
        // split it. At either edge the item stays whole and a new one can stand beside it.
        if (targetOffs > StartOffsetOf(target) && targetOffs < EndOffsetOf(target)) {
            BeepIfEnabled();
            return;
        }
        TypeIntoNewItem(text);
        return;
    }

    // The caret's line (and the target's pieces) as laid out now.
    int firstDraw = CaretDrawItemNo, lastDraw = CaretDrawItemNo;
    // The caret's line can be made of several draw items, and CharPositions spans them from front
    // to back. The range is widened to hold that line as well as each piece of the target, and
    // must be read before the text changes.
    if (!CharPositions.empty()) {
        firstDraw = std::min(firstDraw, CharPositions.front().DrawIndex);
        lastDraw = std::max(lastDraw, CharPositions.back().DrawIndex);
    }
    firstDraw = std::min(firstDraw, FirstDrawItemOfItem(target));
    lastDraw = std::max(lastDraw, LastDrawItemOfItem(target));

    const uint8_t flags = ItemAt(target)->ItemOptions;
    if (length <= 1) {
        const QByteArray oldText = TextOfItem(target);
        if (oldText.isEmpty() && ItemAt(target)->ParaNo != CurrentParaNo) {
            // An empty line takes the current paragraph style.
            BeginUndoGroup(rdutTyping);
            bool full = false;
            SetParaRangeRecorded(target, target, full, CurrentParaNo);
        }
        // A trial edit: the item holds the new text only while the handler is asked, so that the
        // handler sees the result. The old text is put back before the real insertion, which would
        // otherwise add the character twice.
        QByteArray newText = oldText;
        CharInsert(text, newText, targetOffs, flags);
        SetTextOfItem(target, newText);
        const bool handlerChanged = FireItemTextEditGrouped(oldText, target, rdutTyping);
        SetTextOfItem(target, oldText);
        if (handlerChanged) {
            // The handler's tag or style change has already opened an undo group, so the character
            // is recorded as an ordinary substring insertion and one undo takes back both.
            InsertSubstringRecorded(target, targetOffs, text);
            RespellFrom(target, 0);
        } else {
            // The typing record is made first, and the insertion then runs unrecorded; with
            // recording left on, undo would remove the character twice.
            UndoList->AddTyping(target, targetOffs, Editor(), flags & rdioUnicode);
            {
                TypingRecordingOff off(RecordingState);
                InsertSubstringRecorded(target, targetOffs, text);
            }
            // Live spelling looks at the character in the item's text.
            Editor()->SpellingCharsTyped(this, target, targetOffs, 1);
        }
    } else {
        // Longer text skips the edit handler and is recorded as one substring insertion in a group
        // of its own.
        BeginUndoGroup(rdutNewLine);
        InsertSubstringRecorded(target, targetOffs, text);
        RespellFrom(target, 0);
    }

    // Reformat: the whole document when the paragraph no longer fits.
    if (SectionWidthOf(target) > DocumentWidth) {
        FormatAll(false);
        InvalidateControl();
    } else {
        // Only the paragraphs the noted range touches are formatted. The last argument is 0
        // because no item was added, so later item numbers do not shift.
        FormatParagraphsOfDrawRange(firstDraw, lastDraw, true, 0);
    }
    // Must follow the formatting, since the position is looked up in the draw items. One character
    // typed at offset 3 leaves the caret at 4.
    PlaceCaretAfterEdit(target, targetOffs + length);
    UpdateCaret(true, false, false);
    UpdateControl();
    DoChange(true);
}

// Wraps the text in a fresh item with the current text and paragraph styles and inserts it as one
// undo group. The tag is left empty so that InsertItemAtCaret may fill it from the pending tag or
// from a neighbour.
void TRDEditRDData::TypeIntoNewItem(const QByteArray& text)
{
    if (!Editor()->CanChange())
        return;
    BeginUndoGroup(rdutInsert);
    auto item = NewTextItem(TRDTag{}, CurrentParaNo, false, false, CurrentTextStyleNo);
    QByteArray oldText;
    if (!InsertItemAndShow(std::move(item), text, oldText, true, false, true)) {
        // A refusal leaves the lists as they were: the group begun is dropped.
        UndoList->PopIfEmpty();
        return;
    }
    RefreshControl();
    DoChange(true);
}

namespace {

// The old text of an item as characters, whatever its encoding.
QString TypingOldTextAsString(TRDEditRDData& data, int itemNo, const QByteArray& oldText)
{
    if (data.ItemAt(itemNo)->ItemOptions & rdioUnicode)
        return RawToWideString(oldText);
    return AnsiToQString(data.CodePageOfStyle(data.EffectiveStyleOfItem(itemNo)), oldText);
}

}  // namespace

// Asks the editor's handler; answers whether it changed the tag or the style
// (then records the changes, in a group of groupKind begun first when given).
static bool TypingFireItemTextEdit(TRDEditRDData& data, const QByteArray& oldText, int itemNo, int groupKind)
{
    // The handler gets the text from before the edit, while the item may already hold the new one.
    // Its answer is read by comparing tag and style number with the values they had before the
    // call.
    auto& handler = data.Editor()->OnItemTextEdit;
    if (!handler || itemNo < 0 || itemNo >= data.ItemCount())
        return false;
    int newTag = data.TagOfItem(itemNo).Int;
    const int oldTag = newTag;
    int newStyleNo = data.EffectiveStyleOfItem(itemNo);
    const int oldStyleNo = newStyleNo;
    handler(data.Editor(), TypingOldTextAsString(data, itemNo, oldText), &data, itemNo, newTag, newStyleNo);
    const bool tagChanged = newTag != oldTag;
    const bool styleChanged = newStyleNo != oldStyleNo;
    if (!tagChanged && !styleChanged)
        return false;
    // The group is begun only once a change is certain, so an indifferent handler leaves no empty
    // group. With -1 the changes join whatever group the caller has open.
    if (groupKind >= 0)
        data.BeginUndoGroup(uint8_t(groupKind));
    if (tagChanged)
        data.SetItemTagRecorded(itemNo, TRDTag::FromInt(newTag), true);
    if (styleChanged)
        data.SetItemStyleRecorded(itemNo, newStyleNo);
    return true;
}

bool TRDEditRDData::FireItemTextEdit(const QByteArray& oldText, int itemNo)
{
    return TypingFireItemTextEdit(*this, oldText, itemNo, -1);
}

bool TRDEditRDData::FireItemTextEditGrouped(const QByteArray& oldText, int itemNo, uint8_t groupKind)
{
    return TypingFireItemTextEdit(*this, oldText, itemNo, groupKind);
}

std::unique_ptr<TCustomRDItemInfo> TRDEditRDData::NewTextItem(const TRDTag& tag, int paraNo, bool lineBreak,
                                                              bool continuesPara, int styleNo)
{
    std::unique_ptr<TCustomRDItemInfo> item(TextItemClass(this));
    item->StyleNo = styleNo;
    item->ParaNo = paraNo;
    item->Tag = tag;
    item->ItemOptions = 0;
    // The Unicode flag must agree with the style, because it decides how the item's bytes are
    // counted and decoded. A negative paragraph number is raised to 0 for the lookup only; the
    // item keeps it as given.
    if (TextStyleOf(ResolveStyleNo(styleNo, std::max(paraNo, 0))).Unicode)
        item->ItemOptions |= rdioUnicode;
    if (continuesPara)
        item->SetContinuesPara(true);
    if (lineBreak)
        item->SetLineBreakBefore(true);
    return item;
}

std::unique_ptr<TCustomRDItemInfo> TRDEditRDData::NewTextItemLike(const TRDTag& tag, const TCustomRDItemInfo& model,
                                                                  bool lineBreak, bool continuesPara)
{
    std::unique_ptr<TCustomRDItemInfo> item(TextItemClass(this));
    item->StyleNo = model.StyleNo;
    item->AssignProperties(model);
    // Cleared after the properties are copied, so the new item has just the flags set below and
    // none of the model's line or page breaks.
    item->ItemOptions = 0;
    if (TextStyleOf(EffectiveStyleNo(*item)).Unicode)
        item->ItemOptions |= rdioUnicode;
    item->Tag = tag;
    if (continuesPara)
        item->SetContinuesPara(true);
    if (lineBreak)
        item->SetLineBreakBefore(true);
    return item;
}

// Used for the second half of a split item. Line break and page break flags are left behind, as
// they belong to the first half, which still begins the line.
std::unique_ptr<TCustomRDItemInfo> TRDEditRDData::CloneTextItem(const TCustomRDItemInfo& source)
{
    std::unique_ptr<TCustomRDItemInfo> item(source.CreateSameClass(this));
    item->StyleNo = source.StyleNo;
    item->AssignProperties(source);
    item->ItemOptions = source.ItemOptions & (rdioContinuesPara | rdioUnicode);
    item->Tag = CopyStringTag(source.Tag, (GetOptions() & rdoTagsArePChars) || source.Tag.Str.has_value());
    return item;
}

void TRDEditRDData::InsertNewTextItemRecorded(int index, const QByteArray& text, const TRDTag& tag, int paraNo,
                                              bool lineBreak, bool continuesPara, int styleNo, bool& full)
{
    InsertItemRecorded(index, text, full, false, NewTextItem(tag, paraNo, lineBreak, continuesPara, styleNo));
}

void TRDEditRDData::InsertTextItemLikeRecorded(int index, const QByteArray& text, const TRDTag& tag,
                                               const TCustomRDItemInfo& model, bool lineBreak, bool continuesPara,
                                               bool& full)
{
    InsertItemRecorded(index, text, full, false, NewTextItemLike(tag, model, lineBreak, continuesPara));
}

void TRDEditRDData::InsertEmptyTextItem(int index, int styleNo, int paraNo, bool continuesPara, bool& full)
{
    InsertNewTextItemRecorded(index, QByteArray(), TRDTag{}, paraNo, false, continuesPara, styleNo, full);
}

// Copies the marker that opens the paragraph of itemNo to targetIndex, and answers false when
// there is none. The unrecorded way repeats by hand the steps around an insertion.
bool TRDEditRDData::CopyParagraphMarker(int itemNo, int targetIndex, bool recorded, bool& full)
{
    if (itemNo < 0 || itemNo >= ItemCount())
        return false;
    const int first = FirstItemOfPara(itemNo);
    const TCustomRDItemInfo* marker = ItemAt(first);
    if (!TypingIsMarker(marker))
        return false;
    std::unique_ptr<TCustomRDItemInfo> copy = CreateItemCopy(*marker, this, false);
    // The copy must carry on the numbering of its list, so a restart set on the original is not
    // taken over.
    if (TRDMarkerListEntry* entry = copy->AsMarkerListEntry()) {
        entry->Reset = false;
        entry->StartFrom = 0;
    }
    TypingStartPara(copy.get());
    // A page break before the original would otherwise be repeated before the copy.
    copy->ItemOptions &= ~rdioPageBreakBefore;
    QByteArray text = TextOfItem(first);
    if (recorded) {
        InsertItemRecorded(targetIndex, text, full, false, std::move(copy));
        return true;
    }
    // The raw pointer is kept because the unique_ptr is moved into the list, yet the item must
    // still be told that it was inserted.
    TCustomRDItemInfo* raw = copy.get();
    raw->Inserting(this, text, false);
    FItems->insert(FItems->begin() + targetIndex, {text, std::move(copy)});
    NoteItemsChanged();
    raw->Inserted(this, targetIndex);
    // Comes after the insertion, since the marker is found by its index in the item list.
    AddMarkerToList(targetIndex);
    return true;
}

// Turns an item position into a draw item and offset, then rebuilds the character positions of the
// caret's line. Without a draw item for the position the caret stays where it was.
void TRDEditRDData::PlaceCaretAfterEdit(int itemNo, int offset)
{
    int drawOffset = 0, drawNo = 0;
    ItemPosToDrawPos(itemNo, offset, drawOffset, drawNo);
    if (drawNo < 0)
        return;
    // The first character of a wrapped line: the caret stands at that
    // line's start. Before it may lie a space swallowed at the end of the
    // line above, where there is no stop after the space: the caret would
    // fall back before the space (and the next character typed would go in
    // front of it).
    if (ItemAt(itemNo)->StyleNo >= 0 && drawNo + 1 < DrawItems.Count() && DrawItems[drawNo + 1]->ItemNo == itemNo
        && DrawItems[drawNo + 1]->Offs == offset && DrawItems[drawNo + 1]->StartsLine()) {
        ++drawNo;
        drawOffset = DrawItemStartOffset(drawNo);
    }
    CaretDrawItemNo = drawNo;
    BuildCharPositions(drawOffset - 2);
}

// Adds layout and caret work to InsertItemAtCaret. False means refused, with a beep; true can also
// mean that nothing was inserted, which shows as a negative index.
bool TRDEditRDData::InsertItemAndShow(std::unique_ptr<TCustomRDItemInfo> item, const QByteArray& text,
                                      QByteArray& oldText, bool inheritTag, bool caretBefore, bool fireEvents)
{
    // Breaks and sticky checkpoints keep the paragraph number they came with; other items take the
    // current one.
    oldText.clear();
    if (item->StyleNo != BreakStyleNo && !TypingHasPersistentCP(item.get()))
        item->ParaNo = CurrentParaNo;
    if (GetChosenItem()) {
        BeepIfEnabled();
        return false;
    }
    // The caret's line, as laid out before the change.
    int firstDraw = 0, lastDraw = 0;
    const bool hadDrawItems = DrawItems.Count() > 0;
    if (hadDrawItems) {
        // Taken before the insertion, because the draw items still describe the old list. The
        // formatter is given itemsAdded to match old item numbers with new ones.
        firstDraw = lastDraw = std::max(CaretDrawItemNo, 0);
        if (!CharPositions.empty()) {
            firstDraw = std::min(firstDraw, CharPositions.front().DrawIndex);
            lastDraw = std::max(lastDraw, CharPositions.back().DrawIndex);
        }
    }
    int index = -1, itemsAdded = 0, newListNo = -1;
    bool full = false;
    if (!InsertItemAtCaret(std::move(item), text, oldText, inheritTag, fireEvents, index, itemsAdded, full,
                           newListNo)) {
        BeepIfEnabled();
        return false;
    }
    // A marker that has no place at the caret is passed over without an error, so there is nothing
    // to format.
    if (index < 0)
        return true;
    const int sectionWidth = SectionWidthOf(index);
    // Partial formatting needs an old layout to patch. It is enough when no step asked for a full
    // format and the new section fits, or when the width measured over the whole document still
    // equals DocumentWidth.
    if (hadDrawItems
        && ((!full && sectionWidth <= DocumentWidth) || WidthFromItemToEnd(0, nullptr, nullptr) == DocumentWidth)) {
        FormatParagraphsOfDrawRange(firstDraw, lastDraw, true, itemsAdded);
        if (dynamic_cast<TRDSeqItemInfo*>(ItemAt(index)))
            RenumberAfterEdit(index, index);
    } else {
        FormatAll(false);
        InvalidateControl();
    }
    int offset;
    if (caretBefore)
        offset = StartOffsetOf(index);
    else
        offset = EndOffsetOf(index);
    PlaceCaretAfterEdit(index, offset);
    UpdateCaret(true, false, false);
    return true;
}

// Works in numbered steps: decide paragraph and tag, find the index, make room, insert, then mend
// what follows. Each refusal comes before the first recorded change, so false leaves the items
// untouched. The full flags of the recorded steps are gathered into full for the caller.
bool TRDEditRDData::InsertItemAtCaret(std::unique_ptr<TCustomRDItemInfo> item, const QByteArray& text,
                                      QByteArray& oldText, bool inheritTag, bool fireEvents, int& index,
                                      int& itemsAdded, bool& full, int& newListNo, bool markerBesideFullLine)
{
    index = LastInsertedAtCaret = -1;
    itemsAdded = 1;
    full = false;
    newListNo = -1;
    oldText.clear();
    TRDStyle* sheet = GetRDStyle();
    // The raw pointer serves until step 7 moves the item into the list; after that the item is
    // reached by its index.
    TCustomRDItemInfo* n = item.get();
    const bool tagsArePChars = GetOptions() & rdoTagsArePChars;
    const bool nFullLine = TypingIsFullLine(n);
    const bool nMarker = TypingIsMarker(n);
    const bool nPersistent = TypingHasPersistentCP(n);

    // 1. The paragraph style the item asks for.
    int wanted = n->ParaNo;
    if (n->ContinuesPara() || !sheet || wanted < 0 || wanted >= sheet->ParaStyles().Count())
        wanted = -1;

    // 2. Its paragraph.
    const bool hasDrawItems = DrawItems.Count() > 0 && ItemCount() > 0;
    int t = -1, k = 0;
    if (hasDrawItems) {
        t = GetCaretItemNo();
        k = GetCaretOffset();
    }
    // Full-line items, sticky checkpoints and markers begin a paragraph; anything else joins the
    // paragraph of the caret's item.
    if (!hasDrawItems || t < 0 || nFullLine || nPersistent || nMarker) {
        TypingStartPara(n);
        n->ParaNo = CurrentParaNo;
    } else {
        n->SetContinuesPara(true);
        n->ParaNo = ParaOfItem(t);
    }
    if (ParaHasOption(n->ParaNo, rdpaoReadOnly))
        return false;

    // 3. The pending tag.
    if (inheritTag && TypingIsText(n) && n->Tag.IsNil() && n->StyleNo == CurrentTextStyleNo)
        n->Tag = CopyStringTag(PendingTag, tagsArePChars);

    // 4. Where it goes.
    int at;
    if (!hasDrawItems || t < 0) {
        at = ItemCount();
    } else if (!TypingIsText(ItemAt(t))) {
        TCustomRDItemInfo* tItem = ItemAt(t);
        // A marker belongs at the start of a paragraph, so beside an item that is not text it is
        // skipped with index still -1.
        if (nMarker && !(markerBesideFullLine && TypingIsFullLine(tItem)))
            return true;
        if (nMarker) {
            // Beside a table nothing shares its line: the list item read in
            // there starts a paragraph of its own, after the table or
            // before it, and keeps its number.
            at = k >= 1 ? t + 1 : t;
        } else if (k >= 1) {
            at = t + 1;
            wanted = -1;
            if (TypingIsFullLine(tItem))
                TypingStartPara(n);
        } else if (tItem->ContinuesPara()) {
            at = t;
            wanted = -1;
            // The marker must not be left without an item on its line. With the caret before item
            // 5, an empty text goes in at 5, the new item at 6 and the old one moves to 7, so
            // itemsAdded is 2.
            if (t > 0 && TypingIsMarker(ItemAt(t - 1))
                && (nFullLine || (nPersistent && TypingHasPersistentCP(ItemAt(t - 1))))) {
                InsertEmptyTextItem(t, CurrentTextStyleNo, tItem->ParaNo, true, full);
                ++itemsAdded;
                at = t + 1;
            }
        } else {
            // The new item takes over the start of the line: it inherits the line or page break,
            // and the old first item now continues after it.
            at = t;
            TypingStartPara(n);
            if (tItem->HasLineBreakBefore()) {
                n->SetLineBreakBefore(true);
                wanted = -1;
            }
            if (tItem->BreaksPageBefore())
                n->ItemOptions |= rdioPageBreakBefore;
            bool f = false;
            SetContinuesParaRecorded(t, true, f, -1);
            full = full || f;
        }
    } else if (TextOfItem(t).isEmpty()) {
        TCustomRDItemInfo* tItem = ItemAt(t);
        // The empty text is about to be replaced, so neither of its borders may be one that must
        // hold together.
        if (ItemsStick(t - 1, true) || ItemsStick(t, true))
            return false;
        // Here the empty text stays, as it keeps the marker's line in being, and the new item goes
        // after it.
        if (t > 0 && TypingIsMarker(ItemAt(t - 1))
            && (nFullLine || (nPersistent && ParaHasPersistentCheckpoint(t)))) {
            at = t + 1;
        } else {
            if (nMarker) {
                // A numbered marker put right after a list paragraph adopts that list's number
                // when both list styles are the same, so the numbering goes on there instead of in
                // a second list. newListNo reports the switch to the caller.
                if (auto* entry = n->AsMarkerListEntry(); entry && sheet && entry->ListNo >= 0
                    && entry->ListNo < sheet->ListStyles().Count()
                    && sheet->ListStyles().Items(entry->ListNo)->HasNumbering()) {
                    const int before = t > 0 ? FirstItemOfPara(t - 1) : -1;
                    // Item t - 1 may belong to the caret's own paragraph; only a marker from a
                    // different paragraph counts.
                    if (before >= 0 && before != FirstItemOfPara(t) && TypingIsMarker(ItemAt(before))) {
                        auto* prev = ItemAt(before)->AsMarkerListEntry();
                        if (prev && prev->ListNo >= 0 && prev->ListNo < sheet->ListStyles().Count()
                            && sheet->ListStyles().Items(prev->ListNo)->IsSameStyle(
                                *sheet->ListStyles().Items(entry->ListNo), true)) {
                            entry->ListNo = prev->ListNo;
                            newListNo = prev->ListNo;
                        }
                    }
                }
            }
            if (!tItem->ContinuesPara()) {
                TypingStartPara(n);
                if (!nMarker && tItem->HasLineBreakBefore())
                    n->SetLineBreakBefore(true);
            }
            if (n->HasLineBreakBefore())
                wanted = -1;
            if (tItem->BreaksPageBefore())
                n->ItemOptions |= rdioPageBreakBefore;
            bool f = false;
            // tItem is not to be used after this call, which is why its breaks were read above.
            // One item leaves and one comes, so itemsAdded falls to 0.
            DeleteItemRecorded(t, f);
            full = full || f;
            --itemsAdded;
            n->ParaNo = CurrentParaNo;
            at = t;
            // A new marker replaces the old one. With the empty text at 4 and the old marker at 3,
            // both go, the new marker lands at 3 and itemsAdded is -1.
            if (nMarker && t > 0 && TypingIsMarker(ItemAt(t - 1))) {
                const uint8_t markerBits = ItemAt(t - 1)->ItemOptions & (rdioPageBreakBefore);
                DeleteItemRecorded(t - 1, f);
                full = full || f;
                --itemsAdded;
                n->ItemOptions |= markerBits;
                at = t - 1;
            }
        }
    } else {
        TCustomRDItemInfo* tItem = ItemAt(t);
        if (nMarker)
            return true;
        const bool afterMarker = t > 0 && TypingIsMarker(ItemAt(t - 1));
        // At the start of the text behind a marker, the split below is used with k = 1: the marker
        // keeps an empty text item, and all the text moves to the second half.
        const bool splitAtStart =
            k <= 1 && afterMarker && (nFullLine || (nPersistent && TypingHasPersistentCP(ItemAt(t - 1))));
        int neighbour = -1;
        if (k > 1 || splitAtStart) {
            if (k >= EndOffsetOf(t)) {
                if (ItemsStick(t, true))
                    return false;
                at = t + 1;
                wanted = -1;
                neighbour = t;
            } else {
                if (StyleHasProtection(t, rdprModifyProtect))
                    return false;
                oldText = TextOfItem(t);
                // Splitting "hello" at k = 3 copies 5 - 3 + 1 = 3 characters, "llo", and leaves
                // "he" in item t. The tail goes in at t + 1 and is pushed to t + 2 when the new
                // item takes that index.
                const QByteArray tail = CharCopy(oldText, k, CharLength(oldText, tItem->ItemOptions) - k + 1,
                                                 tItem->ItemOptions);
                DeleteSubstringRecorded(t, k, -1);
                std::unique_ptr<TCustomRDItemInfo> second = CloneTextItem(*tItem);
                second->SetContinuesPara(true);
                bool f = false;
                InsertItemRecorded(t + 1, tail, f, false, std::move(second));
                full = full || f;
                ++itemsAdded;
                if (fireEvents) {
                    // Both halves are reported with the whole text from before the split, and
                    // their changes join the caller's undo group.
                    FireItemTextEdit(oldText, t);
                    FireItemTextEdit(oldText, t + 1);
                }
                ItemAt(t)->ClearWordPaintersFrom(k - 1);
                wanted = -1;
                at = t + 1;
                neighbour = t + 1;
            }
        } else {
            if (ItemsStick(t - 1, true))
                return false;
            at = t;
            neighbour = t;
            if (nFullLine || tItem->ContinuesPara())
                wanted = -1;
            if (!tItem->ContinuesPara()) {
                // The item takes over the start of the line or paragraph.
                TypingStartPara(n);
                if (tItem->HasLineBreakBefore())
                    n->SetLineBreakBefore(true);
                if (tItem->BreaksPageBefore())
                    n->ItemOptions |= rdioPageBreakBefore;
                bool f = false;
                SetContinuesParaRecorded(t, true, f, -1);
                full = full || f;
            }
        }
        // Runs only if the pending tag gave nothing. The neighbour is looked up before the
        // insertion, while its index still holds.
        if (inheritTag && TypingIsText(n) && n->Tag.IsNil() && neighbour >= 0 && neighbour < ItemCount()
            && n->StyleNo == ItemAt(neighbour)->StyleNo)
            n->Tag = CopyStringTag(TagOfItem(neighbour), tagsArePChars);
    }

    // 6. Around the insertion point.
    if (at > 0 && TypingIsMarker(ItemAt(at - 1)))
        n->SetContinuesPara(true);
    // Nothing may share a line with a full-line item, so the item after it is made to start a
    // paragraph. Index at still names that follower, as the new item is not in yet.
    if (nFullLine && at < ItemCount()) {
        bool f = false;
        SetContinuesParaRecorded(at, false, f, -1);
        full = full || f;
        SetLineBreakRecorded(at, false, f);
        full = full || f;
    }
    if (n->StyleNo == BreakStyleNo)
        n->ParaNo = 0;

    // 7. The item goes in.
    {
        bool f = false;
        InsertItemRecorded(at, text, f, false, std::move(item));
        full = full || f;
    }
    index = LastInsertedAtCaret = at;

    // 8. A persistent checkpoint of the next item stays at its paragraph position.
    if (at + 1 < ItemCount() && !StartsParagraph(at + 1) && HasPersistentCheckpoint(at + 1)
        && !HasPersistentCheckpoint(at))
        MovePersistentCheckpointAway(at + 1, true);

    // 9. The wanted paragraph style.
    if (wanted >= 0 && wanted != ItemAt(at)->ParaNo && ItemAt(at)->StyleNo != BreakStyleNo) {
        // A paragraph style holds for whole paragraphs, so the range is widened from the new item
        // to the paragraph around it.
        int a = at, b = at;
        WidenItemsToParagraphs(at, at, a, b);
        bool f = false;
        SetParaRangeRecorded(a, b, f, wanted);
        full = full || f;
    }

    // 10.
    if (at + 1 < ItemCount() && !StartsParagraph(at + 1) && HasPersistentCheckpoint(at + 1)) {
        bool f = false;
        SetContinuesParaRecorded(at + 1, false, f, -1);
        full = full || f;
    }

    // 11.
    ItemAt(at)->ClearLiveSpelling();
    RespellFrom(at, 0, false);
    return true;
}
