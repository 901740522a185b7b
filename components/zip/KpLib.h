#pragma once

// File-system helpers of the zip library: folder tests and creation, a
// recursive directory search with wildcard folders, date and size helpers,
// moving and copying files, free space, and the event pump of long loops.
// Paths use '/'.

#include <QtCore/QDateTime>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class TFileStream;

// File attribute bits as the archive stores them. Only read-only and folder
// are derived from the file system here.
enum : uint32_t {
    faReadOnly = 0x01,
    faHidden = 0x02,
    faSysFile = 0x04,
    faVolumeID = 0x08,
    faDirectory = 0x10,
    faArchive = 0x20,
    faAnyFile = 0x3F,
};

// One entry found by a directory search.
struct TSearchRec {
    QString Name;
    int64_t Size = 0;
    uint32_t Attr = 0;
    int64_t Time = 0;  // seconds since the epoch
};

bool DirectoryReachable(const QString& path);
void MakeDirectoryPath(const QString& path);
QString StripTrailingBackslash(const QString& path);
// Processes pending events of the application (when there is one): timers,
// repaints and the like. The caller holds the user's input meanwhile
// (TUserInputHold), so that clicks and keys act once the archive's work is
// done: one handled now could end or repeat the work (a click that frees the
// window saving the archive, a second opening of the same one).
// The answer is whether a quit was seen, which this platform never reports
// here.
bool PumpPendingMessages();

// The names of one folder, looked at one by one. An entry that cannot be
// looked at (a link to nothing, a name too long for the system) is still
// visited, with Unreadable set.
class TSearchData {
public:
    TSearchData(const QString& folder, uint32_t attributes, const QString& pattern);
    bool FindNextEntry();
    bool Done = false;
    QString Folder;
    QString Pattern;
    int LastResult = 0;
    // Why the folder could not be read (an errno value), 0 when it was.
    int OpenError = 0;
    // The folder as the file system knows it (device and inode), whatever
    // links led to it.
    uint64_t Device = 0;
    uint64_t Inode = 0;
    TSearchRec SearchRec;
    bool Unreadable = false;

private:
    bool Load(int index);
    QStringList FNames;
    int FIndex = 0;
    uint32_t FAttributes;
};

// Why a directory search passed over a path it would have returned or gone
// into.
enum class TSearchLoss {
    // A folder (reached through a link) that holds the folder it is in: going
    // in would never end.
    FolderLoop,
    // A folder whose names cannot be read, or an entry that cannot be looked at.
    Unreadable,
};

// A search through a folder and, recursing, every folder below it, however
// deep. Links to folders are followed, but never into a folder the search is
// already inside. Every path passed over that way, and every folder or entry
// that cannot be read, goes to onLoss: nothing is left out unsaid.
class TDirSearch {
public:
    using TLossEvent = std::function<void(TSearchLoss why, const QString& path)>;
    TDirSearch(const QString& folder, uint32_t attributes, bool recurse, const QString& pattern, TLossEvent onLoss = {});
    ~TDirSearch();
    // The next path ('/'-terminated for a folder), empty when done.
    QString NextFile(TSearchRec& rec);

private:
    // Opens sub as the level below the current one; false (and reported)
    // when sub is a folder the search is inside already.
    bool Descend(const QString& sub, const QString& pattern, bool wild);
    void Lose(TSearchLoss why, const QString& path) const;
    std::vector<std::unique_ptr<TSearchData>> FLevels;
    QString FPattern;
    bool FRecurse;
    QStringList FComponents;
    int FComponentIndex = 0;
    uint32_t FAttributes;
    std::vector<bool> FWildLevel;
    TLossEvent FOnLoss;
};

bool IsRealDirectory(const TSearchRec& rec);
bool IsDirectory(const TSearchRec& rec);
int64_t SearchRecSize(const TSearchRec& rec);
int64_t Min64(int64_t a, int64_t b);
int64_t Max64(int64_t a, int64_t b);
int Percent(int64_t done, int64_t total);
// A running total of sizes read from an archive (progress counts): a size
// added to a total of 0 or more gives at most the largest 64-bit value, and
// a size taken off gives at least 0. No sum overflows, whatever the archive
// says.
int64_t AddedSize(int64_t total, uint64_t size);
int64_t SubtractedSize(int64_t total, uint64_t size);
void SlashesToForward(QString& s);
void SlashesToBackward(QString& s);
QString RightStr(const QString& text, int n);
QString LeftStr(const QString& text, int n);

// Attributes, size and modification time of a file or folder (Name is left
// alone); false when it is missing.
bool FileInfoOf(const QString& path, TSearchRec& rec);
// The file's modification time as an MS-DOS value, 0xFFFFFFFF when missing.
uint32_t FileDosDateTime(const QString& path);
QDateTime FileDateTime(const QString& path);
// File attributes (faDirectory, faReadOnly, faArchive); -1 when missing.
int64_t FileGetAttr(const QString& path);
bool FileSetAttr(const QString& path, uint32_t attr);
bool FileSetDate(const QString& path, uint32_t dosDateTime);

// Renames within one file system; false when the two lie on different ones.
// The target (a file) is replaced in one step, so it is never missing in
// between.
bool RenameOnSameDrive(const QString& source, const QString& target);
// Renames, or copies into a new file beside the target that then replaces
// it in one step; the source stays when it was copied. Raises on failure.
void MoveOrCopyFile(const QString& source, const QString& target);
// Creates a new empty file "KPZ..." in folder and answers its name.
QString UniqueTempFileName(const QString& folder);
// Creates the file at path, which must not exist yet (nothing is there, not
// even a link), with the ordinary mode under the user's umask, and answers it
// open for writing; nullptr when something is there. Raises EFCreateError.
std::unique_ptr<TFileStream> CreateNewFile(const QString& path);
// Creates a new file "KPZ..." in folder with the ordinary mode under the
// user's umask, for a file that is to take another's place, and answers it
// open for writing (its name in name). Raises EFCreateError.
std::unique_ptr<TFileStream> CreateUniqueFile(const QString& folder, QString& name);
// The temporary file of a rewrite of the archive target: beside it, so that
// putting it in place is a rename on one file system, and under one name per
// target ("." + the target's name + ".kpz"), so that the next write of the
// target finds what a write killed before it left there and takes it over.
// While the object lives its writer holds a lock on the file, which the
// system drops when the process ends: a file still locked belongs to a write
// that goes on, and the object then makes a file of a unique name beside the
// target instead. Raises EFCreateError.
class TTempBeside {
public:
    explicit TTempBeside(const QString& target);
    ~TTempBeside();
    TTempBeside(const TTempBeside&) = delete;
    TTempBeside& operator=(const TTempBeside&) = delete;

    QString Name() const { return FName; }
    // The file, empty and open for writing; once only.
    std::unique_ptr<TFileStream> TakeFile() { return std::move(FFile); }

    // The name a rewrite of target writes beside it.
    static QString NameFor(const QString& target);
    // Removes what a killed write of target left beside it; a file a write
    // still holds stays.
    static void RemoveLeftOver(const QString& target);

private:
    QString FName;
    int FLock = -1;
    std::unique_ptr<TFileStream> FFile;
};
// The stored date and attributes given to an open file.
bool HandleSetDate(int handle, uint32_t dosDateTime);
bool HandleSetAttr(int handle, uint32_t attr);
// Converts the text to the archive code page and back.
QString OemRoundTrip(const QString& text);
int64_t DiskFreeSpace(const QString& path);
int64_t ClusterSize(const QString& path);
