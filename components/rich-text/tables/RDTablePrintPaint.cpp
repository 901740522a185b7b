// Printing a table: one page part (or the whole table) on a page, the
// heading rows repeated above the part's rows, each cell's background,
// border and the page of its printable copy that the part shows.

#include "tables/RDTablePrint.h"

#include <algorithm>

#include <QtGui/QPainter>

#include "core/RDGraphUtils.h"

namespace {

// Content of height content within available, by the cell's alignment.
int PrintPaintAlign(int content, int available, TRDCellVAlign valign)
{
    // A content height of 40 in 100 available gives an offset of 30 for middle and 60 for bottom;
    // other alignments start at 0. Content taller than the space gives a negative offset for
    // middle and bottom, so it starts above the padding and relies on the cell's clip.
    switch (valign) {
    case TRDCellVAlign::rdcMiddle: return (available - content) / 2;
    case TRDCellVAlign::rdcBottom: return available - content;
    default: return 0;
    }
}

bool PrintPaintHasPicture(const TRDBackground* background)
{
    return background && background->GetImage() && !background->GetImage()->Empty();
}

}  // namespace

// The rectangle x, y, w, h is the cell inside its border; the border is drawn outside it. The
// order matters: background first, then the content, then the border, which covers whatever the
// background spread beneath it. tableX and tableY are the table's origin on the page, and row and
// col must name the cell's own position, since a null cell is skipped.
void TRDTablePrintInfo::PrintCell(TCanvas& canvas, int row, int col, int x, int y, int w, int h, int page,
                                  bool content, int tableX, int tableY, const TRDItemPrintInfo& info)
{
    TRDTableCellData* cell = Table->GetCell(row, col);
    if (!cell || w <= 0 || h <= 0)
        return;
    QPainter& painter = canvas.Painter();
    // The vertical scale gives one border thickness, used here for both directions.
    const int cb = Table->ScaleY(Table->GetCellBorderWidth());
    const bool white = Table->PrintOptions & rdtoWhiteBackground;
    // 1. The background.
    const bool picture = PrintPaintHasPicture(cell->Background.get());
    // With neither a colour nor a picture nothing is filled, so the table's background stays
    // visible. The white option replaces the cell's colour but does not suppress its picture.
    if (cell->Color != clNone || picture) {
        const TColor back = white ? clWhite : BackColorByColorMode(cell->Color, info.ColorMode);
        QRect r(x, y, w, h);
        // The fill grows by the border's thickness on each side: with cb 2, a cell 100 wide is
        // filled 104 wide.
        if (Table->Options & rdtoCellBelowBorders)
            r.adjust(-cb, -cb, cb, cb);
        if (picture) {
            painter.save();
            painter.setClipRect(r, Qt::IntersectClip);
            // The picture is drawn from (0, 0), so the origin moves to the fill's corner after the
            // clip has been set in page coordinates.
            painter.translate(r.topLeft());
            cell->Background->DrawBackgroundRect(canvas, QRect(0, 0, r.width(), r.height()), false, false, back,
                                                 r.width(), r.height(), 0, 0, 0, 0);
            painter.restore();
        } else if (back != clNone)
            painter.fillRect(r, ToQColor(back));
    }
    // 2. The content: the copy's page the part shows.
    TCellPtblRDData* copy = CellDocument(row, col);
    if (content && copy) {
        const int vpad = Table->ScaleY(Table->GetCellVPadding());
        const int shown = copy->PageContentHeight(page);
        // The alignment uses the height of the page being shown, not of the whole copy. With y
        // 100, padding 5, h 80 and 30 shown, middle alignment gives 100 + 5 + (70 - 30) / 2 = 125.
        const int top = y + vpad + PrintPaintAlign(shown, h - 2 * vpad, cell->GetEffectiveVAlign());
        copy->DX = tableX;
        // Subtracting the copy's own Top makes its content land at the computed top.
        copy->DY = top - copy->Top;
        // The cell and its rectangle are published on the table while its content is drawn. The
        // rectangle is relative to the table's corner and converted back to screen units through
        // FScaling, which PrintPart sets beforehand.
        Table->PrintingCell = cell;
        Table->PrintingCellRect = QRect(ScaleToScreenX(x - tableX, &FScaling), ScaleToScreenY(y - tableY, &FScaling),
                                        ScaleToScreenX(w, &FScaling), ScaleToScreenY(h, &FScaling));
        // The destructor undoes the offsets, the published cell and the painter state however the
        // block is left. It is created just before the save, so its restore has a matching save.
        struct Restore {
            TCellPtblRDData* Copy;
            TRDTableItemInfo* Table;
            QPainter& Painter;
            ~Restore()
            {
                Painter.restore();
                Copy->DX = Copy->DY = 0;
                Table->PrintingCell = nullptr;
            }
        } restore{copy, Table, painter};
        painter.save();
        // Intersecting keeps the clip already set on the painter in force, so a cell cannot draw
        // beyond it.
        painter.setClipRect(QRect(x, y, w, h), Qt::IntersectClip);
        // A copy without a page list is drawn as its page 1, whatever page was asked for.
        copy->DrawPage(copy->Pages ? page : 1, canvas, info.Preview, false);
    }
    // 3. The border.
    const TColor borderColor = cell->BorderColor != clNone ? cell->BorderColor : TColor(Table->GetCellBorderColor());
    const TColor lightColor =
        cell->BorderLightColor != clNone ? cell->BorderLightColor : TColor(Table->GetCellBorderLightColor());
    // Without a clip, a rectangle one pixel larger than the border's outer edge stands in. For x
    // 50, w 100 and cb 2 the border spans 48 to 152 and the rectangle 47 to 153.
    const QRect clip = painter.hasClipping() ? painter.clipBoundingRect().toAlignedRect()
                                             : QRect(x - cb - 1, y - cb - 1, w + 2 * cb + 2, h + 2 * cb + 2);
    Table->DrawBorder(canvas, x - cb, y - cb, x + w + cb, y + h + cb, Table->ScaleY(Table->GetCellBorderWidth()),
                      lightColor, borderColor, Table->GetColor(), Table->GetCellBorderStyle(), true, false, false,
                      cell->VisibleBorders, row, col, info.ColorMode, clip);
}

// A null part means the whole table. Layout positions are relative to the table and get x and y
// added, while tr bounds the bands and places the outermost rules.
void TRDTablePrintInfo::PrintRules(QPainter& painter, const TRDTablePrintPart* part, int x, int y, const QRect& tr)
{
    const TRDTableItemFormattingInfo& layout = FormattingInfo;
    // Both flags are needed before either direction is drawn, because the outermost rules of one
    // direction shorten the rules of the other.
    const bool vRule = Table->GetVRuleWidth() != 0 && TColor(Table->GetVRuleColor()) != clNone;
    const bool hRule = Table->GetHRuleWidth() != 0 && TColor(Table->GetHRuleColor()) != clNone;
    // QRect's right and bottom are the last pixels inside, so adding 1 gives exclusive edges.
    const int64_t left = tr.left(), right = int64_t(tr.right()) + 1;
    const int64_t top = tr.top(), bottom = int64_t(tr.bottom()) + 1;
    // A band of w pixels starting w div 2 before at, cut to the table.
    const auto band = [&](bool vertical, int64_t at, int64_t w, int64_t from, int64_t to, const QColor& color) {
        // A width of 3 at 100 covers pixels 99 to 101. A width that scales to 0 leaves a equal to
        // b and draws nothing.
        int64_t a = at - w / 2, b = a + w;
        if (vertical) {
            a = std::max(a, left);
            b = std::min(b, right);
        } else {
            a = std::max(a, top);
            b = std::min(b, bottom);
        }
        if (a >= b || from >= to)
            return;
        painter.fillRect(vertical ? QRect(int(a), int(from), int(b - a), int(to - from))
                                  : QRect(int(from), int(a), int(to - from), int(b - a)),
                         color);
    };
    if (vRule) {
        const QColor color = ToQColor(TColor(Table->GetVRuleColor()));
        const int64_t w = Table->ScaleX(Table->GetVRuleWidth());
        // Half the gap between neighbouring cells, both borders included, rounded up. For a gap of
        // 7 before a column at 200 this is 4, so the rule is centred at 196, the middle of 193 to
        // 199.
        const int64_t half =
            (int64_t(Table->ScaleX(int64_t(Table->GetCellHSpacing()) + 2 * int64_t(Table->GetCellBorderWidth()))) + 1)
            / 2;
        // Vertical rules end at the outermost horizontal rules, if those are drawn, instead of
        // running on to the table's edge.
        const int64_t inset = hRule && Table->GetHOutermostRule()
                                  ? Table->ScaleY(int64_t(Table->GetBorderWidth()) + Table->GetBorderVSpacing() / 2)
                                  : 0;
        const int64_t outer = Table->ScaleX(int64_t(Table->GetBorderWidth()) + Table->GetBorderHSpacing() / 2);
        if (Table->GetVOutermostRule())
            band(true, left + outer, w, top + inset, bottom - inset, color);
        for (int c = 1; c < ColCount(); ++c)
            band(true, int64_t(layout.ColumnLefts[size_t(c)]) + x - half, w, top + inset, bottom - inset, color);
        // An odd width has its middle pixel at the given position, so the right rule moves one
        // pixel left to mirror the left one. With width 3, outer 10 and a table from 0 to 100, the
        // bands are 9 to 12 and 88 to 91.
        if (Table->GetVOutermostRule())
            band(true, right - outer - (w % 2 != 0 ? 1 : 0), w, top + inset, bottom - inset, color);
    }
    if (hRule) {
        const QColor color = ToQColor(TColor(Table->GetHRuleColor()));
        const int64_t w = Table->ScaleY(Table->GetHRuleWidth());
        const int64_t half =
            (int64_t(Table->ScaleY(int64_t(Table->GetCellVSpacing()) + 2 * int64_t(Table->GetCellBorderWidth()))) + 1)
            / 2;
        const int64_t inset = vRule && Table->GetVOutermostRule()
                                  ? Table->ScaleX(int64_t(Table->GetBorderWidth()) + Table->GetBorderHSpacing() / 2)
                                  : 0;
        const int64_t outer = Table->ScaleY(int64_t(Table->GetBorderWidth()) + Table->GetBorderVSpacing() / 2);
        // Part row tops lie above the cell border, unlike the layout's row tops, so cb is added
        // before stepping back by half a gap.
        const int64_t cb = Table->ScaleY(Table->GetCellBorderWidth());
        const auto rule = [&](int64_t at) { band(false, at, w, left + inset, right - inset, color); };
        if (Table->GetHOutermostRule())
            rule(top + outer);
        if (!part) {
            for (int r = 0; r + 1 < RowCount(); ++r)
                rule(int64_t(layout.RowTops[size_t(r) + 1]) + y - half);
        } else {
            // Heading rows keep their layout positions on a part's page, so the rules between them
            // come from RowTops.
            for (int r = 1; r < HeadingRows; ++r)
                rule(int64_t(layout.RowTops[size_t(r)]) + y - half);
            // Under the heading rows, then between the part's rows.
            for (int k = HeadingRows > 0 ? 0 : 1; k < part->RowCount(); ++k)
                rule(int64_t(part->PartRowTops.GetItem(k)) + y + cb - half);
        }
        if (Table->GetHOutermostRule())
            rule(bottom - outer - (w % 2 != 0 ? 1 : 0));
    }
}

// Draws from back to front: table background, rules, outer border, then the cells. A part gets the
// heading rows first and its own rows after them; without a usable part the whole table is drawn.
void TRDTablePrintInfo::PrintPart(TCanvas& canvas, int x, int y, const TRDItemPrintInfo& info)
{
    const TRDTableItemFormattingInfo& layout = FormattingInfo;
    const int rows = RowCount(), cols = ColCount();
    // The later loops index these arrays by row and column without checking, so a layout smaller
    // than the table draws nothing.
    if (int(layout.RowTops.size()) < rows || int(layout.ColumnLefts.size()) < cols
        || int(layout.ColumnWidths.size()) < cols || int(layout.RowHeights.size()) < rows)
        return;
    if (info.Scaling)
        FScaling = *info.Scaling;
    const TRDResolutionInfo* saved = Table->PrintScale;
    // The table's ScaleX and ScaleY depend on this pointer, so it is set before any size is
    // computed. The guard puts the former pointer back on return.
    Table->PrintScale = &FScaling;
    QPainter& painter = canvas.Painter();
    struct Restore {
        TRDTableItemInfo* Table;
        const TRDResolutionInfo* Saved;
        QPainter& Painter;
        ~Restore()
        {
            Painter.restore();
            Table->PrintScale = Saved;
        }
    } restore{Table, saved, painter};
    painter.save();
    TRDTablePrintPart* part = nullptr;
    if (info.PartIndex >= 0 && info.PartIndex < PartsList.Count())
        part = Part(info.PartIndex);
    // A part with fewer than two row entries counts as no part, and the whole table is printed.
    if (part && part->PartRows.Count() < 2)
        part = nullptr;
    const int hpad = Table->ScaleX(Table->GetCellHPadding());
    const int vpad = Table->ScaleY(Table->GetCellVPadding());
    const int cb = Table->ScaleY(Table->GetCellBorderWidth());
    const int gapX = Table->ScaleX(int64_t(Table->GetCellHSpacing()) + 2 * int64_t(Table->GetCellBorderWidth()));
    const int gapY = Table->ScaleY(int64_t(Table->GetCellVSpacing()) + 2 * int64_t(Table->GetCellBorderWidth()));
    // 1. The table's rectangle on this page and its background.
    const QRect tr(x, y, layout.Width, part ? part->Height : layout.Height);
    Table->DrawPrintBackground(canvas, tr, 1, info.ColorMode, tr);
    // 2. The rules between columns and rows, one band of their width each.
    PrintRules(painter, part, x, y, tr);
    // 3. The outer border.
    Table->DrawBorder(canvas, tr.left(), tr.top(), tr.right() + 1, tr.bottom() + 1,
                      Table->ScaleY(Table->GetBorderWidth()), TColor(Table->GetBorderLightColor()),
                      TColor(Table->GetBorderColor()), clNone, Table->GetBorderStyle(), true, false, false,
                      Table->VisibleBorders, -1, -1, info.ColorMode, tr);
    // The size of a cell from its columns and rows, when it has no copy.
    const auto cellWidth = [&](int col, const TRDTableCellData& cell) {
        // Padding is counted once and gaps only between spanned columns. With padding 5, columns
        // of 100 and 80 and a gap of 6, the width is 10 + 100 + 6 + 80 = 196. A span running past
        // the last column is cut there.
        int64_t w = 2 * int64_t(hpad);
        const int last = std::min(cols, col + std::max(1, cell.ColSpan)) - 1;
        for (int c = col; c <= last; ++c)
            w += layout.ColumnWidths[size_t(c)] + (c > col ? gapX : 0);
        return int(w);
    };
    const auto wholeHeight = [&](int row, const TRDTableCellData& cell) {
        int64_t h = 2 * int64_t(vpad);
        const int last = std::min(rows, row + std::max(1, cell.RowSpan)) - 1;
        for (int r = row; r <= last; ++r)
            h += layout.RowHeights[size_t(r)] + (r > row ? gapY : 0);
        return int(h);
    };
    const auto widthOf = [&](int row, int col, const TRDTableCellData& cell) {
        // The copy's own width wins over the sum of the columns, so the cell's frame fits what was
        // formatted.
        TCellPtblRDData* copy = CellDocument(row, col);
        return copy ? copy->Width + 2 * hpad : cellWidth(col, cell);
    };
    // 4. The heading rows above a part, or every row of the whole table.
    const int heading = part ? HeadingRows : rows;
    for (int r = 0; r < heading; ++r)
        for (int c = 0; c < cols; ++c)
            if (TRDTableCellData* cell = Table->GetCell(r, c)) {
                // Above a part, a heading cell that reaches below the heading rows is left out:
                // with two heading rows, a cell in row 1 spanning two rows gives 3 > 2.
                if (!part || r + cell->RowSpan <= heading) {
                    TCellPtblRDData* copy = CellDocument(r, c);
                    const int h = copy ? copy->Height + 2 * vpad : wholeHeight(r, *cell);
                    PrintCell(canvas, r, c, layout.ColumnLefts[size_t(c)] + x, layout.RowTops[size_t(r)] + y,
                              widthOf(r, c, *cell), h, 1, true, x, y, info);
                }
            }
    if (!part)
        return;
    // 5. The part's rows at their places on the page.
    const int first = part->FirstRow();
    const int count = part->RowCount();
    const int lastIndex = part->PartRowTops.Count() - 1;
    for (int k = 0; k < count; ++k) {
        const int r = part->PartRows.GetItem(k);
        const int rowTop = part->PartRowTops.GetItem(k) + cb + y;
        for (int col = 0; col < cols; ++col) {
            int mainRow = r, mainCol = col;
            TRDTableCellData* cell = Table->GetCell(r, col);
            // A null cell is covered by another cell's span. Only in the part's first row is its
            // main cell looked up; further down it was already drawn from its starting row. The
            // column test below then draws a cell spanning several columns once.
            if (!cell && k == 0) {
                // A cell continued from the page before starts again here.
                cell = Table->Rows->GetMainCell(r, col, mainCol, mainRow);
                if (!cell || mainCol != col)
                    continue;
            }
            if (!cell)
                continue;
            // TopCellPages applies to the first row alone and says which page of the copy to show;
            // other rows start at page 1. A value of 0 or less leaves the cell without content but
            // still with background and border.
            const int pages = k == 0 && part->TopCellPages ? part->TopCellPages->GetItem(col) : 1;
            // A cell continued from an earlier row shows content only if the part records pages
            // for it.
            const bool content = pages > 0 && (mainRow == r || part->TopCellPages);
            // From the cell's first row on this part to the row after its
            // last one (or the part's bottom).
            const int after = std::min(lastIndex, mainRow + std::max(1, cell->RowSpan) - first);
            const int h = part->PartRowTops.GetItem(after) - part->PartRowTops.GetItem(k) - gapY;
            PrintCell(canvas, mainRow, mainCol, layout.ColumnLefts[size_t(mainCol)] + x, rowTop,
                      widthOf(mainRow, mainCol, *cell), h, std::max(pages, 1), content, x, y, info);
        }
    }
}
