/*
 * Checks how TIniFile looks up values and how it rewrites a file on disk. Each test works in its
 * own QTemporaryDir, which is deleted with its contents at the end. Files are prepared and
 * compared as raw bytes, outside TIniFile, so line ends, encoding and untouched lines count too.
 * Failed writes must return false and leave the disk as it was.
 */
#include "IniFile.h"

#include "AnsiText.h"
#include "TestSupport.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

namespace {
// Reads in binary mode, so "\r\n" reaches the comparison unchanged.
QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

// Replaces any earlier content. The file is closed on return, so the bytes are on hand before a
// TIniFile opens the path.
void WriteAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
}
}  // namespace

TEST(IniFile, ReadsKeysWithoutRegardToCase)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Update.ini"));
    // Version also stands in [Other], ahead of the wanted section, so a search that ignored
    // sections would give 9. The spaces around "=" must not become part of the value.
    WriteAll(path, "; comment\r\n[Other]\r\nVersion=9\r\n\r\n[Update]\r\nVersion = 1.2.0\r\nExe=pibozunexc\r\nCount=12\r\n");
    const TIniFile ini(path);
    EXPECT_EQ(ini.ReadString(QStringLiteral("update"), QStringLiteral("VERSION"), QString()), QStringLiteral("1.2.0"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("Update"), QStringLiteral("Http"), QStringLiteral("none")),
              QStringLiteral("none"));
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("Update"), QStringLiteral("Count"), 0), 12);
    // The key exists but its text is no number, so the default comes back.
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("Update"), QStringLiteral("Exe"), -1), -1);
    EXPECT_TRUE(ini.SectionExists(QStringLiteral("OTHER")));
    // Version exists in two other sections, which must not count for a missing one.
    EXPECT_FALSE(ini.ValueExists(QStringLiteral("Missing"), QStringLiteral("Version")));
}

TEST(IniFile, MissingFileReadsDefaultsAndIsMadeByTheFirstWrite)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("new.ini"));
    TIniFile ini(path);
    EXPECT_EQ(ini.ReadString(QStringLiteral("Update"), QStringLiteral("Version"), QString()), QString());
    ASSERT_TRUE(ini.WriteString(QStringLiteral("Update"), QStringLiteral("Version"), QStringLiteral("2.0")));
    EXPECT_EQ(ReadAll(path), QByteArray("[Update]\r\nVersion=2.0\r\n"));
}

TEST(IniFile, WritesKeepEveryOtherLine)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Update.ini"));
    WriteAll(path, "; keep me\r\n[Update]\r\nVersion=1.0\r\nExe=pibozunexc\r\n\r\n[Tail]\r\nA=1\r\n");
    TIniFile ini(path);
    ASSERT_TRUE(ini.WriteString(QStringLiteral("Update"), QStringLiteral("Version"), QStringLiteral("1.1")));
    ASSERT_TRUE(ini.WriteString(QStringLiteral("Update"), QStringLiteral("RemoteVersion"), QStringLiteral("1.1")));
    ASSERT_TRUE(ini.WriteString(QStringLiteral("New"), QStringLiteral("Name"), QStringLiteral("中文")));
    // The changed value stays on its line. The new key goes after the section's last key, before
    // the blank line that parts it from [Tail]. The new section goes to the end after a blank line
    // of its own, its value in the ANSI encoding.
    EXPECT_EQ(ReadAll(path), QByteArray("; keep me\r\n[Update]\r\nVersion=1.1\r\nExe=pibozunexc\r\nRemoteVersion=1.1\r\n"
                                        "\r\n[Tail]\r\nA=1\r\n\r\n[New]\r\nName=") +
                                 StringToAnsi(QStringLiteral("中文")) + "\r\n");
    EXPECT_EQ(ini.ReadString(QStringLiteral("New"), QStringLiteral("Name"), QString()), QStringLiteral("中文"));
}

TEST(IniFile, FailedWriteReportsFalseAndLeavesTheFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("no/such/folder/Update.ini"));
    // Constructing on a path without a folder is allowed; only the write reports the failure.
    TIniFile ini(path);
    EXPECT_FALSE(ini.WriteString(QStringLiteral("Update"), QStringLiteral("Version"), QStringLiteral("1")));
    EXPECT_FALSE(QFileInfo::exists(path));
}

// A disk that fills up while the file is written again: the write reports
// false and the file stays as it was, with nothing beside it.
TEST(IniFile, AWriteThatMeetsAFullDiskLeavesTheFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Update.ini"));
    const QByteArray before("[Update]\r\nVersion=1.0\r\nExe=pibozunexc\r\nHttp=http://127.0.0.1/pibo\r\n");
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(before), before.size());
    }
    TIniFile ini(path);
    {
        // The file has 67 bytes, so the limit is 33. The new version is as long as the old one, so
        // the rewrite cannot fit. The limit lasts until this block ends.
        const TFileSizeLimit full(before.size() / 2);
        ASSERT_TRUE(full.Ok());
        EXPECT_FALSE(ini.WriteString(QStringLiteral("Update"), QStringLiteral("Version"), QStringLiteral("2.0")));
    }
    EXPECT_EQ(ReadAll(path), before);
    // Hidden files are listed as well, so a leftover temporary file would show up.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("Update.ini")});
    // With the limit gone, the same object must write again, and the failed attempt must not have
    // lost the other keys.
    ASSERT_TRUE(ini.WriteString(QStringLiteral("Update"), QStringLiteral("Version"), QStringLiteral("2.0")));
    EXPECT_EQ(ini.ReadString(QStringLiteral("Update"), QStringLiteral("Version"), QString()), QStringLiteral("2.0"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("Update"), QStringLiteral("Exe"), QString()), QStringLiteral("pibozunexc"));
}
