#include "HeardPlaces.h"

#include "AnsiText.h"
#include "ToolProcess.h"
#include "UCommonFun.h"
#include "UPiboVideoClass.h"

#include <QtCore/QFile>
#include <QtCore/QStringList>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <optional>

namespace {

// The tone's frequency at second t of the lesson: PlaceStartHz + PlaceHzPerSecond * t.
constexpr double PlaceStartHz = 300;
constexpr double PlaceHzPerSecond = 100;

// A window below 1/64 of full scale on average is silence.
constexpr std::int64_t SilentLevel = 512;
// Two windows in a row hold the lesson's moments 20 ms apart, within this.
constexpr double StepTolerance = 0.008;
// A stretch goes on where the next one starts this little before its end
// (windows at the seam) or after it (moments a busy machine left out).
constexpr double SeamBack = 0.05;
constexpr double SeamAhead = 0.15;

// The lesson's second at the start of a window of samples, from the tone's
// frequency there: the time between the window's first and last zero
// crossing, each placed between its two samples, over the half periods
// between them. None for silence and for a window of too few crossings.
std::optional<double> WindowPlace(const std::int16_t* samples, int count, int rate)
{
    std::int64_t level = 0;
    for (int i = 0; i < count; ++i)
        level += std::abs(static_cast<int>(samples[i]));
    if (level < static_cast<std::int64_t>(count) * SilentLevel)
        return std::nullopt;
    double first = -1;
    double last = -1;
    int crossings = 0;
    for (int i = 1; i < count; ++i) {
        const double a = samples[i - 1];
        const double b = samples[i];
        if ((a < 0) == (b < 0))
            continue;
        const double at = i - 1 + a / (a - b);
        if (crossings++ == 0)
            first = at;
        last = at;
    }
    if (crossings < 4 || last <= first)
        return std::nullopt;
    const double frequency = (crossings - 1) / (2 * (last - first) / rate);
    const double place = (frequency - PlaceStartHz) / PlaceHzPerSecond - count / 2.0 / rate;
    if (place < -0.05)
        return std::nullopt;
    return place;
}

QString SecondsText(double s)
{
    return QString::number(s, 'f', 2);
}

}  // namespace

QString MakePlaceVideo(const QString& folder, double seconds, const std::vector<TPlaceSpan>& sounding,
                       const std::vector<TPlaceSpan>& cues)
{
    const QString video = folder + QStringLiteral("/lesson.avi");
    QStringList gates;
    for (const TPlaceSpan& span : sounding)
        gates << QStringLiteral("between(t,%1,%2)").arg(span.From).arg(span.To);
    // The phase of a tone whose frequency rises by PlaceHzPerSecond a second.
    const QString tone = QStringLiteral("if(gt(%1,0),0.5*sin(2*PI*(%2*t+%3*t*t)),0)")
                             .arg(gates.isEmpty() ? QStringLiteral("0") : gates.join(u'+'))
                             .arg(PlaceStartHz)
                             .arg(PlaceHzPerSecond / 2);
    const QStringList args{QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"),
                           QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                           QStringLiteral("color=c=blue:s=160x120:r=25:d=%1").arg(seconds),
                           QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                           QStringLiteral("aevalsrc='%1':s=44100:d=%2").arg(tone).arg(seconds),
                           QStringLiteral("-map"), QStringLiteral("0:v"), QStringLiteral("-map"), QStringLiteral("1:a"),
                           QStringLiteral("-c:v"), QStringLiteral("mpeg4"), QStringLiteral("-q:v"), QStringLiteral("5"),
                           QStringLiteral("-c:a"), QStringLiteral("libmp3lame"), QStringLiteral("-b:a"),
                           QStringLiteral("96k"), video};
    if (TToolProcess::Execute(QStringLiteral("ffmpeg"), args) != 0)
        return QString();
    TVideoLrcItems items;
    for (std::size_t i = 0; i < cues.size(); ++i) {
        TVideoLrcItem item;
        item.StartTime = MSecToSrtTime(static_cast<qint32>(std::lround(cues[i].From * 1000)));
        item.EndTime = MSecToSrtTime(static_cast<qint32>(std::lround(cues[i].To * 1000)));
        item.English = QStringLiteral("Cue %1").arg(i + 1);
        item.China = QStringLiteral("第%1句").arg(i + 1);
        items << item;
    }
    if (!SaveSrtFile(items, folder + QStringLiteral("/lesson.srt")))
        return QString();
    return video;
}

QString MakePlaceLesson(const QString& folder, double seconds)
{
    constexpr std::uint32_t rate = 44100;
    const auto frames = static_cast<std::uint32_t>(std::lround(seconds * rate));
    QByteArray wave("RIFF");
    const auto put = [&wave](std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            wave.append(static_cast<char>((value >> (8 * i)) & 0xFF));
    };
    put(36 + frames * 2, 4);
    wave.append("WAVEfmt ");
    put(16, 4);
    put(1, 2);  // PCM
    put(1, 2);  // mono
    put(rate, 4);
    put(rate * 2, 4);
    put(2, 2);
    put(16, 2);
    wave.append("data");
    put(frames * 2, 4);
    for (std::uint32_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / rate;
        const auto sample = static_cast<std::int16_t>(
            std::lround(0.5 * 32767 * std::sin(2 * std::numbers::pi * (PlaceStartHz * t + PlaceHzPerSecond / 2 * t * t))));
        put(static_cast<std::uint16_t>(sample), 2);
    }
    const QString path = folder + QStringLiteral("/lesson.wav");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(wave) != wave.size())
        return QString();
    QFile plrc(folder + QStringLiteral("/lesson.plrc"));
    const QByteArray lrc = StringToAnsi(MSecToLrcTime(0) + QStringLiteral("\r\nSentence 1\r\n第1句\r\n"));
    if (!plrc.open(QIODevice::WriteOnly) || plrc.write(lrc) != lrc.size())
        return QString();
    return path;
}

std::vector<THeardStretch> HeardStretches(const QByteArray& pcm, int rate)
{
    const int window = static_cast<int>(std::lround(rate * PlaceWindowSeconds));
    const double windowSeconds = static_cast<double>(window) / rate;
    const auto* samples = reinterpret_cast<const std::int16_t*>(pcm.constData());
    const qsizetype count = pcm.size() / 2;

    std::vector<THeardStretch> stretches;
    // The run of windows in step under way: its first window, its length.
    THeardStretch run{};
    int runWindows = 0;
    const auto closeRun = [&] {
        if (runWindows >= 3) {
            THeardStretch* last = stretches.empty() ? nullptr : &stretches.back();
            const double seam = last ? run.From - last->To : 0;
            if (last && seam >= -SeamBack && seam <= SeamAhead) {
                last->To = run.To;
                last->Until = run.Until;
            } else {
                stretches.push_back(run);
            }
        }
        runWindows = 0;
    };
    for (qsizetype at = 0; at + window <= count; at += window) {
        const std::optional<double> place = WindowPlace(samples + at, window, rate);
        const double atSeconds = static_cast<double>(at) / rate;
        if (place && runWindows > 0 && std::abs(*place - run.To) <= StepTolerance) {
            ++runWindows;
            run.To = *place + windowSeconds;
            run.Until = atSeconds + windowSeconds;
            continue;
        }
        closeRun();
        if (place) {
            run = THeardStretch{atSeconds, atSeconds + windowSeconds, *place, *place + windowSeconds};
            runWindows = 1;
        }
    }
    closeRun();
    return stretches;
}

std::vector<THeardStretch> JoinedInStep(const std::vector<THeardStretch>& stretches, double gapSeconds)
{
    std::vector<THeardStretch> joined;
    for (const THeardStretch& s : stretches) {
        if (!joined.empty()) {
            THeardStretch& last = joined.back();
            const double silent = s.At - last.Until;
            const double moved = s.From - last.To;
            if (silent >= 0 && silent <= gapSeconds && std::abs(moved - silent) <= 2 * StepTolerance) {
                last.Until = s.Until;
                last.To = s.To;
                continue;
            }
        }
        joined.push_back(s);
    }
    return joined;
}

std::string DescribeStretches(const std::vector<THeardStretch>& stretches)
{
    QString text = QStringLiteral("heard:");
    for (const THeardStretch& s : stretches)
        text += QStringLiteral(" %1-%2 s of the lesson at %3-%4 s;")
                    .arg(SecondsText(s.From), SecondsText(s.To), SecondsText(s.At), SecondsText(s.Until));
    return text.toStdString();
}

const THeardStretch* SeekHeard(const std::vector<THeardStretch>& stretches, const THeardSeek& seek, double next)
{
    // Nothing of a seek can be heard before its key: the key's place in the
    // recording is early, never late (RecordingSecondsAt). A stretch starts
    // with the first window that holds its place, which may have held
    // silence or the sound before for a part of it: the window that holds
    // the key may start the seek's stretch (a sound that goes on at once),
    // one before it may not.
    const auto found = std::find_if(stretches.begin(), stretches.end(), [&](const THeardStretch& s) {
        return s.At > seek.At - PlaceWindowSeconds && s.At < next && s.From >= seek.Target - SeekPlaceTolerance &&
               s.From <= seek.Target + SeekPlaceTolerance + (s.At - seek.At);
    });
    return found == stretches.end() ? nullptr : &*found;
}
