/*
 * Makes sound for recording tests and measures what was recorded. Test signals come from sox, from
 * CountingFrames, whose frames carry their own number, or from a sound server source: TPipeSource
 * passes on what a test writes into a pipe, TSilentSource is listed but hands nothing over.
 * Recordings are read back by ReadWaveContents and judged by byte comparison, frame numbers or
 * tone. The tone functions all rest on ForEachToneWindow, which cuts mono 16-bit PCM into windows
 * of 20 ms and takes each window's frequency from its zero crossings. Both sources must be loaded,
 * then listed by the audio system, before a recording can name them.
 */
#include "RecordingSupport.h"

#include "AudioInput.h"
#include "MMWRec.h"
#include "ToolProcess.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QDir>
#include <QtCore/QEventLoop>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonValue>
#include <QtCore/QProcess>
#include <QtCore/QProcessEnvironment>
#include <QtCore/QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <unistd.h>

void SetUpAsTheScreens(TSndWaveRecorder& recorder)
{
    recorder.SetBufferSize(4096);
    recorder.SetNumBuffers(20);
    recorder.SetDeviceID(MapperId);
    recorder.SetTimeFormat(tfMillisecond);
    recorder.SetCallBackMode(cmThread);
    recorder.SetMaxRecordTime(-1);
    recorder.SetMode(mStereo);
    recorder.SetBitLength(b16Bit);
    recorder.SetSampleRate(44100);
    recorder.SetOverwriteExisting(true);
    // The recorder and its wave each have a time format of their own, so milliseconds are set on
    // both.
    recorder.Wave()->SetTimeFormat(tfMillisecond);
    recorder.Wave()->SetFileMustExist(false);
}

// sox synthesizes from no input file (-n) and writes headerless samples to its standard output, so
// the caller has to remember the rate, channels and width itself. One second at 44100 Hz, 2
// channels and 16 bits is 44100 * 2 * 2 = 176400 bytes. The volume of 0.8 keeps the peaks short of
// full scale and far above the level WindowFrequency takes for silence.
QByteArray SoxTone(int rate, int channels, int bits, double seconds, int frequency)
{
    TToolProcess sox;
    sox.start(QStringLiteral("sox"),
              {QStringLiteral("-n"), QStringLiteral("-r"), QString::number(rate), QStringLiteral("-c"),
               QString::number(channels), QStringLiteral("-b"), QString::number(bits), QStringLiteral("-e"),
               bits == 8 ? QStringLiteral("unsigned-integer") : QStringLiteral("signed-integer"),
               QStringLiteral("-L"), QStringLiteral("-t"), QStringLiteral("raw"), QStringLiteral("-"),
               QStringLiteral("synth"), QString::number(seconds), QStringLiteral("sine"), QString::number(frequency),
               QStringLiteral("vol"), QStringLiteral("0.8")});
    // The wait also fails when sox could not be started, so a machine without sox gives the empty
    // array too.
    if (!sox.waitForFinished(30000) || sox.exitCode() != 0)
        return QByteArray();
    return sox.readAllStandardOutput();
}

bool SoxiAccepts(const QString& path, int rate, int channels, int bits)
{
    // Runs soxi once for one property. A failed run gives an empty string, which equals none of
    // the expected values below, so a file soxi cannot read is refused without a case of its own.
    const auto ask = [&](const QString& option) {
        TToolProcess soxi;
        soxi.start(QStringLiteral("soxi"), {option, path});
        if (!soxi.waitForFinished(30000) || soxi.exitCode() != 0)
            return QString();
        return QString::fromLatin1(soxi.readAllStandardOutput()).trimmed();
    };
    return ask(QStringLiteral("-t")) == QLatin1String("wav") && ask(QStringLiteral("-r")) == QString::number(rate) &&
           ask(QStringLiteral("-c")) == QString::number(channels) && ask(QStringLiteral("-b")) == QString::number(bits);
}

namespace {
// Copied byte by byte because a chunk may start at an address not aligned for the type. The value
// is taken in the machine's byte order, which matches RIFF's on a little-endian machine. The
// caller checks that the bytes lie inside b.
std::uint32_t Get32(const QByteArray& b, qsizetype at)
{
    std::uint32_t v = 0;
    std::memcpy(&v, b.constData() + at, 4);
    return v;
}
std::uint16_t Get16(const QByteArray& b, qsizetype at)
{
    std::uint16_t v = 0;
    std::memcpy(&v, b.constData() + at, 2);
    return v;
}
}  // namespace

// Walks the chunks from byte 12, after the RIFF header, and skips those with other ids. Contents
// may already be partly filled when it returns false, so they count only after true.
bool ReadWaveContents(const QString& path, TWaveContents& contents)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray b = f.readAll();
    // The size test comes first, since Get32 checks no bounds. The RIFF size leaves out its own 8
    // bytes of id and size: a file of 48 bytes has to say 40.
    if (b.size() < 12 || !b.startsWith("RIFF") || b.mid(8, 4) != "WAVE" || Get32(b, 4) != b.size() - 8)
        return false;
    bool haveFormat = false;
    bool haveData = false;
    qsizetype at = 12;
    while (at < b.size()) {
        if (at + 8 > b.size())
            return false;
        const QByteArray id = b.mid(at, 4);
        const qsizetype size = Get32(b, at + 4);
        // Checked before any field is read: a chunk's size comes from the file and may point past
        // its end.
        if (at + 8 + size > b.size())
            return false;
        if (id == "fmt ") {
            // 16 bytes is the least that holds the fields read here: the last, Bits, ends at
            // offset 24, which is 8 bytes of chunk header and 16 of content.
            if (haveFormat || size < 16)
                return false;
            contents.Tag = Get16(b, at + 8);
            contents.Channels = Get16(b, at + 10);
            contents.Rate = Get32(b, at + 12);
            contents.Bits = Get16(b, at + 22);
            haveFormat = true;
        } else if (id == "data") {
            if (haveData)
                return false;
            contents.Data = b.mid(at + 8, size);
            haveData = true;
        }
        // RIFF pads a chunk of odd size with one byte that its size does not count: a chunk of 5
        // bytes moves at on by 8 + 5 + 1 = 14.
        at += 8 + size + (size & 1);
    }
    // An odd last chunk without its padding byte leaves at one past the end, so the file is
    // refused.
    return haveFormat && haveData && at == b.size();
}

std::string BytesDifference(const QByteArray& actual, const QByteArray& expected)
{
    if (actual == expected)
        return std::string();
    // When one array is the beginning of the other, the loop stops at the shorter one's end: sizes
    // 4 and 6 with the same start differ at byte 4.
    qsizetype i = 0;
    while (i < actual.size() && i < expected.size() && actual[i] == expected[i])
        ++i;
    return "sizes " + std::to_string(actual.size()) + " and " + std::to_string(expected.size()) +
           ", first difference at byte " + std::to_string(i);
}

// A sine crosses zero twice a period, so a 440 Hz tone gives about 880, not 440. Zero counts as
// positive, so a sample of exactly 0 between a negative and a positive one makes one crossing and
// not two.
double ZeroCrossingsPerSecond(const QByteArray& pcm, int channels, int rate)
{
    const qsizetype frames = pcm.size() / (2 * channels);
    if (frames < 2)
        return 0;
    int crossings = 0;
    std::int16_t last = 0;
    for (qsizetype i = 0; i < frames; ++i) {
        std::int16_t v = 0;
        std::memcpy(&v, pcm.constData() + i * 2 * channels, 2);
        if (i > 0 && ((last < 0 && v >= 0) || (last >= 0 && v < 0)))
            ++crossings;
        last = v;
    }
    return crossings * static_cast<double>(rate) / static_cast<double>(frames);
}

// An incomplete frame at the end is dropped by the division, and a range reaching past the end is
// cut to what is there. A first beyond the last frame gives an empty array.
QByteArray FirstChannel(const QByteArray& pcm, int channels, qsizetype first, qsizetype frames)
{
    const qsizetype all = pcm.size() / (2 * channels);
    const qsizetype end = frames < 0 ? all : std::min(all, first + frames);
    QByteArray mono;
    for (qsizetype i = first; i < end; ++i)
        mono.append(pcm.constData() + i * channels * 2, 2);
    return mono;
}

// Turns the seconds found back into frames and divides by all frames: half a second of tone in
// 44100 frames at 44100 Hz gives 0.5. Since only whole windows are counted, a short rest at the
// end can keep a pure tone slightly below 1.
double ShareOfTone(const QByteArray& pcm, int channels, int rate, double frequency)
{
    const qsizetype frames = pcm.size() / (2 * channels);
    if (frames == 0)
        return 0;
    return SecondsOfTone(FirstChannel(pcm, channels), rate, frequency) * rate / static_cast<double>(frames);
}

namespace {
// The frames of a stretch of counting frames: the left climbs through them
// one by one, and back down through the next stretch.
constexpr std::int64_t CountingStretch = 16384;
}  // namespace

// Frame 16383 is (16384, 1) and frame 16384 is (16384, 2): at a turn the left holds its value
// while the right moves on. The same happens at the bottom, where frames 32767 and 32768 both have
// 1 on the left. first must not be negative, and the right has to fit 16 bits, which limits the
// numbers to below 32767 * 16384 = 536854528, over three hours at 44100 Hz.
QByteArray CountingFrames(std::int64_t first, std::int64_t count)
{
    QByteArray bytes(static_cast<qsizetype>(count * 4), '\0');
    for (std::int64_t i = 0; i < count; ++i) {
        const std::int64_t n = first + i;
        const std::int64_t stretch = n / CountingStretch;
        const std::int64_t within = n % CountingStretch;
        const auto left = static_cast<std::int16_t>(stretch % 2 == 0 ? within + 1 : CountingStretch - within);
        const auto right = static_cast<std::int16_t>(stretch + 1);
        std::memcpy(bytes.data() + i * 4, &left, 2);
        std::memcpy(bytes.data() + i * 4 + 2, &right, 2);
    }
    return bytes;
}

// Undoes CountingFrames: the right gives the stretch, whose parity tells whether the left was
// climbing or falling. (16384, 2) is stretch 1, falling, so 16384 + 16384 - 16384 = 16384. Digital
// silence (0, 0) fails the range test and gives -1.
std::int64_t CountingFrameNumber(const char* frame)
{
    std::int16_t left = 0;
    std::int16_t right = 0;
    std::memcpy(&left, frame, 2);
    std::memcpy(&right, frame + 2, 2);
    if (left < 1 || left > CountingStretch || right < 1)
        return -1;
    const std::int64_t stretch = right - 1;
    return stretch * CountingStretch + (stretch % 2 == 0 ? left - 1 : CountingStretch - left);
}

// Loads the module first, because the pipe exists only after that, then opens it for writing. Any
// step that fails leaves FPipe at -1, which is what Loaded() and the other methods look at.
TPipeSource::TPipeSource()
{
    static int made = 0;
    // The process id keeps test programs running side by side apart, the counter the sources
    // within one program. The same name serves as the description below, because DeviceId looks
    // for it among the names shown to the user.
    FName = QStringLiteral("pibo_pipe_%1_%2").arg(QCoreApplication::applicationPid()).arg(++made);
    if (!FDir.isValid())
        return;
    // The server makes the pipe itself.
    const QString pipe = FDir.filePath(QStringLiteral("source.fifo"));
    // The test's own server (no socket named).
    FModule = PactlOutputAt(QString(),
                            {QStringLiteral("load-module"), QStringLiteral("module-pipe-source"),
                             QStringLiteral("source_name=") + FName, QStringLiteral("file=") + pipe,
                             QStringLiteral("format=s16le"), QStringLiteral("rate=44100"), QStringLiteral("channels=2"),
                             QStringLiteral("source_properties=device.description=") + FName});
    if (FModule.isEmpty())
        return;
    // The server holds the pipe open for reading: this open does not wait.
    FPipe = ::open(QFile::encodeName(pipe).constData(), O_WRONLY | O_CLOEXEC);
}

// The module is unloaded even when opening the pipe failed. FDir is removed only after this body
// has run, so the pipe's folder is still there while the server lets go of it.
TPipeSource::~TPipeSource()
{
    if (FPipe >= 0)
        ::close(FPipe);
    if (!FModule.isEmpty())
        PactlAt(QString(), {QStringLiteral("unload-module"), FModule});
}

// Gives the first match in the system's order. An input whose capabilities cannot be read is
// passed over, and the numbers hold only for the list as it is at this moment.
int InputDeviceNamed(TAudioSystem& system, const QString& name)
{
    const int count = system.InputDeviceCount();
    for (int i = 0; i < count; ++i) {
        TAudioInputCaps caps;
        if (system.GetInputDeviceCaps(i, caps) == aeOk && caps.Name == name)
            return i;
    }
    return -2;
}

namespace {

// Waits (events running) until system lists the input named name: its
// number, -2 when that did not happen within timeoutMs.
int WaitInputListed(TAudioSystem& system, const QString& name, int timeoutMs)
{
    // The sound server's list reaches the system's without an event of ours:
    // looked at again every 50 ms.
    QTimer look;
    look.start(50);
    int id = -2;
    // Each look leaves its result in id, so a timeout returns the -2 of the last look and a
    // success needs no second search.
    RunEventsUntil(
        [&] {
            id = InputDeviceNamed(system, name);
            return id != -2;
        },
        timeoutMs);
    return id;
}
}  // namespace

int TPipeSource::DeviceId(TAudioSystem& system) const
{
    return InputDeviceNamed(system, FName);
}

int TPipeSource::WaitListed(TAudioSystem& system, int timeoutMs) const
{
    return WaitInputListed(system, FName, timeoutMs);
}

// FIONREAD asks the kernel for the bytes lying unread in the pipe, which also works from the
// writing end.
qint64 TPipeSource::Pending() const
{
    int pending = 0;
    if (FPipe < 0 || ::ioctl(FPipe, FIONREAD, &pending) != 0)
        return -1;
    return pending;
}

// The pipe's capacity less what is pending: 65536 with 4096 unread leaves 61440. Size and pending
// are read one after the other while the server may be reading, so the result is a snapshot.
qint64 TPipeSource::Room() const
{
    const int size = FPipe < 0 ? -1 : ::fcntl(FPipe, F_GETPIPE_SZ);
    const qint64 pending = Pending();
    if (size < 0 || pending < 0)
        return -1;
    return std::max<qint64>(size - pending, 0);
}

// The kernel rounds the size up and returns what it really set, so the result is compared with >=.
// A refusal returns -1 and fails the same comparison.
bool TPipeSource::HoldAtLeast(int bytes)
{
    return FPipe >= 0 && ::fcntl(FPipe, F_SETPIPE_SZ, bytes) >= bytes;
}

// A write may take only part of the bytes, so the loop goes on from where it stopped, and it
// repeats a call that a signal interrupted. After false, some of the bytes may already be in the
// pipe.
bool TPipeSource::Write(const QByteArray& bytes)
{
    if (FPipe < 0)
        return false;
    qsizetype at = 0;
    while (at < bytes.size()) {
        const ssize_t n = ::write(FPipe, bytes.constData() + at, static_cast<std::size_t>(bytes.size() - at));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        at += n;
    }
    return true;
}

bool TPipeSource::TryWrite(const QByteArray& bytes)
{
    if (FPipe < 0 || bytes.size() > PIPE_BUF)
        return false;
    // A write of PIPE_BUF bytes at most to a pipe that does not wait is
    // whole or refused.
    const int flags = ::fcntl(FPipe, F_GETFL);
    // O_NONBLOCK belongs to the open pipe, not to one call. The old flags are put back after the
    // write, or Write would fail on a full pipe where it has to wait.
    if (flags < 0 || ::fcntl(FPipe, F_SETFL, flags | O_NONBLOCK) != 0)
        return false;
    ssize_t n = -1;
    do {
        n = ::write(FPipe, bytes.constData(), static_cast<std::size_t>(bytes.size()));
    } while (n < 0 && errno == EINTR);
    ::fcntl(FPipe, F_SETFL, flags);
    // A refused write leaves n at -1, which equals no size.
    return n == bytes.size();
}

namespace {
// The description of the source name of the server at socket (what the
// audio system lists it by); empty when the server does not say.
QString SourceDescriptionAt(const QString& socket, const QString& name)
{
    const QString listed = PactlOutputAt(
        socket, {QStringLiteral("--format=json"), QStringLiteral("list"), QStringLiteral("sources")});
    // Output that is empty or not JSON parses to a document with an empty array, so a failed pactl
    // ends in the empty result below.
    for (const QJsonValue source : QJsonDocument::fromJson(listed.toUtf8()).array()) {
        if (source[QLatin1String("name")].toString() == name)
            return source[QLatin1String("description")].toString();
    }
    return {};
}
}  // namespace

// Every early return leaves FLoaded false, and Loaded() then tells the test that the source cannot
// be used. The two kinds of server need different means: PulseAudio has an existing source
// suspended, PipeWire gets a client process that this object owns.
TSilentSource::TSilentSource(const QString& socket, TSoundServerKind kind) : FSocket(socket), FKind(kind)
{
    if (kind == TSoundServerKind::PulseAudio) {
        // A source held suspended is ready to a recording, flagged so, and
        // hands nothing over.
        FName = QStringLiteral("b");
        FDescription = SourceDescriptionAt(socket, FName);
        // The source is suspended only once the server has listed it, and the destructor wakes it
        // only when FLoaded says that the suspending worked.
        FLoaded = !FDescription.isEmpty() &&
                  PactlAt(socket, {QStringLiteral("suspend-source"), FName, QStringLiteral("1")});
        return;
    }
    FName = QStringLiteral("silent");
    // The client below gives its node the same text as name and description, so nothing has to be
    // asked of the server.
    FDescription = FName;
    if (!FDir.isValid())
        return;
    const QString tone = FDir.filePath(QStringLiteral("tone.wav"));
    if (TToolProcess::Execute(QStringLiteral("sox"),
                              {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("44100"),
                               QStringLiteral("-c"), QStringLiteral("2"), QStringLiteral("-b"), QStringLiteral("16"),
                               tone, QStringLiteral("synth"), QStringLiteral("10"), QStringLiteral("sine"),
                               QStringLiteral("700")}) != 0)
        return;
    // PipeWire's own socket, beside the folder of its PulseAudio socket.
    QDir runtime = QFileInfo(socket).dir();
    // With a PulseAudio socket run/pulse/native, dir() is run/pulse and one step up is run, where
    // pipewire-0 is looked for.
    if (!runtime.cdUp())
        return;
    // A node of its own graph's driver (node.driver), which a client's
    // stream never drives: nothing linked to it runs. Its priority as a
    // driver is the lowest, so that the server's nodes linked to none keep
    // the driver they have (the one of highest priority takes them all).
    // Not linked to anything until a recording asks for it (target 0).
    FClient = std::make_unique<TToolProcess>();
    // Runs in the child before pw-cat replaces it, and the setting outlasts that. If the test
    // crashes, the destructor never runs, and the kernel then kills the client instead of leaving
    // it behind.
    FClient->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    FClient->setStandardOutputFile(QProcess::nullDevice());
    FClient->setStandardErrorFile(QProcess::nullDevice());
    FClient->start(QStringLiteral("pw-cat"),
                   {QStringLiteral("--remote"), runtime.filePath(QStringLiteral("pipewire-0")),
                    QStringLiteral("--playback"), QStringLiteral("--target"), QStringLiteral("0"),
                    QStringLiteral("--properties"),
                    QStringLiteral("{ media.class=Audio/Source node.name=%1 node.description=%1 node.driver=true "
                                   "priority.driver=1 }")
                        .arg(FName),
                    tone});
    if (!FClient->waitForStarted(10000))
        return;
    // A client that has ended makes the look succeed at once, so that a failed start does not cost
    // the whole ten seconds. The state is therefore asked again afterwards, to tell that case from
    // a source really listed.
    FLoaded = LookUntil(
        [&] {
            if (FClient->state() != QProcess::Running)
                return true;
            const QStringList lines =
                PactlOutputAt(socket, {QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sources")})
                    .split(u'\n');
            // The short list has one source a line with fields parted by tabs, the name second.
            // value(1) gives an empty string for a line without that field, such as the last,
            // empty one.
            return std::any_of(lines.begin(), lines.end(),
                               [&](const QString& line) { return line.split(u'\t').value(1) == FName; });
        },
        10000) &&
              FClient->state() == QProcess::Running;
}

// The client is waited for after the kill, so it is gone before FDir removes the tone file it was
// given.
TSilentSource::~TSilentSource()
{
    if (FKind == TSoundServerKind::PulseAudio) {
        if (FLoaded)
            PactlAt(FSocket, {QStringLiteral("suspend-source"), FName, QStringLiteral("0")});
        return;
    }
    if (FClient && FClient->state() != QProcess::NotRunning) {
        FClient->kill();
        FClient->waitForFinished(-1);
    }
}

int TSilentSource::WaitListed(TAudioSystem& system, int timeoutMs) const
{
    return WaitInputListed(system, FDescription, timeoutMs);
}

namespace {
// The frequency of one window of 16-bit mono PCM by its zero crossings; 0
// for silence.
double WindowFrequency(const std::int16_t* samples, int count, int rate)
{
    std::int64_t level = 0;
    int crossings = 0;
    for (int i = 0; i < count; ++i) {
        // The negation is done in int, so the lowest sample, -32768, becomes 32768 without
        // overflow.
        level += samples[i] < 0 ? -samples[i] : samples[i];
        if (i > 0 && (samples[i - 1] < 0) != (samples[i] < 0))
            ++crossings;
    }
    // Compares the sum with count * 512 instead of dividing: 512 is 1/64 of 32768. Without this
    // limit, faint noise around zero would pass for a high tone.
    if (level < static_cast<std::int64_t>(count) * 512)
        return 0;
    return crossings * static_cast<double>(rate) / (2.0 * count);
}

// Calls f(start, length, frequency) for each whole window in order; a rest shorter than a window
// is left out. The window is 882 samples at 44100 Hz and 160 at 8000. The rate must be at least
// 50, or the window would be 0 samples and the loop would not move on.
template <typename F>
void ForEachToneWindow(const QByteArray& pcm, int rate, F f)
{
    const int window = rate / 50;
    const auto* samples = reinterpret_cast<const std::int16_t*>(pcm.constData());
    const qsizetype count = pcm.size() / 2;
    for (qsizetype at = 0; at + window <= count; at += window)
        f(at, window, WindowFrequency(samples + at, window, rate));
}

// Calls f(start, windows) for each stretch of three windows at least of a
// tone of frequency (start: its first sample).
template <typename F>
void ForEachToneStretch(const QByteArray& pcm, int rate, double frequency, F f)
{
    int run = 0;
    qsizetype start = 0;
    const auto close = [&] {
        if (run >= 3)
            f(start, run);
        run = 0;
    };
    ForEachToneWindow(pcm, rate, [&](qsizetype at, int, double found) {
        // For 440 Hz the margin is 26.4 + 30 = 56.4, so windows from 383.6 to 496.4 Hz count,
        // which takes in the 425 and 450 Hz a steady tone yields. The test for found > 0 keeps
        // silence out of very low tones, whose margin reaches down to 0.
        if (found > 0 && std::abs(found - frequency) <= frequency * 0.06 + 30) {
            if (run++ == 0)
                start = at;
        } else {
            close();
        }
    });
    // A tone that lasts to the end of the PCM meets no other window to close it.
    close();
}
}  // namespace

// Adds up the windows of all stretches: 50 windows make 1 second. Stretches of one or two windows
// add nothing, so a tone that keeps breaking up can count far less than it sounds.
double SecondsOfTone(const QByteArray& pcm, int rate, double frequency)
{
    int windows = 0;
    ForEachToneStretch(pcm, rate, frequency, [&](qsizetype, int run) { windows += run; });
    return windows * 0.02;
}

double SecondsOfSound(const QByteArray& pcm, int rate)
{
    int windows = 0;
    ForEachToneWindow(pcm, rate, [&](qsizetype, int, double f) {
        if (f > 0)
            ++windows;
    });
    return windows * 0.02;
}

std::string DescribeTones(const QByteArray& pcm, int rate)
{
    std::string text;
    // -1 means that no window has been seen yet, 0 a stretch of silence, and a positive value the
    // frequency of the stretch's first window.
    double tone = -1;
    qsizetype start = 0;
    qsizetype end = 0;
    const auto flush = [&] {
        if (tone < 0)
            return;
        text += (tone == 0 ? std::string("silence") : std::to_string(std::lround(tone)) + " Hz") + " at " +
                QString::number(static_cast<double>(start) / rate, 'f', 2).toStdString() + " s for " +
                QString::number(static_cast<double>(end - start) / rate, 'f', 2).toStdString() + " s; ";
    };
    ForEachToneWindow(pcm, rate, [&](qsizetype at, int window, double f) {
        // Compared with the stretch's first window and not the one before, so a slow glide is
        // split instead of passing as one tone. Windows of 425 and 450 Hz stay together, since 6 %
        // is 25.5 Hz from the first and 27 Hz from the second.
        const bool same = tone == 0 ? f == 0 : (tone > 0 && f > 0 && std::abs(f - tone) <= tone * 0.06);
        if (!same) {
            flush();
            tone = f;
            start = at;
        }
        end = at + window;
    });
    // Writes the last stretch, which no change has ended. For PCM without a whole window the tone
    // is still -1 and the text stays empty.
    flush();
    return text;
}

double SecondsOfToneHeardWhile(const TPrivateSoundServer& server, const QString& sink,
                               const std::function<void()>& play, std::string& described)
{
    TMonitorRecording heard(server, sink, 200);
    // The recording has to be running before play() starts, or the beginning of the tone would be
    // missed. When it is not, play() is not called and described is left as it was.
    if (!heard.WaitForMore(0.2)) {
        ADD_FAILURE() << "the monitor is not recorded: " << heard.Errors().toStdString();
        return 0;
    }
    play();
    // What was played has reached the recording (the monitor's latency).
    EXPECT_TRUE(heard.WaitForMore(0.5));
    // Stopped only after the wait above, so the end of the tone is in it. The description and the
    // seconds come from the same samples, so a failure's message shows exactly what was measured.
    const QByteArray pcm = heard.Stop();
    described = DescribeTones(pcm, TMonitorRecording::Rate);
    return SecondsOfTone(pcm, TMonitorRecording::Rate, 440);
}
