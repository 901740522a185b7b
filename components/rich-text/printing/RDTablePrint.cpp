// Table pagination: the table's device layout and its parts, one per page.

#include "printing/RDTablePrint.h"

#include <algorithm>

#include "core/RDError.h"
#include "core/RDGraphUtils.h"

namespace {

// The vertical extent of row r in a device layout: from its top to the next
// row's top (for the last row, to the layout's bottom entry).
int TablePrintRowExtent(const TRDTableItemFormattingInfo& layout, int r)
{
    return layout.RowTops[size_t(r) + 1] - layout.RowTops[size_t(r)];
}

}  // namespace

bool TRDTablePrintPart::CutsNestedDocuments(TRDDrawLineInfo*) const
{
    if (!TopCellPages)
        return false;
    for (int c = 0; c < TopCellPages->Count(); ++c)
        if (TopCellPages->GetItem(c) > 1)
            return true;
    return false;
}

void TRDTablePrintPart::SetRowBottom(int k, int span, int bottom)
{
    if (PartRowTops.Count() > 0)
        bottom += PartRowTops.GetItem(std::min(k, PartRowTops.Count() - 1));
    while (PartRowTops.Count() <= k + span) {
        PartRowTops.Add(PartRowTops.Count() > 0 ? PartRowTops.GetItem(PartRowTops.Count() - 1) : 0);
        PartRows.Add(PartRows.Count() > 0 ? PartRows.GetItem(PartRows.Count() - 1) + 1 : 0);
    }
    PartRowTops.SetItem(k + span, std::max(PartRowTops.GetItem(k + span), bottom));
}

TRDTablePrintInfo::TRDTablePrintInfo(TRDTableItemInfo* table) : Table(table)
{
    HeadingRows = table->HeadingRowsRepeatable() ? std::min(table->GetHeadingRowCount(), table->RowCount()) : 0;
}

void TRDTablePrintInfo::LayOut(int, TCanvas*, const TRDResolutionInfo* scaling)
{
    // The screen layout at the device's resolution: the cells keep the line
    // breaks of the screen.
    const TRDTableItemFormattingInfo& screen = Table->Layout;
    FormattingInfo.Clear();
    for (int32_t w : screen.ColumnWidths)
        FormattingInfo.ColumnWidths.push_back(ScaleToDeviceX(w, scaling));
    for (int32_t x : screen.ColumnLefts)
        FormattingInfo.ColumnLefts.push_back(ScaleToDeviceX(x, scaling));
    for (int32_t h : screen.RowHeights)
        FormattingInfo.RowHeights.push_back(ScaleToDeviceY(h, scaling));
    for (int32_t y : screen.RowTops)
        FormattingInfo.RowTops.push_back(ScaleToDeviceY(y, scaling));
    const int rows = int(screen.RowTops.size());
    if (rows > 0 && int(screen.RowHeights.size()) == rows) {
        const int64_t bottom = int64_t(screen.RowTops.back()) + screen.RowHeights.back()
                               + 2 * (int64_t(Table->GetCellVPadding()) + Table->GetCellBorderWidth())
                               + Table->GetCellVSpacing();
        FormattingInfo.RowTops.push_back(ScaleToDeviceY(int(std::min<int64_t>(bottom, INT32_MAX)), scaling));
    }
    FormattingInfo.Width = ScaleToDeviceX(screen.Width, scaling);
    FormattingInfo.Height = ScaleToDeviceY(screen.Height, scaling);
    Width = FormattingInfo.Width;
    Height = FormattingInfo.Height;
}

TRDTablePrintInfo::TSpacing TRDTablePrintInfo::Spacing(const TRDResolutionInfo& resolution) const
{
    TSpacing s;
    s.B = ScaleToDeviceY(Table->GetBorderWidth() + Table->GetBorderVSpacing(), &resolution);
    s.V = ScaleToDeviceY(Table->GetCellVSpacing(), &resolution);
    s.P = 2 * ScaleToDeviceY(Table->GetCellVPadding() + Table->GetCellBorderWidth(), &resolution) + s.V;
    s.T0 = FormattingInfo.RowTops.empty()
               ? 0
               : FormattingInfo.RowTops[size_t(HeadingRows)] - ScaleToDeviceY(Table->GetCellBorderWidth(), &resolution);
    return s;
}

bool TRDTablePrintInfo::HasPlaceholder() const
{
    return PartsList.Count() > 0 && PartsList.GetItem(PartsList.Count() - 1) == nullptr;
}

void TRDTablePrintInfo::DeletePlaceholder()
{
    if (HasPlaceholder())
        PartsList.Delete(PartsList.Count() - 1);
}

bool TRDTablePrintInfo::InitSplit(const TRDResolutionInfo&)
{
    if (!(Table->PrintOptions & rdtoRowsSplit) && !Table->HasRowPageBreaks(-1, -1))
        return false;
    // The layout needs a top for every row and the bottom.
    if (HeadingRows >= Table->RowCount() || int(FormattingInfo.RowTops.size()) != Table->RowCount() + 1)
        return false;
    if (!HasPlaceholder())
        PartsList.Add(nullptr);
    return true;
}

bool TRDTablePrintInfo::CanSplitFirst(int height, const TRDResolutionInfo& resolution, bool, bool, bool startsPage)
{
    if (PartsList.Count() == 0)
        return false;
    if (startsPage)
        return true;
    // A row is printed whole: the first row after the headings must fit.
    const TSpacing s = Spacing(resolution);
    return int64_t(s.T0) + TablePrintRowExtent(FormattingInfo, HeadingRows) <= int64_t(height) + s.V - s.B;
}

bool TRDTablePrintInfo::SplitAt(int height, const TRDResolutionInfo& resolution, bool, int& pageHeight,
                                std::unique_ptr<TRDFootnoteRefList>&, bool startsPage)
{
    (void)pageHeight;
    const int rowCount = Table->RowCount();
    // 1. Where this part starts.
    TRDTablePrintPart* previous = nullptr;
    int b = HeadingRows;
    if (PartsList.Count() >= 2) {
        previous = Part(HasPlaceholder() ? PartsList.Count() - 2 : PartsList.Count() - 1);
        b = previous->PartRows.GetItem(previous->PartRows.Count() - 2) + (previous->LastRowComplete ? 1 : 0);
    }
    if (b >= rowCount) {
        DeletePlaceholder();
        return false;
    }
    // Every part shows at least one row: more parts than rows means the
    // pagination does not move on.
    if (PartsList.Count() > rowCount + 1)
        throw ERichDocError("Internal printing error");
    const TSpacing s = Spacing(resolution);
    // 3. The room and the new part.
    const int64_t h = int64_t(height) + s.V - s.B;
    // Heading rows that leave no room for a row on a page of their own can
    // never be printed with one.
    if ((previous || startsPage) && HeadingRows > 0 && int64_t(s.T0) + s.P > h)
        throw ERichDocError("Internal printing error");
    auto made = std::make_unique<TRDTablePrintPart>();
    TRDTablePrintPart* n = made.get();
    n->FormattingInfo = &FormattingInfo;
    n->HeadingRowsHeight = FormattingInfo.RowTops[size_t(HeadingRows)] - FormattingInfo.RowTops[0];
    DeletePlaceholder();
    PartsList.Add(std::move(made));
    PartsList.Add(nullptr);
    if (previous)
        n->TopCellPages = std::move(previous->BottomCellPages);
    n->PartRowTops.Add(s.T0);
    n->PartRows.Add(b);
    n->LastRowComplete = true;
    // 4. Rows while they fit.
    int k = 0;
    bool stopped = false;
    while (b < rowCount) {
        n->SetRowBottom(k, 1, TablePrintRowExtent(FormattingInfo, b));
        const bool breakNext = b + 1 < rowCount && Table->Rows->Row(b + 1)->PageBreakBefore;
        if (breakNext || n->PartRowTops.GetItem(k + 1) >= h - 1) {
            stopped = true;
            break;
        }
        ++k;
        ++b;
    }
    // 5, 6. The rest of the table fits.
    if (!stopped || b + 1 >= rowCount) {
        if (stopped && n->PartRowTops.GetItem(k + 1) > h && k > 0) {
            // The last row does not fit: it goes to the next page.
            n->PartRowTops.Delete(k + 1);
            n->PartRows.Delete(k + 1);
            n->Height = int(n->PartRowTops.GetItem(k) + s.B - s.V);
            return true;
        }
        n->Height = int(n->PartRowTops.GetItem(n->PartRowTops.Count() - 1) + s.B - s.V);
        DeletePlaceholder();
        return false;
    }
    // 7. The page ends at row b: it stays when it fits, or when it is the
    // part's only row (a row taller than the page stands alone).
    if (n->PartRowTops.GetItem(k + 1) > h && k > 0) {
        n->PartRowTops.Delete(k + 1);
        n->PartRows.Delete(k + 1);
    }
    n->Height = int(n->PartRowTops.GetItem(n->PartRowTops.Count() - 1) + s.B - s.V);
    return true;
}

void TRDTablePrintInfo::ResetLastPart(std::unique_ptr<TRDFootnoteRefList>& footnotes, int& pageHeight,
                                      bool countHeights)
{
    for (int i = PartsList.Count() - 1; i >= 0; --i)
        if (PartsList.GetItem(i)) {
            PartsList.Delete(i);
            break;
        }
    TRDTablePrintDrawItem::ResetLastPart(footnotes, pageHeight, countHeights);
}

std::unique_ptr<TRDTablePrintDrawItem> MakeTablePrintInfo(TRDTableItemInfo* table)
{
    return std::make_unique<TRDTablePrintInfo>(table);
}
