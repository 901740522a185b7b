// Every writer of user data, run in a child process whose fsync and
// fdatasync the system refuses with ENOSPC (strace injects the refusal, as
// network, FUSE and thinly provisioned file systems report a full disk only
// when data is forced out): each reports the failure, leaves the old file
// whole, and leaves nothing beside it. The same writer run plainly replaces
// the file, so that the refusal alone makes the difference.

#include "Mp3Fixtures.h"
#include "TestSupport.h"
#include "ToolProcess.h"

#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QProcessEnvironment>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <ostream>
#include <string>

#include <sys/stat.h>

namespace {

struct TWriterCase {
    const char* Writer;
    const char* Target;  // in the work folder
    // The target holds an older file, which must stay as it was; else there
    // is none, and none may be left.
    bool HasOld;
    // The failure the writer reports names the system's reason.
    bool GivesReason;
};

// The WAV converter makes the program's own copies in temp/; it leaves no
// older WAV of the name that could pass for its result, and none is laid
// out here. The MP3 export tells its caller only true or false.
const TWriterCase WriterCases[] = {
    {"ini", "Settings.ini", true, true},
    {"subtitle", "lesson.plrc", true, true},
    {"text-editor", "notes.txt", true, true},
    {"mp3", "export.mp3", true, false},
    {"wav", "lesson.wav", false, true},
    {"wave-region", "clip.wav", true, true},
    {"zip-update", "archive.zip", true, true},
    {"zip-new", "new.zip", false, false},
    {"package", "Lesson.pibo", true, true},
    {"video-package", "Film.vpibo", true, true},
};

void PrintTo(const TWriterCase& c, std::ostream* os)
{
    *os << c.Writer;
}

// One case a writer, each in a program folder of its own.
class WriterSync : public ::testing::TestWithParam<TWriterCase> {};

// Every file and folder under folder (hidden ones too), by relative path.
QStringList Names(const QString& folder)
{
    QStringList names;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        names << QDir(folder).relativeFilePath(it.next());
    names.sort();
    return names;
}

std::string Listing(const QString& folder)
{
    return Names(folder).join(QStringLiteral(", ")).toStdString();
}

// The files the writers start from, and the older file at the target.
void LayOut(const QString& work, const TWriterCase& c)
{
    ASSERT_TRUE(QDir().mkpath(work));
    ASSERT_TRUE(QFile::copy(Mp3Fixtures::File(QStringLiteral("tone_mono22.wav")), work + QStringLiteral("source.wav")));
    ASSERT_TRUE(QFile::copy(Mp3Fixtures::File(QStringLiteral("cbr_stereo.mp3")), work + QStringLiteral("source.mp3")));
    PutFileBytes(work + QStringLiteral("lesson.plrc"), "00:00.50\r\nOld line.\r\n旧的。\r\n");
    PutFileBytes(work + QStringLiteral("film.srt"), "1\r\n00:00:00,500 --> 00:00:02,000\r\nHello.\r\n\r\n");
    PutFileBytes(work + QStringLiteral("film.avi"), QByteArray(300000, 'v'));
    PutFileBytes(work + QStringLiteral("added.txt"), "A file added to the archive.\n");
    // An archive another program wrote.
    int code = TToolProcess::Execute(
        QStringLiteral("python3"),
        {QStringLiteral("-c"),
         QStringLiteral("import sys, zipfile\n"
                        "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
                        "    z.writestr('old.txt', 'The old entry. ' * 400)\n"),
         work + QStringLiteral("archive.zip")});
    ASSERT_EQ(code, 0);
    const QString target = work + QString::fromUtf8(c.Target);
    if (!c.HasOld) {
        ASSERT_FALSE(QFileInfo::exists(target));
        return;
    }
    if (!QFileInfo::exists(target))
        PutFileBytes(target, QByteArray("The older file, which must stay whole. ").repeated(50));
}

QString Strace()
{
    return QStandardPaths::findExecutable(QStringLiteral("strace"));
}

// Runs the writer in a child; with refused, under strace, which answers
// every fsync and fdatasync of the child and its threads with ENOSPC. The
// child's exit code (-1 when it did not end normally) and its output.
int RunWriter(const TTestProgramFolder& program, const QStringList& childArgs, bool refused, QString& output)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PIBO_PROGRAM_FOLDER"), program.Path());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const QString program_ = QStringLiteral(PIBO_WRITER_SYNC_CHILD);
    if (refused)
        child.start(Strace(), QStringList{QStringLiteral("-f"), QStringLiteral("-qq"), QStringLiteral("-o"),
                                          QStringLiteral("/dev/null"), QStringLiteral("-e"),
                                          QStringLiteral("trace=fsync,fdatasync"), QStringLiteral("-e"),
                                          QStringLiteral("inject=fsync,fdatasync:error=ENOSPC"), QStringLiteral("--"),
                                          program_} +
                                  childArgs);
    else
        child.start(program_, childArgs);
    const bool ended = child.waitForFinished(110000) && child.exitStatus() == QProcess::NormalExit;
    output = QString::fromUtf8(child.readAllStandardOutput());
    if (!ended) {
        child.kill();
        child.waitForFinished();
        return -1;
    }
    return child.exitCode();
}

TEST_P(WriterSync, ReportsARefusedSyncAndKeepsTheOldFile)
{
    if (Strace().isEmpty())
        GTEST_SKIP() << "strace is not installed: the refused sync cannot be made";
    const QString fullDisk = qt_error_string(ENOSPC);
    const TWriterCase& c = GetParam();
    TTestProgramFolder program;
    const QString work = program.File(QStringLiteral("work/"));
    ASSERT_NO_FATAL_FAILURE(LayOut(work, c));
    const QString target = work + QString::fromUtf8(c.Target);
    const QByteArray old = FileBytes(target);
    const QStringList before = Names(work);

    QString output;
    EXPECT_EQ(RunWriter(program, {QString::fromUtf8(c.Writer), work}, true, output), 1) << output.toStdString();
    if (c.HasOld) {
        EXPECT_TRUE(FileBytes(target) == old) << "the old file changed";
    } else {
        EXPECT_FALSE(QFileInfo::exists(target));
    }
    EXPECT_EQ(Listing(work), before.join(QStringLiteral(", ")).toStdString());
    if (c.GivesReason) {
        EXPECT_TRUE(output.contains(fullDisk)) << output.toStdString();
    }

    // Plainly, the same writer puts its file in place.
    EXPECT_EQ(RunWriter(program, {QString::fromUtf8(c.Writer), work}, false, output), 0) << output.toStdString();
    ASSERT_TRUE(QFileInfo::exists(target));
    if (c.HasOld) {
        EXPECT_FALSE(FileBytes(target) == old);
    }
    QStringList expected = before;
    if (!c.HasOld) {
        expected << QString::fromUtf8(c.Target);
        expected.sort();
    }
    EXPECT_EQ(Listing(work), expected.join(QStringLiteral(", ")).toStdString());
}

INSTANTIATE_TEST_SUITE_P(EveryWriter, WriterSync, ::testing::ValuesIn(WriterCases),
                         [](const ::testing::TestParamInfo<TWriterCase>& info) {
                             std::string name = info.param.Writer;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

// The courseware maker makes its package in the program's temp/ folder; a
// package saved to another file system (a memory stick) is copied beside
// the older one there and renamed over it: that copy too is forced out,
// with the answer checked, before it takes the older one's place.
TEST(WriterSyncElsewhere, APackageSavedToAnotherFileSystemKeepsTheOldOneWhenItsSyncIsRefused)
{
    if (Strace().isEmpty())
        GTEST_SKIP() << "strace is not installed: the refused sync cannot be made";
    TTestProgramFolder program;
    QTemporaryDir elsewhere(QStringLiteral("/dev/shm/pibo-writers-XXXXXX"));
    struct stat here {};
    struct stat there {};
    if (!elsewhere.isValid() || ::stat(QFile::encodeName(program.Path()).constData(), &here) != 0 ||
        ::stat(QFile::encodeName(elsewhere.path()).constData(), &there) != 0 || here.st_dev == there.st_dev)
        GTEST_SKIP() << "no second file system (/dev/shm) to save to";
    const QString fullDisk = qt_error_string(ENOSPC);
    for (const TWriterCase& c : {WriterCases[8], WriterCases[9]}) {
        SCOPED_TRACE(c.Writer);
        const QString work = program.File(QStringLiteral("work-") + QString::fromUtf8(c.Writer) + u'/');
        ASSERT_NO_FATAL_FAILURE(LayOut(work, c));
        const QString target = elsewhere.filePath(QString::fromUtf8(c.Target));
        const QByteArray old = QByteArray("An older package on the stick. ").repeated(40);
        PutFileBytes(target, old);
        const std::string before = Listing(elsewhere.path());

        QString output;
        EXPECT_EQ(RunWriter(program, {QString::fromUtf8(c.Writer), work, target}, true, output), 1)
            << output.toStdString();
        EXPECT_TRUE(FileBytes(target) == old);
        EXPECT_EQ(Listing(elsewhere.path()), before);
        EXPECT_TRUE(output.contains(fullDisk)) << output.toStdString();

        EXPECT_EQ(RunWriter(program, {QString::fromUtf8(c.Writer), work, target}, false, output), 0)
            << output.toStdString();
        EXPECT_FALSE(FileBytes(target) == old);
        EXPECT_EQ(Listing(elsewhere.path()), before);
    }
}

}  // namespace
