#include "ToolProcess.h"

#include <QtCore/QDir>

TToolProcess::TToolProcess(QObject* parent) : QProcess(parent)
{
    setWorkingDirectory(Folder());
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
