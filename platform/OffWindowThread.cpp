#include "OffWindowThread.h"

#include <QtCore/QAbstractEventDispatcher>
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

#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <exception>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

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

}  // namespace

// The user's input held while the window's thread waits, and given again
// afterwards. One, a child of the application (it goes with it), on the
// window's thread.
//
// Holds begun under the same box (or under none) make one stretch of held
// input, a frame: its input is given again once its last hold has ended, the
// window's thread is back in the event loop the stretch began in, and that
// box is the one up. A box that opens during a hold (a timer's message) is
// not held from: it takes the input given to it, and a hold begun under it
// makes a frame of its own above the first, given again under that box. Only
// the top frame gives its input again (the ones below are older: their waits
// are further out, or their box is under the top one's).
class THeldInput : public QObject {
public:
    struct THeld {
        QPointer<QObject> Receiver;
        std::unique_ptr<QEvent> Event;
    };
    struct TFrame {
        QPointer<QWindow> Modal;  // the box up as it began
        bool HadModal = false;    // whether one was (a QPointer reads null once it has gone)
        int Level = 0;            // the event loop level it began in
        int Holds = 0;            // holds under way in it
        std::deque<THeld> Held;
        // What its input pressed and did not let go of yet: each button's
        // press, each key's window.
        std::map<Qt::MouseButton, THeld> ButtonsDown;
        std::map<int, QPointer<QObject>> KeysDown;

        bool Under(const QWindow* modal) const { return HadModal ? Modal.data() == modal && modal : !modal; }
        // The box it began under has closed.
        bool BoxGone() const { return HadModal && (!Modal || !Modal->isVisible()); }
    };

    static THeldInput* Existing() { return Instance().data(); }
    static THeldInput* Get()
    {
        QPointer<THeldInput>& held = Instance();
        if (!held)
            held = new THeldInput(QCoreApplication::instance());
        return held.data();
    }

    TUserInputHoldState* Begin();
    void End(TUserInputHoldState* hold);
    bool Holding() const { return !FFrames.empty(); }

protected:
    bool eventFilter(QObject* receiver, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (type == QEvent::WindowUnblocked && Holding())
            ReplayLater();
        // The window system's close of a window (its title bar's button) is
        // the user's too: a screen must not go while its work is under way.
        const bool close = type == QEvent::Close && event->spontaneous() && receiver->isWindowType();
        if (FReplaying || !(IsUserInput(type) || close))
            return false;
        if (!receiver->isWindowType() && !receiver->isWidgetType())
            return false;
        // None held under the box up now: a box opened since takes the
        // input given to it.
        TFrame* frame = FrameUnder(ActiveModal());
        if (!frame)
            return type == QEvent::KeyRelease && HoldReleaseOfHeldKey(static_cast<QKeyEvent&>(*event));
        if (receiver->isWindowType()) {
            NoteHeldPress(*frame, receiver, *event);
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
        frame->Held.push_back({QPointer<QObject>(receiver), std::unique_ptr<QEvent>(event->clone())});
        if (close)
            event->ignore();  // the window stays until the close is given again
        else
            event->accept();
        return true;
    }

private:
    explicit THeldInput(QObject* parent) : QObject(parent) {}

    static QPointer<THeldInput>& Instance()
    {
        static QPointer<THeldInput> held;
        return held;
    }

    // The frame of the holds begun under modal, from the top.
    TFrame* FrameUnder(const QWindow* modal) const
    {
        for (auto it = FFrames.rbegin(); it != FFrames.rend(); ++it)
            if ((*it)->Under(modal))
                return it->get();
        return nullptr;
    }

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

    // Frames with nothing left to give go, from the top; so do those whose
    // box has closed (what was held for it has no window to go to).
    void Prune()
    {
        while (!FFrames.empty()) {
            const TFrame& top = *FFrames.back();
            if (top.Holds > 0 || (!top.Held.empty() && !top.BoxGone()))
                break;
            FFrames.pop_back();
        }
        if (FFrames.empty()) {
            Filter(false);
            WatchForReplay();
        }
    }

    void ReplayLater()
    {
        if (FReplayPosted)
            return;
        FReplayPosted = true;
        QMetaObject::invokeMethod(this, [this] { Replay(); }, Qt::QueuedConnection);
    }

    // Back where the frame's input came in, with its holds over and its box
    // the one up.
    static bool MayReplay(const TFrame& frame)
    {
        return frame.Holds == 0 && QThread::currentThread()->loopLevel() <= frame.Level &&
               frame.Under(ActiveModal());
    }

    void Replay()
    {
        FReplayPosted = false;
        // The buttons down as the window system has them now: one let go of
        // under a box reached no window.
        const Qt::MouseButtons down =
            qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::mouseButtons()
                                                                        : Qt::NoButton;
        for (Prune(); !FFrames.empty() && MayReplay(*FFrames.back()); Prune()) {
            TFrame* top = FFrames.back().get();
            THeld held = std::move(top->Held.front());
            top->Held.pop_front();
            if (held.Receiver) {
                FReplaying = true;
                Deliver(held.Receiver, *held.Event);
                FReplaying = false;
            }
            // The input given may have run the window's events (a wait of
            // its own), where a replay gave the rest of the frame's input,
            // let go of its presses and let go of the frame.
            const bool kept = std::any_of(FFrames.begin(), FFrames.end(),
                                          [top](const std::unique_ptr<TFrame>& frame) { return frame.get() == top; });
            if (kept && top->Held.empty() && top->Holds == 0)
                LetGoOfPresses(*top, down);
        }
        WatchForReplay();
    }

    // A button or key held down in a frame's input, and not let go of in it.
    static void NoteHeldPress(TFrame& frame, QObject* window, const QEvent& event)
    {
        switch (event.type()) {
        case QEvent::MouseButtonPress: {
            const auto& mouse = static_cast<const QMouseEvent&>(event);
            frame.ButtonsDown[mouse.button()] = {QPointer<QObject>(window), std::unique_ptr<QEvent>(mouse.clone())};
            break;
        }
        case QEvent::MouseButtonRelease:
            frame.ButtonsDown.erase(static_cast<const QMouseEvent&>(event).button());
            break;
        case QEvent::KeyPress:
        case QEvent::KeyRelease: {
            const auto& key = static_cast<const QKeyEvent&>(event);
            if (key.isAutoRepeat())
                break;
            if (event.type() == QEvent::KeyPress)
                frame.KeysDown[key.key()] = QPointer<QObject>(window);
            else
                frame.KeysDown.erase(key.key());
            break;
        }
        default:
            break;
        }
    }

    // A key pressed in held input and let go of under a box opened since:
    // the release is held with the press, so that the key is let go of where
    // it went down.
    bool HoldReleaseOfHeldKey(QKeyEvent& key)
    {
        if (key.isAutoRepeat())
            return false;
        for (auto it = FFrames.rbegin(); it != FFrames.rend(); ++it) {
            TFrame& frame = **it;
            const auto down = frame.KeysDown.find(key.key());
            if (down == frame.KeysDown.end())
                continue;
            frame.Held.push_back({down->second, std::unique_ptr<QEvent>(key.clone())});
            frame.KeysDown.erase(down);
            key.accept();
            return true;
        }
        return false;
    }

    // Once a frame's input has all been given again, a press in it is let go
    // of where it was pressed, as the window system let go of it meanwhile.
    void LetGoOfPresses(TFrame& frame, Qt::MouseButtons down)
    {
        std::map<Qt::MouseButton, THeld> pressed;
        pressed.swap(frame.ButtonsDown);
        frame.KeysDown.clear();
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
    }

    // Input held and not given yet waits for the window's thread to come
    // back to its loop or for a box to close: looked at again each time the
    // thread is about to sleep (a loop of another's, such as a box's or a
    // wait's, ended meanwhile without a word to this one).
    void WatchForReplay()
    {
        const bool waiting = !FFrames.empty() && FFrames.back()->Holds == 0 && !FFrames.back()->Held.empty();
        if (waiting == bool(FWatch))
            return;
        if (!waiting) {
            QObject::disconnect(FWatch);
            FWatch = {};
            return;
        }
        if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance())
            FWatch = QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, [this] {
                if (!FFrames.empty() && MayReplay(*FFrames.back()))
                    ReplayLater();
            });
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

    std::vector<std::unique_ptr<TFrame>> FFrames;
    QMetaObject::Connection FWatch;
    bool FReplaying = false;
    bool FFiltering = false;
    bool FReplayPosted = false;
};

// A hold under way: its frame, and whether input was being given again as it
// began (what comes during the hold is the user's, held in turn).
struct TUserInputHoldState {
    THeldInput::TFrame* Frame;
    bool Replaying;
};

TUserInputHoldState* THeldInput::Begin()
{
    QWindow* modal = ActiveModal();
    TFrame* frame = FrameUnder(modal);
    if (!frame) {
        auto made = std::make_unique<TFrame>();
        made->Modal = modal;
        made->HadModal = modal != nullptr;
        made->Level = QThread::currentThread()->loopLevel();
        frame = made.get();
        FFrames.push_back(std::move(made));
    }
    ++frame->Holds;
    auto* hold = new TUserInputHoldState{frame, FReplaying};
    FReplaying = false;
    Filter(true);
    return hold;
}

void THeldInput::End(TUserInputHoldState* hold)
{
    --hold->Frame->Holds;
    FReplaying = hold->Replaying;
    delete hold;
    Prune();
    if (Holding())
        ReplayLater();
}

namespace {

// What the window's thread and the thread that frees share, under one lock:
// the long work under way on the window's thread (its holds), which the
// freeing thread's giving back of memory waits for. That takes the
// allocator's lock for as long as it walks what was freed (a tenth of a
// second and more after a long list), and the window's thread would wait on
// it at its next allocation, in the middle of a step.
struct TReleaseState {
    std::mutex Lock;
    std::condition_variable Changed;
    int WindowWork = 0;
    // The window's thread came back to its events with no long work under
    // way since the freeing thread last asked.
    bool WindowIdle = false;
};

TReleaseState& ReleaseState()
{
    // Never destroyed: the freeing thread may outlive static destructors.
    static auto* state = new TReleaseState;
    return *state;
}

}  // namespace

TUserInputHold::TUserInputHold()
{
    if (!OnWindowThread())
        return;
    FHold = THeldInput::Get()->Begin();
    const std::lock_guard<std::mutex> lock(ReleaseState().Lock);
    ++ReleaseState().WindowWork;
    ReleaseState().WindowIdle = false;
}

TUserInputHold::~TUserInputHold()
{
    if (!FHold)
        return;
    if (THeldInput* held = THeldInput::Existing())
        held->End(FHold);
    else
        delete FHold;
    TReleaseState& state = ReleaseState();
    {
        const std::lock_guard<std::mutex> lock(state.Lock);
        --state.WindowWork;
    }
    state.Changed.notify_all();
}

namespace {

// A thread's scheduling attributes as the system takes them (their first
// version, which every system that has the call knows).
struct TSchedulingAttributes {
    std::uint32_t Size = sizeof(TSchedulingAttributes);
    std::uint32_t Policy = 0;
    std::uint64_t Flags = 0;
    std::int32_t Nice = 0;
    std::uint32_t Priority = 0;
    std::uint64_t Runtime = 0;
    std::uint64_t Deadline = 0;
    std::uint64_t Period = 0;
    std::uint32_t UtilMin = 0;
    std::uint32_t UtilMax = 0;
};

// The calling thread's attributes into now; whether they could be read.
bool ReadThreadAttributes(TSchedulingAttributes& now)
{
    return ::syscall(SYS_sched_getattr, 0, &now, unsigned(sizeof now), 0u) == 0;
}

// Sets the calling thread's turn (its slice, ns) to sliceNs, its policy and
// nice value kept: its turn before, or 0 when it could not be read or set
// or the system keeps none for an ordinary thread (nothing to give back).
// An ordinary thread's only: one the user gave another policy keeps it.
std::uint64_t SetThreadSlice(std::uint64_t sliceNs)
{
    TSchedulingAttributes now;
    if (!ReadThreadAttributes(now) || now.Policy != SCHED_OTHER)
        return 0;
    TSchedulingAttributes wanted = now;
    wanted.Size = sizeof wanted;
    wanted.Runtime = sliceNs;
    if (::syscall(SYS_sched_setattr, 0, &wanted, 0u) != 0)
        return 0;
    return now.Runtime;
}

// The thread's holders of short turns, and the turn it had before the first
// (0: none to give back).
thread_local int ShortTurnHolders = 0;
thread_local std::uint64_t TurnBeforeShort = 0;

}  // namespace

unsigned long long ThreadSliceNs()
{
    TSchedulingAttributes now;
    return ReadThreadAttributes(now) ? now.Runtime : 0;
}

void TShortTurns::Ask()
{
    if (FAsked)
        return;
    FAsked = true;
    if (ShortTurnHolders++ == 0)
        TurnBeforeShort = SetThreadSlice(SliceNs);
}

TShortTurns::~TShortTurns()
{
    if (FAsked && --ShortTurnHolders == 0 && TurnBeforeShort != 0) {
        SetThreadSlice(TurnBeforeShort);
        TurnBeforeShort = 0;
    }
}

TWindowSteps::TWindowSteps() : FStepStart(std::chrono::steady_clock::now()) {}

TWindowSteps::~TWindowSteps() = default;

bool TWindowSteps::Due()
{
    // The clock is looked at every few pieces: a piece may be a cell.
    if (++FCalls % 16 != 0)
        return false;
    return std::chrono::steady_clock::now() - FStepStart >= std::chrono::microseconds(StepUs);
}

void TWindowSteps::Run()
{
    if (OnWindowThread()) {
        FTurns.Ask();
#ifdef __GLIBC__
        // The small pieces a step freed wait in the allocator's quick lists
        // until an allocation of a larger size merges them, all at once:
        // after a long list freed a step at a time, the first such
        // allocation took 10-30 ms. One here merges those of this step.
        void* volatile merge = ::malloc(MergeRequestBytes);
        ::free(merge);
#endif
        QCoreApplication::processEvents();
    }
    FStepStart = std::chrono::steady_clock::now();
}

bool TWindowSteps::Between()
{
    if (!Due())
        return false;
    Run();
    return true;
}

bool UserInputHeld()
{
    const THeldInput* held = OnWindowThread() ? THeldInput::Existing() : nullptr;
    return held && held->Holding();
}

void RunOffWindowThread(const std::function<void()>& work, TWaitTimers timers)
{
    if (!OnWindowThread()) {
        work();
        return;
    }
    // The end wakes the window's loop through a call posted to an object of
    // this thread, which outlives the thread (joined first; a call still
    // posted goes with it).
    QObject waker;
    std::atomic<bool> done{false};
    std::exception_ptr failure;
    const TUserInputHold hold;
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
    // the posted call is the event that comes last. The user's input comes
    // too, and the hold takes it. (A loop of processEvents, not an event
    // loop of its own: the wait goes on through an application that quits.)
    const QEventLoop::ProcessEventsFlags flags =
        QEventLoop::WaitForMoreEvents |
        (timers == TWaitTimers::Wait ? QEventLoop::X11ExcludeTimers : QEventLoop::AllEvents);
    while (!done)
        QCoreApplication::processEvents(flags);
    worker.join();
    if (failure)
        std::rethrow_exception(failure);
}

// ------------------------------------------------------------ freeing

namespace {

// The thread that frees what the window lets go of. One, a child of the
// application: it frees what is left and ends with it. The memory freed goes
// back to the system once the window's thread is back in its events at no
// long work, asked by a call posted to it (or when a wait for the releases
// asks for it, or the application ends): work that follows other work at
// once (a fill after a fill) does not wait on the allocator meanwhile.
class TReleaser : public QObject {
public:
    static TReleaser* Get()
    {
        static QPointer<TReleaser> releaser;
        if (!releaser)
            releaser = new TReleaser(QCoreApplication::instance());
        return releaser.data();
    }
    ~TReleaser() override
    {
        {
            const std::lock_guard<std::mutex> lock(FState.Lock);
            FStop = true;
        }
        FState.Changed.notify_all();
        FThread.join();
    }

    void Add(std::function<void()> release)
    {
        {
            const std::lock_guard<std::mutex> lock(FState.Lock);
            FJobs.push_back(std::move(release));
            ++FGiven;
        }
        FState.Changed.notify_all();
    }

    void WaitForAll()
    {
        std::unique_lock<std::mutex> lock(FState.Lock);
        const unsigned long given = FGiven;
        ++FWaiting;
        FState.Changed.notify_all();
        FState.Changed.wait(lock, [&] { return FDone >= given; });
        --FWaiting;
    }

private:
    explicit TReleaser(QObject* parent) : QObject(parent), FState(ReleaseState()), FThread([this] { Run(); }) {}

    bool MayGiveBack() const { return FStop || FWaiting > 0 || (FState.WindowWork == 0 && FState.WindowIdle); }

    // Asks the window's thread, once, whether it is back in its events at
    // no long work (under the lock).
    void AskWhetherIdle()
    {
        if (FAsked || FState.WindowWork > 0)
            return;
        FAsked = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                {
                    const std::lock_guard<std::mutex> lock(FState.Lock);
                    FAsked = false;
                    FState.WindowIdle = FState.WindowWork == 0;
                }
                FState.Changed.notify_all();
            },
            Qt::QueuedConnection);
    }

    void Run()
    {
        std::unique_lock<std::mutex> lock(FState.Lock);
        // Freed, their memory not yet given back.
        unsigned long freed = 0;
        for (;;) {
            FState.Changed.wait(lock, [&] {
                if (freed > 0 && !MayGiveBack())
                    AskWhetherIdle();
                return FStop || !FJobs.empty() || (freed > 0 && MayGiveBack());
            });
            if (!FJobs.empty()) {
                std::deque<std::function<void()>> jobs;
                jobs.swap(FJobs);
                lock.unlock();
                for (std::function<void()>& job : jobs) {
                    job();
                    job = nullptr;
                }
                freed += jobs.size();
                jobs.clear();
                lock.lock();
                continue;
            }
            if (freed > 0) {
                lock.unlock();
#ifdef __GLIBC__
                ::malloc_trim(0);
#endif
                lock.lock();
                FDone += freed;
                freed = 0;
                FState.WindowIdle = false;
                FState.Changed.notify_all();
                continue;
            }
            return;
        }
    }

    TReleaseState& FState;
    std::deque<std::function<void()>> FJobs;
    unsigned long FGiven = 0;
    unsigned long FDone = 0;
    int FWaiting = 0;
    bool FAsked = false;
    bool FStop = false;
    std::thread FThread;
};

}  // namespace

void ReleaseOffWindowThread(std::function<void()> release)
{
    if (!release)
        return;
    if (!OnWindowThread()) {
        release();
        return;
    }
    TReleaser::Get()->Add(std::move(release));
}

void WaitForOffWindowReleases()
{
    if (OnWindowThread())
        TReleaser::Get()->WaitForAll();
}
