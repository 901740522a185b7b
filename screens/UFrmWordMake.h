#pragma once

// The courseware maker ("字幕制作") of audio lessons: an audio file opened
// (or the lesson the main window hands over), cut into sentences by silence
// or given a subtitle file, one English line a sentence typed into the line
// editor, each line stamped with its start time while the audio plays (F9),
// the Chinese line of each typed below, single lines auditioned, and the
// result saved as a ".pibo" package into the courseware library.
//
// The line editor holds one paragraph (one text item) per line; the tag
// list (TWordMakeTags) keeps one entry per line, and the key handlers keep
// the two in step. The tag column left of the editor paints each line's tag
// beside its line, at the height the editor lays the line out.

#include "Forms.h"
#include "ShortCuts.h"
#include "UStudyScreen.h"
#include "UWordMakeTags.h"

#include <QtCore/QString>

#include <cstdint>
#include <memory>
#include <vector>

class QLabel;
class QLineEdit;
class QTextEdit;
class QTreeWidget;
class TPaintBox;
class TPiboAudioPlay;
class TPiboProgressBar;
class TPiboSoundVolume;
class TPiboSpeedButton;
class TRDStyle;
class TRichDocEdit;

class TFrmWordMake : public TForm, public TStudyScreen {
    Q_OBJECT
public:
    explicit TFrmWordMake(QWidget* parent = nullptr);
    ~TFrmWordMake() override;

    // TStudyScreen
    QString MediaFile() const override { return FMediaFile; }
    void SetMediaFile(const QString& path) override { FMediaFile = path; }
    void ReloadFile() override;
    void ReloadSubtitle() override;
    void HandleHotKey(qint32 id) override;
    QTreeWidget* LibraryTree() const override { return FLibraryTree; }
    void SetLibraryTree(QTreeWidget* tree) override { FLibraryTree = tree; }

    // The layout's parts.
    QWidget* panContain;     // hidden: the player lives in it
    QWidget* panPlayTool;
    TPiboProgressBar* piboProgress;
    TPiboSpeedButton* ppsbSound;
    TPiboSoundVolume* PiboSoundVolume;
    QWidget* Panel3;
    TPiboSpeedButton* ppsbOpen;
    TPiboSpeedButton* psbPlay;
    TPiboSpeedButton* psbPause;
    TPiboSpeedButton* psbStop;
    TPiboSpeedButton* psbQuick;
    TPiboSpeedButton* psbSlow;
    TPiboSpeedButton* ppsbAdd;
    TPiboSpeedButton* ppsbEdit;
    TPiboSpeedButton* ppsbDelete;
    TPiboSpeedButton* psbSave;
    TPiboSpeedButton* ppsbUndo;  // hidden
    TPiboSpeedButton* psbRedo;   // hidden
    QLabel* labKey;
    QLabel* labTime;
    QLabel* labTimeSign;
    QLabel* labEnglishGridTitle;
    QWidget* panClient;
    QWidget* panTime;
    TPaintBox* pbIndex;
    QLineEdit* ediTimeStamp;
    TRichDocEdit* rdeEdit;
    TRichDocEdit* rdeBuffer;  // hidden: the clipboard filter
    QWidget* panChina;
    QLabel* labChinaTitle;
    QTextEdit* ediChina;
    QWidget* Panel1;
    TPiboSpeedButton* ppsbAutoCut;
    TPiboSpeedButton* ppsbLoadLrc;
    TPiboSpeedButton* ppsbClear;

    TPiboAudioPlay* Player() const { return FPlayer; }
    const TWordMakeTags& TagList() const { return FTags; }
    bool Auditioning() const { return FAuditioning; }
    int AuditionEnd() const { return FAuditionEnd; }
    // The click areas of the tags last painted: rectangle in pbIndex pixels
    // and line.
    struct TStampItem {
        QRect Rect;
        int Line;
    };
    const std::vector<TStampItem>& StampItems() const { return FStampItems; }

    // Button actions.
    void ppsbOpenClick();
    void psbPlayClick();
    void psbPauseClick();
    void psbStopClick();
    void psbQuickClick();
    void psbSlowClick();
    void ppsbAddClick();
    void ppsbEditClick();
    void ppsbDeleteClick();
    void psbSaveClick();
    void ppsbAutoCutClick();
    void ppsbLoadLrcClick();
    void ppsbClearClick();
    void ppsbSoundClick();
    void PiboSoundVolumeClick();
    void piboProgressClick();

    // Opens an audio file as the open button does after its dialog: true
    // when it was loaded.
    bool OpenAudioFile(const QString& path);
    // Writes the package K (the tags checked first); true when the join and
    // the zip succeeded and the package is in place.
    bool MakePackage(const QString& packagePath);
    // One line a sentence of the player's list, the tags from its times.
    void FillEditor();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void FormShow();
    void FormResize();
    void OpenMedia();
    void RebuildEditor(int line, int offset);
    void ApplyEdit(const TWordMakeEdit& edit);
    std::vector<QByteArray> EditorLines() const;
    void GotoLine(int line);
    int CaretLine();
    int CaretOffset();
    void ShowLineChinese();
    void RefreshButtons();
    void RefreshTags();
    void StopPlayer();
    void NormalisePastedLines();

    void PlayProgress(int playTime);
    void PlayOver();

    void pbIndexPaint(TCanvas& canvas);
    void pbIndexMouseDown(int x, int y);
    void rdeEditCaretMove();
    void rdeEditDblClick();
    void rdeEditKeyDown(uint16_t& key, TShiftState shift);
    void rdeEditKeyPress(QChar& key);
    void rdeEditKeyUp(uint16_t& key, TShiftState shift);
    void ediTimeStampChange();
    void ediChinaChange();

    QString FMediaFile;
    // The media the package takes: the MP3 this maker opened (its copy in
    // "temp/"), or empty for the rule of the files there.
    QString FPackMedia;
    TPiboAudioPlay* FPlayer = nullptr;
    QTreeWidget* FLibraryTree = nullptr;
    std::unique_ptr<TRDStyle> RDStyle;
    std::unique_ptr<TRDStyle> RDStyleBuffer;
    TWordMakeTags FTags{TWordMakeKind::Audio};
    std::vector<TStampItem> FStampItems;
    bool FFollowProgress = true;
    bool FAuditioning = false;
    int FAuditionEnd = -1;
    bool FShown = false;
    // Where the caret's rectangle stands against its line's top, as the
    // editor last placed it (the tag column keeps it when the editor scrolls).
    int FCaretShift = -1;
    // Set while the maker itself writes the boxes (no change handler then).
    bool FUpdatingBoxes = false;
    // Backspace let the editor join an untouched line: its key-up clears
    // the editor's undo history again.
    bool FJoinPending = false;
    // Enter went to the editor: the split is taken up at its key-up, or at
    // the next key-down when the key repeats.
    bool FEnterPending = false;
    void TakeUpSplit();
};
