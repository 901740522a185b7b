#include "FontSetup.h"

#include <QtCore/QHash>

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

bool FamilyDrawnUnhinted(const QString& family)
{
    static std::mutex lock;
    static QHash<QString, bool> known;  // under lock
    const std::lock_guard<std::mutex> guard(lock);
    const auto it = known.constFind(family);
    if (it != known.constEnd())
        return *it;
    WaitForFontSetup();
    bool unhinted = false;
    if (FcPattern* pattern = FcPatternCreate()) {
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.toUtf8().constData()));
        FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        if (FcPattern* match = FcFontMatch(nullptr, pattern, &result)) {
            FcBool hinting = FcTrue;
            unhinted = FcPatternGetBool(match, FC_HINTING, 0, &hinting) == FcResultMatch && !hinting;
            FcPatternDestroy(match);
        }
        FcPatternDestroy(pattern);
    }
    known.insert(family, unhinted);
    return unhinted;
}
