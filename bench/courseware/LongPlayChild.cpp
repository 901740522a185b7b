// The long play's child: plays a whole lesson through the study player on the
// real sound output, as the audio study screens play it from its start to
// its end:
//
//   long_play_child <wav>
//
// The lesson is the WAV with its ".plrc" beside it. Each time the position
// the player reports (what the screens show) passes a whole second it prints
// "pos <ms> <moment>" on a line of its own: the position and the moment of
// the report (nanoseconds of the steady clock, which every process of the
// machine shares); at the end "over <ms> <moment>". All in one process, as
// in the program: Qt Multimedia connects to the sound server once per
// process.
//
// Exit code 0: the play ended; 2: wrong arguments; 3: the lesson did not
// open; 4: the play did not end in time or the output failed.

#include "AudioDevice.h"
#include "LessonChild.h"

#include <QtCore/QEventLoop>
#include <QtCore/QStringList>
#include <QtCore/QTimer>
#include <QtWidgets/QApplication>

#include <chrono>
#include <cstdio>

namespace {

long long SteadyNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    TAudioSystemGuard audio;
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 2)
        return 2;

    TPiboAudioPlay player;
    if (!OpenLesson(player, args[1]))
        return 3;
    player.SetPlayType(ptAll);

    QEventLoop loop;
    bool over = false;
    bool failed = false;
    int nextSecond = 0;
    player.OnPlayProgress = [&](QObject*, int playTime) {
        if (playTime < nextSecond * 1000)
            return;
        std::printf("pos %d %lld\n", playTime, SteadyNs());
        std::fflush(stdout);
        nextSecond = playTime / 1000 + 1;
    };
    player.OnPlayOver = [&](QObject*) {
        over = true;
        loop.quit();
    };
    player.OnPlayFailed = [&](QObject*) {
        failed = true;
        loop.quit();
    };
    player.SetPlayQueueIndex(0);
    player.Play();
    // A play that never ends is a failure, not a hang: a minute past the
    // lesson's length.
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    limit.start(player.TotalTime() + 60000);
    if (!over && !failed)
        loop.exec();
    if (!over || failed)
        return 4;
    std::printf("over %d %lld\n", player.PlayTime(), SteadyNs());
    std::fflush(stdout);
    return 0;
}
