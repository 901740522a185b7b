// RTF tables imported into documents: the column grid from the cell
// boundaries of all rows, merged cells, nested tables, and what a table's
// properties become.

#include <gtest/gtest.h>

#include <QtCore/QBuffer>

#include "RDRTFImportTLTestSupport.h"
#include "tables/RDTable.h"

namespace {

struct TImportTableCase {
    const char* Name;
    const char* Rtf;
    // The root items: "T(rows)" for a table (rows split by "/", cells by ","
    // with "[colspan x rowspan]" when merged, "-" for a covered position),
    // else the item's text.
    const char* Expected;
};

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
};

QString ImportTableDescribe(TCustomRDData& data);

QString ImportTableDescribeTable(TRDTableItemInfo& table)
{
    QStringList rows;
    for (int r = 0; r < table.RowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < table.Rows->Row(r)->Count(); ++c) {
            TRDTableCellData* cell = table.GetCell(r, c);
            if (!cell) {
                cells << QStringLiteral("-");
                continue;
            }
            QString text = ImportTableDescribe(*cell);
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
    QStringList parts;
    for (int i = 0; i < data.ItemCount(); ++i) {
        if (auto* table = dynamic_cast<TRDTableItemInfo*>(data.ItemAt(i)))
            parts << ImportTableDescribeTable(*table);
        else if (!data.TextOfItem(i).isEmpty())
            parts << QString::fromLatin1(data.TextOfItem(i));
    }
    return parts.join(QLatin1Char(' '));
}

class RTFImportTables : public ::testing::TestWithParam<TImportTableCase> {};

TEST_P(RTFImportTables, BuildsTheGrid)
{
    TImportTestDocument doc;
    EXPECT_EQ(doc.Read(GetParam().Rtf), 0);
    EXPECT_EQ(ImportTableDescribe(doc.Root()).toStdString(), GetParam().Expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, RTFImportTables, ::testing::ValuesIn(ImportTableCases),
                         [](const auto& info) { return std::string(info.param.Name); });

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
    EXPECT_EQ(table->GetBestWidth(), -100);  // 100 %
    EXPECT_EQ(table->GetCellHPadding(), 8);
    // Cell widths from the boundaries, less both paddings.
    EXPECT_EQ(table->GetCell(0, 0)->BestWidth, 96 - 16);
    EXPECT_EQ(table->GetCell(0, 1)->BestWidth, 96 - 16);
    EXPECT_EQ(table->GetCell(0, 0)->VAlign, TRDCellVAlign::rdcMiddle);
    EXPECT_EQ(table->GetCell(0, 1)->VAlign, TRDCellVAlign::rdcTop);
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
    ASSERT_EQ(doc.Read(R"({\rtf1 \trowd\clvmgf\cellx1440\clmgf\cellx2880\clmrg\cellx4320\pard\intbl A\cell B\cell\cell\row)"
                       R"(\trowd\clvmrg\cellx1440\cellx2880\cellx4320\pard\intbl\cell C\cell D\cell\row})"),
              0);
    TRDTableItemInfo* table = ImportTableFirst(doc.Root());
    ASSERT_NE(table, nullptr);
    ASSERT_GT(table->GetHeightEx(), 0);
    TRDTableCellData* a = table->GetCell(0, 0);
    TRDTableCellData* b = table->GetCell(0, 1);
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
