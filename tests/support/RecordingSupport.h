#pragma once

// What the recording tests (and the recorder's benchmark) share: the
// screens' settings, tones made by sox, WAV files read back with every size
// checked, a sound server source of a test's own that delivers what the test
// writes, in bursts, and what the tests of playback share: the tones found in
// a recording (of a sink's monitor, SoundServers.h).

#include "SoundServers.h"
#include "TestSupport.h"

#include <QtCore/QByteArray>
#include <QtCore/QProcess>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QTemporaryDir>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class TAudioSystem;
class TSndWaveRecorder;

// Sets the recorder up as the speak-and-record screens do.
void SetUpAsTheScreens(TSndWaveRecorder& recorder);

// Raw PCM of a sine tone made by sox: 8-bit unsigned or 16-bit signed
// little-endian, channels interleaved. Empty when sox fails.
QByteArray SoxTone(int rate, int channels, int bits, double seconds, int frequency = 440);

// Whether soxi takes the file as a WAV of the given rate, channels and bits.
bool SoxiAccepts(const QString& path, int rate, int channels, int bits);

struct TWaveContents {
    std::uint16_t Tag = 0;
    std::uint16_t Channels = 0;
    std::uint32_t Rate = 0;
    std::uint16_t Bits = 0;
    QByteArray Data;
};

// Reads a RIFF WAVE file: false unless the RIFF size matches the file, every
// chunk lies inside it and there is one "fmt " and one "data" chunk.
bool ReadWaveContents(const QString& path, TWaveContents& contents);

// "" when the two are equal, else their sizes and where they first differ.
std::string BytesDifference(const QByteArray& actual, const QByteArray& expected);

// Zero crossings per second of the first channel of 16-bit PCM.
double ZeroCrossingsPerSecond(const QByteArray& pcm, int channels, int rate);
// The first channel of 16-bit PCM of channels, from frame first for frames
// (to the end for -1).
QByteArray FirstChannel(const QByteArray& pcm, int channels, qsizetype first = 0, qsizetype frames = -1);
// The share (0 .. 1) of 16-bit PCM of channels and rate that holds a sine
// tone of frequency in its first channel (SecondsOfTone): the tone of a
// source, whatever a moment's drop-out of a busy server.
double ShareOfTone(const QByteArray& pcm, int channels, int rate, double frequency);

// 16-bit stereo frames that number themselves: the left goes up from 1 to
// 16384 a step a frame and down again, the right holds n / 16384 + 1 (the
// stretch), so that no frame is silent and no two frames of a recording are
// alike. The left never jumps: a server that resamples the sound (PipeWire
// adapts a recording's rate on a busy machine) keeps each frame's number
// within a frame or two, where a jump from 16384 to 1 would ring for hundreds
// of frames. count frames from first on.
QByteArray CountingFrames(std::int64_t first, std::int64_t count);
// The number a frame of CountingFrames holds; -1 for any other frame.
std::int64_t CountingFrameNumber(const char* frame);

// The number of the input named name (as the user is shown it) among those
// system lists; -2 while it does not list it.
int InputDeviceNamed(TAudioSystem& system, const QString& name);

// A pipe source of the process's sound server (44.1 kHz, 16-bit stereo),
// loaded for a test under a name of its own and unloaded when the object
// goes; the server's default source stays as it is. PulseAudio's delivers
// what the test writes into its pipe, as soon as it is written and nothing
// between: a source that hands its sound over in bursts. PipeWire's takes
// what is written in real time, and silence while the pipe is empty.
class TPipeSource {
public:
    TPipeSource();
    ~TPipeSource();  // the pipe closed, the module unloaded
    TPipeSource(const TPipeSource&) = delete;
    TPipeSource& operator=(const TPipeSource&) = delete;

    bool Loaded() const { return FPipe >= 0; }
    // The source's number among the input devices of system (by its name);
    // -2 while the system does not list it (yet).
    int DeviceId(TAudioSystem& system) const;
    // Waits (events running) until system lists the source: its number, -2
    // when that did not happen within timeoutMs.
    int WaitListed(TAudioSystem& system, int timeoutMs = 10000) const;
    // Writes bytes into the pipe (waits while the pipe is full).
    bool Write(const QByteArray& bytes);
    // Writes bytes (PIPE_BUF at most) only if the pipe takes them whole at
    // once: false, nothing written, when it does not. For a feeder on the
    // thread that records: a full pipe the server does not read (nothing
    // records from it) would hold that thread for ever.
    bool TryWrite(const QByteArray& bytes);
    // Bytes written that the server has not yet taken from the pipe, and
    // bytes the pipe holds besides (a write of fewer may still wait: the
    // pipe keeps its bytes in pages); -1 when that is unknown.
    qint64 Pending() const;
    qint64 Room() const;
    // Makes the pipe hold bytes at least (64 KiB before, the system's
    // default): a microphone that holds that much while the server reads
    // none of it. Whether it does.
    bool HoldAtLeast(int bytes);

private:
    QTemporaryDir FDir;
    QString FName;
    QString FModule;
    int FPipe = -1;
};

// A source of the server at socket (a private server's) that the server
// calls ready and that gives no sound at all, until the object goes: a
// microphone whose device hands nothing over. On PulseAudio the tone source
// "b" held suspended (woken again when the object goes); PipeWire wakes a
// suspended source for a recording, so there a source of a client of the
// test's own (pw-cat, sending a tone) that is the driver of its own graph
// and never starts a cycle: a recording from it is linked and ready, and is
// handed nothing (were a cycle ever run, it would be handed the tone). The
// server's default source stays as it is.
class TSilentSource {
public:
    TSilentSource(const QString& socket, TSoundServerKind kind);
    ~TSilentSource();  // PulseAudio's woken, PipeWire's client ended
    TSilentSource(const TSilentSource&) = delete;
    TSilentSource& operator=(const TSilentSource&) = delete;

    // Whether the source is there (and listed by the server), held silent.
    bool Loaded() const { return FLoaded; }
    // Its name on the server.
    const QString& Name() const { return FName; }
    // Waits (events running) until system lists the source: its number, -2
    // when that did not happen within timeoutMs.
    int WaitListed(TAudioSystem& system, int timeoutMs = 10000) const;

private:
    QString FSocket;
    TSoundServerKind FKind;
    QString FName;
    QString FDescription;  // what the server describes it as, and the audio system lists it by
    QTemporaryDir FDir;
    std::unique_ptr<QProcess> FClient;
    bool FLoaded = false;
};

// The seconds of a sine tone of frequency that 16-bit mono PCM of rate
// holds, counted in windows of 20 ms, each taken by its zero crossings
// (within 6 % and 30 Hz, what one crossing more or less makes), in stretches
// of three windows at least: a window where one tone turns into another is
// neither. A window below 1/64 of full scale on average is silence.
double SecondsOfTone(const QByteArray& pcm, int rate, double frequency);
// The seconds of sound (of any kind: speech too) that 16-bit mono PCM of
// rate holds, in the same windows: those not silent.
double SecondsOfSound(const QByteArray& pcm, int rate);
// What 16-bit mono PCM holds, for a failure's message: each stretch of one
// tone (within 6 % of its first window's frequency) or of silence, with its
// start and length.
std::string DescribeTones(const QByteArray& pcm, int rate);

// The 440 Hz tone a play put on the server's sink sink: its monitor is
// recorded from before play() (which starts the play and waits for its end)
// until what was played has reached the recording; seconds of the tone
// heard, and what was heard described for a failure's message.
double SecondsOfToneHeardWhile(const TPrivateSoundServer& server, const QString& sink,
                               const std::function<void()>& play, std::string& described);

// A child told "back" plays the 440 Hz tone again on the server's sink
// "speakers": at least two seconds of it are heard, and the child passes.
template <class TChild>
void ExpectTheNextPlayHeard(const TPrivateSoundServer& server, TChild& child)
{
    std::string heard;
    EXPECT_GE(SecondsOfToneHeardWhile(
                  server, QStringLiteral("speakers"),
                  [&] {
                      child.Tell("back");
                      EXPECT_TRUE(child.Passed()) << child.Printed();
                  },
                  heard),
              2.0)
        << heard;
}
