// A program that records from the default input through the wave recorder,
// set up as the speak-and-record screens set it, once for each file named:
//
//   default_input_child <ms> <file>...
//
// Before each recording it reads a line from standard input (its parent
// changes the sound server meanwhile); each recording lasts ms milliseconds
// of sound (MaxRecordTime), and when its file is complete the program prints
// "recorded" on a line of its own. All in one process, as in the program,
// which asks the server for its default source anew at each recording.
//
// Exit code 0: every file recorded; 2: wrong arguments; 3: a recording
// failed; 4: standard input ended first.

#include "AudioDevice.h"
#include "MMWRec.h"
#include "RecordingSupport.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEventLoop>
#include <QtCore/QStringList>

#include <cstdio>
#include <exception>
#include <iostream>
#include <string>

namespace {

bool Record(const QString& path, int ms)
{
    TSndWaveRecorder recorder;
    SetUpAsTheScreens(recorder);
    recorder.SetMaxRecordTime(ms);
    recorder.Wave()->SetFileName(path);
    QEventLoop loop;
    bool stopped = false;
    recorder.OnStop = [&](QObject*) {
        stopped = true;
        loop.quit();
    };
    try {
        recorder.Start();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return false;
    }
    if (!stopped && !(recorder.GetState() & dsStarted))
        return false;
    // The recorder stops by itself at MaxRecordTime, on this thread.
    if (!stopped)
        loop.exec();
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    TAudioSystemGuard audio;
    const QStringList args = QCoreApplication::arguments();
    bool isNumber = false;
    const int ms = args.size() >= 3 ? args[1].toInt(&isNumber) : 0;
    if (!isNumber || ms <= 0)
        return 2;
    for (qsizetype i = 2; i < args.size(); ++i) {
        std::string line;
        if (!std::getline(std::cin, line))
            return 4;
        if (!Record(args[i], ms))
            return 3;
        std::printf("recorded\n");
        std::fflush(stdout);
    }
    return 0;
}
