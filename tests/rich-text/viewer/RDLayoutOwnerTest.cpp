// The layout of a document shown on a widget, through the viewer's host over
// it: controls and embedded controls placed in the client, words of documents
// that items hold, repaints reaching the widget.

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>
#include <QtWidgets/QWidget>

#include <string>
#include <utility>
#include <vector>

#include "RDLayoutTestItems.h"
#include "RDOwnedLayoutTestSupport.h"
#include "TestSupport.h"
#include "document/RDTextItems.h"
#include "items/RDControlItems.h"
#include "layout/CRDFData.h"

namespace {

class RDLayoutTest : public ::testing::Test {
protected:
    TLayoutSheet Sheet;
    TOwnedLayoutData Doc{&Sheet};
};

TEST_F(RDLayoutTest, ControlsArePlacedInClientCoordinatesAndLinksGetAreas)
{
    QWidget owner;
    QWidget child(&owner);
    Doc.ControlFlags |= cfJumpsActive;
    Doc.ClientWidth = 600;
    Doc.AddTextRawNoTag("ab", 0, 0);
    auto* picture = new TPlacedItem(&Doc);
    picture->Link = true;
    picture->ParaNo = -1;
    Doc.AddItem("", picture);
    Doc.VOffset = 3;
    Doc.Format();
    EXPECT_TRUE(picture->Places.empty());  // no owner: nothing to place
    Doc.Owner = &owner;
    Doc.Format();
    ASSERT_EQ(Doc.DrawItems.Count(), 2);
    const TRDDrawLineInfo* d = Doc.DrawItems[1];
    EXPECT_EQ(d->Left, 5 + 24);
    ASSERT_EQ(picture->Places.size(), 1u);
    EXPECT_EQ(picture->Places[0], std::make_pair(d->Left, d->Top - 3));
    ASSERT_EQ(Doc.PlacedReports.size(), 1u);
    EXPECT_EQ(Doc.PlacedReports[0], &Doc);
    ASSERT_EQ(Doc.JumpList.size(), 1u);
    EXPECT_EQ(Jumps(Doc)[0], Jump(0, 1, d->Left, d->Top, 30, 20));
    EXPECT_EQ(picture->JumpIndex, 0);
    // the item was asked for jump areas of its own where it stands
    ASSERT_FALSE(picture->JumpPlaces.empty());
    EXPECT_EQ(picture->JumpPlaces.back(), std::make_pair(d->Left, d->Top));

    Doc.ControlFlags |= cfNoControlPlacing;
    Doc.Format();
    EXPECT_EQ(picture->Places.size(), 1u);
}

TEST_F(RDLayoutTest, EmbeddedControlMovesToItsPlaceInTheClient)
{
    QWidget owner;
    owner.resize(600, 400);
    Doc.Owner = &owner;
    Doc.ClientWidth = 600;
    Doc.VOffset = 4;
    Doc.AddTextRawNoTag("ab", 0, 0);
    auto* edit = new QWidget;
    edit->resize(40, 20);
    auto* item = new TRDControlItemInfo(&Doc, edit, TRDItemVAlign::ivaBaseline);
    item->ParaNo = -1;
    Doc.AddItem("", item);
    ASSERT_EQ(edit->parentWidget(), &owner);
    Doc.Format();
    ASSERT_EQ(Doc.DrawItems.Count(), 2);
    const TRDDrawLineInfo* d = Doc.DrawItems[1];
    EXPECT_EQ(edit->pos(), QPoint(d->Left + item->Spacing, d->Top - 4 + item->Spacing));
}

TEST_F(RDLayoutTest, WordsInADocumentHeldByAnItem)
{
    QWidget owner;
    TOwnedLayoutData inner(&Sheet);
    inner.ClientWidth = 600;
    inner.AddTextRawNoTag("ab cd", 0, 0);
    inner.Format();
    struct THolder : TPlacedItem {
        using TPlacedItem::TPlacedItem;
        int GetWidthEx() const override { return 100; }
        int GetHeightEx() const override { return 40; }
        TCustomRDData* Inner = nullptr;
        std::vector<std::pair<int, int>> Asked;
        int Updates = 0;
        TCustomRDData* GetActiveSubDocumentAt(int x, int y) override
        {
            Asked.emplace_back(x, y);
            return Inner;
        }
        bool UpdateSubCoords() override
        {
            ++Updates;
            return true;
        }
    };
    TOwnedLayoutData outer(&Sheet);
    outer.Owner = &owner;
    outer.ClientWidth = 600;
    outer.AddTextRawNoTag("zz", 0, 0);
    auto* holder = new THolder(&outer);
    holder->ParaNo = -1;
    holder->Inner = &inner;
    outer.AddItem("", holder);
    outer.VOffset = 2;
    outer.Format();
    const TRDDrawLineInfo* h = outer.DrawItems[1];
    const int hx = h->Left, hy = h->Top - outer.VOffset;  // the holder in client coordinates
    // the nested document turns the outer client's points into its own
    inner.HOffset = -hx;
    inner.VOffset = -hy;
    QByteArray word;
    TCustomRDFormattedData* data = nullptr;
    int start = 0, item = 0, style = 0;
    ASSERT_TRUE(outer.GetWordAt(word, hx + 5 + 12 + 3, data, start, item, style, hy + 8));
    EXPECT_EQ(holder->Asked.back(), std::make_pair(5 + 12 + 3, 8));
    EXPECT_EQ(holder->Updates, 1);
    EXPECT_EQ(data, &inner);
    EXPECT_EQ(word, "ab");
    EXPECT_EQ(std::make_tuple(start, item, style), std::make_tuple(1, 0, 0));
    ASSERT_TRUE(outer.GetWordAt(word, hx + 5 + 12 * 4 + 3, data, start, item, style, hy + 8));
    EXPECT_EQ(word, "cd");
    EXPECT_EQ(start, 4);
    // nothing of the nested document at the point
    EXPECT_FALSE(outer.GetWordAt(word, hx + 2, data, start, item, style, hy + 2));
    EXPECT_EQ(data, &inner);
    EXPECT_EQ(item, -1);

    // an in-place editor: its document takes points of its own control
    QWidget editor(&owner);
    editor.move(hx, hy);
    inner.Owner = &editor;
    inner.HOffset = inner.VOffset = 0;
    ASSERT_TRUE(outer.GetWordAt(word, hx + 5 + 12 * 4 + 3, data, start, item, style, hy + 8));
    EXPECT_EQ(data, &inner);
    EXPECT_EQ(word, "cd");

    // an item without a document at the point answers itself
    holder->Inner = nullptr;
    ASSERT_TRUE(outer.GetWordAt(word, hx + 3, data, start, item, style, hy + 3));
    EXPECT_EQ(data, &outer);
    EXPECT_EQ(std::make_pair(item, style), std::make_pair(1, -20));
}

TEST_F(RDLayoutTest, RepaintRequestsReachTheOwningControl)
{
    Doc.AddTextRawNoTag("aaa bbb ccc", 0, 0);
    Doc.Format();
    Doc.HOffset = 2;
    Doc.VOffset = 20;
    Doc.Invalidated.clear();
    Doc.InvalidateDrawItem(1, 3);
    ASSERT_EQ(Doc.Invalidated.size(), 1u);
    const TRDDrawLineInfo* d = Doc.DrawItems[1];
    EXPECT_EQ(Doc.Invalidated[0], QRect(d->Left - 2 - 3, d->Top - 20 - 3, d->Width + 6, d->Height + 6));
    Doc.InvalidateDrawItem(5, 0);  // no such draw item
    Doc.InvalidateDrawItem(-1, 0);
    EXPECT_EQ(Doc.Invalidated.size(), 1u);

    Doc.InvalidateControl();  // no control: nothing
    Doc.RefreshControl();
    QWidget owner;
    owner.setAttribute(Qt::WA_DontShowOnScreen);
    owner.resize(200, 100);
    owner.show();
    QCoreApplication::sendPostedEvents();
    TPaintCounter counter;
    owner.installEventFilter(&counter);
    Doc.Owner = &owner;
    // Both are painted with the window's next repaint, once the event that
    // asked for them has done its work: never twice within one event.
    Doc.RefreshControl();
    Doc.UpdateControl();
    EXPECT_EQ(counter.Count, 0);
    QCoreApplication::sendPostedEvents(&owner, QEvent::UpdateRequest);
    EXPECT_EQ(counter.Count, 1);
    Doc.InvalidateControl();
    EXPECT_EQ(counter.Count, 1);
    QCoreApplication::sendPostedEvents(&owner, QEvent::UpdateRequest);
    EXPECT_EQ(counter.Count, 2);
}

} // namespace
