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
// beside its line, at the height the editor lays the line out. What the
// video maker shares is in TFrmWordMakeBase; the audio maker adds its
// player, the tag column, automatic cutting and the audio package's files.

#include "UFrmWordMakeBase.h"

#include <QtCore/QString>

#include <vector>

class QLabel;
class QLineEdit;
class TPaintBox;
class TPiboAudioPlay;
class TPiboSpeedButton;

class TFrmWordMake : public TFrmWordMakeBase {
    Q_OBJECT
public:
    explicit TFrmWordMake(QWidget* parent = nullptr);
    ~TFrmWordMake() override;

    // TStudyScreen
    void ReloadFile() override;

    // The layout's own parts (panContain is hidden: the player lives in it).
    QLabel* labTimeSign;
    QWidget* panTime;
    TPaintBox* pbIndex;
    QLineEdit* ediTimeStamp;
    TPiboSpeedButton* ppsbAutoCut;

    TPiboAudioPlay* Player() const { return FPlayer; }
    int AuditionEnd() const { return static_cast<int>(FAuditionEnd); }
    const std::vector<TStampItem>& StampItems() const { return FEditor->Stamps(0); }

    void ppsbAutoCutClick();

    // Opens an audio file as the open button does after its dialog: true
    // when it was loaded.
    bool OpenAudioFile(const QString& path);
    void FillEditor() override;

private:
    // The player made at the first show, hidden; the layout.
    void FormShow() override;
    void LayoutParts() override;
    QPoint KeyHintPlace() const override;
    // The WAV and its subtitle: an ".lrc" chosen moves behind the silence.
    void OpenPlayerFile() override;
    void ShowNoMedia() override;
    void OpenChosenMedia(const QString& chosen) override;
    void TakeSubtitle(const QString& chosen) override;
    // The ".plrc" and the MP3 or WAV of the package.
    bool SaveSubtitle(const QString& path) override;
    QString PackMedia() const override;
    // Playing: an audition ends at the next line's tag.
    void StopPlayer() override;
    void PlayProgress(int playTime);
    void PlayOver();
    void Audition(int line) override;

    // The media the package takes: the MP3 this maker opened (its copy in
    // "temp/"), or empty for the rule of the files there.
    QString FPackMedia;
    TPiboAudioPlay* FPlayer = nullptr;
};
