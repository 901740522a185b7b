// The input side of the real back end: the sources the sound server lists
// (but the monitors of its sinks), recorded through the server's own client
// library (PulseAudio's, which PipeWire's server answers too). Each open
// stream has a connection of its own, whose state is looked at before every
// read: a server that has gone (a crash) ends the recording, and so does a
// source that gives no sound by its deadline (one the server holds
// suspended).
//
// Each open stream runs a thread of its own (the calls, the reading) beside
// its connection's loop (the server's messages). What the server delivers is
// copied into the queued buffers in order, and each buffer comes back done
// on the stream's thread as soon as it is full. The sound server may hand
// over seconds at once (its latency can be far longer than asked for): what
// finds no queued buffer is kept for the buffers the owner queues again
// meanwhile, and what is still kept when the recording stops (a server held
// up hands over seconds at once, while the stop waits for the sound up to
// it) is the owner's to take before it resets. A recording that cannot go on (the server gone, a source it
// holds suspended that never wakes) ends with a Failed notification: what
// was recorded until then stays in the buffers.

#include "PulseConnection.h"
#include "QtAudioSystem.h"
#include "QtAudioStream.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QMetaObject>
#include <QtCore/QObject>
#include <QtCore/QThread>
#include <QtCore/QTimer>

#include <pulse/context.h>
#include <pulse/stream.h>
#include <pulse/timeval.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <vector>

namespace {

// How often the stream's thread looks for recorded data (and at the
// connection's state).
constexpr int InputPumpMs = 10;
// How much of the recording is kept at most while the owner has no buffer
// queued; beyond it the sound stays with the server. A stop's wait keeps
// whatever the sound up to the stop needs.
constexpr int InputKeepSeconds = 10;
// The blocks the sound server hands the recording over in (the stream's
// fragment).
constexpr int InputBlockMs = 10;
// How long a stop waits for the sound up to the stop while the server hands
// nothing over: a busy server hands it over late, and the stop waits for it
// as long as the server goes on handing sound over; only one that hands over
// nothing for as long as a call without answer is waited for is given up.
constexpr int StopWaitMs = AnswerWaitMs;
// How much of what the server says waits in its source counts at most
// towards the stop's place.
constexpr int SourceWaitingMostMs = 50 * InputBlockMs;
// How much of the sound the source took before a stop is taken to wait in
// the server at most: the block being filled, and a little more (a server
// may hand over larger blocks than asked for), so that a recording ends
// within two blocks of its stop either way.
constexpr int StopPendingMs = InputBlockMs * 3 / 2;
// How far the source's clock, as the arrivals tell it, follows arrivals
// that come later than it (thousandths of the time between them): a source
// that lost sound (an overrun) runs behind its clock from then on, one the
// server holds up catches up within the stop's wait.
constexpr int SourceClockFollowPerMille = 10;
// How long a recording started again waits for its source's first sound
// (one the server suspended while unused wakes at once; one it holds, or
// holds suspended, gives none). The first start after the open waits until
// the open's deadline: the open and the start are one click's.
constexpr int SourceAnswerMs = AnswerWaitMs;

class TQtInputStream : public TAudioInputStream, public TQtStreamThread {
public:
    // source: the server's name of the source recorded.
    TQtInputStream(std::shared_ptr<TQtLiveStreams> live, const QByteArray& source, const TAudioFormat& format,
                   TAudioInputCallback callback)
        : TQtStreamThread(std::move(live), aeInputNoAnswer),
          FSourceName(source),
          FFormat(format),
          FCallback(std::move(callback)),
          FRecord(format.BlockAlign(),
                  static_cast<std::int64_t>(format.BlockAlign()) * format.SampleRate * InputKeepSeconds)
    {
        FSpec.format = format.BitsPerSample == 8 ? PA_SAMPLE_U8 : PA_SAMPLE_S16LE;
        FSpec.rate = format.SampleRate;
        FSpec.channels = static_cast<std::uint8_t>(format.Channels);
    }

    // Closes without notifications: the owner may be gone already.
    ~TQtInputStream() override { CloseSilently(); }

    // Starts the thread and connects to the server (not yet recording),
    // until the deadline of the user's action at most.
    int Open()
    {
        const QDeadlineTimer deadline = ServerActionDeadline(AnswerWaitMs);
        FOpenDeadline = deadline;
        return OpenOnThread(
            QStringLiteral("AudioInput"),
            [this, deadline]() -> int {
                FTimer = MakePumpTimer(InputPumpMs);
                return Connect(deadline);
            },
            deadline);
    }

    int AddBuffer(void* data, std::uint32_t bytes, std::uintptr_t tag) override
    {
        return WhileOpen([&]() -> int {
            if (!data || bytes < static_cast<std::uint32_t>(FFormat.BlockAlign()))
                return aeInvalidParam;
            {
                std::lock_guard<std::mutex> lock(FLock);
                FRecord.Add(static_cast<char*>(data), bytes, tag);
            }
            PostToDriver([this] { Pump(); });
            return aeOk;
        });
    }

    // Returns at once: whether the source records shows later (a source
    // held suspended ends the recording with a Failed notification).
    int Start() override
    {
        return CallDriver([this]() -> int { return Record(); }, true);
    }

    int Stop() override
    {
        WaitForTheSoundUpToNow();
        return CallDriver(
            [this]() -> int {
            if (FStream) {
                Pump();  // what the server holds up to the stop (reported there)
                Halt();
            }
            // What is still kept waits for TakeKept or the buffers of a
            // restart.
            TDone done;
            bool filled = false;
            {
                std::lock_guard<std::mutex> lock(FLock);
                filled = FRecord.TakeFilled(done);
            }
            if (filled)
                Report(done);
            return aeOk;
            },
            true);
    }

    int TakeKept(void* data, std::uint32_t bytes, std::uint32_t& taken) override
    {
        taken = 0;
        return WhileOpen([&]() -> int {
            if (!data)
                return aeInvalidParam;
            std::lock_guard<std::mutex> lock(FLock);
            // Only once stopped: a recording under way goes into the buffers.
            if (FRunning.load())
                return aeOk;
            taken = static_cast<std::uint32_t>(FRecord.TakeKept(static_cast<char*>(data), bytes));
            FFrames.store(FRecord.Delivered() / FFormat.BlockAlign());
            return aeOk;
        });
    }

    int Reset() override
    {
        const int result = CallDriver(
            [this]() -> int {
                Halt();
                HandEveryBufferBack(FDoneScratch);
                return aeOk;
            },
            true);
        // The server holds the stream's thread: the buffers come back all the
        // same, before the reset returns.
        if (result == aeInputNoAnswer) {
            std::vector<TDone> done;
            HandEveryBufferBack(done);
        }
        return result;
    }

    int GetPosition(std::int64_t& samples) override { return ReadPosition(FFrames, samples); }

    int Close() override
    {
        const int result = CloseWhenIdle(FLock, FRecord);
        if (result == aeOk && FCallback)
            FCallback(TAudioNotify::Closed, 0, 0);
        return result;
    }

private:
    using TDone = TAudioRecordQueue::TDone;

    // ------------------------------------------------ the connection (stream thread)

    // Connects to the server, until deadline at most: a server that took
    // the connection and gave no answer does not answer the microphone.
    int Connect(QDeadlineTimer deadline)
    {
        switch (FServer.Connect(deadline)) {
        case TPulseConnection::TConnected::Ready:
            return aeOk;
        case TPulseConnection::TConnected::TimeUp:
            return aeInputNoAnswer;
        case TPulseConnection::TConnected::Refused:
            break;
        }
        return aeNotEnabled;
    }

    // Whether the connection still holds: the server may have gone.
    bool Connected() const { return FServer.Connected(); }

    // Opens the recording of the source, in blocks of InputBlockMs, its
    // time kept by the server's loop.
    int Record()
    {
        if (FStream)
            return aeOk;
        if (!FServer.Loop())
            return aeNotEnabled;
        {
            TPulseLoopLock lock(FServer);
            if (!Connected())
                return aeNotEnabled;
            FStream = pa_stream_new(FServer.Context(), "record", &FSpec, nullptr);
            if (!FStream)
                return aeNotEnabled;
            pa_buffer_attr attr;
            attr.maxlength = static_cast<std::uint32_t>(-1);
            attr.tlength = static_cast<std::uint32_t>(-1);
            attr.prebuf = static_cast<std::uint32_t>(-1);
            attr.minreq = static_cast<std::uint32_t>(-1);
            attr.fragsize = static_cast<std::uint32_t>(pa_usec_to_bytes(InputBlockMs * PA_USEC_PER_MSEC, &FSpec));
            pa_stream_set_read_callback(FStream, &Arrived, this);
            FDroppedBytes = 0;
            FArrivedBytes = 0;
            FLastArrival = std::chrono::steady_clock::now();
            FSourceBegunKnown = false;
            FFirstArrivedBytes = -1;
            const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_AUTO_TIMING_UPDATE);
            if (pa_stream_connect_record(FStream, FSourceName.isEmpty() ? nullptr : FSourceName.constData(), &attr,
                                         flags) < 0) {
                pa_stream_unref(FStream);
                FStream = nullptr;
                return aeNotEnabled;
            }
        }
        FSourceAnswered = false;
        // The first start after the open is the open's click.
        FAnswerDeadline = FStartedBefore || FOpenDeadline.hasExpired() ? QDeadlineTimer(SourceAnswerMs) : FOpenDeadline;
        FStartedBefore = true;
        FTimer->start();
        {
            std::lock_guard<std::mutex> lock(FLock);
            FRunning.store(true);
            FReadBytes = 0;
            FStopBytes = -1;
        }
        return aeOk;
    }

    // Under the loop's lock: the next bytes of the recording (at most bytes,
    // never beyond the stop's place), 0 when the server has none now.
    std::int64_t ReadServer(char* to, std::int64_t bytes)
    {
        if (FStopBytes >= 0)
            bytes = std::min(bytes, FStopBytes - FReadBytes);
        if (bytes <= 0)
            return 0;
        if (FPeekedFrom >= FPeeked.size()) {
            FPeeked.clear();
            FPeekedFrom = 0;
            const std::size_t readable = pa_stream_readable_size(FStream);
            if (readable == 0 || readable == static_cast<std::size_t>(-1))
                return 0;
            const void* data = nullptr;
            std::size_t n = 0;
            if (pa_stream_peek(FStream, &data, &n) < 0 || n == 0)
                return 0;
            // A hole in the recording (data lost) is silence.
            if (data)
                FPeeked.assign(static_cast<const char*>(data), static_cast<const char*>(data) + n);
            else
                FPeeked.assign(n, static_cast<char>(FFormat.BitsPerSample == 8 ? 0x80 : 0));
            pa_stream_drop(FStream);
            FDroppedBytes += static_cast<std::int64_t>(n);
        }
        const std::int64_t n = std::min<std::int64_t>(bytes, static_cast<std::int64_t>(FPeeked.size() - FPeekedFrom));
        std::memcpy(to, FPeeked.data() + FPeekedFrom, static_cast<std::size_t>(n));
        FPeekedFrom += static_cast<std::size_t>(n);
        FReadBytes += n;
        return n;
    }

    // ------------------------------------------------ the stop

    // On the connection's loop: the server handed more of the recording
    // over (readable: all it holds for the stream now).
    static void Arrived(pa_stream*, std::size_t readable, void* userdata)
    {
        auto* self = static_cast<TQtInputStream*>(userdata);
        self->FArrivedBytes = self->FDroppedBytes + static_cast<std::int64_t>(readable);
        self->FLastArrival = std::chrono::steady_clock::now();
        self->FollowTheSourceClock();
    }

    // Under the loop's lock, at each arrival: the time the source would have
    // begun had everything come at once, the earliest of the arrivals (one
    // that comes late, from a busy server, never moves it earlier). It moves
    // later by SourceClockFollowPerMille at most (a source that lost sound
    // runs behind the clock from then on).
    void FollowTheSourceClock()
    {
        // The first arrival may bring what the server gathered before the
        // start all at once: the clock counts from its end.
        if (FFirstArrivedBytes < 0) {
            FFirstArrivedBytes = FArrivedBytes;
            FSourceFollowed = FLastArrival;
            return;
        }
        const std::int64_t frames = (FArrivedBytes - FFirstArrivedBytes) / FFormat.BlockAlign();
        const auto begun = FLastArrival - std::chrono::microseconds(frames * 1000000 / FFormat.SampleRate);
        if (!FSourceBegunKnown || begun < FSourceBegun) {
            FSourceBegun = begun;
            FSourceBegunKnown = true;
        } else {
            const auto gap = FLastArrival - FSourceFollowed;
            FSourceBegun = std::min(begun, FSourceBegun + gap * SourceClockFollowPerMille / 1000);
        }
        FSourceFollowed = FLastArrival;
    }

    // Under the loop's lock: the place of the stop in the recording's bytes,
    // what the source had taken when the stop came: what the server had
    // handed over by then, and what the source took since it last did (a
    // block at most; the sound waits in the server for that long).
    std::int64_t StopPlace(std::chrono::steady_clock::time_point stop) const
    {
        if (!FStream)
            return -1;
        const auto since =
            std::chrono::duration_cast<std::chrono::microseconds>(stop - FLastArrival).count();
        std::int64_t pending = std::clamp<std::int64_t>(since, 0, StopPendingMs * 1000);
        // What the server says waits in its source besides (a busy server
        // hands the sound over later).
        const pa_timing_info* timing = Connected() && pa_stream_get_state(FStream) == PA_STREAM_READY
                                           ? pa_stream_get_timing_info(FStream)
                                           : nullptr;
        std::int64_t waiting = 0;
        if (timing)
            waiting = std::min<std::int64_t>(static_cast<std::int64_t>(timing->source_usec), SourceWaitingMostMs * 1000);
        const std::int64_t block = FFormat.BlockAlign();
        const auto bytesOf = [&](std::int64_t us) {
            const auto usec = static_cast<pa_usec_t>(std::max<std::int64_t>(us, 0));
            return static_cast<std::int64_t>(pa_usec_to_bytes(usec, &FSpec));
        };
        const std::int64_t arrived = FArrivedBytes / block * block;
        std::int64_t place = arrived + bytesOf(pending + waiting);
        // A busy server may hold far more than it says (PipeWire's): the
        // source went on at its pace all the same, and what it took by the
        // stop is at the place its clock had reached. Nor can it have taken
        // more than a block and a half beyond that: what the server says
        // waits is from its last timing, which may be a second old, and
        // sound that came since has brought it over (a source that hands its
        // sound over in bursts says it holds a burst it has handed over).
        if (FSourceBegunKnown && stop > FSourceBegun) {
            const std::int64_t byClock =
                FFirstArrivedBytes / block * block +
                bytesOf(std::chrono::duration_cast<std::chrono::microseconds>(stop - FSourceBegun).count());
            place = std::max({std::min(place, byClock + bytesOf(StopPendingMs * 1000)), arrived + bytesOf(pending),
                              byClock});
        }
        return place;
    }

    // Under FLock: whether a stop's wait is over (the sound up to its place
    // taken, or the recording ended).
    bool StopReached() const { return FReadBytes >= FStopBytes || !FRunning.load(); }

    // Before a stop: until the recording holds the sound up to the stop, and
    // nothing after it. The stream's thread goes on taking it meanwhile. A
    // busy server hands that sound over late: the wait goes on while it
    // hands sound over, and ends when it has handed nothing over for
    // StopWaitMs. Waited for as every call is (TServerWait): on the
    // window's thread the window answers meanwhile, its timers and the
    // user's input wait until the stop is done.
    void WaitForTheSoundUpToNow()
    {
        if (!FRunning.load() || Silent() || QThread::currentThread() == DriverThread())
            return;
        const auto stop = std::chrono::steady_clock::now();
        std::int64_t place = -1;
        WhileOpen([&]() -> int {
            // The loop goes only with the close, which waits for this.
            if (FServer.Loop()) {
                TPulseLoopLock loop(FServer);
                place = StopPlace(stop);
            }
            return aeOk;
        });
        if (place < 0)
            return;
        std::unique_lock<std::mutex> lock(FLock);
        if (!FRunning.load())
            return;
        FStopBytes = place;
        // Everything up to the place is taken, however much of it finds no
        // buffer: a source held up hands it over at once (TakeKept passes it
        // on after the stop). It is what the source took: no more is kept.
        FRecord.KeepRoomFor(place - FReadBytes);
        FLastMoved = stop;
        // Until StopWaitMs after the server last handed sound over.
        FStopWait.Wait(
            lock, true, [this] { return FLastMoved + std::chrono::milliseconds(StopWaitMs); },
            [this] { return StopReached(); });
    }

    // Under FLock, on the stream's thread: the server handed sound over,
    // or the recording stopped; a stop's wait looks again.
    void TellTheStopsWait(bool handedOver)
    {
        if (handedOver)
            FLastMoved = std::chrono::steady_clock::now();
        FStopWait.Wake();
    }

    // ------------------------------------------------ the stream's thread

    void ReleaseOnThread() override
    {
        Halt();
        FTimer = nullptr;  // goes with the context
        FServer.End();
    }

    void Quieten() override { Halt(); }

    void DropOwnerBuffers() override
    {
        std::vector<TDone> dropped;
        std::lock_guard<std::mutex> lock(FLock);
        FRecord.TakeAll(dropped);
    }

    // Every queued buffer back, in order (on any thread, done its storage);
    // the position returns to 0.
    void HandEveryBufferBack(std::vector<TDone>& done)
    {
        done.clear();
        {
            std::lock_guard<std::mutex> lock(FLock);
            FRecord.TakeAll(done);
            FFrames.store(0);
        }
        for (const TDone& d : done)
            Report(d);
    }

    // On the stream's thread: the recording ends (what it read stays).
    void Halt()
    {
        {
            // Under the lock, so that a stop's wait cannot miss it.
            std::lock_guard<std::mutex> lock(FLock);
            FRunning.store(false);
            FStopBytes = -1;
            TellTheStopsWait(false);
        }
        if (FTimer)
            FTimer->stop();
        if (FStream) {
            TPulseLoopLock lock(FServer);
            // One the server ended (or that went with its connection) is
            // only let go of: it may not be asked anything.
            if (Connected() && PA_STREAM_IS_GOOD(pa_stream_get_state(FStream)))
                pa_stream_disconnect(FStream);
            pa_stream_unref(FStream);
            FStream = nullptr;
        }
        FPeeked.clear();
        FPeekedFrom = 0;
    }

    // Outside the lock: the owner may queue the buffer again meanwhile.
    void Report(const TDone& done)
    {
        if (FCallback)
            ToOwner([&] { FCallback(TAudioNotify::Done, done.Tag, done.Bytes); });
    }

    // Why the recording cannot go on (under the loop's lock), aeOk while it
    // can: the server gone, or the source not recording within
    // SourceAnswerMs of the start.
    int Failure()
    {
        if (!Connected())
            return aeInputNoAnswer;
        const pa_stream_state_t state = pa_stream_get_state(FStream);
        if (!PA_STREAM_IS_GOOD(state))
            return aeInputNoAnswer;
        // Sound that came: a stream the server calls ready, and its source
        // not suspended, may still give none (a source it holds).
        if (!FSourceAnswered && state == PA_STREAM_READY && FArrivedBytes > 0)
            FSourceAnswered = true;
        if (!FSourceAnswered && FAnswerDeadline.hasExpired())
            return aeInputNoAnswer;
        return aeOk;
    }

    // On the stream's thread: moves what the server recorded (and what was
    // kept of it) into the queued buffers; each full buffer comes back done
    // at once, so that the ring is queued again while a burst is still
    // being taken. What finds no buffer is kept. A recording that cannot go
    // on ends, and the owner is told.
    void Pump() override
    {
        if (!FStream)
            return;
        const std::int64_t block = FFormat.BlockAlign();
        const auto read = [this](char* to, std::int64_t bytes) -> std::int64_t { return ReadServer(to, bytes); };
        int failure = aeOk;
        std::vector<TDone>& finished = FPumpScratch;
        finished.clear();
        {
            TPulseLoopLock loop(FServer);
            failure = Failure();
            if (failure == aeOk) {
                std::lock_guard<std::mutex> lock(FLock);
                const std::int64_t readBefore = FReadBytes;
                for (;;) {
                    TDone done;
                    bool full = false;
                    if (!FRecord.Step(read, done, full))
                        break;
                    if (full)
                        finished.push_back(done);
                }
                FFrames.store(FRecord.Delivered() / block);
                if (FReadBytes != readBefore)
                    TellTheStopsWait(true);
            }
        }
        for (const TDone& done : finished)
            Report(done);
        if (failure != aeOk) {
            Halt();
            if (FCallback)
                ToOwner([&] { FCallback(TAudioNotify::Failed, static_cast<std::uintptr_t>(failure), 0); });
        }
    }

    QByteArray FSourceName;  // empty: the server's default
    TAudioFormat FFormat;
    pa_sample_spec FSpec{};
    TAudioInputCallback FCallback;

    QTimer* FTimer = nullptr;  // owned by the context
    // The connection: its loop's thread runs the server's messages; every
    // use of the connection or the recording holds the loop's lock.
    TPulseConnection FServer;
    pa_stream* FStream = nullptr;  // set while recording
    // Stream thread: whether the source has given sound since the start,
    // and until when it may take to; whether the stream started before.
    bool FSourceAnswered = false;
    QDeadlineTimer FAnswerDeadline;
    bool FStartedBefore = false;
    // The open's deadline (the user's action), set before the stream's
    // thread starts.
    QDeadlineTimer FOpenDeadline;
    // Stream thread: the block the server handed over last, and how far it
    // was taken.
    std::vector<char> FPeeked;
    std::size_t FPeekedFrom = 0;
    // Under the loop's lock: the bytes taken from the server, those it had
    // handed over when it last did, and when that was.
    std::int64_t FDroppedBytes = 0;
    std::int64_t FArrivedBytes = 0;
    std::chrono::steady_clock::time_point FLastArrival;
    // Under the loop's lock: when the source began by its clock after the
    // first arrival, as far as the arrivals tell (FollowTheSourceClock), and
    // the arrival it was last followed at.
    bool FSourceBegunKnown = false;
    std::int64_t FFirstArrivedBytes = -1;  // what the first arrival brought
    std::chrono::steady_clock::time_point FSourceBegun;
    std::chrono::steady_clock::time_point FSourceFollowed;
    std::vector<TDone> FPumpScratch;

    std::vector<TDone> FDoneScratch;  // stream thread: the buffers a reset hands back, storage reused
    std::mutex FLock;  // guards FRecord, FReadBytes, FStopBytes and FLastMoved
    TServerWait FStopWait;  // a stop's wait for the sound up to it
    std::atomic<bool> FRunning{false};  // recording (set on the stream's thread)
    // Bytes read from the recording since its start, and the place of a
    // stop under way (-1: none); written on the stream's thread.
    std::int64_t FReadBytes = 0;
    std::int64_t FStopBytes = -1;
    // Under FLock: when the server last handed sound over (or the stop
    // came).
    std::chrono::steady_clock::time_point FLastMoved;
    // The queued buffers and what was kept for them; it counts the bytes
    // put into the buffers since the open or the last reset.
    TAudioRecordQueue FRecord;
    // Sample frames put into the buffers, not those kept: a reset drops what
    // is still kept, so the position never counts what the owner may not get
    // (the length a recorder shows is the length its file holds).
    std::atomic<std::int64_t> FFrames{0};
};

// What the owner holds.
class TQtInputHandle final : public TQtStreamHandle<TAudioInputStream, TQtInputStream> {
public:
    using TQtStreamHandle::TQtStreamHandle;
    int AddBuffer(void* data, std::uint32_t bytes, std::uintptr_t tag) override
    {
        return Stream().AddBuffer(data, bytes, tag);
    }
    int Start() override { return Stream().Start(); }
    int Stop() override { return Stream().Stop(); }
    int TakeKept(void* data, std::uint32_t bytes, std::uint32_t& taken) override
    {
        return Stream().TakeKept(data, bytes, taken);
    }
    int Reset() override { return Stream().Reset(); }
    int GetPosition(std::int64_t& samples) override { return Stream().GetPosition(samples); }
    int Close() override { return Stream().Close(); }
};

}  // namespace

int TQtMultimediaAudioSystem::InputDeviceCount()
{
    return static_cast<int>(Devices(QuestionWaitMs).Sources.size());
}

int TQtMultimediaAudioSystem::GetInputDeviceCaps(int deviceId, TAudioInputCaps& caps)
{
    TServerDevice device;
    if (const int result = FindDevice(true, deviceId, device))
        return result;
    caps.Name = device.Description;
    caps.DriverVersion = ServerDriverVersion();
    // The server takes the same formats on every source: not asked again.
    caps.Formats = 0;
    for (const std::uint32_t rate : {11025u, 22050u, 44100u})
        for (const std::uint16_t channels : {1, 2})
            for (const std::uint16_t bits : {8, 16}) {
                TAudioFormat format;
                format.SampleRate = rate;
                format.Channels = channels;
                format.BitsPerSample = bits;
                if (ServerTakesFormat(format))
                    caps.Formats |= AudioStandardFormatBit(format);
            }
    return aeOk;
}

int TQtMultimediaAudioSystem::OpenInput(int deviceId, const TAudioFormat& format, bool queryOnly, TAudioInputCallback callback,
                              std::unique_ptr<TAudioInputStream>& stream)
{
    TServerDevice device;
    // Asked as the open waits for the server: the window answers meanwhile.
    if (const int result = FindDeviceFor(true, deviceId, format, device))
        return result;
    if (queryOnly)
        return aeOk;
    FLive->EndLeft();
    auto s = std::make_unique<TQtInputStream>(FLive, device.Name, format, callback);
    if (const int result = s->Open(); result != aeOk) {
        TQtStreamThread::LetGo(std::move(s));
        return result;
    }
    stream = std::make_unique<TQtInputHandle>(std::move(s));
    if (callback)
        callback(TAudioNotify::Opened, 0, 0);
    return aeOk;
}

void TQtMultimediaAudioSystem::ObserveAnswerDeadlines(
    std::function<void(std::chrono::steady_clock::time_point)> observer)
{
    ObserveServerAnswerDeadlines(std::move(observer));
}
