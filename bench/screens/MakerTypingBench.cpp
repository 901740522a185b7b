// Key to screen in the courseware makers: 1,000 keys typed into a 200-line
// lesson, one due every 15 ms as a quick typist sends them. A key is on the
// screen at the end of the last repaint of the editor before the next key
// begins (of the first one after, when there was none): the repaint that
// shows everything the key did. Each key is measured from the moment it was
// due, so that keys which arrive while the program is busy count their wait.
// The keys go through the event queue as the window system's do; they type
// words at the ends of lines, with Down and End between the lines.
// - BM_AudioMakerTyping/playing:0|1 and BM_VideoMakerTyping/playing:0|1: the
//   audio and the video maker, with the lesson stopped or playing (the video
//   shown, the play time and the seek bar moving). Counters: p50_ms, p99_ms
//   and max_ms of key to screen (targets: median at most 2, p99 at most 16),
//   paints_per_key (the editor's paint events per key: 1 when each key is
//   painted once after its work).
// Sound goes to the system's sound server (a null sink does).

#include "AudioDevice.h"
#include "BenchSupport.h"
#include "MemoryArenas.h"
#include "PiboPictures.h"
#include "ProgramFolder.h"
#include "ScrollBarStyle.h"
#include "UCommonFun.h"
#include "UFrmVWordMake.h"
#include "UFrmWordMake.h"
#include "UPiboAudioPlay.h"
#include "UPiboVideoClass.h"

#include "RichDocControls.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QEventLoop>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QApplication>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {

constexpr int Lines = 200;
constexpr int Keys = 1000;
constexpr int KeyIntervalMs = 15;
constexpr int FirstLine = 80;

QString LineText(int i)
{
    return QStringLiteral("Sentence %1 of the lesson, where the teacher reads a line").arg(i);
}

// What the probe watches: the keys as their handling begins and the
// repaints of the editor. A key is on the screen at the end of the last
// repaint of the editor before the next key begins (the one after it, when
// there was none): the repaint that shows everything the key did, whether it
// was made while the key was handled or after.
struct TKeyProbe {
    QWidget* Editor = nullptr;
    std::vector<qint64> Due;        // when each key was due (ns on Clock)
    std::vector<qint64> LastPaint;  // the end of its last repaint so far, -1 none
    std::vector<double> Latency;    // key to screen, ms, of the keys settled
    int Started = 0;                // key presses begun so far
    int Paints = 0;                 // paint events of the editor
    bool Painted = false;           // the editor painted in the current repaint
    QElapsedTimer Clock;

    // The keys before the one beginning now are settled as far as they
    // have been painted.
    void Settle(bool all)
    {
        for (size_t k = Latency.size(); k < size_t(Started) && (all || LastPaint[k] >= 0); ++k)
            Latency.push_back(LastPaint[k] < 0 ? -1 : double(LastPaint[k] - Due[k]) / 1e6);
    }
};

TKeyProbe* GProbe = nullptr;

// Sees every event: a key press to the editor as it begins, the editor's
// paint, the end of a repaint of its window.
class TProbeApplication final : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override
    {
        TKeyProbe* probe = GProbe;
        if (!probe || !probe->Editor)
            return QApplication::notify(receiver, event);
        const QEvent::Type type = event->type();
        if (type == QEvent::KeyPress && receiver == probe->Editor && probe->Started < int(probe->Due.size())) {
            probe->Settle(false);
            ++probe->Started;
        }
        const bool result = QApplication::notify(receiver, event);
        if (type == QEvent::Paint && receiver == static_cast<TRichDocEdit*>(probe->Editor)->viewport()) {
            ++probe->Paints;
            probe->Painted = true;
        } else if (type == QEvent::UpdateRequest && receiver == probe->Editor->window() && probe->Painted) {
            probe->Painted = false;
            const qint64 now = probe->Clock.nsecsElapsed();
            for (size_t k = probe->Latency.size(); k < size_t(probe->Started); ++k)
                probe->LastPaint[k] = now;
        }
        return result;
    }
};

// The keys typed: on each line from FirstLine on, Down and End, then words.
std::vector<std::pair<int, QString>> KeyScript()
{
    const QString words = QStringLiteral(" and the class reads it");
    std::vector<std::pair<int, QString>> keys;
    while (int(keys.size()) < Keys) {
        keys.emplace_back(Qt::Key_Down, QString());
        keys.emplace_back(Qt::Key_End, QString());
        for (const QChar c : words) {
            if (int(keys.size()) >= Keys)
                break;
            const int key = c == u' ' ? Qt::Key_Space : Qt::Key_A + (c.unicode() - u'a');
            keys.emplace_back(key, QString(c));
        }
    }
    keys.resize(Keys);
    return keys;
}

double Percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t i = std::min(values.size() - 1, size_t(std::ceil(p * double(values.size()))) - 1);
    return values[i];
}

void Wait(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Types the script into the editor, each key posted when it is due, and
// reports key to screen.
void TypeAndReport(benchmark::State& state, TRichDocEdit* editor)
{
    const auto script = KeyScript();
    TKeyProbe probe;
    probe.Editor = editor;
    probe.Due.reserve(script.size());
    probe.LastPaint.assign(script.size(), -1);
    probe.Latency.reserve(script.size());
    editor->setFocus();
    editor->SetSelectionBounds(FirstLine, 1, FirstLine, 1);
    Wait(200);
    GProbe = &probe;
    probe.Clock.start();
    QEventLoop loop;
    QTimer sender;
    sender.setSingleShot(true);
    sender.setTimerType(Qt::PreciseTimer);
    size_t next = 0;
    QObject::connect(&sender, &QTimer::timeout, [&] {
        // Every key due by now is sent, as a typist's keys queue up while
        // the program is busy.
        const qint64 now = probe.Clock.nsecsElapsed();
        while (next < script.size() && qint64(next) * KeyIntervalMs * 1000000 <= now) {
            const auto& [key, text] = script[next];
            probe.Due.push_back(qint64(next) * KeyIntervalMs * 1000000);
            QCoreApplication::postEvent(editor, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier, text));
            QCoreApplication::postEvent(editor, new QKeyEvent(QEvent::KeyRelease, key, Qt::NoModifier, text));
            ++next;
        }
        if (next < script.size())
            sender.start(int(std::max<qint64>(0, (qint64(next) * KeyIntervalMs * 1000000 - now) / 1000000)));
    });
    // Done once the last key has been painted and nothing more came for
    // a while.
    QTimer check;
    qint64 lastSeen = -1;
    int quiet = 0;
    QObject::connect(&check, &QTimer::timeout, [&] {
        const qint64 last = probe.LastPaint.back();
        quiet = last >= 0 && last == lastSeen ? quiet + 1 : 0;
        lastSeen = last;
        if (quiet >= 4 || probe.Clock.elapsed() > qint64(script.size()) * KeyIntervalMs + 30000)
            loop.quit();
    });
    check.start(50);
    sender.start(0);
    loop.exec();
    GProbe = nullptr;
    probe.Settle(true);
    if (probe.Started < int(script.size()) ||
        std::any_of(probe.Latency.begin(), probe.Latency.end(), [](double ms) { return ms < 0; })) {
        state.SkipWithError("not every key reached the screen");
        return;
    }
    state.counters["p50_ms"] = Percentile(probe.Latency, 0.5);
    state.counters["p99_ms"] = Percentile(probe.Latency, 0.99);
    state.counters["max_ms"] = Percentile(probe.Latency, 1.0);
    state.counters["paints_per_key"] = double(probe.Paints) / double(script.size());
}

// A 16-bit mono WAV of the lesson in "temp/", 3 s a line, and its ".plrc".
QString WriteAudioLesson()
{
    const QString temp = ProgramFolder() + QStringLiteral("temp/");
    QDir().mkpath(temp);
    const QString wav = temp + QStringLiteral("typing.wav");
    const int rate = 8000;
    const qint64 frames = qint64(rate) * 3 * Lines;
    QFile file(wav);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return {};
    file.write(PcmWaveHeader(1, rate, 16, std::uint32_t(frames * 2)));
    QByteArray block(2 * rate, '\0');
    for (qint64 done = 0; done < frames;) {
        const qint64 n = std::min<qint64>(rate, frames - done);
        for (qint64 i = 0; i < n; ++i) {
            const auto v = qint16(3000.0 * std::sin(double(done + i) * 2 * M_PI * 220.0 / rate));
            block[2 * i] = char(v & 0xFF);
            block[2 * i + 1] = char((v >> 8) & 0xFF);
        }
        file.write(block.constData(), n * 2);
        done += n;
    }
    file.close();
    QString plrc;
    for (int i = 0; i < Lines; ++i)
        plrc += MSecToLrcTime(i * 3000) + QStringLiteral("\r\n") + LineText(i) + QStringLiteral("\r\n第%1句\r\n").arg(i + 1);
    QFile subtitle(temp + QStringLiteral("typing.plrc"));
    if (!subtitle.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return {};
    subtitle.write(plrc.toUtf8());
    return wav;
}

// Forty seconds of a moving test picture at 640 x 480 and 25 frames a second
// with a tone, in "temp/", and its ".srt" of 200 cues.
QString WriteVideoLesson()
{
    const QString temp = ProgramFolder() + QStringLiteral("temp/");
    QDir().mkpath(temp);
    const QString video = temp + QStringLiteral("typing.avi");
    if (!QFile::exists(video) &&
        !RunTool(QStringLiteral("ffmpeg"),
                 {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=s=640x480:r=25:d=40", "-f", "lavfi", "-i",
                  "sine=frequency=440:duration=40", "-c:v", "mpeg4", "-q:v", "5", "-c:a", "libmp3lame", "-b:a",
                  "64k", video}))
        return {};
    TVideoLrcItems items;
    for (int i = 0; i < Lines; ++i) {
        TVideoLrcItem item;
        item.StartTime = MSecToSrtTime(i * 200);
        item.EndTime = MSecToSrtTime(i * 200 + 150);
        item.English = LineText(i);
        item.China = QStringLiteral("第%1句").arg(i + 1);
        items.append(item);
    }
    if (!SaveSrtFile(items, temp + QStringLiteral("typing.srt")))
        return {};
    return video;
}

template <class TMaker>
std::unique_ptr<TMaker> ShowMaker(const QString& media)
{
    auto maker = std::make_unique<TMaker>();
    maker->SetMediaFile(media);
    maker->resize(1000, 700);
    maker->show();
    maker->activateWindow();
    Wait(300);
    return maker;
}

// Types into a maker of the lesson, with its media stopped or playing
// (playing() tells whether the play button got it going).
template <class TMaker, class TPlaying>
void MakerTyping(benchmark::State& state, const QString& media, TPlaying playing, const char* notPlaying)
{
    for (auto _ : state) {
        auto maker = ShowMaker<TMaker>(media);
        if (maker->rdeEdit->GetItemCount() != Lines) {
            state.SkipWithError("the lesson was not loaded");
            return;
        }
        if (state.range(0)) {
            maker->psbPlayClick();
            Wait(500);
            if (!playing(*maker)) {
                state.SkipWithError(notPlaying);
                return;
            }
        }
        TypeAndReport(state, maker->rdeEdit);
        if (state.range(0))
            maker->psbStopClick();
    }
}

void BM_AudioMakerTyping(benchmark::State& state)
{
    MakerTyping<TFrmWordMake>(
        state, WriteAudioLesson(), [](TFrmWordMake& maker) { return maker.Player()->IsPlaying(); },
        "the lesson does not play");
}
BENCHMARK(BM_AudioMakerTyping)->ArgName("playing")->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_VideoMakerTyping(benchmark::State& state)
{
    const QString video = WriteVideoLesson();
    if (video.isEmpty()) {
        state.SkipWithError("ffmpeg could not make the video");
        return;
    }
    MakerTyping<TFrmVWordMake>(
        state, video, [](TFrmVWordMake& maker) { return maker.Player()->VideoPlayState() == vpsPlay; },
        "the video does not play");
}
BENCHMARK(BM_VideoMakerTyping)->ArgName("playing")->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir folder;
    if (qEnvironmentVariableIsEmpty("PIBO_PROGRAM_FOLDER"))
        qputenv("PIBO_PROGRAM_FOLDER", folder.path().toUtf8() + '/');
    LimitMemoryArenas();
    TProbeApplication app(argc, argv);
    TAudioSystemGuard audio;
    RegisterPiboPictures();
    UseScrollBarStyle();
    return RunBenchmarks(argc, argv);
}
