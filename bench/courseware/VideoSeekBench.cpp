// How soon a seek of a video lesson is heard at its new place after the key:
// the program's 视频浏览 screen (video_seek_child, Alt+X twenty times)
// beside a plain GStreamer playbin flush-seeking the same lesson to the same
// places (plain_seek_child), in the same run, each on a private PulseAudio and PipeWire server whose
// null sink's monitor is recorded. The lesson's sound tells which moment of
// it is heard (HeardPlaces.h); the next seek follows once 0.6 s of the new
// place has been heard, or 5 s after the key when it never is.
//
// The time of an iteration is the median delay from the key to the first
// moment heard at the new place. Counters: heard (the share of seeks heard
// at their place after their key at all), median_ms, p90_ms and worst_ms of
// the delays of those heard. Run beside busy loops for the figures under
// load.

#include "AudioDevice.h"
#include "BenchSupport.h"
#include "HeardChild.h"
#include "HeardPlaces.h"

#include <QtCore/QTemporaryDir>
#include <QtWidgets/QApplication>

#include <algorithm>
#include <string>
#include <vector>

namespace {

constexpr int Seeks = 20;
constexpr double LessonSeconds = 19.0;

std::vector<TPlaceSpan> SeekBenchCues()
{
    std::vector<TPlaceSpan> cues;
    for (int k = 0; k < 6; ++k)
        cues.push_back({0.5 + 3 * k, 0.5 + 3 * k + 2.6});
    return cues;
}

void SeekHeardAfterTheKey(benchmark::State& state, TSoundServerKind kind, bool ours)
{
    const std::string missing = MissingSoundServerPrograms(kind);
    if (!missing.empty()) {
        state.SkipWithError(("missing: " + missing).c_str());
        return;
    }
    QTemporaryDir dir;
    const QString video = MakePlaceVideo(dir.path(), LessonSeconds, {{0, LessonSeconds}}, SeekBenchCues());
    if (video.isEmpty()) {
        state.SkipWithError("ffmpeg did not make the lesson");
        return;
    }
    const QString program = ours ? QStringLiteral(PIBO_VIDEO_SEEK_CHILD) : QStringLiteral(PIBO_PLAIN_SEEK_CHILD);
    const QStringList args = ours ? QStringList{video, QStringLiteral("altx"), QString::number(Seeks),
                                                QStringLiteral("ask")}
                                  : QStringList{video, QString::number(Seeks)};
    std::vector<double> delays;
    int seeks = 0;
    for (auto _ : state) {
        TRecordedServer recorded(kind, 20);
        if (!recorded.Ready) {
            state.SkipWithError(recorded.Describe().c_str());
            return;
        }
        THeardChild heard;
        std::string problem;
        if (!HearChildOn(recorded, program, args, 1, heard, SeekPacer(0.6, 0.5, 5), problem)) {
            state.SkipWithError(problem.c_str());
            return;
        }
        recorded.Server.Stop();
        double end = -1;
        const std::vector<THeardSeek> sought = SeeksHeardOf(heard, end);
        const std::vector<THeardStretch> stretches = HeardStretches(heard.Pcm, TMonitorRecording::Rate);
        std::vector<double> these;
        for (std::size_t i = 0; i < sought.size(); ++i) {
            const double next = i + 1 < sought.size() ? sought[i + 1].At : end;
            if (const THeardStretch* found = SeekHeard(stretches, sought[i], next))
                these.push_back(found->At - sought[i].At);
        }
        seeks += static_cast<int>(sought.size());
        std::sort(these.begin(), these.end());
        state.SetIterationTime(these.empty() ? 0 : these[these.size() / 2]);
        delays.insert(delays.end(), these.begin(), these.end());
    }
    std::sort(delays.begin(), delays.end());
    const auto at = [&](double share) {
        return delays.empty() ? 0.0 : 1000 * delays[std::min(delays.size() - 1, std::size_t(share * delays.size()))];
    };
    state.counters["heard"] = seeks > 0 ? static_cast<double>(delays.size()) / seeks : 0;
    state.counters["median_ms"] = at(0.5);
    state.counters["p90_ms"] = at(0.9);
    state.counters["worst_ms"] = delays.empty() ? 0 : 1000 * delays.back();
}

BENCHMARK_CAPTURE(SeekHeardAfterTheKey, OursOnPulseAudio, TSoundServerKind::PulseAudio, true)
    ->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(SeekHeardAfterTheKey, PlainPlaybinOnPulseAudio, TSoundServerKind::PulseAudio, false)
    ->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(SeekHeardAfterTheKey, OursOnPipeWire, TSoundServerKind::PipeWire, true)
    ->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(SeekHeardAfterTheKey, PlainPlaybinOnPipeWire, TSoundServerKind::PipeWire, false)
    ->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    // The children show their windows nowhere.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TAudioSystemGuard audio;
    return RunBenchmarks(argc, argv);
}
