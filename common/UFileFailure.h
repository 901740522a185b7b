#pragma once

// The text that tells the user of a failed save, with the file the failure
// met and the reason the writer met there, in the system's words
// (TWriteFailure). Every screen that saves a file says why it failed
// through these.

#include <QtCore/QString>

struct TWriteFailure;

// A save that failed: the file it met, and why (empty when nothing tells).
struct TSaveFailure {
    QString File;
    QString Reason;
};

// The save failure a writer reported.
TSaveFailure SaveFailureOf(const TWriteFailure& failure);

// The text of a failed save: what failed (as the screen always said it),
// then on a line of its own the file and the reason in brackets, "原因不明"
// when there is none.
QString SaveFailureText(const QString& failed, const QString& file, const QString& reason);
inline QString SaveFailureText(const QString& failed, const TSaveFailure& failure)
{
    return SaveFailureText(failed, failure.File, failure.Reason);
}
