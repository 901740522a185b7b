#pragma once

// The window timer of the class library the program's units are written
// against. The system runs such a timer no more often than every 10 ms: an
// interval asked for below that is served at 10 ms (a player that asks for
// 1 ms notices a sentence end 10 ms or more after it passes, as it always
// has), so that a playing lesson wakes the program a hundred times a second,
// not a thousand.

class QObject;
class QTimer;

constexpr int MinWindowTimerIntervalMs = 10;

// The interval the system serves for one asked for.
constexpr int WindowTimerInterval(int askedMs)
{
    return askedMs < MinWindowTimerIntervalMs ? MinWindowTimerIntervalMs : askedMs;
}

// A timer owned by owner, not started, at the interval the system serves for
// askedMs.
QTimer* NewWindowTimer(QObject* owner, int askedMs);
