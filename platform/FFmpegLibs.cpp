/*
 * Opens the FFmpeg libraries at run time and fills the function tables that Ff() and Sws() hand
 * out. One process-wide binding holds the names, the last error and both tables, and its mutex
 * serialises loading. FFmpegLoad must succeed before Ff() is used, and FFmpegScaleLoad before
 * Sws(), since both return their table without locking or checking. A table is published only when
 * every function in it was found.
 */
#include "FFmpegLibs.h"

#include <QtCore/QFile>

#include <dlfcn.h>

#include <atomic>
#include <mutex>

namespace {

// Two steps are needed: the outer macro expands its argument before # quotes it. With a major
// version of 58 the result is "58"; PIBO_FF_STR2 alone would give the macro's name.
#define PIBO_FF_STR2(x) #x
#define PIBO_FF_STR(x) PIBO_FF_STR2(x)

constexpr int FFmpegLibraryCount = 4;

// The order must match the library indices in PIBO_FFMPEG_FUNCTIONS, which select the module to
// search.
QStringList DefaultFFmpegNames()
{
    return {QStringLiteral("libavutil.so." PIBO_FF_STR(LIBAVUTIL_VERSION_MAJOR)),
            QStringLiteral("libswresample.so." PIBO_FF_STR(LIBSWRESAMPLE_VERSION_MAJOR)),
            QStringLiteral("libavcodec.so." PIBO_FF_STR(LIBAVCODEC_VERSION_MAJOR)),
            QStringLiteral("libavformat.so." PIBO_FF_STR(LIBAVFORMAT_VERSION_MAJOR))};
}

struct TFFmpegBinding {
    std::mutex Lock;
    QStringList Names = DefaultFFmpegNames();
    // Unlike Filled, this goes back to false when the names change.
    bool Bound = false;  // the current names loaded
    QString Error;
    TFFmpegApi Api;
    std::atomic<bool> Filled{false};
    bool ScaleBound = false;
    TSwsApi Scale;
};

TFFmpegBinding& FFmpegBinding()
{
    static TFFmpegBinding binding;
    return binding;
}

template <typename T>
bool ResolveFFmpeg(void* module, const char* name, T& entry)
{
    entry = reinterpret_cast<T>(dlsym(module, name));
    return entry != nullptr;
}

// Opens the libraries under the binding's lock; the error names the first
// library that failed.
bool LoadFFmpegLocked(TFFmpegBinding& b)
{
    // Checked first because the loop below indexes Names up to the fixed count.
    if (b.Names.size() != FFmpegLibraryCount) {
        b.Error = QStringLiteral("FFmpeg library could not be loaded.");
        return false;
    }
    void* modules[FFmpegLibraryCount] = {};
    for (int i = 0; i < FFmpegLibraryCount; ++i) {
        // Each library finds the others through its own dependencies; the
        // modules of a successful load stay open for good.
        modules[i] = dlopen(QFile::encodeName(b.Names.at(i)).constData(), RTLD_NOW | RTLD_LOCAL);
        if (!modules[i]) {
            // Closes just the libraries opened before the failure, so a retry starts with no
            // leftover handles.
            for (int j = 0; j < i; ++j)
                dlclose(modules[j]);
            b.Error = b.Names.at(i) + QStringLiteral(" library could not be loaded.");
            return false;
        }
    }
    TFFmpegApi api;
    // Index of the library that lacks a function, or -1. The first miss stops further lookups, so
    // the error names that library.
    int failed = -1;
#define PIBO_FFMPEG_RESOLVE(library, name)                                                                         \
    if (failed < 0 && !ResolveFFmpeg(modules[library], #name, api.name))                                           \
        failed = library;
    PIBO_FFMPEG_FUNCTIONS(PIBO_FFMPEG_RESOLVE)
#undef PIBO_FFMPEG_RESOLVE
    if (failed >= 0) {
        for (void* module : modules)
            dlclose(module);
        b.Error = b.Names.at(failed) + QStringLiteral(" library could not be loaded.");
        return false;
    }
    // Filled once: later loads (other names, in tests) open the same
    // functions or fail, and never change what open objects call.
    if (!b.Filled.load(std::memory_order_relaxed)) {
        // The relaxed check is enough because writers hold Lock. The release store pairs with the
        // acquire load in FFmpegLoaded, so a thread that sees true there also sees the complete
        // table.
        b.Api = api;
        b.Filled.store(true, std::memory_order_release);
    }
    b.Error.clear();
    return true;
}

}  // namespace

bool FFmpegLoad()
{
    TFFmpegBinding& b = FFmpegBinding();
    std::lock_guard<std::mutex> guard(b.Lock);
    // Success is remembered until the names change; a failure leaves Bound false, so the next call
    // tries again.
    if (!b.Bound)
        b.Bound = LoadFFmpegLocked(b);
    return b.Bound;
}

bool FFmpegScaleLoad()
{
    // Runs before the lock is taken, since FFmpegLoad locks the same non-recursive mutex.
    if (!FFmpegLoad())
        return false;
    TFFmpegBinding& b = FFmpegBinding();
    std::lock_guard<std::mutex> guard(b.Lock);
    if (b.ScaleBound)
        return true;
    // This name is fixed by the headers and does not come from Names, so SetFFmpegLibraryNames has
    // no effect on it.
    const QString name = QStringLiteral("libswscale.so." PIBO_FF_STR(LIBSWSCALE_VERSION_MAJOR));
    // Kept open for good once its functions are found, as the others are.
    void* module = dlopen(QFile::encodeName(name).constData(), RTLD_NOW | RTLD_LOCAL);
    TSwsApi api;
    // A failed dlopen starts this as false, which skips every lookup below.
    bool found = module != nullptr;
#define PIBO_SWSCALE_RESOLVE(name)                                                                                 \
    if (found)                                                                                                     \
        found = ResolveFFmpeg(module, #name, api.name);
    PIBO_SWSCALE_FUNCTIONS(PIBO_SWSCALE_RESOLVE)
#undef PIBO_SWSCALE_RESOLVE
    if (!found) {
        if (module)
            dlclose(module);
        b.Error = name + QStringLiteral(" library could not be loaded.");
        return false;
    }
    b.Scale = api;
    b.ScaleBound = true;
    return true;
}

const TSwsApi& Sws()
{
    return FFmpegBinding().Scale;
}

bool FFmpegLoaded()
{
    return FFmpegBinding().Filled.load(std::memory_order_acquire);
}

const TFFmpegApi& Ff()
{
    return FFmpegBinding().Api;
}

QString FFmpegLoadError()
{
    TFFmpegBinding& b = FFmpegBinding();
    std::lock_guard<std::mutex> guard(b.Lock);
    return b.Error;
}

QStringList FFmpegLibraryNames()
{
    TFFmpegBinding& b = FFmpegBinding();
    std::lock_guard<std::mutex> guard(b.Lock);
    return b.Names;
}

void SetFFmpegLibraryNames(const QStringList& names)
{
    TFFmpegBinding& b = FFmpegBinding();
    std::lock_guard<std::mutex> guard(b.Lock);
    // Nothing is closed and Filled stays set, so pointers already handed out through Ff() keep
    // working.
    b.Names = names;
    b.Bound = false;
}
