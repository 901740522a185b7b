// The recorded edit primitives: every change the editor makes to its
// document's items goes through them. Each one records what undoes it in the
// list that records now (undo or redo), then changes the document, and tells
// whether the width the document needs may have changed. Also the undo
// groups, published-property edits, numbering after edits and the
// reformatting that ends every edit.

#include "editing/RDERDData.h"

#include <algorithm>

#include <QtCore/QMetaProperty>
#include <QtCore/QObject>
#include <QtCore/QVariant>
#include <QtWidgets/QWidget>

#include "core/RDError.h"
#include "core/RDUnicode.h"
#include "document/RDMarkerLists.h"
#include "document/RDSeqLists.h"
#include "editing/RDEdit.h"
#include "items/RDControlItems.h"

namespace {

// The error of a record whose numbers no longer fit the document.
[[noreturn]] void RecordedUndoError()
{
    throw ERichDocError("Undo error");
}

// The list takes ownership, and the returned pointer merely borrows the record. Callers use it
// after the edit to fill in what is not known earlier, such as FullFormatNeeded or the removed
// items, so it must not be used once the list has dropped the record.
template <typename T>
T* RecordedAdd(TRDUndoList* list, std::unique_ptr<T> record, TRDUndoKind kind)
{
    record->Kind = kind;
    T* raw = record.get();
    list->AddInfo(std::move(record));
    return raw;
}

// Adds a property-change record: of the class of recordClass (the record being undone) or,
// without one, of class Record; fill sets what is particular to the kind of change.
template <typename Record, typename Fill>
TRDUndoModifyItemProps* RecordedAddPropsRecord(TRDUndoList* list, const TRDUndoModifyItemProps* recordClass,
                                               int itemNo, QObject* target, Fill&& fill)
{
    // When a record is being undone, its opposite is made through CreateSameClass, so a record
    // class derived from Record gets an opposite of that same derived class. The new object is
    // blank; ItemIndex, Target and whatever fill sets are written below.
    std::unique_ptr<TRDUndoModifyItemProps> made =
        recordClass ? recordClass->CreateSameClass() : std::make_unique<Record>();
    // fill works on a Record, so CreateSameClass has to return Record or a class derived from it.
    // The check comes before the record is added, so a mismatch raises while the list is still
    // unchanged.
    auto* record = dynamic_cast<Record*>(made.get());
    if (!record)
        throw ERichDocError("Incorrect adding into undo list");
    record->ItemIndex = itemNo;
    record->Target = target;
    fill(*record);
    return RecordedAdd(list, std::move(made), rdurModifyItem);
}

// The object whose published property an edit reads and sets.
QObject* RecordedPropertyObject(TCustomRDItemInfo* item, QObject* target)
{
    // An explicit target wins over the item. Without one the item itself must also be a QObject,
    // which the cross cast finds out at run time; items that are not QObjects have no meta-object
    // to look properties up in.
    if (target)
        return target;
    auto* object = dynamic_cast<QObject*>(item);
    if (!object)
        throw ERichDocError("This item has no published properties");
    return object;
}

// Looks the property up by name in the Qt meta-object, inherited properties included.
// indexOfProperty gives -1 for an unknown name, which becomes an exception here, so callers can
// use the result without testing it.
QMetaProperty RecordedFindProperty(const QObject* object, const QString& name)
{
    const QMetaObject* meta = object->metaObject();
    const int index = meta->indexOfProperty(name.toLatin1().constData());
    if (index < 0)
        throw ERichDocError(QStringLiteral("Unknown property %1").arg(name));
    return meta->property(index);
}

// Goes through QVariant::toInt, which gives 0 for a value that cannot be converted. A property
// that is not a number would therefore read as 0 rather than raise.
int RecordedReadInt(const QObject* object, const QString& name)
{
    return RecordedFindProperty(object, name).read(object).toInt();
}

// The item's property-change bracket, closed even when setting raised.
class TRecordedPropertyChange {
public:
    // Opens the bracket at once; the destructor closes it on every way out of the scope. The item
    // is held by plain pointer, so it has to outlive this object.
    explicit TRecordedPropertyChange(TCustomRDItemInfo* item) : FItem(item) { FItem->BeforePropertyChange(); }
    ~TRecordedPropertyChange() { FItem->AfterPropertyChange(); }
    // A copy would run AfterPropertyChange a second time for a single BeforePropertyChange, so
    // copying is ruled out.
    TRecordedPropertyChange(const TRecordedPropertyChange&) = delete;
    TRecordedPropertyChange& operator=(const TRecordedPropertyChange&) = delete;

private:
    TCustomRDItemInfo* FItem;
};

// QMetaProperty::write reports failure by returning false, for instance for a read-only property
// or a value of the wrong type. That is turned into an exception so that a failed edit cannot pass
// for a done one.
void RecordedWriteProperty(QObject* object, const QString& name, const QVariant& value)
{
    if (!RecordedFindProperty(object, name).write(object, value))
        throw ERichDocError(QStringLiteral("Cannot set property %1").arg(name));
}

}  // namespace

// ---- recording switch and groups ----

TRDUndoList* TRDEditRDData::GetRecordingUndoList()
{
    // State 1 records into the undo list and state 2 into the redo list; in other states nothing
    // is recorded and the edit primitives just change the document. A MaxGroupCount of 0 switches
    // undo recording off even in state 1. Callers must expect a null result.
    if (RecordingState == 1 && UndoList->MaxGroupCount != 0)
        return UndoList.get();
    if (RecordingState == 2)
        return RedoList.get();
    return nullptr;
}

bool TRDEditRDData::BeginUndoGroup(uint8_t kind, bool endChosenItemEditing)
{
    return BeginNamedUndoGroup(kind, QString(), endChosenItemEditing);
}

// Starts a group and at the same time decides whether the edits that follow are recorded: a
// refused group sets RecordingState to 0, so later primitives run without leaving records. The
// caret's item and offset go into the group as they are before the edit.
bool TRDEditRDData::BeginNamedUndoGroup(uint8_t kind, const QString& caption, bool endChosenItemEditing)
{
    // This has to come before BeginGroup, so that whatever MergeInnerUndo does falls outside the
    // new group. The caret is read afterwards for the same reason: the group should hold the
    // position that is valid once the inner editing has ended.
    if (endChosenItemEditing)
        EndChosenItemEditing();
    const int caretItem = GetCaretItemNo();
    const int caretOffset = GetCaretOffset();
    const bool accepted = UndoList->BeginGroup(kind, caption, caretItem, caretOffset);
    RecordingState = accepted ? 1 : 0;
    return accepted;
}

// The counterpart for undoing: state 2 makes the same edit primitives record into the redo list,
// so carrying out an undo record produces its redo record without separate code. Unlike
// BeginNamedUndoGroup it does not end the editing of a chosen item.
bool TRDEditRDData::BeginRedoGroup(uint8_t kind, const QString& caption)
{
    const int caretItem = GetCaretItemNo();
    const int caretOffset = GetCaretOffset();
    const bool accepted = RedoList->BeginGroup(kind, caption, caretItem, caretOffset);
    RecordingState = accepted ? 2 : 0;
    return accepted;
}

void TRDEditRDData::SetUndoGroupMode(bool open)
{
    UndoList->ChangeGroupMode(open);
}

// Lets the chosen item, or else the item that holds the chosen sub-item, merge its inner undo. It
// can be reached again while it is still running, and the flag turns such a nested call into a
// no-op.
void TRDEditRDData::EndChosenItemEditing()
{
    if (EndingChosenItemEditing)
        return;
    EndingChosenItemEditing = true;
    try {
        if (TCustomRDItemInfo* chosen = GetChosenItem())
            chosen->MergeInnerUndo();
        else if (TCustomRDItemInfo* holder = GetChosenSubItem())
            holder->MergeInnerUndo();
    } catch (...) {
        // The flag must be cleared on failure as well. If it stayed set, each later call would
        // return at once and inner undo would no longer be merged.
        EndingChosenItemEditing = false;
        throw;
    }
    EndingChosenItemEditing = false;
}

// Adds a record that changes nothing in the document; it only marks, through IsOpening, one end of
// a run of changes to item itemNo. Callers place one before and one after the records that belong
// together.
void TRDEditRDData::AddModifyItemTerminator(int itemNo, bool opening)
{
    TRDUndoList* list = GetRecordingUndoList();
    if (!list)
        return;
    auto record = std::make_unique<TRDUndoModifyItemTerminator>();
    record->ItemIndex = itemNo;
    record->IsOpening = opening;
    RecordedAdd(list, std::move(record), rdurModifyItem);
}

// Records a layout request and no change of content, so that replaying the group also lays out
// items whose look depends on the edit. ApplyNumbering passes -1 for both ends together with
// fullFormat when the layout is not tied to a range of items.
void TRDEditRDData::RecordReformatRange(int firstItem, int lastItem, bool fullFormat)
{
    TRDUndoList* list = GetRecordingUndoList();
    if (!list)
        return;
    auto record = std::make_unique<TRDUndoReformateRange>();
    record->ItemIndex = firstItem;
    record->LastItemIndex = lastItem;
    record->FullFormat = fullFormat;
    RecordedAdd(list, std::move(record), rdurReformat);
}

// ---- helpers ----

bool TRDEditRDData::RecordedWidthCrosses(int widthBefore, int widthAfter) const
{
    // An equal width never counts. Otherwise the old width counts when it reached the document
    // width, because that item may have been what set it, and the new one when it goes beyond.
    // With DocumentWidth 500: 500 to 480 gives true, 480 to 500 false, 480 to 510 true.
    return widthAfter != widthBefore && (widthBefore >= DocumentWidth || widthAfter > DocumentWidth);
}

// Returns the owning slot itself, so callers can move a checkpoint in or out of it. Index -1
// stands for PendingCP, the checkpoint that belongs to no item. The reference into an item is good
// only as long as that item exists.
std::unique_ptr<TRDCPInfo>& TRDEditRDData::RecordedCheckpointSlot(int itemNo)
{
    if (itemNo == -1)
        return PendingCP;
    if (itemNo < 0 || itemNo >= ItemCount())
        throw ERichDocError("Checkpoint error");
    return ItemAt(itemNo)->Checkpoint;
}

std::unique_ptr<TCustomRDItemInfo> TRDEditRDData::RecordedRemoveItem(int i, QByteArray& text, TRDUndoRecord* record)
{
    if (record) {
        // The item is told while it still sits at index i, since it may need its place in the
        // document; only then does TakeItem remove the entry and pass on ownership together with
        // the text.
        ItemAt(i)->MovingToUndoList(i, this, record);
        return TakeItem(i, &text);
    }
    // Without a record nobody will need the item again, so it is freed in place and its entry
    // erased. The text is copied out first because it goes away with the entry. The caller gets a
    // null item in this case.
    text = TextOfItem(i);
    FreeItemAt(i, false);
    FItems->erase(FItems->begin() + i);
    NoteItemsChanged();
    return nullptr;
}

// The order matters: Inserting runs before the item is in the list and works on the text that will
// be stored, while Inserted and the sequence and marker lists need the item at its final index.
// Ownership passes to the entry, so the returned pointer is a borrowed one.
TCustomRDItemInfo* TRDEditRDData::RecordedPlaceItem(int index, const QByteArray& text,
                                                    std::unique_ptr<TCustomRDItemInfo> item, bool fromUndoList)
{
    if (!item || index < 0 || index > ItemCount())
        RecordedUndoError();
    TCustomRDItemInfo* raw = item.get();
    QByteArray placed = text;
    raw->Inserting(this, placed, false);
    FItems->insert(FItems->begin() + index, TRDItemEntry{placed, std::move(item)});
    NoteItemsChanged();
    raw->Inserted(this, index);
    AddSeqItemToList(index);
    AddMarkerToList(index);
    // Undoes what MovingToUndoList did when the item was taken out. It applies to items that come
    // back from a record, not to newly made ones.
    if (fromUndoList)
        raw->MovingFromUndoList(index, this);
    raw->UpdatePaletteInfo(GetDoInPaletteMode(), false);
    return raw;
}

int TRDEditRDData::ParagraphEndItem(int itemNo)
{
    // The index is clamped rather than rejected. In an empty document the result is 0, which is no
    // existing item, so callers check ItemCount themselves. If item 2 starts a paragraph, 3 and 4
    // continue it and 5 starts the next, then 2, 3 and 4 all give 4.
    int last = std::clamp(itemNo, 0, std::max(ItemCount() - 1, 0));
    while (last + 1 < ItemCount() && !StartsParagraph(last + 1))
        ++last;
    return last;
}

// ---- deleting and inserting items ----

void TRDEditRDData::DeleteItemRecorded(int itemNo, bool& full)
{
    if (itemNo < 0 || itemNo >= ItemCount())
        RecordedUndoError();
    // Measured before the item goes, as there is nothing to measure afterwards. The comparison
    // includes equality: an item exactly as wide as the document may be the one that made it so
    // wide, and removing it can let the document shrink.
    full = SectionWidthOf(itemNo) >= DocumentWidth;
    // The checkpoint leaves through its own record ahead of the deletion record. That keeps the
    // checkpoint chain free of an entry whose item is gone, and the index recorded for it is still
    // the right one.
    if (CheckpointOfItem(itemNo))
        DetachCheckpointRecorded(itemNo);
    TRDUndoDeleteItemInfo* record = nullptr;
    if (TRDUndoList* list = GetRecordingUndoList()) {
        auto made = std::make_unique<TRDUndoDeleteItemInfo>();
        made->ItemIndex = itemNo;
        made->Text = TextOfItem(itemNo);
        record = RecordedAdd(list, std::move(made), rdurDeleteItem);
    }
    QByteArray text;
    std::unique_ptr<TCustomRDItemInfo> item = RecordedRemoveItem(itemNo, text, record);
    // The record was added before the removal because the item's MovingToUndoList needs it; the
    // item itself can be stored in it only now. When nothing records, the item has already been
    // freed.
    if (record)
        record->SavedItem = std::move(item);
}

void TRDEditRDData::DeleteItemsRecorded(int first, int last, bool& full)
{
    full = false;
    // The range is clipped to the document, so a range that lies outside it or is turned round
    // deletes nothing and reports false.
    first = std::max(first, 0);
    last = std::min(last, ItemCount() - 1);
    if (last < first)
        return;
    full = RangeWidthOf(first, last) >= DocumentWidth;
    // All checkpoints of the range are detached before the deletion record is made, so that their
    // records lie together ahead of it and are made while the item indexes have not shifted.
    for (int i = last; i >= first; --i)
        if (CheckpointOfItem(i))
            DetachCheckpointRecorded(i);
    TRDUndoDeleteItemsInfo* record = nullptr;
    if (TRDUndoList* list = GetRecordingUndoList()) {
        auto made = std::make_unique<TRDUndoDeleteItemsInfo>();
        made->FirstItem = first;
        record = RecordedAdd(list, std::move(made), rdurDeleteItems);
    }
    // Going backwards keeps the remaining indexes valid. It also fixes the order in the record:
    // deleting 2 to 4 stores 4, 3, 2. InsertItemListRecorded relies on this, since putting each of
    // them in at index 2 gives 2, 3, 4 again.
    for (int i = last; i >= first; --i) {
        QByteArray text;
        std::unique_ptr<TCustomRDItemInfo> item = RecordedRemoveItem(i, text, record);
        if (record)
            record->Items.emplace_back(std::move(text), std::move(item));
    }
}

void TRDEditRDData::InsertItemRecorded(int index, const QByteArray& text, bool& full, bool fromUndoList,
                                       std::unique_ptr<TCustomRDItemInfo> item)
{
    full = false;
    if (!item || index < 0 || index > ItemCount())
        RecordedUndoError();
    // A new paragraph start in front of items that continued a paragraph
    // takes them into its own paragraph style.
    int lastIndex = -1;
    // This is computed before the insertion, hence the added 1. With index 3 and items 3 to 5
    // continuing a paragraph, ParagraphEndItem gives 5 and lastIndex is 6; once the new item is in
    // at 3, the followers stand at 4 to 6, the range that SetParaRangeRecorded gets below.
    if (item->StartsParagraph() && index < ItemCount() && !StartsParagraph(index))
        lastIndex = ParagraphEndItem(index) + 1;
    // The checkpoint is taken off the item so that it can be attached again through
    // AttachCheckpointRecorded, which wants an empty slot, links it into the chain and makes a
    // record of its own.
    std::unique_ptr<TRDCPInfo> checkpoint = std::move(item->Checkpoint);
    TRDUndoInsertItemInfo* record = nullptr;
    if (TRDUndoList* list = GetRecordingUndoList()) {
        auto made = std::make_unique<TRDUndoInsertItemInfo>();
        made->ItemIndex = index;
        made->LastItemIndex = lastIndex;
        record = RecordedAdd(list, std::move(made), rdurInsertItem);
    }
    TCustomRDItemInfo* placed = RecordedPlaceItem(index, text, std::move(item), fromUndoList);
    // The style change of the followers is recorded after the insertion record, with the indexes
    // as they are once the item is in place.
    if (lastIndex >= 0) {
        bool paraFull = false;
        SetParaRangeRecorded(index + 1, lastIndex, paraFull, placed->ParaNo);
        full = full || paraFull;
    }
    if (checkpoint)
        AttachCheckpointRecorded(index, std::move(checkpoint));
    // Only a width beyond the document's counts here, since adding an item cannot make the
    // document narrower. The result also goes into the record, where it is known only after the
    // style change and the measuring.
    full = full || SectionWidthOf(index) > DocumentWidth;
    if (record)
        record->FullFormatNeeded = full;
}

// Pairs with FinishInsertItems. This call comes before the items go in, so that the insertion
// record lies ahead of the records the finishing step makes. The result is null when nothing
// records or count is 0, and the finishing step accepts that.
TRDUndoInsertItemsInfo* TRDEditRDData::RecordInsertItems(int first, int count)
{
    TRDUndoList* list = GetRecordingUndoList();
    if (!list || count == 0)
        return nullptr;
    auto made = std::make_unique<TRDUndoInsertItemsInfo>();
    made->ItemIndex = first;
    made->Count = count;
    return RecordedAdd(list, std::move(made), rdurInsertItems);
}

// Call it once the count items stand at first and after. It brings the followers of a split
// paragraph to the style of the last inserted item, attaches checkpoints the items carried with
// them, and completes the record from RecordInsertItems.
void TRDEditRDData::FinishInsertItems(int first, int count, bool& full, TRDUndoInsertItemsInfo* record)
{
    full = false;
    const int last = first + count - 1;
    int lastIndex = -1;
    if (count > 0 && last + 1 < ItemCount() && !StartsParagraph(last + 1)) {
        // The items are already in place here, so the index needs no shift, unlike in
        // InsertItemRecorded. For 2 items inserted at 3, last is 4 and the followers begin at 5.
        lastIndex = ParagraphEndItem(last + 1);
        bool paraFull = false;
        SetParaRangeRecorded(last + 1, lastIndex, paraFull, ParaOfItem(last));
        full = paraFull;
    }
    for (int i = first; i <= last && i < ItemCount(); ++i) {
        std::unique_ptr<TRDCPInfo>& slot = ItemAt(i)->Checkpoint;
        if (!slot)
            continue;
        TRDCPInfo* cp = slot.get();
        // A checkpoint the caller linked in is taken out of the chain first.
        if (cp->PrevCP || cp->NextCP || FirstCP == cp)
            UnlinkCheckpoint(cp, true);
        // The slot must be empty before AttachCheckpointRecorded runs, which raises on an occupied
        // one. Taking the checkpoint out and attaching it at the same index is what gets the
        // attachment recorded.
        std::unique_ptr<TRDCPInfo> taken = std::move(slot);
        AttachCheckpointRecorded(i, std::move(taken));
    }
    if (count > 0)
        full = full || RangeWidthOf(first, last) > DocumentWidth;
    if (record) {
        record->LastItemIndex = lastIndex;
        record->FullFormatNeeded = full;
    }
}

void TRDEditRDData::InsertItemListRecorded(
    int index, std::vector<std::pair<QByteArray, std::unique_ptr<TCustomRDItemInfo>>>& items, bool& full,
    bool fromUndoList)
{
    full = false;
    const int count = static_cast<int>(items.size());
    if (count == 0)
        return;
    if (index < 0 || index > ItemCount())
        RecordedUndoError();
    TRDUndoInsertItemsInfo* record = RecordInsertItems(index, count);
    // Last item first: each goes in at the same index, which restores the
    // order the items had before they were deleted.
    for (auto& [text, item] : items)
        RecordedPlaceItem(index, text, std::move(item), fromUndoList);
    // The items have been moved into the document and the vector holds nothing but null pointers
    // and texts. Clearing it keeps a record that is carried out from offering them again.
    items.clear();
    FinishInsertItems(index, count, full, record);
}

// ---- item text ----

void TRDEditRDData::DeleteSubstringRecorded(int itemNo, int position, int count)
{
    if (count == 0)
        return;
    if (itemNo < 0 || itemNo >= ItemCount() || ItemAt(itemNo)->StyleNo < 0)
        RecordedUndoError();
    TCustomRDItemInfo* item = ItemAt(itemNo);
    QByteArray s = TextOfItem(itemNo);
    const int flags = item->ItemOptions;
    if (flags & rdioUnicode)
        CheckEvenByteLength(s.size());
    // Positions and counts are in characters and start at 1; the flags decide how many bytes a
    // character takes. Position length + 1, just behind the text, is accepted, but there is
    // nothing to delete there.
    const int length = CharLength(s, flags);
    if (position < 1 || position > length + 1)
        RecordedUndoError();
    // A negative count means up to the end, and a count that runs over the end is cut. In a text
    // of 5 characters, position 3 with count 10 would end at 12, so count becomes 3. Position 6
    // gives 0, and the method returns before recording anything.
    if (count < 0 || position + count - 1 > length)
        count = length - position + 1;
    if (count <= 0)
        return;
    // The record keeps the removed characters, so it has to be filled before CharDelete changes s.
    if (TRDUndoList* list = GetRecordingUndoList()) {
        auto made = std::make_unique<TRDUndoDeleteSubstringInfo>();
        made->ItemIndex = itemNo;
        made->Position = position;
        made->Text = CharCopy(s, position, count, flags);
        RecordedAdd(list, std::move(made), rdurDeleteSubstring);
    }
    CharDelete(s, position, count, flags);
    // The item action gets the new text before it is stored, while the document still holds the
    // old one. The insert and change primitives keep the same order.
    DoItemAction(TRDItemAction::rdiaTextModifying, item, s, this);
    SetTextOfItem(itemNo, s);
}

void TRDEditRDData::InsertSubstringRecorded(int itemNo, int position, const QByteArray& chars)
{
    if (chars.isEmpty())
        return;
    if (itemNo < 0 || itemNo >= ItemCount() || ItemAt(itemNo)->StyleNo < 0)
        RecordedUndoError();
    TCustomRDItemInfo* item = ItemAt(itemNo);
    QByteArray s = TextOfItem(itemNo);
    const int flags = item->ItemOptions;
    // Or-ing the sizes sets the lowest bit if either is odd: 4 and 3 give 7, which is odd. A
    // Unicode text has two bytes to a character, so an odd size would split one and shift those
    // behind it.
    if ((flags & rdioUnicode) && ((s.size() | chars.size()) & 1))
        RecordedUndoError();
    if (position < 1 || position > CharLength(s, flags) + 1)
        RecordedUndoError();
    if (TRDUndoList* list = GetRecordingUndoList()) {
        auto made = std::make_unique<TRDUndoInsertSubstringInfo>();
        made->ItemIndex = itemNo;
        made->Position = position;
        // Position and length are enough to take the characters out again, so the text itself is
        // not kept. The length is in characters, like the count DeleteSubstringRecorded takes.
        made->Length = CharLength(chars, flags);
        RecordedAdd(list, std::move(made), rdurInsertSubstring);
    }
    CharInsert(chars, s, position, flags);
    DoItemAction(TRDItemAction::rdiaTextModifying, item, s, this);
    SetTextOfItem(itemNo, s);
}

// Replaces the whole text and keeps the old one in the record. Unlike the substring primitives it
// also accepts items with a negative StyleNo. Equal text leaves no record.
void TRDEditRDData::ChangeItemTextRecorded(int itemNo, const QByteArray& newText)
{
    if (itemNo < 0 || itemNo >= ItemCount())
        RecordedUndoError();
    if (TextOfItem(itemNo) == newText)
        return;
    TCustomRDItemInfo* item = ItemAt(itemNo);
    if (TRDUndoList* list = GetRecordingUndoList()) {
        auto made = std::make_unique<TRDUndoChangeTextInfo>();
        made->ItemIndex = itemNo;
        made->Text = TextOfItem(itemNo);
        RecordedAdd(list, std::move(made), rdurChangeText);
    }
    QByteArray s = newText;
    DoItemAction(TRDItemAction::rdiaTextModifying, item, s, this);
    SetTextOfItem(itemNo, s);
}

// ---- paragraph styles ----

bool TRDEditRDData::SetParaRange(int first, int last, bool& full, int paraNo)
{
    full = false;
    first = std::max(first, 0);
    last = std::min(last, ItemCount() - 1);
    if (last < first)
        return false;
    const int widthBefore = RangeWidthOf(first, last);
    bool changed = false;
    for (int i = first; i <= last; ++i) {
        TCustomRDItemInfo* item = ItemAt(i);
        if (item->ParaNo == paraNo)
            continue;
        // A protected paragraph style stays, unless the item only continues
        // a paragraph whose earlier part already has the new style.
        const bool keeps = ParaHasOption(item->ParaNo, rdpaoStyleProtect)
                           && !(i > 0 && !item->StartsParagraph() && ItemAt(i - 1)->ParaNo == paraNo);
        if (keeps)
            continue;
        item->ParaNo = paraNo;
        changed = true;
    }
    if (changed) {
        // Both widths are compared with the document on their own here, without asking whether
        // they differ, so a range that was already as wide as the document counts as soon as some
        // item in it changed.
        const int widthAfter = RangeWidthOf(first, last);
        full = widthAfter > DocumentWidth || widthBefore >= DocumentWidth;
    }
    return changed;
}

void TRDEditRDData::SetParaRangeRecorded(int first, int last, bool& full, int paraNo)
{
    full = false;
    first = std::max(first, 0);
    last = std::min(last, ItemCount() - 1);
    if (last < first)
        return;
    TRDUndoParaListInfo* record = nullptr;
    if (TRDUndoList* list = GetRecordingUndoList()) {
        auto made = std::make_unique<TRDUndoParaListInfo>();
        made->FirstItem = first;
        // One old style per item is kept, since the range may span paragraphs of different styles.
        // The record is made even if SetParaRange then changes nothing, for instance because the
        // styles are protected.
        for (int i = first; i <= last; ++i)
            made->Values.push_back(ItemAt(i)->ParaNo);
        record = RecordedAdd(list, std::move(made), rdurPara);
    }
    SetParaRange(first, last, full, paraNo);
    if (record)
        record->FullFormatNeeded = full;
}

// Gives each item of the run its own style, paraNos[0] going to item first. A run that leaves the
// document raises instead of being clipped. Protected styles are not looked at, unlike in
// SetParaRange, so saved styles can be put back as they were.
void TRDEditRDData::SetParaListRecorded(int first, const std::vector<int>& paraNos, bool& full)
{
    full = false;
    const int count = static_cast<int>(paraNos.size());
    if (count == 0)
        return;
    if (first < 0 || first + count > ItemCount())
        RecordedUndoError();
    const int last = first + count - 1;
    TRDUndoParaInfo* record = nullptr;
    if (TRDUndoList* list = GetRecordingUndoList()) {
        auto made = std::make_unique<TRDUndoParaInfo>();
        made->ItemIndex = first;
        made->Count = count;
        made->OldParaIndex = ItemAt(first)->ParaNo;
        // The record holds a single style for the run: that of the first item whose
        // GetBoolValue(0) is false. The style of item first is the fallback when the run has no
        // such item.
        for (int i = first; i <= last; ++i)
            if (!ItemAt(i)->GetBoolValue(0)) {
                made->OldParaIndex = ItemAt(i)->ParaNo;
                break;
            }
        record = RecordedAdd(list, std::move(made), rdurPara);
    }
    const int widthBefore = RangeWidthOf(first, last);
    for (int i = first; i <= last; ++i)
        ItemAt(i)->ParaNo = paraNos[static_cast<size_t>(i - first)];
    full = RecordedWidthCrosses(widthBefore, RangeWidthOf(first, last));
    if (record)
        record->FullFormatNeeded = full;
}

// ---- text styles ----

void TRDEditRDData::SetItemStyleRecorded(int itemNo, int styleNo)
{
    if (itemNo < 0 || itemNo >= ItemCount())
        RecordedUndoError();
    TCustomRDItemInfo* item = ItemAt(itemNo);
    if (item->StyleNo < 0 || item->StyleNo == styleNo)
        return;
    if (TRDUndoList* list = GetRecordingUndoList()) {
        auto made = std::make_unique<TRDUndoStyleNoInfo>();
        made->ItemIndex = itemNo;
        made->OldStyleIndex = item->StyleNo;
        RecordedAdd(list, std::move(made), rdurStyleNo);
    }
    // Tells whether a style number refers to a Unicode text style; a missing style sheet or a
    // number outside the sheet counts as not Unicode. It gets the effective number, which has to
    // be asked for again after StyleNo has changed.
    auto isUnicode = [this](int effective) {
        TRDStyle* sheet = GetRDStyle();
        return sheet && effective >= 0 && effective < sheet->TextStyles().Count()
               && sheet->TextStyles().TextStyleAt(effective)->Unicode;
    };
    const bool wasUnicode = isUnicode(EffectiveStyleNo(*item));
    item->StyleNo = styleNo;
    const bool nowUnicode = isUnicode(EffectiveStyleNo(*item));
    // Only the flag is switched here; the bytes of the text stay as they are. A caller that goes
    // between Unicode and other styles has to deal with the text itself. JoinItemsRecorded does
    // this on an item whose text is empty.
    if (wasUnicode && !nowUnicode)
        item->ItemOptions &= ~rdioUnicode;
    else if (!wasUnicode && nowUnicode)
        item->ItemOptions |= rdioUnicode;
}

void TRDEditRDData::SetAssociatedStyleRecorded(int itemNo, int styleNo)
{
    if (itemNo < 0 || itemNo >= ItemCount())
        RecordedUndoError();
    TCustomRDItemInfo* item = ItemAt(itemNo);
    // Serves the items that SetItemStyleRecorded leaves alone, those with a negative StyleNo. A
    // negative associated style means the item has none, and then there is nothing to replace.
    if (item->StyleNo >= 0)
        return;
    const int old = item->GetAssociatedTextStyleNo();
    if (old < 0 || old == styleNo)
        return;
    if (TRDUndoList* list = GetRecordingUndoList()) {
        auto made = std::make_unique<TRDUndoAssociatedTextStyleNoInfo>();
        made->ItemIndex = itemNo;
        made->OldStyleIndex = old;
        RecordedAdd(list, std::move(made), rdurStyleNo);
    }
    item->SetAssociatedTextStyleNo(styleNo);
}

// ---- paragraph, line and page breaks ----

void TRDEditRDData::SetContinuesParaRecorded(int itemNo, bool continues, bool& full, int newParaNo)
{
    full = false;
    if (itemNo < 0 || itemNo >= ItemCount())
        RecordedUndoError();
    TCustomRDItemInfo* item = ItemAt(itemNo);
    if (item->GetBoolValue(0))
        return;
    if (!continues && !item->ContinuesPara())
        return;
    // An item that goes on in the line of the one before cannot keep breaks in front of it. They
    // are cleared by recorded edits of their own, ahead of the new-line record.
    if (continues) {
        bool breakFull = false;
        SetLineBreakRecorded(itemNo, false, breakFull);
        full = breakFull;
        SetPageBreakRecorded(itemNo, false);
    }
    // The last item that follows in the same paragraph, or -1 if itemNo is alone. If 4 starts a
    // paragraph that 5 and 6 continue, the result is 6 and items 4 to 6 change style together; if
    // 4 stands alone, it is -1 and runEnd falls back to 4.
    const int lastIndex =
        itemNo + 1 < ItemCount() && !StartsParagraph(itemNo + 1) ? ParagraphEndItem(itemNo) : -1;
    TRDUndoNewLineInfo* record = nullptr;
    if (TRDUndoList* list = GetRecordingUndoList()) {
        auto made = std::make_unique<TRDUndoNewLineInfo>();
        made->ItemIndex = itemNo;
        made->LastItemIndex = lastIndex;
        made->ContinuedPara = item->ContinuesPara();
        made->OldParaIndex = item->ParaNo;
        record = RecordedAdd(list, std::move(made), rdurNewLine);
    }
    const int runEnd = lastIndex >= 0 ? lastIndex : itemNo;
    bool paraFull = false;
    if (continues) {
        // When joining, the run takes the paragraph style of the item before it; item 0 has none
        // before it and keeps its style. When splitting, a negative newParaNo leaves the style as
        // it is.
        if (itemNo > 0)
            SetParaRangeRecorded(itemNo, runEnd, paraFull, ItemAt(itemNo - 1)->ParaNo);
    } else if (newParaNo >= 0) {
        SetParaRangeRecorded(itemNo, runEnd, paraFull, newParaNo);
    }
    full = full || paraFull;
    item->SetContinuesPara(continues);
    if (record)
        record->FullFormatNeeded = full;
}

void TRDEditRDData::SetLineBreakRecorded(int itemNo, bool lineBreak, bool& full)
{
    full = false;
    if (itemNo < 0 || itemNo >= ItemCount())
        RecordedUndoError();
    TCustomRDItemInfo* item = ItemAt(itemNo);
    const bool isSet = item->ContinuesPara() || item->HasLineBreakBefore();
    if (isSet == lineBreak)
        return;
    const int widthBefore = SectionWidthOf(itemNo);
    if (TRDUndoList* list = GetRecordingUndoList()) {
        auto made = std::make_unique<TRDUndoBRInfo>();
        made->ItemIndex = itemNo;
        made->HadLineBreak = item->HasLineBreakBefore();
        RecordedAdd(list, std::move(made), rdurLineBreak);
    }
    item->SetLineBreakBefore(lineBreak);
    full = RecordedWidthCrosses(widthBefore, SectionWidthOf(itemNo));
}

void TRDEditRDData::SetPageBreakRecorded(int itemNo, bool pageBreak)
{
    if (itemNo < 0 || itemNo >= ItemCount())
        RecordedUndoError();
    // A list marker opens the paragraph: the break goes before it.
    if (itemNo > 0 && ItemAt(itemNo - 1)->StyleNo == MarkerStyleNo)
        --itemNo;
    TCustomRDItemInfo* item = ItemAt(itemNo);
    const bool isSet = item->ContinuesPara() || item->BreaksPageBefore();
    if (isSet == pageBreak)
        return;
    // A page break ends a line break; that change is recorded first, so
    // that undo gives the line break back.
    if (pageBreak && item->HasLineBreakBefore()) {
        bool full = false;
        SetLineBreakRecorded(itemNo, false, full);
    }
    if (TRDUndoList* list = GetRecordingUndoList()) {
        auto made = std::make_unique<TRDUndoPageBreakInfo>();
        made->ItemIndex = itemNo;
        made->HadPageBreak = item->BreaksPageBefore();
        RecordedAdd(list, std::move(made), rdurPageBreak);
    }
    item->SetBreaksPageBefore(pageBreak);
}

// ---- extra properties and tags ----

void TRDEditRDData::SetExtraIntPropertyRecorded(int itemNo, int propId, int value)
{
    if (itemNo < 0 || itemNo >= ItemCount())
        RecordedUndoError();
    TCustomRDItemInfo* item = ItemAt(itemNo);
    int old = 0;
    // A false result means that the item does not know this property, and then nothing is recorded
    // or set.
    if (!item->GetExtraIntProperty(propId, old) || old == value)
        return;
    if (TRDUndoList* list = GetRecordingUndoList()) {
        auto made = std::make_unique<TRDUndoExtraIntProperty>();
        made->ItemIndex = itemNo;
        made->OldValue = old;
        // The record keeps the id in one byte, so it has to lie between 0 and 255 to come back
        // unchanged.
        made->PropId = static_cast<uint8_t>(propId);
        RecordedAdd(list, std::move(made), rdurModifyItem);
    }
    item->SetExtraIntProperty(propId, value);
    // Width, height and frame interval change what a picture animates.
    if (propId == 3 || propId == 4 || propId == 13)
        item->UpdateAnimator(this);
}

void TRDEditRDData::SetExtraStrPropertyRecorded(int itemNo, int propId, const QString& value)
{
    if (itemNo < 0 || itemNo >= ItemCount())
        RecordedUndoError();
    TCustomRDItemInfo* item = ItemAt(itemNo);
    QString old;
    if (!item->GetExtraStrProperty(propId, old) || old == value)
        return;
    if (TRDUndoList* list = GetRecordingUndoList()) {
        auto made = std::make_unique<TRDUndoExtraStrProperty>();
        made->ItemIndex = itemNo;
        made->OldValue = old;
        made->PropId = static_cast<uint8_t>(propId);
        RecordedAdd(list, std::move(made), rdurModifyItem);
    }
    item->SetExtraStrProperty(propId, value);
}

void TRDEditRDData::SetItemTagRecorded(int itemNo, const TRDTag& tag, bool takeOver)
{
    if (itemNo < 0 || itemNo >= ItemCount())
        RecordedUndoError();
    TCustomRDItemInfo* item = ItemAt(itemNo);
    const bool tagsAreStrings = GetOptions() & rdoTagsArePChars;
    if (SameTags(item->Tag, tag, tagsAreStrings))
        return;
    if (TRDUndoList* list = GetRecordingUndoList()) {
        auto made = std::make_unique<TRDUndoTagInfo>();
        made->ItemIndex = itemNo;
        // The record gets its own copy of the old tag, as the item's tag is replaced below.
        made->OldTag = CopyStringTag(item->Tag, tagsAreStrings);
        made->TagIsString = tagsAreStrings;
        RecordedAdd(list, std::move(made), rdurTag);
    }
    // With takeOver the caller hands its tag over and must not go on using it as its own.
    // Otherwise the tag goes through CopyStringTag, which is what JoinItemsRecorded asks for,
    // because the second item still has its tag at that point.
    item->Tag = takeOver ? tag : CopyStringTag(tag, tagsAreStrings);
}

// ---- checkpoints ----

void TRDEditRDData::AttachCheckpointRecorded(int itemNo, std::unique_ptr<TRDCPInfo> checkpoint)
{
    // A slot holds at most one checkpoint, and an occupied one raises rather than being
    // overwritten; callers detach first. That check comes before the one for a null checkpoint.
    std::unique_ptr<TRDCPInfo>& slot = RecordedCheckpointSlot(itemNo);
    if (slot)
        throw ERichDocError("Checkpoint error");
    if (!checkpoint)
        return;
    if (TRDUndoList* list = GetRecordingUndoList()) {
        auto made = std::make_unique<TRDUndoAddCPInfo>();
        made->ItemIndex = itemNo;
        RecordedAdd(list, std::move(made), rdurCheckpoint);
    }
    TRDCPInfo* cp = checkpoint.get();
    cp->Item = itemNo >= 0 ? ItemAt(itemNo) : nullptr;
    // Old links are dropped so that LinkCheckpoint starts from an unlinked checkpoint. The slot
    // takes ownership before the linking, and cp remains usable since moving a unique_ptr does not
    // move the object.
    cp->PrevCP = cp->NextCP = nullptr;
    slot = std::move(checkpoint);
    ++CPCount;
    LinkCheckpoint(cp, itemNo);
}

void TRDEditRDData::DetachCheckpointRecorded(int itemNo)
{
    std::unique_ptr<TRDCPInfo>& slot = RecordedCheckpointSlot(itemNo);
    if (!slot)
        throw ERichDocError("Checkpoint error");
    // LastVisibleCheckpoint does not own what it points to. It is reset before the checkpoint
    // leaves the document, so that it cannot point at one that is freed or kept in a record.
    if (slot.get() == LastVisibleCheckpoint)
        LastVisibleCheckpoint = nullptr;
    if (TRDUndoList* list = GetRecordingUndoList()) {
        auto made = std::make_unique<TRDUndoDeleteCPInfo>();
        made->ItemIndex = itemNo;
        made->TagIsString = GetOptions() & rdoTagsArePChars;
        TRDUndoDeleteCPInfo* record = RecordedAdd(list, std::move(made), rdurCheckpoint);
        // When recording, the checkpoint is not destroyed: it is unlinked from the chain,
        // separated from its item and then moved into the record, which owns it from here on.
        // Without a recording list it is freed below instead.
        UnlinkCheckpoint(slot.get(), true);
        slot->Item = nullptr;
        record->Checkpoint = std::move(slot);
        return;
    }
    FreeCheckpoint(slot, itemNo != -1, true);
}

void TRDEditRDData::MoveCheckpointRecorded(int fromItem, int toItem)
{
    std::unique_ptr<TRDCPInfo>& source = RecordedCheckpointSlot(fromItem);
    if (!source)
        return;
    // An empty source returns before this, so the target loses its own checkpoint only when
    // another one takes its place. The two positions must differ, because the source is read after
    // the target has been cleared.
    if (RecordedCheckpointSlot(toItem))
        DetachCheckpointRecorded(toItem);
    // A copy goes to the target because the original has to go into the record that the detaching
    // makes. Both halves are recorded, so the move needs no record class of its own.
    AttachCheckpointRecorded(toItem, source->CreateCopy(GetOptions() & rdoTagsArePChars));
    DetachCheckpointRecorded(fromItem);
}

// ---- joining ----

void TRDEditRDData::JoinItemsRecorded(int itemNo, bool& full)
{
    full = false;
    const int next = itemNo + 1;
    if (itemNo < 0 || next >= ItemCount())
        RecordedUndoError();
    TCustomRDItemInfo* first = ItemAt(itemNo);
    TCustomRDItemInfo* second = ItemAt(next);
    bool partFull = false;
    const bool unicodeDiffers = (first->ItemOptions & rdioUnicode) != (second->ItemOptions & rdioUnicode);
    // Texts of two encodings never go into one item: one of them must be empty.
    if (unicodeDiffers && !TextOfItem(itemNo).isEmpty() && !TextOfItem(next).isEmpty())
        throw ERichDocError("Can't perform Unicode operation");
    // After the check above, a nonempty second text means the first is empty. Here the second item
    // survives and the first is deleted, the reverse of the usual case, since the text must stay
    // in the item that has its encoding.
    if (unicodeDiffers && !TextOfItem(next).isEmpty()) {
        // The first one is the empty one: the second takes its place.
        if (first->StartsParagraph()) {
            // The second item has to become the paragraph start before the first one is deleted;
            // otherwise it would go on as part of the paragraph before. It takes over the first
            // item's paragraph style as well.
            SetContinuesParaRecorded(next, false, partFull, first->ParaNo);
            full = full || partFull;
        }
        if (first->HasLineBreakBefore()) {
            SetLineBreakRecorded(next, true, partFull);
            full = full || partFull;
        }
        // A checkpoint is saved only if the surviving item has none. Otherwise it stays behind,
        // and DeleteItemRecorded detaches it with a record of its own. The same rule holds in the
        // other direction further down.
        if (first->Checkpoint && !second->Checkpoint)
            MoveCheckpointRecorded(itemNo, next);
        DeleteItemRecorded(itemNo, partFull);
        full = full || partFull;
        return;
    }
    // An empty item has no look of its own worth keeping, so it takes the tag and style of the
    // text it is about to receive. The style must come first, because it can change the Unicode
    // flag with which the insertion below counts characters.
    if (TextOfItem(itemNo).isEmpty()) {
        SetItemTagRecorded(itemNo, second->Tag, false);
        SetItemStyleRecorded(itemNo, second->StyleNo);
    }
    const QByteArray appended = TextOfItem(next);
    // The position one past the last character appends: with 5 characters in the first item it is
    // 6. An empty second text makes this call return without a record.
    InsertSubstringRecorded(itemNo, CharLength(TextOfItem(itemNo), first->ItemOptions) + 1, appended);
    if (second->Checkpoint && !first->Checkpoint)
        MoveCheckpointRecorded(next, itemNo);
    DeleteItemRecorded(next, partFull);
    full = full || partFull;
}

// ---- controls ----

void TRDEditRDData::ResizeControlRecorded(int itemNo, int width, bool reformat, int height)
{
    if (itemNo < 0 || itemNo >= ItemCount())
        RecordedUndoError();
    auto* item = CheckItemClass<TRDControlItemInfo>(itemNo);
    QWidget* control = item->Control.data();
    if (!control || (control->width() == width && control->height() == height))
        return;
    if (TRDUndoList* list = GetRecordingUndoList()) {
        auto made = std::make_unique<TRDUndoResizeInfo>();
        made->ItemIndex = itemNo;
        made->OldWidth = control->width();
        made->OldHeight = control->height();
        RecordedAdd(list, std::move(made), rdurModifyItem);
    }
    const int oldWidth = control->width();
    // Names the control only while setGeometry runs, so that code reacting to the resize can tell
    // that this edit caused it. It is cleared after an exception too, or later resizes would be
    // taken for this one.
    ResizingControl = control;
    try {
        control->setGeometry(control->x(), control->y(), width, height);
    } catch (...) {
        ResizingControl = nullptr;
        throw;
    }
    ResizingControl = nullptr;
    if (!reformat)
        return;
    const int newSection = SectionWidthOf(itemNo);
    // The old section width is worked out from the new one by adding back what the control lost.
    // For a control going from 200 to 120 in a section now 400 wide, it is 400 + 200 - 120 = 480;
    // with DocumentWidth 480 the whole document is laid out again.
    const int oldSection = newSection + oldWidth - width;
    const bool full = width != oldWidth && (oldSection >= DocumentWidth || newSection > DocumentWidth);
    ReformatKeepingCaret(full, false, false, itemNo, true);
    InvalidateControl();
}

// ---- published properties ----

namespace {

// Sets one published property of item itemNo (or of target) to value:
// nothing when it holds value already; otherwise recorded, when a list
// records, by a record of class Record that fill completes with the old value.
template <typename Record, typename Value, typename Fill>
TRDUndoModifyItemProps* RecordedSetProperty(TRDEditRDData& data, int itemNo, QObject* target,
                                            const TRDUndoModifyItemProps* recordClass, const Value& value,
                                            const QString& propName, Fill&& fill)
{
    if (itemNo < 0 || itemNo >= data.ItemCount())
        RecordedUndoError();
    TCustomRDItemInfo* item = data.ItemAt(itemNo);
    QObject* object = RecordedPropertyObject(item, target);
    // The old value is read in the type of the new one, so the comparison and the record both use
    // Value. An unknown name raises here, before anything is recorded or changed.
    const Value old = RecordedFindProperty(object, propName).read(object).template value<Value>();
    if (old == value)
        return nullptr;
    TRDUndoModifyItemProps* added = nullptr;
    if (TRDUndoList* list = data.GetRecordingUndoList()) {
        added = RecordedAddPropsRecord<Record>(list, recordClass, itemNo, target, [&](Record& record) {
            record.PropName = propName;
            record.OldValue = old;
            fill(record);
        });
    }
    // Opened only now, so that an edit that changes nothing does not notify the item. The item is
    // notified even when the property belongs to target.
    TRecordedPropertyChange bracket(item);
    RecordedWriteProperty(object, propName, value);
    return added;
}

}  // namespace

// The two flags are not used by the edit itself; they are stored in the record so that undoing
// knows which layout the property needs. A null result means that the value was already set or
// that nothing records.
TRDUndoModifyItemProps* TRDEditRDData::ModifyItemIntProperty(int itemNo, QObject* target,
                                                             const TRDUndoModifyItemProps* recordClass,
                                                             bool changesWidth, bool changesSize, int value,
                                                             const QString& propName)
{
    return RecordedSetProperty<TRDUndoModifyItemIntProperty>(
        *this, itemNo, target, recordClass, value, propName, [&](TRDUndoModifyItemIntProperty& record) {
            record.ChangesWidth = changesWidth;
            record.ChangesSize = changesSize;
        });
}

TRDUndoModifyItemProps* TRDEditRDData::ModifyItemStrProperty(int itemNo, QObject* target,
                                                             const TRDUndoModifyItemProps* recordClass,
                                                             const QString& value, const QString& propName)
{
    return RecordedSetProperty<TRDUndoModifyItemStrProperty>(*this, itemNo, target, recordClass, value, propName,
                                                             [](TRDUndoModifyItemStrProperty&) {});
}

TRDUndoModifyItemProps* TRDEditRDData::ModifyItemIntProperties(int itemNo, QObject* target,
                                                               const TRDUndoModifyItemProps* recordClass,
                                                               bool changesWidth, bool changesSize,
                                                               const std::vector<std::pair<QString, int>>& props)
{
    if (itemNo < 0 || itemNo >= ItemCount())
        RecordedUndoError();
    TCustomRDItemInfo* item = ItemAt(itemNo);
    QObject* object = RecordedPropertyObject(item, target);
    std::vector<std::pair<QString, int>> changing;  // name, old value; last entry first
    // Old values are read before the first write, so an unknown name raises with the item
    // untouched. They are stored in reverse: setting A then B, with old values 1 and 2, stores
    // B=2, A=1. Properties that depend on each other are thus put back in the opposite order.
    for (auto it = props.rbegin(); it != props.rend(); ++it) {
        const int old = RecordedReadInt(object, it->first);
        if (old != it->second)
            changing.emplace_back(it->first, old);
    }
    if (changing.empty())
        return nullptr;
    TRDUndoModifyItemProps* added = nullptr;
    if (TRDUndoList* list = GetRecordingUndoList()) {
        added = RecordedAddPropsRecord<TRDUndoModifyItemIntProperties>(
            list, recordClass, itemNo, target, [&](TRDUndoModifyItemIntProperties& record) {
                record.Props = changing;
                record.ChangesWidth = changesWidth;
                record.ChangesSize = changesSize;
            });
    }
    TRecordedPropertyChange bracket(item);
    // Here all properties are written in the caller's order, also those that already had their
    // value and are not in the record. One bracket covers the whole set, so the item is notified
    // once.
    for (const auto& [name, value] : props)
        RecordedWriteProperty(object, name, value);
    return added;
}

void TRDUndoModifyItemStrProperty::Undo(TRDEditRDData& data)
{
    if (ItemIndex < 0 || ItemIndex >= data.ItemCount())
        RecordedUndoError();
    // Undoing is an ordinary edit with the old value; it is recorded in the list that records now,
    // which during undo is the redo list. The record passes itself only as the model for the class
    // of its opposite. A null result leaves nothing to set up.
    TRDUndoModifyItemProps* opposite = data.ModifyItemStrProperty(ItemIndex, Target, this, OldValue, PropName);
    if (opposite)
        SetUpOpposite(opposite);
}

std::unique_ptr<TRDUndoModifyItemProps> TRDUndoModifyItemStrProperty::CreateSameClass() const
{
    return std::make_unique<TRDUndoModifyItemStrProperty>();
}

// ---- numbering after edits ----

void TRDEditRDData::CollectNumbering(int first, int last, QStringList& seqNames, TRDIntegerList& listStyles,
                                     int& seqPos, int& markerPos, int& lastItem, bool beforeRange, bool widen)
{
    seqNames.clear();
    listStyles.Clear();
    seqPos = -1;
    markerPos = -1;
    lastItem = last;
    TRDMarkerList* markers = GetMarkerList(false);
    TRDSeqList* sequences = GetSeqList(false);
    if ((!markers && !sequences) || ItemCount() == 0)
        return;
    ClampItemNo(first);
    ClampItemNo(last);
    if (widen)
        WidenItemsToParagraphs(first, last, first, last);
    lastItem = last;
    TRDStyle* sheet = GetRDStyle();
    bool markerFound = false, seqFound = false;
    for (int i = first; i <= last; ++i) {
        TCustomRDItemInfo* item = ItemAt(i);
        if (item->StyleNo == MarkerStyleNo && markers) {
            TRDMarkerListEntry* marker = item->AsMarkerListEntry();
            if (!marker || !sheet || marker->ListNo < 0 || marker->ListNo >= sheet->ListStyles().Count())
                continue;
            // Markers whose list style has no text numbering are passed over, as nothing about
            // them changes when others are renumbered.
            if (!sheet->ListStyles().GetItem(marker->ListNo)->HasTextNumbering())
                continue;
            if (listStyles.IndexOf(marker->ListNo) < 0)
                listStyles.Add(marker->ListNo);
            // Before the range, the first marker found counts, less 1; after it, the last one
            // found. For markers at 4, 5 and 6 of the list, markerPos is 3 or 6, so ApplyNumbering
            // starts at 4 or at 7. If the first marker is at 0 the result is -1, which leads to a
            // start at 0.
            if (!beforeRange || !markerFound)
                markerPos = marker->GetIndexInList(markers) - (beforeRange ? 1 : 0);
            markerFound = true;
        } else if (TRDSeqListEntry* seq = item->AsSeqListEntry(); seq && sequences) {
            const QString name = seq->SeqName.toLower();
            // Names are kept in lower case, sorted and without duplicates, so "Figure" and
            // "figure" make one entry. lower_bound gives both the test for presence and the place
            // to insert.
            const auto at = std::lower_bound(seqNames.begin(), seqNames.end(), name);
            if (at == seqNames.end() || *at != name)
                seqNames.insert(at, name);
            if (!beforeRange || !seqFound)
                seqPos = seq->GetIndexInList(sequences) - (beforeRange ? 1 : 0);
            seqFound = true;
        }
    }
}

void TRDEditRDData::ApplyNumbering(int lastItem, int seqPos, const QStringList& seqNames,
                                   const TRDIntegerList& listStyles, int markerPos)
{
    TRDMarkerList* markers = GetMarkerList(false);
    TRDSeqList* sequences = GetSeqList(false);
    if (!markers && !sequences)
        return;
    if (seqNames.isEmpty() && listStyles.Count() == 0)
        return;
    TCustomRDItemInfo* lastTouched = nullptr;
    int lastTouchedNo = -1;
    bool elsewhere = false;
    // Keeps the touched item that stands furthest down in this document. The search starts behind
    // the edited range, where the item normally is, and then tries from the start. An item not
    // found either way belongs to another part of the document, so laying out a range here would
    // not reach it.
    auto note = [&](TCustomRDItemInfo* item) {
        if (!item)
            return;
        int index = IndexOfItemFrom(std::max(lastItem + 1, 0), item);
        if (index < 0 && lastItem >= 0)
            index = IndexOfItemFrom(0, item);  // an item of this document before the range
        if (index < 0) {
            elsewhere = true;
        } else if (index > lastTouchedNo) {
            lastTouchedNo = index;
            lastTouched = item;
        }
    };
    if (markers && listStyles.Count() > 0) {
        const int from = std::max(markerPos + 1, 0);
        if (from < markers->Count())
            markers->RecalcCounters(from, GetRDStyle());
        const int last = LastMarkerIndexOfLists(markerPos, listStyles);
        if (last >= 0)
            note(dynamic_cast<TCustomRDItemInfo*>((*markers)[last]));
    }
    if (sequences && !seqNames.isEmpty()) {
        // For each name, the first entry behind seqPos is where recalculation starts; entries of
        // other sequences in between are stepped over.
        for (const QString& name : seqNames)
            for (int j = std::max(seqPos + 1, 0); j < sequences->Count(); ++j)
                if (SameSeqName((*sequences)[j]->SeqName, name)) {
                    sequences->RecalcCounters(j);
                    break;
                }
        const int last = LastSeqIndexOfNames(seqPos, seqNames);
        if (last >= 0)
            note(dynamic_cast<TCustomRDItemInfo*>((*sequences)[last]));
    }
    if (elsewhere) {
        // The numbers go on in another part of the document (a table cell):
        // the whole root is laid out again, keeping the selection and the
        // caret that the edit placed.
        RecordReformatRange(-1, -1, true);
        if (auto* root = dynamic_cast<TCustomRDFormattedData*>(GetAbsoluteRootData())) {
            root->DoFormat(true, true, false, false, false, nullptr, 0, false);
            root->InvalidateControl();
        }
        return;
    }
    if (!lastTouched || DrawItems.Count() == 0)
        return;
    // Usually the range runs from the item behind the edit to the last one touched: with lastItem
    // 10 and lastTouchedNo 25 it is 11 to 25. If the touched item lies before that, say at 4, min
    // brings the start down to 4 and just that item is laid out.
    const int first = std::min(lastItem + 1, lastTouchedNo);
    RecordReformatRange(first, lastTouchedNo, false);
    const int d1 = FirstDrawItemOfItem(first);
    const int d2 = LastDrawItemOfItem(lastTouchedNo);
    if (d1 < 0 || d2 < 0)
        return;
    // The caret stays at its item position: a number of another width can
    // break the lines of its paragraph elsewhere.
    int caretItem = -1, caretOffset = 0;
    if (CaretValid())
        DrawPosToItemPos(CaretDrawItemNo, CharPositions[size_t(CaretCharPosNo)].DrawOffset, caretOffset, caretItem);
    FormatParagraphsOfDrawRange(d1, d2, true, 0);
    if (caretItem >= 0 && caretItem < ItemCount()) {
        int drawOffset = 0, d = -1;
        ItemPosToDrawPos(caretItem, caretOffset, drawOffset, d);
        if (d >= 0) {
            // Formatting replaces the draw items, so the caret's old draw item number means
            // nothing any more. It is found again from the item position, moved off a list marker
            // if it lands on one, and the character positions are rebuilt before the caret is
            // shown.
            CaretDrawItemNo = d;
            SkipMarkerDrawItem(true, drawOffset);
            BuildCharPositions(drawOffset - 2);
            if (CaretValid())
                UpdateCaret(false, true, false);
        }
    }
}

void TRDEditRDData::RenumberAfterEdit(int first, int last)
{
    QStringList seqNames;
    TRDIntegerList listStyles;
    int seqPos = -1, markerPos = -1, lastItem = last;
    // With beforeRange false, the numbering goes on behind the last numbered item of the range, so
    // this renews the numbers that follow the edit. The range is used as given, without widening
    // it to whole paragraphs.
    CollectNumbering(first, last, seqNames, listStyles, seqPos, markerPos, lastItem, false, false);
    ApplyNumbering(lastItem, seqPos, seqNames, listStyles, markerPos);
}

// ---- live spelling and reformatting ----

void TRDEditRDData::RespellFrom(int itemNo, int offset, bool clearMarks)
{
    if (itemNo < 0 || itemNo >= ItemCount())
        return;
    if (clearMarks)
        ItemAt(itemNo)->ClearWordPaintersFrom(offset - 1);
    if (Owner)
        Owner->RestartSpellingAt(GetSourceData(), itemNo, offset);
}

void TRDEditRDData::ReformatAfterEdit(bool full, int firstDrawItem, int lastDrawItem, int itemCountDelta)
{
    // full says that the width may have changed, and the measuring decides whether it did. If the
    // needed width still equals DocumentWidth, the costly layout of the whole document is skipped
    // and only the affected draw items are done below.
    if (full && WidthFromItemToEnd(0, nullptr, GetCanvas()) != DocumentWidth) {
        DoFormat(false, true, false, false, false, GetCanvas(), 0, false);
        InvalidateControl();
        return;
    }
    if (DrawItems.Count() == 0) {
        FormatAll(false);
        return;
    }
    int d1 = std::clamp(firstDrawItem, 0, DrawItems.Count() - 1);
    int d2 = std::clamp(lastDrawItem, d1, DrawItems.Count() - 1);
    // When every item of the range is gone, the range takes in a neighbour
    // that is still there, so that the old draw items are replaced.
    if (DrawItems[d2]->ItemNo + itemCountDelta < DrawItems[d1]->ItemNo) {
        if (d1 > 0)
            --d1;
        else if (d2 + 1 < DrawItems.Count())
            ++d2;
        else {
            DoFormat(false, true, false, false, false, GetCanvas(), 0, false);
            InvalidateControl();
            return;
        }
    }
    FormatParagraphsOfDrawRange(d1, d2, true, itemCountDelta);
}

void TRDEditRDData::ReformatKeepingCaret(bool full, bool force, bool keepScroll, int itemNo, bool updateCaret)
{
    // The caret is kept as item and offset, which survive the layout, while draw item numbers do
    // not. If the caret indexes are out of range, caretItem stays -1 and the caret is not
    // restored.
    int caretItem = -1, caretOffset = 0;
    if (CaretDrawItemNo >= 0 && CaretDrawItemNo < DrawItems.Count() && CaretCharPosNo >= 0
        && CaretCharPosNo < static_cast<int>(CharPositions.size()))
        DrawPosToItemPos(CaretDrawItemNo, CharPositions[static_cast<size_t>(CaretCharPosNo)].DrawOffset, caretOffset,
                         caretItem);
    if (full || DrawItems.Count() == 0) {
        DoFormat(true, force, false, false, false, GetCanvas(), 0, keepScroll);
        InvalidateControl();
    } else {
        // An item broken over several lines has several draw items. For the caret's own item the
        // one with the caret is used, for others the first. An item without a draw item is not
        // laid out here.
        const int d = itemNo == caretItem ? CaretDrawItemNo : FirstDrawItemOfItem(itemNo);
        if (d >= 0)
            FormatParagraphsOfDrawRange(d, d, true, 0);
    }
    if (caretItem >= 0 && caretItem < ItemCount() && DrawItems.Count() > 0) {
        int drawOffset = 0, drawNo = -1;
        ItemPosToDrawPos(caretItem, caretOffset, drawOffset, drawNo);
        if (drawNo >= 0) {
            CaretDrawItemNo = drawNo;
            BuildCharPositions(drawOffset - 2);
            UpdateCaret(updateCaret, false, updateCaret);
        }
    }
    if (updateCaret)
        UpdateControl();
}

// Take the width before changing the item and pass it to EndItemModify with the same index
// afterwards. It cannot be measured later, and without it a shrinking item that had set the
// document width would go unnoticed.
int TRDEditRDData::BeginItemModify(int itemNo)
{
    return SectionWidthOf(itemNo);
}

void TRDEditRDData::EndItemModify(int itemNo, int widthKept)
{
    const bool full = RecordedWidthCrosses(widthKept, SectionWidthOf(itemNo));
    ReformatKeepingCaret(full, true, false, itemNo, true);
}

// ---- persistent checkpoints ----

bool TRDEditRDData::HasPersistentCheckpoint(int itemNo)
{
    if (itemNo < 0 || itemNo >= ItemCount())
        return false;
    const TRDCPInfo* cp = CheckpointOfItem(itemNo);
    return cp && cp->Sticky;
}

bool TRDEditRDData::ParaHasPersistentCheckpoint(int itemNo)
{
    if (itemNo < 0 || itemNo >= ItemCount())
        return false;
    const int first = FirstItemOfPara(itemNo);
    const int last = ParagraphEndItem(itemNo);
    for (int i = first; i <= last; ++i)
        if (HasPersistentCheckpoint(i))
            return true;
    return false;
}

// Call it before deleting an item. True means that the item no longer holds a persistent
// checkpoint, or never did; false means that no neighbour can take it and deleting the item would
// lose it.
bool TRDEditRDData::MovePersistentCheckpointAway(int itemNo, bool preferPrevious)
{
    if (!HasPersistentCheckpoint(itemNo))
        return true;
    const int next = itemNo + 1;
    // Only neighbours in the same paragraph qualify, and only if they have no persistent
    // checkpoint themselves; an ordinary one there is detached to make room. With preferPrevious
    // the following item is not tried at all, even if the one before cannot take the checkpoint.
    if (!preferPrevious && next < ItemCount() && !StartsParagraph(next) && !HasPersistentCheckpoint(next)) {
        MoveCheckpointRecorded(itemNo, next);
        return true;
    }
    if (itemNo > 0 && !StartsParagraph(itemNo) && !HasPersistentCheckpoint(itemNo - 1)) {
        MoveCheckpointRecorded(itemNo, itemNo - 1);
        return true;
    }
    return false;
}
