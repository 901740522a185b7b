// Enter and Shift+Enter: a new paragraph (or a new line of the same
// paragraph) at the caret. A new paragraph takes the style sheet's next
// paragraph and text styles, a list paragraph repeats its marker, and Enter
// in an empty list item ends the list. The editor reports the change after.

#include <algorithm>

#include "document/RDMarkerLists.h"
#include "editing/RDEKeysSupport.h"
#include "editing/RDERDData.h"
#include "editing/RDEdit.h"
#include "styles/RDStyle.h"

namespace {

// The tail of a text from item offset offs on (bytes of the item's text).
QByteArray EnterTextFrom(const TRDEditRDData& data, int itemNo, int offs)
{
    const QByteArray& s = data.TextOfItem(itemNo);
    const int unit = (data.ItemOptionsOf(itemNo) & rdioUnicode) ? 2 : 1;
    // Offsets count from 1: offset 3 skips two characters, so the tail starts at byte 2 of an ANSI
    // text and at byte 4 of a Unicode one.
    return s.mid(qsizetype(offs - 1) * unit);
}

}  // namespace

// Callers set CaretDrawItemNo after the reformat, since draw item numbers from before it may no
// longer hold. The caret lands behind a list marker if one stands there; a number out of range
// leaves the caret alone.
void TRDEditRDData::CaretToDrawItemStart()
{
    if (CaretDrawItemNo < 0 || CaretDrawItemNo >= DrawItems.Count())
        return;
    int offs = DrawItemStartOffset(CaretDrawItemNo);
    SkipMarkerDrawItem(true, offs);
    BuildCharPositions(offs - 2);
    UpdateCaret(true, false, false);
}

// At a paragraph's edge an empty item goes in; elsewhere the paragraph is cut before, after or
// inside the caret's item. The checks here run before the undo group opens, so a refusal by them
// opens none. again is true when InsertEmptyParagraph calls back after ending a list, and keeps
// that step from running twice.
bool TRDEditRDData::BreakParagraph(bool lineBreak, bool again)
{
    // A chosen item (a table whose cells are selected) stands for the caret
    // item while the caret's line may be another: no paragraph can be broken
    // there, as nothing can be typed there.
    if (GetChosenItem()) {
        BeepIfEnabled();
        return false;
    }
    const int item = GetCaretItemNo();
    if (item < 0 || CaretCharPosNo < 0 || CaretCharPosNo >= int(CharPositions.size()))
        return false;
    // Enter with Ctrl leaves the selected text alone (only a key typed
    // without Ctrl replaces it) and breaks at the caret; the break moves
    // what the selection's ends point at, so the selection ends there.
    if (DataSelectionExists())
        Deselect(nullptr, true);
    const int paraNo = ItemAt(item)->ParaNo;
    if (ParaHasOption(paraNo, rdpaoDoNotWantReturns) || (lineBreak && ParaIsReadOnly(item))) {
        BeepIfEnabled();
        return false;
    }
    const bool atStart = CaretAtParagraphStart(false);
    const bool atEnd = CaretAtParagraphEnd(false);
    if (atStart || atEnd) {
        const bool real = (atStart && CaretAtParagraphStart(true)) || (atEnd && CaretAtParagraphEnd(true));
        if (ParaIsReadOnly(item) && !real) {
            BeepIfEnabled();
            return false;
        }
        BeginUndoGroup(rdutNewLine, true);
        return InsertEmptyParagraph(lineBreak, again);
    }
    if (ParaIsReadOnly(item)) {
        BeepIfEnabled();
        return false;
    }
    BeginUndoGroup(rdutNewLine, true);
    // Width and draw items are taken while the paragraph is still whole. Without wrapping, a
    // paragraph 900 wide in a document 900 wide may be what sets the document's width, so breaking
    // it asks for a full reformat; one 500 wide does not.
    const int width = SectionWidthOf(item);
    const bool noWrap = ParaHasOption(paraNo, rdpaoNoWrap) || !GetWordWrap();
    int d1 = -1, d2 = -1;
    KeysParaDrawRange(*this, item, item, d1, d2);
    const int offs = GetCaretOffset();
    if (ItemAt(item)->StyleNo < 0) {
        if (offs <= 0)
            return BreakBeforeItem(item, lineBreak, d1, d2, width, noWrap);
        return BreakAfterItem(item, lineBreak, d1, d2, width, noWrap);
    }
    // In the text "abcd", offset 1 breaks before the item, 3 splits it into "ab" and "cd", and 5,
    // the end offset, breaks after it.
    if (offs <= StartOffsetOf(item))
        return BreakBeforeItem(item, lineBreak, d1, d2, width, noWrap);
    if (offs < EndOffsetOf(item))
        return SplitTextItem(item, offs, lineBreak, d1, d2, width, noWrap);
    return BreakAfterItem(item, lineBreak, d1, d2, width, noWrap);
}

// The empty item goes after the caret's item when the caret is on the last stop, and otherwise
// before it, with the caret staying at the text. A single stop counts as the last, so Enter in an
// empty paragraph adds the new one below. CharPositions is read without a test, which relies on
// BreakParagraph having checked CaretCharPosNo.
bool TRDEditRDData::InsertEmptyParagraph(bool lineBreak, bool again)
{
    const int item = GetCaretItemNo();
    if (StyleHasProtection(item, rdprParaStartProtect)) {
        BeepIfEnabled();
        return false;
    }
    // Enter in an empty list item ends the list: its marker goes, then Enter
    // runs again in the plain paragraph.
    if (!lineBreak && !again && KeysIsEmptyText(*this, item) && KeysIsMarker(*this, item - 1)
        && CaretAtParagraphStart(false)) {
        BackspaceKey(false, false, false);
        return BreakParagraph(false, true);
    }
    TRDStyle* sheet = GetRDStyle();
    const int stopCount = int(CharPositions.size());
    const bool onLastStop = CaretCharPosNo == stopCount - 1;
    const bool onFirstStop = CaretCharPosNo == 0;
    if (onLastStop && ItemAt(item)->StyleNo == CurrentTextStyleNo && sheet) {
        const int next = sheet->TextStyles().TextStyleAt(GetCurrentStyleNo())->NextStyleNo;
        if (next != -1)
            SetCurrentTextStyleNo(next);
    }
    // A line break stays in its paragraph and keeps the style, and so does Enter in front of an
    // item that begins a further line. A read-only paragraph without a next style (-1) falls back
    // to style 0 instead of passing its own on.
    if (!lineBreak && !(item + 1 < ItemCount() && ItemAt(item + 1)->HasLineBreakBefore()) && sheet) {
        const int next = sheet->ParaStyles().ParaStyleAt(ItemAt(item)->ParaNo)->NextParaNo;
        if (ParaIsReadOnly(item))
            SetCurrentParaNo(next == -1 ? 0 : next);
        else if (onLastStop && next != -1)
            SetCurrentParaNo(next);
    }

    // The new empty text item.
    const bool tagsArePChars = GetOptions() & rdoTagsArePChars;
    const int currentStyle = GetCurrentStyleNo();
    const bool protectedStyle =
        sheet && (sheet->TextStyles().TextStyleAt(currentStyle)->Protection & rdprModifyProtect);
    std::unique_ptr<TCustomRDItemInfo> n(TextItemClass(this));
    n->StyleNo = protectedStyle ? 0 : CurrentTextStyleNo;
    n->ParaNo = CurrentParaNo;
    n->ItemOptions = 0;
    if (sheet && sheet->TextStyles().TextStyleAt(ResolveStyleNo(n->StyleNo, n->ParaNo))->Unicode)
        n->ItemOptions |= rdioUnicode;
    bool full = false;
    bool itemGetsLineBreak = false;
    if (lineBreak) {
        n->ParaNo = ItemAt(item)->ParaNo;
        // At the line's end the new item begins the new line itself. Put in front of the text, it
        // takes over the text's line break flag, and the text gets a break of its own.
        if (!onFirstStop || stopCount == 1)
            n->SetLineBreakBefore(true);
        else {
            n->SetLineBreakBefore(ItemAt(item)->HasLineBreakBefore());
            itemGetsLineBreak = true;
        }
    }
    if (ResolveStyleNo(n->StyleNo, n->ParaNo) == EffectiveStyleOfItem(item)) {
        n->Tag = CopyStringTag(ItemAt(item)->Tag, tagsArePChars);
        n->Hint = ItemAt(item)->Hint;
    }

    const int lineFirst = CharPositions.front().DrawIndex;
    const int lineLast = CharPositions.back().DrawIndex;
    int added = 1;
    // index is where the new item goes, caretItem where the caret ends up. At the end of list text
    // 4, the marker copy becomes 5 and the new item 6, with the caret in it. At the start of that
    // text, with its marker at 3, the empty item becomes 4, the marker copy 5 and the text 6,
    // where the caret stays.
    int index = -1;
    int caretItem = -1;
    bool copiedMarker = false;
    const int paraFirst = FirstItemOfPara(item);
    if (onLastStop) {
        index = item + 1;
        // The list goes on only if the new paragraph keeps the paragraph style, so a different
        // next style leaves it. If the marker can't be copied, a plain paragraph follows.
        if (!lineBreak && n->ParaNo == ItemAt(item)->ParaNo && KeysIsMarker(*this, paraFirst)) {
            if (CopyParagraphMarker(item, item + 1, true, full)) {
                copiedMarker = true;
                ++added;
                ++index;
                n->ItemOptions |= rdioContinuesPara;
                n->ItemOptions &= ~rdioLineBreakBefore;
            }
        }
        if (itemGetsLineBreak)
            SetLineBreakRecorded(item, true, full);
        caretItem = index;
    } else {
        index = item;
        const bool lineBeginsWithMarker = KeysIsMarker(*this, item - 1);
        if (lineBreak) {
            if (lineBeginsWithMarker) {
                // The empty item stays on the marker's line and the text drops to the next:
                // clearing its continuation starts a line, and the line break flag keeps that line
                // within the same list item.
                n->ItemOptions |= rdioContinuesPara;
                n->ItemOptions &= ~rdioLineBreakBefore;
                SetContinuesParaRecorded(item, false, full, -1);
                SetLineBreakRecorded(item, true, full);
            } else if (itemGetsLineBreak)
                SetLineBreakRecorded(item, true, full);
        } else if (lineBeginsWithMarker) {
            n->ItemOptions |= rdioContinuesPara;
        }
        caretItem = item + 1;
    }
    const bool paraBeginsWithMarker = KeysIsMarker(*this, paraFirst);
    InsertItemRecorded(index, QByteArray(), full, false, std::move(n));
    if (!onLastStop && !lineBreak && paraBeginsWithMarker) {
        // The text keeps its list item: a copy of the marker goes in front of it.
        if (CopyParagraphMarker(paraFirst, index + 1, true, full)) {
            copiedMarker = true;
            ++added;
            ++caretItem;
            if (!ItemAt(caretItem)->ContinuesPara())
                SetContinuesParaRecorded(caretItem, true, full, -1);
        }
    }
    // The checkpoint moves to the empty item, which now stands where the text began.
    if (!onLastStop && ItemAt(caretItem)->Checkpoint)
        MoveCheckpointRecorded(caretItem, index);
    RespellFrom(index, 0);

    if (full)
        FormatAll(false);
    else
        FormatParagraphsOfDrawRange(lineFirst, lineLast, false, added);
    InvalidateControl();
    CaretDrawItemNo = FirstDrawItemOfItem(caretItem);
    CaretToDrawItemStart();
    if (copiedMarker)
        RenumberAfterEdit(std::max(0, index - 1), std::min(ItemCount() - 1, caretItem));
    UpdateControl();
    return true;
}

// In a list the marker copy takes number itemNo and pushes the item to itemNo + 1, which is where
// moved sends the caret; if the marker can't be copied, a plain paragraph starts instead.
// paraWidth has to be the width from before the break.
bool TRDEditRDData::BreakBeforeItem(int itemNo, bool lineBreak, int drawFirst, int drawLast, int paraWidth,
                                    bool noWrap)
{
    if (StyleHasProtection(itemNo, rdprParaStartProtect)) {
        BeepIfEnabled();
        return false;
    }
    bool full = false;
    int added = 0;
    bool copiedMarker = false;
    if (lineBreak) {
        SetContinuesParaRecorded(itemNo, false, full, -1);
        SetLineBreakRecorded(itemNo, true, full);
    } else if (KeysIsMarker(*this, FirstItemOfPara(itemNo)) && CopyParagraphMarker(itemNo, itemNo, true, full)) {
        copiedMarker = true;
        added = 1;
        RespellFrom(itemNo + 1, 0);
    } else {
        SetContinuesParaRecorded(itemNo, false, full, -1);
    }
    const int moved = itemNo + added;
    ReformatAfterEdit(full || (noWrap && DocumentWidth >= 0 && paraWidth >= DocumentWidth), drawFirst, drawLast,
                      added);
    CaretDrawItemNo = FirstDrawItemOfItem(moved);
    CaretToDrawItemStart();
    if (copiedMarker)
        RenumberAfterEdit(itemNo, moved);
    UpdateControl();
    return true;
}

// A break after an item is a break before the next one, so the next item's start protection
// decides. With no next item nothing is changed.
bool TRDEditRDData::BreakAfterItem(int itemNo, bool lineBreak, int drawFirst, int drawLast, int paraWidth,
                                   bool noWrap)
{
    if (itemNo + 1 >= ItemCount())
        return false;
    if (CaretDrawItemNo + 1 < DrawItems.Count())
        drawLast = std::max(drawLast, CaretDrawItemNo + 1);
    return BreakBeforeItem(itemNo + 1, lineBreak, drawFirst, drawLast, paraWidth, noWrap);
}

// The item keeps the head of its text and a clone takes the tail: cut at offset 6, "HelloWorld"
// leaves "Hello" and moves "World". The tail and the old text are copied before the deletion, as
// both edit notices pass the text from before the split.
bool TRDEditRDData::SplitTextItem(int itemNo, int offset, bool lineBreak, int drawFirst, int drawLast, int paraWidth,
                                  bool noWrap)
{
    if (StyleHasProtection(itemNo, rdprParaStartProtect) || StyleHasProtection(itemNo, rdprModifyProtect)) {
        BeepIfEnabled();
        return false;
    }
    bool full = false;
    const QByteArray old = TextOfItem(itemNo);
    const QByteArray tail = EnterTextFrom(*this, itemNo, offset);
    std::unique_ptr<TCustomRDItemInfo> copy = CloneTextItem(*ItemAt(itemNo));
    copy->ItemOptions &= ~rdioContinuesPara;
    if (lineBreak)
        copy->SetLineBreakBefore(true);
    DeleteSubstringRecorded(itemNo, offset, -1);
    FireItemTextEdit(old, itemNo);
    int index = itemNo + 1;
    int added = 1;
    bool copiedMarker = false;
    if (!lineBreak && KeysIsMarker(*this, FirstItemOfPara(itemNo)) && CopyParagraphMarker(itemNo, index, true, full)) {
        copiedMarker = true;
        ++index;
        ++added;
        // Behind a copied marker the clone has to continue the paragraph, or the marker would be
        // left without its text.
        copy->ItemOptions |= rdioContinuesPara;
    }
    InsertItemRecorded(index, tail, full, false, std::move(copy));
    FireItemTextEdit(old, index);
    RespellFrom(itemNo, offset);
    RespellFrom(index, 0);
    ReformatAfterEdit(full || (noWrap && DocumentWidth >= 0 && paraWidth >= DocumentWidth), drawFirst, drawLast,
                      added);
    CaretDrawItemNo = FirstDrawItemOfItem(index);
    CaretToDrawItemStart();
    if (copiedMarker)
        RenumberAfterEdit(itemNo, index);
    UpdateControl();
    return true;
}
