#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QString>

class QSaveFile;

// A file the user keeps is written beside its target and takes its place
// only when whole: a kill or a full disk on the way leaves the old file.

// Puts a filled QSaveFile in place. What is still buffered is written first
// and its failure (a full disk) seen, which the commit alone would not
// report; the new file is then dropped. False when it was not put in place.
bool CommitWholeFile(QSaveFile& file);

// Writes bytes as the whole new content of path. False, with the old file
// untouched, when any step fails; error, when given, receives the system's
// reason.
bool WriteWholeFile(const QString& path, const QByteArray& bytes, QString* error = nullptr);
