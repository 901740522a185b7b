// The in-place editor and how the grid creates, loads, places, shows and hides
// it; the owner-draw and editing events of the draw grid.

#include "GridsEx.h"

#include "ApplicationException.h"

#include <QtGui/QKeyEvent>
#include <QtWidgets/QApplication>

// ---------------------------------------------------------------------------
// TInplaceEdit
// ---------------------------------------------------------------------------

TInplaceEdit::TInplaceEdit(TCustomGrid* grid) : QLineEdit(grid->viewport()), FGrid(grid)
{
    // The editor is a child of the grid's viewport, so its geometry is in viewport coordinates,
    // the same ones Move and Invalidate use.
    setFrame(false);
    setFocusPolicy(Qt::ClickFocus);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    FollowGridFont();
    hide();
    // textChanged also fires for changes made by code, not only for typing, which is why
    // LoadCellContents has to raise FLoading.
    connect(this, &QLineEdit::textChanged, this, [this] { TextChanged(); });
}

void TInplaceEdit::SetMaxLength(int value)
{
    // The raw value is kept because UpdateEdit tests MaxLength() for -1, while the line edit gets
    // 32767 for 0 or any negative value.
    FMaxLength = value;
    setMaxLength(value > 0 ? value : 32767);
}

void TInplaceEdit::SetColor(TColor value)
{
    // The list grid sets the colour at every cell it paints.
    if (value == FColor && FColorSet)
        return;
    FColor = value;
    // FColor starts as clWhite; without this flag a first call with clWhite would count as no
    // change and the palette would never be set.
    FColorSet = true;
    FollowGridFont();
}

void TInplaceEdit::FollowGridFont()
{
    const TFont font = FGrid->Font();
    setFont(font.ToQFont());
    if (!FColorSet)
        return;
    QPalette p = palette();
    FixSkinColors(p, QPalette::Base, ToQColor(FColor), ToQColor(font.Color));
    setPalette(p);
}

void TInplaceEdit::EditorBoundsChanged()
{
    // The text starts two pixels in from the left and the top.
    // (the line edit keeps its caret in view itself)
    setTextMargins(1, 1, 1, 0);
}

void TInplaceEdit::LoadCellContents()
{
    // By now UpdateEdit has pointed FInplaceCol and FInplaceRow at the new cell. Without the flag,
    // clear() would make TextChanged write an empty text into that cell before GetEditText reads
    // it.
    FLoading = true;
    try {
        clear();
        SetEditMask(FGrid->GetEditMask(FGrid->Col(), FGrid->Row()));
        setText(FGrid->GetEditText(FGrid->Col(), FGrid->Row()));
        SetMaxLength(FGrid->GetEditLimit());
    } catch (...) {
        // Left set, the flag would stop every later keystroke from reaching the cell.
        FLoading = false;
        throw;
    }
    FLoading = false;
}

// For "abcde" the call is setSelection(5, -5): the selection is anchored at 5 and the caret ends
// at 0.
void TInplaceEdit::SelectAllFromStart()
{
    // The caret at the start: a text wider than the cell shows its beginning.
    setSelection(int(text().size()), -int(text().size()));
}

bool TInplaceEdit::CanModify() const
{
    return FGrid->CanEditModify();
}

void TInplaceEdit::Move(const QRect& rect, bool redraw)
{
    if (rect.isEmpty()) {
        Hide();
        return;
    }
    // A hidden editor is always redrawn when it comes up, even if the caller passed false.
    redraw = redraw || !isVisible();
    update();
    setGeometry(rect);
    show();
    EditorBoundsChanged();
    if (redraw)
        Invalidate();
    // The editor takes over the focus only from the grid itself. The window's focus widget is
    // asked too, because hasFocus() is false while the window is inactive.
    if (FGrid->hasFocus() || FGrid->window()->focusWidget() == FGrid)
        setFocus(Qt::OtherFocusReason);
}

void TInplaceEdit::Hide()
{
    // The editor's own flag: inside a page or window not shown it is not
    // visible, yet still shown, and would come back with the page.
    if (isHidden())
        return;
    Invalidate();
    // The grid takes the focus before the editor goes, so that it never
    // passes to another control on the way.
    const bool hadFocus = hasFocus() || window()->focusWidget() == this;
    // hadFocus also covers an inactive window, which still remembers the editor as its focus
    // widget and would give it the focus again on activation.
    if (hadFocus)
        FGrid->setFocus(Qt::OtherFocusReason);
    hide();
}

void TInplaceEdit::SetFocus()
{
    if (isVisible())
        setFocus(Qt::OtherFocusReason);
}

void TInplaceEdit::Invalidate()
{
    update();
    // The part of the viewport under the editor is repainted as well, so the cell shows correctly
    // once the editor moves or goes.
    if (FGrid)
        FGrid->viewport()->update(geometry());
}

void TInplaceEdit::TextChanged()
{
    if (FLoading || !FGrid)
        return;
    // Every change goes to the cell at once.
    FGrid->Guard([this] {
        // The text goes to the cell the editor was loaded for, not to the grid's current cell,
        // which can already be another one. An index of -1 means the editor is detached and there
        // is nothing to write to.
        if (FGrid->FInplaceCol != -1 && FGrid->FInplaceRow != -1)
            FGrid->SetEditText(FGrid->FInplaceCol, FGrid->FInplaceRow, text());
    });
}

// The caret at the start: the selection starts at 0 and is empty or all.
bool TInplaceEdit::LeftSide() const
{
    const int length = static_cast<int>(text().size());
    const int start = hasSelectedText() ? selectionStart() : cursorPosition();
    const int stop = hasSelectedText() ? selectionEnd() : start;
    // With "abc", a caret at 0 or a selection of all three characters gives true; a selection of
    // only the first two ends at 2 and gives false.
    return start == 0 && (stop == 0 || stop == length);
}

// The caret at the end: the selection ends at the end and is empty or all.
bool TInplaceEdit::RightSide() const
{
    const int length = static_cast<int>(text().size());
    const int start = hasSelectedText() ? selectionStart() : cursorPosition();
    const int stop = hasSelectedText() ? selectionEnd() : start;
    // With "abc", a caret at 3 or the whole text selected gives true; a selection from 1 to 3
    // gives false, as it neither starts at 0 nor is empty.
    return (start == 0 || start == stop) && stop == length;
}

// The key-down routing: true when the key is left for the edit control.
bool TInplaceEdit::KeyDown(int& key, Qt::KeyboardModifiers shift)
{
    const TGridOptions options = FGrid->Options();
    const Qt::KeyboardModifiers mods = shift & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    // The grid handles the key in full, then key becomes 0 so that the line edit never sees it.
    auto sendToParent = [&] {
        FGrid->KeyDown(key, shift);
        key = 0;
    };
    // Only the event handler runs here, not the grid's own navigation; it can set key to 0 to
    // swallow it.
    auto parentEvent = [&] {
        if (FGrid->OnKeyDown)
            FGrid->OnKeyDown(key, shift);
    };
    switch (key) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Escape:
        sendToParent();
        break;
    // Plain Insert belongs to the grid. Shift+Insert is a paste, so it is dropped when the cell
    // may not be modified.
    case Qt::Key_Insert:
        if (mods == Qt::NoModifier)
            sendToParent();
        else if (mods == Qt::ShiftModifier && !FGrid->CanEditModify())
            key = 0;
        break;
    case Qt::Key_Left:
    case Qt::Key_Home:
        // Left and Home stay in the text unless the editor is always shown; then they leave the
        // cell with Ctrl held or once the caret can go no further.
        if ((options & goAlwaysShowEditor) && ((mods & Qt::ControlModifier) || LeftSide()))
            sendToParent();
        break;
    case Qt::Key_Right:
    case Qt::Key_End:
        if ((options & goAlwaysShowEditor) && ((mods & Qt::ControlModifier) || RightSide()))
            sendToParent();
        break;
    case Qt::Key_F2:
        parentEvent();
        // If the handler left F2 alone, the key drops the selection and puts the caret at the end,
        // ready to extend the text instead of replacing it.
        if (key == Qt::Key_F2) {
            deselect();
            end(false);
            return false;
        }
        break;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        if (!(mods & Qt::AltModifier))
            sendToParent();
        break;
    case Qt::Key_Delete:
        // Ctrl+Delete is the grid's; a plain Delete changes the text and so needs the grid's
        // consent.
        if (mods & Qt::ControlModifier)
            sendToParent();
        else if (!FGrid->CanEditModify())
            key = 0;
        break;
    default:
        break;
    }
    if (key == 0)
        return false;
    parentEvent();
    return key != 0;
}

// The key-press routing of a character: true when it is left for the edit
// control (possibly changed).
bool TInplaceEdit::KeyPress(QChar& key)
{
    // The grid comes first and can replace the character, so the tests below look at what it left
    // in key.
    FGrid->KeyPress(key);
    const ushort code = key.unicode();
    if (code >= 32 && !FGrid->CanEditAcceptKey(key)) {
        // A refused character becomes 0, which matches no case below and makes the method return
        // false.
        key = QChar(0);
        QApplication::beep();
    }
    switch (key.unicode()) {
    case 9:
    case 27:
        key = QChar(0);
        break;
    case 13:
        // Enter never reaches the line edit; it toggles between the whole text selected and
        // nothing selected.
        if (hasSelectedText() && selectionStart() == 0 && selectedText().size() == text().size())
            deselect();
        else
            SelectAllFromStart();
        key = QChar(0);
        break;
    case 8:
    case 22:  // Ctrl+V
    case 24:  // Ctrl+X
        if (!FGrid->CanEditModify())
            key = QChar(0);
        break;
    default:
        if (key.unicode() >= 32 && !FGrid->CanEditModify())
            key = QChar(0);
        break;
    }
    return key.unicode() != 0;
}

// Feeds the character that opened the editor through KeyPress, then straight to QLineEdit's
// handler, since our own keyPressEvent would run KeyPress a second time.
void TInplaceEdit::PostChar(QChar ch)
{
    if (!KeyPress(ch))
        return;
    // QLineEdit knows Backspace by its key code, not by its character; other characters are
    // inserted from the event's text, so key 0 is enough.
    const int key = ch == QChar(8) ? Qt::Key_Backspace : 0;
    QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier, QString(ch));
    QLineEdit::keyPressEvent(&event);
}

// A key passes KeyDown first, then its character passes KeyPress, and only what both leave over
// reaches QLineEdit. Both stages run inside Guard because they call event handlers that can throw.
void TInplaceEdit::keyPressEvent(QKeyEvent* event)
{
    bool handled = false;
    FGrid->Guard([&] {
        int key = event->key();
        if (!KeyDown(key, event->modifiers())) {
            // Escape and Tab still reach the grid's key-press handling.
            const QString text = event->text();
            if (!text.isEmpty() && (text.at(0) == QChar(27) || text.at(0) == QChar(9))) {
                QChar ch = text.at(0);
                KeyPress(ch);
            }
            handled = true;
            return;
        }
        const QString text = event->text();
        if (text.isEmpty())
            return;
        QChar ch = text.at(0);
        const QChar original = ch;
        if (!KeyPress(ch)) {
            handled = true;
            return;
        }
        // If 'a' comes back as 'A', the original event would still insert 'a', so a new event
        // carrying the replacement is sent in its place.
        if (ch != original) {
            QKeyEvent changed(QEvent::KeyPress, 0, event->modifiers(), QString(ch));
            QLineEdit::keyPressEvent(&changed);
            handled = true;
        }
    });
    if (handled) {
        event->accept();
        return;
    }
    // Cut, paste and deletion need the grid's consent.
    if ((event->matches(QKeySequence::Paste) || event->matches(QKeySequence::Cut)) && !CanModify()) {
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void TInplaceEdit::keyReleaseEvent(QKeyEvent* event)
{
    FGrid->Guard([&] {
        int key = event->key();
        FGrid->KeyUp(key, event->modifiers());
    });
    QLineEdit::keyReleaseEvent(event);
}

void TInplaceEdit::mousePressEvent(QMouseEvent* event)
{
    // A press soon after the grid's press that brought the editor up is the
    // second half of a double click on the cell.
    if (event->button() == Qt::LeftButton && FClickTime != 0) {
        // With a double-click interval of 400 ms, a grid press at 1000 and an editor press at 1250
        // differ by 250 and count as a double click; a press at 1500 does not. The stored time is
        // cleared at once, so only the first press is compared.
        const qint64 elapsed = static_cast<qint64>(event->timestamp()) - FClickTime;
        FClickTime = 0;
        if (elapsed >= 0 && elapsed < QApplication::doubleClickInterval()) {
            FGrid->Guard([this] { FGrid->DblClick(); });
        }
    }
    QLineEdit::mousePressEvent(event);
}

void TInplaceEdit::mouseDoubleClickEvent(QMouseEvent* event)
{
    FGrid->Guard([this] { FGrid->DblClick(); });
    QLineEdit::mouseDoubleClickEvent(event);
}

void TInplaceEdit::wheelEvent(QWheelEvent* event)
{
    // The wheel scrolls the grid even while the pointer is over the editor.
    QCoreApplication::sendEvent(FGrid->viewport(), event);
}

void TInplaceEdit::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    // Qt has already switched its focus widget when this event arrives, so the test tells whether
    // the focus went back to the grid.
    FGrid->FFocusFromEditor = QApplication::focusWidget() == FGrid;
    FGrid->Guard([&] { FGrid->CheckExit(event->reason()); });
}

bool TInplaceEdit::event(QEvent* event)
{
    if (event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Tab && (FGrid->Options() & goTabs)) {
            // Accepting the override makes Qt deliver Tab as a key press instead of matching it
            // against shortcuts.
            event->accept();
            return true;
        }
    }
    return QLineEdit::event(event);
}

// ---------------------------------------------------------------------------
// The grid's side
// ---------------------------------------------------------------------------

bool TCustomGrid::CanEditAcceptKey(QChar)
{
    return true;
}

bool TCustomGrid::CanEditModify()
{
    return FCanEditModify;
}

QString TCustomGrid::GetEditMask(int, int)
{
    return QString();
}

QString TCustomGrid::GetEditText(int, int)
{
    return QString();
}

void TCustomGrid::SetEditText(int, int, const QString&) {}

// 0 sets no limit; an override returning -1 makes the cell read-only, because UpdateEdit then
// clears FCanEditModify.
int TCustomGrid::GetEditLimit()
{
    return 0;
}

TInplaceEdit* TCustomGrid::NewInplaceEditor()
{
    return new TInplaceEdit(this);
}

bool TCustomGrid::EditorAllowed()
{
    // The masked comparison demands goEditing set and goRowSelect clear: with both set, the result
    // holds two bits and differs from goEditing.
    return (FOptions & (goRowSelect | goEditing)) == goEditing && FEditorMode &&
           ((FOptions & goAlwaysShowEditor) || IsActiveControl());
}

void TCustomGrid::SetEditorMode(bool value)
{
    if (value)
        ShowEditor();
    else
        HideEditor();
}

void TCustomGrid::ShowEditor()
{
    // Set first, because EditorAllowed, asked by UpdateEdit, requires it.
    FEditorMode = true;
    UpdateEdit();
}

void TCustomGrid::HideEditor()
{
    FEditorMode = false;
    HideEditorControl();
}

void TCustomGrid::ShowEditorChar(QChar ch)
{
    ShowEditor();
    // UpdateEdit can decline to show the editor, for instance in a check-box column; the character
    // is then dropped.
    if (FInplaceEdit && FInplaceEdit->isVisible())
        FInplaceEdit->PostChar(ch);
}

void TCustomGrid::InvalidateEditor()
{
    // An index of -1 matches no current cell, so UpdateEdit loads the cell again. It also keeps
    // HideEditorControl from writing the editor's old text back over the cell's new one.
    FInplaceCol = -1;
    FInplaceRow = -1;
    UpdateEdit();
}

void TCustomGrid::UpdateEditor()
{
    UpdateEdit();
}

void TCustomGrid::UpdateEdit()
{
    // With five columns, HasSpeedButton rules out column 4 and HasCheckBox column 0.
    if ((FHasCheckBox && FCurrent.X == 0) || (FHasSpeedButton && FCurrent.X == FColCount - 1)) {
        // The check-box and button columns never get the editor.
        FEditorMode = false;
        return;
    }
    if (!EditorAllowed())
        return;
    auto load = [this] {
        // The indexes are set before loading, so that from then on typed changes go to this cell.
        FInplaceCol = FCurrent.X;
        FInplaceRow = FCurrent.Y;
        FInplaceEdit->LoadCellContents();
        FCanEditModify = FInplaceEdit->MaxLength() != -1;
        FInplaceEdit->SelectAllFromStart();
        // Does nothing while the editor is hidden; the Move at the end then shows it and hands it
        // the focus if the grid has it.
        FInplaceEdit->SetFocus();
    };
    if (!FInplaceEdit) {
        FInplaceEdit = NewInplaceEditor();
        load();
    } else if (FCurrent.X != FInplaceCol || FCurrent.Y != FInplaceRow) {
        // Stores the old cell's text and detaches the editor before the new cell is loaded into
        // it.
        HideEditorControl();
        load();
    }
    // Asked again because loading runs hooks and event handlers, which can end editing or change
    // the options.
    if (EditorAllowed())
        FInplaceEdit->Move(InplaceEditorRect(CellRect(FCurrent.X, FCurrent.Y), TextHeightOf(FFont, "SAMPLE")), true);
}

void TCustomGrid::HideEditorControl()
{
    if (!FInplaceEdit)
        return;
    // The indexes are cleared before hiding, so nothing set off by the focus change can write to
    // the old cell again.
    auto detach = [this] {
        FInplaceCol = -1;
        FInplaceRow = -1;
        FInplaceEdit->Hide();
    };
    try {
        if (FInplaceCol != -1 && FInplaceRow != -1)
            SetEditText(FInplaceCol, FInplaceRow, FInplaceEdit->text());
    } catch (...) {
        // A failed store still takes the editor down before the error goes on to the caller.
        detach();
        throw;
    }
    detach();
}

void TCustomGrid::TopLeftChanged()
{
    // Only an editor already showing follows the scroll; a hidden one is not brought up here.
    if (FEditorMode && FInplaceEdit && FInplaceEdit->isVisible())
        FInplaceEdit->Move(CellRect(FCurrent.X, FCurrent.Y), false);
}

// ---------------------------------------------------------------------------
// TCustomDrawGrid
// ---------------------------------------------------------------------------

QString TCustomDrawGrid::GetEditMask(int col, int row)
{
    QString value;
    if (OnGetEditMask)
        OnGetEditMask(col, row, value);
    return value;
}

QString TCustomDrawGrid::GetEditText(int col, int row)
{
    QString value;
    if (OnGetEditText)
        OnGetEditText(col, row, value);
    return value;
}

// The handler hears of every change while typing and again when the editor is taken down, so it
// can get the same text twice.
void TCustomDrawGrid::SetEditText(int col, int row, const QString& value)
{
    if (OnSetEditText)
        OnSetEditText(col, row, value);
}

void TCustomDrawGrid::PaintCell(TCanvas& canvas, int col, int row, const QRect& rect, TGridDrawState state)
{
    if (!OnDrawCell)
        return;
    if (!UseRightToLeftAlignment()) {
        OnDrawCell(canvas, col, row, rect, state);
        return;
    }
    // The event sees the cell where it stands on the screen, drawn unmirrored.
    QPainter& painter = canvas.Painter();
    painter.save();
    painter.resetTransform();
    // With a client width of 300, a cell at 10 that is 64 wide goes to 300 - 10 - 64 = 226 and
    // ends at 290.
    const QRect mirrored = Rect(ClientWidth() - rect.left() - rect.width(), rect.top(), ClientWidth() - rect.left(),
                                rect.top() + rect.height());
    try {
        OnDrawCell(canvas, col, row, mirrored, state);
    } catch (...) {
        // Every save needs its restore, or the cells painted afterwards would lose the mirroring
        // transform.
        painter.restore();
        throw;
    }
    painter.restore();
}

bool TCustomDrawGrid::AllowCellSelect(int col, int row)
{
    // Without a handler every cell can be selected; a handler has to clear the flag to refuse one.
    bool canSelect = true;
    if (OnSelectCell)
        OnSelectCell(col, row, canSelect);
    return canSelect;
}

void TCustomDrawGrid::ColumnMoved(int fromIndex, int toIndex)
{
    if (OnColumnMoved)
        OnColumnMoved(fromIndex, toIndex);
}

void TCustomDrawGrid::RowMoved(int fromIndex, int toIndex)
{
    if (OnRowMoved)
        OnRowMoved(fromIndex, toIndex);
}

void TCustomDrawGrid::TopLeftChanged()
{
    // The base moves the visible editor first, so the handler runs with it already in its new
    // place.
    TCustomGrid::TopLeftChanged();
    if (OnTopLeftChanged)
        OnTopLeftChanged();
}
