// The main program.

#include "AudioDevice.h"
#include "DesktopOpener.h"
#include "FontSetup.h"
#include "Forms.h"
#include "Graphics.h"
#include "MemoryArenas.h"
#include "PiboPictures.h"
#include "QtTranslations.h"
#include "ScrollBarStyle.h"
#include "Startup.h"
#include "UDataInterface.h"
#include "UFrmShowInfo.h"

#include <QtWidgets/QApplication>

int main(int argc, char** argv)
{
    // The font configuration is read while the window system starts, then the
    // database driver is loaded, on a thread of their own.
    TFontSetup fonts(DatabaseDriverPreload());
    LimitMemoryArenas();
    WaitLongerForWaylandFrames();
    QApplication app(argc, argv);
    // Every stream of the sound server still open is closed before the application object goes.
    TAudioSystemGuard audio;
    // Failures of worker threads reach the user.
    TShowInfoExceptionHandler errors;
    // The browser and other programs opened get no setting of this process's own.
    TDesktopOpener opener;
    QCoreApplication::setApplicationName(QStringLiteral("pibozunexc"));
    RegisterPiboPictures();
    UseScrollBarStyle();
    // Qt's own dialogs (open, save, folders) speak Chinese like the rest.
    InstallQtTranslations();
    // The first font waits for the font configuration: asked for last.
    UseLayoutFontAsDefault();
    return RunPibozunexc();
}
