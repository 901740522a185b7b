// The document model, its items, checkpoints, positions, joining and text output.

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include "RDDocTestSupport.h"
#include "items/RDPictureItems.h"
#include "document/RDTextItems.h"

namespace {

// Sheet is declared before Doc because Doc is built with a pointer to it and, being destroyed
// first, never outlives it.
class RDDocumentTest : public ::testing::Test {
protected:
    RDDocumentTest() { Sheet.ParaStyles()[0]->DefStyleNo = -1; }
    TTestStyleSheet Sheet;
    TTestRDData Doc{&Sheet};

    // Writes the items as one string, each with a sign for how it begins: | a new paragraph, / a
    // new line within the paragraph, + the same line. The paragraph is asked about first, so its
    // start is not shown as a mere line break.
    QByteArray Texts() const
    {
        QByteArray s;
        for (int i = 0; i < Doc.ItemCount(); ++i)
            s += (Doc.StartsParagraph(i) ? "|" : Doc.StartsNewLine(i) ? "/" : "+") + Doc.TextOfItem(i);
        return s;
    }
};

// Two makers of different classes, needed to tell a repeated registration from a conflicting one.
TCustomRDItemInfo* MakeLabelLike(TCustomRDData* d) { return new TRDTabItemInfo(d); }
TCustomRDItemInfo* MakeOther(TCustomRDData* d) { return new TRDBreakItemInfo(d); }

TEST_F(RDDocumentTest, AddItemPlacesParagraphs)
{
    // Paragraph -1 means "go on", but an empty document has nothing to continue, so the first item
    // opens a paragraph.
    Doc.AddTextRawNoTag("a", 0, -1);
    EXPECT_TRUE(Doc.StartsParagraph(0));
    EXPECT_EQ(Doc.ParaOfItem(0), 0);
    Doc.AddTextRawNoTag("b", 0, -1);
    EXPECT_FALSE(Doc.StartsNewLine(1));
    // The break takes a full line, so it opens a paragraph of its own.
    auto line = std::make_unique<TRDBreakItemInfo>(&Doc);
    line->StyleNo = BreakStyleNo;
    line->ParaNo = 0;
    Doc.AddItem(QByteArray(), line.release());
    EXPECT_TRUE(Doc.StartsParagraph(2));
    // After a full-line item -1 cannot continue: a new paragraph.
    Doc.AddTextRawNoTag("c", 0, -1);
    EXPECT_TRUE(Doc.StartsParagraph(3));
    // With new paragraphs disallowed, a paragraph number that would open one starts a new line
    // instead.
    Doc.SetAllowNewPara(false);
    Doc.AddTextRawNoTag("d", 0, 1);
    EXPECT_TRUE(Doc.StartsNewLine(4));
    EXPECT_FALSE(Doc.StartsParagraph(4));
    // Offsets: a text item runs 1..length+1, a non-text item 0..1.
    EXPECT_EQ(Doc.StartOffsetOf(2), 0);
    EXPECT_EQ(Doc.EndOffsetOf(2), 1);
    // "a" has length 1, so its end offset is 2, the position behind the character.
    EXPECT_EQ(Doc.EndOffsetOf(0), 2);
}

TEST_F(RDDocumentTest, EmptyTextItemHasOneOffset)
{
    // The text range 1..length+1 shrinks to the single offset 1 when the length is 0.
    Doc.AddTextRawNoTag("", 0, 0);
    EXPECT_EQ(Doc.StartOffsetOf(0), 1);
    EXPECT_EQ(Doc.EndOffsetOf(0), 1);
    EXPECT_EQ(Doc.ItemLengthOf(0), 0);
}

TEST_F(RDDocumentTest, SplittingEngine)
{
    // Expected uses | for a paragraph start and + for an item that continues one. Spaces goes into
    // the sheet's SpacesInTab before the text is split.
    struct Case {
        QByteArray Text;
        int Spaces;
        QByteArray Expected;
    } cases[] = {
        {"x\r\ny", 8, "|x|y"},
        {"x\n\ry", 8, "|x|y"},
        {"x\r\ry", 8, "|x||y"},
        {"x\r\n", 8, "|x|"},
        {"x\ty", 0, "|x+\t+y"},
        {"x\ty", 4, "|x    y"},
        {"x\x0By", 8, "|x\x0By"},
    };
    // CR LF and LF CR each count as one break, while CR CR counts as two and leaves an empty
    // paragraph between them. A break at the very end leaves an empty last paragraph. A tab
    // becomes an item of its own when SpacesInTab is 0, otherwise that many spaces. A vertical tab
    // stays in the text.
    for (const Case& c : cases) {
        TTestRDData doc(&Sheet);
        // The sheet is shared by the cases, so each one sets its own value.
        Sheet.SpacesInTab = c.Spaces;
        ASSERT_TRUE(doc.AddMultilineText(c.Text, 0, 0, 0, TRDTag()));
        QByteArray s;
        for (int i = 0; i < doc.ItemCount(); ++i)
            s += (doc.StartsParagraph(i) ? "|" : "+")
                 + (doc.ItemAt(i)->StyleNo == -12 ? QByteArray("\t") : doc.TextOfItem(i));
        EXPECT_EQ(s, c.Expected) << c.Text.toHex().constData();
    }
}

TEST_F(RDDocumentTest, FormFeedBreaksThePage)
{
    // The form feed is not kept as text: it splits the string in two and marks the second part.
    ASSERT_TRUE(Doc.AddMultilineText("a\fb", 0, 0, 0, TRDTag()));
    ASSERT_EQ(Doc.ItemCount(), 2);
    EXPECT_TRUE(Doc.BreaksPageBeforeItem(1));
    // Two items allow the indexes 0 and 1. The first index past the end and a negative one are
    // both refused with an exception.
    EXPECT_THROW(Doc.BreaksPageBeforeItem(2), ERichDocError);
    EXPECT_THROW(Doc.SetBreaksPageBefore(-1, true), ERichDocError);
}

TEST_F(RDDocumentTest, OneParagraphAndStringTagsPerItem)
{
    // String tags are an option of the document, set before the first tagged item is added.
    Doc.Options = rdoTagsArePChars;
    ASSERT_TRUE(Doc.AddTextLines("a\rb\rc", 0, 0, 0, true, false, TRDTag::FromString("t")));
    // Kept in one paragraph, the parts are split by line breaks, so the second and third begin
    // with / and not |.
    EXPECT_EQ(Texts(), QByteArray("|a/b/c"));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(*Doc.TagOfItem(i).Str, QByteArray("t"));
    // The one-paragraph mode does not stay on for the text added next.
    EXPECT_TRUE(Doc.AllowNewPara);
}

TEST_F(RDDocumentTest, ConvertedTextFollowsUnicodeStyle)
{
    Sheet.TextStyles()[1]->Unicode = true;
    // D6 D0 is 中 in GBK, U+4E2D, stored low byte first as 2D 4E because style 1 is Unicode. The
    // length is 1 character although the text has two bytes.
    Doc.AddTextConverted("\xd6\xd0", 1, 0, TRDTag());
    EXPECT_EQ(Doc.TextOfItem(0), QByteArray("\x2d\x4e"));
    EXPECT_TRUE(Doc.ItemOptionsOf(0) & rdioUnicode);
    EXPECT_EQ(Doc.ItemTextAsAnsi(0), QByteArray("\xd6\xd0"));
    EXPECT_EQ(Doc.ItemLengthOf(0), 1);
    // MaxInt takes the paragraph style's default text style.
    Sheet.ParaStyles()[1]->DefStyleNo = 1;
    // A negative style number is stored as RDMaxInt, and the style is then found through paragraph
    // style 1. That style is Unicode, so the text is converted here too.
    Doc.AddTextConverted("\xd6\xd0", -5, 1, TRDTag());
    EXPECT_EQ(Doc.ItemAt(1)->StyleNo, RDMaxInt);
    EXPECT_EQ(Doc.EffectiveStyleOfItem(1), 1);
    EXPECT_EQ(Doc.TextOfItem(1), QByteArray("\x2d\x4e"));
}

TEST_F(RDDocumentTest, DoubleByteCharactersStepWhole)
{
    // 中a文 in GBK: D6 D0 61 CE C4; a trail byte equal to a delimiter.
    const QByteArray gbk("\xd6\xd0" "a\xce\xc4", 5);
    // Positions count bytes from 1: the first character takes 1 and 2, "a" is at 3, the last
    // character takes 4 and 5, and 6 is the end. A step must never stop at 2 or 5, inside a
    // character.
    Doc.AddTextRawNoTag(gbk, 0, 0);
    EXPECT_EQ(Doc.NextCharPos(gbk, 0, 1), 3);
    EXPECT_EQ(Doc.NextCharPos(gbk, 0, 3), 4);
    EXPECT_EQ(Doc.PrevCharPos(gbk, 0, 6), 4);
    EXPECT_EQ(Doc.PrevCharPos(gbk, 0, 4), 3);
    EXPECT_EQ(Doc.PrevCharPos(gbk, 0, 3), 1);
    const QByteArray trailIsDelimiter("\x81\x5c", 2);  // 乗-like pair whose trail is '\'
    Doc.AddTextRawNoTag(trailIsDelimiter, 0, 0);
    // Byte 2 has the value of a backslash but is the second half of a pair, so a bytewise look
    // would wrongly break the word here.
    EXPECT_FALSE(Doc.IsDelimiterAt(trailIsDelimiter, 2, 0, 1));
    EXPECT_TRUE(Doc.IsDelimiterAt(QByteArray("a b"), 2, 0, -1));
    // A surrogate pair in UTF-16 steps as one.
    Sheet.TextStyles()[1]->Unicode = true;
    // Four UTF-16 units: x at 1, the pair at 2 and 3, y at 4. Positions count units, not bytes, in
    // a Unicode style.
    const QString emoji = QStringLiteral("x\U0001F600y");
    // The size is doubled because the document stores UTF-16 as raw bytes, two for each unit.
    const QByteArray utf16(reinterpret_cast<const char*>(emoji.utf16()), emoji.size() * 2);
    Doc.AddTextRawNoTag(utf16, 1, 0);
    EXPECT_EQ(Doc.NextCharPos(utf16, 2, 2), 4);
    EXPECT_EQ(Doc.PrevCharPos(utf16, 2, 4), 2);
}

TEST_F(RDDocumentTest, MarkerKeepsItsParagraphAndBreak)
{
    RegisterRDItemType(-11 - 100, &MakeOther);  // a free number is accepted
    auto marker = std::make_unique<TRDTabItemInfo>(&Doc);
    // A tab item given the marker's number is enough here; the document goes by StyleNo, so no
    // numbered list is needed.
    marker->StyleNo = MarkerStyleNo;
    marker->SetBreaksPageBefore(true);
    Doc.AddItem(QByteArray(), marker.release());
    Doc.AddTextRawNoTag("p", 0, 0);
    // The marker's paragraph got an empty text item before the new paragraph.
    ASSERT_EQ(Doc.ItemCount(), 3);
    EXPECT_FALSE(Doc.StartsNewLine(1));
    // The break set on the marker is reported for the empty text behind it as well as for the
    // marker itself.
    EXPECT_TRUE(Doc.BreaksPageBeforeItem(1));
    EXPECT_TRUE(Doc.BreaksPageBeforeItem(0));
}

TEST_F(RDDocumentTest, RegistryAndCopies)
{
    // The suite's own numbers are refused, whether they belong to an item, as -10 does, or to
    // none, as -9 does.
    EXPECT_THROW(RegisterRDItemType(-10, &MakeLabelLike), ERichDocError);
    EXPECT_THROW(RegisterRDItemType(-9, &MakeLabelLike), ERichDocError);
    RegisterRDItemType(-300, &MakeLabelLike);
    // Registering the same number with the same maker again is harmless; a different maker for it
    // is an error.
    RegisterRDItemType(-300, &MakeLabelLike);
    EXPECT_THROW(RegisterRDItemType(-300, &MakeOther), ERichDocError);
    // -7 and -2 have no item class and -299 was not registered. Each gives null, not an exception,
    // so callers must check the result.
    EXPECT_EQ(CreateItemByStyleNo(-7, &Doc), nullptr);
    EXPECT_EQ(CreateItemByStyleNo(-2, &Doc), nullptr);
    EXPECT_EQ(CreateItemByStyleNo(-299, &Doc), nullptr);
    // A number from 0 up is a text style, so it yields a text item of that style.
    auto text = CreateItemByStyleNo(5, &Doc);
    ASSERT_NE(dynamic_cast<TRDTextItemInfo*>(text.get()), nullptr);
    EXPECT_EQ(text->StyleNo, 5);
    // The maker returns a tab item, yet the item carries the number asked for, -300, and not the
    // tab's -12.
    EXPECT_EQ(CreateItemByStyleNo(-300, &Doc)->StyleNo, -300);

    Doc.Options = rdoTagsArePChars;
    auto line = CreateItemByStyleNo(-1, &Doc);
    static_cast<TRDBreakItemInfo*>(line.get())->LineWidth = 3;
    line->Tag = TRDTag::FromString("tag");
    line->Hint = QStringLiteral("h");
    // Tag and hint are shared by all kinds while LineWidth belongs to the break, so a copy has to
    // carry both the common and the class's own fields. The tag is compared by content, through
    // its pointer.
    auto copy = CreateItemCopy(*line, &Doc, false);
    EXPECT_EQ(static_cast<TRDBreakItemInfo*>(copy.get())->LineWidth, 3);
    EXPECT_EQ(*copy->Tag.Str, QByteArray("tag"));
    EXPECT_EQ(copy->Hint, QStringLiteral("h"));
    EXPECT_EQ(copy->StyleNo, -1);
}

// A document makes the suite's kinds by their number, of the suite's own
// classes; the suite's numbers are not the registry's to give.
TEST_F(RDDocumentTest, SuiteKindsAreMadeByTheirNumber)
{
    // IsKind tests the class of the item made for StyleNo. For pictures, bullets and hotspots it
    // compares typeid, because a dynamic_cast would also accept a derived class.
    struct TKindCase {
        int StyleNo;
        bool (*IsKind)(const TCustomRDItemInfo*);
    };
    const TKindCase cases[] = {
        {-1, [](const TCustomRDItemInfo* i) { return dynamic_cast<const TRDBreakItemInfo*>(i) != nullptr; }},
        {-12, [](const TCustomRDItemInfo* i) { return dynamic_cast<const TRDTabItemInfo*>(i) != nullptr; }},
        {-3, [](const TCustomRDItemInfo* i) { return typeid(*i) == typeid(TRDGraphicItemInfo); }},
        {-10, [](const TCustomRDItemInfo* i) { return typeid(*i) == typeid(TRDHotGraphicItemInfo); }},
        {-6, [](const TCustomRDItemInfo* i) { return typeid(*i) == typeid(TRDBulletItemInfo); }},
        {-4, [](const TCustomRDItemInfo* i) { return typeid(*i) == typeid(TRDHotspotItemInfo); }},
    };
    for (const TKindCase& c : cases) {
        auto item = CreateItemByStyleNo(c.StyleNo, &Doc);
        ASSERT_NE(item, nullptr) << c.StyleNo;
        EXPECT_TRUE(c.IsKind(item.get())) << c.StyleNo;
        EXPECT_EQ(item->StyleNo, c.StyleNo);
        // A copy is of the same class.
        const auto copy = CreateItemCopy(*item, &Doc, false);
        ASSERT_NE(copy, nullptr);
        // typeid evaluates an operand of polymorphic type, so it is given plain references here
        // rather than a smart pointer's operator call.
        const TCustomRDItemInfo& copied = *copy;
        const TCustomRDItemInfo& original = *item;
        EXPECT_EQ(typeid(copied), typeid(original)) << c.StyleNo;
    }
    for (int records : {-2, -7, -8, -9})
        EXPECT_EQ(CreateItemByStyleNo(records, &Doc), nullptr) << records;
    // Every number of the suite is refused to the registry, whatever the
    // class; a document's own kinds are made without one.
    for (const TRDItemKind kind : SuiteItemKindNumbers) {
        // Item kinds have to stay below zero, since numbers from 0 up are text styles.
        EXPECT_LT(kind, 0);
        EXPECT_THROW(RegisterRDItemType(kind, &MakeOther), ERichDocError) << kind;
    }
    // Even the suite's own class for -10 is refused: the number decides, not the maker.
    EXPECT_THROW(RegisterRDItemType(-10, &NewRDItem<TRDHotGraphicItemInfo>), ERichDocError);
    // A tab can be made without a document, but a hot picture cannot and comes back as null.
    EXPECT_NE(CreateItemByStyleNo(-12, nullptr), nullptr);
    EXPECT_EQ(CreateItemByStyleNo(-10, nullptr), nullptr);
    const auto hot = CreateItemByStyleNo(-10, &Doc);
    ASSERT_NE(hot, nullptr);
    const TCustomRDItemInfo& hotItem = *hot;
    EXPECT_EQ(typeid(hotItem), typeid(TRDHotGraphicItemInfo));
}

// Notes what a style conversion passes in. The fields start at -1 and false, so the values 0 and
// true seen later can only come from the call.
class TConvertingItem : public TRDRectItemInfo {
public:
    using TRDRectItemInfo::TRDRectItemInfo;
    // Must return this class and not the base, or a copy would lose the overridden conversion.
    TCustomRDItemInfo* CreateSameClass(TCustomRDData* d) const override { return new TConvertingItem(d); }
    int UserData = -1, Mode = -1;
    bool Recursive = false;
    void ApplyStyleConversion(int userData, int mode, bool recursive) override
    {
        UserData = userData;
        Mode = mode;
        Recursive = recursive;
    }
};

// What the base answers to the layout, the editor and the exports.
TEST_F(RDDocumentTest, BaseSlotsAnswerTheirDefaults)
{
    TConvertingItem item(&Doc);
    item.Hint = QStringLiteral("提示");
    EXPECT_EQ(item.GetPageBreakOffset(7), 7);
    // Without a style sheet the cursor is crJump; with one, the sheet's JumpCursor is used.
    EXPECT_EQ(item.GetJumpCursor(nullptr), crJump);
    Sheet.JumpCursor = 5;
    EXPECT_EQ(item.GetJumpCursor(&Sheet), 5);
    EXPECT_EQ(item.GetGraphic(), nullptr);
    QImage bitmap(4, 4, QImage::Format_RGB32);
    EXPECT_FALSE(item.PrintToBitmap(bitmap, false, &Doc, TRDItemPrintInfo{}));
    TRDHTMLImageContext html;
    EXPECT_TRUE(item.SaveToHTML(&Doc, 0, html).isEmpty());
    TRDRTFExportContext rtf;
    EXPECT_TRUE(item.SaveRTF(&Doc, 0, rtf).isEmpty());
    EXPECT_FALSE(item.HasSelectionInside());
    EXPECT_FALSE(item.CanDeleteSelectionInside());
    EXPECT_FALSE(item.ExecuteInside(1, 0));
    TCustomRDData* top = nullptr;
    int topItem = 3;
    // A refused focus move must leave the caller's item index as it was, here 3.
    EXPECT_FALSE(item.MoveFocus(true, top, topItem));
    EXPECT_EQ(topItem, 3);
    std::unique_ptr<TRDStoreSubRDData> store;
    // Null with an empty store says that there are no nested documents to walk.
    EXPECT_EQ(item.EnumSubDocuments(store, 2), nullptr);
    EXPECT_EQ(store, nullptr);
    EXPECT_EQ(TRDStoreSubRDData().Duplicate(), nullptr);
    EXPECT_EQ(TRDMultiDrawItemPart().GetPartPosition(), -1);
    // The editor's default conversion goes through the item's own.
    item.ApplyStyleConversionDefault(&Doc, 0, 42);
    EXPECT_EQ(item.UserData, 42);
    EXPECT_EQ(item.Mode, 0);
    EXPECT_TRUE(item.Recursive);
    // Hints show only when the options ask for them.
    EXPECT_FALSE(item.MouseMove(1, 1, 0, &Doc));
    EXPECT_TRUE(Doc.ShownHint.isEmpty());
    Doc.Options = rdoShowItemHints;
    EXPECT_FALSE(item.MouseMove(1, 1, 0, &Doc));
    EXPECT_EQ(Doc.ShownHint, QStringLiteral("提示"));
}

// The break and the tab answer the export slots as their own writers do.
TEST_F(RDDocumentTest, BreakAndTabAnswerTheExportSlots)
{
    TRDBreakItemInfo line(&Doc);
    line.LineWidth = 2;
    line.Color = 0x0000FF;
    TRDHTMLImageContext html;
    html.CSS = true;
    // The CSS flag of the context has to reach the item's own writer as its last argument,
    // otherwise the two outputs differ.
    EXPECT_EQ(line.SaveToHTML(&Doc, 0, html), line.SaveToHTML(&Sheet, 0, true));
    TRDColorList colors;
    // The colour table is filled before any RTF is written, because the writer looks the line's
    // colour up in it.
    line.FillRTFTables(colors, nullptr, &Doc);
    EXPECT_EQ(colors.Count(), 1);
    TRDRTFExportContext rtf;
    rtf.Colors = &colors;
    rtf.Level = 1;
    // The slot must pass on the table and the level from the context; level 1 is given on both
    // sides.
    EXPECT_EQ(line.SaveRTF(&Doc, 0, rtf), line.SaveRTF(15.0, colors, 1));
    TRDTabItemInfo tab(&Doc);
    EXPECT_EQ(tab.SaveRTF(&Doc, 0, rtf), QByteArray("\\tab "));
    EXPECT_EQ(tab.SaveToHTML(&Doc, 0, html), tab.SaveToHTML(&Sheet));
}

TEST_F(RDDocumentTest, FlagAccessors)
{
    TRDTextItemInfo text;
    // Page break, continued paragraph and line break exclude one another here: setting the next
    // clears the one before, so the options are compared whole.
    text.SetBreaksPageBefore(true);
    text.SetContinuesPara(true);
    EXPECT_EQ(text.ItemOptions, rdioContinuesPara);
    text.SetLineBreakBefore(true);
    EXPECT_EQ(text.ItemOptions, rdioLineBreakBefore);
    TRDBreakItemInfo line;
    // The break item ignores the request, since it takes a full line in any case.
    line.SetLineBreakBefore(true);
    EXPECT_EQ(line.ItemOptions, 0);
    // The rule is drawn with as many characters as the width asked for, - for a thin line and =
    // for a line width of 2. A width of 0 still gives one character.
    EXPECT_EQ(line.AsText(3, nullptr, false, false, {}, {}), QByteArray("---"));
    line.LineWidth = 2;
    EXPECT_EQ(line.AsText(3, nullptr, false, false, {}, {}), QByteArray("==="));
    EXPECT_EQ(line.AsText(0, nullptr, false, false, {}, {}), QByteArray("="));
    TRDTabItemInfo tab;
    // RDMaxInt is no index into the text styles. The fixture's paragraph style has no default to
    // offer, so style 0 is the answer.
    tab.TextStyleNo = RDMaxInt;
    EXPECT_EQ(tab.GetActualTextStyleNo(&Sheet), 0);
}

TEST_F(RDDocumentTest, PropertyLinesAndMisspellings)
{
    TRDTabItemInfo tab;
    // A value that is no number leaves the field as it was and raises nothing.
    tab.ReadRDFExtraLine("spacing=x");
    EXPECT_EQ(tab.Spacing, 0);
    // Property names are matched by case, so this line is passed over like an unknown one.
    tab.ReadRDFExtraLine("Spacing=3");
    EXPECT_EQ(tab.Spacing, 0);
    tab.ReadRDFExtraLine("vshift=-4");
    tab.ReadRDFExtraLine("unremovable=1");
    tab.ReadRDFExtraLine("hint=tip");
    // A line without an equals sign is skipped.
    tab.ReadRDFExtraLine("no equals");
    EXPECT_EQ(tab.VShift, -4);
    EXPECT_TRUE(tab.Unremovable);
    EXPECT_EQ(tab.Hint, QStringLiteral("tip"));
    EXPECT_EQ(tab.GetRDFExtraPropertyCount(), 4);
    TRDMemoryStream lines;
    tab.SaveRDFExtraProperties(lines);
    // Properties are written in a fixed order, the common ones before the tab's own. Spacing is
    // written even at 0.
    EXPECT_EQ(lines.ToBytes(), QByteArray("hint=tip\r\nunremovable=1\r\nvshift=-4\r\nspacing=0\r\n"));

    TRDTextItemInfo item;
    item.AddMisspelling(5, 3);  // covers 5..7
    EXPECT_TRUE(item.IsMisspelledAt(7));
    EXPECT_FALSE(item.IsMisspelledAt(8));
    int start = 0, length = 0;
    // Position 8 is just behind the word: no character there is marked, yet the word is still
    // found, as a caret at its end needs.
    EXPECT_TRUE(item.GetMisspelling(8, start, length));
    // A delimiter typed just behind keeps the mark; a letter removes it.
    EXPECT_TRUE(item.AdjustPaintersOnInsert(8, ' ', &Doc));
    EXPECT_TRUE(item.IsMisspelledAt(5));
    EXPECT_TRUE(item.AdjustPaintersOnInsert(8, 'a', &Doc));
    // The list goes away with its last mark, so a null pointer means no marks.
    EXPECT_EQ(item.WordPainters, nullptr);
    item.AddMisspelling(10, 2);
    // The mark covers 10..11. Deleting 6..8 lies before it and moves it to 7..8, so it survives
    // and the answer is false.
    EXPECT_FALSE(item.AdjustPaintersOnDelete(6, 3));
    EXPECT_TRUE(item.IsMisspelledAt(7));
    // The same deletion now covers the moved mark entirely, which removes it.
    EXPECT_TRUE(item.AdjustPaintersOnDelete(6, 3));
    EXPECT_EQ(item.WordPainters, nullptr);
}

TEST_F(RDDocumentTest, Checkpoints)
{
    // A second pending checkpoint does not replace the first: the name stays "first" until an item
    // takes it.
    EXPECT_EQ(Doc.SetPendingCheckpoint(QStringLiteral("first"), false, TRDTag()), 0);
    EXPECT_EQ(Doc.SetPendingCheckpoint(QStringLiteral("second"), true, TRDTag()), 0);
    EXPECT_EQ(Doc.PendingCP->Name, QStringLiteral("first"));
    Doc.AddTextRawNoTag("a", 0, 0);
    Doc.AddTextRawNoTag("b", 0, 0);
    Doc.AddTextRawNoTag("c", 0, 0);
    TRDCPInfo* x = new TRDCPInfo;
    TRDCPInfo* y = new TRDCPInfo;
    // LinkCheckpoint joins the chain without counting, so the count is raised by hand. The
    // unlinking below lowers it again: 1 + 2 - 2 = 1.
    ++Doc.CPCount;
    Doc.LinkCheckpoint(x, 2);
    ++Doc.CPCount;
    // A checkpoint linked at the same place goes behind the one already there, so the chain runs
    // from the checkpoint of "a" to x and then y.
    Doc.LinkCheckpoint(y, 2);
    EXPECT_EQ(Doc.FirstCP->NextCP, x);
    EXPECT_EQ(x->NextCP, y);
    EXPECT_EQ(Doc.LastCP, y);
    EXPECT_EQ(Doc.CheckpointBefore(1), Doc.FirstCP);
    // No checkpoint can lie before the first item, so the answer is null.
    EXPECT_EQ(Doc.CheckpointBefore(0), nullptr);
    // Attach the linked ones to items so the document frees them.
    Doc.UnlinkCheckpoint(x, true);
    Doc.UnlinkCheckpoint(y, true);
    // No item ever held x and y, so the test frees them, and does so after both have left the
    // chain.
    delete x;
    delete y;
    EXPECT_EQ(Doc.CPCount, 1);
    // Deleting the item that holds the checkpoint also empties the chain and the count.
    Doc.DeleteItemRange(0, 1);
    EXPECT_EQ(Doc.CPCount, 0);
    EXPECT_EQ(Doc.FirstCP, nullptr);
}

TEST_F(RDDocumentTest, MovingAndJoining)
{
    TTestRDData source(&Sheet);
    source.AddTextRawNoTag("a", 3, 0);
    // The pending checkpoint goes to the next item added, "b", which arrives as item 2 behind "x"
    // and "a".
    source.SetPendingCheckpoint(QStringLiteral("p"), false, TRDTag());
    source.AddTextRawNoTag("b", 3, -1);
    Doc.AddTextRawNoTag("x", 0, 0);
    // Moving leaves the source empty, with items and checkpoints counted in the target.
    Doc.MoveItemsFrom(&source);
    EXPECT_EQ(source.ItemCount(), 0);
    EXPECT_EQ(source.CPCount, 0);
    ASSERT_EQ(Doc.ItemCount(), 3);
    EXPECT_NE(Doc.CheckpointOfItem(2), nullptr);
    EXPECT_EQ(Doc.CPCount, 1);

    TTestRDData strings(&Sheet);
    strings.Options = rdoTagsArePChars;
    strings.AddTextRawNoTag("s", 0, 0);
    // One document keeps strings as tags and the other does not, so the move is refused before
    // anything is moved and "s" stays where it was.
    EXPECT_THROW(Doc.MoveItemsFrom(&strings), ERichDocError);
    EXPECT_EQ(strings.ItemCount(), 1);

    TTestRDData join(&Sheet);
    join.AddTextRawNoTag("one", 3, 0);
    join.AddTextRawNoTag("two", 3, -1);
    join.AddTextRawNoTag("three", 3, 0);
    join.AddTextRawNoTag("", 0, 1);
    join.AddTextRawNoTag("four", 2, -1);
    // "one" and "two" share a style and a paragraph and become one item. "three" stands alone in
    // its paragraph. The empty text in front of "four" is dropped, and "four" takes over its place
    // as the start of paragraph 1, keeping style 2.
    join.JoinItemRange(0, join.ItemCount() - 1);
    ASSERT_EQ(join.ItemCount(), 3);
    EXPECT_EQ(join.TextOfItem(0), QByteArray("onetwo"));
    EXPECT_EQ(join.TextOfItem(2), QByteArray("four"));
    EXPECT_EQ(join.ItemAt(2)->StyleNo, 2);
    EXPECT_EQ(join.ParaOfItem(2), 1);
}

// A full-line item that counts how often an item of its kind is freed.
class TCountedItem : public TRDBreakItemInfo {
public:
    // Freed is a reference, so the counter has to outlive the items that count into it.
    TCountedItem(TCustomRDData* rdData, int& freed) : TRDBreakItemInfo(rdData), Freed(freed)
    {
        StyleNo = BreakStyleNo;
    }
    ~TCountedItem() override { ++Freed; }
    int& Freed;
};

TEST_F(RDDocumentTest, TakenItemComesBackAsTheSameObject)
{
    Doc.AddTextRawNoTag("a", 0, 0);
    Doc.SetPendingCheckpoint(QStringLiteral("cp"), true, TRDTag::FromInt(5));
    Doc.AddTextRawNoTag("b", 0, 0);
    Doc.AddTextRawNoTag("c", 0, 0);
    Doc.SetPendingCheckpoint(QStringLiteral("last"), false, TRDTag());
    Doc.AddTextRawNoTag("d", 0, 0);
    // These plain pointers are kept to show later that the same objects return, not copies.
    TCustomRDItemInfo* b = Doc.ItemAt(1);
    TRDCPInfo* cp = Doc.CheckpointOfItem(1);
    ASSERT_NE(cp, nullptr);
    ASSERT_EQ(Doc.CPCount, 2);

    // Out: the item, its text and its checkpoint leave the document unfreed.
    QByteArray text;
    std::unique_ptr<TCustomRDItemInfo> taken = Doc.TakeItem(1, &text);
    EXPECT_EQ(taken.get(), b);
    EXPECT_EQ(text, "b");
    EXPECT_EQ(Texts(), "|a|c|d");
    EXPECT_EQ(taken->Checkpoint.get(), cp);
    EXPECT_EQ(cp->Name, QStringLiteral("cp"));
    EXPECT_EQ(Doc.CPCount, 1);
    // "d" has moved from 3 to 2, and its checkpoint is now the head of the chain, so it must have
    // no predecessor.
    EXPECT_EQ(Doc.FirstCP, Doc.CheckpointOfItem(2));
    EXPECT_EQ(Doc.FirstCP->PrevCP, nullptr);
    EXPECT_EQ(Doc.CheckpointBefore(3), Doc.FirstCP);

    // Back: the same object at its place, its checkpoint in the chain again.
    Doc.GiveItem(1, text, std::move(taken));
    // The checkpoint has to go back in front of that of "d", not to the end, because the chain
    // follows the order of the items.
    EXPECT_EQ(Doc.ItemAt(1), b);
    EXPECT_EQ(Texts(), "|a|b|c|d");
    EXPECT_EQ(Doc.CheckpointOfItem(1), cp);
    EXPECT_EQ(cp->Item, b);
    EXPECT_EQ(Doc.CPCount, 2);
    EXPECT_EQ(Doc.FirstCP, cp);
    EXPECT_EQ(cp->NextCP, Doc.CheckpointOfItem(3));
    EXPECT_EQ(Doc.LastCP, Doc.CheckpointOfItem(3));
    EXPECT_EQ(Doc.CheckpointBefore(2), cp);
    // It goes on as any item of the document: saved, and freed with it.
    EXPECT_EQ(Doc.CheckpointBefore(3), cp);
    Doc.DeleteItemRange(1, 1);
    EXPECT_EQ(Doc.CPCount, 1);
    EXPECT_EQ(Doc.FirstCP, Doc.CheckpointOfItem(2));

    // The ends of the list are places too; a place off the list is refused.
    std::unique_ptr<TCustomRDItemInfo> last = Doc.TakeItem(2);
    EXPECT_EQ(Doc.FirstCP, nullptr);
    EXPECT_EQ(Doc.LastCP, nullptr);
    Doc.GiveItem(0, "d", std::move(last));
    EXPECT_EQ(Texts(), "|d|a|c");
    EXPECT_EQ(Doc.FirstCP, Doc.CheckpointOfItem(0));
    EXPECT_EQ(Doc.LastCP, Doc.CheckpointOfItem(0));
    // Three items can be taken from 0 to 2. An item may be given at 0 to 3, where 3 would append
    // it, so 4 is the first place refused.
    EXPECT_THROW(Doc.TakeItem(3), ERichDocError);
    EXPECT_THROW(Doc.TakeItem(-1), ERichDocError);
    EXPECT_THROW(Doc.GiveItem(4, "x", std::make_unique<TRDBreakItemInfo>(&Doc)), ERichDocError);
    // The refused calls have changed nothing.
    EXPECT_EQ(Texts(), "|d|a|c");
}

TEST_F(RDDocumentTest, DocumentFreesWhatItStillOwns)
{
    // Declared before the documents and the taken item, so the counter still exists whenever one
    // of them is freed.
    int freed = 0;
    std::unique_ptr<TCustomRDItemInfo> kept;
    {
        TTestRDData doc(&Sheet);
        for (int i = 0; i < 4; ++i)
            doc.AddItem(QByteArray(), std::make_unique<TCountedItem>(&doc, freed));
        // A taken item belongs to the caller, so freeing the document must not touch it.
        kept = doc.TakeItem(2);
        EXPECT_EQ(freed, 0);
        doc.RemoveItem(0);
        EXPECT_EQ(freed, 1);
        ASSERT_EQ(doc.ItemCount(), 2);
        // Taken and given back, an item is the document's again.
        std::unique_ptr<TCustomRDItemInfo> again = doc.TakeItem(0);
        // One item is left after the taking, so place 1 is the end of the list.
        doc.GiveItem(1, QByteArray(), std::move(again));
        EXPECT_EQ(freed, 1);
    }
    // Of four items one was removed and two went with the document, which makes 3; the kept one is
    // the fourth and is freed by its holder.
    EXPECT_EQ(freed, 3);
    kept.reset();
    EXPECT_EQ(freed, 4);
}

TEST_F(RDDocumentTest, ComparePositionsInOneDocument)
{
    Doc.AddTextRawNoTag("a", 0, 0);
    Doc.AddTextRawNoTag("b", 0, 0);
    EXPECT_LT(Doc.ComparePositions(0, &Doc, 1), 0);
    EXPECT_EQ(Doc.ComparePositions(1, &Doc, 1), 0);
    TTestRDData other(&Sheet);
    // Two documents that are not nested in each other have no common order, so comparing them is
    // an error.
    EXPECT_THROW(Doc.ComparePositions(0, &other, 0), ERichDocError);
}

TEST_F(RDDocumentTest, TextExport)
{
    Doc.AddTextRawNoTag("a", 0, 0);
    Doc.AddTextRawNoTag("b", 0, 0);
    auto tab = CreateItemByStyleNo(-12, &Doc);
    // Paragraph -1 puts the tab on the line of "b", so no line break is written before it.
    tab->ParaNo = -1;
    Doc.AddItem(QByteArray(), tab.release());
    TRDMemoryStream ansi;
    ASSERT_TRUE(Doc.SaveTextToStream({}, ansi, 80, false, false, false, false));
    EXPECT_EQ(ansi.ToBytes(), QByteArray("a\r\nb\t"));
    TRDMemoryStream wide;
    ASSERT_TRUE(Doc.SaveTextToStream({}, wide, 80, false, false, true, true));
    // Two bytes of byte order mark and five characters of two bytes make 12. The length is given
    // because the text contains zero bytes.
    EXPECT_EQ(wide.ToBytes(), QByteArray("\xff\xfe" "a\0\r\0\n\0b\0\t\0", 12));
}

TEST_F(RDDocumentTest, NextImageFileName)
{
    QTemporaryDir dir;
    const QString path = dir.path() + QLatin1Char('/');
    for (const char* name : {"img1.jpg", "img2.jpg"}) {
        QFile f(path + QLatin1String(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    int counter = 0;
    QString fileName;
    // img1.jpg and img2.jpg exist and may not be overwritten, so the counter runs on from 0 to 3,
    // the first free number.
    ASSERT_TRUE(Doc.GetNextImageFileName(QStringLiteral("img"), path, fileName, false, counter, QStringLiteral(".jpg")));
    EXPECT_EQ(fileName, path + QStringLiteral("img3.jpg"));
    EXPECT_EQ(counter, 3);
    counter = 0;
    // The prefix has a path of its own, so the directory passed in is not used. Overwriting is
    // allowed, so the existing img1.jpg is taken at once.
    ASSERT_TRUE(Doc.GetNextImageFileName(path + QStringLiteral("img"), QStringLiteral("/elsewhere/"), fileName, true,
                                         counter, QStringLiteral(".jpg")));
    EXPECT_EQ(fileName, path + QStringLiteral("img1.jpg"));
    // There is no number after INT_MAX, so the call fails rather than let the counter overflow.
    counter = INT_MAX;
    EXPECT_FALSE(Doc.GetNextImageFileName(QStringLiteral("img"), path, fileName, false, counter, QStringLiteral(".jpg")));
}

TEST_F(RDDocumentTest, DocParametersNumbers)
{
    TRDDocParameters params;
    EXPECT_TRUE(params.IsAllDefault());
    // Parameters start in inches: 1.25 × 1440 = 1800 twips.
    EXPECT_EQ(params.UnitsToTwips(1.25), 1800);
    params.Units = TRDUnits::rduCentimeters;
    // 1440 twips are one inch, or 2.54 cm.
    EXPECT_DOUBLE_EQ(params.TwipsToUnits(1440), 2.54);
    EXPECT_EQ(RDFloatToStr(0.1), QByteArray("0.1"));
    EXPECT_EQ(RDFloatToStr(210), QByteArray("210"));
    // Numbers are written with up to 15 significant digits and without trailing zeros, so 0.1
    // shows no rounding residue and 210 no decimal point.
    EXPECT_EQ(RDFloatToStr(1.0 / 3), QByteArray("0.333333333333333"));
    params.ReadRDFLine("MirrorMargins=0");
    // An unknown name is skipped, while a known name with an unreadable number, as in the last
    // check, raises an error.
    params.ReadRDFLine("Bogus=1");
    params.ReadRDFLine("LeftMargin=2.5");
    EXPECT_FALSE(params.MirrorMargins);
    EXPECT_DOUBLE_EQ(params.LeftMargin, 2.5);
    EXPECT_THROW(params.ReadRDFLine("ZoomPercent=abc"), ERichDocError);
}

TEST_F(RDDocumentTest, ComparePositionsAcrossNestedDocuments)
{
    for (int i = 0; i < 4; ++i)
        Doc.AddTextRawNoTag("x", 0, 0);
    // Both cells lie in item 2 of Doc, at the places 5 and 7.
    TTestSubData cell(&Doc, 2, 5);
    TTestSubData otherCell(&Doc, 2, 7);
    cell.AddTextRawNoTag("c", 0, 0);
    // A cell of the item at 2 lies before item 3 and after the item's own place.
    EXPECT_LT(cell.ComparePositions(0, &Doc, 3), 0);
    EXPECT_GT(cell.ComparePositions(0, &Doc, 2), 0);
    EXPECT_LT(Doc.ComparePositions(2, &cell, 0), 0);
    EXPECT_GT(Doc.ComparePositions(3, &cell, 0), 0);
    // Two cells of one item compare by their places.
    EXPECT_LT(cell.ComparePositions(0, &otherCell, 0), 0);
    EXPECT_EQ(cell.ComparePositions(0, &cell, 0), 0);
}

TEST_F(RDDocumentTest, QuestionsOfTheSpellingThreadMakeNoPlaceholder)
{
    // Dangling style numbers answer like style 0, the placeholder's model.
    Sheet.TextStyles()[0]->Charset = 0;  // ANSI_CHARSET: code page 1252
    // Gives paragraph style 0 a default of 2, so that a fallback to it can be told from a plain
    // answer of 0.
    Sheet.ParaStyles()[0]->DefStyleNo = 2;
    Doc.AddTextRawNoTag("a", 40, 0);
    // Neither number exists as a style: paragraph 9 is answered by paragraph style 0, and RDMaxInt
    // then takes its default, text style 2.
    Doc.AddTextRawNoTag("b", RDMaxInt, 9);
    EXPECT_EQ(Doc.CodePageOfStyle(40), 1252u);
    EXPECT_EQ(Doc.EffectiveStyleOfItem(1), 2);
    EXPECT_EQ(Doc.ItemTextAsAnsi(0), QByteArray("a"));
}

}  // namespace
