/*
 * Runs the audio side of the maker: an audio file is prepared as a WAV in the temp folder,
 * optionally cut into sentences, and opened in a hidden player whose sentence list fills the line
 * editor. FMediaFile names that working WAV, the subtitle lies beside it under the same base name,
 * and FPackMedia remembers which sound goes into the package. The player is made in FormShow, not
 * in the constructor, so code that can run earlier has to allow for a null FPlayer. Its events
 * come back through PlayProgress and PlayOver, which share the audition's end with Audition.
 * Loading another file stops the player first, and a failed load ends in ShowNoMedia.
 */
#include "UFrmWordMake.h"

#include "FileDialogs.h"
#include "SubtitleText.h"
#include "UCommonFun.h"
#include "UDataOperaterFun.h"
#include "UFrmModel.h"
#include "UFrmShowInfo.h"
#include "UFrmShowQuestionInfo.h"
#include "UPiboAudioClass.h"
#include "UPiboAudioPlay.h"
#include "UPiboComponent.h"
#include "UPrepareAudio.h"
#include "UStudyTransport.h"
#include "WholeFile.h"

#include "editing/RDEdit.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>

#include <algorithm>

namespace {

constexpr int MakeChinaHeight = 73;
// Both the width of the tag column and the left edge of the line editor, so LayoutParts passes the
// same value to both.
constexpr int MakeTimeWidth = 80;

// Fills in the texts and paths only; the switches and the 100 ms skip step keep the defaults of
// TWordMakeMedia, which are the audio maker's rules.
TWordMakeMedia AudioMedia()
{
    TWordMakeMedia media;
    media.Kind = TWordMakeKind::Audio;
    media.MediaFilter = QStringLiteral("音频(*.wav,*.mp3)|*.wav;*.mp3|Wav(*.wav)|*.wav|Mp3(*.mp3)|*.mp3");
    media.SubtitleFilter = QStringLiteral("音频字幕文件(*.lrc,*.plrc)|*.lrc;*.plrc");
    media.SubtitleExt = QStringLiteral(".plrc");
    media.StagingFolder = QStringLiteral("PiboTempSave/");
    return media;
}

}  // namespace

TFrmWordMake::TFrmWordMake(QWidget* parent) : TFrmWordMakeBase(parent, AudioMedia())
{
    panContain = new QWidget(this);
    panContain->setObjectName(QStringLiteral("panContain"));
    panContain->hide();

    BuildTools(this, this, QStringLiteral("00:00.00"), WordMakeToolActionsOf(this));
    labTimeSign = MakeCaption("labTimeSign", QStringLiteral("时间标签"), 10);
    // Takes its y from the first caption so the two stand level, and starts at 80 + 6 = 86, six
    // pixels inside the editor's left edge.
    labEnglishGridTitle = MakeCaption("labEnglishGridTitle", QStringLiteral("英文"), MakeTimeWidth + 6, labTimeSign->y());

    MakeClient(this);
    MakeTagColumn("panTime", "pbIndex", "ediTimeStamp", 0, 74, panTime, pbIndex, ediTimeStamp);

    // The line editor bound to the tags: one column, the caret line's tag
    // box disabled on line 0.
    MakeLineEditor(this, TWordMakeEditorOptions{});
    // Columns can be added only after MakeLineEditor, which creates FEditor.
    FEditor->AddColumn(pbIndex, ediTimeStamp, true);
    FEditor->OnCaretMoved = [this] { ediTimeStamp->setEnabled(CaretLine() != 0); };

    MakeBottomBar(this);
    // Has to be added before FinishBottomBar, which sizes and places just the buttons that exist
    // by then; being first, it stands leftmost.
    ppsbAutoCut = AddBottomButton("ppsbAutoCut", QStringLiteral("自动断句 "), [this] { ppsbAutoCutClick(); });
    FinishBottomBar();
}

TFrmWordMake::~TFrmWordMake()
{
    // The player first (its events point at us); the editors go after.
    if (FPlayer) {
        // Deleting the player could still raise events, and their lambdas capture this form, so
        // they are taken off first.
        FPlayer->OnPlayProgress = nullptr;
        FPlayer->OnPlayOver = nullptr;
        FPlayer->OnPlayFailed = nullptr;
        // The transport was made around FPlayer and must go before the player it works on.
        FTransport.reset();
        delete FPlayer;
        FPlayer = nullptr;
        // SystemPara lives on after the form, so a flag left true would go on reporting a player
        // that is gone.
        SystemPara.IsPlaying = false;
    }
}

void TFrmWordMake::FormShow()
{
    // The player and its transport must both exist before OpenMedia below, which returns at once
    // without a transport. A media file set before the first show is therefore opened here.
    FPlayer = new TPiboAudioPlay(panContain);
    FTransport = MakeTransportPlayer(FPlayer);
    FPlayer->setObjectName(QStringLiteral("Player"));
    FPlayer->setGeometry(0, 0, panContain->width(), panContain->height());
    FPlayer->SetDownEnabled(false);
    FPlayer->OnPlayIndexChange = [](QObject*, int) {};
    FPlayer->OnPlayProgress = [this](QObject*, int playTime) { RunGuarded([this, playTime] { PlayProgress(playTime); }); };
    FPlayer->OnPlayOver = [this](QObject*) { RunGuarded([this] { PlayOver(); }); };
    // Only the buttons follow a failure; the player gives the message itself.
    FPlayer->OnPlayFailed = [this](QObject*) { RunGuarded([this] { RefreshButtons(); }); };
    OpenMedia();
    RefreshButtons();
    FormResize();
}

void TFrmWordMake::LayoutParts()
{
    const int w = width();
    panPlayTool->setGeometry(0, 0, w, WordMakePlayToolHeight);
    // Sets the size of panClient, which the tag column and LayoutEditors read below, so the bands
    // come first.
    LayoutBands(WordMakePlayToolHeight, w, height(), MakeChinaHeight);
    panContain->setGeometry(0, 0, w, 25);

    panTime->setGeometry(0, 0, MakeTimeWidth, panClient->height());
    pbIndex->setGeometry(0, 0, MakeTimeWidth, panClient->height());
    LayoutEditors(MakeTimeWidth, MakeChinaHeight);
    // A resize can arrive before the first show, when there is no player yet.
    if (FPlayer)
        FPlayer->RefreshOscope();
}

QPoint TFrmWordMake::KeyHintPlace() const
{
    // Right of the tool buttons, or under them where the screen is too
    // narrow for both in one row.
    const int keyLeft = width() - labKey->width() - 80;
    // With a window 800 wide and a hint of 200, keyLeft is 520; a save button ending at 500 gives
    // buttonsRight 510, so the hint sits at y 13. At a width of 700 keyLeft is 420 and the hint
    // drops to y 33. As x is never below 10, the base form never hides the hint here.
    const int buttonsRight = psbSave->x() + psbSave->width() + 10;
    return QPoint(std::max(keyLeft, 10), keyLeft >= buttonsRight ? 13 : 33);
}

// ------------------------------------------------------------ files

void TFrmWordMake::ReloadFile()
{
    StopPlayer();
    // The main window's lesson: its media part is found beside it.
    FPackMedia.clear();
    OpenMedia();
    RefreshButtons();
}

void TFrmWordMake::OpenPlayerFile()
{
    // No null test is needed: OpenMedia calls this only when FTransport is set, and FPlayer is set
    // before it and deleted after it.
    FPlayer->OpenWithLrc(FMediaFile, true);
}

// Turns a source file into the working WAV and opens it. Each failure before the player is reached
// shows a message and empties the maker, so false always means that no file is open any more, not
// that the former one stayed.
bool TFrmWordMake::OpenAudioFile(const QString& path)
{
    try {
        const QFileInfo source(path);
        const QString base = WordMakeBaseName(path);
        const QString temp = WordMakeTempFolder();
        QDir().mkpath(temp);
        const QString target = temp + base + QStringLiteral(".wav");
        // Two sources with the same base name share one target, so the player may still hold the
        // very file that is about to be written.
        LetGoOf(target);
        // The copy into "temp/" (none for a file already there), the MP3
        // decoded to its real end, the silence in front: a failure of any
        // step is a failed load, after which the maker has no file.
        if (!PrepareAudioFile(path, target)) {
            ShowInfo(QStringLiteral("载入音频失败！"));
            ShowNoMedia();
            return false;
        }
        const bool mp3 = source.suffix().compare(QLatin1String("mp3"), Qt::CaseInsensitive) == 0;
        const QString subtitle = ChangeFileExt(target, QStringLiteral(".plrc"));
        // The question comes only when no ".plrc" lies beside the WAV; one left from an earlier
        // opening is kept and used. Answering no is not a failure: the file opens without cutting.
        if (!QFileInfo::exists(subtitle) && ShowQuestionInfo(QStringLiteral("是否进行自动断句"))) {
            // Cuts the prepared WAV and not the source, so the sentence times already count the
            // silence in front.
            if (AutoCutSentences(target, subtitle, SystemPara.AudioCutPara) != AutoCutOk) {
                ShowInfo(QStringLiteral("自动断句失败！"));
                ShowNoMedia();
                return false;
            }
        }
        // The player says itself why a file it cannot open failed.
        if (!TakeUpMedia(target))
            return false;
        // Set last, because a failing TakeUpMedia clears it through ShowNoMedia. For "a.mp3" it is
        // the copy "a.mp3" in the temp folder, although the player works on "a.wav"; for a WAV
        // both are the same file.
        FPackMedia = mp3 ? temp + source.fileName() : target;
        return true;
    } catch (...) {
        ShowInfo(QStringLiteral("载入音频失败！"));
        ShowNoMedia();
        return false;
    }
}

void TFrmWordMake::ShowNoMedia()
{
    // The base form calls this override too, so after any failed load PackMedia cannot hand out
    // the sound of the lesson before.
    FPackMedia.clear();
    TFrmWordMakeBase::ShowNoMedia();
}

void TFrmWordMake::OpenChosenMedia(const QString& chosen)
{
    // SystemPara.FilePath holds the path as chosen, not the WAV in the temp folder. It is set only
    // after a successful load and cleared by ShowNoMedia, so a file that failed can be chosen
    // again at once.
    if (chosen == SystemPara.FilePath) {
        ShowInfo(QStringLiteral("音频文件已经载入！"));
        return;
    }
    StopPlayer();
    if (OpenAudioFile(chosen))
        SystemPara.FilePath = chosen;
    RefreshButtons();
}

// ReloadSubtitle afterwards looks the subtitle up by the media's name, so the chosen file has to
// end up beside the WAV under its base name. Called off the window's thread: no widget may be
// touched here.
void TFrmWordMake::TakeSubtitle(const QString& chosen)
{
    const QString target = ChangeFileExt(FMediaFile, QStringLiteral(".plrc"));
    if (QFileInfo(chosen).suffix() != QLatin1String("lrc")) {
        CopyWholeFile(chosen, target);
    } else {
        // An ".lrc" from outside: its times move behind the 0.5 s of silence
        // in front of the sound, and the ".plrc" gives way to it.
        const QString lrc = ChangeFileExt(FMediaFile, QStringLiteral(".lrc"));
        if (CopyWholeFile(chosen, lrc))
            ShiftLrcFile(lrc, 500);
        QFile::remove(target);
    }
}

void TFrmWordMake::ppsbAutoCutClick()
{
    if (!ShowQuestionInfo(QStringLiteral("自动断句处理后，您当前的字幕信息将被清空，确定进行自动断句处理？")))
        return;
    // The cutter works on a copy while the player keeps FMediaFile; only the resulting ".plrc" is
    // written under the media's own name.
    const QString copy = WordMakeTempFolder() + QStringLiteral("PiboTempAutoCut.wav");
    // Starts as failed, so a copy that cannot be made is reported like a failed cut.
    int result = AutoCutFailed;
    if (CopyWholeFile(FMediaFile, copy))
        result = AutoCutSentences(copy, ChangeFileExt(FMediaFile, QStringLiteral(".plrc")), SystemPara.AudioCutPara);
    QFile::remove(copy);
    if (result != AutoCutOk) {
        ShowInfo(QStringLiteral("自动断句处理失败！"));
        return;
    }
    ShowInfo(QStringLiteral("自动断句处理成功完成！"));
    // Only a successful cut reaches this; after a failure the lines in the editor stay as they
    // were.
    ReloadSubtitle();
}

bool TFrmWordMake::SaveSubtitle(const QString& path)
{
    return SavePlrcFile(SubtitleItems<TAudioLrcItems>(), path);
}

QString TFrmWordMake::PackMedia() const
{
    // FPackMedia is empty after ReloadFile, and its file may have gone meanwhile. Then the files
    // in the temp folder decide: an MP3 of the working file's base name comes before the WAV.
    if (!FPackMedia.isEmpty() && QFileInfo::exists(FPackMedia))
        return FPackMedia;
    const QString media = WordMakeTempFolder() + WordMakeBaseName(FMediaFile);
    return QFileInfo::exists(media + QStringLiteral(".mp3")) ? media + QStringLiteral(".mp3")
                                                             : media + QStringLiteral(".wav");
}

// ------------------------------------------------------------ the editor and the tags

void TFrmWordMake::FillEditor()
{
    // Without a player the editor is filled from an empty list.
    FillEditorWith(FPlayer ? FPlayer->AudioLrcItems() : TAudioLrcItems());
}

// ------------------------------------------------------------ buttons

void TFrmWordMake::StopPlayer()
{
    if (PlayerActive()) {
        FPlayer->Stop();
        // A player stopped while paused would otherwise leave the button in the look psbPauseClick
        // gave it for resuming.
        psbPause->SetPiboSpeedButtonType(psbtWorkPause);
    }
}

// ------------------------------------------------------------ playing

void TFrmWordMake::PlayProgress(int playTime)
{
    // Eight characters keep the form "00:00.00" the constructor starts with. The text matters
    // beyond display, since ShownTimeTag puts brackets round it to stamp a line. When FollowPlay
    // reports that it stopped an audition, its end is forgotten.
    if (FollowPlay(playTime, MSecToLrcTime(playTime).left(8)))
        FAuditionEnd = -1;
}

void TFrmWordMake::PlayOver()
{
    RefreshButtons();
    if (!FPlayer)
        return;
    // At the end of the sound both the sentence and the play queue go back to the first entry.
    FPlayer->GotoSentence(0);
    FPlayer->SetPlayQueueIndex(0);
}

// Plays from the line's own tag to the tag of the next line. The caller must pass a line that has
// an entry in FTags and have a player; rdeEditDblClick tests both.
void TFrmWordMake::Audition(int line)
{
    StopPlayer();
    RefreshButtons();
    const QString tag = FTags[line].StartTag;
    if (!IsLrcTimeTag(tag)) {
        ShowInfo(QStringLiteral("时间标签书写格式不合法，正确格式应该为“[00:00,00]”！"));
        return;
    }
    const int start = LrcTimeToMSec(WordMakeTagTime(tag));
    // A start exactly at the total time is refused too, as nothing is left to play there.
    if (start >= FPlayer->TotalTime()) {
        ShowInfo(QStringLiteral("时间标签超出音频播放时间范围！"));
        return;
    }
    const int index = FPlayer->IndexOfTime(start);
    int end = -1;
    // With this line at 5000 ms and the next at 8200 ms the audition ends at 8200. On the last
    // line, or when the next tag is malformed or lies past the end of the sound, end stays -1 and
    // it plays to the end.
    if (line + 1 < FTags.Count() && IsLrcTimeTag(FTags[line + 1].StartTag)) {
        end = LrcTimeToMSec(WordMakeTagTime(FTags[line + 1].StartTag));
        if (end > FPlayer->TotalTime())
            end = -1;
    }
    // Both fields are set before playing starts, because FollowPlay reads them at each progress
    // event.
    FAuditionEnd = end;
    FAuditioning = true;
    FPlayer->GotoTime(index, start);
    FPlayer->PlayFrom(start);
    RefreshButtons();
}
