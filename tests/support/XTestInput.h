#pragma once

// The X server's test extension, opened at run time on the display the
// program runs on ($DISPLAY): a pointer's motion and button presses and the
// keyboard's keys, faked in the server and delivered by it as a real mouse's
// and keyboard's are, to the window under the pointer or with the keyboard's
// focus.

#include <QtCore/QPoint>

#include <initializer_list>

class TXTestInput {
public:
    TXTestInput();
    ~TXTestInput();
    TXTestInput(const TXTestInput&) = delete;
    TXTestInput& operator=(const TXTestInput&) = delete;

    bool Usable() const { return FDisplay != nullptr; }
    // A left click at a point of the screen, sent to the server at once.
    void Click(const QPoint& global);
    void Move(const QPoint& global);
    // A key pressed and released while modifiers are held down (each an X
    // key symbol, X11/keysymdef.h: XK_Alt_L 0xFFE9, XK_F8 0xFFC5, 'x' 0x78),
    // sent to the server at once; false when the keyboard has no such key.
    bool Key(unsigned long keysym, std::initializer_list<unsigned long> modifiers = {});

private:
    void* FX11 = nullptr;
    void* FXTest = nullptr;
    void* FDisplay = nullptr;
    void* (*OpenDisplay)(const char*) = nullptr;
    int (*CloseDisplay)(void*) = nullptr;
    int (*Flush)(void*) = nullptr;
    unsigned char (*KeysymToKeycode)(void*, unsigned long) = nullptr;
    int (*Motion)(void*, int, int, int, unsigned long) = nullptr;
    int (*Button)(void*, unsigned, int, unsigned long) = nullptr;
    int (*KeyEvent)(void*, unsigned, int, unsigned long) = nullptr;
};
