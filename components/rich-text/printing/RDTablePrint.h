#pragma once

// A table printed over pages: its layout at the device's resolution and one
// part per page, each part a run of rows under the repeated heading rows.
//
// Rows are kept whole: a page ends between rows (or before a row that asks
// for a page break); a row taller than the room of a fresh page is printed
// alone on its page.

#include <memory>

#include "core/RDLists.h"
#include "tables/RDTable.h"
#include "tables/RDTableLayout.h"

class TRDTablePrintPart : public TRDMultiDrawItemPart {
public:
    // Per column: 0 the cell shows nothing on this part, 1 it starts here,
    // n > 1 it continues from its page n; nil when the part begins between rows.
    std::unique_ptr<TRDIntegerList> TopCellPages;
    // Per column while the part ends inside cells; nil otherwise.
    std::unique_ptr<TRDIntegerList> BottomCellPages;
    // Tops of the part's rows in the layout's coordinates, then the bottom of
    // the part's content.
    TRDIntegerList PartRowTops;
    // The row of each PartRowTops entry.
    TRDIntegerList PartRows;
    bool LastRowComplete = true;
    int HeadingRowsHeight = 0;
    const TRDTableItemFormattingInfo* FormattingInfo = nullptr;

    int GetPartPosition() const override { return PartRows.Count() > 0 ? PartRows.GetItem(0) : -1; }
    bool CutsNestedDocuments(TRDDrawLineInfo*) const override;
    // Row k + span of the part ends at bottom (relative to row k's top when
    // the part already has rows), or lower.
    void SetRowBottom(int k, int span, int bottom);
};

class TRDTablePrintInfo : public TRDTablePrintDrawItem {
public:
    explicit TRDTablePrintInfo(TRDTableItemInfo* table);

    TRDTableItemInfo* const Table;
    // The rows repeated at the top of every part after the first (0: none).
    int HeadingRows = 0;
    // The table's layout at the device's resolution.
    TRDTableItemFormattingInfo FormattingInfo;

    void LayOut(int docWidth, TCanvas* canvas, const TRDResolutionInfo* scaling) override;
    // The table sets its size itself.
    void SetSize(int, int) override {}
    bool InitSplit(const TRDResolutionInfo& resolution) override;
    bool CanSplitFirst(int height, const TRDResolutionInfo& resolution, bool footnotesTakeHeight,
                       bool pageHasFootnotes, bool startsPage) override;
    bool SplitAt(int height, const TRDResolutionInfo& resolution, bool footnotesTakeHeight, int& pageHeight,
                 std::unique_ptr<TRDFootnoteRefList>& footnotes, bool startsPage) override;
    void ResetLastPart(std::unique_ptr<TRDFootnoteRefList>& footnotes, int& pageHeight, bool countHeights) override;

    // The part of page part index (0-based), or nil for the placeholder.
    TRDTablePrintPart* Part(int index) const { return static_cast<TRDTablePrintPart*>(PartsList.GetItem(index)); }

private:
    // The vertical room around a cell's content and the table's edges, device pixels.
    struct TSpacing {
        int B = 0, P = 0, V = 0, T0 = 0;
    };
    TSpacing Spacing(const TRDResolutionInfo& resolution) const;
    bool HasPlaceholder() const;
    void DeletePlaceholder();
};

// Makes a table's print draw item (installed as MakeTablePrintDrawItemHook).
std::unique_ptr<TRDTablePrintDrawItem> MakeTablePrintInfo(TRDTableItemInfo* table);
