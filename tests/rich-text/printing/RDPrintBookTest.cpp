// A book of about 30 pages printed into a PDF through QPrinter: headings
// kept with the next paragraph, paragraphs kept together, a hard page break,
// a picture split over pages, footnotes, and a 120-row table with two heading
// rows and a cell longer than a page. pdfinfo counts the pages and pdftotext
// shows what each page holds.

#include <gtest/gtest.h>

#include "RDPrintPdfSupport.h"
#include "RDPrintTestOwner.h"
#include "tables/RDTablePrint.h"
#include "tables/RDTable.h"

namespace {

constexpr int BookChapters = 13;
constexpr int BookParagraphs = 10;
constexpr int BookTableRows = 120;
constexpr int BookTableCols = 3;
constexpr int BookLongRow = 40;
constexpr int BookLongLines = 70;

class PrintBookTest : public ::testing::Test {
protected:
    PrintBookTest() : Owner(&Sheet) {}

    // The table after chapter 3's paragraphs: cells "R<row>c<col>", heading
    // rows "HeadA<col>" and "HeadB<col>", one cell of many lines.
    void AddTable()
    {
        auto made = std::make_unique<TRDTableItemInfo>(BookTableRows, BookTableCols, &Owner.Source());
        Table = made.get();
        Table->SetHeadingRowCount(2);
        for (int r = 0; r < BookTableRows; ++r)
            for (int c = 0; c < BookTableCols; ++c) {
                TRDTableCellData* cell = Table->GetCell(r, c);
                cell->Clear();
                QByteArray text = r == 0   ? "HeadA" + QByteArray::number(c)
                                  : r == 1 ? "HeadB" + QByteArray::number(c)
                                           : QByteArray("R") + QByteArray::number(r).rightJustified(3, '0') + "c"
                                                 + QByteArray::number(c);
                cell->AddTextConverted(text, 0, 0, TRDTag());
            }
        TRDTableCellData* longCell = Table->GetCell(BookLongRow, 1);
        for (int i = 1; i <= BookLongLines; ++i)
            longCell->AddTextConverted("Long" + QByteArray::number(i).rightJustified(2, '0'), 0, 0, TRDTag());
        Owner.Source().AddItem(QByteArray(), std::move(made));
    }

    void Build()
    {
        const QString words = QStringLiteral("English and 中文 side by side in a paragraph that wraps over lines ");
        for (int ch = 1; ch <= BookChapters; ++ch) {
            Owner.Para(QStringLiteral("Heading%1").arg(ch, 2, 10, QLatin1Char('0')), 2);
            if (ch == 4)
                Owner.Source().ItemAt(Owner.Source().ItemCount() - 1)->SetBreaksPageBefore(true);
            for (int k = 1; k <= BookParagraphs; ++k) {
                const QString marker = QStringLiteral("P%1x%2 ").arg(ch).arg(k, 2, 10, QLatin1Char('0'));
                if (k == 4) {
                    Owner.Para(marker + words + words + words + words + QStringLiteral("KEnd%1").arg(ch, 2, 10, QLatin1Char('0')), 1);
                    KeptTogether.push_back(Owner.Source().ItemCount() - 1);
                } else
                    Owner.Para(marker + words + words + words);
                if (k == 2)
                    Owner.Footnote("Note" + QByteArray::number(ch).rightJustified(2, '0'));
            }
            if (ch == 2)
                Picture = Owner.Picture(Qt::darkCyan, 200, 700, 100);
            if (ch == 3)
                AddTable();
        }
    }

    // The page that shows the start of a draw item.
    int PageOf(int drawItem) const
    {
        const TRDPageCollection& pages = *Owner.Main->Pages;
        for (int p = 1; p < pages.Count(); ++p) {
            const TRDPageInfo& next = *pages.Items(p);
            if (next.FirstDrawItem > drawItem || (next.FirstDrawItem == drawItem && next.FirstPart > 1))
                return p;
        }
        return pages.Count();
    }
    int LastDrawItemOf(int itemNo) const
    {
        int last = -1;
        for (int d = 0; d < Owner.Main->DrawItems.Count(); ++d)
            if (Owner.Main->DrawItems[d]->ItemNo == itemNo)
                last = d;
        return last;
    }

    TPrintSheet Sheet;
    TPrintOwnerViewer Owner;
    TRDTableItemInfo* Table = nullptr;
    TRDGraphicItemInfo* Picture = nullptr;
    std::vector<int> KeptTogether;
};

TEST_F(PrintBookTest, ThirtyPagesIntoAPdf)
{
    if (!PdfToolsInstalled())
        GTEST_SKIP() << "poppler-utils is not installed";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // PIBO_PRINT_BOOK keeps the PDF for a person to look at.
    const QString file = PdfOutputFile(dir, "PIBO_PRINT_BOOK", QStringLiteral("book.pdf"));
    QPrinter printer(QPrinter::HighResolution);
    SetUpPdfPrinter(printer, file);

    Build();
    Owner.Separator = 8;
    QPainter painter;
    ASSERT_TRUE(painter.begin(&printer));
    TCanvas canvas(painter);
    UsePdfPaper(Owner, printer);
    Owner.FormatDocument();
    Owner.Prepare(canvas);
    Owner.Paginate();
    const int pages = Owner.Main->PageCount();
    EXPECT_GE(pages, 25);
    EXPECT_LE(pages, 40);
    DrawPdfPages(printer, *Owner.Main, canvas, pages);
    painter.end();

    EXPECT_TRUE(PdfHasPages(file, pages));
    const std::vector<QString> texts = PdfPageTexts(file, pages);
    const auto onPage = [&](int page, const QString& text) { return texts[size_t(page - 1)].contains(text); };
    const auto pagesWith = [&](const QString& text) {
        std::vector<int> found;
        for (int p = 1; p <= pages; ++p)
            if (onPage(p, text))
                found.push_back(p);
        return found;
    };

    // Every paragraph's first words on the page of its first line, and on no other.
    const TCustomRDData& source = Owner.Source();
    int headingsChecked = 0;
    for (int i = 0; i < source.ItemCount(); ++i) {
        const QByteArray text = source.TextOfItem(i);
        if (source.ItemAt(i)->StyleNo < 0 || text.isEmpty())
            continue;
        const QString marker = QString::fromLatin1(text.split(' ').front());
        SCOPED_TRACE(marker.toStdString());
        const int page = PageOf(Owner.DrawItemOfItem(i));
        EXPECT_EQ(pagesWith(marker + (marker.startsWith(QLatin1Char('H')) ? QString() : QStringLiteral(" "))),
                  std::vector<int>{page});
        // A heading stands on the page of the next paragraph's first line.
        if (marker.startsWith(QLatin1String("Heading"))) {
            EXPECT_EQ(PageOf(Owner.DrawItemOfItem(i + 1)), page);
            ++headingsChecked;
        }
    }
    EXPECT_EQ(headingsChecked, BookChapters);

    // Kept-together paragraphs: first and last line on one page.
    for (int itemNo : KeptTogether) {
        const int page = PageOf(Owner.DrawItemOfItem(itemNo));
        EXPECT_EQ(PageOf(LastDrawItemOf(itemNo)), page) << "item " << itemNo;
        const QString end = QString::fromLatin1(source.TextOfItem(itemNo).split(' ').back());
        EXPECT_TRUE(onPage(page, end)) << end.toStdString();
    }

    // The hard page break: heading 4 opens its page.
    for (int i = 0; i < source.ItemCount(); ++i)
        if (source.TextOfItem(i) == "Heading04") {
            const int d = Owner.DrawItemOfItem(i);
            EXPECT_EQ(Owner.Main->Pages->Items(PageOf(d) - 1)->FirstDrawItem, d);
        }

    // Footnotes below the text of the page that shows their mark.
    int notes = 0;
    for (int i = 0; i < source.ItemCount(); ++i)
        if (auto* note = dynamic_cast<TRDFootnoteItemInfo*>(source.ItemAt(i))) {
            const QString text = QString::fromLatin1(note->NoteDocument->TextOfItem(0));
            EXPECT_EQ(pagesWith(text), std::vector<int>{PageOf(Owner.DrawItemOfItem(i))}) << text.toStdString();
            ++notes;
        }
    EXPECT_EQ(notes, BookChapters);

    // The picture: its first slice ends a page, the next page starts with slice 2.
    int pictureDrawItem = -1;
    for (int i = 0; i < source.ItemCount(); ++i)
        if (source.ItemAt(i) == Picture)
            pictureDrawItem = Owner.DrawItemOfItem(i);
    auto* split = dynamic_cast<TRDMultiImagePrintInfo*>(Owner.Main->DrawItems[pictureDrawItem]);
    ASSERT_NE(split, nullptr);
    ASSERT_GE(split->PartsList.Count(), 2);
    const int picturePage = PageOf(pictureDrawItem);
    EXPECT_EQ(Owner.Main->Pages->Items(picturePage)->FirstDrawItem, pictureDrawItem);
    EXPECT_EQ(Owner.Main->Pages->Items(picturePage)->FirstPart, 2);

    // The table: one part per page, the heading rows on every one of them,
    // each row on its part's page.
    int tableDrawItem = -1;
    for (int d = 0; d < Owner.Main->DrawItems.Count(); ++d)
        if (dynamic_cast<TRDTablePrintInfo*>(Owner.Main->DrawItems[d]))
            tableDrawItem = d;
    ASSERT_GE(tableDrawItem, 0);
    const auto& table = static_cast<const TRDTablePrintInfo&>(*Owner.Main->DrawItems[tableDrawItem]);
    EXPECT_EQ(table.HeadingRows, 2);
    const int parts = table.PartsList.Count();
    EXPECT_GE(parts, 5);
    const int firstTablePage = PageOf(tableDrawItem);
    std::vector<bool> rowSeen(BookTableRows, false);
    for (int p = 0; p < parts; ++p) {
        const int page = firstTablePage + p;
        SCOPED_TRACE(testing::Message() << "part " << p << " on page " << page);
        for (int c = 0; c < BookTableCols; ++c) {
            EXPECT_TRUE(onPage(page, QStringLiteral("HeadA%1").arg(c)));
            EXPECT_TRUE(onPage(page, QStringLiteral("HeadB%1").arg(c)));
        }
        const TRDTablePrintPart* part = table.Part(p);
        ASSERT_NE(part, nullptr);
        for (int k = 0; k + 1 < part->PartRows.Count(); ++k) {
            const int row = part->PartRows.GetItem(k);
            if (row < 2 || row == BookLongRow)
                continue;
            rowSeen[size_t(row)] = true;
            EXPECT_TRUE(onPage(page, QStringLiteral("R%1c0").arg(row, 3, 10, QLatin1Char('0')))) << "row " << row;
        }
    }
    for (int r = 2; r < BookTableRows; ++r) {
        if (r != BookLongRow) {
            EXPECT_TRUE(rowSeen[size_t(r)]) << "row " << r << " in no part";
        }
    }
    EXPECT_EQ(pagesWith(QStringLiteral("HeadA0")).size(), size_t(parts));

    // The long cell is cut: its first line on one page, its last on a later
    // one, every line once, the part after the cut continuing it.
    const std::vector<int> first = pagesWith(QStringLiteral("Long01"));
    const std::vector<int> last = pagesWith(QStringLiteral("Long%1").arg(BookLongLines));
    ASSERT_EQ(first.size(), 1u);
    ASSERT_EQ(last.size(), 1u);
    EXPECT_GT(last[0], first[0]);
    for (int i = 1; i <= BookLongLines; ++i)
        EXPECT_EQ(pagesWith(QStringLiteral("Long%1").arg(i, 2, 10, QLatin1Char('0'))).size(), 1u) << i;
    const TRDTablePrintPart* continued = table.Part(first[0] - firstTablePage + 1);
    ASSERT_NE(continued, nullptr);
    ASSERT_NE(continued->TopCellPages, nullptr);
    EXPECT_EQ(continued->TopCellPages->GetItem(1), 2);
}

}  // namespace
