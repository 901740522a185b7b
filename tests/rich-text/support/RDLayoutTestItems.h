#pragma once

// What the layout tests of a layer share: their sheet, an item that records
// where the layout placed it, and the jump areas of a document.

#include <memory>
#include <tuple>
#include <utility>
#include <vector>

#include <QtCore/QString>

#include "RDLayoutTestSupport.h"
#include "document/RDItem.h"
#include "styles/RDStyle.h"
#include "styles/RDTextStyles.h"

// A sheet whose text style 0 is "Courier New" 15 pt, drawn as Liberation Mono 20 px.
class TLayoutSheet : public TRDStyle {
public:
    TLayoutSheet()
    {
        TFontInfo* f = TextStyles().Items(0);
        f->FontName = QStringLiteral("Courier New");
        f->Size = 15;
    }
};

// A picture-like item that records where the layout placed it.
class TPlacedItem : public TRDRectItemInfo {
public:
    explicit TPlacedItem(TCustomRDData* data) : TRDRectItemInfo(data) { StyleNo = -20; }
    TCustomRDItemInfo* CreateSameClass(TCustomRDData* data) const override { return new TPlacedItem(data); }
    int GetWidthEx() const override { return 30; }
    int GetHeightEx() const override { return 20; }
    bool GetBoolValueEx(int id, const TRDStyle* sheet) const override
    {
        return id == 2 ? Link : TRDRectItemInfo::GetBoolValueEx(id, sheet);
    }
    void SetPosition(int left, int top, bool) override { Places.emplace_back(left, top); }
    void BuildJumps(int left, int top, int&, std::vector<std::unique_ptr<TRDJumpInfo>>&) override
    {
        JumpPlaces.emplace_back(left, top);
    }
    bool Link = false;
    std::vector<std::pair<int, int>> Places, JumpPlaces;
};

using Jump = std::tuple<int, int, int, int, int, int>;  // Id, DrawItemNo, Left, Top, Width, Height

inline std::vector<Jump> Jumps(const TLayoutData& d)
{
    std::vector<Jump> r;
    for (const auto& j : d.JumpList)
        r.emplace_back(j->Id, j->DrawItemNo, j->Left, j->Top, j->Width, j->Height);
    return r;
}
