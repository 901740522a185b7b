/*
 * Draws and drives a string grid whose first column can hold a check box or a delete picture and
 * whose last column can hold a button. FChecks keeps one flag per row and has to follow each
 * change to the rows. The base grid's paint comes first, and the focus cell is drawn over it in
 * editor mode. Mouse, key and wheel input goes through the base class and is then reported through
 * the On... callbacks, with a repaint because the whole current row is coloured. The grid can also
 * align itself to its parent by watching the parent's resize events.
 */
#include "UPiboStringGrid.h"

#include "UCommonFun.h"

#include <QtCore/QEvent>
#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>

#include <algorithm>

namespace {

constexpr int CheckBoxSize = 13;
constexpr int ButtonSize = 16;
// Distance from the cell's left edge to the check box or delete picture. PaintCell and
// CheckBoxRect both use it, so the picture and its click area move together.
constexpr int GlyphLeft = 10;

}  // namespace

TPiboStringGrid::TPiboStringGrid(QWidget* parent) : TStringGrid(parent)
{
    SetColor(0xFFF4E3);
    SetFixedCols(0);
    SetFixedRows(0);
    SetOptions(TGridOptions(goRangeSelect) | goEditing | goAlwaysShowEditor);
    SetBorderStyle(bsNone);
    // One unchecked flag for each row the base grid starts with.
    FChecks.assign(static_cast<std::size_t>(RowCount()), 0);
    FCheckedPicture.LoadFromResourceName(QStringLiteral("GridCheckBoxCheckedBG"));
    FNotCheckedPicture.LoadFromResourceName(QStringLiteral("GridCheckBoxNotCheckedBG"));
    FDeletePicture.LoadFromResourceName(QStringLiteral("DeleteBG"));
    FDeletePicture.SetTransparent(true);
    FButtonPicture.LoadFromResourceName(QStringLiteral("GridSpeedButtonNormalBG"));
    FButtonPicture.SetTransparent(true);
}

// The filter is removed first, so alNone leaves the parent unwatched. Without a parent the value
// is only stored: no filter is installed and nothing moves.
void TPiboStringGrid::SetAlign(TAlign value)
{
    QWidget* owner = parentWidget();
    if (owner)
        owner->removeEventFilter(this);
    FAlign = value;
    if (owner && value != alNone) {
        // FAlign is already set here, as Realign reads it.
        owner->installEventFilter(this);
        Realign();
    }
}

// The edges that the alignment does not stretch keep the grid's own size. With a parent of 400 x
// 300 and a grid 100 high, alBottom gives position 0, 200 and size 400 x 100.
void TPiboStringGrid::Realign()
{
    const QWidget* owner = parentWidget();
    if (!owner)
        return;
    const int w = owner->width();
    const int h = owner->height();
    switch (FAlign) {
    case alTop:
        setGeometry(0, 0, w, height());
        break;
    case alBottom:
        setGeometry(0, h - height(), w, height());
        break;
    case alLeft:
        setGeometry(0, 0, width(), h);
        break;
    case alRight:
        setGeometry(w - width(), 0, width(), h);
        break;
    case alClient:
        setGeometry(0, 0, w, h);
        break;
    case alNone:
        break;
    }
}

bool TPiboStringGrid::eventFilter(QObject* watched, QEvent* event)
{
    // The parent already has its new size when its resize event arrives, so Realign can read it.
    // The event is then passed on and not consumed.
    if (watched == parentWidget() && event->type() == QEvent::Resize && FAlign != alNone)
        Realign();
    return TStringGrid::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------
// Rows and columns
// ---------------------------------------------------------------------------

void TPiboStringGrid::SetRowCountEx(int count)
{
    SetRowCount(count);
    // The count is read back from the grid, so the flags follow what it really holds. Added rows
    // start unchecked; flags of rows cut off at the end are lost.
    FChecks.resize(static_cast<std::size_t>(RowCount()), 0);
}

void TPiboStringGrid::DeleteRow(int row)
{
    if (row < 0 || row >= RowCount())
        throw EInvalidGridOperation("Grid index out of range");
    if (RowCount() == 1) {
        // The grid keeps its one row: it becomes blank and unchecked.
        for (int c = 0; c < ColCount(); ++c)
            SetCells(c, 0, QString());
        FChecks.assign(1, 0);
        return;
    }
    RemoveRow(row);
    // This cuts flags from the end, so the removed row's flag must have been moved there by now.
    // RowMoved is the method that moves flags.
    FChecks.resize(static_cast<std::size_t>(RowCount()), 0);
}

void TPiboStringGrid::RowMoved(int fromIndex, int toIndex)
{
    // A row's check flag goes where its cells go.
    const auto at = [this](int index) { return FChecks.begin() + index; };
    const int count = static_cast<int>(FChecks.size());
    // Indexes without a flag leave FChecks alone, but the base class is still told of the move.
    if (fromIndex >= 0 && toIndex >= 0 && fromIndex < count && toIndex < count) {
        // The flags between the two places shift by one. With flags a b c d, moving 1 to 3 gives a
        // c d b, and moving 3 to 1 gives a d b c. Equal indexes change nothing.
        if (fromIndex < toIndex)
            std::rotate(at(fromIndex), at(fromIndex) + 1, at(toIndex) + 1);
        else
            std::rotate(at(toIndex), at(fromIndex), at(fromIndex) + 1);
    }
    TStringGrid::RowMoved(fromIndex, toIndex);
}

bool TPiboStringGrid::GetRowChecked(int row) const
{
    if (row < 0 || row >= static_cast<int>(FChecks.size()))
        throw EInvalidGridOperation("Grid index out of range");
    return FChecks[static_cast<std::size_t>(row)] != 0;
}

void TPiboStringGrid::SetRowChecked(int row, bool value)
{
    if (row < 0 || row >= static_cast<int>(FChecks.size()))
        throw EInvalidGridOperation("Grid index out of range");
    FChecks[static_cast<std::size_t>(row)] = value ? 1 : 0;
}

// Sizes both lists to the present column count and resets every column to left-aligned with a
// default font. SetColAlignment and SetColFont raise for a column outside these lists, so call
// this before them and again after adding columns; earlier settings are lost.
void TPiboStringGrid::InitColumns()
{
    FColAlignments.assign(static_cast<std::size_t>(ColCount()), taLeftJustify);
    FColFonts.assign(static_cast<std::size_t>(ColCount()), TFont());
}

void TPiboStringGrid::SetColAlignment(int col, TAlignment alignment)
{
    if (col < 0 || col >= static_cast<int>(FColAlignments.size()))
        throw EInvalidGridOperation("Grid index out of range");
    FColAlignments[static_cast<std::size_t>(col)] = alignment;
}

void TPiboStringGrid::SetColFont(int col, const TFont& font)
{
    if (col < 0 || col >= static_cast<int>(FColFonts.size()))
        throw EInvalidGridOperation("Grid index out of range");
    FColFonts[static_cast<std::size_t>(col)] = font;
}

void TPiboStringGrid::GotoCell(int col, int row)
{
    SetRow(row);
    SetCol(col);
    // The editor may not exist, for example in a grid without goEditing.
    if (InplaceEdit())
        InplaceEdit()->SetFocus();
    InvalidateGrid();
}

// Pass true when the current row may have changed: its colour spans all columns, so the old and
// the new row both need painting. False redraws only the current cell.
void TPiboStringGrid::DrawFocusCell(bool repaint)
{
    // Drawing happens in the paint, which draws the focus cell after the
    // cells whenever the editor mode is on.
    if (repaint)
        InvalidateGrid();
    else
        InvalidateCell(Col(), Row());
}

// ---------------------------------------------------------------------------
// Painting
// ---------------------------------------------------------------------------

QRect TPiboStringGrid::CheckBoxRect(const QRect& cell)
{
    // Must stay the same formula as in PaintCell, or clicks miss the drawn box. In a cell 23 high
    // the box starts (23 - 13) / 2 = 5 below the top.
    const int top = cell.top() + RoundHalfEven((cell.height() - CheckBoxSize) / 2.0);
    return QRect(cell.left() + GlyphLeft, top, CheckBoxSize, CheckBoxSize);
}

// Centres the click area both ways: in a cell of 40 x 24 it starts 12 from the left and 4 from the
// top. PaintCell centres the picture by its own size, so ButtonSize has to agree with the picture.
QRect TPiboStringGrid::ButtonRect(const QRect& cell)
{
    const int left = cell.left() + RoundHalfEven((cell.width() - ButtonSize) / 2.0);
    const int top = cell.top() + RoundHalfEven((cell.height() - ButtonSize) / 2.0);
    return QRect(left, top, ButtonSize, ButtonSize);
}

void TPiboStringGrid::Paint(TCanvas& canvas, const QRegion& updateRegion)
{
    TStringGrid::Paint(canvas, updateRegion);
    if (EditorMode())
        PaintFocusCell(canvas);
}

// Also called by PaintFocusCell, so the focus cell's text looks the same as in the normal paint.
// FFocusFontColor 0 means that the current row has no font colour of its own.
void TPiboStringGrid::DrawCellText(TCanvas& canvas, int col, int row, const QRect& rect)
{
    // Colour and font: the focus font colour in the current row, else the
    // grid's font colour, else the column's font.
    if (row == Row() && FFocusFontColor != 0)
        canvas.Font.Color = FFocusFontColor;
    else if (FColFonts.empty())
        canvas.Font.Color = FFont.Color;
    else if (col >= 0 && col < static_cast<int>(FColFonts.size()))
        canvas.Font = FColFonts[static_cast<std::size_t>(col)];
    // FAlignment is a member and keeps its last value when the column has no entry in the list.
    if (!FColAlignments.empty() && col >= 0 && col < static_cast<int>(FColAlignments.size()))
        FAlignment = FColAlignments[static_cast<std::size_t>(col)];
    const QString text = GetCells(col, row);
    if (text.isEmpty())
        return;
    QPainter& painter = canvas.Painter();
    painter.setFont(canvas.Font.ToQFont());
    painter.setPen(ToQColor(canvas.Font.Color));
    if (FAlignment == taCenter)
        painter.drawText(rect, Qt::AlignCenter | Qt::TextSingleLine, text);
    else
        painter.drawText(rect.adjusted(3, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
}

void TPiboStringGrid::DrawLines(TCanvas& canvas, int col, const QRect& rect)
{
    const int left = rect.left();
    const int top = rect.top();
    // Computed from the width because QRect::right() is one less than left plus width.
    const int right = rect.left() + rect.width();
    const int bottom = rect.top() + rect.height();
    canvas.PenColor = FLineColorValue;
    canvas.PenWidth = 1;
    if (FHasVerLine) {
        canvas.MoveTo(left, top);
        canvas.LineTo(left, bottom);
        // Each cell draws only its left line, which also closes the cell before it; the last
        // column has no neighbour and draws its right one too. It lies one pixel inside: for left
        // 100 and width 50 it is at 149.
        if (col == ColCount() - 1) {
            canvas.MoveTo(right - 1, top);
            canvas.LineTo(right - 1, bottom);
        }
    }
    if (FHasHerLine) {
        canvas.MoveTo(left, top);
        canvas.LineTo(right, top);
    }
}

// The order matters: the row colour goes first, then the picture or text, then the lines, and the
// OnPiboDrawCell handler comes last so it can paint over all of it.
void TPiboStringGrid::PaintCell(TCanvas& canvas, int col, int row, const QRect& rect, TGridDrawState state)
{
    if (row == Row()) {
        // The whole current row takes the focus colour.
        canvas.PenColor = FFocusColorValue;
        canvas.BrushColor = FFocusColorValue;
        canvas.BrushStyle = TBrushStyle::Solid;
        canvas.Rectangle(rect);
    }
    // Type 1 shows the check box with the cell's text beside it, type 2 the delete picture without
    // text. With any other type the first column is drawn like the rest.
    if (col == 0 && HasCheckBox() && FFirstCheckBoxType == 1) {
        const TBitmap& picture = GetRowCheckedSafe(row) ? FCheckedPicture : FNotCheckedPicture;
        canvas.Draw(rect.left() + GlyphLeft, rect.top() + RoundHalfEven((rect.height() - CheckBoxSize) / 2.0),
                    picture);
        const QString text = GetCells(col, row);
        if (!text.isEmpty()) {
            QPainter& painter = canvas.Painter();
            painter.setFont(canvas.Font.ToQFont());
            painter.setPen(ToQColor(canvas.Font.Color));
            // With a picture 13 wide the box covers 10 to 23 from the cell's left edge and the
            // text starts at 28, leaving a gap of 5.
            const int x = rect.left() + picture.Width() + 15;
            const int y = rect.top() + RoundHalfEven((rect.height() - canvas.TextHeight(text)) / 2.0);
            painter.drawText(QRect(x, y, std::max(0, rect.left() + rect.width() - x), canvas.TextHeight(text)),
                             Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
        }
    } else if (col == 0 && HasCheckBox() && FFirstCheckBoxType == 2) {
        canvas.Draw(rect.left() + GlyphLeft,
                    rect.top() + RoundHalfEven((rect.height() - FDeletePicture.Height()) / 2.0), FDeletePicture);
    } else if (col == ColCount() - 1 && HasSpeedButton()) {
        canvas.Draw(rect.left() + RoundHalfEven((rect.width() - FButtonPicture.Width()) / 2.0),
                    rect.top() + RoundHalfEven((rect.height() - FButtonPicture.Height()) / 2.0), FButtonPicture);
    } else {
        DrawCellText(canvas, col, row, rect);
    }
    DrawLines(canvas, col, rect);
    if (InplaceEdit())
        InplaceEdit()->SetColor(FFocusColorValue);
    if (OnPiboDrawCell)
        OnPiboDrawCell(canvas, col, row, QRect(rect), state);
}

// For painting: a row without an entry in FChecks counts as unchecked, where GetRowChecked would
// raise in the middle of a paint.
bool TPiboStringGrid::GetRowCheckedSafe(int row) const
{
    return row >= 0 && row < static_cast<int>(FChecks.size()) && FChecks[static_cast<std::size_t>(row)] != 0;
}

void TPiboStringGrid::PaintFocusCell(TCanvas& canvas)
{
    const QRect rect = CellRect(Col(), Row());
    // An empty rectangle means there is no area of the cell to paint.
    if (rect.isEmpty())
        return;
    canvas.PenColor = FFocusColorValue;
    canvas.BrushColor = FFocusColorValue;
    canvas.BrushStyle = TBrushStyle::Solid;
    canvas.Rectangle(rect);
    DrawLines(canvas, Col(), rect);
    // The cell keeps its text unless the editor shows it over the cell: in
    // the editor mode of a grid that has no editor (no goEditing) or whose
    // editor is hidden, nothing else would show it.
    const bool editorShown = EditorMode() && InplaceEdit() && InplaceEdit()->isVisible();
    if (!editorShown) {
        // The canvas still carries the font of the cell painted last, so it is set back to the
        // grid's font before the text is drawn.
        canvas.Font = FFont;
        DrawCellText(canvas, Col(), Row(), rect);
    }
}

// ---------------------------------------------------------------------------
// Mouse, keys and wheel
// ---------------------------------------------------------------------------

void TPiboStringGrid::MouseDown(TMouseButton button, Qt::KeyboardModifiers shift, int x, int y)
{
    TStringGrid::MouseDown(button, shift, x, y);
    // The base class has handled the press by now, so the repaint shows the current cell it chose.
    DrawFocusCell(true);
}

void TPiboStringGrid::MouseMove(Qt::KeyboardModifiers shift, int x, int y)
{
    int col = -1, row = -1;
    MouseToCell(x, y, col, row);
    bool overGlyph = false;
    // Away from the cells there is no glyph to test, and the arrow cursor comes back.
    if (col >= 0) {
        const QRect cell = CellRect(col, row);
        overGlyph = (HasCheckBox() && col == 0 && PointInRect(x, y, CheckBoxRect(cell))) ||
                    (HasSpeedButton() && col == ColCount() - 1 && PointInRect(x, y, ButtonRect(cell)));
    }
    SetCursorShape(overGlyph ? Qt::PointingHandCursor : Qt::ArrowCursor);
    TStringGrid::MouseMove(shift, x, y);
}

// OnCellClick fires first, for every release, even one outside the cells. OnSelectClick is left
// out for the whole check box and button columns, not just for their glyphs. The base class gets
// the release last, after all handlers have run.
void TPiboStringGrid::MouseUp(TMouseButton button, Qt::KeyboardModifiers shift, int x, int y)
{
    int col = -1, row = -1;
    MouseToCell(x, y, col, row);
    if (OnCellClick)
        OnCellClick(col, row);
    const bool checkColumn = HasCheckBox() && col == 0;
    const bool buttonColumn = HasSpeedButton() && col == ColCount() - 1 && col >= 0;
    if (!checkColumn && !buttonColumn && OnSelectClick)
        OnSelectClick(col, row);
    // FFirstCheckBoxType plays no part here, so a click on the delete picture also flips the flag
    // and arrives through OnCheckBoxClick.
    if (checkColumn && row >= 0 && PointInRect(x, y, CheckBoxRect(CellRect(col, row)))) {
        // The flag flips before the event, so the handler reads the new state. A row without a
        // flag is still selected and reported.
        if (row < static_cast<int>(FChecks.size()))
            FChecks[static_cast<std::size_t>(row)] = FChecks[static_cast<std::size_t>(row)] ? 0 : 1;
        SetRow(row);
        InvalidateGrid();
        if (OnCheckBoxClick)
            OnCheckBoxClick(col, row);
        // Asked for again because the handler may have changed what the grid shows.
        InvalidateGrid();
    }
    if (buttonColumn && row >= 0 && PointInRect(x, y, ButtonRect(CellRect(col, row))) && OnAddClick)
        OnAddClick(col, row);
    TStringGrid::MouseUp(button, shift, x, y);
}

void TPiboStringGrid::keyPressEvent(QKeyEvent* event)
{
    // A grid without editing has no use for Enter: it goes on to the window
    // (a dialog's default button), as a read-only list passes it.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !(Options() & goEditing)) {
        event->ignore();
        return;
    }
    TStringGrid::keyPressEvent(event);
}

void TPiboStringGrid::KeyDown(int& key, Qt::KeyboardModifiers shift)
{
    // The base class goes first, so Col and Row below are those after the move. It takes key by
    // reference, and the test uses the value it leaves.
    TStringGrid::KeyDown(key, shift);
    if ((key == Qt::Key_Up || key == Qt::Key_Down) && OnSelectClick)
        OnSelectClick(Col(), Row());
    DrawFocusCell(true);
}

// Shared end of both wheel methods. The base result is passed through unchanged, so the handler
// cannot affect whether the wheel counts as handled.
bool TPiboStringGrid::AfterWheel(bool result)
{
    // The current row is selected again also when the wheel left it.
    if (OnSelectClick)
        OnSelectClick(Col(), Row());
    DrawFocusCell(true);
    return result;
}

bool TPiboStringGrid::DoMouseWheelDown(Qt::KeyboardModifiers shift, QPoint pos)
{
    // The base call is an argument, so it has finished before AfterWheel reads the current cell.
    return AfterWheel(TStringGrid::DoMouseWheelDown(shift, pos));
}

bool TPiboStringGrid::DoMouseWheelUp(Qt::KeyboardModifiers shift, QPoint pos)
{
    return AfterWheel(TStringGrid::DoMouseWheelUp(shift, pos));
}
