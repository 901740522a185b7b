/*
 * Measures this process's memory through Linux's /proc, runs outside tools, builds WAV headers and
 * keeps a bare window's process beside the window under test. A step's memory growth needs the
 * peak reset and read before it, then read again after it. TWindowPings starts its child first and
 * pings our window only once the child has reported or ended; Stop ends both and keeps the result,
 * which Count folds into the counters.
 */
#include "BenchSupport.h"

#include "ToolProcess.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>
#include <QtCore/QEventLoop>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTimer>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

// Scans for the VmHWM line; stol skips the blanks and stops before the unit, so "VmHWM:   2048 kB"
// gives 2048. Without such a line the result is 0.
long PeakRssKiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    return 0;
}

long ResidentKiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    return 0;
}

void ResetPeakRss()
{
    std::ofstream clear("/proc/self/clear_refs");
    // Writing 5 makes the kernel set VmHWM back to the present resident size, so a peak read
    // afterwards starts from there, not from zero.
    clear << "5";
}

void PlainSequentialRead(benchmark::State& state, const QString& path)
{
    std::vector<char> buffer(65536);
    std::int64_t total = 0;
    for (auto _ : state) {
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
        if (fd < 0) {
            state.SkipWithError("cannot open the file");
            return;
        }
        total = 0;
        for (;;) {
            const ssize_t n = ::read(fd, buffer.data(), buffer.size());
            if (n <= 0)
                break;
            total += n;
        }
        ::close(fd);
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(state.iterations() * total);
}

// The tool has 10 seconds to start, then runs without a time limit.
bool RunTool(const QString& program, const QStringList& args)
{
    TToolProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(program, args);
    return process.waitForStarted(10000) && process.waitForFinished(-1) && process.exitStatus() == QProcess::NormalExit
           && process.exitCode() == 0;
}

QByteArray PcmWaveHeader(int channels, int rate, int bits, std::uint32_t dataBytes)
{
    QByteArray b;
    const auto put = [&b](std::uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            b.append(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    // Bytes of one sample over all channels: 2 channels of 16 bits give 4, so at 44100 Hz the byte
    // rate is 176400.
    const std::uint32_t align = static_cast<std::uint32_t>(channels * bits / 8);
    b.append("RIFF");
    // The RIFF size leaves out its own first 8 bytes: 44 - 8 = 36.
    put(36 + dataBytes, 4);
    b.append("WAVEfmt ");
    put(16, 4);
    put(1, 2);
    put(static_cast<std::uint32_t>(channels), 2);
    put(static_cast<std::uint32_t>(rate), 4);
    put(static_cast<std::uint32_t>(rate) * align, 4);
    put(align, 2);
    put(static_cast<std::uint32_t>(bits), 2);
    b.append("data");
    put(dataBytes, 4);
    return b;
}

int RunBenchmarks(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

TWindowPings::TWindowPings(TStart start) : FBare(std::make_unique<QProcess>())
{
    FBare->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    FBare->start(QCoreApplication::applicationDirPath() + QStringLiteral("/bare_window"), QStringList());
    // The bare window is pinged from its "ready" on, ours from then on too.
    while (FBare->state() != QProcess::NotRunning && !FBare->canReadLine())
        FBare->waitForReadyRead(1000);
    // Takes the ready line out, so that Stop finds the number alone in the output.
    if (FBare->canReadLine())
        FBare->readLine();
    if (start == psNow)
        PingOurs();
}

void TWindowPings::PingOurs()
{
    if (!FOurs && !FStopped)
        FOurs = std::make_unique<TWindowPinger>();
}

TWindowPings::~TWindowPings()
{
    Stop();
}

TWindowPings::TLongest TWindowPings::Stop()
{
    if (FStopped)
        return FLongest;
    FStopped = true;
    if (FOurs) {
        FOurs->Stop();
        // Read before the wait for the child, since an unanswered ping counts until the moment of
        // reading.
        FLongest.Ours = FOurs->Longest();
    }
    FLongest.Bare = -1;
    if (FBare->state() != QProcess::NotRunning) {
        FBare->write("stop\n");
        FBare->closeWriteChannel();
        FBare->waitForFinished(-1);
        bool read = false;
        const double bare = FBare->readAll().trimmed().toDouble(&read);
        if (read)
            FLongest.Bare = bare;
    }
    return FLongest;
}

// Keeps the largest value seen under each name. The ratio is the worst of the single ratios, not
// the ratio of the worsts: 40/20 and then 30/10 ms leave 40, 20 and 3.
void TWindowPings::Count(benchmark::State& state, const TLongest& longest, const std::string& prefix)
{
    const auto worst = [&state, &prefix](const char* counter, double value) {
        const std::string name = prefix + counter;
        const auto it = state.counters.find(name);
        state.counters[name] = it == state.counters.end() ? value : std::max(double(it->second), value);
    };
    worst("longest_ping_ms", longest.Ours);
    worst("bare_window_ping_ms", longest.Bare);
    if (longest.Bare > 0)
        worst("x_bare_window", longest.Ours / longest.Bare);
}

void LetQueuedWorkRun(int rounds)
{
    for (int i = 0; i < rounds; ++i) {
        // A nested loop does not run deletes deferred outside it, so they are sent explicitly
        // first.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QEventLoop loop;
        QTimer::singleShot(20, &loop, &QEventLoop::quit);
        loop.exec();
    }
}
