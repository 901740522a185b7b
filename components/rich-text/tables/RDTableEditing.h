#pragma once

// What an editor does with a table, as the table item sees it: the mouse
// over a table, the cell editor, the operations on selected cells and the
// undo records of the table's changes. The table-editing layer above the
// editor answers it (TRDTableEditingSide), and each control gives its own
// (TCustomRichDoc::TableEditing; the finished controls give that layer's).
// A table finds it through the control that shows the document holding it
// (TRDTableItemInfo::TableEditing). A control that gives none shows, prints,
// reads and writes its tables; their properties and grid change directly
// where the control is no editor, and an edit of one (a cell opened for
// editing, an operation on its selected cells, a change of a table in an
// editor's document) raises ERDTableEditingError.

#include <QtCore/QString>
#include <QtCore/Qt>

#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "core/RDError.h"

class QWidget;
class TCustomRDData;
class TRDTableCellData;
class TRDTableItemInfo;
class TRDTableRow;
class TRDUndoDeleteCols;
class TRDUndoDeleteRows;
class TRDUndoMerge;
struct TRDTableAxis;

// Raised when the cell editor cannot be closed now (a mouse selection that
// started in it is running).
class ERDTableInplaceError : public std::runtime_error {
public:
    explicit ERDTableInplaceError(const std::string& message) : std::runtime_error(message) {}
    explicit ERDTableInplaceError(const char* message) : std::runtime_error(message) {}
};

// Raised by an edit of a table shown by a control that edits no tables.
class ERDTableEditingError : public ERichDocError {
public:
    ERDTableEditingError() : ERichDocError("This control does not edit tables") {}
};

class TRDTableEditing {
public:
    virtual ~TRDTableEditing() = default;

    // ---- the documents holding a table ----
    // data is an editor's document.
    virtual bool IsEditorDocument(TCustomRDData* data) const = 0;
    // The editor's document root (the root of the documents holding a
    // table) keeps undo groups.
    virtual bool KeepsUndo(TCustomRDData* root) const = 0;
    // A table in the editor's document data is drawn as one that can be
    // edited (its editor is not read-only).
    virtual bool ShowsEditable(TCustomRDData* data) const = 0;

    // ---- the mouse over a table (table-editing/RDTableMouse.cpp) ----
    virtual bool MouseMove(TRDTableItemInfo& table, int x, int y, int itemNo, TCustomRDData* rdData) const = 0;
    virtual bool MouseDown(TRDTableItemInfo& table, Qt::MouseButton button, Qt::KeyboardModifiers shift, int x,
                           int y, int itemNo, TCustomRDData* rdData) const = 0;
    virtual bool MouseUp(TRDTableItemInfo& table, Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y,
                         int itemNo, TCustomRDData* rdData) const = 0;

    // ---- the cell editor (table-editing/RDTableEditor.cpp) ----
    // (What an editor open over a cell shows, the table's EditState answers.)
    // editor is the table's open cell editor (also while it closes), as the
    // widget or as the editor control.
    virtual bool IsCellEditor(const TRDTableItemInfo& table, const void* editor) const = 0;
    // The cell under the open editor; false when none is open.
    virtual bool EditedCell(const TRDTableItemInfo& table, int& row, int& col) const = 0;
    virtual void EditCell(TRDTableItemInfo& table, int row, int col) const = 0;
    virtual void CloseCellEditor(TRDTableItemInfo& table, bool normal) const = 0;
    virtual void CellLookChanged(TRDTableItemInfo& table, TRDTableCellData* cell) const = 0;
    // The table stands at (left, top) of the control's client area: the
    // open editor follows.
    virtual void PlaceCellEditor(TRDTableItemInfo& table, int left, int top) const = 0;
    virtual bool EnterSubDocument(TRDTableItemInfo& table, int kind, int x) const = 0;
    virtual void FlushSubEditorUndo(TRDTableItemInfo& table) const = 0;
    // Numbers the jumps of the editor open over cell after those before it
    // (jumpNo, counted from firstJumpNo); false when no editor is open over
    // the cell.
    virtual bool NumberCellEditorJumps(TRDTableItemInfo& table, const TRDTableCellData& cell, int firstJumpNo,
                                       int& jumpNo) const = 0;
    // After rows or columns went: the editor opened again over the main
    // cell covering (row, col) of what is left.
    virtual void ReopenCellEditor(TRDTableItemInfo& table, int row, int col) const = 0;

    // ---- operations on the selected cells (table-editing/RDTableOps.cpp) ----
    virtual bool CanDeleteSelectionInside(const TRDTableItemInfo& table) const = 0;
    virtual void DeleteSelectionInside(TRDTableItemInfo& table) const = 0;
    virtual void ApplyStyleConversion(TRDTableItemInfo& table, int userData, int mode, bool recursive) const = 0;

    // ---- recording in the editor's document data (table-editing/RDTableGridRecords.cpp) ----
    // A property of the table or one of its cells (at (row, col)) set by
    // name as one recorded change; itemNo is the table's index in data.
    virtual void SetTableIntProperty(TRDTableItemInfo& table, TCustomRDData* data, const QString& name, int value,
                                     bool reformat, bool changesWidth) const = 0;
    virtual void SetCellIntProperty(TCustomRDData* data, int itemNo, TRDTableCellData& cell, int row, int col,
                                    const QString& name, int value, bool reformat, bool changesWidth) const = 0;
    virtual void SetCellStrProperty(TCustomRDData* data, int itemNo, TRDTableCellData& cell, int row, int col,
                                    const QString& name, const QString& value) const = 0;
    virtual void SetCellIntProperties(TCustomRDData* data, int itemNo, TRDTableCellData& cell, int row, int col,
                                      const std::vector<std::pair<QString, int>>& values,
                                      bool changesSize) const = 0;
    // The cell's visible borders and picture as they are before a change.
    virtual void RecordCellBorders(TCustomRDData* data, int itemNo, TRDTableCellData& cell, int row,
                                   int col) const = 0;
    // The cell's picture object goes into the record as it is.
    virtual void RecordCellPicture(TCustomRDData* data, int itemNo, TRDTableCellData& cell, int row,
                                   int col) const = 0;
    // A command of the table changed it in the editor's document data, and
    // what it changed is recorded for undo: the change is announced as the
    // editor's own edits are, so that nothing is left to redo. Nothing while
    // the command runs inside another (the outer one announces at its end).
    virtual void TableCommandChanged(TRDTableItemInfo& table) const = 0;
    // The undo bracket of a table operation: one group of kind rdutModifyItem
    // in group mode; and the terminators around one grid command.
    virtual void BeginTableOperation(TCustomRDData* data) const = 0;
    virtual void EndTableOperation(TCustomRDData* data) const = 0;
    virtual void AddGridTerminator(TCustomRDData* data, int undoItemNo, bool opening) const = 0;

    // The grid's records (data records, undoItemNo is the table's index).
    virtual void RecordInsertRows(TCustomRDData* data, int undoItemNo, int first, int count) const = 0;
    virtual void RecordInsertCell(TCustomRDData* data, int undoItemNo, int row, int col) const = 0;
    virtual void RecordSpreadOverEmptyCells(TCustomRDData* data, int undoItemNo, int row, int span,
                                            int col) const = 0;
    virtual void RecordFreeEmptyCells(TCustomRDData* data, int undoItemNo, int row, int col, int rowCount,
                                      int colCount) const = 0;
    virtual void RecordInsertEmptyCells(TCustomRDData* data, int undoItemNo, int row, int col, int rowCount,
                                        int colCount) const = 0;
    // The cell at (row, col) cut so that a new cell starts at line split
    // along the axis; bestSizeBefore: its best size along the axis before.
    virtual void RecordSplitCellAlong(TRDTableAxis axis, TCustomRDData* data, int undoItemNo, int row, bool shrink,
                                      int split, int col, int bestSizeBefore) const = 0;
    virtual void RecordSpan(TCustomRDData* data, int undoItemNo, int row, int col, bool isColSpan,
                            int spanBefore) const = 0;
    virtual void RecordEmptyCellStyle(TCustomRDData* data, int undoItemNo, int row, int col,
                                      const TRDTableCellData& cell) const = 0;
    virtual TRDUndoDeleteRows* RecordDeleteRows(TCustomRDData* data, int undoItemNo, int first,
                                                int count) const = 0;
    virtual TRDUndoDeleteCols* RecordDeleteCols(TCustomRDData* data, int undoItemNo, int first,
                                                int count) const = 0;
    virtual TRDUndoMerge* RecordMerge(TCustomRDData* data, int undoItemNo, TRDTableItemInfo& table, int topRow,
                                      int leftCol, int rowCount, int colCount) const = 0;
    // What the grid takes out while a record holds it.
    virtual void KeepRow(TRDUndoDeleteRows& record, std::unique_ptr<TRDTableRow> row) const = 0;
    virtual void KeepCell(TRDUndoDeleteCols& record, std::unique_ptr<TRDTableCellData> cell) const = 0;
    virtual void KeepMergedCell(TRDUndoMerge& record, int row, int col,
                                std::unique_ptr<TRDTableCellData> cell) const = 0;
};

// The table editing of the control that shows data (a document holding a
// table, a cell's, a note's, a cell editor's: through its absolute root);
// nil when that control edits no tables or no control shows data.
const TRDTableEditing* TableEditingOf(TCustomRDData* data);
