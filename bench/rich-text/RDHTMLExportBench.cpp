// Plain and CSS HTML export of a large document built through the API
// (25,000 mixed Chinese and English paragraphs, numbered lists, a 1,800-row
// table), against pandoc writing the same content as HTML from its JSON
// form (made beforehand from our HTML with pandoc -f html -t json).

#include <benchmark/benchmark.h>

#include <memory>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QApplication>

#include "AnsiText.h"
#include "BenchSupport.h"
#include "RDTestDataBase.h"
#include "RichTextSuite.h"
#include "document/RDTextItems.h"
#include "interchange/RDHTMLWriter.h"
#include "items/RDMarkerItems.h"
#include "items/RDPictureItems.h"
#include "styles/RDListStyles.h"
#include "tables/RDTable.h"

namespace {

constexpr int HtmlBenchParagraphs = 25000;
constexpr int HtmlBenchTableRows = 1800;

class THtmlBenchDoc : public TTestRDDataBase {
public:
    explicit THtmlBenchDoc(TRDStyle* sheet) : TTestRDDataBase(sheet) { ControlFlags = rdcfMainDocument; }
};

class THtmlBenchInput {
public:
    THtmlBenchInput() : Doc(&Sheet)
    {
        TRDListInfo* list = Sheet.ListStyles().Add();
        list->Levels.resize(1);
        list->Levels[0].ListType = TRDListType::rdlstDecimal;
        list->Levels[0].FormatString = "%0:s.";
        const QByteArray chinese[] = {StringToAnsi(QString::fromUtf8("我们每天早上练习听写。")),
                                      StringToAnsi(QString::fromUtf8("这个句子的意思很重要，")),
                                      StringToAnsi(QString::fromUtf8("请再听一遍录音。"))};
        const QByteArray english[] = {"Listening to the sentence again helps you remember it. ",
                                      "The mountain was beautiful in the morning light, ",
                                      "and we wrote every word of the dictation together. "};
        for (int p = 0; p < HtmlBenchParagraphs; ++p) {
            if (p % 50 >= 45)
                Doc.AddItem(QByteArray(), TRDMarkerItemInfo::CreateEx(&Doc, 0, 0, 1, p % 50 == 45).release());
            Doc.AddTextConverted(english[p % 3], p % 7 == 0 ? 1 : 0, p % 50 >= 45 ? -1 : 0, TRDTag());
            Doc.AddTextConverted(chinese[p % 3], 0, -1, TRDTag());
            Doc.AddTextConverted(english[(p + 1) % 3], 0, -1, TRDTag());
            if (p == HtmlBenchParagraphs / 2) {
                auto table = std::make_unique<TRDTableItemInfo>(HtmlBenchTableRows, 3, &Doc);
                for (int r = 0; r < HtmlBenchTableRows; ++r)
                    for (int c = 0; c < 3; ++c)
                        table->GetCell(r, c)->AddTextConverted(c == 1 ? chinese[r % 3] : english[(r + c) % 3], 0, -1,
                                                               TRDTag());
                Doc.AddItem(QByteArray(), std::move(table));
            }
        }
    }

    QByteArray Write(bool css) const
    {
        TRDHTMLSaveParams params;
        params.Options = rdhsUTF8;
        TRDMemoryStream stream;
        auto* doc = const_cast<THtmlBenchDoc*>(&Doc);
        if (!(css ? SaveHtmlToStreamEx(doc, stream, params) : SaveHtmlToStream(doc, stream, params)))
            return {};
        return stream.ToBytes();
    }

    TRDStyle Sheet;
    THtmlBenchDoc Doc;
};

const THtmlBenchInput& Input()
{
    static const THtmlBenchInput* input = new THtmlBenchInput;  // kept to the end of the run
    return *input;
}

// Argument 0: plain HTML, 1: CSS.
void BM_HTMLExport(benchmark::State& state)
{
    const THtmlBenchInput& input = Input();
    const bool css = state.range(0) == 1;
    qint64 bytes = 0;
    long growth = 0;
    for (auto _ : state) {
        ResetPeakRss();
        const long before = PeakRssKiB();
        const QByteArray html = input.Write(css);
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
void BM_PandocJsonToHtml(benchmark::State& state)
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
        QFile file(html);
        if (!file.open(QIODevice::WriteOnly) || file.write(Input().Write(true)) < 0) {
            state.SkipWithError("cannot write the input");
            return;
        }
    }
    if (!RunTool(QStringLiteral("pandoc"), {QStringLiteral("-f"), QStringLiteral("html"), QStringLiteral("-t"),
                                            QStringLiteral("json"), QStringLiteral("-o"), json, html})) {
        state.SkipWithError("pandoc could not read our HTML");
        return;
    }
    for (auto _ : state)
        if (!RunTool(QStringLiteral("pandoc"), {QStringLiteral("-f"), QStringLiteral("json"), QStringLiteral("-t"),
                                                QStringLiteral("html"), QStringLiteral("-o"), out, json}))
            state.SkipWithError("pandoc failed");
    state.counters["output_KiB"] = double(QFileInfo(out).size()) / 1024;
}

BENCHMARK(BM_HTMLExport)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PandocJsonToHtml)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

// The program's main is in RDExportBench.cpp.
