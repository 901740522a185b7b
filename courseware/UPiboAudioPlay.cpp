#include "UPiboAudioPlay.h"

#include "AnsiText.h"
#include "ApplicationException.h"
#include "AudioDevice.h"
#include "Forms.h"
#include "OffWindowThread.h"
#include "PixelDrawing.h"
#include "ProgramFolder.h"
#include "SubtitleText.h"
#include "SndOscope.h"
#include "SndWavOut.h"
#include "SndWave.h"
#include "UAudioConverters.h"
#include "UFileFailure.h"
#include "UFrmShowInfo.h"
#include "UPlayerShared.h"
#include "WholeFile.h"
#include "WindowTimer.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTimer>
#include <QtGui/QPainter>
#include <QtGui/QResizeEvent>
#include <QtGui/QWheelEvent>
#include <QtWidgets/QApplication>

#include <vector>

#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <tuple>
#include <utility>

namespace {

// The sentences' marks, by item.
void ReadSelected(const TAudioLrcItems& items, std::vector<bool>& selected)
{
    selected.assign(size_t(items.size()), false);
    for (qsizetype i = 0; i < items.size(); ++i)
        if (items.at(i).Selected)
            selected[size_t(i)] = true;
}

constexpr int VolumeStep = 655;  // one percent of a channel's volume
// The device's buffers hold this much sound each (bounded below by the
// library's default size): ten of them are queued, half a second, as much
// as the sound server holds while it plays, so that the window's thread,
// which refills them, may be held up for nearly that long on a busy machine.
constexpr std::uint32_t OutputBufferMs = 50;
constexpr std::uint32_t MinOutputBufferBytes = 2048;
constexpr std::uint32_t MaxOutputBufferBytes = 65536;

// Inside a catch of a call into the device: a failure that closed the
// device (a play the sound server does not carry, a device that cannot open)
// is told to the learner, once, through the application's handler, as the
// device tells those it meets by itself. One that left the device open (a
// position asked for while the news of a lost stream is on its way) is told
// by the device when it ends the play.
void ReportDeviceFailure(const TSndWaveOut& device)
{
    const QString text = SndWaveDev::CurrentExceptionText("WaveOut");
    if (device.State() == dsClosed)
        HandleApplicationException(text);
}

// The screens call the player from their event handlers: a failure of the
// device ends the operation there, told as above.
template <class F>
void Guarded(const TSndWaveOut& device, F&& operation)
{
    try {
        operation();
    } catch (...) {
        ReportDeviceFailure(device);
    }
}

QString TempFolder()
{
    const QString temp = ProgramFolder() + QStringLiteral("temp/");
    QDir().mkpath(temp);
    return temp;
}

// Runs make(path) with path a work file of this name in the temp folder,
// removed before and after (also when make fails); false when make fails.
template <class F>
bool WithWorkFile(const QString& name, F&& make)
{
    const QString path = TempFolder() + name;
    bool ok = false;
    try {
        QFile::remove(path);
        ok = make(path);
    } catch (...) {
        ok = false;
    }
    QFile::remove(path);
    return ok;
}

}  // namespace

// A subtitle file as a player read it and linked its sentences, shared by
// the players that take the same file while one of them still holds it.
struct TPiboAudioPlay::TSharedLrc {
    QString Path;  // empty: the media had no subtitle file
    // The file as the system knows it: another file put in its place, or
    // one written over, differs in one of them.
    struct stat Status {};
    TAudioLrcItems Items;
    std::vector<bool> Selected;  // by item

    static TSharedLrc Of(const QString& mediaPath)
    {
        TSharedLrc file;
        if (FindSubtitleFile(mediaPath, {QStringLiteral(".plrc"), QStringLiteral(".lrc")}, file.Path) < 0 ||
            ::stat(QFile::encodeName(file.Path).constData(), &file.Status) != 0)
            file.Path.clear();
        return file;
    }
    bool SameFile(const TSharedLrc& other) const
    {
        const auto same = [](const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; };
        return !Path.isEmpty() && Path == other.Path && Status.st_dev == other.Status.st_dev &&
               Status.st_ino == other.Status.st_ino && Status.st_size == other.Status.st_size &&
               same(Status.st_mtim, other.Status.st_mtim) && same(Status.st_ctim, other.Status.st_ctim);
    }
};

namespace {

// The subtitle last read, while a player holds it (window thread only).
std::weak_ptr<TPiboAudioPlay::TSharedLrc>& LastSubtitleRead()
{
    static std::weak_ptr<TPiboAudioPlay::TSharedLrc> last;
    return last;
}

}  // namespace

std::shared_ptr<const void> TPiboAudioPlay::HoldSentences(const QString& mediaPath)
{
    std::shared_ptr<TSharedLrc> last = LastSubtitleRead().lock();
    if (last && last->SameFile(TSharedLrc::Of(mediaPath)))
        return last;
    return nullptr;
}

TAudioLrcItems TPiboAudioPlay::ReadSubtitle(const QString& mediaPath, std::vector<bool>& selected)
{
    auto file = std::make_shared<TSharedLrc>(TSharedLrc::Of(mediaPath));
    if (const std::shared_ptr<TSharedLrc> last = LastSubtitleRead().lock(); last && last->SameFile(*file)) {
        FSharedLrc = last;
        selected = last->Selected;
        return last->Items;
    }
    // Read, each sentence's end linked to the next's start and its mark
    // read, on a thread of its own while the window runs its events: a
    // subtitle of many megabytes takes a second and more, the links and
    // marks of 150,000 sentences 2-3 ms.
    TAudioLrcItems items;
    RunOffWindowThread([&items, &selected, &mediaPath] {
        LoadLrcFile(items, mediaPath);
        LinkInnerStarts(items, &TAudioLrcItem::EndTime);
        ReadSelected(items, selected);
    });
    // The file's items are the player's once it has linked them (held once
    // till then, they are linked where they lie).
    FSharedLrc = file;
    return items;
}

TPiboAudioPlay::TPiboAudioPlay(QWidget* parent) : QWidget(parent)
{
    FWaveOut = std::make_unique<TSndWaveOut>();
    FWaveFile = std::make_unique<TSndWaveFile>();
    FWaveOut->SetTimeFormat(tfSample);
    FWaveFile->SetOutput(FWaveOut.get());
    FWaveOut->OnClose = [](QObject*) {};
    // The device stops by itself when the file has been played to its end.
    FWaveOut->OnStop = [this](QObject*) {
        if (!FOwnStop && !FDeviceFailed)
            FSourceEnded = true;
    };
    // A device that fails has played no more than was heard (TimerTick).
    FWaveOut->OnError = [this](QObject*) { FDeviceFailed = true; };
    FConverter = std::make_unique<TAudioConverters>(this);

    TAudioVolume volume;
    if (AudioSystem().GetOutputVolume(0, volume) == aeOk)
        FVolume = std::clamp(volume.Right / VolumeStep, 0, 100);

    MakeSubtitleBox(this);
    // The wheel scrolls a sentence taller than the box.
    FSubtitleBox->installEventFilter(this);

    FTimer = NewWindowTimer(this, 1);
    connect(FTimer, &QTimer::timeout, this, [this] { TimerTick(); });
    FTimer->start();
    LayoutParts();
}

TPiboAudioPlay::~TPiboAudioPlay()
{
    FTimer->stop();
    // The waveform outlives the file it would read again.
    if (FOscope)
        FOscope->OnLayoutChange = nullptr;
    FWaveOut->OnStop = nullptr;
    FWaveOut->OnError = nullptr;
    try {
        if (FOpen)
            StopDevice();
        FWaveOut->Close();
    } catch (...) {
    }
    FConverter.reset();
    FWaveOut.reset();
    FWaveFile.reset();
    // The sentences of a long lesson, when no other player holds them: freed
    // off the window's thread. The file they came from is let go of at once,
    // so that no player opened from now on takes them.
    FSharedLrc.reset();
    if (FItems.size() >= LongListPieces)
        FreeOffWindowThread(std::make_tuple(std::move(FItems), std::move(FSelected), std::move(FPlayQueue)));
}

// ------------------------------------------------------------ units

const TWaveFormatEx* TPiboAudioPlay::Format() const
{
    return FOpen ? FWaveFile->Wave()->GetPWaveFormat() : nullptr;
}

std::int64_t TPiboAudioPlay::MsToSamples(std::int64_t ms) const
{
    return ::MsToSamples(Format(), ms);
}

std::int64_t TPiboAudioPlay::SamplesToMs(std::int64_t samples) const
{
    return ::SamplesToMs(Format(), samples);
}

int TPiboAudioPlay::CurrentEntry() const
{
    if (FPlayQueue.isEmpty())
        return -1;
    return std::clamp(FPlayQueueIndex, 0, static_cast<int>(FPlayQueue.size()) - 1);
}

bool TPiboAudioPlay::TLrcTimeCache::Read(const QString& text, std::int64_t& ms)
{
    // The text kept here shares its data with the item's: any change of the
    // item's text gives it data of its own.
    if (!(Known && text.size() == Text.size() && text.constData() == Text.constData())) {
        Text = text;
        Known = true;
        try {
            Ms = LrcTimeToMSec(text);
            Valid = true;
        } catch (...) {
            Valid = false;
        }
    }
    ms = Ms;
    return Valid;
}

std::int64_t TPiboAudioPlay::EntryStartMs(int q) const
{
    if (!ValidEntry(q))
        return 0;
    std::int64_t ms = 0;
    return FStartCache.Read(FItems[FPlayQueue[q]].StartTime, ms) ? ms : 0;
}

std::int64_t TPiboAudioPlay::EntryEndMs(int q) const
{
    if (!ValidEntry(q))
        return 0;
    std::int64_t ms = 0;
    return FEndCache.Read(FItems[FPlayQueue[q]].EndTime, ms) ? ms : FTotalTime;
}

std::int64_t TPiboAudioPlay::EntryStartSamples(int q) const
{
    return std::max<std::int64_t>(0, MsToSamples(EntryStartMs(q)) - FRangeStart);
}

bool TPiboAudioPlay::IsPlaying() const
{
    const auto state = FWaveOut->State();
    return (state & dsStarted) && !(state & dsPaused);
}

bool TPiboAudioPlay::IsPaused() const
{
    return FWaveOut->State() & dsPaused;
}

// The position heard: where the device's buffers began plus what the device
// has played of them. Stopped: the file's read position.
std::int64_t TPiboAudioPlay::HeardPosition() const
{
    if (!FOpen)
        return 0;
    const std::int64_t range = FRangeEnd - FRangeStart;
    if (FWaveOut->State() & dsStarted)
        return std::clamp<std::int64_t>(FDeviceBase + FWaveOut->GetPosition(), 0, range);
    return std::clamp<std::int64_t>(FWaveFile->Wave()->GetPosition(), 0, range);
}

// ------------------------------------------------------------ device

void TPiboAudioPlay::Seek(std::int64_t samples)
{
    if (!FOpen)
        return;
    samples = std::clamp<std::int64_t>(samples, 0, FRangeEnd - FRangeStart);
    ApplyFeedEnd(samples);
    FWaveFile->Wave()->SetPosition(samples);
    FDeviceBase = samples;
    FHeard = samples;
    // A started device drops what it has queued and refills from here, so
    // that what is heard moves at once.
    if (FWaveOut->State() & dsStarted)
        FWaveOut->Reset();
}

void TPiboAudioPlay::StartPaused(std::int64_t samples)
{
    FSourceEnded = false;
    FDeviceFailed = false;
    FWaveFile->Wave()->SetPosition(0);
    FWaveOut->Pause();  // opens the device; the start then queues without playing
    FWaveOut->Start();
    Seek(samples);
}

void TPiboAudioPlay::StopDevice()
{
    ++FStops;
    FOwnStop = true;
    try {
        FWaveOut->Stop();
    } catch (...) {
        FOwnStop = false;
        throw;
    }
    FOwnStop = false;
    FSourceEnded = false;
}

void TPiboAudioPlay::CloseFile()
{
    StopDevice();
    FOwnStop = true;
    FWaveOut->Close();
    FOwnStop = false;
    FOpen = false;
}

void TPiboAudioPlay::CloseMedia()
{
    if (FOpen)
        CloseFile();
    FWaveFile->Wave()->FreeWave();
    FFileName.clear();
    // Without a file the player has no length and no position.
    FLength = 0;
    FTotalTime = 0;
    FStartTime = 0;
    FEndTime = 0;
    FRangeStart = 0;
    FRangeEnd = 0;
    FDeviceBase = 0;
    FPlayTime = 0;
}

// ------------------------------------------------------------ properties

void TPiboAudioPlay::SetFileName(const QString& value)
{
    if (value == FFileName)
        return;
    FFileName = value;
    try {
        if (FOpen)
            CloseFile();
    } catch (...) {
        FOpen = false;
    }
    try {
        TSndWave* wave = FWaveFile->Wave();
        wave->SetFileName(value);
        const TWaveFormatEx* format = wave->GetPWaveFormat();
        if (!format || format->wFormatTag != 1 || (format->wBitsPerSample != 8 && format->wBitsPerSample != 16)
            || format->nChannels < 1 || format->nChannels > 2 || format->nSamplesPerSec == 0)
            throw std::runtime_error("not a playable PCM file");
        // Buffers of about OutputBufferMs of the file's sound: the device
        // hands back and refills one per buffer, each a wake-up of the
        // window's thread and the output's.
        const auto bytes = static_cast<std::int32_t>(std::clamp<std::uint32_t>(
            format->nAvgBytesPerSec / 1000 * OutputBufferMs / format->nBlockAlign * format->nBlockAlign,
            MinOutputBufferBytes, MaxOutputBufferBytes));
        FWaveOut->SetBufferSize(bytes);
        FOpen = true;
        FLength = wave->DataSize();
        FTotalTime = static_cast<int>(SamplesToMs(FLength));
        FStartTime = 0;
        FEndTime = FTotalTime;
        FRangeStart = 0;
        FRangeEnd = FLength;
        wave->SetStartPos(FRangeStart);
        wave->SetEndPos(FRangeEnd);
        FFeedDirty = true;
        FDeviceBase = 0;
        FPlayTime = 0;
        FSourceEnded = false;
        FLastMarkerPos = -10;
        if (FOscope) {
            SetupOscope();
            // OpenWithLrc shows the waveform of a long file once the
            // sentences are in.
            FOscopeDeferred = FOpeningWithLrc && FLength * BytesPerSampleFrame(format) >= OscopeReadAsideBytes;
            if (!FOscopeDeferred)
                LoadOscopeData();
        }
    } catch (...) {
        FOpen = false;
        ShowInfo(QStringLiteral("载入音频失败！"));
    }
}

void TPiboAudioPlay::SetVolume(int value)
{
    value = std::clamp(value, 0, 100);
    if (value == FVolume)
        return;
    FVolume = value;
    const auto level = static_cast<std::uint16_t>(value * VolumeStep);
    const TAudioVolume volume{level, level};
    if (TAudioOutputStream* stream = FWaveOut->Handle())
        stream->SetVolume(volume);
    else
        AudioSystem().SetOutputVolume(std::max(0, FWaveOut->DeviceID()), volume);
}

void TPiboAudioPlay::SetStartTime(int value)
{
    if (value == FStartTime)
        return;
    try {
        StopDevice();
    } catch (...) {
    }
    FStartTime = std::clamp(value, 0, FEndTime);
    FRangeStart = MsToSamples(FStartTime);
    FFeedDirty = true;
    if (FOpen)
        FWaveFile->Wave()->SetStartPos(FRangeStart);
    GotoFirst();
}

void TPiboAudioPlay::SetEndTime(int value)
{
    if (value == FEndTime)
        return;
    FEndTime = std::clamp(value, FStartTime, FTotalTime);
    FRangeEnd = std::min(FLength, MsToSamples(FEndTime));
    if (FOpen)
        FWaveFile->Wave()->SetEndPos(FRangeEnd);
    FFeedDirty = true;
}

void TPiboAudioPlay::SetPlayOrderType(TPlayOrderType value)
{
    if (value == FPlayOrderType)
        return;
    FPlayOrderType = value;
    BuildQueue();
}

void TPiboAudioPlay::SetHasOscope(bool value)
{
    FHasOscope = value;
    if (!value || FOscope)
        return;
    FOscopePanel = new QWidget(this);
    FOscope = new TSndOscope(FOscopePanel);
    FOscope->Bevel().SetBevelInner(bvNone);
    FOscope->Bevel().SetBevelOuter(bvNone);
    FOscope->Bevel().SetBorderStyle(bsNone);
    FOscope->SetForegroundColor(0x00FF00);
    FOscope->SetShowInfo(false);
    FOscope->setCursor(Qt::ArrowCursor);
    FOscope->OnPostPaint = [this](TSndOscope*) { OscopePostPaint(); };
    FOscope->OnMouseDown = [this](TMouseButton, Qt::KeyboardModifiers, int x, int) { OscopeMouseDown(x); };
    // A new size (window, fonts, subtitle box) empties the picture: the file
    // is read again for the new width.
    FOscope->OnLayoutChange = [this](TSndOscope*) {
        if (FOpen)
            ShowOscopeData();
    };
    FOscopePanel->show();
    FOscope->show();
    LayoutParts();
    if (FOpen) {
        SetupOscope();
        FLastMarkerPos = -10;
        LoadOscopeData();
    }
}

void TPiboAudioPlay::SetOscopeHeight(int value)
{
    FOscopeHeight = value;
    if (FOscopePanel)
        LayoutParts();
}

void TPiboAudioPlay::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    LayoutParts();
}

void TPiboAudioPlay::SetSubtitleBoxVisible(bool value)
{
    FSubtitleBoxShown = value;
    FSubtitleBox->setVisible(value);
    LayoutParts();
}

void TPiboAudioPlay::LayoutParts()
{
    // The box is as high as its wrapped lines need, at least its usual
    // height; the waveform takes what is left, down to nothing.
    const int wanted = BoxContentHeight();
    const int boxHeight = std::max(SubtitleBoxHeight, std::min(wanted, height()));
    const int boxTop = !FSubtitleBoxShown ? height() : std::max(0, height() - boxHeight);
    FSubtitleBox->setGeometry(0, boxTop, width(), boxHeight);
    SetBoxScroll(FBoxScroll);
    if (FOscopePanel) {
        FOscopePanel->setGeometry(0, 0, width(), boxTop);
        FOscope->SetBounds(0, 0, width(), boxTop);
    }
}

// ------------------------------------------------------------ sentences

void TPiboAudioPlay::BuildQueue()
{
    const int n = Count();
    FPlayQueue.resize(n);
    for (int q = 0; q < n; ++q)
        FPlayQueue[q] = FPlayOrderType == potReversed ? n - 1 - q : q;
    if (FPlayOrderType == potRandom)
        RandomizeIntArray(FPlayQueue);
    FPlayQueueIndex = 0;
    FFeedDirty = true;
    if (FPlayQueue.isEmpty())
        return;
    Highlight(0);
    try {
        Seek(EntryStartSamples(0));
    } catch (...) {
        ReportDeviceFailure(*FWaveOut);
    }
    DoPlayIndexChange(0);
}

void TPiboAudioPlay::LoadLrc(const QString& mediaPath, bool clearOnly)
{
    if (clearOnly) {
        TakeLrcItems(TAudioLrcItems());
        return;
    }
    std::vector<bool> selected;
    TAudioLrcItems items = ReadSubtitle(mediaPath, selected);
    TakeSharedItems(std::move(items), &selected);
}

void TPiboAudioPlay::OpenWithLrc(const QString& mediaPath, bool reopen)
{
    std::vector<bool> selected;
    TAudioLrcItems items = ReadSubtitle(mediaPath, selected);
    if (reopen)
        CloseMedia();
    // The file and its sentences are taken as one change, and what the
    // screen shows of them follows at once: the waveform of a long file,
    // whose read lets the window run its events, comes from the event loop
    // after them.
    const bool waveform = FOscope && FFileName != mediaPath;
    FOpeningWithLrc = true;
    try {
        SetFileName(mediaPath);
    } catch (...) {
        FOpeningWithLrc = false;
        throw;
    }
    FOpeningWithLrc = false;
    TakeSharedItems(std::move(items), &selected);
    if (waveform && FOpen && FOscopeDeferred) {
        const unsigned load = ++FOscopeLoads;
        QMetaObject::invokeMethod(
            this,
            [this, load] {
                if (load == FOscopeLoads && FOscope && FOpen)
                    ShowOscopeData();
            },
            Qt::QueuedConnection);
    }
}

void TPiboAudioPlay::TakeLrcItems(TAudioLrcItems items)
{
    FSharedLrc.reset();
    TakeSharedItems(std::move(items));
}

void TPiboAudioPlay::TakeSharedItems(TAudioLrcItems items, const std::vector<bool>* read)
{
    FItems = std::move(items);
    LinkNextStarts(FItems, &TAudioLrcItem::EndTime, QStringLiteral("00:00.00"), MSecToLrcTime(FTotalTime),
                   read != nullptr);
    // An empty list read got its one sentence here.
    if (read && read->size() == size_t(FItems.size()))
        FSelected = *read;
    else
        ReadSelected(FItems, FSelected);
    // The next player of the same file finds them linked: it shares them
    // as they are.
    if (FSharedLrc) {
        FSharedLrc->Items = FItems;
        FSharedLrc->Selected = FSelected;
        if (!FSharedLrc->Path.isEmpty())
            LastSubtitleRead() = FSharedLrc;
    }
    BuildQueue();
}

void TPiboAudioPlay::SetSelected(int queueIndex, bool value)
{
    if (ValidEntry(queueIndex))
        FSelected[FPlayQueue[queueIndex]] = value;
    FFeedDirty = true;
}

int TPiboAudioPlay::NextSelected(int from) const
{
    return ::NextSelected(static_cast<int>(FPlayQueue.size()), from,
                          [this](int q) { return bool(FSelected[FPlayQueue[q]]); });
}

int TPiboAudioPlay::PrevSelected(int from) const
{
    return ::PrevSelected(static_cast<int>(FPlayQueue.size()), from,
                          [this](int q) { return bool(FSelected[FPlayQueue[q]]); });
}

int TPiboAudioPlay::IndexOfTime(int ms) const
{
    return ::IndexOfTime(
        static_cast<int>(FPlayQueue.size()), ms, [this](int q) { return EntryStartMs(q); },
        [this](int q) { return EntryEndMs(q); }, false);
}

void TPiboAudioPlay::DoPlayIndexChange(int q)
{
    if (ValidEntry(q)) {
        const TAudioLrcItem& item = FItems.at(FPlayQueue[q]);
        FEnglish = item.English;
        FChina = item.China;
        FPaintedSung = -1;
        FSungLineTop = -1;
        FBoxScroll = 0;
        // Wraps and shapes the sentence for the box, now rather than at its
        // first paint.
        LayoutParts();
        FSubtitleBox->update();
    }
    if (OnPlayIndexChange)
        OnPlayIndexChange(this, q);
}

void TPiboAudioPlay::Highlight(int q)
{
    if (ValidEntry(q))
        HighlightRange(static_cast<int>(EntryStartMs(q)), static_cast<int>(EntryEndMs(q)));
}

// ------------------------------------------------------------ playback

void TPiboAudioPlay::PlayFrom(int ms)
{
    const int q = CurrentEntry();
    if (!FOpen || q < 0)
        return;
    FPlayQueueIndex = q;
    try {
        TSndWave* wave = FWaveFile->Wave();
        wave->SetStartPos(FRangeStart);
        wave->SetEndPos(FRangeEnd);
        const auto state = FWaveOut->State();
        if (state & dsPaused) {
            DoPlayIndexChange(q);
            Seek(EntryStartSamples(q));
            Highlight(q);
            FWaveOut->Restart();
        } else if (state & dsStarted) {
            FWaveOut->Pause();
            DoPlayIndexChange(q);
            Seek(EntryStartSamples(q));
            Highlight(q);
            FWaveOut->Restart();
        } else {
            const std::int64_t from = ms < 0 ? EntryStartSamples(q) : MsToSamples(ms) - FRangeStart;
            StartPaused(from);
            DoPlayIndexChange(q);
            Highlight(q);
            FWaveOut->Restart();
        }
    } catch (...) {
        ReportDeviceFailure(*FWaveOut);
    }
}

void TPiboAudioPlay::Pause()
{
    Guarded(*FWaveOut, [&] {
        if (IsPlaying())
            FWaveOut->Pause();
    });
}

void TPiboAudioPlay::Resume()
{
    Guarded(*FWaveOut, [&] {
        const auto state = FWaveOut->State();
        if ((state & dsStarted) && (state & dsPaused))
            FWaveOut->Restart();
    });
}

void TPiboAudioPlay::Stop()
{
    Guarded(*FWaveOut, [&] {
        StopDevice();
    });
}

void TPiboAudioPlay::StartOutput()
{
    Guarded(*FWaveOut, [&] {
        if (FOpen)
            FWaveOut->Start();
    });
}

void TPiboAudioPlay::GotoSentence(int queueIndex)
{
    if (!ValidEntry(queueIndex))
        return;
    try {
        const auto state = FWaveOut->State();
        if (state & (dsStarted | dsPaused)) {
            const bool wasPlaying = IsPlaying();
            if (wasPlaying)
                FWaveOut->Pause();
            FPlayQueueIndex = queueIndex;
            Highlight(queueIndex);
            Seek(EntryStartSamples(queueIndex));
            DoPlayIndexChange(queueIndex);
            if (wasPlaying)
                FWaveOut->Restart();
        } else {
            Highlight(queueIndex);
            FPlayQueueIndex = queueIndex;
            DoPlayIndexChange(queueIndex);
            if (OnPlayProgress)
                OnPlayProgress(this, static_cast<int>(EntryStartMs(queueIndex)));
        }
    } catch (...) {
        ReportDeviceFailure(*FWaveOut);
    }
}

void TPiboAudioPlay::GotoTime(int queueIndex, int ms)
{
    Guarded(*FWaveOut, [&] {
        const bool valid = ValidEntry(queueIndex);
        const auto state = FWaveOut->State();
        if (!(state & (dsStarted | dsPaused))) {
            if (!valid)
                return;
            Highlight(queueIndex);
            FPlayQueueIndex = queueIndex;
            DoPlayIndexChange(queueIndex);
            return;
        }
        const bool wasPlaying = IsPlaying();
        if (wasPlaying)
            FWaveOut->Pause();
        if (valid) {
            FPlayQueueIndex = queueIndex;
            Highlight(queueIndex);
        }
        Seek(MsToSamples(ms) - FRangeStart);
        if (valid)
            DoPlayIndexChange(queueIndex);
        if (wasPlaying)
            FWaveOut->Restart();
    });
}

void TPiboAudioPlay::GotoFirst()
{
    Guarded(*FWaveOut, [&] {
        const int n = static_cast<int>(FPlayQueue.size());
        if (n >= 2) {
            GotoSentence(FPlayType == ptAll ? 0 : NextSelected(0));
            return;
        }
        if (n == 1) {
            if (IsPaused()) {
                Seek(EntryStartSamples(0));
            } else if (IsPlaying()) {
                FWaveOut->Pause();
                Seek(EntryStartSamples(0));
                FWaveOut->Restart();
            }
        }
    });
}

void TPiboAudioPlay::GotoLast()
{
    Guarded(*FWaveOut, [&] {
        const int n = static_cast<int>(FPlayQueue.size());
        if (n >= 2) {
            GotoSentence(FPlayType == ptAll ? n - 1 : PrevSelected(n - 1));
            return;
        }
        if (n == 1 && (IsPaused() || IsPlaying())) {
            if (IsPlaying())
                FWaveOut->Pause();
            Seek(MsToSamples(EntryEndMs(0)) - FRangeStart);
        }
    });
}

void TPiboAudioPlay::Skip(int deltaMs)
{
    Guarded(*FWaveOut, [&] {
        if (!FOpen || !(FWaveOut->State() & (dsStarted | dsPaused)))
            return;
        const bool wasPlaying = IsPlaying();
        if (wasPlaying)
            FWaveOut->Pause();
        const std::int64_t target = HeardPosition() + MsToSamples(deltaMs);
        if (target + FRangeStart >= FLength) {
            GotoLast();
            return;
        }
        if (target + FRangeStart <= 0) {
            GotoFirst();
            return;
        }
        const int ms = static_cast<int>(SamplesToMs(target + FRangeStart));
        int q = IndexOfTime(ms);
        // Before the first sentence or in a gap: the sentence that comes next.
        if (q < 0)
            q = IndexNearTime(static_cast<int>(FPlayQueue.size()), ms, [this](int e) { return EntryStartMs(e); });
        const bool valid = ValidEntry(q);
        if (valid)
            FPlayQueueIndex = q;
        Seek(target);
        if (valid) {
            Highlight(q);
            DoPlayIndexChange(q);
        }
        if (wasPlaying)
            FWaveOut->Restart();
    });
}

void TPiboAudioPlay::SeekSentenceStart()
{
    Guarded(*FWaveOut, [&] {
        const int q = CurrentEntry();
        if (q < 0)
            return;
        Seek(EntryStartSamples(q));
        if (OnPlayProgress)
            OnPlayProgress(this, static_cast<int>(EntryStartMs(q)));
        Highlight(q);
    });
}

// ------------------------------------------------------------ the timer

void TPiboAudioPlay::TimerTick()
{
    Guarded(*FWaveOut, [&] {
        if (!FOpen)
            return;
        const bool ended = std::exchange(FSourceEnded, false);
        const auto state = FWaveOut->State();
        const bool started = (state & dsOpened) && (state & dsStarted);
        if (FDeviceFailed && !started) {
            // The device failed and stands: what it held past what was heard
            // was not played. The file and the position go back to what was
            // heard, the current sentence stays, and the next play starts
            // there.
            FDeviceFailed = false;
            FWaveFile->Wave()->SetPosition(FHeard);
            FDeviceBase = FHeard;
            FPlayTime = static_cast<int>(SamplesToMs(FHeard + FRangeStart));
            if (OnPlayProgress)
                OnPlayProgress(this, FPlayTime);
            if (OnPlayFailed)
                OnPlayFailed(this);
        }
        // The device stopped by itself: it has played what it was handed, to
        // the range's end or to the end of the sentences it was handed
        // (FeedEndFor) where the timer came late.
        bool endedEarly = false;
        std::int64_t fed = FRangeEnd - FRangeStart;
        if (ended) {
            fed = FWaveFile->Wave()->GetPosition();
            endedEarly = fed >= 0 && fed < FRangeEnd - FRangeStart;
            if (!endedEarly)
                fed = FRangeEnd - FRangeStart;
            FPlayTime = static_cast<int>(SamplesToMs(fed + FRangeStart));
        } else if (started) {
            FHeard = HeardPosition();
            FPlayTime = static_cast<int>(SamplesToMs(FHeard + FRangeStart));
        }
        const unsigned stops = FStops;
        if ((ended || started) && OnPlayProgress)
            OnPlayProgress(this, FPlayTime);
        // Stopped by the owner as it was told the position: the play is over
        // where it ran out.
        if (FStops != stops)
            endedEarly = false;
        // While paused the position stands: nothing to move on to.
        if (Count() > 0 && FPlayType != ptAgain && (ended || (started && !(state & dsPaused)))) {
            // Sentences that follow each other in the file are passed without a
            // seek; several may end between two ticks.
            TAdvance step = TAdvance::RanOn;
            for (int n = 0; n <= Count() && step == TAdvance::RanOn; ++n)
                step = Advance(ended && !endedEarly, endedEarly);
            // What the device was handed ran out inside the current sentence
            // (the sentences ticked or the kind of play changed meanwhile):
            // the play goes on from there.
            if (endedEarly && step == TAdvance::Stayed && !(FWaveOut->State() & dsStarted)) {
                StartPaused(fed);
                FWaveOut->Restart();
            }
        }
        // The end of what the device is handed follows the current entry,
        // the ticks and the kind of play.
        if ((FWaveOut->State() & dsStarted) && (FFeedDirty || FFeedEntry != CurrentEntry()))
            ApplyFeedEnd(HeardPosition());
        if (FOscope) {
            if (FWaveOut->State() & dsStarted)
                DrawMarker(OscopeColumn(HeardPosition() + FRangeStart));
            else
                EraseMarker();
        }
        UpdateBox();
    });
}

int TPiboAudioPlay::NextEntry(int q) const
{
    const int n = static_cast<int>(FPlayQueue.size());
    const bool lastEntry = q == n - 1;
    if (FPlayType == ptAll)
        return !lastEntry ? q + 1 : (FLoopPlay ? 0 : -1);
    int next = lastEntry ? -1 : NextSelected(q + 1);
    if (next < 0 && FLoopPlay)
        next = NextSelected(0);
    return next;
}

std::int64_t TPiboAudioPlay::FeedEndFor(int q) const
{
    const std::int64_t range = FRangeEnd - FRangeStart;
    if (!ValidEntry(q) || FPlayType == ptAgain)
        return range;
    for (int n = 0; n < FeedLookAhead; ++n) {
        const int i = FPlayQueue[q];
        if (i == Count() - 1)
            return range;
        const int next = NextEntry(q);
        if (next < 0 || FPlayQueue[next] != i + 1)
            return std::clamp<std::int64_t>(MsToSamples(EntryEndMs(q) + FeedTailMs) - FRangeStart, 0, range);
        q = next;
    }
    return range;
}

void TPiboAudioPlay::ApplyFeedEnd(std::int64_t at)
{
    if (!FOpen)
        return;
    const int q = CurrentEntry();
    std::int64_t end = FeedEndFor(q);
    if (at >= end)
        end = FRangeEnd - FRangeStart;
    FFeedEntry = q;
    FFeedDirty = false;
    FWaveFile->Wave()->SetEndPos(FRangeStart + end);
}

TPiboAudioPlay::TAdvance TPiboAudioPlay::Advance(bool fileEnded, bool ranOut)
{
    const int q = CurrentEntry();
    if (q < 0)
        return TAdvance::Stayed;
    const int i = FPlayQueue[q];
    const bool lastItem = i == Count() - 1;
    // The last sentence of the file runs to the file's end: it is over when
    // the device has played everything.
    const bool over = fileEnded || (!lastItem && FPlayTime - EntryEndMs(q) > 10);
    if (!over)
        return TAdvance::Stayed;
    const int next = NextEntry(q);
    if (next < 0) {
        FinishQueue();
        return TAdvance::Finished;
    }
    const bool contiguous = !lastItem && FPlayQueue[next] == i + 1;
    return AdvanceTo(next, contiguous, ranOut) ? TAdvance::RanOn : TAdvance::Moved;
}

bool TPiboAudioPlay::AdvanceTo(int q, bool contiguous, bool ranOut)
{
    // A device that stopped by itself before sentence q was played through
    // (the timer came late to a run's end that has since moved on) plays it
    // from its start.
    if (contiguous && ranOut && !(FWaveOut->State() & dsStarted) && !(FPlayTime - EntryEndMs(q) > 10))
        contiguous = false;
    if (contiguous) {
        // What the device holds runs on into this sentence: nothing is
        // dropped, nothing heard twice.
        FPlayQueueIndex = q;
        Highlight(q);
        DoPlayIndexChange(q);
        return true;
    }
    FPlayQueueIndex = q;
    if (FWaveOut->State() & dsStarted) {
        FWaveOut->Pause();
        Seek(EntryStartSamples(q));
    } else {
        StartPaused(EntryStartSamples(q));
    }
    Highlight(q);
    DoPlayIndexChange(q);
    FWaveOut->Restart();
    return false;
}

void TPiboAudioPlay::FinishQueue()
{
    StopDevice();
    if (OnPlayOver)
        OnPlayOver(this);
}

// ------------------------------------------------------------ subtitle box

double TPiboAudioPlay::SentenceProgress(int leadMs, int tailMs) const
{
    const auto state = FWaveOut->State();
    if (!(state & (dsStarted | dsPaused)) && FPlayQueueIndex == 0)
        return 0;
    const int q = CurrentEntry();
    if (!FOpen || q < 0)
        return 0;
    const std::int64_t pos = HeardPosition() + FRangeStart;
    const std::int64_t start = MsToSamples(EntryStartMs(q));
    const std::int64_t end = MsToSamples(EntryEndMs(q));
    std::int64_t lead = MsToSamples(leadMs);
    std::int64_t span = end - start - lead - MsToSamples(tailMs);
    if (span <= 0) {
        // A sentence shorter than lead and tail: sung over its whole length.
        lead = 0;
        span = end - start;
    }
    if (span <= 0)
        return pos >= end ? 1.0 : 0.0;
    return static_cast<double>(pos - start - lead) / static_cast<double>(span);
}

void TPiboAudioPlay::UpdateBox()
{
    if (!(FDisChina || FDisEnglish) || FPlayQueue.isEmpty())
        return;
    // Repainted only when the sung edge moves by a pixel inside the box: on a
    // line wider than the box it is still while outside, and a hidden English
    // line has none.
    MoveSungEdge(SungEdge(SentenceProgress(500, 0)));
}

TSubtitleBoxText TPiboAudioPlay::BoxText(double progress) const
{
    TSubtitleBoxText text = ShownText(!FPlayQueue.isEmpty(), progress);
    text.Wrap = true;
    text.ScrollTop = FBoxScroll;
    return text;
}

int TPiboAudioPlay::BoxContentHeight()
{
    const int content = FBoxPainter.WrappedHeight(width(), BoxText(0));
    return content > 0 ? content + BoxBottomRoom : 0;
}

void TPiboAudioPlay::SetBoxScroll(int value)
{
    const int most = std::max(0, BoxContentHeight() - FSubtitleBox->height());
    value = std::clamp(value, 0, most);
    if (value == FBoxScroll)
        return;
    FBoxScroll = value;
    FPaintedSung = -1;
    FSubtitleBox->update();
}

bool TPiboAudioPlay::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == FSubtitleBox && event->type() == QEvent::Wheel) {
        auto* wheel = static_cast<QWheelEvent*>(event);
        const int lines = wheel->angleDelta().y() / 120 * QApplication::wheelScrollLines();
        const int pitch = FBoxPainter.LinePitch();
        const int before = FBoxScroll;
        SetBoxScroll(FBoxScroll - lines * std::max(1, pitch));
        // A box that cannot scroll leaves the wheel to what is around it.
        if (FBoxScroll != before)
            return true;
    }
    return QWidget::eventFilter(watched, event);
}

int TPiboAudioPlay::SungEdge(double progress)
{
    return FDisEnglish ? FBoxPainter.WrappedSungWidth(FSubtitleBox->width(), BoxText(progress)) : 0;
}

QRect TPiboAudioPlay::SungEdgeRepaint(int edge)
{
    const TSubtitleBoxText text = BoxText(0);
    // A line that starts to be sung is brought into the box when it is not
    // there; between two such lines the learner may scroll elsewhere.
    const QRect rows = FBoxPainter.WrappedSungRows(FSubtitleBox->width(), text, edge);
    if (!rows.isEmpty() && rows.top() != FSungLineTop) {
        FSungLineTop = rows.top();
        if (rows.top() < FBoxScroll || rows.bottom() >= FBoxScroll + FSubtitleBox->height()) {
            const int before = FBoxScroll;
            SetBoxScroll(rows.top());
            // Scrolled: the whole box is painted anew, at this edge.
            if (FBoxScroll != before)
                return QRect();
        }
    }
    // Only the columns between the old and the new edge change colour.
    return FBoxPainter.WrappedSungChange(FSubtitleBox->rect(), text, FPaintedSung, edge);
}

void TPiboAudioPlay::PaintSubtitle(TCanvas& canvas)
{
    try {
        const bool hasSentences = !FPlayQueue.isEmpty();
        PaintBoxText(canvas, BoxText(hasSentences ? SentenceProgress(500, 0) : 0), hasSentences);
    } catch (...) {
    }
}

// ------------------------------------------------------------ waveform

int TPiboAudioPlay::OscopeColumn(std::int64_t samples) const
{
    if (!FOscope || FLength <= 0)
        return 0;
    return RoundHalfEven(static_cast<double>(samples) / static_cast<double>(FLength) * FOscope->PlotRect().width());
}

void TPiboAudioPlay::HighlightRange(int startMs, int endMs)
{
    if (!FOscope)
        return;
    FOscope->SetMarks(OscopeColumn(MsToSamples(startMs)), OscopeColumn(MsToSamples(endMs)), true);
}

void TPiboAudioPlay::SetupOscope()
{
    if (!FOscope)
        return;
    FOscope->ResetDisplay();
    FOscope->SetKind(okMirLines);
    if (const TWaveFormatEx* format = Format()) {
        FOscope->SetMode(format->nChannels == 2 ? mStereo : mMono);
        if (format->wBitsPerSample == 8)
            FOscope->SetBitLength(b8Bit);
        else if (format->wBitsPerSample == 16)
            FOscope->SetBitLength(b16Bit);
    }
    FOscope->SetEffect(efNone);
    FOscope->SetChannel(chBoth);
    FOscope->SetZoom(1);
}

void TPiboAudioPlay::LoadOscopeData()
{
    if (!FOscope)
        return;
    const int bytes = std::max(0, FOscope->DisplayBytes());
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(bytes), 0);
    std::int64_t filled = 0;
    const TWaveFormatEx* format = Format();
    const bool eightBit = format && format->wBitsPerSample == 8;
    try {
        const std::int64_t frameSize = format ? BytesPerSampleFrame(format) : 0;
        const std::int64_t frames = frameSize > 0 ? bytes / frameSize : 0;
        // An empty file or a waveform without width shows nothing.
        if (FOpen && frames > 0 && FLength > 0) {
            const QString fileName = FFileName;
            const std::int64_t length = FLength;
            const auto read = [&] {
                // A reader of its own: the player's play position stays.
                TSndWave reader;
                reader.SetFileName(fileName);
                reader.SetTimeFormat(tfSample);
                reader.OpenFile();
                const std::int64_t step = std::max<std::int64_t>(
                    1, RoundHalfEven(static_cast<double>(length) / static_cast<double>(frames) + 0.5));
                reader.SetPosition(0);
                auto* out = buffer.data();
                if (step == 1) {
                    filled = std::max<std::int64_t>(0, reader.ReadData(out, bytes));
                } else if (step * frameSize * 1024 > 65535) {
                    for (std::int64_t k = 0; k < frames; ++k) {
                        const std::int64_t at = std::min(step * k, length);
                        if (at >= length)
                            break;
                        reader.SetPosition(at);
                        if (reader.ReadData(out + k * frameSize, frameSize) != frameSize)
                            break;
                        filled += frameSize;
                    }
                } else {
                    std::vector<std::uint8_t> scratch(static_cast<std::size_t>(step * frameSize * 1024));
                    while (filled < frames * frameSize) {
                        const std::int64_t got =
                            reader.ReadData(scratch.data(), static_cast<std::int64_t>(scratch.size()));
                        if (got <= 0)
                            break;
                        for (std::int64_t at = 0; at + frameSize <= got && filled < frames * frameSize;
                             at += step * frameSize) {
                            std::copy_n(scratch.data() + at, frameSize, out + filled);
                            filled += frameSize;
                        }
                    }
                }
            };
            // A long file is read off the window's thread (a lesson of half
            // an hour is hundreds of megabytes); a waveform asked for again
            // meanwhile (the window's size changed) takes over.
            if (length * frameSize < OscopeReadAsideBytes) {
                read();
            } else {
                const unsigned load = ++FOscopeLoads;
                const QPointer<TSndOscope> oscope(FOscope);
                RunOffWindowThread(read);
                if (load != FOscopeLoads || !oscope || oscope != FOscope || bytes != FOscope->DisplayBytes())
                    return;
            }
        }
    } catch (...) {
    }
    // What the file did not fill lies at the middle line.
    if (eightBit)
        std::fill(buffer.begin() + std::min<std::int64_t>(filled, bytes), buffer.end(), std::uint8_t(128));
    FOscope->ShowBuffer(buffer.data(), bytes);
}

void TPiboAudioPlay::RefreshOscope()
{
    if (!FOscope)
        return;
    SetupOscope();
    ShowOscopeData();
}

void TPiboAudioPlay::ShowOscopeData()
{
    LoadOscopeData();
    if (Count() > 0)
        Highlight(CurrentEntry());
    UpdateMarkerColumn(FLastMarkerPos);
}

namespace {

// The pixels of the waveform the playback marker covers at column x of the
// plot: drawn as they are repainted, whatever the device pixel ratio.
QRect MarkerPixels(const TSndOscope& oscope, int x)
{
    return QRect(oscope.PlotRect().left() + x, 0, 1, oscope.height());
}

}  // namespace

void TPiboAudioPlay::UpdateMarkerColumn(int x)
{
    if (FOscope && x > 0)
        FOscope->update(MarkerPixels(*FOscope, x));
}

void TPiboAudioPlay::DrawMarker(int x)
{
    const int old = FLastMarkerPos;
    FLastMarkerPos = x;
    if (old != x) {
        UpdateMarkerColumn(old);
        UpdateMarkerColumn(x);
    }
}

void TPiboAudioPlay::EraseMarker()
{
    DrawMarker(-10);
}

void TPiboAudioPlay::OscopePostPaint()
{
    TCanvas* canvas = FOscope ? FOscope->Canvas() : nullptr;
    if (!canvas || FLastMarkerPos <= 0 || FLength <= 0)
        return;
    // Navy in the not-xor mode: the line shows on every colour. It covers
    // the pixels a repaint of its column paints, so that the column's repaint
    // takes it off again.
    QPainter& painter = canvas->Painter();
    painter.save();
    painter.setCompositionMode(QPainter::RasterOp_NotSourceXorDestination);
    FillPixels(painter, MarkerPixels(*FOscope, FLastMarkerPos), ToQColor(0x800000));
    painter.restore();
}

void TPiboAudioPlay::OscopeMouseDown(int x)
{
    Guarded(*FWaveOut, [&] {
        if (!FDownEnabled || !FOpen || !(FWaveOut->State() & (dsStarted | dsPaused)))
            return;
        const int xs = OscopeColumn(FRangeStart);
        const int xe = OscopeColumn(FRangeEnd);
        const int column = std::clamp(x - FOscope->PlotRect().left(), xs, xe);
        DrawMarker(column);
        if (IsPlaying())
            FWaveOut->Pause();
        const std::int64_t span = FRangeEnd - FRangeStart;
        const std::int64_t target =
            xe > xs ? RoundHalfEven(static_cast<double>(column - xs) / static_cast<double>(xe - xs) * static_cast<double>(span)) : 0;
        Seek(target);
        // A click on a paused waveform resumes playback.
        FWaveOut->Restart();
    });
}

// ------------------------------------------------------------ clips

bool TPiboAudioPlay::CutWave(std::int64_t startSample, std::int64_t endSample, const QString& targetWav,
                             const QString& sourceWav, TSaveFailure* failure)
{
    // The file a failure met: the source until it is open, then the cut.
    QString at = sourceWav;
    try {
        if (startSample < 0 || endSample <= startSample)
            return false;
        TSndWaveFile cutter;
        TSndWave* wave = cutter.Wave();
        wave->SetFileName(sourceWav);
        wave->SetTimeFormat(tfSample);
        wave->SetEndPos(endSample);
        wave->SetStartPos(startSample);
        at = targetWav;
        wave->SaveRegionToFile(targetWav);
        return true;
    } catch (const ESndError& e) {
        if (failure)
            *failure = {at, e.SystemError() != 0 ? SystemErrorText(e.SystemError()) : QString()};
        return false;
    } catch (...) {
        if (failure)
            *failure = {at, QString()};
        return false;
    }
}

bool TPiboAudioPlay::WavToMp3(const QString& sourceWav, const QString& targetMp3, TSaveFailure* failure)
{
    // The copy goes only after the encoder has ended: it reads the copy to
    // the last byte. (A file the encoder was to replace stays as it was when
    // it failed.)
    return WithWorkFile(QStringLiteral("PiboTempTransfer.wav"), [&](const QString& copy) {
        if (TWriteFailure copied; !CopyWholeFile(sourceWav, copy, &copied)) {
            if (failure)
                *failure = SaveFailureOf(copied);
            return false;
        }
        if (FConverter->Convert(TAudioConverters::cmWavToMp3, copy, targetMp3))
            return true;
        if (failure) {
            // What the encoder met writing the MP3 (a full disk), else what
            // the converter says (an encoder that cannot be loaded).
            const int error = FConverter->LastSystemError();
            *failure = {targetMp3, error != 0 ? SystemErrorText(error) : FConverter->LastError()};
        }
        return false;
    });
}

bool TPiboAudioPlay::SaveSentenceMp3(int itemIndex, const QString& folder, const QString& fileName,
                                     TSaveFailure* failure)
{
    if (!FOpen || itemIndex < 0 || itemIndex >= Count())
        return false;
    return WithWorkFile(QStringLiteral("PiboTempSave.wav"), [&](const QString& cut) {
        const TAudioLrcItem& item = FItems.at(itemIndex);
        const std::int64_t start = MsToSamples(LrcTimeToMSec(item.StartTime));
        const std::int64_t end = MsToSamples(LrcTimeToMSec(item.EndTime));
        if (!CutWave(start, end, cut, FFileName, failure))
            return false;
        const QString target = folder
                               + (fileName.isEmpty() ? QFileInfo(FFileName).completeBaseName() + QLatin1Char('_')
                                                           + QString::number(itemIndex) + QStringLiteral(".mp3")
                                                     : fileName);
        return WavToMp3(cut, target, failure);
    });
}

bool TPiboAudioPlay::SaveSentenceLrc(int itemIndex, const QString& path)
{
    if (itemIndex < 0 || itemIndex >= Count())
        return false;
    const TAudioLrcItem& item = FItems.at(itemIndex);
    const QByteArray line = StringToAnsi(QLatin1Char('[') + item.StartTime + QLatin1Char(']') + item.English);
    // An older file stays until the new one is whole.
    return WriteWholeFile(path, line);
}
