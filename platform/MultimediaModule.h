#pragma once

// The link between the programs and the sound server's client. Everything
// that calls the sound server lives in a module of its own,
// libpibo_multimedia.so beside the program, loaded the first time a sound is
// played or recorded: the programs start without the client library. The
// module sees only this header and the audio device layer's interface
// (AudioDevice.h, AudioInput.h, QtAudioDevice.h); it keeps nothing of ours
// but what it is handed here.

#include "QtAudioDevice.h"

#include <QtCore/QString>

// What the program lends the module.
struct TMultimediaHost {
    // Hands the text of a failure no caller can take to the program (the
    // sound streams' threads).
    void (*ReportFailure)(const QString& text);
};

// The module's entries.
struct TMultimediaModule {
    TQtAudioSystem* (*CreateAudioSystem)();
};

// The module's entry points (extern "C").
inline constexpr int MultimediaInterfaceVersion = 3;
inline constexpr const char* MultimediaVersionSymbol = "PiboMultimediaVersion";
inline constexpr const char* MultimediaStartSymbol = "PiboMultimediaStart";
inline constexpr const char* MultimediaModuleFileName = "libpibo_multimedia.so";
// The interface version the module was built with.
using TMultimediaVersionFn = int (*)();
// Takes the host (kept for the life of the process) and hands out the entries.
using TMultimediaStartFn = const TMultimediaModule* (*)(const TMultimediaHost* host);

// The module, loaded at the first call (any thread); nullptr when it cannot
// be loaded, and so on every later call.
const TMultimediaModule* MultimediaModule();
// Why the module could not be loaded: a text naming the file and the cause;
// empty while it has not failed.
QString MultimediaModuleError();
// Tests: the module file to load instead of the one found beside the program
// (or in the build's program folder); before the first load only.
void SetMultimediaModulePath(const QString& path);
// Whether the module has been loaded into the process.
bool MultimediaModuleLoaded();
