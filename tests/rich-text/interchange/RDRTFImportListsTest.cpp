// RTF lists imported into documents: markers from the list table and from
// old-style numbering, and the list styles they find or add.

#include <gtest/gtest.h>

#include "RDRTFImportTLTestSupport.h"
#include "items/RDMarkerItems.h"
#include "styles/RDListStyles.h"

namespace {

// A list table of one two-level decimal list ("1." and "1.1.") and a
// bullet list whose bullet is the Symbol font's private-use U+F0B7.
const char* const ImportListTable =
    R"({\rtf1{\fonttbl{\f0 Arial;}{\f1 Symbol;}})"
    R"({\*\listtable{\list{\listlevel\levelnfc0\leveljc0\levelstartat1{\leveltext\'02\'00.;}{\levelnumbers\'01;})"
    R"(\fi-360\li720}{\listlevel\levelnfc0\leveljc0\levelstartat1{\leveltext\'04\'00.\'01.;}{\levelnumbers\'01\'03;})"
    R"(\fi-360\li1440}\listid100})"
    R"({\list{\listlevel\levelnfc23\leveljc0\levelstartat1{\leveltext\'01\u-3913 ?;}{\levelnumbers;}\f1\fi-360\li720})"
    R"(\listid200}})"
    R"({\*\listoverridetable{\listoverride\listid100\listoverridecount0\ls1}{\listoverride\listid200)"
    R"(\listoverridecount0\ls2}})";

// The items: a marker as "[its text]", other items by their text (empty ones left out).
QString ImportListDescribe(TCustomRDData& data)
{
    QStringList parts;
    for (int i = 0; i < data.ItemCount(); ++i) {
        // Tested before the text, so a marker shows through its DisplayString whatever text the
        // item has. Latin-1 maps a byte to one character: the bullet byte 0xB7 becomes U+00B7.
        if (auto* marker = dynamic_cast<TRDMarkerItemInfo*>(data.ItemAt(i)))
            parts << QLatin1Char('[') + QString::fromLatin1(marker->DisplayString) + QLatin1Char(']');
        else if (!data.TextOfItem(i).isEmpty())
            parts << QString::fromLatin1(data.TextOfItem(i));
    }
    return parts.join(QLatin1Char(' '));
}

// ImportListTable leaves the outermost group open, so a Body has to end with the brace that closes
// it. Name becomes part of a test's name, where googletest wants letters and digits and no two
// alike.
struct TImportListCase {
    const char* Name;
    const char* Body;  // after the list table
    const char* Expected;
};

// One and Two count 1 and 2 on level 0; Sub is the first on level 1, whose text has the numbers of
// both levels, hence 2.1. \ls7 has no entry in the override table and \ilvl200 lies beyond the two
// levels defined, so A and B keep their text but get no marker. The \listtext group is the
// writer's own copy of the marker; taken as text, it would show the number twice.
const TImportListCase ImportListCases[] = {
    {"NumbersAndNestedLevels",
     R"(\pard\ls1\ilvl0 One\par Two\par\pard\ls1\ilvl1 Sub\par\pard Plain\par})",
     "[1.] One [2.] Two [2.1.] Sub Plain"},
    {"SymbolBullet", R"(\pard\ls2 Dot\par})", "[\xB7] Dot"},
    {"UnknownListAndLevelGiveNoMarker", R"(\pard\ls7 A\par\pard\ls1\ilvl200 B\par})", "A B"},
    {"MarkerTextIsSkipped", R"(\pard\ls1{\listtext 1.\tab}One\par})", "[1.] One"},
};

class RTFImportLists : public ::testing::TestWithParam<TImportListCase> {};

TEST_P(RTFImportLists, MarkersShowTheirNumbers)
{
    TImportTestDocument doc;
    doc.Props.ParaStyleMode = rdrsAddIfNeeded;
    ASSERT_EQ(doc.Read(QByteArray(ImportListTable) + GetParam().Body), 0);
    // toStdString alone gives UTF-8, which would make two bytes of U+00B7; going through toLatin1
    // first keeps it the single byte 0xB7 that Expected holds.
    EXPECT_EQ(ImportListDescribe(doc.Root()).toLatin1().toStdString(), GetParam().Expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, RTFImportLists, ::testing::ValuesIn(ImportListCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(RTFImportListStyles, LevelsFromTheListTable)
{
    TImportTestDocument doc;
    doc.Props.ParaStyleMode = rdrsAddIfNeeded;
    const int before = doc.Sheet.ListStyles().Count();
    // The paragraph's indents, as writers give them, complete the levels.
    ASSERT_EQ(doc.Read(QByteArray(ImportListTable) + R"(\pard\fi-360\li720\ls1 A\par})"), 0);
    ASSERT_EQ(doc.Sheet.ListStyles().Count(), before + 2);
    const TRDListInfo* numbers = doc.Sheet.ListStyles().Items(before);
    ASSERT_EQ(numbers->Levels.size(), 2u);
    EXPECT_EQ(numbers->Levels[0].ListType, TRDListType::rdlstDecimal);
    EXPECT_EQ(numbers->Levels[0].FormatString, QByteArray("%s."));
    // The level text has length 4: level 0's number, a full stop, level 1's number, a full stop.
    // Arguments count from 0, so %s takes the first number and %1:s the second: 2 and 1 give
    // "2.1.".
    EXPECT_EQ(numbers->Levels[1].FormatString, QByteArray("%s.%1:s."));
    EXPECT_EQ(numbers->Levels[0].LeftIndent, 48);  // 720 twips
    // The negative first-line indent pulls the marker back from the text: 720 - 360 = 360 twips,
    // at 15 twips a pixel 24.
    EXPECT_EQ(numbers->Levels[0].MarkerIndent, 24);
    EXPECT_FALSE(numbers->Standard);
    const TRDListInfo* bullets = doc.Sheet.ListStyles().Items(before + 1);
    EXPECT_EQ(bullets->Levels[0].ListType, TRDListType::rdlstBullet);
    EXPECT_EQ(bullets->Levels[0].FormatString, QByteArray("\xB7"));
}

// Read empties the document but leaves the sheet as it is, so the second read meets the styles the
// first one added and has to match them instead of adding two more.
TEST(RTFImportListStyles, ImportedTwiceReusesTheListStyles)
{
    TImportTestDocument doc;
    doc.Props.ParaStyleMode = rdrsAddIfNeeded;
    const QByteArray rtf =
        QByteArray(ImportListTable) + R"(\pard\fi-360\li720\ls1 A\par\pard\fi-360\li720\ls2 B\par})";
    ASSERT_EQ(doc.Read(rtf), 0);
    const int after = doc.Sheet.ListStyles().Count();
    ASSERT_EQ(doc.Read(rtf), 0);
    EXPECT_EQ(doc.Sheet.ListStyles().Count(), after);
}

// Reuse must not join lists of the same file: if the second list took the style of the first, B
// would go on counting and show 2. instead of 1.
TEST(RTFImportListStyles, TwoIdenticalListsGetTwoStyles)
{
    TImportTestDocument doc;
    doc.Props.ParaStyleMode = rdrsAddIfNeeded;
    const int before = doc.Sheet.ListStyles().Count();
    ASSERT_EQ(doc.Read(R"({\rtf1{\fonttbl{\f0 Arial;}})"
                       R"({\*\listtable{\list{\listlevel\levelnfc0\levelstartat1{\leveltext\'02\'00.;}\li720}\listid1})"
                       R"({\list{\listlevel\levelnfc0\levelstartat1{\leveltext\'02\'00.;}\li720}\listid2}})"
                       R"({\*\listoverridetable{\listoverride\listid1\ls1}{\listoverride\listid2\ls2}})"
                       R"(\pard\ls1 A\par\pard\ls2 B\par})"),
              0);
    EXPECT_EQ(doc.Sheet.ListStyles().Count(), before + 2);
    EXPECT_EQ(ImportListDescribe(doc.Root()).toStdString(), "[1.] A [1.] B");
}

// ParaStyleMode is left at its default here. No list style is added, and the \listtext group is
// skipped all the same, so its bullet does not turn up as text either.
TEST(RTFImportListStyles, ClosestModeImportsPlainParagraphs)
{
    TImportTestDocument doc;
    const int before = doc.Sheet.ListStyles().Count();
    ASSERT_EQ(doc.Read(QByteArray(ImportListTable) + R"(\pard\ls2{\listtext\'b7\tab}Dot\par})"), 0);
    EXPECT_EQ(doc.Sheet.ListStyles().Count(), before);
    EXPECT_EQ(ImportListDescribe(doc.Root()).toStdString(), "Dot");
}

struct TImportPnCase {
    const char* Name;
    const char* Rtf;
    const char* Expected;
    TRDListType Type;
    const char* Format;
};

// B follows A without a \pard, so it carries the numbering of the \pn group on. The last case
// gives no \pnstart and its count begins at 0. Its percent sign is doubled in the format, because
// a single one would start a placeholder; "%s%%" with 0 gives "0%".
const TImportPnCase ImportPnCases[] = {
    {"Bullet", R"({\rtf1{\fonttbl{\f0 Arial;}{\f1 Symbol;}}\pard{\pn\pnlvlblt\pnf1{\pntxtb\'b7}}A\par B\par})",
     "[\xB7] A [\xB7] B", TRDListType::rdlstBullet, "\xB7"},
    {"Decimal", R"({\rtf1{\fonttbl{\f0 Arial;}}\pard{\pn\pnlvlbody\pndec\pnstart1\pnf0{\pntxta .}}A\par B\par})",
     "[1.] A [2.] B", TRDListType::rdlstDecimal, "%s."},
    {"PercentInTextIsLiteral", R"({\rtf1{\fonttbl{\f0 Arial;}}\pard{\pn\pnlvlbody\pndec\pnf0{\pntxta %}}A\par})",
     "[0%] A", TRDListType::rdlstDecimal, "%s%%"},
};

class RTFImportOldNumbering : public ::testing::TestWithParam<TImportPnCase> {};

TEST_P(RTFImportOldNumbering, FindsOrAddsOneLevelStyles)
{
    TImportTestDocument doc;
    doc.Props.ParaStyleMode = rdrsAddIfNeeded;
    const int before = doc.Sheet.ListStyles().Count();
    ASSERT_EQ(doc.Read(GetParam().Rtf), 0);
    EXPECT_EQ(ImportListDescribe(doc.Root()).toLatin1().toStdString(), GetParam().Expected);
    ASSERT_EQ(doc.Sheet.ListStyles().Count(), before + 1);
    const TRDListLevel& level = doc.Sheet.ListStyles().Items(before)->Levels.at(0);
    EXPECT_EQ(level.ListType, GetParam().Type);
    EXPECT_EQ(level.FormatString, QByteArray(GetParam().Format));
    // A second read finds the style it added.
    ASSERT_EQ(doc.Read(GetParam().Rtf), 0);
    EXPECT_EQ(doc.Sheet.ListStyles().Count(), before + 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, RTFImportOldNumbering, ::testing::ValuesIn(ImportPnCases),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace

namespace {

// The marker is painted where the layout put it, left of the text.
TEST(RTFImportListPainting, MarkersArePainted)
{
    TImportTestDocument doc;
    doc.Props.ParaStyleMode = rdrsAddIfNeeded;
    ASSERT_EQ(doc.Read(QByteArray(ImportListTable) + R"(\pard\fi-360\li720\ls1 One\par})"), 0);
    TRDEditRDData& data = doc.Editor.Data();
    ASSERT_GE(data.DrawItems.Count(), 2);
    const TRDDrawLineInfo& marker = *data.DrawItems[0];
    const TRDDrawLineInfo& text = *data.DrawItems[1];
    ASSERT_TRUE(dynamic_cast<TRDMarkerItemInfo*>(data.ItemAt(marker.ItemNo)));
    ASSERT_LT(marker.Left + marker.Width, text.Left + 1);
    // The draw item's position is used below as a pixel position in this image, which holds while
    // the view is not scrolled and the image has one pixel per layout unit.
    const QImage image = doc.Editor.viewport()->grab().toImage();
    // The marker's box ends where the text begins at the latest, so dark pixels found in it do not
    // come from the text's own box.
    int dark = 0;
    for (int y = marker.Top; y < marker.Top + marker.Height; ++y)
        for (int x = marker.Left; x < marker.Left + marker.Width; ++x)
            if (qGray(image.pixel(x, y)) < 128)
                ++dark;
    EXPECT_GT(dark, 0);
}

}  // namespace
