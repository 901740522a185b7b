// 视频浏览 while its sound server goes away and comes back, as a learner
// meets it: ▶ clicked where it is drawn, the server (or one part of it)
// killed a moment into the play and started again on the same socket three
// seconds later. The play ends with the sound output's message (never the
// one for a file it cannot play, never none), the picture stops with the
// sound, and the next ▶ is heard from the new server (recorded from its
// sink's monitor) with the picture moving. The screen runs in a child
// process of this test program on the server (the case's inner half),
// driven step by step by the outer half, which owns the server.

#include "AudioDevice.h"
#include "DSGraph.h"
#include "RecordingSupport.h"
#include "ScreensOnServer.h"
#include "ScreensTestSupport.h"
#include "SoundServers.h"
#include "TestSupport.h"
#include "UFrmVideoBrowseRecite.h"
#include "UPiboComponent.h"
#include "UPiboVideoClass.h"

#include <QtCore/QDeadlineTimer>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <ostream>

namespace {

// How far into the play (ms) the child tells the outer half to kill: the
// outer half sets it for the child it starts.
constexpr char KillMomentVariable[] = "PIBO_TEST_VIDEO_KILL_AT_MS";
// How the server does not answer an opening ("held" or "absent"): the
// outer half sets it for the child it starts.
constexpr char OpeningVariable[] = "PIBO_TEST_VIDEO_OPENING";

// A lesson of seconds: a moving test picture (every frame differs) and a
// tone of frequency throughout; three cues over it.
bool MakeMovingToneLesson(const TWindowTestEnvironment& env, const QString& video, int seconds, int frequency)
{
    const int third = seconds / 3;
    QByteArray cues;
    for (int i = 0; i < 3; ++i)
        cues += QStringLiteral("%1\r\n00:00:%2,000 --> 00:00:%3,000\r\nLine %1\r\n第%1句\r\n\r\n")
                    .arg(i + 1)
                    .arg(i * third, 2, 10, QLatin1Char('0'))
                    .arg((i + 1) * third, 2, 10, QLatin1Char('0'))
                    .toUtf8();
    env.Write(QStringLiteral("temp/") + video + QStringLiteral(".srt"), cues);
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {"-loglevel", "error", "-y", "-f", "lavfi", "-i",
                  QStringLiteral("sine=frequency=%1:duration=%2").arg(frequency).arg(seconds), "-f", "lavfi", "-i",
                  QStringLiteral("testsrc=size=320x240:rate=25:duration=%1").arg(seconds), "-c:v", "mpeg4", "-c:a",
                  "libmp3lame", "-shortest", env.File(QStringLiteral("temp/") + video + QStringLiteral(".avi"))});
    return ffmpeg.waitForFinished(120000) && ffmpeg.exitStatus() == QProcess::NormalExit && ffmpeg.exitCode() == 0;
}

// ------------------------------------------------------------ the child's side

// The child's side (skipped where this process has no private server): the
// outer half's words read, the lesson shown in the screen on the real sound
// output (the server's default sink).
class VideoBrowseOnServer : public TScreenTest {
protected:
    void SetUp() override
    {
        TScreenTest::SetUp();
        QString socket;
        TSoundServerKind kind = TSoundServerKind::PulseAudio;
        if (!ThisProcessServer(socket, kind))
            GTEST_SKIP() << "runs inside the test that starts it on its private sound server";
        Outer.emplace();
        ASSERT_TRUE(MakeMovingToneLesson(Env, QStringLiteral("lesson"), 30, 440));
        // The video's sound goes through the real output, as in the program.
        Errors = std::make_unique<TShowInfoExceptionHandler>();
        Real = CreateQtAudioSystem();
        ASSERT_TRUE(Real) << MultimediaModuleError().toStdString();
        SetAudioSystem(Real.get());
    }
    void TearDown() override
    {
        Screen.reset();
        ProcessEvents();
        EndRealOutput(System, Real, Errors);
        TScreenTest::TearDown();
    }
    void FreeScreen() override { Screen.reset(); }

    // The screen shown on the lesson, as the main window opens it; until
    // the lesson has opened (its length known) or a message has come.
    void OpenScreen()
    {
        Screen = std::make_unique<TFrmVideoBrowseRecite>();
        Screen->SetMediaFile(Env.File(QStringLiteral("temp/lesson.avi")));
        Screen->resize(900, 700);
        Screen->show();
        ASSERT_TRUE(RunEventsUntil([&] {
            Player = Screen->VideoPlayer();
            return Player && (Player->TotalTime() > 0 || !Dialogs.Infos.isEmpty());
        }, 60000));
        ASSERT_EQ(Player->Count(), 3);
    }
    // The next ▶ plays on past two and a half seconds with the picture
    // moving, and says nothing.
    void ExpectTheNextPlayGoesOn()
    {
        const qsizetype told = Dialogs.Infos.size();
        ASSERT_NO_FATAL_FAILURE(Click(Screen->Transport()->psbPlay));
        const std::int64_t from = Player->PlayTime();
        ASSERT_TRUE(RunEventsUntil([&] { return Player->PlayTime() >= from + 500; }, 60000))
            << "at " << Player->PlayTime() << " ms; " << Dialogs.Infos.join(u'|').toStdString();
        const QImage early = Picture();
        EXPECT_TRUE(RunEventsUntil([&] { return Player->PlayTime() >= from + 2500; }, 60000))
            << "at " << Player->PlayTime() << " ms";
        EXPECT_NE(Picture(), early) << "the picture stands while the play goes on";
        EXPECT_EQ(Player->VideoPlayState(), vpsPlay);
        EXPECT_EQ(Dialogs.Infos.size(), told) << Dialogs.Infos.join(u'|').toStdString();
        Screen->Transport()->psbStopClick();
    }

    // Clicks button where it is drawn.
    void Click(TPiboSpeedButton* button)
    {
        ASSERT_TRUE(button->isVisible());
        ASSERT_EQ(Screen->childAt(button->mapTo(Screen.get(), button->rect().center())), button);
        QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
    }
    QImage Picture() const { return Player->VideoWindow()->grab().toImage(); }

    std::optional<TDriverWords> Outer;
    std::unique_ptr<TQtAudioSystem> Real;
    std::unique_ptr<TShowInfoExceptionHandler> Errors;
    std::unique_ptr<TFrmVideoBrowseRecite> Screen;
    TPiboVideoClass* Player = nullptr;
};

// The child's half: ▶; at the moment asked, the outer half kills; the play
// ends with the sound output's words, and neither the play time nor the
// picture moves on; once the server is back, the next ▶ plays on past two
// and a half seconds more with the picture moving.
TEST_F(VideoBrowseOnServer, AServerThatGoesAwayEndsThePlayAndTheNextIsHeard)
{
    const int moment = qEnvironmentVariableIntValue(KillMomentVariable);
    ASSERT_NO_FATAL_FAILURE(OpenScreen());
    ASSERT_TRUE(Dialogs.Infos.isEmpty()) << Dialogs.Infos.join(u'|').toStdString();
    ASSERT_NO_FATAL_FAILURE(Click(Screen->Transport()->psbPlay));
    ASSERT_TRUE(RunEventsUntil([&] { return Player->PlayTime() >= moment; }, 60000)) << Player->PlayTime();
    TellDriver("playing");

    ASSERT_TRUE(RunEventsUntil([&] { return !Dialogs.Infos.isEmpty(); }, 60000))
        << "no message; the play stands at " << Player->PlayTime() << " ms, state " << Player->VideoPlayState();
    // A second message, and what the player does after the first, have
    // come by then.
    RunTimerTicks(10);
    EXPECT_EQ(Dialogs.Infos, QStringList{AudioErrorText(aeOutputNoAnswer)});
    EXPECT_EQ(Player->VideoPlayState(), vpsStop);
    EXPECT_TRUE(Screen->Transport()->psbPlay->isVisible());
    // Nothing runs on in silence.
    const std::int64_t stoodAt = Player->PlayTime();
    const QImage stood = Picture();
    RunTimerTicks(40);
    EXPECT_EQ(Player->PlayTime(), stoodAt);
    EXPECT_EQ(Picture(), stood) << "the picture ran on without its sound";
    TellDriver("ended");

    ASSERT_TRUE(Outer->WaitFor("back", 90000));
    ExpectTheNextPlayGoesOn();
}

// The child's half: the lesson is opened while the server is held still
// (it takes connections and answers none) or while there is none where the
// program looks (PULSE_SERVER names a socket nobody listens on). The lesson
// opens (its opening needs no server); its ▶ says that the sound output does
// not answer, once, the window answering throughout; once the server answers
// again, the next ▶ is heard.
TEST_F(VideoBrowseOnServer, AnOpeningTheServerDoesNotAnswerSaysSoAndTheNextPlayIsHeard)
{
    const bool absent = qEnvironmentVariable(OpeningVariable) == QLatin1String("absent");
    QString socket;
    TSoundServerKind kind = TSoundServerKind::PulseAudio;
    ASSERT_TRUE(ThisProcessServer(socket, kind));
    const QByteArray address = qgetenv("PULSE_SERVER");
    // The program has run with the server before: a lesson opened and
    // closed.
    ASSERT_NO_FATAL_FAILURE(OpenScreen());
    ASSERT_GT(Player->TotalTime(), 0);
    Screen.reset();
    Player = nullptr;
    ASSERT_TRUE(Dialogs.Infos.isEmpty()) << Dialogs.Infos.join(u'|').toStdString();

    QTemporaryDir nowhere;
    ASSERT_TRUE(nowhere.isValid());
    {
        // Let go of on every way out: a server held still holds every step
        // after this one.
        struct TLetGo {
            QString Socket;
            QByteArray Address;
            ~TLetGo()
            {
                FreezeServerAt(Socket, false);
                qputenv("PULSE_SERVER", Address);
            }
        } letGo{socket, address};
        if (absent)
            qputenv("PULSE_SERVER", QByteArray("unix:") + QFile::encodeName(nowhere.filePath(QStringLiteral("none"))));
        else
            ASSERT_TRUE(FreezeServerAt(socket, true));
        // The lesson opens without the server: its picture and cues.
        ASSERT_NO_FATAL_FAILURE(OpenScreen());
        EXPECT_GT(Player->TotalTime(), 0);
        RunTimerTicks(10);
        EXPECT_TRUE(Dialogs.Infos.isEmpty()) << Dialogs.Infos.join(u'|').toStdString();
        // ▶ asks the server for an output: the message, once, the window
        // answering meanwhile.
        TWindowTicks ticks;
        const qint64 clickAt = ticks.Clock.elapsed();
        ASSERT_NO_FATAL_FAILURE(Click(Screen->Transport()->psbPlay));
        ASSERT_TRUE(RunEventsUntil([&] { return !Dialogs.Infos.isEmpty(); }, 60000)) << "no message";
        const qint64 toldAt = ticks.Clock.elapsed();
        // A tick in every half second of a wait the learner would notice.
        const int halves = static_cast<int>((toldAt - clickAt) / 500);
        if (halves > 0) {
            EXPECT_TRUE(ticks.TickedThroughout(clickAt, toldAt, halves)) << ticks.Told(clickAt, toldAt);
        }
        RunTimerTicks(10);
        EXPECT_EQ(Dialogs.Infos, QStringList{AudioErrorText(aeOutputNoAnswer)});
        EXPECT_NE(Player->VideoPlayState(), vpsPlay);
        Dialogs.Infos.clear();
    }
    TellDriver("told");
    ASSERT_TRUE(Outer->WaitFor("back", 90000));
    ExpectTheNextPlayGoesOn();
}

// ------------------------------------------------------------ the outer side

// What goes away: the whole PulseAudio server, PipeWire's pulse server
// alone (the PipeWire under it runs on), or PipeWire itself; and when.
struct TVideoKill {
    TSoundServerKind Kind;
    const char* Killed;  // the process killed
    int MomentMs;        // into the play
};

std::ostream& operator<<(std::ostream& out, const TVideoKill& kill)
{
    return out << kill.Killed << " at " << kill.MomentMs << " ms";
}

// A null sink named speakers, the server's default, once the server lists
// its monitor too (PipeWire shows the monitor a moment after the sink).
bool LoadSpeakersOn(TPrivateSoundServer& server)
{
    const QString name = QStringLiteral("speakers");
    if (PactlOutputAt(server.Socket(), {QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sinks")})
            .contains(name))
        return server.Pactl({QStringLiteral("set-default-sink"), name});
    return server.LoadDefaultNullSink(name) && LookUntil([&] {
        return PactlOutputAt(server.Socket(), {QStringLiteral("list"), QStringLiteral("short"),
                                               QStringLiteral("sources")})
            .contains(name + QStringLiteral(".monitor"));
    });
}

class VideoBrowseServerTest : public ::testing::TestWithParam<TVideoKill> {};

TEST_P(VideoBrowseServerTest, AServerThatGoesAwayEndsThePlayAndTheNextIsHeard)
{
    const TVideoKill& kill = GetParam();
    const std::string missing = MissingSoundServerPrograms(kill.Kind);
    if (!missing.empty())
        PIBO_SKIP_WITHOUT(missing);
    TPrivateSoundServer server(kill.Kind);
    ASSERT_TRUE(server.Ready()) << server.Log().right(4000).toStdString();
    ASSERT_TRUE(LoadSpeakersOn(server));
    qputenv(KillMomentVariable, QByteArray::number(kill.MomentMs));
    TSteppedChild child(server, QStringLiteral("VideoBrowseOnServer.AServerThatGoesAwayEndsThePlayAndTheNextIsHeard"),
                        120000);
    qunsetenv(KillMomentVariable);
    ASSERT_TRUE(child.Reached("playing")) << child.Printed();
    const QString killed = QString::fromLatin1(kill.Killed);
    ASSERT_TRUE(server.Kill(killed)) << server.Log().right(4000).toStdString();
    // Three seconds of no server (the window's events running), as a
    // desktop takes to start it again.
    const QDeadlineTimer down(3000);
    LookUntil([&] { return down.hasExpired(); }, 10000);
    ASSERT_TRUE(server.StartAgain(killed)) << server.Log().right(4000).toStdString();
    ASSERT_TRUE(LoadSpeakersOn(server)) << server.Log().right(4000).toStdString();
    ASSERT_TRUE(child.Reached("ended")) << child.Printed();
    ExpectTheNextPlayHeard(server, child);
}

// Opening a lesson while the server does not answer: held still or absent
// (the child makes it so); the outer half records what the next play
// sounds like.
struct TUnansweredOpening {
    TSoundServerKind Kind;
    const char* How;  // "held" or "absent"
};

std::ostream& operator<<(std::ostream& out, const TUnansweredOpening& opening)
{
    return out << SoundServerName(opening.Kind) << ", " << opening.How;
}

class VideoBrowseOpeningTest : public ::testing::TestWithParam<TUnansweredOpening> {};

TEST_P(VideoBrowseOpeningTest, AnOpeningTheServerDoesNotAnswerSaysSoAndTheNextPlayIsHeard)
{
    const TUnansweredOpening& opening = GetParam();
    const std::string missing = MissingSoundServerPrograms(opening.Kind);
    if (!missing.empty())
        PIBO_SKIP_WITHOUT(missing);
    TPrivateSoundServer server(opening.Kind);
    ASSERT_TRUE(server.Ready()) << server.Log().right(4000).toStdString();
    ASSERT_TRUE(LoadSpeakersOn(server));
    qputenv(OpeningVariable, opening.How);
    TSteppedChild child(
        server, QStringLiteral("VideoBrowseOnServer.AnOpeningTheServerDoesNotAnswerSaysSoAndTheNextPlayIsHeard"),
        120000);
    qunsetenv(OpeningVariable);
    ASSERT_TRUE(child.Reached("told")) << child.Printed();
    ExpectTheNextPlayHeard(server, child);
}

constexpr TUnansweredOpening UnansweredOpenings[] = {
    {TSoundServerKind::PulseAudio, "held"},
    {TSoundServerKind::PulseAudio, "absent"},
    {TSoundServerKind::PipeWire, "held"},
    {TSoundServerKind::PipeWire, "absent"},
};

struct TUnansweredOpeningName {
    std::string operator()(const ::testing::TestParamInfo<TUnansweredOpening>& info) const
    {
        return std::string(SoundServerName(info.param.Kind)) + "_" + info.param.How;
    }
};

INSTANTIATE_TEST_SUITE_P(Servers, VideoBrowseOpeningTest, ::testing::ValuesIn(UnansweredOpenings),
                         TUnansweredOpeningName());

constexpr TVideoKill VideoKills[] = {
    {TSoundServerKind::PulseAudio, "pulseaudio", 100},     {TSoundServerKind::PulseAudio, "pulseaudio", 2000},
    {TSoundServerKind::PulseAudio, "pulseaudio", 4000},    {TSoundServerKind::PipeWire, "pipewire-pulse", 100},
    {TSoundServerKind::PipeWire, "pipewire-pulse", 2000},  {TSoundServerKind::PipeWire, "pipewire-pulse", 4000},
    {TSoundServerKind::PipeWire, "pipewire", 100},         {TSoundServerKind::PipeWire, "pipewire", 2000},
    {TSoundServerKind::PipeWire, "pipewire", 4000},
};

struct TVideoKillName {
    std::string operator()(const ::testing::TestParamInfo<TVideoKill>& info) const
    {
        std::string name = info.param.Killed;
        for (char& c : name)
            if (c == '-')
                c = '_';
        return name + "_at_" + std::to_string(info.param.MomentMs) + "ms";
    }
};

INSTANTIATE_TEST_SUITE_P(Kills, VideoBrowseServerTest, ::testing::ValuesIn(VideoKills), TVideoKillName());

}  // namespace
