/*
 * Runs a client connection on a loop thread and turns that thread's callbacks into waits with a
 * deadline. Connect makes the loop, then the context, and sleeps in WaitUntil; the state callback
 * calls Wake, and the condition is asked again. A Connect that fails late leaves the loop and
 * context set, for End to take down.
 */
#include "PulseConnection.h"

#include <QtCore/QByteArray>
#include <QtCore/QCoreApplication>

#include <pulse/context.h>
#include <pulse/stream.h>
#include <pulse/thread-mainloop.h>

#include <mutex>

namespace {

// The loop's lock as the wait takes a lock (lock and unlock).
class TLoopMutex {
public:
    explicit TLoopMutex(pa_threaded_mainloop* loop) : FLoop(loop) {}
    void lock() { pa_threaded_mainloop_lock(FLoop); }
    void unlock() { pa_threaded_mainloop_unlock(FLoop); }

private:
    pa_threaded_mainloop* FLoop;
};

}  // namespace

TPulseLoopLock::TPulseLoopLock(pa_threaded_mainloop* loop) : FLoop(loop)
{
    pa_threaded_mainloop_lock(FLoop);
}

TPulseLoopLock::~TPulseLoopLock()
{
    pa_threaded_mainloop_unlock(FLoop);
}

TPulseConnection::~TPulseConnection()
{
    End();
}

TPulseConnection::TConnected TPulseConnection::Connect(QDeadlineTimer deadline)
{
    FLoop = pa_threaded_mainloop_new();
    if (!FLoop)
        return TConnected::Refused;
    // A loop that never ran is freed here, and the null FLoop makes End return early instead of
    // stopping it.
    if (pa_threaded_mainloop_start(FLoop) < 0) {
        pa_threaded_mainloop_free(FLoop);
        FLoop = nullptr;
        return TConnected::Refused;
    }
    TPulseLoopLock lock(FLoop);
    // The server lists the connection under the program's name.
    const QByteArray name = QCoreApplication::applicationName().toUtf8();
    FContext = pa_context_new(pa_threaded_mainloop_get_api(FLoop), name.isEmpty() ? "pibo" : name.constData());
    // From here on a failure only returns: the loop's lock is held, and the loop may not be
    // stopped under it.
    if (!FContext)
        return TConnected::Refused;
    pa_context_set_state_callback(FContext, &ContextState, this);
    if (pa_context_connect(FContext, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        return TConnected::Refused;
    const bool ended = WaitUntil(
        [this] {
            const pa_context_state_t state = pa_context_get_state(FContext);
            // A failed or terminated context ends the wait too, so a refusal need not sit out the
            // deadline: ended is then true without Connected, which gives Refused.
            return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
        },
        deadline);
    if (Connected())
        return TConnected::Ready;
    return ended ? TConnected::Refused : TConnected::TimeUp;
}

bool TPulseConnection::Connected() const
{
    return FContext && pa_context_get_state(FContext) == PA_CONTEXT_READY;
}

bool TPulseConnection::WaitUntil(const std::function<bool()>& done, QDeadlineTimer deadline)
{
    // Asked before the deadline is looked at, so that a condition already met counts even when no
    // time is left.
    if (done())
        return true;
    if (!FLoop || !FContext || deadline.hasExpired())
        return false;
    // The caller holds the loop's lock: the wait takes it over, and hands it
    // back held.
    TLoopMutex mutex(FLoop);
    std::unique_lock<TLoopMutex> lock(mutex, std::adopt_lock);
    const auto until = TServerWait::Until(deadline);
    const bool held = FWait.Wait(lock, false, [until] { return until; }, done);
    // Without the release the destructor would unlock a lock the caller still holds and unlocks
    // itself.
    lock.release();
    return held;
}

void TPulseConnection::Wake()
{
    FWait.Wake();
}

void TPulseConnection::WakeOnStreamState(pa_stream*, void* userdata)
{
    static_cast<TPulseConnection*>(userdata)->Wake();
}

void TPulseConnection::WakeOnAnswer(pa_stream*, int, void* userdata)
{
    static_cast<TPulseConnection*>(userdata)->Wake();
}

void TPulseConnection::ContextState(pa_context*, void* userdata)
{
    static_cast<TPulseConnection*>(userdata)->Wake();
}

void TPulseConnection::End()
{
    if (!FLoop)
        return;
    {
        TPulseLoopLock lock(FLoop);
        if (FContext) {
            // No callback of ours runs during the teardown.
            pa_context_set_state_callback(FContext, nullptr, nullptr);
            pa_context_disconnect(FContext);
            pa_context_unref(FContext);
            FContext = nullptr;
        }
    }
    // Stopping joins the loop's thread, which may need the lock to finish, so the scope above has
    // let it go.
    pa_threaded_mainloop_stop(FLoop);
    pa_threaded_mainloop_free(FLoop);
    FLoop = nullptr;
}
