/*
 * Gives the programs their shared helpers for subtitle times, string lists, media types, starting
 * programs, testing a connection and reading text files. They are free functions, and the only
 * state kept between calls is the pointer to the network module's probe. Renaming, running,
 * probing, clearing, reading and the version check catch all exceptions and answer false, while
 * the two time parsers throw EConvertError on bad text. Reading text goes from the size limit
 * through detecting the encoding to decoding, and the ANSI conversion builds on that.
 */
#include "UCommonFun.h"

#include "IniFile.h"
#include "ProgramFolder.h"
#include "AnsiText.h"
#include "NetworkProbe.h"
#include "ProgramModules.h"
#include "Forms.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QEventLoop>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QRandomGenerator>
#include <QtCore/QStringDecoder>
#include <QtCore/QTimer>
#include <QtCore/QUrl>
#include <QtGui/QDesktopServices>

#include <algorithm>
#include <limits>
#include <mutex>
#include <utility>

namespace {

// Two-digit (or wider) decimal text of a non-negative number.
QString TwoDigits(qint64 value)
{
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

// The number written by the digits text[pos, pos + len); EConvertError when
// one of them is not an ASCII digit.
qint64 DigitsAt(const QString& text, qsizetype pos, qsizetype len)
{
    // mid() gives a shorter or empty part when the text ends early, and an empty one is refused.
    // The digits are checked one by one because toLongLong would also accept a sign, as in "-5".
    const QString part = text.mid(pos, len);
    bool digits = !part.isEmpty();
    for (const QChar c : part)
        digits = digits && c >= u'0' && c <= u'9';
    if (!digits)
        throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(part));
    return part.toLongLong();
}

[[noreturn]] void BadTime(const QString& text)
{
    throw EConvertError(QStringLiteral("'%1' is not a valid time").arg(text));
}

// Blank as the trimming of the programs counts it: spaces and control characters.
bool IsBlank(const QString& text)
{
    for (const QChar c : text)
        if (c.unicode() > 0x20)
            return false;
    return true;
}

bool IsWebAddress(const QString& target)
{
    if (target.startsWith(QLatin1String("www."), Qt::CaseInsensitive))
        return true;
    // A plain name such as help.txt has no scheme and is left to the file branch of RunProgram,
    // while any scheme of two or more letters, mailto as well, goes to the desktop.
    const QUrl url(target, QUrl::StrictMode);
    // One-letter schemes would be drive letters, not web addresses.
    return url.isValid() && url.scheme().size() > 1;
}

}  // namespace

bool PointInRect(int x, int y, const QRect& rect)
{
    // Computed from the width because QRect::right() is one less. All four edges lie outside: with
    // left 10 and width 5, x from 11 to 14 is inside, 10 and 15 are not.
    const int right = rect.left() + rect.width();
    const int bottom = rect.top() + rect.height();
    return rect.left() < x && x < right && rect.top() < y && y < bottom;
}

void RandomizeIntArray(TIntAry& values)
{
    QRandomGenerator* random = QRandomGenerator::global();
    // Fisher-Yates shuffle: each place from the end swaps with a random one at or before it.
    // bounded() excludes its upper limit, hence the + 1, which lets a value stay where it is.
    // Arrays of no or one element are left alone.
    for (qsizetype i = values.size() - 1; i > 0; --i) {
        const auto j = static_cast<qsizetype>(random->bounded(static_cast<quint64>(i) + 1));
        std::swap(values[i], values[j]);
    }
}

QString MSecToLrcTime(qint32 ms)
{
    const qint64 t = ms < 0 ? 0 : ms;
    // 83456 ms becomes 01:23.45; the last digit is cut, not rounded. From 100 minutes on the
    // minutes take three digits, which LrcTimeToMSec still reads; a fourth, from 1000 minutes, it
    // refuses.
    return TwoDigits(t / 60000) + u':' + TwoDigits(t / 1000 % 60) + u'.' + TwoDigits(t % 1000 / 10);
}

qint32 LrcTimeToMSec(const QString& text)
{
    // mm:ss.cc or mmm:ss.cc
    const qsizetype minuteDigits = text.size() - 6;
    // The part ":ss.cc" takes 6 characters, so just texts of 8 or 9 characters pass.
    if (minuteDigits != 2 && minuteDigits != 3)
        BadTime(text);
    const qint64 minutes = DigitsAt(text, 0, minuteDigits);
    const qint64 seconds = DigitsAt(text, minuteDigits + 1, 2);
    const qint64 hundredths = DigitsAt(text, minuteDigits + 4, 2);
    // "01:23.45" gives 60000 + 23000 + 450 = 83450. The largest text that passes, 999:99.99, gives
    // 60,039,990, so the cast cannot overflow.
    return static_cast<qint32>(minutes * 60000 + seconds * 1000 + hundredths * 10);
}

QString MSecToSrtTime(qint32 ms)
{
    const qint64 t = ms < 0 ? 0 : ms;
    // 3723004 ms becomes 01:02:03,004: 3723 seconds leave 123 after the full hour, which is 2
    // minutes, and 3 seconds remain.
    return TwoDigits(t / 3600000) + u':' + TwoDigits(t / 1000 % 3600 / 60) + u':' + TwoDigits(t / 1000 % 60) + u','
           + QStringLiteral("%1").arg(t % 1000, 3, 10, QLatin1Char('0'));
}

qint32 SrtTimeToMSec(const QString& text)
{
    // hh:mm:ss,mmm or hhh:mm:ss,mmm
    const qsizetype hourDigits = text.size() - 10;
    // The part ":mm:ss,mmm" takes 10 characters, so just texts of 12 or 13 characters pass.
    if (hourDigits != 2 && hourDigits != 3)
        BadTime(text);
    const qint64 hours = DigitsAt(text, 0, hourDigits);
    const qint64 minutes = DigitsAt(text, hourDigits + 1, 2);
    const qint64 seconds = DigitsAt(text, hourDigits + 4, 2);
    const qint64 millis = DigitsAt(text, hourDigits + 7, 3);
    const qint64 total = hours * 3600000 + minutes * 60000 + seconds * 1000 + millis;
    // Three hour digits can exceed 32 bits, so the sum is made in 64 bits and checked before the
    // cast; the last time that fits is 596:31:23,647.
    if (total > std::numeric_limits<qint32>::max())
        BadTime(text);
    return static_cast<qint32>(total);
}

// Drops blank parts before a separator but keeps whatever follows the last one unless it is empty:
// "a,, ,b" gives a and b, while "a, " gives a and a single space. Parts are not trimmed, and an
// empty separator leaves the text whole.
void SplitString(const QString& text, const QString& sep, QStringList& list)
{
    list.clear();
    QString rest = text;
    if (!sep.isEmpty()) {
        for (qsizetype at = rest.indexOf(sep); at >= 0; at = rest.indexOf(sep)) {
            const QString part = rest.left(at);
            if (!IsBlank(part))
                list.append(part);
            rest.remove(0, at + sep.size());
        }
    }
    if (!rest.isEmpty())
        list.append(rest);
}

// Keeps empty parts too, so the list has one more string than there are separators: "a,,b," gives
// four, and an empty text gives one empty string. Callers that go by position need this one, not
// SplitString.
void SplitStrings(const QString& text, const QString& sep, QStringList& strings)
{
    strings.clear();
    QString rest = text;
    if (!sep.isEmpty()) {
        for (qsizetype at = rest.indexOf(sep); at >= 0; at = rest.indexOf(sep)) {
            strings.append(rest.left(at));
            rest.remove(0, at + sep.size());
        }
    }
    strings.append(rest);
}

bool ShellRenameFile(const QString& oldPath, const QString& newPath)
{
    try {
        if (oldPath.isEmpty() || newPath.isEmpty() || !QFileInfo::exists(oldPath))
            return false;
        // exists() follows links and is false for one whose target is gone, so the link itself is
        // asked about as well; such a name counts as taken.
        if (QFileInfo(newPath).exists() || QFileInfo(newPath).isSymLink())
            return false;
        return QDir().rename(oldPath, newPath);
    } catch (...) {
        return false;
    }
}

int MediaKindOfExt(const QString& ext)
{
    for (const char* audio : {".wav", ".mp3"})
        if (ext.compare(QLatin1String(audio), Qt::CaseInsensitive) == 0)
            return 1;
    for (const char* video : {".asf", ".avi", ".wmv"})
        if (ext.compare(QLatin1String(video), Qt::CaseInsensitive) == 0)
            return 2;
    return 0;
}

int MediaKindOfFile(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    // Searched in the file name alone, so a dot in a folder's name does not count. The extension
    // is passed on with its dot, as MediaKindOfExt compares it.
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot < 0 ? 0 : MediaKindOfExt(name.mid(dot));
}

QString MediaKindRefusalText()
{
    return QStringLiteral("不支持此媒体文件格式，只能载入WAV、MP3音频文件和AVI、ASF、WMV视频文件！");
}

bool RunProgram(const QString& target)
{
    try {
        const QString text = target.trimmed();
        if (text.isEmpty())
            return false;
        if (IsWebAddress(text)) {
            const QUrl url = text.startsWith(QLatin1String("www."), Qt::CaseInsensitive)
                                 ? QUrl(QStringLiteral("http://") + text)
                                 : QUrl(text);
            return QDesktopServices::openUrl(url);
        }
        // The folder and the name are joined as they are, so ProgramFolder() has to end with a
        // separator.
        const QFileInfo file(QDir::isAbsolutePath(text) ? text : ProgramFolder() + text);
        if (!file.exists())
            return false;
        // True means the program was started, not that it succeeded. Folders and files without
        // execute permission go on to the desktop's program for them.
        if (file.isFile() && file.isExecutable()) {
            QProcess process;
            process.setProgram(file.absoluteFilePath());
            process.setWorkingDirectory(ProgramFolder());
            process.setProcessEnvironment(EnvironmentForOtherPrograms());
            return process.startDetached();
        }
        return QDesktopServices::openUrl(QUrl::fromLocalFile(file.absoluteFilePath()));
    } catch (...) {
        return false;
    }
}

namespace {

// The connection test of the network module, loaded at the first call and
// kept for the life of the process; nullptr (and a warning, once) when the
// module cannot be loaded: the program is then offline.
TNetworkProbeConnectFn NetworkProbe()
{
    static std::once_flag once;
    static TNetworkProbeConnectFn probe = nullptr;
    // Threads that call at the same time wait here for the one that loads the module. A failed
    // load is remembered as well and not tried again.
    std::call_once(once, [] {
        const QString path = ProgramModulePath(QString::fromLatin1(NetworkProbeModuleFileName));
        QString error;
        void* module = OpenProgramModule(path, error);
        const auto version =
            reinterpret_cast<TNetworkProbeVersionFn>(ProgramModuleSymbol(module, NetworkProbeVersionSymbol));
        // The version is compared before the connect function is taken, because calling one with a
        // different signature through this pointer type would be undefined.
        if (version && version() == NetworkProbeInterfaceVersion)
            probe = reinterpret_cast<TNetworkProbeConnectFn>(ProgramModuleSymbol(module, NetworkProbeConnectSymbol));
        else if (module)
            error = path + QStringLiteral(": not the interface version this program needs");
        if (!probe)
            qWarning("The network module cannot be loaded: %s", qUtf8Printable(error));
    });
    return probe;
}

}  // namespace

bool IsOnline(const QString& url, int timeoutMs)
{
    try {
        QString text = url.trimmed();
        if (text.isEmpty())
            return false;
        // Without a scheme QUrl would take "example.com" for a path and report no host.
        if (!text.contains(QLatin1String("://")))
            text.prepend(QStringLiteral("http://"));
        const QUrl address(text);
        if (!address.isValid() || address.host().isEmpty())
            return false;
        // A port written in the address wins; 443 or 80 fills in when there is none.
        const int defaultPort = address.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 ? 443 : 80;
        const auto port = static_cast<quint16>(address.port(defaultPort));
        if (timeoutMs < 0)
            timeoutMs = 0;

        const TNetworkProbeConnectFn probe = NetworkProbe();
        return probe && probe(address.host(), port, timeoutMs);
    } catch (...) {
        return false;
    }
}

bool ClearFolder(const QString& folder, QStringList* notDeleted)
{
    QStringList failed;
    bool result = false;
    try {
        if (!folder.isEmpty()) {
            const QDir dir(folder);
            if (dir.exists()) {
                // Lists files, hidden ones included, but no folders: subfolders and their contents
                // stay.
                const QFileInfoList entries =
                    dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
                for (const QFileInfo& entry : entries)
                    if (!QFile::remove(entry.filePath()))
                        failed.append(entry.filePath());
            }
            // A folder that does not exist counts as cleared, since nothing failed; an empty name
            // leaves the result false.
            result = failed.isEmpty();
        }
    } catch (...) {
        result = false;
    }
    if (notDeleted)
        *notDeleted = failed;
    return result;
}

std::optional<QString> DecodeTextBytes(const QByteArray& bytes, TTextFileOrigin origin)
{
    const TTextFileEncoding encoding = DetectTextFileEncoding(bytes, origin);
    // No value means the encoding could not be told, which differs from an empty text.
    if (encoding == TTextFileEncoding::Undecided)
        return std::nullopt;
    return TextFileToString(bytes, encoding);
}

QString UndecidedEncodingText(const QString& path)
{
    return QStringLiteral("无法识别该文件的文字编码，请将它另存为 UTF-8 编码后再试！\n") + QDir::toNativeSeparators(path);
}

QString SubtitleSizeRefusal(const QString& path)
{
    // The same strict limit as in ReadTextFile: a file of exactly the maximum size is refused. An
    // empty answer means no objection, also for a missing file, whose size is 0.
    if (QFileInfo(path).size() < MaxSubtitleFileSize)
        return QString();
    return QStringLiteral("载入的字幕文件太大，字幕文件必须小于%1MB！").arg(MaxSubtitleFileSize / (1024 * 1024));
}

bool ReadTextFile(const QString& path, QString& text, TTextFileOrigin origin, bool* undecided)
{
    text.clear();
    if (undecided)
        *undecided = false;
    try {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly) || file.size() >= MaxSubtitleFileSize)
            return false;
        // What the file holds, in one piece when its size is known; a file
        // that grows meanwhile (or a device without a size) is read on in
        // pieces up to the limit and no further.
        QByteArray bytes;
        while (bytes.size() < MaxSubtitleFileSize) {
            // Asks one byte past the known end and at least 64 KiB. A 200,000-byte file is asked
            // for 200,001 bytes and gives 200,000; the next read gives nothing and ends the loop.
            const qint64 known = std::max<qint64>(file.size() - bytes.size(), 0) + 1;
            const QByteArray part = file.read(std::min(MaxSubtitleFileSize - bytes.size(), std::max<qint64>(known, 64 * 1024)));
            if (part.isEmpty())
                break;
            bytes += part;
        }
        // An empty read means the end or an error, so the error state decides. Reaching the limit
        // means there may be more, and the text is refused rather than cut.
        if (file.error() != QFileDevice::NoError || bytes.size() >= MaxSubtitleFileSize)
            return false;
        std::optional<QString> decoded = DecodeTextBytes(bytes, origin);
        if (!decoded) {
            // Set for this failure alone, so a caller can tell an unknown encoding from an
            // unreadable or oversized file.
            if (undecided)
                *undecided = true;
            return false;
        }
        text = std::move(*decoded);
        return true;
    } catch (...) {
        text.clear();
        return false;
    }
}

bool ConvertTextFileToAnsi(const QString& path, QByteArray& ansiText)
{
    ansiText.clear();
    QString text;
    if (!ReadTextFile(path, text))
        return false;
    ansiText = StringToAnsi(text);
    return true;
}

bool HasNewVersion()
{
    try {
        const TIniFile ini(ProgramFolder() + QLatin1String(UpdateIniName));
        const QString section = QLatin1String(UpdateIniSection);
        const QString version = ini.ReadString(section, QLatin1String(UpdateKeyVersion), QString());
        const QString remoteVersion = ini.ReadString(section, QLatin1String(UpdateKeyRemoteVersion), QString());
        // Tests for a difference, not for a higher number, so an older remote version also counts
        // as new. When both keys are missing, both get the same default and the answer is false.
        return version != remoteVersion;
    } catch (...) {
        return false;
    }
}
