// Picture and sound of a long video lesson stay together on a sound card
// whose clock runs faster or slower than the system's (VideoDrift.h): every
// mark's picture lies within a frame of its sound. A learner's twenty
// minutes on a card 0.1 % off drift the sound 1.2 s from the picture unless
// the player follows the card; here a minute on a card 2 % off gives the
// same drift (bench/courseware/VideoDriftBench measures the twenty minutes
// themselves).

#include "VideoDrift.h"

#include "HeardChild.h"
#include "TestSupport.h"

#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <tuple>

namespace {

constexpr int Marks = 60;
// How many of the marks at either end may go unmeasured (a flash frame a
// busy machine dropped, the child's look at the sink after the first).
constexpr int UnmeasuredAtAnEnd = 3;

enum class TCardClock { Fast, Slow };

class VideoDriftTest : public ::testing::TestWithParam<std::tuple<TCardClock, TSoundServerKind>> {};

// The lesson played through: from its second mark on, each flash is painted
// within a frame of its click as the card plays it, beyond what the lesson
// itself holds between them; no click goes without its second, and no flash
// without its click. A mark during which the machine held a processor still
// (a busy host) measures the machine, not the player: it is left out, and
// half the marks at least are measured.
TEST_P(VideoDriftTest, PictureAndSoundStayTogetherOnACardOfAnotherClock)
{
    const auto [clock, kind] = GetParam();
    std::string missing = MissingSoundServerPrograms(kind);
    if (missing.empty())
        missing = TPacedPipeSink::Missing(kind);
    if (missing.empty())
        ToolsPresent({"ffmpeg", "ffprobe"}, missing);
    if (!missing.empty())
        PIBO_SKIP_WITHOUT(missing);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const double rate = TPacedPipeSink::Rate * (clock == TCardClock::Fast ? 1.02 : 0.98);
    TDriftRun run;
    MeasureVideoDrift(QStringLiteral(PIBO_VIDEO_PLAY_CHILD), kind, Marks, rate, dir.path(), run);
    ASSERT_EQ(run.Problem, "");
    const std::string described = run.Describe();
    // Most marks are seen and measured (a busy machine may paint neither
    // frame of a flash, or hold a processor still meanwhile), from the
    // first seconds to the last.
    ASSERT_GE(run.MarksMeasured(), Marks / 2) << described;
    EXPECT_LE(run.Marks.front().Second, 1 + UnmeasuredAtAnEnd) << described;
    EXPECT_GE(run.Marks.back().Second, Marks - UnmeasuredAtAnEnd) << described;
    EXPECT_EQ(run.MarksBeyondAFrame(), 0) << described;
    EXPECT_EQ(run.LoneFlashes, 0) << described;
    // Where the sound was moved later, nothing but silence was heard.
    EXPECT_EQ(run.StrayClicks, 0) << described;
    std::printf("%s\n", described.c_str());
}

// A case's name: its card and server (FastCardOfPulseAudio).
struct TCardCaseName {
    template <class TInfo>
    std::string operator()(const TInfo& info) const
    {
        return std::string(std::get<0>(info.param) == TCardClock::Fast ? "Fast" : "Slow") + "CardOf" +
               SoundServerName(std::get<1>(info.param));
    }
};

INSTANTIATE_TEST_SUITE_P(Cards, VideoDriftTest,
                         ::testing::Combine(::testing::Values(TCardClock::Fast, TCardClock::Slow),
                                            ::testing::Values(TSoundServerKind::PulseAudio,
                                                              TSoundServerKind::PipeWire)),
                         TCardCaseName());

}  // namespace
