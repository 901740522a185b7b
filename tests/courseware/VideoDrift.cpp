#include "VideoDrift.h"

#include "TestSupport.h"
#include "ToolProcess.h"

#include <QtCore/QStringList>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <sstream>

namespace {

using TSteadyTime = std::chrono::steady_clock::time_point;

// The lesson: black, and white for two frames (25 a second) from each
// second on from its first; a click of 1 kHz for 50 ms at each such second.
QString MakeMarksVideo(const QString& folder, int marks)
{
    const QString video = folder + QStringLiteral("/marks.avi");
    const int seconds = marks + 2;
    const QStringList args{
        QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"),
        QStringLiteral("lavfi"), QStringLiteral("-i"),
        QStringLiteral("color=c=black:s=160x120:r=25:d=%1,drawbox=x=0:y=0:w=iw:h=ih:color=white:t=fill:"
                       "enable='lt(mod(n,25),2)*gte(n,25)'")
            .arg(seconds),
        QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
        QStringLiteral("aevalsrc='if(lt(mod(n,44100),2205)*gte(n,44100),0.5*sin(2*PI*1000*t),0)':s=44100:d=%1")
            .arg(seconds),
        QStringLiteral("-map"), QStringLiteral("0:v"), QStringLiteral("-map"), QStringLiteral("1:a"),
        QStringLiteral("-c:v"), QStringLiteral("mpeg4"), QStringLiteral("-q:v"), QStringLiteral("5"),
        QStringLiteral("-c:a"), QStringLiteral("libmp3lame"), QStringLiteral("-b:a"), QStringLiteral("96k"), video};
    return TToolProcess::Execute(QStringLiteral("ffmpeg"), args) == 0 ? video : QString();
}

// The marks of moments a second apart, some perhaps missing: the lesson's
// second of each, counted from the first's (which is first).
std::vector<int> SecondsOf(const std::vector<TSteadyTime>& moments, int first)
{
    std::vector<int> seconds;
    for (std::size_t i = 0; i < moments.size(); ++i) {
        if (i == 0) {
            seconds.push_back(first);
            continue;
        }
        const double apart = std::chrono::duration<double>(moments[i] - moments[i - 1]).count();
        seconds.push_back(seconds.back() + std::max(1, static_cast<int>(std::lround(apart))));
    }
    return seconds;
}

double Ms(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

}  // namespace

namespace {

// The median offset of count marks from first.
double MedianOffsetMs(std::vector<TDriftMark>::const_iterator first, std::size_t count)
{
    std::vector<double> offsets;
    for (std::size_t i = 0; i < count; ++i, ++first)
        offsets.push_back(first->OffsetMs);
    std::sort(offsets.begin(), offsets.end());
    return offsets.empty() ? 0 : offsets[offsets.size() / 2];
}

}  // namespace

double TDriftRun::DriftMs() const
{
    if (Marks.size() < StartMarks + 2 * EndMarks)
        return 0;
    return MedianOffsetMs(Marks.end() - EndMarks, EndMarks) - MedianOffsetMs(Marks.begin() + StartMarks, EndMarks);
}

double TDriftRun::WorstMs() const
{
    if (Marks.size() < StartMarks + 2 * EndMarks)
        return 0;
    const double first = MedianOffsetMs(Marks.begin() + StartMarks, EndMarks);
    double worst = 0;
    for (auto mark = Marks.begin() + StartMarks; mark != Marks.end(); ++mark)
        if (std::abs(mark->OffsetMs - first) > std::abs(worst))
            worst = mark->OffsetMs - first;
    return worst;
}

std::string TDriftRun::Describe() const
{
    std::ostringstream out;
    out << Marks.size() << " marks, drift " << DriftMs() << " ms, worst " << WorstMs() << " ms, " << StrayClicks
        << " stray clicks:";
    for (const TDriftMark& mark : Marks)
        out << ' ' << mark.Second << ':' << std::lround(mark.OffsetMs);
    return out.str();
}

void MeasureVideoDrift(const QString& childProgram, TSoundServerKind kind, int marks, double cardRate,
                       const QString& folder, TDriftRun& run)
{
    run = TDriftRun();
    const QString video = MakeMarksVideo(folder, marks);
    if (video.isEmpty()) {
        run.Problem = "ffmpeg did not make the lesson";
        return;
    }
    TPrivateSoundServer server(kind);
    if (!server.Ready()) {
        run.Problem = "the server did not start: " + server.Log().right(4000).toStdString();
        return;
    }
    TPacedPipeSink card(server, folder, QStringLiteral("card"), cardRate);
    if (!card.Problem().empty()) {
        run.Problem = card.Problem() + ": " + server.Log().right(4000).toStdString();
        return;
    }
    TServerChild child(server);
    child.setProcessChannelMode(QProcess::MergedChannels);
    QObject::connect(&child, &QProcess::readyRead, &child, [&] { run.Printed += child.readAll(); });
    // Each step of the child waits a minute at most: the play is followed
    // half a minute at a time.
    QStringList steps{video, QStringLiteral("play"), QStringLiteral("flashes")};
    for (int at = 30; at < marks; at += 30)
        steps << QStringLiteral("at:%1").arg(at * 1000);
    steps << QStringLiteral("over");
    child.start(childProgram, steps);
    // A limit against a hang only.
    const int limitMs = (2 * marks + 120) * 1000;
    if (!RunEventsUntil([&] { return child.state() == QProcess::NotRunning; }, limitMs)) {
        run.Problem = "the play did not end";
        return;
    }
    run.Printed += child.readAll();
    if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
        run.Problem = "the child failed: " + run.Printed.right(4000).toStdString();
        return;
    }
    // The last click has reached the card (the pipe holds some tenths of a
    // second, the server some more).
    const auto lastClickTaken = [&] {
        const std::vector<TSteadyTime> clicks = card.Clicks();
        return !clicks.empty() && std::chrono::steady_clock::now() - clicks.back() > std::chrono::seconds(2);
    };
    RunEventsUntil(lastClickTaken, 10000);

    std::vector<TSteadyTime> flashes;
    for (const QByteArray& line : run.Printed.split('\n'))
        if (line.startsWith("flash "))
            flashes.emplace_back(std::chrono::nanoseconds(line.mid(6).toLongLong()));
    const std::vector<TSteadyTime> clicks = card.Clicks();
    if (flashes.size() < 2 || clicks.size() < 2) {
        run.Problem = "flashes " + std::to_string(flashes.size()) + ", clicks " + std::to_string(clicks.size());
        return;
    }
    // The first flash and the first click are of one mark unless they lie
    // a second apart or more (the sound of one mark lies less than half a
    // second from its picture at the start).
    const int clickFirst = 1 + static_cast<int>(std::lround(std::chrono::duration<double>(clicks.front() -
                                                                                           flashes.front())
                                                                .count()));
    for (std::size_t i = 1; i < clicks.size(); ++i)
        if (Ms(clicks[i] - clicks[i - 1]) < TDriftRun::StrayWithinMs)
            ++run.StrayClicks;
    const std::vector<int> flashSeconds = SecondsOf(flashes, 1);
    const std::vector<int> clickSeconds = SecondsOf(clicks, clickFirst);
    for (std::size_t f = 0; f < flashes.size(); ++f) {
        const auto c = std::find(clickSeconds.begin(), clickSeconds.end(), flashSeconds[f]);
        if (c != clickSeconds.end())
            run.Marks.push_back({flashSeconds[f], Ms(clicks[static_cast<std::size_t>(c - clickSeconds.begin())] -
                                                     flashes[f])});
    }
}
