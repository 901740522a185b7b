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
#include <QtWidgets/QTextEdit>

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace {

constexpr TColor MakeToolColor = 16775144;
constexpr TColor MakeClientColor = 16774371;
constexpr TColor MakeBandColor = 16771526;
constexpr TColor MakeTagColor = 12546058;
constexpr TColor MakeTextColor = 4210752;
constexpr TColor MakeBottomColor = 16771270;
constexpr TColor MakeKeyColor = 12417296;
constexpr TColor MakeTimeColor = 14321675;
constexpr TColor MakeLineBackColor = 16641751;
constexpr int MakePlayToolHeight = 36;
constexpr int MakeToolHeight = 65;
constexpr int MakeChinaHeight = 73;
constexpr int MakeBottomHeight = 39;
constexpr int MakeTimeWidth = 80;
// The reference pitch of a line (text style 0 and 10 pixels between lines
// on the reference fonts); the editor's own layout gives the real one.
constexpr int MakeReferencePitch = 26;

constexpr uint16_t MakeKeyBack = 8;
constexpr uint16_t MakeKeyReturn = 13;
constexpr uint16_t MakeKeyLeft = 37;
constexpr uint16_t MakeKeyRight = 39;
constexpr uint16_t MakeKeyDelete = 46;
constexpr uint16_t MakeKeyV = 86;
constexpr uint16_t MakeKeyX = 88;

const QString AudioFilter = QStringLiteral("音频(*.wav,*.mp3)|*.wav;*.mp3|Wav(*.wav)|*.wav|Mp3(*.mp3)|*.mp3");
const QString AudioLrcFilter = QStringLiteral("音频字幕文件(*.lrc,*.plrc)|*.lrc;*.plrc");

QString MakeTempFolder()
{
    return ProgramFolder() + QStringLiteral("temp/");
}

// The file name without its last extension.
QString MakeBaseName(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot < 0 ? name : name.left(dot);
}

// The text between a tag's brackets.
QString TagTime(const QString& tag)
{
    return tag.mid(1, tag.size() - 2);
}

// The length in bytes of the GB18030 character that starts at byte i of s
// (1 for ASCII).
int Gb18030CharLength(const QByteArray& s, qsizetype i)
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
// line, or 0 when it is ASCII or there is none: the character is stepped
// over and deleted whole.
int WideCharBefore(const QByteArray& s, int offset)
{
    const qsizetype end = offset - 1;
    qsizetype i = 0;
    int last = 0;
    while (i < end && i < s.size()) {
        last = Gb18030CharLength(s, i);
        i += last;
    }
    if (i != end || last <= 1)
        return 0;
    return last;
}

// The same for the character just after offset.
int WideCharAfter(const QByteArray& s, int offset)
{
    const qsizetype start = offset - 1;
    if (start < 0 || start >= s.size())
        return 0;
    const int length = Gb18030CharLength(s, start);
    return length > 1 ? length : 0;
}

// The maker's two style sheets. Every line is written in text style 0 and
// paragraph style 0: Arial, 10 pixels between lines, no wrapping. The
// buffer's styles are Unicode styles; their character set is the system's
// own, so that ANSI text the line editor puts on the clipboard is read in
// the code page it was written in (the system's) and comes back whole.
std::unique_ptr<TRDStyle> MakeSheet(bool buffer)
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
    sheet->TextStyles().Items(0)->Color = MakeTextColor;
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
        second->Background.Color = MakeLineBackColor;
    }
    return sheet;
}

void SetUpMakerEditor(TRichDocEdit* editor, TRDStyle* sheet)
{
    editor->SetStyle(sheet);
    editor->SetReadOnly(false);
    editor->SetHScrollVisible(false);
    editor->SetBorderStyle(TBorderStyle::bsNone);
    editor->LeftMargin = 3;
    editor->RightMargin = 3;
    editor->SetColor(MakeClientColor);
}

TFont MakeLabelFont(TColor color, int height = -12, bool bold = false)
{
    TFont font;
    font.Color = color;
    font.SetHeight(height);
    font.Bold = bold;
    return font;
}

// Writes the finished package over target: renamed into place (which
// replaces it at once), or, on another file system, copied beside it first.
bool ReplaceWithFile(const QString& finished, const QString& target)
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

TFrmWordMake::TFrmWordMake(QWidget* parent) : TForm(parent)
{
    setWindowTitle(QStringLiteral("字幕制作"));
    setMinimumSize(400, 300);

    const auto button = [this](QWidget* parent, const char* name, TPiboSpeedButtonType kind, const QString& hint,
                               void (TFrmWordMake::*handler)()) {
        auto* b = new TPiboSpeedButton(parent);
        b->setObjectName(QString::fromLatin1(name));
        b->SetPiboSpeedButtonType(kind);
        b->setToolTip(hint);
        if (handler)
            b->OnClick = [this, handler] { RunGuarded([this, handler] { (this->*handler)(); }); };
        return b;
    };

    panContain = new QWidget(this);
    panContain->setObjectName(QStringLiteral("panContain"));
    panContain->hide();

    panPlayTool = new QWidget(this);
    panPlayTool->setObjectName(QStringLiteral("panPlayTool"));
    SetWidgetColor(panPlayTool, clBlack);
    piboProgress = new TPiboProgressBar(panPlayTool);
    piboProgress->setObjectName(QStringLiteral("piboProgress"));
    piboProgress->OnClick = [this] { RunGuarded([this] { piboProgressClick(); }); };
    piboProgress->OnPositionChange = [] {};
    ppsbSound = button(panPlayTool, "ppsbSound", psbtSound, QStringLiteral("开/关声音"), &TFrmWordMake::ppsbSoundClick);
    PiboSoundVolume = new TPiboSoundVolume(panPlayTool);
    PiboSoundVolume->setObjectName(QStringLiteral("PiboSoundVolume"));
    PiboSoundVolume->setToolTip(QStringLiteral("调节声音大小"));
    PiboSoundVolume->OnClick = [this] { RunGuarded([this] { PiboSoundVolumeClick(); }); };
    piboProgress->move(10, (MakePlayToolHeight - piboProgress->height()) / 2);

    Panel3 = new QWidget(this);
    Panel3->setObjectName(QStringLiteral("Panel3"));
    SetWidgetColor(Panel3, MakeToolColor);
    ppsbOpen = button(Panel3, "ppsbOpen", psbtWorkFileOpen, QStringLiteral("打开"), &TFrmWordMake::ppsbOpenClick);
    psbPlay = button(Panel3, "psbPlay", psbtWorkPlay, QStringLiteral("播放/暂停"), &TFrmWordMake::psbPlayClick);
    psbPause = button(Panel3, "psbPause", psbtWorkPause, QStringLiteral("播放/暂停"), &TFrmWordMake::psbPauseClick);
    psbStop = button(Panel3, "psbStop", psbtWorkStop, QStringLiteral("停止"), &TFrmWordMake::psbStopClick);
    psbQuick = button(Panel3, "psbQuick", psbtWorkQuick, QStringLiteral("快退"), &TFrmWordMake::psbQuickClick);
    psbSlow = button(Panel3, "psbSlow", psbtWorkSlow, QStringLiteral("快进"), &TFrmWordMake::psbSlowClick);
    ppsbAdd = button(Panel3, "ppsbAdd", psbtWorkAdd, QStringLiteral("增加时间标签"), &TFrmWordMake::ppsbAddClick);
    ppsbEdit = button(Panel3, "ppsbEdit", psbtWorkEdit, QStringLiteral("标记时间标签"), &TFrmWordMake::ppsbEditClick);
    ppsbDelete =
        button(Panel3, "ppsbDelete", psbtWorkDelete, QStringLiteral("删除时间标签"), &TFrmWordMake::ppsbDeleteClick);
    psbSave = button(Panel3, "psbSave", psbtWorkSave, QStringLiteral("保存"), &TFrmWordMake::psbSaveClick);
    // Undo and redo of the maker's own have no action and stay hidden.
    ppsbUndo = button(Panel3, "ppsbUndo", psbtWorkUndo, QStringLiteral("撤销"), nullptr);
    psbRedo = button(Panel3, "psbRedo", psbtWorkRedo, QStringLiteral("取消撤销"), nullptr);
    ppsbUndo->hide();
    psbRedo->hide();
    {
        int x = 12;
        for (TPiboSpeedButton* b : {ppsbOpen, psbPlay, psbStop, psbQuick, psbSlow, ppsbAdd, ppsbEdit, ppsbDelete, psbSave}) {
            b->move(x, 10);
            x += b->width() + 10;
        }
        psbPause->move(psbPlay->pos());
        psbPause->hide();
    }
    labKey = NewLabel(Panel3, QStringLiteral("快捷键： 播放（F5）| 快退（F7）| 快进（F8）| 时间标签（F9）"));
    labKey->setObjectName(QStringLiteral("labKey"));
    SetLabelFont(labKey, MakeLabelFont(MakeKeyColor));
    labTime = NewLabel(Panel3, QStringLiteral("00:00.00"));
    labTime->setObjectName(QStringLiteral("labTime"));
    SetLabelFont(labTime, MakeLabelFont(MakeTimeColor, -16, true));
    labTimeSign = NewLabel(Panel3, QStringLiteral("时间标签"));
    labTimeSign->setObjectName(QStringLiteral("labTimeSign"));
    SetLabelFont(labTimeSign, MakeLabelFont(MakeTagColor));
    labTimeSign->move(10, MakeToolHeight - labTimeSign->height() - 6);
    labEnglishGridTitle = NewLabel(Panel3, QStringLiteral("英文"));
    labEnglishGridTitle->setObjectName(QStringLiteral("labEnglishGridTitle"));
    SetLabelFont(labEnglishGridTitle, MakeLabelFont(MakeTagColor));
    labEnglishGridTitle->move(MakeTimeWidth + 6, labTimeSign->y());

    panClient = new QWidget(this);
    panClient->setObjectName(QStringLiteral("panClient"));
    SetWidgetColor(panClient, MakeClientColor);
    panTime = new QWidget(panClient);
    panTime->setObjectName(QStringLiteral("panTime"));
    SetWidgetColor(panTime, MakeClientColor);
    pbIndex = new TPaintBox(panTime);
    pbIndex->setObjectName(QStringLiteral("pbIndex"));
    pbIndex->setAttribute(Qt::WA_OpaquePaintEvent);
    pbIndex->OnPaint = [this](TCanvas& canvas) { pbIndexPaint(canvas); };
    pbIndex->OnMouseDown = [this](TMouseButton, Qt::KeyboardModifiers, int x, int y) {
        RunGuarded([this, x, y] { pbIndexMouseDown(x, y); });
    };
    ediTimeStamp = new QLineEdit(panTime);
    ediTimeStamp->setObjectName(QStringLiteral("ediTimeStamp"));
    ediTimeStamp->setFrame(false);
    ediTimeStamp->setGeometry(5, 3, 74, 14);
    ediTimeStamp->setText(QStringLiteral("[00:00.00]"));
    {
        QPalette palette = ediTimeStamp->palette();
        palette.setColor(QPalette::Base, ToQColor(MakeBandColor));
        palette.setColor(QPalette::Text, ToQColor(MakeTagColor));
        ediTimeStamp->setPalette(palette);
        TFont font = MakeLabelFont(MakeTagColor);
        font.Size = 10;
        ediTimeStamp->setFont(font.ToQFont());
        ediTimeStamp->setTextMargins(0, 0, 0, 0);
        ediTimeStamp->setContentsMargins(0, 0, 0, 0);
    }
    connect(ediTimeStamp, &QLineEdit::textChanged, this, [this] { ediTimeStampChange(); });

    RDStyle = MakeSheet(false);
    RDStyleBuffer = MakeSheet(true);
    rdeEdit = new TRichDocEdit(panClient);
    rdeEdit->setObjectName(QStringLiteral("rdeEdit"));
    SetUpMakerEditor(rdeEdit, RDStyle.get());
    rdeBuffer = new TRichDocEdit(panClient);
    rdeBuffer->setObjectName(QStringLiteral("rdeBuffer"));
    SetUpMakerEditor(rdeBuffer, RDStyleBuffer.get());
    rdeBuffer->hide();
    rdeEdit->OnCaretMove = [this](QObject*) { RunGuarded([this] { rdeEditCaretMove(); }); };
    rdeEdit->OnDblClick = [this](QObject*) { RunGuarded([this] { rdeEditDblClick(); }); };
    rdeEdit->OnKeyDown = [this](QObject*, uint16_t& key, TShiftState shift) {
        RunGuarded([&] { rdeEditKeyDown(key, shift); });
    };
    rdeEdit->OnKeyPress = [this](QObject*, QChar& key) { rdeEditKeyPress(key); };
    rdeEdit->OnKeyUp = [this](QObject*, uint16_t& key, TShiftState shift) {
        RunGuarded([&] { rdeEditKeyUp(key, shift); });
    };
    // The tags follow the lines when the editor scrolls.
    connect(rdeEdit->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { RefreshTags(); });

    panChina = new QWidget(this);
    panChina->setObjectName(QStringLiteral("panChina"));
    SetWidgetColor(panChina, MakeClientColor);
    labChinaTitle = NewLabel(panChina, QStringLiteral("译文"));
    labChinaTitle->setObjectName(QStringLiteral("labChinaTitle"));
    SetLabelFont(labChinaTitle, MakeLabelFont(MakeTagColor));
    labChinaTitle->move(10, 6);
    ediChina = new QTextEdit(panChina);
    ediChina->setObjectName(QStringLiteral("ediChina"));
    ediChina->setAcceptRichText(false);
    ediChina->setFrameShape(QFrame::NoFrame);
    {
        QPalette palette = ediChina->palette();
        palette.setColor(QPalette::Text, ToQColor(MakeTextColor));
        ediChina->setPalette(palette);
    }
    connect(ediChina, &QTextEdit::textChanged, this, [this] { ediChinaChange(); });

    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    SetWidgetColor(Panel1, MakeBottomColor);
    ppsbAutoCut = button(Panel1, "ppsbAutoCut", pbstInfoButton, QString(), &TFrmWordMake::ppsbAutoCutClick);
    ppsbAutoCut->SetCaption(QStringLiteral("自动断句 "));
    ppsbLoadLrc = button(Panel1, "ppsbLoadLrc", pbstInfoButton, QString(), &TFrmWordMake::ppsbLoadLrcClick);
    ppsbLoadLrc->SetCaption(QStringLiteral("载入字幕"));
    ppsbClear = button(Panel1, "ppsbClear", pbstInfoButton, QString(), &TFrmWordMake::ppsbClearClick);
    ppsbClear->SetCaption(QStringLiteral("清空"));
    {
        int x = 12;
        for (TPiboSpeedButton* b : {ppsbAutoCut, ppsbLoadLrc, ppsbClear}) {
            b->resize(b->sizeHint());
            b->move(x, (MakeBottomHeight - b->height()) / 2);
            x += b->width() + 10;
        }
    }

    // FormCreate
    rdeEdit->SetSelectColor(MakeBandColor);
    rdeEdit->SetHasSelectColor(true);
}

TFrmWordMake::~TFrmWordMake()
{
    // The player first (its events point at us), then the editors before
    // their style sheets.
    if (FPlayer) {
        FPlayer->OnPlayProgress = nullptr;
        FPlayer->OnPlayOver = nullptr;
        delete FPlayer;
        FPlayer = nullptr;
        SystemPara.IsPlaying = false;
    }
    rdeEdit->OnCaretMove = nullptr;
    rdeEdit->OnKeyDown = nullptr;
    rdeEdit->OnKeyUp = nullptr;
    delete rdeEdit;
    delete rdeBuffer;
    rdeEdit = nullptr;
    rdeBuffer = nullptr;
}

void TFrmWordMake::showEvent(QShowEvent* event)
{
    TForm::showEvent(event);
    if (FShown)
        return;
    FShown = true;
    RunGuarded([this] { FormShow(); });
}

void TFrmWordMake::resizeEvent(QResizeEvent* event)
{
    TForm::resizeEvent(event);
    FormResize();
}

void TFrmWordMake::FormShow()
{
    FPlayer = new TPiboAudioPlay(panContain);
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
    panPlayTool->setGeometry(0, y, w, MakePlayToolHeight);
    y += MakePlayToolHeight;
    Panel3->setGeometry(0, y, w, MakeToolHeight);
    y += MakeToolHeight;
    const int bottom = h - MakeBottomHeight - MakeChinaHeight;
    panClient->setGeometry(0, y, w, std::max(0, bottom - y));
    panChina->setGeometry(0, bottom, w, MakeChinaHeight);
    Panel1->setGeometry(0, h - MakeBottomHeight, w, MakeBottomHeight);
    panContain->setGeometry(0, 0, w, 25);

    panTime->setGeometry(0, 0, MakeTimeWidth, panClient->height());
    pbIndex->setGeometry(0, 0, MakeTimeWidth, panClient->height());
    rdeEdit->setGeometry(MakeTimeWidth, 0, std::max(0, w - MakeTimeWidth), panClient->height());
    rdeBuffer->setGeometry(rdeEdit->geometry());
    ediChina->setGeometry(10, 24, std::max(0, w - 20), MakeChinaHeight - 28);

    const int barWidth =
        panPlayTool->width() - piboProgress->Left() - ppsbSound->width() - PiboSoundVolume->Width() - 20;
    piboProgress->SetWidth(std::max(0, barWidth));
    ppsbSound->move(piboProgress->Left() + piboProgress->Width() + 10, (MakePlayToolHeight - ppsbSound->height()) / 2);
    PiboSoundVolume->move(ppsbSound->x() + ppsbSound->width() + 5,
                          (MakePlayToolHeight - PiboSoundVolume->height()) / 2);
    piboProgress->SetPosition(piboProgress->Position());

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
        const QString base = MakeBaseName(path);
        const QString temp = MakeTempFolder();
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
    const QString copy = MakeTempFolder() + QStringLiteral("PiboTempAutoCut.wav");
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
        item.StartTime = TagTime(FTags[i].StartTag);
        item.English = i < rdeEdit->GetItemCount() ? rdeEdit->GetItemTextW(i) : QString();
        item.China = FTags[i].China;
        items.append(item);
    }
    const QString temp = MakeTempFolder();
    const QString base = MakeBaseName(FMediaFile);
    const QString subtitle = temp + base + QStringLiteral(".plrc");
    if (!SavePlrcFile(items, subtitle))
        return false;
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
    const bool ok = JoinPackFile(subtitle, media, made) && ZipInPlace(made) && ReplaceWithFile(made, packagePath);
    QFile::remove(made);
    return ok;
}

// ------------------------------------------------------------ the editor and the tags

std::vector<QByteArray> TFrmWordMake::EditorLines() const
{
    std::vector<QByteArray> lines;
    const int count = rdeEdit->GetItemCount();
    lines.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        lines.push_back(rdeEdit->GetItemText(i));
    return lines;
}

int TFrmWordMake::CaretLine()
{
    return rdeEdit->GetCaretItemIndex();
}

int TFrmWordMake::CaretOffset()
{
    return rdeEdit->GetCaretItemOffset();
}

void TFrmWordMake::FillEditor()
{
    FTags.Clear();
    rdeEdit->ClearDocument();
    const uint32_t codePage = rdeEdit->EditData()->CodePageOfStyle(0);
    if (FPlayer) {
        for (const TAudioLrcItem& item : FPlayer->AudioLrcItems()) {
            TWordMakeLine line = FTags.NewLine(QLatin1Char('[') + item.StartTime + QLatin1Char(']'));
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

void TFrmWordMake::RebuildEditor(int line, int offset)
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

void TFrmWordMake::ApplyEdit(const TWordMakeEdit& edit)
{
    if (edit.Rebuild)
        RebuildEditor(edit.Line, edit.Offset);
    else if (edit.ClearUndo)
        rdeEdit->ClearUndoHistory();
    RefreshTags();
}

void TFrmWordMake::GotoLine(int line)
{
    rdeEdit->SetSelectionBounds(line, 1, line, 1);
}

void TFrmWordMake::ShowLineChinese()
{
    const int line = CaretLine();
    if (line < 0 || line >= FTags.Count())
        return;
    FUpdatingBoxes = true;
    if (ediChina->toPlainText() != FTags[line].China)
        ediChina->setPlainText(FTags[line].China);
    FUpdatingBoxes = false;
}

void TFrmWordMake::RefreshTags()
{
    if (!rdeEdit)
        return;
    pbIndex->update();
}

void TFrmWordMake::rdeEditCaretMove()
{
    int x = 0, top = 0;
    const int line = CaretLine();
    if (line >= 0 && rdeEdit->EditData()->GetItemClientCoords(line, x, top) && rdeEdit->CaretPos().y() >= -1)
        FCaretShift = rdeEdit->CaretPos().y() - top;
    rdeEdit->update();
    RefreshTags();
    ShowLineChinese();
    ediTimeStamp->setEnabled(CaretLine() != 0);
}

void TFrmWordMake::ediTimeStampChange()
{
    if (FUpdatingBoxes)
        return;
    const int line = CaretLine();
    if (line >= 0 && line < FTags.Count())
        FTags[line].StartTag = ediTimeStamp->text();
}

void TFrmWordMake::ediChinaChange()
{
    if (FUpdatingBoxes)
        return;
    const int line = CaretLine();
    if (line >= 0 && line < FTags.Count())
        FTags[line].China = ediChina->toPlainText();
}

void TFrmWordMake::pbIndexPaint(TCanvas& canvas)
{
    FStampItems.clear();
    if (!rdeEdit)
        return;
    const QRect box = pbIndex->rect();
    canvas.BrushColor = MakeClientColor;
    canvas.BrushStyle = TBrushStyle::Solid;
    canvas.FillRect(box);
    const int count = FTags.Count();
    const int itemCount = rdeEdit->GetItemCount();
    if (count == 0 || itemCount == 0)
        return;
    const int caretLine = std::clamp(rdeEdit->GetCaretItemIndex(), 0, itemCount - 1);
    TRDEditRDData* data = rdeEdit->EditData();
    // The lines' tops as the editor lays them out, in the tag column's
    // pixels; the caret's top is the line's top less one pixel.
    const QPoint origin = pbIndex->mapFromGlobal(rdeEdit->viewport()->mapToGlobal(QPoint(0, 0)));
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    int pitch = MakeReferencePitch;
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

    canvas.BrushColor = MakeBandColor;
    canvas.FillRect(QRect(0, caretTop - 4, box.width(), pitch));
    canvas.Font = MakeLabelFont(MakeTagColor);
    canvas.Font.Size = 10;
    canvas.BrushColor = MakeClientColor;

    // The caret line's tag is in the edit box only.
    FUpdatingBoxes = true;
    const QPoint boxPos(5, caretTop + 3);
    if (ediTimeStamp->pos() != boxPos)
        ediTimeStamp->move(boxPos);
    if (caretLine < count && ediTimeStamp->text() != FTags[caretLine].StartTag)
        ediTimeStamp->setText(FTags[caretLine].StartTag);
    FUpdatingBoxes = false;

    for (int i = caretLine - 1; i >= 0 && i < count; --i) {
        const int top = lineTop(i);
        if (top + 3 < -29)
            break;
        canvas.TextOut(5, top + 3, FTags[i].StartTag);
        FStampItems.push_back({QRect(0, top - 4, box.width(), pitch), i});
    }
    for (int i = caretLine + 1; i < count; ++i) {
        const int top = lineTop(i);
        if (top + 3 > box.height())
            break;
        canvas.TextOut(5, top + 3, FTags[i].StartTag);
        FStampItems.push_back({QRect(0, top - 4, box.width(), pitch), i});
    }
}

void TFrmWordMake::pbIndexMouseDown(int x, int y)
{
    for (const TStampItem& item : FStampItems)
        if (PointInRect(x, y, item.Rect)) {
            rdeEdit->setFocus();
            GotoLine(item.Line);
            return;
        }
}

void TFrmWordMake::rdeEditKeyDown(uint16_t& key, TShiftState shift)
{
    // A split or a cut whose key-up did not come (a key held down and
    // repeating) is finished first.
    if (FTags.CutPending())
        ApplyEdit(FTags.EndCut());
    if (FEnterPending)
        TakeUpSplit();
    if (key == MakeKeyReturn)
        FEnterPending = true;
    const int line = CaretLine();
    const int offset = CaretOffset();
    const QByteArray text = line >= 0 && line < rdeEdit->GetItemCount() ? rdeEdit->GetItemText(line) : QByteArray();
    const bool ctrl = shift & ssCtrl;
    const bool plain = !(shift & (ssCtrl | ssShift | ssAlt));

    if (key == MakeKeyBack) {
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
        if (const int n = WideCharBefore(text, offset)) {
            key = 0;
            rdeEdit->SetSelectionBounds(line, offset - n, line, offset);
            rdeEdit->DeleteSelection();
        }
        return;
    }
    if (key == MakeKeyDelete && !rdeEdit->HasSelection()) {
        if (offset == text.size() + 1) {
            key = 0;
            ApplyEdit(FTags.DeleteAtLineEnd(line, EditorLines()));
            return;
        }
        if (const int n = WideCharAfter(text, offset)) {
            key = 0;
            rdeEdit->SetSelectionBounds(line, offset, line, offset + n);
            rdeEdit->DeleteSelection();
        }
        return;
    }
    if (((key == MakeKeyX && ctrl) || key == MakeKeyDelete) && rdeEdit->HasSelection()) {
        TWordMakeBounds bounds;
        rdeEdit->GetSelectionBounds(bounds.StartLine, bounds.StartOffset, bounds.EndLine, bounds.EndOffset, false);
        FTags.BeginCut(bounds, EditorLines());
        return;
    }
    if (key == MakeKeyLeft && plain) {
        if (const int n = WideCharBefore(text, offset)) {
            key = 0;
            rdeEdit->SetSelectionBounds(line, offset - n, line, offset - n);
        }
        return;
    }
    if (key == MakeKeyRight && plain) {
        if (const int n = WideCharAfter(text, offset)) {
            key = 0;
            rdeEdit->SetSelectionBounds(line, offset + n, line, offset + n);
        }
        return;
    }
    if (key == MakeKeyV && ctrl) {
        key = 0;
        // The clipboard passes through the buffer editor, which takes its
        // text in its own styles; the line editor pastes that.
        rdeBuffer->ClearDocument();
        rdeBuffer->Paste();
        rdeBuffer->SelectAllItems();
        rdeBuffer->CopySelection();
        const int before = rdeEdit->GetItemCount();
        rdeEdit->Paste();
        NormalisePastedLines();
        const TWordMakeEdit edit = FTags.AfterPaste(CaretLine(), CaretOffset(), EditorLines());
        ApplyEdit(edit);
        // The editor's undo must not take back lines the tags now count.
        if (rdeEdit->GetItemCount() != before)
            rdeEdit->ClearUndoHistory();
        return;
    }
}

void TFrmWordMake::NormalisePastedLines()
{
    // One text item a line: pasted text in other styles, several items in
    // one paragraph, or items that are not text (pictures, tables) are made
    // into plain lines again.
    TRDEditRDData* data = rdeEdit->EditData();
    const int count = rdeEdit->GetItemCount();
    bool plainLines = true;
    for (int i = 0; i < count && plainLines; ++i) {
        const TCustomRDItemInfo* item = data->ItemAt(i);
        plainLines = item->StyleNo == 0 && item->ParaNo == 0 && !(item->ItemOptions & rdioUnicode)
            && data->StartsNewLine(i);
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

void TFrmWordMake::rdeEditKeyPress(QChar& key)
{
    // Lines never hold tabs.
    if (key == QChar(9))
        key = QChar(0);
}

void TFrmWordMake::TakeUpSplit()
{
    FEnterPending = false;
    ApplyEdit(FTags.SplitBefore(CaretLine(), EditorLines()));
    FUpdatingBoxes = true;
    ediChina->clear();
    FUpdatingBoxes = false;
    ShowLineChinese();
}

void TFrmWordMake::rdeEditKeyUp(uint16_t& key, TShiftState)
{
    if ((key == MakeKeyX || key == MakeKeyDelete) && FTags.CutPending()) {
        const TWordMakeEdit edit = FTags.EndCut();
        if (edit.Swallow) {
            key = 0;
            ApplyEdit(edit);
        }
    } else if (key == MakeKeyReturn) {
        if (FEnterPending)
            TakeUpSplit();
    } else if (key == MakeKeyBack && FJoinPending) {
        rdeEdit->ClearUndoHistory();
    }
    FJoinPending = false;
    // Whatever the key did (a repeated Enter, Enter over a selection of
    // several lines), one entry a line.
    const int lines = rdeEdit->GetItemCount();
    if (lines != FTags.Count())
        ApplyEdit(FTags.AfterPaste(CaretLine(), CaretOffset(), EditorLines()));
    RefreshTags();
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
    const bool active = FPlayer && (FPlayer->IsPlaying() || FPlayer->IsPaused());
    psbPlay->setVisible(!active);
    psbPause->setVisible(active);
    psbStop->setEnabled(active);
    psbQuick->setEnabled(active);
    psbSlow->setEnabled(active);
    ppsbUndo->setEnabled(false);
    psbRedo->setEnabled(false);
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

void TFrmWordMake::ppsbSoundClick()
{
    ppsbSound->SetButtonEnabled(!ppsbSound->ButtonEnabled());
    if (FPlayer)
        FPlayer->SetVolume(ppsbSound->ButtonEnabled() ? PiboSoundVolume->Position() : 0);
}

void TFrmWordMake::PiboSoundVolumeClick()
{
    if (FPlayer)
        FPlayer->SetVolume(PiboSoundVolume->Position());
}

void TFrmWordMake::piboProgressClick()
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
    const int start = LrcTimeToMSec(TagTime(tag));
    if (start >= FPlayer->TotalTime()) {
        ShowInfo(QStringLiteral("时间标签超出音频播放时间范围！"));
        return;
    }
    const int index = FPlayer->IndexOfTime(start);
    int end = -1;
    if (line + 1 < FTags.Count() && IsLrcTimeTag(FTags[line + 1].StartTag)) {
        end = LrcTimeToMSec(TagTime(FTags[line + 1].StartTag));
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
    if (id == 0)
        return;
    RunGuarded([this, id] {
        if (id == SystemPara.HotKeyF5) {
            if (FPlayer && (FPlayer->IsPlaying() || FPlayer->IsPaused()))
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
