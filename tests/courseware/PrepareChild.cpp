/*
 * Starts the child process and returns without waiting for its end; callers wait on the QProcess
 * they pass in.
 */
#include "PrepareChild.h"

#include "TestSupport.h"

#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QProcessEnvironment>

#include <gtest/gtest.h>

namespace PrepareChild {

void Launch(QProcess& child, const TTestProgramFolder& folder, const QStringList& args, const QStringList& under)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PIBO_PROGRAM_FOLDER"), folder.Path());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    child.setProcessEnvironment(env);
    // Standard output stays on its pipe, where a test waits to read "held".
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // With under as {p, -x}, p is started with -x, the child's path, then args.
    if (under.isEmpty())
        child.start(QStringLiteral(PIBO_PREPARE_CHILD), args);
    else
        child.start(under.first(), under.mid(1) + QStringList{QStringLiteral(PIBO_PREPARE_CHILD)} + args);
}

}  // namespace PrepareChild
