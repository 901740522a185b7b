#include "UFileFailure.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

QString SystemWords(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// The nearest folder of path that exists: the folder a file not made yet
// would be made in, or one above it.
QString ExistingFolderOf(const QString& path)
{
    QFileInfo info(QFileInfo(path).absolutePath());
    while (!info.exists() && !info.isRoot()) {
        const QString up = info.absolutePath();
        if (up == info.absoluteFilePath())
            break;
        info = QFileInfo(up);
    }
    return info.absoluteFilePath();
}

// The free bytes and the block size of the file system holding path; false
// when they cannot be asked.
bool FileSystemRoom(const QString& path, qint64& free, qint64& block)
{
    struct statvfs fs {};
    if (::statvfs(QFile::encodeName(ExistingFolderOf(path)).constData(), &fs) != 0)
        return false;
    block = static_cast<qint64>(fs.f_frsize ? fs.f_frsize : fs.f_bsize);
    // The blocks kept for the administrator are the administrator's to write.
    const auto blocks = static_cast<qint64>(::geteuid() == 0 ? fs.f_bfree : fs.f_bavail);
    free = blocks * block;
    return true;
}

// The errno of making a file beside path, named as a whole file is named
// while it is written (path and a suffix of seven characters: a name that
// is long already cannot take it), or 0 when that succeeds.
int MakeFileBeside(const QString& path)
{
    QByteArray name = QFile::encodeName(QFileInfo(path).absoluteFilePath()) + ".XXXXXX";
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0)
        return errno;
    ::close(fd);
    ::unlink(name.constData());
    return 0;
}

}  // namespace

qint64 FreeBytesAt(const QString& path)
{
    qint64 free = 0;
    qint64 block = 0;
    return FileSystemRoom(path, free, block) ? free : -1;
}

QString FileFailureReason(const QString& path, bool forWrite, qint64 bytesNeeded, int error)
{
    if (error != 0)
        return SystemWords(error);
    const QByteArray native = QFile::encodeName(path);
    if (!forWrite) {
        // Never waiting for the other end of a pipe.
        const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
        if (fd < 0)
            return SystemWords(errno);
        ::close(fd);
        return QString();
    }
    // The file itself: a read-only file system, a folder that is not there
    // or is a file, a name that is a folder, a file that may not be written.
    struct stat before {};
    const bool existed = ::lstat(native.constData(), &before) == 0;
    const int fd = ::open(native.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0666);
    if (fd < 0)
        return SystemWords(errno);
    ::close(fd);
    if (!existed)
        ::unlink(native.constData());
    // Its folder, where the new file is written first.
    if (const int beside = MakeFileBeside(path))
        return SystemWords(beside);
    // The room on its file system.
    qint64 free = 0;
    qint64 block = 0;
    if (FileSystemRoom(path, free, block) && (free < block || (bytesNeeded > 0 && free < bytesNeeded)))
        return SystemWords(ENOSPC);
    return QString();
}

QString FolderFailureReason(const QString& folder)
{
    const QString absolute = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    const QStringList parts = absolute.split(u'/', Qt::SkipEmptyParts);
    QString path;
    for (const QString& part : parts) {
        path += u'/' + part;
        const QByteArray native = QFile::encodeName(path);
        struct stat info {};
        if (::stat(native.constData(), &info) == 0) {
            if (!S_ISDIR(info.st_mode))
                return SystemWords(ENOTDIR);
            continue;
        }
        if (::mkdir(native.constData(), 0777) != 0 && errno != EEXIST)
            return SystemWords(errno);
    }
    return QString();
}

QString SaveFailureText(const QString& failed, const QString& file, const QString& reason)
{
    return failed + u'\n' + QDir::toNativeSeparators(file) + QStringLiteral("（") +
           (reason.isEmpty() ? QStringLiteral("原因不明") : reason) + QStringLiteral("）");
}
