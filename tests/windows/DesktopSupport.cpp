/*
 * Lets a test see and drive its windows from outside the program, through sway's tools and a
 * virtual pointer on Wayland, or the X test extension on X. The constructor picks one backend by
 * Qt's platform name, and a set FWayland then steers each later query and click. Positions on
 * Wayland are read afresh from swaymsg's JSON at each call, so an answer is a snapshot that
 * callers poll while running their events. All points are screen pixels: widget coordinates are
 * scaled by the device pixel ratio and added to the window's place.
 */
#include "DesktopSupport.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QProcess>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtWidgets/QWidget>

#include <algorithm>

#ifdef PIBO_HAS_WAYLAND_CLIENT
#include "virtual-pointer-client.h"

#include <wayland-client.h>

#include <cstring>
#endif

// ---------------------------------------------------------------- Wayland

namespace {

// What a program of the compositor's prints; empty when it failed.
QByteArray RunCompositorTool(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    // waitForFinished is also false when the program could not be started. The exit status is
    // asked before the code, since a crashed process has no meaningful exit code.
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return QByteArray();
    return process.readAllStandardOutput();
}

// Missing members read as 0, so a node without a rect gives an empty rectangle.
QRect RectOf(const QJsonObject& node)
{
    const QJsonObject r = node.value(QStringLiteral("rect")).toObject();
    return QRect(r.value(QStringLiteral("x")).toInt(), r.value(QStringLiteral("y")).toInt(),
                 r.value(QStringLiteral("width")).toInt(), r.value(QStringLiteral("height")).toInt());
}

// The windows of this process in the compositor's tree.
void CollectOwnWindows(const QJsonObject& node, QList<QJsonObject>& found)
{
    // A node without a pid reads as 0 and never matches. A node that fails the test is still
    // searched below, as windows sit deep under outputs and workspaces.
    if (node.value(QStringLiteral("pid")).toInteger() == QCoreApplication::applicationPid() &&
        node.value(QStringLiteral("visible")).toBool())
        found << node;
    for (const char* name : {"nodes", "floating_nodes"}) {
        const QJsonArray children = node.value(QLatin1String(name)).toArray();
        for (qsizetype i = 0; i < children.size(); ++i)
            CollectOwnWindows(children.at(i).toObject(), found);
    }
}

}  // namespace

// A Wayland connection of its own beside Qt's, holding the virtual pointer. Built without the
// client library it has no pointer and reports itself unusable.
class TDesktop::TWayland {
public:
    TWayland()
    {
#ifdef PIBO_HAS_WAYLAND_CLIENT
        FDisplay = wl_display_connect(nullptr);
        if (!FDisplay)
            return;
        FRegistry = wl_display_get_registry(FDisplay);
        static const wl_registry_listener listener = {&TWayland::Global, &TWayland::GlobalRemoved};
        wl_registry_add_listener(FRegistry, &listener, this);
        // The globals are announced during this round trip: Global() fills FManager and FSeat in
        // it, and the pointer can be created only after that.
        wl_display_roundtrip(FDisplay);
        if (FManager)
            FPointer = zwlr_virtual_pointer_manager_v1_create_virtual_pointer(FManager, FSeat);
        // Returns once the compositor has handled the pointer's creation, so the first motion
        // finds it in place.
        wl_display_roundtrip(FDisplay);
#endif
    }
    ~TWayland()
    {
#ifdef PIBO_HAS_WAYLAND_CLIENT
        // Each object goes before the one it was made from, the display last, since the others
        // belong to its connection.
        if (FPointer)
            zwlr_virtual_pointer_v1_destroy(FPointer);
        if (FManager)
            zwlr_virtual_pointer_manager_v1_destroy(FManager);
        if (FSeat)
            wl_seat_destroy(FSeat);
        if (FRegistry)
            wl_registry_destroy(FRegistry);
        if (FDisplay) {
            // Sends the destroy requests still in the buffer and waits until they are handled,
            // before the connection closes.
            wl_display_roundtrip(FDisplay);
            wl_display_disconnect(FDisplay);
        }
#endif
    }
    TWayland(const TWayland&) = delete;
    TWayland& operator=(const TWayland&) = delete;

    // Move() and Click() use FPointer without checking it, so they need a true answer here first.
    bool Usable() const { return FPointer != nullptr; }

    void Move(const QPoint& at, const QSize& extent)
    {
#ifdef PIBO_HAS_WAYLAND_CLIENT
        // The place is given as a share of the extent: (640,400) of 1280x800 is the middle. Both
        // must therefore be in the same pixels. A negative coordinate is held at 0, as the cast to
        // unsigned would turn it into a huge one.
        zwlr_virtual_pointer_v1_motion_absolute(FPointer, NextTime(), static_cast<uint32_t>(std::max(0, at.x())),
                                                static_cast<uint32_t>(std::max(0, at.y())),
                                                static_cast<uint32_t>(extent.width()),
                                                static_cast<uint32_t>(extent.height()));
        zwlr_virtual_pointer_v1_frame(FPointer);
        wl_display_roundtrip(FDisplay);
#else
        Q_UNUSED(at);
        Q_UNUSED(extent);
#endif
    }

    void Click(const QPoint& at, const QSize& extent)
    {
#ifdef PIBO_HAS_WAYLAND_CLIENT
        // Onto the point, and a pixel off and back, as a hand moves: the
        // window under it hears it enter, then move, before the press
        // (entering alone leaves the press at the pointer's last place in a
        // Qt window).
        Move(at + QPoint(1, 0), extent);
        Move(at, extent);
        constexpr uint32_t leftButton = 0x110;
        // Press and release each get their own frame and a later time, so they arrive as two
        // separate steps.
        zwlr_virtual_pointer_v1_button(FPointer, NextTime(), leftButton, WL_POINTER_BUTTON_STATE_PRESSED);
        zwlr_virtual_pointer_v1_frame(FPointer);
        zwlr_virtual_pointer_v1_button(FPointer, NextTime(), leftButton, WL_POINTER_BUTTON_STATE_RELEASED);
        zwlr_virtual_pointer_v1_frame(FPointer);
        // The compositor has taken the click by the return, but the window hears of it through
        // Qt's connection, once the caller runs its events.
        wl_display_roundtrip(FDisplay);
#else
        Q_UNUSED(at);
        Q_UNUSED(extent);
#endif
    }

    // The compositor's view of this process's windows.
    QList<QJsonObject> OwnWindows() const
    {
        QList<QJsonObject> found;
        const QByteArray tree = RunCompositorTool(QStringLiteral("swaymsg"), {QStringLiteral("-r"), QStringLiteral("-t"),
                                                                               QStringLiteral("get_tree")});
        // Output that is empty or no JSON parses to an empty object, so a failed swaymsg gives an
        // empty list.
        CollectOwnWindows(QJsonDocument::fromJson(tree).object(), found);
        return found;
    }

    QRect Output() const
    {
        const QByteArray outputs = RunCompositorTool(
            QStringLiteral("swaymsg"), {QStringLiteral("-r"), QStringLiteral("-t"), QStringLiteral("get_outputs")});
        const QJsonArray list = QJsonDocument::fromJson(outputs).array();
        return list.isEmpty() ? QRect() : RectOf(list.first().toObject());
    }

private:
#ifdef PIBO_HAS_WAYLAND_CLIENT
    static void Global(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t)
    {
        // The listener was registered with this object as its data. The first global of each kind
        // is kept and later ones are ignored.
        auto* self = static_cast<TWayland*>(data);
        if (std::strcmp(interface, zwlr_virtual_pointer_manager_v1_interface.name) == 0 && !self->FManager)
            self->FManager = static_cast<zwlr_virtual_pointer_manager_v1*>(
                wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1));
        else if (std::strcmp(interface, wl_seat_interface.name) == 0 && !self->FSeat)
            self->FSeat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    }
    // Does nothing, but the listener needs an entry here: libwayland aborts on an event whose
    // handler is null.
    static void GlobalRemoved(void*, wl_registry*, uint32_t) {}
    // Gives the time before the step: 0, 10, 20 and so on, so that no event shares its time with
    // the one before.
    uint32_t NextTime() { return FTime += 10; }

    wl_display* FDisplay = nullptr;
    wl_registry* FRegistry = nullptr;
    wl_seat* FSeat = nullptr;
    zwlr_virtual_pointer_manager_v1* FManager = nullptr;
    zwlr_virtual_pointer_v1* FPointer = nullptr;
    uint32_t FTime = 0;
#else
    void* FPointer = nullptr;
#endif
};

// ---------------------------------------------------------------- the desktop

TDesktop::TDesktop()
{
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("wayland")) {
        FWayland = std::make_unique<TWayland>();
        if (!FWayland->Usable())
            FProblem = QStringLiteral("the compositor offers no virtual pointer");
        else if (FWayland->Output().isEmpty())
            FProblem = QStringLiteral("the compositor's outputs cannot be read (swaymsg)");
    } else if (platform == QLatin1String("xcb")) {
        FX = std::make_unique<TXTestInput>();
        if (!FX->Usable())
            FProblem = QStringLiteral("the X test extension is missing");
    } else {
        // Neither backend is made here, so Click() and MoveTo() do nothing.
        FProblem = QStringLiteral("needs a Wayland compositor or an X display, not ") + platform;
    }
}

// Defined here, where TWayland is complete: the header only declares it, and unique_ptr needs the
// whole type to delete it.
TDesktop::~TDesktop() = default;

QRect TDesktop::ScreenArea() const
{
    if (FWayland)
        return FWayland->Output();
    QScreen* screen = QGuiApplication::primaryScreen();
    // Qt gives the size in its own units; at a ratio of 2, 640x400 becomes 1280x800 screen pixels.
    return screen ? QRect(QPoint(0, 0), screen->size() * screen->devicePixelRatio()) : QRect();
}

QRect TDesktop::Placed(const QWidget* window) const
{
    const qreal ratio = window->devicePixelRatioF();
    const QSize size = (QSizeF(window->size()) * ratio).toSize();
    if (!FWayland) {
        if (!window->isVisible())
            return QRect();
        return QRect((QPointF(window->geometry().topLeft()) * ratio).toPoint(), size);
    }
    // The window of the title, of the window's size when several have it.
    const QList<QJsonObject> windows = FWayland->OwnWindows();
    QRect found;
    for (const QJsonObject& node : windows) {
        if (node.value(QStringLiteral("name")).toString() != window->windowTitle())
            continue;
        const QRect r = RectOf(node);
        // The first window of the title is taken, and a later one replaces it only when its size
        // fits. When none fits, the first stays, so the result may differ in size from the widget,
        // which callers can wait on.
        if (found.isEmpty() || r.size() == size)
            found = r;
    }
    return found;
}

bool TDesktop::HasKeys(const QWidget* window) const
{
    if (!FWayland)
        return window->isActiveWindow();
    // The first focused node decides. Its rectangle is compared too, to tell apart windows of the
    // same title; focus in another process leaves the loop without an answer, hence false.
    for (const QJsonObject& node : FWayland->OwnWindows())
        if (node.value(QStringLiteral("focused")).toBool())
            return node.value(QStringLiteral("name")).toString() == window->windowTitle() &&
                   RectOf(node) == Placed(window);
    return false;
}

// At a ratio of 2, point (20,20) of a window placed at (100,50) gives (140,90). The window must be
// shown: an empty place counts as (0,0).
QPoint TDesktop::OnScreen(const QWidget* widget, const QPoint& point) const
{
    const QWidget* window = widget->window();
    const QPointF inWindow = QPointF(widget->mapTo(window, point)) * window->devicePixelRatioF();
    return Placed(window).topLeft() + inWindow.toPoint();
}

void TDesktop::MoveTo(const QPoint& screenPoint)
{
    // The output's size is asked at each move, as its resolution can change while the program
    // runs.
    if (FWayland)
        FWayland->Move(screenPoint, ScreenArea().size());
    else if (FX)
        FX->Move(screenPoint);
}

void TDesktop::Click(const QPoint& screenPoint)
{
    if (FWayland)
        FWayland->Click(screenPoint, ScreenArea().size());
    else if (FX)
        FX->Click(screenPoint);
}

bool TDesktop::Type(const QStringList& keys)
{
    if (!FWayland)
        return false;
    // Blocks until wtype ends. A program that cannot start or crashes gives a negative result, so
    // it counts as failure like a nonzero exit code.
    return QProcess::execute(QStringLiteral("wtype"), keys) == 0;
}
