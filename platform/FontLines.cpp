/*
 * Works out where a font's underline, strike-out and overline belong for a run of text and fills
 * them as plain rectangles. DrawFontLines asks FontHasLine about each line and hands those set to
 * DrawFontLine, which gets its rectangle from FontLineRect. On an upright painter that rectangle
 * is rounded in device pixels but returned in the painter's coordinates, so the fill passes
 * through the same transform again and lands on the rounded edges.
 */
#include "FontLines.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>
#include <QtGui/QTransform>

#include <algorithm>
#include <cmath>

bool FontHasLine(const QFont& font, TFontLine line)
{
    switch (line) {
    case TFontLine::Underline: return font.underline();
    case TFontLine::StrikeOut: return font.strikeOut();
    case TFontLine::Overline: return font.overline();
    }
    return false;
}

bool HasFontLines(const QFont& font)
{
    return font.underline() || font.strikeOut() || font.overline();
}

QFont WithoutFontLines(QFont font)
{
    // The setters would mark the attributes as explicitly set even where nothing changes, so a
    // font without lines goes back untouched.
    if (!HasFontLines(font))
        return font;
    font.setUnderline(false);
    font.setStrikeOut(false);
    font.setOverline(false);
    return font;
}

QRectF FontLineRect(const QPainter& painter, const QFont& font, TFontLine line, const QPointF& baselineStart,
                    qreal width)
{
    const QFontMetricsF fm(font, painter.device());
    const QTransform toDevice = painter.deviceTransform();
    if (toDevice.type() > QTransform::TxScale || toDevice.m11() <= 0 || toDevice.m22() <= 0) {
        // Turned or mirrored: the line in the painter's own coordinates.
        const qreal thickness = std::max<qreal>(fm.lineWidth(), 1);
        qreal top = baselineStart.y() + fm.underlinePos();
        if (line == TFontLine::StrikeOut)
            top = baselineStart.y() - fm.strikeOutPos() - thickness / 2;
        else if (line == TFontLine::Overline)
            top = baselineStart.y() - fm.ascent();
        return QRectF(baselineStart.x(), top, width, thickness);
    }
    // Whole device pixels: the baseline is the edge between the glyphs' rows
    // and the rows under them.
    const qreal sx = toDevice.m11(), sy = toDevice.m22();
    const QPointF start = toDevice.map(baselineStart);
    const qreal baseline = std::round(start.y());
    const qreal left = std::round(start.x());
    // The end is rounded by itself, not as left plus a rounded width: a run ending at 10.4 and the
    // next starting there both take 10, with no gap or overlap.
    const qreal right = std::round(start.x() + width * sx);
    const qreal thickness = std::max<qreal>(1, std::round(fm.lineWidth() * sy));
    qreal top = 0;
    switch (line) {
    case TFontLine::Underline:
        // Rounded up, not to the nearest: a distance of 1.2 at scale 2 gives 2.4, so 3 pixels.
        top = baseline + std::max<qreal>(1, std::ceil(fm.underlinePos() * sy));
        break;
    case TFontLine::StrikeOut:
        // With the baseline at 40, a distance of 4, scale 2 and thickness 2 this is 40 - 8 - 1 =
        // 31, so the line runs from 31 to 33, centred on 32.
        top = std::round(baseline - fm.strikeOutPos() * sy - thickness / 2);
        break;
    case TFontLine::Overline:
        top = baseline - std::round(fm.ascent() * sy);
        break;
    }
    const QRectF device(left, top, std::max<qreal>(right - left, 0), thickness);
    // Both scales are above zero here, so the inverse exists.
    return toDevice.inverted().mapRect(device);
}

void DrawFontLine(QPainter& painter, const QFont& font, TFontLine line, const QPointF& baselineStart, qreal width,
                  const QColor& color)
{
    if (width <= 0)
        return;
    const QRectF rect = FontLineRect(painter, font, line, baselineStart, width);
    painter.save();
    // A rectangle on whole device pixels fills exactly those without blending.
    if (painter.deviceTransform().type() <= QTransform::TxScale)
        painter.setRenderHint(QPainter::Antialiasing, false);
    painter.fillRect(rect, color);
    painter.restore();
}

void DrawFontLines(QPainter& painter, const QFont& font, const QPointF& baselineStart, qreal width,
                   const QColor& color)
{
    for (const TFontLine line : {TFontLine::Underline, TFontLine::StrikeOut, TFontLine::Overline})
        if (FontHasLine(font, line))
            DrawFontLine(painter, font, line, baselineStart, width, color);
}
