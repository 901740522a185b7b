// Formatting again after an edit: the paragraphs of a range of draw items
// are broken anew and what follows moves; the controls placed on the items
// and a draw item's new width within its line.

#include "layout/CRDFData.h"

#include <algorithm>
#include <vector>

#include <QtCore/QRect>

#include "document/RDHost.h"
#include "layout/CRDFDataInternal.h"

// ---- partial formatting ----

void TCustomRDFormattedData::FormatParagraphsOfDrawRange(int first, int last, bool update, int itemDelta)
{
    if (DrawItems.Count() == 0 || first < 0)
        return;
    int d1 = std::min(first, DrawItems.Count() - 1);
    // The draw items are those before the edit: one may still name an item
    // the edit removed (past the end now), which counts as continuing.
    while (d1 > 0
           && (DrawItems[d1]->ItemNo >= ItemCount() || ItemAt(DrawItems[d1]->ItemNo)->ContinuesPara()
               || DrawItems[d1 - 1]->ItemNo == DrawItems[d1]->ItemNo))
        --d1;
    int d2 = std::clamp(last, d1, DrawItems.Count() - 1);
    int i = DrawItems[d2]->ItemNo;
    if (i + itemDelta < ItemCount() - 1) {
        int k = d2;
        while (k < DrawItems.Count() && DrawItems[k]->ItemNo == i)
            ++k;
        while (k < DrawItems.Count() && DrawItems[k]->ItemNo + itemDelta < ItemCount()
               && ItemAt(DrawItems[k]->ItemNo + itemDelta)->ContinuesPara())
            ++k;
        d2 = k < DrawItems.Count() ? k - 1 : DrawItems.Count() - 1;
    } else
        d2 = DrawItems.Count() - 1;
    FormatRange(d1, d2, update, false, itemDelta);
}

void TCustomRDFormattedData::FormatRange(int d1, int d2, bool update, bool itemFlag1, int delta)
{
    if (!GetRDStyle() || DrawItems.Count() == 0 || ItemCount() == 0)
        return;
    TCanvas* canvas = GetCanvas();
    TRDFormatState st;
    FillFormatState(st, itemFlag1, false);
    int a = std::clamp(DrawItems[d1]->ItemNo, 0, ItemCount() - 1);
    int b = std::clamp(DrawItems[d2]->ItemNo + delta, 0, ItemCount() - 1);
    b = std::max(a, b);
    int top = GetTopMargin();
    if (d1 > 0) {
        int f = d1 - 1;
        while (f > 0 && !DrawItems[f]->StartsLine())
            --f;
        for (int d = f; d < d1; ++d)
            top = std::max(top, DrawItems[d]->Top + DrawItems[d]->Height + DrawItems[d]->ExtraSpaceBelow);
    }
    int oldNext = -1;
    if (d2 + 1 < DrawItems.Count()) {
        oldNext = DrawItems[d2 + 1]->Top;
        for (int d = d2 + 2; d < DrawItems.Count() && !DrawItems[d]->StartsLine(); ++d)
            oldNext = std::min(oldNext, DrawItems[d]->Top);
    }
    int oldCount = DrawItems.Count();
    int oldContentBottom = DocumentHeight - GetBottomMargin();
    int vOffset = GetVOffset();
    QRect dirty(0, top - vOffset - 10, GetWidth(), 0);
    TRDFormatResolution res;
    FillResolution(canvas, res);
    st.Y = top;
    st.Width = 0;
    st.NextDrawNo = d1;
    DropJumpsOfGoneDocuments();
    DrawItems.BeginReplace(d1, d2);
    // The hypertext areas of the range are made again, numbered from the id
    // the range starts with; those after it follow the change of ids.
    std::vector<std::unique_ptr<TRDJumpInfo>> jumpsAfter;
    {
        std::vector<std::unique_ptr<TRDJumpInfo>> kept;
        for (auto& j : JumpList) {
            // An area inside a document an item holds (a table cell) goes
            // with that item: its draw item number is the nested document's.
            const int holder = NestedJumpHolder(*j);
            const bool before = holder == -2 ? j->DrawItemNo < d1 : holder < a;
            const bool after = holder == -2 ? j->DrawItemNo > d2 : holder > b;
            if (before)
                kept.push_back(std::move(j));
            else if (after)
                jumpsAfter.push_back(std::move(j));
        }
        JumpList = std::move(kept);
    }
    int oldJumpCount = JumpCount;
    int oldEndId = oldJumpCount;
    // Without ids given out so far no item outside the range holds one.
    for (int i = b + 1; oldJumpCount > 0 && i < ItemCount(); ++i)
        if (IsNumberedJump(i)) {
            oldEndId = ItemAt(i)->JumpIndex;
            break;
        }
    JumpCount = 0;
    for (int i = a - 1; oldJumpCount > 0 && i >= 0; --i)
        if (IsNumberedJump(i)) {
            JumpCount = ItemAt(i)->JumpIndex + 1;
            break;
        }
    // Areas of nested documents between those items and the range count too.
    for (const auto& j : JumpList)
        JumpCount = std::max(JumpCount, j->Id + 1);
    for (const auto& j : jumpsAfter)
        oldEndId = std::min(oldEndId, j->Id);
    CreateFontInfoCache(canvas);
    st.FontCache = GetFontInfoCache(canvas, this);
    st.Canvas = canvas;
    FormatItems(a, b, st, res, canvas);
    FinishPendingTab(st);
    st.Y += FinishLine(res, st.Origin + st.Width, st, true);
    ReleaseFontInfoCache(st.FontCache);
    DrawItems.EndReplace();
    int idDelta = JumpCount - oldEndId;
    int drawDelta = DrawItems.Count() - oldCount;
    JumpCount = oldJumpCount + idDelta;
    for (auto& j : jumpsAfter) {
        j->Id += idDelta;
        if (NestedJumpHolder(*j) == -2) {
            j->DrawItemNo += drawDelta;
        } else if (idDelta != 0 && j->DrawItemNo >= 0 && j->DrawItemNo < j->RDData->DrawItems.Count()) {
            // The nested document's item keeps the number its area shows.
            j->RDData->ItemAt(j->RDData->DrawItems[j->DrawItemNo]->ItemNo)->JumpIndex = j->Id;
        }
        JumpList.push_back(std::move(j));
    }
    if (idDelta != 0)
        for (int i = b + 1; i < ItemCount(); ++i)
            if (IsNumberedJump(i))
                ItemAt(i)->JumpIndex += idDelta;
    if (b == ItemCount() - 1 || ItemAt(b + 1)->StartsParagraph())
        st.Gap += ParaStyleOf(b).SpaceAfter;
    if (b < ItemCount() - 1 && ItemAt(b + 1)->StartsParagraph())
        st.Gap += ParaStyleOf(b + 1).SpaceBefore;
    int newNext = st.Y + st.Gap;
    dirty.setBottom(newNext - vOffset + 10 - 1);  // bottom edges exclusive, as in the owner's rectangles
    if (delta != 0 || DrawItems.Count() != oldCount || (oldNext >= 0 && newNext != oldNext) || oldNext < 0) {
        int shift = oldNext >= 0 ? newNext - oldNext : 0;
        int bottom = newNext;
        int lastItem = -1;
        for (int d = st.NextDrawNo; d < DrawItems.Count(); ++d) {
            TRDDrawLineInfo* di = DrawItems[d];
            di->Top += shift;
            di->ItemNo += delta;
            if (di->ItemNo != lastItem) {
                SetItemFirstDrawItem(di->ItemNo, d);
                lastItem = di->ItemNo;
            }
            bottom = std::max(bottom, di->Top + di->Height + di->ExtraSpaceBelow);
        }
        if (st.NextDrawNo < DrawItems.Count())
            bottom += ParaStyleOf(ItemCount() - 1).SpaceAfter;
        // Everything below the range moved: repaint down to the old or new end.
        dirty.setBottom(std::min(std::max(bottom, oldContentBottom) - vOffset + 10, GetHeight()) - 1);
        if (const int height = FormatExtentSum({GetBottomMargin(), bottom}); height != DocumentHeight) {
            DocumentHeight = height;
            AdjustVScrollUnits();
            // The owner's size handling must not start a pass of its own.
            SkipNextFormat = true;
            SetDocumentSize(GetScrollWidth(), DocumentHeight, false);
            SkipNextFormat = false;
            if (GetVOffset() != vOffset)
                dirty = QRect(0, 0, GetWidth(), GetHeight());
        }
    }
    OffsetJumpRects();
    PlaceControls();
    LastFormattedItemNo = ItemCount() - 1;
    UpdateItemAnimators(a, b);
    InvalidateRect(dirty);
    if (update)
        UpdateControl();
    ItemsFormattedHook(a, b, true);
}

void TCustomRDFormattedData::PlaceControls()
{
    if ((GetControlFlags() & cfNoControlPlacing) || (State & dsFormattingByOwner))
        return;
    TRDHost* host = GetHost();
    if (!host || !host->HasChildControls())
        return;
    int dx = GetHOffset(), dy = GetVOffset();
    // Moving one child must not make the owner lay the others out meanwhile.
    bool updates = host->UpdatesEnabled();
    host->SetUpdatesEnabled(false);
    for (int d = 0; d < DrawItems.Count(); ++d) {
        const TRDDrawLineInfo* di = DrawItems[d];
        if (ItemAt(di->ItemNo)->StyleNo < 0)
            static_cast<TRDNonTextItemInfo*>(ItemAt(di->ItemNo))->SetPosition(di->Left - dx, di->Top - dy, true);
    }
    host->SetUpdatesEnabled(updates);
    if (auto* root = dynamic_cast<TCustomRDFormattedData*>(GetAbsoluteRootData()))
        root->ControlsPlacedHook(this);
}

void TCustomRDFormattedData::ChangeDrawItemWidth(int d, int width)
{
    TRDDrawLineInfo* di = DrawItems[d];
    int delta = width - di->Width;
    di->Width = width;
    if (delta == 0)
        return;
    int first = 0, last = 0;
    GetLineBounds(d, first, last);
    switch (ParaStyleOf(di->ItemNo).Alignment) {
    case TRDAlignment::rdaRight:
        for (int k = first; k <= d; ++k)
            DrawItems[k]->Left -= delta;
        return;
    case TRDAlignment::rdaJustify: {
        // The space-initial pieces give back what justification added to them.
        auto spaced = [&](int k) {
            const TRDDrawLineInfo* x = DrawItems[k];
            return ItemAt(x->ItemNo)->StyleNo >= 0 && x->Length > 0
                && IsSpaceAt(TextOfItem(x->ItemNo), x->Offs - 1, ItemOptionsOf(x->ItemNo));
        };
        int count = 0;
        for (int k = first; k <= last; ++k)
            count += spaced(k) ? 1 : 0;
        if (count > 0) {
            int correction = 0, rest = delta;
            for (int k = first; k <= last; ++k) {
                TRDDrawLineInfo* x = DrawItems[k];
                x->Left += correction;
                if (!spaced(k))
                    continue;
                int r = std::min(x->JustifyExtra, rest / count);
                x->JustifyExtra -= r;
                x->Width -= r;
                correction -= r;
                rest -= r;
                --count;
            }
        }
        break;
    }
    default:
        break;
    }
    for (int k = d + 1; k <= last; ++k)
        DrawItems[k]->Left += delta;
}
