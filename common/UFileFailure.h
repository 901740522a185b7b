#pragma once

// Why a file could not be saved (or read), in the system's words, and the
// text that tells the user of a failed save. Every screen that saves a file
// says why it failed through these.

#include <QtCore/QString>
#include <QtCore/QtGlobal>

// A save that failed: the file it met, and why (FileFailureReason; empty
// when nothing tells).
struct TSaveFailure {
    QString File;
    QString Reason;
};

// Why path could not be written (forWrite) or read, in the system's words
// ("No space left on device", "Read-only file system", "Permission denied",
// ...); empty when nothing tells.
//
// error is the errno of the failed call when the caller has it (0: not
// known): it is then the answer. Otherwise the place is tried again. For
// reading, the file is opened. For writing, the file is opened for
// appending (an existing file stays as it is, one made here goes again) and
// a file is made beside it under its name and a suffix, as a whole file is
// written before it takes the place of the old one (a folder that cannot be
// written, a name too long for that); then the free space of its file system
// is set against bytesNeeded, what the write needed there (0: not known):
// less free than that, or not even one block, is a full disk, whatever the
// size of the file.
QString FileFailureReason(const QString& path, bool forWrite, qint64 bytesNeeded = 0, int error = 0);

// Why folder could not be made, in the system's words: each folder of it
// that is missing is made again, and what that meets is told (a file in the
// way, a read-only file system, a full disk). Empty when it is there now.
QString FolderFailureReason(const QString& folder);

// The bytes a user may still write on the file system that holds path (or
// would hold it, for a file not made yet); -1 when that cannot be asked.
qint64 FreeBytesAt(const QString& path);

// The text of a failed save: what failed (as the screen always said it),
// then on a line of its own the file and the reason in brackets, "原因不明"
// when there is none.
QString SaveFailureText(const QString& failed, const QString& file, const QString& reason);
inline QString SaveFailureText(const QString& failed, const TSaveFailure& failure)
{
    return SaveFailureText(failed, failure.File, failure.Reason);
}
