// A long play: a lesson of 20 minutes played from its start to its end
// through the study player on the real sound output (long_play_child), on a
// private PulseAudio and a private PipeWire server at the same time, each
// server's default sink a null sink whose monitor is recorded with the
// arrival of every block. At each minute the position the player reported
// (what the screens show) is set beside the position heard at that moment:
// which moment of the lesson reached the monitor then.
//
//   long_play_bench [minutes] [pulseaudio|pipewire|both]
//
// 20 minutes on both servers by default; fewer minutes for a try.
//
// The lesson's sound tells which moment of it is heard: the place tone of the
// heard tests (HeardPlaces.h, a sine whose frequency rises by 100 Hz a
// second from 300 Hz) starting again every 20 seconds, the minutes in the
// middle of a sweep; which sweep it is comes from the position reported (the
// two lie far less than ten seconds apart). The lesson is written by ffmpeg.
//
// The recording is read from the monitor behind the sink by a constant (the
// monitor's latency, with whatever the reported position is off at the
// start): the difference at the first mark, one second into the play (the
// median of the reports from one to eleven seconds), is taken as that
// constant and taken out of every later minute, so the table shows how far
// the reported position moves away from what is heard: at the report of each
// minute, and the median of the reports five seconds either side of it (a
// block of the recording read late, or lost, just after a report leaves
// that report's heard moment early). Two
// more columns tell which side moved: how far the position reported, and the
// recording's samples, each fell behind the steady clock since the first mark
// (a sink that runs slow, or samples the recording lost, show in the second).
// Silence heard within the play (the output ran dry) is added up since the
// first mark in the last column, and counted at the end.
// Not a test: it runs as long as the lesson, and prints a table.

#include "AnsiText.h"
#include "BenchSupport.h"
#include "HeardChild.h"
#include "HeardPlaces.h"
#include "TestSupport.h"
#include "UCommonFun.h"

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QApplication>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// The place tone starts again every SweepSeconds; the lesson's second t
// sounds the tone's second t + SweepLead of the sweep.
constexpr double SweepSeconds = 20;
constexpr double SweepLead = 10;
// Sentences of the lesson, as the study screens play them one after another.
constexpr int SentenceMs = 10000;
// The first mark: where the constant is measured.
constexpr int FirstMarkMs = 1000;
// Each mark's median difference is of the reports this far either side of
// it (one a second).
constexpr int MarkSpanMs = 5000;
// The lesson runs this long past its last minute.
constexpr int TailSeconds = 10;

// Makes "lesson.wav" (16-bit mono of 44.1 kHz, by ffmpeg) of seconds with
// "lesson.plrc" beside it; its path, empty when that failed.
QString MakeLongLesson(const QString& folder, int seconds)
{
    const QString wav = folder + QStringLiteral("/lesson.wav");
    // Phase of the place tone at the sweep's second s: 300 s + 50 s², whole
    // cycles at s = 20, so the sweep starts again without a jump.
    const QString sweep = QStringLiteral("mod(t+%1,%2)").arg(SweepLead).arg(SweepSeconds);
    const QString tone = QStringLiteral("0.5*sin(2*PI*(300*%1+50*%1*%1))").arg(sweep);
    if (!RunTool(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"),
                  QStringLiteral("lavfi"), QStringLiteral("-i"),
                  QStringLiteral("aevalsrc='%1':s=44100:d=%2").arg(tone).arg(seconds), QStringLiteral("-c:a"),
                  QStringLiteral("pcm_s16le"), QStringLiteral("-ac"), QStringLiteral("1"), wav}))
        return QString();
    QString lrc;
    for (int ms = 0, n = 1; ms < seconds * 1000; ms += SentenceMs, ++n)
        lrc += MSecToLrcTime(ms) + QStringLiteral("\r\nSentence %1\r\n第%1句\r\n").arg(n);
    QFile plrc(folder + QStringLiteral("/lesson.plrc"));
    const QByteArray bytes = StringToAnsi(lrc);
    if (!plrc.open(QIODevice::WriteOnly) || plrc.write(bytes) != bytes.size())
        return QString();
    return wav;
}

// The lesson's second heard at second s of the recording pcm, near the
// second reported: read from the place tone around s. NaN when no tone was
// heard there.
double LessonSecondHeard(const QByteArray& pcm, double s, double reported)
{
    constexpr int Rate = TMonitorRecording::Rate;
    const qsizetype from = std::max<qsizetype>(0, static_cast<qsizetype>((s - 0.5) * Rate));
    const double fromSeconds = static_cast<double>(from) / Rate;
    const std::vector<THeardStretch> stretches = HeardStretches(pcm.mid(from * 2, Rate * 2), Rate);
    // The stretch s lies in, else the nearest.
    const THeardStretch* best = nullptr;
    double bestDistance = std::numeric_limits<double>::infinity();
    for (const THeardStretch& stretch : stretches) {
        const double at = fromSeconds + stretch.At;
        const double until = fromSeconds + stretch.Until;
        const double distance = s < at ? at - s : s > until ? s - until : 0;
        if (distance < bestDistance) {
            bestDistance = distance;
            best = &stretch;
        }
    }
    if (!best || bestDistance > 0.3)
        return std::numeric_limits<double>::quiet_NaN();
    // Within a stretch the lesson moves on with the recording: its start
    // and end, each read from one window, give the place at s between them.
    const double offset = ((best->From - best->At) + (best->To - best->Until)) / 2;
    const double sweepSecond = s - fromSeconds + offset;
    const double lesson = sweepSecond - SweepLead;
    const double turns = std::round((reported - lesson) / SweepSeconds);
    return lesson + turns * SweepSeconds;
}

// Silence within the play (from the first sound heard to the last): the
// output ran dry, and the lesson waited or went on unheard. How many
// stretches of 20 ms windows at least, their sum and the longest, in ms.
struct TSilence {
    int Count = 0;
    double TotalMs = 0;
    double LongestMs = 0;
    // Each stretch: where it starts in the recording (seconds), its ms.
    std::vector<std::pair<double, double>> Stretches;

    // The ms of silence heard before second s of the recording.
    double Before(double s) const
    {
        double ms = 0;
        for (const auto& [at, length] : Stretches)
            if (at < s)
                ms += length;
        return ms;
    }
};

TSilence SilenceWithin(const QByteArray& pcm)
{
    constexpr int Window = TMonitorRecording::Rate / 50;
    const auto* samples = reinterpret_cast<const std::int16_t*>(pcm.constData());
    std::vector<bool> silent;
    for (qsizetype at = 0; at + Window <= pcm.size() / 2; at += Window) {
        long long level = 0;
        for (int i = 0; i < Window; ++i)
            level += std::abs(static_cast<int>(samples[at + i]));
        // Below 1/64 of full scale on average, as the heard tests read it.
        silent.push_back(level < 512LL * Window);
    }
    const auto first = std::find(silent.begin(), silent.end(), false);
    const auto last = std::find(silent.rbegin(), silent.rend(), false).base();
    TSilence silence;
    int run = 0;
    for (auto it = first; it < last; ++it) {
        if (*it) {
            ++run;
            continue;
        }
        if (run > 0) {
            ++silence.Count;
            silence.TotalMs += run * 20.0;
            silence.LongestMs = std::max(silence.LongestMs, run * 20.0);
            silence.Stretches.emplace_back(static_cast<double>(it - silent.begin() - run) / 50, run * 20.0);
        }
        run = 0;
    }
    return silence;
}

// A report of the child's: the position and its moment.
struct TReported {
    int Ms;
    std::chrono::steady_clock::time_point At;
};

std::vector<TReported> ReportsOf(const QByteArray& output)
{
    std::vector<TReported> reports;
    for (const QByteArray& line : output.split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() == 3 && fields[0] == "pos")
            reports.push_back(
                {fields[1].toInt(), std::chrono::steady_clock::time_point(std::chrono::nanoseconds(fields[2].toLongLong()))});
    }
    return reports;
}

// One server's play.
struct TLongPlay {
    explicit TLongPlay(TSoundServerKind kind) : Kind(kind) {}

    TSoundServerKind Kind;
    std::unique_ptr<TRecordedServer> Recorded;
    std::unique_ptr<TServerChild> Child;  // goes before its server
    QByteArray Output;
    std::string Problem;
    int NextMinute = 1;
};

// A row of the table.
struct TMark {
    int Minute;  // 0: the first mark
    int Reported;
    double Heard;  // ms, the constant taken out
    double Median;  // the median difference of the reports within MarkSpanMs
    // Since the first mark, ms: how far the position reported and the
    // recording (its samples) each fell behind the steady clock.
    double ReportedLag;
    double RecordingLag;
    double Silence;  // ms heard since the first mark
};

}  // namespace

int main(int argc, char** argv)
{
    // The children show their windows nowhere.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    bool isNumber = true;
    const int minutes = args.size() > 1 ? args[1].toInt(&isNumber) : 20;
    const QString servers = args.size() > 2 ? args[2].toLower() : QStringLiteral("both");
    if (!isNumber || minutes < 1 ||
        (servers != QStringLiteral("both") && servers != QStringLiteral("pulseaudio") &&
         servers != QStringLiteral("pipewire"))) {
        std::fprintf(stderr, "usage: long_play_bench [minutes] [pulseaudio|pipewire|both]\n");
        return 2;
    }

    QTemporaryDir dir;
    const int lessonSeconds = minutes * 60 + TailSeconds;
    const QString wav = dir.isValid() ? MakeLongLesson(dir.path(), lessonSeconds) : QString();
    if (wav.isEmpty()) {
        std::fprintf(stderr, "ffmpeg did not make the lesson\n");
        return 1;
    }

    std::vector<std::unique_ptr<TLongPlay>> plays;
    for (const TSoundServerKind kind : SoundServerKinds) {
        if (servers != QStringLiteral("both") && servers != QString::fromLatin1(SoundServerName(kind)).toLower())
            continue;
        auto play = std::make_unique<TLongPlay>(kind);
        const std::string missing = MissingSoundServerPrograms(kind);
        if (!missing.empty()) {
            play->Problem = "missing: " + missing;
        } else {
            // The monitor read at a short latency: the null sink renders
            // nothing ahead.
            play->Recorded = std::make_unique<TRecordedServer>(kind, 20);
            if (!play->Recorded->Ready)
                play->Problem = play->Recorded->Describe();
        }
        plays.push_back(std::move(play));
    }

    for (auto& play : plays) {
        if (!play->Problem.empty())
            continue;
        TLongPlay* p = play.get();
        p->Child = std::make_unique<TServerChild>(p->Recorded->Server);
        p->Child->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QObject::connect(p->Child.get(), &QProcess::readyReadStandardOutput, p->Child.get(), [p] {
            p->Output += p->Child->readAllStandardOutput();
            // Each minute as it passes, so that a long run shows it goes on.
            for (const TReported& r : ReportsOf(p->Output)) {
                if (r.Ms >= p->NextMinute * 60000) {
                    std::printf("%s: minute %d, %d ms reported\n", SoundServerName(p->Kind), p->NextMinute, r.Ms);
                    std::fflush(stdout);
                    ++p->NextMinute;
                }
            }
        });
        p->Child->start(QStringLiteral(PIBO_LONG_PLAY_CHILD), {wav});
    }
    // The children end with the lesson; the limit is against a hang only.
    const auto running = [&] {
        return std::any_of(plays.begin(), plays.end(),
                           [](const auto& p) { return p->Child && p->Child->state() != QProcess::NotRunning; });
    };
    RunEventsUntil([&] { return !running(); }, (lessonSeconds + 120) * 1000);

    std::printf("\nminute  server       reported ms  heard ms  difference ms  median ±5 s  reported lag ms  recording lag ms  silence ms\n");
    double largest = 0;
    double largestMedians = 0;
    for (auto& play : plays) {
        const char* name = SoundServerName(play->Kind);
        if (play->Problem.empty()) {
            TServerChild& child = *play->Child;
            play->Output += child.readAllStandardOutput();
            if (child.state() != QProcess::NotRunning || child.exitStatus() != QProcess::NormalExit ||
                child.exitCode() != 0)
                play->Problem = "the child ended with " + std::to_string(child.exitCode()) + ": " +
                                play->Output.right(2000).toStdString();
            // What reached the monitor after the end is in the recording.
            else if (!play->Recorded->Recording->WaitForMore(1, 60000))
                play->Problem = "the recording ended: " + play->Recorded->Recording->Errors().toStdString();
        }
        if (!play->Problem.empty()) {
            std::printf("%s: %s\n", name, play->Problem.c_str());
            continue;
        }
        TMonitorRecording& recording = *play->Recorded->Recording;
        const QByteArray pcm = recording.Stop();
        const std::vector<TRecordingArrival>& arrivals = recording.Arrivals();
        const std::vector<TReported> reports = ReportsOf(play->Output);
        const auto recordedAt = [&](const TReported& r) {
            return RecordingSecondsAt(arrivals, TMonitorRecording::Rate, r.At);
        };
        const TSilence silence = SilenceWithin(pcm);
        // The difference at each report, the monitor's constant still in it.
        std::vector<double> raw;
        for (const TReported& r : reports)
            raw.push_back(r.Ms - 1000 * LessonSecondHeard(pcm, recordedAt(r), r.Ms / 1000.0));
        // The median of the differences of the reports from fromMs to toMs
        // (a report the recording has no clear moment for, a block of it
        // read late or lost just then, does not move it).
        const auto medianOf = [&](int fromMs, int toMs) {
            std::vector<double> these;
            for (std::size_t i = 0; i < reports.size(); ++i)
                if (reports[i].Ms >= fromMs && reports[i].Ms <= toMs && !std::isnan(raw[i]))
                    these.push_back(raw[i]);
            if (these.empty())
                return std::numeric_limits<double>::quiet_NaN();
            std::sort(these.begin(), these.end());
            return these[these.size() / 2];
        };
        const double constant = medianOf(FirstMarkMs, FirstMarkMs + 2 * MarkSpanMs);
        std::vector<TMark> marks;
        TReported first{};
        double firstRecorded = 0;
        for (int minute = 0; minute <= minutes; ++minute) {
            const int due = minute == 0 ? FirstMarkMs : minute * 60000;
            const auto r = std::find_if(reports.begin(), reports.end(), [&](const TReported& x) { return x.Ms >= due; });
            if (r == reports.end())
                break;
            const double recorded = recordedAt(*r);
            if (minute == 0) {
                first = *r;
                firstRecorded = recorded;
            }
            const double clockMs = std::chrono::duration<double, std::milli>(r->At - first.At).count();
            const std::size_t i = static_cast<std::size_t>(r - reports.begin());
            marks.push_back({minute, r->Ms, r->Ms - raw[i] + constant, medianOf(due - MarkSpanMs, due + MarkSpanMs) - constant,
                             clockMs - (r->Ms - first.Ms), clockMs - 1000 * (recorded - firstRecorded),
                             silence.Before(recorded) - silence.Before(firstRecorded)});
        }
        std::printf("%s: %zu positions reported; the monitor was %.1f ms behind the position reported from %d to "
                    "%d ms (the median), taken out below\n",
                    name, reports.size(), constant, FirstMarkMs, FirstMarkMs + 2 * MarkSpanMs);
        double largestHere = 0;
        double largestMedian = 0;
        for (const TMark& m : marks) {
            const double difference = m.Reported - m.Heard;
            if (m.Minute > 0) {
                largestHere = std::isnan(difference) ? std::numeric_limits<double>::infinity()
                                                     : std::max(largestHere, std::abs(difference));
                largestMedian = std::isnan(m.Median) ? std::numeric_limits<double>::infinity()
                                                     : std::max(largestMedian, std::abs(m.Median));
            }
            std::printf("%6d  %-11s  %11d  %8.1f  %13.1f  %11.1f  %15.1f  %16.1f  %10.0f\n", m.Minute, name,
                        m.Reported, m.Heard, difference, m.Median, m.ReportedLag, m.RecordingLag, m.Silence);
        }
        std::printf("%s: largest difference %.1f ms (of the medians %.1f ms) over %d minutes; silence within the "
                    "play: %d stretches, %.0f ms in all, the longest %.0f ms\n\n",
                    name, largestHere, largestMedian, static_cast<int>(marks.size()) - 1, silence.Count,
                    silence.TotalMs, silence.LongestMs);
        largest = std::max(largest, largestHere);
        largestMedians = std::max(largestMedians, largestMedian);
        play->Recorded->Server.Stop();
    }
    std::printf("largest difference: %.1f ms (of the medians %.1f ms)\n", largest, largestMedians);
    std::fflush(stdout);
    return 0;
}
