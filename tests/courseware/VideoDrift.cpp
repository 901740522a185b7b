#include "VideoDrift.h"

#include "MachineHolds.h"
#include "TestSupport.h"
#include "ToolProcess.h"

#include <QtCore/QList>
#include <QtCore/QStringList>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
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

// What a tool printed on its standard output; empty (with why) when it
// failed.
QByteArray ToolOutput(const QString& program, const QStringList& args, std::string& why)
{
    TToolProcess tool;
    tool.start(program, args);
    if (!tool.waitForStarted(30000) || !tool.waitForFinished(300000) || tool.exitStatus() != QProcess::NormalExit ||
        tool.exitCode() != 0) {
        why = program.toStdString() + " failed: " + tool.readAllStandardError().right(2000).toStdString();
        return {};
    }
    return tool.readAllStandardOutput();
}

// Where the marks lie in the lesson itself, as ffmpeg reads the file: each
// second's click (its first loud sample, by the card's rule) less its flash
// (its first bright frame), and the time of a frame.
void ReadLessonMarks(const QString& video, int marks, TDriftRun& run)
{
    // The frames' times and brightness, as the file's decoder gives them.
    for (const QChar c : video) {
        if (!c.isLetterOrNumber() && !QStringLiteral("/_.-").contains(c)) {
            run.Problem = "the lesson's path needs quoting in a filter: " + video.toStdString();
            return;
        }
    }
    const QByteArray frames = ToolOutput(
        QStringLiteral("ffprobe"),
        {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-f"), QStringLiteral("lavfi"),
         QStringLiteral("-i"), QStringLiteral("movie=%1,signalstats").arg(video), QStringLiteral("-show_entries"),
         QStringLiteral("frame=best_effort_timestamp_time:frame_tags=lavfi.signalstats.YAVG"), QStringLiteral("-of"),
         QStringLiteral("csv=p=0")},
        run.Problem);
    if (!run.Problem.empty())
        return;
    std::map<int, double> flashes;  // second: time (s)
    std::vector<double> frameGaps;
    double last = -1;
    bool bright = false;
    for (const QByteArray& line : frames.split('\n')) {
        const QList<QByteArray> fields = line.trimmed().split(',');
        bool timed = false;
        bool lit = false;
        const double at = fields.value(0).toDouble(&timed);
        const double luma = fields.value(1).toDouble(&lit);
        if (!timed || !lit)
            continue;
        if (last >= 0 && at > last)
            frameGaps.push_back(at - last);
        last = at;
        const bool isBright = luma > 128;
        if (isBright && !bright)
            flashes.emplace(static_cast<int>(std::lround(at)), at);
        bright = isBright;
    }
    // The sound as the file's decoder gives it, one channel at 44.1 kHz.
    constexpr int Rate = 44100;
    const QByteArray sound =
        ToolOutput(QStringLiteral("ffmpeg"),
                   {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), video, QStringLiteral("-map"),
                    QStringLiteral("0:a"), QStringLiteral("-ac"), QStringLiteral("1"), QStringLiteral("-ar"),
                    QString::number(Rate), QStringLiteral("-f"), QStringLiteral("s16le"), QStringLiteral("-")},
                   run.Problem);
    if (!run.Problem.empty())
        return;
    constexpr int Loud = 3277;  // as the card hears a click
    const long long quietFrames = Rate / 4;
    long long quiet = quietFrames;  // the lesson starts silent
    const auto* samples = reinterpret_cast<const std::int16_t*>(sound.constData());
    const long long count = sound.size() / 2;
    for (long long i = 0; i < count; ++i) {
        if (std::abs(samples[i]) < Loud) {
            ++quiet;
            continue;
        }
        if (quiet >= quietFrames) {
            const double at = static_cast<double>(i) / Rate;
            const auto flash = flashes.find(static_cast<int>(std::lround(at)));
            if (flash != flashes.end())
                run.LessonOffsetMs[flash->first] = (at - flash->second) * 1000;
        }
        quiet = 0;
    }
    if (!frameGaps.empty()) {
        std::sort(frameGaps.begin(), frameGaps.end());
        run.FrameMs = frameGaps[frameGaps.size() / 2] * 1000;
    }
    if (static_cast<int>(run.LessonOffsetMs.size()) < marks || run.FrameMs <= 0)
        run.Problem = "the lesson holds " + std::to_string(run.LessonOffsetMs.size()) + " marks of " +
                      std::to_string(marks) + ", frames " + std::to_string(run.FrameMs) + " ms apart";
}

double Ms(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

}  // namespace

double TDriftRun::ApartMs(const TDriftMark& mark) const
{
    const auto lesson = LessonOffsetMs.find(mark.Second);
    return mark.OffsetMs - (lesson != LessonOffsetMs.end() ? lesson->second : 0);
}

double TDriftRun::WorstApartMs() const
{
    double worst = 0;
    for (const TDriftMark& mark : Marks)
        if (mark.Second >= 2 && !mark.Held && std::abs(ApartMs(mark)) > std::abs(worst))
            worst = ApartMs(mark);
    return worst;
}

int TDriftRun::MarksBeyondAFrame() const
{
    return static_cast<int>(std::count_if(Marks.begin(), Marks.end(), [this](const TDriftMark& mark) {
        return mark.Second >= 2 && !mark.Held && std::abs(ApartMs(mark)) > FrameMs;
    }));
}

int TDriftRun::MarksMeasured() const
{
    return static_cast<int>(
        std::count_if(Marks.begin(), Marks.end(), [](const TDriftMark& mark) { return !mark.Held; }));
}

std::string TDriftRun::Describe() const
{
    const double lesson = LessonOffsetMs.empty() ? 0 : LessonOffsetMs.begin()->second;
    std::ostringstream out;
    out << Marks.size() << " marks, " << Marks.size() - static_cast<std::size_t>(MarksMeasured())
        << " held by the machine" << (HoldsWatched ? "" : " (its holds not watched)") << ", worst "
        << WorstApartMs() << " ms apart, " << MarksBeyondAFrame() << " beyond a frame of " << FrameMs
        << " ms (the lesson's own click less flash " << lesson << " ms), " << StrayClicks << " stray clicks, "
        << LoneFlashes << " lone flashes; second:apart (h: held)";
    for (const TDriftMark& mark : Marks)
        out << ' ' << mark.Second << ':' << std::lround(ApartMs(mark)) << (mark.Held ? "h" : "");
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
    ReadLessonMarks(video, marks, run);
    if (!run.Problem.empty())
        return;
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
    // From here on the machine's holds are watched: a mark is measured
    // from its click's and its flash's moments.
    const TMachineHolds holds;
    run.HoldsWatched = holds.Watching();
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
        const std::vector<TPacedPipeSink::TClick> clicks = card.Clicks();
        return !clicks.empty() && std::chrono::steady_clock::now() - clicks.back().At > std::chrono::seconds(2);
    };
    RunEventsUntil(lastClickTaken, 10000);

    std::vector<TSteadyTime> flashes;
    for (const QByteArray& line : run.Printed.split('\n'))
        if (line.startsWith("flash "))
            flashes.emplace_back(std::chrono::nanoseconds(line.mid(6).toLongLong()));
    const std::vector<TPacedPipeSink::TClick> clicks = card.Clicks();
    // Every hold up to now is seen.
    holds.WaitWatchedPast(std::chrono::steady_clock::now());
    if (flashes.empty() || clicks.empty()) {
        run.Problem = "flashes " + std::to_string(flashes.size()) + ", clicks " + std::to_string(clicks.size());
        return;
    }
    for (std::size_t i = 1; i < clicks.size(); ++i)
        if (Ms(clicks[i].At - clicks[i - 1].At) < TDriftRun::StrayWithinMs)
            ++run.StrayClicks;
    // A click's second: where it lies in what the card took, a lesson's
    // second apart from the first click's.
    const auto secondOf = [&](const TPacedPipeSink::TClick& click) {
        return 1 + static_cast<int>(std::lround(static_cast<double>(click.Frame - clicks.front().Frame) /
                                                TPacedPipeSink::Rate));
    };
    // Each flash is of the click nearest to it (a flash the window never
    // painted leaves its click without a mark, and no other mark moves).
    std::vector<bool> taken(clicks.size(), false);
    for (const TSteadyTime flash : flashes) {
        const auto nearest = std::min_element(clicks.begin(), clicks.end(), [&](const auto& a, const auto& b) {
            return std::abs(Ms(a.At - flash)) < std::abs(Ms(b.At - flash));
        });
        const auto index = static_cast<std::size_t>(nearest - clicks.begin());
        if (std::abs(Ms(nearest->At - flash)) >= 500 || taken[index]) {
            ++run.LoneFlashes;
            continue;
        }
        taken[index] = true;
        // A hold a tenth of a second before both still weighs: the
        // player's clock is the server's answers, some 20 ms apart.
        const bool held = holds.HeldWithin(std::min(nearest->At, flash) - std::chrono::milliseconds(100),
                                           std::max(nearest->At, flash));
        run.Marks.push_back({secondOf(*nearest), Ms(nearest->At - flash), held});
    }
}
