#pragma once

// What the benchmark programs share.

#include <QtCore/QByteArray>
#include <QtCore/QElapsedTimer>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QProcess>
#include <QtCore/QTimer>

#include <cstdint>
#include <memory>

#include <benchmark/benchmark.h>

#include "WindowPinger.h"

// Peak resident memory of this process in KiB, and its reset (so that a
// counter shows the growth of one step, not of everything before it).
long PeakRssKiB();
void ResetPeakRss();

// Resident memory of this process now, in KiB; 0 when it cannot be read.
long ResidentKiB();

// One benchmark iteration loop reading the whole file sequentially, 64 KiB at
// a time: the I/O speed the other benchmarks of a run compare with.
void PlainSequentialRead(benchmark::State& state, const QString& path);

// Runs an outside tool to its end; true when it ended normally with code 0.
// Its error output goes to ours.
bool RunTool(const QString& program, const QStringList& args);

// Lets queued work (deferred deletes, the players' news) run: rounds times,
// the deferred deletes sent and then 20 ms of the event loop.
void LetQueuedWorkRun(int rounds);

// The 44-byte header of a PCM WAV file holding dataBytes bytes of sound.
QByteArray PcmWaveHeader(int channels, int rate, int bits, std::uint32_t dataBytes);

// The longest a ping of the window's waited for its answer (TWindowPinger),
// beside a bare Qt window's in the same run: from its making the window's
// thread is pinged every 20 ms, and so is a bare Qt window in a process of
// its own (bare_window, beside the benchmark), which shows what the machine
// alone costs a window meanwhile. The bare window is pinged once it is made
// and shown; a window that opens is pinged the same way when made with
// psFromShown and started (PingOurs) once it is shown.
class TWindowPings {
public:
    enum TStart { psNow, psFromShown };
    explicit TWindowPings(TStart start = psNow);
    // Starts pinging the window's thread (psFromShown).
    void PingOurs();
    ~TWindowPings();
    TWindowPings(const TWindowPings&) = delete;
    TWindowPings& operator=(const TWindowPings&) = delete;

    struct TLongest {
        double Ours = 0;  // ms
        double Bare = 0;  // ms; negative when the bare window could not run
    };
    // Stops both and gives their longest waits.
    TLongest Stop();
    // The counters of a benchmark for them: longest_ping_ms, bare_window_ping_ms
    // and their ratio (the worst over the iterations so far), their names
    // begun with prefix when given (close_longest_ping_ms, ...).
    static void Count(benchmark::State& state, const TLongest& longest, const std::string& prefix = {});

private:
    std::unique_ptr<TWindowPinger> FOurs;
    std::unique_ptr<QProcess> FBare;
    bool FStopped = false;
    TLongest FLongest;
};

// Runs the benchmarks named on the command line (Google Benchmark's flags).
int RunBenchmarks(int argc, char** argv);
