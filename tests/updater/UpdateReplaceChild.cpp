// A process that puts a downloaded update in place, or recovers from one that
// was killed, and ends at once, without cleaning up, at the named step: what
// a kill or a power cut there leaves behind. The program folder comes from
// PIBO_PROGRAM_FOLDER; the update list and the downloads are already in its
// update folder. It writes "go" on its output when the work begins, so that a
// test may kill it at a moment of its own choosing.
//
//   update_replace_child install <step>
//   update_replace_child recover <step>
//
// A step "name@n" is the n-th time the work reaches the step name ("any"
// counts every step); "none" runs to the end.
// Exit code 3: ended at the step; 0: the update was installed (recover: no
// journal is left); 1: it was rolled back (recover: failed); 4: no update to
// install; 5: it failed and not every old file could be put back; 2: wrong
// arguments.

#include "AudioDevice.h"
#include "PiboPictures.h"
#include "UFrmUpdateMain.h"
#include "UUpdateJournal.h"
#include "pibozun.h"

#include <QtCore/QByteArray>
#include <QtCore/QStringList>
#include <QtWidgets/QApplication>

#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

QByteArray GStopAt;
int GStopCount = 1;

void StopHere(const char* step)
{
    if ((GStopAt == "any" || GStopAt == step) && --GStopCount == 0)
        _exit(3);
}

void StopAt(const QString& step)
{
    const qsizetype at = step.indexOf(QLatin1Char('@'));
    GStopAt = step.left(at).toUtf8();
    GStopCount = at < 0 ? 1 : step.mid(at + 1).toInt();
    SetReplaceStepHook(StopHere);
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
    RegisterPiboPictures();
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 3)
        return 2;
    StopAt(args[2]);
    if (args[1] == QLatin1String("recover")) {
        Go();
        return RecoverInterruptedUpdate() ? 0 : 1;
    }
    if (args[1] != QLatin1String("install"))
        return 2;
    ReadUpdatePara(UpdatePara);
    TFrmUpdateMain form;
    if (form.Terminated())
        return 4;
    Go();
    switch (form.InstallUpdateFiles()) {
    case TFrmUpdateMain::TInstallResult::Installed:
        return 0;
    case TFrmUpdateMain::TInstallResult::RolledBack:
        return 1;
    case TFrmUpdateMain::TInstallResult::Stranded:
        return 5;
    }
    return 5;
}
