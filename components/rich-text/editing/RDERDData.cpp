/*
 * Ties an editor's caret, current styles, pending tag and undo lists to the formatted document
 * they belong to. The caret is stored as a draw item number plus an index into the stops of its
 * line; GetCaretItemNo and GetCaretOffset turn that pair into an item position on request.
 * Clearing the formatting invalidates the pair, and later steps such as EnsureNotEmpty or
 * AfterMouseSelection set it again. Several overrides run the inherited operation and then report
 * a caret move to the editor, while the selection getters fall back on the caret when nothing is
 * selected.
 */
#include "editing/RDERDData.h"

#include <climits>

#include "document/RDItem.h"
#include "editing/RDEdit.h"
#include "styles/RDStyle.h"

TRDEditRDData::TRDEditRDData(TCustomRichDoc* owner)
    : TRichDocRDData(owner),
      UndoList(std::make_unique<TRDUndoList>(GetRootData())),
      RedoList(std::make_unique<TRDRedoList>(GetRootData()))
{
    TabNavigation = TRDTabNavigationType::rdtnNone;
}

TRDEditRDData::~TRDEditRDData()
{
    // The records may hold items whose release asks this document.
    UndoList.reset();
    RedoList.reset();
}

TCustomRichDocEdit* TRDEditRDData::Editor() const
{
    // The cast is unchecked: the constructor accepts any TCustomRichDoc, so the owner has to be an
    // editor.
    return FEditorGone ? nullptr : static_cast<TCustomRichDocEdit*>(Owner);
}

// ---- resets ----

void TRDEditRDData::ClearFormatting()
{
    // The stops and both caret indexes refer to draw items, so they must not outlive the
    // formatting.
    CharPositions.clear();
    CaretDrawItemNo = -1;
    CaretCharPosNo = -1;
    ItemResizer.reset();
    DropPendingTag();
    State &= ~dsOpenInsertion;
    StopCustomCaretTimer();
    FreeCaretBackground();
    TRichDocRDData::ClearFormatting();
}

void TRDEditRDData::Clear()
{
    TRichDocRDData::Clear();
    UndoList->Clear();
    RedoList->Clear();
    // An editor that is going hears nothing more of its document.
    TCustomRichDocEdit* editor = Editor();
    // The style setters below go through the editor as well, so nothing from here on can run
    // without one.
    if (editor == nullptr)
        return;
    editor->Modified = false;
    LastSwitchableStyleNo = 0;
    SetCurrentTextStyleNo(0);
    SetCurrentParaNo(0);
    State |= dsCaretReset;
}

void TRDEditRDData::EnsureNotEmpty()
{
    // Without a style sheet the document stays empty, so callers must still expect to find no item
    // and no caret.
    if (ItemCount() != 0 || GetRDStyle() == nullptr)
        return;
    AddTextRawNoTag(QByteArray(), CurrentTextStyleNo, CurrentParaNo);
    FormatAll(false);
    if (DrawItems.Count() > 0) {
        CaretDrawItemNo = 0;
        // The argument is the wanted draw offset less 2: -1 asks for offset 1, the place before
        // the first character.
        BuildCharPositions(-1);
        CaretCharPosNo = 0;
    }
}

bool TRDEditRDData::HasNoDrawItems() const
{
    return DrawItems.Count() == 0;
}

bool TRDEditRDData::CaretValid() const
{
    return CaretDrawItemNo >= 0 && CaretDrawItemNo < DrawItems.Count() && CaretCharPosNo >= 0
           && CaretCharPosNo < int(CharPositions.size());
}

// ---- the caret as an item position ----

int TRDEditRDData::GetCaretItemNo()
{
    // Merely asking for the caret can change the document: an empty one first gets an empty text
    // item and is formatted.
    EnsureNotEmpty();
    if (TCustomRDItemInfo* chosen = GetChosenItem()) {
        // A chosen item outranks the caret. The caret's own draw item is tried first, which spares
        // the lookup when it already shows that item.
        if (CaretDrawItemNo >= 0 && CaretDrawItemNo < DrawItems.Count()
            && ItemAt(DrawItems[CaretDrawItemNo]->ItemNo) == chosen)
            return DrawItems[CaretDrawItemNo]->ItemNo;
        return IndexOfItem(chosen);
    }
    if (CaretDrawItemNo < 0 || CaretDrawItemNo >= DrawItems.Count())
        return -1;
    return DrawItems[CaretDrawItemNo]->ItemNo;
}

int TRDEditRDData::GetCaretOffset()
{
    EnsureNotEmpty();
    // A chosen item counts as having the caret behind it, whatever stop is current.
    if (GetChosenItem())
        return 1;
    if (!CaretValid())
        return -1;
    const TRDDrawLineInfo* di = DrawItems[CaretDrawItemNo];
    const int drawOffset = CharPositions[size_t(CaretCharPosNo)].DrawOffset;
    // Items with a negative style are not text, and their draw offset already is the item offset.
    // Text may be spread over several draw items: one that starts at item offset 11, with the
    // caret at draw offset 3, gives 11 + 3 - 1 = 13.
    if (ItemAt(di->ItemNo)->StyleNo < 0)
        return drawOffset;
    return di->Offs + drawOffset - 1;
}

// ---- current styles and the pending tag ----

void TRDEditRDData::SetCurrentTextStyleNo(int value)
{
    // Set through the editor, not in the field. StylesRenumbered writes the field directly when
    // the change is not to be announced.
    Editor()->SetCurTextStyleNo(value);
}

void TRDEditRDData::SetCurrentParaNo(int value)
{
    Editor()->SetCurParaStyleNo(value);
}

int TRDEditRDData::GetCurrentStyleNo()
{
    return ResolveStyleNo(CurrentTextStyleNo, CurrentParaNo);
}

void TRDEditRDData::DropPendingTag()
{
    PendingTag = TRDTag();
}

void TRDEditRDData::TakePendingTag()
{
    // Dropped first, so that each early exit below leaves no tag of an earlier caret position.
    DropPendingTag();
    const int itemNo = GetCaretItemNo();
    if (itemNo < 0 || itemNo >= ItemCount())
        return;
    // The tag is taken only if the caret's item has the current text style; once another style is
    // current, new text starts without it.
    if (EffectiveStyleOfItem(itemNo) == CurrentTextStyleNo)
        PendingTag = CopyStringTag(TagOfItem(itemNo), GetOptions() & rdoTagsArePChars);
}

// ---- change notification ----

void TRDEditRDData::DoChange(bool clearRedo)
{
    Editor()->Modified = true;
    if (!(State & dsOpenInsertion))
        DropPendingTag();
    Editor()->Change(clearRedo);
}

// ---- the drop caret of a drag over the editor ----

void TRDEditRDData::AcquireDragDropCaret()
{
    if (!(GetControlFlags() & cfOwnOptions))
        return;
    if (!DragDropCaret)
        DragDropCaret = std::make_unique<TRDDragDropCaretInfo>();
    // Acquiring and releasing must pair up: after two acquisitions the first release leaves the
    // count at 1, and the second frees the caret.
    ++DragDropCaret->RefCount;
}

void TRDEditRDData::ReleaseDragDropCaret()
{
    if (!DragDropCaret)
        return;
    if (--DragDropCaret->RefCount <= 0)
        DragDropCaret.reset();
}

TRDDragDropCaretInfo* TRDEditRDData::GetDragDropCaret()
{
    if (GetControlFlags() & cfOwnOptions)
        return DragDropCaret.get();
    auto* root = dynamic_cast<TCustomRDFormattedData*>(GetAbsoluteRootData());
    // The test against this ends the search at the top document, which would otherwise ask itself
    // without end.
    return root && root != this ? root->GetDragDropCaret() : nullptr;
}

// ---- overrides of the formatted document and the viewer's document ----

void TRDEditRDData::SetChosenItem(TCustomRDItemInfo* item)
{
    TCustomRDItemInfo* const old = GetChosenItem();
    TRichDocRDData::SetChosenItem(item);
    // GetCaretItemNo and GetCaretOffset depend on the chosen item, so a new choice moves the caret
    // even though its indexes stay.
    if (old != item)
        Editor()->DoCaretMove();
}

void TRDEditRDData::StylesRenumbered(const TRDStyleMaps& maps)
{
    // Old records hold old style numbers.
    Editor()->ClearUndoHistory();
    // A map entry is subtracted from the old number plus one: style 5 with entry 3 becomes 5 + 1 -
    // 3 = 3, and an entry of 1 changes nothing. Numbers outside the map pass through.
    auto renumber = [](const TRDIntegerList& map, int value) {
        return value >= 0 && value < map.Count() ? value + 1 - map[value] : value;
    };
    int text = CurrentTextStyleNo, para = CurrentParaNo;
    if (text != -1)
        text = renumber(maps.TextMap, text);
    // An entry of 0 or less has no new number to give, so this style falls back to 0.
    if (LastSwitchableStyleNo >= 0 && LastSwitchableStyleNo < maps.TextMap.Count())
        LastSwitchableStyleNo = maps.TextMap[LastSwitchableStyleNo] > 0
                                    ? renumber(maps.TextMap, LastSwitchableStyleNo)
                                    : 0;
    if (para != -1)
        para = renumber(maps.ParaMap, para);
    if (Editor()->GetInplaceEditor() == nullptr) {
        // Announced again even when the numbers stay: they name other styles now.
        State |= dsSubDataUnchosen;
        SetCurrentParaNo(para);
        SetCurrentTextStyleNo(text);
    } else {
        // With an inplace editor open the numbers are corrected silently.
        CurrentTextStyleNo = text;
        CurrentParaNo = para;
    }
    TRichDocRDData::StylesRenumbered(maps);
}

void TRDEditRDData::MarkUsedStyles(TRDStyleUsage& usage)
{
    TRichDocRDData::MarkUsedStyles(usage);
    if (CurrentTextStyleNo != -1) {
        // The resolved number replaces the stored one, so marking can change the current style.
        // The current styles count as used even if no item has them.
        CurrentTextStyleNo = GetCurrentStyleNo();
        if (CurrentTextStyleNo >= 0 && CurrentTextStyleNo < usage.TextUsed.Count())
            usage.TextUsed.SetItem(CurrentTextStyleNo, 1);
    }
    if (CurrentParaNo >= 0 && CurrentParaNo < usage.ParaUsed.Count())
        usage.ParaUsed.SetItem(CurrentParaNo, 1);
}

void TRDEditRDData::UnchooseAllBut(TCustomRDItemInfo* keep)
{
    const bool hadChosen = GetChosenItem() != nullptr;
    TRichDocRDData::UnchooseAllBut(keep);
    if (!hadChosen)
        return;
    // No caret move is reported while this document or one that contains it is being cleared.
    for (TCustomRDData* d = this; d != nullptr; d = d->GetParentData())
        if (d->State & dsClearing)
            return;
    Editor()->DoCaretMove();
}

void TRDEditRDData::FinishFormatHook()
{
    TRichDocRDData::FinishFormatHook();
    // ClearFormatting stops the timer, so the end of formatting is where it starts again.
    StopCustomCaretTimer();
    StartCustomCaretTimer();
}

void TRDEditRDData::BeforeCaretMove()
{
    // Live spelling checks the word the caret leaves.
    if (Owner->SpellingThread() == nullptr || CaretDrawItemNo < 0 || CaretDrawItemNo >= DrawItems.Count())
        return;
    Owner->SpellingWordLeft(this, DrawItems[CaretDrawItemNo]->ItemNo);
}

void TRDEditRDData::ClickSelectsItem()
{
    const int d = GetDrawItemUnderMouse();
    // Counts as a click only if the mouse is still over the draw item where the button went down.
    if (d < 0 || d != MouseDownDrawItem || d >= DrawItems.Count())
        return;
    const TCustomRDItemInfo* item = ItemAt(DrawItems[d]->ItemNo);
    if (!item->GetBoolValue(7) && !item->GetBoolValue(10))
        return;
    // A selection with some extent, such as one just dragged, is kept; an empty one is replaced.
    if (SelStartNo >= 0 && (SelStartNo != SelEndNo || SelStartOffs != SelEndOffs))
        return;
    SelStartNo = SelEndNo = d;
    SelStartOffs = 0;
    SelEndOffs = 1;
}

bool TRDEditRDData::GetDragSource(QMimeData*& data, Qt::DropActions& allowed)
{
    if (!TRichDocRDData::GetDragSource(data, allowed))
        return false;
    // An editor that may delete the selection lets it be moved.
    constexpr uint16_t readOnlyDragFlag = 512;
    if ((GetControlFlags() & cfOwnOptions) && (!Editor()->ReadOnly() || (GetControlFlags() & readOnlyDragFlag))
        && CanDeleteSelection())
        allowed |= Qt::MoveAction;
    return true;
}

void TRDEditRDData::ConvertAssociatedStyle(int itemNo, int userData, bool appliedToText)
{
    TCustomRichDocEdit* editor = Editor();
    if (!editor->StyleConversionHook || itemNo < 0 || itemNo >= ItemCount())
        return;
    const TCustomRDItemInfo* item = ItemAt(itemNo);
    const int old = item->GetAssociatedTextStyleNo();
    if (old < 0)
        return;
    // Preset to the old style, so a hook that leaves it alone causes no change and no undo record.
    int styleNo = old;
    editor->StyleConversionHook(editor, old, item->ParaNo, userData, appliedToText, styleNo, false);
    if (styleNo != old)
        SetAssociatedStyleRecorded(itemNo, styleNo);
}

void TRDEditRDData::SelectRange(int itemNo, int offset, int length, bool backwards)
{
    if (itemNo < 0 || itemNo >= ItemCount())
        return;
    HideDragDropCaret();
    Deselect(nullptr, false);
    // The caret ends up at the second position given. Offset 3 with length 5 runs from 8 to 3 when
    // backwards, leaving the caret at 3.
    if (backwards)
        StoreSelection(itemNo, offset + length, itemNo, offset);
    else
        StoreSelection(itemNo, offset, itemNo, offset + length);
    InvalidateControl();
    AfterMouseSelection(true);
    RefreshControl();
}

void TRDEditRDData::GetSearchStart(bool fromStart, bool wholeDocument, int& itemNo, int& offset)
{
    if (wholeDocument) {
        TRichDocRDData::GetSearchStart(fromStart, true, itemNo, offset);
        return;
    }
    itemNo = GetCaretItemNo();
    offset = GetCaretOffset();
    if (itemNo < 0) {
        TRichDocRDData::GetSearchStart(fromStart, false, itemNo, offset);
        return;
    }
    if (fromStart) {
        // At the end of an item the search starts in the next one, and backwards from an item's
        // start in the previous one. At the document's edge the position stays.
        if (offset >= EndOffsetOf(itemNo) && itemNo + 1 < ItemCount()) {
            ++itemNo;
            offset = StartOffsetOf(itemNo);
        }
    } else if (offset <= StartOffsetOf(itemNo) && itemNo > 0) {
        --itemNo;
        offset = EndOffsetOf(itemNo);
    }
}

void TRDEditRDData::GetSelBoundsDraw(int& startNo, int& startOffs, int& endNo, int& endOffs, bool normalize)
{
    if (SelStartNo < 0 && CaretValid()) {
        startNo = endNo = CaretDrawItemNo;
        startOffs = endOffs = CharPositions[size_t(CaretCharPosNo)].DrawOffset;
        return;
    }
    TRichDocRDData::GetSelBoundsDraw(startNo, startOffs, endNo, endOffs, normalize);
}

void TRDEditRDData::GetSelBoundsItems(int& startItem, int& startOffs, int& endItem, int& endOffs, bool normalize)
{
    // The caret is not tested here as in GetSelBoundsDraw: with no caret and no chosen item, all
    // four values come out as -1.
    if (SelStartNo < 0) {
        startItem = endItem = GetCaretItemNo();
        startOffs = endOffs = GetCaretOffset();
        return;
    }
    TRichDocRDData::GetSelBoundsItems(startItem, startOffs, endItem, endOffs, normalize);
}

void TRDEditRDData::GetSelStartDraw(int& drawNo, int& offset)
{
    TRichDocRDData::GetSelStartDraw(drawNo, offset);
    if (drawNo < 0 && CaretValid()) {
        drawNo = CaretDrawItemNo;
        offset = CharPositions[size_t(CaretCharPosNo)].DrawOffset;
    }
}

void TRDEditRDData::AfterMouseSelection(bool scroll)
{
    TRichDocRDData::AfterMouseSelection(scroll);
    if (SelEndNo >= 0 && SelEndNo < DrawItems.Count()) {
        // The selection's end is moved off a list marker to the start of the next draw item,
        // unless the marker is the last one. The caret then follows that end.
        if (StyleOfDrawItem(SelEndNo) == MarkerStyleNo && SelEndNo + 1 < DrawItems.Count()) {
            ++SelEndNo;
            SelEndOffs = DrawItemStartOffset(SelEndNo);
        }
        CaretDrawItemNo = SelEndNo;
        BuildCharPositions(SelEndOffs - 2);
    }
    UpdateCaret(scroll, false, true);
}
