#pragma once

// What the back end's output and input streams share: the guard at every
// entry from Qt, the thread each open stream runs on with the context object
// that owns its Qt objects (its timer), the frames of their calls (open, a
// call while open, position, close), and the list of a system's live
// streams (so that the system can close them all).
//
// Every call a stream makes on its thread (where it talks to the sound
// server) is waited for until the deadline of the user's action at most
// (ServerActionDeadline: the calls of one click share AnswerWaitMs from its
// first), through the one wait for the server (ServerWait.h): a server that
// holds a call does not hold the caller, and the window answers meanwhile
// where the call lets it. A stream whose call had no answer in that time
// is silent: it answers every later call at once with its no-answer code,
// and when its owner lets go of it, it is cut off from the owner (no
// notification, no access to the owner's buffers) and left to the system's
// list, where it ends once the server lets its thread go on; the system
// joins its thread and deletes it then.

#include "AudioDevice.h"
#include "ServerWait.h"

#include <QtCore/QDeadlineTimer>
#include <QtCore/QMetaObject>
#include <QtCore/QObject>
#include <QtCore/QThread>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

class QTimer;

// Hands the text of a failure no caller can take to the program's handler
// (the host given at the module's start).
void ReportModuleFailure(const QString& text);

// The text handed on for an exception that is no std::exception.
void HandleAudioStreamFailure(const std::exception* e);

// Runs f; whatever it throws goes to the application's handler (nothing may
// leave a Qt event or a stream's thread).
template <typename F>
void RunAudioGuarded(F&& f)
{
    try {
        f();
    } catch (const std::exception& e) {
        HandleAudioStreamFailure(&e);
    } catch (...) {
        HandleAudioStreamFailure(nullptr);
    }
}

// How long a call into the sound server is waited for.
inline constexpr int AnswerWaitMs = AudioServerAnswerMs;

// A call made on another thread, as its caller and that thread share it.
class TDriverCall {
public:
    // On the thread that runs the call, before it: false when the caller
    // waits no more (the call is left out).
    bool Begin();
    // After it: false when the caller waited no more, so that whatever the
    // call set going must be stopped again.
    bool Finish(int result);
    // The caller's wait (TServerWait), until deadline at most: true with the
    // call's result, false when it gave up (the call counts as abandoned
    // from then on). answering: the window answers meanwhile (on its
    // thread, after AnswerAtOnceMs).
    bool Wait(QDeadlineTimer deadline, bool answering, int& result);

private:
    std::mutex FLock;
    TServerWait FWait;
    bool FDone = false;
    bool FAbandoned = false;
    int FResult = aeOk;
};

// A stream's thread: its event loop, whose end (the server let the thread
// go on to it) is waited for through TServerWait.
class TStreamEventThread : public QThread {
public:
    // Until the loop has ended or deadline has passed (the window answering
    // meanwhile when answering is set); the thread is joined once it has:
    // whether it has.
    bool WaitEnded(QDeadlineTimer deadline, bool answering);

protected:
    void run() override;

private:
    std::mutex FLock;
    TServerWait FEnd;
    bool FEnded = false;  // under FLock
};

class TQtStreamThread;

// The streams of a system, known to the system and to each stream, so that a
// stream deleted after its system can still leave the list; and the silent
// streams their owners let go of, until their threads end.
struct TQtLiveStreams {
    std::mutex Lock;
    std::set<TQtStreamThread*> Streams;
    std::vector<std::unique_ptr<TQtStreamThread>> Left;

    // Takes a silent stream its owner let go of.
    void Leave(std::unique_ptr<TQtStreamThread> stream);
    // Deletes the streams left whose threads have ended; with waitMs above
    // 0, waits that long at most for the others first, and gives up those
    // still held (their memory stays until the process ends: a thread the
    // server holds cannot be joined).
    void EndLeft(int waitMs = 0);
};

// A stream's thread and context. The owning stream calls CloseSilently in its
// own destructor (while ReleaseOnThread can still reach it); the list is
// left only here, after that.
class TQtStreamThread {
public:
    // noAnswer: the code of a call without answer.
    TQtStreamThread(std::shared_ptr<TQtLiveStreams> live, int noAnswer);
    virtual ~TQtStreamThread();
    TQtStreamThread(const TQtStreamThread&) = delete;
    TQtStreamThread& operator=(const TQtStreamThread&) = delete;

    // Closes without notifications (the owner's deletion, the system's
    // shutdown), waiting AnswerWaitMs at most: true when the thread has
    // ended, false when the server holds it (the stream is cut off from its
    // owner then, and ends later by itself).
    bool CloseSilently();
    // Whether the stream's thread has ended (or never began).
    bool ThreadEnded() const { return !FThread.isRunning(); }
    // Waits until the stream's thread has ended, until deadline at most
    // (TServerWait): whether it has.
    bool WaitEnded(QDeadlineTimer deadline) { return FThread.WaitEnded(deadline, false); }

    // The owner lets go of stream: it is closed; unless its thread has
    // ended, it goes to the system's list.
    static void LetGo(std::unique_ptr<TQtStreamThread> stream);

protected:
    // Starts the thread named name and runs make() on it (the stream's Qt
    // objects, in the context), the caller's window answering meanwhile:
    // its result, aeInvalidHandle once closed, the no-answer code when it
    // did not answer in time. A failure closes the stream. The caller waits
    // until deadline at most (the user's action's, ServerActionDeadline).
    template <typename F>
    int OpenOnThread(const QString& name, F make, QDeadlineTimer deadline)
    {
        std::shared_ptr<TDriverCall> call;
        {
            std::lock_guard<std::mutex> life(FLifeLock);
            if (FClosed.load())
                return aeInvalidHandle;
            StartThread(name);
            call = PostCall(std::move(make));
        }
        const int result = Answer(*call, true, deadline);
        if (result == FNoAnswer)
            ServerActionUnanswered();
        if (result != aeOk)
            Close(true, deadline);
        return result;
    }
    // Runs call() under the life lock while the stream is open: its result,
    // aeInvalidHandle once closed. call may not wait for the stream's thread.
    template <typename F>
    int WhileOpen(F call)
    {
        std::lock_guard<std::mutex> life(FLifeLock);
        if (FClosed.load())
            return aeInvalidHandle;
        return call();
    }
    // Runs f (int f(), which may only reach the stream, never the caller's
    // own variables) on the stream's thread and waits for it, the caller's
    // window answering meanwhile when answering is set: f's result,
    // aeInvalidHandle once closed, the no-answer code when the stream is
    // silent. On the stream's own thread f runs at once. The caller waits
    // until the deadline of the user's action at most (ServerActionDeadline:
    // on another thread, AnswerWaitMs).
    template <typename F>
    int CallDriver(F f, bool answering = false)
    {
        std::shared_ptr<TDriverCall> call;
        {
            std::lock_guard<std::mutex> life(FLifeLock);
            if (FClosed.load())
                return aeInvalidHandle;
            if (QThread::currentThread() == &FThread) {
                int result = aeOk;
                RunAudioGuarded([&] { result = f(); });
                return result;
            }
            if (FSilent.load())
                return FNoAnswer;
            call = PostCall(std::move(f));
        }
        const QDeadlineTimer deadline = ServerActionDeadline(AnswerWaitMs);
        const int result = Answer(*call, answering, deadline);
        if (result == FNoAnswer)
            ServerActionUnanswered();
        return result;
    }
    // The position kept in frames; aeInvalidHandle once closed.
    int ReadPosition(const std::atomic<std::int64_t>& frames, std::int64_t& samples) const
    {
        if (FClosed.load())
            return aeInvalidHandle;
        samples = frames.load();
        return aeOk;
    }
    // Closes the stream unless queue (guarded by queueLock) still holds
    // buffers (aeStillPlaying); the no-answer code when the server held the
    // close (the stream is closed for its owner all the same). The caller's
    // window answers meanwhile, as for every call. The caller reports the
    // close after an aeOk.
    template <typename Q>
    int CloseWhenIdle(std::mutex& queueLock, const Q& queue)
    {
        {
            std::lock_guard<std::mutex> life(FLifeLock);
            if (FClosed.load())
                return aeInvalidHandle;
            std::lock_guard<std::mutex> lock(queueLock);
            if (!queue.empty())
                return aeStillPlaying;
        }
        if (Close(true))
            return aeOk;
        ServerActionUnanswered();
        return FNoAnswer;
    }
    // On the stream's thread: moves data between the stream's buffers and
    // its Qt audio object.
    virtual void Pump() = 0;
    // Pump, with whatever it throws handed to the application.
    void PumpGuarded()
    {
        RunAudioGuarded([this] { Pump(); });
    }
    // On the stream's thread: a precise timer in the context that pumps
    // every intervalMs (not started).
    QTimer* MakePumpTimer(int intervalMs);
    // The stream's thread.
    const QThread* DriverThread() const { return &FThread; }
    // Posts f to the stream's thread; under the life lock, so that the
    // context cannot go meanwhile.
    template <typename F>
    void PostToDriver(F f)
    {
        QMetaObject::invokeMethod(FContext, [f] { RunAudioGuarded(f); }, Qt::QueuedConnection);
    }
    // Runs f (a call to the owner's callback) unless the stream is cut off
    // from its owner; the owner is not let go of meanwhile.
    template <typename F>
    void ToOwner(F f)
    {
        std::lock_guard<std::mutex> lock(FOwnerLock);
        if (!FCutOff)
            f();
    }
    // Whether the stream is silent (a call had no answer).
    bool Silent() const { return FSilent.load(); }
    // On the stream's thread, just before the context goes.
    virtual void ReleaseOnThread() = 0;
    // On the stream's thread, after a call whose caller waited no more:
    // stops whatever the call set going (a start that came too late must
    // not record or play).
    virtual void Quieten() = 0;
    // Drops every buffer of the owner's the stream still holds, without
    // handing it back: the owner is gone or about to be.
    virtual void DropOwnerBuffers() = 0;

    QObject* FContext = nullptr;  // lives in FThread; owns the stream's Qt objects
    // Held across every check of FClosed and the use of the context that
    // follows it (never across a wait for the stream's thread).
    std::mutex FLifeLock;
    std::atomic<bool> FClosed{false};

private:
    // Starts the thread and makes the context in it; under the life lock.
    void StartThread(const QString& name);
    // Under the life lock: posts f as a call to the stream's thread. A call
    // its caller gave up before it began is left out, unless it must run
    // (the close).
    template <typename F>
    std::shared_ptr<TDriverCall> PostCall(F f, bool mustRun = false)
    {
        auto call = std::make_shared<TDriverCall>();
        QMetaObject::invokeMethod(
            FContext,
            [this, call, f, mustRun]() mutable {
                if (!call->Begin() && !mustRun)
                    return;
                int result = aeOk;
                RunAudioGuarded([&] { result = f(); });
                if (!call->Finish(result) && !mustRun)
                    RunAudioGuarded([this] { Quieten(); });
            },
            Qt::QueuedConnection);
        return call;
    }
    // The answer to call, until deadline at most; without one the stream
    // is silent from then on.
    int Answer(TDriverCall& call, bool answering, QDeadlineTimer deadline);
    // Closes the stream: ReleaseOnThread and the context's deletion (with
    // every Qt object it owns, and calls still posted to it) on the
    // stream's thread, which ends then. Waits for it (the caller's window
    // answering when answering is set) unless the stream is silent: true
    // when the thread has ended, false when the server holds it (the stream
    // is cut off from its owner then), or the stream's thread did not end
    // by deadline. Nothing is posted after it.
    bool Close(bool answering, QDeadlineTimer deadline = QDeadlineTimer(AnswerWaitMs));
    // Cuts the stream off from its owner.
    void CutOff();

    const int FNoAnswer;
    std::shared_ptr<TQtLiveStreams> FLive;
    TStreamEventThread FThread;
    std::atomic<bool> FSilent{false};
    std::mutex FOwnerLock;  // held across every call to the owner's callback
    bool FCutOff = false;
};

// The owner's side of a stream of TStream (with the owner's interface
// TInterface): the owner's calls go to the stream; when the owner deletes
// it, the stream is let go of (TQtStreamThread::LetGo), so that a stream
// the server holds outlives its owner.
template <class TInterface, class TStream>
class TQtStreamHandle : public TInterface {
public:
    explicit TQtStreamHandle(std::unique_ptr<TStream> stream) : FStream(std::move(stream)) {}
    ~TQtStreamHandle() override { TQtStreamThread::LetGo(std::move(FStream)); }
    TQtStreamHandle(const TQtStreamHandle&) = delete;
    TQtStreamHandle& operator=(const TQtStreamHandle&) = delete;

protected:
    TStream& Stream() const { return *FStream; }

private:
    std::unique_ptr<TStream> FStream;
};
