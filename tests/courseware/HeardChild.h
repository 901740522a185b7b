#pragma once

// What the tests of heard playback share: a program played in a child process
// on a private sound server whose default sink is a null sink, its monitor
// recorded (Qt Multimedia connects to the sound server once per process).

#include "SoundServers.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <chrono>
#include <initializer_list>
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

// Runs program with args on a private server of kind whose default sink is a
// null sink, its monitor recorded (read at latencyMs), and fails unless the child
// ends with 0: heard gets what it printed, and what was heard once
// settleSeconds more have reached the recording after the child's end (the
// monitor's latency and the sink's lead).
void HearChild(TSoundServerKind kind, int latencyMs, const QString& program, const QStringList& args,
               double settleSeconds, THeardChild& heard);
