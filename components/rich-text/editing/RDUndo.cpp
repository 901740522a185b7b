/*
 * Takes edits back and puts them back through records gathered in groups, the newest group at the
 * end of its list. Undo and Redo run that group's records from last to first, after opening a
 * group on the opposite list for what they record in turn. Typing works differently: its group
 * stays in the list and loses one character per step, and the opposite typing record is added by
 * hand. Before the records run, the group works out which items they touch, so that the layout
 * afterwards can keep to those paragraphs unless the document's width changes.
 */
#include "editing/RDUndo.h"

#include <algorithm>
#include <climits>


#include "core/RDError.h"
#include "core/RDUnicode.h"
#include "document/CRDData.h"
#include "document/RDItem.h"
#include "editing/RDERDData.h"
#include "editing/RDEdit.h"

// Every record checks the item index, character position and length it
// stores against the document before it acts: a record that does not fit the
// document (corrupted undo data) raises "Undo error" and changes nothing.

namespace {

[[noreturn]] void UndoFail()
{
    throw ERichDocError("Undo error");
}

void UndoCheckItem(TRDEditRDData& data, int itemNo)
{
    if (itemNo < 0 || itemNo >= data.ItemCount())
        UndoFail();
}

// An item index or -1 (the end of the document), as checkpoint records keep it.
void UndoCheckItemOrEnd(TRDEditRDData& data, int itemNo)
{
    if (itemNo < -1 || itemNo >= data.ItemCount())
        UndoFail();
}

void UndoCheckRange(TRDEditRDData& data, int first, int count)
{
    // The count is subtracted on the right because first + count could overflow with corrupted
    // values. With 10 items and a count of 3, first may be at most 7.
    if (first < 0 || count < 1 || first > data.ItemCount() - count)
        UndoFail();
}

// A text item whose text is whole UTF-16 units when it is Unicode; answers
// its length in characters (bytes of ANSI text, UTF-16 units).
int UndoCheckTextItem(TRDEditRDData& data, int itemNo)
{
    UndoCheckItem(data, itemNo);
    const TCustomRDItemInfo* item = data.ItemAt(itemNo);
    if (item->StyleNo < 0)
        UndoFail();
    const QByteArray& text = data.TextOfItem(itemNo);
    if ((item->ItemOptions & rdioUnicode) && text.size() % 2 != 0)
        UndoFail();
    return CharLength(text, item->ItemOptions);
}

bool UndoItemIsUnicode(TRDEditRDData& data, int itemNo)
{
    return data.ItemAt(itemNo)->ItemOptions & rdioUnicode;
}

// Whether 1-based character position pos of a Unicode text falls between
// the two halves of a surrogate pair.
bool UndoSplitsPair(const QByteArray& text, int pos)
{
    const qsizetype units = text.size() / 2;
    // Position 1 has no unit before it, and the position after the last unit has none behind it,
    // so neither can split a pair. In a text of one letter and one pair (3 units), position 3
    // splits the pair and position 2 does not.
    if (pos < 2 || pos > units)
        return false;
    return QChar::isHighSurrogate(WideUnitAt(text, pos - 2)) && QChar::isLowSurrogate(WideUnitAt(text, pos - 1));
}

int UndoItemWidth(TRDEditRDData& data, int itemNo)
{
    // Answers 0 for an index that does not fit instead of failing, because the width is also asked
    // before a record's Undo has checked its index.
    return itemNo >= 0 && itemNo < data.ItemCount() ? data.SectionWidthOf(itemNo) : 0;
}

// Runs a primitive without recording: the typing records keep their own
// opposite records.
class TUndoNoRecording {
public:
    // The old state is saved before it is cleared, and the destructor brings it back even when the
    // primitive throws.
    explicit TUndoNoRecording(TRDEditRDData& data) : FData(data), FState(data.RecordingState)
    {
        data.RecordingState = 0;
    }
    ~TUndoNoRecording() { FData.RecordingState = FState; }
    TUndoNoRecording(const TUndoNoRecording&) = delete;
    TUndoNoRecording& operator=(const TUndoNoRecording&) = delete;

private:
    TRDEditRDData& FData;
    uint8_t FState;
};

// The end of the paragraph that item i belongs to.
int UndoParagraphEnd(TRDEditRDData& data, int i)
{
    // An item that starts no paragraph belongs to the one before it, so the walk stops at the item
    // before the next start, or at the last item.
    while (i + 1 < data.ItemCount() && !data.StartsParagraph(i + 1))
        ++i;
    return i;
}

const TRDUndoTypingInfo* UndoTypingOf(const TRDUndoInfos& g)
{
    // Looking at the first record is enough: AddInfo accepts nothing more in a group that holds a
    // typing record.
    return g.Records.empty() ? nullptr : dynamic_cast<const TRDUndoTypingInfo*>(g.Records.front().get());
}

const TRDRedoTypingInfo* UndoRedoTypingOf(const TRDUndoInfos& g)
{
    return g.Records.empty() ? nullptr : dynamic_cast<const TRDRedoTypingInfo*>(g.Records.front().get());
}

} // namespace

// ======== records ========

TCustomRDData* TRDUndoRecord::GetRDData() const
{
    return OwnerList ? OwnerList->DocumentData : nullptr;
}

// Leaves both numbers alone, which tells Perform that the record touches no range of its own.
void TRDUndoRecord::GetAffectedRange(int&, int&, TRDEditRDData&) {}

void TRDUndoItemNoInfo::GetAffectedRange(int& first, int& last, TRDEditRDData&)
{
    if (ItemIndex < 0)
        return;
    first = ItemIndex;
    last = LastItemIndex >= 0 ? LastItemIndex : ItemIndex;
}

void TRDUndoReformateRange::Undo(TRDEditRDData& data)
{
    if (ItemIndex >= data.ItemCount() || LastItemIndex >= data.ItemCount())
        UndoFail();
    data.RecordReformatRange(ItemIndex, LastItemIndex, FullFormat);
}

void TRDUndoResizeInfo::Undo(TRDEditRDData& data)
{
    UndoCheckItem(data, ItemIndex);
    if (data.ItemAt(ItemIndex)->StyleNo >= 0)
        UndoFail();
    // Has to be read before the resize: NeedsFullFormatAfter compares it with the width the item
    // has then.
    SavedWidth = UndoItemWidth(data, ItemIndex);
    data.ResizeControlRecorded(ItemIndex, OldWidth, false, OldHeight);
}

bool TRDUndoResizeInfo::NeedsFullFormatAfter(TRDEditRDData& data)
{
    return WidthChangeNeedsFullFormat(ItemIndex, SavedWidth, data);
}

void TRDUndoChangeTextInfo::Undo(TRDEditRDData& data)
{
    // No test of the text's encoding: a style conversion changes the text and
    // the style in two records, and between them the item holds text of the
    // other encoding.
    UndoCheckItem(data, ItemIndex);
    SavedWidth = UndoItemWidth(data, ItemIndex);
    data.ChangeItemTextRecorded(ItemIndex, Text);
}

bool TRDUndoChangeTextInfo::NeedsFullFormatAfter(TRDEditRDData& data)
{
    return WidthChangeNeedsFullFormat(ItemIndex, SavedWidth, data);
}

void TRDUndoDeleteSubstringInfo::Undo(TRDEditRDData& data)
{
    const int length = UndoCheckTextItem(data, ItemIndex);
    const bool unicode = UndoItemIsUnicode(data, ItemIndex);
    // Position may be one past the end, where the text is appended: 5 characters accept 1 to 6. A
    // position inside a surrogate pair is refused, since inserting there would tear the pair
    // apart.
    if (Position < 1 || Position > length + 1 || (unicode && Text.size() % 2 != 0)
        || (unicode && UndoSplitsPair(data.TextOfItem(ItemIndex), Position)))
        UndoFail();
    SavedWidth = UndoItemWidth(data, ItemIndex);
    data.InsertSubstringRecorded(ItemIndex, Position, Text);
}

bool TRDUndoDeleteSubstringInfo::NeedsFullFormatAfter(TRDEditRDData& data)
{
    return WidthChangeNeedsFullFormat(ItemIndex, SavedWidth, data);
}

void TRDUndoInsertSubstringInfo::Undo(TRDEditRDData& data)
{
    const int length = UndoCheckTextItem(data, ItemIndex);
    // Position is tested first, so the subtraction cannot go wrong. With 5 characters and Position
    // 4, Length may be at most 2.
    if (Position < 1 || Length < 0 || Position > length + 1 || Length > length - Position + 1)
        UndoFail();
    SavedWidth = UndoItemWidth(data, ItemIndex);
    data.DeleteSubstringRecorded(ItemIndex, Position, Length);
}

bool TRDUndoInsertSubstringInfo::NeedsFullFormatAfter(TRDEditRDData& data)
{
    return WidthChangeNeedsFullFormat(ItemIndex, SavedWidth, data);
}

// Takes back the last typed character; a surrogate pair typed as two units
// goes back whole.
void TRDUndoTypingInfo::Undo(TRDEditRDData& data)
{
    const int length = UndoCheckTextItem(data, ItemIndex);
    // The typed run must still lie inside the item and have its encoding: Position 3 and Length 4
    // need at least 6 characters.
    if (IsUnicode != UndoItemIsUnicode(data, ItemIndex) || Position < 1 || Length < 1
        || Position + Length - 1 > length)
        UndoFail();
    TypingWidth = UndoItemWidth(data, ItemIndex);
    const QByteArray& text = data.TextOfItem(ItemIndex);
    const int last = Position + Length - 1;  // the character to take back
    int step = 1;
    // With Position 3 and Length 4 the last unit is 6; if units 5 and 6 form a pair, both go, and
    // the deletion starts at 5.
    if (IsUnicode && Length >= 2 && UndoSplitsPair(text, last))
        step = 2;
    // Copied before the deletion, as text refers to the item's own bytes, which are about to
    // change.
    QByteArray removed = IsUnicode ? text.mid(qsizetype(last - step) * 2, qsizetype(step) * 2)
                                   : text.mid(last - 1, 1);
    {
        TUndoNoRecording off(data);
        data.DeleteSubstringRecorded(ItemIndex, last - step + 1, step);
    }
    // The record is not used up but shrinks, and IsExhausted drops its group once Length reaches
    // 0. LastStep lets Perform correct the caret after a pair.
    Length -= step;
    LastStep = step;
    // Position + Length + step is the place just behind the removed characters, from which the
    // redo record counts back.
    data.RedoList->AddRedoTyping(removed, ItemIndex, Position + Length + step, nullptr);
}

bool TRDUndoTypingInfo::NeedsFullFormatAfter(TRDEditRDData& data)
{
    return WidthChangeNeedsFullFormat(ItemIndex, TypingWidth, data);
}

// Puts back the character that was taken back last (the last one of Text).
void TRDRedoTypingInfo::Undo(TRDEditRDData& data)
{
    const int length = UndoCheckTextItem(data, ItemIndex);
    if (IsUnicode != UndoItemIsUnicode(data, ItemIndex) || Text.isEmpty() || (IsUnicode && Text.size() % 2 != 0))
        UndoFail();
    // Text holds the characters in the order they were taken back. After "abc" at position 1 was
    // undone whole, Text is "cba" and Position 4, so n is 3 and "a" goes to 4 - 3 = 1; the next
    // redo has n 2 and puts "b" at 2.
    const int n = IsUnicode ? int(Text.size() / 2) : int(Text.size());
    const int at = Position - n;  // where the character goes
    if (at < 1 || at > length + 1 || (IsUnicode && UndoSplitsPair(data.TextOfItem(ItemIndex), at)))
        UndoFail();
    SavedWidth = UndoItemWidth(data, ItemIndex);
    int step = 1;
    if (IsUnicode && n >= 2 && UndoSplitsPair(Text, n))
        step = 2;
    const qsizetype bytes = IsUnicode ? qsizetype(step) * 2 : 1;
    // Taken as a copy before the chop. The two units of a pair were stored in reading order, so
    // they come off the end together and go in as they are.
    const QByteArray chars = Text.right(bytes);
    {
        TUndoNoRecording off(data);
        data.InsertSubstringRecorded(ItemIndex, at, chars);
    }
    Text.chop(bytes);
    LastStep = step;
    // A pair is added as two units, so that the typing record's Length goes on counting UTF-16
    // units.
    for (int k = 0; k < step; ++k)
        data.UndoList->AddTyping(ItemIndex, at + k, nullptr, IsUnicode);
}

bool TRDRedoTypingInfo::NeedsFullFormatAfter(TRDEditRDData& data)
{
    return WidthChangeNeedsFullFormat(ItemIndex, SavedWidth, data);
}

TRDUndoItemInfo::~TRDUndoItemInfo()
{
    // After a successful Undo the item belongs to the document and this pointer is empty, so there
    // is nothing left to free. The document is found through OwnerList, which must therefore be
    // set while the record holds an item.
    FreeUndoItem(std::move(SavedItem), GetRDData());
}

void TRDUndoDeleteItemInfo::Undo(TRDEditRDData& data)
{
    // An index equal to the item count is right here: the item goes back at the end. A record that
    // has already given its item away fails.
    if (!SavedItem || ItemIndex < 0 || ItemIndex > data.ItemCount())
        UndoFail();
    data.InsertItemRecorded(ItemIndex, Text, FullFormatNeeded, true, std::move(SavedItem));
}

bool TRDUndoDeleteItemInfo::NeedsFullFormatAfter(TRDEditRDData& data)
{
    return FullFormatNeeded || UndoItemWidth(data, ItemIndex) > data.DocumentWidth;
}

TRDUndoStringItemListInfo::~TRDUndoStringItemListInfo()
{
    for (auto& entry : Items)
        FreeUndoItem(std::move(entry.second), GetRDData());
}

void TRDUndoItemRangeInfo::GetAffectedRange(int& first, int& last, TRDEditRDData&)
{
    first = FirstItem;
    last = LastItem >= 0 ? LastItem : FirstItem + static_cast<int>(Items.size());
}

void TRDUndoDeleteItemsInfo::Undo(TRDEditRDData& data)
{
    if (Items.empty() || FirstItem < 0 || FirstItem > data.ItemCount())
        UndoFail();
    // All entries are looked at before the first is inserted, so a bad one leaves the document as
    // it was.
    for (const auto& entry : Items)
        if (!entry.second)
            UndoFail();
    const int count = static_cast<int>(Items.size());
    data.InsertItemListRecorded(FirstItem, Items, FullFormatNeeded, true);
    // Items is emptied next, so the end of the range is kept for NeedsFullFormatAfter: 3 items
    // from index 2 give 4.
    EndItem = FirstItem + count - 1;
    Items.clear();
}

int TRDUndoDeleteItemsInfo::GetItemCountDelta()
{
    // Perform has to ask this before the record is undone, as the answer is 0 afterwards.
    return static_cast<int>(Items.size());
}

bool TRDUndoDeleteItemsInfo::NeedsFullFormatAfter(TRDEditRDData& data)
{
    if (FullFormatNeeded)
        return true;
    const int last = std::min(EndItem, data.ItemCount() - 1);
    return FirstItem <= last && data.RangeWidthOf(FirstItem, last) > data.DocumentWidth;
}

void TRDUndoInsertItemInfo::Undo(TRDEditRDData& data)
{
    UndoCheckItem(data, ItemIndex);
    data.DeleteItemRecorded(ItemIndex, FullFormatNeeded);
}

bool TRDUndoInsertItemInfo::NeedsFullFormatBefore(TRDEditRDData& data)
{
    // Asked before Undo because the item is gone afterwards. An item as wide as the document may
    // be the one that sets its width, hence >= here.
    return UndoItemWidth(data, ItemIndex) >= data.DocumentWidth;
}

void TRDUndoInsertItemsInfo::Undo(TRDEditRDData& data)
{
    UndoCheckRange(data, ItemIndex, Count);
    data.DeleteItemsRecorded(ItemIndex, ItemIndex + Count - 1, FullFormatNeeded);
}

// Undone, the inserted items go: all of them are touched.
void TRDUndoInsertItemsInfo::GetAffectedRange(int& first, int& last, TRDEditRDData& data)
{
    TRDUndoItemNoInfo::GetAffectedRange(first, last, data);
    // Without this the range would be the first item alone: index 3 with 4 items reaches to 6.
    if (ItemIndex >= 0 && Count > 0)
        last = std::max(last, ItemIndex + Count - 1);
}

bool TRDUndoInsertItemsInfo::NeedsFullFormatBefore(TRDEditRDData& data)
{
    // A range that does not fit answers true without being measured; Undo then raises the error.
    if (ItemIndex < 0 || Count < 1 || ItemIndex + Count > data.ItemCount())
        return true;
    return data.RangeWidthOf(ItemIndex, ItemIndex + Count - 1) >= data.DocumentWidth;
}

void TRDUndoNewLineInfo::Undo(TRDEditRDData& data)
{
    UndoCheckItem(data, ItemIndex);
    data.SetContinuesParaRecorded(ItemIndex, ContinuedPara, FullFormatNeeded, OldParaIndex);
}

void TRDUndoNewLineInfo::GetAffectedRange(int& first, int& last, TRDEditRDData& data)
{
    if (ItemIndex < 0)
        return;
    first = ItemIndex;
    last = std::max(LastItemIndex, ItemIndex);
    // Joining or splitting a paragraph changes all the items up to its end, not just the one at
    // the break.
    if (ItemIndex < data.ItemCount())
        last = std::max(last, UndoParagraphEnd(data, ItemIndex));
}

void TRDUndoBRInfo::Undo(TRDEditRDData& data)
{
    UndoCheckItem(data, ItemIndex);
    bool full = false;
    data.SetLineBreakRecorded(ItemIndex, HadLineBreak, full);
}

void TRDUndoPageBreakInfo::Undo(TRDEditRDData& data)
{
    UndoCheckItem(data, ItemIndex);
    data.SetPageBreakRecorded(ItemIndex, HadPageBreak);
}

void TRDUndoExtraIntProperty::Undo(TRDEditRDData& data)
{
    UndoCheckItem(data, ItemIndex);
    SavedWidth = UndoItemWidth(data, ItemIndex);
    data.SetExtraIntPropertyRecorded(ItemIndex, PropId, OldValue);
}

bool TRDUndoExtraIntProperty::NeedsFullFormatAfter(TRDEditRDData& data)
{
    return WidthChangeNeedsFullFormat(ItemIndex, SavedWidth, data);
}

void TRDUndoExtraStrProperty::Undo(TRDEditRDData& data)
{
    UndoCheckItem(data, ItemIndex);
    data.SetExtraStrPropertyRecorded(ItemIndex, PropId, OldValue);
}

void TRDUndoParaListInfo::Undo(TRDEditRDData& data)
{
    UndoCheckRange(data, FirstItem, static_cast<int>(Values.size()));
    data.SetParaListRecorded(FirstItem, Values, FullFormatNeeded);
}

void TRDUndoParaListInfo::GetAffectedRange(int& first, int& last, TRDEditRDData&)
{
    first = FirstItem;
    // The end is the item after the listed ones: 3 values from index 2 give 2 to 5. Perform cuts
    // back an end that lies past the last item.
    last = FirstItem + static_cast<int>(Values.size());
}

void TRDUndoParaInfo::Undo(TRDEditRDData& data)
{
    UndoCheckRange(data, ItemIndex, Count);
    data.SetParaRangeRecorded(ItemIndex, ItemIndex + Count - 1, FullFormatNeeded, OldParaIndex);
}

void TRDUndoParaInfo::GetAffectedRange(int& first, int& last, TRDEditRDData&)
{
    first = ItemIndex;
    last = ItemIndex + Count;
}

void TRDUndoStyleNoInfo::Undo(TRDEditRDData& data)
{
    UndoCheckItem(data, ItemIndex);
    // This record is for text items and the associated style below for the others, so each refuses
    // the other's kind before anything changes.
    if (data.ItemAt(ItemIndex)->StyleNo < 0)
        UndoFail();
    SavedWidth = UndoItemWidth(data, ItemIndex);
    data.SetItemStyleRecorded(ItemIndex, OldStyleIndex);
}

bool TRDUndoStyleNoInfo::NeedsFullFormatAfter(TRDEditRDData& data)
{
    return WidthChangeNeedsFullFormat(ItemIndex, SavedWidth, data);
}

void TRDUndoAssociatedTextStyleNoInfo::Undo(TRDEditRDData& data)
{
    UndoCheckItem(data, ItemIndex);
    if (data.ItemAt(ItemIndex)->StyleNo >= 0)
        UndoFail();
    SavedWidth = UndoItemWidth(data, ItemIndex);
    data.SetAssociatedStyleRecorded(ItemIndex, OldStyleIndex);
}

void TRDUndoTagInfo::Undo(TRDEditRDData& data)
{
    UndoCheckItem(data, ItemIndex);
    TRDTag tag = std::move(OldTag);
    // A moved-from tag has no certain content, so the record is given a fresh one.
    OldTag = TRDTag();
    data.SetItemTagRecorded(ItemIndex, tag, true);
}

void TRDUndoAddCPInfo::Undo(TRDEditRDData& data)
{
    UndoCheckItemOrEnd(data, ItemIndex);
    data.DetachCheckpointRecorded(ItemIndex);
}

TRDUndoDeleteCPInfo::~TRDUndoDeleteCPInfo() = default;

void TRDUndoDeleteCPInfo::Undo(TRDEditRDData& data)
{
    UndoCheckItemOrEnd(data, ItemIndex);
    if (!Checkpoint)
        UndoFail();
    data.AttachCheckpointRecorded(ItemIndex, std::move(Checkpoint));
}

bool TRDUndoModifyItemProps::NeedsFullFormatBefore(TRDEditRDData& data)
{
    if (!ChangesSize || !ChangesWidth)
        return false;
    // This question also stores the width for NeedsFullFormatAfter, so it has to be asked first,
    // while the item still has its old size.
    WidthBefore = UndoItemWidth(data, ItemIndex);
    return WidthBefore >= data.DocumentWidth;
}

bool TRDUndoModifyItemProps::NeedsFullFormatAfter(TRDEditRDData& data)
{
    if (!ChangesSize || !ChangesWidth)
        return false;
    const int width = UndoItemWidth(data, ItemIndex);
    return width != WidthBefore && width > data.DocumentWidth;
}

// A subclass that does not override this would be answered with a plain base record, without its
// own fields.
std::unique_ptr<TRDUndoModifyItemProps> TRDUndoModifyItemProps::CreateSameClass() const
{
    return std::make_unique<TRDUndoModifyItemProps>();
}

void TRDUndoModifyItemTerminator::Undo(TRDEditRDData& data)
{
    UndoCheckItem(data, ItemIndex);
    // Records run from last to first, so the marks change roles: opening, change, closing is
    // undone as closing, change, opening, and the flipped marks make the opposite group read
    // opening, change, closing again.
    data.AddModifyItemTerminator(ItemIndex, !IsOpening);
}

std::unique_ptr<TRDUndoModifyItemProps> TRDUndoModifyItemTerminator::CreateSameClass() const
{
    return std::make_unique<TRDUndoModifyItemTerminator>();
}

void TRDUndoModifyItemIntProperty::Undo(TRDEditRDData& data)
{
    UndoCheckItem(data, ItemIndex);
    // The call may answer null, and then there is no opposite record to fill in.
    if (TRDUndoModifyItemProps* opposite =
            data.ModifyItemIntProperty(ItemIndex, Target, this, ChangesWidth, ChangesSize, OldValue, PropName))
        SetUpOpposite(opposite);
}

void TRDUndoModifyItemIntProperties::Undo(TRDEditRDData& data)
{
    UndoCheckItem(data, ItemIndex);
    if (TRDUndoModifyItemProps* opposite =
            data.ModifyItemIntProperties(ItemIndex, Target, this, ChangesWidth, ChangesSize, Props))
        SetUpOpposite(opposite);
}

std::unique_ptr<TRDUndoModifyItemProps> TRDUndoModifyItemIntProperty::CreateSameClass() const
{
    return std::make_unique<TRDUndoModifyItemIntProperty>();
}

std::unique_ptr<TRDUndoModifyItemProps> TRDUndoModifyItemIntProperties::CreateSameClass() const
{
    return std::make_unique<TRDUndoModifyItemIntProperties>();
}

TRDCompositeUndo::TRDCompositeUndo() = default;

TRDCompositeUndo::~TRDCompositeUndo() = default;

void TRDCompositeUndo::Undo(TRDEditRDData& data)
{
    UndoCheckItem(data, ItemIndex);
    // The nested list takes back one group at a time; the record stays in use until that list is
    // empty, as IsExhausted tells.
    if (!Nested || Nested->Count() == 0)
        UndoFail();
    Nested->Undo(data);
}

void TRDCompositeUndo::GetAffectedRange(int& first, int& last, TRDEditRDData&)
{
    first = last = ItemIndex;
}

// ======== free routines ========

void FreeUndoItem(std::unique_ptr<TCustomRDItemInfo> item, TCustomRDData* data)
{
    if (!item)
        return;
    // The document hears of the end while the item still has its tag and checkpoint. The index
    // passed is -1, as the item stands in no document any more. Without a document the item is
    // freed unannounced.
    if (data) {
        QByteArray text;
        data->DoItemAction(TRDItemAction::rdiaDestroying, item.get(), text, data);
        data->DoControlItemAction(TRDControlAction::rdcaDestroyInUndoList, item.get(), -1);
    }
    item->Tag = TRDTag();
    item->Checkpoint.reset();
    item.reset();
}

bool WidthChangeNeedsFullFormat(int item, int savedWidth, TRDEditRDData& data)
{
    if (item < 0 || item >= data.ItemCount())
        return true;
    const int width = data.SectionWidthOf(item);
    // With a document width of 500, a change from 300 to 400 needs no full format; 300 to 600
    // does, as the document may grow, and so does 500 to 300, as this item may have set the width.
    return width != savedWidth && (savedWidth >= data.DocumentWidth || width > data.DocumentWidth);
}

// ======== the group ========

void TRDUndoInfos::SetOwnerList(TRDUndoList* list)
{
    for (auto& record : Records)
        record->OwnerList = list;
}

bool TRDUndoInfos::IsExhausted() const
{
    if (Records.empty())
        return true;
    const TRDUndoRecord* first = Records.front().get();
    if (auto* typing = dynamic_cast<const TRDUndoTypingInfo*>(first))
        return typing->Length <= 0;
    if (auto* redoTyping = dynamic_cast<const TRDRedoTypingInfo*>(first))
        return redoTyping->Text.isEmpty();
    if (auto* composite = dynamic_cast<const TRDCompositeUndo*>(first))
        return !composite->Nested || composite->Nested->Count() == 0;
    // An ordinary group is done after one run. The kinds above are run step by step and stay until
    // nothing is left in them.
    return true;
}

void TRDUndoInfos::PerformAsUndo(TRDEditRDData& data, bool reformat)
{
    // Opened before the records run, so that what they record has a group to go to.
    data.BeginRedoGroup(Kind, Title);
    Perform(data, reformat);
}

void TRDUndoInfos::PerformAsRedo(TRDEditRDData& data, bool reformat)
{
    data.BeginNamedUndoGroup(Kind, Title, true);
    Perform(data, reformat);
}

void TRDUndoInfos::Perform(TRDEditRDData& data, bool reformat)
{
    if (Records.empty())
        return;
    data.Deselect(nullptr, false);

    // Which items the records touch, and how the item count changes. A
    // record's range is in the document as the records undone before it
    // leave it; the items they took out may stand before it now, so its end
    // is moved on by as many.
    const int itemCount = data.ItemCount();
    // The bounds start crossed, so the first range found sets both. If no record names one, they
    // are swapped below and cover the whole document: with 10 items, 9 and 0 become 0 to 9.
    int lo = itemCount - 1, hi = 0, delta = 0, removed = 0;
    bool needReformat = false, rootReformat = false;
    int a = INT_MIN, b = INT_MIN;
    for (auto it = Records.rbegin(); it != Records.rend(); ++it) {
        TRDUndoRecord& record = **it;
        needReformat = needReformat || record.NeedsReformat();
        rootReformat = rootReformat || record.NeedsRootReformat();
        record.GetAffectedRange(a, b, data);
        if (delta > 0 && b != INT_MIN)
            b += delta;
        if (b != INT_MIN)
            b += removed;
        const int n = record.GetItemCountDelta();
        // Items about to be put in belong to the touched range, so its end moves on past them.
        if (n > 0 && b != INT_MIN)
            b += n;
        if (n < 0)
            removed -= n;
        delta += n;
        if (a != INT_MIN) {
            lo = std::min(lo, a);
            hi = std::max(hi, b);
        }
    }
    if (hi < lo)
        std::swap(lo, hi);
    lo = std::max(lo, 0);
    hi = std::max(hi, lo);
    // Keeps the range from ending before its start once items are gone: lo 4, hi 5 and delta -3
    // would end at 2, so hi becomes 7, which is 4 after the change.
    if (hi + delta < lo)
        hi = lo - delta;
    if (hi >= itemCount)
        hi = itemCount - 1;
    // The draw items are looked up now, while they still match the items; once the records have
    // run they no longer do.
    int firstDraw = 0, lastDraw = data.DrawItems.Count() - 1;
    if (itemCount > 0 && data.DrawItems.Count() > 0) {
        int offset = 0, d = -1;
        if (lo < itemCount) {
            data.ItemPosToDrawPos(lo, 1, offset, d);
            firstDraw = d >= 0 ? d : 0;
        }
        d = -1;
        if (hi >= 0)
            data.ItemPosToDrawPos(hi, 1, offset, d);
        lastDraw = d >= 0 ? d : data.DrawItems.Count() - 1;
        if (lastDraw < firstDraw)
            lastDraw = firstDraw;
    }

    // The records undone, the last first. A run of changes of one item
    // between two terminators is judged by the width before the whole run.
    bool fullFormat = false;
    int depth = 0, heldWidth = 0, undone = 0;
    try {
        for (auto it = Records.rbegin(); it != Records.rend(); ++it) {
            TRDUndoRecord& record = **it;
            if (depth == 0)
                fullFormat = needReformat && (fullFormat || record.NeedsFullFormatBefore(data));
            if (auto* terminator = dynamic_cast<TRDUndoModifyItemTerminator*>(&record)) {
                // Going backwards, the closing terminator comes first. It was asked for its width
                // at depth 0 just above, and that width is handed to the opening one, whose
                // NeedsFullFormatAfter thus compares the widths before and after the whole run.
                // The records between are not asked.
                if (!terminator->IsOpening) {
                    if (depth == 0)
                        heldWidth = terminator->WidthBefore;
                    ++depth;
                } else {
                    --depth;
                    if (depth == 0)
                        terminator->WidthBefore = heldWidth;
                }
            }
            // Such a record needs draw items that match the items. The layout is then brought up
            // to date here, and clearing needReformat skips the one at the end of this method.
            if (record.NeedsFormatFirst()) {
                data.FormatAll(false);
                needReformat = false;
            }
            record.Undo(data);
            ++undone;
            if (depth == 0)
                fullFormat = needReformat && (fullFormat || record.NeedsFullFormatAfter(data));
        }
    } catch (...) {
        // Whatever went back before the failing record is laid out anew, so
        // that the draw items match the items again.
        if (undone > 0) {
            data.FormatAll(false);
            data.InvalidateControl();
        }
        throw;
    }

    // Live spelling starts again over the touched lines.
    data.ClampItemNo(lo);
    // Both bounds date from before the records ran and may now lie past the last item.
    data.ClampItemNo(hi);
    if (data.ItemCount() > 0) {
        int first = lo, last = hi;
        data.WidenItemsToLines(lo, std::max(lo, hi), first, last);
        for (int i = first; i <= last && i < data.ItemCount(); ++i)
            data.ItemAt(i)->ClearLiveSpelling();
        data.Owner->RestartSpellingAt(&data, lo, 0);
    }

    if (reformat && needReformat) {
        bool whole = data.DrawItems.Count() == 0 || data.ItemCount() == 0;
        // The records give only a suspicion. The document is measured, and it is laid out whole
        // just when its width really differs; otherwise the touched paragraphs are enough, with
        // delta telling how many items were added or removed.
        if (!whole && fullFormat)
            whole = data.WidthFromItemToEnd(0, nullptr, data.GetCanvas()) != data.DocumentWidth;
        if (whole)
            data.FormatAll(false);
        else
            data.FormatParagraphsOfDrawRange(firstDraw, lastDraw, false, delta);
    }

    // A typing step that took back a surrogate pair leaves the caret one
    // unit further back.
    if (const TRDUndoTypingInfo* typing = UndoTypingOf(*this))
        CaretPos -= typing->LastStep - 1;
    // While an in-place editor is open, the selection is left alone. The caret's item is clamped
    // in a copy, so the group's own CaretItem stays as recorded.
    if (!data.Owner->GetInplaceEditor() && data.ItemCount() > 0) {
        int item = CaretItem;
        data.ClampItemNo(item);
        data.SetSelectionBounds(item, CaretPos, item, CaretPos);
    }

    data.InvalidateControl();
    if (rootReformat)
        if (auto* root = dynamic_cast<TCustomRDFormattedData*>(data.GetRootData()))
            root->DoFormat(true, true, false, false, false, nullptr, 0, true);
}

// ======== the lists ========

TRDUndoList::TRDUndoList(TCustomRDData* documentData) : DocumentData(documentData) {}

TRDUndoList::~TRDUndoList() = default;

bool TRDUndoList::BeginGroup(uint8_t kind, const QString& title, int caretItem, int caretPos)
{
    // A limit of 0 turns recording off, and a negative one means no limit, as the loop below then
    // drops nothing. With a limit of 3 and 3 groups, the oldest goes to make room for the new one.
    if (MaxGroupCount == 0)
        return false;
    // In group mode the records join the newest group. A typing group is the exception, since
    // AddInfo would refuse them there.
    if (GroupModeDepth >= 1 && !Groups.empty()) {
        const TRDUndoInfos& last = *Groups.back();
        if (!(last.Records.size() == 1 && last.Records.front()->Kind == rdurTyping))
            return true;
    }
    // A limit lowered since the last group brings the list down to it now.
    while (MaxGroupCount > 0 && Count() >= MaxGroupCount)
        Groups.erase(Groups.begin());
    auto group = std::make_unique<TRDUndoInfos>();
    group->Kind = kind;
    group->Title = title;
    group->CaretItem = caretItem;
    group->CaretPos = caretPos;
    // A group that received no records is replaced, but its title and caret live on in the new
    // one. They are copied before pop_back frees it.
    if (!Groups.empty() && Groups.back()->Records.empty()) {
        const TRDUndoInfos& empty = *Groups.back();
        group->Title = empty.Title;
        group->CaretItem = empty.CaretItem;
        group->CaretPos = empty.CaretPos;
        Groups.pop_back();
    }
    Groups.push_back(std::move(group));
    return true;
}

TRDUndoRecord* TRDUndoList::AddInfo(std::unique_ptr<TRDUndoRecord> record)
{
    if (Groups.empty())
        throw ERichDocError("Can't modify empty undo list");
    TRDUndoInfos& last = *Groups.back();
    if (last.Records.size() == 1 && last.Records.front()->Kind == rdurTyping)
        throw ERichDocError("Incorrect adding into undo list");
    record->OwnerList = this;
    last.Records.push_back(std::move(record));
    // The list owns the record. The pointer stays good as more records are added, because the
    // vector moves its owning pointers and not the records themselves.
    return last.Records.back().get();
}

void TRDUndoList::AddInfos(std::unique_ptr<TRDUndoInfos> group)
{
    // The records find their document through the list, so they must be pointed at this one when
    // they arrive from elsewhere.
    group->SetOwnerList(this);
    Groups.push_back(std::move(group));
}

void TRDUndoList::AddTyping(int item, int position, QObject*, bool isUnicode)
{
    if (MaxGroupCount == 0)
        return;
    if (!Groups.empty() && Groups.back()->Records.empty())
        Groups.pop_back();
    if (!Groups.empty()) {
        TRDUndoInfos& last = *Groups.back();
        auto* typing = last.Records.empty() ? nullptr : dynamic_cast<TRDUndoTypingInfo*>(last.Records.front().get());
        // Typing goes on when the new character stands right behind the run: Position 5 and Length
        // 3 take one at 8. Anything else starts a group of its own.
        if (typing && typing->ItemIndex == item && typing->Position + typing->Length == position) {
            ++typing->Length;
            ++last.CaretPos;
            return;
        }
    }
    BeginGroup(rdutTyping, QString(), item, position);
    auto record = std::make_unique<TRDUndoTypingInfo>();
    record->ItemIndex = item;
    record->Position = position;
    record->Length = 1;
    record->IsUnicode = isUnicode;
    AddInfo(std::move(record));
}

void TRDUndoList::AddRedoTyping(const QByteArray& text, int item, int position, QObject*)
{
    // The encoding is read from the size: an ANSI step is one byte, a Unicode one 2 or 4.
    const bool isUnicode = text.size() > 1;
    if (!Groups.empty() && Groups.back()->Records.empty())
        Groups.pop_back();
    if (!Groups.empty()) {
        TRDUndoInfos& last = *Groups.back();
        auto* typing = last.Records.empty() ? nullptr : dynamic_cast<TRDRedoTypingInfo*>(last.Records.front().get());
        if (typing && typing->ItemIndex == item) {
            int n = static_cast<int>(typing->Text.size());
            if (typing->IsUnicode) {
                CheckEvenByteLength(n);
                n /= 2;
            }
            // Characters are taken back towards the front, so the next one must end where the last
            // began: with Position 4 and "c" stored, "b" arrives with position 3 and is appended.
            if (typing->Position - n == position) {
                // The caret stays after the character that is put back next:
                // it moves by the units of the one that was last so far.
                int lastUnits = 1;
                if (typing->IsUnicode && n >= 2 && UndoSplitsPair(typing->Text, n))
                    lastUnits = 2;
                typing->Text.append(text);
                last.CaretPos -= lastUnits;
                return;
            }
        }
    }
    BeginGroup(rdutTyping, QString(), item, position);
    auto record = std::make_unique<TRDRedoTypingInfo>();
    record->ItemIndex = item;
    record->Position = position;
    record->Text = text;
    record->IsUnicode = isUnicode;
    AddInfo(std::move(record));
}

void TRDUndoList::PopIfEmpty()
{
    // While group mode is on, an empty group is kept, because records for it may still come.
    if (!Groups.empty() && GroupModeDepth <= 0 && Groups.back()->Records.empty())
        Groups.pop_back();
}

void TRDUndoList::ChangeGroupMode(bool open)
{
    // Calls may nest, so every opening needs its closing; BeginGroup joins records as long as the
    // depth is 1 or more.
    GroupModeDepth += open ? 1 : -1;
}

uint8_t TRDUndoList::GetCurrentKind() const
{
    return Groups.empty() ? static_cast<uint8_t>(rdutNone) : Groups.back()->Kind;
}

namespace {

// After a group was performed: a used-up group goes; a typing group stays
// with its caret moved to the character it takes (puts) back next.
void UndoAfterPerform(TRDUndoList& list, TRDUndoInfos* g)
{
    // The group is looked up by its address and read only if it is still in the list.
    auto it = std::find_if(list.Groups.begin(), list.Groups.end(),
                           [g](const std::unique_ptr<TRDUndoInfos>& p) { return p.get() == g; });
    if (it == list.Groups.end())
        return;
    if (g->IsExhausted()) {
        list.Groups.erase(it);
        return;
    }
    // Perform has already moved the caret back by LastStep - 1, so with this one a pair counts 2
    // units and a single character 1.
    if (UndoTypingOf(*g))
        --g->CaretPos;
    else if (const TRDRedoTypingInfo* redo = UndoRedoTypingOf(*g)) {
        // The step forward is the size of the character now last in Text, the one the next redo
        // puts back.
        const int n = redo->IsUnicode ? int(redo->Text.size() / 2) : int(redo->Text.size());
        g->CaretPos += redo->IsUnicode && n >= 2 && UndoSplitsPair(redo->Text, n) ? 2 : 1;
    } else
        ++g->CaretPos;
}

} // namespace

namespace {

// An in-place editor open in the document's control (a table's cell editor)
// closes before any record runs: records free and move the cells such an
// editor works on. Its own history becomes the newest group of the lists
// first, so the step undone is the one the control's Undo would undo.
void UndoListCloseInplaceEditor(TRDEditRDData& data)
{
    TCustomRichDocEdit* control = data.Editor();
    // Done just when this document is the control's own; a nested document being undone leaves its
    // editor open.
    if (control && control->EditData() == &data && control->GetInplaceEditor() != nullptr)
        control->DestroyInplaceEditor();
}

}  // namespace

void TRDUndoList::Undo(TRDEditRDData& data)
{
    // Has to come before the test for an empty list and the choice of the group, since closing the
    // editor can add a group.
    UndoListCloseInplaceEditor(data);
    if (Groups.empty())
        throw ERichDocError("Undo buffer is empty");
    TRDUndoInfos* g = Groups.back().get();
    try {
        g->PerformAsUndo(data, true);
    } catch (...) {
        // The opposite group was opened before the records ran. If the first one failed, it is
        // still empty and is taken away; records already made stay.
        data.RedoList->PopIfEmpty();
        throw;
    }
    UndoAfterPerform(*this, g);
}

void TRDUndoList::Redo(TRDEditRDData& data)
{
    UndoListCloseInplaceEditor(data);
    if (Groups.empty())
        throw ERichDocError("Undo buffer is empty");
    // The group stays in this list while it runs, as the opposite records go to the undo list; the
    // pointer therefore holds until UndoAfterPerform decides whether it is used up.
    TRDUndoInfos* g = Groups.back().get();
    try {
        g->PerformAsRedo(data, true);
    } catch (...) {
        data.UndoList->PopIfEmpty();
        throw;
    }
    UndoAfterPerform(*this, g);
}
