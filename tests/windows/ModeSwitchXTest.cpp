// Mode switches clicked on a real X display (a virtual one of the test's
// own): the clicks go through the X server as a user's do, so that they
// queue while the program is busy. Two mode buttons clicked in quick
// succession on a video lesson, or on an audio lesson being unpacked: the
// second click waits until the first screen has opened its lesson, then
// replaces that screen; the program does not free a screen while it is
// still opening. A mode clicked while the maker saves a lesson waits for the
// save.

#include "DatabaseSchema.h"
#include "DesktopSupport.h"
#include "ProgramFolder.h"
#include "UDataOperaterFun.h"
#include "UFrmMain.h"
#include "UFrmSelectKeJianDir.h"
#include "UFrmWordMake.h"
#include "UWordMakeEditor.h"
#include "UPiboDataPack.h"
#include "UPiboVideoClass.h"
#include "UStudyScreen.h"
#include "VideoFixtures.h"
#include "WindowsTestSupport.h"

#include "TestAudioDevice.h"
#include "TestSupport.h"

#include <QtCore/QDir>
#include <QtCore/QFileSystemWatcher>
#include <QtGui/QGuiApplication>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QTreeWidget>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The centre of a widget as drawn, on the screen.
QPoint DrawnCentre(QWidget* widget)
{
    return widget->mapToGlobal(widget->rect().center());
}

// Shows the main window with the library's "lesson" of group chosen.
void ShowWithLessonChosen(TFrmMain& main, const QString& group)
{
    main.move(0, 0);
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    QTreeWidgetItem* lesson = FindTreeItem(main.tvMain, {group, QStringLiteral("lesson")});
    ASSERT_NE(lesson, nullptr);
    main.tvMain->setCurrentItem(lesson);
    ProcessEvents();
}

// Clicks 浏览背诵 and 单句听写 through the server at once, both in its queue
// before the program reads either, and waits until one screen, of 单句听写,
// is shown.
::testing::AssertionResult TheSecondModeAloneOpens(TXTestInput& mouse, TFrmMain& main, const TDialogRecorder& dialogs)
{
    mouse.Click(DrawnCentre(main.pmbLiuLan));
    mouse.Click(DrawnCentre(main.pmbDanJu));
    if (WaitFor([&] { return main.CurMode() == 2 && main.ExistingScreens().size() == 1; }))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << main.CurMode() << " " << main.ExistingScreens().join(u' ').toStdString()
                                         << " " << dialogs.Infos.join(u'|').toStdString();
}

// A virtual X display with the X test extension's pointer, a program folder
// of the case's own and the study screens registered.
class ModeSwitchOnX : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs an X display";
        ASSERT_TRUE(mouse.Usable()) << "the X test extension is missing";
        RegisterStudyScreens();
    }

    TXTestInput mouse;
    TWindowTestEnvironment env;
};

TEST_F(ModeSwitchOnX, ASecondModeClickedWhileTheFirstOpensItsVideoWaitsForIt)
{
    // A video lesson in the library.
    const QString srt = env.Write(QStringLiteral("media/lesson.srt"),
                                  "1\r\n00:00:00,000 --> 00:00:01,000\r\nRed\r\n红\r\n\r\n"
                                  "2\r\n00:00:01,000 --> 00:00:02,000\r\nGreen\r\n绿\r\n\r\n");
    ASSERT_TRUE(JoinPackFile(srt, VideoFixtures::File(QStringLiteral("rgb.avi")),
                             env.File(QStringLiteral("video/lesson.vpibo"))));
    TDialogRecorder dialogs;
    TFrmMain main;
    ASSERT_NO_FATAL_FAILURE(ShowWithLessonChosen(main, QStringLiteral("视频课件")));
    ASSERT_TRUE(TheSecondModeAloneOpens(mouse, main, dialogs));
    EXPECT_EQ(main.ExistingScreens(), QStringList{QStringLiteral("FrmVSingleSentence")});
    TStudyScreen* screen = AsStudyScreen(main.Screen(QStringLiteral("FrmVSingleSentence")));
    ASSERT_NE(screen, nullptr);
    EXPECT_TRUE(screen->MediaFile().endsWith(QStringLiteral(".avi"))) << screen->MediaFile().toStdString();
    EXPECT_TRUE(dialogs.Infos.isEmpty()) << dialogs.Infos.join(u'|').toStdString();
    ProcessEvents();
}

// A lesson long enough that unpacking or zipping it reports progress many
// times (each report lets the application's events run).
void WriteLongAudioLesson(const TWindowTestEnvironment& env, const QString& package)
{
    const QString wav = env.File(QStringLiteral("media/long.wav"));
    WriteToneWave(wav, 120000);
    const QString lrc = env.Write(QStringLiteral("media/long.lrc"), "[00:00.00]Red\r\n红\r\n[00:01.00]Green\r\n绿\r\n");
    ASSERT_TRUE(JoinPackFile(lrc, wav, package));
    ASSERT_TRUE(ZipInPlace(package));
}

TEST_F(ModeSwitchOnX, ASecondModeClickedWhileTheFirstUnpacksItsLessonWaitsForIt)
{
    TTestAudioSystem sound{1};
    ASSERT_TRUE(QDir().mkpath(env.File(QStringLiteral("audio"))));
    WriteLongAudioLesson(env, env.File(QStringLiteral("audio/lesson.pibo")));
    TDialogRecorder dialogs;
    TFrmMain main;
    ASSERT_NO_FATAL_FAILURE(ShowWithLessonChosen(main, QStringLiteral("音频课件")));
    // The second click is in the server's queue while the first one's
    // opening unpacks the lesson: it neither opens the package a second time
    // inside the first opening nor fails it.
    ASSERT_TRUE(TheSecondModeAloneOpens(mouse, main, dialogs));
    EXPECT_EQ(main.ExistingScreens(), QStringList{QStringLiteral("FrmSingleSentence")});
    EXPECT_TRUE(dialogs.Infos.isEmpty()) << dialogs.Infos.join(u'|').toStdString();
    EXPECT_TRUE(main.pmbDanJu->Down());
    EXPECT_FALSE(main.pmbLiuLan->Down());
    ProcessEvents();
}

TEST_F(ModeSwitchOnX, AModeClickedWhileTheMakerSavesWaitsForTheSave)
{
    TTestAudioSystem sound{1};
    ASSERT_TRUE(QDir().mkpath(env.File(QStringLiteral("audio/课程"))));
    const QString wav = env.File(QStringLiteral("media/long.wav"));
    WriteToneWave(wav, 120000);
    TDialogRecorder dialogs;
    TFrmMain main;
    main.move(0, 0);
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    main.AddMediaFile(wav);
    main.PageButtonClick(main.ppbMedia);
    QTreeWidgetItem* item = FindTreeItem(main.tvMedia, {QStringLiteral("音频文件"), QStringLiteral("long.wav")});
    ASSERT_NE(item, nullptr);
    main.tvMedia->setCurrentItem(item);
    mouse.Click(DrawnCentre(main.pmbZhiZuo));
    ASSERT_TRUE(WaitFor([&] { return main.Screen(QStringLiteral("FrmWordMake")) != nullptr; }))
        << dialogs.Infos.join(u'|').toStdString();
    QPointer<TFrmWordMake> maker = qobject_cast<TFrmWordMake*>(main.Screen(QStringLiteral("FrmWordMake")));
    ASSERT_NE(maker, nullptr);
    ProcessEvents();

    // When the package's staging folder is written (the save's zipping lets
    // the application's events run), 浏览背诵 is clicked through the server.
    const QString staging = WordMakeTempFolder() + QStringLiteral("PiboTempSave");
    ASSERT_TRUE(QDir().mkpath(staging));
    QFileSystemWatcher watcher{QStringList{staging}};
    bool clicked = false;
    QObject::connect(&watcher, &QFileSystemWatcher::directoryChanged, [&] {
        if (clicked)
            return;
        clicked = true;
        mouse.Click(DrawnCentre(main.pmbLiuLan));
    });
    // Who was hosted when the save said it was done.
    QStringList hostedAtTheEnd;
    dialogs.OnInfo = [&](const QString&) { hostedAtTheEnd = main.ExistingScreens(); };
    WhenModalShown([&](QWidget* modal) {
        auto* form = qobject_cast<TFrmSelectKeJianDir*>(modal);
        if (!form)
            return;
        QTreeWidgetItem* folder = FindTreeItem(form->tvMain, {QStringLiteral("音频课件"), QStringLiteral("课程")});
        ASSERT_NE(folder, nullptr);
        form->tvMain->setCurrentItem(folder);
        form->ediKeJianName->setText(QStringLiteral("我的课"));
        mouse.Click(DrawnCentre(form->ppsbOk));
    });
    mouse.Click(DrawnCentre(maker->psbSave));
    ASSERT_TRUE(WaitFor([&] { return !dialogs.Infos.isEmpty(); }));
    EXPECT_TRUE(clicked);
    // The save went on to its end in the maker; the click came after it.
    EXPECT_TRUE(QFile::exists(env.File(QStringLiteral("audio/课程/我的课.pibo"))));
    EXPECT_EQ(dialogs.Infos.value(0), QStringLiteral("课件文件制作成功！")) << dialogs.Infos.join(u'|').toStdString();
    EXPECT_EQ(hostedAtTheEnd, QStringList{QStringLiteral("FrmWordMake")});
    // (The box that said so took the waiting click, as a box does.) The
    // program goes on: the mode opens when clicked.
    ProcessEvents();
    mouse.Click(DrawnCentre(main.pmbLiuLan));
    ASSERT_TRUE(WaitFor([&] { return main.CurMode() == 1; })) << main.ExistingScreens().join(u' ').toStdString();
    EXPECT_TRUE(main.pmbLiuLan->Down());
    ProcessEvents();
}

}  // namespace
