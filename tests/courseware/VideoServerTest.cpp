// A video lesson while its sound server goes away and comes back (as the
// desktop starts it again on the same socket), on a private PulseAudio and
// PipeWire server: the play ends with the message an audio play gets, and
// the next play is heard from the new server's default sink. The player runs
// in a child process of this test program on the server (each case's inner
// half), driven step by step by the outer half, which owns the server.

#include "AudioDevice.h"
#include "RecordingSupport.h"
#include "SoundServers.h"
#include "TestSupport.h"
#include "UFrmShowInfo.h"
#include "UPiboVideoClass.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QPointer>
#include <QtCore/QProcess>
#include <QtCore/QSocketNotifier>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

#include <unistd.h>

namespace {

// ------------------------------------------------------------ the child's side

// Tells the outer half a step was reached.
void TellOuter(const char* step)
{
    std::printf("@%s\n", step);
    std::fflush(stdout);
}

// Waits (events running) until the outer half has written word on a line.
class TOuterWords {
public:
    TOuterWords() : FNotifier(STDIN_FILENO, QSocketNotifier::Read)
    {
        QObject::connect(&FNotifier, &QSocketNotifier::activated, [this] {
            char buffer[256];
            const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
            if (n > 0)
                FText.append(buffer, n);
            else
                FNotifier.setEnabled(false);
        });
    }
    bool WaitFor(const char* word)
    {
        const QByteArray line = QByteArray(word) + '\n';
        return RunEventsUntil([&] { return FText.contains(line); }, 90000);
    }

private:
    QSocketNotifier FNotifier;
    QByteArray FText;
};

// Answers every information box with OK and keeps its text, while it lives.
class TBoxesAnswered {
public:
    TBoxesAnswered() { Arm(FState, nullptr); }
    ~TBoxesAnswered() { FState->Active = false; }
    QStringList Texts() const { return FState->Texts; }

private:
    struct TState {
        QStringList Texts;
        bool Active = true;
    };
    static void Arm(const std::shared_ptr<TState>& state, QWidget* handled)
    {
        QPointer<QWidget> last(handled);
        WhenModalShown(
            [state, last](QWidget* modal) {
                if (!state->Active)
                    return;
                auto* form = qobject_cast<TFrmShowInfo*>(modal);
                if (form && form != last) {
                    state->Texts << form->labInfo->text();
                    form->psbOkClick();
                }
                Arm(state, modal);
            },
            90000);
    }
    std::shared_ptr<TState> FState = std::make_shared<TState>();
};

// A video of seconds: a red picture and a tone of frequency throughout.
QString MakeToneVideo(const QString& folder, int seconds, int frequency)
{
    const QString path = folder + QStringLiteral("/tone.avi");
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {"-loglevel", "error", "-y", "-f", "lavfi", "-i",
                  QStringLiteral("sine=frequency=%1:duration=%2").arg(frequency).arg(seconds), "-f", "lavfi", "-i",
                  QStringLiteral("color=c=red:size=320x240:rate=25:duration=%1").arg(seconds), "-c:v", "mpeg4", "-c:a",
                  "libmp3lame", "-shortest", path});
    return ffmpeg.waitForFinished(120000) && ffmpeg.exitCode() == 0 ? path : QString();
}

// ------------------------------------------------------------ the outer side

// A child running one case of this program on server, driven step by step.
class TVideoChild {
public:
    TVideoChild(const TPrivateSoundServer& server, const QString& inner) : FChild(server), FInner(inner)
    {
        FChild.setProcessChannelMode(QProcess::MergedChannels);
        QObject::connect(&FChild, &QProcess::readyRead, &FChild, [this] { FPrinted += FChild.readAll(); });
        FChild.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + inner});
    }
    bool Reached(const char* step)
    {
        const QByteArray line = QByteArray("@") + step + '\n';
        RunEventsUntil([&] { return FPrinted.contains(line) || FChild.state() == QProcess::NotRunning; }, 120000);
        FPrinted += FChild.readAll();
        return FPrinted.contains(line);
    }
    void Tell(const char* word) { FChild.write(QByteArray(word) + '\n'); }
    bool Passed()
    {
        RunEventsUntil([&] { return FChild.state() == QProcess::NotRunning; }, 120000);
        FPrinted += FChild.readAll();
        return FChild.exitStatus() == QProcess::NormalExit && FChild.exitCode() == 0 &&
               FPrinted.contains(("[       OK ] " + FInner).toUtf8());
    }
    std::string Printed() const { return QString::fromLocal8Bit(FPrinted).right(8000).toStdString(); }

private:
    TServerChild FChild;
    QString FInner;
    QByteArray FPrinted;
};

// A null sink named speakers, the server's default, once the server lists its
// monitor too (PipeWire shows the monitor a moment after the sink).
bool LoadSpeakers(TPrivateSoundServer& server)
{
    const QString name = QStringLiteral("speakers");
    return server.LoadDefaultNullSink(name) && RunEventsUntil([&] {
        return PactlOutputAt(server.Socket(), {QStringLiteral("list"), QStringLiteral("short"),
                                               QStringLiteral("sources")})
            .contains(name + QStringLiteral(".monitor"));
    });
}

// The sink the server plays this test's child on (empty when none or
// several streams play).
QString SinkOfThePlay(const QString& socket)
{
    const QStringList inputs = PactlOutputAt(socket, {QStringLiteral("list"), QStringLiteral("short"),
                                                      QStringLiteral("sink-inputs")})
                                   .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (inputs.size() != 1)
        return QString();
    const QString sink = inputs.first().split(QLatin1Char('\t')).value(1);
    const QStringList sinks = PactlOutputAt(socket, {QStringLiteral("list"), QStringLiteral("short"),
                                                     QStringLiteral("sinks")})
                                  .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString& line : sinks) {
        const QStringList fields = line.split(QLatin1Char('\t'));
        if (fields.value(0) == sink)
            return fields.value(1);
    }
    return QString();
}

}  // namespace

// The child's half: the lesson plays; once the server has gone, the play has
// ended with the sound output's words and stands stopped; once the server is
// back, the next play goes on past two seconds more.
TEST(VideoOnServer, AServerThatGoesAwayEndsThePlayAndTheNextIsHeard)
{
    QString socket;
    TSoundServerKind kind = TSoundServerKind::PulseAudio;
    if (!ThisProcessServer(socket, kind))
        GTEST_SKIP() << "runs inside VideoServerTest on its private sound server";
    TOuterWords outer;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString video = MakeToneVideo(dir.path(), 30, 440);
    ASSERT_FALSE(video.isEmpty());
    TBoxesAnswered boxes;
    TPiboVideoClass player;
    player.resize(400, 358);
    player.show();
    player.SetFileName(video);
    ASSERT_TRUE(boxes.Texts().isEmpty()) << boxes.Texts().join(' ').toStdString();
    ASSERT_GT(player.TotalTime(), 0);

    player.Play();
    ASSERT_TRUE(RunEventsUntil([&] { return player.PlayTime() >= 1000; }, 60000));
    TellOuter("playing");
    ASSERT_TRUE(RunEventsUntil([&] { return !boxes.Texts().isEmpty(); }, 60000))
        << "the play went on without the server, at " << player.PlayTime() << " ms";
    EXPECT_EQ(boxes.Texts(), QStringList{AudioErrorText(aeOutputNoAnswer)});
    EXPECT_EQ(player.VideoPlayState(), vpsStop);
    TellOuter("ended");

    ASSERT_TRUE(outer.WaitFor("back"));
    player.Play();
    const std::int64_t from = player.PlayTime();
    EXPECT_TRUE(RunEventsUntil([&] { return player.PlayTime() >= from + 2500; }, 60000))
        << "at " << player.PlayTime() << " ms";
    EXPECT_EQ(player.VideoPlayState(), vpsPlay);
    EXPECT_EQ(boxes.Texts().size(), 1) << boxes.Texts().join(' ').toStdString();
    player.Pause();
}


// The child's half: each play that starts goes to the server's default sink
// of its start (the outer half switches the default between two).
TEST(VideoOnServer, EachPlayGoesToTheDefaultOutputOfItsStart)
{
    QString socket;
    TSoundServerKind kind = TSoundServerKind::PulseAudio;
    if (!ThisProcessServer(socket, kind))
        GTEST_SKIP() << "runs inside VideoServerTest on its private sound server";
    TOuterWords outer;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString video = MakeToneVideo(dir.path(), 30, 440);
    ASSERT_FALSE(video.isEmpty());
    TBoxesAnswered boxes;
    TPiboVideoClass player;
    player.resize(400, 358);
    player.show();
    player.SetFileName(video);
    ASSERT_GT(player.TotalTime(), 0);
    for (const char* step : {"first", "second"}) {
        player.Play();
        const std::int64_t from = player.PlayTime();
        ASSERT_TRUE(RunEventsUntil([&] { return player.PlayTime() >= from + 1000; }, 60000));
        TellOuter(step);
        ASSERT_TRUE(outer.WaitFor("heard"));
        player.Stop();
    }
    EXPECT_TRUE(boxes.Texts().isEmpty()) << boxes.Texts().join(' ').toStdString();
}

class VideoServerTest : public ::testing::TestWithParam<TSoundServerKind> {};

TEST_P(VideoServerTest, AServerThatGoesAwayEndsThePlayAndTheNextIsHeard)
{
    const std::string missing = MissingSoundServerPrograms(GetParam());
    if (!missing.empty())
        PIBO_SKIP_WITHOUT(missing);
    TPrivateSoundServer server(GetParam());
    ASSERT_TRUE(server.Ready()) << server.Log().right(4000).toStdString();
    ASSERT_TRUE(LoadSpeakers(server));
    TVideoChild child(server, QStringLiteral("VideoOnServer.AServerThatGoesAwayEndsThePlayAndTheNextIsHeard"));
    ASSERT_TRUE(child.Reached("playing")) << child.Printed();
    ASSERT_TRUE(server.Stop());
    ASSERT_TRUE(child.Reached("ended")) << child.Printed();
    ASSERT_TRUE(server.StartAgain()) << server.Log().right(4000).toStdString();
    ASSERT_TRUE(LoadSpeakers(server));
    TMonitorRecording heard(server, QStringLiteral("speakers"), 200);
    ASSERT_TRUE(heard.WaitForMore(0.2)) << heard.Errors().toStdString();
    child.Tell("back");
    EXPECT_TRUE(child.Passed()) << child.Printed();
    // What was played has reached the recording (the monitor's latency).
    ASSERT_TRUE(heard.WaitForMore(0.5));
    const QByteArray pcm = heard.Stop();
    const int rate = TMonitorRecording::Rate;
    EXPECT_GE(SecondsOfTone(pcm, rate, 440), 2.0) << DescribeTones(pcm, rate);
}

// Two null sinks, the default the second: the first play goes there; the
// default switched to the first (as a headset plugged in makes it), the next
// play goes there, in the same window without reopening the lesson.
TEST_P(VideoServerTest, EachPlayGoesToTheDefaultOutputOfItsStart)
{
    const std::string missing = MissingSoundServerPrograms(GetParam());
    if (!missing.empty())
        PIBO_SKIP_WITHOUT(missing);
    TPrivateSoundServer server(GetParam());
    ASSERT_TRUE(server.Ready()) << server.Log().right(4000).toStdString();
    ASSERT_TRUE(server.LoadDefaultNullSink(QStringLiteral("first")));
    ASSERT_TRUE(server.LoadDefaultNullSink(QStringLiteral("second")));
    TVideoChild child(server, QStringLiteral("VideoOnServer.EachPlayGoesToTheDefaultOutputOfItsStart"));
    ASSERT_TRUE(child.Reached("first")) << child.Printed();
    EXPECT_TRUE(RunEventsUntil([&] { return SinkOfThePlay(server.Socket()) == QLatin1String("second"); }))
        << SinkOfThePlay(server.Socket()).toStdString();
    ASSERT_TRUE(server.Pactl({QStringLiteral("set-default-sink"), QStringLiteral("first")}));
    child.Tell("heard");
    ASSERT_TRUE(child.Reached("second")) << child.Printed();
    EXPECT_TRUE(RunEventsUntil([&] { return SinkOfThePlay(server.Socket()) == QLatin1String("first"); }))
        << SinkOfThePlay(server.Socket()).toStdString();
    child.Tell("heard");
    EXPECT_TRUE(child.Passed()) << child.Printed();
}

INSTANTIATE_TEST_SUITE_P(Servers, VideoServerTest, ::testing::ValuesIn(SoundServerKinds), TSoundServerCaseName());
