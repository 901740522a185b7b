#include "PixelDrawing.h"

#include <QtGui/QImage>
#include <QtGui/QPaintEngine>
#include <QtGui/QPainter>
#include <QtGui/QRegion>
#include <QtGui/QTransform>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

// The painter's state for fills of whole pixels, back as it was afterwards.
class TPixelFillScope {
public:
    explicit TPixelFillScope(QPainter& painter) : FPainter(painter)
    {
        FPainter.save();
        FPainter.setRenderHint(QPainter::Antialiasing, false);
    }
    ~TPixelFillScope() { FPainter.restore(); }
    TPixelFillScope(const TPixelFillScope&) = delete;
    TPixelFillScope& operator=(const TPixelFillScope&) = delete;

private:
    QPainter& FPainter;
};

bool DashIsSolid(TPixelDash dash)
{
    return dash.On >= dash.Period;
}

bool DashDraws(TPixelDash dash, std::int64_t k)
{
    return DashIsSolid(dash) || k % dash.Period < dash.On;
}

// The pixels of one side of a frame: count pixels from start, one step of
// (dx, dy) apart, the k-th of them the (first + k)-th of the frame. The runs
// of drawn pixels are filled.
void FillSideRuns(QPainter& painter, QPoint start, int dx, int dy, int count, std::int64_t first, TPixelDash dash,
                  const QColor& color)
{
    int k = 0;
    while (k < count) {
        if (!DashDraws(dash, first + k)) {
            ++k;
            continue;
        }
        const int from = k;
        while (k < count && DashDraws(dash, first + k))
            ++k;
        const QPoint a = start + QPoint(dx, dy) * from;
        const QPoint b = start + QPoint(dx, dy) * (k - 1);
        painter.fillRect(QRect(QPoint(std::min(a.x(), b.x()), std::min(a.y(), b.y())),
                               QPoint(std::max(a.x(), b.x()), std::max(a.y(), b.y()))),
                         color);
    }
}

bool WholeNumber(qreal value)
{
    return std::floor(value) == value;
}

}  // namespace

void FillPixels(QPainter& painter, const QRect& rect, const QColor& color)
{
    if (rect.isEmpty())
        return;
    TPixelFillScope scope(painter);
    painter.fillRect(rect, color);
}

void DrawPixelLine(QPainter& painter, const QRect& line, const QColor& color, TPixelDash dash)
{
    if (line.isEmpty() || dash.On <= 0)
        return;
    TPixelFillScope scope(painter);
    if (DashIsSolid(dash)) {
        painter.fillRect(line, color);
        return;
    }
    const bool horizontal = line.width() >= line.height();
    const int length = horizontal ? line.width() : line.height();
    for (std::int64_t s = 0; s < length; s += dash.Period) {
        const int at = static_cast<int>(s);
        const int n = std::min(dash.On, length - at);
        painter.fillRect(horizontal ? QRect(line.left() + at, line.top(), n, line.height())
                                    : QRect(line.left(), line.top() + at, line.width(), n),
                         color);
    }
}

void DrawPixelFrame(QPainter& painter, const QRect& rect, const QColor& color, TPixelDash dash)
{
    if (rect.isEmpty() || dash.On <= 0)
        return;
    TPixelFillScope scope(painter);
    const int w = rect.width();
    const int h = rect.height();
    // Clockwise: the top row, the right column below it, the bottom row
    // leftwards, the left column upwards; no pixel twice.
    std::int64_t k = 0;
    FillSideRuns(painter, rect.topLeft(), 1, 0, w, k, dash, color);
    k += w;
    FillSideRuns(painter, QPoint(rect.right(), rect.top() + 1), 0, 1, h - 1, k, dash, color);
    k += h - 1;
    if (h > 1) {
        FillSideRuns(painter, QPoint(rect.right() - 1, rect.bottom()), -1, 0, w - 1, k, dash, color);
        k += w - 1;
    }
    if (w > 1)
        FillSideRuns(painter, QPoint(rect.left(), rect.bottom() - 1), 0, -1, h - 2, k, dash, color);
}

void DrawImagePixels(QPainter& painter, const QPoint& at, const QImage& image, const QRect& source)
{
    const QRect part = source.intersected(image.rect());
    if (part.isEmpty())
        return;
    const QPoint to = at + (part.topLeft() - source.topLeft());
    const QTransform device = painter.deviceTransform();
    // Whole device pixels per logical pixel, or a turned or mirrored
    // painter: the picture as Qt draws it.
    if (device.type() > QTransform::TxScale || device.m11() <= 0 || device.m22() <= 0 ||
        (WholeNumber(device.m11()) && WholeNumber(device.m22()) && WholeNumber(device.dx()) &&
         WholeNumber(device.dy()))) {
        painter.drawImage(to, image, part);
        return;
    }
    // The first device column and row of logical column x and row y, as a
    // repaint's region is mapped: the edge rounded to the nearest.
    const auto column = [&](std::int64_t x) { return qRound(device.m11() * qreal(x) + device.dx()); };
    const auto row = [&](std::int64_t y) { return qRound(device.m22() * qreal(y) + device.dy()); };
    const QRect target(QPoint(column(to.x()), row(to.y())),
                       QPoint(column(std::int64_t(to.x()) + part.width()) - 1,
                              row(std::int64_t(to.y()) + part.height()) - 1));
    // Only the device pixels this paint may change are made.
    QRect limit = target;
    if (painter.hasClipping())
        limit &= device.mapRect(painter.clipBoundingRect()).toAlignedRect();
    if (const QPaintEngine* engine = painter.paintEngine(); engine && !engine->systemClip().isEmpty())
        limit &= engine->systemClip().boundingRect();
    if (limit.isEmpty())
        return;
    // The picture's column of each device column of limit, and its row of
    // each device row (limit lies inside target: every one has its pixel).
    const auto sourceIndexes = [](int first, int count, int start, int low, int size, auto edge) {
        std::vector<int> of(static_cast<std::size_t>(size), first);
        for (int i = 0; i < count; ++i) {
            const int from = std::max(edge(std::int64_t(start) + i), low);
            const int to = std::min(edge(std::int64_t(start) + i + 1), low + size);
            for (int p = from; p < to; ++p)
                of[static_cast<std::size_t>(p - low)] = first + i;
        }
        return of;
    };
    const std::vector<int> sourceColumn =
        sourceIndexes(part.left(), part.width(), to.x(), limit.left(), limit.width(), column);
    const std::vector<int> sourceRow = sourceIndexes(part.top(), part.height(), to.y(), limit.top(), limit.height(), row);
    const bool opaque = !image.hasAlphaChannel();
    const QImage pixels =
        image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32_Premultiplied
            ? image
            : image.convertToFormat(opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied);
    QImage scaled(limit.size(), pixels.format());
    if (scaled.isNull())
        return;
    for (int y = 0; y < limit.height(); ++y) {
        auto* out = reinterpret_cast<QRgb*>(scaled.scanLine(y));
        const auto* in = reinterpret_cast<const QRgb*>(pixels.constScanLine(sourceRow[static_cast<std::size_t>(y)]));
        for (int x = 0; x < limit.width(); ++x)
            out[x] = in[sourceColumn[static_cast<std::size_t>(x)]];
    }
    // Drawn in device pixels: no scaling left to the paint engine.
    painter.save();
    painter.setWorldTransform(device.inverted() * painter.worldTransform());
    painter.drawImage(limit.topLeft(), scaled);
    painter.restore();
}
