// Why a save failed, as the writer met it, on disks a user meets: a small
// tmpfs filled up, one mounted read-only, folders that are missing or are
// files. The reason is the system's answer to the write itself, worded as
// strerror words it, never found again by trying the place afterwards.

#include "UFileFailure.h"
#include "WholeFile.h"

#include "SmallDisk.h"
#include "TestSupport.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QSaveFile>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace {

QString SystemWords(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

QStringList FolderEntries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// The failure a writer reported: its file and its reason.
struct TTold {
    QString File;
    QString Reason;
    int SystemError;
    bool operator==(const TTold&) const = default;
};

void PrintTo(const TTold& t, std::ostream* os)
{
    *os << t.File.toStdString() << " (" << t.Reason.toStdString() << ", errno " << t.SystemError << ")";
}

TTold Told(const TWriteFailure& failure)
{
    const TSaveFailure save = SaveFailureOf(failure);
    return {save.File, save.Reason, failure.SystemError};
}

TTold Told(const QString& file, int error)
{
    return {file, SystemWords(error), error};
}

// The routines that put a whole file in place, each writing bytes to target
// (the copy from a file of those bytes elsewhere).
struct TPutCase {
    const char* What;
    bool (*Put)(const QString& target, const QByteArray& bytes, const QString& scratch, TWriteFailure& failure);
};

const TPutCase PutCases[] = {
    {"written whole",
     [](const QString& target, const QByteArray& bytes, const QString&, TWriteFailure& failure) {
         return WriteWholeFile(target, bytes, failure);
     }},
    {"copied",
     [](const QString& target, const QByteArray& bytes, const QString& scratch, TWriteFailure& failure) {
         const QString source = scratch + QStringLiteral("/source");
         PutFileBytes(source, bytes);
         return CopyWholeFile(source, target, &failure);
     }},
    {"put in place from a work folder",
     [](const QString& target, const QByteArray& bytes, const QString& scratch, TWriteFailure& failure) {
         const QString finished = scratch + QStringLiteral("/finished");
         PutFileBytes(finished, bytes);
         const bool put = PutFileInPlace(finished, target, &failure);
         QFile::remove(finished);
         return put;
     }},
};

// A disk with 200 KiB left: a write of more is told as a full disk, for a
// new file and over an existing one; a write of less goes through. A disk
// with nothing left is full whatever the file. The old file stays, and
// nothing is left beside it.
TEST(UFileFailure, AFullDiskIsToldAsSuchWhateverTheSizeOfTheFile)
{
    for (const TPutCase& put : PutCases) {
        SCOPED_TRACE(put.What);
        QTemporaryDir dir;
        QTemporaryDir scratch;
        ASSERT_TRUE(dir.isValid() && scratch.isValid());
        TSmallDisk disk(dir.path(), 1024);
        if (!disk.Active())
            GTEST_SKIP() << "no small disk here: " << disk.Refusal().toStdString();
        const QString kept = dir.filePath(QStringLiteral("kept.mp3"));
        const QByteArray old(5000, 'k');
        PutFileBytes(kept, old);
        const QString fresh = dir.filePath(QStringLiteral("新 文件.mp3"));
        ASSERT_TRUE(disk.LeaveFree(200 * 1024));
        const QStringList before = FolderEntries(dir.path());
        for (const QString& target : {fresh, kept}) {
            TWriteFailure failure;
            EXPECT_FALSE(put.Put(target, QByteArray(300 * 1000, 'n'), scratch.path(), failure));
            EXPECT_EQ(Told(failure), Told(target, ENOSPC));
            EXPECT_EQ(failure.Error, QFileDevice::ResourceError);
            EXPECT_EQ(FolderEntries(dir.path()), before);
        }
        EXPECT_TRUE(FileBytes(kept) == old);

        TWriteFailure failure;
        EXPECT_TRUE(put.Put(fresh, QByteArray(100 * 1000, 'n'), scratch.path(), failure));
        EXPECT_EQ(Told(failure), (TTold{QString(), QString(), 0}));
        ASSERT_TRUE(QFile::remove(fresh));

        ASSERT_TRUE(disk.LeaveFree(0));
        EXPECT_FALSE(put.Put(kept, QByteArray(10, 'n'), scratch.path(), failure));
        EXPECT_EQ(Told(failure), Told(kept, ENOSPC));
        EXPECT_TRUE(FileBytes(kept) == old);
        EXPECT_FALSE(QFile::exists(fresh));
    }
}

// A disk mounted read-only (root may write anywhere else): its files cannot
// be replaced, no file or folder made on it; a file there can still be
// copied elsewhere.
TEST(UFileFailure, AReadOnlyDiskIsToldAsSuch)
{
    QTemporaryDir dir;
    QTemporaryDir scratch;
    ASSERT_TRUE(dir.isValid() && scratch.isValid());
    TSmallDisk disk(dir.path(), 512);
    if (!disk.Active())
        GTEST_SKIP() << "no small disk here: " << disk.Refusal().toStdString();
    const QString kept = dir.filePath(QStringLiteral("kept.pibo"));
    PutFileBytes(kept, "package");
    ASSERT_TRUE(disk.MakeReadOnly());
    for (const TPutCase& put : PutCases) {
        SCOPED_TRACE(put.What);
        for (const QString& target : {kept, dir.filePath(QStringLiteral("new.mp3"))}) {
            TWriteFailure failure;
            EXPECT_FALSE(put.Put(target, "new", scratch.path(), failure));
            EXPECT_EQ(Told(failure), Told(target, EROFS));
        }
    }
    TWriteFailure failure;
    EXPECT_FALSE(MakeFolder(dir.filePath(QStringLiteral("lesson/clips")), &failure));
    EXPECT_EQ(Told(failure), Told(dir.filePath(QStringLiteral("lesson")), EROFS));
    EXPECT_TRUE(CopyWholeFile(kept, scratch.filePath(QStringLiteral("copy.pibo")), &failure));
    EXPECT_EQ(FileBytes(scratch.filePath(QStringLiteral("copy.pibo"))), QByteArray("package"));
    EXPECT_EQ(FolderEntries(dir.path()), QStringList{QStringLiteral("kept.pibo")});
}

// A read-only file is refused alike by every writer, and by a save through
// QSaveFile put in place by CommitWholeFile (the text editor's): a file no
// one may write, or that its owner (this process, root here too) may not;
// so is a link to one. Each says "Permission denied", keeps the file as it
// was and leaves nothing beside it. A file its owner may write is replaced
// and keeps its mode.
TEST(UFileFailure, AReadOnlyFileIsRefusedByEveryWriter)
{
    QTemporaryDir dir;
    QTemporaryDir scratch;
    ASSERT_TRUE(dir.isValid() && scratch.isValid());
    std::vector<TPutCase> writers(std::begin(PutCases), std::end(PutCases));
    writers.push_back({"saved through QSaveFile",
                       [](const QString& target, const QByteArray& bytes, const QString&, TWriteFailure& failure) {
                           QSaveFile file(target);
                           if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
                               failure = {file.error(), EACCES, SystemWords(EACCES), target};
                               return false;
                           }
                           return CommitWholeFile(file, &failure);
                       }});
    const QString target = dir.filePath(QStringLiteral("kept.pibo"));
    const QString link = dir.filePath(QStringLiteral("link.pibo"));
    const auto modeOf = [](const QString& path) {
        struct stat st {};
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : mode_t(-1);
    };
    const struct {
        mode_t Mode;
        bool Refused;
    } modes[] = {{0444, true}, {0555, true}, {0400, true}, {0464, true}, {0644, false}, {0200, false}};
    for (const TPutCase& put : writers) {
        for (const auto& m : modes) {
            for (const bool throughLink : {false, true}) {
                SCOPED_TRACE(std::string(put.What) + ", mode 0" + QString::number(m.Mode, 8).toStdString() +
                             (throughLink ? ", through a link" : ""));
                PutFileBytes(target, "old");
                ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), m.Mode), 0);
                if (throughLink) {
                    ASSERT_EQ(::symlink("kept.pibo", QFile::encodeName(link).constData()), 0);
                }
                const QStringList before = FolderEntries(dir.path());
                const QString written = throughLink ? link : target;
                TWriteFailure failure;
                EXPECT_EQ(put.Put(written, "new", scratch.path(), failure), !m.Refused);
                if (m.Refused) {
                    EXPECT_EQ(Told(failure), Told(written, EACCES));
                }
                ::chmod(QFile::encodeName(target).constData(), m.Mode | 0600);
                EXPECT_EQ(FileBytes(target), m.Refused ? QByteArray("old") : QByteArray("new"));
                ::chmod(QFile::encodeName(target).constData(), m.Mode);
                EXPECT_EQ(modeOf(target), m.Mode);
                EXPECT_EQ(FolderEntries(dir.path()), before);
                EXPECT_EQ(QFileInfo(link).isSymLink(), throughLink);
                QFile::remove(link);
                QFile::remove(target);
                QFile::remove(scratch.filePath(QStringLiteral("source")));
                QFile::remove(scratch.filePath(QStringLiteral("finished")));
            }
        }
    }
}

// Places that are not there or cannot hold the file, and sources that
// cannot be read: each failure names the file it met (the source when that
// was the one) and the system's reason. Nothing is made on the way.
TEST(UFileFailure, PlacesThatCannotHoldTheFileAndSourcesThatCannotBeRead)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("a file"));
    PutFileBytes(file, "x");
    const QString folder = dir.filePath(QStringLiteral("a folder"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString pipe = dir.filePath(QStringLiteral("a pipe"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const QStringList before = FolderEntries(dir.path());

    const QString gone = dir.filePath(QStringLiteral("gone/x.mp3"));
    const QString underFile = file + QStringLiteral("/x.mp3");
    const struct {
        const char* What;
        QString Target;
        TTold Expected;
    } places[] = {
        {"a folder that is not there", gone, Told(gone, ENOENT)},
        {"a folder that is a file", underFile, Told(underFile, ENOTDIR)},
        {"a name that is a folder", folder, Told(folder, EISDIR)},
    };
    for (const TPutCase& put : PutCases) {
        for (const auto& c : places) {
            SCOPED_TRACE(std::string(put.What) + ", " + c.What);
            TWriteFailure failure;
            EXPECT_FALSE(put.Put(c.Target, "new", dir.path(), failure));
            EXPECT_EQ(Told(failure), c.Expected);
            // The failure is the last of this thread's writes.
            EXPECT_EQ(Told(LastWriteFailure()), c.Expected);
            QFile::remove(dir.filePath(QStringLiteral("source")));
            QFile::remove(dir.filePath(QStringLiteral("finished")));
        }
    }

    const QString missing = dir.filePath(QStringLiteral("none.wav"));
    const struct {
        const char* What;
        QString Source;
        TTold Expected;
    } sources[] = {
        {"a file that is not there", missing, Told(missing, ENOENT)},
        {"a folder", folder, Told(folder, EISDIR)},
        // Refused at once, without waiting for a writer that never comes.
        {"a named pipe", pipe, Told(pipe, EINVAL)},
    };
    for (const auto& c : sources) {
        SCOPED_TRACE(c.What);
        TWriteFailure failure;
        EXPECT_FALSE(CopyWholeFile(c.Source, dir.filePath(QStringLiteral("copy")), &failure));
        EXPECT_EQ(Told(failure), c.Expected);
    }
    EXPECT_EQ(FolderEntries(dir.path()), before);

    TWriteFailure failure;
    EXPECT_FALSE(MakeFolder(file + QStringLiteral("/sub/deeper"), &failure));
    EXPECT_EQ(Told(failure), Told(file, ENOTDIR));
    const QString made = dir.filePath(QStringLiteral("new/sub"));
    EXPECT_TRUE(MakeFolder(made, &failure));
    EXPECT_TRUE(QFileInfo(made).isDir());
}

// Each write starts with no failure: after a failed one, a write that
// succeeds leaves none to be read, and the next failure is its own.
TEST(UFileFailure, EachWriteStartsWithNoFailure)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString good = dir.filePath(QStringLiteral("good.txt"));
    const QString gone = dir.filePath(QStringLiteral("gone/x.txt"));
    const QString file = dir.filePath(QStringLiteral("a file"));
    PutFileBytes(file, "x");
    const QString underFile = file + QStringLiteral("/x.txt");

    EXPECT_FALSE(WriteWholeFile(gone, "a"));
    EXPECT_EQ(Told(LastWriteFailure()), Told(gone, ENOENT));
    EXPECT_TRUE(WriteWholeFile(good, "a"));
    EXPECT_EQ(Told(LastWriteFailure()), (TTold{QString(), QString(), 0}));

    EXPECT_FALSE(CopyWholeFile(good, gone));
    EXPECT_EQ(Told(LastWriteFailure()), Told(gone, ENOENT));
    EXPECT_TRUE(CopyWholeFile(good, dir.filePath(QStringLiteral("copy.txt"))));
    EXPECT_EQ(LastWriteFailure().SystemError, 0);

    EXPECT_FALSE(WriteWholeFile(underFile, "a"));
    EXPECT_EQ(Told(LastWriteFailure()), Told(underFile, ENOTDIR));
    TWriteFailure failure = SystemFailure(QFileDevice::WriteError, ENOSPC, good);
    EXPECT_TRUE(ForceFolderToDisk(dir.path(), &failure));
    EXPECT_EQ(Told(failure), (TTold{QString(), QString(), 0}));
    EXPECT_EQ(LastWriteFailure().SystemError, 0);
}

TEST(UFileFailure, TheTextOfAFailedSave)
{
    EXPECT_EQ(SaveFailureText(QStringLiteral("导出MP3文件失败！"), QStringLiteral("/a/b.mp3"), SystemWords(ENOSPC)),
              QStringLiteral("导出MP3文件失败！\n/a/b.mp3（") + SystemWords(ENOSPC) + QStringLiteral("）"));
    EXPECT_EQ(SaveFailureText(QStringLiteral("保存录音文件失败！"), {QStringLiteral("/a/b.mp3"), QString()}),
              QStringLiteral("保存录音文件失败！\n/a/b.mp3（原因不明）"));
    // One wording for one error, whoever reports it.
    for (const int error : {ENOSPC, EDQUOT, EROFS, EACCES, ENOENT, EIO}) {
        SCOPED_TRACE(error);
        EXPECT_EQ(SystemErrorText(error), SystemWords(error));
        EXPECT_EQ(SystemFailure(QFileDevice::WriteError, error, QString()).Text, SystemWords(error));
        EXPECT_EQ(SystemFailure(QFileDevice::WriteError, error, QString()).Error,
                  error == ENOSPC || error == EDQUOT ? QFileDevice::ResourceError : QFileDevice::WriteError);
    }
}

// What a copy killed part-way leaves beside its target goes; files of other
// names beside it stay.
TEST(WholeFileParts, ACopyKilledPartWayLeavesNothingOnceItsPartsAreRemoved)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString target = dir.filePath(QStringLiteral("课.mp3"));
    const QStringList parts{QStringLiteral(".课.mp3.a1B2c3"), QStringLiteral(".课.mp3.XXXXXX")};
    const QStringList others{QStringLiteral("课.mp3"), QStringLiteral(".课.mp3.part"), QStringLiteral(".课.mp3.a1B2c3d"),
                             QStringLiteral(".别.mp3.a1B2c3"), QStringLiteral("课.mp3.a1B2c3")};
    for (const QString& name : parts + others) {
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    RemoveLeftOverParts(target);
    QStringList left = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
    QStringList expected = others;
    left.sort();
    expected.sort();
    EXPECT_EQ(left, expected);
    // A copy after it leaves no part of its own.
    const QString source = dir.filePath(QStringLiteral("source.mp3"));
    ASSERT_TRUE(WriteWholeFile(source, QByteArray("sound")));
    ASSERT_TRUE(CopyWholeFile(source, target));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), expected.size() + 1);
}

// A lesson's name is taken as written: wildcard characters in it take
// neither other lessons' parts nor miss its own.
TEST(WholeFileParts, ANameWithWildcardCharactersTakesOnlyItsOwnParts)
{
    struct Case {
        QString Target;
        QStringList Others;  // what a wildcard of the target's name would also take
    };
    const Case cases[] = {
        {QStringLiteral("课*.mp3"), {QStringLiteral(".课一.mp3.a1B2c3"), QStringLiteral(".课.mp3.a1B2c3")}},
        {QStringLiteral("课?.mp3"), {QStringLiteral(".课一.mp3.a1B2c3"), QStringLiteral(".课x.mp3.Zz09aa")}},
        {QStringLiteral("[ab].mp3"), {QStringLiteral(".a.mp3.a1B2c3"), QStringLiteral(".b.mp3.a1B2c3")}},
        {QStringLiteral("[a.mp3"), {QStringLiteral(".a.mp3.a1B2c3")}},
        {QStringLiteral("*"), {QStringLiteral(".课.mp3.a1B2c3"), QStringLiteral(".x.a1B2c3")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Target.toStdString());
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QStringList own{u'.' + c.Target + QStringLiteral(".a1B2c3"), u'.' + c.Target + QStringLiteral(".Q9w8E7")};
        const QStringList kept = c.Others + QStringList{c.Target, u'.' + c.Target + QStringLiteral(".a1B2c")};
        for (const QString& name : own + kept) {
            QFile file(dir.filePath(name));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << name.toStdString();
        }
        RemoveLeftOverParts(dir.filePath(c.Target));
        QStringList left = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
        QStringList expected = kept;
        left.sort();
        expected.sort();
        EXPECT_EQ(left, expected);
    }
}

}  // namespace
