/*
 * Runs the editing side of the rich-text control: it gates and announces changes, inserts RTF,
 * reports current-style changes and draws a blinking caret over the document. An edit asks
 * CanChange() first, works on the data object returned by EditData(), and ends in Change(), which
 * marks the control modified, fires OnChange and lets live spelling go on. While a table cell is
 * being edited another editor sits inside this one, so several methods hand the work to it or look
 * at the innermost editor's data. The caret is kept as a rectangle and an on/off flag: moving,
 * blinking and hiding only change these and request a repaint, and paintEvent() does the drawing.
 */
#include "editing/RDEdit.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtGui/QFocusEvent>
#include <QtGui/QGuiApplication>
#include <QtGui/QPainter>
#include <QtGui/QPaintEvent>
#include <QtGui/QStyleHints>
#include <QtWidgets/QApplication>

#include "PixelDrawing.h"
#include "styles/RDStyle.h"
#include "viewer/RDLiveSpell.h"
#include "viewer/RDRTFReadProps.h"
#include "viewer/RDViewerGuard.h"

TCustomRichDocEdit::TCustomRichDocEdit(QWidget* parent) : TCustomRichDoc(parent)
{
    // Starts in the editable state: hypertext is off, as SetReadOnly(false) would leave it.
    ControlFlags = (ControlFlags & ~(cfJumpsActive | cfExternalLeading)) | cfEditor;
    Cursor = Qt::IBeamCursor;
    LiveSpellingMode = TRDLiveSpellingMode::rdlspOnChange;
    InitKeys();
}

TCustomRichDocEdit::~TCustomRichDocEdit()
{
    // Set before anything is torn down, because the focus, caret-move and style notifications test
    // Destroying() and must not reach handlers from here on.
    FDestroying = true;
    FBlinkTimer.stop();
    FCustomCaretTimer.stop();
    // The viewer part clears the document after this part is gone.
    if (TRDEditRDData* data = EditData())
        data->EditorGoing();
}

TRDEditRDData* TCustomRichDocEdit::EditData() const
{
    // The unchecked cast relies on CreateDocumentData() making a TRDEditRDData; an override has to
    // return that type or one derived from it.
    return static_cast<TRDEditRDData*>(DocumentData());
}

std::unique_ptr<TRichDocRDData> TCustomRichDocEdit::CreateDocumentData()
{
    return std::make_unique<TRDEditRDData>(this);
}

// ---- flags ----

void TCustomRichDocEdit::SetReadOnly(bool value)
{
    FReadOnly = value;
    TRDEditRDData* data = EditData();
    if (value)
        data->EnableJumps(true);
    else
        data->DisableJumps();
    // The caret stands in the innermost editor when a cell is open, so that document updates it,
    // not necessarily this one.
    TRDEditRDData* inner = InnermostEditor()->EditData();
    if (Style() != nullptr && !inner->HasNoDrawItems())
        inner->UpdateCaret(false, true, false);
    viewport()->update();
}

int TCustomRichDocEdit::UndoLimit() const
{
    return EditData()->UndoList->MaxGroupCount;
}

void TCustomRichDocEdit::SetUndoLimit(int value)
{
    EditData()->UndoList->MaxGroupCount = value;
}

// ---- changes ----

bool TCustomRichDocEdit::CanChange(bool ignoreCapture)
{
    // More than a query: a granted change has paused live spelling, given an empty document its
    // first item and dropped soft page breaks. Call it right before an edit and follow the edit
    // with Change().
    TRDEditRDData* data = EditData();
    bool allowed = !FReadOnly && Style() != nullptr && (ignoreCapture || data->GetCapturingItem() == nullptr);
    // Asked only once the fixed conditions hold, so the handler can refuse a change but cannot
    // permit one in a read-only editor.
    if (allowed && OnChanging)
        OnChanging(OutermostEditor(), allowed);
    if (!allowed) {
        data->BeepIfEnabled();
        return false;
    }
    // Live spelling stops reading the document until the change is
    // announced, and reads again from the item edited (unless a character is
    // being typed: the typed word is checked when the caret leaves it).
    if (TRDWordEnumThread* thread = SpellingThread()) {
        thread->Pause(false);
        if (!TypingCharacter()) {
            TRDEditRDData* inner = InnermostEditor()->EditData();
            const int itemNo = inner->GetCaretItemNo();
            if (itemNo >= 0)
                RestartSpellingAt(inner, itemNo, 0);
        }
    }
    data->EnsureNotEmpty();
    TCustomRichDocEdit* outermost = OutermostEditor();
    if (outermost->EditData()->ClearSoftPageBreaks())
        outermost->viewport()->update();
    return true;
}

void TCustomRichDocEdit::Change(bool clearRedo)
{
    TRDEditRDData* data = EditData();
    data->RefreshItemResizer();
    // Set before OnChange runs, so the handler already sees the new state.
    Modified = true;
    if (data->ClearSoftPageBreaks())
        viewport()->update();
    data->DisableJumps();
    if (clearRedo)
        data->RedoList->Clear();
    if (OnChange) {
        // Saved and put back because a handler may itself cause a change: if Change(false) runs
        // inside the OnChange of Change(true), the flag is false for the inner call and true again
        // for the rest of the outer one.
        const bool before = FChangeClearsRedo;
        FChangeClearsRedo = clearRedo;
        OnChange(this);
        FChangeClearsRedo = before;
    }
    // Spelling waits while this editor or the innermost one has a group open: at depth 1 nothing
    // is started, and the Change() that comes after the group has closed does it.
    if (data->UndoList->GroupModeDepth <= 0 && InnermostEditor()->EditData()->UndoList->GroupModeDepth <= 0) {
        if (SpellingThread() != nullptr)
            ContinueSpelling();
        else if (LiveSpellingMode == TRDLiveSpellingMode::rdlspOnChange)
            StartLiveSpelling();
    }
    FreeSmartPopupButton();
}

void TCustomRichDocEdit::DoCaretMove()
{
    if (Destroying())
        return;
    CaretMovedForInputMethod();
    if (OnCaretMove)
        OnCaretMove(this);
}

bool TCustomRichDocEdit::BeginUndoGroup(uint8_t kind)
{
    return EditData()->BeginUndoGroup(kind, true);
}

void TCustomRichDocEdit::SetUndoGroupMode(bool open)
{
    EditData()->SetUndoGroupMode(open);
}

void TCustomRichDocEdit::ClearUndoHistory()
{
    // An open cell editor keeps its own undo and redo lists, so the call goes down the chain
    // before this level is emptied.
    if (auto* inner = dynamic_cast<TCustomRichDocEdit*>(GetInplaceEditor()))
        inner->ClearUndoHistory();
    EditData()->UndoList->Clear();
    EditData()->RedoList->Clear();
}

namespace {

// Closes the undo group mode of an insertion and announces the change, also
// when the insertion throws.
class TEditInsertionEnd {
public:
    explicit TEditInsertionEnd(TCustomRichDocEdit& editor) : FEditor(editor) {}
    ~TEditInsertionEnd()
    {
        // Group mode has to close before the announcement, since Change() leaves spelling alone
        // while the group depth is above zero.
        FEditor.SetUndoGroupMode(false);
        FEditor.Change(true);
    }
    // Not copyable: a second object would close the group mode and announce the change twice.
    TEditInsertionEnd(const TEditInsertionEnd&) = delete;
    TEditInsertionEnd& operator=(const TEditInsertionEnd&) = delete;

private:
    TCustomRichDocEdit& FEditor;
};

// Sets the import's base path for one read and clears it afterwards.
class TEditRTFBasePath {
public:
    TEditRTFBasePath(TRDCustomRTFReaderProperties* props, const QString& path) : FProps(props)
    {
        if (FProps)
            FProps->BasePath = path;
    }
    ~TEditRTFBasePath()
    {
        if (FProps)
            FProps->BasePath.clear();
    }
    TEditRTFBasePath(const TEditRTFBasePath&) = delete;
    TEditRTFBasePath& operator=(const TEditRTFBasePath&) = delete;

private:
    TRDCustomRTFReaderProperties* FProps;
};

}  // namespace

bool TCustomRichDocEdit::InsertRTFFromStream(QIODevice& stream)
{
    if (auto* inner = dynamic_cast<TCustomRichDocEdit*>(GetInplaceEditor()))
        return inner->InsertRTFFromStream(stream);
    if (!CanChange(false))
        return true;
    TRDEditRDData* data = EditData();
    if (data->GetChosenItem() || !data->CanDeleteSelection()) {
        data->BeepIfEnabled();
        return true;
    }
    // The group is opened before the selection is deleted, so one undo brings back the old text
    // and removes the inserted RTF together. The end object is made right after group mode opens,
    // which pairs each opening with one closing on every way out.
    data->BeginUndoGroup(rdutInsert);
    data->SetUndoGroupMode(true);
    TEditInsertionEnd end(*this);
    data->DeleteSelection();
    return data->InsertRTFFromStream(stream);
}

bool TCustomRichDocEdit::InsertRTFFromFile(const QString& fileName)
{
    // Passed on before the file is opened, so the base path and LastResult are set on the settings
    // of the editor that does the reading.
    if (auto* inner = dynamic_cast<TCustomRichDocEdit*>(GetInplaceEditor()))
        return inner->InsertRTFFromFile(fileName);
    TRDCustomRTFReaderProperties* props = RTFReadProperties();
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        if (props)
            props->LastResult = RTFReadFileOpenError;
        return false;
    }
    const QString folder = QFileInfo(fileName).absolutePath();
    // The path must end in one slash: "/docs/a.rtf" gives "/docs/", while "/a.rtf" gives "/",
    // which already ends in one and gets no second. The object lives until the read below has
    // returned.
    TEditRTFBasePath base(props, folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/'));
    return InsertRTFFromStream(file);
}

int TCustomRichDocEdit::GetCaretItemIndex()
{
    return EditData()->GetCaretItemNo();
}

int TCustomRichDocEdit::GetCaretItemOffset()
{
    return EditData()->GetCaretOffset();
}

// ---- current styles ----

int TCustomRichDocEdit::CurTextStyleNo() const
{
    return EditData()->CurrentTextStyleNo;
}

int TCustomRichDocEdit::CurParaStyleNo() const
{
    return EditData()->CurrentParaNo;
}

int TCustomRichDocEdit::GetEffectiveTextStyle() const
{
    return EditData()->GetCurrentStyleNo();
}

void TCustomRichDocEdit::SetCurTextStyleNo(int value)
{
    TRDEditRDData* data = EditData();
    // An equal number is normally ignored, but with dsSubDataUnchosen set even 3 over 3 goes on
    // and fires the event.
    if (value == data->CurrentTextStyleNo && !(data->State & dsSubDataUnchosen))
        return;
    data->State &= ~dsSubDataUnchosen;
    data->CurrentTextStyleNo = value;
    DoCurTextStyleChanged();
}

void TCustomRichDocEdit::SetCurParaStyleNo(int value)
{
    TRDEditRDData* data = EditData();
    if (value == data->CurrentParaNo && !(data->State & dsSubDataUnchosen))
        return;
    // Unlike the text style setter, this leaves dsSubDataUnchosen set. To have both events fire
    // for unchanged numbers, set the paragraph style first; the text style setter clears the flag,
    // and an equal paragraph number would then return early.
    data->CurrentParaNo = value;
    DoCurParaStyleChanged();
}

void TCustomRichDocEdit::DoCurTextStyleChanged()
{
    if (Style() == nullptr || Destroying() || !OnCurTextStyleChanged)
        return;
    OnCurTextStyleChanged(OutermostEditor());
}

void TCustomRichDocEdit::DoCurParaStyleChanged()
{
    if (Style() == nullptr || Destroying() || !OnCurParaStyleChanged)
        return;
    OnCurParaStyleChanged(OutermostEditor());
}

// ---- the drawn caret ----

void TCustomRichDocEdit::InvalidateCaretRect(const QRect& rect)
{
    if (!rect.isEmpty())
        viewport()->update(rect);
}

void TCustomRichDocEdit::RestartBlink()
{
    // Each restart begins in the visible phase, so the caret does not vanish while it is being
    // moved.
    FCaretOn = true;
    const int flash = QGuiApplication::styleHints()->cursorFlashTime();
    // The flash time covers a full on-and-off cycle and the timer switches once per phase: 1000 ms
    // gives a tick every 500 ms. Zero or less means no blinking, and the caret stays on.
    if (flash > 0 && !FCaretRect.isEmpty())
        FBlinkTimer.start(flash / 2, this);
    else
        FBlinkTimer.stop();
}

void TCustomRichDocEdit::ShowDrawnCaret(const QRect& rect, const QPoint& systemPos)
{
    FCaretPos = systemPos;
    // Shown where it stands: it stays on and nothing is painted again (a
    // long document laid out a piece at a time places the caret after each
    // piece; on Wayland each repaint is a frame the compositor must take).
    if (FCaretOn && rect == FCaretRect) {
        RestartBlink();
        return;
    }
    // The old place is invalidated before the rectangle is overwritten, otherwise the caret's
    // pixels would stay behind there. An unchanged rectangle also gets here when the caret was in
    // its dark phase, because it has to be painted to show again.
    InvalidateCaretRect(FCaretRect);
    FCaretRect = rect;
    RestartBlink();
    InvalidateCaretRect(FCaretRect);
}

void TCustomRichDocEdit::HideDrawnCaret()
{
    InvalidateCaretRect(FCaretRect);
    FCaretRect = QRect();
    FCaretOn = false;
    FBlinkTimer.stop();
}

void TCustomRichDocEdit::StartCustomCaretTimer()
{
    if (CustomCaretInterval > 0)
        FCustomCaretTimer.start(CustomCaretInterval, this);
}

void TCustomRichDocEdit::StopCustomCaretTimer()
{
    FCustomCaretTimer.stop();
}

void TCustomRichDocEdit::CustomCaretTick()
{
    EditData()->DrawCustomCaret();
}

void TCustomRichDocEdit::paintEvent(QPaintEvent* e)
{
    // The document is painted first; the composition and the caret go over it.
    TCustomRichDoc::paintEvent(e);
    if (!FPreedit.isEmpty()) {
        // The composition shows its own cursor where the caret would be.
        QPainter painter(viewport());
        ViewerGuarded("paint", [&] { PaintPreedit(painter, e->rect()); });
        return;
    }
    if (!FCaretOn || FCaretRect.isEmpty() || !FCaretRect.intersects(e->rect()) || !HasFocusWithin())
        return;
    // The caret inverts the pixels it covers: those its rectangle's repaint
    // paints again at any device pixel ratio.
    QPainter painter(viewport());
    // Difference with white turns each colour channel v into 255 - v, so 0 becomes 255 and 200
    // becomes 55. It must be applied once to freshly painted pixels, as a second pass would
    // restore them.
    painter.setCompositionMode(QPainter::CompositionMode_Difference);
    FillPixels(painter, FCaretRect, Qt::white);
}

void TCustomRichDocEdit::timerEvent(QTimerEvent* e)
{
    if (e->timerId() == FBlinkTimer.timerId()) {
        // Only the phase changes here; the repaint draws the document again and adds the caret if
        // the flag is on.
        FCaretOn = !FCaretOn;
        InvalidateCaretRect(FCaretRect);
        return;
    }
    if (e->timerId() == FCustomCaretTimer.timerId()) {
        ViewerGuarded("custom caret", [this] { CustomCaretTick(); });
        return;
    }
    TCustomRichDoc::timerEvent(e);
}

void TCustomRichDocEdit::focusInEvent(QFocusEvent* e)
{
    TCustomRichDoc::focusInEvent(e);
    if (Destroying())
        return;
    ViewerGuarded("focus", [this] {
        TRDEditRDData* data = EditData();
        data->EnsureNotEmpty();
        if (Style() != nullptr && !data->HasNoDrawItems()) {
            data->UpdateCaret(true, true, false);
            viewport()->update();
        }
    });
}

void TCustomRichDocEdit::focusOutEvent(QFocusEvent* e)
{
    TCustomRichDoc::focusOutEvent(e);
    if (Destroying())
        return;
    TRDEditRDData* data = EditData();
    // Focus is only moving to a cell editor of the same document, so the caret and hypertext state
    // are left alone.
    if (data->GetAbsoluteRootData()->State & dsFocusingCellEditor)
        return;
    ViewerGuarded("focus", [this, data] {
        data->DisableJumps();
        // The document holding the edited cell leaves hypertext mode too.
        if (!FReadOnly)
            if (auto* parent = dynamic_cast<TRDEditRDData*>(data->GetAbsoluteParentData())) {
                parent->ClearJumpList();
                parent->EndJumpHover();
                parent->SetControlFlags(parent->GetControlFlags() & ~cfJumpsActive);
                parent->State &= ~dsJumpHighlighted;
            }
        RefreshMouse();
        data->EraseCustomCaret();
        HideDrawnCaret();
    });
}

// ---- scrolling moves the caret with the document ----

void TCustomRichDocEdit::DoVScrolled()
{
    TCustomRichDoc::DoVScrolled();
    if (Style() != nullptr && !EditData()->HasNoDrawItems())
        ViewerGuarded("scroll", [this] {
            // The caret is kept in client coordinates, so it has to be placed anew once the
            // document has moved under it.
            EditData()->UpdateCaret(false, true, false);
            RefreshMouse();
        });
}

void TCustomRichDocEdit::DoHScrolled()
{
    TCustomRichDoc::DoHScrolled();
    if (Style() != nullptr && !EditData()->HasNoDrawItems())
        ViewerGuarded("scroll", [this] {
            EditData()->UpdateCaret(false, true, false);
            RefreshMouse();
        });
}

void TCustomRichDocEdit::BeforeScroll()
{
    TCustomRichDoc::BeforeScroll();
    // The custom caret is erased while the document still stands where it was drawn; after the
    // scroll its old position would no longer match.
    EditData()->EraseCustomCaret();
}
