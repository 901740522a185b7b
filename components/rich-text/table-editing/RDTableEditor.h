#pragma once

// What the table-editing layer does with one table and keeps of it: the
// cell editor open over one of its cells, the mouse over it with its border
// drags, and the operations with undo. Made when the layer first edits the
// table, kept in the table's EditState and freed with the table.

#include <QtCore/QRect>
#include <QtCore/Qt>

#include <functional>
#include <memory>

#include "tables/RDTable.h"

class TCustomRDData;
class TCustomRDFormattedData;
class TRDTableInplaceEdit;
class TRDTableTemporalEditor;

class TRDTableEditor final : public TRDTableEditState {
public:
    explicit TRDTableEditor(TRDTableItemInfo& table) : Table(table) {}

    // The table edited.
    TRDTableItemInfo& Table;

    // The table goes out of the document (into an undo record, or freed).
    void CloseForRemoval() override { CloseEditorForRemoval(); }
    // The editor open over cell: its document, itself, whether it is cut.
    TCustomRDData* CellEditorData(const TRDTableCellData& cell) const override;
    QWidget* CellEditorWidget(const TRDTableCellData& cell) const override;
    bool CellEditorCut(const TRDTableCellData& cell) const override;

    // ---- cell editor (RDTableEditor.cpp) ----
    // The in-place editor open over one cell; nil when none. It is a child
    // widget of the control showing the table.
    TRDTableInplaceEdit* CellEditor = nullptr;
    // Asked before a cell is edited; allowEdit false refuses.
    std::function<void(TRDTableItemInfo* sender, int row, int col, bool automatic, bool& allowEdit)> OnCellEditing;
    // After a cell editor closed; clearing: the document was being cleared
    // (nothing was formatted again).
    std::function<void(TRDTableItemInfo* sender, int row, int col, bool clearing)> OnCellEndEdit;
    bool AskCellEditing(int row, int col, bool automatic);
    // itemNo -1: the table's own index.
    void OpenCellEditor(int itemNo, int row, int col, bool noAsk, bool byMouse, bool caretAtEnd, bool caretAtStart,
                        bool enableJumps);
    // normal false: the clearing mode (content back, nothing redrawn).
    void CloseCellEditor(bool normal);
    TRDTableInplaceEdit* GetEditedCell(int& row, int& col) const;
    void EditCellEx(int row, int col, bool noAsk);
    void EditCell(int row, int col) { EditCellEx(row, col, false); }
    // Close the editor for a border drag or a table operation, and open it
    // again over the same cell with the same selection.
    void SuspendCellEditor();
    void ResumeCellEditor();
    // The cell in direction (0 left, 1 up, 2 right, 3 down, 6 next, 7
    // previous) from (row, col); false when there is none.
    bool GetNeighbourCell(int row, int col, bool allowAppend, bool noBeep, int direction, int& outRow, int& outCol);
    // Moves the open editor's undo history into the document's lists.
    void FlushSubEditorUndo();
    // Places the editor (its true top kept in its Tag) within the height limit;
    // the content may then not fit.
    void SetEditorBounds(int left, int top, int width, int height);
    // The editor's going: its content back into the cell, its undo history
    // into the document's lists, OnCellEndEdit (clearing: nothing redrawn).
    void EditorClosing(TRDTableInplaceEdit* editor, bool clearing);
    // After each change in the editor: the table laid out again around it.
    void EditorChanged();
    // The editor's undo and redo groups as one record each in the
    // document's lists; closing: the editor keeps no history.
    void FlushEditorUndo(bool closing);
    // The caret moved out of the edited cell in direction (see PostMove).
    void MoveOutOfCell(int direction);
    // The table stands at (left, top) of the control's client area: the
    // open editor follows.
    void PlaceCellEditor(int left, int top);
    // The caret enters the table from outside: kind 0 the first cell, 1 the
    // last, 2 from above and 3 from below at x; false when nothing opened.
    bool EnterCellEditor(int kind, int x);
    // The table goes out of the document (into an undo record, or freed).
    void CloseEditorForRemoval();
    // A cell's colour or picture (nil: the table's) changed: the editor open
    // over it takes the new colour and transparency and is repainted.
    void CellLookChanged(TRDTableCellData* cell);

private:
    // The selection of the editor's document, saved while the editor is
    // suspended or the content goes back into the cell.
    struct TRDSavedEditorSelection {
        bool Saved = false;
        int Row = -1, Col = -1;
        int StartItem = -1, StartOffset = 0, EndItem = -1, EndOffset = 0;
    };
    TRDSavedEditorSelection FSavedEditorState;
    TRDSavedEditorSelection FClosingSelection;
    // Widths remembered at opening: the table's paragraph section, the
    // editor's content.
    int FEditorSectionWidth = 0;
    int FEditorContentWidth = 0;
    // The table is laid out again around the editor after a change in it.
    bool FEditorResizing = false;
    static void SaveEditorSelection(TCustomRDFormattedData& data, TRDSavedEditorSelection& saved);
    static void RestoreEditorSelection(TCustomRDFormattedData& data, const TRDSavedEditorSelection& saved);
    // The editor goes without telling anyone but the cell (after a failure
    // while it opened).
    void DropEditorAfterFailure(TRDTableInplaceEdit* editor, bool itemsMoved);

public:
    // ---- mouse and border resizing (RDTableMouse.cpp) ----
    // A border drag: the border's number (0 the outer start), the left of the
    // column or the top of the row before it (-1 none), the mouse coordinate
    // at the press and the border's distance from it (table coordinates);
    // whether it moves a column border, and whether Shift was down.
    int DragIndex = 0, DragStart = -1, DragMouse = 0, DragOffset = 0;
    bool ResizingColumns = false, ResizeShift = false;
    // The mouse is ignored while this is above 0.
    int MouseLockCount = 0;
    // The mouse, in coordinates relative to the table's top left corner:
    // cell selection, row and column selection at the outer border, border
    // drags in an editor, the cells' own mouse handling. The item's
    // MouseMove, MouseDown and MouseUp hand the mouse to these through the
    // table editing.
    bool TableMouseMove(int x, int y, int itemNo, TCustomRDData* rdData);
    bool TableMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y, int itemNo,
                        TCustomRDData* rdData);
    bool TableMouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y, int itemNo,
                      TCustomRDData* rdData);
    // The inverted line of a border drag, registered with the document while
    // the drag runs; x, y in the control's client coordinates.
    static void DrawResizeLine(TCustomRDItemInfo* tableItem, TCustomRDFormattedData* data, int x, int y);
    // Where that line stands (client coordinates); empty without a drag.
    QRect ResizeLineRect(TCustomRDFormattedData* data, int x, int y) const;
    // A border dragged to the measure (from the left of the column or the
    // top of the row before it): new best sizes as one undo group, the
    // document formatted again and the editor's OnItemResize fired.
    void ResizeRow(int row, int measure);
    void ResizeColumn(int col, int measure, bool shift);
    // The best sizes that put the border after row or column at the measure.
    // isNext: col is the column right of the border, whose right edge stays.
    void SetRowBorder(int row, int measure);
    void SetColumnBorderFixed(int col, int measure, bool isNext);
    void SetColumnBorderPercent(int col, int measure);

private:
    // The cell at a table point and whether the point lies in its content box.
    bool MouseCellAt(int x, int y, int& row, int& col, bool& inContent);
    // The document's (and the control's) answer after a resize.
    void AfterBorderResize(int val1, int val2, int widthKept);

public:
    // ---- operations with undo (RDTableOps.cpp) ----
    // In an editor's document and the editor agrees to a change now.
    bool CanEditNow();
    // The editing bracket of an operation that reformats the table: the
    // section width is kept by BeginModify and judged by EndModify, which
    // reformats the table's paragraph (the whole document when the width
    // crosses the document width). Changed announces the change to the editor.
    // Nothing outside an editor's document.
    void BeginModify();
    void EndModify();
    void Changed();

    // Clearing the selected cells (the item's DeleteSelectionInside, through
    // the table editing).
    bool CanClearSelectedCells() const;
    void ClearSelectedCells();
    // Applies one edit of kind (mode of the item's ApplyStyleConversion) to
    // the cells through a hidden editor, cell by cell; in an editor the
    // changes of all cells become one undo record.
    void ApplyToCells(int kind, int value, bool selectedOnly);
    // The hidden editor that edits cells for ApplyToCells and for the undo of
    // its record; nil outside an editor's document.
    std::unique_ptr<TRDTableTemporalEditor> CreateTemporalEditor();

private:
    int FModifyWidth = 0;
};

// What the table-editing layer keeps of table, made when first asked for;
// raises ERDTableEditingError for a table in a document whose control edits
// no tables.
TRDTableEditor& TableEditor(TRDTableItemInfo& table);
// The same when the layer has edited table before; nil otherwise.
TRDTableEditor* FindTableEditor(const TRDTableItemInfo& table);
