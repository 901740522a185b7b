// Preparing a lesson's WAV in one pass: the same bytes as converting, then
// putting the silence in front; a preparation cut off at any of its writes
// (a process that ends there) is made anew on the next opening and never
// taken as finished; a WAV whose length is not the stamp's is refused.

#include "Mp3Fixtures.h"
#include "PrepareChild.h"
#include "TestSupport.h"
#include "UAudioConverters.h"
#include "UPiboDataPack.h"
#include "UPrepareAudio.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>

#include <gtest/gtest.h>

#include <vector>

using namespace Mp3Fixtures;
using namespace PrepareChild;

namespace {

// What the two passes of before made of an MP3: the converted WAV, then the
// silence put in front of it by rewriting the file.
QByteArray TwoPassWav(const QString& mp3)
{
    const QString path = Folder() + QStringLiteral("/two-pass.wav");
    TAudioConverters converter;
    if (!converter.Convert(TAudioConverters::cmMp3ToWav, mp3, path) || !PrependSilence(path))
        return {};
    return FileBytes(path);
}

// Runs the child that prepares and ends at step (under the program and
// arguments of under, when given); its exit code (3: ended there), or -1
// when it did not end normally.
int RunChild(const TTestProgramFolder& folder, const QStringList& args, const QStringList& under = {})
{
    QProcess child;
    Launch(child, folder, args, under);
    if (!child.waitForFinished(120000) || child.exitStatus() != QProcess::NormalExit)
        return -1;
    return child.exitCode();
}

struct TStopCase {
    const char* Step;
    bool Finished;  // the stamp was in place when the process ended
};

// A package's opening writes one stamp, the package's, after its WAV.
const std::vector<TStopCase> PackageSteps{
    {"split", false}, {"converting", false}, {"wav", false}, {"stamp-part", false}, {"stamp", true}};
const std::vector<TStopCase> FileSteps{{"converting", false}, {"wav", false}, {"stamp-part", false}, {"stamp", true}};

void MakePackage(const TTestProgramFolder& folder, const QString& package)
{
    QDir().mkpath(folder.File(QStringLiteral("audio")));
    const QString plrc = folder.File(QStringLiteral("audio/lesson.plrc"));
    PutFileBytes(plrc, "00:00.00\r\nGood morning.\r\nGood morning.\r\n");
    ASSERT_TRUE(JoinPackFile(plrc, File(QStringLiteral("cbr_stereo.mp3")), package));
    ASSERT_TRUE(ZipInPlace(package));
}

}  // namespace

TEST(PrepareOnePass, GivesTheBytesOfConvertingThenPadding)
{
    const QByteArray expected = TwoPassWav(File(QStringLiteral("cbr_stereo.mp3")));
    ASSERT_FALSE(expected.isEmpty());

    TTestProgramFolder folder;
    const QString source = folder.File(QStringLiteral("audio/lesson.mp3"));
    QDir().mkpath(folder.File(QStringLiteral("audio")));
    ASSERT_TRUE(QFile::copy(File(QStringLiteral("cbr_stereo.mp3")), source));
    const QString target = folder.File(QStringLiteral("temp/lesson.wav"));
    ASSERT_TRUE(PrepareAudioFile(source, target));
    EXPECT_TRUE(FileBytes(target) == expected);

    const QString package = folder.File(QStringLiteral("audio/Unit.pibo"));
    MakePackage(folder, package);
    QString play;
    ASSERT_TRUE(OpenPackage(package, play));
    EXPECT_TRUE(FileBytes(play) == expected);
    // Nothing but the lesson's own files is left in temp/.
    QStringList left = QDir(folder.File(QStringLiteral("temp"))).entryList(QDir::Files);
    left.sort();
    EXPECT_EQ(left, (QStringList{"Unit.mp3", "Unit.plrc", "Unit.plrc.src", "Unit.wav", "lesson.mp3", "lesson.wav",
                                 "lesson.wav.src"}));
}

TEST(PrepareOnePass, AWavSourceGetsTheBytesOfCopyingThenPadding)
{
    struct TLayout {
        int Channels, Rate, Bits;
        bool ListBefore, ChunkAfter;
    };
    const std::vector<TLayout> layouts{{2, 44100, 16, false, false}, {1, 22050, 8, true, true},
                                       {1, 11025, 8, false, true},  {2, 11025, 16, true, false},
                                       {2, 44100, 24, false, false}};
    for (const TLayout& l : layouts) {
        SCOPED_TRACE(testing::Message() << l.Channels << "ch " << l.Rate << " Hz " << l.Bits << " bit");
        TTestProgramFolder folder;
        QDir().mkpath(folder.File(QStringLiteral("audio")));
        const QString source = folder.File(QStringLiteral("audio/tone.wav"));
        QByteArray sound;
        const int frameBytes = l.Channels * l.Bits / 8;
        for (int i = 0; i < (l.Rate / 4 + 1) * frameBytes; ++i)
            sound.append(char(1 + (i * 13) % 200));
        WriteWave(source, l.Channels, l.Rate, l.Bits, sound, l.ListBefore, l.ChunkAfter);
        const QByteArray original = FileBytes(source);
        const QString before = folder.File(QStringLiteral("before.wav"));
        PutFileBytes(before, original);
        ASSERT_TRUE(PrependSilence(before));

        const QString target = folder.File(QStringLiteral("temp/tone.wav"));
        ASSERT_TRUE(PrepareAudioFile(source, target));
        EXPECT_TRUE(FileBytes(target) == FileBytes(before));
        EXPECT_TRUE(FileBytes(source) == original);
    }
}

TEST(PrepareOnePass, AStampWithAWavOfAnotherLengthIsRefused)
{
    const QByteArray expected = TwoPassWav(File(QStringLiteral("cbr_stereo.mp3")));
    TTestProgramFolder folder;
    const QString package = folder.File(QStringLiteral("audio/Unit.pibo"));
    MakePackage(folder, package);
    QString play;
    ASSERT_TRUE(OpenPackage(package, play));
    const QString plrc = folder.File(QStringLiteral("temp/Unit.plrc"));
    ASSERT_TRUE(CacheStampMatches(plrc, package, play));

    const struct {
        const char* What;
        QByteArray Wav;
    } damaged[] = {{"cut short", expected.left(expected.size() - 4)},
                   {"cut to its header", expected.left(44)},
                   {"empty", QByteArray()},
                   {"longer", expected + QByteArray(4, '\0')}};
    for (const auto& d : damaged) {
        SCOPED_TRACE(d.What);
        PutFileBytes(play, d.Wav);
        EXPECT_FALSE(CacheStampMatches(plrc, package, play));
        QString again;
        ASSERT_TRUE(OpenPackage(package, again));
        EXPECT_EQ(again, play);
        EXPECT_TRUE(FileBytes(play) == expected);
        EXPECT_TRUE(CacheStampMatches(plrc, package, play));
    }

    // The same for a plain file.
    const QString source = folder.File(QStringLiteral("audio/lesson.mp3"));
    ASSERT_TRUE(QFile::copy(File(QStringLiteral("cbr_stereo.mp3")), source));
    const QString target = folder.File(QStringLiteral("temp/lesson.wav"));
    ASSERT_TRUE(PrepareAudioFile(source, target));
    PutFileBytes(target, expected.left(expected.size() / 2));
    EXPECT_FALSE(CacheStampMatches(target, source));
    ASSERT_TRUE(PrepareAudioFile(source, target));
    EXPECT_TRUE(FileBytes(target) == expected);
}

TEST(PrepareInterrupted, APackageStoppedAtEachWriteIsMadeAnew)
{
    const QByteArray expected = TwoPassWav(File(QStringLiteral("cbr_stereo.mp3")));
    ASSERT_FALSE(expected.isEmpty());
    for (const TStopCase& c : PackageSteps) {
        SCOPED_TRACE(c.Step);
        TTestProgramFolder folder;
        const QString package = folder.File(QStringLiteral("audio/Unit.pibo"));
        MakePackage(folder, package);
        ASSERT_EQ(RunChild(folder, {QStringLiteral("package"), package, QString::fromLatin1(c.Step)}), 3);

        const QString plrc = folder.File(QStringLiteral("temp/Unit.plrc"));
        const QString wav = folder.File(QStringLiteral("temp/Unit.wav"));
        // What the process left is taken only when it had finished.
        EXPECT_EQ(CacheStampMatches(plrc, package, wav), c.Finished);
        QString play;
        ASSERT_TRUE(OpenPackage(package, play));
        EXPECT_EQ(play, wav);
        EXPECT_TRUE(FileBytes(play) == expected);
        EXPECT_TRUE(CacheStampMatches(plrc, package, wav));
    }
}

// A plain lesson and a package of the same base name share their WAV in
// temp/. A package's opening ended at any of its writes leaves no stamp of
// the WAV: neither the plain lesson's (its sound here the same length as the
// package's) nor one of the package's conversion, so the plain lesson is
// made anew, and each opening after gives its own bytes.
TEST(PrepareInterrupted, APackageStoppedAtEachWriteLeavesNoStampOfTheWav)
{
    const QByteArray packaged = TwoPassWav(File(QStringLiteral("cbr_stereo.mp3")));
    ASSERT_FALSE(packaged.isEmpty());
    const TWaveFacts facts = ReadWave(Folder() + QStringLiteral("/two-pass.wav"));
    ASSERT_TRUE(facts.Ok);
    const qint64 silence = qint64(facts.SampleRate / 2) * facts.Channels * (facts.Bits / 8);
    for (const TStopCase& c : PackageSteps) {
        SCOPED_TRACE(c.Step);
        TTestProgramFolder folder;
        const QString package = folder.File(QStringLiteral("audio/Unit.pibo"));
        MakePackage(folder, package);
        const QString plain = folder.File(QStringLiteral("audio/Unit.wav"));
        WriteWave(plain, facts.Channels, int(facts.SampleRate), facts.Bits,
                  QByteArray(facts.Data.size() - silence, '\x11'), false);
        const QString wav = folder.File(QStringLiteral("temp/Unit.wav"));
        ASSERT_TRUE(PrepareAudioFile(plain, wav));
        const QByteArray plainBytes = FileBytes(wav);
        ASSERT_EQ(plainBytes.size(), packaged.size());
        ASSERT_FALSE(plainBytes == packaged);

        ASSERT_EQ(RunChild(folder, {QStringLiteral("package"), package, QString::fromLatin1(c.Step)}), 3);
        EXPECT_FALSE(QFileInfo::exists(CacheStampPath(wav)));
        EXPECT_FALSE(CacheStampMatches(wav, plain));
        EXPECT_EQ(CacheStampMatches(folder.File(QStringLiteral("temp/Unit.plrc")), package, wav), c.Finished);

        QString play;
        ASSERT_TRUE(OpenPackage(package, play));
        EXPECT_TRUE(FileBytes(play) == packaged);
        ASSERT_TRUE(PrepareAudioFile(plain, wav));
        EXPECT_TRUE(FileBytes(wav) == plainBytes);
        EXPECT_TRUE(CacheStampMatches(wav, plain));
    }
}

TEST(PrepareInterrupted, AFileStoppedAtEachWriteIsMadeAnew)
{
    const QByteArray expected = TwoPassWav(File(QStringLiteral("cbr_stereo.mp3")));
    ASSERT_FALSE(expected.isEmpty());
    for (const TStopCase& c : FileSteps) {
        SCOPED_TRACE(c.Step);
        TTestProgramFolder folder;
        QDir().mkpath(folder.File(QStringLiteral("audio")));
        const QString source = folder.File(QStringLiteral("audio/lesson.mp3"));
        ASSERT_TRUE(QFile::copy(File(QStringLiteral("cbr_stereo.mp3")), source));
        const QString target = folder.File(QStringLiteral("temp/lesson.wav"));
        ASSERT_EQ(RunChild(folder, {QStringLiteral("file"), source, target, QString::fromLatin1(c.Step)}), 3);

        EXPECT_EQ(CacheStampMatches(target, source), c.Finished);
        ASSERT_TRUE(PrepareAudioFile(source, target));
        EXPECT_TRUE(FileBytes(target) == expected);
        EXPECT_TRUE(CacheStampMatches(target, source));
    }
}

namespace {

// About 880 KB of noise, 10 s of 16-bit mono sound at 44.1 kHz.
QByteArray NoiseSound()
{
    QByteArray sound(441000 * 2, '\0');
    std::uint32_t seed = 2024;
    for (char& c : sound) {
        seed = seed * 1664525u + 1013904223u;
        c = char(seed >> 24);
    }
    return sound;
}

// A package of a WAV lesson of NoiseSound, which the unzipper writes in many
// steps; the size of its body (-1 when it could not be made).
qint64 MakeNoisePackage(const TTestProgramFolder& folder, const QString& package)
{
    QDir().mkpath(folder.File(QStringLiteral("audio")));
    const QString wav = folder.File(QStringLiteral("audio/noise.wav"));
    WriteWave(wav, 1, 44100, 16, NoiseSound(), false);
    const QString plrc = folder.File(QStringLiteral("audio/lesson.plrc"));
    PutFileBytes(plrc, "00:00.00\r\nNoise.\r\n噪声。\r\n");
    const QString body = folder.File(QStringLiteral("audio/body"));
    if (!JoinPackFile(plrc, wav, body))
        return -1;
    const qint64 bodySize = QFileInfo(body).size();
    if (!QFile::rename(body, package) || !ZipInPlace(package))
        return -1;
    return bodySize;
}

// The unpack folders in the program folder's temp/.
QStringList UnpackFolders(const TTestProgramFolder& folder)
{
    return QDir(folder.File(QStringLiteral("temp"))).entryList({QStringLiteral("unpack-*")}, QDir::Dirs | QDir::Hidden);
}

// Reads the child's output until it says it holds at its step.
bool WaitUntilHeld(QProcess& child)
{
    QByteArray said;
    while (!said.contains("held\n")) {
        if (!child.waitForReadyRead(60000))
            return false;
        said += child.readAllStandardOutput();
    }
    return true;
}

}  // namespace

// An opening killed while it unpacks leaves its unpack folder with part of
// the lesson's body; the next opening removes it. A folder that an opening
// still running holds is left alone, and goes at the first opening after
// that one has ended.
TEST(PrepareInterrupted, NoUnpackFolderOutlivesTheOpeningAfterAKilledOne)
{
    TTestProgramFolder folder;
    const QString package = folder.File(QStringLiteral("audio/Noise.pibo"));
    const qint64 bodySize = MakeNoisePackage(folder, package);
    ASSERT_GT(bodySize, 0);
    const QByteArray sound = NoiseSound();

    // Killed in the middle of writing the body.
    {
        QProcess child;
        Launch(child, folder, {QStringLiteral("package"), package, QStringLiteral("unpacking@8"), QStringLiteral("kill")});
        ASSERT_TRUE(child.waitForFinished(120000));
        ASSERT_EQ(child.exitStatus(), QProcess::CrashExit);
    }
    const QStringList killed = UnpackFolders(folder);
    ASSERT_EQ(killed.size(), 1);
    const QFileInfoList left = QDir(folder.File(QStringLiteral("temp/") + killed.first())).entryInfoList(QDir::Files);
    ASSERT_EQ(left.size(), 1);
    EXPECT_GT(left.first().size(), 0);
    EXPECT_LT(left.first().size(), bodySize);

    // An opening that holds in the middle of its unpacking clears what the
    // killed one left; its own folder stays while it runs.
    QProcess holder;
    Launch(holder, folder, {QStringLiteral("package"), package, QStringLiteral("unpacking@8"), QStringLiteral("hold")});
    ASSERT_TRUE(WaitUntilHeld(holder));
    const QStringList held = UnpackFolders(folder);
    EXPECT_FALSE(held.contains(killed.first()));
    ASSERT_EQ(held.size(), 1);

    QString play;
    ASSERT_TRUE(OpenPackage(package, play));
    const QByteArray opened = FileBytes(play);
    EXPECT_TRUE(opened.endsWith(sound));
    EXPECT_EQ(UnpackFolders(folder), held);

    // Once the holder has ended (without cleaning up), the next opening,
    // which finds its files ready, clears its folder.
    holder.closeWriteChannel();
    ASSERT_TRUE(holder.waitForFinished(120000));
    EXPECT_EQ(holder.exitCode(), 3);
    EXPECT_EQ(UnpackFolders(folder), held);
    ASSERT_TRUE(OpenPackage(package, play));
    EXPECT_TRUE(FileBytes(play) == opened);
    EXPECT_EQ(UnpackFolders(folder), QStringList());
}

// Locks refused to one opening and granted to another (a passing ENOLCK,
// two NFS clients with different lock options sharing a program folder):
// the folder an opening works in without a lock is never taken for a
// left-over by another opening, which still clears what a killed one left.
TEST(PrepareInterrupted, AFolderMadeWithoutALockOutlivesAnotherOpeningsClearing)
{
    if (StraceProgram().isEmpty())
        GTEST_SKIP() << "strace is not installed: the refused locks cannot be made";
    TTestProgramFolder folder;
    const QString package = folder.File(QStringLiteral("audio/Noise.pibo"));
    ASSERT_GT(MakeNoisePackage(folder, package), 0);
    const QString leftOver = folder.File(QStringLiteral("temp/unpack-Left01"));
    ASSERT_TRUE(QDir().mkpath(leftOver));
    PutFileBytes(leftOver + QStringLiteral("/body"), "part of a body");

    // Every flock of this opening is refused; it holds in the middle of
    // its unpacking.
    QProcess holder;
    Launch(holder, folder, {QStringLiteral("package"), package, QStringLiteral("unpacking@8"), QStringLiteral("hold")},
           QStringList{StraceProgram()} + StraceRefusing(QStringLiteral("flock"), QStringLiteral("ENOLCK")));
    ASSERT_TRUE(WaitUntilHeld(holder));
    QStringList unheld = UnpackFolders(folder);
    unheld.removeOne(QStringLiteral("unpack-Left01"));
    ASSERT_EQ(unheld.size(), 1);
    const QString working = folder.File(QStringLiteral("temp/") + unheld.first());
    const QFileInfoList written = QDir(working).entryInfoList(QDir::Files);
    ASSERT_EQ(written.size(), 1);
    const QByteArray part = FileBytes(written.first().filePath());
    EXPECT_FALSE(part.isEmpty());

    // An opening whose locks work clears the killed one's folder only.
    QString play;
    ASSERT_TRUE(OpenPackage(package, play));
    EXPECT_EQ(UnpackFolders(folder), unheld);
    EXPECT_EQ(FileBytes(written.first().filePath()), part);

    holder.closeWriteChannel();
    ASSERT_TRUE(holder.waitForFinished(120000));
    EXPECT_EQ(holder.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(holder.exitCode(), 3);
}

// A file system that refuses locks (NFS homes, some network and FUSE
// mounts): every flock of the opening process is answered with ENOLCK,
// EBADF or EOPNOTSUPP. The lesson opens all the same, with the bytes of an
// opening that could lock, and leaves no unpack folder of its own; the one
// a killed opening left stays, since without a lock it cannot be told from
// one in use. Where locks work, the next opening clears it.
TEST(PrepareInterrupted, ALessonOpensWhereFoldersCannotBeLocked)
{
    if (StraceProgram().isEmpty())
        GTEST_SKIP() << "strace is not installed: the refused locks cannot be made";
    const QByteArray expected = TwoPassWav(File(QStringLiteral("cbr_stereo.mp3")));
    ASSERT_FALSE(expected.isEmpty());
    for (const char* error : {"ENOLCK", "EBADF", "EOPNOTSUPP"}) {
        SCOPED_TRACE(error);
        TTestProgramFolder folder;
        const QString package = folder.File(QStringLiteral("audio/Unit.pibo"));
        MakePackage(folder, package);
        const QString leftOver = folder.File(QStringLiteral("temp/unpack-left"));
        ASSERT_TRUE(QDir().mkpath(leftOver));
        PutFileBytes(leftOver + QStringLiteral("/body"), "part of a body");

        ASSERT_EQ(RunChild(folder, {QStringLiteral("package"), package, QStringLiteral("none")},
                           QStringList{StraceProgram()} + StraceRefusing(QStringLiteral("flock"), QString::fromLatin1(error))),
                  0);
        EXPECT_TRUE(FileBytes(folder.File(QStringLiteral("temp/Unit.wav"))) == expected);
        QStringList left = QDir(folder.File(QStringLiteral("temp"))).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        left.sort();
        EXPECT_EQ(left, (QStringList{"Unit.mp3", "Unit.plrc", "Unit.plrc.src", "Unit.wav", "unpack-left"}));
        EXPECT_EQ(FileBytes(leftOver + QStringLiteral("/body")), QByteArray("part of a body"));

        QString play;
        ASSERT_TRUE(OpenPackage(package, play));
        EXPECT_TRUE(FileBytes(play) == expected);
        EXPECT_EQ(UnpackFolders(folder), QStringList());
    }
}
