// The machine's holds of a processor, as the tests that time a picture
// against a device's sound see them: a processor kept from the watchers by
// a thread of a higher real-time priority is noted held, there and for as
// long as it was kept.

#include "MachineHolds.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

namespace {

using TClock = std::chrono::steady_clock;

// Keeps the processor cpu for span at a real-time priority above the
// watchers'; false when the system refuses it.
bool KeepProcessor(int cpu, std::chrono::milliseconds span, TClock::time_point& from, TClock::time_point& to)
{
    bool placed = false;
    std::thread keeper([&] {
        placed = TMachineHolds::PlaceThread(cpu, 3);
        if (!placed)
            return;
        from = TClock::now();
        // Busy on purpose: the processor is the test's to keep.
        while (TClock::now() - from < span) {
        }
        to = TClock::now();
    });
    keeper.join();
    return placed;
}

}  // namespace

TEST(MachineHolds, AProcessorKeptFromTheWatchersIsNotedHeldThereForTheTimeItWasKept)
{
    const std::vector<int> processors = TMachineHolds::Processors();
    ASSERT_FALSE(processors.empty());
    const int cpu = processors.front();

    const TMachineHolds holds;
    if (!holds.Watching())
        PIBO_SKIP_WITHOUT("real-time priority for the watchers");
    TClock::time_point from;
    TClock::time_point to;
    ASSERT_TRUE(KeepProcessor(cpu, std::chrono::milliseconds(120), from, to));

    // The kept processor's watcher came late by most of the time it was
    // kept.
    holds.WaitWatchedPast(to);
    const std::vector<TMachineHolds::THold> seen = holds.Holds();
    const auto there = std::find_if(seen.begin(), seen.end(), [&](const TMachineHolds::THold& hold) {
        return hold.Processor == cpu && hold.From <= to && hold.To >= from;
    });
    ASSERT_NE(there, seen.end());
    EXPECT_GE(there->To, to);
    EXPECT_LE(there->From, from + std::chrono::milliseconds(TMachineHolds::WakeMs + TMachineHolds::HeldMs));
    EXPECT_TRUE(holds.HeldWithin(from + std::chrono::milliseconds(60), from + std::chrono::milliseconds(61)));
    EXPECT_FALSE(holds.HeldWithin(to + std::chrono::hours(1), to + std::chrono::hours(2)));
}
