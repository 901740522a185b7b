// Every writer of user data, run in a child process whose fsync and
// fdatasync the system refuses with ENOSPC (strace injects the refusal, as
// network, FUSE and thinly provisioned file systems report a full disk only
// when data is forced out): each reports the failure, leaves the old file
// whole, and leaves nothing beside it. The same writer run plainly replaces
// the file, so that the refusal alone makes the difference.

#include "Mp3Fixtures.h"
#include "TestSupport.h"
#include "ToolProcess.h"

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QProcessEnvironment>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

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
    {"copy", "copied.mp3", true, true},
};

void PrintTo(const TWriterCase& c, std::ostream* os)
{
    *os << c.Writer;
}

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
        child.start(StraceProgram(), StraceRefusing(QStringLiteral("fsync,fdatasync"), QStringLiteral("ENOSPC")) +
                                         QStringList{program_} + childArgs);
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

// One case a writer, each in a program folder of its own: its work folder
// laid out, its target, and the bytes the target held (none when there was
// no older file).
class WriterTest : public ::testing::TestWithParam<TWriterCase> {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(LayOut(Work, GetParam()));
        Old = FileBytes(Target);
    }
    // Runs the writer over the work folder; refused: under strace. Its exit
    // code (-1 when it did not end normally), and its output.
    int Run(bool refused, QString& output)
    {
        return RunWriter(Program, {QString::fromUtf8(GetParam().Writer), Work}, refused, output);
    }

    TTestProgramFolder Program;
    const QString Work = Program.File(QStringLiteral("work/"));
    const QString Target = Work + QString::fromUtf8(GetParam().Target);
    QByteArray Old;
};

// The name of a writer's case.
std::string WriterName(const ::testing::TestParamInfo<TWriterCase>& info)
{
    std::string name = info.param.Writer;
    std::replace(name.begin(), name.end(), '-', '_');
    return name;
}

class WriterSync : public WriterTest {};

TEST_P(WriterSync, ReportsARefusedSyncAndKeepsTheOldFile)
{
    if (StraceProgram().isEmpty())
        PIBO_SKIP_WITHOUT("strace (the refused sync cannot be made)");
    const QString fullDisk = QString::fromLocal8Bit(std::strerror(ENOSPC));
    const TWriterCase& c = GetParam();
    const QStringList before = Names(Work);

    QString output;
    EXPECT_EQ(Run(true, output), 1) << output.toStdString();
    if (c.HasOld) {
        EXPECT_TRUE(FileBytes(Target) == Old) << "the old file changed";
    } else {
        EXPECT_FALSE(QFileInfo::exists(Target));
    }
    EXPECT_EQ(Listing(Work), before.join(QStringLiteral(", ")).toStdString());
    if (c.GivesReason) {
        EXPECT_TRUE(output.contains(fullDisk)) << output.toStdString();
    }

    // Plainly, the same writer puts its file in place.
    EXPECT_EQ(Run(false, output), 0) << output.toStdString();
    ASSERT_TRUE(QFileInfo::exists(Target));
    if (c.HasOld) {
        EXPECT_FALSE(FileBytes(Target) == Old);
    }
    QStringList expected = before;
    if (!c.HasOld) {
        expected << QString::fromUtf8(c.Target);
        expected.sort();
    }
    EXPECT_EQ(Listing(Work), expected.join(QStringLiteral(", ")).toStdString());
}

INSTANTIATE_TEST_SUITE_P(EveryWriter, WriterSync, ::testing::ValuesIn(WriterCases), WriterName);

// The writers that replace a file the user has: each keeps the file's mode
// (one the user gave it, not the mode new files get) and, where the file is
// a symbolic link, leaves the link as it is and replaces the file it leads
// to, in a folder of this file system or of another. What is checked is
// what ls -l shows: the modes, the link and where it leads.
class WriterReplace : public WriterTest {};

std::vector<TWriterCase> ReplacingWriters()
{
    std::vector<TWriterCase> cases;
    for (const TWriterCase& c : WriterCases)
        if (c.HasOld)
            cases.push_back(c);
    return cases;
}

// The mode bits of path, and whether it is a link itself (lstat).
struct TModeOf {
    mode_t Mode = 0;
    bool Link = false;
};

TModeOf ModeOf(const QString& path)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    return {st.st_mode & 07777, S_ISLNK(st.st_mode)};
}

// Whether folder lies on another file system than the folder here (both exist).
bool OnAnotherFileSystem(const QString& folder, const QString& here)
{
    struct stat a {};
    struct stat b {};
    return ::stat(QFile::encodeName(folder).constData(), &a) == 0 &&
           ::stat(QFile::encodeName(here).constData(), &b) == 0 && a.st_dev != b.st_dev;
}

QString LinkText(const QString& path)
{
    char text[4096];
    const ssize_t n = ::readlink(QFile::encodeName(path).constData(), text, sizeof text);
    return n < 0 ? QString() : QFile::decodeName(QByteArray(text, int(n)));
}

TEST_P(WriterReplace, KeepsTheTargetsModeAndWritesThroughALink)
{
    const auto run = [&] {
        QString output;
        ASSERT_EQ(Run(false, output), 0) << output.toStdString();
    };
    {
        SCOPED_TRACE("a file of mode 0664");
        ASSERT_EQ(::chmod(QFile::encodeName(Target).constData(), 0664), 0);
        const std::string before = Listing(Work);
        ASSERT_NO_FATAL_FAILURE(run());
        EXPECT_FALSE(FileBytes(Target) == Old);
        EXPECT_FALSE(ModeOf(Target).Link);
        EXPECT_EQ(ModeOf(Target).Mode, mode_t(0664));
        EXPECT_EQ(Listing(Work), before);
        ASSERT_TRUE(QFile::remove(Target));
    }

    QTemporaryDir otherDisk(QStringLiteral("/dev/shm/pibo-writers-XXXXXX"));
    const struct {
        const char* What;
        QString Folder;  // where the linked file lies
        bool Relative;   // the link's text is relative to its folder
    } places[] = {
        {"a link to a file in another folder", Program.File(QStringLiteral("shared")), true},
        {"a link to a file on another file system",
         otherDisk.isValid() && OnAnotherFileSystem(otherDisk.path(), Program.Path()) ? otherDisk.path() : QString(),
         false},
    };
    for (const auto& place : places) {
        SCOPED_TRACE(place.What);
        if (place.Folder.isEmpty())
            PIBO_SKIP_WITHOUT("a second file system (/dev/shm) for the linked file");
        ASSERT_TRUE(QDir().mkpath(place.Folder));
        const QString linked = place.Folder + QStringLiteral("/real-") + QString::fromUtf8(GetParam().Target);
        PutFileBytes(linked, Old);
        ASSERT_EQ(::chmod(QFile::encodeName(linked).constData(), 0640), 0);
        const QString text = place.Relative ? QDir(Work).relativeFilePath(linked) : linked;
        ASSERT_EQ(::symlink(QFile::encodeName(text).constData(), QFile::encodeName(Target).constData()), 0);
        const std::string before = Listing(Work);
        const std::string beforeThere = Listing(place.Folder);

        ASSERT_NO_FATAL_FAILURE(run());
        EXPECT_TRUE(ModeOf(Target).Link);
        EXPECT_EQ(LinkText(Target), text);
        EXPECT_FALSE(FileBytes(linked) == Old);
        EXPECT_FALSE(ModeOf(linked).Link);
        EXPECT_EQ(ModeOf(linked).Mode, mode_t(0640));
        EXPECT_EQ(Listing(Work), before);
        EXPECT_EQ(Listing(place.Folder), beforeThere);
        ASSERT_TRUE(QFile::remove(Target));
    }
}

INSTANTIATE_TEST_SUITE_P(EveryReplacingWriter, WriterReplace, ::testing::ValuesIn(ReplacingWriters()), WriterName);

// The first opening of a lesson writes only caches of temp/ (the unpacked
// subtitle, the decoded WAV, the package's stamp): it forces none of them to
// the disk, and opens with every sync refused. The WAV is whole and the
// package's stamp lets the next opening use it.
TEST(WriterSyncCaches, ALessonOpensWithItsSyncsRefused)
{
    if (StraceProgram().isEmpty())
        PIBO_SKIP_WITHOUT("strace (the refused sync cannot be made)");
    TTestProgramFolder program;
    const QString work = program.File(QStringLiteral("work/"));
    ASSERT_NO_FATAL_FAILURE(LayOut(work, WriterCases[8]));
    QString output;
    ASSERT_EQ(RunWriter(program, {QStringLiteral("package"), work}, false, output), 0) << output.toStdString();
    EXPECT_EQ(RunWriter(program, {QStringLiteral("open-package"), work}, true, output), 0) << output.toStdString();
    const QString wav = program.File(QStringLiteral("temp/Lesson.wav"));
    ASSERT_TRUE(QFileInfo::exists(wav));
    EXPECT_TRUE(QFileInfo::exists(program.File(QStringLiteral("temp/Lesson.plrc.src"))));
    // A WAV of the half second of silence in front and the sound after it.
    EXPECT_TRUE(FileBytes(wav).startsWith("RIFF"));
    EXPECT_GT(QFileInfo(wav).size(), 50000);
    const QDateTime made = QFileInfo(wav).lastModified();
    // Opened again, the lesson is taken from the cache.
    EXPECT_EQ(RunWriter(program, {QStringLiteral("open-package"), work}, true, output), 0) << output.toStdString();
    EXPECT_EQ(QFileInfo(wav).lastModified(), made);
}

// The courseware maker makes its package in the program's temp/ folder; a
// package saved to another file system (a memory stick) is copied beside
// the older one there and renamed over it: that copy too is forced out,
// with the answer checked, before it takes the older one's place.
TEST(WriterSyncElsewhere, APackageSavedToAnotherFileSystemKeepsTheOldOneWhenItsSyncIsRefused)
{
    if (StraceProgram().isEmpty())
        PIBO_SKIP_WITHOUT("strace (the refused sync cannot be made)");
    TTestProgramFolder program;
    QTemporaryDir elsewhere(QStringLiteral("/dev/shm/pibo-writers-XXXXXX"));
    if (!elsewhere.isValid() || !OnAnotherFileSystem(elsewhere.path(), program.Path()))
        PIBO_SKIP_WITHOUT("a second file system (/dev/shm) to save to");
    const QString fullDisk = QString::fromLocal8Bit(std::strerror(ENOSPC));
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
