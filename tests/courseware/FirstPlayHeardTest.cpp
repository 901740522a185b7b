// The opening of a lesson's first play: a lesson whose sound starts at its
// first frame is heard from its first moment on a private sound server
// (PulseAudio and PipeWire), played by the study player, and by paplay, which
// hands the server the whole opening at once. What the default sink plays is
// read from the sink itself: a pipe sink, which writes what it plays to a
// pipe the test reads. The sink is suspended by the server for being idle
// when the play starts (it must wake for the play), or kept awake by a
// recording of its monitor. The recording itself is not what is heard: on
// PulseAudio a sink mixes a stream that starts, or has data again after
// running dry, into what it has rendered ahead by a rewind, which a monitor's
// recording, that had that part already, cannot take back; it misses the
// stream's first moments (tenths of a second when it is read at a long
// latency, which the sink renders ahead; a window or two at 20 ms). A null
// sink that has not run yet renders the time it slept through at once when
// the first stream comes, and its recording misses more still.

#include "HeardPlaces.h"
#include "SoundServers.h"
#include "TestSupport.h"

#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

namespace {

// Seconds of the lesson: the place tone from its first frame to its last.
constexpr double FirstPlayLessonSeconds = 2.0;
// How far from the lesson's start the first moment heard may lie: the first
// window of 20 ms wholly in the sound, and its estimate of the place.
constexpr double FirstPlaceTolerance = 0.03;
// Windows at the sound's end are mixed with the silence after it.
constexpr double LastPlaceTolerance = 0.1;
// Moments a busy machine leaves out (the sink writes on while the test does
// not read), in step: not a stretch of the lesson missing.
constexpr double BusyGapSeconds = 0.3;
constexpr int PipeRate = TPipeSink::Rate;
// Limits against a hang only.
constexpr int SuspendLimitMs = 60000;
constexpr int PlayLimitMs = 90000;

// The sink's state as the server lists it ("SUSPENDED", "IDLE", "RUNNING"),
// empty when it is not listed.
QString SinkState(const TPrivateSoundServer& server, const QString& sink)
{
    const QString sinks = PactlOutputAt(server.Socket(), {QStringLiteral("list"), QStringLiteral("short"),
                                                          QStringLiteral("sinks")});
    for (const QString& line : sinks.split(u'\n')) {
        const QStringList fields = line.split(u'\t');
        if (fields.size() >= 2 && fields[1] == sink)
            return fields.back().trimmed();
    }
    return QString();
}

// Waits, events running and the server asked every 50 ms, until done() holds.
bool AskUntil(const std::function<bool()>& done, int timeoutMs)
{
    QTimer look;
    look.start(50);
    return RunEventsUntil(done, timeoutMs);
}

// A pipe sink of server named name made the server's default sink. The
// server suspends it once it is idle (PulseAudio through
// module-suspend-on-idle, loaded here; PipeWire's session manager by itself).
class TDefaultPipeSink : public TPipeSink {
public:
    TDefaultPipeSink(TPrivateSoundServer& server, const QString& folder, const QString& name)
        : TPipeSink(server, folder, name)
    {
        if (!Problem().empty())
            return;
        if (server.Kind() == TSoundServerKind::PulseAudio &&
            !server.Pactl({QStringLiteral("load-module"), QStringLiteral("module-suspend-on-idle"),
                           QStringLiteral("timeout=1")}))
            FDefaultProblem = "module-suspend-on-idle was not loaded";
        else if (!server.Pactl({QStringLiteral("set-default-sink"), name}))
            FDefaultProblem = "the pipe sink was not made the default";
    }

    // Empty when the sink is the server's default and its pipe is read.
    std::string Problem() const { return TPipeSink::Problem().empty() ? FDefaultProblem : TPipeSink::Problem(); }

private:
    std::string FDefaultProblem;
};

// Who plays the lesson: the study player, as the first play of a lesson
// plays it, or paplay.
enum class TFirstPlayer { StudyPlayer, Paplay };
// The sink when the play starts: suspended by the server, or kept awake.
enum class TFirstSink { Suspended, Awake };

using TFirstPlayCase = std::tuple<TFirstPlayer, TFirstSink, TSoundServerKind>;

// The program that plays lesson, and its arguments.
QString FirstPlayerProgram(TFirstPlayer player, const QString& lesson, QStringList& args)
{
    if (player == TFirstPlayer::Paplay) {
        args = QStringList{lesson};
        return QStringLiteral("paplay");
    }
    // The lesson's one sentence, once.
    args = QStringList{lesson, QStringLiteral("1"), QStringLiteral("0")};
    return QStringLiteral(PIBO_SENTENCE_PLAY_CHILD);
}

// Plays lesson on a pipe sink of a server of kind once the server has
// suspended it, or while a recording of its monitor keeps it awake: what the
// sink played, 16-bit mono at PipeRate, once the lesson's end has reached the
// pipe.
void PlayOnAPipeSink(TSoundServerKind kind, TFirstSink state, const QString& program, const QStringList& args,
                     const QString& folder, QByteArray& pcm)
{
    TPrivateSoundServer server(kind);
    ASSERT_TRUE(server.Ready()) << server.Log().right(4000).toStdString();
    const QString name = QStringLiteral("speakers");
    TDefaultPipeSink sink(server, folder, name);
    ASSERT_EQ(sink.Problem(), "") << server.Log().right(4000).toStdString();
    std::unique_ptr<TMonitorRecording> keeper;
    if (state == TFirstSink::Suspended) {
        ASSERT_TRUE(AskUntil([&] { return SinkState(server, name) == QLatin1String("SUSPENDED"); }, SuspendLimitMs))
            << "the sink is " << SinkState(server, name).toStdString() << "\n"
            << server.Log().right(4000).toStdString();
    } else {
        // Awake once the recording has sound: the sink renders for it.
        keeper = std::make_unique<TMonitorRecording>(server, name, 20);
        ASSERT_TRUE(keeper->WaitForMore(0.2, SuspendLimitMs)) << keeper->Errors().toStdString();
        ASSERT_NE(SinkState(server, name), QLatin1String("SUSPENDED"));
    }

    QByteArray printed;  // goes after the child: it may print while it is ended
    TServerChild child(server);
    child.setProcessChannelMode(QProcess::MergedChannels);
    QObject::connect(&child, &QProcess::readyRead, &child, [&] { printed += child.readAll(); });
    child.start(program, args);
    ASSERT_TRUE(RunEventsUntil([&] { return child.state() == QProcess::NotRunning; }, PlayLimitMs))
        << printed.toStdString();
    printed += child.readAll();
    ASSERT_EQ(child.exitStatus(), QProcess::NormalExit) << printed.toStdString();
    ASSERT_EQ(child.exitCode(), 0) << printed.toStdString();

    // The sink writes what it played a moment after it played it: the
    // lesson's end reaches the pipe.
    const auto heard = [&] { return JoinedInStep(HeardStretches(sink.Pcm(), PipeRate), BusyGapSeconds); };
    ASSERT_TRUE(RunEventsUntil(
        [&] {
            const std::vector<THeardStretch> stretches = heard();
            return !stretches.empty() && stretches.back().To >= FirstPlayLessonSeconds - LastPlaceTolerance;
        },
        PlayLimitMs))
        << DescribeStretches(heard());
    pcm = sink.Pcm();
}

class FirstPlayHeardTest : public ::testing::TestWithParam<TFirstPlayCase> {};

// The sink plays the lesson from its first moment to its last, once, nothing
// of the opening left out.
TEST_P(FirstPlayHeardTest, ALessonThatStartsWithSoundIsHeardFromItsFirstMoment)
{
    const auto [player, where, kind] = GetParam();
    std::string missing = MissingSoundServerPrograms(kind);
    for (const char* tool : {"paplay", "cat"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            missing += (missing.empty() ? "" : " ") + std::string(tool);
    if (!missing.empty())
        PIBO_SKIP_WITHOUT(missing);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString lesson = MakePlaceLesson(dir.path(), FirstPlayLessonSeconds);
    ASSERT_FALSE(lesson.isEmpty());
    QStringList args;
    const QString program = FirstPlayerProgram(player, lesson, args);

    QByteArray pcm;
    ASSERT_NO_FATAL_FAILURE(PlayOnAPipeSink(kind, where, program, args, dir.path(), pcm));
    const std::vector<THeardStretch> stretches = JoinedInStep(HeardStretches(pcm, PipeRate), BusyGapSeconds);
    ASSERT_EQ(stretches.size(), 1u) << DescribeStretches(stretches);
    EXPECT_NEAR(stretches.front().From, 0.0, FirstPlaceTolerance) << DescribeStretches(stretches);
    EXPECT_GE(stretches.front().To, FirstPlayLessonSeconds - LastPlaceTolerance) << DescribeStretches(stretches);
}

std::string FirstPlayCaseName(const ::testing::TestParamInfo<TFirstPlayCase>& info)
{
    const auto [player, where, kind] = info.param;
    return std::string(player == TFirstPlayer::StudyPlayer ? "StudyPlayer" : "Paplay") +
           (where == TFirstSink::Suspended ? "OnASuspendedSinkOf" : "OnAnAwakeSinkOf") + SoundServerName(kind);
}

INSTANTIATE_TEST_SUITE_P(Players, FirstPlayHeardTest,
                         ::testing::Combine(::testing::Values(TFirstPlayer::StudyPlayer, TFirstPlayer::Paplay),
                                            ::testing::Values(TFirstSink::Suspended, TFirstSink::Awake),
                                            ::testing::ValuesIn(SoundServerKinds)),
                         FirstPlayCaseName);

}  // namespace
