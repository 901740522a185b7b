#pragma once

// The courseware maker ("字幕制作") of video lessons: a video (AVI, ASF,
// WMV) shown above the line editor, one English line a cue typed into the
// editor, each line stamped twice with F9 while the video plays (its start,
// then its end), the Chinese line of each typed below, single lines
// auditioned, and the result saved as a ".vpibo" package (subtitle and video
// joined, not zipped) into the courseware library.
//
// The editing follows the audio maker (TFrmWordMakeBase holds what they
// share): one paragraph (one text item) per line, the tag list
// (TWordMakeTags, two tags a line) kept in step with the editor's lines by
// the key handlers, and two tag columns left of the editor painting each
// line's start and end tag beside its line. The video maker adds its player
// above a splitter, the two columns, an end tag filled by "增加时间标签",
// and the video package's files.

#include "UFrmWordMakeBase.h"

#include <QtCore/QString>

#include <cstdint>
#include <vector>

class QLabel;
class QLineEdit;
class QSplitter;
class TPaintBox;
class TPiboVideoClass;

class TFrmVWordMake : public TFrmWordMakeBase {
    Q_OBJECT
public:
    explicit TFrmVWordMake(QWidget* parent = nullptr);
    ~TFrmVWordMake() override;

    // TStudyScreen
    void ReloadFile() override;

    // The layout's own parts (panContain: the video is shown in it).
    QSplitter* Splitter;      // between the video area and the rest
    QWidget* Panel6;          // the video area
    QWidget* panLower;        // everything under the splitter
    QLabel* labTimeSign1;
    QLabel* labTimeSign2;
    QWidget* Panel4;
    TPaintBox* pbStartTime;
    QLineEdit* ediStartTimeStamp;
    QWidget* panTime;
    TPaintBox* pbEndTime;
    QLineEdit* ediEndTimeStamp;

    TPiboVideoClass* Player() const { return FPlayer; }
    int PendingStartLine() const { return FTags.PendingStartLine(); }
    std::int64_t AuditionEnd() const { return FAuditionEnd; }
    const std::vector<TStampItem>& StartStampItems() const { return FEditor->Stamps(0); }
    const std::vector<TStampItem>& EndStampItems() const { return FEditor->Stamps(1); }

    // A line still waiting for its end gets it here instead of a new line.
    void ppsbAddClick() override;

    // Opens a video as the open button does after its dialog: true when it
    // was loaded.
    bool OpenVideoFile(const QString& path);

private:
    // The video above the splitter, made at the first show; the layout.
    void FormShow() override;
    void LayoutParts() override;
    QPoint KeyHintPlace() const override;
    // A video handed over is worked on as a copy in "temp/"; it opens
    // stopped at its first picture, the chosen subtitle its own ".srt".
    void TakeIntoTemp();
    void OpenPlayerFile() override;
    void OpenChosenMedia(const QString& chosen) override;
    void TakeSubtitle(const QString& chosen) override;
    // The ".srt" and the video of the package.
    bool SaveSubtitle(const QString& path) override;
    QString PackMedia() const override;
    void FillEditor() override;
    // Playing: an audition ends at the line's end tag.
    void StopPlayer() override;
    void VideoProgress(std::int64_t playTime);
    void Audition(int line) override;

    TPiboVideoClass* FPlayer = nullptr;
};
