/*
 * Checks how a viewer makes its document, keeps its scroll position when its window is made again,
 * and works with documents held inside items. The helper THolderItem carries a TSubDoc: the viewer
 * goes down into it through MoveFocus and EnumSubDocuments, and the TSubDoc leads back up through
 * its parent and holder. The focus and spelling tests build an outer document around such a
 * holder, lay it out, and then follow the walk in and out again.
 */
#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QEventLoop>
#include <QtWidgets/QApplication>

#include <memory>

#include "RDLayoutTestSupport.h"
#include "viewer/RDLiveSpell.h"
#include "RDViewerTestControls.h"
#include "styles/RDStyle.h"

// The viewer's document kind and its scroll position over a new window.

namespace {

// Adds nothing to its base; it exists so that a dynamic_cast can tell which factory made the
// document.
class TOwnData : public TRichDocRDData {
public:
    using TRichDocRDData::TRichDocRDData;
};

// A control that supplies its own kind of document, as the editor does.
class TOwnDocViewer : public TTestRichDoc {
public:
    using TTestRichDoc::TTestRichDoc;

protected:
    // A call from a base class constructor would not reach this override, so the document has to
    // be made later than that for the viewer to get a TOwnData.
    std::unique_ptr<TRichDocRDData> CreateDocumentData() override { return std::make_unique<TOwnData>(this); }
};

class TArialSheet : public TRDStyle {
public:
    TArialSheet() { TextStyles().Items(0)->FontName = QStringLiteral("Arial"); }
};

// An item that takes the keyboard focus.
class TFocusItem : public TRDRectItemInfo {
public:
    explicit TFocusItem(TCustomRDData* data) : TRDRectItemInfo(data) { StyleNo = -21; }
    TCustomRDItemInfo* CreateSameClass(TCustomRDData* data) const override { return new TFocusItem(data); }
    int GetWidthEx() const override { return 10; }
    int GetHeightEx() const override { return 10; }
    bool GetBoolValueEx(int id, const TRDStyle* sheet) const override
    {
        // Id 3 is the question THolderItem::MoveFocus asks to find items that take the focus. It
        // is answered before the sheet is used, so a null sheet does no harm here.
        return id == 3 || TRDRectItemInfo::GetBoolValueEx(id, sheet);
    }
};

class THolderItem;

// The document an item holds.
class TSubDoc : public TLayoutData {
public:
    TSubDoc(TRDStyle* sheet, TCustomRDData* parent, THolderItem* holder)
        : TLayoutData(sheet), Parent(parent), Holder(holder)
    {
    }
    TCustomRDData* Parent;
    THolderItem* Holder;
    TCustomRDData* GetAbsoluteParentData() override { return Parent; }
    void GetParentInfo(int& parentItemNo, std::unique_ptr<TRDLocation>& location) override;
};

// An item holding one document whose focusable items take the focus in turn.
class THolderItem : public TRDRectItemInfo {
public:
    // Sub gets this while the holder is still being built. That works because TSubDoc only stores
    // the pointer and uses it later, in GetParentInfo.
    THolderItem(TCustomRDData* data, TRDStyle* sheet) : TRDRectItemInfo(data), Sub(sheet, data, this)
    {
        StyleNo = -22;
    }
    TCustomRDItemInfo* CreateSameClass(TCustomRDData* data) const override { return nullptr; }
    int GetWidthEx() const override { return 40; }
    int GetHeightEx() const override { return 20; }
    TSubDoc Sub;
    // Index in Sub of the item that has the focus, or -1 when the focus is not inside this holder.
    int Inner = -1;
    bool MoveFocus(bool goForward, TCustomRDData*& topData, int& topItemNo) override
    {
        // Starts next to the focused inner item, or at the near end when there is none. With
        // focusable items 0 and 2 around a text, going forward gives 0, then 2, then false; going
        // backward from -1 starts at 2.
        for (int i = goForward ? Inner + 1 : (Inner < 0 ? Sub.ItemCount() - 1 : Inner - 1);
             i >= 0 && i < Sub.ItemCount(); i += goForward ? 1 : -1)
            if (Sub.ItemAt(i)->GetBoolValueEx(3, nullptr)) {
                Inner = i;
                topData = &Sub;
                topItemNo = i;
                return true;
            }
        // Forgetting the place lets the next entry start from either end again. False tells the
        // caller to go on past the holder.
        Inner = -1;
        return false;
    }
    void ClearFocus() override {}
    TCustomRDData* EnumSubDocuments(std::unique_ptr<TRDStoreSubRDData>& store, int position) const override
    {
        // Positions 0 and 1 ask for the first and last document, which are the same one here. Any
        // other position, such as a step to the next, gets null and an empty store, which ends the
        // walk.
        if (position == 0 || position == 1) {
            store = std::make_unique<TRDStoreSubRDData>();
            return const_cast<TSubDoc*>(&Sub);
        }
        store.reset();
        return nullptr;
    }
};

// Defined down here because passing Holder to IndexOfItem needs the complete THolderItem. The
// index is looked up on each call, so it stays right when items are added before the holder.
void TSubDoc::GetParentInfo(int& parentItemNo, std::unique_ptr<TRDLocation>& location)
{
    parentItemNo = Parent->IndexOfItem(Holder);
    location.reset();
}

} // namespace

TEST(ViewerDocumentTest, DerivedControlSuppliesItsDocument)
{
    TArialSheet sheet;
    TOwnDocViewer v;
    v.SetStyle(&sheet);
    v.SetBorderStyle(TBorderStyle::bsNone);
    v.show();
    ASSERT_NE(dynamic_cast<TOwnData*>(v.DocumentData()), nullptr);
    v.AddTextInNewParagraph(QStringLiteral("text"), 0, 0);
    v.FormatDocument();
    EXPECT_EQ(v.DocumentData()->DrawItems.Count(), 1);
    TTestRichDoc plain;
    EXPECT_EQ(dynamic_cast<TOwnData*>(plain.DocumentData()), nullptr);
}

// A new window (a border or direction change) keeps the scroll position of
// a document; an empty one starts at the top.
TEST(ViewerDocumentTest, NewWindowKeepsTheScrollPosition)
{
    TArialSheet sheet;
    TTestRichDoc v;
    v.SetStyle(&sheet);
    v.resize(200, 150);
    v.show();
    for (int i = 0; i < 200; ++i)
        v.AddTextInNewParagraph(QStringLiteral("line %1").arg(i), 0, 0);
    v.FormatDocument();
    v.SetVPos(40, false);
    // Makes sure that 200 lines in a view 150 pixels high are enough to reach 40; a position
    // already cut down would make the checks below meaningless.
    ASSERT_EQ(v.VPos, 40);
    v.SetBorderStyle(TBorderStyle::bsNone);
    EXPECT_EQ(v.VPos, 40);
    v.RecreateWnd();
    EXPECT_EQ(v.VPos, 40);
    v.ClearDocument();
    v.RecreateWnd();
    EXPECT_EQ(v.VPos, 0);
    EXPECT_EQ(v.HPos, 0);
}

// Tab navigation goes into the focusable items of a document held by an
// item, one after the other, then on past the holder; backwards likewise.
TEST(ViewerDocumentTest, FocusMovesIntoDocumentsHeldByItems)
{
    TArialSheet sheet;
    TTestRichDoc v;
    v.SetStyle(&sheet);
    v.show();
    TRichDocRDData& data = *v.DocumentData();
    v.AddTextInNewParagraph(QStringLiteral("before"), 0, 0);
    // The outer document becomes text 0, holder 1 and focus item 2; the inner one becomes focus
    // item 0, text 1 and focus item 2.
    auto* holder = new THolderItem(&data, &sheet);
    data.AddItem("", holder);
    holder->Sub.AddItem("", new TFocusItem(&holder->Sub));
    holder->Sub.AddTextRawNoTag("text", 0, 0);
    holder->Sub.AddItem("", new TFocusItem(&holder->Sub));
    data.AddItem("", new TFocusItem(&data));
    v.FormatDocument();

    // False means forward here, the opposite of the goForward argument of THolderItem::MoveFocus.
    data.MoveFocus(false, nullptr);
    EXPECT_EQ(data.FocusedItemData, &holder->Sub);
    EXPECT_EQ(data.FocusedItemNo, 0);
    // Two fields share this name. The qualified one gives the holder's index in the outer
    // document, 1, while the plain one counts within FocusedItemData.
    EXPECT_EQ(data.TCustomRDFormattedData::FocusedItemNo, 1);
    data.MoveFocus(false, &v);
    EXPECT_EQ(data.FocusedItemData, &holder->Sub);
    EXPECT_EQ(data.FocusedItemNo, 2);
    data.MoveFocus(false, &v);
    EXPECT_EQ(data.FocusedItemData, &data);
    EXPECT_EQ(data.FocusedItemNo, 2);
    // Going back enters the holder from behind. Its Inner was reset to -1 on the way out, so the
    // last inner item, 2, comes first.
    data.MoveFocus(true, &v);
    EXPECT_EQ(data.FocusedItemData, &holder->Sub);
    EXPECT_EQ(data.FocusedItemNo, 2);
}

// Live spelling walks into the documents items hold and back out.
TEST(ViewerDocumentTest, LiveSpellingWalksHeldDocuments)
{
    TArialSheet sheet;
    TTestRichDoc v;
    v.SetStyle(&sheet);
    v.show();
    v.OnSpellingCheck = [](TCustomRichDoc*, const QString& word, int, bool& misspelled) {
        misspelled = word == QStringLiteral("teh");
    };
    TRichDocRDData& data = *v.DocumentData();
    v.AddTextInNewParagraph(QStringLiteral("teh one"), 0, 0);
    auto* holder = new THolderItem(&data, &sheet);
    data.AddItem("", holder);
    holder->Sub.AddTextRawNoTag("in teh box", 0, 0);
    v.AddTextInNewParagraph(QStringLiteral("last teh"), 0, 0);
    v.FormatDocument();
    v.StartLiveSpelling();
    // Spelling runs along with the event loop, so the results can be checked only after it has
    // reached the end of the document once. Waiting for events avoids a busy loop.
    while (v.SpellingThread()->EndOfDocumentCount() == 0)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    ASSERT_TRUE(holder->Sub.ItemAt(0)->WordPainters);
    // Offsets count from 1: in "in teh box" the marked word starts at character 4, and in "last
    // teh" at character 6.
    EXPECT_EQ(holder->Sub.ItemAt(0)->WordPainters->PainterAt(0)->StartOffset, 4);
    ASSERT_TRUE(data.ItemAt(0)->WordPainters);
    ASSERT_TRUE(data.ItemAt(2)->WordPainters);
    EXPECT_EQ(data.ItemAt(2)->WordPainters->PainterAt(0)->StartOffset, 6);
    v.StopLiveSpelling();
    // Stopping must clear the marks in held documents too, not just in the outer one.
    EXPECT_FALSE(holder->Sub.ItemAt(0)->WordPainters);
}
