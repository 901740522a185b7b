// Mouse handling of a table: cell selection by dragging, row and column
// selection at the outer border, border resizing.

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
    TRDTableInplaceEdit* editor = table.GetEditedCell(row, col);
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

bool TRDTableItemInfo::MouseCellAt(int x, int y, int& row, int& col, bool& inContent)
{
    inContent = false;
    if (!CellAt(x, y, col, row))
        return false;
    const TRDTableCellData* cell = GetCell(row, col);
    if (!cell)
        return false;
    const int64_t left = int64_t(cell->Left) + GetCellHPadding(), top = int64_t(cell->Top) + GetCellVPadding();
    const int64_t right = int64_t(cell->Left) + cell->Width - GetCellHPadding();
    const int64_t bottom = int64_t(cell->Top) + cell->Height - GetCellVPadding();
    inContent = left <= x && x < right && top <= y && y < bottom;
    return true;
}

// ---- the mouse ----

bool TRDTableItemInfo::TableMouseMove(int x, int y, int, TCustomRDData* rdData)
{
    auto* data = dynamic_cast<TCustomRDFormattedData*>(rdData);
    if (!data || RowCount() == 0 || ColCount() == 0)
        return false;
    if (data->IsXorDrawingRegistered(&TRDTableItemInfo::DrawResizeLine) && data->XorDrawingItem == this) {
        // A border drag keeps its cursor; the document moves the line.
        data->SetCursor((TableState & tsResizingColumns) ? MouseCrHSplit : MouseCrVSplit);
        return true;
    }
    UpdateClientPosition();
    if (MouseLockCount >= 1)
        return true;
    const TRDShiftState shift = data->MouseShift;
    int row = -1, col = -1;
    bool inContent = false;
    if (MouseCellAt(x, y, row, col, inContent)) {
        if (MouseSelecting && shift.Left()) {
            const int rowOffset = row - SelStartRow, colOffset = col - SelStartCol;
            const bool was = TableState & tsCellsSelected;
            const bool changed = rowOffset != SelRowOffset || colOffset != SelColOffset;
            SelRowOffset = rowOffset;
            SelColOffset = colOffset;
            if (rowOffset != 0 || colOffset != 0)
                TableState |= tsCellsSelected;
            else
                TableState &= ~tsCellsSelected;
            if (changed || was != bool(TableState & tsCellsSelected)) {
                UpdateCellStates();
                data->InvalidateControl();
                MouseTellEditorSelected(*this);
            }
        }
        if ((!MouseSelecting || !(TableState & tsCellsSelected)) && inContent)
            if (TRDTableCellData* cell = GetCell(row, col))
                cell->MouseMove(shift, MouseSat(int64_t(ClientLeft) + x), MouseSat(int64_t(ClientTop) + y));
        return true;
    }
    const TRDOptions options = data->GetOptions();
    const bool inEditor = dynamic_cast<TRDEditRDData*>(data->GetAbsoluteRootData()) != nullptr;
    int start = 0, pos = 0;
    const int colBorder = ColumnBorderAt(x, start, pos);
    const int rowBorder = RowBorderAt(y, start, pos);
    int16_t cursor = MouseCrArrow;
    if (colBorder == 0 && (Options & rdtoRowSelect) && (options & rdoAllowSelection))
        cursor = crRDSelectRow;
    else if (colBorder > 0 && (Options & rdtoColSizing) && inEditor)
        cursor = MouseCrHSplit;
    else if (rowBorder == 0 && (Options & rdtoColSelect) && (options & rdoAllowSelection))
        cursor = crRDSelectCol;
    else if (rowBorder > 0 && (Options & rdtoRowSizing) && inEditor)
        cursor = MouseCrVSplit;
    data->SetCursor(cursor);
    return true;
}

bool TRDTableItemInfo::TableMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y,
                                      int itemNo, TCustomRDData* rdData)
{
    auto* data = dynamic_cast<TCustomRDFormattedData*>(rdData);
    if (!data || RowCount() == 0 || ColCount() == 0 || MouseLockCount > 0 || (data->State & dsWordSelectedByDblClick))
        return false;
    UpdateClientPosition();
    const bool editing = InEditingDocument();
    int row = -1, col = -1;
    bool inContent = false;
    const bool inCell = MouseCellAt(x, y, row, col, inContent);
    // 1. In an editor a press in a cell opens the cell editor over it.
    if ((button == Qt::LeftButton || button == Qt::RightButton) && editing && (Options & rdtoEditing) && inCell) {
        if (button == Qt::RightButton && (IsCellSelected(row, col) || IsSelectedAsWhole()))
            return true;  // the selection stays for a context menu
        OpenCellEditor(itemNo, row, col, false, button == Qt::LeftButton, false, false,
                       shift & Qt::ControlModifier);
        int editedRow = -1, editedCol = -1;
        TRDTableInplaceEdit* editor = GetEditedCell(editedRow, editedCol);
        if (editor && editedRow == row && editedCol == col) {
            TRDTableCellData* cell = GetCell(row, col);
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
        TRDTableCellData* cell = GetCell(row, col);
        if (button == Qt::LeftButton) {
            data->ChooseSubData(cell, this);
            ChosenRow = row;
            ChosenCol = col;
        }
        if (inContent) {
            TRDShiftState cellShift = data->MouseShift;
            cellShift.Keys = shift;
            cell->MouseDown(button, cellShift, MouseSat(int64_t(ClientLeft) + x), MouseSat(int64_t(ClientTop) + y));
        }
        if (button == Qt::LeftButton && !(data->GetAbsoluteRootData()->State & dsDragStartPending))
            if (StartCellSelection(row, col))
                data->InvalidateControl();
        return true;
    }
    // 3. At a border: a drag in an editor, row or column selection.
    if (button == Qt::LeftButton &&
        (Options & (rdtoRowSizing | rdtoColSizing | rdtoColSelect | rdtoRowSelect))) {
        int pos = 0;
        int d = -1;
        if ((editing && (Options & rdtoColSizing)) || (Options & rdtoRowSelect)) {
            d = ColumnBorderAt(x, DragStart, pos);
            DragMouse = x;
        }
        // The table takes the mouse until the button is let go.
        auto capture = [&] {
            int left = 0, top = 0;
            data->SetItemCapture(this, left, top);
        };
        auto startDrag = [&](bool columns, int offset) {
            // The editor closes first: when it cannot close now, the failure
            // leaves no drag behind.
            SuspendCellEditor();
            UpdateClientPosition();
            DragOffset = offset;
            data->RegisterXorDrawing(&TRDTableItemInfo::DrawResizeLine, this);
            capture();
            if (columns) {
                TableState |= tsResizingColumns;
                data->SetCursor(MouseCrHSplit);
            } else {
                TableState &= ~tsResizingColumns;
                data->SetCursor(MouseCrVSplit);
            }
            if (shift & Qt::ShiftModifier)
                TableState |= tsResizeShift;
            else
                TableState &= ~tsResizeShift;
            data->MoveXorLine(MouseSat(int64_t(ClientLeft) + x), MouseSat(int64_t(ClientTop) + y));
        };
        if (d > 0 && editing && (Options & rdtoColSizing)) {
            DragIndex = d;
            startDrag(true, pos - x);
            return true;
        }
        int f = -1;
        int rowStart = -1;
        if ((editing && (Options & rdtoRowSizing)) || (Options & rdtoColSelect)) {
            f = RowBorderAt(y, rowStart, pos);
            DragMouse = y;
        }
        if (f >= 1 && editing && (Options & rdtoRowSizing)) {
            DragIndex = f;
            DragStart = rowStart;
            startDrag(false, pos - y);
        } else if (f == 0 && (Options & rdtoColSelect)) {
            const int c = ColumnAt(x);
            if (c >= 0)
                SelectCols(c, 1);
            capture();
        } else if (d == 0 && (Options & rdtoRowSelect)) {
            const int r = RowAt(y);
            if (r >= 0)
                SelectRows(r, 1);
            capture();
        }
        return true;
    }
    // 4. Elsewhere.
    CloseCellEditor(true);
    data->FocusOwner();
    return true;
}

bool TRDTableItemInfo::TableMouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y, int,
                                    TCustomRDData* rdData)
{
    auto* data = dynamic_cast<TCustomRDFormattedData*>(rdData);
    if (!data || RowCount() == 0 || ColCount() == 0 || MouseLockCount >= 1)
        return false;
    UpdateClientPosition();
    TRDShiftState cellShift = data->MouseShift;
    cellShift.Keys = shift;
    const int cx = MouseSat(int64_t(ClientLeft) + x), cy = MouseSat(int64_t(ClientTop) + y);
    int row = -1, col = -1;
    bool inContent = false;
    // 1. The end of a border drag.
    if (button == Qt::LeftButton && data->IsXorDrawingRegistered(&TRDTableItemInfo::DrawResizeLine) &&
        data->XorDrawingItem == this) {
        data->UnregisterXorDrawing(&TRDTableItemInfo::DrawResizeLine, this);
        // The drag ends also when the resize raises: the mouse is released
        // and the suspended editor opened again before the failure goes on.
        try {
            TCustomRichDocEdit* control = MouseEditorOf(data);
            if (control && control->CanChange(true)) {
                if (TableState & tsResizingColumns) {
                    if (x != DragMouse && DragIndex >= 1 && DragIndex <= ColCount())
                        ResizeColumn(DragIndex - 1, MouseSat(int64_t(x) + DragOffset - DragStart),
                                     TableState & tsResizeShift);
                } else if (y != DragMouse && DragIndex >= 1 && DragIndex <= RowCount()) {
                    ResizeRow(DragIndex - 1, MouseSat(int64_t(y) + DragOffset - DragStart));
                }
            }
        } catch (...) {
            data->ReleaseItemCapture(this);
            data->SetNormalCursor();
            try {
                ResumeCellEditor();
            } catch (...) {
                // The first failure is the one reported.
            }
            throw;
        }
        data->ReleaseItemCapture(this);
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
        data->ReleaseItemCapture(this);
        MouseSelecting = false;
        return true;
    }
    if (button == Qt::LeftButton) {
        if (MouseSelecting && !editorOpen) {
            if (SelStartRow >= 0 && SelStartRow < RowCount() && SelStartCol >= 0 &&
                SelStartCol < Rows->Row(SelStartRow)->Count())
                if (TRDTableCellData* anchor = GetCell(SelStartRow, SelStartCol))
                    anchor->MouseUp(button, cellShift, cx, cy);
            if (auto* chosen = dynamic_cast<TRDTableCellData*>(data->GetChosenSubData());
                chosen && chosen->ShownSelected)
                data->UnchooseSubData(chosen);
        } else if (!MouseSelecting && !editorOpen && MouseCellAt(x, y, row, col, inContent) && inContent) {
            if (TRDTableCellData* cell = GetCell(row, col))
                cell->MouseUp(button, cellShift, cx, cy);
        }
        data->ReleaseItemCapture(this);
        MouseSelecting = false;
        return true;
    }
    // 3. Other buttons.
    if (editorOpen || !MouseCellAt(x, y, row, col, inContent))
        return true;
    TRDTableCellData* cell = GetCell(row, col);
    if (!cell)
        return true;
    if (inContent)
        cell->MouseUp(button, cellShift, cx, cy);
    if (button == Qt::RightButton && (data->GetOptions() & rdoRClickDeselects)) {
        const bool keep = IsCellSelected(row, col) || IsSelectedAsWhole() ||
                          (row == ChosenRow && col == ChosenCol && cell->DataSelectionExists(false, false)) ||
                          cell->GetChosenItem() != nullptr;
        if (!keep) {
            const int me = GetMyItemNo();
            if (me >= 0)
                data->SetSelectionBounds(me, 1, me, 1);
        }
    }
    return true;
}

// ---- border drags ----

QRect TRDTableItemInfo::ResizeLineRect(TCustomRDFormattedData* data, int x, int y) const
{
    if (!data)
        return {};
    if (TableState & tsResizingColumns) {
        int lx = x;
        if (DragStart != -1)
            lx = std::max<int64_t>(lx, int64_t(ClientLeft) + DragStart);
        return QRect(lx, 0, 1, std::max(data->GetHeight(), 0));
    }
    int ly = y;
    if (DragStart != -1)
        ly = std::max<int64_t>(ly, int64_t(ClientTop) + DragStart);
    return QRect(0, ly, std::max(data->GetWidth(), 0), 1);
}

void TRDTableItemInfo::DrawResizeLine(TCustomRDItemInfo* tableItem, TCustomRDFormattedData* data, int x, int y)
{
    auto* table = dynamic_cast<TRDTableItemInfo*>(tableItem);
    if (!table || !data)
        return;
    table->UpdateClientPosition();
    const QRect rect = table->ResizeLineRect(data, x, y);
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
    // Inverted: whatever lies under it stays readable.
    if (painter.paintEngine() && painter.paintEngine()->hasFeature(QPaintEngine::RasterOpModes))
        painter.setCompositionMode(QPainter::RasterOp_NotDestination);
    painter.fillRect(rect.translated(-data->XorPaintOrigin), Qt::black);
    painter.restore();
}

void TRDTableItemInfo::AfterBorderResize(int val1, int val2, int widthKept)
{
    MarkChanged();
    TCustomRDData* owning = Rows->OwningData;
    auto* edit = dynamic_cast<TRDEditRDData*>(owning);
    const int me = GetMyItemNo();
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

void TRDTableItemInfo::ResizeRow(int row, int measure)
{
    if (row < 0 || row >= RowCount())
        return;
    BeginTableOperation();
    try {
        SetRowBorder(row, measure);
    } catch (...) {
        EndTableOperation();
        throw;
    }
    EndTableOperation();
    AfterBorderResize(0, row, -1);
}

void TRDTableItemInfo::ResizeColumn(int col, int measure, bool shift)
{
    if (col < 0 || col >= ColCount())
        return;
    auto* edit = dynamic_cast<TRDEditRDData*>(Rows->OwningData);
    const int me = GetMyItemNo();
    const int widthKept = edit && me >= 0 ? std::max(edit->BeginItemModify(me), 0) : -1;
    BeginTableOperation();
    try {
        if (Rows->ColumnHasPercentWidth(col)) {
            SetColumnBorderPercent(col, measure);
        } else {
            SetColumnBorderFixed(col, measure, false);
            if (!shift && col + 1 < ColCount() && !Rows->ColumnHasPercentWidth(col + 1))
                SetColumnBorderFixed(col + 1, measure, true);
        }
    } catch (...) {
        EndTableOperation();
        throw;
    }
    EndTableOperation();
    AfterBorderResize(1, col, widthKept);
}

void TRDTableItemInfo::SetRowBorder(int row, int measure)
{
    const int rows = RowCount();
    if (row < 0 || row >= rows || int(Layout.RowTops.size()) < rows)
        return;
    const int64_t padding = 2 * int64_t(GetCellVPadding());
    int64_t h;
    if (row < rows - 1)
        h = measure - padding - (GetCellVSpacing() / 2 + int64_t(GetCellBorderWidth()));
    else
        h = measure - padding - (int64_t(GetBorderWidth()) + GetBorderVSpacing() + GetCellBorderWidth() + 1) / 2;
    const TRDTableRow* tableRow = Rows->Row(row);
    bool ownCells = false;
    for (int c = 0; c < tableRow->Count(); ++c) {
        const TRDTableCellData* cell = tableRow->GetCell(c);
        if (cell && cell->RowSpan == 1) {
            ownCells = true;
            SetCellBestHeight(MouseSat(std::max<int64_t>(h, 0)), row, c);
        }
    }
    // Merged cells that end in this row.
    for (int c = 0; c < ColCount(); ++c) {
        int mainCol = -1, mainRow = -1;
        const TRDTableCellData* cell = Rows->GetMainCell(row, c, mainCol, mainRow);
        if (!cell || mainRow >= row || mainCol != c || int64_t(mainRow) + cell->RowSpan - 1 != row)
            continue;
        const int64_t best = ownCells ? 0 : std::max<int64_t>(0, h + Layout.RowTops[row] - cell->Top);
        SetCellBestHeight(MouseSat(best), mainRow, mainCol);
    }
}

void TRDTableItemInfo::SetColumnBorderFixed(int col, int measure, bool isNext)
{
    const int cols = ColCount();
    if (col < 0 || col >= cols || int(Layout.ColumnLefts.size()) < cols || (isNext && col == 0))
        return;
    const int64_t spacing = GetCellHSpacing(), cellBorder = GetCellBorderWidth();
    const int64_t outer = int64_t(GetBorderWidth()) + GetBorderHSpacing() + cellBorder;
    const bool last = col == cols - 1;
    int64_t d = measure;
    if (isNext) {
        const int64_t right =
            last ? Layout.Width - outer / 2 : Layout.ColumnLefts[col + 1] - cellBorder - (spacing + 1) / 2;
        d = right - Layout.ColumnLefts[col - 1] - (spacing + 1) / 2 - measure - cellBorder;
    }
    const int64_t padding = 2 * int64_t(GetCellHPadding());
    const int64_t w = last ? d - padding - (outer + 1) / 2 : d - padding - cellBorder - spacing / 2;
    const bool ownCells = SetOwnCellsBestWidth(*this, col, std::max<int64_t>(w, 1));
    if (isNext)
        return;
    // Merged cells that end in this column. Their content reaches from their
    // own start to the column's new content end: the content width w (as for
    // the column's own cells, and as rows take their content height), not
    // the measure, which also holds the padding, the border and half the
    // spacing, and would put the border that much further.
    SetMergedCellsBestWidth(*this, col, ownCells, [&](const TRDTableCellData& cell) {
        return std::max<int64_t>(1, int64_t(cell.Width) + w - Layout.ColumnWidths[col] - padding);
    });
}

void TRDTableItemInfo::SetColumnBorderPercent(int col, int measure)
{
    const int cols = ColCount();
    if (col < 0 || col >= cols || int(Layout.ColumnLefts.size()) < cols)
        return;
    // The width percentages are shares of: without room for the columns no
    // share can be taken, and nothing is written.
    const int64_t room = int64_t(Layout.Width) - GetHorzOverhead();
    if (room <= 0)
        return;
    const int64_t cellBorder = GetCellBorderWidth();
    const bool last = col == cols - 1;
    const int64_t b = last ? measure - (int64_t(GetBorderWidth()) + GetBorderHSpacing() + cellBorder) / 2
                           : measure - (cellBorder + GetCellHSpacing() / 2);
    auto percent = [room](int64_t v) {
        const int64_t p = -(v * 100) / room;
        return p < 0 ? p : int64_t(-1);
    };
    const bool ownCells = SetOwnCellsBestWidth(*this, col, percent(b));
    SetMergedCellsBestWidth(*this, col, ownCells, [&](const TRDTableCellData& cell) {
        return percent(int64_t(Layout.ColumnLefts[col]) + b - cell.Left);
    });
}
