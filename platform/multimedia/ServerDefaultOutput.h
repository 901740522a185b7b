#pragma once

// What the output side asks the sound server itself (PulseAudio's client
// library, which PipeWire's server answers too), through a short-lived
// connection of its own: the default output. Qt 6.4 knows the default sink
// the server had when Qt first asked, and keeps it: a default chosen later
// (a headset plugged in, the desktop's choice) is not seen.

#include <QtCore/QByteArray>

class QAudioDevice;

// The name of the sound server's default sink, asked anew at each call (a
// few milliseconds; at most a second when the server does not answer).
// Empty when no server answers.
QByteArray SoundServerDefaultSink();

// Qt's output device of the server's default sink; Qt's own default when the
// server does not answer or Qt does not list that sink (yet).
QAudioDevice ServerDefaultAudioOutput();
