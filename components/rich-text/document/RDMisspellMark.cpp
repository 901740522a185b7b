/*
 * Builds the zigzag polyline for a word's rectangle apart from drawing it, then strokes it with a
 * one-pixel pen.
 */
#include "document/RDMisspellMark.h"

#include <QtGui/QPainter>

#include "document/CRDData.h"
#include "styles/RDStyle.h"

QPolygon MisspellPolyline(const QRect& rect)
{
    constexpr int MaxPoints = 1024;
    // rect's right and bottom edges are exclusive.
    const int right = rect.left() + rect.width(), bottom = rect.top() + rect.height();
    QPolygon line;
    // With left 10, width 5 and bottom 20, the points are (10,18), (12,20) and (14,18); the last
    // is then moved to x = 15.
    for (int x = rect.left(), k = 0; x < right && k < MaxPoints; x += 2, ++k)
        line << QPoint(x, k % 2 == 0 ? bottom - 2 : bottom);
    if (line.size() < 2)
        return {};
    line.last().setX(right);
    return line;
}

void TRDWordMisspellPainter::Paint(TCanvas& canvas, const TRDDrawLineInfo&, TCustomRDData* rdData, const QRect& rect,
                                   int) const
{
    const QPolygon line = MisspellPolyline(rect);
    if (line.size() < 2)
        return;
    const TRDStyle* style = rdData != nullptr ? rdData->GetRDStyle() : nullptr;
    QPainter& painter = canvas.Painter();
    // The painter belongs to the canvas, so its pen is put back for whatever is drawn next.
    const QPen old = painter.pen();
    painter.setPen(QPen(ToQColor(style != nullptr ? style->LiveSpellingColor : TColor(0x0000FF)), 1, Qt::SolidLine));
    painter.drawPolyline(line);
    painter.setPen(old);
}
