// The screens of a real X display (a virtual one of the test's own). Two
// monitors (the display cut in two with xrandr, the right one primary): the
// login and main windows open on the primary monitor, where the X server
// shows them; a box opens on the monitor of the window it belongs to. A
// screen of 800 x 500 logical pixels with a desktop panel of 32 (1600 x 1000
// at a scale of 2, the panel in the desktop's work area): the main window
// opens whole in the free area, and every button of it takes a click at its
// centre and does what it should.

#include "DesktopSupport.h"
#include "UFrmLogin.h"
#include "UFrmMain.h"
#include "UFrmShowInfo.h"
#include "WindowsTestSupport.h"

#include <QtCore/QProcess>
#include <QtCore/QProcessEnvironment>
#include <QtCore/QRegularExpression>
#include <QtCore/QStandardPaths>
#include <QtCore/QTimer>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtWidgets/QApplication>
#include <QtWidgets/QStackedWidget>

#include <gtest/gtest.h>

namespace {

// The monitors the case cuts the 1280 x 800 screen into: a narrow one on the
// left, holding the desktop's origin, and the primary on the right.
const QRect LeftMonitor(0, 0, 480, 800);
const QRect PrimaryMonitor(480, 0, 800, 800);

// Where the X server shows a window (the root window's pixels), as xwininfo
// reads it from the server; empty while it is not viewable.
QRect ShownByServer(const QWidget* window)
{
    QProcess info;
    info.start(QStringLiteral("xwininfo"), {QStringLiteral("-id"), QString::number(window->winId())});
    if (!info.waitForFinished(30000) || info.exitCode() != 0)
        return QRect();
    const QString text = QString::fromLocal8Bit(info.readAllStandardOutput());
    if (!text.contains(QStringLiteral("IsViewable")))
        return QRect();
    const auto value = [&text](const QString& name) {
        const QRegularExpressionMatch m =
            QRegularExpression(QRegularExpression::escape(name) + QStringLiteral(":\\s*(-?\\d+)")).match(text);
        return m.hasMatch() ? m.captured(1).toInt() : 0;
    };
    return QRect(value(QStringLiteral("Absolute upper-left X")), value(QStringLiteral("Absolute upper-left Y")),
                 value(QStringLiteral("Width")), value(QStringLiteral("Height")));
}

QString Describe(const QRect& r)
{
    return QStringLiteral("%1 x %2 at %3,%4").arg(r.width()).arg(r.height()).arg(r.x()).arg(r.y());
}

// Shows a window and returns where the server shows it (empty when it never does).
QRect ShowAndPlace(QWidget* window)
{
    window->show();
    QRect placed;
    WaitFor([&] { return !(placed = ShownByServer(window)).isEmpty() && placed.size() == window->size(); });
    return placed;
}

// Runs in a child whose display has the two monitors (set by the case below).
void CheckOnTwoMonitors()
{
    QScreen* primary = QGuiApplication::primaryScreen();
    ASSERT_EQ(QGuiApplication::screens().size(), 2);
    ASSERT_EQ(primary->geometry(), PrimaryMonitor);

    TWindowTestEnvironment env;
    {
        TFrmLogin login;
        const QRect placed = ShowAndPlace(&login);
        EXPECT_TRUE(PrimaryMonitor.contains(placed)) << "the login window: " << Describe(placed).toStdString();
        EXPECT_EQ(login.screen(), primary);
    }
    TFrmMain main;
    SetMainForm(&main);
    const QRect placed = ShowAndPlace(&main);
    EXPECT_TRUE(PrimaryMonitor.contains(placed)) << "the main window: " << Describe(placed).toStdString();
    EXPECT_EQ(main.screen(), primary);

    // The main window moved onto the other monitor, most of it there: a box
    // of it opens there.
    main.move(LeftMonitor.topLeft() + QPoint(0, 40));
    ASSERT_TRUE(WaitFor([&] {
        const QRect now = ShownByServer(&main);
        return now.topLeft() == LeftMonitor.topLeft() + QPoint(0, 40) && main.screen() != primary;
    }));
    QRect box;
    QWidget* owner = nullptr;
    QTimer answer;
    answer.setInterval(20);
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* shown = qobject_cast<TFrmShowInfo*>(QApplication::activeModalWidget());
        if (!shown)
            return;
        box = ShownByServer(shown);
        if (box.isEmpty())
            return;
        owner = shown->parentWidget();
        answer.stop();
        shown->psbOk->PerformClick();
    });
    answer.start();
    ShowInfo(QStringLiteral("确定要删除？"));
    answer.stop();
    EXPECT_EQ(owner, &main);
    EXPECT_TRUE(LeftMonitor.contains(box)) << "the box: " << Describe(box).toStdString();
    SetMainForm(nullptr);
}

TEST(TwoMonitorsOnX, WindowsOfTheirOwnOpenOnThePrimaryMonitorBoxesOnTheirWindows)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs an X display";
    if (QGuiApplication::screens().size() > 1) {
        CheckOnTwoMonitors();
        return;
    }
    for (const char* tool : {"xrandr", "xwininfo"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            PIBO_SKIP_WITHOUT(tool);
    // The monitors stay while this process holds its connection to the
    // server (a virtual server resets when its last client goes).
    const auto monitor = [](const QString& name, const QRect& r, const QString& outputs) {
        return QProcess::execute(QStringLiteral("xrandr"),
                                 {QStringLiteral("--setmonitor"), name,
                                  QStringLiteral("%1/%2x%3/%4+%5+%6")
                                      .arg(r.width()).arg(r.width() / 4).arg(r.height()).arg(r.height() / 4)
                                      .arg(r.x()).arg(r.y()),
                                  outputs});
    };
    ASSERT_EQ(monitor(QStringLiteral("Left"), LeftMonitor, QStringLiteral("screen")), 0);
    ASSERT_EQ(monitor(QStringLiteral("*Right"), PrimaryMonitor, QStringLiteral("none")), 0);
    const TChildCase run =
        RunCaseInChild(QStringLiteral("TwoMonitorsOnX.WindowsOfTheirOwnOpenOnThePrimaryMonitorBoxesOnTheirWindows"));
    EXPECT_TRUE(run.Passed) << run.Log;
}

// The panel of the case below: PIBO_X_PANEL logical pixels of the X
// screen's top (twice that on the X screen at the scale of 2), as a window
// manager with a panel puts it in the desktop's work area.
const QRect ScreenUnderAPanel(0, 0, 800, 500);

// Runs in a child on a display of 1600 x 1000 at a scale of 2 (set by the
// case below).
void CheckUnderAPanel()
{
    const int panel = qEnvironmentVariableIntValue("PIBO_X_PANEL");
    ASSERT_GT(panel, 0) << "the run names the panel's height in PIBO_X_PANEL";
    const QRect freeArea(0, panel, 800, 500 - panel);
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_EQ(screen->geometry(), ScreenUnderAPanel);
    ASSERT_EQ(QProcess::execute(QStringLiteral("xprop"),
                                {QStringLiteral("-root"), QStringLiteral("-f"), QStringLiteral("_NET_WORKAREA"),
                                 QStringLiteral("32c"), QStringLiteral("-set"), QStringLiteral("_NET_WORKAREA"),
                                 QStringLiteral("0, %1, 1600, %2").arg(2 * panel).arg(2 * (500 - panel))}),
              0);
    ASSERT_TRUE(WaitFor([&] { return screen->availableGeometry() == freeArea; }))
        << "the free area is " << Describe(screen->availableGeometry()).toStdString();

    TWindowTestEnvironment env;
    TFakeScreens screens;
    TDesktop desktop;
    ASSERT_TRUE(desktop.Problem().isEmpty()) << desktop.Problem().toStdString();
    const QString wave = env.File(QStringLiteral("media/a.wav"));
    WriteToneWave(wave, 300);
    TFrmMain main;
    main.AddMediaFile(wave);
    main.show();
    QRect placed;
    ASSERT_TRUE(WaitFor([&] {
        placed = desktop.Placed(&main);
        return placed.size() == main.size() * 2;
    })) << "the X server shows the window at " << Describe(placed).toStdString();
    // Whole in the free area, on the server's pixels and on the window's.
    EXPECT_TRUE(QRect(freeArea.topLeft() * 2, freeArea.size() * 2).contains(placed))
        << "the main window: " << Describe(placed).toStdString();
    EXPECT_TRUE(freeArea.contains(main.frameGeometry())) << Describe(main.frameGeometry()).toStdString();

    // Every button whole and taking clicks (kept from it: nothing closes or
    // opens).
    ExpectFrameButtonsWholeAndClickable(main, [&](const QPoint& at) { desktop.Click(desktop.OnScreen(&main, at)); });
    // Clicked through: the page buttons show their lists, the mode buttons
    // open their screens on the chosen file, 主界面 the start page.
    const struct {
        QWidget* Button;
        int Page;  // of the lists; -1: not a page button
        const char* Screen;
    } clicks[] = {{main.ppbRecent, 2, nullptr},
                  {main.ppbKeJian, 0, nullptr},
                  {main.ppbMedia, 1, nullptr},
                  {main.pmbLiuLan, -1, "FrmBrowseRecite"},
                  {main.pmbDanJu, -1, "FrmSingleSentence"},
                  {main.pmbtZiYou, -1, "FrmFreeSentence"},
                  {main.pmbKouYu, -1, "FrmStudySpeak"},
                  {main.pmbFanYi, -1, "FrmTranslateTrain"},
                  {main.pmbZhiZuo, -1, "FrmWordMake"},
                  {main.labMain, -1, "FrmIni"}};
    for (const auto& c : clicks) {
        SCOPED_TRACE(c.Button->objectName().toStdString());
        if (c.Screen && c.Button != main.labMain) {
            // The file chosen in the media list, as a learner does before a mode.
            ASSERT_EQ(main.nbMain->currentIndex(), 1);
            main.tvMedia->setCurrentItem(FindTreeItem(main.tvMedia, {QStringLiteral("音频文件"), QStringLiteral("a.wav")}));
            ASSERT_NE(main.tvMedia->currentItem(), nullptr);
        }
        desktop.Click(desktop.OnScreen(c.Button, c.Button->rect().center()));
        if (c.Page >= 0) {
            EXPECT_TRUE(WaitFor([&] { return main.nbMain->currentIndex() == c.Page; }))
                << "the lists show page " << main.nbMain->currentIndex();
        } else {
            const QStringList shown{QString::fromLatin1(c.Screen)};
            EXPECT_TRUE(WaitFor([&] { return main.ExistingScreens() == shown; }))
                << main.ExistingScreens().join(u' ').toStdString();
        }
    }
}

TEST(ScreenWithAPanelOnX, TheMainWindowOpensWholeInTheFreeAreaAndEveryButtonDoesWhatItShould)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs an X display";
    if (qEnvironmentVariableIsSet("PIBO_X_SCREEN")) {
        CheckUnderAPanel();
        return;
    }
    for (const char* tool : {"Xvfb", "xprop", "xwininfo"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            PIBO_SKIP_WITHOUT(tool);
    // A display of its own, of the size the case needs, under a panel of 32
    // (weston's and GNOME's) and of 44 (KDE's).
    for (const int panel : {32, 44}) {
        SCOPED_TRACE(QStringLiteral("a panel of %1").arg(panel).toStdString());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("PIBO_X_SCREEN"), QStringLiteral("1600x1000x24"));
        environment.insert(QStringLiteral("PIBO_X_PANEL"), QString::number(panel));
        environment.insert(QStringLiteral("QT_SCALE_FACTOR"), QStringLiteral("2"));
        QProcess child;
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QStringLiteral(PIBO_WITH_X_DISPLAY),
                    {QCoreApplication::applicationFilePath(),
                     QStringLiteral("--gtest_filter=ScreenWithAPanelOnX."
                                    "TheMainWindowOpensWholeInTheFreeAreaAndEveryButtonDoesWhatItShould")});
        ASSERT_TRUE(child.waitForFinished(100000));
        const QByteArray log = child.readAll();
        EXPECT_EQ(child.exitCode(), 0) << log.toStdString();
        EXPECT_TRUE(log.contains("[  PASSED  ] 1 test")) << log.toStdString();
    }
}

}  // namespace
