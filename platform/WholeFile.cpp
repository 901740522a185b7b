#include "WholeFile.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QSaveFile>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The last failure of this thread's writes, as errno keeps the last error.
thread_local TWriteFailure GLastWriteFailure;

// Links followed to the file they lead to, at most, as the system itself
// follows them.
constexpr int MaxLinkDepth = 40;

// A routine of the unit starts: nothing has failed yet.
void Begin(TWriteFailure* failure)
{
    GLastWriteFailure = {};
    if (failure)
        *failure = {};
}

bool Note(TWriteFailure* failure, const TWriteFailure& what)
{
    GLastWriteFailure = what;
    if (failure)
        *failure = what;
    return false;
}

bool Fail(TWriteFailure* failure, QFileDevice::FileError kind, int systemError, const QString& file)
{
    return Note(failure, SystemFailure(kind, systemError, file));
}

// What a QFileDevice said of its failure. systemError is errno taken right
// after the failed call: the system's number for it when the failure came
// from the system just now, worded as every failure is.
bool FailedDevice(TWriteFailure* failure, const QFileDevice& file, int systemError, const QString& path)
{
    const QFileDevice::FileError kind = file.error() == QFileDevice::NoError ? QFileDevice::WriteError : file.error();
    if (systemError != 0)
        return Fail(failure, kind, systemError, path);
    return Note(failure, {kind, 0, file.errorString(), path});
}

QByteArray Native(const QString& path)
{
    return QFile::encodeName(path);
}

// The folder of an absolute path, as written (no link in it resolved, no
// ".." taken away).
QString FolderOf(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

// The file path stands for: a symbolic link is followed to the file it
// leads to, which need not exist yet. False, with the system's error, when
// the links go round (or too deep).
bool FileBehindLinks(const QString& path, QString& file, int& error)
{
    QString current = QFileInfo(path).absoluteFilePath();
    for (int depth = 0; depth <= MaxLinkDepth; ++depth) {
        const QByteArray native = Native(current);
        struct stat st {};
        if (::lstat(native.constData(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            file = current;
            return true;
        }
        QByteArray link(PATH_MAX, '\0');
        const ssize_t length = ::readlink(native.constData(), link.data(), static_cast<size_t>(link.size()));
        if (length < 0 || length >= link.size()) {
            error = length < 0 ? errno : ENAMETOOLONG;
            return false;
        }
        link.truncate(length);
        const QString next = QFile::decodeName(link);
        current = next.startsWith(u'/') ? next : FolderOf(current) + u'/' + next;
    }
    error = ELOOP;
    return false;
}

// The umask of the process, read without changing it (another thread may
// be making files meanwhile); the usual 022 where the system does not say.
mode_t CurrentUmask()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine()) {
            if (!line.startsWith("Umask:"))
                continue;
            bool ok = false;
            const uint mask = line.mid(6).trimmed().toUInt(&ok, 8);
            if (ok)
                return static_cast<mode_t>(mask & 0777);
        }
    }
    return 022;
}

// The mode a file put at place takes: the mode of the file there, or that
// of a new file.
mode_t ModeFor(const QString& place)
{
    struct stat st {};
    if (::stat(Native(place).constData(), &st) == 0)
        return st.st_mode & 07777;
    return 0666 & ~CurrentUmask();
}

// Whether the file at place (followed through links) may not be written
// over, with the system's reason in failure (naming target): a file that
// gives no one the right to write it, or whose owner, this process, took
// its own right away (a read-only file, refused to root as well, as an
// editor refuses one until asked), or that the system does not let this
// process write (another's file, a disk mounted read-only). A rename over
// the file would need only the folder's right, so it is asked here. A file
// that is not there yet is never refused.
bool RefusedTarget(const QString& place, const QString& target, TWriteFailure* failure)
{
    const QByteArray native = Native(place);
    struct stat st {};
    if (::stat(native.constData(), &st) != 0 || S_ISDIR(st.st_mode))
        return false;
    const mode_t writable = S_IWUSR | S_IWGRP | S_IWOTH;
    if ((st.st_mode & writable) == 0 || (st.st_uid == ::geteuid() && (st.st_mode & S_IWUSR) == 0))
        return !Fail(failure, QFileDevice::PermissionsError, EACCES, target);
    if (::faccessat(AT_FDCWD, native.constData(), W_OK, AT_EACCESS) == 0)
        return false;
    const int error = errno;
    if (error != EACCES && error != EPERM && error != EROFS && error != ETXTBSY)
        return false;
    return !Fail(failure, QFileDevice::PermissionsError, error, target);
}

// Gives an open file its mode. A file system that keeps no modes (FAT on a
// memory stick) refuses or ignores it; the file is put in place all the same.
void GiveMode(int fd, mode_t mode)
{
    ::fchmod(fd, mode);
}

bool Force(int handle, TWriteFailure* failure, const QString& file)
{
    if (handle < 0)
        return Fail(failure, QFileDevice::WriteError, EBADF, file);
    int result;
    do
        result = ::fsync(handle);
    while (result != 0 && errno == EINTR);
    return result == 0 || Fail(failure, QFileDevice::WriteError, errno, file);
}

bool ForceFolder(const QString& folder, TWriteFailure* failure)
{
    const int fd = ::open(Native(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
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
    return Fail(failure, QFileDevice::WriteError, error, folder);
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

// The name of a part file beside place, mkostemp's pattern: ".name.XXXXXX".
QString PartPattern(const QString& place)
{
    const qsizetype slash = place.lastIndexOf(u'/');
    return place.left(slash + 1) + u'.' + place.mid(slash + 1) + QStringLiteral(".XXXXXX");
}

// Copies source beside place under a name of its own, with mode, forced to
// the disk; the copy's name, empty when it failed (nothing of it is left
// then). A failure names source when it could not be read, else target (the
// name the caller was given for place).
QString CopyBeside(const QString& source, const QString& place, mode_t mode, const QString& target,
                   TWriteFailure* failure)
{
    // Opened without waiting for the other end of a pipe: only a file is copied.
    const int in = ::open(Native(source).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (in < 0) {
        Fail(failure, QFileDevice::OpenError, errno, source);
        return {};
    }
    struct stat kind {};
    const int flags = ::fcntl(in, F_GETFL);
    if (::fstat(in, &kind) != 0 || !S_ISREG(kind.st_mode) || flags < 0 ||
        ::fcntl(in, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        Fail(failure, QFileDevice::OpenError, S_ISDIR(kind.st_mode) ? EISDIR : EINVAL, source);
        ::close(in);
        return {};
    }
    QByteArray name = Native(PartPattern(place));
    const int out = ::mkostemp(name.data(), O_CLOEXEC);
    if (out < 0) {
        Fail(failure, QFileDevice::OpenError, errno, target);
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
            ok = Fail(failure, QFileDevice::ReadError, errno, source);
            break;
        }
        if (got == 0)
            break;
        if (!WriteAll(out, block.data(), got)) {
            ok = Fail(failure, QFileDevice::WriteError, errno, target);
            break;
        }
    }
    ::close(in);
    if (ok)
        GiveMode(out, mode);
    ok = ok && Force(out, failure, target);
    if (::close(out) != 0 && ok)
        ok = Fail(failure, QFileDevice::WriteError, errno, target);
    if (!ok) {
        ::unlink(name.constData());
        return {};
    }
    return QFile::decodeName(name);
}

// Puts a copy of source in place as CopyBeside makes it: renamed over place,
// and the rename forced out with the folder.
bool PlaceCopy(const QString& source, const QString& place, mode_t mode, const QString& target,
               TWriteFailure* failure)
{
    const QString copy = CopyBeside(source, place, mode, target, failure);
    if (copy.isEmpty())
        return false;
    if (::rename(Native(copy).constData(), Native(place).constData()) != 0) {
        const int error = errno;
        QFile::remove(copy);
        return Fail(failure, QFileDevice::RenameError, error, target);
    }
    return ForceFolder(FolderOf(place), failure);
}

}  // namespace

QString SystemErrorText(int systemError)
{
    // The GNU form: the words, in a static table or in the buffer.
    char buffer[256];
    return QString::fromLocal8Bit(::strerror_r(systemError, buffer, sizeof buffer));
}

namespace {
// Whether an error number means that the disk, or the user's share of it,
// is full.
bool IsFullDisk(int systemError)
{
    return systemError == ENOSPC || systemError == EDQUOT;
}
}  // namespace

TWriteFailure SystemFailure(QFileDevice::FileError kind, int systemError, const QString& file)
{
    if (systemError == 0)
        return {kind, 0, QString(), file};
    return {IsFullDisk(systemError) ? QFileDevice::ResourceError : kind, systemError, SystemErrorText(systemError),
            file};
}

bool ForceToDisk(int handle, TWriteFailure* failure)
{
    Begin(failure);
    return Force(handle, failure, QString());
}

bool ForceToDisk(const QString& path, TWriteFailure* failure)
{
    Begin(failure);
    const int fd = ::open(Native(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return Fail(failure, QFileDevice::OpenError, errno, path);
    const bool forced = Force(fd, failure, path);
    ::close(fd);
    return forced;
}

bool ForceFolderToDisk(const QString& folder, TWriteFailure* failure)
{
    Begin(failure);
    return ForceFolder(folder, failure);
}

bool CommitWholeFile(QSaveFile& file, TWriteFailure* failure)
{
    Begin(failure);
    const QString path = file.fileName();
    const auto drop = [&file] {
        // Committing a cancelled file removes what was written beside the target.
        file.cancelWriting();
        file.commit();
        return false;
    };
    errno = 0;
    if (!file.flush()) {
        FailedDevice(failure, file, errno, path);
        return drop();
    }
    if (!Force(file.handle(), failure, path))
        return drop();
    // The file goes where a link of that name leads.
    QString place;
    if (int error = 0; !FileBehindLinks(path, place, error))
        place = QFileInfo(path).absoluteFilePath();
    if (RefusedTarget(place, path, failure))
        return drop();
    errno = 0;
    if (!file.commit())
        return FailedDevice(failure, file, errno, path);
    return ForceFolder(FolderOf(place), failure);
}

bool WriteWholeFile(const QString& path, const QByteArray& bytes, TWriteFailure& failure)
{
    Begin(&failure);
    // A folder of that name would be refused without the system's word for it.
    if (QFileInfo(path).isDir())
        return Fail(&failure, QFileDevice::OpenError, EISDIR, path);
    if (RefusedTarget(path, path, &failure))
        return false;
    QSaveFile file(path);
    errno = 0;
    if (!file.open(QIODevice::WriteOnly))
        return FailedDevice(&failure, file, errno, path);
    if (file.write(bytes) != bytes.size()) {
        FailedDevice(&failure, file, errno, path);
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
    Begin(failure);
    QString place;
    if (int error = 0; !FileBehindLinks(target, place, error))
        return Fail(failure, QFileDevice::OpenError, error, target);
    if (RefusedTarget(place, target, failure))
        return false;
    const mode_t mode = ModeFor(place);
    const QByteArray from = Native(finished);
    const QByteArray to = Native(place);
    // A target on another file system gets a copy beside it, which is forced
    // out itself: finished need not be.
    struct stat source {};
    struct stat folder {};
    bool sameFileSystem = ::stat(from.constData(), &source) != 0 ||
                          ::stat(Native(FolderOf(place)).constData(), &folder) != 0 ||
                          source.st_dev == folder.st_dev;
    if (sameFileSystem) {
        const int fd = ::open(from.constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return Fail(failure, QFileDevice::OpenError, errno, finished);
        GiveMode(fd, mode);
        const bool forced = Force(fd, failure, target);
        ::close(fd);
        if (!forced)
            return false;
        if (::rename(from.constData(), to.constData()) != 0) {
            const int error = errno;
            if (error != EXDEV)
                return Fail(failure, QFileDevice::RenameError, error, target);
            sameFileSystem = false;  // two mounts of one file system
        }
    }
    if (!sameFileSystem) {
        if (!PlaceCopy(finished, place, mode, target, failure))
            return false;
        QFile::remove(finished);
        return true;
    }
    return ForceFolder(FolderOf(place), failure);
}

bool CopyWholeFile(const QString& source, const QString& target, TWriteFailure* failure)
{
    Begin(failure);
    QString place;
    if (int error = 0; !FileBehindLinks(target, place, error))
        return Fail(failure, QFileDevice::OpenError, error, target);
    struct stat from {};
    if (::stat(Native(source).constData(), &from) != 0)
        return Fail(failure, QFileDevice::OpenError, errno, source);
    // Copied onto itself, the file would be lost.
    struct stat to {};
    if (::stat(Native(place).constData(), &to) == 0 && to.st_dev == from.st_dev && to.st_ino == from.st_ino)
        return true;
    if (RefusedTarget(place, target, failure))
        return false;
    return PlaceCopy(source, place, ModeFor(place), target, failure);
}

void RemoveLeftOverParts(const QString& target)
{
    QString place;
    if (int error = 0; !FileBehindLinks(target, place, error))
        return;
    const QString pattern = PartPattern(place);
    const qsizetype slash = pattern.lastIndexOf(u'/');
    const QString folder = pattern.left(slash + 1);
    const QString stem = pattern.mid(slash + 1).chopped(6);
    // The name is compared as written: a wildcard would read *, ? and [ in
    // it as patterns and take other files' parts. The six characters that
    // follow are those mkostemp puts in, letters and digits.
    const auto madeByMkostemp = [](QStringView tail) {
        return tail.size() == 6 && std::all_of(tail.begin(), tail.end(), [](QChar c) {
                   return c.unicode() < 0x80 && c.isLetterOrNumber();
               });
    };
    QDir dir(folder);
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System))
        if (name.startsWith(stem) && madeByMkostemp(QStringView(name).mid(stem.size())))
            QFile::remove(folder + name);
}

bool MakeFolder(const QString& folder, TWriteFailure* failure)
{
    Begin(failure);
    const QString absolute = QFileInfo(folder).absoluteFilePath();
    QString path;
    for (const QString& part : absolute.split(u'/', Qt::SkipEmptyParts)) {
        path += u'/' + part;
        const QByteArray native = Native(path);
        struct stat st {};
        if (::stat(native.constData(), &st) == 0) {
            if (!S_ISDIR(st.st_mode))
                return Fail(failure, QFileDevice::OpenError, ENOTDIR, path);
            continue;
        }
        if (::mkdir(native.constData(), 0777) != 0 && errno != EEXIST)
            return Fail(failure, QFileDevice::OpenError, errno, path);
    }
    return true;
}

TWriteFailure LastWriteFailure()
{
    return GLastWriteFailure;
}
