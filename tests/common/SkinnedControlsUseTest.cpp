// The skinned controls as screens use them: placed by layouts (which size
// them from their pictures and captions) and reached with the keyboard.

#include "UFrmModel.h"
#include "UPiboComponent.h"

#include "TestSupport.h"

#include <QtGui/QImage>
#include <QtGui/QKeyEvent>
#include <QtGui/QKeySequence>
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

// Enter flips a focused check box as Space does, and a key held down presses
// a focused control once: its repeats are taken, so that Enter does not go
// on to the dialog's default button.
TEST(SkinnedControlsOnTheKeyboard, EnterFlipsACheckBoxAndAHeldKeyPressesOnce)
{
    TForm form;
    auto* row = new QHBoxLayout(&form);
    auto* check = new TPiboCheckBox(&form);
    auto* play = new TPiboSpeedButton(&form);
    play->SetPiboSpeedButtonType(psbtPlay);
    auto* ok = new TPiboSpeedButton(&form);
    ok->SetPiboSpeedButtonType(pbstInfoButton);
    for (QWidget* w : std::initializer_list<QWidget*>{check, play, ok})
        row->addWidget(w);
    auto* keys = new TDialogKeys(&form, nullptr);
    keys->DefaultButton = ok;
    int checks = 0, plays = 0, defaults = 0;
    check->OnClick = [&checks] { ++checks; };
    play->OnClick = [&plays] { ++plays; };
    ok->OnClick = [&defaults] { ++defaults; };
    form.show();
    QApplication::setActiveWindow(&form);
    check->setFocus(Qt::TabFocusReason);
    ProcessEvents();
    ASSERT_TRUE(check->hasFocus());

    QTest::keyClick(check, Qt::Key_Return);
    EXPECT_TRUE(check->Checked());
    QTest::keyClick(check, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_FALSE(check->Checked());
    EXPECT_EQ(checks, 2);

    for (QWidget* focused : std::initializer_list<QWidget*>{check, play}) {
        focused->setFocus(Qt::TabFocusReason);
        for (Qt::Key key : {Qt::Key_Return, Qt::Key_Space}) {
            QTest::keyPress(focused, key);
            for (int i = 0; i < 3; ++i) {
                QKeyEvent repeat(QEvent::KeyPress, key, Qt::NoModifier, QString(), true);
                QApplication::sendEvent(focused, &repeat);
            }
            QTest::keyRelease(focused, key);
        }
    }
    EXPECT_EQ(checks, 4);
    EXPECT_FALSE(check->Checked());
    EXPECT_EQ(plays, 2);
    EXPECT_EQ(defaults, 0);
}

// The seek bar and the volume: Tab reaches them (a disabled bar is passed
// by) and the focused one shows a frame; the arrows, Page Up and Page Down,
// Home and End move the position as a press on the bar does: the seek bar
// fires OnClick, then OnPositionChange, the volume OnClick; a key that
// leaves the position where it is, or comes with Ctrl, fires nothing.
TEST(SkinnedControlsOnTheKeyboard, TheBarsMoveByTheirKeysAsAPressDoes)
{
    QWidget window;
    auto* row = new QHBoxLayout(&window);
    auto* edit = new QLineEdit(&window);
    auto* passed = new TPiboProgressBar(&window);
    passed->setEnabled(false);
    auto* seek = new TPiboProgressBar(&window);
    auto* volume = new TPiboSoundVolume(&window);
    for (QWidget* w : std::initializer_list<QWidget*>{edit, passed, seek, volume})
        row->addWidget(w);
    seek->SetMax(1000);
    seek->SetPosition(500);
    volume->SetPosition(50);
    QStringList events;
    seek->OnClick = [&] { events << QStringLiteral("click %1").arg(seek->Position()); };
    seek->OnPositionChange = [&] { events << QStringLiteral("change %1").arg(seek->Position()); };
    volume->OnClick = [&] { events << QStringLiteral("volume %1").arg(volume->Position()); };
    window.show();
    QApplication::setActiveWindow(&window);
    edit->setFocus();
    ProcessEvents();

    const QImage seekPlain = seek->grab().toImage();
    const QImage volumePlain = volume->grab().toImage();
    QTest::keyClick(edit, Qt::Key_Tab);
    ASSERT_TRUE(seek->hasFocus());
    EXPECT_NE(seek->grab().toImage(), seekPlain) << "the focused seek bar looks as before";

    const struct {
        Qt::Key Key;
        Qt::KeyboardModifiers Modifiers;
        int Position;  // -1: unchanged, nothing fired
    } seekKeys[] = {
        {Qt::Key_Right, Qt::NoModifier, 520}, {Qt::Key_Left, Qt::NoModifier, 500},
        {Qt::Key_Up, Qt::NoModifier, 520},    {Qt::Key_Down, Qt::KeypadModifier, 500},
        {Qt::Key_PageUp, Qt::NoModifier, 600}, {Qt::Key_PageDown, Qt::NoModifier, 500},
        {Qt::Key_End, Qt::NoModifier, 1000},  {Qt::Key_Right, Qt::NoModifier, -1},
        {Qt::Key_Home, Qt::NoModifier, 0},    {Qt::Key_PageDown, Qt::NoModifier, -1},
        {Qt::Key_Right, Qt::ControlModifier, -1}, {Qt::Key_A, Qt::NoModifier, -1},
        {Qt::Key_Right, Qt::NoModifier, 20},
    };
    for (const auto& k : seekKeys) {
        SCOPED_TRACE(QKeySequence(k.Key).toString().toStdString());
        const int before = seek->Position();
        events.clear();
        QTest::keyClick(seek, k.Key, k.Modifiers);
        if (k.Position < 0) {
            EXPECT_EQ(seek->Position(), before);
            EXPECT_TRUE(events.isEmpty()) << events.join(u',').toStdString();
            continue;
        }
        EXPECT_EQ(seek->Position(), k.Position);
        EXPECT_EQ(events, (QStringList{QStringLiteral("click %1").arg(k.Position),
                                       QStringLiteral("change %1").arg(k.Position)}));
        // The thumb is drawn where the position is.
        EXPECT_EQ(seek->PlayedWidth(), qRound(k.Position / 1000.0 * seek->Width()));
    }

    // The frame goes with the focus.
    const QImage seekFocused = seek->grab().toImage();
    QTest::keyClick(seek, Qt::Key_Tab);
    ASSERT_TRUE(volume->hasFocus());
    EXPECT_NE(seek->grab().toImage(), seekFocused);
    EXPECT_NE(volume->grab().toImage(), volumePlain) << "the focused volume looks as before";
    const struct {
        Qt::Key Key;
        int Position;  // -1: unchanged, nothing fired
    } volumeKeys[] = {
        {Qt::Key_Right, 60}, {Qt::Key_Down, 50}, {Qt::Key_PageUp, 75}, {Qt::Key_End, 100},
        {Qt::Key_Up, -1},    {Qt::Key_Home, 0},  {Qt::Key_Left, -1},   {Qt::Key_Right, 10},
    };
    for (const auto& k : volumeKeys) {
        SCOPED_TRACE(QKeySequence(k.Key).toString().toStdString());
        const int before = volume->Position();
        events.clear();
        QTest::keyClick(volume, k.Key);
        if (k.Position < 0) {
            EXPECT_EQ(volume->Position(), before);
            EXPECT_TRUE(events.isEmpty());
            continue;
        }
        EXPECT_EQ(volume->Position(), k.Position);
        EXPECT_EQ(events, QStringList{QStringLiteral("volume %1").arg(k.Position)});
        EXPECT_EQ(volume->FillWidth(), qRound(k.Position / 100.0 * volume->Width()));
    }
    volume->SetPosition(50);
    QTest::keyClick(volume, Qt::Key_Tab);
    EXPECT_FALSE(volume->hasFocus());
    EXPECT_EQ(volume->grab().toImage(), volumePlain);
}

// Word tiles by keys: Tab reaches them while a tile shows; the arrows, Home
// and End choose a tile among those shown, drawn in the hover font inside a
// dotted frame; Enter or Space clicks it as the mouse does (MoveIndex is
// that tile when OnClick runs). A source row hides the clicked tile and the
// next shown one is chosen; an answer row drops it and the one moving into
// its place is chosen. Without a shown tile Tab passes the row by.
TEST(SkinnedControlsOnTheKeyboard, WordTilesAreChosenAndClickedByKeys)
{
    QWidget window;
    window.resize(700, 200);
    auto* column = new QVBoxLayout(&window);
    auto* edit = new QLineEdit(&window);
    auto* source = new TPiboWordOperate(&window);
    auto* answer = new TPiboWordOperate(&window);
    auto* after = new QLineEdit(&window);
    for (TPiboWordOperate* tiles : {source, answer}) {
        tiles->resize(600, 16);
        tiles->Font.Color = clBlack;
        TFont hover;
        hover.Color = clRed;
        tiles->SetMoveFont(hover);
    }
    for (QWidget* w : std::initializer_list<QWidget*>{edit, source, answer, after})
        column->addWidget(w);
    source->SetText(QStringLiteral("what is this?"));
    answer->SetText(QStringLiteral("a b c"));
    QList<int> clicked;
    source->OnClick = [&] {
        clicked << source->MoveIndex();
        source->SetWordVisible(source->MoveIndex(), false);
    };
    answer->OnClick = [&] {
        clicked << 10 + answer->MoveIndex();
        answer->DeleteWord(answer->MoveIndex());
    };
    window.show();
    QApplication::setActiveWindow(&window);
    edit->setFocus();
    ProcessEvents();
    const QImage plain = source->grab().toImage();

    QTest::keyClick(edit, Qt::Key_Tab);
    ASSERT_TRUE(source->hasFocus());
    EXPECT_EQ(source->KeyIndex(), 0);
    EXPECT_NE(source->grab().toImage(), plain) << "the chosen tile looks as before";

    const struct {
        Qt::Key Key;
        int KeyIndex;
        QList<int> Clicked;  // the clicks so far
    } keys[] = {
        {Qt::Key_Right, 1, {}},  {Qt::Key_Down, 2, {}},   {Qt::Key_Right, 2, {}}, {Qt::Key_Home, 0, {}},
        {Qt::Key_Left, 0, {}},   {Qt::Key_End, 2, {}},    {Qt::Key_Up, 1, {}},
        // 1 clicked and hidden: 2 is chosen; 2 clicked: none after it, 0.
        {Qt::Key_Return, 2, {1}}, {Qt::Key_Left, 0, {1}}, {Qt::Key_Right, 2, {1}}, {Qt::Key_Space, 0, {1, 2}},
        {Qt::Key_End, 0, {1, 2}}, {Qt::Key_Enter, -1, {1, 2, 0}},
    };
    for (const auto& k : keys) {
        SCOPED_TRACE(QKeySequence(k.Key).toString().toStdString());
        QTest::keyClick(source, k.Key);
        EXPECT_EQ(source->KeyIndex(), k.KeyIndex);
        EXPECT_EQ(clicked, k.Clicked);
    }
    // A modifier makes no click.
    source->SetWordVisible(1, true);
    ASSERT_EQ(source->KeyIndex(), 1);
    QTest::keyClick(source, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(clicked, (QList<int>{1, 2, 0}));
    source->SetWordVisible(1, false);
    EXPECT_EQ(source->KeyIndex(), -1);

    // The answer row: the tile moving into the dropped one's place is chosen.
    QTest::keyClick(source, Qt::Key_Tab);
    ASSERT_TRUE(answer->hasFocus());
    QTest::keyClick(answer, Qt::Key_Right);
    QTest::keyClick(answer, Qt::Key_Return);
    EXPECT_EQ(clicked.last(), 11);
    ASSERT_EQ(answer->WordItems().size(), 2);
    EXPECT_EQ(answer->KeyIndex(), 1);
    EXPECT_EQ(answer->WordItems().at(answer->KeyIndex()).Word, QStringLiteral("c"));

    // The empty source row is passed by, both ways, until it shows tiles again.
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_Tab);
    EXPECT_TRUE(answer->hasFocus());
    QTest::keyClick(answer, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_TRUE(edit->hasFocus());
    source->SetText(QStringLiteral("a new sentence"));
    QTest::keyClick(edit, Qt::Key_Tab);
    ASSERT_TRUE(source->hasFocus());
    EXPECT_EQ(source->KeyIndex(), 0);
    QTest::keyClick(source, Qt::Key_Space);
    EXPECT_EQ(clicked.last(), 0);
}
