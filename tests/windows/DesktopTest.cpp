// The windows on a desktop, seen and clicked from outside the program as a
// user meets them: on a headless Wayland compositor (windows_wayland_tests)
// and on a virtual X display (windows_x_tests). Maximise and restore keep
// the main window on the screen; a box over the main window keeps the keys
// after a click on the window; every part of the login and main windows
// takes clicks at a scale factor of 2; the text editor's completion list
// opens under the caret.

#include "DesktopSupport.h"
#include "ScaleSupport.h"
#include "TextCompletion.h"
#include "TextEdit.h"
#include "UFrmLogin.h"
#include "UFrmMain.h"
#include "UFrmShowInfo.h"
#include "UWebLinks.h"
#include "WindowsTestSupport.h"

#include <QtCore/QDeadlineTimer>
#include <QtCore/QProcess>
#include <QtCore/QProcessEnvironment>
#include <QtCore/QTimer>
#include <QtGui/QMouseEvent>
#include <QtGui/QWindow>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QVBoxLayout>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

// The suite's name: one per program (DesktopOnX, DesktopOnWayland).
#ifndef PIBO_DESKTOP_SUITE
#define PIBO_DESKTOP_SUITE Desktop
#endif

namespace {

// Runs the events until the condition holds. The window system's own view
// (where the compositor shows a window, which window has its keys) changes
// without an event of ours: it is asked again between short waits. The
// deadline only guards against a hang.
bool WaitOnDesktop(const std::function<bool()>& condition)
{
    const QDeadlineTimer deadline(30000);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QTest::qWait(20);
    }
    return true;
}

// Records where the pointer moves and the mouse presses of one window land,
// in its own coordinates; with SwallowPresses, keeps the presses and their
// releases from its controls, so that clicks measure where the window takes
// them and change nothing.
class TPressRecorder : public QObject {
public:
    explicit TPressRecorder(QWidget* window, bool swallowPresses = true)
        : FWindow(window), FSwallow(swallowPresses)
    {
        qApp->installEventFilter(this);
    }
    ~TPressRecorder() override { qApp->removeEventFilter(this); }
    TPressRecorder(const TPressRecorder&) = delete;
    TPressRecorder& operator=(const TPressRecorder&) = delete;

    QList<QPoint> Presses;
    QList<QPoint> Moves;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (type == QEvent::MouseMove && event->spontaneous()) {
            if (auto* moved = qobject_cast<QWidget*>(watched); moved && moved->window() == FWindow)
                Moves << moved->mapTo(FWindow, static_cast<QMouseEvent*>(event)->position().toPoint());
            return false;
        }
        if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease &&
            type != QEvent::MouseButtonDblClick)
            return false;
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget || widget->window() != FWindow)
            return false;
        if (type == QEvent::MouseButtonPress && event->spontaneous())
            Presses << widget->mapTo(FWindow, static_cast<QMouseEvent*>(event)->position().toPoint());
        return FSwallow;
    }

private:
    QWidget* FWindow;
    bool FSwallow;
};

class PIBO_DESKTOP_SUITE : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!Screen.Problem().isEmpty())
            GTEST_SKIP() << Screen.Problem().toStdString();
    }

    // Shows a window and waits until the window system shows it whole.
    ::testing::AssertionResult ShowAndWait(QWidget* window)
    {
        window->show();
        if (!WaitOnDesktop([&] { return Screen.Placed(window).size() == window->size() * window->devicePixelRatioF(); }))
            return ::testing::AssertionFailure() << "the window system shows no window " << Title(window);
        // Shown where the window system says: a pointer moved onto its
        // centre arrives at its centre (a compositor may say where it will
        // show a window a little before it does).
        TPressRecorder pointer(window, false);
        const QPoint centre = window->rect().center();
        int step = 0;
        const bool arrived = WaitOnDesktop([&] {
            Screen.MoveTo(Screen.OnScreen(window, centre + QPoint(++step % 2, 0)));
            return std::any_of(pointer.Moves.begin(), pointer.Moves.end(),
                               [&](const QPoint& p) { return (p - centre).manhattanLength() <= 2; });
        });
        if (!arrived)
            return ::testing::AssertionFailure() << "the pointer never reached " << Title(window);
        return ::testing::AssertionSuccess();
    }

    // Whether the window lies on the screen whole, and the widgets in it too.
    ::testing::AssertionResult OnTheScreen(QWidget* window, std::initializer_list<QWidget*> parts)
    {
        const QRect screen = Screen.ScreenArea();
        const QRect placed = Screen.Placed(window);
        if (placed.isEmpty() || !screen.contains(placed))
            return ::testing::AssertionFailure() << Title(window) << " at " << Text(placed) << " on " << Text(screen);
        for (QWidget* part : parts) {
            const QRect r(Screen.OnScreen(part, QPoint(0, 0)), Screen.OnScreen(part, part->rect().bottomRight()));
            if (!part->isVisible() || !screen.contains(r))
                return ::testing::AssertionFailure() << part->objectName().toStdString() << " at " << Text(r);
        }
        return ::testing::AssertionSuccess();
    }

    static std::string Title(const QWidget* window) { return window->windowTitle().toStdString(); }
    static std::string Text(const QRect& r)
    {
        return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString();
    }

    TDesktop Screen;
};

TEST_F(PIBO_DESKTOP_SUITE, MaximiseAndRestoreKeepTheMainWindowOnTheScreen)
{
    TWindowTestEnvironment env;
    TFrmMain main;
    ASSERT_TRUE(ShowAndWait(&main));
    EXPECT_TRUE(OnTheScreen(&main, {main.psbClose, main.ppsbMax, main.panBottom}));
    int changes = 0;
    QObject::connect(main.windowHandle(), &QWindow::windowStateChanged, &main, [&] { ++changes; });
    // The window and its buttons on the screen, the button shown the one
    // for the state the window system gave it.
    auto settled = [&] {
        QWidget* shown = main.Maximized() ? main.ppsbNormal : main.ppsbMax;
        return OnTheScreen(&main, {main.psbClose, shown, main.panBottom}) &&
               main.ppsbNormal->isVisible() == main.Maximized() && main.ppsbMax->isVisible() != main.Maximized();
    };
    // Whatever the window system makes of the request (sway keeps a
    // floating window's size), the window stays on the screen.
    Screen.Click(Screen.OnScreen(main.ppsbMax, main.ppsbMax->rect().center()));
    ASSERT_TRUE(WaitOnDesktop([&] { return changes > 0 && settled(); }))
        << changes << " " << OnTheScreen(&main, {main.psbClose, main.panBottom}).message();
    if (!main.Maximized())
        return;
    changes = 0;
    Screen.Click(Screen.OnScreen(main.ppsbNormal, main.ppsbNormal->rect().center()));
    ASSERT_TRUE(WaitOnDesktop([&] { return changes > 0 && !main.Maximized() && settled(); }))
        << OnTheScreen(&main, {main.psbClose, main.panBottom}).message();
}

TEST_F(PIBO_DESKTOP_SUITE, ABoxOverTheMainWindowKeepsTheKeysAfterAClickOnTheWindow)
{
    TWindowTestEnvironment env;
    TFrmMain main;
    // The program's main form, as the program sets it.
    SetMainForm(&main);
    const std::unique_ptr<TFrmMain, void (*)(TFrmMain*)> unset(&main, [](TFrmMain*) { SetMainForm(nullptr); });
    ASSERT_TRUE(ShowAndWait(&main));
    // The box runs its own loop: what the user does meanwhile runs in it.
    bool closed = false;
    bool enterSent = false;
    auto whileTheBoxShows = [&] {
        TFrmShowInfo* box = nullptr;
        ASSERT_TRUE(WaitOnDesktop([&] {
            box = qobject_cast<TFrmShowInfo*>(QApplication::activeModalWidget());
            return box && Screen.Placed(box).size() == box->size() * box->devicePixelRatioF();
        }));
        // Never left open, whatever failed.
        const std::unique_ptr<TFrmShowInfo, void (*)(TFrmShowInfo*)> closer(box, [](TFrmShowInfo* b) {
            if (b->ModalResult() == mrNone)
                b->SetModalResult(mrCancel);
        });
        // The box is the main window's: the window system is told so.
        EXPECT_EQ(box->parentWidget(), &main);
        ASSERT_NE(box->windowHandle(), nullptr);
        EXPECT_EQ(box->windowHandle()->transientParent(), main.windowHandle());
        // The box has the keys, as it opens, in the window system's view and
        // in the program's; then a click on the main window, clear of the
        // box: the box gets them back, and Enter closes it. The program's
        // view is its active window, not isActiveWindow(): that already
        // answers with the window system's word while the program has yet
        // to take the activation in (these waits on the compositor hold the
        // program's thread). A click in that instant Qt 6.4 on Wayland
        // loses: it takes the box's activation in after the click, then
        // never hears that the main window has the keys.
        auto boxHasKeys = [&] { return Screen.HasKeys(box) && QApplication::activeWindow() == box; };
        ASSERT_TRUE(WaitOnDesktop(boxHasKeys));
        const QPoint away = Screen.OnScreen(main.tvMain, QPoint(20, 20));
        ASSERT_FALSE(Screen.Placed(box).contains(away));
        Screen.Click(away);
        ASSERT_TRUE(WaitOnDesktop(boxHasKeys)) << "the main window kept the keys";
        if (Screen.IsWayland()) {
            ASSERT_TRUE(Screen.Type({QStringLiteral("-P"), QStringLiteral("Return"), QStringLiteral("-s"), QStringLiteral("100"), QStringLiteral("-p"), QStringLiteral("Return")}));
        } else {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        }
        enterSent = true;
        // The box's loop ends once this code, which runs inside it, returns.
        EXPECT_TRUE(WaitOnDesktop([&] { return box->ModalResult() == mrOk; }));
    };
    QTimer::singleShot(0, &main, [&] {
        QTimer::singleShot(0, &main, whileTheBoxShows);
        ShowInfo(QStringLiteral("课件已保存。"));
        closed = true;
    });
    EXPECT_TRUE(WaitOnDesktop([&] { return closed; }));
    EXPECT_TRUE(enterSent);
}

// Every part of a window takes clicks: a grid of points over the whole
// window, each clicked through the window system, each reaching the window
// where it was clicked. Run at a scale factor of 2 by the case below.
void ExpectClicksEverywhere(TDesktop& screen, QWidget* window)
{
    TPressRecorder presses(window);
    const int inset = 12;
    const int w = window->width() - 2 * inset;
    const int h = window->height() - 2 * inset;
    for (int row = 0; row <= 3; ++row)
        for (int column = 0; column <= 3; ++column) {
            const QPoint at(inset + w * column / 3, inset + h * row / 3);
            presses.Presses.clear();
            screen.Click(screen.OnScreen(window, at));
            const bool arrived = WaitOnDesktop([&] { return !presses.Presses.isEmpty(); });
            EXPECT_TRUE(arrived) << window->windowTitle().toStdString() << ": no click at " << at.x() << "," << at.y()
                                 << " of " << window->width() << "x" << window->height();
            if (arrived) {
                const QPoint d = presses.Presses.first() - at;
                EXPECT_LE(d.manhattanLength(), 2) << at.x() << "," << at.y();
            }
        }
}

TEST_F(PIBO_DESKTOP_SUITE, EveryPartOfTheLoginAndMainWindowsTakesClicks)
{
    TWindowTestEnvironment env;
    {
        TFrmLogin login;
        ASSERT_TRUE(ShowAndWait(&login));
        ExpectClicksEverywhere(Screen, &login);
    }
    TFrmMain main;
    ASSERT_TRUE(ShowAndWait(&main));
    ExpectClicksEverywhere(Screen, &main);
}

TEST_F(PIBO_DESKTOP_SUITE, EveryPartOfTheLoginAndMainWindowsTakesClicksAtScaleFactor2)
{
    if (ProcessScaleFactor() != 1)
        GTEST_SKIP() << "started by this case";
    // On Wayland the output grows for the windows at twice their size; the
    // X screen of the test holds them squeezed.
    const QString output = QStringLiteral("HEADLESS-1");
    if (Screen.IsWayland()) {
        ASSERT_EQ(QProcess::execute(QStringLiteral("swaymsg"),
                                    {QStringLiteral("output"), output, QStringLiteral("resolution"),
                                     QStringLiteral("2560x1600")}),
                  0);
    }
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_SCALE_FACTOR"), QStringLiteral("2"));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    const QString suite = QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_suite()->name());
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=") + suite + QStringLiteral(".EveryPartOfTheLoginAndMainWindowsTakesClicks")});
    const bool finished = child.waitForFinished(100000);
    const QByteArray log = child.readAll();
    if (Screen.IsWayland())
        QProcess::execute(QStringLiteral("swaymsg"), {QStringLiteral("output"), output, QStringLiteral("resolution"),
                                                      QStringLiteral("1280x800")});
    ASSERT_TRUE(finished) << log.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << log.toStdString();
    EXPECT_TRUE(log.contains("[  PASSED  ] 1 test")) << log.toStdString();
}

TEST_F(PIBO_DESKTOP_SUITE, TheCompletionListOpensUnderTheCaret)
{
    QWidget window;
    window.setWindowTitle(QStringLiteral("editor"));
    auto* layout = new QVBoxLayout(&window);
    auto* editor = new TTextEdit(&window);
    layout->addWidget(editor);
    window.resize(480, 300);
    ASSERT_TRUE(ShowAndWait(&window));
    TTextCompletionProposal popup;
    popup.SetEditor(editor);
    popup.SetItemList({QStringLiteral("alpha"), QStringLiteral("alpine"), QStringLiteral("also"),
                       QStringLiteral("apple"), QStringLiteral("beta")});
    editor->Lines().Clear();
    editor->Lines().Add(QStringLiteral("x al"));
    editor->setFocus();
    editor->PlaceCaretCollapsed(BufferCoord(5, 1));
    // Ctrl+Space from the keyboard opens the list.
    if (Screen.IsWayland()) {
        ASSERT_TRUE(WaitOnDesktop([&] { return Screen.HasKeys(&window); }));
        ASSERT_TRUE(Screen.Type({QStringLiteral("-M"), QStringLiteral("ctrl"), QStringLiteral("-k"),
                                 QStringLiteral("space"), QStringLiteral("-m"), QStringLiteral("ctrl")}));
    } else {
        QTest::keyClick(editor, Qt::Key_Space, Qt::ControlModifier);
    }
    TTextBaseCompletionProposalForm& form = *popup.Form();
    ASSERT_TRUE(WaitOnDesktop([&] { return form.isVisible() && form.windowHandle() && form.windowHandle()->isExposed(); }));
    ASSERT_EQ(form.FilteredItems().size(), 3);
    // Its third item, clicked where the list stands under the caret, is the
    // one chosen; a list elsewhere would leave the click to the editor.
    const QPoint caret = editor->DisplayPosToPixels(editor->BufferToDisplayPos(editor->CaretPos()));
    const QPoint under = Screen.OnScreen(editor, QPoint(caret.x(), caret.y() + editor->RowHeight()));
    const QPoint item(form.contentsRect().left() + 15,
                      form.contentsRect().top() + form.TitleHeight() + 2 * form.LineHeight() + form.LineHeight() / 2);
    Screen.Click(under + (QPointF(item) * form.devicePixelRatioF()).toPoint());
    EXPECT_TRUE(WaitOnDesktop([&] { return form.SelectedItem() == 2; })) << "selected " << form.SelectedItem();
    EXPECT_TRUE(popup.Visible());
    // The keys are still the list's: Enter completes with the chosen item.
    if (Screen.IsWayland()) {
        ASSERT_TRUE(Screen.Type({QStringLiteral("-P"), QStringLiteral("Return"), QStringLiteral("-s"), QStringLiteral("100"), QStringLiteral("-p"), QStringLiteral("Return")}));
    } else {
        QTest::keyClick(&form, Qt::Key_Return);
    }
    EXPECT_TRUE(WaitOnDesktop([&] { return editor->Lines().Get(0) == QStringLiteral("x also"); }))
        << editor->Lines().Get(0).toStdString();
}

}  // namespace
