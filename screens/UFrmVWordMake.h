#pragma once

// The courseware maker ("字幕制作") of video lessons: a video (AVI, ASF,
// WMV) shown above the line editor, one English line a cue typed into the
// editor, each line stamped twice with F9 while the video plays (its start,
// then its end), the Chinese line of each typed below, single lines
// auditioned, and the result saved as a ".vpibo" package (subtitle and video
// joined, not zipped) into the courseware library.
//
// The editing follows the audio maker: one paragraph (one text item) per
// line, the tag list (TWordMakeTags, two tags a line) kept in step with the
// editor's lines by the key handlers, and two tag columns left of the editor
// painting each line's start and end tag beside its line.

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
class QSplitter;
class QTextEdit;
class QTreeWidget;
class TPaintBox;
class TPiboProgressBar;
class TPiboSoundVolume;
class TPiboSpeedButton;
class TPiboVideoClass;
class TRDStyle;
class TRichDocEdit;

class TFrmVWordMake : public TForm, public TStudyScreen {
    Q_OBJECT
public:
    explicit TFrmVWordMake(QWidget* parent = nullptr);
    ~TFrmVWordMake() override;

    // TStudyScreen
    QString MediaFile() const override { return FMediaFile; }
    void SetMediaFile(const QString& path) override { FMediaFile = path; }
    void ReloadFile() override;
    void ReloadSubtitle() override;
    void HandleHotKey(qint32 id) override;
    QTreeWidget* LibraryTree() const override { return FLibraryTree; }
    void SetLibraryTree(QTreeWidget* tree) override { FLibraryTree = tree; }

    // The layout's parts.
    QSplitter* Splitter;      // between the video area and the rest
    QWidget* Panel6;          // the video area
    QWidget* panContain;      // the video is shown in it
    QWidget* panPlayTool;
    TPiboProgressBar* piboProgress;
    TPiboSpeedButton* ppsbSound;
    TPiboSoundVolume* PiboSoundVolume;
    QWidget* panLower;        // everything under the splitter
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
    QLabel* labTimeSign1;
    QLabel* labTimeSign2;
    QLabel* labEnglishGridTitle;
    QWidget* panClient;
    QWidget* Panel4;
    TPaintBox* pbStartTime;
    QLineEdit* ediStartTimeStamp;
    QWidget* panTime;
    TPaintBox* pbEndTime;
    QLineEdit* ediEndTimeStamp;
    TRichDocEdit* rdeEdit;
    TRichDocEdit* rdeBuffer;  // hidden: the clipboard filter
    QWidget* panChina;
    QLabel* labChinaTitle;
    QTextEdit* ediChina;
    QWidget* Panel1;
    TPiboSpeedButton* ppsbLoadLrc;
    TPiboSpeedButton* ppsbClear;

    TPiboVideoClass* Player() const { return FPlayer; }
    const TWordMakeTags& TagList() const { return FTags; }
    int PendingStartLine() const { return FTags.PendingStartLine(); }
    bool Auditioning() const { return FAuditioning; }
    std::int64_t AuditionEnd() const { return FAuditionEnd; }
    // The click areas of the tags last painted in one column: rectangle in
    // the paint box's pixels and line.
    struct TStampItem {
        QRect Rect;
        int Line;
    };
    const std::vector<TStampItem>& StartStampItems() const { return FStartStamps; }
    const std::vector<TStampItem>& EndStampItems() const { return FEndStamps; }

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
    void ppsbLoadLrcClick();
    void ppsbClearClick();
    void ppsbSoundClick();
    void PiboSoundVolumeClick();
    void piboProgressClick();

    // Opens a video as the open button does after its dialog: true when it
    // was loaded.
    bool OpenVideoFile(const QString& path);
    // Writes the package (the tags checked first); true when the subtitle
    // was written and the join succeeded, the package then in place.
    bool MakePackage(const QString& packagePath);

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void FormShow();
    void FormResize();
    void OpenMedia();
    void TakeIntoTemp();
    void FillEditor();
    void RebuildEditor(int line, int offset);
    void ApplyEdit(const TWordMakeEdit& edit);
    std::vector<QByteArray> EditorLines() const;
    void GotoLine(int line);
    int CaretLine() const;
    int CaretOffset() const;
    void ShowLineChinese();
    void RefreshButtons();
    void RefreshTags();
    void NormalisePastedLines();
    void TakeUpSplit();

    void VideoProgress(std::int64_t playTime);

    void PaintTagColumn(TCanvas& canvas, TPaintBox* box, bool start);
    void TagColumnMouseDown(const std::vector<TStampItem>& stamps, int x, int y);
    void rdeEditCaretMove();
    void rdeEditDblClick();
    void rdeEditKeyDown(uint16_t& key, TShiftState shift);
    void rdeEditKeyUp(uint16_t& key, TShiftState shift);
    void ediStartTimeStampChange();
    void ediEndTimeStampChange();
    void ediChinaChange();

    QString FMediaFile;
    TPiboVideoClass* FPlayer = nullptr;
    QTreeWidget* FLibraryTree = nullptr;
    std::unique_ptr<TRDStyle> RDStyle;
    std::unique_ptr<TRDStyle> RDStyleBuffer;
    TWordMakeTags FTags{TWordMakeKind::Video};
    std::vector<TStampItem> FStartStamps;
    std::vector<TStampItem> FEndStamps;
    bool FFollowProgress = true;
    bool FAuditioning = false;
    std::int64_t FAuditionEnd = -1;
    bool FShown = false;
    // Where the caret's rectangle stands against its line's top, as the
    // editor last placed it (the tag columns keep it when the editor scrolls).
    int FCaretShift = -1;
    // Set while the maker itself writes the boxes (no change handler then).
    bool FUpdatingBoxes = false;
    // Backspace let the editor join an untouched line: its key-up clears
    // the editor's undo history again.
    bool FJoinPending = false;
    // Enter went to the editor: the split is taken up at its key-up, or at
    // the next key-down when the key repeats.
    bool FEnterPending = false;
};
