// The main window on machines with another Chinese font set: its tests of
// what the window shows run again, in a child process whose fontconfig file
// offers only Noto CJK, only WenQuanYi or only AR PL (each beside the
// Liberation fonts).

#include "FontSetSupport.h"

#include <gtest/gtest.h>

class MainWindowFontSet : public ::testing::TestWithParam<TChineseFontSet> {};

TEST_P(MainWindowFontSet, TheWindowShowsWholeWithThisSetAlone)
{
    const TFontSetConfig config(GetParam());
    ASSERT_TRUE(config.Error().isEmpty()) << config.Error().toStdString();
    const QStringList families = config.ChineseFamilies();
    EXPECT_TRUE(families.contains(FontSetFamily(GetParam()))) << families.join(u';').toStdString();
    const TFontSetRun run = RunTestsUnderFontSet(
        config, QStringLiteral("MainWindowTest.ThePageButtonsShowTheirWholeCaptions:"
                               "MainWindowTest.AtItsMinimumSizeEveryFrameControlLiesInsideTheWindowClearOfTheOthers"));
    ASSERT_TRUE(run.Finished) << "still running: " << run.Output.right(2000).toStdString();
    EXPECT_EQ(run.ExitCode, 0) << run.Output.right(20000).toStdString();
    EXPECT_TRUE(run.Output.contains(QStringLiteral("[       OK ] MainWindowTest.ThePageButtonsShowTheirWholeCaptions")))
        << run.Output.right(20000).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Sets, MainWindowFontSet, ::testing::ValuesIn(ChineseFontSets()),
                         [](const ::testing::TestParamInfo<TChineseFontSet>& info) { return FontSetName(info.param); });
