// The waveform of the audio dictation screens' player strip: when the strip
// changes size, the waveform is read again for its new width. Free dictation
// on the sample lesson shows its waveform after every change of its layout,
// here and under each Chinese font set alone (whose lines wrap otherwise).

#include "ScreensTestSupport.h"

#include "FontSetSupport.h"
#include "SndOscope.h"
#include "UFrmFreeSentence.h"
#include "UFrmSingleSentence.h"
#include "UPiboAudioPlay.h"
#include "UPiboComponent.h"
#include "UPiboDataPack.h"
#include "UStudyTransport.h"

#include <QtCore/QTimer>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

class DictationWaveform : public TScreenTest {
protected:
    void FreeScreen() override { Screen.reset(); }

    std::unique_ptr<TDictationScreen> Screen;
};

// The columns of the right half of the plot that show sound.
int FilledRightHalf(TSndOscope* scope)
{
    const int width = scope->PlotRect().width();
    int filled = 0;
    for (int x = width / 2; x < width; ++x)
        filled += scope->Data()[x] != 0;
    return filled;
}

TEST_F(DictationWaveform, AWiderStripShowsTheWholeLessonAgain)
{
    const QString wav = Env.File(QStringLiteral("media/lesson.wav"));
    WriteToneLesson(wav, {600, 600, 600});
    struct Case {
        const char* name;
        std::function<TDictationScreen*()> make;
    };
    const Case cases[] = {
        {"single", [] { return new TFrmSingleSentence; }},
        {"free", [] { return new TFrmFreeSentence; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Screen.reset(c.make());
        Screen->Timer->stop();
        Screen->SetMediaFile(wav);
        Screen->resize(800, 600);
        Screen->show();
        ProcessEvents();
        ASSERT_NE(Screen->AudioPlayer(), nullptr);
        TSndOscope* scope = Screen->AudioPlayer()->Oscope();
        ASSERT_NE(scope, nullptr);
        const int before = scope->PlotRect().width();
        const int filledBefore = FilledRightHalf(scope);
        ASSERT_GT(filledBefore, before / 8);
        // A resize of the strip alone would leave every column empty.
        Screen->resize(1300, 600);
        const int after = scope->PlotRect().width();
        ASSERT_GT(after, before + 300);
        EXPECT_GT(FilledRightHalf(scope), filledBefore);
        Screen.reset();
        ProcessEvents();
    }
}

// The columns of the waveform's plot, as the screen shows it, that hold wave
// pixels (anything but the black background) both above and below the
// middle line, three rows or more away from it. A flat line has none.
int ColumnsWithWave(TSndOscope* scope)
{
    QWidget* window = scope->window();
    const QImage shown = QGuiApplication::primaryScreen()
                             ->grabWindow(window->winId())
                             .toImage()
                             .convertToFormat(QImage::Format_RGB32);
    const QRect plot = scope->PlotRect().translated(scope->mapTo(window, QPoint(0, 0)));
    // The middle line takes the rows middle - 1 and middle.
    const int middle = plot.top() + plot.height() / 2;
    const auto inked = [&](int x, int y) { return (shown.pixel(x, y) & 0xFFFFFF) != 0; };
    int columns = 0;
    for (int x = plot.left(); x <= plot.right(); ++x) {
        bool above = false, below = false;
        for (int y = plot.top(); y < middle - 3 && !above; ++y)
            above = inked(x, y);
        for (int y = middle + 3; y <= plot.bottom() && !below; ++y)
            below = inked(x, y);
        columns += above && below;
    }
    return columns;
}

TEST_F(DictationWaveform, FreeDictationShowsTheWaveformAfterEveryLayoutChange)
{
    QString wav;
    ASSERT_TRUE(OpenPackage(QStringLiteral(PIBO_SAMPLE_AUDIO_LESSON), wav));
    auto* screen = new TFrmFreeSentence;
    Screen.reset(screen);
    Screen->Timer->stop();
    Screen->SetMediaFile(wav);
    Screen->resize(900, 600);
    Screen->show();
    QApplication::setActiveWindow(Screen.get());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Screen.get()));
    ProcessEvents();
    TPiboAudioPlay* player = Screen->AudioPlayer();
    ASSERT_NE(player, nullptr);
    ASSERT_TRUE(player->FileOpen());
    ASSERT_GE(player->Count(), 2);
    TSndOscope* scope = player->Oscope();
    ASSERT_NE(scope, nullptr);
    // The sample lesson speaks most of the time: a good part of the columns
    // shows sound.
    const auto expectWave = [&](const char* after) {
        ProcessEvents();
        const int width = scope->PlotRect().width();
        EXPECT_GT(ColumnsWithWave(scope), width / 8) << "after " << after << ", plot " << width << " x "
                                                      << scope->PlotRect().height();
    };
    expectWave("the screen was shown");

    const QSize shownSize = scope->PlotRect().size();
    Screen->resize(1200, 700);
    ProcessEvents();
    EXPECT_NE(scope->PlotRect().size(), shownSize);
    expectWave("a resize");

    // The learner shows the subtitle lines and hides them again by their
    // buttons; the box grows with lines that wrap.
    TStudyTransport* transport = Screen->Transport();
    for (TPiboSpeedButton* button : {transport->ppsbEnglish, transport->ppsbChina, transport->ppsbEnglish,
                                     transport->ppsbChina}) {
        QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
        expectWave(button == transport->ppsbEnglish ? "the English button" : "the Chinese button");
    }

    // The box itself hidden and shown: the waveform takes its room and gives
    // it back.
    const QSize withBox = scope->PlotRect().size();
    player->SetSubtitleBoxVisible(false);
    ProcessEvents();
    EXPECT_GT(scope->PlotRect().height(), withBox.height());
    expectWave("the box was hidden");
    player->SetSubtitleBoxVisible(true);
    ProcessEvents();
    EXPECT_EQ(scope->PlotRect().size(), withBox);
    expectWave("the box was shown");
    Screen.reset();
    ProcessEvents();
}

class DictationWaveformFontSet : public ::testing::TestWithParam<TChineseFontSet> {};

// With only this Chinese font set on the machine, the waveform shows too.
TEST_P(DictationWaveformFontSet, FreeDictationShowsTheWaveformWithThisSetAlone)
{
    const TFontSetConfig config(GetParam());
    ASSERT_TRUE(config.Error().isEmpty()) << config.Error().toStdString();
    const char* test = "DictationWaveform.FreeDictationShowsTheWaveformAfterEveryLayoutChange";
    const TFontSetRun run = RunTestsUnderFontSet(config, QString::fromLatin1(test));
    ASSERT_TRUE(run.Finished) << "still running: " << run.Output.right(2000).toStdString();
    EXPECT_EQ(run.ExitCode, 0) << run.Output.right(20000).toStdString();
    EXPECT_TRUE(run.Output.contains(QStringLiteral("[       OK ] ") + QLatin1String(test)))
        << run.Output.right(20000).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Sets, DictationWaveformFontSet, ::testing::ValuesIn(ChineseFontSets()),
                         [](const ::testing::TestParamInfo<TChineseFontSet>& info) { return FontSetName(info.param); });

}  // namespace
