#pragma once

// The study records ("学习成绩"): four pages of the current user's stored
// results: single-sentence dictation, speak and record, translation training
// and the sentence library. Rows can be deleted; saved sentences can be
// played and their clips exported as MP3 files.

#include "OffWindowThread.h"
#include "UFrmModel.h"
#include "UStudyScreen.h"

#include <QtCore/QList>

#include <algorithm>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QEventLoop;
class QTimer;
class QLabel;
class QStackedWidget;
class QToolButton;
class TDXAudioOut;
class TMP3In;
class TPiboSpeedButton;
class TPiboStringGrid;

// The ids of a page's rows, entry r the record in row r of its grid. Held in
// pieces: a page of years of records grows without moving all it holds (a
// list moved at 2^17 ids held the window 3 ms).
class TRecordIds {
public:
    using const_iterator = std::deque<qint64>::const_iterator;
    int size() const { return int(FIds.size()); }
    bool isEmpty() const { return FIds.empty(); }
    qint64 at(int index) const { return FIds.at(std::size_t(index)); }
    qint64& operator[](int index) { return FIds[std::size_t(index)]; }
    void append(qint64 id) { FIds.push_back(id); }
    void removeAt(int index) { FIds.erase(FIds.begin() + index); }
    void resize(int count) { FIds.resize(std::size_t(count)); }
    bool contains(qint64 id) const { return std::find(FIds.begin(), FIds.end(), id) != FIds.end(); }
    const_iterator begin() const { return FIds.begin(); }
    const_iterator end() const { return FIds.end(); }
    // Bytes of the pieces that hold them.
    std::size_t Bytes() const { return (FIds.size() / 64 + 1) * 64 * sizeof(qint64); }
    friend bool operator==(const TRecordIds& ids, const QList<qint64>& list)
    {
        return std::equal(ids.begin(), ids.end(), list.begin(), list.end());
    }

private:
    std::deque<qint64> FIds;
};

class TFrmStudyRecord : public TFrmModel {
    Q_OBJECT
public:
    explicit TFrmStudyRecord(QWidget* parent = nullptr);
    ~TFrmStudyRecord() override;

    // The pages of nbMain.
    enum TPage { pgListen = 0, pgSpeak = 1, pgTransfer = 2, pgSentence = 3 };
    // The wait for a stopped clip to let go of the output.
    static constexpr int StopWaitMs = 2000;
    // The bound that wait uses (StopWaitMs; tests shorten it).
    int StopWait = StopWaitMs;

    QWidget* panMenu;
    TPiboSpeedButton* psbListen;
    TPiboSpeedButton* psbSpeak;
    TPiboSpeedButton* psbSentence;
    TPiboSpeedButton* psbTransfer;
    QLabel* labButtonTitle;
    QStackedWidget* nbMain;
    QWidget* panListen;
    QWidget* panSpeak;
    QWidget* panTransfer;
    QWidget* panSentence;
    QWidget* panListenTitle;
    QWidget* panSpeakTitle;
    QWidget* panTransferTitle;
    QToolButton* sbExport;
    TFrameShape* saTitle;
    TBitmap imaDelete;
    TBitmap imaWave;
    TBitmap imaWave1;

    TMP3In* MP3In;
    TDXAudioOut* DXAudioOut;

    // Made at the first show, freed with the form.
    TPiboStringGrid* ListenGrid = nullptr;
    TPiboStringGrid* SpeakGrid = nullptr;
    TPiboStringGrid* TransferGrid = nullptr;
    TPiboStringGrid* SentenceGrid = nullptr;
    // Entry r: the id of the record in row r of the page's grid.
    TRecordIds ListenIds;
    TRecordIds SpeakIds;
    TRecordIds TransferIds;
    TRecordIds SentenceIds;
    // How long a step of loading rows may hold the window (µs): a ping of
    // the window waits for one step at most.
    static constexpr int LoadStepUs = 500;
    // At most this many rows a step when above 0 (tests make steps small).
    int LoadStepRows = 0;
    // Tests: called before row is written into page's grid; what it raises
    // ends the page's load as a failure does (a memory gone short, say).
    std::function<void(TPage page, int row)> BeforeRow;
    // When set as a page's load starts, its reader stops after its query's
    // first step, as in a long sort, until ReleaseReads (tests hold it).
    bool HoldReads = false;
    void ReleaseReads();
    // True while every page still loading has its reader at that hold.
    bool ReadsHeld() const;

    void FormShow();
    void psbListenClick(TPiboSpeedButton* sender);
    void sbExportClick();

    // What the learner is told when a page's rows could not all be read (a
    // damaged database, say) or shown (an error while they were written):
    // the page keeps the rows that came. One box tells of every page that
    // failed while it was up.
    static inline const QString ReadFailureText = QStringLiteral("读取学习成绩失败，部分记录未能显示！");

    // Reads the page's rows of the current user again: they come in steps
    // from the event loop, the page's first, each over the rows shown
    // before; a load of the page under way starts again.
    void LoadPage(TPage page);
    // True while rows of a page are still to come.
    bool Loading() const { return !FLoads.empty(); }
    // Asks, then deletes the record of the grid's current row and reloads.
    void DeleteCurrent(TPage page);
    // Plays the stored clip of a sentence-library row.
    void PlaySentence(int row);

    // The hit rectangles of the sentence page's icons in a cell.
    QRect WaveIconRect(const QRect& cell) const;
    QRect DeleteIconRect(const QRect& cell) const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    // What the window lacks of its designed size on a smaller screen: the
    // pages give it up, the width from their widest text column
    // (NarrowedColumn), the height from their rows.
    int FLessWidth = 0;
    int FLessHeight = 0;
    static int NarrowedColumn(TPage page) { return page == pgSentence ? 3 : 5; }
    QList<int> Narrowed(QList<int> widths, TPage page) const;
    TPiboStringGrid* MakeGrid(QWidget* page, int top, int firstCheckBoxType, const QList<int>& widths, int rows);
    void MakeTitlePanel(QWidget* title, const QList<int>& widths, const QList<QPair<int, QString>>& columns);
    void MakeClearButton(QWidget* page);
    void SetEditableColumns(TPiboStringGrid* grid, const QList<int>& columns);
    // Closes the grid's editor (its text stays in its cell) and ends editing
    // until the learner clicks a text cell again.
    void CloseEditor(TPiboStringGrid* grid);
    // Makes (col, row) current for the window's own ends (a page loaded or
    // opened): an editor open on the grid closes, and none opens with the
    // move; the learner opens one by clicking a text cell.
    void MoveCurrentCell(TPiboStringGrid* grid, int col, int row);
    void SentenceGridDrawCell(TCanvas& canvas, int col, int row, const QRect& rect);
    void SentenceGridMouseMove(int x, int y);
    void SentenceGridMouseUp(int x, int y);
    // Waits, serving events, until the output is idle; false after StopWait ms.
    bool WaitOutputIdle();

    struct TPageLoad;
    TPiboStringGrid* GridOf(TPage page) const;
    TRecordIds& IdsOf(TPage page);
    // One step of loading: rows of the first page waiting, for LoadStepUs.
    // While that page's reader has no rows ready, the steps rest until it
    // has (RowsReady).
    void LoadStep();
    void RowsReady();
    enum TFill { flMore, flWaiting, flDone };
    // Adds rows of the load: flMore when the step's time or rows ran out,
    // flWaiting when its reader has none ready, flDone once it has no more
    // (or failed).
    TFill FillRows(TPageLoad& load, qint64 startedUs);
    // The page's grid shows its ids' rows; the first rows of a load make
    // the page's first row current.
    void ShowLoadedRows(TPageLoad& load, bool first);
    void FinishLoad(TPageLoad& load);
    // A load whose rows could not be written ends as one whose read failed.
    void FailLoad(TPageLoad& load, const QString& why);
    // Shows the read-failure box from the event loop, once for the failures
    // until it closes.
    void TellReadFailure();
    // The page the learner opens loads first.
    void PreferLoad(TPage page);

    TFirstShow FFirstShow;
    // Set while the window moves a grid's current cell itself.
    bool FMovingCell = false;
    QEventLoop* FIdleWait = nullptr;
    // A page's read failed: told at the end of the step.
    bool FReadFailed = false;
    // The read-failure box is up or about to be.
    bool FFailureBox = false;
    // Pages whose rows are still coming, the one loading now first.
    std::vector<std::unique_ptr<TPageLoad>> FLoads;
    QTimer* FLoadTimer = nullptr;
    // The window's thread runs in short turns while rows load.
    std::optional<TShortTurns> FLoadTurns;
};
