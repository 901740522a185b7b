/*
 * Reads the directory of a zip archive and extracts selected entries to disk. ReadDirectory fills
 * FFiles, which owns the entries in archive order, while FSorted points at that list or at
 * FSortView, a sorted view of the same entries. When the central directory cannot be used,
 * RecoverFromLocalHeaders rebuilds the list from the local headers. UnZip runs ReadZip, then
 * UnZipFiles marks entries and hands them one by one to UnZipOne. Compressed bytes come in through
 * ReadArchiveData, which moves on to the next archive part by itself, and decoded bytes leave
 * through FlushOutput, which keeps size, CRC and progress.
 */
#include "ArcUnZip.h"

#include "KpLib.h"
#include "ZipLegacy.h"
#include "kpMatch.h"

#include "AnsiText.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QSet>
#include <QtCore/QThread>

#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace {
// Bytes moved in one step between archive, decoder and target. UnZipFiles sizes FInBuf and FOutBuf
// from it, so a block passed to FillInput or FlushOutput must not be longer.
constexpr int WorkSize = 32768;

QString FormatIndexMessage(int index)
{
    return ZipMessage(ZM_IndexOutOfRange).replace(QLatin1String("%d"), QString::number(index));
}

// Milliseconds since 1970, or 0 when the file does not exist. OpenZip compares this value with
// FArchiveDate to notice that the archive has changed since its directory was read.
int64_t FileModTime(const QString& path)
{
    const QFileInfo fi(path);
    return fi.exists() ? fi.lastModified().toMSecsSinceEpoch() : 0;
}

// The date as the sort compares it: a date that names no real day counts as 0.
uint32_t SortDate(const TZipHeaderInfo& h)
{
    return DosDateTimeConvertible(h.last_mod_file_date_time) ? RepairDosDateTime(h.last_mod_file_date_time) : 0;
}

// Names in the order a listing shows them (letter case aside), but equal only
// when they are the same name: on Linux "A.txt" and "a.txt" are two files.
int CompareNames(const QString& a, const QString& b)
{
    const int c = QString::compare(a, b, Qt::CaseInsensitive);
    return c != 0 ? c : QString::compare(a, b, Qt::CaseSensitive);
}

// Compressed size as a percentage of the uncompressed size. An empty entry counts as 0, which
// keeps a zero size out of the division and puts such entries at the end of a ByRate listing.
int Rate(const TZipHeaderInfo& h)
{
    const uint64_t u = h.GetUncompressedSize();
    if (u == 0)
        return 0;
    return Percent(static_cast<int64_t>(h.GetCompressedSize()), static_cast<int64_t>(u));
}

// The relative path of a stored folder with every part that could leave the
// destination removed: empty parts, ".", a leading drive ("C:") and leading
// slashes. A ".." part refuses the whole path (no value).
std::optional<QString> SafeRelativeFolder(QString path)
{
    // Backslashes are turned first, so that a ".." written between backslashes is recognised as a
    // part of its own. Example: "C:\docs\.\a\" becomes the parts "C:", "docs", "." and "a", of
    // which "docs" and "a" are kept, giving "docs/a/".
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QStringList kept;
    for (int i = 0; i < parts.size(); ++i) {
        const QString& p = parts[i];
        if (p == QLatin1String("."))
            continue;
        if (p == QLatin1String(".."))
            return std::nullopt;
        // A drive counts only as the very first part; further down, a two-character name ending in
        // a colon is an ordinary folder name here.
        if (i == 0 && p.size() == 2 && p[1] == QLatin1Char(':') && p[0].isLetter())
            continue;
        kept << p;
    }
    // The result ends in a slash so that a file name can be appended directly. When no part is
    // left it is empty, which means the destination folder itself.
    return kept.isEmpty() ? QString() : kept.join(QLatin1Char('/')) + QLatin1Char('/');
}

}  // namespace

// ---------------------------------------------------------------------------

TSortedZip::TSortedZip(TDuplicates duplicates, TZipSortMode mode, bool ownsItems) : TSortedObjectList(duplicates), FSortMode(mode)
{
    // Ownership decides who frees the entries: FFiles is made with true, the sorted view over it
    // with false, so that each entry is freed once.
    SetOwnsItems(ownsItems);
}

// Orders two entries by the list's sort mode. Names rise from A to Z, while dates, sizes and rates
// run from high to low. The ByNone order, disk first and then offset, is the order in which
// entries lie in the archive. Its result 0 marks two entries at the same place, which a dupError
// list refuses with EListError; ReadDirectory relies on that.
int TSortedZip::Compare(const void* key1, const void* key2) const
{
    const auto* i = static_cast<const TZipHeaderInfo*>(key1);
    const auto* k = static_cast<const TZipHeaderInfo*>(key2);
    switch (FSortMode) {
    case TZipSortMode::ByName: return CompareNames(i->FullName(), k->FullName());
    case TZipSortMode::ByFileName: return CompareNames(i->FileName(), k->FileName());
    case TZipSortMode::ByDirectoryName: return CompareNames(i->Directory(), k->Directory());
    case TZipSortMode::ByDate:
        return SortDate(*k) > SortDate(*i) ? 1 : -1;
    case TZipSortMode::ByCompressedSize: return k->GetCompressedSize() > i->GetCompressedSize() ? 1 : -1;
    case TZipSortMode::ByUnCompressedSize: return k->GetUncompressedSize() > i->GetUncompressedSize() ? 1 : -1;
    case TZipSortMode::ByRate: return Rate(*k) - Rate(*i);
    case TZipSortMode::ByNone:
    default: {
        // Both disk numbers are widened to signed 64 bits before subtracting, so that the
        // difference can go below zero: disks 0 and 2 give -2, and the first entry sorts before
        // the second.
        const int64_t d = static_cast<int64_t>(i->GetDiskStart()) - static_cast<int64_t>(k->GetDiskStart());
        if (d != 0)
            return d < 0 ? -1 : 1;
        // Offsets are compared instead of subtracted, because a difference of two 64-bit offsets
        // need not fit the int result.
        const uint64_t a = i->GetRelativeOffset();
        const uint64_t b = k->GetRelativeOffset();
        return a < b ? -1 : (a > b ? 1 : 0);
    }
    }
}

// ---------------------------------------------------------------------------

TArcUnZip::TArcUnZip() : FCurrent(std::make_unique<TZipHeaderInfo>()), FEndCentral(std::make_unique<TEndCentral>())
{
    FCurrent->OEMConvert = FOEMConvert;
}

TArcUnZip::~TArcUnZip()
{
    // An exception that left a destructor would end the program, so one raised while clearing is
    // dropped here.
    try {
        ClearZip();
    } catch (...) {
    }
}

// Copies settings and event handlers. The entry list and the open archive stay with s: SetZipName
// drops this object's own directory when the name differs, and the next ReadZip reads it from the
// file.
void TArcUnZip::Assign(const TArcUnZip& s)
{
    if (&s == this)
        return;
    SetZipName(s.FZipName);
    FDestDir = s.FDestDir;
    FRootDir = s.FRootDir;
    FSortMode = s.FSortMode;
    FRecreateDirs = s.FRecreateDirs;
    FOverwriteMode = s.FOverwriteMode;
    FFilesList = s.FFilesList;
    FRelativePathList = s.FRelativePathList;
    FDoAll = s.FDoAll;
    FIncompleteZipMode = s.FIncompleteZipMode;
    FKeepZipOpen = s.FKeepZipOpen;
    FDoProcessMessages = s.FDoProcessMessages;
    FRetainAttributes = s.FRetainAttributes;
    FReplaceReadOnly = s.FReplaceReadOnly;
    OnStartUnZipInfo = s.OnStartUnZipInfo;
    OnStartUnZip = s.OnStartUnZip;
    OnEndUnZip = s.OnEndUnZip;
    OnFilePercentDone = s.OnFilePercentDone;
    OnTotalPercentDone = s.OnTotalPercentDone;
    OnPromptForOverwrite = s.OnPromptForOverwrite;
    OnSkippingFile = s.OnSkippingFile;
    OnBadPassword = s.OnBadPassword;
    OnBadCRC = s.OnBadCRC;
    OnInCompleteZip = s.OnInCompleteZip;
    OnGetNextDisk = s.OnGetNextDisk;
    OnUnZipComplete = s.OnUnZipComplete;
    OnFileNameForSplitPart = s.OnFileNameForSplitPart;
}

void TArcUnZip::SetZipName(const QString& name)
{
    // File names differ by letter case on this platform, so only the same
    // text keeps the directory.
    if (name == FZipName && !name.isEmpty())
        return;
    if (name.endsWith(QLatin1Char('?')))
        throw EUserCanceled(ZipMessage(ZM_CancelZipName));  // there is no file dialog in the library
    // From here on everything derived from the previous archive is dropped: list, view, end
    // record, stream and date. The view goes before FFiles because it holds pointers to entries
    // which FFiles owns.
    FZipName = name;
    const QFileInfo fi(name);
    const QString base = fi.fileName();
    const qsizetype dot = base.lastIndexOf(QLatin1Char('.'));
    // The dot is searched in the file name alone, so dots in folder names do not count:
    // "/a.b/data.zip" gives "/a.b/data". A leading dot starts no extension, so ".zip" stays whole.
    // Names of split parts and of the ".zfc" file are built on this stem.
    FZipNameNoExt = dot > 0 ? name.left(name.size() - (base.size() - dot)) : name;
    FSortView.reset();
    FFiles.reset();
    FSorted = nullptr;
    FArchiveDate = 0;
    FDirectoryRead = false;
    FEndCentral->Clear();
    FArchive.reset();
    FRepaired = false;
}

void TArcUnZip::SetDestDir(const QString& path)
{
    if (path == QLatin1String("?"))
        throw EUserCanceled(ZipMessage(ZM_CancelDestDir));  // there is no folder dialog in the library
    FDestDir = StripTrailingBackslash(path);
}

void TArcUnZip::SetRootDir(const QString& path)
{
    if (path.isEmpty()) {
        FRootDir.clear();
    } else {
        FRootDir = path;
        // The closing slash makes the prefix match whole folder names: "docs/" is cut from
        // "docs/a/" but not from "docs2/a/".
        if (!FRootDir.endsWith(QLatin1Char('/')))
            FRootDir += QLatin1Char('/');
    }
    // The root folder replaces the whole list of prefixes, so a list set earlier is lost. With an
    // empty path the list holds one empty text, which StripRelativePath passes over.
    FRelativePathList = QStringList {FRootDir};
}

// Cuts the first matching prefix, in list order, and stops there. With "a/" listed before "a/b/",
// the path "a/b/c/" becomes "b/c/". The shortened text is left in path and also copied to result.
void TArcUnZip::StripRelativePath(QString& path, QString& result) const
{
    for (const QString& prefix : FRelativePathList) {
        if (!prefix.isEmpty() && path.startsWith(prefix)) {
            path = path.mid(prefix.size());
            break;
        }
    }
    result = path;
}

int TArcUnZip::Count() const { return FSorted ? FSorted->Count() : 0; }

// The index counts in the current sort order, so the same index can mean another entry after
// ApplySortMode. Before a directory is read Count is 0, and any index raises EListError.
const TZipHeaderInfo& TArcUnZip::Entry(int index) const
{
    if (index < 0 || index >= Count())
        throw kpzip::EListError(FormatIndexMessage(index));
    return *FSorted->Entry(index);
}

QString TArcUnZip::EntryFileName(int index) const { return Entry(index).FileName(); }

QDateTime TArcUnZip::EntryDateTime(int index) const
{
    const uint32_t date = Entry(index).last_mod_file_date_time;
    // A stored date that names no real day cannot be converted; the present time is returned in
    // its place.
    if (!DosDateTimeConvertible(date))
        return QDateTime::currentDateTime();
    return QDateTime::fromSecsSinceEpoch(DosDateTimeToUnix(date));
}

QByteArray TArcUnZip::GetFileComment(int index)
{
    // Called for its range check alone: it raises EListError before the list is touched with a bad
    // index.
    Entry(index);
    return FSorted->Entry(index)->Comment();
}

void TArcUnZip::SetFileComment(int index, const QByteArray& text)
{
    Entry(index);
    TZipHeaderInfo* e = FSorted->Entry(index);
    // An unchanged text leaves the archive unmarked. An empty text removes the comment instead of
    // storing an empty one, and the change is noted on the end record, not on the entry.
    if (e->Comment() != text) {
        e->SetComment(text.isEmpty() ? std::optional<QByteArray>() : std::optional<QByteArray>(text));
        FEndCentral->Modified = true;
    }
}

QByteArray TArcUnZip::GetZipComment()
{
    if (FEndCentral->HasComment() && !FEndCentral->CommentLoaded() && !FZipName.isEmpty()) {
        // Loading the stored comment is not an edit, so the Modified mark is saved here and put
        // back after SetComment.
        const bool modified = FEndCentral->Modified;
        TLFNFileStream s(FZipName, 8192, false, fmOpenRead);
        s.Seek(FEndCentral->ZipCommentPos, soFromBeginning);
        QByteArray c(FEndCentral->zip_comment_length, '\0');
        // Cut to the bytes really read, so a file that ends early gives a shorter comment and no
        // padding of zero bytes.
        c.resize(static_cast<qsizetype>(s.Read(c.data(), c.size())));
        FEndCentral->SetComment(c);
        FEndCentral->Modified = modified;
    }
    return FEndCentral->Comment();
}

void TArcUnZip::SetZipComment(const QByteArray& text)
{
    // GetZipComment loads the stored text when it has not been read yet, so the comparison is made
    // with what the archive holds and not with an empty value.
    if (GetZipComment() != text) {
        FEndCentral->SetComment(text.isEmpty() ? std::optional<QByteArray>() : std::optional<QByteArray>(text));
        FEndCentral->Modified = true;
    }
}

// Rebuilds FSorted for a mode. For ByNone the owning list serves directly; other modes get a view
// that borrows its entries. The view accepts duplicates, because two entries may share a name and
// must both stay listed. Without a list the mode is just remembered, and ReadDirectory applies it
// at its end. Indexes handed out earlier may point at other entries afterwards.
void TArcUnZip::ApplySortMode(TZipSortMode mode)
{
    FSortView.reset();
    FSorted = FFiles.get();
    if (mode != TZipSortMode::ByNone && FFiles) {
        FSortView = std::make_unique<TSortedZip>(dupAccept, mode, false);
        FSortView->SetCapacity(FFiles->Count());
        for (int i = 0; i < FFiles->Count(); ++i)
            FSortView->Add(FFiles->Entry(i));
        FSorted = FSortView.get();
    }
    FSortMode = mode;
}

// The result follows the numbering of message box buttons. Without a handler the overwrite
// question in UnZipOne, asked with flags 4, gets 6 and counts as yes; the disk request in
// DefaultGetNextDisk, asked with flags 1, gets 1 and goes on.
int TArcUnZip::HandleMessage(int id, const QString& text, const QString& caption, uint32_t flags)
{
    if (OnHandleMessage) {
        int ret = 0;
        OnHandleMessage(this, id, text, caption, flags, ret);
        return ret;
    }
    // The library shows no message box; without a handler the box's default
    // button is taken (OK, or Yes for a question).
    switch (flags & 0x0F) {
    case 3:
    case 4: return 6;
    default: return 1;
    }
}

void TArcUnZip::WaitWhilePaused()
{
    while (FPause) {
        if (!FInputHold)
            FInputHold = std::make_unique<TUserInputHold>();
        PumpPendingMessages();
        // The cancel request is looked at but not cleared here, so that CheckCancel, which called
        // this, finds it and raises the exception.
        if (FCancel)
            return;
        QThread::msleep(50);
    }
}

// Called from the long loops, so it must be cheap: messages are pumped when the reported
// percentage has changed or PumpEveryMs milliseconds have passed. With FDoProcessMessages off it
// returns at once, and neither pause nor cancel takes effect through it.
void TArcUnZip::CheckCancel()
{
    if (!FDoProcessMessages)
        return;
    const auto now = std::chrono::steady_clock::now();
    if (FReportedPercent != FPumpedPercent || now - FLastPump >= std::chrono::milliseconds(PumpEveryMs)) {
        FPumpedPercent = FReportedPercent;
        FLastPump = now;
        if (!FInputHold)
            FInputHold = std::make_unique<TUserInputHold>();
        PumpPendingMessages();
    }
    if (FPause)
        WaitWhilePaused();
    // Reading and clearing in one step lets a single request raise a single exception and leaves
    // nothing behind for the next run.
    if (FCancel.exchange(false))
        throw EUserCanceled(ZipMessage(ZM_UserAborted));
}

// Callers pass back the busy state they found. ReadZip inside UnZip therefore passes true, and the
// hold on user input lasts until the outermost operation ends.
void TArcUnZip::SetBusy(bool busy)
{
    FBusy = busy;
    if (!busy)
        FInputHold.reset();
}

void TArcUnZip::NoteProgress(int totalPercent) { FReportedPercent = totalPercent; }

// The caller owns the returned entry. The conversion flag is set before any record is read into
// it.
TZipHeaderInfo* TArcUnZip::NewHeaderInfo()
{
    auto* h = new TZipHeaderInfo();
    h->OEMConvert = FOEMConvert;
    return h;
}

// ---------------------------------------------------------------------------

void TArcUnZip::ReadZip()
{
    FCancel = false;
    const bool busy = FBusy;
    const bool reading = FReading;
    FBusy = FReading = true;
    try {
        for (int attempt = 0;; ++attempt) {
            try {
                OpenZip();
                break;
            } catch (const EIncompleteZip&) {
                FArchive.reset();
                // EIncompleteZip asks for another try, for which the archive is opened afresh. The
                // limit ends a handler that would answer izAssumeMulti again and again.
                if (!OnInCompleteZip || attempt >= 100)
                    break;
            }
        }
    } catch (...) {
        // ClearZip empties the archive name as well, so after a failed reading the name has to be
        // set again. An error raised while clearing is dropped, so that the caller gets the one
        // that ended the reading.
        try {
            ClearZip();
        } catch (...) {
        }
        SetBusy(busy);
        FReading = reading;
        throw;
    }
    CloseZip();
    SetBusy(busy);
    FReading = reading;
}

void TArcUnZip::OpenZip()
{
    // The named file is the last part of a split archive, the one with the end record, so the
    // current disk becomes the end record's own number: 2 for an archive of three parts.
    if (!FArchive) {
        FArchive = std::make_unique<TLFNFileStream>(FZipName, 8192, false, fmOpenRead | fmShareDenyWrite);
        FCurrentDisk = static_cast<int>(FEndCentral->GetThisDisk());
    }
    // A directory once read is used again until the file's modification time differs from the one
    // noted when it was read.
    if (!FDirectoryRead || FileModTime(FZipName) != FArchiveDate)
        ReadDirectory(*FArchive);
}

void TArcUnZip::CloseZip()
{
    if (!FKeepZipOpen)
        FArchive.reset();
}

// Returns to the state without archive, the name included. FSortView must go before FFiles, whose
// entries it points at, and FSorted must not outlive either of them.
void TArcUnZip::ClearZip()
{
    FArchive.reset();
    FSortView.reset();
    FFiles.reset();
    FSorted = nullptr;
    FEndCentral->Clear();
    FRepaired = false;
    FArchiveDate = 0;
    FDirectoryRead = false;
    FNumDisks = 1;
    SetMultiMode(mmNone);
    FZipName.clear();
}

int64_t TArcUnZip::ArchiveSize() { return FArchive ? FArchive->GetSize() : 0; }

// ---------------------------------------------------------------------------
// Reading the directory

void TArcUnZip::ReadDirectory(TStream&)
{
    // Puts FReading back on every way out of the method, exceptions included.
    struct TRestore {
        bool& Flag;
        bool Old;
        ~TRestore() { Flag = Old; }
    } restoreReading {FReading, FReading};
    FReading = true;
    // Taken before the first byte is read, so that a change made to the archive during the reading
    // shows up as a different date at the next OpenZip.
    FArchiveDate = FileModTime(FZipName);
    FSortView.reset();
    FFiles.reset();
    FSorted = nullptr;
    FDirectoryRead = false;
    FRepaired = false;
    FEndCentral->Clear();

    // An end record whose disk numbers no archive has is not taken.
    const auto takenEnd = [this] {
        return FEndCentral->GetThisDisk() <= MaxDiskNumber &&
               FEndCentral->GetStartCentralDisk() <= FEndCentral->GetThisDisk();
    };
    bool found = FEndCentral->ReadEndRecords(*FArchive) && takenEnd();
    std::unique_ptr<TLFNFileStream> config;
    if (!found) {
        // When the archive has no usable end record, a file beside it may hold the directory: for
        // "data.zip" that is "data.zfc". Its central records are read from its first byte,
        // whatever offset the end record gives.
        const QString cfgName = FZipNameNoExt + QStringLiteral(".zfc");
        if (QFileInfo::exists(cfgName)) {
            config = std::make_unique<TLFNFileStream>(cfgName, 8192, false, fmOpenRead);
            found = FEndCentral->ReadEndRecords(*config) && takenEnd();
            if (!found)
                config.reset();
        }
    }
    const bool configMode = config != nullptr;
    TStream* s = configMode ? static_cast<TStream*>(config.get()) : FArchive.get();

    if (found) {
        // Disk numbers are at most MaxDiskNumber here: each one, and the
        // count of parts, fits an int.
        FCurrentDisk = configMode ? 0 : static_cast<int>(FEndCentral->GetThisDisk());
        // Disk numbers in the records count from 0, so an end record on disk 2 means three parts.
        FNumDisks = static_cast<int>(FEndCentral->GetThisDisk() + 1u);
        if (FEndCentral->GetThisDisk() != 0) {
            if (MultiMode() == mmNone)
                SetMultiMode(mmBlocks);  // no removable drives on this platform
        } else {
            SetMultiMode(mmNone);
        }
        if (FEndCentral->HasComment()) {
            s->Seek(FEndCentral->ZipCommentPos, soFromBeginning);
            QByteArray c(FEndCentral->zip_comment_length, '\0');
            c.resize(static_cast<qsizetype>(s->Read(c.data(), c.size())));
            FEndCentral->SetComment(c);
            FEndCentral->Modified = false;
        }
        if (FEndCentral->GetTotalEntries() > 0) {
            // The directory may begin in an earlier part than the one with the end record.
            // OpenDisk counts parts from 1, hence the added one, and it replaces FArchive, so s
            // has to be fetched again.
            if (!configMode && MultiMode() != mmNone && static_cast<int>(FEndCentral->GetStartCentralDisk()) != FCurrentDisk) {
                OpenDisk(static_cast<int>(FEndCentral->GetStartCentralDisk() + 1u));
                s = FArchive.get();
            }
            // A directory said to start past the end is not found there: the
            // reading below then rebuilds it from the local headers.
            const uint64_t central = FEndCentral->GetCentralOffset();
            const uint64_t end = static_cast<uint64_t>(std::max<int64_t>(s->Size(), 0));
            s->Seek(configMode ? 0 : static_cast<int64_t>(std::min(central, end)), soFromBeginning);
        }
    } else {
        TIncompleteZipMode mode = FIncompleteZipMode;
        if (OnInCompleteZip)
            OnInCompleteZip(this, mode);
        FIncompleteZipMode = mode;
        // The mode left by the handler decides. izAssumeNotAZip ends the reading, izAssumeMulti
        // raises the exception that ReadZip answers with another try, and other values lead to a
        // rebuild from the local headers.
        if (mode == izAssumeNotAZip)
            throw ENotAZipFile(ZipMessage(ZM_NotAZip));
        if (mode == izAssumeMulti)
            throw EIncompleteZip(ZipMessage(ZM_IncompleteZip));
        if (!RecoverFromLocalHeaders()) {
            ClearZip();
            throw EBadZipFile(ZipMessage(ZM_NotAZip));
        }
        s = FArchive.get();
    }
    // After a rebuild FFiles is filled already and must be kept. Otherwise it starts empty here,
    // owning its entries and refusing two at the same disk and offset.
    if (!FFiles) {
        FFiles = std::make_unique<TSortedZip>(dupError, TZipSortMode::ByNone, true);
        FSorted = FFiles.get();
        // Room for the entries the end record announces, as far as the file
        // holding the directory can hold their records (46 bytes at least).
        if (!FRepaired) {
            const uint64_t fit = static_cast<uint64_t>(std::max<int64_t>(0, s->Size())) / 46;
            // The announced count comes from the file and may be far too high. A directory file of
            // 1000 bytes has room for 21 records of 46 bytes, so no more than 21 places are
            // reserved.
            FFiles->SetCapacity(static_cast<int>(std::min<uint64_t>({FEndCentral->GetTotalEntries(), fit, 0x1FFFFFFE})));
        }
    }
    const bool multi = !configMode && FNumDisks > 1;
    std::function<TStream*()> nextDisk;
    if (multi)
        nextDisk = [this]() -> TStream* {
            // The directory goes on in the next part; the last part has none.
            if (FCurrentDisk + 1 >= FNumDisks)
                return nullptr;
            // FCurrentDisk counts from 0 and OpenDisk from 1, so the part after the current one is
            // FCurrentDisk + 2: from disk 0 this opens part 2.
            OpenDisk(FCurrentDisk + 2);
            return FArchive.get();
        };

    TZipHeaderInfo* previous = nullptr;
    int previousExtra = 0;
    // One round per central record. The loop starts over when a damaged directory is replaced by a
    // rebuilt one; from then on the records complete entries already listed and add none.
    for (uint64_t i = 0; i < FEndCentral->GetTotalEntries(); ++i) {
        CheckCancel();
        std::unique_ptr<TZipHeaderInfo> e(NewHeaderInfo());
        const auto& next = (!FRepaired && multi) ? nextDisk : std::function<TStream*()>();
        bool ok = e->ReadCentralRecord(s, next);
        if (!ok && previous && previousExtra > 0) {
            // A writer that declared an extra field without writing it.
            previous->Cextra_field_length = 0;
            s->Seek(-previousExtra, soFromCurrent);
            ok = e->ReadCentralRecord(s, next);
        }
        previous = nullptr;
        previousExtra = 0;
        if (!ok) {
            // After a rebuild the entries from the local headers are enough, so an unreadable
            // central record just ends the loop.
            if (FRepaired)
                break;
            // A rebuild works on a single file, so a split archive with a damaged directory is
            // given up.
            if (multi || !RecoverFromLocalHeaders()) {
                ClearZip();
                throw EBadZipFile(ZipMessage(ZM_NotAZip));
            }
            s = FArchive.get();
            // The loop's ++i wraps this to 0, so reading starts again, now with the entry count
            // that the rebuild has put into the end record.
            i = static_cast<uint64_t>(-1);
            continue;
        }
        // The comment lies behind the extra field. With an extra field of 9 bytes and a comment of
        // 5, the comment is read 9 bytes on, the position is put back, and the seek at the end of
        // the round passes over all 14 bytes, comment or not.
        const int64_t skip = e->Cextra_field_length + e->file_comment_length;
        if (e->HasComment()) {
            const int64_t back = s->Position();
            s->Seek(e->Cextra_field_length, soFromCurrent);
            QByteArray c(e->file_comment_length, '\0');
            c.resize(static_cast<qsizetype>(s->Read(c.data(), c.size())));
            e->SetComment(c);
            s->Seek(back, soFromBeginning);
        }
        if (FRepaired) {
            int index = 0;
            // The central record is matched to a scanned entry by disk and offset. The listed
            // entry takes over its fields but keeps the offset found by the scan; a record without
            // a match is passed over.
            if (FFiles->Find(e.get(), index)) {
                TZipHeaderInfo* listed = FFiles->Entry(index);
                const uint64_t offset = listed->GetRelativeOffset();
                listed->Assign(*e);
                listed->SetRelativeOffset(offset);
                previous = listed;
            }
        } else {
            try {
                // Ownership passes to the list only when Add succeeds, so release comes after it.
                // Add raises EListError when two records name the same place; the directory is
                // then taken as damaged and rebuilt.
                FFiles->Add(e.get());
                previous = e.release();
            } catch (const kpzip::EListError&) {
                if (!RecoverFromLocalHeaders()) {
                    ClearZip();
                    throw EBadZipFile(ZipMessage(ZM_NotAZip));
                }
                s = FArchive.get();
                i = static_cast<uint64_t>(-1);
                continue;
            }
        }
        if (previous)
            previousExtra = previous->Cextra_field_length;
        s->Seek(skip, soFromCurrent);
    }
    FCurrentDisk = configMode ? 0 : static_cast<int>(FEndCentral->GetThisDisk());
    if (configMode || FCurrentDisk != static_cast<int>(FEndCentral->GetThisDisk()))
        FArchive.reset();
    if (multi && FArchive && FArchive.get() != s)
        FArchive.reset();
    ApplySortMode(FSortMode);
    // Set last, so that a reading ended by an exception leaves the directory marked as not read.
    FDirectoryRead = true;
}

bool TArcUnZip::RecoverFromLocalHeaders()
{
    // One rebuild per reading: FRepaired stops a second one, which would otherwise let
    // ReadDirectory start over without end.
    if (FRepaired)
        return false;
    FRepaired = true;
    FSortView.reset();
    FFiles.reset();
    FSorted = nullptr;
    if (!FArchive || FCurrentDisk != static_cast<int>(FEndCentral->GetThisDisk())) {
        FArchive = std::make_unique<TLFNFileStream>(FZipName, 8192, false, fmOpenRead);
    }
    TStream* s = FArchive.get();
    const int64_t start = FZipName.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive) ? 14000 : 0;
    s->Seek(start, soFromBeginning);
    const uint32_t sig = LOCAL_FILE_HEADER_SIGNATURE;
    uint32_t window = 0;
    int64_t pos = start;
    int64_t found = -1;
    int have = 0;
    uint8_t b = 0;
    while (s->Read(&b, 1) == 1) {
        ++pos;
        // The newest byte enters at the top and older ones move down, so four bytes in a row form
        // a little-endian number: 50 4B 03 04 gives 0x04034B50. The count in have keeps a window
        // that is not yet full from being compared.
        window = (window >> 8) | (static_cast<uint32_t>(b) << 24);
        if (have < 4)
            ++have;
        if ((pos - start) % 10240 == 0)
            CheckCancel();
        if (have == 4 && window == sig) {
            uint8_t v[2];
            if (s->Read(v, 2) != 2)
                break;
            // The second byte after the signature is the high byte of the version field. A value
            // of 10 or more means the four bytes occurred by chance in other data, so the two
            // bytes are given back and the scan goes on.
            if (v[1] < 10) {
                // pos counts the bytes consumed, signature included. A signature in bytes 100 to
                // 103 is complete at pos 104, which gives 100.
                found = pos - 4;
                break;
            }
            s->Seek(-2, soFromCurrent);
        }
    }
    if (found < 0)
        return false;
    s->Seek(found, soFromBeginning);
    FFiles = std::make_unique<TSortedZip>(dupError, TZipSortMode::ByNone, true);
    FSorted = FFiles.get();
    const int64_t size = s->Size();
    for (;;) {
        std::unique_ptr<TZipHeaderInfo> e(NewHeaderInfo());
        if (!e->ReadLocalHeader(*s))
            break;
        CheckCancel();
        // The entry's extra field, data and descriptor must lie inside the
        // archive; an entry that runs past its end is the last one.
        const int64_t here = s->Position();
        const uint64_t room = static_cast<uint64_t>(std::max<int64_t>(size - here, 0));
        const uint64_t data = e->GetCompressedSize();
        const uint64_t around = e->Lextra_field_length + (e->HasDataDescriptor() ? 16u : 0u);
        // Comparing in two steps avoids adding sizes taken from the file, whose sum could
        // overflow; room - data cannot wrap once data <= room holds. With an extra field of 28
        // bytes, 1000 bytes of data and a descriptor of 16, the next header is expected 1044 bytes
        // on.
        const bool inside = data <= room && around <= room - data;
        try {
            FFiles->Add(e.get());
            e.release();
        } catch (const kpzip::EListError&) {
            break;
        }
        if (!inside)
            break;
        s->Seek(here + static_cast<int64_t>(around + data), soFromBeginning);
    }
    // The end record is rewritten to describe a single-part archive with the entries found.
    // ReadDirectory's loop takes its entry count from here, and reading goes on where the scan
    // stopped.
    FEndCentral->SetThisDisk(0);
    FCurrentDisk = 0;
    FEndCentral->SetCentralOffset(static_cast<uint64_t>(s->Position()));
    FEndCentral->SetTotalEntries(static_cast<uint64_t>(FFiles->Count()));
    FNumDisks = 1;
    return true;
}

// ---------------------------------------------------------------------------
// Multi-volume reading

void TArcUnZip::GetNextDisk(int n, QString& name)
{
    if (OnGetNextDisk)
        OnGetNextDisk(this, n, name);
    else
        DefaultGetNextDisk(n, name);
}

// Asks for the disk in mmSpan mode alone. The answer 2 clears the name, which OpenDisk takes as
// cancelled; with other answers the archive's own name stays.
void TArcUnZip::DefaultGetNextDisk(int n, QString& name)
{
    if (MultiMode() != mmSpan)
        return;
    const QString text = (ZipMessage(ZM_InsertDisk) + QString::number(n) + ZipMessage(ZM_OfMultiDisk)).left(255);
    if (HandleMessage(ZM_InsertDisk, text, QString(), 1) == 2)
        name.clear();
}

void TArcUnZip::FileNameForSplitPart(QString& name, int n, TSplitPartType type)
{
    if (OnFileNameForSplitPart)
        OnFileNameForSplitPart(this, name, n, type);
    else
        DefaultFileNameForSplitPart(name, n, type);
}

// Appends the part's ending to the name without extension. For "data" and part 3, bmClassic gives
// "data.003"; otherwise it is "data.zip.z03", or "data.zip" for the last part.
void TArcUnZip::DefaultFileNameForSplitPart(QString& name, int n, TSplitPartType type) const
{
    if (FBlockMode == bmClassic)
        name += QStringLiteral(".%1").arg(n, 3, 10, QLatin1Char('0'));
    else if (type == spLast)
        name += QStringLiteral(".zip");
    else
        name += QStringLiteral(".zip.z%1").arg(n, 2, 10, QLatin1Char('0'));
}

// Opens part n, counted from 1, in place of the current one. The old stream is destroyed, so a
// pointer taken from FArchive before the call is no longer valid.
void TArcUnZip::OpenDisk(int n)
{
    FArchive.reset();
    QString name;
    if (MultiMode() == mmBlocks) {
        TSplitPartType type = n == 1 ? spFirst : spMiddle;
        if (FReading && n == FNumDisks)
            type = spLast;
        name = FZipNameNoExt;
        FileNameForSplitPart(name, n, type);
    } else {
        for (int attempt = 0;; ++attempt) {
            name = FZipName;
            GetNextDisk(n, name);
            // An empty name means the user gave up. The limit ends a handler that keeps naming a
            // file that does not exist.
            if (name.isEmpty() || attempt >= 100)
                throw EUserCanceled(QStringLiteral("User canceled loading new disk."));
            if (QFileInfo::exists(name))
                break;
        }
    }
    FArchive = std::make_unique<TLFNFileStream>(name, 8192, false, fmOpenRead | fmShareDenyNone);
    FCurrentDisk = n - 1;
}

// ---------------------------------------------------------------------------
// Extraction

// The legacy decoders' view of the extraction engine.
class TUnZipLegacyIO : public TLegacyIO {
public:
    explicit TUnZipLegacyIO(TArcUnZip& z) : FZ(z) {}
    int ReadInputByte() override { return FZ.ReadInputByte(); }
    void WriteOutput(const uint8_t* data, size_t length) override
    {
        // FlushOutput works on FOutBuf, so longer output is copied there in pieces of WorkSize:
        // 70000 bytes go out as 32768, 32768 and 4464.
        while (length > 0) {
            const size_t n = std::min<size_t>(length, WorkSize);
            std::memcpy(FZ.FOutBuf.data(), data, n);
            FZ.FlushOutput(static_cast<int>(n));
            data += n;
            length -= n;
        }
    }
    uint64_t ExpectedSize() const override { return FZ.FBytesExpected; }

private:
    TArcUnZip& FZ;
};

int TArcUnZip::UnZip()
{
    const bool busy = FBusy;
    FBusy = true;
    FCancel = false;
    // Runs on every way out. Clearing FCancel keeps a request that came too late from stopping the
    // next operation.
    struct TRestore {
        TArcUnZip* Z;
        bool Busy;
        ~TRestore()
        {
            Z->SetBusy(Busy);
            Z->FCancel = false;
        }
    } restore {this, busy};
    if (FDestDir == QLatin1String("?"))
        return 0;
    // ReadZip closes the archive again unless FKeepZipOpen is set, so OpenZip must follow to
    // provide the stream that UnZipFiles is given.
    ReadZip();
    OpenZip();
    int n = 0;
    try {
        n = UnZipFiles(*FArchive);
    } catch (...) {
        CloseZip();
        throw;
    }
    CloseZip();
    return n;
}

void TArcUnZip::Skip(TSkipReason reason, const QString& name, int index)
{
    if (OnSkippingFile) {
        bool retry = false;
        OnSkippingFile(this, reason, name, index, retry);
    }
    // Taking the entry out of the total lets the overall percentage count just the bytes that are
    // to be written: skipping 100 of 1000 bytes leaves a total of 900.
    FTotalBytes = SubtractedSize(FTotalBytes, FCurrent->GetUncompressedSize());
}

// Runs in three steps: prepare buffers and destination, mark the entries and add up their sizes,
// then extract them. The total must be complete before the first byte is written, since the
// progress percentage is based on it.
int TArcUnZip::UnZipFiles(TStream&)
{
    const bool reading = FReading;
    const bool keepOpen = FKeepZipOpen;
    const TZipSortMode sortMode = FSortMode;
    FReading = true;
    FCancel = false;
    // Keeps the archive open across the whole run, whatever the caller's setting; finish puts that
    // setting back.
    FKeepZipOpen = true;
    FFilesDone = 0;
    bool resorted = false;
    // Every way out of the run restores the reader's state the same way.
    const auto finish = [&] {
        FInBuf.clear();
        FOutBuf.clear();
        FFoldersMade.clear();
        FRunArchiveSize = -1;
        if (FInflate) {
            inflateEnd(FInflate.get());
            FInflate.reset();
        }
        // The list of files applies to one run and has to be set again for the next.
        FFilesList.clear();
        if (resorted)
            ApplySortMode(sortMode);
        // Fires after a run ended by an exception too, with the number of entries finished by
        // then.
        if (OnUnZipComplete)
            OnUnZipComplete(this, FFilesDone);
        FKeepZipOpen = keepOpen;
        FReading = reading;
    };
    try {
        FInBuf.assign(WorkSize + 1, 0);
        FOutBuf.assign(WorkSize + 1, 0);
        if (!FDestDir.isEmpty() && !DirectoryReachable(FDestDir))
            MakeDirectoryPath(FDestDir);
        // Archive order lets the parts be opened one after the other, where a sorted listing would
        // jump between them. finish brings the caller's order back.
        if (FNumDisks > 1 && FSortMode != TZipSortMode::ByNone) {
            ApplySortMode(TZipSortMode::ByNone);
            resorted = true;
        }
        FTotalBytes = 0;
        FTotalWritten = 0;
        // A line with wildcards is a mask and ignores letter case; a line
        // without names one entry, compared as the file system compares
        // names ("A.txt" is not "a.txt").
        QStringList masks;
        QSet<QString> names;
        for (QString m : FFilesList) {
            m.replace(QLatin1Char('\\'), QLatin1Char('/'));
            if (HasWildcards(m))
                masks << m.toLower();
            else
                names.insert(m);
        }
        int count = Count();
        for (int i = 0; i < Count(); ++i) {
            CheckCancel();
            TZipHeaderInfo* e = FSorted->Entry(i);
            e->Selected = FDoAll ? 1 : 0;
            // An entry without a file name is a folder. It can be picked by index, name or mask
            // when folders are to be recreated; with FDoAll it is already marked.
            if (!e->FileName().isEmpty() || FRecreateDirs) {
                if (e->SelectedByIndex) {
                    // A selection by index is used up by the run, so it does not carry over to the
                    // next one.
                    e->SelectedByIndex = 0;
                    e->Selected = 1;
                } else if (!FDoAll && names.contains(e->FullName())) {
                    e->Selected = 1;
                } else if (!FDoAll) {
                    const QString name = e->FullName().toLower();
                    for (const QString& m : masks)
                        if (IsMatch(m, name)) {
                            e->Selected = 1;
                            break;
                        }
                }
            }
            if (e->Selected)
                FTotalBytes = AddedSize(FTotalBytes, e->GetUncompressedSize());
            else
                --count;
        }
        bool stop = false;
        if (OnStartUnZipInfo)
            OnStartUnZipInfo(this, count, FTotalBytes, stop);
        if (count > 0 && !stop) {
            for (int i = 0; i < Count(); ++i) {
                if (!FDoAll && !FSorted->Entry(i)->Selected)
                    continue;
                int tries = 0;
                // UnZipOne sets FRetry when an encrypted entry failed and a new password was
                // supplied. The same entry is then extracted again from the start, at most 100
                // times in all.
                do {
                    UnZipOne(i);
                } while (FRetry && ++tries < 100);
            }
        }
    } catch (...) {
        finish();
        throw;
    }
    finish();
    return FFilesDone;
}

// The folder for the current entry, ending in a slash, or empty for the current folder. With
// destination "/out" and prefix "docs/", the stored folder "docs/a/" gives "/out/a/". The prefix
// is cut before SafeRelativeFolder runs, so the check covers the text really used. No value means
// the stored path is refused.
std::optional<QString> TArcUnZip::DestinationFolder() const
{
    const QString base = FDestDir.isEmpty() ? QString() : FDestDir + QLatin1Char('/');
    if (!FRecreateDirs || FCurrent->Directory().isEmpty())
        return base;
    QString path = FCurrent->Directory();
    QString rest;
    StripRelativePath(path, rest);
    const std::optional<QString> safe = SafeRelativeFolder(rest);
    if (!safe)
        return std::nullopt;
    return base + *safe;
}

// Returns with count bytes or raises EFatalUnzipError. If 1000 bytes are wanted and the current
// part holds 400 more, the next part is opened and 600 bytes are put behind them. Callers can
// therefore lower FBytesToRead without checking the result.
int64_t TArcUnZip::ReadArchiveData(char* buffer, int64_t count)
{
    int64_t done = FArchive->Read(buffer, count);
    while (done < count) {
        if (FNumDisks <= 1 || FCurrentDisk + 1 >= FNumDisks)
            throw EFatalUnzipError(ZipMessage(ZM_PrematureEnd));
        OpenDisk(FCurrentDisk + 2);
        done += FArchive->Read(buffer + done, count - done);
    }
    return done;
}

int TArcUnZip::FillInput()
{
    const int64_t n = std::min<int64_t>(WorkSize, FBytesToRead);
    if (n <= 0)
        return 0;
    ReadArchiveData(reinterpret_cast<char*>(FInBuf.data()), n);
    FBytesToRead -= n;
    // Compressed data is decrypted here, before decoding. Stored data does not pass through this
    // buffer and is decrypted in FlushOutput. Each byte must be decrypted once and in order,
    // because the key state moves on with it.
    if (FDecrypting && FCurrent->compression_method != 0) {
        if (OnDecrypt)
            OnDecrypt(this, FInBuf.data(), static_cast<int>(n), FPassword);
        else
            FKeys.DecryptBuffer(FInBuf.data(), static_cast<size_t>(n));
    }
    FInPtr = FInBuf.data();
    FInCount = static_cast<int>(n);
    return FInCount;
}

// Gives the legacy decoders one compressed byte at a time, or -1 when the entry's data is used up.
// Cancelling is checked once per refill, not per byte.
int TArcUnZip::ReadInputByte()
{
    if (FInCount == 0) {
        if (FBytesToRead <= 0)
            return -1;
        CheckCancel();
        FillInput();
    }
    --FInCount;
    return *FInPtr++;
}

void TArcUnZip::FlushOutput(int n)
{
    if (n <= 0)
        return;
    if (FDecrypting && FCurrent->compression_method == 0)
        FKeys.DecryptBuffer(FOutBuf.data(), static_cast<size_t>(n));
    // Tested before writing, so the target does not grow past the size the directory gives. With
    // 900 of 1000 bytes written, a block of 200 raises the exception and none of it is written. It
    // also makes sure that FBytesExpected is above 0 for the percentage below.
    if (FEntryWritten + static_cast<uint64_t>(n) > FBytesExpected)
        throw EBiggerThanUncompressed(ZipMessage(ZM_BiggerThanUncompressed));
    if (FTarget->Write(FOutBuf.data(), n) != n)
        throw ECantWriteUCF(ZipMessage(ZM_CantWriteUCF));
    // The CRC runs over the decrypted and decoded bytes; UnZipOne compares it with the stored one
    // at the end.
    FCrc = static_cast<uint32_t>(crc32(FCrc, FOutBuf.data(), static_cast<uInt>(n)));
    FEntryWritten += static_cast<uint64_t>(n);
    FTotalWritten += n;
    if (OnFilePercentDone)
        OnFilePercentDone(this, Percent(static_cast<int64_t>(FEntryWritten), static_cast<int64_t>(FBytesExpected)));
    const int total = Percent(FTotalWritten, FTotalBytes);
    NoteProgress(total);
    if (OnTotalPercentDone)
        OnTotalPercentDone(this, total);
}

void TArcUnZip::ExtractStored()
{
    while (FBytesToRead > 0) {
        CheckCancel();
        const int64_t n = std::min<int64_t>(WorkSize, FBytesToRead);
        FBytesToRead -= n;
        // Read straight into FOutBuf, since there is nothing to decode; FlushOutput decrypts it
        // there if needed.
        ReadArchiveData(reinterpret_cast<char*>(FOutBuf.data()), n);
        FlushOutput(static_cast<int>(n));
    }
}

void TArcUnZip::InflateEntry()
{
    // One inflate state serves every entry of the run.
    if (!FInflate) {
        auto state = std::make_unique<z_stream>();
        // Negative window bits tell zlib to expect raw deflate data without its own header and
        // checksum, as zip entries store it; 15 stands for the largest window, 32 KB.
        if (inflateInit2(state.get(), -15) < 0)
            throw EZCompressionError(QStringLiteral("error"));
        FInflate = std::move(state);
    } else if (inflateReset(FInflate.get()) < 0) {
        throw EZCompressionError(QStringLiteral("error"));
    }
    z_stream& zs = *FInflate;
    zs.next_out = FOutBuf.data();
    zs.avail_out = WorkSize;
    const int first = FillInput();
    zs.next_in = FInBuf.data();
    zs.avail_in = static_cast<uInt>(first);
    // zlib takes the bytes straight from FInBuf, so the count that ReadInputByte uses is cleared
    // after each refill.
    FInCount = 0;
    int r = Z_OK;
    do {
        if (zs.avail_in == 0) {
            CheckCancel();
            const int n = FillInput();
            FInCount = 0;
            zs.next_in = FInBuf.data();
            zs.avail_in = static_cast<uInt>(n);
        }
        r = inflate(&zs, Z_NO_FLUSH);
        // When the compressed data runs out before the stream's end, inflate can make no progress
        // and returns Z_BUF_ERROR, a negative value, so a cut-off entry ends here instead of
        // looping. Z_NEED_DICT is positive and needs a test of its own.
        if (r < 0 || r == Z_NEED_DICT)
            throw EZCompressionError(QStringLiteral("error"));
        // A partly filled buffer is left alone and inflate goes on behind it; output is written
        // when the buffer is full or the stream has ended.
        if (zs.avail_out == 0 || r == Z_STREAM_END) {
            FlushOutput(static_cast<int>(WorkSize - zs.avail_out));
            zs.next_out = FOutBuf.data();
            zs.avail_out = WorkSize;
        }
    } while (r != Z_STREAM_END);
}

// Decrypts the 12 bytes in front of the data and compares the last one with a known byte. On
// success FKeys stands exactly where the entry's data begins. About one wrong password in 256
// passes, so the CRC check at the end still matters. An entry with fewer than 12 bytes fails like
// one with a wrong password.
bool TArcUnZip::CheckEncryptionHeader()
{
    if (FBytesToRead < 12)
        return false;
    uint8_t h[12];
    ReadArchiveData(reinterpret_cast<char*>(h), 12);
    FBytesToRead -= 12;
    FKeys.InitKeys(StringToAnsi(FPassword));
    FKeys.DecryptBuffer(h, 12);
    // With a data descriptor the CRC is not known when the header is written, so the high byte of
    // the time is used: 0x5A217C35 gives 0x7C. Otherwise it is the top byte of the CRC: 0xA1B2C3D4
    // gives 0xA1.
    const uint8_t check = FCurrent->HasDataDescriptor() ? static_cast<uint8_t>((FCurrent->last_mod_file_date_time >> 8) & 0xFF)
                                                        : static_cast<uint8_t>(FCurrent->crc32 >> 24);
    return h[11] == check;
}

// Extracts one entry, working on a copy in FCurrent. Trouble with a single entry, such as a
// refused path, a wrong password or a bad CRC, is reported and the run goes on; damage to the
// archive raises an exception that ends it.
void TArcUnZip::UnZipOne(int index)
{
    FRetry = false;
    FCurrent->Assign(*FSorted->Entry(index));
    int64_t dataStart = 0;
    if (!FCurrent->FileName().isEmpty()) {
        // A part past the last is none of this archive's.
        const uint32_t disk = FCurrent->GetDiskStart();
        if (FNumDisks > 1 && disk >= static_cast<uint32_t>(FNumDisks))
            throw EBadZipFile(ZipMessage(ZM_NotAZip));
        if (FNumDisks > 1 && static_cast<int>(disk) != FCurrentDisk)
            OpenDisk(static_cast<int>(disk + 1u));
        if (!FArchive)
            OpenZip();
        const int64_t offset = static_cast<int64_t>(FCurrent->GetRelativeOffset());
        // A single-part archive keeps its size for the run.
        if (FRunArchiveSize < 0 || FNumDisks > 1)
            FRunArchiveSize = FArchive->GetSize();
        const int64_t size = FRunArchiveSize;
        uint8_t h[30];
        // Written as size - 30 so that no sum with an offset from the file can overflow. An offset
        // too large for the signed type turns negative and is caught as well.
        if (offset < 0 || size < 30 || offset > size - 30)
            throw EFatalUnzipError(ZipMessage(ZM_PrematureEnd));
        FArchive->Seek(offset, soFromBeginning);
        if (FArchive->Read(h, 30) != 30 || GetLE32(h) != LOCAL_FILE_HEADER_SIGNATURE)
            throw EBadZipFile(ZipMessage(ZM_NotAZip));
        // The name and extra field lengths are taken from the local header, as its extra field may
        // differ from the central one. With offset 1000, a name of 8 bytes and an extra field of
        // 28, the data starts at 1066.
        dataStart = offset + 30 + GetLE16(h + 26) + GetLE16(h + 28);
        // The data must lie inside the archive (a single-part one can be checked).
        if (FNumDisks <= 1 && (dataStart > size || static_cast<uint64_t>(size - dataStart) < FCurrent->GetCompressedSize()))
            throw EFatalUnzipError(ZipMessage(ZM_PrematureEnd));
    }
    const std::optional<QString> folder = DestinationFolder();
    const QString name = FCurrent->FileName();
    const bool unsafeName = name == QLatin1String(".") || name == QLatin1String("..");
    if (!folder || unsafeName) {
        // A stored path that would leave the destination folder.
        Skip(srCreateError, FCurrent->FullName(), index);
        return;
    }
    // A folder entry has no data. It counts as done even when folders are not recreated.
    if (name.isEmpty()) {
        if (FRecreateDirs && !folder->isEmpty() && !DirectoryReachable(*folder))
            MakeDirectoryPath(*folder);
        ++FFilesDone;
        return;
    }
    QString target = *folder + name;
    bool skip = false;
    if (OnStartUnZip)
        OnStartUnZip(this, index, target, skip);
    if (skip)
        return;
    const qsizetype slash = target.lastIndexOf(QLatin1Char('/'));
    // "/out/a/b.txt" gives "/out/a", "/b.txt" gives "/", and a bare "b.txt" gives ".", the current
    // folder.
    const QString targetFolder = slash > 0 ? target.left(slash) : slash == 0 ? QStringLiteral("/") : QStringLiteral(".");
    // Folders already handled in this run are remembered, so many files in one folder cost one
    // look at the disk.
    if (!FFoldersMade.contains(targetFolder)) {
        if (!DirectoryReachable(targetFolder))
            MakeDirectoryPath(targetFolder);
        FFoldersMade.insert(targetFolder);
    }

    FBytesToRead = static_cast<int64_t>(FCurrent->GetCompressedSize());
    FDecrypting = false;
    if (FCurrent->IsEncrypted()) {
        for (int attempt = 0;; ++attempt) {
            // Each try starts over at the header and restores the byte count, because
            // CheckEncryptionHeader has consumed 12 bytes of both. A handler that leaves the
            // password unchanged gives up on the entry.
            FArchive->Seek(dataStart, soFromBeginning);
            FBytesToRead = static_cast<int64_t>(FCurrent->GetCompressedSize());
            if (CheckEncryptionHeader())
                break;
            QString password = FPassword;
            if (OnBadPassword && attempt < 100)
                OnBadPassword(this, index, password);
            if (!OnBadPassword || password == FPassword || attempt >= 100) {
                Skip(srBadPassword, target, index);
                return;
            }
            FPassword = password;
        }
        FDecrypting = true;
    }

    if (FOverwriteMode != TUZOverwriteMode::Always && QFileInfo::exists(target)) {
        bool overwrite = false;
        // Packed DOS dates grow with time, so they can be compared as plain numbers. Equal dates
        // count as neither newer nor older, and the existing file stays.
        const uint32_t fileDate = RepairDosDateTime(FileDosDateTime(target));
        const uint32_t entryDate = RepairDosDateTime(FCurrent->last_mod_file_date_time);
        switch (FOverwriteMode) {
        case TUZOverwriteMode::Prompt:
            if (OnPromptForOverwrite) {
                OnPromptForOverwrite(this, overwrite, index, target);
            } else {
                const QString text = (ZipMessage(ZM_ReplaceFile) + name + QLatin1Char('?')).left(300);
                overwrite = HandleMessage(ZM_ReplaceFile, text, ZipMessage(ZM_FileExists), 4) == 6;
            }
            break;
        case TUZOverwriteMode::ifNewer: overwrite = entryDate > fileDate; break;
        case TUZOverwriteMode::ifOlder: overwrite = entryDate < fileDate; break;
        default: break;
        }
        if (!overwrite) {
            Skip(srNoOverwrite, target, index);
            return;
        }
    }

    // The entry is written into a new file: the target itself when nothing
    // is there yet, otherwise a file beside it, which takes the target's
    // place only when the entry came out whole and correct. The new file gets
    // the ordinary mode under the user's umask; a failed entry's file goes.
    QString temp = target;
    std::unique_ptr<TLFNFileStream> out;
    bool replacing = false;
    try {
        std::unique_ptr<TFileStream> file = CreateNewFile(target);
        if (!file) {
            replacing = true;
            // Made in the target's own folder, so that the later rename stays on one file system.
            file = CreateUniqueFile(targetFolder, temp);
        }
        out = std::make_unique<TLFNFileStream>(std::move(file), 8192, FFlushFilesOnClose);
    } catch (const kpzip::Exception&) {
        Skip(srCreateError, target, index);
        return;
    }
    // FlushOutput writes through this plain pointer. It does not own the file and is set back to
    // nullptr before out is closed on every path.
    FTarget = out.get();
    FInCount = 0;
    FInPtr = FInBuf.data();
    FCrc = 0;
    FEntryWritten = 0;
    FBytesExpected = FCurrent->GetUncompressedSize();
    bool failed = false;
    try {
        // The 12 header bytes were consumed by the password check: FBytesToRead is already lower
        // by 12 and the keys have moved past them, so reading must start behind them.
        FArchive->Seek(dataStart + (FDecrypting ? 12 : 0), soFromBeginning);
        TUnZipLegacyIO io(*this);
        switch (FCurrent->compression_method) {
        case 0: ExtractStored(); break;
        case 1: failed = !UnShrink(io); break;
        case 2:
        case 3:
        case 4:
        // Methods 2 to 5 are the four levels of the same scheme, passed on as 1 to 4.
        case 5: failed = !UnReduce(io, FCurrent->compression_method - 1); break;
        case 6: failed = !Explode(io, FCurrent->general_purpose_bit_flag); break;
        case 8: InflateEntry(); break;
        default:
            FLastError = ZipMessage(ZM_UnknownMethod);
            HandleMessage(ZM_UnknownMethod, FLastError, ZipMessage(ZM_ZipError), 0);
            failed = true;
            break;
        }
        out->FlushPending();
    } catch (const EBiggerThanUncompressed&) {
        failed = true;
    } catch (const EZCompressionError&) {
        // Data that does not inflate is, for an encrypted entry, what a wrong
        // password that passed the one-byte check gives: the entry fails as
        // its CRC check would. Otherwise the archive is damaged.
        if (!FDecrypting) {
            FTarget = nullptr;
            out.reset();
            QFile::remove(temp);
            throw;
        }
        failed = true;
    } catch (...) {
        FTarget = nullptr;
        out.reset();
        QFile::remove(temp);
        throw;
    }
    FTarget = nullptr;
    try {
        out->FlushPending();
    } catch (const kpzip::Exception&) {
        failed = true;
    }
    // The size is compared as well as the CRC, so an entry whose decoder stopped early does not
    // count as good.
    const bool good = !failed && FCrc == FCurrent->crc32 && FEntryWritten == FCurrent->GetUncompressedSize();
    if (good) {
        // Date and attributes are set through the open file, after the last write, which would
        // change the date again, and before a rename, so the file arrives at its final name
        // complete.
        const int handle = out->FileStream().Handle();
        HandleSetDate(handle, FCurrent->last_mod_file_date_time);
        // Only the read-only bit changes the mode: read-only entries stay so.
        if (FRetainAttributes && (FCurrent->external_file_attributes & faReadOnly))
            HandleSetAttr(handle, FCurrent->external_file_attributes & 0xFF);
    }
    out.reset();
    if (good) {
        // The rename comes after the file is closed and puts the new file in the old one's place.
        // If it fails, the new file is removed and the entry is reported as skipped.
        if (replacing && !RenameOnSameDrive(temp, target)) {
            QFile::remove(temp);
            Skip(srCreateError, target, index);
            return;
        }
        if (OnEndUnZip)
            OnEndUnZip(this, index, target);
        ++FFilesDone;
        return;
    }
    // Removes the failed output alone. When a file was to be replaced, temp is the separate file
    // beside it, and the old target stays as it was.
    QFile::remove(temp);
    // A wrong password can pass the one-byte check and show up just here. A changed password sets
    // FRetry, and UnZipFiles runs the entry again; an unchanged one skips it.
    if (FCurrent->IsEncrypted()) {
        QString password = FPassword;
        if (OnBadPassword) {
            OnBadPassword(this, index, password);
            if (password != FPassword) {
                FPassword = password;
                FRetry = true;
                return;
            }
        }
        Skip(srBadPassword, target, index);
    } else if (OnBadCRC) {
        // The handler gets the computed and the stored CRC. The entry is not counted in
        // FFilesDone, and the run goes on with the next one.
        OnBadCRC(this, FCrc, FCurrent->crc32, index);
    }
}
