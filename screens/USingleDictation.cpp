/*
 * Runs a dictation test sentence by sentence: the learner hears a row's sentence, types it into
 * one editor below the grid, and the text is stored in that row's answer column. The constructor
 * builds the fixed parts, while the grid and the player come with the first show, so the callbacks
 * test for a null grid. Clicks, Enter and the hot keys move the grid row, the player's queue index
 * and the editor together. CheckRes holds one check item per sentence beside the grid, and
 * checking copies the answers into it and writes the accuracies back. A new file or subtitle
 * refills the grid first and then renews CheckRes.
 */
#include "USingleDictation.h"

#include "USentenceScreen.h"

#include "OffWindowThread.h"
#include "UCommonFun.h"
#include "UDataOperaterFun.h"
#include "UDictationCheck.h"
#include "UDictationEditor.h"
#include "UDictationFiles.h"
#include "UFrmShowInfo.h"
#include "UFrmSingleCheck.h"
#include "UPiboAudioPlay.h"
#include "UPiboComponent.h"
#include "UPiboStringGrid.h"
#include "UPiboVideoClass.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTimer>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

namespace {

constexpr TColor DictationGridFontColor = 4210752;
constexpr TColor CountColor = 10381071;
constexpr TColor CheckColor = 433474;
constexpr int TitleBarHeight = 32;
// Width taken off the answer column when the rows overflow the area and the grid scrolls.
constexpr int ScrollBarRoom = 17;
// Must stay the last of the five columns set up in CreateGrid; FillGrid and RestoreAnswers write
// its caption with a literal 4.
constexpr int ColCheck = 4;

TFont GridFont(const QString& name, int size, bool bold, TColor color)
{
    TFont font;
    font.Name = name;
    font.Size = size;
    font.Bold = bold;
    font.Color = color;
    return font;
}

TTransportOptions SingleOptions()
{
    TTransportOptions options;
    options.HasAgain = false;
    return options;
}

} // namespace

// Only the title row, the empty grid area, the editor and the bottom bar are made here. The object
// names given to the count and rate labels are needed later, as LayoutGrid finds the two by name.
TSingleDictationScreen::TSingleDictationScreen(QWidget* parent, bool video)
    : TDictationScreen(parent, video, true, PpsExtension, SingleOptions())
{
    // Held in a replaceable function, so the check results can be shown in another way. The dialog
    // gets a pointer to the results, not a copy, so they have to outlive the modal call.
    ShowCheckDialog = [](const TSingleCheckTotalRes& res, int rowIndex) {
        const TOwnedForm<TFrmSingleCheck> dialog;
        dialog->CheckRes = &res;
        dialog->RowIndex = rowIndex;
        dialog->ShowModal();
    };
    auto* titles = new QWidget(this);
    titles->setFixedHeight(TitleBarHeight);
    ppcbAll = new TPiboCheckBox(titles);
    ppcbAll->setObjectName(QStringLiteral("ppcbAll"));
    ppcbAll->move(8, (TitleBarHeight - ppcbAll->Height()) / 2);
    auto* labAll = new QLabel(QStringLiteral("全选"), titles);
    labAll->move(8 + ppcbAll->Width() + 4, (TitleBarHeight - labAll->sizeHint().height()) / 2);
    panEnglishGridTitle = new QWidget(titles);
    panEnglishGridTitle->setObjectName(QStringLiteral("panEnglishGridTitle"));
    labEnglishGridTitle = new QLabel(QStringLiteral("听写内容"), panEnglishGridTitle);
    labEnglishGridTitle->setObjectName(QStringLiteral("labEnglishGridTitle"));
    labEnglishGridTitle->adjustSize();
    labAll->setObjectName(QStringLiteral("labAll"));
    auto* labCount = new QLabel(QStringLiteral("次数"), titles);
    auto* labRate = new QLabel(QStringLiteral("正确率"), titles);
    labCount->setObjectName(QStringLiteral("labCount"));
    labRate->setObjectName(QStringLiteral("labRate"));
    FLayout->addWidget(titles);

    panGridClient = new QWidget(this);
    panGridClient->setObjectName(QStringLiteral("panGridClient"));
    pbGridClient = new TPaintBox(panGridClient);
    pbGridClient->setObjectName(QStringLiteral("pbGridClient"));
    pbGridClient->SetAlignClient(true);
    pbGridClient->OnPaint = [this](TCanvas& canvas) { PaintGridClient(canvas); };
    FLayout->addWidget(panGridClient, 1);

    TDictationEditorSetup setup;
    setup.Height = video ? 62 : 95;
    Input = MakeDictationEditor(this, setup);
    InputWidget = EditorWidget(Input);
    InputWidget->setObjectName(video ? QStringLiteral("ediInput") : QStringLiteral("sediInput"));
    // Each change of text goes straight into the current row's answer cell, so moving to another
    // row needs no separate save.
    BindDictationEditor(
        Input, [this] { RunGuarded([this] { InputChange(); }); },
        [this](std::uint16_t key) { RunGuarded([this, key] { InputKeyUp(key); }); });
    FLayout->addWidget(InputWidget);
    sscSpellCheck = MakeDictationSpellCheck(Input);

    AddBottomBar();
    ppcbAll->OnClick = [this] { RunGuarded([this] { ppcbAllClick(); }); };

    // Video asks the player for a selected sentence from the first on, -1 meaning none. Audio goes
    // by the grid's check boxes, and without a grid there is nothing to play.
    FTransport->NothingToPlay = [this] {
        if (FVideo)
            return FVideoPlayer && FVideoPlayer->NextSelected(0) == -1;
        if (!Grid)
            return true;
        for (int r = 0; r < Grid->RowCount(); ++r)
            if (Grid->GetRowChecked(r))
                return false;
        return true;
    };
    FTransport->OnRefresh = [this] { RefreshExtras(); };
}

TSingleDictationScreen::~TSingleDictationScreen()
{
    // The grid goes before the player whose events point at it.
    delete Grid;
    // Callbacks that still arrive during the rest of the teardown find null and return.
    Grid = nullptr;
}

void TSingleDictationScreen::CreateGrid()
{
    Grid = new TPiboStringGrid(panGridClient);
    Grid->setObjectName(QStringLiteral("Grid"));
    Grid->SetAlign(alTop);
    // Column 4 shows the text "校对"; the grid's button column is off.
    Grid->SetHasSpeedButton(false);
    TFont font = Grid->Font();
    font.Color = DictationGridFontColor;
    Grid->SetFont(font);
    Grid->SetOptions(goRangeSelect);
    Grid->SetColCount(5);
    Grid->InitColumns();
    // The 530 of the answer column is only a starting width; LayoutGrid replaces it with what the
    // other four columns leave.
    const int widths[5] = {60, 530, 50, 60, 40};
    const TAlignment aligns[5] = {taCenter, taLeftJustify, taCenter, taCenter, taCenter};
    for (int c = 0; c < 5; ++c) {
        Grid->SetColWidths(c, widths[c]);
        Grid->SetColAlignment(c, aligns[c]);
    }
    Grid->SetColFont(1, GridFont(QStringLiteral("MS Sans Serif"), 10, false, clBlack));
    Grid->SetColFont(2, GridFont(QStringLiteral("宋体"), 9, true, CountColor));
    Grid->SetColFont(3, GridFont(QStringLiteral("宋体"), 9, true, CountColor));
    Grid->SetColFont(4, GridFont(QStringLiteral("宋体"), 9, true, CheckColor));
    Grid->OnCheckBoxClick = [this](int, int row) { RunGuarded([this, row] { GridCheckBoxClick(row); }); };
    Grid->OnCellClick = [this](int col, int row) { RunGuarded([this, col, row] { CheckRow(col, row); }); };
    Grid->OnSelectClick = [this](int col, int row) { RunGuarded([this, col, row] { SelectRow(col, row); }); };
    // An empty handler, so this screen adds no drawing of its own to the cells.
    Grid->OnPiboDrawCell = [](TCanvas&, int, int, const QRect&, TGridDrawState) {};
    Grid->OnMouseMove = [this](Qt::KeyboardModifiers, int x, int y) {
        int col = -1, row = -1;
        Grid->MouseToCell(x, y, col, row);
        if (col == ColCheck && row >= 0) {
            const QRect cell = Grid->CellRect(col, row);
            // The hand appears only one pixel or more inside the cell's edges.
            if (cell.adjusted(1, 1, -1, -1).contains(x, y))
                Grid->SetCursorShape(Qt::PointingHandCursor);
        }
    };
    Grid->show();
    Grid->setFocus();
}

// The order matters: the grid exists before the player can report an index, the play type is set
// before anything plays, and the file is open and the grid filled before PlayRow looks at the
// sentences. The focus ends in the editor, so typing can start at once.
void TSingleDictationScreen::FormShow()
{
    CreateGrid();
    CreatePlayer([this](int index) { PlayIndexChange(index); });
    // PlayRow picks its sentence by leaving it the only selected one, which works only while the
    // player plays the selection.
    if (FVideo)
        FVideoPlayer->SetVideoPlayType(vptSelect);
    else
        FAudioPlayer->SetPlayType(ptSelect);
    FTransport->ppsbEnglishClick();
    FTransport->ppsbChinaClick();
    OpenMedia();
    PlayRow(0);
    FTransport->RefreshButtons();
    InputWidget->setFocus();
    // Without the word lists the screen works as before, only without
    // underlining.
    OpenSpellLists();
    FormResize();
    ChainTabOrder({ppcbAll, Grid, InputWidget});
}

void TSingleDictationScreen::PlayIndexChange(int index)
{
    if (!Grid || index < 0 || index >= Grid->RowCount())
        return;
    // Read before GotoCell, which would otherwise hide whether the row changed. When it did not,
    // the editor is left alone and typing is not disturbed.
    const int before = Grid->Row();
    Grid->GotoCell(Grid->Col(), index);
    // The editor always holds the current row's answer: when the player moved
    // to another sentence on its own (the hot keys), the new row's answer comes
    // into the editor as a click on the row brings it, so that what is typed
    // next goes to the row it is typed for.
    if (index != before) {
        LoadRowIntoEditor(index);
        LastRow = index;
    }
}

void TSingleDictationScreen::HandleHotKey(qint32 id)
{
    // The base class acts on the key first, so the queue index read below is the one after the
    // move.
    TDictationScreen::HandleHotKey(id);
    // An id of 0 is turned away by itself, since a hot key setting that holds 0 would otherwise
    // match it.
    if (id == 0 || (id != SystemPara.HotKeyAltZ && id != SystemPara.HotKeyAltX))
        return;
    RunGuarded([this] {
        TTransportPlayer* player = FTransport->Player();
        const int index = player ? player->PlayQueueIndex() : -1;
        if (!Grid || index < 0 || index >= SentenceCount())
            return;
        // The row moved to is the only one selected, as a click on it makes
        // it, only without playing it anew: when the sentence playing now
        // ends, the player stays on this row instead of going back to the
        // row played before, and play starts here.
        for (int i = 0; i < SentenceCount(); ++i)
            SetSelected(i, false);
        SetSelected(index, true);
        // A stopped video player moves without reporting it: the grid and
        // the editor follow here.
        PlayIndexChange(index);
    });
}

// Each step needs the one before: the grid is filled from the opened file's sentences, the layout
// depends on the row count, and the check items are made from the new English lines.
void TSingleDictationScreen::OpenMedia()
{
    OpenPlayerFile();
    FillGrid();
    LayoutGrid();
    ResetTest();
    FTransport->ResetForFile();
}

void TSingleDictationScreen::ReloadFile()
{
    RunGuarded([this] {
        // FormShow opens the media itself, so a call before the form has been shown has nothing to
        // do.
        if (!Shown())
            return;
        StopPlayer();
        OpenMedia();
        PlayRow(0);
        FTransport->RefreshButtons();
        InputWidget->setFocus();
    });
}

// Unlike ReloadFile this keeps the media open and does not start playing; only the sentences, the
// grid and the check items are renewed.
void TSingleDictationScreen::ReloadSubtitle()
{
    RunGuarded([this] {
        if (!Shown())
            return;
        StopPlayer();
        ReloadSentences();
        FillGrid();
        LayoutGrid();
        ResetTest();
        FTransport->RefreshButtons();
    });
}

// Writes every column but the answers. Row r stands for queue entry r, and its number is the item
// index plus one, so item 4 is shown as 5.
void TSingleDictationScreen::FillGrid()
{
    if (!Grid)
        return;
    if (!FVideo)
        FAudioPlayer->SetPlayOrderType(potOrder);
    const int count = SentenceCount();
    Grid->SetRowCountEx(count);
    // In steps, the window answering between them.
    const unsigned fill = ++FFills;
    TWindowSteps steps;
    TStringGridStrings& batch = Grid->Rows(0);
    batch.BeginUpdate();
    for (int r = 0; r < count; ++r) {
        int item = r;
        if (!FVideo) {
            const TIntAry& queue = FAudioPlayer->PlayQueue();
            // Falls back to the row itself when the queue is shorter than the sentence list.
            item = r < queue.size() ? queue[r] : r;
        }
        Grid->SetRowChecked(r, FVideo ? FVideoPlayer->VideoLrcItems()[item].Selected
                                      : FAudioPlayer->ItemSelected(item));
        Grid->SetCells(0, r, QString::number(item + 1));
        Grid->SetCells(2, r, QStringLiteral("0"));
        Grid->SetCells(3, r, QStringLiteral("0%"));
        Grid->SetCells(4, r, QStringLiteral("校对"));
        if (steps.Due()) {
            // The batch is closed before events run, so the window can show the rows done so far
            // and the return below leaves no update open.
            batch.EndUpdate();
            steps.Run();
            // A changed sentence count also ends the fill, because the remaining rows would index
            // a list that is no longer the one counted above.
            if (FFills != fill || SentenceCount() != count)
                return;
            batch.BeginUpdate();
        }
    }
    batch.EndUpdate();
    const int index = FTransport->Player()->PlayQueueIndex();
    // With no current queue entry, or one outside the list, the grid keeps its row.
    if (index >= 0 && index < count)
        Grid->SetRow(index);
    Grid->SetCol(1);
}

// Fits the grid to its rows, or to the area when they do not fit, and lets the answer column take
// the spare width. With 210 pixels in the other columns and a grid 800 wide, that column gets 590,
// or 573 when room is left for the scroll bar. The titles are then set over the columns, so this
// has to run after a change of size or row count.
void TSingleDictationScreen::LayoutGrid()
{
    if (!Grid)
        return;
    const int rows = Grid->RowCount();
    const int h0 = Grid->RowHeights(0);
    int others = 0;
    for (int c : {0, 2, 3, 4})
        others += Grid->ColWidths(c);
    if (rows >= 2 && panGridClient->height() < h0 * rows) {
        Grid->setFixedHeight(panGridClient->height());
        Grid->SetColWidths(1, std::max(1, Grid->width() - others - ScrollBarRoom));
    } else {
        // An empty grid still keeps the height of one row.
        Grid->setFixedHeight(rows < 2 ? h0 : h0 * rows);
        Grid->SetColWidths(1, std::max(1, Grid->width() - others));
    }
    panEnglishGridTitle->setGeometry(Grid->ColWidths(0), 0, Grid->ColWidths(1), TitleBarHeight);
    labEnglishGridTitle->move(RoundHalfEven((panEnglishGridTitle->width() - labEnglishGridTitle->width()) / 2.0),
                              (TitleBarHeight - labEnglishGridTitle->height()) / 2);
    auto* titles = panEnglishGridTitle->parentWidget();
    // The last two titles are placed by adding up the column widths from the left.
    int x = Grid->ColWidths(0) + Grid->ColWidths(1);
    if (auto* count = titles->findChild<QLabel*>(QStringLiteral("labCount")))
        count->setGeometry(x, 0, Grid->ColWidths(2), TitleBarHeight);
    x += Grid->ColWidths(2);
    if (auto* rate = titles->findChild<QLabel*>(QStringLiteral("labRate")))
        rate->setGeometry(x, 0, Grid->ColWidths(3), TitleBarHeight);
    pbGridClient->update();
}

void TSingleDictationScreen::PaintGridClient(TCanvas& canvas)
{
    PaintGridColumnLines(canvas, Grid, pbGridClient->height());
}

void TSingleDictationScreen::FormResize()
{
    LayoutGrid();
    FTransport->LayoutBar();
}

void TSingleDictationScreen::ResetTest()
{
    // A check item for every sentence of a long lesson is made off the
    // window's thread, and the old ones are freed off it.
    const QString fileName = QFileInfo(PlayerFileName()).fileName();
    const TEnglishReader english = EnglishLinesReader();
    TSingleCheckTotalRes res;
    // The lambda fills the local res by reference, and res is moved from right after, so this
    // relies on the call returning only once the work is done.
    RunOffWindowThread([&] { ResetSingleTest(res, fileName, english.Count, english.Line); });
    TSingleCheckTotalRes old = std::exchange(CheckRes, std::move(res));
    // A shorter old list is simply freed here when the function ends.
    if (old.Items.size() >= LongListPieces)
        FreeOffWindowThread(std::move(old));
}

// Plays one sentence by making it the only selected one. An index outside the sentences, an empty
// lesson or a missing grid does nothing.
void TSingleDictationScreen::PlayRow(int index)
{
    if (!Grid || SentenceCount() == 0 || index < 0 || index >= SentenceCount())
        return;
    // The play is counted for the grid's current row, not for index, so callers that change rows
    // move the grid first. A count of 2 becomes 3 in the cell and in the row's check item.
    const int r = Grid->Row();
    if (r >= 0 && r < Grid->RowCount()) {
        const int count = PlayCountOf(Grid->GetCells(2, r)) + 1;
        Grid->SetCells(2, r, QString::number(count));
        // The check items can be fewer than the rows, as they are renewed after the grid is
        // filled.
        if (r < CheckRes.Items.size())
            CheckRes.Items[r].PlayCount = count;
    }
    for (int i = 0; i < SentenceCount(); ++i)
        SetSelected(i, false);
    FTransport->Player()->SetPlayQueueIndex(index);
    SetSelected(index, true);
    FTransport->Player()->Play();
    FTransport->RefreshButtons();
}

void TSingleDictationScreen::RefreshExtras()
{
    // For audio the box that selects all is locked while the player is active; for video it is
    // left as it is.
    if (!FVideo)
        SetEnabledKeepingFocus(ppcbAll, !FTransport->Player() || !FTransport->Player()->Active(),
                               FTransport->psbStop);
}

void TSingleDictationScreen::GridCheckBoxClick(int row)
{
    // The grid has already changed its box by now; this only carries the new state over to the
    // player's selection.
    if (FTransport->Player() && row >= 0 && row < SentenceCount())
        SetSelected(row, Grid->GetRowChecked(row));
}

// rowIndex is the row whose cell was clicked, or -1 when the whole test is checked from the
// button.
void TSingleDictationScreen::RunCheckDialog(int rowIndex)
{
    if (ShowCheckDialog)
        ShowCheckDialog(CheckRes, rowIndex);
}

// Acts on clicks in the check column only. The clicked row is checked first, then CheckAll goes
// over all rows, so the dialog gets up-to-date results for the whole lesson.
void TSingleDictationScreen::CheckRow(int col, int row)
{
    if (col != ColCheck || row < 0 || row >= CheckRes.Items.size())
        return;
    StopPlayer();
    TSingleCheckItem& item = CheckRes.Items[row];
    item.Answer = Grid->GetCells(1, row);
    CheckSentence(item);
    Grid->SetCells(3, row, item.Accuracy);
    // The grid takes no clicks while the dialog is up. It is enabled again on both ways out, and
    // an exception is passed on to the guarded caller.
    Grid->setEnabled(false);
    try {
        CheckAll();
        RunCheckDialog(row);
    } catch (...) {
        Grid->setEnabled(true);
        throw;
    }
    Grid->setEnabled(true);
}

// The grid must already be on this row. If setting the text raises the change event, InputChange
// writes the text to the grid's current row, which would overwrite another row's answer.
void TSingleDictationScreen::LoadRowIntoEditor(int row)
{
    InputWidget->setFocus();
    SetEditorText(Input, Grid->GetCells(1, row));
}

void TSingleDictationScreen::SelectRow(int col, int row)
{
    // A click on the check cell of the row last clicked or moved to only checks it. With LastRow
    // 3, column 4 of row 3 does not play, while column 1 of row 3 plays the sentence again and
    // column 4 of row 5 moves there and plays.
    if (row < 0 || (row == LastRow && col == ColCheck))
        return;
    PlayRow(row);
    LoadRowIntoEditor(Grid->Row());
    LastRow = row;
}

void TSingleDictationScreen::InputChange()
{
    if (!Grid || Grid->Row() < 0 || Grid->Row() >= Grid->RowCount())
        return;
    // Only the answer is stored here; the accuracy cell keeps its old value until the next check.
    Grid->SetCells(1, Grid->Row(), AnswerFromEditorText(EditorFullText(Input)));
}

void TSingleDictationScreen::InputKeyUp(std::uint16_t key)
{
    // 13 is the Enter key; other keys are left to the editor.
    if (key != 13 || !Grid || Grid->RowCount() == 0)
        return;
    // Wraps at the end: with 10 rows, row 3 goes to 4 and row 9 back to 0.
    const int next = Grid->Row() + 1 < Grid->RowCount() ? Grid->Row() + 1 : 0;
    // Moved before PlayRow, which counts the play on the grid's current row, and before the editor
    // is loaded, whose text belongs to that row.
    Grid->SetRow(next);
    PlayRow(next);
    LoadRowIntoEditor(next);
}

// Takes the answers from the grid, not from the check items, so whatever was typed since the last
// check is included. The elapsed time is passed on as the text of the clock label.
void TSingleDictationScreen::CheckAll()
{
    QStringList answers;
    for (int r = 0; Grid && r < Grid->RowCount(); ++r)
        answers << Grid->GetCells(1, r);
    CheckAllSingle(CheckRes, QFileInfo(PlayerFileName()).fileName(), answers, labTime->text());
    // Bounded by both lists, as the grid and the check items may differ in length.
    for (int r = 0; r < answers.size() && r < CheckRes.Items.size(); ++r)
        Grid->SetCells(3, r, CheckRes.Items[r].Accuracy);
}

void TSingleDictationScreen::PiboSpeedButton1Click()
{
    CheckAll();
    RunCheckDialog(-1);
}

// Starts the test over with the same sentences: answers, counts and accuracies are cleared, the
// clock starts again and the check items are made anew. The player and the current row are not
// touched.
void TSingleDictationScreen::sbClearClick()
{
    for (int r = 0; Grid && r < Grid->RowCount(); ++r) {
        Grid->SetCells(1, r, QString());
        Grid->SetCells(2, r, QStringLiteral("0"));
        Grid->SetCells(3, r, QStringLiteral("0%"));
    }
    // Stopping and starting gives the first tick after the reset a full interval.
    Timer->stop();
    labTime->setText(ClockStart);
    Timer->start();
    ResetTest();
    // Comes after the cells are cleared; a change event from it only writes an empty answer to the
    // current row.
    SetEditorText(Input, QString());
}

void TSingleDictationScreen::ppcbAllClick()
{
    // The player's selection and the grid's boxes are set side by side so that they agree.
    for (int i = 0; i < SentenceCount(); ++i) {
        SetSelected(i, ppcbAll->Checked());
        if (Grid && i < Grid->RowCount())
            Grid->SetRowChecked(i, ppcbAll->Checked());
    }
    if (Grid)
        Grid->update();
}

// ------------------------------------------------------------ answer files

bool TSingleDictationScreen::ExportAnswers(const QString& path)
{
    // One line per row with the answer and the play count. The accuracy is not written, because
    // RestoreAnswers works it out again from the answer.
    QStringList lines;
    for (int r = 0; Grid && r < Grid->RowCount(); ++r)
        lines << PpsLine(Grid->GetCells(1, r), Grid->GetCells(2, r));
    return WriteDictationFile(path, SystemPara.FilePath, lines);
}

// Needs the grid, so it can run only after the first show. Lines beyond the sentence count are
// ignored, and with fewer lines the remaining rows keep what they hold.
void TSingleDictationScreen::RestoreAnswers(const QStringList& lines)
{
    const int count = SentenceCount();
    Grid->SetRowCountEx(count);
    for (int r = 0; r < lines.size() && r < count; ++r) {
        QString answer, playCount;
        ParsePpsLine(lines[r], answer, playCount);
        Grid->SetCells(0, r, QString::number(r + 1));
        Grid->SetCells(1, r, answer);
        Grid->SetCells(2, r, playCount);
        // The accuracy is computed against the present sentence, so it fits the lesson now open; a
        // row without a check item keeps its old accuracy cell.
        if (r < CheckRes.Items.size()) {
            TSingleCheckItem& item = CheckRes.Items[r];
            item.Answer = answer;
            CheckSentence(item);
            Grid->SetCells(3, r, item.Accuracy);
        }
        Grid->SetCells(4, r, QStringLiteral("校对"));
    }
}
