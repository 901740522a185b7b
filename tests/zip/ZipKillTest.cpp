// A rewrite of an archive killed at any moment (a child process that ends at
// a chosen entry, or is killed at a random time) leaves the old archive or
// the complete new one, nothing in the system's temporary folder, and beside
// the archive only what the next write of it removes. A rewrite that still
// runs keeps its file from a second writer of the same archive.

#include "ArcZip.h"

#include "ZipTestSupport.h"

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QProcessEnvironment>

#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <random>
#include <thread>

// Readable QString values in failure messages.
void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace {

constexpr int KillFileCount = 6;

class ZipKill : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        Root = Dir.path();
        for (const char* sub : {"/src", "/out", "/tmp", "/ref"})
            ASSERT_TRUE(QDir().mkpath(Root + QLatin1String(sub)));
        Archive = Root + QStringLiteral("/out/lesson.zip");
        for (int i = 0; i < KillFileCount; ++i)
            Files << Root + QStringLiteral("/src/part%1.txt").arg(i);
        WriteFiles(1);
        {
            TArcZip zip;
            zip.SetZipName(Archive);
            zip.FilesList() << Files;
            ASSERT_EQ(zip.Zip(), KillFileCount);
        }
        OldBytes = ReadAll(Archive);
        // The files change and are newer than their entries: the update
        // replaces every one of them.
        WriteFiles(2);
        for (const QString& f : std::as_const(Files)) {
            QFile file(f);
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime));
        }
        // What an uninterrupted rewrite makes of the old archive.
        const QString ref = Root + QStringLiteral("/ref/lesson.zip");
        WriteAll(ref, OldBytes);
        QProcess child;
        QElapsedTimer clock;
        Start(child, ref, 0, QStringLiteral("none"));
        clock.start();
        ASSERT_TRUE(child.waitForFinished(120000));
        RunMicroseconds = clock.nsecsElapsed() / 1000;
        ASSERT_EQ(child.exitStatus(), QProcess::NormalExit);
        ASSERT_EQ(child.exitCode(), 0);
        NewBytes = ReadAll(ref);
        ASSERT_FALSE(NewBytes.isEmpty());
        ASSERT_NE(NewBytes, OldBytes);
    }

    void WriteFiles(uint32_t version)
    {
        for (int i = 0; i < Files.size(); ++i)
            WriteAll(Files[i], RandomWords(1000000, version * 100 + static_cast<uint32_t>(i)));
    }

    // Starts the child on archive and waits until its rewrite begins.
    void Start(QProcess& child, const QString& archive, int entry, const QString& action)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TMPDIR"), Root + QStringLiteral("/tmp"));
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::SeparateChannels);
        QStringList args{archive, QString::number(entry), action};
        args << Files;
        child.start(QStringLiteral(PIBO_ZIP_KILL_CHILD), args);
        ASSERT_TRUE(child.waitForStarted());
        ASSERT_TRUE(WaitForLine(child, "go"));
    }

    static bool WaitForLine(QProcess& child, const QByteArray& line)
    {
        while (!child.canReadLine())
            if (!child.waitForReadyRead(120000))
                return false;
        return child.readLine().trimmed() == line;
    }

    // The archive is the old one or the complete new one, and the child
    // left nothing in the system's temporary folder.
    void ExpectOldOrNew(const char* what)
    {
        SCOPED_TRACE(what);
        const QByteArray now = ReadAll(Archive);
        EXPECT_TRUE(now == OldBytes || now == NewBytes) << now.size() << " bytes";
        EXPECT_EQ(ListTree(Root + QStringLiteral("/tmp")), QStringList());
        // Beside it at most the rewrite's own file.
        for (const QString& name : QDir(Root + QStringLiteral("/out")).entryList(QDir::Files | QDir::Hidden))
            EXPECT_TRUE(name == QLatin1String("lesson.zip") || name == QLatin1String(".lesson.zip.kpz")) << name.toStdString();
    }

    QStringList OutFiles() const
    {
        return QDir(Root + QStringLiteral("/out")).entryList(QDir::Files | QDir::Hidden | QDir::System);
    }

    QTemporaryDir Dir;
    QString Root;
    QString Archive;
    QStringList Files;
    QByteArray OldBytes;
    QByteArray NewBytes;
    qint64 RunMicroseconds = 0;
};

TEST_F(ZipKill, AKilledRewriteLeavesTheOldOrTheNewArchiveAndTheNextWriteClearsUp)
{
    // Ended after each entry written into the new archive.
    for (int entry = 1; entry <= KillFileCount; ++entry) {
        SCOPED_TRACE(entry);
        WriteAll(Archive, OldBytes);
        QProcess child;
        Start(child, Archive, entry, QStringLiteral("exit"));
        ASSERT_TRUE(child.waitForFinished(120000));
        EXPECT_EQ(child.exitCode(), 3);
        ExpectOldOrNew("ended at an entry");
        EXPECT_EQ(ReadAll(Archive), OldBytes);
    }

    // Killed at random moments of the rewrite (and a little after its end).
    const unsigned seed = std::random_device()();
    SCOPED_TRACE(testing::Message() << "seed " << seed << ", a whole rewrite " << RunMicroseconds << " us");
    std::mt19937 random(seed);
    std::uniform_int_distribution<qint64> delay(0, RunMicroseconds * 6 / 5);
    for (int kill = 0; kill < 20; ++kill) {
        WriteAll(Archive, OldBytes);
        QProcess child;
        Start(child, Archive, 0, QStringLiteral("none"));
        std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
        child.kill();
        ASSERT_TRUE(child.waitForFinished(120000));
        ExpectOldOrNew("killed");
    }

    // The next rewrite of the archive takes over what a killed one left.
    WriteAll(Archive, OldBytes);
    {
        QProcess child;
        Start(child, Archive, 2, QStringLiteral("exit"));
        ASSERT_TRUE(child.waitForFinished(120000));
        ASSERT_EQ(child.exitCode(), 3);
    }
    ASSERT_EQ(OutFiles(), (QStringList{".lesson.zip.kpz", "lesson.zip"}));
    {
        TArcZip zip;
        zip.SetZipName(Archive);
        zip.FilesList() << Files;
        EXPECT_EQ(zip.Zip(), KillFileCount);
    }
    EXPECT_EQ(ReadAll(Archive), NewBytes);
    EXPECT_EQ(OutFiles(), QStringList{"lesson.zip"});

    // So does a new archive of that name.
    WriteAll(Archive, OldBytes);
    {
        QProcess child;
        Start(child, Archive, 2, QStringLiteral("exit"));
        ASSERT_TRUE(child.waitForFinished(120000));
        ASSERT_EQ(child.exitCode(), 3);
    }
    ASSERT_TRUE(QFile::remove(Archive));
    {
        TArcZip zip;
        zip.SetZipName(Archive);
        zip.FilesList() << Files.first();
        EXPECT_EQ(zip.Zip(), 1);
    }
    EXPECT_EQ(OutFiles(), QStringList{"lesson.zip"});
    EXPECT_EQ(ListTree(Root + QStringLiteral("/tmp")), QStringList());
}

TEST_F(ZipKill, ARewriteThatGoesOnKeepsItsFileFromASecondWriter)
{
    WriteAll(Archive, OldBytes);
    QProcess child;
    Start(child, Archive, 2, QStringLiteral("wait"));
    ASSERT_TRUE(WaitForLine(child, "waiting"));
    const QString beside = Root + QStringLiteral("/out/.lesson.zip.kpz");
    const qint64 written = QFileInfo(beside).size();
    ASSERT_GT(written, 0);

    // Another writer adds a file meanwhile, through a file of its own.
    const QString extra = Root + QStringLiteral("/src/extra.txt");
    WriteAll(extra, RandomWords(1000, 7));
    {
        TArcZip zip;
        zip.SetZipName(Archive);
        zip.FilesList() << extra;
        EXPECT_EQ(zip.Zip(), 1);
        EXPECT_EQ(zip.Count(), KillFileCount + 1);
    }
    EXPECT_EQ(OutFiles(), (QStringList{".lesson.zip.kpz", "lesson.zip"}));
    EXPECT_EQ(QFileInfo(beside).size(), written);

    // The first writer goes on from where it stood and puts its archive in
    // place last.
    child.write("\n");
    ASSERT_TRUE(child.waitForFinished(120000));
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0);
    EXPECT_EQ(ReadAll(Archive), NewBytes);
    EXPECT_EQ(OutFiles(), QStringList{"lesson.zip"});
}

}  // namespace
