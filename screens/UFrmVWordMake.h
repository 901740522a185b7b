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
#include "UWordMakeEditor.h"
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

class TFrmVWordMake : public TStudyForm, public TWordMakeTools {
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

    // The layout's parts (the play tool, the tool buttons, the editors and
    // the Chinese box are those of TWordMakeTools).
    QSplitter* Splitter;      // between the video area and the rest
    QWidget* Panel6;          // the video area
    QWidget* panContain;      // the video is shown in it
    QWidget* panLower;        // everything under the splitter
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
    using TStampItem = TWordMakeStampItem;
    const std::vector<TStampItem>& StartStampItems() const { return FEditor->Stamps(0); }
    const std::vector<TStampItem>& EndStampItems() const { return FEditor->Stamps(1); }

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

    // Opens a video as the open button does after its dialog: true when it
    // was loaded.
    bool OpenVideoFile(const QString& path);
    // Writes the package (the tags checked first); true when the subtitle
    // was written and the join succeeded, the package then in place. A
    // failed write is told with its file and the system's reason.
    bool MakePackage(const QString& packagePath);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void FormShow() override;
    void FormResize();
    void OpenMedia();
    void TakeIntoTemp();
    void FillEditor();
    // The line editor's binding.
    void RebuildEditor(int line, int offset) { FEditor->RebuildEditor(line, offset); }
    void ApplyEdit(const TWordMakeEdit& edit) { FEditor->ApplyEdit(edit); }
    std::vector<QByteArray> EditorLines() const { return FEditor->EditorLines(); }
    void GotoLine(int line) { FEditor->GotoLine(line); }
    int CaretLine() const { return FEditor->CaretLine(); }
    void ShowLineChinese() { FEditor->ShowLineChinese(); }
    void RefreshButtons();
    void RefreshTags() { FEditor->RefreshTags(); }

    void VideoProgress(std::int64_t playTime);

    void rdeEditDblClick();

    QString FMediaFile;
    TPiboVideoClass* FPlayer = nullptr;
    QTreeWidget* FLibraryTree = nullptr;
    TWordMakeTags FTags{TWordMakeKind::Video};
    bool FAuditioning = false;
    std::int64_t FAuditionEnd = -1;
    std::unique_ptr<TWordMakeEditor> FEditor;
};
