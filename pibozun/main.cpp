// The launcher and updater.

#include "AudioDevice.h"
#include "FontSetup.h"
#include "Graphics.h"
#include "PiboPictures.h"
#include "QtTranslations.h"
#include "ScrollBarStyle.h"
#include "UFrmShowInfo.h"
#include "pibozun.h"

#include <QtWidgets/QApplication>

int main(int argc, char** argv)
{
    // The font configuration is read while the window system starts.
    TFontSetup fonts;
    QApplication app(argc, argv);
    // Every stream of the sound server still open is closed before the application object goes.
    TAudioSystemGuard audio;
    // Failures of worker threads reach the user.
    TShowInfoExceptionHandler errors;
    QCoreApplication::setApplicationName(QStringLiteral("pibozun"));
    RegisterPiboPictures();
    UseScrollBarStyle();
    // Qt's own dialogs (open, save, folders) speak Chinese like the rest.
    InstallQtTranslations();
    // The first font waits for the font configuration: asked for last.
    UseLayoutFontAsDefault();
    return RunPibozun();
}
