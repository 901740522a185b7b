#pragma once

// What the programs that play video lessons for the heard-playback tests
// share.

#include <QtCore/QByteArray>
#include <QtCore/QSocketNotifier>

#include <functional>

class QTimer;

// Runs events until done() holds; false when a minute passed first.
bool RunUntil(const std::function<bool()>& done);

// From now on a message box the program shows ends it with exit code 3,
// its text printed: nobody is there to close it. boxes looks for one (ten
// times a second) as long as it lives.
void EndAtAnyMessage(QTimer& boxes);

// The lines that come on the program's standard input, counted as they come
// (events running): a test that tells the program when to go on.
class TInputLines {
public:
    TInputLines();
    // Runs events until one more line has come than were taken before:
    // false when the input ended first (or a minute passed).
    bool Take();

private:
    QSocketNotifier FNotifier;
    QByteArray FPending;  // a line not yet whole
    int FCome = 0;
    int FTaken = 0;
    bool FEnded = false;
};
