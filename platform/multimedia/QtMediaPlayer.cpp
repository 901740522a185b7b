// The media graph's side of the multimedia module: Qt's media player with
// its sound output, and the video sink whose newest frame is turned into a
// picture on a thread of the renderer's own.

#include "MultimediaModule.h"
#include "OffWindowThread.h"
#include "ServerDefaults.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QScopeGuard>
#include <QtCore/QUrl>
#include <QtMultimedia/QAudioDevice>
#include <QtMultimedia/QAudioOutput>
#include <QtMultimedia/QMediaDevices>
#include <QtMultimedia/QMediaMetaData>
#include <QtMultimedia/QMediaPlayer>
#include <QtMultimedia/QVideoFrame>
#include <QtMultimedia/QVideoFrameFormat>
#include <QtMultimedia/QVideoSink>

#include <gst/gst.h>

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <cstdio>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

// ------------------------------------------------------------ frames to pictures

namespace {

// The planes of a mapped YUV frame: luma, the two chroma planes (U, V), how
// far apart two chroma samples of a row lie and how many luma rows share a
// chroma row.
struct TYuvPlanes {
    const uchar* Y = nullptr;
    const uchar* U = nullptr;
    const uchar* V = nullptr;
    int YStride = 0;
    int UStride = 0;
    int VStride = 0;
    int ChromaStep = 1;  // bytes between two chroma samples of a row
    int ChromaRows = 2;  // luma rows per chroma row
};

// Converts YUV to RGB32 in 10-bit fixed point, with the coefficients of the
// frame's colour space (BT.709 for it, BT.601 for the rest) and range.
QImage YuvImage(const TYuvPlanes& p, int width, int height, const QVideoFrameFormat& format)
{
    const bool bt709 = format.colorSpace() == QVideoFrameFormat::ColorSpace_BT709;
    const bool full = format.colorRange() == QVideoFrameFormat::ColorRange_Full;
    // Y scale and offset, then V to R, U to G, V to G, U to B (times 1024).
    const int ys = full ? 1024 : 1192;
    const int yo = full ? 0 : 16;
    const double c = full ? 1.0 : 255.0 / 224.0;
    const int vr = int((bt709 ? 1.5748 : 1.402) * c * 1024 + 0.5);
    const int ug = int((bt709 ? 0.1873 : 0.3441) * c * 1024 + 0.5);
    const int vg = int((bt709 ? 0.4681 : 0.7141) * c * 1024 + 0.5);
    const int ub = int((bt709 ? 1.8556 : 1.772) * c * 1024 + 0.5);
    QImage image(width, height, QImage::Format_RGB32);
    if (image.isNull())
        return image;
    const auto clamp = [](int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); };
    for (int row = 0; row < height; ++row) {
        const uchar* y = p.Y + std::ptrdiff_t(row) * p.YStride;
        const int chromaRow = row / p.ChromaRows;
        const uchar* u = p.U + std::ptrdiff_t(chromaRow) * p.UStride;
        const uchar* v = p.V + std::ptrdiff_t(chromaRow) * p.VStride;
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(row));
        for (int x = 0; x < width; ++x) {
            const int at = (x / 2) * p.ChromaStep;
            const int yy = (int(y[x]) - yo) * ys;
            const int uu = int(u[at]) - 128;
            const int vv = int(v[at]) - 128;
            out[x] = qRgb(clamp((yy + vr * vv + 512) >> 10), clamp((yy - ug * uu - vg * vv + 512) >> 10),
                          clamp((yy + ub * uu + 512) >> 10));
        }
    }
    return image;
}

// Packed 4:2:2 (two pixels in four bytes): the luma and chroma positions
// within a group.
QImage PackedYuvImage(const uchar* bits, int stride, int width, int height, int y0, int u, int v,
                      const QVideoFrameFormat& format)
{
    TYuvPlanes planes;
    // Luma is every second byte from y0; a row's chroma samples lie four bytes apart.
    QByteArray luma(qsizetype(width) * qsizetype(height), '\0');
    for (int row = 0; row < height; ++row) {
        const uchar* line = bits + std::ptrdiff_t(row) * stride;
        for (int x = 0; x < width; ++x)
            luma[qsizetype(row) * width + x] = char(line[2 * x + y0]);
    }
    planes.Y = reinterpret_cast<const uchar*>(luma.constData());
    planes.YStride = width;
    planes.U = bits + u;
    planes.V = bits + v;
    planes.UStride = stride;
    planes.VStride = stride;
    planes.ChromaStep = 4;
    planes.ChromaRows = 1;
    return YuvImage(planes, width, height, format);
}

// Whether the frames of a pixel format are converted here (OwnFrameImage).
bool OwnConversion(QVideoFrameFormat::PixelFormat pixels)
{
    switch (pixels) {
    case QVideoFrameFormat::Format_YUV420P:
    case QVideoFrameFormat::Format_YUV422P:
    case QVideoFrameFormat::Format_YV12:
    case QVideoFrameFormat::Format_NV12:
    case QVideoFrameFormat::Format_NV21:
    case QVideoFrameFormat::Format_UYVY:
    case QVideoFrameFormat::Format_YUYV:
        return true;
    default:
        return QVideoFrameFormat::imageFormatFromPixelFormat(pixels) != QImage::Format_Invalid;
    }
}

// The picture of a video frame, converted here for the usual decoder outputs
// (no graphics context is made for it, and any thread may do it); an empty
// picture for a frame it cannot map or convert, which Qt's own conversion
// then takes on the GUI thread.
QImage OwnFrameImage(const QVideoFrame& source)
{
    QVideoFrame frame(source);
    if (!frame.isValid() || !frame.map(QVideoFrame::ReadOnly))
        return QImage();
    bool mapped = true;
    const auto unmap = qScopeGuard([&] {
        if (mapped)
            frame.unmap();
    });
    const int w = frame.width();
    const int h = frame.height();
    const QVideoFrameFormat format = frame.surfaceFormat();
    const QVideoFrameFormat::PixelFormat pixels = frame.pixelFormat();
    const QImage::Format imageFormat = QVideoFrameFormat::imageFormatFromPixelFormat(pixels);
    if (imageFormat != QImage::Format_Invalid)
        return QImage(frame.bits(0), w, h, frame.bytesPerLine(0), imageFormat).copy();
    TYuvPlanes p;
    p.Y = frame.bits(0);
    p.YStride = frame.bytesPerLine(0);
    switch (pixels) {
    case QVideoFrameFormat::Format_YUV420P:
    case QVideoFrameFormat::Format_YUV422P:
    case QVideoFrameFormat::Format_YV12:
        if (frame.planeCount() < 3)
            break;
        p.U = frame.bits(pixels == QVideoFrameFormat::Format_YV12 ? 2 : 1);
        p.V = frame.bits(pixels == QVideoFrameFormat::Format_YV12 ? 1 : 2);
        p.UStride = frame.bytesPerLine(pixels == QVideoFrameFormat::Format_YV12 ? 2 : 1);
        p.VStride = frame.bytesPerLine(pixels == QVideoFrameFormat::Format_YV12 ? 1 : 2);
        p.ChromaRows = pixels == QVideoFrameFormat::Format_YUV422P ? 1 : 2;
        return YuvImage(p, w, h, format);
    case QVideoFrameFormat::Format_NV12:
    case QVideoFrameFormat::Format_NV21:
        if (frame.planeCount() < 2)
            break;
        p.U = frame.bits(1) + (pixels == QVideoFrameFormat::Format_NV12 ? 0 : 1);
        p.V = frame.bits(1) + (pixels == QVideoFrameFormat::Format_NV12 ? 1 : 0);
        p.UStride = p.VStride = frame.bytesPerLine(1);
        p.ChromaStep = 2;
        return YuvImage(p, w, h, format);
    case QVideoFrameFormat::Format_UYVY:
        return PackedYuvImage(frame.bits(0), frame.bytesPerLine(0), w, h, 1, 0, 2, format);
    case QVideoFrameFormat::Format_YUYV:
        return PackedYuvImage(frame.bits(0), frame.bytesPerLine(0), w, h, 0, 1, 3, format);
    default:
        break;
    }
    return QImage();
}

}  // namespace


// ------------------------------------------------------------ the player

namespace {

TMediaPlayerBackEnd::TStatus StatusOf(QMediaPlayer::MediaStatus status)
{
    switch (status) {
    case QMediaPlayer::NoMedia: return TMediaPlayerBackEnd::msNoMedia;
    case QMediaPlayer::LoadingMedia: return TMediaPlayerBackEnd::msLoading;
    case QMediaPlayer::LoadedMedia: return TMediaPlayerBackEnd::msLoaded;
    case QMediaPlayer::StalledMedia: return TMediaPlayerBackEnd::msStalled;
    case QMediaPlayer::BufferingMedia: return TMediaPlayerBackEnd::msBuffering;
    case QMediaPlayer::BufferedMedia: return TMediaPlayerBackEnd::msBuffered;
    case QMediaPlayer::EndOfMedia: return TMediaPlayerBackEnd::msEndOfMedia;
    case QMediaPlayer::InvalidMedia: return TMediaPlayerBackEnd::msInvalid;
    }
    return TMediaPlayerBackEnd::msInvalid;
}

TMediaPlayerBackEnd::TError ErrorOf(QMediaPlayer::Error error)
{
    switch (error) {
    case QMediaPlayer::NoError: return TMediaPlayerBackEnd::meNone;
    case QMediaPlayer::ResourceError: return TMediaPlayerBackEnd::meResource;
    case QMediaPlayer::FormatError: return TMediaPlayerBackEnd::meFormat;
    case QMediaPlayer::NetworkError: return TMediaPlayerBackEnd::meNetwork;
    case QMediaPlayer::AccessDeniedError: return TMediaPlayerBackEnd::meAccessDenied;
    }
    return TMediaPlayerBackEnd::meResource;
}

// Whether an error the player reports is its sound sink's (PulseAudio's
// sink, which PipeWire's server answers too): the server went away, or
// refused the connection or the stream.
bool SoundSinkFailed(const QString& text)
{
    // The sink's own words (GStreamer has them in English only).
    static const char* const sinkTexts[] = {"Disconnected:", "Failed to connect", "Failed to create", "pa_stream_",
                                            "pa_context_", "failed to start the ringbuffer"};
    for (const char* sinkText : sinkTexts)
        if (text.startsWith(QLatin1String(sinkText)))
            return true;
    return false;
}

// What a player knows of the sound sink its current sound output put in
// place: the sink (held weakly: the pipeline owns it) and the segment its
// sound was last placed by, which the sink's streaming thread gives
// (FollowThePipelineClock). Made as the output is made (NewOutput), the sink
// given to it by SoundSinkAdded on the same thread.
struct TSoundSinkPlace {
    TSoundSinkPlace()
    {
        g_weak_ref_init(&Sink, nullptr);
        gst_segment_init(&Segment, GST_FORMAT_TIME);
    }
    ~TSoundSinkPlace() { g_weak_ref_clear(&Sink); }
    TSoundSinkPlace(const TSoundSinkPlace&) = delete;
    TSoundSinkPlace& operator=(const TSoundSinkPlace&) = delete;

    GWeakRef Sink;
    std::mutex Lock;  // guards Segment and HaveSegment
    GstSegment Segment;
    bool HaveSegment = false;
};

// The output whose sink is being put in place on this thread (NewOutput),
// for SoundSinkAdded to tell it of its sink.
thread_local std::shared_ptr<TSoundSinkPlace> SinkBeingMade;

// Where the sound of a playing sink has been heard (ms of the media), from
// what the server says it has played; position (the pipeline's) when the
// sink cannot tell.
std::int64_t HeardPosition(TSoundSinkPlace* place, std::int64_t position);

class TQtMediaPlayer final : public TMediaPlayerBackEnd {
public:
    TQtMediaPlayer() { CreatePlayer(); }
    ~TQtMediaPlayer() override { DestroyPlayer(); }
    TQtMediaPlayer(const TQtMediaPlayer&) = delete;
    TQtMediaPlayer& operator=(const TQtMediaPlayer&) = delete;

    void Renew() override
    {
        QObject* videoOutput = FPlayer->videoOutput();
        FHeardAtPause = -1;
        DestroyPlayer();
        CreatePlayer();
        FPlayer->setVideoOutput(videoOutput);
    }
    void SetSource(const QString& fileName) override
    {
        FHeardAtPause = -1;
        // The sound output's sink connects to the server as it is put in
        // place, on this thread, and one whose server does not answer holds
        // the opening for good (held still) or fails it (gone): the output
        // is put in place for media only, and only while the server answers;
        // else the media opens without its sound, within the server's
        // deadline. A system where Qt never found a server (no device
        // listed) has GStreamer choose another sink, as before.
        FSoundless =
            !fileName.isEmpty() && !QMediaDevices::audioOutputs().isEmpty() && !SoundServerAnswers();
        FPlayer->setAudioOutput(fileName.isEmpty() || FSoundless ? nullptr : FOutput.get());
        FPlayer->setSource(fileName.isEmpty() ? QUrl() : QUrl::fromLocalFile(fileName));
    }
    bool Soundless() const override { return FSoundless; }
    bool HasSource() const override { return !FPlayer->source().isEmpty(); }
    TStatus Status() const override { return StatusOf(FPlayer->mediaStatus()); }
    TError Error() const override { return ErrorOf(FPlayer->error()); }
    TState State() const override
    {
        switch (FPlayer->playbackState()) {
        case QMediaPlayer::PlayingState: return psPlaying;
        case QMediaPlayer::PausedState: return psPaused;
        case QMediaPlayer::StoppedState: break;
        }
        return psStopped;
    }
    void Play() override
    {
        // A pipeline that waits, prerolled at a new file or at the end of
        // the media, or paused, keeps a sound sink whose clock runs on
        // meanwhile: at the play that follows, the sound of as long a
        // stretch as it waited never reaches the server, while the picture
        // plays. Each such play starts with a sound output of its own, in
        // step with the picture, from the position the player stands at: on
        // the server's default sink as it is now (as the audio lessons
        // follow it), and a new one after the server went away. What the
        // server held unplayed at a pause goes with the old output: a play
        // resumed after a pause starts again where the pause found the
        // sound heard (Pause). Not while the media loads: the player would
        // never finish loading it.
        const QMediaPlayer::MediaStatus status = FPlayer->mediaStatus();
        if (FPlayer->playbackState() != QMediaPlayer::PlayingState && status != QMediaPlayer::LoadingMedia &&
            status != QMediaPlayer::NoMedia) {
            const bool paused = FPlayer->playbackState() == QMediaPlayer::PausedState;
            const qint64 heard = FHeardAtPause >= 0 ? FHeardAtPause : FPlayer->position();
            NewOutput(ServerDefaultAudioOutput());
            // (A millisecond before it: the player takes a move to where it
            // stands for none.)
            if (paused && heard > 0)
                FPlayer->setPosition(heard - 1);
        }
        FHeardAtPause = -1;
        FPlayer->play();
    }
    void Pause() override
    {
        // The player's position runs with the pipeline's clock, ahead of
        // what the server played by what it holds unplayed and by every
        // moment a busy machine held the sound up; once paused, it stands
        // where the sink stopped writing. What the server holds goes with
        // the output at the next play: the pause keeps where the sound was
        // heard, from the sink's own clock.
        if (FPlayer->playbackState() == QMediaPlayer::PlayingState)
            FHeardAtPause = HeardPosition(FSinkPlace.get(), FPlayer->position());
        FPlayer->pause();
    }
    void Stop() override
    {
        FHeardAtPause = -1;
        FPlayer->stop();
    }
    std::int64_t Position() const override
    {
        return FHeardAtPause >= 0 ? FHeardAtPause : FPlayer->position();
    }
    // A seek while playing keeps the sound output and its stream: the sink
    // takes its time from the pipeline's clock, not from the stream
    // (SoundSinkAdded).
    void SetPosition(std::int64_t ms) override
    {
        FHeardAtPause = -1;
        FPlayer->setPosition(ms);
    }
    std::int64_t Duration() const override { return FPlayer->duration(); }
    double Rate() const override { return FPlayer->playbackRate(); }
    void SetRate(double rate) override { FPlayer->setPlaybackRate(rate); }
    bool HasVideo() const override { return FPlayer->hasVideo(); }
    QSize Resolution() const override { return FPlayer->metaData().value(QMediaMetaData::Resolution).toSize(); }
    void SetVideoOutput(QObject* output) override
    {
        if (!output)
            FPlayer->setVideoOutput(nullptr);
        else if (auto* sink = qobject_cast<QVideoSink*>(output))
            FPlayer->setVideoOutput(sink);
    }
    QObject* VideoOutput() const override { return FPlayer->videoOutput(); }
    QSize VideoOutputSize() const override
    {
        const auto* sink = qobject_cast<QVideoSink*>(FPlayer->videoOutput());
        return sink ? sink->videoSize() : QSize();
    }
    void SetVolume(float amplitude) override
    {
        FVolume = amplitude;
        FOutput->setVolume(amplitude);
    }

private:
    void CreatePlayer()
    {
        // Its sound output is put in place with its media (SetSource).
        FPlayer = new QMediaPlayer(&FContext);
        QObject::connect(FPlayer, &QMediaPlayer::mediaStatusChanged, &FContext, [this](QMediaPlayer::MediaStatus s) {
            if (OnStatusChanged)
                OnStatusChanged(StatusOf(s));
        });
        QObject::connect(FPlayer, &QMediaPlayer::errorOccurred, &FContext, [this](QMediaPlayer::Error e) {
            TError error = ErrorOf(e);
            if (e != QMediaPlayer::NoError && SoundSinkFailed(FPlayer->errorString())) {
                FOutputLost = true;
                error = meSoundOutput;
            }
            if (OnError)
                OnError(error);
        });
        QObject::connect(FPlayer, &QMediaPlayer::metaDataChanged, &FContext, [this] {
            if (OnMetaDataChanged)
                OnMetaDataChanged();
        });
    }

    void DestroyPlayer()
    {
        FPlayer->disconnect(&FContext);
        FPlayer->setVideoOutput(nullptr);
        FPlayer->setAudioOutput(nullptr);
        FPlayer->stop();
        delete FPlayer;
        FPlayer = nullptr;
    }

    // A sound output of its own on device for the plays from now on.
    void NewOutput(const QAudioDevice& device)
    {
        FPlayer->setAudioOutput(nullptr);
        // The output puts its sink in place as it is made, on this thread.
        FSinkPlace = std::make_shared<TSoundSinkPlace>();
        SinkBeingMade = FSinkPlace;
        {
            const auto made = qScopeGuard([] { SinkBeingMade.reset(); });
            FOutput = std::make_unique<QAudioOutput>(device);
        }
        FOutput->setVolume(FVolume);
        FPlayer->setAudioOutput(FOutput.get());
        FOutputLost = false;
    }

    QObject FContext;  // receives the player's signals; owns the player
    std::unique_ptr<QAudioOutput> FOutput = std::make_unique<QAudioOutput>();
    // The sound sink of FOutput, when NewOutput made it.
    std::shared_ptr<TSoundSinkPlace> FSinkPlace;
    float FVolume = 1;
    // The sound sink failed (its server went away): the next play makes a
    // new one.
    bool FOutputLost = false;
    // The source was set while the server did not answer: no sound output.
    bool FSoundless = false;
    // Where the sound was heard when the play was paused (ms); -1 when not
    // paused from a play, or moved since.
    qint64 FHeardAtPause = -1;
    QMediaPlayer* FPlayer = nullptr;
};

// ------------------------------------------------------------ the renderer

// Turns frames into pictures on a thread of its own, the newest frame only:
// the frames arrive on the GUI thread, which a conversion (some milliseconds
// a frame, 25 frames a second) would keep from keys and paints meanwhile.
// The thread starts with the first frame and is joined when the converter
// goes; it tells of each picture through Converted, from its own thread.
class TFrameConverter {
public:
    explicit TFrameConverter(std::function<void()> converted) : FConverted(std::move(converted)) {}
    ~TFrameConverter() { Stop(); }
    TFrameConverter(const TFrameConverter&) = delete;
    TFrameConverter& operator=(const TFrameConverter&) = delete;

    // The frame to convert next, in place of one still waiting.
    void Put(const QVideoFrame& frame)
    {
        {
            std::lock_guard<std::mutex> lock(FMutex);
            if (FStopping)
                return;
            FPending = frame;
            FHasPending = true;
            ++FGeneration;
            if (!FThread.joinable())
                FThread = std::thread([this] { Run(); });
        }
        FWake.notify_one();
    }
    // No picture until the next frame: a waiting frame and one being
    // converted are dropped.
    void Clear()
    {
        std::lock_guard<std::mutex> lock(FMutex);
        FPending = QVideoFrame();
        FHasPending = false;
        ++FGeneration;
        FLatest = TPicture();
    }
    // The picture of the newest frame converted; its frame instead when it
    // could not be converted here.
    struct TPicture {
        QImage Image;
        QVideoFrame Unconverted;
    };
    TPicture Latest() const
    {
        std::lock_guard<std::mutex> lock(FMutex);
        return FLatest;
    }
    // Ends the thread (a conversion under way is finished first).
    void Stop()
    {
        {
            std::lock_guard<std::mutex> lock(FMutex);
            FStopping = true;
            FPending = QVideoFrame();
            FHasPending = false;
        }
        FWake.notify_one();
        if (FThread.joinable())
            FThread.join();
    }

private:
    void Run()
    {
        std::unique_lock<std::mutex> lock(FMutex);
        for (;;) {
            FWake.wait(lock, [this] { return FStopping || FHasPending; });
            if (FStopping)
                return;
            QVideoFrame frame = std::move(FPending);
            FPending = QVideoFrame();
            FHasPending = false;
            const std::uint64_t generation = FGeneration;
            lock.unlock();
            TPicture picture;
            picture.Image = OwnFrameImage(frame);
            if (picture.Image.isNull())
                picture.Unconverted = frame;
            frame = QVideoFrame();
            lock.lock();
            if (FStopping)
                return;
            if (generation != FGeneration)
                continue;  // cleared or overtaken meanwhile
            FLatest = std::move(picture);
            lock.unlock();
            FConverted();
            lock.lock();
        }
    }

    std::function<void()> FConverted;
    mutable std::mutex FMutex;  // guards everything below
    std::condition_variable FWake;
    QVideoFrame FPending;
    bool FHasPending = false;
    bool FStopping = false;
    std::uint64_t FGeneration = 0;
    TPicture FLatest;
    std::thread FThread;
};

class TQtVideoRenderer final : public TVideoRendererBackEnd {
public:
    explicit TQtVideoRenderer(QObject* parent)
        : FSink(new QVideoSink(parent)),
          FConverter([this] {
              // From the converter's thread: told on the GUI thread, unless
              // the renderer (and so its context) has gone by then.
              QMetaObject::invokeMethod(
                  &FContext, [this] { FrameChanged(); }, Qt::QueuedConnection);
          })
    {
        QObject::connect(FSink, &QVideoSink::videoFrameChanged, &FContext, [this](const QVideoFrame& frame) {
            if (!frame.isValid()) {
                FUnconverted = QVideoFrame();
                FConverter.Clear();
                FrameChanged();
            } else if (OwnConversion(frame.pixelFormat())) {
                FUnconverted = QVideoFrame();
                FConverter.Put(frame);  // told when converted
            } else {
                FConverter.Clear();
                FUnconverted = frame;
                FrameChanged();
            }
        });
    }
    ~TQtVideoRenderer() override
    {
        // No picture is told of once the renderer goes.
        FConverter.Stop();
        if (FSink) {
            FSink->disconnect(&FContext);
            delete FSink.data();
        }
    }
    TQtVideoRenderer(const TQtVideoRenderer&) = delete;
    TQtVideoRenderer& operator=(const TQtVideoRenderer&) = delete;

    QObject* Sink() const override { return FSink.data(); }
    QImage FrameImage() const override
    {
        if (FUnconverted.isValid())
            return FUnconverted.toImage();
        const TFrameConverter::TPicture picture = FConverter.Latest();
        if (picture.Image.isNull() && picture.Unconverted.isValid())
            return picture.Unconverted.toImage();
        return picture.Image;
    }

private:
    void FrameChanged()
    {
        if (OnFrame)
            OnFrame();
    }

    QObject FContext;  // receives the sink's signal and the converter's news
    QPointer<QVideoSink> FSink;
    // A frame of a format Qt converts (on the GUI thread), else invalid.
    QVideoFrame FUnconverted;
    TFrameConverter FConverter;
};

}  // namespace

namespace {

// How much sound the player's sound sink keeps in the server (microseconds).
// A sink that starts holds the whole pipeline back by what the server keeps
// of it: at GStreamer's 200 ms the first sound of a play came some 50 ms
// later than at 100 ms, which the sound output of the wave files asks for
// too; less, and a busy machine makes the sink leave out the first moments
// more often.
constexpr gint64 SoundSinkBufferUs = AudioOutputBufferUs;

// How far ahead of the pipeline's clock the sound sink and the picture
// place what they are given (GStreamer asks its sinks, and the sound sink
// answers what it holds in the server, some 80 ms). After a seek, a play or
// a resume the pipeline's clock starts again, and the sink places the new
// place's first samples this far ahead of it, into a stream that runs on:
// the new place is heard that much later than the sink had it. The sink
// writes them as soon as its thread wakes at the start (they waited for it,
// decoded); what a busy machine holds it up for longer leaves out as much
// of the first moment. A longer lead did not leave out less: at 15 ms every
// seek was heard some 13 ms later, and beside four busy loops a processor
// as much of the new places' first moments went unheard as at 5.
constexpr GstClockTime PlayLatencyMs = 5;

// Whether element is a sound sink or a bin that holds one.
bool HoldsSoundSink(GstElement* element, GType soundSink)
{
    if (G_TYPE_CHECK_INSTANCE_TYPE(element, soundSink))
        return true;
    if (!GST_IS_BIN(element))
        return false;
    bool found = false;
    GstIterator* children = gst_bin_iterate_recurse(GST_BIN(element));
    GValue child = G_VALUE_INIT;
    while (!found && gst_iterator_next(children, &child) == GST_ITERATOR_OK) {
        found = G_TYPE_CHECK_INSTANCE_TYPE(g_value_get_object(&child), soundSink);
        g_value_reset(&child);
    }
    g_value_unset(&child);
    gst_iterator_free(children);
    return found;
}

// How far the sound may run from the picture before it is moved back into
// step (ns): well inside what lips show (some 45 ms), and above the wobble
// of the server's timing reports (a few ms).
constexpr GstClockTimeDiff DriftToleranceNs = 15 * GST_MSECOND;
// A move of the sound the sink makes at once (ns) while the drift is
// followed, where it would otherwise keep its sound contiguous (GStreamer's
// 40 ms, for a second): just under DriftToleranceNs. Not from a start or a
// seek until the drift is followed: the first moments of the new place,
// late on a busy machine, would be left out.
constexpr gint64 SoundAlignmentNs = 10 * GST_MSECOND;
// How long the sink plays after a start, a seek or a stand before the
// server's demand is taken as the base of the drift (ns): the server fills
// its buffer of the stream over the first second or so, and the sink is let
// write further ahead as it does.
constexpr GstClockTimeDiff SettleNs = 1000 * GST_MSECOND;
// Over how long the sink's lead is taken at its greatest (ns): the sink is
// given each buffer as soon as the server has taken enough of the last one
// (its lead then tells how far the card has played), or later when its
// thread was held up or the stream ran dry (a smaller lead, which tells
// nothing of the card).
constexpr GstClockTimeDiff LeadWindowNs = 500 * GST_MSECOND;

// The drift of one sound sink's card against the pipeline's clock, and the
// offset that keeps the sink's sound in step with the picture, from the
// server's demand. The sink writes each sample where the card will play
// it, and is let write only as far as the server's buffer of the stream
// holds ahead of what the card has played. So when the sink is given a
// buffer, the running time of its start less the pipeline's running time
// (its lead), plus the offset that placed the buffer before it, is what the
// server holds plus how far the card has run ahead of the pipeline's clock
// since the play started: the server holds the same all along, and the rest
// is the drift. From a base taken once the sink has played for SettleNs
// after a start, a seek or a stand, the greatest such lead of the last
// LeadWindowNs less the base's is how far the card ran ahead; the sound is
// placed that much later (the card plays it that much sooner), moved once
// the difference passes DriftToleranceNs. Not the sink's clock (the
// server's report of the stream's time): on PipeWire's pulse server that
// report, smoothed by the client library, lags the card by some 100 ms a
// few seconds into a play and comes back only over the next 15 s or so, and
// right after a seek PulseAudio's now and then reports some hundred
// thousand hours.
class TSinkDrift {
public:
    // The sink places its sound anew: no offset.
    void Restart()
    {
        Stands();
        FCarried = 0;
        FOffset = 0;
        FPlaced = 0;
    }
    // The sink does not play (it waits to start or to go on): what was
    // moved stays, and the drift is taken anew once it plays.
    void Stands()
    {
        FSettling = true;
        FPlayingFrom = GST_CLOCK_TIME_NONE;
        FCarried = FOffset;
        FLeads.clear();
    }
    // The offset given last (ns).
    GstClockTimeDiff Offset() const { return FOffset; }

    // The sink's own alignment of its sound, given back at each start: the
    // sound's first moments after a start or a seek, late on a busy
    // machine, are played on contiguous, not left out.
    guint64 Alignment = 0;
    guint64 DiscontWait = 0;
    // Whether the sink moves its sound at once (SoundAlignmentNs), once the
    // drift is followed.
    bool Moving = false;
    // The player's knowledge of the sink, when its output made it.
    std::shared_ptr<TSoundSinkPlace> Place;
    // The segment of the sink's buffers (its last).
    GstSegment Segment;

    // The offset to give the sink's sound (ns), given a buffer whose start
    // has the running time buffer at the pipeline's running time now.
    GstClockTimeDiff Offset(GstClockTime now, GstClockTime buffer)
    {
        if (!GST_CLOCK_TIME_IS_VALID(now) || !GST_CLOCK_TIME_IS_VALID(buffer))
            return FOffset;
        if (!GST_CLOCK_TIME_IS_VALID(FPlayingFrom))
            FPlayingFrom = now;
        // The buffer before this one was placed with FPlaced.
        const GstClockTimeDiff lead = GST_CLOCK_DIFF(now, buffer) + FPlaced;
        FPlaced = FOffset;
        while (!FLeads.empty() && FLeads.back().second <= lead)
            FLeads.pop_back();
        FLeads.emplace_back(now, lead);
        while (GST_CLOCK_DIFF(FLeads.front().first, now) > LeadWindowNs)
            FLeads.pop_front();
        const GstClockTimeDiff greatest = FLeads.front().second;
        if (FSettling) {
            if (GST_CLOCK_DIFF(FPlayingFrom, now) < SettleNs)
                return FOffset;
            FSettling = false;
            FBase = greatest;
        }
        const GstClockTimeDiff drift = FCarried + greatest - FBase;
        const GstClockTimeDiff change = drift - FOffset;
        if (change >= DriftToleranceNs || change <= -DriftToleranceNs)
            FOffset = drift;
        return FOffset;
    }

private:
    bool FSettling = true;
    GstClockTime FPlayingFrom = GST_CLOCK_TIME_NONE;  // the pipeline's running time the sink began to play
    // The leads of the last LeadWindowNs that no later one passes (the
    // pipeline's running time each was taken at, and the lead), greatest first.
    std::deque<std::pair<GstClockTime, GstClockTimeDiff>> FLeads;
    GstClockTimeDiff FBase = 0;     // the greatest lead when the base was taken
    GstClockTimeDiff FCarried = 0;  // the drift taken before the base
    GstClockTimeDiff FOffset = 0;   // the offset given
    GstClockTimeDiff FPlaced = 0;   // the offset the last buffer was placed with
};

// The bytes of one frame of raw interleaved sound whose silence is all
// zero bytes (signed whole numbers, floating point) of caps; 0 for any
// other.
gsize ZeroSilenceFrameBytes(GstCaps* caps)
{
    const GstStructure* structure = caps ? gst_caps_get_structure(caps, 0) : nullptr;
    if (!structure || !gst_structure_has_name(structure, "audio/x-raw"))
        return 0;
    const gchar* layout = gst_structure_get_string(structure, "layout");
    const gchar* format = gst_structure_get_string(structure, "format");
    gint channels = 0;
    if (!format || (layout && std::strcmp(layout, "interleaved") != 0) ||
        !gst_structure_get_int(structure, "channels", &channels) || channels <= 0)
        return 0;
    // S16LE, S24_32BE, F32LE, ...: a sample's bits, and its room's.
    int bits = 0;
    int room = 0;
    if (std::sscanf(format, "%*[SF]%d_%d", &bits, &room) < 1)
        return 0;
    if (room == 0)
        room = bits;
    if (room % 8 != 0 || room <= 0 || room > 64)
        return 0;
    return gsize(room / 8) * gsize(channels);
}

// The sound placed later by ahead (ns) from the buffer the probe holds
// given silence before it: the buffer starts that much sooner, with that
// much silence, so that the sink finds it where its sound went on. Left
// as a move of the sink's, a server may play what its buffer of the stream
// held there before (PipeWire's pulse server plays sound of some seconds
// back, where PulseAudio plays silence). Not for sound that is not raw
// (the sink then leaves the gap) or silence that would start before the
// segment (which the sink would cut away).
void GiveSilenceAhead(GstPad* pad, GstPadProbeInfo* info, GstClockTimeDiff ahead, const GstSegment& segment)
{
    GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    GstCaps* caps = gst_pad_get_current_caps(pad);
    const gsize frameBytes = ZeroSilenceFrameBytes(caps);
    gint rate = 0;
    if (caps) {
        gst_structure_get_int(gst_caps_get_structure(caps, 0), "rate", &rate);
        gst_caps_unref(caps);
    }
    const GstClockTime pts = GST_BUFFER_PTS(buffer);
    if (frameBytes == 0 || rate <= 0 || !GST_CLOCK_TIME_IS_VALID(pts))
        return;
    const guint64 frames = gst_util_uint64_scale_round(guint64(ahead), guint64(rate), GST_SECOND);
    const GstClockTime silence = gst_util_uint64_scale_round(frames, GST_SECOND, guint64(rate));
    if (frames == 0 || pts < silence || pts - silence < segment.start)
        return;
    GstMemory* zeros = gst_allocator_alloc(nullptr, frames * frameBytes, nullptr);
    if (!zeros)
        return;
    GstBuffer* longer = gst_buffer_copy(buffer);
    gst_buffer_prepend_memory(longer, zeros);
    gst_buffer_memset(longer, 0, 0, frames * frameBytes);
    GST_BUFFER_PTS(longer) = pts - silence;
    if (GST_BUFFER_DURATION_IS_VALID(buffer))
        GST_BUFFER_DURATION(longer) = GST_BUFFER_DURATION(buffer) + silence;
    GST_BUFFER_OFFSET(longer) = GST_BUFFER_OFFSET_NONE;
    GST_BUFFER_OFFSET_END(longer) = GST_BUFFER_OFFSET_NONE;
    gst_buffer_unref(buffer);
    GST_PAD_PROBE_INFO_DATA(info) = longer;
}

// The drift of a sound sink followed on its streaming thread, at each
// buffer it is given (TSinkDrift), the sink's "ts-offset" set to what it
// says. A flush or a new segment (a seek, a start) makes the sink place its
// sound anew, in step.
GstPadProbeReturn FollowThePipelineClock(GstPad* pad, GstPadProbeInfo* info, gpointer data)
{
    auto* drift = static_cast<TSinkDrift*>(data);
    GstElement* sink = gst_pad_get_parent_element(pad);
    if (!sink)
        return GST_PAD_PROBE_OK;
    if (GstBuffer* buffer = GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_BUFFER
                                ? GST_PAD_PROBE_INFO_BUFFER(info)
                                : nullptr) {
        if (GST_STATE(sink) == GST_STATE_PLAYING && drift->Segment.format == GST_FORMAT_TIME) {
            GstClock* pipelineClock = gst_element_get_clock(sink);
            const GstClockTime base = gst_element_get_base_time(sink);
            const GstClockTime now = pipelineClock ? gst_clock_get_time(pipelineClock) : GST_CLOCK_TIME_NONE;
            const GstClockTime running = GST_CLOCK_TIME_IS_VALID(now) && GST_CLOCK_TIME_IS_VALID(base) && now >= base
                                             ? now - base
                                             : GST_CLOCK_TIME_NONE;
            const GstClockTime start = gst_segment_to_running_time(&drift->Segment, GST_FORMAT_TIME,
                                                                   GST_BUFFER_PTS(buffer));
            const GstClockTimeDiff before = drift->Offset();
            const GstClockTimeDiff offset = drift->Offset(running, start);
            if (offset > before && GST_CLOCK_TIME_IS_VALID(start))
                GiveSilenceAhead(pad, info, offset - before, drift->Segment);
            if (offset != before) {
                // Moved at once (see SoundAlignmentNs).
                if (!drift->Moving) {
                    drift->Moving = true;
                    g_object_set(sink, "alignment-threshold", guint64(SoundAlignmentNs), "discont-wait", guint64(0),
                                 nullptr);
                }
                g_object_set(sink, "ts-offset", gint64(offset), nullptr);
            }
            if (pipelineClock)
                gst_object_unref(pipelineClock);
        } else if (GST_STATE(sink) != GST_STATE_PLAYING) {
            drift->Stands();
        }
    } else if (GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info)) {
        if (GST_EVENT_TYPE(event) == GST_EVENT_SEGMENT) {
            const GstSegment* segment = nullptr;
            gst_event_parse_segment(event, &segment);
            if (segment && segment->format == GST_FORMAT_TIME) {
                gst_segment_copy_into(segment, &drift->Segment);
                if (drift->Place) {
                    const std::lock_guard<std::mutex> lock(drift->Place->Lock);
                    gst_segment_copy_into(segment, &drift->Place->Segment);
                    drift->Place->HaveSegment = true;
                }
            }
        }
        if (GST_EVENT_TYPE(event) == GST_EVENT_FLUSH_STOP || GST_EVENT_TYPE(event) == GST_EVENT_SEGMENT) {
            drift->Restart();
            g_object_set(sink, "ts-offset", gint64(0), nullptr);
            if (drift->Moving) {
                drift->Moving = false;
                g_object_set(sink, "alignment-threshold", drift->Alignment, "discont-wait", drift->DiscontWait,
                             nullptr);
            }
        }
    }
    gst_object_unref(sink);
    return GST_PAD_PROBE_OK;
}

// The sink places each sample at the card's time that its running time,
// PlayLatencyMs and its "ts-offset" later, mapped through the calibration it
// took of its clock at its start, gives; its clock (the card's: what the
// server says it has played), read through the same calibration, is the
// running time of the sound heard now, as far behind the pipeline's clock as
// the server stood or ran dry since. Between where the sink's sound was
// last placed (its segment's start) and the pipeline's position: a card's
// clock that keeps a wrong report of the server (FollowThePipelineClock)
// runs far ahead, and the position is taken.
std::int64_t HeardPosition(TSoundSinkPlace* place, std::int64_t position)
{
    if (!place)
        return position;
    auto* sink = static_cast<GstElement*>(g_weak_ref_get(&place->Sink));
    if (!sink)
        return position;
    std::int64_t heard = position;
    GstClock* cardClock = GST_STATE(sink) == GST_STATE_PLAYING ? gst_element_provide_clock(sink) : nullptr;
    if (cardClock) {
        const GstClockTime card = gst_clock_get_time(cardClock);
        const GstClockTime base = gst_element_get_base_time(sink);
        gint64 offset = 0;
        guint64 renderDelay = 0;
        g_object_get(sink, "ts-offset", &offset, "render-delay", &renderDelay, nullptr);
        const std::lock_guard<std::mutex> lock(place->Lock);
        if (place->HaveSegment && GST_CLOCK_TIME_IS_VALID(card) && GST_CLOCK_TIME_IS_VALID(base)) {
            const GstClockTimeDiff running = GST_CLOCK_DIFF(base, card) - GstClockTimeDiff(PlayLatencyMs * GST_MSECOND) -
                                             GstClockTimeDiff(renderDelay) - offset;
            const GstSegment& segment = place->Segment;
            const guint64 from = gst_segment_to_stream_time(&segment, GST_FORMAT_TIME, segment.start);
            guint64 at = from;
            if (running > 0) {
                const guint64 placed =
                    gst_segment_position_from_running_time(&segment, GST_FORMAT_TIME, GstClockTime(running));
                if (GST_CLOCK_TIME_IS_VALID(placed))
                    at = gst_segment_to_stream_time(&segment, GST_FORMAT_TIME, placed);
            }
            if (GST_CLOCK_TIME_IS_VALID(at) && GST_CLOCK_TIME_IS_VALID(from) && segment.rate > 0) {
                const std::int64_t atMs = std::int64_t(at / GST_MSECOND);
                const std::int64_t fromMs = std::int64_t(from / GST_MSECOND);
                if (atMs <= position)
                    heard = std::max(atMs, std::min(fromMs, position));
            }
        }
        gst_object_unref(cardClock);
    }
    gst_object_unref(sink);
    return heard;
}

// Gives every sound sink added to a bin SoundSinkBufferUs before it starts,
// and keeps it in step with the pipeline's clock by a drift of its own
// (FollowThePipelineClock). The sink's clock is not the play's: Qt's player
// hands its pipeline the system's clock, and a sink clock holds a wrong
// report of the stream's time (above) from then on, every sample then
// dropped as late, after later seeks too. For the same reason the sink
// follows no clock by its own ways ("slave-method" none): its skew,
// resample and custom slaving all map the play's times to its samples
// through a reading of its own clock taken at each start, and seeks were
// left unheard once that reading went wrong. With none it places its
// samples by the pipeline's clock as it stood when its stream started or
// last moved: one stream plays on across every seek, heard at the new place
// as soon as the server has it. The pipeline that takes the sink places
// everything PlayLatencyMs ahead of its clock.
gboolean SoundSinkAdded(GSignalInvocationHint*, guint count, const GValue* params, gpointer)
{
    const GType soundSink = g_type_from_name("GstAudioBaseSink");
    if (count < 2 || soundSink == 0 || !G_VALUE_HOLDS_OBJECT(&params[1]))
        return TRUE;
    GObject* element = static_cast<GObject*>(g_value_get_object(&params[1]));
    auto* bin = G_VALUE_HOLDS_OBJECT(&params[0]) ? static_cast<GstElement*>(g_value_get_object(&params[0])) : nullptr;
    if (bin && element && GST_IS_PIPELINE(bin) && HoldsSoundSink(GST_ELEMENT(element), soundSink))
        gst_pipeline_set_latency(GST_PIPELINE(bin), PlayLatencyMs * GST_MSECOND);
    if (element && G_TYPE_CHECK_INSTANCE_TYPE(element, soundSink)) {
        // GST_AUDIO_BASE_SINK_SLAVE_NONE of the sink's "slave-method".
        constexpr int SlaveNone = 2;
        // Its clock is offered (FollowThePipelineClock reads it); the
        // player's pipeline takes the system's.
        g_object_set(element, "buffer-time", SoundSinkBufferUs, "provide-clock", TRUE, "slave-method", SlaveNone,
                     nullptr);
        if (GstPad* pad = gst_element_get_static_pad(GST_ELEMENT(element), "sink")) {
            auto* drift = new TSinkDrift;
            gst_segment_init(&drift->Segment, GST_FORMAT_UNDEFINED);
            g_object_get(element, "alignment-threshold", &drift->Alignment, "discont-wait", &drift->DiscontWait,
                         nullptr);
            if (SinkBeingMade) {
                g_weak_ref_set(&SinkBeingMade->Sink, element);
                drift->Place = SinkBeingMade;
            }
            gst_pad_add_probe(
                pad,
                static_cast<GstPadProbeType>(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM |
                                             GST_PAD_PROBE_TYPE_EVENT_FLUSH),
                &FollowThePipelineClock, drift, [](gpointer data) { delete static_cast<TSinkDrift*>(data); });
            gst_object_unref(pad);
        }
    }
    return TRUE;
}

// GStreamer's start: gst_init_check reads the plugin registry, and builds it
// anew (every plugin loaded and listed, 10 s and more on a busy machine) the
// first time and after every update of GStreamer. It runs off the window's
// thread (RunOffWindowThread: the window's timers, paints and posted events
// run; the user's input waits, as it would act on a screen whose opening
// waits here). A caller that comes while the start is under way (another
// thread's, or one on the window's thread through an event it runs) waits
// for that start the same way. Every sound sink the media player adds to its
// pipeline from then on holds SoundSinkBufferUs. Once per process, before the
// first player or video sink is made (Qt's media back end starts GStreamer
// itself at its first object, on the caller's thread).
class TGStreamerStart {
public:
    // Whether GStreamer started; waits for the start (made once).
    bool Wait()
    {
        bool first = false;
        {
            const std::lock_guard<std::mutex> lock(FLock);
            if (FDone)
                return FStarted;
            first = !std::exchange(FRunning, true);
        }
        RunOffWindowThread([this, first] {
            if (first)
                Start();
            std::unique_lock<std::mutex> lock(FLock);
            FEnded.wait(lock, [this] { return FDone; });
        });
        const std::lock_guard<std::mutex> lock(FLock);
        return FStarted;
    }

private:
    void Start()
    {
        const bool started = gst_init_check(nullptr, nullptr, nullptr);
        if (started) {
            const guint added = g_signal_lookup("element-added", GST_TYPE_BIN);
            if (added != 0)
                g_signal_add_emission_hook(added, 0, &SoundSinkAdded, nullptr, nullptr);
        }
        const std::lock_guard<std::mutex> lock(FLock);
        FStarted = started;
        FDone = true;
        FEnded.notify_all();
    }

    std::mutex FLock;  // guards everything below
    std::condition_variable FEnded;
    bool FRunning = false;
    bool FDone = false;
    bool FStarted = false;
};

bool StartGStreamer()
{
    static TGStreamerStart start;
    return start.Wait();
}

}  // namespace

TMediaPlayerBackEnd* CreateQtMediaPlayer()
{
    StartGStreamer();
    return new TQtMediaPlayer;
}

TVideoRendererBackEnd* CreateQtVideoRenderer(QObject* parent)
{
    StartGStreamer();
    return new TQtVideoRenderer(parent);
}
