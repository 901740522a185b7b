#pragma once

// The default input as the sound server has it. Qt 6.4 marks no input as
// the default and answers the first source the server lists, whatever the
// user chose; the server itself is asked instead (PulseAudio's client
// library, which PipeWire's server answers too).

#include <QtCore/QByteArray>

class QAudioDevice;

// The name of the sound server's default source, asked anew at each call
// (a connection of its own, a few milliseconds; at most a few seconds when
// the server does not answer). Empty when no server answers.
QByteArray SoundServerDefaultSource();

// Qt's input device of the server's default source; Qt's own default when
// the server does not answer or Qt does not list that source (yet).
QAudioDevice ServerDefaultAudioInput();
