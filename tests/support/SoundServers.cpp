#include "SoundServers.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QProcessEnvironment>
#include <QtCore/QStandardPaths>
#include <QtCore/QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

// What a server has at most to get ready (a safety net against a hang, not
// a measure).
constexpr int ReadyMs = 30000;

// A process of a server (or its tone feeder) ends with the test process,
// also when that one is killed or crashes: none is left behind.
void EndWithTheTest(QProcess& process)
{
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
}

// The environment variables that tell a child its server.
constexpr const char* ServerSocketVariable = "PIBO_PRIVATE_SOUND_SERVER";
constexpr const char* ServerKindVariable = "PIBO_PRIVATE_SOUND_SERVER_KIND";

// Whether the pipe a source reads holds a tenth of a second of 44.1 kHz
// stereo sound within 10 s (its writer has begun).
bool ToneWaitsIn(const QString& pipe)
{
    // The server holds the pipe open for reading: this open does not wait.
    const int fd = ::open(QFile::encodeName(pipe).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool filled = LookUntil(
        [fd] {
            int pending = 0;
            return ::ioctl(fd, FIONREAD, &pending) == 0 && pending >= 44100 * 4 / 10;
        },
        10000);
    ::close(fd);
    return filled;
}

// The module a source of a tone is on each kind of server.
QString ToneModule(TSoundServerKind kind)
{
    return kind == TSoundServerKind::PulseAudio ? QStringLiteral("module-sine-source")
                                                : QStringLiteral("module-pipe-source");
}

}  // namespace

bool LookUntil(const std::function<bool()>& done, int timeoutMs)
{
    QTimer look;
    look.start(20);
    return RunEventsUntil(done, timeoutMs);
}

const char* SoundServerName(TSoundServerKind kind)
{
    return kind == TSoundServerKind::PulseAudio ? "PulseAudio" : "PipeWire";
}

std::string MissingSoundServerPrograms(TSoundServerKind kind)
{
    std::initializer_list<const char*> pulse = {"pulseaudio", "pactl", "parecord", "sox"};
    std::initializer_list<const char*> pipewire = {"pipewire", "wireplumber", "pipewire-pulse", "dbus-daemon",
                                                   "pactl",    "parecord",    "sox",            "pw-cat"};
    std::string missing;
    for (const char* program : kind == TSoundServerKind::PulseAudio ? pulse : pipewire) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty())
            missing += std::string(missing.empty() ? "" : " ") + program;
    }
    return missing;
}

namespace {
// Runs pactl against the server at socket (the test's own server without
// one): whether it succeeded, and what it printed, trimmed.
bool RunPactl(const QString& socket, const QStringList& args, QString* output)
{
    TToolProcess pactl;
    pactl.start(QStringLiteral("pactl"),
                (socket.isEmpty() ? QStringList() : QStringList{QStringLiteral("-s"), socket}) + args);
    if (!pactl.waitForFinished(10000) || pactl.exitStatus() != QProcess::NormalExit || pactl.exitCode() != 0)
        return false;
    if (output)
        *output = QString::fromUtf8(pactl.readAllStandardOutput()).trimmed();
    return true;
}
}  // namespace

QString PactlOutputAt(const QString& socket, const QStringList& args)
{
    QString output;
    return RunPactl(socket, args, &output) ? output : QString();
}

bool PactlAt(const QString& socket, const QStringList& args)
{
    return RunPactl(socket, args, nullptr);
}

bool SetDefaultSourceAt(const QString& socket, const QString& name)
{
    if (!PactlAt(socket, {QStringLiteral("set-default-source"), name}))
        return false;
    return LookUntil([&] { return PactlOutputAt(socket, {QStringLiteral("get-default-source")}) == name; }, 10000);
}

namespace {
// Sends signal to the PulseAudio server at socket, found by the process id
// both kinds write beside their socket: whether it went.
bool SignalServerAt(const QString& socket, int signal)
{
    QFile pidFile(QFileInfo(socket).dir().filePath(QStringLiteral("pid")));
    if (!pidFile.open(QIODevice::ReadOnly))
        return false;
    bool isNumber = false;
    const qint64 pid = pidFile.readAll().trimmed().toLongLong(&isNumber);
    return isNumber && pid > 0 && ::kill(static_cast<pid_t>(pid), signal) == 0;
}
}  // namespace

bool EndServerAt(const QString& socket, TSoundServerKind kind)
{
    if (kind == TSoundServerKind::PulseAudio)
        return PactlAt(socket, {QStringLiteral("exit")});
    return SignalServerAt(socket, SIGTERM);
}

bool FreezeServerAt(const QString& socket, bool frozen)
{
    return SignalServerAt(socket, frozen ? SIGSTOP : SIGCONT);
}

// ------------------------------------------------------------ tone sources

TToneSource::TToneSource(const QString& socket, TSoundServerKind kind, const QString& name, int frequency)
    : FSocket(socket)
{
    QStringList load{QStringLiteral("load-module"), ToneModule(kind), QStringLiteral("source_name=") + name,
                     QStringLiteral("rate=44100")};
    if (kind == TSoundServerKind::PulseAudio) {
        FModule = PactlOutputAt(socket, load << QStringLiteral("frequency=%1").arg(frequency));
        return;
    }
    if (!FDir.isValid())
        return;
    // The server makes the pipe and holds it open for reading.
    const QString pipe = FDir.filePath(QStringLiteral("tone.fifo"));
    FModule = PactlOutputAt(socket, load << QStringLiteral("file=") + pipe << QStringLiteral("format=s16le")
                                         << QStringLiteral("channels=2")
                                         << QStringLiteral("source_properties=device.description=") + name);
    if (FModule.isEmpty())
        return;
    // Without a length sox makes the tone for ever; it waits while the pipe
    // is full and ends when the server closes it.
    FFeeder = std::make_unique<TToolProcess>();
    EndWithTheTest(*FFeeder);
    FFeeder->setStandardOutputFile(pipe);
    FFeeder->setStandardErrorFile(QProcess::nullDevice());
    FFeeder->start(QStringLiteral("sox"),
                   {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("44100"), QStringLiteral("-c"),
                    QStringLiteral("2"), QStringLiteral("-b"), QStringLiteral("16"), QStringLiteral("-e"),
                    QStringLiteral("signed-integer"), QStringLiteral("-L"), QStringLiteral("-t"),
                    QStringLiteral("raw"), QStringLiteral("-"), QStringLiteral("synth"), QStringLiteral("sine"),
                    QString::number(frequency), QStringLiteral("vol"), QStringLiteral("0.8")});
    // The source is there once sox's tone is: PipeWire's source hands over
    // silence while its pipe is empty, and sox starts slowly on a busy
    // machine. The pipe fills meanwhile, as nothing records from it yet.
    if (!FFeeder->waitForStarted(10000) || !ToneWaitsIn(pipe)) {
        PactlAt(socket, {QStringLiteral("unload-module"), FModule});
        FModule.clear();
    }
}

TToneSource::~TToneSource()
{
    // Gone already when the tone sources were removed.
    if (!FModule.isEmpty())
        PactlAt(FSocket, {QStringLiteral("unload-module"), FModule});
    if (FFeeder && FFeeder->state() != QProcess::NotRunning) {
        FFeeder->kill();
        FFeeder->waitForFinished(-1);
    }
}

bool RemoveToneSources(const QString& socket, TSoundServerKind kind)
{
    return PactlAt(socket, {QStringLiteral("unload-module"), ToneModule(kind)});
}

// ------------------------------------------------------------ the server

struct TPrivateSoundServer::TServerProcess {
    QString Name;
    QProcess Process;
    QByteArray Output;
    bool Held = false;      // stopped by Freeze
    bool EndTold = false;   // its end is in Output, or it was ended by Stop
};

TPrivateSoundServer::TPrivateSoundServer(TSoundServerKind kind) : FKind(kind)
{
    if (!FDir.isValid())
        return;
    const QString home = FDir.filePath(QStringLiteral("home"));
    const QString runtime = FDir.filePath(QStringLiteral("runtime"));
    const QString state = FDir.filePath(QStringLiteral("state"));
    if (!QDir().mkpath(home) || !QDir().mkpath(runtime) || !QDir().mkpath(state) ||
        !QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner))
        return;
    FEnvironment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"PULSE_SERVER", "PIPEWIRE_REMOTE", "DBUS_SESSION_BUS_ADDRESS", ServerSocketVariable,
                             ServerKindVariable})
        FEnvironment.remove(QString::fromLatin1(name));
    FEnvironment.insert(QStringLiteral("HOME"), home);
    FEnvironment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    FEnvironment.insert(QStringLiteral("XDG_STATE_HOME"), state);
    FEnvironment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    if (kind == TSoundServerKind::PulseAudio)
        StartPulseAudio();
    else
        StartPipeWire();
    if (!FReady)
        return;
    // Listed in this order.
    for (const auto& [name, frequency] : {std::pair{"a", 440}, std::pair{"b", 1000}}) {
        FSources.push_back(std::make_unique<TToneSource>(FSocket, kind, QString::fromLatin1(name), frequency));
        if (!FSources.back()->Loaded()) {
            FReady = false;
            return;
        }
    }
}

TPrivateSoundServer::~TPrivateSoundServer()
{
    Stop();
}

TPrivateSoundServer::TServerProcess& TPrivateSoundServer::Start(const QString& program, const QStringList& args)
{
    FProcesses.push_back(std::make_unique<TServerProcess>());
    TServerProcess& p = *FProcesses.back();
    p.Name = program;
    p.Process.setProcessEnvironment(FEnvironment);
    p.Process.setProcessChannelMode(QProcess::MergedChannels);
    EndWithTheTest(p.Process);
    // Read as it comes, also later while the test runs events, so that it
    // never fills the pipe.
    QObject::connect(&p.Process, &QProcess::readyRead, &p.Process, [&p] { p.Output += p.Process.readAll(); });
    p.Process.start(program, args);
    return p;
}

void TPrivateSoundServer::StartPulseAudio()
{
    // Its socket and process id in its runtime folder, as PipeWire's.
    const QString runtime = FEnvironment.value(QStringLiteral("XDG_RUNTIME_DIR"));
    FEnvironment.insert(QStringLiteral("PULSE_RUNTIME_PATH"), runtime);
    FSocket = runtime + QStringLiteral("/native");
    TServerProcess& server =
        Start(QStringLiteral("pulseaudio"),
              {QStringLiteral("-n"), QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
               QStringLiteral("--use-pid-file=yes"), QStringLiteral("--log-target=stderr"),
               QStringLiteral("--log-level=info"), QStringLiteral("-L"),
               QStringLiteral("module-native-protocol-unix auth-anonymous=1 socket=") + FSocket});
    // Ready when the server says so.
    const auto started = [&] { return server.Output.contains("Daemon startup complete"); };
    RunEventsUntil([&] { return started() || server.Process.state() == QProcess::NotRunning; }, ReadyMs);
    FReady = started() && server.Process.state() == QProcess::Running;
}

void TPrivateSoundServer::StartPipeWire()
{
    const QString runtime = FEnvironment.value(QStringLiteral("XDG_RUNTIME_DIR"));
    FEnvironment.insert(QStringLiteral("PIPEWIRE_RUNTIME_DIR"), runtime);
    FEnvironment.insert(QStringLiteral("PULSE_RUNTIME_PATH"), runtime + QStringLiteral("/pulse"));
    FSocket = runtime + QStringLiteral("/pulse/native");
    // Every process started (or starting) and none ended.
    const auto running = [this] {
        for (const auto& p : FProcesses)
            if (p->Process.state() == QProcess::NotRunning)
                return false;
        return true;
    };

    // The session manager needs a bus: one of the server's own.
    const QString bus = QStringLiteral("unix:path=") + FDir.filePath(QStringLiteral("bus"));
    TServerProcess& dbus =
        Start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                              QStringLiteral("--nopidfile"), QStringLiteral("--address=") + bus,
                                              QStringLiteral("--print-address=1")});
    if (!LookUntil([&] { return dbus.Output.contains("unix:path=") || !running(); }) || !running())
        return;
    FEnvironment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus);

    Start(QStringLiteral("pipewire"), {});
    const QString pipewireSocket = runtime + QStringLiteral("/pipewire-0");
    if (!LookUntil([&] { return QFileInfo::exists(pipewireSocket) || !running(); }) || !running())
        return;
    Start(QStringLiteral("wireplumber"), {});
    Start(QStringLiteral("pipewire-pulse"), {});
    // Ready once the session manager is a client of the server: it links
    // the streams to the devices.
    FReady = LookUntil([&] {
        return !running() ||
               PactlOutputAt(FSocket, {QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("clients")})
                   .contains(QStringLiteral("wireplumber"));
    }) && running();
}

QByteArray TPrivateSoundServer::Log() const
{
    QByteArray log = FEndedLog;
    for (const auto& p : FProcesses)
        log += "--- " + p->Name.toUtf8() + ":\n" + p->Output;
    return log;
}

bool TPrivateSoundServer::Pactl(const QStringList& args)
{
    return PactlAt(FSocket, args);
}

bool TPrivateSoundServer::LoadDefaultNullSink(const QString& name)
{
    return Pactl({QStringLiteral("load-module"), QStringLiteral("module-null-sink"), QStringLiteral("sink_name=") + name,
                  QStringLiteral("rate=44100")}) &&
           Pactl({QStringLiteral("set-default-sink"), name});
}

bool TPrivateSoundServer::Freeze(bool frozen)
{
    // The PulseAudio server, or PipeWire's (started last).
    if (FProcesses.empty() || FProcesses.back()->Process.state() != QProcess::Running)
        return false;
    TServerProcess& server = *FProcesses.back();
    if (::kill(static_cast<pid_t>(server.Process.processId()), frozen ? SIGSTOP : SIGCONT) != 0)
        return false;
    server.Held = frozen;
    return true;
}

bool TPrivateSoundServer::Stop()
{
    if (!FProcesses.empty() && FProcesses.back()->Held)
        Freeze(false);
    // The sources first: a feeder ends with its pipe.
    FSources.clear();
    bool ended = true;
    for (auto it = FProcesses.rbegin(); it != FProcesses.rend(); ++it) {
        QProcess& process = (*it)->Process;
        if (process.state() == QProcess::NotRunning) {
            if (!(*it)->EndTold) {
                (*it)->EndTold = true;
                (*it)->Output += process.readAll() +
                                 QStringLiteral("(it had ended before the stop: %1 %2)\n")
                                     .arg(process.exitStatus() == QProcess::CrashExit ? QStringLiteral("crashed, signal")
                                                                                       : QStringLiteral("exit code"))
                                     .arg(process.exitCode())
                                     .toUtf8();
            }
            continue;
        }
        process.terminate();
        if (!process.waitForFinished(10000)) {
            process.kill();
            process.waitForFinished(-1);
        }
        (*it)->Output += process.readAll();
        (*it)->EndTold = true;
        ended = ended && process.state() == QProcess::NotRunning;
    }
    return ended;
}

bool TPrivateSoundServer::StartAgain()
{
    if (!Stop())
        return false;
    // What the ended processes left of their sockets would pass for the new
    // ones being there.
    const QString runtime = FEnvironment.value(QStringLiteral("XDG_RUNTIME_DIR"));
    for (const QString& left : {FDir.filePath(QStringLiteral("bus")), runtime + QStringLiteral("/pipewire-0"),
                                runtime + QStringLiteral("/pipewire-0.lock"), FSocket})
        QFile::remove(left);
    FReady = false;
    // The ended processes are kept for the log only.
    FEndedLog = Log();
    FProcesses.clear();
    if (FKind == TSoundServerKind::PulseAudio)
        StartPulseAudio();
    else
        StartPipeWire();
    return FReady;
}

bool TPrivateSoundServer::Kill(const QString& program)
{
    for (const auto& p : FProcesses) {
        if (p->Name != program || p->Process.state() != QProcess::Running)
            continue;
        // A process held still ends too.
        if (::kill(static_cast<pid_t>(p->Process.processId()), SIGKILL) != 0)
            return false;
        p->Held = false;
        p->Process.waitForFinished(10000);
        p->Output += p->Process.readAll() + "(killed by the test)\n";
        p->EndTold = true;
        return p->Process.state() == QProcess::NotRunning;
    }
    return false;
}

bool TPrivateSoundServer::StartAgain(const QString& program)
{
    if (FKind == TSoundServerKind::PulseAudio || program != QLatin1String("pipewire-pulse"))
        return StartAgain();
    const auto ended = std::find_if(FProcesses.begin(), FProcesses.end(), [&](const auto& p) {
        return p->Name == program && p->Process.state() == QProcess::NotRunning;
    });
    if (ended == FProcesses.end())
        return false;
    // The ended process is kept for the log only.
    FEndedLog += "--- " + program.toUtf8() + ":\n" + (*ended)->Output;
    FProcesses.erase(ended);
    QFile::remove(FSocket);
    Start(program, {});
    const auto running = [this] {
        return std::all_of(FProcesses.begin(), FProcesses.end(),
                           [](const auto& p) { return p->Process.state() != QProcess::NotRunning; });
    };
    // Ready once it lists the session manager among its clients, as at the
    // first start.
    FReady = LookUntil([&] {
        return !running() ||
               PactlOutputAt(FSocket, {QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("clients")})
                   .contains(QStringLiteral("wireplumber"));
    }) && running();
    return FReady;
}

bool ThisProcessServer(QString& socket, TSoundServerKind& kind)
{
    socket = qEnvironmentVariable(ServerSocketVariable);
    kind = qEnvironmentVariable(ServerKindVariable) == QLatin1String(SoundServerName(TSoundServerKind::PipeWire))
               ? TSoundServerKind::PipeWire
               : TSoundServerKind::PulseAudio;
    return !socket.isEmpty();
}

void RunCaseOnPrivateServer(const QString& inner, TSoundServerKind kind)
{
    const std::string missing = MissingSoundServerPrograms(kind);
    if (!missing.empty())
        PIBO_SKIP_WITHOUT(missing);
    TPrivateSoundServer server(kind);
    ASSERT_TRUE(server.Ready()) << server.Log().right(4000).toStdString();
    QByteArray printed;  // goes after the child: it may print while it is ended
    TServerChild child(server);
    child.setProcessChannelMode(QProcess::MergedChannels);
    QObject::connect(&child, &QProcess::readyRead, &child, [&] { printed += child.readAll(); });
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + inner});
    ASSERT_TRUE(RunEventsUntil([&] { return child.state() == QProcess::NotRunning; }, 90000))
        << QString::fromLocal8Bit(printed).right(8000).toStdString();
    printed += child.readAll();
    const QString output = QString::fromLocal8Bit(printed);
    const bool passed = child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0 &&
                        output.contains(QStringLiteral("[       OK ] ") + inner);
    EXPECT_TRUE(passed) << output.right(8000).toStdString();
    // What the server said meanwhile (a server that ended, a client it let go).
    const bool stopped = server.Stop();
    if (!passed)
        ADD_FAILURE() << "the server's log:\n" << server.Log().right(6000).toStdString();
    EXPECT_TRUE(stopped) << server.Log().right(4000).toStdString();
}

TServerChild::TServerChild(const TPrivateSoundServer& server)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PULSE_SERVER"), server.Address());
    env.insert(QString::fromLatin1(ServerSocketVariable), server.Socket());
    env.insert(QString::fromLatin1(ServerKindVariable), QString::fromLatin1(SoundServerName(server.Kind())));
    setProcessEnvironment(env);
    EndWithTheTest(*this);
}

TServerChild::~TServerChild()
{
    if (state() == QProcess::NotRunning)
        return;
    kill();
    waitForFinished(-1);
}

// ------------------------------------------------------------ monitor

double RecordingSecondsAt(const std::vector<TRecordingArrival>& arrivals, int rate,
                          std::chrono::steady_clock::time_point t)
{
    // The last sample an arrival held was played no later than it came: at
    // t the recording had come that far less the time between, at least.
    double seconds = 0;
    for (const TRecordingArrival& arrival : arrivals) {
        const double after = std::chrono::duration<double>(arrival.At - t).count();
        if (after >= 0 && after <= 2)
            seconds = std::max(seconds, static_cast<double>(arrival.Samples) / rate - after);
    }
    return seconds;
}

TMonitorRecording::TMonitorRecording(const TPrivateSoundServer& server, const QString& sink, int latencyMs)
{
    QObject::connect(&FRecorder, &QProcess::readyReadStandardOutput, &FRecorder, [this] {
        const auto now = std::chrono::steady_clock::now();
        TakeOutput();
        FArrivals.push_back({now, FPcm.size() / 2});
        if (OnData)
            OnData();
    });
    QObject::connect(&FRecorder, &QProcess::readyReadStandardError, &FRecorder,
                     [this] { FErrors += FRecorder.readAllStandardError(); });
    // In stereo, made mono here: PipeWire's server adds the channels up
    // where PulseAudio's averages them.
    FRecorder.start(QStringLiteral("parecord"),
                    {QStringLiteral("-s"), server.Socket(), QStringLiteral("-d"), sink + QStringLiteral(".monitor"),
                     QStringLiteral("--raw"), QStringLiteral("--format=s16le"), QStringLiteral("--rate=44100"),
                     QStringLiteral("--channels=2"), QStringLiteral("--latency-msec=%1").arg(latencyMs)});
}

void TakeStereoAsMono(QByteArray& stereo, QByteArray& pcm)
{
    const qsizetype frames = stereo.size() / 4;
    const qsizetype at = pcm.size();
    pcm.resize(at + frames * 2);
    for (qsizetype i = 0; i < frames; ++i) {
        std::int16_t left = 0;
        std::int16_t right = 0;
        std::memcpy(&left, stereo.constData() + i * 4, 2);
        std::memcpy(&right, stereo.constData() + i * 4 + 2, 2);
        const auto mono = static_cast<std::int16_t>((left + right) / 2);
        std::memcpy(pcm.data() + at + i * 2, &mono, 2);
    }
    stereo.remove(0, frames * 4);
}

void TMonitorRecording::TakeOutput()
{
    FStereo += FRecorder.readAllStandardOutput();
    TakeStereoAsMono(FStereo, FPcm);
}

TMonitorRecording::~TMonitorRecording()
{
    Stop();
}

bool TMonitorRecording::WaitForMore(double seconds, int timeoutMs)
{
    const qsizetype wanted = FPcm.size() + static_cast<qsizetype>(seconds * Rate) * 2;
    return RunEventsUntil([&] { return FPcm.size() >= wanted || FRecorder.state() == QProcess::NotRunning; },
                          timeoutMs) &&
           FPcm.size() >= wanted;
}

QByteArray TMonitorRecording::Stop()
{
    if (FRecorder.state() != QProcess::NotRunning) {
        FRecorder.terminate();
        if (!FRecorder.waitForFinished(10000)) {
            FRecorder.kill();
            FRecorder.waitForFinished(-1);
        }
    }
    TakeOutput();
    return FPcm;
}

namespace {

// A reader of a sink's pipe takes what the sink plays as a sound card would,
// whatever else the machine does: above every thread of ordinary priority
// where the system lets it.
void RaisePipeReader()
{
    const sched_param realTime{1};
    pthread_setschedparam(pthread_self(), SCHED_FIFO, &realTime);
}

}  // namespace

TSinkPipe::~TSinkPipe()
{
    for (const int fd : {FPipe, FWake[0], FWake[1]})
        if (fd >= 0)
            ::close(fd);
}

std::string TSinkPipe::Make(const QString& path, int bytes)
{
    const QByteArray name = QFile::encodeName(path);
    if (::mkfifo(name.constData(), 0600) != 0)
        return "mkfifo: " + std::string(std::strerror(errno));
    // Read and write: the open does not wait for the sink, and the pipe
    // never reads as ended.
    FPipe = ::open(name.constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (FPipe < 0 || ::pipe2(FWake, O_CLOEXEC | O_NONBLOCK) != 0)
        return "the pipe did not open: " + std::string(std::strerror(errno));
    if (bytes > 0 && ::fcntl(FPipe, F_SETPIPE_SZ, bytes) < 0) {
        QFile most(QStringLiteral("/proc/sys/fs/pipe-max-size"));
        if (most.open(QIODevice::ReadOnly))
            ::fcntl(FPipe, F_SETPIPE_SZ, most.readAll().trimmed().toInt());
    }
    return {};
}

std::size_t TSinkPipe::ReadSome(char* to, std::size_t size)
{
    for (;;) {
        // While the pipe is empty the sink is late, suspended or not yet
        // there.
        pollfd fds[2] = {{FPipe, POLLIN, 0}, {FWake[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0 && errno != EINTR)
            return 0;
        if (fds[1].revents != 0)
            return 0;
        const ssize_t n = ::read(FPipe, to, size);
        if (n > 0)
            return static_cast<std::size_t>(n);
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            return 0;
    }
}

void TSinkPipe::End()
{
    const char end = 1;
    [[maybe_unused]] const ssize_t written = ::write(FWake[1], &end, 1);
}

TPipeSink::TPipeSink(TPrivateSoundServer& server, const QString& folder, const QString& name)
{
    const QString pipe = folder + QLatin1Char('/') + name + QStringLiteral(".pipe");
    // Six seconds of the sink's sound.
    FProblem = FPipe.Make(pipe, 1 << 20);
    if (!FProblem.empty())
        return;
    FReader = std::thread([this] { Read(); });
    QStringList sink{QStringLiteral("load-module"), QStringLiteral("module-pipe-sink"),
                     QStringLiteral("file=") + pipe,   QStringLiteral("sink_name=") + name,
                     QStringLiteral("format=s16le"),   QStringLiteral("rate=%1").arg(Rate),
                     QStringLiteral("channels=2")};
    if (server.Kind() == TSoundServerKind::PulseAudio)
        sink << QStringLiteral("use_system_clock_for_timing=yes");
    if (!server.Pactl(sink))
        FProblem = "the pipe sink was not loaded";
}

TPipeSink::~TPipeSink()
{
    if (FReader.joinable()) {
        FPipe.End();
        FReader.join();
    }
}

QByteArray TPipeSink::Pcm() const
{
    std::lock_guard<std::mutex> lock(FLock);
    return FPcm;
}

void TPipeSink::Read()
{
    RaisePipeReader();
    QByteArray stereo;
    std::vector<char> buffer(16384);
    for (;;) {
        const std::size_t n = FPipe.ReadSome(buffer.data(), buffer.size());
        if (n == 0)
            return;
        stereo.append(buffer.data(), static_cast<qsizetype>(n));
        std::lock_guard<std::mutex> lock(FLock);
        TakeStereoAsMono(stereo, FPcm);
    }
}

TSteppedChild::TSteppedChild(const TPrivateSoundServer& server, const QString& inner, int timeoutMs)
    : FChild(server), FInner(inner), FTimeoutMs(timeoutMs)
{
    FChild.setProcessChannelMode(QProcess::MergedChannels);
    QObject::connect(&FChild, &QProcess::readyRead, &FChild, [this] { FPrinted += FChild.readAll(); });
    FChild.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + FInner});
}

bool TSteppedChild::Reached(const char* step)
{
    const QByteArray line = QByteArray("@") + step + '\n';
    RunEventsUntil([&] { return FPrinted.contains(line) || FChild.state() == QProcess::NotRunning; }, FTimeoutMs);
    FPrinted += FChild.readAll();
    return FPrinted.contains(line);
}

void TSteppedChild::Tell(const char* word)
{
    FChild.write(QByteArray(word) + '\n');
}

bool TSteppedChild::Passed()
{
    RunEventsUntil([&] { return FChild.state() == QProcess::NotRunning; }, FTimeoutMs);
    FPrinted += FChild.readAll();
    return FChild.exitStatus() == QProcess::NormalExit && FChild.exitCode() == 0 &&
           FPrinted.contains(("[       OK ] " + FInner).toUtf8());
}

std::string TSteppedChild::Printed() const
{
    return QString::fromLocal8Bit(FPrinted).right(8000).toStdString();
}

void TellDriver(const char* step)
{
    std::printf("@%s\n", step);
    std::fflush(stdout);
}

TDriverWords::TDriverWords() : FNotifier(STDIN_FILENO, QSocketNotifier::Read)
{
    QObject::connect(&FNotifier, &QSocketNotifier::activated, [this] {
        char buffer[256];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n > 0)
            FText.append(buffer, n);
        else
            FNotifier.setEnabled(false);
    });
}

bool TDriverWords::WaitFor(const char* word, int timeoutMs)
{
    const QByteArray line = QByteArray(word) + '\n';
    qsizetype at = -1;
    const auto written = [&] {
        at = FText.startsWith(line) ? 0 : FText.indexOf('\n' + line);
        if (at > 0)
            ++at;
        return at >= 0;
    };
    if (!RunEventsUntil(written, timeoutMs))
        return false;
    FText.remove(at, line.size());
    return true;
}

bool ServerListsAt(const QString& socket, const QString& kind, const QString& name)
{
    const QStringList lines = PactlOutputAt(socket, {QStringLiteral("list"), QStringLiteral("short"), kind})
                                  .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return std::any_of(lines.begin(), lines.end(),
                       [&](const QString& line) { return line.split(QLatin1Char('\t')).value(1) == name; });
}

QString SinkOfTheOnlyPlay(const QString& socket)
{
    // A player's output on PipeWire keeps a stream made ahead for its next
    // reset beside the one that plays: that one is not a play.
    const QJsonArray inputs =
        QJsonDocument::fromJson(PactlOutputAt(socket, {QStringLiteral("--format=json"), QStringLiteral("list"),
                                                       QStringLiteral("sink-inputs")})
                                    .toUtf8())
            .array();
    QList<int> plays;
    for (const QJsonValue& input : inputs)
        if (input[QLatin1String("properties")][QLatin1String("media.name")].toString() !=
            QLatin1String("playback ahead"))
            plays.append(input[QLatin1String("sink")].toInt(-1));
    if (plays.size() != 1)
        return QString();
    const QJsonArray sinks =
        QJsonDocument::fromJson(PactlOutputAt(socket, {QStringLiteral("--format=json"), QStringLiteral("list"),
                                                       QStringLiteral("short"), QStringLiteral("sinks")})
                                    .toUtf8())
            .array();
    for (const QJsonValue& sink : sinks)
        if (sink[QLatin1String("index")].toInt(-2) == plays.first())
            return sink[QLatin1String("name")].toString();
    return QString();
}

TPacedPipeSink::TPacedPipeSink(TPrivateSoundServer& server, const QString& folder, const QString& name,
                               double readRate)
    : FReadRate(readRate)
{
    const QString pipe = folder + QLatin1Char('/') + name + QStringLiteral(".pipe");
    FProblem = FPipe.Make(pipe);
    if (!FProblem.empty())
        return;
    FReader = std::thread([this] { Read(); });
    if (server.Kind() == TSoundServerKind::PipeWire) {
        FProblem = StartPipeWireCard(server, pipe, name);
        return;
    }
    const QStringList sink{QStringLiteral("load-module"), QStringLiteral("module-pipe-sink"),
                           QStringLiteral("file=") + pipe,   QStringLiteral("sink_name=") + name,
                           QStringLiteral("format=s16le"),   QStringLiteral("rate=%1").arg(Rate),
                           QStringLiteral("channels=2"),     QStringLiteral("use_system_clock_for_timing=no")};
    if (!server.Pactl(sink))
        FProblem = "the pipe sink was not loaded";
    else if (!server.Pactl({QStringLiteral("set-default-sink"), name}))
        FProblem = "the pipe sink was not made the default";
}

std::string TPacedPipeSink::Missing(TSoundServerKind kind)
{
#ifdef PIBO_PIPEWIRE_CARD
    return {};
#else
    return kind == TSoundServerKind::PipeWire ? "libpipewire-0.3-dev (the PipeWire card of the tests)" : "";
#endif
}

std::string TPacedPipeSink::StartPipeWireCard(const TPrivateSoundServer& server, const QString& pipe,
                                              const QString& name)
{
#ifdef PIBO_PIPEWIRE_CARD
    // PipeWire's own socket, beside the folder of its PulseAudio socket.
    QDir runtime = QFileInfo(server.Socket()).dir();
    if (!runtime.cdUp())
        return "no PipeWire folder";
    FCard = std::make_unique<QProcess>();
    FCard->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    FCard->start(QStringLiteral(PIBO_PIPEWIRE_CARD), {runtime.filePath(QStringLiteral("pipewire-0")), name, pipe});
    QByteArray printed;
    const bool ready = RunEventsUntil(
        [&] {
            printed += FCard->readAllStandardOutput();
            return printed.contains("ready\n") || FCard->state() == QProcess::NotRunning;
        },
        10000);
    if (!ready || FCard->state() != QProcess::Running)
        return "the PipeWire card did not start: " + FCard->readAllStandardError().toStdString();
    // The server lists the node as a sink once the session manager has seen
    // it, and takes it as the default a moment after it is told.
    const auto listed = [&] {
        const QStringList lines =
            PactlOutputAt(server.Socket(), {QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sinks")})
                .split(u'\n');
        return std::any_of(lines.begin(), lines.end(),
                           [&](const QString& line) { return line.split(u'\t').value(1) == name; });
    };
    if (!LookUntil(listed, 10000))
        return "the PipeWire card was not listed as a sink";
    if (!PactlAt(server.Socket(), {QStringLiteral("set-default-sink"), name}) ||
        !LookUntil([&] { return PactlOutputAt(server.Socket(), {QStringLiteral("get-default-sink")}) == name; },
                   10000))
        return "the PipeWire card was not made the default";
    return {};
#else
    return Missing(server.Kind());
#endif
}

TPacedPipeSink::~TPacedPipeSink()
{
    if (FCard && FCard->state() != QProcess::NotRunning) {
        FCard->kill();
        FCard->waitForFinished(-1);
    }
    if (FReader.joinable()) {
        {
            std::lock_guard<std::mutex> lock(FLock);
            FEnding = true;
        }
        FEnd.notify_all();
        FPipe.End();
        FReader.join();
    }
}

std::vector<TPacedPipeSink::TClick> TPacedPipeSink::Clicks() const
{
    std::lock_guard<std::mutex> lock(FLock);
    return FClicks;
}

long long TPacedPipeSink::FramesRead() const
{
    std::lock_guard<std::mutex> lock(FLock);
    return FFrames;
}

void TPacedPipeSink::Read()
{
    using Clock = std::chrono::steady_clock;
    constexpr int FrameBytes = 4;
    constexpr long long ChunkFrames = Rate / 200;  // 5 ms
    constexpr int Loud = 3277;                     // a tenth of full scale
    const long long quietFrames = Rate / 4;
    const auto framesTime = [this](long long frames) {
        return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(frames / FReadRate));
    };
    // A card's clock does not wait for a busy machine: the reader runs ahead
    // of the machine's work where the system lets it (a thread of real-time
    // priority), and a reader held up all the same is a card that stood
    // still meanwhile (below).
    RaisePipeReader();
    // The reader's clock: frame n of the pipe is taken at base + n / FReadRate.
    Clock::time_point base{};
    bool started = false;
    long long frames = 0;
    long long quiet = 0;
    std::vector<char> chunk(static_cast<std::size_t>(ChunkFrames * FrameBytes));
    for (;;) {
        if (started) {
            // The device takes the next chunk when its clock says so.
            std::unique_lock<std::mutex> lock(FLock);
            if (FEnd.wait_until(lock, base + framesTime(frames + ChunkFrames), [this] { return FEnding; }))
                return;
        }
        std::size_t got = 0;
        while (got < chunk.size()) {
            const std::size_t n = FPipe.ReadSome(chunk.data() + got, chunk.size() - got);
            if (n == 0)
                return;
            got += n;
        }
        const Clock::time_point now = Clock::now();
        if (!started || now > base + framesTime(frames + 2 * ChunkFrames)) {
            // The clock starts (again) with the chunk taken now: at the
            // start, after the pipe ran empty (the sink was late, suspended
            // or not yet there), or after the reader itself was held up by
            // more than a chunk. The card takes no sound faster than its
            // pace: what the pipe held meanwhile waited there, as the
            // server's latency of the sink counts it.
            base = now - framesTime(frames + ChunkFrames);
            started = true;
        }
        std::vector<TClick> clicks;
        const auto* samples = reinterpret_cast<const std::int16_t*>(chunk.data());
        for (long long i = 0; i < ChunkFrames; ++i) {
            const int left = samples[2 * i];
            const int right = samples[2 * i + 1];
            if (std::abs(left) < Loud && std::abs(right) < Loud) {
                ++quiet;
                continue;
            }
            if (quiet >= quietFrames)
                clicks.push_back({base + framesTime(frames + i), frames + i});
            quiet = 0;
        }
        frames += ChunkFrames;
        std::lock_guard<std::mutex> lock(FLock);
        FFrames = frames;
        FClicks.insert(FClicks.end(), clicks.begin(), clicks.end());
    }
}
