/*
 * Moves audio from inputs to outputs on worker threads and reports progress, errors and completion
 * to the GUI thread. An output owns one worker that parks between runs; StartOutput wakes it, and
 * RunOnce then prepares, repeats DoOutput and finishes. Events go into the queue of one event
 * thread shared by the outputs, which calls the handlers through the GUI call queue. Inputs are
 * pulled: FillBuffer repeats CopyData, which copies from the block GetData points to. A
 * synchronous stop and the end of the event thread serve GUI calls while they wait, or the threads
 * could block each other.
 */
#include "AudioPipeClasses.h"

#include "ApplicationException.h"
#include "GuiCalls.h"

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <set>
#include <thread>

namespace {

using namespace std::chrono_literals;

// The event thread's deliveries to the GUI thread. The GUI-side waits (a
// synchronous stop, the end of the event thread) serve them, so that the
// event thread never waits for a GUI thread that waits for it. Their ready()
// tests may take a worker's lock, which is never held while this queue is
// called.
TGuiCalls& GuiCalls()
{
    // Built on first use; C++ guarantees a single construction even when several threads arrive
    // here together.
    static TGuiCalls calls;
    return calls;
}

// Wakes the GUI-side waits after what they wait for changed.
void WakeGuiWaiters()
{
    GuiCalls().Wake();
}

// Rethrows the stored exception to get its type back. An audio exception already carries Qt text,
// while what() gives bytes in the local 8-bit encoding and has to be converted.
QString ExceptionText(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const EAudioException& e) {
        return e.Message();
    } catch (const std::exception& e) {
        return QString::fromLocal8Bit(e.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

// The system's error number behind an exception of the pipeline; 0: none.
int ExceptionSystemError(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const EAudioException& e) {
        return e.SystemError();
    } catch (...) {
        return 0;
    }
}

}  // namespace

// ================================================================== worker

// What the event thread needs of a worker, kept alive by the event records
// even when the worker itself is gone.
struct TWorkerState {
    // The number of the last run that ended, not a flag: the done event of run 3 may go once this
    // is 3 or more, even if run 4 has begun by then.
    std::atomic<std::uint64_t> RunsEnded{0};
};

// One thread for the whole life of an output, going round between parked and running. FLock guards
// the three plain flags; the atomics are shared with the output and the event thread without it.
class TAudioThread {
public:
    explicit TAudioThread(TAudioOutput* owner) : State(std::make_shared<TWorkerState>()), FOutputOwner(owner)
    {
        // Started in the constructor's body, when the lock, the condition and the flags are
        // already built, since Body() uses them at once.
        FThread = std::thread([this] { Body(); });
    }

    ~TAudioThread()
    {
        {
            std::lock_guard<std::mutex> lock(FLock);
            FTerminated = true;
            // A run that was asked for but has not begun is given up; one in progress is waited
            // for by the join, so the output asks for a stop first.
            FResume = false;
        }
        FCond.notify_all();
        FThread.join();
    }

    // Starts a run: at once when parked, else as soon as the current run ends.
    void Resume()
    {
        {
            std::lock_guard<std::mutex> lock(FLock);
            // A flag, not a counter: two calls before the worker wakes give one run. It is set
            // under the lock so that the worker cannot miss it between its test and its sleep.
            FResume = true;
        }
        FCond.notify_all();
    }

    // Suspended, with no run waiting to start.
    bool Parked()
    {
        std::lock_guard<std::mutex> lock(FLock);
        // Both flags are needed: after Resume() the worker still counts as waiting until it has
        // really woken up.
        return FWaiting && !FResume;
    }

    // 0 before the first run, 1 during it; it keeps its value while parked, until the next run
    // begins.
    std::uint64_t CurrentRun() const { return FRun; }

    // Whether the end of a run posts the done event; a synchronous stop clears it for the run it
    // ends.
    std::atomic<bool> FPostDone{true};
    // Set when RunOnce() has returned. StopOutput clears it and then waits for it, or for the
    // worker to be parked.
    std::atomic<bool> FHalted{true};
    // Polled between blocks by RunOnce(), so a stop takes effect when the current DoOutput call
    // returns.
    std::atomic<bool> FStopRequest{false};
    std::shared_ptr<TWorkerState> State;

private:
    void Body()
    {
        for (;;) {
            {
                std::lock_guard<std::mutex> lock(FLock);
                FWaiting = true;
            }
            // Parked: a synchronous stop waiting for this may go on. Its
            // wait takes this worker's lock inside the GUI-side lock, so
            // that one is taken here only without this worker's lock.
            WakeGuiWaiters();
            {
                std::unique_lock<std::mutex> lock(FLock);
                // The test comes before the sleep, so a Resume() made during the last run starts
                // the next one without a pause.
                FCond.wait(lock, [this] { return FResume || FTerminated; });
                FWaiting = false;
                // The end is tested first and so wins over a run that is waiting.
                if (FTerminated)
                    return;
                FResume = false;
                // Counted before RunOnce(), so that the events posted during the run carry its
                // number.
                ++FRun;
            }
            // An exception leaving the thread's function would end the program, so it is reported
            // here and the worker parks as usual.
            try {
                FOutputOwner->RunOnce();
            } catch (...) {
                HandleApplicationException(ExceptionText(std::current_exception()));
            }
            FHalted = true;
            // Stored after RunOnce() has returned and before the event thread is woken, which
            // tests this number to let the done event go.
            State->RunsEnded = FRun.load();
            NotifyRunEnded();
            WakeGuiWaiters();
        }
    }

    // Wakes the event thread, which holds a done event until the run ended.
    static void NotifyRunEnded();

    TAudioOutput* FOutputOwner;
    std::mutex FLock;
    std::condition_variable FCond;
    bool FResume = false;
    bool FTerminated = false;
    bool FWaiting = false;
    std::atomic<std::uint64_t> FRun{0};
    std::thread FThread;
};

// ================================================================== event thread

namespace {

// Holds its own copy of the handler and a share of the worker's state, so it can still be examined
// after the worker is gone.
struct TAudioEventRecord {
    int Kind = 0;  // 0 progress, 1 done, 2 error
    TAudioOutput* Sender = nullptr;
    std::function<void(QObject*)> Handler;
    // Null when the output had no worker; a done event is then not held back.
    std::shared_ptr<TWorkerState> Thread;
    std::uint64_t Run = 0;
};

// The event thread, created by the first AddRef and ended by the last Release. FQueueLock guards
// the queue, the live set and the refused output. Where both locks are needed, GInstanceLock is
// taken first; the reverse order could deadlock.
class TEventHandler {
public:
    static TEventHandler* AddRef(TAudioOutput* output);
    static void Release(TAudioOutput* output);
    static TEventHandler* Instance()
    {
        std::lock_guard<std::mutex> lock(GInstanceLock);
        return GInstance;
    }

    void Post(std::unique_ptr<TAudioEventRecord> record)
    {
        {
            std::lock_guard<std::mutex> lock(FQueueLock);
            // Events of a refused or unregistered output are dropped here without a word to the
            // caller.
            if (record->Sender == FRefusedOutput || !FLive.count(record->Sender))
                return;
            FEventQueue.push_back(std::move(record));
        }
        FWake.notify_all();
    }

    // A worker's run ended (the done event may go now).
    void Wake()
    {
        {
            // The empty lock is needed: RunsEnded changes outside it. Passing through the lock
            // means the event thread either has yet to test the number or is already asleep;
            // otherwise the wake could fall between its test and its sleep and be lost.
            std::lock_guard<std::mutex> lock(FQueueLock);
        }
        FWake.notify_all();
    }

    // Blocks the output's events and drops those queued.
    void Refuse(TAudioOutput* output)
    {
        std::lock_guard<std::mutex> lock(FQueueLock);
        FRefusedOutput = output;
        // The largest run number matches the events of every run.
        RemoveQueued(output, UINT64_MAX);
    }

    void Unrefuse(TAudioOutput* output)
    {
        std::lock_guard<std::mutex> lock(FQueueLock);
        // Lifts the block only if it is still this output's own.
        if (FRefusedOutput == output)
            FRefusedOutput = nullptr;
    }

    bool Finished() const { return FFinished.load(); }

private:
    TEventHandler() { FThread = std::thread([this] { Body(); }); }

    // The caller holds FQueueLock. With events of runs 3 and 4 queued and upToRun 3, those of run
    // 4 stay.
    void RemoveQueued(TAudioOutput* output, std::uint64_t upToRun)
    {
        for (auto it = FEventQueue.begin(); it != FEventQueue.end();) {
            if ((*it)->Sender == output && (*it)->Run <= upToRun)
                it = FEventQueue.erase(it);
            else
                ++it;
        }
    }

    // Asked again at the moment of delivery, because the output may have been released or refused
    // after its event left the queue.
    bool Live(TAudioOutput* output)
    {
        std::lock_guard<std::mutex> lock(FQueueLock);
        return FLive.count(output) && output != FRefusedOutput;
    }

    // The lambda has the record by plain pointer while Body() keeps ownership, so the record must
    // outlive the call.
    void Deliver(TAudioEventRecord* record)
    {
        auto call = [this, record] {
            if (!Live(record->Sender) || !record->Handler)
                return;
            // A failing handler is reported here, on the side that runs it, and later events still
            // go out.
            try {
                record->Handler(record->Sender);
            } catch (...) {
                HandleApplicationException(ExceptionText(std::current_exception()));
            }
        };
        GuiCalls().Call(call);
    }

    void Body()
    {
        while (!FTerminated) {
            try {
                std::unique_ptr<TAudioEventRecord> record;
                {
                    std::unique_lock<std::mutex> lock(FQueueLock);
                    FWake.wait(lock, [this] { return FTerminated.load() || !FEventQueue.empty(); });
                    if (FTerminated)
                        break;
                    // The record is taken out under the lock, but delivered without it, so that
                    // workers can go on posting while a handler runs.
                    record = std::move(FEventQueue.front());
                    FEventQueue.pop_front();
                }
                if (record->Kind == 1) {
                    // The done event follows the parking of the worker.
                    std::unique_lock<std::mutex> lock(FQueueLock);
                    // The record has already left the queue, so RemoveQueued cannot reach it;
                    // release and refusal are therefore tested here too and end the wait. Events
                    // of other outputs wait meanwhile, as there is one thread for them all.
                    FWake.wait(lock, [&] {
                        return FTerminated.load() || !record->Thread || record->Thread->RunsEnded >= record->Run ||
                               !FLive.count(record->Sender) || record->Sender == FRefusedOutput;
                    });
                    // Nothing of a run may follow its done event. Events of a later run, started
                    // in the meantime, have a higher number and stay.
                    RemoveQueued(record->Sender, record->Run);
                }
                if (!FTerminated)
                    Deliver(record.get());
            } catch (...) {
                HandleApplicationException(ExceptionText(std::current_exception()));
            }
        }
        // Set after the last delivery, so that Release can stop serving GUI calls and join.
        FFinished = true;
        WakeGuiWaiters();
    }

    static std::mutex GInstanceLock;
    static TEventHandler* GInstance;
    // Counts AddRef calls, so each must be matched by one Release.
    static int GRefCount;

    std::thread FThread;
    std::mutex FQueueLock;
    std::condition_variable FWake;
    std::deque<std::unique_ptr<TAudioEventRecord>> FEventQueue;
    TAudioOutput* FRefusedOutput = nullptr;
    // The registered outputs. Membership is tested by address, which works even when the output
    // behind it is gone.
    std::set<TAudioOutput*> FLive;
    // Atomic because the loop reads it without the lock; it is still set under FQueueLock so that
    // a waiting thread cannot miss it.
    std::atomic<bool> FTerminated{false};
    std::atomic<bool> FFinished{false};
};

std::mutex TEventHandler::GInstanceLock;
TEventHandler* TEventHandler::GInstance = nullptr;
int TEventHandler::GRefCount = 0;

TEventHandler* TEventHandler::AddRef(TAudioOutput* output)
{
    std::lock_guard<std::mutex> lock(GInstanceLock);
    if (!GInstance)
        GInstance = new TEventHandler;
    ++GRefCount;
    // Registration happens while GInstanceLock is still held, so a Release on another thread
    // cannot end this instance in between.
    std::lock_guard<std::mutex> queueLock(GInstance->FQueueLock);
    GInstance->FLive.insert(output);
    return GInstance;
}

void TEventHandler::Release(TAudioOutput* output)
{
    TEventHandler* ending = nullptr;
    {
        std::lock_guard<std::mutex> lock(GInstanceLock);
        if (!GInstance)
            return;
        {
            std::lock_guard<std::mutex> queueLock(GInstance->FQueueLock);
            GInstance->FLive.erase(output);
            // Erasing and emptying under one lock leaves no moment at which another event of this
            // output could be queued.
            GInstance->RemoveQueued(output, UINT64_MAX);
        }
        // A done event held for this output's worker goes now.
        GInstance->FWake.notify_all();
        if (--GRefCount == 0) {
            // Taken out of the static under the lock, then ended outside it: the handlers served
            // during the wait may need GInstanceLock, and a new AddRef simply builds a fresh
            // instance.
            ending = GInstance;
            GInstance = nullptr;
        }
    }
    if (!ending)
        return;
    {
        std::lock_guard<std::mutex> lock(ending->FQueueLock);
        ending->FTerminated = true;
    }
    ending->FWake.notify_all();
    // A delivery in progress waits for the GUI thread: keep serving it.
    GuiCalls().WaitServing([ending] { return ending->Finished(); });
    // By now the thread has finished its deliveries, so the join does not wait for the GUI thread.
    ending->FThread.join();
    delete ending;
}

}  // namespace

// Defined down here because it needs the full TEventHandler. Without an instance there is no held
// event to wake.
void TAudioThread::NotifyRunEnded()
{
    if (TEventHandler* events = TEventHandler::Instance())
        events->Wake();
}

// ================================================================== TAudioInput

TAudioInput::TAudioInput(QObject* owner) : QObject(owner) {}

TAudioInput::~TAudioInput() = default;

// On entry bytes is the amount wanted, on return the amount found at buffer. The lock is recursive
// because a looping input calls Flush and Init from inside its own GetData.
void TAudioInput::GetData(std::uint8_t*& buffer, std::uint32_t& bytes)
{
    std::lock_guard<std::recursive_mutex> lock(FDataLock);
    GetDataInternal(buffer, bytes);
}

void TAudioInput::Reset()
{
    try {
        // A failure to close is ignored, so that the input counts as idle afterwards in every
        // case.
        Flush();
    } catch (...) {
    }
    FDelivering = false;
}

void TAudioInput::Init()
{
    std::lock_guard<std::recursive_mutex> lock(FDataLock);
    FDrained = false;
    try {
        InitInternal();
    } catch (...) {
        // Marked as drained, so that a streamed input whose start failed answers with no data.
        // Whatever was thrown, the caller sees an EAudioException with its text.
        FDrained = true;
        throw EAudioException(ExceptionText(std::current_exception()));
    }
}

void TAudioInput::Flush()
{
    std::lock_guard<std::recursive_mutex> lock(FDataLock);
    FlushInternal();
}

// Makes one request, so it may return less than asked without being at the end; 0 for a positive
// size means there is no more.
int TAudioInput::CopyData(void* dest, int bytes)
{
    if (bytes <= 0)
        return 0;
    std::uint8_t* buffer = nullptr;
    std::uint32_t count = std::uint32_t(bytes);
    GetData(buffer, count);
    if (!buffer || count == 0)
        return 0;
    // Keeps the copy within dest even if the input reports more than was asked for.
    count = std::min<std::uint32_t>(count, std::uint32_t(bytes));
    std::memcpy(dest, buffer, count);
    return int(count);
}

// The end can be reported together with data: the returned bytes count even when endOfInput is
// true.
int TAudioInput::FillBuffer(void* dest, int bufferSize, bool& endOfInput)
{
    endOfInput = false;
    if (bufferSize <= 0) {
        endOfInput = true;
        return 0;
    }
    auto* out = static_cast<std::uint8_t*>(dest);
    int filled = 0;
    while (filled < bufferSize) {
        int rest = bufferSize - filled;
        // With frames of 6 bytes and a buffer of 4096, filling stops at 4092, and endOfInput stays
        // false. A frame size of 0, as before Init, fills to the last byte.
        if (FFrameBytes > 0 && rest < FFrameBytes)
            break;  // room for less than one frame: the buffer is full
        int n = CopyData(out + filled, rest);
        if (n == 0) {
            endOfInput = true;
            break;
        }
        filled += n;
    }
    return filled;
}

// ================================================================== TAudioStreamedInput

TAudioStreamedInput::TAudioStreamedInput(QObject* owner) : TAudioInput(owner) {}

TAudioStreamedInput::~TAudioStreamedInput()
{
    FreeOwnedStream();
}

void TAudioStreamedInput::SetStream(QIODevice* stream)
{
    FreeOwnedStream();
    FSourceStream = stream;
    // A stream handed in stays the caller's and is not deleted here. Null clears the mark, and a
    // stream stored later without it counts as owned.
    FStreamBorrowed = stream != nullptr;
}

void TAudioStreamedInput::FreeOwnedStream()
{
    if (FSourceStream && !FStreamBorrowed) {
        delete FSourceStream;
        FSourceStream = nullptr;
    }
}

// Called with FDataLock held. Without seeking, the only way back is to close the input and start
// it anew.
void TAudioStreamedInput::RewindForNextPass()
{
    FDrained = false;
    if (FCanSeek) {
        std::int64_t start = FStartSample;
        SeekInternal(start);
    } else {
        Flush();
        Init();
    }
    FBytesDone = 0;
}

void TAudioStreamedInput::GetData(std::uint8_t*& buffer, std::uint32_t& bytes)
{
    std::lock_guard<std::recursive_mutex> lock(FDataLock);
    if (FDrained) {
        buffer = nullptr;
        bytes = 0;
        return;
    }
    // Kept because GetDataInternal overwrites bytes, and a second request may follow for the next
    // pass.
    const std::uint32_t wanted = bytes;
    GetDataInternal(buffer, bytes);
    if (bytes == 0) {
        FDrained = true;
    } else {
        FBytesDone += bytes;
        const std::int64_t total = FByteTotal;
        // A total of 0 or less means the length is unknown, and then an empty answer alone marks
        // the end.
        if (total > 0 && FBytesDone >= total) {
            FDrained = true;
            if (FBytesDone > total) {
                // Cuts off what lies past the total: with 1000 in all, 900 done and 200 read, the
                // sum is 1100, so 100 bytes are handed out and FBytesDone becomes 1000.
                bytes -= std::uint32_t(FBytesDone - total);
                FBytesDone = total;
            }
        }
    }
    if (FDrained && FLoop) {
        RewindForNextPass();
        // The bytes of the end just reached are handed out first; only an
        // empty answer is replaced by the start of the next pass.
        if (bytes == 0) {
            bytes = wanted;
            GetDataInternal(buffer, bytes);
            // Still empty after the rewind: the input has nothing to repeat, so it ends despite
            // FLoop instead of trying for ever.
            if (bytes == 0) {
                FDrained = true;
            } else {
                FBytesDone += bytes;
                if (FByteTotal > 0 && FBytesDone >= FByteTotal)
                    FDrained = true;
            }
        }
    }
}

// ================================================================== TAudioFileIn

TAudioFileIn::TAudioFileIn(QObject* owner) : TAudioStreamedInput(owner) {}

TAudioFileIn::~TAudioFileIn() = default;

void TAudioFileIn::SetFileName(const QString& name)
{
    {
        std::lock_guard<std::recursive_mutex> lock(FOpenLock);
        // Closed before the name changes, so that the next query opens the new file rather than
        // answering from the old one.
        if (FOpenCount > 0)
            CloseFile();
    }
    FFileName = name;
}

std::uint32_t TAudioFileIn::GetBitsPerSample()
{
    // The format is known once the file is open, so these getters open it first and let a failure
    // to open reach the caller.
    OpenFile();
    return FBitsPerSample;
}

std::uint32_t TAudioFileIn::GetChannels()
{
    OpenFile();
    return FChannels;
}

std::uint32_t TAudioFileIn::GetSampleRate()
{
    OpenFile();
    return FSampleFreq;
}

std::uint32_t TAudioFileIn::GetTotalTime()
{
    OpenFile();
    const double perSecond = double(FSampleFreq) * FChannels * (FBitsPerSample / 8);
    if (perSecond <= 0 || FByteTotal <= 0)
        return 0;
    // Rounded to the nearest second: 44100 Hz, 2 channels and 16 bits give 176400 bytes a second,
    // so 1000000 bytes are 5.67 and count as 6.
    return std::uint32_t(std::llround(double(FByteTotal) / perSecond));
}

std::int64_t TAudioFileIn::GetTotalSamples()
{
    OpenFile();
    const std::int64_t frameBytes = std::int64_t(FChannels) * FBitsPerSample / 8;
    // -1 stands for an unknown length.
    if (FByteTotal <= 0 || frameBytes <= 0)
        return -1;
    const std::int64_t frames = FByteTotal / frameBytes;
    // During a run FFrameTotal may hold the length of a chosen range, set by InitInternal, and is
    // left alone.
    if (!FDelivering)
        FFrameTotal = frames;
    return frames;
}

void TAudioFileIn::Reset()
{
    TAudioStreamedInput::Reset();
    // Cleared after the base's Reset, whose Flush needs the count to know that the file has to be
    // closed. It becomes 0 even when closing failed.
    FOpenCount = 0;
}

void TAudioFileIn::SetStream(QIODevice* stream)
{
    {
        std::lock_guard<std::recursive_mutex> lock(FOpenLock);
        if (FOpenCount > 0)
            CloseFile();
    }
    TAudioStreamedInput::SetStream(stream);
}

// While delivering it moves at once, counting from the start of the range; otherwise it stores the
// start for the next Init. A frame total of 0 means unknown and lets any position through.
bool TAudioFileIn::Seek(std::int64_t sampleNum)
{
    if (!FCanSeek || !(FFrameTotal == 0 || FFrameTotal >= sampleNum))
        return false;
    std::lock_guard<std::recursive_mutex> lock(FDataLock);
    if (FDelivering) {
        std::int64_t target = sampleNum + FStartSample;
        bool ok = false;
        try {
            ok = SeekInternal(target);
        } catch (...) {
            return false;
        }
        if (ok) {
            // Progress counts from the start of the range: with FStartSample 1000 and 4-byte
            // frames, Seek(500) goes to frame 1500 and sets 2000 bytes done.
            FBytesDone = (target - FStartSample) * FFrameBytes;
            FDrained = false;
        }
        return ok;
    }
    FStartSample = sampleNum;
    FBytesDone = sampleNum * FFrameBytes;
    // A new start drops an earlier end, so the range runs to the end of the file.
    FEndSample = -1;
    return true;
}

// Answers by trying to open; any exception counts as not valid. A valid file stays open, a bad one
// is closed, or its owned stream freed if it was not counted as open. With neither stream nor
// name, the last known answer is returned.
bool TAudioFileIn::GetValid()
{
    if (FSourceStream || !FFileName.isEmpty()) {
        try {
            OpenFile();
        } catch (...) {
            FReadable = false;
        }
        if (!FReadable) {
            std::lock_guard<std::recursive_mutex> lock(FOpenLock);
            if (FOpenCount > 0) {
                try {
                    CloseFile();
                } catch (...) {
                }
            } else {
                FreeOwnedStream();
            }
        }
    }
    return FReadable;
}

void TAudioFileIn::InitInternal()
{
    if (FDelivering)
        throw EAudioException(QStringLiteral("The component is Busy"));
    if (!FSourceStream && FFileName.isEmpty())
        throw EAudioException(QStringLiteral("The file name is not assigned"));
    FDelivering = true;
    FBytesDone = 0;
    OpenFile();
    // Besides refusing bad files, this keeps the divisors below from being zero.
    if (!FReadable || FChannels == 0 || FBitsPerSample < 8 || FSampleFreq == 0)
        throw EAudioException(QStringLiteral("The file format is not supported or the file is damaged"));
    // Two channels of 16 bits give 4 bytes a frame.
    FFrameBytes = std::uint16_t(FChannels * FBitsPerSample / 8);
    const std::int64_t total = FByteTotal;
    FFrameTotal = total > 0 ? total / FFrameBytes : 0;
    FSeconds = std::uint32_t(FFrameTotal / FSampleFreq);
    if (FStartSample > 0) {
        // FDelivering is already set, so Seek counts from FStartSample, and 0 means the start of
        // the range.
        Seek(0);
        FBytesDone = 0;
    }
    if ((FStartSample > 0 || FEndSample != -1) && FFrameTotal > 0) {
        if (FEndSample > FFrameTotal)
            FEndSample = -1;
        // Both ends belong to the range: frames 1000 to 1999 are 1000 frames, or 4000 bytes at 4 a
        // frame.
        if (FEndSample != -1)
            FFrameTotal = FEndSample - FStartSample + 1;
        else
            FFrameTotal = std::max<std::int64_t>(0, FFrameTotal - FStartSample);
        // The byte total shrinks to the range, which is what makes GetData stop at its end.
        FByteTotal = FFrameTotal * FFrameBytes;
    }
    FBufHead = 1;
    FBufTail = 0;
}

void TAudioFileIn::FlushInternal()
{
    {
        std::lock_guard<std::recursive_mutex> lock(FOpenLock);
        if (FOpenCount > 0)
            CloseFile();
    }
    // A range holds for one run; it must be set again before the next.
    FStartSample = 0;
    FEndSample = -1;
    FDelivering = false;
}

// ================================================================== TAudioTaggedFileIn

TAudioTagHolder::TAudioTagHolder()
    : FId3v1Tags(std::make_unique<TId3v1Tags>()),
      FId3v2Tags(std::make_unique<TId3v2Tags>()),
      FAPEv2Tags(std::make_unique<TAPEv2Tags>())
{
}

TAudioTagHolder::~TAudioTagHolder() = default;

TAudioTaggedFileIn::TAudioTaggedFileIn(QObject* owner) : TAudioFileIn(owner) {}

TAudioTaggedFileIn::~TAudioTaggedFileIn() = default;

// ================================================================== TAudioOutput

TAudioOutput::TAudioOutput(QObject* owner) : QObject(owner)
{
    // Registered before the worker exists, because events of an unregistered output are dropped.
    TEventHandler::AddRef(this);
    FRegistered = true;
    FWorker = std::make_unique<TAudioThread>(this);
}

TAudioOutput::~TAudioOutput()
{
    DestroyWorker();
    QObject::disconnect(FInputGone);
}

// May be called more than once, by a derived destructor and again by the base. The worker is
// joined before the release, as it can post events until then.
void TAudioOutput::DestroyWorker()
{
    if (FWorker) {
        StopOutput(false);
        FWorker.reset();
    }
    if (FRegistered) {
        FRegistered = false;
        TEventHandler::Release(this);
    }
}

void TAudioOutput::StartOutput()
{
    SetLastErrorText(QString());
    if (FDelivering)
        throw EAudioException(QStringLiteral("Component is Busy"));
    if (!FInput)
        throw EAudioException(QStringLiteral("Input is not assigned"));
    if (!FWorker)
        return;
    FWorker->FStopRequest = false;
    FHalted = false;  // a stop asked for before this run is not a stop of it
    // Set here as well as in RunOnce(), so that the output counts as busy before the worker has
    // woken up.
    FDelivering = true;
    FWorker->Resume();
}

void TAudioOutput::StopOutput(bool async)
{
    FHalted = true;
    if (!FWorker)
        return;
    TAudioThread& worker = *FWorker;
    // An asynchronous stop is answered by the done event; a synchronous one is answered by
    // returning, so it suppresses the event.
    worker.FPostDone = async;
    worker.FHalted = false;
    worker.FStopRequest = true;
    if (TAudioInput* input = FInput)
        input->StopRequested();
    if (async)
        return;
    TEventHandler* events = TEventHandler::Instance();
    // Refused before the wait, so that no handler of this output starts while the stop is being
    // served.
    if (events)
        events->Refuse(this);
    // Parked covers the case that no run was going; FHalted covers a run that ends while this
    // waits.
    GuiCalls().WaitServing([&worker] { return worker.Parked() || worker.FHalted.load(); });
    if (events)
        events->Unrefuse(this);
    // Restored, so that a later run that ends by itself reports it.
    worker.FPostDone = true;
}

TAudioOutputState TAudioOutput::GetOutputState() const
{
    return FDelivering ? aosBusy : aosIdle;
}

// -1 when the total is unknown, 0 without an input or with an empty one. Halves go to the even
// number in the default rounding mode: 500 of 4000 is 12.5 and gives 12.
int TAudioOutput::GetProgressPercent() const
{
    TAudioInput* input = FInput;
    if (!input)
        return 0;
    const std::int64_t total = input->ByteTotal();
    if (total < 0)
        return -1;
    if (total == 0)
        return 0;
    return int(std::nearbyint(double(input->BytesDone()) / double(total) * 100.0));
}

void TAudioOutput::SetInput(TAudioInput* input)
{
    auto store = [this, input] {
        // The link to the former input is cut first, or its destruction would later clear the new
        // one.
        QObject::disconnect(FInputGone);
        FInput = input;
        if (input)
            FInputGone = QObject::connect(input, &QObject::destroyed, [this] { FInput = nullptr; });
    };
    if (FDelivering) {
        // The input is exchanged only between runs: the synchronous stop makes sure that the
        // worker no longer uses the old one.
        StopOutput(false);
        store();
        StartOutput();
    } else {
        store();
    }
}

QString TAudioOutput::LastErrorText() const
{
    std::lock_guard<std::mutex> lock(FErrorLock);
    return FLastErrorText;
}

int TAudioOutput::LastSystemError() const
{
    std::lock_guard<std::mutex> lock(FErrorLock);
    return FLastSystemError;
}

void TAudioOutput::SetLastErrorText(const QString& text, int systemError)
{
    // Written by the worker and read by other threads; text and number change together under the
    // lock.
    std::lock_guard<std::mutex> lock(FErrorLock);
    FLastErrorText = text;
    FLastSystemError = systemError;
}

void TAudioOutput::PostEvent(int kind, const std::function<void(QObject*)>& handler)
{
    TEventHandler* events = TEventHandler::Instance();
    if (!events || !handler)
        return;
    auto record = std::make_unique<TAudioEventRecord>();
    record->Kind = kind;
    record->Sender = this;
    record->Handler = handler;
    if (FWorker) {
        record->Thread = FWorker->State;
        // Lets the event thread match the event with its run, both for holding the done event and
        // for dropping leftovers.
        record->Run = FWorker->CurrentRun();
    }
    events->Post(std::move(record));
}

void TAudioOutput::RunOnce()
{
    TAudioThread& worker = *FWorker;
    FDelivering = true;
    FRunFailed = false;
    bool failed = false;
    try {
        Prepare();
        FPrepared = true;
        for (;;) {
            const int percent = GetProgressPercent();
            // An event goes out when the whole percentage changes, not for each block, which keeps
            // the queue short.
            if (percent != FLastProgress) {
                FLastProgress = percent;
                if (OnProgress)
                    PostEvent(0, OnProgress);
            }
            const bool more = DoOutput(worker.FStopRequest);
            if (!more || worker.FStopRequest)
                break;
        }
    } catch (...) {
        // The error is stored before its event is posted, so that a handler finds the text and
        // number in place.
        failed = true;
        SetLastErrorText(ExceptionText(std::current_exception()), ExceptionSystemError(std::current_exception()));
        if (OnThreadException)
            PostEvent(2, OnThreadException);
        worker.FStopRequest = true;
    }
    // A run that was stopped counts as failed too. This is settled before Done() is called and
    // before the request is cleared.
    FRunFailed = failed || worker.FStopRequest;
    worker.FStopRequest = false;
    if (FDelivering) {
        try {
            FPrepared = false;
            // Called after a failure or a stop as well. What it throws is dropped, and the output
            // turns idle only after it.
            Done();
            FHalted = false;
        } catch (...) {
        }
        FDelivering = false;
    }
    // Posted as the run's last event; the event thread holds it until Body() has recorded the end
    // of the run.
    if (worker.FPostDone && OnDone)
        PostEvent(1, OnDone);
}

// ================================================================== streamed and file outputs

TAudioStreamedOutput::TAudioStreamedOutput(QObject* owner) : TAudioOutput(owner) {}

TAudioStreamedOutput::~TAudioStreamedOutput()
{
    // The worker must be gone before the stream is freed, since a run may still be using it.
    DestroyWorker();
    FreeOwnedStream();
}

void TAudioStreamedOutput::SetStream(QIODevice* stream)
{
    FreeOwnedStream();
    FSourceStream = stream;
    FStreamBorrowed = stream != nullptr;
}

void TAudioStreamedOutput::FreeOwnedStream()
{
    if (FSourceStream && !FStreamBorrowed) {
        delete FSourceStream;
        FSourceStream = nullptr;
    }
}

TAudioFileOut::TAudioFileOut(QObject* owner) : TAudioStreamedOutput(owner) {}

TAudioFileOut::~TAudioFileOut() = default;

void TAudioFileOut::SetFileMode(TFileOutputMode)
{
    // The argument has no effect: rewriting is the one mode kept.
    FFileMode = foRewrite;
}

TAudioTaggedFileOut::TAudioTaggedFileOut(QObject* owner) : TAudioFileOut(owner) {}

TAudioTaggedFileOut::~TAudioTaggedFileOut() = default;

// ================================================================== TAudioFileStream

TAudioFileStream::TAudioFileStream(const QString& name, std::uint16_t mode) : QFile(name)
{
    QIODevice::OpenMode openMode;
    // Compared as a whole before the low bits are looked at. Creating empties a file that already
    // exists.
    if (mode == fmCreate) {
        openMode = QIODevice::ReadWrite | QIODevice::Truncate;
    } else {
        // The low two bits choose the access: 0 reads, while 1, 2 and 3 open for reading and
        // writing. Higher bits are ignored.
        switch (mode & 3) {
        case 0:
            openMode = QIODevice::ReadOnly;
            break;
        default:
            // ExistingOnly makes a missing file an error instead of creating it.
            openMode = QIODevice::ReadWrite | QIODevice::ExistingOnly;
            break;
        }
    }
    // Throwing from the constructor means that a stream object, once built, has been opened.
    if (!open(openMode))
        throw EAudioException(errorString());
}

TAudioFileStream::~TAudioFileStream()
{
    if (isOpen())
        close();
}
