#pragma once

// What the tests of work cut off in a child process share: the child
// program (PrepareInterruptChild.cpp) started with a program folder of its
// own.

#include <QtCore/QString>
#include <QtCore/QStringList>

class QProcess;
class TTestProgramFolder;

namespace PrepareChild {

// Starts the child with args, folder as its program folder, offscreen, its
// error output on ours; under the program and arguments of under (strace)
// when given.
void Launch(QProcess& child, const TTestProgramFolder& folder, const QStringList& args,
            const QStringList& under = {});

}  // namespace PrepareChild
