/*
 * Builds audio test files on demand with external command-line tools, and gives the tests the
 * means to write, read and compare audio. A request by name makes the file if it isn't in a shared
 * temporary folder yet; recipes ask for their sources the same way, so a chain of files builds
 * itself from the bottom up. Tool runs go through one routine that turns a failed start, a
 * timeout, a crash or a non-zero exit code into a single flag. A recipe that fails is reported as
 * a test failure, but its path is still returned. The comparison helpers work on raw 16-bit
 * samples.
 */
#include "Mp3Fixtures.h"

#include "AudioPipeClasses.h"
#include "TestSupport.h"
#include "ToolProcess.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>

namespace Mp3Fixtures {

namespace {

QTemporaryDir& Dir()
{
    // Created on the first call and shared from then on, so a fixture made for one test is found
    // by the next one in the same process.
    static TFixtureFolder folder;
    return folder.Dir();
}

// The failure reported here is non-fatal: control returns to the recipe and the test goes on, so a
// later check on the missing file may fail as well.
void Make(const QString& program, const QStringList& args)
{
    bool ok = false;
    Run(program, args, &ok);
    if (!ok)
        ADD_FAILURE() << "making a fixture failed: " << program.toStdString() << " "
                      << args.join(' ').toStdString();
}

QString Path(const QString& name)
{
    return Dir().path() + '/' + name;
}

void Ffmpeg(QStringList args)
{
    // Prepending reverses the order: the command line ends up as -v error -y, then the recipe's
    // own arguments. These are global options and so have to stand before the inputs and the
    // output.
    args.prepend(QStringLiteral("-y"));
    args.prepend(QStringLiteral("error"));
    args.prepend(QStringLiteral("-v"));
    Make(QStringLiteral("ffmpeg"), args);
}

// The recipes: every fixture from a source made by sox or espeak-ng.
void MakeFile(const QString& name)
{
    // Sources are named through File() inside the argument lists. Those lists are evaluated before
    // Make is entered, so a source has been built by the time the tool that reads it starts.
    const QString out = Path(name);
    if (name == "speech.wav") {
        Make("espeak-ng", {"-w", out, "Good morning. This is lesson one. Listen to each sentence and write it down."});
    } else if (name == "tone_stereo.wav") {
        Make("sox", {"-n", "-r", "44100", "-c", "2", "-b", "16", out, "synth", "6", "sine", "300-900", "sine", "500",
                     "vol", "0.5"});
    } else if (name == "speech_stereo.wav") {
        // The same voice at 44100 Hz, the right channel a little quieter.
        Make("sox", {File("speech.wav"), "-r", "44100", "-c", "2", out, "remix", "1", "1v0.7"});
    } else if (name == "tone_mono22.wav") {
        Make("sox", {"-n", "-r", "22050", "-c", "1", "-b", "16", out, "synth", "4", "sine", "440", "vol", "0.5"});
    } else if (name == "cbr_stereo.mp3") {
        Make("lame", {"--quiet", "-b", "128", File("tone_stereo.wav"), out});
    } else if (name == "vbr_stereo.mp3") {
        Make("lame", {"--quiet", "-V", "4", File("tone_stereo.wav"), out});
    } else if (name == "cbr_mono.mp3") {
        Make("lame", {"--quiet", "-b", "64", File("speech.wav"), out});
    } else if (name == "vbr_mono.mp3") {
        Make("lame", {"--quiet", "-V", "6", File("speech.wav"), out});
    } else if (name == "id3v2.mp3") {
        Ffmpeg({"-i", File("speech.wav"), "-c:a", "libmp3lame", "-b:a", "96k", "-id3v2_version", "3", "-metadata",
                "artist=Pibo Teacher", "-metadata", "title=Lesson One", "-metadata", "album=Listening", out});
    } else if (name == "noxing.mp3") {
        // Leaves out the Xing header frame that the muxer writes by default, so a reader gets no
        // frame count from the file.
        Ffmpeg({"-i", File("tone_stereo.wav"), "-c:a", "libmp3lame", "-b:a", "128k", "-write_xing", "0", out});
    } else if (name == "stereo.wma") {
        Ffmpeg({"-i", File("tone_stereo.wav"), "-c:a", "wmav2", "-b:a", "128k", out});
    } else if (name == "mono.wma") {
        Ffmpeg({"-i", File("speech.wav"), "-c:a", "wmav2", "-b:a", "64k", out});
    } else if (name == "long.wav") {
        // Three minutes of noise shaped like speech.
        Make("sox", {"-n", "-r", "22050", "-c", "1", "-b", "16", out, "synth", "180", "pinknoise", "vol", "0.3"});
    } else if (name == "long.mp3") {
        Make("lame", {"--quiet", "-b", "64", File("long.wav"), out});
    } else if (name == "truncated_vbr.mp3" || name == "truncated_cbr.mp3" || name == "truncated.wma") {
        const QString from = name == "truncated_vbr.mp3" ? File("vbr_stereo.mp3")
                             : name == "truncated_cbr.mp3" ? File("cbr_stereo.mp3")
                                                           : File("stereo.wma");
        QFile in(from);
        // A failed ASSERT leaves MakeFile only; File() still returns the path to its caller.
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        const QByteArray all = in.readAll();
        QFile f(out);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Keeps the first half plus 77 bytes: a source of 96000 bytes is cut to 48077.
        f.write(all.left(all.size() / 2 + 77));
    } else if (name == "damaged_middle.mp3") {
        QFile in(File("cbr_stereo.mp3"));
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        QByteArray all = in.readAll();
        std::uint32_t seed = 12345;
        // Overwrites 20000 bytes starting a third of the way in: in a file of 96000 bytes, those
        // from 32000 to 51999. The start and the rest stay intact, and the second bound keeps a
        // short file from being overrun. The seed is fixed, so each run does the same damage.
        for (int i = all.size() / 3; i < all.size() / 3 + 20000 && i < all.size(); ++i) {
            seed = seed * 1103515245u + 12345u;
            all[i] = char(seed >> 16);
        }
        QFile f(out);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(all);
    } else if (name == "garbage.mp3") {
        QByteArray junk(50000, '\0');
        std::uint32_t seed = 777;
        for (char& c : junk) {
            // Unsigned arithmetic wraps by definition, so the fixed seed gives the same junk on
            // every platform.
            seed = seed * 1664525u + 1013904223u;
            c = char(seed >> 24);
        }
        QFile f(out);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(junk);
    } else if (name == "empty.mp3") {
        // Opening for writing is enough to create the file with zero bytes.
        QFile f(out);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    } else if (name == "u8_mono.wav") {
        Make("sox", {File("speech.wav"), "-b", "8", "-e", "unsigned-integer", out});
    } else if (name == "s24_stereo.wav") {
        Make("sox", {File("speech_stereo.wav"), "-b", "24", out});
    } else if (name == "s32_mono.wav") {
        Make("sox", {File("speech.wav"), "-b", "32", "-e", "signed-integer", out});
    } else if (name == "f32_stereo.wav") {
        Make("sox", {File("speech_stereo.wav"), "-b", "32", "-e", "floating-point", out});
    } else if (name == "f64_mono.wav") {
        Make("sox", {File("speech.wav"), "-b", "64", "-e", "floating-point", out});
    } else if (name == "three_channels.wav") {
        Make("sox", {"-n", "-r", "44100", "-c", "3", "-b", "16", out, "synth", "1", "sine", "440"});
    } else {
        ADD_FAILURE() << "unknown fixture " << name.toStdString();
    }
}

}  // namespace

// Returns the program's standard output, or an empty array on failure. A program that succeeds
// without printing gives an empty array too, so callers that must tell the two apart pass ok,
// which may be null.
QByteArray Run(const QString& program, const QStringList& args, bool* ok)
{
    TToolProcess process;
    // Keeps messages on standard error out of the result, which may be binary samples.
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(program, args);
    // A program that can't be started fails here without entering the five-minute wait for its
    // end.
    const bool finished = process.waitForStarted(10000) && process.waitForFinished(300000);
    // The exit code means something only after a normal exit, so the exit status is tested first.
    const bool good = finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    if (ok)
        *ok = good;
    return good ? process.readAllStandardOutput() : QByteArray();
}

QString Folder()
{
    return Dir().path();
}

// Existence alone decides whether a recipe runs. File("truncated_vbr.mp3") asks for
// vbr_stereo.mp3, which asks for tone_stereo.wav: sox runs first, then lame, then the cut.
QString File(const QString& name)
{
    const QString path = Path(name);
    if (!QFileInfo::exists(path))
        MakeFile(name);
    return path;
}

QByteArray FfmpegPcm(const QString& path)
{
    // No rate or channel count is given, so the samples keep those of the source; the final "-"
    // sends them to standard output without a header.
    return Run("ffmpeg", {"-v", "quiet", "-i", path, "-f", "s16le", "-"});
}

QString Probe(const QString& path, const QString& entries)
{
    // Looks at the first audio stream and prints bare values without keys or section marks;
    // trimming removes the closing line break.
    return QString::fromUtf8(Run("ffprobe", {"-v", "error", "-select_streams", "a:0", "-show_entries", entries,
                                             "-of", "default=noprint_wrappers=1:nokey=1", path}))
        .trimmed();
}

// Ok stays false unless a data chunk is found after a complete fmt chunk. The other fields hold
// whatever was read before the walk ended.
TWaveFacts ReadWave(const QString& path)
{
    TWaveFacts facts;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return facts;
    const QByteArray all = f.readAll();
    facts.FileSize = all.size();
    auto u32 = [&](qint64 at) {
        std::uint32_t v = 0;
        // Goes from the highest byte down because the file is little-endian; the cast stops bytes
        // above 127 from being sign-extended.
        for (int i = 3; i >= 0; --i)
            v = (v << 8) | std::uint8_t(all[at + i]);
        return v;
    };
    auto u16 = [&](qint64 at) { return std::uint16_t(std::uint8_t(all[at]) | (std::uint8_t(all[at + 1]) << 8)); };
    if (all.size() < 12 || all.left(4) != "RIFF" || all.mid(8, 4) != "WAVE")
        return facts;
    facts.RiffSize = u32(4);
    qint64 pos = 12;
    bool fmt = false;
    while (pos + 8 <= all.size()) {
        const QByteArray id = all.mid(pos, 4);
        const std::uint32_t size = u32(pos + 4);
        // The last field read lies at pos + 22 and takes two bytes, hence the 24.
        if (id == "fmt " && pos + 24 <= all.size()) {
            facts.FormatTag = u16(pos + 8);
            facts.Channels = u16(pos + 10);
            facts.SampleRate = u32(pos + 12);
            facts.Bits = u16(pos + 22);
            fmt = true;
        } else if (id == "data") {
            facts.DataStart = pos + 8;
            // The size as declared in the header. Data is clipped at the end of the file, so in a
            // truncated file it is shorter than DataSize.
            facts.DataSize = size;
            facts.Data = all.mid(pos + 8, size);
            facts.Ok = fmt;
            return facts;
        }
        pos += 8 + size + (size & 1);
    }
    return facts;
}

void WriteWave(const QString& path, int channels, int rate, int bits, const QByteArray& data, bool listBeforeData,
               bool chunkAfterData)
{
    QByteArray out;
    auto put32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out.append(char((v >> (8 * i)) & 0xFF));
    };
    auto put16 = [&](std::uint16_t v) {
        out.append(char(v & 0xFF));
        out.append(char(v >> 8));
    };
    // Explicit lengths are needed because the size fields contain zero bytes, which would end a
    // plain C string.
    const QByteArray list = QByteArray("INFO") + "ICMT" + QByteArray("\x06\0\0\0", 4) + QByteArray("lesson", 6);
    const QByteArray tail = QByteArray("note") + QByteArray("\x05\0\0\0", 4) + QByteArray("hello", 5) + '\0';
    out += "RIFF";
    // Placeholder: the size is known only when everything has been appended, and is patched in
    // below.
    put32(0);
    out += "WAVE";
    out += "fmt ";
    put32(16);
    put16(1);
    put16(std::uint16_t(channels));
    put32(std::uint32_t(rate));
    put32(std::uint32_t(rate * channels * bits / 8));
    put16(std::uint16_t(channels * bits / 8));
    put16(std::uint16_t(bits));
    if (listBeforeData) {
        out += "LIST";
        put32(std::uint32_t(list.size()));
        out += list;
    }
    out += "data";
    put32(std::uint32_t(data.size()));
    out += data;
    // Chunks start at even offsets. The pad byte isn't counted in the data chunk's size, but it
    // does count in the RIFF size.
    if (data.size() & 1)
        out.append('\0');
    if (chunkAfterData)
        out += tail;
    // The RIFF size excludes its own eight-byte header. With 100 data bytes and no extra chunks
    // the file has 144 bytes and the field holds 136.
    const std::uint32_t riff = std::uint32_t(out.size() - 8);
    for (int i = 0; i < 4; ++i)
        out[4 + i] = char((riff >> (8 * i)) & 0xFF);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(out), out.size());
}

// Returns false when no done event came within timeoutMs; the output isn't stopped in that case.
// The caller's own OnDone isn't called for a run that ends in time.
bool RunOutput(TAudioOutput& output, int timeoutMs)
{
    bool done = false;
    auto previous = output.OnDone;
    output.OnDone = [&done](QObject*) { done = true; };
    output.StartOutput();
    RunEventsUntil([&done] { return done; }, timeoutMs);
    // The temporary handler refers to a local variable, so it must be gone before this function
    // returns.
    output.OnDone = previous;
    return done;
}

// Takes the samples of all channels together; an odd last byte is ignored and empty input gives 0.
// The samples 3 and -3 give 3.
double RootMeanSquare(const QByteArray& samples)
{
    const auto* x = reinterpret_cast<const std::int16_t*>(samples.constData());
    const qint64 n = samples.size() / 2;
    double sum = 0;
    for (qint64 i = 0; i < n; ++i)
        sum += double(x[i]) * x[i];
    return n > 0 ? std::sqrt(sum / n) : 0;
}

// Slides b against a and returns the highest normalised correlation, at most 1, so a difference in
// volume alone doesn't lower it. Only the first channel is compared, and both arrays must have the
// same channel count. If no lag leaves enough overlap, the result is -1 and lag is left unset.
double BestCorrelation(const QByteArray& a, const QByteArray& b, int channels, int maxLag, int* lag)
{
    const auto* x = reinterpret_cast<const std::int16_t*>(a.constData());
    const auto* y = reinterpret_cast<const std::int16_t*>(b.constData());
    const qint64 nx = a.size() / 2 / channels;
    const qint64 ny = b.size() / 2 / channels;
    double best = -1;
    for (int d = -maxLag; d <= maxLag; ++d) {
        // b lags a by d frames (early when d < 0).
        const qint64 first = std::max<qint64>(0, -d);
        // Keeps both indexes in range: with nx 5000, ny 4000 and d -200, i runs from 200 to below
        // 4200 and i + d from 0 to below 4000.
        const qint64 end = std::min(nx, ny - d);
        // A short overlap could match well by chance, so lags with 1000 common frames or fewer are
        // skipped.
        if (end - first <= 1000)
            continue;
        double sxy = 0, sxx = 0, syy = 0;
        // Every third frame is enough for the estimate and cuts the work to a third.
        for (qint64 i = first; i < end; i += 3) {
            const double u = x[i * channels];
            const double v = y[(i + d) * channels];
            sxy += u * v;
            sxx += u * u;
            syy += v * v;
        }
        // Silence on either side would divide by zero, so it counts as no correlation.
        const double c = sxx > 0 && syy > 0 ? sxy / std::sqrt(sxx * syy) : 0;
        // The strict comparison keeps the lowest lag when several are equally good.
        if (c > best) {
            best = c;
            if (lag)
                *lag = d;
        }
    }
    return best;
}

}  // namespace Mp3Fixtures
