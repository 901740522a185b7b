#include "PulseConnection.h"

#include <QtCore/QByteArray>
#include <QtCore/QCoreApplication>

#include <pulse/context.h>
#include <pulse/rtclock.h>
#include <pulse/stream.h>
#include <pulse/thread-mainloop.h>
#include <pulse/timeval.h>

#include <chrono>

namespace {

// Set by the time event of a wait, under the loop's lock.
struct TWaitTimeUp {
    pa_threaded_mainloop* Loop;
    bool Up = false;
};

void WaitTimeUp(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* userdata)
{
    auto* timeUp = static_cast<TWaitTimeUp*>(userdata);
    timeUp->Up = true;
    pa_threaded_mainloop_signal(timeUp->Loop, 0);
}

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
    if (pa_threaded_mainloop_start(FLoop) < 0) {
        pa_threaded_mainloop_free(FLoop);
        FLoop = nullptr;
        return TConnected::Refused;
    }
    TPulseLoopLock lock(FLoop);
    // The server lists the connection under the program's name.
    const QByteArray name = QCoreApplication::applicationName().toUtf8();
    FContext = pa_context_new(pa_threaded_mainloop_get_api(FLoop), name.isEmpty() ? "pibo" : name.constData());
    if (!FContext)
        return TConnected::Refused;
    pa_context_set_state_callback(FContext, &ContextState, this);
    if (pa_context_connect(FContext, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        return TConnected::Refused;
    const bool ended = WaitUntil(
        [this] {
            const pa_context_state_t state = pa_context_get_state(FContext);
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
    if (done())
        return true;
    if (!FLoop || !FContext || deadline.hasExpired())
        return false;
    TWaitTimeUp timeUp{FLoop};
    // A Forever deadline has no time event: only done() ends the wait.
    pa_time_event* event = nullptr;
    if (!deadline.isForever()) {
        const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline.remainingTimeAsDuration());
        event = pa_context_rttime_new(FContext, pa_rtclock_now() + static_cast<pa_usec_t>(left.count()), &WaitTimeUp,
                                      &timeUp);
        if (!event)
            return false;
    }
    bool held = false;
    for (;;) {
        held = done();
        if (held || timeUp.Up)
            break;
        pa_threaded_mainloop_wait(FLoop);
    }
    if (event)
        pa_threaded_mainloop_get_api(FLoop)->time_free(event);
    return held;
}

void TPulseConnection::Wake()
{
    if (FLoop)
        pa_threaded_mainloop_signal(FLoop, 0);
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
    pa_threaded_mainloop_stop(FLoop);
    pa_threaded_mainloop_free(FLoop);
    FLoop = nullptr;
}
