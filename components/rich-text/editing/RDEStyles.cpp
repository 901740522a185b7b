/*
 * Converts the text styles of selected items and the styles of the paragraphs they belong to, then
 * reformats and puts selection and caret back. ApplyTextStyleConversion turns the selection into
 * item positions, splits or converts the items from the last to the first, joins neighbours that
 * can merge, and reformats. The splitting methods and the join share StyleSelStart, StyleSelEnd
 * and StyleCaret, which must be set before the first split because the final selection is read
 * from them. StyleApplyMode likewise has to be set first, as it carries the mode to non-text
 * items. ApplyParaStyle splits nothing and keeps its positions in locals.
 */
#include "editing/RDERDData.h"

#include <algorithm>

#include "core/RDStrUtils.h"
#include "core/RDUnicode.h"
#include "editing/RDEdit.h"
#include "editing/RDUndo.h"
#include "styles/RDStyle.h"

// Applying text and paragraph styles. Every change goes through the recorded
// primitives; the editor's conversion hook answers the new style of each
// styled item (without a hook a style stays as it is).

namespace {

// The hook's answer for one style.
int StylesAsk(TRDEditRDData& data, int styleNo, int paraNo, int userData, bool appliedToText, bool flag)
{
    int answer = styleNo;
    TCustomRichDocEdit* editor = data.Editor();
    if (editor && editor->StyleConversionHook)
        editor->StyleConversionHook(editor, styleNo, paraNo, userData, appliedToText, answer, flag);
    return answer;
}

// A missing style sheet or a number outside the sheet, negative ones included, counts as not
// Unicode, so callers need no range check of their own.
bool StylesIsUnicode(TRDEditRDData& data, int styleNo)
{
    TRDStyle* sheet = data.GetRDStyle();
    return sheet && styleNo >= 0 && styleNo < sheet->TextStyles().Count()
           && sheet->TextStyles().TextStyleAt(styleNo)->Unicode;
}

// Answers a bit set of protection flags; 0, meaning no protection, also stands for a missing sheet
// or a number out of range.
uint32_t StylesProtection(TRDEditRDData& data, int styleNo)
{
    TRDStyle* sheet = data.GetRDStyle();
    if (!sheet || styleNo < 0 || styleNo >= sheet->TextStyles().Count())
        return 0;
    return sheet->TextStyles().TextStyleAt(styleNo)->Protection;
}

bool StylesClearTags(TRDEditRDData& data)
{
    TCustomRichDocEdit* editor = data.Editor();
    return editor && (editor->EditorOptions & rdoClearTagOnStyleApp);
}

// The tag a new head or tail takes: a copy of the item's, or none.
TRDTag StylesPieceTag(TRDEditRDData& data, const TCustomRDItemInfo& item)
{
    if (StylesClearTags(data))
        return TRDTag{};
    // The tag is copied as a string when the document option says so or when this tag already
    // holds a string.
    return CopyStringTag(item.Tag, (data.GetOptions() & rdoTagsArePChars) || item.Tag.Str.has_value());
}

// Characters of an item's text re-encoded for a new effective style (ANSI and
// UTF-16 both ways; unchanged when the encoding stays).
QByteArray StylesReencode(TRDEditRDData& data, const QByteArray& chars, int oldEffective, bool oldUnicode,
                          int newEffective)
{
    const bool newUnicode = StylesIsUnicode(data, newEffective);
    if (oldUnicode && !newUnicode)
        return Utf16ToAnsi(data.CodePageOfStyle(newEffective), chars);
    // The code page comes from whichever style is the ANSI side: the new style when leaving
    // UTF-16, the old one when going to it.
    if (!oldUnicode && newUnicode)
        return AnsiToUtf16(data.CodePageOfStyle(oldEffective), chars);
    return chars;
}

// Shifts a kept position for an item inserted at index (the position moves
// along unless it lies in an item before index).
void StylesShiftForInsert(TRDEditRDData::TRDStyledPos& pos, int index)
{
    // For an insertion at 3, a position in item 3 or 5 moves to item 4 or 6, while one in item 2
    // stays. The offset is not touched.
    if (pos.ItemNo >= index)
        ++pos.ItemNo;
}

// The last draw item of an item.
int StylesLastDrawOf(TRDEditRDData& data, int itemNo)
{
    // A negative first draw item is handed back unchanged, so the result can be negative. The walk
    // relies on the draw items of one item standing next to each other.
    int d = data.ItemAt(itemNo)->FirstDrawItem;
    if (d < 0)
        return d;
    while (d + 1 < data.DrawItems.Count() && data.DrawItems[d + 1]->ItemNo == itemNo)
        ++d;
    return d;
}

// A non-text item converts itself: an item with an associated text style
// (labels) through the recorded conversion, others (tables) on their own.
void StylesConvertNonText(TRDEditRDData& data, int itemNo, int userData, int mode)
{
    TCustomRDItemInfo* item = data.ItemAt(itemNo);
    if (item->GetAssociatedTextStyleNo() >= 0)
        data.ConvertAssociatedStyle(itemNo, userData, true);
    else
        item->ApplyStyleConversion(userData, mode, true);
}

// The records of the group that records now; -1 when no list records (an
// application then counts as a change whatever it did).
int StylesRecordsNow(TRDEditRDData& data)
{
    // A recording list that holds no group yet also gives -1.
    TRDUndoList* list = data.GetRecordingUndoList();
    return list && !list->Groups.empty() ? static_cast<int>(list->Groups.back()->Records.size()) : -1;
}

// Whether an application that began when the group held recordsBefore
// records changed the document: a style every item already has records
// nothing and is no change (the redo history stays).
bool StylesChangedSince(TRDEditRDData& data, int recordsBefore)
{
    return recordsBefore < 0 || StylesRecordsNow(data) != recordsBefore;
}

}  // namespace

// Replaces styleNo in place for text. OnStyleConversion is asked only when no StyleConversionHook
// is set, and without an editor the number keeps its value.
void TRDEditRDData::ConvertStyleNo(int32_t& styleNo, int32_t paraNo, int userData)
{
    TCustomRichDocEdit* editor = Editor();
    if (!editor)
        return;
    int answer = styleNo;
    if (editor->StyleConversionHook)
        editor->StyleConversionHook(editor, styleNo, paraNo, userData, true, answer, false);
    else if (editor->OnStyleConversion)
        editor->OnStyleConversion(editor, styleNo, userData, true, answer);
    styleNo = answer;
}

void TRDEditRDData::ClearTagOnStyleApply(int itemNo)
{
    if (StylesClearTags(*this))
        SetItemTagRecorded(itemNo, TRDTag{}, false);
}

// Both effective styles and the old encoding are read before anything is recorded, because they
// describe the text as it is still stored. The text is re-encoded first and the style set after
// it. When the encoding stays the same the bytes compare equal and only the style is recorded.
void TRDEditRDData::SetStyleConvertingText(int itemNo, int styleNo)
{
    const TCustomRDItemInfo* item = ItemAt(itemNo);
    const int oldEffective = EffectiveStyleNo(*item);
    const int newEffective = ResolveStyleNo(styleNo, item->ParaNo);
    const bool oldUnicode = (item->ItemOptions & rdioUnicode) != 0;
    const QByteArray& text = TextOfItem(itemNo);
    const QByteArray converted = StylesReencode(*this, text, oldEffective, oldUnicode, newEffective);
    if (converted != text)
        ChangeItemTextRecorded(itemNo, converted);
    SetItemStyleRecorded(itemNo, styleNo);
}

// Converts one item as a whole. The hook is asked about the effective style, but its answer is
// compared with the stored number; when these are equal the item returns before its tag or text is
// touched. Negative style numbers mark non-text items, which take their own route with the mode
// kept in StyleApplyMode.
void TRDEditRDData::ConvertItemStyle(int itemNo, int userData, bool wholeParagraphs)
{
    const TCustomRDItemInfo* item = ItemAt(itemNo);
    if (item->StyleNo < 0) {
        StylesConvertNonText(*this, itemNo, userData, StyleApplyMode);
        return;
    }
    const int newStyle = StylesAsk(*this, EffectiveStyleNo(*item), item->ParaNo, userData, true, wholeParagraphs);
    if (newStyle == item->StyleNo)
        return;
    ClearTagOnStyleApply(itemNo);
    SetStyleConvertingText(itemNo, newStyle);
}

// Restyles the characters before offset, which is 1-based and names the first character that keeps
// its style. With "Hello" and offset 3, "He" becomes a new item at itemNo and "llo" remains as
// itemNo + 1. An offset of 1 or less means an empty head, and nothing is split.
void TRDEditRDData::ConvertItemHead(int itemNo, int offset, int userData, bool wholeParagraphs)
{
    const TCustomRDItemInfo* item = ItemAt(itemNo);
    const int newStyle = StylesAsk(*this, EffectiveStyleNo(*item), item->ParaNo, userData, true, wholeParagraphs);
    if (newStyle == item->StyleNo || offset <= 1)
        return;
    // Text, tag and paragraph flags are gathered before the first edit, since after the insertion
    // itemNo names the new head and no longer the item they came from.
    const int flags = item->ItemOptions;
    const QByteArray head = CharCopy(TextOfItem(itemNo), 1, offset - 1, flags);
    const QByteArray converted = StylesReencode(*this, head, EffectiveStyleNo(*item), flags & rdioUnicode,
                                                ResolveStyleNo(newStyle, item->ParaNo));
    const TRDTag tag = StylesPieceTag(*this, *item);
    const int paraNo = item->ParaNo;
    const bool lineBreak = item->HasLineBreakBefore();
    const bool continues = item->ContinuesPara();
    const bool pageBreak = !continues && item->BreaksPageBefore();
    DeleteSubstringRecorded(itemNo, 1, offset - 1);
    bool full = false;
    InsertNewTextItemRecorded(itemNo, converted, tag, paraNo, lineBreak, continues, newStyle, full);
    // The head takes the item's place: its checkpoint and page break go with it.
    MoveCheckpointRecorded(itemNo + 1, itemNo);
    if (pageBreak)
        SetPageBreakRecorded(itemNo, true);
    // The rest now follows the head inside the same paragraph, so it must stop being a paragraph
    // start.
    SetContinuesParaRecorded(itemNo + 1, true, full, -1);
    // The selection ends at the head's end (a position in the rest moves along).
    for (TRDStyledPos* pos : {&StyleSelStart, &StyleSelEnd, &StyleCaret}) {
        // With offset 3 in item 5, a position at 3 stays in item 5 at the head's end, while one at
        // 4 becomes item 6, offset 2. Smaller offsets stay as they are, and positions in later
        // items move up by one.
        if (pos->ItemNo == itemNo && pos->Offset == offset)
            pos->Offset = CharLength(TextOfItem(itemNo), ItemAt(itemNo)->ItemOptions) + 1;
        else if (pos->ItemNo == itemNo && pos->Offset > offset)
            *pos = TRDStyledPos{itemNo + 1, pos->Offset - offset + 1};
        else
            StylesShiftForInsert(*pos, itemNo + 1);
    }
}

// Restyles the characters from offset to the end. With "Hello" and offset 4, the item keeps "Hel"
// and "lo" becomes a new item after it. The original item stays first, so its line break,
// checkpoint and page break need no moving, unlike in ConvertItemHead. An offset past the last
// character means an empty tail and does nothing.
void TRDEditRDData::ConvertItemTail(int itemNo, int offset, int userData, bool wholeParagraphs)
{
    const TCustomRDItemInfo* item = ItemAt(itemNo);
    const int newStyle = StylesAsk(*this, EffectiveStyleNo(*item), item->ParaNo, userData, true, wholeParagraphs);
    if (newStyle == item->StyleNo)
        return;
    const int flags = item->ItemOptions;
    const int length = CharLength(TextOfItem(itemNo), flags);
    if (offset > length)
        return;
    const QByteArray tail = CharCopy(TextOfItem(itemNo), offset, length - offset + 1, flags);
    const QByteArray converted = StylesReencode(*this, tail, EffectiveStyleNo(*item), flags & rdioUnicode,
                                                ResolveStyleNo(newStyle, item->ParaNo));
    const TRDTag tag = StylesPieceTag(*this, *item);
    const int paraNo = item->ParaNo;
    DeleteSubstringRecorded(itemNo, offset, length - offset + 1);
    bool full = false;
    InsertNewTextItemRecorded(itemNo + 1, converted, tag, paraNo, false, true, newStyle, full);
    // The selection starts at the tail's start.
    for (TRDStyledPos* pos : {&StyleSelStart, &StyleSelEnd, &StyleCaret}) {
        // A position exactly at offset goes to the new item, not to the end of the old one: with
        // offset 4, position 4 becomes offset 1 and position 5 becomes offset 2.
        if (pos->ItemNo == itemNo && pos->Offset >= offset)
            *pos = TRDStyledPos{itemNo + 1, pos->Offset - offset + 1};
        else
            StylesShiftForInsert(*pos, itemNo + 1);
    }
}

// Restyles the characters from first up to, but not including, last. With "abcdef", first 3 and
// last 5, the items become "ab", "cd" and "ef". The original item survives as the middle one, and
// two new items in the old style are put around it.
void TRDEditRDData::ConvertItemMiddle(int itemNo, int first, int last, int userData, bool wholeParagraphs)
{
    const TCustomRDItemInfo* item = ItemAt(itemNo);
    const int newStyle = StylesAsk(*this, EffectiveStyleNo(*item), item->ParaNo, userData, true, wholeParagraphs);
    if (newStyle == item->StyleNo || first >= last)
        return;
    const int flags = item->ItemOptions;
    const QByteArray text = TextOfItem(itemNo);
    const int length = CharLength(text, flags);
    const QByteArray head = CharCopy(text, 1, first - 1, flags);
    const QByteArray tail = CharCopy(text, last, length - last + 1, flags);
    // Head and tail keep their old style, so they take the tag whatever the clearing option says;
    // only the restyled middle may lose its tag, further down.
    const TRDTag tag = CopyStringTag(item->Tag, (GetOptions() & rdoTagsArePChars) || item->Tag.Str.has_value());
    const bool lineBreak = item->HasLineBreakBefore();
    const bool continues = item->ContinuesPara();
    const bool pageBreak = !continues && item->BreaksPageBefore();
    // The tail is cut first because cutting the head would shift the characters that last counts
    // from.
    DeleteSubstringRecorded(itemNo, last, length - last + 1);
    DeleteSubstringRecorded(itemNo, 1, first - 1);
    bool full = false;
    // The tail goes in before the head, so that itemNo still names the middle item here. Inserting
    // the head then pushes the middle to itemNo + 1.
    InsertTextItemLikeRecorded(itemNo + 1, tail, tag, *ItemAt(itemNo), false, true, full);
    InsertTextItemLikeRecorded(itemNo, head, tag, *ItemAt(itemNo), lineBreak, continues, full);
    const int middle = itemNo + 1;
    MoveCheckpointRecorded(middle, itemNo);
    if (pageBreak)
        SetPageBreakRecorded(itemNo, true);
    SetContinuesParaRecorded(middle, true, full, -1);
    ClearTagOnStyleApply(middle);
    SetStyleConvertingText(middle, newStyle);
    // For first 3 and last 5 the selection runs from 1 to 3 in the middle item. StyleCaret is not
    // updated: a middle split needs a partial selection, and the caller then takes the caret from
    // the selection's end.
    StyleSelStart = TRDStyledPos{middle, 1};
    StyleSelEnd = TRDStyledPos{middle, last - first + 1};
}

// Joins neighbours that have become mergeable between a and b, including the pairs just outside.
// With a = 2 and b = 3 among six items it tests 3 with 4, 2 with 3, and 1 with 2. It lowers
// itemCountDelta for each join and sets full when a join asks for it.
void TRDEditRDData::JoinAfterStyleApply(int a, int b, int& itemCountDelta, bool& full)
{
    RespellFrom(std::max(a - 1, 0), 1);
    if (b + 1 < ItemCount())
        ++b;
    if (a == 0)
        a = 1;
    // Going downwards keeps the lower indexes valid after a join. Since item i is tested against i
    // - 1, a must be at least 1.
    for (int i = std::min(b, ItemCount() - 1); i >= a; --i) {
        if (!ItemsCanMerge(i - 1, ItemAt(i - 1), false, ItemAt(i)))
            continue;
        // The length has to be taken before the join. When "He" takes in "llo", offset 2 of the
        // second item becomes offset 4 of the joined one.
        const int prevLength = CharLength(TextOfItem(i - 1), ItemAt(i - 1)->ItemOptions);
        bool partFull = false;
        JoinItemsRecorded(i - 1, partFull);
        full = full || partFull;
        --itemCountDelta;
        for (TRDStyledPos* pos : {&StyleSelStart, &StyleSelEnd, &StyleCaret}) {
            if (pos->ItemNo == i)
                *pos = TRDStyledPos{i - 1, prevLength + pos->Offset};
            else if (pos->ItemNo > i)
                --pos->ItemNo;
        }
        if (i - 1 < ItemCount())
            ItemAt(i - 1)->ClearWordPaintersFrom(0);
    }
}

// A chosen item takes the whole request itself. Otherwise the current text style is converted
// along with the items, so that it matches what was applied. Without a selection and without
// wholeParagraphs, item text is left alone unless the caret stands in an empty text item.
void TRDEditRDData::ApplyTextStyleConversion(int userData, int mode, bool wholeParagraphs)
{
    if (TCustomRDItemInfo* chosen = GetChosenItem()) {
        chosen->ApplyStyleConversion(userData, mode, false);
        return;
    }
    StyleApplyMode = mode;
    const int currentEffective = ResolveStyleNo(CurrentTextStyleNo, std::max(CurrentParaNo, 0));
    // Only a style that permits automatic switching is remembered here, before the conversion
    // replaces it.
    if (!(StylesProtection(*this, currentEffective) & rdprDoNotAutoSwitch))
        LastSwitchableStyleNo = CurrentTextStyleNo;
    int newCurrent = StylesAsk(*this, currentEffective, CurrentParaNo, userData, false, wholeParagraphs);
    // When the hook leaves the effective style alone, the stored number is kept, as it may differ
    // from the style it resolves to.
    if (newCurrent == currentEffective)
        newCurrent = CurrentTextStyleNo;

    const bool hasSelection = DataSelectionExists(false, false);
    if (!wholeParagraphs && !hasSelection) {
        const int caretItem = GetCaretItemNo();
        if (caretItem >= 0 && caretItem < ItemCount() && ItemAt(caretItem)->StyleNo >= 0
            && TextOfItem(caretItem).isEmpty()) {
            BeginUndoGroup(rdutStyleNo);
            // The count is taken after the group is opened, so that it compares with this group's
            // own records at the end.
            const int recordsBefore = StylesRecordsNow(*this);
            const int countBefore = ItemCount();
            ConvertItemStyle(caretItem, userData, wholeParagraphs);
            {
                // The inner braces end the style-applying state as soon as the reformat is done.
                TRDStateBits applying(State, dsStyleApplying);
                const int d = ItemAt(caretItem)->FirstDrawItem;
                ReformatAfterEdit(false, d, d, ItemCount() - countBefore);
            }
            SetCurrentTextStyleNo(newCurrent);
            int drawOffset = 0, d = -1;
            ItemPosToDrawPos(caretItem, StartOffsetOf(caretItem), drawOffset, d);
            if (d >= 0) {
                CaretDrawItemNo = d;
                BuildCharPositions(drawOffset - 2);
            }
            UpdateCaret(true, true, true);
            if (StylesChangedSince(*this, recordsBefore))
                DoChange(true);
        }
        SetCurrentTextStyleNo(newCurrent);
        return;
    }

    BeginUndoGroup(rdutStyleNo);
    const int recordsBefore = StylesRecordsNow(*this);
    int startNo = 0, startOffs = 0, endNo = 0, endOffs = 0;
    int first = 0, fo = 0, last = 0, lo = 0;
    bool backwards = false;
    if (hasSelection) {
        GetSelBoundsDraw(startNo, startOffs, endNo, endOffs, true);
        GetSelBoundsItems(first, fo, last, lo, true);
        // The direction is noted now, because the bounds used from here on are ordered and the
        // edits make the old draw positions stale.
        backwards = SelStartNo > SelEndNo || (SelStartNo == SelEndNo && SelStartOffs > SelEndOffs);
    } else {
        first = last = GetCaretItemNo();
        fo = lo = GetCaretOffset();
        startNo = endNo = CaretDrawItemNo;
    }
    // Without a valid item there is nothing to convert, but the current style still changes.
    if (first < 0 || last < 0) {
        SetCurrentTextStyleNo(newCurrent);
        return;
    }
    // Measured before any edit, to be compared with the width after the joins.
    const int widthBefore = MaxLineWidth(first, last);
    if (wholeParagraphs) {
        int a = first, b = last;
        WidenItemsToParagraphs(first, last, a, b);
        first = a;
        fo = StartOffsetOf(a);
        last = b;
        lo = EndOffsetOf(b);
    }
    // The draw range to format again, widened to the paragraphs.
    {
        // This replaces the draw bounds found above, with or without wholeParagraphs. It must run
        // before the items are split, since startNo and endNo refer to the layout as it was before
        // the edits.
        int a = first, b = last;
        WidenItemsToParagraphs(first, last, a, b);
        startNo = ItemAt(a)->FirstDrawItem;
        endNo = StylesLastDrawOf(*this, b);
    }
    StyleSelStart = TRDStyledPos{first, fo};
    StyleSelEnd = TRDStyledPos{last, lo};
    StyleCaret = TRDStyledPos{GetCaretItemNo(), GetCaretOffset()};
    const int countBefore = ItemCount();
    // An item with this protection is converted whole even when the selection covers only part of
    // it.
    auto isSplitProtected = [this](int i) {
        return (StylesProtection(*this, EffectiveStyleOfItem(i)) & rdprStyleSplitProtect) != 0;
    };

    if (first != last) {
        // From the end backwards, so that indexes before stay valid.
        if (ItemAt(last)->StyleNo < 0)
            StylesConvertNonText(*this, last, userData, mode);
        else if (!isSplitProtected(last) && lo < EndOffsetOf(last))
            ConvertItemHead(last, lo, userData, wholeParagraphs);
        else
            ConvertItemStyle(last, userData, wholeParagraphs);
        // For a selection from offset 3 of item 2 to offset 4 of item 4, the head of item 4 is
        // split off first, then item 3 is converted whole, and last the tail of item 2 is split
        // off.
        for (int i = last - 1; i > first; --i)
            ConvertItemStyle(i, userData, wholeParagraphs);
        if (ItemAt(first)->StyleNo < 0) {
            // A selection that starts behind a non-text item does not cover it, so the item is
            // left as it is.
            if (fo <= StartOffsetOf(first))
                StylesConvertNonText(*this, first, userData, mode);
        } else if (!isSplitProtected(first) && fo > StartOffsetOf(first)) {
            ConvertItemTail(first, fo, userData, wholeParagraphs);
        } else {
            ConvertItemStyle(first, userData, wholeParagraphs);
        }
    } else if (ItemAt(first)->StyleNo < 0) {
        StylesConvertNonText(*this, first, userData, mode);
    } else {
        // For one text item "abcdef", a selection from 1 to 4 reaches the start but not the end,
        // so the head "abc" is converted; from 3 to 5 neither end is reached, and the middle "cd"
        // is.
        const bool fromStart = fo <= StartOffsetOf(first);
        const bool toEnd = lo >= EndOffsetOf(first);
        if (isSplitProtected(first) || (fromStart && toEnd))
            ConvertItemStyle(first, userData, wholeParagraphs);
        else if (!fromStart && !toEnd)
            ConvertItemMiddle(first, fo, lo, userData, wholeParagraphs);
        else if (!fromStart)
            ConvertItemTail(first, fo, userData, wholeParagraphs);
        else
            ConvertItemHead(first, lo, userData, wholeParagraphs);
    }

    // Counts the items the splits added, such as 2 for a middle split; the join below takes one
    // off for each merge.
    int itemCountDelta = ItemCount() - countBefore;
    bool full = false;
    {
        // Over F..L with whole paragraphs, otherwise over the selection as it stands now.
        const int a = wholeParagraphs ? first : StyleSelStart.ItemNo;
        const int b = wholeParagraphs ? last + itemCountDelta : StyleSelEnd.ItemNo;
        JoinAfterStyleApply(std::max(a, 0), std::max(b, 0), itemCountDelta, full);
    }
    const int lastNow = std::clamp(last + itemCountDelta, first, ItemCount() - 1);
    const int firstNow = std::min(first, lastNow);
    const int widthAfter = MaxLineWidth(firstNow, lastNow);
    // The whole document is formatted again only if the widest line changed and was, or now is, at
    // least as wide as the document. With a document width of 500, going from 500 to 450 formats
    // everything, while 300 to 450 formats only the range.
    full = widthAfter != widthBefore && (widthBefore >= DocumentWidth || widthAfter >= DocumentWidth);
    {
        TRDStateBits applying(State, dsStyleApplying);
        ReformatAfterEdit(full, startNo, endNo, itemCountDelta);
    }

    // The selection again, in its direction; the caret at its moving end.
    if (hasSelection) {
        // Swapping the ends restores a backward selection, whose moving end lies before its start.
        // This follows the reformat because the draw items must exist in their new form.
        if (backwards)
            StoreSelection(StyleSelEnd.ItemNo, StyleSelEnd.Offset, StyleSelStart.ItemNo, StyleSelStart.Offset);
        else
            StoreSelection(StyleSelStart.ItemNo, StyleSelStart.Offset, StyleSelEnd.ItemNo, StyleSelEnd.Offset);
        CaretDrawItemNo = SelEndNo;
        BuildCharPositions(SelEndOffs - 2);
    } else {
        // Reached with wholeParagraphs and no selection: the caret comes from StyleCaret, which
        // the joins have kept up to date.
        int drawOffset = 0, d = -1;
        ItemPosToDrawPos(StyleCaret.ItemNo, StyleCaret.Offset, drawOffset, d);
        if (d >= 0) {
            CaretDrawItemNo = d;
            BuildCharPositions(drawOffset - 2);
        }
    }
    SetCurrentTextStyleNo(newCurrent);
    UpdateCaret(true, true, true);
    InvalidateControl();
    RefreshControl();
    if (StylesChangedSince(*this, recordsBefore))
        DoChange(true);
}

// Without convert, value is the paragraph style to set; with it, value is the user data for the
// hook, which is asked item by item. A negative itemMode means the mode for non-text items follows
// from convert: 2 with it, 0 without. The change covers whole paragraphs even when the selection
// covers only part of them.
void TRDEditRDData::ApplyParaStyle(int value, bool convert, int itemMode)
{
    if (TCustomRDItemInfo* chosen = GetChosenItem()) {
        chosen->ApplyStyleConversion(value, itemMode >= 0 ? itemMode : (convert ? 2 : 0), false);
        return;
    }
    if (CaretDrawItemNo < 0 || CaretDrawItemNo >= DrawItems.Count())
        return;
    const bool hasSelection = DataSelectionExists(false, false);
    int startNo = CaretDrawItemNo, endNo = CaretDrawItemNo, startOffs = 0, endOffs = 0;
    if (hasSelection)
        GetSelBoundsDraw(startNo, startOffs, endNo, endOffs, true);
    // The caret and the selection as item positions.
    const int caretItem = GetCaretItemNo();
    const int caretOffset = GetCaretOffset();
    // The anchor is where the selection began and the moving end is where it stopped, unordered,
    // so storing them again keeps the direction. They are item positions because formatting can
    // renumber draw items.
    int anchorItem = -1, anchorOffs = 0, movingItem = -1, movingOffs = 0;
    if (hasSelection) {
        DrawPosToItemPos(SelStartNo, SelStartOffs, anchorOffs, anchorItem);
        DrawPosToItemPos(SelEndNo, SelEndOffs, movingOffs, movingItem);
    }
    int first = DrawItems[startNo]->ItemNo;
    int last = DrawItems[endNo]->ItemNo;
    // The items the selection covers whole (not only touches at an end).
    int insideFirst = first, insideLast = last;
    // If a selection begins at the very end of item 4 and stops at the very start of item 6, only
    // item 5 counts as inside.
    if (hasSelection) {
        if (startOffs >= DrawItemEndOffset(startNo))
            ++insideFirst;
        if (endOffs <= DrawItemStartOffset(endNo))
            --insideLast;
    } else {
        // An empty range, so the loop over non-text items does nothing when only the caret is
        // there.
        insideLast = insideFirst - 1;
    }
    // The range is widened in place, after insideFirst and insideLast were taken, so a table
    // elsewhere in the paragraph is not restyled inside.
    WidenItemsToParagraphs(first, last, first, last);

    const int recordsBefore = StylesRecordsNow(*this);
    bool changed = false;
    bool full = false;
    if (!convert) {
        // Stops at the first item with another style; if all have the value already, nothing is
        // recorded.
        for (int i = first; i <= last && !changed; ++i)
            changed = ItemAt(i)->ParaNo != value;
        if (changed)
            SetParaRangeRecorded(first, last, full, value);
    } else {
        std::vector<int> paraNos;
        paraNos.reserve(static_cast<size_t>(last - first + 1));
        for (int i = first; i <= last; ++i) {
            const int old = ItemAt(i)->ParaNo;
            // One answer is kept per item, in order, so entry 0 belongs to item first. The list is
            // recorded as a whole only if some answer differs.
            paraNos.push_back(StylesAsk(*this, old, old, value, false, true));
            changed = changed || paraNos.back() != old;
        }
        if (changed)
            SetParaListRecorded(first, paraNos, full);
    }
    // Non-text items covered whole apply the style inside themselves (a
    // table to every cell); their paragraphs are formatted again with the rest.
    for (int i = insideFirst; i <= insideLast; ++i)
        if (TCustomRDItemInfo* item = ItemAt(i); item->StyleNo < 0) {
            item->ApplyStyleConversion(value, itemMode >= 0 ? itemMode : (convert ? 2 : 0), true);
            // Set whether or not the item altered anything, so that it is formatted again; whether
            // this counts as a document change is decided by the records at the end.
            changed = true;
        }

    if (changed) {
        {
            TRDStateBits applying(State, dsStyleApplying);
            if (full)
                FormatAll(false);
            else
                FormatParagraphsOfDrawRange(ItemAt(first)->FirstDrawItem, StylesLastDrawOf(*this, last), false, 0);
        }
        // Formatting may have rebuilt the draw items, so the selection and then the caret are
        // found again from their item positions.
        if (hasSelection)
            StoreSelection(anchorItem, anchorOffs, movingItem, movingOffs);
        InvalidateControl();
        int drawOffset = 0, d = -1;
        ItemPosToDrawPos(caretItem, caretOffset, drawOffset, d);
        if (d >= 0) {
            CaretDrawItemNo = d;
            BuildCharPositions(drawOffset - 2);
        }
    }
    UpdateCaret(true, false, true);
    // Both tests are needed: a non-text item can set changed without recording anything, and
    // without a recording list the record test alone would answer true even when nothing was done.
    if (changed && StylesChangedSince(*this, recordsBefore))
        DoChange(true);
}
