// Why a save failed, on disks a user meets: a small tmpfs filled up, one
// mounted read-only, folders that are missing or are files.

#include "UFileFailure.h"

#include "SmallDisk.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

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

void WriteTrialFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// A disk with 200 KiB left: a write that needs more is told as a full disk,
// also with far more free than a small trial write would take; one that
// needs less, or an unknown amount, finds nothing wrong. A disk with nothing
// left is full whatever the file. Nothing is left behind by the trials.
TEST(UFileFailure, AFullDiskIsToldAsSuchWhateverTheSizeOfTheFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    TSmallDisk disk(dir.path(), 1024);
    if (!disk.Active())
        GTEST_SKIP() << "no small disk here: " << disk.Refusal().toStdString();
    const QString kept = dir.filePath(QStringLiteral("kept.mp3"));
    WriteTrialFile(kept, QByteArray(5000, 'k'));
    ASSERT_TRUE(disk.LeaveFree(200 * 1024));
    const QStringList before = FolderEntries(dir.path());
    const QString fresh = dir.filePath(QStringLiteral("新 文件.mp3"));

    const struct {
        const char* What;
        QString Path;
        qint64 Needed;
        QString Reason;
    } cases[] = {
        {"a new file needing 300 KB", fresh, 300 * 1000, SystemWords(ENOSPC)},
        {"an existing file needing 300 KB", kept, 300 * 1000, SystemWords(ENOSPC)},
        {"a new file needing 100 KB", fresh, 100 * 1000, QString()},
        {"a new file of a size not known", fresh, 0, QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        EXPECT_EQ(FileFailureReason(c.Path, true, c.Needed), c.Reason);
        EXPECT_EQ(FolderEntries(dir.path()), before);
    }

    ASSERT_TRUE(disk.LeaveFree(0));
    EXPECT_EQ(FileFailureReason(fresh, true), SystemWords(ENOSPC));
    EXPECT_EQ(FileFailureReason(kept, true, 10), SystemWords(ENOSPC));
    EXPECT_FALSE(QFile::exists(fresh));
    QFile file(kept);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray(5000, 'k'));
}

// A disk mounted read-only (root may write anywhere else): its files and
// its folder cannot be written, a folder cannot be made on it; a file there
// can still be read.
TEST(UFileFailure, AReadOnlyDiskIsToldAsSuch)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    TSmallDisk disk(dir.path(), 512);
    if (!disk.Active())
        GTEST_SKIP() << "no small disk here: " << disk.Refusal().toStdString();
    const QString kept = dir.filePath(QStringLiteral("kept.pibo"));
    WriteTrialFile(kept, "package");
    ASSERT_TRUE(disk.MakeReadOnly());
    const QString readOnly = SystemWords(EROFS);
    EXPECT_EQ(FileFailureReason(kept, true, 100), readOnly);
    EXPECT_EQ(FileFailureReason(dir.filePath(QStringLiteral("new.mp3")), true), readOnly);
    EXPECT_EQ(FolderFailureReason(dir.filePath(QStringLiteral("lesson/clips"))), readOnly);
    EXPECT_EQ(FileFailureReason(kept, false), QString());
    EXPECT_EQ(FolderEntries(dir.path()), QStringList{QStringLiteral("kept.pibo")});
}

// Places that are not there or not folders, and a failure the caller knows
// the cause of.
TEST(UFileFailure, PlacesThatCannotHoldTheFileAndKnownCauses)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("a file"));
    WriteTrialFile(file, "x");
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("a folder"))));
    const QString pipe = dir.filePath(QStringLiteral("a pipe"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const struct {
        const char* What;
        QString Path;
        bool ForWrite;
        int Error;
        QString Reason;
    } cases[] = {
        {"a folder that is not there", dir.filePath(QStringLiteral("gone/x.mp3")), true, 0, SystemWords(ENOENT)},
        {"a folder that is a file", file + QStringLiteral("/x.mp3"), true, 0, SystemWords(ENOTDIR)},
        {"a name that is a folder", dir.filePath(QStringLiteral("a folder")), true, 0, SystemWords(EISDIR)},
        {"a file that is not there, read", dir.filePath(QStringLiteral("none.wav")), false, 0, SystemWords(ENOENT)},
        {"a file that is there, read", file, false, 0, QString()},
        {"a cause the caller knows", file, true, ENOSPC, SystemWords(ENOSPC)},
        // Asked without waiting for a reader that never comes.
        {"a named pipe no program reads", pipe, true, 0, SystemWords(ENXIO)},
        {"a named pipe, read", pipe, false, 0, QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        EXPECT_EQ(FileFailureReason(c.Path, c.ForWrite, 0, c.Error), c.Reason);
    }
    EXPECT_EQ(FolderEntries(dir.path()),
              (QStringList{QStringLiteral("a file"), QStringLiteral("a folder"), QStringLiteral("a pipe")}));

    EXPECT_EQ(FolderFailureReason(file + QStringLiteral("/sub")), SystemWords(ENOTDIR));
    const QString made = dir.filePath(QStringLiteral("new/sub"));
    EXPECT_EQ(FolderFailureReason(made), QString());
    EXPECT_TRUE(QFileInfo(made).isDir());

    EXPECT_EQ(SaveFailureText(QStringLiteral("导出MP3文件失败！"), QStringLiteral("/a/b.mp3"), SystemWords(ENOSPC)),
              QStringLiteral("导出MP3文件失败！\n/a/b.mp3（") + SystemWords(ENOSPC) + QStringLiteral("）"));
    EXPECT_EQ(SaveFailureText(QStringLiteral("保存录音文件失败！"), {QStringLiteral("/a/b.mp3"), QString()}),
              QStringLiteral("保存录音文件失败！\n/a/b.mp3（原因不明）"));
}

}  // namespace
