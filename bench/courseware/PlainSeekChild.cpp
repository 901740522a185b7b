// The yardstick of video_seek_bench: a video lesson played and sought as a
// plain GStreamer player does it, a `playbin` on the default sound and a
// picture sink that keeps time as a window's would, each seek a flush seek
// (gst_element_seek_simple, FLUSH|ACCURATE, as the program's player asks),
// with nothing of the program's own player:
//
//   plain_seek_child <video> <seeks> [resume]
//
// The lesson's cues lie every 3 s from 0.5 s, six of them (as the seek
// test's lesson). It plays from the start into the first cue, then seeks to
// the next cue's start (after the last, the first) again and again, printing
// "seek <where it goes, ms> <moment of the seek>" and waiting for a line on
// its input before the next, then "end <moment>", each moment in
// nanoseconds of the steady clock. With "resume" it pauses instead (the
// pipeline to PAUSED), lets the pause be silent for as long as the
// program's seek child does, and plays on (PLAYING), each "seek" the place
// it paused at and the moment it went on.
//
// Exit code 0: every seek made; 2: wrong arguments; 3: the video did not
// play; 6: its input ended before the seeks did.

#include "VideoChildSupport.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QStringList>
#include <QtCore/QUrl>

#include <gst/gst.h>

#include <chrono>
#include <cstdio>

namespace {
// How long each pause lasts before the play goes on (as video_seek_child's).
constexpr int PauseMs = 400;
}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    bool seeksOk = false;
    const bool resume = args.size() == 4 && args[3] == QLatin1String("resume");
    const int seeks = args.size() == 3 || resume ? args[2].toInt(&seeksOk) : 0;
    if (!seeksOk || seeks <= 0)
        return 2;
    if (!gst_init_check(nullptr, nullptr, nullptr))
        return 3;

    GstElement* player = gst_element_factory_make("playbin", nullptr);
    GstElement* picture = gst_element_factory_make("fakesink", nullptr);
    if (!player || !picture)
        return 3;
    g_object_set(picture, "sync", TRUE, nullptr);
    const QByteArray uri = QUrl::fromLocalFile(args[1]).toEncoded();
    g_object_set(player, "uri", uri.constData(), "video-sink", picture, nullptr);
    if (gst_element_set_state(player, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
        return 3;
    GstBus* bus = gst_element_get_bus(player);
    bool failed = false;
    const auto position = [&]() -> gint64 {
        // The bus is read as the events run: an error ends the play.
        while (GstMessage* message = gst_bus_pop_filtered(bus, GST_MESSAGE_ERROR)) {
            failed = true;
            gst_message_unref(message);
        }
        gint64 at = -1;
        return gst_element_query_position(player, GST_FORMAT_TIME, &at) ? at / GST_MSECOND : -1;
    };

    constexpr int Cues = 6;
    const auto startOf = [](int cue) { return 500 + 3000 * cue; };
    if (!RunUntil([&] { return failed || position() >= startOf(0) + 600; }) || failed)
        return 3;

    TInputLines heard;
    const auto now = [] {
        return static_cast<long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count());
    };
    int cue = 0;
    int result = 0;
    for (int n = 0; n < seeks; ++n) {
        long long at = 0;
        long long target = 0;
        if (resume) {
            gst_element_set_state(player, GST_STATE_PAUSED);
            const QDeadlineTimer silent(PauseMs);
            RunUntil([&] { return silent.hasExpired(); });
            target = position();
            at = now();
            gst_element_set_state(player, GST_STATE_PLAYING);
        } else {
            cue = (cue + 1) % Cues;
            target = startOf(cue);
            at = now();
            gst_element_seek_simple(player, GST_FORMAT_TIME,
                                    static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE),
                                    startOf(cue) * GST_MSECOND);
        }
        std::printf("seek %lld %lld\n", target, at);
        std::fflush(stdout);
        if (!heard.Take()) {
            result = 6;
            break;
        }
    }
    if (result == 0) {
        std::printf("end %lld\n", now());
        std::fflush(stdout);
    }
    gst_element_set_state(player, GST_STATE_NULL);
    gst_object_unref(bus);
    gst_object_unref(player);
    return result;
}
