// The input side of the test audio system: input streams that record the
// bytes supplied to their device on the virtual clock.

#include "TestAudioDevice.h"
#include "TestAudioStream.h"

#include <algorithm>
#include <cstring>

// A buffer queued on an input stream.
struct TTestRecordBuffer {
    unsigned char* Data;
    std::uint32_t Bytes;
    // Grows in whole sample frames from 0 up to at most Bytes; the Done notice reports this count,
    // not the size of the buffer.
    std::uint32_t Filled;
    std::uintptr_t Tag;
};

// Sound reaches a buffer when two things meet: frames granted by Advance, counted in FBacklog, and
// room queued by AddBuffer. Fill joins them and runs whenever either side may have changed.
// Notices are only collected in the system's FInputPending while its lock is held; Call delivers
// them once the lock is released.
class TTestAudioSystem::TInputStream : public TAudioInputStream,
                                       public TStreamCore<TInputStream, TAudioBufferQueue<TTestRecordBuffer>> {
    using TPendingCalls = std::vector<TTestAudioSystem::TInputNotice>;

public:
    TInputStream(TTestAudioSystem& system, int deviceIndex, const TAudioFormat& format, TAudioInputCallback callback)
        : TStreamCore(system, system.FInputStreams, deviceIndex, format), FCallback(std::move(callback))
    {
    }

    // Closes without notifications: the owner may be gone already.
    ~TInputStream() override { CloseSilently(); }

    int AddBuffer(void* data, std::uint32_t bytes, std::uintptr_t tag) override
    {
        return Call(TTestAudioCall::AddBuffer, [&]() -> int {
            // A buffer shorter than one frame could never take any sound. With 16-bit stereo a
            // frame is 4 bytes, so 3 bytes are refused and 4 accepted.
            if (!data || bytes < static_cast<std::uint32_t>(FFormat.BlockAlign()))
                return aeInvalidParam;
            FQueue.push_back({static_cast<unsigned char*>(data), bytes, 0, tag});
            // Frames that found no free buffer earlier go into this one at once, so its Done
            // notice may arrive before AddBuffer returns.
            Fill(FSystem.FInputPending);
            return aeOk;
        });
    }

    int Start() override
    {
        return Call(TTestAudioCall::Start, [&]() -> int {
            FStarted = true;
            Fill(FSystem.FInputPending);
            return aeOk;
        });
    }

    int Stop() override
    {
        return Call(TTestAudioCall::Stop, [&]() -> int {
            FStarted = false;
            // Frames the device took in while no buffer was free are dropped;
            // the source goes on where the last buffer ended.
            FBacklog = 0;
            // Only the front buffer can be partly filled, since Fill works from the front and
            // removes full ones. It goes back with the bytes it has; untouched buffers stay queued
            // for the next Start.
            if (!FQueue.empty() && FQueue.front().Filled > 0) {
                Done(FQueue.front(), FSystem.FInputPending);
                FQueue.pop_front();
            }
            return aeOk;
        });
    }

    // What the device took in with no buffer free is gone at the stop.
    int TakeKept(void* data, std::uint32_t, std::uint32_t& taken) override
    {
        // Set before the check, so the count is 0 on a refusal too.
        taken = 0;
        return data ? aeOk : aeInvalidParam;
    }

    int Reset() override
    {
        return Call(TTestAudioCall::Reset, [&]() -> int {
            FStarted = false;
            FBacklog = 0;
            // Unlike Stop, this hands back the whole queue in order, untouched buffers with 0
            // bytes. Close is refused while buffers are queued, so a stream that still holds some
            // needs this first.
            for (std::size_t i = 0; i < FQueue.size(); ++i)
                Done(FQueue[i], FSystem.FInputPending);
            FQueue.clear();
            ClearPosition();
            return aeOk;
        });
    }

    int GetPosition(std::int64_t& samples) override { return ReadPosition(samples); }

    int Close() override
    {
        return Call(TTestAudioCall::Close, [&]() -> int {
            if (const int result = CloseWhenIdle())
                return result;
            // The notice carries its own copy of the callback, so its delivery doesn't depend on
            // the stream still existing.
            if (FCallback)
                FSystem.FInputPending.push_back({FCallback, TAudioNotify::Closed, 0, 0});
            return aeOk;
        });
    }

    // Records ms milliseconds; under the system's lock.
    void Advance(int ms)
    {
        if (FClosed || !FStarted)
            return;
        // The fraction of a frame is carried over: at 22050 Hz, steps of 1 ms grant 22 frames each
        // and the twentieth grants 23.
        FBacklog += ClockFrames(ms);
        Fill(FSystem.FInputPending);
    }

private:
    // A call of the stream: refused once closed or while the call is set to
    // fail; otherwise body runs under the system's lock, and what it made
    // pending is delivered after it succeeded.
    template <typename F>
    int Call(TTestAudioCall call, F body)
    {
        {
            std::lock_guard<std::recursive_mutex> lock(FSystem.FLock);
            if (const int refused = Refusal(call))
                return refused;
            if (const int result = body())
                return result;
        }
        // Must stay outside the lock's scope: DeliverInputs takes FDeliverLock before FLock, and
        // the opposite order could deadlock with another thread. A callback may also delete this
        // stream, so no member may be touched afterwards.
        FSystem.DeliverInputs();
        return aeOk;
    }

    // Only records the notice; the caller removes the buffer. Without a callback the buffer leaves
    // the queue unreported.
    void Done(const TTestRecordBuffer& q, TPendingCalls& pending)
    {
        if (FCallback)
            pending.push_back({FCallback, TAudioNotify::Done, q.Tag, q.Filled});
    }

    // Moves the frames taken in so far into the queued buffers; under the
    // system's lock.
    void Fill(TPendingCalls& pending)
    {
        if (!FStarted)
            return;
        const std::int64_t block = FFormat.BlockAlign();
        // Each pass either uses up the backlog or removes the front buffer, so the loop ends.
        while (FBacklog > 0 && !FQueue.empty()) {
            TTestRecordBuffer& q = FQueue.front();
            // Counted in whole frames: 10 bytes with 4-byte frames give room for 2. After those 8
            // bytes the remaining 2 can't hold a frame, so the buffer is done with Filled at 8.
            const std::int64_t room = (static_cast<std::int64_t>(q.Bytes) - q.Filled) / block;
            const std::int64_t frames = std::min(room, FBacklog);
            if (frames > 0) {
                FSystem.TakeInput(FDevice, q.Data + q.Filled, static_cast<qsizetype>(frames * block), FFormat);
                q.Filled += static_cast<std::uint32_t>(frames * block);
                FPosition += frames;
                FBacklog -= frames;
            }
            if (static_cast<std::int64_t>(q.Bytes) - q.Filled < block) {
                Done(q, pending);
                FQueue.pop_front();
            }
        }
    }

    TAudioInputCallback FCallback;
    bool FStarted = false;
    std::int64_t FBacklog = 0;  // frames taken in and not yet in a buffer
};

void TTestAudioSystem::SetInputDeviceCount(int count)
{
    std::lock_guard<std::recursive_mutex> lock(FLock);
    FInputDeviceCount = std::max(count, 0);
}

void TTestAudioSystem::SupplyInput(int deviceId, const QByteArray& bytes)
{
    std::lock_guard<std::recursive_mutex> lock(FLock);
    // The default device shares the supply of device 0; other negative ids are ignored.
    const int index = deviceId == AudioDefaultDevice ? 0 : deviceId;
    if (index < 0)
        return;
    const auto i = static_cast<std::size_t>(index);
    // Both vectors grow together, so an index valid in one is valid in the other. The device count
    // isn't consulted.
    if (FSupplied.size() <= i) {
        FSupplied.resize(i + 1);
        FSuppliedTaken.resize(i + 1, 0);
    }
    FSupplied[i].append(bytes);
}

void TTestAudioSystem::TakeInput(int deviceIndex, unsigned char* to, qsizetype bytes, const TAudioFormat& format)
{
    qsizetype taken = 0;
    const auto i = static_cast<std::size_t>(deviceIndex);
    if (i < FSupplied.size()) {
        // If 10 bytes were supplied and 8 are taken, a request for 4 copies 2 and leaves 2 for the
        // silence below.
        taken = std::min(FSupplied[i].size() - FSuppliedTaken[i], bytes);
        if (taken > 0) {
            std::memcpy(to, FSupplied[i].constData() + FSuppliedTaken[i], static_cast<std::size_t>(taken));
            // The read mark belongs to the device, not the stream: streams on one device share the
            // supply, and a reopened stream goes on where the last one ended.
            FSuppliedTaken[i] += taken;
        }
    }
    // Unsigned 8-bit samples rest at 0x80, the others at 0.
    if (taken < bytes)
        std::memset(to + taken, format.BitsPerSample == 8 ? 0x80 : 0, static_cast<std::size_t>(bytes - taken));
}

// Takes no lock and delivers nothing; finished buffers wait in FInputPending for DeliverInputs.
void TTestAudioSystem::AdvanceInputs(int ms)
{
    const std::vector<TInputStream*> streams = FInputStreams;
    for (TInputStream* s : streams)
        s->Advance(ms);
}

void TTestAudioSystem::DeliverInputs()
{
    // Held throughout, so one thread at a time delivers and the order is kept. It is recursive
    // because a callback may call a stream, which comes back here and delivers the rest first.
    std::lock_guard<std::recursive_mutex> delivering(FDeliverLock);
    for (;;) {
        TInputNotice notice;
        {
            std::lock_guard<std::recursive_mutex> lock(FLock);
            if (FInputNext >= FInputPending.size()) {
                FInputPending.clear();  // keeps its storage
                FInputNext = 0;
                return;
            }
            // Copied out and counted as delivered before the callback runs, since the callback may
            // add to or clear the vector.
            notice = FInputPending[FInputNext++];
        }
        notice.Callback(notice.Notify, notice.Tag, notice.Bytes);
    }
}

int TTestAudioSystem::OpenInputStreamCount() const
{
    std::lock_guard<std::recursive_mutex> lock(FLock);
    return static_cast<int>(FInputStreams.size());
}

int TTestAudioSystem::QueuedInputBuffers() const
{
    std::lock_guard<std::recursive_mutex> lock(FLock);
    return QueuedIn(FInputStreams);
}

TAudioFormat TTestAudioSystem::LastInputFormat() const
{
    std::lock_guard<std::recursive_mutex> lock(FLock);
    return FLastInputFormat;
}

int TTestAudioSystem::InputDeviceIndex(int deviceId) const
{
    return DeviceIndexOf(deviceId, FInputDeviceCount);
}

int TTestAudioSystem::InputDeviceCount()
{
    std::lock_guard<std::recursive_mutex> lock(FLock);
    return FInputDeviceCount;
}

int TTestAudioSystem::GetInputDeviceCaps(int deviceId, TAudioInputCaps& caps)
{
    {
        std::lock_guard<std::recursive_mutex> lock(FLock);
        if (const int result = DescribeDevice(FInputDeviceCount, InputDeviceIndex(deviceId), "Input", caps))
            return result;
    }
    // Reached only for an accepted device, after the lock's scope has ended; a refusal leaves caps
    // unchanged.
    caps.Formats = QueryInputStandardFormats(*this, deviceId);
    return aeOk;
}

int TTestAudioSystem::OpenInput(int deviceId, const TAudioFormat& format, bool queryOnly, TAudioInputCallback callback,
                                std::unique_ptr<TAudioInputStream>& stream)
{
    {
        std::lock_guard<std::recursive_mutex> lock(FLock);
        const int result = OpenStreamIn(
            FInputStreams, FInputDeviceCount, InputDeviceIndex(deviceId), format, queryOnly,
            [&](int index) { return std::make_unique<TInputStream>(*this, index, format, callback); }, stream,
            FLastInputFormat);
        // A query leaves here without a notice and with stream untouched.
        if (result != aeOk || queryOnly)
            return result;
        if (callback)
            FInputPending.push_back({std::move(callback), TAudioNotify::Opened, 0, 0});
    }
    // The caller's stream is already set by now, so the Opened callback can use it.
    DeliverInputs();
    return aeOk;
}
