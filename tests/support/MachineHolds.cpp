#include "MachineHolds.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>

namespace {

// Above the program's sound and picture threads and the test's pipe readers
// (the lowest real-time priority), below the sound servers' own threads: a
// processor one of them keeps busy holds the watcher as it holds the
// program's threads.
constexpr int WatchPriority = 2;

}  // namespace

std::vector<int> TMachineHolds::Processors()
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    std::vector<int> processors;
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0)
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
            if (CPU_ISSET(cpu, &allowed))
                processors.push_back(cpu);
    return processors;
}

bool TMachineHolds::PlaceThread(int processor, int priority)
{
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(processor, &one);
    const sched_param param{priority};
    return pthread_setaffinity_np(pthread_self(), sizeof one, &one) == 0 &&
           pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0;
}

TMachineHolds::TMachineHolds()
{
    const std::vector<int> processors = Processors();
    FLastWakes.assign(processors.size(), TTime::min());
    for (std::size_t i = 0; i < processors.size(); ++i)
        FWatchers.emplace_back([this, i, cpu = processors[i]] { Watch(i, cpu); });
    // Watching tells of every watcher: each has taken its place or been
    // refused before the constructor returns.
    std::unique_lock<std::mutex> lock(FLock);
    FEnd.wait(lock, [&] { return FStarted + FRefused == static_cast<int>(processors.size()); });
}

TMachineHolds::~TMachineHolds()
{
    {
        std::lock_guard<std::mutex> lock(FLock);
        FEnding = true;
    }
    FEnd.notify_all();
    for (std::thread& watcher : FWatchers)
        watcher.join();
}

bool TMachineHolds::Watching() const
{
    std::lock_guard<std::mutex> lock(FLock);
    return FStarted > 0 && FRefused == 0;
}

std::vector<TMachineHolds::THold> TMachineHolds::Holds() const
{
    std::lock_guard<std::mutex> lock(FLock);
    return FHolds;
}

bool TMachineHolds::HeldWithin(TTime from, TTime to) const
{
    std::lock_guard<std::mutex> lock(FLock);
    return std::any_of(FHolds.begin(), FHolds.end(),
                       [&](const THold& hold) { return hold.From <= to && hold.To >= from; });
}

void TMachineHolds::WaitWatchedPast(TTime at) const
{
    std::unique_lock<std::mutex> lock(FLock);
    ++FWaiting;
    // A watcher the system refused never wakes: there is nothing to wait for.
    FWoke.wait(lock, [&] {
        return FRefused > 0 || std::all_of(FLastWakes.begin(), FLastWakes.end(),
                                           [at](TTime woke) { return woke > at; });
    });
    --FWaiting;
}

void TMachineHolds::Watch(std::size_t index, int processor)
{
    const bool placed = PlaceThread(processor, WatchPriority);
    std::unique_lock<std::mutex> lock(FLock);
    ++(placed ? FStarted : FRefused);
    FEnd.notify_all();
    if (!placed)
        return;
    const auto wake = std::chrono::milliseconds(WakeMs);
    const auto held = std::chrono::milliseconds(HeldMs);
    for (;;) {
        const TTime due = std::chrono::steady_clock::now() + wake;
        if (FEnd.wait_until(lock, due, [this] { return FEnding; }))
            return;
        // The lock is taken after the wake: a watcher kept from it by
        // another's note is late by the note only.
        const TTime came = std::chrono::steady_clock::now();
        if (came - due > held)
            FHolds.push_back({due, came, processor});
        FLastWakes[index] = came;
        if (FWaiting > 0)
            FWoke.notify_all();
    }
}
