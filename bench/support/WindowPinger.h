#pragma once

// Pings the window's thread as a desktop pings a window: a thread of the
// pinger's own posts a ping to it every 20 ms, which the window's thread
// answers at its next turn of events (a wait that runs the window answers
// too); the figure is the longest a ping waited for its answer. Shared by
// the benchmarks and the bare Qt window they are measured beside
// (bare_window).

#include <QtCore/QObject>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

class TWindowPinger {
public:
    static constexpr int PingMs = 20;

    // Made on the window's thread; pings from now on.
    TWindowPinger();
    ~TWindowPinger();
    TWindowPinger(const TWindowPinger&) = delete;
    TWindowPinger& operator=(const TWindowPinger&) = delete;

    // The longest a ping waited for its answer so far (ms), a ping still
    // unanswered counted until now.
    double Longest();
    // Stops pinging (pings posted and unanswered count until now).
    void Stop();

private:
    using TClock = std::chrono::steady_clock;
    void Ping();
    void Answer(TClock::time_point sent);

    QObject FReceiver;
    std::mutex FLock;
    std::condition_variable FStopped;
    bool FStop = false;
    std::deque<TClock::time_point> FUnanswered;
    TClock::duration FLongest{};
    std::thread FThread;
};
