// The study records window, on databases in temporary program folders and
// the test audio device:
// - BM_Sqlite3FourQueries/N: the sqlite3 program running the window's four
//   queries on a database of N records, the output thrown away: what the
//   load is measured against.
// - BM_OpenWindow/N: the window opened on the same database until every
//   page's rows are in, then freed. Counters: the ratio to sqlite3's time
//   (target: at most 2), the longest the event loop was held by one step and
//   by the window's show (the window shows at once and answers while the
//   rows come), the bytes a row of the grids costs against the bytes of its
//   texts (target: a small multiple), the time the window takes to free,
//   the resident memory it grew by at its peak and what of it the process
//   still held once the window was freed (target: a few MiB), and the
//   longest a ping of the window waited from its show to the end
//   (longest_ping_ms; the opening itself is show_ms) beside a bare Qt
//   window's in the same run, pinged from its own show (bare_window_ping_ms;
//   target: within 100 ms and 2x the bare window's), and apart from them the
//   same over the window's freeing (close_longest_ping_ms,
//   close_bare_window_ping_ms).
//   The records have the shape the program writes: four users, the learner
//   55 %; 45 % translation, 35 % speaking, 18 % dictation and 2 % saved
//   sentences with their clip.
// - BM_WaveClickToFirstBuffer: a click on the wave icon of a sentence with a
//   10 s MP3 clip, until the first buffer reaches the output device. Target:
//   under 200 ms.
#include "AudioDevice.h"
#include "AudioPipeDXAudio.h"
#include "OffWindowThread.h"
#include "DatabaseSchema.h"
#include "ProgramFolder.h"
#include "ScrollBarStyle.h"
#include "TestAudioDevice.h"
#include "UAudioConverters.h"
#include "UDataInterface.h"
#include "UDataOperaterFun.h"
#include "UFrmStudyRecord.h"
#include "UPiboComponent.h"
#include "UPiboStringGrid.h"

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtCore/QtEndian>
#include <QtGui/QMouseEvent>
#include <QtSql/QSqlDatabase>
#include <QtSql/QSqlQuery>
#include <QtWidgets/QApplication>

#include "BenchSupport.h"
#include "PiboPictures.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <vector>

namespace {

const QString User = QStringLiteral("O'Brien 小明");
// The folder of the wave click's one sentence.
QString WaveFolder;
const QString OtherUsers[] = {QStringLiteral("张伟"), QStringLiteral("li.na"), QStringLiteral("Wang Fang")};

// The sqlite3 program's form of the window's four queries.
QString FourQueries()
{
    QString name = User;
    name.replace(u'\'', QStringLiteral("''"));
    const QString where = QStringLiteral(" where name='%1' ").arg(name);
    return QStringLiteral("select id, dictatetime, costtime, accuracy, kejianname from singledictaterecord") + where +
           QStringLiteral("order by dictatetime desc;\n") +
           QStringLiteral("select id, recordtime, recordfilesize, costtime, content from studyspeakrecord") + where +
           QStringLiteral("order by recordtime desc;\n") +
           QStringLiteral("select id, wordcount, movecount, accuracy, sentence, endtime, kejianname, costtime from "
                          "transferrecord") +
           where + QStringLiteral("order by endtime desc;\n") +
           QStringLiteral("select id, english, china from sentencelist") + where + QStringLiteral("order by id;\n");
}

// Makes the program folder of a database of records: N records in the
// shape the program writes them, times a minute apart over the years.
bool MakeRecords(const QString& folder, int records)
{
    QDir().mkpath(folder + QStringLiteral("/temp"));
    QString error;
    if (!CreateDatabaseFromSchema(QStringLiteral(PIBO_SCHEMA_FILE), folder + QStringLiteral("/data/data.db"), &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return false;
    }
    SetProgramFolder(folder + u'/');
    if (!DataInterface->Connect())
        return false;
    QSqlDatabase db = DataInterface->Connection();
    if (!db.transaction())
        return false;
    QSqlQuery transfer(db), speak(db), dictation(db), sentence(db);
    transfer.prepare(QStringLiteral("insert into transferrecord (name, wordcount, movecount, accuracy, sentence, "
                                    "endtime, costtime, kejianname) values (?, ?, ?, ?, ?, ?, ?, ?)"));
    speak.prepare(QStringLiteral("insert into studyspeakrecord (name, recordtime, costtime, recordfilesize, content) "
                                 "values (?, ?, ?, ?, ?)"));
    dictation.prepare(QStringLiteral("insert into singledictaterecord (name, accuracy, kejianname, dictatetime, "
                                     "costtime) values (?, ?, ?, ?, ?)"));
    sentence.prepare(QStringLiteral("insert into sentencelist (name, filename, english, china, operatetime, mp3file) "
                                    "values (?, ?, ?, ?, ?, ?)"));
    static const char* const english[] = {
        "I like autumn best, because the air is cool and the sky is clear.",
        "Spring is the season when the trees turn green.",
        "We went to the seaside last summer and swam every day.",
        "Winter here is long and cold, but the snow is beautiful.",
    };
    static const char* const china[] = {"我最喜欢秋天，因为空气凉爽，天空晴朗。", "春天是树木变绿的季节。",
                                        "去年夏天我们去了海边，每天都游泳。", "这里的冬天又长又冷，但雪很美。"};
    QByteArray clip(8 * 1024, '\0');
    for (int i = 0; i < clip.size(); ++i)
        clip[i] = char((i * 131 + 7) & 0xFF);
    std::mt19937 random(records);
    const QDateTime start(QDate(2020, 1, 1), QTime(7, 0));
    for (int i = 0; i < records; ++i) {
        const int roll = int(random() % 100);
        const QString name = roll < 55 ? User : OtherUsers[roll % 3];
        const QVariant at = DateTimeToDb(start.addSecs(qint64(i) * 60));
        const QString lesson = QStringLiteral("第%1课-谈季节").arg(i % 40 + 1);
        const int kind = int(random() % 100);
        QSqlQuery* query = nullptr;
        if (kind < 45) {
            query = &transfer;
            for (const QVariant& v : {QVariant(name), QVariant(7 + i % 5), QVariant(i % 9), QVariant(QStringLiteral("86%")),
                                      QVariant(QString::fromUtf8(english[i % 4])), QVariant(at), QVariant(20 + i % 40),
                                      QVariant(lesson)})
                query->addBindValue(v);
        } else if (kind < 80) {
            query = &speak;
            for (const QVariant& v : {QVariant(name), QVariant(at), QVariant(3 + i % 8), QVariant(20000 + i % 9000),
                                      QVariant(QString::fromUtf8(english[(i + 1) % 4]))})
                query->addBindValue(v);
        } else if (kind < 98) {
            query = &dictation;
            for (const QVariant& v : {QVariant(name), QVariant(QStringLiteral("%1%").arg(i % 101)), QVariant(lesson),
                                      QVariant(at), QVariant(60 + i % 600)})
                query->addBindValue(v);
        } else {
            query = &sentence;
            for (const QVariant& v : {QVariant(name), QVariant(QStringLiteral("第一课.wav")),
                                      QVariant(QString::fromUtf8(english[i % 4])), QVariant(QString::fromUtf8(china[i % 4])),
                                      QVariant(at), QVariant(clip)})
                query->addBindValue(v);
        }
        if (!query->exec())
            return false;
    }
    return db.commit();
}

// A 10 s clip: a tone at 22,050 Hz, mono, as MP3.
bool StoreTenSecondClip()
{
    const QString wav = ProgramFolder() + QStringLiteral("temp/ten.wav");
    const QString mp3 = ProgramFolder() + QStringLiteral("temp/ten.mp3");
    const int rate = 22050;
    QByteArray data(rate * 10 * 2, '\0');
    for (int i = 0; i < rate * 10; ++i)
        qToLittleEndian<qint16>(qint16(6000 * std::sin(i * 2 * M_PI * 330 / rate)), data.data() + 2 * i);
    QFile file(wav);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(PcmWaveHeader(1, rate, 16, quint32(data.size())) + data);
    file.close();
    TAudioConverters converter;
    if (!converter.Convert(TAudioConverters::cmWavToMp3, wav, mp3))
        return false;
    TSentenceList sentence;
    sentence.Name = User;
    sentence.FileName = QStringLiteral("ten.wav");
    sentence.English = QStringLiteral("Ten seconds of sound.");
    sentence.China = QStringLiteral("十秒的声音。");
    sentence.Mp3File = mp3;
    sentence.OperateTime = QDateTime::currentDateTime();
    return AddSentenceList(sentence);
}

// One program folder of records per size, made when first asked for, the
// database connected.
bool UseRecords(int records)
{
    static std::map<int, std::unique_ptr<QTemporaryDir>> folders;
    auto& dir = folders[records];
    if (dir) {
        SetProgramFolder(dir->path() + u'/');
        return DataInterface->Connect();
    }
    dir = std::make_unique<QTemporaryDir>();
    return dir->isValid() && MakeRecords(dir->path(), records);
}

// sqlite3's time for the four queries, per size, for the window's ratio.
std::map<int, double> SqliteSeconds;

void BM_Sqlite3FourQueries(benchmark::State& state)
{
    const int records = int(state.range(0));
    if (!UseRecords(records)) {
        state.SkipWithError("the records could not be made");
        return;
    }
    const QString database = TDataInterface::DatabaseFile();
    const QByteArray queries = FourQueries().toUtf8();
    std::vector<double> seconds;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        QProcess sqlite;
        sqlite.setStandardOutputFile(QProcess::nullDevice());
        sqlite.start(QStringLiteral("sqlite3"), {QStringLiteral("-batch"), database});
        sqlite.write(queries);
        sqlite.closeWriteChannel();
        if (!sqlite.waitForFinished(-1) || sqlite.exitCode() != 0) {
            state.SkipWithError("sqlite3 failed (is it installed?)");
            return;
        }
        seconds.push_back(clock.nsecsElapsed() / 1e9);
        state.SetIterationTime(seconds.back());
    }
    std::sort(seconds.begin(), seconds.end());
    SqliteSeconds[records] = seconds[seconds.size() / 2];
}

// Stamps the longest wait between two turns of the event loop.
class TLoopWatch {
public:
    TLoopWatch()
    {
        QObject::connect(&FTick, &QTimer::timeout, [this] { Turn(); });
        FTick.start(0);
        FClock.start();
    }
    void Turn()
    {
        const qint64 now = FClock.nsecsElapsed();
        Longest = std::max(Longest, now - FLast);
        FLast = now;
    }
    qint64 Longest = 0;

private:
    QTimer FTick;
    QElapsedTimer FClock;
    qint64 FLast = 0;
};

std::size_t GridBytes(const TFrmStudyRecord& form)
{
    std::size_t bytes = 0;
    for (const TPiboStringGrid* grid : {form.ListenGrid, form.SpeakGrid, form.TransferGrid, form.SentenceGrid})
        bytes += grid->StorageBytes();
    for (const TRecordIds* ids : {&form.ListenIds, &form.SpeakIds, &form.TransferIds, &form.SentenceIds})
        bytes += ids->Bytes();
    return bytes;
}

std::size_t TextBytes(const TFrmStudyRecord& form)
{
    std::size_t bytes = 0;
    for (const TPiboStringGrid* grid : {form.ListenGrid, form.SpeakGrid, form.TransferGrid, form.SentenceGrid})
        for (int r = 0; r < grid->RowCount(); ++r)
            for (int c = 0; c < grid->ColCount(); ++c)
                bytes += std::size_t(grid->GetCells(c, r).size()) * sizeof(QChar);
    return bytes;
}

void BM_OpenWindow(benchmark::State& state)
{
    const int records = int(state.range(0));
    if (!UseRecords(records)) {
        state.SkipWithError("the records could not be made");
        return;
    }
    double showSeconds = 0, longestStep = 0, freeSeconds = 0, rows = 0, bytesPerRow = 0, textPerRow = 0;
    double heldAfterMiB = 0, peakMiB = 0;
    std::vector<double> seconds;
    for (auto _ : state) {
        state.PauseTiming();
        QCoreApplication::processEvents();
        const long before = ResidentKiB();
        ResetPeakRss();
        state.ResumeTiming();
        // Pinged from its show on, as the bare window is from its own.
        TWindowPings pings(TWindowPings::psFromShown);
        QElapsedTimer clock;
        clock.start();
        auto form = std::make_unique<TFrmStudyRecord>();
        form->show();
        showSeconds = std::max(showSeconds, clock.nsecsElapsed() / 1e9);
        QCoreApplication::processEvents();
        pings.PingOurs();
        {
            TLoopWatch watch;
            while (form->Loading())
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            seconds.push_back(clock.nsecsElapsed() / 1e9);
            watch.Turn();
            longestStep = std::max(longestStep, watch.Longest / 1e6);
        }
        state.SetIterationTime(seconds.back());
        state.PauseTiming();
        TWindowPings::Count(state, pings.Stop());
        rows = double(form->ListenIds.size() + form->SpeakIds.size() + form->TransferIds.size() +
                      form->SentenceIds.size());
        bytesPerRow = rows > 0 ? double(GridBytes(*form)) / rows : 0;
        textPerRow = rows > 0 ? double(TextBytes(*form)) / rows : 0;
        TWindowPings freePings;
        state.ResumeTiming();
        QElapsedTimer freeing;
        freeing.start();
        form.reset();
        freeSeconds = std::max(freeSeconds, freeing.nsecsElapsed() / 1e9);
        state.PauseTiming();
        // The window's answers from its opening to its end (a moment after
        // it, for what the close left to run).
        QCoreApplication::processEvents();
        TWindowPings::Count(state, freePings.Stop(), "close_");
        WaitForOffWindowReleases();
        // What the process still holds once the window is gone, against
        // what it held before it opened.
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        heldAfterMiB = std::max(heldAfterMiB, double(ResidentKiB() - before) / 1024.0);
        peakMiB = std::max(peakMiB, double(PeakRssKiB() - before) / 1024.0);
        state.ResumeTiming();
    }
    std::sort(seconds.begin(), seconds.end());
    state.counters["rows"] = rows;
    state.counters["show_ms"] = showSeconds * 1000;
    state.counters["longest_step_ms"] = longestStep;
    state.counters["free_ms"] = freeSeconds * 1000;
    state.counters["bytes_per_row"] = bytesPerRow;
    state.counters["text_bytes_per_row"] = textPerRow;
    state.counters["peak_growth_MiB"] = peakMiB;
    state.counters["held_after_close_MiB"] = heldAfterMiB;
    if (SqliteSeconds.count(records))
        state.counters["x_sqlite3"] = seconds[seconds.size() / 2] / SqliteSeconds[records];
}

void BM_WaveClickToFirstBuffer(benchmark::State& state)
{
    SetProgramFolder(WaveFolder);
    if (!DataInterface->Connect()) {
        state.SkipWithError("no database");
        return;
    }
    TTestAudioSystem system(1);
    SetAudioSystem(&system);
    {
        TFrmStudyRecord form;
        form.show();
        while (form.Loading())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        form.psbSentence->PerformClick();
        TPiboStringGrid* grid = form.SentenceGrid;
        const QPoint icon = form.WaveIconRect(grid->CellRect(1, 0)).center();
        for (auto _ : state) {
            for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
                QMouseEvent event(type, QPointF(icon), grid->viewport()->mapToGlobal(QPointF(icon)), Qt::LeftButton,
                                  type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
                QCoreApplication::sendEvent(grid->viewport(), &event);
            }
            // The output's worker writes the first buffer on its own thread.
            while (system.QueuedBuffers() == 0 && form.DXAudioOut->GetOutputState() == aosBusy)
                QCoreApplication::processEvents();
            state.PauseTiming();
            if (system.QueuedBuffers() == 0)
                state.SkipWithError("nothing reached the device");
            form.DXAudioOut->StopOutput(false);
            state.ResumeTiming();
        }
    }
    SetAudioSystem(nullptr);
}

}  // namespace

BENCHMARK(BM_Sqlite3FourQueries)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_OpenWindow)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_WaveClickToFirstBuffer)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TAudioSystemGuard audio;
    RegisterPiboPictures();
    UseScrollBarStyle();
    DataInterface = new TDataInterface();
    SystemPara.UserInfo.UserName = User;
    int result = 1;
    // The wave click's own folder: one sentence with a 10 s clip.
    QTemporaryDir dir;
    QString error;
    if (dir.isValid() && QDir().mkpath(dir.path() + QStringLiteral("/temp")) &&
        CreateDatabaseFromSchema(QStringLiteral(PIBO_SCHEMA_FILE), dir.path() + QStringLiteral("/data/data.db"), &error)) {
        WaveFolder = dir.path() + u'/';
        SetProgramFolder(WaveFolder);
        if (DataInterface->Connect() && StoreTenSecondClip()) {
            // The first window of the process loads the fonts and pictures:
            // not what an opening of the records costs.
            {
                TFrmStudyRecord warm;
                warm.show();
                while (warm.Loading())
                    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            }
            result = RunBenchmarks(argc, argv);
        }
        else
            std::fprintf(stderr, "the records could not be made\n");
    } else {
        std::fprintf(stderr, "%s\n", qPrintable(error));
    }
    delete DataInterface;
    DataInterface = nullptr;
    return result;
}
