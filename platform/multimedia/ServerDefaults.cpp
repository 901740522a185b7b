#include "ServerDefaults.h"

#include "QtAudioStream.h"

#include <QtCore/QByteArray>
#include <QtCore/QCoreApplication>
#include <QtMultimedia/QAudioDevice>
#include <QtMultimedia/QMediaDevices>

#include <pulse/context.h>
#include <pulse/introspect.h>
#include <pulse/mainloop.h>
#include <pulse/rtclock.h>
#include <pulse/timeval.h>

#include <thread>

namespace {

// How long the server may take to answer: a server that is up answers in
// milliseconds. The sink is asked at the opens of a numbered output.
constexpr int SinkQuestionWaitMs = AnswerWaitMs / 2;
constexpr int SourceQuestionWaitMs = AnswerWaitMs;
// Beyond the question's own deadline, against a hang of the thread itself.
constexpr int QuestionEndMarginMs = AnswerWaitMs / 2;

struct TServerDefaults {
    QByteArray Sink;
    QByteArray Source;
};


// A connection of its own to the server of PULSE_SERVER or the user's, as
// Qt's connection finds it (never one started for us), a main loop of its
// own and the question; everything is freed again before the answer goes
// back. On the question's thread.
class TDefaultsQuestion {
public:
    explicit TDefaultsQuestion(const QByteArray& clientName)
    {
        FLoop = pa_mainloop_new();
        if (FLoop)
            FContext = pa_context_new(pa_mainloop_get_api(FLoop), clientName.constData());
    }
    ~TDefaultsQuestion()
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
    TDefaultsQuestion(const TDefaultsQuestion&) = delete;
    TDefaultsQuestion& operator=(const TDefaultsQuestion&) = delete;

    // The server's answer, or nothing once waitMs has passed or the server
    // refused.
    TServerDefaults Ask(int waitMs)
    {
        if (!FContext)
            return FAnswer;
        pa_context_set_state_callback(FContext, &StateChanged, this);
        if (pa_context_connect(FContext, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
            return FAnswer;
        pa_mainloop_api* api = pa_mainloop_get_api(FLoop);
        pa_time_event* deadline = pa_context_rttime_new(
            FContext, pa_rtclock_now() + static_cast<pa_usec_t>(waitMs) * PA_USEC_PER_MSEC, &TimeUp, this);
        // Each round waits for the server's next message or the deadline.
        while (!FEnded && deadline && pa_mainloop_iterate(FLoop, 1, nullptr) >= 0) {
        }
        if (deadline)
            api->time_free(deadline);
        return FAnswer;
    }

private:
    static void StateChanged(pa_context* context, void* userdata)
    {
        auto* self = static_cast<TDefaultsQuestion*>(userdata);
        switch (pa_context_get_state(context)) {
        case PA_CONTEXT_READY:
            if (pa_operation* op = pa_context_get_server_info(context, &InfoAnswered, self))
                pa_operation_unref(op);  // the answer comes to the callback all the same
            else
                self->FEnded = true;
            break;
        case PA_CONTEXT_FAILED:
        case PA_CONTEXT_TERMINATED:
            self->FEnded = true;
            break;
        default:
            break;
        }
    }
    static void InfoAnswered(pa_context*, const pa_server_info* info, void* userdata)
    {
        auto* self = static_cast<TDefaultsQuestion*>(userdata);
        if (info && info->default_sink_name)
            self->FAnswer.Sink = QByteArray(info->default_sink_name);
        if (info && info->default_source_name)
            self->FAnswer.Source = QByteArray(info->default_source_name);
        self->FEnded = true;
    }
    static void TimeUp(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* userdata)
    {
        static_cast<TDefaultsQuestion*>(userdata)->FEnded = true;
    }

    pa_mainloop* FLoop = nullptr;
    pa_context* FContext = nullptr;
    TServerDefaults FAnswer;
    bool FEnded = false;
};

// The question on a thread of its own, waited for as a stream's call is
// when the window answers meanwhile.
TServerDefaults AskServerDefaults(int waitMs, bool windowAnswers)
{
    // The server lists the connection under the program's name.
    QByteArray name = QCoreApplication::applicationName().toUtf8();
    if (name.isEmpty())
        name = QByteArrayLiteral("pibo");
    TServerDefaults answer;
    TDriverCall call;
    std::thread asking([&] {
        answer = TDefaultsQuestion(name).Ask(waitMs);
        call.Finish(aeOk);
    });
    int result = aeOk;
    call.Wait(waitMs + QuestionEndMarginMs, windowAnswers, result);
    // The question has a deadline of its own: the thread ends by then.
    asking.join();
    return answer;
}

// Qt's device of that id among devices; fallback when Qt does not list it.
QAudioDevice ListedOr(const QByteArray& id, const QList<QAudioDevice>& devices, const QAudioDevice& fallback)
{
    if (!id.isEmpty())
        for (const QAudioDevice& device : devices)
            if (device.id() == id)
                return device;
    return fallback;
}

}  // namespace

QAudioDevice ServerDefaultAudioOutput(bool windowAnswers)
{
    const QByteArray sink = AskServerDefaults(SinkQuestionWaitMs, windowAnswers).Sink;
    return ListedOr(sink, QMediaDevices::audioOutputs(), QMediaDevices::defaultAudioOutput());
}

QAudioDevice ServerDefaultAudioInput(bool windowAnswers)
{
    const QByteArray source = AskServerDefaults(SourceQuestionWaitMs, windowAnswers).Source;
    return ListedOr(source, QMediaDevices::audioInputs(), QMediaDevices::defaultAudioInput());
}
