// The multimedia module's entry points: the only symbols it exports.

#include "MultimediaModule.h"
#include "QtAudioStream.h"
#include "QtAudioSystem.h"

#include <QtCore/QtGlobal>

#include <atomic>

namespace {

std::atomic<const TMultimediaHost*> GHost{nullptr};

TQtAudioSystem* CreateModuleAudioSystem()
{
    return new TQtMultimediaAudioSystem;
}

const TMultimediaModule ModuleEntries{&CreateModuleAudioSystem};

}  // namespace

void ReportModuleFailure(const QString& text)
{
    // One load serves both the test and the call, so a host stored meanwhile cannot come between
    // them. Before a host is stored, or when it has no ReportFailure, the text goes to Qt's log.
    const TMultimediaHost* host = GHost.load();
    if (host && host->ReportFailure)
        host->ReportFailure(text);
    else
        qWarning("%s", qUtf8Printable(text));
}

extern "C" {

Q_DECL_EXPORT int PiboMultimediaVersion()
{
    return MultimediaInterfaceVersion;
}

Q_DECL_EXPORT const TMultimediaModule* PiboMultimediaStart(const TMultimediaHost* host)
{
    // Only the pointer is kept: the host's struct must outlive every later ReportModuleFailure.
    GHost.store(host);
    return &ModuleEntries;
}

}  // extern "C"
