// What the input side asks the sound server about its default source,
// through a short-lived connection of its own: a main loop of its own, the
// question, then everything freed again before the answer goes back.

#include "ServerDefaultInput.h"

#include <QtCore/QCoreApplication>
#include <QtMultimedia/QAudioDevice>
#include <QtMultimedia/QMediaDevices>

#include <pulse/context.h>
#include <pulse/introspect.h>
#include <pulse/mainloop.h>
#include <pulse/rtclock.h>
#include <pulse/timeval.h>

#include <functional>

namespace {

// How long the server may take to answer a question: a server that is up
// answers in milliseconds.
constexpr int QuestionWaitMs = 2000;

// A connection of its own to the server of PULSE_SERVER or the user's, as
// Qt's connection finds it (never one started for us). Ask runs the
// question once the connection is ready and the loop until the question
// is answered or the time is up.
class TServerConnection {
public:
    TServerConnection()
    {
        FLoop = pa_mainloop_new();
        if (!FLoop)
            return;
        // The server lists the connection under the program's name.
        const QByteArray name = QCoreApplication::applicationName().toUtf8();
        FContext = pa_context_new(pa_mainloop_get_api(FLoop), name.isEmpty() ? "pibo" : name.constData());
    }
    ~TServerConnection()
    {
        if (FContext) {
            // No callback of ours runs during the teardown.
            pa_context_set_state_callback(FContext, nullptr, nullptr);
            pa_context_disconnect(FContext);
            pa_context_unref(FContext);
        }
        if (FLoop)
            pa_mainloop_free(FLoop);
    }
    TServerConnection(const TServerConnection&) = delete;
    TServerConnection& operator=(const TServerConnection&) = delete;

    // ask(context) once the connection is ready; whoever answers sets
    // Answered. False when the connection failed or waitMs passed first.
    bool Ask(int waitMs, std::function<void(pa_context*)> ask)
    {
        if (!FContext)
            return false;
        FAsk = std::move(ask);
        pa_context_set_state_callback(FContext, &StateChanged, this);
        if (pa_context_connect(FContext, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
            return false;
        pa_mainloop_api* api = pa_mainloop_get_api(FLoop);
        pa_time_event* deadline = pa_context_rttime_new(
            FContext, pa_rtclock_now() + static_cast<pa_usec_t>(waitMs) * PA_USEC_PER_MSEC, &TimeUp, this);
        // Each round waits for the server's next message or the deadline.
        while (!Answered && !FEnded && deadline && pa_mainloop_iterate(FLoop, 1, nullptr) >= 0) {
        }
        if (deadline)
            api->time_free(deadline);
        return Answered;
    }

    // The question has its answer (the loop ends).
    bool Answered = false;
    // The server refused the connection, or ended it.
    bool Refused = false;

private:
    static void StateChanged(pa_context* context, void* userdata)
    {
        auto* self = static_cast<TServerConnection*>(userdata);
        switch (pa_context_get_state(context)) {
        case PA_CONTEXT_READY:
            self->FAsk(context);
            break;
        case PA_CONTEXT_FAILED:
        case PA_CONTEXT_TERMINATED:
            self->Refused = true;
            self->FEnded = true;
            break;
        default:
            break;
        }
    }
    static void TimeUp(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* userdata)
    {
        static_cast<TServerConnection*>(userdata)->FEnded = true;
    }

    pa_mainloop* FLoop = nullptr;
    pa_context* FContext = nullptr;
    std::function<void(pa_context*)> FAsk;
    bool FEnded = false;
};

struct TDefaultSourceQuestion {
    TServerConnection* Connection;
    QByteArray Source;
};

void ServerInfoAnswered(pa_context*, const pa_server_info* info, void* userdata)
{
    auto* question = static_cast<TDefaultSourceQuestion*>(userdata);
    if (info && info->default_source_name)
        question->Source = QByteArray(info->default_source_name);
    question->Connection->Answered = true;
}

}  // namespace

QByteArray SoundServerDefaultSource()
{
    TServerConnection connection;
    TDefaultSourceQuestion question{&connection, QByteArray()};
    connection.Ask(QuestionWaitMs, [&question](pa_context* context) {
        if (pa_operation* op = pa_context_get_server_info(context, &ServerInfoAnswered, &question))
            pa_operation_unref(op);  // the answer comes to the callback all the same
        else
            question.Connection->Answered = true;
    });
    return question.Source;
}

QAudioDevice ServerDefaultAudioInput()
{
    const QByteArray source = SoundServerDefaultSource();
    if (!source.isEmpty()) {
        const QList<QAudioDevice> inputs = QMediaDevices::audioInputs();
        for (const QAudioDevice& device : inputs)
            if (device.id() == source)
                return device;
    }
    return QMediaDevices::defaultAudioInput();
}
