// Files written by a process that is killed at random moments: an MP3 saved
// over an older one (as the screens save a sentence or a recording) is the
// older file or the complete new one, never a part; a lesson's prepared WAV
// cut off anywhere is made anew by the next opening, with nothing of the
// killed run left beside it.

#include "Mp3Fixtures.h"
#include "PrepareChild.h"
#include "TestSupport.h"
#include "UAudioConverters.h"
#include "UPrepareAudio.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>

#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <thread>

using namespace Mp3Fixtures;
using namespace PrepareChild;

namespace {

// The child of the preparation tests, started in folder, once its work has
// begun ("go").
void StartChild(QProcess& child, const TTestProgramFolder& folder, const QStringList& args)
{
    Launch(child, folder, args);
    ASSERT_TRUE(child.waitForStarted());
    while (!child.canReadLine())
        ASSERT_TRUE(child.waitForReadyRead(120000));
    ASSERT_EQ(child.readLine().trimmed(), QByteArray("go"));
}

// Runs the child whole; how long its work took, in microseconds.
qint64 RunWhole(const TTestProgramFolder& folder, const QStringList& args)
{
    QProcess child;
    StartChild(child, folder, args);
    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(child.waitForFinished(120000));
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0);
    return clock.nsecsElapsed() / 1000;
}

// Kills the child (SIGKILL) once delay has passed since its work began.
void KillAfter(const TTestProgramFolder& folder, const QStringList& args, std::chrono::microseconds delay)
{
    QProcess child;
    StartChild(child, folder, args);
    std::this_thread::sleep_for(delay);
    child.kill();
    ASSERT_TRUE(child.waitForFinished(120000));
}

}  // namespace

TEST(SaveInterrupted, AnMp3SavedOverAnOlderOneIsTheOldOrTheCompleteNewOneWhereverItIsKilled)
{
    TTestProgramFolder folder;
    // 40 seconds of sound, so that a kill lands in the middle of encoding.
    const QString source = folder.File(QStringLiteral("recording.wav"));
    const TWaveFacts noise = ReadWave(File(QStringLiteral("long.wav")));
    ASSERT_TRUE(noise.Ok);
    WriteWave(source, 1, 22050, 16, noise.Data.left(22050 * 2 * 40), false);
    const QString target = folder.File(QStringLiteral("saved/sentence.mp3"));
    QDir().mkpath(QFileInfo(target).absolutePath());
    const QByteArray older = FileBytes(File(QStringLiteral("cbr_stereo.mp3")));
    ASSERT_FALSE(older.isEmpty());
    const QStringList args{QStringLiteral("mp3"), source, target};

    // An uninterrupted save: an MP3 file outside tools decode, of the whole
    // length.
    PutFileBytes(target, older);
    const qint64 whole = RunWhole(folder, args);
    const QByteArray newer = FileBytes(target);
    ASSERT_NE(newer, older);
    EXPECT_NEAR(FfmpegPcm(target).size() / 2.0 / 22050, 40.0, 0.1);

    const unsigned seed = std::random_device()();
    SCOPED_TRACE(testing::Message() << "seed " << seed << ", a whole save " << whole << " us");
    std::mt19937 random(seed);
    std::uniform_int_distribution<qint64> delay(0, whole * 6 / 5);
    for (int kill = 0; kill < 20; ++kill) {
        PutFileBytes(target, older);
        KillAfter(folder, args, std::chrono::microseconds(delay(random)));
        const QByteArray now = FileBytes(target);
        EXPECT_TRUE(now == older || now == newer) << "kill " << kill << ": " << now.size() << " bytes";
    }
}

TEST(PrepareInterrupted, AFileKilledAtRandomMomentsIsMadeAnewByTheNextOpening)
{
    // What the preparation makes of the lesson, uninterrupted.
    QByteArray expected;
    {
        TTestProgramFolder folder;
        const QString target = folder.File(QStringLiteral("temp/expected.wav"));
        ASSERT_TRUE(PrepareAudioFile(File(QStringLiteral("long.mp3")), target));
        expected = FileBytes(target);
        ASSERT_FALSE(expected.isEmpty());
    }

    TTestProgramFolder folder;
    QDir().mkpath(folder.File(QStringLiteral("audio")));
    const QString source = folder.File(QStringLiteral("audio/lesson.mp3"));
    ASSERT_TRUE(QFile::copy(File(QStringLiteral("long.mp3")), source));
    const QString target = folder.File(QStringLiteral("temp/out.wav"));
    const QStringList args{QStringLiteral("file"), source, target, QStringLiteral("none")};
    const qint64 whole = RunWhole(folder, args);

    const unsigned seed = std::random_device()();
    SCOPED_TRACE(testing::Message() << "seed " << seed << ", a whole preparation " << whole << " us");
    std::mt19937 random(seed);
    std::uniform_int_distribution<qint64> delay(0, whole * 6 / 5);
    const QStringList made{"lesson.mp3", "out.wav", "out.wav.src"};
    for (int kill = 0; kill < 20; ++kill) {
        SCOPED_TRACE(kill);
        // Each time from nothing, or over what the kill before left.
        if (kill % 2 == 0)
            for (const QString& name : QDir(folder.File(QStringLiteral("temp"))).entryList(QDir::Files | QDir::Hidden))
                QFile::remove(folder.File(QStringLiteral("temp/")) + name);
        KillAfter(folder, args, std::chrono::microseconds(delay(random)));
        // What the kill left is taken only when it is complete.
        if (CacheStampMatches(target, source)) {
            EXPECT_TRUE(FileBytes(target) == expected);
        }
        ASSERT_TRUE(PrepareAudioFile(source, target));
        EXPECT_TRUE(FileBytes(target) == expected);
        EXPECT_TRUE(CacheStampMatches(target, source));
        EXPECT_EQ(QDir(folder.File(QStringLiteral("temp"))).entryList(QDir::Files | QDir::Hidden), made);
    }
}
