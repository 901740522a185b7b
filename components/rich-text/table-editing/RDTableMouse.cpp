// Mouse handling of a table: cell selection by dragging, row and column
// selection at the outer border, border resizing.

#include "table-editing/RDTableEditor.h"
#include "tables/RDTable.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QPointer>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPaintEngine>

#include <algorithm>

#include "editing/RDERDData.h"
#include "editing/RDEdit.h"
#include "layout/CRDFData.h"
#include "Graphics.h"
#include "PixelDrawing.h"
#include "table-editing/RDTableInplace.h"

namespace {

// Cursor numbers of the screen table.
constexpr int16_t MouseCrArrow = -2;
constexpr int16_t MouseCrHSplit = -14;
constexpr int16_t MouseCrVSplit = -15;

int MouseSat(int64_t v)
{
    return int(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// Sets the best width of a column's own cells (those not merged across
// columns); whether the column has any.
bool SetOwnCellsBestWidth(TRDTableItemInfo& table, int col, int64_t best)
{
    bool any = false;
    for (int r = 0; r < table.RowCount(); ++r) {
        const TRDTableRow* tableRow = table.Rows->Row(r);
        const TRDTableCellData* cell = col < tableRow->Count() ? tableRow->GetCell(col) : nullptr;
        if (cell && cell->ColSpan == 1) {
            any = true;
            table.SetCellBestWidth(MouseSat(best), r, col);
        }
    }
    return any;
}

// Sets the best width of each cell merged across columns that ends in col:
// none of its own (0) when the column has cells of its own that hold the
// width, else what best gives for the cell.
template <class TBest>
void SetMergedCellsBestWidth(TRDTableItemInfo& table, int col, bool ownCells, TBest best)
{
    for (int r = 0; r < table.RowCount(); ++r) {
        int mainCol = -1, mainRow = -1;
        const TRDTableCellData* cell = table.Rows->GetMainCell(r, col, mainCol, mainRow);
        if (!cell || mainCol >= col || mainRow != r || int64_t(mainCol) + cell->ColSpan - 1 != col)
            continue;
        table.SetCellBestWidth(MouseSat(ownCells ? 0 : best(*cell)), mainRow, mainCol);
    }
}

// The editor control whose document holds the table directly; nil in a
// viewer or in a cell's own document.
TCustomRichDocEdit* MouseEditorOf(TCustomRDData* data)
{
    auto* edit = dynamic_cast<TRDEditRDData*>(data);
    return edit ? edit->Editor() : nullptr;
}

// The outermost editor control (OnItemResize is its event).
TCustomRichDocEdit* MouseRootEditorOf(TCustomRDData* data)
{
    if (!data)
        return nullptr;
    auto* root = dynamic_cast<TRDEditRDData*>(data->GetAbsoluteRootData());
    TCustomRichDocEdit* editor = root ? root->Editor() : nullptr;
    return editor ? editor : MouseEditorOf(data);
}

// The open cell editor is told whether its cell shows selected (it then
// paints in the selection colour).
void MouseTellEditorSelected(TRDTableItemInfo& table)
{
    int row = -1, col = -1;
    TRDTableEditor* tableEditor = FindTableEditor(table);
    TRDTableInplaceEdit* editor = tableEditor ? tableEditor->GetEditedCell(row, col) : nullptr;
    if (!editor || row < 0 || row >= table.RowCount() || col < 0 || col >= table.Rows->Row(row)->Count())
        return;
    if (const TRDTableCellData* cell = table.GetCell(row, col))
        editor->SetSelectedLook(cell->ShownSelected);
}

// Gives the mouse back when the button that pressed it is released.
class TMouseGrabEnd : public QObject {
public:
    explicit TMouseGrabEnd(QWidget* grabber) : QObject(grabber) { grabber->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonRelease) {
            const auto* release = static_cast<QMouseEvent*>(event);
            if (release->buttons() == Qt::NoButton) {
                auto* grabber = static_cast<QWidget*>(watched);
                if (QWidget::mouseGrabber() == grabber)
                    grabber->releaseMouse();
                grabber->removeEventFilter(this);
                deleteLater();
            }
        }
        return false;
    }
};

// The editor opened by a press takes the mouse (until the button is
// released) and gets the press at at (its client coordinates). The press is
// the one that opened it, not the second of a double click.
void MouseHandPressToEditor(TRDTableInplaceEdit* editor, QPoint at, Qt::MouseButton button,
                            Qt::MouseButtons buttons, Qt::KeyboardModifiers keys)
{
    QWidget* target = editor->viewport();
    QPointer<TRDTableInplaceEdit> alive(editor);
    const uint64_t opening = editor->LastClickTime;
    editor->LastClickTime = 0;
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), QPointF(target->mapToGlobal(at)), button, buttons,
                      keys);
    QCoreApplication::sendEvent(target, &press);
    if (!alive || alive->Closing)
        return;
    alive->LastClickTime = opening;
    if (target->isVisible() && !QWidget::mouseGrabber()) {
        target->grabMouse();
        new TMouseGrabEnd(target);
    }
}

}  // namespace

bool TRDTableEditor::MouseCellAt(int x, int y, int& row, int& col, bool& inContent)
{
    inContent = false;
    if (!Table.CellAt(x, y, col, row))
        return false;
    const TRDTableCellData* cell = Table.GetCell(row, col);
    if (!cell)
        return false;
    const int64_t left = int64_t(cell->Left) + Table.GetCellHPadding();
    const int64_t top = int64_t(cell->Top) + Table.GetCellVPadding();
    const int64_t right = int64_t(cell->Left) + cell->Width - Table.GetCellHPadding();
    const int64_t bottom = int64_t(cell->Top) + cell->Height - Table.GetCellVPadding();
    inContent = left <= x && x < right && top <= y && y < bottom;
    return true;
}

// ---- the mouse ----

bool TRDTableEditor::TableMouseMove(int x, int y, int, TCustomRDData* rdData)
{
    auto* data = dynamic_cast<TCustomRDFormattedData*>(rdData);
    if (!data || Table.RowCount() == 0 || Table.ColCount() == 0)
        return false;
    if (data->IsXorDrawingRegistered(&TRDTableEditor::DrawResizeLine) && data->XorDrawingItem == &Table) {
        // A border drag keeps its cursor; the document moves the line.
        data->SetCursor(ResizingColumns ? MouseCrHSplit : MouseCrVSplit);
        return true;
    }
    Table.UpdateClientPosition();
    if (MouseLockCount >= 1)
        return true;
    const TRDShiftState shift = data->MouseShift;
    int row = -1, col = -1;
    bool inContent = false;
    if (MouseCellAt(x, y, row, col, inContent)) {
        if (Table.MouseSelecting && shift.Left()) {
            const int rowOffset = row - Table.SelStartRow, colOffset = col - Table.SelStartCol;
            const bool was = Table.TableState & TRDTableItemInfo::tsCellsSelected;
            const bool changed = rowOffset != Table.SelRowOffset || colOffset != Table.SelColOffset;
            Table.SelRowOffset = rowOffset;
            Table.SelColOffset = colOffset;
            if (rowOffset != 0 || colOffset != 0)
                Table.TableState |= TRDTableItemInfo::tsCellsSelected;
            else
                Table.TableState &= ~TRDTableItemInfo::tsCellsSelected;
            if (changed || was != bool(Table.TableState & TRDTableItemInfo::tsCellsSelected)) {
                Table.UpdateCellStates();
                data->InvalidateControl();
                MouseTellEditorSelected(Table);
            }
        }
        if ((!Table.MouseSelecting || !(Table.TableState & TRDTableItemInfo::tsCellsSelected)) && inContent)
            if (TRDTableCellData* cell = Table.GetCell(row, col))
                cell->MouseMove(shift, MouseSat(int64_t(Table.ClientLeft) + x), MouseSat(int64_t(Table.ClientTop) + y));
        return true;
    }
    const TRDOptions options = data->GetOptions();
    const bool inEditor = dynamic_cast<TRDEditRDData*>(data->GetAbsoluteRootData()) != nullptr;
    int start = 0, pos = 0;
    const int colBorder = Table.ColumnBorderAt(x, start, pos);
    const int rowBorder = Table.RowBorderAt(y, start, pos);
    int16_t cursor = MouseCrArrow;
    if (colBorder == 0 && (Table.Options & rdtoRowSelect) && (options & rdoAllowSelection))
        cursor = TRDTableItemInfo::crRDSelectRow;
    else if (colBorder > 0 && (Table.Options & rdtoColSizing) && inEditor)
        cursor = MouseCrHSplit;
    else if (rowBorder == 0 && (Table.Options & rdtoColSelect) && (options & rdoAllowSelection))
        cursor = TRDTableItemInfo::crRDSelectCol;
    else if (rowBorder > 0 && (Table.Options & rdtoRowSizing) && inEditor)
        cursor = MouseCrVSplit;
    data->SetCursor(cursor);
    return true;
}

bool TRDTableEditor::TableMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y,
                                    int itemNo, TCustomRDData* rdData)
{
    auto* data = dynamic_cast<TCustomRDFormattedData*>(rdData);
    if (!data || Table.RowCount() == 0 || Table.ColCount() == 0 || MouseLockCount > 0 ||
        (data->State & dsWordSelectedByDblClick))
        return false;
    Table.UpdateClientPosition();
    const bool editing = Table.InEditingDocument();
    int row = -1, col = -1;
    bool inContent = false;
    const bool inCell = MouseCellAt(x, y, row, col, inContent);
    // 1. In an editor a press in a cell opens the cell editor over it.
    if ((button == Qt::LeftButton || button == Qt::RightButton) && editing && (Table.Options & rdtoEditing) && inCell) {
        if (button == Qt::RightButton && (Table.IsCellSelected(row, col) || Table.IsSelectedAsWhole()))
            return true;  // the selection stays for a context menu
        OpenCellEditor(itemNo, row, col, false, button == Qt::LeftButton, false, false,
                       shift & Qt::ControlModifier);
        int editedRow = -1, editedCol = -1;
        TRDTableInplaceEdit* editor = GetEditedCell(editedRow, editedCol);
        if (editor && editedRow == row && editedCol == col) {
            TRDTableCellData* cell = Table.GetCell(row, col);
            MouseHandPressToEditor(editor, QPoint(x - cell->Left, y - cell->Top - cell->GetContentVOffset()), button,
                                   data->MouseShift.Buttons | button, shift);
        }
        return true;
    }
    TCustomRichDocEdit* control = MouseEditorOf(data);
    // 2. A press in a cell: the cell is chosen, gets the press and anchors a
    // mouse selection of cells.
    if (inCell) {
        CloseCellEditor(true);
        if (control)
            data->FocusOwner();
        TRDTableCellData* cell = Table.GetCell(row, col);
        if (button == Qt::LeftButton) {
            data->ChooseSubData(cell, &Table);
            Table.ChosenRow = row;
            Table.ChosenCol = col;
        }
        if (inContent) {
            TRDShiftState cellShift = data->MouseShift;
            cellShift.Keys = shift;
            cell->MouseDown(button, cellShift, MouseSat(int64_t(Table.ClientLeft) + x),
                            MouseSat(int64_t(Table.ClientTop) + y));
        }
        if (button == Qt::LeftButton && !(data->GetAbsoluteRootData()->State & dsDragStartPending))
            if (Table.StartCellSelection(row, col))
                data->InvalidateControl();
        return true;
    }
    // 3. At a border: a drag in an editor, row or column selection.
    if (button == Qt::LeftButton &&
        (Table.Options & (rdtoRowSizing | rdtoColSizing | rdtoColSelect | rdtoRowSelect))) {
        int pos = 0;
        int d = -1;
        if ((editing && (Table.Options & rdtoColSizing)) || (Table.Options & rdtoRowSelect)) {
            d = Table.ColumnBorderAt(x, DragStart, pos);
            DragMouse = x;
        }
        // The table takes the mouse until the button is let go.
        auto capture = [&] {
            int left = 0, top = 0;
            data->SetItemCapture(&Table, left, top);
        };
        auto startDrag = [&](bool columns, int offset) {
            // The editor closes first: when it cannot close now, the failure
            // leaves no drag behind.
            SuspendCellEditor();
            Table.UpdateClientPosition();
            DragOffset = offset;
            data->RegisterXorDrawing(&TRDTableEditor::DrawResizeLine, &Table);
            capture();
            if (columns) {
                ResizingColumns = true;
                data->SetCursor(MouseCrHSplit);
            } else {
                ResizingColumns = false;
                data->SetCursor(MouseCrVSplit);
            }
            if (shift & Qt::ShiftModifier)
                ResizeShift = true;
            else
                ResizeShift = false;
            data->MoveXorLine(MouseSat(int64_t(Table.ClientLeft) + x), MouseSat(int64_t(Table.ClientTop) + y));
        };
        if (d > 0 && editing && (Table.Options & rdtoColSizing)) {
            DragIndex = d;
            startDrag(true, pos - x);
            return true;
        }
        int f = -1;
        int rowStart = -1;
        if ((editing && (Table.Options & rdtoRowSizing)) || (Table.Options & rdtoColSelect)) {
            f = Table.RowBorderAt(y, rowStart, pos);
            DragMouse = y;
        }
        if (f >= 1 && editing && (Table.Options & rdtoRowSizing)) {
            DragIndex = f;
            DragStart = rowStart;
            startDrag(false, pos - y);
        } else if (f == 0 && (Table.Options & rdtoColSelect)) {
            const int c = Table.ColumnAt(x);
            if (c >= 0)
                Table.SelectCols(c, 1);
            capture();
        } else if (d == 0 && (Table.Options & rdtoRowSelect)) {
            const int r = Table.RowAt(y);
            if (r >= 0)
                Table.SelectRows(r, 1);
            capture();
        }
        return true;
    }
    // 4. Elsewhere.
    CloseCellEditor(true);
    data->FocusOwner();
    return true;
}

bool TRDTableEditor::TableMouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y, int,
                                  TCustomRDData* rdData)
{
    auto* data = dynamic_cast<TCustomRDFormattedData*>(rdData);
    if (!data || Table.RowCount() == 0 || Table.ColCount() == 0 || MouseLockCount >= 1)
        return false;
    Table.UpdateClientPosition();
    TRDShiftState cellShift = data->MouseShift;
    cellShift.Keys = shift;
    const int cx = MouseSat(int64_t(Table.ClientLeft) + x), cy = MouseSat(int64_t(Table.ClientTop) + y);
    int row = -1, col = -1;
    bool inContent = false;
    // 1. The end of a border drag.
    if (button == Qt::LeftButton && data->IsXorDrawingRegistered(&TRDTableEditor::DrawResizeLine) &&
        data->XorDrawingItem == &Table) {
        data->UnregisterXorDrawing(&TRDTableEditor::DrawResizeLine, &Table);
        // The drag ends also when the resize raises: the mouse is released
        // and the suspended editor opened again before the failure goes on.
        try {
            TCustomRichDocEdit* control = MouseEditorOf(data);
            if (control && control->CanChange(true)) {
                if (ResizingColumns) {
                    if (x != DragMouse && DragIndex >= 1 && DragIndex <= Table.ColCount())
                        ResizeColumn(DragIndex - 1, MouseSat(int64_t(x) + DragOffset - DragStart),
                                     ResizeShift);
                } else if (y != DragMouse && DragIndex >= 1 && DragIndex <= Table.RowCount()) {
                    ResizeRow(DragIndex - 1, MouseSat(int64_t(y) + DragOffset - DragStart));
                }
            }
        } catch (...) {
            data->ReleaseItemCapture(&Table);
            data->SetNormalCursor();
            try {
                ResumeCellEditor();
            } catch (...) {
                // The first failure is the one reported.
            }
            throw;
        }
        data->ReleaseItemCapture(&Table);
        data->SetNormalCursor();
        ResumeCellEditor();
        return true;
    }
    int editedRow = -1, editedCol = -1;
    TRDTableInplaceEdit* editor = GetEditedCell(editedRow, editedCol);
    const bool editorOpen = editor != nullptr;
    // 2. The end of a mouse selection or a click.
    if (button == Qt::LeftButton && editor && editor->MouseSelecting) {
        // The cell editor holds the mouse selection that began in it, but the
        // release came to the control: the editor gets it (and ends the
        // selection here through the control).
        QPoint screen;
        data->ClientToScreenPt(QPoint(cx, cy), screen);
        QWidget* target = editor->viewport();
        const QPoint at = target->mapFromGlobal(screen);
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), QPointF(screen), button, cellShift.Buttons,
                            shift);
        QCoreApplication::sendEvent(target, &release);
        data->ReleaseItemCapture(&Table);
        Table.MouseSelecting = false;
        return true;
    }
    if (button == Qt::LeftButton) {
        if (Table.MouseSelecting && !editorOpen) {
            if (Table.SelStartRow >= 0 && Table.SelStartRow < Table.RowCount() && Table.SelStartCol >= 0 &&
                Table.SelStartCol < Table.Rows->Row(Table.SelStartRow)->Count())
                if (TRDTableCellData* anchor = Table.GetCell(Table.SelStartRow, Table.SelStartCol))
                    anchor->MouseUp(button, cellShift, cx, cy);
            if (auto* chosen = dynamic_cast<TRDTableCellData*>(data->GetChosenSubData());
                chosen && chosen->ShownSelected)
                data->UnchooseSubData(chosen);
        } else if (!Table.MouseSelecting && !editorOpen && MouseCellAt(x, y, row, col, inContent) && inContent) {
            if (TRDTableCellData* cell = Table.GetCell(row, col))
                cell->MouseUp(button, cellShift, cx, cy);
        }
        data->ReleaseItemCapture(&Table);
        Table.MouseSelecting = false;
        return true;
    }
    // 3. Other buttons.
    if (editorOpen || !MouseCellAt(x, y, row, col, inContent))
        return true;
    TRDTableCellData* cell = Table.GetCell(row, col);
    if (!cell)
        return true;
    if (inContent)
        cell->MouseUp(button, cellShift, cx, cy);
    if (button == Qt::RightButton && (data->GetOptions() & rdoRClickDeselects)) {
        const bool keep = Table.IsCellSelected(row, col) || Table.IsSelectedAsWhole() ||
                          (row == Table.ChosenRow && col == Table.ChosenCol &&
                           cell->DataSelectionExists(false, false)) ||
                          cell->GetChosenItem() != nullptr;
        if (!keep) {
            const int me = Table.GetMyItemNo();
            if (me >= 0)
                data->SetSelectionBounds(me, 1, me, 1);
        }
    }
    return true;
}

// ---- border drags ----

QRect TRDTableEditor::ResizeLineRect(TCustomRDFormattedData* data, int x, int y) const
{
    if (!data)
        return {};
    if (ResizingColumns) {
        int lx = x;
        if (DragStart != -1)
            lx = std::max<int64_t>(lx, int64_t(Table.ClientLeft) + DragStart);
        return QRect(lx, 0, 1, std::max(data->GetHeight(), 0));
    }
    int ly = y;
    if (DragStart != -1)
        ly = std::max<int64_t>(ly, int64_t(Table.ClientTop) + DragStart);
    return QRect(0, ly, std::max(data->GetWidth(), 0), 1);
}

void TRDTableEditor::DrawResizeLine(TCustomRDItemInfo* tableItem, TCustomRDFormattedData* data, int x, int y)
{
    auto* table = dynamic_cast<TRDTableItemInfo*>(tableItem);
    TRDTableEditor* tableEditor = table ? FindTableEditor(*table) : nullptr;
    if (!tableEditor || !data)
        return;
    table->UpdateClientPosition();
    const QRect rect = tableEditor->ResizeLineRect(data, x, y);
    if (rect.isEmpty())
        return;
    TCanvas* canvas = data->XorPaintCanvas;
    if (!canvas) {
        // Shown or taken off: the place is painted again, and the paint
        // draws the line while it is shown.
        data->InvalidateRect(rect);
        return;
    }
    QPainter& painter = canvas->Painter();
    painter.save();
    // Inverted: whatever lies under it stays readable. In whole pixels: the
    // repaint of the rectangle takes it off at any device pixel ratio.
    if (painter.paintEngine() && painter.paintEngine()->hasFeature(QPaintEngine::RasterOpModes))
        painter.setCompositionMode(QPainter::RasterOp_NotDestination);
    FillPixels(painter, rect.translated(-data->XorPaintOrigin), Qt::black);
    painter.restore();
}

void TRDTableEditor::AfterBorderResize(int val1, int val2, int widthKept)
{
    Table.MarkChanged();
    TCustomRDData* owning = Table.Rows->OwningData;
    auto* edit = dynamic_cast<TRDEditRDData*>(owning);
    const int me = Table.GetMyItemNo();
    if (!edit || me < 0)
        return;
    if (widthKept >= 0)
        edit->EndItemModify(me, widthKept);
    else
        edit->ReformatKeepingCaret(false, true, false, me, true);
    edit->InvalidateControl();
    if (TCustomRichDocEdit* control = edit->Editor())
        control->Change(true);
    if (TCustomRichDocEdit* root = MouseRootEditorOf(owning); root && root->OnItemResize)
        root->OnItemResize(root, edit, me, val1, val2);
}

void TRDTableEditor::ResizeRow(int row, int measure)
{
    if (row < 0 || row >= Table.RowCount())
        return;
    Table.BeginTableOperation();
    try {
        SetRowBorder(row, measure);
    } catch (...) {
        Table.EndTableOperation();
        throw;
    }
    Table.EndTableOperation();
    AfterBorderResize(0, row, -1);
}

void TRDTableEditor::ResizeColumn(int col, int measure, bool shift)
{
    if (col < 0 || col >= Table.ColCount())
        return;
    auto* edit = dynamic_cast<TRDEditRDData*>(Table.Rows->OwningData);
    const int me = Table.GetMyItemNo();
    const int widthKept = edit && me >= 0 ? std::max(edit->BeginItemModify(me), 0) : -1;
    Table.BeginTableOperation();
    try {
        if (Table.Rows->ColumnHasPercentWidth(col)) {
            SetColumnBorderPercent(col, measure);
        } else {
            SetColumnBorderFixed(col, measure, false);
            if (!shift && col + 1 < Table.ColCount() && !Table.Rows->ColumnHasPercentWidth(col + 1))
                SetColumnBorderFixed(col + 1, measure, true);
        }
    } catch (...) {
        Table.EndTableOperation();
        throw;
    }
    Table.EndTableOperation();
    AfterBorderResize(1, col, widthKept);
}

void TRDTableEditor::SetRowBorder(int row, int measure)
{
    const int rows = Table.RowCount();
    if (row < 0 || row >= rows || int(Table.Layout.RowTops.size()) < rows)
        return;
    const int64_t padding = 2 * int64_t(Table.GetCellVPadding());
    int64_t h;
    if (row < rows - 1)
        h = measure - padding - (Table.GetCellVSpacing() / 2 + int64_t(Table.GetCellBorderWidth()));
    else
        h = measure - padding -
            (int64_t(Table.GetBorderWidth()) + Table.GetBorderVSpacing() + Table.GetCellBorderWidth() + 1) / 2;
    const TRDTableRow* tableRow = Table.Rows->Row(row);
    bool ownCells = false;
    for (int c = 0; c < tableRow->Count(); ++c) {
        const TRDTableCellData* cell = tableRow->GetCell(c);
        if (cell && cell->RowSpan == 1) {
            ownCells = true;
            Table.SetCellBestHeight(MouseSat(std::max<int64_t>(h, 0)), row, c);
        }
    }
    // Merged cells that end in this row.
    for (int c = 0; c < Table.ColCount(); ++c) {
        int mainCol = -1, mainRow = -1;
        const TRDTableCellData* cell = Table.Rows->GetMainCell(row, c, mainCol, mainRow);
        if (!cell || mainRow >= row || mainCol != c || int64_t(mainRow) + cell->RowSpan - 1 != row)
            continue;
        const int64_t best = ownCells ? 0 : std::max<int64_t>(0, h + Table.Layout.RowTops[row] - cell->Top);
        Table.SetCellBestHeight(MouseSat(best), mainRow, mainCol);
    }
}

void TRDTableEditor::SetColumnBorderFixed(int col, int measure, bool isNext)
{
    const int cols = Table.ColCount();
    if (col < 0 || col >= cols || int(Table.Layout.ColumnLefts.size()) < cols || (isNext && col == 0))
        return;
    const int64_t spacing = Table.GetCellHSpacing(), cellBorder = Table.GetCellBorderWidth();
    const int64_t outer = int64_t(Table.GetBorderWidth()) + Table.GetBorderHSpacing() + cellBorder;
    const bool last = col == cols - 1;
    int64_t d = measure;
    if (isNext) {
        const int64_t right =
            last ? Table.Layout.Width - outer / 2 : Table.Layout.ColumnLefts[col + 1] - cellBorder - (spacing + 1) / 2;
        d = right - Table.Layout.ColumnLefts[col - 1] - (spacing + 1) / 2 - measure - cellBorder;
    }
    const int64_t padding = 2 * int64_t(Table.GetCellHPadding());
    const int64_t w = last ? d - padding - (outer + 1) / 2 : d - padding - cellBorder - spacing / 2;
    const bool ownCells = SetOwnCellsBestWidth(Table, col, std::max<int64_t>(w, 1));
    if (isNext)
        return;
    // Merged cells that end in this column. Their content reaches from their
    // own start to the column's new content end: the content width w (as for
    // the column's own cells, and as rows take their content height), not
    // the measure, which also holds the padding, the border and half the
    // spacing, and would put the border that much further.
    SetMergedCellsBestWidth(Table, col, ownCells, [&](const TRDTableCellData& cell) {
        return std::max<int64_t>(1, int64_t(cell.Width) + w - Table.Layout.ColumnWidths[col] - padding);
    });
}

void TRDTableEditor::SetColumnBorderPercent(int col, int measure)
{
    const int cols = Table.ColCount();
    if (col < 0 || col >= cols || int(Table.Layout.ColumnLefts.size()) < cols)
        return;
    // The width percentages are shares of: without room for the columns no
    // share can be taken, and nothing is written.
    const int64_t room = int64_t(Table.Layout.Width) - Table.GetHorzOverhead();
    if (room <= 0)
        return;
    const int64_t cellBorder = Table.GetCellBorderWidth();
    const bool last = col == cols - 1;
    const int64_t b = last ? measure - (int64_t(Table.GetBorderWidth()) + Table.GetBorderHSpacing() + cellBorder) / 2
                           : measure - (cellBorder + Table.GetCellHSpacing() / 2);
    auto percent = [room](int64_t v) {
        const int64_t p = -(v * 100) / room;
        return p < 0 ? p : int64_t(-1);
    };
    const bool ownCells = SetOwnCellsBestWidth(Table, col, percent(b));
    SetMergedCellsBestWidth(Table, col, ownCells, [&](const TRDTableCellData& cell) {
        return percent(int64_t(Table.Layout.ColumnLefts[col]) + b - cell.Left);
    });
}
