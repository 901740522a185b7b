// Recording follows the source the user chose as the sound server's default,
// in a process of its own on a private sound server (PulseAudio and PipeWire)
// with two tone sources: the default is asked at each recording, also after
// it changed.

#include "RecordingSupport.h"
#include "TestSupport.h"

#include <QtCore/QProcess>
#include <QtCore/QProcessEnvironment>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The next line the process prints: false when it ended or printed none
// within timeoutMs (a safety net against a hang, not a measure).
bool ReadLineOf(QProcess& process, QByteArray& line, int timeoutMs = 30000)
{
    RunEventsUntil([&] { return process.canReadLine() || process.state() == QProcess::NotRunning; }, timeoutMs);
    if (!process.canReadLine())
        return false;
    line = process.readLine().trimmed();
    return true;
}

// Everything a recording of the child holds: a second of 44.1 kHz 16-bit stereo.
void ExpectTone(const QString& path, double frequency, const char* what)
{
    SCOPED_TRACE(what);
    TWaveContents contents;
    ASSERT_TRUE(ReadWaveContents(path, contents));
    EXPECT_EQ(contents.Channels, 2);
    EXPECT_EQ(contents.Rate, 44100u);
    EXPECT_EQ(contents.Bits, 16);
    EXPECT_EQ(contents.Data.size(), 176400);
    // A sine of f hertz crosses zero 2f times a second.
    // Mostly the tone of that source (a busy server may drop a moment of
    // it, or break it up for a moment).
    EXPECT_GE(ShareOfTone(contents.Data, 2, 44100, frequency), 0.5)
        << DescribeTones(FirstChannel(contents.Data, 2), 44100);
}

class DefaultSourceTest : public ::testing::TestWithParam<TSoundServerKind> {};

// The learner chose the second source listed as the default: the recording
// holds its sound; the default changed to the first, the next recording of
// the same process holds that one's.
TEST_P(DefaultSourceTest, EachRecordingTakesTheServersDefaultSourceOfThatMoment)
{
    const std::string missing = MissingSoundServerPrograms(GetParam());
    if (!missing.empty())
        PIBO_SKIP_WITHOUT(missing);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString second = dir.filePath(QStringLiteral("b.wav"));
    const QString first = dir.filePath(QStringLiteral("a.wav"));
    {
        TPrivateSoundServer server(GetParam());
        ASSERT_TRUE(server.Ready()) << server.Log().right(4000).toStdString();
        ASSERT_TRUE(SetDefaultSourceAt(server.Socket(), QStringLiteral("b")));

        TServerChild child(server);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QStringLiteral(PIBO_DEFAULT_INPUT_CHILD), {QStringLiteral("1000"), second, first});
        ASSERT_TRUE(child.waitForStarted(30000));

        QByteArray line;
        child.write("\n");
        ASSERT_TRUE(ReadLineOf(child, line)) << "exit code " << child.exitCode();
        ASSERT_EQ(line, QByteArray("recorded"));

        ASSERT_TRUE(SetDefaultSourceAt(server.Socket(), QStringLiteral("a")));
        child.write("\n");
        ASSERT_TRUE(ReadLineOf(child, line)) << "exit code " << child.exitCode();
        ASSERT_EQ(line, QByteArray("recorded"));
        // It ends after its last recording, perhaps before it is waited for.
        child.closeWriteChannel();
        ASSERT_TRUE(child.state() == QProcess::NotRunning || child.waitForFinished(30000));
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(child.exitCode(), 0);
        EXPECT_TRUE(server.Stop());
    }
    ExpectTone(second, 1000, "default b, the second source listed");
    ExpectTone(first, 440, "default switched to a, in the same process");
}

INSTANTIATE_TEST_SUITE_P(Servers, DefaultSourceTest, ::testing::ValuesIn(SoundServerKinds), TSoundServerCaseName());

}  // namespace
