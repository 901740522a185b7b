// The cell editor control and its document: what the editor does on its own
// (keys, the mouse, its posted messages) and how its document stands for the
// edited cell towards the documents above it.

#include "table-editing/RDTableInplace.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDateTime>
#include <QtCore/QPointer>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QApplication>

#include "core/RDError.h"
#include "table-editing/RDTableEditor.h"
#include "viewer/RDLiveSpell.h"
#include "viewer/RDMessageData.h"
#include "viewer/RDViewerGuard.h"
#include "styles/RDStyle.h"

namespace {

// The posted messages of the cell editor; the direction or the redo flag
// travels in the event.
class TInplaceMessageEvent : public QEvent {
public:
    // value means something different for each type: a direction for a move, 0 or 1 for an undo,
    // and nothing for a close.
    TInplaceMessageEvent(QEvent::Type type, int value) : QEvent(type), Value(value) {}
    int Value;
};

// Registers a Qt event number the first time a slot is asked for and keeps it there. Zero can mark
// an empty slot because Qt hands out user event numbers from 1000 upwards, so a registered slot
// does not look empty.
QEvent::Type InplaceRegisteredType(int& slot)
{
    if (slot == 0)
        slot = QEvent::registerEventType();
    return QEvent::Type(slot);
}

// One slot for each message, so that event() can tell the three apart by type alone.
int InplaceMoveSlot = 0;
int InplaceUndoSlot = 0;
int InplaceCloseSlot = 0;

// The control showing a document (nil when it is not a control's).
TCustomRichDoc* InplaceControlOf(TCustomRDData* data)
{
    // A document of another kind, or a null pointer, fails the cast and gives nil, so callers need
    // test only the result.
    auto* viewerData = dynamic_cast<TRichDocRDData*>(data);
    return viewerData ? viewerData->Owner : nullptr;
}

// The control of the absolute root document, looking through editors.
TCustomRichDoc* InplaceRootControl(TCustomRDData* data)
{
    return data ? InplaceControlOf(data->GetAbsoluteRootData()) : nullptr;
}

}  // namespace

// ======== the editor's document ========

TRDTableInplaceRDData::TRDTableInplaceRDData(TCustomRichDoc* owner) : TRDEditRDData(owner) {}

// Nil once the editor's own destructor has run: the control's base class
// clears this document after it, and the editor's members are gone by then.
TRDTableInplaceEdit* TRDTableInplaceRDData::InplaceEditor() const
{
    return dynamic_cast<TRDTableInplaceEdit*>(Owner);
}

// Nil in two situations: there is no editor behind the document, or the editor has no cell, as
// before SetCell. The overrides below then fall back to the base class, to this document or to
// nil.
TRDTableCellData* TRDTableInplaceRDData::EditedCell() const
{
    TRDTableInplaceEdit* editor = InplaceEditor();
    return editor ? editor->Cell : nullptr;
}

// While a cell is edited, the cell and not the editor's copy is named as the source. The cast
// gives both branches one pointer type.
TCustomRDData* TRDTableInplaceRDData::GetSourceData()
{
    TRDTableCellData* cell = EditedCell();
    return cell ? static_cast<TCustomRDData*>(cell) : this;
}

// The editor adds no level of its own: the parent is the one the cell has, not the cell itself.
// Without a cell there is no parent, and GetAbsoluteRootData makes this document its own root.
TCustomRDData* TRDTableInplaceRDData::GetAbsoluteParentData()
{
    TRDTableCellData* cell = EditedCell();
    return cell ? cell->GetAbsoluteParentData() : nullptr;
}

TCustomRDData* TRDTableInplaceRDData::GetAbsoluteRootData()
{
    TRDTableCellData* cell = EditedCell();
    return cell ? cell->GetAbsoluteRootData() : this;
}

TRDSoftPageBreakList* TRDTableInplaceRDData::GetSoftPageBreaks()
{
    TRDTableCellData* cell = EditedCell();
    return cell ? cell->GetSoftPageBreaks() : TRDEditRDData::GetSoftPageBreaks();
}

// Exactly one of the two calls fills the output arguments, so the cell's answer is not overwritten
// by the base class.
void TRDTableInplaceRDData::GetParentInfo(int& parentItemNo, std::unique_ptr<TRDLocation>& location)
{
    if (TRDTableCellData* cell = EditedCell()) {
        cell->GetParentInfo(parentItemNo, location);
        return;
    }
    TRDEditRDData::GetParentInfo(parentItemNo, location);
}

QString TRDTableInplaceRDData::DoItemHint(TCustomRDData* rdData, int itemNo, const QString& hint)
{
    if (TRDTableCellData* cell = EditedCell())
        return cell->DoItemHint(rdData, itemNo, hint);
    return TRDEditRDData::DoItemHint(rdData, itemNo, hint);
}

// Goes by OwningData rather than by the cell, so the answer comes from the owning document as soon
// as AttachTo has run, even before SetCell. GetDocParameters does the same.
void* TRDTableInplaceRDData::GetRTFReadProperties()
{
    TRDTableInplaceEdit* editor = InplaceEditor();
    TCustomRDData* owning = editor ? editor->OwningData : nullptr;
    return owning ? owning->GetRTFReadProperties() : TRDEditRDData::GetRTFReadProperties();
}

TRDDocParameters* TRDTableInplaceRDData::GetDocParameters(bool create)
{
    TRDTableInplaceEdit* editor = InplaceEditor();
    TCustomRDData* owning = editor ? editor->OwningData : nullptr;
    return owning ? owning->GetDocParameters(create) : TRDEditRDData::GetDocParameters(create);
}

void TRDTableInplaceRDData::SetDocumentSize(int width, int height, bool setHorizontal)
{
    TRDEditRDData::SetDocumentSize(width, height, setHorizontal);
    // Set even when the new size equals the old one. The flag stays up until TakeSizeChanged
    // collects it.
    SizeChanged = true;
}

// While the editor is painted as part of the table, its content must start where the cell's
// content would: with a cell offset of 40 and a padding of 2 the result is 42. Otherwise the
// editor is a window of its own and the base offset holds. GetVOffset follows the same rule
// vertically.
int TRDTableInplaceRDData::GetHOffset()
{
    TRDTableCellData* cell = EditedCell();
    if (PaintingInTable && cell && cell->GetTable())
        return cell->GetHOffset() + cell->GetTable()->GetCellHPadding();
    return TRDEditRDData::GetHOffset();
}

int TRDTableInplaceRDData::GetVOffset()
{
    TRDTableCellData* cell = EditedCell();
    if (PaintingInTable && cell && cell->GetTable())
        return cell->GetVOffset() + cell->GetTable()->GetCellVPadding();
    return TRDEditRDData::GetVOffset();
}

TRDBackground* TRDTableInplaceRDData::GetBackground()
{
    TRDTableCellData* cell = EditedCell();
    // A cell shown as selected does not offer its own background, so the selection colour set by
    // SetSelectedLook is not hidden behind it.
    if (cell && !cell->ShownSelected && cell->GetBackground())
        return cell->GetBackground();
    return TRDEditRDData::GetBackground();
}

void TRDTableInplaceRDData::PaintBackground(TCanvas& canvas, const QRect& rect)
{
    TRDTableInplaceEdit* editor = InplaceEditor();
    TRDTableCellData* cell = EditedCell();
    TRDTableItemInfo* table = editor ? editor->Table : nullptr;
    // A colour of the cell's own, or the selection's, covers everything below.
    if (!cell || !editor || !table || cell->Color != clNone || editor->ShowsSelectedLook()) {
        TRDEditRDData::PaintBackground(canvas, rect);
        return;
    }
    // What lies under the table: the document holding it where neither the
    // table nor its paragraph has a colour, else the editor's colour.
    auto* parentData = dynamic_cast<TCustomRDFormattedData*>(editor->OwningData);
    // The parent paints in its own coordinates, so the rectangle is moved by the editor's
    // position: with the editor at (30, 50), a rectangle at (0, 10) becomes one at (30, 60).
    if (editor->Transparent && parentData) {
        parentData->PaintBackground(canvas, rect.translated(editor->x(), editor->y()));
    } else if (const TColor color = GetColor(); color != clNone) {
        canvas.BrushStyle = TBrushStyle::Solid;
        canvas.BrushColor = color;
        // Only the size of rect is used here: the fill starts at the canvas origin, not at rect's
        // own corner.
        canvas.FillRect(QRect(0, 0, rect.width(), rect.height()));
    }
    // Then the table's background and the cell's picture, placed as they
    // are where the cell is not edited.
    table->PaintTableBackgroundForCell(canvas, rect, *cell);
}

void TRDTableInplaceRDData::GetParaBackground(int itemNo, QRect& rect, bool& hasBitmap, QImage& bitmap,
                                              TColor& color, bool useItemRect)
{
    TRDTableCellData* cell = EditedCell();
    if (!cell) {
        TRDEditRDData::GetParaBackground(itemNo, rect, hasBitmap, bitmap, color, useItemRect);
        return;
    }
    // The cell works on a copy, so whatever it does to the rectangle does not reach the caller.
    // The bitmap and colour results do.
    QRect copy = rect;
    cell->GetParaBackground(itemNo, copy, hasBitmap, bitmap, color, useItemRect);
}

void TRDTableInplaceRDData::ScrollRectIntoView(int x, int y, int width, int height)
{
    TRDTableInplaceEdit* editor = InplaceEditor();
    auto* parentData = editor ? dynamic_cast<TCustomRDFormattedData*>(editor->OwningData) : nullptr;
    // An editor with AllowScroll set, or one without a formatted document above it, scrolls its
    // own content. In the remaining case the point is converted: x = 5 in an editor at x = 100,
    // under a parent offset of 20, is passed on as 125.
    if (!parentData || editor->AllowScroll) {
        TRDEditRDData::ScrollRectIntoView(x, y, width, height);
        return;
    }
    // The editor never scrolls: the document holding the table does.
    parentData->ScrollRectIntoView(x + parentData->GetHOffset() + editor->x(),
                                   y + parentData->GetVOffset() + editor->y(), width, height);
}

// Asks only whether a control stands at the root, not whether that control has a handler assigned.
bool TRDTableInplaceRDData::HasJumpHandler()
{
    return InplaceRootControl(this) != nullptr;
}

// Worked through: with the root's first number 5 and the editor's first number 12, an id of 7 is
// the third jump, and 7 - 5 + 12 gives 14. With no control at the root the jump is dropped.
void TRDTableInplaceRDData::DoJump(int id)
{
    // id counts from the root's first number; the editor's jumps follow
    // those before the cell, from the first number the table gave it.
    if (TCustomRichDoc* root = InplaceRootControl(this))
        root->PostMessageData(std::make_unique<TRDJumpMessageData>(id - GetAbsoluteRootData()->FirstJumpNo + FirstJumpNo));
}

bool TRDTableInplaceRDData::HasRDDblClickHandler()
{
    return InplaceRootControl(this) != nullptr;
}

void TRDTableInplaceRDData::DoRDDblClick(const QByteArray& clickedWord, int styleNo)
{
    if (TCustomRichDoc* root = InplaceRootControl(this))
        root->PostMessageData(std::make_unique<TRDDblClickMessageData>(clickedWord, styleNo));
}

int TRDTableInplaceRDData::EnableEditorJumps()
{
    // The list is built anew (it may hold the jumps already); a link over
    // two lines has two areas but one number.
    TRDEditRDData::EnableJumps(true);
    return JumpCount;
}

// ======== the editor ========

TRDTableInplaceEdit::TRDTableInplaceEdit(QWidget* parent) : TCustomRichDocEdit(parent)
{
    SetBorderStyle(TBorderStyle::bsNone);
    setVisible(false);
    // The editor asks the documents above it for its settings.
    ControlFlags &= ~uint16_t(0x0080 | 0x0100);
    WheelStep = 0;
    SetHScrollVisible(false);
    SetVScrollVisible(false);
}

TRDTableInplaceEdit::~TRDTableInplaceEdit()
{
    // Freed by its parent or by the posted close: the table still has to
    // take the content back. Nothing raised here may leave a destructor.
    if (!ClosingAnnounced && Table != nullptr) {
        // Set before the table is called, so that PerformPendingUndo, ReleaseAsInplaceEditor and
        // the message handler do nothing if they are reached from there.
        Closing = true;
        ViewerGuarded("cell editor closing", [this] {
            if (auto* owner = dynamic_cast<TCustomRDFormattedData*>(OwningData); owner && Cell)
                owner->UnchooseSubData(Cell);
        });
        // Table is read afresh, so a table cleared during the call above is not looked up. The two
        // steps are guarded separately: a failure in the first does not keep the table editor from
        // being told.
        if (TRDTableEditor* tableEditor = Table ? FindTableEditor(*Table) : nullptr)
            ViewerGuarded("cell editor closing", [this, tableEditor] { tableEditor->EditorClosing(this, false); });
    }
    Cell = nullptr;
    Table = nullptr;
    OwningData = nullptr;
}

std::unique_ptr<TRichDocRDData> TRDTableInplaceEdit::CreateDocumentData()
{
    return std::make_unique<TRDTableInplaceRDData>(this);
}

const TRDTableEditing* TRDTableInplaceEdit::TableEditing() const
{
    TCustomRichDocEdit* main = MainEditor();
    return main ? main->TableEditing() : nullptr;
}

TRDTableInplaceRDData* TRDTableInplaceEdit::InplaceData() const
{
    // The cast is unchecked. It relies on CreateDocumentData making this editor's document a
    // TRDTableInplaceRDData.
    return static_cast<TRDTableInplaceRDData*>(EditData());
}

// Nil before AttachTo, and also when the table lies in a document that is not an editor's. Callers
// have to allow for both.
TCustomRichDocEdit* TRDTableInplaceEdit::MainEditor() const
{
    auto* data = dynamic_cast<TRDEditRDData*>(OwningData);
    return data ? data->Editor() : nullptr;
}

// mainData must not be null. The options and the style are taken as they are at this moment.
void TRDTableInplaceEdit::AttachTo(TCustomRDData* mainData)
{
    OwningData = mainData;
    Options = mainData->GetOptions();
    RDFOptions = mainData->GetRDFOptions();
    RTFOptions = mainData->GetRTFOptions();
    SetStyle(mainData->GetRDStyle());
    SetVSmallStep(1);
}

void TRDTableInplaceEdit::SetCell(int row, int col, int vPadding, int hPadding, TRDTableItemInfo* table)
{
    Row = row;
    Col = col;
    Table = table;
    // The cell must be set before the undo lists are built below: they ask for the absolute root,
    // and without a cell the editor's document would name itself.
    Cell = table->GetCell(row, col);
    TableItemNo = table->GetMyItemNo();
    LeftMargin = RightMargin = hPadding;
    TopMargin = BottomMargin = vPadding;
    // The records of the editor name the document at the top of all.
    TRDEditRDData* data = EditData();
    // The limit is read before the old list is destroyed and then given to both new lists.
    // Whatever the old lists recorded is discarded.
    const int undoLimit = data->UndoList->MaxGroupCount;
    data->UndoList = std::make_unique<TRDUndoList>(data->GetAbsoluteRootData());
    data->UndoList->MaxGroupCount = undoLimit;
    data->RedoList = std::make_unique<TRDRedoList>(data->GetAbsoluteRootData());
    data->RedoList->MaxGroupCount = undoLimit;
}

// Reads and clears in one step, so a change is reported once; a second call returns false until
// SetDocumentSize runs again. TakeContentChanged works in the same way.
bool TRDTableInplaceEdit::TakeSizeChanged()
{
    const bool changed = InplaceData()->SizeChanged;
    InplaceData()->SizeChanged = false;
    return changed;
}

bool TRDTableInplaceEdit::TakeContentChanged()
{
    const bool changed = ContentChanged;
    ContentChanged = false;
    return changed;
}

void TRDTableInplaceEdit::SetSelectedLook(bool on)
{
    // More than a shortcut: switching on twice would store the selection colour as SavedColor, and
    // switching off could then no longer bring back the real one.
    if (FSelectedLook == on)
        return;
    FSelectedLook = on;
    if (Cell)
        Cell->ShownSelected = on;
    if (on) {
        SavedColor = Color();
        // Without a style the colour stays as it is; switching off then merely sets the same
        // colour again.
        if (Style())
            SetColor(Style()->SelColor);
    } else {
        SetColor(SavedColor);
    }
    EditData()->UpdateCaret(false, true, false);
    viewport()->update();
}

void TRDTableInplaceEdit::SetVPos(int pos, bool redraw)
{
    // Only an editor shorter than its content scrolls itself.
    if (AllowScroll || pos == 0)
        TCustomRichDocEdit::SetVPos(pos, redraw);
}

// Deliberately empty: horizontal positions are ignored, even when AllowScroll is set.
void TRDTableInplaceEdit::SetHPos(int) {}

// ---- posted messages ----

QEvent::Type TRDTableInplaceEdit::MoveEventType() { return InplaceRegisteredType(InplaceMoveSlot); }
QEvent::Type TRDTableInplaceEdit::UndoEventType() { return InplaceRegisteredType(InplaceUndoSlot); }
QEvent::Type TRDTableInplaceEdit::CloseEventType() { return InplaceRegisteredType(InplaceCloseSlot); }

// Posted to the editor itself: Qt drops them with the editor when it goes
// before they are handled.
void TRDTableInplaceEdit::PostMove(int direction)
{
    // Only the low byte travels: 6 and 7 arrive unchanged, while -1 would arrive as 255. Qt takes
    // ownership of the event.
    QCoreApplication::postEvent(this, new TInplaceMessageEvent(MoveEventType(), direction & 0xFF));
}

void TRDTableInplaceEdit::PostUndo(bool redo)
{
    QCoreApplication::postEvent(this, new TInplaceMessageEvent(UndoEventType(), redo ? 1 : 0));
}

void TRDTableInplaceEdit::PostClose()
{
    QCoreApplication::postEvent(this, new TInplaceMessageEvent(CloseEventType(), 0));
}

bool TRDTableInplaceEdit::event(QEvent* e)
{
    const QEvent::Type type = e->type();
    if (type == MoveEventType() || type == UndoEventType() || type == CloseEventType()) {
        const int value = static_cast<TInplaceMessageEvent*>(e)->Value;
        ViewerGuarded("cell editor message", [this, type, value] {
            // Tested when the message is handled, not when it is posted, so messages still queued
            // when closing starts have no effect. They count as handled all the same and do not go
            // on to the base class.
            if (Closing)
                return;
            if (type == MoveEventType())
                MoveOut(value);
            else if (type == UndoEventType())
                PerformPostedUndo(value != 0);
            else
                CloseSelf();
        });
        return true;
    }
    return TCustomRichDocEdit::event(e);
}

void TRDTableInplaceEdit::MoveOut(int direction)
{
    if (TRDTableEditor* tableEditor = Table ? FindTableEditor(*Table) : nullptr)
        tableEditor->MoveOutOfCell(direction);
}

// Carries out a waiting undo or redo at once instead of leaving it to its posted message. It works
// on the lists directly, whereas PerformPostedUndo goes through the control's own Undo and Redo.
void TRDTableInplaceEdit::PerformPendingUndo()
{
    if (!UndoPending || Closing)
        return;
    // Cleared before the work starts: the posted message still arrives later, finds the flag down
    // and does not undo a second time.
    UndoPending = false;
    TCustomRichDocEdit* main = MainEditor();
    // The read-only state is taken from the main editor again; with no main editor the cell
    // becomes writable.
    SetReadOnlyFlag(main ? main->ReadOnly() : false);
    TRDEditRDData* data = EditData();
    TRDUndoList& list = PendingIsRedo ? static_cast<TRDUndoList&>(*data->RedoList) : *data->UndoList;
    if (list.Count() == 0)
        return;
    // The spelling thread is paused before the list changes the document it may be reading.
    if (TRDWordEnumThread* thread = OutermostEditor()->SpellingThread())
        thread->Pause(false);
    if (PendingIsRedo)
        list.Redo(*data);
    else
        list.Undo(*data);
    Change(false);
}

void TRDTableInplaceEdit::PerformPostedUndo(bool redo)
{
    // Done already: a press or the closing came first.
    if (!UndoPending)
        return;
    UndoPending = false;
    TCustomRichDocEdit* main = MainEditor();
    SetReadOnlyFlag(main ? main->ReadOnly() : false);
    // The base class is named on purpose: this class's own Undo and Redo would pass the request to
    // the main editor when the cell has nothing to undo or redo.
    if (redo)
        TCustomRichDocEdit::Redo();
    else
        TCustomRichDocEdit::Undo();
}

void TRDTableInplaceEdit::CloseSelf()
{
    QWidget* parent = parentWidget();
    // Closing may run other code that destroys the parent, so the pointer is guarded, and it is
    // fetched while the editor surely still exists.
    QPointer<QWidget> parentGuard(parent);
    TRDTableEditor* tableEditor = Table ? FindTableEditor(*Table) : nullptr;
    // Only the editor that the table editor currently holds is closed through it. Any other one
    // deletes itself, and does so later because it is still inside its own event handler.
    if (tableEditor && tableEditor->CellEditor == this)
        tableEditor->CloseCellEditor(true);
    else
        deleteLater();
    // The parent takes the focus back (a viewport's owner, the control).
    if (parentGuard && parentGuard->isVisible()) {
        // For a parent that is a viewport, the focus goes to the control around it; a parent
        // without a parent of its own takes the focus itself.
        QWidget* control = parentGuard->parentWidget() ? parentGuard->parentWidget() : parentGuard.data();
        control->setFocus(Qt::OtherFocusReason);
    }
}

void TRDTableInplaceEdit::ReleaseAsInplaceEditor()
{
    TRDTableEditor* tableEditor = Table ? FindTableEditor(*Table) : nullptr;
    if (tableEditor && tableEditor->CellEditor == this && !Closing) {
        // The control wants it gone whatever runs in it.
        MouseSelecting = false;
        tableEditor->CloseCellEditor(true);
        return;
    }
    // Reached when there is no table editor, when it holds another cell editor, or when closing is
    // already under way. Deletion waits for the event loop, so callers may still be running inside
    // this editor.
    hide();
    deleteLater();
}

// ---- undo: the parent's when the editor has none ----

bool TRDTableInplaceEdit::CanUndoHere()
{
    // The cell's own undo counts first; only when it has none does the main editor's list decide.
    if (UndoAction() != rdutNone)
        return true;
    TCustomRichDocEdit* main = MainEditor();
    return main && main->EditData()->UndoList->GetCurrentKind() != rdutNone;
}

void TRDTableInplaceEdit::Undo()
{
    PerformPendingUndo();
    // A read-only cell stays with the base class even when it has nothing to undo, so the request
    // does not slip through to the main editor. The pending undo runs first because it can change
    // what UndoAction reports.
    if (UndoAction() != rdutNone || ReadOnly()) {
        TCustomRichDocEdit::Undo();
        return;
    }
    if (TCustomRichDocEdit* main = MainEditor())
        main->Undo();
}

void TRDTableInplaceEdit::Redo()
{
    PerformPendingUndo();
    if (RedoAction() != rdutNone || ReadOnly()) {
        TCustomRichDocEdit::Redo();
        return;
    }
    if (TCustomRichDocEdit* main = MainEditor())
        main->Redo();
}

// ---- keys ----

void TRDTableInplaceEdit::KeyDown(uint16_t& key, TShiftState shift)
{
    // Tab moves between cells, and Ctrl+Tab is left to the base class. The move is posted so that
    // it runs after this key handler has returned; the zeroed key and the flag mark the press as
    // used up.
    if (key == VK_TAB && !(shift & ssCtrl)) {
        PostMove((shift & ssShift) ? 7 : 6);
        key = 0;
        KeyDownSwallowed = true;
        return;
    }
    TCustomRichDocEdit::KeyDown(key, shift);
}

void TRDTableInplaceEdit::KeyPress(QChar& key)
{
    // The same key press also delivers a tab character, which would otherwise end up in the text.
    // No shift state is passed in here, so Ctrl is read from the keyboard.
    if (key == QChar(u'\t') && !(QGuiApplication::keyboardModifiers() & Qt::ControlModifier)) {
        key = QChar();
        return;
    }
    TCustomRichDocEdit::KeyPress(key);
}

// ---- the mouse ----

void TRDTableInplaceEdit::mousePressEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton && LastClickTime != 0) {
        const uint64_t interval = static_cast<uint64_t>(QApplication::doubleClickInterval());
        const uint64_t now = e->timestamp();
        // The order is tested before subtracting because the values are unsigned and would wrap.
        // With an interval of 400 and a first click at 10000, a press at 10250 counts as the
        // second one; a press at 10400 does not.
        LastClickTime = now >= LastClickTime && now - LastClickTime < interval ? LastClickTime : 0;
        if (LastClickTime != 0) {
            // The second press of a double click whose first opened the editor.
            LastClickTime = 0;
            QMouseEvent dbl(QEvent::MouseButtonDblClick, e->position(), e->scenePosition(), e->globalPosition(),
                            e->button(), e->buttons(), e->modifiers());
            dbl.setTimestamp(e->timestamp());
            mouseDoubleClickEvent(&dbl);
            return;
        }
    }
    // From here on the press is an ordinary one, and clearing the time keeps later presses from
    // being paired with the opening click.
    LastClickTime = 0;
    TCustomRichDocEdit::mousePressEvent(e);
    if (e->button() == Qt::LeftButton && Table && !Closing) {
        ViewerGuarded("cell editor press", [this] {
            // The base class has handled the press already. Only if the table agrees to start a
            // cell selection does the editor begin to forward mouse moves.
            if (Table->StartCellSelection(Row, Col)) {
                if (auto* viewer = InplaceControlOf(OwningData))
                    viewer->StartAutoScrollTimer(false);
                MouseSelecting = true;
            }
        });
    }
}

void TRDTableInplaceEdit::mouseMoveEvent(QMouseEvent* e)
{
    // The made-up release clears MouseSelecting, so the forwarding below is skipped for this same
    // move.
    if (MouseSelecting && !(e->buttons() & Qt::LeftButton)) {
        // The release went elsewhere: the selection ends here as if it came.
        QMouseEvent release(QEvent::MouseButtonRelease, e->position(), e->scenePosition(), e->globalPosition(),
                            Qt::LeftButton, Qt::NoButton, e->modifiers());
        mouseReleaseEvent(&release);
    }
    if (MouseSelecting && (e->buttons() & Qt::LeftButton) && Table) {
        if (TCustomRichDoc* viewer = InplaceControlOf(OwningData)) {
            // The control showing the table extends the cell selection.
            const QPointF p = viewer->viewport()->mapFromGlobal(e->globalPosition());
            // Qt keeps sending moves to the widget that was pressed, so the viewer would not see
            // the drag by itself. The point goes through global coordinates because the two
            // widgets have different origins.
            QMouseEvent moved(QEvent::MouseMove, p, e->scenePosition(), e->globalPosition(), e->button(),
                              e->buttons(), e->modifiers());
            QCoreApplication::sendEvent(viewer->viewport(), &moved);
        }
    }
    TCustomRichDocEdit::mouseMoveEvent(e);
}

void TRDTableInplaceEdit::mouseReleaseEvent(QMouseEvent* e)
{
    TCustomRichDocEdit::mouseReleaseEvent(e);
    if (e->button() != Qt::LeftButton)
        return;
    const bool wasSelecting = MouseSelecting;
    // Cleared before the release is forwarded, so moves arriving meanwhile are no longer passed on
    // as part of the drag.
    MouseSelecting = false;
    ViewerGuarded("cell editor release", [this, e, wasSelecting] {
        if (Table && wasSelecting && Table->MouseSelecting) {
            if (TCustomRichDoc* viewer = InplaceControlOf(OwningData)) {
                const QPointF p = viewer->viewport()->mapFromGlobal(e->globalPosition());
                // The viewer's mouse-up handler is taken off while the forwarded release is
                // processed, so it is not called for it. It is put back only if the viewer
                // outlives the event.
                auto handler = std::move(viewer->OnRDMouseUp);
                // Moving from the handler does not guarantee that it is left empty, so it is
                // cleared explicitly.
                viewer->OnRDMouseUp = nullptr;
                QMouseEvent released(QEvent::MouseButtonRelease, p, e->scenePosition(), e->globalPosition(),
                                     e->button(), e->buttons(), e->modifiers());
                QPointer<TCustomRichDoc> guard(viewer);
                QCoreApplication::sendEvent(viewer->viewport(), &released);
                if (guard)
                    guard->OnRDMouseUp = std::move(handler);
            }
        }
        // A selection that took in this cell ends the editing. The close is posted so that the
        // editor is not taken down inside its own mouse handler.
        if (ShowsSelectedLook())
            PostClose();
        else
            SetSelectedLook(false);
    });
}

// The click is reported to the control at the root, so a click in a nested table reaches the
// outermost control too. Without such a control nothing is sent.
void TRDTableInplaceEdit::Click()
{
    if (TCustomRichDoc* root = InplaceRootControl(OwningData))
        root->PostMessageData(std::make_unique<TRDClickMessageData>(4));
}
