#pragma once

// A table printed over pages: its layout at the device's resolution, with a
// printable copy of every cell laid out at that resolution, and one part per
// page, each part a run of rows under the repeated heading rows.
//
// A page may end inside a row: the cells of that row whose content does not
// fit are cut, and the next part shows them again from the page of their
// copy where the cut fell (TopCellPages). A row asking for a page break
// starts a part; a fixed-height row taller than a fresh page is cut to it.

#include <memory>
#include <vector>

#include "core/RDLists.h"
#include "printing/PtRDData.h"
#include "tables/RDTable.h"
#include "tables/RDTableLayout.h"

class TRDTablePrintInfo;

class TCellPtblRDData;

// The printable copy of one cell: what laying the cell out at the device's
// resolution and paging it leaves (its draw items, size and place, pages and
// paging cursor), kept apart from the document that does the work. The
// table has one printable cell document; it is bound to a copy whenever
// that copy is formatted, paged, drawn or saved.
class TRDPrintCellCopy : public TRDTablePrintCell {
public:
    // Made in an array, one per cell, and set up by Init.
    TRDPrintCellCopy() = default;
    TRDPrintCellCopy(const TRDPrintCellCopy&) = delete;
    TRDPrintCellCopy& operator=(const TRDPrintCellCopy&) = delete;
    ~TRDPrintCellCopy() override;
    void Init(TCellPtblRDData& document, TRDTableCellData* cell, TColor color, bool transparent);

    TRDTableCellData* Cell() const { return FCell; }

    // Binds the table's cell document to this copy and answers it.
    TCellPtblRDData& Bind();
    bool Bound() const;
    // The copy's draw items, read without binding.
    const TRDDrawLines& DrawItems() const;

    // ---- the layout's questions ----
    void PlaceCellColumn(int left, int width) override;
    void PlaceCellRow(int top, int height) override;
    int CellContentHeight() override;

private:
    friend class TCellPtblRDData;
    // What paging a cell needs between pages. Most cells of a table are
    // never cut, and their pages are taken back at once: the state is made
    // when a page is filled and freed with the pages, not kept in every copy.
    struct TPaging {
        // The paging cursor kept between pages.
        TRDPageFillState Cursor;
        int PagesFilled = 0;
        int LastPageHeight = 0;
        // The cursor before the last page, for taking that page back.
        struct TSaved {
            int DrawItemNo = 0, TopOffset = 0, PageHeight = 0, Y = 0, PageStartY = 0;
            bool SplitPending = false;
            int LastPageHeight = 0;
            int PageCount = 0;
        } Saved;
        // The split draw items found when the first page was made.
        std::unique_ptr<std::vector<TRDMultiDrawItemInfo*>> SplitItems;
    };

    TCellPtblRDData* FDocument = nullptr;
    TRDTableCellData* FCell = nullptr;
    // Swapped with the document's own while bound.
    TRDDrawLines FDrawItems;
    std::unique_ptr<TRDPageCollection> FPages;
    std::unique_ptr<TPaging> FPaging;
    TRDPrintSourceRef FSource;
    int FDocumentHeight = 0, FDocumentWidth = -1, FTextWidth = -1, FLastFormattedItemNo = -1;
    // Kept here (copied into the document while bound).
    int FLeft = 0, FTop = 0, FWidth = 0, FHeight = 0;
    TColor FColor = clNone;
    bool FTransparent = false;
};

// The document every printable copy of a table's cells is laid out, paged,
// drawn and saved through: it holds the bound copy's state (see
// TRDPrintCellCopy) and gives it back when another copy is bound.
class TCellPtblRDData : public TRectPtblRDData {
public:
    explicit TCellPtblRDData(TCustomPrintableRDData* parent);
    ~TCellPtblRDData() override;

    // The bound copy (nil: none).
    TRDPrintCellCopy* Copy() const { return FBound; }
    // The bound copy's cell.
    TRDTableCellData* Cell() const { return FBound ? FBound->Cell() : nullptr; }
    // Pages made since the last reset.
    int PagesFilled() const { return Paging() ? Paging()->PagesFilled : 0; }
    // Height used on the cell's last page, when its content ended there.
    int LastPageHeight() const { return Paging() ? Paging()->LastPageHeight : 0; }

    TRDStyle* GetRDStyle() override;
    void SetLastPageBottom(int value) override;
    TRDPrintCellCopy* BoundCopy() override { return FBound; }

    // ---- paging (used by the table only) ----
    // No content left: no draw items, or the cursor passed the last one.
    bool IsCellFinished() const;
    // One more page of at most height; false when the content has ended.
    bool FillCellPage(int& height, std::unique_ptr<TRDFootnoteRefList>& footnotes, bool footnotesTakeHeight);
    // Takes the last page back (all pages when only one was made).
    void UndoLastCellPage(std::unique_ptr<TRDFootnoteRefList>& footnotes, int& height, bool countHeights);
    // Drops every page; the footnotes of the walked draw items leave the list.
    void ResetCellPages(std::unique_ptr<TRDFootnoteRefList>& footnotes, int& height, bool allDrawItems,
                        bool countHeights);
    // Removes from the list the footnotes of the draw items from first to the
    // cursor (or all), resetting split items inside.
    void GiveBackFootnotes(int first, std::unique_ptr<TRDFootnoteRefList>& footnotes, bool countHeights,
                           int& height, bool allDrawItems, bool resetNested);
    // The height of page (1-based) of the copy: its content on that page, or
    // the whole document without pages.
    int PageContentHeight(int page) const;
    // Whether the copy holds a paging state (it is made by the first page
    // and dropped with the pages).
    bool HasPagingState() const { return Paging() != nullptr; }

private:
    friend class TRDPrintCellCopy;
    using TPaging = TRDPrintCellCopy::TPaging;
    TPaging* Paging() const { return FBound ? FBound->FPaging.get() : nullptr; }
    // Puts copy's state into the document, giving the bound one's back first.
    void Bind(TRDPrintCellCopy* copy);
    // Exchanges the document's state with copy's.
    void SwapState(TRDPrintCellCopy& copy);
    TRDPrintCellCopy* FBound = nullptr;
};

class TRDTablePrintPart : public TRDMultiDrawItemPart {
public:
    // Per column: 0 the cell shows nothing on this part, 1 it starts here,
    // n > 1 it continues from its page n; nil when the part begins between rows.
    std::unique_ptr<TRDIntegerList> TopCellPages;
    // Per column while the part ends inside cells: 0 the cell ends here,
    // n + 1 it goes on with its page n + 1; nil otherwise.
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
    // The cells continued on this part record the page start as a soft page
    // break of their own.
    void AssignSoftPageBreaks(TRDDrawLineInfo* printInfo, TCustomRDItemInfo* table) override;
    // Row k + span of the part ends at bottom (relative to row k's top when
    // the part already has rows), or lower.
    void SetRowBottom(int k, int span, int bottom);
    // The rows the part shows (without the repeated heading rows).
    int FirstRow() const { return PartRows.GetItem(0); }
    int LastRow() const { return PartRows.GetItem(PartRows.Count() - 2); }
    int RowCount() const { return PartRows.Count() - 1; }
};

class TRDTablePrintInfo : public TRDTablePrintDrawItem {
public:
    // The copies of the cells are made for the printable document printing.
    TRDTablePrintInfo(TRDTableItemInfo* table, TCustomPrintableRDData* printing, const TRDResolutionInfo* scaling);
    ~TRDTablePrintInfo() override;

    TRDTableItemInfo* const Table;
    // The rows repeated at the top of every part after the first (0: none).
    int HeadingRows = 0;
    // The table's layout at the device's resolution.
    TRDTableItemFormattingInfo FormattingInfo;

    void LayOut(int docWidth, TCanvas* canvas, const TRDResolutionInfo* scaling) override;
    void PrintPart(TCanvas& canvas, int x, int y, const TRDItemPrintInfo& info) override;
    bool GetPartRows(int partIndex, int& firstRow, int& rowCount, int& headingRows) const override;
    int CellPageIndex(int partIndex, int row, int col) const override;
    bool SaveCellPage(int row, int col, int page, TRDStream& stream) override;
    // The table sets its size itself.
    void SetSize(int, int) override {}
    bool InitSplit(const TRDResolutionInfo& resolution) override;
    bool CanSplitFirst(int height, const TRDResolutionInfo& resolution, bool footnotesTakeHeight,
                       bool pageHasFootnotes, bool startsPage) override;
    bool SplitAt(int height, const TRDResolutionInfo& resolution, bool footnotesTakeHeight, int& pageHeight,
                 std::unique_ptr<TRDFootnoteRefList>& footnotes, bool startsPage) override;
    void ResetParts(std::unique_ptr<TRDFootnoteRefList>& footnotes, int& pageHeight, bool countHeights) override;
    void ResetLastPart(std::unique_ptr<TRDFootnoteRefList>& footnotes, int& pageHeight, bool countHeights) override;
    void AddFootnotes(std::unique_ptr<TRDFootnoteRefList>& footnotes, int& height, bool countHeights) override;
    void CountFootnotes(int& height, bool& separatorCounted) override;
    void RemoveFootnotes(std::unique_ptr<TRDFootnoteRefList>& footnotes, int& height, bool countHeights) override;

    // The part of page part index (0-based), or nil for the placeholder.
    TRDTablePrintPart* Part(int index) const { return static_cast<TRDTablePrintPart*>(PartsList.GetItem(index)); }
    // The most parts the table can need: one per row and one per page each
    // cell's copy can take.
    int64_t PartBound() const;
    // The printable copy of the cell standing at (row, col), or nil.
    TRDPrintCellCopy* CellCopy(int row, int col) const;
    // The table's cell document bound to the copy of the cell at (row, col),
    // or nil: it shows that cell until another cell is bound.
    TCellPtblRDData* CellDocument(int row, int col) const;

private:
    // The vertical room around a cell's content and the table's edges, device pixels.
    struct TSpacing {
        int B = 0, P = 0, V = 0, T0 = 0;
    };
    // The state of one SplitAt call.
    struct TSplit;
    TSpacing Spacing(const TRDResolutionInfo& resolution) const;
    bool HasPlaceholder() const;
    void DeletePlaceholder();
    int RowCount() const { return Table->RowCount(); }
    int ColCount() const { return Table->ColCount(); }
    bool IgnoresContentHeight(const TRDTableCellData& cell) const;
    int SeparatorHeight() const;
    // The bottom of the cell at (mainRow, mainCol) on this part relative to
    // its row's top: its page c placed in room (taken back at once for a
    // cell starting here), room reduced by the footnotes it brings.
    int CellBottomOnPage(TSplit& s, int mainRow, int mainCol, int c, bool footnoteFlag, int& room);
    void FinishCells(TSplit& s, int firstRow, int lastRow);
    // Whether the cells starting in row can begin in room (their first
    // block of lines and their fixed heights).
    bool RowStartFits(int row, int& room, bool onlySecondLine, bool footnotesTakeHeight,
                      const TRDResolutionInfo& resolution);
    void AddFootnotesOfRows(std::unique_ptr<TRDFootnoteRefList>& footnotes, int& height, int rows,
                            bool countHeights);
    void CountFootnotesOfRows(int& height, bool& separatorCounted, int rows);
    void RemoveFootnotesOfRows(std::unique_ptr<TRDFootnoteRefList>& footnotes, int& height, int rows,
                               bool countHeights);
    // Paints one cell (padding box x, y, w, h on the canvas) with the page
    // page of its copy when content is set.
    void PrintCell(TCanvas& canvas, int row, int col, int x, int y, int w, int h, int page, bool content,
                   int tableX, int tableY, const TRDItemPrintInfo& info);

    // The vertical and horizontal rules of the table or of part on the page.
    void PrintRules(QPainter& painter, const TRDTablePrintPart* part, int x, int y, const QRect& tr);

    TCustomPrintableRDData* FPrinting;
    TRDResolutionInfo FScaling;
    // The one document the cells' copies are bound to (nil without a
    // printing document); it goes after the copies.
    std::unique_ptr<TCellPtblRDData> FCellDocument;
    // One per cell with content, in row order; the layout's CellDocuments
    // point at them by position.
    std::unique_ptr<TRDPrintCellCopy[]> FCopies;
    int FCopyCount = 0;
};

// Makes a table's print draw item for the printable document printing.
std::unique_ptr<TRDTablePrintDrawItem> MakeTablePrintInfo(TRDTableItemInfo* table, TCustomRDData* printing,
                                                          const TRDResolutionInfo* scaling);
