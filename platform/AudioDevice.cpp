#include "AudioDevice.h"

#include "MultimediaModule.h"
#include "QtAudioDevice.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <utility>

#include <unistd.h>

namespace {
std::atomic<TAudioSystem*> GOverride{nullptr};

// The real system: made at first use (the multimedia module loaded then),
// destroyed by the guard.
std::mutex GRealLock;
TAudioSystem* GReal = nullptr;
bool GRealEnded = false;

// What stands in for the real system once the guard has ended: no device.
class TNoAudioSystem : public TAudioSystem {
public:
    int OutputDeviceCount() override { return 0; }
    int GetOutputDeviceCaps(int, TAudioDeviceCaps&) override { return aeNoDriver; }
    int OpenOutput(int, const TAudioFormat&, bool, TAudioCallback, std::unique_ptr<TAudioOutputStream>&) override
    {
        return aeNoDriver;
    }
    int GetOutputVolume(int, TAudioVolume&) override { return aeNoDriver; }
    int SetOutputVolume(int, TAudioVolume) override { return aeNoDriver; }
};

// What stands in for the real system when the multimedia module cannot be
// loaded: no device, and the driver's text says why.
class TUnloadedAudioSystem : public TNoAudioSystem {
public:
    explicit TUnloadedAudioSystem(QString reason) : FReason(std::move(reason)) {}
    QString ErrorText(int code) override { return code == aeNoDriver ? FReason : AudioErrorText(code); }

private:
    QString FReason;
};

TAudioSystem* MakeRealAudioSystem()
{
    if (std::unique_ptr<TQtAudioSystem> real = CreateQtAudioSystem())
        return real.release();
    return new TUnloadedAudioSystem(MultimediaModuleError());
}

// The process's end once the guard has gone: what C's streams still buffer
// is written, and the process ends with the status given to exit (main's
// result) before any exit handler registered earlier runs. Those handlers
// are the libraries' teardown: Qt Multimedia's sound server engine (the
// video player's), made at its first use, disconnects from the server there without
// holding the lock of its own event thread, which goes on reading what the
// server still sends (the answer to a stream's close, the events of other
// programs' streams) and crashes on the connection's freed state.
void EndTheProcess(int status, void*)
{
    std::fflush(nullptr);
    _exit(status);
}
}  // namespace

TAudioSystem& AudioSystem()
{
    if (TAudioSystem* system = GOverride.load())
        return *system;
    std::lock_guard<std::mutex> lock(GRealLock);
    if (!GReal) {
        if (GRealEnded) {
            static TNoAudioSystem none;
            return none;
        }
        GReal = MakeRealAudioSystem();
    }
    return *GReal;
}

void SetAudioSystem(TAudioSystem* system)
{
    GOverride.store(system);
}

TAudioSystemGuard::TAudioSystemGuard()
{
    std::lock_guard<std::mutex> lock(GRealLock);
    GRealEnded = false;
}

TAudioSystemGuard::~TAudioSystemGuard()
{
    TAudioSystem* ending = nullptr;
    {
        std::lock_guard<std::mutex> lock(GRealLock);
        ending = GReal;
        GReal = nullptr;
        GRealEnded = true;
    }
    // Closes the streams still open and joins their threads.
    delete ending;
    // Registered after every exit handler the run registered (the sound
    // server engine's among them), so it runs first.
    static std::once_flag registered;
    std::call_once(registered, [] { on_exit(&EndTheProcess, nullptr); });
}

