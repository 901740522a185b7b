#pragma once

// What the child programs that play a lesson through the study player share
// (sentence_play_child of the tests, long_play_child of the benchmarks).

#include "UPiboAudioPlay.h"

#include <QtCore/QString>

// Opens the lesson wav (the WAV with its ".plrc" beside it) in player, as
// the audio study screens open one: whether it opened.
inline bool OpenLesson(TPiboAudioPlay& player, const QString& wav)
{
    player.resize(400, 200);
    player.SetFileName(wav);
    if (!player.FileOpen())
        return false;
    player.LoadLrc(wav);
    return true;
}
