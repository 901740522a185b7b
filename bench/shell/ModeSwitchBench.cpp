// Memory over mode switches in the main window on a video lesson, as the
// learner makes them: the lesson chosen in the courseware tree, then the mode
// buttons' actions one after the other (browse, single and free dictation,
// speaking, translation, the maker), each making the new screen, opening the
// lesson in it and freeing the screen before. The program's start-up steps
// that stay for its life (fonts, Qt's translations, the layouts' font) are
// taken first, as the program takes them.
// - BM_MainWindowVideoModeSwitches/play_ms:0|1000: a warm-up round through
//   the six modes (the fonts, sound devices and parts of the media back end
//   they load stay for the program's life), then 102 switches, ending on the
//   screen the readings began with (the browse screen); with
//   play_ms 1000 the lesson plays for a second in each screen. Counters, each
//   taken with the screen open and its events settled: rss_cold_MiB on the
//   very first screen, rss_first_MiB after the warm-up, rss_last_MiB after
//   the last switch, rss_growth_MiB between them (target: within 10),
//   rss_growth_per_switch_KiB, rss_highest_MiB; heap_in_use_growth_MiB, what
//   the program holds of the C library's heap more after the switches than
//   before (a leak shows here), and heap_arenas_growth_MiB, what the
//   allocator's arenas grew meanwhile (in use and free: fragments the
//   allocator keeps, not held by the program). PIBO_TRACE_RSS=1 prints the
//   sizes after every switch; PIBO_SWITCHES sets another number of switches
//   (a short run under a heap profiler). Run it under Xvfb
//   (QT_QPA_PLATFORM=xcb) as well as offscreen: a display brings in more of
//   the system's libraries.

#include "AudioDevice.h"
#include "DatabaseSchema.h"
#include "Graphics.h"
#include "PiboPictures.h"
#include "ProgramFolder.h"
#include "UDataInterface.h"
#include "UDataOperaterFun.h"
#include "UFrmMain.h"
#include "UPiboDataPack.h"
#include "UPiboVideoClass.h"
#include "UStudyScreen.h"
#include "UWebLinks.h"

#include "BenchSupport.h"
#include "ShellBenchSupport.h"

#include <QtCore/QDir>
#include <QtCore/QEventLoop>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtWidgets/QTreeWidget>

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int Modes = 6;
// 102 switches: 17 rounds through the six modes, so that the last reading is
// taken on the screen of the first.
const int Switches =
    qEnvironmentVariableIsSet("PIBO_SWITCHES") ? qEnvironmentVariableIntValue("PIBO_SWITCHES") : 17 * Modes;

const QString LessonName = QStringLiteral("lesson");

// The program folder with its database, and a video lesson in the library:
// twenty seconds of a moving test picture at 640 x 480 with a tone, a cue
// every two seconds, joined into a package.
bool MakeProgramFolder(const QString& root)
{
    if (!MakeProgramSkeleton(root))
        return false;
    const QString video = root + QStringLiteral("/media/lesson.avi");
    if (!RunTool(QStringLiteral("ffmpeg"),
                 {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=s=640x480:r=25:d=20", "-f", "lavfi", "-i",
                  "sine=frequency=440:duration=20", "-c:v", "mpeg4", "-q:v", "5", "-c:a", "libmp3lame", "-b:a", "64k",
                  video}))
        return false;
    TVideoLrcItems items;
    for (int i = 0; i < 10; ++i) {
        TVideoLrcItem item;
        item.StartTime = QStringLiteral("00:00:%1,000").arg(i * 2, 2, 10, QLatin1Char('0'));
        item.EndTime = QStringLiteral("00:00:%1,500").arg(i * 2 + 1, 2, 10, QLatin1Char('0'));
        item.English = QStringLiteral("This is sentence number %1 of the lesson.").arg(i + 1);
        item.China = QStringLiteral("这是课文的第%1句。").arg(i + 1);
        items.append(item);
    }
    const QString srt = root + QStringLiteral("/media/lesson.srt");
    if (!SaveSrtFile(items, srt))
        return false;
    if (!JoinPackFile(srt, video, root + QStringLiteral("/video/") + LessonName + QStringLiteral(".vpibo")))
        return false;
    SystemPara.UserInfo.UserName = QStringLiteral("bench");
    SystemPara.HotKeyF5 = 0xC101;
    SystemPara.HotKeyF8 = 0xC103;
    return true;
}

// The C library's heap: what the program holds (in use) and what the
// allocator keeps of its arenas (in use and free), in KiB.
struct THeap {
    long InUse = 0;
    long Arenas = 0;
};

THeap Heap()
{
    const struct mallinfo2 info = mallinfo2();
    return {long(info.uordblks / 1024 + info.hblkhd / 1024), long(info.arena / 1024)};
}

void BM_MainWindowVideoModeSwitches(benchmark::State& state)
{
    for (auto _ : state) {
        TFrmMain main;
        if (!ShowMainOnLesson(main, LessonName)) {
            state.SkipWithError("the lesson is not in the courseware tree");
            return;
        }
        long cold = 0;
        long first = 0;
        long last = 0;
        long peak = 0;
        THeap firstHeap;
        THeap lastHeap;
        for (int i = -Modes; i <= Switches; ++i) {
            const int mode = 1 + (i + Modes) % Modes;
            main.ModeButtonClick(mode);
            Settle();
            if (main.CurMode() != mode) {
                state.SkipWithError("the mode did not change");
                SetMainForm(nullptr);
                return;
            }
            // The lesson plays a while in the new screen (F8 in the study
            // screens, F5 in the maker), as the learner has it play.
            if (state.range(0) > 0) {
                main.WMHotKey(mode == 6 ? SystemPara.HotKeyF5 : SystemPara.HotKeyF8);
                QEventLoop loop;
                QTimer::singleShot(int(state.range(0)), &loop, &QEventLoop::quit);
                loop.exec();
                Settle();
            }
            const long now = ResidentKiB();
            const THeap heap = Heap();
            if (qEnvironmentVariableIsSet("PIBO_TRACE_RSS"))
                std::fprintf(stderr, "switch %d mode %d: %ld KiB resident, heap %ld KiB in use, %ld KiB in arenas\n", i,
                             mode, now, heap.InUse, heap.Arenas);
            if (i == -Modes)
                cold = now;
            if (i < 0)
                continue;
            if (i == 0) {
                first = now;
                firstHeap = heap;
            }
            last = now;
            lastHeap = heap;
            peak = std::max(peak, now);
        }
        SetMainForm(nullptr);
        state.counters["rss_cold_MiB"] = double(cold) / 1024;
        state.counters["rss_first_MiB"] = double(first) / 1024;
        state.counters["rss_last_MiB"] = double(last) / 1024;
        state.counters["rss_growth_MiB"] = double(last - first) / 1024;
        state.counters["rss_growth_per_switch_KiB"] = double(last - first) / Switches;
        state.counters["rss_highest_MiB"] = double(peak) / 1024;
        state.counters["heap_in_use_growth_MiB"] = double(lastHeap.InUse - firstHeap.InUse) / 1024;
        state.counters["heap_arenas_growth_MiB"] = double(lastHeap.Arenas - firstHeap.Arenas) / 1024;
    }
}
BENCHMARK(BM_MainWindowVideoModeSwitches)->ArgName("play_ms")->Arg(0)->Arg(1000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    return RunAsTheProgram(argc, argv, MakeProgramFolder);
}
