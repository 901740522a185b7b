#include "ServerDefaults.h"

#include "ServerWait.h"

#include <QtCore/QByteArray>
#include <QtCore/QCoreApplication>
#include <QtCore/QDeadlineTimer>

#include <pulse/context.h>
#include <pulse/def.h>
#include <pulse/introspect.h>
#include <pulse/operation.h>
#include <pulse/sample.h>
#include <pulse/thread-mainloop.h>
#include <pulse/version.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace {

// What of the time left to the user's action is kept for a question's
// thread to end (the connection and its loop freed) after the server's
// answer is due: an eighth of it, and no more than this, which is also how
// long the thread is waited for past a shorter limit of the question's own.
// The answer and the end both come by the action's deadline, however busy
// the machine; a thread that has not ended by then is left to end by
// itself.
constexpr int QuestionEndShare = 8;
constexpr int QuestionEndMostMs = AudioServerAnswerMs / 8;

// The server's answers a question waits for: its defaults, its sinks, its
// sources.
constexpr int QuestionAnswers = 3;

// A connection of its own to the server of PULSE_SERVER or the user's, as
// a stream's connection finds it (never one started for us), a loop thread
// of its own that runs the server's messages, and the question; everything
// is freed again before the answer goes back. Asked on the question's
// thread, which waits for the answers through TServerWait; the loop's
// callbacks hold the loop's lock, and take FLock after it.
class TDevicesQuestion {
public:
    explicit TDevicesQuestion(const QByteArray& clientName)
    {
        FLoop = pa_threaded_mainloop_new();
        if (FLoop && pa_threaded_mainloop_start(FLoop) < 0) {
            pa_threaded_mainloop_free(FLoop);
            FLoop = nullptr;
        }
        if (FLoop) {
            pa_threaded_mainloop_lock(FLoop);
            FContext = pa_context_new(pa_threaded_mainloop_get_api(FLoop), clientName.constData());
            pa_threaded_mainloop_unlock(FLoop);
        }
    }
    ~TDevicesQuestion()
    {
        if (!FLoop)
            return;
        pa_threaded_mainloop_lock(FLoop);
        if (FContext) {
            // No callback of ours runs during the teardown; the operations
            // still under way go with the connection.
            pa_context_set_state_callback(FContext, nullptr, nullptr);
            pa_context_disconnect(FContext);
            pa_context_unref(FContext);
        }
        pa_threaded_mainloop_unlock(FLoop);
        pa_threaded_mainloop_stop(FLoop);
        pa_threaded_mainloop_free(FLoop);
    }
    TDevicesQuestion(const TDevicesQuestion&) = delete;
    TDevicesQuestion& operator=(const TDevicesQuestion&) = delete;

    // The server's answer by until: its lists, or NoServer (none, or it
    // refused) or TimeUp (no answer by then).
    TServerDevices Ask(TServerWait::TClock::time_point until)
    {
        if (!FContext)
            return FAnswer;
        {
            pa_threaded_mainloop_lock(FLoop);
            pa_context_set_state_callback(FContext, &StateChanged, this);
            const bool connecting = pa_context_connect(FContext, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0;
            pa_threaded_mainloop_unlock(FLoop);
            if (!connecting)
                return FAnswer;
        }
        std::unique_lock<std::mutex> lock(FLock);
        if (!FWait.Wait(lock, false, [until] { return until; }, [this] { return FEnded; }))
            FAnswer.Answer = TServerDevices::TAnswer::TimeUp;
        // Later callbacks (until the teardown) change nothing.
        FEnded = true;
        return FAnswer;
    }

private:
    // Under the loop's lock: whatever ends the question.
    void End(bool listed)
    {
        std::lock_guard<std::mutex> lock(FLock);
        if (FEnded)
            return;
        if (listed)
            FAnswer.Answer = TServerDevices::TAnswer::Listed;
        FEnded = true;
        FWait.Wake();
    }
    // Under the loop's lock: one of the answers came.
    void Answered()
    {
        if (++FAnswers == QuestionAnswers)
            End(true);
    }

    static void StateChanged(pa_context* context, void* userdata)
    {
        auto* self = static_cast<TDevicesQuestion*>(userdata);
        switch (pa_context_get_state(context)) {
        case PA_CONTEXT_READY:
            // Each answer comes to its callback whether the operation is
            // kept or not.
            for (pa_operation* op : {pa_context_get_server_info(context, &InfoAnswered, self),
                                     pa_context_get_sink_info_list(context, &SinkListed, self),
                                     pa_context_get_source_info_list(context, &SourceListed, self)}) {
                if (op)
                    pa_operation_unref(op);
                else
                    self->End(false);
            }
            break;
        case PA_CONTEXT_FAILED:
        case PA_CONTEXT_TERMINATED:
            self->End(false);
            break;
        default:
            break;
        }
    }
    static void InfoAnswered(pa_context*, const pa_server_info* info, void* userdata)
    {
        auto* self = static_cast<TDevicesQuestion*>(userdata);
        if (!info) {
            self->End(false);
            return;
        }
        {
            std::lock_guard<std::mutex> lock(self->FLock);
            if (info->default_sink_name)
                self->FAnswer.DefaultSink = QByteArray(info->default_sink_name);
            if (info->default_source_name)
                self->FAnswer.DefaultSource = QByteArray(info->default_source_name);
        }
        self->Answered();
    }
    // One device of a list (eol 0), its end (above 0) or a failure (below).
    static void Listed(TDevicesQuestion* self, std::vector<TServerDevice> TServerDevices::*list, const char* name,
                       const char* description, int eol)
    {
        if (eol < 0) {
            self->End(false);
            return;
        }
        if (eol > 0) {
            self->Answered();
            return;
        }
        if (!name)
            return;
        std::lock_guard<std::mutex> lock(self->FLock);
        (self->FAnswer.*list)
            .push_back({QByteArray(name), description && *description ? QString::fromUtf8(description)
                                                                       : QString::fromUtf8(name)});
    }
    static void SinkListed(pa_context*, const pa_sink_info* info, int eol, void* userdata)
    {
        auto* self = static_cast<TDevicesQuestion*>(userdata);
        Listed(self, &TServerDevices::Sinks, info ? info->name : nullptr, info ? info->description : nullptr, eol);
    }
    static void SourceListed(pa_context*, const pa_source_info* info, int eol, void* userdata)
    {
        auto* self = static_cast<TDevicesQuestion*>(userdata);
        // A sink's monitor is no input of the user's: what a sink plays.
        if (info && info->monitor_of_sink != PA_INVALID_INDEX)
            return;
        Listed(self, &TServerDevices::Sources, info ? info->name : nullptr, info ? info->description : nullptr, eol);
    }

    pa_threaded_mainloop* FLoop = nullptr;
    pa_context* FContext = nullptr;
    int FAnswers = 0;  // under the loop's lock
    std::mutex FLock;  // guards FAnswer and FEnded
    TServerWait FWait;
    TServerDevices FAnswer;
    bool FEnded = false;
};

// What a question's thread and its asker share: the asker may stop waiting
// and leave the thread to end by itself.
struct TQuestionShared {
    std::mutex Lock;
    TServerWait Wait;
    bool Answered = false;  // Answer holds the server's answer, or TimeUp
    bool Ended = false;     // the thread has freed everything and ends
    TServerDevices Answer;
};

// The questions' threads their askers stopped waiting for (a thread that
// had not ended by its question's deadline), until they end.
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
            done = shared.Wait.Wait(own, false, [until] { return until; }, [&] { return shared.Ended; });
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

}  // namespace

// The question on a thread of its own, waited for as a stream's call is
// (TServerWait), until the deadline of the user's action or waitMs,
// whichever comes first; against the action's, the server's answer is due a
// share of the time before it (QuestionEndShare) and the thread's end by
// it: nothing of the question outlasts the action's deadline. A thread that
// has not ended by its time is left to end by itself.
TServerDevices AskServerDevices(int waitMs)
{
    JoinLeftQuestions(0);
    const QDeadlineTimer own(waitMs);
    QDeadlineTimer action = ServerActionDeadline(waitMs);
    // One whose calls were all answered, its deadline passed a moment ago:
    // this call is the next action's.
    if (action.hasExpired())
        action = ServerActionDeadline(waitMs);
    const QDeadlineTimer deadline = action < own ? action : own;
    // The action's deadline passed unanswered: its later calls fail at once.
    if (deadline.hasExpired()) {
        ServerActionUnanswered();
        TServerDevices none;
        none.Answer = TServerDevices::TAnswer::TimeUp;
        return none;
    }
    // The server lists the connection under the program's name.
    QByteArray name = QCoreApplication::applicationName().toUtf8();
    if (name.isEmpty())
        name = QByteArrayLiteral("pibo");
    using TClock = TServerWait::TClock;
    const auto actionBy = TServerWait::Until(action);
    const auto endMost = std::chrono::milliseconds(QuestionEndMostMs);
    const auto endShare = std::min<TClock::duration>((actionBy - TClock::now()) / QuestionEndShare, endMost);
    const auto answerBy = std::min(TServerWait::Until(own), actionBy - endShare);
    const auto endBy = std::min(actionBy, answerBy + endMost);
    auto shared = std::make_shared<TQuestionShared>();
    std::thread asking([shared, name, answerBy] {
        {
            TDevicesQuestion question(name);
            TServerDevices answer = question.Ask(answerBy);
            std::lock_guard<std::mutex> lock(shared->Lock);
            shared->Answer = std::move(answer);
            shared->Answered = true;
            shared->Wait.Wake();
        }
        std::lock_guard<std::mutex> lock(shared->Lock);
        shared->Ended = true;
        shared->Wait.Wake();
    });
    std::unique_lock<std::mutex> lock(shared->Lock);
    shared->Wait.Wait(lock, true, [answerBy] { return answerBy; }, [&] { return shared->Answered; });
    // Past its answer the thread only frees the connection: it ends at once
    // unless the machine holds it, and is waited for until the deadline.
    const bool ended = shared->Wait.Wait(lock, true, [endBy] { return endBy; }, [&] { return shared->Ended; });
    TServerDevices answer;
    if (shared->Answered)
        answer = shared->Answer;
    else
        answer.Answer = TServerDevices::TAnswer::TimeUp;
    lock.unlock();
    // The action's later calls fail at once (ServerActionDeadline).
    if (answer.Answer == TServerDevices::TAnswer::TimeUp)
        ServerActionUnanswered();
    if (ended) {
        asking.join();
    } else {
        qWarning("A question to the sound server had not ended by its deadline.");
        TLeftQuestions& left = LeftQuestions();
        std::lock_guard<std::mutex> leftLock(left.Lock);
        left.Threads.emplace_back(shared, std::move(asking));
    }
    return answer;
}

bool ServerTakesFormat(const TAudioFormat& format)
{
    if (!format.IsValid() || format.Channels > PA_CHANNELS_MAX || format.SampleRate > PA_RATE_MAX)
        return false;
    pa_sample_spec spec;
    spec.format = format.BitsPerSample == 8 ? PA_SAMPLE_U8 : PA_SAMPLE_S16LE;
    spec.rate = format.SampleRate;
    spec.channels = static_cast<std::uint8_t>(format.Channels);
    return pa_sample_spec_valid(&spec) != 0;
}

std::uint32_t ServerDriverVersion()
{
    unsigned major = 0;
    unsigned minor = 0;
    if (std::sscanf(pa_get_library_version(), "%u.%u", &major, &minor) < 1)
        return 0;
    return ((major & 0xFF) << 8) | (minor & 0xFF);
}

bool SoundServerAnswers()
{
    return AskServerDevices(QuestionWaitMs).Listed();
}

void EndLeftServerQuestions(int waitMs)
{
    JoinLeftQuestions(waitMs);
}
