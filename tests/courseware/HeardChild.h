#pragma once

// What the tests of heard playback share: a program played in a child process
// on a private sound server whose default sink is a null sink, its monitor
// recorded (Qt Multimedia connects to the sound server once per process).

#include "HeardPlaces.h"
#include "SoundServers.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <chrono>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

// Whether every one of tools is installed; missing gets those that are not.
bool ToolsPresent(std::initializer_list<const char*> tools, std::string& missing);

// What a child played, heard.
struct THeardChild {
    QByteArray Output;  // what it printed
    QByteArray Pcm;     // what the sink played: 16-bit mono at TMonitorRecording::Rate
    // When the recording's data arrived (TMonitorRecording::Arrivals).
    std::vector<TRecordingArrival> Arrivals;
    QByteArray ServerLog;  // what the server printed meanwhile

    // Where in Pcm (seconds from its start) lies what the sink played at t
    // (RecordingSecondsAt).
    double SecondsAt(std::chrono::steady_clock::time_point t) const
    {
        return RecordingSecondsAt(Arrivals, TMonitorRecording::Rate, t);
    }
};

// A stream a child opened on a PulseAudio server: its name and the buffer
// (milliseconds) it asked for.
struct TStreamAsked {
    QString Name;
    double Ms;
};
// The streams, in the order they were opened, from the server's log
// (THeardChild::ServerLog).
std::vector<TStreamAsked> StreamBuffersAsked(const QByteArray& serverLog);

// Tells a child that waits to be told to go on (a line on its input for
// each time) when to: called, events running, whenever the child printed or
// the recording grew, with what was heard so far (Output, Pcm and Arrivals);
// returns how many times the child should have been told by then.
using TChildPacer = std::function<int(const THeardChild& soFar)>;

// A private server of kind whose default sink is a null sink named
// "speakers", its monitor recorded (read at latencyMs). Each step of its
// setting up is waited for (the sink and its monitor listed, the recording
// running), with a limit only against a hang.
struct TRecordedServer {
    TRecordedServer(TSoundServerKind kind, int latencyMs);
    // What the server and the recorder said, and which step failed.
    std::string Describe() const;

    TPrivateSoundServer Server;
    std::unique_ptr<TMonitorRecording> Recording;
    bool Ready = false;
    std::string Problem;
};

// Runs program with args on recorded's server (Ready) until it ends, told to
// go on by pacer (none: never), and gets what it printed and what was heard
// once settleSeconds more have reached the recording after its end (the
// monitor's latency and the sink's lead); the recording ends then. False,
// with problem, unless the child ended with 0 and the recording ran on.
bool HearChildOn(TRecordedServer& recorded, const QString& program, const QStringList& args, double settleSeconds,
                 THeardChild& heard, const TChildPacer& pacer, std::string& problem);

// The same on a server of its own (TRecordedServer), failing the test
// unless all went well; heard gets the server's log too.
void HearChild(TSoundServerKind kind, int latencyMs, const QString& program, const QStringList& args,
               double settleSeconds, THeardChild& heard, const TChildPacer& pacer = {});

// The seeks a child printed ("seek <where it went, ms> <moment, ns of the
// steady clock>"), each with where in the recording its key lies, and where
// its end lies ("end <moment>"; negative when it printed none).
std::vector<THeardSeek> SeeksHeardOf(const THeardChild& heard, double& end);

// Paces a child that seeks and then waits to be told to go on: told once
// the seek it made last has been heard at its place, after its key, for
// heardForSeconds (silences of droppedSeconds at most in step left out by a
// busy machine, JoinedInStep), or once giveUpSeconds of the recording have
// passed since the key without that (a limit against a hang: the seek was
// not heard).
TChildPacer SeekPacer(double heardForSeconds, double droppedSeconds, double giveUpSeconds);
