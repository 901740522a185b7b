#pragma once

// Sound servers of a test's own: PulseAudio, or PipeWire with its PulseAudio
// server (pipewire-pulse), each in a runtime folder of its own with its own
// socket, reached by a process of the test through PULSE_SERVER. The
// recording or the playing runs in a child process (TServerChild), whose
// environment names the server to all of it (the video player's Qt
// Multimedia connects once per process), and which learns the server from it
// (ThisProcessServer). What is shared by both kinds: tone
// sources, a null sink as the default sink, a sink's monitor recorded, the
// server held still.

#include "TestSupport.h"
#include "ToolProcess.h"

#include <QtCore/QByteArray>
#include <QtCore/QProcess>
#include <QtCore/QSocketNotifier>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QTemporaryDir>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

enum class TSoundServerKind { PulseAudio, PipeWire };

// Both kinds, for tests that run on each.
inline constexpr TSoundServerKind SoundServerKinds[] = {TSoundServerKind::PulseAudio, TSoundServerKind::PipeWire};

// "PulseAudio" or "PipeWire" (a name a test's name may carry).
const char* SoundServerName(TSoundServerKind kind);
// Names the cases of a test run on each kind by their server:
// INSTANTIATE_TEST_SUITE_P(Servers, T, ValuesIn(SoundServerKinds), TSoundServerCaseName()).
struct TSoundServerCaseName {
    template <class TInfo>
    std::string operator()(const TInfo& info) const
    {
        return SoundServerName(info.param);
    }
};
// The programs a private server of kind and its tests need (pactl, parecord
// and sox among them) that are not installed, separated by spaces; empty when
// every one is.
std::string MissingSoundServerPrograms(TSoundServerKind kind);

// pactl against the server at socket (a private server's; the process's own
// server for an empty one): whether it succeeded.
bool PactlAt(const QString& socket, const QStringList& args);
// The same: what it printed, trimmed; empty when it failed.
QString PactlOutputAt(const QString& socket, const QStringList& args);
// Whether the server at socket lists a device named name among its kind
// ("sinks" or "sources", monitors among them).
bool ServerListsAt(const QString& socket, const QString& kind, const QString& name);
// Makes name the default source of the server at socket and waits until the
// server says so (PipeWire's session manager takes it over a moment later):
// whether that happened within a few seconds.
bool SetDefaultSourceAt(const QString& socket, const QString& name);

// Ends the PulseAudio server at socket (PipeWire's by its process id, as it
// refuses to be told): whether it was asked to end.
bool EndServerAt(const QString& socket, TSoundServerKind kind);
// Holds the PulseAudio server at socket (of a private server) still, or lets
// it go on, as TPrivateSoundServer::Freeze does: whether the signal went.
bool FreezeServerAt(const QString& socket, bool frozen);

// A source of a sine tone of frequency (44.1 kHz) on the server at socket,
// named name, until the object goes. On PulseAudio a sine source (it
// delivers faster than real time); on PipeWire, which has none, a pipe
// source that a sox process feeds the tone as fast as the server takes it
// (in real time). Whoever unloads the source meanwhile (RemoveToneSources)
// ends the feeding too.
class TToneSource {
public:
    TToneSource(const QString& socket, TSoundServerKind kind, const QString& name, int frequency);
    ~TToneSource();
    TToneSource(const TToneSource&) = delete;
    TToneSource& operator=(const TToneSource&) = delete;

    bool Loaded() const { return !FModule.isEmpty(); }

private:
    QString FSocket;
    QString FModule;
    QTemporaryDir FDir;
    std::unique_ptr<TToolProcess> FFeeder;
};

// Unloads every tone source of the server at socket (a microphone unplugged):
// whether that succeeded.
bool RemoveToneSources(const QString& socket, TSoundServerKind kind);

// A sound server of the test's own, holding two tone sources of 44.1 kHz:
// "a" of 440 Hz (listed first) and "b" of 1000 Hz (listed second), and no
// sink until a test loads one (LoadDefaultNullSink; a PipeWire server shows
// a stand-in sink meanwhile, whose monitor the audio system does not list
// as an input: no monitor of a sink is).
// Its default source is what the test sets. Every process of it is stopped
// by its id and waited for when the object goes, and ends with the test
// process when that one is killed.
class TPrivateSoundServer {
public:
    // Waits until the server is ready (or has failed).
    explicit TPrivateSoundServer(TSoundServerKind kind = TSoundServerKind::PulseAudio);
    ~TPrivateSoundServer();
    TPrivateSoundServer(const TPrivateSoundServer&) = delete;
    TPrivateSoundServer& operator=(const TPrivateSoundServer&) = delete;

    TSoundServerKind Kind() const { return FKind; }
    // False when the server could not be started or did not get ready.
    bool Ready() const { return FReady; }
    // What its processes printed.
    QByteArray Log() const;
    // The socket of its PulseAudio server.
    QString Socket() const { return FSocket; }
    // The server's address for PULSE_SERVER.
    QString Address() const { return QStringLiteral("unix:") + FSocket; }

    // pactl against this server only: whether it succeeded.
    bool Pactl(const QStringList& args);
    // Loads a null sink of 44.1 kHz named name and makes it the default
    // sink: what is played goes nowhere but to its monitor (name +
    // ".monitor", a source too). Whether that succeeded.
    bool LoadDefaultNullSink(const QString& name);
    // Holds the server still (SIGSTOP to the process its clients talk to),
    // or lets it go on: a server that takes connections and calls and
    // answers none. Whether the signal went.
    bool Freeze(bool frozen);
    // Ends every process of the server and waits for them: true when all
    // have ended.
    bool Stop();
    // After Stop: starts the server again on the same socket, with the
    // state it kept (no tone sources, no sink loaded), as a desktop starts
    // a server that went away. Whether it got ready (Ready).
    bool StartAgain();
    // Kills the server's process that runs program ("pulseaudio",
    // "pipewire", "pipewire-pulse") at once (SIGKILL, as a crash ends it)
    // and waits for its end; the others run on as they do without it.
    // Whether it ran and has ended.
    bool Kill(const QString& program);
    // After Kill: starts program again alone, as the desktop starts one part
    // of the server again, on the same socket (PipeWire's pulse server on
    // the PipeWire that ran on). Whether it got ready.
    bool StartAgain(const QString& program);

private:
    struct TServerProcess;
    // Starts program with args in the server's environment; its output goes
    // to the log.
    TServerProcess& Start(const QString& program, const QStringList& args);
    void StartPulseAudio();
    void StartPipeWire();

    TSoundServerKind FKind;
    QTemporaryDir FDir;
    QString FSocket;
    QProcessEnvironment FEnvironment;
    // In the order they were started; stopped the other way round.
    std::vector<std::unique_ptr<TServerProcess>> FProcesses;
    std::vector<std::unique_ptr<TToneSource>> FSources;
    QByteArray FEndedLog;  // what the processes ended by StartAgain printed
    bool FReady = false;
};

// The private server a process was started on by TServerChild: false when
// it runs on none.
bool ThisProcessServer(QString& socket, TSoundServerKind& kind);

// Runs the test case inner (Suite.Name) of this test program again in a
// child process on a private server of kind with two tone sources, and
// fails unless the case passes there (a case of that kind skips itself
// unless ThisProcessServer finds its server). Skips when a program the
// server needs is missing (fails on CI: PIBO_SKIP_WITHOUT).
void RunCaseOnPrivateServer(const QString& inner, TSoundServerKind kind);

// The name of the sink the server at socket plays its one stream on (empty
// when no stream or several play); a stream an output made ahead for its
// next reset is not a play.
QString SinkOfTheOnlyPlay(const QString& socket);

// Runs events until done() holds, looking at it again every 20 ms: for what
// changes without an event of this process (a server's lists, a file another
// process writes). False after timeoutMs (a safety net against a hang).
bool LookUntil(const std::function<bool()>& done, int timeoutMs = 30000);

// A child process whose sound goes to a private server (PULSE_SERVER names
// it, and ThisProcessServer finds it in the child); when it goes, a child
// still running is killed and waited for. Declared after its server, it goes
// first, whatever the end of the test; it ends with the test process when
// that one is killed.
class TServerChild : public QProcess {
public:
    explicit TServerChild(const TPrivateSoundServer& server);
    ~TServerChild() override;
};

// A case of this test program run in a TServerChild and driven step by step
// by the test that owns the server: the child tells each step it reached
// (TellDriver) and waits for the test's words (TDriverWords); the test waits
// for the steps, answers, and learns whether the case passed. Each wait
// ends after timeoutMs.
class TSteppedChild {
public:
    // inner: the case's full name (Suite.Name).
    TSteppedChild(const TPrivateSoundServer& server, const QString& inner, int timeoutMs);
    TSteppedChild(const TSteppedChild&) = delete;
    TSteppedChild& operator=(const TSteppedChild&) = delete;

    // Waits until the child has reached step (false when it ended first).
    bool Reached(const char* step);
    void Tell(const char* word);
    // Waits for the child's end: whether its case passed.
    bool Passed();
    // The end of what it printed, for a failure's message.
    std::string Printed() const;
    const QByteArray& AllPrinted() const { return FPrinted; }
    // The child's process id (0 once it has ended).
    qint64 ProcessId() const { return FChild.processId(); }

private:
    TServerChild FChild;
    QString FInner;
    int FTimeoutMs;
    QByteArray FPrinted;
};

// In the child of a TSteppedChild: tells the test a step was reached.
void TellDriver(const char* step);

// In the child of a TSteppedChild: what the test writes to it, a word a line.
class TDriverWords {
public:
    TDriverWords();
    // Waits (events running) until the test has written word on a line of
    // its own, and takes that line: a word written once ends one wait.
    bool WaitFor(const char* word, int timeoutMs = 60000);

private:
    QSocketNotifier FNotifier;
    QByteArray FText;
};

// A moment (of the steady clock, which every process of the machine shares)
// data of a recording arrived, and how many samples it held by then.
struct TRecordingArrival {
    std::chrono::steady_clock::time_point At;
    qsizetype Samples;
};

// Where in a recording of rate (seconds from its start) lies what the sink
// played at the moment t, from when its data arrived in the two seconds
// after t: early by the monitor's latency at most, never late (samples the
// server dropped make it earlier still), so that a sound found d seconds
// after that place was played at most d seconds after t.
double RecordingSecondsAt(const std::vector<TRecordingArrival>& arrivals, int rate,
                          std::chrono::steady_clock::time_point t);

// Moves the whole frames of 16-bit stereo in stereo to the end of pcm as
// mono (the mean of the two sides); a frame not yet whole stays in stereo.
void TakeStereoAsMono(QByteArray& stereo, QByteArray& pcm);

// What a sink of a private server plays, recorded from its monitor by
// parecord as 44.1 kHz 16-bit mono, read as it comes. The monitor is read
// with the latency given: at two seconds (parecord's own default) a
// PulseAudio null sink renders up to two seconds ahead whenever no stream
// asks for less, and the sound of a stream that starts then waits behind it
// in the server: an output of long latency. On PulseAudio the sink mixes a
// stream that starts, or has data again after running dry, into what it
// rendered ahead by a rewind, which the recording, that had that part
// already, cannot take back: a stream's first moments may be missing from it
// though the sink played them (at two seconds 0.2-0.3 s of paplay's, at
// 20 ms a window or two of the study player's), and more when the play
// starts before the recording's first data came (a null sink that has not
// run renders the time it slept through at once). What a sink plays from its
// first moment is read from a pipe sink instead. The recording ends when the
// object goes.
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
    // When the recording's data arrived, the samples it held by each time.
    const std::vector<TRecordingArrival>& Arrivals() const { return FArrivals; }
    // What it holds so far (16-bit mono samples).
    const QByteArray& Pcm() const { return FPcm; }
    // Called (with events, on this thread) each time data has arrived.
    std::function<void()> OnData;

private:
    // What parecord wrote, made mono.
    void TakeOutput();

    TToolProcess FRecorder;
    QByteArray FStereo;  // a frame not yet whole
    QByteArray FPcm;
    QByteArray FErrors;
    std::vector<TRecordingArrival> FArrivals;
};

// A named pipe a sink of a test's server writes into, read by a thread of
// the test.
class TSinkPipe {
public:
    TSinkPipe() = default;
    ~TSinkPipe();
    TSinkPipe(const TSinkPipe&) = delete;
    TSinkPipe& operator=(const TSinkPipe&) = delete;

    // Makes the pipe at path and opens it, holding bytes at least when bytes
    // is set (as many as the system lets a pipe hold, when fewer): empty, or
    // what failed.
    std::string Make(const QString& path, int bytes = 0);
    // Reads what the pipe holds, up to size bytes, waiting while it is empty:
    // how many; 0 once End was called (or the pipe failed).
    std::size_t ReadSome(char* to, std::size_t size);
    // Any ReadSome, waiting or to come, returns 0.
    void End();

private:
    int FPipe = -1;
    int FWake[2] = {-1, -1};  // written to by End
};

// A pipe sink of the server named name, 16-bit stereo at Rate, and what it
// has played so far, read from its pipe (made in folder) as it comes and made
// mono: what a sink plays, from its first moment, with no recording between
// (a recording of a monitor may leave out a stream's first moments, above;
// on PipeWire, with the machine busy, one was seen to lose more than a second
// of its time just as a stream began on the sink, the stream's sound with
// it). On PulseAudio the sink writes in real time (else as fast as the pipe
// is read). A sink that finds its pipe full drops what it plays: a thread
// of the test reads it at a real-time priority, and the pipe holds seconds
// of sound, so that a busy machine that holds the test up loses nothing of
// it.
class TPipeSink {
public:
    static constexpr int Rate = 44100;

    TPipeSink(TPrivateSoundServer& server, const QString& folder, const QString& name);
    ~TPipeSink();
    TPipeSink(const TPipeSink&) = delete;
    TPipeSink& operator=(const TPipeSink&) = delete;

    // Empty when the sink is loaded and its pipe is read; else what failed.
    const std::string& Problem() const { return FProblem; }
    // What it played so far (16-bit mono samples).
    QByteArray Pcm() const;

private:
    void Read();

    TSinkPipe FPipe;
    std::string FProblem;
    mutable std::mutex FLock;  // guards FPcm
    QByteArray FPcm;
    std::thread FReader;
};

// A sink of the server named name (16-bit stereo at Rate) that writes into a
// pipe, made its default sink, whose pipe a thread of the test reads at
// exactly readRate frames a second of the steady clock: a sound card of the
// test's own, whose clock runs as fast or as slow against the system's as
// readRate against Rate. The sink is driven by its reader: on PulseAudio a
// pipe sink told not to use the system's clock; on PipeWire, whose pipe sink
// writes by a timer of its own whatever the pace of its reader, a node of
// the test's own (pipewire_card) that drives its graph one cycle whenever
// the pipe has taken what the last one gave. What it tells: the moment each
// sound that follows a silence (a click) was taken from the pipe, by the
// reader's clock. While the pipe runs empty (the sink suspended, or late)
// the reader waits, and its clock starts again from the moment sound comes
// back.
class TPacedPipeSink {
public:
    static constexpr int Rate = 44100;

    // What a card of kind needs that this build lacks (the PipeWire node is
    // built only with PipeWire's development files); empty when nothing.
    static std::string Missing(TSoundServerKind kind);

    TPacedPipeSink(TPrivateSoundServer& server, const QString& folder, const QString& name, double readRate);
    ~TPacedPipeSink();
    TPacedPipeSink(const TPacedPipeSink&) = delete;
    TPacedPipeSink& operator=(const TPacedPipeSink&) = delete;

    // Empty when the sink is loaded, the default, and its pipe is read; else
    // what failed.
    const std::string& Problem() const { return FProblem; }
    // A click taken from the pipe: a sample of either side louder than a
    // tenth of full scale after a quarter of a second quieter than that. At:
    // the moment the card's clock took it; Frame: where it lies in what the
    // card took.
    struct TClick {
        std::chrono::steady_clock::time_point At;
        long long Frame;
    };
    // The clicks taken so far, in order.
    std::vector<TClick> Clicks() const;
    // The frames taken from the pipe so far.
    long long FramesRead() const;

private:
    void Read();
    // On PipeWire: starts the node of name writing into pipe, made the
    // default sink. Empty when it is; else what failed.
    std::string StartPipeWireCard(const TPrivateSoundServer& server, const QString& pipe, const QString& name);

    double FReadRate;
    std::unique_ptr<QProcess> FCard;  // the PipeWire node
    TSinkPipe FPipe;
    std::string FProblem;
    mutable std::mutex FLock;  // guards what follows
    std::condition_variable FEnd;
    bool FEnding = false;
    std::vector<TClick> FClicks;
    long long FFrames = 0;
    std::thread FReader;
};
