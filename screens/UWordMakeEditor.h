#pragma once

// What the two courseware makers (audio and video) share of their line
// editor: the binding of the rich-text line editor to the tag list
// (TWordMakeTags), the tag columns painted beside the editor's lines, the
// Chinese box of the caret line, the maker's style sheets and colours, and
// the file helpers of their saving.
//
// TWordMakeEditor takes the widgets the form made and owns none of them. It
// handles the editor's key, caret and paste events so that the tag list
// keeps one entry per editor line; the form keeps its player, its buttons
// and what it does with the tags (stamping, audition, saving). The makers
// differ in one or two tag columns (TWordMakeColumn, start or end tags) and
// in the options of TWordMakeEditorOptions.

#include "Forms.h"
#include "ShortCuts.h"
#include "UStudyTransport.h"
#include "UWordMakeTags.h"

#include <QtCore/QObject>
#include <QtCore/QRect>
#include <QtCore/QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QLabel;
class QLineEdit;
class QTextEdit;
class QWidget;
class TPaintBox;
class TPiboProgressBar;
class TPiboSoundVolume;
class TPiboSpeedButton;
class TRDStyle;
class TRichDocEdit;

// The makers' colours.
constexpr TColor WordMakeToolColor = 16775144;
constexpr TColor WordMakeClientColor = 16774371;
constexpr TColor WordMakeBandColor = 16771526;
constexpr TColor WordMakeTagColor = 12546058;
constexpr TColor WordMakeTextColor = 4210752;
constexpr TColor WordMakeBottomColor = 16771270;
constexpr TColor WordMakeKeyColor = 12417296;
constexpr TColor WordMakeTimeColor = 14321675;
constexpr int WordMakePlayToolHeight = 36;
constexpr int WordMakeToolHeight = 65;
constexpr int WordMakeBottomHeight = 39;

// The maker's two style sheets: with buffer false the line editor's (every
// line in text style 0 and paragraph style 0: Arial, 10 pixels between lines,
// no wrapping), with buffer true the clipboard filter's.
std::unique_ptr<TRDStyle> MakeWordMakeSheet(bool buffer);
// An editor of the maker: the sheet, no border, no horizontal scroll bar,
// margins 3, the client colour, no scrolling to the end of a step's lines.
void SetUpWordMakeEditor(TRichDocEdit* editor, TRDStyle* sheet);
// The font of the maker's captions.
TFont WordMakeLabelFont(TColor color, int height = -12, bool bold = false);
// A tag edit box: borderless, on the band's colour, width wide, text tag.
void SetUpWordMakeTagBox(QLineEdit* box, int width, const QString& tag);

// The program folder's "temp/".
QString WordMakeTempFolder();
// The file name of path without its last extension.
QString WordMakeBaseName(const QString& path);
// The text between a tag's brackets.
QString WordMakeTagTime(const QString& tag);
// Tells the author that saving failed on file, with the system's reason.
void ShowSaveFailure(const QString& file, const QString& reason);

// The bytes of the non-ASCII character just before (or just after) a
// 1-based offset of a line in the system's code page, or 0 when it is ASCII
// or there is none: such a character is stepped over and deleted whole.
int WordMakeWideCharBefore(const QByteArray& line, int offset);
int WordMakeWideCharAfter(const QByteArray& line, int offset);

// The click area of a tag painted in a column: rectangle in the paint box's
// pixels, and line.
struct TWordMakeStampItem {
    QRect Rect;
    int Line;
};

// A tag column: its paint box, the edit box that holds the caret line's tag,
// and whether it shows start tags or end tags.
struct TWordMakeColumn {
    TPaintBox* Box = nullptr;
    QLineEdit* Edit = nullptr;
    bool Start = true;
    std::vector<TWordMakeStampItem> Stamps;  // rebuilt at every paint
};

struct TWordMakeEditorOptions {
    // Enter empties the Chinese box after every split (audio), or only when
    // the empty last line was dropped (video).
    bool ClearChinaOnEverySplit = true;
    // The tags below the caret line run to the last entry (audio), or to the
    // editor's last line (video).
    bool TagsBelowToEditorEnd = false;
};

class TWordMakeEditor {
public:
    // owner: the form (the context of the connections); tags: its tag list.
    TWordMakeEditor(QWidget* owner, TWordMakeTags& tags, TRichDocEdit* editor, TRichDocEdit* buffer, QTextEdit* china,
                    TWordMakeEditorOptions options);
    ~TWordMakeEditor();
    TWordMakeEditor(const TWordMakeEditor&) = delete;
    TWordMakeEditor& operator=(const TWordMakeEditor&) = delete;

    // Binds a tag column: its paint and clicks, its edit box's changes.
    // The first column's paint places every column's edit box.
    void AddColumn(TPaintBox* box, QLineEdit* edit, bool start);
    const std::vector<TWordMakeStampItem>& Stamps(size_t column) const { return FColumns[column].Stamps; }

    // Called after the caret moved and the columns were refreshed.
    std::function<void()> OnCaretMoved;

    // Filling the editor from a sentence list of count lines: both are
    // emptied, addLine(i) appends line i through AddFilledLine, and the
    // lines are laid out, the caret at the start with the first line's
    // Chinese, no undo. Up to WordMakeFillStep lines are added and laid out
    // in one go; more in steps (TWindowSteps), the first of WordMakeFirstStep
    // lines, between which the window runs its events (paints, timers,
    // posted calls; the user's clicks and keys are held and act once the
    // fill is over), the lines added so far laid out and in the tag list. A
    // fill begun meanwhile ends this one; so does the owner's end.
    static constexpr int WordMakeFillStep = 1000;
    static constexpr int WordMakeFirstStep = 60;
    // A step's time (ms) past the first: the window's events wait for no
    // more than that. Laying out lines below those the window shows repaints
    // nothing of them, so the steps may be short: a turn of the window's
    // events between them costs some 10 us.
    static constexpr double WordMakeStepMs = 0.3;
    // While lines are laid out below those shown, the scroll bar is painted
    // again at most this often (ms): a paint of it takes as long as a step.
    static constexpr int WordMakeBarMs = 100;
    void Fill(int count, const std::function<void(int)>& addLine);
    // Appends a line to the editor and the tag list: its English in the
    // editor's code page from english.
    void AddFilledLine(TWordMakeLine line, const QString& english);

    int CaretLine() const;
    int CaretOffset() const;
    std::vector<QByteArray> EditorLines() const;
    void GotoLine(int line);
    // The editor rebuilt from the entries' English, the caret at (line, offset).
    void RebuildEditor(int line, int offset);
    void ApplyEdit(const TWordMakeEdit& edit);
    void ShowLineChinese();
    // Repaints the tag columns.
    void RefreshTags();
    // Repaints the tag columns when what they show beside the editor moved:
    // the caret line, the number of lines, the caret line's place or height
    // (a key typed inside a line leaves them as they are).
    void RefreshTagsIfMoved();
    // Drops the editor's events (the form is going).
    void Unbind();

private:
    void CaretMove();
    void KeyDown(uint16_t& key, TShiftState shift);
    void KeyUp(uint16_t& key);
    void NormalisePastedLines();
    void TakeUpSplit();
    void PaintColumn(TCanvas& canvas, TWordMakeColumn& column);
    void ColumnMouseDown(const TWordMakeColumn& column, int x, int y);
    void TagBoxChange(const TWordMakeColumn& column);
    void ChinaChange();

    // What the tag columns' picture depends on in the editor's layout.
    struct TColumnsLayout {
        int CaretLine = -1;
        int Lines = -1;
        int Entries = -1;
        int CaretTop = 0;
        int NextTop = 0;
        int CaretShift = 0;
        bool operator==(const TColumnsLayout&) const = default;
    };
    TColumnsLayout ColumnsLayout() const;
    // Where a column puts the caret line's top (its pixels).
    int ColumnCaretTop(const TWordMakeColumn& column, int caretLine) const;
    // The edit boxes at the caret line with its tags.
    void PlaceTagBoxes();

    QWidget* FOwner;
    TWordMakeTags& FTags;
    TRichDocEdit* FEditor;
    TRichDocEdit* FBuffer;
    QTextEdit* FChina;
    TWordMakeEditorOptions FOptions;
    std::vector<TWordMakeColumn> FColumns;
    std::vector<QMetaObject::Connection> FConnections;
    // Where the caret's rectangle stands against its line's top, as the
    // editor last placed it (the tag columns keep it when the editor scrolls).
    int FCaretShift = -1;
    // The layout the tag columns were last repainted for.
    TColumnsLayout FColumnsShown;
    // The caret line the editor was last repainted for.
    int FEditorCaretLine = -1;
    // Counts the fills begun: a fill in steps stops when another began.
    unsigned FFills = 0;
    // Set while the binding itself writes the boxes (no change handler then).
    bool FUpdatingBoxes = false;
    // Set while a fill lays out lines below those the window shows: the
    // caret stays, and the columns show what they showed.
    bool FFillingBelowView = false;
    // Backspace let the editor join an untouched line: its key-up clears
    // the editor's undo history again.
    bool FJoinPending = false;
    // Enter went to the editor: the split is taken up at its key-up, or at
    // the next key-down when the key repeats.
    bool FEnterPending = false;
};

// The actions of the makers' tool buttons.
struct TWordMakeToolActions {
    std::function<void()> Open, Play, Pause, Stop, Quick, Slow, Add, Edit, Delete, Save;
    std::function<void()> Sound, Volume, Progress;
};

// The actions of a maker's tool buttons: its handlers of the same names.
template <class Maker>
TWordMakeToolActions WordMakeToolActionsOf(Maker* m)
{
    TWordMakeToolActions a;
    a.Open = [m] { m->ppsbOpenClick(); };
    a.Play = [m] { m->psbPlayClick(); };
    a.Pause = [m] { m->psbPauseClick(); };
    a.Stop = [m] { m->psbStopClick(); };
    a.Quick = [m] { m->psbQuickClick(); };
    a.Slow = [m] { m->psbSlowClick(); };
    a.Add = [m] { m->ppsbAddClick(); };
    a.Edit = [m] { m->ppsbEditClick(); };
    a.Delete = [m] { m->ppsbDeleteClick(); };
    a.Save = [m] { m->psbSaveClick(); };
    a.Sound = [m] { m->ppsbSoundClick(); };
    a.Volume = [m] { m->PiboSoundVolumeClick(); };
    a.Progress = [m] { m->piboProgressClick(); };
    return a;
}

// The parts both makers show alike: the play tool (seek bar, sound switch,
// volume slider) and the tool buttons with the keys' hint and the play time.
// A maker derives from it, so the parts are its own fields.
class TWordMakeTools {
public:
    QWidget* panPlayTool = nullptr;
    TPiboProgressBar* piboProgress = nullptr;
    TPiboSpeedButton* ppsbSound = nullptr;
    TPiboSoundVolume* PiboSoundVolume = nullptr;
    QWidget* Panel3 = nullptr;
    TPiboSpeedButton* ppsbOpen = nullptr;
    TPiboSpeedButton* psbPlay = nullptr;
    TPiboSpeedButton* psbPause = nullptr;
    TPiboSpeedButton* psbStop = nullptr;
    TPiboSpeedButton* psbQuick = nullptr;
    TPiboSpeedButton* psbSlow = nullptr;
    TPiboSpeedButton* ppsbAdd = nullptr;
    TPiboSpeedButton* ppsbEdit = nullptr;
    TPiboSpeedButton* ppsbDelete = nullptr;
    TPiboSpeedButton* psbSave = nullptr;
    TPiboSpeedButton* ppsbUndo = nullptr;  // hidden
    TPiboSpeedButton* psbRedo = nullptr;   // hidden
    QLabel* labKey = nullptr;
    QLabel* labTime = nullptr;
    TRichDocEdit* rdeEdit = nullptr;
    TRichDocEdit* rdeBuffer = nullptr;  // hidden: the clipboard filter
    QWidget* panChina = nullptr;
    QLabel* labChinaTitle = nullptr;
    QTextEdit* ediChina = nullptr;

    // The sound switch, the volume slider and a click on the seek bar.
    void ppsbSoundClick();
    void PiboSoundVolumeClick();
    void piboProgressClick();

    TWordMakeTools();
    ~TWordMakeTools();
    TWordMakeTools(const TWordMakeTools&) = delete;
    TWordMakeTools& operator=(const TWordMakeTools&) = delete;

protected:
    // Makes the play tool in playParent and the tool buttons and labels in
    // toolParent; timeText is the play time's first text.
    void BuildTools(QWidget* playParent, QWidget* toolParent, const QString& timeText, TWordMakeToolActions actions);
    // Makes the line editor and the hidden clipboard filter in editorParent
    // with the maker's style sheets, and the Chinese box in chinaParent.
    void BuildEditors(QWidget* editorParent, QWidget* chinaParent);
    // The seek bar, the sound switch and the volume slider across the play tool.
    void LayoutPlayTool();
    // Play or pause at one place, and stop, back and forward enabled while
    // the player is active (playing or paused); undo and redo never.
    void ShowPlayState(bool active);
    // A global hot key: F5 pauses or resumes an active player, else plays;
    // F7, F8 and F9 run back, forward and stamping when their buttons are
    // enabled.
    void RunHotKey(qint32 id, bool active);
    // A tool button: its name, kind and hint, its action (none for null).
    static TPiboSpeedButton* MakeToolButton(QWidget* parent, const char* name, int kind, const QString& hint,
                                            std::function<void()> action);

    // The play time's first text, shown again when the maker has no file.
    QString FTimeStart;
    // The player as the play tool drives it (null before the maker's show).
    std::unique_ptr<TTransportPlayer> FTransport;
    std::unique_ptr<TRDStyle> RDStyle;
    std::unique_ptr<TRDStyle> RDStyleBuffer;
    // Progress events move the seek bar and the play time (not while the
    // seek bar's click is being handled).
    bool FFollowProgress = true;

private:
    TWordMakeToolActions FActions;
};
