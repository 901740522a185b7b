// What a learner hears of a lesson, recorded from the monitor of a private
// sound server's null sink (PulseAudio, and for the audio lessons PipeWire
// too): the sound of a video lesson from its first frame
// however long it sat open, and every ticked sentence of an audio lesson to
// its last word whatever the output's latency. The playing runs in a child
// process (Qt Multimedia connects to the sound server once per process). The
// lessons are tones made by sox and ffmpeg, one frequency for each part of a
// sentence, so that the recording tells which part was heard and for how
// long, and the sample lesson, whose speech is measured by its length.

#include "RecordingSupport.h"
#include "TestSupport.h"
#include "ToolProcess.h"

#include "AnsiText.h"
#include "UCommonFun.h"
#include "UPiboAudioClass.h"
#include "UPiboDataPack.h"
#include "UPiboVideoClass.h"
#include "UPlayerShared.h"

#include <QtCore/QFile>
#include <QtCore/QStandardPaths>
#include <QtCore/QStringList>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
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

bool ToolsPresent(std::initializer_list<const char*> tools, std::string& missing)
{
    for (const char* tool : tools) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            missing += std::string(tool) + " ";
    }
    return missing.empty();
}

// A child on the server whose end is waited for with events running (the
// recording is read meanwhile): its exit code, -1 when it crashed or did not
// end within the bound (a safety net against a hang, not a measure).
int RunChild(TServerChild& child, const QString& program, const QStringList& args, QByteArray& output)
{
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(program, args);
    if (!child.waitForStarted(30000))
        return -1;
    RunEventsUntil([&] { return child.state() == QProcess::NotRunning; }, 110000);
    output = child.readAllStandardOutput();
    if (child.state() != QProcess::NotRunning || child.exitStatus() != QProcess::NormalExit)
        return -1;
    return child.exitCode();
}

// A server of kind with a null sink as the default sink and its monitor recorded.
struct TRecordedServer {
    TRecordedServer(TSoundServerKind kind, int latencyMs) : Server(kind)
    {
        if (!Server.Ready() || !Server.LoadDefaultNullSink(QStringLiteral("speakers")))
            return;
        Recording = std::make_unique<TMonitorRecording>(Server, QStringLiteral("speakers"), latencyMs);
        // Sound reaches the recording once it is running.
        Ready = Recording->WaitForMore(0.2);
    }
    TPrivateSoundServer Server;
    std::unique_ptr<TMonitorRecording> Recording;
    bool Ready = false;
};

// Runs program with args on a server of kind whose default sink is a null
// sink, its monitor recorded (read at latencyMs): output gets what the child
// printed, and pcm what was heard once settleSeconds more have reached the
// recording after the child's end (the monitor's latency and the sink's lead).
void HearChild(TSoundServerKind kind, int latencyMs, const QString& program, const QStringList& args,
               double settleSeconds, QByteArray& pcm, QByteArray& output)
{
    TRecordedServer recorded(kind, latencyMs);
    ASSERT_TRUE(recorded.Ready) << recorded.Server.Log().right(4000).toStdString()
                                << (recorded.Recording ? recorded.Recording->Errors().toStdString() : "");
    TServerChild child(recorded.Server);
    ASSERT_EQ(RunChild(child, program, args, output), 0) << output.toStdString();
    ASSERT_TRUE(recorded.Recording->WaitForMore(settleSeconds));
    pcm = recorded.Recording->Stop();
    EXPECT_TRUE(recorded.Server.Stop());
}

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
        GTEST_SKIP() << "missing: " << missing;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString wav = MakeToneLesson(dir.path(), c.Rate, c.Channels);
    ASSERT_FALSE(wav.isEmpty());

    QStringList args{wav, QString::number(c.Times)};
    for (const int sentence : c.Ticked)
        args << QString::number(sentence);
    QByteArray pcm;
    QByteArray output;
    ASSERT_NO_FATAL_FAILURE(HearChild(kind, 2000, QStringLiteral(PIBO_SENTENCE_PLAY_CHILD), args, 5, pcm, output));
    EXPECT_EQ(output.count("played "), c.Times) << output.toStdString();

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
                                                TTickedCase{"TwoSentencesTwice", 22050, 1, {1, 3}, 2}),
                                            ::testing::ValuesIn(SoundServerKinds)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).Name) + "On" +
                                    SoundServerName(std::get<1>(info.param));
                         });

// The first channel of 16-bit PCM of channels, from frame first for frames.
QByteArray FirstChannel(const QByteArray& pcm, int channels, qsizetype first, qsizetype frames)
{
    QByteArray mono;
    for (qsizetype i = first; i < first + frames && (i + 1) * channels * 2 <= pcm.size(); ++i)
        mono.append(pcm.constData() + i * channels * 2, 2);
    return mono;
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
        GTEST_SKIP() << "missing: " << missing;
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

    QByteArray pcm;
    QByteArray output;
    ASSERT_NO_FATAL_FAILURE(
        HearChild(GetParam(), 2000, QStringLiteral(PIBO_SENTENCE_PLAY_CHILD), {wav, QString::number(Times), "2"}, 5,
                  pcm, output));
    EXPECT_EQ(output.count("played "), Times) << output.toStdString();
    // Windows of 20 ms fall differently on the words in the recording: a
    // quarter of a second either way for each play.
    const double heard = SecondsOfSound(pcm, TMonitorRecording::Rate);
    EXPECT_GE(heard, Times * (spoken - 0.25)) << "spoken " << spoken;
    EXPECT_LE(heard, Times * (spoken + 0.25)) << "spoken " << spoken;
}

INSTANTIATE_TEST_SUITE_P(Servers, SampleLessonHeardTest, ::testing::ValuesIn(SoundServerKinds),
                         TSoundServerCaseName());

// ------------------------------------------------------------ video lessons

// The video lesson: three cues, each a tone with a last word of another tone,
// the picture a colour; its ".srt" beside it.
struct TToneCue {
    double StartSeconds;
    double Body;
    double LastWord;
};
constexpr TToneCue Cues[] = {{0.0, 500, 700}, {2.0, 900, 1200}, {4.0, 1500, 1900}};
constexpr int CueCount = 3;
constexpr double CueBodySeconds = 1.2;
constexpr double CueLastWordSeconds = 0.4;
constexpr double VideoSeconds = 6.0;
// The picture runs on the pipeline's clock, and sound that reaches the sink
// late is left out to stay with it: on a busy machine a few moments of a
// cue may go. A part of a cue counts as heard with three quarters of it.
constexpr double HeardShare = 0.75;

QString MakeToneVideo(const QString& folder)
{
    const QString video = folder + QStringLiteral("/lesson.avi");
    QStringList args{QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"),
                     QStringLiteral("lavfi"), QStringLiteral("-i"),
                     QStringLiteral("color=c=blue:s=160x120:r=25:d=%1").arg(VideoSeconds)};
    QString inputs;
    int input = 1;
    const auto add = [&](const QString& source) {
        args << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-i") << source;
        inputs += QStringLiteral("[%1:a]").arg(input++);
    };
    for (int i = 0; i < CueCount; ++i) {
        const double end = Cues[i].StartSeconds + CueBodySeconds + CueLastWordSeconds;
        const double next = i + 1 < CueCount ? Cues[i + 1].StartSeconds : VideoSeconds;
        add(QStringLiteral("sine=f=%1:d=%2:r=44100").arg(Cues[i].Body).arg(CueBodySeconds));
        add(QStringLiteral("sine=f=%1:d=%2:r=44100").arg(Cues[i].LastWord).arg(CueLastWordSeconds));
        add(QStringLiteral("anullsrc=r=44100:cl=mono:d=%1").arg(next - end));
    }
    args << QStringLiteral("-filter_complex")
         << QStringLiteral("%1concat=n=%2:v=0:a=1,volume=4[a]").arg(inputs).arg(input - 1)
         << QStringLiteral("-map") << QStringLiteral("0:v") << QStringLiteral("-map") << QStringLiteral("[a]")
         << QStringLiteral("-c:v") << QStringLiteral("mpeg4") << QStringLiteral("-q:v") << QStringLiteral("5")
         << QStringLiteral("-c:a") << QStringLiteral("libmp3lame") << QStringLiteral("-b:a") << QStringLiteral("96k")
         << video;
    if (TToolProcess::Execute(QStringLiteral("ffmpeg"), args) != 0)
        return QString();
    TVideoLrcItems items;
    for (int i = 0; i < CueCount; ++i) {
        TVideoLrcItem item;
        const double end = Cues[i].StartSeconds + CueBodySeconds + CueLastWordSeconds;
        item.StartTime = MSecToSrtTime(static_cast<qint32>(Cues[i].StartSeconds * 1000 + 0.5));
        item.EndTime = MSecToSrtTime(static_cast<qint32>(end * 1000 + 0.5));
        item.English = QStringLiteral("Cue %1").arg(i + 1);
        item.China = QStringLiteral("第%1句").arg(i + 1);
        items << item;
    }
    if (!SaveSrtFile(items, folder + QStringLiteral("/lesson.srt")))
        return QString();
    return video;
}

// The tone of tones heard first in a recording (0 for none).
double FirstTone(const QByteArray& pcm, const std::vector<double>& tones)
{
    double first = 0;
    double firstAt = -1;
    for (const double tone : tones) {
        const double at = FirstToneAt(pcm, TMonitorRecording::Rate, tone);
        if (at >= 0 && (firstAt < 0 || at < firstAt)) {
            first = tone;
            firstAt = at;
        }
    }
    return first;
}

struct TVideoCase {
    const char* Name;
    std::vector<const char*> Steps;  // of the child program
    int Plays;                        // plays of the cues heard
    std::vector<int> Heard;           // the cues heard whole in each play, in order
};

void PrintTo(const TVideoCase& c, std::ostream* os)
{
    *os << c.Name;
}

class VideoSoundHeardTest : public ::testing::TestWithParam<TVideoCase> {};

// The video lesson played as a learner plays it after it sat open for some
// seconds: the first cue played is heard from its first frame, before any
// other sound, and every cue played is heard whole.
TEST_P(VideoSoundHeardTest, TheCuesPlayedAreHeardFromTheirFirstFrame)
{
    const TVideoCase& c = GetParam();
    std::string missing;
    if (!ToolsPresent({"pulseaudio", "pactl", "parecord", "ffmpeg"}, missing))
        GTEST_SKIP() << "missing: " << missing;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString video = MakeToneVideo(dir.path());
    ASSERT_FALSE(video.isEmpty());

    QStringList args{video};
    for (const char* step : c.Steps)
        args << QString::fromLatin1(step);
    QByteArray pcm;
    QByteArray output;
    // Read at a short latency: the null sink renders nothing ahead, and the
    // recording holds what the player handed to the server.
    ASSERT_NO_FATAL_FAILURE(
        HearChild(TSoundServerKind::PulseAudio, 20, QStringLiteral(PIBO_VIDEO_PLAY_CHILD), args, 1, pcm, output));

    const std::string tones = DescribeTones(pcm, TMonitorRecording::Rate);
    std::vector<double> all;
    for (const TToneCue& cue : Cues)
        all.insert(all.end(), {cue.Body, cue.LastWord});
    ASSERT_FALSE(c.Heard.empty());
    EXPECT_EQ(FirstTone(pcm, all), Cues[c.Heard.front()].Body) << tones;
    for (int i = 0; i < CueCount; ++i) {
        SCOPED_TRACE("cue " + std::to_string(i + 1));
        const bool heard = std::find(c.Heard.begin(), c.Heard.end(), i) != c.Heard.end();
        const double body = SecondsOfTone(pcm, TMonitorRecording::Rate, Cues[i].Body);
        const double lastWord = SecondsOfTone(pcm, TMonitorRecording::Rate, Cues[i].LastWord);
        if (heard) {
            EXPECT_GE(body, c.Plays * CueBodySeconds * HeardShare) << tones;
            EXPECT_GE(lastWord, c.Plays * CueLastWordSeconds * HeardShare) << tones;
        } else {
            EXPECT_EQ(body + lastWord, 0) << tones;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Lessons, VideoSoundHeardTest,
    ::testing::Values(
        // Opened, left for five seconds, played through.
        TVideoCase{"PlayedAfterAWait", {"wait:5000", "play", "over"}, 1, {0, 1, 2}},
        // Paused inside the second cue for four seconds, then played on.
        TVideoCase{"ResumedAfterAPause", {"wait:2000", "play", "at:2700", "pause", "wait:4000", "resume", "over"}, 1, {0, 1, 2}},
        // Played to its end, left there for four seconds, played again from
        // the start (a seek back).
        TVideoCase{"PlayedAgainFromTheEnd", {"play", "over", "wait:4000", "play", "over"}, 2, {0, 1, 2}},
        // The third cue chosen from the list after a wait, then played.
        TVideoCase{"ASentenceChosenFromTheList", {"wait:5000", "goto:2", "play", "over"}, 1, {2}},
        // Only the second cue ticked, played after a wait.
        TVideoCase{"TheTickedSentenceAlone", {"select:1", "wait:5000", "play", "over"}, 1, {1}}),
    [](const ::testing::TestParamInfo<TVideoCase>& info) { return info.param.Name; });

}  // namespace
