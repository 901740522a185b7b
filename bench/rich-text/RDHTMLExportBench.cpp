// Plain and CSS HTML export of the large document of the export benchmarks
// (RDExportBenchDocument.h: 25,000 mixed Chinese and English paragraphs,
// a numbered list, a 1,800-row table), against pandoc writing the same
// content as HTML from its JSON form (made beforehand from our HTML with
// pandoc -f html -t json). The program's main is in RDExportBench.cpp.

#include <benchmark/benchmark.h>

#include <memory>

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>

#include "BenchSupport.h"
#include "RDExportBenchDocument.h"
#include "document/RDTextItems.h"
#include "html/RDHTMLWriter.h"

namespace {

// The document of one benchmark: made before its loop, gone at its end
// (its tables are Qt objects, which must not outlive the application).
struct THtmlxDocument {
    std::unique_ptr<TRDStyle> Sheet = RDExportBench::NewSheet();
    std::unique_ptr<RDExportBench::TDocument> Doc = std::make_unique<RDExportBench::TDocument>(Sheet.get());
    THtmlxDocument() { RDExportBench::Fill(*Doc); }
};

QByteArray HtmlxExport(TCustomRDData& doc, bool css)
{
    TRDHTMLSaveParams params;
    params.Options = rdhsUTF8;
    TRDMemoryStream stream;
    if (!(css ? SaveHtmlToStreamEx(&doc, stream, params) : SaveHtmlToStream(&doc, stream, params)))
        return {};
    return stream.ToBytes();
}

// Argument 0: plain HTML, 1: CSS.
void BM_HtmlExportLargeDocument(benchmark::State& state)
{
    THtmlxDocument document;
    const bool css = state.range(0) == 1;
    int64_t bytes = 0;
    long growth = 0;
    for (auto _ : state) {
        ResetPeakRss();
        const long before = PeakRssKiB();
        const QByteArray html = HtmlxExport(*document.Doc, css);
        growth = PeakRssKiB() - before;
        if (html.isEmpty()) {
            state.SkipWithError("the export failed");
            return;
        }
        bytes = html.size();
        benchmark::DoNotOptimize(html.constData());
    }
    state.counters["output_KiB"] = double(bytes) / 1024;
    state.counters["peak_growth_KiB"] = double(growth);
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes);
}

// pandoc writing the same content as HTML from its JSON form.
void BM_PandocHtmlFromJson(benchmark::State& state)
{
    if (QStandardPaths::findExecutable(QStringLiteral("pandoc")).isEmpty()) {
        state.SkipWithError("pandoc is not installed");
        return;
    }
    QTemporaryDir dir;
    const QString html = dir.filePath(QStringLiteral("ours.html"));
    const QString json = dir.filePath(QStringLiteral("doc.json"));
    const QString out = dir.filePath(QStringLiteral("pandoc.html"));
    {
        THtmlxDocument document;
        QFile file(html);
        if (!file.open(QIODevice::WriteOnly) || file.write(HtmlxExport(*document.Doc, true)) < 0) {
            state.SkipWithError("cannot write the input");
            return;
        }
    }
    if (!RunTool(QStringLiteral("pandoc"), {QStringLiteral("-f"), QStringLiteral("html"), QStringLiteral("-t"),
                                            QStringLiteral("json"), QStringLiteral("-o"), json, html})) {
        state.SkipWithError("pandoc could not read our HTML");
        return;
    }
    for (auto _ : state) {
        if (!RunTool(QStringLiteral("pandoc"), {QStringLiteral("-f"), QStringLiteral("json"), QStringLiteral("-t"),
                                                QStringLiteral("html"), QStringLiteral("-o"), out, json}))
            state.SkipWithError("pandoc failed");
    }
    state.counters["output_KiB"] = double(QFileInfo(out).size()) / 1024;
}

BENCHMARK(BM_HtmlExportLargeDocument)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PandocHtmlFromJson)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

// The program's main is in RDExportBench.cpp.
