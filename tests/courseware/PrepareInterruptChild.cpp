// A process that prepares a lesson, or saves an MP3 file, and ends at once,
// without cleaning up, at the named step of the preparation: what a crash or
// a kill there leaves behind. The program folder comes from
// PIBO_PROGRAM_FOLDER. It writes "go" on its output when the work begins, so
// that a test may kill it at a moment of its own choosing.
//
//   prepare_interrupt_child package <package> <step> [kill|hold]
//   prepare_interrupt_child file <source> <target> <step>
//   prepare_interrupt_child mp3 <source.wav> <target.mp3>
//
// A step "name@n" is the n-th time the preparation reaches the step name.
// Exit code 3: ended at the step; 0: the preparation (or the MP3 file) was
// finished without reaching it; 1: it failed; 2: wrong arguments. With
// "kill" the process kills itself at the step (SIGKILL); with "hold" it
// writes "held" and waits there until its input is closed, then ends with 3.

#include "AudioDevice.h"
#include "UPiboAudioPlay.h"
#include "UPiboDataPack.h"
#include "UPrepareAudio.h"

#include <QtCore/QByteArray>
#include <QtCore/QStringList>
#include <QtWidgets/QApplication>

#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace {

QByteArray GStopAt;
int GStopCount = 1;
enum class TStopHow { Exit, Kill, Hold };
TStopHow GStopHow = TStopHow::Exit;

void StopHere(const char* step)
{
    if (GStopAt != step || --GStopCount != 0)
        return;
    if (GStopHow == TStopHow::Kill)
        ::kill(::getpid(), SIGKILL);
    if (GStopHow == TStopHow::Hold) {
        std::fputs("held\n", stdout);
        std::fflush(stdout);
        char c;
        while (::read(STDIN_FILENO, &c, 1) > 0) {
        }
    }
    _exit(3);
}

void StopAt(const QString& step)
{
    const qsizetype at = step.indexOf(QLatin1Char('@'));
    GStopAt = step.left(at).toUtf8();
    GStopCount = at < 0 ? 1 : step.mid(at + 1).toInt();
    SetPrepareStepHook(StopHere);
}

void Go()
{
    std::fputs("go\n", stdout);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    TAudioSystemGuard audio;
    const QStringList args = QCoreApplication::arguments();
    bool ok = false;
    if ((args.size() == 4 || args.size() == 5) && args[1] == QLatin1String("package")) {
        if (args.size() == 5 && args[4] == QLatin1String("kill"))
            GStopHow = TStopHow::Kill;
        else if (args.size() == 5 && args[4] == QLatin1String("hold"))
            GStopHow = TStopHow::Hold;
        else if (args.size() == 5)
            return 2;
        StopAt(args[3]);
        Go();
        QString play;
        ok = OpenPackage(args[2], play);
    } else if (args.size() == 5 && args[1] == QLatin1String("file")) {
        StopAt(args[4]);
        Go();
        ok = PrepareAudioFile(args[2], args[3]);
    } else if (args.size() == 4 && args[1] == QLatin1String("mp3")) {
        // As the screens save a sentence or a recording.
        TPiboAudioPlay player;
        Go();
        ok = player.WavToMp3(args[2], args[3]);
    } else {
        return 2;
    }
    return ok ? 0 : 1;
}
