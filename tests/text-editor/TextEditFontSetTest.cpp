// The editor on machines with another Chinese font set: every other test of
// this program runs again, in a child process whose fontconfig file offers
// only Noto CJK, only WenQuanYi or only AR PL (each beside the Liberation
// fonts).

#include "FontSetSupport.h"

#include <gtest/gtest.h>

class TextEditFontSet : public ::testing::TestWithParam<TChineseFontSet> {};

TEST_P(TextEditFontSet, TheEditorsTestsPassWithThisSetAlone)
{
    const TFontSetConfig config(GetParam());
    ASSERT_TRUE(config.Error().isEmpty()) << config.Error().toStdString();
    // The file offers the set and no other Chinese font.
    const QStringList families = config.ChineseFamilies();
    EXPECT_TRUE(families.contains(FontSetFamily(GetParam()))) << families.join(u';').toStdString();
    for (TChineseFontSet other : ChineseFontSets())
        if (other != GetParam()) {
            EXPECT_FALSE(families.contains(FontSetFamily(other))) << families.join(u';').toStdString();
        }
    const QString tests = QStringLiteral("*-Sets/TextEditFontSet.*");
    const TFontSetRun run = RunTestsUnderFontSet(config, tests);
    ASSERT_TRUE(run.Finished) << "still running: " << run.Output.right(2000).toStdString();
    EXPECT_EQ(run.ExitCode, 0) << run.Output.right(20000).toStdString();
    EXPECT_TRUE(run.Output.contains(QStringLiteral("[       OK ] TextEditDrawer.SecondFontFittingEndsAtEverySizeAndFits")))
        << run.Output.right(20000).toStdString();
    EXPECT_TRUE(run.Output.contains(QStringLiteral("[       OK ] TextEditSettings.UnicodeFontNameAndTabWidthLimits")))
        << run.Output.right(20000).toStdString();
    // Painting a few rows or columns after a scroll gives what a whole paint gives.
    EXPECT_TRUE(run.Output.contains(QStringLiteral("[       OK ] TextEditRepaint.AScrollOfAFewRowsPaintsOnlyTheUncoveredRows")))
        << run.Output.right(20000).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Sets, TextEditFontSet, ::testing::ValuesIn(ChineseFontSets()),
                         [](const ::testing::TestParamInfo<TChineseFontSet>& info) { return FontSetName(info.param); });
