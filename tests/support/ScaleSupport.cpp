/*
 * Runs tests at other screen scales and checks that widgets are repainted where they should be.
 * PassesAtScale starts this same test program again with another scale factor and judges its exit
 * and output. ShowsWhatARepaintShows takes the pixels a widget shows, has everything in it painted
 * anew and compares the two pictures in device pixels, so a stale or badly rounded area turns up
 * as a difference. TPaintSpy gathers the regions a widget has painted, so that a test can wait for
 * a paint instead of for a time.
 */
#include "ScaleSupport.h"

#include "TestSupport.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>
#include <QtCore/QProcess>
#include <QtCore/QProcessEnvironment>
#include <QtGui/QBackingStore>
#include <QtGui/QGuiApplication>
#include <QtGui/QPaintEvent>
#include <QtGui/QPixmap>
#include <QtGui/QScreen>
#include <QtWidgets/QWidget>

#include <cmath>

const std::vector<double>& HighDensityScales()
{
    static const std::vector<double> scales{1.25, 1.5, 2.0};
    return scales;
}

std::string ScaleName(double factor)
{
    return "Scale" + std::to_string(std::lround(factor * 100));
}

// A variable that is unset, not a number, zero or negative gives 1.0.
double ProcessScaleFactor()
{
    bool ok = false;
    const double factor = qEnvironmentVariable("QT_SCALE_FACTOR").toDouble(&ok);
    return ok && factor > 0 ? factor : 1.0;
}

::testing::AssertionResult PassesAtScale(double factor, const QString& gtestFilter, int limitMs)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Qt reads the factor when the application starts, so it cannot be changed for tests in this
    // process; the child gets it through its environment.
    env.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::number(factor));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + gtestFilter});
    const bool finished = child.waitForFinished(limitMs);
    if (!finished) {
        child.kill();
        // Waits for the killed child to be gone, so that the output it left can be read and no
        // process stays behind.
        child.waitForFinished(-1);
    }
    const QString output = QString::fromLocal8Bit(child.readAll());
    // Only the end is kept, as gtest lists the failed tests last.
    const std::string tail = output.right(20000).toStdString();
    if (!finished)
        return ::testing::AssertionFailure() << "still running at scale " << factor << ":\n" << tail;
    if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
        return ::testing::AssertionFailure() << "failed at scale " << factor << ":\n" << tail;
    // gtest also exits with 0 when the filter matches no test. Asking for one passed test keeps a
    // misspelt filter from counting as a success.
    if (!output.contains(QStringLiteral("[       OK ] ")))
        return ::testing::AssertionFailure() << "no test of " << gtestFilter.toStdString() << " ran:\n" << tail;
    return ::testing::AssertionSuccess();
}

namespace {

// The widget's part of its window in device pixels: each edge rounded to
// the nearest, as a repaint's region is mapped.
QRect DeviceRectOf(QWidget* widget)
{
    QWidget* window = widget->window();
    const double ratio = window->devicePixelRatioF();
    const QRect logical(widget->mapTo(window, QPoint(0, 0)), widget->size());
    const auto device = [ratio](int v) { return static_cast<int>(std::lround(v * ratio)); };
    // The edges are rounded, not the width, so neighbouring widgets meet without gap or overlap.
    // At 1.25, a widget from 3 to 8 has edges at 3.75 and 10, rounded to 4 and 10: it takes the
    // pixels 4 to 9. The - 1 is there because a QRect made of two points includes the second.
    return QRect(QPoint(device(logical.left()), device(logical.top())),
                 QPoint(device(logical.left() + logical.width()) - 1, device(logical.top() + logical.height()) - 1));
}

}  // namespace

QImage ShownPixels(QWidget* widget)
{
    QWidget* window = widget->window();
    // The window's pixels as painted and put on the screen: the backing
    // store's picture (of the whole window in device pixels; the offscreen
    // screen shows exactly it).
    QImage whole;
    // A paint device that is no QImage leaves whole null, and the screen is grabbed instead. The
    // copy is a deep one, so a later repaint of the window does not change a picture already
    // taken.
    if (QBackingStore* store = window->backingStore())
        if (auto* image = dynamic_cast<QImage*>(store->paintDevice()))
            whole = image->copy();
    if (whole.isNull())
        whole = QGuiApplication::primaryScreen()->grabWindow(window->winId()).toImage();
    return whole.copy(DeviceRectOf(widget)).convertToFormat(QImage::Format_RGB32);
}

QImage RepaintedPixels(QWidget* widget)
{
    // A repaint of a widget leaves out its children that paint every pixel
    // of theirs themselves (opaque ones): each widget is painted anew, the
    // parents before their children.
    QList<QWidget*> widgets{widget};
    widgets += widget->findChildren<QWidget*>();
    // repaint() paints at once without waiting for the event loop, so the pixels are ready when
    // the loop ends.
    for (QWidget* w : widgets)
        if (w->isVisible())
            w->repaint();
    return ShownPixels(widget);
}

QString PixelDifferences(const QImage& shown, const QImage& repainted)
{
    if (shown.size() != repainted.size())
        return QStringLiteral("sizes differ: %1 x %2 against %3 x %4")
            .arg(shown.width())
            .arg(shown.height())
            .arg(repainted.width())
            .arg(repainted.height());
    int count = 0;
    QStringList first;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x) {
            // The top byte is masked off, so only red, green and blue are compared.
            const QRgb a = shown.pixel(x, y) & 0xFFFFFF;
            const QRgb b = repainted.pixel(x, y) & 0xFFFFFF;
            if (a == b)
                continue;
            // The count goes on over the whole picture, but only the first eight places are
            // described, each as the shown colour and then the repainted one.
            if (++count <= 8)
                first << QStringLiteral("(%1, %2) %3 for %4")
                             .arg(x)
                             .arg(y)
                             .arg(a, 6, 16, QLatin1Char('0'))
                             .arg(b, 6, 16, QLatin1Char('0'));
        }
    if (count == 0)
        return {};
    return QStringLiteral("%1 device pixels differ from a full repaint, first: %2")
        .arg(count)
        .arg(first.join(QStringLiteral("; ")));
}

::testing::AssertionResult ShowsWhatARepaintShows(QWidget* widget)
{
    // Has to come first: RepaintedPixels paints over the very pixels that are to be checked.
    const QImage shown = ShownPixels(widget);
    const QString differences = PixelDifferences(shown, RepaintedPixels(widget));
    if (differences.isEmpty())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << differences.toStdString();
}

// Paints are gathered from here on, so the spy has to be made before the action whose paint is
// awaited.
TPaintSpy::TPaintSpy(QWidget* widget) : FWidget(widget)
{
    FWidget->installEventFilter(this);
}

TPaintSpy::~TPaintSpy()
{
    if (FWidget)
        FWidget->removeEventFilter(this);
}

bool TPaintSpy::WaitForPaintOf(const QRegion& area, int timeoutMs)
{
    if (!FWidget)
        return false;
    // Cut to the widget, since a part outside it would never be painted and the wait could only
    // time out. FPainted adds up over several paints, so the area may be covered piece by piece,
    // also by paints that came before this call.
    const QRegion wanted = area & QRegion(FWidget->rect());
    return RunEventsUntil([&] { return (wanted - FPainted).isEmpty(); }, timeoutMs);
}

bool TPaintSpy::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == FWidget && event->type() == QEvent::Paint)
        FPainted += static_cast<QPaintEvent*>(event)->region();
    // The base class lets the event through, so the widget still paints as usual.
    return QObject::eventFilter(watched, event);
}
