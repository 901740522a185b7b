#include "OffWindowThread.h"

#include "TestSupport.h"

#include <QtCore/QAbstractEventDispatcher>
#include <QtCore/QCoreApplication>
#include <QtCore/QEventLoop>
#include <QtCore/QMetaObject>
#include <QtCore/QThread>
#include <QtCore/QTimer>
#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtGui/qpa/qwindowsysteminterface.h>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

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

// A pump of the window's events without the user's input between steps of
// long work (as an unpacking runs them): a key the window system got
// meanwhile comes once the pump lets it, at the loop's next turn, without any
// further event of the window system's.
TEST(OffWindowThread, AKeyHeldByAPumpWithoutInputComesOnceThePumpLetsIt)
{
    TSeen seen;
    TSeenWindow window(seen);
    window.show();
    ASSERT_TRUE(RunEventsUntil([&] { return window.windowHandle() != nullptr; }));
    QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::AsynchronousDelivery>(
        window.windowHandle(), QEvent::KeyPress, Qt::Key_B, Qt::NoModifier, QStringLiteral("b"));
    for (int step = 0; step < 3; ++step)
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    LetHeldInputCome();
    {
        const std::lock_guard<std::mutex> lock(seen.Lock);
        EXPECT_EQ(seen.Keys, 0) << "the key acted during the pump";
    }
    EXPECT_TRUE(RunEventsUntil([&] {
        const std::lock_guard<std::mutex> lock(seen.Lock);
        return seen.Keys > 0;
    }));
}
