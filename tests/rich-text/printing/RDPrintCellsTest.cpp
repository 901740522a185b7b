// Table cells over printed pages: the cells' printable copies laid out at the
// device's resolution, cells cut over pages and continued on the next part,
// footnotes inside cells, fixed row heights, and the parts drawn on a canvas.

#include <gtest/gtest.h>

#include <vector>

#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtPrintSupport/QPrinter>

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
        auto made = std::make_unique<TRDTableItemInfo>(2, 2, &owner.Source());
        TRDTableItemInfo& table = *made;
        table.SetBorderWidth(0);
        table.SetBorderVSpacing(0);
        table.SetBorderHSpacing(0);
        table.SetCellBorderWidth(0);
        table.SetCellVSpacing(0);
        table.SetCellHSpacing(0);
        table.SetCellPadding(0);
        owner.Source().AddItem(QByteArray(), std::move(made));
        Lines(table, 0, 0, 5);
        Lines(table, 0, 1, 1, "R");
        Lines(table, 1, 0, 1, "S");
        Lines(table, 1, 1, 1, "T");
        table.GetCell(0, 1)->BestHeight = c.BestHeightLines * line;
        owner.FormatDocument();
        owner.Prepare(Canvas);
        owner.Paginate();
        TRDTablePrintInfo* info = nullptr;
        int tableItem = -1;
        for (int d = 0; d < owner.Main->DrawItems.Count() && !info; ++d)
            if ((info = dynamic_cast<TRDTablePrintInfo*>(owner.Main->DrawItems[d])))
                tableItem = d;
        ASSERT_NE(info, nullptr);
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
    TRichDoc copy;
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

QString PrintCellsRunTool(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(-1) || process.exitCode() != 0)
        return {};
    return QString::fromUtf8(process.readAllStandardOutput());
}

// A table into a PDF at 300 dpi: its two heading rows on every page, every
// line of a cell longer than a page once, in order, and the text after it.
TEST_F(PrintCellsTest, TableIntoAPdfRepeatsItsHeadingRowsOverTheCutCell)
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        GTEST_SKIP() << "poppler-utils is not installed";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // PIBO_PRINT_PDF keeps the PDF for a person to look at.
    const QString file = qEnvironmentVariableIsSet("PIBO_PRINT_PDF") ? qEnvironmentVariable("PIBO_PRINT_PDF")
                                                                      : dir.filePath(QStringLiteral("table.pdf"));
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(file);
    printer.setResolution(300);
    printer.setPageSize(QPageSize(QPageSize::A6));
    printer.setFullPage(true);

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
    Owner.PaperWidth = printer.width();
    Owner.PaperHeight = printer.height();
    Owner.MarginLeft = Owner.MarginRight = Owner.MarginTop = Owner.MarginBottom = 100;
    Owner.FormatDocument();
    Owner.Prepare(pdfCanvas);
    Owner.Paginate();
    const int pages = Owner.Main->PageCount();
    ASSERT_GE(pages, 3);
    for (int p = 1; p <= pages; ++p) {
        if (p > 1)
            printer.newPage();
        Owner.Main->DrawPage(p, pdfCanvas, false, false);
    }
    pdfPainter.end();

    const QString info = PrintCellsRunTool(QStringLiteral("pdfinfo"), {file});
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+%1\\n").arg(pages)))) << info.toStdString();
    QString all;
    for (int p = 1; p <= pages; ++p) {
        const QString text = PrintCellsRunTool(QStringLiteral("pdftotext"),
                                               {QStringLiteral("-f"), QString::number(p), QStringLiteral("-l"),
                                                QString::number(p), file, QStringLiteral("-")});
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

}  // namespace
