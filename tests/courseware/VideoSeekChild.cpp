// A program that shows a video lesson on the 视频浏览 screen, as the main
// window hosts it (the hot keys registered on the window around it, which
// hands them to the screen), plays it with F8 into its first sentence, and
// then seeks again and again by one of the learner's ways:
//
//   video_seek_child <video> <way> <seeks> <listen ms | ask> [x]
//
//   altx    Alt+X: the next sentence (after the last, the first)
//   altz    Alt+Z: the sentence before (before the first, the last)
//   f9      F9: the current sentence again from its start
//   row     a click on another row of the sentence list
//   bar     a click on the seek bar where it is drawn, inside another sentence
//   resume  F8 to pause, and once the pause has been silent for a moment,
//           F8 again: the play goes on where it stood (a "seek" to there)
//
// Keys go to the control with the focus, clicks where the control is drawn:
// handed to Qt as the window system would, or with "x" through the X server
// the program runs on (its test extension; the xcb platform), as a learner's
// keyboard and mouse send them.
// After each seek it listens for <listen ms>, events running, or with "ask"
// until a line comes on its standard input (the test has heard the seek).
// For each seek it prints "seek <where it goes, ms> <moment of the key or
// click>", and at
// the end "end <moment>", each moment in nanoseconds of the steady clock
// (which the test's process shares). The lesson's cues are the video's
// ".srt" beside it. All in one process, as in the program.
//
// Exit code 0: every seek taken; 2: wrong arguments; 3: the lesson did not
// open, or a message showed (printed); 4: the play did not reach its first
// sentence within a minute, or did not pause; 5: a click on the seek bar
// found no sentence; 6: its input ended before the seeks did; 7: the X
// server's test extension or the window's keyboard focus was not to be had.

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
#include "XTestInput.h"

#include <QtCore/QDeadlineTimer>
#include <QtCore/QDir>
#include <QtCore/QStringList>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtGui/QGuiApplication>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QVBoxLayout>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <utility>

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

// How long the resume's pause lasts before the key that ends it.
constexpr int PauseMs = 400;

long long Now()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The learner's keys and clicks: handed to Qt as the window system would
// (keys to the control with the focus), or through the X server.
class TLearner {
public:
    explicit TLearner(TXTestInput* x) : FX(x) {}

    void Key(QWidget* window, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        if (FX) {
            // X key symbols (X11/keysymdef.h).
            const unsigned long symbol = key == Qt::Key_X    ? 0x78
                                         : key == Qt::Key_Z  ? 0x7A
                                         : key == Qt::Key_F8 ? 0xFFC5
                                                             : 0xFFC6;  // F9
            if (modifiers & Qt::AltModifier)
                FX->Key(symbol, {0xFFE9});  // Alt_L
            else
                FX->Key(symbol);
            return;
        }
        QWidget* focus = QApplication::focusWidget();
        QTest::keyClick(focus ? focus : window, key, modifiers);
    }

    void Click(QWidget* widget, const QPoint& at)
    {
        if (FX)
            FX->Click(widget->mapToGlobal(at));
        else
            QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, at);
    }

private:
    TXTestInput* FX;
};

// Tells when a widget has had a mouse button's release, and what a value
// read just before it handled it was.
class TReleaseWatch : public QObject {
public:
    TReleaseWatch(QWidget* widget, std::function<std::int64_t()> read) : FRead(std::move(read))
    {
        widget->installEventFilter(this);
    }
    bool Released = false;
    std::int64_t Value = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonRelease) {
            Released = true;
            Value = FRead();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<std::int64_t()> FRead;
};

}  // namespace

int main(int argc, char** argv)
{
    LimitMemoryArenas();
    QApplication app(argc, argv);
    TAudioSystemGuard audio;
    RegisterPiboPictures();
    const QStringList args = QCoreApplication::arguments();
    const bool throughX = args.size() == 6 && args[5] == QLatin1String("x");
    bool seeksOk = false;
    bool listenOk = false;
    const bool shaped = args.size() == 5 || throughX;
    const int seeks = shaped ? args[3].toInt(&seeksOk) : 0;
    const bool ask = shaped && args[4] == QLatin1String("ask");
    const int listenMs = shaped && !ask ? args[4].toInt(&listenOk) : 0;
    const QString way = shaped ? args[2] : QString();
    if (!seeksOk || (!ask && (!listenOk || listenMs <= 0)) || seeks <= 0 ||
        !QStringList{"altx", "altz", "f9", "row", "bar", "resume"}.contains(way))
        return 2;
    std::unique_ptr<TXTestInput> xInput;
    if (throughX) {
        xInput = std::make_unique<TXTestInput>();
        if (QGuiApplication::platformName() != QLatin1String("xcb") || !xInput->Usable())
            return 7;
    }
    TLearner learner(xInput.get());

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
    if (xInput) {
        // The X server gives the keys to the window with its focus (the
        // window asks for it: no window manager), else to the one under the
        // pointer.
        if (!QTest::qWaitForWindowActive(&host))
            return 7;
        xInput->Move(host.mapToGlobal(host.rect().center()));
    }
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
    learner.Key(&host, Qt::Key_F8);
    if (!RunUntil([&] { return player->PlayTime() >= startOf(0) + 600; }))
        return 4;

    TInputLines heard;
    TPiboProgressBar* bar = host.Screen->Transport()->piboProgress;
    TPiboStringGrid* grid = host.Screen->Grid;
    // Where a click on the bar put it, read as the release reaches it.
    TReleaseWatch barReleased(bar->PaintBox(), [bar] { return std::int64_t(bar->Position()); });
    for (int n = 0; n < seeks; ++n) {
        const int index = player->PlayQueueIndex();
        long long at = 0;
        std::int64_t target = 0;
        if (way == QLatin1String("altx")) {
            target = startOf(index >= count - 1 ? 0 : index + 1);
            at = Now();
            learner.Key(&host, Qt::Key_X, Qt::AltModifier);
        } else if (way == QLatin1String("altz")) {
            target = startOf(index <= 0 ? count - 1 : index - 1);
            at = Now();
            learner.Key(&host, Qt::Key_Z, Qt::AltModifier);
        } else if (way == QLatin1String("f9")) {
            target = startOf(index);
            at = Now();
            learner.Key(&host, Qt::Key_F9);
        } else if (way == QLatin1String("row")) {
            const int row = (index + 2) % count;
            target = startOf(row);
            at = Now();
            learner.Click(grid->viewport(), grid->CellRect(1, row).center());
        } else if (way == QLatin1String("resume")) {
            // Paused; the pause heard as silence for a moment; then on.
            learner.Key(&host, Qt::Key_F8);
            if (!RunUntil([&] { return player->VideoPlayState() == vpsPause; }))
                return 4;
            const QDeadlineTimer silent(PauseMs);
            RunUntil([&] { return silent.hasExpired(); });
            target = player->PlayTime();
            at = Now();
            learner.Key(&host, Qt::Key_F8);
        } else {
            // A second into a sentence three on: the track's point there,
            // less half the thumb (a press puts the thumb's middle under
            // the mouse).
            const int cue = (index + 3) % count;
            const int width = bar->Width();
            const int x = static_cast<int>(std::lround(static_cast<double>(startOf(cue) + 1000) * width / bar->Max())) -
                          bar->ThumbRect().width() / 2;
            barReleased.Released = false;
            at = Now();
            learner.Click(bar->PaintBox(), QPoint(x, bar->PaintBox()->height() / 2));
            if (!RunUntil([&] { return barReleased.Released; }))
                return 5;
            target = barReleased.Value;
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
