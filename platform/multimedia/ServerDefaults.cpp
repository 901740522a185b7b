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

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace {

// How long the server may take to answer: a server that is up answers in
// milliseconds. The sink is asked at the opens of a numbered output.
constexpr int SinkQuestionWaitMs = AnswerWaitMs / 2;
constexpr int SourceQuestionWaitMs = AnswerWaitMs;
// Beyond the question's own deadline, against a hang of the thread itself:
// the asker waits that much longer for it to end, and then no longer.
constexpr int QuestionEndMarginMs = AnswerWaitMs / 4;

struct TServerDefaults {
    QByteArray Sink;
    QByteArray Source;
    bool TimeUp = false;    // the server did not answer in time
    bool Answered = false;  // the server told its defaults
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
        self->FAnswer.Answered = info != nullptr;
        if (info && info->default_sink_name)
            self->FAnswer.Sink = QByteArray(info->default_sink_name);
        if (info && info->default_source_name)
            self->FAnswer.Source = QByteArray(info->default_source_name);
        self->FEnded = true;
    }
    static void TimeUp(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* userdata)
    {
        auto* self = static_cast<TDefaultsQuestion*>(userdata);
        if (!self->FEnded)
            self->FAnswer.TimeUp = true;
        self->FEnded = true;
    }

    pa_mainloop* FLoop = nullptr;
    pa_context* FContext = nullptr;
    TServerDefaults FAnswer;
    bool FEnded = false;
};

// What a question's thread and its asker share: the asker may stop waiting
// and leave the thread to end by itself.
struct TQuestionShared {
    std::mutex Lock;
    TServerWait Wait;
    bool Done = false;
    TServerDefaults Answer;
};

// The questions' threads their askers stopped waiting for (a thread that
// outlived its own deadline by the margin), until they end.
struct TLeftQuestions {
    std::mutex Lock;
    std::vector<std::pair<std::shared_ptr<TQuestionShared>, std::thread>> Threads;
};
TLeftQuestions& LeftQuestions()
{
    static TLeftQuestions* left = new TLeftQuestions;  // never deleted: a thread of it may still run at exit
    return *left;
}

// Joins the left threads that have ended; with waitMs above 0 waits that
// long at most for the others first, and lets go of those still running
// (the process ends without them).
void JoinLeftQuestions(int waitMs)
{
    TLeftQuestions& left = LeftQuestions();
    std::lock_guard<std::mutex> lock(left.Lock);
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    for (auto it = left.Threads.begin(); it != left.Threads.end();) {
        TQuestionShared& shared = *it->first;
        bool done = false;
        {
            std::unique_lock<std::mutex> own(shared.Lock);
            done = shared.Wait.Wait(own, false, [until] { return until; }, [&] { return shared.Done; });
        }
        if (done || waitMs > 0) {
            if (done)
                it->second.join();
            else
                it->second.detach();
            it = left.Threads.erase(it);
        } else {
            ++it;
        }
    }
}

// The question on a thread of its own, waited for as a stream's call is
// (TServerWait), until the deadline of the user's action or waitMs,
// whichever comes first. Its thread ends by that deadline too; one that
// has not ended QuestionEndMarginMs later is left to end by itself.
TServerDefaults AskServerDefaults(int waitMs)
{
    JoinLeftQuestions(0);
    // The server lists the connection under the program's name.
    QByteArray name = QCoreApplication::applicationName().toUtf8();
    if (name.isEmpty())
        name = QByteArrayLiteral("pibo");
    const QDeadlineTimer own(waitMs);
    const QDeadlineTimer action = ServerActionDeadline(waitMs);
    const QDeadlineTimer deadline = action < own ? action : own;
    const int askMs = static_cast<int>(std::max<qint64>(deadline.remainingTime(), 0));
    auto shared = std::make_shared<TQuestionShared>();
    std::thread asking([shared, name, askMs] {
        TServerDefaults answer = TDefaultsQuestion(name).Ask(askMs);
        std::lock_guard<std::mutex> lock(shared->Lock);
        shared->Answer = std::move(answer);
        shared->Done = true;
        shared->Wait.Wake();
    });
    const auto answerBy = TServerWait::Until(deadline);
    const auto endBy = answerBy + std::chrono::milliseconds(QuestionEndMarginMs);
    std::unique_lock<std::mutex> lock(shared->Lock);
    shared->Wait.Wait(lock, true, [answerBy] { return answerBy; }, [&] { return shared->Done; });
    // Past the deadline the thread ends at once (its own deadline is the
    // same), unless it hangs: the margin bounds that wait.
    const bool ended = shared->Wait.Wait(lock, false, [endBy] { return endBy; }, [&] { return shared->Done; });
    const bool answered = shared->Done && !shared->Answer.TimeUp;
    const TServerDefaults answer = shared->Answer;
    lock.unlock();
    // The action's later calls fail at once (ServerActionDeadline).
    if (!answered)
        ServerActionUnanswered();
    if (ended) {
        asking.join();
    } else {
        qWarning("A question to the sound server did not end by its deadline.");
        TLeftQuestions& left = LeftQuestions();
        std::lock_guard<std::mutex> leftLock(left.Lock);
        left.Threads.emplace_back(shared, std::move(asking));
    }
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

void EndLeftServerQuestions(int waitMs)
{
    JoinLeftQuestions(waitMs);
}

QAudioDevice ServerDefaultAudioOutput()
{
    const QByteArray sink = AskServerDefaults(SinkQuestionWaitMs).Sink;
    return ListedOr(sink, QMediaDevices::audioOutputs(), QMediaDevices::defaultAudioOutput());
}

bool SoundServerAnswers()
{
    return AskServerDefaults(AnswerWaitMs).Answered;
}

QAudioDevice ServerDefaultAudioInput()
{
    const QByteArray source = AskServerDefaults(SourceQuestionWaitMs).Source;
    return ListedOr(source, QMediaDevices::audioInputs(), QMediaDevices::defaultAudioInput());
}
