#pragma once

// A process for an outside tool (sox, ffmpeg, pandoc, unrtf, unzip, ...) that
// runs in a temporary folder of its own: made with the object, it is the
// tool's working folder and is removed once the process has ended (a tool
// still running when the object goes is killed first). A tool also ends with
// the thread that started it, so that a test killed at its time limit or
// crashed leaves none behind. Whatever a tool writes into its working
// folder, such as the pictures unrtf meets or a log of ffmpeg's, so stays
// out of the folder the test or benchmark was started in. Paths handed to
// the tool must be absolute.

#include <QtCore/QProcess>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QTemporaryDir>

namespace ToolProcessDetail {
// A base of its own, so that the folder outlives the process.
struct TToolFolder {
    QTemporaryDir Dir;
};
}  // namespace ToolProcessDetail

class TToolProcess : private ToolProcessDetail::TToolFolder, public QProcess {
public:
    explicit TToolProcess(QObject* parent = nullptr);
    ~TToolProcess() override;
    TToolProcess(const TToolProcess&) = delete;
    TToolProcess& operator=(const TToolProcess&) = delete;

    // The tool's working folder: the temporary folder, else (when none could
    // be made) the system's temporary folder.
    QString Folder() const;

    // QProcess::execute in a folder of its own: the tool's exit code, -2 when
    // it could not be started, -1 when it crashed. Its output goes to ours.
    static int Execute(const QString& program, const QStringList& arguments = {});
};
