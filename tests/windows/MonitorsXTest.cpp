// Two monitors on a real X display (a virtual one of the test's own, cut in
// two with xrandr, the right one primary): the login and main windows open
// on the primary monitor, where the X server shows them; a box opens on the
// monitor of the window it belongs to.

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

}  // namespace
