#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QFileDevice>
#include <QtCore/QString>

class QSaveFile;

// A file the user keeps is written beside its target, forced out to the disk
// with the system's answer checked, and only then renamed over the target: a
// kill, a full disk, or a disk that refuses the data only when it is forced
// out (network, FUSE and thinly provisioned file systems) leaves the old file.

// Why a file was not put in place: the kind of failure as Qt names it
// (ResourceError for a full disk), the system's error number (0 when the
// system gave none) and the system's own words for it.
struct TWriteFailure {
    QFileDevice::FileError Error = QFileDevice::NoError;
    int SystemError = 0;
    QString Text;
};

// Puts a filled QSaveFile in place. What is still buffered is written, the
// file is forced to the disk and its answer checked (QSaveFile::commit
// ignores the answer of its own sync), then it is renamed over its target and
// the rename forced out with the folder. False when a step failed: before the
// rename, the new file is dropped and the old one stays; when only the
// folder could not be forced out, the new file stands in place but is not
// known to be on the disk.
bool CommitWholeFile(QSaveFile& file, TWriteFailure* failure = nullptr);

// Writes bytes as the whole new content of path, as CommitWholeFile puts them
// in place. False, with the old file untouched, when any step fails; error,
// when given, receives the system's reason.
bool WriteWholeFile(const QString& path, const QByteArray& bytes, QString* error = nullptr);
bool WriteWholeFile(const QString& path, const QByteArray& bytes, TWriteFailure& failure);

// Puts finished, a file written and closed elsewhere (beside target, or in
// a work folder), in place of target: it is forced to the disk with the
// answer checked, renamed over target (on another file system: copied beside
// target, forced out, and renamed over it; finished then goes), and the
// rename forced out with the folder. False when a step failed: target is
// then as it was, unless only the folder could not be forced out; finished
// stays for the caller to remove.
bool PutFileInPlace(const QString& finished, const QString& target, TWriteFailure* failure = nullptr);

// Forces what was written through an open descriptor to the disk. False,
// with the system's reason, when the system refuses (a full disk).
bool ForceToDisk(int handle, TWriteFailure* failure = nullptr);

// Forces the names in folder (a rename into it) to the disk. A file system
// that cannot force folders out counts as done.
bool ForceFolderToDisk(const QString& folder, TWriteFailure* failure = nullptr);

// Why the last of the routines above that failed on this thread failed, as
// errno tells it of a system call: for callers that hear only true or false
// from a writer built on them (settings, subtitles). WriteWholeFile clears it
// first, so after a failed whole-file write it is that write's reason.
TWriteFailure LastWriteFailure();
