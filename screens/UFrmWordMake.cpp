#include "UFrmWordMake.h"

#include "FileDialogs.h"
#include "ProgramFolder.h"
#include "ShortCuts.h"
#include "SubtitleText.h"
#include "UCommonFun.h"
#include "UDataOperaterFun.h"
#include "UFrmModel.h"
#include "UFrmSelectKeJianDir.h"
#include "UFrmShowInfo.h"
#include "UFrmShowQuestionInfo.h"
#include "UPiboAudioClass.h"
#include "UPiboAudioPlay.h"
#include "UPiboComponent.h"
#include "UPiboDataPack.h"
#include "UPrepareAudio.h"
#include "UStudyTransport.h"
#include "UWordMakeEditor.h"

#include "editing/RDEdit.h"
#include "styles/RDStyle.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtGui/QResizeEvent>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QTextEdit>

#include <algorithm>

namespace {

constexpr int MakeChinaHeight = 73;
constexpr int MakeTimeWidth = 80;

const QString AudioFilter = QStringLiteral("音频(*.wav,*.mp3)|*.wav;*.mp3|Wav(*.wav)|*.wav|Mp3(*.mp3)|*.mp3");
const QString AudioLrcFilter = QStringLiteral("音频字幕文件(*.lrc,*.plrc)|*.lrc;*.plrc");

}  // namespace

TFrmWordMake::TFrmWordMake(QWidget* parent) : TStudyForm(parent)
{
    setWindowTitle(QStringLiteral("字幕制作"));
    setMinimumSize(400, 300);

    panContain = new QWidget(this);
    panContain->setObjectName(QStringLiteral("panContain"));
    panContain->hide();

    BuildTools(this, this, QStringLiteral("00:00.00"), WordMakeToolActionsOf(this));
    labTimeSign = NewLabel(Panel3, QStringLiteral("时间标签"));
    labTimeSign->setObjectName(QStringLiteral("labTimeSign"));
    SetLabelFont(labTimeSign, WordMakeLabelFont(WordMakeTagColor));
    labTimeSign->move(10, WordMakeToolHeight - labTimeSign->height() - 6);
    labEnglishGridTitle = NewLabel(Panel3, QStringLiteral("英文"));
    labEnglishGridTitle->setObjectName(QStringLiteral("labEnglishGridTitle"));
    SetLabelFont(labEnglishGridTitle, WordMakeLabelFont(WordMakeTagColor));
    labEnglishGridTitle->move(MakeTimeWidth + 6, labTimeSign->y());

    panClient = new QWidget(this);
    panClient->setObjectName(QStringLiteral("panClient"));
    SetWidgetColor(panClient, WordMakeClientColor);
    panTime = new QWidget(panClient);
    panTime->setObjectName(QStringLiteral("panTime"));
    SetWidgetColor(panTime, WordMakeClientColor);
    pbIndex = new TPaintBox(panTime);
    pbIndex->setObjectName(QStringLiteral("pbIndex"));
    pbIndex->setAttribute(Qt::WA_OpaquePaintEvent);
    ediTimeStamp = new QLineEdit(panTime);
    ediTimeStamp->setObjectName(QStringLiteral("ediTimeStamp"));
    SetUpWordMakeTagBox(ediTimeStamp, 74, QStringLiteral("[00:00.00]"));

    BuildEditors(panClient, this);
    rdeEdit->OnDblClick = [this](QObject*) { RunGuarded([this] { rdeEditDblClick(); }); };

    // The line editor bound to the tags: one column, the caret line's tag
    // box disabled on line 0.
    FEditor = std::make_unique<TWordMakeEditor>(this, FTags, rdeEdit, rdeBuffer, ediChina, TWordMakeEditorOptions{});
    FEditor->AddColumn(pbIndex, ediTimeStamp, true);
    FEditor->OnCaretMoved = [this] { ediTimeStamp->setEnabled(CaretLine() != 0); };

    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    SetWidgetColor(Panel1, WordMakeBottomColor);
    ppsbAutoCut = MakeToolButton(Panel1, "ppsbAutoCut", pbstInfoButton, QString(), [this] { ppsbAutoCutClick(); });
    ppsbAutoCut->SetCaption(QStringLiteral("自动断句 "));
    ppsbLoadLrc = MakeToolButton(Panel1, "ppsbLoadLrc", pbstInfoButton, QString(), [this] { ppsbLoadLrcClick(); });
    ppsbLoadLrc->SetCaption(QStringLiteral("载入字幕"));
    ppsbClear = MakeToolButton(Panel1, "ppsbClear", pbstInfoButton, QString(), [this] { ppsbClearClick(); });
    ppsbClear->SetCaption(QStringLiteral("清空"));
    {
        int x = 12;
        for (TPiboSpeedButton* b : {ppsbAutoCut, ppsbLoadLrc, ppsbClear}) {
            b->resize(b->sizeHint());
            b->move(x, (WordMakeBottomHeight - b->height()) / 2);
            x += b->width() + 10;
        }
    }

    // FormCreate
    rdeEdit->SetSelectColor(WordMakeBandColor);
    rdeEdit->SetHasSelectColor(true);
}

TFrmWordMake::~TFrmWordMake()
{
    // The player first (its events point at us), then the editors before
    // their style sheets.
    if (FPlayer) {
        FPlayer->OnPlayProgress = nullptr;
        FPlayer->OnPlayOver = nullptr;
        FTransport.reset();
        delete FPlayer;
        FPlayer = nullptr;
        SystemPara.IsPlaying = false;
    }
    FEditor->Unbind();
    rdeEdit->OnDblClick = nullptr;
    delete rdeEdit;
    delete rdeBuffer;
    rdeEdit = nullptr;
    rdeBuffer = nullptr;
}

void TFrmWordMake::resizeEvent(QResizeEvent* event)
{
    TForm::resizeEvent(event);
    FormResize();
}

void TFrmWordMake::FormShow()
{
    FPlayer = new TPiboAudioPlay(panContain);
    FTransport = MakeTransportPlayer(FPlayer);
    FPlayer->setObjectName(QStringLiteral("Player"));
    FPlayer->setGeometry(0, 0, panContain->width(), panContain->height());
    FPlayer->SetDownEnabled(false);
    FPlayer->OnPlayIndexChange = [](QObject*, int) {};
    FPlayer->OnPlayProgress = [this](QObject*, int playTime) { RunGuarded([this, playTime] { PlayProgress(playTime); }); };
    FPlayer->OnPlayOver = [this](QObject*) { RunGuarded([this] { PlayOver(); }); };
    OpenMedia();
    RefreshButtons();
    FormResize();
}

void TFrmWordMake::FormResize()
{
    const int w = width();
    const int h = height();
    int y = 0;
    panPlayTool->setGeometry(0, y, w, WordMakePlayToolHeight);
    y += WordMakePlayToolHeight;
    Panel3->setGeometry(0, y, w, WordMakeToolHeight);
    y += WordMakeToolHeight;
    const int bottom = h - WordMakeBottomHeight - MakeChinaHeight;
    panClient->setGeometry(0, y, w, std::max(0, bottom - y));
    panChina->setGeometry(0, bottom, w, MakeChinaHeight);
    Panel1->setGeometry(0, h - WordMakeBottomHeight, w, WordMakeBottomHeight);
    panContain->setGeometry(0, 0, w, 25);

    panTime->setGeometry(0, 0, MakeTimeWidth, panClient->height());
    pbIndex->setGeometry(0, 0, MakeTimeWidth, panClient->height());
    rdeEdit->setGeometry(MakeTimeWidth, 0, std::max(0, w - MakeTimeWidth), panClient->height());
    rdeBuffer->setGeometry(rdeEdit->geometry());
    ediChina->setGeometry(10, 24, std::max(0, w - 20), MakeChinaHeight - 28);

    LayoutPlayTool();

    labKey->adjustSize();
    labTime->adjustSize();
    // The keys' hint right of the tool buttons, or under them where the
    // screen is too narrow for both in one row.
    const int keyLeft = w - labKey->width() - 80;
    const int buttonsRight = psbSave->x() + psbSave->width() + 10;
    labKey->move(std::max(keyLeft, 10), keyLeft >= buttonsRight ? 13 : 33);
    labTime->move(labKey->x() + labKey->width() + 10, labKey->y() + (labKey->height() - labTime->height()) / 2);
    if (FPlayer)
        FPlayer->RefreshOscope();
    rdeEdit->update();
    RefreshTags();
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

void TFrmWordMake::ReloadSubtitle()
{
    if (!FPlayer)
        return;
    StopPlayer();
    FPlayer->LoadLrc(FPlayer->FileName(), false);
    FillEditor();
    RefreshButtons();
}

void TFrmWordMake::OpenMedia()
{
    if (!FPlayer)
        return;
    // The same name again is a file written anew: it is read again.
    FPlayer->CloseMedia();
    FPlayer->SetFileName(FMediaFile);
    FPlayer->LoadLrc(FMediaFile, false);
    FillEditor();
    piboProgress->SetMax(FPlayer->TotalTime());
    piboProgress->SetPosition(0);
    PiboSoundVolume->SetPosition(FPlayer->Volume());
}

bool TFrmWordMake::OpenAudioFile(const QString& path)
{
    try {
        const QFileInfo source(path);
        const QString base = WordMakeBaseName(path);
        const QString temp = WordMakeTempFolder();
        QDir().mkpath(temp);
        const QString target = temp + base + QStringLiteral(".wav");
        // The player lets go of a WAV that is about to be made anew.
        if (FPlayer && QFileInfo(FPlayer->FileName()).absoluteFilePath() == QFileInfo(target).absoluteFilePath())
            FPlayer->CloseMedia();
        // The copy into "temp/" (none for a file already there), the MP3
        // decoded to its real end, the silence in front: a failure of any
        // step is a failed load.
        if (!PrepareAudioFile(path, target)) {
            ShowInfo(QStringLiteral("载入音频失败！"));
            return false;
        }
        const bool mp3 = source.suffix().compare(QLatin1String("mp3"), Qt::CaseInsensitive) == 0;
        const QString subtitle = ChangeFileExt(target, QStringLiteral(".plrc"));
        if (!QFileInfo::exists(subtitle) && ShowQuestionInfo(QStringLiteral("是否进行自动断句"))) {
            if (AutoCutSentences(target, subtitle, SystemPara.AudioCutPara) != AutoCutOk) {
                ShowInfo(QStringLiteral("自动断句失败！"));
                return false;
            }
        }
        if (!QFileInfo::exists(target))
            return false;
        // The maker takes the file up only now: a file not loaded leaves it
        // working on (and saving) the one it had.
        FMediaFile = target;
        FPackMedia = mp3 ? temp + source.fileName() : target;
        OpenMedia();
        return true;
    } catch (...) {
        ShowInfo(QStringLiteral("载入音频失败！"));
        return false;
    }
}

void TFrmWordMake::ppsbOpenClick()
{
    TOpenDialog dialog;
    dialog.Filter = AudioFilter;
    if (!dialog.Execute(this))
        return;
    if (dialog.FileName == SystemPara.FilePath) {
        ShowInfo(QStringLiteral("音频文件已经载入！"));
        return;
    }
    StopPlayer();
    if (OpenAudioFile(dialog.FileName))
        SystemPara.FilePath = dialog.FileName;
    RefreshButtons();
}

void TFrmWordMake::ppsbLoadLrcClick()
{
    TOpenDialog dialog;
    dialog.Filter = AudioLrcFilter;
    if (!dialog.Execute(this))
        return;
    const QString target = ChangeFileExt(FMediaFile, QStringLiteral(".plrc"));
    const QString chosen = dialog.FileName;
    if (QFileInfo(chosen).suffix() != QLatin1String("lrc")) {
        CopyFileReplacing(chosen, target);
    } else {
        // An ".lrc" from outside: its times move behind the 0.5 s of silence
        // in front of the sound, and the ".plrc" gives way to it.
        const QString lrc = ChangeFileExt(FMediaFile, QStringLiteral(".lrc"));
        if (CopyFileReplacing(chosen, lrc))
            ShiftLrcFile(lrc, 500);
        QFile::remove(target);
    }
    ReloadSubtitle();
    if (FPlayer && FPlayer->Count() == 1 && rdeEdit->GetItemTextW(0).trimmed().isEmpty())
        ShowInfo(QStringLiteral("载入的字幕为空，或载入的字幕格式不合法！"));
}

void TFrmWordMake::ppsbClearClick()
{
    if (!FPlayer)
        return;
    StopPlayer();
    FPlayer->LoadLrc(FMediaFile, true);
    FillEditor();
    RefreshButtons();
}

void TFrmWordMake::ppsbAutoCutClick()
{
    if (!ShowQuestionInfo(QStringLiteral("自动断句处理后，您当前的字幕信息将被清空，确定进行自动断句处理？")))
        return;
    const QString copy = WordMakeTempFolder() + QStringLiteral("PiboTempAutoCut.wav");
    int result = AutoCutFailed;
    if (CopyFileReplacing(FMediaFile, copy))
        result = AutoCutSentences(copy, ChangeFileExt(FMediaFile, QStringLiteral(".plrc")), SystemPara.AudioCutPara);
    QFile::remove(copy);
    if (result != AutoCutOk) {
        ShowInfo(QStringLiteral("自动断句处理失败！"));
        return;
    }
    ShowInfo(QStringLiteral("自动断句处理成功完成！"));
    ReloadSubtitle();
}

void TFrmWordMake::psbSaveClick()
{
    QString package;
    SelectKeJianDir(KeJianAudio, FLibraryTree, package);
    if (package.isEmpty())
        return;
    const bool existed = QFileInfo::exists(package);
    if (!MakePackage(package))
        return;
    if (!existed)
        AddKeJianFileNode(FLibraryTree, package, false);
    ShowInfo(QStringLiteral("课件文件制作成功！"));
}

bool TFrmWordMake::MakePackage(const QString& packagePath)
{
    for (int i = 0; i < FTags.Count(); ++i)
        if (!IsLrcTimeTag(FTags[i].StartTag)) {
            ShowInfo(QStringLiteral("第") + QString::number(i + 1) + QStringLiteral("行的时间标签格式不正确，请修正！"));
            GotoLine(i);
            return false;
        }
    TAudioLrcItems items;
    for (int i = 0; i < FTags.Count(); ++i) {
        TAudioLrcItem item;
        item.StartTime = WordMakeTagTime(FTags[i].StartTag);
        item.English = i < rdeEdit->GetItemCount() ? rdeEdit->GetItemTextW(i) : QString();
        item.China = FTags[i].China;
        items.append(item);
    }
    const QString temp = WordMakeTempFolder();
    const QString base = WordMakeBaseName(FMediaFile);
    const QString subtitle = temp + base + QStringLiteral(".plrc");
    if (!SavePlrcFile(items, subtitle)) {
        ShowSaveFailure(subtitle, FileFailureReason(subtitle, true));
        return false;
    }
    QString media = FPackMedia;
    if (media.isEmpty() || !QFileInfo::exists(media)) {
        media = temp + base + QStringLiteral(".mp3");
        if (!QFileInfo::exists(media))
            media = temp + base + QStringLiteral(".wav");
    }
    // The package is made aside under its own name (the archive's entry
    // takes it) and replaces the chosen file only when it is complete: a
    // failed save leaves an existing package as it was.
    const QString staging = temp + QStringLiteral("PiboTempSave/");
    QDir().mkpath(staging);
    const QString made = staging + QFileInfo(packagePath).fileName();
    QFile::remove(made);
    // A failure is told with the file it met and the system's reason; the
    // lines and tags stay in the window for another try.
    QString failedFile, reason;
    if (!JoinPackFile(subtitle, media, made))
        PackJoinFailure(subtitle, media, made, failedFile, reason);
    else if (!ZipInPlace(made))
        reason = FileFailureReason(failedFile = made, true);
    else if (!ReplaceWithFinishedFile(made, packagePath, &reason))
        failedFile = packagePath;
    QFile::remove(made);
    if (failedFile.isEmpty())
        return true;
    ShowSaveFailure(failedFile, reason);
    return false;
}

// ------------------------------------------------------------ the editor and the tags

void TFrmWordMake::FillEditor()
{
    FEditor->BeginFill();
    if (FPlayer)
        for (const TAudioLrcItem& item : FPlayer->AudioLrcItems()) {
            TWordMakeLine line = FTags.NewLine(QLatin1Char('[') + item.StartTime + QLatin1Char(']'));
            line.China = item.China;
            FEditor->AddFilledLine(std::move(line), item.English);
        }
    FEditor->EndFill();
}

// ------------------------------------------------------------ buttons

void TFrmWordMake::StopPlayer()
{
    if (FPlayer && (FPlayer->IsPlaying() || FPlayer->IsPaused())) {
        FPlayer->Stop();
        psbPause->SetPiboSpeedButtonType(psbtWorkPause);
    }
}

void TFrmWordMake::RefreshButtons()
{
    ShowPlayState(FPlayer && (FPlayer->IsPlaying() || FPlayer->IsPaused()));
    SystemPara.IsPlaying = FPlayer && FPlayer->IsPlaying() && !FPlayer->IsPaused();
}

void TFrmWordMake::psbPlayClick()
{
    if (!FPlayer)
        return;
    FAuditioning = false;
    FAuditionEnd = -1;
    if (FPlayer->IsPaused())
        FPlayer->Resume();
    else
        FPlayer->PlayFrom(-1);
    RefreshButtons();
}

void TFrmWordMake::psbPauseClick()
{
    if (!FPlayer)
        return;
    if (FPlayer->IsPaused()) {
        FPlayer->Resume();
        psbPause->SetPiboSpeedButtonType(psbtWorkPause);
    } else {
        FPlayer->Pause();
        psbPause->SetPiboSpeedButtonType(psbtWorkPlay);
    }
    RefreshButtons();
}

void TFrmWordMake::psbStopClick()
{
    if (!FPlayer)
        return;
    FPlayer->Stop();
    FPlayer->SetPlayQueueIndex(0);
    psbPause->SetPiboSpeedButtonType(psbtWorkPause);
    RefreshButtons();
}

void TFrmWordMake::psbQuickClick()
{
    if (!FPlayer)
        return;
    FPlayer->Skip(-100);
    RefreshButtons();
}

void TFrmWordMake::psbSlowClick()
{
    if (!FPlayer)
        return;
    FPlayer->Skip(100);
    RefreshButtons();
}

void TFrmWordMake::ppsbAddClick()
{
    const QString tag = QLatin1Char('[') + labTime->text() + QLatin1Char(']');
    ApplyEdit(FTags.AddLineAfter(CaretLine(), tag, EditorLines()));
}

void TFrmWordMake::ppsbEditClick()
{
    const int line = CaretLine();
    if (line < 0)
        return;
    const int next = FTags.Stamp(line, QLatin1Char('[') + labTime->text() + QLatin1Char(']'));
    if (next >= 0)
        GotoLine(next);
    RefreshTags();
}

void TFrmWordMake::ppsbDeleteClick()
{
    const int line = CaretLine();
    if (line <= 0 || line >= FTags.Count())
        return;
    FTags.DeleteLine(line);
    rdeEdit->DeleteItemRange(line, 1);
    rdeEdit->FormatDocument();
    if (line < rdeEdit->GetItemCount())
        GotoLine(line);
    else if (line - 1 >= 0)
        GotoLine(line - 1);
    rdeEdit->ClearUndoHistory();
    ShowLineChinese();
    RefreshTags();
}

// ------------------------------------------------------------ playing

void TFrmWordMake::PlayProgress(int playTime)
{
    if (!FFollowProgress)
        return;
    piboProgress->SetPosition(playTime);
    labTime->setText(MSecToLrcTime(playTime).left(8));
    if (FAuditioning && FAuditionEnd != -1 && playTime >= FAuditionEnd) {
        psbStopClick();
        FAuditioning = false;
        FAuditionEnd = -1;
    }
}

void TFrmWordMake::PlayOver()
{
    RefreshButtons();
    if (!FPlayer)
        return;
    FPlayer->GotoSentence(0);
    FPlayer->SetPlayQueueIndex(0);
}

void TFrmWordMake::rdeEditDblClick()
{
    ShowLineChinese();
    const int line = CaretLine();
    if (line < 0 || line >= FTags.Count() || !FPlayer)
        return;
    StopPlayer();
    RefreshButtons();
    const QString tag = FTags[line].StartTag;
    if (!IsLrcTimeTag(tag)) {
        ShowInfo(QStringLiteral("时间标签书写格式不合法，正确格式应该为“[00:00,00]”！"));
        return;
    }
    const int start = LrcTimeToMSec(WordMakeTagTime(tag));
    if (start >= FPlayer->TotalTime()) {
        ShowInfo(QStringLiteral("时间标签超出音频播放时间范围！"));
        return;
    }
    const int index = FPlayer->IndexOfTime(start);
    int end = -1;
    if (line + 1 < FTags.Count() && IsLrcTimeTag(FTags[line + 1].StartTag)) {
        end = LrcTimeToMSec(WordMakeTagTime(FTags[line + 1].StartTag));
        if (end > FPlayer->TotalTime())
            end = -1;
    }
    FAuditionEnd = end;
    FAuditioning = true;
    FPlayer->GotoTime(index, start);
    FPlayer->PlayFrom(start);
    RefreshButtons();
}

void TFrmWordMake::HandleHotKey(qint32 id)
{
    RunHotKey(id, FPlayer && (FPlayer->IsPlaying() || FPlayer->IsPaused()));
}
