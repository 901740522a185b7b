// A video lesson while its sound server goes away and comes back (as the
// desktop starts it again on the same socket), on a private PulseAudio and
// PipeWire server: the play ends with the message an audio play gets, and
// the next play is heard from the new server's default sink. The player runs
// in a child process of this test program on the server (each case's inner
// half), driven step by step by the outer half, which owns the server.

#include "AnsweredInfoBoxes.h"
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
#include <optional>

#include <unistd.h>

namespace {

// ------------------------------------------------------------ the child's side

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
class TVideoChild : public TSteppedChild {
public:
    TVideoChild(const TPrivateSoundServer& server, const QString& inner) : TSteppedChild(server, inner, 120000) {}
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

// The child's side of each case (skipped where this process has no private
// server): the outer half's words read, a thirty-second tone video made,
// information boxes answered, and a player shown with the video opened.
class VideoOnServer : public ::testing::Test {
protected:
    void SetUp() override
    {
        QString socket;
        TSoundServerKind kind = TSoundServerKind::PulseAudio;
        if (!ThisProcessServer(socket, kind))
            GTEST_SKIP() << "runs inside VideoServerTest on its private sound server";
        Outer.emplace();
        ASSERT_TRUE(Dir.isValid());
        const QString video = MakeToneVideo(Dir.path(), 30, 440);
        ASSERT_FALSE(video.isEmpty());
        Boxes.emplace(90000);
        Player.emplace();
        Player->resize(400, 358);
        Player->show();
        Player->SetFileName(video);
    }

    std::optional<TDriverWords> Outer;
    QTemporaryDir Dir;
    std::optional<TAnsweredInfoBoxes> Boxes;
    std::optional<TPiboVideoClass> Player;
};

// The child's half: the lesson plays; once the server has gone, the play has
// ended with the sound output's words and stands stopped; once the server is
// back, the next play goes on past two seconds more.
TEST_F(VideoOnServer, AServerThatGoesAwayEndsThePlayAndTheNextIsHeard)
{
    ASSERT_TRUE(Boxes->Texts().isEmpty()) << Boxes->Texts().join(' ').toStdString();
    ASSERT_GT(Player->TotalTime(), 0);

    Player->Play();
    ASSERT_TRUE(RunEventsUntil([&] { return Player->PlayTime() >= 1000; }, 60000));
    TellDriver("playing");
    ASSERT_TRUE(RunEventsUntil([&] { return !Boxes->Texts().isEmpty(); }, 60000))
        << "the play went on without the server, at " << Player->PlayTime() << " ms";
    EXPECT_EQ(Boxes->Texts(), QStringList{AudioErrorText(aeOutputNoAnswer)});
    EXPECT_EQ(Player->VideoPlayState(), vpsStop);
    TellDriver("ended");

    ASSERT_TRUE(Outer->WaitFor("back", 90000));
    Player->Play();
    const std::int64_t from = Player->PlayTime();
    EXPECT_TRUE(RunEventsUntil([&] { return Player->PlayTime() >= from + 2500; }, 60000))
        << "at " << Player->PlayTime() << " ms";
    EXPECT_EQ(Player->VideoPlayState(), vpsPlay);
    EXPECT_EQ(Boxes->Texts().size(), 1) << Boxes->Texts().join(' ').toStdString();
    Player->Pause();
}

// The child's half: each play that starts goes to the server's default sink
// of its start (the outer half switches the default between two).
TEST_F(VideoOnServer, EachPlayGoesToTheDefaultOutputOfItsStart)
{
    ASSERT_GT(Player->TotalTime(), 0);
    for (const char* step : {"first", "second"}) {
        Player->Play();
        const std::int64_t from = Player->PlayTime();
        ASSERT_TRUE(RunEventsUntil([&] { return Player->PlayTime() >= from + 1000; }, 60000));
        TellDriver(step);
        ASSERT_TRUE(Outer->WaitFor("heard", 90000));
        Player->Stop();
    }
    EXPECT_TRUE(Boxes->Texts().isEmpty()) << Boxes->Texts().join(' ').toStdString();
}

// The server's plays and their sinks, for a failure's message.
std::string PlaysOn(const TPrivateSoundServer& server)
{
    const QStringList list{QStringLiteral("list"), QStringLiteral("short")};
    return ("plays:\n" + PactlOutputAt(server.Socket(), list + QStringList{QStringLiteral("sink-inputs")}) +
            "\nsinks:\n" + PactlOutputAt(server.Socket(), list + QStringList{QStringLiteral("sinks")}) + '\n')
        .toStdString();
}
}  // namespace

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
    ExpectTheNextPlayHeard(server, child);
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
    EXPECT_TRUE(LookUntil([&] { return SinkOfTheOnlyPlay(server.Socket()) == QLatin1String("second"); }))
        << PlaysOn(server) << child.Printed();
    ASSERT_TRUE(server.Pactl({QStringLiteral("set-default-sink"), QStringLiteral("first")}));
    child.Tell("heard");
    ASSERT_TRUE(child.Reached("second")) << child.Printed();
    EXPECT_TRUE(LookUntil([&] { return SinkOfTheOnlyPlay(server.Socket()) == QLatin1String("first"); }))
        << PlaysOn(server) << child.Printed();
    child.Tell("heard");
    EXPECT_TRUE(child.Passed()) << child.Printed();
}

INSTANTIATE_TEST_SUITE_P(Servers, VideoServerTest, ::testing::ValuesIn(SoundServerKinds), TSoundServerCaseName());
