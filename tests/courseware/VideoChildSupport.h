#pragma once

// What the programs that play video lessons for the heard-playback tests
// share.

#include <functional>

class QTimer;

// Runs events until done() holds; false when a minute passed first.
bool RunUntil(const std::function<bool()>& done);

// From now on a message box the program shows ends it with exit code 3,
// its text printed: nobody is there to close it. boxes looks for one (ten
// times a second) as long as it lives.
void EndAtAnyMessage(QTimer& boxes);
