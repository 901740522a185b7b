// The server's default sink, asked through a connection of its own: a main
// loop of its own, the question, then everything freed again before the
// answer goes back.

#include "ServerDefaultOutput.h"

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
// milliseconds. Asked on the window's thread at each open: a server that
// does not answer holds it no longer than this.
constexpr int SinkQuestionWaitMs = 1000;

struct TSinkQuestion {
    bool Ended = false;  // answered, refused or out of time
    QByteArray Sink;
};

void SinkServerInfo(pa_context*, const pa_server_info* info, void* userdata)
{
    auto* question = static_cast<TSinkQuestion*>(userdata);
    if (info && info->default_sink_name)
        question->Sink = QByteArray(info->default_sink_name);
    question->Ended = true;
}

void SinkContextState(pa_context* context, void* userdata)
{
    auto* question = static_cast<TSinkQuestion*>(userdata);
    switch (pa_context_get_state(context)) {
    case PA_CONTEXT_READY:
        if (pa_operation* op = pa_context_get_server_info(context, &SinkServerInfo, question))
            pa_operation_unref(op);  // the answer comes to the callback all the same
        else
            question->Ended = true;
        break;
    case PA_CONTEXT_FAILED:
    case PA_CONTEXT_TERMINATED:
        question->Ended = true;
        break;
    default:
        break;
    }
}

void SinkQuestionTimeUp(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* userdata)
{
    static_cast<TSinkQuestion*>(userdata)->Ended = true;
}

}  // namespace

QByteArray SoundServerDefaultSink()
{
    TSinkQuestion question;
    pa_mainloop* loop = pa_mainloop_new();
    if (!loop)
        return QByteArray();
    // The server lists the connection under the program's name.
    const QByteArray name = QCoreApplication::applicationName().toUtf8();
    pa_context* context = pa_context_new(pa_mainloop_get_api(loop), name.isEmpty() ? "pibo" : name.constData());
    if (context) {
        pa_context_set_state_callback(context, &SinkContextState, &question);
        // The server of PULSE_SERVER or the user's, as Qt's connection finds
        // it (never one started for us).
        if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0) {
            pa_time_event* deadline = pa_context_rttime_new(
                context, pa_rtclock_now() + static_cast<pa_usec_t>(SinkQuestionWaitMs) * PA_USEC_PER_MSEC,
                &SinkQuestionTimeUp, &question);
            // Each round waits for the server's next message or the deadline.
            while (!question.Ended && deadline && pa_mainloop_iterate(loop, 1, nullptr) >= 0) {
            }
            if (deadline)
                pa_mainloop_get_api(loop)->time_free(deadline);
        }
        // No callback of ours runs during the teardown.
        pa_context_set_state_callback(context, nullptr, nullptr);
        pa_context_disconnect(context);
        pa_context_unref(context);
    }
    pa_mainloop_free(loop);
    return question.Sink;
}

QAudioDevice ServerDefaultAudioOutput()
{
    const QByteArray sink = SoundServerDefaultSink();
    if (!sink.isEmpty()) {
        const QList<QAudioDevice> outputs = QMediaDevices::audioOutputs();
        for (const QAudioDevice& device : outputs)
            if (device.id() == sink)
                return device;
    }
    return QMediaDevices::defaultAudioOutput();
}
