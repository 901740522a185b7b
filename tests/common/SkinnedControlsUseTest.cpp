// The skinned controls as screens use them: placed by layouts (which size
// them from their pictures and captions) and reached with the keyboard.

#include "UPiboComponent.h"

#include "TestSupport.h"

#include <QtGui/QImage>
#include <QtGui/QKeyEvent>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLineEdit>

#include <gtest/gtest.h>

#include <vector>

namespace {

// Whether w is shown at its full size inside its window.
bool ShownWhole(const QWidget* w)
{
    if (!w->isVisible() || w->width() <= 0 || w->height() <= 0)
        return false;
    const QRect inWindow(w->mapTo(w->window(), QPoint(0, 0)), w->size());
    return w->window()->rect().contains(inWindow);
}

}  // namespace

// A row layout with a stretch before the controls, as the screens' bars have
// it: every control keeps the size of its picture, none is squeezed to nothing.
TEST(SkinnedControlsInLayouts, EveryKindKeepsItsPictureSizeBesideAStretch)
{
    QWidget window;
    auto* rows = new QVBoxLayout(&window);
    std::vector<std::pair<TPiboSpeedButton*, QSize>> buttons;
    QHBoxLayout* row = nullptr;
    for (int kind = psbtAddSentence; kind <= psbtCheckButton; ++kind) {
        if (kind % 8 == 0) {
            row = new QHBoxLayout;
            row->addStretch(1);
            rows->addLayout(row);
        }
        auto* button = new TPiboSpeedButton(&window);
        button->SetPiboSpeedButtonType(TPiboSpeedButtonType(kind));
        buttons.emplace_back(button, button->size());
        row->addWidget(button);
    }
    auto* checks = new QHBoxLayout;
    checks->addStretch(1);
    auto* check = new TPiboCheckBox(&window);
    auto* label = new QLineEdit(QStringLiteral("仅播放选中的"), &window);
    checks->addWidget(check);
    checks->addWidget(label);
    rows->addLayout(checks);
    window.resize(1200, 500);
    window.show();
    ProcessEvents();

    for (const auto& [button, size] : buttons) {
        SCOPED_TRACE(int(button->PiboSpeedButtonType()));
        EXPECT_EQ(button->size(), size);
        EXPECT_TRUE(ShownWhole(button));
    }
    EXPECT_EQ(check->size(), QSize(13, 13));
    EXPECT_TRUE(ShownWhole(check));
}

TEST(SkinnedControlsInLayouts, ACaptionWiderThanThePictureWidensTheButton)
{
    QWidget window;
    auto* row = new QHBoxLayout(&window);
    auto* fits = new TPiboSpeedButton(&window);
    fits->SetPiboSpeedButtonType(pbstInfoButton);
    fits->SetCaption(QStringLiteral("完成提交"));
    auto* wide = new TPiboSpeedButton(&window);
    wide->SetPiboSpeedButtonType(psbtPlay);
    const QString caption = QStringLiteral("一个比图片宽得多的标题");
    wide->SetCaption(caption);
    row->addWidget(fits);
    row->addWidget(wide);
    row->addStretch(1);
    window.resize(600, 80);
    window.show();
    ProcessEvents();

    EXPECT_EQ(fits->size(), QSize(79, 23));
    EXPECT_GE(wide->width(), TextWidthOf(wide->Font, caption));
    EXPECT_GE(wide->height(), 13);
    EXPECT_TRUE(ShownWhole(wide));
}

// Tab reaches buttons and check boxes, Space presses the focused one; a click
// with the mouse leaves the focus where it was.
TEST(SkinnedControlsOnTheKeyboard, TabReachesThemAndSpacePressesThem)
{
    QWidget window;
    auto* row = new QHBoxLayout(&window);
    auto* edit = new QLineEdit(&window);
    auto* submit = new TPiboSpeedButton(&window);
    submit->SetPiboSpeedButtonType(pbstInfoButton);
    submit->SetCaption(QStringLiteral("完成提交"));
    auto* play = new TPiboSpeedButton(&window);
    play->SetPiboSpeedButtonType(psbtPlay);
    play->SetButtonEnabled(false);
    auto* check = new TPiboCheckBox(&window);
    for (QWidget* w : std::initializer_list<QWidget*>{edit, submit, play, check})
        row->addWidget(w);
    int submitted = 0, played = 0;
    QList<bool> checkedInHandler;
    submit->OnClick = [&submitted] { ++submitted; };
    play->OnClick = [&played] { ++played; };
    check->OnClick = [&] { checkedInHandler << check->Checked(); };
    window.show();
    QApplication::setActiveWindow(&window);
    edit->setFocus();
    ProcessEvents();
    ASSERT_TRUE(edit->hasFocus());

    QTest::mouseClick(submit, Qt::LeftButton, Qt::NoModifier, submit->rect().center());
    EXPECT_EQ(submitted, 1);
    EXPECT_TRUE(edit->hasFocus());

    QTest::keyClick(edit, Qt::Key_Tab);
    ASSERT_TRUE(submit->hasFocus());
    QTest::keyClick(submit, Qt::Key_Space);
    EXPECT_EQ(submitted, 2);
    // Other keys are not a press.
    QTest::keyClick(submit, Qt::Key_A);
    EXPECT_EQ(submitted, 2);

    // A disabled button is reached but swallows the press as it swallows a click.
    QTest::keyClick(submit, Qt::Key_Tab);
    ASSERT_TRUE(play->hasFocus());
    QTest::keyClick(play, Qt::Key_Space);
    EXPECT_EQ(played, 0);

    QTest::keyClick(play, Qt::Key_Tab);
    ASSERT_TRUE(check->hasFocus());
    QTest::keyClick(check, Qt::Key_Space);
    EXPECT_TRUE(check->Checked());
    EXPECT_EQ(checkedInHandler, QList<bool>{true});
}

// Enter presses a focused speed button as Space does; with a modifier, or
// held down (auto-repeat), it is no press.
TEST(SkinnedControlsOnTheKeyboard, EnterPressesTheFocusedSpeedButton)
{
    QWidget window;
    auto* row = new QHBoxLayout(&window);
    auto* ok = new TPiboSpeedButton(&window);
    ok->SetPiboSpeedButtonType(pbstLoginButton);
    ok->SetCaption(QStringLiteral("登录"));
    row->addWidget(ok);
    int pressed = 0;
    ok->OnClick = [&pressed] { ++pressed; };
    window.show();
    QApplication::setActiveWindow(&window);
    ok->setFocus(Qt::TabFocusReason);
    ProcessEvents();
    ASSERT_TRUE(ok->hasFocus());

    QTest::keyClick(ok, Qt::Key_Return);
    QTest::keyClick(ok, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(pressed, 2);
    QTest::keyClick(ok, Qt::Key_Return, Qt::ControlModifier);
    QTest::keyPress(ok, Qt::Key_Return, Qt::NoModifier);
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"), true);
    QApplication::sendEvent(ok, &repeat);
    QTest::keyRelease(ok, Qt::Key_Return, Qt::NoModifier);
    EXPECT_EQ(pressed, 3);
}

// The main window's mode and page buttons: Tab reaches them in their order,
// Space and Enter press them, the mouse leaves the focus alone, and the
// focused one is drawn with a dotted frame that goes with the focus.
TEST(SkinnedControlsOnTheKeyboard, ModeAndPageButtonsAreReachedPressedAndShowTheFocus)
{
    QWidget window;
    auto* row = new QHBoxLayout(&window);
    auto* edit = new QLineEdit(&window);
    auto* page = new TPiboPageButton(&window);
    page->SetCaption(QStringLiteral("皮博课件"));
    auto* mode = new TPiboMainButton(&window);
    mode->SetMainButtonType(mbtDanJu);
    mode->SetCaption(QStringLiteral("单句听写"));
    for (QWidget* w : std::initializer_list<QWidget*>{edit, page, mode})
        row->addWidget(w);
    QStringList clicks;
    page->OnClick = [&clicks] { clicks << QStringLiteral("page"); };
    mode->OnClick = [&clicks] { clicks << QStringLiteral("mode"); };
    window.show();
    QApplication::setActiveWindow(&window);
    edit->setFocus();
    ProcessEvents();
    ASSERT_TRUE(edit->hasFocus());

    const QImage pageBefore = page->grab().toImage();
    const QImage modeBefore = mode->grab().toImage();
    QTest::mouseClick(mode->PaintBox(), Qt::LeftButton, Qt::NoModifier, mode->rect().center());
    EXPECT_EQ(clicks, QStringList{QStringLiteral("mode")});
    EXPECT_TRUE(edit->hasFocus());

    QTest::keyClick(edit, Qt::Key_Tab);
    ASSERT_TRUE(page->hasFocus());
    EXPECT_NE(page->grab().toImage(), pageBefore) << "the focused page button shows no frame";
    QTest::keyClick(page, Qt::Key_Space);
    QTest::keyClick(page, Qt::Key_Tab);
    ASSERT_TRUE(mode->hasFocus());
    EXPECT_EQ(page->grab().toImage(), pageBefore) << "the frame stays when the focus has gone";
    const QImage modeFocused = mode->grab().toImage();
    EXPECT_NE(modeFocused, modeBefore) << "the focused mode button shows no frame";
    QTest::keyClick(mode, Qt::Key_Return);
    QTest::keyClick(mode, Qt::Key_Space);
    QTest::keyClick(mode, Qt::Key_X);
    EXPECT_EQ(clicks, (QStringList{"mode", "page", "mode", "mode"}));

    // The frame lies inside the button, along its edges: the middle, where
    // the caption is, is drawn as before.
    int changedInside = 0, changedOnEdges = 0;
    for (int y = 0; y < modeFocused.height(); ++y)
        for (int x = 0; x < modeFocused.width(); ++x)
            if (modeFocused.pixel(x, y) != modeBefore.pixel(x, y))
                ++((x > 3 && x < modeFocused.width() - 4 && y > 3 && y < modeFocused.height() - 4) ? changedInside
                                                                                                    : changedOnEdges);
    EXPECT_EQ(changedInside, 0);
    EXPECT_GT(changedOnEdges, 0);
}
