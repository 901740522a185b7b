#pragma once

// What the streams ask the sound server itself (PulseAudio's client library,
// which PipeWire's server answers too), each time through a short-lived
// connection of its own: its default sink and source. Qt 6.4 marks no input
// as the default (it answers the first source the server lists, whatever
// the user chose), and knows the default sink the server had when Qt first
// asked and keeps it (a headset plugged in later is not seen).
//
// The question runs on a thread of its own, with the server's answer's
// deadline (the user's action's, ServerActionDeadline, or its own limit,
// whichever comes first). A caller on the window's thread waits for it as a
// stream's open waits for the server (TServerWait: the window answers, the
// user's input is held), whatever it asks for (an open's device, a device's
// name or volume): no call into the server holds the window. The wait ends by the deadline; a thread that has not ended a margin after it is left
// to end by itself, and joined later.

class QAudioDevice;

// Qt's output device of the server's default sink, asked anew at each call
// (a few milliseconds; at most a second when the server does not answer);
// Qt's own default when the server does not answer or Qt does not list that
// sink (yet).
QAudioDevice ServerDefaultAudioOutput();

// Qt's input device of the server's default source, as the sink (at most two
// seconds when the server does not answer).
QAudioDevice ServerDefaultAudioInput();

// Whether the server answers at all: its defaults asked as above, within
// the deadline of the user's action under way (AudioServerAnswerMs at
// most). False when it does not answer in time, or there is none.
bool SoundServerAnswers();

// Joins the questions' threads left to end by themselves, waiting waitMs at
// most; those still running are let go of (the system's end).
void EndLeftServerQuestions(int waitMs);
