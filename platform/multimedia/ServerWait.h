#pragma once

// The one way a caller waits for the sound server (a stream's call on its
// thread, a stop waiting for the sound up to it, a question about the
// server's defaults). README.md, "Waiting for the server", says why it is
// made so.
//
// A wait answered within AnswerAtOnceMs is a plain wait: a server that is
// up answers so, and the window's events simply come after it. A longer wait
// on the window's thread, where the caller lets the window answer, is the
// window's wait for long work (OffWindowThread.h) with its timers waiting:
// - the window system's events and posted events run (paints, exposes,
//   sizes, a compositor's ping);
// - timers do not (the screens' timers are what would reach the device in
//   the middle of a call); they fire once the wait is over;
// - the user's input is held: taken from the window as it comes, in order,
//   and given to the window again once the call is over and the window's
//   thread is back where the input came in (never while a box the call's
//   caller opened afterwards is up: it waits until that box has closed).
// A wait for the server that begins inside another (something posted to the
// window reaching the device) does not run the window again: it waits
// plainly, within its own deadline.
//
// Every wait ends by a deadline. The calls one action of the user's makes to
// open a device (the server's defaults asked, the connection, the source's
// first sound) share one: ServerActionDeadline.

#include <QtCore/QDeadlineTimer>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

// How long a call is waited for before the caller's window answers
// meanwhile (when it may): a server that is up answers within it.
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
    // answering: on the window's thread the window answers after
    // AnswerAtOnceMs, as above. Whether done() holds.
    bool Wait(std::unique_lock<std::mutex>& lock, bool answering, const std::function<TClock::time_point()>& deadline,
              const std::function<bool()>& done);

private:
    // The plain wait.
    bool WaitPlainly(std::unique_lock<std::mutex>& lock, const std::function<TClock::time_point()>& deadline,
                     const std::function<bool()>& done);

    std::condition_variable FChanged;
};

// The deadline of the server's answers to one action of the user's: on the
// window's thread, the deadline of the action under way, limitMs from its
// first call (a click's handler may open a device, ask its formats and the
// server's default, and start it: all by one deadline, so that the message
// comes limitMs after the click, not after the sum of the calls). The action
// ends when the window's thread handles its events again outside a wait for
// the server (its handler has returned, or shows its message). On another
// thread: limitMs from now. An action whose deadline passed with every
// call answered is over (a later call, with no events between, is another
// action's); one the server did not answer in time stays, so that the rest
// of its calls fail at once.
QDeadlineTimer ServerActionDeadline(int limitMs);
// On the window's thread: a call of the action under way had no answer by
// its deadline (a wait that gives up tells it itself).
void ServerActionUnanswered();

// Whether the window's thread is inside a wait for the server that runs the
// window (for the tests: input given meanwhile must wait).
bool WindowWaitsForServer();

// Hands every answer deadline a wait on the window's thread is given to
// observer (the tests: how long the window is held for is the server's
// deadline, not a clock read by the test). nullptr: none.
void ObserveServerAnswerDeadlines(std::function<void(std::chrono::steady_clock::time_point)> observer);
