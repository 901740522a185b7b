// The captions of the skinned controls show whole, with the program's
// pictures and the machine's fonts, and again in a child process whose
// fontconfig file offers only Noto CJK, only WenQuanYi or only AR PL (each
// beside the Liberation fonts): every set has other ascents and line
// spacings.

#include "UPiboComponent.h"

#include "FontSetSupport.h"
#include "TestSupport.h"

#include <QtGui/QImage>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

#include <functional>

namespace {

struct TCaptionInk {
    int Pixels = 0;  // pixels that differ from the control drawn without its caption
    QRect Bounds;    // where they lie
};

// The ink of a control's caption: what the control shows with its caption
// against what it shows without one.
TCaptionInk CaptionInk(QWidget* control, const QString& caption, const std::function<void(const QString&)>& setCaption)
{
    setCaption(QString());
    const QImage without = control->grab().toImage().convertToFormat(QImage::Format_RGB32);
    setCaption(caption);
    const QImage with = control->grab().toImage().convertToFormat(QImage::Format_RGB32);
    TCaptionInk ink;
    for (int y = 0; y < with.height(); ++y)
        for (int x = 0; x < with.width(); ++x)
            if (with.pixel(x, y) != without.pixel(x, y)) {
                ++ink.Pixels;
                ink.Bounds |= QRect(x, y, 1, 1);
            }
    return ink;
}

// The rows that hold ink, in runs: one run a line of a vertical caption.
int InkRuns(QWidget* control, const QString& caption, const std::function<void(const QString&)>& setCaption)
{
    setCaption(QString());
    const QImage without = control->grab().toImage().convertToFormat(QImage::Format_RGB32);
    setCaption(caption);
    const QImage with = control->grab().toImage().convertToFormat(QImage::Format_RGB32);
    int runs = 0;
    bool inRun = false;
    for (int y = 0; y < with.height(); ++y) {
        bool hit = false;
        for (int x = 0; x < with.width() && !hit; ++x)
            hit = with.pixel(x, y) != without.pixel(x, y);
        if (hit && !inRun)
            ++runs;
        inRun = hit;
    }
    return runs;
}

}  // namespace

// The side page buttons at the heights the main window gives them (as
// designed, on a small screen down to the least, and between): every
// character of the caption on a line of its own, as much of it as a far
// taller button shows, clear of the button's bottom end.
TEST(SkinnedCaptions, PageButtonsShowEveryCharacterWhole)
{
    QWidget window;
    window.resize(60, 400);
    auto* button = new TPiboPageButton(&window);
    window.show();
    ProcessEvents();
    const auto set = [button](const QString& c) { button->SetCaption(c); };
    for (const QString& caption : {QStringLiteral("皮博课件"), QStringLiteral("普通媒体文件"), QStringLiteral("最近打开的文件")}) {
        const int designed = PageButtonHeight(caption);
        const int least = PageButtonLeastHeight(caption);
        EXPECT_LE(least, designed);
        for (const int height : {designed, least, (designed + least) / 2}) {
            SCOPED_TRACE(QStringLiteral("%1 at %2 of %3").arg(caption).arg(height).arg(designed).toStdString());
            button->resize(26, height);
            const TCaptionInk ink = CaptionInk(button, caption, set);
            EXPECT_GT(ink.Pixels, 0);
            EXPECT_LT(ink.Bounds.bottom(), height - 5);
            EXPECT_EQ(InkRuns(button, caption, set), caption.size());
            button->resize(26, designed + 200);
            EXPECT_EQ(CaptionInk(button, caption, set).Pixels, ink.Pixels);
        }
    }
}

// The mode buttons of the main window and the captioned speed buttons of the
// dialogs: the caption's ink lies inside the control, touching no edge.
TEST(SkinnedCaptions, ModeAndTextButtonsShowTheirCaptionsInside)
{
    QWidget window;
    window.resize(200, 100);
    auto* mode = new TPiboMainButton(&window);
    mode->SetMainButtonType(mbtDanJu);
    mode->resize(96, 36);
    auto* text = new TPiboSpeedButton(&window);
    text->SetPiboSpeedButtonType(pbstInfoButton);
    text->move(0, 50);
    window.show();
    ProcessEvents();
    for (const QString& caption : {QStringLiteral("浏览背诵"), QStringLiteral("单句听写"), QStringLiteral("课件制作")}) {
        SCOPED_TRACE(caption.toStdString());
        const TCaptionInk ink = CaptionInk(mode, caption, [mode](const QString& c) { mode->SetCaption(c); });
        EXPECT_GT(ink.Pixels, 0);
        EXPECT_TRUE(QRect(1, 1, 94, 34).contains(ink.Bounds)) << ink.Bounds.top() << " " << ink.Bounds.bottom();
    }
    for (const QString& caption : {QStringLiteral("确定"), QStringLiteral("完成提交"), QStringLiteral("登录")}) {
        SCOPED_TRACE(caption.toStdString());
        const TCaptionInk ink = CaptionInk(text, caption, [text](const QString& c) { text->SetCaption(c); });
        EXPECT_GT(ink.Pixels, 0);
        EXPECT_TRUE(text->rect().adjusted(1, 1, -1, -1).contains(ink.Bounds))
            << ink.Bounds.top() << " " << ink.Bounds.bottom() << " in " << text->height();
    }
}

class SkinnedCaptionsFontSet : public ::testing::TestWithParam<TChineseFontSet> {};

TEST_P(SkinnedCaptionsFontSet, CaptionsShowWholeWithThisSetAlone)
{
    const TFontSetConfig config(GetParam());
    ASSERT_TRUE(config.Error().isEmpty()) << config.Error().toStdString();
    const QStringList families = config.ChineseFamilies();
    EXPECT_TRUE(families.contains(FontSetFamily(GetParam()))) << families.join(u';').toStdString();
    const TFontSetRun run = RunTestsUnderFontSet(config, QStringLiteral("SkinnedCaptions.*:PageButtonTest.*"));
    ASSERT_TRUE(run.Finished) << "still running: " << run.Output.right(2000).toStdString();
    EXPECT_EQ(run.ExitCode, 0) << run.Output.right(20000).toStdString();
    EXPECT_TRUE(run.Output.contains(QStringLiteral("[       OK ] SkinnedCaptions.PageButtonsShowEveryCharacterWhole")))
        << run.Output.right(20000).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Sets, SkinnedCaptionsFontSet, ::testing::ValuesIn(ChineseFontSets()),
                         [](const ::testing::TestParamInfo<TChineseFontSet>& info) { return FontSetName(info.param); });
