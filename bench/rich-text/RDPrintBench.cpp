// Printing against QTextDocument in the same run: a long document of mixed
// Chinese and English paragraphs, with a footnote every 250 paragraphs and a
// picture split over pages every 1,250, for a 600-dpi QPrinter in PDF mode
// (A4, page size in the same device units for both):
// - formatting at the device resolution plus FillPage of every page, against
//   QTextDocument's setPageSize and pageCount on the printer;
// - DrawPage of every page into a PDF, against QTextDocument::print;
// - the heap of the printable layout against the screen layout of the same
//   document (the items are shared).
// The argument is the number of paragraphs (50 make about a page).
//
// Run: build/bench-bin/rich_text_print_bench [--benchmark_filter=...]

#include "RichTextSuite.h"
#include "BenchSupport.h"

#include <malloc.h>

#include <memory>

#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>
#include <QtGui/QAbstractTextDocumentLayout>
#include <QtGui/QTextCursor>
#include <QtGui/QTextDocument>
#include <QtPrintSupport/QPrinter>
#include <QtWidgets/QApplication>

#include "RDPrintTestOwner.h"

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

class TPrintBenchDoc {
public:
    explicit TPrintBenchDoc(int paragraphs) : Owner(&Sheet)
    {
        for (int i = 0; i < paragraphs; ++i) {
            Owner.Para(ParagraphText(i));
            if (i % 250 == 125)
                Owner.Footnote("Footnote text of the note " + QByteArray::number(i));
            if (i % 1250 == 600)
                Owner.Picture(QColor(200, 60, 60), 300, 1500, 100);
        }
    }
    void ForPrinter(QPrinter& printer)
    {
        Owner.PaperWidth = printer.width();
        Owner.PaperHeight = printer.height();
        Owner.MarginLeft = Owner.MarginRight = Owner.MarginTop = Owner.MarginBottom = 600;
    }
    QString PlainText(int paragraphs) const
    {
        QString text;
        for (int i = 0; i < paragraphs; ++i)
            text += ParagraphText(i) + QLatin1Char('\n');
        return text;
    }
    TPrintSheet Sheet;
    TPrintOwnerViewer Owner;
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

void FillQt(QTextDocument& doc, const QString& text, QPrinter& printer)
{
    doc.documentLayout()->setPaintDevice(&printer);
    QFont font(MapFontName(QStringLiteral("Arial")));
    font.setPointSize(10);
    doc.setDefaultFont(font);
    doc.setPlainText(text);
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
    const QString text = doc.PlainText(int(state.range(0)));
    auto printer = NewPrinter(dir.filePath(QStringLiteral("qt-format.pdf")));
    int pages = 0;
    for (auto _ : state) {
        QTextDocument qt;
        FillQt(qt, text, *printer);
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
    const QString text = doc.PlainText(int(state.range(0)));
    int pages = 0;
    for (auto _ : state) {
        auto printer = NewPrinter(dir.filePath(QStringLiteral("qt-print.pdf")));
        QTextDocument qt;
        FillQt(qt, text, *printer);
        qt.setPageSize(QSizeF(printer->width() - 1200, printer->height() - 1200));
        pages = qt.pageCount();
        qt.print(printer.get());
    }
    state.counters["pages"] = pages;
}

// The heap the printable layout takes (its draw items and pages; the items
// are the source's), against the screen layout of the same document.
void BM_HeapPrintableLayout(benchmark::State& state)
{
    QTemporaryDir dir;
    TPrintBenchDoc doc(int(state.range(0)));
    auto printer = NewPrinter(dir.filePath(QStringLiteral("heap.pdf")));
    doc.ForPrinter(*printer);
    QPainter painter(printer.get());
    TCanvas canvas(painter);
    for (auto _ : state) {
        doc.Owner.Main.reset();
        doc.Owner.Notes.clear();
        const double before = HeapInUse();
        doc.Owner.Prepare(canvas);
        doc.Owner.Paginate();
        state.counters["bytes"] = HeapInUse() - before;
    }
}

void BM_HeapScreenLayout(benchmark::State& state)
{
    TPrintBenchDoc doc(int(state.range(0)));
    doc.Owner.resize(800, 600);
    for (auto _ : state) {
        doc.Owner.DocumentData()->ClearFormatting();
        const double before = HeapInUse();
        doc.Owner.FormatDocument();
        state.counters["bytes"] = HeapInUse() - before;
    }
}

void Sizes(benchmark::internal::Benchmark* b) { b->Arg(2500)->Arg(5000)->Arg(25000)->Unit(benchmark::kMillisecond); }

BENCHMARK(BM_FormatAndFillPages)->Apply(Sizes);
BENCHMARK(BM_QTextDocumentPageCount)->Apply(Sizes);
BENCHMARK(BM_DrawPagesIntoPdf)->Apply(Sizes);
BENCHMARK(BM_QTextDocumentPrint)->Apply(Sizes);
BENCHMARK(BM_HeapPrintableLayout)->Apply(Sizes)->Iterations(1);
BENCHMARK(BM_HeapScreenLayout)->Apply(Sizes)->Iterations(1);

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    InstallRichTextSuite();
    return RunBenchmarks(argc, argv);
}
