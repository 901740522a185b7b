#pragma once

// Picture against sound over a long play of a video lesson on a sound card
// whose clock runs faster or slower than the system's: a private sound
// server whose default sink is a pipe read by the test at a pace of its own
// (TPacedPipeSink). The lesson flashes its picture white and clicks at the
// same moment once a second; the video player plays it in a child process
// (video_play_child), which tells the moment each flash reached the video
// sink; the pipe's reader tells the moment each click was taken by the
// "card". What the pipe and the server hold ahead of the card is the same
// all along, so a click's moment less its flash's moves only as much as the
// sound drifts from the picture.

#include "SoundServers.h"

#include <QtCore/QString>

#include <cstddef>
#include <string>
#include <vector>

// One mark of the lesson (its second) heard and seen: its click's moment
// less its flash's (ms).
struct TDriftMark {
    int Second;
    double OffsetMs;
};

struct TDriftRun {
    std::vector<TDriftMark> Marks;  // in the lesson's order
    // Clicks the card took less than StrayWithinMs after the one before:
    // sound the lesson does not hold (the marks lie a second apart).
    int StrayClicks = 0;
    static constexpr double StrayWithinMs = 900;
    QByteArray Printed;             // what the child printed
    std::string Problem;            // what went wrong; empty when the play was measured

    // How far the sound moved from the picture over the play (ms): the
    // median offset of the last EndMarks marks less that of the EndMarks
    // after the first StartMarks (a mark whose flash a busy machine handed
    // over late moves neither; the server settles the stream's latency in
    // the first seconds of a play).
    double DriftMs() const;
    // The mark's offset after the first StartMarks that lies furthest from
    // the median DriftMs starts from, less that (ms).
    double WorstMs() const;
    static constexpr std::size_t StartMarks = 5;
    static constexpr std::size_t EndMarks = 5;
    // The marks, for a failure's message.
    std::string Describe() const;
};

// Plays a lesson of marks marks (one a second from its first second, a
// second of silence after the last) in childProgram (video_play_child) on a
// private server of kind whose card takes cardRate frames a second of its
// 44.1 kHz, made in folder. run.Problem tells what failed, if anything.
void MeasureVideoDrift(const QString& childProgram, TSoundServerKind kind, int marks, double cardRate,
                       const QString& folder, TDriftRun& run);
