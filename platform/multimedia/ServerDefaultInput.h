#pragma once

// What the input side asks the sound server itself (PulseAudio's client
// library, which PipeWire's server answers too), each time through a
// short-lived connection of its own: the default input, which Qt 6.4 does
// not know (it marks no input as the default and answers the first source
// the server lists, whatever the user chose).

#include <QtCore/QByteArray>

class QAudioDevice;

// The name of the sound server's default source, asked anew at each call
// (a few milliseconds; at most two seconds when the server does not
// answer). Empty when no server answers.
QByteArray SoundServerDefaultSource();

// Qt's input device of the server's default source; Qt's own default when
// the server does not answer or Qt does not list that source (yet).
QAudioDevice ServerDefaultAudioInput();
