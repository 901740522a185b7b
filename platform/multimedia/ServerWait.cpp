#include "ServerWait.h"

#include "AudioDevice.h"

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
#include <map>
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
            MarkTheBase();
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
        // Back where the input came in (a box closed, a loop of it ended),
        // with a replay not yet under way: the window's events say so.
        if (!FHeld.empty() && !FReplayPosted && (type == QEvent::WindowUnblocked || MayReplay()))
            ReplayLater();
        if (FReplaying || !IsUserInput(type) || (FWaits == 0 && FHeld.empty()))
            return false;
        // A box opened after the call (its message) takes the input given
        // to it; what was held waits until it has closed. A key held down
        // then is let go of with it.
        if (FWaits == 0 && ActiveModal() != FModalAtHold.data()) {
            if (type != QEvent::KeyRelease)
                return false;
            const auto& key = static_cast<const QKeyEvent&>(*event);
            const auto down = FKeysDown.find(key.key());
            if (key.isAutoRepeat() || down == FKeysDown.end())
                return false;
            FHeld.push_back({down->second, std::unique_ptr<QEvent>(event->clone())});
            FKeysDown.erase(down);
            event->accept();
            return true;
        }
        if (!receiver->isWindowType() && !receiver->isWidgetType())
            return false;
        if (receiver->isWindowType()) {
            NoteHeldPress(receiver, *event);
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
        return FWaits == 0 && !FBaseMark && QThread::currentThread()->loopLevel() <= FBaseLevel &&
               ActiveModal() == FModalAtHold.data();
    }

    // Inside the window's loop, the handler that waits returns to it before
    // the input is given again, whatever loop of its own the handler runs
    // afterwards (a box) and whatever that loop sends as it ends: a mark is
    // deleted once the loop the wait began in handles its events again (a
    // deferred deletion waits for that), and asks for the replay then.
    // Outside any loop (a test's own code) the loop's level tells it.
    void MarkTheBase()
    {
        if (FBaseLevel == 0)
            return;
        FBaseMark = new QObject(this);
        QObject::connect(FBaseMark, &QObject::destroyed, this, [this] { ReplayLater(); });
        FBaseMark->deleteLater();
    }

    // A button or key held down in the input held, and not let go of in it.
    void NoteHeldPress(QObject* window, const QEvent& event)
    {
        switch (event.type()) {
        case QEvent::MouseButtonPress: {
            const auto& mouse = static_cast<const QMouseEvent&>(event);
            FButtonsDown[mouse.button()] = {QPointer<QObject>(window), std::unique_ptr<QEvent>(mouse.clone())};
            break;
        }
        case QEvent::MouseButtonRelease:
            FButtonsDown.erase(static_cast<const QMouseEvent&>(event).button());
            break;
        case QEvent::KeyPress:
        case QEvent::KeyRelease: {
            const auto& key = static_cast<const QKeyEvent&>(event);
            if (key.isAutoRepeat())
                break;
            if (event.type() == QEvent::KeyPress)
                FKeysDown[key.key()] = QPointer<QObject>(window);
            else
                FKeysDown.erase(key.key());
            break;
        }
        default:
            break;
        }
    }

    void Replay()
    {
        FReplayPosted = false;
        if (FHeld.empty() && FWaits == 0)
            Filter(false);
        if (FHeld.empty() || !MayReplay())
            return;
        // The buttons down as the window system has them now: one let go of
        // under a box reached no window.
        const Qt::MouseButtons down =
            qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::mouseButtons()
                                                                        : Qt::NoButton;
        while (!FHeld.empty() && MayReplay()) {
            THeld held = std::move(FHeld.front());
            FHeld.pop_front();
            if (!held.Receiver)
                continue;
            FReplaying = true;
            Deliver(held.Receiver, *held.Event);
            FReplaying = false;
        }
        if (!FHeld.empty())
            return;
        // A press given again is let go of where it was pressed, as the
        // window system let go of it meanwhile.
        std::map<Qt::MouseButton, THeld> pressed;
        pressed.swap(FButtonsDown);
        FKeysDown.clear();
        for (auto& [button, press] : pressed) {
            if ((down & button) || !press.Receiver)
                continue;
            const auto& mouse = static_cast<const QMouseEvent&>(*press.Event);
            QMouseEvent release(QEvent::MouseButtonRelease, mouse.position(), mouse.scenePosition(),
                                mouse.globalPosition(), button, down, mouse.modifiers(), mouse.pointingDevice());
            release.setTimestamp(mouse.timestamp());
            FReplaying = true;
            Deliver(press.Receiver, release);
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
    QPointer<QObject> FBaseMark;  // until the window's thread is back in the loop the wait began in
    QPointer<QWindow> FModalAtHold;
    bool FReplaying = false;
    std::vector<bool> FSavedReplaying;
    bool FFiltering = false;
    bool FReplayPosted = false;
    std::deque<THeld> FHeld;
    // What the input held pressed and did not let go of: each button's
    // press, each key's window.
    std::map<Qt::MouseButton, THeld> FButtonsDown;
    std::map<int, QPointer<QObject>> FKeysDown;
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

TServerWait::TWindowPart::TWindowPart(bool answering, const std::function<TClock::time_point()>& deadline)
    : FWindow(answering && OnWindowThread())
{
    if (FWindow)
        TellObserver(deadline());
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
    const QDeadlineTimer own(limitMs);
    if (!OnWindowThread())
        return own;
    if (!GAction.Current || (GAction.Deadline.hasExpired() && !GAction.Unanswered)) {
        GAction.Current = true;
        GAction.EndPending = false;
        GAction.Unanswered = false;
        GAction.Deadline = QDeadlineTimer(AudioServerAnswerMs);
        THeldInput::Get().EndActionLater();
    }
    // A call the server did not answer in time: the rest fail at once.
    const QDeadlineTimer limit = GAction.Unanswered ? QDeadlineTimer(0) : own;
    return GAction.Deadline < limit ? GAction.Deadline : limit;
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
