/*
 * Runs a word-order exercise: the learner rebuilds a sentence by clicking shuffled source tiles
 * into an answer row. LoadSentence sets up one sentence, each tile click ends in Evaluate, and a
 * fully matching answer is scored and followed by the next sentence. FShownIndex, TransRec,
 * RefWords and the clock label are the state these steps share, and LoadSentence resets them
 * together, so scoring has to come before moving on. Everything that touches the player goes
 * through virtual methods, which is why the player is created in FormShow and not in the
 * constructor. FormResize places the parts from top to bottom and leaves the tile area to
 * FitTiles.
 */
#include "UTranslateScreen.h"

#include "UCommonFun.h"
#include "UFrmModel.h"
#include "UFrmShowInfo.h"
#include "UPiboComponent.h"

#include <QtCore/QDateTime>
#include <QtCore/QFileInfo>
#include <QtCore/QTimer>
#include <QtGui/QResizeEvent>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>

#include <initializer_list>

namespace {

constexpr TColor TranslateGridClientColor = 16775405;
constexpr TColor WordsColor = 14321675;
constexpr int WordsHeight = 126;
constexpr int BottomHeight = 37;
constexpr int RowLeft = 16;
// Where the answer row stands while the upper part has its least height. FitTiles puts the
// scrolled area at 126 + (144 - 126) - 8 = 136, and the row sits 8 pixels inside it, at 144.
constexpr int DesTop = 144;
// Room above the answer row inside its scrolled panel (the right mark sits
// a little above the row).
constexpr int DesPad = 8;
constexpr int SurTop = 48;
// The tiles leave this much of the row's width free on the right.
constexpr int RowMargin = 150;

TFont ArialFont(TColor color)
{
    TFont font;
    font.Name = QStringLiteral("Arial");
    font.SetHeight(-19);
    font.Color = color;
    return font;
}

}  // namespace

// Builds every widget once and connects the clicks; positions that depend on the window size are
// left to FormResize. The player's virtual methods must not be called from here, because the
// derived class that implements them is not constructed yet.
TTranslateScreen::TTranslateScreen(QWidget* parent, bool video) : TStudyForm(parent), FVideo(video)
{
    panTop = new QWidget(this);
    panTop->setObjectName(QStringLiteral("panTop"));
    SetWidgetColor(panTop, clBlack);
    // The video screen's player sits below a 5-pixel black strip.
    panContain = new QWidget(panTop);
    panContain->setObjectName(QStringLiteral("panContain"));
    SetWidgetColor(panContain, clBlack);
    panTop->setFixedHeight(video ? 5 + 189 : 151);
    // The width of 0 makes the first FormResize find a changed size, so ContainResized runs even
    // when the strip keeps its designed height.
    panContain->setGeometry(0, video ? 5 : 0, 0, video ? 189 : 151);

    TTransportOptions options;
    options.HasAgain = false;
    options.RestartRefuses = false;
    if (video) {
        // psbPlayClick reads this option too: with it off, the buttons are not refreshed after a
        // play or resume.
        options.RefreshAfterActions = false;
        options.SetsIsPlaying = false;
        options.RestartPicksSelected = false;
        options.PlayOverRewinds = false;
    }
    FTransport = new TStudyTransport(this, options);
    // The seek bar only shows the position here.
    FTransport->piboProgress->setEnabled(false);
    FTransport->piboProgress->OnClick = [] {};
    // Play goes to this screen's own psbPlayClick, which first picks the queue entry to start
    // from.
    FTransport->psbPlay->OnClick = [this] { RunGuarded([this] { psbPlayClick(); }); };
    FTransport->OnStopped = [this] { StopClicked(); };

    panGridClient = new QWidget(this);
    panGridClient->setObjectName(QStringLiteral("panGridClient"));
    SetWidgetColor(panGridClient, TranslateGridClientColor);

    const auto scrollArea = [this](const char* name) {
        auto* area = new QScrollArea(panGridClient);
        area->setObjectName(QString::fromLatin1(name));
        area->setFrameShape(QFrame::NoFrame);
        area->setFocusPolicy(Qt::NoFocus);
        // FitTiles makes the scrolled panels as wide as the whole area. Once a vertical bar takes
        // some of that width the panel is wider than the view, and a horizontal bar would appear
        // for nothing.
        area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        area->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        SetWidgetColor(area->viewport(), TranslateGridClientColor);
        return area;
    };
    sbxWords = scrollArea("sbxWords");
    // Made without a parent because setWidget below gives it to the scroll area, which then owns
    // it. The area does not resize its widget by default, so the panel keeps the size FitTiles
    // sets.
    panWords = new QWidget;
    panWords->setObjectName(QStringLiteral("panWords"));
    SetWidgetColor(panWords, TranslateGridClientColor);
    sbxWords->setWidget(panWords);
    TFont chinaFont;
    chinaFont.Name = QStringLiteral("楷体_GB2312");
    chinaFont.SetHeight(-19);
    chinaFont.Bold = true;
    chinaFont.Color = WordsColor;
    labChina = NewLabel(panWords);
    labChina->setObjectName(QStringLiteral("labChina"));
    SetLabelFont(labChina, chinaFont);
    labChina->setWordWrap(true);
    labChina->move(RowLeft, 16);

    ppwSur = new TPiboWordOperate(panWords);
    ppwSur->setObjectName(QStringLiteral("ppwSur"));
    ppwSur->Font = ArialFont(clBlack);
    ppwSur->SetMoveFont(ArialFont(clRed));
    ppwSur->move(RowLeft, SurTop);
    ppwSur->OnClick = [this] { RunGuarded([this] { ppwSurClick(); }); };

    Bevel1 = new QWidget(panGridClient);
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    SetWidgetColor(Bevel1, WordsColor);

    sbxDes = scrollArea("sbxDes");
    panDes = new QWidget;
    panDes->setObjectName(QStringLiteral("panDes"));
    SetWidgetColor(panDes, TranslateGridClientColor);
    sbxDes->setWidget(panDes);
    ppwDes = new TPiboWordOperate(panDes);
    ppwDes->setObjectName(QStringLiteral("ppwDes"));
    ppwDes->Font = ArialFont(WordsColor);
    ppwDes->SetMoveFont(ArialFont(clRed));
    ppwDes->move(RowLeft, DesPad);
    ppwDes->OnClick = [this] { RunGuarded([this] { ppwDesClick(); }); };

    ppsbCheck = new TPiboSpeedButton(panDes);
    ppsbCheck->setObjectName(QStringLiteral("ppsbCheck"));
    ppsbCheck->SetPiboSpeedButtonType(psbtTansRight);
    ppsbCheck->resize(19, 18);
    // The mark only shows how the answer stands: nothing to press, no Tab stop.
    ppsbCheck->setFocusPolicy(Qt::NoFocus);

    panBottom = new QWidget(this);
    panBottom->setObjectName(QStringLiteral("panBottom"));
    panBottom->setFixedHeight(BottomHeight);
    const auto button = [this](const char* name, TPiboSpeedButtonType kind, const QString& caption,
                               void (TTranslateScreen::*handler)()) {
        auto* b = new TPiboSpeedButton(panBottom);
        b->setObjectName(QString::fromLatin1(name));
        b->SetPiboSpeedButtonType(kind);
        // ppsbAdd passes no caption; its text is the separate label labAdd beside it.
        if (!caption.isEmpty())
            b->SetCaption(caption);
        b->OnClick = [this, handler] { RunGuarded([this, handler] { (this->*handler)(); }); };
        return b;
    };
    ppsbDone = button("ppsbDone", pbstInfoButton, QStringLiteral("完成"), &TTranslateScreen::ppsbDoneClick);
    ppsbNext = button("ppsbNext", psbtTransLButton, QStringLiteral("跳过进入下一句"), &TTranslateScreen::ppsbNextClick);
    ppsbLast = button("ppsbLast", psbtTransLButton, QStringLiteral("跳过进入上一句"), &TTranslateScreen::ppsbLastClick);
    ppsbAdd = button("ppsbAdd", psbtTransAdd, QString(), &TTranslateScreen::ppsbAddClick);
    labAdd = NewLabel(panBottom, QStringLiteral("收藏本句"));
    labTimeCaption = NewLabel(panBottom, QStringLiteral("计时："));
    labTime = NewLabel(panBottom, ClockStart);
    labTime->setObjectName(QStringLiteral("labTime"));
    lanSentenceCount = NewLabel(panBottom, QStringLiteral("总句数：90"));
    lanSentenceCount->setObjectName(QStringLiteral("lanSentenceCount"));

    Timer = new QTimer(this);
    Timer->setInterval(1000);
    connect(Timer, &QTimer::timeout, this, [this] {
        // Qt does not support exceptions passing through its event loop, so none may leave this
        // slot. A tick that fails is dropped and the next one tries again.
        try {
            TimerTimer();
        } catch (...) {
        }
    });
    // LoadSentence sets the clock's text back but does not restart the timer. A sentence loaded
    // 700 ms after a tick therefore counts its first second after 300 ms.
    Timer->start();

    // FormCreate
    ppwDes->SetText(QString());
    ppsbCheck->hide();
    ppsbLast->setEnabled(false);
}

TTranslateScreen::~TTranslateScreen() = default;

void TTranslateScreen::resizeEvent(QResizeEvent* event)
{
    TForm::resizeEvent(event);
    // As with the timer, an exception must not leave an event handler that Qt calls.
    try {
        FormResize();
    } catch (...) {
    }
}

void TTranslateScreen::FormShow()
{
    // The order matters: OpenMedia needs the player, and AfterOpen reads the tiles that OpenMedia
    // has laid out through LoadSentence.
    CreatePlayer();
    OpenMedia();
    RefreshButtons();
    // Both subtitle lines of the player start hidden.
    FTransport->ppsbEnglishClick();
    FTransport->ppsbChinaClick();
    AfterOpen();
    FTransport->piboProgress->setEnabled(false);
    FormResize();
}

QWidget* TTranslateScreen::OpeningFocus() const
{
    // The list is in order of preference. isHidden is asked rather than isVisible because it is
    // true only for a widget hidden itself, so the choice also works before the screen is on show.
    // With no candidate left the result is null.
    for (QWidget* w : std::initializer_list<QWidget*>{ppwSur, ppsbDone, ppsbNext, ppsbLast, FTransport->psbPlay})
        if ((w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && !w->isHidden())
            return w;
    return nullptr;
}

void TTranslateScreen::AfterOpen()
{
    SetEnabledKeepingFocus(ppsbDone, !ppwSur->Text().isEmpty());
    SetEnabledKeepingFocus(ppsbNext, ppwSur->WordItems().size() > 1);
}

// Lays out the strip, the transport bar, the tile area and the bottom bar in that order, each
// starting where the one above ends. It can be called at any time after construction and measures
// the labels afresh on each call.
void TTranslateScreen::FormResize()
{
    const int w = width();
    int y = 0;
    // The player's strip as designed; on a short screen less of it, down to
    // a least height, so that the rows of tiles keep the room they need
    // (the sentence's words and the answer row below them).
    const int designedTop = FVideo ? 5 + 189 : 151;
    const int leastTop = FVideo ? 5 + 80 : 60;
    const int gridNeed = DesTop + TextHeightOf(ppwDes->Font, QStringLiteral("Ag")) + 2 * DesPad;
    const int topHeight =
        std::clamp(height() - TStudyTransport::BarHeight - BottomHeight - gridNeed, leastTop, designedTop);
    panTop->setFixedHeight(topHeight);
    panTop->setGeometry(0, y, w, topHeight);
    const int containHeight = topHeight - (FVideo ? 5 : 0);
    // ContainResized is called for a real change of size only. The resize leaves the panel's top
    // where the constructor put it, 5 pixels down for video.
    if (panContain->width() != w || panContain->height() != containHeight) {
        panContain->resize(w, containHeight);
        ContainResized();
    }
    y += panTop->height();
    FTransport->panPlayTool->setGeometry(0, y, w, TStudyTransport::BarHeight);
    y += TStudyTransport::BarHeight;
    const int bottom = height() - BottomHeight;
    panGridClient->setGeometry(0, y, w, std::max(0, bottom - y));
    // On a window too short for everything, the bottom bar is pushed down past the edge rather
    // than laid over the transport bar.
    panBottom->setGeometry(0, std::max(y, bottom), w, BottomHeight);

    // Uses the size panGridClient was given just above. The tile rows keep the width LoadSentence
    // gave them; only heights and positions are fitted here.
    FitTiles();

    // The buttons from the left, the counts and 收藏本句 from the right. Where
    // they would meet (a narrow window), the time stands above the count of
    // sentences and the gaps close up.
    int buttonsRight = RowLeft;
    for (TPiboSpeedButton* b : {ppsbDone, ppsbNext, ppsbLast})
        buttonsRight += b->width() + 10;
    for (QLabel* label : {lanSentenceCount, labTime, labTimeCaption, labAdd})
        label->adjustSize();
    const int timeWidth = labTimeCaption->width() + labTime->width();
    const int addWidth = ppsbAdd->width() + 4 + labAdd->width();
    // With w = 800, a count 80 wide, a time of 90 and an add part of 80, the right group starts
    // near 506. Buttons ending at 366 leave it in one row; at w = 600 it would start at 306 and
    // the labels are stacked instead.
    const bool inRow = w - 16 - (lanSentenceCount->width() + 4 + timeWidth + 24 + addWidth) >= buttonsRight;
    const int buttonGap = inRow ? 10 : 6;
    int x = RowLeft;
    for (TPiboSpeedButton* b : {ppsbDone, ppsbNext, ppsbLast}) {
        b->move(x, (BottomHeight - b->height()) / 2);
        x += b->width() + buttonGap;
    }
    int right = w - 16;
    if (inRow) {
        // Placed from right to left, so the caption comes last and is followed by the wider gap
        // that sets the add button's label apart.
        for (QLabel* label : {lanSentenceCount, labTime, labTimeCaption}) {
            right -= label->width();
            label->move(right, (BottomHeight - label->height()) / 2);
            right -= label == labTimeCaption ? 24 : 4;
        }
    } else {
        // The stacked block is as wide as the wider of its two lines, and both lines start at its
        // left edge.
        const int left = right - std::max(timeWidth, lanSentenceCount->width());
        const int top = std::max(0, (BottomHeight - labTime->height() - lanSentenceCount->height()) / 2);
        labTimeCaption->move(left, top);
        labTime->move(left + labTimeCaption->width(), top);
        lanSentenceCount->move(left, top + labTime->height());
        right = left - 12;
    }
    right -= labAdd->width();
    labAdd->move(right, (BottomHeight - labAdd->height()) / 2);
    right -= ppsbAdd->width() + 4;
    ppsbAdd->move(right, (BottomHeight - ppsbAdd->height()) / 2);

    FTransport->LayoutBar();
}

void TTranslateScreen::RefreshButtons()
{
    FTransport->RefreshButtons();
}

void TTranslateScreen::ReloadFile()
{
    // Until FormShow has created the player there is nothing to reload, and FormShow opens the
    // media itself.
    if (!PlayerExists())
        return;
    StopForReload();
    OpenMedia();
    RefreshButtons();
    FTransport->ppsbEnglishClick();
    FTransport->ppsbChinaClick();
    AfterOpen();
    SetEnabledKeepingFocus(ppsbLast, false);
}

void TTranslateScreen::ReloadSubtitle()
{
    if (!PlayerExists())
        return;
    // The player stops before its sentences are replaced. Unlike ReloadFile, this neither opens
    // the media file again nor resets the transport.
    StopForReload();
    ReloadSentences();
    if (SentenceCount() > 0)
        LoadSentence(0);
    AfterOpen();
    SetEnabledKeepingFocus(ppsbLast, false);
    RefreshButtons();
}

void TTranslateScreen::HandleHotKey(qint32 id)
{
    TTransportPlayer* player = FTransport->Player();
    // An id of 0 is refused first, since it would otherwise match any hot key in SystemPara whose
    // own id is 0.
    if (!player || id == 0)
        return;
    // Starting is done here and not by the transport, so that the key picks the queue entry just
    // as the play button does.
    if (id == SystemPara.HotKeyF8) {
        if (player->Active())
            FTransport->psbPauseClick();
        else
            psbPlayClick();
    } else if (id == SystemPara.HotKeyF9) {
        FTransport->HandleHotKey(id);
    } else if (id == SystemPara.HotKeyAltZ) {
        // Here Alt+Z goes forwards and Alt+X back.
        NextSentence();
    } else if (id == SystemPara.HotKeyAltX) {
        PreviousSentence();
    }
}

void TTranslateScreen::OpenMedia()
{
    OpenPlayerFile();
    lanSentenceCount->setText(QStringLiteral("总句数：") + QString::number(SentenceCount()));
    if (SentenceCount() > 0)
        LoadSentence(0);
    FTransport->ResetForFile();
    // The new count can change the width of its label, and with it the layout of the bottom bar.
    FormResize();
}

// An index out of range leaves the sentence on show untouched. Otherwise everything belonging to
// the previous sentence is replaced: tiles, answer, mark, scroll positions, record and clock.
void TTranslateScreen::LoadSentence(int index)
{
    if (index < 0 || index >= SentenceCount())
        return;
    FShownIndex = index;
    const QString english = EnglishOf(index);
    ppsbCheck->hide();
    labChina->setText(ChinaOf(index));

    // The width has to be set before the text, because the tiles are laid out within it. A panel
    // 800 wide gives a row of 650.
    ppwSur->resize(std::max(0, panGridClient->width() - RowMargin), ppwSur->height());
    // A new text lays every tile out again, also for the line on show.
    ppwSur->SetText(QString());
    ppwSur->SetText(english);
    ppwSur->Shuffle();
    // A sentence that fits on one line shrinks the row to its tiles. The answer row then takes the
    // same width, so both rows start out equally wide.
    if (ppwSur->LineCount() == 1)
        ppwSur->resize(ppwSur->TotalWidth(), ppwSur->height());
    ppwDes->resize(ppwSur->width(), ppwDes->height());
    ppwDes->SetText(QString());
    FitTiles();
    sbxWords->verticalScrollBar()->setValue(0);
    sbxDes->verticalScrollBar()->setValue(0);

    TransRec.WordCount = int(ppwSur->WordItems().size());
    TransRec.Sentence = english;
    TransRec.KeJianName = QFileInfo(FMediaFile).completeBaseName();
    TransRec.MoveCount = 0;
    TransRec.Accuracy = QStringLiteral("0%");
    TransRec.EndTime = QDateTime::currentDateTime();
    TransRec.CostTime = 0;

    // Evaluate compares the tiles with these words one by one, so a split at single spaces must
    // give the same words as the tiles do; otherwise a correct answer would not be recognised.
    SplitString(english, QStringLiteral(" "), RefWords);
    labTime->setText(ClockStart);
}

void TTranslateScreen::SelectSentence(int index)
{
    SelectOnly(index);
    PositionAtSentence();
    RefreshButtons();
}

void TTranslateScreen::ppwSurClick()
{
    const int i = ppwSur->MoveIndex();
    // The index is where the pointer last moved: a second click without a
    // move finds the tile already gone.
    if (i < 0 || i >= ppwSur->WordItems().size() || !ppwSur->WordItems().at(i).Visible)
        return;
    // The tile's index in the source row goes along as its tag, so that ppwDesClick can bring back
    // this very tile even when the same word occurs twice.
    ppwDes->AddWord(ppwSur->WordItems().at(i).Word, i);
    // The tile is hidden, not removed: removing it would shift the indexes that the answer's tags
    // refer to.
    ppwSur->SetWordVisible(i, false);
    ++TransRec.MoveCount;
    // Evaluate may finish the sentence and load the next one. A changed index shows this;
    // LoadSentence has then fitted the new tiles and emptied the answer row.
    const int shown = FShownIndex;
    Evaluate();
    if (FShownIndex != shown)
        return;
    FitTiles();
    // The tile just placed comes into view.
    if (!ppwDes->WordItems().isEmpty()) {
        // The rectangle is in the answer row's own pixels; adding the row's position turns it into
        // the panel's, which ensureVisible expects.
        const TRect& placed = ppwDes->WordItems().last().Rect;
        sbxDes->ensureVisible(ppwDes->x() + placed.Right, ppwDes->y() + placed.Bottom, 8, DesPad);
    }
}

void TTranslateScreen::ppwDesClick()
{
    const int i = ppwDes->MoveIndex();
    if (i < 0 || i >= ppwDes->WordItems().size())
        return;
    // The tag has to be read before DeleteWord removes the tile that carries it.
    const qint32 t = ppwDes->GetWordTag(i);
    ppwSur->SetWordVisible(t, true);
    ppwDes->DeleteWord(i);
    ++TransRec.MoveCount;
    const int shown = FShownIndex;
    Evaluate();
    if (FShownIndex == shown)
        FitTiles();
}

void TTranslateScreen::FitTiles()
{
    // The lines the tiles really take: a row's own height counts its lines
    // from the text's width alone, which a long sentence outgrows.
    const auto tilesHeight = [](const TPiboWordOperate* row) {
        // An empty row still takes one line of text. Hidden tiles do not count, so the source row
        // gets lower once its last lines are used up.
        int bottom = TextHeightOf(row->Font, QStringLiteral("Ag"));
        for (const TPiboWordItem& tile : row->WordItems())
            if (tile.Visible)
                bottom = std::max(bottom, int(tile.Rect.Bottom) + 1);
        return bottom;
    };
    // The upper part keeps its height unless its lines need more; then it
    // grows up to half the room, and the answer row moves down with it.
    const int w = panGridClient->width();
    const int room = panGridClient->height();
    // Never below WordsHeight, since std::clamp further down needs its upper bound to be no less
    // than its lower one.
    const int upperMost = std::max(WordsHeight, room / 2);
    // The Chinese line keeps clear of a scroll bar, should one come.
    const int labelWidth = std::max(1, w - 2 * RowLeft - sbxWords->verticalScrollBar()->sizeHint().width());
    labChina->resize(labelWidth, labChina->heightForWidth(labelWidth));
    const int surTop = std::max(SurTop, labChina->y() + labChina->height() + 10);
    ppwSur->move(RowLeft, surTop);
    ppwSur->resize(ppwSur->width(), tilesHeight(ppwSur));
    const int upper = surTop + ppwSur->height() + 4;
    // In a room of 400 the limit is 200. With the row at 48, tiles 140 high need 192 and get it,
    // while tiles 180 high need 232, so the area stays at 200 and scrolls its 232-pixel panel.
    const int upperHeight = std::clamp(upper, WordsHeight, upperMost);
    sbxWords->setGeometry(0, 0, w, upperHeight);
    panWords->resize(w, std::max(upperHeight, upper));
    Bevel1->setGeometry(RowLeft, upperHeight + 4, std::max(0, w - 2 * RowLeft), 1);

    const int desTop = upperHeight + (DesTop - WordsHeight) - DesPad;
    const int desRoom = std::max(0, room - desTop);
    sbxDes->setGeometry(0, desTop, w, desRoom);
    // The panel fills the room left or grows past it and scrolls. With 198 left, tiles 22 high
    // give a panel of 198 and a row of 182; tiles 220 high give a panel of 236.
    const int desHeight = std::max(desRoom, DesPad + tilesHeight(ppwDes) + 8);
    panDes->resize(w, desHeight);
    ppwDes->resize(ppwDes->width(), desHeight - DesPad - 8);
}

void TTranslateScreen::Evaluate()
{
    const TPiboWordItems& answer = ppwDes->WordItems();
    bool complete = !answer.isEmpty() && answer.size() == RefWords.size();
    bool wrong = false;
    for (int i = 0; i < answer.size(); ++i)
        if (i >= RefWords.size() || answer.at(i).Word != RefWords.at(i)) {
            complete = false;
            wrong = true;
        }
    if (complete) {
        ScoreSentence();
        NextSentence();
        // NextSentence may already have cleared the answer row and hidden the mark, so the lines
        // below must not run.
        return;
    }
    ppsbCheck->setVisible(!answer.isEmpty());
    ppsbCheck->SetPiboSpeedButtonType(wrong ? psbtTansWrong : psbtTansRight);
    ppsbCheck->resize(19, 18);
    // The row starts at 16, so adding 18 leaves a gap of 2 pixels: tiles 200 wide end at 216 and
    // the mark stands at 218. With several lines it goes beside the full row width.
    const int left = (ppwDes->LineCount() == 1 ? ppwDes->TotalWidth() : ppwDes->width()) + 18;
    ppsbCheck->move(left, wrong ? ppwDes->y() + 2 : ppwDes->y() - 3);
}

void TTranslateScreen::ScoreSentence()
{
    TransRec.EndTime = QDateTime::currentDateTime();
    // The clock's text is the only measure of time spent. "00:01:05" is completed to an SRT time,
    // read as 65000 ms and stored as 65 seconds.
    TransRec.CostTime = SrtTimeToMSec(labTime->text() + QStringLiteral(",000")) / 1000;
    const TPiboWordItems& answer = ppwDes->WordItems();
    int right = 0;
    for (int i = 0; i < RefWords.size() && i < answer.size(); ++i)
        if (answer.at(i).Word == RefWords.at(i))
            ++right;
    // A line without words has nothing right in it.
    const int percent = RefWords.isEmpty() ? 0 : RoundHalfEven(double(right) / double(RefWords.size()) * 100.0);
    TransRec.Accuracy = QString::number(percent) + u'%';
    TransRec.Name = SystemPara.UserInfo.UserName;
    AddTransferRecord(TransRec);
}

void TTranslateScreen::UpdateSkipButtons()
{
    // The focus stays at a skip button's place when it cannot be used: the
    // next Space must not press the button after it.
    SetEnabledKeepingFocus(ppsbNext, FShownIndex != SentenceCount() - 1);
    SetEnabledKeepingFocus(ppsbLast, FShownIndex != 0);
}

void TTranslateScreen::NextSentence()
{
    if (FShownIndex < SentenceCount() - 1) {
        // SelectSentence moves the player but leaves FShownIndex alone; only LoadSentence changes
        // it. That is why the same + 1 is right in both calls, and PreviousSentence relies on this
        // too.
        SelectSentence(FShownIndex + 1);
        LoadSentence(FShownIndex + 1);
    }
    UpdateSkipButtons();
}

void TTranslateScreen::PreviousSentence()
{
    if (FShownIndex > 0) {
        SelectSentence(FShownIndex - 1);
        LoadSentence(FShownIndex - 1);
    }
    UpdateSkipButtons();
    // ppsbDoneClick switches this button off at the last sentence; going back gives the learner a
    // sentence to finish again.
    if (!ppsbDone->isEnabled())
        ppsbDone->setEnabled(true);
}

void TTranslateScreen::ppsbDoneClick()
{
    // Scoring comes first, because NextSentence loads a sentence and so resets the record, the
    // answer and the clock that the score is taken from.
    ScoreSentence();
    if (FShownIndex < SentenceCount() - 1) {
        ShowInfo(QStringLiteral("自动进入下一句！"));
    } else {
        SetEnabledKeepingFocus(ppsbDone, false);
        ShowInfo(QStringLiteral("此音频所含的句子全部完成！"));
    }
    NextSentence();
}

void TTranslateScreen::ppsbNextClick()
{
    NextSentence();
}

void TTranslateScreen::ppsbLastClick()
{
    PreviousSentence();
}

void TTranslateScreen::ppsbAddClick()
{
    if (FShownIndex < 0 || FShownIndex >= SentenceCount())
        return;
    // Declared outside the try block so that the clip is removed even when storing the sentence
    // throws.
    QString clip;
    bool added = false;
    try {
        TSentenceList sentence;
        sentence.Name = SystemPara.UserInfo.UserName;
        sentence.FileName = QFileInfo(PlayerFileName()).fileName();
        sentence.English = EnglishOf(FShownIndex);
        sentence.China = ChinaOf(FShownIndex);
        sentence.OperateTime = QDateTime::currentDateTime();
        clip = MakeClip(FShownIndex);
        sentence.Mp3File = clip;
        added = AddSentenceList(sentence);
    } catch (...) {
        added = false;
    }
    // The clip goes whether or not the sentence was added, so AddSentenceList must be finished
    // with the file when it returns.
    if (!clip.isEmpty())
        RemoveClip(clip);
    ShowInfo(added ? QStringLiteral("加入句库成功！") : QStringLiteral("加入句库失败！"));
}

void TTranslateScreen::psbPlayClick()
{
    TTransportPlayer* player = FTransport->Player();
    if (!player)
        return;
    // A paused player carries on where it stood; the choice of a queue entry below is for a fresh
    // start only.
    if (player->Paused()) {
        player->Resume();
    } else {
        if (player->SelectMode()) {
            // Looks for a selected entry from the current one on, then again from the start. With
            // only entry 2 selected and the player at 5, the first search gives nothing and the
            // second finds 2.
            int index = player->NextSelected(player->PlayQueueIndex());
            if (index < 0)
                index = player->NextSelected(0);
            if (index < 0) {
                index = 0;
                // Right after opening no sentence is selected yet. The video
                // player plays selected cues only: the first sentence becomes
                // the selected one, so that it plays and stops at its end.
                if (FVideo)
                    SelectOnly(index);
            }
            player->SetPlayQueueIndex(index);
        }
        player->Play();
    }
    if (FTransport->Options().RefreshAfterActions)
        RefreshButtons();
}

void TTranslateScreen::TimerTimer()
{
    // The label itself holds the time, and ScoreSentence reads it from there. "00:00:59" becomes
    // 59000 ms, one second more makes 60000, and the first eight characters of the result are
    // "00:01:00".
    const qint32 ms = SrtTimeToMSec(labTime->text() + QStringLiteral(",000")) + 1000;
    labTime->setText(MSecToSrtTime(ms).left(8));
}
