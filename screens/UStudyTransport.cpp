/*
 * Builds the transport bar and turns its clicks, the hot keys and the player's events into calls
 * on one TTransportPlayer, behind which an adapter hides the audio or the video player. Clicks run
 * under RunGuarded, act on the player and, where the options ask for it, end in RefreshButtons,
 * which works out the enabling afresh from the player's state. The range loop lives in the seek
 * bar's marks and LoopStartIndex: psbAgainClick sets them, Progress jumps by them and ResetForFile
 * clears them. A screen calls SetPlayer before ResetForFile, and LayoutBar whenever the bar's
 * width changes.
 */
#include "UStudyTransport.h"

#include "UDataOperaterFun.h"
#include "UFrmShowInfo.h"
#include "UPiboAudioPlay.h"
#include "UPiboComponent.h"
#include "UPiboVideoClass.h"

#include <QtCore/QCoreApplication>
#include <QtWidgets/QSplitter>

#include <exception>

void FillBackground(QWidget* widget, std::uint32_t color)
{
    // Without this flag Qt leaves a plain child widget unpainted and the palette's Window colour
    // would not show.
    widget->setAutoFillBackground(true);
    QPalette palette = widget->palette();
    FixSkinColors(palette, QPalette::Window, ToQColor(color));
    widget->setPalette(palette);
}

void FillSplitterHandles(QSplitter* splitter, std::uint32_t color)
{
    // Covers the handles that exist now; a widget added to the splitter later brings a handle that
    // needs another call.
    for (int i = 0; i < splitter->count(); ++i)
        FillBackground(splitter->handle(i), color);
}

void RunGuarded(const std::function<void()>& action)
{
    try {
        action();
    } catch (const std::exception& e) {
        // The message is read as UTF-8, so text thrown from here on down has to be encoded that
        // way to show correctly.
        ShowInfo(QString::fromUtf8(e.what()));
    } catch (...) {
        ShowInfo(QStringLiteral("Unknown error"));
    }
}

namespace {

// Forwards to the audio player without owning it: the TPiboAudioPlay must outlive this adapter,
// and destroying the adapter leaves the player alone. Times arrive as qint64 and are narrowed to
// int, which holds up to 2,147,483,647 ms, a little under 25 days.
class TAudioTransportPlayer : public TTransportPlayer {
public:
    explicit TAudioTransportPlayer(TPiboAudioPlay* player) : P(player) {}
    bool IsVideo() const override { return false; }
    bool Playing() const override { return P->IsPlaying(); }
    bool Paused() const override { return P->IsPaused(); }
    bool SelectMode() const override { return P->PlayType() == ptSelect; }
    bool AllMode() const override { return P->PlayType() == ptAll; }
    bool InFileOrder() const override { return P->PlayOrderType() == potOrder; }
    int Count() const override { return P->Count(); }
    int PlayQueueIndex() const override { return P->PlayQueueIndex(); }
    void SetPlayQueueIndex(int value) override { P->SetPlayQueueIndex(value); }
    int NextSelected(int from) const override { return P->NextSelected(from); }
    int IndexOfTime(qint64 ms) const override { return P->IndexOfTime(static_cast<int>(ms)); }
    qint64 TotalTime() const override { return P->TotalTime(); }
    int Volume() const override { return P->Volume(); }
    void SetVolume(int value) override { P->SetVolume(value); }
    void SetDisEnglish(bool value) override { P->SetDisEnglish(value); }
    void SetDisChina(bool value) override { P->SetDisChina(value); }
    void Play() override { P->PlayFrom(-1); }
    void Pause() override { P->Pause(); }
    void Resume() override { P->Resume(); }
    void Stop() override { P->Stop(); }
    // Put together from two calls: the queue index goes to 0 first, so that Play starts from there
    // and not from the entry that was current.
    void Restart() override
    {
        P->SetPlayQueueIndex(0);
        P->Play();
    }
    void GotoFirst() override { P->GotoFirst(); }
    void GotoLast() override { P->GotoLast(); }
    void GotoSentence(int index) override { P->GotoSentence(index); }
    void GotoTime(int index, qint64 ms) override { P->GotoTime(index, static_cast<int>(ms)); }
    QString FileName() const override { return P->FileName(); }
    void CloseMedia() override { P->CloseMedia(); }
    bool HasMedia() const override { return P->FileOpen(); }
    void LoadSubtitle(const QString& mediaPath, bool clearOnly) override
    {
        P->LoadLrc(mediaPath, clearOnly);
    }
    void Skip(qint64 deltaMs) override { P->Skip(static_cast<int>(deltaMs)); }

private:
    TPiboAudioPlay* P;
};

// The video counterpart, which does not own its player either. Playing and Paused compare one
// state value, so they are never both true, and times pass through as qint64 without narrowing.
class TVideoTransportPlayer : public TTransportPlayer {
public:
    explicit TVideoTransportPlayer(TPiboVideoClass* player) : P(player) {}
    bool IsVideo() const override { return true; }
    bool Playing() const override { return P->VideoPlayState() == vpsPlay; }
    bool Paused() const override { return P->VideoPlayState() == vpsPause; }
    bool SelectMode() const override { return P->VideoPlayType() == vptSelect; }
    bool AllMode() const override { return P->VideoPlayType() == vptAll; }
    // A constant, so with a video player AgainNeedsFileOrder never keeps the range loop button
    // disabled.
    bool InFileOrder() const override { return true; }
    int Count() const override { return P->Count(); }
    int PlayQueueIndex() const override { return P->PlayQueueIndex(); }
    void SetPlayQueueIndex(int value) override { P->SetPlayQueueIndex(value); }
    int NextSelected(int from) const override { return P->NextSelected(from); }
    int IndexOfTime(qint64 ms) const override { return P->IndexOfTime(ms); }
    qint64 TotalTime() const override { return P->TotalTime(); }
    int Volume() const override { return P->Volume(); }
    void SetVolume(int value) override { P->SetVolume(value); }
    void SetDisEnglish(bool value) override { P->SetDisEnglish(value); }
    void SetDisChina(bool value) override { P->SetDisChina(value); }
    void Play() override { P->Play(); }
    void Pause() override { P->Pause(); }
    void Resume() override { P->Resume(); }
    void Stop() override { P->Stop(); }
    void Restart() override { P->Restart(); }
    void GotoFirst() override { P->GotoFirst(); }
    void GotoLast() override { P->GotoLast(); }
    void GotoSentence(int index) override { P->GotoSentence(index); }
    void GotoTime(int index, qint64 ms) override { P->GotoTime(index, ms); }
    QString FileName() const override { return P->FileName(); }
    void CloseMedia() override { P->CloseMedia(); }
    // A video of which nothing can be played has no length.
    bool HasMedia() const override { return !P->FileName().isEmpty() && P->TotalTime() > 0; }
    void LoadSubtitle(const QString& mediaPath, bool clearOnly) override
    {
        P->LoadSrt(mediaPath, clearOnly);
    }
    void Skip(qint64 deltaMs) override { P->Skip(deltaMs); }

private:
    TPiboVideoClass* P;
};

constexpr TColor BarColor = 16775144;
const QString NothingToPlayText = QStringLiteral("请选择要播放的项！");

// The button belongs to its parent through Qt's object tree, so nobody deletes it by hand.
TPiboSpeedButton* MakeButton(QWidget* parent, const char* name, TPiboSpeedButtonType kind, const QString& hint)
{
    auto* button = new TPiboSpeedButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->SetPiboSpeedButtonType(kind);
    button->setToolTip(hint);
    return button;
}

}  // namespace

std::unique_ptr<TTransportPlayer> MakeTransportPlayer(TPiboAudioPlay* player)
{
    return std::make_unique<TAudioTransportPlayer>(player);
}

std::unique_ptr<TTransportPlayer> MakeTransportPlayer(TPiboVideoClass* player)
{
    return std::make_unique<TVideoTransportPlayer>(player);
}

// The bar is a child of parent and the controls are children of the bar, while this object is
// itself a child of parent; all go when parent goes. The click handlers capture this, so the
// object must live as long as its controls can be clicked.
TStudyTransport::TStudyTransport(QWidget* parent, const TTransportOptions& options)
    : QObject(parent), FOptions(options)
{
    panPlayTool = new QWidget(parent);
    panPlayTool->setObjectName(QStringLiteral("panPlayTool"));
    panPlayTool->setFixedHeight(BarHeight);
    FillBackground(panPlayTool, BarColor);

    psbPlay = MakeButton(panPlayTool, "psbPlay", psbtPlay, QStringLiteral("播放/暂停"));
    psbPause = MakeButton(panPlayTool, "psbPause", psbtPause, QStringLiteral("播放/暂停"));
    psbStop = MakeButton(panPlayTool, "psbStop", psbtStop, QStringLiteral("停止"));
    psbToStart = MakeButton(panPlayTool, "psbToStart", psbtStart, QStringLiteral("跳转到开头"));
    psbToEnd = MakeButton(panPlayTool, "psbToEnd", psbtEnd, QStringLiteral("跳转到结尾"));
    ppsbEnglish = MakeButton(panPlayTool, "ppsbEnglish", psbtEnglish, QStringLiteral("显示/屏蔽英文字幕"));
    ppsbChina = MakeButton(panPlayTool, "ppsbChina", psbtChina, QStringLiteral("显示/屏蔽中文字幕"));
    psbRestart = MakeButton(panPlayTool, "psbRestart", psbtReStart, QStringLiteral("重新播放"));
    psbAgain = options.HasAgain ? MakeButton(panPlayTool, "psbAgain", psbtAgain, QStringLiteral("区间循环播放")) : nullptr;
    piboProgress = new TPiboProgressBar(panPlayTool);
    piboProgress->setObjectName(QStringLiteral("piboProgress"));
    ppsbSound = MakeButton(panPlayTool, "ppsbSound", psbtSound, QStringLiteral("开/关声音"));
    PiboSoundVolume = new TPiboSoundVolume(panPlayTool);
    PiboSoundVolume->setObjectName(QStringLiteral("PiboSoundVolume"));
    PiboSoundVolume->setToolTip(QStringLiteral("调节声音大小"));
    // Play and pause share one place, so only one of them may be visible at a time; play is the
    // one shown at the start.
    psbPause->hide();

    // Left to right, each button centred in the bar's height.
    int x = 10;
    // Centres by height and moves x on: a button 25 high and 30 wide, placed at x = 10 with gap 4,
    // lands at y = (39 - 25) / 2 = 7 and leaves x = 44.
    const auto place = [&x](QWidget* w, int gap) {
        w->move(x, (BarHeight - w->height()) / 2);
        x += w->width() + gap;
    };
    place(psbPlay, 0);
    psbPause->move(psbPlay->pos());
    // The next button has to clear the wider of the two that share the place. With play 30 wide
    // and pause 32, x becomes 10 + 32 + 4 = 46; that is why the gap given for play above is 0.
    x = psbPlay->x() + std::max(psbPlay->width(), psbPause->width()) + 4;
    for (QWidget* w : {static_cast<QWidget*>(psbStop), static_cast<QWidget*>(psbToStart),
                       static_cast<QWidget*>(psbToEnd), static_cast<QWidget*>(ppsbEnglish),
                       static_cast<QWidget*>(ppsbChina), static_cast<QWidget*>(psbRestart)})
        place(w, 4);
    if (psbAgain)
        place(psbAgain, 4);
    x += 6;
    // The seek bar, the sound switch and the slider all start at the same x. Only their heights
    // are settled here; LayoutBar moves the last two to the right once the bar's width is known.
    piboProgress->move(x, (BarHeight - piboProgress->height()) / 2);
    ppsbSound->move(x, (BarHeight - ppsbSound->height()) / 2);
    PiboSoundVolume->move(x, (BarHeight - PiboSoundVolume->height()) / 2);

    // Wraps a member function as a guarded click handler. The null test lets psbAgain go through
    // the same list when the options leave it out.
    const auto bind = [this](TPiboSpeedButton* button, void (TStudyTransport::*handler)()) {
        if (button)
            button->OnClick = [this, handler] { RunGuarded([this, handler] { (this->*handler)(); }); };
    };
    bind(psbPlay, &TStudyTransport::psbPlayClick);
    bind(psbPause, &TStudyTransport::psbPauseClick);
    bind(psbStop, &TStudyTransport::psbStopClick);
    bind(psbToStart, &TStudyTransport::psbToStartClick);
    bind(psbToEnd, &TStudyTransport::psbToEndClick);
    bind(ppsbEnglish, &TStudyTransport::ppsbEnglishClick);
    bind(ppsbChina, &TStudyTransport::ppsbChinaClick);
    bind(psbRestart, &TStudyTransport::psbRestartClick);
    bind(psbAgain, &TStudyTransport::psbAgainClick);
    bind(ppsbSound, &TStudyTransport::ppsbSoundClick);
    piboProgress->OnClick = [this] { RunGuarded([this] { piboProgressClick(); }); };
    PiboSoundVolume->OnClick = [this] { RunGuarded([this] { PiboSoundVolumeClick(); }); };
}

TStudyTransport::~TStudyTransport() = default;

void TStudyTransport::SetPlayer(std::unique_ptr<TTransportPlayer> player)
{
    // Destroys the adapter held before, so a pointer taken from Player() earlier is no longer
    // valid.
    FPlayer = std::move(player);
}

void TStudyTransport::LayoutBar()
{
    // The 20 covers the gaps: 10 before the sound switch, 5 before the slider and 5 at the right
    // edge. In a bar 800 wide, with the seek bar at 300, a switch of 25 and a slider of 100, the
    // seek bar gets 355, the switch goes to 665, the slider to 695, and it ends at 795.
    const int width = panPlayTool->width() - piboProgress->Left() - ppsbSound->width() - PiboSoundVolume->Width() - 20;
    // A bar too narrow for its controls gives a negative number here, which is cut to 0.
    piboProgress->SetWidth(std::max(0, width));
    ppsbSound->move(piboProgress->Left() + piboProgress->Width() + 10, ppsbSound->y());
    PiboSoundVolume->SetLeft(ppsbSound->x() + ppsbSound->width() + 5);
    // The thumb follows the new width.
    piboProgress->SetPosition(piboProgress->Position());
}

void TStudyTransport::ResetForFile()
{
    // The marks go before the player is looked at, so a loop of the old file is dropped even when
    // there is no player.
    piboProgress->SetMarked(false);
    piboProgress->SetStartMark(-1);
    piboProgress->SetEndMark(-1);
    LoopStartIndex = -1;
    if (!FPlayer)
        return;
    // The range comes before the position, so that the position is set against the new file's
    // length and not the old one's.
    piboProgress->SetMax(static_cast<int>(FPlayer->TotalTime()));
    piboProgress->SetPosition(0);
    PiboSoundVolume->SetPosition(FPlayer->Volume());
}

// Derives the enabling from the player each time instead of tracking changes, so it can be called
// at any moment, also without a player. The order matters: the general rules first, then the
// screen's OnRefresh, and the range lock last so that it has the final word.
void TStudyTransport::RefreshButtons()
{
    const bool active = FPlayer && FPlayer->Active();
    // A button that cannot be used keeps the focus at its place, where
    // Space does nothing.
    ShowPlayOrPause(psbPlay, psbPause, active);
    SetEnabledKeepingFocus(psbStop, active);
    SetEnabledKeepingFocus(psbToStart, active);
    SetEnabledKeepingFocus(psbToEnd, active);
    if (psbAgain)
        SetEnabledKeepingFocus(psbAgain,
                               active && (!FOptions.AgainNeedsFileOrder || (FPlayer && FPlayer->InFileOrder())));
    // Also lifts a range lock for the moment; the test at the end puts it back if the range is
    // still closed.
    psbRestart->setEnabled(true);
    if (FOptions.SetsIsPlaying)
        SystemPara.IsPlaying = FPlayer && FPlayer->Playing();
    if (OnRefresh)
        OnRefresh();
    // Locks again only while the range loop button is usable. Once the player is neither playing
    // nor paused that button is disabled, so the lock falls away and restart stays available.
    if (psbAgain && psbAgain->isEnabled() && piboProgress->Marked() && piboProgress->EndMark() >= 0)
        LockTransport(true);
}

void TStudyTransport::LockTransport(bool on)
{
    for (QWidget* w : {static_cast<QWidget*>(psbStop), static_cast<QWidget*>(psbToStart),
                       static_cast<QWidget*>(psbToEnd), static_cast<QWidget*>(psbRestart)})
        SetEnabledKeepingFocus(w, !on);
}

bool TStudyTransport::RangeLocked() const
{
    // Restart's enabled state serves as the lock flag, so anything else that disables restart, a
    // disabled ancestor included, reads as locked too.
    return !psbRestart->isEnabled();
}

// True means the caller must stop. A missing player is refused silently; the message appears only
// in select mode, and only if the screen has set NothingToPlay and it answers true.
bool TStudyTransport::RefuseNothingToPlay()
{
    if (!FPlayer)
        return true;
    if (FPlayer->SelectMode() && NothingToPlay && NothingToPlay()) {
        ShowInfo(NothingToPlayText);
        return true;
    }
    return false;
}

void TStudyTransport::AfterAction()
{
    if (FOptions.RefreshAfterActions)
        RefreshButtons();
}

void TStudyTransport::psbPlayClick()
{
    if (RefuseNothingToPlay())
        return;
    // A paused player goes on where it was; the choice of a sentence below is for a fresh start
    // only.
    if (FPlayer->Paused()) {
        FPlayer->Resume();
    } else {
        if (FPlayer->SelectMode()) {
            // Looks for a selected sentence from the current index on, and if that gives -1 begins
            // again at 0. With only sentence 2 selected and the queue at 7, the first search finds
            // nothing and the second gives 2.
            int index = FPlayer->NextSelected(FPlayer->PlayQueueIndex());
            if (index == -1)
                index = FPlayer->NextSelected(0);
            FPlayer->SetPlayQueueIndex(index);
        }
        FPlayer->Play();
    }
    AfterAction();
}

void TStudyTransport::psbPauseClick()
{
    if (!FPlayer)
        return;
    // The pause button works both ways, and its picture tells what the next click does: the play
    // picture while paused, the pause picture while playing.
    if (FPlayer->Paused()) {
        FPlayer->Resume();
        psbPause->SetPiboSpeedButtonType(psbtPause);
    } else {
        FPlayer->Pause();
        psbPause->SetPiboSpeedButtonType(psbtPlay);
    }
    AfterAction();
}

void TStudyTransport::psbStopClick()
{
    if (!FPlayer)
        return;
    FPlayer->Stop();
    // Stopping may happen while paused, when the button carries the play picture; it is put back
    // for the next playback.
    psbPause->SetPiboSpeedButtonType(psbtPause);
    if (OnStopped)
        OnStopped();
    AfterAction();
}

void TStudyTransport::psbToStartClick()
{
    if (!FPlayer)
        return;
    FPlayer->GotoFirst();
    if (FOptions.ToStartResetsPauseKind)
        psbPause->SetPiboSpeedButtonType(psbtPause);
    AfterAction();
}

void TStudyTransport::psbToEndClick()
{
    if (!FPlayer)
        return;
    FPlayer->GotoLast();
    AfterAction();
}

void TStudyTransport::psbRestartClick()
{
    if (!FPlayer)
        return;
    // Leaves before the refusal test, so RestartRefuses has no effect when RestartPicksSelected is
    // off.
    if (!FOptions.RestartPicksSelected) {
        FPlayer->Restart();
        AfterAction();
        return;
    }
    if (FOptions.RestartRefuses && FPlayer->SelectMode() && NothingToPlay && NothingToPlay()) {
        if (ShowRestartRefusal)
            ShowRestartRefusal(NothingToPlayText);
        else
            ShowInfo(NothingToPlayText);
        return;
    }
    // In select mode the first selected sentence is taken, in the other modes entry 0, whatever
    // was current before.
    FPlayer->SetPlayQueueIndex(FPlayer->SelectMode() ? FPlayer->NextSelected(0) : 0);
    FPlayer->Play();
    AfterAction();
}

// Steps through three states, told apart by the marks alone, where -1 means not set. A click at
// 12000 sets the start, one at 18000 sets the end and locks the transport, and a third clears both
// and unlocks it.
void TStudyTransport::psbAgainClick()
{
    if (!FPlayer || !psbAgain)
        return;
    if (piboProgress->StartMark() < 0) {
        piboProgress->SetStartMark(piboProgress->Position());
        LoopStartIndex = FPlayer->IndexOfTime(piboProgress->Position());
        // No sentence holds this time, so Progress would have no index to jump to; the start mark
        // is taken back and the next click tries again.
        if (LoopStartIndex < 0)
            piboProgress->SetStartMark(-1);
        else
            piboProgress->SetMarked(true);
    } else if (piboProgress->EndMark() < 0) {
        piboProgress->SetEndMark(piboProgress->Position());
        LockTransport(true);
    } else {
        // LoopStartIndex keeps its old value, which does no harm: Progress reads it only while an
        // end mark is set, and the next start mark overwrites it.
        piboProgress->SetStartMark(-1);
        piboProgress->SetEndMark(-1);
        piboProgress->SetMarked(false);
        LockTransport(false);
    }
}

void TStudyTransport::ppsbEnglishClick()
{
    ppsbEnglish->SetButtonEnabled(!ppsbEnglish->ButtonEnabled());
    // The switch has already been turned, so the player receives the new state; without a player
    // the button and OnSubtitlesChanged still work.
    if (FPlayer)
        FPlayer->SetDisEnglish(ppsbEnglish->ButtonEnabled());
    if (OnSubtitlesChanged)
        OnSubtitlesChanged();
}

void TStudyTransport::ppsbChinaClick()
{
    ppsbChina->SetButtonEnabled(!ppsbChina->ButtonEnabled());
    if (FPlayer)
        FPlayer->SetDisChina(ppsbChina->ButtonEnabled());
    if (OnSubtitlesChanged)
        OnSubtitlesChanged();
}

void ToggleSound(TTransportPlayer* player, TPiboSpeedButton* sound, TPiboSoundVolume* volume)
{
    sound->SetButtonEnabled(!sound->ButtonEnabled());
    // The slider is not moved when the sound goes off, so it remembers the level: at 60, switching
    // off sends 0 and switching on sends 60 again.
    if (player)
        player->SetVolume(sound->ButtonEnabled() ? volume->Position() : 0);
}

void ApplyVolume(TTransportPlayer* player, TPiboSoundVolume* volume)
{
    if (player)
        player->SetVolume(volume->Position());
}

void SeekToBar(TTransportPlayer* player, TPiboProgressBar* bar, bool& followProgress)
{
    if (!player)
        return;
    // Off before the jump, because progress events it sets off would otherwise move the bar away
    // from the clicked time. The position is copied first for the same reason: lookup and jump use
    // one value.
    followProgress = false;
    const int position = bar->Position();
    const int index = player->IndexOfTime(position);
    try {
        if (index >= 0)
            player->GotoTime(index, position);
    } catch (...) {
        // Without this a failed jump would leave the flag off and the seek bar would stop
        // following the playback.
        followProgress = true;
        throw;
    }
    followProgress = true;
}

void TStudyTransport::ppsbSoundClick()
{
    ToggleSound(FPlayer.get(), ppsbSound, PiboSoundVolume);
}

void TStudyTransport::PiboSoundVolumeClick()
{
    ApplyVolume(FPlayer.get(), PiboSoundVolume);
}

void TStudyTransport::piboProgressClick()
{
    SeekToBar(FPlayer.get(), piboProgress, FollowProgress);
}

// Moves the seek bar and closes the range loop. With marks at 12000 and 18000, a playTime of 18050
// passes the end mark and sends the player back to 12000 in sentence LoopStartIndex; 17990 only
// moves the bar. While SeekToBar holds FollowProgress off, both parts are skipped.
void TStudyTransport::Progress(qint64 playTime)
{
    if (!FollowProgress)
        return;
    piboProgress->SetPosition(static_cast<int>(playTime));
    if (FPlayer && piboProgress->Marked() && piboProgress->EndMark() >= 0
        && piboProgress->Position() >= piboProgress->EndMark()) {
        FPlayer->GotoTime(LoopStartIndex, piboProgress->StartMark());
        // The range loop: what the jump set off (the player's new position,
        // the repaints) is handled before playing on. Nothing of this object
        // is used afterwards: a handler may free the screen.
        QCoreApplication::processEvents();
    }
}

void TStudyTransport::PlayOver()
{
    // Comes before the rewind, so the OnRefresh run from here still sees the queue index at which
    // playing ended.
    RefreshButtons();
    if (FPlayer && FOptions.PlayOverRewinds) {
        // When all sentences play, the rewind goes to entry 0; otherwise to the first selected
        // one, so with 3 and 5 selected it goes to 3.
        int index = FPlayer->AllMode() ? 0 : FPlayer->NextSelected(0);
        // With nothing selected any more the first sentence stays current.
        if (index < 0)
            index = 0;
        FPlayer->GotoSentence(index);
        FPlayer->SetPlayQueueIndex(index);
    }
    if (OnPlayOverDone)
        OnPlayOverDone();
}

void TStudyTransport::StateChange()
{
    RefreshButtons();
}

void TStudyTransport::HandleHotKey(qint32 id)
{
    // Id 0 is turned away before the comparisons, so a hot key field in SystemPara that holds 0
    // can match nothing.
    if (!FPlayer || id == 0)
        return;
    const int count = FPlayer->Count();
    const int index = FPlayer->PlayQueueIndex();
    if (id == SystemPara.HotKeyF8) {
        // Active covers paused as well, so F8 on a paused player goes through psbPauseClick, which
        // resumes and puts the button's picture right.
        if (FPlayer->Active())
            psbPauseClick();
        else
            psbPlayClick();
    } else if (id == SystemPara.HotKeyF9) {
        if (index >= 0)
            FPlayer->GotoSentence(index);
    } else if (id == SystemPara.HotKeyAltZ) {
        // With 5 sentences, index 3 goes to 2 and index 0 wraps to 4; an index of -1, no current
        // entry, goes to 4 too.
        FPlayer->GotoSentence(index <= 0 ? count - 1 : index - 1);
    } else if (id == SystemPara.HotKeyAltX) {
        // The mirror case: with 5 sentences, index 4 wraps to 0, and an index of -1 gives 0, the
        // first sentence.
        FPlayer->GotoSentence(index >= count - 1 ? 0 : index + 1);
    }
}
