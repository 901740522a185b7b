// The video player's sound output device in Qt Multimedia's terms: the one
// part of the module besides the player (QtMediaPlayer.cpp) that asks Qt
// Multimedia for its devices. The audio device layer lists the server's own
// (ServerDefaults.h).

#include "ServerDefaults.h"

#include <QtMultimedia/QAudioDevice>
#include <QtMultimedia/QMediaDevices>

QAudioDevice ServerDefaultAudioOutput()
{
    const TServerDevices server = AskServerDevices(OutputOpenQuestionWaitMs);
    if (!server.DefaultSink.isEmpty())
        for (const QAudioDevice& device : QMediaDevices::audioOutputs())
            if (device.id() == server.DefaultSink)
                return device;
    return QMediaDevices::defaultAudioOutput();
}
