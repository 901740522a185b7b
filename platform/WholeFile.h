#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QFileDevice>
#include <QtCore/QString>

class QSaveFile;

// A file the user keeps is written beside its target, forced out to the disk
// with the system's answer checked, and only then renamed over the target: a
// kill, a full disk, or a disk that refuses the data only when it is forced
// out (network, FUSE and thinly provisioned file systems) leaves the old file.
// A target that exists keeps its mode (a new one gets the mode new files get,
// 0666 less the umask); a target that is a symbolic link stays one, and the
// file it leads to is the one replaced. A target that may not be written is
// refused by every routine alike, with "Permission denied" (EACCES), or the
// system's reason (EROFS for a disk mounted read-only): a read-only file (no
// write right for anyone, or none for its owner when that is this process,
// root too) and one the system does not let this process write. That a
// rename over it would need only the folder's right does not matter.

// Why a file was not put in place: the kind of failure as Qt names it
// (ResourceError for a full disk), the system's error number (0 when the
// system gave none), the words for it (SystemErrorText of the number, when
// there is one), and the file the failure met (the target, or the file a
// copy was read from).
struct TWriteFailure {
    QFileDevice::FileError Error = QFileDevice::NoError;
    int SystemError = 0;
    QString Text;
    QString File;
};

// The system's words for an error number, as every failure of the programs
// words it (one wording for one error, in the user's language when the
// system has it).
QString SystemErrorText(int systemError);
// The failure for an error number the system gave at file: its kind is
// ResourceError for a full disk, else kind. With 0 (the system gave none)
// the failure has no words.
TWriteFailure SystemFailure(QFileDevice::FileError kind, int systemError, const QString& file);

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
// a work folder), in place of target: it takes target's mode, is forced to
// the disk with the answer checked, renamed over target (on another file
// system: copied beside target, forced out, and renamed over it; finished
// then goes), and the rename forced out with the folder. False when a step
// failed: target is then as it was, unless only the folder could not be
// forced out; finished stays for the caller to remove.
bool PutFileInPlace(const QString& finished, const QString& target, TWriteFailure* failure = nullptr);

// Copies source over target as PutFileInPlace puts a file in place: copied
// beside target, forced out, and renamed over it, so that target is the
// whole copy or as it was. When both name the same file nothing is copied
// (the file is never lost): true when it exists. The failure's file is
// source when it could not be read.
bool CopyWholeFile(const QString& source, const QString& target, TWriteFailure* failure = nullptr);

// Removes what copies to target that were killed part-way left beside it
// (CopyWholeFile's hidden part files). Only for a target no other copy is
// writing at the same time, such as a file of the program's work folder.
void RemoveLeftOverParts(const QString& target);

// Makes folder and each folder above it that is missing. False, with the
// system's reason and the folder it met, when one cannot be made or a file
// stands in the way.
bool MakeFolder(const QString& folder, TWriteFailure* failure = nullptr);

// Forces what was written through an open descriptor, or to the file at
// path, to the disk. False, with the system's reason, when the system
// refuses (a full disk).
bool ForceToDisk(int handle, TWriteFailure* failure = nullptr);
bool ForceToDisk(const QString& path, TWriteFailure* failure = nullptr);

// Forces the names in folder (a rename into it) to the disk. A file system
// that cannot force folders out counts as done.
bool ForceFolderToDisk(const QString& folder, TWriteFailure* failure = nullptr);

// Why the last of the routines above that failed on this thread failed, as
// errno tells it of a system call: for callers that hear only true or false
// from a writer built on them (settings, subtitles). Each routine clears it
// when it starts, so after a failed write it is that write's reason, and
// after one that succeeded it holds none.
TWriteFailure LastWriteFailure();
