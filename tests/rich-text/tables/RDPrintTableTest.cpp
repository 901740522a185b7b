// Table pagination: which rows each page part holds, the heading rows
// repeated over them, rows that ask for a page break, and pagination that
// always ends.

#include <gtest/gtest.h>

#include <vector>

#include "RDPrintTestOwner.h"
#include "core/RDError.h"
#include "tables/RDTablePrint.h"
#include "tables/RDTable.h"

namespace {

// A table of rows x 2 cells of RowHeight pixels each, with no borders,
// padding or spacing, after a one-line paragraph; drawn on a canvas of the
// screen's resolution (device pixels are screen pixels).
class PrintTableTest : public ::testing::Test {
protected:
    static constexpr int RowHeight = 40;
    PrintTableTest() : Image(400, 300, QImage::Format_RGB32), Painter(&Image), Canvas(Painter), Owner(&Sheet) {}

    TRDTableItemInfo& AddTable(int rows, int headingRows) { return AddTable(Owner, rows, headingRows); }
    static TRDTableItemInfo& AddTable(TPrintOwnerViewer& owner, int rows, int headingRows)
    {
        owner.Para(QStringLiteral("Before"));
        auto table = UnspacedTable(owner, rows, 2, headingRows);
        TRDTableItemInfo& t = *table;
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < 2; ++c)
                t.GetCell(r, c)->BestHeight = RowHeight;
        owner.Source().AddItem(QByteArray(), std::move(table));
        return t;
    }
    // Screen layout, print layout and every page; the table's print item.
    TRDTablePrintInfo& Paginate() { return Paginate(Owner); }
    TRDTablePrintInfo& Paginate(TPrintOwnerViewer& owner)
    {
        owner.FormatDocument();
        owner.Prepare(Canvas);
        owner.Paginate();
        return FirstTablePrintInfo(owner);
    }
    // The rows of every part (without the repeated heading rows).
    static std::vector<std::vector<int>> PartRows(const TRDTablePrintInfo& info)
    {
        std::vector<std::vector<int>> parts;
        for (int p = 0; p < info.PartsList.Count(); ++p) {
            const TRDTablePrintPart* part = info.Part(p);
            EXPECT_NE(part, nullptr) << "a placeholder left after pagination";
            if (!part)
                continue;
            std::vector<int> rows;
            // The last entry is the part's bottom.
            for (int i = 0; i + 1 < part->PartRows.Count(); ++i)
                rows.push_back(part->PartRows.GetItem(i));
            parts.push_back(rows);
        }
        return parts;
    }
    static std::vector<int> Range(int first, int last)
    {
        std::vector<int> v;
        for (int r = first; r <= last; ++r)
            v.push_back(r);
        return v;
    }

    TPrintSheet Sheet;
    QImage Image;
    QPainter Painter;
    TCanvas Canvas;
    TPrintOwnerViewer Owner;
};

TEST_F(PrintTableTest, RowsFillEachPageUnderTheRepeatedHeadingRows)
{
    Owner.PaperHeight = 10 + 10 + 5 * RowHeight + RowHeight / 2;  // five rows and a half
    AddTable(12, 1);
    Owner.Para(QStringLiteral("After"));
    TRDTablePrintInfo& info = Paginate();
    EXPECT_EQ(info.HeadingRows, 1);
    const std::vector<std::vector<int>> parts = PartRows(info);
    ASSERT_GE(parts.size(), 2u);
    // Every body row once, in order, and no part taller than the page.
    std::vector<int> all;
    for (const auto& rows : parts) {
        ASSERT_FALSE(rows.empty());
        all.insert(all.end(), rows.begin(), rows.end());
    }
    EXPECT_EQ(all, Range(1, 11));
    for (int p = 0; p < info.PartsList.Count(); ++p) {
        EXPECT_LE(info.Part(p)->Height, Owner.PageHeight()) << "part " << p;
        EXPECT_EQ(info.Part(p)->HeadingRowsHeight, RowHeight);
    }
    // A page after the first holds the heading row and four more.
    EXPECT_EQ(parts[1].size(), 4u);
    // The paragraph after the table follows its last part on the same page,
    // right under it.
    EXPECT_EQ(Owner.Main->PageCount(), int(parts.size()));
    const int after = Owner.Main->DrawItems.Count() - 1;
    const TRDPageInfo* last = Owner.Main->Pages->Items(Owner.Main->PageCount() - 1);
    EXPECT_EQ(Owner.Main->DrawItems[after]->Top - last->ContinuationY,
              info.Part(info.PartsList.Count() - 1)->Height);
    // Pages that start inside the table draw.
    for (int page = 1; page <= Owner.Main->PageCount(); ++page)
        EXPECT_NO_THROW(Owner.Main->DrawPage(page, Canvas, false, false)) << "page " << page;
}

TEST_F(PrintTableTest, WithoutRowsSplitTheTableMovesWholeUnlessARowAsksForABreak)
{
    struct TCase {
        bool RowsSplit;
        int BreakRow;  // -1: none
        std::vector<std::vector<int>> Parts;
    };
    const TCase cases[] = {
        {false, -1, {}},
        {false, 3, {Range(1, 2), Range(3, 5)}},
        {true, 2, {Range(1, 1), Range(2, 5)}},
    };
    for (const TCase& c : cases) {
        TPrintOwnerViewer owner(&Sheet);
        owner.PaperHeight = 10 + 10 + 8 * RowHeight;
        TRDTableItemInfo& table = AddTable(owner, 6, 1);
        table.PrintOptions = c.RowsSplit ? rdtoRowsSplit : 0;
        if (c.BreakRow >= 0)
            table.Rows->Row(c.BreakRow)->PageBreakBefore = true;
        TRDTablePrintInfo& info = Paginate(owner);
        EXPECT_EQ(PartRows(info), c.Parts) << "split " << c.RowsSplit << " break " << c.BreakRow;
    }
}

TEST_F(PrintTableTest, HeadingRowsCrossedByACellAreNotRepeated)
{
    Owner.PaperHeight = 10 + 10 + 3 * RowHeight;
    TRDTableItemInfo& table = AddTable(8, 1);
    table.Rows->MergeCells(0, 0, 1, 2, true, false);
    TRDTablePrintInfo& info = Paginate();
    EXPECT_EQ(info.HeadingRows, 0);
    std::vector<int> all;
    for (const auto& rows : PartRows(info))
        all.insert(all.end(), rows.begin(), rows.end());
    EXPECT_EQ(all, Range(0, 7));
}

TEST_F(PrintTableTest, RowTallerThanThePageStandsAloneOnItsPage)
{
    Owner.PaperHeight = 10 + 10 + 3 * RowHeight;
    TRDTableItemInfo& table = AddTable(5, 0);
    table.GetCell(2, 0)->BestHeight = 6 * RowHeight;
    TRDTablePrintInfo& info = Paginate();
    const std::vector<std::vector<int>> parts = PartRows(info);
    EXPECT_EQ(parts, (std::vector<std::vector<int>>{Range(0, 1), {2}, Range(3, 4)}));
    // The tall row fills its page, cut to it.
    EXPECT_EQ(info.Part(1)->Height, Owner.PageHeight());
}

TEST_F(PrintTableTest, FirstRowThatDoesNotFitUnderTheTextMovesTheTableToTheNextPage)
{
    // Four lines of text, then room for half a row on the first page; a page
    // holds two rows.
    Owner.Para(QStringLiteral("One"));
    Owner.Prepare(Canvas);
    const int line = Owner.Main->DrawItems[0]->Height;
    ASSERT_GE(line, 10);
    ASSERT_LT(line, 30);
    Owner.Line(QStringLiteral("Two"));
    Owner.Line(QStringLiteral("Three"));
    Owner.Line(QStringLiteral("Four"));
    Owner.PaperHeight = 10 + 10 + 4 * line + RowHeight / 2;
    AddTable(5, 0);
    TRDTablePrintInfo& info = Paginate();
    EXPECT_EQ(PartRows(info), (std::vector<std::vector<int>>{Range(0, 1), Range(2, 3), {4}}));
    ASSERT_EQ(Owner.Main->PageCount(), 4);
    const int tableItem = Owner.Main->Pages->Items(1)->FirstDrawItem;
    EXPECT_EQ(Owner.Main->DrawItems[tableItem], &info);
    EXPECT_EQ(Owner.Main->Pages->Items(1)->FirstPart, 1);
    EXPECT_EQ(Owner.Main->Pages->Items(2)->FirstPart, 2);
}

// Heading rows that leave no room for any row, and pages of no height: the
// pagination ends, with an error when no page can ever hold a row.
TEST_F(PrintTableTest, PaginationEndsWhenHeadingRowsLeaveNoRoom)
{
    Owner.PaperHeight = 10 + 10 + 3 * RowHeight;
    TRDTableItemInfo& table = AddTable(6, 4);
    (void)table;
    try {
        Paginate();
        FAIL() << "heading rows taller than the page paginated";
    } catch (const ERichDocError& e) {
        EXPECT_STREQ(e.what(), "Internal printing error");
    }
}

TEST_F(PrintTableTest, PagesOfNoHeightStillMoveOnRowByRow)
{
    AddTable(4, 0);
    Owner.FormatDocument();
    Owner.Prepare(Canvas);
    for (int height : {0, -50}) {
        SCOPED_TRACE(height);
        PaginateAnewOnPagesOf(Owner, height);
        EXPECT_LE(Owner.Main->PageCount(), 10);
    }
}

}  // namespace
