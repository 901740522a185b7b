// The real back end's devices are the sound server's own, on a private server
// of each kind (PulseAudio and PipeWire): its sinks as the outputs, the
// default first, its sources but the monitors of sinks as the inputs, their
// descriptions as their names; a sink or a source plugged in or out while
// the program runs and a default the user changed count at the next call;
// the server's formats; a server held still keeps the lists it gave last.
// Each case runs in a child process on the server (RunCaseOnPrivateServer).

#include "AudioDevice.h"
#include "AudioInput.h"
#include "MultimediaModule.h"
#include "QtAudioDevice.h"
#include "SoundServers.h"
#include "TestSupport.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QJsonValue>
#include <QtCore/QStringList>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The descriptions of the server's sinks or sources (kind "sinks" or
// "sources") in the order it lists them, the monitors of sinks left out,
// as pactl tells them.
QStringList ServerDescriptions(const QString& socket, const QString& kind)
{
    const QString listed = PactlOutputAt(socket, {QStringLiteral("--format=json"), QStringLiteral("list"), kind});
    QStringList descriptions;
    for (const QJsonValue device : QJsonDocument::fromJson(listed.toUtf8()).array()) {
        const QJsonObject o = device.toObject();
        // pactl names the sink a source monitors so.
        if (!o.value(QStringLiteral("monitor_source")).toString().isEmpty())
            continue;
        descriptions << o.value(QStringLiteral("description")).toString();
    }
    return descriptions;
}

// Each look at the system below is an action of its own, as a user's click
// is: the calls of one action share one deadline for the server's answers
// (ServerActionDeadline), and a score of questions without events between
// them, on a busy machine, would outlast it.
void NewAction()
{
    ProcessEvents();
}

// Names in order, as a failure shows them.
std::string Names(const QStringList& names)
{
    return names.join(QStringLiteral(" | ")).toStdString();
}

// The names the system shows the user, in the order it numbers its outputs
// (inputs); a device it cannot describe shows as "?".
template <class TCaps>
std::string DeviceNames(TAudioSystem& system, int (TAudioSystem::*count)(),
                        int (TAudioSystem::*getCaps)(int, TCaps&))
{
    NewAction();
    QStringList names;
    const int devices = (system.*count)();
    for (int i = 0; i < devices; ++i) {
        TCaps caps;
        names << ((system.*getCaps)(i, caps) == aeOk ? caps.Name : QStringLiteral("?"));
    }
    return Names(names);
}
std::string OutputNames(TAudioSystem& system)
{
    return DeviceNames<TAudioDeviceCaps>(system, &TAudioSystem::OutputDeviceCount, &TAudioSystem::GetOutputDeviceCaps);
}
std::string InputNames(TAudioSystem& system)
{
    return DeviceNames<TAudioInputCaps>(system, &TAudioSystem::InputDeviceCount, &TAudioSystem::GetInputDeviceCaps);
}
std::string DefaultOutputName(TAudioSystem& system)
{
    NewAction();
    TAudioDeviceCaps caps;
    return system.GetOutputDeviceCaps(AudioDefaultDevice, caps) == aeOk ? caps.Name.toStdString() : "?";
}
std::string DefaultInputName(TAudioSystem& system)
{
    NewAction();
    TAudioInputCaps caps;
    return system.GetInputDeviceCaps(AudioDefaultDevice, caps) == aeOk ? caps.Name.toStdString() : "?";
}

// Loads a null sink named name described as description: its module.
QString LoadSink(const QString& socket, const QString& name, const QString& description)
{
    return PactlOutputAt(socket, {QStringLiteral("load-module"), QStringLiteral("module-null-sink"),
                                  QStringLiteral("sink_name=") + name, QStringLiteral("rate=44100"),
                                  QStringLiteral("sink_properties=device.description=") + description});
}

// Whether the server lists exactly these sinks (the stand-in sink PipeWire
// shows while it has none gone) and their monitors: what follows compares
// with a server that has settled.
bool SinksSettled(const QString& socket, const QStringList& names)
{
    const QStringList lines = PactlOutputAt(socket, {QStringLiteral("list"), QStringLiteral("short"),
                                                     QStringLiteral("sinks")})
                                  .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (lines.size() != names.size())
        return false;
    for (const QString& name : names)
        if (!ServerListsAt(socket, QStringLiteral("sinks"), name) ||
            !ServerListsAt(socket, QStringLiteral("sources"), name + QStringLiteral(".monitor")))
            return false;
    return true;
}

// Opens output deviceId of system for a moment: the sink the server plays
// the stream on (empty when the open failed).
std::string SinkOfAnOpen(TAudioSystem& system, const QString& socket, int deviceId)
{
    NewAction();
    std::unique_ptr<TAudioOutputStream> stream;
    if (system.OpenOutput(deviceId, TAudioFormat(), false, [](TAudioNotify, std::uintptr_t) {}, stream) != aeOk)
        return std::string();
    const QString sink = SinkOfTheOnlyPlay(socket);
    stream->Close();
    return sink.toStdString();
}

// Runs inside ServerDevicesTest, on a private server of each kind with the
// two tone sources "a" and "b".
TEST(ServerDevicesOnServer, TheListsAreTheServersOwnAndFollowIt)
{
    QString socket;
    TSoundServerKind kind;
    if (!ThisProcessServer(socket, kind))
        GTEST_SKIP() << "runs inside ServerDevicesTest on its private sound server";
    auto system = CreateQtAudioSystem();
    ASSERT_TRUE(system) << MultimediaModuleError().toStdString();
    const QString speakers = QStringLiteral("Speakers");
    const QString headphones = QStringLiteral("Headphones");

    // Two sinks, the default the second loaded.
    ASSERT_FALSE(LoadSink(socket, QStringLiteral("speakers"), speakers).isEmpty());
    ASSERT_FALSE(LoadSink(socket, QStringLiteral("headphones"), headphones).isEmpty());
    ASSERT_TRUE(PactlAt(socket, {QStringLiteral("set-default-sink"), QStringLiteral("headphones")}));
    ASSERT_TRUE(LookUntil([&] {
        return SinksSettled(socket, {QStringLiteral("speakers"), QStringLiteral("headphones")}) &&
               PactlOutputAt(socket, {QStringLiteral("get-default-sink")}) == QLatin1String("headphones");
    }));
    const QStringList sources = ServerDescriptions(socket, QStringLiteral("sources"));
    ASSERT_EQ(sources.size(), 2) << sources.join(u'|').toStdString();
    ASSERT_TRUE(SetDefaultSourceAt(socket, QStringLiteral("b")));

    {
        SCOPED_TRACE("two sinks, the second the default; two sources, the second the default");
        // The default output first; the monitors of the sinks are no inputs.
        EXPECT_EQ(OutputNames(*system), Names(QStringList({headphones, speakers})));
        EXPECT_EQ(DefaultOutputName(*system), headphones.toStdString());
        EXPECT_EQ(InputNames(*system), Names(sources));
        EXPECT_EQ(DefaultInputName(*system), sources.at(1).toStdString());
        EXPECT_EQ(SinkOfAnOpen(*system, socket, 0), "headphones");
        EXPECT_EQ(SinkOfAnOpen(*system, socket, 1), "speakers");
    }

    // The user makes the first the default: output 0 is that one now.
    ASSERT_TRUE(PactlAt(socket, {QStringLiteral("set-default-sink"), QStringLiteral("speakers")}));
    ASSERT_TRUE(LookUntil(
        [&] { return PactlOutputAt(socket, {QStringLiteral("get-default-sink")}) == QLatin1String("speakers"); }));
    ASSERT_TRUE(SetDefaultSourceAt(socket, QStringLiteral("a")));
    {
        SCOPED_TRACE("the defaults changed");
        EXPECT_EQ(OutputNames(*system), Names(QStringList({speakers, headphones})));
        EXPECT_EQ(DefaultOutputName(*system), speakers.toStdString());
        EXPECT_EQ(InputNames(*system), Names(sources));
        EXPECT_EQ(DefaultInputName(*system), sources.at(0).toStdString());
        EXPECT_EQ(SinkOfAnOpen(*system, socket, AudioDefaultDevice), "speakers");
        EXPECT_EQ(SinkOfAnOpen(*system, socket, 1), "headphones");
    }

    // A sink and a source plugged in while the program runs.
    const QString spareModule = LoadSink(socket, QStringLiteral("spare"), QStringLiteral("Spare"));
    ASSERT_FALSE(spareModule.isEmpty());
    QTemporaryDir pipes;
    ASSERT_TRUE(pipes.isValid());
    const QString micModule = PactlOutputAt(
        socket, {QStringLiteral("load-module"), QStringLiteral("module-pipe-source"), QStringLiteral("source_name=mic"),
                 QStringLiteral("file=") + pipes.filePath(QStringLiteral("mic.fifo")), QStringLiteral("format=s16le"),
                 QStringLiteral("rate=44100"), QStringLiteral("channels=2"),
                 QStringLiteral("source_properties=device.description=Mic")});
    ASSERT_FALSE(micModule.isEmpty());
    const QStringList threeSinks{QStringLiteral("speakers"), QStringLiteral("headphones"), QStringLiteral("spare")};
    ASSERT_TRUE(LookUntil([&] {
        return SinksSettled(socket, threeSinks) &&
               ServerListsAt(socket, QStringLiteral("sources"), QStringLiteral("mic"));
    }));
    {
        SCOPED_TRACE("a sink and a source plugged in");
        EXPECT_EQ(OutputNames(*system), Names(QStringList({speakers, headphones, QStringLiteral("Spare")})));
        EXPECT_EQ(InputNames(*system), Names(sources + QStringList{QStringLiteral("Mic")}));
        EXPECT_EQ(SinkOfAnOpen(*system, socket, 2), "spare");
        // The default input follows the server to the new source; the
        // numbers of the others stay.
        ASSERT_TRUE(SetDefaultSourceAt(socket, QStringLiteral("mic")));
        EXPECT_EQ(DefaultInputName(*system), "Mic");
        EXPECT_EQ(InputNames(*system), Names(sources + QStringList{QStringLiteral("Mic")}));
    }

    // A sink's monitor made the default source: the default input is the
    // first input (monitors are none).
    ASSERT_TRUE(SetDefaultSourceAt(socket, QStringLiteral("headphones.monitor")));
    EXPECT_EQ(DefaultInputName(*system), sources.at(0).toStdString());

    // Both plugged out again.
    ASSERT_TRUE(PactlAt(socket, {QStringLiteral("unload-module"), spareModule}));
    ASSERT_TRUE(PactlAt(socket, {QStringLiteral("unload-module"), micModule}));
    ASSERT_TRUE(LookUntil([&] {
        return SinksSettled(socket, {QStringLiteral("speakers"), QStringLiteral("headphones")}) &&
               !ServerListsAt(socket, QStringLiteral("sources"), QStringLiteral("mic"));
    }));
    {
        SCOPED_TRACE("plugged out again");
        EXPECT_EQ(OutputNames(*system), Names(QStringList({speakers, headphones})));
        EXPECT_EQ(InputNames(*system), Names(sources));
        NewAction();
        TAudioDeviceCaps caps;
        EXPECT_EQ(system->GetOutputDeviceCaps(2, caps), aeBadDeviceId);
        TAudioInputCaps inputCaps;
        EXPECT_EQ(system->GetInputDeviceCaps(2, inputCaps), aeBadDeviceId);
    }
}

// Runs inside ServerDevicesTest: the server takes every format the layer
// plays, at any rate and in any channels it takes itself, on every device;
// an input's caps hold every standard format.
TEST(ServerDevicesOnServer, TheServersFormatsAreTheDevicesFormats)
{
    QString socket;
    TSoundServerKind kind;
    if (!ThisProcessServer(socket, kind))
        GTEST_SKIP() << "runs inside ServerDevicesTest on its private sound server";
    auto system = CreateQtAudioSystem();
    ASSERT_TRUE(system) << MultimediaModuleError().toStdString();
    ASSERT_FALSE(LoadSink(socket, QStringLiteral("speakers"), QStringLiteral("Speakers")).isEmpty());
    ASSERT_TRUE(LookUntil([&] { return SinksSettled(socket, {QStringLiteral("speakers")}); }));

    const struct {
        std::uint16_t Channels;
        std::uint32_t Rate;
        std::uint16_t Bits;
        int Result;
    } cases[] = {
        {1, 8000, 8, aeOk},           {2, 44100, 16, aeOk},      {6, 96000, 16, aeOk},
        {32, 384000, 16, aeOk},       {1, 1, 8, aeOk},           {33, 44100, 16, aeBadFormat},
        {2, 384001, 16, aeBadFormat}, {2, 44100, 24, aeBadFormat}, {0, 44100, 16, aeBadFormat},
        {2, 0, 16, aeBadFormat},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Channels << " channels, " << c.Rate << " Hz, " << c.Bits << " bits");
        TAudioFormat format;
        format.Channels = c.Channels;
        format.SampleRate = c.Rate;
        format.BitsPerSample = c.Bits;
        for (const int device : {AudioDefaultDevice, 0}) {
            NewAction();
            std::unique_ptr<TAudioOutputStream> output;
            EXPECT_EQ(system->OpenOutput(device, format, true, TAudioCallback(), output), c.Result);
            std::unique_ptr<TAudioInputStream> input;
            EXPECT_EQ(system->OpenInput(device, format, true, TAudioInputCallback(), input), c.Result);
        }
    }
    NewAction();
    TAudioInputCaps caps;
    ASSERT_EQ(system->GetInputDeviceCaps(1, caps), aeOk);
    EXPECT_EQ(caps.Formats, 0xFFFu);
}

// Runs inside ServerDevicesTest: a server held still answers no question;
// meanwhile the system keeps the devices it listed last (an open then fails
// for want of an answer, not of a device), and lists the server's own again
// once it goes on.
TEST(ServerDevicesOnServer, AServerHeldStillKeepsTheListsItGaveLast)
{
    QString socket;
    TSoundServerKind kind;
    if (!ThisProcessServer(socket, kind))
        GTEST_SKIP() << "runs inside ServerDevicesTest on its private sound server";
    auto system = CreateQtAudioSystem();
    ASSERT_TRUE(system) << MultimediaModuleError().toStdString();
    ASSERT_FALSE(LoadSink(socket, QStringLiteral("speakers"), QStringLiteral("Speakers")).isEmpty());
    ASSERT_TRUE(LookUntil([&] { return SinksSettled(socket, {QStringLiteral("speakers")}); }));
    const QStringList sources = ServerDescriptions(socket, QStringLiteral("sources"));
    ASSERT_EQ(OutputNames(*system), Names(QStringList{QStringLiteral("Speakers")}));
    ASSERT_EQ(InputNames(*system), Names(sources));

    struct TLetGo {
        QString Socket;
        ~TLetGo() { FreezeServerAt(Socket, false); }
    } letGo{socket};
    ASSERT_TRUE(FreezeServerAt(socket, true));
    EXPECT_EQ(OutputNames(*system), Names(QStringList{QStringLiteral("Speakers")}));
    EXPECT_EQ(InputNames(*system), Names(sources));
    std::unique_ptr<TAudioInputStream> input;
    EXPECT_EQ(system->OpenInput(AudioDefaultDevice, TAudioFormat(), false, TAudioInputCallback(), input),
              aeInputNoAnswer);
    ASSERT_TRUE(FreezeServerAt(socket, false));

    ASSERT_FALSE(LoadSink(socket, QStringLiteral("spare"), QStringLiteral("Spare")).isEmpty());
    ASSERT_TRUE(LookUntil([&] { return SinksSettled(socket, {QStringLiteral("speakers"), QStringLiteral("spare")}); }));
    EXPECT_EQ(OutputNames(*system), Names(QStringList({QStringLiteral("Speakers"), QStringLiteral("Spare")})));
}

class ServerDevicesTest : public ::testing::TestWithParam<TSoundServerKind> {};

TEST_P(ServerDevicesTest, TheListsAreTheServersOwnAndFollowIt)
{
    RunCaseOnPrivateServer(QStringLiteral("ServerDevicesOnServer.TheListsAreTheServersOwnAndFollowIt"), GetParam());
}

TEST_P(ServerDevicesTest, TheServersFormatsAreTheDevicesFormats)
{
    RunCaseOnPrivateServer(QStringLiteral("ServerDevicesOnServer.TheServersFormatsAreTheDevicesFormats"), GetParam());
}

TEST_P(ServerDevicesTest, AServerHeldStillKeepsTheListsItGaveLast)
{
    RunCaseOnPrivateServer(QStringLiteral("ServerDevicesOnServer.AServerHeldStillKeepsTheListsItGaveLast"), GetParam());
}

INSTANTIATE_TEST_SUITE_P(Servers, ServerDevicesTest, ::testing::ValuesIn(SoundServerKinds), TSoundServerCaseName());

}  // namespace
