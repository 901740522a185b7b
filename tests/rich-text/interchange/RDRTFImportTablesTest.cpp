// RTF tables imported into documents: the column grid from the cell
// boundaries of all rows, merged cells, nested tables, and what a table's
// properties become.

#include <gtest/gtest.h>

#include <QtCore/QBuffer>
#include <QtCore/QFile>

#include "RDRTFImportTLTestSupport.h"
#include "items/RDMarkerItems.h"
#include "items/RDNoteItems.h"
#include "items/RDPictureItems.h"
#include "tables/RDTable.h"

namespace {

// Rtf is a whole document. Name becomes part of a test's name, so it has to be unique and made of
// letters and digits.
struct TImportTableCase {
    const char* Name;
    const char* Rtf;
    // The root items: "T(rows)" for a table (rows split by "/", cells by ","
    // with "[colspan x rowspan]" when merged, "-" for a covered position),
    // "P" for a picture, "N(...)" for a note with its text, else the item's text.
    const char* Expected;
};

// A 4 x 3 PNG picture as RTF picture data.
#define ImportTablePng                                                                                     \
    "89504e470d0a1a0a0000000d49484452000000040000000308020000003b9639910000001649444154789c636060f8ff9f81" \
    "014a22586026420600e93d0bf5e3b5ffb90000000049454e44ae426082"

// The grid's columns come from the boundaries of all rows together. In
// CellSpanningColumnsOfRowsWithOtherBoundaries the rows give five columns, ending at 500, 1000,
// 2000, 2500 and 3000: A reaches over the first two, B has the third and C the last two, while D
// has the first, E the next three and F the last. In RowIndentedBeyondTheTable columns end at
// 1000, 2000 and 3000: the first row is filled up with two empty cells, and the second opens with
// one empty cell over the 2000 twips of its indent.
const TImportTableCase ImportTableCases[] = {
    {"TwoByTwo",
     R"({\rtf1 \trowd\cellx1000\cellx2000\pard\intbl A\cell B\cell\row)"
     R"(\trowd\cellx1000\cellx2000\pard\intbl C\cell D\cell\row\pard after\par})",
     "T(A,B/C,D) after"},
    {"MiddleBoundaryOfSecondRowSplitsAColumn",
     R"({\rtf1 \trowd\cellx1000\cellx3000\pard\intbl A\cell B\cell\row)"
     R"(\trowd\cellx2000\cellx3000\pard\intbl C\cell D\cell\row})",
     "T(A,B[2x1],-/C[2x1],-,D)"},
    {"BoundariesOneTwipApartAreOneColumn",
     R"({\rtf1 \trowd\cellx1000\cellx2000\pard\intbl A\cell B\cell\row)"
     R"(\trowd\cellx1001\cellx2000\pard\intbl C\cell D\cell\row)"
     R"(\trowd\cellx999\cellx2001\pard\intbl E\cell F\cell\row})",
     "T(A,B/C,D/E,F)"},
    {"BoundariesTwoTwipsApartAreTwoColumns",
     R"({\rtf1 \trowd\cellx1000\cellx2000\pard\intbl A\cell B\cell\row)"
     R"(\trowd\cellx1002\cellx2000\pard\intbl C\cell D\cell\row})",
     "T(A,B[2x1],-/C[2x1],-,D)"},
    {"HorizontalMerge",
     R"({\rtf1 \trowd\clmgf\cellx1000\clmrg\cellx2000\cellx3000\pard\intbl A\cell\cell B\cell\row})",
     "T(A[2x1],-,B)"},
    {"VerticalMerge",
     R"({\rtf1 \trowd\clvmgf\cellx1000\cellx2000\pard\intbl A\cell B\cell\row)"
     R"(\trowd\clvmrg\cellx1000\cellx2000\pard\intbl\cell C\cell\row})",
     "T(A[1x2],B/-,C)"},
    {"MergesWithNothingLeftOrAboveArePlainCells",
     R"({\rtf1 \trowd\clmrg\clvmrg\cellx1000\clmrg\cellx2000\pard\intbl A\cell B\cell\row})",
     "T(A B[2x1],-)"},
    {"CellSpanningColumnsOfRowsWithOtherBoundaries",
     R"({\rtf1 \trowd\cellx1000\cellx2000\cellx3000\pard\intbl A\cell B\cell C\cell\row)"
     R"(\trowd\cellx500\cellx2500\cellx3000\pard\intbl D\cell E\cell F\cell\row})",
     "T(A[2x1],-,B,C[2x1],-/D,E[3x1],-,-,F)"},
    {"RaggedRows",
     R"({\rtf1 \trowd\cellx1000\cellx2000\cellx3000\pard\intbl A\cell B\cell C\cell\row)"
     R"(\trowd\cellx1000\cellx2000\pard\intbl D\cell E\cell\row})",
     "T(A,B,C/D,E,)"},
    {"RowIndentedBeyondTheTable",
     R"({\rtf1 \trowd\cellx1000\pard\intbl A\cell\row)"
     R"(\trowd\trleft2000\cellx3000\pard\intbl B\cell\row})",
     "T(A,,/[2x1],-,B)"},
    {"TextInTableWithoutAnyRowIsParagraphs",
     R"({\rtf1 \pard\intbl A\cell B\par C})",
     "A B C"},
    {"RowWithoutRowEndStillShows",
     R"({\rtf1 \trowd\cellx1000\cellx2000\pard\intbl A\cell B\cell\row)"
     R"(\pard\intbl C\cell D\cell\pard after\par})",
     "T(A,B/C,D) after"},
    {"TextAfterTheLastRowThatEndsNoCellFollowsTheTable",
     R"({\rtf1 \trowd\cellx1000\cellx2000\pard\intbl A\cell B\cell\row)"
     R"(\pard\intbl C\par\pard after\par})",
     "T(A,B) C after"},
    {"PictureOpeningTheParagraphAfterATableFollowsIt",
     R"({\rtf1 \trowd\cellx1000\cellx2000\pard\intbl A\cell B\cell\row)"
     R"(\pard{\pict\pngblip\picw4\pich3 )" ImportTablePng R"(}after\par})",
     "T(A,B) P after"},
    {"PictureOpeningTheParagraphAfterANestedTableStaysInTheOuterCell",
     R"({\rtf1 \trowd\cellx3000\cellx4000\pard\intbl\itap2 X\nestcell)"
     R"({\*\nesttableprops\trowd\cellx1000\nestrow}\pard\intbl\itap1{\pict\pngblip\picw4\pich3 )" ImportTablePng
     R"(}\cell Z\cell\row})",
     "T(T(X) P,Z)"},
    {"TablesANoteLeavesOpenEndWithItAndTheTextAfterItStays",
     R"({\rtf1 \intbl x{\pard{\footnote \intbl\itap1 a\cell\row\itap2 b}}after\par})",
     "x N(T(a) b) after"},
    {"MissingCellBoundaries",
     R"({\rtf1 \pard\intbl A\cell B\cell C\cell\row})",
     "T(A,B,C)"},
    {"CellBeyondTheRowsDefinitions",
     R"({\rtf1 \trowd\cellx1000\pard\intbl A\cell B\cell\row})",
     "T(A,B)"},
    {"LastRowStartsANewTable",
     R"({\rtf1 \trowd\lastrow\cellx1000\pard\intbl A\cell\row)"
     R"(\trowd\cellx1000\pard\intbl B\cell\row})",
     "T(A) T(B)"},
    {"NestedTable",
     R"({\rtf1 \trowd\cellx3000\cellx4000\pard\intbl\itap1 outer\par)"
     R"(\pard\intbl\itap2 X\nestcell Y\nestcell{\*\nesttableprops\trowd\cellx1000\cellx2000\nestrow}\par)"
     R"(\pard\intbl\itap1\cell Z\cell\row})",
     "T(outer T(X,Y),Z)"},
    // As our writer once wrote tables in tables: each nested row whole, its
    // cells included, inside "{\*\nesttableprops ... \nestrow}".
    {"NestedTablesOfOurOldWriter",
     "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f1\\fnil Arial;}}\n"
     "\\pard\\itap0 {\\trowd\\trgaph-8\\trleft0\\itap1\\lastrow\\richdoctbw0\\richdoccbw400\\cellx5992"
     "\\pard\\intbl\\itap1{{\n"
     "\\pard\\itap1\\intbl {\\*\\nesttableprops\\trowd\\trgaph-8\\trleft0\\itap2\\richdoctbw0\\richdoccbw333"
     "\\cellx4988\\pard\\intbl\\itap2{{\n"
     "\\pard\\itap2 \\plain\\intbl \\f1 Second\n"
     "\\par {\\*\\nesttableprops\\trowd\\trgaph-8\\trleft0\\itap3\\cellx1988\\cellx3968\\pard\\intbl\\itap3{{\n"
     "\\pard\\itap3 \\plain\\intbl \\f1 North\\nestcell}{\n"
     "\\pard\\itap3 \\plain\\intbl \\f1 South\\nestcell}}\\pard\\intbl\\itap3\\nestrow}"
     "{\\*\\nesttableprops\\trowd\\trgaph-8\\trleft0\\itap3\\cellx1988\\cellx3968\\pard\\intbl\\itap3{{\n"
     "\\pard\\itap3 \\plain\\intbl \\f1 East\\nestcell}{\n"
     "\\pard\\itap3 \\plain\\intbl \\f1 West\\nestcell}}\\pard\\intbl\\itap3\\nestrow}\n"
     "\\pard\\itap2 \\plain\\intbl \\f1 Last\\nestcell}}\\pard\\intbl\\itap2\\nestrow}\n"
     "\\pard\\itap1\\intbl \\plain\\intbl \\f1 Closing\\cell}}\\pard\\intbl\\itap1\\row}\n"
     "\\pard\\itap0 \\plain \\f1 Outside\\par}",
     "T(T(Second T(North,South/East,West) Last) Closing) Outside"},
    {"ZeroWidthMergeContinuationsTakeNoColumn",
     R"({\rtf1 \trowd\clmgf\cellx3000\clmrg\cellx3000\clmrg\cellx3000\pard\intbl A\cell\cell\cell\row)"
     R"(\trowd\cellx1000\cellx3000\pard\intbl B\cell C\cell\row})",
     "T(A[2x1],-/B,C)"},
    {"ZeroWidthCellKeepsItsTextInTheCellBefore",
     R"({\rtf1 \trowd\cellx1000\cellx1000\cellx2000\pard\intbl A\cell B\cell C\cell\row})",
     "T(A B,C)"},
    {"TableOfASkippedHeaderMakesNoTable",
     R"({\rtf1 before\par{\header \trowd\cellx1000\pard\intbl H\cell\row}after\par})",
     "before after"},
};

// Declared ahead because the two functions call each other: a cell is a document that can hold
// tables, and a table is described through its cells.
QString ImportTableDescribe(TCustomRDData& data);

QString ImportTableDescribeTable(TRDTableItemInfo& table)
{
    QStringList rows;
    for (int r = 0; r < table.RowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < table.Rows->Row(r)->Count(); ++c) {
            TRDTableCellData* cell = table.GetCell(r, c);
            // A position covered by a merged cell has no cell of its own. The dash keeps the
            // columns in step and tells such a position from an empty cell, which gives an empty
            // string, as in "D,E,".
            if (!cell) {
                cells << QStringLiteral("-");
                continue;
            }
            QString text = ImportTableDescribe(*cell);
            // Columns come before rows: "[2x1]" is two columns wide and one row high. Cells of a
            // single position get no suffix.
            if (cell->ColSpan != 1 || cell->RowSpan != 1)
                text += QStringLiteral("[%1x%2]").arg(cell->ColSpan).arg(cell->RowSpan);
            cells << text;
        }
        rows << cells.join(QLatin1Char(','));
    }
    return QStringLiteral("T(") + rows.join(QLatin1Char('/')) + QLatin1Char(')');
}

// The non-empty texts and tables of a document, separated by spaces.
QString ImportTableDescribe(TCustomRDData& data)
{
    // Types are tested before text, so tables, pictures and notes show by their sign whatever text
    // they carry. Items without text are dropped and paragraph breaks are not marked, so "A B" can
    // be two paragraphs and an empty paragraph leaves no trace.
    QStringList parts;
    for (int i = 0; i < data.ItemCount(); ++i) {
        if (auto* table = dynamic_cast<TRDTableItemInfo*>(data.ItemAt(i)))
            parts << ImportTableDescribeTable(*table);
        else if (dynamic_cast<TRDGraphicItemInfo*>(data.ItemAt(i)))
            parts << QStringLiteral("P");
        else if (auto* note = dynamic_cast<TCustomRDNoteItemInfo*>(data.ItemAt(i)))
            parts << QStringLiteral("N(") + ImportTableDescribe(*note->NoteDocument) + QLatin1Char(')');
        else if (!data.TextOfItem(i).isEmpty())
            parts << QString::fromLatin1(data.TextOfItem(i));
    }
    return parts.join(QLatin1Char(' '));
}

class RTFImportTables : public ::testing::TestWithParam<TImportTableCase> {};

TEST_P(RTFImportTables, BuildsTheGrid)
{
    TImportTestDocument doc;
    // Does not stop the test, so after a wrong code the description of the grid is still compared
    // and printed.
    EXPECT_EQ(doc.Read(GetParam().Rtf), 0);
    EXPECT_EQ(ImportTableDescribe(doc.Root()).toStdString(), GetParam().Expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, RTFImportTables, ::testing::ValuesIn(ImportTableCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// Looks at the items of this document alone, not into cells, and gives null when there is no
// table. The document keeps the table; the next Read empties the document, so the pointer must not
// be used past it.
TRDTableItemInfo* ImportTableFirst(TCustomRDData& data)
{
    for (int i = 0; i < data.ItemCount(); ++i)
        if (auto* table = dynamic_cast<TRDTableItemInfo*>(data.ItemAt(i)))
            return table;
    return nullptr;
}

TEST(RTFImportTableProperties, WidthsPaddingsBordersAndGridLines)
{
    TImportTestDocument doc;
    doc.Props.AutoHideTableGridLines = true;
    // 1440 twips are 96 pixels; the paddings of 120 twips 8 pixels.
    ASSERT_EQ(doc.Read(R"({\rtf1 \trowd\trpaddl120\trpaddr120\trpaddfl3\trpaddfr3\trwWidth5000\trftsWidth2)"
                       R"(\clbrdrl\brdrs\brdrw15\clbrdrr\brdrs\brdrw15\clvertalc\cellx1440\cellx2880)"
                       R"(\pard\intbl A\cell B\cell\row})"),
              0);
    TRDTableItemInfo* table = ImportTableFirst(doc.Root());
    ASSERT_NE(table, nullptr);
    EXPECT_TRUE(table->Options & rdtoHideGridLines);
    // \trftsWidth2 gives the width in fiftieths of a percent: 5000 / 50 = 100. A percentage is
    // held as a negative number, a width in pixels as a positive one.
    EXPECT_EQ(table->GetBestWidth(), -100);  // 100 %
    EXPECT_EQ(table->GetCellHPadding(), 8);
    // Cell widths from the boundaries, less both paddings.
    EXPECT_EQ(table->GetCell(0, 0)->BestWidth, 96 - 16);
    // \cellx is the position of a right edge, not a width: the second cell runs from 1440 to 2880,
    // again 1440 twips or 96 pixels.
    EXPECT_EQ(table->GetCell(0, 1)->BestWidth, 96 - 16);
    EXPECT_EQ(table->GetCell(0, 0)->VAlign, TRDCellVAlign::rdcMiddle);
    // Cell properties stand before the \cellx they belong to and do not carry over: \clvertalc and
    // the borders come before \cellx1440, so the second cell is back at the top and has no
    // borders.
    EXPECT_EQ(table->GetCell(0, 1)->VAlign, TRDCellVAlign::rdcTop);
    // The order is left, top, right, bottom: \clbrdrl and \clbrdrr set the first and the third.
    EXPECT_TRUE(table->GetCell(0, 0)->VisibleBorders.IsEqualToValues(true, false, true, false));
    EXPECT_TRUE(table->GetCell(0, 1)->VisibleBorders.IsAllEqual(false));
    // 15 twips of border are 1 pixel.
    EXPECT_EQ(table->GetCellBorderWidth(), 1);
}

TEST(RTFImportTableProperties, WithoutAutoHideGridLinesStayAndTwipWidthsAreKept)
{
    TImportTestDocument doc;
    ASSERT_EQ(doc.Read(R"({\rtf1 \trowd\trwWidth2880\trftsWidth3\cellx1440\pard\intbl A\cell\row})"), 0);
    TRDTableItemInfo* table = ImportTableFirst(doc.Root());
    ASSERT_NE(table, nullptr);
    EXPECT_FALSE(table->Options & rdtoHideGridLines);
    // \trftsWidth3 gives the width in twips: 2880 / 15 = 192 pixels, positive and so not a
    // percentage.
    EXPECT_EQ(table->GetBestWidth(), 192);
}

TEST(RTFImportTableProperties, IgnoredTablesAreParagraphs)
{
    TImportTestDocument doc;
    doc.Props.IgnoreTables = true;
    ASSERT_EQ(doc.Read(R"({\rtf1 \trowd\cellx1000\cellx2000\pard\intbl A\cell B\cell\row})"), 0);
    EXPECT_EQ(ImportTableFirst(doc.Root()), nullptr);
}

}  // namespace

namespace {

TEST(RTFImportTableLayout, MergedCellsAreLaidOutOverTheirGridCells)
{
    TImportTestDocument doc;
    // Positions merged away still have their \cell: the empty one after B belongs to \clmrg, the
    // one opening the second row to \clvmrg. Without the latter, C and D would slip one column to
    // the left.
    ASSERT_EQ(doc.Read(R"({\rtf1 \trowd\clvmgf\cellx1440\clmgf\cellx2880\clmrg\cellx4320\pard\intbl A\cell B\cell\cell\row)"
                       R"(\trowd\clvmrg\cellx1440\cellx2880\cellx4320\pard\intbl\cell C\cell D\cell\row})"),
              0);
    TRDTableItemInfo* table = ImportTableFirst(doc.Root());
    ASSERT_NE(table, nullptr);
    // Positions and sizes exist once the document is formatted, which Read does last; with nothing
    // laid out the comparisons of edges below would prove nothing.
    ASSERT_GT(table->GetHeightEx(), 0);
    TRDTableCellData* a = table->GetCell(0, 0);
    TRDTableCellData* b = table->GetCell(0, 1);
    // GetCell gives null for covered positions. A covers (1, 0) and B covers (0, 2), so C and D
    // are found in columns 1 and 2 of the second row.
    TRDTableCellData* c = table->GetCell(1, 1);
    TRDTableCellData* d = table->GetCell(1, 2);
    ASSERT_TRUE(a && b && c && d);
    // A reaches down over both rows, B over the columns of C and D.
    EXPECT_EQ(a->Top + a->Height, c->Top + c->Height);
    EXPECT_EQ(b->Left, c->Left);
    EXPECT_EQ(b->Left + b->Width, d->Left + d->Width);
    EXPECT_GT(b->Width, c->Width);
}

}  // namespace

namespace {

TEST(RTFImportTableLists, NumbersInCellsCountOnceTheTableIsInPlace)
{
    TImportTestDocument doc;
    doc.Props.ParaStyleMode = rdrsAddIfNeeded;
    ASSERT_EQ(doc.Read(R"({\rtf1{\fonttbl{\f0 Arial;}})"
                       R"({\*\listtable{\list{\listlevel\levelnfc0\levelstartat1{\leveltext\'02\'00.;}\fi-360\li720})"
                       R"(\listid1}}{\*\listoverridetable{\listoverride\listid1\ls1}})"
                       R"(\trowd\cellx3000\pard\intbl\fi-360\li720\ls1 A\par B\cell\row})"),
              0);
    TRDTableItemInfo* table = ImportTableFirst(doc.Root());
    ASSERT_NE(table, nullptr);
    // The cell is a document of its own, so its markers are among its items and not among the
    // root's. Both paragraphs share \ls1, so the second has to go on from the first and show 2.
    TRDTableCellData* cell = table->GetCell(0, 0);
    QStringList markers;
    for (int i = 0; i < cell->ItemCount(); ++i)
        if (auto* marker = dynamic_cast<TRDMarkerItemInfo*>(cell->ItemAt(i)))
            markers << QString::fromLatin1(marker->DisplayString);
    EXPECT_EQ(markers.join(QLatin1Char(' ')).toStdString(), "1. 2.");
}

// The table's paragraph: left-aligned tables share the document's first
// style; a centred one gets (or finds) a centred copy of it.
TEST(RTFImportTableParagraph, AlignedTablesGetAParagraphStyleOfThatAlignment)
{
    TImportTestDocument doc;
    doc.Props.ParaStyleMode = rdrsAddIfNeeded;
    // The \pard\par between the tables keeps them apart; rows following one another directly would
    // make one table. \trqc stands in the first row alone, and \trowd resets the row's properties,
    // so the second table is left-aligned again.
    const QByteArray rtf = R"({\rtf1 \trowd\trqc\cellx1000\pard\intbl A\cell\row\pard\par)"
                           R"(\trowd\cellx1000\pard\intbl B\cell\row})";
    ASSERT_EQ(doc.Read(rtf), 0);
    std::vector<TRDTableItemInfo*> tables;
    for (int i = 0; i < doc.Root().ItemCount(); ++i)
        if (auto* table = dynamic_cast<TRDTableItemInfo*>(doc.Root().ItemAt(i)))
            tables.push_back(table);
    ASSERT_EQ(tables.size(), 2u);
    const TParaInfo* centred = doc.Sheet.ParaStyles().Items(tables[0]->ParaNo);
    EXPECT_EQ(centred->Alignment, TRDAlignment::rdaCenter);
    EXPECT_EQ(tables[1]->ParaNo, 0);
    const int count = doc.Sheet.ParaStyles().Count();
    // The sheet outlives the document's content, so the centred style added by the first read is
    // found again. The pointers in tables belong to the content now emptied and must not be used
    // from here on.
    ASSERT_EQ(doc.Read(rtf), 0);
    EXPECT_EQ(doc.Sheet.ParaStyles().Count(), count);
}

}  // namespace

namespace {

TEST(RTFImportTableProperties, PaddingsSeparateOrSingle)
{
    const QByteArray rtf = R"({\rtf1 \trowd\trpaddl120\trpaddr120\trpaddt60\trpaddb60)"
                           R"(\trpaddfl3\trpaddfr3\trpaddft3\trpaddfb3\cellx1440\pard\intbl A\cell\row})";
    // 120 twips at the left and right are 8 pixels, 60 at the top and bottom are 4. With a single
    // padding for all sides both values become 6, the mean of the two.
    struct {
        bool Single;
        int H, V;
    } const cases[] = {{false, 8, 4}, {true, 6, 6}};
    for (const auto& c : cases) {
        TImportTestDocument doc;
        doc.Props.UseSingleCellPadding = c.Single;
        ASSERT_EQ(doc.Read(rtf), 0);
        TRDTableItemInfo* table = ImportTableFirst(doc.Root());
        ASSERT_NE(table, nullptr);
        EXPECT_EQ(table->GetCellHPadding(), c.H) << c.Single;
        EXPECT_EQ(table->GetCellVPadding(), c.V) << c.Single;
    }
}

TEST(RTFImportTableProperties, PageBreakBeforeATableBreaksBeforeIt)
{
    TImportTestDocument doc;
    // \page comes after A's paragraph has ended and before the row begins, so there is no text to
    // take the break and it has to land on the table.
    ASSERT_EQ(doc.Read(R"({\rtf1 A\par\page\trowd\cellx1000\pard\intbl B\cell\row\pard C\par})"), 0);
    TRDTableItemInfo* table = ImportTableFirst(doc.Root());
    ASSERT_NE(table, nullptr);
    EXPECT_TRUE(table->BreaksPageBefore());
}

}  // namespace

namespace {

// Rows whose boundaries all fall between those of the rows above would
// split every column again and again; the grid stops growing at its bound
// and every cell's text is still in the table.
TEST(RTFImportTableBounds, GridStopsGrowingAndKeepsTheText)
{
    QByteArray rtf = "{\\rtf1 ";
    const int rows = 8, cells = 600;
    for (int r = 0; r < rows; ++r) {
        rtf += "\\trowd";
        // Row r has its boundaries at c * 1000 + r * 3, so the first cell ends at 1000, 1003 and
        // so on up to 1021. Three twips are more than the one twip within which boundaries count
        // as the same, so no two rows share any; unbounded, the grid would come to 8 * 600 = 4800
        // columns.
        for (int c = 1; c <= cells; ++c)
            rtf += "\\cellx" + QByteArray::number(c * 1000 + r * 3);
        rtf += "\\pard\\intbl ";
        for (int c = 0; c < cells; ++c)
            rtf += "w\\cell ";
        rtf += "\\row";
    }
    rtf += "}";
    TImportTestDocument doc;
    ASSERT_EQ(doc.Read(rtf), 0);
    TRDTableItemInfo* table = ImportTableFirst(doc.Root());
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->RowCount(), rows);
    EXPECT_LE(table->ColCount(), 2 * RTFMaxCellsPerRow);
    // Once the grid has stopped growing, cells need not have a position of their own, so letters
    // are counted and not cells: one w for each cell written, 4800 in all. A merged cell is
    // counted once, since the positions it covers give null.
    int words = 0;
    for (int r = 0; r < table->RowCount(); ++r)
        for (int c = 0; c < table->ColCount(); ++c)
            if (TRDTableCellData* cell = table->GetCell(r, c))
                for (int i = 0; i < cell->ItemCount(); ++i)
                    words += cell->TextOfItem(i).count('w');
    EXPECT_EQ(words, rows * cells);
}

}  // namespace

namespace {

// The pictures of a document and of the cells of its tables, at any depth.
int ImportTablePictures(TCustomRDData& data)
{
    // Nested tables are reached by calling this again for their cells. A merged cell is visited
    // once, as the positions it covers give null; pictures inside notes are not counted.
    int pictures = 0;
    for (int i = 0; i < data.ItemCount(); ++i) {
        if (dynamic_cast<TRDGraphicItemInfo*>(data.ItemAt(i)))
            ++pictures;
        if (auto* table = dynamic_cast<TRDTableItemInfo*>(data.ItemAt(i)))
            for (int r = 0; r < table->RowCount(); ++r)
                for (int c = 0; c < table->ColCount(); ++c)
                    if (TRDTableCellData* cell = table->GetCell(r, c))
                        pictures += ImportTablePictures(*cell);
    }
    return pictures;
}

QByteArray ImportTableFixture(const char* name)
{
    // A file that cannot be opened gives the same empty array as an empty file, so callers check
    // for that before reading. The folder macro has to be a string literal, as it is joined with
    // the slash at compile time.
    QFile file(QStringLiteral(PIBO_RTF_FIXTURE_DIR "/") + QLatin1String(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// LibreOffice writes a paragraph that opens with a picture right after the
// table's last "\row": the picture stays after the table, which keeps its
// two rows.
TEST(RTFImportTablePicture, APictureAfterATableInAFileLibreOfficeWrote)
{
    const QByteArray rtf = ImportTableFixture("office-table-picture.rtf");
    ASSERT_FALSE(rtf.isEmpty());
    TImportTestDocument doc;
    ASSERT_EQ(doc.Read(rtf), 0);
    TCustomRDData& root = doc.Root();
    int tableAt = -1;
    // Stops at the first table. Without one tableAt stays -1, and the check below ends the test
    // before it is used as an index.
    for (int i = 0; i < root.ItemCount() && tableAt < 0; ++i)
        if (dynamic_cast<TRDTableItemInfo*>(root.ItemAt(i)))
            tableAt = i;
    ASSERT_GE(tableAt, 0);
    auto& table = static_cast<TRDTableItemInfo&>(*root.ItemAt(tableAt));
    EXPECT_EQ(table.RowCount(), 2);
    EXPECT_EQ(table.ColCount(), 2);
    // One picture (the file's second form of it is skipped), in no cell.
    EXPECT_EQ(ImportTablePictures(root), 1);
    // With one picture in the whole document and none in any cell, the picture has to be among the
    // root items. The cells are dereferenced unchecked, so the fixture's table must have no merged
    // ones, whose covered positions are null.
    for (int r = 0; r < table.RowCount(); ++r)
        for (int c = 0; c < table.ColCount(); ++c)
            EXPECT_EQ(ImportTablePictures(*table.GetCell(r, c)), 0) << r << "," << c;
    // The table could be the last item if the picture had gone missing or astray; ItemAt is not
    // called past the end.
    ASSERT_LT(tableAt + 1, root.ItemCount());
    EXPECT_NE(dynamic_cast<TRDGraphicItemInfo*>(root.ItemAt(tableAt + 1)), nullptr)
        << "the picture is the next item after the table";
    // Nested tables are described with "T(" as well, so a count of one means that the picture's
    // paragraph has opened no further table, neither after the first nor inside it.
    EXPECT_EQ(ImportTableDescribe(root).count(QStringLiteral("T(")), 1);
}

// The same by hand: after a table at the top, and after a table nested in a
// cell (the picture stays in the outer cell, after the inner table).
TEST(RTFImportTablePicture, APictureAfterATableInAFileWrittenByHand)
{
    const QByteArray rtf = ImportTableFixture("hand-table-picture.rtf");
    ASSERT_FALSE(rtf.isEmpty());
    TImportTestDocument doc;
    ASSERT_EQ(doc.Read(rtf), 0);
    // The two spaces after the first P are one from the join and one that opens the text itself.
    // The second P stands after the inner table's bracket and before the comma, which places it in
    // the first cell of the outer table.
    EXPECT_EQ(ImportTableDescribe(doc.Root()).toStdString(),
              "Before the table. T(A1,A2) P  after the first picture. T(outer one T(inner one,inner two) P,outer two) "
              "After the tables.");
}

}  // namespace
