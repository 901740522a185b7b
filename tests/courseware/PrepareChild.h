#pragma once

// What the tests of work cut off in a child process share: whole files as
// bytes, and the child program (PrepareInterruptChild.cpp) started with a
// program folder of its own.

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QStringList>

class QProcess;
class TTestProgramFolder;

namespace PrepareChild {

// The whole content of the file at path; empty when it cannot be read.
QByteArray FileBytes(const QString& path);
// Writes bytes as the whole content of the file at path (a failure fails the
// test).
void PutFileBytes(const QString& path, const QByteArray& bytes);

// Starts the child with args, folder as its program folder, offscreen, its
// error output on ours.
void Launch(QProcess& child, const TTestProgramFolder& folder, const QStringList& args);

}  // namespace PrepareChild
