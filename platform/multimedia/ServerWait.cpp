#include "ServerWait.h"

#include "AudioDevice.h"
#include "OffWindowThread.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QMetaObject>
#include <QtCore/QThread>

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

// Since when the waits for the server have held the window's thread without
// its events running (window thread only): from the start of the first wait
// since they last ran, or from the end of the last wait that ran them. The
// hold is over when the window's thread handles the call EndHoldLater
// posted: its events ran.
struct TWindowHold {
    bool Held = false;
    bool EndPosted = false;
    std::chrono::steady_clock::time_point Since;
};
TWindowHold GHold;

void EndHoldLater()
{
    if (std::exchange(GHold.EndPosted, true))
        return;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [] {
            GHold.EndPosted = false;
            GHold.Held = false;
        },
        Qt::QueuedConnection);
}

// The window's events are about to wait for the server (since), unless a
// hold is under way already.
void HoldWindow(std::chrono::steady_clock::time_point since)
{
    if (!GHold.Held) {
        GHold.Held = true;
        GHold.Since = since;
    }
    EndHoldLater();
}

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

TServerWait::TWindowPart::TWindowPart(bool answering, const std::function<TClock::time_point()>& deadline)
    : FWindow(answering && OnWindowThread())
{
    if (FWindow)
        TellObserver(deadline());
    if (MayRunWindow())
        HoldWindow(TClock::now());
}

bool TServerWait::TWindowPart::MayRunWindow() const
{
    return FWindow && GWindowWaits == 0;
}

TServerWait::TClock::time_point TServerWait::TWindowPart::AtOnceUntil() const
{
    const TClock::time_point since = MayRunWindow() ? GHold.Since : TClock::now();
    return since + std::chrono::milliseconds(AnswerAtOnceMs);
}

void TServerWait::TWindowPart::RunWindow(const std::function<void()>& waitOnThread)
{
    struct TWindowWait {
        TWindowWait() { ++GWindowWaits; }
        ~TWindowWait()
        {
            if (--GWindowWaits == 0 && std::exchange(GAction.EndPending, false))
                EndActionLater();
            // The window ran: what follows holds it anew.
            GHold.Held = false;
            HoldWindow(TClock::now());
        }
    } windowWait;
    // The window's wait for long work, its timers waiting until the call is
    // over (a screen's timer would reach the device in the middle of it) and
    // the user's input held.
    RunOffWindowThread(waitOnThread, TWaitTimers::Wait);
}

// ---------------------------------------------------------------- the action's deadline

QDeadlineTimer ServerActionDeadline(int limitMs)
{
    const QDeadlineTimer own(limitMs);
    if (!OnWindowThread())
        return own;
    if (!GAction.Current || (GAction.Deadline.hasExpired() && !GAction.Unanswered)) {
        GAction.Current = true;
        GAction.EndPending = false;
        GAction.Unanswered = false;
        GAction.Deadline = QDeadlineTimer(AudioServerAnswerMs);
        EndActionLater();
    }
    // A call the server did not answer in time: the rest fail at once.
    const QDeadlineTimer limit = GAction.Unanswered ? QDeadlineTimer(0) : own;
    return GAction.Deadline < limit ? GAction.Deadline : limit;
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
