// The table's side of in-place cell editing: opening and closing the cell
// editor, moving the content in and out, its undo history, navigation.

#include "table-editing/RDTableInplace.h"
#include "table-editing/RDTableUndo.h"
#include "table-editing/RDTableEditor.h"
#include "tables/RDTable.h"

#include <QtGui/QResizeEvent>
#include <QtWidgets/QApplication>

#include <algorithm>
#include <exception>
#include <memory>
#include <vector>

#include "core/RDError.h"
#include "layout/CRDFData.h"
#include "StdControls.h"
#include "styles/RDStyle.h"
#include "viewer/RDMessageData.h"
#include "viewer/RDViewerGuard.h"

namespace {

// The tallest a cell editor gets; a taller cell scrolls inside it.
constexpr int EditorMaxHeight = 10000;

// Null when the rows belong to no editing document, as with a nested table whose outer cell is not
// open in an editor: its rows belong to the cell's data. OpenCellEditor, EditorChanged and
// FlushEditorUndo all stop on null.
TRDEditRDData* EditorOwningEditData(TRDTableItemInfo& table)
{
    return dynamic_cast<TRDEditRDData*>(table.Rows->OwningData);
}

// Whether the editor holding the table lets it change now (no beep).
bool EditorCanEditNow(TRDTableItemInfo& table)
{
    TRDEditRDData* data = EditorOwningEditData(table);
    if (!data)
        return false;
    // A table may lie in a cell editor inside further cell editors, so the read-only flag and the
    // handler are those of the outermost control.
    TCustomRichDocEdit* editor = data->Editor()->OutermostEditor();
    if (editor->ReadOnly() || editor->Style() == nullptr)
        return false;
    bool allowed = true;
    // Without a handler the change is allowed; a handler refuses by setting the flag to false.
    if (editor->OnChanging)
        editor->OnChanging(editor, allowed);
    return allowed;
}

// Sends the control a resize now, also while it is hidden (its document is
// formatted for the new size at once).
void EditorResizeNow(QWidget& widget, const QRect& bounds)
{
    // Read before setGeometry replaces it, since both the comparison and the event need the old
    // size.
    const QSize old = widget.size();
    widget.setGeometry(bounds);
    // Qt sends a visible widget its resize event itself and puts it off for a hidden one until it
    // is shown. Sending it here just in the hidden case avoids handling a visible resize twice.
    if (!widget.isVisible() && old != bounds.size()) {
        QResizeEvent event(bounds.size(), old);
        QApplication::sendEvent(&widget, &event);
    }
}

}  // namespace

// ======== the cell while it is edited ========

TRDTableEditor& TableEditor(TRDTableItemInfo& table)
{
    if (!table.EditState) {
        // Only the tables of a control that edits them are edited (a table
        // in no document yet may be prepared for it).
        if (table.Rows->OwningData)
            table.RequireTableEditing();
        table.EditState = std::make_unique<TRDTableEditor>(table);
    }
    // The unchecked cast relies on EditState holding a TRDTableEditor, as made just above. Storing
    // another type there would break this function and FindTableEditor alike.
    return static_cast<TRDTableEditor&>(*table.EditState);
}

TRDTableEditor* FindTableEditor(const TRDTableItemInfo& table)
{
    // Null for a table that has had no editing state made. Queries and clean-up use this one, so
    // that asking creates nothing.
    return static_cast<TRDTableEditor*>(table.EditState.get());
}

// While a cell is edited its items lie in the editor's document, which is returned here; null
// means that the cell holds its own content. A closing editor counts as absent, because its items
// are on their way back.
TCustomRDData* TRDTableEditor::CellEditorData(const TRDTableCellData& cell) const
{
    TRDTableInplaceEdit* editor = CellEditor;
    return editor && !editor->Closing && editor->Cell == &cell ? editor->EditData() : nullptr;
}

QWidget* TRDTableEditor::CellEditorWidget(const TRDTableCellData& cell) const
{
    TRDTableInplaceEdit* editor = CellEditor;
    return editor && !editor->Closing && editor->Cell == &cell ? editor : nullptr;
}

// Tells whether the open editor of this cell shows less than its whole content, as set by
// SetEditorBounds and OpenCellEditor.
bool TRDTableEditor::CellEditorCut(const TRDTableCellData& cell) const
{
    const TRDTableInplaceEdit* editor = CellEditor;
    return editor && !editor->Closing && editor->Cell == &cell && editor->ContentDoesNotFit;
}

// ======== the record of a cell editor's groups ========

void TRDUndoCellModify::Undo(TRDEditRDData& data)
{
    TRDTableItemInfo& table = TableUndoTable(data, ItemIndex);
    // A record serves once: the loop below empties Nested, so running the same record again would
    // end here.
    if (!Nested || Nested->Count() == 0)
        throw ERichDocError("Undo buffer is empty");
    TRDTableEditor& tableEditor = TableEditor(table);
    int row = -1, col = -1;
    tableEditor.GetEditedCell(row, col);
    // The groups belong to one cell, so that cell must be the open one. It is opened without
    // asking, and EditCellEx first opens the editors of the tables around it.
    if (row != Row || col != Col)
        tableEditor.EditCellEx(Row, Col, true);
    // Asked again because EditCellEx can return without an open editor. Without this check the
    // history would go to a wrong cell or through a null pointer.
    TRDTableInplaceEdit* editor = tableEditor.GetEditedCell(row, col);
    if (!editor || row != Row || col != Col)
        throw ERichDocError("The cell cannot be edited");
    TRDEditRDData* editorData = editor->EditData();
    TRDUndoList& target = ForRedo ? static_cast<TRDUndoList&>(*editorData->RedoList) : *editorData->UndoList;
    while (!Nested->Groups.empty()) {
        // Groups move one at a time from the front, which keeps their order and hands over
        // ownership. The emptied slot is erased before AddInfos, so a failure there leaves no null
        // group in Nested.
        std::unique_ptr<TRDUndoInfos> group = std::move(Nested->Groups.front());
        Nested->Groups.erase(Nested->Groups.begin());
        target.AddInfos(std::move(group));
    }
    int item = CaretItem, offset = CaretOffset;
    if (editorData->ItemCount() > 0) {
        editorData->ClampItemNo(item);
        // The caret was noted when the history was flushed, and the text may be shorter now. With
        // a noted offset of 12 in an item that ends at 9, the caret goes to 9.
        offset = std::clamp(offset, editorData->StartOffsetOf(item), editorData->EndOffsetOf(item));
        editorData->SetSelectionBounds(item, offset, item, offset);
    }
    // Nothing is typed in the editor until it performed the posted step.
    editor->UndoPending = true;
    editor->PendingIsRedo = ForRedo;
    editor->SetReadOnlyFlag(true);
    // The step itself runs later. If the editor closes first, EditorClosing carries it out through
    // PerformPendingUndo, so the flags are set before it is posted.
    editor->PostUndo(ForRedo);
}

// ======== opening and closing ========

bool TRDTableEditor::AskCellEditing(int row, int col, bool automatic)
{
    bool allowEdit = true;
    if (OnCellEditing)
        OnCellEditing(&Table, row, col, automatic, allowEdit);
    // Editing is allowed unless a handler clears the flag.
    return allowEdit;
}

TRDTableInplaceEdit* TRDTableEditor::GetEditedCell(int& row, int& col) const
{
    // An editor that is closing is reported as none, so callers do not start work on content that
    // is leaving it.
    if (CellEditor && !CellEditor->Closing) {
        row = CellEditor->Row;
        col = CellEditor->Col;
        return CellEditor;
    }
    row = col = -1;
    return nullptr;
}

// Asks for permission, closes the previous cell editor, selects the table in its document, then
// builds, attaches and places the new editor before the items move into it and are formatted. A
// negative itemNo is looked up. Once the editor exists, a failure leads to DropEditorAfterFailure,
// which returns the items to the cell. Callers must not assume an editor afterwards: a missing
// document or a refusal returns quietly.
void TRDTableEditor::OpenCellEditor(int itemNo, int row, int col, bool noAsk, bool byMouse, bool caretAtEnd,
                                    bool caretAtStart, bool enableJumps)
{
    TRDEditRDData* owner = EditorOwningEditData(Table);
    if (!(Table.TableState & TRDTableItemInfo::tsInDocument) || !owner)
        return;
    TRDTableCellData* cell = Table.GetCell(row, col);
    // The callers in this layer resolve positions covered by a merged cell before they come here,
    // so a position without a cell is treated as an error and not skipped.
    if (!cell)
        throw ERichDocError("Invalid row or column index");
    if (!noAsk && !AskCellEditing(row, col, false))
        return;
    auto* root = dynamic_cast<TCustomRDFormattedData*>(owner->GetAbsoluteRootData());
    TRDTableInplaceEdit* editor = nullptr;
    bool itemsMoved = false;
    try {
        if (itemNo < 0)
            itemNo = Table.GetMyItemNo();
        // One table has one cell editor at most. The old one gives back its content and history
        // first; if that throws, editor is still null and the handler below has nothing to drop.
        CloseCellEditor(true);
        Table.ClearCellSelection();
        owner->SetChosenItem(nullptr);
        if (TCustomRDItemInfo* capturing = owner->GetCapturingItem())
            owner->ReleaseItemCapture(capturing);
        // Offset 1 is the place behind the table item and 0 the place before it, as in
        // MoveOutOfCell.
        owner->StoreSelection(itemNo, 1, itemNo, 1);
        owner->AfterMouseSelection(false);

        TCustomRichDocEdit* mainEditor = owner->Editor();
        if (mainEditor->ReadOnly())
            enableJumps = true;
        // Kept as the starting value that EditorChanged compares with to decide between a partial
        // and a full reformat.
        FEditorSectionWidth = owner->SectionWidthOf(itemNo);

        editor = new TRDTableInplaceEdit(nullptr);
        // Set at once, because the catch block recognises the editor by this pointer and frees it
        // even before it has a parent.
        CellEditor = editor;
        editor->Options = owner->GetOptions();
        editor->OnContentChange = [this] { EditorChanged(); };
        editor->OnCaretGetOut = [editor](TCustomRichDocEdit*, TCustomRichDocEdit::TRDCaretGetOutDirection direction) {
            // Posted and not carried out here, since the move closes this editor while it is still
            // in its own handler.
            editor->PostMove(static_cast<int>(direction));
        };
        editor->SetBiDiMode(mainEditor->BiDiMode());
        editor->Cursor = mainEditor->Cursor;
        editor->Delimiters = mainEditor->Delimiters;
        editor->RDFTextStylesReadMode = mainEditor->RDFTextStylesReadMode;
        editor->RDFParaStylesReadMode = mainEditor->RDFParaStylesReadMode;
        editor->LiveSpellingMode = TRDLiveSpellingMode::rdlspManualStart;
        // Presses and releases reach the main control's handlers as its own
        // posted events.
        editor->OnRDMouseDown = [editor](TCustomRichDoc*, Qt::MouseButton button, Qt::KeyboardModifiers shift,
                                         int, int x, int y) {
            if (TCustomRichDocEdit* main = editor->MainEditor()) {
                // The point goes through global coordinates into those of the main viewport. If
                // the cell editor's viewport lies at (40, 100) there, a press at (5, 7) is
                // reported as (45, 107).
                const QPoint p = main->viewport()->mapFromGlobal(editor->viewport()->mapToGlobal(QPoint(x, y)));
                main->PostMessageData(std::make_unique<TRDMouseUpDownMessageData>(
                    3, p.x(), p.y(), editor->Table ? editor->Table->GetMyItemNo() : -1, shift, button));
            }
        };
        editor->OnRDMouseUp = [editor](TCustomRichDoc*, Qt::MouseButton button, Qt::KeyboardModifiers shift, int,
                                       int x, int y) {
            if (TCustomRichDocEdit* main = editor->MainEditor()) {
                const QPoint p = main->viewport()->mapFromGlobal(editor->viewport()->mapToGlobal(QPoint(x, y)));
                main->PostMessageData(std::make_unique<TRDMouseUpDownMessageData>(
                    2, p.x(), p.y(), editor->Table ? editor->Table->GetMyItemNo() : -1, shift, button));
            }
        };
        editor->OnChanging = [editor](TCustomRichDocEdit*, bool& allowed) {
            TCustomRichDocEdit* main = editor->MainEditor();
            // A read-only main editor refuses before its handler is asked. If the main editor is a
            // cell editor itself, its handler is this same one, so the question climbs to the
            // outermost control.
            if (main && main->ReadOnly())
                allowed = false;
            if (allowed && main && main->OnChanging)
                main->OnChanging(main, allowed);
        };
        editor->EditorOptions = mainEditor->EditorOptions | rdoWantTabs;
        editor->CustomCaretInterval = mainEditor->CustomCaretInterval;
        // The main editor's number is not passed on: a limit of 50 gives -1 here, and 0 stays 0.
        // So the cell records no history exactly when the main editor records none.
        editor->SetUndoLimit(mainEditor->UndoLimit() != 0 ? -1 : 0);
        editor->SetReadOnlyFlag(mainEditor->ReadOnly());
        editor->OnChange = [editor](QObject*) {
            // Set before OnContentChange runs, because EditorChanged returns at once when it finds
            // no such mark.
            editor->ContentChanged = true;
            // A new edit in the cell makes the redo history of the documents
            // around it stale too: their records would replay old steps into
            // the changed cell.
            if (editor->ChangeClearsRedo())
                for (TCustomRichDocEdit* outer = editor->MainEditor(); outer;) {
                    outer->EditData()->RedoList->Clear();
                    // Climbs one level at a time: a main editor that is a cell editor leads on to
                    // its own main editor, and the cast gives null at the outermost control, which
                    // ends the loop.
                    auto* inplace = dynamic_cast<TRDTableInplaceEdit*>(outer);
                    outer = inplace ? inplace->MainEditor() : nullptr;
                }
            if (editor->OnContentChange)
                editor->OnContentChange();
        };
        editor->SetColor(Table.GetCellColor(*cell));
        editor->Transparent = Table.IsCellTransparent(*cell);
        // The viewport becomes the parent, so the bounds set below count in its coordinates. Qt
        // hides a widget when its parent changes, hence the show() further down.
        editor->setParent(mainEditor->viewport());

        // The offset of the content while the cell is still whole: once the
        // editor stands for the cell, its empty document would be measured.
        const int contentOffset = cell->GetContentVOffset();
        editor->AttachTo(owner);
        editor->SetCell(row, col, Table.GetCellVPadding(), Table.GetCellHPadding(), &Table);
        Table.UpdateClientPosition();
        int clientLeft = Table.ClientLeft, clientTop = Table.ClientTop;
        owner->GetItemClientCoords(itemNo, clientLeft, clientTop);
        Table.ClientLeft = clientLeft;
        Table.ClientTop = clientTop;
        // The editor covers the content and not the space above it. With a client top of 200, a
        // cell top of 30, an offset of 10 and a height of 50, it starts at 240 and is 40 high.
        SetEditorBounds(clientLeft + cell->Left, clientTop + cell->Top + contentOffset, cell->Width,
                        cell->Height - contentOffset);

        TRDEditRDData* editorData = editor->EditData();
        // Raised before the move, so that a move that fails halfway still has its items returned
        // to the cell.
        itemsMoved = true;
        editorData->MoveItemsFrom(cell);
        // The cell is empty now, and its old layout would describe items it no longer holds.
        cell->ClearFormatting();
        editor->FormatDocument();
        if (editor->ClientHeight() < editorData->DocumentHeight)
            editor->ContentDoesNotFit = true;
        editor->AllowScroll = editor->ContentDoesNotFit;
        if (byMouse)
            editor->LastClickTime = mainEditor->LastPressTime;
        // The editor's links follow those before its cell from the start, not
        // only once the document holding the table numbers its links again:
        // that numbering runs now into a scratch list (the table gives the
        // editor its first number on the way).
        {
            int firstNo = 0;
            std::vector<std::unique_ptr<TRDJumpInfo>> scratch;
            // The list is thrown away at the end of the block; what remains is the first number,
            // which NumberCellEditorJumps stored in the editor's data.
            owner->BuildJumpList(firstNo, &scratch);
        }
        if (enableJumps)
            editorData->EnableJumps(true);
        else
            editorData->DisableJumps();
        editor->show();

        owner->ChooseSubData(cell, &Table);
        Table.ChosenRow = row;
        Table.ChosenCol = col;
        // The content width from which EditorChanged later tells whether an edit changed it.
        FEditorContentWidth = editorData->WidthFromItemToEnd(0, nullptr, editorData->GetCanvas());

        if (editorData->ItemCount() > 0) {
            // With neither flag set the selection stays as it is. If both were set, the start
            // would win, since it is applied last.
            if (caretAtEnd) {
                const int last = editorData->ItemCount() - 1;
                const int end = editorData->EndOffsetOf(last);
                editorData->SetSelectionBounds(last, end, last, end);
            }
            if (caretAtStart) {
                const int start = editorData->StartOffsetOf(0);
                editorData->SetSelectionBounds(0, start, 0, start);
            }
            if (caretAtEnd || caretAtStart) {
                editorData->UpdateCaret(false, false, false);
                editor->DoCurTextStyleChanged();
                editor->DoCurParaStyleChanged();
            }
        }
        if (root) {
            const TRDStateBits focusing(root->State, dsFocusingCellEditor);
            if (mainEditor->isVisible())
                editor->setFocus(Qt::OtherFocusReason);
        }
        editorData->StartCustomCaretTimer();
    } catch (...) {
        if (root)
            root->State &= ~dsFocusingCellEditor;
        // If the editor was closed in the meantime, CellEditor no longer points to it and its
        // content is already back, so it must not be dropped a second time.
        if (editor && CellEditor == editor)
            DropEditorAfterFailure(editor, itemsMoved);
        throw;
    }
}

// The short way out after a failed opening: unlike CloseCellEditor it flushes no history, formats
// nothing and does not call OnCellEndEdit, because the cell was not properly edited.
void TRDTableEditor::DropEditorAfterFailure(TRDTableInplaceEdit* editor, bool itemsMoved)
{
    // Marked first, so that whatever the steps below set off finds no editor to use and no closing
    // to announce.
    editor->Closing = true;
    editor->ClosingAnnounced = true;
    CellEditor = nullptr;
    // Whatever went into the editor goes back into its cell: no item is
    // lost or owned twice.
    if (itemsMoved && editor->Cell) {
        // A second failure is swallowed here so that the first one, rethrown by OpenCellEditor, is
        // what the caller sees.
        try {
            editor->Cell->MoveItemsFrom(editor->EditData());
        } catch (...) {
        }
    }
    if (auto* owner = dynamic_cast<TCustomRDFormattedData*>(Table.Rows->OwningData)) {
        // Depending on how far the opening came, the document may have chosen either the editor's
        // data or the cell, so both are tested.
        if (owner->GetChosenSubData() == editor->EditData() || owner->GetChosenSubData() == editor->Cell)
            owner->ReplaceChosenSubData(nullptr);
    }
    Table.ChosenRow = Table.ChosenCol = -1;
    // Freed on a later turn of the event loop, the editor may outlive the table, so its pointers
    // are cleared now.
    editor->Cell = nullptr;
    editor->Table = nullptr;
    editor->OwningData = nullptr;
    editor->hide();
    editor->deleteLater();
}

// Detaches and frees the editor in every case that gets past the checks, even when a step fails:
// the first exception is held and rethrown at the end. With normal false there is no unchoosing,
// no focus change and no objection to a running mouse selection. Calling it without an editor, or
// while one is closing, does nothing.
void TRDTableEditor::CloseCellEditor(bool normal)
{
    TRDTableInplaceEdit* editor = CellEditor;
    if (!editor || editor->Closing)
        return;
    // A running mouse selection keeps the editor, unless the content must
    // go back now (the clearing mode, the document being cleared).
    auto* owningData = Table.Rows->OwningData;
    const bool mustClose = !normal || (owningData && (owningData->State & rdstClearing));
    if (editor->MouseSelecting && !mustClose)
        throw ERDTableInplaceError("Cannot destroy cell inplace editor at this time");
    editor->MouseSelecting = false;
    editor->MarkClosedByTable();
    TCustomRichDocEdit* main = editor->MainEditor();
    // Focus is asked before hide(), since Qt takes the focus from a widget that is hidden. The
    // main editor is also fetched early, before the editor's links to the table are cleared.
    const bool hadFocus = normal && editor->HasFocusWithin();
    std::exception_ptr failure;
    if (normal) {
        if (auto* owner = dynamic_cast<TCustomRDFormattedData*>(Table.Rows->OwningData)) {
            try {
                owner->UnchooseSubData(editor->Cell);
            } catch (...) {
                failure = std::current_exception();
            }
        }
    }
    try {
        // EditorClosing sets this mark. If unchoosing the cell already led there, the content and
        // history are not handed back a second time.
        if (!editor->ClosingAnnounced)
            EditorClosing(editor, !normal);
    } catch (...) {
        if (!failure)
            failure = std::current_exception();
    }
    CellEditor = nullptr;
    // Nothing of the table is reached from the editor any more: it may
    // outlive the table until it is freed.
    editor->Cell = nullptr;
    editor->Table = nullptr;
    editor->OwningData = nullptr;
    // The editor may be running one of its own handlers now: it goes on a
    // later turn of the event loop (its posted messages go with it).
    if (hadFocus && main && main->isVisible())
        main->setFocus(Qt::OtherFocusReason);
    editor->hide();
    editor->deleteLater();
    if (failure)
        std::rethrow_exception(failure);
}

void TRDTableEditor::EditorClosing(TRDTableInplaceEdit* editor, bool clearing)
{
    // The step a press of Undo or Redo asked of the editor is done before its
    // history goes back into the document's lists: otherwise the press would
    // be taken back, and Undo and closing in turn would never get anywhere.
    std::exception_ptr failure;
    if (!clearing) {
        try {
            editor->PerformPendingUndo();
        } catch (...) {
            failure = std::current_exception();
        }
    }
    editor->UndoPending = false;
    // Raised after the pending step, because EditorChanged ignores a closing editor and the change
    // made by that step would not reach the layout.
    editor->Closing = true;
    editor->ClosingAnnounced = true;
    // An editor open inside this one (a nested table's cell) goes first.
    TRDEditRDData* inside = editor->EditData();
    for (int i = 0; i < inside->ItemCount(); ++i)
        if (auto* nested = dynamic_cast<TRDTableItemInfo*>(inside->ItemAt(i)))
            if (TRDTableEditor* nestedEditor = FindTableEditor(*nested); nestedEditor && nestedEditor->CellEditor) {
                // Without this a selection still running in the nested editor would make its
                // closing throw. The inner editor goes first so that its history lands in this
                // editor's lists before those are flushed outward below.
                nestedEditor->CellEditor->MouseSelecting = false;
                nestedEditor->CloseCellEditor(!clearing);
            }
    editor->DestroyInplaceEditor();
    auto* owner = dynamic_cast<TCustomRDFormattedData*>(Table.Rows->OwningData);
    // Quiet closing skips formatting, caret and repainting, as the document is being cleared or
    // has no working control to show them.
    const bool quiet = clearing || !owner || (owner->State & rdstClearing) || !owner->GetHost()
                       || !editor->MainEditor() || editor->MainEditor()->Destroying();
    // Copied now, since handlers run below and OnCellEndEdit needs the position at the very end.
    const int row = editor->Row, col = editor->Col;
    TRDTableCellData* cell = editor->Cell;
    TRDEditRDData* editorData = editor->EditData();
    try {
        // Done while the editor still holds its items, because the record takes its caret position
        // from there.
        FlushEditorUndo(true);
    } catch (...) {
        if (!failure)
            failure = std::current_exception();
    }
    // Saved before the items leave, as an empty document has no selection to read. It is set again
    // on the cell below.
    SaveEditorSelection(*editorData, FClosingSelection);
    // The content goes back whatever happened before.
    if (cell)
        cell->MoveItemsFrom(editorData);
    if (CellEditor == editor)
        CellEditor = nullptr;
    if (!quiet && cell) {
        try {
            Table.UpdateClientPosition();
            // The cell's layout was dropped when the editor opened and has to be rebuilt for the
            // returned items.
            cell->FormatAll(false);
            RestoreEditorSelection(*cell, FClosingSelection);
            owner->InvalidateControl();
            if (TCustomRichDocEdit* main = editor->MainEditor()) {
                main->OutermostEditor()->DoCaretMove();
                // In a read-only control the cell editor had its links enabled from the start; the
                // returned items need the same in the document.
                if (main->ReadOnly())
                    if (auto* rootData = dynamic_cast<TRDEditRDData*>(owner->GetAbsoluteRootData()))
                        rootData->EnableJumps(true);
            }
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
        }
    }
    // Called after failures as well, so a listener can pair it with the opening. The last argument
    // tells that nothing was laid out or drawn.
    if (OnCellEndEdit)
        OnCellEndEdit(&Table, row, col, quiet);
    if (failure)
        std::rethrow_exception(failure);
}

// For callers about to remove the cell or table: it ends a mouse selection, closes without the
// normal steps and lets no exception from the closing out, so the removal can go on.
void TRDTableEditor::CloseEditorForRemoval()
{
    TRDTableInplaceEdit* editor = CellEditor;
    if (!editor)
        return;
    editor->MouseSelecting = false;
    // The document holding the table forgets the cell as its chosen one.
    if (auto* owner = dynamic_cast<TCustomRDFormattedData*>(Table.Rows->OwningData); owner && !editor->Closing) {
        TCustomRDData* chosen = owner->GetChosenSubData();
        // The chosen data is cleared here because closing with normal false skips UnchooseSubData,
        // and the document would keep a pointer to a cell that is going away.
        if (chosen && (chosen == editor->EditData() || chosen == editor->Cell))
            owner->ReplaceChosenSubData(nullptr);
    }
    try {
        CloseCellEditor(false);
    } catch (...) {
        // The content is back in its cell; nothing more can be done here.
    }
}

void TRDTableEditor::CellLookChanged(TRDTableCellData* cell)
{
    TRDTableInplaceEdit* editor = CellEditor;
    // A null cell means that the change may concern whichever cell is open; otherwise a change to
    // another cell is ignored.
    if (!editor || editor->Closing || !editor->Cell || (cell && editor->Cell != cell))
        return;
    const TColor color = Table.GetCellColor(*editor->Cell);
    // While the editor shows its selected look, the new colour is stored and not shown, so that
    // the look is not overwritten.
    if (editor->ShowsSelectedLook())
        editor->SavedColor = color;
    else
        editor->SetColor(color);
    editor->Transparent = Table.IsCellTransparent(*editor->Cell);
    editor->viewport()->update();
}

// ======== the editor's size and place ========

void TRDTableEditor::SetEditorBounds(int left, int top, int width, int height)
{
    TRDTableInplaceEdit* editor = CellEditor;
    if (!editor)
        return;
    // A cell 12000 high gets an editor of 10000 that scrolls. The test must come before the height
    // is limited, or the cut would not be noticed.
    editor->HeightCut = height > EditorMaxHeight;
    editor->ContentDoesNotFit = editor->HeightCut;
    height = std::max(0, std::min(height, EditorMaxHeight));
    SetControlTag(editor, top);
    EditorResizeNow(*editor, QRect(left, ControlTopFromTag(editor), std::max(width, 0), height));
    TRDEditRDData* editorData = editor->EditData();
    // Margins follow a changed cell padding, and the text is formatted again for them. The mark is
    // cleared at the end, so that the next placing does not repeat this.
    if (Table.TableState & TRDTableItemInfo::tsPaddingChanged) {
        editor->LeftMargin = editor->RightMargin = Table.GetCellHPadding();
        editor->TopMargin = editor->BottomMargin = Table.GetCellVPadding();
        if (editorData->ItemCount() > 0)
            editorData->DoFormat(true, true, false, false, false, editorData->GetCanvas(), 0, false);
    }
    // Checked after resizing and formatting, when the document height is current. A height of 0 is
    // left out of the comparison.
    if (editorData->DocumentHeight > 0 && editorData->DocumentHeight > height)
        editor->ContentDoesNotFit = true;
    editor->AllowScroll = editor->ContentDoesNotFit;
    Table.TableState &= ~TRDTableItemInfo::tsPaddingChanged;
}

void TRDTableEditor::PlaceCellEditor(int left, int top)
{
    if (TRDTableInplaceEdit* editor = CellEditor; editor && !editor->Closing && editor->Cell) {
        TRDTableCellData* cell = editor->Cell;
        const int offset = cell->GetContentVOffset();
        const QRect before = editor->geometry();
        SetEditorBounds(left + cell->Left, top + cell->Top + offset, cell->Width, cell->Height - offset);
        // A mere move, as when the document scrolls, needs no formatting; a new size does, because
        // lines may break differently.
        if (editor->geometry().size() != before.size() && editor->EditData()->ItemCount() > 0)
            editor->EditData()->ReformatKeepingCaret(true, true, true, 0, false);
    }
}

void TRDTableEditor::EditorChanged()
{
    TRDTableInplaceEdit* editor = CellEditor;
    // The reformat below places the editor and can change it again, so FEditorResizing stops a
    // nested run. The change mark is asked for last, so it is not used up when an earlier test
    // already returns.
    if (FEditorResizing || !editor || editor->Closing || !editor->TakeContentChanged())
        return;
    TRDEditRDData* owner = EditorOwningEditData(Table);
    if (!owner)
        return;
    Table.Layout.Width = 0;
    FEditorResizing = true;
    // Runs on an exception too, or later edits would be ignored for good. It also discards a mark
    // raised by the reformat itself, provided the same editor is still open.
    struct TResizingEnd {
        TRDTableEditor& TableEditor;
        TRDTableInplaceEdit* Editor;
        ~TResizingEnd()
        {
            if (TableEditor.CellEditor == Editor)
                Editor->TakeContentChanged();
            TableEditor.FEditorResizing = false;
        }
    } resizingEnd{*this, editor};
    const QRect before = editor->geometry();
    const int itemNo = Table.GetMyItemNo();
    TRDEditRDData* editorData = editor->EditData();
    const int width = editorData->WidthFromItemToEnd(0, nullptr, editorData->GetCanvas());
    bool full = false;
    if (width != FEditorContentWidth) {
        FEditorContentWidth = width;
        const int section = owner->SectionWidthOf(itemNo);
        // A full reformat is needed when the section width changed and either width reached past
        // the document. With a document width of 800, going from 500 to 600 stays partial, while
        // going from 500 to 900, or back from 900 to 700, is full.
        full = !(section == FEditorSectionWidth
                 || (section <= owner->DocumentWidth && FEditorSectionWidth < owner->DocumentWidth));
        FEditorSectionWidth = section;
    }
    owner->ReformatKeepingCaret(full, true, true, itemNo, false);
    // The reformat may have closed or replaced the editor, so the pointer is compared before it is
    // used.
    if (CellEditor == editor && editor->geometry() != before)
        owner->RefreshControl();
    if (TCustomRichDocEdit* main = owner->Editor())
        main->Change(false);
}

// ======== the editor's history ========

void TRDTableEditor::FlushEditorUndo(bool closing)
{
    TRDTableInplaceEdit* editor = CellEditor;
    TRDEditRDData* owner = EditorOwningEditData(Table);
    if (!editor || !owner)
        return;
    TRDEditRDData* editorData = editor->EditData();
    // Opening a group below may change the recording state; the guard puts the old one back on
    // each way out, also after an exception.
    const uint8_t recording = owner->RecordingState;
    struct TRecordingBack {
        TRDEditRDData* Data;
        uint8_t State;
        ~TRecordingBack() { Data->RecordingState = State; }
    } recordingBack{owner, recording};
    int caretItem = editorData->GetCaretItemNo();
    int caretOffset = editorData->GetCaretOffset();
    // Without a caret the record points to the start of the content, so it does not carry a
    // negative item number.
    if (caretItem < 0) {
        caretItem = 0;
        caretOffset = 0;
    }
    const int itemNo = Table.GetMyItemNo();
    TCustomRDData* listData = editorData->GetAbsoluteRootData();
    // Undo goes first and redo second, each as one record in the matching list of the document.
    // TRDUndoCellModify::Undo later reopens the cell and moves the groups back.
    for (int pass = 0; pass < 2; ++pass) {
        const bool forRedo = pass == 1;
        TRDUndoList* editorList = forRedo ? static_cast<TRDUndoList*>(editorData->RedoList.get())
                                          : editorData->UndoList.get();
        TRDUndoList& mainList = forRedo ? static_cast<TRDUndoList&>(*owner->RedoList) : *owner->UndoList;
        if (!editorList || editorList->Count() == 0) {
            // With nothing to hand over, an empty group left on top of the document's list is
            // removed, so that no undo step does nothing.
            mainList.PopIfEmpty();
            continue;
        }
        const bool begun = forRedo ? owner->BeginRedoGroup(rdutModifyItem, QString())
                                   : owner->BeginUndoGroup(rdutModifyItem, false);
        if (!begun) {
            // The document takes no group now, so the editor's history is dropped; kept, it would
            // no longer match the document's.
            editorList->Clear();
            continue;
        }
        // Read before the list is moved away, as the replacement must keep the same limit.
        const int limit = editorList->MaxGroupCount;
        auto record = std::make_unique<TRDUndoCellModify>();
        record->Row = editor->Row;
        record->Col = editor->Col;
        record->CaretItem = caretItem;
        record->CaretOffset = caretOffset;
        record->ItemIndex = itemNo;
        record->ForRedo = forRedo;
        // The editor's whole list goes into the record; the editor gets a
        // new empty one.
        if (forRedo) {
            record->Nested = std::move(editorData->RedoList);
            editorData->RedoList = std::make_unique<TRDRedoList>(listData);
            editorData->RedoList->MaxGroupCount = limit;
        } else {
            record->Nested = std::move(editorData->UndoList);
            editorData->UndoList = std::make_unique<TRDUndoList>(listData);
            editorData->UndoList->MaxGroupCount = limit;
        }
        mainList.AddInfo(std::move(record));
    }
    (void)closing;
}

void TRDTableEditor::FlushSubEditorUndo()
{
    // The editor stays open and goes on with empty lists, so the document's own history is
    // complete at this moment.
    if (CellEditor && !CellEditor->Closing)
        FlushEditorUndo(false);
}

// ======== suspending around drags and operations ========

void TRDTableEditor::SaveEditorSelection(TCustomRDFormattedData& data, TRDSavedEditorSelection& saved)
{
    data.GetSelectionBounds(saved.StartItem, saved.StartOffset, saved.EndItem, saved.EndOffset, false);
}

void TRDTableEditor::RestoreEditorSelection(TCustomRDFormattedData& data, const TRDSavedEditorSelection& saved)
{
    // Negative item numbers mean that there was no selection to restore.
    if (data.ItemCount() == 0 || saved.StartItem < 0 || saved.EndItem < 0)
        return;
    int startItem = saved.StartItem, endItem = saved.EndItem;
    data.ClampItemNo(startItem);
    data.ClampItemNo(endItem);
    // The content may have changed since, so each end is limited to its item: offset 8 in an item
    // that now ends at 5 becomes 5.
    const int startOffset = std::clamp(saved.StartOffset, data.StartOffsetOf(startItem), data.EndOffsetOf(startItem));
    const int endOffset = std::clamp(saved.EndOffset, data.StartOffsetOf(endItem), data.EndOffsetOf(endItem));
    data.SetSelectionBounds(startItem, startOffset, endItem, endOffset);
    // A cell's own data casts to null and has no caret to update; the editor's document does.
    if (auto* edit = dynamic_cast<TRDEditRDData*>(&data))
        edit->UpdateCaret(false, false, false);
}

// Closes the editor for the length of an operation and remembers cell and selection;
// ResumeCellEditor opens it again. A running mouse selection makes it throw before anything is
// saved.
void TRDTableEditor::SuspendCellEditor()
{
    TRDTableInplaceEdit* editor = CellEditor;
    if (!editor || editor->Closing)
        return;
    if (editor->MouseSelecting)
        throw ERDTableInplaceError("Cannot destroy cell inplace editor at this time");
    // Must come before the closing, which moves the items out of this document.
    SaveEditorSelection(*editor->EditData(), FSavedEditorState);
    FSavedEditorState.Row = editor->Row;
    FSavedEditorState.Col = editor->Col;
    FSavedEditorState.Saved = true;
    CloseCellEditor(true);
}

void TRDTableEditor::ResumeCellEditor()
{
    if (!FSavedEditorState.Saved)
        return;
    // Copied and marked as used before the opening, so that a failing or nested call does not
    // resume the same state again.
    const TRDSavedEditorSelection saved = FSavedEditorState;
    FSavedEditorState.Saved = false;
    if (Table.RowCount() == 0 || Table.ColCount() == 0)
        return;
    int mainRow = -1, mainCol = -1;
    // The operation may have removed rows or merged cells. A saved row 4 in a table that now has 3
    // rows becomes row 2, and a covered position leads to its main cell.
    if (!Table.Rows->GetMainCell(std::min(saved.Row, Table.RowCount() - 1),
                                 std::min(saved.Col, Table.ColCount() - 1), mainCol, mainRow))
        return;
    // Not asked again: the editor was open before.
    OpenCellEditor(-1, mainRow, mainCol, true, false, false, true, false);
    if (TRDTableInplaceEdit* editor = CellEditor; editor && !editor->Closing) {
        RestoreEditorSelection(*editor->EditData(), saved);
        editor->viewport()->update();
    }
}

// ======== editing a cell, also of a nested table ========

void TRDTableEditor::EditCellEx(int row, int col, bool noAsk)
{
    if (!(Table.TableState & TRDTableItemInfo::tsInDocument))
        return;
    TCustomRDData* owner = Table.Rows->OwningData;
    TRDTableCellData* cell = Table.GetCell(row, col);
    // Outside an editor nothing can be opened, so the cell is just chosen in its document.
    if (!(Table.TableState & TRDTableItemInfo::tsInEditor)) {
        if (auto* formatted = dynamic_cast<TCustomRDFormattedData*>(owner); formatted && cell)
            formatted->ChooseSubData(cell, &Table);
        return;
    }
    if (!noAsk && !(Table.Options & rdtoEditing))
        return;
    if (auto* ownerCell = dynamic_cast<TRDTableCellData*>(owner)) {
        // The editor of the table around this one opens first: this table
        // then lies in that editor's document.
        TRDTableItemInfo* outer = ownerCell->GetTable();
        int outerRow = -1, outerCol = -1;
        if (!outer || !outer->GetCellPosition(ownerCell, outerRow, outerCol))
            throw ERichDocError("Internal error");
        // Goes outward until it reaches a table that lies in no cell, then opens the editors from
        // the outside in.
        TableEditor(*outer).EditCellEx(outerRow, outerCol, noAsk);
    }
    // Read afresh, as opening the outer editor moves this table from the cell into the editor's
    // document. If the rows still belong to a cell, the outer editor did not open and this one
    // cannot either.
    if (!dynamic_cast<TRDTableCellData*>(Table.Rows->OwningData))
        OpenCellEditor(-1, row, col, noAsk, false, false, true, false);
}

bool TRDTableEditor::EnterCellEditor(int kind, int x)
{
    if (Table.RowCount() == 0 || Table.ColCount() == 0 || !(Table.Options & rdtoEditing))
        return false;
    int row = 0, col = 0, mainRow = -1, mainCol = -1;
    bool atEnd = false;
    switch (kind) {
    case 0: break;
    case 1:
        row = Table.RowCount() - 1;
        col = Table.ColCount() - 1;
        atEnd = true;
        break;
    case 2:
    case 3:
        col = Table.ColumnAt(x);
        // An x beside the columns enters no cell.
        if (col < 0)
            return false;
        row = kind == 2 ? 0 : Table.RowCount() - 1;
        atEnd = kind == 3;
        break;
    default: return false;
    }
    if (!Table.Rows->GetMainCell(row, col, mainCol, mainRow))
        return false;
    // Coming from behind or below puts the caret at the end of the cell, otherwise at its start.
    // The true returned next says that a cell was found; OnCellEditing may still have refused the
    // editor.
    OpenCellEditor(-1, mainRow, mainCol, false, false, atEnd, !atEnd, false);
    return true;
}

// ======== navigation ========

bool TRDTableEditor::GetNeighbourCell(int row, int col, bool allowAppend, bool noBeep, int direction, int& outRow,
                                      int& outCol)
{
    // Directions 0 to 3 go left, up, right and down; 6 and 7 go to the next and the previous cell
    // in reading order. Both results stay at -1 when there is no neighbour.
    outRow = outCol = -1;
    const int rowCount = Table.RowCount(), colCount = Table.ColCount();
    if (row < 0 || col < 0 || row >= rowCount || col >= colCount)
        return false;
    // The place beside a cell may be covered by a merged one, so the main cell that covers it is
    // the neighbour.
    auto mainAt = [&](int r, int c) {
        int mainCol = -1, mainRow = -1;
        if (!Table.Rows->GetMainCell(r, c, mainCol, mainRow))
            return false;
        outRow = mainRow;
        outCol = mainCol;
        return true;
    };
    TRDTableCellData* cell = Table.GetCell(row, col);
    const int rowSpan = cell ? cell->RowSpan : 1, colSpan = cell ? cell->ColSpan : 1;
    switch (direction) {
    case 0:
        if (row == 0 && col == 0)
            return false;
        // At the left edge the search goes on to the previous cell in reading order, usually in
        // the row above, without a beep.
        if (col == 0)
            return GetNeighbourCell(row, col, false, true, 7, outRow, outCol);
        return mainAt(row, col - 1);
    case 1: return row > 0 && mainAt(row - 1, col);
    case 2:
        // The span counts: a cell in column 1 that spans 2 of 3 columns already touches the right
        // edge, as 1 + 2 = 3. It goes on to the next cell, but this path may not append a row.
        if (col + colSpan >= colCount) {
            if (row + rowSpan >= rowCount)
                return false;
            return GetNeighbourCell(row, col, false, true, 6, outRow, outCol);
        }
        return mainAt(row, col + colSpan);
    case 3: return row + rowSpan < rowCount && mainAt(row + rowSpan, col);
    case 6: {
        // Covered positions hold no cell and are skipped, so a merged cell is met once, at its
        // main position.
        for (int c = col + 1; c < colCount; ++c)
            if (Table.GetCell(row, c)) {
                outRow = row;
                outCol = c;
                return true;
            }
        for (int r = row + 1; r < rowCount; ++r)
            for (int c = 0; c < colCount; ++c)
                if (Table.GetCell(r, c)) {
                    outRow = r;
                    outCol = c;
                    return true;
                }
        // After the last cell a row is appended, but just when the caller allows it and the
        // outermost control permits a change at this moment.
        if ((Table.TableState & TRDTableItemInfo::tsInDocument) && EditorOwningEditData(Table) && allowAppend &&
            EditorCanEditNow(Table)) {
            TRDEditRDData* owner = EditorOwningEditData(Table);
            const int itemNo = Table.GetMyItemNo();
            const int width = owner->BeginItemModify(itemNo);
            struct TAppendEnd {
                TRDEditRDData* Owner;
                int ItemNo, Width;
                ~TAppendEnd()
                {
                    // The modification is ended even if InsertRows throws. The guard holds back
                    // exceptions, since one that leaves a destructor during unwinding would end
                    // the program.
                    ViewerGuarded("table row appended", [this] {
                        Owner->EndItemModify(ItemNo, Width);
                        Owner->DoChange(true);
                    });
                }
            } appendEnd{owner, itemNo, width};
            Table.InsertRows(Table.RowCount(), 1, false, Table.RowCount() - 1);
            // Searches once more with appending switched off, so at most one row is added by a
            // call.
            return GetNeighbourCell(row, col, false, noBeep, 6, outRow, outCol);
        }
        if (!noBeep)
            RDSystemBeep();
        return false;
    }
    case 7: {
        // The mirror of the search above: back through this row, then through the earlier rows
        // from their last column. It adds no row at the front.
        for (int c = col - 1; c >= 0; --c)
            if (Table.GetCell(row, c)) {
                outRow = row;
                outCol = c;
                return true;
            }
        for (int r = row - 1; r >= 0; --r)
            for (int c = colCount - 1; c >= 0; --c)
                if (Table.GetCell(r, c)) {
                    outRow = r;
                    outCol = c;
                    return true;
                }
        if (!noBeep)
            RDSystemBeep();
        return false;
    }
    default: return false;
    }
}

void TRDTableEditor::MoveOutOfCell(int direction)
{
    TRDTableInplaceEdit* editor = CellEditor;
    TRDEditRDData* owner = EditorOwningEditData(Table);
    if (!editor || editor->Closing || !owner)
        return;
    TCustomRichDocEdit* main = owner->Editor();
    const int itemNo = Table.GetMyItemNo();
    // The caret leaves the table into the document holding it.
    auto leaveTo = [&](TRDEditRDData& data, int item, int offset) {
        // Closing comes first, so that the content and history are back in the document before its
        // selection is set. The item number was read earlier.
        CloseCellEditor(true);
        if (data.ItemCount() == 0)
            return;
        data.ClampItemNo(item);
        data.SetSelectionBounds(item, offset, item, offset);
        data.UpdateCaret(true, false, false);
        main->setFocus(Qt::OtherFocusReason);
    };
    // Directions 4 and 5 leave all tables at once, for the start or the end of the root document;
    // the table's own document stands in when the root is no editing one.
    if (direction == 4 || direction == 5) {
        auto* root = dynamic_cast<TRDEditRDData*>(owner->GetRootData());
        if (!root)
            root = owner;
        if (direction == 4)
            leaveTo(*root, 0, root->ItemCount() > 0 ? root->StartOffsetOf(0) : 0);
        else
            leaveTo(*root, root->ItemCount() - 1, root->ItemCount() > 0 ? root->EndOffsetOf(root->ItemCount() - 1) : 0);
        return;
    }
    const int row = editor->Row, col = editor->Col;
    int newRow = -1, newCol = -1;
    // Appending is allowed here but takes effect for direction 6 alone, so stepping on from the
    // last cell adds a row.
    if (GetNeighbourCell(row, col, true, false, direction, newRow, newCol)) {
        // Moving backward or up enters the neighbour at its end, so the caret goes on from where
        // the text meets.
        const bool atEnd = direction == 0 || direction == 1 || direction == 7;
        OpenCellEditor(-1, newRow, newCol, false, false, atEnd, !atEnd, false);
        return;
    }
    TRDTableCellData* cell = Table.GetCell(row, col);
    const int rowSpan = cell ? cell->RowSpan : 1, colSpan = cell ? cell->ColSpan : 1;
    // Without a neighbour the caret leaves to offset 0, before the table, or to offset 1 behind
    // it. From the first cell, direction 0 gives 0. Directions 6 and 7 match no branch and keep
    // the cell open.
    if ((direction == 0 && col == 0) || (direction == 1 && row == 0))
        leaveTo(*owner, itemNo, 0);
    else if ((direction == 2 && col + colSpan >= Table.ColCount()) ||
             (direction == 3 && row + rowSpan >= Table.RowCount()))
        leaveTo(*owner, itemNo, 1);
}
