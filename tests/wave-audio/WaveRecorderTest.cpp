// The wave recorder: set up as the speak-and-record screens set it, it
// records the test system's input into WAV files (byte for byte, with the
// position in milliseconds, stops by the user, by MaxRecordTime and by a
// failing write); and through the real back end when a sound server answers.

#include "InputsOver.h"
#include "ApplicationException.h"
#include "MMWRec.h"
#include "MultimediaModule.h"
#include "QtAudioDevice.h"
#include "RecordingSupport.h"
#include "SndWaveIO.h"
#include "TestAudioDevice.h"
#include "TestSupport.h"
#include "ToolProcess.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QEventLoop>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTimer>
#include <QtCore/QMetaObject>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>
#include <QtGui/QWindow>
#include <QtGui/qpa/qwindowsysteminterface.h>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <cstdlib>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// Counts the recorder's events; OnStop also checks that the file is complete
// by then and that it runs on the GUI thread.
struct TRecorderEvents {
    int Start = 0, Stop = 0, Change = 0;
    std::atomic<int> Data{0};
    bool StopOnGuiThread = true;
    bool FileCompleteAtStop = true;

    void Hook(TSndWaveRecorder& recorder)
    {
        recorder.OnStart = [this](QObject*) { ++Start; };
        recorder.OnStop = [this, &recorder](QObject*) {
            ++Stop;
            StopOnGuiThread = StopOnGuiThread && QThread::currentThread() == QCoreApplication::instance()->thread();
            TWaveContents contents;
            FileCompleteAtStop = FileCompleteAtStop && ReadWaveContents(recorder.Wave()->FileName(), contents);
        };
        recorder.OnChange = [this](QObject*) { ++Change; };
        recorder.OnData = [this](QObject*, TSndWaveHdr*) {
            ++Data;
            // Wakes a wait on the GUI thread's events for what the data changes.
            QMetaObject::invokeMethod(QCoreApplication::instance(), [] {}, Qt::QueuedConnection);
        };
    }
};

class WaveRecorderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetAudioSystem(&System);
        ASSERT_TRUE(Dir.isValid());
        SetApplicationExceptionHandler([this](const QString& m) { AppErrors << m; });
    }
    void TearDown() override
    {
        SetApplicationExceptionHandler({});
        SetAudioSystem(nullptr);
    }
    QString Path(const QString& name) const { return Dir.filePath(name); }

    TTestAudioSystem System;
    QTemporaryDir Dir;
    QStringList AppErrors;
};

// ------------------------------------------------------------ recording

TEST_F(WaveRecorderTest, RecordsTheSuppliedBytesExactly)
{
    struct TFormat {
        const char* Name;
        TSndMode Mode;
        TSndBits Bits;
        int Channels, BitsPerSample;
    };
    for (const TFormat& f : {TFormat{"8-bit mono", mMono, b8Bit, 1, 8}, TFormat{"16-bit stereo", mStereo, b16Bit, 2, 16}})
        for (const int rate : {8000, 22050, 44100})
            for (const TSndCBMode mode : {cmWindow, cmThread}) {
                SCOPED_TRACE(QStringLiteral("%1 %2 Hz %3 mode")
                                 .arg(QLatin1String(f.Name))
                                 .arg(rate)
                                 .arg(mode == cmWindow ? "window" : "thread")
                                 .toStdString());
                TTestAudioSystem system;
                SetAudioSystem(&system);
                const QByteArray tone = SoxTone(rate, f.Channels, f.BitsPerSample, 0.75);
                const int bytesPerSecond = rate * f.Channels * f.BitsPerSample / 8;
                ASSERT_GT(tone.size(), bytesPerSecond / 2);
                system.SupplyInput(0, tone);
                const QString path = Path(QStringLiteral("exact-%1-%2-%3.wav").arg(f.Channels).arg(rate).arg(mode));
                TRecorderEvents events;
                {
                    TSndWaveRecorder recorder;
                    SetUpAsTheScreens(recorder);
                    recorder.SetCallBackMode(mode);
                    recorder.SetMode(f.Mode);
                    recorder.SetBitLength(f.Bits);
                    recorder.SetSampleRate(rate);
                    recorder.SetMaxRecordTime(1000);  // the tone, then a quarter second of silence
                    events.Hook(recorder);
                    recorder.Wave()->SetFileName(path);
                    recorder.Start();
                    system.AdvanceMs(1200);
                    ASSERT_TRUE(RunEventsUntil([&] { return events.Stop == 1; }));
                    ProcessEvents();
                }
                const int silenceBytes = bytesPerSecond - static_cast<int>(tone.size());
                TWaveContents contents;
                ASSERT_TRUE(ReadWaveContents(path, contents));
                EXPECT_EQ(contents.Tag, 1);
                EXPECT_EQ(contents.Channels, f.Channels);
                EXPECT_EQ(contents.Rate, static_cast<std::uint32_t>(rate));
                EXPECT_EQ(contents.Bits, f.BitsPerSample);
                EXPECT_EQ(BytesDifference(contents.Data,
                                          tone + QByteArray(silenceBytes, f.BitsPerSample == 8 ? '\x80' : '\0')),
                          "");
                EXPECT_EQ(events.Stop, 1);
                EXPECT_TRUE(events.StopOnGuiThread);
                EXPECT_TRUE(events.FileCompleteAtStop);
                EXPECT_EQ(system.OpenInputStreamCount(), 0);
            }
    SetAudioSystem(&System);
}

TEST_F(WaveRecorderTest, TwoSecondsAsTheScreensRecordThemStopByTheLimit)
{
    const QByteArray tone = SoxTone(44100, 2, 16, 3);
    System.SupplyInput(0, tone);
    const QString path = Path(QStringLiteral("limit.wav"));
    TRecorderEvents events;
    TSndWaveRecorder recorder;
    SetUpAsTheScreens(recorder);
    recorder.SetMaxRecordTime(2000);
    events.Hook(recorder);
    recorder.Wave()->SetFileName(path);
    recorder.Start();
    EXPECT_EQ(recorder.GetState(), dsOpened | dsStarted);
    EXPECT_EQ(events.Start, 1);
    System.AdvanceMs(2500);
    ASSERT_TRUE(RunEventsUntil([&] { return events.Stop == 1; }));
    ProcessEvents();
    EXPECT_EQ(events.Stop, 1);
    EXPECT_TRUE(events.StopOnGuiThread);
    EXPECT_TRUE(events.FileCompleteAtStop);
    EXPECT_EQ(events.Data.load(), 87);
    EXPECT_EQ(recorder.GetState(), dsClosed);
    TWaveContents contents;
    ASSERT_TRUE(ReadWaveContents(path, contents));
    EXPECT_EQ(contents.Data.size(), 352800);
    EXPECT_EQ(BytesDifference(contents.Data, tone.left(352800)), "");
    EXPECT_TRUE(SoxiAccepts(path, 44100, 2, 16));
    EXPECT_EQ(System.OpenInputStreamCount(), 0);
}

TEST_F(WaveRecorderTest, PositionInMillisecondsWhileRecordingAndAStopByTheUser)
{
    const QByteArray tone = SoxTone(44100, 2, 16, 1);
    System.SupplyInput(0, tone);
    const QString path = Path(QStringLiteral("user.wav"));
    TRecorderEvents events;
    TSndWaveRecorder recorder;
    SetUpAsTheScreens(recorder);
    recorder.SetCallBackMode(cmWindow);  // the buffers on this thread: positions known exactly
    events.Hook(recorder);
    recorder.Wave()->SetFileName(path);
    recorder.Start();
    EXPECT_EQ(recorder.GetPosition(), 0);
    for (int tick = 1; tick <= 5; ++tick) {
        System.AdvanceMs(100);
        EXPECT_EQ(recorder.GetPosition(), 100 * tick);
        ProcessEvents();
    }
    recorder.Stop();
    EXPECT_EQ(events.Stop, 1);
    EXPECT_TRUE(events.FileCompleteAtStop);
    EXPECT_EQ(recorder.GetPosition(), 0);  // closed, the file overwritten
    recorder.Stop();
    EXPECT_EQ(events.Stop, 1);  // a second stop does nothing
    TWaveContents contents;
    ASSERT_TRUE(ReadWaveContents(path, contents));
    EXPECT_EQ(BytesDifference(contents.Data, tone.left(500 * 176400 / 1000)), "");
    EXPECT_TRUE(SoxiAccepts(path, 44100, 2, 16));

    // The same in thread mode: what reached the file is where the recording stood.
    TRecorderEvents threaded;
    TSndWaveRecorder second;
    SetUpAsTheScreens(second);
    threaded.Hook(second);
    second.Wave()->SetFileName(Path(QStringLiteral("user2.wav")));
    System.SupplyInput(0, tone);
    second.Start();
    System.AdvanceMs(300);
    const std::int64_t position = second.GetPosition();
    EXPECT_GE(position, 0);
    EXPECT_LE(position, 300);
    second.Stop();
    ASSERT_TRUE(RunEventsUntil([&] { return threaded.Stop == 1; }));
    ProcessEvents();
    EXPECT_EQ(threaded.Stop, 1);
    EXPECT_TRUE(threaded.FileCompleteAtStop);
    ASSERT_TRUE(ReadWaveContents(second.Wave()->FileName(), contents));
    EXPECT_LE(contents.Data.size(), 300 * 176400 / 1000);
    EXPECT_EQ(contents.Data.size() % 4, 0);
    EXPECT_EQ(System.OpenInputStreamCount(), 0);
}

// ------------------------------------------------------------ edge cases

TEST_F(WaveRecorderTest, StartWithoutFileNameOrTwiceDoesNothing)
{
    TRecorderEvents events;
    TSndWaveRecorder recorder;
    SetUpAsTheScreens(recorder);
    events.Hook(recorder);
    recorder.Start();
    EXPECT_EQ(recorder.GetState(), dsClosed);
    EXPECT_EQ(events.Start, 0);
    EXPECT_EQ(System.OpenInputStreamCount(), 0);

    recorder.Wave()->SetFileName(Path(QStringLiteral("twice.wav")));
    recorder.Start();
    recorder.Start();
    EXPECT_EQ(events.Start, 1);
    EXPECT_EQ(System.OpenInputStreamCount(), 1);
    recorder.Stop();
    EXPECT_EQ(events.Stop, 1);
    EXPECT_EQ(System.OpenInputStreamCount(), 0);
}

TEST_F(WaveRecorderTest, ARecordingStoppedBeforeAnyBufferHoldsFourZeroBytes)
{
    for (const TSndCBMode mode : {cmWindow, cmThread}) {
        SCOPED_TRACE(mode == cmWindow ? "window mode" : "thread mode");
        const QString path = Path(QStringLiteral("empty-%1.wav").arg(mode));
        TRecorderEvents events;
        TSndWaveRecorder recorder;
        SetUpAsTheScreens(recorder);
        recorder.SetCallBackMode(mode);
        events.Hook(recorder);
        recorder.Wave()->SetFileName(path);
        recorder.Start();
        recorder.Stop();
        recorder.Stop();
        ProcessEvents();
        EXPECT_EQ(events.Stop, 1);
        EXPECT_TRUE(events.FileCompleteAtStop);
        TWaveContents contents;
        ASSERT_TRUE(ReadWaveContents(path, contents));
        EXPECT_EQ(contents.Data, QByteArray(4, '\0'));
        EXPECT_TRUE(SoxiAccepts(path, 44100, 2, 16));
    }
}

TEST_F(WaveRecorderTest, WithoutOverwriteThePositionAddsTheEarlierLength)
{
    const QString path = Path(QStringLiteral("append.wav"));
    const QByteArray tone = SoxTone(44100, 2, 16, 1);
    System.SupplyInput(0, tone);
    {
        TRecorderEvents events;
        TSndWaveRecorder recorder;
        SetUpAsTheScreens(recorder);
        recorder.SetCallBackMode(cmWindow);
        recorder.SetMaxRecordTime(500);
        events.Hook(recorder);
        recorder.Wave()->SetFileName(path);
        recorder.Start();
        System.AdvanceMs(600);
        ASSERT_TRUE(RunEventsUntil([&] { return events.Stop == 1; }));
    }
    TRecorderEvents events;
    TSndWaveRecorder recorder;
    SetUpAsTheScreens(recorder);
    recorder.SetCallBackMode(cmWindow);
    recorder.SetOverwriteExisting(false);
    events.Hook(recorder);
    recorder.Wave()->SetFileName(path);
    EXPECT_EQ(recorder.GetPosition(), 0);  // closed: the wave's position
    recorder.Wave()->SetPosition(500);      // at its end
    EXPECT_EQ(recorder.GetPosition(), 500);
    recorder.Start();
    System.AdvanceMs(200);
    EXPECT_EQ(recorder.GetPosition(), 700);
    ProcessEvents();
    recorder.Stop();
    EXPECT_EQ(events.Stop, 1);
    // The new bytes went behind the earlier ones.
    TWaveContents contents;
    ASSERT_TRUE(ReadWaveContents(path, contents));
    EXPECT_GE(contents.Data.size(), 600 * 176400 / 1000);
    EXPECT_EQ(BytesDifference(contents.Data.left(400 * 176400 / 1000), tone.left(400 * 176400 / 1000)), "");
}

// The layout of a RIFF WAVE file read from its headers alone (the data is
// not read): false unless the RIFF size matches the file, every chunk lies
// inside it and there is one "fmt " and one "data" chunk.
bool ReadWaveLayout(const QString& path, qint64& dataOffset, qint64& dataBytes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const qint64 size = file.size();
    const auto u32 = [](const QByteArray& b, int at) {
        return qint64(quint8(b[at])) | qint64(quint8(b[at + 1])) << 8 | qint64(quint8(b[at + 2])) << 16 |
               qint64(quint8(b[at + 3])) << 24;
    };
    const QByteArray head = file.read(12);
    if (head.size() != 12 || !head.startsWith("RIFF") || head.mid(8, 4) != "WAVE" || u32(head, 4) != size - 8)
        return false;
    int formats = 0;
    int datas = 0;
    for (qint64 at = 12; at < size;) {
        if (!file.seek(at))
            return false;
        const QByteArray chunk = file.read(8);
        if (chunk.size() != 8)
            return false;
        const qint64 bytes = u32(chunk, 4);
        if (at + 8 + bytes > size)
            return false;
        if (chunk.startsWith("fmt "))
            ++formats;
        if (chunk.startsWith("data")) {
            ++datas;
            dataOffset = at + 8;
            dataBytes = bytes;
        }
        at += 8 + bytes + (bytes & 1);
    }
    return formats == 1 && datas == 1;
}

// A recording that reaches the largest size a WAV file can have ends as a
// full disk ends it: the buffer that does not fit is left out, the file is
// whole and valid, OnStop comes once. The recording goes behind a sparse
// file just short of that size, so the test writes a few kilobytes only.
TEST_F(WaveRecorderTest, ReachingTheWaveSizeLimitEndsTheRecordingWithAValidFile)
{
    const QString path = Path(QStringLiteral("huge.wav"));
    // 44.1 kHz stereo 16 bits: 17,640 bytes are 100 ms, so the earlier
    // length is a whole number of milliseconds.
    constexpr qint64 Header = 44;
    constexpr qint64 Largest = 0xFFFFFFFFLL + 8;  // RIFF size field + 8
    constexpr qint64 Earlier = (Largest - Header - 16 * 1024) / 17640 * 17640;
    {
        QByteArray header("RIFF");
        const auto put32 = [&header](quint32 v) {
            for (int i = 0; i < 4; ++i)
                header += char(v >> (8 * i));
        };
        const auto put16 = [&header](quint16 v) {
            header += char(v & 0xFF);
            header += char(v >> 8);
        };
        put32(quint32(Header - 8 + Earlier));
        header += "WAVEfmt ";
        put32(16);
        put16(1);
        put16(2);
        put32(44100);
        put32(176400);
        put16(4);
        put16(16);
        header += "data";
        put32(quint32(Earlier));
        ASSERT_EQ(header.size(), Header);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(header), Header);
        ASSERT_TRUE(file.resize(Header + Earlier));  // sparse: no disk space taken
    }
    const QByteArray tone = SoxTone(44100, 2, 16, 1);
    System.SupplyInput(0, tone);

    int stops = 0;
    bool validAtStop = false;
    qint64 dataOffset = 0;
    qint64 dataBytes = 0;
    {
        TSndWaveRecorder recorder;
        SetUpAsTheScreens(recorder);
        recorder.SetOverwriteExisting(false);
        recorder.OnStop = [&](QObject*) {
            ++stops;
            validAtStop = ReadWaveLayout(path, dataOffset, dataBytes);
        };
        recorder.Wave()->SetFileName(path);
        const qint64 earlierMs = Earlier / 17640 * 100;
        recorder.Wave()->SetPosition(earlierMs);  // at its end
        ASSERT_EQ(recorder.GetPosition(), earlierMs);
        recorder.Start();
        ASSERT_EQ(recorder.GetState(), dsOpened | dsStarted);
        // Far more than fits: the limit ends the recording, not the clock.
        System.AdvanceMs(1000);
        ASSERT_TRUE(RunEventsUntil([&] { return stops >= 1; }));
        ProcessEvents();
        EXPECT_EQ(recorder.GetState(), dsClosed);
    }
    EXPECT_EQ(stops, 1);
    EXPECT_TRUE(validAtStop);
    ASSERT_TRUE(ReadWaveLayout(path, dataOffset, dataBytes));
    EXPECT_EQ(dataOffset, Header);
    // Writing goes on at the wave's position, which a seek puts on the last
    // sample frame at most: the recording starts there. Whole buffers of the
    // tone (4096 bytes each) follow, as many as fit; the next would not.
    const qint64 from = Earlier - 4;
    EXPECT_GT(dataBytes, Earlier);
    EXPECT_EQ((dataBytes - from) % 4096, 0);
    const qint64 size = QFileInfo(path).size();
    EXPECT_LE(size, Largest);
    EXPECT_GT(size + 4096, Largest);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    ASSERT_TRUE(file.seek(Header + from));
    const QByteArray added = file.read(dataBytes - from);
    EXPECT_EQ(BytesDifference(added, tone.left(added.size())), "");
    EXPECT_EQ(System.OpenInputStreamCount(), 0);
}

TEST_F(WaveRecorderTest, FormatsAndTheReadOnlyInputFormat)
{
    TSndWaveRecorder recorder;
    SetUpAsTheScreens(recorder);
    QString tag, details;
    ASSERT_TRUE(GetFormatNames(recorder.WaveIn()->PWaveFormat(), tag, details));
    EXPECT_EQ(recorder.InputFormat(), tag + " " + details);
    EXPECT_TRUE(recorder.InputFormat().contains(QStringLiteral("44")));

    QString shown;
    WhenModalShown([&](QWidget* box) {
        shown = box->findChild<QWidget*>() ? QStringLiteral("box") : QString();
        box->close();
    });
    recorder.SetInputFormat(QStringLiteral("anything"));
    EXPECT_EQ(shown, "box");
    EXPECT_EQ(recorder.InputFormat(), tag + " " + details);

    // A format unlike the device's goes to the device; a short block is refused.
    const TWaveFormatEx mono = PcmFormat(8, 1, 22050);
    recorder.SetPWaveFormat(&mono);
    EXPECT_EQ(recorder.SampleRate(), 22050);
    EXPECT_EQ(recorder.Mode(), mMono);
    EXPECT_EQ(recorder.BitLength(), b8Bit);
    ASSERT_NE(recorder.WaveFile()->PWaveFormat(), nullptr);
    EXPECT_EQ(recorder.WaveFile()->PWaveFormat()->nSamplesPerSec, 22050u);
    const TWaveFormatEx stereo = PcmFormat(16, 2, 44100);
    EXPECT_THROW(recorder.SetPWaveFormat(&stereo, 16), ESndWaveInError);
    EXPECT_EQ(recorder.SampleRate(), 22050);
}

TEST_F(WaveRecorderTest, ChangingTheWaveStopsTheRecording)
{
    TRecorderEvents events;
    TSndWaveRecorder recorder;
    SetUpAsTheScreens(recorder);
    recorder.SetCallBackMode(cmWindow);
    events.Hook(recorder);
    recorder.Wave()->SetFileName(Path(QStringLiteral("first.wav")));
    const int changesBefore = events.Change;
    recorder.Start();
    System.AdvanceMs(100);
    ProcessEvents();
    recorder.Wave()->SetFileName(Path(QStringLiteral("second.wav")));
    EXPECT_EQ(recorder.GetState(), dsClosed);
    EXPECT_EQ(events.Stop, 1);
    EXPECT_GT(events.Change, changesBefore);
    TWaveContents contents;
    EXPECT_TRUE(ReadWaveContents(Path(QStringLiteral("first.wav")), contents));
    EXPECT_EQ(System.OpenInputStreamCount(), 0);
}

TEST_F(WaveRecorderTest, DestroyingARecordingRecorderLeavesAValidFile)
{
    const QString path = Path(QStringLiteral("destroyed.wav"));
    TRecorderEvents events;
    {
        TSndWaveRecorder recorder;
        SetUpAsTheScreens(recorder);
        events.Hook(recorder);
        recorder.Wave()->SetFileName(path);
        recorder.Start();
        System.AdvanceMs(400);
    }
    ProcessEvents();
    EXPECT_EQ(events.Stop, 0);  // ended quietly
    TWaveContents contents;
    EXPECT_TRUE(ReadWaveContents(path, contents));
    EXPECT_EQ(System.OpenInputStreamCount(), 0);
    EXPECT_EQ(DSPThreadCount(), 0);
}

// Holds the recorder's worker in its first buffer until the GUI thread
// serves the call it makes there (as the wave file does when a write fails):
// Hook before the start, WaitEntered once the device has delivered.
struct TFirstBufferCall {
    std::mutex Lock;
    std::condition_variable Changed;
    bool Entered = false;
    int Served = 0;

    void Hook(TSndWaveRecorder& recorder)
    {
        recorder.OnData = [this](QObject*, TSndWaveHdr*) {
            {
                std::lock_guard<std::mutex> l(Lock);
                if (Entered)
                    return;
                Entered = true;
            }
            Changed.notify_all();
            CallInMainThread([this] { ++Served; });
        };
    }
    void WaitEntered()
    {
        std::unique_lock<std::mutex> l(Lock);
        Changed.wait(l, [this] { return Entered; });
    }
};

// The worker asks the GUI thread for something (as the wave file does when a
// write fails) just while the GUI thread stops the recording or destroys the
// recorder: the wait serves the worker's call, nothing hangs.
TEST_F(WaveRecorderTest, AStopOrDestroyWhileTheWorkerWaitsForTheGuiThreadServesIt)
{
    for (const bool destroy : {false, true}) {
        SCOPED_TRACE(destroy ? "destroyed" : "stopped");
        const QString path = Path(QStringLiteral("served-%1.wav").arg(destroy));
        TRecorderEvents events;
        TFirstBufferCall call;
        auto recorder = std::make_unique<TSndWaveRecorder>();
        SetUpAsTheScreens(*recorder);
        events.Hook(*recorder);
        call.Hook(*recorder);
        recorder->Wave()->SetFileName(path);
        recorder->Start();
        System.AdvanceMs(100);
        call.WaitEntered();
        if (destroy) {
            recorder.reset();
        } else {
            recorder->Stop();
            ASSERT_TRUE(RunEventsUntil([&] { return events.Stop == 1; }));
            EXPECT_EQ(recorder->GetState(), dsClosed);
        }
        ProcessEvents();
        EXPECT_EQ(call.Served, 1);
        EXPECT_EQ(events.Stop, destroy ? 0 : 1);
        TWaveContents contents;
        EXPECT_TRUE(ReadWaveContents(path, contents));
        EXPECT_EQ(System.OpenInputStreamCount(), 0);
        recorder.reset();
        EXPECT_EQ(DSPThreadCount(), 0);
    }
}

// The recorder's stop is a device stop followed by a close. When the worker
// is handing a buffer on, the stop waits for it; if the worker is done by
// the time the close comes, the close's own stop ends the recording and the
// recorder's OnStop must still wait for the close to finish the file.
TEST_F(WaveRecorderTest, AStopFinishedByTheCloseTellsTheStopWithTheFileComplete)
{
    const QByteArray tone = SoxTone(44100, 2, 16, 0.05);
    ASSERT_FALSE(tone.isEmpty());
    System.SupplyInput(0, tone);
    const QString path = Path(QStringLiteral("closing.wav"));
    TRecorderEvents events;
    std::mutex lock;
    std::condition_variable changed;
    bool entered = false, released = false;
    TSndWaveRecorder recorder;
    SetUpAsTheScreens(recorder);
    events.Hook(recorder);
    recorder.OnData = [&](QObject*, TSndWaveHdr*) {
        std::unique_lock<std::mutex> l(lock);
        if (entered)
            return;
        entered = true;
        changed.notify_all();
        changed.wait(l, [&] { return released; });
    };
    recorder.Wave()->SetFileName(path);
    recorder.Start();
    System.AdvanceMs(50);
    {
        std::unique_lock<std::mutex> l(lock);
        changed.wait(l, [&] { return entered; });
    }
    TSndWaveIn* device = recorder.WaveIn();
    device->Stop();
    ASSERT_TRUE(device->StopPending());  // waits for the worker's buffer
    {
        std::lock_guard<std::mutex> l(lock);
        released = true;
    }
    changed.notify_all();
    WaitServingMainThreadCalls([device] { return device->BuffersInProgress() == 0; });
    device->Close();  // the close's stop is the one that ends the recording
    EXPECT_EQ(device->State(), dsClosed);
    EXPECT_EQ(events.Stop, 1);
    EXPECT_TRUE(events.FileCompleteAtStop);
    EXPECT_TRUE(events.StopOnGuiThread);
    ProcessEvents();
    EXPECT_EQ(events.Stop, 1);
    TWaveContents contents;
    ASSERT_TRUE(ReadWaveContents(path, contents));
    EXPECT_EQ(contents.Data, tone);
}

// The stream closed under the device (the system's end) while the worker
// hands a buffer on: every driver call fails, so the close that follows
// comes without the stop's wait for that buffer. The chain must not close
// before the buffer has reached the file; the worker wrote into the closed
// file's freed buffer and the program crashed.
TEST_F(WaveRecorderTest, AStreamClosedUnderTheWorkersBufferClosesAfterTheBufferIsWritten)
{
    const QByteArray tone = SoxTone(44100, 2, 16, 0.1);
    ASSERT_GE(tone.size(), 4096);
    System.SupplyInput(0, tone);
    const QString path = Path(QStringLiteral("closed-under.wav"));
    // Held until the GUI thread serves the worker's call: the close must
    // wait for this buffer before the chain goes.
    TFirstBufferCall held;
    TSndWaveRecorder recorder;
    SetUpAsTheScreens(recorder);
    held.Hook(recorder);
    recorder.Wave()->SetFileName(path);
    recorder.Start();
    System.AdvanceMs(100);
    held.WaitEntered();
    for (const TTestAudioCall call : {TTestAudioCall::GetPosition, TTestAudioCall::Stop, TTestAudioCall::Reset,
                                      TTestAudioCall::AddBuffer, TTestAudioCall::Start, TTestAudioCall::Close})
        System.SetFault(call, aeInvalidHandle);
    EXPECT_THROW(recorder.GetPosition(), ESndWaveInError);  // the device closes
    EXPECT_EQ(recorder.GetState(), dsClosed);
    EXPECT_EQ(held.Served, 1);
    EXPECT_EQ(recorder.WaveIn()->BuffersInProgress(), 0);
    EXPECT_EQ(DSPThreadCount(), 0);
    TWaveContents contents;
    ASSERT_TRUE(ReadWaveContents(path, contents));
    EXPECT_EQ(contents.Data, tone.left(4096));
    EXPECT_EQ(recorder.WaveIn()->RecordedBytes(), 4096);
    EXPECT_TRUE(AppErrors.isEmpty()) << AppErrors.join(QLatin1Char('\n')).toStdString();
    recorder.Stop();
    EXPECT_EQ(System.OpenInputStreamCount(), 0);
}

// A write that fails (a file-size limit, in a child process of its own)
// ends the recording as a stop: one OnStop, and a valid file holding the
// bytes that reached it.
int RecordIntoASizeLimit()
{
    constexpr rlim_t Limit = 150000;
    const rlimit limit{Limit, Limit};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
        return 10;
    std::signal(SIGXFSZ, SIG_IGN);
    TTestAudioSystem system;
    SetAudioSystem(&system);
    const QByteArray tone = SoxTone(44100, 2, 16, 3);
    if (tone.isEmpty())
        return 11;
    system.SupplyInput(0, tone);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("limited.wav"));
    int result = 0;
    {
        TRecorderEvents events;
        TSndWaveRecorder recorder;
        SetUpAsTheScreens(recorder);
        events.Hook(recorder);
        recorder.Wave()->SetFileName(path);
        recorder.Start();
        system.AdvanceMs(3000);
        if (!RunEventsUntil([&] { return events.Stop >= 1; }))
            result = 12;
        ProcessEvents();
        if (!result && (events.Stop != 1 || !events.StopOnGuiThread || !events.FileCompleteAtStop))
            result = 13;
        if (!result && recorder.GetState() != dsClosed)
            result = 14;
    }
    TWaveContents contents;
    if (!result && !ReadWaveContents(path, contents))
        result = 15;
    if (!result && (contents.Data.isEmpty() || contents.Data.size() > static_cast<qsizetype>(Limit) ||
                    contents.Data.size() % 4 != 0 || contents.Data != tone.left(contents.Data.size())))
        result = 16;
    if (!result && system.OpenInputStreamCount() != 0)
        result = 17;
    SetAudioSystem(nullptr);
    return result;
}

TEST(WaveRecorderDeathTest, AFailingWriteEndsTheRecordingWithAValidFile)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(RecordIntoASizeLimit()), ::testing::ExitedWithCode(0), "");
}

// ------------------------------------------------------------ real back end

// Loads a sine source into the sound server for the test and unloads it again.
class TSineSource {
public:
    explicit TSineSource(int frequency)
    {
        FName = QStringLiteral("pibo_sine_%1").arg(QCoreApplication::applicationPid());
        TToolProcess pactl;
        pactl.start(QStringLiteral("pactl"), {QStringLiteral("load-module"), QStringLiteral("module-sine-source"),
                                              QStringLiteral("source_name=") + FName,
                                              QStringLiteral("source_properties=device.description=") + FName,
                                              QStringLiteral("rate=44100"),
                                              QStringLiteral("frequency=%1").arg(frequency)});
        if (pactl.waitForFinished(10000) && pactl.exitCode() == 0)
            FModule = QString::fromLatin1(pactl.readAllStandardOutput()).trimmed();
    }
    ~TSineSource()
    {
        if (FModule.isEmpty())
            return;
        TToolProcess pactl;
        pactl.start(QStringLiteral("pactl"), {QStringLiteral("unload-module"), FModule});
        pactl.waitForFinished(10000);
    }
    bool Loaded() const { return !FModule.isEmpty(); }
    // The source's number among the input devices (it is listed by its
    // name); -2 while not (yet) listed.
    int DeviceId() const { return InputDeviceNamed(AudioSystem(), FName); }

private:
    QString FName;
    QString FModule;
};

// Records two seconds from a device with the screens' settings.
bool RecordTwoSeconds(TSndDeviceId device, const QString& path, TRecorderEvents& events)
{
    TSndWaveRecorder recorder;
    SetUpAsTheScreens(recorder);
    recorder.SetDeviceID(device);
    recorder.SetMaxRecordTime(2000);
    events.Hook(recorder);
    recorder.Wave()->SetFileName(path);
    recorder.Start();
    return RunEventsUntil([&] { return events.Stop == 1; });
}

TEST(WaveRecorderRealDeviceTest, RecordsASineSourceAndTheSilentDefault)
{
    SetAudioSystem(nullptr);
    if (AudioSystem().InputDeviceCount() == 0)
        GTEST_SKIP() << "no sound server answers";
    QTemporaryDir dir;

    TSineSource sine(440);
    ASSERT_TRUE(sine.Loaded());
    // The sound server lists the source without an event of ours: looked at
    // again every 50 ms.
    QTimer look;
    look.start(50);
    ASSERT_TRUE(RunEventsUntil([&] { return sine.DeviceId() != InvalidId; }, 10000));
    look.stop();
    const QString sinePath = dir.filePath(QStringLiteral("sine.wav"));
    TRecorderEvents events;
    ASSERT_TRUE(RecordTwoSeconds(sine.DeviceId(), sinePath, events));
    EXPECT_EQ(events.Stop, 1);
    EXPECT_TRUE(events.StopOnGuiThread);
    EXPECT_TRUE(events.FileCompleteAtStop);
    EXPECT_TRUE(SoxiAccepts(sinePath, 44100, 2, 16));
    TWaveContents contents;
    ASSERT_TRUE(ReadWaveContents(sinePath, contents));
    EXPECT_EQ(contents.Data.size(), 352800);
    const double crossings = ZeroCrossingsPerSecond(contents.Data, 2, 44100);
    EXPECT_NEAR(crossings, 880.0, 8.8);

    // The null source, the server's default: silence.
    const QString nullPath = dir.filePath(QStringLiteral("null.wav"));
    TRecorderEvents silent;
    ASSERT_TRUE(RecordTwoSeconds(MapperId, nullPath, silent));
    EXPECT_EQ(silent.Stop, 1);
    ASSERT_TRUE(ReadWaveContents(nullPath, contents));
    EXPECT_EQ(contents.Data.size(), 352800);
    EXPECT_EQ(contents.Data, QByteArray(352800, '\0'));
    EXPECT_TRUE(SoxiAccepts(nullPath, 44100, 2, 16));
}

// A case that runs in a child process on a private sound server (started by
// RunCaseOnPrivateServer from the test that names it), through the real
// back end; it skips itself anywhere else.
class WaveRecorderOnServer : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!ThisProcessServer(Socket, Kind))
            GTEST_SKIP() << "runs inside a test that starts its private sound server";
        SetAudioSystem(nullptr);
        ASSERT_TRUE(Dir.isValid());
    }

    QString Socket;
    TSoundServerKind Kind = TSoundServerKind::PulseAudio;
    QTemporaryDir Dir;
};

// A source that hands its sound over two seconds at once (as a sound server
// does whose latency is long): the recorder's ring of 20 buffers holds less
// than half a second, yet every frame the source delivered reaches the file,
// in order, and the position counts them all. Runs inside the test below on
// a private PulseAudio (its pipe source hands over what is written at once):
// the source is chosen by its number, and on a server other programs use a
// source of theirs that comes or goes in the meantime moves that number.
TEST_F(WaveRecorderOnServer, EveryFrameOfASourceThatDeliversInBurstsIsRecorded)
{
    const QString path = Dir.filePath(QStringLiteral("bursts.wav"));
    constexpr std::int64_t BurstFrames = 2 * 44100;
    constexpr int Bursts = 3;
    {
        TPipeSource source;
        ASSERT_TRUE(source.Loaded());
        const int device = source.WaitListed(AudioSystem());
        ASSERT_NE(device, InvalidId);

        TRecorderEvents events;
        TSndWaveRecorder recorder;
        SetUpAsTheScreens(recorder);
        recorder.SetDeviceID(device);
        events.Hook(recorder);
        // The highest frame number passed on so far (the worker thread writes it).
        std::atomic<std::int64_t> last{-1};
        recorder.OnData = [&last](QObject*, TSndWaveHdr* hdr) {
            std::int64_t highest = last.load();
            for (std::uint32_t at = 0; at + 4 <= hdr->dwBytesRecorded; at += 4)
                highest = std::max(highest, CountingFrameNumber(hdr->lpData + at));
            last.store(highest);
            QMetaObject::invokeMethod(QCoreApplication::instance(), [] {}, Qt::QueuedConnection);
        };
        recorder.Wave()->SetFileName(path);
        recorder.Start();
        ASSERT_TRUE(recorder.GetState() & dsStarted);
        for (int burst = 0; burst < Bursts; ++burst) {
            ASSERT_TRUE(source.Write(CountingFrames(burst * BurstFrames, BurstFrames)));
            // The burst is in, up to the buffer of 1024 frames it fills
            // only in part (that one comes with the next burst or the stop).
            const std::int64_t end = (burst + 1) * BurstFrames / 1024 * 1024 - 1;
            // Lost frames never arrive: the wait ends at its safety net.
            if (!RunEventsUntil([&] { return last.load() >= end; }, 10000)) {
                ADD_FAILURE() << "burst " << burst << ": the last frame passed on is " << last.load() << ", not " << end;
                break;
            }
        }
        // What was passed on at least, and what the source delivered at most.
        const std::int64_t position = recorder.GetPosition();
        EXPECT_GE(position, (last.load() + 1) * 1000 / 44100);
        EXPECT_LE(position, Bursts * 2000);
        recorder.Stop();
        ASSERT_TRUE(RunEventsUntil([&] { return events.Stop == 1; }));
        EXPECT_EQ(recorder.GetState(), dsClosed);
    }
    TWaveContents contents;
    ASSERT_TRUE(ReadWaveContents(path, contents));
    EXPECT_EQ(BytesDifference(contents.Data, CountingFrames(0, Bursts * BurstFrames)), "");
}

TEST(WaveRecorderRealDeviceTest, EveryFrameOfASourceThatDeliversInBurstsIsRecorded)
{
    RunCaseOnPrivateServer(QStringLiteral("WaveRecorderOnServer.EveryFrameOfASourceThatDeliversInBurstsIsRecorded"),
                           TSoundServerKind::PulseAudio);
}

// The real system goes (as the guard of a main makes it go) while a
// recording runs: the input stream is closed under the device, which then
// closes without hanging.
TEST(WaveRecorderRealDeviceTest, TheSystemsEndClosesARecordingLeftRunning)
{
    auto system = CreateQtAudioSystem();
    ASSERT_TRUE(system) << MultimediaModuleError().toStdString();
    if (system->InputDeviceCount() == 0)
        GTEST_SKIP() << "no sound server answers";
    SetAudioSystem(system.get());
    QTemporaryDir dir;
    {
        TRecorderEvents events;
        TSndWaveRecorder recorder;
        SetUpAsTheScreens(recorder);
        events.Hook(recorder);
        recorder.Wave()->SetFileName(dir.filePath(QStringLiteral("cut.wav")));
        recorder.Start();
        ASSERT_TRUE(RunEventsUntil([&] { return recorder.GetPosition() > 0 || events.Stop > 0; }, 10000));
        EXPECT_EQ(system->LiveStreamCount(), 1);
        SetAudioSystem(nullptr);
        system->CloseAllStreams();
        EXPECT_THROW(recorder.GetPosition(), ESndWaveInError);  // the stream is not open: the device closes
        EXPECT_EQ(recorder.GetState(), dsClosed);
        recorder.Stop();
    }
    EXPECT_EQ(system->LiveStreamCount(), 0);
}

// The number of the last counting frame a recording holds, the end of a run
// of them that count on; -1 for none. A server that resamples the sound (as
// PipeWire does on a busy machine) rings where the voice breaks off into the
// silence it puts in, and those frames may pass for counting frames of any
// number; within a run, each frame is one more than the one before, or its
// like or one more again where the rate is a little off.
std::int64_t LastCountingFrame(const QByteArray& pcm)
{
    constexpr int RunFrames = 8;
    int run = 0;
    std::int64_t runEnd = -1;  // the number of the run's last frame
    std::int64_t newer = -1;   // the number of the frame after this one
    for (qsizetype at = pcm.size() / 4 * 4 - 4; at >= 0; at -= 4) {
        const std::int64_t n = CountingFrameNumber(pcm.constData() + at);
        if (n < 0) {
            run = 0;
        } else if (run > 0 && newer - n >= 0 && newer - n <= 2) {
            if (++run >= RunFrames && runEnd - n >= RunFrames / 2)
                return runEnd;
        } else {
            run = 1;
            runEnd = n;
        }
        newer = n;
    }
    return -1;
}

// Counting frames number themselves exactly, and still within a frame or two
// once a server has resampled them at a rate a little off (as PipeWire adapts
// a recording's rate on a busy machine), across the turns of their stretches;
// the last of a recording is where they stop counting on, not a frame of the
// ringing that follows.
TEST(CountingFramesTest, EachFrameKeepsItsNumberThroughAResampler)
{
    constexpr std::int64_t Count = 3 * 16384 + 100;
    const QByteArray frames = CountingFrames(0, Count);
    for (std::int64_t n = 0; n < Count; ++n)
        ASSERT_EQ(CountingFrameNumber(frames.constData() + n * 4), n);
    const auto sample = [&](std::int64_t frame, int channel) {
        std::int16_t v = 0;
        std::memcpy(&v, frames.constData() + frame * 4 + channel * 2, 2);
        return static_cast<double>(v);
    };
    for (const double step : {1.003, 0.997}) {
        SCOPED_TRACE(step);
        std::int64_t worst = 0;
        QByteArray resampled;
        double at = 0;
        for (; at + 1 < Count; at += step) {
            const auto whole = static_cast<std::int64_t>(at);
            const double part = at - static_cast<double>(whole);
            char frame[4];
            for (int channel = 0; channel < 2; ++channel) {
                const auto v = static_cast<std::int16_t>(
                    std::lround(sample(whole, channel) * (1 - part) + sample(whole + 1, channel) * part));
                std::memcpy(frame + channel * 2, &v, 2);
            }
            const std::int64_t n = CountingFrameNumber(frame);
            ASSERT_GE(n, 0) << "at " << at;
            worst = std::max<std::int64_t>(worst, std::abs(n - static_cast<std::int64_t>(std::llround(at))));
            resampled.append(frame, 4);
        }
        EXPECT_LE(worst, 1);
        EXPECT_LE(std::abs(LastCountingFrame(resampled) - static_cast<std::int64_t>(std::llround(at - step))), 1);
    }
    // The voice broken off: frames of the ringing that pass for counting
    // frames of other numbers, then silence.
    QByteArray broken = CountingFrames(0, 1000);
    for (const std::int64_t stray : {1003, 990, 1020, 22004, 7156, 20080})
        broken += CountingFrames(stray, 1);
    broken += QByteArray(400, '\0') + CountingFrames(5000, 3);
    EXPECT_EQ(LastCountingFrame(broken), 999);
    EXPECT_EQ(LastCountingFrame(QByteArray(400, '\0')), -1);
}

// Feeds a pipe source counting frames in real time from a thread of its own
// (a voice that goes on, also while the thread that records waits, and
// while this one waits for the processor), as far as the pipe takes them
// without a wait (while nothing records, PipeWire takes nothing, and a write
// that waited would outlive the test): held back by a full pipe, it goes on
// from where it was.
class TRealTimeFeeder {
public:
    static constexpr std::int64_t Rate = 44100;

    explicit TRealTimeFeeder(TPipeSource& source) : FSource(source)
    {
        FThread = std::thread([this] { Run(); });
    }
    ~TRealTimeFeeder()
    {
        {
            std::lock_guard<std::mutex> lock(FLock);
            FQuit = true;
        }
        FWake.notify_all();
        FThread.join();
    }
    TRealTimeFeeder(const TRealTimeFeeder&) = delete;
    TRealTimeFeeder& operator=(const TRealTimeFeeder&) = delete;

    // The voice pauses, or goes on from where it was; it begins paused
    // (PipeWire takes nothing from the pipe while nothing records).
    void Pause(bool paused)
    {
        {
            std::lock_guard<std::mutex> lock(FLock);
            FPaused = paused;
        }
        FWake.notify_all();
    }

    // The frames the server has taken from the pipe by now, and those the
    // voice has said: by its clock, also what this thread, waiting for the
    // processor, has yet to write (as far as the pipe takes it).
    void Said(std::int64_t& taken, std::int64_t& said) const
    {
        std::lock_guard<std::mutex> lock(FLock);
        taken = FWritten - FSource.Pending() / 4;
        said = FWritten + (FPaused ? 0 : std::clamp<std::int64_t>(DueNow(), 0, FSource.Room() / 4));
    }

    // The frames the voice's clock had said by the moment at (not held back
    // meanwhile: see HeldBack).
    std::int64_t SaidBy(std::chrono::steady_clock::time_point at) const
    {
        std::lock_guard<std::mutex> lock(FLock);
        const auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(at - FStart);
        return elapsed.count() * Rate / 1000000 - FBehind;
    }

    // The frames of its clock the voice was held back by a full pipe so far
    // (it went on more slowly than its clock from then on).
    std::int64_t HeldBack() const
    {
        std::lock_guard<std::mutex> lock(FLock);
        return FHeldBack;
    }

private:
    // Under FLock: what the voice's clock says is due and not yet written.
    std::int64_t DueNow() const
    {
        const auto elapsed =
            std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - FStart);
        return elapsed.count() * Rate / 1000000 - FBehind - FWritten;
    }

    void Run()
    {
        std::unique_lock<std::mutex> lock(FLock);
        while (!FQuit) {
            if (FPaused) {
                const auto from = std::chrono::steady_clock::now();
                FWake.wait(lock, [this] { return FQuit || !FPaused; });
                FBehind += std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - from)
                               .count() *
                           Rate / 1000000;
                continue;
            }
            std::int64_t due = DueNow();
            const std::int64_t room = FSource.Room() / 4;
            if (due > room) {
                // Held back (a full pipe): the voice goes on more slowly.
                FBehind += due - room;
                FHeldBack += due - room;
                due = room;
            }
            // What came due while this thread waited for the processor goes
            // at once (in writes the pipe takes whole): a microphone's sound
            // keeps its pace however busy the machine is.
            while (due > 0) {
                const std::int64_t n = std::min<std::int64_t>(due, PIPE_BUF / 4);
                if (!FSource.TryWrite(CountingFrames(FWritten, n)))
                    break;
                FWritten += n;
                due -= n;
            }
            // The pace of the feeding, not a wait for an event.
            FWake.wait_for(lock, std::chrono::milliseconds(1), [this] { return FQuit; });
        }
    }

    TPipeSource& FSource;
    const std::chrono::steady_clock::time_point FStart = std::chrono::steady_clock::now();
    mutable std::mutex FLock;  // guards FWritten, FBehind, FHeldBack, FPaused and FQuit
    std::condition_variable FWake;
    std::int64_t FWritten = 0;
    std::int64_t FBehind = 0;  // frames of the clock the feeding was held back
    std::int64_t FHeldBack = 0;  // of those, by a full pipe
    bool FPaused = true;
    bool FQuit = false;
    std::thread FThread;
};

// The real audio system, its recordings' stops stamped with the moment each
// reached the stream: the stream places the stop at its own moment of the
// call, which a busy machine may take well after the caller's last look at
// the voice (the recorder's stop comes between).
class TStampedStops : public TInputsOver {
public:
    // Made while the real system is in place.
    TStampedStops() : TInputsOver(AudioSystem()) {}
    // The moment the last stop reached a stream (the stream's thread may
    // have been the one that called it).
    std::chrono::steady_clock::time_point LastStop() const
    {
        return std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(FLastStop.load()));
    }
    QString ErrorText(int code) override { return FSystem.ErrorText(code); }
    int OpenInput(int deviceId, const TAudioFormat& format, bool queryOnly, TAudioInputCallback callback,
                  std::unique_ptr<TAudioInputStream>& stream) override
    {
        std::unique_ptr<TAudioInputStream> real;
        const int result = FSystem.OpenInput(deviceId, format, queryOnly, std::move(callback), real);
        if (real)
            stream = std::make_unique<TStream>(std::move(real), FLastStop);
        return result;
    }

private:
    std::atomic<std::chrono::steady_clock::rep> FLastStop{0};

    class TStream : public TAudioInputStream {
    public:
        TStream(std::unique_ptr<TAudioInputStream> real, std::atomic<std::chrono::steady_clock::rep>& stop)
            : FReal(std::move(real)), FStop(stop)
        {
        }
        int AddBuffer(void* data, std::uint32_t bytes, std::uintptr_t tag) override
        {
            return FReal->AddBuffer(data, bytes, tag);
        }
        int Start() override { return FReal->Start(); }
        int Stop() override
        {
            FStop.store(std::chrono::steady_clock::now().time_since_epoch().count());
            return FReal->Stop();
        }
        int TakeKept(void* data, std::uint32_t bytes, std::uint32_t& taken) override
        {
            return FReal->TakeKept(data, bytes, taken);
        }
        int Reset() override { return FReal->Reset(); }
        int GetPosition(std::int64_t& samples) override { return FReal->GetPosition(samples); }
        int Close() override { return FReal->Close(); }

    private:
        std::unique_ptr<TAudioInputStream> FReal;
        std::atomic<std::chrono::steady_clock::rep>& FStop;
    };
};

// A take on a pipe source of its own, the recorder set up as the screens set
// it up. Its parts end in the reverse order: the recorder, the voice, then
// the source.
struct TPipeTake {
    TPipeSource Source;
    std::optional<TRealTimeFeeder> Voice;
    TRecorderEvents Events;
    TSndWaveRecorder Recorder;
};

// What a take's pipe holds: about 6 s of the voice, far more than the server
// leaves unread however late a busy machine lets it read. At the system's
// 64 KiB (0.37 s) it filled when the server or a stop came 0.07 s late, and
// the voice, held back, went on more slowly than the source's clock, which
// places the stop: the recording ended as much after the frame the voice had
// said by the stop.
constexpr int PipeHoldsBytes = 1 << 20;

// Starts take recording into path, with the voice going on into the pipe
// from once the recorder records.
void StartPipeTake(TPipeTake& take, const QString& path, TSoundServerKind kind)
{
    ASSERT_TRUE(take.Source.Loaded());
    ASSERT_TRUE(take.Source.HoldAtLeast(PipeHoldsBytes));
    const int device = take.Source.WaitListed(AudioSystem());
    ASSERT_NE(device, InvalidId);
    take.Voice.emplace(take.Source);
    SetUpAsTheScreens(take.Recorder);
    take.Recorder.SetDeviceID(device);
    take.Events.Hook(take.Recorder);
    take.Recorder.Wave()->SetFileName(path);
    take.Recorder.Start();
    ASSERT_TRUE(take.Recorder.GetState() & dsStarted);
    // PipeWire's source hands over silence while its pipe is empty: the voice
    // begins once it records, so that nothing of it waits in the server
    // meanwhile. PulseAudio's hands over only what the pipe gives.
    if (kind == TSoundServerKind::PipeWire) {
        ASSERT_TRUE(RunEventsUntil([&] { return take.Recorder.GetPosition() > 0; }, 20000));
    }
    take.Voice->Pause(false);
}

// Runs inside WaveRecorderTailTest, on a private server of each kind: a
// source fed counting frames in real time (a voice that goes on), and
// recordings stopped as the screens stop them, at different lengths. Each
// holds the sound up to its stop and no further: it ends no more than 20 ms
// before the frame the server had taken from the source when the stop came,
// and no more than 20 ms after the one the voice had said by the moment the
// stop reached the stream, which places it (the
// server hands the recording over in blocks of 10 ms). What lay in the pipe
// unread at the stop was said before it, as the sound a microphone holds
// before the server reads it: the recording may hold it. The voice is never
// held back by a full pipe meanwhile (it would fall behind the source's
// clock, which places the stop).
TEST_F(WaveRecorderOnServer, EachRecordingHoldsTheSoundUpToItsStop)
{
    constexpr std::int64_t Rate = TRealTimeFeeder::Rate;
    constexpr std::int64_t StopFrames = Rate / 50;

    TStampedStops stamped;
    SetAudioSystem(&stamped);
    const std::shared_ptr<void> putBack(nullptr, [](void*) { SetAudioSystem(nullptr); });
    constexpr int Takes = 5;
    for (int take = 0; take < Takes; ++take) {
        SCOPED_TRACE("take " + std::to_string(take));
        const QString path = Dir.filePath(QStringLiteral("take%1.wav").arg(take));
        std::int64_t taken = 0;
        std::int64_t said = 0;
        std::int64_t heldBack = 0;  // by the stop
        {
            // A source of its own each take: PipeWire's reads its pipe ahead
            // into a buffer of its own, and what it holds there of a take
            // would come late in the next.
            TPipeTake pipe;
            ASSERT_NO_FATAL_FAILURE(StartPipeTake(pipe, path, Kind));
            // Stopped once so long is recorded: a length of its own each take.
            const std::int64_t ms = 500 + 37 * take;
            ASSERT_TRUE(RunEventsUntil([&] { return pipe.Recorder.GetPosition() >= ms; }, 20000));
            std::int64_t saidBefore = 0;
            pipe.Voice->Said(taken, saidBefore);
            heldBack = pipe.Voice->HeldBack();
            pipe.Recorder.Stop();
            ASSERT_TRUE(RunEventsUntil([&] { return pipe.Events.Stop == 1; }));
            // What the voice had said when the stop reached the stream (the
            // recorder's own work before, on a busy machine, may come late).
            said = std::max(saidBefore, pipe.Voice->SaidBy(stamped.LastStop()));
        }
        EXPECT_EQ(heldBack, 0) << "the voice was held back " << heldBack * 1000.0 / Rate
                               << " ms by a full pipe before the stop";
        TWaveContents contents;
        ASSERT_TRUE(ReadWaveContents(path, contents));
        const std::int64_t last = LastCountingFrame(contents.Data);
        ASSERT_GE(last, 0);
        const std::int64_t before = (taken - 1) - last;
        const std::int64_t after = last - (said - 1);
        EXPECT_LE(before, StopFrames) << "the recording of " << contents.Data.size() / 4 << " frames ends "
                                      << before * 1000.0 / Rate << " ms before what the server took by the stop";
        EXPECT_LE(after, StopFrames) << "the recording of " << contents.Data.size() / 4 << " frames ends "
                                     << after * 1000.0 / Rate << " ms after what the voice said by the stop";
    }
}

// Runs inside WaveRecorderTailTest, on a private server of each kind: the
// server is held still (as a busy machine holds it) from a while before a
// stop until a second into it, longer than a stop once waited for the sound
// up to it. The stop waits for that sound, the window answering meanwhile
// (it handles events in each half of the stop), and the recording ends where
// the voice had reached at the stop: what it said meanwhile lay in the pipe,
// as sound a microphone holds until the server reads it. The server hands
// it over once it goes on: the recording ends no more than 50 ms either side
// of the voice's last frame at the stop (the place comes from the source's
// clock as the arrivals tell it, and the voice's own thread may lag a moment
// on a busy machine: both within a few blocks of 10 ms). Held for 0.9 s and
// 2 s before the stop, the server hands over more than the recorder's ring
// of 20 buffers holds (0.46 s) while the stop waits: that goes into the
// take too, in order (a stop once dropped everything beyond the ring).
//
// PipeWire's source reads its pipe in real time: what a busy machine made it
// miss waits there for good, and its clock runs that much behind the
// voice's. The stop keeps what the source had taken by its clock: the
// recording may end that much earlier.
//
// The pipe holds seconds of the voice (PipeHoldsBytes), far more than the
// hold before the stop however late the window's thread comes to the stop on
// a busy machine.
TEST_F(WaveRecorderOnServer, AStopWaitsForTheSoundAServerHeldStillHandsOverLateWhileTheWindowAnswers)
{
    constexpr std::int64_t Rate = TRealTimeFeeder::Rate;
    constexpr std::int64_t EndFrames = Rate / 20;
    // How long the server is held still into the stop.
    constexpr int HeldIntoMs = 1000;

    // How long the server is held still before the stop: within the ring,
    // and twice and four times beyond it.
    for (const qint64 heldBeforeMs : {300, 900, 2000}) {
        SCOPED_TRACE("held " + std::to_string(heldBeforeMs) + " ms before the stop");
        const QString path = Dir.filePath(QStringLiteral("held%1.wav").arg(heldBeforeMs));
        std::int64_t taken = 0;
        std::int64_t said = 0;
        std::int64_t heldBack = 0;  // by the stop
        // What waited in the pipe when the server was held: how far the
        // source's clock ran behind the voice.
        std::int64_t lagging = 0;
        std::optional<TWindowTicks> ticks;  // from the server's hold on
        qint64 stopAt = 0;
        qint64 stoppedAt = 0;
        qint64 letGoAt = -1;
        {
            TPipeTake pipe;
            ASSERT_NO_FATAL_FAILURE(StartPipeTake(pipe, path, Kind));
            ASSERT_TRUE(RunEventsUntil([&] { return pipe.Recorder.GetPosition() >= 500; }, 20000));

            // Let go of on every way out: a server held still holds every test
            // after this one.
            struct TLetGo {
                QString Socket;
                ~TLetGo() { FreezeServerAt(Socket, false); }
            } letGo{Socket};
            lagging = pipe.Source.Pending() / 4;
            ASSERT_TRUE(FreezeServerAt(Socket, true));
            ticks.emplace();
            const QElapsedTimer& clock = ticks->Clock;
            // The voice goes on into the pipe, which the server does not read.
            ASSERT_TRUE(RunEventsUntil([&] { return clock.elapsed() >= heldBeforeMs; }));
            // Let go of by a thread of the test's, as a busy machine lets the
            // server go on: the window's timers wait while the stop waits for
            // the server.
            std::mutex letGoLock;
            std::condition_variable letGoWake;
            bool letGoNow = false;
            std::atomic<qint64> letGoMs{-1};
            std::thread letGoThread([&] {
                std::unique_lock<std::mutex> lock(letGoLock);
                letGoWake.wait_for(lock, std::chrono::milliseconds(HeldIntoMs), [&] { return letGoNow; });
                // The moment before the server goes on: no stop that waits for
                // it ends before it (taken after, it may come later than the
                // stop's end while this thread waits for the processor).
                letGoMs.store(clock.elapsed());
                FreezeServerAt(Socket, false);
                QMetaObject::invokeMethod(QCoreApplication::instance(), [] {}, Qt::QueuedConnection);
            });
            struct TJoin {
                std::mutex& Lock;
                std::condition_variable& Wake;
                bool& Now;
                std::thread& Thread;
                ~TJoin()
                {
                    {
                        std::lock_guard<std::mutex> lock(Lock);
                        Now = true;
                    }
                    Wake.notify_all();
                    Thread.join();
                }
            } join{letGoLock, letGoWake, letGoNow, letGoThread};
            pipe.Voice->Said(taken, said);
            heldBack = pipe.Voice->HeldBack();
            stopAt = clock.elapsed();
            pipe.Recorder.Stop();
            stoppedAt = clock.elapsed();
            ASSERT_TRUE(RunEventsUntil([&] { return pipe.Events.Stop == 1 && letGoMs.load() >= 0; }));
            letGoAt = letGoMs.load();
        }
        EXPECT_LE(letGoAt, stoppedAt) << "the stop ended " << stoppedAt - stopAt << " ms after it began, "
                                      << "before the server held still went on";
        EXPECT_TRUE(ticks->TickedThroughout(stopAt, stoppedAt, 2))
            << "the window's timer did not tick in each half of the stop: " << ticks->Told(stopAt, stoppedAt);

        TWaveContents contents;
        ASSERT_TRUE(ReadWaveContents(path, contents));
        const std::int64_t last = LastCountingFrame(contents.Data);
        ASSERT_GE(last, 0);
        EXPECT_LT(taken, said - Rate / 10) << "the server read the pipe while held still";
        EXPECT_EQ(heldBack, 0) << "the voice was held back " << heldBack * 1000.0 / Rate
                               << " ms by a full pipe before the stop";
        // The stop keeps what the source had taken by its clock: the voice's
        // last frame less what still waited in the pipe from before the hold.
        const std::int64_t before = (said - lagging - 1) - last;
        const std::int64_t after = last - (said - 1);
        EXPECT_LE(before, EndFrames) << "the recording of " << contents.Data.size() / 4 << " frames ends "
                                     << before * 1000.0 / Rate << " ms before what the source had taken by the stop ("
                                     << lagging * 1000.0 / Rate << " ms of the voice waited in the pipe)";
        EXPECT_LE(after, EndFrames) << "the recording of " << contents.Data.size() / 4 << " frames ends "
                                    << after * 1000.0 / Rate << " ms after what the voice said by the stop";
        // PulseAudio's source hands over what the pipe gives, as it gives it:
        // every frame of the voice up to the last is there, once, in order.
        if (Kind == TSoundServerKind::PulseAudio) {
            EXPECT_EQ(BytesDifference(contents.Data, CountingFrames(0, last + 1)), "");
        }
    }
}

// Gives a click where widget is drawn through the window system, as the
// platform gives one: handled at once, or queued for the window's next turn
// of events (as a click comes while the window's thread is busy).
template <class TDelivery>
void ButtonThroughTheWindowSystem(QWidget* widget, QEvent::Type type)
{
    QWindow* window = widget->window()->windowHandle();
    const QPointF local = widget->mapTo(widget->window(), widget->rect().center());
    const QPointF global = widget->mapToGlobal(widget->rect().center());
    QWindowSystemInterface::handleMouseEvent<TDelivery>(window, local, global,
                                                        type == QEvent::MouseButtonPress ? Qt::LeftButton
                                                                                         : Qt::NoButton,
                                                        Qt::LeftButton, type);
}

template <class TDelivery>
void ClickThroughTheWindowSystem(QWidget* widget)
{
    ButtonThroughTheWindowSystem<TDelivery>(widget, QEvent::MouseButtonPress);
    ButtonThroughTheWindowSystem<TDelivery>(widget, QEvent::MouseButtonRelease);
}

// A key typed through the window system, queued as above.
void TypeThroughTheWindowSystem(QWidget* widget, Qt::Key key, const QString& text)
{
    QWindow* window = widget->window()->windowHandle();
    QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::AsynchronousDelivery>(window, QEvent::KeyPress, key,
                                                                                      Qt::NoModifier, text);
    QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::AsynchronousDelivery>(
        window, QEvent::KeyRelease, key, Qt::NoModifier, text);
}

// How the click on Record and the box of its message come, as the program
// has them or as a test runs them.
struct TRecordClick {
    // The click comes in the window's own event loop (as every click of the
    // program's does), not from the test's code outside it.
    bool InTheWindowsLoop;
    // The turn of the window's loop that closes the box goes on with what
    // was posted meanwhile before the box's loop returns (as the window
    // system's loop does when the click that closes the box and a posted
    // event come at once).
    bool PostedEventsAsTheBoxCloses;
    // The button of the click given during the wait is let go of only once
    // the box is up (the window system gives that to no window under a box).
    bool ReleasedUnderTheBox;
};

// On a private server held still: Record is clicked in a window as the
// screens have it, and while the open waits for the server two keys into a
// line and a click on another button come. The record ends with the message
// that the microphone does not answer, every wait for the server's answer
// ending within two seconds of the click's first (the deadlines the waits
// were given). The window answered meanwhile (its paints), and nothing given
// to it acted during the wait nor under the box: the keys and the click act
// once the box has closed, in the order they came.
void InputWhileAServerHeldStillIsAwaitedActsAfterTheMessage(const QString& socket, const QString& folder,
                                                          TRecordClick way)
{
    auto* real = dynamic_cast<TQtAudioSystem*>(&AudioSystem());
    ASSERT_NE(real, nullptr);
    QWidget window;
    window.resize(320, 120);
    auto* record = new QPushButton(QStringLiteral("Record"), &window);
    record->setGeometry(10, 10, 140, 30);
    auto* other = new QPushButton(QStringLiteral("Hide"), &window);
    other->setGeometry(170, 10, 140, 30);
    // Buttons as a screen's bar has them: a click leaves the focus where it is.
    record->setFocusPolicy(Qt::NoFocus);
    other->setFocusPolicy(Qt::NoFocus);
    auto* line = new QLineEdit(&window);
    line->setGeometry(10, 60, 300, 30);
    window.show();
    ASSERT_TRUE(RunEventsUntil([&] { return window.windowHandle() && window.windowHandle()->isExposed(); }));
    window.activateWindow();
    line->setFocus();
    TPaintCounter paints(&window);

    // What happened, in order.
    QStringList told;
    QObject::connect(other, &QPushButton::clicked, [&] { told << QStringLiteral("other clicked"); });
    QObject::connect(line, &QLineEdit::textChanged, [&](const QString& text) { told << QStringLiteral("typed ") + text; });

    // Each wait's deadline, and when the first began (the click's first
    // call into the server).
    std::vector<std::chrono::steady_clock::time_point> deadlines;
    std::chrono::steady_clock::time_point firstWaitAt;
    bool inputGiven = false;
    int paintsAtInput = 0;
    bool clicked = false;
    real->ObserveAnswerDeadlines([&](std::chrono::steady_clock::time_point deadline) {
        if (!clicked)
            return;
        if (deadlines.empty())
            firstWaitAt = std::chrono::steady_clock::now();
        deadlines.push_back(deadline);
        if (std::exchange(inputGiven, true))
            return;
        // Queued: the window's thread takes it while it waits. A paint asked
        // for now shows whether the window answers meanwhile.
        paintsAtInput = paints.Count;
        window.update();
        TypeThroughTheWindowSystem(line, Qt::Key_A, QStringLiteral("a"));
        TypeThroughTheWindowSystem(line, Qt::Key_B, QStringLiteral("b"));
        if (way.ReleasedUnderTheBox)
            ButtonThroughTheWindowSystem<QWindowSystemInterface::AsynchronousDelivery>(other,
                                                                                      QEvent::MouseButtonPress);
        else
            ClickThroughTheWindowSystem<QWindowSystemInterface::AsynchronousDelivery>(other);
    });
    struct TUnobserve {
        TQtAudioSystem* Real;
        ~TUnobserve() { Real->ObserveAnswerDeadlines(nullptr); }
    } unobserve{real};

    TSndWaveRecorder recorder;
    SetUpAsTheScreens(recorder);
    recorder.Wave()->SetFileName(folder + QStringLiteral("/held.wav"));
    int paintsByTheBox = -1;
    QString message;
    QObject::connect(record, &QPushButton::clicked, [&] {
        clicked = true;
        try {
            recorder.Start();
        } catch (const std::exception& e) {
            message = QString::fromLocal8Bit(e.what());
        }
        if (message.isEmpty())
            return;
        // The message as the program shows it, in a box of the window's;
        // it is read and closed as its first event.
        QMessageBox box(QMessageBox::Information, QStringLiteral("pibozun"), message, QMessageBox::Ok, &window);
        QMetaObject::invokeMethod(
            &box,
            [&] {
                told << QStringLiteral("box up");
                paintsByTheBox = paints.Count;
                if (way.ReleasedUnderTheBox)
                    ButtonThroughTheWindowSystem<QWindowSystemInterface::SynchronousDelivery>(
                        other, QEvent::MouseButtonRelease);
                box.accept();
                if (way.PostedEventsAsTheBoxCloses)
                    QCoreApplication::sendPostedEvents();
            },
            Qt::QueuedConnection);
        box.exec();
        told << QStringLiteral("box closed");
    });

    {
        struct TLetGo {
            QString Socket;
            ~TLetGo() { FreezeServerAt(Socket, false); }
        } letGo{socket};
        ASSERT_TRUE(FreezeServerAt(socket, true));
        // The window's events run before the click, as they do before a
        // user's.
        ProcessEvents();
        if (way.InTheWindowsLoop) {
            QEventLoop loop;
            QMetaObject::invokeMethod(
                &loop,
                [&] {
                    ClickThroughTheWindowSystem<QWindowSystemInterface::SynchronousDelivery>(record);
                    loop.quit();
                },
                Qt::QueuedConnection);
            loop.exec();
        } else {
            ClickThroughTheWindowSystem<QWindowSystemInterface::SynchronousDelivery>(record);
        }
    }
    ASSERT_TRUE(inputGiven) << "the record did not wait for the server";
    ASSERT_TRUE(RunEventsUntil([&] { return told.contains(QStringLiteral("other clicked")); }))
        << told.join(u'|').toStdString();
    EXPECT_TRUE(message.endsWith(QStringLiteral("The microphone does not answer."))) << message.toStdString();
    EXPECT_EQ(told, QStringList({QStringLiteral("box up"), QStringLiteral("box closed"), QStringLiteral("typed a"),
                                 QStringLiteral("typed ab"), QStringLiteral("other clicked")}));
    EXPECT_GT(paintsByTheBox, paintsAtInput) << "the window did not paint while the server was awaited";
    // One deadline for the click: two seconds from its first call.
    for (const auto deadline : deadlines)
        EXPECT_LE(deadline - firstWaitAt, std::chrono::milliseconds(AudioServerAnswerMs))
            << "a wait for the server was given until "
            << std::chrono::duration_cast<std::chrono::milliseconds>(deadline - firstWaitAt).count()
            << " ms after the click's first";
    EXPECT_FALSE(recorder.GetState() & dsStarted);
}

// Run inside WaveRecorderAnswerTest, on a private server of each kind.
TEST_F(WaveRecorderOnServer, InputWhileAServerHeldStillIsAwaitedActsAfterTheMessage)
{
    InputWhileAServerHeldStillIsAwaitedActsAfterTheMessage(Socket, Dir.path(), {false, false, false});
}

TEST_F(WaveRecorderOnServer, InputWhileAServerHeldStillIsAwaitedActsAfterTheMessageAsTheProgramHasIt)
{
    InputWhileAServerHeldStillIsAwaitedActsAfterTheMessage(Socket, Dir.path(), {true, true, false});
}

TEST_F(WaveRecorderOnServer, AClickLetGoOfUnderTheMessageActsAfterIt)
{
    InputWhileAServerHeldStillIsAwaitedActsAfterTheMessage(Socket, Dir.path(), {true, false, true});
}

// Runs inside WaveRecorderAnswerTest, on a private server of each kind: the
// default source is one the server calls ready and that gives no sound (on
// PulseAudio held suspended, on PipeWire, which wakes a suspended source, a
// source whose graph never runs). A recording from it ends with the message
// that the microphone does not answer; the recording does not go on at
// nothing.
TEST_F(WaveRecorderOnServer, ASourceThatGivesNoSoundSaysSo)
{
    TSilentSource silent(Socket, Kind);
    ASSERT_TRUE(silent.Loaded());
    ASSERT_GE(silent.WaitListed(AudioSystem()), 0);
    ASSERT_TRUE(SetDefaultSourceAt(Socket, silent.Name()));

    QStringList failures;
    SetApplicationExceptionHandler([&](const QString& m) { failures << m; });
    struct TUnhook {
        ~TUnhook() { SetApplicationExceptionHandler({}); }
    } unhook;
    TRecorderEvents events;
    TSndWaveRecorder recorder;
    SetUpAsTheScreens(recorder);
    events.Hook(recorder);
    recorder.Wave()->SetFileName(Dir.filePath(QStringLiteral("silent.wav")));
    QString message;
    try {
        recorder.Start();
    } catch (const std::exception& e) {
        message = QString::fromLocal8Bit(e.what());
    }
    if (message.isEmpty()) {
        // Started: the source's silence ends it, with the message.
        ASSERT_TRUE(RunEventsUntil([&] { return !failures.isEmpty(); }))
            << "no message; the recording stood at " << recorder.GetPosition() << " ms, " << events.Stop
            << " stops told";
        message = failures.front();
    }
    EXPECT_TRUE(message.endsWith(QStringLiteral("The microphone does not answer."))) << message.toStdString();
    EXPECT_TRUE(RunEventsUntil([&] { return !(recorder.GetState() & dsStarted); }));
    EXPECT_EQ(recorder.GetPosition(), 0);
}

// Runs inside WaveRecorderKillTest, on a private server of each kind: a
// take runs as a screen runs one (the device's worker hands each buffer on,
// a timer reads the length shown, its failure shown as the program shows
// one), and the test kills the server's process (PulseAudio's, PipeWire's
// own) in the middle of it. The take ends with one message that the
// microphone does not answer, and nothing else says it again: not the stop
// that follows, nor the close, nor the timer, up to when the device has
// closed and every stream of the system has ended. What was recorded stays.
TEST_F(WaveRecorderOnServer, AServerKilledDuringATakeEndsItWithOneMessage)
{
    auto* real = dynamic_cast<TQtAudioSystem*>(&AudioSystem());
    ASSERT_NE(real, nullptr);
    QStringList messages;
    // As the program shows it: a box the learner reads a while (its window's
    // events and timers run meanwhile).
    SetApplicationExceptionHandler([&](const QString& m) {
        messages << m;
        QMessageBox box(QMessageBox::Information, QStringLiteral("pibozun"), m, QMessageBox::Ok);
        QTimer::singleShot(1000, &box, &QMessageBox::accept);
        box.exec();
    });
    struct TUnhook {
        ~TUnhook() { SetApplicationExceptionHandler({}); }
    } unhook;
    TRecorderEvents events;
    TSndWaveRecorder recorder;
    SetUpAsTheScreens(recorder);
    events.Hook(recorder);
    const QString path = Dir.filePath(QStringLiteral("killed.wav"));
    recorder.Wave()->SetFileName(path);
    // The length shown, as the screens' timer reads it: what it throws is
    // shown as the program shows a failure no caller takes.
    QTimer shown;
    QObject::connect(&shown, &QTimer::timeout, [&] {
        try {
            if (recorder.GetState() & dsStarted)
                recorder.GetPosition();
        } catch (const std::exception& e) {
            HandleApplicationException(QString::fromLocal8Bit(e.what()));
        }
    });
    shown.start(100);
    recorder.Start();
    ASSERT_TRUE(RunEventsUntil([&] { return recorder.GetPosition() >= 500; }));
    TellDriver("recording");
    ASSERT_TRUE(RunEventsUntil([&] { return !messages.isEmpty() && !(recorder.GetState() & dsStarted); }))
        << "the take went on without the server";
    // Everything the failure set going has run its course.
    ASSERT_TRUE(RunEventsUntil([&] { return events.Stop == 1 && real->LiveStreamCount() == 0; }))
        << events.Stop << " stops told, " << real->LiveStreamCount() << " streams live";
    ProcessEvents();
    ASSERT_EQ(messages.size(), 1) << messages.join(u'|').toStdString();
    EXPECT_TRUE(messages[0].endsWith(QStringLiteral("The microphone does not answer."))) << messages[0].toStdString();
    TWaveContents contents;
    ASSERT_TRUE(ReadWaveContents(path, contents));
    EXPECT_GT(contents.Data.size(), 0);
}

// The server's own process killed during a take, as a crash ends it (the
// PipeWire server itself, its pulse server running on).
class WaveRecorderKillTest : public ::testing::TestWithParam<TSoundServerKind> {};

TEST_P(WaveRecorderKillTest, AServerKilledDuringATakeEndsItWithOneMessage)
{
    const std::string missing = MissingSoundServerPrograms(GetParam());
    if (!missing.empty())
        PIBO_SKIP_WITHOUT(missing);
    TPrivateSoundServer server(GetParam());
    ASSERT_TRUE(server.Ready()) << server.Log().right(4000).toStdString();
    TSteppedChild child(server, QStringLiteral("WaveRecorderOnServer.AServerKilledDuringATakeEndsItWithOneMessage"),
                        90000);
    ASSERT_TRUE(child.Reached("recording")) << child.Printed();
    ASSERT_TRUE(server.Kill(GetParam() == TSoundServerKind::PulseAudio ? QStringLiteral("pulseaudio")
                                                                       : QStringLiteral("pipewire")));
    EXPECT_TRUE(child.Passed()) << child.Printed();
}

INSTANTIATE_TEST_SUITE_P(Servers, WaveRecorderKillTest, ::testing::ValuesIn(SoundServerKinds), TSoundServerCaseName());

class WaveRecorderAnswerTest : public ::testing::TestWithParam<TSoundServerKind> {};

TEST_P(WaveRecorderAnswerTest, InputWhileAServerHeldStillIsAwaitedActsAfterTheMessage)
{
    RunCaseOnPrivateServer(QStringLiteral("WaveRecorderOnServer.InputWhileAServerHeldStillIsAwaitedActsAfterTheMessage"),
                           GetParam());
}

TEST_P(WaveRecorderAnswerTest, InputWhileAServerHeldStillIsAwaitedActsAfterTheMessageAsTheProgramHasIt)
{
    RunCaseOnPrivateServer(
        QStringLiteral("WaveRecorderOnServer.InputWhileAServerHeldStillIsAwaitedActsAfterTheMessageAsTheProgramHasIt"),
        GetParam());
}

TEST_P(WaveRecorderAnswerTest, AClickLetGoOfUnderTheMessageActsAfterIt)
{
    RunCaseOnPrivateServer(QStringLiteral("WaveRecorderOnServer.AClickLetGoOfUnderTheMessageActsAfterIt"), GetParam());
}

TEST_P(WaveRecorderAnswerTest, ASourceThatGivesNoSoundSaysSo)
{
    RunCaseOnPrivateServer(QStringLiteral("WaveRecorderOnServer.ASourceThatGivesNoSoundSaysSo"), GetParam());
}

INSTANTIATE_TEST_SUITE_P(Servers, WaveRecorderAnswerTest, ::testing::ValuesIn(SoundServerKinds),
                         TSoundServerCaseName());

class WaveRecorderTailTest : public ::testing::TestWithParam<TSoundServerKind> {};

TEST_P(WaveRecorderTailTest, ARecordingHoldsTheSoundUpToItsStop)
{
    RunCaseOnPrivateServer(QStringLiteral("WaveRecorderOnServer.EachRecordingHoldsTheSoundUpToItsStop"), GetParam());
}

TEST_P(WaveRecorderTailTest, AStopWaitsForTheSoundAServerHeldStillHandsOverLate)
{
    RunCaseOnPrivateServer(
        QStringLiteral("WaveRecorderOnServer.AStopWaitsForTheSoundAServerHeldStillHandsOverLateWhileTheWindowAnswers"),
        GetParam());
}

INSTANTIATE_TEST_SUITE_P(Servers, WaveRecorderTailTest, ::testing::ValuesIn(SoundServerKinds), TSoundServerCaseName());

// Once the guard of a main has gone, the process ends with main's result and
// what stdout still buffers, and no exit handler registered during the run
// comes after: Qt Multimedia's sound server engine disconnects in its own
// while its event thread still reads what the server sends (the answer to a
// stream closed just before), and the process crashed in one of them.
struct TGuardedEnd {
    int ExitCode = -1;
    bool Crashed = true;
    QByteArray Output;
};

TGuardedEnd RunGuardedEndChild(const QStringList& args)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QStringLiteral(PIBO_GUARDED_END_CHILD), args);
    TGuardedEnd end;
    if (!child.waitForFinished(60000))
        return end;
    end.Crashed = child.exitStatus() != QProcess::NormalExit;
    end.ExitCode = child.exitCode();
    end.Output = child.readAllStandardOutput();
    return end;
}

TEST(AudioSystemGuardTest, NoTeardownRegisteredDuringTheRunFollowsTheGuard)
{
    const TGuardedEnd end = RunGuardedEndChild({QStringLiteral("teardown")});
    EXPECT_FALSE(end.Crashed);
    EXPECT_EQ(end.ExitCode, 5);
    EXPECT_EQ(end.Output, QByteArray("ended"));
}

TEST(AudioSystemGuardTest, AProgramThatRecordedEndsCleanlyRightAfterTheClose)
{
    SetAudioSystem(nullptr);
    if (AudioSystem().InputDeviceCount() == 0)
        GTEST_SKIP() << "no sound server answers";
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("end.wav"));
    const TGuardedEnd end = RunGuardedEndChild({QStringLiteral("record"), path});
    EXPECT_FALSE(end.Crashed);
    EXPECT_EQ(end.ExitCode, 5);
    EXPECT_EQ(end.Output, QByteArray("ended"));
    TWaveContents contents;
    ASSERT_TRUE(ReadWaveContents(path, contents));
    EXPECT_EQ(contents.Channels, 2);
    EXPECT_GT(contents.Data.size(), 0);
}

}  // namespace
