#include "ToolProcess.h"

#include <QtCore/QDir>

#include <csignal>

#include <sys/prctl.h>

TToolProcess::TToolProcess(QObject* parent) : QProcess(parent)
{
    setWorkingDirectory(Folder());
    // Killed when the thread that started it ends, also when the whole test
    // is killed or crashes: no tool is left behind (a recording, a tone
    // without end).
    setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
}

TToolProcess::~TToolProcess() = default;

QString TToolProcess::Folder() const
{
    return Dir.isValid() ? Dir.path() : QDir::tempPath();
}

int TToolProcess::Execute(const QString& program, const QStringList& arguments)
{
    TToolProcess process;
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(-1) || process.error() == QProcess::FailedToStart)
        return -2;
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}
