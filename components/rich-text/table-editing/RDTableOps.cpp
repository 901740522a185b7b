// Table operations with undo: the editing bracket, clearing the selected
// cells, and edits applied to many cells through a hidden editor with the
// undo record that keeps them.

#include <exception>
#include <memory>

#include "core/RDError.h"
#include "editing/RDEdit.h"
#include "editing/RDERDData.h"
#include "editing/RDUndo.h"
#include "table-editing/RDTableTemporal.h"
#include "table-editing/RDTableUndo.h"
#include "table-editing/RDTableEditor.h"
#include "tables/RDTable.h"

namespace {

TRDEditRDData* OpsEditingData(const TRDTableRows& rows)
{
    return dynamic_cast<TRDEditRDData*>(rows.OwningData);
}

[[noreturn]] void OpsUndoFail()
{
    throw ERichDocError("Undo error");
}

// A cell's items lent to the hidden editor: they go back into the cell when
// the lending ends, also when an edit or its formatting raises, so that no
// item is lost with the hidden editor or owned twice.
class TOpsLentItems {
public:
    TOpsLentItems(TRDTableCellData& cell, TRDTableTemporalEditor& editor) : FCell(cell), FEditor(editor)
    {
        TRDEditRDData* data = FEditor.EditData();
        data->Clear();
        data->MoveItemsFrom(&FCell);
    }
    ~TOpsLentItems() noexcept(false)
    {
        if (std::uncaught_exceptions() > FExceptions) {
            try {
                GiveBack();
            } catch (...) {
                // The first failure is the one reported.
            }
            return;
        }
        GiveBack();
    }
    TOpsLentItems(const TOpsLentItems&) = delete;
    TOpsLentItems& operator=(const TOpsLentItems&) = delete;

private:
    void GiveBack()
    {
        FCell.MoveItemsFrom(FEditor.EditData());
    }
    TRDTableCellData& FCell;
    TRDTableTemporalEditor& FEditor;
    int FExceptions = std::uncaught_exceptions();
};

// The hidden editor's document made ready for an edit of everything in it.
void OpsPrepareHiddenEditor(TRDTableTemporalEditor& editor)
{
    editor.FormatDocument();
    editor.EditData()->SelectAll();
}

// One edit of ApplyToCells on everything in the hidden editor.
void OpsApplyKind(TRDTableTemporalEditor& editor, int kind, int value)
{
    switch (kind) {
    case 0: editor.ApplyParaStyle(value); break;
    case 1: editor.ApplyTextStyle(value); break;
    case 2: editor.ApplyParaStyleConversion(value); break;
    case 3: editor.ApplyStyleConversion(value); break;
    case 4: editor.ApplyParaStyleTemplate(value); break;
    case 5: editor.ApplyTextStyleTemplate(value, false); break;
    default: break;
    }
}

// After an operation failed half-way: what it changed is laid out and
// announced all the same, so that the document shows the items it holds. A
// second failure here gives way to the first.
void OpsEndAfterFailure(TRDTableEditor& editor)
{
    try {
        if (editor.Table.TableState & TRDTableItemInfo::tsNeedsLayout)
            editor.EndModify();
        editor.Table.RestartSpelling();
        editor.Changed();
    } catch (...) {
    }
}

}  // namespace

// ======== the editing bracket ========

bool TRDTableEditor::CanEditNow()
{
    TRDEditRDData* data = OpsEditingData(*Table.Rows);
    TCustomRichDocEdit* editor = data ? data->Editor() : nullptr;
    return editor && editor->CanChange(false);
}

void TRDTableEditor::BeginModify()
{
    TRDEditRDData* data = OpsEditingData(*Table.Rows);
    const int itemNo = data ? Table.GetMyItemNo() : -1;
    FModifyWidth = itemNo >= 0 ? data->BeginItemModify(itemNo) : 0;
}

void TRDTableEditor::EndModify()
{
    TRDEditRDData* data = OpsEditingData(*Table.Rows);
    if (!data || !(Table.TableState & TRDTableItemInfo::tsInDocument) || !data->Editor())
        return;
    const int itemNo = Table.GetMyItemNo();
    if (itemNo >= 0)
        data->EndItemModify(itemNo, FModifyWidth);
}

void TRDTableEditor::Changed()
{
    TRDEditRDData* data = OpsEditingData(*Table.Rows);
    if (data && (Table.TableState & TRDTableItemInfo::tsInDocument) && data->Editor())
        data->DoChange(true);
}

// ======== clearing the selected cells ========

bool TRDTableEditor::CanClearSelectedCells() const
{
    if (!(Table.Options & rdtoEditing))
        return false;
    if (!(Table.TableState & TRDTableItemInfo::tsCellsSelected) || !Table.InEditingDocument())
        return true;
    // The selection is read here; asking for it may mend a broken anchor.
    TRDTableItemInfo& self = Table;
    for (int r = 0; r < Table.RowCount(); ++r)
        for (int c = 0; c < Table.Rows->Row(r)->Count(); ++c) {
            TRDTableCellData* cell = Table.GetCell(r, c);
            if (cell && self.IsCellSelected(r, c) && !cell->CanDeleteContent())
                return false;
        }
    return true;
}

void TRDTableEditor::ClearSelectedCells()
{
    if (!(Table.TableState & TRDTableItemInfo::tsCellsSelected) || !CanEditNow())
        return;
    TRDIntegerList rows, cols;
    for (int r = 0; r < Table.RowCount(); ++r)
        for (int c = 0; c < Table.Rows->Row(r)->Count(); ++c)
            if (Table.GetCell(r, c) && Table.IsCellSelected(r, c) && AskCellEditing(r, c, true)) {
                rows.Add(r);
                cols.Add(c);
            }
    if (rows.Count() == 0)
        return;
    BeginModify();
    Table.BeginTableOperation();
    try {
        TRDUndoCellsClear* record = RecordCellsClear(*Table.Rows, -1, rows, cols);
        ClearCells(*Table.Rows, record, rows, cols);
        Table.MarkChanged();
    } catch (...) {
        Table.EndTableOperation();
        OpsEndAfterFailure(*this);
        throw;
    }
    Table.EndTableOperation();
    EndModify();
    Table.RestartSpelling();
    Changed();
}

// ======== edits applied to many cells ========

std::unique_ptr<TRDTableTemporalEditor> TRDTableEditor::CreateTemporalEditor()
{
    TRDEditRDData* data = OpsEditingData(*Table.Rows);
    TCustomRichDocEdit* mainEditor = data ? data->Editor() : nullptr;
    if (!mainEditor)
        return nullptr;
    auto editor = std::make_unique<TRDTableTemporalEditor>(mainEditor);
    editor->Options = mainEditor->Options;
    editor->EditorOptions = mainEditor->EditorOptions;
    editor->SetStyle(mainEditor->Style());
    editor->SetUndoLimit(mainEditor->UndoLimit() != 0 ? -1 : 0);
    return editor;
}

void TRDTableEditor::ApplyToCells(int kind, int value, bool selectedOnly)
{
    if (!(Table.Options & rdtoEditing) || kind < 0 || kind > 5)
        return;
    TRDEditRDData* data = OpsEditingData(*Table.Rows);
    if (!data || !data->Editor())
        return;
    if (selectedOnly) {
        if (!(Table.TableState & TRDTableItemInfo::tsCellsSelected) || !CanEditNow())
            return;
        BeginModify();
        Table.BeginTableOperation();
    }
    bool unchanged = false;
    try {
        std::unique_ptr<TRDTableTemporalEditor> editor = CreateTemporalEditor();
        TRDUndoMultiCellsModify* record =
            Table.UndoEnabled() ? AddMultiCellsUndoRecord(data, Table.GetMyItemNo()) : nullptr;
        TCustomRichDocEdit* mainEditor = data->Editor();
        if (kind == 2)
            editor->OnParaStyleConversion = mainEditor->OnParaStyleConversion;
        else if (kind == 3)
            editor->OnStyleConversion = mainEditor->OnStyleConversion;
        TRDEditRDData* hidden = editor->EditData();
        for (int r = 0; r < Table.RowCount(); ++r)
            for (int c = 0; c < Table.Rows->Row(r)->Count(); ++c) {
                TRDTableCellData* cell = Table.GetCell(r, c);
                if (!cell || (selectedOnly && !Table.IsCellSelected(r, c)) || !AskCellEditing(r, c, true))
                    continue;
                {
                    TOpsLentItems lent(*cell, *editor);
                    OpsPrepareHiddenEditor(*editor);
                    {
                        TRDStateBits noFormat(hidden->State, dsFormattingByOwner);
                        OpsApplyKind(*editor, kind, value);
                    }
                    hidden->UndoList->PopIfEmpty();
                    const int groups = hidden->UndoList->Count();
                    if (groups > 0 && record) {
                        record->CellRows.Add(r);
                        record->CellCols.Add(c);
                        record->GroupCounts.Add(groups);
                        for (auto& group : hidden->UndoList->Groups)
                            record->Nested->AddInfos(std::move(group));
                    }
                    hidden->UndoList->Groups.clear();
                    hidden->RedoList->Groups.clear();
                }
                // The cell is laid out anew also when nothing was recorded
                // (an editor that keeps no undo changes the cells all the same).
                Table.MarkChanged();
            }
        // A record that received nothing leaves no empty step behind: every
        // cell kept what it had (nothing changed, and no change is announced).
        unchanged = record && record->Nested->Count() == 0;
        if (unchanged)
            if (TRDUndoList* list = data->GetRecordingUndoList(); list && !list->Groups.empty()) {
                auto& records = list->Groups.back()->Records;
                if (!records.empty() && records.back().get() == record)
                    records.pop_back();
            }
        if (kind == 1 || kind == 3 || kind == 5)
            Table.RestartSpelling();
    } catch (...) {
        if (selectedOnly) {
            Table.EndTableOperation();
            OpsEndAfterFailure(*this);
        }
        throw;
    }
    if (selectedOnly) {
        if (Table.TableState & TRDTableItemInfo::tsNeedsLayout)
            EndModify();
        Table.EndTableOperation();
        if (!unchanged)
            Changed();
    }
}

// ======== the multi-cell record ========

TRDUndoMultiCellsModify* AddMultiCellsUndoRecord(TCustomRDData* data, int itemIndex)
{
    auto* editData = dynamic_cast<TRDEditRDData*>(data);
    TRDUndoList* list = editData ? editData->GetRecordingUndoList() : nullptr;
    if (!list || list->Groups.empty() || itemIndex < 0)
        return nullptr;
    auto record = std::make_unique<TRDUndoMultiCellsModify>();
    record->ItemIndex = itemIndex;
    record->Nested = std::make_unique<TRDUndoList>(data->GetAbsoluteRootData());
    return static_cast<TRDUndoMultiCellsModify*>(list->AddInfo(std::move(record)));
}

bool TRDUndoMultiCellsModify::NeedsFullFormatBefore(TRDEditRDData& data)
{
    if (ItemIndex < 0 || ItemIndex >= data.ItemCount())
        return true;
    SectionWidthBefore = data.SectionWidthOf(ItemIndex);
    return SectionWidthBefore >= data.DocumentWidth;
}

bool TRDUndoMultiCellsModify::NeedsFullFormatAfter(TRDEditRDData& data)
{
    if (ItemIndex < 0 || ItemIndex >= data.ItemCount())
        return true;
    const int width = data.SectionWidthOf(ItemIndex);
    return width != SectionWidthBefore && width > data.DocumentWidth;
}

void TRDUndoMultiCellsModify::Undo(TRDEditRDData& data)
{
    TRDTableItemInfo& table = TableUndoTable(data, ItemIndex);
    if (!Nested || CellRows.Count() != GroupCounts.Count() || CellCols.Count() != GroupCounts.Count())
        OpsUndoFail();
    TRDUndoMultiCellsModify* opposite = AddMultiCellsUndoRecord(&data, ItemIndex);
    if (opposite)
        opposite->ForRedo = !ForRedo;
    std::unique_ptr<TRDTableTemporalEditor> editor = TableEditor(table).CreateTemporalEditor();
    if (!editor)
        OpsUndoFail();
    TRDEditRDData* hidden = editor->EditData();
    table.MarkChanged();
    while (Nested->Count() > 0) {
        if (GroupCounts.Count() == 0)
            OpsUndoFail();
        const int count = GroupCounts[0];
        if (count <= 0 || count > Nested->Count())
            OpsUndoFail();
        TRDTableCellData& cell = TableUndoCell(table, CellRows[0], CellCols[0]);
        {
            TOpsLentItems lent(cell, *editor);
            OpsPrepareHiddenEditor(*editor);
            hidden->UndoList->Groups.clear();
            hidden->RedoList->Groups.clear();
            for (int k = 0; k < count; ++k) {
                hidden->UndoList->AddInfos(std::move(Nested->Groups.front()));
                Nested->Groups.erase(Nested->Groups.begin());
            }
            {
                TRDStateBits noFormat(hidden->State, dsFormattingByOwner);
                // Every group the cell made goes back, the last first.
                while (hidden->UndoList->Count() > 0)
                    hidden->UndoList->Undo(*hidden);
            }
            if (opposite) {
                hidden->RedoList->PopIfEmpty();
                // Undoing the redo groups the last first (as the opposite
                // will) redoes the cell's edits in the order they were made.
                const int made = hidden->RedoList->Count();
                if (made > 0) {
                    opposite->CellRows.Add(CellRows[0]);
                    opposite->CellCols.Add(CellCols[0]);
                    opposite->GroupCounts.Add(made);
                    for (auto& group : hidden->RedoList->Groups)
                        opposite->Nested->AddInfos(std::move(group));
                }
            }
            hidden->RedoList->Groups.clear();
        }
        CellRows.Delete(0);
        CellCols.Delete(0);
        GroupCounts.Delete(0);
    }
    table.MarkChanged();
}
