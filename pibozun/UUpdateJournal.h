#pragma once

// The journal of an update's replace step. Before the first program file is
// moved, the update writes what it is about to do (which targets go into the
// backup folder, which downloads take their places, the versions before and
// after) beside the program files and forces it to the disk. It is removed
// once the new version is recorded in Update.ini. A run of the launcher that
// finds it finishes what a killed update left: when Update.ini already names
// the new version every new file is in place; otherwise the old files come
// back from the backup folder and the files the update added go. Either way
// the program folder holds the whole old or the whole new program, and the
// version in Update.ini is the one of its files.

#include <QtCore/QList>
#include <QtCore/QString>

struct TReplaceJournalItem {
    QString Target;          // the program file, relative to the program folder
    QString Name;            // the download, relative to the update folder; its backup has the same name in the backup folder
    bool BackedUp = false;   // the target existed: it goes into the backup folder first
};

struct TReplaceJournal {
    QString OldVersion;  // Update.ini's Version before the update
    QString NewVersion;  // the version the update installs
    QList<TReplaceJournalItem> Items;
};

// Program folder + ".update-journal".
QString ReplaceJournalPath();

// Writes the journal beside its place and renames it there, forcing the file
// and the folder to the disk. False when it could not be written.
bool WriteReplaceJournal(const TReplaceJournal& journal);
// Reads the journal; false when there is none or it cannot be used (a target
// or a name that would lead out of its folder counts as unusable).
bool ReadReplaceJournal(TReplaceJournal& journal);
// Removes the journal (the folder forced to the disk); true when none is left.
bool RemoveReplaceJournal();

// Puts the files of an interrupted or failed replace back as they were: each
// backed-up target comes back from the backup folder (over the new file
// when that is already in place), each target the update added is removed.
// Done in reverse order; doing it again after an interruption is harmless.
// False when a file could not be put back.
bool RollBackReplace(const TReplaceJournal& journal);

// Called by the launcher before anything else touches the program folder:
// when a journal is there, finishes what the update that wrote it left (see
// above) and removes it. True when no journal is left; false when it could
// not be read or the old files could not all be put back (the journal, the
// backups and the work folders must then stay as they are).
bool RecoverInterruptedUpdate();

// Where the replace step stands, for tests that stop a process there:
// "journal" (written), "backup" (a target moved into the backup folder),
// "install" (a download moved onto its target), "synced" (the moves forced
// to the disk), "version" (the new version recorded), "done" (the journal
// removed), "rollback" (a file put back). nullptr: none.
using TReplaceStepHook = void (*)(const char* step);
void SetReplaceStepHook(TReplaceStepHook hook);
void ReplaceStep(const char* step);
