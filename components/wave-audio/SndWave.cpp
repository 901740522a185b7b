/*
 * Holds one wave, either a file or a bare format, as a record plus a play range in samples, and
 * puts it into a sound chain. Setting a file name or format installs a new record and notifies
 * observers; opening then seeks and fills byte counters, which reading runs down. The chain
 * component owns such a wave and listens to it through an observer, so a new wave renews the
 * component's format. Without an input the component plays the wave into the buffers it is handed;
 * with an input it records the passing buffers to the file. Opened must come before Started, since
 * buffers are ignored or silenced until both have happened.
 */
#include "SndWave.h"

#include "SndUtils.h"
#include "WholeFile.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QThread>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {
// The most SaveRegionToFile copies in one step.
constexpr std::int64_t MaxCopyChunk = 1 << 20;
}  // namespace

ESndWaveError ESndWaveError::FromMessage(int n, int systemError)
{
    return ESndWaveError(LoadResStr(n), systemError);
}

// ---------------------------------------------------------------- TSndWave

TSndWave::TSndWave() = default;

TSndWave::~TSndWave()
{
    ClearWave();
}

void TSndWave::Fail(int message, int systemError) const
{
    throw ESndWaveError::FromMessage(message, systemError);
}

void TSndWave::Changed()
{
    // While Assign has notifications suspended, a change is only remembered. Assign sends it once
    // at the end, so observers never see a half-copied wave.
    if (FSuspended) {
        FChangePending = true;
        return;
    }
    FChangePending = false;
    TSndObject::Changed();
    FObservable.NotifyObservers(this);
}

void TSndWave::DoProgress(std::int64_t curByte, std::int64_t numBytes, bool& cancel)
{
    if (OnProgress)
        OnProgress(this, curByte, numBytes, cancel);
}

void TSndWave::SetTimeFormat(TSndTimeFormats value)
{
    // Only the unit of values passed in and out changes. The start, end and position fields are
    // always kept in samples and need no conversion.
    FTimeFormat = value;
    RebuildRegions();
}

std::uint16_t TSndWave::BitLength() const
{
    return FInfo ? FInfo->Format()->wBitsPerSample : 0;
}

TSndMode TSndWave::Mode() const
{
    // Everything but exactly two channels counts as mono, including the state without a wave.
    return (FInfo && FInfo->Format()->nChannels == 2) ? mStereo : mMono;
}

std::uint16_t TSndWave::FormatTag() const
{
    return FInfo ? FInfo->Format()->wFormatTag : 0;
}

QString TSndWave::FormatString() const
{
    return FInfo ? FormatTagName(FInfo->Format()) : LoadResStr(6);
}

std::uint32_t TSndWave::SampleRate() const
{
    return FInfo ? FInfo->Format()->nSamplesPerSec : 11025;
}

std::int64_t TSndWave::FileSize() const
{
    return FInfo ? FInfo->FileSize : 0;
}

std::int64_t TSndWave::DataSize() const
{
    // The length is given in the current time format, so the same wave reports different numbers
    // after SetTimeFormat.
    return FInfo ? SamplesToTimeFormat(FInfo->Length) : 0;
}

void TSndWave::SetIOBufferSize(std::int32_t value)
{
    // Sizes under 8192 are raised to 8192. The new size reaches the file at once only if it has a
    // handle; otherwise OpenFile or CreateNewFile applies it later.
    FIOBufferSize = std::max<std::int32_t>(8192, value);
    if (FInfo && FInfo->Handle && SetWaveIOBuffer(FInfo, FIOBufferSize) != WIOERR_NOERROR)
        Fail(137);
}

std::int64_t TSndWave::ReadRaw(void* buffer, std::int64_t count)
{
    return ReadWaveData(FInfo, buffer, count);
}

TWaveFormatEx* TSndWave::GetPWaveFormat() const
{
    return FInfo ? FInfo->Format() : nullptr;
}

std::int64_t TSndWave::SamplesToBytes(std::int64_t samples) const
{
    return FInfo ? ::SamplesToBytes(FInfo->Format(), samples) : 0;
}

std::int64_t TSndWave::BytesToSamples(std::int64_t bytes) const
{
    return FInfo ? ::BytesToSamples(FInfo->Format(), bytes) : 0;
}

std::int64_t TSndWave::SamplesToTimeFormat(std::int64_t samples) const
{
    if (!FInfo)
        return 0;
    switch (FTimeFormat) {
    case tfMillisecond: return ::SamplesToMs(FInfo->Format(), samples);
    case tfByte: return ::SamplesToBytes(FInfo->Format(), samples);
    case tfSample: return samples;
    }
    return samples;
}

std::int64_t TSndWave::TimeFormatToSamples(std::int64_t value) const
{
    // Without a format there is nothing to convert with, so the result is 0. With one, 500 ms at
    // 8000 samples a second becomes sample 4000.
    if (!FInfo)
        return 0;
    switch (FTimeFormat) {
    case tfMillisecond: return ::MsToSamples(FInfo->Format(), value);
    case tfByte: return ::BytesToSamples(FInfo->Format(), value);
    case tfSample: return value;
    }
    return value;
}

void TSndWave::SetCutSource(const TSndCutList*)
{
    // The program never leaves sections out: the play range stays one region.
    RebuildRegions();
}

// Derives the play range from FStartPos and FEndPos, the end being exclusive. Start 1000 and end
// 1500 with 2 bytes a sample give a length of 500, StartBytes 2000 and LengthBytes 1000. It has to
// run after every change of either field, because reading and seeking look only at the regions.
void TSndWave::RebuildRegions()
{
    if (!FInfo) {
        FRegions.Clear();
        return;
    }
    TSndCutRegion region;
    region.Start = FStartPos;
    region.StartBytes = SamplesToBytes(FStartPos);
    region.Length = FEndPos - FStartPos;
    region.LengthBytes = SamplesToBytes(FEndPos - FStartPos);
    // In place when there is one already (every write of a recording comes here).
    if (FRegions.Count() == 1) {
        FRegions.Replace(0, region);
        return;
    }
    FRegions.Clear();
    FRegions.Add(region);
}

std::int64_t TSndWave::PlayLength() const
{
    std::int64_t length = 0;
    for (int i = 0; i < FRegions.Count(); ++i)
        length += FRegions.Items(i).Length;
    return length;
}

bool TSndWave::HasData() const
{
    return FInfo && FInfo->Length > 0;
}

// Frees the record and returns all state to empty without telling observers. Callers that end with
// a visible change call Changed themselves.
void TSndWave::ClearWave()
{
    if (FInfo)
        FreeWaveInfo(FInfo);
    FFileName.clear();
    FRegions.Clear();
    FStartPos = FEndPos = FPosition = 0;
    FBytesLeft = FTotalBytes = FRegionBytesLeft = 0;
    FRegionIndex = 0;
    FOpened = false;
}

void TSndWave::FreeWave()
{
    // An already empty wave sends no notification.
    if (FFileName.isEmpty() && !FInfo)
        return;
    ClearWave();
    Changed();
}

// Takes over ownership of the record; ClearWave or the destructor frees it later. The file name
// and the regions are emptied here, so a caller sets FFileName and calls RebuildRegions
// afterwards, not before.
void TSndWave::TakeRecord(PSndWaveIOInfo info)
{
    ClearWave();
    FInfo = info;
    FStartPos = info->First;
    FEndPos = info->Last;
    FPosition = info->Position;
    FBytesLeft = info->BytesLeft;
}

void TSndWave::SetFileName(const QString& value)
{
    const QString fullName = value.isEmpty() ? QString() : QFileInfo(value).absoluteFilePath();
    // Setting the same name again does nothing as long as the size on disk still equals the loaded
    // one. A file that has grown or shrunk is parsed anew.
    if (!fullName.isEmpty() && fullName == FFileName && SndFileSize(fullName) == FileSize())
        return;
    if (fullName.isEmpty()) {
        FreeWave();
        return;
    }
    const bool exists = SndFileSize(fullName) >= 0;
    PSndWaveIOInfo info = nullptr;
    // The file is parsed into a separate record first, so a file that cannot be read leaves the
    // current wave as it was.
    if (exists && ParseWaveFile(info, fullName) == WIOERR_NOERROR) {
        TakeRecord(info);
        FFileName = fullName;
        RebuildRegions();
        Changed();
        return;
    }
    // Message 133 stands for a file that is there but could not be parsed, 130 for one that is
    // absent although it must exist. If it need not exist, only the name is kept, and a recording
    // can create the file later.
    if (exists || FFileMustExist)
        Fail(exists ? 133 : 130, exists ? 0 : ENOENT);
    ClearWave();
    FFileName = fullName;
    Changed();
}

void TSndWave::SetStartPos(std::int64_t value)
{
    if (!FInfo)
        return;
    // The start is held within 0 and the current end. With a range of 0 to 1000, asking for 2000
    // gives 1000, so to move the range upwards set the end first. The read counters of an open
    // wave follow only at the next SetPosition.
    FStartPos = MinMaxProc(TimeFormatToSamples(value), std::int64_t(0), FEndPos);
    RebuildRegions();
}

void TSndWave::SetEndPos(std::int64_t value)
{
    if (!FInfo)
        return;
    const bool oneRegion = FRegions.Count() <= 1;
    FEndPos = MinMaxProc(TimeFormatToSamples(value), FStartPos, FInfo->Length);
    RebuildRegions();
    if (!FOpened)
        return;
    // An open wave being read reads on from where it is up to the new end,
    // and no further when it is past that already: a player may move the
    // end of what it hands its device while it plays.
    if (!oneRegion) {
        SetPosition(SamplesToTimeFormat(FPosition));
        return;
    }
    // The bytes already read stay counted and only the rest is recomputed. With 2 bytes a sample
    // and 600 samples read (1200 bytes), a new play length of 800 gives 1600 in total and 400
    // left; a length of 500 gives 1000 in total and, held at zero, nothing left.
    const std::int64_t read = FTotalBytes - FBytesLeft;
    FTotalBytes = SamplesToBytes(PlayLength());
    FBytesLeft = std::max<std::int64_t>(0, FTotalBytes - read);
    FRegionIndex = 0;
    FRegionBytesLeft = FBytesLeft;
}

void TSndWave::OpenFile()
{
    if (!FInfo)
        return;
    if (ReopenWaveFile(FInfo) != WIOERR_NOERROR)
        Fail(138);
    if (SetWaveIOBuffer(FInfo, FIOBufferSize) != WIOERR_NOERROR)
        Fail(137);
    RebuildRegions();
    // FOpened has to be set before SetPosition, which otherwise just stores the value and neither
    // seeks nor fills the byte counters. The regions must be current by then too.
    FOpened = true;
    SetPosition(GetPosition());
}

// The record survives, so format and length can still be asked for and the wave can be opened
// again. The position goes back to 0, so whoever wants to resume elsewhere must save it first.
void TSndWave::CloseFile()
{
    if (FInfo) {
        CloseWaveFile(FInfo);
        FEndPos = std::min(FEndPos, FInfo->Length);
    }
    FOpened = false;
    FPosition = 0;
    FBytesLeft = 0;
    FRegionBytesLeft = 0;
}

std::int64_t TSndWave::GetPosition() const
{
    if (!FInfo)
        return -1;
    return SamplesToTimeFormat(FPosition);
}

void TSndWave::SetPosition(std::int64_t value)
{
    if (!FInfo)
        return;
    PositionChanging(true);
    FPosition = TimeFormatToSamples(value);
    // On a closed wave the value is stored unchecked; OpenFile passes it through here again, where
    // it is clamped and the file is positioned.
    if (!FOpened)
        return;
    const std::int64_t playLength = PlayLength();
    const std::int64_t p = MinMaxProc(FPosition, std::int64_t(0), playLength);
    FPosition = p;
    FTotalBytes = SamplesToBytes(playLength);
    FBytesLeft = FTotalBytes - SamplesToBytes(p);
    std::int64_t sum = 0;
    int index = -1;
    for (int i = 0; i < FRegions.Count(); ++i) {
        sum += FRegions.Items(i).Length;
        // Finds the region holding p, with sum being the play length up to that region's end. A p
        // exactly on a border selects the earlier region with nothing left in it, and ReadData
        // then steps on to the next. With no regions the index stays -1 and the call fails.
        if (sum >= p) {
            index = i;
            break;
        }
    }
    if (index < 0)
        Fail(147);
    const TSndCutRegion& region = FRegions.Items(index);
    // Translates a play position to a file position. For one region with start 1000 and length
    // 500, p = 200 gives sum = 500 and file sample 1000 + 500 + 200 - 500 = 1200, with sum - p =
    // 300 samples left in the region.
    const std::int64_t fileSample = region.Start + region.Length + p - sum;
    if (SeekWaveData(FInfo, fileSample) != WIOERR_NOERROR && SeekWaveData(FInfo, fileSample) != WIOERR_NOERROR)
        Fail(147);
    FRegionBytesLeft = SamplesToBytes(sum - p);
    FRegionIndex = index;
    PositionChanging(false);
}

// Fills the buffer across region borders and returns the bytes delivered, which may be fewer than
// asked for. The result is -1 when nothing is left or an argument is unusable, and 0 when the file
// gave no more data although the range promised some.
std::int64_t TSndWave::ReadData(void* buffer, std::int64_t count)
{
    if (!FInfo || FBytesLeft <= 0 || !buffer || count <= 0)
        return -1;
    auto* out = static_cast<char*>(buffer);
    std::int64_t want = std::min(count, FBytesLeft);
    std::int64_t delivered = 0;
    while (want > 0) {
        if (FRegionBytesLeft <= 0) {
            if (FRegionIndex + 1 >= FRegions.Count()) {
                FBytesLeft = 0;
                break;
            }
            ++FRegionIndex;
            const TSndCutRegion& region = FRegions.Items(FRegionIndex);
            FRegionBytesLeft = region.LengthBytes;
            if (SeekWaveData(FInfo, region.Start) != WIOERR_NOERROR)
                break;
            continue;
        }
        const std::int64_t got = ReadRaw(out + delivered, std::min(want, FRegionBytesLeft));
        if (got < 1)
            break;
        FRegionBytesLeft -= got;
        want -= got;
        delivered += got;
    }
    if (delivered == 0) {
        // The file ended before the play range did: nothing is made up.
        FBytesLeft = 0;
        FRegionBytesLeft = 0;
        FPosition = PlayLength();
        return 0;
    }
    FBytesLeft = std::max<std::int64_t>(0, FBytesLeft - delivered);
    // The position follows from the bytes consumed so far: with 1600 in total, 400 left and 2
    // bytes a sample it is 600.
    FPosition = BytesToSamples(FTotalBytes - FBytesLeft);
    return delivered;
}

std::int64_t TSndWave::WriteData(const void* buffer, std::int64_t count)
{
    if (!FInfo)
        return -1;
    const std::int64_t written = WriteWaveData(FInfo, buffer, count);
    // The end follows the record's last sample after each write, so the play range grows with a
    // recording.
    FEndPos = FInfo->Last;
    RebuildRegions();
    return written;
}

void TSndWave::CreateFromFormat(const TWaveFormatEx* format)
{
    PSndWaveIOInfo info = nullptr;
    if (CreateWaveInfo(info, format) != WIOERR_NOERROR)
        Fail(139);
    TakeRecord(info);
    RebuildRegions();
    Changed();
}

// Name and format are checked before an existing file is deleted. The new record replaces the
// current one only once its file has been created. FOpened stays false afterwards, so SetPosition
// merely stores a value and does not seek in the file being written.
void TSndWave::CreateNewFile(const QString& fileName, const TWaveFormatEx* format)
{
    const QString fullName = fileName.isEmpty() ? QString() : QFileInfo(fileName).absoluteFilePath();
    if (!format || !ParseWaveFileName(fullName))
        Fail(139);
    if (WaveFileExists(fullName) && !DeleteWaveFile(fullName))
        Fail(139);
    PSndWaveIOInfo info = nullptr;
    if (CreateWaveInfo(info, format) != WIOERR_NOERROR)
        Fail(139);
    if (CreateWaveFile(info, fullName) != WIOERR_NOERROR) {
        FreeWaveInfo(info);
        Fail(139);
    }
    TakeRecord(info);
    FFileName = fullName;
    RebuildRegions();
    Changed();
    if (SetWaveIOBuffer(FInfo, FIOBufferSize) != WIOERR_NOERROR)
        Fail(137);
}

void TSndWave::SaveRegionToFile(const QString& fileName)
{
    if (!FInfo || fileName.isEmpty())
        Fail(134);
    const QString target = QFileInfo(fileName).absoluteFilePath();
    // On a closed wave this only stores 0, and OpenFile then seeks there. BytesLeft therefore
    // covers the whole play range.
    SetPosition(0);
    OpenFile();
    const std::int64_t total = BytesLeft();

    PSndWaveIOInfo temp = nullptr;
    QString tempName = QFileInfo(target).absolutePath() + QLatin1Char('/');
    bool tempMade = false;
    bool failed = false;
    bool cancel = false;
    std::vector<char> buffer;
    // The system's error number of the step that failed (0: none known),
    // taken right after it.
    int systemError = 0;
    const auto failedWith = [&](int error) {
        failed = true;
        systemError = error;
    };
    try {
        if (CreateWaveInfo(temp, FInfo->Format()) != WIOERR_NOERROR || CopyWaveLists(temp, FInfo) != WIOERR_NOERROR)
            failed = true;
        if (!failed) {
            errno = 0;
            tempMade = GetTempWaveName(tempName);
            if (!tempMade || CreateWaveFile(temp, tempName) != WIOERR_NOERROR)
                failedWith(errno);
        }
        if (!failed) {
            // The copy goes in whole blocks of at most about a second, and
            // never more than the region holds: the header's rate is the
            // file's word and may be anything up to 4 GiB a second.
            const TWaveFormatEx* format = FInfo->Format();
            const std::int64_t align = std::max<std::int64_t>(1, format->nBlockAlign);
            const std::int64_t second = std::min<std::int64_t>(format->nAvgBytesPerSec, MaxCopyChunk);
            // Rounds down to whole blocks but takes at least one block. With 6-byte blocks and a
            // rate above the limit, 1048576 / 6 * 6 gives 1048572; a region of 6000 bytes then
            // cuts the chunk to 6000.
            const std::int64_t chunk =
                std::min(std::max<std::int64_t>(align, second / align * align), std::max<std::int64_t>(total, 0));
            buffer.resize(static_cast<std::size_t>(chunk));
            QCoreApplication* app = QCoreApplication::instance();
            const bool guiThread = app && QThread::currentThread() == app->thread();
            std::int64_t copied = 0;
            while (copied < total) {
                const std::int64_t got = ReadData(buffer.data(), std::min(chunk, total - copied));
                if (got < 1)
                    break;
                copied += got;
                // Beyond the block itself, room for one IO buffer and 10240 bytes is asked for, so
                // a filling disk ends the copy before a write fails.
                if (!HasDiskSpace(target, got + FIOBufferSize + 10240)) {
                    failedWith(ENOSPC);
                    break;
                }
                errno = 0;
                if (WriteWaveData(temp, buffer.data(), got) < got) {
                    failedWith(errno);
                    break;
                }
                // Events are handled between blocks only on the GUI thread, so other handlers may
                // run while the copy is half done.
                if (guiThread)
                    QCoreApplication::processEvents();
                DoProgress(copied, total, cancel);
                if (cancel) {
                    failed = true;
                    break;
                }
            }
            // A source that ended early gives no complete copy.
            if (!failed && copied < total)
                failed = true;
        }
        if (!failed) {
            // The source is closed before the target is replaced, which matters when both are the
            // same file.
            CloseFile();
            // The finished copy takes the target's place in one step, once
            // it is on the disk (the system's answer checked).
            errno = 0;
            TWriteFailure written;
            if (CloseWaveFile(temp) != WIOERR_NOERROR)
                failedWith(errno);
            else if (!PutFileInPlace(tempName, target, &written))
                failedWith(written.SystemError);
            else
                tempMade = false;
        }
    } catch (...) {
        // Any exception becomes a plain failure, so that the clean-up below still closes the
        // source, frees the record and removes the temporary file.
        failed = true;
    }
    CloseFile();
    if (temp)
        FreeWaveInfo(temp);
    // The flag is cleared once the file has been moved into place, so only an unfinished copy is
    // removed.
    if (tempMade)
        QFile::remove(tempName);
    // A cancel takes precedence over a system error and reports message 141. Other failures report
    // 140, with the system's text added when an error number is known.
    if (failed && !cancel && systemError != 0)
        throw ESndWaveError(LoadResStr(140) + QStringLiteral(": ") + SystemErrorText(systemError), systemError);
    if (failed)
        Fail(cancel ? 141 : 140);
}

void TSndWave::Assign(const TSndWave* source)
{
    if (source == this)
        return;
    if (!source) {
        FreeWave();
        return;
    }
    ClearWave();
    // Copied first because SetFileName below consults it to decide whether a missing file is an
    // error.
    FFileMustExist = source->FFileMustExist;
    FSuspended = true;
    try {
        if (!source->FFileName.isEmpty())
            SetFileName(source->FFileName);
        else if (source->GetPWaveFormat())
            CreateFromFormat(source->GetPWaveFormat());
        else
            Changed();
        FTimeFormat = source->FTimeFormat;
        if (FInfo) {
            // The source's range is clamped to the length of the newly loaded record, since the
            // file may have changed after the source read it.
            FStartPos = MinMaxProc(source->FStartPos, std::int64_t(0), FInfo->Length);
            FEndPos = MinMaxProc(source->FEndPos, FStartPos, FInfo->Length);
        }
        RebuildRegions();
        FPosition = source->FPosition;
        FIOBufferSize = source->FIOBufferSize;
    } catch (...) {
        // Suspension is lifted before rethrowing, or this wave would never notify its observers
        // again. A change already noted is still delivered.
        FSuspended = false;
        if (FChangePending)
            Changed();
        throw;
    }
    FSuspended = false;
    if (FChangePending)
        Changed();
}

// ---------------------------------------------------------------- TSndCustomWaveFile

TSndCustomWaveFile::TSndCustomWaveFile(QObject* owner)
    : TSndDSPComponent(owner), FWave(std::make_unique<TSndWave>()), FObserver(std::make_unique<TSndObserver>())
{
    // Every notification from the wave, whether from a new file, a new format or a cleared wave,
    // arrives in WaveChanged.
    FObserver->OnNotify = [this](TSndObserver*, void*) { WaveChanged(); };
    FWave->AddObserver(FObserver.get());
}

TSndCustomWaveFile::~TSndCustomWaveFile()
{
    // A destructor must not let an exception out, so errors while closing are dropped. The
    // observer is detached while both it and the wave still exist.
    try {
        Closed();
    } catch (...) {
    }
    FWave->RemoveObserver(FObserver.get());
    FObserver.reset();
    FWave.reset();
}

void TSndCustomWaveFile::WaveChanged()
{
    if (OnChange)
        OnChange(this);
    try {
        // A named file that is yet to be recorded has no format. The component then keeps the one
        // it has instead of being set to null.
        if (FWave->FileMustExist() || FWave->GetPWaveFormat())
            SetPWaveFormat(FWave->GetPWaveFormat());
    } catch (...) {
        // OnChanged is sent even when the format is refused, so each OnChange that returns
        // normally has its counterpart.
        if (OnChanged)
            OnChanged(this);
        throw;
    }
    if (OnChanged)
        OnChanged(this);
}

void TSndCustomWaveFile::SetPWaveFormat(const TWaveFormatEx* format)
{
    TSndDSPComponent::SetPWaveFormat(format);
    const TWaveFormatEx* own = GetPWaveFormat();
    // Eight-bit PCM is unsigned with its zero line at 128; for other formats zero bytes are used.
    // BufferLoad fills silent buffers with this value.
    FSilenceByte = (own && own->wFormatTag == WAVE_FORMAT_PCM && own->wBitsPerSample == 8) ? 128 : 0;
}

void TSndCustomWaveFile::DoOpen()
{
    if (OnOpen)
        OnOpen(this);
}

void TSndCustomWaveFile::DoClose()
{
    if (OnClose)
        OnClose(this);
}

void TSndCustomWaveFile::Opened()
{
    TSndDSPComponent::Opened();
    // Repeated calls stop here, so an open file is not created or opened a second time.
    if (FWaveOpened)
        return;
    if (Input()) {
        SetPWaveFormat(Input()->GetPWaveFormat());
        const TWaveFormatEx* format = GetPWaveFormat();
        if (format && !FWave->FileName().isEmpty()) {
            // The disk the file lies on, asked before every write.
            FWriteFolder = QFile::encodeName(QFileInfo(FWave->FileName()).absolutePath());
            // An existing recording is kept only if overwriting is off and it holds data;
            // otherwise the file is started afresh in the input's format.
            if (FOverwriteExisting || !FWave->HasData())
                FWave->CreateNewFile(FWave->FileName(), format);
            else
                FWave->OpenFile();
            FWaveOpened = true;
        }
    } else if (FWave->HasData()) {
        FWave->OpenFile();
        // Remembered because CloseFile resets the position and playing moves it. Started returns
        // here, so each play begins at the same place.
        FSavedStartPos = FWave->GetPosition();
        FWaveOpened = true;
    }
    if (FWaveOpened && OnOpen)
        CallInMainThread([this] { DoOpen(); });
}

void TSndCustomWaveFile::Closed()
{
    if (FWaveOpened) {
        Stopped();
        // A recording that received no data gets four zero bytes, so its data part is not left
        // empty.
        if (Input() && !FWave->FileName().isEmpty() && GetPWaveFormat() && !FWave->HasData()) {
            const char zeros[4] = {0, 0, 0, 0};
            FWave->WriteData(zeros, 4);
        }
        FWave->CloseFile();
        FWaveOpened = false;
        if (OnClose)
            CallInMainThread([this] { DoClose(); });
    }
    TSndDSPComponent::Closed();
}

void TSndCustomWaveFile::Started()
{
    TSndDSPComponent::Started();
    // Only the first Started after a stop rewinds. A repeated call during a play leaves the
    // position alone.
    if (FWaveOpened && !FWaveStarted) {
        FWaveStarted = true;
        if (!Input())
            FWave->SetPosition(FSavedStartPos);
    }
}

void TSndCustomWaveFile::Stopped()
{
    if (FWaveOpened && FWaveStarted)
        FWaveStarted = false;
    TSndDSPComponent::Stopped();
}

void TSndCustomWaveFile::ChainReset()
{
    TSndDSPComponent::ChainReset();
}

void TSndCustomWaveFile::WriteBuffer(TSndWaveHdr* lpWaveHdr)
{
    if (!FWaveStarted || !FEnabled || FWave->FileName().isEmpty() || !lpWaveHdr || lpWaveHdr->dwBytesRecorded == 0)
        return;
    const std::int64_t bytes = lpWaveHdr->dwBytesRecorded;
    // When space runs out or the write fails, the component closes itself. That clears
    // FWaveStarted, so later buffers are turned away by the test above and the file keeps what was
    // written so far.
    if (!HasDiskSpaceIn(FWriteFolder, bytes + FWave->IOBufferSize() + 10240) ||
        FWave->WriteData(lpWaveHdr->lpData, bytes) < 1)
        Closed();
}

void TSndCustomWaveFile::BufferLoad(TSndWaveHdr* lpWaveHdr, bool& moreBuffers)
{
    if (!lpWaveHdr)
        return;
    if (Input()) {
        // The input has to fill the buffer before there is anything to record, hence this order.
        TSndDSPComponent::BufferLoad(lpWaveHdr, moreBuffers);
        WriteBuffer(lpWaveHdr);
        return;
    }
    if (FWave->HasData() && FWaveStarted && FEnabled) {
        // ReadData returns -1 at the end; it is raised to 0 because dwBytesRecorded is unsigned.
        // moreBuffers is only ever set to true here, so the caller must pass it in as false.
        const std::int64_t n = std::max<std::int64_t>(FWave->ReadData(lpWaveHdr->lpData, lpWaveHdr->dwBufferLength), 0);
        lpWaveHdr->dwBytesRecorded = static_cast<std::uint32_t>(n);
        if (n > 0) {
            if (FWave->BytesLeft() > 0) {
                moreBuffers = true;
            } else if (lpWaveHdr->wh_Looping) {
                if (lpWaveHdr->wh_LoopCount > 0)
                    --lpWaveHdr->wh_LoopsRemaining;
                // A wh_LoopCount of 0 loops without end. With a count of 2 and wh_LoopsRemaining
                // starting at 2, the ends of the passes leave 1, 0 and -1, so the wave rewinds
                // twice and is heard three times.
                if (!(lpWaveHdr->wh_LoopCount > 0 && lpWaveHdr->wh_LoopsRemaining < 0)) {
                    FWave->SetPosition(0);
                    if (OnLooping)
                        OnLooping(this);
                    moreBuffers = true;
                    lpWaveHdr->wh_LoopRestart = -1;
                }
            }
        }
    } else if (!FWave->HasData()) {
        lpWaveHdr->dwBytesRecorded = 0;
    } else {
        // A wave that has data but is not started, or is disabled, delivers full buffers of
        // silence and asks for more, so the chain keeps running instead of ending as if the source
        // were empty.
        std::memset(lpWaveHdr->lpData, FSilenceByte, lpWaveHdr->dwBufferLength);
        lpWaveHdr->dwBytesRecorded = lpWaveHdr->dwBufferLength;
        moreBuffers = true;
    }
}

void TSndCustomWaveFile::BufferReady(TSndWaveHdr* lpWaveHdr)
{
    if (Input())
        WriteBuffer(lpWaveHdr);
    TSndDSPComponent::BufferReady(lpWaveHdr);
}
