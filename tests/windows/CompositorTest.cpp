// The main window maximised and restored by clicks on its title buttons, on
// whichever desktop the program runs on: weston, KWin and mutter
// (with-compositor.sh) and X (with-x-display.sh), each at the scale its test
// gives. (sway keeps a floating window's size and state when asked to
// maximise it: DesktopTest covers it.) A compositor that
// finds the window's size at odds with the state it gave it ends the
// program's connection, and with it the program: the case lives through
// both clicks, and the window stays within the screen (on weston, where
// it shows the window: whole on the output and clear of its panel, as it
// opens and restored).

#include "Forms.h"
#include "UFrmMain.h"
#include "WindowsTestSupport.h"

#include <QtCore/QDeadlineTimer>
#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtGui/QScreen>
#include <QtGui/QWindow>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Runs the events until the condition holds; the deadline only guards
// against a hang.
bool WaitFor(const std::function<bool()>& condition)
{
    const QDeadlineTimer deadline(30000);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    }
    return true;
}

// What weston shows, from its scene graph (weston-debug, the compositor
// run with its debug protocol by with-compositor.sh): the output, its panel
// and a window of the title given, in the compositor's own coordinates;
// empty rectangles for what it does not show.
struct TWestonScene {
    QRect Output;
    QRect Panel;
    QRect Window;
};

TWestonScene WestonScene(const QString& title)
{
    TWestonScene scene;
    QProcess debug;
    debug.start(QStringLiteral("weston-debug"), {QStringLiteral("scene-graph")});
    if (!debug.waitForFinished(30000))
        return scene;
    const QString text = QString::fromUtf8(debug.readAllStandardOutput());
    // Each output and view names itself on a line, its place on a later one.
    const QRegularExpression place(QStringLiteral("position: \\((-?\\d+), (-?\\d+)\\) -> \\((-?\\d+), (-?\\d+)\\)"));
    QRect* next = nullptr;
    for (const QString& line : text.split(u'\n')) {
        if (line.startsWith(QStringLiteral("Output 0 ")))
            next = &scene.Output;
        else if (line.contains(QStringLiteral("View ")))
            next = line.contains(QStringLiteral("panel for output"))                                   ? &scene.Panel
                   : line.contains(QStringLiteral("top-level window '%1'").arg(title)) ? &scene.Window
                                                                                                      : nullptr;
        else if (const QRegularExpressionMatch m = place.match(line); next && m.hasMatch()) {
            *next = QRect(QPoint(m.captured(1).toInt(), m.captured(2).toInt()),
                          QPoint(m.captured(3).toInt() - 1, m.captured(4).toInt() - 1));
            next = nullptr;
        }
    }
    return scene;
}

bool OnWeston()
{
    return qEnvironmentVariable("PIBO_COMPOSITOR") == QLatin1String("weston");
}

// On weston: the window lies whole on the output, clear of the panel.
::testing::AssertionResult WholeUnderWestonsPanel(const QWidget& window)
{
    if (!OnWeston())
        return ::testing::AssertionSuccess();
    TWestonScene scene;
    // weston shows the window's new size a little after the program has it
    // (in its own coordinates: the window's pixels over the output's scale,
    // 1 or 2 here).
    WaitFor([&] {
        scene = WestonScene(window.windowTitle());
        const QSize pixels = window.size() * window.devicePixelRatioF();
        return !scene.Window.isEmpty() && (scene.Window.size() == pixels || scene.Window.size() * 2 == pixels);
    });
    const auto text = [](const QRect& r) {
        return QStringLiteral("(%1,%2)-(%3,%4)").arg(r.left()).arg(r.top()).arg(r.right() + 1).arg(r.bottom() + 1).toStdString();
    };
    if (scene.Window.isEmpty() || scene.Panel.isEmpty() || !scene.Output.contains(scene.Window) ||
        scene.Window.intersects(scene.Panel))
        return ::testing::AssertionFailure() << "weston shows the window at " << text(scene.Window) << " on "
                                             << text(scene.Output) << ", its panel at " << text(scene.Panel);
    return ::testing::AssertionSuccess();
}

class OnACompositor : public ::testing::Test {};

TEST_F(OnACompositor, MaximiseAndRestoreKeepTheProgramRunningAndTheWindowOnTheScreen)
{
    // As the program does before its windows come.
    WaitLongerForWaylandFrames();
    TWindowTestEnvironment env;
    // weston's panel comes up on its own after the compositor; it places
    // a window clear of it once it is there.
    if (OnWeston()) {
        ASSERT_TRUE(WaitFor([] { return !WestonScene(QString()).Panel.isEmpty(); })) << "weston shows no panel";
    }
    TFrmMain main;
    TPaintCounter paints(&main);
    main.show();
    ASSERT_TRUE(WaitFor([&] { return main.windowHandle() && main.windowHandle()->isExposed() && paints.Count > 0; }));
    EXPECT_TRUE(WholeUnderWestonsPanel(main)) << "as it opens";
    const QSize screen = main.screen()->size();
    const QSize normal = main.size();
    SCOPED_TRACE(QStringLiteral("screen %1x%2, window %3x%4, least %5x%6")
                     .arg(screen.width()).arg(screen.height())
                     .arg(normal.width()).arg(normal.height())
                     .arg(main.minimumWidth()).arg(main.minimumHeight())
                     .toStdString());
    // Where a compositor keeps a panel of its own, it gives a maximised
    // window less than the screen: the window asks for no more at least.
    EXPECT_LT(main.minimumHeight(), screen.height());

    // The window shows the new state whole: three paints of the window, each
    // after the compositor took the one before (Wayland paints a window again
    // only once the compositor has shown its last frame), so that a frame
    // it refused has been answered by then.
    // The state is the window's at once; a compositor gives it with a new
    // size later, and the next click counts only once it has (Qt asks the
    // compositor for no change from the state it last gave). X without a
    // window manager keeps the size. A window that fills the screen already
    // keeps its size too, and nothing tells when the compositor has answered:
    // a click that comes first may leave the state the compositor gives, the
    // same size either way. There the window has to stay whole, on the
    // screen, and show the state it is in.
    const bool sized = QGuiApplication::platformName() == QLatin1String("wayland");
    const bool fills = sized && normal == screen;
    const auto settled = [&](bool maximised, QSize before) {
        if (!fills &&
            !WaitFor([&] { return main.Maximized() == maximised && (!sized || main.size() != before); }))
            return ::testing::AssertionFailure() << "the state never became " << (maximised ? "maximised" : "normal")
                                                 << " at a new size (" << main.width() << "x" << main.height() << ")";
        for (int i = 0; i < 3; ++i) {
            const int before = paints.Count;
            main.update();
            if (!WaitFor([&] { return paints.Count > before; }))
                return ::testing::AssertionFailure() << "the window was not painted again";
        }
        if (fills)
            maximised = main.Maximized();
        QWidget* shown = maximised ? main.ppsbNormal : main.ppsbMax;
        if (!shown->isVisible() || (maximised ? main.ppsbMax : main.ppsbNormal)->isVisible())
            return ::testing::AssertionFailure() << "the title buttons do not show the state";
        if (!QRect(QPoint(0, 0), screen).contains(QRect(QPoint(0, 0), main.size())))
            return ::testing::AssertionFailure() << "a window of " << main.width() << "x" << main.height();
        for (QWidget* button : std::initializer_list<QWidget*>{main.psbClose, shown, main.psbMin})
            if (!main.rect().contains(QRect(button->mapTo(&main, QPoint(0, 0)), button->size())))
                return ::testing::AssertionFailure() << button->objectName().toStdString() << " is cut";
        return ::testing::AssertionSuccess();
    };
    const auto click = [&](QWidget* button) {
        QTest::mouseClick(main.windowHandle(), Qt::LeftButton, Qt::NoModifier,
                          button->mapTo(&main, button->rect().center()));
    };
    click(main.ppsbMax);
    ASSERT_TRUE(settled(true, normal));
    const QSize maximised = main.size();
    // Restored, the window keeps at least its least size (the size is the
    // window manager's: mutter gives one of its own choosing; settled()
    // holds it within the screen).
    const auto restored = [&] { return main.size().expandedTo(main.minimumSize()) == main.size(); };
    click(main.ppsbNormal);
    ASSERT_TRUE(settled(false, maximised)) << "maximised at " << maximised.width() << "x" << maximised.height();
    EXPECT_TRUE(restored()) << main.width() << "x" << main.height();
    EXPECT_TRUE(WholeUnderWestonsPanel(main)) << "restored";
    // Again, as a learner does.
    const QSize restoredSize = main.size();
    click(main.ppsbMax);
    ASSERT_TRUE(settled(true, restoredSize));
    // weston's panel comes up on its own after the compositor: a first
    // maximise before it has the whole screen, later ones the rest.
    if (!fills && maximised != screen) {
        EXPECT_EQ(main.size(), maximised);
    }
    click(main.ppsbNormal);
    ASSERT_TRUE(settled(false, maximised));
    EXPECT_TRUE(restored()) << main.width() << "x" << main.height();
    EXPECT_TRUE(WholeUnderWestonsPanel(main)) << "restored again";
    HideOnceItsLastFrameIsAnswered(main);
}

}  // namespace
