// How soon a seek of a video lesson is heard at its new place after the
// learner's key or click, measured from outside the program: the 视频浏览
// screen (video_seek_child) takes its keys and clicks through the X server
// it shows on (the X test extension, as a keyboard and a mouse send them),
// and what it plays is recorded from a private PulseAudio or PipeWire
// server's null sink's monitor. Each of the learner's ways, twenty times:
// Alt+X, Alt+Z, a click on the seek bar where it is drawn, a click on a
// sentence's row; and a resume (F8 after a pause that was silent for
// 0.4 s). Beside them in the same run, on the same lesson and server, the
// yardstick: a plain GStreamer playbin (plain_seek_child) flush-seeking from
// cue to cue, and pausing and playing on.
//
// The lesson's sound tells which moment of it is heard (HeardPlaces.h); the
// next seek follows once 0.6 s of the new place has been heard, or 5 s after
// the key when it never is. A seek counts as heard only from its first
// moments: the first stretch heard after its key at its place starts within
// 50 ms of the lesson's moment it went to (the place's first windows of
// 20 ms); a resume's place is the last moment heard before its key. One
// heard only later in the lesson (its first moments lost) and one not heard
// at its place at all are counted apart, and their delays are left out of
// the figures. A delay is from the key to the moment the recording was at
// the place (HeardAt).
//
// The time of an iteration is the median delay from the key to the first
// moment heard at the new place. Counters: seeks; heard (from the first
// moment), lost_start, unheard; median_ms, p90_ms and worst_ms of the
// delays of those heard; x_playbin, ours against the yardstick's median on
// the same server in the same run (a resume against the yardstick's
// resume). Run it on an X display: tests/support/with-x-display.sh
// build/bench-bin/video_seek_bench; beside busy loops for the figures under
// load. Figures: README.md.

#include "AudioDevice.h"
#include "BenchSupport.h"
#include "HeardChild.h"
#include "HeardPlaces.h"

#include <QtCore/QTemporaryDir>
#include <QtWidgets/QApplication>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int Seeks = 20;
// A resume goes on where the pause stood: twelve of them keep within the
// lesson, each 0.6 s heard and more.
constexpr int Resumes = 12;
constexpr double LessonSeconds = 19.0;
// How far the first moment heard may lie from where the seek went.
constexpr double FirstMomentSeconds = 0.05;

std::vector<TPlaceSpan> SeekBenchCues()
{
    std::vector<TPlaceSpan> cues;
    for (int k = 0; k < 6; ++k)
        cues.push_back({0.5 + 3 * k, 0.5 + 3 * k + 2.6});
    return cues;
}

struct TWay {
    const char* ChildWay;  // video_seek_child's way; nullptr: the yardstick
    bool Resume;
};

// The yardstick's medians of this run (seconds), by server and by seek or
// resume.
std::map<std::pair<TSoundServerKind, bool>, double>& YardstickMedians()
{
    static std::map<std::pair<TSoundServerKind, bool>, double> medians;
    return medians;
}

// The stretches heard from about a moment of the recording to another
// (seconds of the recording), placed in the whole recording: a pause's
// silence before a resume at the same place starts a new stretch here
// (HeardStretches joins what goes on in step, whatever the silence).
std::vector<THeardStretch> HeardBetween(const QByteArray& pcm, double from, double to)
{
    constexpr int Rate = TMonitorRecording::Rate;
    // From the window of the whole recording's that holds the moment: the
    // windows lie where the key does not choose them.
    const auto window = static_cast<qsizetype>(std::lround(Rate * PlaceWindowSeconds));
    const qsizetype first = std::max<qsizetype>(0, static_cast<qsizetype>(from * Rate) / window * window);
    const qsizetype last = std::min<qsizetype>(pcm.size() / 2, static_cast<qsizetype>(to * Rate));
    if (last <= first)
        return {};
    std::vector<THeardStretch> stretches = HeardStretches(pcm.mid(first * 2, (last - first) * 2), Rate);
    for (THeardStretch& s : stretches) {
        s.At += static_cast<double>(first) / Rate;
        s.Until += static_cast<double>(first) / Rate;
    }
    return stretches;
}

// When the recording was at the moment of the lesson a seek went to: the
// first window of the stretch that heard it, less nothing when it started
// past that moment (a window's start, or first moments lost), and later by
// as much as it started before it (the sound began within the window).
double HeardAt(const THeardStretch& found, const THeardSeek& seek)
{
    return found.At + std::max(0.0, seek.Target - found.From);
}

void SeekHeardAfterTheKey(benchmark::State& state, TSoundServerKind kind, TWay way)
{
    const std::string missing = MissingSoundServerPrograms(kind);
    if (!missing.empty()) {
        state.SkipWithError(("missing: " + missing).c_str());
        return;
    }
    const bool ours = way.ChildWay != nullptr;
    if (ours && qEnvironmentVariableIsEmpty("DISPLAY")) {
        state.SkipWithError("no X display: run it under tests/support/with-x-display.sh");
        return;
    }
    QTemporaryDir dir;
    const QString video = MakePlaceVideo(dir.path(), LessonSeconds, {{0, LessonSeconds}}, SeekBenchCues());
    if (video.isEmpty()) {
        state.SkipWithError("ffmpeg did not make the lesson");
        return;
    }
    const int count = way.Resume ? Resumes : Seeks;
    const QString program = ours ? QStringLiteral(PIBO_VIDEO_SEEK_CHILD) : QStringLiteral(PIBO_PLAIN_SEEK_CHILD);
    QStringList args = ours ? QStringList{video, QString::fromLatin1(way.ChildWay), QString::number(count),
                                          QStringLiteral("ask"), QStringLiteral("x")}
                            : QStringList{video, QString::number(count)};
    if (!ours && way.Resume)
        args << QStringLiteral("resume");
    // PIBO_BENCH_DESCRIBE=1: what was heard after each key, on the error output.
    const bool describe = qEnvironmentVariableIntValue("PIBO_BENCH_DESCRIBE") == 1;
    std::vector<double> delays;
    int seeks = 0;
    int lostStart = 0;
    int unheard = 0;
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
        std::vector<double> these;
        for (std::size_t i = 0; i < sought.size(); ++i) {
            THeardSeek seek = sought[i];
            const double next = i + 1 < sought.size() ? sought[i + 1].At : end;
            if (way.Resume) {
                // Where the sound stood still, as heard: the last moment of
                // the lesson heard before the key.
                const std::vector<THeardStretch> before = HeardBetween(heard.Pcm, seek.At - 1, seek.At);
                if (!before.empty())
                    seek.Target = before.back().To;
            }
            const std::vector<THeardStretch> stretches = HeardBetween(heard.Pcm, seek.At, next + 1);
            const THeardStretch* found = SeekHeard(stretches, seek, next);
            if (describe)
                std::fprintf(stderr, "%s %zu: to %.3f s at %.3f s: %s\n", ours ? way.ChildWay : "playbin", i + 1,
                             seek.Target, seek.At, DescribeStretches(stretches).c_str());
            if (!found)
                ++unheard;
            else if (std::abs(found->From - seek.Target) > FirstMomentSeconds)
                ++lostStart;
            else
                these.push_back(std::max(0.0, HeardAt(*found, seek) - seek.At));
        }
        seeks += static_cast<int>(sought.size());
        std::sort(these.begin(), these.end());
        state.SetIterationTime(these.empty() ? 0 : these[these.size() / 2]);
        delays.insert(delays.end(), these.begin(), these.end());
    }
    std::sort(delays.begin(), delays.end());
    const auto at = [&](double share) {
        return delays.empty() ? 0.0 : delays[std::min(delays.size() - 1, std::size_t(share * delays.size()))];
    };
    state.counters["seeks"] = seeks;
    state.counters["heard"] = static_cast<double>(delays.size());
    state.counters["lost_start"] = lostStart;
    state.counters["unheard"] = unheard;
    state.counters["median_ms"] = 1000 * at(0.5);
    state.counters["p90_ms"] = 1000 * at(0.9);
    state.counters["worst_ms"] = delays.empty() ? 0 : 1000 * delays.back();
    const std::pair<TSoundServerKind, bool> key{kind, way.Resume};
    if (!ours) {
        YardstickMedians()[key] = at(0.5);
    } else if (const auto found = YardstickMedians().find(key);
               found != YardstickMedians().end() && found->second > 0 && !delays.empty()) {
        state.counters["x_playbin"] = at(0.5) / found->second;
    }
}

// Each server's yardstick first: ours is set beside its median.
#define PIBO_SEEK_WAYS(Server, kind)                                                                          \
    BENCHMARK_CAPTURE(SeekHeardAfterTheKey, PlaybinSeekOn##Server, kind, (TWay{nullptr, false}))          \
        ->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);                                   \
    BENCHMARK_CAPTURE(SeekHeardAfterTheKey, AltXOn##Server, kind, (TWay{"altx", false}))                  \
        ->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);                                   \
    BENCHMARK_CAPTURE(SeekHeardAfterTheKey, AltZOn##Server, kind, (TWay{"altz", false}))                  \
        ->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);                                   \
    BENCHMARK_CAPTURE(SeekHeardAfterTheKey, TheSeekBarOn##Server, kind, (TWay{"bar", false}))             \
        ->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);                                   \
    BENCHMARK_CAPTURE(SeekHeardAfterTheKey, ASentenceOn##Server, kind, (TWay{"row", false}))              \
        ->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);                                   \
    BENCHMARK_CAPTURE(SeekHeardAfterTheKey, PlaybinResumeOn##Server, kind, (TWay{nullptr, true}))         \
        ->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);                                   \
    BENCHMARK_CAPTURE(SeekHeardAfterTheKey, ResumeOn##Server, kind, (TWay{"resume", true}))               \
        ->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond)

PIBO_SEEK_WAYS(PulseAudio, TSoundServerKind::PulseAudio);
PIBO_SEEK_WAYS(PipeWire, TSoundServerKind::PipeWire);

}  // namespace

int main(int argc, char** argv)
{
    // The benchmark's own window system is none; its children show on the
    // X display it was started on.
    const bool onX = !qEnvironmentVariableIsEmpty("DISPLAY");
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (onX)
        qputenv("QT_QPA_PLATFORM", "xcb");
    TAudioSystemGuard audio;
    return RunBenchmarks(argc, argv);
}
