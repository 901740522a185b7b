// Picture against sound over a twenty-minute video lesson on a sound card
// whose clock runs 0.1 % fast or slow (VideoDrift.h): a lesson that flashes
// and clicks once a second, played by the video player on a private
// PulseAudio or PipeWire server whose default sink is a pipe read at 44,144
// or 44,056 frames a second (on PipeWire the tests' own card, which needs
// PipeWire's development files). The
// test (VideoDriftTest) gives the same drift in a minute at 2 %; this is the
// learner's case itself, twenty minutes a run (run one at a time with
// --benchmark_filter).
//
// Counters: worst_ms (the mark whose picture lies furthest from its sound,
// beyond what the lesson itself holds between them; less than 0: the
// picture came late), beyond_a_frame (the marks that lie more than a frame
// apart), marks (those measured), stray_clicks. Uncorrected, 0.1 % of twenty
// minutes is 1.2 s.

#include "AudioDevice.h"
#include "BenchSupport.h"
#include "VideoDrift.h"

#include <QtCore/QTemporaryDir>
#include <QtWidgets/QApplication>

#include <cstdio>
#include <string>

namespace {

constexpr int Marks = 20 * 60;

void DriftOverTwentyMinutes(benchmark::State& state, TSoundServerKind kind, double cardShare)
{
    std::string missing = MissingSoundServerPrograms(kind);
    if (missing.empty())
        missing = TPacedPipeSink::Missing(kind);
    if (!missing.empty()) {
        state.SkipWithError(("missing: " + missing).c_str());
        return;
    }
    TDriftRun run;
    for (auto _ : state) {
        QTemporaryDir dir;
        MeasureVideoDrift(QStringLiteral(PIBO_VIDEO_PLAY_CHILD), kind, Marks, TPacedPipeSink::Rate * cardShare,
                          dir.path(), run);
        if (!run.Problem.empty()) {
            state.SkipWithError(run.Problem.c_str());
            return;
        }
        state.SetIterationTime(Marks);
    }
    std::fprintf(stderr, "%s\n", run.Describe().c_str());
    state.counters["worst_ms"] = run.WorstApartMs();
    state.counters["beyond_a_frame"] = run.MarksBeyondAFrame();
    state.counters["stray_clicks"] = run.StrayClicks;
    state.counters["marks"] = static_cast<double>(run.Marks.size());
    state.counters["held_marks"] = static_cast<double>(run.Marks.size()) - run.MarksMeasured();
}

BENCHMARK_CAPTURE(DriftOverTwentyMinutes, FastCardOnPulseAudio, TSoundServerKind::PulseAudio, 1.001)
    ->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(DriftOverTwentyMinutes, SlowCardOnPulseAudio, TSoundServerKind::PulseAudio, 0.999)
    ->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(DriftOverTwentyMinutes, FastCardOnPipeWire, TSoundServerKind::PipeWire, 1.001)
    ->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(DriftOverTwentyMinutes, SlowCardOnPipeWire, TSoundServerKind::PipeWire, 0.999)
    ->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv)
{
    // The child shows its window nowhere.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TAudioSystemGuard audio;
    return RunBenchmarks(argc, argv);
}
