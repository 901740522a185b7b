/*
 * Feeds short RTF texts to the import settings object and checks the items, styles, checkpoints,
 * pictures and links that reach a document. Typically a test builds a sheet and a document, sets
 * modes on a TRDRTFReaderProperties, calls ImportRead, then compares a text dump from ImportShow
 * or ImportItemsDeep and looks at single items or styles. The sheet has to outlive its document,
 * and the modes have to be set before the read. The screen resolution is a global that ImportPpi
 * changes, so tests with exact pixel values fix it first. Editor documents take the insertion
 * place from the caret, plain ones from the index.
 */
#include "RDRTFTestSupport.h"
#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>
#include <vector>

#include <QtCore/QBuffer>
#include <QtGui/QImage>

#include "RDEditTestSupport.h"
#include "RDInterchangeTestControls.h"
#include "RDTestDataBase.h"
#include "core/RDGraphUtils.h"
#include "core/RDUnicode.h"
#include "document/RDItemKind.h"
#include "document/RDTextItems.h"
#include "interchange/RDRTF.h"
#include "interchange/RDRTFProps.h"
#include "items/RDLabelItems.h"
#include "items/RDNoteItems.h"
#include "items/RDPictureItems.h"
#include "styles/RDStyle.h"
#include "tables/RDTable.h"

namespace {

// A plain document over its own sheet: the sheet's default styles.
struct ImportDoc {
    // Sheet stands before Doc because Doc is constructed with its address; members are destroyed
    // in reverse order, so the document goes while its sheet still exists.
    TRDStyle Sheet;
    TTestRDDataBase Doc{&Sheet};
};

// index goes in as the place to insert and comes back as the index of the first inserted item, or
// -1 when nothing was inserted. The buffer is local, so the read has to be finished when
// ReadFromStream returns.
uint8_t ImportRead(TRDRTFReaderProperties& props, TCustomRDData& doc, const QByteArray& rtf, int& index)
{
    QBuffer buffer;
    buffer.setData(rtf);
    buffer.open(QIODevice::ReadOnly);
    return props.ReadFromStream(buffer, &doc, index);
}

// Appends: the item count is the index just past the last item, so a repeated import into the same
// document follows the earlier one. The index that comes back is dropped.
uint8_t ImportRead(TRDRTFReaderProperties& props, TCustomRDData& doc, const QByteArray& rtf)
{
    int index = doc.ItemCount();
    return ImportRead(props, doc, rtf, index);
}

// The items as text: "|" starts a paragraph, "/" a line; text items show
// their text (UTF-16 ones decoded), a tab item "<tab>", other items their
// style number.
std::string ImportShow(TCustomRDData& doc)
{
    std::string out;
    for (int i = 0; i < doc.ItemCount(); ++i) {
        TCustomRDItemInfo* item = doc.ItemAt(i);
        // The paragraph mark wins over the line mark. An item that merely continues a line gets no
        // mark, so runs of different formatting appear joined: three items "ab", "cd" and "ef"
        // show as "|abcdef".
        out += item->StartsParagraph() ? "|" : item->HasLineBreakBefore() ? "/" : "";
        if (item->StyleNo >= 0) {
            // The style's Unicode flag decides how the bytes are decoded, not the item's own mark;
            // ImportItemsDeep is the dump that compares the two.
            const TFontInfo& style = *doc.GetRDStyle()->TextStyles().Items(item->StyleNo);
            const QString text = style.Unicode ? RawToWideString(doc.TextOfItem(i))
                                               : AnsiToQString(CodePageOfCharset(style.Charset), doc.TextOfItem(i));
            out += text.toStdString();
        } else if (item->StyleNo == TabStyleNo) {
            out += "<tab>";
        } else {
            out += "<" + std::to_string(item->StyleNo) + ">";
        }
    }
    return out;
}

// Sets the screen resolution for as long as it lives.
class ImportPpi {
public:
    // The previous value is kept and put back by the destructor, so it also returns when a failed
    // ASSERT leaves the test early. Copying is deleted because a second owner would restore the
    // global twice.
    explicit ImportPpi(int ppi) : FOld(PixelsPerInchOverride) { PixelsPerInchOverride = ppi; }
    ~ImportPpi() { PixelsPerInchOverride = FOld; }
    ImportPpi(const ImportPpi&) = delete;
    ImportPpi& operator=(const ImportPpi&) = delete;

private:
    int FOld;
};

}  // namespace

// Runs, breaks, hidden text, tabs and the Unicode modes.
TEST(RDRTFImport, TextRunsBecomeItems)
{
    // Expected is in the notation of ImportShow. SpacesInTab goes to the sheet, while the other
    // settings go to the reader properties.
    struct Case {
        const char* Name;
        QByteArray Rtf;
        TRDReaderUnicode Unicode;
        bool LineBreaksAsParagraphs;
        bool SkipHidden;
        int SpacesInTab;
        std::string Expected;
    };
    // The space after \f0 ends that control word and is not text, so the first character of a
    // case's body is the first character imported. The cases supply the closing brace.
    const QByteArray fonts = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 ";
    const std::vector<Case> cases = {
        {"two paragraphs", fonts + "ab\\par cd}", rdruNoUnicode, false, true, 0, "|ab|cd"},
        {"formatting splits a paragraph into runs", fonts + "ab{\\b cd}ef}", rdruNoUnicode, false, true, 0,
         "|abcdef"},
        {"line break", fonts + "ab\\line cd}", rdruNoUnicode, false, true, 0, "|ab/cd"},
        {"line break as paragraph", fonts + "ab\\line cd}", rdruNoUnicode, true, true, 0, "|ab|cd"},
        {"hidden text leaves no trace", fonts + "ab{\\v hidden}\\par {\\v only hidden}\\par cd}", rdruNoUnicode,
         false, true, 0, "|ab|cd"},
        {"hidden text kept", fonts + "ab{\\v xy}}", rdruNoUnicode, false, false, 0, "|abxy"},
        {"tab item", fonts + "a\\tab b}", rdruNoUnicode, false, true, 0, "|a<tab>b"},
        {"tab as spaces", fonts + "a\\tab b}", rdruNoUnicode, false, true, 2, "|a  b"},
        {"no Unicode reads the fallback", fonts + "x\\u20320?y}", rdruNoUnicode, false, true, 0, "|x?y"},
        {"mixed reads Unicode", fonts + "x\\u20320?y}", rdruMixed, false, true, 0, "|x\xe4\xbd\xa0y"},
        {"only Unicode", fonts + "ab\\par cd}", rdruOnlyUnicode, false, true, 0, "|ab|cd"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        ImportDoc d;
        // 0 makes a tab an item of its own, and 2 replaces it by two spaces inside the text, which
        // gives "a  b".
        d.Sheet.SpacesInTab = c.SpacesInTab;
        TRDRTFReaderProperties props;
        props.UnicodeMode = c.Unicode;
        props.LineBreaksAsParagraphs = c.LineBreaksAsParagraphs;
        props.SkipHiddenText = c.SkipHidden;
        // The default sheet has no Unicode style for the closest search to find.
        if (c.Unicode == rdruOnlyUnicode)
            props.TextStyleMode = rdrsAddIfNeeded;
        // The document is empty, so the first item must land at 0, and both the returned index and
        // FirstIndex have to say so.
        int index = 0;
        EXPECT_EQ(ImportRead(props, d.Doc, c.Rtf, index), rtf_ec_OK);
        EXPECT_EQ(ImportShow(d.Doc), c.Expected);
        EXPECT_EQ(index, 0);
        EXPECT_EQ(props.FirstIndex, 0);
        if (c.Unicode == rdruOnlyUnicode) {
            for (int i = 0; i < d.Doc.ItemCount(); ++i)
                EXPECT_TRUE(d.Sheet.TextStyles().Items(d.Doc.ItemAt(i)->StyleNo)->Unicode);
        }
        // The items are "a", the tab and "b", so the tab is at index 1. Its own StyleNo is the
        // negative tab number; TextStyleNo carries the text style of the run around it.
        if (std::string(c.Name) == "tab item") {
            auto* tab = dynamic_cast<TRDTabItemInfo*>(d.Doc.ItemAt(1));
            ASSERT_NE(tab, nullptr);
            EXPECT_EQ(tab->TextStyleNo, d.Doc.ItemAt(0)->StyleNo);
        }
    }
}

// Chinese text in GBK bytes with a GBK font comes in intact, as ANSI text of
// a GBK style or converted into a Unicode style.
TEST(RDRTFImport, ChineseGbkTextIsIntact)
{
    // The font name is written in GBK bytes too, so it needs the same decoding as the text. \fs24
    // counts half-points, which makes the expected size 12.
    const QByteArray rtf = "{\\rtf1\\ansi\\ansicpg936\\deff0{\\fonttbl{\\f0\\fcharset134 \\'cb\\'ce\\'cc\\'e5;}}"
                           "\\f0\\fs24 \\'c4\\'e3\\'ba\\'c3\\'a3\\'ac\\'ca\\'c0\\'bd\\'e7\\par "
                           "\\'d6\\'d0\\'ce\\'c4 abc}";
    // Both modes must show the same characters because ImportShow decodes by the style found:
    // through the charset's code page in the first mode, as UTF-16 in the second.
    for (TRDReaderUnicode mode : {rdruNoUnicode, rdruOnlyUnicode}) {
        SCOPED_TRACE(int(mode));
        ImportDoc d;
        TRDRTFReaderProperties props;
        props.UnicodeMode = mode;
        props.TextStyleMode = rdrsAddIfNeeded;
        ASSERT_EQ(ImportRead(props, d.Doc, rtf), rtf_ec_OK);
        EXPECT_EQ(ImportShow(d.Doc), "|你好，世界|中文 abc");
        const TFontInfo& style = *d.Sheet.TextStyles().Items(d.Doc.ItemAt(0)->StyleNo);
        EXPECT_EQ(style.FontName, QStringLiteral("宋体"));
        EXPECT_EQ(style.Charset, 134);
        EXPECT_EQ(style.Size, 12);
        EXPECT_EQ(style.Unicode, mode == rdruOnlyUnicode);
    }
}

// Closest styles add nothing; without a font table every run takes style 0.
TEST(RDRTFImport, ClosestAndMissingFontTable)
{
    {
        ImportDoc d;
        const int texts = d.Sheet.TextStyles().Count(), paras = d.Sheet.ParaStyles().Count();
        TRDRTFReaderProperties props;
        // Asks for formatting in both kinds of style, and for colour 1 although the text has no
        // colour table; the read must still succeed. The last \par ends the second paragraph
        // without opening a third, so two items remain.
        ASSERT_EQ(ImportRead(props, d.Doc,
                             "{\\rtf1{\\fonttbl{\\f0 Times;}{\\f1 Courier;}}\\f1\\fs40\\b\\i\\ul\\cf1 a\\par "
                             "\\pard\\qc\\li720\\sb240 b\\par}"),
                  rtf_ec_OK);
        EXPECT_EQ(d.Sheet.TextStyles().Count(), texts);
        EXPECT_EQ(d.Sheet.ParaStyles().Count(), paras);
        EXPECT_EQ(d.Doc.ItemCount(), 2);
    }
    for (TRDReaderStyleMode mode : {rdrsUseClosest, rdrsAddIfNeeded}) {
        ImportDoc d;
        // \fs60 is 60 half-points, or 30 pt, so this style would suit the run by size. Style 0
        // must be taken all the same, in both modes, since the text has no font table.
        d.Sheet.TextStyles().Add()->Size = 30;
        const int texts = d.Sheet.TextStyles().Count();
        TRDRTFReaderProperties props;
        props.TextStyleMode = mode;
        ASSERT_EQ(ImportRead(props, d.Doc, "{\\rtf1\\fs60\\b big}"), rtf_ec_OK);
        ASSERT_EQ(d.Doc.ItemCount(), 1);
        EXPECT_EQ(d.Doc.ItemAt(0)->StyleNo, 0);
        EXPECT_EQ(d.Sheet.TextStyles().Count(), texts);
    }
    // The closest text style is the one that is bold and large.
    ImportDoc d;
    // Matches the first run in name, size and weight: \fs40 is 20 pt and \b is bold. The second
    // run, at \fs20 or 10 pt and not bold, must go to another style.
    TFontInfo* big = d.Sheet.TextStyles().Add();
    big->FontName = QStringLiteral("Courier");
    big->Size = 20;
    big->Style = fsBold;
    TRDRTFReaderProperties props;
    ASSERT_EQ(ImportRead(props, d.Doc, "{\\rtf1{\\fonttbl{\\f0 Courier;}}\\f0\\fs40\\b x\\b0\\fs20 y}"), rtf_ec_OK);
    ASSERT_EQ(d.Doc.ItemCount(), 2);
    // Add appended the style and the closest search adds none, so it is still the last one after
    // the read.
    EXPECT_EQ(d.Doc.ItemAt(0)->StyleNo, d.Sheet.TextStyles().Count() - 1);
    EXPECT_NE(d.Doc.ItemAt(1)->StyleNo, d.Sheet.TextStyles().Count() - 1);
}

// Add-if-needed makes exactly the styles the RTF asks for, and a second
// import of the same RTF adds nothing.
TEST(RDRTFImport, AddIfNeededAddsOnlyOnce)
{
    // At 96 pixels per inch one pixel is 1440 / 96 = 15 twips; the pixel values expected below
    // rest on this.
    const ImportPpi ppi(96);
    // Each paragraph tries one group of properties, and \pard resets them before the next. The
    // empty entry before the first semicolon of \colortbl is colour 0, so \cf1 is the red one.
    const QByteArray rtf =
        "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}{\\f1 Symbol;}}{\\colortbl;\\red255\\green0\\blue0;}"
        "\\f0\\fs24 plain {\\caps caps} {\\b\\cf1 bold red} {\\up6 up} "
        "{\\field{\\*\\fldinst SYMBOL 183 \\\\f \"Symbol\" \\\\s 12}}"
        "\\par\\pard\\keep\\keepn\\qc\\li720\\ri360\\fi-360\\sb120\\sa240 kept\\par"
        "\\pard\\brdrb\\brdrs\\brdrw15\\brsp20 bordered\\par"
        "\\pard\\sl480\\slmult1 double\\par"
        "\\pard\\sl-240\\slmult0 exact\\par"
        "\\pard\\tx1440\\tqr\\tldot\\tx2880 tabs\\par}";
    ImportDoc d;
    TRDRTFReaderProperties props;
    props.TextStyleMode = rdrsAddIfNeeded;
    props.ParaStyleMode = rdrsAddIfNeeded;
    ASSERT_EQ(ImportRead(props, d.Doc, rtf), rtf_ec_OK);
    const int texts = d.Sheet.TextStyles().Count(), paras = d.Sheet.ParaStyles().Count();
    const int items = d.Doc.ItemCount();
    // The second import appends to the same document, and the same props object serves both reads.
    // Styles made by the first import must be found again although they were converted from twips
    // and half-points to the sheet's units.
    ASSERT_EQ(ImportRead(props, d.Doc, rtf), rtf_ec_OK);
    EXPECT_EQ(d.Sheet.TextStyles().Count(), texts);
    EXPECT_EQ(d.Sheet.ParaStyles().Count(), paras);
    EXPECT_EQ(d.Doc.ItemCount(), 2 * items);
    // The item at i and its twin at items + i come from the same place in the RTF, so equal style
    // numbers show that the second search reached the very same styles.
    for (int i = 0; i < items; ++i) {
        EXPECT_EQ(d.Doc.ItemAt(i)->StyleNo, d.Doc.ItemAt(items + i)->StyleNo) << i;
        EXPECT_EQ(d.Doc.ItemAt(i)->ParaNo, d.Doc.ItemAt(items + i)->ParaNo) << i;
    }

    // Compares stored bytes, so it finds words kept as ANSI text; UTF-16 text would not contain
    // them in this form. Items with a negative style number hold no text style and are passed
    // over. The first hit wins, and nullptr means no hit, which is why the results are asserted
    // before use.
    auto styleOfText = [&](const QByteArray& text) -> TFontInfo* {
        for (int i = 0; i < d.Doc.ItemCount(); ++i)
            if (d.Doc.ItemAt(i)->StyleNo >= 0 && d.Doc.TextOfItem(i).contains(text))
                return d.Sheet.TextStyles().Items(d.Doc.ItemAt(i)->StyleNo);
        return nullptr;
    };
    // Searches like styleOfText but answers the paragraph style, taken from the item's ParaNo.
    auto paraOfText = [&](const QByteArray& text) -> TParaInfo* {
        for (int i = 0; i < d.Doc.ItemCount(); ++i)
            if (d.Doc.ItemAt(i)->StyleNo >= 0 && d.Doc.TextOfItem(i).contains(text))
                return d.Sheet.ParaStyles().Items(d.Doc.ItemAt(i)->ParaNo);
        return nullptr;
    };
    ASSERT_TRUE(styleOfText("caps") && styleOfText("bold") && styleOfText("up") && styleOfText("plain"));
    EXPECT_EQ(styleOfText("caps")->StyleEx, rdfsAllCaps);
    EXPECT_EQ(styleOfText("bold")->Style, fsBold);
    // TColor keeps red in the lowest byte, so \red255\green0\blue0 is 0x0000FF.
    EXPECT_EQ(styleOfText("bold")->Color, TColor(0x0000FF));
    EXPECT_EQ(styleOfText("up")->VShift, 25);  // 6 half-points of 12 pt
    EXPECT_EQ(styleOfText("plain")->FontName, QStringLiteral("Arial"));
    EXPECT_FALSE(styleOfText("plain")->Standard);
    // The SYMBOL field's font gets the symbol charset whatever the table says.
    bool symbolSeen = false;
    for (int i = 0; i < d.Sheet.TextStyles().Count(); ++i)
        if (d.Sheet.TextStyles().Items(i)->FontName == QStringLiteral("Symbol")) {
            EXPECT_EQ(d.Sheet.TextStyles().Items(i)->Charset, 2);
            symbolSeen = true;
        }
    EXPECT_TRUE(symbolSeen);

    TParaInfo* kept = paraOfText("kept");
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->Options, rdpaoKeepLinesTogether | rdpaoKeepWithNext);
    EXPECT_EQ(kept->Alignment, TRDAlignment::rdaCenter);
    // At 15 twips to the pixel: \li720 is 48, \ri360 is 24, \fi-360 is -24, \sb120 is 8 and \sa240
    // is 16.
    EXPECT_EQ(kept->LeftIndent, 48);
    EXPECT_EQ(kept->RightIndent, 24);
    EXPECT_EQ(kept->FirstIndent, -24);
    EXPECT_EQ(kept->SpaceBefore, 8);
    EXPECT_EQ(kept->SpaceAfter, 16);
    TParaInfo* bordered = paraOfText("bordered");
    ASSERT_TRUE(bordered);
    EXPECT_EQ(bordered->Border.Style, TRDBorderStyle::rdbSingle);
    EXPECT_TRUE(bordered->Border.VisibleBorders.IsEqualToValues(false, false, false, true));
    // \brsp20 is 20 / 15 = 1.33 pixels, which becomes 1.
    EXPECT_EQ(bordered->Border.BorderOffsets.Bottom, 1);
    // The paragraph has no \sa of its own, so this space comes from the border: its distance and
    // total width are added below the text, give or take a pixel of rounding.
    EXPECT_GE(bordered->SpaceAfter, bordered->Border.BorderOffsets.Bottom + bordered->Border.GetTotalWidth() - 1);
    // With \slmult1 the value counts in 240ths of a line: 480 / 240 = 2 lines, so 200 percent.
    EXPECT_EQ(paraOfText("double")->LineSpacing, 200);
    EXPECT_EQ(paraOfText("exact")->LineSpacing, 100);
    TParaInfo* tabs = paraOfText("tabs");
    ASSERT_TRUE(tabs);
    ASSERT_EQ(tabs->Tabs.Count(), 2);
    // \tx1440 is 1440 / 15 = 96 pixels and \tx2880 is 192. \tqr and \tldot apply to the next \tx,
    // so the right alignment and the dots belong to the second tab alone.
    EXPECT_EQ(tabs->Tabs.GetItem(0)->Position(), 96);
    EXPECT_EQ(tabs->Tabs.GetItem(1)->Position(), 192);
    EXPECT_EQ(tabs->Tabs.GetItem(1)->Align, TRDTabAlign::rdtaRight);
    EXPECT_EQ(tabs->Tabs.GetItem(1)->Leader, QStringLiteral("."));
}

// Twips become pixels at the screen's resolution.
TEST(RDRTFImport, TwipsFollowTheScreenResolution)
{
    for (int ppi : {96, 144, 192}) {
        // Has to be set before the read, which derives its twips factor from it. The object dies
        // at the end of each round, so the next one starts from the original resolution.
        const ImportPpi set(ppi);
        ImportDoc d;
        TRDRTFReaderProperties props;
        props.ParaStyleMode = rdrsAddIfNeeded;
        ASSERT_EQ(ImportRead(props, d.Doc, "{\\rtf1{\\fonttbl{\\f0 Arial;}}\\f0\\li1440\\sa720 x\\par}"), rtf_ec_OK);
        // An inch has 1440 twips, so \li1440 must come out as ppi pixels and \sa720 as half of
        // that: 144 and 72 at a resolution of 144.
        EXPECT_DOUBLE_EQ(props.TwipsToPixels, ppi / 1440.0);
        const TParaInfo& p = *d.Sheet.ParaStyles().Items(d.Doc.ItemAt(0)->ParaNo);
        EXPECT_EQ(p.LeftIndent, ppi);
        EXPECT_EQ(p.SpaceAfter, ppi / 2);
    }
}

// Lengths far outside the pixel range saturate instead of overflowing.
TEST(RDRTFImport, ConversionsSaturate)
{
    ImportDoc d;
    TRDRTFReaderProperties props;
    props.TextStyleMode = rdrsAddIfNeeded;
    props.ParaStyleMode = rdrsAddIfNeeded;
    // About 1389 pixels to the twip, so 2147483647 twips would be some 3 million million pixels,
    // far beyond an int. The setting stays in force for the rest of the test, including the border
    // texts.
    const ImportPpi ppi(2000000);
    ASSERT_EQ(ImportRead(props, d.Doc,
                         "{\\rtf1{\\fonttbl{\\f0 Arial;}}\\f0\\li2147483647\\ri-2147483647\\fi-2147483647"
                         "\\sb2147483647\\expndtw2147483647\\up2147483647\\fs1 x\\par}"),
              rtf_ec_OK);
    ASSERT_EQ(d.Doc.ItemCount(), 1);
    const TParaInfo& p = *d.Sheet.ParaStyles().Items(d.Doc.ItemAt(0)->ParaNo);
    EXPECT_EQ(p.LeftIndent, INT_MAX);
    EXPECT_EQ(p.RightIndent, INT_MIN);
    EXPECT_EQ(p.FirstIndent, INT_MIN);
    EXPECT_EQ(p.SpaceBefore, INT_MAX);
    const TFontInfo& f = *d.Sheet.TextStyles().Items(d.Doc.ItemAt(0)->StyleNo);
    EXPECT_EQ(f.CharSpacing, INT_MAX);
    EXPECT_EQ(f.VShift, INT_MAX);

    // Huge borders and indents in both searches: totals and scores saturate
    // too, and a second import finds what the first added.
    const QByteArray borders = "{\\rtf1{\\fonttbl{\\f0 Arial;}}\\f0\\li2147483647\\sa2147483647"
                               "\\brdrt\\brdrtriple\\brdrw2147483647\\brsp2147483647"
                               "\\brdrb\\brdrth\\brdrw2147483647 x\\par}";
    // The closest search has to score these lengths against existing styles, while the other mode
    // has to add a style and recognise it again, so both kinds of arithmetic meet the extremes.
    for (TRDReaderStyleMode mode : {rdrsUseClosest, rdrsAddIfNeeded}) {
        SCOPED_TRACE(int(mode));
        ImportDoc e;
        // A further candidate, so the closest search has more than the default style to weigh.
        e.Sheet.ParaStyles().Add()->LeftIndent = 5;
        TRDRTFReaderProperties q;
        q.ParaStyleMode = mode;
        ASSERT_EQ(ImportRead(q, e.Doc, borders), rtf_ec_OK);
        // Taken after the first read, so a style added by that read is allowed; what must not
        // happen is another one from the second read.
        const int paras = e.Sheet.ParaStyles().Count();
        ASSERT_EQ(ImportRead(q, e.Doc, borders), rtf_ec_OK);
        EXPECT_EQ(e.Sheet.ParaStyles().Count(), paras);
        ASSERT_EQ(e.Doc.ItemCount(), 2);
        EXPECT_EQ(e.Doc.ItemAt(0)->ParaNo, e.Doc.ItemAt(1)->ParaNo);
        // In closest mode the paragraph takes a style that was already there, so its values say
        // nothing about the conversion.
        if (mode == rdrsAddIfNeeded) {
            const TParaInfo& b = *e.Sheet.ParaStyles().Items(e.Doc.ItemAt(0)->ParaNo);
            EXPECT_EQ(b.Border.Style, TRDBorderStyle::rdbTriple);
            EXPECT_EQ(b.LeftIndent, INT_MAX);
            // The text has no \sb: the top border's width and distance alone push the space before
            // to the limit.
            EXPECT_EQ(b.SpaceBefore, INT_MAX);
        }
    }
}

// Pictures with their sizes, bookmarks as checkpoints, page breaks and
// sequence fields.
TEST(RDRTFImport, PicturesBookmarksBreaksAndSequences)
{
    // Picture data in an RTF \pict group is written as hexadecimal digits. Width and height
    // differ, so a mix-up of the two would show.
    const QByteArray png = RTFTestImageBytes(40, 20).toHex();
    struct Case {
        const char* Name;
        QByteArray Rtf;
        bool IgnorePictures;
        bool IgnoreBookmarks;
        std::string Expected;
        int Width, Height;  // of the picture item, when there is one
    };
    const QByteArray head = "{\\rtf1{\\fonttbl{\\f0 Arial;}}\\f0 ";
    // The scales are percentages: 40 * 50 / 100 = 20 wide and 20 * 200 / 100 = 40 high. A doubled
    // backslash in the RTF is an escaped one, so the field code itself reads "\* roman". Where
    // \shppict yields no graphic, the text of \nonshppict is read instead.
    const std::vector<Case> cases = {
        {"picture", head + "a{\\pict\\pngblip " + png + "}b}", false, false, "|a<-3>b", 40, 20},
        {"scaled picture", head + "{\\pict\\pngblip\\picscalex50\\picscaley200 " + png + "}}", false, false, "|<-3>",
         20, 40},
        {"ignored picture", head + "a{\\pict\\pngblip " + png + "}b}", true, false, "|ab", 0, 0},
        {"undecodable picture shows the bad-picture graphic", head + "{\\pict\\pngblip 89504e47}x}", false, false,
         "", 0, 0},
        {"shape picture without graphic reads the alternative",
         head + "{\\*\\shppict{\\pict\\macpict 00}}{\\nonshppict alt}}", false, false, "|alt", 0, 0},
        {"bookmark", head + "a{\\*\\bkmkstart mark}b}", false, false, "|ab", 0, 0},
        {"ignored bookmark", head + "a{\\*\\bkmkstart mark}b}", false, true, "|ab", 0, 0},
        {"page break", head + "a\\page b}", false, false, "|a|b", 0, 0},
        {"sequence", head + "{\\field{\\*\\fldinst SEQ @FootNote@ \\\\* roman}{\\fldrslt 1}}}", false, false,
         "|<-202>", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        ImportDoc d;
        TRDRTFReaderProperties props;
        props.IgnorePictures = c.IgnorePictures;
        props.IgnoreBookmarks = c.IgnoreBookmarks;
        const uint8_t code = ImportRead(props, d.Doc, c.Rtf);
        // An empty Expected marks a case whose read has to return an error code; the document's
        // content is not examined then.
        if (c.Expected.empty()) {
            EXPECT_NE(code, rtf_ec_OK);
            continue;
        }
        EXPECT_EQ(code, rtf_ec_OK);
        EXPECT_EQ(ImportShow(d.Doc), c.Expected);
        const std::string name = c.Name;
        for (int i = 0; i < d.Doc.ItemCount(); ++i)
            if (auto* pic = dynamic_cast<TRDGraphicItemInfo*>(d.Doc.ItemAt(i))) {
                EXPECT_EQ(pic->GetImageWidth(&d.Sheet), c.Width);
                EXPECT_EQ(pic->GetImageHeight(&d.Sheet), c.Height);
            }
        // The bookmark splits the text into two items even when it is ignored. Its checkpoint
        // belongs to the item that follows it, "b", and being the sole one it is also the head of
        // the document's chain.
        if (name == "bookmark" || name == "ignored bookmark") {
            ASSERT_EQ(d.Doc.ItemCount(), 2);
            EXPECT_EQ(d.Doc.ItemAt(0)->Checkpoint, nullptr);
            if (name == "bookmark") {
                ASSERT_NE(d.Doc.ItemAt(1)->Checkpoint, nullptr);
                EXPECT_EQ(d.Doc.ItemAt(1)->Checkpoint->Name, QStringLiteral("mark"));
                EXPECT_EQ(d.Doc.CPCount, 1);
                EXPECT_EQ(d.Doc.FirstCP, d.Doc.ItemAt(1)->Checkpoint.get());
            } else {
                EXPECT_EQ(d.Doc.ItemAt(1)->Checkpoint, nullptr);
                EXPECT_EQ(d.Doc.CPCount, 0);
            }
        }
        // \page opens a new paragraph, and the break is a property of the item after it, not of
        // the one before.
        if (name == "page break") {
            EXPECT_FALSE(d.Doc.ItemAt(0)->BreaksPageBefore());
            EXPECT_TRUE(d.Doc.ItemAt(1)->BreaksPageBefore());
        }
        if (name == "sequence") {
            auto* seq = dynamic_cast<TRDSeqItemInfo*>(d.Doc.ItemAt(0));
            ASSERT_NE(seq, nullptr);
            // The sequence name "@FootNote@" is stored with an underscore in front, and the
            // lower-case word "roman" selects lower-case numerals.
            EXPECT_EQ(seq->SeqName, QStringLiteral("_@FootNote@"));
            EXPECT_EQ(seq->NumberType, TRDSeqType::rdseqLowerRoman);
        }
    }
}

// A missing graphic that is no shape picture becomes the sheet's bad-picture
// graphic rather than nothing.
TEST(RDRTFImport, MissingGraphicBecomesInvalidPicture)
{
    ImportDoc d;
    TRDRTFReaderProperties props;
    TRDRTFReader reader;
    // The picture handler is called directly here, without ReadFromStream, so the test itself has
    // to supply the document, the reader and the target that the handler works with.
    props.RootData = &d.Doc;
    props.Reader = &reader;
    props.SetTargetData(&d.Doc);
    std::unique_ptr<TGraphic> none;
    bool inserted = false;
    // A null shape picture and an empty graphic together stand for a plain picture that could not
    // be had. inserted starts as false, so the handler itself must set it.
    props.ReaderNewPicture(reader, nullptr, none, rtf_ts_NewPara, QString(), inserted);
    EXPECT_TRUE(inserted);
    ASSERT_EQ(d.Doc.ItemCount(), 1);
    auto* pic = dynamic_cast<TRDGraphicItemInfo*>(d.Doc.ItemAt(0));
    ASSERT_NE(pic, nullptr);
    ASSERT_NE(pic->Image, nullptr);
    EXPECT_EQ(pic->Image->Width(), d.Sheet.InvalidPicture().Width());
    // reader was declared after props and is therefore destroyed first; clearing the pointer keeps
    // props from holding a dead address in its own destructor.
    props.Reader = nullptr;
}

// Inserting in the middle of a document: the items land at the index, in
// order, and the index comes back as the first item's.
TEST(RDRTFImport, InsertsAtIndex)
{
    ImportDoc d;
    d.Doc.AddTextRawNoTag("first", 0, 0);
    d.Doc.AddTextRawNoTag("last", 0, 0);
    TRDRTFReaderProperties props;
    // Between "first" at 0 and "last", which stands at 1 and has to move behind the new items.
    int index = 1;
    ASSERT_EQ(ImportRead(props, d.Doc, "{\\rtf1{\\fonttbl{\\f0 Arial;}}\\f0 one\\par two\\par three}", index),
              rtf_ec_OK);
    EXPECT_EQ(index, 1);
    // Three items went in, yet the count is 2: it leaves out the first one.
    EXPECT_EQ(props.InsertedCount, 2);
    EXPECT_EQ(ImportShow(d.Doc), "|first|one|two|three|last");

    ImportDoc empty;
    index = 0;
    // An RTF without content is no error: the code is OK, and the index tells that nothing was
    // inserted by coming back as -1.
    ASSERT_EQ(ImportRead(props, empty.Doc, "{\\rtf1 }", index), rtf_ec_OK);
    EXPECT_EQ(index, -1);
    EXPECT_EQ(empty.Doc.ItemCount(), 0);
}

namespace {

// A document that refuses the first item given to it.
class ImportRefusingDoc : public TTestRDDataBase {
public:
    using TTestRDDataBase::TTestRDDataBase;
    // Answers false and leaves the reference arguments as they are, so nothing reaches the
    // document.
    bool InsertItem(int&, QByteArray&, TCustomRDItemInfo*&, bool, bool&, int&) override { return false; }
};

}  // namespace

TEST(RDRTFImport, RefusedFirstItemCancels)
{
    // ImportDoc has a fixed document type, so the sheet and the document are made separately here,
    // with the sheet first because it has to live longer.
    TRDStyle sheet;
    ImportRefusingDoc doc(&sheet);
    TRDRTFReaderProperties props;
    int index = 0;
    // The refusal must end the whole read: "def" in the second paragraph is not tried as a new
    // first item. The caller learns of it three ways: the return code, Cancelled, and an index of
    // -1.
    EXPECT_EQ(ImportRead(props, doc, "{\\rtf1 abc\\par def}", index), rtf_ec_Aborted);
    EXPECT_TRUE(props.Cancelled);
    EXPECT_EQ(index, -1);
    EXPECT_EQ(doc.ItemCount(), 0);
}

// An editor document: the first item goes in at the caret, the others after
// it; the document formats as a fresh one and paints the text.
TEST(RDRTFImport, IntoEditorAtCaret)
{
    TEditTestSheet sheet;
    TTestEditor editor(&sheet);
    FillEditor(editor, {{{{QStringLiteral("Hello world"), esPlain}}}});
    // Offsets count from 1, so 7 is the place behind "Hello " and before "world".
    PutCaret(editor, 0, 7);
    TRDRTFReaderProperties props;
    props.TextStyleMode = rdrsAddIfNeeded;
    // The value passed in does not choose the place here, because an editor document inserts at
    // its caret; what matters is the index that comes back.
    int index = 0;
    const QByteArray rtf = "{\\rtf1\\ansi\\ansicpg936{\\fonttbl{\\f0\\fcharset134 SimSun;}}\\f0\\fs30 "
                           "\\'d6\\'d0\\'ce\\'c4{\\b bold}\\par next}";
    ASSERT_EQ(ImportRead(props, editor.Data(), rtf, index), rtf_ec_OK);
    EXPECT_FALSE(props.Cancelled);
    EXPECT_GE(index, 0);
    // The read changes items only; they need formatting before draw items can be compared or
    // painted.
    editor.FormatDocument();
    EXPECT_TRUE(DrawItemsMatchFreshFormat(editor));
    QString all;
    for (int i = 0; i < editor.Data().ItemCount(); ++i) {
        // Indexing by StyleNo is valid because this document holds nothing but text items, whose
        // style numbers are not negative.
        const TFontInfo& style = *sheet.TextStyles().Items(editor.Data().ItemAt(i)->StyleNo);
        all += (editor.Data().StartsParagraph(i) ? QStringLiteral("|") : QString())
               + (style.Unicode ? RawToWideString(editor.Data().TextOfItem(i))
                                : AnsiToQString(CodePageOfCharset(style.Charset), editor.Data().TextOfItem(i)));
    }
    // The caret splits "Hello world" in two. The RTF has no \par at its end, so "next" and the
    // remaining "world" share the last paragraph.
    EXPECT_EQ(all, QStringLiteral("|Hello 中文bold|nextworld"));
    QImage shot(editor.size(), QImage::Format_RGB32);
    editor.render(&shot);
    // Counts pixels darker than middle grey; more than 50 of them show that glyphs were drawn,
    // without tying the test to exact shapes.
    int dark = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            dark += qGray(shot.pixel(x, y)) < 128;
    EXPECT_GT(dark, 50);
}

// A bookmark on the first item pasted into an editor (which links the item's
// checkpoint itself) is linked once: the document's checkpoints stay a
// chain, also when that item is a note's reference that the note replaces.
TEST(RDRTFImport, BookmarkOnTheFirstItemIsLinkedOnce)
{
    // The first text puts bookmarks on the first pasted item and on a later one. In the second,
    // the bookmarked first item is a note, and another bookmark lies inside the note's own text.
    const QByteArray cases[] = {
        "{\\rtf1{\\*\\bkmkstart first}text\\par {\\*\\bkmkstart second}more\\par last}",
        "{\\rtf1{\\*\\bkmkstart m}{\\footnote\\bkmkstart n}x}",
    };
    for (const QByteArray& rtf : cases) {
        SCOPED_TRACE(rtf.constData());
        TEditTestSheet sheet;
        TTestEditor editor(&sheet);
        FillEditor(editor, {{{{QStringLiteral("Hello"), esPlain}}}});
        // Offset 6 is the end of the five letters of "Hello".
        PutCaret(editor, 0, 6);
        TRDRTFReaderProperties props;
        int index = 0;
        ASSERT_EQ(ImportRead(props, editor.Data(), rtf, index), rtf_ec_OK);
        editor.FormatDocument();
        TRDEditRDData& data = editor.Data();
        int linked = 0;
        // A checkpoint linked twice could close the chain into a ring. The bound stops the walk
        // after CPCount + 1 steps, and the counts below then differ, so the test fails instead of
        // hanging.
        for (TRDCPInfo* cp = data.FirstCP; cp && linked <= data.CPCount; cp = cp->NextCP) {
            EXPECT_NE(cp->NextCP, cp);
            // Each node's successor has to point back to it, and the node without a successor has
            // to be LastCP.
            EXPECT_EQ(cp->NextCP ? cp->NextCP->PrevCP : data.LastCP, cp);
            ++linked;
        }
        int attached = 0;
        for (int i = 0; i < data.ItemCount(); ++i)
            attached += data.ItemAt(i)->Checkpoint != nullptr;
        // Three numbers have to agree: checkpoints reached through the chain, items that carry
        // one, and the stored count. A lost link, a double link or a stale count breaks one of the
        // equalities.
        EXPECT_EQ(linked, attached);
        EXPECT_EQ(data.CPCount, attached);
    }
}

// The controls' settings: made on first use through the suite, copied by
// assignment, freed by nil; negative style numbers are refused.
TEST(RDRTFImport, ViewerSettings)
{
    TTestInterchangeRichDoc viewer;
    // Asking whether settings exist must not create them; the call to RTFReadProperties is what
    // does.
    EXPECT_FALSE(viewer.HasRTFReadProperties());
    auto* props = dynamic_cast<TRDRTFReaderProperties*>(viewer.RTFReadProperties());
    ASSERT_NE(props, nullptr);
    EXPECT_TRUE(viewer.HasRTFReadProperties());
    // The viewer and its document data share one settings object. The cast turns the pointer into
    // the base type that the document hands out.
    EXPECT_EQ(viewer.DocumentData()->GetRTFReadProperties(), static_cast<TRDCustomRTFReaderProperties*>(props));
    EXPECT_EQ(props->TextStyleMode, rdrsUseClosest);
    EXPECT_TRUE(props->SkipHiddenText);
    EXPECT_TRUE(props->BasePathLinks);

    TRDRTFReaderProperties other;
    other.TextStyleMode = rdrsAddIfNeeded;
    other.UnicodeMode = rdruOnlyUnicode;
    other.SetParaStyleNo(3);
    other.IgnoreBookmarks = true;  // not one of the copied choices
    // The values are copied into the existing object, so props, fetched earlier, must show them
    // and other stays independent.
    viewer.SetRTFReadProperties(&other);
    EXPECT_EQ(props->TextStyleMode, rdrsAddIfNeeded);
    EXPECT_EQ(props->UnicodeMode, rdruOnlyUnicode);
    EXPECT_EQ(props->ParaStyleNo(), 3);
    EXPECT_FALSE(props->IgnoreBookmarks);

    // The refused number must leave the old value in place, here still 0.
    EXPECT_THROW(other.SetTextStyleNo(-1), std::invalid_argument);
    EXPECT_EQ(other.TextStyleNo(), 0);
    // Ends the life of the object behind props, so props must not be used from here on.
    viewer.SetRTFReadProperties(nullptr);
    EXPECT_FALSE(viewer.HasRTFReadProperties());
}

namespace {

// Records the hyperlink targets the import hands over.
class ImportLinkDoc : public TTestRDDataBase {
public:
    using TTestRDDataBase::TTestRDDataBase;
    std::vector<QString> Targets;
    // Records the target and leaves the style number, tag and text as they were, so the link goes
    // in as ordinary text that the test can read.
    void DoReadHyperlink(const QString& target, const QString&, TRDLoadFormat, int&, TRDTag&, QByteArray&) override
    {
        Targets.push_back(target);
    }
};

}  // namespace

// HYPERLINK fields: the target with the base path in front of relative ones,
// locations after a number sign, percent escapes decoded, the screen tip as
// the item's hint.
TEST(RDRTFImport, HyperlinkTargets)
{
    struct Case {
        const char* Instruction;
        bool BasePathLinks;
        const char* Target;
        const char* Hint;
    };
    // The base path goes in front of relative targets, but not of one with a scheme, one starting
    // with "#" or one starting with "//". The \l switch adds its location behind a "#", even when
    // there is no file name, and \o supplies the hint. Quotes may be missing, and a backslash
    // before the field's name is tolerated.
    const std::vector<Case> cases = {
        {"HYPERLINK \"page.htm\"", true, "/base/page.htm", ""},
        {"HYPERLINK \"page.htm\"", false, "page.htm", ""},
        {"HYPERLINK page.htm", true, "/base/page.htm", ""},
        {"HYPERLINK \"http://example.com/a b\"", true, "http://example.com/a b", ""},
        {"HYPERLINK \"#top\"", true, "#top", ""},
        {"HYPERLINK \"//server/share\"", true, "//server/share", ""},
        {"HYPERLINK \"doc.htm\" \\\\l \"sec\"", true, "/base/doc.htm#sec", ""},
        {"HYPERLINK \\\\l \"sec\"", true, "#sec", ""},
        {"HYPERLINK \"a%20b.htm\"", true, "/base/a b.htm", ""},
        {"HYPERLINK \"x.htm\" \\\\o \"the tip\"", true, "/base/x.htm", "the tip"},
        {"\\\\HYPERLINK \"y.htm\"", true, "/base/y.htm", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Instruction);
        TRDStyle sheet;
        ImportLinkDoc doc(&sheet);
        TRDRTFReaderProperties props;
        // The path ends with its own slash: "/base/" and "page.htm" are simply joined.
        props.BasePath = QStringLiteral("/base/");
        props.BasePathLinks = c.BasePathLinks;
        const QByteArray rtf = QByteArray("{\\rtf1{\\fonttbl{\\f0 Arial;}}\\f0 {\\field{\\*\\fldinst ") + c.Instruction
                               + "}{\\fldrslt link}} after}";
        ASSERT_EQ(ImportRead(props, doc, rtf), rtf_ec_OK);
        // One field must lead to exactly one call, made with the finished target. The field opens
        // the text, so its result "link" is item 0.
        ASSERT_EQ(doc.Targets.size(), 1u);
        EXPECT_EQ(doc.Targets[0], QString::fromUtf8(c.Target));
        ASSERT_GE(doc.ItemCount(), 1);
        EXPECT_EQ(doc.ItemAt(0)->Hint, QString::fromUtf8(c.Hint));
        EXPECT_EQ(doc.TextOfItem(0), "link");
    }
}

// Footnotes and endnotes: the reference becomes a note item whose own
// document receives the note's text; ignored notes leave nothing.
TEST(RDRTFImport, Notes)
{
    struct Case {
        const char* Name;
        const char* Note;
        bool Ignore;
        std::string Root;
        std::string NoteText;
    };
    // The \super\chftn mark in the body and the \footnote group behind it together become one
    // item: -203 for a footnote, or -204 when \ftnalt makes it an endnote. The mark inside the
    // note becomes an item of its own, -205. When notes are ignored the body's mark has to go too,
    // leaving "|main more".
    const std::vector<Case> cases = {
        {"footnote", "{\\footnote\\pard{\\super\\chftn} note text}", false, "|main<-203> more", "|<-205> note text"},
        {"endnote", "{\\footnote\\ftnalt\\pard{\\super\\chftn} end text}", false, "|main<-204> more",
         "|<-205> end text"},
        {"ignored", "{\\footnote\\pard{\\super\\chftn} note text}", true, "|main more", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        ImportDoc d;
        TRDRTFReaderProperties props;
        props.IgnoreNotes = c.Ignore;
        const QByteArray rtf = QByteArray("{\\rtf1{\\fonttbl{\\f0 Arial;}}\\f0 main{\\super\\chftn}") + c.Note
                               + " more\\par}";
        ASSERT_EQ(ImportRead(props, d.Doc, rtf), rtf_ec_OK);
        EXPECT_EQ(ImportShow(d.Doc), c.Root);
        for (int i = 0; i < d.Doc.ItemCount(); ++i)
            if (auto* note = dynamic_cast<TCustomRDNoteItemInfo*>(d.Doc.ItemAt(i))) {
                EXPECT_EQ(ImportShow(*note->NoteDocument), c.NoteText);
                EXPECT_EQ(note->SeqName, std::string(c.Name) == "endnote" ? QStringLiteral("@endnote@")
                                                                           : QStringLiteral("@footnote@"));
            }
        // Reading a note switches the target to the note's document; an empty stack at the end
        // shows that each switch was undone, as does " more" arriving in the root.
        EXPECT_TRUE(props.SubDataStack.empty());
    }
}

// The equal-style search answers the first of equal styles; the closest
// search takes hypertext styles only for hyperlink text.
TEST(RDRTFImport, StyleChoiceAmongCandidates)
{
    ImportDoc d;
    // Two equal styles, so a search that went on after a match, or preferred the later one, would
    // give a different number.
    for (int i = 0; i < 2; ++i) {
        TFontInfo* f = d.Sheet.TextStyles().Add();
        f->FontName = QStringLiteral("Courier");
        f->Size = 14;
        f->Style = fsItalic;
        f->Color = clBlack;
    }
    const int first = d.Sheet.TextStyles().Count() - 2;
    TFontInfo* link = d.Sheet.TextStyles().Add();
    // Copies the style and changes just Jump, so nothing but the hypertext flag can separate the
    // three candidates.
    link->Assign(*d.Sheet.TextStyles().Items(first));
    link->Jump = true;
    const int jump = d.Sheet.TextStyles().Count() - 1;
    const int count = d.Sheet.TextStyles().Count();
    // \fs28 is 14 pt and \cf1 is the black entry, so the run fits the added styles. The font is
    // named "courier" in lower case and must still match "Courier".
    const QByteArray rtf = "{\\rtf1{\\fonttbl{\\f0 courier;}}{\\colortbl;\\red0\\green0\\blue0;}\\f0\\fs28\\i\\cf1 "
                           "plain {\\field{\\*\\fldinst HYPERLINK \"x.htm\"}{\\fldrslt link}}}";
    for (TRDReaderStyleMode mode : {rdrsUseClosest, rdrsAddIfNeeded}) {
        SCOPED_TRACE(int(mode));
        // Empties the document but keeps the sheet, so the items are at 0 and 1 again and the
        // style numbers stay comparable between the modes.
        d.Doc.Clear();
        TRDRTFReaderProperties props;
        props.TextStyleMode = mode;
        ASSERT_EQ(ImportRead(props, d.Doc, rtf), rtf_ec_OK);
        ASSERT_EQ(d.Doc.ItemCount(), 2);
        EXPECT_EQ(d.Doc.ItemAt(0)->StyleNo, first);
        EXPECT_EQ(d.Doc.ItemAt(1)->StyleNo, jump);
        EXPECT_EQ(d.Sheet.TextStyles().Count(), count);
    }
}

namespace {

// Supplies included pictures and records progress.
class ImportHostDoc : public TTestRDDataBase {
public:
    using TTestRDDataBase::TTestRDDataBase;
    std::vector<QString> Locations;
    std::vector<TRDProgressStage> Stages;
    // Tells the import that someone is listening, so that DoProgress can be expected to record its
    // stages.
    bool HasProgressHandler() override { return true; }
    void DoProgress(TRDLongOperation operation, TRDProgressStage stage, int) override
    {
        EXPECT_EQ(operation, TRDLongOperation::rdloLoading);
        Stages.push_back(stage);
    }
    // Notes the location asked for and hands back a 5 by 7 picture. The sides differ so that
    // swapping them would show, and the fill is needed because a new QImage has undefined pixels.
    bool DoImportPicture(const QString& location, int, int, QImage& graphic) override
    {
        Locations.push_back(location);
        graphic = QImage(5, 7, QImage::Format_RGB32);
        graphic.fill(Qt::blue);
        return true;
    }
};

}  // namespace

// An included picture comes from the document's application; a long read
// reports its progress to the document.
TEST(RDRTFImport, IncludedPicturesAndProgress)
{
    TRDStyle sheet;
    ImportHostDoc doc(&sheet);
    TRDRTFReaderProperties props;
    QByteArray rtf = "{\\rtf1{\\fonttbl{\\f0 Arial;}}\\f0 {\\field{\\*\\fldinst INCLUDEPICTURE \"pics/a.png\"}"
                     "{\\fldrslt }}";
    // Pads the text to at least 100000 bytes, so that the read is long enough to report a running
    // stage between start and end.
    while (rtf.size() < 100000)
        rtf += "\\par more text ";
    rtf += "}";
    ASSERT_EQ(ImportRead(props, doc, rtf), rtf_ec_OK);
    ASSERT_EQ(doc.Locations.size(), 1u);
    // Checks the end of the location alone, leaving open how the directory in front of it is
    // written.
    EXPECT_TRUE(doc.Locations[0].endsWith(QStringLiteral("a.png")));
    auto* pic = dynamic_cast<TRDGraphicItemInfo*>(doc.ItemAt(0));
    ASSERT_NE(pic, nullptr);
    EXPECT_EQ(pic->GetImageWidth(&sheet), 5);
    EXPECT_EQ(pic->GetImageHeight(&sheet), 7);
    ASSERT_GE(doc.Stages.size(), 3u);
    EXPECT_EQ(doc.Stages.front(), TRDProgressStage::rdprStarting);
    EXPECT_EQ(doc.Stages[1], TRDProgressStage::rdprRunning);
    EXPECT_EQ(doc.Stages.back(), TRDProgressStage::rdprEnding);

    // Ignored pictures ask the application for nothing.
    ImportHostDoc other(&sheet);
    // The settings object is used again with another document. With the flag set the picture must
    // be skipped before the application is asked, not thrown away afterwards.
    props.IgnorePictures = true;
    ASSERT_EQ(ImportRead(props, other, rtf), rtf_ec_OK);
    EXPECT_TRUE(other.Locations.empty());
    EXPECT_EQ(dynamic_cast<TRDGraphicItemInfo*>(other.ItemAt(0)), nullptr);
}

namespace {

// The items of a document and of its tables and notes, each text item's
// text decoded as its own mark says ("!" where the mark and the style
// disagree about UTF-16), checkpoints as "#name", other items "<StyleNo>".
std::string ImportItemsDeep(TCustomRDData* data, int depth = 0)
{
    std::string out;
    // A missing document shows as nothing, and the depth limit ends the recursion if cells and
    // notes are nested more than eight levels deep.
    if (!data || depth > 8)
        return out;
    TRDStyle* sheet = data->GetRDStyle();
    for (int i = 0; i < data->ItemCount(); ++i) {
        TCustomRDItemInfo* item = data->ItemAt(i);
        out += item->StartsParagraph() ? "|" : item->HasLineBreakBefore() ? "/" : "";
        if (item->Checkpoint)
            out += "#" + item->Checkpoint->Name.toStdString() + " ";
        if (item->StyleNo >= 0) {
            // The item's own mark says how its bytes are stored, and it has to agree with the
            // Unicode flag of the style in effect. No expected text contains "!", so a
            // disagreement fails the comparison.
            const bool marked = item->ItemOptions & rdioUnicode;
            if (marked != sheet->TextStyles().Items(data->EffectiveStyleNo(*item))->Unicode)
                out += "!";
            // Decoding follows the mark, not the style, so the characters stay readable in the
            // dump even when the two disagree.
            const QByteArray& text = data->TextOfItem(i);
            out += (marked ? RawToWideString(text)
                           : AnsiToQString(data->CodePageOfStyle(data->EffectiveStyleNo(*item)), text))
                       .toStdString();
            continue;
        }
        out += "<" + std::to_string(item->StyleNo) + ">";
        if (auto* table = dynamic_cast<TRDTableItemInfo*>(item)) {
            // Cells are documents themselves and go through the same function: a row with "a" and
            // "b" shows as "<-60>[|a][|b]". A table without rows gives just its number.
            for (int r = 0; table->Rows && r < table->Rows->Count(); ++r)
                for (int c = 0; c < table->Rows->Items(r)->Count(); ++c)
                    out += "[" + ImportItemsDeep(table->Rows->Items(r)->GetCell(c), depth + 1) + "]";
        } else if (auto* note = dynamic_cast<TCustomRDNoteItemInfo*>(item)) {
            out += "{" + ImportItemsDeep(note->NoteDocument.get(), depth + 1) + "}";
        }
    }
    return out;
}

}  // namespace

// UTF-16 text items the import makes, at the top, in cells and in notes,
// next to links, sequences and bookmarks: the plain text shows their
// characters, and the document written as RDF reads back item for item.
TEST(RDRTFImport, UnicodeItemsShowTheirTextAndReadBackFromRDF)
{
    struct Case {
        const char* Name;
        const char* Body;
        TRDReaderUnicode Unicode;
        QString Text;       // the editor's plain text
        std::string Items;  // the items, also of tables and notes
    };
    // In the plain text "\r" separates paragraphs, and a note or a sequence counts as one space:
    // "main", the note and " more" give "main  more" with two spaces. Items shows the same content
    // with its structure, so the two columns check different sides of one import.
    const std::vector<Case> cases = {
        {"ANSI runs made Unicode", "ab\\par {\\b cd}", rdruOnlyUnicode, QStringLiteral("ab\rcd"), "|ab|cd"},
        {"Unicode run among ANSI ones", "x\\u20320?y", rdruMixed, QStringLiteral("x你y"), "|x你y"},
        {"GBK bytes made Unicode", "{\\f1 \\'d6\\'d0\\'ce\\'c4} abc", rdruOnlyUnicode, QStringLiteral("中文 abc"),
         "|中文 abc"},
        {"table cells", "\\trowd\\cellx1000\\cellx2000\\pard\\intbl \\u20320?a\\cell b\\cell\\row\\pard after", rdruOnlyUnicode,
         // The table's text: each cell after a break, then a closing break.
         QStringLiteral("\r你a\rb\r\rafter"), "|<-60>[|你a][|b]|after"},
        {"footnote", "main{\\super\\chftn}{\\footnote\\pard{\\super\\chftn} \\u20320?note\\par} more",
         rdruOnlyUnicode, QStringLiteral("main  more"), "|main<-203>{|<-205> 你note} more"},
        {"link", "A {\\field{\\*\\fldinst HYPERLINK \"https://example.com/\"}{\\fldrslt \\u20320? link}} end",
         rdruMixed, QStringLiteral("A 你 link end"), "|A 你 link end"},
        {"sequence and bookmark",
         "Fig {\\field{\\*\\fldinst SEQ Figure \\\\* ARABIC}{\\fldrslt 1}}: {\\*\\bkmkstart m1}\\u20320?"
         "{\\*\\bkmkend m1} here",
         rdruOnlyUnicode, QStringLiteral("Fig  : 你 here"), "|Fig <-202>: #m1 你 here"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TEditTestSheet sheet;
        TTestEditor editor(&sheet);
        TRDRTFReaderProperties props;
        // Lets the import create the styles it needs, among them Unicode ones, whatever the test
        // sheet already offers.
        props.TextStyleMode = props.ParaStyleMode = rdrsAddIfNeeded;
        props.UnicodeMode = c.Unicode;
        const QByteArray rtf = QByteArray("{\\rtf1\\ansi\\ansicpg936{\\fonttbl{\\f0 Arial;}{\\f1\\fcharset134 SimSun;}}"
                                          "\\f0 ")
                               + c.Body + "}";
        int index = 0;
        ASSERT_EQ(ImportRead(props, editor.Data(), rtf, index), rtf_ec_OK);
        editor.FormatDocument();
        EXPECT_EQ(editor.GetText(), c.Text);
        EXPECT_EQ(ImportItemsDeep(&editor.Data()), c.Items);

        // The target has a sheet of its own, and items refer to styles by number, so the styles
        // have to travel with the document.
        editor.RDFOptions |= rdfoSaveTextStyles | rdfoSaveParaStyles;
        const QByteArray rdf = RDFText(editor);
        TEditTestSheet sheet2;
        TTestEditor target(&sheet2);
        EXPECT_TRUE(LoadRDFText(target, rdf));
        // Compares with the same expectation as after the import, so the marks, checkpoints, cells
        // and notes must survive writing and reading, not just the characters.
        EXPECT_EQ(ImportItemsDeep(&target.Data()), c.Items);
        EXPECT_EQ(target.GetText(), c.Text);
    }
}

// A link handler that answers a text style of the other kind (UTF-16 or not)
// gets the link text converted to that style's form and marked to match.
TEST(RDRTFImport, LinkStyleOfTheOtherKindGetsTheTextInItsForm)
{
    struct Case {
        const char* Name;
        TRDReaderUnicode Unicode;
        int LinkStyle;
    };
    const std::vector<Case> cases = {
        {"UTF-16 run, ANSI link style", rdruOnlyUnicode, esJump},
        {"ANSI run, UTF-16 link style", rdruNoUnicode, esUnicode},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TEditTestSheet sheet;
        TTestEditor editor(&sheet);
        // Runs while the import is under way and replaces the style by changing styleNo. Negative
        // numbers belong to items that are not text and are left alone.
        editor.OnReadHyperlink = [&](TCustomRichDoc*, const QString&, const QString&, TRDLoadFormat, int& styleNo,
                                     TRDTag&, QByteArray&) {
            if (styleNo >= 0)
                styleNo = c.LinkStyle;
        };
        TRDRTFReaderProperties props;
        props.TextStyleMode = rdrsAddIfNeeded;
        props.UnicodeMode = c.Unicode;
        int index = 0;
        ASSERT_EQ(ImportRead(props, editor.Data(),
                             "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 A {\\field{\\*\\fldinst HYPERLINK "
                             "\"https://example.com/\"}{\\fldrslt link x}} end}",
                             index),
                  rtf_ec_OK);
        editor.FormatDocument();
        // The text before the link, the link and the text after it stay separate items, which puts
        // the link at index 1.
        ASSERT_EQ(editor.Data().ItemCount(), 3);
        EXPECT_EQ(editor.Data().ItemAt(1)->StyleNo, c.LinkStyle);
        // Without conversion the bytes would be read in the wrong form, and without a new mark a
        // "!" would appear before the link's text.
        EXPECT_EQ(ImportItemsDeep(&editor.Data()), "|A link x end");
        EXPECT_EQ(editor.GetText(), QStringLiteral("A link x end"));
    }
}
