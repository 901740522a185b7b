// Table layout: column widths, row heights and cell rectangles, and the geometry queries over them.
//
// Lengths read from files may be as large as 2^31, so every sum of widths,
// heights and spacing is taken in 64 bits and saturated to the 32-bit range
// when it is stored.

#include "tables/RDTable.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "document/CRDData.h"
#include "document/RDTextItems.h"
#include "styles/RDStyle.h"
#include "tables/RDTablePrint.h"

// Empties the per-column and per-row lists but leaves Width and Height as they are. LayoutTable
// relies on this: it stores the new Width before it calls Clear.
void TRDTableItemFormattingInfo::Clear()
{
    ColumnWidths.clear();
    ColumnLefts.clear();
    RowHeights.clear();
    RowTops.clear();
}

namespace {

int LayoutSat(int64_t n)
{
    return static_cast<int>(std::clamp<int64_t>(n, INT_MIN, INT_MAX));
}

// The starts of count columns or rows from first: each size plus its share
// of spread, shared out as evenly as whole pixels allow.
void LayoutPlaceStarts(std::vector<int32_t>& starts, const std::vector<int32_t>& sizes, int count, int64_t first,
                       int64_t spread)
{
    int64_t at = first;
    int64_t left = spread;
    // n counts the starts still to place, so each division works on what is left and no pixel is
    // lost. With sizes 20, 20, 20, first 5 and spread 10 the shares are 3, 3 and 4 and the starts
    // 5, 28 and 51; the last share falls behind the last start.
    for (int i = 0, n = count; i < count; ++i, --n) {
        starts[size_t(i)] = LayoutSat(at);
        const int64_t share = left / n;
        left -= share;
        at += share + sizes[size_t(i)];
    }
}

// a * b / c rounded to nearest, saturated; -1 for a zero divisor. A product
// beyond 64 bits is taken in floating point.
int64_t LayoutMulDiv(int64_t a, int64_t b, int64_t c)
{
    if (c == 0)
        return -1;
    // A quarter of the 64-bit range, so that callers can add or subtract a few results without
    // overflow.
    constexpr int64_t limit = INT64_MAX / 4;
    int64_t product;
    if (__builtin_mul_overflow(a, b, &product)) {
        const long double q = static_cast<long double>(a) * static_cast<long double>(b) / static_cast<long double>(c);
        return q >= limit ? limit : q <= -limit ? -limit : static_cast<int64_t>(q);
    }
    int64_t quotient = product / c;
    const int64_t remainder = product % c;
    // Tests whether the remainder is at least half the divisor without doubling it, which could
    // overflow. Halves go away from zero: 7 / 2 gives 4 and -7 / 2 gives -4.
    if (remainder != 0 && std::abs(remainder) >= std::abs(c) - std::abs(remainder))
        quotient += ((product < 0) != (c < 0)) ? -1 : 1;
    return std::clamp(quotient, -limit, limit);
}

// d / count rounded half to even; count > 0.
int64_t LayoutRoundDiv(int64_t d, int64_t count)
{
    int64_t q = d / count, r = d % count;
    // C++ division truncates toward zero, so a negative remainder is turned into a floor quotient
    // with a remainder in 0..count-1 before the rounding test. For 5 / 2 the tie stays at the even
    // 2, 7 / 2 goes up to 4, and -5 / 2 becomes -3 with remainder 1 and then goes up to -2.
    if (r < 0) {
        r += count;
        --q;
    }
    if (2 * r > count || (2 * r == count && (q & 1)))
        ++q;
    return q;
}

// GetMainCell hands back the column before the row; this wrapper gives them in row, column order
// like the rest of the layout code.
TRDTableCellData* LayoutMainCell(const TRDTableItemInfo& table, int row, int col, int& mainRow, int& mainCol)
{
    return table.Rows->GetMainCell(row, col, mainCol, mainRow);
}

int LayoutCellMinWidth(TRDTableCellData& cell, const TRDResolutionInfo* scaling, TCanvas* canvas)
{
    return cell.GetMinWidth(scaling, canvas);
}

// until TRDTableRows::GetColumnMinWidth lands: the largest minimum width of
// the cells standing in the column with ColSpan 1.
int LayoutColumnMinWidth(const TRDTableItemInfo& table, int col, const TRDResolutionInfo* scaling, TCanvas* canvas)
{
    // Cells spanning several columns are left out because no single column has to hold them;
    // TLayoutPass::SpreadSpan handles them once every column has its own minimum.
    int best = 0;
    for (int r = 0; r < table.RowCount(); ++r)
        if (TRDTableCellData* cell = table.GetCell(r, col); cell && cell->ColSpan <= 1)
            best = std::max(best, LayoutCellMinWidth(*cell, scaling, canvas));
    return best;
}

int LayoutColumnBestWidth(const TRDTableItemInfo& table, int col)
{
    return table.Rows->GetColumnBestWidth(col);
}

int LayoutColumnPercentWidth(const TRDTableItemInfo& table, int col, int64_t tableWidth)
{
    return table.Rows->GetColumnPercentWidth(col, LayoutSat(tableWidth));
}

bool LayoutColumnHasPercent(const TRDTableItemInfo& table, int col)
{
    return table.Rows->ColumnHasPercentWidth(col);
}

// Per-column states while laying out.
enum : int { LayoutFree = 0, LayoutFixed = 1, LayoutPercent = 2 };

// One layout (or minimum-width) computation over a list of column widths.
struct TLayoutPass {
    TRDTableItemInfo& Table;
    // A reference to the caller's list, so every SetWidth changes the caller's widths at once. In
    // LayoutTable that list is the ColumnWidths of the record being built.
    std::vector<int32_t>& Widths;
    // Per-column state; empty in the minimum-width computation.
    std::vector<int> States;
    // Pixels of the table's content width not yet given to a column. It caps what a mode 0 spread
    // may add, unless AllFixed is set, when the table simply grows as wide as its columns ask.
    int64_t Remaining = 0;
    bool AllFixed = false;
    // The sum of the column widths, grown by the minimum-width spreading.
    int64_t Sum = 0;
    // The minimum-width variant stops at any need <= 0.
    bool MinWidthVariant = false;
    // Pad is the padding on both sides of one cell. Gap is what each further column adds to a
    // spanned cell besides its content width: spacing, padding and two cell borders.
    int64_t Pad = 0, Gap = 0;

    TLayoutPass(TRDTableItemInfo& table, std::vector<int32_t>& widths) : Table(table), Widths(widths)
    {
        // ScaleX reads the table's PrintScale, so that must be set before a pass is constructed.
        Pad = table.ScaleX(2 * int64_t(table.GetCellHPadding()));
        Gap = table.ScaleX(int64_t(table.GetCellHSpacing()) + 2 * int64_t(table.GetCellHPadding()) +
                           2 * int64_t(table.GetCellBorderWidth()));
    }

    // Mode 1 may widen every column. Mode 0 takes only columns whose state is at or below the
    // level, so free columns are used before fixed ones and fixed ones before percent ones.
    bool Eligible(int k, int mode, int level) const
    {
        return mode == 1 || States.empty() || States[k] <= level;
    }

    void SetWidth(int k, int64_t w) { Widths[k] = LayoutSat(w); }

    // Widens the columns under the spanned cell at (row, col) so that it
    // holds need.
    void SpreadSpan(int row, int col, int64_t need, int depth, int mode, int maxLevel)
    {
        const TRDTableCellData* cell = Table.GetCell(row, col);
        // A ColSpan reaching past the last column is cut at the table's edge. The caller must have
        // checked that a cell starts at (row, col).
        const int first = col, last = std::min<int>(col + cell->ColSpan, int(Widths.size())) - 1;
        for (;;) {
            if (MinWidthVariant ? need <= 0 : need == 0)
                return;
            // Mode 0 widens columns in proportion to their widths; mode 1 raises the narrow ones
            // toward a common width and measures again. Past depth 30 mode 1 turns proportional
            // too, and since that branch returns, the loop is sure to end.
            const bool proportional = mode == 0 || depth > 30;
            const int64_t needP = need + Pad;
            int64_t total = 0, count = 0, weight = 0;
            int level = 0;
            for (;; ++level) {
                // Every column below adds a full Gap, so one spacing and two cell borders are
                // taken off in advance. A span of n columns then counts n paddings but only n - 1
                // spaces between cells.
                total = Table.ScaleX(-int64_t(Table.GetCellHSpacing()) - 2 * int64_t(Table.GetCellBorderWidth()));
                count = 0;
                weight = 0;
                for (int k = first; k <= last; ++k) {
                    total += Widths[k] + Gap;
                    if (!Eligible(k, mode, level))
                        continue;
                    ++count;
                    const int64_t w = int64_t(Widths[k]) + Pad;
                    // A column of no width at all counts as 1 so that it can grow and the weight
                    // can't be zero; the proportional branch below makes the same substitution,
                    // and the two must agree.
                    weight += (proportional && w == 0) ? 1 : w;
                }
                // In mode 0, when no column qualifies at this level, the next state is admitted,
                // up to maxLevel. With maxLevel 1 percent columns are never widened; with 2 they
                // are the last resort.
                if (!(mode == 0 && count == 0 && level + 1 <= maxLevel))
                    break;
            }
            if (total >= needP || count == 0)
                return;
            int64_t deficit = needP - total;
            if (mode == 0 && !AllFixed) {
                deficit = std::min(deficit, Remaining);
                if (proportional)
                    Remaining -= deficit;
            }
            // From here d is the padded width the eligible columns should have together, not just
            // the shortfall.
            int64_t d = deficit + weight;
            if (proportional) {
                for (int k = first; k <= last; ++k) {
                    if (!Eligible(k, mode, level))
                        continue;
                    int64_t w = int64_t(Widths[k]) + Pad;
                    if (w == 0)
                        w = 1;
                    // Both d and weight shrink after each column, so rounding errors don't add up
                    // and the last column gets exactly the rest. Padded widths 10 and 30 that need
                    // 20 more start with weight 40 and d 60 and become 15 and 45.
                    const int64_t nw = LayoutMulDiv(w, d, weight);
                    SetWidth(k, nw - Pad);
                    weight -= w;
                    d -= nw;
                    if (mode == 1)
                        Sum += nw - w;
                }
                return;
            }
            // Takes out the columns already as wide as the average, so that only the narrow ones
            // share the rest. With padded widths 10, 20, 60 and a deficit of 30, d is 120 and the
            // average 40; the 60 is removed, leaving 60 for two columns.
            for (int k = first; k <= last && count > 0 && d > 0; ++k) {
                const int64_t w = int64_t(Widths[k]) + Pad;
                if (w >= LayoutRoundDiv(d, count)) {
                    d -= w;
                    --count;
                }
            }
            // Raises each remaining column below the average to it, recomputing the average as
            // columns are settled. In the example above both narrow columns become 30, giving 30,
            // 30, 60. Sum follows each change because GetMinWidth and LayoutTable read the total
            // from it.
            for (int k = first; k <= last && count > 0 && d > 0; ++k) {
                const int64_t w = int64_t(Widths[k]) + Pad;
                const int64_t avg = LayoutRoundDiv(d, count);
                if (w < avg) {
                    SetWidth(k, avg - Pad);
                    Sum += avg - w;
                    d -= avg;
                    --count;
                }
            }
            ++depth;
        }
    }
};

}  // namespace

// ---- measures ----

int TRDTableItemInfo::ScaleX(int64_t n) const
{
    // Without a PrintScale, lengths stay in screen units. With one they go from screen to device
    // resolution, so 10 units from 96 to 600 ppi make 62.5, rounded to 63. Callers add up a whole
    // expression before scaling it, so it is rounded once.
    if (!PrintScale)
        return LayoutSat(n);
    return LayoutSat(LayoutMulDiv(n, PrintScale->DevicePpiX, PrintScale->ScreenPpiX));
}

int TRDTableItemInfo::ScaleY(int64_t n) const
{
    if (!PrintScale)
        return LayoutSat(n);
    return LayoutSat(LayoutMulDiv(n, PrintScale->DevicePpiY, PrintScale->ScreenPpiY));
}

// The table's width apart from column contents and cell padding: spacing between columns, the
// outer border with its spacing on both sides, and two borders per cell. With 3 columns, cell
// spacing 2, border 1, border spacing 2 and cell border 1 this is 4 + 6 + 6 = 16.
int TRDTableItemInfo::GetHorzOverhead() const
{
    const int64_t cols = ColCount();
    return ScaleX((cols - 1) * GetCellHSpacing() + 2 * (int64_t(GetBorderWidth()) + GetBorderHSpacing()) +
                  2 * cols * GetCellBorderWidth());
}

// True when the columns alone decide the table's width: a cell starts in every column, no cell has
// a percent width (stored as a negative BestWidth), and in every column some cell with a positive
// width ends.
bool TRDTableItemInfo::AllColumnsFixed() const
{
    const int cols = ColCount();
    for (int c = 0; c < cols; ++c) {
        bool starts = false;
        for (int r = 0; r < RowCount() && !starts; ++r)
            starts = GetCell(r, c) != nullptr;
        if (!starts)
            return false;
    }
    for (int c = 0; c < cols; ++c) {
        bool passes = false;
        for (int r = 0; r < RowCount(); ++r) {
            int mr, mc;
            const TRDTableCellData* cell = LayoutMainCell(*this, r, c, mr, mc);
            if (!cell)
                continue;
            if (cell->BestWidth < 0)
                return false;
            // A spanning cell counts only for the column it ends in. One 200 wide over columns 0
            // and 1 settles column 1, while column 0 still needs a cell of its own with a width.
            if (mc + cell->ColSpan - 1 == c && cell->BestWidth > 0)
                passes = true;
        }
        if (!passes)
            return false;
    }
    return true;
}

// Computes the narrowest width at the given resolution: the minimum of each column, widened for
// spanned cells, plus padding and overhead. It works on a local width list, so the stored layout
// isn't changed.
int TRDTableItemInfo::GetMinWidth(const TRDResolutionInfo* scaling, TCanvas* canvas, TCustomRDData*) const
{
    auto* self = const_cast<TRDTableItemInfo*>(this);
    const TRDResolutionInfo* saved = PrintScale;
    // The scaling helpers and the TLayoutPass constructor read PrintScale, so it is replaced for
    // the length of this call. The Restore guard puts the old value back on every way out,
    // including an exception.
    PrintScale = scaling;
    struct Restore {
        const TRDTableItemInfo* Table;
        const TRDResolutionInfo* Saved;
        ~Restore() { Table->PrintScale = Saved; }
    } restore{this, saved};

    const int cols = ColCount();
    if (RowCount() == 0 || cols == 0)
        return ScaleX(2 * (int64_t(GetBorderWidth()) + GetBorderHSpacing()));
    const bool ignoreContent = Options & rdtoIgnoreContentWidth;
    std::vector<int32_t> widths(cols);
    TLayoutPass pass(*self, widths);
    pass.MinWidthVariant = true;
    for (int c = 0; c < cols; ++c) {
        int w = ignoreContent ? 0 : LayoutColumnMinWidth(*this, c, PrintScale, canvas);
        // Preferred cell widths count only when the table has no width of its own; otherwise the
        // table's width governs and just the content limits the columns.
        if (FBestWidth == 0)
            w = std::max(w, ScaleX(LayoutColumnBestWidth(*this, c)));
        widths[c] = w;
        pass.Sum += w;
    }
    for (int r = 0; r < RowCount(); ++r)
        for (int c = 0; c < Rows->Row(r)->Count(); ++c) {
            TRDTableCellData* cell = GetCell(r, c);
            if (!cell || cell->ColSpan <= 1)
                continue;
            int64_t need = ignoreContent ? 0 : LayoutCellMinWidth(*cell, PrintScale, canvas);
            // A percent width is negative and so loses to need, which starts at zero or above;
            // only absolute widths raise the minimum here.
            if (FBestWidth == 0)
                need = std::max<int64_t>(need, ScaleX(cell->BestWidth));
            pass.SpreadSpan(r, c, need, 0, 1, 0);
        }
    const int64_t result = int64_t(ScaleX(2 * int64_t(cols) * GetCellHPadding())) + GetHorzOverhead() + pass.Sum;
    // A table width given in percent is negative and has no effect in this maximum; an absolute
    // one is a lower bound.
    return LayoutSat(std::max<int64_t>(result, ScaleX(FBestWidth)));
}

// ---- the layout ----

void TRDTableItemInfo::OnDocWidthChange(int docWidth, TRDDrawLineInfo* drawItem, bool printing, TCanvas* canvas,
                                        TCustomRDData* rdData, const TRDResolutionInfo* scaling, int& extra,
                                        int& descent)
{
    OnDocWidthChangeEx(docWidth, drawItem, printing, canvas, rdData, scaling, extra, descent, false, false);
}

void TRDTableItemInfo::OnDocWidthChangeEx(int docWidth, TRDDrawLineInfo* drawItem, bool printing, TCanvas* canvas,
                                          TCustomRDData*, const TRDResolutionInfo* scaling, int& extra,
                                          int& descent, bool noCache, bool editorFlag)
{
    extra = 0;
    // Only the print draw item lays out a printed table; the screen record in Layout and the
    // needs-layout flag aren't touched on that path.
    descent = 0;
    // A printed table is laid out by its print draw item.
    if (printing) {
        if (auto* print = dynamic_cast<TRDTablePrintDrawItem*>(drawItem))
            print->LayOut(docWidth, canvas, scaling);
        return;
    }
    if (TableState & tsNeedsLayout) {
        TableState &= ~tsNeedsLayout;
        // A zero width can't match the width sought in LayoutTable, so its early return is ruled
        // out and the layout is computed in full.
        Layout.Width = 0;
    }
    LayoutTable(docWidth, Layout, editorFlag, noCache, canvas);
}

// Fills a screen or print record in a fixed order: minimum widths, percent columns, fixed columns,
// leftover width, column placing, row heights, vertical spans, row placing. Each step works on
// what the one before left, and row heights can be measured only after PlaceColumns has given the
// cells their widths.
void TRDTableItemInfo::LayoutTable(int available, TRDTableItemFormattingInfo& record, bool editorFlag, bool noCache,
                                   TCanvas* canvas)
{
    const int cols = ColCount(), rows = RowCount();
    if (rows == 0 || cols == 0) {
        record.Clear();
        record.Width = ScaleX(2 * (int64_t(GetBorderWidth()) + GetBorderHSpacing()));
        record.Height = ScaleY(2 * (int64_t(GetBorderWidth()) + GetBorderVSpacing()));
        return;
    }
    // The cell remembered by CellAt may no longer stand where it did, so it is forgotten before
    // anything moves.
    FLastHitRow = FLastHitCol = -1;
    const bool ignoreContent = Options & rdtoIgnoreContentWidth;
    bool allFixed = false;
    int64_t w;
    // A positive table width is absolute, and a negative one is a percentage of the available
    // width: -50 with 600 available gives 300. With none set, the table fills the available width,
    // or takes its minimum if that is larger, unless all columns are fixed.
    if (FBestWidth > 0)
        w = ScaleX(FBestWidth);
    else if (FBestWidth < 0)
        w = int64_t(available) * -int64_t(FBestWidth) / 100;
    else if (AllColumnsFixed()) {
        allFixed = true;
        // Zero means that the width is not known until the columns are summed below. It also
        // bypasses the reuse test, so such a table is laid out on every call.
        w = 0;
    } else
        w = std::max<int64_t>(GetMinWidth(PrintScale, canvas), available);
    if (w != 0 && w == record.Width && !noCache)
        return;
    record.Width = LayoutSat(w);

    const int64_t overhead = GetHorzOverhead();
    const int64_t pad = ScaleX(2 * int64_t(GetCellHPadding()));
    const int64_t allPadding = ScaleX(2 * int64_t(cols) * GetCellHPadding());
    // base is the width without borders and spacing, the figure percentages are taken from.
    // content also leaves out the padding and is what the column widths may add up to.
    const int64_t base = allFixed ? 0 : w - overhead;
    const int64_t content = allFixed ? 0 : base - allPadding;

    record.Clear();
    record.ColumnWidths.assign(cols, 0);
    record.ColumnLefts.assign(cols, 0);
    record.RowHeights.assign(rows, 0);
    record.RowTops.assign(rows, 0);
    TLayoutPass pass(*this, record.ColumnWidths);
    pass.AllFixed = allFixed;
    for (int c = 0; c < cols; ++c) {
        record.ColumnWidths[c] = ignoreContent ? 0 : LayoutColumnMinWidth(*this, c, PrintScale, canvas);
        pass.Sum += record.ColumnWidths[c];
    }
    auto forSpannedCells = [this](auto&& action) {
        for (int r = 0; r < RowCount(); ++r)
            for (int c = 0; c < Rows->Row(r)->Count(); ++c)
                if (TRDTableCellData* cell = GetCell(r, c); cell && cell->ColSpan > 1)
                    action(r, c, *cell);
    };
    // Runs after every column has its single-cell minimum, since the spread compares the widths
    // already there. Mode 1 evens out the columns under a cell and has no upper limit, because
    // content must fit.
    if (!ignoreContent)
        forSpannedCells([&](int r, int c, TRDTableCellData& cell) {
            pass.SpreadSpan(r, c, LayoutCellMinWidth(cell, PrintScale, canvas), 0, 1, 0);
        });
    const int64_t sumMin = pass.Sum;

    // When the minimums fill or exceed the room, the table grows by the excess and preferred
    // widths are ignored. With content 300 and minimums of 340 the record becomes 40 wider and the
    // columns keep their minimums.
    if (!allFixed && sumMin >= content) {
        record.Width = LayoutSat(int64_t(record.Width) + sumMin - content);
    } else {
        pass.States.assign(cols, LayoutFree);
        std::vector<int32_t>& widths = record.ColumnWidths;
        auto markUnder = [&](int c, const TRDTableCellData& cell, int state) {
            for (int k = c; k < std::min(cols, c + cell.ColSpan); ++k)
                if (pass.States[k] == LayoutFree)
                    pass.States[k] = state;
        };
        if (!allFixed) {
            // Percent columns.
            pass.Remaining = content - sumMin;
            int64_t want = 0, held = 0;
            std::vector<int64_t> p(cols, 0);
            for (int c = 0; c < cols; ++c) {
                // A percentage covers the padding, so that is taken off to get a content width; a
                // result below zero becomes 0, which the steps below read as no percentage.
                p[c] = std::max<int64_t>(int64_t(LayoutColumnPercentWidth(*this, c, base)) - pad, 0);
                if (p[c] > widths[c]) {
                    want += p[c];
                    held += widths[c];
                    // The minimum of a column that wants more goes back into the pool, because its
                    // whole new width is charged to Remaining later. held keeps the sum of these
                    // minimums, so they can be reserved for columns not yet reached.
                    pass.Remaining += widths[c];
                }
            }
            if (want != 0) {
                // If the wishes fit, the divisor equals Remaining and each column gets just what
                // it asked for. If not, they shrink in proportion: wishes of 200 and 400 with 600
                // wanted and 400 left give 133 and 267.
                int64_t div = std::max(want, pass.Remaining);
                for (int c = 0; c < cols; ++c) {
                    if (p[c] == 0)
                        continue;
                    if (p[c] <= widths[c]) {
                        pass.States[c] = LayoutPercent;
                        continue;
                    }
                    held -= widths[c];
                    int64_t nw = LayoutMulDiv(p[c], pass.Remaining, div);
                    div -= p[c];
                    if (nw > 0)
                        pass.States[c] = LayoutPercent;
                    // held now covers only later columns, so this one can't take the pixels that
                    // they need for their minimums.
                    nw = std::min(nw, pass.Remaining - held);
                    if (nw > widths[c])
                        widths[c] = LayoutSat(nw);
                    pass.Remaining -= widths[c];
                    if (pass.Remaining == 0 && held == 0)
                        break;
                }
                // Percent spanned cells.
                forSpannedCells([&](int r, int c, TRDTableCellData& cell) {
                    if (pass.Remaining <= 0 || cell.BestWidth >= 0)
                        return;
                    // Turns the percentage into a content width: a 25 percent cell with base 600
                    // and pad 4 asks for 146. The spread may use columns of any state, free ones
                    // first, and no more than Remaining.
                    pass.SpreadSpan(r, c, LayoutMulDiv(-int64_t(cell.BestWidth), base, 100) - pad, 0, 0, 2);
                    markUnder(c, cell, LayoutPercent);
                });
            }
        }
        if (allFixed) {
            for (int c = 0; c < cols; ++c) {
                if (pass.States[c] != LayoutFree)
                    continue;
                // With all columns fixed there is no room to divide, so each column takes the
                // larger of its preferred width and its minimum.
                const int f = ScaleX(LayoutColumnBestWidth(*this, c));
                if (f > 0)
                    pass.States[c] = LayoutFixed;
                if (f > widths[c])
                    widths[c] = f;
            }
        } else if (pass.Remaining > 0) {
            int64_t want = 0;
            std::vector<int64_t> kept(cols, 0);
            for (int c = 0; c < cols; ++c) {
                if (pass.States[c] != LayoutFree)
                    continue;
                const int f = ScaleX(LayoutColumnBestWidth(*this, c));
                if (f > 0)
                    pass.States[c] = LayoutFixed;
                if (f > widths[c]) {
                    kept[c] = f;
                    want += f;
                    // As with the percent columns, the minimum is returned to the pool and the
                    // complete new width charged below.
                    pass.Remaining += widths[c];
                }
            }
            int64_t total = want, avail = std::min(want, pass.Remaining);
            if (total > 0)
                for (int c = 0; c < cols; ++c) {
                    if (kept[c] == 0)
                        continue;
                    // Preferred widths are cut in proportion when they don't fit. Wishes of 100
                    // and 300 with 200 available give 50 and then, from the reduced totals, 300 *
                    // 150 / 300 = 150.
                    int64_t nw = LayoutMulDiv(kept[c], avail, total);
                    // The minimum is applied last and so wins over the limit set by Remaining;
                    // content is never squeezed for a neighbour's sake.
                    nw = std::max<int64_t>(std::min(nw, pass.Remaining), widths[c]);
                    pass.Remaining -= nw;
                    widths[c] = LayoutSat(nw);
                    total -= kept[c];
                    avail -= nw;
                }
        }
        // Fixed spanned cells.
        forSpannedCells([&](int r, int c, TRDTableCellData& cell) {
            if (!(allFixed || pass.Remaining > 0) || cell.BestWidth <= 0)
                return;
            // The level limit of 1 lets an absolute spanned width take from free columns, or from
            // fixed ones when none is free, but leaves percent columns alone.
            pass.SpreadSpan(r, c, ScaleX(cell.BestWidth), 0, 0, 1);
            markUnder(c, cell, LayoutFixed);
        });

        if (allFixed) {
            int64_t sum = 0;
            for (int c = 0; c < cols; ++c)
                sum += widths[c];
            // Taken after the spanned cells, which may have widened the columns again.
            record.Width = LayoutSat(overhead + allPadding + sum);
        } else if (pass.Remaining > 0) {
            const auto countState = [&](int state) {
                return std::count(pass.States.begin(), pass.States.end(), state);
            };
            // Columns without any width of their own take all the leftover in equal parts.
            // Dividing by the number still waiting uses up every pixel: 100 over three columns
            // gives 33, 33 and 34.
            if (countState(LayoutFree) > 0) {
                int64_t unmarked = countState(LayoutFree);
                for (int c = 0; c < cols && pass.Remaining > 0; ++c) {
                    if (pass.States[c] != LayoutFree)
                        continue;
                    const int64_t share = pass.Remaining / unmarked;
                    widths[c] = LayoutSat(int64_t(widths[c]) + share);
                    pass.Remaining -= share;
                    --unmarked;
                }
            } else {
                std::vector<int64_t> weights(cols, 0);
                int64_t weightSum = 0;
                // With no free column left, the leftover goes to the columns without percentages,
                // weighted by preferred width, so percentages stay exact. Only if no column is
                // fixed do the percent columns share it. A weight of 0 leaves a column as it is.
                const bool byFixed = countState(LayoutFixed) > 0;
                for (int c = 0; c < cols; ++c) {
                    if (byFixed) {
                        if (!LayoutColumnHasPercent(*this, c)) {
                            const int b = LayoutColumnBestWidth(*this, c);
                            weights[c] = b == 0 ? 1 : b;
                        }
                    } else if (LayoutColumnHasPercent(*this, c)) {
                        weights[c] = std::max<int64_t>(int64_t(LayoutColumnPercentWidth(*this, c, base)) - pad, 1);
                    }
                    weightSum += weights[c];
                }
                for (int c = 0; c < cols && pass.Remaining > 0; ++c) {
                    if (weights[c] <= 0)
                        continue;
                    // Both the leftover and the weight sum shrink as columns are served. With 90
                    // left and weights 100 and 200 the columns gain 30 and then 60 * 200 / 200 =
                    // 60.
                    int64_t add = LayoutMulDiv(pass.Remaining, weights[c], weightSum);
                    if (!byFixed)
                        add = std::min(add, pass.Remaining);
                    widths[c] = LayoutSat(int64_t(widths[c]) + add);
                    pass.Remaining -= add;
                    weightSum -= weights[c];
                }
            }
        }
    }

    // Must come before the row heights: it places and formats the cells or their print copies, and
    // their heights depend on the widths given there.
    PlaceColumns(record, noCache, editorFlag, canvas);

    // Row heights.
    const bool ignoreHeight = Options & rdtoIgnoreContentHeight;
    // Starts with all that isn't row content, namely padding, borders and spacing; each row's
    // height and each later increase is added to it.
    int64_t height = ScaleY(2 * int64_t(rows) * GetCellVPadding() + 2 * (int64_t(GetBorderWidth()) + GetBorderVSpacing()) +
                            (int64_t(rows) - 1) * GetCellVSpacing() + 2 * int64_t(rows) * GetCellBorderWidth());
    for (int r = 0; r < rows; ++r) {
        record.RowHeights[r] = record.Printing() ? PrintRowHeight(record, r)
                                                 : ScaleY(Rows->Row(r)->GetHeightNeeded(ignoreHeight));
        height += record.RowHeights[r];
    }
    // Vertically spanned cells taller than their rows.
    const int64_t vGap = ScaleY(int64_t(GetCellVSpacing()) + 2 * int64_t(GetCellVPadding()) +
                                2 * int64_t(GetCellBorderWidth()));
    // Goes from the top down, so a spanned cell sees the rows as already raised by the cells
    // before it and adds only what is still lacking.
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < Rows->Row(r)->Count(); ++c) {
            TRDTableCellData* cell = GetCell(r, c);
            if (!cell || cell->RowSpan <= 1)
                continue;
            const int last = std::min(rows, r + cell->RowSpan) - 1;
            int64_t need;
            if (record.Printing()) {
                int64_t h = ScaleY(cell->BestHeight);
                // A positive preferred height replaces the content's height only when content
                // height is to be ignored; otherwise the larger of the two counts.
                if (!(h > 0 && ignoreHeight))
                    if (TRDTablePrintCell* copy = record.CellDocument(r, c, cols))
                        h = std::max<int64_t>(h, copy->CellContentHeight());
                need = h + ScaleY(2 * int64_t(GetCellVPadding()));
            } else
                need = ScaleY(int64_t(cell->GetContentHeight(ignoreHeight)) + 2 * int64_t(GetCellVPadding()));
            int64_t total = ScaleY(-int64_t(GetCellVSpacing()) - 2 * int64_t(GetCellBorderWidth()));
            int64_t allSum = 0, freeSum = 0;
            std::vector<bool> bound(last - r + 1);
            bool someFree = false;
            for (int k = r; k <= last; ++k) {
                total += record.RowHeights[k] + vGap;
                allSum += record.RowHeights[k];
                // The first row and rows where HasCellEndingWithin holds are bound. Extra height
                // goes to the other rows if there are any, and to all rows of the span if not.
                bound[k - r] = k == r || Rows->Row(k)->HasCellEndingWithin(k, r, last - r + 1);
                if (!bound[k - r]) {
                    freeSum += record.RowHeights[k];
                    someFree = true;
                }
            }
            if (total >= need)
                continue;
            int64_t extraHeight = need - total;
            height += extraHeight;
            int64_t divisor = someFree ? freeSum : allSum;
            for (int k = r; k <= last; ++k) {
                if (someFree && bound[k - r])
                    continue;
                const int64_t old = record.RowHeights[k];
                // Shares the shortfall by row height with running totals. Rows of 20 and 60 that
                // lack 40 gain 10 and then 60 * 30 / 60 = 30, which makes 30 and 90.
                const int64_t add = LayoutMulDiv(old, extraHeight, divisor);
                record.RowHeights[k] = LayoutSat(old + add);
                divisor -= old;
                extraHeight -= add;
            }
        }
    record.Height = LayoutSat(height);
    // Row tops and cell heights can be set only now that no spanned cell can change a row any
    // more.
    PlaceRows(record);
}

// Turns column widths into positions. On screen it sets each cell's Left and Width and then
// formats the cells; for a print record it places only the printable copies.
void TRDTableItemInfo::PlaceColumns(TRDTableItemFormattingInfo& record, bool noCache, bool, TCanvas* canvas)
{
    const int cols = ColCount();
    // Lists shorter than the table belong to a layout made before columns were added, and indexing
    // them would run past their end.
    if (int(record.ColumnWidths.size()) < cols || int(record.ColumnLefts.size()) < cols)
        return;
    // The first column starts inside the table's border, its spacing and the cell's own border, so
    // a column's left is where the cell's padding begins.
    const int64_t x = ScaleX(int64_t(GetBorderWidth()) + GetBorderHSpacing() + GetCellBorderWidth());
    const int64_t spread =
        ScaleX(int64_t(cols) * (2 * (int64_t(GetCellHPadding()) + GetCellBorderWidth()) + GetCellHSpacing()));
    LayoutPlaceStarts(record.ColumnLefts, record.ColumnWidths, cols, x, spread);
    const int64_t pad = ScaleX(2 * int64_t(GetCellHPadding()));
    for (int r = 0; r < RowCount(); ++r)
        for (int c = 0; c < std::min(cols, Rows->Row(r)->Count()); ++c) {
            TRDTableCellData* cell = GetCell(r, c);
            if (!cell)
                continue;
            const int span = std::clamp(cell->ColSpan, 1, cols - c);
            // A spanned cell also covers the gaps between its columns, taken as its share of
            // spread. With 3 columns, padding 1, cell border 1 and spacing 2, spread is 18; a cell
            // over two 50-wide columns gets 2 + 6 + 100 = 108.
            int64_t width = pad + LayoutMulDiv(spread, span - 1, cols);
            for (int k = c; k < c + span; ++k)
                width += record.ColumnWidths[k];
            if (record.Printing()) {
                // The printable copy is placed and formatted; the cell keeps
                // its screen layout.
                if (TRDTablePrintCell* copy = record.CellDocument(r, c, cols))
                    copy->PlaceCellColumn(LayoutSat(int64_t(record.ColumnLefts[c]) + ScaleX(GetCellHPadding())),
                                          LayoutSat(width - 2 * int64_t(ScaleX(GetCellHPadding()))));
                continue;
            }
            cell->Left = record.ColumnLefts[c];
            cell->Width = LayoutSat(width);
        }
    if (record.Printing())
        return;
    // Cells measure on their control's canvas; those of a document no
    // control shows on the one the layout was given.
    for (int r = 0; r < RowCount(); ++r)
        for (int c = 0; c < Rows->Row(r)->Count(); ++c)
            if (TRDTableCellData* cell = GetCell(r, c)) {
                if (canvas && !cell->GetCanvas())
                    cell->DoFormat(false, true, noCache, false, false, canvas, 0, false);
                else
                    cell->FormatAll(noCache);
            }
}

// The height of one printed row in device units: its preferred height or its tallest cell,
// whichever is larger. Cells spanning rows are skipped, as LayoutTable fits them once all rows
// have a height.
int TRDTableItemInfo::PrintRowHeight(const TRDTableItemFormattingInfo& record, int r) const
{
    const bool ignoreHeight = Options & rdtoIgnoreContentHeight;
    const TRDTableRow* row = Rows->Row(r);
    int64_t h = ScaleY(row->GetBestHeight());
    if (!(h > 0 && ignoreHeight))
        for (int c = 0; c < row->Count(); ++c) {
            TRDTableCellData* cell = row->GetCell(c);
            if (!cell || cell->RowSpan > 1 || cell->BestHeightReplacesContent(ignoreHeight))
                continue;
            if (TRDTablePrintCell* copy = record.CellDocument(r, c, ColCount()))
                h = std::max<int64_t>(h, copy->CellContentHeight());
            else
                h = std::max<int64_t>(h, ScaleY(cell->DocumentHeight));
        }
    // A row with nothing to measure is as high as on the screen: 10 screen pixels.
    return h == 0 ? LayoutSat(ScaleY(10)) : LayoutSat(h);
}

// The vertical counterpart of PlaceColumns: tops start inside the borders, gaps are shared out
// evenly, and a spanned cell adds the gaps it covers. It formats nothing, since heights result
// from formatting done earlier.
void TRDTableItemInfo::PlaceRows(TRDTableItemFormattingInfo& record)
{
    const int rows = RowCount();
    if (int(record.RowHeights.size()) < rows || int(record.RowTops.size()) < rows)
        return;
    const int64_t y = ScaleY(int64_t(GetBorderWidth()) + GetBorderVSpacing() + GetCellBorderWidth());
    const int64_t spread =
        ScaleY(int64_t(rows) * (2 * (int64_t(GetCellVPadding()) + GetCellBorderWidth()) + GetCellVSpacing()));
    LayoutPlaceStarts(record.RowTops, record.RowHeights, rows, y, spread);
    const int64_t pad = ScaleY(2 * int64_t(GetCellVPadding()));
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < Rows->Row(r)->Count(); ++c) {
            TRDTableCellData* cell = GetCell(r, c);
            if (!cell)
                continue;
            // A span of 0 counts as 1, and one that runs past the last row stops there.
            const int span = std::clamp(cell->RowSpan, 1, rows - r);
            int64_t height = pad + LayoutMulDiv(spread, span - 1, rows);
            for (int k = r; k < r + span; ++k)
                height += record.RowHeights[k];
            if (record.Printing()) {
                if (TRDTablePrintCell* copy = record.CellDocument(r, c, ColCount()))
                    copy->PlaceCellRow(LayoutSat(int64_t(record.RowTops[r]) + ScaleY(GetCellVPadding())),
                                       LayoutSat(height - 2 * int64_t(ScaleY(GetCellVPadding()))));
                continue;
            }
            cell->Top = record.RowTops[r];
            cell->Height = LayoutSat(height);
        }
}

// ---- geometry ----

namespace {

bool LayoutNear(int64_t x, int64_t p, int64_t w)
{
    // At least 2 pixels on either side, so that a border one pixel wide, or with no width at all,
    // can still be hit with the mouse.
    return std::llabs(x - p) <= std::max<int64_t>(w / 2, 2);
}

// The border of one axis near position p: starts holds the columns' lefts
// or the rows' tops, extent the table's width or height, borderSpacing the
// spacing inside the table's border and cellSpacing the spacing between
// cells along the axis. The border's number (0 the outer start,
// starts.size() the outer end), or -1.
int LayoutBorderAt(int p, const std::vector<int>& starts, int extent, int borderWidth, int borderSpacing,
                   int cellSpacing, int cellBorderWidth, int& start, int& borderPos)
{
    const int count = int(starts.size());
    if (p < 0 || p > extent || count == 0)
        return -1;
    // outer is the strip from the table's edge to the first cell's inside; inner is the strip
    // between two neighbouring cells. Each border is hit around the middle of its strip.
    const int64_t outer = int64_t(borderWidth) + borderSpacing + cellBorderWidth;
    const int64_t inner = 2 * int64_t(cellBorderWidth) + cellSpacing;
    // The outer borders are tested before the inner ones and so win where the zones overlap in a
    // very narrow table. A start of -1 tells that nothing lies before this border.
    if (LayoutNear(p, outer / 2, outer)) {
        start = -1;
        borderPos = LayoutSat(outer / 2);
        return 0;
    }
    if (LayoutNear(p, extent - outer / 2, outer)) {
        start = starts[count - 1];
        borderPos = LayoutSat(extent - outer / 2);
        return count;
    }
    for (int i = 0; i + 1 < count; ++i)
        if (LayoutNear(p, starts[i + 1] - inner / 2, inner)) {
            start = starts[i];
            borderPos = LayoutSat(starts[i + 1] - (inner + 1) / 2);
            return i + 1;
        }
    return -1;
}

}  // namespace

int TRDTableItemInfo::ColumnBorderAt(int x, int& colStart, int& borderPos) const
{
    return LayoutBorderAt(x, Layout.ColumnLefts, Layout.Width, GetBorderWidth(), GetBorderHSpacing(),
                          GetCellHSpacing(), GetCellBorderWidth(), colStart, borderPos);
}

int TRDTableItemInfo::RowBorderAt(int y, int& rowStart, int& borderPos) const
{
    return LayoutBorderAt(y, Layout.RowTops, Layout.Height, GetBorderWidth(), GetBorderVSpacing(),
                          GetCellVSpacing(), GetCellBorderWidth(), rowStart, borderPos);
}

int TRDTableItemInfo::ColumnAt(int x) const
{
    const size_t n = std::min(Layout.ColumnLefts.size(), Layout.ColumnWidths.size());
    // The widths are content widths and both ends count, so borders, spacing and the last part of
    // a cell, as wide as its padding, give -1. With left 10, width 50 and padding 2 per side, 10
    // to 60 match although the cell reaches 63.
    for (size_t c = 0; c < n; ++c)
        if (Layout.ColumnLefts[c] <= x && int64_t(x) <= int64_t(Layout.ColumnLefts[c]) + Layout.ColumnWidths[c])
            return int(c);
    return -1;
}

int TRDTableItemInfo::RowAt(int y) const
{
    const size_t n = std::min(Layout.RowTops.size(), Layout.RowHeights.size());
    for (size_t r = 0; r < n; ++r)
        if (Layout.RowTops[r] <= y && int64_t(y) <= int64_t(Layout.RowTops[r]) + Layout.RowHeights[r])
            return int(r);
    return -1;
}

// Needs starts in ascending order. With 5, 40, 80 a position of 40 still gives 0 and 41 gives 1,
// but 80 gives 2, because the last start is tested separately and includes its own position.
int TRDTableItemInfo::FindStartIndex(int position, const std::vector<int32_t>& starts)
{
    const int n = int(starts.size());
    if (n < 2)
        return 0;
    if (position >= starts[n - 1])
        return n - 1;
    // The last index whose start is below position; 0 when none is.
    const auto it = std::lower_bound(starts.begin(), starts.end(), position);
    return std::max(0, int(it - starts.begin()) - 1);
}

namespace {

// The cell's rectangle shrunk by one pixel on every side holds the point.
bool LayoutInsideCell(const TRDTableCellData& cell, int x, int y)
{
    return int64_t(cell.Left) + 1 <= x && x < int64_t(cell.Left) + cell.Width - 1 && int64_t(cell.Top) + 1 <= y &&
           y < int64_t(cell.Top) + cell.Height - 1;
}

}  // namespace

// Finds the cell from the layout alone: first the area of all cells, then the row and column by
// their starts, then the cell covering that slot. col and row may be written even when it returns
// false, so use them only on true.
bool TRDTableItemInfo::CellAtUncached(int x, int y, int& col, int& row) const
{
    const int rows = RowCount(), cols = ColCount();
    if (rows == 0 || cols == 0 || int(Layout.RowTops.size()) < rows || int(Layout.ColumnLefts.size()) < cols)
        return false;
    const TRDTableCellData* first = GetCell(0, 0);
    if (!first)
        return false;
    const int64_t l = first->Left, t = first->Top;
    // Assumes the same margin at the far edges as before the first cell. With Left 5 and a table
    // width of 200, x may run from 6 to 193.
    if (!(l + 1 <= x && x < l + 1 + (Layout.Width - 2 * l - 2) && t + 1 <= y && y < t + 1 + (Layout.Height - 2 * t - 2)))
        return false;
    row = rows - 1;
    // Only the next row's top is compared, so a point in the gap below a row still picks that row;
    // the test at the end rejects it.
    for (int r = 0; r + 1 < rows; ++r)
        if (y < Layout.RowTops[r + 1]) {
            row = r;
            break;
        }
    col = cols - 1;
    for (int c = 0; c + 1 < cols; ++c)
        if (x < Layout.ColumnLefts[c + 1]) {
            col = c;
            break;
        }
    int mr, mc;
    // A slot covered by a spanning cell leads to the row and column where that cell starts, and
    // those are what the caller gets.
    const TRDTableCellData* cell = LayoutMainCell(*this, row, col, mr, mc);
    if (!cell)
        return false;
    row = mr;
    col = mc;
    return LayoutInsideCell(*cell, x, y);
}

// Tries the last cell hit before searching, which pays off when successive points fall in the same
// cell. The remembered indexes are checked against the table's present size, and only a successful
// search replaces them.
bool TRDTableItemInfo::CellAt(int x, int y, int& col, int& row)
{
    if (FLastHitRow >= 0 && FLastHitRow < RowCount() && FLastHitCol >= 0 && FLastHitCol < ColCount())
        if (const TRDTableCellData* cell = GetCell(FLastHitRow, FLastHitCol); cell && LayoutInsideCell(*cell, x, y)) {
            row = FLastHitRow;
            col = FLastHitCol;
            return true;
        }
    if (!CellAtUncached(x, y, col, row))
        return false;
    FLastHitRow = row;
    FLastHitCol = col;
    return true;
}

// Gives null for points on borders and spacing and on a cell's outermost pixel, since CellAt finds
// no cell there.
TCustomRDData* TRDTableItemInfo::GetSubDocAt(int x, int y)
{
    int col, row;
    if (!CellAt(x, y, col, row))
        return nullptr;
    TRDTableCellData* cell = GetCell(row, col);
    return cell ? cell->GetActiveData() : nullptr;
}

// The caller owns the item. It has to be handed to OnDocWidthChangeEx to be laid out and then to
// Print through info.DrawItem; both recognize it by its type.
std::unique_ptr<TRDDrawLineInfo> TRDTableItemInfo::CreatePrintDrawItem(TCustomRDData* rdData,
                                                                       const TRDResolutionInfo* scaling)
{
    return MakeTablePrintInfo(this, rdData, scaling);
}

void TRDTableItemInfo::Print(TCanvas& canvas, int x, int y, TRDStyle*, TCustomRDData*,
                             const TRDItemPrintInfo& info) const
{
    // Any other draw item, or none, prints nothing.
    if (auto* print = dynamic_cast<TRDTablePrintDrawItem*>(info.DrawItem))
        print->PrintPart(canvas, x, y, info);
}
