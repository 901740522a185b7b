// The audio courseware maker:
// - BM_FillEditor1000: the maker's editor filled from a subtitle of 1,000
//   sentences and laid out at its width, against BM_QTextDocument1000: a
//   QTextDocument of the same 1,000 paragraphs in the same font, laid out at
//   the same width. Target: at most 2x the reference.
// - BM_BackspaceJoin1000: Backspace at the start of a stamped line in the
//   middle of a 1,000-line lesson: the lines joined and the editor rebuilt.
//   Target: under 100 ms.
// - BM_SaveLesson30Min: saving a 30-minute lesson (the subtitle joined with
//   a WAV of about 30 MB, zipped, put in place), against BM_Zip6Body: the
//   zip tool at level 6 on the same joined body. Target: at most 1.2x.
// - BM_ReloadSubtitle16MiB: see there.

#include "BenchSupport.h"
#include "PiboPictures.h"
#include "ProgramFolder.h"
#include "ScrollBarStyle.h"
#include "TestAudioDevice.h"
#include "UCommonFun.h"
#include "UFrmWordMake.h"
#include "UPiboAudioPlay.h"
#include "UPiboDataPack.h"

#include "RichDocControls.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFileInfo>
#include <QtCore/QTimer>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtGui/QFont>
#include <QtGui/QWindow>
#include <QtGui/QKeyEvent>
#include <QtGui/QTextBlock>
#include <QtGui/QTextCursor>
#include <QtGui/QTextDocument>
#include <QtWidgets/QApplication>

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

namespace {

QString LineText(int i)
{
    return QStringLiteral("Sentence %1 of the lesson, where the teacher reads a line of about this length.").arg(i);
}

// A lesson in "temp/" of the program folder: a WAV of ms milliseconds (16-bit
// mono, 8000 Hz, a quiet tone with noise) and its ".plrc" of sentences.
QString WriteLesson(const QString& name, int ms, int sentences)
{
    const QString temp = ProgramFolder() + QStringLiteral("temp/");
    QDir().mkpath(temp);
    const QString wav = temp + name + QStringLiteral(".wav");
    const int rate = 8000;
    const qint64 frames = qint64(rate) * ms / 1000;
    QFile file(wav);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return {};
    file.write(PcmWaveHeader(1, rate, 16, std::uint32_t(frames * 2)));
    QByteArray block(2 * rate, '\0');
    std::uint32_t seed = 12345;
    for (qint64 done = 0; done < frames;) {
        const qint64 n = std::min<qint64>(rate, frames - done);
        for (qint64 i = 0; i < n; ++i) {
            seed = seed * 1103515245u + 12345u;
            const double tone = 3000.0 * std::sin(double(done + i) * 2 * M_PI * 220.0 / rate);
            const auto v = qint16(tone + double(int(seed >> 16) % 512 - 256));
            block[2 * i] = char(v & 0xFF);
            block[2 * i + 1] = char((v >> 8) & 0xFF);
        }
        file.write(block.constData(), n * 2);
        done += n;
    }
    file.close();
    QString plrc;
    const int step = ms / std::max(1, sentences);
    for (int i = 0; i < sentences; ++i)
        plrc += MSecToLrcTime(i * step) + QStringLiteral("\r\n") + LineText(i) + QStringLiteral("\r\n第%1句\r\n").arg(i + 1);
    QFile subtitle(temp + name + QStringLiteral(".plrc"));
    if (!subtitle.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return {};
    subtitle.write(plrc.toUtf8());
    return wav;
}

// A shown maker on a lesson.
std::unique_ptr<TFrmWordMake> ShowMaker(const QString& wav)
{
    auto maker = std::make_unique<TFrmWordMake>();
    maker->SetMediaFile(wav);
    maker->resize(900, 600);
    maker->show();
    // Exposed and painted once before anything is measured: a compositor
    // exposes a window when it has placed it, and the first paint of a
    // window readies fonts and Qt's paint threads (tens of ms).
    QElapsedTimer shown;
    shown.start();
    while (!(maker->windowHandle() && maker->windowHandle()->isExposed()) && shown.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    maker->repaint();
    QCoreApplication::processEvents();
    return maker;
}

void BM_FillEditor1000(benchmark::State& state)
{
    const QString wav = WriteLesson(QStringLiteral("fill"), 1000 * 1000, 1000);
    auto maker = ShowMaker(wav);
    for (auto _ : state) {
        maker->FillEditor();
        benchmark::DoNotOptimize(maker->rdeEdit->GetItemCount());
    }
    state.counters["lines"] = maker->rdeEdit->GetItemCount();
    state.counters["width"] = maker->rdeEdit->viewport()->width();
}

void BM_QTextDocument1000(benchmark::State& state)
{
    // The editor's text width in the maker shown as above.
    const QString wav = WriteLesson(QStringLiteral("reference"), 10 * 1000, 1);
    auto maker = ShowMaker(wav);
    const int width = maker->rdeEdit->viewport()->width() - 6;
    maker.reset();
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPointSize(10);
    font.setKerning(false);
    QTextBlockFormat spaced;
    spaced.setBottomMargin(10);
    spaced.setNonBreakableLines(true);
    double height = 0;
    for (auto _ : state) {
        QTextDocument text;
        text.setDefaultFont(font);
        text.setTextWidth(width);
        QTextCursor cursor(&text);
        cursor.setBlockFormat(spaced);
        for (int i = 0; i < 1000; ++i) {
            if (i > 0)
                cursor.insertBlock(spaced);
            cursor.insertText(LineText(i));
        }
        height = text.size().height();
        benchmark::DoNotOptimize(height);
    }
    state.counters["height"] = height;
    state.counters["width"] = width;
}

void BM_BackspaceJoin1000(benchmark::State& state)
{
    const QString wav = WriteLesson(QStringLiteral("join"), 1000 * 1000, 1000);
    auto maker = ShowMaker(wav);
    TRichDocEdit* edit = maker->rdeEdit;
    edit->setFocus();
    for (auto _ : state) {
        state.PauseTiming();
        maker->FillEditor();
        edit->SetSelectionBounds(500, 1, 500, 1);
        state.ResumeTiming();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
        QApplication::sendEvent(edit, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Backspace, Qt::NoModifier);
        QApplication::sendEvent(edit, &release);
        benchmark::DoNotOptimize(edit->GetItemCount());
    }
    if (edit->GetItemText(499) != (LineText(499) + LineText(500)).toLatin1())
        state.SkipWithError("the lines were not joined");
    state.counters["lines"] = edit->GetItemCount();
}

// The joined body of the 30-minute lesson, for the reference.
QString JoinedBody()
{
    const QString temp = ProgramFolder() + QStringLiteral("temp/");
    const QString body = temp + QStringLiteral("body/long30.pibo");
    if (!QFile::exists(body)) {
        QDir().mkpath(temp + QStringLiteral("body"));
        JoinPackFile(temp + QStringLiteral("long30.plrc"), temp + QStringLiteral("long30.wav"), body);
    }
    return body;
}

void BM_SaveLesson30Min(benchmark::State& state)
{
    const QString wav = WriteLesson(QStringLiteral("long30"), 30 * 60 * 1000, 400);
    auto maker = ShowMaker(wav);
    QDir().mkpath(ProgramFolder() + QStringLiteral("audio/bench"));
    const QString package = ProgramFolder() + QStringLiteral("audio/bench/long30.pibo");
    for (auto _ : state) {
        if (!maker->MakePackage(package)) {
            state.SkipWithError("the save failed");
            break;
        }
    }
    state.counters["wavMB"] = double(QFileInfo(wav).size()) / 1e6;
    state.counters["packageMB"] = double(QFileInfo(package).size()) / 1e6;
}

void BM_Zip6Body(benchmark::State& state)
{
    WriteLesson(QStringLiteral("long30"), 30 * 60 * 1000, 400);
    const QString body = JoinedBody();
    const QString zip = body + QStringLiteral(".zip");
    for (auto _ : state) {
        QFile::remove(zip);
        if (!RunTool(QStringLiteral("zip"), {QStringLiteral("-q"), QStringLiteral("-6"), QStringLiteral("-j"), zip, body})) {
            state.SkipWithError("zip failed");
            break;
        }
    }
    state.counters["packageMB"] = double(QFileInfo(zip).size()) / 1e6;
}

// The lesson's own subtitle of just under 16 MiB (the most a subtitle may
// be) taken again, as the subtitle button's load does after taking the file,
// and the editor filled from it once more: the time to the filled editor,
// the share of it filling the editor (its steps and the window's events
// between them), and the longest a ping of the window waited meanwhile
// (longest_ping_ms) beside a bare Qt window's in the same run
// (bare_window_ping_ms; target: within 100 ms and 2x the bare window's).
void BM_ReloadSubtitle16MiB(benchmark::State& state)
{
    constexpr int Sentences = 150000;
    const QString wav = WriteLesson(QStringLiteral("big"), 1000 * 1000, Sentences);
    const qint64 bytes = QFileInfo(ChangeFileExt(wav, QStringLiteral(".plrc"))).size();
    if (bytes >= MaxSubtitleFileSize) {
        state.SkipWithError("the subtitle came out too large");
        return;
    }
    auto maker = ShowMaker(wav);
    double fill = 0;
    for (auto _ : state) {
        TWindowPings pings;
        maker->ReloadSubtitle();
        QElapsedTimer filling;
        filling.start();
        maker->FillEditor();
        fill = filling.nsecsElapsed() / 1e6;
        TWindowPings::Count(state, pings.Stop());
    }
    state.counters["lines"] = maker->rdeEdit->GetItemCount();
    state.counters["MiB"] = double(bytes) / (1 << 20);
    state.counters["fill_editor_ms"] = fill;
}

}  // namespace

BENCHMARK(BM_ReloadSubtitle16MiB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_FillEditor1000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_QTextDocument1000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BackspaceJoin1000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SaveLesson30Min)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Zip6Body)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // A program folder of the benchmark's own.
    QTemporaryDir folder;
    if (qEnvironmentVariableIsEmpty("PIBO_PROGRAM_FOLDER"))
        qputenv("PIBO_PROGRAM_FOLDER", folder.path().toUtf8() + '/');
    QApplication app(argc, argv);
    TAudioSystemGuard audioGuard;
    TTestAudioSystem audio(1);
    SetAudioSystem(&audio);
    RegisterPiboPictures();
    UseScrollBarStyle();
    const int result = RunBenchmarks(argc, argv);
    SetAudioSystem(nullptr);
    return result;
}
