// RTF export of a large document built through the API (RDExportBenchDocument.h)
// against pandoc writing the same content from its JSON form in the same run
// (the JSON made beforehand, outside the timing, with "pandoc -f rtf -t json"
// of our own output); and the RTF part of copying a selection of 10,000
// paragraphs (target: under 200 ms).
//
// Run: build/bench-bin/rich_text_export_bench [--benchmark_filter=...]
// By hand, with LibreOffice installed, the written RTF (kept in
// $TMPDIR/rich_text_export_bench.rtf) reads back to the same text:
//   soffice --headless --convert-to txt "$TMPDIR/rich_text_export_bench.rtf"

#include "BenchSupport.h"

#include <memory>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtWidgets/QApplication>

#include "RDExportBenchDocument.h"
#include "RichTextSuite.h"
#include "ToolProcess.h"
#include "core/RDLists.h"
#include "interchange/RDRTFWriter.h"
#include "paint/RDClipboard.h"

namespace {

using namespace RDExportBench;

struct TRtfxDocument {
    std::unique_ptr<TRDStyle> Sheet = NewSheet();
    std::unique_ptr<TDocument> Doc = std::make_unique<TDocument>(Sheet.get());
    TRtfxDocument() { Fill(*Doc); }
};

// Made on first use and gone before the application object (tables are Qt objects).
std::unique_ptr<TRtfxDocument> LargeDocument;

TRtfxDocument& Document()
{
    if (!LargeDocument)
        LargeDocument = std::make_unique<TRtfxDocument>();
    return *LargeDocument;
}

QByteArray RtfxExport(TCustomRDData& doc, bool selectionOnly)
{
    TRDMemoryStream stream;
    if (!SaveRtfToStream(doc, stream, QString(), true, 0, nullptr, nullptr, clNone, 0, selectionOnly))
        return {};
    return stream.ToBytes();
}

void BM_RtfExportLargeDocument(benchmark::State& state)
{
    TCustomRDData& doc = *Document().Doc;
    int64_t bytes = 0;
    for (auto _ : state) {
        const QByteArray rtf = RtfxExport(doc, false);
        bytes = rtf.size();
        benchmark::DoNotOptimize(rtf.constData());
    }
    state.counters["output_MB"] = double(bytes) / 1e6;
}

// pandoc writing RTF from the JSON of our output (the process included).
void BM_PandocRtfFromJson(benchmark::State& state)
{
    const QString dir = QDir::tempPath();
    const QString rtfFile = dir + QStringLiteral("/rich_text_export_bench.rtf");
    const QString jsonFile = dir + QStringLiteral("/rich_text_export_bench.json");
    {
        QFile out(rtfFile);
        if (!out.open(QIODevice::WriteOnly)) {
            state.SkipWithError("cannot write the RTF file");
            return;
        }
        out.write(RtfxExport(*Document().Doc, false));
    }
    if (TToolProcess::Execute(QStringLiteral("pandoc"), {"-f", "rtf", "-t", "json", "-o", jsonFile, rtfFile}) != 0) {
        state.SkipWithError("pandoc is not there or failed");
        return;
    }
    TToolProcess pandoc;  // one working folder for every run
    for (auto _ : state) {
        pandoc.start(QStringLiteral("pandoc"), {"-f", "json", "-t", "rtf", jsonFile});
        pandoc.waitForFinished(-1);
        benchmark::DoNotOptimize(pandoc.readAllStandardOutput().size());
    }
}

// A document whose selection is its first 10,000 paragraphs, cut inside the
// first and the last item.
class TRtfxSelectionDoc : public TDocument {
public:
    using TDocument::TDocument;
    TRDSaveRange Selection;
    void GetSaveRange(int scope, TRDSaveRange& range) override
    {
        if (scope == 1)
            range = Selection;
        else
            TDocument::GetSaveRange(scope, range);
    }
};

void BM_CopySelectionRtf10000Paragraphs(benchmark::State& state)
{
    std::unique_ptr<TRDStyle> sheet = NewSheet();
    TRtfxSelectionDoc doc(sheet.get());
    Fill(doc);
    int paragraphs = 0;
    int last = 0;
    for (int i = 0; i < doc.ItemCount(); ++i)
        if (doc.StartsParagraph(i) && ++paragraphs > 10000) {
            last = i - 1;
            break;
        }
    doc.Selection.StartItemNo = 1;
    doc.Selection.StartOffs = 3;
    doc.Selection.EndItemNo = last;
    doc.Selection.EndOffs = 2;
    for (auto _ : state) {
        TRDMemoryStream stream;
        // What copying runs for the RTF of a selection.
        RDSelectionRTFWriter(doc, stream, clNone, nullptr);
        benchmark::DoNotOptimize(stream.Size());
    }
}

BENCHMARK(BM_RtfExportLargeDocument)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PandocRtfFromJson)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_CopySelectionRtf10000Paragraphs)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    InstallRichTextSuite();
    const int result = RunBenchmarks(argc, argv);
    LargeDocument.reset();
    return result;
}
