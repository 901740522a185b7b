#pragma once

// The courseware maker ("字幕制作") as the audio and the video maker have it
// alike: the study screen's side (the media file, the library tree, the hot
// keys), the line editor bound to the tag list with the Chinese box, the
// tool bar's captions, the bottom bar with its subtitle buttons, the play,
// pause, stop, back and forward buttons (through the play tool's player),
// adding, stamping and deleting lines, the audition's end, loading and
// clearing the subtitle, and saving the package into the courseware library.
//
// TFrmWordMake (audio) and TFrmVWordMake (video) add their media part: the
// player and the area it lives in, the tag columns, the layout, the files a
// package is made of and the audition of a line. What differs in the shared
// steps is said once in TWordMakeMedia.
//
// The derived form's constructor makes the layout, calling the steps here in
// the order its parts are to be created (the focus chain follows that order).

#include "Forms.h"
#include "UStudyScreen.h"
#include "UWordMakeEditor.h"
#include "UWordMakeTags.h"

#include <QtCore/QPoint>
#include <QtCore/QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QLineEdit;
class QTreeWidget;
class TPaintBox;
class TPiboSpeedButton;

// The rules of a maker's media in the steps the makers share.
struct TWordMakeMedia {
    // One tag a line (audio) or two (video); also which library the package
    // goes into.
    TWordMakeKind Kind = TWordMakeKind::Audio;
    // The media files the open button offers.
    QString MediaFilter;
    // The subtitle files "载入字幕" offers, and the extension of the one
    // written for the package.
    QString SubtitleFilter;
    QString SubtitleExt;
    // The folder in "temp/" where a package is made before it replaces the
    // chosen file.
    QString StagingFolder;
    // The audio package is zipped once joined; the video package is not.
    bool ZipPackage = true;
    // How far back and forward move the player (ms).
    int SkipStep = 100;
    // The audio player: play, pause and stop refresh the buttons at once
    // (the video player's state events do it), the buttons keep
    // SystemPara.IsPlaying, and stop rewinds the play queue.
    bool RefreshAfterActions = true;
    bool SetsIsPlaying = true;
    bool StopRewinds = true;
    // The audio maker's first line (its tag the start of the sound) cannot
    // be deleted.
    bool FirstLineStays = true;
};

class TFrmWordMakeBase : public TStudyForm, public TWordMakeTools {
    Q_OBJECT
public:
    ~TFrmWordMakeBase() override;

    // TStudyScreen
    QString MediaFile() const override { return FMediaFile; }
    void SetMediaFile(const QString& path) override { FMediaFile = path; }
    void ReloadSubtitle() override;
    void HandleHotKey(qint32 id) override;
    // The line editor.
    QWidget* OpeningFocus() const override;
    QTreeWidget* LibraryTree() const override { return FLibraryTree; }
    void SetLibraryTree(QTreeWidget* tree) override { FLibraryTree = tree; }

    // Files dropped anywhere on the maker, its lines and boxes too, are
    // never typed in: the first is taken as a chosen one once the drop is
    // over.
    void TakeDroppedFiles(const QStringList& files);

    // The layout's parts both makers have (the play tool, the tool buttons,
    // the editors and the Chinese box are those of TWordMakeTools).
    QWidget* panContain = nullptr;  // the player lives in it
    QLabel* labEnglishGridTitle = nullptr;
    QWidget* panClient = nullptr;
    QWidget* Panel1 = nullptr;
    TPiboSpeedButton* ppsbLoadLrc = nullptr;
    TPiboSpeedButton* ppsbClear = nullptr;

    const TWordMakeTags& TagList() const { return FTags; }
    bool Auditioning() const { return FAuditioning; }
    // The click areas of the tags last painted in a column: rectangle in
    // the paint box's pixels and line.
    using TStampItem = TWordMakeStampItem;

    // Button actions.
    void ppsbOpenClick();
    // A media file chosen with the open button or dropped on the maker: one
    // of the maker's kind is opened, another refused with the media list's
    // message (the file open so far stays).
    void TakeChosenMedia(const QString& chosen);
    void psbPlayClick();
    void psbPauseClick();
    void psbStopClick();
    void psbQuickClick();
    void psbSlowClick();
    virtual void ppsbAddClick();
    void ppsbEditClick();
    void ppsbDeleteClick();
    void psbSaveClick();
    void ppsbLoadLrcClick();
    void ppsbClearClick();

    // Writes the package (the tags checked first); true when the subtitle
    // was written and the package made and put in place. A failed write is
    // told with its file and the system's reason.
    bool MakePackage(const QString& packagePath);

protected:
    TFrmWordMakeBase(QWidget* parent, TWordMakeMedia media);

    void resizeEvent(QResizeEvent* event) override;

    // The layout's steps, in the order of the parts they make.
    // A caption of the tool bar at x; its foot 6 pixels above the bar's, or
    // at y when given.
    QLabel* MakeCaption(const char* name, const QString& text, int x, int y = -1);
    void MakeClient(QWidget* parent);
    // A tag column in panClient: its panel, its paint box (a Tag other than
    // 0 set on it) and the caret line's tag box, boxWidth wide.
    void MakeTagColumn(const char* panelName, const char* boxName, const char* editName, int tag, int boxWidth,
                       QWidget*& panel, TPaintBox*& box, QLineEdit*& edit);
    // The line editor in panClient and the Chinese box in chinaParent, the
    // editor bound to the tag list (its columns added after).
    void MakeLineEditor(QWidget* chinaParent, TWordMakeEditorOptions options);
    // Drops of files on widget go to TakeDroppedFiles.
    void TakeFileDropsOn(QWidget* widget);
    // The bottom bar in parent; the maker's own buttons are added to it
    // first, then FinishBottomBar adds the subtitle buttons and sets them
    // all in a row.
    void MakeBottomBar(QWidget* parent);
    TPiboSpeedButton* AddBottomButton(const char* name, const QString& caption, std::function<void()> action);
    void FinishBottomBar();

    // The layout on a resize: the maker's parts, then the play tool's and
    // the keys' hint with the play time after it.
    void FormResize();
    // The maker's parts: the media area, the bands and the tag columns.
    virtual void LayoutParts() = 0;
    // Where the keys' hint goes (its size known); an x below 0 where it has
    // no room (it is hidden then).
    virtual QPoint KeyHintPlace() const = 0;
    // The tool bar at top, the client band down to the Chinese box
    // (chinaHeight high) and the bottom bar at the foot of height, width wide.
    void LayoutBands(int top, int width, int height, int chinaHeight);
    // The line editor right of the tag columns (columnsWidth wide) over the
    // client band, its clipboard filter with it, the Chinese box in its band.
    void LayoutEditors(int columnsWidth, int chinaHeight);

    // The player's file: opened anew (the same name again is a file written
    // anew) with its subtitle, the editor filled, the seek bar and the
    // volume slider set.
    void OpenMedia();
    virtual void OpenPlayerFile() = 0;
    // The media file chosen with the open button taken up.
    virtual void OpenChosenMedia(const QString& chosen) = 0;
    // The player lets go of target when it has it open: it is about to be
    // made anew.
    void LetGoOf(const QString& target);
    // target, where it exists, becomes the file the maker works on and is
    // opened: true. A file that is not there or that the player cannot open
    // (the player says why) leaves the maker with no file: false.
    bool TakeUpMedia(const QString& target);
    // A failed load: the maker lets go of the file it had and shows what it
    // shows before any file is loaded: the player without a file, the seek
    // bar and the play time at their start, stop, back and forward off, one
    // empty line. The open button's same-file check forgets the file too.
    virtual void ShowNoMedia();
    // The subtitle file chosen with "载入字幕" made the media's own. Runs
    // off the window's thread: files only, no widget.
    virtual void TakeSubtitle(const QString& chosen) = 0;
    // One line a sentence of the player's list, the tags from its times.
    virtual void FillEditor() = 0;
    // The editor filled with items' lines: the start tag (video: and the end
    // tag), the English and the Chinese.
    template <class TItems>
    void FillEditorWith(const TItems& items);
    // The lines as subtitle items: the tags' times, the English, the Chinese.
    template <class TItems>
    TItems SubtitleItems() const;
    QString LineEnglish(int line) const;

    // Stops the player as the reloads do.
    virtual void StopPlayer() = 0;
    bool PlayerActive() const;
    void RefreshButtons();

    // The tag at the play time shown.
    QString ShownTimeTag() const;
    // A progress event: the seek bar and the play time (timeText) follow
    // it, and an audition stops at its end. True when it stopped one.
    bool FollowPlay(std::int64_t playTime, const QString& timeText);
    // Plays line (its tags checked) as an audition.
    virtual void Audition(int line) = 0;

    // The saving's media part: the subtitle written at path from the lines,
    // and the media the package takes.
    virtual bool SaveSubtitle(const QString& path) = 0;
    virtual QString PackMedia() const = 0;

    // The line editor's binding.
    void RebuildEditor(int line, int offset) { FEditor->RebuildEditor(line, offset); }
    void ApplyEdit(const TWordMakeEdit& edit) { FEditor->ApplyEdit(edit); }
    std::vector<QByteArray> EditorLines() const { return FEditor->EditorLines(); }
    void GotoLine(int line) { FEditor->GotoLine(line); }
    int CaretLine() const { return FEditor->CaretLine(); }
    void ShowLineChinese() { FEditor->ShowLineChinese(); }
    void RefreshTags() { FEditor->RefreshTags(); }

    const TWordMakeMedia FMedia;
    QString FMediaFile;
    QTreeWidget* FLibraryTree = nullptr;
    TWordMakeTags FTags;
    bool FAuditioning = false;
    // The audition's end (ms), or -1: to the end of the media.
    std::int64_t FAuditionEnd = -1;
    std::unique_ptr<TWordMakeEditor> FEditor;

private:
    void rdeEditDblClick();
    // Which tag of a line is not a time tag of the list's kind: nothing when
    // its tags are good, empty for the one tag of the audio maker, else
    // "开始" or "结束".
    std::optional<QString> BadTag(int line) const;
    // The first bad tag told with the caret on its line: false.
    bool CheckTags();
};

template <class TItems>
void TFrmWordMakeBase::FillEditorWith(const TItems& items)
{
    FEditor->Fill(static_cast<int>(items.size()), [this, &items](int i) {
        const auto& item = items[i];
        TWordMakeLine line = FTags.NewLine(QLatin1Char('[') + item.StartTime + QLatin1Char(']'));
        if (FTags.Kind() == TWordMakeKind::Video)
            line.EndTag = QLatin1Char('[') + item.EndTime + QLatin1Char(']');
        line.China = item.China;
        FEditor->AddFilledLine(std::move(line), item.English);
    });
}

template <class TItems>
TItems TFrmWordMakeBase::SubtitleItems() const
{
    TItems items;
    for (int i = 0; i < FTags.Count(); ++i) {
        typename TItems::value_type item;
        item.StartTime = WordMakeTagTime(FTags[i].StartTag);
        if (FTags.Kind() == TWordMakeKind::Video)
            item.EndTime = WordMakeTagTime(FTags[i].EndTag);
        item.English = LineEnglish(i);
        item.China = FTags[i].China;
        items.append(item);
    }
    return items;
}
