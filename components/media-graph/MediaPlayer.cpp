#include "MediaPlayer.h"

#include "AudioDevice.h"
#include "FFmpegLibs.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QMetaObject>
#include <QtCore/QPointer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <thread>
#include <vector>

namespace {

using TClock = std::chrono::steady_clock;
constexpr AVRational MicroSeconds{1, 1000000};

// What the sound thread queues ahead of what is heard: buffers of 40 ms,
// twenty of them. A seek or a pause lets them go at once; a busy machine
// that holds the thread up has this much in hand before the sound runs dry,
// and a sink that takes its sound in large pieces (a card behind a pipe)
// finds enough for each.
constexpr int SoundBufferMs = 40;
constexpr int SoundBufferCount = 20;
// How far before a place the sound is decoded from after a seek (dropped
// up to the place): several frames of MP3 or WMA.
constexpr std::int64_t SoundPrerollUs = 100000;
// The longest the picture thread waits before it looks at the heard
// position again: the position runs smoothly between the server's answers,
// and a frame is shown within this of its time.
constexpr auto PictureLookMs = std::chrono::milliseconds(10);

QString FFmpegText(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    Ff().av_strerror(code, text, sizeof text);
    return QString::fromLocal8Bit(text);
}

}  // namespace

// One reading of the file, with the decoder of one of its streams.
struct TMediaReader {
    AVFormatContext* Format = nullptr;
    AVCodecContext* Codec = nullptr;
    AVPacket* Packet = nullptr;
    AVFrame* Frame = nullptr;
    int Stream = -1;
    AVRational TimeBase{1, 1};
    std::int64_t StartTs = 0;  // the file's start in the stream's time base
    bool Drained = false;      // the decoder has given its last frame

    TMediaReader() = default;
    TMediaReader(const TMediaReader&) = delete;
    TMediaReader& operator=(const TMediaReader&) = delete;
    ~TMediaReader()
    {
        if (Frame)
            Ff().av_frame_free(&Frame);
        if (Packet)
            Ff().av_packet_free(&Packet);
        if (Codec)
            Ff().avcodec_free_context(&Codec);
        if (Format)
            Ff().avformat_close_input(&Format);
    }

    // Opens path and the decoder of its best stream of type; false with why.
    bool Open(const QString& path, AVMediaType type, bool& present, QString& why, bool& streamFault)
    {
        const TFFmpegApi& f = Ff();
        present = false;
        streamFault = false;
        const QByteArray name = QFile::encodeName(path);
        int code = f.avformat_open_input(&Format, name.constData(), nullptr, nullptr);
        if (code < 0) {
            Format = nullptr;
            why = QStringLiteral("The file cannot be read: %1").arg(FFmpegText(code));
            return false;
        }
        code = f.avformat_find_stream_info(Format, nullptr);
        if (code < 0) {
            why = QStringLiteral("The file's streams cannot be read: %1").arg(FFmpegText(code));
            return false;
        }
        Stream = f.av_find_best_stream(Format, type, -1, -1, nullptr, 0);
        if (Stream < 0)
            return true;  // no such stream
        present = true;
        streamFault = true;  // what fails from here on is the stream's
        AVStream* stream = Format->streams[Stream];
        TimeBase = stream->time_base;
        if (Format->start_time != AV_NOPTS_VALUE)
            StartTs = f.av_rescale_q(Format->start_time, AVRational{1, AV_TIME_BASE}, TimeBase);
        const AVCodec* codec = f.avcodec_find_decoder(stream->codecpar->codec_id);
        if (!codec) {
            why = QStringLiteral("No decoder for the file's %1 stream.")
                      .arg(type == AVMEDIA_TYPE_VIDEO ? QStringLiteral("video") : QStringLiteral("sound"));
            return false;
        }
        Codec = f.avcodec_alloc_context3(codec);
        Packet = f.av_packet_alloc();
        Frame = f.av_frame_alloc();
        if (!Codec || !Packet || !Frame) {
            why = QStringLiteral("Out of memory.");
            return false;
        }
        code = f.avcodec_parameters_to_context(Codec, stream->codecpar);
        if (code >= 0)
            code = f.avcodec_open2(Codec, codec, nullptr);
        if (code < 0) {
            why = QStringLiteral("The file's decoder cannot start: %1").arg(FFmpegText(code));
            return false;
        }
        streamFault = false;
        return true;
    }

    // Media time (µs from the file's start) of a time stamp of the stream.
    std::int64_t MediaUs(std::int64_t ts) const { return Ff().av_rescale_q(ts - StartTs, TimeBase, MicroSeconds); }

    // Moves the reading to the key frame at or before us.
    void SeekTo(std::int64_t us)
    {
        const TFFmpegApi& f = Ff();
        const std::int64_t ts = f.av_rescale_q(std::max<std::int64_t>(us, 0), MicroSeconds, TimeBase) + StartTs;
        if (f.av_seek_frame(Format, Stream, ts, AVSEEK_FLAG_BACKWARD) < 0)
            f.av_seek_frame(Format, Stream, StartTs, AVSEEK_FLAG_BACKWARD);  // a file without an index: from its start
        f.avcodec_flush_buffers(Codec);
        Drained = false;
    }

    // The next decoded frame into Frame; false at the end of the stream (or
    // of what can be read of it).
    bool NextFrame()
    {
        const TFFmpegApi& f = Ff();
        for (;;) {
            const int received = f.avcodec_receive_frame(Codec, Frame);
            if (received >= 0)
                return true;
            if (received != AVERROR(EAGAIN) || Drained)
                return false;
            // The decoder wants more: the stream's next packet.
            for (;;) {
                const int read = f.av_read_frame(Format, Packet);
                if (read < 0) {
                    f.avcodec_send_packet(Codec, nullptr);  // drain what it holds
                    Drained = true;
                    break;
                }
                if (Packet->stream_index == Stream) {
                    const int sent = f.avcodec_send_packet(Codec, Packet);
                    f.av_packet_unref(Packet);
                    if (sent >= 0 || sent == AVERROR(EAGAIN))
                        break;
                    continue;  // a damaged packet: the next one
                }
                f.av_packet_unref(Packet);
            }
        }
    }

    std::int64_t FrameUs() const
    {
        const std::int64_t ts = Frame->best_effort_timestamp != AV_NOPTS_VALUE ? Frame->best_effort_timestamp
                                                                              : Frame->pts;
        return ts == AV_NOPTS_VALUE ? -1 : MediaUs(ts);
    }
};

// ------------------------------------------------------------ the sink

// What the sink and the player's picture thread share: the picture thread
// may hand a picture over while the window's thread lets the sink go.
struct TVideoFrameSinkSlot {
    std::mutex Lock;
    TVideoFrameSink* Owner = nullptr;
};

TVideoFrameSink::TVideoFrameSink(QObject* parent) : QObject(parent) {}

TVideoFrameSink::~TVideoFrameSink() = default;

QImage TVideoFrameSink::FrameImage() const
{
    std::lock_guard<std::mutex> guard(FLock);
    return FImage;
}

QSize TVideoFrameSink::FrameSize() const
{
    std::lock_guard<std::mutex> guard(FLock);
    return FImage.size();
}

void TVideoFrameSink::SetPictureSize(QSize pixels, qreal ratio)
{
    std::lock_guard<std::mutex> guard(FLock);
    FPictureSize = {pixels, ratio > 0 ? ratio : 1};
}

TVideoFrameSink::TPictureSize TVideoFrameSink::PictureSize() const
{
    std::lock_guard<std::mutex> guard(FLock);
    return FPictureSize;
}

void TVideoFrameSink::Present(const QImage& image)
{
    std::lock_guard<std::mutex> guard(FLock);
    FImage = image;
    if (!FTold)
        return;  // the window hears of it with the picture before
    FTold = false;
    // A call queued to this object goes with it when the sink is freed.
    QMetaObject::invokeMethod(
        this,
        [this] {
            {
                std::lock_guard<std::mutex> told(FLock);
                FTold = true;
            }
            if (OnFrame)
                OnFrame();
        },
        Qt::QueuedConnection);
}

void TVideoFrameSink::Clear()
{
    Present(QImage());
}

// ------------------------------------------------------------ the shared state

struct TMediaPlayer::TMedia {
    // What Open found.
    QString FileName;
    std::int64_t DurationUs = 0;
    bool HasSound = false;
    bool HasVideo = false;
    QSize Resolution;
    TAudioFormat SoundFormat;
    std::unique_ptr<TMediaReader> SoundReader;
    std::unique_ptr<TMediaReader> PictureReader;

    // The state both threads and the window's thread share, under Lock.
    std::mutex Lock;
    std::condition_variable Wake;
    bool Quit = false;
    std::uint64_t Generation = 0;  // counts the moves of the play (play, pause, seek, end)
    std::atomic<std::uint64_t> GenerationSeen{0};  // the same, read without the lock
    bool Playing = false;
    std::int64_t BaseUs = 0;      // media time of the output's position 0, or of ClockStart
    bool SoundClock = false;      // the heard position is the clock; else the system's, from ClockStart
    TClock::time_point ClockStart;
    bool ClockHeld = false;       // the output is being reset: its position is not the play's
    std::int64_t LastHeardUs = 0; // the clock as last read
    std::shared_ptr<TAudioOutputStream> Stream;
    bool StreamPaused = false;
    struct TBuffer {
        QByteArray Data;
        bool Queued = false;
    };
    std::vector<TBuffer> Buffers;
    int Queued = 0;
    std::int64_t WrittenFrames = 0;  // since the output's last reset
    bool SoundEnd = false;           // all the sound from the play's place is queued
    bool SoundFailed = false;
    bool PictureEnd = false;
    std::int64_t PictureEndUs = 0;
    bool EndTold = false;
    std::atomic<float> Volume{1.0f};

    // Writes to the output and its resets take turns: a buffer of a place
    // the play has left is never queued after the reset that left it.
    std::mutex WriteLock;

    // The sink the picture goes to, under SinkLock (the picture thread shows
    // through it while the window's thread may change it).
    std::mutex SinkLock;
    TVideoFrameSink* Sink = nullptr;

    // Reports to the player on the window's thread.
    std::weak_ptr<std::function<void(std::uint64_t serial, std::uint64_t generation, bool end, TError error)>>
        Report;
    std::uint64_t Serial = 0;  // tells this file's reports from those of a file open before
    std::thread SoundThread;
    std::thread PictureThread;

    std::int64_t FramesToUs(std::int64_t frames) const { return frames * 1000000 / SoundFormat.SampleRate; }

    // The play's clock: µs of media time heard (Lock not held).
    std::int64_t ClockUs()
    {
        std::unique_lock<std::mutex> lock(Lock);
        if (!Playing || ClockHeld)
            return BaseUs;
        if (!SoundClock)
            return BaseUs + std::chrono::duration_cast<std::chrono::microseconds>(TClock::now() - ClockStart).count();
        const std::shared_ptr<TAudioOutputStream> stream = Stream;
        const std::int64_t base = BaseUs;
        const std::uint64_t generation = Generation;
        lock.unlock();
        std::int64_t samples = 0;
        if (!stream || stream->GetPosition(samples) != aeOk)
            return LastHeard(generation, base);
        const std::int64_t heard = base + FramesToUs(samples);
        lock.lock();
        if (Generation == generation)
            LastHeardUs = heard;
        return heard;
    }

    std::int64_t LastHeard(std::uint64_t generation, std::int64_t base)
    {
        std::lock_guard<std::mutex> guard(Lock);
        return Generation == generation ? std::max(LastHeardUs, base) : BaseUs;
    }

    // A move of the play (Lock held).
    void Move()
    {
        ++Generation;
        GenerationSeen = Generation;
        WrittenFrames = 0;
        SoundEnd = false;
        PictureEnd = false;
        EndTold = false;
        LastHeardUs = BaseUs;
        ClockStart = TClock::now();
        Wake.notify_all();
    }

    // Tells the player on the window's thread (Lock held): an end is news
    // only while the play has not moved since.
    void Tell(bool end, TError error)
    {
        QCoreApplication* app = QCoreApplication::instance();
        if (!app)
            return;
        QMetaObject::invokeMethod(
            app,
            [report = Report, serial = Serial, generation = Generation, end, error] {
                if (const auto target = report.lock())
                    (*target)(serial, generation, end, error);
            },
            Qt::QueuedConnection);
    }

    // The play has reached the end (Lock held).
    void EndPlay(std::int64_t atUs)
    {
        if (EndTold)
            return;
        EndTold = true;
        Playing = false;
        BaseUs = std::min(atUs, DurationUs);
        ++Generation;
        GenerationSeen = Generation;
        Wake.notify_all();
        Tell(true, meNone);
    }

    // All the sound queued has been heard (Lock held).
    void SoundDrained()
    {
        if (!Playing || !SoundEnd || Queued > 0 || !SoundClock)
            return;
        const std::int64_t endUs = BaseUs + FramesToUs(WrittenFrames);
        if (HasVideo && !PictureEnd) {
            // The picture goes on past the sound: on the system's clock.
            SoundClock = false;
            BaseUs = endUs;
            ClockStart = TClock::now();
            Wake.notify_all();
            return;
        }
        EndPlay(endUs);
    }

    // The output's callback: a buffer came back.
    void BufferDone(std::uintptr_t tag)
    {
        std::lock_guard<std::mutex> guard(Lock);
        if (tag < Buffers.size() && Buffers[tag].Queued) {
            Buffers[tag].Queued = false;
            --Queued;
        }
        SoundDrained();
        Wake.notify_all();
    }

    void SoundFailure()
    {
        std::lock_guard<std::mutex> guard(Lock);
        if (SoundFailed)
            return;
        SoundFailed = true;
        Tell(false, meSoundOutput);
    }

    void RunSound();
    void RunPicture();
};

// ------------------------------------------------------------ the sound thread

namespace {

// Decodes the sound into the output's format from a place, sample for
// sample.
class TSoundDecoder {
public:
    TSoundDecoder(TMediaReader& reader, const TAudioFormat& format) : FReader(reader), FFormat(format) {}
    ~TSoundDecoder()
    {
        if (FResampler)
            Ff().swr_free(&FResampler);
    }

    void SeekTo(std::int64_t us)
    {
        // From a little before the place: a sound decoder needs the frames
        // before a frame to decode it whole (MP3's bit reservoir, the
        // overlap of a transform codec), and gives silence or less for the
        // first one it meets after a seek. What lies before the place is
        // dropped.
        FReader.SeekTo(us - SoundPrerollUs);
        FPending.clear();
        FSkipToUs = us;
        FNextUs = us;
        FEnd = false;
    }
    // Where the next sample handed out lies (µs); -1 when unknown.
    std::int64_t NextUs() const { return FEnd ? -1 : FNextUs; }

    // Appends up to bytes of sound to out; false once the sound has ended
    // (out may have taken the last of it).
    bool Fill(QByteArray& out, int bytes)
    {
        while (out.size() < bytes) {
            if (!FPending.isEmpty()) {
                const int take = std::min<int>(bytes - out.size(), FPending.size());
                out.append(FPending.constData(), take);
                FPending.remove(0, take);
                FNextUs += FramesUs(take / FFormat.BlockAlign());
                continue;
            }
            if (FEnd || !Decode())
                return false;
        }
        return true;
    }

private:
    std::int64_t FramesUs(std::int64_t frames) const { return frames * 1000000 / FFormat.SampleRate; }

    // The next frame of sound into FPending, less what lies before the
    // place sought; false at the end.
    bool Decode()
    {
        const TFFmpegApi& f = Ff();
        if (!FReader.NextFrame()) {
            FEnd = true;
            return false;
        }
        AVFrame* frame = FReader.Frame;
        const std::int64_t startUs = FReader.FrameUs();
        if (!Convert(frame)) {
            f.av_frame_unref(frame);
            return true;  // a frame that cannot be converted is passed over
        }
        f.av_frame_unref(frame);
        if (FSkipToUs >= 0) {
            // After a seek: what lies before the place is dropped, so that
            // the sound is heard from it, sample for sample.
            if (startUs < 0) {
                FSkipToUs = -1;  // no time stamps: the sound from the key frame on
            } else {
                const int block = FFormat.BlockAlign();
                const std::int64_t frames = FPending.size() / block;
                const std::int64_t skip =
                    std::clamp<std::int64_t>((FSkipToUs - startUs) * FFormat.SampleRate / 1000000, 0, frames);
                FPending.remove(0, static_cast<qsizetype>(skip * block));
                if (!FPending.isEmpty())
                    FSkipToUs = -1;
            }
        }
        return true;
    }

    bool Convert(AVFrame* frame)
    {
        const TFFmpegApi& f = Ff();
        if (!FResampler) {
            AVChannelLayout out{};
            f.av_channel_layout_default(&out, FFormat.Channels);
            AVChannelLayout in{};
            if (f.av_channel_layout_check(&frame->ch_layout))
                f.av_channel_layout_copy(&in, &frame->ch_layout);
            else
                f.av_channel_layout_default(&in, std::max(frame->ch_layout.nb_channels, 1));
            const int made = f.swr_alloc_set_opts2(&FResampler, &out, AV_SAMPLE_FMT_S16, FFormat.SampleRate, &in,
                                                    static_cast<AVSampleFormat>(frame->format), frame->sample_rate,
                                                    0, nullptr);
            f.av_channel_layout_uninit(&in);
            f.av_channel_layout_uninit(&out);
            if (made < 0 || f.swr_init(FResampler) < 0) {
                if (FResampler)
                    f.swr_free(&FResampler);
                return false;
            }
        }
        const int room = f.swr_get_out_samples(FResampler, frame->nb_samples);
        if (room <= 0)
            return true;
        const int block = FFormat.BlockAlign();
        const qsizetype at = FPending.size();
        FPending.resize(at + qsizetype(room) * block);
        auto* out = reinterpret_cast<std::uint8_t*>(FPending.data() + at);
        const int got = f.swr_convert(FResampler, &out, room, const_cast<const std::uint8_t**>(frame->extended_data),
                                      frame->nb_samples);
        FPending.resize(at + qsizetype(std::max(got, 0)) * block);
        return got >= 0;
    }

    TMediaReader& FReader;
    TAudioFormat FFormat;
    SwrContext* FResampler = nullptr;
    QByteArray FPending;       // converted sound not handed out yet
    std::int64_t FSkipToUs = -1;  // sound before this is dropped (after a seek)
    std::int64_t FNextUs = 0;
    bool FEnd = false;
};

}  // namespace

void TMediaPlayer::TMedia::RunSound()
{
    // The output's queue runs dry only if this thread falls behind it.
    RaiseSoundThread();
    TSoundDecoder decoder(*SoundReader, SoundFormat);
    const int bufferBytes =
        std::max(1, static_cast<int>(SoundFormat.SampleRate) * SoundBufferMs / 1000) * SoundFormat.BlockAlign();
    // The first write of a play or a seek holds a stream's start: a server
    // that plays what it has at once (PipeWire) and finds only 40 ms in hand
    // while the machine is busy would run dry and let the next buffer's
    // start go.
    const int firstBytes = std::max(
        bufferBytes,
        static_cast<int>(static_cast<std::int64_t>(SoundFormat.SampleRate) * AudioOutputStartUs / 1000000) *
            SoundFormat.BlockAlign());
    std::uint64_t generation = ~std::uint64_t(0);
    std::int64_t decoderAtUs = -1;  // where the decoder stands, when known
    bool firstOfMove = true;
    std::unique_lock<std::mutex> lock(Lock);
    for (;;) {
        const auto freeBuffer = [this]() -> int {
            for (std::size_t i = 0; i < Buffers.size(); ++i) {
                if (!Buffers[i].Queued)
                    return static_cast<int>(i);
            }
            return -1;
        };
        Wake.wait(lock, [&] {
            return Quit || Generation != generation ||
                   (Playing && SoundClock && Stream && !SoundEnd && !SoundFailed && freeBuffer() >= 0);
        });
        if (Quit)
            return;
        if (Generation != generation) {
            // A move: the decoder goes to the play's new place (at once,
            // also while held, so that a play from there starts sooner).
            generation = Generation;
            firstOfMove = true;
            const std::int64_t target = BaseUs;
            if (decoderAtUs != target) {
                lock.unlock();
                decoder.SeekTo(target);
                decoderAtUs = target;
                lock.lock();
            }
            continue;
        }
        const int index = freeBuffer();
        std::shared_ptr<TAudioOutputStream> stream = Stream;
        TBuffer& buffer = Buffers[static_cast<std::size_t>(index)];
        lock.unlock();

        // The buffer is not queued: only this thread touches its bytes.
        buffer.Data.clear();
        const bool more = decoder.Fill(buffer.Data, firstOfMove ? firstBytes : bufferBytes);
        decoderAtUs = decoder.NextUs();
        const float volume = Volume;
        if (volume < 1.0f && !buffer.Data.isEmpty()) {
            const auto level = static_cast<std::uint16_t>(std::clamp(volume, 0.0f, 1.0f) * 0xFFFF);
            ApplyAudioVolume(buffer.Data.data(), static_cast<std::uint32_t>(buffer.Data.size()), SoundFormat,
                             TAudioVolume{level, level});
        }

        std::unique_lock<std::mutex> writing(WriteLock);
        lock.lock();
        if (Generation != generation || !Playing || Stream != stream) {
            writing.unlock();
            decoderAtUs = -1;  // what was decoded is not where the play is
            lock.unlock();
            stream.reset();  // never the last hold of an output under the lock its callback takes
            lock.lock();
            continue;
        }
        const bool write = !buffer.Data.isEmpty();
        if (write) {
            buffer.Queued = true;
            ++Queued;
            WrittenFrames += buffer.Data.size() / SoundFormat.BlockAlign();
        }
        if (!more)
            SoundEnd = true;
        lock.unlock();
        const int result =
            write ? stream->Write(buffer.Data.constData(), static_cast<std::uint32_t>(buffer.Data.size()),
                                  static_cast<std::uintptr_t>(index))
                  : aeOk;
        writing.unlock();
        stream.reset();
        lock.lock();
        if (result != aeOk) {
            if (buffer.Queued) {
                buffer.Queued = false;
                --Queued;
            }
            lock.unlock();
            SoundFailure();
            lock.lock();
            continue;
        }
        firstOfMove = false;
        if (!more)
            SoundDrained();  // nothing was queued of the last piece, or all was heard already
    }
}

// ------------------------------------------------------------ the picture thread

namespace {

// Turns decoded frames into pictures. A picture is made into one of the
// maker's canvases that nothing else holds any more (the window and the
// sink let a picture go once the next one stands): a canvas taken afresh
// for every frame would cost the system a page fault for each of its pages
// (a large block has pages of its own, KeepLargeBlocksApart), more than the
// picture's making.
class TPictureMaker {
public:
    ~TPictureMaker()
    {
        if (FScaler)
            Sws().sws_freeContext(FScaler);
    }

    // The frame's picture at size (device pixels at ratio; empty: the
    // frame's own).
    QImage Make(const AVFrame* frame, QSize size, qreal ratio)
    {
        if (frame->width <= 0 || frame->height <= 0)
            return {};
        if (size.isEmpty() || size.width() > MostSide || size.height() > MostSide) {
            size = QSize(frame->width, frame->height);
            ratio = 1;
        }
        FScaler = Sws().sws_getCachedContext(FScaler, frame->width, frame->height,
                                             static_cast<AVPixelFormat>(frame->format), size.width(), size.height(),
                                             AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
        if (!FScaler)
            return {};
        QImage fresh;
        QImage* image = Canvas(size, fresh);
        if (!image)
            return {};
        image->setDevicePixelRatio(ratio);
        std::uint8_t* planes[4] = {image->bits(), nullptr, nullptr, nullptr};
        int strides[4] = {static_cast<int>(image->bytesPerLine()), 0, 0, 0};
        Sws().sws_scale(FScaler, frame->data, frame->linesize, 0, frame->height, planes, strides);
        return *image;
    }

private:
    // Pictures that may stand at once: the one shown, the one the window
    // painted last, the next one made ahead, and one on its way between.
    static constexpr std::size_t MostCanvases = 6;
    // A window larger than this on a side gets the frame's own size (and
    // scales it as it paints).
    static constexpr int MostSide = 8192;

    // A canvas of size that only the maker holds, else a new one (kept
    // among the canvases while there is room for it, else in fresh); null
    // when none could be made.
    QImage* Canvas(QSize size, QImage& fresh)
    {
        // A canvas nobody else holds any more (detached) is only the
        // maker's: none can take it meanwhile.
        for (QImage& image : FCanvases)
            if (image.size() == size && image.isDetached())
                return &image;
        FCanvases.erase(std::remove_if(FCanvases.begin(), FCanvases.end(),
                                       [&](const QImage& image) { return image.size() != size && image.isDetached(); }),
                        FCanvases.end());
        QImage made(size, QImage::Format_RGB32);
        if (made.isNull())
            return nullptr;
        if (FCanvases.size() < MostCanvases) {
            FCanvases.push_back(std::move(made));
            return &FCanvases.back();
        }
        fresh = std::move(made);
        return &fresh;
    }

    SwsContext* FScaler = nullptr;
    std::vector<QImage> FCanvases;
};

}  // namespace

void TMediaPlayer::TMedia::RunPicture()
{
    TMediaReader& reader = *PictureReader;
    const TFFmpegApi& f = Ff();
    TPictureMaker maker;
    AVFrame* pending = f.av_frame_alloc();  // the next frame to show
    bool hasPending = false;
    std::int64_t pendingUs = 0;
    std::int64_t frameUs = 40000;  // a frame's length, from the last two frames
    bool ended = false;

    QImage pendingImage;  // pending's picture, made before its time comes
    const auto present = [&](const QImage& image) {
        std::lock_guard<std::mutex> guard(SinkLock);
        if (Sink && !image.isNull())
            Sink->Present(image);
    };
    // A picture at the size the sink asks for.
    const auto make = [&](const AVFrame* frame) {
        TVideoFrameSink::TPictureSize size;
        {
            std::lock_guard<std::mutex> guard(SinkLock);
            if (Sink)
                size = Sink->PictureSize();
        }
        return maker.Make(frame, size.Pixels, size.Ratio);
    };
    const auto show = [&](const AVFrame* frame) { present(make(frame)); };
    // The next frame from the reader into pending; false at the end.
    const auto next = [&]() -> bool {
        if (!reader.NextFrame())
            return false;
        f.av_frame_unref(pending);
        std::swap(pending, reader.Frame);
        const std::int64_t us = [&] {
            const std::int64_t ts = pending->best_effort_timestamp != AV_NOPTS_VALUE
                                        ? pending->best_effort_timestamp
                                        : pending->pts;
            return ts == AV_NOPTS_VALUE ? pendingUs + frameUs : reader.MediaUs(ts);
        }();
        if (hasPending && us > pendingUs)
            frameUs = std::clamp<std::int64_t>(us - pendingUs, 1000, 1000000);
        pendingUs = us;
        hasPending = true;
        return true;
    };

    // A frame is due when its sound is heard: woken late on a busy machine,
    // the thread would show it late or pass it over for the next. So it
    // waits for a frame's time and hands the frame over at the priority of
    // the threads that keep the sound server fed, where the system allows
    // it, and decodes at the ordinary one: a seek decodes from a key frame
    // up to its place, which must not hold the machine's other work.
    // At the ordinary priority it runs in short turns (kept through the
    // raise and the lowering): on a busy machine a frame's decoding and
    // picture are ready by its time, not a turn of the other threads' later;
    // its share of the processors stays the same.
    TShortTurns turns;
    turns.Ask();
    bool raised = false;
    const auto setRaised = [&raised](bool raise) {
        if (raise != raised) {
            raised = raise;
            if (raise)
                RaiseSoundThread();
            else
                LowerThread();
        }
    };

    std::uint64_t generation = ~std::uint64_t(0);
    std::unique_lock<std::mutex> lock(Lock);
    while (!Quit) {
        if (Generation != generation) {
            generation = Generation;
            const std::int64_t target = BaseUs;
            setRaised(false);
            lock.unlock();
            // From the key frame before the place up to it: the frame that
            // holds the place is shown at once, the one after it waits.
            reader.SeekTo(target);
            hasPending = false;
            pendingImage = QImage();
            ended = false;
            AVFrame* shown = f.av_frame_alloc();
            bool hasShown = false;
            while (GenerationSeen == generation) {
                if (!next()) {
                    ended = true;
                    break;
                }
                if (pendingUs > target && hasShown)
                    break;
                f.av_frame_unref(shown);
                std::swap(shown, pending);
                hasShown = true;
                hasPending = false;
            }
            if (GenerationSeen == generation) {
                if (hasShown)
                    show(shown);
                else if (hasPending) {
                    show(pending);
                    hasPending = false;
                }
            }
            f.av_frame_free(&shown);
            lock.lock();
            continue;
        }
        if (!Playing) {
            Wake.wait(lock, [&] { return Quit || Generation != generation || Playing; });
            continue;
        }
        if (!hasPending && !ended) {
            // The next frame and its picture are made while the one shown
            // stands, so that at its time it only has to be handed over (on
            // a busy machine the making may take longer than a frame). A
            // frame already behind the sound is not made: it is passed over.
            setRaised(false);
            lock.unlock();
            if (!next())
                ended = true;
            else if (ClockUs() < pendingUs + frameUs)
                pendingImage = make(pending);
            lock.lock();
            continue;
        }
        if (ended && !hasPending) {
            // The last frame is out: the play ends once its time has run,
            // unless the sound (the clock) still plays and ends it itself.
            if (!PictureEnd) {
                PictureEnd = true;
                PictureEndUs = std::min(pendingUs + frameUs, DurationUs);
            }
            if (SoundClock) {
                Wake.wait(lock, [&] { return Quit || Generation != generation || !SoundClock; });
                continue;
            }
            lock.unlock();
            const std::int64_t now = ClockUs();
            lock.lock();
            if (Generation != generation)
                continue;
            if (now >= PictureEndUs) {
                EndPlay(PictureEndUs);
                continue;
            }
            Wake.wait_for(lock, std::min(std::chrono::microseconds(PictureEndUs - now),
                                         std::chrono::microseconds(PictureLookMs)),
                          [&] { return Quit || Generation != generation; });
            continue;
        }
        setRaised(true);
        lock.unlock();
        const std::int64_t now = ClockUs();
        if (now >= pendingUs) {
            // Its time has come. A frame whose successor is due as well is
            // passed over: a picture behind the sound is worse than one less.
            if (now < pendingUs + frameUs)
                present(pendingImage.isNull() ? make(pending) : pendingImage);
            hasPending = false;
            pendingImage = QImage();
            lock.lock();
            continue;
        }
        lock.lock();
        if (Generation != generation || !Playing)
            continue;
        Wake.wait_for(lock,
                      std::min(std::chrono::microseconds(pendingUs - now), std::chrono::microseconds(PictureLookMs)),
                      [&] { return Quit || Generation != generation || !Playing; });
    }
    lock.unlock();
    f.av_frame_free(&pending);
}

// ------------------------------------------------------------ the player

TMediaPlayer::TMediaPlayer()
    : FReport(std::make_shared<std::function<void(std::uint64_t, std::uint64_t, bool, TError)>>(
          [this](std::uint64_t serial, std::uint64_t generation, bool end, TError error) {
              Reported(serial, generation, end, error);
              FollowPlay();
          }))
{
}

void TMediaPlayer::FollowPlay()
{
    bool playing = false;
    if (FMedia && FMedia->HasVideo) {
        std::lock_guard<std::mutex> guard(FMedia->Lock);
        playing = FMedia->Playing;
    }
    if (!playing)
        FShowTurns.reset();
    else if (!FShowTurns)
        FShowTurns.emplace().Ask();
}

void TMediaPlayer::Reported(std::uint64_t serial, std::uint64_t generation, bool end, TError error)
{
    if (!FMedia || FMedia->Serial != serial)
        return;  // news of a file closed since
    TMedia& m = *FMedia;
    if (end) {
        {
            std::lock_guard<std::mutex> guard(m.Lock);
            if (m.Generation != generation)
                return;  // moved since the end was reached
        }
        if (OnEnd)
            OnEnd();
        return;
    }
    if (error == meSoundOutput) {
        // The output failed: the play stands where it was heard, and the
        // next play opens a new output.
        std::shared_ptr<TAudioOutputStream> stream;
        {
            std::lock_guard<std::mutex> writing(m.WriteLock);
            std::lock_guard<std::mutex> guard(m.Lock);
            const std::int64_t heard = m.Playing ? std::max(m.LastHeardUs, m.BaseUs) : m.BaseUs;
            m.Playing = false;
            m.BaseUs = std::clamp<std::int64_t>(heard, 0, m.DurationUs);
            m.Move();
            stream = std::move(m.Stream);
            m.Stream.reset();
            m.StreamPaused = false;
        }
        if (stream) {
            stream->Reset();
            stream->Close();
        }
    }
    if (OnError)
        OnError(error);
}

TMediaPlayer::~TMediaPlayer()
{
    Close();
}

std::shared_ptr<TMediaPlayer::TMedia> TMediaPlayer::ReadFile(const QString& fileName, QString* why,
                                                             bool* streamFault)
{
    QString reason;
    bool fault = false;
    const auto fail = [&](const QString& text, bool stream) -> std::shared_ptr<TMedia> {
        if (why)
            *why = text;
        if (streamFault)
            *streamFault = stream;
        return nullptr;
    };
    if (!FFmpegScaleLoad())
        return fail(FFmpegLoadError(), false);
    auto media = std::make_shared<TMedia>();
    media->FileName = fileName;
    auto sound = std::make_unique<TMediaReader>();
    if (!sound->Open(fileName, AVMEDIA_TYPE_AUDIO, media->HasSound, reason, fault))
        return fail(reason, fault);
    auto picture = std::make_unique<TMediaReader>();
    if (!picture->Open(fileName, AVMEDIA_TYPE_VIDEO, media->HasVideo, reason, fault))
        return fail(reason, fault);
    if (!media->HasSound && !media->HasVideo)
        return fail(QStringLiteral("The file holds neither sound nor picture."), false);

    const AVFormatContext* format = sound->Format;
    if (format->duration != AV_NOPTS_VALUE && format->duration > 0)
        media->DurationUs = Ff().av_rescale_q(format->duration, AVRational{1, AV_TIME_BASE}, MicroSeconds);
    for (const TMediaReader* reader : {sound.get(), picture.get()}) {
        if (reader->Stream < 0)
            continue;
        const AVStream* stream = reader->Format->streams[reader->Stream];
        if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
            media->DurationUs = std::max(media->DurationUs, Ff().av_rescale_q(stream->duration, stream->time_base,
                                                                              MicroSeconds));
    }
    if (media->HasVideo)
        media->Resolution = QSize(picture->Codec->width, picture->Codec->height);
    if (media->HasSound) {
        const AVCodecContext* codec = sound->Codec;
        media->SoundFormat.Channels = codec->ch_layout.nb_channels == 1 ? 1 : 2;
        media->SoundFormat.SampleRate =
            codec->sample_rate >= 8000 && codec->sample_rate <= 192000 ? static_cast<std::uint32_t>(codec->sample_rate)
                                                                       : 48000;
        media->SoundFormat.BitsPerSample = 16;
        media->Buffers.resize(SoundBufferCount);
        media->SoundReader = std::move(sound);
        media->SoundClock = true;
    }
    if (media->HasVideo)
        media->PictureReader = std::move(picture);
    return media;
}

void TMediaPlayer::Open(std::shared_ptr<TMedia> media)
{
    Close();
    if (!media)
        return;
    static std::atomic<std::uint64_t> serials{0};
    media->Report = FReport;
    media->Serial = ++serials;
    media->Volume = FVolume;
    media->Sink = FSink;
    TMedia* m = media.get();
    if (m->HasSound)
        m->SoundThread = std::thread([m] { m->RunSound(); });
    if (m->HasVideo)
        m->PictureThread = std::thread([m] { m->RunPicture(); });
    {
        std::lock_guard<std::mutex> guard(m->Lock);
        m->Move();  // the first frame shown, and the sound made ready from the start
    }
    FMedia = std::move(media);
}

void TMediaPlayer::Close()
{
    if (!FMedia)
        return;
    TMedia& m = *FMedia;
    {
        std::lock_guard<std::mutex> guard(m.Lock);
        m.Quit = true;
        m.Playing = false;
        m.Wake.notify_all();
    }
    if (m.SoundThread.joinable())
        m.SoundThread.join();
    if (m.PictureThread.joinable())
        m.PictureThread.join();
    std::shared_ptr<TAudioOutputStream> stream;
    {
        std::lock_guard<std::mutex> guard(m.Lock);
        stream = std::move(m.Stream);
    }
    if (stream) {
        stream->Reset();
        stream->Close();
    }
    FMedia.reset();
    FShowTurns.reset();
}

bool TMediaPlayer::HasVideo() const
{
    return FMedia && FMedia->HasVideo;
}

bool TMediaPlayer::HasSound() const
{
    return FMedia && FMedia->HasSound;
}

QSize TMediaPlayer::Resolution() const
{
    return FMedia ? FMedia->Resolution : QSize();
}

std::int64_t TMediaPlayer::Duration() const
{
    return FMedia ? FMedia->DurationUs / 1000 : 0;
}

bool TMediaPlayer::Playing() const
{
    if (!FMedia)
        return false;
    std::lock_guard<std::mutex> guard(FMedia->Lock);
    return FMedia->Playing;
}

void TMediaPlayer::Play()
{
    if (!FMedia)
        return;
    TMedia& m = *FMedia;
    {
        std::lock_guard<std::mutex> guard(m.Lock);
        if (m.Playing)
            return;
        if (m.BaseUs >= m.DurationUs && m.DurationUs > 0)
            return;  // at the end: nothing to play
    }
    std::shared_ptr<TAudioOutputStream> stream;
    if (m.HasSound) {
        {
            std::lock_guard<std::mutex> guard(m.Lock);
            stream = m.Stream;
        }
        int result = aeOk;
        if (!stream) {
            // A new output on the system's default output as it is now.
            std::unique_ptr<TAudioOutputStream> opened;
            TMedia* media = &m;
            result = AudioSystem().OpenOutput(
                AudioDefaultDevice, m.SoundFormat, false,
                [media](TAudioNotify notify, std::uintptr_t tag) {
                    if (notify == TAudioNotify::Done)
                        media->BufferDone(tag);
                },
                opened);
            if (result == aeOk) {
                stream = std::move(opened);
                std::lock_guard<std::mutex> guard(m.Lock);
                m.Stream = stream;
                m.StreamPaused = false;
                m.SoundFailed = false;
            }
        } else {
            // Held and emptied at the pause; a reset moves it to the
            // system's default output as it is now.
            std::lock_guard<std::mutex> writing(m.WriteLock);
            result = stream->Reset();
        }
        if (result != aeOk) {
            std::lock_guard<std::mutex> guard(m.Lock);
            m.Tell(false, meSoundOutput);
            return;
        }
    }
    bool restart = false;
    {
        std::lock_guard<std::mutex> guard(m.Lock);
        m.Playing = true;
        m.SoundClock = m.HasSound;
        m.SoundFailed = false;
        m.Move();
        restart = m.StreamPaused;
        m.StreamPaused = false;
    }
    if (restart && stream->Restart() != aeOk)
        m.SoundFailure();
    FollowPlay();
}

void TMediaPlayer::Pause()
{
    if (!FMedia)
        return;
    TMedia& m = *FMedia;
    const std::int64_t heard = m.ClockUs();
    std::lock_guard<std::mutex> writing(m.WriteLock);
    std::shared_ptr<TAudioOutputStream> stream;
    {
        std::lock_guard<std::mutex> guard(m.Lock);
        if (!m.Playing)
            return;
        stream = m.Stream;
    }
    std::int64_t at = heard;
    bool paused = false;
    if (stream && stream->Pause() == aeOk) {
        paused = true;
        // Where the pause found the sound heard.
        at = m.ClockUs();
    }
    {
        std::lock_guard<std::mutex> guard(m.Lock);
        m.Playing = false;
        m.BaseUs = std::clamp<std::int64_t>(at, 0, m.DurationUs);
        m.StreamPaused = paused;
        m.ClockHeld = stream != nullptr;
        m.Move();
    }
    FShowTurns.reset();
    if (stream)
        stream->Reset();  // what the server holds unplayed is let go
    std::lock_guard<std::mutex> guard(m.Lock);
    m.ClockHeld = false;
}

void TMediaPlayer::Seek(std::int64_t ms)
{
    if (!FMedia)
        return;
    TMedia& m = *FMedia;
    std::lock_guard<std::mutex> writing(m.WriteLock);
    std::shared_ptr<TAudioOutputStream> stream;
    {
        std::lock_guard<std::mutex> guard(m.Lock);
        m.BaseUs = std::clamp<std::int64_t>(ms * 1000, 0, m.DurationUs);
        m.SoundClock = m.HasSound && m.Stream;
        if (m.Playing)
            stream = m.Stream;
        m.ClockHeld = stream != nullptr;
        m.Move();
    }
    if (stream)
        stream->Reset();  // the sound goes on from the new place at once
    std::lock_guard<std::mutex> guard(m.Lock);
    m.ClockHeld = false;
}

std::int64_t TMediaPlayer::Position() const
{
    if (!FMedia)
        return 0;
    return std::clamp<std::int64_t>(FMedia->ClockUs() / 1000, 0, FMedia->DurationUs / 1000);
}

void TMediaPlayer::SetVideoOutput(TVideoFrameSink* sink)
{
    FSink = sink;
    if (FMedia) {
        std::lock_guard<std::mutex> guard(FMedia->SinkLock);
        FMedia->Sink = sink;
    }
}

TVideoFrameSink* TMediaPlayer::VideoOutput() const
{
    return FSink;
}

void TMediaPlayer::SetVolume(float amplitude)
{
    FVolume = amplitude;
    if (FMedia)
        FMedia->Volume = amplitude;
}
