#include "UFrmVWordMake.h"

#include "FileDialogs.h"
#include "ProgramFolder.h"
#include "ShortCuts.h"
#include "SubtitleText.h"
#include "UCommonFun.h"
#include "UDataOperaterFun.h"
#include "UFrmModel.h"
#include "UFrmSelectKeJianDir.h"
#include "UFrmShowInfo.h"
#include "UPiboComponent.h"
#include "UPiboDataPack.h"
#include "UPiboVideoClass.h"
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
#include <QtWidgets/QSplitter>
#include <QtWidgets/QTextEdit>

#include <algorithm>

namespace {

constexpr int VMakeVideoHeight = 147;
constexpr int VMakeChinaHeight = 94;
constexpr int VMakeColumnWidth = 110;

const QString VideoFilter =
    QStringLiteral("视频(*.avi,*.asf,*.wmv)|*.avi;*.asf;*.wmv|avi(*.avi)|*.avi|asf(*.asf)|*.asf|wmv(*.wmv)|*.wmv");
const QString VideoSrtFilter = QStringLiteral("视频字幕文件(*.srt,*.psrt)|*.srt;*.psrt");
const QString VEmptyTag = QStringLiteral("[00:00:00,000]");

bool VSameFile(const QString& a, const QString& b)
{
    const QFileInfo fa(a);
    const QFileInfo fb(b);
    return fa.exists() && fb.exists() && fa.canonicalFilePath() == fb.canonicalFilePath();
}

}  // namespace

TFrmVWordMake::TFrmVWordMake(QWidget* parent) : TStudyForm(parent)
{
    setWindowTitle(QStringLiteral("字幕制作"));
    setMinimumSize(400, 300);

    // The video area above a one-pixel splitter, the maker's parts below it.
    Splitter = new QSplitter(Qt::Vertical, this);
    Splitter->setObjectName(QStringLiteral("Splitter"));
    Splitter->setHandleWidth(1);
    Splitter->setChildrenCollapsible(false);
    Panel6 = new QWidget(Splitter);
    Panel6->setObjectName(QStringLiteral("Panel6"));
    SetWidgetColor(Panel6, clBlack);
    panLower = new QWidget(Splitter);
    panLower->setObjectName(QStringLiteral("panLower"));
    Splitter->addWidget(Panel6);
    Splitter->addWidget(panLower);
    Splitter->setStretchFactor(0, 0);
    Splitter->setStretchFactor(1, 1);
    connect(Splitter, &QSplitter::splitterMoved, this, [this] { FormResize(); });

    panContain = new QWidget(Panel6);
    panContain->setObjectName(QStringLiteral("panContain"));
    SetWidgetColor(panContain, clBlack);
    BuildTools(Panel6, panLower, QStringLiteral("00:00:00,000"), WordMakeToolActionsOf(this));
    labTimeSign1 = NewLabel(Panel3, QStringLiteral("开始时间标签"));
    labTimeSign1->setObjectName(QStringLiteral("labTimeSign1"));
    SetLabelFont(labTimeSign1, WordMakeLabelFont(WordMakeTagColor));
    labTimeSign1->move(10, WordMakeToolHeight - labTimeSign1->height() - 6);
    labTimeSign2 = NewLabel(Panel3, QStringLiteral("结束时间标签"));
    labTimeSign2->setObjectName(QStringLiteral("labTimeSign2"));
    SetLabelFont(labTimeSign2, WordMakeLabelFont(WordMakeTagColor));
    labTimeSign2->move(VMakeColumnWidth + 10, labTimeSign1->y());
    labEnglishGridTitle = NewLabel(Panel3, QStringLiteral("英文"));
    labEnglishGridTitle->setObjectName(QStringLiteral("labEnglishGridTitle"));
    SetLabelFont(labEnglishGridTitle, WordMakeLabelFont(WordMakeTagColor));
    labEnglishGridTitle->move(2 * VMakeColumnWidth + 6, labTimeSign1->y());

    panClient = new QWidget(panLower);
    panClient->setObjectName(QStringLiteral("panClient"));
    SetWidgetColor(panClient, WordMakeClientColor);
    const auto column = [this](const char* panelName, const char* boxName, const char* editName, int tag,
                               QWidget*& panel, TPaintBox*& box, QLineEdit*& edit) {
        panel = new QWidget(panClient);
        panel->setObjectName(QString::fromLatin1(panelName));
        SetWidgetColor(panel, WordMakeClientColor);
        box = new TPaintBox(panel);
        box->setObjectName(QString::fromLatin1(boxName));
        box->setAttribute(Qt::WA_OpaquePaintEvent);
        box->setProperty("Tag", tag);
        edit = new QLineEdit(panel);
        edit->setObjectName(QString::fromLatin1(editName));
        SetUpWordMakeTagBox(edit, 100, VEmptyTag);
    };
    column("Panel4", "pbStartTime", "ediStartTimeStamp", 1, Panel4, pbStartTime, ediStartTimeStamp);
    column("panTime", "pbEndTime", "ediEndTimeStamp", 2, panTime, pbEndTime, ediEndTimeStamp);

    BuildEditors(panClient, panLower);
    rdeEdit->OnDblClick = [this](QObject*) { RunGuarded([this] { rdeEditDblClick(); }); };

    // The line editor bound to the tags: the start and the end column.
    TWordMakeEditorOptions options;
    options.ClearChinaOnEverySplit = false;
    options.TagsBelowToEditorEnd = true;
    FEditor = std::make_unique<TWordMakeEditor>(this, FTags, rdeEdit, rdeBuffer, ediChina, options);
    FEditor->AddColumn(pbStartTime, ediStartTimeStamp, true);
    FEditor->AddColumn(pbEndTime, ediEndTimeStamp, false);

    Panel1 = new QWidget(panLower);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    SetWidgetColor(Panel1, WordMakeBottomColor);
    ppsbLoadLrc = MakeToolButton(Panel1, "ppsbLoadLrc", pbstInfoButton, QString(), [this] { ppsbLoadLrcClick(); });
    ppsbLoadLrc->SetCaption(QStringLiteral("载入字幕"));
    ppsbClear = MakeToolButton(Panel1, "ppsbClear", pbstInfoButton, QString(), [this] { ppsbClearClick(); });
    ppsbClear->SetCaption(QStringLiteral("清空"));
    {
        int x = 12;
        for (TPiboSpeedButton* b : {ppsbLoadLrc, ppsbClear}) {
            b->resize(b->sizeHint());
            b->move(x, (WordMakeBottomHeight - b->height()) / 2);
            x += b->width() + 10;
        }
    }
    Splitter->setSizes({VMakeVideoHeight, 400});
}

TFrmVWordMake::~TFrmVWordMake()
{
    if (FPlayer) {
        FPlayer->OnVideoProgress = nullptr;
        FPlayer->OnVideoPlayIndexChange = nullptr;
        FPlayer->OnVideoStateChange = nullptr;
        FPlayer->OnPlayOver = nullptr;
        FTransport.reset();
        delete FPlayer;
        FPlayer = nullptr;
    }
    // The editors go before their style sheets, their events first.
    FEditor->Unbind();
    rdeEdit->OnDblClick = nullptr;
    delete rdeEdit;
    delete rdeBuffer;
    rdeEdit = nullptr;
    rdeBuffer = nullptr;
}

void TFrmVWordMake::resizeEvent(QResizeEvent* event)
{
    TForm::resizeEvent(event);
    FormResize();
}

void TFrmVWordMake::FormShow()
{
    FFollowProgress = true;
    FPlayer = new TPiboVideoClass(panContain);
    FTransport = MakeTransportPlayer(FPlayer);
    FPlayer->setObjectName(QStringLiteral("Player"));
    FPlayer->setGeometry(panContain->rect());
    FPlayer->SetHasLrDis(false);
    FPlayer->SetVideoPlayType(vptAll);
    FPlayer->OnVideoPlayIndexChange = [](QObject*, int) {};
    FPlayer->OnVideoProgress = [this](QObject*, std::int64_t playTime) {
        RunGuarded([this, playTime] { VideoProgress(playTime); });
    };
    // An audition that reaches the end of the video is over there, whether
    // or not a progress event came at or past its end first.
    FPlayer->OnPlayOver = [this](QObject*) {
        RunGuarded([this] {
            FAuditioning = false;
            RefreshButtons();
        });
    };
    FPlayer->OnVideoStateChange = [this](QObject*) { RunGuarded([this] { RefreshButtons(); }); };
    FPlayer->show();
    FTags.Clear();
    TakeIntoTemp();
    OpenMedia();
    RefreshButtons();
    rdeEdit->SetSelectColor(WordMakeBandColor);
    rdeEdit->SetHasSelectColor(true);
    FTags.ResetPendingStart();
    FormResize();
}

void TFrmVWordMake::FormResize()
{
    const int w = width();
    Splitter->setGeometry(rect());
    const int videoHeight = Panel6->height();
    panContain->setGeometry(0, 0, w, std::max(0, videoHeight - WordMakePlayToolHeight));
    panPlayTool->setGeometry(0, std::max(0, videoHeight - WordMakePlayToolHeight), w, WordMakePlayToolHeight);
    if (FPlayer)
        FPlayer->setGeometry(panContain->rect());

    const int h = panLower->height();
    Panel3->setGeometry(0, 0, w, WordMakeToolHeight);
    const int china = h - WordMakeBottomHeight - VMakeChinaHeight;
    panClient->setGeometry(0, WordMakeToolHeight, w, std::max(0, china - WordMakeToolHeight));
    panChina->setGeometry(0, china, w, VMakeChinaHeight);
    Panel1->setGeometry(0, h - WordMakeBottomHeight, w, WordMakeBottomHeight);

    const int ch = panClient->height();
    Panel4->setGeometry(0, 0, VMakeColumnWidth, ch);
    pbStartTime->setGeometry(0, 0, VMakeColumnWidth, ch);
    panTime->setGeometry(VMakeColumnWidth, 0, VMakeColumnWidth, ch);
    pbEndTime->setGeometry(0, 0, VMakeColumnWidth, ch);
    rdeEdit->setGeometry(2 * VMakeColumnWidth, 0, std::max(0, w - 2 * VMakeColumnWidth), ch);
    rdeBuffer->setGeometry(rdeEdit->geometry());
    ediChina->setGeometry(10, 24, std::max(0, w - 20), VMakeChinaHeight - 28);

    LayoutPlayTool();

    labKey->adjustSize();
    labTime->adjustSize();
    // Right-aligned with the play time after it, never over the buttons.
    const int buttonsRight = psbSave->x() + psbSave->width() + 20;
    labKey->move(std::max(buttonsRight, w - labKey->width() - 110 - labTime->width()), 13);
    labTime->move(labKey->x() + labKey->width() + 10, labKey->y() + (labKey->height() - labTime->height()) / 2);
    rdeEdit->update();
    RefreshTags();
}

// ------------------------------------------------------------ files

void TFrmVWordMake::ReloadFile()
{
    if (FPlayer)
        FPlayer->Stop();
    TakeIntoTemp();
    OpenMedia();
    RefreshButtons();
}

void TFrmVWordMake::TakeIntoTemp()
{
    // The maker writes its subtitle beside the video it works on: a video
    // handed over from elsewhere (the media list) is worked on as a copy in
    // "temp/", with its subtitle, so that the learner's own files stay as
    // they are.
    const QString temp = WordMakeTempFolder();
    if (FMediaFile.isEmpty() || !QFileInfo::exists(FMediaFile) ||
        QFileInfo(FMediaFile).absolutePath() == QFileInfo(temp).absolutePath())
        return;
    QDir().mkpath(temp);
    const QString target = temp + QFileInfo(FMediaFile).fileName();
    if (!CopyFileReplacing(FMediaFile, target))
        return;  // left where it is: the maker still shows it
    for (const char* ext : {".srt", ".psrt"}) {
        const QString from = ChangeFileExt(FMediaFile, QLatin1String(ext));
        const QString to = ChangeFileExt(target, QLatin1String(ext));
        if (QFileInfo::exists(from))
            CopyFileReplacing(from, to);
        else
            QFile::remove(to);  // not an earlier video's subtitle of the same name
    }
    FMediaFile = target;
}

void TFrmVWordMake::ReloadSubtitle()
{
    if (!FPlayer)
        return;
    FPlayer->Stop();
    FPlayer->LoadSrt(FPlayer->FileName(), false);
    FillEditor();
    RefreshButtons();
}

void TFrmVWordMake::OpenMedia()
{
    if (!FPlayer)
        return;
    // The same name again is a file written anew: it is read again.
    FPlayer->CloseMedia();
    FPlayer->SetFileName(FMediaFile);
    FPlayer->LoadSrt(FMediaFile, false);
    // Stopped at the start with the first picture on show.
    if (FPlayer->TotalTime() > 0) {
        FPlayer->Pause();
        FPlayer->SeekTo(0);
        FPlayer->Stop();
    }
    FillEditor();
    piboProgress->SetMax(static_cast<int>(std::min<std::int64_t>(FPlayer->TotalTime(), INT32_MAX)));
    piboProgress->SetPosition(0);
    PiboSoundVolume->SetPosition(FPlayer->Volume());
}

bool TFrmVWordMake::OpenVideoFile(const QString& path)
{
    try {
        const QString temp = WordMakeTempFolder();
        QDir().mkpath(temp);
        const QString target = temp + QFileInfo(path).fileName();
        // The player lets go of a copy that is about to be made anew.
        if (FPlayer && QFileInfo(FPlayer->FileName()).absoluteFilePath() == QFileInfo(target).absoluteFilePath())
            FPlayer->CloseMedia();
        // A video that already lies in "temp/" is taken as it is: a copy
        // onto itself would lose it.
        if (!VSameFile(path, target) && !CopyFileReplacing(path, target))
            return false;
        if (!QFileInfo::exists(target))
            return false;
        FMediaFile = target;
        OpenMedia();
        return true;
    } catch (...) {
        return false;
    }
}

void TFrmVWordMake::ppsbOpenClick()
{
    TOpenDialog dialog;
    dialog.Filter = VideoFilter;
    if (!dialog.Execute(this))
        return;
    if (FPlayer)
        FPlayer->Stop();
    if (OpenVideoFile(dialog.FileName))
        SystemPara.FilePath = dialog.FileName;
    else
        ShowInfo(QStringLiteral("视频文件载入失败！"));
    FTags.ResetPendingStart();
    RefreshButtons();
}

void TFrmVWordMake::ppsbLoadLrcClick()
{
    TOpenDialog dialog;
    dialog.Filter = VideoSrtFilter;
    if (!dialog.Execute(this))
        return;
    // The chosen subtitle becomes the video's own ".srt", times unchanged.
    const QString target = ChangeFileExt(FMediaFile, QStringLiteral(".srt"));
    if (!VSameFile(dialog.FileName, target))
        CopyFileReplacing(dialog.FileName, target);
    ReloadSubtitle();
    if (FPlayer && FPlayer->Count() == 1 && rdeEdit->GetItemTextW(0).trimmed().isEmpty())
        ShowInfo(QStringLiteral("载入的字幕为空，或载入的字幕格式不合法！"));
}

void TFrmVWordMake::ppsbClearClick()
{
    if (!FPlayer)
        return;
    FPlayer->Stop();
    FPlayer->LoadSrt(FMediaFile, true);
    FillEditor();
    RefreshButtons();
}

void TFrmVWordMake::psbSaveClick()
{
    QString package;
    SelectKeJianDir(KeJianVideo, FLibraryTree, package);
    if (package.isEmpty())
        return;
    const bool existed = QFileInfo::exists(package);
    if (!MakePackage(package))
        return;
    if (!existed)
        AddKeJianFileNode(FLibraryTree, package, true);
    ShowInfo(QStringLiteral("课件文件制作成功！"));
}

bool TFrmVWordMake::MakePackage(const QString& packagePath)
{
    for (int i = 0; i < FTags.Count(); ++i) {
        const QString which = !IsSrtTimeTag(FTags[i].StartTag) ? QStringLiteral("开始")
                              : !IsSrtTimeTag(FTags[i].EndTag) ? QStringLiteral("结束")
                                                                : QString();
        if (!which.isEmpty()) {
            ShowInfo(QStringLiteral("第") + QString::number(i + 1) + QStringLiteral("行的") + which +
                     QStringLiteral("时间标签格式不正确，请修正！"));
            GotoLine(i);
            return false;
        }
    }
    TVideoLrcItems items;
    for (int i = 0; i < FTags.Count(); ++i) {
        TVideoLrcItem item;
        item.StartTime = WordMakeTagTime(FTags[i].StartTag);
        item.EndTime = WordMakeTagTime(FTags[i].EndTag);
        item.English = i < rdeEdit->GetItemCount() ? rdeEdit->GetItemTextW(i) : QString();
        item.China = FTags[i].China;
        items.append(item);
    }
    const QString temp = WordMakeTempFolder();
    QDir().mkpath(temp);
    const QString subtitle = temp + WordMakeBaseName(FMediaFile) + QStringLiteral(".srt");
    if (!SaveSrtFile(items, subtitle)) {
        ShowSaveFailure(subtitle, FileFailureReason(subtitle, true));
        return false;
    }
    // The package is joined aside and replaces the chosen file only when it
    // is complete: a failed save leaves an existing package as it was.
    const QString staging = temp + QStringLiteral("PiboTempVSave/");
    QDir().mkpath(staging);
    const QString made = staging + QFileInfo(packagePath).fileName();
    QFile::remove(made);
    // A failure is told with the file it met and the system's reason; the
    // lines and tags stay in the window for another try.
    QString failedFile, reason;
    if (!JoinPackFile(subtitle, FMediaFile, made))
        PackJoinFailure(subtitle, FMediaFile, made, failedFile, reason);
    else if (!ReplaceWithFinishedFile(made, packagePath, &reason))
        failedFile = packagePath;
    QFile::remove(made);
    if (failedFile.isEmpty())
        return true;
    ShowSaveFailure(failedFile, reason);
    return false;
}

// ------------------------------------------------------------ the editor and the tags

void TFrmVWordMake::FillEditor()
{
    FEditor->BeginFill();
    if (FPlayer)
        for (const TVideoLrcItem& item : FPlayer->VideoLrcItems()) {
            TWordMakeLine line = FTags.NewLine(QLatin1Char('[') + item.StartTime + QLatin1Char(']'));
            line.EndTag = QLatin1Char('[') + item.EndTime + QLatin1Char(']');
            line.China = item.China;
            FEditor->AddFilledLine(std::move(line), item.English);
        }
    FEditor->EndFill();
}

// ------------------------------------------------------------ buttons

void TFrmVWordMake::RefreshButtons()
{
    ShowPlayState(FPlayer && (FPlayer->VideoPlayState() == vpsPlay || FPlayer->VideoPlayState() == vpsPause));
}

void TFrmVWordMake::psbPlayClick()
{
    if (!FPlayer)
        return;
    FAuditioning = false;
    FAuditionEnd = -1;
    if (FPlayer->VideoPlayState() == vpsPause)
        FPlayer->Resume();
    else
        FPlayer->Play();
}

void TFrmVWordMake::psbPauseClick()
{
    if (!FPlayer)
        return;
    if (FPlayer->VideoPlayState() == vpsPause) {
        FPlayer->Resume();
        psbPause->SetPiboSpeedButtonType(psbtWorkPause);
    } else {
        FPlayer->Pause();
        psbPause->SetPiboSpeedButtonType(psbtWorkPlay);
    }
}

void TFrmVWordMake::psbStopClick()
{
    if (!FPlayer)
        return;
    FPlayer->Stop();
    psbPause->SetPiboSpeedButtonType(psbtWorkPause);
}

void TFrmVWordMake::psbQuickClick()
{
    if (!FPlayer)
        return;
    FPlayer->Skip(-1000);
    RefreshButtons();
}

void TFrmVWordMake::psbSlowClick()
{
    if (!FPlayer)
        return;
    FPlayer->Skip(1000);
    RefreshButtons();
}

void TFrmVWordMake::ppsbAddClick()
{
    const QString tag = QLatin1Char('[') + labTime->text() + QLatin1Char(']');
    const int line = CaretLine();
    // A line still waiting for its end gets it here instead of a new line.
    if (line >= 0 && line < FTags.Count() && FTags[line].EndTag.trimmed().isEmpty()) {
        FTags[line].EndTag = tag;
        RefreshTags();
        return;
    }
    ApplyEdit(FTags.AddLineAfter(line, tag, EditorLines()));
}

void TFrmVWordMake::ppsbEditClick()
{
    const int line = CaretLine();
    if (line < 0)
        return;
    const int next = FTags.StampStartEnd(line, QLatin1Char('[') + labTime->text() + QLatin1Char(']'));
    if (next >= 0)
        GotoLine(next);
    RefreshTags();
}

void TFrmVWordMake::ppsbDeleteClick()
{
    const int line = CaretLine();
    if (line < 0 || line >= FTags.Count())
        return;
    FTags.DeleteLine(line);
    rdeEdit->DeleteItemRange(line, 1);
    rdeEdit->FormatDocument();
    // The editor keeps one line, as the tag list keeps one entry.
    if (rdeEdit->GetItemCount() != FTags.Count())
        RebuildEditor(std::min(line, FTags.Count() - 1), 1);
    else if (line < rdeEdit->GetItemCount())
        GotoLine(line);
    else if (line - 1 >= 0)
        GotoLine(line - 1);
    rdeEdit->ClearUndoHistory();
    ShowLineChinese();
    RefreshTags();
}

// ------------------------------------------------------------ playing

void TFrmVWordMake::VideoProgress(std::int64_t playTime)
{
    if (!FFollowProgress)
        return;
    piboProgress->SetPosition(static_cast<int>(playTime & 0xFFFFFFFF));
    labTime->setText(MSecToSrtTime(static_cast<qint32>(std::min<std::int64_t>(playTime, INT32_MAX))));
    if (FAuditioning && playTime >= FAuditionEnd) {
        psbStopClick();
        FAuditioning = false;
    }
}

void TFrmVWordMake::rdeEditDblClick()
{
    ShowLineChinese();
    const int line = CaretLine();
    if (line < 0 || line >= FTags.Count() || !FPlayer)
        return;
    try {
        FPlayer->Stop();
        RefreshButtons();
        const QString startTag = FTags[line].StartTag;
        const QString endTag = FTags[line].EndTag;
        if (!IsSrtTimeTag(startTag)) {
            ShowInfo(QStringLiteral("开始时间标签书写格式不合法，正确格式应该为“[00:00:00,000]”！"));
            return;
        }
        if (!IsSrtTimeTag(endTag)) {
            ShowInfo(QStringLiteral("结束时间标签书写格式不合法，正确格式应该为“[00:00:00,000]”！"));
            return;
        }
        const std::int64_t start = SrtTimeToMSec(WordMakeTagTime(startTag));
        if (start >= FPlayer->TotalTime()) {
            ShowInfo(QStringLiteral("时间标签超出音频播放时间范围！"));
            return;
        }
        std::int64_t end = SrtTimeToMSec(WordMakeTagTime(endTag));
        if (end >= FPlayer->TotalTime())
            end = FPlayer->TotalTime();
        FAuditionEnd = end;
        FAuditioning = true;
        FPlayer->SeekTo(start);
        FPlayer->Resume();
        RefreshButtons();
    } catch (...) {
    }
}

void TFrmVWordMake::HandleHotKey(qint32 id)
{
    RunHotKey(id, FPlayer && (FPlayer->VideoPlayState() == vpsPlay || FPlayer->VideoPlayState() == vpsPause));
}
