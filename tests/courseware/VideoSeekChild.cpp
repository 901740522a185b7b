// A program that shows a video lesson on the 视频浏览 screen, as the main
// window hosts it (the hot keys registered on the window around it, which
// hands them to the screen), plays it with F8 into its first sentence, and
// then seeks again and again by one of the learner's ways:
//
//   video_seek_child <video> <way> <seeks> <listen ms | ask>
//
//   altx  Alt+X: the next sentence (after the last, the first)
//   altz  Alt+Z: the sentence before (before the first, the last)
//   f9    F9: the current sentence again from its start
//   row   a click on another row of the sentence list
//   bar   a click on the seek bar where it is drawn, inside another sentence
//
// Keys go to the control with the focus, clicks where the control is drawn.
// After each seek it listens for <listen ms>, events running, or with "ask"
// until a line comes on its standard input (the test has heard the seek).
// For each seek it prints "seek <where it goes, ms> <moment of the key or
// click>", and at
// the end "end <moment>", each moment in nanoseconds of the steady clock
// (which the test's process shares). The lesson's cues are the video's
// ".srt" beside it. All in one process, as in the program: Qt Multimedia
// connects to the sound server once per process.
//
// Exit code 0: every seek taken; 2: wrong arguments; 3: the lesson did not
// open, or a message showed (printed); 4: the play did not reach its first
// sentence within a minute; 5: a click on the seek bar found no sentence;
// 6: its input ended before the seeks did.

#include "AudioDevice.h"
#include "HotKeys.h"
#include "MemoryArenas.h"
#include "PiboPictures.h"
#include "ProgramFolder.h"
#include "UCommonFun.h"
#include "UDataOperaterFun.h"
#include "UFrmVideoBrowseRecite.h"
#include "UPiboComponent.h"
#include "UPiboStringGrid.h"
#include "UPiboVideoClass.h"
#include "UStudyTransport.h"
#include "VideoChildSupport.h"

#include <QtCore/QDeadlineTimer>
#include <QtCore/QDir>
#include <QtCore/QStringList>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QVBoxLayout>

#include <chrono>
#include <cmath>
#include <cstdio>

namespace {

// Stands in for the main window: the hot keys are registered on it, and it
// hands each one to the screen it hosts.
class THost : public QWidget {
public:
    TFrmVideoBrowseRecite* Screen = nullptr;

protected:
    bool event(QEvent* e) override
    {
        if (e->type() == THotKeyEvent::EventType()) {
            if (Screen)
                Screen->HandleHotKey(static_cast<THotKeyEvent*>(e)->Id());
            return true;
        }
        return QWidget::event(e);
    }
};

long long Now()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A key pressed and released as the keyboard sends it: to the control with
// the focus.
void PressKey(QWidget* window, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QWidget* focus = QApplication::focusWidget();
    QTest::keyClick(focus ? focus : window, key, modifiers);
}

}  // namespace

int main(int argc, char** argv)
{
    LimitMemoryArenas();
    QApplication app(argc, argv);
    TAudioSystemGuard audio;
    RegisterPiboPictures();
    const QStringList args = QCoreApplication::arguments();
    bool seeksOk = false;
    bool listenOk = false;
    const int seeks = args.size() == 5 ? args[3].toInt(&seeksOk) : 0;
    const bool ask = args.size() == 5 && args[4] == QLatin1String("ask");
    const int listenMs = args.size() == 5 && !ask ? args[4].toInt(&listenOk) : 0;
    const QString way = args.size() == 5 ? args[2] : QString();
    if (!seeksOk || (!ask && (!listenOk || listenMs <= 0)) || seeks <= 0 ||
        !QStringList{"altx", "altz", "f9", "row", "bar"}.contains(way))
        return 2;

    // A program folder of its own, for the screen's temporary files.
    QTemporaryDir folder;
    if (!folder.isValid() || !QDir(folder.path()).mkpath(QStringLiteral("temp")))
        return 3;
    SetProgramFolder(folder.path());

    // A message the screen shows ends the program: nobody is there to close it.
    QTimer boxes;
    EndAtAnyMessage(boxes);

    THost host;
    auto* layout = new QVBoxLayout(&host);
    layout->setContentsMargins(0, 0, 0, 0);
    // Hosted as the main window hosts a study screen: a widget of its own.
    host.Screen = new TFrmVideoBrowseRecite;
    host.Screen->setParent(&host, Qt::Widget);
    layout->addWidget(host.Screen);
    RegisterHotKeys(&host);
    host.Screen->SetMediaFile(args[1]);
    host.resize(900, 700);
    host.show();
    host.activateWindow();
    // The screen makes its player and opens the lesson once shown.
    TPiboVideoClass* player = nullptr;
    if (!RunUntil([&] {
            player = host.Screen->VideoPlayer();
            return player && player->Count() >= 4 && player->TotalTime() > 0;
        }))
        return 3;
    const int count = player->Count();
    const auto startOf = [&](int cue) { return SrtTimeToMSec(player->VideoLrcItems().at(cue).StartTime); };

    // Into the first sentence.
    PressKey(&host, Qt::Key_F8);
    if (!RunUntil([&] { return player->PlayTime() >= startOf(0) + 600; }))
        return 4;

    TInputLines heard;
    TPiboProgressBar* bar = host.Screen->Transport()->piboProgress;
    TPiboStringGrid* grid = host.Screen->Grid;
    for (int n = 0; n < seeks; ++n) {
        const int index = player->PlayQueueIndex();
        long long at = 0;
        std::int64_t target = 0;
        if (way == QLatin1String("altx")) {
            target = startOf(index >= count - 1 ? 0 : index + 1);
            at = Now();
            PressKey(&host, Qt::Key_X, Qt::AltModifier);
        } else if (way == QLatin1String("altz")) {
            target = startOf(index <= 0 ? count - 1 : index - 1);
            at = Now();
            PressKey(&host, Qt::Key_Z, Qt::AltModifier);
        } else if (way == QLatin1String("f9")) {
            target = startOf(index);
            at = Now();
            PressKey(&host, Qt::Key_F9);
        } else if (way == QLatin1String("row")) {
            const int row = (index + 2) % count;
            target = startOf(row);
            at = Now();
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, grid->CellRect(1, row).center());
        } else {
            // A second into a sentence three on: the track's point there,
            // less half the thumb (a press puts the thumb's middle under
            // the mouse).
            const int cue = (index + 3) % count;
            const int width = bar->Width();
            const int x = static_cast<int>(std::lround(static_cast<double>(startOf(cue) + 1000) * width / bar->Max())) -
                          bar->ThumbRect().width() / 2;
            at = Now();
            QTest::mouseClick(bar->PaintBox(), Qt::LeftButton, Qt::NoModifier,
                              QPoint(x, bar->PaintBox()->height() / 2));
            target = bar->Position();
            if (player->IndexOfTime(target) != cue)
                return 5;
        }
        std::printf("seek %lld %lld\n", static_cast<long long>(target), at);
        std::fflush(stdout);
        if (ask) {
            if (!heard.Take())
                return 6;
        } else {
            const QDeadlineTimer listen(listenMs);
            RunUntil([&] { return listen.hasExpired(); });
        }
    }
    std::printf("end %lld\n", Now());
    std::fflush(stdout);
    UnregisterHotKeys(&host);
    return 0;
}
