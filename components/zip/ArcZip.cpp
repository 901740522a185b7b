/*
 * Writes zip archives: a list of paths and masks becomes a list of files, each is stored or
 * deflated into an output stream, and the central directory and end records close the archive. Zip
 * holds the busy state around ProcessFiles, which runs the steps in order. An update copies or
 * replaces the old entries first and then adds the lines left over; a multi-part run compresses
 * each file into a temporary one before it goes into the parts. The entry in work is in FCurrent,
 * so it must be copied into the new lists before the next one begins. The old archive gives way
 * only when the new one is finished.
 */
#include "ArcZip.h"

#include "KpLib.h"
#include "kpMatch.h"

#include "AnsiText.h"
#include "WholeFile.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QHash>
#include <QtCore/QRandomGenerator>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {
constexpr int64_t DeflateBlock = 65535;
// StoreData and the CRC pass read blocks of this size into a buffer from RunBuffer, which is
// DeflateBlock bytes long, so this value must not exceed DeflateBlock.
constexpr int64_t StoreBlock = 32768;
constexpr int64_t CopyBlock = 65536;

// Keeps the closing slash, so FolderPart and NamePart together give the path again: "/a/b.txt"
// splits into "/a/" and "b.txt". A bare name has an empty folder part, and a path ending in a
// slash an empty name part.
QString FolderPart(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash >= 0 ? path.left(slash + 1) : QString();
}

QString NamePart(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash >= 0 ? path.mid(slash + 1) : path;
}

QString WriteFailureMessage(const QString& name, const TWriteFailure& failure)
{
    return QStringLiteral("Cannot write \"%1\". %2").arg(name, failure.Text);
}

// Opens a file to be stored, for reading; empty when it cannot be opened, or
// when it is no regular file (notAFile): a named pipe, a socket or a device
// is never opened for good nor read. (A pipe's open alone would wait for a
// writer; the check after opening without waiting catches a file that was
// replaced meanwhile.)
std::unique_ptr<TFileStream> OpenSourceFile(const QString& path, bool& notAFile)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    // A stat that fails is no answer yet: the open below decides, and its failure counts as a file
    // that cannot be opened, with notAFile left as it was.
    if (::stat(name.constData(), &st) == 0 && !S_ISREG(st.st_mode)) {
        notAFile = true;
        return nullptr;
    }
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    // Asks about the descriptor and not the name, so the answer holds for the very file that was
    // opened.
    const bool known = ::fstat(fd, &st) == 0;
    const bool regular = known && S_ISREG(st.st_mode);
    const int flags = regular ? ::fcntl(fd, F_GETFL) : -1;
    // The non-blocking mode was wanted for the open alone and is taken off before the stream gets
    // the descriptor. If only that step fails, notAFile stays false, and the caller treats it as
    // an open error that may be retried.
    if (!regular || flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        notAFile = known && !regular;
        ::close(fd);
        return nullptr;
    }
    return std::make_unique<TFileStream>(fd, path);
}

// Forces a written archive or part to the disk, whatever FlushFilesOnClose
// says: a refusal (a full disk that some file systems report only now)
// fails the run with the system's reason, and the old archive stays.
void ForcePartToDisk(TFileStream& file)
{
    TWriteFailure failure;
    if (!ForceToDisk(file.Handle(), &failure))
        throw kpzip::EWriteError(WriteFailureMessage(file.FileName(), failure), failure.SystemError);
}

}  // namespace

TArcZip::TArcZip() = default;

TArcZip::~TArcZip() { FreeRunState(); }

// Ends the deflate state and empties the buffers. deflateEnd must come before the reset, because
// deleting the z_stream alone would leave zlib's own memory allocated. A second call does nothing
// more, so both the cleanup of a run and the destructor may call it.
void TArcZip::FreeRunState()
{
    if (FDeflate) {
        deflateEnd(FDeflate.get());
        FDeflate.reset();
    }
    FRunIn = {};
    FRunOut = {};
}

// Copies settings and handlers but nothing of a run in progress: streams, lists, buffers and the
// deflate state stay with their own object.
void TArcZip::Assign(const TArcZip& s)
{
    if (&s == this)
        return;
    TArcUnZip::Assign(s);
    FPackLevel = s.FPackLevel;
    FRecurse = s.FRecurse;
    FDispose = s.FDispose;
    // These flags are copied straight into the fields. The setters change each other's flags
    // (SetRelativePaths turns on FStorePaths and FRecurse), so the order of calls would matter
    // there, while here the source's combination arrives as it is.
    FStorePaths = s.FStorePaths;
    FRelativePaths = s.FRelativePaths;
    FStoreVolumes = s.FStoreVolumes;
    FZipAction = s.FZipAction;
    SetMultiZipInfo(s.FMultiZipInfo);
    FStore83Names = s.FStore83Names;
    FTempPath = s.FTempPath;
    FSkipIfArchiveBitNotSet = s.FSkipIfArchiveBitNotSet;
    FResetArchiveBitOnZip = s.FResetArchiveBitOnZip;
    FExcludeList = s.FExcludeList;
    FNoCompressList = s.FNoCompressList;
    FAddDirEntriesOnRecurse = s.FAddDirEntriesOnRecurse;
    OnStartZip = s.OnStartZip;
    OnStartZipInfo = s.OnStartZipInfo;
    OnEndZip = s.OnEndZip;
    OnDisposeFile = s.OnDisposeFile;
    OnNoSuchFile = s.OnNoSuchFile;
    OnZipComplete = s.OnZipComplete;
    OnUpdate = s.OnUpdate;
}

// Setting the name the component already has does nothing, so the directory read for it is kept.
// An empty name is passed on in any case.
void TArcZip::SetZipName(const QString& name)
{
    if (name != FZipName || name.isEmpty())
        TArcUnZip::SetZipName(name);
}

// Volumes and relative paths mean something only with stored paths, so turning this off turns both
// off. Turning it on leaves them as they are.
void TArcZip::SetStorePaths(bool v)
{
    if (v == FStorePaths)
        return;
    FStorePaths = v;
    if (!v) {
        FStoreVolumes = false;
        FRelativePaths = false;
    }
}

// Turning this on brings stored paths and recursion with it. Turning it off leaves those two on.
void TArcZip::SetRelativePaths(bool v)
{
    if (v == FRelativePaths)
        return;
    FRelativePaths = v;
    if (v) {
        FStorePaths = true;
        FRecurse = true;
    }
}

void TArcZip::SetStoreVolumes(bool v)
{
    if (v == FStoreVolumes)
        return;
    FStoreVolumes = v;
    if (v)
        FStorePaths = true;
}

bool TArcZip::IsExcluded(const QString& path) const
{
    for (const QString& line : FExcludeList) {
        QString mask = line;
        mask.replace(QLatin1Char('\\'), QLatin1Char('/'));
        const QString text = mask.contains(QLatin1Char('/')) ? path : NamePart(path);
        if (IsMatch(mask.toLower(), text.toLower()))
            return true;
    }
    return false;
}

// Works by the same mask rules as IsExcluded. A match makes ZipOneFile store the data as it is
// instead of deflating it.
bool TArcZip::IsNoCompress(const QString& name) const
{
    for (const QString& line : FNoCompressList) {
        QString mask = line;
        mask.replace(QLatin1Char('\\'), QLatin1Char('/'));
        const QString text = mask.contains(QLatin1Char('/')) ? name : NamePart(name);
        if (IsMatch(mask.toLower(), text.toLower()))
            return true;
    }
    return false;
}

// Gives the folder part an entry for this path is looked up by, ready to be joined with the file
// name. With stored paths off it is empty. Relative paths cut off as many characters as FRootDir
// has, which counts on the path beginning with it: "/home/a/b/c.txt" under "/home/a/" gives "b/".
// Otherwise the leading slashes go ("/a/b.txt" gives "a/") unless volumes are stored.
QString TArcZip::StoredPathOf(const QString& path) const
{
    if (!FStorePaths)
        return {};
    QString folder = FolderPart(path);
    if (FRelativePaths)
        return folder.mid(FRootDir.size());
    if (!FStoreVolumes)
        while (folder.startsWith(QLatin1Char('/')))
            folder.remove(0, 1);
    return folder;
}

QString TArcZip::GetTempDir() const
{
    if (!FTempPath.isEmpty() && DirectoryReachable(FTempPath))
        return FTempPath;
    return QDir::tempPath();
}

// Compares the full stored name exactly, case included, and goes over the entries one by one, so
// each look-up of a freshen run costs time in proportion to the size of the archive.
bool TArcZip::InArchive(const QString& storedName) const
{
    for (int i = 0; i < Count(); ++i)
        if (FSorted->Entry(i)->FullName() == storedName)
            return true;
    return false;
}

int TArcZip::Zip()
{
    // The earlier busy state is remembered and put back, on success and on failure, so a call made
    // while the component is already busy does not end that state too soon. OnZipComplete comes
    // after this and only when no exception was raised.
    const bool busy = FBusy;
    FBusy = true;
    int n = 0;
    try {
        n = ProcessFiles();
    } catch (...) {
        SetBusy(busy);
        throw;
    }
    SetBusy(busy);
    if (OnZipComplete)
        OnZipComplete(this, n);
    return n;
}

// ---------------------------------------------------------------------------

void TArcZip::ExpandFileList()
{
    // Replaces FFilesList by the files and folders really to be stored and adds up their sizes in
    // FTotalBytes for the progress. Plain lines are settled in this first loop and masks are
    // collected for the second, so files found by a mask come after those named outright, whatever
    // the order of the list.
    FTotalBytes = 0;
    QStringList kept;
    QStringList wild;
    for (QString line : std::as_const(FFilesList)) {
        line.replace(QLatin1Char('\\'), QLatin1Char('/'));
        // A closing slash marks a line for the folder itself. It is kept without looking at the
        // exclusions or the disk; ZipOneFile copes with a folder that is not there.
        if (line.endsWith(QLatin1Char('/'))) {
            kept << line;
            continue;
        }
        if (HasWildcards(line)) {
            wild << line;
            continue;
        }
        QString path = line;
        // A bare name is looked for in the root folder. A path with a slash is taken as written.
        if (!path.contains(QLatin1Char('/')))
            path = FRootDir + path;
        bool retry = false;
        if (IsExcluded(path)) {
            if (OnSkippingFile)
                OnSkippingFile(this, srExcludeList, path, -1, retry);
            continue;
        }
        const QFileInfo fi(path);
        if (!fi.isFile()) {
            if (OnNoSuchFile)
                OnNoSuchFile(this, path);
            continue;
        }
        // Freshening takes only files whose stored name the old archive already has. The name is
        // built here as ProcessExistingEntries builds it when it matches lines to entries.
        if (FZipAction == zaFreshen && !InArchive(StoredPathOf(path) + NamePart(path))) {
            if (OnSkippingFile)
                OnSkippingFile(this, srNoFileToFreshen, path, -1, retry);
            continue;
        }
        kept << path;
        FTotalBytes += fi.size();
    }
    // Both this name and each found path are made absolute before they are compared, so an archive
    // given by a relative name is recognised among the files of a search too.
    const QString archivePath = QFileInfo(FZipName).absoluteFilePath();
    for (QString line : std::as_const(wild)) {
        bool recurse = FRecurse;
        if (line.startsWith(QLatin1Char('|'))) {
            recurse = false;
            line.remove(0, 1);
        } else if (line.startsWith(QLatin1Char('>'))) {
            recurse = true;
            line.remove(0, 1);
        }
        QString folder = FolderPart(line);
        if (folder.isEmpty())
            folder = FRootDir;
        QString mask = NamePart(line);
        // As a mask "*.*" asks for a dot in the name. It is meant here as all files, so it becomes
        // "*" and names without a dot match too.
        if (mask == QLatin1String("*.*"))
            mask = QStringLiteral("*");
        // Only a folder without wildcards can be tested beforehand; one with wildcards is left to
        // the search. An empty folder stands for the current one.
        if (!HasWildcards(folder) && !DirectoryReachable(folder.isEmpty() ? QStringLiteral(".") : folder)) {
            if (OnNoSuchFile)
                OnNoSuchFile(this, line);
            continue;
        }
        // What the search cannot store (a folder loop, a folder or entry it
        // cannot read) is reported as skipped, under the path the line gives;
        // what the exclusions name is skipped for that reason.
        const auto lost = [this, &folder](TSearchLoss why, QString path) {
            if (folder.isEmpty() && path.startsWith(QLatin1String("./")))
                path.remove(0, 2);
            TSkipReason reason = why == TSearchLoss::FolderLoop ? srFolderLoop : srFileOpenError;
            if (IsExcluded(path))
                reason = srExcludeList;
            bool retry = false;
            if (OnSkippingFile)
                OnSkippingFile(this, reason, path, -1, retry);
        };
        // An empty folder is searched as "./", and the loop takes that prefix off each path again,
        // so that exclusions, events and stored names see "b.txt" and not "./b.txt". The search
        // tells its end by an empty path.
        TDirSearch search(folder.isEmpty() ? QStringLiteral("./") : folder, FSearchAttr, recurse, mask, lost);
        TSearchRec rec;
        for (QString path = search.NextFile(rec); !path.isEmpty(); path = search.NextFile(rec)) {
            if (folder.isEmpty() && path.startsWith(QLatin1String("./")))
                path.remove(0, 2);
            if (OnRecursingFile)
                OnRecursingFile(this, path);
            if (path.endsWith(QLatin1Char('/'))) {
                // A found folder becomes an entry of its own only when this line recurses and
                // folder entries are wanted. Its files are found either way.
                if (recurse && FAddDirEntriesOnRecurse)
                    kept << path;
                continue;
            }
            bool retry = false;
            if (IsExcluded(path)) {
                if (OnSkippingFile)
                    OnSkippingFile(this, srExcludeList, path, -1, retry);
                continue;
            }
            CheckCancel();
            if (QFileInfo(path).absoluteFilePath() == archivePath)
                continue;  // the archive never adds itself
            if (FZipAction == zaFreshen && !InArchive(StoredPathOf(path) + NamePart(path))) {
                if (OnSkippingFile)
                    OnSkippingFile(this, srNoFileToFreshen, path, -1, retry);
                continue;
            }
            kept << path;
            FTotalBytes += rec.Size;
        }
    }
    // The list is replaced only now, because the first loop above goes over the old one.
    FFilesList = kept;
}

// Opens the output, either on the file handed in (an update's temporary file beside the archive)
// or by creating outputName, and sets up empty lists for the new directory. The output name goes
// into FPartNames so that a failed run can remove it.
void TArcZip::CreateNewArchive(const QString& outputName, std::unique_ptr<TFileStream> file)
{
    FOutName = outputName;
    FOut = file ? std::make_unique<TLFNFileStream>(std::move(file), 65536, FFlushFilesOnClose)
                : std::make_unique<TLFNFileStream>(outputName, 65536, FFlushFilesOnClose, fmCreate);
    FPartNames = QStringList {outputName};
    // Both lists hold the same entries. FNewByName is sorted by name, finds names already taken
    // and does not own them; FNewFiles keeps the order of writing and owns them.
    FNewByName = std::make_unique<TSortedZip>(dupError, TZipSortMode::ByName, false);
    FNewFiles = std::make_unique<TSortedZip>(dupError, TZipSortMode::ByNone, true);
    FNewEnd = std::make_unique<TEndCentral>();
    if (FUpdating || FEndCentral->Modified) {
        GetZipComment();
        FNewEnd->Assign(*FEndCentral);
        // The old end record is copied for what belongs to the archive as a whole, such as its
        // comment. Its counts must start from zero, since each entry added to the new directory
        // raises them by one.
        FNewEnd->SetEntriesThisDisk(0);
        FNewEnd->SetTotalEntries(0);
        FNewEnd->Modified = false;
    }
}

// Runs one whole zip operation and returns how many entries were added or replaced; old entries
// merely carried over do not count. A blank archive name returns 0 with nothing touched. Settings
// changed for the run are put back on both ways out, and a failure before the new directory is
// taken over removes the files written and restores the archive name.
int TArcZip::ProcessFiles()
{
    if (FZipName.trimmed().isEmpty())
        return 0;
    FCancel = false;
    const bool reading = FReading;
    const TZipSortMode sortMode = FSortMode;
    const bool keepOpen = FKeepZipOpen;
    FReading = false;
    // The old archive has to stay open from the reading of its directory until its entries have
    // been copied.
    FKeepZipOpen = true;
    // Parts are counted from 0 here but from 1 in file names and events, so the part in work has
    // the number FCurrentDisk + 1.
    FCurrentDisk = 0;
    FFileCount = 0;
    FDisposeList.clear();
    FUpdating = false;
    const QString zipName = FZipName;
    bool adopted = false;

    // Serves success and failure alike. The temporary stream is closed before its file is removed.
    // The file list is cleared as well, so a caller must fill it again before the next run, also
    // after an error.
    auto cleanup = [&]() {
        FSortMode = sortMode;
        FKeepZipOpen = keepOpen;
        FNewByName.reset();
        FNewEnd.reset();
        FInput.reset();
        FreeRunState();
        FTempStream.reset();
        if (!FTempName.isEmpty())
            QFile::remove(FTempName);
        FTempName.clear();
        FTempBeside.reset();
        CloseZip();
        FReading = reading;
        FFilesList.clear();
    };

    try {
        const bool exists = QFileInfo::exists(FZipName);
        if (exists && !IsMulti()) {
            // The old directory is needed for the freshen look-ups and the update.
            OpenZip();
            FSorted = FFiles.get();
        }
        if (!FFilesList.isEmpty())
            ExpandFileList();
        // An empty list is no error: a run over an existing archive may just carry entries over
        // and drop those marked for deletion. The start event is then left out.
        if (!FFilesList.isEmpty()) {
            bool stop = false;
            TEndCentral* none = nullptr;
            if (OnStartZipInfo)
                OnStartZipInfo(this, static_cast<int>(FFilesList.size()), FTotalBytes, none, stop);
            if (stop)
                throw EUserCanceled(ZipMessage(ZM_CancelZip));
        }
        // A multi-part archive is written anew even when the name exists; only a single-file
        // archive is updated. When parts go to separate disks, an empty name from GetNextDisk
        // means the user gave up.
        if (!exists || IsMulti()) {
            QString first = FZipName;
            if (MultiMode() == mmBlocks) {
                first = FZipNameNoExt;
                FileNameForSplitPart(first, 1, spFirst);
            } else if (MultiMode() == mmSpan) {
                GetNextDisk(1, first);
                if (first.isEmpty())
                    throw EUserCanceled(ZipMessage(ZM_CancelZip));
                QFile::remove(first);
                if (OnPrepareNextDisk)
                    OnPrepareNextDisk(this, 1);
            }
            // What a killed rewrite of an earlier archive of the name left.
            if (!IsMulti())
                TTempBeside::RemoveLeftOver(FZipName);
            CreateNewArchive(first);
        } else {
            FUpdating = true;
            // Beside the archive: the finished file replaces it by a rename,
            // and what a killed rewrite leaves is found by the next one.
            FTempBeside = std::make_unique<TTempBeside>(FZipName);
            CreateNewArchive(FTempBeside->Name(), FTempBeside->TakeFile());
            ProcessExistingEntries();
        }
        if (IsMulti()) {
            if (FMultiZipInfo.SaveZipInfoOnFirstDisk()) {
                int64_t avg = 0;
                if (FStorePaths && !FFilesList.isEmpty()) {
                    int64_t sum = 0;
                    for (const QString& p : std::as_const(FFilesList))
                        sum += p.size() - 2;
                    avg = sum / FFilesList.size();
                }
                // Estimates the bytes to keep free on the first part for the copy of the
                // directory: 46 fixed bytes and an average path for each file, 22 for the end
                // record, the comment and 2048 to spare. Ten paths of 32 characters average 30
                // after the subtraction above, which gives 10 * 76 + 22 + 2048 = 2830 without a
                // comment.
                int64_t reserve = FFilesList.size() * (avg + 46) + 22 + FNewEnd->zip_comment_length + 2048;
                if (MultiMode() == mmSpan) {
                    try {
                        reserve += ClusterSize(FZipName);
                    } catch (const kpzip::Exception&) {
                        reserve += 4096;
                    }
                }
                FMultiZipInfo.SetSaveOnFirstDisk(FMultiZipInfo.SaveOnFirstDisk() + reserve);
            }
            // FRoom is the size the current part may reach, and RoomLeft takes the bytes already
            // written from it. The reserve comes off the first part only: a block of 1000000 bytes
            // with 2830 set aside leaves 997170. A first block size of 0 means that the general
            // one applies.
            if (MultiMode() == mmSpan)
                FRoom = DiskFreeSpace(FOutName) - FMultiZipInfo.SaveOnFirstDisk();
            else
                FRoom = (FMultiZipInfo.FirstBlockSize() ? FMultiZipInfo.FirstBlockSize() : FMultiZipInfo.BlockSize()) -
                        FMultiZipInfo.SaveOnFirstDisk();
            // Each byte passes twice in a multi-part run, once from the source into the temporary
            // file and once from there into the parts, and both passes add to FTotalWritten.
            FTotalBytes *= 2;
            QByteArray sig;
            // These four bytes open the first part. If the run ends with a single part, the same
            // four bytes are overwritten by the marker of a plain archive further down.
            PutLE32(sig, SPAN_SIGNATURE);
            FOut->WriteBuffer(sig.constData(), 4);
        }
        FTotalWritten = 0;
        for (int i = 0; i < FFilesList.size(); ++i)
            ZipFileAt(i);

        // Central directory and end records.
        FNewEnd->SetCentralOffset(static_cast<uint64_t>(FOut->Position()));
        FNewEnd->SetStartCentralDisk(static_cast<uint32_t>(FCurrentDisk));
        uint64_t onDisk = 0;
        uint64_t centralSize = 0;
        bool firstRecord = true;
        for (int i = 0; i < FNewFiles->Count(); ++i) {
            TZipHeaderInfo* e = FNewFiles->Entry(i);
            // A central record is not split between parts: if it does not fit with 4 bytes to
            // spare, a new part begins. If that happens before the first record, the directory
            // begins in the new part, so its offset becomes 0 and its start disk the new number.
            if (IsMulti() && RoomLeft() < e->CentralRecordSize() + 4) {
                NextPart();
                onDisk = 0;
                if (firstRecord) {
                    FNewEnd->SetCentralOffset(0);
                    FNewEnd->SetStartCentralDisk(static_cast<uint32_t>(FCurrentDisk));
                }
            }
            const int64_t before = FOut->Position();
            e->WriteCentralRecord(*FOut, nullptr);
            // Measured record by record, because the output position starts again with each part
            // and one difference over the whole directory would be wrong.
            centralSize += static_cast<uint64_t>(FOut->Position() - before);
            ++onDisk;
            firstRecord = false;
        }
        // Replaces the count raised while entries were added: what belongs here is the number of
        // records in the last part alone, while the total covers all parts.
        FNewEnd->SetEntriesThisDisk(onDisk);
        FNewEnd->SetTotalEntries(static_cast<uint64_t>(FNewFiles->Count()));
        FNewEnd->SetCentralSize(centralSize);
        // The end records must stand together in one part. The disk number is set after this step,
        // since NextPart may raise it.
        if (IsMulti() && RoomLeft() < FNewEnd->EndRecordSize() + 76)
            NextPart();
        FNewEnd->SetThisDisk(static_cast<uint32_t>(FCurrentDisk));
        FNewEnd->WriteEndRecords(*FOut);
        // Buffered bytes must reach the file before it is forced to the disk, and the stream is
        // closed before the file is opened again or renamed.
        FOut->FlushPending();
        ForcePartToDisk(FOut->FileStream());
        FOut.reset();

        // The new archive is complete: put it in place.
        QString finalName = zipName;
        if (IsMulti()) {
            if (FCurrentDisk == 0) {
                // One part only: mark it as a plain archive.
                TFileStream f(FOutName, fmOpenReadWrite);
                QByteArray marker;
                PutLE32(marker, SINGLE_PART_MARKER);
                f.WriteBuffer(marker.constData(), 4);
                ForcePartToDisk(f);
            }
            if (MultiMode() == mmBlocks) {
                // Only now is it known which part is the last, so it gets the name for a last
                // part, by a rename or, if that fails, by MoveOrCopyFile. FPartNames follows, so a
                // later failure removes the file under its new name. The archive is then known by
                // this part, which holds the end records.
                QString last = FZipNameNoExt;
                FileNameForSplitPart(last, FCurrentDisk + 1, spLast);
                if (last != FOutName) {
                    if (!RenameOnSameDrive(FOutName, last))
                        MoveOrCopyFile(FOutName, last);
                    FPartNames.last() = last;
                }
                finalName = last;
            }
        }
        if (FUpdating) {
            // Closes the old archive; its entries have been copied and nothing more is read from
            // it.
            FArchive.reset();
            ReplaceOldArchive();
        }
        // The archive's name in its folder goes out to the disk too (an
        // updated one's went out as it was put in place).
        if (TWriteFailure failure; !(FUpdating && finalName == FZipName) && !ForceFolderToDisk(QFileInfo(finalName).absolutePath(), &failure))
            throw kpzip::EWriteError(WriteFailureMessage(finalName, failure), failure.SystemError);
        FOutName.clear();
        // The sources are deleted only here, when the new archive is complete, forced to the disk
        // and in its place. An error before this point leaves them all alone.
        if (FDispose)
            DisposeFiles();
        // The new directory becomes the component's.
        const QString noExt = FZipNameNoExt;
        FZipName.clear();
        TArcUnZip::SetZipName(finalName);
        // The name just set may be that of the last part, so the base name kept from before is put
        // back. The configuration file below is named after it.
        if (IsMulti())
            FZipNameNoExt = noExt;
        FEndCentral->Assign(*FNewEnd);
        FFiles = std::move(FNewFiles);
        FSorted = FFiles.get();
        FSortMode = TZipSortMode::ByNone;
        FArchiveDate = QFileInfo(finalName).lastModified().toMSecsSinceEpoch();
        FDirectoryRead = true;
        FNumDisks = FCurrentDisk + 1;
        // From here on the new archive counts as valid: an exception from a handler or from saving
        // the configuration file is still passed on, but no longer removes what was written.
        adopted = true;
        ApplySortMode(sortMode);
        if (OnTotalPercentDone)
            OnTotalPercentDone(this, 100);
        if (IsMulti() && FMultiZipInfo.SaveZipInfoOnFirstDisk() && FNumDisks > 1)
            SaveConfigFile(FZipNameNoExt + QStringLiteral(".zfc"));
    } catch (...) {
        // The output is closed before its files are removed.
        FOut.reset();
        if (!adopted) {
            FNewFiles.reset();
            // Only what this run wrote is removed; the old archive stays.
            for (const QString& part : std::as_const(FPartNames))
                if (FUpdating || !QFileInfo(part).isDir())
                    QFile::remove(part);
            FPartNames.clear();
            FOutName.clear();
            FZipName = zipName;
        }
        cleanup();
        throw;
    }
    FPartNames.clear();
    cleanup();
    FSortMode = sortMode;
    return FFileCount;
}

// Goes over the old entries in their physical order and either drops, replaces or copies each one
// into the new archive. Lines that name an old entry are used up here; the rest stay in FFilesList
// for ZipFileAt.
void TArcZip::ProcessExistingEntries()
{
    // The lines by the stored name they give (names compare as the file
    // system compares them: "A.txt" is not "a.txt"), in list order,
    // so that each entry finds the first line not yet taken that names it
    // without going over the whole list.
    QHash<QString, QList<int>> linesByName;
    for (int l = 0; l < FFilesList.size(); ++l) {
        const QString& path = FFilesList[l];
        // Builds the name as the directory has it, with volumes off: "/a/b.txt" gives "a/b.txt",
        // and the folder line "/a/b/" gives "a/b/" with its slash.
        const QString stored = path.endsWith(QLatin1Char('/')) ? StoredPathOf(path + QLatin1Char('x')) : StoredPathOf(path) + NamePart(path);
        linesByName[stored].append(l);
    }
    std::vector<bool> taken(static_cast<size_t>(FFilesList.size()), false);
    for (int i = 0; i < FFiles->Count(); ++i) {
        CheckCancel();
        TZipHeaderInfo* old = FFiles->Entry(i);
        // An entry with this mark is left out. A line of the same name is then not taken and is
        // added later as a new file.
        if (old->DeleteMark == 2)
            continue;
        int line = -1;
        const auto named = linesByName.find(old->FullName());
        if (named != linesByName.end() && !named->isEmpty()) {
            // Each entry uses up one line. A second line with the same stored name stays in the
            // list and is turned down later by ZipOneFile, because the name is already in the new
            // directory.
            line = named->takeFirst();
            taken[static_cast<size_t>(line)] = true;
        }
        if (line >= 0) {
            const QString path = FFilesList[line];
            const uint32_t fileDate = RepairDosDateTime(FileDosDateTime(path));
            // An entry as new as the file or newer is kept, unless the action is to replace in any
            // case. Both times go through the same repair, so that they compare on equal terms.
            const bool keep = FZipAction != zaReplace && RepairDosDateTime(old->last_mod_file_date_time) >= fileDate;
            if (!keep) {
                if (OnUpdate)
                    OnUpdate(this, uaReplacing, i);
                FCurrent->Clear();
                if (ZipOneFile(path)) {
                    AddToNewDirectory(path);
                    continue;
                }
                // The new file could not be added: the old entry stays.
            } else {
                // The file will not be read, but the entry's compressed bytes will be copied, so
                // the total is changed to match: a file of 1000 bytes with an entry of 400 takes
                // 600 off. The file still goes on the dispose list, as the archive holds it in the
                // same or a newer state.
                FTotalBytes -= QFileInfo(path).size();
                FTotalBytes = AddedSize(FTotalBytes, old->GetCompressedSize());
                if (FDispose)
                    FDisposeList << path;
            }
        }
        if (OnUpdate)
            OnUpdate(this, uaKeeping, i);
        // The copying changes header fields, so it works on a copy in FCurrent and FFiles goes on
        // describing the old archive.
        FCurrent->Assign(*old);
        CopyExistingEntry(*FCurrent);
        auto* copy = new TZipHeaderInfo();
        copy->Assign(*FCurrent);
        FNewFiles->Add(copy);
        FNewByName->Add(copy);
        FNewEnd->SetEntriesThisDisk(FNewEnd->GetEntriesThisDisk() + 1);
        FNewEnd->SetTotalEntries(FNewEnd->GetTotalEntries() + 1);
    }
    // The lines taken leave the list; the others are new files.
    QStringList rest;
    for (int l = 0; l < FFilesList.size(); ++l)
        if (!taken[static_cast<size_t>(l)])
            rest << FFilesList[l];
    FFilesList = rest;
}

// A file that could not be added has been reported by ZipOneFile; it is left out and the run goes
// on with the next line.
void TArcZip::ZipFileAt(int index)
{
    FCurrent->Clear();
    if (ZipOneFile(FFilesList[index]))
        AddToNewDirectory(FFilesList[index]);
}

// Records the entry just written, held in FCurrent, in both lists. FNewByName does not own it, so
// if the second Add fails the pointer must be taken out there before the copy is deleted. Only
// when both lists have it does FNewFiles become the owner. Folders are not put on the dispose
// list.
void TArcZip::AddToNewDirectory(const QString& line)
{
    auto copy = std::make_unique<TZipHeaderInfo>();
    copy->Assign(*FCurrent);
    FNewByName->Add(copy.get());
    try {
        FNewFiles->Add(copy.get());
    } catch (...) {
        const int i = FNewByName->IndexOf(copy.get());
        if (i >= 0)
            FNewByName->Delete(i);
        throw;
    }
    copy.release();
    ++FFileCount;
    FNewEnd->SetEntriesThisDisk(FNewEnd->GetEntriesThisDisk() + 1);
    FNewEnd->SetTotalEntries(FNewEnd->GetTotalEntries() + 1);
    if (FDispose && !line.endsWith(QLatin1Char('/')))
        FDisposeList << line;
}

void TArcZip::ReplaceOldArchive()
{
    // The complete new archive replaces the old one in one step once it is
    // on the disk (a rename over it, or a copy beside it renamed over it):
    // the old archive is never removed before the new one stands in its
    // place. It keeps the old archive's mode (the temporary file was made
    // private), and an archive reached through a link stays reached so.
    TWriteFailure failure;
    if (!PutFileInPlace(FOutName, FZipName, &failure))
        throw kpzip::EWriteError(WriteFailureMessage(FZipName, failure), failure.SystemError);
    // After a rename there is nothing left under this name; after a copy the temporary file is
    // still there and goes now.
    QFile::remove(FOutName);
}

void TArcZip::DisposeFiles()
{
    // The handler is asked file by file and may keep one by setting skip. Files on this list were
    // either added or found to be in the archive already.
    for (const QString& f : std::as_const(FDisposeList)) {
        bool skip = false;
        if (OnDisposeFile)
            OnDisposeFile(this, f, skip);
        if (!skip)
            QFile::remove(f);
    }
    FDisposeList.clear();
}

// ---------------------------------------------------------------------------
// Writing one entry

int64_t TArcZip::ReadSource(uint8_t* buffer, int64_t n)
{
    // Source data for the entry passes through here, which keeps progress and CRC in step with it.
    // A read error gives 0 like the end of the file, so the caller sees a short count. The CRC is
    // taken over the plain bytes, which is why it must be done before WriteCompressed encrypts the
    // same buffer.
    const int64_t count = FInput->Read(buffer, n);
    if (count <= 0)
        return 0;
    FSourceRead += count;
    if (OnFilePercentDone) {
        int p = Percent(FSourceRead, FSourceSize);
        // In a multi-part run reading is only the first half of the work on a file, so 60 percent
        // read is shown as 30. CopySpanned reports the second half.
        if (IsMulti())
            p /= 2;
        OnFilePercentDone(this, p);
    }
    FTotalWritten += count;
    const int total = Percent(FTotalWritten, FTotalBytes);
    NoteProgress(total);
    if (OnTotalPercentDone)
        OnTotalPercentDone(this, total);
    FCrc = static_cast<uint32_t>(crc32(FCrc, buffer, static_cast<uInt>(count)));
    return count;
}

// Encrypts in place when a password is in use, so the buffer no longer holds the plain data
// afterwards. A handler for OnEncrypt takes the place of the built-in cipher. A short write counts
// as a full disk, and each block gives a chance to cancel.
void TArcZip::WriteCompressed(uint8_t* buffer, int64_t size, int64_t count)
{
    const int64_t n = size * count;
    if (FEncrypting) {
        if (OnEncrypt)
            OnEncrypt(this, buffer, static_cast<int>(n), FPassword);
        else
            FWriteKeys.EncryptBuffer(buffer, static_cast<size_t>(n));
    }
    if (Output().Write(buffer, n) != n)
        throw ENotEnoughRoom(ZipMessage(ZM_NotEnoughRoom));
    CheckCancel();
}

// Sizes a buffer on its first use in a run and then hands out the same one until FreeRunState.
// FRunIn serves the CRC pass and the reading of the data in turn, so nothing in it outlasts a
// step.
std::vector<uint8_t>& TArcZip::RunBuffer(std::vector<uint8_t>& buffer)
{
    if (buffer.empty())
        buffer.resize(DeflateBlock);
    return buffer;
}

int64_t TArcZip::StoreData()
{
    std::vector<uint8_t>& buf = RunBuffer(FRunIn);
    int64_t total = 0;
    for (;;) {
        const int64_t n = ReadSource(buf.data(), StoreBlock);
        if (n <= 0)
            break;
        WriteCompressed(buf.data(), n, 1);
        total += n;
    }
    return total;
}

// Deflates the whole source, returns the number of compressed bytes and gives the number of plain
// bytes in bytesRead. An empty file also goes through the loop and yields a short closing stream.
int64_t TArcZip::DeflateData(int64_t& bytesRead)
{
    // The buffers and the deflate state serve every file of the run.
    std::vector<uint8_t>& in = RunBuffer(FRunIn);
    std::vector<uint8_t>& out = RunBuffer(FRunOut);
    if (!FDeflate) {
        auto state = std::make_unique<z_stream>();
        // Negative window bits make zlib write a raw deflate stream without its own header and
        // checksum, as zip entries need it.
        if (deflateInit2(state.get(), std::clamp(FPackLevel, 0, 9), Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) < 0)
            throw EZCompressionError(QStringLiteral("error"));
        FDeflate = std::move(state);
        FDeflateLevel = FPackLevel;
    } else {
        if (deflateReset(FDeflate.get()) < 0)
            throw EZCompressionError(QStringLiteral("error"));
        // A handler may have changed the level since the last file.
        if (FDeflateLevel != FPackLevel) {
            // Comes right after the reset, before any input, so there is no data waiting that
            // would have to be written out with the old level.
            if (deflateParams(FDeflate.get(), std::clamp(FPackLevel, 0, 9), Z_DEFAULT_STRATEGY) < 0)
                throw EZCompressionError(QStringLiteral("error"));
            FDeflateLevel = FPackLevel;
        }
    }
    z_stream& zs = *FDeflate;
    int64_t written = 0;
    bytesRead = ReadSource(in.data(), DeflateBlock);
    zs.next_in = in.data();
    zs.avail_in = static_cast<uInt>(bytesRead);
    zs.next_out = out.data();
    zs.avail_out = DeflateBlock;
    int flush = Z_NO_FLUSH;
    int r = Z_OK;
    do {
        // More input is read only when the last block is used up. A read of 0 bytes switches to
        // Z_FINISH, after which nothing is read any more and deflate is called until it reports
        // the end of the stream.
        if (zs.avail_in == 0 && flush == Z_NO_FLUSH) {
            const int64_t n = ReadSource(in.data(), DeflateBlock);
            bytesRead += n;
            zs.next_in = in.data();
            zs.avail_in = static_cast<uInt>(n);
            if (n == 0)
                flush = Z_FINISH;
        }
        r = deflate(&zs, flush);
        // Z_BUF_ERROR only says that this call could make no progress; the next round brings new
        // input or an emptied output buffer.
        if (r < 0 && r != Z_BUF_ERROR)
            throw EZCompressionError(QStringLiteral("error"));
        // Output is collected until the buffer is full, and written in any case once the input has
        // ended. With 60000 of the 65535 bytes still free, 5535 are written.
        if (zs.avail_out == 0 || flush == Z_FINISH) {
            const int64_t produced = DeflateBlock - zs.avail_out;
            if (produced > 0) {
                WriteCompressed(out.data(), produced, 1);
                written += produced;
            }
            zs.next_out = out.data();
            zs.avail_out = DeflateBlock;
        }
    } while (r != Z_STREAM_END);
    return written;
}

// Fills FCurrent from the source and writes header and data. A return of false means that nothing
// of the entry was written, so the caller can still copy the old entry or go on; trouble after the
// header has begun raises an exception instead. The caller records the entry after a return of
// true.
bool TArcZip::ZipOneFile(const QString& sourcePath)
{
    QString path = sourcePath;
    const bool folderEntry = path.endsWith(QLatin1Char('/'));
    FCurrent->Clear();
    FCurrent->OEMConvert = FOEMConvert;
    FInput.reset();
    FSourceSize = 0;
    FSourceRead = 0;
    if (folderEntry) {
        const QString p = StripTrailingBackslash(path);
        const int64_t attr = FileGetAttr(p);
        // A folder that cannot be found still gets its entry, with the present time and the plain
        // directory attribute.
        FCurrent->last_mod_file_date_time = attr >= 0 ? FileDosDateTime(p) : UnixToDosDateTime(QDateTime::currentSecsSinceEpoch());
        FCurrent->external_file_attributes = attr >= 0 ? static_cast<uint32_t>(attr) : faDirectory;
        FCurrent->compression_method = 0;
        FCurrent->crc32 = 0;
    } else {
        TSearchRec info;
        if (!FileInfoOf(path, info) || (info.Attr & faDirectory)) {
            if (OnNoSuchFile)
                OnNoSuchFile(this, path);
            return false;
        }
        FCurrent->external_file_attributes = info.Attr;
        // The source is read in large blocks straight into the run's buffers.
        for (;;) {
            // A file that cannot be opened is tried again as long as the handler asks for it. What
            // is not a regular file will not become one, so there the answer is not used.
            bool notAFile = false;
            FInput = OpenSourceFile(path, notAFile);
            if (FInput)
                break;
            bool retry = false;
            if (notAFile) {
                FTotalBytes -= info.Size;
                if (OnSkippingFile)
                    OnSkippingFile(this, srNotAFile, path, -1, retry);
                return false;
            }
            if (OnSkippingFile)
                OnSkippingFile(this, srFileOpenError, path, -1, retry);
            if (!retry)
                return false;
        }
        FCurrent->last_mod_file_date_time = UnixToDosDateTime(info.Time);
        FSourceSize = info.Size;
        // For now this is the size the folder reported; it decides about Zip64 and the progress.
        // The number of bytes really read replaces it later.
        FCurrent->SetUncompressedSize(static_cast<uint64_t>(FSourceSize));
    }
    // Converted before name and folder are taken from it, so both get the same treatment. Events
    // for the start and end use sourcePath, which stays as it was.
    if (FOEMConvert == oemAlways)
        path = OemRoundTrip(path);
    // A folder entry has no file name: its whole name is the directory, closing slash included.
    FCurrent->SetFileName(folderEntry ? QString() : NamePart(path));
    FCurrent->internal_file_attributes = 0;
    FCurrent->SetDiskStart(static_cast<uint32_t>(FCurrentDisk));
    if (FStorePaths) {
        QString dir = FolderPart(path);
        if (FRelativePaths && !FRelativePathList.isEmpty()) {
            QString rest;
            StripRelativePath(dir, rest);
            dir = rest;
        }
        if (!FStoreVolumes)
            while (dir.startsWith(QLatin1Char('/')))
                dir.remove(0, 1);
        FCurrent->SetDirectory(dir);
    }
    // This happens to a folder line while paths are not stored: it then has neither a name nor a
    // directory.
    if (FCurrent->FullName().isEmpty()) {
        FInput.reset();
        return false;  // nothing to name the entry by
    }
    int found = 0;
    // The name is already in the new archive. With paths not stored, "/a/x.txt" and "/b/x.txt"
    // both become "x.txt", and the second is skipped. Its size leaves the total so that the
    // progress can still reach 100.
    if (FNewByName->Find(FCurrent.get(), found)) {
        bool retry = false;
        if (OnSkippingFile)
            OnSkippingFile(this, srNoOverwrite, path, -1, retry);
        FTotalBytes -= FSourceSize;
        FInput.reset();
        return false;
    }
    bool skip = false;
    if (OnStartZip)
        OnStartZip(this, sourcePath, *FCurrent, skip);
    if (skip) {
        FTotalBytes -= FSourceSize;
        FInput.reset();
        bool retry = false;
        if (OnSkippingFile)
            OnSkippingFile(this, srSkippedInStartZip, sourcePath, -1, retry);
        return false;
    }
    const bool multi = IsMulti();
    if (multi && FCurrent->LocalHeaderSize() + 20 >= RoomLeft()) {
        NextPart();
        FCurrent->SetDiskStart(static_cast<uint32_t>(FCurrentDisk));
    }
    // Entries close to 4 GB get room for Zip64 sizes in their first header.
    const uint64_t margin = static_cast<uint64_t>(FSourceSize) / 1000 + (1u << 20);
    // The header is rewritten at its old place and must keep its length, so room for Zip64 is
    // decided before the compressed size is known. The margin is a thousandth of the size and 1
    // MiB: 4290000000 bytes get 5338576 added, which passes 4294967295 and asks for Zip64, while
    // 4200000000 bytes come to 4205248576 and do not.
    FCurrent->ForceLocalZip64 = static_cast<uint64_t>(FSourceSize) + margin >= 0xFFFFFFFFull;
    // A single file gets a first header now and the final values later. In a multi-part run the
    // part holding the header could be closed before the sizes are known, so the data goes to a
    // temporary file first. A folder has no data and needs no such detour.
    if (!multi || folderEntry) {
        FCurrent->WriteLocalHeader(*FOut);
    } else {
        FTempName = UniqueTempFileName(GetTempDir());
        FTempStream = std::make_unique<TLFNFileStream>(FTempName, 65536, false, fmCreate);
    }
    if (!folderEntry) {
        // Taken before the encryption header, so its 12 bytes count as part of the compressed
        // size.
        const int64_t headerEnd = Output().Position();
        const int64_t headerLength = multi ? 0 : FCurrent->LocalHeaderSize() + FCurrent->Zip64ExtraDataLength(false) +
                                                      (FCurrent->Zip64ExtraDataLength(false) ? 4 : 0);
        FEncrypting = !FPassword.isEmpty();
        if (FEncrypting) {
            // The check byte of the encryption header is the CRC's high byte.
            std::vector<uint8_t>& buf = RunBuffer(FRunIn);
            uint32_t crc = 0;
            for (;;) {
                // Reads the file once beforehand, because the encryption header needs the CRC
                // before any data is written. It reads from FInput directly and not through
                // ReadSource, so progress and FCrc are not affected, and then goes back to the
                // start.
                const int64_t n = FInput->Read(buf.data(), StoreBlock);
                if (n <= 0)
                    break;
                crc = static_cast<uint32_t>(crc32(crc, buf.data(), static_cast<uInt>(n)));
            }
            FInput->Seek(0, soFromBeginning);
            FWriteKeys.InitKeys(StringToAnsi(FPassword));
            uint8_t header[12];
            // Ten random bytes lead the header: values up to 32766 shifted right by 7 give 0 to
            // 255. Then come the two high bytes of the CRC, so 0x12345678 gives 0x34 and 0x12.
            for (int i = 0; i < 10; ++i)
                header[i] = static_cast<uint8_t>(QRandomGenerator::global()->bounded(32767) >> 7);
            header[10] = static_cast<uint8_t>((crc >> 16) & 0xFF);
            header[11] = static_cast<uint8_t>((crc >> 24) & 0xFF);
            // Encrypting moves the keys on, and the data must follow with the keys as they stand
            // then. The header is written directly, since WriteCompressed would encrypt it a
            // second time.
            FWriteKeys.EncryptBuffer(header, 12);
            if (Output().Write(header, 12) != 12)
                throw ENotEnoughRoom(ZipMessage(ZM_NotEnoughRoom));
        }
        FCrc = 0;
        int64_t bytesRead = 0;
        if (FPackLevel == 0 || IsNoCompress(FCurrent->FileName())) {
            bytesRead = StoreData();
            FCurrent->compression_method = 0;
        } else {
            DeflateData(bytesRead);
            FCurrent->compression_method = 8;
        }
        FEncrypting = false;
        if (bytesRead < FSourceSize) {
            // The file shrank while it was read: the entry holds what was read.
            HandleMessage(ZM_ShortRead, QStringLiteral("The file changed while it was zipped"), sourcePath, 0);
        }
        // Counts what was read, not the size seen at the start: the file may have shrunk or grown
        // in between.
        FCurrent->SetUncompressedSize(static_cast<uint64_t>(bytesRead));
        const int64_t dataEnd = Output().Position();
        FCurrent->SetCompressedSize(static_cast<uint64_t>(dataEnd - headerEnd));
        FCurrent->crc32 = FCrc;
        FCurrent->internal_file_attributes = 0;
        // Notes the level in the flag bits that zip sets aside for it: up to 2 sets 0x0004, 8 and
        // 9 set 0x0002, and 3 to 7 leave both clear. This and the encryption flag reach the file
        // only with the final header.
        if (FPackLevel <= 2)
            FCurrent->general_purpose_bit_flag |= 0x0004;
        else if (FPackLevel > 7)
            FCurrent->general_purpose_bit_flag |= 0x0002;
        if (!FPassword.isEmpty())
            FCurrent->general_purpose_bit_flag |= gpEncrypted;
        if (!multi) {
            // The header with the final values takes the first one's place:
            // in the output buffer when it is still there (a small file),
            // else in the file.
            const int64_t offset = static_cast<int64_t>(FCurrent->GetRelativeOffset());
            const QByteArray header = FCurrent->LocalHeaderBytes();
            if (header.size() != headerLength)
                throw EArcZipException(ZipMessage(ZM_NotEnoughRoom));  // the header must keep its length
            if (!FOut->PatchPending(offset, header.constData(), header.size())) {
                // The output goes back to its end afterwards, or the next entry would be written
                // over this one's data.
                const int64_t back = FOut->Position();
                FOut->Seek(offset, soFromBeginning);
                FOut->WriteBuffer(header.constData(), header.size());
                FOut->Seek(back, soFromBeginning);
            }
        } else {
            // Flushed and closed first, because CopySpanned opens the file again by its name.
            FTempStream->FlushPending();
            FTempStream.reset();
            // The room is checked again, now that the header is about to be written, so that it
            // stays whole in one part. The disk number is set after that, as it must name the part
            // the header is in.
            if (FCurrent->LocalHeaderSize() + 20 >= RoomLeft())
                NextPart();
            FCurrent->SetDiskStart(static_cast<uint32_t>(FCurrentDisk));
            FCurrent->WriteLocalHeader(*FOut);
            CopySpanned(FTempName);
            QFile::remove(FTempName);
            FTempName.clear();
        }
        FInput.reset();
        if (OnEndZip)
            OnEndZip(this, sourcePath, bytesRead, static_cast<int64_t>(FCurrent->GetCompressedSize()), FOut->Position());
    } else if (OnEndZip) {
        OnEndZip(this, sourcePath, 0, 0, 0);
    }
    return true;
}

// Carries an old entry over with its data still compressed and, where it is, encrypted, so no
// password is needed. The entry must come in with its offset in the old archive, which is used
// before the new header is written.
void TArcZip::CopyExistingEntry(TZipHeaderInfo& entry)
{
    TStream& old = *FArchive;
    old.Seek(static_cast<int64_t>(entry.GetRelativeOffset()), soFromBeginning);
    uint8_t h[30];
    old.ReadBuffer(h, 30);
    if (GetLE32(h) != LOCAL_FILE_HEADER_SIGNATURE)
        throw EBadZipFile(ZipMessage(ZM_NotAZip));
    // The fixed part of a local header is 30 bytes, with the length of the name at 26 and of the
    // extra field at 28. The old name is passed over, since the new header takes it from the
    // entry.
    old.Seek(GetLE16(h + 26), soFromCurrent);
    // The old local extra field is carried over without its Zip64 block,
    // which the new header writes afresh when it is needed.
    QByteArray extra(GetLE16(h + 28), '\0');
    old.ReadBuffer(extra.data(), extra.size());
    QByteArray kept;
    const auto* d = reinterpret_cast<const uint8_t*>(extra.constData());
    // The field is a row of blocks, each with a two-byte id, a two-byte length and its data. From
    // 29 bytes made of a Zip64 block of 4 + 16 and another of 4 + 5, the last 9 are kept. A block
    // said to be longer than what is left ends the search, and the rest is dropped.
    for (int p = 0; p + 4 <= extra.size();) {
        const uint16_t id = GetLE16(d + p);
        const int size = GetLE16(d + p + 2);
        if (p + 4 + size > extra.size())
            break;
        if (id != 1)
            kept.append(extra.mid(p, 4 + size));
        p += 4 + size;
    }
    // An encrypted entry whose check byte comes from its time keeps its data
    // descriptor flag, and gets a descriptor behind its data.
    const bool descriptor = entry.HasDataDescriptor() && entry.IsEncrypted();
    // Without a descriptor the new header itself gives CRC and sizes, so the flag must go, or a
    // reader would expect one behind the data.
    if (!descriptor)
        entry.general_purpose_bit_flag &= ~gpDataDescriptor;
    // Set before the header is written, because the header announces the length of the kept blocks
    // that follow it.
    entry.Lextra_field_length = static_cast<uint16_t>(kept.size());
    entry.SetDiskStart(static_cast<uint32_t>(FCurrentDisk));
    entry.WriteLocalHeader(*FOut);
    FOut->WriteBuffer(kept.constData(), kept.size());
    const int64_t total = static_cast<int64_t>(entry.GetCompressedSize());
    // Checked before the data is copied, so an archive that ends too soon fails here and the run
    // removes the unfinished output.
    if (static_cast<uint64_t>(old.Size() - old.Position()) < entry.GetCompressedSize())
        throw EFatalUnzipError(ZipMessage(ZM_PrematureEnd));
    std::vector<char> buf(CopyBlock);
    int64_t done = 0;
    while (done < total) {
        const int64_t n = std::min<int64_t>(CopyBlock, total - done);
        old.ReadBuffer(buf.data(), n);
        FOut->WriteBuffer(buf.data(), n);
        done += n;
        if (OnFilePercentDone)
            OnFilePercentDone(this, Percent(done, total));
        FTotalWritten += n;
        const int totalPercent = Percent(FTotalWritten, FTotalBytes);
        NoteProgress(totalPercent);
        if (OnTotalPercentDone)
            OnTotalPercentDone(this, totalPercent);
        CheckCancel();
    }
    if (descriptor) {
        QByteArray dd;
        PutLE32(dd, 0x08074B50);
        PutLE32(dd, entry.crc32);
        // The sizes take 8 bytes each when the entry has Zip64 values and 4 otherwise, which makes
        // a descriptor of 24 or 16 bytes with signature and CRC.
        if (entry.Zip64ExtraDataLength(false) > 0) {
            PutLE64(dd, entry.GetCompressedSize());
            PutLE64(dd, entry.GetUncompressedSize());
        } else {
            PutLE32(dd, entry.compressed_size);
            PutLE32(dd, entry.uncompressed_size);
        }
        FOut->WriteBuffer(dd.constData(), dd.size());
    }
}

// ---------------------------------------------------------------------------
// Multi-volume writing

int64_t TArcZip::RoomLeft() { return FRoom - FOut->Position(); }

// Finishes the current part, forced to the disk, and opens the next one with FRoom set for it.
// FCurrentDisk grows by one, so callers about to write a header or directory must set their disk
// number after this call. With part 0 finished, the new file is asked for as number 2 and
// FCurrentDisk becomes 1.
void TArcZip::NextPart()
{
    FOut->FlushPending();
    ForcePartToDisk(FOut->FileStream());
    FOut.reset();
    QString name;
    if (MultiMode() == mmSpan) {
        name = FZipName;
        GetNextDisk(FCurrentDisk + 2, name);
        if (name.isEmpty())
            throw EUserCanceled(ZipMessage(ZM_CancelZip));
        ++FCurrentDisk;
        QFile::remove(name);
        if (OnPrepareNextDisk)
            OnPrepareNextDisk(this, FCurrentDisk + 1);
        // Measured after the old file is gone and the handler has prepared the disk, so the space
        // they free is counted.
        FRoom = DiskFreeSpace(name);
    } else {
        name = FZipNameNoExt;
        FileNameForSplitPart(name, FCurrentDisk + 2, spMiddle);
        ++FCurrentDisk;
        FRoom = FMultiZipInfo.BlockSize();
    }
    // A part with less room than this is refused, which also ends the run instead of going through
    // one tiny part after another.
    if (FRoom < 1024)
        throw ENotEnoughRoom(ZipMessage(ZM_NotEnoughRoom));
    FOutName = name;
    FOut = std::make_unique<TLFNFileStream>(name, 65536, FFlushFilesOnClose, fmCreate);
    // Listed as soon as it exists, so that a failed run removes this part too.
    FPartNames << name;
}

// Copies the compressed data of the current entry into the parts. Unlike headers and directory
// records, data may be split at any byte.
void TArcZip::CopySpanned(const QString& tempName)
{
    TLFNFileStream in(tempName, 65536, false, fmOpenRead);
    int64_t left = in.GetSize();
    if (OnStartSpanCopy)
        OnStartSpanCopy(this, FCurrent->FullName(), left);
    std::vector<char> buf(CopyBlock);
    const int64_t size = left;
    while (left > 0) {
        if (RoomLeft() <= 0)
            NextPart();
        // Takes no more than is left, than the part can hold and than the buffer has room for.
        // With 100000 bytes left and room for 30000, the first step copies 30000 and a new large
        // part then gets 65536 and 4464.
        const int64_t n = std::min({left, RoomLeft(), CopyBlock});
        in.ReadBuffer(buf.data(), n);
        if (FOut->Write(buf.data(), n) != n)
            throw ENotEnoughRoom(ZipMessage(ZM_NotEnoughRoom));
        left -= n;
        FTotalWritten += n;
        // The second half of the file's progress: with half of the data copied it shows 75.
        if (OnFilePercentDone)
            OnFilePercentDone(this, 50 + Percent(size - left, size) / 2);
        const int totalPercent = Percent(FTotalWritten, FTotalBytes);
        NoteProgress(totalPercent);
        if (OnTotalPercentDone)
            OnTotalPercentDone(this, totalPercent);
    }
}

// Writes a copy of the directory, central records and end records without any file data, into a
// file of its own. If that fails the incomplete file is removed and a separate kind of exception
// is raised; the archive itself has been taken over by then and stays.
void TArcZip::SaveConfigFile(const QString& name)
{
    try {
        TLFNFileStream out(name, 65536, FFlushFilesOnClose, fmCreate);
        for (int i = 0; i < FFiles->Count(); ++i)
            FFiles->Entry(i)->WriteCentralRecord(out, nullptr);
        TEndCentral end;
        end.Assign(*FEndCentral);
        end.WriteEndRecords(out);
        out.FlushPending();
    } catch (const kpzip::Exception&) {
        QFile::remove(name);
        throw EConfigFileSaveError(QStringLiteral("Unable to save Zip Configuration File to disk"));
    }
}
