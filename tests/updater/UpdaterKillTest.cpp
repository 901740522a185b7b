// An update killed while it puts the new program files in place (a child
// process that ends at each step of the replace, or is killed at random
// moments, also while it undoes a failed one) leaves after the launcher's
// next start either the whole old program with the old version in
// Update.ini, or the whole new program with the new version, and empty work
// folders.

#include "UUpdateJournal.h"
#include "pibozun.h"

#include "IniFile.h"
#include "TestSupport.h"
#include "UCommonFun.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QProcessEnvironment>

#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <thread>
#include <vector>

namespace UpdaterKill {

QByteArray Contents(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArrayLiteral("<missing>");
    return file.readAll();
}

void Put(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// One program file of the update: its name in the update folder, where it
// goes, what the old version has there (empty: nothing) and the new one.
struct TProgramFile {
    const char* Name;
    const char* Target;
    QByteArray Old;
    QByteArray New;
};

constexpr QFile::Permissions ProgramMode =
    QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup;

class UpdaterKillTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        AdoptDetachedPrograms();
        QByteArray big;
        for (int i = 0; i < 200000; ++i)
            big.append(static_cast<char>((i * 31 + 7) & 0xFF));
        Files = {
            {"a.txt", "a.txt", "old a\n", "new a, version 2\n"},
            {"b.dat", "data/b.dat", big, big + "2"},
            {"prog", "bin/prog", "#!/bin/sh\necho old\n", "#!/bin/sh\necho new\n"},
            {"c.txt", "c.txt", {}, "a file the old version did not have\n"},
            {"d.dat", "data/d.dat", {}, big.left(5000)},
        };
    }

    void TearDown() override { WaitForChildPrograms(); }

    QString Target(const TProgramFile& f) const { return Folder.File(QString::fromLatin1(f.Target)); }

    // The old program, Update.ini of version 1.0 (an update server that
    // cannot be reached: the launcher only recovers and starts the main
    // program), and an update to 2.0 downloaded into the update folder.
    void Arrange()
    {
        const QString main = Folder.File(QStringLiteral("fakemain"));
        Put(main, "#!/bin/sh\n");
        QFile::setPermissions(main, ProgramMode);
        Put(Folder.File(QStringLiteral("Update.ini")),
            "[Update]\r\nVersion=1.0\r\nRemoteVersion=1.0\r\nUpdate=update\r\nExe=fakemain\r\n"
            "Http=http://127.0.0.1:1/pibo\r\n");
        QFile::remove(ReplaceJournalPath());
        ClearFolder(Folder.File(QStringLiteral("update")));
        ClearFolder(Folder.File(QStringLiteral("update/backup")));
        QString list = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Root>\n  <Version Value=\"2.0\"/>\n"
                                      "  <UpdateSign Value=\"1\"/>\n  <FileList Count=\"%1\">\n")
                           .arg(Files.size());
        for (const TProgramFile& f : Files) {
            QFile::remove(Target(f));
            if (!f.Old.isEmpty()) {
                Put(Target(f), f.Old);
                if (QLatin1String(f.Name) == QLatin1String("prog"))
                    QFile::setPermissions(Target(f), ProgramMode);
            }
            Put(Folder.File(QStringLiteral("update/") + QLatin1String(f.Name)), f.New);
            list += QStringLiteral("    <File Name=\"%1\" Http=\"http://127.0.0.1:1/files/\" ReplaceDes=\"%2\"/>\n")
                        .arg(QLatin1String(f.Name), QLatin1String(f.Target));
        }
        list += QStringLiteral("  </FileList>\n</Root>\n");
        Put(Folder.File(QStringLiteral("update/update.xml")), list.toUtf8());
    }

    QString Version() const
    {
        return TIniFile(Folder.File(QStringLiteral("Update.ini")))
            .ReadString(QStringLiteral("Update"), QStringLiteral("Version"), QStringLiteral("<none>"));
    }

    void StartChild(QProcess& child, const QStringList& args) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PIBO_PROGRAM_FOLDER"), Folder.Path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QStringLiteral(PIBO_UPDATE_REPLACE_CHILD), args);
        ASSERT_TRUE(child.waitForStarted());
        while (!child.canReadLine())
            ASSERT_TRUE(child.waitForReadyRead(120000)) << "the child ended with " << child.exitCode();
        ASSERT_EQ(child.readLine().trimmed(), QByteArray("go"));
    }

    // Runs the child to its end; its exit code.
    int RunChild(const QStringList& args) const
    {
        QProcess child;
        StartChild(child, args);
        EXPECT_TRUE(child.waitForFinished(120000));
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
        return child.exitCode();
    }

    enum class TState { Old, New };

    // After the launcher's start: every program file of one version, and
    // the version Update.ini names is that one; nothing left of the update.
    TState ExpectWhole()
    {
        const bool isNew = Version() == QLatin1String("2.0");
        EXPECT_TRUE(isNew || Version() == QLatin1String("1.0")) << Version().toStdString();
        for (const TProgramFile& f : Files) {
            SCOPED_TRACE(f.Target);
            const QByteArray expected = isNew ? f.New : (f.Old.isEmpty() ? QByteArrayLiteral("<missing>") : f.Old);
            EXPECT_TRUE(Contents(Target(f)) == expected) << (isNew ? "new" : "old") << " version";
        }
        const QString prog = Folder.File(QStringLiteral("bin/prog"));
        EXPECT_EQ(QFile::permissions(prog) & (QFile::ExeOwner | QFile::ExeGroup), QFile::ExeOwner | QFile::ExeGroup);
        EXPECT_FALSE(QFileInfo::exists(ReplaceJournalPath()));
        EXPECT_EQ(QDir(Folder.File(QStringLiteral("update"))).entryList(QDir::Files | QDir::Hidden), QStringList());
        EXPECT_EQ(QDir(Folder.File(QStringLiteral("update/backup"))).entryList(QDir::Files | QDir::Hidden),
                  QStringList());
        return isNew ? TState::New : TState::Old;
    }

    TTestProgramFolder Folder;
    std::vector<TProgramFile> Files;
};

// Ended after each step of the replace: up to the moves forced to the disk
// the old program comes back; from the recorded version on, the new one stays.
TEST_F(UpdaterKillTest, EndedAtEachStepTheNextStartLeavesTheOldOrTheNewProgram)
{
    // journal, 3 backups, 5 installs, synced, version, done.
    constexpr int Steps = 12;
    for (int n = 1; n <= Steps + 1; ++n) {
        SCOPED_TRACE(n);
        Arrange();
        EXPECT_EQ(RunChild({QStringLiteral("install"), QStringLiteral("any@%1").arg(n)}), n <= Steps ? 3 : 0);
        RunPibozun();
        EXPECT_EQ(ExpectWhole(), n <= 10 ? TState::Old : TState::New);
    }
}

// A start that is itself killed while it puts the old files back is followed
// by another that finishes the work.
TEST_F(UpdaterKillTest, ARecoveryEndedOnTheWayIsFinishedByTheNextStart)
{
    // Ended after the third download was in place: three old files to put
    // back, two new ones to remove.
    for (int n = 1; n <= 6; ++n) {
        SCOPED_TRACE(n);
        Arrange();
        ASSERT_EQ(RunChild({QStringLiteral("install"), QStringLiteral("install@3")}), 3);
        EXPECT_EQ(RunChild({QStringLiteral("recover"), QStringLiteral("rollback@%1").arg(n)}), n <= 3 ? 3 : 0);
        RunPibozun();
        EXPECT_EQ(ExpectWhole(), TState::Old);
    }
}

TEST_F(UpdaterKillTest, KilledAtRandomMomentsTheNextStartLeavesTheOldOrTheNewProgram)
{
    Arrange();
    QElapsedTimer clock;
    QProcess whole;
    StartChild(whole, {QStringLiteral("install"), QStringLiteral("none")});
    clock.start();
    ASSERT_TRUE(whole.waitForFinished(120000));
    const qint64 wholeUs = clock.nsecsElapsed() / 1000;
    ASSERT_EQ(whole.exitCode(), 0);
    RunPibozun();
    ASSERT_EQ(ExpectWhole(), TState::New);

    const unsigned seed = std::random_device()();
    SCOPED_TRACE(testing::Message() << "seed " << seed << ", a whole replace " << wholeUs << " us");
    std::mt19937 random(seed);
    std::uniform_int_distribution<qint64> delay(0, wholeUs * 6 / 5);
    for (int kill = 0; kill < 20; ++kill) {
        SCOPED_TRACE(kill);
        Arrange();
        QProcess child;
        StartChild(child, {QStringLiteral("install"), QStringLiteral("none")});
        std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
        child.kill();
        ASSERT_TRUE(child.waitForFinished(120000));
        RunPibozun();
        ExpectWhole();
    }
}

// A journal the launcher cannot use leaves the backups and the program as
// they are, and no update runs; the main program still starts.
TEST_F(UpdaterKillTest, AJournalThatCannotBeReadTouchesNothing)
{
    Arrange();
    ASSERT_EQ(RunChild({QStringLiteral("install"), QStringLiteral("install@2")}), 3);
    Put(ReplaceJournalPath(), "{ not a journal");
    const QStringList backups = QDir(Folder.File(QStringLiteral("update/backup"))).entryList(QDir::Files);
    ASSERT_EQ(backups.size(), 3);
    RunPibozun();
    EXPECT_EQ(QDir(Folder.File(QStringLiteral("update/backup"))).entryList(QDir::Files), backups);
    EXPECT_TRUE(QFileInfo::exists(ReplaceJournalPath()));
    EXPECT_EQ(Version(), QStringLiteral("1.0"));
}

}  // namespace UpdaterKill
