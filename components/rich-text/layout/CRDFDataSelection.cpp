// The stored selection of the formatted document: its two ends as draw-item
// positions, set from item positions, selecting all or a range, and where a
// search starts from it.

#include "layout/CRDFData.h"

#include <algorithm>
#include <utility>

// ---- stored selection ----

void TCustomRDFormattedData::Deselect(TCustomRDItemInfo* keep, bool notify)
{
    // Clearing the focus, unchoosing and DoSelect below call out to other code. A call that comes
    // back here while dsDeselecting is set ends at once instead of recursing.
    if (State & dsDeselecting)
        return;
    const TRDStateBits deselecting(State, dsDeselecting);
    State &= ~(dsMouseSelecting | dsLineSelecting | dsAllSelected);
    SelStartNo = SelEndNo = -1;
    SelStartOffs = SelEndOffs = 0;
    if (FocusedItemNo >= 0 && FocusedItemNo < ItemCount()) {
        ItemAt(FocusedItemNo)->ClearFocus();
        FocusedItemNo = -1;
    }
    // The item passed as keep stays chosen, so a selection inside it outlives the one stored here.
    UnchooseAllBut(keep);
    if (notify)
        DoSelect();
}

void TCustomRDFormattedData::SelectAll()
{
    // Without draw items the last index below would be -1, so an unformatted document is left as
    // it is.
    if (ItemCount() == 0 || DrawItems.Count() == 0)
        return;
    BeforeCaretMove();
    DestroyInplaceEditor();
    // The old choice and the inplace editor go before the new ends are stored. dsAllSelected is
    // set last, once both ends cover the first to the last draw item.
    UnchooseAllBut(nullptr);
    SelStartNo = 0;
    SelStartOffs = DrawItemStartOffset(0);
    SelEndNo = DrawItems.Count() - 1;
    SelEndOffs = DrawItemEndOffset(SelEndNo);
    State |= dsAllSelected;
    AfterMouseSelection(false);
    DoSelect();
}

bool TCustomRDFormattedData::DataSelectionExists(bool deselectWhenEmpty, bool askChosen)
{
    // The innermost chosen sub-document answers for the whole chain and its own stored ends
    // decide. The test against this keeps a document that names itself from recursing forever.
    if (auto* sub = dynamic_cast<TCustomRDFormattedData*>(GetChosenSubData()); sub && sub != this)
        return sub->DataSelectionExists(deselectWhenEmpty, askChosen);
    if (askChosen && ChosenItem && ChosenItem->HasSelectionInside())
        return true;
    int s = -1, so = 0, e = -1, eo = 0;
    GetSelBoundsDraw(s, so, e, eo, true);
    if (s < 0 || e < 0)
        return false;
    // Two equal ends are a caret, not a selection: both at draw item 4, offset 3, give false.
    // While the mouse is selecting, the ends are kept even on request, because the drag still
    // needs its starting point.
    if (s == e && so == eo) {
        if (deselectWhenEmpty && !(State & dsMouseSelecting))
            Deselect(ChosenItem, true);
        return false;
    }
    return true;
}

void TCustomRDFormattedData::GetSelBoundsDraw(int& startNo, int& startOffs, int& endNo, int& endOffs,
                                              bool normalize)
{
    startNo = SelStartNo;
    startOffs = SelStartOffs;
    endNo = SelEndNo;
    endOffs = SelEndOffs;
    // The stored start may lie after the stored end, as after a backward selection. Normalizing
    // swaps only the copies: a start at (5, 2) and an end at (3, 7) come out as (3, 7) to (5, 2),
    // while the fields keep their direction.
    if (normalize && (endNo < startNo || (endNo == startNo && endOffs < startOffs))) {
        std::swap(startNo, endNo);
        std::swap(startOffs, endOffs);
    }
}

void TCustomRDFormattedData::GetSelectionBounds(int& startItem, int& startOffs, int& endItem, int& endOffs,
                                                bool normalize)
{
    int sn = -1, so = 0, en = -1, eo = 0;
    // The order is settled on draw positions before the conversion, so the item positions need no
    // comparison of their own.
    GetSelBoundsDraw(sn, so, en, eo, normalize);
    DrawPosToItemPos(sn, so, startOffs, startItem);
    DrawPosToItemPos(en, eo, endOffs, endItem);
}

// Only converts and stores: scrolling, clamping and notification are left to the callers. The two
// ends keep the order they are given in, which records the direction of the selection.
void TCustomRDFormattedData::StoreSelection(int startItem, int startOffs, int endItem, int endOffs)
{
    // A newly stored range no longer counts as "all", even if it happens to cover the whole
    // document.
    State &= ~dsAllSelected;
    ItemPosToDrawPos(startItem, startOffs, SelStartOffs, SelStartNo);
    ItemPosToDrawPos(endItem, endOffs, SelEndOffs, SelEndNo);
    // Half a selection is none: an end whose item has no draw item drops both.
    if (SelStartNo < 0 || SelEndNo < 0) {
        SelStartNo = SelEndNo = -1;
        SelStartOffs = SelEndOffs = 0;
    }
}

void TCustomRDFormattedData::SetSelectionBounds(int startItem, int startOffs, int endItem, int endOffs)
{
    BeforeCaretMove();
    UnchooseAllBut(nullptr);
    DestroyInplaceEditor();
    if (startItem >= 0 && endItem >= 0) {
        // An end on a list marker goes to the text after it.
        auto offMarker = [this](int& item, int& offset) {
            // A marker that is the last item has no text after it, so an end there stays on the
            // marker.
            if (item < ItemCount() - 1 && ItemAt(item)->StyleNo == MarkerStyleNo) {
                ++item;
                offset = StartOffsetOf(item);
            }
        };
        offMarker(startItem, startOffs);
        offMarker(endItem, endOffs);
    }
    // Offsets beyond an item's ends would convert to another item's draw item.
    auto clampOffset = [this](int item, int& offset) {
        if (item >= 0 && item < ItemCount())
            offset = std::clamp(offset, StartOffsetOf(item), EndOffsetOf(item));
    };
    // Clamping comes after the marker step, since that step may change the item and with it the
    // valid offsets. An item number out of range passes through untouched.
    clampOffset(startItem, startOffs);
    clampOffset(endItem, endOffs);
    StoreSelection(startItem, startOffs, endItem, endOffs);
    if (SelStartNo >= 0) {
        // The first clamp kept the offsets within the item. This one keeps them within the single
        // draw item found, which may hold only a part of that item's text. StoreSelection sets
        // both ends or neither, so testing the start is enough.
        SelStartOffs = std::clamp(SelStartOffs, DrawItemStartOffset(SelStartNo), DrawItemEndOffset(SelStartNo));
        SelEndOffs = std::clamp(SelEndOffs, DrawItemStartOffset(SelEndNo), DrawItemEndOffset(SelEndNo));
    }
    AfterMouseSelection(true);
    DoSelect();
}

void TCustomRDFormattedData::SelectRange(int itemNo, int offset, int length, bool backwards)
{
    if (itemNo < 0 || itemNo >= ItemCount())
        return;
    BeforeCaretMove();
    UnchooseAllBut(nullptr);
    // Selecting backwards swaps the ends: offset 5 and length 3 store a start at 8 and an end at
    // 5.
    if (backwards)
        StoreSelection(itemNo, offset + length, itemNo, offset);
    else
        StoreSelection(itemNo, offset, itemNo, offset + length);
    // The draw item of the stored start is scrolled into view; for a backward selection that is
    // the later end of the range.
    if (SelStartNo >= 0) {
        const TRDDrawLineInfo* anchor = DrawItems[SelStartNo];
        ScrollRectIntoView(anchor->Left, anchor->Top, anchor->Width, anchor->Height);
    }
    InvalidateControl();
    AfterMouseSelection(true);
    DoSelect();
}

void TCustomRDFormattedData::GetSearchStart(bool fromStart, bool wholeDocument, int& itemNo, int& offset)
{
    if (ItemCount() == 0) {
        itemNo = 0;
        offset = 0;
        return;
    }
    if (wholeDocument) {
        if (fromStart) {
            itemNo = 0;
            offset = StartOffsetOf(0);
        } else {
            itemNo = ItemCount() - 1;
            // A backward search begins one position beyond the last item's end offset; the last
            // visible item below is treated the same way.
            offset = EndOffsetOf(itemNo) + 1;
        }
        return;
    }
    // The stored end is used unnormalized and whatever fromStart says, so the search goes on from
    // the end that was set last.
    if (SelEndNo >= 0) {
        DrawPosToItemPos(SelEndNo, SelEndOffs, offset, itemNo);
    } else if (fromStart) {
        itemNo = GetFirstVisibleItemNo();
        offset = itemNo >= 0 ? StartOffsetOf(itemNo) : 0;
    } else {
        itemNo = GetLastVisibleItemNo();
        offset = itemNo >= 0 ? EndOffsetOf(itemNo) + 1 : 0;
    }
    // A lookup that gave no item falls back to the start of the document, so the caller gets a
    // usable position in a document with items.
    if (itemNo < 0) {
        itemNo = 0;
        offset = StartOffsetOf(0);
    }
}

void TCustomRDFormattedData::ConvertAssociatedStyle(int itemNo, int userData, bool appliedToText)
{
    // A document with its own options keeps the call to itself. Otherwise it goes straight to the
    // absolute root, where root equals this and the forwarding ends.
    if (GetControlFlags() & cfOwnOptions)
        return;
    auto* root = dynamic_cast<TCustomRDFormattedData*>(GetAbsoluteRootData());
    if (root && root != this)
        root->ConvertAssociatedStyle(itemNo, userData, appliedToText);
}

void TCustomRDFormattedData::BeforeCaretMove()
{
    if (GetControlFlags() & cfOwnOptions)
        return;
    auto* root = dynamic_cast<TCustomRDFormattedData*>(GetAbsoluteRootData());
    if (root && root != this)
        root->BeforeCaretMove();
}

void TCustomRDFormattedData::UnchooseAllBut(TCustomRDItemInfo* keep)
{
    if (ChosenItem && ChosenItem != keep) {
        TCustomRDItemInfo* item = ChosenItem;
        // The field is cleared before the item is called, so code that looks at ChosenItem during
        // those calls no longer finds the item being left.
        ChosenItem = nullptr;
        item->LeaveChosenSubDocument();
        // No longer chosen: a selection inside it (a table's selected
        // cells) goes with it.
        item->DeselectInside();
    }
    if (TCustomRDItemInfo* subItem = GetChosenSubItem(); subItem && subItem != keep)
        UnchooseSubData(GetChosenSubData());
}

void TCustomRDFormattedData::DoSelect()
{
    // Unlike BeforeCaretMove, this has no cfOwnOptions test: a selection change in a nested
    // document reaches the root in either case.
    auto* root = dynamic_cast<TCustomRDFormattedData*>(GetAbsoluteRootData());
    if (root && root != this)
        root->DoSelect();
}
