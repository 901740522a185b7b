#pragma once

// A lesson whose sound tells, at every moment, which moment of the
// lesson it is: a sine whose frequency rises steadily with the time. What a
// recording of it holds is read back as stretches of the lesson, each with
// where it lies in the recording: a stretch heard twice, left out or heard
// late shows as it is.

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <string>
#include <vector>

// Seconds of the lesson, from From to To.
struct TPlaceSpan {
    double From;
    double To;
};

// Makes "lesson.avi" in folder (ffmpeg: an MPEG-4 picture of one colour and
// MP3 sound, as the sample lessons are) of seconds, sounding the place tone
// within the spans sounding only and silent elsewhere, and "lesson.srt"
// beside it with one cue for each of cues ("Cue 1", "第1句" ...). Its path;
// empty when ffmpeg failed.
QString MakePlaceVideo(const QString& folder, double seconds, const std::vector<TPlaceSpan>& sounding,
                       const std::vector<TPlaceSpan>& cues);

// Makes "lesson.wav" in folder (16-bit mono of 44.1 kHz) of seconds, sounding
// the place tone from its first frame to its last, and "lesson.plrc" beside
// it with one sentence from its start: an audio lesson whose speech starts at
// once. Its path; empty when a file could not be written.
QString MakePlaceLesson(const QString& folder, double seconds);

// A stretch of the lesson heard in a recording: the lesson's seconds From to
// To, heard from At to Until (seconds of the recording). Moments lost to a
// busy machine (a few hundredths of a second) and a pause in the middle do
// not end a stretch; a jump of the lesson, back or ahead, does.
struct THeardStretch {
    double At;
    double Until;
    double From;
    double To;
};

// The stretches of the lesson that 16-bit mono PCM of rate holds, in the
// order they were heard (read in windows of 20 ms; a stretch holds three
// windows at least).
std::vector<THeardStretch> HeardStretches(const QByteArray& pcm, int rate);

// The stretches with those joined that go on in step after a silence of at
// most gapSeconds (the lesson moved on by as long as nothing was heard):
// moments a busy machine left out, the sound in step with the picture.
std::vector<THeardStretch> JoinedInStep(const std::vector<THeardStretch>& stretches, double gapSeconds);

// The stretches, for a failure's message.
std::string DescribeStretches(const std::vector<THeardStretch>& stretches);

// A seek: the lesson's second it went to, and where in the recording (seconds)
// its key or click lies.
struct THeardSeek {
    double Target;
    double At;
};

// The length of the windows a recording is read in (seconds).
inline constexpr double PlaceWindowSeconds = 0.02;

// How far the first moment heard after a seek may lie from where it went
// (the coder's lead of a few hundredths, a window's edge, the first frames
// the sound decoder gives after a seek, which it needs to start again).
inline constexpr double SeekPlaceTolerance = 0.1;

// The stretch that tells seek was heard: the first that starts after its key
// (or in the window that holds it) and before next (the next key, or the
// end; seconds of the recording), at the place the seek went. A stream the server starts late leaves out what
// it is too late for to keep in step with the picture: the stretch may start
// later in the lesson by the time since the key, never more. Null when the
// seek was not heard: a stretch at that place that started before the key
// (the sound before a seek that had no effect) does not count.
const THeardStretch* SeekHeard(const std::vector<THeardStretch>& stretches, const THeardSeek& seek, double next);
