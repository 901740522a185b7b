// Table cells over printed pages: the cells' printable copies laid out at the
// device's resolution, cells cut over pages and continued on the next part,
// footnotes inside cells, fixed row heights, and the parts drawn on a canvas.

#include <gtest/gtest.h>

#include <vector>

#include "RDPrintPdfSupport.h"
#include "RDPrintTestOwner.h"
#include "RDTablesTestControls.h"
#include "core/RDError.h"
#include "items/RDMarkerItems.h"
#include "tables/RDTablePrint.h"
#include "styles/RDListStyles.h"
#include "tables/RDTable.h"

namespace {

// Tables of text cells with no borders, padding or spacing, after a
// one-line paragraph; drawn on an image of the screen's resolution.
class PrintCellsTest : public ::testing::Test {
protected:
    PrintCellsTest() : Image(400, 300, QImage::Format_RGB32), Painter(&Image), Canvas(Painter), Owner(&Sheet) {}

    TRDTableItemInfo& AddTable(int rows, int cols, int headingRows, bool before = true)
    {
        return AddTable(Owner, rows, cols, headingRows, before);
    }
    // Two numbered paragraphs in the document, then a 1x1 table whose cell
    // holds cellParagraphs more; all their markers in document order.
    std::vector<TRDMarkerItemInfo*> AddListIntoCell(int cellParagraphs);
    static TRDTableItemInfo& AddTable(TPrintOwnerViewer& owner, int rows, int cols, int headingRows, bool before)
    {
        if (before)
            owner.Para(QStringLiteral("Before"));
        auto table = UnspacedTable(owner, rows, cols, headingRows);
        TRDTableItemInfo& t = *table;
        t.SetColor(int(clNone));
        owner.Source().AddItem(QByteArray(), std::move(table));
        return t;
    }
    // The table's print draw item in owner's printable document.
    static TRDTablePrintInfo& Info(TPrintOwnerViewer& owner) { return FirstTablePrintInfo(owner); }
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
    TRDTablePrintInfo& Info() { return Info(Owner); }
    // The height of one line of text at the canvas's resolution.
    int LineHeight()
    {
        TPrintOwnerViewer probe(&Sheet);
        probe.Para(QStringLiteral("L1"));
        probe.Prepare(Canvas);
        return probe.Main->DrawItems[0]->Height;
    }
    // Pages six and a half lines of line pixels high, and a table of one row:
    // a cell of fifteen lines, cut over three pages, beside a one-line cell.
    TRDTableItemInfo& AddThreePageCell(int line)
    {
        Owner.PaperHeight = 10 + 10 + 6 * line + line / 2;
        TRDTableItemInfo& table = AddTable(1, 2, 0, false);
        Lines(table, 0, 0, 15);
        Lines(table, 0, 1, 1, "R");
        return table;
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

// The rows the table's parts show, in order, each once however many parts
// it runs over (a row cut inside its cells shows on two parts).
std::vector<int> PrintCellsShownRows(const TRDTablePrintInfo& info)
{
    std::vector<int> shown;
    for (int p = 0; p < info.PartsList.Count(); ++p) {
        const TRDTablePrintPart* part = info.Part(p);
        if (part == nullptr) {
            ADD_FAILURE() << "part " << p << " is missing";
            continue;
        }
        for (int k = 0; k < part->RowCount(); ++k)
            if (shown.empty() || shown.back() != part->PartRows.GetItem(k))
                shown.push_back(part->PartRows.GetItem(k));
    }
    return shown;
}

// The body rows of a table of rowCount rows under its heading rows.
std::vector<int> PrintCellsBodyRows(const TRDTablePrintInfo& info, int rowCount)
{
    std::vector<int> body;
    for (int r = info.HeadingRows; r < rowCount; ++r)
        body.push_back(r);
    return body;
}

// A cell three pages long in a row of one-line cells: the second and third
// parts continue it from its pages 2 and 3, the other column shows nothing
// there; every line of the cell is printed once.
TEST_F(PrintCellsTest, CellLongerThanTwoPagesIsContinuedOnTheNextParts)
{
    const int line = LineHeight();
    ASSERT_GT(line, 5);
    TRDTableItemInfo& table = AddThreePageCell(line);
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
    // Pages 2 and 3 start inside the cell: the cell records where, as soft
    // page breaks of its own.
    TRDTableCellData* cell = table.GetCell(0, 0);
    for (int page = 2; page <= 3; ++page) {
        ASSERT_TRUE(Owner.Main->PageStartsInsideCells(page));
        Owner.Main->PassPageStartToPart(page, Owner.Main.get());
    }
    ASSERT_TRUE(cell->SoftPageBreaks);
    ASSERT_EQ(cell->SoftPageBreaks->size(), 2u);
    for (int page = 2; page <= 3; ++page) {
        int first = 0, part = -1, last = -1;
        copy->GetPageRange(page, first, part, last);
        EXPECT_EQ((*cell->SoftPageBreaks)[size_t(page - 2)].ItemNo, copy->DrawItems[first]->ItemNo);
    }
    EXPECT_FALSE(table.GetCell(0, 1)->SoftPageBreaks);
}

// Taking back the last part gives the cut cell its page back and the part
// before its cut list; splitting again makes the same part.
TEST_F(PrintCellsTest, LastPartTakenBackIsMadeAgainTheSame)
{
    const int line = LineHeight();
    AddThreePageCell(line);
    TRDTablePrintInfo& info = Paginate();
    ASSERT_EQ(info.PartsList.Count(), 3);
    const int height = info.Part(2)->Height;
    // The table's cell document shows the cell bound last: the cell is
    // bound again after each call that pages the table.
    const auto copy = [&] { return info.CellDocument(0, 0); };
    ASSERT_EQ(copy()->PagesFilled(), 3);
    std::unique_ptr<TRDFootnoteRefList> footnotes;
    int pageHeight = Owner.PageHeight();
    info.ResetLastPart(footnotes, pageHeight, true);
    ASSERT_EQ(info.PartsList.Count(), 2);
    EXPECT_EQ(copy()->PagesFilled(), 2);
    EXPECT_EQ(Entries(info.Part(1)->BottomCellPages.get()), (std::vector<int>{3, 0}));
    EXPECT_FALSE(info.SplitAt(Owner.PageHeight(), Owner.Main->DeviceResolution(), true, pageHeight, footnotes, true));
    ASSERT_EQ(info.PartsList.Count(), 3);
    EXPECT_EQ(Entries(info.Part(2)->TopCellPages.get()), (std::vector<int>{3, 0}));
    EXPECT_EQ(info.Part(2)->Height, height);
    EXPECT_EQ(copy()->PagesFilled(), 3);
    EXPECT_TRUE(copy()->IsCellFinished());
}

// A cell's paging state lives with its pages: dropping the pages drops it,
// and paging again starts from the cell's first line, page for page as before.
TEST_F(PrintCellsTest, CellPagedAgainAfterResetStartsFromItsFirstLine)
{
    const int line = LineHeight();
    Owner.PaperHeight = 10 + 10 + 6 * line + line / 2;
    TRDTableItemInfo& table = AddTable(1, 1, 0, false);
    Lines(table, 0, 0, 15);
    TRDTablePrintInfo& info = Paginate();
    TCellPtblRDData* copy = info.CellDocument(0, 0);
    ASSERT_TRUE(copy->HasPagingState());
    std::unique_ptr<TRDFootnoteRefList> footnotes;
    int ignored = 0;
    const auto pageAll = [&] {
        std::vector<int> heights;
        for (int i = 0; i < 10; ++i) {
            int room = 4 * line + line / 2;
            if (!copy->FillCellPage(room, footnotes, false))
                break;
            heights.push_back(copy->PageContentHeight(copy->PagesFilled()));
        }
        return heights;
    };
    copy->ResetCellPages(footnotes, ignored, false, false);
    EXPECT_FALSE(copy->HasPagingState());
    EXPECT_EQ(copy->PagesFilled(), 0);
    EXPECT_EQ(copy->LastPageHeight(), 0);
    EXPECT_FALSE(copy->IsCellFinished());
    const std::vector<int> first = pageAll();
    ASSERT_EQ(first.size(), 4u);
    EXPECT_TRUE(copy->IsCellFinished());
    EXPECT_EQ(copy->LastPageHeight(), first.back());
    copy->ResetCellPages(footnotes, ignored, false, false);
    EXPECT_EQ(pageAll(), first);
    // Taking the last page back and filling it again gives the same page.
    copy->UndoLastCellPage(footnotes, ignored, false);
    EXPECT_EQ(copy->PagesFilled(), 3);
    EXPECT_FALSE(copy->IsCellFinished());
    int room = 4 * line + line / 2;
    ASSERT_TRUE(copy->FillCellPage(room, footnotes, false));
    EXPECT_EQ(copy->PageContentHeight(4), first.back());
    EXPECT_TRUE(copy->IsCellFinished());
}

// The table starts under the text when the first lines of its first row's
// cells fit there (the row is then cut), and on the next page when a cell's
// first line or its fixed height does not.
TEST_F(PrintCellsTest, TableStartsUnderTheTextWhenItsFirstRowCanBegin)
{
    const int line = LineHeight();
    const struct {
        const char* Name;
        int RoomTenths;  // room left under the text, tenths of a line
        int BestHeightLines;
        bool StartsOnPageOne;
    } cases[] = {
        {"a line and a half of room", 15, 0, true},
        {"half a line of room", 5, 0, false},
        {"room for lines but not the fixed height", 25, 4, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TPrintOwnerViewer owner(&Sheet);
        owner.Para(QStringLiteral("One"));
        owner.Line(QStringLiteral("Two"));
        owner.PaperHeight = 10 + 10 + 2 * line + c.RoomTenths * line / 10;
        TRDTableItemInfo& table = AddTable(owner, 2, 2, 0, false);
        Lines(table, 0, 0, 5);
        Lines(table, 0, 1, 1, "R");
        Lines(table, 1, 0, 1, "S");
        Lines(table, 1, 1, 1, "T");
        table.GetCell(0, 1)->BestHeight = c.BestHeightLines * line;
        owner.FormatDocument();
        owner.Prepare(Canvas);
        owner.Paginate();
        TRDTablePrintInfo* info = &Info(owner);
        int tableItem = -1;
        for (int d = 0; d < owner.Main->DrawItems.Count(); ++d)
            if (owner.Main->DrawItems[d] == info)
                tableItem = d;
        ASSERT_GE(owner.Main->PageCount(), 2);
        const TRDPageInfo* second = owner.Main->Pages->Items(1);
        EXPECT_EQ(second->FirstDrawItem, tableItem);
        // Starting on page 1, page 2 continues the table (its second part);
        // else the table's first part opens page 2.
        EXPECT_EQ(second->FirstPart, c.StartsOnPageOne ? 2 : 1);
        if (c.StartsOnPageOne) {
            EXPECT_FALSE(info->Part(0)->LastRowComplete);
        }
    }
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

// With rdtoIgnoreContentHeight a cell's best height stands for its content,
// however long its text: the row takes S(best) + P on the page and the cell
// is never cut. A negative best height, as a file may hold, is a best height
// set for no height at all, as on the screen: the row is as high as its other
// cell's one line.
TEST_F(PrintCellsTest, BestHeightStandsForTheContentOfACellIgnoringIt)
{
    const int line = LineHeight();
    Owner.PaperHeight = 10 + 10 + 6 * line;
    TRDTableItemInfo& table = AddTable(4, 2, 0, false);
    table.Options |= rdtoIgnoreContentHeight;
    table.SetCellVPadding(2);
    for (int r = 0; r < 4; ++r)
        Lines(table, r, 1, 1, "R");
    Lines(table, 1, 0, 20);
    const struct {
        int BestHeight, RowHeight;
    } cases[] = {{50, 50}, {-50, line}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.BestHeight);
        table.GetCell(1, 0)->BestHeight = c.BestHeight;
        EXPECT_EQ(table.GetCell(1, 0)->GetContentHeight(true), std::max(0, c.BestHeight));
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
                    EXPECT_EQ(part->PartRowTops.GetItem(k + 1) - part->PartRowTops.GetItem(k), c.RowHeight + 4);
                }
        }
        EXPECT_TRUE(found);
        EXPECT_FALSE(info.CellDocument(1, 0)->Pages && info.CellDocument(1, 0)->PageCount() > 1);
    }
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

// Footnote marks in two cells of one page show their numbers on that page
// and take those numbers' widths, each in its own cell (the cells share the
// table's one cell document between them).
TEST_F(PrintCellsTest, FootnoteMarksInCellsShowTheirPageNumbers)
{
    Sheet.FootnoteNumbering = TRDSeqType::rdseqLowerRoman;
    ASSERT_TRUE(Sheet.FootnotePageReset);
    TRDTableItemInfo& table = AddTable(3, 2, 0);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 2; ++c)
            Lines(table, r, c, 1, "Cell");
    TRDFootnoteItemInfo* first = CellFootnote(table, 0, 0, "First");
    first->Text = QStringLiteral("iii");
    TRDFootnoteItemInfo* second = CellFootnote(table, 1, 1, "Second");
    second->Text = QStringLiteral("viii");
    Owner.FormatDocument();
    Owner.Prepare(Canvas);
    // The mark is the cell's last draw item.
    const auto markWidth = [&](int row, int col) {
        TCellPtblRDData* copy = Info().CellDocument(row, col);
        auto* mark = dynamic_cast<TRDFootnoteDrawItem*>(copy->DrawItems[copy->DrawItems.Count() - 1]);
        return mark ? mark->Width : -1;
    };
    const int laidOutFirst = markWidth(0, 0), laidOutSecond = markWidth(1, 1);
    ASSERT_GT(laidOutFirst, 0);
    ASSERT_GT(laidOutSecond, 0);
    Owner.Paginate();
    ASSERT_EQ(Owner.Main->PageCount(), 1);
    // "i" and "ii" now: narrower than "iii" and "viii", "i" narrower than "ii".
    const int shownFirst = markWidth(0, 0), shownSecond = markWidth(1, 1);
    EXPECT_LT(shownFirst, laidOutFirst);
    EXPECT_LT(shownSecond, laidOutSecond);
    EXPECT_LT(shownFirst, shownSecond);
    // The cells without marks keep their one line.
    EXPECT_EQ(Info().CellDocument(0, 1)->DrawItems.Count(), 1);
    EXPECT_EQ(Info().CellDocument(1, 0)->DrawItems.Count(), 1);
}

// A cell changed after the print layout was made is not read again: paging
// or drawing its copy raises, while the copies of the other cells are bound
// and unbound around it.
TEST_F(PrintCellsTest, CellChangedAfterTheLayoutRaises)
{
    for (const bool drawFirst : {false, true}) {
        SCOPED_TRACE(drawFirst);
        TPrintOwnerViewer owner(&Sheet);
        TRDTableItemInfo& table = AddTable(owner, 3, 2, 0, true);
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 2; ++c)
                Lines(table, r, c, 2, "Cell");
        owner.FormatDocument();
        owner.Prepare(Canvas);
        if (drawFirst)
            owner.Paginate();
        TRDTableCellData* cell = table.GetCell(1, 1);
        cell->Clear();
        cell->AddTextConverted("changed", 0, 0, TRDTag());
        try {
            if (drawFirst)
                owner.Main->DrawPage(1, Canvas, false, false);
            else
                owner.Paginate();
            ADD_FAILURE() << "no error";
        } catch (const ERichDocError& e) {
            EXPECT_STREQ(e.what(), "The printed document has changed or no longer exists");
        }
        // The copies of the unchanged cells still show their lines.
        EXPECT_EQ(Info(owner).CellDocument(0, 0)->DrawItems.Count(), 2);
        EXPECT_EQ(Info(owner).CellDocument(2, 1)->DrawItems.Count(), 2);
    }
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
        TRDTableItemInfo& table = AddTable(owner, 10, 1, 0, true);
        for (int r = 0; r < 10; ++r)
            Lines(table, r, 0, 1, "Row");
        TRDFootnoteItemInfo* note = CellFootnote(table, 4, 0, "Note");
        owner.FormatDocument();
        owner.Prepare(Canvas);
        owner.Paginate();
        TRDTablePrintInfo* info = &Info(owner);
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
        PaginateAnewOnPagesOf(Owner, height);
        EXPECT_LE(Owner.Main->PageCount(), 20);
    }
}

// A page that starts inside a table saves as RDF the heading rows and that
// part's rows, the cut cell with the page the part shows; it reads back as
// a table.
TEST_F(PrintCellsTest, PageSavedAsRdfHoldsTheHeadingRowsAndThePartsRows)
{
    const int line = LineHeight();
    Owner.PaperHeight = 10 + 10 + 6 * line + line / 2;
    TRDTableItemInfo& table = AddTable(3, 2, 1);
    Lines(table, 0, 0, 1, "Head");
    Lines(table, 0, 1, 1, "Side");
    Lines(table, 1, 0, 12, "L");
    Lines(table, 1, 1, 1, "R");
    Lines(table, 2, 0, 1, "Last");
    Lines(table, 2, 1, 1, "End");
    TRDTablePrintInfo& info = Paginate();
    ASSERT_GE(Owner.Main->PageCount(), 2);
    ASSERT_EQ(Owner.Main->Pages->Items(1)->FirstPart, 2);
    const TRDTablePrintPart* second = info.Part(1);
    ASSERT_EQ(Entries(second->TopCellPages.get()), (std::vector<int>{2, 0}));
    TCellPtblRDData* cut = info.CellDocument(1, 0);
    int first = 0, part = -1, last = -1;
    cut->GetPageRange(2, first, part, last);

    TRDMemoryStream rdf;
    ASSERT_TRUE(Owner.Main->SavePageAsRDF(rdf, 2, nullptr, nullptr));
    TTestTablesRichDoc copy;
    copy.SetStyle(&Sheet);
    rdf.SetPosition(0);
    TColor color = clNone;
    ASSERT_TRUE(copy.DocumentData()->LoadFromRDF(rdf, color, nullptr, nullptr));
    TRDTableItemInfo* read = nullptr;
    for (int i = 0; i < copy.DocumentData()->ItemCount() && !read; ++i)
        read = dynamic_cast<TRDTableItemInfo*>(copy.DocumentData()->ItemAt(i));
    ASSERT_NE(read, nullptr);
    // The heading row, then the part's rows.
    ASSERT_EQ(read->RowCount(), 1 + second->RowCount());
    ASSERT_EQ(read->ColCount(), 2);
    const auto texts = [](TCustomRDData* cell) {
        QByteArray all;
        for (int i = 0; i < cell->ItemCount(); ++i)
            all += cell->TextOfItem(i) + ' ';
        return all.trimmed();
    };
    EXPECT_EQ(texts(read->GetCell(0, 0)), QByteArray("Head1"));
    EXPECT_EQ(texts(read->GetCell(0, 1)), QByteArray("Side1"));
    // The cut cell holds the lines of its second page, the other cell of the
    // row (finished on page 1) nothing.
    QByteArray expected;
    for (int d = first; d <= last; ++d)
        expected += "L" + QByteArray::number(d + 1) + ' ';
    EXPECT_EQ(texts(read->GetCell(1, 0)), expected.trimmed());
    EXPECT_FALSE(texts(read->GetCell(1, 0)).contains("L1 "));
    EXPECT_EQ(texts(read->GetCell(1, 1)), QByteArray());
}

// A picture with transparent pixels in a cell prints over what lies behind
// it: the cell's colour, else the table's (white with rdtoWhiteBackground).
TEST_F(PrintCellsTest, PictureInACellPrintsOverTheCellsOrTheTablesBackground)
{
    const struct {
        const char* Name;
        TColor CellColor;
        bool White;
        QColor Behind;
    } cases[] = {
        {"table colour", clNone, false, Qt::green},
        {"cell colour", clRed, false, Qt::red},
        {"white background", clNone, true, Qt::white},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TPrintOwnerViewer owner(&Sheet);
        auto made = std::make_unique<TRDTableItemInfo>(1, 1, &owner.Source());
        TRDTableItemInfo& table = *made;
        table.SetBorderWidth(0);
        table.SetCellBorderWidth(0);
        table.SetCellPadding(4);
        table.SetColor(int(clLime));
        table.PrintOptions = rdtoRowsSplit | (c.White ? rdtoWhiteBackground : 0);
        owner.Source().AddItem(QByteArray(), std::move(made));
        TRDTableCellData* cell = table.GetCell(0, 0);
        cell->Clear();
        cell->Color = c.CellColor;
        // Magenta (the bottom-left pixel) is transparent; a black square inside.
        auto* picture = new TRDGraphicItemInfo(cell, TransparentSquarePicture(), TRDItemVAlign::ivaBaseline);
        picture->Spacing = 0;
        picture->ParaNo = 0;
        cell->AddItem(QByteArray(), picture);
        owner.FormatDocument();
        owner.Prepare(Canvas);
        owner.Paginate();
        TRDTablePrintInfo* info = &Info(owner);
        Image.fill(Qt::black);
        owner.Main->DrawPage(1, Canvas, false, false);
        TCellPtblRDData* copy = info->CellDocument(0, 0);
        ASSERT_NE(copy, nullptr);
        ASSERT_GE(copy->DrawItems.Count(), 1);
        const TRDDrawLineInfo& d = *copy->DrawItems[0];
        // The draw items' lefts hold the page's left margin already.
        const int x = owner.OffsetX + info->Left + copy->Left + d.Left;
        const int y = owner.OffsetY + owner.MarginTop + info->Top + copy->Top + d.Top;
        EXPECT_EQ(Image.pixelColor(x + 2, y + 2), c.Behind);
        EXPECT_EQ(Image.pixelColor(x + 20, y + 20), QColor(Qt::black));
    }
}

// The rules between columns and rows print in their colours in the spacing
// between the cells: under the heading row and between the part's rows.
TEST_F(PrintCellsTest, RulesPrintBetweenColumnsAndRows)
{
    TRDTableItemInfo& table = AddTable(3, 2, 1, false);
    table.SetCellHSpacing(6);
    table.SetCellVSpacing(6);
    table.SetVRuleWidth(2);
    table.SetVRuleColor(int(clRed));
    table.SetHRuleWidth(2);
    table.SetHRuleColor(int(clLime));
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 2; ++c)
            Lines(table, r, c, 1, "x");
    TRDTablePrintInfo& info = Paginate();
    ASSERT_EQ(info.PartsList.Count(), 1);
    const QImage page = DrawPage(1);
    const int x0 = Owner.OffsetX + Owner.MarginLeft, y0 = Owner.OffsetY + Owner.MarginTop;
    const TRDTableItemFormattingInfo& layout = info.FormattingInfo;
    const int midRow = y0 + layout.RowTops[0] + layout.RowHeights[0] / 2;
    EXPECT_EQ(page.pixelColor(x0 + layout.ColumnLefts[1] - 3, midRow), QColor(Qt::red));
    EXPECT_EQ(page.pixelColor(x0 + layout.ColumnLefts[1] - 6, midRow), QColor(Qt::white));
    const int midColumn = x0 + layout.ColumnLefts[0] + layout.ColumnWidths[0] / 2;
    for (int r = 1; r < 3; ++r) {
        SCOPED_TRACE(r);
        EXPECT_EQ(page.pixelColor(midColumn, y0 + layout.RowTops[size_t(r)] - 3), QColor(Qt::green));
        EXPECT_EQ(page.pixelColor(midColumn, y0 + layout.RowTops[size_t(r)] - 6), QColor(Qt::white));
    }
}

// A table into a PDF at 300 dpi: its two heading rows on every page, every
// line of a cell longer than a page once, in order, and the text after it.
TEST_F(PrintCellsTest, TableIntoAPdfRepeatsItsHeadingRowsOverTheCutCell)
{
    if (!PdfToolsInstalled())
        GTEST_SKIP() << "poppler-utils is not installed";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // PIBO_PRINT_PDF keeps the PDF for a person to look at.
    const QString file = PdfOutputFile(dir, "PIBO_PRINT_PDF", QStringLiteral("table.pdf"));
    QPrinter printer(QPrinter::HighResolution);
    SetUpPdfPrinter(printer, file);

    TRDTableItemInfo& table = AddTable(12, 3, 2);
    table.SetBorderWidth(1);
    table.SetCellBorderWidth(1);
    table.SetCellPadding(2);
    for (int r = 0; r < 12; ++r)
        for (int c = 0; c < 3; ++c)
            Lines(table, r, c, 1, "R" + QByteArray::number(r) + "C" + QByteArray::number(c) + "x");
    Lines(table, 0, 0, 1, "TopHead");
    Lines(table, 1, 0, 1, "SubHead");
    Lines(table, 5, 1, 70, "Long");
    Owner.Para(QStringLiteral("Closing"));
    QPainter pdfPainter;
    ASSERT_TRUE(pdfPainter.begin(&printer));
    TCanvas pdfCanvas(pdfPainter);
    UsePdfPaper(Owner, printer);
    Owner.FormatDocument();
    Owner.Prepare(pdfCanvas);
    Owner.Paginate();
    const int pages = Owner.Main->PageCount();
    ASSERT_GE(pages, 3);
    // The cells are laid out at the printer's resolution: their lines are
    // about three times as tall as on the screen.
    const TCellPtblRDData* copy = Info().CellDocument(5, 1);
    ASSERT_NE(copy, nullptr);
    const int screenLine = table.GetCell(5, 1)->DrawItems[0]->Height;
    EXPECT_GE(copy->DrawItems[0]->Height, 2 * screenLine);
    EXPECT_LE(copy->DrawItems[0]->Height, 4 * screenLine);
    DrawPdfPages(printer, *Owner.Main, pdfCanvas, pages);
    pdfPainter.end();

    EXPECT_TRUE(PdfHasPages(file, pages));
    QString all;
    for (int p = 1; p <= pages; ++p) {
        const QString text = PdfPageText(file, p);
        SCOPED_TRACE(p);
        EXPECT_TRUE(text.contains(QStringLiteral("TopHead1")));
        EXPECT_TRUE(text.contains(QStringLiteral("SubHead1")));
        all += text;
    }
    // Every line of the long cell once, in order; every body row once.
    int at = 0;
    for (int i = 1; i <= 70; ++i) {
        const QString line = QStringLiteral("Long%1\n").arg(i);
        EXPECT_EQ(all.count(line), 1) << line.toStdString();
        const int found = all.indexOf(line, at);
        EXPECT_GE(found, at) << line.toStdString();
        at = std::max(at, found);
    }
    for (int r = 2; r < 12; ++r)
        EXPECT_EQ(all.count(QStringLiteral("R%1C2x1").arg(r)), 1) << r;
    EXPECT_EQ(all.count(QStringLiteral("Closing")), 1);
}

// Tables of many shapes (seeded, the same every run): sizes, spacing,
// heading rows, fixed heights, merged cells, row page breaks, footnotes and
// long cells on pages of many heights. Pagination ends (an error only for
// heading rows that no page can hold with a row); every body row is in the
// parts, in order; a cut cell's pages hold its draw items once each, in
// order, and the parts continue it with its pages 2, 3 and so on; every
// page draws.
TEST_F(PrintCellsTest, TablesOfManyShapesPaginateEveryRowAndEveryCellPageOnce)
{
    const int line = LineHeight();
    uint32_t seed = 12345;
    const auto random = [&](int n) {
        seed = seed * 1103515245u + 12345u;
        return int((seed >> 16) % uint32_t(n));
    };
    int paginated = 0, cut = 0;
    for (int round = 0; round < 600; ++round) {
        SCOPED_TRACE(round);
        TPrintOwnerViewer owner(&Sheet);
        owner.PaperHeight = 20 + (3 + random(8)) * line + random(line);
        owner.Separator = random(2) * 4;
        for (int i = random(4); i > 0; --i)
            owner.Para(QStringLiteral("P%1").arg(i));
        const int rows = 1 + random(8), cols = 1 + random(3);
        auto made = std::make_unique<TRDTableItemInfo>(rows, cols, &owner.Source());
        TRDTableItemInfo& table = *made;
        table.SetCellPadding(random(3));
        table.SetCellBorderWidth(random(2));
        table.SetCellVSpacing(random(3));
        table.SetBorderWidth(random(2));
        table.SetHeadingRowCount(random(3));
        if (random(4) == 0)
            table.Options |= rdtoIgnoreContentHeight;
        owner.Source().AddItem(QByteArray(), std::move(made));
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c) {
                const int n = random(5) == 0 ? 1 + random(25) : 1 + random(2);
                Lines(table, r, c, n, "r" + QByteArray::number(r) + "c" + QByteArray::number(c) + "L");
                if (random(6) == 0)
                    table.GetCell(r, c)->BestHeight = random(6) * line;
                if (random(8) == 0)
                    CellFootnote(table, r, c, "Note" + QByteArray::number(r));
            }
        // Now and then a table inside a cell, with a long cell of its own.
        if (random(5) == 0) {
            TRDTableCellData* outer = table.GetCell(random(rows), random(cols));
            if (outer) {
                auto inner = std::make_unique<TRDTableItemInfo>(2, 2, outer);
                for (int r = 0; r < 2; ++r)
                    for (int c = 0; c < 2; ++c)
                        Lines(*inner, r, c, r == 1 && c == 0 ? 1 + random(20) : 1, "in");
                inner->ParaNo = 0;
                outer->AddItem(QByteArray(), std::move(inner));
            }
        }
        if (rows > 2 && cols > 1 && random(3) == 0)
            table.Rows->MergeCells(1 + random(rows - 2), 0, 1 + random(cols - 1), 2, true, false);
        if (rows > 2 && random(4) == 0)
            table.Rows->Row(1 + random(rows - 1))->PageBreakBefore = true;
        owner.Para(QStringLiteral("After"));
        owner.FormatDocument();
        owner.Prepare(Canvas);
        TRDTablePrintInfo* info = &Info(owner);
        try {
            owner.Paginate();
        } catch (const ERichDocError& e) {
            EXPECT_STREQ(e.what(), "Internal printing error");
            ASSERT_GT(info->HeadingRows, 0);
            EXPECT_GE(info->FormattingInfo.RowTops[size_t(info->HeadingRows)], owner.PageHeight() - 8);
            continue;
        }
        ++paginated;
        EXPECT_LE(owner.Main->PageCount(), 200);
        if (info->PartsList.Count() > 0) {
            EXPECT_EQ(PrintCellsShownRows(*info), PrintCellsBodyRows(*info, rows));
            // Each body cell starts on the first part that shows its row.
            for (int r = info->HeadingRows; r < rows; ++r)
                for (int p = 0; p < info->PartsList.Count(); ++p) {
                    const TRDTablePrintPart* part = info->Part(p);
                    ASSERT_NE(part, nullptr);
                    if (part->FirstRow() > r || part->LastRow() < r)
                        continue;
                    if (r == part->FirstRow() && part->TopCellPages)
                        for (int c = 0; c < cols; ++c)
                            if (table.GetCell(r, c)) {
                                EXPECT_GE(part->TopCellPages->GetItem(c), 1) << "cell " << r << "," << c;
                            }
                    break;
                }
            for (int r = info->HeadingRows; r < rows; ++r)
                for (int c = 0; c < cols; ++c) {
                    TCellPtblRDData* copy = info->CellDocument(r, c);
                    if (!copy || copy->PageCount() <= 1)
                        continue;
                    ++cut;
                    int next = 0;
                    for (int page = 1; page <= copy->PageCount(); ++page) {
                        int first = 0, part = -1, last = -1;
                        copy->GetPageRange(page, first, part, last);
                        // A page that starts inside a split item (a table in
                        // the cell) shows that item again.
                        const bool inside = copy->Pages->Items(page - 1)->FirstPart > 1;
                        EXPECT_EQ(first, inside ? next - 1 : next) << "cell " << r << "," << c << " page " << page;
                        next = last + 1;
                    }
                    EXPECT_EQ(next, copy->DrawItems.Count()) << "cell " << r << "," << c;
                    std::vector<int> continued, expected;
                    for (int p = 0; p < info->PartsList.Count(); ++p) {
                        const TRDTablePrintPart* part = info->Part(p);
                        int mainRow = 0, mainCol = 0;
                        if (part->TopCellPages && part->TopCellPages->GetItem(c) > 1
                            && table.Rows->GetMainCell(part->FirstRow(), c, mainCol, mainRow) && mainRow == r
                            && mainCol == c)
                            continued.push_back(part->TopCellPages->GetItem(c));
                    }
                    for (int page = 2; page <= copy->PageCount(); ++page)
                        expected.push_back(page);
                    EXPECT_EQ(continued, expected) << "cell " << r << "," << c;
                }
        }
        for (int p = 1; p <= owner.Main->PageCount(); ++p) {
            Image.fill(Qt::white);
            owner.Main->DrawPage(p, Canvas, false, false);
        }
    }
    // The shapes reach the cases that matter.
    EXPECT_GT(paginated, 400);
    EXPECT_GT(cut, 50);
}

// List style 0 of sheet numbers "1.", "2.", ... with indent levelIndent.
void AddNumberedList(TRDStyle& sheet, int levelIndent)
{
    TRDListInfo* list = sheet.ListStyles().Add();
    list->Levels.resize(1);
    list->Levels[0].ListType = TRDListType::rdlstDecimal;
    list->Levels[0].FormatString = "%0:s.";
    list->Levels[0].LeftIndent = levelIndent;
    list->Levels[0].FirstIndent = 0;
}

// count numbered paragraphs "Item n" in data; their markers.
std::vector<TRDMarkerItemInfo*> AddNumberedParagraphs(TCustomRDData& data, int count)
{
    std::vector<TRDMarkerItemInfo*> markers;
    for (int i = 1; i <= count; ++i) {
        auto marker = std::make_unique<TRDMarkerItemInfo>(&data, 0, 0, 1, false);
        markers.push_back(marker.get());
        data.AddItem(QByteArray(), std::move(marker));
        data.AddTextConverted("Item " + QByteArray::number(i), 0, -1, TRDTag());
    }
    return markers;
}

std::vector<TRDMarkerItemInfo*> PrintCellsTest::AddListIntoCell(int cellParagraphs)
{
    std::vector<TRDMarkerItemInfo*> markers = AddNumberedParagraphs(Owner.Source(), 2);
    TRDTableCellData* cell = AddTable(1, 1, 0, false).GetCell(0, 0);
    cell->Clear();
    for (TRDMarkerItemInfo* m : AddNumberedParagraphs(*cell, cellParagraphs))
        markers.push_back(m);
    return markers;
}


// A numbered list that goes on from the document into a cell cut over
// three pages: every page of the cell shows its markers once, in order,
// with the numbers the screen gives them.
TEST_F(PrintCellsTest, NumberedListInACutCellPrintsTheScreensNumbers)
{
    AddNumberedList(Sheet, 30);
    const int line = LineHeight();
    Owner.PaperHeight = 10 + 10 + 6 * line + line / 2;
    std::vector<TRDMarkerItemInfo*> markers = AddListIntoCell(15);
    Owner.FormatDocument();
    std::vector<QByteArray> screen;
    for (const TRDMarkerItemInfo* m : markers)
        screen.push_back(m->DisplayString);
    ASSERT_EQ(screen[2], "3.");
    ASSERT_EQ(screen.back(), "17.");

    TRDTablePrintInfo& info = Paginate();
    ASSERT_GE(info.PartsList.Count(), 3);
    for (int p = 1; p <= Owner.Main->PageCount(); ++p)
        DrawPage(p);
    TCellPtblRDData* copy = info.CellDocument(0, 0);
    ASSERT_NE(copy, nullptr);
    std::vector<QByteArray> printed;
    for (int page = 1; page <= copy->PageCount(); ++page) {
        int first = 0, part = -1, last = -1;
        copy->GetPageRange(page, first, part, last);
        for (int d = first; d <= last; ++d)
            if (auto* m = dynamic_cast<TRDMarkerItemInfo*>(copy->ItemAt(copy->DrawItems[d]->ItemNo)))
                printed.push_back(m->DisplayString);
    }
    EXPECT_EQ(printed, std::vector<QByteArray>(screen.begin() + 2, screen.end()));
    for (size_t i = 0; i < markers.size(); ++i)
        EXPECT_EQ(markers[i]->DisplayString, screen[i]) << "marker " << i;
}

// Measuring markers for the printer leaves them with their own document:
// they do not take the printed copy's style sheet, and still measure with
// their document's sheet once the copy is gone.
TEST_F(PrintCellsTest, PrintingLeavesListMarkersWithTheirDocument)
{
    AddNumberedList(Sheet, 30);
    TPrintSheet printSheet;
    AddNumberedList(printSheet, 300);
    std::vector<TRDMarkerItemInfo*> markers = AddListIntoCell(2);
    Owner.FormatDocument();
    std::vector<int> widths;
    for (const TRDMarkerItemInfo* m : markers)
        widths.push_back(m->GetMinWidth(nullptr, nullptr, nullptr));
    ASSERT_LT(widths[0], 300);
    {
        // A print component with a sheet of its own prints the document.
        TPrintOwnerViewer printer(&printSheet);
        TCustomMainPtblRDData main(&printer, Owner, &Owner.Source());
        main.Prepare(Canvas);
        main.FormatAll(false);
        for (size_t i = 0; i < markers.size(); ++i)
            EXPECT_EQ(markers[i]->GetMinWidth(nullptr, nullptr, nullptr), widths[i]) << "marker " << i;
    }
    Paginate();
    Owner.Main.reset();
    for (size_t i = 0; i < markers.size(); ++i)
        EXPECT_EQ(markers[i]->GetMinWidth(nullptr, nullptr, nullptr), widths[i]) << "marker " << i;
    Owner.FormatDocument();
}

// The runs of pixels of colour c along row y of image: (first x, length).
std::vector<std::pair<int, int>> PrintBorderRuns(const QImage& image, int y, QColor c)
{
    std::vector<std::pair<int, int>> runs;
    for (int x = 0; x < image.width(); ++x)
        if (image.pixelColor(x, y) == c) {
            if (!runs.empty() && runs.back().first + runs.back().second == x)
                ++runs.back().second;
            else
                runs.emplace_back(x, 1);
        }
    return runs;
}


// On a device finer than the screen a cell's border prints one pixel wider
// and one pixel further out at its left (and top): always in the colour
// style, in the three-dimensional styles only with halftone borders. On a
// device of the screen's resolution nothing changes.
TEST_F(PrintCellsTest, BordersOnAFinerDeviceGrowOnePixelOutAtTheLeftAndTop)
{
    const struct {
        const char* Name;
        TRDTableBorderStyle Style;
        bool Halftone;
        int Dpi;
        bool Grows;
    } cases[] = {
        {"colour, halftone", TRDTableBorderStyle::rdtbColor, true, 192, true},
        {"colour", TRDTableBorderStyle::rdtbColor, false, 192, true},
        {"raised, halftone", TRDTableBorderStyle::rdtbRaisedColor, true, 192, true},
        {"raised", TRDTableBorderStyle::rdtbRaisedColor, false, 192, false},
        {"colour, halftone, screen resolution", TRDTableBorderStyle::rdtbColor, true, 96, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        QImage image(400, 300, QImage::Format_RGB32);
        image.setDotsPerMeterX(qRound(c.Dpi / 0.0254));
        image.setDotsPerMeterY(qRound(c.Dpi / 0.0254));
        image.fill(Qt::white);
        QPainter painter(&image);
        TCanvas canvas(painter);
        TPrintOwnerViewer owner(&Sheet);
        TRDTableItemInfo& table = AddTable(owner, 1, 1, 0, false);
        Lines(table, 0, 0, 3);
        table.SetCellBorderWidth(1);
        table.SetCellBorderStyleValue(int(c.Style));
        table.SetCellBorderColor(int(clNavy));
        table.SetCellBorderLightColor(int(clRed));
        table.PrintOptions = rdtoRowsSplit | (c.Halftone ? rdtoHalftoneBorders : 0);
        owner.FormatDocument();
        owner.Prepare(canvas);
        owner.Paginate();
        owner.Main->DrawPage(1, canvas, false, false);
        const int cb = c.Dpi / 96;
        TCellPtblRDData* copy = Info(owner).CellDocument(0, 0);
        ASSERT_NE(copy, nullptr);
        const int grow = c.Grows ? 1 : 0;
        // The colour style is blue all round; the raised one red at the
        // left and top, blue at the right and bottom.
        const QColor leftColour = c.Style == TRDTableBorderStyle::rdtbColor ? QColor(0, 0, 128) : Qt::red;
        const int y = owner.MarginTop + copy->Height / 2;
        const auto left = PrintBorderRuns(image, y, leftColour);
        const auto right = PrintBorderRuns(image, y, QColor(0, 0, 128));
        ASSERT_FALSE(left.empty());
        ASSERT_FALSE(right.empty());
        EXPECT_EQ(left.front().second, cb + grow);
        EXPECT_EQ(right.back().second, cb + grow);
        // The outer box is the cell's width and the two borders, grown at the left.
        const int outer = right.back().first + right.back().second - left.front().first;
        EXPECT_EQ(outer, copy->Width + 2 * cb + grow);
        // The top edge likewise, on the cell's middle column.
        const int x = left.front().first + outer / 2;
        int top = -1, run = 0;
        for (int yy = 0; yy < image.height(); ++yy)
            if (image.pixelColor(x, yy) == leftColour) {
                if (top < 0)
                    top = yy;
                if (yy == top + run)
                    ++run;
            }
        EXPECT_EQ(run, cb + grow);
        EXPECT_EQ(top, owner.MarginTop - grow);
    }
}


// A cell's background picture prints from the cell's own top-left corner
// (not from the table's), and a cell continued on the next part shows it
// again from its box's top there.
TEST_F(PrintCellsTest, CellBackgroundPicturePrintsFromTheCellsCorner)
{
    const int line = LineHeight();
    Owner.PaperHeight = 10 + 10 + 6 * line + line / 2;
    TRDTableItemInfo& table = AddTable(2, 2, 1, false);
    Lines(table, 0, 0, 1, "H");
    Lines(table, 0, 1, 1, "H");
    Lines(table, 1, 0, 1, "R");
    Lines(table, 1, 1, 12);
    TRDTableCellData* cell = table.GetCell(1, 1);
    cell->Background = std::make_unique<TRDBackground>(true);
    cell->Background->AssignImage(SolidPicture(Qt::red, 6, 6).get());
    cell->Background->Style = TBackgroundStyle::bsTopLeft;
    TRDTablePrintInfo& info = Paginate();
    ASSERT_GE(info.PartsList.Count(), 2);
    ASSERT_EQ(Entries(info.Part(1)->TopCellPages.get()), (std::vector<int>{0, 2}));
    const int x0 = Owner.OffsetX + Owner.MarginLeft;
    const int column1 = x0 + info.FormattingInfo.ColumnLefts[1];
    const QColor red(Qt::red);
    // Page 1: at the cell's corner, under the heading row; nothing of it
    // at the table's corner.
    QImage page = DrawPage(1);
    const int top1 = Owner.OffsetY + Owner.MarginTop + info.FormattingInfo.RowTops[1];
    EXPECT_EQ(page.pixelColor(column1 + 1, top1 + 1), red);
    EXPECT_EQ(page.pixelColor(column1 + 5, top1 + 5), red);
    EXPECT_NE(page.pixelColor(column1 + 7, top1 + 7), red);
    EXPECT_NE(page.pixelColor(x0 + 1, Owner.OffsetY + Owner.MarginTop + 1), red);
    // Page 2: at the continued cell's box, under the repeated heading row.
    page = DrawPage(2);
    const int top2 = Owner.OffsetY + Owner.MarginTop + info.Part(1)->PartRowTops.GetItem(0);
    EXPECT_EQ(page.pixelColor(column1 + 1, top2 + 1), red);
    EXPECT_EQ(page.pixelColor(column1 + 5, top2 + 5), red);
    EXPECT_NE(page.pixelColor(column1 + 7, top2 + 7), red);
}


// Pages move on over tables continued from the page before, whatever the
// room at the top of the first page and the keep options around the table:
// no page starts again at an earlier place, every row and every part of the
// table is printed on exactly one page.
TEST_F(PrintCellsTest, PagesNeverStartAgainAtATableContinuedFromThePageBefore)
{
    const int line = LineHeight();
    uint32_t seed = 777;
    const auto random = [&](int n) {
        seed = seed * 1103515245u + 12345u;
        return int((seed >> 16) % uint32_t(n));
    };
    int split = 0;
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE(round);
        TPrintOwnerViewer owner(&Sheet);
        owner.PaperHeight = 20 + (4 + random(6)) * line + random(line);
        owner.MarginTop = random(2) * 30;
        owner.FirstOffset = random(3) * line;
        for (int i = random(3); i > 0; --i) {
            owner.Para(QStringLiteral("P%1").arg(i), random(3));
            for (int k = random(3); k > 0; --k)
                owner.Line(QStringLiteral("line %1").arg(k));
        }
        const int rows = 2 + random(6);
        auto made = UnspacedTable(owner, rows, 2, random(2));
        TRDTableItemInfo& table = *made;
        made->ParaNo = random(3);
        owner.Source().AddItem(QByteArray(), std::move(made));
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < 2; ++c)
                Lines(table, r, c, random(4) == 0 ? 1 + random(15) : 1, "r" + QByteArray::number(r) + "L");
        for (int i = random(3); i > 0; --i) {
            owner.Para(QStringLiteral("A%1").arg(i), random(3));
            for (int k = random(4); k > 0; --k)
                owner.Line(QStringLiteral("after %1").arg(k));
        }
        owner.FormatDocument();
        owner.Prepare(Canvas);
        TRDTablePrintInfo* info = &Info(owner);
        try {
            owner.Paginate();
        } catch (const ERichDocError& e) {
            // Heading rows that leave no room on a page.
            EXPECT_STREQ(e.what(), "Internal printing error");
            ASSERT_GT(info->HeadingRows, 0);
            continue;
        }
        // Page starts move forward: a later draw item, or a later part of a split one.
        int tableItem = -1;
        for (int d = 0; d < owner.Main->DrawItems.Count(); ++d)
            if (owner.Main->DrawItems[d] == info)
                tableItem = d;
        ASSERT_GE(tableItem, 0);
        int pagesWithTable = 0;
        for (int p = 1; p <= owner.Main->PageCount(); ++p) {
            const TRDPageInfo* page = owner.Main->Pages->Items(p - 1);
            if (p > 1) {
                const TRDPageInfo* before = owner.Main->Pages->Items(p - 2);
                const bool forward = page->FirstDrawItem > before->FirstDrawItem
                                     || (page->FirstDrawItem == before->FirstDrawItem
                                         && std::max(page->FirstPart, 1) > std::max(before->FirstPart, 1));
                EXPECT_TRUE(forward || p == 2) << "page " << p;
            }
            int first = 0, part = -1, last = -1;
            owner.Main->GetPageRange(p, first, part, last);
            if (first <= tableItem && tableItem <= last)
                ++pagesWithTable;
        }
        if (info->PartsList.Count() == 0)
            continue;
        ++split;
        // One page for each part, and the parts' rows are the body rows once each.
        EXPECT_EQ(pagesWithTable, info->PartsList.Count());
        EXPECT_EQ(PrintCellsShownRows(*info), PrintCellsBodyRows(*info, rows));
    }
    EXPECT_GT(split, 100);
}


// A row of cells with nothing in them prints as high as on the screen, at
// the device's scale; a row of empty paragraphs takes its text style's line.
TEST_F(PrintCellsTest, BlankRowsPrintAsHighAsOnTheScreen)
{
    while (Sheet.TextStyles().Count() < 2)
        Sheet.TextStyles().Add();
    Sheet.TextStyles().Items(1)->Size = 30;
    for (const int dpi : {96, 192}) {
        SCOPED_TRACE(dpi);
        QImage image(400, 300, QImage::Format_RGB32);
        image.setDotsPerMeterX(qRound(dpi / 0.0254));
        image.setDotsPerMeterY(qRound(dpi / 0.0254));
        QPainter painter(&image);
        TCanvas canvas(painter);
        TPrintOwnerViewer owner(&Sheet);
        TRDTableItemInfo& table = AddTable(owner, 3, 2, 0, false);
        Lines(table, 0, 0, 1, "A");
        for (int c = 0; c < 2; ++c) {
            table.GetCell(1, c)->Clear();
            table.GetCell(2, c)->Clear();
            table.GetCell(2, c)->AddTextConverted("", 1, 0, TRDTag());
        }
        owner.FormatDocument();
        owner.Prepare(canvas);
        const TRDTableItemFormattingInfo& layout = Info(owner).FormattingInfo;
        ASSERT_EQ(layout.RowHeights.size(), 3u);
        const TRDResolutionInfo& res = owner.Main->DeviceResolution();
        EXPECT_EQ(layout.RowHeights[1], ScaleToDeviceY(10, &res));
        EXPECT_EQ(layout.RowHeights[2], Info(owner).CellDocument(2, 0)->DocumentHeight);
        EXPECT_GT(layout.RowHeights[2], layout.RowHeights[0]);
    }
}

}  // namespace
