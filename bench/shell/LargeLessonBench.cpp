// An audio lesson with a subtitle of many sentences, opened in the main
// window as the learner opens it: chosen in the courseware tree, then the
// study screens' mode buttons one after the other, each making its screen,
// opening the package in it and freeing the screen before.
// - BM_LargeLessonModeSwitches/sentences: a package whose subtitle is just
//   under 16 MiB (143,000 sentences of a line each in English and Chinese),
//   or one of 15 MiB in 550,000 short sentences, opened in 浏览背诵, 单句听写,
//   口语模仿 and 浏览背诵 again. Counters: the longest a ping of the window
//   waited over each switch (longest_ping_ms) beside a bare Qt window's in
//   the same run (bare_window_ping_ms; target: within 100 ms and 2x the bare
//   window's); the resident memory before the first opening
//   (rss_baseline_MiB), its highest growth over it while the first screen
//   opens the lesson (rss_first_peak_growth_MiB, target: within 256 MiB) and
//   through the switches (rss_peak_growth_MiB: the screen before is freed
//   once the next has opened), and its growth once the last screen has
//   settled (rss_growth_last_MiB, target: what one screen holds, not more
//   with every switch).

#include "AudioDevice.h"
#include "DatabaseSchema.h"
#include "Graphics.h"
#include "PiboPictures.h"
#include "ProgramFolder.h"
#include "TestAudioDevice.h"
#include "UCommonFun.h"
#include "UDataInterface.h"
#include "UDataOperaterFun.h"
#include "UFrmMain.h"
#include "UPiboDataPack.h"
#include "UStudyScreen.h"
#include "UWebLinks.h"

#include "AnsiText.h"
#include "BenchSupport.h"
#include "ShellBenchSupport.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtWidgets/QTreeWidget>

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <cstdio>

namespace {

QString GRoot;

// The package audio/<name>.pibo: a silent WAV as long as its subtitle's
// sentences, one every 10 ms, long ones (English and Chinese of a line
// each) or short ones; as many as stay under bytes of subtitle.
int MakePackage(const QString& name, bool shortSentences, qint64 bytes)
{
    const QString media = GRoot + QStringLiteral("/media/");
    QByteArray plrc;
    int count = 0;
    for (;; ++count) {
        const QString english = shortSentences
                                    ? QStringLiteral("Go on, %1.").arg(count % 1000)
                                    : QStringLiteral("Sentence %1 of a long lesson, read out at an even pace by the "
                                                     "teacher.")
                                          .arg(count + 1);
        const QString china = shortSentences ? QStringLiteral("好") : QStringLiteral("第%1句，老师读得不快不慢。").arg(count + 1);
        const QByteArray sentence = StringToAnsi(MSecToLrcTime(qint64(count) * 10) + QStringLiteral("\r\n") + english +
                                                 QStringLiteral("\r\n") + china + QStringLiteral("\r\n"));
        if (plrc.size() + sentence.size() >= bytes)
            break;
        plrc += sentence;
    }
    QFile subtitle(media + name + QStringLiteral(".plrc"));
    if (!subtitle.open(QIODevice::WriteOnly) || subtitle.write(plrc) != plrc.size())
        return 0;
    subtitle.close();
    const int rate = 2000;
    const qint64 frames = (qint64(count) * 10 + 1000) * rate / 1000;
    QFile wav(media + name + QStringLiteral(".wav"));
    if (!wav.open(QIODevice::WriteOnly))
        return 0;
    wav.write(PcmWaveHeader(1, rate, 16, quint32(frames * 2)));
    wav.write(QByteArray(qsizetype(frames * 2), '\0'));
    wav.close();
    const QString package = GRoot + QStringLiteral("/audio/") + name + QStringLiteral(".pibo");
    if (!JoinPackFile(subtitle.fileName(), wav.fileName(), package) || !ZipInPlace(package))
        return 0;
    return count;
}

bool MakeProgramFolder(const QString& root)
{
    GRoot = root;
    if (!MakeProgramSkeleton(root))
        return false;
    SystemPara.UserInfo.UserName = QStringLiteral("bench");
    return true;
}

void BM_LargeLessonModeSwitches(benchmark::State& state)
{
    const bool shortSentences = state.range(0) > 200000;
    const QString name = shortSentences ? QStringLiteral("many") : QStringLiteral("large");
    const int count = MakePackage(name, shortSentences, shortSentences ? 15 * 1024 * 1024 : MaxSubtitleFileSize);
    if (count == 0) {
        state.SkipWithError("the package could not be made");
        return;
    }
    TTestAudioSystem system(1);
    SetAudioSystem(&system);
    for (auto _ : state) {
        TFrmMain main;
        if (!ShowMainOnLesson(main, name)) {
            state.SkipWithError("the lesson is not in the courseware tree");
            break;
        }
        Settle();
        const long baseline = ResidentKiB();
        long peak = baseline;
        long last = baseline;
        long first = -1;
        for (const int mode : {1, 2, 4, 1}) {
            TWindowPings pings;
            QTimer sample;
            QObject::connect(&sample, &QTimer::timeout, [&] { peak = std::max(peak, ResidentKiB()); });
            sample.start(20);
            main.ModeButtonClick(mode);
            Settle();
            sample.stop();
            TWindowPings::Count(state, pings.Stop());
            if (main.CurMode() != mode) {
                state.SkipWithError("the mode did not change");
                break;
            }
            last = ResidentKiB();
            peak = std::max(peak, last);
            if (first < 0)
                first = peak;
            if (qEnvironmentVariableIsSet("PIBO_TRACE_RSS"))
                std::fprintf(stderr, "mode %d: %ld KiB resident, heap in use %ld KiB, arenas %ld KiB, mmapped %ld KiB\n", mode, last,
                             long(mallinfo2().uordblks / 1024), long(mallinfo2().arena / 1024), long(mallinfo2().hblkhd / 1024));
        }
        SetMainForm(nullptr);
        state.counters["sentences"] = count;
        state.counters["rss_baseline_MiB"] = double(baseline) / 1024;
        state.counters["rss_first_peak_growth_MiB"] = double(first - baseline) / 1024;
        state.counters["rss_peak_growth_MiB"] = double(peak - baseline) / 1024;
        state.counters["rss_growth_last_MiB"] = double(last - baseline) / 1024;
    }
    SetAudioSystem(nullptr);
}
BENCHMARK(BM_LargeLessonModeSwitches)
    ->ArgName("sentences")
    ->Arg(143000)
    ->Arg(550000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    return RunAsTheProgram(argc, argv, MakeProgramFolder);
}
