#include "FontSetup.h"

#include <fontconfig/fontconfig.h>

#include <atomic>
#include <mutex>

namespace {

std::mutex GSetupLock;
std::thread* GSetupThread = nullptr;  // under GSetupLock: the thread still to join
std::atomic<bool> GSetupPending{false};

}  // namespace

TFontSetup::TFontSetup()
{
    const std::lock_guard<std::mutex> lock(GSetupLock);
    if (GSetupThread)
        return;  // one is reading already
    FThread = std::thread([] { FcInit(); });
    GSetupThread = &FThread;
    GSetupPending.store(true, std::memory_order_release);
}

TFontSetup::~TFontSetup()
{
    WaitForFontSetup();
}

void WaitForFontSetup()
{
    // After the first wait this is one load on every font resolved.
    if (!GSetupPending.load(std::memory_order_acquire))
        return;
    const std::lock_guard<std::mutex> lock(GSetupLock);
    if (GSetupThread) {
        GSetupThread->join();
        GSetupThread = nullptr;
    }
    GSetupPending.store(false, std::memory_order_release);
}
