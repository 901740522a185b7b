// The viewer's keyboard, focus, context menu and posted records.

#include "viewer/RDRichDoc.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QPointer>
#include <QtGui/QContextMenuEvent>
#include <QtGui/QFocusEvent>
#include <QtGui/QGuiApplication>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>

#include "viewer/RDViewerGuard.h"
#include "viewer/RDMessageData.h"
#include "styles/RDStyle.h"

QEvent::Type TRDMessageEvent::Type()
{
    static const QEvent::Type type = QEvent::Type(QEvent::registerEventType());
    return type;
}

namespace {


bool CtrlWithoutAlt(TShiftState shift) { return (shift & ssCtrl) && !(shift & ssAlt); }

} // namespace

// ---- shortcuts ----

bool TCustomRichDoc::IsCopyShortcut(TShiftState shift, uint16_t key)
{
    return CtrlWithoutAlt(shift) && (key == 'C' || key == VK_INSERT);
}

bool TCustomRichDoc::IsCutShortcut(TShiftState shift, uint16_t key)
{
    return (CtrlWithoutAlt(shift) && key == 'X') || ((shift & ssShift) && key == VK_DELETE);
}

bool TCustomRichDoc::IsPasteShortcut(TShiftState shift, uint16_t key)
{
    return (CtrlWithoutAlt(shift) && key == 'V') || ((shift & ssShift) && key == VK_INSERT);
}

void TCustomRichDoc::CopyRequested()
{
    if (TRDScroller* editor = GetInplaceEditor()) {
        QPointer<TRDScroller> target(editor);
        QMetaObject::invokeMethod(
            editor,
            [target] {
                if (auto* doc = dynamic_cast<TCustomRichDoc*>(target.data()))
                    ViewerGuarded("copy", [doc] { doc->CopyRequested(); });
            },
            Qt::QueuedConnection);
        return;
    }
    CopySelectionDefault();
}

void TCustomRichDoc::CopySelection()
{
    DocumentData()->Copy(GetEffectiveColor(), Background());
}

bool TCustomRichDoc::CopySelectionDefault()
{
    return DocumentData()->CopyDef(GetEffectiveColor(), Background());
}

// ---- keys ----

bool TCustomRichDoc::event(QEvent* e)
{
    if (e->type() == TRDMessageEvent::Type()) {
        // The record goes with the event, whatever happens here.
        auto* message = static_cast<TRDMessageEvent*>(e);
        if (message->Data)
            ViewerGuarded("posted record", [this, message] { DispatchMessageData(*message->Data); });
        return true;
    }
    if (e->type() == QEvent::ShortcutOverride) {
        // Keys the control answers itself are not taken by the window's
        // shortcuts; every other key is left to them.
        auto* key = static_cast<QKeyEvent*>(e);
        const uint16_t vk = VirtualKeyFromQt(key->key(), key->modifiers());
        const TShiftState shift = ShiftStateFromQt(key->modifiers());
        bool takes = false;
        ViewerGuarded("shortcut", [&] { takes = TakesShortcutKey(vk, shift, KeyEventChars(*key, vk, shift)); });
        if (takes) {
            e->accept();
            return true;
        }
    }
    return TRDScroller::event(e);
}

bool TCustomRichDoc::TakesShortcutKey(uint16_t key, TShiftState shift, const QString&)
{
    const bool alt = shift & ssAlt;
    return IsCopyShortcut(shift, key)
           || (key == VK_TAB && (shift & ssCtrl) && !alt && TabNavigation() == TRDTabNavigationType::rdtnCtrlTab)
           || (KeyboardScroll && !alt && key >= VK_PRIOR && key <= VK_DOWN)
           || (key == VK_RETURN && !alt && (DialogCodes() & DlgcWantAllKeys));
}

QString TCustomRichDoc::KeyEventChars(const QKeyEvent& e, uint16_t key, TShiftState shift)
{
    const bool ctrl = shift & ssCtrl;
    const bool alt = shift & ssAlt;
    if (key == VK_TAB)
        return alt ? QString() : QStringLiteral("\t");
    if (key == VK_DELETE)
        return QString();
    // Alt makes menu keys and shortcuts, not characters (the keyboard's
    // third level arrives without Alt).
    if (alt)
        return QString();
    QString text = e.text();
    if (ctrl) {
        // Ctrl with a letter is the letter's control character; other
        // printable characters are not typed with Ctrl.
        QString control;
        if (key >= 'A' && key <= 'Z')
            control = QChar(char16_t(key - 'A' + 1));
        else
            for (QChar c : text)
                if (c.unicode() < 32)
                    control += c;
        return control;
    }
    return text;
}

int TCustomRichDoc::DialogCodes()
{
    int codes = DlgcWantArrows;
    if (TabNavigation() != TRDTabNavigationType::rdtnNone)
        codes |= DlgcWantTab;
    const TRichDocRDData& data = *DocumentData();
    if (data.FocusedItemData != nullptr && data.FocusedItemNo >= 0)
        codes |= DlgcWantAllKeys;
    return codes;
}

bool TCustomRichDoc::WantsDialogKey(uint16_t key)
{
    const int codes = DialogCodes();
    if (codes & DlgcWantAllKeys)
        return true;
    switch (key) {
    case VK_LEFT:
    case VK_UP:
    case VK_RIGHT:
    case VK_DOWN: return codes & DlgcWantArrows;
    case VK_TAB: return codes & DlgcWantTab;
    case VK_RETURN:
    case VK_ESCAPE: return false;
    default: return true;
    }
}

void TCustomRichDoc::keyPressEvent(QKeyEvent* e)
{
    KeyPresses.Pressed(*e);
    ViewerGuarded("key", [this, e] {
        uint16_t key = VirtualKeyFromQt(e->key(), e->modifiers());
        const TShiftState shift = ShiftStateFromQt(e->modifiers());
        const uint16_t pressed = key;
        // A key the dialog codes do not give the control goes on to the
        // dialog (Return to its default button) untouched.
        if (pressed != 0 && !WantsDialogKey(pressed)) {
            e->ignore();
            return;
        }
        const QString chars = KeyEventChars(*e, key, shift);
        KeyDownSwallowed = false;
        KeyDownHandled = false;
        // A key without a virtual-key code (a letter of another alphabet)
        // only types its characters.
        if (key != 0)
            KeyDown(key, shift);
        const bool typed = !KeyDownSwallowed && !Destroying() && !chars.isEmpty();
        if (typed)
            KeyCharacters(chars);
        // Another key is taken when the control acted on it or wants characters.
        const bool wanted = pressed == VK_LEFT || pressed == VK_UP || pressed == VK_RIGHT || pressed == VK_DOWN
                            || pressed == VK_TAB || pressed == VK_RETURN || pressed == VK_ESCAPE;
        if (KeyDownSwallowed || KeyDownHandled || wanted || (DialogCodes() & DlgcWantAllKeys)
            || ((DialogCodes() & DlgcWantChars) && (typed || pressed != 0)))
            e->accept();
        else
            e->ignore();
    });
}

void TCustomRichDoc::keyReleaseEvent(QKeyEvent* e)
{
    // A held key repeats its presses only: one release ends it.
    if (e->isAutoRepeat()) {
        e->accept();
        return;
    }
    ViewerGuarded("key", [this, e] {
        uint16_t key = VirtualKeyFromQt(e->key(), e->modifiers());
        // The release of a key the dialog took goes to the dialog too; so
        // does the release of a key pressed elsewhere (the Enter that opened
        // the window and put the focus here).
        const bool pressedHere = KeyPresses.Released(*e);
        if (key == 0 || !WantsDialogKey(key) || !pressedHere) {
            e->ignore();
            return;
        }
        KeyUp(key, ShiftStateFromQt(e->modifiers()));
        e->accept();
    });
}

void TCustomRichDoc::KeyDown(uint16_t& key, TShiftState shift)
{
    if (OnKeyDown)
        OnKeyDown(this, key, shift);
    if (key == 0) {
        KeyDownSwallowed = true;
        return;
    }
    // The smart popup button's shortcut (Ctrl+Shift+Down by default) clicks
    // it, and the key does nothing more (it does not scroll).
    if (SmartPopupShortcut(key, shift)) {
        key = 0;
        KeyDownHandled = true;
        return;
    }
    // The scroller's keys.
    if (KeyboardScroll) {
        KeyDownHandled = true;
        switch (key) {
        case VK_PRIOR: VScroll(TRDScrollCode::SB_PAGEUP); break;
        case VK_NEXT: VScroll(TRDScrollCode::SB_PAGEDOWN); break;
        case VK_END: VScroll(TRDScrollCode::SB_BOTTOM); break;
        case VK_HOME: VScroll(TRDScrollCode::SB_TOP); break;
        case VK_UP: VScroll(TRDScrollCode::SB_LINEUP); break;
        case VK_DOWN: VScroll(TRDScrollCode::SB_LINEDOWN); break;
        case VK_LEFT: HScroll(TRDScrollCode::SB_LINEUP); break;
        case VK_RIGHT: HScroll(TRDScrollCode::SB_LINEDOWN); break;
        default: KeyDownHandled = false; break;
        }
    }
    TRichDocRDData& data = *DocumentData();
    if (IsCopyShortcut(shift, key)) {
        CopyRequested();
        KeyDownHandled = true;
    }
    const TRDTabNavigationType navigation = TabNavigation();
    if (key == VK_TAB && navigation != TRDTabNavigationType::rdtnNone && !(shift & ssAlt)
        && (((shift & ssCtrl) && navigation == TRDTabNavigationType::rdtnCtrlTab)
            || (!(shift & ssCtrl) && navigation == TRDTabNavigationType::rdtnTab))) {
        data.State &= ~dsSkipFocusMove;
        data.MoveFocus(shift & ssShift, this);
        KeyDownHandled = true;
    }
    if (key == VK_RETURN && data.FocusedItemData != nullptr && data.FocusedItemNo >= 0) {
        data.ActivateFocusedItem();
        KeyDownHandled = true;
    }
}

void TCustomRichDoc::KeyPress(QChar& key)
{
    if (OnKeyPress)
        OnKeyPress(this, key);
}

void TCustomRichDoc::KeyCharacters(const QString& chars)
{
    for (QChar c : chars)
        KeyPress(c);
}

void TCustomRichDoc::KeyUp(uint16_t& key, TShiftState shift)
{
    if (OnKeyUp)
        OnKeyUp(this, key, shift);
}

// ---- focus ----

bool TCustomRichDoc::focusNextPrevChild(bool next)
{
    if (TabNavigation() == TRDTabNavigationType::rdtnNone || Destroying())
        return TRDScroller::focusNextPrevChild(next);
    QWidget* from = QApplication::focusWidget();
    if (from != nullptr && from != this && isAncestorOf(from) && from != viewport()) {
        // Tab returns into the viewer between its embedded controls: the
        // focus comes back here and moves on from the control it left.
        setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        if (hasFocus() && FPendingFocusReason >= 0)
            FocusArrived(from, Qt::FocusReason(FPendingFocusReason));
        return true;
    }
    if ((from == this || from == viewport()) && TabNavigation() == TRDTabNavigationType::rdtnTab) {
        bool handled = false;
        ViewerGuarded("tab", [this, next, &handled] {
            TRichDocRDData& data = *DocumentData();
            data.State &= ~dsSkipFocusMove;
            data.MoveFocus(!next, this);
            handled = true;
        });
        return handled;
    }
    return TRDScroller::focusNextPrevChild(next);
}

void TCustomRichDoc::focusInEvent(QFocusEvent* e)
{
    TRDScroller::focusInEvent(e);
    if (Destroying())
        return;
    FPendingFocusReason = -1;
    const Qt::FocusReason reason = e->reason();
    if (TabNavigation() != TRDTabNavigationType::rdtnNone && reason != Qt::ActiveWindowFocusReason
        && reason != Qt::PopupFocusReason) {
        // The widget the focus came from is known once the application
        // announces the change, right after this event.
        FPendingFocusReason = int(reason);
        if (!FFocusHooked) {
            FFocusHooked = true;
            connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
                if (FPendingFocusReason < 0)
                    return;
                if (now == this || now == viewport())
                    FocusArrived(old, Qt::FocusReason(FPendingFocusReason));
                else
                    FPendingFocusReason = -1;
            });
        }
    }
    InvalidateForFocusColors();
    if (ShowsFocusFrame())
        InvalidateFocusFrame();
}

void TCustomRichDoc::focusOutEvent(QFocusEvent* e)
{
    TRDScroller::focusOutEvent(e);
    KeyPresses.Clear();
    FPendingFocusReason = -1;
    if (!Destroying()) {
        InvalidateForFocusColors();
        if (ShowsFocusFrame())
            InvalidateFocusFrame();
    }
}

void TCustomRichDoc::FocusArrived(QWidget* from, Qt::FocusReason reason)
{
    FPendingFocusReason = -1;
    if (Destroying() || TabNavigation() == TRDTabNavigationType::rdtnNone)
        return;
    ViewerGuarded("focus", [this, from, reason] {
        TRichDocRDData& data = *DocumentData();
        // A click places the focus itself; a focus from nowhere moves nothing.
        if (from == nullptr || reason == Qt::MouseFocusReason)
            data.State |= dsSkipFocusMove;
        const bool backward = reason == Qt::BacktabFocusReason
                              || (reason != Qt::TabFocusReason
                                  && (QGuiApplication::keyboardModifiers() & Qt::ShiftModifier));
        data.MoveFocus(backward, from);
    });
}

void TCustomRichDoc::InvalidateForFocusColors()
{
    const TRDStyle* sheet = Style();
    if (sheet != nullptr
        && (sheet->SelColor != sheet->InactiveSelColor || sheet->SelTextColor != sheet->InactiveSelTextColor))
        viewport()->update();
}

// ---- the context menu ----

void TCustomRichDoc::contextMenuEvent(QContextMenuEvent* e)
{
    ViewerGuarded("context menu", [this, e] {
        if (e->reason() == QContextMenuEvent::Keyboard) {
            if (PopupMenu) {
                PopupMenu->popup(e->globalPos());
                e->accept();
            } else {
                e->ignore();
            }
            return;
        }
        // The text's menu comes with the release of the right button; here
        // only for an embedded control that shows none of its own. The
        // position is the viewport's, where the embedded controls live.
        QWidget* child = viewport()->childAt(e->pos());
        if (child == nullptr || !PopupMenu) {
            e->accept();
            return;
        }
        PopupMenu->popup(e->globalPos());
        e->accept();
    });
}

// ---- posted records ----

void TCustomRichDoc::PostMessageData(std::unique_ptr<TRDMessageData> data)
{
    if (data)
        QCoreApplication::postEvent(this, new TRDMessageEvent(std::move(data)));
}

void TCustomRichDoc::PostDragStart()
{
    QPointer<TCustomRichDoc> self(this);
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (self && !self->Destroying())
                self->StartDragOfSelection();
        },
        Qt::QueuedConnection);
}

void TCustomRichDoc::Click()
{
    if (OnClick)
        OnClick(this);
}

void TCustomRichDoc::DblClick()
{
    if (OnDblClick)
        OnDblClick(this);
}

void TCustomRichDoc::DispatchMessageData(const TRDMessageData& message)
{
    TRichDocRDData& data = *DocumentData();
    switch (message.Event) {
    case 0: {
        const auto& m = static_cast<const TRDDblClickMessageData&>(message);
        data.DoRDDblClick(m.ClickedWord, m.StyleNo);
        break;
    }
    case 1: data.DoJump(static_cast<const TRDJumpMessageData&>(message).JumpId); break;
    case 2:
    case 3: {
        const auto& m = static_cast<const TRDMouseUpDownMessageData&>(message);
        if (message.Event == 2) {
            if (data.HasRDMouseUpHandler())
                data.DoRDMouseUp(m.Button, m.Shift, m.ItemNo, m.X, m.Y);
        } else if (data.HasRDMouseDownHandler()) {
            data.DoRDMouseDown(m.Button, m.Shift, m.ItemNo, m.X, m.Y);
        }
        break;
    }
    case 4: Click(); break;
    case 5: DblClick(); break;
    case 6: {
        // The control's own mouse handling, as for a move of the mouse.
        const auto& m = static_cast<const TRDMouseMoveMessageData&>(message);
        const QPointF local(m.X, m.Y);
        QMouseEvent move(QEvent::MouseMove, local, viewport()->mapToGlobal(local), Qt::NoButton, Qt::NoButton,
                         m.Shift);
        QCoreApplication::sendEvent(viewport(), &move);
        break;
    }
    case 7:
    case 8: {
        const auto& m = static_cast<const TRDDNDMessageData&>(message);
        if (message.Event == 7) {
            if (OnDragDrop)
                OnDragDrop(this, m.Source.data(), m.X, m.Y);
        } else if (OnEndDrag) {
            OnEndDrag(this, m.Source.data(), m.X, m.Y);
        }
        break;
    }
    default: break;  // unknown records are only freed
    }
}
