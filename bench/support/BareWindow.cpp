// A bare Qt window pinged as the benchmarks ping the program's (bare_window,
// started by TWindowPings): says "ready" once shown and pinged, and on a line
// "stop" on its input (or its input's end) the longest a ping waited, in ms.

#include "WindowPinger.h"

#include <QtCore/QMetaObject>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <thread>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QWidget window;
    window.resize(300, 200);
    window.show();
    QApplication::processEvents();
    auto pinger = std::make_unique<TWindowPinger>();
    std::printf("ready\n");
    std::fflush(stdout);
    std::thread input([&app] {
        std::string line;
        while (std::getline(std::cin, line) && line != "stop") {
        }
        QMetaObject::invokeMethod(&app, &QCoreApplication::quit, Qt::QueuedConnection);
    });
    QApplication::exec();
    input.join();
    pinger->Stop();
    std::printf("%.1f\n", pinger->Longest());
    return 0;
}
