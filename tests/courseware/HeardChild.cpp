#include "HeardChild.h"

#include "TestSupport.h"

#include <QtCore/QRegularExpression>
#include <QtCore/QStandardPaths>

#include <gtest/gtest.h>

#include <memory>

namespace {

// A child on the server whose end is waited for with events running (the
// recording is read meanwhile): its exit code, -1 when it crashed or did not
// end within the bound (a safety net against a hang, not a measure).
int RunChild(TServerChild& child, const QString& program, const QStringList& args, QByteArray& output)
{
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(program, args);
    if (!child.waitForStarted(30000))
        return -1;
    RunEventsUntil([&] { return child.state() == QProcess::NotRunning; }, 110000);
    output = child.readAllStandardOutput();
    if (child.state() != QProcess::NotRunning || child.exitStatus() != QProcess::NormalExit)
        return -1;
    return child.exitCode();
}

// A server of kind with a null sink as the default sink and its monitor recorded.
struct TRecordedServer {
    TRecordedServer(TSoundServerKind kind, int latencyMs) : Server(kind)
    {
        if (!Server.Ready() || !Server.LoadDefaultNullSink(QStringLiteral("speakers")))
            return;
        Recording = std::make_unique<TMonitorRecording>(Server, QStringLiteral("speakers"), latencyMs);
        // Sound reaches the recording once it is running.
        Ready = Recording->WaitForMore(0.2);
    }
    TPrivateSoundServer Server;
    std::unique_ptr<TMonitorRecording> Recording;
    bool Ready = false;
};

}  // namespace

bool ToolsPresent(std::initializer_list<const char*> tools, std::string& missing)
{
    for (const char* tool : tools) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            missing += std::string(tool) + " ";
    }
    return missing.empty();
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

void HearChild(TSoundServerKind kind, int latencyMs, const QString& program, const QStringList& args,
               double settleSeconds, THeardChild& heard)
{
    TRecordedServer recorded(kind, latencyMs);
    ASSERT_TRUE(recorded.Ready) << recorded.Server.Log().right(4000).toStdString()
                                << (recorded.Recording ? recorded.Recording->Errors().toStdString() : "");
    TServerChild child(recorded.Server);
    ASSERT_EQ(RunChild(child, program, args, heard.Output), 0) << heard.Output.toStdString();
    ASSERT_TRUE(recorded.Recording->WaitForMore(settleSeconds));
    heard.Pcm = recorded.Recording->Stop();
    heard.Arrivals = recorded.Recording->Arrivals();
    EXPECT_TRUE(recorded.Server.Stop());
    heard.ServerLog = recorded.Server.Log();
}
