#pragma once

// How a misspelled word is marked: a wavy underline in the style sheet's
// live-spelling colour, drawn by the word painter live spelling puts on the
// word's text item.

#include <QtCore/QRect>
#include <QtGui/QPolygon>

#include "document/RDDocTypes.h"

// The points of the wavy underline of a misspelled word under rect: from
// the left edge every 2 pixels while x < right (at most 1024), alternately
// 2 pixels above the bottom and at it; the last point moved to the right
// edge. Fewer than 2 points draw nothing.
QPolygon MisspellPolyline(const QRect& rect);

// The mark of one misspelled word, which live spelling puts on the word's
// text item (TCustomRDItemInfo::AddMisspelling).
class TRDWordMisspellPainter : public TRDWordPainter {
public:
    using TRDWordPainter::TRDWordPainter;
    // A wavy line along the bottom of rect in the sheet's LiveSpellingColor.
    void Paint(TCanvas& canvas, const TRDDrawLineInfo& drawItem, TCustomRDData* rdData, const QRect& rect,
               int painterIndex) const override;
};
