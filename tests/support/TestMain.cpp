// The start of every test executable (its main is TestProgramMain.cpp): a
// Qt application (offscreen under CTest) with the audio system guard and the
// program's pictures registered and its style in place, then the tests.

#include "TestSupport.h"

#include "AudioDevice.h"
#include "MemoryArenas.h"
#include "PiboPictures.h"
#include "ScrollBarStyle.h"

#include <QtCore/QByteArray>
#include <QtCore/QCoreApplication>
#include <QtCore/QSettings>
#include <QtCore/QString>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QApplication>

#include <gtest/gtest.h>

#include <optional>

namespace {

// A sound server holds a limited number of connections (PulseAudio 64), and
// every test process takes a few: the test command starts several servers
// and CTest gives each case one of them (its resource `sound`, id:<name>),
// whose socket is <PIBO_TEST_SOUND_SERVERS>/<name>/native. Run without that
// (a case started by hand, CTest given no resource file), a case uses the
// user's server; a case a test starts on a server of its own (PULSE_SERVER
// set) keeps that one.
void UseTheSoundServerCTestGave()
{
    const QByteArray folder = qgetenv("PIBO_TEST_SOUND_SERVERS");
    const QByteArray given = qgetenv("CTEST_RESOURCE_GROUP_0_SOUND");
    if (folder.isEmpty() || given.isEmpty() || !qEnvironmentVariableIsEmpty("PULSE_SERVER"))
        return;
    for (const QByteArray& field : given.split(',')) {
        if (!field.startsWith("id:"))
            continue;
        const QByteArray name = field.mid(3);
        if (!name.isEmpty() && !name.contains('/') && name != "." && name != "..")
            qputenv("PULSE_SERVER", "unix:" + folder + '/' + name + "/native");
        return;
    }
}

// The sound server's calls made on the window's thread without its events
// handled between them count as one action of the user's, all bound by the
// deadline of its first call. A user's next click comes after the window has
// handled its events: so does each test, lest a run of tests (slow under a
// sanitizer) share one deadline.
class TEachTestAnAction : public ::testing::EmptyTestEventListener
{
    void OnTestStart(const ::testing::TestInfo&) override { QCoreApplication::processEvents(); }
};

// The folder of the test process's settings, for its child processes.
constexpr char SettingsHomeVariable[] = "PIBO_TEST_SETTINGS_HOME";

}  // namespace

int RunTestMain(int argc, char** argv)
{
    UseTheSoundServerCTestGave();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Each test runs in its own process, many at once: settings that Qt or
    // the program keep for the user (the file dialog's history and last
    // folder among them) go to a folder of this process, not to the user's
    // shared one. (The user's configuration folder itself stays: the sound
    // server's client finds its key there.) A test's child processes (one
    // killed in the middle of a write, one that ends at once) take the folder
    // of the process that started them: theirs would be left behind.
    std::optional<QTemporaryDir> ownSettingsHome;
    QString settingsHome = qEnvironmentVariable(SettingsHomeVariable);
    if (settingsHome.isEmpty()) {
        ownSettingsHome.emplace();
        if (ownSettingsHome->isValid()) {
            settingsHome = ownSettingsHome->path();
            qputenv(SettingsHomeVariable, settingsHome.toUtf8());
        }
    }
    if (!settingsHome.isEmpty()) {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsHome);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsHome);
    }
    LimitMemoryArenas();
    QApplication app(argc, argv);
    // Every stream of the sound server still open is closed before the application object goes.
    TAudioSystemGuard audio;
    RegisterPiboPictures();
    UseScrollBarStyle();
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new TEachTestAnAction);
    return RUN_ALL_TESTS();
}
