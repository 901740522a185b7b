/*
 * Takes over http, https and file addresses from Qt's desktop services while the object lives and
 * starts xdg-open for them in an adjusted environment, handing the address back to Qt when that
 * does not work.
 */
#include "DesktopOpener.h"

#include "Forms.h"

#include <QtCore/QProcess>
#include <QtCore/QProcessEnvironment>
#include <QtCore/QStandardPaths>
#include <QtCore/QStringList>
#include <QtCore/QUrl>
#include <QtGui/QDesktopServices>

namespace {
const QStringList OpenedSchemes{QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("file")};
}  // namespace

TDesktopOpener::TDesktopOpener()
{
    // Qt looks the slot up by this name at run time, so a renamed Open would still compile but no
    // longer be called.
    for (const QString& scheme : OpenedSchemes)
        QDesktopServices::setUrlHandler(scheme, this, "Open");
}

TDesktopOpener::~TDesktopOpener()
{
    for (const QString& scheme : OpenedSchemes)
        QDesktopServices::unsetUrlHandler(scheme);
}

void TDesktopOpener::Open(const QUrl& url)
{
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (!opener.isEmpty()) {
        QProcess process;
        process.setProgram(opener);
        process.setArguments({QString::fromLatin1(url.toEncoded())});
        process.setProcessEnvironment(EnvironmentForOtherPrograms());
        if (process.startDetached())
            return;
    }
    // Called from inside a handler, the desktop services open it their own way.
    QDesktopServices::openUrl(url);
}
