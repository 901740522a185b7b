/*
 * Fills a small document, sets a selection or a caret, applies a style conversion, and compares
 * the result with a printed list of items and with the saved RDF bytes. Most tests clear the undo
 * history after filling, so that the application is what the undo list then holds, and hand the
 * bytes of before and after to one helper that walks the history both ways. The fixture installs a
 * hook that answers a conversion with the requested style; tests that need another answer replace
 * it. In the expected strings 0 is plain, 1 bold and 2 Unicode.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <QtTest/QTest>

#include "core/RDUnicode.h"
#include "editing/RDEdit.h"
#include "items/RDLabelItems.h"
#include "RDEditTestSupport.h"

// Applying text and paragraph styles: the items made, split and joined, the
// selection and the caret kept, the text re-encoded, and each application
// undone and redone exactly (RDF bytes, draw items as a fresh format).

namespace {

// The items as "style'text'", " | " before an item that starts a paragraph.
std::string StylesItems(TRDEditRDData& d)
{
    std::string out;
    for (int i = 0; i < d.ItemCount(); ++i) {
        if (i > 0)
            out += d.StartsParagraph(i) ? " | " : " ";
        const TCustomRDItemInfo* item = d.ItemAt(i);
        // A negative style number marks an item that is not text, such as a label; it is printed
        // as the bare number, without quotes.
        out += std::to_string(item->StyleNo);
        if (item->StyleNo < 0)
            continue;
        QByteArray utf16 = d.TextOfItem(i);
        // An item without the Unicode flag holds bytes in the code page of its style, so they are
        // brought to UTF-16 first. Both kinds then print alike, and an expected string does not
        // depend on how the text is stored.
        if (!(item->ItemOptions & rdioUnicode))
            utf16 = AnsiToUtf16(d.CodePageOfStyle(d.EffectiveStyleOfItem(i)), utf16);
        // The byte array holds two bytes for a QChar, hence the halved size.
        const QString text(reinterpret_cast<const QChar*>(utf16.constData()), static_cast<int>(utf16.size() / 2));
        out += "'" + text.toStdString() + "'";
    }
    return out;
}

// The style hook of the editor's "apply this style" (mode 1): every style becomes userData.
void StylesHookApply(TCustomRichDocEdit& e)
{
    e.StyleConversionHook = [](TCustomRichDocEdit*, int, int, int userData, bool, int& newStyle, bool) {
        newStyle = userData;
    };
}

// Text offsets count from 1, before the first character, up to the length plus 1, after the last.
// In "one two three" the word "two" lies between offsets 5 and 8.
struct TStylesPos {
    int Item, Offset;
    bool operator==(const TStylesPos&) const = default;
};

// Lets a failed comparison print the two positions in readable form.
std::ostream& operator<<(std::ostream& s, const TStylesPos& p)
{
    return s << "(" << p.Item << ", " << p.Offset << ")";
}

// The selection's anchor and moving end as item positions.
TStylesPos StylesAnchor(TRDEditRDData& d)
{
    TStylesPos a{-1, 0}, m{-1, 0};
    // With false as the last argument the ends come back as they were set, not sorted, so a
    // selection made backwards has its anchor after its moving end. The rows that select backwards
    // depend on this.
    d.GetSelBoundsItems(a.Item, a.Offset, m.Item, m.Offset, false);
    return a;
}
TStylesPos StylesMoving(TRDEditRDData& d)
{
    TStylesPos a{-1, 0}, m{-1, 0};
    d.GetSelBoundsItems(a.Item, a.Offset, m.Item, m.Offset, false);
    return m;
}

// Whether two item positions are the same place (the end of an item and the
// start of the next one on its line are).
bool StylesSamePlace(TRDEditRDData& d, TStylesPos a, TStylesPos b)
{
    // With the earlier position first, one test covers both orders of the arguments.
    if (b.Item < a.Item)
        std::swap(a, b);
    // In "0'one ' 1'two'" the positions (0, 5) and (1, 1) are the same place, since the first item
    // has four characters and ends at offset 5. If the second item started a new line they would
    // be two places on the screen, so they are then held different.
    return a == b
           || (b.Item == a.Item + 1 && a.Offset == d.EndOffsetOf(a.Item) && b.Offset == d.StartOffsetOf(b.Item)
               && !d.StartsNewLine(b.Item));
}

// Undoes every group then redoes every group: the RDF bytes of before and
// after, the draw items as a fresh format after each step.
void StylesExpectUndoRedo(TTestEditor& e, const QByteArray& before, const QByteArray& after)
{
    // Ends with everything redone, so a caller may go on checking the converted document or undo
    // once more. A failed ASSERT leaves this helper but not the test that called it.
    TRDEditRDData& d = e.Data();
    // With an empty list both loops would be skipped and prove nothing about undo.
    ASSERT_GT(d.UndoList->Count(), 0) << "nothing was recorded";
    while (d.UndoList->Count() > 0) {
        d.UndoList->Undo(d);
        ASSERT_TRUE(DrawItemsMatchFreshFormat(e)) << "after an undo step";
    }
    EXPECT_EQ(RDFText(e), before);
    while (d.RedoList->Count() > 0) {
        d.RedoList->Redo(d);
        ASSERT_TRUE(DrawItemsMatchFreshFormat(e)) << "after a redo step";
    }
    EXPECT_EQ(RDFText(e), after);
}

// The number the added style gets when it is appended behind the sheet's own text styles; it holds
// as long as the sheet starts with exactly esTextStyleCount of them.
constexpr int esSplitProtect = esTextStyleCount;  // added by the fixture below

class StylesTest : public ::testing::Test {
protected:
    StylesTest()
    {
        TFontInfo* f = Sheet.TextStyles().Add();
        // Copied before the two changes below, which the copy would otherwise overwrite.
        f->Assign(*Sheet.TextStyles().Items(esPlain));
        f->Style = fsItalic;
        f->Protection = rdprStyleSplitProtect;
        StylesHookApply(E);
    }
    // The order of these three members matters: the editor is built on the sheet, and D refers
    // into the editor. They are destroyed in reverse, so the sheet outlives the editor that uses
    // it.
    TEditTestSheet Sheet;
    TTestEditor E{&Sheet};
    TRDEditRDData& D = E.Data();
};

struct TTextStyleRow {
    const char* Name;
    std::vector<TEditPara> Doc;
    // Anchor after Moving means a selection made backwards.
    TStylesPos Anchor, Moving;  // the selection
    int Style;
    const char* Expected;
    // Positions in the items as they are after the application, whose numbers shift when items are
    // split or joined.
    TStylesPos AnchorAfter, MovingAfter;
};

TEST_F(StylesTest, TextStyleOverASelectionSplitsJoinsKeepsTheSelectionAndUndoesExactly)
{
    const std::vector<TEditPara> words = {{{{"one two three"}}}};
    const std::vector<TEditPara> three = {{{{"ab"}, {"cd", esBold}, {"ef"}}}};
    const std::vector<TEditPara> twoParas = {{{{"first line"}}}, {{{"second line"}}}};
    // In the joining row "ab", "cd" and "ef" become "abcdef", so the selected "cd" moves from item
    // 1, offsets 1 to 3, to item 0, offsets 3 to 5. A split-protected item is converted whole even
    // when part of it is selected: with "cd" of "abcd" and the "e" after it selected, the result
    // is "abcde" and "f", while the selection still covers three characters, from 3 to 6.
    const TTextStyleRow rows[] = {
        {"bold middle word", words, {0, 5}, {0, 8}, esBold, "0'one ' 1'two' 0' three'", {1, 1}, {1, 4}},
        {"backwards keeps its direction", words, {0, 8}, {0, 5}, esBold, "0'one ' 1'two' 0' three'", {1, 4}, {1, 1}},
        {"head of an item", words, {0, 1}, {0, 4}, esBold, "1'one' 0' two three'", {0, 1}, {0, 4}},
        {"tail of an item", words, {0, 9}, {0, 14}, esBold, "0'one two ' 1'three'", {1, 1}, {1, 6}},
        {"plain again joins three items into one", three, {1, 1}, {1, 3}, esPlain, "0'abcdef'", {0, 3}, {0, 5}},
        {"over three items, ends inside", three, {0, 2}, {2, 2}, esBold, "0'a' 1'bcde' 0'f'", {1, 1}, {1, 5}},
        {"across two paragraphs", twoParas, {0, 7}, {1, 7}, esBold, "0'first ' 1'line' | 1'second' 0' line'",
         {1, 1}, {2, 7}},
        {"split-protected item converted whole", {{{{"ab"}, {"cdef", esSplitProtect}}}}, {1, 2}, {1, 4}, esBold,
         "0'ab' 1'cdef'", {1, 2}, {1, 4}},
        {"split-protected first item converted whole", {{{{"abcd", esSplitProtect}, {"ef"}}}}, {0, 3}, {1, 2},
         esBold, "1'abcde' 0'f'", {0, 3}, {0, 6}},
    };
    for (const TTextStyleRow& row : rows) {
        SCOPED_TRACE(row.Name);
        FillEditor(E, row.Doc);
        // Leaves the application as the sole source of undo steps, which the count of one below
        // relies on.
        E.ClearUndoHistory();
        D.SetSelectionBounds(row.Anchor.Item, row.Anchor.Offset, row.Moving.Item, row.Moving.Offset);
        const QByteArray before = RDFText(E);
        // The hook turns the style passed here into the new style of the text. The last argument,
        // false, keeps the conversion to the selected text instead of whole paragraphs.
        D.ApplyTextStyleConversion(row.Style, 1, false);
        EXPECT_EQ(StylesItems(D), row.Expected);
        EXPECT_TRUE(DrawItemsMatchFreshFormat(E));
        EXPECT_EQ(StylesAnchor(D), row.AnchorAfter);
        EXPECT_EQ(StylesMoving(D), row.MovingAfter);
        // The caret may stand at the end of one item or at the start of the next on the same line,
        // so the place is compared and not the exact pair.
        EXPECT_TRUE(StylesSamePlace(D, TStylesPos{D.GetCaretItemNo(), D.GetCaretOffset()}, row.MovingAfter))
            << "caret at " << TStylesPos{D.GetCaretItemNo(), D.GetCaretOffset()};
        EXPECT_EQ(D.CurrentTextStyleNo, row.Style);
        ASSERT_EQ(D.UndoList->Count(), 1);
        EXPECT_EQ(D.UndoList->GetCurrentKind(), rdutStyleNo);
        // The bytes passed as the later state are read before the helper starts undoing.
        StylesExpectUndoRedo(E, before, RDFText(E));
    }
}

TEST_F(StylesTest, BoldThenPlainAgainGivesOneItemAndBothStepsUndo)
{
    FillEditor(E, {{{{"one two three"}}}});
    E.ClearUndoHistory();
    const QByteArray original = RDFText(E);
    D.SetSelectionBounds(0, 5, 0, 8);
    D.ApplyTextStyleConversion(esBold, 1, false);
    const QByteArray bold = RDFText(E);
    // No new selection is made: this works on the one the first application left around "two", now
    // an item of its own.
    D.ApplyTextStyleConversion(esPlain, 1, false);
    EXPECT_EQ(StylesItems(D), "0'one two three'");
    // Equal bytes show that the pieces were really joined again, not merely given the same style.
    EXPECT_EQ(RDFText(E), original);
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(StylesAnchor(D), (TStylesPos{0, 5}));
    EXPECT_EQ(StylesMoving(D), (TStylesPos{0, 8}));
    ASSERT_EQ(D.UndoList->Count(), 2);
    D.UndoList->Undo(D);
    EXPECT_EQ(RDFText(E), bold);
    EXPECT_TRUE(DrawItemsMatchFreshFormat(E));
    D.UndoList->Undo(D);
    EXPECT_EQ(RDFText(E), original);
    EXPECT_TRUE(DrawItemsMatchFreshFormat(E));
}

TEST_F(StylesTest, UnicodeStyleConvertsTheTextBothWays)
{
    // GB18030 text of an ANSI item becomes UTF-16 with the old style's code
    // page, and back again when the plain style is applied.
    FillEditor(E, {{{{QStringLiteral("ab\u4e2d\u6587cd")}}}});
    E.ClearUndoHistory();
    // The literal is cut before "cd" because c and d are hexadecimal digits and would be read as
    // part of the escape.
    ASSERT_EQ(D.TextOfItem(0), QByteArray("ab\xd6\xd0\xce\xc4" "cd"));
    const QByteArray original = RDFText(E);
    // Offsets in an ANSI item count bytes: two letters, two ideographs of two bytes and two
    // letters make 8, so 9 is the end.
    D.SetSelectionBounds(0, 1, 0, 9);
    D.ApplyTextStyleConversion(esUnicode, 1, false);
    ASSERT_EQ(D.ItemCount(), 1);
    EXPECT_TRUE(D.ItemAt(0)->ItemOptions & rdioUnicode);
    const QString expected = QStringLiteral("ab\u4e2d\u6587cd");
    EXPECT_EQ(D.TextOfItem(0), QByteArray(reinterpret_cast<const char*>(expected.utf16()), expected.size() * 2));
    StylesExpectUndoRedo(E, original, RDFText(E));
    // The flag has to come back with the redone text; UTF-16 bytes without it would be read in the
    // style's code page.
    EXPECT_TRUE(D.ItemAt(0)->ItemOptions & rdioUnicode);

    // The middle ideograph alone into UTF-16: one character, not bytes of one.
    FillEditor(E, {{{{QStringLiteral("ab\u4e2d\u6587cd")}}}});
    E.ClearUndoHistory();
    // Bytes 3 and 4 are the first ideograph, so the selection runs from offset 3 to 5.
    D.SetSelectionBounds(0, 3, 0, 5);
    D.ApplyTextStyleConversion(esUnicode, 1, false);
    EXPECT_EQ(StylesItems(D), "0'ab' 2'\u4e2d' 0'\u6587cd'");
    // The document was filled with the same text as above, so the earlier bytes serve as the state
    // before.
    StylesExpectUndoRedo(E, original, RDFText(E));

    // And back: a Unicode item to the plain style.
    FillEditor(E, {{{{QStringLiteral("x\u4e2dy"), esUnicode}}}});
    E.ClearUndoHistory();
    const QByteArray unicode = RDFText(E);
    // In a Unicode item an offset counts UTF-16 units, so three characters end at 4, although the
    // same text takes four bytes once it is ANSI.
    D.SetSelectionBounds(0, 1, 0, 4);
    D.ApplyTextStyleConversion(esPlain, 1, false);
    EXPECT_FALSE(D.ItemAt(0)->ItemOptions & rdioUnicode);
    EXPECT_EQ(D.TextOfItem(0), QByteArray("x\xd6\xd0y"));
    StylesExpectUndoRedo(E, unicode, RDFText(E));
}

TEST_F(StylesTest, WithoutASelectionOnlyTheCurrentStyleChangesUnlessTheLineIsEmpty)
{
    FillEditor(E, {{{{"text"}}}, {{{""}}}});
    E.ClearUndoHistory();
    const QByteArray original = RDFText(E);
    PutCaret(E, 0, 3);
    // With a caret inside text the style is kept as the current one; the document's bytes and the
    // undo list stay as they were.
    D.ApplyTextStyleConversion(esBold, 1, false);
    EXPECT_EQ(D.CurrentTextStyleNo, esBold);
    EXPECT_EQ(RDFText(E), original);
    EXPECT_EQ(D.UndoList->Count(), 0);

    // In an empty line the empty item takes the style at once.
    PutCaret(E, 1, 1);
    D.ApplyTextStyleConversion(esBold, 1, false);
    EXPECT_EQ(StylesItems(D), "0'text' | 1''");
    EXPECT_EQ(D.CurrentTextStyleNo, esBold);
    EXPECT_EQ((TStylesPos{D.GetCaretItemNo(), D.GetCaretOffset()}), (TStylesPos{1, 1}));
    EXPECT_TRUE(DrawItemsMatchFreshFormat(E));
    ASSERT_EQ(D.UndoList->Count(), 1);
    StylesExpectUndoRedo(E, original, RDFText(E));
}

TEST_F(StylesTest, WholeParagraphsAndTagsClearedUnderTheOption)
{
    FillEditor(E, {{{{"one two"}, {"three", esBold}}}, {{{"four"}}}});
    E.ClearUndoHistory();
    const QByteArray original = RDFText(E);
    // One letter is selected, but the true argument widens the conversion to the whole paragraph.
    // Its two items get the same style and join, while the second paragraph keeps its own.
    D.SetSelectionBounds(0, 2, 0, 3);
    D.ApplyTextStyleConversion(esUnicode, 1, true);
    EXPECT_EQ(StylesItems(D), "2'one twothree' | 0'four'");
    StylesExpectUndoRedo(E, original, RDFText(E));

    // Without a selection the caret's paragraph; the caret stays where it was
    // in the joined text.
    FillEditor(E, {{{{"one two"}, {"three", esBold}}}, {{{"four"}}}});
    E.ClearUndoHistory();
    PutCaret(E, 1, 3);
    D.ApplyTextStyleConversion(esUnicode, 1, true);
    EXPECT_EQ(StylesItems(D), "2'one twothree' | 0'four'");
    // The caret was at offset 3 of "three"; the seven characters of "one two" now stand before it
    // in the same item, which gives 10.
    EXPECT_EQ((TStylesPos{D.GetCaretItemNo(), D.GetCaretOffset()}), (TStylesPos{0, 10}));
    // Converting the caret's paragraph must not leave that paragraph selected.
    EXPECT_FALSE(D.DataSelectionExists(false, false));
    StylesExpectUndoRedo(E, original, RDFText(E));

    // Tags: pieces that keep the old style keep the tag, the converted one loses it.
    FillEditor(E, {{{{"one two three"}}}});
    // Set before the history is cleared and the bytes are saved, so the tag belongs to the state
    // that undo has to restore.
    D.ItemAt(0)->Tag = TRDTag::FromInt(7);
    E.ClearUndoHistory();
    E.EditorOptions |= rdoClearTagOnStyleApp;
    const QByteArray tagged = RDFText(E);
    D.SetSelectionBounds(0, 5, 0, 8);
    D.ApplyTextStyleConversion(esBold, 1, false);
    ASSERT_EQ(D.ItemCount(), 3);
    EXPECT_EQ(D.ItemAt(0)->Tag.Int, 7);
    EXPECT_EQ(D.ItemAt(1)->Tag.Int, 0);
    EXPECT_EQ(D.ItemAt(2)->Tag.Int, 7);
    StylesExpectUndoRedo(E, tagged, RDFText(E));
}

TEST_F(StylesTest, ALabelInTheSelectionConvertsItsOwnTextStyleRecorded)
{
    FillEditor(E, {{{{"ab"}}}});
    D.AddItem(QByteArray(), new TRDLabelItemInfo(&D, QStringLiteral("label"), esPlain));
    // Without this the label would start a paragraph of its own, and the selection would run over
    // more than one.
    D.ItemAt(1)->SetContinuesPara(true);
    E.AddTextToParagraph(QStringLiteral("cd"), esPlain);
    // The label and the text after it were added to the data directly, so the document is
    // formatted again before its draw items are compared.
    E.FormatDocument();
    E.ClearUndoHistory();
    const QByteArray before = RDFText(E);
    // Covers "b", the label and "c". Both text items are split, which moves the label from index 1
    // to index 2.
    D.SetSelectionBounds(0, 2, 2, 2);
    D.ApplyTextStyleConversion(esBold, 1, false);
    // The label's StyleNo is negative and stays its kind; the converted style is in its
    // TextStyleNo, checked next.
    EXPECT_EQ(StylesItems(D), "0'a' 1'b' " + std::to_string(D.ItemAt(2)->StyleNo) + " 1'c' 0'd'");
    EXPECT_EQ(static_cast<TRDLabelItemInfo*>(D.ItemAt(2))->TextStyleNo, esBold);
    EXPECT_TRUE(DrawItemsMatchFreshFormat(E));
    StylesExpectUndoRedo(E, before, RDFText(E));
    // The helper left the change redone. After this undo the text pieces are joined again, so the
    // label is back at index 1.
    D.UndoList->Undo(D);
    EXPECT_EQ(static_cast<TRDLabelItemInfo*>(D.ItemAt(1))->TextStyleNo, esPlain);
}

TEST_F(StylesTest, ItemsAskTheEditorThroughItsConversionEvent)
{
    // The fixture's hook would answer in place of the event, so it is taken out first.
    E.StyleConversionHook = nullptr;
    int32_t style = esPlain;
    D.ConvertStyleNo(style, epNormal, 5);
    EXPECT_EQ(style, esPlain);  // nobody answers: unchanged
    int askedUserData = -1;
    E.OnStyleConversion = [&](TCustomRichDocEdit*, int styleNo, int userData, bool, int& newStyle) {
        askedUserData = userData;
        newStyle = styleNo == esPlain ? esBold : styleNo;
    };
    // The style is passed by reference and overwritten with the answer, and the last argument
    // reaches the handler as its user data.
    D.ConvertStyleNo(style, epNormal, 5);
    EXPECT_EQ(style, esBold);
    EXPECT_EQ(askedUserData, 5);
}

struct TParaStyleRow {
    const char* Name;
    std::vector<TEditPara> Doc;
    TStylesPos Anchor, Moving;  // equal: the caret alone
    bool Convert;
    const char* Expected;  // the ParaNo of each item
};

std::string StylesParaNos(TRDEditRDData& d)
{
    std::string out;
    for (int i = 0; i < d.ItemCount(); ++i)
        out += (i ? " " : "") + std::to_string(d.ItemAt(i)->ParaNo);
    return out;
}

TEST_F(StylesTest, ParagraphStyleGoesToWholeParagraphsAndUndoesExactly)
{
    const std::vector<TEditPara> three = {{{{"first"}, {"bold", esBold}}}, {{{"second"}}}, {{{"third"}}}};
    // The expected numbers are by item, so two items of one paragraph change together: a caret in
    // item 1 of the first document also changes item 0. In the list row the marker is an item too,
    // which makes three numbers for two texts and puts "item" at index 1.
    const TParaStyleRow rows[] = {
        {"caret alone", three, {1, 3}, {1, 3}, false, "1 1 0 0"},
        {"part of two paragraphs", three, {1, 3}, {2, 2}, false, "1 1 1 0"},
        {"backwards", three, {3, 2}, {2, 3}, false, "0 0 1 1"},
        {"a paragraph with protected text", {{{{"a"}, {"locked", esModifyProtect}, {"b", esDeleteProtect}}}},
         {0, 1}, {0, 1}, false, "1 1 1"},
        {"a list paragraph", {{{{"item"}}, epList, true}, {{{"next"}}}}, {2, 2}, {1, 3}, false, "1 1 1"},
        {"converted through the hook", three, {0, 2}, {1, 2}, true, "3 3 0 0"},
    };
    for (const TParaStyleRow& row : rows) {
        SCOPED_TRACE(row.Name);
        FillEditor(E, row.Doc);
        E.ClearUndoHistory();
        if (row.Anchor == row.Moving)
            PutCaret(E, row.Anchor.Item, row.Anchor.Offset);
        else
            D.SetSelectionBounds(row.Anchor.Item, row.Anchor.Offset, row.Moving.Item, row.Moving.Offset);
        // A paragraph style neither splits nor joins items, so the caret must keep this exact item
        // and offset.
        const TStylesPos caret{D.GetCaretItemNo(), D.GetCaretOffset()};
        const QByteArray before = RDFText(E);
        // What the application records goes into this group, found below as one step of kind
        // rdutPara.
        D.BeginUndoGroup(rdutPara);
        if (row.Convert) {
            // Unlike the fixture's hook this one adds the user data to the old style, so normal
            // paragraphs, 0, become 3. It also checks the two flags that tell a paragraph
            // conversion from a text one.
            E.StyleConversionHook = [](TCustomRichDocEdit*, int styleNo, int, int userData, bool appliedToText,
                                       int& newStyle, bool flag) {
                EXPECT_FALSE(appliedToText);
                EXPECT_TRUE(flag);
                newStyle = styleNo + userData;
            };
            D.ApplyParaStyle(3, true);
            // Puts the fixture's hook back, as the editor is shared by the rows.
            StylesHookApply(E);
        } else {
            D.ApplyParaStyle(epHeading, false);
        }
        EXPECT_EQ(StylesParaNos(D), row.Expected);
        EXPECT_TRUE(DrawItemsMatchFreshFormat(E));
        EXPECT_EQ((TStylesPos{D.GetCaretItemNo(), D.GetCaretOffset()}), caret);
        // A row with a caret alone has no selection ends to compare.
        if (!(row.Anchor == row.Moving)) {
            EXPECT_EQ(StylesAnchor(D), row.Anchor);
            EXPECT_EQ(StylesMoving(D), row.Moving);
        }
        EXPECT_EQ(D.CurrentParaNo, D.ItemAt(caret.Item)->ParaNo);
        ASSERT_EQ(D.UndoList->Count(), 1);
        EXPECT_EQ(D.UndoList->GetCurrentKind(), rdutPara);
        StylesExpectUndoRedo(E, before, RDFText(E));
    }
}

TEST_F(StylesTest, TheSameParagraphStyleRecordsNothing)
{
    FillEditor(E, {{{{"first"}}}, {{{"second"}}}});
    E.ClearUndoHistory();
    const QByteArray before = RDFText(E);
    PutCaret(E, 1, 2);
    D.ApplyParaStyle(epNormal, false);
    EXPECT_EQ(RDFText(E), before);
    EXPECT_EQ(D.UndoList->Count(), 0);
}

// Applying, through the editor, the style a paragraph or a selection
// already has changes nothing: it is no undo step (the next Undo press
// takes back the edit before it) and leaves the redo history as it was.
struct TSameStyleRow {
    const char* Name;
    TStylesPos Anchor, Moving;  // the selection; a caret alone when equal
    // Takes the editor as an argument because a new one is made for each row.
    std::function<void(TTestEditor&)> Apply;
};

TEST_F(StylesTest, TheStyleTheTextAlreadyHasIsNoUndoStep)
{
    // Answers with the style it was asked about, for text and paragraph conversions alike. The
    // rows capture it by reference, so it has to live as long as they do.
    auto keep = [](TCustomRichDocEdit*, int styleNo, int, bool, int& newStyleNo) { newStyleNo = styleNo; };
    const TSameStyleRow rows[] = {
        {"the paragraph style of the caret's paragraph", {1, 3}, {1, 3},
         [](TTestEditor& e) { e.ApplyParaStyle(epNormal); }},
        {"the paragraph style of both paragraphs the selection touches", {0, 2}, {1, 3},
         [](TTestEditor& e) { e.ApplyParaStyle(epNormal); }},
        {"a paragraph conversion that keeps every style", {0, 2}, {3, 0},
         [&](TTestEditor& e) {
             e.OnParaStyleConversion = keep;
             e.ApplyParaStyleConversion(7);
         }},
        {"the text style of the selected text", {1, 2}, {1, 5},
         [](TTestEditor& e) { e.ApplyTextStyle(esPlain); }},
        {"a text conversion over two styles that keeps both", {1, 2}, {2, 3},
         [&](TTestEditor& e) {
             e.OnStyleConversion = keep;
             e.ApplyStyleConversion(7);
         }},
        {"the text style of the empty line's item", {3, 0}, {3, 0},
         [](TTestEditor& e) { e.ApplyTextStyle(esPlain); }},
    };
    for (const TSameStyleRow& row : rows) {
        SCOPED_TRACE(row.Name);
        // A fresh editor keeps the handlers set by one row from reaching the next.
        TTestEditor e(&Sheet);
        e.SetUndoLimit(-1);
        FillEditor(e, {{{{"first"}}}, {{{"second"}, {" bold", esBold}}}, {{{""}}}});
        e.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&e));
        TRDEditRDData& d = e.Data();
        ASSERT_EQ(d.ItemCount(), 4);
        ASSERT_TRUE(d.TextOfItem(3).isEmpty());
        // Two letters typed, the second taken back: one step to undo, one to redo.
        PutCaret(e, 0, d.EndOffsetOf(0));
        QTest::keyClicks(&e, QStringLiteral("xy"));
        QTest::keyClick(&e, Qt::Key_Z, Qt::ControlModifier);
        const std::string typed = StylesItems(d);
        ASSERT_EQ(typed, "0'firstx' | 0'second' 1' bold' | 0''");
        // The two letters must have been recorded as separate steps: undoing "y" leaves "x" to
        // undo and "y" to redo. Both lists need an entry, or the checks for a kept history would
        // show nothing.
        ASSERT_EQ(d.UndoList->Count(), 1);
        ASSERT_EQ(d.RedoList->Count(), 1);

        auto at = [&](TStylesPos p) {
            // The rows write (3, 0) for the empty line, and its real start offset is looked up
            // here. Other offsets are held within the end of their item.
            return p.Offset == 0 && p.Item == 3 ? d.StartOffsetOf(3) : std::min(p.Offset, d.EndOffsetOf(p.Item));
        };
        if (row.Anchor == row.Moving)
            PutCaret(e, row.Anchor.Item, at(row.Anchor));
        else
            d.SetSelectionBounds(row.Anchor.Item, at(row.Anchor), row.Moving.Item, at(row.Moving));
        int changes = 0;
        // Set after the typing and the selection, so the count covers the application alone.
        e.OnChange = [&](QObject*) { ++changes; };
        row.Apply(e);
        EXPECT_EQ(StylesItems(d), typed);
        EXPECT_EQ(changes, 0) << "nothing changed";
        EXPECT_EQ(d.UndoList->Count(), 1) << "no undo step";
        EXPECT_EQ(d.RedoList->Count(), 1) << "the redo history kept";
        // The key presses below do change the text, and the handler refers to a local variable
        // that is destroyed before the editor.
        e.OnChange = nullptr;

        // Each press changes what the user sees.
        QTest::keyClick(&e, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        // The redo brings "y" back, which it could not do if the application had emptied the redo
        // list.
        EXPECT_EQ(StylesItems(d), "0'firstxy' | 0'second' 1' bold' | 0''");
        QTest::keyClick(&e, Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(StylesItems(d), typed);
        QTest::keyClick(&e, Qt::Key_Z, Qt::ControlModifier);
        // The second undo in a row removes "x". A step recorded for the application would have
        // used up one of these presses without a visible change.
        EXPECT_EQ(StylesItems(d), "0'first' | 0'second' 1' bold' | 0''");
    }
}

}  // namespace
