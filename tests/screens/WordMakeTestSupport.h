#pragma once

// What the tests of the audio and the video courseware maker share: the tag
// list read as columns, what a maker shows of its file, the message of a
// failed save, a save's package read
// back as the study screens read it, a save into a read-only folder, the
// sound switch clicked where drawn, files dropped where a part is drawn,
// and the paints a key in the line editor
// causes (the keys, the counting, what the window shows).

#include "TestSupport.h"
#include "UPiboAudioClass.h"
#include "UPiboVideoClass.h"

#include <QtCore/QByteArray>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>

#include <gtest/gtest.h>

class QTreeWidget;
class QWidget;
class TFrmWordMakeBase;
class TWordMakeTags;

// The start tags, the end tags and the Chinese lines of a tag list, one a line.
QStringList StartTagsOf(const TWordMakeTags& tags);
QStringList EndTagsOf(const TWordMakeTags& tags);
QStringList ChineseOf(const TWordMakeTags& tags);

// The message of a save that failed on file for the system error code.
QString SaveFailureText(const QString& file, int code);

// The sentences of a package as the study screens read them: false when it
// does not open or its subtitle cannot be read.
bool ReadPackage(const QString& package, TAudioLrcItems& items);
bool ReadPackage(const QString& package, TVideoLrcItems& items);

// Runs check with folder read-only; where the system cannot make it so,
// says why on the output instead.
void WithReadOnlyFolder(const QString& folder, const std::function<void()>& check);

// What a maker shows of the file it works on, as one text to compare: its
// file, the seek bar's position and end, the play time, the transport
// buttons (shown, enabled), the lines with their start tags, and its
// player's file and length (given by the caller, the players differ).
QString MakerFileState(TFrmWordMakeBase& maker, const QString& playerFile, qint64 playerLength);

// What a new maker of the kind TMaker shows before any file is loaded (its
// MakerFileState), shown at width by height beside library.
template <class TMaker>
QString NoFileMakerState(QTreeWidget* library, int width, int height)
{
    TMaker empty;
    empty.SetLibraryTree(library);
    empty.resize(width, height);
    empty.show();
    ProcessEvents();
    if (!empty.Player()) {
        ADD_FAILURE() << "a new maker has no player";
        return {};
    }
    return MakerFileState(empty, empty.Player()->FileName(), empty.Player()->TotalTime());
}

// 64 KiB of random bytes (the same each time): a file that is no sound and
// no video, whatever it is named.
QByteArray NoMediaBytes();

// The sound switch, clicked twice where drawn: the player's volume goes to 0
// with the switch off, then back to the slider's with the switch on.
void CheckSoundSwitch(TFrmWordMakeBase& maker, const std::function<int()>& playerVolume,
                      const std::function<void(QWidget*)>& click);

class TDialogRecorder;
// Chooses each of files with the open button, clicked where drawn (click),
// as a name typed past the dialog's filter: each is refused with the media
// list's message and nothing asked, the maker shows what it showed (state:
// its MakerFileState) and nothing of the file is copied into temp/.
void CheckOtherKindsRefused(TFrmWordMakeBase& maker, TDialogRecorder& dialogs, const QStringList& files,
                            const std::function<QString()>& state, const std::function<void(QWidget*)>& click);

// Files dragged from a file manager (their address list, and their
// addresses as text) over the centre of where place is drawn and dropped
// there: the events go to the widget drawn at that point that takes drops
// (the window itself under a label), as the window system hands them over,
// then the events the drop posted run. Whether the drag was taken.
bool DropFilesOnto(QWidget* place, const QStringList& files);
// Drops each of files on each of places: each drop is refused with the media
// list's message, nothing asked, the maker shows what it showed (state: its
// MakerFileState with the tag list's columns) and no text of its boxes
// (which follow the caret's line; a drop on a line puts the caret there)
// holds the file's name.
void CheckDroppedKindsRefused(TDialogRecorder& dialogs, const QList<QWidget*>& places, const QStringList& files,
                              const std::function<QString()>& state, const std::function<QStringList()>& boxes);

// Counts the paint events a widget receives.
class TMakerPaints : public QObject {
public:
    explicit TMakerPaints(QWidget* widget);
    ~TMakerPaints() override;
    int Count = 0;
    bool eventFilter(QObject*, QEvent* e) override;

private:
    QWidget* FWidget;
};

// What the window shows of a widget equals a paint of the whole widget.
bool ShowsAsPainted(QWidget* widget);

// No caret blinks (and so no blink paints) while it lives.
class TNoCaretBlink {
public:
    TNoCaretBlink();
    ~TNoCaretBlink();
    TNoCaretBlink(const TNoCaretBlink&) = delete;
    TNoCaretBlink& operator=(const TNoCaretBlink&) = delete;

private:
    int FFlashTime;
};

// Keys typed into line 3 of a long lesson at offset 6, in order, and how
// often each repaints a tag column: only a key that changes the line does.
struct TMakerKeyStep {
    Qt::Key Key;
    int TagPaints;
};
extern const TMakerKeyStep MakerKeySteps[10];
