#include "SingleInstance.h"

#include "ProgramFolder.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QDir>
#include <QtCore/QFile>

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

TSingleInstanceLock::TSingleInstanceLock(const QString& name)
{
    // The lock file lies in the program folder, so that each program folder
    // has its own copy running and the file goes with the folder. A folder
    // that cannot be written gets one in the temporary folder instead.
    FPath = ProgramFolder() + QStringLiteral(".%1.lock").arg(name);
    const QByteArray folderKey =
        QCryptographicHash::hash(ProgramFolder().toUtf8(), QCryptographicHash::Sha1).toHex().left(16);
    FFallbackPath = QDir::tempPath() + QStringLiteral("/pibo-%1-%2-%3.lock")
                                           .arg(name)
                                           .arg(static_cast<qulonglong>(getuid()))
                                           .arg(QString::fromLatin1(folderKey));
}

TSingleInstanceLock::~TSingleInstanceLock()
{
    Release();
}

bool TSingleInstanceLock::TryAcquire()
{
    if (FHandle >= 0 || FWithoutLock)
        return true;
    // The program folder's lock file; the one in the temporary folder where
    // the program folder cannot be written, or its file system refuses
    // locks (NFS, some FUSE mounts answer ENOLCK, EBADF or EOPNOTSUPP).
    for (const QString& path : {FPath, FFallbackPath}) {
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EACCES || errno == EROFS || errno == EPERM)
                continue;
            return false;
        }
        int locked;
        do
            locked = ::flock(fd, LOCK_EX | LOCK_NB);
        while (locked != 0 && errno == EINTR);
        if (locked == 0) {
            FPath = path;
            FHandle = fd;
            return true;
        }
        const int error = errno;
        ::close(fd);
        if (error == EWOULDBLOCK)
            return false;  // another copy holds it
    }
    // No place takes a lock: the program runs without one, rather than not
    // at all (a second copy is then not kept out).
    FWithoutLock = true;
    return true;
}

void TSingleInstanceLock::Release()
{
    FWithoutLock = false;
    if (FHandle < 0)
        return;
    // The file stays: removing it would let a starting copy lock a different file.
    ::flock(FHandle, LOCK_UN);
    ::close(FHandle);
    FHandle = -1;
}
