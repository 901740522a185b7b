#include "WholeFile.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QSaveFile>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The last failure of this thread's writes, as errno keeps the last error.
thread_local TWriteFailure GLastWriteFailure;

// A full disk is a lack of room, as Qt counts its own write failures.
QFileDevice::FileError KindOf(int systemError, QFileDevice::FileError otherwise)
{
    return systemError == ENOSPC || systemError == EDQUOT ? QFileDevice::ResourceError : otherwise;
}

bool Note(TWriteFailure* failure, const TWriteFailure& what)
{
    GLastWriteFailure = what;
    if (failure)
        *failure = what;
    return false;
}

bool Fail(TWriteFailure* failure, QFileDevice::FileError kind, int systemError)
{
    return Note(failure, {KindOf(systemError, kind), systemError, qt_error_string(systemError)});
}

// What a QFileDevice said of its failure; errno still holds the system's
// number for it when the failure came from the system just now.
bool FailedDevice(TWriteFailure* failure, const QFileDevice& file, int systemError)
{
    return Note(failure, {file.error() == QFileDevice::NoError ? QFileDevice::WriteError : file.error(), systemError,
                          file.errorString()});
}

QString FolderOf(const QString& path)
{
    return QFileInfo(path).absolutePath();
}

bool WriteAll(int fd, const char* data, qint64 size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, static_cast<size_t>(size));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = EIO;
            return false;
        }
        data += n;
        size -= n;
    }
    return true;
}

// Copies finished beside target under a name of its own, forced to the disk
// and with finished's mode; the copy's name, empty when it failed (nothing
// of it is left then).
QString CopyBeside(const QString& finished, const QString& target, TWriteFailure* failure)
{
    const int in = ::open(QFile::encodeName(finished).constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        Fail(failure, QFileDevice::ReadError, errno);
        return {};
    }
    const QFileInfo info(target);
    QByteArray name = QFile::encodeName(info.absolutePath() + QStringLiteral("/.") + info.fileName() +
                                        QStringLiteral(".XXXXXX"));
    const int out = ::mkostemp(name.data(), O_CLOEXEC);
    if (out < 0) {
        Fail(failure, QFileDevice::OpenError, errno);
        ::close(in);
        return {};
    }
    bool ok = true;
    std::vector<char> block(1 << 16);
    for (;;) {
        const ssize_t got = ::read(in, block.data(), block.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            ok = Fail(failure, QFileDevice::ReadError, errno);
            break;
        }
        if (got == 0)
            break;
        if (!WriteAll(out, block.data(), got)) {
            ok = Fail(failure, QFileDevice::WriteError, errno);
            break;
        }
    }
    struct stat st {};
    if (ok && ::fstat(in, &st) == 0)
        ::fchmod(out, st.st_mode & 07777);
    ::close(in);
    ok = ok && ForceToDisk(out, failure);
    if (::close(out) != 0 && ok)
        ok = Fail(failure, QFileDevice::WriteError, errno);
    if (!ok) {
        ::unlink(name.constData());
        return {};
    }
    return QFile::decodeName(name);
}

}  // namespace

bool ForceToDisk(int handle, TWriteFailure* failure)
{
    if (handle < 0)
        return Fail(failure, QFileDevice::WriteError, EBADF);
    int result;
    do
        result = ::fsync(handle);
    while (result != 0 && errno == EINTR);
    return result == 0 || Fail(failure, QFileDevice::WriteError, errno);
}

bool ForceFolderToDisk(const QString& folder, TWriteFailure* failure)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return true;  // a folder that cannot be opened (no right to read it) cannot be forced out
    int result;
    do
        result = ::fsync(fd);
    while (result != 0 && errno == EINTR);
    const int error = errno;
    ::close(fd);
    // Some file systems force no folders; their renames are out with the file.
    if (result == 0 || error == EINVAL || error == ENOTSUP || error == EOPNOTSUPP)
        return true;
    return Fail(failure, QFileDevice::WriteError, error);
}

bool CommitWholeFile(QSaveFile& file, TWriteFailure* failure)
{
    const auto drop = [&file] {
        // Committing a cancelled file removes what was written beside the target.
        file.cancelWriting();
        file.commit();
        return false;
    };
    if (!file.flush()) {
        FailedDevice(failure, file, errno);
        return drop();
    }
    if (!ForceToDisk(file.handle(), failure))
        return drop();
    if (!file.commit())
        return FailedDevice(failure, file, 0);
    return ForceFolderToDisk(FolderOf(file.fileName()), failure);
}

bool WriteWholeFile(const QString& path, const QByteArray& bytes, TWriteFailure& failure)
{
    // The last failure is this write's own, or none.
    failure = {};
    GLastWriteFailure = {};
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return FailedDevice(&failure, file, errno);
    if (file.write(bytes) != bytes.size()) {
        FailedDevice(&failure, file, errno);
        file.cancelWriting();
        file.commit();
        return false;
    }
    return CommitWholeFile(file, &failure);
}

bool WriteWholeFile(const QString& path, const QByteArray& bytes, QString* error)
{
    TWriteFailure failure;
    const bool ok = WriteWholeFile(path, bytes, failure);
    if (!ok && error)
        *error = failure.Text;
    return ok;
}

bool PutFileInPlace(const QString& finished, const QString& target, TWriteFailure* failure)
{
    const QByteArray from = QFile::encodeName(finished);
    const QByteArray to = QFile::encodeName(target);
    // A target on another file system gets a copy beside it, which is forced
    // out itself: finished need not be.
    struct stat source {};
    struct stat folder {};
    bool sameFileSystem = ::stat(from.constData(), &source) != 0 ||
                          ::stat(QFile::encodeName(FolderOf(target)).constData(), &folder) != 0 ||
                          source.st_dev == folder.st_dev;
    if (sameFileSystem) {
        const int fd = ::open(from.constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return Fail(failure, QFileDevice::OpenError, errno);
        const bool forced = ForceToDisk(fd, failure);
        ::close(fd);
        if (!forced)
            return false;
        if (::rename(from.constData(), to.constData()) != 0) {
            const int error = errno;
            if (error != EXDEV)
                return Fail(failure, QFileDevice::RenameError, error);
            sameFileSystem = false;  // two mounts of one file system
        }
    }
    if (!sameFileSystem) {
        const QString copy = CopyBeside(finished, target, failure);
        if (copy.isEmpty())
            return false;
        if (::rename(QFile::encodeName(copy).constData(), to.constData()) != 0) {
            const int error = errno;
            QFile::remove(copy);
            return Fail(failure, QFileDevice::RenameError, error);
        }
        QFile::remove(finished);
    }
    return ForceFolderToDisk(FolderOf(target), failure);
}

TWriteFailure LastWriteFailure()
{
    return GLastWriteFailure;
}
