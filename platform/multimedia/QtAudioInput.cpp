// The input side of the real back end: Qt's audio source (PulseAudio on
// Linux) in push mode. Each open stream runs a thread of its own, where the
// source lives; what the source delivers is copied into the queued buffers
// in order, and each buffer comes back done on that thread as soon as it is
// full. The sound server may hand over seconds at once (its latency can be
// far longer than asked for): what finds no queued buffer is kept for the
// buffers the owner queues again meanwhile.
//
// Qt's source waits at its start, without end, on a source the server holds
// suspended: each start first asks the server whether it lets the source
// record (SourceAnswers), and a source it holds is not started.

#include "QtAudioSystem.h"
#include "QtAudioStream.h"
#include "ServerDefaultInput.h"

#include <QtCore/QObject>
#include <QtCore/QThread>
#include <QtCore/QTimer>
#include <QtMultimedia/QAudioDevice>
#include <QtMultimedia/QAudioFormat>
#include <QtMultimedia/QAudioSource>
#include <QtMultimedia/QMediaDevices>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <vector>

namespace {

// How often the stream's thread looks for recorded data besides the
// source's own signal.
constexpr int InputPumpMs = 10;
// How much of the recording is kept at most while the owner has no buffer
// queued; beyond it the sound stays with the source.
constexpr int InputKeepSeconds = 10;
// The blocks the sound server hands the recording over in (the source's
// buffer): PipeWire hands over whole blocks only, and the block being filled
// when the recording stops never arrives.
constexpr int InputBlockMs = 10;
// How long a stop waits at most for the block being filled (and what the
// server still had on its way): a busy server hands it over a little later.
constexpr int StopWaitMs = 3 * InputBlockMs;
// How long a start waits for the server to let the source record; within
// the wait for a call's answer.
constexpr int SourceAnswerMs = AnswerWaitMs * 3 / 4;

class TQtInputStream : public TAudioInputStream, public TQtStreamThread {
public:
    TQtInputStream(std::shared_ptr<TQtLiveStreams> live, const QAudioDevice& device, const TAudioFormat& format,
                   TAudioInputCallback callback)
        : TQtStreamThread(std::move(live), aeInputNoAnswer),
          FDevice(device),
          FFormat(format),
          FCallback(std::move(callback)),
          FRecord(format.BlockAlign(),
                  static_cast<std::int64_t>(format.BlockAlign()) * format.SampleRate * InputKeepSeconds)
    {
    }

    // Closes without notifications: the owner may be gone already.
    ~TQtInputStream() override { CloseSilently(); }

    // Starts the thread and makes the source (not yet recording).
    int Open()
    {
        return OpenOnThread(QStringLiteral("AudioInput"), [this]() -> int {
            const QAudioFormat format = ToQtAudioFormat(FFormat);
            FSource = new QAudioSource(FDevice, format, FContext);
            FSource->setBufferSize(static_cast<qsizetype>(format.bytesForDuration(InputBlockMs * 1000)));
            if (FSource->error() != QAudio::NoError)
                return aeNotEnabled;
            FTimer = MakePumpTimer(InputPumpMs);
            return aeOk;
        });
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

    int Start() override
    {
        return CallDriver(
            [this]() -> int {
                if (FIo)
                    return aeOk;
                // Qt's start would wait without end on a source the server holds.
                switch (SourceAnswers(FDevice.id(), FFormat, SourceAnswerMs)) {
                case TSourceAnswer::Records: break;
                case TSourceAnswer::Held: return aeInputNoAnswer;
                case TSourceAnswer::Failed: return aeNotEnabled;
                }
                FIo = FSource->start();
                if (!FIo || FSource->error() != QAudio::NoError) {
                    FIo = nullptr;
                    return aeNotEnabled;
                }
                QObject::connect(FIo, &QIODevice::readyRead, FContext, [this] { PumpGuarded(); });
                FTimer->start();
                FRunning.store(true);
                return aeOk;
            },
            true);
    }

    int Stop() override
    {
        WaitForTheBlockBeingFilled();
        return CallDriver([this]() -> int {
            if (FIo) {
                Pump();  // what the source holds so far (reported there)
                Halt();
            }
            // What is still kept waits for the buffers of a restart.
            TDone done;
            bool filled = false;
            {
                std::lock_guard<std::mutex> lock(FLock);
                filled = FRecord.TakeFilled(done);
            }
            if (filled)
                Report(done);
            return aeOk;
        });
    }

    int Reset() override
    {
        const int result = CallDriver([this]() -> int {
            Halt();
            HandEveryBufferBack(FDoneScratch);
            return aeOk;
        });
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

    void ReleaseOnThread() override
    {
        Halt();
        FSource = nullptr;  // goes with the context
        FTimer = nullptr;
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

    // Before a stop: until what the source recorded has grown by a block
    // (StopWaitMs at most), so that the recording holds its sound up to the
    // stop. The stream's thread goes on taking it meanwhile.
    void WaitForTheBlockBeingFilled()
    {
        if (!FRunning.load() || Silent() || QThread::currentThread() == DriverThread())
            return;
        const std::int64_t block =
            static_cast<std::int64_t>(FFormat.BlockAlign()) * FFormat.SampleRate * InputBlockMs / 1000;
        std::unique_lock<std::mutex> lock(FLock);
        const std::int64_t from = FRecord.Recorded();
        FMoved.wait_for(lock, std::chrono::milliseconds(StopWaitMs),
                        [&] { return FRecord.Recorded() >= from + block || !FRunning.load(); });
    }

    // On the stream's thread: the source stops recording.
    void Halt()
    {
        {
            // Under the lock, so that a stop's wait cannot miss it.
            std::lock_guard<std::mutex> lock(FLock);
            FRunning.store(false);
        }
        FMoved.notify_all();
        if (FTimer)
            FTimer->stop();
        if (FSource && FIo)
            FSource->stop();
        FIo = nullptr;
    }

    // Outside the lock: the owner may queue the buffer again meanwhile.
    void Report(const TDone& done)
    {
        if (FCallback)
            ToOwner([&] { FCallback(TAudioNotify::Done, done.Tag, done.Bytes); });
    }

    // On the stream's thread: moves what the source recorded (and what was
    // kept of it) into the queued buffers; each full buffer comes back done
    // at once, so that the ring is queued again while a burst is still
    // being taken. What finds no buffer is kept.
    void Pump() override
    {
        if (!FIo)
            return;
        const std::int64_t block = FFormat.BlockAlign();
        const auto read = [this](char* to, std::int64_t bytes) -> std::int64_t { return FIo->read(to, bytes); };
        for (;;) {
            TDone done;
            bool finished = false;
            bool moved = false;
            {
                std::lock_guard<std::mutex> lock(FLock);
                moved = FRecord.Step(read, done, finished);
                FFrames.store(FRecord.Delivered() / block);
            }
            if (moved)
                FMoved.notify_all();
            if (finished)
                Report(done);
            if (!moved)
                break;
        }
    }

    QAudioDevice FDevice;
    TAudioFormat FFormat;
    TAudioInputCallback FCallback;

    QAudioSource* FSource = nullptr;  // owned by the context
    QIODevice* FIo = nullptr;     // set while recording
    QTimer* FTimer = nullptr;

    std::vector<TDone> FDoneScratch;  // stream thread: the buffers a reset hands back, storage reused
    std::mutex FLock;  // guards FRecord
    std::condition_variable FMoved;  // the recording moved on, or stopped
    std::atomic<bool> FRunning{false};  // the source records (set on the stream's thread)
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
    int Reset() override { return Stream().Reset(); }
    int GetPosition(std::int64_t& samples) override { return Stream().GetPosition(samples); }
    int Close() override { return Stream().Close(); }
};

}  // namespace

int TQtMultimediaAudioSystem::InputDeviceCount()
{
    return static_cast<int>(QMediaDevices::audioInputs().size());
}

int TQtMultimediaAudioSystem::GetInputDeviceCaps(int deviceId, TAudioInputCaps& caps)
{
    QAudioDevice device;
    if (const int result = FindDevice(true, deviceId, device))
        return result;
    DescribeQtAudioDevice(device, caps);
    // The formats of the device found, without asking the server for its default again.
    const qsizetype listed = deviceId == AudioDefaultDevice ? QMediaDevices::audioInputs().indexOf(device) : -1;
    caps.Formats = QueryInputStandardFormats(*this, listed >= 0 ? static_cast<int>(listed) : deviceId);
    return aeOk;
}

int TQtMultimediaAudioSystem::OpenInput(int deviceId, const TAudioFormat& format, bool queryOnly, TAudioInputCallback callback,
                              std::unique_ptr<TAudioInputStream>& stream)
{
    QAudioDevice device;
    if (const int result = FindDeviceFor(true, deviceId, format, device))
        return result;
    if (queryOnly)
        return aeOk;
    FLive->EndLeft();
    auto s = std::make_unique<TQtInputStream>(FLive, device, format, callback);
    if (const int result = s->Open(); result != aeOk) {
        TQtStreamThread::LetGo(std::move(s));
        return result;
    }
    stream = std::make_unique<TQtInputHandle>(std::move(s));
    if (callback)
        callback(TAudioNotify::Opened, 0, 0);
    return aeOk;
}
