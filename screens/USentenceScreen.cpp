/*
 * Runs a study screen that plays a sound or a video and lists its sentences in a grid, original
 * text beside translation, with controls for order, selection, font size and export. Two
 * constructor flags choose the sound or the video player and the speak layout. The constructor
 * builds only the frame; the grid and the player are made when the screen shows, so code that may
 * run earlier tests for them first. Player events feed the transport bar and move the grid's row,
 * while clicks in the grid steer the player. For sound, a row is a place in the play queue, and
 * ItemOfRow turns it into a sentence number.
 */
#include "USentenceScreen.h"

#include "OffWindowThread.h"
#include "ProgramFolder.h"
#include "UDataOperaterFun.h"
#include "UFileFailure.h"
#include "UFrmSelectDir.h"
#include "UFrmShowInfo.h"
#include "UPiboAudioClass.h"
#include "UPiboAudioPlay.h"
#include "UPiboComponent.h"
#include "UPiboStringGrid.h"
#include "UPiboVideoClass.h"
#include "WholeFile.h"

#include <QtCore/QDateTime>
#include <QtCore/QEvent>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtGui/QCursor>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QSplitter>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

namespace {

constexpr TColor OptionBarColor = 16111784;
constexpr TColor SentenceGridClientColor = 16774371;
constexpr TColor SplitterColor = 13140493;
constexpr TColor SentenceGridFontColor = 4210752;
constexpr TColor EditorColor = 16771270;
constexpr int OptionBarHeight = 27;
constexpr int TitleBarHeight = 32;
// Taken off the width of the text columns when the rows don't fit and the grid has to scroll.
constexpr int ScrollBarRoom = 17;
// The entries follow the menu order 大, 中, 小, 极大, so tag 3 gives size 9 and tag 4 gives 15.
constexpr int FontSizes[4] = {12, 10, 9, 15};  // by Tag 1 to 4

// These captions are also the state of the columns: a button that reads "hide" means its column is
// showing. FillGrid and the click handlers compare the button's text with them, so a caption
// changed elsewhere would change what the grid shows.
const QString HideEnglish = QStringLiteral("隐藏原文");
const QString ShowEnglish = QStringLiteral("显示原文");
const QString HideChina = QStringLiteral("隐藏译文");
const QString ShowChina = QStringLiteral("显示译文");

QToolButton* FlatButton(QWidget* parent, const QString& caption)
{
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setText(caption);
    return button;
}

}  // namespace

QString RecordWorkFile()
{
    // The parts are joined without a separator, so ProgramFolder() has to end in one itself.
    return ProgramFolder() + QStringLiteral("temp/RecordTmp.wav");
}

// The test is case sensitive: "lesson.mp3" stays as it is, while "lesson.MP3" becomes
// "lesson.MP3.mp3" and "lesson" becomes "lesson.mp3".
QString WithMp3Extension(const QString& name)
{
    return name.endsWith(QStringLiteral(".mp3")) && QFileInfo(name).suffix() == QStringLiteral("mp3")
               ? name
               : name + QStringLiteral(".mp3");
}

TSentenceScreen::TSentenceScreen(QWidget* parent, bool video, bool speak, const TTransportOptions& transport)
    : TStudyForm(parent), FVideo(video), FSpeak(speak)
{
    SetBorderless();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    panTop = new QWidget(this);
    FillBackground(panTop, clBlack);
    FTopLayout = new QVBoxLayout(panTop);
    FTopLayout->setContentsMargins(0, 0, 0, 0);
    FTopLayout->setSpacing(0);
    panContain = new QWidget(panTop);
    panContain->setObjectName(QStringLiteral("panContain"));
    FillBackground(panContain, clBlack);
    // The player strip can change size without the form doing so, for instance when the splitter
    // is dragged, so its resize events are watched here and handled in eventFilter.
    panContain->installEventFilter(this);
    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));

    // The audio speak screen stacks its strips without a splitter.
    if (speak && !video) {
        // SetTopHeight reads the null splitter as the sign for a strip of fixed height.
        Splitter = nullptr;
        layout->addWidget(panTop);
        layout->addWidget(Panel1, 1);
    } else {
        Splitter = new QSplitter(Qt::Vertical, this);
        Splitter->setObjectName(QStringLiteral("Splitter"));
        Splitter->setHandleWidth(1);
        Splitter->setChildrenCollapsible(false);
        Splitter->addWidget(panTop);
        Splitter->addWidget(Panel1);
        FillSplitterHandles(Splitter, SplitterColor);
        // Only the lower part stretches, so a taller window gives its extra room to the sentence
        // list.
        Splitter->setStretchFactor(1, 1);
        layout->addWidget(Splitter);
        connect(Splitter, &QSplitter::splitterMoved, this, [this] {
            RunGuarded([this] {
                // The audio browse screen keeps its player strip while sound plays.
                if (!FVideo && !FSpeak && SystemPara.IsPlaying && !FSplitterSizes.isEmpty()) {
                    // Puts back the last accepted sizes, which undoes the drag. FormResize is not
                    // needed on this path because nothing ends up changed.
                    Splitter->setSizes(FSplitterSizes);
                    return;
                }
                FSplitterSizes = Splitter->sizes();
                FormResize();
            });
        });
    }

    auto* list = new QVBoxLayout(Panel1);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(0);
    FTransport = new TStudyTransport(Panel1, transport);
    list->addWidget(FTransport->panPlayTool);
    BuildList();
    list->addWidget(Panel2);
    // The title splitter sits inside a strip that also holds the "全选" box, so the strip goes into
    // the layout, not the splitter.
    list->addWidget(panGridTitle->parentWidget());
    list->addWidget(panGridClient, 1);
    BuildMenus();

    // The video player is asked for the next sentence it would play, where -1 means none. For
    // sound the check marks in the grid decide.
    FTransport->NothingToPlay = [this] {
        if (FVideo)
            return FVideoPlayer && FVideoPlayer->NextSelected(0) == -1;
        return !AnyRowChecked();
    };
    SaveDialog.Filter = QStringLiteral("Mp3文件(*.mp3)|*.mp3");
    FTransport->OnRefresh = [this] { RefreshExtras(FTransport->Player() && FTransport->Player()->Active()); };
}

// The order of the steps matters: grid, transport link, players, shared flag.
TSentenceScreen::~TSentenceScreen()
{
    // The grid goes first, then the players (their events point at us).
    delete Grid;
    Grid = nullptr;
    // The transport holds a wrapper around the player, so it has to let go before the player is
    // deleted.
    FTransport->SetPlayer(nullptr);
    delete FAudioPlayer;
    delete FVideoPlayer;
    FAudioPlayer = nullptr;
    FVideoPlayer = nullptr;
    // The flag lives in SystemPara and outlasts this screen. Left set, it would still report
    // playing after the sound player is gone.
    if (!FVideo && SystemPara.IsPlaying)
        SystemPara.IsPlaying = false;
}

// Sets the height of the strip above the list. With a splitter the value is a starting point the
// learner can drag away from; without one it is fixed.
void TSentenceScreen::SetTopHeight(int height)
{
    panTop->setMinimumHeight(Splitter ? 1 : height);
    if (!Splitter)
        panTop->setFixedHeight(height);
    else
        Splitter->setSizes({height, std::max(1, Splitter->height() - height)});
    // Remembered so that the splitter handler has sizes to restore even before the first accepted
    // drag.
    FSplitterSizes = Splitter ? QList<int>{height, 10000} : QList<int>();
}

// Makes the option bar, the title strip and the area for the grid, and connects their controls.
// The grid itself comes later from CreateGrid, so the handlers connected here have to cope with a
// missing one.
void TSentenceScreen::BuildList()
{
    Panel2 = new QWidget(Panel1);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setFixedHeight(OptionBarHeight);
    FillBackground(Panel2, OptionBarColor);
    auto* bar = new QHBoxLayout(Panel2);
    bar->setContentsMargins(6, 0, 6, 0);
    bar->setSpacing(4);
    sbDisEnglish = FlatButton(Panel2, HideEnglish);
    sbDisEnglish->setObjectName(QStringLiteral("sbDisEnglish"));
    sbDisChina = FlatButton(Panel2, HideChina);
    sbDisChina->setObjectName(QStringLiteral("sbDisChina"));
    bar->addWidget(sbDisEnglish);
    bar->addWidget(sbDisChina);
    // Both stay null on the video screens, which have neither play order nor export; RefreshExtras
    // tests sbOrder for that reason.
    sbOrder = nullptr;
    SpeedButton4 = nullptr;
    if (!FVideo) {
        sbOrder = FlatButton(Panel2, QStringLiteral("顺序"));
        sbOrder->setObjectName(QStringLiteral("sbOrder"));
        SpeedButton4 = FlatButton(Panel2, QStringLiteral("导出"));
        SpeedButton4->setObjectName(QStringLiteral("SpeedButton4"));
        bar->addWidget(sbOrder);
        bar->addWidget(SpeedButton4);
    }
    sbFontSize = FlatButton(Panel2, QStringLiteral("字体"));
    sbFontSize->setObjectName(QStringLiteral("sbFontSize"));
    bar->addWidget(sbFontSize);
    bar->addStretch(1);
    pcbSelect = new TPiboCheckBox(Panel2);
    pcbSelect->setObjectName(QStringLiteral("pcbSelect"));
    // The same box means opposite things: checked is "play all" for video and "only the selected
    // ones" for sound. pcbSelectClick does the matching translation.
    labSelect = new QLabel(FVideo ? QStringLiteral("播放全部") : QStringLiteral("仅播放选中的"), Panel2);
    labSelect->setObjectName(QStringLiteral("labSelect"));
    pcbLoop = new TPiboCheckBox(Panel2);
    pcbLoop->setObjectName(QStringLiteral("pcbLoop"));
    labLoop = new QLabel(QStringLiteral("循环播放"), Panel2);
    labLoop->setObjectName(QStringLiteral("labLoop"));
    bar->addWidget(pcbSelect);
    bar->addWidget(labSelect);
    bar->addSpacing(8);
    bar->addWidget(pcbLoop);
    bar->addWidget(labLoop);

    auto* titles = new QWidget(Panel1);
    titles->setFixedHeight(TitleBarHeight);
    FillBackground(titles, OptionBarColor);
    ppcbAll = new TPiboCheckBox(titles);
    ppcbAll->setObjectName(QStringLiteral("ppcbAll"));
    ppcbAll->move(8, (TitleBarHeight - ppcbAll->Height()) / 2);
    auto* labAll = new QLabel(QStringLiteral("全选"), titles);
    labAll->move(8 + ppcbAll->Width() + 4, (TitleBarHeight - labAll->sizeHint().height()) / 2);
    panGridTitle = new QSplitter(Qt::Horizontal, titles);
    panGridTitle->setObjectName(QStringLiteral("panGridTitle"));
    panGridTitle->setHandleWidth(1);
    panGridTitle->setChildrenCollapsible(false);
    panEnglishGridTitle = new QLabel(QStringLiteral("原文"), panGridTitle);
    panEnglishGridTitle->setObjectName(QStringLiteral("panEnglishGridTitle"));
    panChinaGridTitle = new QLabel(QStringLiteral("译文"), panGridTitle);
    panChinaGridTitle->setObjectName(QStringLiteral("panChinaGridTitle"));
    for (QLabel* label : {panEnglishGridTitle, panChinaGridTitle}) {
        label->setAlignment(Qt::AlignCenter);
        // Together with the ban on collapsing, this keeps a dragged title at one pixel or more.
        // Splitter1Moved copies the widths to the grid, where a column of width 0 would count as
        // hidden.
        label->setMinimumWidth(1);
    }
    panGridTitle->addWidget(panEnglishGridTitle);
    panGridTitle->addWidget(panChinaGridTitle);
    FillSplitterHandles(panGridTitle, SplitterColor);
    // Starts at the width of the number column and spans the two text columns of 320 that
    // CreateGrid sets up. LayoutGrid later fits it to the real widths.
    panGridTitle->setGeometry(60, 0, 640, TitleBarHeight);
    connect(panGridTitle, &QSplitter::splitterMoved, this, [this] { RunGuarded([this] { Splitter1Moved(); }); });

    panGridClient = new QWidget(Panel1);
    panGridClient->setObjectName(QStringLiteral("panGridClient"));
    FillBackground(panGridClient, SentenceGridClientColor);
    pbGridClient = new TPaintBox(panGridClient);
    pbGridClient->setObjectName(QStringLiteral("pbGridClient"));
    pbGridClient->SetAlignClient(true);
    pbGridClient->OnPaint = [this](TCanvas& canvas) { PaintGridClient(canvas); };

    // Turns a handler without arguments into a callback that runs it through RunGuarded. The
    // handler pointer is captured by value in both lambdas, since the callback is called long
    // after this method has returned.
    const auto guard = [this](void (TSentenceScreen::*handler)()) {
        return [this, handler] { RunGuarded([this, handler] { (this->*handler)(); }); };
    };
    connect(sbDisEnglish, &QToolButton::clicked, this, guard(&TSentenceScreen::sbDisEnglishClick));
    connect(sbDisChina, &QToolButton::clicked, this, guard(&TSentenceScreen::sbDisChinaClick));
    pcbSelect->OnClick = guard(&TSentenceScreen::pcbSelectClick);
    pcbLoop->OnClick = guard(&TSentenceScreen::pcbLoopClick);
    ppcbAll->OnClick = guard(&TSentenceScreen::ppcbAllClick);
}

// The order and export menus exist for sound only, and so do the buttons that open them. Both are
// connected inside the same branch, so no null button is touched on a video screen.
void TSentenceScreen::BuildMenus()
{
    const auto guard = [this](void (TSentenceScreen::*handler)()) {
        return [this, handler] { RunGuarded([this, handler] { (this->*handler)(); }); };
    };
    if (!FVideo) {
        PopupMenu1 = new QMenu(this);
        N1 = PopupMenu1->addAction(QStringLiteral("顺序"));
        N2 = PopupMenu1->addAction(QStringLiteral("逆序"));
        N3 = PopupMenu1->addAction(QStringLiteral("随机"));
        connect(N1, &QAction::triggered, this, guard(&TSentenceScreen::N1Click));
        connect(N2, &QAction::triggered, this, guard(&TSentenceScreen::N2Click));
        connect(N3, &QAction::triggered, this, guard(&TSentenceScreen::N3Click));
        PopupMenu2 = new QMenu(this);
        miAllExportMp3 = PopupMenu2->addAction(QStringLiteral("导出完整的MP3文件"));
        miExportAll = PopupMenu2->addAction(QStringLiteral("导出每个句子MP3文件"));
        miExportSelect = PopupMenu2->addAction(QStringLiteral("导出选中句子MP3文件"));
        connect(miAllExportMp3, &QAction::triggered, this, guard(&TSentenceScreen::miAllExportMp3Click));
        connect(miExportAll, &QAction::triggered, this, guard(&TSentenceScreen::miExportAllClick));
        connect(miExportSelect, &QAction::triggered, this, guard(&TSentenceScreen::miExportSelectClick));
        connect(sbOrder, &QToolButton::clicked, this, [this] { PopupMenu1->popup(QCursor::pos()); });
        connect(SpeedButton4, &QToolButton::clicked, this, [this] { PopupMenu2->popup(QCursor::pos()); });
    }
    PopupMenu3 = new QMenu(this);
    const QString captions[4] = {QStringLiteral("大"), QStringLiteral("中"), QStringLiteral("小"),
                                 QStringLiteral("极大")};
    for (int i = 0; i < 4; ++i) {
        miFontSize[i] = PopupMenu3->addAction(captions[i]);
        miFontSize[i]->setCheckable(true);
        // Tags count from 1, and miFontSizeClick takes 1 off again to index FontSizes and
        // miFontSize.
        const int tag = i + 1;
        connect(miFontSize[i], &QAction::triggered, this,
                [this, tag] { RunGuarded([this, tag] { miFontSizeClick(tag); }); });
    }
    connect(sbFontSize, &QToolButton::clicked, this, [this] { PopupMenu3->popup(QCursor::pos()); });
}

// ------------------------------------------------------------ start

void TSentenceScreen::resizeEvent(QResizeEvent* event)
{
    TForm::resizeEvent(event);
    // Resize events may arrive before the grid exists; LayoutGrid then returns at once and only
    // the transport bar is laid out.
    RunGuarded([this] { FormResize(); });
}

bool TSentenceScreen::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == panContain && event->type() == QEvent::Resize)
        RunGuarded([this] { panContainResize(); });
    // The event is passed on in each case, so the strip still handles its own resize.
    return TForm::eventFilter(watched, event);
}

void TSentenceScreen::panContainResize()
{
    if (FAudioPlayer)
        FAudioPlayer->RefreshOscope();
}

// Columns 1 and 2 hold the original and the translation, and column 0 the sentence number. Every
// row callback goes through RunGuarded and passes on just the row, because the handlers don't need
// the column.
void TSentenceScreen::CreateGrid()
{
    Grid = new TPiboStringGrid(panGridClient);
    Grid->setObjectName(QStringLiteral("Grid"));
    Grid->OnAddClick = [this](int, int row) { RunGuarded([this, row] { GridAddClick(row); }); };
    Grid->OnCheckBoxClick = [this](int, int row) { RunGuarded([this, row] { GridCheckBoxClick(row); }); };
    Grid->OnPiboDrawCell = [](TCanvas&, int, int, const QRect&, TGridDrawState) {};
    Grid->OnSelectClick = [this](int, int row) { RunGuarded([this, row] { GridSelectClick(row); }); };
    Grid->SetAlign(alTop);
    TFont font;
    font.Name = QStringLiteral("宋体");
    font.Size = 9;
    font.Color = SentenceGridFontColor;
    Grid->SetFont(font);
    Grid->SetColCount(4);
    Grid->InitColumns();
    // Starting widths only, 740 in total. LayoutGrid shares out columns 1 and 2 again, while 0 and
    // 3 keep these values.
    const int widths[4] = {60, 320, 320, 40};
    for (int c = 0; c < 4; ++c)
        Grid->SetColWidths(c, widths[c]);
    Grid->show();
    Grid->setFocus();
}

// The index is a position in the play queue, which is the same as the row, so it needs no
// conversion through ItemOfRow. An index outside the grid is ignored.
void TSentenceScreen::FollowPlayIndex(int index)
{
    if (!Grid || index < 0 || index >= Grid->RowCount())
        return;
    // The grid's current row follows the player. The focus goes into the
    // grid's editor only from the grid: a learner on a button (播放原音,
    // the transport) keeps it there, and the next Space presses that button
    // instead of typing into a cell.
    const QWidget* focus = window()->focusWidget();
    if (!focus || focus == Grid || Grid->isAncestorOf(focus)) {
        Grid->GotoCell(Grid->Col(), index);
    } else {
        Grid->SetRow(index);
        Grid->InvalidateGrid();
    }
}

// Makes exactly one of the two players; the other pointer is the one the rest of the code has to
// leave alone. The callbacks are set before any file is opened, so events raised during opening
// already reach the transport and the grid.
void TSentenceScreen::CreatePlayers()
{
    if (FVideo) {
        FVideoPlayer = new TPiboVideoClass(panContain);
        FTransport->SetPlayer(MakeTransportPlayer(FVideoPlayer));
        FVideoPlayer->OnVideoPlayIndexChange = [this](QObject*, int index) {
            RunGuarded([this, index] { FollowPlayIndex(index); });
        };
        FVideoPlayer->OnVideoProgress = [this](QObject*, std::int64_t t) {
            RunGuarded([this, t] { FTransport->Progress(t); });
        };
        FVideoPlayer->OnPlayOver = [this](QObject*) { RunGuarded([this] { FTransport->PlayOver(); }); };
        FVideoPlayer->OnVideoStateChange = [this](QObject*) { RunGuarded([this] { FTransport->StateChange(); }); };
    } else {
        FAudioPlayer = new TPiboAudioPlay(panContain);
        FAudioPlayer->SetHasOscope(true);
        FTransport->SetPlayer(MakeTransportPlayer(FAudioPlayer));
        FAudioPlayer->OnPlayIndexChange = [this](QObject*, int index) {
            RunGuarded([this, index] { FollowPlayIndex(index); });
        };
        FAudioPlayer->OnPlayProgress = [this](QObject*, int t) { RunGuarded([this, t] { FTransport->Progress(t); }); };
        FAudioPlayer->OnPlayOver = [this](QObject*) { RunGuarded([this] { FTransport->PlayOver(); }); };
        // A failed start goes to the transport as a change of state, not as the end of a playback.
        FAudioPlayer->OnPlayFailed = [this](QObject*) { RunGuarded([this] { FTransport->StateChange(); }); };
        FAudioPlayer->SetDownEnabled(false);
    }
    // The casts give both branches one common type, which the conditional operator needs.
    QWidget* player = FVideo ? static_cast<QWidget*>(FVideoPlayer) : static_cast<QWidget*>(FAudioPlayer);
    auto* layout = new QVBoxLayout(panContain);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(player);
    player->show();
}

// Order matters here. The grid and the player must exist before OpenMedia, which fills one from
// the other, and the sentences must be loaded before ppcbAllClick can mark them. Each box is set
// first and its handler called after, because the handlers read the box. Tab order comes near the
// end, when all the controls are there.
void TSentenceScreen::FormShow()
{
    FTransport->FollowProgress = true;
    CreateGrid();
    CreatePlayers();
    OpenMedia();
    RefreshButtons();
    pcbSelect->SetChecked(true);
    pcbSelectClick();
    FormResize();
    // Tag 3 is the entry 小, so the screen opens with font size 9.
    miFontSizeClick(3);
    ppcbAll->SetChecked(true);
    ppcbAllClick();
    ChainTabOrder();
    AfterFormShow();
}

QWidget* TSentenceScreen::OpeningFocus() const
{
    return Grid;
}

void TSentenceScreen::ChainTabOrder()
{
    // The grid is made only when the screen shows, so the order is set once
    // everything exists. The screen opens with the focus in the grid; Tab
    // goes from there through the screen's controls from the top down: the
    // strips above (the speak screens' record bar), the transport bar, the
    // option bar and "全选". Each part lists its controls in the order they
    // stand in it.
    QList<QWidget*> chain{Grid};
    for (QWidget* part : {panTop, Panel1})
        for (QWidget* w : part->findChildren<QWidget*>())
            if (!w->isWindow() && (w->focusPolicy() & Qt::TabFocus) && w != Grid && !Grid->isAncestorOf(w))
                chain << w;
    for (qsizetype i = 1; i < chain.size(); ++i)
        QWidget::setTabOrder(chain[i - 1], chain[i]);
}

// Loads FMediaFile together with its subtitle and shows the sentences. The play order goes back to
// potOrder, whatever order was chosen for the previous file.
void TSentenceScreen::OpenMedia()
{
    FTransport->ResetForFile();
    if (FVideo) {
        FVideoPlayer->OpenWithSrt(FMediaFile);
    } else {
        FAudioPlayer->OpenWithLrc(FMediaFile);
    }
    FillGrid(potOrder);
    LayoutGrid();
    FTransport->ResetForFile();
}

// Opens the media again on a screen that is already showing. Before that there is neither grid nor
// player, and FormShow will open the file anyway.
void TSentenceScreen::ReloadFile()
{
    RunGuarded([this] {
        if (!Shown())
            return;
        if (FVideo)
            FVideoPlayer->Stop();
        else if (Active())
            FAudioPlayer->Stop();
        OpenMedia();
        RefreshButtons();
        // The sentences have just been loaded again, so with the box checked they are all marked
        // afresh. With it unchecked the marks stay as loaded.
        if (pcbSelect->Checked())
            SelectAllFromBox();
    });
}

// Reads only the subtitle again and keeps the media the player has open. Playback is stopped first
// because the list of sentences it steps through is about to be replaced.
void TSentenceScreen::ReloadSubtitle()
{
    RunGuarded([this] {
        if (!Shown())
            return;
        if (FVideo) {
            FVideoPlayer->Stop();
            FVideoPlayer->LoadSrt(FVideoPlayer->FileName(), false);
        } else {
            if (Active())
                FAudioPlayer->Stop();
            FAudioPlayer->LoadLrc(FAudioPlayer->FileName(), false);
        }
        FillGrid(potOrder);
        LayoutGrid();
        // FillGrid leaves the cursor in the original's column; after a subtitle reload it belongs
        // in the translation.
        Grid->SetCol(2);
        RefreshButtons();
        // The audio speak screen leaves the selection as the new list has it.
        if (pcbSelect->Checked() && (FVideo || !FSpeak))
            SelectAllFromBox();
    });
}

void TSentenceScreen::SelectAllFromBox()
{
    ppcbAll->SetChecked(true);
    ppcbAllClick();
}

void TSentenceScreen::HandleHotKey(qint32 id)
{
    RunGuarded([this, id] { FTransport->HandleHotKey(id); });
}

// ------------------------------------------------------------ the list

int TSentenceScreen::ItemCount() const
{
    if (FVideo)
        return FVideoPlayer ? FVideoPlayer->Count() : 0;
    return FAudioPlayer ? FAudioPlayer->Count() : 0;
}

// For video, row and sentence are the same. For sound the play queue decides: with three sentences
// in the queue as 2, 1, 0, row 0 stands for sentence 2. A row outside the queue gives -1, which
// the Item methods answer with an empty text or false. For sound the player must exist.
int TSentenceScreen::ItemOfRow(int row) const
{
    if (FVideo)
        return row;
    const TIntAry& queue = FAudioPlayer->PlayQueue();
    return row >= 0 && row < queue.size() ? queue[row] : -1;
}

QString TSentenceScreen::ItemEnglish(int item) const
{
    if (item < 0 || item >= ItemCount())
        return QString();
    return FVideo ? FVideoPlayer->VideoLrcItems()[item].English : FAudioPlayer->AudioLrcItems()[item].English;
}

QString TSentenceScreen::ItemChina(int item) const
{
    if (item < 0 || item >= ItemCount())
        return QString();
    return FVideo ? FVideoPlayer->VideoLrcItems()[item].China : FAudioPlayer->AudioLrcItems()[item].China;
}

bool TSentenceScreen::ItemSelected(int item) const
{
    if (item < 0 || item >= ItemCount())
        return false;
    return FVideo ? FVideoPlayer->VideoLrcItems()[item].Selected : FAudioPlayer->ItemSelected(item);
}

bool TSentenceScreen::Active() const
{
    return FTransport->Player() && FTransport->Player()->Active();
}

// Reads the cell, not the subtitle, so a hidden column gives an empty text, as does a row outside
// the grid.
QString TSentenceScreen::RowEnglish(int row) const
{
    return Grid && row >= 0 && row < Grid->RowCount() ? Grid->GetCells(1, row) : QString();
}

QString TSentenceScreen::RowChina(int row) const
{
    return Grid && row >= 0 && row < Grid->RowCount() ? Grid->GetCells(2, row) : QString();
}

QString TSentenceScreen::CurrentRowEnglish() const
{
    return Grid ? RowEnglish(Grid->Row()) : QString();
}

bool TSentenceScreen::AnyRowChecked() const
{
    if (!Grid)
        return false;
    // An empty list still has one blank row in the grid. Taking the smaller count keeps that row
    // from passing as a sentence.
    const int rows = std::min(Grid->RowCount(), ItemCount());
    for (int r = 0; r < rows; ++r)
        if (Grid->GetRowChecked(r))
            return true;
    return false;
}

// Writes all sentences into the grid in the given play order. Selection, number and texts are
// looked up per sentence, so they move along with it when the order changes. It can be entered
// again while it is still running, because the window answers between the steps.
void TSentenceScreen::FillGrid(int order)
{
    if (!Grid)
        return;
    if (!FVideo)
        FAudioPlayer->SetPlayOrderType(static_cast<TPlayOrderType>(order));
    const int count = ItemCount();
    // The grid keeps at least one row; with no sentences that row is blanked after the loop.
    Grid->SetRowCountEx(std::max(1, count));
    const bool englishHidden = sbDisEnglish->text() != HideEnglish;
    const bool chinaHidden = sbDisChina->text() != HideChina;
    // A lesson of many sentences fills in steps, the window answering
    // between them (one repaint for the rows of a step, not one a cell).
    const unsigned fill = ++FFills;
    TWindowSteps steps;
    TStringGridStrings& batch = Grid->Rows(0);
    batch.BeginUpdate();
    for (int r = 0; r < count; ++r) {
        const int item = ItemOfRow(r);
        Grid->SetRowChecked(r, ItemSelected(item));
        // Sound shows the sentence's place in the file, not in the queue: sentence 2 reads 3 even
        // when a reversed order puts it in the first row.
        Grid->SetCells(0, r, QString::number((FVideo ? r : item) + 1));
        Grid->SetCells(1, r, englishHidden ? QString() : ItemEnglish(item));
        Grid->SetCells(2, r, chinaHidden ? QString() : ItemChina(item));
        if (steps.Due()) {
            // The update is closed before the window gets its turn. That lets the finished rows be
            // painted, and it means the early return below leaves no update open.
            batch.EndUpdate();
            steps.Run();
            if (FFills != fill)
                return;
            batch.BeginUpdate();
        }
    }
    batch.EndUpdate();
    if (count == 0) {
        Grid->SetRowChecked(0, false);
        for (int c = 0; c < 3; ++c)
            Grid->SetCells(c, 0, QString());
    }
    // The player may already stand on a sentence, so the grid's row is brought into line with it.
    // An index outside the grid leaves the row as it is.
    const int current = FVideo ? FVideoPlayer->PlayQueueIndex() : FAudioPlayer->PlayQueueIndex();
    if (current >= 0 && current < Grid->RowCount())
        Grid->SetRow(current);
    Grid->SetCol(1);
    Grid->SetEditorMode(true);
    if (Grid->InplaceEdit())
        Grid->InplaceEdit()->SetColor(EditorColor);
    Grid->DrawFocusCell(true);
}

// Fits the grid's height to its rows and shares the free width between the visible text columns. A
// text column of width 0 counts as hidden and any other width as showing, whatever the value. The
// title strip is then set to the same division.
void TSentenceScreen::LayoutGrid()
{
    if (!Grid)
        return;
    const int rows = Grid->RowCount();
    // The height of the first row is taken for all of them.
    const int h0 = Grid->RowHeights(0);
    int w = Grid->width() - Grid->ColWidths(0) - Grid->ColWidths(3);
    if (rows >= 2 && panGridClient->height() < h0 * rows) {
        Grid->resize(Grid->width(), panGridClient->height());
        // Rows that don't fit make the grid as high as its area, and the scroll bar takes its room
        // from the text columns. Otherwise the grid ends with its last row and the paint box shows
        // below it.
        w -= ScrollBarRoom;
    } else {
        Grid->resize(Grid->width(), rows < 2 ? h0 : h0 * rows);
    }
    w = std::max(0, w);
    const int c1 = Grid->ColWidths(1);
    const int c2 = Grid->ColWidths(2);
    panGridTitle->move(Grid->ColWidths(0), 0);
    if (c1 > 0 && c2 > 0) {
        // The second column gets the remainder, so the two always add up to w. A grid 740 wide
        // leaves 640, or 320 each; with a scroll bar it is 623, and 311.5 rounds to 312, leaving
        // 311.
        const int first = RoundHalfEven(w / 2.0);
        Grid->SetColWidths(1, first);
        Grid->SetColWidths(2, w - first);
        panGridTitle->resize(w, TitleBarHeight);
        panChinaGridTitle->show();
        panEnglishGridTitle->show();
        panGridTitle->setSizes({first, w - first});
    } else if (c1 > 0) {
        Grid->SetColWidths(1, w);
        panGridTitle->resize(w, TitleBarHeight);
        panEnglishGridTitle->show();
        panChinaGridTitle->hide();
    } else if (c2 > 0) {
        Grid->SetColWidths(2, w);
        panGridTitle->resize(w, TitleBarHeight);
        panEnglishGridTitle->show();
        panChinaGridTitle->show();
        // The original's title stays in the splitter at its minimum of one pixel, and the
        // translation's title takes the rest.
        panGridTitle->setSizes({1, w});
    } else {
        panChinaGridTitle->show();
        panGridTitle->resize(0, TitleBarHeight);
    }
    pbGridClient->update();
}

void TSentenceScreen::FormResize()
{
    LayoutGrid();
    FTransport->LayoutBar();
}

// Continues the grid's column lines down to the given bottom, so that a short list seems to fill
// its area. Each line stands at the running sum of the widths: 60, 320, 320 and 40 put them at 0,
// 60, 380, 700 and 740.
void PaintGridColumnLines(TCanvas& canvas, const TPiboStringGrid* grid, int bottom)
{
    if (!grid || grid->RowCount() == 0)
        return;
    canvas.PenColor = grid->LineColorValue();
    int x = 0;
    canvas.MoveTo(0, 0);
    canvas.LineTo(0, bottom);
    for (int c = 0; c < grid->ColCount(); ++c) {
        x += grid->ColWidths(c);
        canvas.MoveTo(x, 0);
        canvas.LineTo(x, bottom);
    }
}

void TSentenceScreen::PaintGridClient(TCanvas& canvas)
{
    PaintGridColumnLines(canvas, Grid, pbGridClient->height());
}

// Carries a drag in the title strip over to the grid's columns. The division lasts until
// LayoutGrid runs next, for instance on a resize, and splits the width evenly again.
void TSentenceScreen::Splitter1Moved()
{
    if (!Grid)
        return;
    const QList<int> sizes = panGridTitle->sizes();
    const int english = sizes.value(0);
    Grid->SetColWidths(1, english);
    // Worked out from the whole width, so the splitter's handle counts towards the translation:
    // 640 with 200 for the original gives 440.
    Grid->SetColWidths(2, panGridTitle->width() - english);
    pbGridClient->update();
}

// Fills or empties one text column and then has the widths worked out again. The callers make sure
// that the grid exists and have already changed the button's caption.
void TSentenceScreen::ShowColumn(int col, bool show)
{
    const int count = std::min(Grid->RowCount(), ItemCount());
    for (int r = 0; r < count; ++r) {
        const int item = ItemOfRow(r);
        Grid->SetCells(col, r, show ? (col == 1 ? ItemEnglish(item) : ItemChina(item)) : QString());
    }
    // The 1 is only a mark for "showing"; LayoutGrid, called next, replaces it with the real
    // width, while 0 stays.
    Grid->SetColWidths(col, show ? 1 : 0);
    LayoutGrid();
    pbGridClient->update();
}

void TSentenceScreen::sbDisEnglishClick()
{
    if (!Grid)
        return;
    const bool hide = sbDisEnglish->text() == HideEnglish;
    sbDisEnglish->setText(hide ? ShowEnglish : HideEnglish);
    ShowColumn(1, !hide);
}

void TSentenceScreen::sbDisChinaClick()
{
    if (!Grid)
        return;
    const bool hide = sbDisChina->text() == HideChina;
    sbDisChina->setText(hide ? ShowChina : HideChina);
    ShowColumn(2, !hide);
}

// Changes only the order. The number of rows stays the same, so the grid needs no new layout,
// unlike after loading a file.
void TSentenceScreen::N1Click()
{
    FillGrid(potOrder);
}

void TSentenceScreen::N2Click()
{
    FillGrid(potReversed);
}

void TSentenceScreen::N3Click()
{
    FillGrid(potRandom);
}

// Clears all the marks and sets one, so the entries act as a group. Setting it again also matters
// when the learner picks the current size, because the click on a checkable entry has just
// switched its mark off.
void TSentenceScreen::miFontSizeClick(int tag)
{
    if (tag < 1 || tag > 4)
        return;
    for (QAction* item : miFontSize)
        item->setChecked(false);
    if (Grid) {
        TFont font = Grid->Font();
        font.Size = FontSizes[tag - 1];
        Grid->SetFont(font);
    }
    miFontSize[tag - 1]->setChecked(true);
}

void TSentenceScreen::pcbSelectClick()
{
    if (FVideo) {
        if (FVideoPlayer)
            FVideoPlayer->SetVideoPlayType(pcbSelect->Checked() ? vptAll : vptSelect);
    } else if (FAudioPlayer) {
        FAudioPlayer->SetPlayType(pcbSelect->Checked() ? ptSelect : ptAll);
    }
}

// Flips the player's own flag and doesn't read the box. Code that changes LoopPlay elsewhere has
// to keep pcbLoop in step.
void TSentenceScreen::pcbLoopClick()
{
    if (FVideoPlayer)
        FVideoPlayer->SetLoopPlay(!FVideoPlayer->LoopPlay());
    if (FAudioPlayer)
        FAudioPlayer->SetLoopPlay(!FAudioPlayer->LoopPlay());
}

// Writes the state of the box to the player and to the grid, since both keep their own mark for a
// sentence. The smaller count leaves the blank row of an empty list unmarked.
void TSentenceScreen::ppcbAllClick()
{
    if (!Grid)
        return;
    const bool checked = ppcbAll->Checked();
    const int count = std::min(Grid->RowCount(), ItemCount());
    for (int i = 0; i < count; ++i) {
        if (FVideo)
            FVideoPlayer->SetSelected(i, checked);
        else
            FAudioPlayer->SetSelected(i, checked);
        Grid->SetRowChecked(i, checked);
    }
    Grid->InvalidateGrid();
}

void TSentenceScreen::RefreshExtras(bool active)
{
    // What playback disables hands its focus to the stop button: the next
    // Space stops the playback.
    QWidget* stop = FTransport->psbStop;
    if (sbOrder)
        SetEnabledKeepingFocus(sbOrder, !active, stop);
    SetEnabledKeepingFocus(pcbSelect, !active, stop);
    labSelect->setEnabled(!active);
    // On the video screens "全选" stays usable during playback.
    if (!FVideo)
        SetEnabledKeepingFocus(ppcbAll, !active, stop);
}

// ------------------------------------------------------------ grid events

void TSentenceScreen::GridCheckBoxClick(int row)
{
    if (row < 0 || row >= ItemCount())
        return;
    if (FVideo)
        FVideoPlayer->SetSelected(row, Grid->GetRowChecked(row));
    else
        FAudioPlayer->SetSelected(row, Grid->GetRowChecked(row));
}

// Moves the player to the clicked sentence, and starts it only if the row is checked and nothing
// is playing. During playback the click is just a jump. The row check comes before the player is
// used because it fails while there is none.
void TSentenceScreen::GridSelectClick(int row)
{
    if (row < 0 || row >= ItemCount())
        return;
    TTransportPlayer* player = FTransport->Player();
    player->GotoSentence(row);
    if (FVideo) {
        if (Grid->GetRowChecked(row) && !player->Active())
            player->Play();
        RefreshButtons();
    } else if (Grid->GetRowChecked(row) && !player->Active()) {
        player->Play();
        RefreshButtons();
    }
}

// Adds the row to the sentence store with the texts shown in the grid, so a hidden column is
// stored empty. For sound, a clip of the sentence goes with it; for video, the row is stored
// without one.
void TSentenceScreen::GridAddClick(int row)
{
    if (row < 0 || row >= ItemCount())
        return;
    TSentenceList sentence;
    sentence.Name = SystemPara.UserInfo.UserName;
    sentence.FileName =
        QFileInfo(FVideo ? FVideoPlayer->FileName() : FAudioPlayer->FileName()).fileName();
    sentence.English = RowEnglish(row);
    sentence.China = RowChina(row);
    sentence.OperateTime = QDateTime::currentDateTime();
    const QString clip = ProgramFolder() + QStringLiteral("temp/PiboTempAddSentence.mp3");
    bool ok = false;
    try {
        if (!FVideo) {
            // Clears away a clip left by an earlier call, so one found afterwards belongs to this
            // sentence.
            QFile::remove(clip);
            // Without a clip the row is still written, without sound.
            if (FAudioPlayer->SaveSentenceMp3(ItemOfRow(row), ProgramFolder() + QStringLiteral("temp/"),
                                              QStringLiteral("PiboTempAddSentence.mp3")))
                sentence.Mp3File = clip;
        }
        ok = AddSentenceList(sentence);
    } catch (...) {
        ok = false;
    }
    // Runs after success, failure and exceptions alike. AddSentenceList must therefore be finished
    // with the file by the time it returns.
    if (!FVideo && QFile::exists(clip))
        QFile::remove(clip);
    ShowInfo(ok ? QStringLiteral("加入句库成功！") : QStringLiteral("加入句库失败！"));
}

// ------------------------------------------------------------ exports

void TSentenceScreen::miAllExportMp3Click()
{
    if (FVideo || !FAudioPlayer)
        return;
    if (!SaveDialog.Execute(this))
        return;
    const QString name = WithMp3Extension(SaveDialog.FileName);
    const QString source = FAudioPlayer->FileName();
    // Starts out with the target's name, so the message can name the file even if the call adds no
    // details.
    TSaveFailure failure{name, QString()};
    if (!FAudioPlayer->WavToMp3(source, name, &failure)) {
        ShowInfo(SaveFailureText(QStringLiteral("导出MP3文件失败！"), failure));
        return;
    }
    const QFileInfo media(source);
    const QFileInfo mp3(name);
    // Only the last extension is dropped: "unit.1.mp3" looks for "unit.1.plrc".
    const QString plrc = media.absolutePath() + u'/' + media.completeBaseName() + QStringLiteral(".plrc");
    // A subtitle that was to go with the MP3 and could not be written makes
    // the export a failed one.
    bool subtitleWritten = true;
    if (QFile::exists(plrc)) {
        const QString base = mp3.absolutePath() + u'/' + mp3.completeBaseName();
        if (FSpeak) {
            // The speak screen hands the subtitle on as it is.
            const QString target = base + QStringLiteral(".plrc");
            // Skips the copy when source and target are one file. A target that doesn't exist yet
            // has an empty canonical path and so counts as different.
            if (QFileInfo(target).canonicalFilePath() != QFileInfo(plrc).canonicalFilePath()) {
                // Copied beside an older file of the name, which it replaces
                // only when whole.
                QFile from(plrc);
                if (from.open(QIODevice::ReadOnly)) {
                    const QByteArray bytes = from.readAll();
                    if (from.error() == QFileDevice::NoError)
                        subtitleWritten = WriteWholeFile(target, bytes);
                }
            }
        } else {
            // An existing LRC file is kept as it is.
            const QString lrc = base + QStringLiteral(".lrc");
            subtitleWritten = QFileInfo::exists(lrc) || PlrcToLrc(plrc, lrc);
        }
    }
    if (!subtitleWritten) {
        ShowInfo(QStringLiteral("导出MP3文件失败！"));
        return;
    }
    ShowInfo(QStringLiteral("导出MP3文件成功！"));
}

// Writes an MP3 and an LRC for each sentence, or only for the selected ones, into a subfolder
// named after the sound. The numbers follow the file, not the play order, and start at 0:
// "lesson.mp3" exported to "out" begins with "out/lesson/lesson_0.mp3". With a selection the
// numbers keep their gaps. Pairs written before a failure stay on disk.
bool TSentenceScreen::ExportSentencesTo(const QString& folder, bool selectedOnly, TSaveFailure* failure)
{
    if (FVideo || !FAudioPlayer)
        return true;
    const QString base = QFileInfo(FAudioPlayer->FileName()).completeBaseName();
    const QString target = QDir(folder).filePath(base) + u'/';
    // The caller may pass null for failure if it needs only the result.
    const auto fail = [failure](const QString& file, const QString& reason) {
        if (failure)
            *failure = {file, reason};
        return false;
    };
    if (TWriteFailure made; !MakeFolder(target, &made))
        return fail(made.File, made.Text);
    const TAudioLrcItems& items = FAudioPlayer->AudioLrcItems();
    for (int i = 0; i < items.size(); ++i) {
        if (selectedOnly && !FAudioPlayer->ItemSelected(i))
            continue;
        // The first clip that cannot be written ends the export: the rest
        // would meet the same (a full disk, a folder that cannot be written).
        TSaveFailure clip{target + base + u'_' + QString::number(i) + QStringLiteral(".mp3"), QString()};
        if (!FAudioPlayer->SaveSentenceMp3(i, target, QString(), &clip))
            return fail(clip.File, clip.Reason);
        const QString lrc = target + base + u'_' + QString::number(i) + QStringLiteral(".lrc");
        // The reason is fetched straight after the failed write, before another write can replace
        // it.
        if (!FAudioPlayer->SaveSentenceLrc(i, lrc))
            return fail(lrc, LastWriteFailure().Text);
    }
    return true;
}

void TSentenceScreen::ExportSentences(bool selectedOnly)
{
    if (FVideo || !FAudioPlayer)
        return;
    TSaveFailure failure;
    bool ok = true;
    try {
        QString folder;
        SelectDirectory(folder);
        // An empty folder means that none was chosen, and nothing is written.
        if (!folder.isEmpty())
            ok = ExportSentencesTo(folder, selectedOnly, &failure);
    } catch (...) {
        ok = false;
    }
    ShowInfo(ok ? QStringLiteral("导出MP3文件完成！") : SaveFailureText(QStringLiteral("导出MP3文件失败！"), failure));
}

void TSentenceScreen::miExportAllClick()
{
    ExportSentences(false);
}

void TSentenceScreen::miExportSelectClick()
{
    ExportSentences(true);
}
