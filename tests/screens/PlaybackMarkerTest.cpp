// The playback marker on the waveform of the audio study screens (浏览背诵,
// 单句听写, 口语模仿) at the scale factors of high-density displays: F8 plays
// the lesson, the marker moves over the waveform a column at a time, and the
// waveform shows what a full repaint of the screen shows.

#include "ScreensTestSupport.h"

#include "HotKeys.h"
#include "ScaleSupport.h"
#include "SndOscope.h"
#include "TestSupport.h"
#include "UDataOperaterFun.h"
#include "UDictationScreen.h"
#include "UFrmBrowseRecite.h"
#include "UFrmSingleSentence.h"
#include "UFrmStudySpeak.h"
#include "UPiboAudioPlay.h"
#include "USentenceScreen.h"

#include <QtCore/QDir>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

TPiboAudioPlay* MarkerScreenPlayer(TStudyForm* screen)
{
    if (auto* sentences = dynamic_cast<TSentenceScreen*>(screen))
        return sentences->AudioPlayer();
    if (auto* dictation = dynamic_cast<TDictationScreen*>(screen))
        return dictation->AudioPlayer();
    return nullptr;
}

class PlaybackMarker : public TScreenTest {
protected:
    void FreeScreen() override
    {
        if (Host)
            UnregisterHotKeys(Host.get());
        Host.reset();
    }

    std::unique_ptr<THotKeyHost> Host;
};

// At the scale this program runs at (ScaledPlaybackMarker runs it at each
// scale of a high-density display).
TEST_F(PlaybackMarker, F8PlaysOverColumnsAndTheWaveformShowsWhatAFullRepaintShows)
{
    // Long sentences: the marker moves one column at a time, as in a lesson.
    const QString wav = Env.File(QStringLiteral("temp/lesson.wav"));
    WriteToneLesson(wav, {20000, 20000, 20000});
    TCaretFlashTime still(0);
    const struct {
        const char* Name;
        std::function<TStudyForm*(QWidget*)> Make;
    } screens[] = {
        {"浏览背诵", [](QWidget* parent) { return new TFrmBrowseRecite(parent); }},
        {"单句听写",
         [](QWidget* parent) {
             auto* screen = new TFrmSingleSentence(parent);
             screen->Timer->stop();
             return screen;
         }},
        {"口语模仿", [](QWidget* parent) { return new TFrmStudySpeak(parent); }},
    };
    for (const auto& s : screens) {
        SCOPED_TRACE(s.Name);
        Host = std::make_unique<THotKeyHost>();
        Host->resize(900, 640);
        TStudyForm* screen = s.Make(Host.get());
        Host->Screen = screen;
        RegisterHotKeys(Host.get());
        screen->SetMediaFile(wav);
        screen->setGeometry(Host->rect());
        Host->show();
        screen->show();
        QApplication::setActiveWindow(Host.get());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Host.get()));
        ASSERT_DOUBLE_EQ(Host->devicePixelRatioF(), ProcessScaleFactor());
        ProcessEvents();
        TPiboAudioPlay* player = MarkerScreenPlayer(screen);
        ASSERT_NE(player, nullptr);
        ASSERT_TRUE(player->FileOpen());
        TSndOscope* scope = player->Oscope();
        ASSERT_NE(scope, nullptr);
        ASSERT_TRUE(scope->isVisible());

        // F8 plays; single dictation plays its first sentence at opening,
        // and F8 pauses it first.
        QWidget* keys = QApplication::focusWidget() ? QApplication::focusWidget() : Host.get();
        if (player->IsPlaying()) {
            QTest::keyClick(keys, Qt::Key_F8);
            ProcessEvents();
            ASSERT_TRUE(player->IsPaused());
        }
        QTest::keyClick(keys, Qt::Key_F8);
        ProcessEvents();
        ASSERT_TRUE(player->IsPlaying()) << "boxes: " << Dialogs.Infos.join(QStringLiteral(" | ")).toStdString();
        TAudioClock clock(System, player);
        TPaintSpy paints(scope);
        const int first = player->LastMarkerPos();
        int moves = 0;
        int singleSteps = 0;
        for (int tick = 0; tick < 250; ++tick) {
            const int before = player->LastMarkerPos();
            paints.Clear();
            clock.Run(20);
            const int after = player->LastMarkerPos();
            // The marker shows from the plot's second column on.
            if (after == before || after <= 0)
                continue;
            ++moves;
            singleSteps += after == before + 1;
            // The marker's column at its new place is painted.
            ASSERT_TRUE(paints.WaitForPaintOf(QRect(scope->PlotRect().left() + after, scope->PlotRect().top(), 1,
                                                    scope->PlotRect().height())))
                << "column " << after;
        }
        ASSERT_TRUE(player->IsPlaying());
        QTest::keyClick(keys, Qt::Key_F8);
        ProcessEvents();
        EXPECT_TRUE(player->IsPaused());
        EXPECT_GE(player->LastMarkerPos() - first, 20);
        EXPECT_GE(singleSteps, 20) << moves << " moves";

        // The window as the display shows it, for a look (PIBO_MARKER_SHOTS
        // names a folder).
        if (const QString dir = qEnvironmentVariable("PIBO_MARKER_SHOTS"); !dir.isEmpty())
            QGuiApplication::primaryScreen()
                ->grabWindow(screen->winId())
                .save(QDir(dir).filePath(QStringLiteral("%1-%2.png").arg(QString::fromUtf8(s.Name)).arg(
                    QString::fromStdString(ScaleName(ProcessScaleFactor())))));
        const QImage shown = ShownPixels(scope);
        const QImage repainted = RepaintedPixels(scope);
        EXPECT_EQ(PixelDifferences(shown, repainted).toStdString(), "");
        player->Stop();
        FreeScreen();
        ProcessEvents();
    }
}

class ScaledPlaybackMarker : public ::testing::TestWithParam<double> {};

TEST_P(ScaledPlaybackMarker, TheMarkerLeavesNoTrail)
{
    EXPECT_TRUE(PassesAtScale(GetParam(), QStringLiteral("PlaybackMarker.*")));
}

INSTANTIATE_TEST_SUITE_P(Scales, ScaledPlaybackMarker, ::testing::ValuesIn(HighDensityScales()), TScaleParamName());

}  // namespace
