// What a table asks of an editor, answered by what this layer does with
// the table (TRDTableEditor).

#include "table-editing/RDTableEditingSide.h"

#include <algorithm>

#include "editing/RDEdit.h"
#include "editing/RDERDData.h"
#include "editing/RDUndo.h"
#include "table-editing/RDTableEditor.h"
#include "table-editing/RDTableInplace.h"
#include "tables/RDTable.h"

// ---- the documents ----

bool TRDTableEditingSide::IsEditorDocument(TCustomRDData* data) const
{
    // A null pointer gives false, because dynamic_cast of a null pointer yields null; no separate
    // test is needed.
    return dynamic_cast<TRDEditRDData*>(data) != nullptr;
}

bool TRDTableEditingSide::KeepsUndo(TCustomRDData* root) const
{
    // Data of another kind casts to null and counts as keeping no undo, just like an editing
    // document that has no undo list.
    auto* data = dynamic_cast<TRDEditRDData*>(root);
    // A limit of 0 means that no history is kept. A negative limit passes the test, so it must not
    // be narrowed to "greater than 0".
    return data && data->UndoList && data->UndoList->MaxGroupCount != 0;
}

bool TRDTableEditingSide::ShowsEditable(TCustomRDData* data) const
{
    auto* edit = dynamic_cast<TRDEditRDData*>(data);
    // An editing document that has no control counts as editable, because there is no read-only
    // flag to ask. Data that is no editing document gives false.
    return edit && (edit->Editor() == nullptr || !edit->Editor()->ReadOnly());
}

// ---- the mouse ----

bool TRDTableEditingSide::MouseMove(TRDTableItemInfo& table, int x, int y, int itemNo, TCustomRDData* rdData) const
{
    // TableEditor makes the table's editing state if it has none yet, so even a first mouse move
    // over a table can create it. The queries further down use FindTableEditor, which leaves such
    // a table as it is.
    return TableEditor(table).TableMouseMove(x, y, itemNo, rdData);
}

bool TRDTableEditingSide::MouseDown(TRDTableItemInfo& table, Qt::MouseButton button, Qt::KeyboardModifiers shift,
                                    int x, int y, int itemNo, TCustomRDData* rdData) const
{
    return TableEditor(table).TableMouseDown(button, shift, x, y, itemNo, rdData);
}

bool TRDTableEditingSide::MouseUp(TRDTableItemInfo& table, Qt::MouseButton button, Qt::KeyboardModifiers shift,
                                  int x, int y, int itemNo, TCustomRDData* rdData) const
{
    return TableEditor(table).TableMouseUp(button, shift, x, y, itemNo, rdData);
}

// ---- the cell editor ----

bool TRDTableEditingSide::IsCellEditor(const TRDTableItemInfo& table, const void* editor) const
{
    TRDTableEditor* tableEditor = FindTableEditor(table);
    TRDTableInplaceEdit* cellEditor = tableEditor ? tableEditor->CellEditor : nullptr;
    // With several base classes the address of the QWidget part can differ from that of the whole
    // object. The caller's untyped pointer may have been made from either, so both are compared; a
    // null pointer matches nothing.
    return editor && cellEditor
           && (editor == static_cast<const void*>(static_cast<QWidget*>(cellEditor))
               || editor == static_cast<const void*>(cellEditor));
}

bool TRDTableEditingSide::EditedCell(const TRDTableItemInfo& table, int& row, int& col) const
{
    TRDTableEditor* tableEditor = FindTableEditor(table);
    if (!tableEditor) {
        // The same answer as GetEditedCell gives when no editor is open: both positions are -1, so
        // a caller never reads stale numbers.
        row = col = -1;
        return false;
    }
    return tableEditor->GetEditedCell(row, col) != nullptr;
}

void TRDTableEditingSide::EditCell(TRDTableItemInfo& table, int row, int col) const
{
    TableEditor(table).EditCell(row, col);
}

void TRDTableEditingSide::CloseCellEditor(TRDTableItemInfo& table, bool normal) const
{
    if (TRDTableEditor* tableEditor = FindTableEditor(table))
        tableEditor->CloseCellEditor(normal);
}

void TRDTableEditingSide::CellLookChanged(TRDTableItemInfo& table, TRDTableCellData* cell) const
{
    if (TRDTableEditor* tableEditor = FindTableEditor(table))
        tableEditor->CellLookChanged(cell);
}

void TRDTableEditingSide::PlaceCellEditor(TRDTableItemInfo& table, int left, int top) const
{
    if (TRDTableEditor* tableEditor = FindTableEditor(table))
        tableEditor->PlaceCellEditor(left, top);
}

bool TRDTableEditingSide::EnterSubDocument(TRDTableItemInfo& table, int kind, int x) const
{
    // Kinds 0 and 1 enter the first and the last cell; 2 and 3 enter the top and the bottom row in
    // the column at x.
    return TableEditor(table).EnterCellEditor(kind, x);
}

void TRDTableEditingSide::FlushSubEditorUndo(TRDTableItemInfo& table) const
{
    if (TRDTableEditor* tableEditor = FindTableEditor(table))
        tableEditor->FlushSubEditorUndo();
}

bool TRDTableEditingSide::NumberCellEditorJumps(TRDTableItemInfo& table, const TRDTableCellData& cell,
                                                int firstJumpNo, int& jumpNo) const
{
    // The cell under an open editor holds nothing meanwhile: its items are
    // the editor's, numbered by the editor's document from its own first
    // number on.
    TRDTableEditor* tableEditor = FindTableEditor(table);
    TRDTableInplaceEdit* editor = tableEditor ? tableEditor->CellEditor : nullptr;
    // False means that no usable editor stands for this very cell, and jumpNo is left as it came.
    if (!editor || editor->Cell != &cell || editor->Closing)
        return false;
    if (TRDTableInplaceRDData* data = editor->InplaceData()) {
        // The editor's first number is absolute, while jumpNo counts from firstJumpNo. With
        // firstJumpNo 10 and jumpNo 3 the editor starts at 13; if it then reports 2 links, jumpNo
        // becomes 13 + 2 - 10 = 5.
        data->FirstJumpNo = jumpNo + firstJumpNo;
        jumpNo = data->FirstJumpNo + data->EnableEditorJumps() - firstJumpNo;
    }
    return true;
}

void TRDTableEditingSide::ReopenCellEditor(TRDTableItemInfo& table, int row, int col) const
{
    // Only in a control that is shown: an editor control nobody sees (a
    // document built or changed by a program) gets no cell editor that would
    // outlive its cells.
    if (table.RowCount() == 0 || table.ColCount() == 0 || !(table.Options & rdtoEditing))
        return;
    // Rows that belong to a cell of an outer table give null here, so such a nested table gets no
    // editor from this call.
    auto* data = dynamic_cast<TRDEditRDData*>(table.Rows->OwningData);
    TCustomRichDocEdit* control = data ? data->Editor() : nullptr;
    if (!control || !control->isVisible())
        return;
    // The position may lie beyond the table: row 5 in a table of 3 rows becomes row 2. Both counts
    // were tested above, as std::clamp needs an upper bound that is not below the lower one.
    row = std::clamp(row, 0, table.RowCount() - 1);
    col = std::clamp(col, 0, table.ColCount() - 1);
    int mainRow = -1, mainCol = -1;
    // The position may be covered by a merged cell, so its main cell is opened. Note that
    // GetMainCell hands back the column before the row.
    if (table.Rows->GetMainCell(row, col, mainCol, mainRow))
        TableEditor(table).OpenCellEditor(-1, mainRow, mainCol, false, false, false, true, false);
}

// ---- operations on the selected cells ----

bool TRDTableEditingSide::CanDeleteSelectionInside(const TRDTableItemInfo& table) const
{
    // Asking may mend a broken selection anchor of the table.
    return TableEditor(const_cast<TRDTableItemInfo&>(table)).CanClearSelectedCells();
}

void TRDTableEditingSide::DeleteSelectionInside(TRDTableItemInfo& table) const
{
    TableEditor(table).ClearSelectedCells();
}

void TRDTableEditingSide::ApplyStyleConversion(TRDTableItemInfo& table, int userData, int mode,
                                               bool recursive) const
{
    // The first two arguments change places and the flag is inverted: a recursive conversion
    // passes false.
    TableEditor(table).ApplyToCells(mode, userData, !recursive);
}
