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
#include "UWordMakeEditor.h"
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

class TFrmWordMake : public TStudyForm, public TWordMakeTools {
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

    // The layout's parts (the play tool, the tool buttons, the editors and
    // the Chinese box are those of TWordMakeTools).
    QWidget* panContain;     // hidden: the player lives in it
    QLabel* labTimeSign;
    QLabel* labEnglishGridTitle;
    QWidget* panClient;
    QWidget* panTime;
    TPaintBox* pbIndex;
    QLineEdit* ediTimeStamp;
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
    using TStampItem = TWordMakeStampItem;
    const std::vector<TStampItem>& StampItems() const { return FEditor->Stamps(0); }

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

    // Opens an audio file as the open button does after its dialog: true
    // when it was loaded.
    bool OpenAudioFile(const QString& path);
    // Writes the package K (the tags checked first); true when the join and
    // the zip succeeded and the package is in place. A failed write is told
    // with its file and the system's reason.
    bool MakePackage(const QString& packagePath);
    // One line a sentence of the player's list, the tags from its times.
    void FillEditor();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void FormShow() override;
    void FormResize();
    void OpenMedia();
    // The line editor's binding.
    void ApplyEdit(const TWordMakeEdit& edit) { FEditor->ApplyEdit(edit); }
    std::vector<QByteArray> EditorLines() const { return FEditor->EditorLines(); }
    void GotoLine(int line) { FEditor->GotoLine(line); }
    int CaretLine() const { return FEditor->CaretLine(); }
    void ShowLineChinese() { FEditor->ShowLineChinese(); }
    void RefreshButtons();
    void RefreshTags() { FEditor->RefreshTags(); }
    void StopPlayer();

    void PlayProgress(int playTime);
    void PlayOver();

    void rdeEditDblClick();

    QString FMediaFile;
    // The media the package takes: the MP3 this maker opened (its copy in
    // "temp/"), or empty for the rule of the files there.
    QString FPackMedia;
    TPiboAudioPlay* FPlayer = nullptr;
    QTreeWidget* FLibraryTree = nullptr;
    TWordMakeTags FTags{TWordMakeKind::Audio};
    bool FAuditioning = false;
    int FAuditionEnd = -1;
    std::unique_ptr<TWordMakeEditor> FEditor;
};
