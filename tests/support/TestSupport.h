#pragma once

#include <QtCore/QElapsedTimer>
#include <QtCore/QObject>
#include <QtCore/QProcessEnvironment>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class QEvent;
class QWidget;

// The body of a test program's main: the application, the audio system
// guard and the program's pictures, then every test named on the command
// line.
int RunTestMain(int argc, char** argv);

// A program folder of its own for one test: a temporary folder with the
// sub-folders of the real one. The program folder points at it while the
// object lives.
class TTestProgramFolder {
public:
    TTestProgramFolder();
    ~TTestProgramFolder();
    QString Path() const;  // ends in '/'
    QString File(const QString& relative) const { return Path() + relative; }

private:
    QTemporaryDir FDir;
};

// A temporary folder for a program's shared fixtures, made at its first use
// and removed once the program's tests have run, by a test environment: the
// process ends without static destructors (TAudioSystemGuard). Each object
// stands for a folder of its own; keep it in a function's static.
class TFixtureFolder {
public:
    QTemporaryDir& Dir();

private:
    QTemporaryDir* FDir = nullptr;  // owned by the test framework's environment
};

// While the object lives, no file of this process may grow beyond bytes (a
// write past it fails, SIGXFSZ ignored): a disk that fills up while a file
// is written. Ok() tells whether the limit was set.
class TFileSizeLimit {
public:
    explicit TFileSizeLimit(long long bytes);
    ~TFileSizeLimit();
    TFileSizeLimit(const TFileSizeLimit&) = delete;
    TFileSizeLimit& operator=(const TFileSizeLimit&) = delete;
    bool Ok() const { return FOk; }

private:
    bool FOk = false;
    bool FChanged = false;
    unsigned long long FSoft = 0;
    unsigned long long FHard = 0;
    void (*FHandler)(int) = nullptr;
};

// Runs action on the next modal window that shows up (polling the event loop),
// for driving modal dialogs from a test. Gives up after timeoutMs.
void WhenModalShown(std::function<void(QWidget* modal)> action, int timeoutMs = 5000);

// The bytes of the file at path; empty when it cannot be read.
QByteArray FileBytes(const QString& path);
// Writes bytes as the whole content of the file at path (a failure fails the
// test).
void PutFileBytes(const QString& path, const QByteArray& bytes);

// Whether the tests run on CI (the environment's CI is "true"), where every
// test must run: a program or a place a test needs that is missing there is
// the machine's fault, which the run must show.
bool RunsOnCI();
// Leaves the test for what it needs and the machine lacks (what names it):
// a skip on a user's machine, a failure on CI (RunsOnCI). Use it in the
// test's body (or a void function it calls, which returns then).
#define PIBO_SKIP_WITHOUT(what)                                                        \
    do {                                                                               \
        if (RunsOnCI())                                                                \
            GTEST_FAIL() << "missing on CI (CI=true), the test cannot run: " << what; \
        GTEST_SKIP() << "missing: " << what;                                           \
    } while (false)

// strace, where it is installed; empty otherwise.
QString StraceProgram();
// The arguments of strace that run a command (its program and arguments
// follow them) with every call named in calls (as strace names them,
// comma-separated) refused with error (an errno name, "ENOSPC"), in the
// command's threads and children; strace itself prints nothing.
QStringList StraceRefusing(const QString& calls, const QString& error);

// One case of this test program run in a process of its own.
struct TChildCase {
    bool Passed = false;  // it ended, the case found and passed (not skipped)
    std::string Log;      // what the process printed
};
// Runs testCase ("Suite.Name") of this test program in a process of its own
// with environment env, waiting for its end (100 s at the most, against a
// hang).
TChildCase RunCaseInChild(const QString& testCase,
                          const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment());

// Processes pending events, also deferred deletes.
void ProcessEvents();

// Runs the GUI thread's events until done() holds, sleeping while no event
// comes: done() must turn true with an event to this thread (a device or a
// worker that changes it elsewhere must post one). False when timeoutMs
// passed first (a safety net against a hang, not a measure).
bool RunEventsUntil(const std::function<bool()>& done, int timeoutMs = 30000);

// Runs events for count ticks of a 20 ms timer of the caller's own (other
// timers, such as a player's own ticks, run many times meanwhile).
void RunTimerTicks(int count);

// The moments the window's thread handled an event a thread of the object's
// posts to it every 20 ms from the object's making on (ms of Clock), as a
// compositor's ping comes: whether the window ran its events throughout a
// wait, not only at an end. (Its timers need not run meanwhile: a wait for
// the sound server holds them until the call is over.)
class TWindowTicks {
public:
    TWindowTicks();
    ~TWindowTicks();
    TWindowTicks(const TWindowTicks&) = delete;
    TWindowTicks& operator=(const TWindowTicks&) = delete;
    // The window handled a ping in each of parts equal stretches from from
    // to to (ms of the clock). A busy machine may hold the thread for a
    // moment, never for a part of a wait of seconds. Always true under the
    // thread sanitizer: its runtime now and then stops every thread of the
    // process while it resets its records (at a thread's start, for a
    // second and more on a busy machine), so that the window's stillness
    // there says nothing of the program's; the other builds hold it.
    bool TickedThroughout(qint64 from, qint64 to, int parts) const;
    // "n ticks in m ms" and the longest stretch without one, for a
    // failure's message.
    std::string Told(qint64 from, qint64 to) const;
    // No more pings (joins the thread).
    void Stop();

    QElapsedTimer Clock;
    std::vector<qint64> At;  // window's thread only

private:
    QObject FReceiver;  // on the window's thread
    std::mutex FLock;
    std::condition_variable FWake;
    bool FQuit = false;
    std::thread FPinger;
};

// Counts the paint events a widget receives, from its construction on (or
// from installEventFilter, for one made without a widget).
class TPaintCounter : public QObject {
public:
    TPaintCounter() = default;
    explicit TPaintCounter(QWidget* widget);
    int Count = 0;
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// While the object lives the desktop's caret flash time is flashMs: a caret
// blinks every flashMs / 2, and stands still at 0. A blink is a paint timed
// by the clock, which lands in whatever step it falls in: tests that count
// paints keep the caret still, and a test of the blink makes it fast.
class TCaretFlashTime {
public:
    explicit TCaretFlashTime(int flashMs);
    ~TCaretFlashTime();
    TCaretFlashTime(const TCaretFlashTime&) = delete;
    TCaretFlashTime& operator=(const TCaretFlashTime&) = delete;

private:
    int FOld;
};

// The stand-in input method (StandInInputMethod.cpp) of a test program run
// with it (its CMakeLists gives it PIBO_STAND_IN_INPUT_METHOD_ENV); null when
// the program runs without it. Its property "commitsOn" says when it commits
// its composition: "" never, "commit" when asked to commit it, "reset" when
// told to forget it; its property "cursorAt" where it puts the composition's
// cursor: "" or "end" at its end, "start" at its start. ComposeThrough shows
// a composition through it.
QObject* StandInInputMethod();
void ComposeThrough(QObject* inputMethod, const QString& text);

// Makes this process adopt the programs its children leave behind: a program
// started detached becomes a child of this process once the intermediate
// process that started it ends. Call before starting them.
void AdoptDetachedPrograms();

// Waits until every child of this process, adopted ones included, has ended:
// afterwards, everything they wrote is written. Meant for tests that start
// no other child processes meanwhile.
void WaitForChildPrograms();
