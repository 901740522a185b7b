/*
 * Runs command-line audio tools and turns their output, and that of pipeline inputs, into raw
 * bytes, seconds or 16-bit samples that tests can compare. The tool wrappers go through RunTool
 * and report its failure as an empty array or -1. Sample bytes from either side pass through ToS16
 * before MaxDifference or RelativeRms measures how far apart they are.
 */
#include "PipelineTestSupport.h"

#include "TestSupport.h"
#include "ToolProcess.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

// Once the program has started, out is filled even if the result is false; if it cannot start, out
// stays untouched.
bool RunTool(const QString& program, const QStringList& args, QByteArray* out)
{
    TToolProcess p;
    p.start(program, args);
    if (!p.waitForStarted(10000))
        return false;
    // A tool that reads standard input sees its end at once instead of waiting for more.
    p.closeWriteChannel();
    QByteArray data;
    while (!p.waitForFinished(100))
        data += p.readAllStandardOutput();
    // Picks up what arrived during the last wait, after which the loop body no longer runs.
    data += p.readAllStandardOutput();
    if (out)
        *out = data;
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

bool HaveTools(const QStringList& programs)
{
    for (const QString& p : programs)
        if (QStandardPaths::findExecutable(p).isEmpty())
            return false;
    return true;
}

QByteArray FfmpegS16(const QString& file)
{
    QByteArray out;
    if (!RunTool("ffmpeg", {"-v", "error", "-i", file, "-f", "s16le", "-"}, &out))
        return QByteArray();
    return out;
}

double ProbeDuration(const QString& file)
{
    QByteArray out;
    if (!RunTool("ffprobe", {"-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", file}, &out))
        return -1;
    bool ok = false;
    const double d = QString::fromLatin1(out).trimmed().toDouble(&ok);
    // Text that is not a number, such as "N/A", also gives -1.
    return ok ? d : -1;
}

double SoxiDuration(const QString& file)
{
    QByteArray out;
    if (!RunTool("soxi", {"-D", file}, &out))
        return -1;
    bool ok = false;
    const double d = QString::fromLatin1(out).trimmed().toDouble(&ok);
    return ok ? d : -1;
}

QByteArray ReadAll(TAudioInput& input)
{
    QByteArray all;
    input.Init();
    for (;;) {
        std::uint8_t* buffer = nullptr;
        std::uint32_t bytes = 16384;
        input.GetData(buffer, bytes);
        if (!buffer || bytes == 0)
            break;
        all.append(reinterpret_cast<const char*>(buffer), bytes);
    }
    input.Flush();
    return all;
}

std::vector<std::int16_t> ToS16(const QByteArray& data, int bits)
{
    std::vector<std::int16_t> s;
    const auto* p = reinterpret_cast<const std::uint8_t*>(data.constData());
    const int width = bits / 8;
    for (qsizetype i = 0; i + width <= data.size(); i += width) {
        // 8-bit samples are unsigned around 128, so 0 becomes -32768 and 255 becomes 32512. Wider
        // ones are little-endian and keep their top two bytes: 24-bit 56 34 12 (hex) gives 0x1234.
        if (width == 1)
            s.push_back(std::int16_t((int(p[i]) - 128) * 256));
        else
            s.push_back(std::int16_t(p[i + width - 2] | (p[i + width - 1] << 8)));
    }
    return s;
}

std::vector<std::int16_t> AsS16(const QByteArray& data)
{
    return ToS16(data, 16);
}

int MaxDifference(const std::vector<std::int16_t>& a, const std::vector<std::int16_t>& b)
{
    // Unequal lengths exceed any smaller tolerance, so a cut signal cannot pass as close.
    if (a.size() != b.size())
        return INT_MAX;
    int worst = 0;
    for (size_t i = 0; i < a.size(); ++i)
        worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
    return worst;
}

// The error is relative to b, over the common length only: a = 110 against b = 100 gives 0.1. If b
// is silent there, the result is 1 for any difference and 0 for none.
double RelativeRms(const std::vector<std::int16_t>& a, const std::vector<std::int16_t>& b)
{
    double err = 0, sig = 0;
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const double d = double(a[i]) - double(b[i]);
        err += d * d;
        sig += double(b[i]) * double(b[i]);
    }
    return sig > 0 ? std::sqrt(err / sig) : (err > 0 ? 1.0 : 0.0);
}

bool WaitFor(const std::function<bool()>& done, int timeoutMs)
{
    return RunEventsUntil(done, timeoutMs);
}
