#include "UPiboDataPack.h"

#include "ArcUnZip.h"
#include "ArcZip.h"
#include "OffWindowThread.h"
#include "ProgramFolder.h"
#include "UPrepareAudio.h"
#include "WholeFile.h"
#include "WorkFolder.h"
#include "ZipExceptions.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <cerrno>
#include <vector>

namespace {

constexpr qint64 CopyBlock = 64 * 1024;

// A step on file failed, with the system's error (errno right after it).
bool FailedAt(TWriteFailure* failure, const QFile& file, QFileDevice::FileError kind, int systemError)
{
    if (failure)
        *failure = SystemFailure(kind, systemError, file.fileName());
    return false;
}

// Copies count bytes (all that is left when count < 0) from in to out. A
// failure, when asked for, names the file it met and the system's reason.
bool CopyBytes(QFile& in, QFile& out, qint64 count, TWriteFailure* failure = nullptr)
{
    std::vector<char> block(static_cast<std::size_t>(CopyBlock));
    while (count != 0) {
        const qint64 want = count < 0 ? CopyBlock : std::min(count, CopyBlock);
        errno = 0;
        const qint64 got = in.read(block.data(), want);
        if (got < 0)
            return FailedAt(failure, in, QFileDevice::ReadError, errno);
        if (got == 0)
            return count < 0;
        errno = 0;
        if (out.write(block.data(), got) != got)
            return FailedAt(failure, out, QFileDevice::WriteError, errno);
        if (count > 0)
            count -= got;
    }
    return true;
}

bool IsAsciiAlnum(const QString& text)
{
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (!((u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z')))
            return false;
    }
    return true;
}

struct TPackHeader {
    quint32 SubtitleSize = 0;
    QString Ext;  // without its point; may be empty
};

// Reads and checks the header of an open package: the subtitle length must
// lie below 16 MiB and inside the file, the extension be letters and digits.
bool ReadHeader(QFile& pack, TPackHeader& header)
{
    char raw[PackHeaderSize];
    if (pack.read(raw, PackHeaderSize) != PackHeaderSize)
        return false;
    const auto byte = [&](int i) { return static_cast<quint32>(static_cast<unsigned char>(raw[i])); };
    if (byte(0) != 0)
        return false;
    header.SubtitleSize = (byte(1) << 16) | (byte(2) << 8) | byte(3);
    if (static_cast<qint64>(header.SubtitleSize) > pack.size() - PackHeaderSize)
        return false;
    QString ext = QString::fromLatin1(raw + 4, 5);
    while (ext.startsWith(QLatin1Char(' ')))
        ext.remove(0, 1);
    if (!IsAsciiAlnum(ext))
        return false;
    header.Ext = ext;
    return true;
}

QString TempFolder()
{
    const QString temp = ProgramFolder() + QStringLiteral("temp/");
    QDir().mkpath(temp);
    return temp;
}

void RemoveFiles(std::initializer_list<QString> paths)
{
    for (const QString& p : paths)
        QFile::remove(p);
}

int ZipEntryCount(const QString& zipPath)
{
    TArcUnZip zip;
    zip.SetZipName(zipPath);
    zip.ReadZip();
    return zip.Count();
}

// The prefix of the private folders of temp/ that openings unpack into.
constexpr QLatin1String UnpackPrefix("unpack-");

// Reports the unpacking's progress as a step of the preparation.
void NoteUnpacking(TArcUnZip*, int)
{
    PrepareStep("unpacking");
}

// The audio package's body, unzipped into a private folder of "temp/"; the
// archive must hold exactly one entry (its name does not matter, so a
// renamed package opens).
bool UnzipBody(const QString& packPath, const TWorkFolder& work, QString& body)
{
    // Off the window's thread: a lesson of many minutes unpacks for seconds
    // on a busy disk (RunOffWindowThread: the window answers meanwhile, the
    // user's input held).
    bool unpacked = false;
    RunOffWindowThread([&] {
        unpacked = ZipEntryCount(packPath) == 1 && UnzipAll(packPath, work.FilePath(QStringLiteral("body")), NoteUnpacking);
    });
    if (!unpacked)
        return false;
    const QFileInfoList found = QDir(work.Path()).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    if (found.size() != 1 || !found.first().isFile())
        return false;
    body = found.first().absoluteFilePath();
    return true;
}

bool OpenAudioPackage(const QString& packPath, QString& playPath)
{
    const QString temp = TempFolder();
    const QString base = temp + QFileInfo(packPath).completeBaseName();
    const QString plrc = base + QStringLiteral(".plrc");
    const QString wav = base + QStringLiteral(".wav");
    const QString mp3 = base + QStringLiteral(".mp3");
    TWorkFolder::RemoveLeftOvers(temp, UnpackPrefix);
    // The opening's one stamp lies beside the subtitle and is written after
    // the WAV is complete, with the WAV's length: only a finished opening of
    // this very package is reused, never a WAV cut short. The WAV made of its
    // MP3 has no stamp of its own.
    if (CacheStampMatches(plrc, packPath, wav)) {
        playPath = wav;
        return true;
    }
    RemoveCacheStamp(plrc);
    if (!QFileInfo(packPath).isFile())
        return false;

    const TWorkFolder work(temp, UnpackPrefix);
    if (!work.IsValid())
        return false;
    QString body;
    if (!UnzipBody(packPath, work, body))
        return false;
    // A stamp of the WAV (a plain lesson's of the same name) must not vouch
    // for the WAV this opening writes.
    RemoveFiles({plrc, wav, mp3, CacheStampPath(wav)});
    QString media = base;
    bool split = false;
    RunOffWindowThread([&] { split = SplitPackFile(body, plrc, media); });
    if (!split)
        return false;
    QFile::remove(body);
    PrepareStep("split");
    // Extensions are names of a file system that ignores case: a stored "MP3"
    // or "WAV" is the MP3 or WAV, unpacked under its lower-case name.
    const QString stored = QFileInfo(media).suffix();
    QString known;
    if (stored.compare(QLatin1String("wav"), Qt::CaseInsensitive) == 0)
        known = wav;
    else if (stored.compare(QLatin1String("mp3"), Qt::CaseInsensitive) == 0)
        known = mp3;
    if (!known.isEmpty() && media != known && QFile::rename(media, known))
        media = known;
    bool ok = false;
    if (media == wav)
        ok = true;  // a WAV carries its silence already
    else if (media == mp3)
        ok = MakePlayableWav(mp3, wav);
    if (!ok) {
        RemoveFiles({plrc, wav, media, CacheStampPath(wav)});
        return false;
    }
    // Without its stamp the lesson still opens; it is only made anew next time.
    WriteCacheStamp(plrc, packPath, wav);
    playPath = wav;
    return true;
}

bool OpenVideoPackage(const QString& packPath, QString& playPath)
{
    QString ext;
    ReadPackMediaExt(packPath, ext);
    const QString temp = TempFolder();
    const QString base = temp + QFileInfo(packPath).completeBaseName();
    const QString srt = base + QStringLiteral(".srt");
    const QString psrt = base + QStringLiteral(".psrt");
    const QString mediaFile = base + ext;
    if (CacheStampMatches(mediaFile, packPath) && (QFileInfo::exists(srt) || QFileInfo::exists(psrt))) {
        playPath = mediaFile;
        return true;
    }
    RemoveCacheStamp(mediaFile);
    RemoveFiles({srt, psrt});
    QString media = base;
    bool split = false;
    RunOffWindowThread([&] { split = SplitPackFile(packPath, srt, media); });
    if (!split)
        return false;
    WriteCacheStamp(media, packPath);
    playPath = media;
    return true;
}

}  // namespace

QByteArray PackExtField(const QString& mediaPath)
{
    QByteArray ext = QFileInfo(mediaPath).suffix().toLatin1().left(5);
    return QByteArray(5 - ext.size(), ' ') + ext;
}

bool JoinPackFile(const QString& subtitlePath, const QString& mediaPath, const QString& packPath,
                  TWriteFailure* failure)
{
    QFile subtitle(subtitlePath);
    QFile media(mediaPath);
    QFile pack(packPath);
    bool ok = false;
    try {
        errno = 0;
        if (!subtitle.open(QIODevice::ReadOnly))
            FailedAt(failure, subtitle, QFileDevice::OpenError, errno);
        else if (!media.open(QIODevice::ReadOnly))
            FailedAt(failure, media, QFileDevice::OpenError, errno);
        else if (subtitle.size() >= MaxPackSubtitleSize)
            FailedAt(failure, subtitle, QFileDevice::ReadError, EFBIG);
        else if (!pack.open(QIODevice::WriteOnly | QIODevice::Truncate))
            FailedAt(failure, pack, QFileDevice::OpenError, errno);
        else {
            const quint32 n = static_cast<quint32>(subtitle.size());
            const char size[4] = {static_cast<char>(n >> 24), static_cast<char>((n >> 16) & 0xFF),
                                  static_cast<char>((n >> 8) & 0xFF), static_cast<char>(n & 0xFF)};
            if (pack.write(size, 4) != 4 || pack.write(PackExtField(mediaPath)) != 5)
                FailedAt(failure, pack, QFileDevice::WriteError, errno);
            else if (CopyBytes(subtitle, pack, n, failure) && CopyBytes(media, pack, -1, failure)) {
                errno = 0;
                ok = pack.flush() || FailedAt(failure, pack, QFileDevice::WriteError, errno);
            }
        }
    } catch (...) {
        ok = false;
    }
    const bool packOpened = pack.isOpen();
    pack.close();
    if (!ok && packOpened)
        QFile::remove(packPath);
    return ok;
}

bool ZipFile(const QString& filePath, const QString& zipPath, TWriteFailure* failure)
{
    const auto fail = [&](int systemError, const QString& text) {
        if (failure) {
            *failure = SystemFailure(QFileDevice::WriteError, systemError, zipPath);
            if (systemError == 0)
                failure->Text = text;
        }
        return false;
    };
    try {
        TArcZip zip;
        zip.SetZipName(zipPath);
        zip.SetRecreateDirs(false);
        zip.SetStorePaths(false);
        zip.FilesList() << filePath;
        // The one named file only: no file of the same name from a subfolder.
        zip.SetRecurse(false);
        return zip.Zip() == 1 || fail(0, QStringLiteral("The file was not stored"));
    } catch (const kpzip::Exception& e) {
        return fail(e.SystemError(), e.Message());
    } catch (...) {
        return fail(0, QStringLiteral("The archive cannot be written"));
    }
}

bool ZipInPlace(const QString& packPath, TWriteFailure* failure)
{
    const QString zipPath = packPath + QStringLiteral(".zip");
    QFile::remove(zipPath);
    // The archive takes the file's place in one step, once it is on the disk.
    if (!ZipFile(packPath, zipPath, failure)) {
        if (failure)
            failure->File = packPath;  // the file being zipped, not its archive's work name
        QFile::remove(zipPath);
        return false;
    }
    if (!PutFileInPlace(zipPath, packPath, failure)) {
        QFile::remove(zipPath);
        return false;
    }
    return true;
}

bool UnzipAll(const QString& zipPath, const QString& destPath, const std::function<void(TArcUnZip*, int)>& progress)
{
    try {
        TArcUnZip unzip;
        unzip.OnFilePercentDone = progress;
        unzip.SetZipName(zipPath);
        unzip.ReadZip();
        unzip.FilesList() << QStringLiteral("*.*");
        unzip.SetDoAll(false);
        unzip.SetDestDir(QFileInfo(destPath).absolutePath());
        unzip.SetRecreateDirs(false);
        unzip.SetRetainAttributes(true);
        unzip.SetOverwriteMode(TUZOverwriteMode::Always);
        return unzip.UnZip() > 0;
    } catch (...) {
        return false;
    }
}

bool SplitPackFile(const QString& packPath, const QString& subtitlePath, QString& mediaPath)
{
    QFile pack(packPath);
    QFile subtitle(subtitlePath);
    QFile media;
    bool ok = false;
    try {
        TPackHeader header;
        if (pack.open(QIODevice::ReadOnly) && ReadHeader(pack, header)) {
            if (!header.Ext.isEmpty())
                mediaPath += QLatin1Char('.') + header.Ext;
            media.setFileName(mediaPath);
            // A stored extension that names the subtitle file itself.
            const bool distinct = QFileInfo(mediaPath).absoluteFilePath() != QFileInfo(subtitlePath).absoluteFilePath();
            ok = distinct && subtitle.open(QIODevice::WriteOnly | QIODevice::Truncate) && media.open(QIODevice::WriteOnly | QIODevice::Truncate)
                 && CopyBytes(pack, subtitle, header.SubtitleSize) && CopyBytes(pack, media, -1) && subtitle.flush()
                 && media.flush();
        }
    } catch (...) {
        ok = false;
    }
    const bool subtitleOpened = subtitle.isOpen();
    const bool mediaOpened = media.isOpen();
    subtitle.close();
    media.close();
    if (!ok) {
        if (subtitleOpened)
            QFile::remove(subtitlePath);
        if (mediaOpened)
            QFile::remove(media.fileName());
    }
    return ok;
}

void ReadPackMediaExt(const QString& packPath, QString& ext)
{
    QFile pack(packPath);
    if (!pack.open(QIODevice::ReadOnly))
        throw EPackError("The package cannot be opened");
    TPackHeader header;
    if (!ReadHeader(pack, header))
        throw EPackError("The file is not a package");
    ext = header.Ext.isEmpty() ? QString() : QLatin1Char('.') + header.Ext;
}

bool OpenPackage(const QString& packPath, QString& playPath)
{
    const QString ext = QLatin1Char('.') + QFileInfo(packPath).suffix();
    try {
        if (ext == QLatin1String(".pibo"))
            return OpenAudioPackage(packPath, playPath);
        if (ext == QLatin1String(".vpibo"))
            return OpenVideoPackage(packPath, playPath);
    } catch (...) {
    }
    return false;
}
