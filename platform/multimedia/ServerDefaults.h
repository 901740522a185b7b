#pragma once

// What the audio side asks the sound server itself (PulseAudio's client
// library, which PipeWire's server answers too), each time through a
// short-lived connection of its own: its sinks and sources as it lists them
// now (names and descriptions) and its default sink and source. The devices
// are asked anew at every count, name and open, so that a headset plugged
// in, a microphone unplugged or a default the user changed counts at once.
//
// The question runs on a thread of its own, with the server's answer's
// deadline (the user's action's, ServerActionDeadline, or its own limit,
// whichever comes first); the thread waits for the server's answers through
// TServerWait. A caller on the window's thread waits for the question as a
// stream's open waits for the server (TServerWait: the window answers, the
// user's input is held), whatever it asks for (an open's device, a device's
// name or volume): no call into the server holds the window. The server's
// answer is due a share of the time before the action's deadline, so that
// the question's thread has ended by that deadline too: nothing of a
// question outlasts the click's deadline; a thread that has not ended by
// then is left to end by itself, and joined later.

#include "AudioDevice.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <cstdint>
#include <vector>

// How long a question may take: a server that is up answers in
// milliseconds. The sinks asked at the open of an output are given half of
// that: the output's stream keeps a wait of its own besides.
inline constexpr int QuestionWaitMs = AudioServerAnswerMs;
inline constexpr int OutputOpenQuestionWaitMs = AudioServerAnswerMs / 2;

// A sink or a source as the server lists it.
struct TServerDevice {
    QByteArray Name;      // the server's name of it: a stream connects to it by this
    QString Description;  // what the user is shown (the name when the server gives none)
};

// What the server said of its devices, in one answer.
struct TServerDevices {
    enum class TAnswer {
        Listed,    // the server answered
        NoServer,  // no server, or it refused the connection: no devices
        TimeUp,    // it did not answer in time (held still, or busy)
    };
    TAnswer Answer = TAnswer::NoServer;
    std::vector<TServerDevice> Sinks;    // in the server's order
    std::vector<TServerDevice> Sources;  // in the server's order; the monitors of sinks are left out
    QByteArray DefaultSink;              // empty when the server has none
    QByteArray DefaultSource;            // the same; it may be a monitor

    bool Listed() const { return Answer == TAnswer::Listed; }
};

// Whether the server's devices take format: any the layer plays (8-bit
// unsigned or 16-bit signed samples) at a rate and in channels the server
// takes; it converts to what each device plays. Nothing is asked.
bool ServerTakesFormat(const TAudioFormat& format);

// The version of the server's client library, as a device's caps give it.
std::uint32_t ServerDriverVersion();

// The server's devices and defaults, asked now, waitMs at most (less when
// the action's deadline comes first).
TServerDevices AskServerDevices(int waitMs);

// Whether the server answers at all, asked as above within the deadline of
// the user's action under way (AudioServerAnswerMs at most). False when it
// does not answer in time, or there is none.
bool SoundServerAnswers();

// Joins the questions' threads left to end by themselves, waiting waitMs at
// most; those still running are let go of (the system's end).
void EndLeftServerQuestions(int waitMs);
