/*
 * Reads the fontconfig configuration on a background thread and answers whether a family is to be
 * drawn unhinted. A TFontSetup that finds no reading under way becomes the reader; one made
 * meanwhile only waits, then runs its own work. GReading, guarded by GSetupLock, holds that state,
 * and GSetupPending mirrors it so that WaitForFontSetup can return without locking once the
 * reading is done.
 */
#include "FontSetup.h"

#include <QtCore/QHash>

#include <fontconfig/fontconfig.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace {

std::mutex GSetupLock;
std::condition_variable GSetupRead;
bool GReading = false;                   // under GSetupLock: a setup's thread still reads the configuration
std::atomic<bool> GSetupPending{false};  // GReading, for a look without the lock

}  // namespace

TFontSetup::TFontSetup(std::function<void()> afterwards)
{
    bool reads = false;
    {
        // Claimed here rather than on the new thread, so a WaitForFontSetup right after the
        // constructor already sees the reading under way.
        const std::lock_guard<std::mutex> lock(GSetupLock);
        if (!GReading) {
            GReading = reads = true;
            GSetupPending.store(true, std::memory_order_release);
        }
    }
    if (!reads && !afterwards)
        return;  // one is reading already
    FThread = std::thread([reads, afterwards = std::move(afterwards)] {
        if (reads) {
            FcInit();
            {
                // Cleared under the lock, or a waiter that has just tested GReading could miss the
                // notification and sleep on.
                const std::lock_guard<std::mutex> lock(GSetupLock);
                GReading = false;
                GSetupPending.store(false, std::memory_order_release);
            }
            GSetupRead.notify_all();
        } else {
            WaitForFontSetup();
        }
        if (afterwards)
            afterwards();
    });
}

TFontSetup::~TFontSetup()
{
    // After the constructor's early return there is no thread to join.
    if (FThread.joinable())
        FThread.join();
}

void WaitForFontSetup()
{
    // After the configuration is read this is one load on every font resolved.
    if (!GSetupPending.load(std::memory_order_acquire))
        return;
    std::unique_lock<std::mutex> lock(GSetupLock);
    GSetupRead.wait(lock, [] { return !GReading; });
}

bool FamilyDrawnUnhinted(const QString& family)
{
    static std::mutex lock;
    static QHash<QString, bool> known;  // under lock
    // Held through the lookup too, so two threads asking for one family make a single query.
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
            // A match without a hinting entry counts as hinted.
            unhinted = FcPatternGetBool(match, FC_HINTING, 0, &hinting) == FcResultMatch && !hinting;
            FcPatternDestroy(match);
        }
        FcPatternDestroy(pattern);
    }
    known.insert(family, unhinted);
    return unhinted;
}
