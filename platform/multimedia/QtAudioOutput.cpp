// The output side of the real back end: each open stream plays through a
// connection of its own to the sound server (its client library:
// PulseAudio's, which PipeWire's server answers too), so that a server that
// went away and came back plays the next stream as it played the first.
//
// Each open stream runs a thread of its own (the calls, the feeding) beside
// its connection's loop (the server's messages). The stream's thread keeps
// the server's stream as full as the server asks (AudioOutputBufferUs), asks
// the server what it has played, and hands back the buffers heard to their
// end, every PumpMs. The server's stream starts corked (one made ahead for a
// reset waits for a sample frame): nothing of it plays before it holds its
// first sound. The position is what the server says it
// has played out, moved on since its last answer with the clock (a stream's
// thread late to ask on a busy machine holds nothing up), by GuessNs at most
// past a question the server leaves unanswered (a server that is held still
// holds the position too), less the silence it
// played between the stream's sounds where the stream had run dry: the
// frames of the queued sound heard.

#include "PulseConnection.h"
#include "QtAudioStream.h"
#include "QtAudioSystem.h"
#include "ServerDefaults.h"

#include <QtCore/QDeadlineTimer>
#include <QtCore/QObject>
#include <QtCore/QTimer>

#include <pulse/context.h>
#include <pulse/introspect.h>
#include <pulse/operation.h>
#include <pulse/stream.h>
#include <pulse/timeval.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <deque>
#include <optional>
#include <utility>
#include <vector>

namespace {

// How often the stream's thread feeds the server, asks it what it has
// played and hands back the buffers heard. The server's stream holds
// AudioOutputBufferUs, which outlasts many of these periods, and a buffer
// queued while the stream wants data is fed at once.
constexpr int PumpMs = 20;
// How far the position may run on past a question the server has not
// answered yet while it plays the stream: answers come within a moment, and
// a server held still answers none, so that the position never gets far
// ahead of what is heard.
constexpr std::int64_t GuessNs = 2 * PumpMs * 1000000LL;
// How long the server may take, while it holds sound of the stream, without
// playing any of it before the stream counts as held by the server and
// fails: a server that has stopped playing it (a sink held suspended, a
// server held still) must not hold the player for ever. Meanwhile the
// position waits with what the server plays.
constexpr std::int64_t ServerSilentNs = 4000 * 1000000LL;
// How long the server may stand, holding sound of the stream, with nothing
// more queued, before it is asked to play out what it holds: a server waits
// for enough sound before it starts, or takes only whole pieces, and the
// end of a sound may be shorter. A few answers long, so that a server
// that plays on is never asked. PipeWire's server is never asked: it plays
// what it holds at once (NewServerStream).
constexpr std::int64_t StandingTailNs = 3 * PumpMs * 1000000LL;
// How long the stream waits for the server's answer at a reset, a pause and
// a restart: within the wait for a call's answer, so that the caller hears
// the output's own no-answer code from the stream, which is lost from then
// on. Its open waits until the deadline of the user's action, as its caller.
constexpr int OutputAnswerMs = AnswerWaitMs * 3 / 4;

// How long a stream made ahead and taken up by a reset may stand without
// sound before it is corked (RestWhenUnused): far longer than a seek's first
// sound takes to come on a busy machine.
constexpr std::int64_t AheadRestNs = 1000 * 1000000LL;

// The names the server lists the streams by: the stream that plays, and one
// made ahead for the next reset (MakeSpareWhenDue), which takes the first
// name when it is taken up.
constexpr const char* PlaybackName = "playback";
constexpr const char* SpareName = "playback ahead";

// What the server's sink renders ahead of what is heard (microseconds): as
// little as a play needs to run smoothly, whatever the stream's buffer holds.
constexpr int SinkAheadUs = 30000;

using TSteadyClock = std::chrono::steady_clock;

class TQtOutputStream : public TAudioOutputStream, public TQtStreamThread {
public:
    // sink: the server's sink the stream plays on; empty for the server's
    // default, asked anew at each start of the stream's sound (the open,
    // each reset). deviceKey: the device's id the volume is kept by, until
    // the server names the sink.
    TQtOutputStream(std::shared_ptr<TQtOutputVolumes> volumes, std::shared_ptr<TQtLiveStreams> live,
                    const QByteArray& sink, const QByteArray& deviceKey, const TAudioFormat& format,
                    TAudioCallback callback)
        : TQtStreamThread(std::move(live), aeOutputNoAnswer), FVolumes(std::move(volumes)), FSink(sink),
          FDeviceKey(deviceKey), FFormat(format), FCallback(std::move(callback))
    {
        FSpec.format = format.BitsPerSample == 8 ? PA_SAMPLE_U8 : PA_SAMPLE_S16LE;
        FSpec.rate = format.SampleRate;
        FSpec.channels = static_cast<std::uint8_t>(format.Channels);
    }

    // Closes without notifications: the owner may be gone already.
    ~TQtOutputStream() override { CloseSilently(); }

    // Starts the thread, connects to the server and makes the server's
    // stream (corked), until the deadline of the user's action at most;
    // aeOk or the failure.
    int Start()
    {
        const QDeadlineTimer deadline = ServerActionDeadline(AnswerWaitMs);
        return OpenOnThread(QStringLiteral("AudioOutput"), [this, deadline]() -> int {
            switch (FServer.Connect(deadline)) {
            case TPulseConnection::TConnected::Ready:
                break;
            case TPulseConnection::TConnected::Refused:
                return aeNotEnabled;
            case TPulseConnection::TConnected::TimeUp:
                return aeOutputNoAnswer;
            }
            if (const int result = NewServerStream(deadline))
                return result;
            FTimer = MakePumpTimer(PumpMs);
            FTimer->start();
            return aeOk;
        }, deadline);
    }

    int Write(const void* data, std::uint32_t bytes, std::uintptr_t tag) override
    {
        return WhileOpen([&]() -> int {
            if (FLost.load())
                return aeOutputNoAnswer;
            if (!data && bytes > 0)
                return aeInvalidParam;
            // Whole sample frames only: a trailing partial frame is left out.
            const std::uint32_t whole = bytes - bytes % static_cast<std::uint32_t>(FFormat.BlockAlign());
            bool wanted;
            {
                std::lock_guard<std::mutex> lock(FLock);
                FQueue.push_back({static_cast<const char*>(data), whole, 0, -1, tag});
                wanted = std::exchange(FWantsData, false);
            }
            // A stream that wants data is fed at once; else the next pump feeds it.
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
            if (FPaused.load())
                return aeOk;
            Pump();
            if (FLost.load())
                return aeOutputNoAnswer;
            {
                // The position up to now, and held from here on: it never
                // steps back.
                std::lock_guard<std::mutex> lock(FClockLock);
                FHeldNs = std::max(HeardNs(TSteadyClock::now()), FShownFrames * 1000000000 / FFormat.SampleRate);
                FPaused.store(true);
            }
            if (!Cork(true))
                return LoseUnanswered();
            // None is made ahead while the output stands: a stream that
            // plays keeps the server's sink awake, empty or not.
            TPulseLoopLock lock(FServer);
            LetGoOf(FSpare);
            return aeOk;
        }, true);
    }

    int Restart() override
    {
        if (FLost.load() && !FClosed.load())
            return aeOutputNoAnswer;
        return CallDriver([this]() -> int {
            if (FLost.load())
                return aeOutputNoAnswer;
            if (!FPaused.load())
                return aeOk;
            {
                std::lock_guard<std::mutex> lock(FClockLock);
                FPaused.store(false);
                // The server's answers count from here on.
                FServerMoving = false;
                FLastMovedAt = TSteadyClock::now();
            }
            // A stream that never had sound stays corked until its first.
            if (WrittenBytes() > 0 && !Cork(false))
                return LoseUnanswered();
            Pump();
            return FLost.load() ? aeOutputNoAnswer : aeOk;
        }, true);
    }

    int Reset() override
    {
        const int result = FLost.load() && !FClosed.load() ? aeOutputNoAnswer : CallDriver([this] {
            return FLost.load() ? aeOutputNoAnswer : ResetOnThread();
        }, true);
        // The server has let the stream go, or the call had no answer: the
        // buffers come back all the same, before the reset returns.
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
        std::uint32_t Written;   // bytes handed to the server
        std::int64_t StreamEnd;  // stream offset of the buffer's end once all written, else -1
        std::uintptr_t Tag;
    };

    // ------------------------------------------------ the server's stream (stream thread)

    // Makes the server's stream, corked, asking for a buffer of
    // AudioOutputBufferUs, and waits until deadline at most for it to be
    // ready: aeOk, aeOutputNoAnswer when the server did not answer in time
    // or has gone, aeNotEnabled when it refused.
    int NewServerStream(QDeadlineTimer deadline)
    {
        TPulseLoopLock lock(FServer);
        if (!FServer.Connected())
            return aeOutputNoAnswer;
        if (!FServerIsPipeWire) {
            const std::optional<TServerAnswer> answer = AskServer(deadline);
            if (answer)
                FServerIsPipeWire = answer->PipeWire;
        }
        FAheadWaits = false;
        FCorked = true;
        FStream = ConnectServerStream();
        if (!FStream)
            return aeNotEnabled;
        const bool answered = FServer.WaitUntil(
            [this] {
                const pa_stream_state_t state = pa_stream_get_state(FStream);
                return state == PA_STREAM_READY || !PA_STREAM_IS_GOOD(state) || !FServer.Connected();
            },
            deadline);
        if (!answered || !FServer.Connected()) {
            DropServerStream();
            return aeOutputNoAnswer;
        }
        if (pa_stream_get_state(FStream) != PA_STREAM_READY) {
            DropServerStream();
            return aeNotEnabled;
        }
        TakeDeviceKey();
        return aeOk;
    }

    // Under the loop's lock: a new server stream on the stream's sink (the
    // server's default when none is named), asking for a buffer of
    // AudioOutputBufferUs; not waited for. None when the server refused it
    // at once. It starts corked, or, made ahead for a reset
    // (MakeSpareWhenDue), playing and waiting for a sample frame.
    pa_stream* ConnectServerStream(bool ahead = false)
    {
        pa_stream* stream = pa_stream_new(FServer.Context(), ahead ? SpareName : PlaybackName, &FSpec, nullptr);
        if (!stream)
            return nullptr;
        pa_stream_set_state_callback(stream, &TPulseConnection::WakeOnStreamState, &FServer);
        const pa_buffer_attr attr = BufferAsked(ahead);
        const auto flags =
            static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | (ahead ? 0 : PA_STREAM_START_CORKED));
        if (pa_stream_connect_playback(stream, FSink.isEmpty() ? nullptr : FSink.constData(), &attr, flags, nullptr,
                                       nullptr) < 0) {
            pa_stream_set_state_callback(stream, nullptr, nullptr);
            pa_stream_unref(stream);
            return nullptr;
        }
        return stream;
    }

    // Under the loop's lock: the buffer a stream asks of the server (the
    // server fits it to its sink); one made ahead waits for a sample frame.
    pa_buffer_attr BufferAsked(bool ahead) const
    {
        const bool pipeWire = FServerIsPipeWire.value_or(false);
        pa_buffer_attr attr;
        attr.maxlength = static_cast<std::uint32_t>(-1);
        attr.tlength = static_cast<std::uint32_t>(pa_usec_to_bytes(AudioOutputBufferUs, &FSpec));
        // PipeWire's server plays what the stream holds at once and goes on
        // when it runs out, so that a sound shorter than what it would wait
        // for, and the last piece of one, play to their end with nothing
        // asked: a drain asked of it while a play goes on (the player's next
        // buffer late on a busy machine) now and then never ended, and the
        // server held the stream's sound for good. What comes after a stream
        // that starved goes where the server reads (Feed). PulseAudio's
        // server waits for sound again after the stream ran out, as a server
        // held still must (it would count the time it was held as played),
        // and starts once it holds a start's worth, not the whole buffer.
        attr.prebuf = pipeWire ? 0 : static_cast<std::uint32_t>(pa_usec_to_bytes(AudioOutputStartUs, &FSpec));
        if (ahead)
            attr.prebuf = static_cast<std::uint32_t>(FFormat.BlockAlign());
        // The server asks for sound in pieces so large that what its sink
        // renders ahead stays SinkAheadUs: both servers give the sink half
        // of what the buffer holds beyond two pieces, and a PipeWire graph
        // takes cycles as long as that (the position moves in steps as
        // long). What the server holds while the stream waits for its next
        // piece is the buffer less one piece.
        attr.minreq =
            static_cast<std::uint32_t>(pa_usec_to_bytes((AudioOutputBufferUs - 2 * SinkAheadUs) / 2, &FSpec));
        attr.fragsize = static_cast<std::uint32_t>(-1);
        return attr;
    }

    // Under the loop's lock, the server's stream ready: the volume is kept
    // by the sink the server chose; the stream counts as moving from now.
    void TakeDeviceKey()
    {
        if (const char* name = pa_stream_get_device_name(FStream)) {
            std::lock_guard<std::mutex> queue(FLock);
            FDeviceKey = QByteArray(name);
        }
        std::lock_guard<std::mutex> clock(FClockLock);
        FLastMovedAt = TSteadyClock::now();
    }

    // What the server says of itself.
    struct TServerAnswer {
        bool PipeWire = false;    // its name says so
        QByteArray DefaultSink;   // its default sink now
    };

    // Under the loop's lock: the server's answer, waiting until deadline at
    // most for it; none without one.
    std::optional<TServerAnswer> AskServer(QDeadlineTimer deadline)
    {
        struct TAsked {
            TPulseConnection* Server;
            bool Answered = false;
            TServerAnswer Answer;
        } asked{&FServer, false, {}};
        pa_operation* op = pa_context_get_server_info(
            FServer.Context(),
            [](pa_context*, const pa_server_info* info, void* userdata) {
                auto* a = static_cast<TAsked*>(userdata);
                a->Answer.PipeWire = info && info->server_name && std::strstr(info->server_name, "PipeWire");
                if (info && info->default_sink_name)
                    a->Answer.DefaultSink = QByteArray(info->default_sink_name);
                a->Answered = true;
                a->Server->Wake();
            },
            &asked);
        if (!op)
            return std::nullopt;
        FServer.WaitUntil([&] { return asked.Answered || !FServer.Connected(); }, deadline);
        if (!asked.Answered)
            pa_operation_cancel(op);
        pa_operation_unref(op);
        return asked.Answered ? std::optional<TServerAnswer>(asked.Answer) : std::nullopt;
    }

    // Under the loop's lock, on PipeWire's server: a stream made ahead for
    // the next reset, once the stream plays and none is there. A reset that
    // takes it up is heard a cycle of the server's graph after the sound's
    // first write: a new stream comes only after the server has made and
    // linked it (15-40 ms, more on a busy machine). It plays from its
    // making, waiting for a sample frame (ConnectServerStream), so that the
    // server neither reads on through it nor asks more of it while it is
    // empty: a stream made corked and let play only at the reset now and
    // then stood beside a busy machine's many short processes. A stream that
    // plays keeps the server's sink awake, empty or not: none is made while
    // the output stands paused.
    void MakeSpareWhenDue()
    {
        if (FSpare || !FServerIsPipeWire.value_or(false) || FLost.load() || !FServer.Connected())
            return;
        {
            std::lock_guard<std::mutex> clock(FClockLock);
            if (FPaused.load() || !FServerMoving)
                return;
        }
        FSpare = ConnectServerStream(true);
    }

    // Under the loop's lock: a stream made ahead and taken up by a reset
    // that has stood without sound for AheadRestNs is corked, so that the
    // server's sink may rest (a stream that plays keeps it awake, empty or
    // not); its first sound lets it play (Feed).
    void RestWhenUnused()
    {
        if (!FAheadWaits || FCorked || WrittenBytes() > 0 ||
            TSteadyClock::now() - FTakenAt < std::chrono::nanoseconds(AheadRestNs))
            return;
        FCorked = true;
        if (pa_operation* op = pa_stream_cork(FStream, 1, nullptr, nullptr))
            pa_operation_unref(op);
    }

    // Under the loop's lock, the old stream let go of: the stream made ahead
    // becomes the stream when it is ready and plays where a new one would
    // (the server's default sink as it is now, when the stream follows it),
    // unless the output stands paused; else it is let go of. It counts from
    // 0 as a new one; its first sound lets it play on through what it holds
    // (Feed).
    bool TakeSpare(QDeadlineTimer deadline)
    {
        if (!FSpare)
            return false;
        bool usable = !FPaused.load() && FServer.Connected() && pa_stream_get_state(FSpare) == PA_STREAM_READY;
        if (usable && FSink.isEmpty()) {
            const char* on = pa_stream_get_device_name(FSpare);
            const std::optional<TServerAnswer> answer = AskServer(deadline);
            usable = on && answer && answer->DefaultSink == QByteArray(on);
        }
        if (!usable) {
            LetGoOf(FSpare);
            return false;
        }
        FStream = std::exchange(FSpare, nullptr);
        if (pa_operation* op = pa_stream_set_name(FStream, PlaybackName, nullptr, nullptr))
            pa_operation_unref(op);
        FCorked = false;
        FAheadWaits = true;
        FTakenAt = TSteadyClock::now();
        TakeDeviceKey();
        return true;
    }

    // Under the loop's lock: lets go of the server's stream (nothing of it
    // calls back after this).
    void DropServerStream()
    {
        for (pa_operation** asked : {&FTimingAsked, &FDrainAsked}) {
            if (*asked) {
                pa_operation_cancel(*asked);
                pa_operation_unref(*asked);
                *asked = nullptr;
            }
        }
        LetGoOf(FStream);
    }

    // Under the loop's lock: lets go of a server stream (nothing of it calls
    // back after this). One the server ended (or that went with its
    // connection) is only let go of: it may not be asked anything.
    void LetGoOf(pa_stream*& stream)
    {
        if (!stream)
            return;
        pa_stream_set_state_callback(stream, nullptr, nullptr);
        if (FServer.Connected() && PA_STREAM_IS_GOOD(pa_stream_get_state(stream)))
            pa_stream_disconnect(stream);
        pa_stream_unref(stream);
        stream = nullptr;
    }

    // Corks the server's stream or lets it play, waiting for the server's
    // answer (OutputAnswerMs at most) when wait is set: false when it had
    // none.
    bool Cork(bool cork, bool wait = true)
    {
        if (!FServer.Loop())
            return false;
        TPulseLoopLock lock(FServer);
        if (!FStream || !FServer.Connected())
            return false;
        if (FCorked == cork)
            return true;
        FCorked = cork;
        pa_operation* op = pa_stream_cork(FStream, cork ? 1 : 0, wait ? &TPulseConnection::WakeOnAnswer : nullptr,
                                          wait ? &FServer : nullptr);
        if (!op)
            return false;
        const bool answered =
            !wait || FServer.WaitUntil([&] { return pa_operation_get_state(op) != PA_OPERATION_RUNNING; },
                                       QDeadlineTimer(OutputAnswerMs));
        if (!answered)
            pa_operation_cancel(op);
        pa_operation_unref(op);
        return answered && FServer.Connected();
    }

    // On the stream's thread: the reset, with a new server stream (which
    // drops what the old one still held, counts from 0 and goes to the
    // server's default sink of now when the stream follows it).
    int ResetOnThread()
    {
        const QDeadlineTimer deadline(OutputAnswerMs);
        bool spare;
        {
            TPulseLoopLock lock(FServer);
            DropServerStream();
            spare = TakeSpare(deadline);
        }
        int result = spare ? aeOk : NewServerStream(deadline);
        {
            std::lock_guard<std::mutex> clock(FClockLock);
            FWritten = 0;
            FUnsureFrom = -1;
            FAnswered = false;
            FQuestionOpen = false;
            FServerReadNs = 0;
            FServerHeardNs = 0;
            FServerMoving = false;
            FServerDrained = false;
            FHeldNs = 0;
            FShownFrames = 0;
            FSilence.clear();
            FSilenceHeard = 0;
            FLastMovedAt = TSteadyClock::now();
        }
        HandEveryBufferBack();
        if (result != aeOk) {
            Lose();
            result = aeOutputNoAnswer;
        }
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

    // The device's id, as the volumes are kept by (any thread).
    QByteArray DeviceKey()
    {
        std::lock_guard<std::mutex> lock(FLock);
        return FDeviceKey;
    }

    std::int64_t WrittenBytes() const
    {
        std::lock_guard<std::mutex> lock(FClockLock);
        return FWritten;
    }

    // On the stream's thread: the server has let the stream go (it went
    // away) or holds it: nothing more goes to it and nothing more is asked
    // of it; every later call answers that the output does not answer. The
    // owner is told so first (Failed, aeOutputNoAnswer), once: the buffers
    // that come back after it were not played (what was heard is what the
    // position said before).
    void Lose()
    {
        const bool first = !FLost.exchange(true);
        if (FTimer)
            FTimer->stop();
        if (first)
            ToOwner([&] { FCallback(TAudioNotify::Failed, aeOutputNoAnswer); });
        HandEveryBufferBack();
    }

    // Lose, for a call the server did not answer: its result.
    int LoseUnanswered()
    {
        Lose();
        return aeOutputNoAnswer;
    }

    // On the stream's thread, after a call that came too late: nothing more
    // is played.
    void Quieten() override
    {
        FLost.store(true);
        if (FTimer)
            FTimer->stop();
        if (FStream)
            Cork(true, false);
    }

    void DropOwnerBuffers() override
    {
        std::lock_guard<std::mutex> lock(FLock);
        FQueue.clear();
    }

    // On the stream's thread: the timer, the server's stream and the
    // connection go before the context.
    void ReleaseOnThread() override
    {
        if (FTimer)
            FTimer->stop();
        FTimer = nullptr;  // goes with the context
        if (FServer.Loop()) {
            TPulseLoopLock lock(FServer);
            DropServerStream();
            LetGoOf(FSpare);
        }
        FServer.End();
    }

    // ------------------------------------------------ feeding and timing

    // On the stream's thread: ask the server what it has played, feed it,
    // and hand back the buffers heard to their end. A server that has gone
    // or holds the stream's sound unplayed for ServerSilentNs loses the
    // stream.
    void Pump() override
    {
        if (!FStream || FLost.load())
            return;
        const std::int64_t block = FFormat.BlockAlign();
        const TAudioVolume volume = FVolumes->Of(DeviceKey());
        const auto now = TSteadyClock::now();
        std::vector<std::uintptr_t> done;
        bool lost = false;
        {
            TPulseLoopLock loop(FServer);
            if (!FServer.Connected() || pa_stream_get_state(FStream) != PA_STREAM_READY) {
                lost = true;
            } else {
                AskTiming();
                if (!FPaused.load())
                    Feed(volume);
                MakeSpareWhenDue();
                RestWhenUnused();
                std::int64_t heardBytes;
                std::int64_t unsureFrom;
                {
                    std::lock_guard<std::mutex> clock(FClockLock);
                    heardBytes = HeardFrames(FPaused.load() ? FHeldNs : HeardNs(now)) * block;
                    SumHeardSilence();
                    unsureFrom = FUnsureFrom;
                    lost = !FPaused.load() && !FCorked && FWritten > BytesOf(FServerReadNs) &&
                           now - FLastMovedAt > std::chrono::nanoseconds(ServerSilentNs);
                }
                std::lock_guard<std::mutex> lock(FLock);
                while (!FQueue.empty()) {
                    const TQueued& q = FQueue.front();
                    // A buffer's end placed where the server reads waits
                    // for the server to tell where that is.
                    if (q.Written < q.Bytes || q.StreamEnd > heardBytes ||
                        (unsureFrom >= 0 && q.StreamEnd > unsureFrom))
                        break;
                    done.push_back(q.Tag);
                    FQueue.pop_front();
                }
            }
        }
        for (std::uintptr_t tag : done)
            ToOwner([&] { FCallback(TAudioNotify::Done, tag); });
        if (lost)
            Lose();
    }

    // Under the loop's lock: writes what the server asks for of the queued
    // buffers (scaled by volume); lets the stream play once it holds sound,
    // and plays what it holds when nothing more is queued (a sound shorter
    // than what the server waits for before it starts).
    void Feed(TAudioVolume volume)
    {
        std::size_t room = pa_stream_writable_size(FStream);
        if (room == static_cast<std::size_t>(-1))
            return;
        const std::size_t block = static_cast<std::size_t>(FFormat.BlockAlign());
        room -= room % block;
        // A server that ran past what it was given (the stream starved on a
        // busy machine) takes what is written at its old place as late: the
        // next sound goes where the server reads now, the gap counted as
        // played silence. Where the server plays on through a starved
        // stream (PipeWire's) and had taken, at its last answer, all that
        // has been written, nothing is left of the stream with it: the sound goes
        // where it reads when the sound comes: its last answer would place
        // the sound where it read then, and what it read since would be
        // lost. Where it stands at that place is told by its next answer
        // (TakeTiming). The server's requests tell it sooner than its
        // answers: a stream's thread held up past what the stream holds
        // finds, once it runs again, an answer from before it was held, and
        // a server that asks for more than the stream's whole buffer has
        // read past all that was written.
        std::int64_t gap = 0;
        bool atRead = false;
        if (const pa_timing_info* timing = pa_stream_get_timing_info(FStream);
            timing && !timing->read_index_corrupt && !timing->write_index_corrupt &&
            timing->read_index > timing->write_index)
            gap = (timing->read_index - timing->write_index) / static_cast<std::int64_t>(block) *
                  static_cast<std::int64_t>(block);
        if (FServerIsPipeWire.value_or(false) && !FCorked) {
            const pa_buffer_attr* attr = pa_stream_get_buffer_attr(FStream);
            const bool ranPast = attr && room > attr->tlength;
            std::lock_guard<std::mutex> clock(FClockLock);
            atRead = FUnsureFrom < 0 && (ranPast || (FAnswered && BytesOf(FServerReadNs) >= FWritten));
        }
        bool all = true;
        {
            std::lock_guard<std::mutex> lock(FLock);
            for (TQueued& q : FQueue) {
                while (q.Written < q.Bytes && room > 0) {
                    const std::size_t n = std::min<std::size_t>(room, q.Bytes - q.Written);
                    const char* from = q.Data + q.Written;
                    const std::int64_t offset = atRead ? 0 : gap;
                    const pa_seek_mode_t seek = atRead ? PA_SEEK_RELATIVE_ON_READ : PA_SEEK_RELATIVE;
                    int result;
                    if (volume.Left == 0xFFFF && volume.Right == 0xFFFF) {
                        result = pa_stream_write(FStream, from, n, nullptr, offset, seek);
                    } else {
                        FScratch.assign(from, from + n);
                        ApplyAudioVolume(FScratch.data(), static_cast<std::uint32_t>(n), FFormat, volume);
                        result = pa_stream_write(FStream, FScratch.data(), n, nullptr, offset, seek);
                    }
                    if (result < 0)
                        return;
                    room -= n;
                    q.Written += static_cast<std::uint32_t>(n);
                    std::lock_guard<std::mutex> clock(FClockLock);
                    if (atRead)
                        FUnsureFrom = FWritten;
                    // What the server read past before this sound came was
                    // silence: not the stream's sound.
                    AddSilence(FWritten, offset);
                    FWritten += offset + static_cast<std::int64_t>(n);
                    gap = 0;
                    atRead = false;
                }
                if (q.Written < q.Bytes) {
                    all = false;
                    break;
                }
                if (q.StreamEnd < 0) {
                    std::lock_guard<std::mutex> clock(FClockLock);
                    q.StreamEnd = FWritten;
                }
            }
            // Everything queued is with the server: the next buffer queued
            // is fed at once.
            if (all)
                FWantsData = true;
        }
        // A stream made ahead has its first sound: from here on it plays as
        // a new one does, on through what it holds.
        if (FAheadWaits && WrittenBytes() > 0) {
            FAheadWaits = false;
            const pa_buffer_attr attr = BufferAsked(false);
            if (pa_operation* op = pa_stream_set_buffer_attr(FStream, &attr, nullptr, nullptr))
                pa_operation_unref(op);
        }
        if (FCorked && WrittenBytes() > 0) {
            FCorked = false;
            if (pa_operation* op = pa_stream_cork(FStream, 0, nullptr, nullptr))
                pa_operation_unref(op);
            std::lock_guard<std::mutex> clock(FClockLock);
            FLastMovedAt = TSteadyClock::now();
        }
        // Nothing more queued and the server stands holding what it has (a
        // sound shorter than what it waits for before it starts, a last
        // piece shorter than it takes at once): it plays that to its end
        // rather than wait for more.
        if (FDrainAsked && pa_operation_get_state(FDrainAsked) != PA_OPERATION_RUNNING) {
            pa_operation_unref(FDrainAsked);
            FDrainAsked = nullptr;
        }
        if (all && !FServerIsPipeWire.value_or(false) && !FDrainAsked && ServerStandsHolding())
            FDrainAsked = pa_stream_drain(FStream, nullptr, nullptr);
    }

    // Whether the server has held sound of the stream unplayed, playing
    // none of it, for StandingTailNs (not while paused or corked).
    bool ServerStandsHolding() const
    {
        if (FPaused.load() || FCorked)
            return false;
        std::lock_guard<std::mutex> clock(FClockLock);
        return FAnswered && FWritten > BytesOf(FServerReadNs) &&
               TSteadyClock::now() - FLastMovedAt >= std::chrono::nanoseconds(StandingTailNs);
    }

    // Under the loop's lock: asks the server what it has played of the
    // stream, unless the last question is still unanswered.
    void AskTiming()
    {
        if (FTimingAsked) {
            if (pa_operation_get_state(FTimingAsked) == PA_OPERATION_RUNNING)
                return;
            pa_operation_unref(FTimingAsked);
        }
        FTimingAsked = pa_stream_update_timing_info(FStream, &TimingAnswered, this);
        if (FTimingAsked) {
            std::lock_guard<std::mutex> clock(FClockLock);
            if (!FQuestionOpen)
                FAskedAt = TSteadyClock::now();
            FQuestionOpen = true;
        }
    }

    // On the connection's loop: the server told what it has played.
    static void TimingAnswered(pa_stream* stream, int success, void* userdata)
    {
        auto* self = static_cast<TQtOutputStream*>(userdata);
        if (!success || stream != self->FStream)
            return;
        const pa_timing_info* timing = pa_stream_get_timing_info(stream);
        if (timing && !timing->read_index_corrupt)
            self->TakeTiming(*timing);
    }

    // Under the loop's lock: the server's answer. What it has taken of the
    // stream (its read index), less what its sink still holds of it, has
    // been heard by the time of the answer. While the stream plays, the sink
    // holds all its latency of it; once the stream has run dry (PulseAudio's
    // server stops it), only what the sink held of it then and has not
    // played since: it has played that much silence after it (what the
    // answer counts since the stream ran dry).
    void TakeTiming(const pa_timing_info& timing)
    {
        const auto now = TSteadyClock::now();
        const std::int64_t read = std::max<std::int64_t>(timing.read_index, 0);
        if (!timing.write_index_corrupt)
            PlaceAtServersWrite(timing.write_index);
        std::lock_guard<std::mutex> lock(FClockLock);
        const std::int64_t readNs = NsOfBytes(read);
        std::int64_t unplayedNs = static_cast<std::int64_t>(timing.sink_usec) * 1000;
        if (!timing.playing && timing.since_underrun > 0)
            unplayedNs = std::max<std::int64_t>(unplayedNs - NsOfBytes(timing.since_underrun), 0);
        const std::int64_t heardNs = std::max<std::int64_t>(readNs - unplayedNs, 0);
        FServerMoving = FAnswered && heardNs > FServerHeardNs;
        FServerReadNs = readNs;
        FServerHeardNs = std::max(heardNs, FAnswered ? FServerHeardNs : 0);
        // Where the sound written at the server's read stands is not known
        // yet: the server has not taken it all.
        FServerDrained = FUnsureFrom < 0 && read >= FWritten;
        FAnsweredAt = now;
        FAnswered = true;
        FQuestionOpen = false;
        if (FServerMoving || FServerDrained)
            FLastMovedAt = now;
    }

    // Under the loop's lock: the server's write index as it stands after
    // every write so far (its answer to a question asked after the last
    // write placed at its read, corrected by the client for the writes since
    // the question). Sound written at the server's read was counted from
    // where the stream's writes stood before it: it and what followed it
    // move to where the server placed them.
    void PlaceAtServersWrite(std::int64_t serverWrite)
    {
        std::lock_guard<std::mutex> lock(FLock);
        std::lock_guard<std::mutex> clock(FClockLock);
        if (FUnsureFrom < 0)
            return;
        const std::int64_t moved = std::max<std::int64_t>(serverWrite - FWritten, 0);
        // The server played silence from the end of the sound before up to
        // where it read when this sound came.
        AddSilence(FUnsureFrom, moved);
        for (TQueued& q : FQueue)
            if (q.StreamEnd > FUnsureFrom)
                q.StreamEnd += moved;
        FWritten += moved;
        FUnsureFrom = -1;
    }

    // Under FClockLock: the stream time heard by at while the stream plays,
    // as the server's last answer tells it, moved on since with the clock
    // while the server was playing the stream (its last answer found more
    // heard than the one before). A stream's thread that asks late (a busy
    // machine) holds the position up in nothing; a question the server has
    // not answered holds it GuessNs past the question at most: a server held
    // still, or one that has played all it holds, answers nothing more
    // heard, and the position stands. It never passes what was written
    // (HeardFrames).
    std::int64_t HeardNs(TSteadyClock::time_point at) const
    {
        if (!FAnswered)
            return 0;
        std::int64_t ns = FServerHeardNs;
        if (FServerMoving) {
            const auto since = [this](TSteadyClock::time_point t) {
                return std::max<std::int64_t>(
                    std::chrono::duration_cast<std::chrono::nanoseconds>(t - FAnsweredAt).count(), 0);
            };
            const std::int64_t age = since(at);
            ns += FQuestionOpen ? std::min(age, since(FAskedAt) + GuessNs) : age;
        }
        return ns;
    }

    // Under FClockLock: the stream's frames heard, as ns tells them (the
    // silence between its sounds too), never past what was handed to the
    // server, and never back (the buffers done and the position agree).
    std::int64_t HeardFrames(std::int64_t ns) const
    {
        const std::int64_t sure = FUnsureFrom >= 0 ? FUnsureFrom : FWritten;
        const std::int64_t frames = std::min<std::int64_t>(FramesOf(ns), sure / FFormat.BlockAlign());
        FShownFrames = std::max(FShownFrames, frames);
        return FShownFrames;
    }

    // Under FClockLock: the server played silence over the stream's bytes
    // [from, from + bytes) where the stream had run dry: the next sound was
    // placed past them.
    void AddSilence(std::int64_t from, std::int64_t bytes)
    {
        if (bytes > 0)
            FSilence.push_back({from, bytes});
    }

    // Under FClockLock: the frames of the stream's own sound among its first
    // frames: the silence the server played between its sounds left out.
    std::int64_t SoundFrames(std::int64_t frames) const
    {
        const std::int64_t bytes = frames * FFormat.BlockAlign();
        std::int64_t silence = FSilenceHeard;
        for (const TSilence& s : FSilence)
            silence += std::clamp<std::int64_t>(bytes - s.From, 0, s.Bytes);
        return std::max<std::int64_t>(bytes - silence, 0) / FFormat.BlockAlign();
    }

    // Under FClockLock: the stretches of silence wholly heard are kept as
    // their sum only (the position never goes back).
    void SumHeardSilence()
    {
        const std::int64_t shown = FShownFrames * FFormat.BlockAlign();
        const auto heard = [shown](const TSilence& s) { return s.From + s.Bytes <= shown; };
        for (const TSilence& s : FSilence)
            if (heard(s))
                FSilenceHeard += s.Bytes;
        FSilence.erase(std::remove_if(FSilence.begin(), FSilence.end(), heard), FSilence.end());
    }

    std::int64_t FramesOf(std::int64_t ns) const
    {
        return ns * static_cast<std::int64_t>(FFormat.SampleRate) / 1000000000;
    }
    // Rounded up: FramesOf gives the frames back.
    std::int64_t NsOfBytes(std::int64_t bytes) const
    {
        const std::int64_t rate = FFormat.SampleRate;
        return (bytes / FFormat.BlockAlign() * 1000000000 + rate - 1) / rate;
    }
    std::int64_t BytesOf(std::int64_t ns) const { return FramesOf(ns) * FFormat.BlockAlign(); }

    // The frames of the queued sound heard by now (HeardNs; while paused,
    // what was heard at the pause).
    std::int64_t PlayedNow() const
    {
        std::lock_guard<std::mutex> lock(FClockLock);
        return SoundFrames(HeardFrames(FPaused.load() ? FHeldNs : HeardNs(TSteadyClock::now())));
    }

    std::shared_ptr<TQtOutputVolumes> FVolumes;
    const QByteArray FSink;  // empty: the server's default
    QByteArray FDeviceKey;   // the sink's name, under FLock
    TAudioFormat FFormat;
    pa_sample_spec FSpec{};
    TAudioCallback FCallback;

    QTimer* FTimer = nullptr;  // owned by the context
    // The connection: its loop's thread runs the server's messages; every
    // use of the connection or the server's stream holds the loop's lock.
    TPulseConnection FServer;
    pa_stream* FStream = nullptr;          // changed on the stream's thread under the loop's lock
    pa_operation* FTimingAsked = nullptr;  // under the loop's lock
    pa_operation* FDrainAsked = nullptr;   // under the loop's lock
    bool FCorked = true;                   // under the loop's lock: as last asked of the server
    pa_stream* FSpare = nullptr;           // under the loop's lock: made ahead for a reset (MakeSpareWhenDue)
    bool FAheadWaits = false;              // under the loop's lock: the stream was made ahead and waits for its first sound
    TSteadyClock::time_point FTakenAt;     // under the loop's lock: when a reset took it up
    std::optional<bool> FServerIsPipeWire;  // under the loop's lock: asked at a stream's making until answered
    std::vector<char> FScratch;            // stream thread

    std::mutex FLock;  // guards FQueue, FWantsData and FDeviceKey
    std::deque<TQueued> FQueue;
    bool FWantsData = true;  // the last feed wrote everything queued
    // Under FClockLock (taken after the loop's lock and FLock): written on
    // the stream's thread and the connection's loop, read by GetPosition on
    // any thread.
    mutable std::mutex FClockLock;
    std::int64_t FWritten = 0;         // stream bytes handed to the server
    // Where the stream's writes stood when sound went to the server's read
    // (its place unknown until the server answers); -1: none.
    std::int64_t FUnsureFrom = -1;
    bool FAnswered = false;            // the server has told what it played since the open or the last reset
    std::int64_t FServerReadNs = 0;    // stream time the server had taken at its last answer
    std::int64_t FServerHeardNs = 0;   // and had played out of its sink by then
    bool FServerMoving = false;        // it had played more since the answer before
    bool FServerDrained = false;       // it had taken all that was written
    TSteadyClock::time_point FAnsweredAt;
    bool FQuestionOpen = false;        // a question about what it played is unanswered
    TSteadyClock::time_point FAskedAt; // since then
    TSteadyClock::time_point FLastMovedAt;  // when the server was last seen playing (or the stream started)
    std::int64_t FHeldNs = 0;          // the time heard at the pause
    mutable std::int64_t FShownFrames = 0;  // the stream's frames heard as last worked out
    // The stretches of the stream the server played as silence between the
    // stream's sounds, not yet wholly heard, and the sum of those that were.
    struct TSilence {
        std::int64_t From;   // stream bytes
        std::int64_t Bytes;
    };
    std::vector<TSilence> FSilence;
    std::int64_t FSilenceHeard = 0;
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
    EndLeftServerQuestions(AnswerWaitMs);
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

TServerDevices TQtMultimediaAudioSystem::Devices(int waitMs)
{
    TServerDevices devices = AskServerDevices(waitMs);
    std::lock_guard<std::mutex> lock(FKnownLock);
    if (devices.Answer == TServerDevices::TAnswer::TimeUp) {
        TServerDevices known = FKnown;
        known.Answer = devices.Answer;
        return known;
    }
    FKnown = devices;
    return devices;
}

std::vector<TServerDevice> TQtMultimediaAudioSystem::OutputsFromTheDefault(const TServerDevices& devices)
{
    std::vector<TServerDevice> outputs = devices.Sinks;
    const auto standard = std::find_if(outputs.begin(), outputs.end(),
                                       [&](const TServerDevice& d) { return d.Name == devices.DefaultSink; });
    if (standard != outputs.end())
        std::rotate(outputs.begin(), standard, standard + 1);
    return outputs;
}

int TQtMultimediaAudioSystem::FindDevice(bool input, int deviceId, TServerDevice& device, int waitMs)
{
    const TServerDevices devices = Devices(waitMs);
    const std::vector<TServerDevice> listed = input ? devices.Sources : OutputsFromTheDefault(devices);
    if (listed.empty()) {
        if (devices.Answer == TServerDevices::TAnswer::TimeUp)
            return input ? aeInputNoAnswer : aeOutputNoAnswer;
        return aeNoDriver;
    }
    if (deviceId == AudioDefaultDevice) {
        device = listed.front();
        if (input)
            for (const TServerDevice& d : listed)
                if (d.Name == devices.DefaultSource)
                    device = d;
        return aeOk;
    }
    if (deviceId < 0 || static_cast<std::size_t>(deviceId) >= listed.size())
        return aeBadDeviceId;
    device = listed[static_cast<std::size_t>(deviceId)];
    return aeOk;
}

int TQtMultimediaAudioSystem::FindDeviceFor(bool input, int deviceId, const TAudioFormat& format,
                                            TServerDevice& device, int waitMs)
{
    if (const int result = FindDevice(input, deviceId, device, waitMs))
        return result;
    return ServerTakesFormat(format) ? aeOk : aeBadFormat;
}

int TQtMultimediaAudioSystem::OutputDeviceCount()
{
    return static_cast<int>(Devices(QuestionWaitMs).Sinks.size());
}

int TQtMultimediaAudioSystem::GetOutputDeviceCaps(int deviceId, TAudioDeviceCaps& caps)
{
    TServerDevice device;
    if (const int result = FindDevice(false, deviceId, device))
        return result;
    caps.Name = device.Description;
    caps.DriverVersion = ServerDriverVersion();
    return aeOk;
}

int TQtMultimediaAudioSystem::OpenOutput(int deviceId, const TAudioFormat& format, bool queryOnly, TAudioCallback callback,
                               std::unique_ptr<TAudioOutputStream>& stream)
{
    TServerDevice device;
    if (const int result = FindDeviceFor(false, deviceId, format, device, OutputOpenQuestionWaitMs))
        return result;
    if (queryOnly)
        return aeOk;
    // A stream of the default output connects without a sink's name: the
    // server takes its default of each start. The default sink found keeps
    // the volume until the server names the sink the stream plays on.
    const bool followsDefault = deviceId == 0 || deviceId == AudioDefaultDevice;
    FLive->EndLeft();
    auto s = std::make_unique<TQtOutputStream>(FVolumes, FLive, followsDefault ? QByteArray() : device.Name,
                                               device.Name, format, callback);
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
    TServerDevice device;
    if (const int result = FindDevice(false, deviceId, device))
        return result;
    volume = FVolumes->Of(device.Name);
    return aeOk;
}

int TQtMultimediaAudioSystem::SetOutputVolume(int deviceId, TAudioVolume volume)
{
    TServerDevice device;
    if (const int result = FindDevice(false, deviceId, device))
        return result;
    FVolumes->Set(device.Name, volume);
    return aeOk;
}
