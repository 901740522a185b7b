#pragma once

// The one way the window's thread waits for long work while the window
// answers: the work runs on a thread of its own (a subtitle of many
// megabytes read and taken apart, a conversion's end, a video file opened,
// a call the sound server has not answered within a moment:
// multimedia/ServerWait), or on the window's thread itself in steps with the
// window's events run between them (a maker's editor filled, an archive
// unpacked). Meanwhile:
// - the window answers: the window system's events and posted events run
//   (paints, exposes, sizes, a compositor's ping); the window's timers run
//   too, unless the wait asks them to wait (the sound server's: a screen's
//   timer would reach the device in the middle of a call);
// - the user's input is held: taken from the window as it comes, in order,
//   and given to the window again once the work is over and the window's
//   thread is back in the event loop the first of it came in, with no box up
//   that was not up when it came. A box the work's caller opens afterwards
//   (its message) takes the input given to it; what was held acts once it
//   has closed, never under it and never lost. A key is given again with its
//   shortcut, a close of a window by the window system (its title bar's
//   button) closes it then. A box that opens during the work (a timer's
//   message) takes the input given to it too; what was held before it waits
//   for the work.
//
// The program and the multimedia module each compile this file and keep
// their own held input: a wait of the module's inside one of the program's
// gives what it held to the window when it ends, where the program's wait
// takes it again, in order (and the other way round).

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

// Whether the window's timers run while it waits.
enum class TWaitTimers { Run, Wait };

// Runs work on a thread of its own and returns once it has ended, the thread
// joined; an exception work raised is raised here. On the window's thread
// the window answers meanwhile and the user's input is held, as above. The
// wait sleeps until an event comes; the thread's last step posts a call that
// ends it (nothing is looked at on a clock). An event that calls this again
// meanwhile waits for its own work the same way; the outer call returns once
// its work has ended and the inner call has returned. Off the window's
// thread, or with no application, work runs on the caller's thread (no
// window to keep answering).
//
// work must touch no widget, and nothing the window's events touch unless
// under a lock both take.
void RunOffWindowThread(const std::function<void()>& work, TWaitTimers timers = TWaitTimers::Run);

// Holds the user's input while it lives on the window's thread, as a wait
// does: for long work the window's thread does itself in steps, running the
// window's events between them (QCoreApplication::processEvents, user input
// included: the hold takes it). Off the window's thread it does nothing.
struct TUserInputHoldState;
class TUserInputHold {
public:
    TUserInputHold();
    ~TUserInputHold();
    TUserInputHold(const TUserInputHold&) = delete;
    TUserInputHold& operator=(const TUserInputHold&) = delete;

private:
    TUserInputHoldState* FHold = nullptr;
};

// While one lives and has asked (Ask), the calling thread runs in short
// turns of the system's (SliceNs). A thread that runs work in steps one after
// another is one that only runs, and while more threads are ready to run
// than there are processors the system leaves it waiting its turn among
// them, the window's events with it (a ping of the window: 20-36 ms beside
// four busy loops a processor, where a bare window asleep until pinged
// answered in 3-16); a thread of short turns, woken, runs before those whose
// turns are long. Its share of the processors stays what it was. The
// thread's own turn comes back when the last of its holders ends, in
// whatever order they end. A system that knows of no such request runs it
// as before. Made, asked and ended on one thread.
class TShortTurns {
public:
    // A turn of the window's thread while steps run (ns): a step of the
    // shortest long work (a maker's editor filled) or so.
    static constexpr unsigned long long SliceNs = 300'000;

    TShortTurns() = default;
    ~TShortTurns();
    TShortTurns(const TShortTurns&) = delete;
    TShortTurns& operator=(const TShortTurns&) = delete;
    void Ask();

private:
    bool FAsked = false;
};

// Long work the window's thread does itself, a piece at a time (a grid
// filled with a lesson's sentences): while one lives the user's input is
// held, as by a TUserInputHold, and between two pieces the work asks
// whether a step's time (StepUs) has passed since the window last ran its
// events (Due) and, when it has, lets it run them (Run; Between does both).
// The window's events may change what the work works on (a timer of the
// window's, a posted call): after they ran, the work looks again at what it
// holds.
// From the first Run until the steps end, the window's thread runs in short
// turns (TShortTurns).
class TWindowSteps {
public:
    static constexpr int StepUs = 500;

    TWindowSteps();
    ~TWindowSteps();
    TWindowSteps(const TWindowSteps&) = delete;
    TWindowSteps& operator=(const TWindowSteps&) = delete;
    bool Due();
    void Run();
    // Runs the window's events when a step is due; whether it did.
    bool Between();

private:
    // An allocation larger than the allocator's small sizes and its
    // per-thread cache, smaller than what it maps on its own.
    static constexpr std::size_t MergeRequestBytes = 4096;
    TUserInputHold FHold;
    std::chrono::steady_clock::time_point FStepStart;
    unsigned FCalls = 0;
    TShortTurns FTurns;
};

// The calling thread's turn of the system's (its slice, ns); 0 when the
// system keeps none of its own for it.
unsigned long long ThreadSliceNs();

// Whether the window's thread holds the user's input now: a wait or a hold
// is under way, or input held by one waits to be given again (for the tests).
bool UserInputHeld();

// Frees what release holds on a thread of its own: release is called there
// and destroyed there, and the memory freed then goes back to the system
// (the C library keeps what a long list leaves among the pieces still in
// use otherwise) once the window's thread is back in its events at no long
// work: giving it back holds the allocator a tenth of a second, which a
// step or a wait's window would wait on. For the many pieces of a long list that a window lets go
// of (a grid's cells, a lesson's sentences): freeing them takes the window's
// thread a tenth of a second and more. What release holds must be touched
// by nothing else, and must hold no Qt object. One thread, a child of the
// application, frees in the order given and ends with it; off the window's
// thread, or with no application, release runs at once.
void ReleaseOffWindowThread(std::function<void()> release);

// From this many pieces on (a list's items, a grid's rows), what a window lets
// go of is worth freeing off its thread; a shorter list is freed at once.
inline constexpr long LongListPieces = 10000;

// The same for a value given up: it is destroyed on that thread.
template <class T>
void FreeOffWindowThread(T&& value)
{
    auto held = std::make_shared<std::decay_t<T>>(std::forward<T>(value));
    ReleaseOffWindowThread([held = std::move(held)]() mutable { held.reset(); });
}

// Waits until everything handed over so far has been freed and the memory
// given back (for the benchmarks and tests that measure it).
void WaitForOffWindowReleases();
