// The wave-out device on a private sound server of each kind (PulseAudio and
// PipeWire), as the study screens play through it: a server that goes away
// during a play (and one that comes back), two outputs with the default switched between plays, a
// position against the sound heard (a server held still, buffers queued with pauses between them), and
// an output the server held that outlives its system. Each case runs in a child process on the server (the
// process's server is the one its environment names), told by the test when
// the server has changed.

#include "ApplicationException.h"
#include "MultimediaModule.h"
#include "QtAudioDevice.h"
#include "RecordingSupport.h"
#include "SndWavOut.h"
#include "SndWave.h"
#include "SoundServers.h"
#include "TestSupport.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QSocketNotifier>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

// ------------------------------------------------------------ the child's side

// A canonical 16-bit PCM WAV file of pcm.
bool WriteServerWave(const QString& path, const QByteArray& pcm, std::uint32_t rate, std::uint16_t channels)
{
    QByteArray b("RIFF");
    const auto put32 = [&b](std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b.append(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    const auto put16 = [&b](std::uint16_t v) {
        b.append(static_cast<char>(v & 0xFF));
        b.append(static_cast<char>(v >> 8));
    };
    put32(static_cast<std::uint32_t>(36 + pcm.size()));
    b.append("WAVEfmt ");
    put32(16);
    put16(1);
    put16(channels);
    put32(rate);
    put32(rate * channels * 2);
    put16(static_cast<std::uint16_t>(channels * 2));
    put16(16);
    b.append("data");
    put32(static_cast<std::uint32_t>(pcm.size()));
    b.append(pcm);
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(b) == b.size();
}

// Waits until done() holds, this thread's events running, woken by every
// change the device reports; the limit only guards against a hang.
bool WaitForDevice(TSndWaveOut& device, const std::function<bool()>& done, int timeoutMs)
{
    QObject waker;
    device.SetChangeNotifier([&waker] { QCoreApplication::postEvent(&waker, new QEvent(QEvent::User)); });
    const bool ok = RunEventsUntil(done, timeoutMs);
    device.SetChangeNotifier({});
    return ok;
}

// Waits, events running and looked at every 50 ms (the server's lists and
// the sinks' sound change without an event of ours), until done() holds.
bool WaitLooking(const std::function<bool()>& done, int timeoutMs = 20000)
{
    QTimer look;
    look.start(50);
    return RunEventsUntil(done, timeoutMs);
}

// Whether the server at socket lists the sink name.
bool ListsSink(const QString& socket, const char* name)
{
    return ServerListsAt(socket, QStringLiteral("sinks"), QLatin1String(name));
}

// The real audio system of this child, in place, with the server listing the
// null sink speakers as its default output; the failures the devices report
// to the application, in Failures.
class TChildOnServer {
public:
    QString Socket;
    TSoundServerKind Kind = TSoundServerKind::PulseAudio;
    std::unique_ptr<TQtAudioSystem> System;
    QStringList Failures;

    // False (the case skips) outside a child of the test.
    bool Begin()
    {
        if (!ThisProcessServer(Socket, Kind))
            return false;
        System = CreateQtAudioSystem();
        if (System)
            SetAudioSystem(System.get());
        SetApplicationExceptionHandler([this](const QString& m) { Failures << m; });
        return true;
    }
    ~TChildOnServer()
    {
        SetApplicationExceptionHandler({});
        SetAudioSystem(nullptr);
    }
    bool LoadSpeakers()
    {
        return PactlAt(Socket, {QStringLiteral("load-module"), QStringLiteral("module-null-sink"),
                                QStringLiteral("sink_name=speakers"), QStringLiteral("rate=44100")}) &&
               PactlAt(Socket, {QStringLiteral("set-default-sink"), QStringLiteral("speakers")}) &&
               WaitLooking([this] { return ListsSink(Socket, "speakers"); });
    }
};

// The cases the tests below run in their children: each on the real audio
// system of its child (skipped outside one).
class WaveOutServerChild : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!Child.Begin())
            GTEST_SKIP() << "runs inside WaveOutServerTest on its private sound server";
        ASSERT_TRUE(Child.System) << MultimediaModuleError().toStdString();
    }

    TChildOnServer Child;
};

// A wave file and a wave-out device playing it as the study player does:
// opened paused, started, moved to its place, and let go.
struct TPlay {
    TSndWaveOut Out;
    TSndWaveFile File;
    int Stops = 0;

    explicit TPlay(const QString& path)
    {
        Out.SetTimeFormat(tfSample);
        Out.OnStop = [this](QObject*) { ++Stops; };
        File.SetOutput(&Out);
        File.Wave()->SetFileName(path);
        // Ten buffers of 50 ms, as the study player queues them: the
        // window's thread refills them, and one held up on a busy machine
        // longer than the library's small default buffers last would let
        // the server run dry.
        if (const TWaveFormatEx* format = File.Wave()->GetPWaveFormat())
            Out.SetBufferSize(static_cast<std::int32_t>(format->nAvgBytesPerSec / 20 / format->nBlockAlign *
                                                        format->nBlockAlign));
    }
    // Plays from the file's start (again, after a stop).
    void Start()
    {
        File.Wave()->SetPosition(0);
        Out.Pause();
        Out.Start();
        File.Wave()->SetPosition(0);
        Out.Reset();
        Out.Restart();
    }
    // Plays to the end: whether the device stopped by itself there.
    bool ToItsEnd()
    {
        const int before = Stops;
        Start();
        return WaitForDevice(Out, [&] { return Stops > before; }, 30000);
    }
};

// The position (frames) while the device can tell it; -1 once it cannot.
std::int64_t PositionOf(TSndWaveOut& out)
{
    try {
        return (out.State() & dsStarted) ? out.GetPosition() : -1;
    } catch (...) {
        return -1;
    }
}

// Opens output 0 of system at format, counting the buffers it hands back as
// done.
int OpenCountingDone(TAudioSystem& system, const TAudioFormat& format, std::atomic<int>& done,
                     std::unique_ptr<TAudioOutputStream>& stream)
{
    return system.OpenOutput(
        0, format, false,
        [&done](TAudioNotify notify, std::uintptr_t) {
            if (notify == TAudioNotify::Done)
                ++done;
        },
        stream);
}

// The stream's position in frames; -1 when it gives none.
std::int64_t PositionOfStream(TAudioOutputStream& stream)
{
    std::int64_t frames = -1;
    return stream.GetPosition(frames) == aeOk ? frames : -1;
}

// ------------------------------------------------------------ the test's side

// A child process of this test program running one case on server, driven
// step by step.
class TDrivenChild : public TSteppedChild {
public:
    // inner: the name of a case of WaveOutServerChild.
    TDrivenChild(const TPrivateSoundServer& server, const char* inner)
        : TSteppedChild(server, QStringLiteral("WaveOutServerChild.") + QLatin1String(inner), 90000)
    {
    }
};

// Each test starts a private server of its kind and runs its case
// (WaveOutServerChild) in a child on it.
class WaveOutServerTest : public ::testing::TestWithParam<TSoundServerKind> {
protected:
    void SetUp() override
    {
        const std::string missing = MissingSoundServerPrograms(GetParam());
        if (!missing.empty())
            GTEST_SKIP() << "missing: " << missing;
        Server = std::make_unique<TPrivateSoundServer>(GetParam());
        ASSERT_TRUE(Server->Ready()) << Server->Log().right(4000).toStdString();
    }

    std::unique_ptr<TPrivateSoundServer> Server;
};

// ------------------------------------------------------------ the server goes away

// Starts play, tells the test it plays, and waits until the server, gone,
// has ended it with the output's words.
void PlayUntilTheServerGoes(TChildOnServer& child, TPlay& play)
{
    play.Start();
    ASSERT_TRUE(WaitForDevice(play.Out, [&] { return PositionOf(play.Out) > 2205; }, 20000));
    TellDriver("playing");
    ASSERT_TRUE(WaitForDevice(play.Out, [&] { return !child.Failures.isEmpty(); }, 30000))
        << "the play went on without the server";
    EXPECT_TRUE(child.Failures.first().endsWith(AudioErrorText(aeOutputNoAnswer)))
        << child.Failures.first().toStdString();
}

// The server goes away while a lesson plays: the play ends with the output's
// own words through the application (the program shows them), the device
// closes, and the process goes on; a play while no server answers fails
// with the device's words.
TEST_F(WaveOutServerChild, AServerThatGoesAwayEndsThePlayWithAMessage)
{
    ASSERT_TRUE(Child.LoadSpeakers());
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("long.wav"));
    ASSERT_TRUE(WriteServerWave(path, SoxTone(22050, 2, 16, 20, 440), 22050, 2));
    {
        TPlay play(path);
        PlayUntilTheServerGoes(Child, play);
        if (::testing::Test::HasFatalFailure())
            return;
        EXPECT_EQ(play.Out.State(), dsClosed);
        EXPECT_EQ(play.Stops, 0);
    }
    {
        // A play while no server answers fails, with the device's own words.
        TPlay early(path);
        EXPECT_THROW(early.Start(), ESndWaveOutError);
        EXPECT_EQ(early.Out.State(), dsClosed);
    }
}

TEST_P(WaveOutServerTest, AServerThatGoesAwayEndsThePlayWithAMessage)
{
    TPrivateSoundServer& server = *Server;
    TDrivenChild child(server, "AServerThatGoesAwayEndsThePlayWithAMessage");
    ASSERT_TRUE(child.Reached("playing")) << child.Printed();
    ASSERT_TRUE(server.Stop());
    EXPECT_TRUE(child.Passed()) << child.Printed();
}

// The server is held still during a play for longer than an output waits
// for it to play what it holds: the output is lost, and the play ends with
// the output's words. The sound the lost stream still held comes back
// unplayed: the device passes none of it on as played (a screen following
// the play would move on past what was heard). Every buffer it passed on
// ends at or before the position it last told, which stands while the
// server is held.
TEST_F(WaveOutServerChild, AServerHeldStillEndsThePlayWithNothingUnheardPassedOn)
{
    TDriverWords test;
    ASSERT_TRUE(Child.LoadSpeakers());
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("long.wav"));
    ASSERT_TRUE(WriteServerWave(path, SoxTone(22050, 2, 16, 20, 440), 22050, 2));
    TPlay play(path);
    std::int64_t passedOn = 0;  // frames, from the play's start
    play.Out.OnBufferReady = [&](QObject*, TSndWaveHdr* hdr) { passedOn += hdr->dwBytesRecorded / 4; };
    std::int64_t told = 0;
    QTimer take;
    QObject::connect(&take, &QTimer::timeout, [&] { told = std::max(told, PositionOf(play.Out)); });
    take.start(20);
    play.Start();
    ASSERT_TRUE(WaitForDevice(play.Out, [&] { return PositionOf(play.Out) > 22050 / 2; }, 20000));
    TellDriver("playing");
    ASSERT_TRUE(test.WaitFor("held"));
    EXPECT_TRUE(WaitForDevice(play.Out, [&] { return !Child.Failures.isEmpty(); }, 30000))
        << "the play went on without the server";
    TellDriver("lost");
    ASSERT_EQ(Child.Failures.size(), 1) << Child.Failures.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(Child.Failures.first().endsWith(AudioErrorText(aeOutputNoAnswer)))
        << Child.Failures.first().toStdString();
    EXPECT_GT(passedOn, 0);
    EXPECT_LE(passedOn, told) << "passed on as played: " << passedOn << " frames; heard by the position: " << told;
    EXPECT_EQ(play.Out.State(), dsClosed);
    EXPECT_EQ(play.Stops, 0);
}

TEST_P(WaveOutServerTest, AServerHeldStillEndsThePlayWithNothingUnheardPassedOn)
{
    TPrivateSoundServer& server = *Server;
    TDrivenChild child(server, "AServerHeldStillEndsThePlayWithNothingUnheardPassedOn");
    ASSERT_TRUE(child.Reached("playing")) << child.Printed();
    ASSERT_TRUE(server.Freeze(true));
    child.Tell("held");
    const bool lost = child.Reached("lost");
    ASSERT_TRUE(server.Freeze(false));
    ASSERT_TRUE(lost) << child.Printed();
    EXPECT_TRUE(child.Passed()) << child.Printed();
}

// ------------------------------------------------------------ the server back again

// A null sink named name made the server's default, once the server lists
// its monitor too (PipeWire shows the monitor a moment after the sink).
bool LoadSpeakersWithTheirMonitor(TPrivateSoundServer& server, const QString& name)
{
    return server.LoadDefaultNullSink(name) && WaitLooking([&] {
        return PactlOutputAt(server.Socket(), {QStringLiteral("list"), QStringLiteral("short"),
                                               QStringLiteral("sources")})
            .contains(name + QStringLiteral(".monitor"));
    });
}

// A null sink named speakers, the server's default
// (LoadSpeakersWithTheirMonitor), and its monitor recorded at a short
// latency, so that what the sink plays reaches the recording at once; the
// recording has begun.
struct TSpeakersHeard {
    void Make(TPrivateSoundServer& server)
    {
        const QString name = QStringLiteral("speakers");
        ASSERT_TRUE(LoadSpeakersWithTheirMonitor(server, name));
        Recording.emplace(server, name, 20);
        ASSERT_TRUE(Recording->WaitForMore(0.2)) << Recording->Errors().toStdString();
    }

    std::optional<TMonitorRecording> Recording;
};

// A pipe sink named speakers (TPipeSink), its pipe in a folder of its own,
// made the server's default.
struct TSpeakersPipe {
    void Make(TPrivateSoundServer& server)
    {
        ASSERT_TRUE(Pipes.isValid());
        const QString name = QStringLiteral("speakers");
        Sink.emplace(server, Pipes.path(), name);
        ASSERT_EQ(Sink->Problem(), "") << server.Log().right(4000).toStdString();
        ASSERT_TRUE(server.Pactl({QStringLiteral("set-default-sink"), name}));
        ASSERT_TRUE(
            WaitLooking([&] { return PactlOutputAt(server.Socket(), {QStringLiteral("get-default-sink")}) == name; }));
    }

    QTemporaryDir Pipes;
    std::optional<TPipeSink> Sink;
};

// Whether the pipe sink plays seconds of the 440 Hz tone (waiting while it
// may still come); a failure says what it played.
::testing::AssertionResult ToneHeard(const TPipeSink& speakers, double seconds)
{
    const int rate = TPipeSink::Rate;
    if (WaitLooking([&] { return SecondsOfTone(speakers.Pcm(), rate, 440) >= seconds; }))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << SecondsOfTone(speakers.Pcm(), rate, 440)
                                         << " s heard: " << DescribeTones(speakers.Pcm(), rate);
}

// The server goes away during a play and is started again (as the desktop
// starts it): the play ended with its message, and the next play, on a new
// device as the study screens make one, is heard whole from the new
// server's default sink.
TEST_F(WaveOutServerChild, APlayAfterTheServerCameBackIsHeard)
{
    TDriverWords test;
    ASSERT_TRUE(Child.LoadSpeakers());
    QTemporaryDir dir;
    const QString before = dir.filePath(QStringLiteral("before.wav"));
    const QString after = dir.filePath(QStringLiteral("after.wav"));
    ASSERT_TRUE(WriteServerWave(before, SoxTone(22050, 2, 16, 20, 440), 22050, 2));
    ASSERT_TRUE(WriteServerWave(after, SoxTone(44100, 2, 16, 1, 1000), 44100, 2));
    {
        TPlay play(before);
        PlayUntilTheServerGoes(Child, play);
        if (::testing::Test::HasFatalFailure())
            return;
    }
    Child.Failures.clear();
    TellDriver("ended");
    // The server is back, its default sink a new null sink of the same name.
    ASSERT_TRUE(test.WaitFor("back"));
    TPlay play(after);
    EXPECT_TRUE(play.ToItsEnd()) << Child.Failures.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(Child.Failures.isEmpty()) << Child.Failures.join(QLatin1Char('\n')).toStdString();
}

TEST_P(WaveOutServerTest, APlayAfterTheServerCameBackIsHeard)
{
    TPrivateSoundServer& server = *Server;
    TDrivenChild child(server, "APlayAfterTheServerCameBackIsHeard");
    ASSERT_TRUE(child.Reached("playing")) << child.Printed();
    ASSERT_TRUE(server.Stop());
    ASSERT_TRUE(child.Reached("ended")) << child.Printed();
    ASSERT_TRUE(server.StartAgain()) << server.Log().right(4000).toStdString();
    // What the new default sink plays is read from it: a recording of its
    // monitor leaves out the first moments of a stream (and on a busy
    // machine more, where the stream ran dry a moment).
    TSpeakersPipe pipe;
    ASSERT_NO_FATAL_FAILURE(pipe.Make(server));
    const TPipeSink& speakers = *pipe.Sink;
    child.Tell("back");
    EXPECT_TRUE(child.Passed()) << child.Printed();
    // The second whole but for the detector's windows at its two edges (the
    // sink writes what it played a moment after it played it).
    const int rate = TPipeSink::Rate;
    EXPECT_TRUE(WaitLooking([&] { return SecondsOfTone(speakers.Pcm(), rate, 1000) >= 0.95; }))
        << SecondsOfTone(speakers.Pcm(), rate, 1000) << " s heard: " << DescribeTones(speakers.Pcm(), rate);
    EXPECT_EQ(SecondsOfTone(speakers.Pcm(), rate, 440), 0) << DescribeTones(speakers.Pcm(), rate);
}

// ------------------------------------------------------------ the default output

// Two outputs, the default the second listed: a play goes there and is
// heard there; the default switched to the first between two plays of the
// same device (opened once, as the study player keeps it), the next goes
// there.
TEST_F(WaveOutServerChild, EachPlayGoesToTheDefaultOutputOfItsStart)
{
    TDriverWords test;
    ASSERT_TRUE(WaitLooking([this] { return ListsSink(Child.Socket, "first") && ListsSink(Child.Socket, "second"); }));
    // The device the study player makes: device 0.
    QTemporaryDir dir;
    const QString low = dir.filePath(QStringLiteral("low.wav"));
    const QString high = dir.filePath(QStringLiteral("high.wav"));
    // Long enough that what a sink waking from its rest leaves out of the
    // first moments does not matter here.
    ASSERT_TRUE(WriteServerWave(low, SoxTone(44100, 2, 16, 2, 440), 44100, 2));
    ASSERT_TRUE(WriteServerWave(high, SoxTone(44100, 2, 16, 1, 1000), 44100, 2));
    TPlay play(low);
    ASSERT_EQ(play.Out.DeviceID(), 0);
    play.Start();
    EXPECT_EQ(SinkOfTheOnlyPlay(Child.Socket), QStringLiteral("second"));
    EXPECT_TRUE(WaitForDevice(play.Out, [&] { return play.Stops == 1; }, 30000))
        << Child.Failures.join(QLatin1Char('\n')).toStdString();
    TellDriver("played");
    // The server's default has changed by now.
    ASSERT_TRUE(test.WaitFor("switched"));
    play.Out.Stop();
    play.File.Wave()->SetFileName(high);
    play.Start();
    EXPECT_EQ(SinkOfTheOnlyPlay(Child.Socket), QStringLiteral("first"));
    EXPECT_TRUE(WaitForDevice(play.Out, [&] { return play.Stops == 2; }, 30000))
        << Child.Failures.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(Child.Failures.isEmpty()) << Child.Failures.join(QLatin1Char('\n')).toStdString();
}

TEST_P(WaveOutServerTest, EachPlayGoesToTheDefaultOutputOfItsStart)
{
    TPrivateSoundServer& server = *Server;
    // What each sink plays is read from it.
    QTemporaryDir pipes;
    ASSERT_TRUE(pipes.isValid());
    TPipeSink first(server, pipes.path(), QStringLiteral("first"));
    ASSERT_EQ(first.Problem(), "") << server.Log().right(4000).toStdString();
    TPipeSink second(server, pipes.path(), QStringLiteral("second"));
    ASSERT_EQ(second.Problem(), "") << server.Log().right(4000).toStdString();
    // PipeWire's session manager takes a new default over a moment later.
    const auto makeDefault = [&](const QString& sink) {
        return server.Pactl({QStringLiteral("set-default-sink"), sink}) &&
               WaitLooking(
                   [&] { return PactlOutputAt(server.Socket(), {QStringLiteral("get-default-sink")}) == sink; });
    };
    ASSERT_TRUE(makeDefault(QStringLiteral("second")));
    TDrivenChild child(server, "EachPlayGoesToTheDefaultOutputOfItsStart");
    ASSERT_TRUE(child.Reached("played")) << child.Printed();
    ASSERT_TRUE(makeDefault(QStringLiteral("first")));
    child.Tell("switched");
    EXPECT_TRUE(child.Passed()) << child.Printed();
    // What was played has reached the pipes (the sinks write it a moment
    // after they played it).
    const int rate = TPipeSink::Rate;
    EXPECT_TRUE(WaitLooking([&] { return SecondsOfTone(first.Pcm(), rate, 1000) >= 0.5; }))
        << DescribeTones(first.Pcm(), rate);
    const QByteArray onFirst = first.Pcm();
    const QByteArray onSecond = second.Pcm();
    // Each play is heard on the default of its start, and only there.
    EXPECT_GE(SecondsOfTone(onSecond, rate, 440), 0.5) << DescribeTones(onSecond, rate);
    EXPECT_EQ(SecondsOfTone(onFirst, rate, 440), 0) << DescribeTones(onFirst, rate);
    EXPECT_EQ(SecondsOfTone(onSecond, rate, 1000), 0) << DescribeTones(onSecond, rate);
}

// ------------------------------------------------------------ a server held still

// Prints a position the child took now (frames), for the test to compare
// with what the sink's monitor heard by then
// (ExpectNoPositionAheadOfTheToneHeard).
void PrintPositionTaken(std::chrono::steady_clock::time_point at, std::int64_t frames)
{
    std::printf("@at %lld %lld\n",
                static_cast<long long>(
                    std::chrono::duration_cast<std::chrono::nanoseconds>(at.time_since_epoch()).count()),
                static_cast<long long>(frames));
    std::fflush(stdout);
}

// The positions a child takes every 20 ms while the window's events run
// (those where position() gives one), with their moments, printed for the
// test once it is done (PrintPositionTaken).
class TPositionsTaken {
public:
    explicit TPositionsTaken(std::function<std::int64_t()> position) : FPosition(std::move(position))
    {
        FTake.setTimerType(Qt::PreciseTimer);
        QObject::connect(&FTake, &QTimer::timeout, [this] {
            const auto at = std::chrono::steady_clock::now();
            if (const std::int64_t frames = FPosition(); frames >= 0)
                FTaken.push_back({at, frames});
        });
        FTake.start(20);
    }
    std::size_t Count() const { return FTaken.size(); }
    void Stop() { FTake.stop(); }
    void Print() const
    {
        for (const TTaken& t : FTaken)
            PrintPositionTaken(t.At, t.Frames);
    }

private:
    struct TTaken {
        std::chrono::steady_clock::time_point At;
        std::int64_t Frames;
    };
    std::function<std::int64_t()> FPosition;
    std::vector<TTaken> FTaken;
    QTimer FTake;
};

// Each position the child printed (PrintPositionTaken, frames at 22.05 kHz),
// in the order taken, against the 440 Hz tone (toneLengthSeconds of it
// played in all) heard on the monitor by its moment: a little more of the
// recording than RecordingSecondsAt places there (the monitor's latency),
// and the tone detector's windows at a cut. What a held server's monitor
// loses (PipeWire's) places the moments of the hold too early: the place of
// a moment is that of every moment before it at least. What a busy
// machine's recording loses of the tone (it is all played: the device
// played it to its end) counts as heard. How many were compared.
int ExpectNoPositionAheadOfTheToneHeard(const QByteArray& printed, const TMonitorRecording& heard,
                                        double toneLengthSeconds)
{
    constexpr double MonitorSeconds = 0.1;
    constexpr double ToneSeconds = 0.1;
    const int rate = TMonitorRecording::Rate;
    const QByteArray& pcm = heard.Pcm();
    const double lost = std::max(0.0, toneLengthSeconds - SecondsOfTone(pcm, rate, 440));
    int compared = 0;
    double mostAhead = -1e9;
    double reached = 0;
    for (const QByteArray& line : printed.split('\n')) {
        const QList<QByteArray> fields = line.trimmed().split(' ');
        if (fields.size() != 3 || fields[0] != "@at")
            continue;
        const std::chrono::steady_clock::time_point at{std::chrono::nanoseconds(fields[1].toLongLong())};
        const double position = fields[2].toLongLong() / 22050.0;
        reached = std::max(reached, RecordingSecondsAt(heard.Arrivals(), rate, at));
        const double place = reached + MonitorSeconds;
        const qsizetype samples = std::min<qsizetype>(pcm.size() / 2, static_cast<qsizetype>(place * rate));
        const double toneHeard = SecondsOfTone(pcm.left(samples * 2), rate, 440);
        mostAhead = std::max(mostAhead, position - toneHeard);

        EXPECT_LE(position, toneHeard + lost + ToneSeconds) << "at " << place << " s of the recording";
        ++compared;
    }
    std::printf("positions compared: %d, at most %.3f s ahead of the tone heard (%.3f s of it lost)\n", compared,
                mostAhead, lost);
    return compared;
}

// How many positions the child takes while the server is held still (one
// each PumpMs or so; the hold lasts as long as that takes, well below the
// seconds after which a held server ends the play).
constexpr int PositionsWhileHeld = 50;
// The tone played.
constexpr double ToneLengthSeconds = 5;

// The server is held still during a play (as a busy or stuck server holds
// it): the position stands with the sound and goes on with it afterwards.
// Every position taken, with the moment it was taken (the steady clock every
// process shares), is printed for the test, which compares it with what the
// sink's monitor heard by then.
TEST_F(WaveOutServerChild, APositionStandsWhileTheServerIsHeldStill)
{
    TDriverWords test;
    ASSERT_TRUE(WaitLooking([this] { return ListsSink(Child.Socket, "speakers"); }));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("tone.wav"));
    ASSERT_TRUE(WriteServerWave(path, SoxTone(22050, 2, 16, ToneLengthSeconds, 440), 22050, 2));
    TPlay play(path);
    TPositionsTaken taken([&] { return PositionOf(play.Out); });
    play.Start();
    ASSERT_TRUE(WaitForDevice(play.Out, [&] { return PositionOf(play.Out) > 22050 / 2; }, 20000));
    TellDriver("playing");
    ASSERT_TRUE(test.WaitFor("held"));
    const std::size_t before = taken.Count();
    ASSERT_TRUE(RunEventsUntil([&] { return taken.Count() >= before + PositionsWhileHeld; }, 60000));
    TellDriver("taken");
    ASSERT_TRUE(test.WaitFor("going"));
    EXPECT_TRUE(WaitForDevice(play.Out, [&] { return play.Stops == 1; }, 60000))
        << Child.Failures.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(Child.Failures.isEmpty()) << Child.Failures.join(QLatin1Char('\n')).toStdString();
    taken.Print();
}

TEST_P(WaveOutServerTest, APositionStandsWhileTheServerIsHeldStill)
{
    TPrivateSoundServer& server = *Server;
    TSpeakersHeard speakers;
    ASSERT_NO_FATAL_FAILURE(speakers.Make(server));
    TMonitorRecording& heard = *speakers.Recording;
    TDrivenChild child(server, "APositionStandsWhileTheServerIsHeldStill");
    ASSERT_TRUE(child.Reached("playing")) << child.Printed();
    ASSERT_TRUE(server.Freeze(true));
    child.Tell("held");
    const bool taken = child.Reached("taken");
    ASSERT_TRUE(server.Freeze(false));
    ASSERT_TRUE(taken) << child.Printed();
    child.Tell("going");
    EXPECT_TRUE(child.Passed()) << child.Printed();
    ASSERT_TRUE(heard.WaitForMore(0.5));
    EXPECT_GE(ExpectNoPositionAheadOfTheToneHeard(child.AllPrinted(), heard, ToneLengthSeconds), PositionsWhileHeld);
}

// ------------------------------------------------------------ a reset

// What the first sound plays for before its pause, and how long each sound
// is: the server holds half a second of the first, unplayed, at the pause.
constexpr double BeforeResetSeconds = 0.6;
constexpr double ResetToneSeconds = 2;

// A pause and a reset between two sounds, as the video player's pause and
// play: the stream stays on the default sink, and what the server held of
// the first sound is never heard; the position counts from 0 at the reset
// and never runs ahead of the second sound heard (its positions printed
// with their moments, as PrintPositionTaken does).
TEST_F(WaveOutServerChild, AResetLetsGoOfWhatTheServerHeldAndCountsFromZero)
{
    ASSERT_TRUE(WaitLooking([this] { return ListsSink(Child.Socket, "speakers"); }));
    TAudioFormat format;
    format.SampleRate = 22050;
    const QByteArray first = SoxTone(22050, 2, 16, ResetToneSeconds, 1000);
    const QByteArray second = SoxTone(22050, 2, 16, ResetToneSeconds, 440);
    ASSERT_FALSE(first.isEmpty());
    ASSERT_FALSE(second.isEmpty());
    std::atomic<int> done{0};
    std::unique_ptr<TAudioOutputStream> stream;
    ASSERT_EQ(OpenCountingDone(*Child.System, format, done, stream), aeOk);
    const auto position = [&] { return PositionOfStream(*stream); };
    ASSERT_EQ(stream->Write(first.constData(), static_cast<std::uint32_t>(first.size()), 0), aeOk);
    ASSERT_TRUE(WaitLooking([&] { return position() >= BeforeResetSeconds * 22050; }));
    ASSERT_EQ(stream->Pause(), aeOk);
    const std::int64_t paused = position();
    ASSERT_EQ(stream->Reset(), aeOk);
    EXPECT_EQ(done.load(), 1);
    EXPECT_EQ(position(), 0);
    std::printf("@paused %lld\n", static_cast<long long>(paused));
    TPositionsTaken taken(position);
    ASSERT_EQ(stream->Write(second.constData(), static_cast<std::uint32_t>(second.size()), 1), aeOk);
    ASSERT_EQ(stream->Restart(), aeOk);
    EXPECT_TRUE(WaitLooking([&] { return done == 2; }, 30000)) << "the second sound never came back";
    taken.Stop();
    EXPECT_EQ(position(), second.size() / 4);
    EXPECT_TRUE(Child.Failures.isEmpty()) << Child.Failures.join(QLatin1Char('\n')).toStdString();
    stream.reset();
    taken.Print();
}

TEST_P(WaveOutServerTest, AResetLetsGoOfWhatTheServerHeldAndCountsFromZero)
{
    TPrivateSoundServer& server = *Server;
    TSpeakersHeard speakers;
    ASSERT_NO_FATAL_FAILURE(speakers.Make(server));
    TMonitorRecording& heard = *speakers.Recording;
    TDrivenChild child(server, "AResetLetsGoOfWhatTheServerHeldAndCountsFromZero");
    EXPECT_TRUE(child.Passed()) << child.Printed();
    ASSERT_TRUE(heard.WaitForMore(0.5));
    // The first sound is heard up to its pause and what the sink had
    // rendered ahead then (SinkAheadUs, a graph's cycle), with the tone
    // detector's windows at its cut; never the half second the server held.
    double paused = -1;
    for (const QByteArray& line : child.AllPrinted().split('\n'))
        if (line.startsWith("@paused "))
            paused = line.mid(8).trimmed().toLongLong() / 22050.0;
    ASSERT_GE(paused, BeforeResetSeconds) << child.Printed();
    const double firstHeard = SecondsOfTone(heard.Pcm(), TMonitorRecording::Rate, 1000);
    EXPECT_LE(firstHeard, paused + 0.2) << DescribeTones(heard.Pcm(), TMonitorRecording::Rate);
    EXPECT_GE(ExpectNoPositionAheadOfTheToneHeard(child.AllPrinted(), heard, ResetToneSeconds), 10);
}

// ------------------------------------------------------------ the sink at rest

// An output that plays nothing holds the server's sink awake no longer (on
// PipeWire a stream is made ahead for the next reset while a play goes on,
// and a stream that plays keeps the sink awake, empty or not): once a play
// is paused and let go of, as the video player pauses, and once a reset is
// followed by no sound, as a stop leaves it.
TEST_F(WaveOutServerChild, AnOutputThatPlaysNothingLetsTheSinkRest)
{
    TDriverWords test;
    ASSERT_TRUE(WaitLooking([this] { return ListsSink(Child.Socket, "speakers"); }));
    TAudioFormat format;
    format.SampleRate = 22050;
    const QByteArray tone = SoxTone(22050, 2, 16, 2, 1000);
    ASSERT_FALSE(tone.isEmpty());
    std::atomic<int> done{0};
    std::unique_ptr<TAudioOutputStream> stream;
    ASSERT_EQ(OpenCountingDone(*Child.System, format, done, stream), aeOk);
    const auto position = [&] { return PositionOfStream(*stream); };
    const auto size = static_cast<std::uint32_t>(tone.size());
    ASSERT_EQ(stream->Write(tone.constData(), size, 0), aeOk);
    ASSERT_TRUE(WaitLooking([&] { return position() >= 22050 / 2; }));
    ASSERT_EQ(stream->Pause(), aeOk);
    ASSERT_EQ(stream->Reset(), aeOk);
    TellDriver("paused");
    ASSERT_TRUE(test.WaitFor("rests"));
    ASSERT_EQ(stream->Write(tone.constData(), size, 1), aeOk);
    ASSERT_EQ(stream->Restart(), aeOk);
    ASSERT_TRUE(WaitLooking([&] { return position() >= 22050 / 2; }));
    ASSERT_EQ(stream->Reset(), aeOk);
    TellDriver("reset");
    ASSERT_TRUE(test.WaitFor("rests again"));
    EXPECT_TRUE(Child.Failures.isEmpty()) << Child.Failures.join(QLatin1Char('\n')).toStdString();
}

TEST_P(WaveOutServerTest, AnOutputThatPlaysNothingLetsTheSinkRest)
{
    TPrivateSoundServer& server = *Server;
    ASSERT_TRUE(server.LoadDefaultNullSink(QStringLiteral("speakers")));
    const auto sinks = [&] {
        return PactlOutputAt(server.Socket(), {QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sinks")});
    };
    // The sink's state, the last field of its line: RUNNING while a stream
    // plays on it.
    const auto rests = [&] {
        for (const QString& line : sinks().split(QLatin1Char('\n'))) {
            const QStringList fields = line.split(QLatin1Char('\t'));
            if (fields.value(1) == QLatin1String("speakers"))
                return !fields.isEmpty() && fields.last() != QLatin1String("RUNNING");
        }
        return false;
    };
    TDrivenChild child(server, "AnOutputThatPlaysNothingLetsTheSinkRest");
    ASSERT_TRUE(child.Reached("paused")) << child.Printed();
    EXPECT_TRUE(LookUntil(rests)) << "paused: " << sinks().toStdString();
    child.Tell("rests");
    ASSERT_TRUE(child.Reached("reset")) << child.Printed();
    EXPECT_TRUE(LookUntil(rests)) << "reset: " << sinks().toStdString();
    child.Tell("rests again");
    EXPECT_TRUE(child.Passed()) << child.Printed();
}

// ------------------------------------------------------------ buffers that come late

// How many pieces the tone is played in, each queued once the one before
// came back, and how long each is.
constexpr int LatePieces = 12;
constexpr double LatePieceSeconds = 0.15;

// A player whose next buffer comes only once the last has been heard (a busy
// machine's, late every time): the server plays out what it holds each
// time, and every piece queued after that is heard all the same. The sink
// is the test's pipe sink "speakers".
TEST_F(WaveOutServerChild, EveryBufferThatComesLateIsHeard)
{
    ASSERT_TRUE(WaitLooking([this] { return ListsSink(Child.Socket, "speakers"); }));
    TAudioFormat format;
    format.SampleRate = 22050;
    const QByteArray pcm = SoxTone(22050, 2, 16, LatePieces * LatePieceSeconds, 440);
    ASSERT_FALSE(pcm.isEmpty());
    const qsizetype piece = pcm.size() / LatePieces / 4 * 4;
    std::atomic<int> done{0};
    std::unique_ptr<TAudioOutputStream> stream;
    ASSERT_EQ(OpenCountingDone(*Child.System, format, done, stream), aeOk);
    for (int i = 0; i < LatePieces; ++i) {
        ASSERT_EQ(stream->Write(pcm.constData() + i * piece, static_cast<std::uint32_t>(piece), i), aeOk);
        ASSERT_TRUE(WaitLooking([&] { return done == i + 1; })) << "piece " << i << " never came back";
    }
    EXPECT_TRUE(Child.Failures.isEmpty()) << Child.Failures.join(QLatin1Char('\n')).toStdString();
    stream.reset();
}

TEST_P(WaveOutServerTest, EveryBufferThatComesLateIsHeard)
{
    TPrivateSoundServer& server = *Server;
    // What the sink plays is read from it: a recording of its monitor would
    // leave out the first moments of each piece on PulseAudio, whose sink
    // mixes sound that comes after its stream ran dry into what it had
    // rendered ahead, and the monitor already had.
    TSpeakersPipe pipe;
    ASSERT_NO_FATAL_FAILURE(pipe.Make(server));
    const TPipeSink& speakers = *pipe.Sink;
    TDrivenChild child(server, "EveryBufferThatComesLateIsHeard");
    EXPECT_TRUE(child.Passed()) << child.Printed();
    // Each piece whole but for the detector's windows at its two edges (the
    // sink writes what it played a moment after it played it).
    EXPECT_TRUE(ToneHeard(speakers, LatePieces * (LatePieceSeconds - 0.04)));
}

// ------------------------------------------------------------ a stream's thread held up

// The tone played in two pieces, both queued at once: the first's return
// holds the stream's own thread up (it comes on that thread) until the
// server has run dry and played this much silence after what it held.
constexpr double HeldFirstSeconds = 0.3;
constexpr double HeldSecondSeconds = 1.0;
constexpr double HeldDrySeconds = 0.25;

// Which windows of 20 ms of 16-bit mono PCM of rate hold sound: 1/64 of full
// scale or more on average (a whole window each, from the start).
std::vector<bool> LoudWindows(const QByteArray& pcm, int rate)
{
    const auto* samples = reinterpret_cast<const std::int16_t*>(pcm.constData());
    const qsizetype window = rate / 50;
    std::vector<bool> loud;
    for (qsizetype at = 0; at + window <= pcm.size() / 2; at += window) {
        std::int64_t sum = 0;
        for (qsizetype i = at; i < at + window; ++i)
            sum += std::abs(static_cast<int>(samples[i]));
        loud.push_back(sum / window >= 512);
    }
    return loud;
}

// The silence at the end of 16-bit mono PCM of rate: its whole windows of
// 20 ms below 1/64 of full scale on average.
double TrailingSilenceSeconds(const QByteArray& pcm, int rate)
{
    // Windows counted from the end, as the silence grows there.
    const qsizetype window = rate / 50;
    const qsizetype skip = (pcm.size() / 2) % window;
    const std::vector<bool> loud = LoudWindows(pcm.mid(skip * 2), rate);
    const auto last = std::find(loud.rbegin(), loud.rend(), true);
    return static_cast<double>(last - loud.rbegin()) * 0.02;
}

// A stream whose own thread is held up while sound is still queued on it (a
// busy machine): the server runs dry and reads on, PipeWire's past all that
// was written; what was queued is heard all the same once the thread runs
// again, none of it written where the server has read already.
TEST_F(WaveOutServerChild, SoundQueuedWhileTheStreamsThreadWasHeldUpIsHeard)
{
    TDriverWords test;
    ASSERT_TRUE(WaitLooking([this] { return ListsSink(Child.Socket, "speakers"); }));
    TAudioFormat format;
    format.SampleRate = 22050;
    const QByteArray pcm = SoxTone(22050, 2, 16, HeldFirstSeconds + HeldSecondSeconds, 440);
    ASSERT_FALSE(pcm.isEmpty());
    const qsizetype first = static_cast<qsizetype>(22050 * HeldFirstSeconds) * 4;
    std::mutex lock;
    std::condition_variable wake;
    bool released = false;
    std::atomic<int> done{0};
    std::unique_ptr<TAudioOutputStream> stream;
    ASSERT_EQ(Child.System->OpenOutput(
                  0, format, false,
                  [&](TAudioNotify notify, std::uintptr_t) {
                      if (notify != TAudioNotify::Done || ++done != 1)
                          return;
                      std::unique_lock<std::mutex> hold(lock);
                      wake.wait(hold, [&] { return released; });
                  },
                  stream),
              aeOk);
    const auto release = [&] {
        std::lock_guard<std::mutex> guard(lock);
        released = true;
        wake.notify_all();
    };
    ASSERT_EQ(stream->Write(pcm.constData(), static_cast<std::uint32_t>(first), 0), aeOk);
    ASSERT_EQ(stream->Write(pcm.constData() + first, static_cast<std::uint32_t>(pcm.size() - first), 1), aeOk);
    const bool held = WaitLooking([&] { return done.load() >= 1; });
    TellDriver("held");
    const bool dry = test.WaitFor("dry");
    release();
    ASSERT_TRUE(held) << "the first piece never came back";
    ASSERT_TRUE(dry);
    ASSERT_TRUE(WaitLooking([&] { return done.load() == 2; })) << "the second piece never came back";
    EXPECT_TRUE(Child.Failures.isEmpty()) << Child.Failures.join(QLatin1Char('\n')).toStdString();
    stream.reset();
}

TEST_P(WaveOutServerTest, SoundQueuedWhileTheStreamsThreadWasHeldUpIsHeard)
{
    TPrivateSoundServer& server = *Server;
    TSpeakersPipe pipe;
    ASSERT_NO_FATAL_FAILURE(pipe.Make(server));
    const TPipeSink& speakers = *pipe.Sink;
    const int rate = TPipeSink::Rate;
    TDrivenChild child(server, "SoundQueuedWhileTheStreamsThreadWasHeldUpIsHeard");
    const bool held = child.Reached("held");
    const bool dry = held && WaitLooking([&] {
        return SecondsOfTone(speakers.Pcm(), rate, 440) > 0 &&
               TrailingSilenceSeconds(speakers.Pcm(), rate) >= HeldDrySeconds;
    });
    child.Tell("dry");
    ASSERT_TRUE(held) << child.Printed();
    ASSERT_TRUE(dry) << DescribeTones(speakers.Pcm(), rate);
    EXPECT_TRUE(child.Passed()) << child.Printed();
    // Both pieces whole but for the detector's windows at their edges.
    EXPECT_TRUE(ToneHeard(speakers, HeldFirstSeconds + HeldSecondSeconds - 0.08));
}

// ------------------------------------------------------------ the whole player held up

// A tone played in pieces, all queued at once; once this much of it has been
// played the test stops the player's whole process for StoodSeconds (a busy
// machine, a virtual machine whose host runs other work) and lets it go on.
constexpr double StoodToneSeconds = 2.0;
constexpr double StoodPieceSeconds = 0.1;
constexpr double StoodAfterSeconds = 0.6;
constexpr double StoodSeconds = 0.2;
// What the server surely still holds of a playing stream when its player
// stands (its buffer less a piece it asks for, less a feeding period): the
// sound goes on from it meanwhile.
constexpr double ServerCarriesSeconds = 0.25;

// The silence within the sound of 16-bit mono PCM of rate: its windows of
// 20 ms below 1/64 of full scale on average between the first and the last
// that are not.
double SilenceWithinSoundSeconds(const QByteArray& pcm, int rate)
{
    const std::vector<bool> loud = LoudWindows(pcm, rate);
    const auto first = std::find(loud.begin(), loud.end(), true);
    const auto last = std::find(loud.rbegin(), loud.rend(), true);
    if (first == loud.end())
        return 0;
    return static_cast<double>(std::count(first, last.base(), false)) * 0.02;
}

TEST_F(WaveOutServerChild, APlayWhoseProcessStandsAMomentGoesOnUnbroken)
{
    TDriverWords test;
    ASSERT_TRUE(WaitLooking([this] { return ListsSink(Child.Socket, "speakers"); }));
    TAudioFormat format;
    format.SampleRate = 22050;
    const QByteArray pcm = SoxTone(22050, 2, 16, StoodToneSeconds, 440);
    ASSERT_FALSE(pcm.isEmpty());
    const qsizetype piece = static_cast<qsizetype>(22050 * StoodPieceSeconds) * 4;
    std::atomic<int> done{0};
    std::unique_ptr<TAudioOutputStream> stream;
    ASSERT_EQ(OpenCountingDone(*Child.System, format, done, stream), aeOk);
    int pieces = 0;
    for (qsizetype at = 0; at < pcm.size(); at += piece, ++pieces)
        ASSERT_EQ(stream->Write(pcm.constData() + at, static_cast<std::uint32_t>(std::min(piece, pcm.size() - at)),
                                static_cast<std::uintptr_t>(pieces)),
                  aeOk);
    std::int64_t played = 0;
    ASSERT_TRUE(WaitLooking([&] {
        return stream->GetPosition(played) == aeOk && played > static_cast<std::int64_t>(22050 * StoodAfterSeconds);
    }));
    TellDriver("playing");
    ASSERT_TRUE(test.WaitFor("on"));
    ASSERT_TRUE(WaitLooking([&] { return done.load() == pieces; })) << done.load() << " of " << pieces << " back";
    EXPECT_TRUE(Child.Failures.isEmpty()) << Child.Failures.join(QLatin1Char('\n')).toStdString();
    stream.reset();
}

TEST_P(WaveOutServerTest, APlayWhoseProcessStandsAMomentGoesOnUnbroken)
{
    TPrivateSoundServer& server = *Server;
    TSpeakersHeard speakers;
    ASSERT_NO_FATAL_FAILURE(speakers.Make(server));
    TMonitorRecording& heard = *speakers.Recording;
    TDrivenChild child(server, "APlayWhoseProcessStandsAMomentGoesOnUnbroken");
    ASSERT_TRUE(child.Reached("playing")) << child.Printed();
    const auto pid = static_cast<pid_t>(child.ProcessId());
    ASSERT_GT(pid, 0);
    // How long it stood, as this process saw it: on a busy machine this
    // process may let it go on late.
    const auto from = std::chrono::steady_clock::now();
    ASSERT_EQ(kill(pid, SIGSTOP), 0);
    std::this_thread::sleep_for(std::chrono::duration<double>(StoodSeconds));
    ASSERT_EQ(kill(pid, SIGCONT), 0);
    const double stood = std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
    child.Tell("on");
    EXPECT_TRUE(child.Passed()) << child.Printed();
    ASSERT_TRUE(heard.WaitForMore(0.3)) << heard.Errors().toStdString();
    const int rate = TMonitorRecording::Rate;
    // All of the tone (but for the windows at its edges), broken by no more
    // silence than the stand outlasted what the server held (and a window
    // at each seam).
    EXPECT_GE(SecondsOfTone(heard.Pcm(), rate, 440), StoodToneSeconds - 0.08) << "stood " << stood << " s; " << DescribeTones(heard.Pcm(), rate);
    EXPECT_LE(SilenceWithinSoundSeconds(heard.Pcm(), rate), std::max(0.0, stood - ServerCarriesSeconds) + 0.04)
        << "stood " << stood << " s; " << DescribeTones(heard.Pcm(), rate);
}

// ------------------------------------------------------------ silence between buffers

// How many pieces of tone the play with pauses between them queues, how
// long each is, and how much the sink plays after each has come back before
// the next is queued.
constexpr int SpacedPieces = 5;
constexpr double SpacedPieceSeconds = 0.5;
constexpr double SilenceAfterPieceSeconds = 0.4;
// What the position may differ from the frames queued once they are heard:
// a millisecond (rounding where the server places a sound).
constexpr std::int64_t QueuedFramesTolerance = 22;

// A player that queues its next buffer only a while after the last came back
// (the stream runs dry: PipeWire's server plays on in silence, PulseAudio's
// waits): each piece comes back once heard, with the position at the end of
// the sound queued, not past it by the silence the server played before it;
// and it stands there while the server plays silence after it. Each position
// is printed for the test, which compares it with the tone its monitor heard
// by then.
TEST_F(WaveOutServerChild, APositionCountsNoSilenceBetweenBuffers)
{
    TDriverWords test;
    ASSERT_TRUE(WaitLooking([this] { return ListsSink(Child.Socket, "speakers"); }));
    TAudioFormat format;
    format.SampleRate = 22050;
    const QByteArray pcm = SoxTone(22050, 2, 16, SpacedPieces * SpacedPieceSeconds, 440);
    ASSERT_FALSE(pcm.isEmpty());
    const qsizetype piece = pcm.size() / SpacedPieces / 4 * 4;
    const std::int64_t pieceFrames = piece / 4;
    std::atomic<int> done{0};
    std::unique_ptr<TAudioOutputStream> stream;
    ASSERT_EQ(OpenCountingDone(*Child.System, format, done, stream), aeOk);
    const auto position = [&] {
        std::int64_t frames = -1;
        EXPECT_EQ(stream->GetPosition(frames), aeOk);
        PrintPositionTaken(std::chrono::steady_clock::now(), frames);
        return frames;
    };
    for (int i = 0; i < SpacedPieces; ++i) {
        ASSERT_EQ(stream->Write(pcm.constData() + i * piece, static_cast<std::uint32_t>(piece), i), aeOk);
        ASSERT_TRUE(WaitLooking([&] { return done.load() == i + 1; })) << "piece " << i << " never came back";
        const std::int64_t queued = (i + 1) * pieceFrames;
        EXPECT_NEAR(position(), queued, QueuedFramesTolerance) << "piece " << i << " came back";
        // The test lets the sink play on a while (its monitor hears it).
        TellDriver(("dry" + std::to_string(i)).c_str());
        ASSERT_TRUE(test.WaitFor(("on" + std::to_string(i)).c_str()));
        EXPECT_NEAR(position(), queued, QueuedFramesTolerance) << "after piece " << i;
    }
    EXPECT_TRUE(Child.Failures.isEmpty()) << Child.Failures.join(QLatin1Char('\n')).toStdString();
    stream.reset();
}

TEST_P(WaveOutServerTest, APositionCountsNoSilenceBetweenBuffers)
{
    TPrivateSoundServer& server = *Server;
    TSpeakersHeard speakers;
    ASSERT_NO_FATAL_FAILURE(speakers.Make(server));
    TMonitorRecording& heard = *speakers.Recording;
    TDrivenChild child(server, "APositionCountsNoSilenceBetweenBuffers");
    for (int i = 0; i < SpacedPieces; ++i) {
        ASSERT_TRUE(child.Reached(("dry" + std::to_string(i)).c_str())) << child.Printed();
        // The sink plays on after the piece came back: what is left of it
        // in the sink, then nothing of the stream's.
        ASSERT_TRUE(heard.WaitForMore(SilenceAfterPieceSeconds)) << heard.Errors().toStdString();
        child.Tell(("on" + std::to_string(i)).c_str());
    }
    EXPECT_TRUE(child.Passed()) << child.Printed();
    ASSERT_TRUE(heard.WaitForMore(0.2));
    EXPECT_EQ(ExpectNoPositionAheadOfTheToneHeard(child.AllPrinted(), heard, SpacedPieces * SpacedPieceSeconds),
              2 * SpacedPieces);
}

// ------------------------------------------------------------ a close the stream's thread holds up

// An output is closed while its thread is held up (as the server holds a
// call of it: here the owner's own notification of the buffer played, which
// runs on that thread, waits): the close waits for the thread with the
// window answering, as every wait for the server does. What lets the thread
// go on is posted to the window once the close has begun to wait: a window
// held still by the close would never take it, and the close would give up.
TEST_F(WaveOutServerChild, AnOutputsCloseLetsTheWindowAnswer)
{
    ASSERT_TRUE(Child.LoadSpeakers());
    TAudioFormat format;
    format.SampleRate = 22050;
    const QByteArray pcm = SoxTone(22050, 2, 16, 0.2, 440);
    ASSERT_FALSE(pcm.isEmpty());
    std::mutex lock;
    std::condition_variable changed;
    bool held = false;
    bool letGo = false;
    std::unique_ptr<TAudioOutputStream> stream;
    ASSERT_EQ(Child.System->OpenOutput(
                  0, format, false,
                  [&](TAudioNotify notify, std::uintptr_t) {
                      if (notify != TAudioNotify::Done)
                          return;
                      std::unique_lock<std::mutex> l(lock);
                      held = true;
                      // Wakes the window's wait for it.
                      QMetaObject::invokeMethod(QCoreApplication::instance(), [] {}, Qt::QueuedConnection);
                      // The limit only guards against a hang.
                      changed.wait_for(l, std::chrono::seconds(20), [&] { return letGo; });
                  },
                  stream),
              aeOk);
    const auto goOn = [&] {
        {
            std::lock_guard<std::mutex> l(lock);
            letGo = true;
        }
        changed.notify_all();
    };
    // Whatever the end of the test, the thread goes on.
    struct TGoOn {
        std::function<void()> Run;
        ~TGoOn() { Run(); }
    } goOnAtEnd{goOn};
    ASSERT_EQ(stream->Write(pcm.constData(), static_cast<std::uint32_t>(pcm.size()), 1), aeOk);
    ASSERT_TRUE(RunEventsUntil(
        [&] {
            std::lock_guard<std::mutex> l(lock);
            return held;
        },
        20000));
    QObject onWindow;
    int waits = 0;
    Child.System->ObserveAnswerDeadlines([&](std::chrono::steady_clock::time_point) {
        if (waits++ == 0)
            QMetaObject::invokeMethod(&onWindow, goOn, Qt::QueuedConnection);
    });
    const int closed = stream->Close();
    Child.System->ObserveAnswerDeadlines(nullptr);
    EXPECT_EQ(closed, aeOk);
    // The close's wait (and the thread's end after it, unless it had ended).
    EXPECT_GE(waits, 1);
    stream.reset();
}

TEST_P(WaveOutServerTest, AnOutputsCloseLetsTheWindowAnswer)
{
    TDrivenChild child(*Server, "AnOutputsCloseLetsTheWindowAnswer");
    EXPECT_TRUE(child.Passed()) << child.Printed();
}

// ------------------------------------------------------------ a stream outliving its system

// An output the server holds in the middle of a restart is let go of by its
// owner, and its system goes (as at the program's end) while the server
// still holds it. When the server goes on, the stream finishes the restart
// and its pumps and ends by itself, touching nothing of the system (the
// address sanitizer stops the child at any use of freed memory).
TEST_F(WaveOutServerChild, AHeldOutputReleasedAfterItsSystemIsGoneTouchesNothingOfIt)
{
    TDriverWords test;
    ASSERT_TRUE(Child.LoadSpeakers());
    TAudioFormat format;
    format.SampleRate = 22050;
    const QByteArray pcm = SoxTone(22050, 2, 16, 3, 440);
    ASSERT_FALSE(pcm.isEmpty());
    std::unique_ptr<TAudioOutputStream> stream;
    // A volume below full: every feed scales the sound by it.
    ASSERT_EQ(Child.System->SetOutputVolume(0, TAudioVolume{0x8000, 0x8000}), aeOk);
    ASSERT_EQ(Child.System->OpenOutput(0, format, false, [](TAudioNotify, std::uintptr_t) {}, stream), aeOk);
    ASSERT_EQ(stream->Write(pcm.constData(), static_cast<std::uint32_t>(pcm.size()), 1), aeOk);
    std::int64_t played = 0;
    ASSERT_TRUE(WaitLooking([&] { return stream->GetPosition(played) == aeOk && played > 2205; }));
    ASSERT_EQ(stream->Pause(), aeOk);
    TellDriver("paused");
    ASSERT_TRUE(test.WaitFor("held"));
    EXPECT_EQ(stream->Restart(), aeOutputNoAnswer);
    stream.reset();
    SetAudioSystem(nullptr);
    Child.System.reset();
    TellDriver("gone");
    ASSERT_TRUE(test.WaitFor("going"));
    // The stream's sound leaves the server once its thread has ended.
    EXPECT_TRUE(WaitLooking([&] {
        return PactlOutputAt(Child.Socket, {QStringLiteral("list"), QStringLiteral("short"),
                                            QStringLiteral("sink-inputs")})
            .isEmpty();
    }));
}

TEST_P(WaveOutServerTest, AHeldOutputReleasedAfterItsSystemIsGoneTouchesNothingOfIt)
{
    TPrivateSoundServer& server = *Server;
    TDrivenChild child(server, "AHeldOutputReleasedAfterItsSystemIsGoneTouchesNothingOfIt");
    ASSERT_TRUE(child.Reached("paused")) << child.Printed();
    ASSERT_TRUE(server.Freeze(true));
    child.Tell("held");
    const bool gone = child.Reached("gone");
    ASSERT_TRUE(server.Freeze(false));
    ASSERT_TRUE(gone) << child.Printed();
    child.Tell("going");
    EXPECT_TRUE(child.Passed()) << child.Printed();
}

INSTANTIATE_TEST_SUITE_P(Servers, WaveOutServerTest, ::testing::ValuesIn(SoundServerKinds), TSoundServerCaseName());

}  // namespace
