// Table cells over printed pages: the cells' printable copies laid out at the
// device's resolution, cells cut over pages and continued on the next part,
// footnotes inside cells, fixed row heights, and the parts drawn on a canvas.

#include <gtest/gtest.h>

#include <vector>

#include "RDPrintTestOwner.h"
#include "core/RDError.h"
#include "printing/RDTablePrint.h"
#include "tables/RDTable.h"

namespace {

// Tables of text cells with no borders, padding or spacing, after a
// one-line paragraph; drawn on an image of the screen's resolution.
class PrintCellsTest : public ::testing::Test {
protected:
    PrintCellsTest() : Image(400, 300, QImage::Format_RGB32), Painter(&Image), Canvas(Painter), Owner(&Sheet) {}

    TRDTableItemInfo& AddTable(int rows, int cols, int headingRows, bool before = true)
    {
        if (before)
            Owner.Para(QStringLiteral("Before"));
        auto table = std::make_unique<TRDTableItemInfo>(rows, cols, &Owner.Source());
        TRDTableItemInfo& t = *table;
        t.SetBorderWidth(0);
        t.SetBorderVSpacing(0);
        t.SetBorderHSpacing(0);
        t.SetCellBorderWidth(0);
        t.SetCellVSpacing(0);
        t.SetCellHSpacing(0);
        t.SetCellPadding(0);
        t.SetHeadingRowCount(headingRows);
        t.SetColor(int(clNone));
        Owner.Source().AddItem(QByteArray(), std::move(table));
        return t;
    }
    // Lines of text, one paragraph each, in the cell at (row, col).
    static void Lines(TRDTableItemInfo& table, int row, int col, int count, const QByteArray& prefix = "L")
    {
        TRDTableCellData* cell = table.GetCell(row, col);
        cell->Clear();
        for (int i = 1; i <= count; ++i)
            cell->AddTextConverted(prefix + QByteArray::number(i), 0, 0, TRDTag());
    }
    static TRDFootnoteItemInfo* CellFootnote(TRDTableItemInfo& table, int row, int col, const QByteArray& text)
    {
        TRDTableCellData* cell = table.GetCell(row, col);
        auto note = TRDFootnoteItemInfo::CreateEx(cell, 0, 0, false);
        TRDFootnoteItemInfo* n = note.get();
        n->ParaNo = 0;
        cell->AddItem(QByteArray(), note.release());
        n->SetContinuesPara(true);
        n->NoteDocument->AddTextRawNoTag(text, 0, 0);
        return n;
    }
    // Screen layout, print layout and every page; the table's print item.
    TRDTablePrintInfo& Paginate()
    {
        Owner.FormatDocument();
        Owner.Prepare(Canvas);
        Owner.Paginate();
        return Info();
    }
    TRDTablePrintInfo& Info()
    {
        for (int d = 0; d < Owner.Main->DrawItems.Count(); ++d)
            if (auto* info = dynamic_cast<TRDTablePrintInfo*>(Owner.Main->DrawItems[d]))
                return *info;
        throw ERichDocError("no table print item");
    }
    // The height of one line of text at the canvas's resolution.
    int LineHeight()
    {
        TPrintOwnerViewer probe(&Sheet);
        probe.Para(QStringLiteral("L1"));
        probe.Prepare(Canvas);
        return probe.Main->DrawItems[0]->Height;
    }
    static std::vector<int> Entries(const TRDIntegerList* list)
    {
        std::vector<int> v;
        if (list)
            for (int i = 0; i < list->Count(); ++i)
                v.push_back(list->GetItem(i));
        return v;
    }
    // The page of the image drawn anew.
    QImage DrawPage(int page)
    {
        Image.fill(Qt::white);
        Owner.Main->DrawPage(page, Canvas, false, false);
        return Image;
    }

    TPrintSheet Sheet;
    QImage Image;
    QPainter Painter;
    TCanvas Canvas;
    TPrintOwnerViewer Owner;
};

// A cell three pages long in a row of one-line cells: the second and third
// parts continue it from its pages 2 and 3, the other column shows nothing
// there; every line of the cell is printed once.
TEST_F(PrintCellsTest, CellLongerThanTwoPagesIsContinuedOnTheNextParts)
{
    const int line = LineHeight();
    ASSERT_GT(line, 5);
    Owner.PaperHeight = 10 + 10 + 6 * line + line / 2;
    TRDTableItemInfo& table = AddTable(1, 2, 0, false);
    Lines(table, 0, 0, 15);
    Lines(table, 0, 1, 1, "R");
    TRDTablePrintInfo& info = Paginate();
    ASSERT_EQ(info.PartsList.Count(), 3);
    EXPECT_EQ(Entries(info.Part(0)->TopCellPages.get()), std::vector<int>());
    EXPECT_EQ(Entries(info.Part(1)->TopCellPages.get()), (std::vector<int>{2, 0}));
    EXPECT_EQ(Entries(info.Part(2)->TopCellPages.get()), (std::vector<int>{3, 0}));
    EXPECT_FALSE(info.Part(0)->LastRowComplete);
    EXPECT_TRUE(info.Part(2)->LastRowComplete);
    for (int p = 0; p < 3; ++p)
        EXPECT_LE(info.Part(p)->Height, Owner.PageHeight()) << "part " << p;
    // The copy's three pages hold the fifteen lines in order, each once.
    TCellPtblRDData* copy = info.CellDocument(0, 0);
    ASSERT_NE(copy, nullptr);
    ASSERT_TRUE(copy->Pages);
    ASSERT_EQ(copy->PageCount(), 3);
    int lines = 0;
    for (int page = 1; page <= 3; ++page) {
        int first = 0, part = -1, last = -1;
        copy->GetPageRange(page, first, part, last);
        EXPECT_EQ(first, lines) << "page " << page;
        lines = last + 1;
    }
    EXPECT_EQ(lines, 15);
    EXPECT_EQ(Owner.Main->PageCount(), 3);
}

// The part that continues a cut cell paints it again from the part's top:
// its background and its next lines; the cell beside it, finished on the page
// before, shows its box only.
TEST_F(PrintCellsTest, ContinuedCellIsPaintedAgainAtThePartsTop)
{
    const int line = LineHeight();
    Owner.PaperHeight = 10 + 10 + 6 * line + line / 2;
    TRDTableItemInfo& table = AddTable(2, 2, 1, false);
    Lines(table, 0, 0, 1, "H");
    Lines(table, 0, 1, 1, "H");
    Lines(table, 1, 0, 12);
    Lines(table, 1, 1, 1, "R");
    table.GetCell(1, 0)->Color = clYellow;
    TRDTablePrintInfo& info = Paginate();
    ASSERT_GE(info.PartsList.Count(), 2);
    const TRDTablePrintPart* second = info.Part(1);
    ASSERT_EQ(Entries(second->TopCellPages.get()), (std::vector<int>{2, 0}));
    const QImage page = DrawPage(2);
    const int x0 = Owner.OffsetX + Owner.MarginLeft;
    const int top = Owner.OffsetY + Owner.MarginTop + second->PartRowTops.GetItem(0);
    const int column1 = x0 + info.FormattingInfo.ColumnLefts[1];
    // The cut cell's colour from the part's first row on, and its text in
    // the first line there.
    EXPECT_EQ(page.pixelColor(x0 + 1, top + 1), QColor(Qt::yellow));
    EXPECT_EQ(page.pixelColor(x0 + 1, top + 3 * line), QColor(Qt::yellow));
    int dark = 0;
    for (int y = top; y < top + line; ++y)
        for (int x = x0; x < column1; ++x)
            if (qGray(page.pixel(x, y)) < 100)
                ++dark;
    EXPECT_GT(dark, 10) << "no text at the top of the continued cell";
    // The other column's cell ended on page 1: no text in its box here.
    dark = 0;
    for (int y = top; y < top + 3 * line; ++y)
        for (int x = column1 + 1; x < x0 + info.FormattingInfo.Width - 1; ++x)
            if (qGray(page.pixel(x, y)) < 100)
                ++dark;
    EXPECT_EQ(dark, 0);
    // The heading row stands above the part on page 2 as well.
    dark = 0;
    for (int y = Owner.OffsetY + Owner.MarginTop; y < top; ++y)
        for (int x = x0; x < column1; ++x)
            if (qGray(page.pixel(x, y)) < 100)
                ++dark;
    EXPECT_GT(dark, 5) << "heading row not repeated";
}

// rdtoWhiteBackground prints every cell and the table white, whatever
// their colours; without it the colours print.
TEST_F(PrintCellsTest, WhiteBackgroundOptionPrintsCellsAndTableWhite)
{
    TRDTableItemInfo& table = AddTable(2, 2, 0, false);
    table.SetBorderHSpacing(6);
    table.SetBorderVSpacing(6);
    table.SetColor(int(clLime));
    table.GetCell(0, 0)->Color = clRed;
    Lines(table, 0, 0, 1, "A");
    const struct {
        bool White;
        QColor Cell, Table;
    } cases[] = {{false, Qt::red, Qt::green}, {true, Qt::white, Qt::white}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.White);
        table.PrintOptions = rdtoRowsSplit | (c.White ? rdtoWhiteBackground : 0);
        TRDTablePrintInfo& info = Paginate();
        const QImage page = DrawPage(1);
        const int x0 = Owner.OffsetX + Owner.MarginLeft, y0 = Owner.OffsetY + Owner.MarginTop;
        const int cellRight = x0 + info.FormattingInfo.ColumnLefts[0] + info.FormattingInfo.ColumnWidths[0];
        EXPECT_EQ(page.pixelColor(cellRight - 2, y0 + info.FormattingInfo.RowTops[0] + 2), c.Cell);
        EXPECT_EQ(page.pixelColor(x0 + 2, y0 + 2), c.Table);
    }
}

// With rdtoIgnoreContentHeight a cell of fixed height is never cut, however
// long its text: its row takes S(50) + P on the page.
TEST_F(PrintCellsTest, FixedHeightCellIgnoringItsContentIsNeverCut)
{
    const int line = LineHeight();
    Owner.PaperHeight = 10 + 10 + 6 * line;
    TRDTableItemInfo& table = AddTable(4, 2, 0, false);
    table.Options |= rdtoIgnoreContentHeight;
    table.SetCellVPadding(2);
    for (int r = 0; r < 4; ++r)
        Lines(table, r, 1, 1, "R");
    Lines(table, 1, 0, 20);
    table.GetCell(1, 0)->BestHeight = 50;
    TRDTablePrintInfo& info = Paginate();
    bool found = false;
    for (int p = 0; p < info.PartsList.Count(); ++p) {
        const TRDTablePrintPart* part = info.Part(p);
        EXPECT_TRUE(part->LastRowComplete) << "part " << p;
        EXPECT_FALSE(part->TopCellPages) << "part " << p;
        for (int k = 0; k + 1 < part->PartRows.Count(); ++k)
            if (part->PartRows.GetItem(k) == 1) {
                found = true;
                // Padding 2 above and below; no borders or spacing.
                EXPECT_EQ(part->PartRowTops.GetItem(k + 1) - part->PartRowTops.GetItem(k), 50 + 4);
            }
    }
    EXPECT_TRUE(found);
    EXPECT_FALSE(info.CellDocument(1, 0)->Pages && info.CellDocument(1, 0)->PageCount() > 1);
}

// A footnote in a heading row belongs to the page of the table's first part
// only, however many parts repeat the row.
TEST_F(PrintCellsTest, FootnoteInAHeadingRowIsRegisteredOnce)
{
    const int line = LineHeight();
    Owner.PaperHeight = 10 + 10 + 8 * line;
    TRDTableItemInfo& table = AddTable(20, 1, 1);
    for (int r = 0; r < 20; ++r)
        Lines(table, r, 0, 1, "Row");
    TRDFootnoteItemInfo* note = CellFootnote(table, 0, 0, "Heading note");
    TRDTablePrintInfo& info = Paginate();
    ASSERT_GE(info.PartsList.Count(), 3);
    ASSERT_GE(Owner.Main->PageCount(), 3);
    int pagesWithNote = 0;
    for (int p = 0; p < Owner.Main->PageCount(); ++p) {
        const TRDFootnoteRefList* list = Owner.Main->Pages->Items(p)->Footnotes.get();
        if (list && list->IndexOfNote(note) >= 0) {
            ++pagesWithNote;
            EXPECT_EQ(p, 0);
            EXPECT_EQ(list->Count(), 1);
        }
    }
    EXPECT_EQ(pagesWithNote, 1);
}

// A row whose footnote does not fit under it is placed again with the room
// the footnote leaves: it moves to the next page with its footnote. When the
// footnote fits, the row and its footnote stay.
TEST_F(PrintCellsTest, RowIsPlacedAgainWithRoomForItsFootnotes)
{
    const int line = LineHeight();
    for (const bool fits : {false, true}) {
        SCOPED_TRACE(fits);
        TPrintOwnerViewer owner(&Sheet);
        // Six one-line rows fill the page; with room for the footnote only
        // when asked.
        owner.PaperHeight = 10 + 10 + 6 * line + (fits ? 3 * line : 0);
        owner.Para(QStringLiteral("Before"));
        auto made = std::make_unique<TRDTableItemInfo>(10, 1, &owner.Source());
        TRDTableItemInfo& table = *made;
        table.SetBorderWidth(0);
        table.SetBorderVSpacing(0);
        table.SetBorderHSpacing(0);
        table.SetCellBorderWidth(0);
        table.SetCellVSpacing(0);
        table.SetCellHSpacing(0);
        table.SetCellPadding(0);
        owner.Source().AddItem(QByteArray(), std::move(made));
        for (int r = 0; r < 10; ++r)
            Lines(table, r, 0, 1, "Row");
        TRDFootnoteItemInfo* note = CellFootnote(table, 4, 0, "Note");
        owner.FormatDocument();
        owner.Prepare(Canvas);
        owner.Paginate();
        TRDTablePrintInfo* info = nullptr;
        for (int d = 0; d < owner.Main->DrawItems.Count() && !info; ++d)
            info = dynamic_cast<TRDTablePrintInfo*>(owner.Main->DrawItems[d]);
        ASSERT_NE(info, nullptr);
        ASSERT_GE(owner.Main->PageCount(), 2);
        // The page that shows row 4 lists the footnote, the others do not.
        int rowPage = -1;
        for (int p = 0; p < info->PartsList.Count(); ++p)
            for (int k = 0; k + 1 < info->Part(p)->PartRows.Count(); ++k)
                if (info->Part(p)->PartRows.GetItem(k) == 4)
                    rowPage = p;
        ASSERT_EQ(rowPage, fits ? 0 : 1);
        for (int p = 0; p < owner.Main->PageCount(); ++p) {
            const TRDFootnoteRefList* list = owner.Main->Pages->Items(p)->Footnotes.get();
            EXPECT_EQ(list && list->IndexOfNote(note) >= 0, p == rowPage) << "page " << p;
        }
        // The footnote stands above the text area's bottom, below the part.
        const TRDTablePrintPart* part = info->Part(rowPage);
        const int partBottom = owner.PageTopOffset() + (rowPage == 0 ? info->Top : 0) + part->Height;
        for (const auto& footnote : owner.Notes) {
            if (footnote->NoteItem == note) {
                EXPECT_GE(footnote->Top, partBottom - 1);
            }
        }
    }
}

// Pages that hold less than a line still move on line by line through a
// cut cell, and the pagination ends.
TEST_F(PrintCellsTest, CellsOnPagesOfNoRoomStillMoveOn)
{
    TRDTableItemInfo& table = AddTable(2, 1, 0, false);
    Lines(table, 0, 0, 6);
    Lines(table, 1, 0, 2);
    Owner.FormatDocument();
    Owner.Prepare(Canvas);
    for (int height : {1, 0, -40}) {
        SCOPED_TRACE(height);
        Owner.Main->Pages.reset();
        try {
            Owner.Paginate(true, height);
        } catch (const ERichDocError& e) {
            EXPECT_STREQ(e.what(), "Internal printing error");
        }
        EXPECT_LE(Owner.Main->PageCount(), 20);
    }
}

}  // namespace
