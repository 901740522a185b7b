#include "QtAudioSystem.h"
#include "QtAudioStream.h"
#include "ServerDefaultInput.h"
#include "ServerDefaultOutput.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QObject>
#include <QtCore/QTimer>
#include <QtMultimedia/QAudioDevice>
#include <QtMultimedia/QAudioFormat>
#include <QtMultimedia/QAudioSink>
#include <QtMultimedia/QMediaDevices>

#include <algorithm>
#include <atomic>
#include <deque>
#include <utility>
#include <vector>

namespace {

// How far the stream writes ahead of its steady clock.
constexpr int LeadMs = AudioOutputBufferUs / 1000;
// How often the stream's thread feeds the sink, asks the sound server what
// it has played and hands back the buffers heard. The position does not wait
// for it: it is worked out when asked, from the last answer. A write ahead of
// LeadMs outlasts several of these periods, and a buffer queued while the
// sink wants data is fed at once.
constexpr int PumpMs = 20;
// How far the position may run on past the server's last answer while the
// stream's thread is late: the position never gets far ahead of what is heard.
constexpr std::int64_t GuessNs = 2 * PumpMs * 1000000LL;
// How long the server's time may stand still while it holds sound of the
// stream before the stream counts as held by the server and fails: a server
// that has stopped playing it (a sink held suspended) must not hold the
// player for ever. Meanwhile the position waits with what the server plays.
// Above the latency of any sink (a null sink renders up to 2 s ahead).
constexpr std::int64_t ServerSilentNs = 4000 * 1000000LL;
// Bytes written to the sink in one call at most.
constexpr qint64 ChunkBytes = 16384;

class TQtOutputStream : public TAudioOutputStream, public TQtStreamThread {
public:
    // followsDefault: the stream plays on the system's default output,
    // asked anew at each start of its sink.
    TQtOutputStream(std::shared_ptr<TQtOutputVolumes> volumes, std::shared_ptr<TQtLiveStreams> live,
                    const QAudioDevice& device, bool followsDefault, const TAudioFormat& format,
                    TAudioCallback callback)
        : TQtStreamThread(std::move(live), aeOutputNoAnswer), FVolumes(std::move(volumes)), FDevice(device),
          FDeviceKey(device.id()), FFollowsDefault(followsDefault), FFormat(format), FCallback(std::move(callback))
    {
    }

    // Closes without notifications: the owner may be gone already.
    ~TQtOutputStream() override { CloseSilently(); }

    // Starts the thread and the sink; aeOk or the failure.
    int Start()
    {
        return OpenOnThread(QStringLiteral("AudioOutput"), [this]() -> int {
            FSink = new QAudioSink(FDevice, ToQtAudioFormat(FFormat), FContext);
            StartSink();
            if (!FIo || FSink->error() != QAudio::NoError)
                return aeNotEnabled;
            FTimer = MakePumpTimer(PumpMs);
            FTimer->start();
            {
                std::lock_guard<std::mutex> lock(FClockLock);
                FClock.start();
            }
            return aeOk;
        });
    }

    int Write(const void* data, std::uint32_t bytes, std::uintptr_t tag) override
    {
        return WhileOpen([&]() -> int {
            if (FLost.load())
                return aeOutputNoAnswer;
            if (!data && bytes > 0)
                return aeInvalidParam;
            // The sink takes whole sample frames only: a trailing partial frame is left out.
            const std::uint32_t whole = bytes - bytes % static_cast<std::uint32_t>(FFormat.BlockAlign());
            bool wanted;
            {
                std::lock_guard<std::mutex> lock(FLock);
                FQueue.push_back({static_cast<const char*>(data), whole, 0, -1, tag});
                wanted = std::exchange(FWantsData, false);
            }
            // A sink that wants data is fed at once; else the next pump feeds it.
            if (wanted)
                PostToDriver([this] { Pump(); });
            return aeOk;
        });
    }

    int Pause() override
    {
        if (FLost.load() && !FClosed.load())
            return aeOutputNoAnswer;
        return CallDriver([this]() -> int {
            if (FLost.load())
                return aeOutputNoAnswer;
            if (!FPaused.load()) {
                Pump();
                if (FLost.load())
                    return aeOutputNoAnswer;
                {
                    // The clocks up to now, and held from here on: the
                    // position never steps back.
                    std::lock_guard<std::mutex> lock(FClockLock);
                    AdvanceClock();
                    FollowServer();
                    FPaused.store(true);
                }
                FSink->suspend();
            }
            return aeOk;
        });
    }

    int Restart() override
    {
        if (FLost.load() && !FClosed.load())
            return aeOutputNoAnswer;
        return CallDriver([this]() -> int {
            if (FLost.load())
                return aeOutputNoAnswer;
            if (FPaused.load()) {
                FSink->resume();
                {
                    std::lock_guard<std::mutex> lock(FClockLock);
                    FPaused.store(false);
                    FLastTick = FClock.nsecsElapsed();
                    FHeardTick = FLastTick;
                }
                Pump();
            }
            return aeOk;
        });
    }

    int Reset() override
    {
        const int result = FLost.load() && !FClosed.load() ? aeOutputNoAnswer : CallDriver([this] {
            return FLost.load() ? aeOutputNoAnswer : ResetOnThread();
        });
        // The server holds the stream's thread (or has let the stream go):
        // the buffers come back all the same, before the reset returns.
        if (result == aeOutputNoAnswer)
            HandEveryBufferBack();
        return result;
    }

    int GetPosition(std::int64_t& samples) override
    {
        if (FClosed.load())
            return aeInvalidHandle;
        if (FLost.load())
            return aeOutputNoAnswer;
        samples = PlayedNow();
        return aeOk;
    }

    int SetVolume(TAudioVolume volume) override
    {
        return WhileOpen([&]() -> int {
            FVolumes->Set(DeviceKey(), volume);
            return aeOk;
        });
    }

    int GetVolume(TAudioVolume& volume) override
    {
        return WhileOpen([&]() -> int {
            volume = FVolumes->Of(DeviceKey());
            return aeOk;
        });
    }

    int Close() override
    {
        const int result = CloseWhenIdle(FLock, FQueue);
        if (result == aeOk)
            FCallback(TAudioNotify::Closed, 0);
        return result;
    }

private:
    struct TQueued {
        const char* Data;
        std::uint32_t Bytes;
        std::uint32_t Written;   // bytes handed to the sink
        std::int64_t StreamEnd;  // stream offset of the buffer's end once all written, else -1
        std::uintptr_t Tag;
    };

    // On the stream's thread: the reset.
    int ResetOnThread()
    {
        int result = aeOk;
        // A new sink stream drops what the old one still held and counts
        // from 0. Whatever the server still had to answer for the old one
        // is answered before the new one is ready. A stream of the default
        // output goes to the one the system has now.
        FSink->stop();
        if (FFollowsDefault)
            MoveToDefault();
        StartSink();
        if (!FIo || FSink->error() != QAudio::NoError) {
            result = aeError;
        } else {
            FSinkFed = false;
            if (FPaused.load())
                FSink->suspend();
        }
        {
            std::lock_guard<std::mutex> clock(FClockLock);
            FWritten = 0;
            FClockNs = 0;
            FHeardNs = 0;
            FServerNs = 0;
            FServerStillNs = 0;
            FShownFrames = 0;
            FLastTick = FClock.nsecsElapsed();
            FHeardTick = FLastTick;
        }
        HandEveryBufferBack();
        return result;
    }

    // Every queued buffer back, in order (on any thread).
    void HandEveryBufferBack()
    {
        std::vector<std::uintptr_t> done;
        {
            std::lock_guard<std::mutex> lock(FLock);
            for (const TQueued& q : FQueue)
                done.push_back(q.Tag);
            FQueue.clear();
            FWantsData = true;
        }
        for (std::uintptr_t tag : done)
            ToOwner([&] { FCallback(TAudioNotify::Done, tag); });
    }

    // On the stream's thread, the sink stopped: the sink goes to the
    // system's default output when that is another one.
    void MoveToDefault()
    {
        if (QMediaDevices::audioOutputs().size() <= 1)
            return;
        const QAudioDevice device = ServerDefaultAudioOutput();
        if (device.isNull() || device.id() == FDevice.id() || !device.isFormatSupported(ToQtAudioFormat(FFormat)))
            return;
        StopForDeletion();
        delete FSink;
        FSink = new QAudioSink(device, ToQtAudioFormat(FFormat), FContext);
        FDevice = device;
        std::lock_guard<std::mutex> lock(FLock);
        FDeviceKey = device.id();
    }

    // The device's id, as the volumes are kept by (any thread).
    QByteArray DeviceKey()
    {
        std::lock_guard<std::mutex> lock(FLock);
        return FDeviceKey;
    }

    // On the stream's thread: whether the sink has stopped by itself (Qt
    // stops it, and deletes its device, when the server's connection dies)
    // or has failed.
    bool SinkLost() const
    {
        if (!FIo)
            return false;
        const QAudio::Error error = FSink->error();
        return FSink->state() == QAudio::StoppedState || (error != QAudio::NoError && error != QAudio::UnderrunError);
    }

    // On the stream's thread: the server has let the stream go (it went
    // away) or holds it: nothing more goes to the sink, whose device may be
    // gone already, and nothing more is asked of it; every buffer comes back,
    // and every later call answers that the output does not answer.
    void Lose()
    {
        FLost.store(true);
        FIo = nullptr;
        if (FTimer)
            FTimer->stop();
        HandEveryBufferBack();
    }

    // On the stream's thread, after a call that came too late: nothing more
    // is played.
    void Quieten() override
    {
        if (FTimer)
            FTimer->stop();
        if (FSink && FIo)
            FSink->suspend();
        FIo = nullptr;
    }

    void DropOwnerBuffers() override
    {
        std::lock_guard<std::mutex> lock(FLock);
        FQueue.clear();
    }

    // On the stream's thread: starts the sink (a new stream of the sound
    // server) asking for a buffer of 100 ms. Asked anew each time: the sink
    // otherwise asks for three quarters of what it got the time before, and
    // after some stops for next to nothing.
    void StartSink()
    {
        FSink->setBufferSize(static_cast<qsizetype>(ToQtAudioFormat(FFormat).bytesForDuration(AudioOutputBufferUs)));
        FIo = FSink->start();
    }

    // On the stream's thread: stops the sink and the timer before they go
    // with the context (calls still posted to it go too).
    void ReleaseOnThread() override
    {
        if (FTimer)
            FTimer->stop();
        if (FSink)
            StopForDeletion();
        FSink = nullptr;
        FTimer = nullptr;
        FIo = nullptr;
    }

    // On the stream's thread: stops the sink so that it can be deleted. When
    // a sound server stream runs dry, the sink asks the server, from the
    // server connection's own thread, to drain it and keeps itself as the
    // reply's receiver; stopping it does not withdraw that request, and a
    // reply arriving after the deletion would land in freed memory. The
    // server answers in order, so once a stream opened after the stop is
    // ready, every earlier reply has been handled. A stream that never
    // received data cannot run dry: nothing is outstanding for it.
    void StopForDeletion()
    {
        if (FLost.load()) {
            // Nothing is asked of a sink the server let go of or holds: it is
            // kept, as it is, until the process ends.
            FSink->setParent(nullptr);
            FSink = nullptr;
            FIo = nullptr;
            return;
        }
        FSink->stop();
        if (!FSinkFed)
            return;
        StartSink();
        const bool fenced = FIo && FSink->error() == QAudio::NoError;
        FSink->stop();
        FIo = nullptr;
        FSinkFed = false;
        if (!fenced) {
            // No answered stream to wait for: the sink is kept, stopped,
            // until the process ends rather than risk the late reply.
            FSink->setParent(nullptr);
            FSink = nullptr;
        }
    }

    // On the stream's thread: follow the clock and what the server has
    // played, hand back the buffers heard to their end, and write ahead of
    // the clock.
    void Pump() override
    {
        if (!FSink || FLost.load())
            return;
        if (SinkLost()) {
            Lose();
            return;
        }
        const std::int64_t block = FFormat.BlockAlign();
        std::int64_t clock;
        std::int64_t heard;
        bool held = false;
        {
            std::lock_guard<std::mutex> lock(FClockLock);
            AdvanceClock();
            if (!FPaused.load())
                held = !FollowServer();
            clock = std::min<std::int64_t>(FramesOf(FClockNs), FWritten / block);
            heard = std::min<std::int64_t>(FramesOf(FHeardNs), FWritten / block);
        }
        const std::int64_t heardBytes = heard * block;
        std::vector<std::uintptr_t> done;
        {
            std::lock_guard<std::mutex> lock(FLock);
            while (!FQueue.empty()) {
                const TQueued& q = FQueue.front();
                if (q.Written < q.Bytes || q.StreamEnd > heardBytes)
                    break;
                done.push_back(q.Tag);
                FQueue.pop_front();
            }
        }
        if (!FPaused.load() && FIo)
            Feed(clock * block);
        for (std::uintptr_t tag : done)
            ToOwner([&] { FCallback(TAudioNotify::Done, tag); });
        if (held)
            Lose();
    }

    void Feed(std::int64_t playedBytes)
    {
        const std::int64_t lead = static_cast<std::int64_t>(FFormat.SampleRate) * FFormat.BlockAlign() * LeadMs / 1000;
        const TAudioVolume volume = FVolumes->Of(FDevice.id());
        std::lock_guard<std::mutex> lock(FLock);
        for (TQueued& q : FQueue) {
            while (q.Written < q.Bytes && FWritten - playedBytes < lead) {
                const qint64 want = std::min<qint64>(ChunkBytes, q.Bytes - q.Written);
                const char* from = q.Data + q.Written;
                qint64 n;
                if (volume.Left == 0xFFFF && volume.Right == 0xFFFF) {
                    n = FIo->write(from, want);
                } else {
                    FScratch = QByteArray(from, static_cast<qsizetype>(want));
                    ApplyAudioVolume(FScratch.data(), static_cast<std::uint32_t>(want), FFormat, volume);
                    n = FIo->write(FScratch.constData(), want);
                }
                if (n <= 0)
                    return;
                FSinkFed = true;
                q.Written += static_cast<std::uint32_t>(n);
                {
                    std::lock_guard<std::mutex> clock(FClockLock);
                    FWritten += n;
                }
            }
            if (q.Written < q.Bytes)
                return;
            if (q.StreamEnd < 0)
                q.StreamEnd = FWritten;
        }
        // Everything queued is with the sink, and it could take more: the
        // next buffer queued is fed at once.
        if (FWritten - playedBytes < lead)
            FWantsData = true;
    }

    // Under FClockLock: the clock moved on to now while the stream runs.
    // The stream writes ahead of a steady clock that runs while the stream
    // runs and has data, and never passes what was handed to the sink: the
    // sound server's own clock stands still now and then on some sinks, and
    // the server is fed on all the same.
    void AdvanceClock()
    {
        const std::int64_t now = FClock.nsecsElapsed();
        if (!FPaused.load()) {
            FClockNs += now - FLastTick;
            const std::int64_t writtenFrames = FWritten / FFormat.BlockAlign();
            if (FramesOf(FClockNs) >= writtenFrames) {
                // Ran dry: the clock waits for new data.
                const std::int64_t rate = FFormat.SampleRate;
                FClockNs = (writtenFrames * 1000000000 + rate - 1) / rate;
            }
        }
        FLastTick = now;
    }

    // Under FClockLock, on the stream's thread while it runs, just after
    // AdvanceClock: what is heard, as far as the server has played the
    // stream (its time counts what has left the sink's own buffer too),
    // never ahead of the clock and never back. What the server still holds
    // (a sink of long latency holds seconds) is not heard yet: a stop at a
    // sentence's end waits for it, and while the server holds the stream the
    // position waits with it. False when the server's time has stood still
    // for ServerSilentNs while it held sound of the stream: the server holds
    // the stream.
    bool FollowServer()
    {
        // The server counts whole microseconds, cut.
        const std::int64_t server = FSink->processedUSecs() * 1000 + 999;
        if (server > FServerNs) {
            FServerNs = server;
            FServerStillNs = 0;
        } else if (FHeardNs < FClockNs) {
            FServerStillNs += FLastTick - FHeardTick;
        }
        FHeardNs = std::max(FHeardNs, std::min(FClockNs, FServerNs));
        FHeardTick = FLastTick;
        return FServerStillNs < ServerSilentNs;
    }

    std::int64_t FramesOf(std::int64_t ns) const
    {
        return ns * static_cast<std::int64_t>(FFormat.SampleRate) / 1000000000;
    }

    // The frames heard by now: what the server had played at the last pump,
    // moved on to now while the stream runs (by GuessNs at most, when the
    // stream's thread is late), never past the clock nor what was handed to
    // the sink, and never back.
    std::int64_t PlayedNow() const
    {
        std::lock_guard<std::mutex> lock(FClockLock);
        std::int64_t ns = FHeardNs;
        if (!FPaused.load() && FClock.isValid()) {
            const std::int64_t since = FClock.nsecsElapsed() - FLastTick;
            ns = std::min(ns + std::min(since, GuessNs), FClockNs + since);
        }
        const std::int64_t frames = std::min<std::int64_t>(FramesOf(ns), FWritten / FFormat.BlockAlign());
        FShownFrames = std::max(FShownFrames, frames);
        return FShownFrames;
    }

    std::shared_ptr<TQtOutputVolumes> FVolumes;
    QAudioDevice FDevice;     // stream thread
    QByteArray FDeviceKey;    // FDevice's id, under FLock
    const bool FFollowsDefault;
    TAudioFormat FFormat;
    TAudioCallback FCallback;

    QAudioSink* FSink = nullptr;  // owned by the context
    QIODevice* FIo = nullptr;
    QTimer* FTimer = nullptr;
    bool FSinkFed = false;  // stream thread: the sink has had data since it was started
    QByteArray FScratch;

    std::mutex FLock;  // guards FQueue, FWantsData and FDeviceKey
    std::deque<TQueued> FQueue;
    bool FWantsData = true;  // the last feed ran out of queued data below the lead
    // Written on the stream thread under FClockLock, read under it by
    // GetPosition on any thread.
    mutable std::mutex FClockLock;
    std::int64_t FWritten = 0;     // stream bytes handed to the sink
    QElapsedTimer FClock;
    std::int64_t FLastTick = 0;    // FClock at the last pump
    std::int64_t FClockNs = 0;     // the clock's time up to FLastTick since the open or the last reset
    std::int64_t FHeardNs = 0;     // time heard up to FHeardTick, as the server has played it
    std::int64_t FHeardTick = 0;   // FClock when FHeardNs was last worked out
    std::int64_t FServerNs = 0;    // the server's time at its last answer
    std::int64_t FServerStillNs = 0;  // running time since the server's time last moved, sound held
    mutable std::int64_t FShownFrames = 0;  // the position last reported
    std::atomic<bool> FPaused{false};
    std::atomic<bool> FLost{false};  // the server let the stream go, or holds it (Lose)
};

// What the owner holds.
class TQtOutputHandle final : public TQtStreamHandle<TAudioOutputStream, TQtOutputStream> {
public:
    using TQtStreamHandle::TQtStreamHandle;
    int Write(const void* data, std::uint32_t bytes, std::uintptr_t tag) override
    {
        return Stream().Write(data, bytes, tag);
    }
    int Pause() override { return Stream().Pause(); }
    int Restart() override { return Stream().Restart(); }
    int Reset() override { return Stream().Reset(); }
    int GetPosition(std::int64_t& samples) override { return Stream().GetPosition(samples); }
    int SetVolume(TAudioVolume volume) override { return Stream().SetVolume(volume); }
    int GetVolume(TAudioVolume& volume) override { return Stream().GetVolume(volume); }
    int Close() override { return Stream().Close(); }
};

}  // namespace

TAudioVolume TQtOutputVolumes::Of(const QByteArray& deviceKey)
{
    std::lock_guard<std::mutex> lock(FLock);
    const auto it = FVolumes.find(deviceKey);
    return it == FVolumes.end() ? TAudioVolume() : it->second;
}

void TQtOutputVolumes::Set(const QByteArray& deviceKey, TAudioVolume volume)
{
    std::lock_guard<std::mutex> lock(FLock);
    FVolumes[deviceKey] = volume;
}

TQtMultimediaAudioSystem::TQtMultimediaAudioSystem()
    : FVolumes(std::make_shared<TQtOutputVolumes>()), FLive(std::make_shared<TQtLiveStreams>())
{
}

TQtMultimediaAudioSystem::~TQtMultimediaAudioSystem()
{
    CloseAllStreams();
    // The streams the server held: their threads are given a moment more.
    FLive->EndLeft(AnswerWaitMs);
}

void TQtMultimediaAudioSystem::CloseAllStreams()
{
    {
        std::lock_guard<std::mutex> lock(FLive->Lock);
        for (TQtStreamThread* stream : FLive->Streams)
            stream->CloseSilently();
    }
    FLive->EndLeft();
}

int TQtMultimediaAudioSystem::LiveStreamCount() const
{
    // Those let go of whose threads have ended count no more: they are
    // deleted at the next open or at the system's end.
    std::lock_guard<std::mutex> lock(FLive->Lock);
    const auto ended = std::count_if(FLive->Left.begin(), FLive->Left.end(),
                                     [](const std::unique_ptr<TQtStreamThread>& s) { return s->ThreadEnded(); });
    return static_cast<int>(FLive->Streams.size()) - static_cast<int>(ended);
}

bool TQtMultimediaAudioSystem::PickDevice(const QList<QAudioDevice>& devices, QAudioDevice (*defaultDevice)(), int deviceId,
                                QAudioDevice& device)
{
    if (devices.isEmpty())
        return false;
    if (deviceId == AudioDefaultDevice) {
        device = defaultDevice();
        if (device.isNull())
            device = devices.first();
        return true;
    }
    if (deviceId < 0 || deviceId >= devices.size())
        return false;
    device = devices.at(deviceId);
    return true;
}

QList<QAudioDevice> TQtMultimediaAudioSystem::OutputsFromTheDefault()
{
    QList<QAudioDevice> outputs = QMediaDevices::audioOutputs();
    // One output is the default: the server is not asked.
    if (outputs.size() <= 1)
        return outputs;
    const QAudioDevice standard = ServerDefaultAudioOutput();
    for (qsizetype i = 1; i < outputs.size(); ++i)
        if (outputs.at(i).id() == standard.id()) {
            outputs.move(i, 0);
            break;
        }
    return outputs;
}

int TQtMultimediaAudioSystem::FindDevice(bool input, int deviceId, QAudioDevice& device)
{
    bool found = false;
    if (input) {
        found = PickDevice(QMediaDevices::audioInputs(), &ServerDefaultAudioInput, deviceId, device);
    } else {
        const QList<QAudioDevice> outputs = OutputsFromTheDefault();
        if (deviceId == AudioDefaultDevice)
            deviceId = 0;
        found = deviceId >= 0 && deviceId < outputs.size();
        if (found)
            device = outputs.at(deviceId);
    }
    if (found)
        return aeOk;
    const qsizetype count = input ? QMediaDevices::audioInputs().size() : QMediaDevices::audioOutputs().size();
    return count == 0 ? aeNoDriver : aeBadDeviceId;
}

int TQtMultimediaAudioSystem::FindDeviceFor(bool input, int deviceId, const TAudioFormat& format, QAudioDevice& device)
{
    if (const int result = FindDevice(input, deviceId, device))
        return result;
    if (!format.IsValid() || !device.isFormatSupported(ToQtAudioFormat(format)))
        return aeBadFormat;
    return aeOk;
}

int TQtMultimediaAudioSystem::OutputDeviceCount()
{
    return static_cast<int>(QMediaDevices::audioOutputs().size());
}

int TQtMultimediaAudioSystem::GetOutputDeviceCaps(int deviceId, TAudioDeviceCaps& caps)
{
    QAudioDevice device;
    if (const int result = FindDevice(false, deviceId, device))
        return result;
    DescribeQtAudioDevice(device, caps);
    return aeOk;
}

int TQtMultimediaAudioSystem::OpenOutput(int deviceId, const TAudioFormat& format, bool queryOnly, TAudioCallback callback,
                               std::unique_ptr<TAudioOutputStream>& stream)
{
    QAudioDevice device;
    if (const int result = FindDeviceFor(false, deviceId, format, device))
        return result;
    if (queryOnly)
        return aeOk;
    FLive->EndLeft();
    auto s = std::make_unique<TQtOutputStream>(FVolumes, FLive, device, deviceId == 0 || deviceId == AudioDefaultDevice,
                                               format, callback);
    if (const int result = s->Start(); result != aeOk) {
        TQtStreamThread::LetGo(std::move(s));
        return result;
    }
    stream = std::make_unique<TQtOutputHandle>(std::move(s));
    callback(TAudioNotify::Opened, 0);
    return aeOk;
}

int TQtMultimediaAudioSystem::GetOutputVolume(int deviceId, TAudioVolume& volume)
{
    QAudioDevice device;
    if (const int result = FindDevice(false, deviceId, device))
        return result;
    volume = FVolumes->Of(device.id());
    return aeOk;
}

int TQtMultimediaAudioSystem::SetOutputVolume(int deviceId, TAudioVolume volume)
{
    QAudioDevice device;
    if (const int result = FindDevice(false, deviceId, device))
        return result;
    FVolumes->Set(device.id(), volume);
    return aeOk;
}
