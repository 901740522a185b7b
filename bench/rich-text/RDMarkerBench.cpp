// Numbered lists: reading RDF of 10,000 numbered paragraphs (markers on three
// levels) against 10,000 plain paragraphs, and renumbering after one marker
// is inserted at the top of such a list.
//
// Run: build/bench-bin/rich_text_marker_bench [--benchmark_filter=...]

#include "BenchSupport.h"

#include <memory>

#include <QtGui/QGuiApplication>

#include "RDDocTestSupport.h"
#include "RDBenchInsert.h"
#include "RDBenchRead.h"
#include "core/RDFStream.h"
#include "items/RDMarkerItems.h"
#include "RDMarkerTestSupport.h"

namespace {

constexpr int Paragraphs = 10'000;
const QByteArray Line = "Listen to the sentence and write it down.";

using TListDoc = TWithMarkerList<TTestRDData>;

// The sheet of the run, made after the application object and gone before it.
TTestStyleSheet* RunSheet = nullptr;

// Levels are appended in order, so their indices 0 to 2 are the values LevelOf returns; a deeper
// level there needs another entry here.
void AddListStyle(TTestStyleSheet& sheet)
{
    TRDListInfo* list = sheet.ListStyles().Add();
    // Each format takes in the counters of the levels above its own, so a third-level marker reads
    // like 1.a.i.
    const char* formats[] = {"%0:s.", "%0:s.%1:s", "%0:s.%1:s.%2:s"};
    const TRDListType types[] = {TRDListType::rdlstDecimal, TRDListType::rdlstLowerAlpha,
                                 TRDListType::rdlstLowerRoman};
    for (int i = 0; i < 3; ++i) {
        TRDListLevel level;
        level.ListType = types[i];
        level.FormatString = formats[i];
        list->Levels.push_back(level);
    }
}

// Valid only while main keeps RunSheet set: the pointer is dereferenced without a check.
TTestStyleSheet& Sheet()
{
    return *RunSheet;
}

// Levels 0, 1, 2, 2, 0, 1, 2, 2, ...
int LevelOf(int p)
{
    // Paragraph 5 gives k = 1 and level 1; paragraphs 6 and 7 give 2 and 3, both level 2.
    const int k = p % 4;
    return k == 0 ? 0 : k == 1 ? 1 : 2;
}

void Build(TListDoc& doc, bool numbered)
{
    for (int p = 0; p < Paragraphs; ++p) {
        if (numbered) {
            doc.AddItem(QByteArray(), TRDMarkerItemInfo::CreateEx(&doc, 0, LevelOf(p), 0, false).release());
            // The marker has already opened the paragraph, so the text joins it with -1; the plain
            // branch opens one with 0. Both documents thus have the same paragraph count and text.
            doc.AddTextRawNoTag(Line, 0, -1);
        } else {
            doc.AddTextRawNoTag(Line, 0, 0);
        }
    }
}

QByteArray SavedRDF(bool numbered)
{
    TListDoc doc(&Sheet());
    Build(doc, numbered);
    TRDMemoryStream stream;
    doc.SaveRDF(stream, 0, nullptr, nullptr, clNone);
    return stream.ToBytes();
}

void ReadRDF(benchmark::State& state, bool numbered)
{
    // The bytes are made once, as an argument, before the timing helper starts, so building and
    // saving stay out of the measurement.
    TimeRDFReads(state, SavedRDF(numbered), Paragraphs, [] { return std::make_unique<TListDoc>(&Sheet()); });
}

void BM_ReadPlainParagraphs(benchmark::State& state) { ReadRDF(state, false); }
void BM_ReadNumberedParagraphs(benchmark::State& state) { ReadRDF(state, true); }

void BM_InsertMarkerAtTop(benchmark::State& state)
{
    TListDoc doc(&Sheet());
    Build(doc, true);
    // The new marker is at level 0, ahead of 2,500 others of that level (every fourth of 10,000).
    // Their numbers shift, and so do the texts of the deeper markers, whose formats include %0:s.
    TimeInsertAtTop(state, doc, [&doc] { return TRDMarkerItemInfo::CreateEx(&doc, 0, 0, 0, false).release(); });
}

BENCHMARK(BM_ReadPlainParagraphs)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_ReadNumberedParagraphs)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_InsertMarkerAtTop)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    TTestStyleSheet sheet;
    AddListStyle(sheet);
    // Must come before RunBenchmarks, whose benchmarks reach the sheet through Sheet().
    RunSheet = &sheet;
    const int result = RunBenchmarks(argc, argv);
    RunSheet = nullptr;
    return result;
}
