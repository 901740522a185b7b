#include "ServerWait.h"

#include "OffWindowThread.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QMetaObject>
#include <QtCore/QThread>

#include <algorithm>
#include <utility>

namespace {

bool OnWindowThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

// The action under way on the window's thread (window thread only).
struct TServerAction {
    bool Current = false;
    QDeadlineTimer Deadline;
    bool EndPending = false;  // its end was looked at during a wait
    bool Unanswered = false;  // a call of it had no answer by its deadline
};
TServerAction GAction;

// The waits for the server under way on the window's thread that run the
// window (window thread only).
int GWindowWaits = 0;

// The action under way ends when the window's thread handles this outside a
// wait for the server (handled during one, it is looked at again after it).
void EndActionLater()
{
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [] {
            if (GWindowWaits > 0)
                GAction.EndPending = true;
            else
                GAction.Current = false;
        },
        Qt::QueuedConnection);
}

std::mutex GObserverLock;
std::function<void(std::chrono::steady_clock::time_point)> GObserver;

void TellObserver(std::chrono::steady_clock::time_point deadline)
{
    std::lock_guard<std::mutex> lock(GObserverLock);
    if (GObserver)
        GObserver(deadline);
}

}  // namespace

// ---------------------------------------------------------------- TServerWait

bool TServerWait::WaitPlainly(std::unique_lock<std::mutex>& lock, const std::function<TClock::time_point()>& deadline,
                              const std::function<bool()>& done)
{
    while (!done()) {
        const TClock::time_point until = deadline();
        if (until == TClock::time_point::max()) {
            FChanged.wait(lock, done);
            break;
        }
        if (TClock::now() >= until)
            return false;
        FChanged.wait_until(lock, until, done);
    }
    return true;
}

bool TServerWait::Wait(std::unique_lock<std::mutex>& lock, bool answering,
                       const std::function<TClock::time_point()>& deadline, const std::function<bool()>& done)
{
    const bool window = answering && OnWindowThread();
    if (window)
        TellObserver(deadline());
    // A server that is up answers within this: the window's events wait for it.
    const auto atOnce = [&] { return std::min(deadline(), TClock::now() + std::chrono::milliseconds(AnswerAtOnceMs)); };
    const TClock::time_point firstUntil = atOnce();
    if (FChanged.wait_until(lock, firstUntil, done))
        return true;
    // A wait of the window's that gives up at the action's deadline (or
    // within a moment of it: its own limit came first): the server did not
    // answer the action.
    struct TTellUnanswered {
        bool Window;
        const std::function<TClock::time_point()>& Deadline;
        const std::function<bool()>& Done;
        ~TTellUnanswered()
        {
            if (Window && GAction.Current && !Done() &&
                Deadline() + std::chrono::milliseconds(AnswerAtOnceMs) >= TServerWait::Until(GAction.Deadline))
                ServerActionUnanswered();
        }
    } tellUnanswered{window, deadline, done};
    // Inside another wait that runs the window, this one waits plainly; so
    // does one whose deadline has passed already (it ends at once).
    if (!window || GWindowWaits > 0 || TClock::now() >= deadline())
        return WaitPlainly(lock, deadline, done);

    // The window answers meanwhile, its timers waiting until the call is
    // over and the user's input held (OffWindowThread.h): a thread of the
    // wait's own waits for the server.
    struct TWindowWait {
        TWindowWait() { ++GWindowWaits; }
        ~TWindowWait()
        {
            if (--GWindowWaits == 0 && std::exchange(GAction.EndPending, false))
                EndActionLater();
        }
    } windowWait;
    lock.unlock();
    RunOffWindowThread(
        [&] {
            std::unique_lock<std::mutex> own(*lock.mutex());
            WaitPlainly(own, deadline, done);
        },
        TWaitTimers::Wait);
    lock.lock();
    return done();
}

// ---------------------------------------------------------------- the action's deadline

QDeadlineTimer ServerActionDeadline(int limitMs)
{
    if (!OnWindowThread())
        return QDeadlineTimer(limitMs);
    if (!GAction.Current || (GAction.Deadline.hasExpired() && !GAction.Unanswered)) {
        GAction.Current = true;
        GAction.EndPending = false;
        GAction.Unanswered = false;
        GAction.Deadline = QDeadlineTimer(limitMs);
        EndActionLater();
    }
    return GAction.Deadline;
}

void ServerActionUnanswered()
{
    if (OnWindowThread() && GAction.Current)
        GAction.Unanswered = true;
}

bool WindowWaitsForServer()
{
    return OnWindowThread() && GWindowWaits > 0;
}

void ObserveServerAnswerDeadlines(std::function<void(std::chrono::steady_clock::time_point)> observer)
{
    std::lock_guard<std::mutex> lock(GObserverLock);
    GObserver = std::move(observer);
}
