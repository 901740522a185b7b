#include "WorkFolder.h"

#include <QtCore/QDir>
#include <QtCore/QFile>

#include <cerrno>
#include <cstdlib>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

int OpenFolder(const QByteArray& path)
{
    return ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// Takes the lock of an open folder (waiting for it unless operation says
// LOCK_NB): true when it is held now. False when another holds it, or the
// file system refuses locks.
bool LockFolder(int fd, int operation)
{
    if (fd < 0)
        return false;
    int result;
    do
        result = ::flock(fd, operation);
    while (result != 0 && errno == EINTR);
    return result == 0;
}

// The lock of the parent folder itself, waited for, while the object lives.
class TParentLock {
public:
    explicit TParentLock(const QString& parent) : FHandle(OpenFolder(QFile::encodeName(parent)))
    {
        if (FHandle >= 0 && !LockFolder(FHandle, LOCK_EX)) {
            ::close(FHandle);
            FHandle = -1;
        }
    }
    ~TParentLock()
    {
        if (FHandle >= 0)
            ::close(FHandle);
    }
    TParentLock(const TParentLock&) = delete;
    TParentLock& operator=(const TParentLock&) = delete;

    bool Held() const { return FHandle >= 0; }

private:
    int FHandle;
};

// What follows the prefix in the name of a folder made without a lock.
// mkdtemp's own letters are letters and digits only, so that no locked
// folder's name starts so.
constexpr QLatin1String UnheldMark("unheld-");

}  // namespace

TWorkFolder::TWorkFolder(const QString& parent, const QString& prefix)
{
    // Under the parent's lock no clearing runs, and a folder made there is
    // held before any clearing can see it. A folder whose lock is refused
    // goes again before the parent's lock is let go.
    const TParentLock guard(parent);
    if (guard.Held()) {
        QByteArray name = QFile::encodeName(parent + prefix + QStringLiteral("XXXXXX"));
        if (!::mkdtemp(name.data()))
            return;
        const int fd = OpenFolder(name);
        if (LockFolder(fd, LOCK_EX | LOCK_NB)) {
            FPath = QFile::decodeName(name);
            FLock = fd;
            return;
        }
        if (fd >= 0)
            ::close(fd);
        ::rmdir(name.constData());
    }
    // Without a lock: under a name no clearing takes, since nothing tells
    // whether the run that made it still works in it.
    QByteArray name = QFile::encodeName(parent + prefix + UnheldMark + QStringLiteral("XXXXXX"));
    if (::mkdtemp(name.data()))
        FPath = QFile::decodeName(name);
}

TWorkFolder::~TWorkFolder()
{
    if (!FPath.isEmpty())
        QDir(FPath).removeRecursively();
    if (FLock >= 0)
        ::close(FLock);
}

void TWorkFolder::RemoveLeftOvers(const QString& parent, const QString& prefix)
{
    // Without the parent's lock a folder just made, not held yet, would look
    // like a left-over.
    const TParentLock guard(parent);
    if (!guard.Held())
        return;
    const QStringList names = QDir(parent).entryList({prefix + u'*'},
                                                     QDir::Dirs | QDir::NoSymLinks | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QString& name : names) {
        if (QStringView(name).mid(prefix.size()).startsWith(UnheldMark))
            continue;
        const QString path = parent + name;
        const int fd = OpenFolder(QFile::encodeName(path));
        if (LockFolder(fd, LOCK_EX | LOCK_NB))
            QDir(path).removeRecursively();
        if (fd >= 0)
            ::close(fd);
    }
}
