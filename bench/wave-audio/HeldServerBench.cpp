// Record clicked while the sound server is held still (SIGSTOP to the
// process its clients talk to), as the speak screens have it: the recorder
// set up as theirs, the click handed to the window as the window system
// hands it, in the window's own loop, and the message shown in a box. For
// each click: how long after it the message came (the limit is
// AudioServerAnswerMs from the click), and whether a key and a click given
// while the window waited acted after the box, in order. A private server of
// each kind, started anew for every click; each click in a process of its
// own (Qt Multimedia connects once per process).
//
//   held_server_bench [clicks] [pulseaudio|pipewire|both]
//
// 8 clicks on both servers by default. Not a test: it prints a table. Run it
// on a quiet machine and beside busy loops (four per core) to see the
// delay a busy machine adds.

#include "AudioDevice.h"
#include "MMWRec.h"
#include "QtAudioDevice.h"
#include "RecordingSupport.h"
#include "SoundServers.h"
#include "TestSupport.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEventLoop>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtGui/QWindow>
#include <QtGui/qpa/qwindowsysteminterface.h>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QWidget>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace {

using TClock = std::chrono::steady_clock;

template <class TDelivery>
void Button(QWidget* widget, QEvent::Type type)
{
    QWindow* window = widget->window()->windowHandle();
    const QPointF local = widget->mapTo(widget->window(), widget->rect().center());
    const QPointF global = widget->mapToGlobal(widget->rect().center());
    QWindowSystemInterface::handleMouseEvent<TDelivery>(
        window, local, global, type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::LeftButton, type);
}

template <class TDelivery>
void Click(QWidget* widget)
{
    Button<TDelivery>(widget, QEvent::MouseButtonPress);
    Button<TDelivery>(widget, QEvent::MouseButtonRelease);
}

// In a process on a held server: one click on Record. Prints
// "@click <ms to the message> <1 when the input given meanwhile acted after the box, in order> <message>".
int ClickOnce(const QString& socket)
{
    auto* real = dynamic_cast<TQtAudioSystem*>(&AudioSystem());
    if (!real) {
        std::printf("@click -1 0 no real audio system\n");
        return 1;
    }
    QTemporaryDir dir;
    QWidget window;
    window.resize(320, 120);
    auto* record = new QPushButton(QStringLiteral("Record"), &window);
    record->setGeometry(10, 10, 140, 30);
    auto* other = new QPushButton(QStringLiteral("Other"), &window);
    other->setGeometry(170, 10, 140, 30);
    record->setFocusPolicy(Qt::NoFocus);
    other->setFocusPolicy(Qt::NoFocus);
    auto* line = new QLineEdit(&window);
    line->setGeometry(10, 60, 300, 30);
    window.show();
    RunEventsUntil([&] { return window.windowHandle() && window.windowHandle()->isExposed(); });
    window.activateWindow();
    line->setFocus();

    QStringList told;
    QObject::connect(other, &QPushButton::clicked, [&] { told << QStringLiteral("other"); });
    QObject::connect(line, &QLineEdit::textChanged, [&](const QString& text) { told << QStringLiteral("typed ") + text; });
    bool clicked = false;
    bool given = false;
    // The input comes as the window waits for the server.
    real->ObserveAnswerDeadlines([&](TClock::time_point) {
        if (!clicked || std::exchange(given, true))
            return;
        QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::AsynchronousDelivery>(
            line->window()->windowHandle(), QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::AsynchronousDelivery>(
            line->window()->windowHandle(), QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        Click<QWindowSystemInterface::AsynchronousDelivery>(other);
    });

    TSndWaveRecorder recorder;
    SetUpAsTheScreens(recorder);
    recorder.Wave()->SetFileName(dir.filePath(QStringLiteral("held.wav")));
    TClock::time_point clickAt;
    TClock::time_point messageAt;
    QString message;
    QObject::connect(record, &QPushButton::clicked, [&] {
        clicked = true;
        clickAt = TClock::now();
        try {
            recorder.Start();
        } catch (const std::exception& e) {
            message = QString::fromLocal8Bit(e.what());
        }
        messageAt = TClock::now();
        if (message.isEmpty())
            return;
        QMessageBox box(QMessageBox::Information, QStringLiteral("pibozun"), message, QMessageBox::Ok, &window);
        QMetaObject::invokeMethod(
            &box,
            [&] {
                told << QStringLiteral("box");
                box.accept();
            },
            Qt::QueuedConnection);
        box.exec();
    });

    FreezeServerAt(socket, true);
    ProcessEvents();
    {
        QEventLoop loop;
        QMetaObject::invokeMethod(
            &loop,
            [&] {
                Click<QWindowSystemInterface::SynchronousDelivery>(record);
                loop.quit();
            },
            Qt::QueuedConnection);
        loop.exec();
    }
    FreezeServerAt(socket, false);
    RunEventsUntil([&] { return told.contains(QStringLiteral("other")); }, 10000);
    real->ObserveAnswerDeadlines(nullptr);
    const bool acted = told == QStringList({QStringLiteral("box"), QStringLiteral("typed a"), QStringLiteral("other")});
    const double ms = message.isEmpty() ? -1 : std::chrono::duration<double, std::milli>(messageAt - clickAt).count();
    std::printf("@click %.1f %d %s\n", ms, acted ? 1 : 0,
                message.isEmpty() ? "(no message)" : message.simplified().toUtf8().constData());
    std::fflush(stdout);
    return 0;
}

struct TClickResult {
    double Ms = -1;
    bool Acted = false;
    std::string Message;
};

// One click in a child process on a fresh private server of kind.
bool RunClick(TSoundServerKind kind, TClickResult& result)
{
    TPrivateSoundServer server(kind);
    if (!server.Ready())
        return false;
    TServerChild child(server);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--click")});
    if (!child.waitForFinished(60000))
        return false;
    for (const QByteArray& line : child.readAll().split('\n')) {
        if (!line.startsWith("@click "))
            continue;
        const QList<QByteArray> fields = line.mid(7).split(' ');
        if (fields.size() < 3)
            return false;
        result.Ms = fields[0].toDouble();
        result.Acted = fields[1] == "1";
        result.Message = line.mid(7 + fields[0].size() + fields[1].size() + 2).toStdString();
        return true;
    }
    return false;
}

std::string LoadAverage()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed().toStdString() : std::string("?");
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    QString socket;
    TSoundServerKind kind;
    if (args.contains(QStringLiteral("--click")) && ThisProcessServer(socket, kind)) {
        TAudioSystemGuard guard;
        return ClickOnce(socket);
    }
    const int clicks = args.size() > 1 && args[1].toInt() > 0 ? args[1].toInt() : 8;
    const QString which = args.size() > 2 ? args[2] : QStringLiteral("both");
    std::vector<TSoundServerKind> kinds;
    if (which != QLatin1String("pipewire"))
        kinds.push_back(TSoundServerKind::PulseAudio);
    if (which != QLatin1String("pulseaudio"))
        kinds.push_back(TSoundServerKind::PipeWire);
    std::printf("Record clicked on a held server: ms from the click to the message (limit %d), input acted after "
                "the box\nload average at the start: %s\n\n",
                AudioServerAnswerMs, LoadAverage().c_str());
    std::printf("%-10s %8s %8s %8s %12s  %s\n", "server", "min", "median", "max", "max - limit", "input acted");
    for (const TSoundServerKind k : kinds) {
        const std::string missing = MissingSoundServerPrograms(k);
        const char* name = k == TSoundServerKind::PulseAudio ? "PulseAudio" : "PipeWire";
        if (!missing.empty()) {
            std::printf("%-10s missing: %s\n", name, missing.c_str());
            continue;
        }
        std::vector<double> ms;
        int acted = 0;
        std::vector<std::string> odd;
        for (int i = 0; i < clicks; ++i) {
            TClickResult r;
            if (!RunClick(k, r) || r.Ms < 0) {
                odd.push_back(r.Message.empty() ? std::string("(the click did not run)") : r.Message);
                continue;
            }
            ms.push_back(r.Ms);
            acted += r.Acted ? 1 : 0;
        }
        std::sort(ms.begin(), ms.end());
        if (ms.empty()) {
            std::printf("%-10s no click measured\n", name);
        } else {
            std::printf("%-10s %8.0f %8.0f %8.0f %12.0f  %d of %zu\n", name, ms.front(), ms[ms.size() / 2], ms.back(),
                        ms.back() - AudioServerAnswerMs, acted, ms.size());
        }
        for (const std::string& o : odd)
            std::printf("           %s\n", o.c_str());
    }
    std::printf("\nload average at the end: %s\n", LoadAverage().c_str());
    return 0;
}
