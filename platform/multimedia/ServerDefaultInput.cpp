// The sound server's default source, asked through a short-lived connection
// of its own: a main loop of its own, the server's information, then
// everything freed again before the answer goes back.

#include "ServerDefaultInput.h"

#include <QtCore/QCoreApplication>
#include <QtMultimedia/QAudioDevice>
#include <QtMultimedia/QMediaDevices>

#include <pulse/context.h>
#include <pulse/introspect.h>
#include <pulse/mainloop.h>
#include <pulse/rtclock.h>
#include <pulse/timeval.h>

namespace {

// How long the server may take to answer: a server that is up answers in
// milliseconds.
constexpr pa_usec_t AnswerWaitUsec = 3 * PA_USEC_PER_SEC;

struct TServerQuestion {
    QByteArray Source;
    bool Done = false;
};

void ServerInfoAnswered(pa_context*, const pa_server_info* info, void* userdata)
{
    auto* question = static_cast<TServerQuestion*>(userdata);
    if (info && info->default_source_name)
        question->Source = QByteArray(info->default_source_name);
    question->Done = true;
}

void ContextStateChanged(pa_context* context, void* userdata)
{
    auto* question = static_cast<TServerQuestion*>(userdata);
    switch (pa_context_get_state(context)) {
    case PA_CONTEXT_READY:
        if (pa_operation* op = pa_context_get_server_info(context, &ServerInfoAnswered, question))
            pa_operation_unref(op);  // the answer comes to the callback all the same
        else
            question->Done = true;
        break;
    case PA_CONTEXT_FAILED:
    case PA_CONTEXT_TERMINATED:
        question->Done = true;
        break;
    default:
        break;
    }
}

void AnswerTimedOut(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* userdata)
{
    static_cast<TServerQuestion*>(userdata)->Done = true;
}

}  // namespace

QByteArray SoundServerDefaultSource()
{
    pa_mainloop* loop = pa_mainloop_new();
    if (!loop)
        return QByteArray();
    pa_mainloop_api* api = pa_mainloop_get_api(loop);
    TServerQuestion question;
    // The server lists the connection under the program's name.
    const QByteArray name = QCoreApplication::applicationName().toUtf8();
    pa_context* context = pa_context_new(api, name.isEmpty() ? "pibo" : name.constData());
    if (context) {
        pa_context_set_state_callback(context, &ContextStateChanged, &question);
        // The server of PULSE_SERVER or the user's, as Qt's connection finds it; never one started for us.
        if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0) {
            pa_time_event* deadline =
                pa_context_rttime_new(context, pa_rtclock_now() + AnswerWaitUsec, &AnswerTimedOut, &question);
            // Each round waits for the server's next message or the deadline.
            while (!question.Done && deadline && pa_mainloop_iterate(loop, 1, nullptr) >= 0) {
            }
            if (deadline)
                api->time_free(deadline);
        }
        // No callback of ours runs during the teardown.
        pa_context_set_state_callback(context, nullptr, nullptr);
        pa_context_disconnect(context);
        pa_context_unref(context);
    }
    pa_mainloop_free(loop);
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
