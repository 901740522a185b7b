#pragma once

// The lines a font draws with its text (underline, strike-out, overline),
// drawn by the program for text it puts out as glyphs.
//
// Qt places these lines right for text it draws from a string
// (QPainter::drawText, QTextLayout::draw), but for glyph runs and prepared
// static text on a painter that scales (a display at 125 %, 150 % or 200 %,
// a zoomed view) it scales their place and length twice: at 200 % a struck
// word shows no line through it and a line twice its width far below it.
// Such text is therefore drawn with its font's lines taken off
// (WithoutFontLines), and the lines drawn here from the font's metrics, each
// on whole device pixels, as wide as the text and on it at every scale:
// - the underline starts the font's underline distance below the baseline,
//   and at least one device pixel below it, clear of the glyphs' last row;
// - the strike-out is centred the font's strike-out distance above the
//   baseline, through the middle of the small letters;
// - the overline lies on the top row of the text's cell (its ascent above
//   the baseline).
// Each is the font's line width thick, at least one device pixel.

#include <QtCore/QPointF>
#include <QtCore/QRectF>
#include <QtGui/QColor>
#include <QtGui/QFont>

class QPainter;

enum class TFontLine { Underline, StrikeOut, Overline };

// True when the font draws any of the lines.
bool HasFontLines(const QFont& font);
bool FontHasLine(const QFont& font, TFontLine line);
// The font without its lines.
QFont WithoutFontLines(QFont font);

// Where a line of the font lies, in the painter's coordinates, under a run
// of text whose baseline starts at baselineStart and that is width wide.
QRectF FontLineRect(const QPainter& painter, const QFont& font, TFontLine line, const QPointF& baselineStart,
                    qreal width);
// Draws one line of the font (whether the font has it or not) in color.
void DrawFontLine(QPainter& painter, const QFont& font, TFontLine line, const QPointF& baselineStart, qreal width,
                  const QColor& color);
// Draws every line the font has, in color.
void DrawFontLines(QPainter& painter, const QFont& font, const QPointF& baselineStart, qreal width,
                   const QColor& color);
