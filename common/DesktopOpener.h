#pragma once

// Web addresses and files opened with the desktop's program for them (what
// RunProgram hands QDesktopServices) in the environment of the programs this
// one starts (EnvironmentForOtherPrograms): the settings the program keeps
// to itself do not reach the browser.

#include <QtCore/QObject>

class QUrl;

// While it lives, opens http, https and file addresses through xdg-open, as
// Qt's desktop services do on Linux; where there is none, or it does not
// start, through those services. Made after the application object.
class TDesktopOpener : public QObject {
    Q_OBJECT
public:
    TDesktopOpener();
    ~TDesktopOpener() override;
    TDesktopOpener(const TDesktopOpener&) = delete;
    TDesktopOpener& operator=(const TDesktopOpener&) = delete;

public slots:
    void Open(const QUrl& url);
};
