#pragma once

// The media graph's player. FFmpeg reads the file; its sound is played
// through the audio device layer's output (AudioDevice.h), as an audio
// lesson's is: the system's default output at each start, its position what
// the sound server has played; and its picture is decoded on a thread of its
// own, each frame shown once that position reaches the frame's time. The
// heard sound is the clock, so picture and sound keep together whatever the
// sound card's pace. Media without sound runs its picture on the system's
// clock.
//
// Two threads work for an open file, each over a reading of the file of its
// own: the sound thread decodes and queues the sound from the place the play
// stands (sample for sample: a seek is heard from its target), the picture
// thread decodes from the key frame before that place and shows each frame
// in its time. A seek moves the sound at once; the sound never waits for the
// picture.
//
// The player's calls are made on the window's thread; its reports
// (OnFrame of the sink, OnEnd, OnError) come there too, queued.

#include <QtCore/QObject>
#include <QtCore/QSize>
#include <QtCore/QString>
#include <QtGui/QImage>

#include "OffWindowThread.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

// Where the player shows its picture: it keeps the newest frame.
class TVideoFrameSink : public QObject {
public:
    explicit TVideoFrameSink(QObject* parent = nullptr);
    ~TVideoFrameSink() override;

    // A new picture is there (told on the window's thread, once for any
    // number of frames that came meanwhile).
    std::function<void()> OnFrame;
    // The newest picture; empty before the first.
    QImage FrameImage() const;
    QSize FrameSize() const;

    // Any thread: the new picture, told to OnFrame on the window's thread.
    void Present(const QImage& image);
    // Any thread: no picture.
    void Clear();

    // The size (device pixels, at the screen's pixel ratio) the window
    // shows pictures at: the player makes them at it, on its thread, and
    // the window only copies them (a picture scaled as it is painted takes
    // the window's thread and Qt's painting threads, which wait for the
    // processor beside other work). Empty: each frame's own size.
    struct TPictureSize {
        QSize Pixels;
        qreal Ratio = 1;
    };
    void SetPictureSize(QSize pixels, qreal ratio);
    TPictureSize PictureSize() const;

private:
    mutable std::mutex FLock;
    QImage FImage;
    TPictureSize FPictureSize;
    bool FTold = true;  // OnFrame heard of the newest picture (or one is on its way)
};

class TMediaPlayer {
public:
    // meFormat: the file, or a stream in it, cannot be read or decoded;
    // meSoundOutput: the sound output failed (its server went away, held
    // the sound, or did not answer).
    enum TError { meNone, meFormat, meSoundOutput };

    TMediaPlayer();
    ~TMediaPlayer();
    TMediaPlayer(const TMediaPlayer&) = delete;
    TMediaPlayer& operator=(const TMediaPlayer&) = delete;

    // A file read and its decoders made ready, not yet played.
    struct TMedia;
    // Reads a file's description and gets its decoders ready. It blocks
    // while it reads (a local file: a moment) and touches no player, so it
    // runs on any thread. nullptr when the file cannot be played, with why
    // (English) set, and streamFault when the file was read but a stream of
    // it cannot be decoded.
    static std::shared_ptr<TMedia> ReadFile(const QString& fileName, QString* why = nullptr,
                                            bool* streamFault = nullptr);
    // Takes a file ReadFile read, closing what was open; it stands at its
    // start, its first frame shown.
    void Open(std::shared_ptr<TMedia> media);
    // Stops and closes the file: its threads joined, its sound output closed.
    void Close();

    bool HasMedia() const { return FMedia != nullptr; }
    bool HasVideo() const;
    bool HasSound() const;
    QSize Resolution() const;
    // Milliseconds.
    std::int64_t Duration() const;

    // Plays from the place the player stands. The sound output is opened
    // on the system's default output (or moved there); one that fails is
    // told to OnError (meSoundOutput) and the play does not start.
    void Play();
    // Holds the play where it was heard; queued sound is let go.
    void Pause();
    // Moves to ms: a play goes on from there, a held one shows the frame
    // there.
    void Seek(std::int64_t ms);
    bool Playing() const;
    // Milliseconds: what has been heard (what the system's clock has run,
    // for media without sound), never past the duration.
    std::int64_t Position() const;

    // The picture's sink; nullptr: the picture is shown nowhere.
    void SetVideoOutput(TVideoFrameSink* sink);
    TVideoFrameSink* VideoOutput() const;
    // Linear amplitude 0 .. 1, applied to the sound as it is queued.
    void SetVolume(float amplitude);

    // The play reached the end of the media (the player holds there).
    std::function<void()> OnEnd;
    // The play failed; it stands where it was heard.
    std::function<void(TError error)> OnError;

private:
    void Reported(std::uint64_t serial, std::uint64_t generation, bool end, TError error);
    // While a picture plays, the window's thread, which shows each frame
    // when its sound is heard, asks for short turns: woken for a frame on a
    // busy machine it runs before the threads of long turns.
    void FollowPlay();

    std::shared_ptr<TMedia> FMedia;
    std::optional<TShortTurns> FShowTurns;
    TVideoFrameSink* FSink = nullptr;
    float FVolume = 1.0f;
    // What the threads tell reaches the player through this, on the
    // window's thread, while the player lives.
    std::shared_ptr<std::function<void(std::uint64_t serial, std::uint64_t generation, bool end, TError error)>>
        FReport;
};
