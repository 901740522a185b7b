#pragma once

// Reading the system's font configuration (every configuration file, every
// font cache) is the longest single step of a program's start. A TFontSetup
// made at the top of main reads it on a thread of its own while the program
// loads its window system, connects to the display and opens its database;
// the first font the program resolves waits for that thread
// (WaitForFontSetup, called by the font mapping), and the end of the object
// waits in any case. The font library reads its configuration once for the
// whole process, whichever thread asks first; a font resolved elsewhere while
// the thread still runs is resolved all the same.
//
// The thread can be given more start-up work (afterwards), done once the
// configuration is read: the first font does not wait for it, the end of the
// object does. Made while another setup still reads, the object's thread waits
// for that reading, then does its own work.

#include <QtCore/QString>

#include <functional>
#include <thread>

class TFontSetup {
public:
    explicit TFontSetup(std::function<void()> afterwards = {});
    ~TFontSetup();
    TFontSetup(const TFontSetup&) = delete;
    TFontSetup& operator=(const TFontSetup&) = delete;

private:
    std::thread FThread;
};

// Waits until the configuration a TFontSetup reads is read; returns at once
// when none is being read.
void WaitForFontSetup();

// Whether the installed font configuration asks for the family to be drawn
// without hinting, as a font package may ask for its fonts (the family's
// setting at the default size). The Qt font engines read the configuration's
// hint style but not this switch: MappedFont passes it on. Asked once per
// family; safe from any thread.
bool FamilyDrawnUnhinted(const QString& family);
