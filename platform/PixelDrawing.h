#pragma once

// Drawing in whole logical pixels, for what is drawn over a paint in an
// inverting mode (xor, not-xor, inverted destination) and taken off again by
// a repaint of its place, and for pictures of which a part is put on the
// screen alone.
//
// At a device pixel ratio other than 1 (a display scaled to 125 %, 150 %,
// 200 %) a logical pixel covers a fraction of device pixels. A repaint of a
// logical rectangle paints the device pixels between its edges, each edge
// rounded to the nearest device pixel. A pen's line reaches half its width
// to either side of its logical coordinate, into device pixels that a repaint
// of the line's own logical pixels leaves as they are; a picture scaled as a
// whole gives a device pixel on a logical pixel's edge the colour of the
// neighbouring pixel. What is drawn here covers exactly the device pixels a
// repaint of its logical pixels paints: an inverting drawing is taken off by
// repainting the rectangles it covered, and a part of a picture drawn alone
// gives the pixels the whole picture gives. At ratio 1 each is what the pen
// or the picture drew.

#include <QtCore/QPoint>
#include <QtCore/QRect>
#include <QtGui/QColor>

class QImage;
class QPainter;

// The pixels of a line that are drawn: On pixels of every Period, counted
// from the line's start.
struct TPixelDash {
    int On = 1;
    int Period = 1;
};
constexpr TPixelDash SolidPixels{1, 1};
// One pixel of every three, as a dotted pen of one pixel draws.
constexpr TPixelDash DottedPixels{1, 3};

// Fills rect in the painter's composition mode, without antialiasing.
void FillPixels(QPainter& painter, const QRect& rect, const QColor& color);

// A line given by the rectangle it covers (one or more pixels across), its
// dashes running along the longer side from the left or top end.
void DrawPixelLine(QPainter& painter, const QRect& line, const QColor& color, TPixelDash dash = SolidPixels);

// The outermost pixels of rect, each drawn once (an inverting frame drawn
// twice is gone), the dashes counted clockwise from the top-left corner.
void DrawPixelFrame(QPainter& painter, const QRect& rect, const QColor& color, TPixelDash dash = SolidPixels);

// Draws the part source of image with its top-left corner at the point,
// each pixel of the picture on the device pixels of its logical pixel.
void DrawImagePixels(QPainter& painter, const QPoint& at, const QImage& image, const QRect& source);
