// Recording follows the source the user chose as the sound server's default,
// in a process of its own on a private sound server with two sine sources:
// the default is asked at each recording, also after it changed.

#include "RecordingSupport.h"
#include "TestSupport.h"
#include "ToolProcess.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QProcessEnvironment>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A PulseAudio server of the test's own, with its own runtime folder and
// socket, holding two sine sources: "a" (listed first) and "b" (listed
// second). It is stopped and waited for when the object goes.
class TPrivateSoundServer {
public:
    TPrivateSoundServer()
    {
        if (!FDir.isValid())
            return;
        const QString home = FDir.filePath(QStringLiteral("home"));
        const QString runtime = FDir.filePath(QStringLiteral("runtime"));
        if (!QDir().mkpath(home) || !QDir().mkpath(runtime) ||
            !QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner))
            return;
        FSocket = FDir.filePath(QStringLiteral("native"));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("PULSE_SERVER"));
        env.insert(QStringLiteral("HOME"), home);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        env.insert(QStringLiteral("PULSE_RUNTIME_PATH"), runtime);
        FServer.setProcessEnvironment(env);
        FServer.setProcessChannelMode(QProcess::MergedChannels);
        FServer.start(QStringLiteral("pulseaudio"),
                      {QStringLiteral("-n"), QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
                       QStringLiteral("--use-pid-file=no"), QStringLiteral("--log-target=stderr"),
                       QStringLiteral("--log-level=info"), QStringLiteral("-L"),
                       QStringLiteral("module-native-protocol-unix auth-anonymous=1 socket=") + FSocket,
                       QStringLiteral("-L"), QStringLiteral("module-sine-source source_name=a rate=44100 frequency=440"),
                       QStringLiteral("-L"), QStringLiteral("module-sine-source source_name=b rate=44100 frequency=1000")});
        // Ready when the server says so. Its log is read as it comes, also
        // later while the test runs events, so that it never fills the pipe.
        QObject::connect(&FServer, &QProcess::readyRead, [this] { FLog += FServer.readAll(); });
        if (!RunEventsUntil([this] {
                return FLog.contains("Daemon startup complete") || FServer.state() == QProcess::NotRunning;
            }) ||
            FServer.state() == QProcess::NotRunning)
            return;
        FReady = true;
    }
    ~TPrivateSoundServer() { Stop(); }
    TPrivateSoundServer(const TPrivateSoundServer&) = delete;
    TPrivateSoundServer& operator=(const TPrivateSoundServer&) = delete;

    bool Ready() const { return FReady; }
    QByteArray Log() const { return FLog; }
    // The server's address for PULSE_SERVER.
    QString Address() const { return QStringLiteral("unix:") + FSocket; }

    // pactl against this server only.
    bool Pactl(const QStringList& args)
    {
        TToolProcess pactl;
        pactl.start(QStringLiteral("pactl"), QStringList{QStringLiteral("-s"), FSocket} + args);
        return pactl.waitForFinished(10000) && pactl.exitStatus() == QProcess::NormalExit && pactl.exitCode() == 0;
    }

    // Ends the server and waits for it: true when it has ended.
    bool Stop()
    {
        if (FServer.state() == QProcess::NotRunning)
            return true;
        FServer.terminate();
        if (!FServer.waitForFinished(10000)) {
            FServer.kill();
            FServer.waitForFinished(-1);
        }
        return FServer.state() == QProcess::NotRunning;
    }

private:
    QTemporaryDir FDir;
    QString FSocket;
    QProcess FServer;
    QByteArray FLog;
    bool FReady = false;
};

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
    EXPECT_NEAR(ZeroCrossingsPerSecond(contents.Data, 2, 44100), 2 * frequency, 2 * frequency / 100);
}

// The learner chose the second source listed as the default: the recording
// holds its sound; the default changed to the first, the next recording of
// the same process holds that one's.
TEST(DefaultSourceTest, EachRecordingTakesTheServersDefaultSourceOfThatMoment)
{
    if (QStandardPaths::findExecutable(QStringLiteral("pulseaudio")).isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("pactl")).isEmpty())
        GTEST_SKIP() << "pulseaudio or pactl missing";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString second = dir.filePath(QStringLiteral("b.wav"));
    const QString first = dir.filePath(QStringLiteral("a.wav"));
    {
        TPrivateSoundServer server;
        ASSERT_TRUE(server.Ready()) << server.Log().right(4000).toStdString();
        ASSERT_TRUE(server.Pactl({QStringLiteral("set-default-source"), QStringLiteral("b")}));

        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PULSE_SERVER"), server.Address());
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // The child goes before the server, whatever the end of the test.
        struct TEndChild {
            QProcess& Child;
            ~TEndChild()
            {
                if (Child.state() == QProcess::NotRunning)
                    return;
                Child.kill();
                Child.waitForFinished(-1);
            }
        } endChild{child};
        child.start(QStringLiteral(PIBO_DEFAULT_INPUT_CHILD), {QStringLiteral("1000"), second, first});
        ASSERT_TRUE(child.waitForStarted(30000));

        QByteArray line;
        child.write("\n");
        ASSERT_TRUE(ReadLineOf(child, line)) << "exit code " << child.exitCode();
        ASSERT_EQ(line, QByteArray("recorded"));

        ASSERT_TRUE(server.Pactl({QStringLiteral("set-default-source"), QStringLiteral("a")}));
        child.write("\n");
        ASSERT_TRUE(ReadLineOf(child, line)) << "exit code " << child.exitCode();
        ASSERT_EQ(line, QByteArray("recorded"));
        child.closeWriteChannel();
        ASSERT_TRUE(child.waitForFinished(30000));
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(child.exitCode(), 0);
        EXPECT_TRUE(server.Stop());
    }
    ExpectTone(second, 1000, "default b, the second source listed");
    ExpectTone(first, 440, "default switched to a, in the same process");
}

}  // namespace
