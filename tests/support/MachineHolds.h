#pragma once

// The moments the machine held a processor still, whatever ran on it. A
// virtual machine whose host is busy can stand a processor, or all of them
// at once, still for a tenth of a second at a time (the host runs other
// work), and a thread of the system's highest priorities waits with the
// rest; a test that times what a program shows against what a device
// played cannot tell such a hold from the program's own lateness.
//
// While a TMachineHolds lives, a thread of its own on each processor, at a
// real-time priority above the program's sound and picture threads and the
// test's readers (but below the sound servers'), waits WakeMs at a time and
// notes each wait that ended more than HeldMs late: from when it was due to
// when it came, that processor was held (the host ran other work, or a
// thread of a higher priority, a sound server's, kept it). Where the system grants no
// real-time priority nothing is noted (Watching is false): a thread of
// ordinary priority woken late shows only a busy machine, which a program
// must cope with.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>
#include <vector>

class TMachineHolds {
public:
    using TTime = std::chrono::steady_clock::time_point;
    static constexpr int WakeMs = 5;
    static constexpr int HeldMs = 20;

    struct THold {
        TTime From;
        TTime To;
        int Processor;
    };

    TMachineHolds();
    ~TMachineHolds();
    TMachineHolds(const TMachineHolds&) = delete;
    TMachineHolds& operator=(const TMachineHolds&) = delete;

    // Every processor the test may run on is watched at real-time priority.
    bool Watching() const;
    // The holds seen so far, in the order they ended.
    std::vector<THold> Holds() const;
    // Whether a hold seen so far lies (in part) within [from, to].
    bool HeldWithin(TTime from, TTime to) const;
    // Waits until every watcher has woken past at: a hold is seen at its
    // end, so that the holds up to at are all seen then.
    void WaitWatchedPast(TTime at) const;

    // The processors this process may run on.
    static std::vector<int> Processors();
    // Places the calling thread on processor alone, first-in first-out at
    // priority; false when the system refuses either.
    static bool PlaceThread(int processor, int priority);

private:
    void Watch(std::size_t index, int processor);

    mutable std::mutex FLock;  // guards what follows
    std::condition_variable FEnd;
    bool FEnding = false;
    int FStarted = 0;     // watchers that have taken their processor and priority
    int FRefused = 0;     // watchers the system refused either
    std::vector<THold> FHolds;
    std::vector<TTime> FLastWakes;  // each watcher's, by its place in FWatchers
    mutable int FWaiting = 0;       // callers of WaitWatchedPast
    mutable std::condition_variable FWoke;
    std::vector<std::thread> FWatchers;
};
