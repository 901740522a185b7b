#pragma once

// The desktop a test program runs on, seen from outside the program: where
// the window system put a window, a pointer of the window system's own that
// clicks at a point of the screen, and which window it gives the keys to. On
// a headless Wayland compositor (sway, see with-wayland-display.sh: its own
// view of the windows, a virtual pointer, keys through a virtual keyboard)
// or on a virtual X server (with-x-display.sh, no window manager: the X test
// extension's pointer).

#include "XTestInput.h"

#include <QtCore/QPoint>
#include <QtCore/QRect>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <memory>

class QWidget;

class TDesktop {
public:
    TDesktop();
    ~TDesktop();
    TDesktop(const TDesktop&) = delete;
    TDesktop& operator=(const TDesktop&) = delete;

    // Empty when the desktop can be used; otherwise why not.
    QString Problem() const { return FProblem; }
    bool IsWayland() const { return FWayland != nullptr; }

    // The screen in its own pixels (the compositor's output, the X screen).
    QRect ScreenArea() const;
    // Where the window system shows a top-level window's content, in screen
    // pixels; empty while it shows none of it.
    QRect Placed(const QWidget* window) const;
    // Whether the window system gives its keys to the window.
    bool HasKeys(const QWidget* window) const;
    // The screen pixel of a point of a widget, as the window system shows it.
    QPoint OnScreen(const QWidget* widget, const QPoint& point) const;
    // A left click of the window system's pointer at a point of the screen.
    void Click(const QPoint& screenPoint);
    // The pointer moved to a point of the screen.
    void MoveTo(const QPoint& screenPoint);
    // Keys typed through the window system (Wayland: a virtual keyboard,
    // wtype's arguments); false when it could not type them.
    bool Type(const QStringList& keys);

private:
    class TWayland;
    std::unique_ptr<TWayland> FWayland;
    std::unique_ptr<TXTestInput> FX;
    QString FProblem;
};
