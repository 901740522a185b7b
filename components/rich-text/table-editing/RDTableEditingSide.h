/*
 * Routes each request about a table to the editing state that belongs to that table, which comes
 * in as an argument, so one object can serve many tables. Requests that start something, such as a
 * mouse press or opening a cell, have that state made if it is absent, while closing, placing and
 * flushing just look it up and do nothing without it. The recording calls take the document and
 * mostly an item number along with the details of one change. For deletions and merges the order
 * matters: the Record call returns a record, and the Keep calls then hand the removed rows or
 * cells to it.
 */
#pragma once

// The table-editing layer's answer to what a table asks of an editor
// (TRDTableEditing): the table's mouse, its cell editor and operations (what
// the layer does with one table: TRDTableEditor), the editor's document and
// the undo records. A control that edits its tables holds one and gives it
// (TCustomRichDoc::TableEditing); it keeps nothing of the tables itself.

#include "tables/RDTableEditing.h"

// It declares no fields and its methods are const, so what a call changes lies in the table, its
// editing state or the document passed in.
class TRDTableEditingSide final : public TRDTableEditing {
public:
    // ---- the documents (RDTableEditingSide.cpp) ----
    bool IsEditorDocument(TCustomRDData* data) const override;
    // Takes the root document, since a cell's own data is no editing document and would give
    // false.
    bool KeepsUndo(TCustomRDData* root) const override;
    // Depends on the control's read-only flag at the moment of the call, so the answer should not
    // be kept.
    bool ShowsEditable(TCustomRDData* data) const override;

    // ---- the mouse, the cell editor and the operations (RDTableEditingSide.cpp) ----
    bool MouseMove(TRDTableItemInfo& table, int x, int y, int itemNo, TCustomRDData* rdData) const override;
    bool MouseDown(TRDTableItemInfo& table, Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y,
                   int itemNo, TCustomRDData* rdData) const override;
    bool MouseUp(TRDTableItemInfo& table, Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y,
                 int itemNo, TCustomRDData* rdData) const override;
    // The editor is an untyped pointer that is just compared and not dereferenced, so a pointer of
    // unknown kind may be passed.
    bool IsCellEditor(const TRDTableItemInfo& table, const void* editor) const override;
    // Returns false with row and col at -1 when no cell is being edited; an editor that is already
    // closing counts as none.
    bool EditedCell(const TRDTableItemInfo& table, int& row, int& col) const override;
    void EditCell(TRDTableItemInfo& table, int row, int col) const override;
    // With normal true this can throw while a mouse selection runs in the cell editor; false
    // closes it regardless.
    void CloseCellEditor(TRDTableItemInfo& table, bool normal) const override;
    void CellLookChanged(TRDTableItemInfo& table, TRDTableCellData* cell) const override;
    void PlaceCellEditor(TRDTableItemInfo& table, int left, int top) const override;
    // False means that no cell could be entered: the table is empty, editing is switched off in
    // its options, or kind or x fits nothing.
    bool EnterSubDocument(TRDTableItemInfo& table, int kind, int x) const override;
    void FlushSubEditorUndo(TRDTableItemInfo& table) const override;
    // jumpNo is both input and output: it moves past the links of the editor when true is
    // returned, and stays unchanged on false.
    bool NumberCellEditorJumps(TRDTableItemInfo& table, const TRDTableCellData& cell, int firstJumpNo,
                               int& jumpNo) const override;
    // May do nothing, for example when the control is hidden, so callers cannot count on an open
    // editor afterwards.
    void ReopenCellEditor(TRDTableItemInfo& table, int row, int col) const override;
    bool CanDeleteSelectionInside(const TRDTableItemInfo& table) const override;
    void DeleteSelectionInside(TRDTableItemInfo& table) const override;
    // The flag recursive has the opposite sense to the one that ApplyToCells receives.
    void ApplyStyleConversion(TRDTableItemInfo& table, int userData, int mode, bool recursive) const override;

    // ---- recording (RDTableGridRecords.cpp) ----
    void SetTableIntProperty(TRDTableItemInfo& table, TCustomRDData* data, const QString& name, int value,
                             bool reformat, bool changesWidth) const override;
    void SetCellIntProperty(TCustomRDData* data, int itemNo, TRDTableCellData& cell, int row, int col,
                            const QString& name, int value, bool reformat, bool changesWidth) const override;
    void SetCellStrProperty(TCustomRDData* data, int itemNo, TRDTableCellData& cell, int row, int col,
                            const QString& name, const QString& value) const override;
    void SetCellIntProperties(TCustomRDData* data, int itemNo, TRDTableCellData& cell, int row, int col,
                              const std::vector<std::pair<QString, int>>& values, bool changesSize) const override;
    void RecordCellBorders(TCustomRDData* data, int itemNo, TRDTableCellData& cell, int row, int col) const override;
    void RecordCellPicture(TCustomRDData* data, int itemNo, TRDTableCellData& cell, int row, int col) const override;
    void TableCommandChanged(TRDTableItemInfo& table) const override;
    void BeginTableOperation(TCustomRDData* data) const override;
    void EndTableOperation(TCustomRDData* data) const override;
    void AddGridTerminator(TCustomRDData* data, int undoItemNo, bool opening) const override;
    void RecordInsertRows(TCustomRDData* data, int undoItemNo, int first, int count) const override;
    void RecordInsertCell(TCustomRDData* data, int undoItemNo, int row, int col) const override;
    void RecordSpreadOverEmptyCells(TCustomRDData* data, int undoItemNo, int row, int span, int col) const override;
    void RecordFreeEmptyCells(TCustomRDData* data, int undoItemNo, int row, int col, int rowCount,
                              int colCount) const override;
    void RecordInsertEmptyCells(TCustomRDData* data, int undoItemNo, int row, int col, int rowCount,
                                int colCount) const override;
    void RecordSplitCellAlong(TRDTableAxis axis, TCustomRDData* data, int undoItemNo, int row, bool shrink, int split,
                              int col, int bestSizeBefore) const override;
    void RecordSpan(TCustomRDData* data, int undoItemNo, int row, int col, bool isColSpan,
                    int spanBefore) const override;
    void RecordEmptyCellStyle(TCustomRDData* data, int undoItemNo, int row, int col,
                              const TRDTableCellData& cell) const override;
    // KeepRow needs this record as a reference, so a caller has to hold a non-null pointer before
    // it passes rows on.
    TRDUndoDeleteRows* RecordDeleteRows(TCustomRDData* data, int undoItemNo, int first, int count) const override;
    TRDUndoDeleteCols* RecordDeleteCols(TCustomRDData* data, int undoItemNo, int first, int count) const override;
    TRDUndoMerge* RecordMerge(TCustomRDData* data, int undoItemNo, TRDTableItemInfo& table, int topRow, int leftCol,
                              int rowCount, int colCount) const override;
    // The row is taken by value as a unique_ptr, so the caller must move it in and gives up its
    // ownership with the call.
    void KeepRow(TRDUndoDeleteRows& record, std::unique_ptr<TRDTableRow> row) const override;
    void KeepCell(TRDUndoDeleteCols& record, std::unique_ptr<TRDTableCellData> cell) const override;
    void KeepMergedCell(TRDUndoMerge& record, int row, int col,
                        std::unique_ptr<TRDTableCellData> cell) const override;
};
