// The hypertext areas of the formatted document: those of nested documents
// found by the item that holds them, the numbered ones, and their places.

#include "layout/CRDFData.h"

#include <memory>

int TCustomRDFormattedData::NestedJumpHolder(const TRDJumpInfo& jump)
{
    if (!jump.RDData || jump.RDData == this)
        return -2;
    int itemNo = -1;
    TCustomRDData* data = jump.RDData;
    // Nesting is bounded as the stored documents' nesting is.
    for (int depth = 0; data && data->GetSourceData() != GetSourceData() && depth < 64; ++depth) {
        std::unique_ptr<TRDLocation> location;
        data->GetParentInfo(itemNo, location);
        data = data->GetAbsoluteParentData();
    }
    return data && data->GetSourceData() == GetSourceData() ? itemNo : -1;
}

bool TCustomRDFormattedData::IsNumberedJump(int itemNo) const
{
    TCustomRDItemInfo* item = ItemAt(itemNo);
    if (item->JumpIndex < 0)
        return false;
    if (item->StyleNo >= 0)
        return TextStyleOf(EffectiveStyleOfItem(itemNo)).Jump;
    return item->GetBoolValueEx(2, const_cast<TCustomRDFormattedData*>(this)->GetRDStyle());
}

void TCustomRDFormattedData::OffsetJumpRects()
{
    DropJumpsOfGoneDocuments();
    int valign = GetVAlignOffset();
    for (auto& j : JumpList) {
        TCustomRDFormattedData* data = j->RDData ? j->RDData : this;
        if (j->DrawItemNo < 0 || j->DrawItemNo >= data->DrawItems.Count())
            continue;
        int x0 = 0, y0 = 0;
        data->GetOrigin(x0, y0);
        y0 -= valign;
        j->Left = data->DrawItems[j->DrawItemNo]->Left + x0;
        j->Top = data->DrawItems[j->DrawItemNo]->Top + y0;
    }
}
