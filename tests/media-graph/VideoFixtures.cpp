/*
 * Makes small test videos by running ffmpeg, and helps tests check durations, wait on the event
 * loop and name the colour of a frame. File() maps a name to a path in one shared temporary folder
 * and calls Make() only if nothing is there yet. Make() picks the recipe by name and passes its
 * arguments to Run(), which also serves the ffprobe call. WaitFor() runs a QEventLoop, so a
 * QCoreApplication must exist first.
 */
#include "VideoFixtures.h"

#include "TestSupport.h"
#include "ToolProcess.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QEventLoop>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QRandomGenerator>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtGui/QImage>

#include <gtest/gtest.h>

namespace VideoFixtures {

namespace {

QTemporaryDir& Dir()
{
    static TFixtureFolder folder;
    return folder.Dir();
}

// Blocks until the program ends. ok needs a start within 30 s, an end within 120 s, no crash and
// exit code 0; otherwise the output is dropped and the result is empty.
QByteArray Run(const QString& program, const QStringList& args, bool& ok)
{
    TToolProcess process;
    process.start(program, args);
    ok = process.waitForStarted(30000) && process.waitForFinished(120000) &&
         process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    return ok ? process.readAllStandardOutput() : QByteArray();
}

// Seconds of red, green and blue (the first seconds of the three) at the
// given size with a tone.
QStringList ColourSeconds(const QString& size, int seconds = 3)
{
    // For seconds = 2 the colours are inputs 0 and 1 and the tone is input 2, so the filter reads
    // [0:v][1:v]concat=n=2:v=1:a=0[v] and the sound is mapped as 2:a. colours has three entries,
    // so seconds must not exceed 3.
    QStringList args;
    const char* colours[] = {"0xFF0000", "0x00FF00", "0x0000FF"};
    QString inputs;
    for (int i = 0; i < seconds; ++i) {
        args << "-f" << "lavfi" << "-i" << QStringLiteral("color=c=%1:s=%2:r=25:d=1").arg(colours[i], size);
        inputs += QStringLiteral("[%1:v]").arg(i);
    }
    args << "-f" << "lavfi" << "-i" << QStringLiteral("sine=frequency=440:duration=%1:sample_rate=44100").arg(seconds)
         << "-filter_complex" << QStringLiteral("%1concat=n=%2:v=1:a=0[v]").arg(inputs).arg(seconds) << "-map"
         << "[v]" << "-map" << QStringLiteral("%1:a").arg(seconds);
    return args;
}

// Must return void: ASSERT_TRUE and FAIL leave it with a plain return.
void Make(const QString& name, const QString& path)
{
    if (name == "junk.avi") {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        QByteArray bytes(20000, '\0');
        QRandomGenerator generator(1234);
        for (char& c : bytes)
            c = static_cast<char>(generator.bounded(256));
        file.write(bytes);
        return;
    }
    // In the raw recipe mid() cuts off the prefix and the extension: raw-nv12.avi has 12
    // characters, so mid(4, 4) gives nv12.
    QStringList args{"-v", "error", "-y"};
    const QStringList avi{"-c:v", "mpeg4", "-q:v", "5", "-c:a", "libmp3lame", "-b:a", "64k"};
    const QStringList wmv{"-c:v", "wmv2", "-b:v", "300k", "-c:a", "wmav2", "-b:a", "64k"};
    if (name == "rgb.avi")
        args << ColourSeconds("320x240") << avi;
    else if (name == "rgb.wmv" || name == "rgb.asf")
        args << ColourSeconds("320x240") << wmv;
    else if (name == "short.wmv")
        args << ColourSeconds("320x240", 2) << wmv;
    else if (name == "wide.avi")
        args << ColourSeconds("640x480") << avi;
    else if (name.startsWith("raw-") && name.endsWith(".avi"))  // raw-<pixel format>.avi
        args << ColourSeconds("320x240") << "-c:v" << "rawvideo" << "-pix_fmt" << name.mid(4, name.size() - 8)
             << "-c:a" << "pcm_s16le";
    else if (name == "audio.avi")
        args << "-f" << "lavfi" << "-i" << "sine=frequency=440:duration=2" << "-c:a" << "libmp3lame";
    else
        FAIL() << "no recipe for " << name.toStdString();
    args << path;
    bool ok = false;
    Run(QStringLiteral("ffmpeg"), args, ok);
    EXPECT_TRUE(ok) << "ffmpeg could not make " << name.toStdString();
}

}  // namespace

QString File(const QString& name)
{
    const QString path = Dir().path() + u'/' + name;
    if (name != "missing.avi" && !QFileInfo::exists(path))
        Make(name, path);
    return path;
}

std::int64_t ProbeDurationMs(const QString& path)
{
    bool ok = false;
    const QByteArray out = Run(QStringLiteral("ffprobe"),
                               {"-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", path}, ok);
    bool number = false;
    const double seconds = out.trimmed().toDouble(&number);
    // Adding 0.5 rounds before the cast truncates: 3.0246 s becomes 3025 ms. Output that is not a
    // number gives -1 even when ffprobe succeeds.
    return ok && number ? static_cast<std::int64_t>(seconds * 1000 + 0.5) : -1;
}

bool WaitFor(const std::function<bool()>& done, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    // done() is asked before the deadline, so a condition that already holds succeeds even with a
    // timeout of 0.
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        // Runs the event loop for a short while, waiting for events without
        // spinning.
        QEventLoop loop;
        QTimer::singleShot(10, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

char MiddleColour(const QImage& image)
{
    if (image.isNull())
        return '?';
    // The gap between 150 and 100 leaves room for codec losses, while a mix such as yellow (255,
    // 255, 0) gives '?'.
    const QColor c = image.pixelColor(image.width() / 2, image.height() / 2);
    if (c.red() > 150 && c.green() < 100 && c.blue() < 100)
        return 'r';
    if (c.green() > 150 && c.red() < 100 && c.blue() < 100)
        return 'g';
    if (c.blue() > 150 && c.red() < 100 && c.green() < 100)
        return 'b';
    return '?';
}

}  // namespace VideoFixtures
