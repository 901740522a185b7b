// What a table asks of an editor, answered by the table's members of this
// layer; and the layer made known to the tables as the program starts.

#include "table-editing/RDTableEditingSide.h"

#include <algorithm>

#include "editing/RDEdit.h"
#include "editing/RDERDData.h"
#include "editing/RDUndo.h"
#include "table-editing/RDTableInplace.h"
#include "tables/RDTable.h"

namespace {

// Every table of the program is edited through this one object.
const TRDTableEditingSide EditingSideOfProgram;
[[maybe_unused]] const bool EditingSideKnown = (SetTableEditing(&EditingSideOfProgram), true);

}  // namespace

// ---- the documents ----

bool TRDTableEditingSide::IsEditorDocument(TCustomRDData* data) const
{
    return dynamic_cast<TRDEditRDData*>(data) != nullptr;
}

bool TRDTableEditingSide::KeepsUndo(TCustomRDData* root) const
{
    auto* data = dynamic_cast<TRDEditRDData*>(root);
    return data && data->UndoList && data->UndoList->MaxGroupCount != 0;
}

bool TRDTableEditingSide::ShowsEditable(TCustomRDData* data) const
{
    auto* edit = dynamic_cast<TRDEditRDData*>(data);
    return edit && (edit->Editor() == nullptr || !edit->Editor()->ReadOnly());
}

// ---- the mouse ----

bool TRDTableEditingSide::MouseMove(TRDTableItemInfo& table, int x, int y, int itemNo, TCustomRDData* rdData) const
{
    return table.TableMouseMove(x, y, itemNo, rdData);
}

bool TRDTableEditingSide::MouseDown(TRDTableItemInfo& table, Qt::MouseButton button, Qt::KeyboardModifiers shift,
                                    int x, int y, int itemNo, TCustomRDData* rdData) const
{
    return table.TableMouseDown(button, shift, x, y, itemNo, rdData);
}

bool TRDTableEditingSide::MouseUp(TRDTableItemInfo& table, Qt::MouseButton button, Qt::KeyboardModifiers shift,
                                  int x, int y, int itemNo, TCustomRDData* rdData) const
{
    return table.TableMouseUp(button, shift, x, y, itemNo, rdData);
}

// ---- the cell editor ----

TCustomRDData* TRDTableEditingSide::CellEditorData(const TRDTableCellData& cell) const
{
    TRDTableInplaceEdit* editor = cell.EditorOverCell();
    return editor ? editor->EditData() : nullptr;
}

QWidget* TRDTableEditingSide::CellEditorWidget(const TRDTableCellData& cell) const
{
    return cell.EditorOverCell();
}

bool TRDTableEditingSide::CellEditorCut(const TRDTableCellData& cell) const
{
    const TRDTableInplaceEdit* editor = cell.EditorOverCell();
    return editor && editor->ContentDoesNotFit;
}

QWidget* TRDTableEditingSide::EditorWidget(const TRDTableItemInfo& table) const
{
    return table.CellEditor;
}

bool TRDTableEditingSide::EditedCell(const TRDTableItemInfo& table, int& row, int& col) const
{
    return table.GetEditedCell(row, col) != nullptr;
}

void TRDTableEditingSide::EditCell(TRDTableItemInfo& table, int row, int col) const
{
    table.EditCell(row, col);
}

void TRDTableEditingSide::CloseCellEditor(TRDTableItemInfo& table, bool normal) const
{
    table.CloseCellEditor(normal);
}

void TRDTableEditingSide::CloseEditorForRemoval(TRDTableItemInfo& table) const
{
    table.CloseEditorForRemoval();
}

void TRDTableEditingSide::CellLookChanged(TRDTableItemInfo& table, TRDTableCellData* cell) const
{
    table.CellLookChanged(cell);
}

void TRDTableEditingSide::PlaceCellEditor(TRDTableItemInfo& table, int left, int top) const
{
    table.PlaceCellEditor(left, top);
}

bool TRDTableEditingSide::EnterSubDocument(TRDTableItemInfo& table, int kind, int x) const
{
    return table.EnterCellEditor(kind, x);
}

void TRDTableEditingSide::FlushSubEditorUndo(TRDTableItemInfo& table) const
{
    table.FlushSubEditorUndo();
}

bool TRDTableEditingSide::NumberCellEditorJumps(TRDTableItemInfo& table, const TRDTableCellData& cell,
                                                int firstJumpNo, int& jumpNo) const
{
    // The cell under an open editor holds nothing meanwhile: its items are
    // the editor's, numbered by the editor's document from its own first
    // number on.
    TRDTableInplaceEdit* editor = table.CellEditor;
    if (!editor || editor->Cell != &cell || editor->Closing)
        return false;
    if (TRDTableInplaceRDData* data = editor->InplaceData()) {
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
    auto* data = dynamic_cast<TRDEditRDData*>(table.Rows->OwningData);
    TCustomRichDocEdit* control = data ? data->Editor() : nullptr;
    if (!control || !control->isVisible())
        return;
    row = std::clamp(row, 0, table.RowCount() - 1);
    col = std::clamp(col, 0, table.ColCount() - 1);
    int mainRow = -1, mainCol = -1;
    if (table.Rows->GetMainCell(row, col, mainCol, mainRow))
        table.OpenCellEditor(-1, mainRow, mainCol, false, false, false, true, false);
}

// ---- operations on the selected cells ----

bool TRDTableEditingSide::CanDeleteSelectionInside(const TRDTableItemInfo& table) const
{
    return table.CanClearSelectedCells();
}

void TRDTableEditingSide::DeleteSelectionInside(TRDTableItemInfo& table) const
{
    table.ClearSelectedCells();
}

void TRDTableEditingSide::ApplyStyleConversion(TRDTableItemInfo& table, int userData, int mode,
                                               bool recursive) const
{
    table.ApplyToCells(mode, userData, !recursive);
}
