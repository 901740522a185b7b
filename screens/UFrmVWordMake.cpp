#include "UFrmVWordMake.h"

#include "FileDialogs.h"
#include "SubtitleText.h"
#include "UCommonFun.h"
#include "UDataOperaterFun.h"
#include "UFrmModel.h"
#include "UFrmShowInfo.h"
#include "UPiboComponent.h"
#include "UPiboVideoClass.h"
#include "UStudyTransport.h"
#include "WholeFile.h"


#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QSplitter>

#include <algorithm>

namespace {

constexpr int VMakeVideoHeight = 147;
constexpr int VMakeChinaHeight = 94;
constexpr int VMakeColumnWidth = 110;
// The least height of the lines' band: three lines of the editor.
constexpr int VMakeLinesLeastHeight = 66;

TWordMakeMedia VideoMedia()
{
    TWordMakeMedia media;
    media.Kind = TWordMakeKind::Video;
    media.MediaFilter =
        QStringLiteral("视频(*.avi,*.asf,*.wmv)|*.avi;*.asf;*.wmv|avi(*.avi)|*.avi|asf(*.asf)|*.asf|wmv(*.wmv)|*.wmv");
    media.SubtitleFilter = QStringLiteral("视频字幕文件(*.srt,*.psrt)|*.srt;*.psrt");
    media.SubtitleExt = QStringLiteral(".srt");
    media.StagingFolder = QStringLiteral("PiboTempVSave/");
    media.ZipPackage = false;
    media.SkipStep = 1000;
    media.RefreshAfterActions = false;
    media.SetsIsPlaying = false;
    media.StopRewinds = false;
    media.FirstLineStays = false;
    return media;
}

bool VSameFile(const QString& a, const QString& b)
{
    const QFileInfo fa(a);
    const QFileInfo fb(b);
    return fa.exists() && fb.exists() && fa.canonicalFilePath() == fb.canonicalFilePath();
}

}  // namespace

TFrmVWordMake::TFrmVWordMake(QWidget* parent) : TFrmWordMakeBase(parent, VideoMedia())
{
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
    labTimeSign1 = MakeCaption("labTimeSign1", QStringLiteral("开始时间标签"), 10);
    labTimeSign2 = MakeCaption("labTimeSign2", QStringLiteral("结束时间标签"), VMakeColumnWidth + 10, labTimeSign1->y());
    labEnglishGridTitle =
        MakeCaption("labEnglishGridTitle", QStringLiteral("英文"), 2 * VMakeColumnWidth + 6, labTimeSign1->y());

    MakeClient(panLower);
    MakeTagColumn("Panel4", "pbStartTime", "ediStartTimeStamp", 1, 100, Panel4, pbStartTime, ediStartTimeStamp);
    MakeTagColumn("panTime", "pbEndTime", "ediEndTimeStamp", 2, 100, panTime, pbEndTime, ediEndTimeStamp);

    // The line editor bound to the tags: the start and the end column.
    TWordMakeEditorOptions options;
    options.ClearChinaOnEverySplit = false;
    options.TagsBelowToEditorEnd = true;
    MakeLineEditor(panLower, options);
    FEditor->AddColumn(pbStartTime, ediStartTimeStamp, true);
    FEditor->AddColumn(pbEndTime, ediEndTimeStamp, false);

    MakeBottomBar(panLower);
    FinishBottomBar();
    // On a short screen the video gives up height first: the lines keep
    // room for a few of them between the tools and the translation.
    panLower->setMinimumHeight(WordMakeToolHeight + VMakeLinesLeastHeight + VMakeChinaHeight + WordMakeBottomHeight);
    Splitter->setSizes({VMakeVideoHeight, 400});
}

TFrmVWordMake::~TFrmVWordMake()
{
    // The player first (its events point at us); the editors go after.
    if (FPlayer) {
        FPlayer->OnVideoProgress = nullptr;
        FPlayer->OnVideoPlayIndexChange = nullptr;
        FPlayer->OnVideoStateChange = nullptr;
        FPlayer->OnPlayOver = nullptr;
        FTransport.reset();
        delete FPlayer;
        FPlayer = nullptr;
    }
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
    FTags.ResetPendingStart();
    FormResize();
}

void TFrmVWordMake::LayoutParts()
{
    const int w = width();
    Splitter->setGeometry(rect());
    const int videoHeight = Panel6->height();
    panContain->setGeometry(0, 0, w, std::max(0, videoHeight - WordMakePlayToolHeight));
    panPlayTool->setGeometry(0, std::max(0, videoHeight - WordMakePlayToolHeight), w, WordMakePlayToolHeight);
    if (FPlayer)
        FPlayer->setGeometry(panContain->rect());

    LayoutBands(0, w, panLower->height(), VMakeChinaHeight);
    const int ch = panClient->height();
    Panel4->setGeometry(0, 0, VMakeColumnWidth, ch);
    pbStartTime->setGeometry(0, 0, VMakeColumnWidth, ch);
    panTime->setGeometry(VMakeColumnWidth, 0, VMakeColumnWidth, ch);
    pbEndTime->setGeometry(0, 0, VMakeColumnWidth, ch);
    LayoutEditors(2 * VMakeColumnWidth, VMakeChinaHeight);
}

QPoint TFrmVWordMake::KeyHintPlace() const
{
    // Right-aligned with the play time after it, never over the buttons;
    // where the screen is too narrow for both beside the buttons, none (the
    // main window's bottom strip shows the same keys).
    const int buttonsRight = psbSave->x() + psbSave->width() + 20;
    const bool room = buttonsRight + labKey->width() + 10 + labTime->width() <= width();
    return QPoint(room ? std::max(buttonsRight, width() - labKey->width() - 110 - labTime->width()) : -1, 13);
}

// ------------------------------------------------------------ files

void TFrmVWordMake::ReloadFile()
{
    StopPlayer();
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
    if (!CopyWholeFile(FMediaFile, target))
        return;  // left where it is: the maker still shows it
    for (const char* ext : {".srt", ".psrt"}) {
        const QString from = ChangeFileExt(FMediaFile, QLatin1String(ext));
        const QString to = ChangeFileExt(target, QLatin1String(ext));
        if (QFileInfo::exists(from))
            CopyWholeFile(from, to);
        else
            QFile::remove(to);  // not an earlier video's subtitle of the same name
    }
    FMediaFile = target;
}

void TFrmVWordMake::OpenPlayerFile()
{
    FPlayer->OpenWithSrt(FMediaFile, true);
    // Stopped at the start with the first picture on show.
    if (FPlayer->TotalTime() > 0) {
        FPlayer->Pause();
        FPlayer->SeekTo(0);
        FPlayer->Stop();
    }
}

bool TFrmVWordMake::OpenVideoFile(const QString& path)
{
    try {
        const QString temp = WordMakeTempFolder();
        QDir().mkpath(temp);
        const QString target = temp + QFileInfo(path).fileName();
        LetGoOf(target);
        // A video that already lies in "temp/" is taken as it is: a copy
        // onto itself would lose it. A failed load leaves the maker with no
        // file; the player says itself why a video it cannot play failed.
        if (!VSameFile(path, target) && !CopyWholeFile(path, target)) {
            ShowInfo(QStringLiteral("视频文件载入失败！"));
            ShowNoMedia();
            return false;
        }
        return TakeUpMedia(target);
    } catch (...) {
        ShowInfo(QStringLiteral("视频文件载入失败！"));
        ShowNoMedia();
        return false;
    }
}

void TFrmVWordMake::OpenChosenMedia(const QString& chosen)
{
    StopPlayer();
    if (OpenVideoFile(chosen))
        SystemPara.FilePath = chosen;
    FTags.ResetPendingStart();
    RefreshButtons();
}

void TFrmVWordMake::TakeSubtitle(const QString& chosen)
{
    // The chosen subtitle becomes the video's own ".srt", times unchanged.
    const QString target = ChangeFileExt(FMediaFile, QStringLiteral(".srt"));
    if (!VSameFile(chosen, target))
        CopyWholeFile(chosen, target);
}

bool TFrmVWordMake::SaveSubtitle(const QString& path)
{
    QDir().mkpath(WordMakeTempFolder());
    return SaveSrtFile(SubtitleItems<TVideoLrcItems>(), path);
}

QString TFrmVWordMake::PackMedia() const
{
    return FMediaFile;
}

// ------------------------------------------------------------ the editor and the tags

void TFrmVWordMake::FillEditor()
{
    FillEditorWith(FPlayer ? FPlayer->VideoLrcItems() : TVideoLrcItems());
}

// ------------------------------------------------------------ buttons

void TFrmVWordMake::StopPlayer()
{
    if (FPlayer)
        FPlayer->Stop();
}

void TFrmVWordMake::ppsbAddClick()
{
    const int line = CaretLine();
    if (line >= 0 && line < FTags.Count() && FTags[line].EndTag.trimmed().isEmpty()) {
        FTags[line].EndTag = ShownTimeTag();
        RefreshTags();
        return;
    }
    TFrmWordMakeBase::ppsbAddClick();
}

// ------------------------------------------------------------ playing

void TFrmVWordMake::VideoProgress(std::int64_t playTime)
{
    FollowPlay(playTime, MSecToSrtTime(static_cast<qint32>(std::min<std::int64_t>(playTime, INT32_MAX))));
}

void TFrmVWordMake::Audition(int line)
{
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
