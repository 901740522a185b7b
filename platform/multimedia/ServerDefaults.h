#pragma once

// What the streams ask the sound server itself (PulseAudio's client library,
// which PipeWire's server answers too), each time through a short-lived
// connection of its own: its default sink and source. Qt 6.4 marks no input
// as the default (it answers the first source the server lists, whatever
// the user chose), and knows the default sink the server had when Qt first
// asked and keeps it (a headset plugged in later is not seen).
//
// The question runs on a thread of its own. With windowAnswers, a caller on
// the window's thread waits for it as a stream's open waits for the server:
// at once while the server answers at once, and then with the window's
// timers, paints and posted events running (the user's input waits), so
// that a server that does not answer never holds the window still. Without
// it (a device's name or volume, asked where the window's events may not
// run) the caller waits for the answer.

class QAudioDevice;

// Qt's output device of the server's default sink, asked anew at each call
// (a few milliseconds; at most a second when the server does not answer);
// Qt's own default when the server does not answer or Qt does not list that
// sink (yet).
QAudioDevice ServerDefaultAudioOutput(bool windowAnswers);

// Qt's input device of the server's default source, as the sink (at most two
// seconds when the server does not answer).
QAudioDevice ServerDefaultAudioInput(bool windowAnswers);
