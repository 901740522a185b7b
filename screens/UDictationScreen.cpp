/*
 * Builds and runs what the dictation screens share: the player strip, the transport bar, the
 * bottom bar and the exchange of answer files. The constructor makes everything but the player and
 * the bottom bar; the derived screen adds its content, calls AddBottomBar, and later CreatePlayer,
 * after which FVideo tells which of the two player pointers is set. Player events go to the
 * transport, and the sentences are read back from the player. Reading sentences works without a
 * player, but opening, stopping and selecting need one. An import replaces the answers only after
 * its lesson has been opened.
 */
#include "UDictationScreen.h"

#include "OffWindowThread.h"

#include "ProgramFolder.h"
#include "UDataOperaterFun.h"
#include "UDictationCheck.h"
#include "UDictationFiles.h"
#include "UFileFailure.h"
#include "UFrmShowInfo.h"
#include "UFrmShowQuestionInfo.h"
#include "UPiboAudioPlay.h"
#include "UPiboComponent.h"
#include "UPiboVideoClass.h"
#include "WholeFile.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTimer>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QSplitter>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

namespace {

constexpr TColor SplitterColor = 13140493;
constexpr TColor ToolColor = 16775144;
constexpr int BottomHeight = 36;

// The handle of the splitter under the player: a drag moves it only while
// its splitter's OnCanResize agrees, asked at every step of the drag.
class TGuardedSplitterHandle : public QSplitterHandle {
public:
    TGuardedSplitterHandle(Qt::Orientation orientation, QSplitter* parent,
                           const std::function<bool()>* canResize)
        : QSplitterHandle(orientation, parent), FCanResize(canResize)
    {
    }

protected:
    // The base handler does the moving, so leaving it out holds the splitter still for this step
    // while the drag itself goes on; the next mouse move asks again. An empty OnCanResize allows
    // every move.
    void mouseMoveEvent(QMouseEvent* event) override
    {
        bool allowed = true;
        RunGuarded([this, &allowed] { allowed = !*FCanResize || (*FCanResize)(); });
        if (allowed)
            QSplitterHandle::mouseMoveEvent(event);
    }

private:
    // Points at the splitter's own OnCanResize member instead of holding a copy, so a function
    // assigned after the handle was made is still the one asked.
    const std::function<bool()>* FCanResize;
};

class TGuardedSplitter : public QSplitter {
public:
    explicit TGuardedSplitter(QWidget* parent) : QSplitter(Qt::Vertical, parent) {}
    std::function<bool()> OnCanResize;

protected:
    // QSplitter calls this as widgets are added to it, not in its constructor, so the override is
    // already in effect for the first handle.
    QSplitterHandle* createHandle() override { return new TGuardedSplitterHandle(orientation(), this, &OnCanResize); }
};

QToolButton* FlatButton(QWidget* parent, const QString& caption)
{
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setText(caption);
    return button;
}

} // namespace

// Fills FLayout with the transport bar only. The derived constructor adds its content next and
// then the bottom bar, so the order of those calls is the order on the screen.
TDictationScreen::TDictationScreen(QWidget* parent, bool video, bool splitterStrip, const QString& ext,
                                   TTransportOptions options)
    : TStudyForm(parent), FVideo(video), FExt(ext)
{
    SetBorderless();
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto* top = new QWidget(this);
    FillBackground(top, clBlack);
    auto* topLayout = new QVBoxLayout(top);
    topLayout->setContentsMargins(0, video ? 5 : 0, 0, 0);
    panContain = new QWidget(top);
    panContain->setObjectName(QStringLiteral("panContain"));
    FillBackground(panContain, clBlack);
    // The player is not in a layout; eventFilter passes each resize of panContain on to it.
    panContain->installEventFilter(this);
    topLayout->addWidget(panContain);
    auto* work = new QWidget(this);
    FLayout = new QVBoxLayout(work);
    FLayout->setContentsMargins(0, 0, 0, 0);
    FLayout->setSpacing(0);
    const int topHeight = video ? 223 : 151;
    if (splitterStrip) {
        auto* splitter = new TGuardedSplitter(this);
        splitter->OnCanResize = [this] { return SplitterCanResize(); };
        Splitter = splitter;
        Splitter->setObjectName(QStringLiteral("Splitter"));
        Splitter->setHandleWidth(1);
        Splitter->setOpaqueResize(true);
        Splitter->setChildrenCollapsible(false);
        // An explicit minimum takes the place of the one the layout would ask for, so the strip
        // can be dragged down to a single pixel. As the children are not collapsible, it cannot be
        // dragged to nothing.
        top->setMinimumHeight(1);
        Splitter->addWidget(top);
        Splitter->addWidget(work);
        FillSplitterHandles(Splitter, SplitterColor);
        // When the window grows, the work area takes the extra height and the player strip keeps
        // its own.
        Splitter->setStretchFactor(0, 0);
        Splitter->setStretchFactor(1, 1);
        Splitter->setSizes({topHeight, 10000});
        outer->addWidget(Splitter);
        connect(Splitter, &QSplitter::splitterMoved, this, [this] { RunGuarded([this] { SplitterMoved(); }); });
    } else {
        top->setFixedHeight(topHeight);
        outer->addWidget(top);
        outer->addWidget(work, 1);
    }
    // Restart plays whether rows are ticked or not: the sentence the screen
    // itself played is selected without a tick.
    options.RestartRefuses = false;
    // Applied after the caller's options, so a video screen gets these values whatever the derived
    // class asked for; an audio screen keeps the caller's.
    if (video) {
        options.RefreshAfterActions = false;
        options.SetsIsPlaying = false;
        options.AgainNeedsFileOrder = false;
        options.RestartPicksSelected = false;
        options.PlayOverRewinds = false;
    }
    FTransport = new TStudyTransport(this, options);
    FillBackground(FTransport->panPlayTool, ToolColor);
    FLayout->addWidget(FTransport->panPlayTool);

    Timer = new QTimer(this);
    Timer->setInterval(1000);
    connect(Timer, &QTimer::timeout, this, [this] { RunGuarded([this] { TimerTimer(); }); });
    // The clock starts with the screen, not with the playing. TimerTimer writes to labTime, which
    // exists only after AddBottomBar, so the derived constructor has to call that before the event
    // loop can deliver the first tick.
    Timer->start();
    // For ".pps" this gives "*.pps|*.pps", the same text on both sides of the bar.
    const QString filter = QLatin1Char('*') + ext + QStringLiteral("|*") + ext;
    SaveDialog.Filter = filter;
    OpenDialog.Filter = filter;
}

// The child widgets, the editor among them, are destroyed only after this body, so the spell
// checker goes while they still exist. The transport lets go of the player before it is deleted
// and is not left with a dangling pointer. Deleting a player also takes it out of panContain, so
// it is not deleted a second time as a child.
TDictationScreen::~TDictationScreen()
{
    Timer->stop();
    sscSpellCheck.reset();
    FTransport->SetPlayer(nullptr);
    delete FAudioPlayer;
    delete FVideoPlayer;
    FAudioPlayer = nullptr;
    FVideoPlayer = nullptr;
    // The flag belongs to the whole program. Left set by an audio screen closed while playing, it
    // would make SplitterCanResize refuse drags in the next one.
    if (!FVideo)
        SystemPara.IsPlaying = false;
    // A check item for every sentence of a long lesson: freed off the
    // window's thread.
    if (CheckRes.Items.size() >= LongListPieces)
        FreeOffWindowThread(std::move(CheckRes));
}

void TDictationScreen::AddBottomBar()
{
    auto* bottom = new QWidget(this);
    bottom->setFixedHeight(BottomHeight);
    auto* bar = new QHBoxLayout(bottom);
    bar->setContentsMargins(8, 0, 8, 0);
    PiboSpeedButton1 = new TPiboSpeedButton(bottom);
    PiboSpeedButton1->setObjectName(QStringLiteral("PiboSpeedButton1"));
    PiboSpeedButton1->SetPiboSpeedButtonType(pbstInfoButton);
    PiboSpeedButton1->SetCaption(QStringLiteral("完成提交"));
    PiboSpeedButton1->OnClick = [this] { RunGuarded([this] { PiboSpeedButton1Click(); }); };
    sbImport = FlatButton(bottom, QStringLiteral("导入"));
    sbImport->setObjectName(QStringLiteral("sbImport"));
    sbExport = FlatButton(bottom, QStringLiteral("导出"));
    sbExport->setObjectName(QStringLiteral("sbExport"));
    sbClear = FlatButton(bottom, QStringLiteral("清除"));
    sbClear->setObjectName(QStringLiteral("sbClear"));
    labTime = new QLabel(ClockStart, bottom);
    labTime->setObjectName(QStringLiteral("labTime"));
    bar->addWidget(PiboSpeedButton1);
    bar->addWidget(sbImport);
    bar->addWidget(sbExport);
    bar->addWidget(sbClear);
    bar->addStretch(1);
    bar->addWidget(new QLabel(QStringLiteral("计时："), bottom));
    bar->addWidget(labTime);
    FLayout->addWidget(bottom);
    connect(sbImport, &QToolButton::clicked, this, [this] { RunGuarded([this] { sbImportClick(); }); });
    connect(sbExport, &QToolButton::clicked, this, [this] { RunGuarded([this] { sbExportClick(); }); });
    connect(sbClear, &QToolButton::clicked, this, [this] { RunGuarded([this] { sbClearClick(); }); });
}

void TDictationScreen::ChainTabOrder(const QList<QWidget*>& content)
{
    // The grid is made only when the screen shows, so the order is set once
    // everything exists: the transport bar (its buttons, the seek bar, the
    // sound button and the volume), the screen's own controls, then the
    // bottom bar.
    QList<QWidget*> chain;
    // A transport control that is null is passed over, and its neighbours are joined directly. The
    // content and the bottom buttons are added unchecked, so AddBottomBar must have run before.
    for (QWidget* w : std::initializer_list<QWidget*>{
             FTransport->psbPlay, FTransport->psbPause, FTransport->psbStop, FTransport->psbToStart,
             FTransport->psbToEnd, FTransport->ppsbEnglish, FTransport->ppsbChina, FTransport->psbRestart,
             FTransport->psbAgain, FTransport->piboProgress, FTransport->ppsbSound, FTransport->PiboSoundVolume})
        if (w)
            chain << w;
    chain << content;
    chain << PiboSpeedButton1 << sbImport << sbExport << sbClear;
    // Each call puts the second widget right behind the first, so the pairs have to be set from
    // front to back: for A, B, C first A-B, then B-C.
    for (qsizetype i = 1; i < chain.size(); ++i)
        QWidget::setTabOrder(chain[i - 1], chain[i]);
}

void TDictationScreen::resizeEvent(QResizeEvent* event)
{
    TForm::resizeEvent(event);
    RunGuarded([this] { FormResize(); });
}

// panContain already has its new size when the event arrives. The player takes that size first, so
// that panContainResize refreshes the oscilloscope at the right dimensions. The event is not
// consumed, and before CreatePlayer nothing is resized.
bool TDictationScreen::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == panContain && event->type() == QEvent::Resize)
        RunGuarded([this] {
            if (QWidget* player = FVideo ? static_cast<QWidget*>(FVideoPlayer) : FAudioPlayer)
                player->setGeometry(panContain->rect());
            panContainResize();
        });
    return TForm::eventFilter(watched, event);
}

bool TDictationScreen::SplitterCanResize() const
{
    return FVideo || !SystemPara.IsPlaying;
}

void TDictationScreen::SplitterMoved()
{
    FormResize();
}

void TDictationScreen::panContainResize()
{
    if (FAudioPlayer)
        FAudioPlayer->RefreshOscope();
}

// Call this once for each screen: a second call would overwrite the pointer and leave the earlier
// player sitting in panContain. An empty indexChange is allowed and drops the index events; the
// other events still reach the transport.
void TDictationScreen::CreatePlayer(std::function<void(int index)> indexChange)
{
    QWidget* player;
    // Captures indexChange by value because the player's callbacks outlive this call.
    const auto follow = [indexChange](int index) {
        if (indexChange)
            RunGuarded([indexChange, index] { indexChange(index); });
    };
    if (FVideo) {
        FVideoPlayer = new TPiboVideoClass(panContain);
        FTransport->SetPlayer(MakeTransportPlayer(FVideoPlayer));
        FVideoPlayer->OnVideoPlayIndexChange = [follow](QObject*, int index) { follow(index); };
        FVideoPlayer->OnVideoProgress = [this](QObject*, std::int64_t t) {
            RunGuarded([this, t] { FTransport->Progress(t); });
        };
        FVideoPlayer->OnPlayOver = [this](QObject*) { RunGuarded([this] { FTransport->PlayOver(); }); };
        FVideoPlayer->OnVideoStateChange = [this](QObject*) { RunGuarded([this] { FTransport->StateChange(); }); };
        player = FVideoPlayer;
    } else {
        FAudioPlayer = new TPiboAudioPlay(panContain);
        FAudioPlayer->SetHasOscope(true);
        FAudioPlayer->SetDownEnabled(false);
        FTransport->SetPlayer(MakeTransportPlayer(FAudioPlayer));
        FAudioPlayer->OnPlayIndexChange = [follow](QObject*, int index) { follow(index); };
        FAudioPlayer->OnPlayProgress = [this](QObject*, int t) { RunGuarded([this, t] { FTransport->Progress(t); }); };
        FAudioPlayer->OnPlayOver = [this](QObject*) { RunGuarded([this] { FTransport->PlayOver(); }); };
        // A failed playback ends in the same transport update as a video state change.
        FAudioPlayer->OnPlayFailed = [this](QObject*) { RunGuarded([this] { FTransport->StateChange(); }); };
        player = FAudioPlayer;
    }
    // Client-aligned by hand: the player takes panContain's new size before
    // panContainResize runs (a layout would resize it only afterwards).
    player->setGeometry(panContain->rect());
    // A child added to a parent that is already visible stays hidden until it is shown itself.
    player->show();
}

void TDictationScreen::OpenPlayerFile()
{
    if (FVideo) {
        FVideoPlayer->OpenWithSrt(FMediaFile);
    } else {
        FAudioPlayer->OpenWithLrc(FMediaFile);
    }
}

// Uses the name the player already holds, not FMediaFile, so the sentences belong to the media
// that is open even if SetMediaFile has been called since.
void TDictationScreen::ReloadSentences()
{
    if (FVideo)
        FVideoPlayer->LoadSrt(FVideoPlayer->FileName(), false);
    else
        FAudioPlayer->LoadLrc(FAudioPlayer->FileName(), false);
}

void TDictationScreen::StopPlayer()
{
    if (FVideo)
        FVideoPlayer->Stop();
    else if (FTransport->Player()->Active())
        FAudioPlayer->Stop();
}

void TDictationScreen::SetSelected(int index, bool value)
{
    if (FVideo)
        FVideoPlayer->SetSelected(index, value);
    else
        FAudioPlayer->SetSelected(index, value);
}

void TDictationScreen::OpenSpellLists()
{
    // Without the word lists the editor works as before, only without
    // underlining.
    FSpellListOpen = OpenDictationLists(*sscSpellCheck, ProgramFolder() + QStringLiteral("data/dict/"));
}

void TDictationScreen::HandleHotKey(qint32 id)
{
    RunGuarded([this, id] { FTransport->HandleHotKey(id); });
}

int TDictationScreen::SentenceCount() const
{
    if (FVideo)
        return FVideoPlayer ? FVideoPlayer->Count() : 0;
    return FAudioPlayer ? FAudioPlayer->Count() : 0;
}

// SentenceCount is 0 without a player, so the range check also keeps the null pointer from being
// used. With 3 sentences, indexes 0 to 2 give a line, and -1 or 3 gives an empty string.
QString TDictationScreen::EnglishOf(int index) const
{
    if (index < 0 || index >= SentenceCount())
        return QString();
    return FVideo ? FVideoPlayer->VideoLrcItems()[index].English : FAudioPlayer->AudioLrcItems()[index].English;
}

// The function captures the list by value, so the reader stays usable when the player loads
// another file or is deleted. Line does not check its argument: the caller keeps it between 0 and
// Count - 1. Without a player Count is 0.
TDictationScreen::TEnglishReader TDictationScreen::EnglishLinesReader() const
{
    if (FVideo) {
        const TVideoLrcItems items = FVideoPlayer ? FVideoPlayer->VideoLrcItems() : TVideoLrcItems();
        return {items.size(), [items](qsizetype i) { return items.at(i).English; }};
    }
    const TAudioLrcItems items = FAudioPlayer ? FAudioPlayer->AudioLrcItems() : TAudioLrcItems();
    return {items.size(), [items](qsizetype i) { return items.at(i).English; }};
}

QStringList TDictationScreen::EnglishLines() const
{
    QStringList lines;
    for (int i = 0; i < SentenceCount(); ++i)
        lines << EnglishOf(i);
    return lines;
}

QString TDictationScreen::PlayerFileName() const
{
    if (FVideo)
        return FVideoPlayer ? FVideoPlayer->FileName() : QString();
    return FAudioPlayer ? FAudioPlayer->FileName() : QString();
}

void TDictationScreen::TimerTimer()
{
    // The label's text is the clock's only state: each tick derives the next text from the one
    // shown, so setting the text is enough to reset the clock.
    labTime->setText(NextClockText(labTime->text()));
}

void TDictationScreen::sbExportClick()
{
    if (!SaveDialog.Execute(this))
        return;
    // The question is about the file really written, with its extension.
    const QString path = ForcedExtensionPath(SaveDialog.FileName, FExt);
    // With ".pps" as FExt, a chosen "unit1.txt" has become "unit1.pps" by now, a name the file
    // dialog was not given, so an existing file is looked for here. Answering no writes nothing.
    if (QFile::exists(path) && !ShowQuestionInfo(QStringLiteral("此文件已经存在，确定要覆盖？")))
        return;
    if (!ExportAnswers(path))
        ShowInfo(SaveFailureText(QStringLiteral("导出文件失败！"), path, LastWriteFailure().Text));
}

void TDictationScreen::sbImportClick()
{
    // Nothing is cleared before the file is known to be good: a cancelled or
    // refused import leaves the learner's answers as they are.
    if (!OpenDialog.Execute(this))
        return;
    ImportAnswers(OpenDialog.FileName);
}

// FMediaFile gets the playable path, which for a package lies in "temp/", not the source named in
// the answer file. It must be set before ReloadFile, which opens whatever FMediaFile holds. When
// the preparation fails, FMediaFile and the player are left alone.
bool TDictationScreen::OpenImportedMedia(const QString& source)
{
    QString play;
    if (!PrepareImportSource(source, FVideo, play))
        return false;
    SetMediaFile(play);
    ReloadFile();
    return true;
}

// Reading the file, checking its source and opening the lesson can each end the import with a
// message of its own, and the cheap checks come first. For example, an answer file whose first
// line names a ".wav" can be read by a video screen, but is refused at the second step, before
// anything is unpacked or the current lesson is stopped.
void TDictationScreen::ImportAnswers(const QString& path)
{
    QString source;
    QStringList lines;
    QString failure;
    if (!ReadDictationFile(path, source, lines, &failure)) {
        ShowInfo(failure.isEmpty() ? QStringLiteral("导入文件失败！") : failure);
        return;
    }
    const QString refusal = ImportSourceRefusal(source, FVideo);
    if (!refusal.isEmpty()) {
        ShowInfo(refusal);
        return;
    }
    if (!OpenImportedMedia(source)) {
        ShowInfo(ImportLoadFailure(FVideo));
        return;
    }
    // The file's lesson is open: now the old answers, clock and test go and
    // the file's answers come in.
    sbClearClick();
    // Has to follow the clearing, which would otherwise wipe the lines just brought in.
    RestoreAnswers(lines);
    ShowInfo(QStringLiteral("导入文件成功！"));
}
