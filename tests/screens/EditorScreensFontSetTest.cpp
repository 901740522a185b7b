// The screens with the text editor (the four dictation screens) on machines
// with another Chinese font set: each is built, shown and typed into, here
// and again in a child process whose fontconfig file offers only Noto CJK,
// only WenQuanYi or only AR PL (each beside the Liberation fonts).

#include "ScreensTestSupport.h"

#include "FontSetSupport.h"
#include "TextEdit.h"
#include "UDictationEditor.h"
#include "UFrmFreeSentence.h"
#include "UFrmSingleSentence.h"
#include "UFrmVFreeSentence.h"
#include "UFrmVSingleSentence.h"
#include "VideoFixtures.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTimer>
#include <QtGui/QInputMethodEvent>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

const QByteArray FontSetClipSubtitle("1\r\n00:00:00,000 --> 00:00:01,000\r\nRed is warm\r\n红\r\n\r\n"
                                     "2\r\n00:00:01,000 --> 00:00:02,000\r\nGreen is cool\r\n绿\r\n\r\n"
                                     "3\r\n00:00:02,000 --> 00:00:03,000\r\nBlue is cold\r\n蓝\r\n\r\n");

// Whether the editor's first row holds ink (a pixel other than the row's
// background, taken far right on the row) in cells from..to-1.
bool InkInCells(TTextEdit* editor, int from, int to)
{
    const QImage shot = editor->grab().toImage();
    const int cw = editor->CharWidth();
    const int left = editor->GutterPixels() + 2;
    const int rh = editor->RowHeight();
    const QColor back = shot.pixelColor(editor->ClientRect().width() - 3, rh / 2);
    for (int y = 0; y < rh; ++y)
        for (int x = left + from * cw; x < left + to * cw; ++x)
            if (shot.pixelColor(x, y) != back)
                return true;
    return false;
}

}  // namespace

class EditorScreens : public TScreenTest {
protected:
    void FreeScreen() override { Screen.reset(); }

    std::unique_ptr<TDictationScreen> Screen;
};

// Each dictation screen is built and shown on a lesson, its editor takes the
// keyboard's text, and the Chinese typed in is drawn in its cells.
TEST_F(EditorScreens, EveryDictationScreenIsBuiltAndItsEditorTakesTypedChinese)
{
    QDir().mkpath(Env.File(QStringLiteral("media")));
    const QString audio = Env.File(QStringLiteral("media/lesson.wav"));
    WriteToneLesson(audio, {600, 600, 600});
    const QString video = Env.File(QStringLiteral("media/clip.avi"));
    ASSERT_TRUE(QFile::copy(VideoFixtures::File(QStringLiteral("rgb.avi")), video));
    Env.Write(QStringLiteral("media/clip.srt"), FontSetClipSubtitle);
    const struct {
        const char* Name;
        std::function<TDictationScreen*()> Make;
        bool Video;
        bool Free;
    } screens[] = {
        {"单句听写", [] { return new TFrmSingleSentence; }, false, false},
        {"视频单句听写", [] { return new TFrmVSingleSentence; }, true, false},
        {"自由听写", [] { return new TFrmFreeSentence; }, false, true},
        {"视频自由听写", [] { return new TFrmVFreeSentence; }, true, true},
    };
    for (const auto& s : screens) {
        SCOPED_TRACE(s.Name);
        Screen.reset(s.Make());
        Screen->Timer->stop();
        Screen->SetMediaFile(s.Video ? video : audio);
        Screen->resize(1000, 700);
        Screen->show();
        QApplication::setActiveWindow(Screen.get());
        ProcessEvents();
        ASSERT_EQ(Screen->SentenceCount(), 3);
        TTextEdit* editor = s.Free ? static_cast<TFreeDictationScreen*>(Screen.get())->rdeEdit
                                   : static_cast<TSingleDictationScreen*>(Screen.get())->Input;
        QWidget* widget = EditorWidget(editor);
        ASSERT_TRUE(widget->isVisible());
        QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, QPoint(editor->GutterPixels() + 10, 5));
        ASSERT_TRUE(widget->hasFocus());
        // Chinese comes from the input method, the rest from the keys.
        QInputMethodEvent commit;
        commit.setCommitString(QStringLiteral("春天"));
        QApplication::sendEvent(widget, &commit);
        QTest::keyClicks(widget, QStringLiteral(" is warm"));
        ProcessEvents();
        EXPECT_EQ(EditorLines(editor).value(0), QStringLiteral("春天 is warm"));
        // "春" and "天" each take two cells; the blank after them none of the ink.
        EXPECT_TRUE(InkInCells(editor, 0, 2));
        EXPECT_TRUE(InkInCells(editor, 2, 4));
        EXPECT_TRUE(InkInCells(editor, 5, 7));
        Screen.reset();
        ProcessEvents();
    }
}

class EditorScreensFontSet : public ::testing::TestWithParam<TChineseFontSet> {};

// A machine whose only Chinese fonts are the set's builds and uses them too.
TEST_P(EditorScreensFontSet, EveryDictationScreenWorksWithThisSetAlone)
{
    const TFontSetConfig config(GetParam());
    ASSERT_TRUE(config.Error().isEmpty()) << config.Error().toStdString();
    const QStringList families = config.ChineseFamilies();
    EXPECT_TRUE(families.contains(FontSetFamily(GetParam()))) << families.join(u';').toStdString();
    for (TChineseFontSet other : ChineseFontSets())
        if (other != GetParam()) {
            EXPECT_FALSE(families.contains(FontSetFamily(other))) << families.join(u';').toStdString();
        }
    const char* test = "EditorScreens.EveryDictationScreenIsBuiltAndItsEditorTakesTypedChinese";
    const TFontSetRun run = RunTestsUnderFontSet(config, QString::fromLatin1(test));
    ASSERT_TRUE(run.Finished) << "still running: " << run.Output.right(2000).toStdString();
    EXPECT_EQ(run.ExitCode, 0) << run.Output.right(20000).toStdString();
    EXPECT_TRUE(run.Output.contains(QStringLiteral("[       OK ] ") + QLatin1String(test))) << run.Output.right(20000).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Sets, EditorScreensFontSet, ::testing::ValuesIn(ChineseFontSets()),
                         [](const ::testing::TestParamInfo<TChineseFontSet>& info) { return FontSetName(info.param); });
