/*
 * Plays the output side of an audio system in memory: streams queue buffers, and advancing a
 * virtual clock moves their bytes into a record kept per device. Calls that cause notifications
 * collect them in a local list under the system's lock and run them once it is released, so that a
 * callback may call back into the system. Volumes and records belong to the device, not to the
 * stream, and remain when a stream closes. A separate mutex and condition variable let a test park
 * a thread inside a call before it takes the main lock.
 */
#include "TestAudioDevice.h"
#include "TestAudioStream.h"

#include <algorithm>
#include <chrono>
#include <deque>

namespace {
struct TPending {
    TAudioCallback Callback;
    TAudioNotify Notify;
    std::uintptr_t Tag;
};

// To be called after FLock is released. The list is local to the caller, so a callback that
// advances the clock or resets a stream fills another list and cannot disturb this loop.
void Deliver(std::vector<TPending>& pending)
{
    for (TPending& p : pending)
        if (p.Callback)
            p.Callback(p.Notify, p.Tag);
    pending.clear();
}
}  // namespace

// A buffer queued on an output stream.
struct TTestPlayBuffer {
    // Not a copy: the writer's memory must stay valid until the buffer comes back done or the
    // stream is closed.
    const unsigned char* Data;
    std::uint32_t Bytes;
    // Bytes the clock has taken so far, at most Bytes; when the two are equal the buffer is
    // finished.
    std::uint32_t Played;
    std::uintptr_t Tag;
};

// Has no lock of its own: queue, position and flags are guarded by the system's FLock.
class TTestAudioSystem::TStream : public TAudioOutputStream,
                                  public TStreamCore<TStream, std::deque<TTestPlayBuffer>> {
public:
    TStream(TTestAudioSystem& system, int deviceIndex, const TAudioFormat& format, TAudioCallback callback)
        : TStreamCore(system, system.FStreams, deviceIndex, format), FCallback(std::move(callback))
    {
    }

    // Closes without notifications: the owner may be gone already.
    ~TStream() override { CloseSilently(); }

    int Write(const void* data, std::uint32_t bytes, std::uintptr_t tag) override
    {
        FSystem.HoldPoint(TTestAudioCall::Write);
        std::lock_guard<std::recursive_mutex> lock(FSystem.FLock);
        if (const int refused = Refusal(TTestAudioCall::Write))
            return refused;
        // Null is accepted with zero bytes. Such a buffer plays nothing and comes back done once
        // it reaches the front of a running stream.
        if (!data && bytes > 0)
            return aeInvalidParam;
        FQueue.push_back({static_cast<const unsigned char*>(data), bytes, 0, tag});
        return aeOk;
    }

    int Pause() override { return SetPaused(TTestAudioCall::Pause, true); }

    int Restart() override { return SetPaused(TTestAudioCall::Restart, false); }

    int Reset() override
    {
        FSystem.HoldPoint(TTestAudioCall::Reset);
        std::vector<TPending> pending;
        {
            std::lock_guard<std::recursive_mutex> lock(FSystem.FLock);
            if (const int refused = Refusal(TTestAudioCall::Reset))
                return refused;
            // Buffers that were played in part or not at all come back as Done too, so that the
            // owner can reclaim each of them.
            for (const TTestPlayBuffer& q : FQueue)
                pending.push_back({FCallback, TAudioNotify::Done, q.Tag});
            FQueue.clear();
            ClearPosition();
        }
        Deliver(pending);
        return aeOk;
    }

    int GetPosition(std::int64_t& samples) override
    {
        FSystem.HoldPoint(TTestAudioCall::GetPosition);
        int step = 0;
        {
            std::lock_guard<std::recursive_mutex> lock(FSystem.FLock);
            // A closed stream must not move the clock, because that would play the other open
            // streams as well.
            step = FClosed ? 0 : FSystem.FAdvanceOnPosition;
        }
        if (step > 0)
            FSystem.AdvanceMs(step);  // delivers its notifications outside the lock
        // Read after the step, so the answer already includes it.
        return ReadPosition(samples);
    }

    int SetVolume(TAudioVolume volume) override
    {
        std::lock_guard<std::recursive_mutex> lock(FSystem.FLock);
        if (FClosed)
            return aeInvalidHandle;
        // Stored for the device: the change also affects other streams open on it and outlasts
        // this one.
        FSystem.FVolumes[static_cast<std::size_t>(FDevice)] = volume;
        return aeOk;
    }

    int GetVolume(TAudioVolume& volume) override
    {
        std::lock_guard<std::recursive_mutex> lock(FSystem.FLock);
        if (FClosed)
            return aeInvalidHandle;
        volume = FSystem.FVolumes[static_cast<std::size_t>(FDevice)];
        return aeOk;
    }

    int Close() override
    {
        FSystem.HoldPoint(TTestAudioCall::Close);
        std::vector<TPending> pending;
        {
            std::lock_guard<std::recursive_mutex> lock(FSystem.FLock);
            if (const int refused = Refusal(TTestAudioCall::Close))
                return refused;
            // A close that is refused sends no Closed notice and hands its code to the caller.
            if (const int result = CloseWhenIdle())
                return result;
            pending.push_back({FCallback, TAudioNotify::Closed, 0});
        }
        Deliver(pending);
        return aeOk;
    }

    // Plays ms milliseconds of the queue; under the system's lock.
    void Advance(int ms, std::vector<TPending>& pending)
    {
        if (FClosed || FPaused)
            return;
        std::int64_t frames = ClockFrames(ms);
        const std::int64_t block = FFormat.BlockAlign();
        // With 4-byte frames, 10 frames to play and buffers of 24 and 40 bytes queued, the first
        // gives 24 bytes (6 frames) and comes back done. The 4 frames left take 16 bytes of the
        // second, which stays in front with Played at 16.
        while (!FQueue.empty()) {
            TTestPlayBuffer& q = FQueue.front();
            const std::int64_t left = static_cast<std::int64_t>(q.Bytes) - q.Played;
            const std::int64_t take = std::min<std::int64_t>(left, frames * block);
            if (take > 0) {
                // A copy, because the volume is applied in place and the writer's data must stay
                // as it was.
                QByteArray chunk(reinterpret_cast<const char*>(q.Data) + q.Played, static_cast<qsizetype>(take));
                ApplyAudioVolume(chunk.data(), static_cast<std::uint32_t>(chunk.size()), FFormat,
                                 FSystem.FVolumes[static_cast<std::size_t>(FDevice)]);
                FSystem.FPlayed[static_cast<std::size_t>(FDevice)].append(chunk);
                q.Played += static_cast<std::uint32_t>(take);
                FPosition += take / block;
                frames -= take / block;
            }
            // The time ran out inside this buffer, so the next advance goes on from Played. When
            // the queue runs dry instead, the frames left over are dropped and the position does
            // not count them.
            if (q.Played < q.Bytes)
                break;
            pending.push_back({FCallback, TAudioNotify::Done, q.Tag});
            FQueue.pop_front();
        }
    }

    bool Paused() const { return FPaused; }

private:
    // Pausing twice or restarting a running stream is no error. Only the flag changes; the queue
    // stays, and Advance passes the stream over while the flag is set.
    int SetPaused(TTestAudioCall call, bool paused)
    {
        FSystem.HoldPoint(call);
        std::lock_guard<std::recursive_mutex> lock(FSystem.FLock);
        if (const int refused = Refusal(call))
            return refused;
        FPaused = paused;
        return aeOk;
    }

    TAudioCallback FCallback;
    bool FPaused = false;
};

TTestAudioSystem::TTestAudioSystem(int deviceCount) : FDeviceCount(std::max(deviceCount, 0))
{
    FPlayed.resize(static_cast<std::size_t>(FDeviceCount));
    FVolumes.resize(static_cast<std::size_t>(FDeviceCount));
}

TTestAudioSystem::~TTestAudioSystem() = default;

void TTestAudioSystem::SetDeviceCount(int count)
{
    std::lock_guard<std::recursive_mutex> lock(FLock);
    FDeviceCount = std::max(count, 0);
    // The lists grow but never shrink: a stream still open on a device taken away keeps a valid
    // index, and the device's record and volume are there again if the count goes back up.
    if (FPlayed.size() < static_cast<std::size_t>(FDeviceCount)) {
        FPlayed.resize(static_cast<std::size_t>(FDeviceCount));
        FVolumes.resize(static_cast<std::size_t>(FDeviceCount));
    }
}

void TTestAudioSystem::SetRefuseFormats(bool refuse)
{
    std::lock_guard<std::recursive_mutex> lock(FLock);
    FRefuseFormats = refuse;
}

void TTestAudioSystem::SetFault(TTestAudioCall call, int code)
{
    std::lock_guard<std::recursive_mutex> lock(FLock);
    // The enum value is the index, so a further kind of call needs a longer FFaults.
    FFaults[static_cast<int>(call)] = code;
}

// Formats are accepted again too. A hold, the clock step of GetPosition and the device count stay
// as set.
void TTestAudioSystem::ClearFaults()
{
    std::lock_guard<std::recursive_mutex> lock(FLock);
    std::fill(std::begin(FFaults), std::end(FFaults), 0);
    FRefuseFormats = false;
}

int TTestAudioSystem::Fault(TTestAudioCall call) const
{
    return FFaults[static_cast<int>(call)];
}

void TTestAudioSystem::HoldNextCall(TTestAudioCall call)
{
    std::lock_guard<std::mutex> lock(FHoldLock);
    // There is one slot: a second request replaces one that has not been reached yet.
    FHoldCall = static_cast<int>(call);
    FHoldReleased = false;
}

bool TTestAudioSystem::WaitUntilHeld(int timeoutMs)
{
    std::unique_lock<std::mutex> lock(FHoldLock);
    // The condition is tested before the first wait, so a thread that was parked earlier is
    // noticed at once.
    return FHoldChanged.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return FHeld; });
}

void TTestAudioSystem::ReleaseHold()
{
    std::lock_guard<std::mutex> lock(FHoldLock);
    FHoldCall = -1;
    // Set only when a thread is parked to use it up; emptying the slot above is enough for a hold
    // not yet reached.
    if (FHeld)
        FHoldReleased = true;
    FHoldChanged.notify_all();
}

void TTestAudioSystem::HoldPoint(TTestAudioCall call)
{
    // With a mutex apart from FLock, the other threads can go on using the system while one is
    // parked here.
    std::unique_lock<std::mutex> lock(FHoldLock);
    if (FHoldCall != static_cast<int>(call))
        return;
    FHoldCall = -1;  // the next call only
    FHeld = true;
    FHoldChanged.notify_all();
    // The wait gives up FHoldLock while it sleeps, which is what lets ReleaseHold in. Afterwards
    // both flags are reset for the next hold.
    FHoldChanged.wait(lock, [this] { return FHoldReleased; });
    FHeld = false;
    FHoldReleased = false;
    FHoldChanged.notify_all();
}

int TTestAudioSystem::DeviceIndexOf(int deviceId, int count)
{
    // Comes first so that the default device is not found either when there are none. With two
    // devices, 0 and 1 stand for themselves, the default gives 0, and 2 gives -1.
    if (count == 0)
        return -1;
    if (deviceId == AudioDefaultDevice)
        return 0;
    if (deviceId < 0 || deviceId >= count)
        return -1;
    return deviceId;
}

int TTestAudioSystem::DeviceIndex(int deviceId) const
{
    return DeviceIndexOf(deviceId, FDeviceCount);
}

int TTestAudioSystem::CheckDevice(int count, int index)
{
    // Has to come before the index test: without devices the index is -1 as well, and the answer
    // would be aeBadDeviceId.
    if (count == 0)
        return aeNoDriver;
    if (index < 0)
        return aeBadDeviceId;
    return aeOk;
}

int TTestAudioSystem::CheckOpen(int count, int index, const TAudioFormat& format) const
{
    if (const int result = CheckDevice(count, index))
        return result;
    if (FRefuseFormats || !format.IsValid())
        return aeBadFormat;
    return aeOk;
}

void TTestAudioSystem::SetAdvanceOnPosition(int ms)
{
    std::lock_guard<std::recursive_mutex> lock(FLock);
    // A negative step counts as 0, which turns the stepping off.
    FAdvanceOnPosition = std::max(ms, 0);
}

void TTestAudioSystem::AdvanceMs(int ms)
{
    // Every stream moves by the same step before any callback runs, so callbacks find the whole
    // system at the new time. What they write is played from the next advance on.
    std::vector<TPending> pending;
    {
        std::lock_guard<std::recursive_mutex> lock(FLock);
        const std::vector<TStream*> streams = FStreams;
        for (TStream* s : streams)
            s->Advance(ms, pending);
        AdvanceInputs(ms);
    }
    // Output notifications run before those of the inputs.
    Deliver(pending);
    DeliverInputs();
}

QByteArray TTestAudioSystem::Played(int deviceId) const
{
    std::lock_guard<std::recursive_mutex> lock(FLock);
    const int index = DeviceIndex(deviceId);
    // An unknown device gives an empty array, just like one that has played nothing.
    return index < 0 ? QByteArray() : FPlayed[static_cast<std::size_t>(index)];
}

void TTestAudioSystem::ClearPlayed()
{
    std::lock_guard<std::recursive_mutex> lock(FLock);
    for (QByteArray& played : FPlayed)
        played.clear();
}

int TTestAudioSystem::OpenStreamCount() const
{
    std::lock_guard<std::recursive_mutex> lock(FLock);
    return static_cast<int>(FStreams.size());
}

int TTestAudioSystem::QueuedBuffers() const
{
    std::lock_guard<std::recursive_mutex> lock(FLock);
    return QueuedIn(FStreams);
}

bool TTestAudioSystem::AnyPaused() const
{
    std::lock_guard<std::recursive_mutex> lock(FLock);
    return std::any_of(FStreams.begin(), FStreams.end(), [](const TStream* s) { return s->Paused(); });
}

TAudioFormat TTestAudioSystem::LastFormat() const
{
    std::lock_guard<std::recursive_mutex> lock(FLock);
    return FLastFormat;
}

int TTestAudioSystem::OutputDeviceCount()
{
    std::lock_guard<std::recursive_mutex> lock(FLock);
    return FDeviceCount;
}

int TTestAudioSystem::GetOutputDeviceCaps(int deviceId, TAudioDeviceCaps& caps)
{
    std::lock_guard<std::recursive_mutex> lock(FLock);
    return DescribeDevice(FDeviceCount, DeviceIndex(deviceId), "Output", caps);
}

int TTestAudioSystem::OpenOutput(int deviceId, const TAudioFormat& format, bool queryOnly, TAudioCallback callback,
                                 std::unique_ptr<TAudioOutputStream>& stream)
{
    std::vector<TPending> pending;
    {
        std::lock_guard<std::recursive_mutex> lock(FLock);
        // The new stream takes a copy of the callback, which leaves the original free to be moved
        // into the Opened notice below.
        const int result = OpenStreamIn(
            FStreams, FDeviceCount, DeviceIndex(deviceId), format, queryOnly,
            [&](int index) { return std::make_unique<TStream>(*this, index, format, callback); }, stream, FLastFormat);
        // A query that succeeds ends here as well, without an Opened notice.
        if (result != aeOk || queryOnly)
            return result;
        pending.push_back({std::move(callback), TAudioNotify::Opened, 0});
    }
    Deliver(pending);
    return aeOk;
}

int TTestAudioSystem::GetOutputVolume(int deviceId, TAudioVolume& volume)
{
    std::lock_guard<std::recursive_mutex> lock(FLock);
    const int index = DeviceIndex(deviceId);
    // The index is negative both without devices and for an unknown id; the count tells the two
    // apart.
    if (index < 0)
        return FDeviceCount == 0 ? aeNoDriver : aeBadDeviceId;
    volume = FVolumes[static_cast<std::size_t>(index)];
    return aeOk;
}

int TTestAudioSystem::SetOutputVolume(int deviceId, TAudioVolume volume)
{
    std::lock_guard<std::recursive_mutex> lock(FLock);
    const int index = DeviceIndex(deviceId);
    if (index < 0)
        return FDeviceCount == 0 ? aeNoDriver : aeBadDeviceId;
    // Streams look the volume up as they play, so buffers already queued but not yet played are
    // affected too.
    FVolumes[static_cast<std::size_t>(index)] = volume;
    return aeOk;
}
