#include "ServerWait.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>
#include <QtCore/QEventLoop>
#include <QtCore/QMetaObject>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QThread>
#include <QtGui/QGuiApplication>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QWindow>
#include <QtGui/qpa/qwindowsysteminterface.h>

#include <algorithm>
#include <deque>
#include <memory>
#include <thread>
#include <utility>

namespace {

bool OnWindowThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

// The user's input as the window's thread receives it.
bool IsUserInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::InputMethod:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
        return true;
    default:
        return false;
    }
}

// The modal window up (a box), if any.
QWindow* ActiveModal()
{
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::modalWindow() : nullptr;
}

// The action under way on the window's thread (window thread only).
struct TServerAction {
    bool Current = false;
    QDeadlineTimer Deadline;
    bool EndPending = false;  // its end was looked at during a wait
    bool Unanswered = false;  // a call of it had no answer by its deadline
};
TServerAction GAction;

// The user's input held while the window's thread waits for the server, and
// given again afterwards. One, a child of the application (it goes with it),
// on the window's thread.
class THeldInput : public QObject {
public:
    static THeldInput& Get()
    {
        static QPointer<THeldInput> held;
        if (!held)
            held = new THeldInput(QCoreApplication::instance());
        return *held;
    }

    // A wait that runs the window begins (an outer one when none runs).
    void WaitBegins()
    {
        if (FWaits++ == 0 && FHeld.empty()) {
            FBaseLevel = QThread::currentThread()->loopLevel();
            FModalAtHold = ActiveModal();
        }
        FSavedReplaying.push_back(FReplaying);
        FReplaying = false;  // what comes now is the user's
        Filter(true);
    }
    void WaitEnds()
    {
        FReplaying = FSavedReplaying.back();
        FSavedReplaying.pop_back();
        --FWaits;
        ReplayLater();
        if (FWaits == 0 && std::exchange(GAction.EndPending, false))
            EndActionLater();
    }

    // The action under way ends when the window's thread handles this
    // outside a wait (handled during one, it is looked at again after it).
    void EndActionLater()
    {
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (FWaits > 0)
                    GAction.EndPending = true;
                else
                    GAction.Current = false;
            },
            Qt::QueuedConnection);
    }
    bool Waiting() const { return FWaits > 0; }

protected:
    bool eventFilter(QObject* receiver, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (type == QEvent::WindowUnblocked && !FHeld.empty())
            ReplayLater();
        if (FReplaying || !IsUserInput(type) || (FWaits == 0 && FHeld.empty()))
            return false;
        // A box opened after the call (its message) takes the input given
        // to it; what was held waits until it has closed.
        if (FWaits == 0 && ActiveModal() != FModalAtHold.data())
            return false;
        if (!receiver->isWindowType() && !receiver->isWidgetType())
            return false;
        if (receiver->isWindowType()) {
            // The window system's own steps come again with the replay.
            if (type == QEvent::MouseButtonDblClick)
                return true;
            if (type == QEvent::ShortcutOverride) {
                // Taken by the window: no shortcut acts now; the key
                // follows, held, and its shortcut acts at the replay.
                event->accept();
                return true;
            }
        }
        FHeld.push_back({QPointer<QObject>(receiver), std::unique_ptr<QEvent>(event->clone())});
        event->accept();
        return true;
    }

private:
    explicit THeldInput(QObject* parent) : QObject(parent) {}

    struct THeld {
        QPointer<QObject> Receiver;
        std::unique_ptr<QEvent> Event;
    };

    void Filter(bool on)
    {
        if (on == FFiltering)
            return;
        FFiltering = on;
        if (on)
            QCoreApplication::instance()->installEventFilter(this);
        else
            QCoreApplication::instance()->removeEventFilter(this);
    }

    void ReplayLater()
    {
        if (FReplayPosted)
            return;
        FReplayPosted = true;
        QMetaObject::invokeMethod(this, [this] { Replay(); }, Qt::QueuedConnection);
    }

    // Back where the input came in, with no wait running and no box the
    // call's caller opened since.
    bool MayReplay() const
    {
        return FWaits == 0 && QThread::currentThread()->loopLevel() <= FBaseLevel &&
               ActiveModal() == FModalAtHold.data();
    }

    void Replay()
    {
        FReplayPosted = false;
        while (!FHeld.empty() && MayReplay()) {
            THeld held = std::move(FHeld.front());
            FHeld.pop_front();
            if (!held.Receiver)
                continue;
            FReplaying = true;
            Deliver(held.Receiver, *held.Event);
            FReplaying = false;
        }
        if (FHeld.empty() && FWaits == 0)
            Filter(false);
    }

    // Given again as the window system gives it (a window's), or as it was
    // sent (a widget's): the window system's path makes a key's shortcut
    // act, and the window's own steps (a double click) come again.
    static void Deliver(QObject* receiver, QEvent& event)
    {
        auto* window = qobject_cast<QWindow*>(receiver);
        if (!window) {
            QCoreApplication::sendEvent(receiver, &event);
            return;
        }
        using TNow = QWindowSystemInterface::SynchronousDelivery;
        switch (event.type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseMove: {
            const auto& mouse = static_cast<const QMouseEvent&>(event);
            QWindowSystemInterface::handleMouseEvent<TNow>(window, static_cast<ulong>(mouse.timestamp()),
                                                           mouse.position(), mouse.globalPosition(), mouse.buttons(),
                                                           mouse.button(), mouse.type(), mouse.modifiers(),
                                                           mouse.source());
            return;
        }
        case QEvent::KeyPress:
        case QEvent::KeyRelease: {
            const auto& key = static_cast<const QKeyEvent&>(event);
            QWindowSystemInterface::handleKeyEvent<TNow>(window, static_cast<ulong>(key.timestamp()), key.type(),
                                                         key.key(), key.modifiers(), key.text(), key.isAutoRepeat(),
                                                         static_cast<ushort>(key.count()));
            return;
        }
        default:
            QCoreApplication::sendEvent(receiver, &event);
            return;
        }
    }

    int FWaits = 0;
    int FBaseLevel = 0;
    QPointer<QWindow> FModalAtHold;
    bool FReplaying = false;
    std::vector<bool> FSavedReplaying;
    bool FFiltering = false;
    bool FReplayPosted = false;
    std::deque<THeld> FHeld;
};

std::mutex GObserverLock;
std::function<void(std::chrono::steady_clock::time_point)> GObserver;

void TellObserver(std::chrono::steady_clock::time_point deadline)
{
    std::lock_guard<std::mutex> lock(GObserverLock);
    if (GObserver)
        GObserver(deadline);
}

}  // namespace

// ---------------------------------------------------------------- TServerWait

TServerWait::TWindowPart::TWindowPart(bool answering, const std::function<TClock::time_point()>& deadline,
                                      const std::function<bool()>& done)
    : FWindow(answering && OnWindowThread()), FDeadline(deadline), FDone(done)
{
    if (FWindow)
        TellObserver(FDeadline());
}

TServerWait::TWindowPart::~TWindowPart()
{
    // A wait of the window's that gives up at the action's deadline (or
    // within a moment of it: its own limit came first): the server did not
    // answer the action. A wait without end never gives up.
    if (!FWindow || !GAction.Current || FDone())
        return;
    const TClock::time_point until = FDeadline();
    const TClock::time_point action = Until(GAction.Deadline);
    if (until != TClock::time_point::max() && until >= action - std::chrono::milliseconds(AnswerAtOnceMs))
        ServerActionUnanswered();
}

bool TServerWait::TWindowPart::MayRunWindow() const
{
    return FWindow && !THeldInput::Get().Waiting();
}

void TServerWait::TWindowPart::RunWindow(const std::function<void()>& waitOnThread)
{
    THeldInput& held = THeldInput::Get();
    held.WaitBegins();
    QEventLoop loop;
    std::thread waiter([&] {
        waitOnThread();
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    // Timers wait until the call is over; a loop ended early (the
    // application quits) leaves the wait to its thread.
    loop.exec(QEventLoop::X11ExcludeTimers);
    waiter.join();
    held.WaitEnds();
}

// ---------------------------------------------------------------- the action's deadline

QDeadlineTimer ServerActionDeadline(int limitMs)
{
    if (!OnWindowThread())
        return QDeadlineTimer(limitMs);
    if (!GAction.Current || (GAction.Deadline.hasExpired() && !GAction.Unanswered)) {
        GAction.Current = true;
        GAction.EndPending = false;
        GAction.Unanswered = false;
        GAction.Deadline = QDeadlineTimer(limitMs);
        THeldInput::Get().EndActionLater();
    }
    return GAction.Deadline;
}

void ServerActionUnanswered()
{
    if (OnWindowThread() && GAction.Current)
        GAction.Unanswered = true;
}

bool WindowWaitsForServer()
{
    return OnWindowThread() && THeldInput::Get().Waiting();
}

void ObserveServerAnswerDeadlines(std::function<void(std::chrono::steady_clock::time_point)> observer)
{
    std::lock_guard<std::mutex> lock(GObserverLock);
    GObserver = std::move(observer);
}
