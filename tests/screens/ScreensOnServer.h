#pragma once

// What the study screens' tests on a private sound server share: the real
// sound output in place on this process's server, and a server started again
// where the program looks for one.

#include "AudioDevice.h"
#include "MultimediaModule.h"
#include "QtAudioDevice.h"
#include "SoundServers.h"
#include "TestSupport.h"
#include "UFrmShowInfo.h"

#include <QtCore/QString>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtTest/QTest>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

// On this process's private server (at socket): a null sink speakers made
// the server's default, failures no caller takes shown in the box (as in the
// program), and the real audio system in place.
inline void UseRealOutputOnServer(const QString& socket, std::unique_ptr<TShowInfoExceptionHandler>& errors,
                                  std::unique_ptr<TQtAudioSystem>& real)
{
    ASSERT_TRUE(PactlAt(socket, {QStringLiteral("load-module"), QStringLiteral("module-null-sink"),
                                 QStringLiteral("sink_name=speakers"), QStringLiteral("rate=44100")}));
    ASSERT_TRUE(PactlAt(socket, {QStringLiteral("set-default-sink"), QStringLiteral("speakers")}));
    // PipeWire's session manager takes a new default over a moment later.
    ASSERT_TRUE(RunEventsUntil(
        [&] { return PactlOutputAt(socket, {QStringLiteral("get-default-sink")}) == QStringLiteral("speakers"); },
        20000));
    errors = std::make_unique<TShowInfoExceptionHandler>();
    real = CreateQtAudioSystem();
    ASSERT_TRUE(real) << MultimediaModuleError().toStdString();
    SetAudioSystem(real.get());
}

// The test's audio system back in place of the real one, whose streams are
// closed, and the box no longer shows failures.
inline void EndRealOutput(TAudioSystem& test, std::unique_ptr<TQtAudioSystem>& real,
                          std::unique_ptr<TShowInfoExceptionHandler>& errors)
{
    SetAudioSystem(&test);
    if (real)
        real->CloseAllStreams();
    errors.reset();
}

// A private server of kind, started again where the program looks for one
// (PULSE_SERVER); what it plays is read from its default sink, a pipe sink
// named speakers.
struct TServerAgain {
    explicit TServerAgain(TSoundServerKind kind) : Server(kind) {}

    // Makes the pipe sink the default and waits until real lists an output.
    void Start(TQtAudioSystem& real)
    {
        ASSERT_TRUE(Server.Ready()) << Server.Log().toStdString();
        ASSERT_TRUE(Pipes.isValid());
        Speakers.emplace(Server, Pipes.path(), QStringLiteral("speakers"));
        ASSERT_EQ(Speakers->Problem(), "") << Server.Log().right(4000).toStdString();
        ASSERT_TRUE(Server.Pactl({QStringLiteral("set-default-sink"), QStringLiteral("speakers")}));
        // PipeWire's session manager takes a new default over a moment later.
        ASSERT_TRUE(RunEventsUntil(
            [&] {
                return PactlOutputAt(Server.Socket(), {QStringLiteral("get-default-sink")}) ==
                       QStringLiteral("speakers");
            },
            20000));
        qputenv("PULSE_SERVER", Server.Address().toUtf8());
        QTimer look;
        look.start(50);
        ASSERT_TRUE(RunEventsUntil([&] { return real.OutputDeviceCount() > 0; }, 20000));
    }

    TPrivateSoundServer Server;
    QTemporaryDir Pipes;
    std::optional<TPipeSink> Speakers;
};

// A study screen's fixture Base (its Screen, its test audio System) run
// inside the test that starts it in a process of its own on a private sound
// server (ThisProcessServer; skipped without it): the screen plays on the
// real sound output, to a null sink made the server's default.
template <class Base>
class TScreenOnServer : public Base {
protected:
    void SetUp() override
    {
        Base::SetUp();
        if (!ThisProcessServer(Socket, Kind))
            GTEST_SKIP() << "runs inside the test that starts it on its private sound server";
        ASSERT_NO_FATAL_FAILURE(UseRealOutputOnServer(Socket, Errors, Real));
    }
    void TearDown() override
    {
        this->Screen.reset();
        ProcessEvents();
        EndRealOutput(this->System, Real, Errors);
        Base::TearDown();
    }

    // Clicks button where the screen draws it.
    void Click(QWidget* button)
    {
        QWidget* screen = this->Screen.get();
        ASSERT_TRUE(button->isVisible() && button->isEnabled());
        ASSERT_EQ(screen->childAt(button->mapTo(screen, button->rect().center())), button);
        QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
    }

    QString Socket;
    TSoundServerKind Kind = TSoundServerKind::PulseAudio;
    std::unique_ptr<TQtAudioSystem> Real;
    std::unique_ptr<TShowInfoExceptionHandler> Errors;
};
