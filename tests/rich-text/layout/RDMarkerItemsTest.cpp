// List markers: counting, marker texts, measuring and drawing, the marker
// list and its state block, RDF records, and RTF, HTML and text output.

#include <gtest/gtest.h>

#include <QtGui/QPainter>

#include "Graphics.h"
#include "RDDocTestSupport.h"
#include "document/RDFDocIO.h"
#include "core/RDFStream.h"
#include "core/RDUnicode.h"
#include "RDFTestIO.h"
#include "RDLayoutTestSupport.h"
#include "RDMarkerTestSupport.h"
#include "items/RDMarkerItems.h"
#include "items/RDPictureItems.h"
#include "styles/RDStyleCSS.h"
#include "styles/RDStyleStream.h"
#include "document/RDTextItems.h"

namespace {

// A root document that keeps a marker list, and optionally a list whose
// numbering it continues.
class TMarkerDoc : public TWithMarkerList<TTestSelectionData> {
public:
    using TWithMarkerList::TWithMarkerList;

    // Not owned. While it is null no earlier list is continued; a test that sets it keeps the
    // pointed-to list as a local.
    TRDMarkerList* Prior = nullptr;
    TRDSaveRange PrintRange;
    // PrintRange counts only while this is true and the scope asked for is 2, so the other tests
    // keep the range handling of TTestSelectionData.
    bool HasPrintRange = false;

    TRDMarkerList* GetPrevMarkerList() override { return Prior; }
    void GetSaveRange(int scope, TRDSaveRange& range) override
    {
        if (scope == 2 && HasPrintRange)
            range = PrintRange;
        else
            TTestSelectionData::GetSaveRange(scope, range);
    }
};

// The default options let a level count on through the list and start again after a marker of a
// higher level. Tests that need other behaviour change Options on the finished level.
TRDListLevel CounterLevel(TRDListType type, const char* format, uint8_t options = rdloContinuous | rdloLevelReset)
{
    TRDListLevel level;
    level.ListType = type;
    level.FormatString = format;
    level.Options = options;
    return level;
}

class MarkerTest : public ::testing::Test {
protected:
    MarkerTest()
    {
        // Set in the constructor, so it holds before a test adds its first paragraph.
        Sheet.ParaStyles()[0]->DefStyleNo = -1;
        TRDListInfo* list = Sheet.ListStyles().Add();
        // In a format, "%0:s" stands for the number of level 0, "%1:s" for that of level 1, and so
        // on. A level-2 marker with counters 1, 5 and 1 therefore reads "1.5.a", the last part in
        // letters because its own level is rdlstLowerAlpha.
        list->Levels = {CounterLevel(TRDListType::rdlstDecimal, "%0:s."),
                        CounterLevel(TRDListType::rdlstDecimal, "%0:s.%1:s"),
                        CounterLevel(TRDListType::rdlstLowerAlpha, "%0:s.%1:s.%2:s")};
    }

    TRDListInfo& List(int n = 0) { return *Sheet.ListStyles()[n]; }

    // A paragraph of a marker and a text.
    TRDMarkerItemInfo* AddPara(int level, int listNo = 0, bool reset = false, int startFrom = 0)
    {
        // One call adds two items, so the marker of paragraph n, counted from 0, is item 2 * n and
        // its text is item 2 * n + 1. Tests that address items by number rely on this.
        auto marker = TRDMarkerItemInfo::CreateEx(&Doc, listNo, level, startFrom, reset);
        // The pointer is taken before release() hands the item to the document. It stays usable
        // until the document gives up the item, for example through Clear().
        TRDMarkerItemInfo* m = marker.get();
        Doc.AddItem(QByteArray(), marker.release());
        // Paragraph number -1 keeps the text in the paragraph that the marker has just begun; a
        // real number would start a new one.
        Doc.AddTextRawNoTag("text", 0, -1);
        return m;
    }

    // Reads the stored DisplayString of the markers in document order and skips text items.
    // Nothing is recomputed here, so after a change to a list level the caller has to renumber
    // first.
    QStringList Texts()
    {
        QStringList texts;
        for (int i = 0; i < Doc.ItemCount(); ++i)
            if (auto* m = dynamic_cast<TRDMarkerItemInfo*>(Doc.ItemAt(i)))
                texts << QString::fromLatin1(m->DisplayString);
        return texts;
    }

    // Declared before Doc because Doc is given its address: the sheet is built first and destroyed
    // last.
    TTestStyleSheet Sheet;
    TMarkerDoc Doc{&Sheet};
};

// Counting.

TEST_F(MarkerTest, CountsRestartsAndContinues)
{
    for (int i = 0; i < 3; ++i)
        AddPara(0);
    // A restart takes its own StartFrom, here 7, in place of the running count 4, and the next
    // plain marker counts on from it to 8.
    AddPara(0, 0, true, 7);
    AddPara(0);
    EXPECT_EQ(Texts(), QStringList({"1.", "2.", "3.", "7.", "8."}));
    ASSERT_TRUE(Doc.GetMarkerList(false));
    // A restart does not open a second marker list; the five markers share one.
    EXPECT_EQ(Doc.GetMarkerList(false)->Count(), 5);
}

TEST_F(MarkerTest, TakenMarkerLeavesTheCountAndComesBack)
{
    for (int i = 0; i < 3; ++i)
        AddPara(0);
    // Item 2 is the marker of the second paragraph; items 0 and 1 are the first marker and its
    // text.
    TCustomRDItemInfo* second = Doc.ItemAt(2);
    // Taking the marker renumbers what follows, so the old "3." turns into "2.". The text of its
    // paragraph stays in the document.
    std::unique_ptr<TCustomRDItemInfo> taken = Doc.TakeItem(2);
    EXPECT_EQ(taken.get(), second);
    EXPECT_EQ(Texts(), QStringList({"1.", "2."}));
    EXPECT_EQ(Doc.GetMarkerList(false)->Count(), 2);
    // Putting it back at the same index must restore its place in the marker list too, not append
    // it; otherwise the numbers would be given out in the wrong order.
    Doc.GiveItem(2, QByteArray(), std::move(taken));
    EXPECT_EQ(Doc.ItemAt(2), second);
    EXPECT_EQ(Texts(), QStringList({"1.", "2.", "3."}));
    EXPECT_EQ(Doc.GetMarkerList(false)->Count(), 3);
    // The marker list holds its members as TRDMarkerListEntry, so the item pointer is cast to that
    // type before the two are compared.
    EXPECT_EQ((*Doc.GetMarkerList(false))[1], dynamic_cast<TRDMarkerListEntry*>(second));
}

TEST_F(MarkerTest, LevelResetDecidesWhetherASubLevelStartsAgain)
{
    struct Case {
        uint8_t Options;
        QStringList Expected;
    };
    // The levels added are 0, 1, 1, 0, 1. With rdloLevelReset the last marker starts again under
    // "2." and reads "2.1"; without it the two earlier level-1 markers still count and it reads
    // "2.3".
    const Case cases[] = {
        {rdloContinuous | rdloLevelReset, {"1.", "1.1", "1.2", "2.", "2.1"}},
        {rdloContinuous, {"1.", "1.1", "1.2", "2.", "2.3"}},
    };
    for (const Case& c : cases) {
        Doc.Clear();
        // The options have to be in place before the paragraphs are added, since a marker gets its
        // number on being added.
        List().Levels[1].Options = c.Options;
        for (int level : {0, 1, 1, 0, 1})
            AddPara(level);
        EXPECT_EQ(Texts(), c.Expected) << int(c.Options);
    }
}

// The two level-1 markers already show 1 as their level-0 part although no such marker exists. The
// first real level-0 marker counts on from that implied 1 and becomes "2.", so no two chapters
// share a number.
TEST_F(MarkerTest, ShallowMarkerAfterDeeperOnesOnlyCountsOnFromStart)
{
    AddPara(1);
    AddPara(1);
    AddPara(0);
    // Level 0 has no marker before the level-1 ones: its part comes from StartFrom.
    EXPECT_EQ(Texts(), QStringList({"1.1", "1.2", "2."}));
}

TEST_F(MarkerTest, LegalNumberingShowsHigherLevelsAsDecimals)
{
    // Roman numerals on level 0 make it visible which form a deeper marker uses for its higher
    // parts: "II.3" or "2.3".
    List().Levels[0] = CounterLevel(TRDListType::rdlstUpperRoman, "%0:s.");
    AddPara(0);
    AddPara(0);
    for (int i = 0; i < 3; ++i)
        AddPara(1);
    EXPECT_EQ(Texts().last(), "II.3");
    // The option sits on level 1 and changes how that level shows the numbers above it. The
    // level-0 markers keep their own form, so the first still reads "I.".
    List().Levels[1].Options |= rdloLegalStyleNumbering;
    // Changing a list level does not touch texts already made; they are rebuilt by this call.
    Doc.RenumberMarkersFrom(0, false);
    EXPECT_EQ(Texts().last(), "2.3");
    EXPECT_EQ(Texts().first(), "I.");
}

TEST_F(MarkerTest, MissingMiddleLevelTakesItsStartValue)
{
    // No level-1 marker stands between the level-0 and the level-2 one, so the middle part falls
    // back to this start value: 1, then 5, then "a" for the first level-2 marker, giving "1.5.a".
    List().Levels[1].StartFrom = 5;
    AddPara(0);
    AddPara(2);
    EXPECT_EQ(Texts(), QStringList({"1.", "1.5.a"}));
}

TEST_F(MarkerTest, NumberingContinuesFromThePriorList)
{
    TRDMarkerList prior;
    // The state block is little-endian: a zero, the entry count 1, then one entry of 17 bytes.
    // That entry has level 0, no reset, StartFrom 1 and Counter 4, and the 4 is what turns up in
    // "4.1".
    ASSERT_TRUE(prior.LoadFromBinaryString(QByteArray::fromHex("00000000" "01000000" "00000000" "00000000" "00"
                                                               "01000000" "04000000"),
                                           &Doc));
    // Has to be set before the marker is added, because the number is worked out at that point.
    Doc.Prior = &prior;
    AddPara(1);
    // The level-0 part is the prior list's level-0 marker; counting stays in this list.
    EXPECT_EQ(Texts(), QStringList({"4.1"}));
}

TEST_F(MarkerTest, InsertingAndRemovingRenumbers)
{
    for (int i = 0; i < 3; ++i)
        AddPara(0);
    int index = 0;
    QByteArray text;
    // The pointer is released because the document keeps the item after the insertion; it goes
    // again with the first DeleteItemRange below.
    TCustomRDItemInfo* item = TRDMarkerItemInfo::CreateEx(&Doc, 0, 0, 0, false).release();
    bool reformat = false;
    int newListNo = -1;
    // A bare marker with no text goes in at item 0. The three old markers move up by one, and from
    // here on marker and text no longer alternate from item 0.
    ASSERT_TRUE(Doc.InsertItem(index, text, item, false, reformat, newListNo));
    EXPECT_EQ(Texts(), QStringList({"1.", "2.", "3.", "4."}));
    // The marker list follows document order, so a marker inserted at the front has index 0 there,
    // although it was created last.
    EXPECT_EQ(Doc.GetMarkerList(false)->IndexOf(static_cast<TRDMarkerItemInfo*>(item)), 0);

    // The second argument is a number of items. The first call removes the bare marker, the second
    // the next marker with its text, which leaves two of the four markers.
    Doc.DeleteItemRange(0, 1);
    Doc.DeleteItemRange(0, 2);
    EXPECT_EQ(Texts(), QStringList({"1.", "2."}));

    auto* first = static_cast<TRDMarkerItemInfo*>(Doc.ItemAt(0));
    // The item stays in the document; only its entry leaves the marker list. The remaining marker
    // is counted as if it were the first, and MovingFromUndoList with the same index puts the
    // entry back in front of it.
    first->MovingToUndoList(0, &Doc, nullptr);
    EXPECT_EQ(Doc.GetMarkerList(false)->Count(), 1);
    EXPECT_EQ(Texts().last(), "1.");
    first->MovingFromUndoList(0, &Doc);
    EXPECT_EQ(Texts(), QStringList({"1.", "2."}));

    Doc.DeleteItemRange(0, Doc.ItemCount());
    EXPECT_EQ(Doc.GetMarkerList(false), nullptr);  // an emptied list goes
}

TEST_F(MarkerTest, OtherListsAreNotTouched)
{
    *Sheet.ListStyles().Add() = List();
    // The two list styles are equal in content, so the separate counts 1, 2 and 1, 2 can only come
    // from the list number. The paragraphs alternate to show that a marker of one list does not
    // interrupt the other.
    AddPara(0, 0);
    AddPara(0, 1);
    AddPara(0, 0);
    AddPara(0, 1);
    EXPECT_EQ(Texts(), QStringList({"1.", "1.", "2.", "2."}));
}

// Marker texts from data that cannot be trusted.

TEST_F(MarkerTest, UnusableListsLevelsAndFormatsGiveSafeTexts)
{
    struct Case {
        const char* Name;
        int ListNo;
        int Level;
        QByteArray Format;
        QByteArray Expected;
    };
    // Three outcomes are covered. A list or level that does not exist gives an empty text. A
    // format that is refused is shown as it stands, as with "%x." or a width of 9999999. Otherwise
    // it is filled in: "%%%3s" is a percent sign and the number in three places, "%  1", and
    // "%.3d" pads with zeros to "001". A level-0 marker has no level-1 number, so "%0:s-%1:s" ends
    // after the dash.
    const Case cases[] = {
        {"list past the styles", 5, 0, "%0:s.", ""},
        {"negative list", -1, 0, "%0:s.", ""},
        {"negative level", 0, -1, "%0:s.", ""},
        {"level past the arguments", 0, 300, "%0:s.", ""},
        {"refused directive", 0, 0, "%x.", "%x."},
        {"argument past the levels", 0, 0, "%300:s", "%300:s"},
        {"unfinished directive", 0, 0, "No. %", "No. %"},
        {"deeper level is empty", 0, 0, "%0:s-%1:s", "1-"},
        {"percent and width", 0, 0, "%%%3s", "%  1"},
        {"width past the bound", 0, 0, "%9999999s", "%9999999s"},
        {"precision is no width", 0, 0, "%.9999999s", "1"},
        {"digits past the bound", 0, 0, "%.9999999d", "%.9999999d"},
        {"digits", 0, 0, "%.3d", "001"},
    };
    for (const Case& c : cases) {
        Doc.Clear();
        // Each of the three levels gets the format, so the result does not depend on which level
        // the case uses.
        for (TRDListLevel& level : List().Levels)
            level.FormatString = c.Format;
        TRDMarkerItemInfo* m = AddPara(c.Level, c.ListNo);
        EXPECT_EQ(m->DisplayString, c.Expected) << c.Name;
    }
}

TEST_F(MarkerTest, BulletFormatThatTheFormatterRefusesShowsItself)
{
    // A fresh TRDListLevel replaces the decimal one of the fixture; its text comes from the format
    // string without a counter.
    List().Levels[0] = TRDListLevel();
    List().Levels[0].FormatString = "%q";
    EXPECT_EQ(AddPara(0)->DisplayString, "%q");
    // A byte above 127 has to pass through unchanged, as a symbol font gives it its meaning.
    List().Levels[0].FormatString = "\xB7";
    Doc.RenumberMarkersFrom(0, false);
    EXPECT_EQ(static_cast<TRDMarkerItemInfo*>(Doc.ItemAt(0))->DisplayString, "\xB7");
}

TEST_F(MarkerTest, MarkerWithoutListMeasuresDrawsAndWritesNothing)
{
    // The fixture has one list, so number 9 leaves the marker without a level. Layout, painting,
    // RTF, HTML and plain text each have to cope with that on their own.
    TRDMarkerItemInfo* m = AddPara(0, 9);
    int extra = 1, descent = 1;
    TRDDrawLineInfo drawItem;
    m->OnDocWidthChange(500, &drawItem, false, nullptr, &Doc, nullptr, extra, descent);
    EXPECT_EQ(drawItem.Width, 0);
    EXPECT_EQ(drawItem.Height, 0);
    EXPECT_EQ(m->GetMinWidth(nullptr), 0);
    QImage image(20, 20, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        // The inner block ends the painter before the pixels are read back. Paint also gets a null
        // draw item here: a marker can be painted without having been laid out.
        QPainter painter(&image);
        TCanvas canvas(painter);
        m->Paint(canvas, 0, 0, &Sheet, nullptr);
    }
    EXPECT_EQ(image.pixel(5, 5), QColor(Qt::white).rgb());
    TRDColorList colors;
    TRDRTFFontTable fonts;
    TRDIntegerList overrides, restarts;
    EXPECT_TRUE(m->SaveRTF(&Doc, colors, fonts, overrides, restarts).isEmpty());
    TRDHTMLImageContext context;
    // Without this option SaveToHTML writes nothing for a valid marker either, and the check would
    // prove nothing.
    context.SaveOptions = rdhsListMarkersAsText;
    EXPECT_TRUE(m->SaveToHTML(&Doc, 0, context).isEmpty());
    EXPECT_TRUE(m->AsText(0, &Doc, false, false, {}, {}).isEmpty());
}

// Measuring and drawing.

class MarkerMeasureTest : public MarkerTest {
protected:
    MarkerMeasureTest()
    {
        // A picture of known size replaces the number, so the expected values do not depend on the
        // fonts of the machine. Its width of 9 is odd, which makes the rounding of a centred
        // marker visible.
        TRDListLevel& level = List().Levels[0];
        level.ListType = TRDListType::rdlstPicture;
        TBitmapGraphic graphic;
        QImage image(9, 4, QImage::Format_RGB32);
        image.fill(Qt::red);
        // The bottom-left pixel gives the transparent colour.
        image.setPixelColor(0, 3, Qt::blue);
        graphic.Assign(image);
        TPicture picture;
        picture.SetGraphic(&graphic);
        // The picture and its graphic are locals of this constructor, so the tests can use the
        // level only if it does not depend on them afterwards.
        level.SetPicture(&picture);
        level.FirstIndent = 0;
    }
};

TEST_F(MarkerMeasureTest, AlignmentSplitsTheMarkerAroundItsPosition)
{
    struct Case {
        TRDMarkerAlignment Alignment;
        TRDBiDiMode BiDi;
        int FirstIndent;
        int DrawWidth, LeftShift, InnerX, MinWidth;
    };
    // LeftShift tells how far the marker reaches over its position, with the sign turned round for
    // right-to-left. A centred width of 9 splits into 5 before and 4 after, hence the shift of 5
    // and MinWidth 4. Left-aligned, DrawWidth is the larger of picture and FirstIndent: 9 with 0,
    // 20 with 20. Right-aligned and right-to-left, FirstIndent 15 comes first, so InnerX is 15 and
    // DrawWidth 15 + 9 = 24.
    const Case cases[] = {
        {TRDMarkerAlignment::rdmaCenter, TRDBiDiMode::rdbdUnspecified, 0, 9, -5, 0, 4},
        {TRDMarkerAlignment::rdmaCenter, TRDBiDiMode::rdbdRightToLeft, 0, 9, 5, 0, 4},
        {TRDMarkerAlignment::rdmaLeft, TRDBiDiMode::rdbdUnspecified, 0, 9, 0, 0, 9},
        {TRDMarkerAlignment::rdmaLeft, TRDBiDiMode::rdbdUnspecified, 20, 20, 0, 0, 20},
        {TRDMarkerAlignment::rdmaRight, TRDBiDiMode::rdbdUnspecified, 0, 9, -9, 0, 0},
        {TRDMarkerAlignment::rdmaRight, TRDBiDiMode::rdbdRightToLeft, 15, 24, 9, 15, 15},
    };
    for (const Case& c : cases) {
        TRDListLevel& level = List().Levels[0];
        level.MarkerAlignment = c.Alignment;
        level.FirstIndent = c.FirstIndent;
        // The marker is not added to the document. MeasureMarker takes the alignment and indent
        // from the sheet at each call, so changing the level between cases is enough.
        auto m = TRDMarkerItemInfo::CreateEx(&Doc, 0, 0, 0, false);
        const TRDMarkerItemInfo::TMeasure measure = m->MeasureMarker(&Sheet, c.BiDi, nullptr, nullptr);
        EXPECT_EQ(measure.Width, 9);
        EXPECT_EQ(measure.Height, 4);
        EXPECT_EQ(measure.DrawWidth, c.DrawWidth);
        EXPECT_EQ(measure.LeftShift, c.LeftShift);
        EXPECT_EQ(measure.InnerX, c.InnerX);
        EXPECT_EQ(measure.MinWidth, c.MinWidth);
    }
}

TEST_F(MarkerMeasureTest, LayoutCachesTheSizeAndDrawingUsesTheInnerOffset)
{
    // Alignment, indent and direction repeat the last case above, now through layout: 15 of indent
    // and 9 of picture make the draw item 24 wide.
    List().Levels[0].MarkerAlignment = TRDMarkerAlignment::rdmaRight;
    List().Levels[0].FirstIndent = 15;
    Sheet.ParaStyles()[0]->BiDiMode = TRDBiDiMode::rdbdRightToLeft;
    TRDMarkerItemInfo* m = AddPara(0);
    TRDDrawLineInfo drawItem;
    int extra = 0, descent = 0;
    // Besides filling the draw item this stores the sizes in the marker, and GetLeftShift and
    // GetWidthEx below return them without a new measurement. The part that reaches past the
    // position, 9, is also reported through extra.
    m->OnDocWidthChange(500, &drawItem, false, nullptr, &Doc, nullptr, extra, descent);
    EXPECT_EQ(drawItem.Width, 24);
    EXPECT_EQ(drawItem.X, 15);
    EXPECT_EQ(extra, 9);
    EXPECT_EQ(m->GetLeftShift(), 9);
    EXPECT_EQ(m->GetWidthEx(), 24);
    EXPECT_TRUE(m->GetBoolValueEx(6, &Sheet));
    EXPECT_TRUE(m->GetBoolValueEx(1, &Sheet));

    QImage image(40, 10, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        TCanvas canvas(painter);
        // Painted at 0 with this draw item, the picture starts at its X of 15 and covers columns
        // 15 to 23, which is why column 14 has to stay white. Row 1 avoids the bottom row, where
        // the picture has its transparent pixel.
        m->Paint(canvas, 0, 0, &Sheet, &drawItem);
    }
    EXPECT_EQ(image.pixel(14, 1), QColor(Qt::white).rgb());
    EXPECT_EQ(image.pixel(15, 1), QColor(Qt::red).rgb());
    EXPECT_EQ(image.pixel(23, 1), QColor(Qt::red).rgb());
}

TEST_F(MarkerTest, ImageCounterDrawsTheImageOfItsNumberAndNothingPastTheList)
{
    TImageList images(4, 4);
    QImage red(4, 4, QImage::Format_RGB32), blue(4, 4, QImage::Format_RGB32);
    red.fill(Qt::red);
    blue.fill(Qt::blue);
    images.Add(red);
    images.Add(blue);
    TRDListLevel& level = List().Levels[0];
    // The counter chooses the image: number 1 draws image 0 and number 2 draws image 1. The third
    // paragraph asks for image 2, which the list does not have.
    level.ListType = TRDListType::rdlstImageListCounter;
    level.ImageList = &images;
    AddPara(0);
    AddPara(0);
    AddPara(0);
    const QRgb drawn[] = {QColor(Qt::red).rgb(), QColor(Qt::blue).rgb(), QColor(Qt::white).rgb()};
    for (int k = 0; k < 3; ++k) {
        // Markers are the even items, as AddPara puts a text after each.
        auto* m = static_cast<TRDMarkerItemInfo*>(Doc.ItemAt(2 * k));
        EXPECT_EQ(m->Counter, k + 1);
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(Qt::white);
        {
            QPainter painter(&image);
            TCanvas canvas(painter);
            m->Paint(canvas, 0, 0, &Sheet, nullptr);
        }
        EXPECT_EQ(image.pixel(1, 1), drawn[k]) << k;
    }
    TRDColorList colors;
    TRDRTFFontTable fonts;
    TRDIntegerList overrides, restarts;
    // The marker without an image writes no RTF at all, not an empty picture group; the first
    // marker shows that a valid image is written.
    EXPECT_TRUE(static_cast<TRDMarkerItemInfo*>(Doc.ItemAt(4))->SaveRTF(&Doc, colors, fonts, overrides, restarts)
                    .isEmpty());
    EXPECT_TRUE(static_cast<TRDMarkerItemInfo*>(Doc.ItemAt(0))->SaveRTF(&Doc, colors, fonts, overrides, restarts)
                    .startsWith("{\\pict"));
}

TEST_F(MarkerTest, TextMarkerIsMeasuredAndDrawnInItsFont)
{
    TRDMarkerItemInfo* m = AddPara(0);
    // Exact sizes depend on the installed font, so the checks below compare sizes with each other
    // and not with fixed numbers.
    const auto measure = m->MeasureMarker(&Sheet, TRDBiDiMode::rdbdUnspecified, nullptr, nullptr);
    EXPECT_GT(measure.Width, 0);
    EXPECT_GT(measure.Height, measure.Descent);
    // The font belongs to the list level and is read at each measurement; no renumbering is needed
    // for the larger size to take effect.
    List().Levels[0].Font().Size = 30;
    const auto larger = m->MeasureMarker(&Sheet, TRDBiDiMode::rdbdUnspecified, nullptr, nullptr);
    EXPECT_GT(larger.Width, measure.Width);
    EXPECT_GT(larger.Height, measure.Height);

    QImage image(60, 60, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        TCanvas canvas(painter);
        m->Paint(canvas, 0, 0, &Sheet, nullptr);
    }
    int dark = 0;
    // Pixels darker than middle grey are counted, since smoothed glyphs need not have a fully
    // black one at a known place. The loops cover just the measured box, so the text has to be
    // drawn inside it.
    for (int y = 0; y < larger.Height; ++y)
        for (int x = 0; x < larger.Width; ++x)
            dark += qGray(image.pixel(x, y)) < 128;
    EXPECT_GT(dark, 0);
}

// The marker list's state block.

TEST_F(MarkerTest, StateBlockRoundTripsInBothForms)
{
    AddPara(0);
    // A restart on level 1 between two level-0 markers gives the three entries different levels,
    // reset flags and counters, so that swapped fields would show in the bytes.
    AddPara(1, 0, true, 4);
    AddPara(0);
    TRDMarkerList& list = *Doc.GetMarkerList(false);
    TRDMemoryStream binary;
    // The arguments are the number of entries and whether a size comes first. The size counts the
    // bytes after itself: 8 for the header and 3 * 17 for the entries make 59, or 0x3b.
    list.SaveBinary(binary, 3, true);
    // After a first integer an entry holds level, a one-byte reset flag, StartFrom and Counter.
    // The second line is the restart: level 1, flag 1, StartFrom 4, Counter 4. A marker that does
    // not restart keeps StartFrom 0, and the third entry has Counter 2.
    const QByteArray expected = QByteArray::fromHex("3b000000" "00000000" "03000000"
                                                    "00000000" "00000000" "00" "00000000" "01000000"
                                                    "00000000" "01000000" "01" "04000000" "04000000"
                                                    "00000000" "00000000" "00" "00000000" "02000000");
    EXPECT_EQ(binary.ToBytes(), expected);

    TRDMemoryStream text;
    list.SaveToRDF(text, 2);
    // The text form has no size, so the first 4 bytes are skipped, and two entries are written,
    // hence 8 + 2 * 17 bytes as hex digits. The count is patched from 3 to 2; no other 3 occurs in
    // these digits, so the replacement hits nothing else.
    EXPECT_EQ(text.ToBytes(), expected.mid(4, 8 + 2 * 17).toHex().toUpper().replace("03000000", "02000000")
                                  + "\r\n");

    TRDMarkerList loaded;
    // The stream stands at its end after writing, so it is wound back before it is read.
    binary.SetPosition(0);
    ASSERT_TRUE(loaded.LoadBinary(binary, &Doc, true));
    ASSERT_EQ(loaded.Count(), 3);
    EXPECT_EQ(loaded[1]->Level, 1);
    EXPECT_TRUE(loaded[1]->Reset);
    EXPECT_EQ(loaded[1]->StartFrom, 4);
    EXPECT_EQ(loaded[2]->Counter, 2);
    TRDMarkerList fromHex;
    // The line break belongs to the RDF line and not to the hex digits, so it is cut off first.
    ASSERT_TRUE(fromHex.LoadFromHexString(text.ToBytes().chopped(2), &Doc));
    EXPECT_EQ(fromHex.Count(), 2);
}

TEST_F(MarkerTest, StateBlockThatLiesFailsWithTheListKept)
{
    TRDMarkerList list;
    // The list starts with one valid entry, Counter 5. After each failed load it has to be there
    // still, which shows that a block is checked before the old content is given up.
    ASSERT_TRUE(list.LoadFromBinaryString(QByteArray::fromHex("00000000" "01000000" "00000000" "00000000" "00"
                                                              "01000000" "05000000"),
                                          &Doc));
    // In the last case 0x0f0f0f0f * 17 is 0xffffffff, or -1 as a signed 32-bit number, and the 8
    // header bytes would wrap it to 7. A length check done in 32 bits would accept it. The third
    // case claims two entries, 34 bytes, and brings 17.
    const QByteArray cases[] = {
        QByteArray::fromHex("00000000" "00ca9a3b"),            // 10^9 entries
        QByteArray::fromHex("00000000" "ffffffff"),            // negative
        QByteArray::fromHex("00000000" "02000000") + QByteArray(17, '\0'),  // one short
        QByteArray::fromHex("000000"),                         // no header
        QByteArray::fromHex("00000000" "0f0f0f0f"),            // 17 * count past 32 bits
    };
    for (const QByteArray& bytes : cases) {
        EXPECT_FALSE(list.LoadFromBinaryString(bytes, &Doc)) << bytes.toHex().constData();
        ASSERT_EQ(list.Count(), 1);
        EXPECT_EQ(list[0]->Counter, 5);
    }
    // Ten hex digits are 5 bytes, fewer than the 8 of the header.
    EXPECT_FALSE(list.LoadFromHexString("0000000001", &Doc));
    // A size field that claims more than is there.
    TRDMemoryStream sized;
    // The block behind the size field would be valid by itself, with no entries; what fails is the
    // claim of 255 bytes where 8 follow.
    sized.LoadFromBytes(QByteArray::fromHex("ff000000" "00000000" "00000000"));
    sized.SetPosition(0);
    EXPECT_FALSE(list.LoadBinary(sized, &Doc, true));
    // A refused block leaves the stream where it was.
    EXPECT_EQ(sized.Position(), 0);
}

// RDF.

TEST_F(MarkerTest, MarkerRecordsReadAndWriteBackInBothForms)
{
    // A marker record starts with -11 and the number of property lines that follow, 1 for the
    // second marker because of "nohtmlsize=1". Its last four numbers are list, level, StartFrom
    // and reset, so "0 1 4 1" is a restart at 4 on level 1 of list 0.
    const QByteArray text = "-8 1 3\r\n"
                            "-11 0 0 0 0 0 0 0 1 0\r\n"
                            "0 1 -1 1 0 0\r\n"
                            "first\r\n"
                            "-11 1 0 0 0 0 0 1 4 1\r\n"
                            "nohtmlsize=1\r\n"
                            "0 1 -1 1 0 0\r\n"
                            "second\r\n";
    ASSERT_TRUE(Load(Doc, text));
    ASSERT_EQ(Doc.ItemCount(), 4);
    auto* second = dynamic_cast<TRDMarkerItemInfo*>(Doc.ItemAt(2));
    ASSERT_TRUE(second);
    EXPECT_EQ(second->Level, 1);
    EXPECT_TRUE(second->Reset);
    EXPECT_EQ(second->StartFrom, 4);
    EXPECT_TRUE(second->NoHtmlSize);
    EXPECT_EQ(Texts(), QStringList({"1.", "1.4"}));
    // Reading and writing again must give the same bytes, the property line included.
    EXPECT_EQ(Save(Doc), text);

    Doc.RDFOptions = rdfoSaveBinary;
    const QByteArray binary = Save(Doc);
    // The second document uses the same sheet, so differences in the bytes could come only from
    // reading or writing the items.
    TMarkerDoc again(&Sheet);
    again.RDFOptions = rdfoSaveBinary;
    ASSERT_TRUE(Load(again, binary));
    EXPECT_EQ(Save(again), binary);
    EXPECT_EQ(again.GetMarkerList(false)->Count(), 2);
}

TEST_F(MarkerTest, MarkerHeaderWithoutItsTailFails)
{
    // The first header stops after StartFrom and lacks the reset number; the second has a letter
    // in the place of the list number. Either one fails the whole read, with no default put in.
    EXPECT_FALSE(Load(Doc, "-8 1 3\r\n-11 0 0 0 0 0 0 0 1\r\n"));
    EXPECT_FALSE(Load(Doc, "-8 1 3\r\n-11 0 0 0 0 0 x 0 1 0\r\n"));
}

TEST_F(MarkerTest, ReadMarkersOfUnknownListsAreCheckedAgainstTheSheet)
{
    // The record names list 7 while the sheet has just list 0. The read succeeds, the marker moves
    // to list 0, and the warning tells the caller that a style was replaced.
    ASSERT_TRUE(Load(Doc, "-8 1 3\r\n-11 0 0 0 0 0 7 0 1 0\r\n0 1 -1 1 0 0\r\nx\r\n"));
    EXPECT_EQ(static_cast<TRDMarkerItemInfo*>(Doc.ItemAt(0))->ListNo, 0);
    EXPECT_TRUE(Doc.Warnings & rdfwConvertedUnknownStyles);
    // With no list styles left there is nothing to fall back on, so even list 0 is unknown and the
    // marker gets -1.
    Sheet.ListStyles().Clear();
    ASSERT_TRUE(Load(Doc, "-8 1 3\r\n-11 0 0 0 0 0 0 0 1 0\r\n0 1 -1 1 0 0\r\nx\r\n"));
    EXPECT_EQ(static_cast<TRDMarkerItemInfo*>(Doc.ItemAt(0))->ListNo, -1);
}

TEST_F(MarkerTest, ReadingMapsMarkersThroughTheListMap)
{
    *Sheet.ListStyles().Add() = List();
    // The map is indexed by the list number in the stream and gives the number in the sheet: entry
    // 0 is 1, so the marker read with list 0 ends up with list 1.
    Doc.ListMap = std::make_unique<TRDIntegerList>();
    Doc.ListMap->Add(1);
    int index = 0;
    TRDMemoryStream stream;
    stream.LoadFromBytes("-8 1 3\r\n-11 0 0 0 0 0 0 0 1 0\r\n0 1 -1 1 0 0\r\nx\r\n");
    // Filled streams are read from the front, so the position is set back explicitly.
    stream.SetPosition(0);
    int added = 0;
    bool interrupted = false, reformat = false;
    TColor color = clNone;
    ASSERT_TRUE(Doc.LoadRDF(stream, index, -1, false, false, false, color, nullptr, nullptr, added, interrupted,
                            reformat, true));
    EXPECT_EQ(static_cast<TRDMarkerItemInfo*>(Doc.ItemAt(0))->ListNo, 1);
}

TEST_F(MarkerTest, StateRecordFillsThePreviousListInBothForms)
{
    TRDMarkerList prior;
    // The state record describes markers that come before this document, so it is read into the
    // list from GetPrevMarkerList and not into the document's own.
    Doc.Prior = &prior;
    Doc.RDFOptions = rdfoLoadLayout;
    // One entry of 17 bytes behind the 8 of the header; its last integer, 6, is the Counter
    // checked below.
    const QByteArray state = QByteArray::fromHex("00000000" "01000000" "00000000" "00000000" "00" "01000000"
                                                 "06000000");
    // The fourth number after -9 tells the form: 0 means that the state follows as a line of hex
    // digits, 2 that it follows as raw bytes.
    ASSERT_TRUE(Load(Doc, "-8 1 3\r\n-9 2 0 0 0 0 6\r\n\r\n" + state.toHex() + "\r\n"));
    ASSERT_EQ(prior.Count(), 1);
    EXPECT_EQ(prior[0]->Counter, 6);

    QByteArray binary = "-8 1 3\r\n-9 2 0 0 2 0 6\r\n\r\n";
    // The binary form has a size in front: 0x19 is 25, the 8 header bytes and one entry of 17.
    binary += QByteArray::fromHex("19000000") + state;
    // Emptied so that the next check cannot be met by the entry from the text form.
    prior.Clear();
    ASSERT_TRUE(Load(Doc, binary));
    ASSERT_EQ(prior.Count(), 1);

    // Without the layout option the state is not read.
    Doc.RDFOptions = 0;
    // The record is skipped without failing the read, and the prior list stays empty.
    prior.Clear();
    ASSERT_TRUE(Load(Doc, binary));
    EXPECT_EQ(prior.Count(), 0);
}

TEST_F(MarkerTest, StateRecordClaimingTooManyMarkersFailsTheRead)
{
    TRDMarkerList prior;
    Doc.Prior = &prior;
    Doc.RDFOptions = rdfoLoadLayout;
    // The digits claim 10^9 entries and bring none. The text record behind them is well formed,
    // yet the read as a whole has to fail, and no entry may reach the prior list.
    EXPECT_FALSE(Load(Doc, "-8 1 3\r\n-9 2 0 0 0 0 6\r\n\r\n0000000000CA9A3B\r\n0 1 0 0 0 0\r\nx\r\n"));
    EXPECT_EQ(prior.Count(), 0);
    QByteArray binary = "-8 1 3\r\n-9 2 0 0 2 0 6\r\n\r\n";
    // Here the size, 8, is true and the count is not, so checking the size field alone would not
    // be enough.
    binary += QByteArray::fromHex("08000000" "00000000" "00ca9a3b");
    EXPECT_FALSE(Load(Doc, binary));
}

TEST_F(MarkerTest, PrintedPartWritesTheStateOfTheMarkersBeforeIt)
{
    AddPara(0);
    AddPara(0);
    AddPara(1);
    // Scope 2 now yields PrintRange. The items are marker, text, marker, text, marker, text, so
    // item 5 is the text of the third paragraph.
    Doc.HasPrintRange = true;
    // From inside the text of the third paragraph to the end.
    Doc.PrintRange.StartItemNo = 5;
    // Offsets count from 1: 2 lies behind the first letter of "text" and 5 behind the last, so the
    // range starts in the middle of a paragraph and leaves out its marker.
    Doc.PrintRange.StartOffs = 2;
    Doc.PrintRange.EndItemNo = 5;
    Doc.PrintRange.EndOffs = 5;
    TRDLayoutInfo layout;
    TRDMemoryStream stream;
    ASSERT_TRUE(Doc.SaveRDF(stream, 2, &layout, nullptr, clNone));
    // The printed part begins inside a paragraph, so the layout has to record that and which
    // marker the cut paragraph had: list 0, level 1.
    EXPECT_TRUE(layout.FirstParaAborted);
    EXPECT_EQ(layout.FirstMarkerListNo, 0);
    EXPECT_EQ(layout.FirstMarkerLevel, 1);
    const QByteArray written = stream.ToBytes();
    TRDMemoryStream block;
    // The third marker stands before the cut too, so the state covers all three. It is made
    // without the size, since the text form does not write one.
    Doc.GetMarkerList(false)->SaveBinary(block, 3, false);
    EXPECT_TRUE(written.contains("-9 2 0 0 0 0 6\r\n\r\n" + block.ToBytes().toHex().toUpper() + "\r\n"))
        << written.constData();
}

// Output.

TEST_F(MarkerTest, RtfNumbersRestartingMarkersByTheSecondList)
{
    TRDMarkerItemInfo* restarting = AddPara(0, 0, true, 3);
    TRDMarkerItemInfo* following = AddPara(0);
    // One slot for each list style, starting at 0. Filling it counts the markers that restart, so
    // the marker that merely counts on adds nothing and the result is 1.
    TRDIntegerList restartCounts;
    restartCounts.Add(0);
    restarting->FillRTFTables(restartCounts, &Doc);
    following->FillRTFTables(restartCounts, &Doc);
    EXPECT_EQ(restartCounts[0], 1);

    TRDColorList colors;
    TRDRTFFontTable fonts;
    fonts.AddUnique(QStringLiteral("Arial"), DEFAULT_CHARSET);
    TRDIntegerList overrides, restarts;
    // For list 0 the plain markers use the number from overrides, \ls2. A restarting marker needs
    // a number of its own: restarts goes from 5 to 6 and the marker is written as \ls6. The second
    // marker still shows 4, because its text comes from the counter and not from the \ls number.
    overrides.Add(2);
    restarts.Add(5);
    EXPECT_EQ(restarting->SaveRTF(&Doc, colors, fonts, overrides, restarts),
              "{\\listtext\\pard\\plain\\f0\\fs16 3.\\tab}\\ls6\\ilvl0 ");
    EXPECT_EQ(following->SaveRTF(&Doc, colors, fonts, overrides, restarts),
              "{\\listtext\\pard\\plain\\f0\\fs16 4.\\tab}\\ls2\\ilvl0 ");
    EXPECT_EQ(restarts[0], 6);
}

TEST(MarkerFontRtf, WritesFontStylesSizeLanguageAndColour)
{
    TTestStyleSheet sheet;
    TRDRTFFontTable fonts;
    fonts.AddUnique(QStringLiteral("Times"), DEFAULT_CHARSET);
    // The number after \f is the place in this table, and it is sought by charset as well as by
    // name; the font below has charset 134 and so gets \f1.
    fonts.AddUnique(QStringLiteral("Arial"), 134);
    TRDColorList colors;
    colors.AddUnique(clBlack);
    colors.AddUnique(clRed);
    TRDMarkerFont font;
    font.Charset = 134;
    // RTF gives sizes in half points, so 10 becomes \fs20 and the default of 8 becomes \fs16. The
    // colour is written as its place in the colour list, where red is entry 1.
    font.Size = 10;
    font.Style = fsBold | fsStrikeOut;
    font.Color = clRed;
    EXPECT_EQ(SaveRTFMarkerFont(font, colors, &sheet, fonts), "\\f1\\b\\strike\\fs20\\lang2052\\cf1");
    font = TRDMarkerFont();
    // A font missing from the table gets no \f at all. Default charset and colour are left out as
    // well, which leaves the size.
    font.Name = QStringLiteral("Unknown");
    EXPECT_EQ(SaveRTFMarkerFont(font, colors, &sheet, fonts), "\\fs16");
}

TEST_F(MarkerTest, HtmlWritesMarkersAsTextOnlyWhenAsked)
{
    TRDListLevel& level = List().Levels[0];
    level = TRDListLevel();
    // In Wingdings byte 108 is a filled circle. As text it would read "l" in any other font, so
    // HTML gets the Unicode character instead: 9679 is 0x25CF.
    level.FormatString = QByteArray(1, char(108));
    level.Font().Name = QStringLiteral("Wingdings");
    TRDMarkerItemInfo* m = AddPara(0);
    TRDHTMLImageContext context;
    // By default the marker is left to the list tags, and writing it as text as well would show it
    // twice.
    EXPECT_TRUE(m->SaveToHTML(&Doc, 0, context).isEmpty());
    context.SaveOptions = rdhsListMarkersAsText;
    const QByteArray html = m->SaveToHTML(&Doc, 0, context);
    EXPECT_TRUE(html.contains("&#9679;")) << html.constData();
    EXPECT_TRUE(html.endsWith("\r\n"));
    context.CSS = true;
    const QByteArray css = m->SaveToHTML(&Doc, 0, context);
    EXPECT_TRUE(css.startsWith("<span style=\"")) << css.constData();
    EXPECT_TRUE(css.contains("&#9679;</span>"));
}

TEST(MarkerHtml, WingdingsAndSymbolTables)
{
    struct Case {
        uint8_t Byte;
        char16_t Expected;
    };
    // Bytes 128 to 138 and 139 to 149 are two runs that both start at the digit 0. The byte's
    // distance from the start of its run is added to '0', so the eleventh place gives the
    // character after '9', a colon: 138 - 128 = 10. Byte 1 shows the fallback, the plain bullet
    // 0x2022.
    const Case cases[] = {{108, 0x25CF}, {40, 0x260E}, {128, u'0'}, {138, u':'}, {139, u'0'}, {149, u':'},
                          {170, 0x2605}, {255, 0x25A1}, {164, 0x25CE}, {240, 0x25BA}, {1, 0x2022}};
    for (const Case& c : cases)
        EXPECT_EQ(WingdingsBulletToUnicode(c.Byte), c.Expected) << int(c.Byte);
    // One symbol can become several characters. The four bytes give "*", "<=>", "<-" and "->",
    // joined without separators.
    EXPECT_EQ(SymbolMarkerToText("\xB7\xDB\xAC\xAE"), "*<=><-->");
}

TEST_F(MarkerTest, PlainTextForms)
{
    struct Case {
        TRDListType Type;
        const char* FontName;
        QByteArray Format;
        QString FormatW;
        QByteArray Ansi;
    };
    // Pictures and images have no text and become "*", as does the Symbol bullet through its
    // table. The expected text ends with a space that separates it from the paragraph. In the
    // Unicode case the question mark is part of the input, while U+4E2D becomes the two GBK bytes
    // D6 D0.
    const Case cases[] = {
        {TRDListType::rdlstPicture, "Arial", "", {}, "* "},
        {TRDListType::rdlstImageList, "Arial", "", {}, "* "},
        {TRDListType::rdlstBullet, "Symbol", "\xB7", {}, "* "},
        {TRDListType::rdlstBullet, "Arial", "-", {}, "- "},
        {TRDListType::rdlstDecimal, "Arial", "(%0:s)", {}, "(1) "},
        {TRDListType::rdlstUnicodeBullet, "Arial", "", QStringLiteral("?\u4E2D"), "?\xD6\xD0 "},
        // The standard bullet, no GBK character, is the Western middle dot.
        {TRDListType::rdlstBullet, "Arial", "\xB7", {}, "\xA1\xA4 "},
    };
    for (const Case& c : cases) {
        Doc.Clear();
        TRDListLevel& level = List().Levels[0];
        level.ListType = c.Type;
        level.FormatString = c.Format;
        level.FormatStringW = c.FormatW;
        level.Font().Name = QString::fromLatin1(c.FontName);
        TRDMarkerItemInfo* m = AddPara(0);
        EXPECT_EQ(m->AsText(0, &Doc, false, false, {}, {}), c.Ansi) << int(c.Type);
        // The wide form comes back as raw UTF-16 bytes, so an odd length would mean half a
        // character.
        EXPECT_EQ(m->AsText(0, &Doc, true, false, {}, {}).size() % 2, 0);
        if (c.Format == "\xB7" && c.Type == TRDListType::rdlstBullet && QByteArray(c.FontName) == "Arial") {
            // In Unicode the middle dot needs no substitute, so it stays U+00B7 where the ANSI
            // form has A1 A4.
            EXPECT_EQ(RawToWideString(m->AsText(0, &Doc, true, false, {}, {})), QStringLiteral("\u00B7 "));
        }
    }
}

TEST_F(MarkerTest, HtmlListTagsOpenAndCloseLevels)
{
    // Level 0 keeps its numbers and gives "ol", level 1 becomes a bullet and gives "ul", so the
    // tags show which level was opened or closed.
    List().Levels[1].ListType = TRDListType::rdlstBullet;
    TRDMarkerItemInfo* first = AddPara(0);
    TRDMarkerItemInfo* second = AddPara(1);
    // The marker is compared with the one before it. None before it opens level 0, a deeper marker
    // opens the levels in between, and a shallower one closes those left behind.
    EXPECT_EQ(first->WriteHTMLListsAfter(nullptr, false, &Sheet), "<ol>\r\n");
    EXPECT_EQ(second->WriteHTMLListsAfter(first, false, &Sheet), "<ul>\r\n");
    EXPECT_EQ(first->WriteHTMLListsAfter(second, false, &Sheet), "</ul>\r\n");
    // From level 1 down to -1 closes everything that is open, innermost first, as needed after the
    // last marker.
    EXPECT_EQ(second->WriteHTMLListLevels(1, false, &Sheet, -1), "</ul></ol>\r\n");
}

TEST_F(MarkerTest, StyleUsageAndRenumberingOfListStyles)
{
    *Sheet.ListStyles().Add() = List();
    // The marker uses list 1, so list 0 has to stay unmarked although it exists in the sheet.
    TRDMarkerItemInfo* m = AddPara(0, 1);
    TRDStyleUsage usage;
    usage.DoList = true;
    InitStyleUsage(usage, &Sheet);
    Doc.MarkStylesInUse(usage);
    EXPECT_EQ(usage.ListUsed[0], 0);
    EXPECT_EQ(usage.ListUsed[1], 1);
    TRDStyleMaps maps;
    maps.ListMap.Add(1);
    maps.ListMap.Add(2);  // list 1 becomes 0
    // The marker is changed in place; its ListNo has to follow the list to its new index.
    Doc.UpdateStyles(maps);
    EXPECT_EQ(m->ListNo, 0);
}

TEST_F(MarkerTest, CopiesCarryTheMarkerProperties)
{
    TRDMarkerItemInfo* m = AddPara(1, 0, true, 9);
    m->NoHtmlSize = true;
    // The copy is not put into the document, so what is checked are the properties it carries and
    // not a number from counting.
    auto copy = CreateItemCopy(*m, &Doc, false);
    auto* c = dynamic_cast<TRDMarkerItemInfo*>(copy.get());
    ASSERT_TRUE(c);
    EXPECT_EQ(c->StyleNo, MarkerStyleNo);
    EXPECT_EQ(c->Level, 1);
    EXPECT_TRUE(c->Reset);
    EXPECT_EQ(c->StartFrom, 9);
    EXPECT_TRUE(c->NoHtmlSize);
    int value = 0;
    EXPECT_TRUE(c->GetExtraIntProperty(12, value));
    EXPECT_EQ(value, 1);
    auto made = CreateItemByStyleNo(MarkerStyleNo, &Doc);
    EXPECT_TRUE(dynamic_cast<TRDMarkerItemInfo*>(made.get()));
}

}  // namespace

namespace {

// Image lists of list levels.

class TImageListDoc : public TMarkerDoc {
public:
    using TMarkerDoc::TMarkerDoc;
    // Not owned; the tests keep the image lists alive as locals.
    std::map<int, TImageList*> Lists;
    // Called with the tag read from a stream. The result is a bare void pointer made from a
    // TImageList pointer, so the receiver has to convert it back to that same type; null means
    // that the tag is not known.
    void* DoRDFImageListNeeded(int tag) override
    {
        auto it = Lists.find(tag);
        return it == Lists.end() ? nullptr : it->second;
    }
};

TEST(MarkerImageLists, LevelImageListTravelsAsItsTagWithTheDocument)
{
    TImageList images(4, 4);
    // A pointer means nothing in a stream, so this tag is written in its place and turned back
    // into a pointer by the reading document.
    images.Tag = 7;
    TTestStyleSheet sheet;
    TRDListLevel level;
    level.ListType = TRDListType::rdlstImageList;
    level.ImageList = &images;
    sheet.ListStyles().Add()->Levels = {level};

    // Without a document the tag is not written.
    EXPECT_FALSE(SaveStylesToBytes(sheet.ListStyles()).contains("ILTag"));

    TImageListDoc doc(&sheet);
    // List styles are written only when the styles go along, and they carry the tag.
    doc.RDFOptions = rdfoSaveParaStyles;
    doc.AddItem(QByteArray(), TRDMarkerItemInfo::CreateEx(&doc, 0, 0, 0, false).release());
    doc.AddTextRawNoTag("x", 0, -1);
    const QByteArray rdf = Save(doc);

    TTestStyleSheet otherSheet;
    TImageListDoc other(&otherSheet);
    // A different object with the same tag: finding it after the load shows that the tag was
    // looked up and no address was carried over.
    TImageList found(4, 4);
    found.Tag = 7;
    other.Lists[7] = &found;
    other.RDFOptions = rdfoSaveParaStyles;
    ASSERT_TRUE(Load(other, rdf));
    ASSERT_EQ(otherSheet.ListStyles().Count(), 1);
    EXPECT_EQ(otherSheet.ListStyles()[0]->Levels[0].ImageList, &found);
    EXPECT_EQ(Save(other), rdf);

    // A tag the document does not know gives no list.
    TTestStyleSheet thirdSheet;
    TImageListDoc third(&thirdSheet);
    // An unknown tag does not fail the read; the level just has no image list.
    ASSERT_TRUE(Load(third, rdf));
    EXPECT_EQ(thirdSheet.ListStyles()[0]->Levels[0].ImageList, nullptr);

    // Tells the sheet that the image list goes away, so that levels using it drop their pointer
    // before it could dangle.
    otherSheet.Notification(&found);
    EXPECT_EQ(otherSheet.ListStyles()[0]->Levels[0].ImageList, nullptr);
}

TEST(MarkerImageLists, ImageListTakesPartInEqualityAndCopies)
{
    TImageList a(4, 4), b(4, 4);
    TRDListLevel x, y;
    x.ImageList = &a;
    y.ImageList = &a;
    EXPECT_TRUE(x.IsEqual(y));
    // Taken while the levels are equal; a different image list lowers the score by 100. The levels
    // are compared by the pointer, since a and b have the same size and content.
    const int same = x.Likeness(y);
    y.ImageList = &b;
    EXPECT_FALSE(x.IsEqual(y));
    EXPECT_EQ(x.Likeness(y), same - 100);
    TRDListLevel copy(x);
    EXPECT_EQ(copy.ImageList, &a);
}

}  // namespace

namespace {

TEST_F(MarkerTest, NumberedAndBulletedListsOnTwoLevelsRoundTripWithTheirStyles)
{
    TRDListInfo* bullets = Sheet.ListStyles().Add();
    // Default levels are bullets showing 0xB7; the second gets its own text and indent so that the
    // two can be told apart after reading.
    bullets->Levels = {TRDListLevel(), TRDListLevel()};
    bullets->Levels[1].FormatString = "o";
    bullets->Levels[1].LeftIndent = 24;
    for (int level : {0, 1, 1, 0})
        AddPara(level, 0);
    for (int level : {0, 1, 0})
        AddPara(level, 1);
    // Back in list 0 after three markers of the other list. Its count has gone on undisturbed, and
    // level 1 has started again under "2.", so this one reads "2.1".
    AddPara(1, 0);
    const QStringList shown = Texts();
    const QString dot(QChar(0xB7));
    EXPECT_EQ(shown, QStringList({"1.", "1.1", "1.2", "2.", dot, "o", dot, "2.1"}));
    for (const TRDFOptions form : {TRDFOptions(0), TRDFOptions(rdfoSaveBinary)}) {
        // The styles are written with the items because the reading sheet starts without list
        // styles; otherwise the markers would refer to lists that do not exist there.
        Doc.RDFOptions = rdfoSaveParaStyles | rdfoSaveTextStyles | form;
        const QByteArray rdf = Save(Doc);
        TTestStyleSheet sheet;
        TMarkerDoc read(&sheet);
        read.RDFOptions = Doc.RDFOptions;
        ASSERT_TRUE(Load(read, rdf)) << int(form);
        EXPECT_EQ(sheet.ListStyles().Count(), 2);
        EXPECT_EQ(Save(read), rdf) << int(form);
        QStringList readShown;
        for (int i = 0; i < read.ItemCount(); ++i)
            if (auto* m = dynamic_cast<TRDMarkerItemInfo*>(read.ItemAt(i)))
                readShown << QString::fromLatin1(m->DisplayString);
        // Equal bytes alone would not show that the counting works after a load, so the texts are
        // compared as well.
        EXPECT_EQ(readShown, shown) << int(form);
    }
}

}  // namespace

namespace {

TEST_F(MarkerTest, TextExportShowsTheMarkerTexts)
{
    AddPara(0);
    AddPara(1);
    for (const bool unicode : {false, true}) {
        TRDMemoryStream stream;
        ASSERT_TRUE(Doc.SaveTextToStream(QString(), stream, 80, false, false, unicode, false));
        // The marker text is followed by one space, and no line break comes after the last
        // paragraph.
        const QByteArray expected = "1. text\r\n1.1 text";
        // Both forms have the same content, so the expected UTF-16 bytes are made from the ANSI
        // text.
        EXPECT_EQ(stream.ToBytes(), unicode ? AnsiToUtf16(CP_ACP, expected) : expected) << unicode;
    }
}

}  // namespace

namespace {

TEST_F(MarkerTest, CountersFromFilesStayBoundedInValueAndText)
{
    List().Levels[0] = CounterLevel(TRDListType::rdlstUpperRoman, "%0:s");
    // Roman numerals end at 3999; larger numbers are shown as decimals, which also keeps the text
    // short for a huge value from a file. The next marker cannot count past INT32_MAX and repeats
    // it instead of overflowing.
    AddPara(0, 0, true, INT32_MAX);
    AddPara(0);
    AddPara(0, 0, true, 3999);
    EXPECT_EQ(Texts(), QStringList({"2147483647", "2147483647", "MMMCMXCIX"}));
    // One past the Roman range: after "MMMCMXCIX" the count goes on to 4000 and the form changes
    // to decimal.
    AddPara(0);
    EXPECT_EQ(Texts().last(), "4000");
    EXPECT_EQ(NumberText(4, TRDListType::rdlstLowerRoman), "iv");
    // After the 26 single letters come pairs: 27 is "aa", 28 is "ab".
    EXPECT_EQ(NumberText(28, TRDListType::rdlstLowerAlpha), "ab");
    EXPECT_EQ(NumberText(3, TRDListType::rdlstBullet), "");
}

}  // namespace

namespace {

// A laid-out document that keeps a marker list.
using TMarkerLayoutDoc = TWithMarkerList<TLayoutData>;

TEST(MarkerLayout, MarkerTakesTheRoomUpToTheTextOrItsOwnWidth)
{
    TTestStyleSheet sheet;
    sheet.ParaStyles()[0]->DefStyleNo = -1;
    TRDListInfo* list = sheet.ListStyles().Add();
    list->Levels = {CounterLevel(TRDListType::rdlstDecimal, "%0:s.")};
    TRDListLevel& level = list->Levels[0];
    // The room for the marker runs from its indent to that of the text, 40 - 20 = 20. Both
    // positions checked below start from the same offset of 5.
    level.MarkerIndent = 20;
    level.LeftIndent = 40;
    level.FirstIndent = 0;
    TMarkerLayoutDoc doc(&sheet);
    doc.ClientWidth = 400;
    doc.AddItem(QByteArray(), TRDMarkerItemInfo::CreateEx(&doc, 0, 0, 0, false).release());
    doc.AddTextRawNoTag("text", 0, -1);
    doc.Format();
    ASSERT_EQ(doc.DrawItems.Count(), 2);
    auto* marker = static_cast<TRDMarkerItemInfo*>(doc.ItemAt(0));
    EXPECT_EQ(doc.DrawItems[0]->Left, 5 + 20);
    EXPECT_EQ(doc.DrawItems[0]->Width, 20);  // "1." is narrower than the room
    EXPECT_EQ(doc.DrawItems[1]->Left, 5 + 40);
    EXPECT_EQ(marker->GetWidthEx(), 20);

    // A marker wider than the room pushes the text on.
    level.FormatString = "Chapter %0:s:";
    // The order matters: renumbering rebuilds the text from the new format, and formatting then
    // measures that text.
    doc.RenumberMarkersFrom(0, false);
    doc.Format();
    EXPECT_GT(doc.DrawItems[0]->Width, 20);
    // The text no longer starts at its indent but directly at the right edge of the marker.
    EXPECT_EQ(doc.DrawItems[1]->Left, doc.DrawItems[0]->Left + doc.DrawItems[0]->Width);
}

}  // namespace

namespace {

TEST_F(MarkerTest, PreviousMarkerIsSoughtInTheDocumentsAround)
{
    TRDMarkerItemInfo* first = AddPara(0);
    TRDMarkerItemInfo* second = AddPara(0);
    AddPara(0);
    // A document inside item 3 (the second paragraph's text).
    TTestSubData sub(&Doc, 3, 0);
    sub.AddTextRawNoTag("inner", 0, 0);
    EXPECT_EQ(sub.PrevMarkerItem(0), second);
    TTestSubData early(&Doc, 1, 0);
    // An index of -1 means that nothing inside is searched, so the search goes straight to the
    // items around.
    EXPECT_EQ(early.PrevMarkerItem(-1), first);
    // The inner document hangs on item 0, itself a marker. The search begins before that item,
    // finds nothing and gives null.
    TTestSubData none(&Doc, 0, 0);
    EXPECT_EQ(none.PrevMarkerItem(0), nullptr);
    auto own = TRDMarkerItemInfo::CreateEx(&sub, 0, 0, 0, false);
    TRDMarkerItemInfo* inner = own.get();
    sub.AddItem(QByteArray(), own.release());
    // The inner marker is item 1, behind "inner". The item at the given index takes part in the
    // search, and a marker inside is preferred to those around.
    EXPECT_EQ(sub.PrevMarkerItem(1), inner);
}

}  // namespace

namespace {

class THtmlImageDoc : public TMarkerDoc {
public:
    using TMarkerDoc::TMarkerDoc;
    // Names the image and switches off the default handling, so the expected HTML can contain a
    // fixed file name.
    void DoHTMLSaveImage(TCustomRDData*, int, const QString&, TColor, QString& location, bool& doDefault) override
    {
        location = QStringLiteral("bullet.png");
        doDefault = false;
    }
};

TEST(MarkerHtmlImages, ImageMarkersAndListItemStyles)
{
    TTestStyleSheet sheet;
    sheet.ParaStyles()[0]->DefStyleNo = -1;
    // The size of 6 by 5 returns as the width and height in the HTML.
    TImageList images(6, 5);
    images.Add(QImage(6, 5, QImage::Format_RGB32));
    TRDListLevel level;
    level.ListType = TRDListType::rdlstImageList;
    level.ImageList = &images;
    level.LeftIndent = 24;
    level.FirstIndent = 10;
    sheet.ListStyles().Add()->Levels = {level};
    THtmlImageDoc doc(&sheet);
    doc.AddItem(QByteArray(), TRDMarkerItemInfo::CreateEx(&doc, 0, 0, 0, false).release());
    doc.AddTextRawNoTag("x", 0, -1);
    auto* m = static_cast<TRDMarkerItemInfo*>(doc.ItemAt(0));

    TRDHTMLImageContext context;
    context.SaveOptions = rdhsListMarkersAsText | rdhsImageSizes;
    EXPECT_EQ(m->SaveToHTML(&doc, 0, context), "<img width=6 height=5 src=\"bullet.png\">\r\n");
    // The marker's own flag wins over rdhsImageSizes, which is still set in the context.
    m->NoHtmlSize = true;
    EXPECT_EQ(m->SaveToHTML(&doc, 0, context), "<img src=\"bullet.png\">\r\n");

    EXPECT_EQ(m->GetHTMLItemStyle(&doc, 0, context),
              " style=\"list-style-image: url('bullet.png'); text-indent: 10px\"");
    // The item style depends on how the paragraph differs from the list level. With the same first
    // indent of 10 text-indent is no longer needed, and the paragraph's left indent of 24 is
    // answered by a margin of 0, as the list already indents.
    sheet.ParaStyles()[0]->LeftIndent = 24;
    sheet.ParaStyles()[0]->FirstIndent = 10;
    EXPECT_EQ(m->GetHTMLItemStyle(&doc, 0, context),
              " style=\"list-style-image: url('bullet.png'); margin-left: 0\"");
}

}  // namespace
