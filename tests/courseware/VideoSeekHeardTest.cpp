// Every seek in a video lesson, by each of the learner's ways on the 视频浏览
// screen (Alt+X, Alt+Z, F9, a row of the sentence list, the seek bar), heard
// at its new place after its key or click and on from there, in step, until
// the next seek: recorded from a private sound server's null sink
// (PulseAudio and PipeWire, each a case of its own) while a child
// (video_seek_child) plays the lesson and seeks twenty times. The lesson's
// sound tells at every moment which moment it is (HeardPlaces.h). How soon
// a seek is heard is a figure of the benchmark video_seek_bench.

#include "HeardChild.h"
#include "HeardPlaces.h"

#include <QtCore/QList>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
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
// The child seeks again once this much of the new place has been heard
// (the child's events running meanwhile), or, when it never is, once the
// recording has gone on this long after the key (a limit against a hang).
constexpr double ListenSeconds = 0.6;
constexpr double GiveUpSeconds = 10;
// What each stream of the lesson's sound asks the server to keep
// (milliseconds): enough to carry the sound over a busy machine's holds,
// and no more. A seek lets it go with the stream, so the new place is heard
// at once all the same.
constexpr double StreamBufferMs = 500 + 1;
// How far before the next key what is heard until then may end, and how far
// apart the time it was heard for and the stretch of the lesson heard may
// lie (windows of 20 ms at the seams, the monitor's latency).
constexpr double KeySeconds = 0.1;
// The longest moment of silence a busy machine may leave in the sound, in
// step with the picture: the sound output keeps 0.5 s in the server, and a
// machine with more work than processors holds the player's threads up for
// longer now and then. Nothing heard for longer is a fault.
constexpr double SoundDroppedSeconds = 0.5;

struct TSeekCase {
    const char* Name;
    const char* Way;  // of the child program
};

void PrintTo(const TSeekCase& c, std::ostream* os)
{
    *os << c.Name;
}

class VideoSeekHeardTest : public ::testing::TestWithParam<std::tuple<TSeekCase, TSoundServerKind>> {};

TEST_P(VideoSeekHeardTest, EverySeekIsHeardAtItsNewPlaceUntilTheNext)
{
    const auto& [way, kind] = GetParam();
    std::string missing = MissingSoundServerPrograms(kind);
    if (!missing.empty() || !ToolsPresent({"ffmpeg"}, missing))
        PIBO_SKIP_WITHOUT(missing);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString video = MakePlaceVideo(dir.path(), LessonSeconds, {{0, LessonSeconds}}, LessonCues());
    ASSERT_FALSE(video.isEmpty());

    THeardChild heard;
    // Read at a short latency: the null sink renders nothing ahead, and the
    // recording holds what the player handed to the server when it did.
    ASSERT_NO_FATAL_FAILURE(HearChild(
        kind, 20, QStringLiteral(PIBO_VIDEO_SEEK_CHILD),
        {video, QString::fromLatin1(way.Way), QString::number(Seeks), QStringLiteral("ask")}, 1, heard,
        SeekPacer(ListenSeconds, SoundDroppedSeconds, GiveUpSeconds)));

    // Each stream that plays the lesson's sound keeps no more in the server
    // than carries it over a busy machine's holds. PulseAudio's log tells
    // what each asked (the sink's probe of the server's formats, which plays
    // nothing, aside).
    if (kind == TSoundServerKind::PulseAudio) {
        std::size_t playing = 0;
        for (const TStreamAsked& stream : StreamBuffersAsked(heard.ServerLog)) {
            if (stream.Name.endsWith(QLatin1String(" probe")))
                continue;
            ++playing;
            EXPECT_LE(stream.Ms, StreamBufferMs) << "stream " << playing << ": " << stream.Name.toStdString();
        }
        EXPECT_GE(playing, 1u) << heard.ServerLog.toStdString();
    }

    // Where each seek went and where in the recording its key or click lies.
    double end = -1;
    const std::vector<THeardSeek> seeks = SeeksHeardOf(heard, end);
    ASSERT_EQ(seeks.size(), static_cast<std::size_t>(Seeks)) << heard.Output.toStdString();
    ASSERT_GT(end, 0) << heard.Output.toStdString();

    const std::vector<THeardStretch> stretches =
        JoinedInStep(HeardStretches(heard.Pcm, TMonitorRecording::Rate), SoundDroppedSeconds);
    const std::string described = DescribeStretches(stretches);
    for (std::size_t i = 0; i < seeks.size(); ++i) {
        const THeardSeek& seek = seeks[i];
        SCOPED_TRACE("seek " + std::to_string(i + 1) + " to " + std::to_string(seek.Target) + " s, at " +
                     std::to_string(seek.At) + " s of the recording");
        const double next = i + 1 < seeks.size() ? seeks[i + 1].At : end;
        const THeardStretch* found = SeekHeard(stretches, seek, next);
        ASSERT_NE(found, nullptr) << "not heard at its place after its key; " << described;
        // From its first moment: nothing of the new place left out.
        EXPECT_NEAR(found->From, seek.Target, SeekPlaceTolerance) << described;
        // Heard on until the next seek, in step: nothing left out, repeated
        // or held up on the way. A busy machine may leave a moment out just
        // before the next key as anywhere else (the next seek flushes what
        // would have followed it): nothing heard for longer than that before
        // the key is a fault.
        EXPECT_GE(found->Until, next - KeySeconds - SoundDroppedSeconds) << described;
        EXPECT_NEAR(found->Until - found->At, found->To - found->From, KeySeconds) << described;
    }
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

// What counts as a seek heard, on stretches as a recording gives them: the
// sound at the place the seek went, starting after its key and before the
// next. The sound of an F9 before (at the same place) that plays on through
// a key without effect is not this seek heard.
struct TFinderCase {
    const char* Name;
    std::vector<THeardStretch> Stretches;
    bool Heard;
};

void PrintTo(const TFinderCase& c, std::ostream* os)
{
    *os << c.Name;
}

class SeekHeardTest : public ::testing::TestWithParam<TFinderCase> {};

// The seek: to 3.5 s of the lesson, its key at 10 s of the recording, the
// next at 10.7 s.
TEST_P(SeekHeardTest, ASeekCountsOnlyAtItsPlaceAfterItsKey)
{
    const TFinderCase& c = GetParam();
    const THeardStretch* found = SeekHeard(c.Stretches, THeardSeek{3.5, 10.0}, 10.7);
    EXPECT_EQ(found != nullptr, c.Heard);
    if (found && c.Heard) {
        EXPECT_GT(found->At, 10.0 - PlaceWindowSeconds);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Stretches, SeekHeardTest,
    ::testing::Values(
        TFinderCase{"HeardAfterTheKey", {{9.3, 10.0, 3.5, 4.2}, {10.15, 10.7, 3.5, 4.05}}, true},
        // An F9 that did nothing: the stretch from the F9 before, at the
        // same place, plays on through the key.
        TFinderCase{"AKeyWithoutEffect", {{9.3, 10.7, 3.5, 4.9}}, false},
        // The F9 before was heard at the place a moment before this key, and
        // this one not at all.
        TFinderCase{"HeardOnlyBeforeTheKey", {{9.907, 10.7, 3.5, 4.293}}, false},
        // Going on at once: the window that holds the key starts the stretch.
        TFinderCase{"HeardInTheKeysWindow", {{9.3, 9.6, 3.5, 3.8}, {9.99, 10.7, 3.49, 4.2}}, true},
        // A window before the key's: the sound was there before the key.
        TFinderCase{"HeardAWindowBeforeTheKey", {{9.97, 10.7, 3.47, 4.2}}, false},
        TFinderCase{"HeardElsewhere", {{10.15, 10.7, 6.5, 7.05}}, false},
        TFinderCase{"HeardOnlyAfterTheNextKey", {{10.8, 11.4, 3.5, 4.1}}, false},
        // Started late by the server: what it was late for left out, in step.
        TFinderCase{"LateAndInStep", {{10.4, 10.7, 3.8, 4.1}}, true},
        // Late, and further on than the time since the key: not in step.
        TFinderCase{"AheadOfThePicture", {{10.2, 10.7, 4.2, 4.7}}, false},
        TFinderCase{"NothingHeard", {}, false}),
    [](const ::testing::TestParamInfo<TFinderCase>& info) { return info.param.Name; });

}  // namespace
