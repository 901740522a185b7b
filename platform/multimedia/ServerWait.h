#pragma once

// The one way a caller waits for the sound server (a stream's call on its
// thread, its close and its thread's end, a stop waiting for the sound up to
// it, a question about the server's defaults, a wait for the server's answer
// on a stream's connection). README.md, "Waiting for the server", says why
// it is made so.
//
// A wait answered within AnswerAtOnceMs is a plain wait: a server that is
// up answers so, and the window's events simply come after it. On the
// window's thread that moment is shared by the waits that follow one another
// until the window runs its events again (one click's questions to the
// server, its connection, its start): together they hold the window no
// longer than one. A longer wait on the window's thread, where the caller
// lets the window answer, is the window's wait for long work
// (OffWindowThread.h) with its timers waiting:
// - the window system's events and posted events run (paints, exposes,
//   sizes, a compositor's ping);
// - timers do not (the screens' timers are what would reach the device in
//   the middle of a call); they fire once the wait is over;
// - the user's input is held: taken from the window as it comes, in order,
//   and given to the window again once the call is over and the window's
//   thread is back where the input came in (never while a box the call's
//   caller opened afterwards is up: it waits until that box has closed, and
//   a button or key held down meanwhile is let go of after it).
// A wait for the server that begins inside another (something posted to the
// window reaching the device) does not run the window again: it waits
// plainly, within its own deadline.
//
// Every wait ends by a deadline. The calls one action of the user's makes
// (the server's defaults asked, the connection, the source's first sound, a
// play's pause, reset and restart) share one: ServerActionDeadline.

#include <QtCore/QDeadlineTimer>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

// How long a call is waited for before the caller's window answers
// meanwhile (when it may): a server that is up answers within it. On the
// window's thread, how long the waits since the window last ran its events
// hold it in all.
inline constexpr int AnswerAtOnceMs = 100;

class TServerWait {
public:
    using TClock = std::chrono::steady_clock;

    // The moment of deadline (the end of time for a Forever one). Both
    // clocks are the system's monotonic clock.
    static TClock::time_point Until(QDeadlineTimer deadline)
    {
        if (deadline.isForever())
            return TClock::time_point::max();
        return TClock::time_point(std::chrono::nanoseconds(deadline.deadlineNSecs()));
    }

    // Under the caller's lock: what the wait waits for may have changed.
    void Wake() { FChanged.notify_all(); }

    // With lock held (let go of meanwhile, held again on return): waits
    // until done() holds or deadline() has passed, both asked under the
    // lock (the deadline may move on while the server gives signs of life).
    // answering: on the window's thread the window answers once the waits
    // since it last ran its events have held it AnswerAtOnceMs, as above.
    // Whether done() holds. TLock: a std::mutex, or any lock with lock()
    // and unlock() (the loop lock of a connection to the server,
    // PulseConnection.h), held once by this thread.
    template <class TLock>
    bool Wait(std::unique_lock<TLock>& lock, bool answering, const std::function<TClock::time_point()>& deadline,
              const std::function<bool()>& done);

private:
    // The plain wait.
    template <class TLock>
    bool WaitPlainly(std::unique_lock<TLock>& lock, const std::function<TClock::time_point()>& deadline,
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

    // What the wait does on the window's thread, apart from the lock: the
    // deadline given is told as it begins (ObserveServerAnswerDeadlines);
    // RunWindow runs the window until waitOnThread, run on a thread of its
    // own, has returned.
    class TWindowPart {
    public:
        TWindowPart(bool answering, const std::function<TClock::time_point()>& deadline);
        // Whether the window may run now (the wait is on its thread, lets it
        // answer, and begins inside no other that runs it).
        bool MayRunWindow() const;
        // Until when the wait waits plainly: AnswerAtOnceMs from now, or,
        // where the window may run, from the first wait since the window
        // last ran its events (or since the last wait that ran it).
        TClock::time_point AtOnceUntil() const;
        void RunWindow(const std::function<void()>& waitOnThread);

    private:
        const bool FWindow;
    };

    // Waited on with any lock (condition_variable_any): the wait holds the
    // caller's own lock, whatever its kind.
    std::condition_variable_any FChanged;
};

template <class TLock>
bool TServerWait::Wait(std::unique_lock<TLock>& lock, bool answering,
                       const std::function<TClock::time_point()>& deadline, const std::function<bool()>& done)
{
    TWindowPart window(answering, deadline);
    // A server that is up answers within this: the window's events wait for
    // it, and for the waits before it since they last ran.
    const TClock::time_point atOnce = window.AtOnceUntil();
    const TClock::time_point firstUntil = std::min(deadline(), atOnce);
    if (FChanged.wait_until(lock, firstUntil, done))
        return true;
    // Inside another wait that runs the window, this one waits plainly; so
    // does one whose deadline has passed already (it ends at once), and one
    // off the window's thread.
    if (!window.MayRunWindow() || TClock::now() >= deadline())
        return WaitPlainly(lock, deadline, done);
    // The window answers meanwhile: a thread of the wait's own waits for the
    // server and ends the window's loop when it is done.
    TLock& own = *lock.mutex();
    lock.unlock();
    window.RunWindow([&] {
        std::unique_lock<TLock> onThread(own);
        WaitPlainly(onThread, deadline, done);
    });
    lock.lock();
    return done();
}

// The deadline of a call's answer (limitMs from now at most) within one
// action of the user's: on the window's thread, the deadline of the action
// under way, AudioServerAnswerMs from its first call, unless the call's own
// limit comes first (a click's handler may open a device, ask its formats
// and the server's default, start it and stop a play: all by one deadline,
// so that the message comes that long after the click, not after the sum of
// the calls). The action ends when the window's thread handles its events
// again outside a wait for the server (its handler has returned, or shows
// its message). On another thread: limitMs from now. An action whose
// deadline passed with every call answered is over (a later call, with no
// events between, is another action's); one the server did not answer in
// time stays, so that the rest of its calls fail at once.
QDeadlineTimer ServerActionDeadline(int limitMs);
// On the window's thread: a call of the action under way had no answer by
// its deadline (its caller tells it: a wait for the server's sound up to a
// stop, which may give up on a source that went silent, is no call).
void ServerActionUnanswered();

// Whether the window's thread is inside a wait that runs the window (for
// the tests: input given meanwhile must wait).
bool WindowWaitsForServer();

// Hands every answer deadline a wait on the window's thread is given to
// observer (the tests: how long the window is held for is the server's
// deadline, not a clock read by the test). nullptr: none.
void ObserveServerAnswerDeadlines(std::function<void(std::chrono::steady_clock::time_point)> observer);
