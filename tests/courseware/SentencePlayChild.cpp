// A program that plays ticked sentences of a lesson through the study
// player on the real sound output, as 仅播放选中的 does:
//
//   sentence_play_child <wav> <times> <sentence>... [--keep-window-ms=<ms>]
//
// The lesson is the WAV with its ".plrc" beside it; the sentences named
// (item numbers from 0) are ticked and played, the whole selection <times>
// times in a row, each time from the first ticked sentence until the player
// says it is over. After each play it prints "played <ms>" on a line of its
// own: the position the player showed when it stopped. All in one process,
// as in the program: Qt Multimedia connects to the sound server once per
// process.
//
// With --keep-window-ms the window's thread is kept from running that long
// as the player reports a position 30 ms before the end of each ticked
// sentence the play leaves by a seek (the sentence after it in the lesson
// is not ticked), as a busy machine keeps it now and then.
//
// Exit code 0: every play ended; 2: wrong arguments; 3: the lesson did not
// open; 4: a play did not end.

#include "AudioDevice.h"
#include "LessonChild.h"

#include <QtCore/QDeadlineTimer>
#include <QtCore/QEventLoop>
#include <QtCore/QStringList>
#include <QtCore/QTimer>
#include <QtWidgets/QApplication>

#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    TAudioSystemGuard audio;
    const QStringList args = QCoreApplication::arguments();
    bool isNumber = false;
    const int times = args.size() >= 4 ? args[2].toInt(&isNumber) : 0;
    if (!isNumber || times <= 0)
        return 2;

    TPiboAudioPlay player;
    if (!OpenLesson(player, args[1]))
        return 3;
    const QString keepOption = QStringLiteral("--keep-window-ms=");
    int keepMs = 0;
    std::vector<int> ticked;
    for (qsizetype i = 3; i < args.size(); ++i) {
        if (args[i].startsWith(keepOption)) {
            keepMs = args[i].mid(keepOption.size()).toInt(&isNumber);
            if (!isNumber || keepMs <= 0)
                return 2;
            continue;
        }
        const int item = args[i].toInt(&isNumber);
        if (!isNumber || item < 0 || item >= player.Count())
            return 2;
        player.SetSelected(item, true);
        ticked.push_back(item);
    }
    player.SetPlayType(ptSelect);

    // The moments (ms of the lesson) at which the window's thread is kept.
    std::vector<int> keepAt;
    for (const int item : ticked)
        if (item + 1 < player.Count() && !player.ItemSelected(item + 1))
            keepAt.push_back(LrcTimeToMSec(player.AudioLrcItems()[item].EndTime) - 30);
    std::vector<int> keepsLeft;
    player.OnPlayProgress = [&](QObject*, int ms) {
        for (int& at : keepsLeft)
            if (at >= 0 && ms >= at && ms < at + 1000) {
                at = -1;
                std::this_thread::sleep_for(std::chrono::milliseconds(keepMs));
            }
    };

    QEventLoop loop;
    bool over = false;
    player.OnPlayOver = [&](QObject*) {
        over = true;
        loop.quit();
    };
    for (int n = 0; n < times; ++n) {
        over = false;
        if (keepMs > 0)
            keepsLeft = keepAt;
        // As the play button does in this mode: from the first ticked one.
        player.SetPlayQueueIndex(player.NextSelected(0));
        player.Play();
        // A play that never ends is a failure, not a hang: a minute is far
        // more than any lesson of the tests lasts.
        QTimer limit;
        limit.setSingleShot(true);
        QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
        limit.start(60000);
        if (!over)
            loop.exec();
        if (!over)
            return 4;
        std::printf("played %d\n", player.PlayTime());
        std::fflush(stdout);
    }
    return 0;
}
