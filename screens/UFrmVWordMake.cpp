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

#include "core/RDUnicode.h"
#include "document/RDItem.h"
#include "editing/RDERDData.h"
#include "editing/RDEdit.h"
#include "styles/RDStyle.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtGui/QResizeEvent>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QSplitter>
#include <QtWidgets/QTextEdit>

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace {

constexpr TColor VMakeToolColor = 16775144;
constexpr TColor VMakeClientColor = 16774371;
constexpr TColor VMakeBandColor = 16771526;
constexpr TColor VMakeTagColor = 12546058;
constexpr TColor VMakeTextColor = 4210752;
constexpr TColor VMakeBottomColor = 16771270;
constexpr TColor VMakeKeyColor = 12417296;
constexpr TColor VMakeTimeColor = 14321675;
constexpr TColor VMakeLineBackColor = 16641751;
constexpr int VMakeVideoHeight = 147;
constexpr int VMakePlayToolHeight = 36;
constexpr int VMakeToolHeight = 65;
constexpr int VMakeChinaHeight = 94;
constexpr int VMakeBottomHeight = 39;
constexpr int VMakeColumnWidth = 110;
// The reference pitch of a line; the editor's own layout gives the real one.
constexpr int VMakeReferencePitch = 26;

constexpr uint16_t VKeyBack = 8;
constexpr uint16_t VKeyReturn = 13;
constexpr uint16_t VKeyLeft = 37;
constexpr uint16_t VKeyRight = 39;
constexpr uint16_t VKeyDelete = 46;
constexpr uint16_t VKeyV = 86;
constexpr uint16_t VKeyX = 88;

const QString VideoFilter =
    QStringLiteral("视频(*.avi,*.asf,*.wmv)|*.avi;*.asf;*.wmv|avi(*.avi)|*.avi|asf(*.asf)|*.asf|wmv(*.wmv)|*.wmv");
const QString VideoSrtFilter = QStringLiteral("视频字幕文件(*.srt,*.psrt)|*.srt;*.psrt");
const QString VEmptyTag = QStringLiteral("[00:00:00,000]");

QString VMakeTempFolder()
{
    return ProgramFolder() + QStringLiteral("temp/");
}

// The file name without its last extension.
QString VMakeBaseName(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot < 0 ? name : name.left(dot);
}

// The text between a tag's brackets.
QString VTagTime(const QString& tag)
{
    return tag.mid(1, tag.size() - 2);
}

bool VSameFile(const QString& a, const QString& b)
{
    const QFileInfo fa(a);
    const QFileInfo fb(b);
    return fa.exists() && fb.exists() && fa.canonicalFilePath() == fb.canonicalFilePath();
}

// The length in bytes of the GB18030 character that starts at byte i of s
// (1 for ASCII).
int VGbCharLength(const QByteArray& s, qsizetype i)
{
    const auto at = [&s](qsizetype k) { return k < s.size() ? static_cast<uint8_t>(s[k]) : 0; };
    const uint8_t lead = at(i);
    if (lead < 0x80)
        return 1;
    if (lead >= 0x81 && lead <= 0xFE && at(i + 1) >= 0x30 && at(i + 1) <= 0x39)
        return i + 3 < s.size() ? 4 : static_cast<int>(s.size() - i);
    return i + 1 < s.size() ? 2 : 1;
}

// The bytes of the non-ASCII character just before offset (1-based) of a
// line, or 0 when it is ASCII or there is none.
int VWideCharBefore(const QByteArray& s, int offset)
{
    const qsizetype end = offset - 1;
    qsizetype i = 0;
    int last = 0;
    while (i < end && i < s.size()) {
        last = VGbCharLength(s, i);
        i += last;
    }
    if (i != end || last <= 1)
        return 0;
    return last;
}

// The same for the character just after offset.
int VWideCharAfter(const QByteArray& s, int offset)
{
    const qsizetype start = offset - 1;
    if (start < 0 || start >= s.size())
        return 0;
    const int length = VGbCharLength(s, start);
    return length > 1 ? length : 0;
}

// The maker's two style sheets, as in the audio maker: every line in text
// style 0 and paragraph style 0 (Arial, 10 pixels between lines, no
// wrapping); the buffer's styles Unicode styles of the system's character
// set, so that ANSI text of the line editor comes back whole.
std::unique_ptr<TRDStyle> VMakeSheet(bool buffer)
{
    auto sheet = std::make_unique<TRDStyle>();
    sheet->ResetTextStyles();
    for (int i = 0; i < sheet->TextStyles().Count(); ++i) {
        TFontInfo* f = sheet->TextStyles().Items(i);
        f->FontName = QStringLiteral("Arial");
        f->Size = 10;
        f->Unicode = buffer;
        f->Charset = 1;  // the system's character set
    }
    sheet->TextStyles().Items(0)->Color = VMakeTextColor;
    while (sheet->ParaStyles().Count() < 2)
        sheet->ParaStyles().Add();
    TParaInfo* lines = sheet->ParaStyles().Items(0);
    TParaInfo* second = sheet->ParaStyles().Items(1);
    if (buffer) {
        lines->StyleName = QStringLiteral("Paragraph Style");
        second->StyleName = QStringLiteral("Centered");
        second->Alignment = TRDAlignment::rdaCenter;
    } else {
        lines->LineSpacing = 10;
        lines->LineSpacingType = TRDLineSpacingType::rdlsSpaceBetween;
        lines->Options = rdpaoNoWrap;
        second->Background.Color = VMakeLineBackColor;
    }
    return sheet;
}

void VSetUpEditor(TRichDocEdit* editor, TRDStyle* sheet)
{
    editor->SetStyle(sheet);
    editor->SetReadOnly(false);
    editor->SetHScrollVisible(false);
    editor->SetBorderStyle(TBorderStyle::bsNone);
    editor->LeftMargin = 3;
    editor->RightMargin = 3;
    editor->SetColor(VMakeClientColor);
}

TFont VMakeLabelFont(TColor color, int height = -12, bool bold = false)
{
    TFont font;
    font.Color = color;
    font.SetHeight(height);
    font.Bold = bold;
    return font;
}

void VSetUpTagBox(QLineEdit* box)
{
    box->setFrame(false);
    box->setGeometry(5, 3, 100, 14);
    box->setText(VEmptyTag);
    QPalette palette = box->palette();
    palette.setColor(QPalette::Base, ToQColor(VMakeBandColor));
    palette.setColor(QPalette::Text, ToQColor(VMakeTagColor));
    box->setPalette(palette);
    TFont font = VMakeLabelFont(VMakeTagColor);
    font.Size = 10;
    box->setFont(font.ToQFont());
    box->setTextMargins(0, 0, 0, 0);
    box->setContentsMargins(0, 0, 0, 0);
}

// Puts the finished file in place of target: renamed (which replaces it at
// once), or on another file system copied beside it first and renamed.
bool VReplaceWithFile(const QString& finished, const QString& target)
{
    std::error_code error;
    std::filesystem::rename(finished.toStdString(), target.toStdString(), error);
    if (!error)
        return true;
    const QFileInfo info(target);
    const QString beside = info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".part");
    QFile::remove(beside);
    if (!QFile::copy(finished, beside)) {
        QFile::remove(beside);
        return false;
    }
    std::filesystem::rename(beside.toStdString(), target.toStdString(), error);
    if (error) {
        QFile::remove(beside);
        return false;
    }
    QFile::remove(finished);
    return true;
}

}  // namespace

TFrmVWordMake::TFrmVWordMake(QWidget* parent) : TForm(parent)
{
    setWindowTitle(QStringLiteral("字幕制作"));
    setMinimumSize(400, 300);

    const auto button = [this](QWidget* parent, const char* name, TPiboSpeedButtonType kind, const QString& hint,
                               void (TFrmVWordMake::*handler)()) {
        auto* b = new TPiboSpeedButton(parent);
        b->setObjectName(QString::fromLatin1(name));
        b->SetPiboSpeedButtonType(kind);
        b->setToolTip(hint);
        if (handler)
            b->OnClick = [this, handler] { RunGuarded([this, handler] { (this->*handler)(); }); };
        return b;
    };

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
    panPlayTool = new QWidget(Panel6);
    panPlayTool->setObjectName(QStringLiteral("panPlayTool"));
    SetWidgetColor(panPlayTool, clBlack);
    piboProgress = new TPiboProgressBar(panPlayTool);
    piboProgress->setObjectName(QStringLiteral("piboProgress"));
    piboProgress->OnClick = [this] { RunGuarded([this] { piboProgressClick(); }); };
    piboProgress->OnPositionChange = [] {};
    ppsbSound = button(panPlayTool, "ppsbSound", psbtSound, QStringLiteral("开/关声音"), &TFrmVWordMake::ppsbSoundClick);
    PiboSoundVolume = new TPiboSoundVolume(panPlayTool);
    PiboSoundVolume->setObjectName(QStringLiteral("PiboSoundVolume"));
    PiboSoundVolume->setToolTip(QStringLiteral("调节声音大小"));
    PiboSoundVolume->OnClick = [this] { RunGuarded([this] { PiboSoundVolumeClick(); }); };
    piboProgress->move(10, (VMakePlayToolHeight - piboProgress->height()) / 2);

    Panel3 = new QWidget(panLower);
    Panel3->setObjectName(QStringLiteral("Panel3"));
    SetWidgetColor(Panel3, VMakeToolColor);
    ppsbOpen = button(Panel3, "ppsbOpen", psbtWorkFileOpen, QStringLiteral("打开"), &TFrmVWordMake::ppsbOpenClick);
    psbPlay = button(Panel3, "psbPlay", psbtWorkPlay, QStringLiteral("播放/暂停"), &TFrmVWordMake::psbPlayClick);
    psbPause = button(Panel3, "psbPause", psbtWorkPause, QStringLiteral("播放/暂停"), &TFrmVWordMake::psbPauseClick);
    psbStop = button(Panel3, "psbStop", psbtWorkStop, QStringLiteral("停止"), &TFrmVWordMake::psbStopClick);
    psbQuick = button(Panel3, "psbQuick", psbtWorkQuick, QStringLiteral("快退"), &TFrmVWordMake::psbQuickClick);
    psbSlow = button(Panel3, "psbSlow", psbtWorkSlow, QStringLiteral("快进"), &TFrmVWordMake::psbSlowClick);
    ppsbAdd = button(Panel3, "ppsbAdd", psbtWorkAdd, QStringLiteral("增加时间标签"), &TFrmVWordMake::ppsbAddClick);
    ppsbEdit = button(Panel3, "ppsbEdit", psbtWorkEdit, QStringLiteral("标记时间标签"), &TFrmVWordMake::ppsbEditClick);
    ppsbDelete =
        button(Panel3, "ppsbDelete", psbtWorkDelete, QStringLiteral("删除时间标签"), &TFrmVWordMake::ppsbDeleteClick);
    psbSave = button(Panel3, "psbSave", psbtWorkSave, QStringLiteral("保存"), &TFrmVWordMake::psbSaveClick);
    // Undo and redo of the maker's own have no action and stay hidden.
    ppsbUndo = button(Panel3, "ppsbUndo", psbtWorkUndo, QStringLiteral("撤销"), nullptr);
    psbRedo = button(Panel3, "psbRedo", psbtWorkRedo, QStringLiteral("取消撤销"), nullptr);
    ppsbUndo->hide();
    psbRedo->hide();
    {
        int x = 12;
        for (TPiboSpeedButton* b :
             {ppsbOpen, psbPlay, psbStop, psbQuick, psbSlow, ppsbAdd, ppsbEdit, ppsbDelete, psbSave}) {
            b->move(x, 10);
            x += b->width() + 10;
        }
        psbPause->move(psbPlay->pos());
        psbPause->hide();
    }
    labKey = NewLabel(Panel3, QStringLiteral("快捷键： 播放（F5）| 快退（F7）| 快进（F8）| 时间标签（F9）"));
    labKey->setObjectName(QStringLiteral("labKey"));
    SetLabelFont(labKey, VMakeLabelFont(VMakeKeyColor));
    labTime = NewLabel(Panel3, QStringLiteral("00:00:00,000"));
    labTime->setObjectName(QStringLiteral("labTime"));
    SetLabelFont(labTime, VMakeLabelFont(VMakeTimeColor, -16, true));
    labTimeSign1 = NewLabel(Panel3, QStringLiteral("开始时间标签"));
    labTimeSign1->setObjectName(QStringLiteral("labTimeSign1"));
    SetLabelFont(labTimeSign1, VMakeLabelFont(VMakeTagColor));
    labTimeSign1->move(10, VMakeToolHeight - labTimeSign1->height() - 6);
    labTimeSign2 = NewLabel(Panel3, QStringLiteral("结束时间标签"));
    labTimeSign2->setObjectName(QStringLiteral("labTimeSign2"));
    SetLabelFont(labTimeSign2, VMakeLabelFont(VMakeTagColor));
    labTimeSign2->move(VMakeColumnWidth + 10, labTimeSign1->y());
    labEnglishGridTitle = NewLabel(Panel3, QStringLiteral("英文"));
    labEnglishGridTitle->setObjectName(QStringLiteral("labEnglishGridTitle"));
    SetLabelFont(labEnglishGridTitle, VMakeLabelFont(VMakeTagColor));
    labEnglishGridTitle->move(2 * VMakeColumnWidth + 6, labTimeSign1->y());

    panClient = new QWidget(panLower);
    panClient->setObjectName(QStringLiteral("panClient"));
    SetWidgetColor(panClient, VMakeClientColor);
    const auto column = [this](const char* panelName, const char* boxName, const char* editName, int tag,
                               QWidget*& panel, TPaintBox*& box, QLineEdit*& edit) {
        panel = new QWidget(panClient);
        panel->setObjectName(QString::fromLatin1(panelName));
        SetWidgetColor(panel, VMakeClientColor);
        box = new TPaintBox(panel);
        box->setObjectName(QString::fromLatin1(boxName));
        box->setAttribute(Qt::WA_OpaquePaintEvent);
        box->setProperty("Tag", tag);
        TPaintBox* self = box;
        box->OnPaint = [this, self, tag](TCanvas& canvas) { PaintTagColumn(canvas, self, tag == 1); };
        edit = new QLineEdit(panel);
        edit->setObjectName(QString::fromLatin1(editName));
        VSetUpTagBox(edit);
    };
    column("Panel4", "pbStartTime", "ediStartTimeStamp", 1, Panel4, pbStartTime, ediStartTimeStamp);
    column("panTime", "pbEndTime", "ediEndTimeStamp", 2, panTime, pbEndTime, ediEndTimeStamp);
    pbStartTime->OnMouseDown = [this](TMouseButton, Qt::KeyboardModifiers, int x, int y) {
        RunGuarded([this, x, y] { TagColumnMouseDown(FStartStamps, x, y); });
    };
    pbEndTime->OnMouseDown = [this](TMouseButton, Qt::KeyboardModifiers, int x, int y) {
        RunGuarded([this, x, y] { TagColumnMouseDown(FEndStamps, x, y); });
    };
    connect(ediStartTimeStamp, &QLineEdit::textChanged, this, [this] { ediStartTimeStampChange(); });
    connect(ediEndTimeStamp, &QLineEdit::textChanged, this, [this] { ediEndTimeStampChange(); });

    RDStyle = VMakeSheet(false);
    RDStyleBuffer = VMakeSheet(true);
    rdeEdit = new TRichDocEdit(panClient);
    rdeEdit->setObjectName(QStringLiteral("rdeEdit"));
    VSetUpEditor(rdeEdit, RDStyle.get());
    rdeBuffer = new TRichDocEdit(panClient);
    rdeBuffer->setObjectName(QStringLiteral("rdeBuffer"));
    VSetUpEditor(rdeBuffer, RDStyleBuffer.get());
    rdeBuffer->hide();
    rdeEdit->OnCaretMove = [this](QObject*) { RunGuarded([this] { rdeEditCaretMove(); }); };
    rdeEdit->OnDblClick = [this](QObject*) { RunGuarded([this] { rdeEditDblClick(); }); };
    rdeEdit->OnKeyDown = [this](QObject*, uint16_t& key, TShiftState shift) {
        RunGuarded([&] { rdeEditKeyDown(key, shift); });
    };
    // Lines never hold tabs.
    rdeEdit->OnKeyPress = [](QObject*, QChar& key) {
        if (key == QChar(9))
            key = QChar(0);
    };
    rdeEdit->OnKeyUp = [this](QObject*, uint16_t& key, TShiftState shift) {
        RunGuarded([&] { rdeEditKeyUp(key, shift); });
    };
    // The tags follow the lines when the editor scrolls.
    connect(rdeEdit->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { RefreshTags(); });

    panChina = new QWidget(panLower);
    panChina->setObjectName(QStringLiteral("panChina"));
    SetWidgetColor(panChina, VMakeClientColor);
    labChinaTitle = NewLabel(panChina, QStringLiteral("译文"));
    labChinaTitle->setObjectName(QStringLiteral("labChinaTitle"));
    SetLabelFont(labChinaTitle, VMakeLabelFont(VMakeTagColor));
    labChinaTitle->move(10, 6);
    ediChina = new QTextEdit(panChina);
    ediChina->setObjectName(QStringLiteral("ediChina"));
    ediChina->setAcceptRichText(false);
    ediChina->setFrameShape(QFrame::NoFrame);
    {
        QPalette palette = ediChina->palette();
        palette.setColor(QPalette::Text, ToQColor(VMakeTextColor));
        ediChina->setPalette(palette);
    }
    connect(ediChina, &QTextEdit::textChanged, this, [this] { ediChinaChange(); });

    Panel1 = new QWidget(panLower);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    SetWidgetColor(Panel1, VMakeBottomColor);
    ppsbLoadLrc = button(Panel1, "ppsbLoadLrc", pbstInfoButton, QString(), &TFrmVWordMake::ppsbLoadLrcClick);
    ppsbLoadLrc->SetCaption(QStringLiteral("载入字幕"));
    ppsbClear = button(Panel1, "ppsbClear", pbstInfoButton, QString(), &TFrmVWordMake::ppsbClearClick);
    ppsbClear->SetCaption(QStringLiteral("清空"));
    {
        int x = 12;
        for (TPiboSpeedButton* b : {ppsbLoadLrc, ppsbClear}) {
            b->resize(b->sizeHint());
            b->move(x, (VMakeBottomHeight - b->height()) / 2);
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
        delete FPlayer;
        FPlayer = nullptr;
    }
    // The editors go before their style sheets, their events first.
    rdeEdit->OnCaretMove = nullptr;
    rdeEdit->OnDblClick = nullptr;
    rdeEdit->OnKeyDown = nullptr;
    rdeEdit->OnKeyUp = nullptr;
    delete rdeEdit;
    delete rdeBuffer;
    rdeEdit = nullptr;
    rdeBuffer = nullptr;
}

void TFrmVWordMake::showEvent(QShowEvent* event)
{
    TForm::showEvent(event);
    if (FShown)
        return;
    FShown = true;
    RunGuarded([this] { FormShow(); });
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
    FPlayer->setObjectName(QStringLiteral("Player"));
    FPlayer->setGeometry(panContain->rect());
    FPlayer->SetHasLrDis(false);
    FPlayer->SetVideoPlayType(vptAll);
    FPlayer->OnVideoPlayIndexChange = [](QObject*, int) {};
    FPlayer->OnVideoProgress = [this](QObject*, std::int64_t playTime) {
        RunGuarded([this, playTime] { VideoProgress(playTime); });
    };
    FPlayer->OnPlayOver = [this](QObject*) { RunGuarded([this] { RefreshButtons(); }); };
    FPlayer->OnVideoStateChange = [this](QObject*) { RunGuarded([this] { RefreshButtons(); }); };
    FPlayer->show();
    FTags.Clear();
    TakeIntoTemp();
    OpenMedia();
    RefreshButtons();
    rdeEdit->SetSelectColor(VMakeBandColor);
    rdeEdit->SetHasSelectColor(true);
    FTags.ResetPendingStart();
    FormResize();
}

void TFrmVWordMake::FormResize()
{
    const int w = width();
    Splitter->setGeometry(rect());
    const int videoHeight = Panel6->height();
    panContain->setGeometry(0, 0, w, std::max(0, videoHeight - VMakePlayToolHeight));
    panPlayTool->setGeometry(0, std::max(0, videoHeight - VMakePlayToolHeight), w, VMakePlayToolHeight);
    if (FPlayer)
        FPlayer->setGeometry(panContain->rect());

    const int h = panLower->height();
    Panel3->setGeometry(0, 0, w, VMakeToolHeight);
    const int china = h - VMakeBottomHeight - VMakeChinaHeight;
    panClient->setGeometry(0, VMakeToolHeight, w, std::max(0, china - VMakeToolHeight));
    panChina->setGeometry(0, china, w, VMakeChinaHeight);
    Panel1->setGeometry(0, h - VMakeBottomHeight, w, VMakeBottomHeight);

    const int ch = panClient->height();
    Panel4->setGeometry(0, 0, VMakeColumnWidth, ch);
    pbStartTime->setGeometry(0, 0, VMakeColumnWidth, ch);
    panTime->setGeometry(VMakeColumnWidth, 0, VMakeColumnWidth, ch);
    pbEndTime->setGeometry(0, 0, VMakeColumnWidth, ch);
    rdeEdit->setGeometry(2 * VMakeColumnWidth, 0, std::max(0, w - 2 * VMakeColumnWidth), ch);
    rdeBuffer->setGeometry(rdeEdit->geometry());
    ediChina->setGeometry(10, 24, std::max(0, w - 20), VMakeChinaHeight - 28);

    const int barWidth =
        panPlayTool->width() - piboProgress->Left() - ppsbSound->width() - PiboSoundVolume->Width() - 20;
    piboProgress->SetWidth(std::max(0, barWidth));
    ppsbSound->move(piboProgress->Left() + piboProgress->Width() + 10,
                    (VMakePlayToolHeight - ppsbSound->height()) / 2);
    PiboSoundVolume->move(ppsbSound->x() + ppsbSound->width() + 5,
                          (VMakePlayToolHeight - PiboSoundVolume->height()) / 2);
    piboProgress->SetPosition(piboProgress->Position());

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
    const QString temp = VMakeTempFolder();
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
        const QString temp = VMakeTempFolder();
        QDir().mkpath(temp);
        const QString target = temp + QFileInfo(path).fileName();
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
    // A failed join says nothing, as in the audio maker.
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
        item.StartTime = VTagTime(FTags[i].StartTag);
        item.EndTime = VTagTime(FTags[i].EndTag);
        item.English = i < rdeEdit->GetItemCount() ? rdeEdit->GetItemTextW(i) : QString();
        item.China = FTags[i].China;
        items.append(item);
    }
    const QString temp = VMakeTempFolder();
    QDir().mkpath(temp);
    const QString subtitle = temp + VMakeBaseName(FMediaFile) + QStringLiteral(".srt");
    if (!SaveSrtFile(items, subtitle))
        return false;
    // The package is joined aside and replaces the chosen file only when it
    // is complete: a failed save leaves an existing package as it was.
    const QString staging = temp + QStringLiteral("PiboTempVSave/");
    QDir().mkpath(staging);
    const QString made = staging + QFileInfo(packagePath).fileName();
    QFile::remove(made);
    const bool ok = JoinPackFile(subtitle, FMediaFile, made) && VReplaceWithFile(made, packagePath);
    QFile::remove(made);
    return ok;
}

// ------------------------------------------------------------ the editor and the tags

std::vector<QByteArray> TFrmVWordMake::EditorLines() const
{
    std::vector<QByteArray> lines;
    const int count = rdeEdit->GetItemCount();
    lines.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        lines.push_back(rdeEdit->GetItemText(i));
    return lines;
}

int TFrmVWordMake::CaretLine() const
{
    return rdeEdit->GetCaretItemIndex();
}

int TFrmVWordMake::CaretOffset() const
{
    return rdeEdit->GetCaretItemOffset();
}

void TFrmVWordMake::FillEditor()
{
    FTags.Clear();
    rdeEdit->ClearDocument();
    const uint32_t codePage = rdeEdit->EditData()->CodePageOfStyle(0);
    if (FPlayer) {
        for (const TVideoLrcItem& item : FPlayer->VideoLrcItems()) {
            TWordMakeLine line = FTags.NewLine(QLatin1Char('[') + item.StartTime + QLatin1Char(']'));
            line.EndTag = QLatin1Char('[') + item.EndTime + QLatin1Char(']');
            line.China = item.China;
            line.English = QStringToAnsi(codePage, item.English);
            rdeEdit->AddTextInNewParagraph(line.English, 0, 0);
            FTags.Append(std::move(line));
        }
    }
    rdeEdit->FormatDocument();
    rdeEdit->setFocus();
    ShowLineChinese();
    rdeEdit->ClearUndoHistory();
    RefreshTags();
}

void TFrmVWordMake::RebuildEditor(int line, int offset)
{
    rdeEdit->ClearDocument();
    for (const TWordMakeLine& entry : FTags.Lines())
        rdeEdit->AddTextInNewParagraph(entry.English, 0, 0);
    rdeEdit->FormatDocument();
    const int count = rdeEdit->GetItemCount();
    if (count > 0) {
        line = std::clamp(line, 0, count - 1);
        offset = std::clamp(offset, 1, static_cast<int>(rdeEdit->GetItemText(line).size()) + 1);
        rdeEdit->SetSelectionBounds(line, offset, line, offset);
    }
    rdeEdit->ClearUndoHistory();
    ShowLineChinese();
    RefreshTags();
}

void TFrmVWordMake::ApplyEdit(const TWordMakeEdit& edit)
{
    if (edit.Rebuild)
        RebuildEditor(edit.Line, edit.Offset);
    else if (edit.ClearUndo)
        rdeEdit->ClearUndoHistory();
    RefreshTags();
}

void TFrmVWordMake::GotoLine(int line)
{
    rdeEdit->SetSelectionBounds(line, 1, line, 1);
}

void TFrmVWordMake::ShowLineChinese()
{
    const int line = CaretLine();
    if (line < 0 || line >= FTags.Count())
        return;
    FUpdatingBoxes = true;
    if (ediChina->toPlainText() != FTags[line].China)
        ediChina->setPlainText(FTags[line].China);
    FUpdatingBoxes = false;
}

void TFrmVWordMake::RefreshTags()
{
    if (!rdeEdit)
        return;
    pbStartTime->update();
    pbEndTime->update();
}

void TFrmVWordMake::rdeEditCaretMove()
{
    int x = 0, top = 0;
    const int line = CaretLine();
    if (line >= 0 && rdeEdit->EditData()->GetItemClientCoords(line, x, top) && rdeEdit->CaretPos().y() >= -1)
        FCaretShift = rdeEdit->CaretPos().y() - top;
    rdeEdit->update();
    RefreshTags();
    ShowLineChinese();
}

void TFrmVWordMake::ediStartTimeStampChange()
{
    if (FUpdatingBoxes)
        return;
    const int line = CaretLine();
    if (line >= 0 && line < FTags.Count())
        FTags[line].StartTag = ediStartTimeStamp->text();
}

void TFrmVWordMake::ediEndTimeStampChange()
{
    if (FUpdatingBoxes)
        return;
    const int line = CaretLine();
    if (line >= 0 && line < FTags.Count())
        FTags[line].EndTag = ediEndTimeStamp->text();
}

void TFrmVWordMake::ediChinaChange()
{
    if (FUpdatingBoxes)
        return;
    const int line = CaretLine();
    if (line >= 0 && line < FTags.Count())
        FTags[line].China = ediChina->toPlainText();
}

// Both columns are drawn alike: the caret line's band, and the tags of the
// other lines at the heights the editor lays their lines out. The caret
// line's tags are in the two edit boxes, placed while the start column is
// painted.
void TFrmVWordMake::PaintTagColumn(TCanvas& canvas, TPaintBox* box, bool start)
{
    std::vector<TStampItem>& stamps = start ? FStartStamps : FEndStamps;
    stamps.clear();
    if (!rdeEdit)
        return;
    const QRect area = box->rect();
    canvas.BrushColor = VMakeClientColor;
    canvas.BrushStyle = TBrushStyle::Solid;
    canvas.FillRect(area);
    const int count = FTags.Count();
    const int itemCount = rdeEdit->GetItemCount();
    if (count == 0 || itemCount == 0)
        return;
    const int caretLine = std::clamp(rdeEdit->GetCaretItemIndex(), 0, itemCount - 1);
    TRDEditRDData* data = rdeEdit->EditData();
    // The lines' tops as the editor lays them out, in the column's pixels,
    // shifted as the caret's rectangle stands against its line.
    const QPoint origin = box->mapFromGlobal(rdeEdit->viewport()->mapToGlobal(QPoint(0, 0)));
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    int pitch = VMakeReferencePitch;
    if (itemCount >= 2 && data->GetItemCoords(0, x0, y0) && data->GetItemCoords(1, x1, y1) && y1 > y0)
        pitch = y1 - y0;
    int caretTop = 0;
    int cx = 0;
    if (data->GetItemClientCoords(caretLine, cx, caretTop))
        caretTop += origin.y() + FCaretShift;
    else
        caretTop = rdeEdit->CaretPos().y() + origin.y();
    const auto lineTop = [&](int i) {
        int x = 0, top = 0;
        if (i < itemCount && data->GetItemClientCoords(i, x, top))
            return top + origin.y() + FCaretShift;
        return caretTop + (i - caretLine) * pitch;
    };
    const auto tagOf = [start, this](int i) { return start ? FTags[i].StartTag : FTags[i].EndTag; };

    canvas.BrushColor = VMakeBandColor;
    canvas.FillRect(QRect(0, caretTop - 4, area.width(), pitch));
    canvas.Font = VMakeLabelFont(VMakeTagColor);
    canvas.Font.Size = 10;
    canvas.BrushColor = VMakeClientColor;

    if (start) {
        FUpdatingBoxes = true;
        const QPoint boxPos(5, caretTop + 3);
        for (QLineEdit* edit : {ediStartTimeStamp, ediEndTimeStamp})
            if (edit->pos() != boxPos)
                edit->move(boxPos);
        if (caretLine < count) {
            if (ediStartTimeStamp->text() != FTags[caretLine].StartTag)
                ediStartTimeStamp->setText(FTags[caretLine].StartTag);
            if (ediEndTimeStamp->text() != FTags[caretLine].EndTag)
                ediEndTimeStamp->setText(FTags[caretLine].EndTag);
        }
        FUpdatingBoxes = false;
    }

    for (int i = std::min(caretLine, count) - 1; i >= 0; --i) {
        const int top = lineTop(i);
        if (top + 3 < -29)
            break;
        canvas.TextOut(5, top + 3, tagOf(i));
        stamps.push_back({QRect(0, top - 4, area.width(), pitch), i});
    }
    // The lines below run to the editor's last line.
    for (int i = caretLine + 1; i < std::min(count, itemCount); ++i) {
        const int top = lineTop(i);
        if (top + 3 > area.height())
            break;
        canvas.TextOut(5, top + 3, tagOf(i));
        stamps.push_back({QRect(0, top - 4, area.width(), pitch), i});
    }
}

void TFrmVWordMake::TagColumnMouseDown(const std::vector<TStampItem>& stamps, int x, int y)
{
    for (const TStampItem& item : stamps)
        if (PointInRect(x, y, item.Rect)) {
            rdeEdit->setFocus();
            GotoLine(item.Line);
            return;
        }
}

void TFrmVWordMake::rdeEditKeyDown(uint16_t& key, TShiftState shift)
{
    // A split or a cut whose key-up did not come (a key held down and
    // repeating) is finished first.
    if (FTags.CutPending())
        ApplyEdit(FTags.EndCut());
    if (FEnterPending)
        TakeUpSplit();
    if (key == VKeyReturn)
        FEnterPending = true;
    const int line = CaretLine();
    const int offset = CaretOffset();
    const QByteArray text = line >= 0 && line < rdeEdit->GetItemCount() ? rdeEdit->GetItemText(line) : QByteArray();
    const bool ctrl = shift & ssCtrl;
    const bool plain = !(shift & (ssCtrl | ssShift | ssAlt));

    if (key == VKeyBack) {
        if (rdeEdit->HasSelection()) {
            key = 0;
            return;
        }
        if (offset == 1) {
            if (line == 0) {
                key = 0;
                return;
            }
            const TWordMakeEdit edit = FTags.BackspaceAtLineStart(line, EditorLines());
            if (edit.Swallow) {
                key = 0;
                ApplyEdit(edit);
            } else {
                // The untouched line went with its entry; the editor joins it.
                rdeEdit->ClearUndoHistory();
                FJoinPending = true;
            }
            return;
        }
        if (const int n = VWideCharBefore(text, offset)) {
            key = 0;
            rdeEdit->SetSelectionBounds(line, offset - n, line, offset);
            rdeEdit->DeleteSelection();
        }
        return;
    }
    if (key == VKeyDelete && !rdeEdit->HasSelection()) {
        if (offset == text.size() + 1) {
            key = 0;
            ApplyEdit(FTags.DeleteAtLineEnd(line, EditorLines()));
            return;
        }
        if (const int n = VWideCharAfter(text, offset)) {
            key = 0;
            rdeEdit->SetSelectionBounds(line, offset, line, offset + n);
            rdeEdit->DeleteSelection();
        }
        return;
    }
    if (((key == VKeyX && ctrl) || key == VKeyDelete) && rdeEdit->HasSelection()) {
        TWordMakeBounds bounds;
        rdeEdit->GetSelectionBounds(bounds.StartLine, bounds.StartOffset, bounds.EndLine, bounds.EndOffset, false);
        FTags.BeginCut(bounds, EditorLines());
        return;
    }
    if (key == VKeyLeft && plain) {
        if (const int n = VWideCharBefore(text, offset)) {
            key = 0;
            rdeEdit->SetSelectionBounds(line, offset - n, line, offset - n);
        }
        return;
    }
    if (key == VKeyRight && plain) {
        if (const int n = VWideCharAfter(text, offset)) {
            key = 0;
            rdeEdit->SetSelectionBounds(line, offset + n, line, offset + n);
        }
        return;
    }
    if (key == VKeyV && ctrl) {
        key = 0;
        // The clipboard passes through the buffer editor, which takes its
        // content in its own styles; the line editor pastes that.
        rdeBuffer->ClearDocument();
        rdeBuffer->Paste();
        rdeBuffer->SelectAllItems();
        rdeBuffer->CopySelection();
        const int before = rdeEdit->GetItemCount();
        rdeEdit->Paste();
        NormalisePastedLines();
        ApplyEdit(FTags.AfterPaste(CaretLine(), CaretOffset(), EditorLines()));
        // The editor's undo must not take back lines the tags now count.
        if (rdeEdit->GetItemCount() != before)
            rdeEdit->ClearUndoHistory();
        return;
    }
}

void TFrmVWordMake::NormalisePastedLines()
{
    // One text item a line: pasted text in other styles, several items in
    // one paragraph, or items that are not text (pictures, tables) are made
    // into plain lines again.
    TRDEditRDData* data = rdeEdit->EditData();
    const int count = rdeEdit->GetItemCount();
    bool plainLines = true;
    for (int i = 0; i < count && plainLines; ++i) {
        const TCustomRDItemInfo* item = data->ItemAt(i);
        plainLines = item->StyleNo == 0 && item->ParaNo == 0 && !(item->ItemOptions & rdioUnicode) &&
                     data->StartsNewLine(i);
    }
    if (plainLines)
        return;
    const int caretItem = CaretLine();
    const int caretOffset = CaretOffset();
    const uint32_t codePage = data->CodePageOfStyle(0);
    std::vector<QByteArray> lines;
    int caretLine = 0;
    int caretAt = 1;
    for (int i = 0; i < count; ++i) {
        const TCustomRDItemInfo* item = data->ItemAt(i);
        if (lines.empty() || data->StartsNewLine(i))
            lines.emplace_back();
        QByteArray text;
        if (item->StyleNo >= 0)
            text = item->ItemOptions & rdioUnicode ? QStringToAnsi(codePage, rdeEdit->GetItemTextW(i))
                                                   : rdeEdit->GetItemText(i);
        text.replace('\t', ' ');
        if (i == caretItem) {
            caretLine = static_cast<int>(lines.size()) - 1;
            caretAt = static_cast<int>(lines.back().size()) + (item->StyleNo >= 0 ? std::max(1, caretOffset) : 1);
        }
        lines.back() += text;
    }
    rdeEdit->ClearDocument();
    for (const QByteArray& line : lines)
        rdeEdit->AddTextInNewParagraph(line, 0, 0);
    rdeEdit->FormatDocument();
    if (!lines.empty()) {
        caretAt = std::clamp(caretAt, 1, static_cast<int>(lines[static_cast<size_t>(caretLine)].size()) + 1);
        rdeEdit->SetSelectionBounds(caretLine, caretAt, caretLine, caretAt);
    }
    rdeEdit->ClearUndoHistory();
}

void TFrmVWordMake::TakeUpSplit()
{
    FEnterPending = false;
    const TWordMakeEdit edit = FTags.SplitBefore(CaretLine(), EditorLines());
    ApplyEdit(edit);
    // The Chinese box is emptied only when the empty last line was dropped.
    if (edit.DroppedLastLine) {
        FUpdatingBoxes = true;
        ediChina->clear();
        FUpdatingBoxes = false;
    }
    ShowLineChinese();
}

void TFrmVWordMake::rdeEditKeyUp(uint16_t& key, TShiftState)
{
    if ((key == VKeyX || key == VKeyDelete) && FTags.CutPending()) {
        const TWordMakeEdit edit = FTags.EndCut();
        if (edit.Swallow) {
            key = 0;
            ApplyEdit(edit);
        }
    } else if (key == VKeyReturn) {
        if (FEnterPending)
            TakeUpSplit();
    } else if (key == VKeyBack && FJoinPending) {
        rdeEdit->ClearUndoHistory();
    }
    FJoinPending = false;
    // Whatever the key did, one entry a line.
    if (rdeEdit->GetItemCount() != FTags.Count())
        ApplyEdit(FTags.AfterPaste(CaretLine(), CaretOffset(), EditorLines()));
    RefreshTags();
}

// ------------------------------------------------------------ buttons

void TFrmVWordMake::RefreshButtons()
{
    const bool active =
        FPlayer && (FPlayer->VideoPlayState() == vpsPlay || FPlayer->VideoPlayState() == vpsPause);
    psbPlay->setVisible(!active);
    psbPause->setVisible(active);
    psbStop->setEnabled(active);
    psbQuick->setEnabled(active);
    psbSlow->setEnabled(active);
    ppsbUndo->setEnabled(false);
    psbRedo->setEnabled(false);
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

void TFrmVWordMake::ppsbSoundClick()
{
    ppsbSound->SetButtonEnabled(!ppsbSound->ButtonEnabled());
    if (FPlayer)
        FPlayer->SetVolume(ppsbSound->ButtonEnabled() ? PiboSoundVolume->Position() : 0);
}

void TFrmVWordMake::PiboSoundVolumeClick()
{
    if (FPlayer)
        FPlayer->SetVolume(PiboSoundVolume->Position());
}

void TFrmVWordMake::piboProgressClick()
{
    if (!FPlayer)
        return;
    FFollowProgress = false;
    const int position = piboProgress->Position();
    const int index = FPlayer->IndexOfTime(position);
    try {
        if (index >= 0)
            FPlayer->GotoTime(index, position);
    } catch (...) {
        FFollowProgress = true;
        throw;
    }
    FFollowProgress = true;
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
        const std::int64_t start = SrtTimeToMSec(VTagTime(startTag));
        if (start >= FPlayer->TotalTime()) {
            ShowInfo(QStringLiteral("时间标签超出音频播放时间范围！"));
            return;
        }
        std::int64_t end = SrtTimeToMSec(VTagTime(endTag));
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
    if (id == 0)
        return;
    RunGuarded([this, id] {
        if (id == SystemPara.HotKeyF5) {
            if (FPlayer && (FPlayer->VideoPlayState() == vpsPlay || FPlayer->VideoPlayState() == vpsPause))
                psbPauseClick();
            else
                psbPlayClick();
        } else if (id == SystemPara.HotKeyF7) {
            if (psbQuick->isEnabled())
                psbQuickClick();
        } else if (id == SystemPara.HotKeyF8) {
            if (psbSlow->isEnabled())
                psbSlowClick();
        } else if (id == SystemPara.HotKeyF9) {
            if (ppsbEdit->isEnabled())
                ppsbEditClick();
        }
    });
}
