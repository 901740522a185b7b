/*
 * File-system and arithmetic helpers for the zip component: searching folders, reading and setting
 * attributes and times, summing sizes with limits, and creating or replacing files. TDirSearch
 * walks a tree with a stack of TSearchData levels; a level lists its folder when built, then looks
 * at one entry at a time. New files are claimed by exclusive creation or under a lock, so two
 * writers do not land on the same one. MoveOrCopyFile puts a finished file in place by renaming,
 * and copies beside the target first when a direct rename fails.
 */
#include "KpLib.h"

#include "ZipExceptions.h"
#include "ZipRecords.h"
#include "kpMatch.h"
#include "kpSStrm.h"

#include "AnsiText.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QRandomGenerator>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

// The execute right on a folder is the right to enter it, so a folder that exists but cannot be
// entered counts as unreachable. The right to list its names is not tested.
bool DirectoryReachable(const QString& path)
{
    if (path.isEmpty())
        return false;
    const QFileInfo fi(path);
    return fi.isDir() && fi.isExecutable();
}

// Creates missing parent folders too. The outcome is not reported, so a caller that depends on the
// folder has to check it afterwards.
void MakeDirectoryPath(const QString& path)
{
    const QString p = StripTrailingBackslash(path);
    if (p.isEmpty() || DirectoryReachable(p))
        return;
    QDir().mkpath(p);
}

// Removes one separator of either kind, so "a/b/" becomes "a/b". The size test keeps the root "/"
// from turning into an empty path.
QString StripTrailingBackslash(const QString& path)
{
    if (path.size() > 1 && (path.endsWith(QLatin1Char('/')) || path.endsWith(QLatin1Char('\\'))))
        return path.left(path.size() - 1);
    return path;
}

// Handlers of waiting events run inside this call, so the caller's state must be consistent before
// it. Without an application object nothing is run, and the result is false either way.
bool PumpPendingMessages()
{
    if (QCoreApplication::instance()) {
        QCoreApplication::processEvents();
    }
    return false;
}

// ---------------------------------------------------------------------------

TSearchData::TSearchData(const QString& folder, uint32_t attributes, const QString& pattern)
    : Folder(folder), Pattern(pattern), FAttributes(attributes)
{
    if (!Folder.endsWith(QLatin1Char('/')))
        Folder += QLatin1Char('/');
    // The folder's names, in order; hidden ones (a leading dot) only when
    // asked for. Each is looked at once, when the search reaches it.
    DIR* dir = ::opendir(QFile::encodeName(Folder).constData());
    // No names are loaded in this case. Done and LastResult are set so that a search using this
    // level drops it at once, while OpenError keeps the reason.
    if (!dir) {
        OpenError = errno;
        Done = true;
        LastResult = -1;
        return;
    }
    // The identity is taken from the open handle, so it belongs to the folder really being listed.
    // TDirSearch::Descend compares it to detect loops.
    struct stat st {};
    if (::fstat(::dirfd(dir), &st) == 0) {
        Device = static_cast<uint64_t>(st.st_dev);
        Inode = static_cast<uint64_t>(st.st_ino);
    }
    const bool hidden = FAttributes & faHidden;
    for (;;) {
        // readdir returns null both at the end and on an error. Clearing errno first is what tells
        // the two apart.
        errno = 0;
        const struct dirent* e = ::readdir(dir);
        if (!e) {
            // A listing that broke off counts as a folder that could not be
            // read; the names read so far are still searched.
            OpenError = errno;
            break;
        }
        const char* n = e->d_name;
        // With hidden names wanted, only "." and ".." are dropped: ".git" and "..a" stay.
        // Otherwise a leading dot is enough to skip a name.
        if (n[0] == '.' && (!hidden || n[1] == '\0' || (n[1] == '.' && n[2] == '\0')))
            continue;
        FNames << QFile::decodeName(n);
    }
    ::closedir(dir);
    // The system lists names in no set order; sorting gives the same order on every run over the
    // same names.
    std::sort(FNames.begin(), FNames.end());
    // Every search starts with the folder's "." entry, as the platform's does.
    FNames.prepend(QStringLiteral("."));
    // Entry 0 is the "." just added, so SearchRec is already filled when the constructor ends.
    Load(0);
}

// Past the last name it returns false and leaves the current record alone. An entry whose details
// cannot be read still counts as loaded, with Unreadable set.
bool TSearchData::Load(int index)
{
    if (index >= FNames.size())
        return false;
    FIndex = index;
    // One look at the file gives everything the record holds.
    SearchRec = TSearchRec {};
    // The lookup follows links, so a link without a target, or a file deleted since the listing,
    // ends up here as unreadable. Its name is still filled in below, so that the loss can be
    // reported.
    Unreadable = !FileInfoOf(Folder + FNames[index], SearchRec);
    SearchRec.Name = FNames[index];
    return true;
}

// Once the names run out, LastResult stays at -1, so further calls keep returning false.
bool TSearchData::FindNextEntry()
{
    if (LastResult == 0 && !Load(FIndex + 1)) {
        LastResult = -1;
        Done = true;
    }
    return LastResult == 0;
}

namespace {
// A name as the file pattern sees it: one without an extension gets a dot,
// so that a pattern with a dot matches it.
QString PatternName(const QString& name) { return name.contains(QLatin1Char('.')) ? name : name + QLatin1Char('.'); }
}  // namespace

TDirSearch::TDirSearch(const QString& folder, uint32_t attributes, bool recurse, const QString& pattern, TLossEvent onLoss)
    : FPattern(pattern), FRecurse(recurse), FAttributes(attributes), FOnLoss(std::move(onLoss))
{
    QString start = folder;
    if (!start.endsWith(QLatin1Char('/')))
        start += QLatin1Char('/');
    if (HasWildcards(start)) {
        qsizetype w = 0;
        while (w < start.size() && !HasWildcards(start.at(w)))
            ++w;
        const qsizetype cut = start.lastIndexOf(QLatin1Char('/'), w);
        const QString rest = start.mid(cut + 1);
        start = start.left(cut + 1);
        FComponents = rest.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    }
    FLevels.push_back(std::make_unique<TSearchData>(start, FAttributes, FComponents.isEmpty() ? FPattern : FComponents[0]));
    FWildLevel.push_back(!FComponents.isEmpty());
    // A start folder that is not there is no loss: there was nothing to find.
    const int error = FLevels[0]->OpenError;
    if (error != 0 && error != ENOENT && error != ENOTDIR)
        Lose(TSearchLoss::Unreadable, start);
}

TDirSearch::~TDirSearch() = default;

void TDirSearch::Lose(TSearchLoss why, const QString& path) const
{
    if (FOnLoss)
        FOnLoss(why, path);
}

// Opens a subfolder and makes it the current level. It returns false only when the folder is
// already open further up the stack, as with a link that points to its own parent; following it
// would never end. The caller must then step past the entry itself.
bool TDirSearch::Descend(const QString& sub, const QString& pattern, bool wild)
{
    auto data = std::make_unique<TSearchData>(sub, FAttributes, pattern);
    // Two zeros mean that the identity could not be read, and such folders must not be taken for
    // one another.
    if (data->Device != 0 || data->Inode != 0)
        for (const auto& level : FLevels)
            if (level->Device == data->Device && level->Inode == data->Inode) {
                Lose(TSearchLoss::FolderLoop, sub);
                return false;
            }
    // An unreadable folder is reported but still pushed. NextFile finds its level at the end and
    // pops it like a finished one, so the parent moves on in the usual way.
    if (data->OpenError != 0)
        Lose(TSearchLoss::Unreadable, sub);
    FLevels.push_back(std::move(data));
    FWildLevel.push_back(wild);
    FLevels.back()->FindNextEntry();  // passes the "." entry
    return true;
}

// Returns one path per call and an empty string at the end. Folders come back with a trailing
// slash, before their contents and whatever the file pattern says; files come back only when they
// match. Folders matched by a wildcard component are passed through but not returned. A parent
// level stays on the entry of the subfolder being searched until that level is popped.
QString TDirSearch::NextFile(TSearchRec& rec)
{
    while (!FLevels.empty()) {
        TSearchData* s = FLevels.back().get();
        const bool wildLevel = FWildLevel.back();
        if (s->Done) {
            FLevels.pop_back();
            FWildLevel.pop_back();
            if (FLevels.empty())
                return {};
            // FComponentIndex counts the wildcard components already entered. With "b*" and "c?",
            // entering "b1" makes it 1 and entering "c2" makes it 2; leaving "c2" returns to a
            // wildcard level and makes it 1 again. Leaving a folder below "c2" does not change it.
            if (FWildLevel.back() && FComponentIndex > 0)
                --FComponentIndex;
            // The parent was still on the folder just finished; without this step it would enter
            // the same folder again.
            FLevels.back()->FindNextEntry();
            continue;
        }
        const TSearchRec& r = s->SearchRec;
        if (s->Unreadable) {
            // What it is cannot be told: it is lost when it could have been
            // a file or folder the search returns or goes into.
            if (r.Name != QLatin1String(".")) {
                const bool wanted = wildLevel ? IsMatch(FComponents[FComponentIndex], r.Name)
                                              : FRecurse || IsMatch(FPattern, PatternName(r.Name));
                if (wanted)
                    Lose(TSearchLoss::Unreadable, s->Folder + r.Name);
            }
            s->FindNextEntry();
            continue;
        }
        if (wildLevel) {
            if (IsRealDirectory(r) && IsMatch(FComponents[FComponentIndex], r.Name)) {
                const QString sub = s->Folder + r.Name + QLatin1Char('/');
                // After the last component the next level is an ordinary one that uses the file
                // pattern. The index moves only when the descent succeeded, since otherwise there
                // is no level whose removal would move it back.
                const bool wild = FComponentIndex + 1 < FComponents.size();
                if (Descend(sub, wild ? FComponents[FComponentIndex + 1] : FPattern, wild))
                    ++FComponentIndex;
                else
                    s->FindNextEntry();
                continue;
            }
            s->FindNextEntry();
            continue;
        }
        // The "." entry and, without recursion, every other folder are stepped over here. A folder
        // refused as a loop is not returned either.
        if (IsDirectory(r)) {
            if (FRecurse && IsRealDirectory(r)) {
                const QString sub = s->Folder + r.Name + QLatin1Char('/');
                const TSearchRec found = r;
                if (Descend(sub, FPattern, false)) {
                    rec = found;
                    return sub;
                }
            }
            s->FindNextEntry();
            continue;
        }
        if (IsMatch(FPattern, PatternName(r.Name))) {
            // The record and path are copied before the search moves on, because r refers to the
            // level's own SearchRec, which the next step overwrites.
            rec = r;
            const QString path = s->Folder + r.Name;
            s->FindNextEntry();
            return path;
        }
        s->FindNextEntry();
    }
    return {};
}

bool IsRealDirectory(const TSearchRec& rec)
{
    return (rec.Attr & faDirectory) && rec.Name != QLatin1String(".") && rec.Name != QLatin1String("..");
}

bool IsDirectory(const TSearchRec& rec) { return rec.Attr & faDirectory; }

int64_t SearchRecSize(const TSearchRec& rec) { return rec.Size; }

int64_t Min64(int64_t a, int64_t b) { return a < b ? a : b; }

int64_t Max64(int64_t a, int64_t b) { return a > b ? a : b; }

// Works in floating point so that done * 100 cannot overflow. A total of zero or less gives 0, and
// the result is capped at 100. It rounds, so 995 of 1000 already shows 100.
int Percent(int64_t done, int64_t total)
{
    if (total <= 0)
        return 0;
    const double p = std::round(static_cast<double>(done) * 100.0 / static_cast<double>(total));
    return static_cast<int>(std::min(100.0, p));
}

// Adds without overflow: a sum that does not fit stops at the largest int64_t, and a negative
// total counts as 0. With 10 left below the limit, adding 25 gives the limit.
int64_t AddedSize(int64_t total, uint64_t size)
{
    const int64_t base = std::max<int64_t>(total, 0);
    const auto room = static_cast<uint64_t>(std::numeric_limits<int64_t>::max() - base);
    return size >= room ? std::numeric_limits<int64_t>::max() : base + static_cast<int64_t>(size);
}

// Never goes below zero: 100 less 30 is 70, 100 less 250 is 0. The sign is tested first, since a
// negative total would become a huge number in the unsigned comparison.
int64_t SubtractedSize(int64_t total, uint64_t size)
{
    return total <= 0 || size >= static_cast<uint64_t>(total) ? 0 : total - static_cast<int64_t>(size);
}

void SlashesToForward(QString& s) { s.replace(QLatin1Char('\\'), QLatin1Char('/')); }

void SlashesToBackward(QString& s) { s.replace(QLatin1Char('/'), QLatin1Char('\\')); }

QString RightStr(const QString& text, int n) { return text.right(n); }

QString LeftStr(const QString& text, int n) { return text.left(n); }

// Fills everything but the name, and leaves rec untouched on failure. Links are followed, so a
// link to a folder is reported as a folder. Read-only means that the owner has no write right;
// folders get size 0.
bool FileInfoOf(const QString& path, TSearchRec& rec)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    rec.Attr = S_ISDIR(st.st_mode) ? faDirectory : faArchive;
    if (!(st.st_mode & S_IWUSR))
        rec.Attr |= faReadOnly;
    rec.Size = S_ISDIR(st.st_mode) ? 0 : static_cast<int64_t>(st.st_size);
    rec.Time = st.st_mtime;
    return true;
}

// 0xFFFFFFFF stands for a file that cannot be looked up. FileDateTime passes even that value
// through RepairDosDateTime.
uint32_t FileDosDateTime(const QString& path)
{
    TSearchRec rec;
    return FileInfoOf(path, rec) ? UnixToDosDateTime(rec.Time) : 0xFFFFFFFF;
}

QDateTime FileDateTime(const QString& path)
{
    const uint32_t v = RepairDosDateTime(FileDosDateTime(StripTrailingBackslash(path)));
    return QDateTime::fromSecsSinceEpoch(DosDateTimeToUnix(v));
}

// Test for -1 before testing bits: as a mask it has every bit set. The wider return type keeps it
// distinct from any 32-bit attribute value.
int64_t FileGetAttr(const QString& path)
{
    TSearchRec rec;
    return FileInfoOf(StripTrailingBackslash(path), rec) ? rec.Attr : -1;
}

namespace {
// Read-only takes the write right from everyone, but clearing it gives the right back to the owner
// alone: 0666 becomes 0444, then 0644. The mask drops the file type bits, which chmod does not
// take.
mode_t ModeWithAttr(mode_t mode, uint32_t attr)
{
    mode &= 07777;
    if (attr & faReadOnly)
        return mode & ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH);
    return mode | S_IWUSR;
}

struct timespec DosTimeSpec(uint32_t dosDateTime)
{
    struct timespec ts {};
    ts.tv_sec = static_cast<time_t>(DosDateTimeToUnix(RepairDosDateTime(dosDateTime)));
    return ts;
}
}  // namespace

bool FileSetAttr(const QString& path, uint32_t attr)
{
    struct stat st {};
    const QByteArray p = QFile::encodeName(path);
    if (::stat(p.constData(), &st) != 0)
        return false;
    return ::chmod(p.constData(), ModeWithAttr(st.st_mode, attr)) == 0;
}

bool HandleSetAttr(int handle, uint32_t attr)
{
    struct stat st {};
    if (::fstat(handle, &st) != 0)
        return false;
    const mode_t mode = ModeWithAttr(st.st_mode, attr);
    // No change is requested when the mode already fits, so this succeeds even where the process
    // may not change the mode.
    return mode == (st.st_mode & 07777) || ::fchmod(handle, mode) == 0;
}

bool FileSetDate(const QString& path, uint32_t dosDateTime)
{
    // The first element is the access time and the second the modification time; both get the same
    // value.
    const struct timespec ts[2] {DosTimeSpec(dosDateTime), DosTimeSpec(dosDateTime)};
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), ts, 0) == 0;
}

// Set the date after the last write through the handle, as a later write would replace it with the
// current time.
bool HandleSetDate(int handle, uint32_t dosDateTime)
{
    const struct timespec ts[2] {DosTimeSpec(dosDateTime), DosTimeSpec(dosDateTime)};
    return ::futimens(handle, ts) == 0;
}

// Tries a move to a free name, then a swap with an existing target, then a plain rename. Across
// file systems all of them fail, and the false result sends MoveOrCopyFile to its copy.
bool RenameOnSameDrive(const QString& source, const QString& target)
{
    const QByteArray s = QFile::encodeName(source);
    const QByteArray t = QFile::encodeName(target);
    if (::renameat2(AT_FDCWD, s.constData(), AT_FDCWD, t.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno == EEXIST && ::renameat2(AT_FDCWD, s.constData(), AT_FDCWD, t.constData(), RENAME_EXCHANGE) == 0) {
        // The two names swapped in one step; the old file, now under the
        // source's name, goes. (A rename over the old file would do the same,
        // but makes some file systems write the new file out at once.)
        if (::unlink(s.constData()) == 0)
            return true;
        // Not a file (a folder, say): put both back.
        ::renameat2(AT_FDCWD, s.constData(), AT_FDCWD, t.constData(), RENAME_EXCHANGE);
        return false;
    }
    // File systems without these flags.
    return ::rename(s.constData(), t.constData()) == 0;
}

// After a rename the source name is gone; after a copy the source is still there. Any failure on
// the copy path ends in the same exception, with the temporary file removed.
void MoveOrCopyFile(const QString& source, const QString& target)
{
    if (RenameOnSameDrive(source, target))
        return;
    const QString error = ZipMessage(ZM_Error) + QStringLiteral(": ") + ZipMessage(ZM_CouldNotCopy) + source + QStringLiteral(" -> ") + target;
    // Copy beside the target, then put the copy in place in one step.
    const QFileInfo fi(target);
    QString temp;
    try {
        // The temporary file goes in the target's own folder, so that the final rename stays
        // within one file system.
        temp = UniqueTempFileName(fi.absolutePath());
        {
            // The inner block closes both streams before the rename.
            TFileStream in(source, fmOpenRead);
            TFileStream out(temp, fmCreate);
            const int64_t size = in.Size();
            // A short copy is a failure. The data is forced to disk before the rename, so that the
            // target's name does not come to stand for contents not yet written.
            if (out.CopyFrom(in, size) != size || !out.Sync())
                throw kpzip::Exception(error);
            // The copy keeps the mode of the file it copies.
            struct stat st {};
            if (::fstat(in.Handle(), &st) == 0)
                ::fchmod(out.Handle(), st.st_mode & 07777);
        }
        if (!RenameOnSameDrive(temp, target))
            throw kpzip::Exception(error);
    } catch (const kpzip::Exception&) {
        if (!temp.isEmpty())
            QFile::remove(temp);
        throw kpzip::Exception(error);
    }
}

// The file is left in place, empty, so that its name stays taken; the caller has to remove or
// rename it. An empty folder means the system's temporary folder.
QString UniqueTempFileName(const QString& folder)
{
    QString f = folder.isEmpty() ? QDir::tempPath() : folder;
    if (!f.endsWith(QLatin1Char('/')))
        f += QLatin1Char('/');
    // mkstemp writes the chosen letters over the six X characters in this buffer, so the name is
    // read back from it afterwards.
    QByteArray tmpl = QFile::encodeName(f + QStringLiteral("KPZXXXXXX"));
    const int fd = ::mkstemp(tmpl.data());
    if (fd < 0)
        throw kpzip::EFCreateError(QStringLiteral("Cannot create a temporary file in \"%1\"").arg(f));
    ::close(fd);
    return QFile::decodeName(tmpl);
}

// Returns nullptr only when the name is already taken, so the caller can choose another; other
// failures throw. O_EXCL makes the test and the creation one step, so nobody can slip in between.
std::unique_ptr<TFileStream> CreateNewFile(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0)
        return std::make_unique<TFileStream>(fd, path);
    const int error = errno;
    if (error == EEXIST)
        return nullptr;
    throw kpzip::EFCreateError(QStringLiteral("Cannot create file \"%1\". %2").arg(path, QString::fromLocal8Bit(std::strerror(error))));
}

std::unique_ptr<TFileStream> CreateUniqueFile(const QString& folder, QString& name)
{
    QString f = folder.isEmpty() ? QStringLiteral(".") : folder;
    if (!f.endsWith(QLatin1Char('/')))
        f += QLatin1Char('/');
    // Random names, so that a name taken by someone else costs one more try;
    // O_EXCL never opens what is already there (nor follows a link).
    int error = EEXIST;
    // Only a taken name leads to another try. Any other error, such as a missing folder, ends the
    // loop at once and is reported below.
    for (int attempt = 0; attempt < 100 && error == EEXIST; ++attempt) {
        // The mask keeps 40 random bits, which take at most 8 characters in base 36.
        const QString candidate = f + QStringLiteral("KPZ") + QString::number(QRandomGenerator::global()->generate64() & 0xFFFFFFFFFFull, 36);
        const int fd = ::open(QFile::encodeName(candidate).constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            name = candidate;
            return std::make_unique<TFileStream>(fd, candidate);
        }
        error = errno;
    }
    throw kpzip::EFCreateError(QStringLiteral("Cannot create a file in \"%1\". %2").arg(f, QString::fromLocal8Bit(std::strerror(error))));
}

namespace {

// Opens path (made when missing, never through a link) and locks it for this
// process alone; -1 when a live writer holds it or it cannot be opened. The
// lock is taken on the file the name stands for when it is taken: a file
// that went or was replaced meanwhile is opened again.
int LockFileAt(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    for (int attempt = 0; attempt < 8; ++attempt) {
        const int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0)
            return -1;
        // LOCK_NB returns at once instead of waiting for the other writer to finish.
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            return -1;
        }
        struct stat held {};
        struct stat named {};
        // Between the open and the lock the name may have been removed or given to another file.
        // Comparing device and inode shows whether the locked file is still the one under that
        // name.
        if (::fstat(fd, &held) == 0 && ::lstat(name.constData(), &named) == 0 && held.st_dev == named.st_dev &&
            held.st_ino == named.st_ino && S_ISREG(held.st_mode))
            return fd;
        ::close(fd);
        // Another try would not help with something that is not a regular file. A failed fstat
        // ends here as well, because held then still has mode 0.
        if (!S_ISREG(held.st_mode))
            return -1;
    }
    return -1;
}

}  // namespace

// "/a/x.zip" gives "/a/.x.zip.kpz". The name is fixed, so a later write can find and reuse what an
// interrupted one left behind.
QString TTempBeside::NameFor(const QString& target)
{
    const QFileInfo fi(target);
    return fi.absolutePath() + QStringLiteral("/.") + fi.fileName() + QStringLiteral(".kpz");
}

TTempBeside::TTempBeside(const QString& target)
{
    const QString beside = NameFor(target);
    FLock = LockFileAt(beside);
    if (FLock >= 0) {
        // Ours now: whatever an earlier write left in it goes.
        const int fd = ::fcntl(FLock, F_DUPFD_CLOEXEC, 0);
        // The stream works on a duplicate of the locked descriptor. Both share one lock, so
        // closing the stream alone does not release it.
        if (fd >= 0 && ::ftruncate(fd, 0) == 0) {
            FName = beside;
            FFile = std::make_unique<TFileStream>(fd, beside);
            return;
        }
        if (fd >= 0)
            ::close(fd);
        ::unlink(QFile::encodeName(beside).constData());
        ::close(FLock);
        FLock = -1;
    }
    // Another write of the target runs (or the name cannot be used): a file
    // of its own beside the target.
    FFile = CreateUniqueFile(QFileInfo(target).absolutePath(), FName);
}

// The lock ends when the last of its descriptors is closed, so the stream goes first and the lock
// after it. The file is not deleted here.
TTempBeside::~TTempBeside()
{
    FFile.reset();
    if (FLock >= 0)
        ::close(FLock);
}

void TTempBeside::RemoveLeftOver(const QString& target)
{
    const QString beside = NameFor(target);
    const QByteArray name = QFile::encodeName(beside);
    struct stat st {};
    // Checked before locking, because LockFileAt would create the file if it were missing.
    if (::lstat(name.constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return;
    // A failed lock means that a writer may still be using the file, so it stays. The removal
    // happens while the lock is held, so that no new writer can lock the file just before it goes.
    const int fd = LockFileAt(beside);
    if (fd < 0)
        return;
    ::unlink(name.constData());
    ::close(fd);
}

QString OemRoundTrip(const QString& text)
{
    // The first character outside ASCII sends the whole text through the code page and back, which
    // shows how the name reads after being stored that way.
    for (const QChar c : text)
        if (c.unicode() >= 0x80)
            return AnsiToString(StringToAnsi(text));
    return text;  // plain ASCII is the same in every code page
}

// Measures the file system of the folder that holds path, so the file itself need not exist. It
// returns -1 on failure, which keeps that apart from a full disk.
int64_t DiskFreeSpace(const QString& path)
{
    QString p = QFileInfo(path).absolutePath();
    struct statvfs sv {};
    if (::statvfs(QFile::encodeName(p).constData(), &sv) != 0)
        return -1;
    // f_bavail counts the blocks open to ordinary users, in units of f_frsize: 1000 blocks of 4096
    // bytes give 4096000.
    return static_cast<int64_t>(sv.f_bavail) * static_cast<int64_t>(sv.f_frsize);
}

// Unlike DiskFreeSpace it throws on failure, so the caller never receives a size that was not
// read.
int64_t ClusterSize(const QString& path)
{
    struct statvfs sv {};
    if (::statvfs(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), &sv) != 0)
        throw kpzip::Exception(QStringLiteral("Cannot read the cluster size of \"%1\"").arg(path));
    return static_cast<int64_t>(sv.f_bsize);
}
