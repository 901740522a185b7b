// A program that ends as every main does, through the audio system guard:
// it prints "ended" (left in stdout's buffer) and returns 5.
//
//   guarded_end_child teardown       an exit handler registered during the
//                                    run, as a library registers its
//                                    teardown, would abort the process
//   guarded_end_child record <file>  records from the default input into
//                                    file until the first data arrives; the
//                                    input stream is closed just before the
//                                    end, while the sound server still answers
//
// Exit code 2: wrong arguments; 3: no recording.

#include "AudioDevice.h"
#include "MMWRec.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QMetaObject>
#include <QtCore/QStringList>

#include <cstdio>
#include <cstdlib>

namespace {

void TeardownThatMustNotRun()
{
    std::abort();
}

bool RecordUntilData(const QString& path)
{
    if (AudioSystem().InputDeviceCount() == 0)
        return false;
    TSndWaveRecorder recorder;
    recorder.SetMode(mStereo);
    recorder.SetBitLength(b16Bit);
    recorder.SetSampleRate(44100);
    recorder.SetCallBackMode(cmThread);
    recorder.SetOverwriteExisting(true);
    recorder.Wave()->SetFileName(path);
    recorder.OnData = [](QObject*, TSndWaveHdr*) {
        QMetaObject::invokeMethod(QCoreApplication::instance(), [] { QCoreApplication::exit(0); },
                                  Qt::QueuedConnection);
    };
    recorder.Start();
    if (!(recorder.GetState() & dsStarted))
        return false;
    QCoreApplication::exec();
    recorder.Stop();
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    TAudioSystemGuard audio;
    const QStringList args = QCoreApplication::arguments();
    if (args.size() == 2 && args[1] == QLatin1String("teardown")) {
        std::atexit(&TeardownThatMustNotRun);
    } else if (args.size() == 3 && args[1] == QLatin1String("record")) {
        if (!RecordUntilData(args[2]))
            return 3;
    } else {
        return 2;
    }
    std::printf("ended");
    return 5;
}
