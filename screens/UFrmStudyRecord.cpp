#include "UFrmStudyRecord.h"

#include "AudioPipeDXAudio.h"
#include "AudioPipesmpeg.h"
#include "OffWindowThread.h"
#include "ProgramFolder.h"
#include "SqlRowReader.h"
#include "SqlRowStream.h"
#include "UDataInterface.h"
#include "UDataOperaterFun.h"
#include "UFileFailure.h"
#include "UFrmSelectDir.h"
#include "UFrmShowInfo.h"
#include "UFrmShowQuestionInfo.h"
#include "UPiboComponent.h"
#include "UPiboStringGrid.h"

#include <QtCore/QDateTime>
#include <QtCore/QElapsedTimer>
#include <QtCore/QEventLoop>
#include <QtCore/QFile>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtSql/QSqlDatabase>
#include <QtWidgets/QLabel>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QToolButton>

#include <algorithm>
#include <utility>


namespace {

constexpr TColor BodyColor = 15707707;
constexpr TColor RecordGridFontColor = 12812039;
constexpr TColor GridLineColor = 15987133;
constexpr TColor GridFocusColor = 16447971;
// The window's size as designed, and the grids' in it.
constexpr int DesignWidth = 863;
constexpr int DesignHeight = 502;
constexpr int GridWidth = 613;
constexpr int GridHeight = 270;
constexpr int TitleTop = 34;
constexpr int TitleHeight = 24;
// Up to this many rows the grid needs no vertical scroll bar and its last
// text column takes the bar's room.
constexpr int RowsWithoutScrollBar = 12;

// The stored local time as it is shown, "yyyy-MM-dd HH:mm:ss": read as date
// and time of day, without the time zone's rules (looked up anew for every
// value); false when the text is not of that shape.
bool PlainRecordTime(QStringView text, char16_t (&shown)[19])
{
    static constexpr char Shape[] = "dddd-dd-ddTdd:dd:dd";
    bool plain = text.size() >= 19;
    for (int i = 0; plain && i < 19; ++i) {
        const QChar c = text.at(i);
        plain = Shape[i] == 'd' ? c.isDigit() : (c == QLatin1Char(Shape[i]) || (i == 10 && c == u' '));
    }
    if (plain) {
        const auto number = [&text](int from, int digits) {
            int value = 0;
            for (int i = from; i < from + digits; ++i)
                value = value * 10 + text.at(i).digitValue();
            return value;
        };
        if (QDate::isValid(number(0, 4), number(5, 2), number(8, 2)) &&
            QTime::isValid(number(11, 2), number(14, 2), number(17, 2))) {
            std::copy(text.utf16(), text.utf16() + 19, shown);
            shown[10] = u' ';
            return true;
        }
    }
    return false;
}

// A row's number as the page shows it, "n" or "(n)", written into buffer.
QStringView RowNumber(int n, bool parenthesised, char16_t (&buffer)[16])
{
    char16_t digits[12];
    int count = 0;
    do {
        digits[count++] = char16_t(u'0' + n % 10);
        n /= 10;
    } while (n > 0);
    int at = 0;
    if (parenthesised)
        buffer[at++] = u'(';
    while (count > 0)
        buffer[at++] = digits[--count];
    if (parenthesised)
        buffer[at++] = u')';
    return QStringView(buffer, at);
}

QString RecordTime(const QVariant& stored)
{
    char16_t shown[19];
    if (PlainRecordTime(stored.toString(), shown))
        return QString(reinterpret_cast<const QChar*>(shown), 19);
    const QDateTime time = DateTimeFromDb(stored);
    return time.isValid() ? time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : QString();
}

// How a page is read: the query (the user name bound as its one value, the
// record's id selected first), its widest text column, where the row's number
// goes and in what form, and the columns of the other selected values.
struct TPageQuery {
    QString Sql;
    int LastCol;
    int WideWidth;
    int NumberCol;
    QString NumberFormat;
    QList<int> Cols;        // column of selected value 1, 2, ...
    QList<int> TimeValues;  // the selected values that are date-times
};

const TPageQuery& PageQuery(TFrmStudyRecord::TPage page)
{
    static const TPageQuery queries[] = {
        {QStringLiteral("select id, dictatetime, costtime, accuracy, kejianname from singledictaterecord "
                        "where name=? order by dictatetime desc"),
         5, 274, 1, QStringLiteral("%1"), {2, 3, 4, 5}, {1}},
        {QStringLiteral("select id, recordtime, recordfilesize, costtime, content from studyspeakrecord "
                        "where name=? order by recordtime desc"),
         5, 274, 1, QStringLiteral("%1"), {2, 3, 4, 5}, {1}},
        {QStringLiteral("select id, wordcount, movecount, accuracy, sentence, endtime, kejianname, costtime "
                        "from transferrecord where name=? order by endtime desc"),
         8, 62, 1, QStringLiteral("%1"), {2, 3, 4, 5, 6, 7, 8}, {5}},
        {QStringLiteral("select id, english, china from sentencelist where name=? order by id"), 4, 236, 2,
         QStringLiteral("(%1)"), {3, 4}, {}},
    };
    return queries[page];
}

}  // namespace

// A page whose rows are coming: its query runs on a reader thread with a
// read-only connection of its own, which hands the rows over in blocks, so
// that the window answers while SQLite sorts them; the steps write them into
// the grid.
struct TFrmStudyRecord::TPageLoad {
    TPage Page;
    std::unique_ptr<TSqlRowStream> Stream;
    TSqlRowBlock Block;
    int At = 0;            // rows of Block written
    int Rows = 0;          // rows filled so far
    bool Started = false;  // a block has come
    // Stops the reader and closes its connection.
    void Finish() { Stream.reset(); }
};

TFrmStudyRecord::TFrmStudyRecord(QWidget* parent) : TFrmModel(parent)
{
    SetClientSize(DesignWidth, DesignHeight);
    FLessWidth = std::max(0, DesignWidth - width());
    FLessHeight = std::max(0, DesignHeight - height());
    const int gridWidth = GridWidth - FLessWidth;
    SetTitle(QStringLiteral("学习成绩"));
    SetWidgetColor(Panel6, BodyColor);

    // The menu of the four pages.
    panMenu = new QWidget(Panel6);
    panMenu->setObjectName(QStringLiteral("panMenu"));
    panMenu->setGeometry(14, 60, 190, 360 - FLessHeight);
    const struct {
        TPiboSpeedButton** button;
        const char* name;
        TPiboSpeedButtonType kind;
    } menu[] = {{&psbListen, "psbListen", psbtRecordListen},
                {&psbSpeak, "psbSpeak", psbtRecordSpeak},
                {&psbSentence, "psbSentence", psbtRecordSentence},
                {&psbTransfer, "psbTransfer", psbtRecordTransfer}};
    int top = 0;
    for (const auto& item : menu) {
        auto* button = new TPiboSpeedButton(panMenu);
        button->setObjectName(QString::fromLatin1(item.name));
        button->SetPiboSpeedButtonType(item.kind);
        button->move(10, top);
        top += button->height() + 14;
        button->OnClick = [this, button]() {
            try {
                psbListenClick(button);
            } catch (...) {
            }
        };
        *item.button = button;
    }

    TFont titleFont;
    titleFont.Name = QStringLiteral("楷体_GB2312");
    titleFont.SetHeight(-20);
    titleFont.Bold = true;
    titleFont.Color = clWhite;
    labButtonTitle = NewLabel(Panel6);
    labButtonTitle->setObjectName(QStringLiteral("labButtonTitle"));
    SetLabelFont(labButtonTitle, titleFont);
    labButtonTitle->setGeometry(228, 24, 300, 28);

    nbMain = new QStackedWidget(Panel6);
    nbMain->setObjectName(QStringLiteral("nbMain"));
    nbMain->setGeometry(224, 60, 622 - FLessWidth, 335 - FLessHeight);
    const auto page = [this](const char* name) {
        auto* panel = new QWidget;
        panel->setObjectName(QString::fromLatin1(name));
        SetWidgetColor(panel, clWhite);
        nbMain->addWidget(panel);
        return panel;
    };
    panListen = page("panListen");
    panSpeak = page("panSpeak");
    panTransfer = page("panTransfer");
    panSentence = page("panSentence");

    const auto titlePanel = [gridWidth](QWidget* parent, const char* name) {
        auto* panel = new QWidget(parent);
        panel->setObjectName(QString::fromLatin1(name));
        panel->setGeometry(4, TitleTop, gridWidth, TitleHeight);
        SetWidgetColor(panel, GridFocusColor);
        return panel;
    };
    panListenTitle = titlePanel(panListen, "panListenTitle");
    panSpeakTitle = titlePanel(panSpeak, "panSpeakTitle");
    panTransferTitle = titlePanel(panTransfer, "panTransferTitle");
    MakeTitlePanel(panListenTitle, Narrowed({27, 25, 142, 77, 68, 257}, pgListen),
                   {{2, QStringLiteral("听写时间")}, {3, QStringLiteral("持续时间")}, {4, QStringLiteral("完成率")},
                    {5, QStringLiteral("文件名")}});
    MakeTitlePanel(panSpeakTitle, Narrowed({27, 25, 142, 77, 68, 257}, pgSpeak),
                   {{2, QStringLiteral("时间")}, {3, QStringLiteral("大小(字节)")}, {4, QStringLiteral("时长(秒)")},
                    {5, QStringLiteral("内容")}});
    MakeTitlePanel(panTransferTitle, Narrowed({27, 25, 48, 48, 69, 167, 106, 60, 45}, pgTransfer),
                   {{2, QStringLiteral("单词数")}, {3, QStringLiteral("移动")}, {4, QStringLiteral("正确率")},
                    {5, QStringLiteral("句子")}, {6, QStringLiteral("完成时间")}, {7, QStringLiteral("文件名")},
                    {8, QStringLiteral("耗时(秒)")}});
    MakeClearButton(panListen);
    MakeClearButton(panSpeak);
    MakeClearButton(panTransfer);

    sbExport = new QToolButton(panSentence);
    sbExport->setObjectName(QStringLiteral("sbExport"));
    sbExport->setText(QStringLiteral("导出"));
    sbExport->setAutoRaise(true);
    sbExport->setToolButtonStyle(Qt::ToolButtonTextOnly);
    TFont exportFont;
    exportFont.Bold = true;
    sbExport->setFont(exportFont.ToQFont());
    QPalette exportPalette = sbExport->palette();
    exportPalette.setColor(QPalette::ButtonText, ToQColor(RecordGridFontColor));
    sbExport->setPalette(exportPalette);
    sbExport->setGeometry(gridWidth - 60, 6, 60, 24);
    connect(sbExport, &QToolButton::clicked, this, [this]() {
        try {
            sbExportClick();
        } catch (...) {
        }
    });
    saTitle = new TFrameShape(panSentence);
    saTitle->setObjectName(QStringLiteral("saTitle"));
    saTitle->PenColor = GridLineColor;
    saTitle->BrushColor = GridLineColor;
    saTitle->setGeometry(4, TitleTop, gridWidth, 1);

    imaDelete.LoadFromResourceName(QStringLiteral("StudyRecordCellDelete"));
    imaDelete.SetTransparent(true);
    imaWave.LoadFromResourceName(QStringLiteral("StudyRecordWave"));
    imaWave.SetTransparent(true);
    imaWave1.LoadFromResourceName(QStringLiteral("StudyRecordWaveCurrent"));
    imaWave1.SetTransparent(true);

    MP3In = new TMP3In(this);
    MP3In->SetLoop(false);
    MP3In->SetEndSample(-1);
    MP3In->SetHighPrecision(false);
    MP3In->SetOutputChannels(cnMonoOrStereo);
    DXAudioOut = new TDXAudioOut(this);
    DXAudioOut->SetInput(MP3In);
    DXAudioOut->SetDeviceNumber(0);
    DXAudioOut->SetFramesInBuffer(65536);
    DXAudioOut->SetPollingInterval(200);
    DXAudioOut->OnDone = [this](QObject*) {
        if (FIdleWait)
            FIdleWait->quit();
    };

    // Rows load in steps from the event loop: the window shows at once and
    // answers while they come.
    FLoadTimer = new QTimer(this);
    FLoadTimer->setInterval(0);
    connect(FLoadTimer, &QTimer::timeout, this, [this] { LoadStep(); });
}

TFrmStudyRecord::~TFrmStudyRecord()
{
    // Readers still reading end before the form's grids go.
    FLoadTimer->stop();
    FLoads.clear();
    // The output's worker ends before the input it reads from goes.
    delete DXAudioOut;
    DXAudioOut = nullptr;
    // The rows of years of records go with the window, and so does the
    // memory they took: freed off the window's thread (the grids' cells,
    // the ids) and given back to the system, not kept by the allocator for
    // a program that will not need it again soon.
    for (TPiboStringGrid** grid : {&ListenGrid, &SpeakGrid, &TransferGrid, &SentenceGrid}) {
        delete *grid;
        *grid = nullptr;
    }
    for (TRecordIds* ids : {&ListenIds, &SpeakIds, &TransferIds, &SentenceIds})
        if (ids->size() >= LongListPieces)
            FreeOffWindowThread(std::exchange(*ids, TRecordIds()));
}

QList<int> TFrmStudyRecord::Narrowed(QList<int> widths, TPage page) const
{
    int& column = widths[NarrowedColumn(page)];
    column = std::max(40, column - FLessWidth);
    return widths;
}

void TFrmStudyRecord::MakeTitlePanel(QWidget* title, const QList<int>& widths,
                                     const QList<QPair<int, QString>>& columns)
{
    TFont font;
    font.Bold = true;
    font.Color = RecordGridFontColor;
    for (const auto& [col, text] : columns) {
        int left = 0;
        for (int c = 0; c < col; ++c)
            left += widths.at(c);
        QLabel* label = NewLabel(title, text);
        SetLabelFont(label, font);
        label->setAlignment(Qt::AlignCenter);
        label->setGeometry(left, 0, widths.at(col), TitleHeight);
    }
}

void TFrmStudyRecord::MakeClearButton(QWidget* page)
{
    // Rows go through the delete glyph of their first cell; this pair has
    // no action of its own.
    auto* button = new TPiboSpeedButton(page);
    button->SetPiboSpeedButtonType(psbtStudyRecordDelete);
    // Nothing to press: no Tab stop either.
    button->setFocusPolicy(Qt::NoFocus);
    button->move(GridWidth - FLessWidth - button->width(), 6);
    QLabel* label = NewLabel(page, QStringLiteral("清除"));
    label->move(button->x() - label->width() - 4, 6 + (button->height() - label->height()) / 2);
}

TPiboStringGrid* TFrmStudyRecord::MakeGrid(QWidget* page, int top, int firstCheckBoxType, const QList<int>& widths,
                                           int rows)
{
    auto* grid = new TPiboStringGrid(page);
    grid->SetHasCheckBox(true);
    grid->SetFirstCheckBoxType(firstCheckBoxType);
    grid->SetHasSpeedButton(false);
    TFont font = grid->Font();
    font.Color = RecordGridFontColor;
    grid->SetFont(font);
    grid->SetColor(clWhite);
    grid->SetLineColorValue(GridLineColor);
    grid->SetFocusColorValue(GridFocusColor);
    grid->SetAlignment(taCenter);
    grid->SetOptions(goRangeSelect);
    grid->SetHasHerLine(true);
    grid->SetHasVerLine(false);
    grid->setGeometry(4, top, GridWidth - FLessWidth, GridHeight - FLessHeight);
    grid->SetColCount(int(widths.size()));
    for (int c = 0; c < widths.size(); ++c)
        grid->SetColWidths(c, widths.at(c));
    grid->SetRowCountEx(rows);
    grid->InitColumns();
    grid->show();
    return grid;
}

void TFrmStudyRecord::SetEditableColumns(TPiboStringGrid* grid, const QList<int>& columns)
{
    // The grid reports every move of its current cell as a click, the
    // window's own moves too: only the learner's open an editor.
    if (FMovingCell)
        return;
    // Edited text is only shown: it is never written back.
    if (columns.contains(grid->Col())) {
        grid->SetOptions(goRangeSelect | goEditing | goAlwaysShowEditor);
        grid->ShowEditor();
    } else {
        grid->SetOptions(goRangeSelect);
        grid->HideEditor();
    }
}

void TFrmStudyRecord::CloseEditor(TPiboStringGrid* grid)
{
    grid->SetOptions(goRangeSelect);
    grid->HideEditor();
}

void TFrmStudyRecord::MoveCurrentCell(TPiboStringGrid* grid, int col, int row)
{
    CloseEditor(grid);
    const bool moving = std::exchange(FMovingCell, true);
    try {
        grid->GotoCell(col, row);
    } catch (...) {
        FMovingCell = moving;
        throw;
    }
    FMovingCell = moving;
}

void TFrmStudyRecord::showEvent(QShowEvent* event)
{
    TFrmModel::showEvent(event);
    FFirstShow.Run([this] {
        try {
            FormShow();
        } catch (...) {
        }
    });
}

void TFrmStudyRecord::FormShow()
{
    const int gridTop = TitleTop + TitleHeight;
    ListenGrid = MakeGrid(panListen, gridTop, 2, Narrowed({27, 25, 142, 77, 68, 257}, pgListen), 18);
    ListenGrid->setObjectName(QStringLiteral("ListenGrid"));
    ListenGrid->SetFocusFontColor(RecordGridFontColor);
    ListenGrid->OnCheckBoxClick = [this](int, int) {
        try {
            DeleteCurrent(pgListen);
        } catch (...) {
        }
    };

    SpeakGrid = MakeGrid(panSpeak, gridTop, 2, Narrowed({27, 25, 142, 77, 68, 274}, pgSpeak), 11);

    SpeakGrid->setObjectName(QStringLiteral("SpeakGrid"));
    SpeakGrid->SetFocusFontColor(RecordGridFontColor);
    SpeakGrid->SetColAlignment(5, taLeftJustify);
    for (int c = 0; c < SpeakGrid->ColCount(); ++c)
        SpeakGrid->SetColFont(c, SpeakGrid->Font());
    SpeakGrid->OnCheckBoxClick = [this](int, int) {
        try {
            DeleteCurrent(pgSpeak);
        } catch (...) {
        }
    };
    SpeakGrid->OnClick = [this]() { SetEditableColumns(SpeakGrid, {5}); };

    TransferGrid =
        MakeGrid(panTransfer, gridTop, 2, Narrowed({27, 25, 48, 48, 69, 167, 106, 60, 62}, pgTransfer), 11);

    TransferGrid->setObjectName(QStringLiteral("TransferGrid"));
    TransferGrid->SetFocusFontColor(RecordGridFontColor);
    TransferGrid->SetColAlignment(5, taLeftJustify);
    TransferGrid->OnCheckBoxClick = [this](int, int) {
        try {
            DeleteCurrent(pgTransfer);
        } catch (...) {
        }
    };
    TransferGrid->OnClick = [this]() { SetEditableColumns(TransferGrid, {5}); };

    SentenceGrid = MakeGrid(panSentence, saTitle->y() + saTitle->height(), 1,
                            Narrowed({28, 28, 56, 237, 236, 28}, pgSentence), 3);

    SentenceGrid->setObjectName(QStringLiteral("SentenceGrid"));
    TFont sentenceFont = SentenceGrid->Font();
    sentenceFont.Name = QStringLiteral("宋体");
    sentenceFont.Size = 9;
    SentenceGrid->SetFont(sentenceFont);
    SentenceGrid->SetHasVerLine(true);
    SentenceGrid->InitColumns();
    SentenceGrid->SetColAlignment(3, taLeftJustify);
    SentenceGrid->SetColAlignment(4, taLeftJustify);
    TFont chinaFont = sentenceFont;
    SentenceGrid->SetColFont(4, chinaFont);
    TFont numberFont = sentenceFont;
    numberFont.Name = QStringLiteral("Arial");
    numberFont.Color = 433474;
    SentenceGrid->SetColFont(2, numberFont);
    SentenceGrid->OnPiboDrawCell = [this](TCanvas& canvas, int col, int row, const QRect& rect, TGridDrawState) {
        SentenceGridDrawCell(canvas, col, row, rect);
    };
    SentenceGrid->OnMouseMove = [this](Qt::KeyboardModifiers, int x, int y) {
        try {
            SentenceGridMouseMove(x, y);
        } catch (...) {
        }
    };
    SentenceGrid->OnMouseUp = [this](TMouseButton, Qt::KeyboardModifiers, int x, int y) {
        try {
            SentenceGridMouseUp(x, y);
        } catch (...) {
        }
    };
    SentenceGrid->OnClick = [this]() { SetEditableColumns(SentenceGrid, {3, 4}); };
    SentenceGrid->OnCheckBoxClick = [](int, int) {};

    nbMain->setCurrentIndex(pgListen);
    psbListenClick(psbListen);
    // Every page loads, each page's rows in steps; a page goes before those
    // loaded earlier, so the loads run translation, dictation, sentences,
    // speak, and the page open now goes first.
    for (const TPage page : {pgSpeak, pgSentence, pgListen, pgTransfer})
        LoadPage(page);
    PreferLoad(pgListen);
}

void TFrmStudyRecord::psbListenClick(TPiboSpeedButton* sender)
{
    for (TPiboSpeedButton* button : {psbListen, psbSpeak, psbSentence, psbTransfer})
        button->SetButtonEnabled(true);
    sender->SetButtonEnabled(false);
    if (sender == psbListen) {
        labButtonTitle->setText(QStringLiteral("单句听写"));
        if (ListenGrid && !ListenIds.isEmpty())
            MoveCurrentCell(ListenGrid, 2, 0);
        nbMain->setCurrentIndex(pgListen);
    } else if (sender == psbSpeak) {
        labButtonTitle->setText(QStringLiteral("口语模仿"));
        if (SpeakGrid && !SpeakIds.isEmpty())
            MoveCurrentCell(SpeakGrid, 5, 0);
        nbMain->setCurrentIndex(pgSpeak);
    } else if (sender == psbTransfer) {
        labButtonTitle->setText(QStringLiteral("翻译训练"));
        nbMain->setCurrentIndex(pgTransfer);
        if (TransferGrid && !TransferIds.isEmpty())
            MoveCurrentCell(TransferGrid, 2, 0);
    } else if (sender == psbSentence) {
        labButtonTitle->setText(QStringLiteral("句型"));
        // The page opens as the others do: without an editor.
        if (SentenceGrid)
            CloseEditor(SentenceGrid);
        nbMain->setCurrentIndex(pgSentence);
    }
    PreferLoad(static_cast<TPage>(nbMain->currentIndex()));
}

TPiboStringGrid* TFrmStudyRecord::GridOf(TPage page) const
{
    TPiboStringGrid* const grids[] = {ListenGrid, SpeakGrid, TransferGrid, SentenceGrid};
    return grids[page];
}

TRecordIds& TFrmStudyRecord::IdsOf(TPage page)
{
    TRecordIds* const ids[] = {&ListenIds, &SpeakIds, &TransferIds, &SentenceIds};
    return *ids[page];
}

void TFrmStudyRecord::PreferLoad(TPage page)
{
    const auto it = std::find_if(FLoads.begin(), FLoads.end(), [page](const auto& load) { return load->Page == page; });
    // A page read partly keeps its reader and goes on where it stopped.
    if (it != FLoads.end())
        std::rotate(FLoads.begin(), it, it + 1);
    if (!FLoads.empty())
        FLoadTimer->start();
}

void TFrmStudyRecord::LoadPage(TPage page)
{
    TPiboStringGrid* grid = GridOf(page);
    if (!grid)
        return;
    std::erase_if(FLoads, [page](const auto& load) { return load->Page == page; });
    auto load = std::make_unique<TPageLoad>();
    load->Page = page;
    if (DataInterface && DataInterface->Connected()) {
        // The reader's news comes to the window's thread as an event, which
        // goes with the window.
        load->Stream = std::make_unique<TSqlRowStream>(
            SqliteFileOf(DataInterface->Connection()), PageQuery(page).Sql,
            QStringList{SystemPara.UserInfo.UserName},
            [this] { QMetaObject::invokeMethod(this, [this] { RowsReady(); }, Qt::QueuedConnection); }, HoldReads);
    }
    FLoads.insert(FLoads.begin(), std::move(load));
    if (IdsOf(page).isEmpty()) {
        // The grid keeps one row: it stays blank, and the page shows no row
        // at all until rows come.
        CloseEditor(grid);
        grid->SetRowCountEx(1);
        for (int c = 0; c < grid->ColCount(); ++c)
            grid->SetCells(c, 0, QString());
        grid->SetRowChecked(0, false);
        grid->hide();
    }
    FLoadTimer->start();
}

void TFrmStudyRecord::ReleaseReads()
{
    HoldReads = false;
    for (const auto& load : FLoads)
        if (load->Stream)
            load->Stream->Release();
}

bool TFrmStudyRecord::ReadsHeld() const
{
    return !FLoads.empty() && std::all_of(FLoads.begin(), FLoads.end(), [](const auto& load) {
        return load->Stream && load->Stream->Holding();
    });
}

void TFrmStudyRecord::RowsReady()
{
    if (!FLoads.empty())
        FLoadTimer->start();
}

void TFrmStudyRecord::LoadStep()
{
    QElapsedTimer clock;
    clock.start();
    if (!FLoads.empty() && !FLoadTurns) {
        FLoadTurns.emplace();
        FLoadTurns->Ask();
    }
    while (!FLoads.empty()) {
        TPageLoad& load = *FLoads.front();
        TFill fill = flDone;
        try {
            fill = FillRows(load, clock.nsecsElapsed() / 1000);
        } catch (const std::exception& e) {
            FailLoad(load, QString::fromLocal8Bit(e.what()));
        } catch (...) {
            FailLoad(load, QStringLiteral("an unknown error"));
        }
        if (fill == flWaiting) {
            // The page goes first: the steps rest until its reader has rows.
            FLoadTimer->stop();
            break;
        }
        if (fill == flDone)
            FLoads.erase(FLoads.begin());
        if (LoadStepRows > 0 || clock.nsecsElapsed() / 1000 >= LoadStepUs)
            break;
    }
    if (FLoads.empty()) {
        FLoadTimer->stop();
        FLoadTurns.reset();
    }
    if (FReadFailed)
        TellReadFailure();
}

void TFrmStudyRecord::FailLoad(TPageLoad& load, const QString& why)
{
    // The page keeps the rows that came; the learner is told as for a read
    // that failed, and why goes to the error output.
    qWarning("学习成绩: the rows of a page could not all be shown: %s", qUtf8Printable(why));
    FReadFailed = true;
    try {
        FinishLoad(load);
    } catch (...) {
    }
}

void TFrmStudyRecord::TellReadFailure()
{
    // Told from the event loop, not from the step (a step runs in the
    // loading timer, which the box's own event loop runs on): one box, which
    // tells of every page that failed until it closes.
    if (FFailureBox)
        return;
    FFailureBox = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            FReadFailed = false;
            const QPointer<TFrmStudyRecord> alive(this);
            try {
                ShowInfo(ReadFailureText);
            } catch (...) {
            }
            if (!alive)
                return;
            FReadFailed = false;
            FFailureBox = false;
        },
        Qt::QueuedConnection);
}

TFrmStudyRecord::TFill TFrmStudyRecord::FillRows(TPageLoad& load, qint64 startedUs)
{
    TPiboStringGrid* grid = GridOf(load.Page);
    if (!grid || !load.Stream)
        return flDone;
    TRecordIds& ids = IdsOf(load.Page);
    const TPageQuery& how = PageQuery(load.Page);
    QElapsedTimer clock;
    clock.start();
    const int firstRow = load.Rows;
    const bool parenthesised = how.NumberFormat.startsWith(u'(');
    char16_t number[16];
    char16_t shown[19];
    TFill fill = flMore;
    // One repaint for the rows of a step, not one a cell.
    TStringGridStrings& batch = grid->Rows(0);
    batch.BeginUpdate();
    try {
        for (int added = 0;; ++added) {
            if (LoadStepRows > 0 ? added >= LoadStepRows
                                 : added > 0 && added % 16 == 0 && startedUs + clock.nsecsElapsed() / 1000 >= LoadStepUs)
                break;
            if (load.At == load.Block.Rows()) {
                load.At = 0;
                const TSqlRowStream::TTake taken = load.Stream->Take(load.Block);
                // Rows to come, or the end of the page: its last row, or an
                // error that leaves the page as far as it got.
                if (taken != TSqlRowStream::tkBlock) {
                    load.Block.Clear();
                    fill = taken == TSqlRowStream::tkWaiting ? flWaiting : flDone;
                    break;
                }
                if (!load.Started) {
                    // An editor still open puts its text back into its cell
                    // as it closes: before rows are written over.
                    load.Started = true;
                    CloseEditor(grid);
                }
            }
            const TSqlRowBlock& block = load.Block;
            const int values = std::min(block.Values(), int(how.Cols.size()));
            const int r = load.Rows;
            if (BeforeRow)
                BeforeRow(load.Page, r);
            const qint64 id = block.First(load.At);
            if (r < ids.size())
                ids[r] = id;
            else
                ids.append(id);
            ++load.Rows;
            grid->SetCells(how.NumberCol, r, RowNumber(r + 1, parenthesised, number));
            for (int v = 1; v <= values; ++v) {
                const QStringView text = block.Text(load.At, v);
                if (!how.TimeValues.contains(v)) {
                    grid->SetCells(how.Cols.at(v - 1), r, text);
                    continue;
                }
                if (PlainRecordTime(text, shown))
                    grid->SetCells(how.Cols.at(v - 1), r, QStringView(shown, 19));
                else
                    grid->SetCells(how.Cols.at(v - 1), r, RecordTime(QVariant(text.toString())));
            }
            ++load.At;
        }
    } catch (...) {
        batch.EndUpdate();
        // The rows written before show, as a failed read leaves them.
        try {
            if (load.Rows > firstRow)
                ShowLoadedRows(load, firstRow == 0);
        } catch (...) {
        }
        throw;
    }
    batch.EndUpdate();
    if (load.Rows > firstRow)
        ShowLoadedRows(load, firstRow == 0);
    if (fill == flDone)
        FinishLoad(load);
    return fill;
}

void TFrmStudyRecord::ShowLoadedRows(TPageLoad& load, bool first)
{
    TPiboStringGrid* grid = GridOf(load.Page);
    const TPageQuery& how = PageQuery(load.Page);
    // Rows of an earlier read not yet written over stay with their ids.
    const int count = int(IdsOf(load.Page).size());
    const int wide = how.WideWidth - (how.LastCol == NarrowedColumn(load.Page) ? FLessWidth : 0);
    grid->SetColWidths(how.LastCol, count < RowsWithoutScrollBar ? wide : wide - 17);
    if (grid->RowCount() != std::max(count, 1))
        grid->SetRowCountEx(std::max(count, 1));
    grid->setVisible(count > 0);
    if (first && count > 0 && (load.Page == pgListen || load.Page == pgSpeak))
        MoveCurrentCell(grid, 5, 0);
    else if (first && count > 0 && load.Page == pgSentence)
        MoveCurrentCell(grid, 3, 0);
}

void TFrmStudyRecord::FinishLoad(TPageLoad& load)
{
    TPiboStringGrid* grid = GridOf(load.Page);
    TRecordIds& ids = IdsOf(load.Page);
    const bool fewer = ids.size() > load.Rows;
    ids.resize(load.Rows);
    // A read that failed part-way leaves the page with the rows it got; the
    // learner is told once the step is over (LoadStep), not in its middle.
    if (load.Stream && !load.Stream->Error().isEmpty())
        FReadFailed = true;
    load.Finish();
    if (load.Rows == 0) {
        grid->SetRowCountEx(1);
        for (int c = 0; c < grid->ColCount(); ++c)
            grid->SetCells(c, 0, QString());
        grid->SetRowChecked(0, false);
    }
    if (fewer || load.Rows == 0)
        ShowLoadedRows(load, false);
}

void TFrmStudyRecord::DeleteCurrent(TPage page)
{
    TPiboStringGrid* grid = GridOf(page);
    TRecordIds& pageIds = IdsOf(page);
    if (!grid || grid->Row() < 0 || grid->Row() >= pageIds.size())
        return;
    // The row asked about is the one deleted, also when rows come in while
    // the question is open.
    const int row = grid->Row();
    const qint64 id = pageIds.at(row);
    if (!ShowQuestionInfo(QStringLiteral("确定要删除？")))
        return;
    // A read left open would hold the delete's commit back until it ended:
    // the readers of the pages still loading stop, their connections closed,
    // and those pages are read again after the delete.
    std::vector<TPage> loading;
    for (const auto& load : FLoads)
        loading.push_back(load->Page);
    FLoads.clear();
    bool deleted = false;
    switch (page) {
    case pgListen:
        deleted = DeleteSingleDictateRecord(qint32(id));
        break;
    case pgSpeak:
        deleted = DeleteStudySpeakRecord(qint32(id));
        break;
    case pgTransfer:
        deleted = DeleteTransferRecord(qint32(id));
        break;
    case pgSentence:
        deleted = DeleteSentenceList(qint32(id));
        break;
    }
    // The rows below move up with their check marks and ids; the page is
    // then read again for its texts and numbers.
    if (deleted && row < pageIds.size() && pageIds.at(row) == id) {
        grid->DeleteRow(row);
        pageIds.removeAt(row);
    }
    // In the order they had, after the page deleted from.
    for (auto it = loading.rbegin(); it != loading.rend(); ++it)
        if (*it != page)
            LoadPage(*it);
    LoadPage(page);
}

bool TFrmStudyRecord::WaitOutputIdle()
{
    if (DXAudioOut->GetOutputState() == aosIdle)
        return true;
    // The stopped run reports its end through the output's done event; the
    // timer bounds the wait should it never come.
    QEventLoop loop;
    QTimer bound;
    bound.setSingleShot(true);
    connect(&bound, &QTimer::timeout, &loop, &QEventLoop::quit);
    bound.start(StopWait);
    FIdleWait = &loop;
    while (DXAudioOut->GetOutputState() != aosIdle && bound.isActive())
        loop.exec();
    FIdleWait = nullptr;
    return DXAudioOut->GetOutputState() == aosIdle;
}

void TFrmStudyRecord::PlaySentence(int row)
{
    try {
        if (row < 0 || row >= SentenceIds.size())
            return;
        if (DXAudioOut->GetOutputState() == aosBusy) {
            DXAudioOut->StopOutput(true);
            if (!WaitOutputIdle()) {
                // The clip still playing keeps its file.
                ShowInfo(QStringLiteral("播放音频失败！"));
                return;
            }
        }
        const QString path = ProgramFolder() + QStringLiteral("temp/PiboTempRecordSentence.mp3");
        if (QFile::exists(path))
            QFile::remove(path);
        if (!SaveSentenceMp3ToFile(qint32(SentenceIds.at(row)), path)) {
            ShowInfo(QStringLiteral("没有可播放的音频！"));
            return;
        }
        MP3In->SetFileName(path);
        if (MP3In->GetValid())
            DXAudioOut->StartOutput();
        else
            ShowInfo(QStringLiteral("播放音频失败！"));
    } catch (...) {
        ShowInfo(QStringLiteral("播放音频失败！"));
    }
}

void TFrmStudyRecord::sbExportClick()
{
    QList<int> rows;
    for (int r = 0; SentenceGrid && r < SentenceIds.size(); ++r)
        if (SentenceGrid->GetRowChecked(r))
            rows << r;
    if (rows.isEmpty()) {
        ShowInfo(QStringLiteral("请选择要导出的句子！"));
        return;
    }
    try {
        QString folder;
        SelectDirectory(folder);
        if (folder.isEmpty())
            return;
        if (!folder.endsWith(u'/'))
            folder += u'/';
        const QString base =
            folder + QStringLiteral("Export_") + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmss"));
        // Every row is tried; the first file that could not be written is
        // told, with why (a sentence kept without its sound has none to write).
        TSaveFailure failure;
        bool written = true;
        for (const int j : rows) {
            const QString file = base + u'_' + QString::number(j + 1) + QStringLiteral(".mp3");
            QString reason;
            if (!SaveSentenceMp3ToFile(qint32(SentenceIds.at(j)), file, &reason) && written) {
                written = false;
                failure = {file, reason.isEmpty() ? QStringLiteral("没有可播放的音频") : reason};
            }
        }
        ShowInfo(written ? QStringLiteral("导出MP3文件完成！")
                         : SaveFailureText(QStringLiteral("导出MP3文件失败！"), failure));
    } catch (...) {
    }
}

QRect TFrmStudyRecord::WaveIconRect(const QRect& cell) const
{
    return QRect(cell.left() + 10, cell.top() + (cell.height() - imaWave.Height()) / 2, imaWave.Width(),
                 imaWave.Height());
}

QRect TFrmStudyRecord::DeleteIconRect(const QRect& cell) const
{
    return QRect(cell.left() + (cell.width() - imaDelete.Width()) / 2,
                 cell.top() + (cell.height() - imaDelete.Height()) / 2, imaDelete.Width(), imaDelete.Height());
}

void TFrmStudyRecord::SentenceGridDrawCell(TCanvas& canvas, int col, int row, const QRect& rect)
{
    if (row >= SentenceIds.size())
        return;
    if (col == 1) {
        const TBitmap& picture = row == SentenceGrid->Row() ? imaWave1 : imaWave;
        canvas.Draw(rect.left() + (rect.width() - picture.Width()) / 2,
                    rect.top() + (rect.height() - picture.Height()) / 2, picture);
    } else if (col == 5) {
        const QRect icon = DeleteIconRect(rect);
        canvas.Draw(icon.left(), icon.top(), imaDelete);
    }
}

void TFrmStudyRecord::SentenceGridMouseMove(int x, int y)
{
    // The grid has already put the hand over a check box.
    if (SentenceGrid->CursorShape() == Qt::PointingHandCursor)
        return;
    int col = -1, row = -1;
    SentenceGrid->MouseToCell(x, y, col, row);
    bool overIcon = false;
    if (row >= SentenceIds.size())
        row = -1;
    if (row >= 0 && col == 1)
        overIcon = WaveIconRect(SentenceGrid->CellRect(col, row)).contains(x, y);
    else if (row >= 0 && col == 5)
        overIcon = DeleteIconRect(SentenceGrid->CellRect(col, row)).contains(x, y);
    SentenceGrid->SetCursorShape(overIcon ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void TFrmStudyRecord::SentenceGridMouseUp(int x, int y)
{
    int col = -1, row = -1;
    SentenceGrid->MouseToCell(x, y, col, row);
    if (row < 0)
        return;
    if (col == 1 && WaveIconRect(SentenceGrid->CellRect(col, row)).contains(x, y))
        PlaySentence(SentenceGrid->Row());
    else if (col == 5 && DeleteIconRect(SentenceGrid->CellRect(col, row)).contains(x, y))
        DeleteCurrent(pgSentence);
}
