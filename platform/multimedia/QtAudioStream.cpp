#include "QtAudioStream.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QTimer>

#include <algorithm>
#include <chrono>

void HandleAudioStreamFailure(const std::exception* e)
{
    ReportModuleFailure(e ? QString::fromLocal8Bit(e->what())
                          : QStringLiteral("An unspecified error occurred in the audio device."));
}

// ---------------------------------------------------------------- TDriverCall

bool TDriverCall::Begin()
{
    std::lock_guard<std::mutex> lock(FLock);
    return !FAbandoned;
}

bool TDriverCall::Finish(int result)
{
    std::lock_guard<std::mutex> lock(FLock);
    FDone = true;
    FResult = result;
    FWait.Wake();
    return !FAbandoned;
}

bool TDriverCall::Wait(QDeadlineTimer deadline, bool answering, int& result)
{
    const auto until = TServerWait::Until(deadline);
    std::unique_lock<std::mutex> lock(FLock);
    FWait.Wait(lock, answering, [until] { return until; }, [this] { return FDone; });
    if (!FDone) {
        FAbandoned = true;
        return false;
    }
    result = FResult;
    return true;
}

// ---------------------------------------------------------------- TStreamEventThread

void TStreamEventThread::run()
{
    // The thread feeds the server (or takes what it recorded) at its pace,
    // and so does the server's loop thread, started from here.
    RaiseSoundThread();
    exec();
    std::lock_guard<std::mutex> lock(FLock);
    FEnded = true;
    FEnd.Wake();
}

bool TStreamEventThread::WaitEnded(QDeadlineTimer deadline, bool answering)
{
    if (!isRunning())
        return true;
    {
        const auto until = TServerWait::Until(deadline);
        std::unique_lock<std::mutex> lock(FLock);
        if (!FEnd.Wait(lock, answering, [until] { return until; }, [this] { return FEnded; }))
            return false;
    }
    // Past its loop nothing of the thread waits for the server: it ends.
    wait();
    return true;
}

// ---------------------------------------------------------------- TQtLiveStreams

void TQtLiveStreams::Leave(std::unique_ptr<TQtStreamThread> stream)
{
    std::lock_guard<std::mutex> lock(Lock);
    Left.push_back(std::move(stream));
}

void TQtLiveStreams::EndLeft(int waitMs)
{
    std::vector<std::unique_ptr<TQtStreamThread>> ended;
    {
        std::lock_guard<std::mutex> lock(Lock);
        for (auto it = Left.begin(); it != Left.end();) {
            if ((*it)->ThreadEnded()) {
                ended.push_back(std::move(*it));
                it = Left.erase(it);
            } else {
                ++it;
            }
        }
    }
    // Deleted outside the lock: each leaves the list of streams.
    ended.clear();
    if (waitMs <= 0)
        return;
    const QDeadlineTimer deadline(waitMs);
    std::vector<std::unique_ptr<TQtStreamThread>> left;
    {
        std::lock_guard<std::mutex> lock(Lock);
        left.swap(Left);
    }
    for (auto& stream : left) {
        if (stream->WaitEnded(deadline)) {
            stream.reset();
        } else {
            // Its thread cannot be joined while the server holds it: the
            // process ends without it.
            qWarning("An audio stream's thread is still held by the sound server.");
            (void)stream.release();
        }
    }
}

// ---------------------------------------------------------------- TQtStreamThread

TQtStreamThread::TQtStreamThread(std::shared_ptr<TQtLiveStreams> live, int noAnswer)
    : FNoAnswer(noAnswer), FLive(std::move(live))
{
    std::lock_guard<std::mutex> lock(FLive->Lock);
    FLive->Streams.insert(this);
}

TQtStreamThread::~TQtStreamThread()
{
    // Only now: a system closing all its streams holds the list's lock while
    // it closes this one, so the memory stays until it is done.
    std::lock_guard<std::mutex> lock(FLive->Lock);
    FLive->Streams.erase(this);
}

bool TQtStreamThread::CloseSilently()
{
    {
        std::lock_guard<std::mutex> life(FLifeLock);
        if (FClosed.load())
            return ThreadEnded();
    }
    return Close(false);
}

void TQtStreamThread::LetGo(std::unique_ptr<TQtStreamThread> stream)
{
    if (!stream)
        return;
    if (stream->CloseSilently()) {
        stream.reset();
    } else {
        const std::shared_ptr<TQtLiveStreams> live = stream->FLive;
        live->Leave(std::move(stream));
    }
}

QTimer* TQtStreamThread::MakePumpTimer(int intervalMs)
{
    auto* timer = new QTimer(FContext);
    timer->setTimerType(Qt::PreciseTimer);
    timer->setInterval(intervalMs);
    QObject::connect(timer, &QTimer::timeout, FContext, [this] { PumpGuarded(); });
    return timer;
}

void TQtStreamThread::StartThread(const QString& name)
{
    FThread.setObjectName(name);
    FThread.start(QThread::HighestPriority);
    FContext = new QObject;
    FContext->moveToThread(&FThread);
}

int TQtStreamThread::Answer(TDriverCall& call, bool answering, QDeadlineTimer deadline)
{
    int result = aeOk;
    if (call.Wait(deadline, answering, result))
        return result;
    FSilent.store(true);
    return FNoAnswer;
}

bool TQtStreamThread::Close(bool answering, QDeadlineTimer deadline)
{
    std::shared_ptr<TDriverCall> call;
    {
        std::lock_guard<std::mutex> life(FLifeLock);
        FClosed.store(true);
        if (!FContext)
            return true;  // never started
        // After every call posted before it; on a silent stream, after the
        // one the server holds.
        call = PostCall(
            [this] {
                ReleaseOnThread();
                delete FContext;
                FContext = nullptr;
                FThread.quit();
                return aeOk;
            },
            true);
    }
    // Once the close has run, the thread's loop ends at once: that end is
    // given a deadline of its own.
    int result = aeOk;
    if (!FSilent.load() && call->Wait(deadline, answering, result) &&
        FThread.WaitEnded(QDeadlineTimer(AnswerWaitMs), answering))
        return true;
    FSilent.store(true);
    CutOff();
    return false;
}

void TQtStreamThread::CutOff()
{
    std::lock_guard<std::mutex> lock(FOwnerLock);
    FCutOff = true;
    DropOwnerBuffers();
}
