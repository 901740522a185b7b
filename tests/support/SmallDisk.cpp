/*
 * Mounts a small tmpfs for a test to fill or turn read-only, and runs tests in a child process
 * that has a mount namespace to itself. A disk is made either in a namespace the constructor
 * creates for the calling thread, or directly in the process's own when an environment variable
 * says the child runner started it. In the first case the disk must be destroyed on the thread
 * that made it, because entering and leaving a namespace affects only the calling thread.
 */
#include "SmallDisk.h"

#include "TestSupport.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QProcessEnvironment>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

constexpr const char* OwnNamespaceVariable = "PIBO_OWN_MOUNT_NAMESPACE";

// Reads errno, so it has to come before any other system call, such as the close on the failure
// path below.
QString SystemText(const char* step)
{
    return QString::fromLatin1(step) + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
}

}  // namespace

bool InOwnMountNamespace()
{
    return qEnvironmentVariableIsSet(OwnNamespaceVariable);
}

TSmallDisk::TSmallDisk(const QString& folder, int kib) : FFolder(folder)
{
    if (!InOwnMountNamespace()) {
        // A namespace of the calling thread's own; its mounts private, so
        // that nothing mounted in it is passed on.
        FOldNamespace = ::open("/proc/thread-self/ns/mnt", O_RDONLY | O_CLOEXEC);
        if (FOldNamespace < 0) {
            FRefusal = SystemText("open the mount namespace");
            return;
        }
        if (::unshare(CLONE_NEWNS) != 0) {
            FRefusal = SystemText("unshare");
            ::close(FOldNamespace);
            // Marks that the thread never left its namespace, so the destructor has nothing to
            // return to. When a later step fails the descriptor stays open, and the destructor
            // goes back through it.
            FOldNamespace = -1;
            return;
        }
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            FRefusal = SystemText("make the mounts private");
            return;
        }
    }
    const QByteArray path = QFile::encodeName(folder);
    const QByteArray options = "size=" + QByteArray::number(kib) + "k";
    if (::mount("pibo-small-disk", path.constData(), "tmpfs", MS_NOSUID | MS_NODEV, options.constData()) != 0) {
        FRefusal = SystemText("mount a tmpfs");
        return;
    }
    FMounted = true;
    FActive = true;
}

TSmallDisk::~TSmallDisk()
{
    // Unmounts before switching back, as the mount exists only in the namespace being left.
    // Detaching works even while files on it are still open.
    if (FMounted)
        ::umount2(QFile::encodeName(FFolder).constData(), MNT_DETACH);
    if (FOldNamespace >= 0) {
        // The namespace goes with the last thread in it.
        ::setns(FOldNamespace, CLONE_NEWNS);
        ::close(FOldNamespace);
    }
}

qint64 TSmallDisk::FreeBytes() const
{
    struct statvfs fs {};
    if (::statvfs(QFile::encodeName(FFolder).constData(), &fs) != 0)
        return -1;
    return static_cast<qint64>(fs.f_bavail) * static_cast<qint64>(fs.f_frsize);
}

bool TSmallDisk::LeaveFree(qint64 bytes)
{
    if (!FActive)
        return false;
    // With 1048576 bytes free and 100000 to leave, fill is 948576: 14 blocks of 65536 and a last
    // write of 31072. A failed FreeBytes gives -1, which makes fill negative for a request of 0 or
    // more.
    const qint64 fill = FreeBytes() - bytes;
    if (fill < 0)
        return false;
    QFile filler(FFolder + QStringLiteral("/.filler"));
    // Appending lets a later call add to the filler already there.
    if (!filler.open(QIODevice::WriteOnly | QIODevice::Append))
        return false;
    const QByteArray block(64 * 1024, 'f');
    for (qint64 left = fill; left > 0; left -= block.size())
        if (filler.write(block.constData(), std::min<qint64>(left, block.size())) < 0)
            return false;
    // Small writes may still sit in QFile's buffer, so a full disk can show up only here.
    return filler.flush();
}

bool TSmallDisk::MakeReadOnly()
{
    // A remount sets the flags anew, hence the repeated nosuid and nodev. It is refused while a
    // file there is open for writing.
    return FActive && ::mount(nullptr, QFile::encodeName(FFolder).constData(), nullptr,
                              MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV, nullptr) == 0;
}

TChildTestResult RunInOwnMountNamespace(const QString& filter, QString& output)
{
    const QStringList own{QStringLiteral("--mount"), QStringLiteral("--propagation"), QStringLiteral("private")};
    // Whether the system lets a process have one.
    {
        QProcess probe;
        probe.start(QStringLiteral("unshare"), own + QStringList{QStringLiteral("true")});
        if (!probe.waitForFinished(30000) || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0) {
            output = QString::fromLocal8Bit(probe.readAllStandardError());
            return TChildTestResult::NotAllowed;
        }
    }
    QByteArray printed;  // goes after the child: it may print while it is ended
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Makes TSmallDisk in the child skip unshare, so its mounts are seen by every thread there.
    env.insert(QString::fromLatin1(OwnNamespaceVariable), QStringLiteral("1"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QStringLiteral("unshare"), own + QStringList{QCoreApplication::applicationFilePath(),
                                                             QStringLiteral("--gtest_filter=") + filter});
    // The child's output is taken as it comes, so that it never fills the pipe.
    QObject::connect(&child, &QProcess::readyRead, &child, [&] { printed += child.readAll(); });
    const bool ended = RunEventsUntil([&] { return child.state() == QProcess::NotRunning; }, 300000);
    if (!ended) {
        // unshare replaces itself with the test program, so this ends the tests themselves.
        child.kill();
        child.waitForFinished(-1);
    }
    printed += child.readAll();
    output = QString::fromLocal8Bit(printed);
    return ended && child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0 ? TChildTestResult::Passed
                                                                                         : TChildTestResult::Failed;
}
