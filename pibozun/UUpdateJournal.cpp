/*
 * Records a file replacement as JSON on disk and, at a later start, uses that record to finish or
 * undo what was interrupted. RecoverInterruptedUpdate drives the recovery: it reads the record,
 * compares its versions with Update.ini, has RollBackReplace restore the old files unless the new
 * version is installed, and removes the record last. Because removal comes last, a run stopped
 * earlier finds the record again and repeats the work.
 */
#include "UUpdateJournal.h"

#include "ProgramFolder.h"
#include "UFrmUpdateMain.h"
#include "WholeFile.h"
#include "pibozun.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QSet>

#include <cstdio>

namespace {

TReplaceStepHook GReplaceStepHook = nullptr;

// Written under "format" and compared on reading. A record without that key reads as 0 and is
// refused.
constexpr int JournalFormat = 1;

// The folders of the program files an update moves, and the backup folder.
QSet<QString> FoldersOf(const TReplaceJournal& journal)
{
    // A set, because files often share a folder and forcing it to the disk once is enough.
    QSet<QString> folders{UpdateBackupFolder()};
    for (const TReplaceJournalItem& item : journal.Items) {
        folders.insert(QFileInfo(ProgramFolder() + item.Target).absolutePath());
        folders.insert(QFileInfo(UpdateBackupFolder() + item.Name).absolutePath());
    }
    return folders;
}

// QFileInfo::exists follows links, so a link whose target is gone counts as absent there;
// isSymLink catches it.
bool Present(const QFileInfo& info)
{
    return info.exists() || info.isSymLink();
}

}  // namespace

QString ReplaceJournalPath()
{
    return ProgramFolder() + QStringLiteral(".update-journal");
}

bool WriteReplaceJournal(const TReplaceJournal& journal)
{
    try {
        QJsonArray items;
        // The array keeps the order of Items, which RollBackReplace walks backwards.
        for (const TReplaceJournalItem& item : journal.Items)
            items.append(QJsonObject{{QStringLiteral("target"), item.Target},
                                     {QStringLiteral("name"), item.Name},
                                     {QStringLiteral("backedUp"), item.BackedUp}});
        const QJsonObject root{{QStringLiteral("format"), JournalFormat},
                               {QStringLiteral("oldVersion"), journal.OldVersion},
                               {QStringLiteral("newVersion"), journal.NewVersion},
                               {QStringLiteral("files"), items}};
        const QByteArray bytes = QJsonDocument(root).toJson();
        // Written beside its place and renamed there once it is on the disk.
        return WriteWholeFile(ReplaceJournalPath(), bytes);
    } catch (...) {
        return false;
    }
}

bool ReadReplaceJournal(TReplaceJournal& journal)
{
    try {
        QFile file(ReplaceJournalPath());
        if (!file.open(QIODevice::ReadOnly))
            return false;
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
        if (error.error != QJsonParseError::NoError || !document.isObject())
            return false;
        const QJsonObject root = document.object();
        if (root.value(QStringLiteral("format")).toInt() != JournalFormat)
            return false;
        // Filled apart from the caller's journal, which stays unchanged when reading fails
        // halfway.
        TReplaceJournal read;
        read.OldVersion = root.value(QStringLiteral("oldVersion")).toString();
        read.NewVersion = root.value(QStringLiteral("newVersion")).toString();
        for (const QJsonValue& value : root.value(QStringLiteral("files")).toArray()) {
            const QJsonObject entry = value.toObject();
            TReplaceJournalItem item;
            // One unusable entry refuses the whole record, so a rollback never works from a
            // partial list.
            item.Target = ConfinedRelativePath(entry.value(QStringLiteral("target")).toString());
            item.Name = ConfinedRelativePath(entry.value(QStringLiteral("name")).toString());
            item.BackedUp = entry.value(QStringLiteral("backedUp")).toBool();
            // Only files inside their folders, as the update list gave them.
            if (item.Target.isEmpty() || item.Name.isEmpty())
                return false;
            read.Items.append(item);
        }
        journal = read;
        return true;
    } catch (...) {
        return false;
    }
}

bool RemoveReplaceJournal()
{
    const QString path = ReplaceJournalPath();
    // A journal already gone is no failure; the folder is still forced to the disk.
    if (Present(QFileInfo(path)) && !QFile::remove(path))
        return false;
    ForceFolderToDisk(ProgramFolder());
    return true;
}

bool RollBackReplace(const TReplaceJournal& journal)
{
    bool restored = true;
    try {
        // The index is signed, so the loop ends at -1 and an empty list is skipped.
        for (qsizetype i = journal.Items.size() - 1; i >= 0; --i) {
            const TReplaceJournalItem& item = journal.Items.at(i);
            const QString target = ProgramFolder() + item.Target;
            if (item.BackedUp) {
                // The old file is in the backup folder until it is back: it
                // takes its place again, over the new file if that is there.
                const QString backup = UpdateBackupFolder() + item.Name;
                if (!Present(QFileInfo(backup)))
                    continue;  // it never left its place, or is back already
                // POSIX rename replaces an existing target in one step, while QFile::rename
                // refuses one. After a failure the remaining files are still tried.
                if (std::rename(QFile::encodeName(backup).constData(), QFile::encodeName(target).constData()) != 0) {
                    restored = false;
                    continue;
                }
            } else {
                // A file the update added.
                const QFileInfo added(target);
                // Nothing there means the file was never installed or is already removed; a folder
                // is left alone. Neither counts as a failure.
                if (!Present(added) || added.isDir())
                    continue;
                if (!QFile::remove(target)) {
                    restored = false;
                    continue;
                }
            }
            // Reached only when a file was really put back or removed, not for skipped items.
            ReplaceStep("rollback");
        }
        // Runs even after a failed item, and before the caller can remove the journal.
        for (const QString& folder : FoldersOf(journal))
            ForceFolderToDisk(folder);
    } catch (...) {
        restored = false;
    }
    return restored;
}

bool RecoverInterruptedUpdate()
{
    try {
        if (!Present(QFileInfo(ReplaceJournalPath())))
            return true;
        TReplaceJournal journal;
        if (!ReadReplaceJournal(journal))
            return false;
        // A local copy, so the global UpdatePara stays untouched. With a journal from 1.2 to 1.3,
        // Update.ini saying 1.3 leaves only the journal to remove, while 1.2 calls for a rollback.
        // Equal old and new versions cannot tell the two apart, so they also roll back.
        TUpdatePara para;
        ReadUpdatePara(para);
        // The version is recorded only once every new file is in place.
        const bool installed = para.Version == journal.NewVersion && journal.NewVersion != journal.OldVersion;
        // The journal stays after a failed rollback, so the next start tries again.
        if (!installed && !RollBackReplace(journal))
            return false;
        return RemoveReplaceJournal();
    } catch (...) {
        return false;
    }
}

void SetReplaceStepHook(TReplaceStepHook hook)
{
    GReplaceStepHook = hook;
}

void ReplaceStep(const char* step)
{
    if (GReplaceStepHook)
        GReplaceStepHook(step);
}
