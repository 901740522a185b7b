// The processor time of a minute of a video lesson's playback: our player
// (video_play_child: the sentence-based video player, its picture shown in
// its window of 400 x 358) beside ffplay on the same file, each the whole
// process's user and system time from its start to its end, its sound on a
// private PulseAudio server's null sink. The lesson: 640 x 480 at 25 frames
// a second (MPEG-4), MP3 stereo of 44.1 kHz at 128 kb/s, in AVI, as the
// video lessons are.
//
// - Ffplay/Shown: ffplay with its picture shown on the X display, at
//   400 x 300 (SDL's software renderer: what a display without a graphics
//   driver gives each), against Ours/Shown: our player on the same display
//   (Qt's xcb).
// - Ffplay/NoDisplay: `ffplay -nodisp`, which decodes no picture at all,
//   against Ours/Offscreen: our player drawing into Qt's offscreen window.
//
// Counters: cpu_s (user + system), user_s, sys_s, and x_ffplay, ours
// against ffplay's cpu_s of the same kind in the same run (ffplay runs
// first). PIBO_BENCH_PLAY_MS sets another length than 60 s. Run it on an X
// display (tests/support/with-x-display.sh build/bench-bin/video_play_cpu_bench);
// beside busy loops for the figures under load. Figures: README.md.

#include "AudioDevice.h"
#include "BenchSupport.h"
#include "SoundServers.h"

#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QApplication>

#include <string>

#include <sys/resource.h>

namespace {

QString GLesson;
int GPlayMs = 60000;
double GFfplayCpu[2] = {0, 0};  // by shown

bool MakeLesson(const QString& folder)
{
    GLesson = folder + QStringLiteral("/lesson.avi");
    const QString seconds = QString::number(GPlayMs / 1000 + 3);
    return RunTool(QStringLiteral("ffmpeg"),
                   {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=s=640x480:r=25:d=" + seconds, "-f", "lavfi",
                    "-i", "sine=frequency=440:sample_rate=44100:duration=" + seconds, "-ac", "2", "-c:v", "mpeg4",
                    "-q:v", "5", "-c:a", "libmp3lame", "-b:a", "128k", GLesson});
}

// user and system seconds of the children waited for.
void ChildrenSeconds(double& user, double& sys)
{
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    user = static_cast<double>(usage.ru_utime.tv_sec) + static_cast<double>(usage.ru_utime.tv_usec) / 1e6;
    sys = static_cast<double>(usage.ru_stime.tv_sec) + static_cast<double>(usage.ru_stime.tv_usec) / 1e6;
}

void MinuteOfPlayback(benchmark::State& state, bool ours, bool shown)
{
    if (shown && qEnvironmentVariableIsEmpty("DISPLAY")) {
        state.SkipWithError("no X display: run it under tests/support/with-x-display.sh");
        return;
    }
    TPrivateSoundServer server(TSoundServerKind::PulseAudio);
    if (!server.Ready() || !server.LoadDefaultNullSink(QStringLiteral("speakers"))) {
        state.SkipWithError("the private PulseAudio server did not start");
        return;
    }
    double user = 0;
    double sys = 0;
    for (auto _ : state) {
        // The server's own processes end after the play: only the player's
        // time is among the children's counted here.
        TServerChild child(server);
        QProcessEnvironment env = child.processEnvironment();
        QString program;
        QStringList args;
        if (ours) {
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), shown ? QStringLiteral("xcb") : QStringLiteral("offscreen"));
            program = QStringLiteral(PIBO_VIDEO_PLAY_CHILD);
            args = {GLesson, QStringLiteral("play"), QStringLiteral("wait:%1").arg(GPlayMs)};
        } else {
            env.insert(QStringLiteral("SDL_AUDIODRIVER"), QStringLiteral("pulseaudio"));
            env.insert(QStringLiteral("SDL_RENDER_DRIVER"), QStringLiteral("software"));
            program = QStringLiteral("ffplay");
            args = {QStringLiteral("-autoexit"), QStringLiteral("-loglevel"), QStringLiteral("quiet"),
                    QStringLiteral("-t"), QString::number(GPlayMs / 1000.0)};
            if (shown)
                args << QStringLiteral("-x") << QStringLiteral("400") << QStringLiteral("-y") << QStringLiteral("300");
            else
                args << QStringLiteral("-nodisp");
            args << GLesson;
        }
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.setStandardOutputFile(QProcess::nullDevice());
        double user0 = 0;
        double sys0 = 0;
        ChildrenSeconds(user0, sys0);
        child.start(program, args);
        if (!child.waitForStarted(60000) || !child.waitForFinished(GPlayMs + 120000) ||
            child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
            state.SkipWithError((program.toStdString() + " failed").c_str());
            return;
        }
        ChildrenSeconds(user, sys);
        user -= user0;
        sys -= sys0;
    }
    state.counters["cpu_s"] = user + sys;
    state.counters["user_s"] = user;
    state.counters["sys_s"] = sys;
    state.counters["played_s"] = GPlayMs / 1000.0;
    if (!ours)
        GFfplayCpu[shown ? 1 : 0] = user + sys;
    else if (GFfplayCpu[shown ? 1 : 0] > 0)
        state.counters["x_ffplay"] = (user + sys) / GFfplayCpu[shown ? 1 : 0];
}

BENCHMARK_CAPTURE(MinuteOfPlayback, Ffplay/NoDisplay, false, false)
    ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK_CAPTURE(MinuteOfPlayback, Ours/Offscreen, true, false)
    ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK_CAPTURE(MinuteOfPlayback, Ffplay/Shown, false, true)
    ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK_CAPTURE(MinuteOfPlayback, Ours/Shown, true, true)
    ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TAudioSystemGuard audio;
    if (const int ms = qEnvironmentVariableIntValue("PIBO_BENCH_PLAY_MS"); ms > 0)
        GPlayMs = ms;
    QTemporaryDir dir;
    if (!dir.isValid() || !MakeLesson(dir.path()))
        return 1;
    return RunBenchmarks(argc, argv);
}
