/*
 * Measures how long a thread's event loop leaves posted calls waiting. The pinger's thread notes
 * each send time and queues a call to FReceiver, which lives on the thread that made the pinger,
 * so Answer runs there. FLock guards the stop flag, the unanswered pings and the longest wait,
 * shared by both threads.
 */
#include "WindowPinger.h"

#include <QtCore/QMetaObject>

#include <algorithm>

TWindowPinger::TWindowPinger() : FThread([this] { Ping(); }) {}

TWindowPinger::~TWindowPinger()
{
    Stop();
}

void TWindowPinger::Stop()
{
    {
        const std::lock_guard<std::mutex> lock(FLock);
        FStop = true;
    }
    FStopped.notify_all();
    if (FThread.joinable())
        FThread.join();
}

void TWindowPinger::Ping()
{
    std::unique_lock<std::mutex> lock(FLock);
    TClock::time_point next = TClock::now();
    while (!FStop) {
        const TClock::time_point sent = TClock::now();
        FUnanswered.push_back(sent);
        QMetaObject::invokeMethod(&FReceiver, [this, sent] { Answer(sent); }, Qt::QueuedConnection);
        next += std::chrono::milliseconds(PingMs);
        // The wait releases FLock, letting answers in; Stop's notification ends it early.
        FStopped.wait_until(lock, next, [this] { return FStop; });
    }
}

void TWindowPinger::Answer(TClock::time_point sent)
{
    const TClock::time_point now = TClock::now();
    const std::lock_guard<std::mutex> lock(FLock);
    if (!FUnanswered.empty() && FUnanswered.front() == sent)
        FUnanswered.pop_front();
    FLongest = std::max(FLongest, now - sent);
}

double TWindowPinger::Longest()
{
    const std::lock_guard<std::mutex> lock(FLock);
    TClock::duration longest = FLongest;
    if (!FUnanswered.empty())
        longest = std::max(longest, TClock::now() - FUnanswered.front());
    return std::chrono::duration<double, std::milli>(longest).count();
}
