/*
 * Plays media files through a player object behind DirectShow-style interfaces, and shows the
 * picture in a widget or its full-screen form. An active TFilterGraph holds one TGraphEngine,
 * which wraps the player; control, seeking and sound calls reach it through small interface
 * objects made on request. Player callbacks travel the other way: the engine posts events to the
 * graph, which queues them, drops those of an earlier activation and passes the rest to clients
 * and handlers. TVideoWindow is both a filter provider and an event client of the graph, and lends
 * the player the sink its frames arrive in. The graph must be active before a file is rendered,
 * and a file must be rendered before there is anything to play or seek.
 */
#include "DSGraph.h"

#include "ApplicationException.h"
#include "MediaPlayer.h"
#include "OffWindowThread.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDateTime>
#include <QtCore/QFileInfo>
#include <QtCore/QLocale>
#include <QtCore/QTimer>
#include <QtGui/QContextMenuEvent>
#include <QtGui/QGuiApplication>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QScreen>
#include <QtWidgets/QMenu>

#include <algorithm>
#include <exception>

#include <malloc.h>

// These are the identifiers DirectShow gives the interfaces of the same names; QueryInterface
// compares the requested id with them to choose which object to make.
const QUuid IMediaControl::IID{QStringLiteral("{56A868B1-0AD4-11CE-B03A-0020AF0BA770}")};
const QUuid IMediaSeeking::IID{QStringLiteral("{36B73880-C2C8-11CF-8B46-00805F6CEF60}")};
const QUuid IBasicVideo::IID{QStringLiteral("{56A868B5-0AD4-11CE-B03A-0020AF0BA770}")};
const QUuid IBasicAudio::IID{QStringLiteral("{56A868B3-0AD4-11CE-B03A-0020AF0BA770}")};

namespace {

QString HexCode(HResult code)
{
    // The cast makes a negative code print as its 32-bit pattern: -2147467259 gives $80004005, and
    // S_OK gives $00000000.
    return QStringLiteral("$%1").arg(static_cast<std::uint32_t>(code), 8, 16, QLatin1Char('0')).toUpper();
}

QString ExceptionText(const std::exception& e)
{
    // The message of an EDSException is taken directly, so its text does not pass through the
    // local 8-bit encoding that what() is read with.
    if (const auto* ds = dynamic_cast<const EDSException*>(&e))
        return ds->Message();
    return QString::fromLocal8Bit(e.what());
}

// Runs an event handler of ours; an exception goes to the application's handler.
template <class F>
void Guarded(F&& f)
{
    // Qt does not support exceptions passing through its event loop, so paint, mouse and queued
    // event code runs inside this wrapper and nothing thrown gets past it.
    try {
        f();
    } catch (const std::exception& e) {
        HandleApplicationException(ExceptionText(e));
    } catch (...) {
        HandleApplicationException(QStringLiteral("Unknown exception in the media graph."));
    }
}

// Large blocks (decoded frames, sound buffers) get pages of their own from
// the C library, which go back to the system when the block is freed. By
// default the library raises that size limit each time such a block is
// freed, after which frames come from the arenas and leave them ragged with
// every file played. The limit is fixed here, once, at 256 KiB.
void KeepLargeBlocksApart()
{
    // The static initialiser runs on the first call only, however many engines are created.
    // Setting the limit by hand is also what switches off the library's own adjustment of it.
    static const bool fixed = mallopt(M_MMAP_THRESHOLD, 256 * 1024) == 1;
    Q_UNUSED(fixed);
}

// Gives the memory a finished player freed back to the system. The media
// back end decodes on threads of its own, and the C library serves each of
// them from a memory arena of its own that it keeps when the thread's
// buffers are freed: without this, every file played grows the program by
// what its pipeline held. Once at once, and once more when the events queued
// meanwhile (the last frames among them) have been handled.
void ReleaseFreedMemory()
{
    malloc_trim(0);
    // The application object is the timer's context, so the second pass is dropped if the
    // application goes first; without an application there is only the pass above.
    if (QCoreApplication* app = QCoreApplication::instance())
        QTimer::singleShot(0, app, [] { malloc_trim(0); });
}

}  // namespace

// ------------------------------------------------------------ the engine

// One activation of a graph: the player with its sound output, and the
// state the graph reports over it.
class TGraphEngine : public QObject {
public:
    explicit TGraphEngine(TFilterGraph* graph);
    ~TGraphEngine() override;

    HResult Render(const QString& fileName);
    void Clear();
    void AddFilter(QObject* filter, const QString& name);
    void RemoveFilter(QObject* filter);
    QList<QObject*> Filters() const;
    bool FilterConnected(QObject* filter) const;

    bool HasMedia() const { return FHasMedia; }
    // Control.
    HResult Run();
    HResult Pause();
    HResult Stop();
    TFilterState State() const { return FState; }
    // Seeking, in ms.
    std::int64_t Duration() const { return FPlayer.Duration(); }
    std::int64_t Position() const;
    HResult SeekTo(std::int64_t ms);
    HResult SetRate(double rate);
    double Rate() const { return FRate; }
    // Picture and sound.
    HResult VideoSize(QSize& size) const;
    HResult PutVolume(std::int32_t volume);
    std::int32_t VolumeDb() const { return FVolumeDb; }
    void PutBalance(std::int32_t balance) { FBalanceDb = balance; }
    std::int32_t BalanceDb() const { return FBalanceDb; }

private:
    void Ended();
    void PlayFailed(TMediaPlayer::TError error);
    void Log(const QString& line) { FGraph->WriteLog(line); }

    TFilterGraph* FGraph;
    TMediaPlayer FPlayer;
    struct TFilterEntry {
        // Becomes null by itself when the filter object is destroyed elsewhere, so the list never
        // holds a dangling pointer; Filters skips such entries.
        QPointer<QObject> Filter;
        QString Name;
    };
    QList<TFilterEntry> FFilters;
    // The state last asked for, not whether sound is being made: Run sets it to running even
    // without media. Rendering, clearing and a playback failure put it back to stopped.
    TFilterState FState = State_Stopped;
    bool FHasMedia = false;
    // Set when the player reports its end or a seek lands on the end; cleared by a seek to before
    // the end and by Clear. While it is set, Position reports the full duration and Run posts
    // completion instead of playing.
    bool FAtEnd = false;
    double FRate = 1.0;  // kept: the sound output plays at the media's own pace
    // In hundredths of a decibel, from -10000 to 0 (full level), the range PutVolume accepts.
    std::int32_t FVolumeDb = 0;
    std::int32_t FBalanceDb = 0;
};

// The player is a member of the engine, so the callbacks that capture this engine belong to an
// object that does not outlive it.
TGraphEngine::TGraphEngine(TFilterGraph* graph) : FGraph(graph)
{
    KeepLargeBlocksApart();
    FPlayer.OnEnd = [this] { Ended(); };
    FPlayer.OnError = [this](TMediaPlayer::TError error) { PlayFailed(error); };
}

TGraphEngine::~TGraphEngine()
{
    // The player member is destroyed only after this body has run, so it is closed here by hand;
    // otherwise its buffers would still be held when the first trim happens.
    FPlayer.Close();
    ReleaseFreedMemory();
}

// Loads a file and leaves it stopped at its start. The checks run from cheap to costly: existence,
// read permission, then the reading itself, each with its own result code.
HResult TGraphEngine::Render(const QString& fileName)
{
    // The previous media goes before the new file is checked, so a failed render leaves the engine
    // empty rather than with the old file.
    Clear();
    const QFileInfo info(fileName);
    if (!info.exists() || !info.isFile())
        return VFW_E_NOT_FOUND;
    if (!info.isReadable())
        return E_ACCESSDENIED;

    // The file is read off the window's thread, the window answering
    // meanwhile; the graph has no media until it is taken.
    const QString path = info.absoluteFilePath();
    std::shared_ptr<TMediaPlayer::TMedia> media;
    QString why;
    bool streamFault = false;
    // The lambda writes to locals by reference, which relies on this call returning only when the
    // work is done. Events are handled during the wait, so other methods of this engine may run
    // before it returns.
    RunOffWindowThread([&] { media = TMediaPlayer::ReadFile(path, &why, &streamFault); });
    if (!media) {
        Log(QStringLiteral("RenderFile failed: %1").arg(why));
        // The flag set by ReadFile separates a fault in a stream from a file whose type is not
        // recognised; the text in why goes to the log only.
        return streamFault ? VFW_E_UNSUPPORTED_STREAM : VFW_E_UNKNOWN_FILE_TYPE;
    }
    Clear();  // whatever the window's events did meanwhile
    FPlayer.Open(std::move(media));
    FHasMedia = true;
    FState = State_Stopped;
    return S_OK;
}

// Drops the media and its state but keeps the filter list, the volume and the rate, so the next
// file plays into the same video sink. Render calls it twice, so it must be harmless on an engine
// that is already empty.
void TGraphEngine::Clear()
{
    FPlayer.Close();
    FHasMedia = false;
    FAtEnd = false;
    FState = State_Stopped;
}

// Each non-null filter is listed, but only one that is a TVideoFrameSink receives the picture; a
// sink added later takes the place of an earlier one.
void TGraphEngine::AddFilter(QObject* filter, const QString& name)
{
    if (!filter)
        return;
    FFilters.append({filter, name});
    if (auto* sink = dynamic_cast<TVideoFrameSink*>(filter))
        FPlayer.SetVideoOutput(sink);
}

void TGraphEngine::RemoveFilter(QObject* filter)
{
    // Walking backwards keeps the indexes still to be visited valid after a removal. Since a
    // destroyed filter compares equal to null, passing null clears out dead entries.
    for (qsizetype i = FFilters.size() - 1; i >= 0; --i) {
        if (FFilters.at(i).Filter == filter)
            FFilters.removeAt(i);
    }
    // The player must let go of the sink here, because the provider may destroy it as soon as the
    // graph reports the removal.
    if (filter && FPlayer.VideoOutput() == filter)
        FPlayer.SetVideoOutput(nullptr);
}

QList<QObject*> TGraphEngine::Filters() const
{
    QList<QObject*> result;
    for (const TFilterEntry& entry : FFilters) {
        if (entry.Filter)
            result.append(entry.Filter.data());
    }
    return result;
}

// True only for the sink the player currently draws to, and only while the loaded media has a
// picture; before a file is rendered, or with a sound-only file, the answer is false.
bool TGraphEngine::FilterConnected(QObject* filter) const
{
    return filter && FHasMedia && FPlayer.VideoOutput() == filter && FPlayer.HasVideo();
}

HResult TGraphEngine::Run()
{
    // Running without media is accepted and changes only the state. At the end of the media the
    // player is left alone and completion is reported again; a seek back is needed before anything
    // plays.
    if (FHasMedia) {
        if (FAtEnd)
            FGraph->PostEvent(EC_COMPLETE, S_OK, 0);  // nothing left to play
        else
            FPlayer.Play();
    }
    FState = State_Running;
    Log(QStringLiteral("Run"));
    return S_OK;
}

HResult TGraphEngine::Pause()
{
    FPlayer.Pause();
    FState = State_Paused;
    Log(QStringLiteral("Pause"));
    // The event is posted only when there is media, while the state changes either way.
    if (FHasMedia)
        FGraph->PostEvent(EC_PAUSED, S_OK, 0);
    return S_OK;
}

HResult TGraphEngine::Stop()
{
    // The position is kept: the player holds where it was heard.
    FPlayer.Pause();
    // To the player, stopping and pausing are the same call; the difference is the reported state
    // and that Stop posts no event.
    FState = State_Stopped;
    Log(QStringLiteral("Stop"));
    return S_OK;
}

std::int64_t TGraphEngine::Position() const
{
    // At the end the duration is given in place of the player's own position, so a caller
    // comparing the two finds them equal.
    if (FAtEnd)
        return FPlayer.Duration();
    return FPlayer.Position();
}

// Moves the player and then brings it in line with the graph's state, because a seek can cross the
// end of the media in either direction.
HResult TGraphEngine::SeekTo(std::int64_t ms)
{
    if (!FHasMedia)
        return E_NOTIMPL;
    // std::clamp requires the lower bound not to exceed the upper one, so a negative duration is
    // raised to 0 first. With a duration of 5000, a request for 7000 becomes 5000 and one for -200
    // becomes 0.
    const std::int64_t duration = std::max<std::int64_t>(FPlayer.Duration(), 0);
    ms = std::clamp<std::int64_t>(ms, 0, duration);
    Log(QStringLiteral("Seek %1 ms").arg(ms));
    const bool wasAtEnd = FAtEnd;
    // Must be set before the player is moved or restarted: Ended returns early when it finds the
    // flag set, which keeps a seek to the end from being reported twice.
    FAtEnd = ms >= duration;
    FPlayer.Seek(ms);
    // A running graph that is sought back from the end needs Play again, since the player has
    // stopped there. In any other state, or at the end, a player still playing is paused.
    if (FState == State_Running && !FAtEnd) {
        if (!FPlayer.Playing())
            FPlayer.Play();
    } else if (FPlayer.Playing()) {
        FPlayer.Pause();
    }
    // Completion is posted only on arriving at the end; seeking from the end to the end again
    // stays silent.
    if (FState == State_Running && FAtEnd && !wasAtEnd)
        FGraph->PostEvent(EC_COMPLETE, S_OK, 0);
    return S_OK;
}

HResult TGraphEngine::SetRate(double rate)
{
    // Written as a negation so that NaN is refused along with zero and negative rates.
    if (!(rate > 0))
        return E_INVALIDARG;
    FRate = rate;
    Log(QStringLiteral("SetRate %1").arg(rate));
    return S_OK;
}

// Gives E_NOINTERFACE when there is no media or no picture in it, and VFW_E_NOT_CONNECTED when
// there is a picture whose size is not valid. The size is reset first, so no stale value survives
// a failure.
HResult TGraphEngine::VideoSize(QSize& size) const
{
    size = QSize();
    if (!FHasMedia || !FPlayer.HasVideo())
        return E_NOINTERFACE;
    size = FPlayer.Resolution();
    return size.isValid() ? S_OK : VFW_E_NOT_CONNECTED;
}

HResult TGraphEngine::PutVolume(std::int32_t volume)
{
    // The value is an attenuation in hundredths of a decibel: -2500 means 25 dB below full level.
    // Values out of range are refused and leave the current volume unchanged.
    if (volume < -10000 || volume > 0)
        return E_INVALIDARG;
    FVolumeDb = volume;
    FPlayer.SetVolume(static_cast<float>(DecibelToAmplitude(volume)));
    Log(QStringLiteral("SetVolume %1").arg(volume));
    return S_OK;
}

// Called by the player when it runs out of media. If the graph is not running by then, only the
// flag is set, and the next Run posts the completion.
void TGraphEngine::Ended()
{
    if (!FHasMedia || FAtEnd)
        return;
    FAtEnd = true;
    Log(QStringLiteral("Complete"));
    if (FState == State_Running)
        FGraph->PostEvent(EC_COMPLETE, S_OK, 0);
}

void TGraphEngine::PlayFailed(TMediaPlayer::TError error)
{
    if (!FHasMedia || error == TMediaPlayer::meNone)
        return;
    // The play ends where it was heard; the next run plays from there with
    // a new sound output.
    FState = State_Stopped;
    // The code travels as the event's first parameter and reaches OnGraphErrorAbort; it tells a
    // sound output failure from the other playback errors.
    const HResult code = error == TMediaPlayer::meSoundOutput ? VFW_E_NO_AUDIO_HARDWARE : VFW_E_UNSUPPORTED_STREAM;
    Log(QStringLiteral("Error %1").arg(HexCode(code)));
    FGraph->PostEvent(EC_ERRORABORT, code, 0);
}

// ------------------------------------------------------------ the interfaces

namespace {

// Base of the interface objects. The weak pointer lets a caller keep an interface after the graph
// is deactivated without keeping the engine alive; Engine then returns null and the calls answer
// with an error code.
class TEngineInterface {
public:
    explicit TEngineInterface(const std::shared_ptr<TGraphEngine>& engine) : FEngine(engine) {}

protected:
    // Callers keep the returned pointer for the whole call, so the engine cannot be destroyed
    // under a method that is still running.
    std::shared_ptr<TGraphEngine> Engine() const { return FEngine.lock(); }

private:
    std::weak_ptr<TGraphEngine> FEngine;
};

class TMediaControl final : public IMediaControl, private TEngineInterface {
public:
    explicit TMediaControl(const std::shared_ptr<TGraphEngine>& engine) : TEngineInterface(engine) {}
    HResult Run() override { return Call(&TGraphEngine::Run); }
    HResult Pause() override { return Call(&TGraphEngine::Pause); }
    HResult Stop() override { return Call(&TGraphEngine::Stop); }
    // The first argument is ignored, because the engine changes state at once and there is nothing
    // to wait for. Without an engine the state reads as stopped, together with an error.
    HResult GetState(std::int32_t, TFilterState& state) override
    {
        const auto engine = Engine();
        state = engine ? engine->State() : State_Stopped;
        return engine ? S_OK : VFW_E_WRONG_STATE;
    }

private:
    // Shared by the three commands: runs the given engine method, or reports the wrong state when
    // the engine is gone.
    HResult Call(HResult (TGraphEngine::*op)())
    {
        const auto engine = Engine();
        return engine ? (engine.get()->*op)() : VFW_E_WRONG_STATE;
    }
};

// Converts between the interface's 100-nanosecond units and the engine's milliseconds, with 10000
// units to the millisecond: 2.5 seconds is 25000000 units outside and 2500 inside.
class TMediaSeeking final : public IMediaSeeking, private TEngineInterface {
public:
    explicit TMediaSeeking(const std::shared_ptr<TGraphEngine>& engine) : TEngineInterface(engine) {}
    HResult GetDuration(std::int64_t& duration) override
    {
        return Read(duration, [](TGraphEngine& e) { return e.Duration(); });
    }
    HResult GetCurrentPosition(std::int64_t& current) override
    {
        return Read(current, [](TGraphEngine& e) { return e.Position(); });
    }
    // The stop position is the duration, as SetPositions refuses to set another one.
    HResult GetStopPosition(std::int64_t& stop) override
    {
        return Read(stop, [](TGraphEngine& e) { return e.Duration(); });
    }
    HResult SetPositions(std::int64_t* current, std::uint32_t currentFlags, std::int64_t* stop,
                         std::uint32_t stopFlags) override
    {
        const auto engine = Engine();
        if (!engine || !engine->HasMedia())
            return E_NOTIMPL;
        // The low two bits of each flags word hold the kind of positioning; the other bits are
        // masked off and have no effect here.
        if ((stopFlags & 3) != AM_SEEKING_NoPositioning)
            return E_NOTIMPL;  // the stop position is the end of the media
        Q_UNUSED(stop);
        switch (currentFlags & 3) {
        case AM_SEEKING_NoPositioning:
            return S_OK;
        case AM_SEEKING_AbsolutePositioning:
            if (!current)
                return E_POINTER;
            // The division drops fractions of a millisecond; the range is enforced by SeekTo.
            return engine->SeekTo(*current / 10000);
        case AM_SEEKING_RelativePositioning:
            if (!current)
                return E_POINTER;
            // A relative move may be negative. From 3000 ms, a value of -50000000 gives 3000 -
            // 5000 = -2000, which SeekTo raises to 0.
            return engine->SeekTo(engine->Position() + *current / 10000);
        default:
            // Reached only when both low bits are set, as the other three values are handled
            // above.
            return E_INVALIDARG;
        }
    }
    HResult SetRate(double rate) override
    {
        const auto engine = Engine();
        return engine ? engine->SetRate(rate) : VFW_E_WRONG_STATE;
    }
    HResult GetRate(double& rate) override
    {
        const auto engine = Engine();
        rate = engine ? engine->Rate() : 1.0;
        return engine ? S_OK : VFW_E_WRONG_STATE;
    }

private:
    // Common path of the getters: f returns milliseconds, which are scaled up to 100-nanosecond
    // units. The value is zeroed first, so a caller that ignores the result reads 0 when there is
    // no engine or no media.
    template <class F>
    HResult Read(std::int64_t& value, F f)
    {
        value = 0;
        const auto engine = Engine();
        if (!engine || !engine->HasMedia())
            return E_NOTIMPL;
        value = f(*engine) * 10000;
        return S_OK;
    }
};

class TBasicVideo final : public IBasicVideo, private TEngineInterface {
public:
    explicit TBasicVideo(const std::shared_ptr<TGraphEngine>& engine) : TEngineInterface(engine) {}
    HResult GetVideoWidth(std::int32_t& width) override { return Read(width, &QSize::width); }
    HResult GetVideoHeight(std::int32_t& height) override { return Read(height, &QSize::height); }

private:
    // The member pointer selects width or height, so both getters share one path for errors; the
    // value stays 0 unless the size could be read.
    HResult Read(std::int32_t& value, int (QSize::*side)() const)
    {
        value = 0;
        const auto engine = Engine();
        if (!engine)
            return VFW_E_WRONG_STATE;
        QSize size;
        const HResult result = engine->VideoSize(size);
        if (Succeeded(result))
            value = (size.*side)();
        return result;
    }
};

class TBasicAudio final : public IBasicAudio, private TEngineInterface {
public:
    explicit TBasicAudio(const std::shared_ptr<TGraphEngine>& engine) : TEngineInterface(engine) {}
    HResult PutVolume(std::int32_t volume) override
    {
        const auto engine = Engine();
        return engine ? engine->PutVolume(volume) : VFW_E_WRONG_STATE;
    }
    HResult GetVolume(std::int32_t& volume) override
    {
        const auto engine = Engine();
        volume = engine ? engine->VolumeDb() : 0;
        return engine ? S_OK : VFW_E_WRONG_STATE;
    }
    HResult PutBalance(std::int32_t balance) override
    {
        const auto engine = Engine();
        if (!engine)
            return VFW_E_WRONG_STATE;
        // The balance range is checked here, because the engine's PutBalance stores whatever it is
        // given; the volume range, by contrast, is checked in the engine.
        if (balance < -10000 || balance > 10000)
            return E_INVALIDARG;
        engine->PutBalance(balance);
        return S_OK;
    }
    HResult GetBalance(std::int32_t& balance) override
    {
        const auto engine = Engine();
        balance = engine ? engine->BalanceDb() : 0;
        return engine ? S_OK : VFW_E_WRONG_STATE;
    }
};

}  // namespace

// ------------------------------------------------------------ TFilterGraph

TFilterGraph::TFilterGraph(QObject* owner) : QObject(owner) {}

TFilterGraph::~TFilterGraph()
{
    // Deactivation calls clients and providers, which may throw, and an exception leaving a
    // destructor ends the program. In that case the engine and the log are released directly.
    try {
        SetActive(false);
    } catch (...) {
        FEngine.reset();
        CloseLog();
    }
}

void TFilterGraph::SetActive(bool value)
{
    if (value == FActive)
        return;
    if (value)
        Activate();
    else
        Deactivate();
}

// The order matters: the engine must exist before filters are added to it, and FActive must be set
// before SetLogFile, which otherwise only stores the name.
void TFilterGraph::Activate()
{
    FEngine = std::make_shared<TGraphEngine>(this);
    FActive = true;
    // Events carry the generation they were posted in, so a new number cuts off those still queued
    // from before.
    ++FGeneration;
    SetGraphEdit(FGraphEdit);
    const QString logFile = FLogFile;
    // SetLogFile keeps the old name when the file cannot be opened. Clearing it first means an
    // active graph without a log also shows no log name.
    FLogFile.clear();
    SetLogFile(logFile);
    WriteLog(QStringLiteral("Activate"));
    // Walks a copy of the list, so a provider may attach or detach during its callbacks without
    // upsetting the loop.
    for (IGraphFilterProvider* provider : QList<IGraphFilterProvider*>(FFilterClients))
        AddProviderFilter(provider);
    if (OnActivate)
        OnActivate(this);
    NotifyClients(ceActive, 1);
}

// Reverses Activate: clients hear of it while the engine still exists, then the filters are taken
// out, and only then is the engine released.
void TFilterGraph::Deactivate()
{
    NotifyClients(ceActive, 0);
    // The player has to drop its video sink before the provider destroys it, so the filters go
    // while the engine is still there.
    for (IGraphFilterProvider* provider : QList<IGraphFilterProvider*>(FFilterClients))
        RemoveProviderFilter(provider);
    ++FGeneration;  // no more events of this activation
    WriteLog(QStringLiteral("Deactivate"));
    CloseLog();
    FEngine.reset();
    FActive = false;
}

void TFilterGraph::AddProviderFilter(IGraphFilterProvider* provider)
{
    // Must come before GetFilter: on this notice the video window creates a fresh sink, and asking
    // earlier would yield the previous one or none.
    provider->NotifyFilter(nfAboutToAdd);
    QString name;
    provider->GetName(name);
    QObject* filter = nullptr;
    provider->GetFilter(filter);
    if (FEngine)
        FEngine->AddFilter(filter, name);
    WriteLog(QStringLiteral("AddFilter %1").arg(name));
    provider->NotifyFilter(nfAdded);
}

// The filter is fetched and taken out of the engine between the two notices, because on nfRemoved
// the video window destroys its sink.
void TFilterGraph::RemoveProviderFilter(IGraphFilterProvider* provider)
{
    provider->NotifyFilter(nfAboutToRemove);
    QObject* filter = nullptr;
    provider->GetFilter(filter);
    if (FEngine)
        FEngine->RemoveFilter(filter);
    QString name;
    provider->GetName(name);
    WriteLog(QStringLiteral("RemoveFilter %1").arg(name));
    provider->NotifyFilter(nfRemoved);
}

// On an active graph the change goes through a full deactivation and activation, so the rendered
// file is lost and must be rendered again.
void TFilterGraph::SetMode(TGraphMode value)
{
    if (value == FMode)
        return;
    if (FActive) {
        SetActive(false);
        FMode = value;
        SetActive(true);
    } else {
        FMode = value;
    }
}

void TFilterGraph::SetGraphEdit(bool value)
{
    FGraphEdit = value;
}

// The stored levels stay as they are; they are sent to the engine again through the conversion
// that now applies.
void TFilterGraph::SetLinearVolume(bool value)
{
    FLinearVolume = value;
    ApplyVolume();
    ApplyBalance();
}

void TFilterGraph::SetLogFile(const QString& value)
{
    // While inactive only the name is kept; Activate opens the file.
    if (!FActive) {
        FLogFile = value;
        return;
    }
    CloseLog();
    if (value.isEmpty()) {
        FLogFile = value;
        return;
    }
    auto file = std::make_unique<QFile>(value);
    // Opening truncates the file, so an earlier log under the same name is lost at each
    // activation.
    if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        return;  // no log; the name stays as it was
    FLogStream = std::move(file);
    FLogFile = value;
}

void TFilterGraph::WriteLog(const QString& line)
{
    if (!FLogStream)
        return;
    const QString text = QDateTime::currentDateTime().toString(QStringLiteral("hh:mm:ss.zzz ")) + line + u'\n';
    FLogStream->write(text.toUtf8());
    // Flushed after each line, so that the lines written so far are in the file even if the
    // program ends abruptly.
    FLogStream->flush();
}

void TFilterGraph::CloseLog()
{
    if (FLogStream) {
        FLogStream->close();
        FLogStream.reset();
    }
}

void TFilterGraph::Loaded()
{
    if (FAutoCreate)
        SetActive(true);
}

void TFilterGraph::NotifyClients(int event, int param)
{
    // The loop runs over a copy, so a client may attach or detach itself from within ControlEvent.
    for (IGraphEventClient* client : QList<IGraphEventClient*>(FEventClients))
        client->ControlEvent(event, param);
}

bool TFilterGraph::Play()
{
    const auto control = Query<IMediaControl>();
    if (!control)
        return false;
    // Clients are told before the engine runs, which lets the video window go full screen before
    // playback starts. An inactive graph yields no control interface, so the method returns false
    // and nobody is told.
    NotifyClients(cePlay, 0);
    return Succeeded(CheckDSError(control->Run()));
}

bool TFilterGraph::Pause()
{
    const auto control = Query<IMediaControl>();
    if (!control)
        return false;
    NotifyClients(cePause, 0);
    // Only S_OK counts as success here, while Play accepts any success code.
    return CheckDSError(control->Pause()) == S_OK;
}

bool TFilterGraph::Stop()
{
    const auto control = Query<IMediaControl>();
    if (!control)
        return false;
    NotifyClients(ceStop, 0);
    return CheckDSError(control->Stop()) == S_OK;
}

HResult TFilterGraph::RenderFile(const QString& fileName)
{
    // S_FALSE is a success code in COM terms, so a caller has to compare with S_OK to notice that
    // the graph was inactive and nothing was loaded.
    if (!FEngine)
        return S_FALSE;
    NotifyClients(ceFileRendering, 0);
    // The wait below processes events: a handler may deactivate the graph
    // meanwhile, so the engine is held until the wait is over.
    const std::shared_ptr<TGraphEngine> engine = FEngine;
    HResult result = engine->Render(fileName);
    // If the graph was deactivated or activated anew during the wait, the file went into an engine
    // the graph no longer uses, so the success is turned into an error.
    if (engine != FEngine && Succeeded(result))
        result = VFW_E_WRONG_STATE;
    WriteLog(QStringLiteral("RenderFile %1: %2").arg(fileName, HexCode(result)));
    CheckDSError(result);
    // A new engine starts with its own defaults, while the graph may have stored levels set when
    // it was inactive, so they are sent again after each file.
    ApplyVolume();
    ApplyBalance();
    SetRate(FRate);
    NotifyClients(ceFileRendered, 0);
    return result;
}

void TFilterGraph::ClearGraph()
{
    if (!FEngine)
        return;
    // Stopping goes through the public method, so clients get the stop notice before the media is
    // dropped.
    Stop();
    FEngine->Clear();
    WriteLog(QStringLiteral("ClearGraph"));
}

void TFilterGraph::SetVolume(std::int32_t value)
{
    // Levels run from 0 to 10000 and are clamped, not refused. The level is stored even when
    // inactive, and RenderFile applies it later.
    FVolumeLevel = std::clamp(value, 0, 10000);
    ApplyVolume();
}

void TFilterGraph::ApplyVolume()
{
    // Without linear volume the level is shifted into the attenuation range: 10000 becomes 0, 7500
    // becomes -2500 and 0 becomes -10000.
    if (const auto audio = Query<IBasicAudio>())
        audio->PutVolume(FLinearVolume ? LinearToDecibel(FVolumeLevel) : FVolumeLevel - 10000);
}

void TFilterGraph::SetBalance(std::int32_t value)
{
    // Runs from -10000 to 10000 and, like the volume, is clamped and stored whether or not the
    // graph is active.
    FBalance = std::clamp(value, -10000, 10000);
    ApplyBalance();
}

void TFilterGraph::ApplyBalance()
{
    if (const auto audio = Query<IBasicAudio>())
        audio->PutBalance(FLinearVolume ? BalanceToDecibel(FBalance) : FBalance);
}

void TFilterGraph::SetRate(double value)
{
    FRate = value;
    if (const auto seeking = Query<IMediaSeeking>())
        seeking->SetRate(value);
}

// Gives milliseconds, and 0 both for an inactive graph and for one without media.
std::int64_t TFilterGraph::GetDuration()
{
    const auto seeking = Query<IMediaSeeking>();
    if (!seeking)
        return 0;
    std::int64_t duration = 0;
    if (Failed(seeking->GetDuration(duration)))
        return 0;
    return RefTimeToMs(duration);
}

// Makes a new object on each call, tied to the current engine: one obtained before a deactivation
// does not work with the next activation. Returns null for an unknown id and for an inactive
// graph, which is what callers of Query test for.
std::shared_ptr<IGraphInterface> TFilterGraph::QueryInterface(const QUuid& iid)
{
    if (!FEngine)
        return nullptr;
    if (iid == IMediaControl::IID)
        return std::make_shared<TMediaControl>(FEngine);
    if (iid == IMediaSeeking::IID)
        return std::make_shared<TMediaSeeking>(FEngine);
    if (iid == IBasicVideo::IID)
        return std::make_shared<TBasicVideo>(FEngine);
    if (iid == IBasicAudio::IID)
        return std::make_shared<TBasicAudio>(FEngine);
    return nullptr;
}

// Null and repeated providers are ignored. On an active graph the filter is added at once,
// otherwise at the next activation.
void TFilterGraph::AttachFilterProvider(IGraphFilterProvider* provider)
{
    if (!provider || FFilterClients.contains(provider))
        return;
    FFilterClients.append(provider);
    if (FActive)
        AddProviderFilter(provider);
}

// An active graph first takes the filter out of the engine. The list holds plain pointers, so a
// provider must detach before it is destroyed, as the video window does in its destructor.
void TFilterGraph::DetachFilterProvider(IGraphFilterProvider* provider)
{
    if (!FFilterClients.contains(provider))
        return;
    if (FActive)
        RemoveProviderFilter(provider);
    FFilterClients.removeAll(provider);
}

// Held as a plain pointer as well, so the client must detach before it goes away. A client
// attached twice is still called once per event.
void TFilterGraph::AttachEventClient(IGraphEventClient* client)
{
    if (client && !FEventClients.contains(client))
        FEventClients.append(client);
}

void TFilterGraph::DetachEventClient(IGraphEventClient* client)
{
    FEventClients.removeAll(client);
}

QList<QObject*> TFilterGraph::Filters() const
{
    return FEngine ? FEngine->Filters() : QList<QObject*>();
}

bool TFilterGraph::FilterConnected(QObject* filter) const
{
    return FEngine && FEngine->FilterConnected(filter);
}

// Queues the event instead of handling it, so handlers run after the engine method that posted it
// has returned and may deactivate the graph. The parameters are carried as plain numbers, so
// anything they point to must still exist when the event is handled.
void TFilterGraph::PostEvent(int event, std::intptr_t param1, std::intptr_t param2)
{
    const std::uint64_t generation = FGeneration;
    QMetaObject::invokeMethod(
        this, [this, generation, event, param1, param2] { HandleEvent(generation, event, param1, param2); },
        Qt::QueuedConnection);
}

void TFilterGraph::HandleEvent(std::uint64_t generation, int event, std::intptr_t param1, std::intptr_t param2)
{
    // An event posted in generation 3 is dropped if the graph was deactivated meanwhile, since the
    // number is then at least 4.
    if (generation != FGeneration || !FActive)
        return;
    Guarded([&] { DoEvent(event, param1, param2); });
}

namespace {

// Calls a handler only if one is assigned, because calling an empty std::function throws.
template <class F, class... A>
void Fire(const F& handler, A&&... args)
{
    if (handler)
        handler(std::forward<A>(args)...);
}

// Reads the parameter as a pointer to a QString that the poster keeps alive; zero gives an empty
// text.
QString TextParam(std::intptr_t param)
{
    const auto* text = reinterpret_cast<const QString*>(param);
    return text ? *text : QString();
}

// The English name of the language of a locale identifier (its low ten
// bits); empty for a language not listed.
QString LanguageName(std::int32_t languageId)
{
    static const struct {
        int Primary;
        QLocale::Language Language;
    } table[] = {
        {0x01, QLocale::Arabic},   {0x04, QLocale::Chinese},    {0x05, QLocale::Czech},
        {0x06, QLocale::Danish},   {0x07, QLocale::German},     {0x08, QLocale::Greek},
        {0x09, QLocale::English},  {0x0A, QLocale::Spanish},    {0x0B, QLocale::Finnish},
        {0x0C, QLocale::French},   {0x0D, QLocale::Hebrew},     {0x0E, QLocale::Hungarian},
        {0x10, QLocale::Italian},  {0x11, QLocale::Japanese},   {0x12, QLocale::Korean},
        {0x13, QLocale::Dutch},    {0x14, QLocale::NorwegianBokmal}, {0x15, QLocale::Polish},
        {0x16, QLocale::Portuguese}, {0x19, QLocale::Russian},  {0x1D, QLocale::Swedish},
        {0x1E, QLocale::Thai},     {0x1F, QLocale::Turkish},
    };
    // The bits above the low ten hold the regional variant and are cut off: 0x0407 gives 0x07,
    // German, and 0x0C0A gives 0x0A, Spanish.
    const int primary = languageId & 0x3FF;
    for (const auto& entry : table) {
        if (entry.Primary == primary)
            return QLocale::languageToString(entry.Language);
    }
    return QString();
}

// A time code read as 4-bit groups from the most significant end.
struct TTimeCode {
    int Hours, Minutes, Seconds, Frames, RateCode;
};
TTimeCode DecodeTimeCode(std::intptr_t param)
{
    const auto value = static_cast<std::uint32_t>(param);
    return {static_cast<int>((value >> 28) & 0xF), static_cast<int>((value >> 24) & 0xF),
            static_cast<int>((value >> 20) & 0xF), static_cast<int>((value >> 16) & 0xF),
            static_cast<int>((value >> 12) & 0xF)};
}

}  // namespace

// Hands an event first to the attached clients, then to the general OnDSEvent handler and last to
// the handler for that event. An exception in one of them skips those after it, and HandleEvent
// catches it.
void TFilterGraph::DoEvent(int event, std::intptr_t param1, std::intptr_t param2)
{
    for (IGraphEventClient* client : QList<IGraphEventClient*>(FEventClients))
        client->GraphEvent(event, param1, param2);
    Fire(OnDSEvent, this, event, param1, param2);

    // Used where a handler takes a plain number or code. Parameters that may hold a handle or
    // pointer are passed on at full width instead, as narrowing would cut them on a 64-bit system.
    const auto p1 = static_cast<std::int32_t>(param1);
    const auto p2 = static_cast<std::int32_t>(param2);
    switch (event) {
    case EC_COMPLETE:
        Fire(OnGraphComplete, this, p1, reinterpret_cast<QObject*>(param2));
        break;
    case EC_USERABORT:
        Fire(OnGraphUserAbort, this);
        break;
    case EC_ERRORABORT:
        Fire(OnGraphErrorAbort, this, p1);
        break;
    case EC_STREAM_ERROR_STOPPED:
        Fire(OnGraphStreamErrorStopped, this, p1, p2);
        break;
    case EC_STREAM_ERROR_STILLPLAYING:
        Fire(OnGraphStreamErrorStillPlaying, this, p1, p2);
        break;
    case EC_ERROR_STILLPLAYING:
        Fire(OnGraphErrorStillPlaying, this, p1);
        break;
    case EC_PALETTE_CHANGED:
        Fire(OnGraphPaletteChanged, this);
        break;
    case EC_VIDEO_SIZE_CHANGED:
        // Both sides are packed in one number, width in the low 16 bits and height in the high
        // ones: 0x00F00140 is 320 by 240. The second mask removes the sign bits that shifting a
        // negative value brings in.
        Fire(OnGraphVideoSizeChanged, this, p1 & 0xFFFF, (p1 >> 16) & 0xFFFF);
        break;
    case EC_QUALITY_CHANGE:
        Fire(OnGraphQualityChange, this);
        break;
    case EC_CLOCK_CHANGED:
        Fire(OnGraphClockChanged, this);
        break;
    case EC_PAUSED:
        Fire(OnGraphPaused, this, p1);
        break;
    case EC_OPENING_FILE:
        Fire(OnGraphOpeningFile, this, p1 == 1);
        break;
    case EC_BUFFERING_DATA:
        Fire(OnGraphBufferingData, this, p1 == 1);
        break;
    case EC_FULLSCREEN_LOST:
        Fire(OnGraphFullscreenLost, this, reinterpret_cast<QObject*>(param2));
        break;
    case EC_OLE_EVENT:
        Fire(OnGraphOleEvent, this, TextParam(param1), TextParam(param2));
        break;
    case EC_STREAM_CONTROL_STOPPED:
        Fire(OnGraphStreamControlStopped, this, param1, param2);
        break;
    case EC_STREAM_CONTROL_STARTED:
        Fire(OnGraphStreamControlStarted, this, param1, param2);
        break;
    case EC_END_OF_SEGMENT:
        Fire(OnGraphEndOfSegment, this, static_cast<std::int64_t>(param1), p2);
        break;
    case EC_DEVICE_LOST:
        Fire(OnGraphDeviceLost, this, param1, p2 == 1);
        break;
    case EC_STEP_COMPLETE:
        Fire(OnGraphStepComplete, this);
        break;
    case EC_TIMECODE_AVAILABLE:
        Fire(OnGraphTimeCodeAvailable, this, param1, param2);
        break;
    case EC_EXTDEVICE_MODE_CHANGE:
        Fire(OnGraphEXTDeviceModeChange, this, param1, param2);
        break;
    case EC_GRAPH_CHANGED:
        Fire(OnGraphChanged, this);
        break;
    case EC_CLOCK_UNSET:
        Fire(OnGraphClockUnset, this);
        break;
    case EC_VMR_RENDERDEVICE_SET:
        Fire(OnGraphVMRRenderDevice, this, p1);
        break;
    case EC_SNDDEV_IN_ERROR:
        Fire(OnGraphSNDDevInError, this, param1, param2);
        break;
    case EC_SNDDEV_OUT_ERROR:
        Fire(OnGraphSNDDevOutError, this, param1, param2);
        break;
    default:
        // Relies on the DVD event codes lying together between these two; other codes have already
        // gone to the clients and OnDSEvent and need nothing more.
        if (event >= EC_DVD_DOMAIN_CHANGE && event <= EC_DVD_KARAOKE_MODE)
            DoDVDEvent(event, param1, param2);
        break;
    }
}

void TFilterGraph::DoDVDEvent(int event, std::intptr_t param1, std::intptr_t param2)
{
    const auto p1 = static_cast<std::int32_t>(param1);
    const auto p2 = static_cast<std::int32_t>(param2);
    // Maps a parameter counted from 1 to a handler in the list, so the order of each list is part
    // of its meaning. An index of 0 or past the end calls nothing.
    const auto byIndex = [this](int index, std::initializer_list<TGraphNotifyEvent*> handlers) {
        if (index >= 1 && index <= static_cast<int>(handlers.size()))
            Fire(*handlers.begin()[index - 1], this);
    };
    switch (event) {
    case EC_DVD_DOMAIN_CHANGE:
        // With p1 equal to 4, for example, the fourth entry, OnDVDDomainTitle, is called.
        byIndex(p1, {&OnDVDDomainFirstPlay, &OnDVDDomainVideoManagerMenu, &OnDVDDomainVideoTitleSetMenu,
                     &OnDVDDomainTitle, &OnDVDDomainStop});
        break;
    case EC_DVD_TITLE_CHANGE:
        Fire(OnDVDTitleChange, this, p1);
        break;
    case EC_DVD_CHAPTER_START:
        Fire(OnDVDChapterStart, this, p1);
        break;
    case EC_DVD_AUDIO_STREAM_CHANGE:
        // The raw language number goes along with the name, since the name is empty for a language
        // missing from the table.
        Fire(OnDVDAudioStreamChange, this, p1, LanguageName(p2), p2);
        break;
    case EC_DVD_SUBPICTURE_STREAM_CHANGE:
        Fire(OnDVDSubpictureStreamChange, this, p1, LanguageName(p2), p2);
        break;
    case EC_DVD_ANGLE_CHANGE:
        Fire(OnDVDAngleChange, this, p1, p2);
        break;
    case EC_DVD_BUTTON_CHANGE:
        Fire(OnDVDButtonChange, this, p1, p2);
        break;
    case EC_DVD_VALID_UOPS_CHANGE:
        Fire(OnDVDValidUOPSChange, this, p1);
        break;
    case EC_DVD_STILL_ON:
        Fire(OnDVDStillOn, this, p1 == 1, p2);
        break;
    case EC_DVD_STILL_OFF:
        Fire(OnDVDStillOff, this);
        break;
    case EC_DVD_CURRENT_TIME: {
        const TTimeCode t = DecodeTimeCode(param1);
        // Rate code 1 is reported as 25 frames a second, and any other code as 30.
        Fire(OnDVDCurrentTime, this, t.Hours, t.Minutes, t.Seconds, t.Frames, t.RateCode == 1 ? 25 : 30);
        break;
    }
    case EC_DVD_ERROR:
        byIndex(p1, {&OnDVDErrorUnexpected, &OnDVDErrorCopyProtectFail, &OnDVDErrorInvalidDVD1_0Disc,
                     &OnDVDErrorInvalidDiscRegion, &OnDVDErrorLowParentalLevel, &OnDVDErrorMacrovisionFail,
                     &OnDVDErrorIncompatibleSystemAndDecoderRegions,
                     &OnDVDErrorIncompatibleDiscAndDecoderRegions});
        break;
    case EC_DVD_WARNING:
        byIndex(p1, {&OnDVDWarningInvalidDVD1_0Disc, &OnDVDWarningFormatNotSupported,
                     &OnDVDWarningIllegalNavCommand, &OnDVDWarningOpen, &OnDVDWarningSeek, &OnDVDWarningRead});
        break;
    case EC_DVD_CHAPTER_AUTOSTOP:
        Fire(OnDVDChapterAutoStop, this);
        break;
    case EC_DVD_NO_FP_PGC:
        Fire(OnDVDNoFP_PGC, this);
        break;
    case EC_DVD_PLAYBACK_RATE_CHANGE:
        // The rate arrives in ten-thousandths: 20000 is double speed, and -10000 gives -1.0.
        Fire(OnDVDPlaybackRateChange, this, p1 / 10000.0);
        break;
    case EC_DVD_PARENTAL_LEVEL_CHANGE:
        Fire(OnDVDParentalLevelChange, this, p1);
        break;
    case EC_DVD_PLAYBACK_STOPPED:
        Fire(OnDVDPlaybackStopped, this);
        break;
    case EC_DVD_ANGLES_AVAILABLE:
        Fire(OnDVDAnglesAvailable, this, p1 == 1);
        break;
    case EC_DVD_PLAYPERIOD_AUTOSTOP:
        Fire(OnDVDPlayPeriodAutoStop, this);
        break;
    case EC_DVD_BUTTON_AUTO_ACTIVATED:
        Fire(OnDVDButtonAutoActivated, this, p1);
        break;
    case EC_DVD_CMD_START:
        Fire(OnDVDCMDStart, this, p1, p2);
        break;
    case EC_DVD_CMD_END:
        Fire(OnDVDCMDEnd, this, p1, p2);
        break;
    case EC_DVD_DISC_EJECTED:
        Fire(OnDVDDiscEjected, this);
        break;
    case EC_DVD_DISC_INSERTED:
        Fire(OnDVDDiscInserted, this);
        break;
    case EC_DVD_CURRENT_HMSF_TIME: {
        const TTimeCode t = DecodeTimeCode(param1);
        Fire(OnDVDCurrentHMSFTime, this, t.Hours, t.Minutes, t.Seconds, t.Frames);
        break;
    }
    case EC_DVD_KARAOKE_MODE:
        Fire(OnDVDKaraokeMode, this, p1 != 0);
        break;
    default:
        break;
    }
}

// ------------------------------------------------------------ TVMROptions

void TVMROptions::SetStreams(std::uint32_t value)
{
    // A count outside 1 to 16 falls back to 1 instead of the nearest limit, so 17 gives 1, not 16.
    FStreams = value >= 1 && value <= 16 ? value : 1;
    Rebuild();
}

void TVMROptions::SetPreferences(TVMRPreferences value)
{
    FPreferences = value;
    Rebuild();
}

void TVMROptions::SetMode(TVMRVideoMode value)
{
    FMode = value;
    Rebuild();
}

void TVMROptions::Rebuild()
{
    // The renderer is rebuilt only in the mixing renderer's mode, which the
    // video window never takes here.
    TVideoWindow* window = FVideoWindowRef;
    if (window && window->FMode == vmVMR && window->FFilterGraph && window->FFilterGraph->Active()) {
        TFilterGraph* graph = window->FFilterGraph;
        graph->DetachFilterProvider(window);
        graph->AttachFilterProvider(window);
    }
}

// ------------------------------------------------------------ full screen

// The frameless full-screen window that shows the video window's picture.
class TVideoFullScreenWindow : public QWidget {
public:
    TVideoFullScreenWindow(TVideoWindow* owner, bool topMost)
        : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | (topMost ? Qt::WindowStaysOnTopHint : Qt::Widget)),
          FOwner(owner)
    {
        // Qt does not erase the background with this attribute, so painting has to cover the whole
        // window; PaintPicture does so for the rectangle it is given.
        setAttribute(Qt::WA_OpaquePaintEvent);
        // Copied once, at creation, so that moves without a pressed button are reported in full
        // screen just as they are in the window itself.
        setMouseTracking(owner->hasMouseTracking());
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        Guarded([&] {
            QPainter painter(this);
            FOwner->PaintPicture(painter, rect());
        });
    }
    // In full screen the handlers receive screen coordinates, while the normal window passes
    // positions relative to itself.
    void mousePressEvent(QMouseEvent* event) override { FOwner->MouseEvent(event, event->globalPosition().toPoint()); }
    void mouseReleaseEvent(QMouseEvent* event) override { FOwner->MouseEvent(event, event->globalPosition().toPoint()); }
    void mouseMoveEvent(QMouseEvent* event) override { FOwner->MouseEvent(event, event->globalPosition().toPoint()); }
    void mouseDoubleClickEvent(QMouseEvent* event) override { FOwner->mouseDoubleClickEvent(event); }
    void contextMenuEvent(QContextMenuEvent* event) override
    {
        if (FOwner->FPopupMenu) {
            FOwner->PopupAt(QCursor::pos());
            event->accept();
        }
    }

private:
    TVideoWindow* FOwner;
};

// ------------------------------------------------------------ TVideoWindow

TVideoWindow::TVideoWindow(QWidget* parent) : QWidget(parent), FVMROptions(this)
{
    resize(160, 120);
    setFocusPolicy(Qt::StrongFocus);  // tab stop
    setAttribute(Qt::WA_OpaquePaintEvent);
}

TVideoWindow::~TVideoWindow()
{
    try {
        // Detaching makes an active graph take the sink away from the player before the window
        // goes. What it throws is swallowed, and the two calls below clean up whatever is left,
        // including when there was no graph.
        SetFilterGraph(nullptr);
    } catch (...) {
    }
    LeaveFullScreen();
    ReleaseRenderer();
}

void TVideoWindow::SetMode(TVideoMode value)
{
    Q_UNUSED(value);
    // The mixing renderer cannot be created here: the mode stays vmNormal.
    FMode = vmNormal;
}

// Moves the window from one graph to another, as filter provider and as event client; null only
// detaches. On an active graph, attaching creates the sink at once.
void TVideoWindow::SetFilterGraph(TFilterGraph* graph)
{
    if (graph == FFilterGraph)
        return;
    if (FFilterGraph) {
        FFilterGraph->DetachFilterProvider(this);
        FFilterGraph->DetachEventClient(this);
    }
    FFilterGraph = graph;
    if (graph) {
        graph->AttachFilterProvider(this);
        graph->AttachEventClient(this);
    }
}

void TVideoWindow::SetFullScreenTopMost(bool value)
{
    FFullScreenTopMost = value;
    // The flag of a window already shown is not changed in place: going through SetFullScreen lets
    // ApplyFullScreen see the difference and build a new window.
    if (FFullScreen)
        SetFullScreen(true);
}

// The widget now showing the picture. PaintPicture compares its paint device with it to decide
// whose size the player should follow.
QWidget* TVideoWindow::VideoHandle() const
{
    return FInFullScreen && FFullScreenWindow ? FFullScreenWindow : const_cast<TVideoWindow*>(this);
}

void TVideoWindow::SetColor(TColor value)
{
    FColor = value;
    update();
}

QImage TVideoWindow::CurrentImage() const
{
    // The picture is fetched once per frame and kept, so repaints without a new frame reuse it.
    // FrameArrived and ReleaseRenderer mark it stale.
    if (!FImageValid) {
        FImage = FRenderer ? FRenderer->FrameImage() : QImage();
        FImageValid = true;
    }
    return FImage;
}

// The window keeps ownership of the sink it returns. There is one only between the notices
// nfAboutToAdd and nfRemoved; outside that time the result is E_POINTER.
HResult TVideoWindow::GetFilter(QObject*& filter)
{
    filter = FRenderer.get();
    return filter ? S_OK : E_POINTER;
}

HResult TVideoWindow::GetName(QString& name)
{
    name = objectName();
    return S_OK;
}

HResult TVideoWindow::NotifyFilter(int operation, int)
{
    switch (operation) {
    case nfAboutToAdd:
        // Each addition to a graph gets a new sink, and any earlier one goes first, together with
        // the picture taken from it.
        ReleaseRenderer();
        FRenderer = std::make_unique<TVideoFrameSink>();
        FRenderer->OnFrame = [this] { FrameArrived(); };
        break;
    case nfAboutToRemove:
        LeaveFullScreen();
        break;
    case nfRemoved:
        ReleaseRenderer();
        break;
    default:
        break;
    }
    return S_OK;
}

HResult TVideoWindow::ControlEvent(int event, int)
{
    // A full-screen request made while no picture was connected is only remembered; this is where
    // it takes effect, when play starts with a picture.
    if (event == cePlay && RendererConnected())
        ApplyFullScreen();
    return S_OK;
}

HResult TVideoWindow::GraphEvent(int event, std::intptr_t, std::intptr_t)
{
    if (event == EC_PALETTE_CHANGED && RendererConnected())
        ApplyFullScreen();
    return S_OK;
}

void TVideoWindow::ReleaseRenderer()
{
    // The cached picture is marked stale along with the sink, so the next paint shows the plain
    // background colour.
    FRenderer.reset();
    FImageValid = false;
    update();
}

void TVideoWindow::FrameArrived()
{
    // Only marks the picture stale and asks for a repaint; the frame is fetched during painting,
    // so several frames between two paints cost one fetch.
    FImageValid = false;
    update();
    if (FFullScreenWindow)
        FFullScreenWindow->update();
}

bool TVideoWindow::RendererConnected() const
{
    return FRenderer && FFilterGraph && FFilterGraph->FilterConnected(FRenderer.get());
}

void TVideoWindow::SetFullScreen(bool value)
{
    // The request is carried out at once only while a picture is connected; otherwise the value is
    // stored for the next play.
    if (RendererConnected()) {
        FFullScreen = value;
        ApplyFullScreen();
    }
    FFullScreen = value;
}

void TVideoWindow::ApplyFullScreen()
{
    if (!FFullScreen) {
        LeaveFullScreen();
        return;
    }
    // Compares the flag the existing window was built with against the current setting; a mismatch
    // means closing it and creating another below.
    const bool topMost = FFullScreenWindow && FFullScreenWindow->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
    if (FFullScreenWindow && topMost != FFullScreenTopMost)
        LeaveFullScreen();
    if (!FFullScreenWindow) {
        FFullScreenWindow = new TVideoFullScreenWindow(this, FFullScreenTopMost);
        // Uses the screen the top-level window is on, so the picture opens on the same monitor,
        // with the primary screen as the fallback.
        const QScreen* screen = window()->screen() ? window()->screen() : QGuiApplication::primaryScreen();
        if (screen)
            FFullScreenWindow->setGeometry(screen->geometry());
    }
    FFullScreenWindow->showFullScreen();
    FInFullScreen = true;
}

void TVideoWindow::LeaveFullScreen()
{
    if (FFullScreenWindow) {
        // The member is cleared before the window is hidden and deleted, so that code run by those
        // steps no longer finds it. The window has no parent, so nothing else would delete it.
        QWidget* fullScreen = FFullScreenWindow;
        FFullScreenWindow = nullptr;
        fullScreen->hide();
        delete fullScreen;
    }
    FInFullScreen = false;
}

// Fills the whole rectangle in either case: with a picture of exactly the right size, or with the
// background colour and the scaled picture over it.
void TVideoWindow::PaintPicture(QPainter& painter, const QRect& rect) const
{
    const QImage image = CurrentImage();
    // The player makes its pictures at the size they are shown at (told
    // here by the window that shows them, itself or its full-screen form):
    // such a picture is only copied; one of another size (the frames before
    // the player heard of a new size) is scaled here.
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // Pictures are measured in device pixels: a 320 by 180 area at a ratio of 1.5 needs 480 by
    // 270.
    const QSize pixels(qRound(rect.width() * ratio), qRound(rect.height() * ratio));
    // Only the widget showing the picture may set its size; otherwise a repaint of the small
    // window during full screen would make the player deliver small pictures. The new size applies
    // to later frames, as the current picture has already been fetched.
    if (FRenderer && painter.device() == VideoHandle())
        FRenderer->SetPictureSize(pixels, ratio);
    if (!image.isNull() && image.size() == pixels && image.devicePixelRatio() == ratio) {
        painter.drawImage(rect.topLeft(), image);
        return;
    }
    // Needed because Qt does not clear the background here; without it, old pixels would stay
    // wherever no picture is drawn.
    painter.fillRect(rect, ToQColor(FColor));
    if (!image.isNull()) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // Stretches the picture to the rectangle, so its proportions follow the window's.
        painter.drawImage(rect, image);
    }
}

void TVideoWindow::paintEvent(QPaintEvent*)
{
    Guarded([&] {
        QPainter painter(this);
        PaintPicture(painter, rect());
        // Runs after the picture with the same painter, so the handler draws on top of it. The
        // full-screen window does not call it.
        if (OnPaint)
            OnPaint(painter);
    });
}

// Shared by this window and its full-screen form; the caller chooses the coordinates, and double
// clicks take a separate path.
void TVideoWindow::MouseEvent(QMouseEvent* event, const QPoint& pos)
{
    Guarded([&] {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            if (OnMouseDown)
                OnMouseDown(MouseButtonOf(event->button()), event->modifiers(), pos.x(), pos.y());
            break;
        case QEvent::MouseButtonRelease:
            if (OnMouseUp)
                OnMouseUp(MouseButtonOf(event->button()), event->modifiers(), pos.x(), pos.y());
            break;
        case QEvent::MouseMove:
            if (OnMouseMove)
                OnMouseMove(event->modifiers(), pos.x(), pos.y());
            break;
        default:
            break;
        }
    });
}

void TVideoWindow::mousePressEvent(QMouseEvent* event)
{
    MouseEvent(event, event->position().toPoint());
}

void TVideoWindow::mouseReleaseEvent(QMouseEvent* event)
{
    MouseEvent(event, event->position().toPoint());
}

void TVideoWindow::mouseMoveEvent(QMouseEvent* event)
{
    MouseEvent(event, event->position().toPoint());
}

// The full-screen window forwards its double clicks here too, so one handler serves both.
void TVideoWindow::mouseDoubleClickEvent(QMouseEvent*)
{
    Guarded([&] {
        if (OnDblClick)
            OnDblClick();
    });
}

void TVideoWindow::contextMenuEvent(QContextMenuEvent* event)
{
    if (FPopupMenu) {
        PopupAt(event->globalPos());
        event->accept();
        return;
    }
    // The default handling ignores the event, which lets the parent widget offer its own menu.
    QWidget::contextMenuEvent(event);
}

void TVideoWindow::PopupAt(const QPoint& globalPos)
{
    if (FPopupMenu)
        FPopupMenu->popup(globalPos);
}
