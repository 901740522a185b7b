// What a learner hears of a lesson, recorded from the monitor of a private
// sound server's null sink (PulseAudio, and for the ticked sentences
// PipeWire too): the sound of a video lesson from its first frame
// however long it sat open, and every ticked sentence of an audio lesson to
// its last word whatever the output's latency, each stream of the output
// asking the server for the same latency. The playing runs in a child
// process (Qt Multimedia connects to the sound server once per process). The
// audio lessons are tones made by sox, one frequency for each part of a
// sentence, so that the recording tells which part was heard and for how
// long, and the sample lesson, whose speech is measured by its length; the
// video lesson's sound tells at every moment which moment it is.

#include "HeardChild.h"
#include "HeardPlaces.h"
#include "RecordingSupport.h"
#include "TestSupport.h"
#include "ToolProcess.h"

#include "AnsiText.h"
#include "UCommonFun.h"
#include "UPiboAudioClass.h"
#include "UPiboDataPack.h"
#include "UPlayerShared.h"

#include <QtCore/QFile>
#include <QtCore/QStringList>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

namespace {

// A sentence: a tone for most of it, its "last word" a tone of another
// frequency, then a little silence. The frequencies of all parts lie at least
// a fifth of the lower one apart.
struct TToneSentence {
    double Body;      // Hz
    double LastWord;  // Hz
};
constexpr TToneSentence Sentences[] = {{400, 520}, {650, 820}, {1000, 1250}, {1550, 1900}};
constexpr int SentenceCount = 4;
// Seconds of a sentence's parts.
constexpr double BodySeconds = 1.3;
constexpr double LastWordSeconds = 0.5;
constexpr double GapSeconds = 0.2;
constexpr double SentenceSeconds = BodySeconds + LastWordSeconds + GapSeconds;

// Windows of 20 ms at a tone's edges are mixed, and a busy machine may drop
// a few more: what may go missing of a part heard whole.
constexpr double EdgeSeconds = 0.1;

// ------------------------------------------------------------ ticked sentences

// A lesson of the four sentences as a WAV made by sox at rate and channels,
// with its ".plrc" beside it.
QString MakeToneLesson(const QString& folder, int rate, int channels)
{
    const QString wav = folder + QStringLiteral("/lesson.wav");
    QStringList args{QStringLiteral("-n"), QStringLiteral("-r"), QString::number(rate), QStringLiteral("-c"),
                     QString::number(channels), QStringLiteral("-b"), QStringLiteral("16"), wav};
    for (int i = 0; i < SentenceCount; ++i) {
        if (i > 0)
            args << QStringLiteral(":");
        args << QStringLiteral("synth") << QString::number(BodySeconds) << QStringLiteral("sine")
             << QString::number(Sentences[i].Body) << QStringLiteral(":") << QStringLiteral("synth")
             << QString::number(LastWordSeconds) << QStringLiteral("sine") << QString::number(Sentences[i].LastWord)
             << QStringLiteral("vol") << QStringLiteral("0.6") << QStringLiteral("pad") << QStringLiteral("0")
             << QString::number(GapSeconds);
    }
    if (TToolProcess::Execute(QStringLiteral("sox"), args) != 0)
        return QString();
    QString lrc;
    for (int i = 0; i < SentenceCount; ++i)
        lrc += MSecToLrcTime(static_cast<int>(i * SentenceSeconds * 1000 + 0.5)) +
               QStringLiteral("\r\nSentence %1\r\n第%1句\r\n").arg(i + 1);
    QFile plrc(folder + QStringLiteral("/lesson.plrc"));
    if (!plrc.open(QIODevice::WriteOnly) || plrc.write(StringToAnsi(lrc)) < 0)
        return QString();
    return wav;
}

struct TTickedCase {
    const char* Name;
    int Rate;
    int Channels;
    std::vector<int> Ticked;  // sentences, from 0
    int Times;
    // The window's thread kept this long just before the end of each ticked
    // sentence left by a seek.
    int KeepWindowMs = 0;
};

void PrintTo(const TTickedCase& c, std::ostream* os)
{
    *os << c.Name;
}

class TickedSentenceHeardTest : public ::testing::TestWithParam<std::tuple<TTickedCase, TSoundServerKind>> {};

// The lesson's ticked sentences played several times in a row, as 仅播放选中的
// plays them, on an output of long latency (the server holds a second or two
// of a new stream's sound): each time every ticked sentence is heard to its
// last word, and no other sentence is heard but for the instant of a stop.
TEST_P(TickedSentenceHeardTest, EveryPlayIsHeardToTheLastWord)
{
    const auto& [c, kind] = GetParam();
    const std::string missing = MissingSoundServerPrograms(kind);
    if (!missing.empty())
        PIBO_SKIP_WITHOUT(missing);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString wav = MakeToneLesson(dir.path(), c.Rate, c.Channels);
    ASSERT_FALSE(wav.isEmpty());

    QStringList args{wav, QString::number(c.Times)};
    for (const int sentence : c.Ticked)
        args << QString::number(sentence);
    if (c.KeepWindowMs > 0)
        args << QStringLiteral("--keep-window-ms=%1").arg(c.KeepWindowMs);
    THeardChild heard;
    ASSERT_NO_FATAL_FAILURE(HearChild(kind, 2000, QStringLiteral(PIBO_SENTENCE_PLAY_CHILD), args, 5, heard));
    EXPECT_EQ(heard.Output.count("played "), c.Times) << heard.Output.toStdString();
    const QByteArray& pcm = heard.Pcm;

    const std::string tones = DescribeTones(pcm, TMonitorRecording::Rate);
    for (int i = 0; i < SentenceCount; ++i) {
        SCOPED_TRACE("sentence " + std::to_string(i + 1));
        const bool ticked = std::find(c.Ticked.begin(), c.Ticked.end(), i) != c.Ticked.end();
        const double body = SecondsOfTone(pcm, TMonitorRecording::Rate, Sentences[i].Body);
        const double lastWord = SecondsOfTone(pcm, TMonitorRecording::Rate, Sentences[i].LastWord);
        if (ticked) {
            EXPECT_GE(body, c.Times * (BodySeconds - EdgeSeconds)) << tones;
            EXPECT_LE(body, c.Times * BodySeconds + EdgeSeconds) << tones;
            EXPECT_GE(lastWord, c.Times * (LastWordSeconds - EdgeSeconds)) << tones;
            EXPECT_LE(lastWord, c.Times * LastWordSeconds + EdgeSeconds) << tones;
        } else {
            // A stop at the next sentence's start may let its first
            // moments through.
            EXPECT_LE(body, c.Times * EdgeSeconds) << tones;
            EXPECT_EQ(lastWord, 0) << tones;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Lessons, TickedSentenceHeardTest,
                         ::testing::Combine(::testing::Values(
                                                // One sentence in the middle, three times: 44.1 kHz stereo.
                                                TTickedCase{"OneSentenceThreeTimes", 44100, 2, {1}, 3},
                                                // Two sentences apart (a seek between them), the
                                                // second the last of the file (it ends where the
                                                // sound runs out): 22.05 kHz mono.
                                                TTickedCase{"TwoSentencesTwice", 22050, 1, {1, 3}, 2},
                                                // The same with the window's thread kept 0.4 s
                                                // at the end of the first (a busy machine): the
                                                // sentence after it is not heard meanwhile.
                                                TTickedCase{"TwoSentencesTwiceWindowKept", 22050, 1, {1, 3}, 2, 400}),
                                            ::testing::ValuesIn(SoundServerKinds)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).Name) + "On" +
                                    SoundServerName(std::get<1>(info.param));
                         });

// Every stream the sound output opens for the study player (at the first
// play, and anew after each stop and seek) asks the server for a buffer of
// 0.5 s, however many streams came before it: the latency stays what it
// was, and does not shrink with each stop until the sound breaks up.
// PulseAudio's log says what each new stream asked for.
TEST(OutputLatencyTest, EveryNewStreamAsksForTheSameBuffer)
{
    const std::string missing = MissingSoundServerPrograms(TSoundServerKind::PulseAudio);
    if (!missing.empty())
        PIBO_SKIP_WITHOUT(missing);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString wav = MakeToneLesson(dir.path(), 22050, 1);
    ASSERT_FALSE(wav.isEmpty());
    // Two sentences apart, three times: a seek between them, a stop after.
    constexpr int Times = 3;
    THeardChild heard;
    ASSERT_NO_FATAL_FAILURE(
        HearChild(TSoundServerKind::PulseAudio, 20, QStringLiteral(PIBO_SENTENCE_PLAY_CHILD),
                  {wav, QString::number(Times), "0", "2"}, 0.2, heard));
    EXPECT_EQ(heard.Output.count("played "), Times) << heard.Output.toStdString();

    const std::vector<TStreamAsked> streams = StreamBuffersAsked(heard.ServerLog);
    EXPECT_GE(streams.size(), static_cast<std::size_t>(2 * Times)) << heard.ServerLog.toStdString();
    for (std::size_t i = 0; i < streams.size(); ++i)
        EXPECT_NEAR(streams[i].Ms, 500, 1) << "stream " << i + 1;
}

// The sample lesson's third sentence ("My sister prefers summer…", spoken by
// espeak-ng) alone ticked and played three times on an output of long
// latency: each time as much of it is heard as the lesson holds, from the
// sentence's start to the next one's.
class SampleLessonHeardTest : public ::testing::TestWithParam<TSoundServerKind> {};

TEST_P(SampleLessonHeardTest, TheThirdSentenceTickedIsHeardWholeEachTime)
{
    const std::string missing = MissingSoundServerPrograms(GetParam());
    if (!missing.empty())
        PIBO_SKIP_WITHOUT(missing);
    // Unpacked into a program folder of the case's own: the case on the
    // other server may unpack the same lesson at the same time.
    TTestProgramFolder program;
    QString wav;
    ASSERT_TRUE(OpenPackage(QStringLiteral(PIBO_SAMPLE_AUDIO_LESSON), wav));
    TAudioLrcItems items;
    ASSERT_TRUE(LoadLrcFile(items, wav));
    ASSERT_GE(items.size(), 4);
    TWaveContents lesson;
    ASSERT_TRUE(ReadWaveContents(wav, lesson));
    ASSERT_EQ(lesson.Bits, 16);
    const qsizetype start = LrcTimeToMSec(items[2].StartTime) * static_cast<qsizetype>(lesson.Rate) / 1000;
    const qsizetype end = LrcTimeToMSec(items[3].StartTime) * static_cast<qsizetype>(lesson.Rate) / 1000;
    const double spoken = SecondsOfSound(FirstChannel(lesson.Data, lesson.Channels, start, end - start),
                                         static_cast<int>(lesson.Rate));
    ASSERT_GT(spoken, 1.5);
    constexpr int Times = 3;

    THeardChild played;
    ASSERT_NO_FATAL_FAILURE(
        HearChild(GetParam(), 2000, QStringLiteral(PIBO_SENTENCE_PLAY_CHILD), {wav, QString::number(Times), "2"}, 5,
                  played));
    EXPECT_EQ(played.Output.count("played "), Times) << played.Output.toStdString();
    // Windows of 20 ms fall differently on the words in the recording: a
    // quarter of a second either way for each play.
    const double heard = SecondsOfSound(played.Pcm, TMonitorRecording::Rate);
    EXPECT_GE(heard, Times * (spoken - 0.25)) << "spoken " << spoken;
    EXPECT_LE(heard, Times * (spoken + 0.25)) << "spoken " << spoken;
}

INSTANTIATE_TEST_SUITE_P(Servers, SampleLessonHeardTest, ::testing::ValuesIn(SoundServerKinds),
                         TSoundServerCaseName());

// ------------------------------------------------------------ video lessons

// The video lesson: six seconds, three cues of 1.6 s two seconds apart, each
// sounding the place tone (HeardPlaces.h), silent between them; the picture
// a colour.
constexpr double VideoSeconds = 6.0;
const std::vector<TPlaceSpan> VideoCues{{0.0, 1.6}, {2.0, 3.6}, {4.0, 5.6}};
// Windows of 20 ms at a cue's edges are mixed, and the sink leaves out a few
// moments that reach it late: how far the ends of a cue heard may lie from
// the cue's.
constexpr double CueEdgeSeconds = 0.1;
// The longest moment of silence a busy machine may leave in a cue, in step
// with the picture: the sound output keeps 0.5 s in the server, and a
// machine with more work than processors holds the player's threads up for
// longer now and then.
constexpr double DroppedSeconds = 0.3;

struct TVideoCase {
    const char* Name;
    std::vector<const char*> Steps;  // of the child program
    std::vector<int> Heard;           // the cues heard, in the order heard
};

void PrintTo(const TVideoCase& c, std::ostream* os)
{
    *os << c.Name;
}

class VideoSoundHeardTest : public ::testing::TestWithParam<TVideoCase> {};

// The video lesson played as a learner plays it after it sat open for some
// seconds: the cues played are heard, each whole from its first frame to its
// end, once for each time it was played, and nothing else. A cue left short,
// a moment left out or heard twice (at a resume), or another cue heard, fails.
TEST_P(VideoSoundHeardTest, TheCuesPlayedAreHeardWholeAndNothingElse)
{
    const TVideoCase& c = GetParam();
    std::string missing;
    if (!ToolsPresent({"pulseaudio", "pactl", "parecord", "ffmpeg"}, missing))
        PIBO_SKIP_WITHOUT(missing);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString video = MakePlaceVideo(dir.path(), VideoSeconds, VideoCues, VideoCues);
    ASSERT_FALSE(video.isEmpty());

    QStringList args{video};
    for (const char* step : c.Steps)
        args << QString::fromLatin1(step);
    THeardChild heard;
    // Read at a short latency: the null sink renders nothing ahead, and the
    // recording holds what the player handed to the server.
    ASSERT_NO_FATAL_FAILURE(
        HearChild(TSoundServerKind::PulseAudio, 20, QStringLiteral(PIBO_VIDEO_PLAY_CHILD), args, 1, heard));

    // Moments a busy machine left out, in step, are no gap between cues
    // (0.4 s of silence at least).
    const std::vector<THeardStretch> stretches =
        JoinedInStep(HeardStretches(heard.Pcm, TMonitorRecording::Rate), DroppedSeconds);
    const std::string described = DescribeStretches(stretches);
    ASSERT_EQ(stretches.size(), c.Heard.size()) << described;
    for (std::size_t i = 0; i < stretches.size(); ++i) {
        const TPlaceSpan& cue = VideoCues[static_cast<std::size_t>(c.Heard[i])];
        SCOPED_TRACE("cue " + std::to_string(c.Heard[i] + 1) + " heard as the " + std::to_string(i + 1) + ". stretch");
        EXPECT_NEAR(stretches[i].From, cue.From, CueEdgeSeconds) << described;
        EXPECT_NEAR(stretches[i].To, cue.To, CueEdgeSeconds) << described;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Lessons, VideoSoundHeardTest,
    ::testing::Values(
        // Opened, left for five seconds, played through.
        TVideoCase{"PlayedAfterAWait", {"wait:5000", "play", "over"}, {0, 1, 2}},
        // Paused inside the second cue for four seconds, then played on: the
        // cue is heard once, on from where it was paused.
        TVideoCase{"ResumedAfterAPause", {"wait:2000", "play", "at:2700", "pause", "wait:4000", "resume", "over"}, {0, 1, 2}},
        // Played to its end, left there for four seconds, played again from
        // the start (a seek back).
        TVideoCase{"PlayedAgainFromTheEnd", {"play", "over", "wait:4000", "play", "over"}, {0, 1, 2, 0, 1, 2}},
        // The third cue chosen from the list after a wait, then played.
        TVideoCase{"ASentenceChosenFromTheList", {"wait:5000", "goto:2", "play", "over"}, {2}},
        // Only the second cue ticked, played after a wait.
        TVideoCase{"TheTickedSentenceAlone", {"select:1", "wait:5000", "play", "over"}, {1}}),
    [](const ::testing::TestParamInfo<TVideoCase>& info) { return info.param.Name; });

}  // namespace
