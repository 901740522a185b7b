#include "OffWindowThread.h"

#include <QtCore/QAbstractEventDispatcher>
#include <QtCore/QCoreApplication>
#include <QtCore/QEventLoop>
#include <QtCore/QMetaObject>
#include <QtCore/QObject>
#include <QtCore/QThread>

#include <atomic>
#include <exception>
#include <thread>

void RunOffWindowThread(const std::function<void()>& work)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread()) {
        work();
        return;
    }
    // The end wakes the window's loop through a call posted to an object of
    // this thread, which outlives the thread (joined first; a call still
    // posted goes with it).
    QObject waker;
    std::atomic<bool> done{false};
    std::exception_ptr failure;
    std::thread worker([&] {
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
        done = true;
        QMetaObject::invokeMethod(&waker, [] {}, Qt::QueuedConnection);
    });
    // Each turn sleeps until an event comes, runs what came and looks again;
    // the posted call is the event that comes last.
    while (!done)
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::WaitForMoreEvents);
    worker.join();
    LetHeldInputCome();
    if (failure)
        std::rethrow_exception(failure);
}

void LetHeldInputCome()
{
    // A wake makes the loop's next turn look at the window system's queue.
    if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance())
        dispatcher->wakeUp();
}
