/*
 * Loads libX11 and libXtst at run time and sends pointer and key events through them, so nothing
 * links against either library. The constructor finds the functions and opens the display; Move,
 * Click and Key then queue their events and flush them. These three do not test the display
 * themselves, so Usable() must be true before any of them is called.
 */
#include "XTestInput.h"

#include <dlfcn.h>

#include <vector>

TXTestInput::TXTestInput()
{
    FX11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    FXTest = dlopen("libXtst.so.6", RTLD_NOW | RTLD_LOCAL);
    if (!FX11 || !FXTest)
        return;
    OpenDisplay = reinterpret_cast<void* (*)(const char*)>(dlsym(FX11, "XOpenDisplay"));
    CloseDisplay = reinterpret_cast<int (*)(void*)>(dlsym(FX11, "XCloseDisplay"));
    Flush = reinterpret_cast<int (*)(void*)>(dlsym(FX11, "XFlush"));
    KeysymToKeycode = reinterpret_cast<unsigned char (*)(void*, unsigned long)>(dlsym(FX11, "XKeysymToKeycode"));
    Motion = reinterpret_cast<int (*)(void*, int, int, int, unsigned long)>(dlsym(FXTest, "XTestFakeMotionEvent"));
    Button = reinterpret_cast<int (*)(void*, unsigned, int, unsigned long)>(dlsym(FXTest, "XTestFakeButtonEvent"));
    KeyEvent = reinterpret_cast<int (*)(void*, unsigned, int, unsigned long)>(dlsym(FXTest, "XTestFakeKeyEvent"));
    // The display is opened only with every function found, so a non-null FDisplay also vouches
    // for all the pointers.
    if (OpenDisplay && CloseDisplay && Flush && KeysymToKeycode && Motion && Button && KeyEvent)
        FDisplay = OpenDisplay(nullptr);
}

TXTestInput::~TXTestInput()
{
    // Closed before the libraries are unloaded, as CloseDisplay is code inside libX11.
    if (FDisplay)
        CloseDisplay(FDisplay);
    if (FXTest)
        dlclose(FXTest);
    if (FX11)
        dlclose(FX11);
}

void TXTestInput::Move(const QPoint& global)
{
    Motion(FDisplay, -1, global.x(), global.y(), 0);
    Flush(FDisplay);
}

void TXTestInput::Click(const QPoint& global)
{
    Motion(FDisplay, -1, global.x(), global.y(), 0);
    Button(FDisplay, 1, 1, 0);
    Button(FDisplay, 1, 0, 0);
    Flush(FDisplay);
}

bool TXTestInput::Key(unsigned long keysym, std::initializer_list<unsigned long> modifiers)
{
    std::vector<unsigned> held;
    // All key codes are looked up before the first press, so a false return leaves no modifier
    // held.
    for (const unsigned long modifier : modifiers) {
        const unsigned code = KeysymToKeycode(FDisplay, modifier);
        if (code == 0)
            return false;
        held.push_back(code);
    }
    const unsigned code = KeysymToKeycode(FDisplay, keysym);
    if (code == 0)
        return false;
    for (const unsigned modifier : held)
        KeyEvent(FDisplay, modifier, 1, 0);
    KeyEvent(FDisplay, code, 1, 0);
    KeyEvent(FDisplay, code, 0, 0);
    for (auto m = held.rbegin(); m != held.rend(); ++m)
        KeyEvent(FDisplay, *m, 0, 0);
    Flush(FDisplay);
    return true;
}
