// Mode switches clicked on a real X display (a virtual one of the test's
// own): the clicks go through the X server as a user's do, so that they
// queue while the program is busy. Two mode buttons clicked in quick
// succession on a video lesson: the second click waits until the first
// screen has opened its video, then replaces that screen; the program does
// not free a screen while it is still opening.

#include "DatabaseSchema.h"
#include "DesktopSupport.h"
#include "ProgramFolder.h"
#include "UDataOperaterFun.h"
#include "UFrmMain.h"
#include "UPiboDataPack.h"
#include "UPiboVideoClass.h"
#include "UStudyScreen.h"
#include "VideoFixtures.h"
#include "WindowsTestSupport.h"

#include <QtCore/QDir>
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

TEST(ModeSwitchOnX, ASecondModeClickedWhileTheFirstOpensItsVideoWaitsForIt)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs an X display";
    TXTestMouse mouse;
    ASSERT_TRUE(mouse.Usable()) << "the X test extension is missing";
    TWindowTestEnvironment env;
    RegisterStudyScreens();
    // A video lesson in the library.
    const QString srt = env.Write(QStringLiteral("media/lesson.srt"),
                                  "1\r\n00:00:00,000 --> 00:00:01,000\r\nRed\r\n红\r\n\r\n"
                                  "2\r\n00:00:01,000 --> 00:00:02,000\r\nGreen\r\n绿\r\n\r\n");
    ASSERT_TRUE(JoinPackFile(srt, VideoFixtures::File(QStringLiteral("rgb.avi")),
                             env.File(QStringLiteral("video/lesson.vpibo"))));
    TDialogRecorder dialogs;
    TFrmMain main;
    main.move(0, 0);
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    QTreeWidgetItem* lesson = FindTreeItem(main.tvMain, {QStringLiteral("视频课件"), QStringLiteral("lesson")});
    ASSERT_NE(lesson, nullptr);
    main.tvMain->setCurrentItem(lesson);
    ProcessEvents();

    // Both clicks are in the server's queue before the program reads either.
    mouse.Click(DrawnCentre(main.pmbLiuLan));
    mouse.Click(DrawnCentre(main.pmbDanJu));
    ASSERT_TRUE(WaitFor([&] { return main.CurMode() == 2 && main.ExistingScreens().size() == 1; }))
        << main.CurMode() << " " << main.ExistingScreens().join(u' ').toStdString();
    EXPECT_EQ(main.ExistingScreens(), QStringList{QStringLiteral("FrmVSingleSentence")});
    TStudyScreen* screen = AsStudyScreen(main.Screen(QStringLiteral("FrmVSingleSentence")));
    ASSERT_NE(screen, nullptr);
    EXPECT_TRUE(screen->MediaFile().endsWith(QStringLiteral(".avi"))) << screen->MediaFile().toStdString();
    EXPECT_TRUE(dialogs.Infos.isEmpty()) << dialogs.Infos.join(u'|').toStdString();
    ProcessEvents();
}

}  // namespace
