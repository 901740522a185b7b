#pragma once

// What the recording tests (and the recorder's benchmark) share: the
// screens' settings, tones made by sox, WAV files read back with every size
// checked, a wait on the GUI thread's events, a sound server source of a
// test's own that delivers what the test writes, in bursts, a private sound
// server, and what the tests of playback share: a sink's monitor recorded
// and the tones found in the recording.

#include "TestSupport.h"
#include "ToolProcess.h"

#include <QtCore/QByteArray>
#include <QtCore/QProcess>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QTemporaryDir>

#include <cstdint>
#include <functional>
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

// 16-bit stereo frames that number themselves: frame n holds (n mod 16384) + 1
// on the left and n / 16384 + 1 on the right, so that no frame is silent and
// no two frames of a recording are alike. count frames from first on.
QByteArray CountingFrames(std::int64_t first, std::int64_t count);
// The number a frame of CountingFrames holds; -1 for any other frame.
std::int64_t CountingFrameNumber(const char* frame);

// A pipe source of the sound server (44.1 kHz, 16-bit stereo), loaded for a
// test under a name of its own and unloaded when the object goes; the
// server's default source stays as it is. The source delivers what the test
// writes into its pipe, as soon as it is written and nothing between: a
// source that hands its sound over in bursts.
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

private:
    QTemporaryDir FDir;
    QString FName;
    QString FModule;
    int FPipe = -1;
};

// A PulseAudio server of the test's own, with its own runtime folder and
// socket, holding two sine sources of 44.1 kHz: "a" of 440 Hz (listed first)
// and "b" of 1000 Hz (listed second), and no sink until a test loads one
// (LoadDefaultNullSink). Its default source is what the test sets. It is
// stopped and waited for when the object goes. A process of the test's
// reaches it through PULSE_SERVER=Address() (Qt Multimedia connects once per
// process: the recording, or the playing, runs in a child process).
class TPrivateSoundServer {
public:
    TPrivateSoundServer();  // waits until the server is ready (or ended)
    ~TPrivateSoundServer() { Stop(); }
    TPrivateSoundServer(const TPrivateSoundServer&) = delete;
    TPrivateSoundServer& operator=(const TPrivateSoundServer&) = delete;

    // False when pulseaudio could not be started or did not get ready.
    bool Ready() const { return FReady; }
    QByteArray Log() const { return FLog; }
    QString Socket() const { return FSocket; }
    // The server's address for PULSE_SERVER.
    QString Address() const { return QStringLiteral("unix:") + FSocket; }

    // pactl against this server only: whether it succeeded.
    bool Pactl(const QStringList& args);
    // Loads a null sink of 44.1 kHz named name and makes it the default
    // sink: what is played goes nowhere but to its monitor (name +
    // ".monitor", a source too). Whether that succeeded.
    bool LoadDefaultNullSink(const QString& name);
    // Ends the server and waits for it: true when it has ended.
    bool Stop();

private:
    QTemporaryDir FDir;
    QString FSocket;
    QProcess FServer;
    QByteArray FLog;
    bool FReady = false;
};

// A child process whose sound goes to a private server (PULSE_SERVER names
// it); when it goes, a child still running is killed and waited for. Declared
// after its server, it goes first, whatever the end of the test.
class TServerChild : public QProcess {
public:
    explicit TServerChild(const TPrivateSoundServer& server);
    ~TServerChild() override;
};

// pactl against the server at socket (a private server's): whether it succeeded.
bool PactlAt(const QString& socket, const QStringList& args);

// What a sink of a private server plays, recorded from its monitor by
// parecord as 44.1 kHz 16-bit mono, read as it comes. The monitor is read
// with the latency given: at two seconds (parecord's own default) the null
// sink renders up to two seconds ahead whenever no stream asks for less,
// and the sound of a stream that starts then waits behind it in the server:
// an output of long latency. The recording ends when the object goes.
class TMonitorRecording {
public:
    static constexpr int Rate = 44100;

    TMonitorRecording(const TPrivateSoundServer& server, const QString& sink, int latencyMs = 2000);
    ~TMonitorRecording();
    TMonitorRecording(const TMonitorRecording&) = delete;
    TMonitorRecording& operator=(const TMonitorRecording&) = delete;

    // Waits (events running) until the recording holds seconds of sound more
    // than when it was called: false when parecord ended or timeoutMs passed
    // first (a safety net against a hang, not a measure). Sound that reached
    // the monitor before the call is in the recording once it returns true
    // with seconds above the latency.
    bool WaitForMore(double seconds, int timeoutMs = 60000);
    // Ends the recording: what it holds (16-bit mono samples).
    QByteArray Stop();
    QByteArray Errors() const { return FErrors; }

private:
    TToolProcess FRecorder;
    QByteArray FPcm;
    QByteArray FErrors;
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
// Where (seconds from the start) the first stretch of such a tone begins;
// -1 when there is none.
double FirstToneAt(const QByteArray& pcm, int rate, double frequency);
// What 16-bit mono PCM holds, for a failure's message: each stretch of one
// tone (within 6 % of its first window's frequency) or of silence, with its
// start and length.
std::string DescribeTones(const QByteArray& pcm, int rate);
