#pragma once

// Picture against sound over a long play of a video lesson on a sound card
// whose clock runs faster or slower than the system's: a private sound
// server whose default sink is a pipe read by the test at a pace of its own
// (TPacedPipeSink). The lesson flashes its picture white and clicks once a
// second; the video player plays it in a child process (video_play_child),
// which tells the moment the window painted each flash; the pipe's reader
// tells the moment the "card" played each click, on its own clock. The
// server counts what the pipe holds in its latency, so the position the
// player follows is what the card has played: a mark's click less its flash
// is how far the picture lies from the sound, on any card.
//
// Where a mark lies in the lesson itself is read from the file by ffmpeg:
// its click's first sample as the sound decodes, its flash's first frame.
// They need not be at one moment (a lesson made with an MP3 track in AVI
// holds the encoder's lead-in of silence before the sound, and its frames
// are placed whole frames apart), and the player shows what the file holds:
// a mark is measured against the file's own.

#include "SoundServers.h"

#include <QtCore/QString>

#include <cstddef>
#include <map>
#include <string>
#include <vector>

// One mark of the lesson (its second) heard and seen: its click's moment
// less its flash's (ms). Held: the machine held a processor still from a
// tenth of a second before the first of the two to the last
// (TMachineHolds): the mark measures the hold, not the player.
struct TDriftMark {
    int Second;
    double OffsetMs;
    bool Held = false;
};

struct TDriftRun {
    std::vector<TDriftMark> Marks;  // in the lesson's order
    // The lesson's own: each second's click less its flash (ms), and the
    // time of a frame (ms), as ffmpeg reads the file.
    std::map<int, double> LessonOffsetMs;
    double FrameMs = 0;
    // Clicks the card took less than StrayWithinMs after the one before:
    // sound the lesson does not hold (the marks lie a second apart).
    int StrayClicks = 0;
    static constexpr double StrayWithinMs = 900;
    // Flashes painted with no click within half a second.
    int LoneFlashes = 0;
    // Whether the machine's holds were watched (TMachineHolds::Watching).
    bool HoldsWatched = false;
    QByteArray Printed;             // what the child printed
    std::string Problem;            // what went wrong; empty when the play was measured

    // How far a mark's picture lies from its sound beyond what the lesson
    // holds (ms; less than 0: the picture came late).
    double ApartMs(const TDriftMark& mark) const;
    // The mark from the second on that lies furthest apart, and how far
    // (ms); 0 without one. Marks the machine held are left out here and
    // below.
    double WorstApartMs() const;
    // The marks from the second on that lie more than a frame apart.
    int MarksBeyondAFrame() const;
    // The marks measured: those the machine did not hold.
    int MarksMeasured() const;
    // The marks, for a failure's message.
    std::string Describe() const;
};

// Plays a lesson of marks marks (one a second from its first second, a
// second of silence after the last) in childProgram (video_play_child) on a
// private server of kind whose card takes cardRate frames a second of its
// 44.1 kHz, made in folder. run.Problem tells what failed, if anything.
void MeasureVideoDrift(const QString& childProgram, TSoundServerKind kind, int marks, double cardRate,
                       const QString& folder, TDriftRun& run);
