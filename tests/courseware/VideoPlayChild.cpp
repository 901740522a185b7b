// A program that opens a video lesson in the sentence-based video player, as
// the video study screens do, and takes steps on it, one after the other:
//
//   video_play_child <video> <step>...
//
//   wait:<ms>     lets ms pass, events running (the lesson sits open, or
//                 paused)
//   play          as the play button does (with cues ticked, from the next
//                 ticked one)
//   pause, resume, stop
//   goto:<cue>    chooses a cue from the list (GotoSentence, cues from 0)
//   select:<cue>  ticks a cue and plays only the ticked ones from then on
//   at:<ms>       waits until the player's position has reached ms
//   over          waits until the player stands stopped: the play is over
//   flashes       from now on prints "flash <ns>" for each picture the video
//                 window paints whose middle is bright after a dark one,
//                 with the moment (ns of the steady clock, which every
//                 process shares)
//
// The cues are the video's ".srt" beside it. It prints each step on a line of
// its own once taken.
//
// Exit code 0: every step taken; 2: wrong arguments; 3: the video did not
// open (the player's message is printed); 4: a step waited a minute in vain.

#include "MemoryArenas.h"
#include "DSGraph.h"
#include "UPiboVideoClass.h"
#include "VideoChildSupport.h"

#include <QtCore/QDeadlineTimer>
#include <QtCore/QStringList>
#include <QtCore/QTimer>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>

#include <chrono>
#include <cstdio>
#include <memory>

namespace {

// Whether the middle of the picture is bright (its grey above half).
bool BrightInTheMiddle(const QImage& image)
{
    return !image.isNull() && qGray(image.pixel(image.width() / 2, image.height() / 2)) > 128;
}

}  // namespace

int main(int argc, char** argv)
{
    LimitMemoryArenas();
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() < 2)
        return 2;

    // A message the player shows ends the program: nobody is there to close it.
    QTimer boxes;
    EndAtAnyMessage(boxes);

    TPiboVideoClass player;
    player.resize(400, 358);
    player.show();
    player.SetFileName(args[1]);
    player.LoadSrt(args[1]);
    if (player.TotalTime() <= 0)
        return 3;

    for (qsizetype i = 2; i < args.size(); ++i) {
        const QString step = args[i];
        const QString name = step.section(QLatin1Char(':'), 0, 0);
        bool isNumber = true;
        const int value = step.contains(QLatin1Char(':')) ? step.section(QLatin1Char(':'), 1).toInt(&isNumber) : 0;
        if (!isNumber)
            return 2;
        bool taken = true;
        if (name == QLatin1String("wait")) {
            const QDeadlineTimer until(value);
            RunUntil([&] { return until.hasExpired(); });
        } else if (name == QLatin1String("play")) {
            // As the play button does: with cues ticked, from the next one.
            if (player.VideoPlayType() == vptSelect) {
                const int next = player.NextSelected(player.PlayQueueIndex());
                player.SetPlayQueueIndex(next >= 0 ? next : player.NextSelected(0));
            }
            player.Play();
        } else if (name == QLatin1String("pause")) {
            player.Pause();
        } else if (name == QLatin1String("resume")) {
            player.Resume();
        } else if (name == QLatin1String("stop")) {
            player.Stop();
        } else if (name == QLatin1String("goto")) {
            player.GotoSentence(value);
        } else if (name == QLatin1String("select")) {
            player.SetVideoPlayType(vptSelect);
            player.SetSelected(value, true);
        } else if (name == QLatin1String("at")) {
            taken = RunUntil([&] { return player.PlayTime() >= value; });
        } else if (name == QLatin1String("flashes")) {
            // As the window paints the picture, on the window's thread.
            TVideoWindow* window = player.VideoWindow();
            auto bright = std::make_shared<bool>(false);
            window->OnPaint = [window, bright](QPainter&) {
                const auto now = std::chrono::steady_clock::now().time_since_epoch();
                const bool isBright = BrightInTheMiddle(window->CurrentImage());
                if (isBright && !*bright) {
                    std::printf("flash %lld\n",
                                static_cast<long long>(std::chrono::nanoseconds(now).count()));
                    std::fflush(stdout);
                }
                *bright = isBright;
            };
        } else if (name == QLatin1String("over")) {
            taken = RunUntil([&] { return player.VideoPlayState() == vpsStop; });
        } else {
            return 2;
        }
        if (!taken)
            return 4;
        std::printf("%s\n", qUtf8Printable(step));
        std::fflush(stdout);
    }
    return 0;
}
