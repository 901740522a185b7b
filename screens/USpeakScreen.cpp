/*
 * Runs one recording of the learner's voice at a time beside the lesson's player, and plays it
 * back, compares it and saves it as MP3. A recording goes from StartRecording through
 * FinishRecording, or a stop of the recorder's own, to WaveRecorderStop and LogRecording, which
 * settles the file and its study record. FRecording is the screen's view and may end before the
 * recorder does; FLog.Pending covers the gap, and a new recording or playback waits for it. All
 * paths share one work file, so playback must release it before it is replaced.
 */
#include "USpeakScreen.h"

#include "SndWavOut.h"
#include "SndWave.h"
#include "UAudioConverters.h"
#include "UCommonFun.h"
#include "UFileFailure.h"
#include "UFrmShowInfo.h"
#include "UPiboAudioPlay.h"
#include "UPiboComponent.h"
#include "UPlayerShared.h"
#include "UPiboVideoClass.h"

#include <QtCore/QDateTime>
#include <QtCore/QEvent>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTimer>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

#include <utility>

namespace {

constexpr TColor RecordBarColor = 4934475;
constexpr int VideoStripHeight = 5;
constexpr int VideoPanelHeight = 172;

// A local static is built at its first use, so the setter works however early it is called. An
// empty function means the wave-in recorder.
std::function<std::unique_ptr<TSpeakRecorder>()>& RecorderFactory()
{
    static std::function<std::unique_ptr<TSpeakRecorder>()> factory;
    return factory;
}

QString TimeText(qint64 ms)
{
    // An SRT time carries milliseconds after its first eight characters, and left(8) drops them:
    // 65432 ms gives 00:01:05. A negative position shows as 00:00:00.
    return MSecToSrtTime(static_cast<qint32>(std::max<qint64>(0, ms))).left(8);
}

// Where the last recording waits while a new one starts.
QString KeptRecordingFile(const QString& work)
{
    // The suffix keeps it in the work file's folder, so moving it aside and back is a plain
    // rename.
    return work + QStringLiteral(".kept");
}

}  // namespace

void SetSpeakRecorderFactory(std::function<std::unique_ptr<TSpeakRecorder>()> factory)
{
    RecorderFactory() = std::move(factory);
}

TSpeakScreen::TSpeakScreen(QWidget* parent, bool video, const TTransportOptions& transport)
    : TSentenceScreen(parent, video, true, transport)
{
    SetCaption(QStringLiteral("口语模仿"));
    // The first pair of parentheses fetches the stored factory and the second calls it. Its result
    // is used at once, so a factory must not return null.
    FRecorder = RecorderFactory() ? RecorderFactory()() : MakeWaveRecorder();
    FRecorder->OnStop = [this] { RunGuarded([this] { WaveRecorderStop(); }); };
    FWaveFile = std::make_unique<TSndWaveFile>();
    FWaveOut = std::make_unique<TSndWaveOut>();
    FWaveFile->Wave()->SetTimeFormat(tfMillisecond);
    FWaveFile->SetOutput(FWaveOut.get());
    FWaveOut->SetBufferSize(4096);
    FWaveOut->SetNumBuffers(25);
    FWaveOut->SetCallBackMode(cmThread);
    FWaveOut->SetTimeFormat(tfMillisecond);
    // The queued call runs later in the screen's own thread, where widgets and timers may be
    // touched, and Qt drops it if the screen is destroyed first.
    FWaveOut->OnStop = [this](QObject*) {
        // In thread mode the stop may come from the worker thread.
        QMetaObject::invokeMethod(this, [this] { RunGuarded([this] { WaveOutStop(); }); }, Qt::QueuedConnection);
    };

    RecordTimer = new QTimer(this);
    RecordTimer->setInterval(100);
    connect(RecordTimer, &QTimer::timeout, this, [this] { RunGuarded([this] { RecordTimerTimer(); }); });
    PlayRecordTimer = new QTimer(this);
    PlayRecordTimer->setInterval(100);
    connect(PlayRecordTimer, &QTimer::timeout, this, [this] { RunGuarded([this] { PlayRecordTimerTimer(); }); });

    // In the video layout the record bar sits under panContain inside one panel. The top is 5 +
    // 172 = 177 high; the bar takes 34 of the panel's 172 and panContain stretches over the other
    // 138.
    if (video) {
        FTopLayout->addSpacing(VideoStripHeight);
        auto* panel4 = new QWidget(panTop);
        panel4->setObjectName(QStringLiteral("Panel4"));
        auto* stack = new QVBoxLayout(panel4);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(0);
        stack->addWidget(panContain, 1);
        BuildRecordBar(panel4);
        RecordBar->setObjectName(QStringLiteral("Panel9"));
        stack->addWidget(RecordBar);
        FTopLayout->addWidget(panel4, 1);
        SetTopHeight(VideoStripHeight + VideoPanelHeight);
    } else {
        // The audio layout stacks the lesson's strip, the recording's strip and the bar: 57 + 57 +
        // 34 = 148. SubtitlesChanged later enlarges the first strip and the total together.
        panContain->setFixedHeight(StripHeight);
        FTopLayout->addWidget(panContain);
        panRecordContain = new QWidget(panTop);
        panRecordContain->setObjectName(QStringLiteral("panRecordContain"));
        FillBackground(panRecordContain, clBlack);
        panRecordContain->setFixedHeight(StripHeight);
        panRecordContain->installEventFilter(this);
        FTopLayout->addWidget(panRecordContain);
        BuildRecordBar(panTop);
        RecordBar->setObjectName(QStringLiteral("Panel8"));
        FTopLayout->addWidget(RecordBar);
        SetTopHeight(2 * StripHeight + RecordBarHeight);
        // These three hooks carry the audio screen's comparison: when the lesson's playback is
        // over, the recording follows if compare mode is still on. A stop clears the mode, so the
        // recording does not start after it.
        FTransport->OnSubtitlesChanged = [this] { SubtitlesChanged(); };
        FTransport->OnStopped = [this] { FCompareMode = false; };
        FTransport->OnPlayOverDone = [this] {
            if (FCompareMode)
                psbPlayRecordClick();
        };
    }
}

TSpeakScreen::~TSpeakScreen()
{
    // Timers and callbacks are silenced before the devices are stopped, since a late event would
    // run handlers on a half-destroyed screen. Exceptions are swallowed because one leaving a
    // destructor ends the program.
    RecordTimer->stop();
    PlayRecordTimer->stop();
    if (FRecorder) {
        FRecorder->OnStop = nullptr;
        try {
            if (FRecorder->Recording())
                FRecorder->Stop();
        } catch (...) {
        }
        FRecorder.reset();
    }
    // The flag is still set when the recording under way was not logged, as its stop callback has
    // just been cut off. The set-aside file would otherwise be left behind.
    if (FKeepingLast)
        QFile::remove(KeptRecordingFile(RecordWorkFile()));
    // The recording's player goes before the fields its events use.
    delete FRecordPlayer;
    FRecordPlayer = nullptr;
    FWaveOut->OnStop = nullptr;
    try {
        FWaveOut->Stop();
        FWaveOut->Close();
        FWaveFile->Wave()->CloseFile();
    } catch (...) {
    }
    FWaveOut.reset();
    FWaveFile.reset();
}

void TSpeakScreen::BuildRecordBar(QWidget* parent)
{
    RecordBar = new QWidget(parent);
    RecordBar->setFixedHeight(RecordBarHeight);
    FillBackground(RecordBar, RecordBarColor);
    // An empty caption or hint leaves what the button has from its type.
    const auto button = [this](TPiboSpeedButtonType kind, const QString& caption, const QString& hint) {
        auto* b = new TPiboSpeedButton(RecordBar);
        b->SetPiboSpeedButtonType(kind);
        if (!caption.isEmpty())
            b->SetCaption(caption);
        if (!hint.isEmpty())
            b->setToolTip(hint);
        return b;
    };
    psbRecord = button(pbstRecord, QString(), QStringLiteral("开始录音/停止录音"));
    psbRecord->setObjectName(QStringLiteral("psbRecord"));
    psbNoRecord = button(pbstNoRecord, QString(), QStringLiteral("开始录音/停止录音"));
    psbNoRecord->setObjectName(QStringLiteral("psbNoRecord"));
    psbPlayRecord = button(pbstRecordButton, QStringLiteral("试听录音"), QString());
    psbPlayRecord->setObjectName(QStringLiteral("psbPlayRecord"));
    ppsbPlaySur = button(pbstRecordButton, QStringLiteral("播放原音"), QString());
    ppsbPlaySur->setObjectName(QStringLiteral("ppsbPlaySur"));
    ppsbComparePlay = button(pbstRecordButton, QStringLiteral("对比播放"), QString());
    ppsbComparePlay->setObjectName(QStringLiteral("ppsbComparePlay"));
    ppsbSaveRecord = button(pbstRecordButton, QStringLiteral("保存录音"), QString());
    ppsbSaveRecord->setObjectName(QStringLiteral("ppsbSaveRecord"));
    psbRecord->hide();
    int x = 10;
    // Both record buttons get the same x, as one of them is shown at a time. The next button
    // starts after the wider one, so swapping them moves nothing.
    psbRecord->move(x, (RecordBarHeight - psbRecord->height()) / 2);
    psbNoRecord->move(x, (RecordBarHeight - psbNoRecord->height()) / 2);
    x += std::max(psbRecord->width(), psbNoRecord->width()) + 10;
    for (TPiboSpeedButton* b : {psbPlayRecord, ppsbPlaySur, ppsbComparePlay, ppsbSaveRecord}) {
        b->move(x, (RecordBarHeight - b->height()) / 2);
        x += b->width() + 6;
    }
    labRecordTime = new QLabel(QStringLiteral("录音时长：00:00:00"), RecordBar);
    labRecordTime->setObjectName(QStringLiteral("labRecordTime"));
    labPlayRecordTime = new QLabel(QStringLiteral("当前位置：00:00:00"), RecordBar);
    labPlayRecordTime->setObjectName(QStringLiteral("labPlayRecordTime"));
    // The labels are sized here because LayoutRecordBar works from their widths and heights.
    for (QLabel* label : {labRecordTime, labPlayRecordTime}) {
        QPalette palette = label->palette();
        FixSkinColors(palette, QPalette::Window, ToQColor(RecordBarColor), ToQColor(clSilver));
        label->setPalette(palette);
        label->adjustSize();
    }

    // Turns a handler into a click callback that runs inside RunGuarded, so each button's errors
    // take the same route.
    const auto guard = [this](void (TSpeakScreen::*handler)()) {
        return [this, handler] { RunGuarded([this, handler] { (this->*handler)(); }); };
    };
    psbRecord->OnClick = guard(&TSpeakScreen::psbNoRecordClick);
    psbNoRecord->OnClick = guard(&TSpeakScreen::psbNoRecordClick);
    psbPlayRecord->OnClick = guard(&TSpeakScreen::psbPlayRecordClick);
    ppsbPlaySur->OnClick = [this] { RunGuarded([this] { FTransport->psbPlayClick(); }); };
    ppsbComparePlay->OnClick = guard(&TSpeakScreen::ppsbComparePlayClick);
    ppsbSaveRecord->OnClick = guard(&TSpeakScreen::ppsbSaveRecordClick);
}

void TSpeakScreen::LayoutRecordBar()
{
    // Side by side at the right edge; where the buttons leave no room for
    // that (a narrow window), one above the other, each whole.
    const int afterButtons = ppsbSaveRecord->x() + ppsbSaveRecord->width() + 10;
    // With labels 120 wide, inRow is 120 + 15 + 120 = 255. A screen 800 wide then puts the first
    // label at 800 - 15 - 255 = 530, provided the buttons end at or before that.
    const int inRow = labRecordTime->width() + 15 + labPlayRecordTime->width();
    if (width() - 15 - inRow >= afterButtons) {
        const int y = (RecordBarHeight - labRecordTime->height()) / 2;
        labRecordTime->move(width() - 15 - inRow, y);
        labPlayRecordTime->move(labRecordTime->x() + labRecordTime->width() + 15, y);
        return;
    }
    const int widest = std::max(labRecordTime->width(), labPlayRecordTime->width());
    // The buttons win over the right margin: in a very narrow window the labels run past the edge
    // instead of covering the save button.
    const int x = std::max(afterButtons, width() - 10 - widest);
    const int top = std::max(0, (RecordBarHeight - labRecordTime->height() - labPlayRecordTime->height()) / 2);
    labRecordTime->move(x, top);
    labPlayRecordTime->move(x, top + labRecordTime->height());
}

void TSpeakScreen::resizeEvent(QResizeEvent* event)
{
    TSentenceScreen::resizeEvent(event);
    RunGuarded([this] { LayoutRecordBar(); });
}

void TSpeakScreen::panContainResize()
{
    TSentenceScreen::panContainResize();
}

// Resizes are watched, not consumed: the event still goes on to the base class. The waveform is
// redrawn just when a recording is open in its player.
bool TSpeakScreen::eventFilter(QObject* watched, QEvent* event)
{
    // The recording's strip: both waveforms follow.
    if (watched == panRecordContain && event->type() == QEvent::Resize)
        RunGuarded([this] {
            panContainResize();
            if (FRecordPlayer && FRecordPlayer->FileOpen())
                FRecordPlayer->RefreshOscope();
        });
    return TSentenceScreen::eventFilter(watched, event);
}

void TSpeakScreen::CreatePlayers()
{
    // The base class goes first because it makes FAudioPlayer, which is set up below. On the video
    // screen FRecordPlayer stays null, and the shared methods test for that.
    TSentenceScreen::CreatePlayers();
    if (FVideo)
        return;
    FAudioPlayer->SetDisChina(false);
    FAudioPlayer->SetDisEnglish(false);
    FAudioPlayer->SetSubtitleBoxVisible(false);
    FRecordPlayer = new TPiboAudioPlay(panRecordContain);
    FRecordPlayer->SetHasOscope(true);
    FRecordPlayer->OnPlayOver = [this](QObject*) { RunGuarded([this] { RecordingOver(); }); };
    FRecordPlayer->SetDownEnabled(false);
    FRecordPlayer->SetPlayOrderType(potOrder);
    FRecordPlayer->SetDisChina(false);
    FRecordPlayer->SetDisEnglish(false);
    // The recording has no subtitle: its waveform takes the whole strip.
    FRecordPlayer->SetSubtitleBoxVisible(false);
    auto* layout = new QVBoxLayout(panRecordContain);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(FRecordPlayer);
    FRecordPlayer->show();
}

void TSpeakScreen::SubtitlesChanged()
{
    // The transport may report a subtitle change before the players exist.
    if (!FAudioPlayer)
        return;
    const bool shown = FAudioPlayer->DisEnglish() || FAudioPlayer->DisChina();
    FAudioPlayer->SetSubtitleBoxVisible(shown);
    // The strip and the whole top must grow by the same amount, or the recording's strip and the
    // bar would be squeezed. With both lines off the top is back at 57 + 57 + 34 = 148.
    const int height = StripHeight + (shown ? SubtitleBoxHeight : 0);
    panContain->setFixedHeight(height);
    panTop->setFixedHeight(height + StripHeight + RecordBarHeight);
}

void TSpeakScreen::RefreshExtras(bool active)
{
    TSentenceScreen::RefreshExtras(active);
    // The listen button follows the file on disk, so a recording left from earlier can be played
    // without making a new one.
    const bool haveRecording = QFile::exists(RecordWorkFile());
    if (FVideo) {
        psbPlayRecord->setEnabled(haveRecording);
        return;
    }
    // What playback disables hands its focus to the stop button: the next
    // Space stops the playback.
    QWidget* stop = FTransport->psbStop;
    SetEnabledKeepingFocus(ppsbPlaySur, !active, stop);
    SetEnabledKeepingFocus(ppsbComparePlay, !active, stop);
    // During a comparison the recording starts by itself after the lesson, so listening by hand is
    // held off until RecordingOver or a stop clears the mode.
    SetEnabledKeepingFocus(psbPlayRecord, !FCompareMode && haveRecording, stop);
}

// ------------------------------------------------------------ recording

void TSpeakScreen::psbNoRecordClick()
{
    // The last recording is still being finished.
    if (!FRecording && FLog.Pending)
        return;
    // Both record buttons call this handler, so the screen's own state decides between start and
    // stop, not the button pressed.
    if (FRecording)
        FinishRecording(true);
    else
        StartRecording();
    // The audio screen refreshes its buttons in WaveRecorderStop instead.
    if (FVideo)
        RefreshButtons();
}

void TSpeakScreen::StartRecording()
{
    const QString work = RecordWorkFile();
    // Nothing may hold the old recording open while it is replaced.
    StopListening();
    if (FRecordPlayer)
        FRecordPlayer->CloseMedia();
    // The last recording waits aside until the new one has started: a
    // recording that cannot start leaves it as it was, to listen to and save.
    const QString kept = KeptRecordingFile(work);
    QFile::remove(kept);
    // True only if there was a recording and it was moved; the failure path uses it to know
    // whether there is something to put back.
    const bool keeping = QFile::exists(work) && QFile::rename(work, kept);
    QFile::remove(work);
    ShowRecordingLook(true);
    FLastPositionMs = 0;
    // Set before Start, because the recorder may report a stop from within that call.
    // WaveRecorderStop then just notes it and logs nothing.
    FStarting = true;
    FStoppedWhileStarting = false;
    // No input device, or one that would not start: back to the idle look.
    // What the recorder reported on its way out (the stop of a device it
    // closed again) was no recording.
    const auto notStarted = [&] {
        // Undoes the preparation. The partial file must go first, since QFile::rename does not
        // overwrite an existing file.
        FStarting = false;
        ShowRecordingLook(false);
        QFile::remove(work);
        if (keeping)
            QFile::rename(kept, work);
    };
    try {
        FRecorder->Start(work);
    } catch (const std::exception& e) {
        // The state is restored before the message is shown, so the screen is idle while the user
        // reads it. Other exceptions are restored the same way and passed on to the caller.
        notStarted();
        ShowInfo(QString::fromUtf8(e.what()));
        return;
    } catch (...) {
        notStarted();
        throw;
    }
    FStarting = false;
    FKeepingLast = keeping;
    FRecording = true;
    RecordTimer->start();
    // Space on the record button's place stops the recording.
    SetEnabledKeepingFocus(ppsbSaveRecord, false, psbRecord);
    // The record is filled in at the start, so its sentence is the one chosen when recording
    // began, even if the learner moves to another row. Size and duration follow in LogRecording.
    FSpeakRecord = TStudySpeakRecord();
    FSpeakRecord.Name = SystemPara.UserInfo.UserName;
    FSpeakRecord.RecordTime = QDateTime::currentDateTime();
    FSpeakRecord.Content = CurrentRowEnglish();
    // A recording that ended as soon as it began is followed as any other.
    if (FStoppedWhileStarting && !FRecorder->Recording())
        WaveRecorderStop();
}

void TSpeakScreen::ShowIdleLook()
{
    RecordTimer->stop();
    ShowRecordingLook(false);
    ppsbSaveRecord->setEnabled(true);
}

void TSpeakScreen::ShowRecordingLook(bool recording)
{
    // The two record buttons share a place: the one shown takes the focus.
    TPiboSpeedButton* shown = recording ? psbRecord : psbNoRecord;
    TPiboSpeedButton* hidden = recording ? psbNoRecord : psbRecord;
    // The new button is shown before the old one is hidden, because a hidden button could not take
    // over the focus.
    shown->show();
    SetVisibleKeepingFocus(hidden, false, shown);
}

void TSpeakScreen::FinishRecording(bool writeRecord)
{
    if (!FRecording)
        return;
    // Cleared before the recorder is stopped: WaveRecorderStop would otherwise take the requested
    // stop for one the recorder made by itself, and would log it even when writeRecord is false.
    FRecording = false;
    // The length is the recorder's at its stop (the timer may not have run).
    qint64 ms = FLastPositionMs;
    // If the recorder has already stopped or its position cannot be read, the last timer tick
    // stands in for the length.
    bool stopping = false;
    try {
        if (FRecorder->Recording()) {
            ms = FRecorder->PositionMs();
            stopping = true;
        }
    } catch (...) {
    }
    ShowIdleLook();
    // Filled in before Stop, since the callback may come from inside that call and needs these
    // values. ByItself keeps its default, false.
    FLog = {true, writeRecord, ms};
    if (stopping) {
        // The file is complete when the recorder reports its stop, which
        // may come at once or later; the log waits for it.
        try {
            // If Stop throws, no callback can be counted on, so the recording is settled here. A
            // log left pending would block the record button and playback.
            FRecorder->Stop();
        } catch (...) {
            LogRecording();
        }
    } else {
        LogRecording();
    }
}

void TSpeakScreen::LogRecording()
{
    if (!FLog.Pending)
        return;
    // Cleared at once, so a second stop report finds nothing to do and no recording is logged
    // twice.
    FLog.Pending = false;
    const QString work = RecordWorkFile();
    const QString kept = KeptRecordingFile(work);
    const bool keeping = std::exchange(FKeepingLast, false);
    // The length test applies just to recordings that ended by themselves; one the user stopped
    // replaces the last recording however short it is.
    if (FLog.ByItself && TAudioConverters::WaveLengthMs(work) <= 0) {
        // Ended by itself before it held any sound (the microphone never
        // answered): no recording, the last one stays as it was.
        QFile::remove(work);
        if (keeping)
            QFile::rename(kept, work);
        return;
    }
    if (keeping)
        QFile::remove(kept);
    const QFileInfo info(work);
    // The size field has 32 bits. At 44100 x 2 x 2 = 176400 bytes a second the cap is reached
    // after about 3 hours 22 minutes, and a longer recording is logged with the largest value.
    FSpeakRecord.RecordFileSize = info.exists() ? static_cast<qint32>(std::min<qint64>(info.size(), INT32_MAX)) : 0;
    qint64 ms = FLog.Ms;
    // A length of 0 means that none was measured, as after a stop by the recorder itself, so it is
    // read from the file.
    if (ms <= 0 && FSpeakRecord.RecordFileSize > 0)
        ms = TAudioConverters::WaveLengthMs(work);
    // Whole seconds, rounded down: 4900 ms is logged as 4.
    FSpeakRecord.CostTime = static_cast<qint32>(ms / 1000);
    labRecordTime->setText(QStringLiteral("录音时长：") + TimeText(ms));
    labRecordTime->adjustSize();
    // An empty or absent file gives no study record, and neither does a recording ended by the
    // listen button, which passes Write as false.
    if (FLog.Write && FSpeakRecord.RecordFileSize > 0)
        AddStudySpeakRecord(FSpeakRecord);
}

void TSpeakScreen::RecordTimerTimer()
{
    // Keeps a late tick from overwriting the final length that LogRecording has shown.
    if (!FRecording)
        return;
    const qint64 t = FRecorder->PositionMs();
    FLastPositionMs = t;
    labRecordTime->setText(QStringLiteral("录音时长：") + TimeText(t));
    labRecordTime->adjustSize();
    FSpeakRecord.CostTime = static_cast<qint32>(t / 1000);
}

void TSpeakScreen::WaveRecorderStop()
{
    if (FStarting) {
        // Told while the recorder starts: what it means is known once the
        // start has succeeded or failed.
        FStoppedWhileStarting = true;
        return;
    }
    if (FRecording) {
        // The recorder stopped by itself (a failed write, a full disk): the
        // screen follows, and the recording is logged with what the file holds.
        FRecording = false;
        ShowIdleLook();
        // The zero length makes LogRecording measure the file, and the last flag lets it bring
        // back the earlier recording if this one holds no sound.
        FLog = {true, true, 0, true};
    }
    // Serves both kinds of stop: one that FinishRecording asked for has filled FLog already. With
    // nothing pending the call does nothing.
    LogRecording();
    ppsbSaveRecord->setEnabled(true);
    if (!FVideo)
        RefreshButtons();
    // The flag is cleared before the call, which may set it again. By now FRecording and Pending
    // are both false, so the click goes straight on to playback.
    if (FListenAfterStop) {
        FListenAfterStop = false;
        psbPlayRecordClick();
    }
}

// ------------------------------------------------------------ listening

void TSpeakScreen::StopListening()
{
    // The device is stopped, then closed, and only then is its file closed, so the output is not
    // left reading from a closed file. Each step depends on the state, so calling this while idle
    // is harmless to playback.
    if (FWaveOut->State() & dsStarted)
        FWaveOut->Stop();
    if (FWaveOut->State() & dsOpened)
        FWaveOut->Close();
    FWaveFile->Wave()->CloseFile();
    FWaveFile->Wave()->FreeWave();
    if (FRecordPlayer && FRecordPlayer->FileOpen())
        FRecordPlayer->Stop();
    PlayRecordTimer->stop();
}

void TSpeakScreen::psbPlayRecordClick()
{
    // Listening ends a recording without logging it, and begins once the
    // recorder has completed the file.
    if (FRecording)
        FinishRecording(false);
    // If the recorder reported its stop within FinishRecording, nothing is pending and playback
    // starts now. Otherwise WaveRecorderStop repeats this click once the file is complete.
    if (FLog.Pending) {
        FListenAfterStop = true;
        return;
    }
    // Playback under way is ended first, so a second click starts the recording again from the
    // beginning.
    StopListening();
    const QString work = RecordWorkFile();
    if (!QFile::exists(work))
        return;
    TSndWave* wave = FWaveFile->Wave();
    wave->SetFileName(work);
    wave->OpenFile();
    // The constructor set the wave's time format to milliseconds, so this length suits both the
    // label and the end position.
    const qint64 length = wave->DataSize();
    labRecordTime->setText(QStringLiteral("录音时长：") + TimeText(length));
    labRecordTime->adjustSize();
    if (FVideo) {
        wave->SetStartPos(0);
        wave->SetEndPos(length);
        FWaveOut->Start();
    } else {
        FRecordPlayer->OpenWithLrc(work, true);
        FRecordPlayer->PlayFrom(-1);
    }
    PlayRecordTimer->start();
}

void TSpeakScreen::PlayRecordTimerTimer()
{
    qint64 ms = 0;
    // A device that is not started counts as position 0, so the label goes back to the beginning.
    if (FVideo)
        ms = (FWaveOut->State() & dsStarted) ? FWaveOut->GetPosition() : 0;
    else if (FRecordPlayer)
        ms = FRecordPlayer->PlayTime();
    labPlayRecordTime->setText(QStringLiteral("当前位置：") + TimeText(ms));
    labPlayRecordTime->adjustSize();
}

void TSpeakScreen::RecordingOver()
{
    PlayRecordTimer->stop();
    // One more update after the timer has stopped, so the label shows where the player ended and
    // not the last tick, up to 100 ms earlier.
    PlayRecordTimerTimer();
    FCompareMode = false;
    RefreshButtons();
}

void TSpeakScreen::WaveOutStop()
{
    PlayRecordTimer->stop();
}

void TSpeakScreen::ppsbComparePlayClick()
{
    // The video screen starts the lesson and the recording together. The audio screen plays them
    // in turn: the mode set here makes OnPlayOverDone start the recording when the lesson is over.
    if (FVideo) {
        FTransport->psbPlayClick();
        psbPlayRecordClick();
        return;
    }
    // Set before the lesson starts, so that a button refresh during the start already sees the
    // comparison.
    FCompareMode = true;
    FTransport->psbPlayClick();
}

void TSpeakScreen::ppsbSaveRecordClick()
{
    if (!SaveDialog.Execute(this))
        return;
    const QString name = WithMp3Extension(SaveDialog.FileName);
    const QString work = RecordWorkFile();
    // Checked after the dialog, just before the conversion, so the answer reflects the file as it
    // is at that moment.
    if (!QFile::exists(work)) {
        ShowInfo(QStringLiteral("您没有进行过录音！"));
        return;
    }
    bool ok = false;
    TSaveFailure failure{name, QString()};
    if (FVideo) {
        // A hidden sentence player only for its converter.
        auto* converter = new TPiboAudioPlay(this);
        converter->hide();
        try {
            // An exception counts as a failed save, so the temporary converter is still deleted
            // and the user gets the failure message.
            ok = converter->WavToMp3(work, name, &failure);
        } catch (...) {
            ok = false;
        }
        delete converter;
    } else {
        ok = FAudioPlayer->WavToMp3(work, name, &failure);
    }
    ShowInfo(ok ? QStringLiteral("保存录音文件成功！") : SaveFailureText(QStringLiteral("保存录音文件失败！"), failure));
}

bool TSpeakScreen::RecordingLook() const
{
    // isHidden tells whether the button itself was hidden, so the answer holds even while the
    // whole screen is not on view; isVisible would be false then for both buttons.
    return psbNoRecord->isHidden();
}
