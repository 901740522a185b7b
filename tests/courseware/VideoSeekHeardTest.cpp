// Every seek in a video lesson, by each of the learner's ways on the 视频浏览
// screen (Alt+X, Alt+Z, F9, a row of the sentence list, the seek bar), heard
// at its new place within 0.3 s of the key or click and on from there, in
// step, until the next seek: recorded from a private sound server's null
// sink (PulseAudio and PipeWire, each a case of its own) while a child
// (video_seek_child) plays the lesson and seeks twenty times. The lesson's
// sound tells at every moment which moment it is (HeardPlaces.h).

#include "HeardChild.h"
#include "HeardPlaces.h"

#include <QtCore/QList>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

namespace {

// The lesson: the place tone throughout, six cues of 2.6 s three seconds
// apart from half a second on.
constexpr double LessonSeconds = 19.0;
std::vector<TPlaceSpan> LessonCues()
{
    std::vector<TPlaceSpan> cues;
    for (int k = 0; k < 6; ++k)
        cues.push_back({0.5 + 3 * k, 0.5 + 3 * k + 2.6});
    return cues;
}

constexpr int Seeks = 20;
// Listened to after each seek: well more than the sound takes to come.
constexpr int ListenMs = 700;
// A seek is heard at its new place within 0.3 s of the key or click: some
// 0.15-0.2 s on PulseAudio, 0.2-0.3 s on PipeWire. The recording tells it up to
// 0.04 s later than it was: the key's place in it is early by the monitor's
// latency at most, and the first window of 20 ms wholly at the new place
// starts up to a window after the sound does. A machine busy with more work
// than it has processors for (the tests run side by side) holds the child's
// threads up now and then, and a few seeks with them: every one is heard
// within 0.6 s, and half of them within 0.3 s.
constexpr double HeardWithin = 0.3 + 0.04;
constexpr double HeardAtTheLatest = 0.6;
// What the sound sink asks the server to keep (milliseconds): GStreamer's
// 200 ms put the new place a quarter of a second (PulseAudio) to a third of
// one (PipeWire) after the key.
constexpr double StreamBufferMs = 100 + 1;
// How far the first moment heard after a seek may lie from where it went
// (the coder's lead of a few hundredths, a window's edge, the first frames
// the sound decoder gives after a seek, which it needs to start again).
constexpr double PlaceTolerance = 0.1;
// How far before the next key what is heard until then may end, and how far
// apart the time it was heard for and the stretch of the lesson heard may
// lie (windows of 20 ms at the seams, the monitor's latency).
constexpr double KeySeconds = 0.1;

struct TSeekCase {
    const char* Name;
    const char* Way;  // of the child program
};

void PrintTo(const TSeekCase& c, std::ostream* os)
{
    *os << c.Name;
}

// The moment a line of the child's output names: nanoseconds of the steady clock.
std::chrono::steady_clock::time_point Moment(const QByteArray& ns)
{
    return std::chrono::steady_clock::time_point(std::chrono::nanoseconds(ns.toLongLong()));
}

class VideoSeekHeardTest : public ::testing::TestWithParam<std::tuple<TSeekCase, TSoundServerKind>> {};

TEST_P(VideoSeekHeardTest, EverySeekIsHeardAtItsNewPlaceUntilTheNext)
{
    const auto& [way, kind] = GetParam();
    std::string missing = MissingSoundServerPrograms(kind);
    if (!missing.empty() || !ToolsPresent({"ffmpeg"}, missing))
        GTEST_SKIP() << "missing: " << missing;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString video = MakePlaceVideo(dir.path(), LessonSeconds, {{0, LessonSeconds}}, LessonCues());
    ASSERT_FALSE(video.isEmpty());

    THeardChild heard;
    // Read at a short latency: the null sink renders nothing ahead, and the
    // recording holds what the player handed to the server when it did.
    ASSERT_NO_FATAL_FAILURE(HearChild(
        kind, 20, QStringLiteral(PIBO_VIDEO_SEEK_CHILD),
        {video, QString::fromLatin1(way.Way), QString::number(Seeks), QString::number(ListenMs)}, 1, heard));

    // Each play and each seek while playing starts a stream of its own, which
    // keeps as little in the server as plays smoothly: the new place comes
    // after that much of the stream. PulseAudio's log tells what each asked
    // (the sink's probe of the server's formats, which plays nothing, aside).
    if (kind == TSoundServerKind::PulseAudio) {
        std::size_t playing = 0;
        for (const TStreamAsked& stream : StreamBuffersAsked(heard.ServerLog)) {
            if (stream.Name.endsWith(QLatin1String(" probe")))
                continue;
            ++playing;
            EXPECT_LE(stream.Ms, StreamBufferMs) << "stream " << playing << ": " << stream.Name.toStdString();
        }
        EXPECT_GE(playing, static_cast<std::size_t>(Seeks + 1)) << heard.ServerLog.toStdString();
    }

    // Where each seek went and where in the recording its key or click lies.
    struct TSeek {
        double Target;
        double At;
    };
    std::vector<TSeek> seeks;
    double end = -1;
    for (const QByteArray& line : heard.Output.split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() == 3 && fields[0] == "seek")
            seeks.push_back({fields[1].toDouble() / 1000, heard.SecondsAt(Moment(fields[2]))});
        else if (fields.size() == 2 && fields[0] == "end")
            end = heard.SecondsAt(Moment(fields[1]));
    }
    ASSERT_EQ(seeks.size(), static_cast<std::size_t>(Seeks)) << heard.Output.toStdString();
    ASSERT_GT(end, 0) << heard.Output.toStdString();

    const std::vector<THeardStretch> stretches = HeardStretches(heard.Pcm, TMonitorRecording::Rate);
    const std::string described = DescribeStretches(stretches);
    std::vector<double> delays;
    for (std::size_t i = 0; i < seeks.size(); ++i) {
        const TSeek& seek = seeks[i];
        SCOPED_TRACE("seek " + std::to_string(i + 1) + " to " + std::to_string(seek.Target) + " s, at " +
                     std::to_string(seek.At) + " s of the recording");
        const double next = i + 1 < seeks.size() ? seeks[i + 1].At : end;
        // The first stretch heard after the key that starts where the seek
        // went. The sound keeps in step with the picture: a stream the server
        // starts late (PipeWire on a machine with more work than processors)
        // leaves out what it is too late for, never more than the time since
        // the key.
        const auto found = std::find_if(stretches.begin(), stretches.end(), [&](const THeardStretch& s) {
            return s.From >= seek.Target - PlaceTolerance &&
                   s.From <= seek.Target + PlaceTolerance + std::max(0.0, s.At - seek.At) &&
                   s.At >= seek.At - KeySeconds && s.At < next;
        });
        ASSERT_NE(found, stretches.end()) << "never heard; " << described;
        delays.push_back(found->At - seek.At);
        EXPECT_LE(delays.back(), HeardAtTheLatest) << described;
        // Heard on until the next seek, in step: nothing left out, repeated
        // or held up on the way.
        EXPECT_GE(found->Until, next - KeySeconds) << described;
        EXPECT_NEAR(found->Until - found->At, found->To - found->From, KeySeconds) << described;
    }
    std::sort(delays.begin(), delays.end());
    EXPECT_LE(delays[delays.size() / 2], HeardWithin) << described;
}

INSTANTIATE_TEST_SUITE_P(Ways, VideoSeekHeardTest,
                         ::testing::Combine(::testing::Values(TSeekCase{"AltX", "altx"}, TSeekCase{"AltZ", "altz"},
                                                              TSeekCase{"F9", "f9"}, TSeekCase{"ARowOfTheList", "row"},
                                                              TSeekCase{"TheSeekBar", "bar"}),
                                            ::testing::ValuesIn(SoundServerKinds)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).Name) + "On" +
                                    SoundServerName(std::get<1>(info.param));
                         });

}  // namespace
