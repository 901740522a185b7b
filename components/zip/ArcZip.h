/*
 * Declares the writer as a layer over TArcUnZip: options, events and the working state of a run.
 * The caller sets options and handlers first, then starts the work with Zip(). Multi-volume
 * settings sit in a TMultiZipInfo, and two of them are mirrored into inherited fields, so their
 * setters write both places. Written bytes go to the stream that Output() picks, either the
 * temporary one or the archive itself. Streams, directories and buffers are owned by the object
 * through smart pointers and vectors.
 */
#pragma once

// The zip writing component: builds a new archive, or rewrites an existing
// one, from the files listed in FilesList, and writes multi-volume archives.

#include "ArcUnZip.h"
#include "KpLib.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <vector>

enum TZipAction { zaUpdate, zaReplace, zaFreshen };
enum TUpdateAction { uaReplacing, uaKeeping };

// A plain value with the settings for multi-volume archives. It owns nothing and its setters check
// no ranges, so a size is kept exactly as given.
class TMultiZipInfo {
public:
    // Uses the class's own assignment, so a field added later is copied without a change here.
    void Assign(const TMultiZipInfo& s) { *this = s; }
    int64_t BlockSize() const { return FBlockSize; }
    void SetBlockSize(int64_t v) { FBlockSize = v; }
    int64_t FirstBlockSize() const { return FFirstBlockSize; }
    void SetFirstBlockSize(int64_t v) { FFirstBlockSize = v; }
    int64_t SaveOnFirstDisk() const { return FSaveOnFirstDisk; }
    void SetSaveOnFirstDisk(int64_t v) { FSaveOnFirstDisk = v; }
    bool SaveZipInfoOnFirstDisk() const { return FSaveZipInfoOnFirstDisk; }
    void SetSaveZipInfoOnFirstDisk(bool v) { FSaveZipInfoOnFirstDisk = v; }
    TMultiMode MultiMode() const { return FMultiMode; }
    void SetMultiMode(TMultiMode m) { FMultiMode = m; }
    bool CheckDiskLabels() const { return FCheckDiskLabels; }
    void SetCheckDiskLabels(bool v) { FCheckDiskLabels = v; }
    bool WriteDiskLabels() const { return FWriteDiskLabels; }
    void SetWriteDiskLabels(bool v) { FWriteDiskLabels = v; }

private:
    int64_t FBlockSize = 1457600;
    int64_t FFirstBlockSize = 0;
    int64_t FSaveOnFirstDisk = 0;
    bool FSaveZipInfoOnFirstDisk = false;
    TMultiMode FMultiMode = mmNone;
    bool FCheckDiskLabels = true;
    bool FWriteDiskLabels = true;
};

// The unique_ptr members rule out an implicit copy of this class, so settings pass from one
// component to another through Assign.
class TArcZip : public TArcUnZip {
public:
    TArcZip();
    ~TArcZip() override;
    void Assign(const TArcZip& source);

    void SetZipName(const QString& name) override;
    bool CheckDiskLabels() const override { return FMultiZipInfo.CheckDiskLabels(); }
    // The getter reads FMultiZipInfo, while inherited code can see only the field it declares
    // itself. Both are written here so that the two views agree.
    void SetCheckDiskLabels(bool v) override
    {
        FMultiZipInfo.SetCheckDiskLabels(v);
        FCheckDiskLabels = v;
    }
    TMultiMode MultiMode() const override { return FMultiZipInfo.MultiMode(); }
    // Keeps the inherited FMultiMode equal to the mode in FMultiZipInfo, for the same reason as
    // the label setting above.
    void SetMultiMode(TMultiMode m) override
    {
        FMultiZipInfo.SetMultiMode(m);
        FMultiMode = m;
    }

    int PackLevel() const { return FPackLevel; }
    void SetPackLevel(int v) { FPackLevel = v; }
    bool Recurse() const { return FRecurse; }
    void SetRecurse(bool v) { FRecurse = v; }
    bool Dispose() const { return FDispose; }
    void SetDispose(bool v) { FDispose = v; }
    bool StorePaths() const { return FStorePaths; }
    void SetStorePaths(bool v);
    bool RelativePaths() const { return FRelativePaths; }
    void SetRelativePaths(bool v);
    bool StoreVolumes() const { return FStoreVolumes; }
    void SetStoreVolumes(bool v);
    TZipAction ZipAction() const { return FZipAction; }
    void SetZipAction(TZipAction a) { FZipAction = a; }
    // Hands out the record itself, not a copy. The mode and the label check are better changed
    // through SetMultiMode, SetCheckDiskLabels or SetMultiZipInfo, because those also update the
    // inherited fields.
    TMultiZipInfo& MultiZipInfo() { return FMultiZipInfo; }
    // Replacing the record alone would leave the inherited mode and label check at their old
    // values, so both are refreshed from the new record.
    void SetMultiZipInfo(const TMultiZipInfo& m)
    {
        FMultiZipInfo.Assign(m);
        FMultiMode = m.MultiMode();
        FCheckDiskLabels = m.CheckDiskLabels();
    }
    bool Store83Names() const { return FStore83Names; }
    void SetStore83Names(bool v) { FStore83Names = v; }
    // The folder of the temporary file of a spanned archive. (A rewrite of
    // an existing archive is written beside it: TTempBeside.)
    QString TempPath() const { return FTempPath; }
    void SetTempPath(const QString& p) { FTempPath = p; }
    bool SkipIfArchiveBitNotSet() const { return FSkipIfArchiveBitNotSet; }
    void SetSkipIfArchiveBitNotSet(bool v) { FSkipIfArchiveBitNotSet = v; }
    bool ResetArchiveBitOnZip() const { return FResetArchiveBitOnZip; }
    void SetResetArchiveBitOnZip(bool v) { FResetArchiveBitOnZip = v; }
    QStringList& ExcludeList() { return FExcludeList; }
    void SetExcludeList(const QStringList& l) { FExcludeList = l; }
    QStringList& NoCompressList() { return FNoCompressList; }
    void SetNoCompressList(const QStringList& l) { FNoCompressList = l; }
    bool AddDirEntriesOnRecurse() const { return FAddDirEntriesOnRecurse; }
    void SetAddDirEntriesOnRecurse(bool v) { FAddDirEntriesOnRecurse = v; }
    // The Include properties have no fields of their own: each one is a bit of FSearchAttr, tested
    // here and changed through SetAttrBit.
    bool IncludeHiddenFiles() const { return FSearchAttr & faHidden; }
    void SetIncludeHiddenFiles(bool v) { SetAttrBit(faHidden, v); }
    bool IncludeSysFiles() const { return FSearchAttr & faSysFile; }
    void SetIncludeSysFiles(bool v) { SetAttrBit(faSysFile, v); }
    bool IncludeReadOnlyFiles() const { return FSearchAttr & faReadOnly; }
    void SetIncludeReadOnlyFiles(bool v) { SetAttrBit(faReadOnly, v); }
    bool IncludeArchiveFiles() const { return FSearchAttr & faArchive; }
    void SetIncludeArchiveFiles(bool v) { SetAttrBit(faArchive, v); }

    // Handlers answer through their reference parameters, such as stopNow and skip; here the
    // handler can even point endCentralRecord at another record. An event without a handler is an
    // empty std::function, and calling one throws, so it must be tested first.
    std::function<void(TArcZip* sender, int numFiles, int64_t totalBytes, TEndCentral*& endCentralRecord, bool& stopNow)> OnStartZipInfo;
    std::function<void(TArcZip* sender, const QString& fName, TZipHeaderInfo& zipHeader, bool& skip)> OnStartZip;
    std::function<void(TArcZip* sender, const QString& fName, int64_t uncompressedSize, int64_t compressedSize, int64_t currentZipSize)>
        OnEndZip;
    std::function<void(TArcZip* sender, const QString& fName, bool& skip)> OnDisposeFile;
    std::function<void(TArcZip* sender, const QString& fName)> OnNoSuchFile;
    std::function<void(TArcZip* sender, int fileCount)> OnZipComplete;
    std::function<void(TArcZip* sender, TUpdateAction action, int fileIndex)> OnUpdate;
    std::function<void(TArcZip* sender, int diskNum)> OnPrepareNextDisk;
    std::function<void(TArcZip* sender, const QString& fName)> OnRecursingFile;
    std::function<void(TArcZip* sender, uint8_t* buffer, int length, const QString& password)> OnEncrypt;
    std::function<void(TArcZip* sender, const QString& fName, int64_t fileSize)> OnStartSpanCopy;

    int Zip();
    bool IsExcluded(const QString& path) const;
    bool IsNoCompress(const QString& name) const;
    QString StoredPathOf(const QString& path) const;
    QString GetTempDir() const;

protected:
    int ProcessFiles();
    void ExpandFileList();
    // file: the output already open (nullptr: outputName is created).
    void CreateNewArchive(const QString& outputName, std::unique_ptr<TFileStream> file = nullptr);
    void ProcessExistingEntries();
    void ZipFileAt(int index);
    void AddToNewDirectory(const QString& line);
    void ReplaceOldArchive();
    void DisposeFiles();
    bool ZipOneFile(const QString& path);
    int64_t StoreData();
    int64_t DeflateData(int64_t& bytesRead);
    int64_t ReadSource(uint8_t* buffer, int64_t n);
    void WriteCompressed(uint8_t* buffer, int64_t size, int64_t count);
    void CopyExistingEntry(TZipHeaderInfo& entry);
    int64_t RoomLeft();
    void NextPart();
    void CopySpanned(const QString& tempName);
    void SaveConfigFile(const QString& name);
    // Asks the virtual getter, so the answer comes from FMultiZipInfo and not from the inherited
    // field.
    bool IsMulti() const { return MultiMode() != mmNone; }
    // The run's buffer, made (DeflateBlock bytes) when first used.
    static std::vector<uint8_t>& RunBuffer(std::vector<uint8_t>& buffer);
    void FreeRunState();

private:
    // Changes one bit and keeps the others. With the mask at binary 0110, clearing 0010 gives
    // 0100, and setting it again gives 0110.
    void SetAttrBit(uint32_t bit, bool v) { FSearchAttr = v ? (FSearchAttr | bit) : (FSearchAttr & ~bit); }
    bool InArchive(const QString& storedName) const;
    // The temporary stream wins while it exists, so the writing code need not know where its bytes
    // end up. One of the two streams must be open before the call, because FOut is dereferenced
    // without a test. The result must not be kept across a change of either stream.
    TStream& Output() { return FTempStream ? *static_cast<TStream*>(FTempStream.get()) : *static_cast<TStream*>(FOut.get()); }

    int FPackLevel = 6;
    bool FRecurse = false;
    bool FDispose = false;
    bool FStorePaths = false;
    bool FRelativePaths = false;
    bool FStoreVolumes = false;
    TZipAction FZipAction = zaUpdate;
    TMultiZipInfo FMultiZipInfo;
    bool FStore83Names = false;
    QString FTempPath;
    bool FSkipIfArchiveBitNotSet = false;
    bool FResetArchiveBitOnZip = false;
    QStringList FExcludeList;
    QStringList FNoCompressList;
    bool FAddDirEntriesOnRecurse = false;
    // The one mask behind IncludeHiddenFiles, IncludeSysFiles, IncludeReadOnlyFiles and
    // IncludeArchiveFiles. A new default here changes what those getters report for a new
    // component.
    uint32_t FSearchAttr = 0x39;

    // Run state.
    std::unique_ptr<TLFNFileStream> FOut;
    QString FOutName;
    QStringList FPartNames;
    std::unique_ptr<TTempBeside> FTempBeside;  // the rewrite's temporary file, held while it is written
    std::unique_ptr<TFileStream> FInput;
    std::unique_ptr<TLFNFileStream> FTempStream;
    QString FTempName;
    std::unique_ptr<TSortedZip> FNewByName;
    std::unique_ptr<TSortedZip> FNewFiles;
    std::unique_ptr<TEndCentral> FNewEnd;
    bool FUpdating = false;
    QStringList FDisposeList;
    int FFileCount = 0;
    int64_t FRoom = 0;
    int64_t FSourceRead = 0;
    int64_t FSourceSize = 0;
    TZipKeys FWriteKeys;
    bool FEncrypting = false;
    // Buffers and the deflate state, made once per run.
    std::vector<uint8_t> FRunIn;
    std::vector<uint8_t> FRunOut;
    // The pointer frees only the structure. The memory zlib hangs on it is released by deflateEnd,
    // which has to run before this pointer is reset.
    std::unique_ptr<z_stream_s> FDeflate;
    int FDeflateLevel = -1;
};
