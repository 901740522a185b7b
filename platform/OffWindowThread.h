#pragma once

// Long work the window's thread waits for without holding the window: the
// one way the program does it (a subtitle of many megabytes read and taken
// apart, a video file's opening, a conversion's end).
//
// Beside it stands the wait for the sound server (multimedia/ServerWait),
// which does not share this loop, because the two let other things happen
// meanwhile:
// - here the window's timers run (the work touches nothing they do); there
//   they wait until the call is over, since a screen's timer would reach the
//   device in the middle of a call;
// - here the user's clicks and keys stay with the window system until the
//   work is done and then come as they came; there they are taken from the
//   window as they come and given again after the call, never under a box
//   the call's caller opened afterwards, which needs a wait the held input
//   can tell from the window's own loop (an event loop level of its own);
// - here a wait begun by an event of another runs the window as well; there
//   an inner wait waits plainly, within a deadline of its own.
// What is left in common, a thread whose last step wakes the window's loop
// and is joined after it, is these few lines: one loop for both would take a
// switch between the two meanings.

#include <functional>

// Runs work on a thread of its own and returns once it has ended, the thread
// joined; an exception work raised is raised here. On the window's thread
// the window runs its events meanwhile (paints, timers, posted calls, the
// window system's own events), while the user's clicks and keys wait with
// the window system until the work has ended and come at the loop's next
// turn after it. The wait sleeps until an event
// comes; the thread's last step posts a call that ends it (nothing is looked
// at on a clock). An event that calls this again meanwhile waits for its own
// work the same way; the outer call returns once its work has ended and the
// inner call has returned. Off the window's thread, or with no application,
// work runs on the caller's thread (no window to keep answering).
//
// work must touch no widget, and nothing the window's events touch unless
// under a lock both take.
void RunOffWindowThread(const std::function<void()>& work);

// After the window's events were run without the user's input
// (processEvents with ExcludeUserInputEvents, as a pump between steps of
// long work does): lets the input the window system held meanwhile come at
// the loop's next turn. Qt's GLib event loop (the X11 and Wayland desktops',
// and the tests') otherwise leaves it queued until the window system's next
// event: a key pressed meanwhile would act only at the next move of the
// mouse. RunOffWindowThread does this itself; an event loop of its own
// needs it not (its quit wakes the loop).
void LetHeldInputCome();
