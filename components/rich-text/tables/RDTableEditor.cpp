// The table's side of in-place cell editing: opening and closing the cell
// editor, moving the content in and out, its undo history, navigation.

#include "tables/RDTable.h"
#include "tables/RDTableInplace.h"

bool TRDTableItemInfo::AskCellEditing(int row, int col, bool automatic)
{
    bool allowEdit = true;
    if (OnCellEditing)
        OnCellEditing(this, row, col, automatic, allowEdit);
    return allowEdit;
}

void TRDTableItemInfo::OpenCellEditor(int, int, int, bool, bool, bool, bool, bool) {}

void TRDTableItemInfo::CloseCellEditor(bool) {}

TRDTableInplaceEdit* TRDTableItemInfo::GetEditedCell(int& row, int& col) const
{
    row = col = -1;
    return nullptr;
}

void TRDTableItemInfo::EditCellEx(int, int, bool) {}

void TRDTableItemInfo::SuspendCellEditor() {}

void TRDTableItemInfo::ResumeCellEditor() {}

bool TRDTableItemInfo::GetNeighbourCell(int, int, bool, bool, int, int& outRow, int& outCol)
{
    outRow = outCol = -1;
    return false;
}

void TRDTableItemInfo::FlushSubEditorUndo() {}
