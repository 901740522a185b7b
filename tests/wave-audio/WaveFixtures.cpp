/*
 * Builds WAV bytes in memory from small pieces, writes and reads them as files, and runs the sox
 * program to make, inspect or decode files. FmtPayload or PcmFmt gives a payload for Chunk to
 * wrap, InfoList uses Chunk for each text and again for the whole list, and Riff puts the file
 * header before the joined chunks. Field values and size overrides go in unchecked, so a test can
 * also build a malformed file. The sox functions all go through RunSox and fail where sox cannot
 * be run.
 */
#include "WaveFixtures.h"

#include "ToolProcess.h"

#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>

#include <cstring>
#include <random>

namespace wavetest {

namespace {

// Copies the value as the host holds it, so the bytes come out low byte first only on a
// little-endian host.
QByteArray LE32(std::uint32_t v)
{
    QByteArray b(4, '\0');
    std::memcpy(b.data(), &v, 4);
    return b;
}

QByteArray LE16(std::uint16_t v)
{
    QByteArray b(2, '\0');
    std::memcpy(b.data(), &v, 2);
    return b;
}

}  // namespace

QByteArray RawSamples(std::int64_t bytes, std::uint32_t seed)
{
    // The standard fixes this generator's sequence, so a seed gives the same bytes on every
    // platform.
    std::mt19937 gen(seed);
    QByteArray out(static_cast<qsizetype>(bytes), '\0');
    for (auto& c : out)
        c = static_cast<char>(gen() & 0xFF);
    return out;
}

QByteArray Chunk(const char* id, const QByteArray& payload, std::int64_t sizeOverride, bool pad)
{
    // Takes exactly four characters, so a shorter id needs its spaces, as in "fmt ".
    QByteArray out(id, 4);
    out += LE32(static_cast<std::uint32_t>(sizeOverride >= 0 ? sizeOverride : payload.size()));
    out += payload;
    // The size field leaves the pad byte out: a 3-byte payload is stored with size 3 in 12 bytes.
    if (pad && (payload.size() & 1))
        out += '\0';
    return out;
}

QByteArray FmtPayload(int tag, int channels, std::uint32_t rate, std::uint32_t avg, int blockAlign, int bits,
                      int extraBytes)
{
    QByteArray out = LE16(static_cast<std::uint16_t>(tag)) + LE16(static_cast<std::uint16_t>(channels)) + LE32(rate) +
                     LE32(avg) + LE16(static_cast<std::uint16_t>(blockAlign)) + LE16(static_cast<std::uint16_t>(bits));
    // -1 leaves the 16-byte form, 0 adds an extra-size field of 0 (18 bytes), and 22 gives 40
    // bytes.
    if (extraBytes >= 0)
        out += LE16(static_cast<std::uint16_t>(extraBytes)) + QByteArray(extraBytes, '\x11');
    return out;
}

QByteArray PcmFmt(int bits, int channels, std::uint32_t rate)
{
    // 16-bit stereo gives 2 * 16 / 8 = 4 bytes a frame, so 176400 bytes a second at 44100 Hz.
    const int align = channels * bits / 8;
    return FmtPayload(1, channels, rate, rate * static_cast<std::uint32_t>(align), align, bits);
}

QByteArray InfoList(const QList<QPair<QByteArray, QByteArray>>& texts)
{
    QByteArray payload("INFO");
    // The closing zero counts in the size: "abcd" has size 5 and then a pad byte.
    for (const auto& t : texts)
        payload += Chunk(t.first.constData(), t.second + '\0');
    return Chunk("LIST", payload);
}

QByteArray Riff(const QByteArray& chunks, std::int64_t sizeOverride)
{
    return QByteArray("RIFF") + LE32(static_cast<std::uint32_t>(sizeOverride >= 0 ? sizeOverride : chunks.size() + 4)) +
           QByteArray("WAVE") + chunks;
}

bool WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// A file that can't be opened and an empty one both give an empty result.
QByteArray ReadFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool SoxAvailable()
{
    return !QStandardPaths::findExecutable(QStringLiteral("sox")).isEmpty();
}

namespace {

bool RunSox(const QStringList& args, QByteArray* out = nullptr)
{
    TToolProcess p;
    p.start(QStringLiteral("sox"), args);
    if (!p.waitForFinished(60000))
        return false;
    if (out)
        *out = p.readAllStandardOutput();
    // The exit code means something only after a normal exit, so a crash is ruled out first.
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

}  // namespace

bool SoxMakeWave(const QString& rawPath, const QString& wavePath, int bits, int channels, std::uint32_t rate)
{
    // Raw samples carry no header, so their format is given before rawPath; sox applies options to
    // the file name that follows them.
    return RunSox({QStringLiteral("-t"), QStringLiteral("raw"), QStringLiteral("-r"), QString::number(rate),
                   QStringLiteral("-e"), bits == 8 ? QStringLiteral("unsigned") : QStringLiteral("signed"),
                   QStringLiteral("-b"), QString::number(bits), QStringLiteral("-c"), QString::number(channels),
                   rawPath, QStringLiteral("-t"), QStringLiteral("wav"), wavePath});
}

bool SoxAccepts(const QString& wavePath)
{
    return RunSox({QStringLiteral("--i"), wavePath});
}

QByteArray SoxRawSamples(const QString& wavePath)
{
    QByteArray out;
    // "-" sends the samples to standard output; output from a failed run is dropped rather than
    // returned in part.
    if (!RunSox({wavePath, QStringLiteral("-t"), QStringLiteral("raw"), QStringLiteral("-")}, &out))
        return QByteArray();
    return out;
}

}  // namespace wavetest
