// Tables of the RTF import: the reader's table events build table items.
//
// The cells of the row being read collect their items in a one-row work
// table. When the row ends, its cells are laid onto a column grid made from
// the cell boundaries (twips) of all rows so far: a boundary within 1 twip of
// a known one is that one, any other boundary splits a grid column, and the
// cells of earlier rows that the split crosses grow over both halves, so they
// look as before. A cell covering several grid columns is one merged cell.
// Nested tables work through the stack of tables under construction.

#include <algorithm>
#include <cstdlib>
#include <set>
#include <utility>
#include <vector>

#include "document/CRDData.h"
#include "interchange/RDRTF.h"
#include "interchange/RDRTFProps.h"
#include "styles/RDStyle.h"
#include "tables/RDTable.h"

struct TRDRTFReaderProperties::TTableSubDataInfo : TSubDataInfo {
    // Column boundaries in twips, ascending: the left edge, then each right
    // boundary. 64-bit, so that "one twip more" never overflows.
    std::vector<int64_t> Columns;
    std::unique_ptr<TRDTableItemInfo> Table;
    std::unique_ptr<TRDTableItemInfo> WorkTable;
    int64_t VSpacingSum = 0, TopSpacing = 0, BottomSpacing = 0;
    int64_t HSpacingSum = 0;
    int64_t HPaddingSum = 0, VPaddingSum = 0;
    int HPaddingCount = 0, VPaddingCount = 0;
    int64_t Width = 0;
    int64_t RowBorderWidthSum = 0, CellBorderWidthSum = 0;
    int RowBorderCount = 0, CellBorderCount = 0;
    int CellCount = 0;
    bool HSpacingUsed = false, VSpacingUsed = false;
    bool CellWidthsGiven = false;
    bool SingleColourCells = true;
    bool PixelWidths = false;
    bool CellEmpty = true;
    bool RowDone = false;
    bool LastRow = false;
    // A page break pending for the document that receives the table.
    bool BreaksPageBefore = false;
    // The row alignment of the rows read ("\trql" 0, "\trqr" 1, "\trqc" 2).
    int Alignment = 0;

    TRDTableCellData* WorkCell(int col) const { return WorkTable->GetCell(0, col); }
};

namespace {

using TTableEntry = TRDRTFReaderProperties::TTableSubDataInfo;

// One cell of a row as it was placed: the cell, its properties, its first column.
struct TImportTablePlaced {
    TRDTableCellData* Cell;
    TRDRTFCellProperties Props;
    int Col;
    int WorkIndex;
};

bool ImportTableSideHasKind(const TRDRTFParaBorder& border, int side)
{
    const TRDRTFBorderSide* s = border.FindSide(side);
    return s && s->Kind != 0;
}

// The colour of the first of two sides that has a border kind; clNone when neither.
TColor ImportTableSideColor(const TRDRTFParaBorder& border, int side, int otherSide)
{
    for (int k : {side, otherSide}) {
        const TRDRTFBorderSide* s = border.FindSide(k);
        if (s && s->Kind != 0)
            return s->Color;
    }
    return clNone;
}

// Tables moved into a cell belong to it, not to the work cell they were read into.
void ImportTableAdoptNested(TRDTableCellData& cell)
{
    for (int n = 0; n < cell.ItemCount(); ++n)
        if (auto* nested = dynamic_cast<TRDTableItemInfo*>(cell.ItemAt(n)))
            nested->Rows->OwningData = &cell;
}

// A hostile file could make every row split every column of the rows
// above: the grid stops growing here, and later boundaries take the nearest
// known one.
constexpr int64_t ImportTableMaxColumns = 2 * RTFMaxCellsPerRow;
constexpr int64_t ImportTableMaxPositions = 1000000;

int ImportTableRound(double value)
{
    return RTFSaturate(value);
}

int ImportTableClampInt(int64_t value)
{
    return static_cast<int>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

class TImportTableBuilder {
public:
    TImportTableBuilder(TRDRTFReaderProperties& p, TTableEntry& e) : P(p), E(e), Rows(*e.Table->Rows) {}

    void BuildRow(const TRDRTFRowProperties& row, int cellsEnded);
    void Finish();

private:
    double F() const { return P.TwipsToPixels; }
    int EmptyTextStyle() const;
    void PrepareEmpty(TRDTableCellData* cell);
    // The grid's changes, each for the rows above row R and for row R.
    void AppendColumn(int64_t x);
    void InsertFirstColumn(int64_t x);
    void SplitAt(int k, int64_t x);
    // Row R's positions [from, to) become one cell (the first one); returns it.
    TRDTableCellData* MergeInRow(int from, int to);
    // The first boundary index after `after` within 1 twip of x or beyond
    // it; x is inserted or appended when none is that close. Once the grid
    // is full, x takes the next boundary instead (-1 when there is none).
    int PlaceBoundary(int after, int64_t x);
    bool GridFull() const;
    void SetCellProperties(TRDTableCellData& cell, const TRDRTFCellProperties& props, int64_t from, int64_t to,
                           bool pixelSizes, int rowHeight);
    void RowProperties(const TRDRTFRowProperties& row);

    TRDRTFReaderProperties& P;
    TTableEntry& E;
    TRDTableRows& Rows;
    int R = 0;
};

int TImportTableBuilder::EmptyTextStyle() const
{
    if (P.TextStyleMode != rdrsUseSpecified || !P.Style) {
        // When every run is read as Unicode, the style an empty cell's run
        // takes: an empty cell made here reads back alike.
        if (P.UnicodeMode == rdruOnlyUnicode && P.Reader)
            return P.TextStyleFor(true, false);
        return 0;
    }
    const int no = P.TextStyleNo();
    return no < P.Style->TextStyles().Count() ? no : 0;
}

void TImportTableBuilder::PrepareEmpty(TRDTableCellData* cell)
{
    cell->VisibleBorders.SetAll(false);
    cell->Clear();
    cell->AddTextRawNoTag(QByteArray(), EmptyTextStyle(), P.TableParaStyle(0));
}

void TImportTableBuilder::AppendColumn(int64_t x)
{
    E.Columns.push_back(x);
    if (R > 0) {
        TRDTableCellData* cell = Rows.Row(0)->AddCell();
        PrepareEmpty(cell);
        cell->RowSpan = R;
        for (int r = 1; r < R; ++r)
            Rows.Row(r)->InsertNil(Rows.Row(r)->Count());
    }
    Rows.Row(R)->AddCell();
}

void TImportTableBuilder::InsertFirstColumn(int64_t x)
{
    E.Columns.insert(E.Columns.begin(), x);
    if (R > 0) {
        TRDTableCellData* cell = Rows.Row(0)->InsertCell(0);
        PrepareEmpty(cell);
        cell->RowSpan = R;
        for (int r = 1; r < R; ++r)
            Rows.Row(r)->InsertNil(0);
    }
    Rows.Row(R)->InsertCell(0);
}

void TImportTableBuilder::SplitAt(int k, int64_t x)
{
    // Grid column k - 1 becomes two; whatever covered it in the rows above
    // covers both halves.
    // Row by row: a cell of the row reaching over the column, else the cell
    // from the rows above that still covers it.
    std::set<TRDTableCellData*> grown;
    TRDTableCellData* above = nullptr;
    int aboveRow = -1;
    for (int r = 0; r < R; ++r) {
        const TRDTableRow* line = Rows.Row(r);
        int c = std::min(k - 1, line->Count() - 1);
        while (c > 0 && !line->GetCell(c))
            --c;
        TRDTableCellData* cell = c >= 0 ? line->GetCell(c) : nullptr;
        if (cell && int64_t(c) + cell->ColSpan > k - 1) {
            above = cell;
            aboveRow = r;
            grown.insert(cell);
        } else if (above && int64_t(aboveRow) + above->RowSpan > r) {
            grown.insert(above);
        }
    }
    E.Columns.insert(E.Columns.begin() + k, x);
    for (int r = 0; r < R; ++r)
        Rows.Row(r)->InsertNil(k);
    for (TRDTableCellData* main : grown)
        ++main->ColSpan;
    Rows.Row(R)->InsertCell(k);
}

TRDTableCellData* TImportTableBuilder::MergeInRow(int from, int to)
{
    TRDTableRow* line = Rows.Row(R);
    TRDTableCellData* main = line->GetCell(from);
    for (int c = from + 1; c < to; ++c)
        line->PutCell(c, nullptr);
    main->ColSpan = to - from;
    return main;
}

bool TImportTableBuilder::GridFull() const
{
    const int64_t columns = static_cast<int64_t>(E.Columns.size()) - 1;
    return columns >= ImportTableMaxColumns || (R + int64_t(1)) * (columns + 1) > ImportTableMaxPositions;
}

int TImportTableBuilder::PlaceBoundary(int after, int64_t x)
{
    const int count = static_cast<int>(E.Columns.size());
    int k = after + 1;
    while (k < count && E.Columns[k] < x - 1)
        ++k;
    if (k == count) {
        if (GridFull())
            return after + 1 < count ? count - 1 : -1;
        AppendColumn(x);
        return k;
    }
    if (E.Columns[k] > x + 1 && !GridFull())
        SplitAt(k, x);
    return k;
}

void TImportTableBuilder::SetCellProperties(TRDTableCellData& cell, const TRDRTFCellProperties& props, int64_t from,
                                            int64_t to, bool pixelSizes, int rowHeight)
{
    ++E.CellCount;
    cell.Color = props.CellColor;
    if (pixelSizes)
        cell.BestHeight = props.CellHeight;
    else
        cell.BestHeight = rowHeight > 0 ? ImportTableRound(rowHeight * F()) : 0;
    const TRDRTFParaBorder& border = props.Border;
    for (int side = 0; side < 4; ++side)
        if (const TRDRTFBorderSide* s = border.FindSide(side); s && s->Kind != 0) {
            E.CellBorderWidthSum += s->Width;
            ++E.CellBorderCount;
        }
    cell.VisibleBorders.SetValues(ImportTableSideHasKind(border, 0), ImportTableSideHasKind(border, 1),
                                  ImportTableSideHasKind(border, 2), ImportTableSideHasKind(border, 3));
    cell.BorderColor = ImportTableSideColor(border, 0, 1);
    cell.BorderLightColor = ImportTableSideColor(border, 2, 3);
    if (!(cell.BorderColor == cell.BorderLightColor || cell.BorderColor == clNone || cell.BorderLightColor == clNone))
        E.SingleColourCells = false;
    if (props.CellWidth != 0)
        E.CellWidthsGiven = true;
    if (pixelSizes)
        cell.BestWidth = props.CellWidth;
    else if (E.CellWidthsGiven)
        cell.BestWidth = props.WidthIsPercent ? props.CellWidth / 50 : ImportTableRound(props.CellWidth * F());
    else
        cell.BestWidth = ImportTableRound(static_cast<double>(to - from) * F());
    switch (props.VertAlign) {
    case 1: cell.VAlign = TRDCellVAlign::rdcBottom; break;
    case 2: cell.VAlign = TRDCellVAlign::rdcMiddle; break;
    default: cell.VAlign = TRDCellVAlign::rdcTop; break;
    }
}

void TImportTableBuilder::RowProperties(const TRDRTFRowProperties& row)
{
    TRDTableItemInfo& table = *E.Table;
    auto spacingGiven = [&](int side) { return row.SpacingInTwips[side] && row.Spacing[side] >= 0; };
    if (R > 0)
        E.VSpacingSum += E.BottomSpacing;
    if (spacingGiven(1)) {
        if (R == 0)
            E.TopSpacing = row.Spacing[1];
        else
            E.VSpacingSum += row.Spacing[1];
    }
    if (R == 0) {
        table.VisibleBorders.Top = ImportTableSideHasKind(row.Border, 1);
        table.VisibleBorders.Left = ImportTableSideHasKind(row.Border, 0);
        table.VisibleBorders.Right = ImportTableSideHasKind(row.Border, 2);
    }
    table.VisibleBorders.Bottom = ImportTableSideHasKind(row.Border, 3);
    E.BottomSpacing = spacingGiven(3) ? row.Spacing[3] : 0;
    if ((spacingGiven(0) && row.Spacing[0] > 0) || (spacingGiven(2) && row.Spacing[2] > 0))
        E.HSpacingUsed = true;
    if ((spacingGiven(1) && row.Spacing[1] > 0) || (spacingGiven(3) && row.Spacing[3] > 0))
        E.VSpacingUsed = true;
    for (int side : {0, 2}) {
        if (spacingGiven(side))
            E.HSpacingSum += row.Spacing[side];
        else if (row.PaddingInTwips[side])
            E.HSpacingSum += int64_t(row.Gap) - row.Padding[side];
    }
    for (int side = 0; side < 4; ++side) {
        if (const TRDRTFBorderSide* s = row.Border.FindSide(side); s && s->Kind != 0) {
            E.RowBorderWidthSum += s->Width;
            ++E.RowBorderCount;
        }
        const bool horizontal = side == 0 || side == 2;
        (horizontal ? E.HPaddingCount : E.VPaddingCount) += 1;
        if (row.PaddingInTwips[side])
            (horizontal ? E.HPaddingSum : E.VPaddingSum) += row.Padding[side];
    }
    if (row.PixelSizes) {
        E.Width = row.Width;
        E.PixelWidths = true;
    } else if ((E.Width >= 0 && row.Width > E.Width) || (E.Width < 1 && row.Width < E.Width)) {
        E.Width = row.Width;
    }
    const TColor light = ImportTableSideColor(row.Border, 0, 1);
    const TColor dark = ImportTableSideColor(row.Border, 2, 3);
    if (light != clNone)
        table.SetBorderLightColor(static_cast<int>(light));
    if (dark != clNone)
        table.SetBorderColor(static_cast<int>(dark));
}

void TImportTableBuilder::BuildRow(const TRDRTFRowProperties& row, int cellsEnded)
{
    const int defined = static_cast<int>(row.Cells.size());
    const int cellCount = std::max(cellsEnded, defined);
    if (cellCount == 0)
        return;
    // Right boundaries, each above the one before (a cell beyond the row's
    // definitions gets default properties and the boundary 1 twip on). A
    // defined cell whose boundary is within 1 twip of the one before (the
    // row's keywords put a repeated boundary 1 twip on) has no width:
    // writers put merge continuations there. It takes no grid column.
    std::vector<int64_t> xs(static_cast<size_t>(cellCount));
    std::vector<bool> noWidth(static_cast<size_t>(cellCount), false);
    int64_t previous = row.Left;
    for (int i = 0; i < cellCount; ++i) {
        int64_t x = i < defined ? row.Cells[i].RightBoundary : previous + 1;
        noWidth[static_cast<size_t>(i)] = i < defined && x <= previous + 1;
        if (x <= previous)
            x = previous + 1;
        xs[i] = previous = x;
    }
    const bool firstRow = E.Columns.empty();
    R = Rows.Count();
    Rows.AddRow(firstRow ? 0 : static_cast<int>(E.Columns.size()) - 1);
    if (row.Heading)
        E.Table->SetHeadingRowCount(Rows.Count());
    RowProperties(row);
    E.Alignment = row.Alignment;

    // The row's left edge.
    int cur = 0;
    if (firstRow) {
        E.Columns.push_back(row.Left);
    } else {
        const int64_t left = row.Left;
        const int count = static_cast<int>(E.Columns.size());
        int k = 0;
        while (k < count && E.Columns[k] < left - 1)
            ++k;
        if (k == count && GridFull()) {
            // No room for the indent: the row starts at the table's left edge.
        } else if (k == count) {
            const int64_t covered = left - E.Columns[0];
            AppendColumn(left);
            cur = static_cast<int>(E.Columns.size()) - 1;
            TRDTableCellData* gap = MergeInRow(0, cur);
            PrepareEmpty(gap);
            gap->BestWidth = std::max(0, ImportTableRound(static_cast<double>(covered - 2 * int64_t(row.Gap)) * F()));
        } else if (k == 0) {
            if (E.Columns[0] > left + 1 && !GridFull())
                InsertFirstColumn(left);
        } else {
            if (E.Columns[k] > left + 1 && !GridFull())
                SplitAt(k, left);
            cur = k;
            PrepareEmpty(MergeInRow(0, cur));
        }
    }

    const TRDRTFCellProperties defaults;
    std::vector<TImportTablePlaced> placed;
    // Content of merge continuations, appended to the cells they join.
    std::vector<std::pair<TRDTableCellData*, TRDTableCellData*>> appended;
    int lastMain = -1;  // the column of this row's last cell of its own
    for (int i = 0; i < cellsEnded; ++i) {
        const TRDRTFCellProperties& props = i < defined ? row.Cells[i] : defaults;
        int64_t x = xs[i];
        // (Continuations of no width leave the first cell its own boundary.)
        if (!firstRow && props.HorzMerge == 1 && !(i + 1 < cellCount && noWidth[static_cast<size_t>(i) + 1])) {
            const int64_t nextX = i + 1 < cellCount ? xs[i + 1] : x;
            x = cur + 1 < static_cast<int>(E.Columns.size()) ? std::min(E.Columns[cur + 1], nextX) : nextX;
        }
        TRDTableCellData* work = E.WorkCell(i);
        if (noWidth[static_cast<size_t>(i)] && lastMain >= 0) {
            // Its content, if any, joins the cell at its left.
            if (work && work->HasContent(false))
                appended.emplace_back(Rows.Row(R)->GetCell(lastMain), work);
            continue;
        }
        if (x <= E.Columns[cur])
            x = E.Columns[cur] + 1;
        const int k = PlaceBoundary(cur, x);
        if (k < 0) {
            // No grid column left for the cell: its content joins the cell before.
            if (lastMain >= 0 && work && work->HasContent(false))
                appended.emplace_back(Rows.Row(R)->GetCell(lastMain), work);
            continue;
        }
        if (props.HorzMerge == 2 && lastMain >= 0) {
            TRDTableCellData* main = Rows.Row(R)->GetCell(lastMain);
            for (int c = cur; c < k; ++c)
                Rows.Row(R)->PutCell(c, nullptr);
            main->ColSpan = k - lastMain;
            if (work && work->HasContent(false))
                appended.emplace_back(main, work);
            cur = k;
            continue;
        }
        if (props.VertMerge == 2 && R > 0) {
            int mainCol = 0, mainRow = 0;
            TRDTableCellData* above = Rows.GetMainCell(R - 1, cur, mainCol, mainRow);
            if (above && mainCol == cur) {
                const int span = above->ColSpan;
                const int end = std::min<int>(cur + span, Rows.Row(R)->Count());
                above->RowSpan = R - mainRow + 1;
                for (int c = cur; c < end; ++c)
                    Rows.Row(R)->PutCell(c, nullptr);
                if (work && work->HasContent(false))
                    appended.emplace_back(above, work);
                if (end < k)
                    PrepareEmpty(MergeInRow(end, k));
                cur = std::max(end, k);
                lastMain = -1;
                continue;
            }
        }
        TRDTableCellData* cell = MergeInRow(cur, k);
        placed.push_back({cell, props, cur, i});
        lastMain = cur;
        cur = k;
    }
    for (int c = cur; c < Rows.Row(R)->Count(); ++c)
        if (TRDTableCellData* cell = Rows.Row(R)->GetCell(c))
            PrepareEmpty(cell);

    for (const TImportTablePlaced& entry : placed) {
        const int to = std::min<int>(entry.Col + entry.Cell->ColSpan, static_cast<int>(E.Columns.size()) - 1);
        SetCellProperties(*entry.Cell, entry.Props, E.Columns[entry.Col], E.Columns[to], row.PixelSizes, row.Height);
        entry.Cell->Clear();
        if (TRDTableCellData* work = E.WorkCell(entry.WorkIndex)) {
            entry.Cell->MoveItemsFrom(work);
            // Tables inside the cell now belong to it, not to the work cell.
            ImportTableAdoptNested(*entry.Cell);
        }
    }
    for (auto& [cell, work] : appended) {
        cell->MoveItemsFrom(work);
        ImportTableAdoptNested(*cell);
    }
}

void TImportTableBuilder::Finish()
{
    TRDTableItemInfo& table = *E.Table;
    const double f = F();
    if (E.SingleColourCells)
        table.SetCellBorderStyleValue(static_cast<int>(TRDTableBorderStyle::rdtbColor));
    if (table.GetBorderColor() == table.GetBorderLightColor())
        table.SetBorderStyleValue(static_cast<int>(TRDTableBorderStyle::rdtbColor));
    auto average = [](int64_t sum, int count) { return count > 0 ? static_cast<double>(sum) / count : 0.0; };
    if (P.UseSingleCellPadding) {
        table.SetCellPadding(
            ImportTableRound(f * average(E.HPaddingSum + E.VPaddingSum, E.HPaddingCount + E.VPaddingCount)));
    } else {
        table.SetCellHPadding(ImportTableRound(f * average(E.HPaddingSum, E.HPaddingCount)));
        table.SetCellVPadding(ImportTableRound(f * average(E.VPaddingSum, E.VPaddingCount)));
    }
    const int hPadding = table.GetCellHPadding();
    for (int r = 0; r < table.RowCount(); ++r)
        for (int c = 0; c < Rows.Row(r)->Count(); ++c) {
            TRDTableCellData* cell = table.GetCell(r, c);
            if (!cell)
                continue;
            if (!E.PixelWidths && cell->BestWidth > 2 * int64_t(hPadding))
                cell->BestWidth -= 2 * hPadding;
            if (cell->ItemCount() == 0)
                cell->AddTextRawNoTag(QByteArray(), EmptyTextStyle(), P.TableParaStyle(0));
        }
    const int rows = table.RowCount();
    if (E.VSpacingUsed) {
        if (rows >= 2)
            table.SetCellVSpacing(ImportTableRound(f * static_cast<double>(E.VSpacingSum) / (rows - 1)));
        table.SetBorderVSpacing(ImportTableRound(f * static_cast<double>(E.TopSpacing + E.BottomSpacing)));
    } else {
        table.SetCellVSpacing(-1);
        table.SetBorderVSpacing(-1);
    }
    if (E.HSpacingUsed && rows > 0)
        table.SetCellHSpacing(ImportTableRound(f * static_cast<double>(E.HSpacingSum) / rows));
    else
        table.SetCellHSpacing(-1);
    table.SetBorderHSpacing(table.GetCellHSpacing());
    if (E.PixelWidths)
        table.SetBestWidth(ImportTableClampInt(E.Width));
    else if (E.Width > 0)
        table.SetBestWidth(ImportTableRound(
            f * (static_cast<double>(E.Width) - average(E.RowBorderWidthSum, E.RowBorderCount))));
    else if (E.Width < 0)
        table.SetBestWidth(ImportTableClampInt(E.Width / 50));
    auto borderWidth = [&](int64_t sum, int count) {
        const double twips = average(sum, count);
        const int width = ImportTableRound(f * twips);
        return width == 0 && ImportTableRound(twips) > 4 ? 1 : width;
    };
    if (E.CellBorderCount > 0)
        table.SetCellBorderWidth(borderWidth(E.CellBorderWidthSum, E.CellBorderCount));
    if (E.RowBorderCount > 0)
        table.SetBorderWidth(borderWidth(E.RowBorderWidthSum, E.RowBorderCount));
    if (!E.HSpacingUsed && !E.VSpacingUsed && table.GetBorderWidth() == table.GetCellBorderWidth()) {
        table.SetBorderWidth(0);
        table.SetBorderHSpacing(0);
        table.SetBorderVSpacing(0);
    }
    if (P.AutoHideTableGridLines)
        table.Options |= rdtoHideGridLines;
}

// The row properties in force: the reader's, finished as "\row" finishes them.
TRDRTFRowProperties ImportTableRowOf(const TRDRTFReader& reader)
{
    TRDRTFRowProperties row = reader.State.Format.Row ? *reader.State.Format.Row : TRDRTFRowProperties();
    row.Finish();
    return row;
}

// The number of cells of the current row: those ended, and the cell being
// filled when it holds more than an empty paragraph.
int ImportTableCellsOfRow(const TRDRTFReaderProperties& p, const TTableEntry& e)
{
    int cells = std::max(p.ColIndex, 0);
    TRDTableCellData* current = e.WorkCell(cells);
    if (current && current->HasContent(false))
        ++cells;
    return cells;
}

void ImportTableSetWorkTarget(TRDRTFReaderProperties& p, TTableEntry& e, TCustomRDData* oldCell)
{
    TRDTableCellData* cell = e.WorkCell(p.ColIndex);
    cell->Clear();
    if (oldCell && p.PageBreakTarget == oldCell)
        p.PageBreakTarget = cell;
    p.SetTargetData(cell);
    e.CellEmpty = true;
}

void ImportTableStart(TRDRTFReaderProperties& p)
{
    auto entry = std::make_unique<TTableEntry>();
    TCustomRDData* target = p.TargetData;
    entry->Table = std::make_unique<TRDTableItemInfo>(0, 0, target);
    if (p.PageBreakTarget && p.PageBreakTarget == target) {
        entry->BreaksPageBefore = true;
        p.PageBreakTarget = nullptr;
    }
    TRDTableItemInfo& table = *entry->Table;
    table.BeforeLoading(TRDLoadFormat::rdlfRTF);
    table.SetColor(static_cast<int>(clNone));
    table.SetBorderStyleValue(static_cast<int>(TRDTableBorderStyle::rdtbRaisedColor));
    table.SetCellBorderStyleValue(static_cast<int>(TRDTableBorderStyle::rdtbLoweredColor));
    table.SetCellBorderColor(static_cast<int>(clWindowText));
    table.SetBorderColor(static_cast<int>(clWindowText));
    table.SetBorderLightColor(static_cast<int>(clWindowText));
    table.SetCellBorderLightColor(static_cast<int>(clWindowText));
    entry->WorkTable = std::make_unique<TRDTableItemInfo>(1, 1, target);
    entry->WorkTable->BeforeLoading(TRDLoadFormat::rdlfRTF);
    entry->SavedTarget = target;
    entry->SavedRow = p.RowIndex;
    entry->SavedCol = p.ColIndex;
    p.RowIndex = 0;
    p.ColIndex = 0;
    TTableEntry& e = *entry;
    p.SubDataStack.push_back(std::move(entry));
    ImportTableSetWorkTarget(p, e, nullptr);
}

bool ImportTableInsideTable(const TRDRTFReaderProperties& p)
{
    for (const auto& entry : p.SubDataStack)
        if (dynamic_cast<const TTableEntry*>(entry.get()))
            return true;
    return false;
}

void ImportTableEnd(TRDRTFReaderProperties& p, TRDRTFReader& reader, TRDRTFTableEventKind kind, bool& processed)
{
    TTableEntry* top = p.TopTable();
    if (!top) {
        processed = false;
        return;
    }
    if (kind == rdf_tbl_TableEnd && !top->RowDone) {
        processed = false;
        return;
    }
    TImportTableBuilder builder(p, *top);
    // A row whose "\row" never came still shows: its text is not lost. What
    // came after the last row without ending a cell is no row of the table:
    // it follows the table as paragraphs (below).
    const int cellsOfRow = ImportTableCellsOfRow(p, *top);
    const bool strayAfterRows = top->RowDone && p.ColIndex == 0 && cellsOfRow > 0;
    if (top->RowDone && p.ColIndex > 0 && cellsOfRow > 0)
        builder.BuildRow(ImportTableRowOf(reader), cellsOfRow);
    builder.Finish();

    // Out of the table: the entry leaves the stack before anything is
    // inserted into the document it saved.
    std::unique_ptr<TSubDataInfo> taken = std::move(p.SubDataStack.back());
    p.SubDataStack.pop_back();
    auto& entry = static_cast<TTableEntry&>(*taken);
    const bool breakInside = p.PageBreakTarget && p.PageBreakTarget == p.TargetData;
    p.PageBreakTarget = nullptr;
    p.SetTargetData(entry.SavedTarget);
    p.RowIndex = entry.SavedRow;
    p.ColIndex = entry.SavedCol;
    std::unique_ptr<TRDTableItemInfo> table = std::move(entry.Table);
    const int alignment = reader.RowAlignmentGiven ? reader.RowAlignment : entry.Alignment;
    table->ParaNo = p.TableParaStyle(alignment);
    if (table->RowCount() > 0 && table->ColCount() > 0) {
        table->DeleteEmptyRows();
        if (entry.BreaksPageBefore)
            p.PageBreakTarget = p.TargetData;
        TRDTableItemInfo* raw = table.get();
        p.InsertItem(QByteArray(), std::move(table), rtf_ts_NewPara);
        if (p.PageBreakTarget == p.TargetData && entry.BreaksPageBefore)
            p.PageBreakTarget = nullptr;
        // The markers and sequences of the cells join the document's lists
        // once the outermost table is in place.
        if (!ImportTableInsideTable(p) && raw->GetMyItemNo() >= 0)
            raw->AfterLoading(TRDLoadFormat::rdlfRTF);
    } else {
        table.reset();
        if (entry.BreaksPageBefore)
            p.PageBreakTarget = p.TargetData;
    }
    if (!entry.RowDone || strayAfterRows) {
        // No row ended, or nothing ended a cell after the last row: the text
        // of the work cells becomes ordinary paragraphs.
        p.MovingTableItems = true;
        for (int c = 0; c < entry.WorkTable->ColCount(); ++c) {
            TRDTableCellData* cell = entry.WorkCell(c);
            bool first = true;
            while (cell && cell->ItemCount() > 0) {
                QByteArray text;
                std::unique_ptr<TCustomRDItemInfo> item = cell->TakeItem(0, &text);
                TRDRTFPosition position = rtf_ts_ContinuePara;
                if (first || item->StartsParagraph())
                    position = rtf_ts_NewPara;
                else if (!item->ContinuesPara())
                    position = rtf_ts_NewLine;
                first = false;
                p.InsertItem(text, std::move(item), position);
            }
        }
        p.MovingTableItems = false;
        p.LastMarkerIndex = -1;
        p.LastNoteRefIndex = -1;
    }
    if (breakInside)
        p.PageBreakTarget = p.TargetData;
    processed = true;
}

}  // namespace

TRDRTFReaderProperties::TTableSubDataInfo* TRDRTFReaderProperties::TopTable() const
{
    if (SubDataStack.empty())
        return nullptr;
    return dynamic_cast<TTableSubDataInfo*>(SubDataStack.back().get());
}

int TRDRTFReaderProperties::TableParaStyle(int alignment)
{
    const auto wanted = alignment == 1   ? TRDAlignment::rdaRight
                        : alignment == 2 ? TRDAlignment::rdaCenter
                                         : TRDAlignment::rdaLeft;
    const bool left = wanted == TRDAlignment::rdaLeft;
    if (left && DefaultTableParaNo >= 0)
        return DefaultTableParaNo;
    int result = 0;
    if (ParaStyleMode == rdrsUseSpecified) {
        result = Style && ParaStyleNo() < Style->ParaStyles().Count() ? ParaStyleNo() : 0;
    } else if (ParaStyleMode == rdrsAddIfNeeded && Style && Style->ParaStyles().Count() > 0) {
        TParaInfos& styles = Style->ParaStyles();
        const TParaInfo* first = styles.Items(0);
        if (first->LeftIndent != 0 || first->RightIndent != 0 || first->FirstIndent != 0
            || first->Alignment != wanted) {
            TParaInfo copy;
            copy.Assign(*first);
            copy.LeftIndent = copy.RightIndent = copy.FirstIndent = 0;
            copy.Alignment = wanted;
            copy.Standard = false;
            result = -1;
            for (int i = 0; i < styles.Count() && result < 0; ++i)
                if (styles.Items(i)->IsSameStyle(copy, false))
                    result = i;
            if (result < 0) {
                TParaInfo* added = styles.Add();
                added->Assign(copy);
                added->Standard = false;
                result = styles.Count() - 1;
            }
        }
    }
    if (left)
        DefaultTableParaNo = result;
    return result;
}

void TRDRTFReaderProperties::ReaderTable(TRDRTFReader& reader, TRDRTFTableEventKind kind, bool& processed)
{
    processed = true;
    switch (kind) {
    case rdf_tbl_TableStart:
        ImportTableStart(*this);
        break;
    case rdf_tbl_TableEnd:
    case rdf_tbl_TableForcedEnd:
        ImportTableEnd(*this, reader, kind, processed);
        break;
    case rdf_tbl_RowEnd: {
        TTableSubDataInfo* top = TopTable();
        if (!top)
            break;
        TImportTableBuilder(*this, *top).BuildRow(ImportTableRowOf(reader), ImportTableCellsOfRow(*this, *top));
        top->RowDone = true;
        ++RowIndex;
        // The work cells go; TargetData is one of them until it is set anew
        // (the old pointer is only compared).
        TCustomRDData* old = TargetData;
        top->WorkTable->Rows->Reset(1, 1);
        ColIndex = 0;
        top->LastRow = reader.State.Format.Row && reader.State.Format.Row->LastRow;
        ImportTableSetWorkTarget(*this, *top, nullptr);
        if (PageBreakTarget == old)
            PageBreakTarget = TargetData;
        break;
    }
    case rdf_tbl_CellEnd: {
        TTableSubDataInfo* top = TopTable();
        if (!top)
            break;
        if (top->LastRow) {
            // A cell after a row marked "\lastrow" begins a new table.
            // The cell's items, read into the old table's work cell, go with it.
            top->LastRow = false;
            std::unique_ptr<TRDTableItemInfo> carried = std::move(top->WorkTable);
            top->WorkTable = std::make_unique<TRDTableItemInfo>(1, 1, top->SavedTarget);
            top->WorkCell(0)->Clear();
            bool ended = true;
            ImportTableEnd(*this, reader, rdf_tbl_TableEnd, ended);
            if (ended)
                ImportTableStart(*this);
            processed = true;
            top = TopTable();
            if (!top)
                break;
            if (ended)
                TargetData->MoveItemsFrom(carried->GetCell(0, 0));
        }
        if (TargetData && TargetData->ItemCount() == 0) {
            ReaderNewText(reader, QByteArray(), rtf_ts_NewPara);
            ReaderUpdateMarker(reader);
        }
        ++ColIndex;
        if (top->WorkTable->ColCount() <= ColIndex)
            top->WorkTable->Rows->Row(0)->AddCell();
        ImportTableSetWorkTarget(*this, *top, TargetData);
        break;
    }
    }
}

void TRDRTFReaderProperties::ResetTableState()
{
    MovingTableItems = false;
    RowIndex = -1;
    ColIndex = -1;
    DefaultTableParaNo = -1;
}

void TRDRTFReaderProperties::TableCellFilled()
{
    if (TTableSubDataInfo* top = TopTable(); top && top->WorkTable && TargetData)
        top->CellEmpty = false;
}
