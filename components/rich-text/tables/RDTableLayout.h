#pragma once

// Where everything of a laid-out table lies.

#include <cstdint>
#include <vector>

// A cell's printable copy as the print layout sees it: the layout places
// its content box and formats it at its width (device pixels).
class TRDTablePrintCell {
public:
    virtual ~TRDTablePrintCell() = default;
    // Left and width of the content box; the copy is formatted at the width.
    virtual void PlaceCellColumn(int left, int width) = 0;
    // Top and height of the content box.
    virtual void PlaceCellRow(int top, int height) = 0;
    // The formatted content's height.
    virtual int CellContentHeight() = 0;
};

// The result of laying a table out: the content width of every column, the
// content height of every row, the left of every column and the top of every
// row (the outer edges of the cells' padding boxes, relative to the table),
// and the table's outer size. All in device pixels.
class TRDTableItemFormattingInfo {
public:
    std::vector<int32_t> ColumnWidths;
    std::vector<int32_t> ColumnLefts;
    std::vector<int32_t> RowHeights;
    std::vector<int32_t> RowTops;
    int32_t Width = 0;
    int32_t Height = 0;
    // Printing only: the cells' printable copies, row x column count +
    // column, nil at covered positions (not owned). A layout with copies
    // places and measures them instead of the cells' own documents.
    std::vector<TRDTablePrintCell*> CellDocuments;

    bool Printing() const { return !CellDocuments.empty(); }
    TRDTablePrintCell* CellDocument(int row, int col, int colCount) const
    {
        const size_t i = size_t(row) * size_t(colCount) + size_t(col);
        return i < CellDocuments.size() ? CellDocuments[i] : nullptr;
    }

    // Empties the four lists.
    void Clear();
};
