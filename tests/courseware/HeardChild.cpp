#include "HeardChild.h"

#include "HeardPlaces.h"
#include "TestSupport.h"

#include <QtCore/QRegularExpression>
#include <QtCore/QStandardPaths>
#include <QtCore/QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <memory>

namespace {

// Limits against a hang, never a measure: a child's start and its whole
// run, and a step of the server's setting up.
constexpr int ChildStartMs = 60000;
constexpr int ChildRunMs = 250000;
constexpr int ServerStepMs = 60000;

// A child on the server whose end is waited for with events running (the
// recording is read meanwhile), told to go on as pacer says: its exit code,
// -1 when it crashed or did not end within the bound.
int RunChild(TServerChild& child, const QString& program, const QStringList& args, TMonitorRecording& recording,
             const TChildPacer& pacer, THeardChild& heard)
{
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    int told = 0;
    const auto pace = [&] {
        if (!pacer || child.state() != QProcess::Running)
            return;
        heard.Pcm = recording.Pcm();
        heard.Arrivals = recording.Arrivals();
        for (const int due = pacer(heard); told < due; ++told)
            child.write("go\n");
    };
    QObject::connect(&child, &QProcess::readyReadStandardOutput, &child, [&] {
        heard.Output += child.readAllStandardOutput();
        pace();
    });
    recording.OnData = pace;
    child.start(program, args);
    const bool started = child.waitForStarted(ChildStartMs);
    if (started)
        RunEventsUntil([&] { return child.state() == QProcess::NotRunning; }, ChildRunMs);
    recording.OnData = nullptr;
    QObject::disconnect(&child, &QProcess::readyReadStandardOutput, &child, nullptr);
    heard.Output += child.readAllStandardOutput();
    if (!started || child.state() != QProcess::NotRunning || child.exitStatus() != QProcess::NormalExit)
        return -1;
    return child.exitCode();
}

// Runs events until the server's list of kind ("sinks", "sources") names
// name: whether it did before the bound.
bool Listed(const TPrivateSoundServer& server, const char* kind, const QString& name)
{
    QTimer look;  // the list changes without an event of ours
    look.start(20);
    return RunEventsUntil(
        [&] {
            const QStringList lines =
                PactlOutputAt(server.Socket(), {QStringLiteral("list"), QStringLiteral("short"), QString::fromLatin1(kind)})
                    .split(u'\n');
            for (const QString& line : lines)
                if (line.section(u'\t', 1, 1) == name)
                    return true;
            return false;
        },
        ServerStepMs);
}

}  // namespace

bool ToolsPresent(std::initializer_list<const char*> tools, std::string& missing)
{
    for (const char* tool : tools) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            missing += std::string(tool) + " ";
    }
    return missing.empty();
}

namespace {
// The moment a field of the child's output names: nanoseconds of the steady clock.
std::chrono::steady_clock::time_point MomentOf(const QByteArray& ns)
{
    return std::chrono::steady_clock::time_point(std::chrono::nanoseconds(ns.toLongLong()));
}

// The whole lines the child printed, split into fields.
std::vector<QList<QByteArray>> LinesOf(const QByteArray& output)
{
    QList<QByteArray> lines = output.split('\n');
    lines.removeLast();  // not yet whole (empty when the output ends a line)
    std::vector<QList<QByteArray>> fields;
    for (const QByteArray& line : lines)
        fields.push_back(line.split(' '));
    return fields;
}
}  // namespace

std::vector<THeardSeek> SeeksHeardOf(const THeardChild& heard, double& end)
{
    std::vector<THeardSeek> seeks;
    end = -1;
    for (const QList<QByteArray>& fields : LinesOf(heard.Output)) {
        if (fields.size() == 3 && fields[0] == "seek")
            seeks.push_back({fields[1].toDouble() / 1000, heard.SecondsAt(MomentOf(fields[2]))});
        else if (fields.size() == 2 && fields[0] == "end")
            end = heard.SecondsAt(MomentOf(fields[1]));
    }
    return seeks;
}

TChildPacer SeekPacer(double heardForSeconds, double droppedSeconds, double giveUpSeconds)
{
    return [=](const THeardChild& soFar) {
        int seeks = 0;
        QList<QByteArray> last;
        for (const QList<QByteArray>& fields : LinesOf(soFar.Output)) {
            if (fields.size() == 3 && fields[0] == "seek") {
                ++seeks;
                last = fields;
            }
        }
        if (seeks == 0)
            return 0;
        // Where the key lies is known once the recording's data after it came.
        const auto moment = MomentOf(last[2]);
        if (soFar.Arrivals.empty() || soFar.Arrivals.back().At < moment)
            return seeks - 1;
        const THeardSeek seek{last[1].toDouble() / 1000, soFar.SecondsAt(moment)};
        constexpr int Rate = TMonitorRecording::Rate;
        const double recorded = static_cast<double>(soFar.Pcm.size() / 2) / Rate;
        if (recorded - seek.At >= giveUpSeconds)
            return seeks;
        // Only what came after the key is looked at.
        const qsizetype from = std::max<qsizetype>(0, static_cast<qsizetype>((seek.At - 0.1) * Rate));
        std::vector<THeardStretch> stretches = JoinedInStep(HeardStretches(soFar.Pcm.mid(from * 2), Rate), droppedSeconds);
        for (THeardStretch& s : stretches) {
            s.At += static_cast<double>(from) / Rate;
            s.Until += static_cast<double>(from) / Rate;
        }
        const THeardStretch* found = SeekHeard(stretches, seek, std::numeric_limits<double>::infinity());
        return found && found->Until - found->At >= heardForSeconds ? seeks : seeks - 1;
    };
}

std::vector<TStreamAsked> StreamBuffersAsked(const QByteArray& serverLog)
{
    // The server names a stream when it creates it, and logs what it asked
    // for right after.
    const QRegularExpression asked(
        QStringLiteral("Created input [0-9]+ \"([^\"]*)\"[^\n]*\n(?:[^\n]*\n)*?[^\n]*Requested tlength=([0-9.]+) ms"));
    std::vector<TStreamAsked> streams;
    for (auto m = asked.globalMatch(QString::fromUtf8(serverLog)); m.hasNext();) {
        const QRegularExpressionMatch stream = m.next();
        streams.push_back({stream.captured(1), stream.captured(2).toDouble()});
    }
    return streams;
}

TRecordedServer::TRecordedServer(TSoundServerKind kind, int latencyMs) : Server(kind)
{
    const QString sink = QStringLiteral("speakers");
    if (!Server.Ready()) {
        Problem = "the server did not start";
        return;
    }
    if (!Server.LoadDefaultNullSink(sink)) {
        Problem = "the null sink was not made the default";
        return;
    }
    // The server shows a new sink and its monitor a moment after it loaded
    // it (PipeWire later still on a busy machine); a recording of a monitor
    // not yet there ends at once.
    if (!Listed(Server, "sinks", sink) || !Listed(Server, "sources", sink + QStringLiteral(".monitor"))) {
        Problem = "the null sink or its monitor was never listed";
        return;
    }
    Recording = std::make_unique<TMonitorRecording>(Server, sink, latencyMs);
    // Sound reaches the recording once it is running.
    if (!Recording->WaitForMore(0.2, ServerStepMs)) {
        Problem = "the monitor's recording never started";
        return;
    }
    Ready = true;
}

std::string TRecordedServer::Describe() const
{
    return Problem + "\n" + Server.Log().right(4000).toStdString() +
           (Recording ? Recording->Errors().toStdString() : std::string());
}

bool HearChildOn(TRecordedServer& recorded, const QString& program, const QStringList& args, double settleSeconds,
                 THeardChild& heard, const TChildPacer& pacer, std::string& problem)
{
    TServerChild child(recorded.Server);
    const int code = RunChild(child, program, args, *recorded.Recording, pacer, heard);
    if (code != 0) {
        problem = "the child ended with " + std::to_string(code) + ": " + heard.Output.toStdString();
        return false;
    }
    if (!recorded.Recording->WaitForMore(settleSeconds, ServerStepMs)) {
        problem = "the recording ended: " + recorded.Recording->Errors().toStdString();
        return false;
    }
    heard.Pcm = recorded.Recording->Stop();
    heard.Arrivals = recorded.Recording->Arrivals();
    return true;
}

void HearChild(TSoundServerKind kind, int latencyMs, const QString& program, const QStringList& args,
               double settleSeconds, THeardChild& heard, const TChildPacer& pacer)
{
    TRecordedServer recorded(kind, latencyMs);
    ASSERT_TRUE(recorded.Ready) << recorded.Describe();
    std::string problem;
    ASSERT_TRUE(HearChildOn(recorded, program, args, settleSeconds, heard, pacer, problem)) << problem;
    EXPECT_TRUE(recorded.Server.Stop());
    heard.ServerLog = recorded.Server.Log();
}
