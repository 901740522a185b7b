/*
 * Helpers that tests call to stage a situation and then watch the program in it: temporary
 * folders, a pinger thread, runs in child processes and waits that keep the event loop going.
 * Several objects change state of the whole process (the program folder, the file size limit, the
 * caret flash time) in their constructor and change it again in their destructor, so their scope
 * bounds the effect. The waits run events on the calling thread, which lets timers, queued pings
 * and modal dialogs go on meanwhile.
 */
#include "TestSupport.h"

#include "ProgramFolder.h"
#include "ThreadSanitizer.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QEventLoop>
#include <QtCore/QMetaObject>
#include <QtCore/QProcess>
#include <QtCore/QElapsedTimer>
#include <QtCore/QStandardPaths>
#include <QtCore/QTimer>
#include <QtGui/QGuiApplication>
#include <QtGui/QStyleHints>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

#include <algorithm>
#include <chrono>
#include <memory>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>

#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>

namespace {
// Removes the folder once every test has run (the framework would delete the
// environment itself only among the static destructors, which do not run).
class TFixtureFolderEnvironment : public ::testing::Environment {
public:
    std::unique_ptr<QTemporaryDir> Dir = std::make_unique<QTemporaryDir>();
    void TearDown() override { Dir.reset(); }
};
}  // namespace

QTemporaryDir& TFixtureFolder::Dir()
{
    if (!FDir) {
        // The framework takes ownership of the environment, so FDir only borrows the folder. The
        // folder comes from the member's initializer, not from a SetUp, because the first use may
        // fall inside a running test, after the framework has run the SetUps.
        auto* environment = new TFixtureFolderEnvironment;
        ::testing::AddGlobalTestEnvironment(environment);
        FDir = environment->Dir.get();
    }
    return *FDir;
}

TTestProgramFolder::TTestProgramFolder()
{
    QDir dir(FDir.path());
    for (const char* sub : {"data/dict", "audio", "video", "temp", "update/backup"})
        dir.mkpath(QString::fromLatin1(sub));
    SetProgramFolder(FDir.path());
}

TTestProgramFolder::~TTestProgramFolder()
{
    // This body runs before the member FDir is destroyed, so the call is made while the folder
    // still exists.
    SetProgramFolder(QString());
}

QString TTestProgramFolder::Path() const
{
    return FDir.path() + u'/';
}

void WhenModalShown(std::function<void(QWidget*)> action, int timeoutMs)
{
    auto timer = std::make_shared<QElapsedTimer>();
    timer->start();
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [action, timer, timeoutMs, poll]() {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && modal->isVisible()) {
            action(modal);
            *poll = nullptr;  // break the cycle
            // Clearing *poll destroys this lambda's captures, so nothing captured may be used
            // after it. The timer's own copy of poll keeps the function object itself alive until
            // the call is over.
            return;
        }
        if (timer->elapsed() > timeoutMs) {
            *poll = nullptr;
            return;
        }
        QTimer::singleShot(10, [poll]() {
            if (*poll)
                (*poll)();
        });
    };
    // The first look comes from the event loop, not from within this call, so the caller can go on
    // to open its dialog; the dialog's own loop then runs the polls.
    QTimer::singleShot(0, [poll]() {
        if (*poll)
            (*poll)();
    });
}

QByteArray FileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void PutFileBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // A failed ASSERT returns from this function only; the calling test goes on with the failure
    // recorded.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size()) << path.toStdString();
}

bool RunsOnCI()
{
    return qEnvironmentVariable("CI") == QLatin1String("true");
}

namespace {

#ifdef PIBO_THREAD_SANITIZER
constexpr bool UnderThreadSanitizer = true;
#else
constexpr bool UnderThreadSanitizer = false;
#endif

}  // namespace

TWindowTicks::TWindowTicks()
{
    // The clock starts before the thread, since a ping reads it. The ping's time is taken when the
    // receiver's thread handles it, not when it is posted, and At is therefore touched on that
    // thread alone.
    Clock.start();
    FPinger = std::thread([this] {
        std::unique_lock<std::mutex> lock(FLock);
        while (!FQuit) {
            QMetaObject::invokeMethod(&FReceiver, [this] { At.push_back(Clock.elapsed()); }, Qt::QueuedConnection);
            // The pace of the pings, not a wait for an event.
            FWake.wait_for(lock, std::chrono::milliseconds(20), [this] { return FQuit; });
        }
    });
}

TWindowTicks::~TWindowTicks()
{
    Stop();
}

bool TWindowTicks::TickedThroughout(qint64 from, qint64 to, int parts) const
{
    if (UnderThreadSanitizer)
        return true;
    for (int part = 0; part < parts; ++part) {
        // Multiplying before dividing makes the stretches adjoin and end exactly at to: 100 to 200
        // in 3 parts gives 100-133, 133-166 and 166-200. A tick exactly on a bound counts for
        // neither side.
        const qint64 a = from + (to - from) * part / parts;
        const qint64 b = from + (to - from) * (part + 1) / parts;
        if (std::none_of(At.begin(), At.end(), [a, b](qint64 t) { return t > a && t < b; }))
            return false;
    }
    return true;
}

std::string TWindowTicks::Told(qint64 from, qint64 to) const
{
    // The longest stretch without a tick, and where it began.
    qint64 last = from;
    // Ticks at 120 and 180 between 100 and 200 leave gaps of 20, 60 and 20, told as "2 ticks in
    // 100 ms, none for 60 ms from +20 ms".
    qint64 longest = 0;
    qint64 longestFrom = from;
    int within = 0;
    for (qint64 t : At) {
        if (t <= from || t >= to)
            continue;
        ++within;
        if (t - last > longest) {
            longest = t - last;
            longestFrom = last;
        }
        last = t;
    }
    // The stretch after the last tick counts too; without any tick it is the whole wait.
    if (to - last > longest) {
        longest = to - last;
        longestFrom = last;
    }
    return std::to_string(within) + " ticks in " + std::to_string(to - from) + " ms, none for " +
           std::to_string(longest) + " ms from +" + std::to_string(longestFrom - from) + " ms";
}

void TWindowTicks::Stop()
{
    {
        // Set under the lock, so the pinger cannot miss the wake-up between its check of FQuit and
        // its sleep. The lock must be released before the join, as the pinger needs it to leave
        // its wait.
        std::lock_guard<std::mutex> lock(FLock);
        FQuit = true;
    }
    FWake.notify_all();
    // Lets the destructor call Stop again after a test has called it.
    if (FPinger.joinable())
        FPinger.join();
}

QString StraceProgram()
{
    return QStandardPaths::findExecutable(QStringLiteral("strace"));
}

QStringList StraceRefusing(const QString& calls, const QString& error)
{
    return {QStringLiteral("-f"),         QStringLiteral("-qq"), QStringLiteral("-o"),
            QStringLiteral("/dev/null"),  QStringLiteral("-e"),  QStringLiteral("trace=") + calls,
            QStringLiteral("-e"),         QStringLiteral("inject=%1:error=%2").arg(calls, error),
            QStringLiteral("--")};
}

void ProcessEvents()
{
    // Sent explicitly because processEvents does not itself deliver deferred deletes when no event
    // loop is running.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

TChildCase RunCaseInChild(const QString& testCase, const QProcessEnvironment& env)
{
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + testCase});
    const bool finished = child.waitForFinished(100000);
    TChildCase run;
    const QByteArray log = child.readAll();
    run.Log = log.toStdString();
    if (!finished)
        run.Log += "\n(no end within 100 s)";
    // The exit code is 0 also when the filter matches nothing or the case is skipped; the
    // framework then reports 0 tests passed, so the log has to show the 1.
    run.Passed = finished && child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0 &&
                 log.contains("[  PASSED  ] 1 test");
    return run;
}

void RunTimerTicks(int count)
{
    int ticks = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
    tick.start(20);
    RunEventsUntil([&] { return ticks >= count; }, 60000);
}

bool RunEventsUntil(const std::function<bool()>& done, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    // Wakes the event wait at the deadline. A timer may fire a little early:
    // it is set again for what is left, so that a wait that no other event
    // ends still returns.
    QTimer wake;
    wake.setSingleShot(true);
    wake.setTimerType(Qt::PreciseTimer);
    QObject::connect(&wake, &QTimer::timeout, [&] {
        if (!deadline.hasExpired())
            wake.start(static_cast<int>(deadline.remainingTime()) + 1);
    });
    wake.start(timeoutMs);
    // done() is asked before the deadline, so a condition met by the last events still counts, and
    // one that already holds returns without running any.
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

TCaretFlashTime::TCaretFlashTime(int flashMs) : FOld(QGuiApplication::styleHints()->cursorFlashTime())
{
    QGuiApplication::styleHints()->setCursorFlashTime(flashMs);
}

TCaretFlashTime::~TCaretFlashTime()
{
    QGuiApplication::styleHints()->setCursorFlashTime(FOld);
}

QObject* StandInInputMethod()
{
    return qApp ? qApp->property("pibo.standInInputMethod").value<QObject*>() : nullptr;
}

void ComposeThrough(QObject* inputMethod, const QString& text)
{
    QMetaObject::invokeMethod(inputMethod, "Compose", Q_ARG(QString, text));
}

void AdoptDetachedPrograms()
{
    if (::prctl(PR_SET_CHILD_SUBREAPER, 1) != 0)
        qFatal("this process cannot adopt the programs it starts");
}

void WaitForChildPrograms()
{
    for (;;) {
        // A reaped child gives a pid and the loop goes on; an interrupted wait is tried again.
        if (::waitpid(-1, nullptr, 0) < 0 && errno != EINTR)
            return;  // ECHILD: none left
    }
}

TFileSizeLimit::TFileSizeLimit(long long bytes)
{
    rlimit before{};
    if (::getrlimit(RLIMIT_FSIZE, &before) != 0)
        return;
    FSoft = before.rlim_cur;
    FHard = before.rlim_max;
    // Ignored before the limit is set, since the signal's default action ends the process.
    FHandler = std::signal(SIGXFSZ, SIG_IGN);
    FChanged = true;
    // Only the soft limit changes: a lowered hard limit could not be raised again without
    // privilege.
    const rlimit limit{static_cast<rlim_t>(bytes), before.rlim_max};
    FOk = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
}

TFileSizeLimit::~TFileSizeLimit()
{
    if (!FChanged)
        return;
    // The limit goes back first, while the signal is still ignored.
    const rlimit before{static_cast<rlim_t>(FSoft), static_cast<rlim_t>(FHard)};
    ::setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, FHandler);
}

TPaintCounter::TPaintCounter(QWidget* widget)
{
    widget->installEventFilter(this);
}

bool TPaintCounter::eventFilter(QObject*, QEvent* event)
{
    if (event->type() == QEvent::Paint)
        ++Count;
    // False lets the event go on to the widget, which paints as usual.
    return false;
}
