// The yardstick of video_seek_bench: a video lesson played and sought as a
// plain Qt program plays one, a QMediaPlayer with a QAudioOutput and a
// QVideoWidget, a seek being setPosition, with nothing of the program's own
// player:
//
//   plain_seek_child <video> <seeks>
//
// The lesson's cues lie every 3 s from 0.5 s, six of them (as the seek
// test's lesson). It plays from the start into the first cue, then seeks to
// the next cue's start (after the last, the first) again and again, printing
// "seek <where it goes, ms> <moment of the seek>" and waiting for a line on
// its input before the next, then "end <moment>", each moment in
// nanoseconds of the steady clock.
//
// Exit code 0: every seek made; 2: wrong arguments; 3: the video did not
// play; 6: its input ended before the seeks did.

#include "VideoChildSupport.h"

#include <QtCore/QUrl>
#include <QtMultimedia/QAudioOutput>
#include <QtMultimedia/QMediaPlayer>
#include <QtMultimediaWidgets/QVideoWidget>
#include <QtWidgets/QApplication>

#include <chrono>
#include <cstdio>

int main(int argc, char** argv)
{
    qputenv("QT_MEDIA_BACKEND", "gstreamer");
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    bool seeksOk = false;
    const int seeks = args.size() == 3 ? args[2].toInt(&seeksOk) : 0;
    if (!seeksOk || seeks <= 0)
        return 2;

    QVideoWidget video;
    video.resize(400, 300);
    video.show();
    QAudioOutput output;
    QMediaPlayer player;
    player.setAudioOutput(&output);
    player.setVideoOutput(&video);
    player.setSource(QUrl::fromLocalFile(args[1]));
    player.play();
    constexpr int Cues = 6;
    const auto startOf = [](int cue) { return 500 + 3000 * cue; };
    if (!RunUntil([&] { return player.position() >= startOf(0) + 600; }))
        return 3;

    TInputLines heard;
    const auto now = [] {
        return static_cast<long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count());
    };
    int cue = 0;
    for (int n = 0; n < seeks; ++n) {
        cue = (cue + 1) % Cues;
        const long long at = now();
        player.setPosition(startOf(cue));
        std::printf("seek %d %lld\n", startOf(cue), at);
        std::fflush(stdout);
        if (!heard.Take())
            return 6;
    }
    std::printf("end %lld\n", now());
    std::fflush(stdout);
    return 0;
}
