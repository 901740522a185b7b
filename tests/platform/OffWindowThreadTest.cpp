#include "OffWindowThread.h"

#include "TestSupport.h"

#include <QtCore/QAbstractEventDispatcher>
#include <QtCore/QCoreApplication>
#include <QtCore/QEventLoop>
#include <QtCore/QMetaObject>
#include <QtCore/QThread>
#include <QtCore/QTimer>
#include <QtGui/QGuiApplication>
#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtGui/QWindow>
#include <QtGui/qpa/qwindowsysteminterface.h>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/resource.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

// What the window's thread did, as the work sees it from its own thread.
struct TSeen {
    std::mutex Lock;
    std::condition_variable Changed;
    int Ticks = 0;
    int Paints = 0;
    int Keys = 0;
    bool Posted = false;

    void Note(const std::function<void()>& change)
    {
        {
            const std::lock_guard<std::mutex> lock(Lock);
            change();
        }
        Changed.notify_all();
    }
    // Until done() holds (under the lock), with a limit only against a hang.
    bool WaitFor(const std::function<bool()>& done)
    {
        std::unique_lock<std::mutex> lock(Lock);
        return Changed.wait_for(lock, std::chrono::seconds(60), done);
    }
};

// A window that tells seen of its paints and of the keys it is given.
class TSeenWindow : public QWidget {
public:
    explicit TSeenWindow(TSeen& seen) : FSeen(seen) { resize(200, 100); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter(this).fillRect(rect(), Qt::white);
        FSeen.Note([this] { ++FSeen.Paints; });
    }
    void keyPressEvent(QKeyEvent*) override
    {
        FSeen.Note([this] { ++FSeen.Keys; });
    }

private:
    TSeen& FSeen;
};

// Runs call on the window's thread, later.
void PostToWindow(std::function<void()> call)
{
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(call), Qt::QueuedConnection);
}

}  // namespace

// While the work runs on its thread the window's timer ticks, a posted call
// runs and the window paints; a key the window system has for the window
// meanwhile comes only once the work has ended, and then once.
TEST(OffWindowThread, TheWindowRunsItsEventsMeanwhileAndTheUserInputWaitsForTheEnd)
{
    TSeen seen;
    TSeenWindow window(seen);
    window.show();
    ASSERT_TRUE(RunEventsUntil([&] { return window.isVisible() && window.windowHandle() != nullptr; }));
    QWindow* handle = window.windowHandle();
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] { seen.Note([&] { ++seen.Ticks; }); });
    tick.start(10);

    const std::thread::id caller = std::this_thread::get_id();
    std::thread::id ranOn;
    bool ranEverything = false;
    int keysDuringWork = -1;
    RunOffWindowThread([&] {
        ranOn = std::this_thread::get_id();
        int paints = 0;
        {
            const std::lock_guard<std::mutex> lock(seen.Lock);
            paints = seen.Paints;
        }
        PostToWindow([&] {
            seen.Note([&] { seen.Posted = true; });
            window.update();
            // The window system has a key for the window from now on.
            QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::AsynchronousDelivery>(
                handle, QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
            QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::AsynchronousDelivery>(
                handle, QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        });
        ranEverything = seen.WaitFor([&] { return seen.Posted && seen.Paints > paints; });
        // Many turns of the window's loop after the key came.
        int ticks = 0;
        {
            const std::lock_guard<std::mutex> lock(seen.Lock);
            ticks = seen.Ticks;
        }
        ranEverything = seen.WaitFor([&] { return seen.Ticks >= ticks + 5; }) && ranEverything;
        const std::lock_guard<std::mutex> lock(seen.Lock);
        keysDuringWork = seen.Keys;
    });
    EXPECT_NE(ranOn, caller);
    EXPECT_TRUE(ranEverything) << "the window ran no timer, posted call or paint while the work ran";
    EXPECT_EQ(keysDuringWork, 0) << "the user's key acted before the work had ended";
    EXPECT_TRUE(RunEventsUntil([&] {
        const std::lock_guard<std::mutex> lock(seen.Lock);
        return seen.Keys > 0;
    }));
    ProcessEvents();
    EXPECT_EQ(seen.Keys, 1);
}

// What the work raises is raised to the caller, as it was raised, on the
// window's thread and off it (where the work runs on the caller's thread);
// the work's thread has ended when the call returns.
TEST(OffWindowThread, AnExceptionOfTheWorkComesBackToTheCallerAndTheThreadHasEnded)
{
    struct TEnds {
        bool* Ended = nullptr;
        ~TEnds()
        {
            if (Ended)
                *Ended = true;
        }
    };
    struct TCase {
        const char* Name;
        std::function<void()> Throw;
        std::string Expected;
    };
    const TCase cases[] = {
        {"a standard error", [] { throw std::runtime_error("the subtitle cannot be read"); },
         "the subtitle cannot be read"},
        {"a value of another kind", [] { throw 7; }, "7"},
        {"nothing", [] {}, ""},
    };
    // What the call raised, as text ("" for nothing).
    const auto caught = [](const std::function<void()>& call) -> std::string {
        try {
            call();
        } catch (const std::runtime_error& e) {
            return e.what();
        } catch (int value) {
            return std::to_string(value);
        }
        return {};
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        bool ended = false;
        const std::string onWindow = caught([&] {
            RunOffWindowThread([&] {
                // Ends with the work's thread.
                thread_local TEnds ends;
                ends.Ended = &ended;
                c.Throw();
            });
        });
        EXPECT_EQ(onWindow, c.Expected);
        EXPECT_TRUE(ended) << "the work's thread had not ended when the call returned";

        std::string offWindow = "not run";
        bool sameThread = false;
        std::thread other([&] {
            const std::thread::id caller = std::this_thread::get_id();
            offWindow = caught([&] {
                RunOffWindowThread([&] {
                    sameThread = std::this_thread::get_id() == caller;
                    c.Throw();
                });
            });
        });
        other.join();
        EXPECT_EQ(offWindow, c.Expected);
        EXPECT_TRUE(sameThread);
    }
}

// A call made by an event the window runs during another: each waits for its
// own work; the inner one's work may end after the outer one's, and both
// return, the inner first.
TEST(OffWindowThread, ACallFromAnEventRunMeanwhileWaitsForItsOwnWork)
{
    TSeen seen;
    bool innerStarted = false;
    bool outerWorkEnded = false;
    QStringList returned;
    QTimer start;
    start.setSingleShot(true);
    QObject::connect(&start, &QTimer::timeout, [&] {
        RunOffWindowThread([&] {
            seen.Note([&] { innerStarted = true; });
            seen.WaitFor([&] { return outerWorkEnded; });
        });
        returned << QStringLiteral("inner");
    });
    RunOffWindowThread([&] {
        PostToWindow([&] { start.start(0); });
        seen.WaitFor([&] { return innerStarted; });
        seen.Note([&] { outerWorkEnded = true; });
    });
    returned << QStringLiteral("outer");
    EXPECT_TRUE(innerStarted);
    EXPECT_EQ(returned, (QStringList{"inner", "outer"}));
}

// The window's thread sleeps while nothing comes: it wakes for the events it
// is given (here a timer's ticks), not on a clock of the wait's own.
TEST(OffWindowThread, TheWaitWakesForEventsOnly)
{
    TSeen seen;
    int awakes = 0;
    int ticksAtEnd = 0;
    const QMetaObject::Connection counting =
        QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::awake, [&] { ++awakes; });
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] { seen.Note([&] { ++seen.Ticks; }); });
    tick.start(50);
    RunOffWindowThread([&] {
        seen.WaitFor([&] {
            ticksAtEnd = seen.Ticks;
            return seen.Ticks >= 10;
        });
    });
    tick.stop();
    QObject::disconnect(counting);
    // A tick and the end are a few wakes each; a wait that looked every
    // millisecond or so would wake hundreds of times between ten ticks.
    EXPECT_LE(awakes, 4 * (ticksAtEnd + 2)) << awakes << " wakes for " << ticksAtEnd << " ticks";
}

namespace {

// Runs call on the window's thread and waits for it to have run (from the
// work's thread).
void RunOnWindow(TSeen& seen, const std::function<void()>& call)
{
    bool ran = false;
    PostToWindow([&] {
        call();
        seen.Note([&] { ran = true; });
    });
    seen.WaitFor([&] { return ran; });
}

// Waits (from the work's thread) until the window has taken every event of
// the window system's.
void WaitUntilTheWindowTookItsInput(TSeen& seen)
{
    for (bool taken = false; !taken;)
        RunOnWindow(seen, [&] { taken = QWindowSystemInterface::windowSystemEventsQueued() == 0; });
}

// Gives input through the window system, as the platform gives it: queued
// for the window's thread's next turn of events.
void TypeQueued(QWidget* widget, Qt::Key key, const QString& text)
{
    QWindow* window = widget->window()->windowHandle();
    using TQueued = QWindowSystemInterface::AsynchronousDelivery;
    QWindowSystemInterface::handleKeyEvent<TQueued>(window, QEvent::KeyPress, key, Qt::NoModifier, text);
    QWindowSystemInterface::handleKeyEvent<TQueued>(window, QEvent::KeyRelease, key, Qt::NoModifier, text);
}

void ClickQueued(QWidget* widget)
{
    QWindow* window = widget->window()->windowHandle();
    const QPointF local = widget->mapTo(widget->window(), QPointF(widget->rect().center()));
    const QPointF global = widget->mapToGlobal(QPointF(widget->rect().center()));
    using TQueued = QWindowSystemInterface::AsynchronousDelivery;
    QWindowSystemInterface::handleMouseEvent<TQueued>(window, local, global, Qt::LeftButton, Qt::LeftButton,
                                                      QEvent::MouseButtonPress);
    QWindowSystemInterface::handleMouseEvent<TQueued>(window, local, global, Qt::NoButton, Qt::LeftButton,
                                                      QEvent::MouseButtonRelease);
}

// A window as a screen has it: a line with the focus and a button beside
// it; what they do is told in order.
struct TInputWindow {
    QWidget Window;
    QLineEdit* Line;
    QPushButton* Button;
    QStringList Told;

    TInputWindow()
    {
        Window.resize(320, 120);
        Button = new QPushButton(QStringLiteral("Next"), &Window);
        Button->setGeometry(170, 10, 140, 30);
        // As a screen's bar has it: a click leaves the focus where it is.
        Button->setFocusPolicy(Qt::NoFocus);
        Line = new QLineEdit(&Window);
        Line->setGeometry(10, 60, 300, 30);
        QObject::connect(Button, &QPushButton::clicked, [this] { Told << QStringLiteral("clicked"); });
        QObject::connect(Line, &QLineEdit::textChanged, [this](const QString& text) { Told << QStringLiteral("typed ") + text; });
    }
    bool Show()
    {
        Window.show();
        if (!RunEventsUntil([&] { return Window.windowHandle() && Window.windowHandle()->isExposed(); }))
            return false;
        Window.activateWindow();
        Line->setFocus();
        return RunEventsUntil([&] { return QGuiApplication::focusWindow() == Window.windowHandle(); });
    }
    // A key, a second key and a click, queued with the window system.
    void GiveInput()
    {
        TypeQueued(Line, Qt::Key_A, QStringLiteral("a"));
        TypeQueued(Line, Qt::Key_B, QStringLiteral("b"));
        ClickQueued(Button);
    }
    // The box a caller opens with its message: the learner closes it with
    // Escape, given to it through the window system as it is up.
    void OpenBox()
    {
        QMessageBox box(QMessageBox::Information, QStringLiteral("pibozun"), QStringLiteral("message"),
                        QMessageBox::Ok, &Window);
        QMetaObject::invokeMethod(
            &box,
            [&] {
                Told << QStringLiteral("box up");
                TypeQueued(&box, Qt::Key_Escape, QString());
            },
            Qt::QueuedConnection);
        // A limit only against a hang: a box that never gets its key.
        QTimer::singleShot(30000, &box, [&] {
            Told << QStringLiteral("the box got no key");
            box.reject();
        });
        box.exec();
        Told << QStringLiteral("box closed");
    }
};

}  // namespace

// Each way long work keeps the window answering: on a thread of its own
// with the window's timers running, on a thread of its own with the timers
// waiting (as the sound server's wait has it), and on the window's thread in
// steps with the window's events run between them. A key, a second key and
// a click given to the window during the work do nothing meanwhile; the
// caller opens a box right after the work, which takes the key given to it
// (it closes); then the keys and the click act, in the order they came.
// Before, the input stayed with the window system during the work and went
// to the box opened after it (lost: the box's window blocked the others).
TEST(OffWindowThread, InputGivenDuringLongWorkActsAfterItInOrderAndNeverUnderABoxOpenedAfter)
{
    struct TCase {
        const char* Name;
        std::function<void(TInputWindow&, TSeen&)> Work;
    };
    const TCase cases[] = {
        {"a thread of its own, timers running",
         [](TInputWindow& window, TSeen& seen) {
             RunOffWindowThread([&] {
                 RunOnWindow(seen, [&] { window.GiveInput(); });
                 WaitUntilTheWindowTookItsInput(seen);
                 RunOnWindow(seen, [&] { EXPECT_TRUE(window.Told.isEmpty()) << window.Told.join(u'|').toStdString(); });
             });
         }},
        {"a thread of its own, timers waiting",
         [](TInputWindow& window, TSeen& seen) {
             RunOffWindowThread(
                 [&] {
                     RunOnWindow(seen, [&] { window.GiveInput(); });
                     WaitUntilTheWindowTookItsInput(seen);
                     RunOnWindow(seen,
                                 [&] { EXPECT_TRUE(window.Told.isEmpty()) << window.Told.join(u'|').toStdString(); });
                 },
                 TWaitTimers::Wait);
         }},
        {"steps on the window's thread",
         [](TInputWindow& window, TSeen&) {
             const TUserInputHold hold;
             window.GiveInput();
             while (QWindowSystemInterface::windowSystemEventsQueued() > 0)
                 QCoreApplication::processEvents();
             QCoreApplication::processEvents();
             EXPECT_TRUE(window.Told.isEmpty()) << window.Told.join(u'|').toStdString();
         }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TInputWindow window;
        ASSERT_TRUE(window.Show());
        TSeen seen;
        QTimer start;
        start.setSingleShot(true);
        // The work and the box run from the window's event loop, as a
        // screen's handler runs them.
        QObject::connect(&start, &QTimer::timeout, [&] {
            c.Work(window, seen);
            EXPECT_TRUE(UserInputHeld());
            window.OpenBox();
        });
        start.start(0);
        EXPECT_TRUE(RunEventsUntil([&] { return window.Told.contains(QStringLiteral("clicked")); }))
            << window.Told.join(u'|').toStdString();
        EXPECT_EQ(window.Told.join(u'|').toStdString(), "box up|box closed|typed a|typed ab|clicked");
        EXPECT_EQ(window.Line->text(), QStringLiteral("ab"));
        ProcessEvents();
        EXPECT_FALSE(UserInputHeld());
    }
}

// A box that opens during the work (a timer's message while a subtitle is
// read) takes the input given to it: the learner closes it, and the work's
// wait goes on. The key given before the box came is held through it and
// acts after the work, never in the box.
TEST(OffWindowThread, ABoxOpenedDuringTheWorkTakesItsInputAndWhatCameBeforeWaitsForTheWork)
{
    TInputWindow window;
    ASSERT_TRUE(window.Show());
    TSeen seen;
    bool workEnded = false;
    QTimer start;
    start.setSingleShot(true);
    QObject::connect(&start, &QTimer::timeout, [&] {
        RunOffWindowThread([&] {
            RunOnWindow(seen, [&] { TypeQueued(window.Line, Qt::Key_A, QStringLiteral("a")); });
            WaitUntilTheWindowTookItsInput(seen);
            // The message, from an event the window runs during the work;
            // the call returns once the box has closed.
            RunOnWindow(seen, [&] { window.OpenBox(); });
        });
        workEnded = true;
        window.Told << QStringLiteral("work ended");
    });
    start.start(0);
    ASSERT_TRUE(RunEventsUntil([&] { return window.Told.contains(QStringLiteral("typed a")); }))
        << window.Told.join(u'|').toStdString();
    EXPECT_TRUE(workEnded);
    EXPECT_EQ(window.Told.join(u'|').toStdString(), "box up|box closed|work ended|typed a");
}

// Long work begun by input given again after an earlier wait (a held click
// opens a lesson) holds what comes during it behind the rest of what was
// held: every key acts once, in the order given.
TEST(OffWindowThread, AWaitBegunByHeldInputKeepsTheOrderOfWhatCameAfter)
{
    TInputWindow window;
    ASSERT_TRUE(window.Show());
    TSeen seen;
    bool secondDone = false;
    QObject::connect(window.Button, &QPushButton::clicked, [&] {
        if (secondDone)
            return;
        secondDone = true;
        RunOffWindowThread([&] {
            RunOnWindow(seen, [&] { TypeQueued(window.Line, Qt::Key_D, QStringLiteral("d")); });
            WaitUntilTheWindowTookItsInput(seen);
        });
    });
    QTimer start;
    start.setSingleShot(true);
    QObject::connect(&start, &QTimer::timeout, [&] {
        RunOffWindowThread([&] {
            RunOnWindow(seen, [&] {
                ClickQueued(window.Button);
                TypeQueued(window.Line, Qt::Key_C, QStringLiteral("c"));
            });
            WaitUntilTheWindowTookItsInput(seen);
        });
    });
    start.start(0);
    ASSERT_TRUE(RunEventsUntil([&] { return window.Line->text().size() == 2; })) << window.Told.join(u'|').toStdString();
    ProcessEvents();
    EXPECT_EQ(window.Told.join(u'|').toStdString(), "clicked|typed c|typed cd");
}

// Input held through a wait whose caller then runs an event loop of its own
// (a wait of another kind, as a player's start has) is not given inside
// that loop, and is given once the caller is back: nothing else need come
// from the window system for it.
TEST(OffWindowThread, HeldInputWaitsOutALoopTheCallerRunsAfterTheWait)
{
    TInputWindow window;
    ASSERT_TRUE(window.Show());
    TSeen seen;
    int toldInLoop = -1;
    QTimer start;
    start.setSingleShot(true);
    QObject::connect(&start, &QTimer::timeout, [&] {
        RunOffWindowThread([&] {
            RunOnWindow(seen, [&] { TypeQueued(window.Line, Qt::Key_A, QStringLiteral("a")); });
            WaitUntilTheWindowTookItsInput(seen);
        });
        // The loop runs the posted calls the wait's end left, and a few
        // turns more, then ends.
        QEventLoop loop;
        int turns = 0;
        QTimer turn;
        QObject::connect(&turn, &QTimer::timeout, [&] {
            if (++turns == 5)
                loop.quit();
        });
        turn.start(0);
        loop.exec();
        toldInLoop = int(window.Told.size());
    });
    start.start(0);
    ASSERT_TRUE(RunEventsUntil([&] { return window.Told.contains(QStringLiteral("typed a")); }));
    EXPECT_EQ(toldInLoop, 0);
}

// What the window lets go of is freed on a thread of its own, in the order
// given, and the wait for it returns once all is freed; off the window's
// thread it is freed at once, on the caller's thread.
TEST(OffWindowThread, WhatTheWindowLetsGoOfIsFreedOnAThreadOfItsOwnInOrder)
{
    struct TFreed {
        std::mutex Lock;
        std::vector<std::pair<int, std::thread::id>> Order;
    };
    struct TTracked {
        TFreed* Freed;
        int Number;
        TTracked(TFreed& freed, int number) : Freed(&freed), Number(number) {}
        TTracked(TTracked&& other) noexcept : Freed(std::exchange(other.Freed, nullptr)), Number(other.Number) {}
        ~TTracked()
        {
            if (!Freed)
                return;
            const std::lock_guard<std::mutex> lock(Freed->Lock);
            Freed->Order.emplace_back(Number, std::this_thread::get_id());
        }
    };
    TFreed freed;
    for (int i = 0; i < 5; ++i)
        FreeOffWindowThread(TTracked(freed, i));
    WaitForOffWindowReleases();
    {
        const std::lock_guard<std::mutex> lock(freed.Lock);
        ASSERT_EQ(freed.Order.size(), 5u);
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(freed.Order[std::size_t(i)].first, i);
            EXPECT_NE(freed.Order[std::size_t(i)].second, std::this_thread::get_id());
        }
        freed.Order.clear();
    }
    std::thread::id caller;
    std::thread other([&] {
        caller = std::this_thread::get_id();
        FreeOffWindowThread(TTracked(freed, 7));
    });
    other.join();
    ASSERT_EQ(freed.Order.size(), 1u);
    EXPECT_EQ(freed.Order[0], std::make_pair(7, caller));
    // Long work of the window's thread under way: the memory freed waits to
    // go back to the system till it is over, unless a wait asks for it.
    {
        TWindowSteps steps;
        FreeOffWindowThread(TTracked(freed, 8));
        WaitForOffWindowReleases();
    }
    ASSERT_EQ(freed.Order.size(), 2u);
    EXPECT_EQ(freed.Order[1].first, 8);
}

// The window system's close of the window during the work (its title bar's
// button) leaves it open until the work is over, and then closes it.
TEST(OffWindowThread, AWindowClosedDuringTheWorkClosesAfterIt)
{
    TInputWindow window;
    ASSERT_TRUE(window.Show());
    TSeen seen;
    bool openAtEnd = false;
    QTimer start;
    start.setSingleShot(true);
    QObject::connect(&start, &QTimer::timeout, [&] {
        RunOffWindowThread([&] {
            RunOnWindow(seen, [&] {
                QWindowSystemInterface::handleCloseEvent<QWindowSystemInterface::AsynchronousDelivery>(
                    window.Window.windowHandle());
            });
            WaitUntilTheWindowTookItsInput(seen);
            RunOnWindow(seen, [&] { openAtEnd = window.Window.isVisible(); });
        });
    });
    start.start(0);
    ASSERT_TRUE(RunEventsUntil([&] { return !window.Window.isVisible(); }));
    EXPECT_TRUE(openAtEnd) << "the window closed during the work";
}

// The window's thread in long work of steps runs in short turns, a step in
// a step and after it too, and has its own turns again once the steps end,
// its policy and nice value as they were.
TEST(OffWindowThread, StepsOfTheWindowsThreadRunInShortTurnsAndGiveThemBack)
{
    const auto niceValue = [] { return ::getpriority(PRIO_PROCESS, 0); };
    const unsigned long long before = ThreadSliceNs();
    const int policy = ::sched_getscheduler(0);
    const int nice = niceValue();
    unsigned long long during = 0, afterInner = 0;
    int niceDuring = 0;
    {
        TWindowSteps steps;
        steps.Run();
        during = ThreadSliceNs();
        niceDuring = niceValue();
        {
            TWindowSteps inner;
            inner.Run();
        }
        afterInner = ThreadSliceNs();
    }
    EXPECT_EQ(ThreadSliceNs(), before);
    EXPECT_EQ(::sched_getscheduler(0), policy);
    EXPECT_EQ(niceValue(), nice);
    EXPECT_EQ(niceDuring, nice);
    // Holders that end in another order than they began (a page's load that
    // ends while a fill it began beside goes on): the short turn stays until
    // the last of them ends.
    unsigned long long afterFirst = 0;
    {
        auto first = std::make_unique<TShortTurns>();
        first->Ask();
        TShortTurns second;
        second.Ask();
        second.Ask();
        first.reset();
        afterFirst = ThreadSliceNs();
    }
    EXPECT_EQ(ThreadSliceNs(), before);
    // A system that keeps no turn of an ordinary thread's reads back none.
    if (before != 0 && policy == SCHED_OTHER) {
        EXPECT_EQ(during, TShortTurns::SliceNs);
        EXPECT_EQ(afterInner, TShortTurns::SliceNs);
        EXPECT_EQ(afterFirst, TShortTurns::SliceNs);
    }
}
