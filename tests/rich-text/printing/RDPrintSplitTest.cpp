// Pictures split over pages: the slices they give and the offers they refuse.

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "RDPrintTestOwner.h"
#include "core/RDError.h"

namespace {

// Screen and device of the same resolution: offers are picture pixels.
const TRDResolutionInfo SameScale{};

// Builds a picture item 10 pixels wide and the split draw item over it, so that a test can offer
// page heights and read back the slices. Parts exist only after a test calls InitSplit; each Split
// then works on what earlier calls left behind.
struct TSplitPicture {
    explicit TSplitPicture(int height, int minHeight, int spacing = 0)
        : Item(nullptr, SolidPicture(Qt::red, 10, height), TRDItemVAlign::ivaBaseline), Draw(&Item)
    {
        Item.MinHeightOnPage = minHeight;
        Item.Spacing = spacing;
    }
    // Each pair is the top row and the row just past the bottom of a slice, in picture pixels, so
    // neighbouring slices share a number: {0, 400}, {400, 800}.
    std::vector<std::pair<int, int>> Slices() const
    {
        std::vector<std::pair<int, int>> slices;
        for (int i = 0; i < Draw.PartsList.Count(); ++i) {
            auto* part = static_cast<TRDImagePrintPart*>(Draw.PartsList.GetItem(i));
            slices.emplace_back(part->SourceTop, part->SourceTop + part->SourceHeight);
        }
        return slices;
    }
    bool Split(int offer)
    {
        // SplitAt wants a page height and a footnote list to work on; these locals are dropped on
        // return, so a test sees only the result and the parts.
        int pageHeight = 0;
        std::unique_ptr<TRDFootnoteRefList> footnotes;
        return Draw.SplitAt(offer, SameScale, false, pageHeight, footnotes, false);
    }
    // Item must stay declared before Draw, because Draw is constructed with its address and has to
    // be destroyed first.
    TRDGraphicItemInfo Item;
    TRDMultiImagePrintInfo Draw;
};

TEST(RDPrintSplit, PictureIsCutIntoSlicesOfTheOfferedHeightAndNoneBelowTheMinimum)
{
    TSplitPicture picture(1000, 100);
    ASSERT_TRUE(picture.Draw.InitSplit(SameScale));
    EXPECT_TRUE(picture.Split(400));
    EXPECT_TRUE(picture.Split(400));
    // The last 200 cannot give 400 and keep 100 behind.
    EXPECT_FALSE(picture.Split(400));
    const std::vector<std::pair<int, int>> expected{{0, 400}, {400, 800}, {800, 1000}};
    EXPECT_EQ(picture.Slices(), expected);
    EXPECT_EQ(picture.Draw.PartsList.GetItem(1)->Height, 400);
    EXPECT_EQ(picture.Draw.PartsList.GetItem(2)->GetImageHeight(), 200);
}

TEST(RDPrintSplit, SpacingTravelsWithEverySlice)
{
    TSplitPicture picture(1000, 100, 5);
    ASSERT_TRUE(picture.Draw.InitSplit(SameScale));
    // Spacing counts above and below: 1000 + 2 * 5 = 1010.
    EXPECT_EQ(picture.Draw.PartsList.GetItem(0)->Height, 1010);
    // The offer includes the spacing, so 410 leaves 400 for picture rows; the remaining 600 rows
    // get their own 10 and make 610.
    ASSERT_TRUE(picture.Split(410));
    const std::vector<std::pair<int, int>> expected{{0, 400}, {400, 1000}};
    EXPECT_EQ(picture.Slices(), expected);
    EXPECT_EQ(picture.Draw.PartsList.GetItem(0)->Height, 410);
    EXPECT_EQ(picture.Draw.PartsList.GetItem(1)->Height, 610);
}

TEST(RDPrintSplit, RefusedOffersLeaveThePartsAsTheyAre)
{
    TSplitPicture picture(1000, 100);
    ASSERT_TRUE(picture.Draw.InitSplit(SameScale));
    // 950 would leave 50, less than the minimum of 100, and 99 is itself below it. The same
    // picture takes all four offers, so a refusal that changed the parts would show in the next
    // round too.
    for (int offer : {950, 99, 0, -20}) {
        SCOPED_TRACE(offer);
        EXPECT_FALSE(picture.Split(offer));
        const std::vector<std::pair<int, int>> whole{{0, 1000}};
        EXPECT_EQ(picture.Slices(), whole);
    }
}

TEST(RDPrintSplit, MinimumZeroNeverSplitsAndGetsAPlainDrawItem)
{
    TSplitPicture picture(1000, 0);
    EXPECT_FALSE(picture.Draw.InitSplit(SameScale));
    EXPECT_FALSE(picture.Draw.CanSplitFirst(400, SameScale, false, false, false));
    // A refusal, not the internal error that a picture with a minimum gives when split before
    // InitSplit.
    EXPECT_FALSE(picture.Split(400));
    TRDGraphicItemInfo plain(nullptr, SolidPicture(Qt::red, 10, 1000), TRDItemVAlign::ivaBaseline);
    auto drawItem = plain.CreatePrintDrawItem(nullptr, &SameScale);
    EXPECT_EQ(dynamic_cast<TRDMultiDrawItemInfo*>(drawItem.get()), nullptr);
}

TEST(RDPrintSplit, CanSplitFirstByOfferedHeight)
{
    struct Case {
        int Height, MinHeight, Offer;
        bool Expected;
    };
    const Case cases[] = {
        {1000, 100, 400, true},   // 600 stays for the next page
        {1000, 100, 950, false},  // 50 would stay: too little, and the whole does not fit
        {1000, 100, 1001, true},  // the whole picture fits
        {1000, 100, 99, false},   // below the minimum
        // Shorter than twice the minimum: only the whole picture may go.
        {150, 100, 120, false},
        {150, 100, 149, false},
        {150, 100, 151, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Height << "/" << c.MinHeight << " offer " << c.Offer);
        // InitSplit is not called here: CanSplitFirst answers from the item's heights before there
        // are parts.
        TSplitPicture picture(c.Height, c.MinHeight);
        EXPECT_EQ(picture.Draw.CanSplitFirst(c.Offer, SameScale, false, false, false), c.Expected);
    }
}

TEST(RDPrintSplit, SplittingWithoutPartsIsAnInternalError)
{
    TSplitPicture picture(1000, 100);
    try {
        picture.Split(400);
        // FAIL returns from the test instead of throwing, so the catch below sees only errors from
        // Split.
        FAIL() << "no error";
    } catch (const ERichDocError& e) {
        EXPECT_STREQ(e.what(), "Internal printing error");
    }
}

TEST(RDPrintSplit, SplitDrawItemKeepsTheSizeItWasMadeWith)
{
    TRDGraphicItemInfo item(nullptr, SolidPicture(Qt::red, 30, 200), TRDItemVAlign::ivaBaseline);
    // A minimum above zero is what makes CreatePrintDrawItem choose the split kind.
    item.MinHeightOnPage = 20;
    item.Spacing = 0;
    const TRDResolutionInfo printer{96, 96, 192, 192, 0};
    auto drawItem = item.CreatePrintDrawItem(nullptr, &printer);
    ASSERT_NE(dynamic_cast<TRDMultiImagePrintInfo*>(drawItem.get()), nullptr);
    drawItem->SetSize(1, 1);
    // From 96 to 192 dpi sizes double, 30 x 200 becoming 60 x 400, and SetSize(1, 1) must not
    // replace them.
    EXPECT_EQ(drawItem->Width, 60);
    EXPECT_EQ(drawItem->Height, 400);
}

}  // namespace
