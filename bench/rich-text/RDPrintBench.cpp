// Printing against QTextDocument in the same run: a long document of mixed
// Chinese and English paragraphs, with a footnote every 250 paragraphs, a
// picture split over pages every 1,250 and, in its middle, a 2,000-row table
// of 3 columns with 2 heading rows, for a 600-dpi QPrinter in PDF mode (A4,
// page size in the same device units for both; QTextDocument holds the same
// text and the same table, its header rows repeated on every page):
// - formatting at the device resolution plus FillPage of every page, against
//   QTextDocument's setPageSize and pageCount on the printer;
// - DrawPage of every page into a PDF, against QTextDocument::print;
// - the heap of the printable layout against the screen layout of the same
//   document (the items are shared), each measured after a first layout has
//   made the fonts and glyph caches of its resolution; the screen layout at
//   the printed text's width, so that both break the same lines.
// The argument is the number of paragraphs (20 make about a page).
//
// Run: build/bench-bin/rich_text_print_bench [--benchmark_filter=...]

#include "BenchSupport.h"

#include <malloc.h>

#include <memory>

#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>
#include <QtGui/QAbstractTextDocumentLayout>
#include <QtGui/QResizeEvent>
#include <QtGui/QTextCursor>
#include <QtGui/QTextDocument>
#include <QtGui/QTextTable>
#include <QtPrintSupport/QPrinter>
#include <QtWidgets/QApplication>

#include "RDPrintTestOwner.h"
#include "tables/RDTable.h"

namespace {

double HeapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return static_cast<double>(info.uordblks + info.hblkhd);
}

QString ParagraphText(int i)
{
    static const QString words[] = {
        QStringLiteral("学习英语 needs daily practice, "), QStringLiteral("每天读一段课文 and listen to it again, "),
        QStringLiteral("the teacher explains 语法 with examples; "), QStringLiteral("复习单词 before the test. ")};
    QString text = QStringLiteral("第%1段 ").arg(i);
    for (int k = 0; k < 6; ++k)
        text += words[(i + k) % 4];
    return text;
}

constexpr int TableRows = 2000;
constexpr int TableCols = 3;
constexpr int TableHeadingRows = 2;

QString CellText(int row, int col)
{
    static const char* const words[] = {"学习", "中文", "句子"};
    static const char* const english[] = {"word", "listen", "dictation"};
    if (row < TableHeadingRows)
        return QStringLiteral("标题 heading %1.%2").arg(row).arg(col);
    return QString::fromUtf8(words[(row + col) % 3]) + QLatin1Char(' ') + QLatin1String(english[col])
           + QLatin1Char(' ') + QString::number(row);
}

class TPrintBenchDoc {
public:
    explicit TPrintBenchDoc(int paragraphs, bool withTable = true) : Owner(&Sheet), Paragraphs(paragraphs)
    {
        for (int i = 0; i < paragraphs; ++i) {
            if (withTable && i == TablePlace())
                AddTable();
            Owner.Para(ParagraphText(i));
            if (i % 250 == 125)
                Owner.Footnote("Footnote text of the note " + QByteArray::number(i));
            if (i % 1250 == 600)
                Owner.Picture(QColor(200, 60, 60), 300, 1500, 100);
        }
    }
    // The table stands before this paragraph.
    int TablePlace() const { return Paragraphs / 2; }
    void AddTable()
    {
        auto table = std::make_unique<TRDTableItemInfo>(TableRows, TableCols, &Owner.Source());
        table->SetHeadingRowCount(TableHeadingRows);
        for (int r = 0; r < TableRows; ++r)
            for (int c = 0; c < TableCols; ++c) {
                TRDTableCellData* cell = table->GetCell(r, c);
                cell->Clear();
                cell->AddTextConverted(Owner.EncodeForStyle(CellText(r, c), 0, 0), 0, 0, TRDTag());
            }
        Owner.Source().AddItem(QByteArray(), std::move(table));
    }
    // The page's sizes; the screen layout is made first (the source of a
    // printable copy is a formatted document).
    void ForPrinter(QPrinter& printer)
    {
        Owner.FormatDocument();
        Owner.PaperWidth = printer.width();
        Owner.PaperHeight = printer.height();
        Owner.MarginLeft = Owner.MarginRight = Owner.MarginTop = Owner.MarginBottom = 600;
    }
    // The same text and table in a QTextDocument, in one edit (laid out once,
    // at its end).
    void FillQt(QTextDocument& doc) const
    {
        QTextCursor cursor(&doc);
        cursor.beginEditBlock();
        QString text;
        for (int i = 0; i < TablePlace(); ++i)
            text += ParagraphText(i) + QLatin1Char('\n');
        cursor.insertText(text);
        QTextTableFormat format;
        format.setHeaderRowCount(TableHeadingRows);
        QTextTable* table = cursor.insertTable(TableRows, TableCols, format);
        for (int r = 0; r < TableRows; ++r)
            for (int c = 0; c < TableCols; ++c)
                table->cellAt(r, c).firstCursorPosition().insertText(CellText(r, c));
        cursor.movePosition(QTextCursor::End);
        text.clear();
        for (int i = TablePlace(); i < Paragraphs; ++i)
            text += ParagraphText(i) + QLatin1Char('\n');
        cursor.insertText(text);
        cursor.endEditBlock();
    }
    static int LinesOf(const TCustomRDFormattedData& data)
    {
        int n = 0;
        for (int d = 0; d < data.DrawItems.Count(); ++d)
            n += data.DrawItems[d]->StartsLine() ? 1 : 0;
        return n;
    }
    int DrawItemsOfPrint() const
    {
        int n = Owner.Main->DrawItems.Count();
        for (const auto& note : Owner.Notes)
            n += note->DrawItems.Count();
        return n;
    }
    TPrintSheet Sheet;
    TPrintOwnerViewer Owner;
    const int Paragraphs;
};

std::unique_ptr<QPrinter> NewPrinter(const QString& file)
{
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setResolution(600);
    printer->setPageSize(QPageSize(QPageSize::A4));
    printer->setFullPage(true);
    printer->setOutputFileName(file);
    return printer;
}

void FillQt(QTextDocument& doc, const TPrintBenchDoc& source, QPrinter& printer)
{
    doc.documentLayout()->setPaintDevice(&printer);
    QFont font(MapFontName(QStringLiteral("Arial")));
    font.setPointSize(10);
    doc.setDefaultFont(font);
    source.FillQt(doc);
}

void BM_FormatAndFillPages(benchmark::State& state)
{
    QTemporaryDir dir;
    TPrintBenchDoc doc(int(state.range(0)));
    auto printer = NewPrinter(dir.filePath(QStringLiteral("format.pdf")));
    doc.ForPrinter(*printer);
    QPainter painter(printer.get());
    TCanvas canvas(painter);
    for (auto _ : state) {
        doc.Owner.Prepare(canvas);
        doc.Owner.Paginate();
        benchmark::DoNotOptimize(doc.Owner.Main->PageCount());
    }
    state.counters["pages"] = doc.Owner.Main->PageCount();
}

void BM_QTextDocumentPageCount(benchmark::State& state)
{
    QTemporaryDir dir;
    TPrintBenchDoc doc(int(state.range(0)));
    auto printer = NewPrinter(dir.filePath(QStringLiteral("qt-format.pdf")));
    int pages = 0;
    for (auto _ : state) {
        QTextDocument qt;
        FillQt(qt, doc, *printer);
        qt.setPageSize(QSizeF(printer->width() - 1200, printer->height() - 1200));
        pages = qt.pageCount();
        benchmark::DoNotOptimize(pages);
    }
    state.counters["pages"] = pages;
}

void BM_DrawPagesIntoPdf(benchmark::State& state)
{
    QTemporaryDir dir;
    TPrintBenchDoc doc(int(state.range(0)));
    {
        auto layoutPrinter = NewPrinter(dir.filePath(QStringLiteral("layout.pdf")));
        doc.ForPrinter(*layoutPrinter);
        QPainter painter(layoutPrinter.get());
        TCanvas canvas(painter);
        doc.Owner.Prepare(canvas);
        doc.Owner.Paginate();
    }
    for (auto _ : state) {
        auto printer = NewPrinter(dir.filePath(QStringLiteral("draw.pdf")));
        QPainter painter(printer.get());
        TCanvas canvas(painter);
        for (int p = 1; p <= doc.Owner.Main->PageCount(); ++p) {
            if (p > 1)
                printer->newPage();
            doc.Owner.Main->DrawPage(p, canvas, false, false);
        }
        painter.end();
    }
    state.counters["pages"] = doc.Owner.Main->PageCount();
}

void BM_QTextDocumentPrint(benchmark::State& state)
{
    QTemporaryDir dir;
    TPrintBenchDoc doc(int(state.range(0)));
    int pages = 0;
    for (auto _ : state) {
        auto printer = NewPrinter(dir.filePath(QStringLiteral("qt-print.pdf")));
        QTextDocument qt;
        FillQt(qt, doc, *printer);
        qt.setPageSize(QSizeF(printer->width() - 1200, printer->height() - 1200));
        pages = qt.pageCount();
        qt.print(printer.get());
    }
    state.counters["pages"] = pages;
}

// The heap the printable layout takes (its draw items and pages, and the
// footnotes' layouts; the items are the source's), against the screen layout
// of the same document. Each is measured after a first layout, which makes
// the fonts and glyph caches of its resolution once for the process.
void BM_HeapPrintableLayout(benchmark::State& state)
{
    QTemporaryDir dir;
    TPrintBenchDoc doc(int(state.range(0)), state.range(1) != 0);
    auto printer = NewPrinter(dir.filePath(QStringLiteral("heap.pdf")));
    doc.ForPrinter(*printer);
    QPainter painter(printer.get());
    TCanvas canvas(painter);
    doc.Owner.Prepare(canvas);
    doc.Owner.Paginate();
    for (auto _ : state) {
        doc.Owner.Main.reset();
        doc.Owner.Notes.clear();
        const double before = HeapInUse();
        doc.Owner.Prepare(canvas);
        doc.Owner.Paginate();
        state.counters["bytes"] = HeapInUse() - before;
    }
    state.counters["drawItems"] = doc.DrawItemsOfPrint();
    state.counters["lines"] = TPrintBenchDoc::LinesOf(*doc.Owner.Main);
    state.counters["pages"] = doc.Owner.Main->PageCount();
    // The text width in screen pixels, for the screen layout to match.
    state.counters["textWidth"] = double(doc.Owner.TextAreaWidth()) * 96 / printer->resolution();
}

// The viewer at width, laid out.
void LayOutAt(TPrintOwnerViewer& viewer, int width)
{
    const QSize old = viewer.size();
    viewer.resize(width, 600);
    QResizeEvent event(viewer.size(), old);
    QApplication::sendEvent(&viewer, &event);
    viewer.FormatDocument();
}

void BM_HeapScreenLayout(benchmark::State& state)
{
    // The printed text area of A4 with one-inch margins is 601 screen pixels
    // wide: the viewer is made as wide as it takes to give its text that
    // width (found on a first document, which also makes the screen's fonts).
    constexpr int printedWidth = (4960 - 1200) * 96 / 600;
    int width = 800;
    {
        TPrintBenchDoc first(int(state.range(0)), state.range(1) != 0);
        for (int i = 0; i < 4; ++i) {
            LayOutAt(first.Owner, width);
            width -= first.Owner.DocumentData()->DocumentWidth - printedWidth;
        }
    }
    // A second document laid out once: its whole layout, the table's cells too.
    for (auto _ : state) {
        TPrintBenchDoc doc(int(state.range(0)), state.range(1) != 0);
        const double before = HeapInUse();
        LayOutAt(doc.Owner, width);
        state.counters["bytes"] = HeapInUse() - before;
        state.counters["drawItems"] = doc.Owner.DocumentData()->DrawItems.Count();
        state.counters["lines"] = TPrintBenchDoc::LinesOf(*doc.Owner.DocumentData());
        state.counters["textWidth"] = doc.Owner.DocumentData()->DocumentWidth;
    }
}

// About 120, 500 and 1,000 pages.
void Sizes(benchmark::internal::Benchmark* b)
{
    b->Arg(2500)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_FormatAndFillPages)->Apply(Sizes);
BENCHMARK(BM_QTextDocumentPageCount)->Apply(Sizes);
BENCHMARK(BM_DrawPagesIntoPdf)->Apply(Sizes);
BENCHMARK(BM_QTextDocumentPrint)->Apply(Sizes);
// The second argument: 1 with the table, 0 text alone.
void HeapSizes(benchmark::internal::Benchmark* b)
{
    b->ArgsProduct({{2500, 10000, 20000}, {0, 1}})->Unit(benchmark::kMillisecond)->Iterations(1);
}

BENCHMARK(BM_HeapPrintableLayout)->Apply(HeapSizes);
BENCHMARK(BM_HeapScreenLayout)->Apply(HeapSizes);

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    return RunBenchmarks(argc, argv);
}
