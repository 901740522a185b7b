// Keyboard and input-method input of the editor, and the keys it takes from
// the dialog around it. A key event runs KeyDown (OnKeyDown first: a key set
// to 0 there is not handled at all), then KeyPress for each character it
// types; a release runs KeyUp after the edit. The input method's commit
// string is inserted as UTF-16 in one undo group; its composition is shown
// at the caret, the rest of the caret's line drawn moved aside for it, and
// never enters the document until it is committed.

#include "editing/RDEdit.h"

#include <algorithm>
#include <limits>

#include <QtCore/QLocale>
#include <QtCore/QPointer>
#include <QtGui/QFontMetrics>
#include <QtGui/QGuiApplication>
#include <QtGui/QInputMethod>
#include <QtGui/QInputMethodEvent>
#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

#include "InputMethod.h"
#include "PixelDrawing.h"
#include "core/RDUnicode.h"
#include "editing/RDERDData.h"
#include "styles/RDStyle.h"
#include "text/RDTextMeasure.h"
#include "viewer/RDViewerGuard.h"

namespace {

// True when the round trip through the code page gives the characters back.
bool KeysFitsCodePage(TRDCodePage codePage, const QString& chars)
{
    return AnsiToQString(codePage, QStringToAnsi(codePage, chars)) == chars;
}

// Keys that do nothing in the editor.
bool KeysDoNothing(uint16_t key)
{
    return key == VK_SHIFT || key == VK_MENU || key == VK_PAUSE || key == VK_CAPITAL || key == VK_ESCAPE
           || key == 44 || (key >= 91 && key <= 93) || (key >= VK_F1 && key <= VK_F24) || key == VK_NUMLOCK
           || key == VK_SCROLL || (key >= 160 && key <= 183) || key == 229 || key >= 246;
}

bool KeysIsNavigation(uint16_t key)
{
    return key >= VK_PRIOR && key <= VK_DOWN;
}

}  // namespace

// ---- set-up, shortcuts, dialog keys ----

void TCustomRichDocEdit::InitKeys()
{
    // The caret keys move the caret, not the view.
    KeyboardScroll = false;
    setAttribute(Qt::WA_InputMethodEnabled);
    QPointer<TCustomRichDocEdit> self(this);
    connect(QGuiApplication::inputMethod(), &QInputMethod::localeChanged, this, [self] {
        if (!self || self->Destroying() || !self->HasFocusWithin())
            return;
        ViewerGuarded("input language", [&self] {
            self->InputLanguageChanged(CharsetOfLocale(QGuiApplication::inputMethod()->locale()));
        });
    });
}

bool TCustomRichDocEdit::IsUndoShortcut(TShiftState shift, uint16_t key)
{
    return !(shift & ssShift)
           && (((shift & ssCtrl) && !(shift & ssAlt) && key == 'Z') || ((shift & ssAlt) && key == VK_BACK));
}

bool TCustomRichDocEdit::IsRedoShortcut(TShiftState shift, uint16_t key)
{
    return (shift & ssShift)
           && (((shift & ssCtrl) && !(shift & ssAlt) && key == 'Z') || ((shift & ssAlt) && key == VK_BACK));
}

bool TCustomRichDocEdit::LayoutNeedsUnicode(uint32_t codePage)
{
    const int language = KeyboardLanguage();
    if (codePage == 1251)
        return language == 0x43F || language == 0x440 || language == 0x444 || language == 0x450 || language == 0x82C
               || language == 0x843 || language == 0xC1A;
    if (codePage == 1254)
        return language == 0x42C;
    return false;
}

uint8_t TCustomRichDocEdit::CharsetOfLocale(const QLocale& locale)
{
    switch (locale.language()) {
    case QLocale::Chinese:
        if (locale.script() == QLocale::TraditionalChineseScript || locale.territory() == QLocale::Taiwan
            || locale.territory() == QLocale::HongKong || locale.territory() == QLocale::Macao)
            return 136;
        return 134;
    case QLocale::Japanese: return 128;
    case QLocale::Korean: return 129;
    case QLocale::Russian:
    case QLocale::Ukrainian:
    case QLocale::Belarusian:
    case QLocale::Bulgarian:
    case QLocale::Macedonian:
    case QLocale::Kazakh:
    case QLocale::Kyrgyz:
    case QLocale::Tatar:
    case QLocale::Mongolian: return 204;
    case QLocale::Serbian: return locale.script() == QLocale::LatinScript ? 238 : 204;
    case QLocale::Greek: return 161;
    case QLocale::Turkish:
    case QLocale::Azerbaijani: return 162;
    case QLocale::Hebrew: return 177;
    case QLocale::Arabic:
    case QLocale::Persian:
    case QLocale::Urdu: return 178;
    case QLocale::Estonian:
    case QLocale::Latvian:
    case QLocale::Lithuanian: return 186;
    case QLocale::Thai: return 222;
    case QLocale::Vietnamese: return 163;
    case QLocale::Polish:
    case QLocale::Czech:
    case QLocale::Slovak:
    case QLocale::Hungarian:
    case QLocale::Romanian:
    case QLocale::Croatian:
    case QLocale::Slovenian:
    case QLocale::Albanian: return 238;
    default: return 0;
    }
}

int TCustomRichDocEdit::DialogCodes()
{
    int codes = DlgcWantArrows | DlgcWantChars;
    if (!(EditorOptions & rdoDoNotWantReturns))
        codes |= DlgcWantAllKeys;
    if (EditorOptions & rdoWantTabs)
        codes |= DlgcWantTab;
    return codes;
}

bool TCustomRichDocEdit::focusNextPrevChild(bool next)
{
    // Tab and Shift+Tab type into the editor itself; from a control inside
    // it they still move the focus.
    QWidget* from = QApplication::focusWidget();
    if ((EditorOptions & rdoWantTabs) && (from == this || from == viewport()))
        return false;
    return TCustomRichDoc::focusNextPrevChild(next);
}

bool TCustomRichDocEdit::TakesShortcutKey(uint16_t key, TShiftState shift, const QString& text)
{
    if (TCustomRichDoc::TakesShortcutKey(key, shift, text))
        return true;
    if (IsUndoShortcut(shift, key) || IsRedoShortcut(shift, key) || IsCutShortcut(shift, key)
        || IsPasteShortcut(shift, key))
        return true;
    const bool alt = shift & ssAlt;
    switch (key) {
    case VK_BACK:
    case VK_DELETE: return !alt;
    case VK_RETURN: return !alt && (DialogCodes() & DlgcWantAllKeys);
    case VK_TAB: return !alt && (DialogCodes() & DlgcWantTab);
    default: break;
    }
    if (KeysIsNavigation(key))
        return !alt;
    // Typed characters.
    for (QChar c : text)
        if (c.unicode() >= 32 && c.unicode() != 127)
            return true;
    return false;
}

// ---- keys ----

void TCustomRichDocEdit::keyPressEvent(QKeyEvent* e)
{
    ViewerGuarded("key", [this] {
        // Keyboards whose language the ANSI code pages cannot hold type UTF-16.
        const TRDCodePage codePage = KeyboardCodePage();
        if (codePage == 0 || LayoutNeedsUnicode(codePage))
            SwitchToUnicodeStyle();
    });
    TCustomRichDoc::keyPressEvent(e);
}

void TCustomRichDocEdit::KeyDown(uint16_t& key, TShiftState shift)
{
    TRDEditRDData* data = EditData();
    if (Style() != nullptr)
        data->EnsureNotEmpty();
    if (key == VK_RETURN && (EditorOptions & rdoDoNotWantReturns)) {
        key = 0;
        return;
    }
    TCustomRichDoc::KeyDown(key, shift);
    if (key == 0)
        return;
    KeyDownHandled = true;
    if (IsUndoShortcut(shift, key)) {
        Undo();
        key = 0;
    } else if (IsRedoShortcut(shift, key)) {
        Redo();
        key = 0;
    }
    if (key == 0 || Style() == nullptr)
        return;
    // Escape cancels the drag of a resize handle.
    if (key == VK_ESCAPE && data->CancelItemResize())
        return;
    const bool ctrl = shift & ssCtrl;
    const bool shifted = shift & ssShift;
    if (ctrl && (key == VK_UP || key == VK_DOWN)) {
        OutermostEditor()->VScroll(key == VK_UP ? TRDScrollCode::SB_LINEUP : TRDScrollCode::SB_LINEDOWN);
        return;
    }

    // What the key does to the selection first.
    bool repaint = false;
    if (key == VK_BACK || key == VK_DELETE) {
        if (HasSelection()) {
            if (IsCutShortcut(shift, key))
                Cut();
            else if (CanChange(false)) {
                data->DeleteSelection();
                data->RefreshControl();
            }
            return;
        }
    } else if (key == VK_CONTROL) {
        if ((EditorOptions & rdoCtrlJumps) && !(ControlFlags & cfJumpsActive)) {
            data->EnableJumps(false);
            RefreshMouse();
        }
    } else if (KeysDoNothing(key)) {
    } else if (KeysIsNavigation(key)) {
        const int caretItem = data->GetCaretItemNo();
        if (caretItem >= 0)
            SpellingWordLeft(data, caretItem);
        if (shifted) {
            data->AnchorSelectionAtCaret();
            repaint = true;
        } else {
            repaint = HasSelection();
            if (repaint)
                data->Deselect(nullptr, false);
        }
    } else if (IsCopyShortcut(shift, key)) {
        key = 0;  // the viewer's part copied
    } else if (IsCutShortcut(shift, key)) {
        Cut();
        return;
    } else if (IsPasteShortcut(shift, key)) {
        Paste();
        return;
    } else if (!(shift & (ssAlt | ssCtrl)) && key != VK_INSERT && data->GetChosenItem() == nullptr) {
        // The typed character replaces the selection.
        if (HasSelection()) {
            if (!CanChange(false))
                return;
            data->DeleteSelection();
            repaint = true;
        }
    }

    // The key's own action.
    const bool rightToLeft = BiDiMode() == TRDBiDiMode::rdbdRightToLeft;
    bool moved = true;
    switch (key) {
    case VK_BACK:
    case VK_DELETE:
        if (key == VK_BACK)
            data->BackspaceKey(ctrl);
        else
            data->DeleteKey(ctrl);
        // A read-only editor changed nothing.
        if (!ReadOnly())
            Change(true);
        return;
    case VK_RETURN:
        if (!(shifted && (EditorOptions & rdoDoNotWantShiftReturns)) && CanChange(false)
            && data->BreakParagraph(shifted)) {
            data->RefreshControl();
            Change(true);
        }
        key = 0;
        return;
    case VK_TAB:
        // Ctrl+Tab types a tab as well: its character comes after this.
        break;
    case VK_PRIOR: data->MoveCaretPageUp(); break;
    case VK_NEXT: data->MoveCaretPageDown(); break;
    case VK_HOME:
    case VK_END: {
        const int item = data->GetCaretItemNo(), offset = data->GetCaretOffset();
        if (key == VK_HOME)
            data->MoveCaretHome(ctrl);
        else
            data->MoveCaretEnd(ctrl);
        // The caret stood at the document's start (end) already.
        const bool unmoved = data->GetCaretItemNo() == item && data->GetCaretOffset() == offset;
        const bool atEdge = key == VK_HOME
                                ? data->CaretAtLineStart() && !data->CharPositions.empty()
                                      && data->CharPositions.front().DrawIndex == 0
                                : data->CaretAtLineEnd() && data->CaretOnLastLine();
        if (unmoved && atEdge) {
            TCustomRichDocEdit* outer = OutermostEditor();
            if (OnCaretGetOut)
                OnCaretGetOut(outer, key == VK_HOME ? rddTop : rddBottom);
        }
        break;
    }
    case VK_LEFT:
    case VK_RIGHT: {
        const bool leftward = (key == VK_LEFT) != rightToLeft;
        const bool atEdge = leftward ? data->MoveCaretLeft(shifted, ctrl) : data->MoveCaretRight(shifted, ctrl);
        if (atEdge) {
            TCustomRichDocEdit* outer = OutermostEditor();
            if (OnCaretGetOut)
                OnCaretGetOut(outer, leftward ? rddLeft : rddRight);
        }
        break;
    }
    case VK_UP:
    case VK_DOWN: {
        const bool atEdge = key == VK_UP ? data->MoveCaretUp(shifted, ctrl) : data->MoveCaretDown(shifted, ctrl);
        if (atEdge) {
            TCustomRichDocEdit* outer = OutermostEditor();
            if (OnCaretGetOut)
                OnCaretGetOut(outer, key == VK_UP ? rddUp : rddDown);
        }
        break;
    }
    default: moved = false; break;
    }
    if (!moved) {
        if (repaint)
            viewport()->update();
        return;
    }
    if (shifted)
        data->ExtendSelectionToCaret();
    if (repaint) {
        data->AfterMouseSelection(true);
        viewport()->update();
    }
    if (CustomCaretInterval > 0)
        data->DrawCustomCaret();
}

void TCustomRichDocEdit::KeyCharacters(const QString& chars)
{
    for (qsizetype i = 0; i < chars.size() && !Destroying(); ++i) {
        QChar c = chars[i];
        if (c.isHighSurrogate() && i + 1 < chars.size() && chars[i + 1].isLowSurrogate()) {
            // A character beyond the 16-bit range: typed whole, as UTF-16.
            TypeWideCharacters(chars.mid(i, 2));
            ++i;
        } else if (!c.isSurrogate()) {
            KeyPress(c);
        }
    }
}

void TCustomRichDocEdit::KeyPress(QChar& key)
{
    TRDEditRDData* data = EditData();
    if (key == QLatin1Char('\r') && (EditorOptions & rdoDoNotWantReturns)) {
        key = QChar(0);
        data->BeepIfEnabled();
        return;
    }
    if (!((key.unicode() >= 32 && key.unicode() != 127) || key == QLatin1Char('\t'))) {
        TCustomRichDoc::KeyPress(key);
        return;
    }
    bool allowed = false;
    {
        // Set only while the question is asked, whatever it raises.
        struct TKeysTypingFlag {
            bool& Flag;
            ~TKeysTypingFlag() { Flag = false; }
        } typing{FTypingCharacter};
        FTypingCharacter = true;
        allowed = CanChange(false);
    }
    if (!allowed)
        return;
    TCustomRichDoc::KeyPress(key);
    if (key.unicode() == 0 || Destroying())
        return;
    if (data->GetChosenItem() != nullptr) {
        data->BeepIfEnabled();
        return;
    }
    data->DeleteSelection();
    if (key == QLatin1Char('\t')) {
        if (Style()->SpacesInTab > 0)
            InsertText(QByteArray(Style()->SpacesInTab, ' '));
        else
            InsertTab();
    } else
        TypeCharacters(QString(key));
}

void TCustomRichDocEdit::TypeCharacters(const QString& chars)
{
    TRDEditRDData* data = EditData();
    const int style = GetEffectiveTextStyle();
    if (Style()->TextStyles().TextStyleAt(style)->Unicode) {
        data->TypeText(WideStringToRaw(chars));
        return;
    }
    const TRDCodePage codePage = data->CodePageOfStyle(style);
    if (KeysFitsCodePage(codePage, chars))
        data->TypeText(QStringToAnsi(codePage, chars));
    else
        TypeWideCharacters(chars);
}

void TCustomRichDocEdit::TypeWideCharacters(const QString& chars)
{
    if (Style() == nullptr || chars.isEmpty())
        return;
    SwitchToUnicodeStyle();
    TRDEditRDData* data = EditData();
    if (chars.size() == 1 && Style()->TextStyles().TextStyleAt(GetEffectiveTextStyle())->Unicode) {
        if (data->GetChosenItem() != nullptr) {
            data->BeepIfEnabled();
            return;
        }
        if (!CanChange(false))
            return;
        data->DeleteSelection();
        data->TypeText(WideStringToRaw(chars));
        return;
    }
    InsertTextW(chars);
}

void TCustomRichDocEdit::KeyUp(uint16_t& key, TShiftState shift)
{
    if (key == VK_CONTROL) {
        EditData()->DisableJumps();
        RefreshMouse();
    }
    TCustomRichDoc::KeyUp(key, shift);
}

// ---- the input method ----

void TCustomRichDocEdit::InputLanguageChanged(uint8_t charset)
{
    TRDStyle* sheet = Style();
    TRDEditRDData* data = EditData();
    if (sheet == nullptr || data->ItemCount() == 0 || !(EditorOptions & rdoAutoSwitchLang))
        return;
    const int current = GetEffectiveTextStyle();
    TFontInfos& styles = sheet->TextStyles();
    if (styles.TextStyleAt(current)->Unicode)
        return;
    int found = styles.FindStyleWithCharset(current, charset);
    if (found < 0) {
        const TFontInfo* model = styles.TextStyleAt(current);
        TFontInfo* added = styles.Add();
        added->Assign(*model);
        added->Standard = false;
        added->Charset = charset;
        found = styles.Count() - 1;
    }
    SetCurrentTextStyle(found);
}

void TCustomRichDocEdit::inputMethodEvent(QInputMethodEvent* e)
{
    ViewerGuarded("input method", [this, e] {
        if (Style() == nullptr) {
            e->ignore();
            return;
        }
        const QString commit = e->commitString();
        if (!commit.isEmpty()) {
            ++FImeCommits;
            // What is committed stays where the commit put it.
            FPreeditStartHPos = -1;
        }
        if (!commit.isEmpty() && !ReadOnly()) {
            InsertTextW(commit);
        } else if (!commit.isEmpty()) {
            EditData()->BeepIfEnabled();
        }
        const QString preedit = e->preeditString();
        // A composition replaces the selection as typing does: the selected
        // text goes as the composition starts (its own step to undo), and
        // stays gone when the composition is cancelled.
        if (!preedit.isEmpty() && !ReadOnly() && HasSelection())
            DeleteSelection();
        if (!preedit.isEmpty() && FPreedit.isEmpty())
            SwitchToUnicodeStyle();
        FPreedit = preedit;
        FPreeditCursor = int(preedit.size());
        for (const QInputMethodEvent::Attribute& a : e->attributes())
            if (a.type == QInputMethodEvent::Cursor)
                FPreeditCursor = a.start;
        KeepPreeditInView(!commit.isEmpty());
        PlacePreedit();
        e->accept();
    });
}

QRect TCustomRichDocEdit::InputMethodCursorRect()
{
    const int height = std::max(1, EditData()->CaretHeight);
    return QRect(viewport()->mapTo(this, CaretPos()), QSize(1, height));
}

QVariant TCustomRichDocEdit::inputMethodQuery(Qt::InputMethodQuery query) const
{
    auto* self = const_cast<TCustomRichDocEdit*>(this);
    QVariant answer;
    bool handled = true;
    ViewerGuarded("input method", [&] {
        switch (query) {
        case Qt::ImEnabled: answer = !FReadOnly && Style() != nullptr; break;
        case Qt::ImCursorRectangle:
        case Qt::ImAnchorRectangle: answer = self->InputMethodCursorRect(); break;
        case Qt::ImFont:
            if (Style() != nullptr)
                answer = Style()->TextStyles().TextStyleAt(GetEffectiveTextStyle())->MakeFont();
            break;
        case Qt::ImHints: answer = int(Qt::ImhMultiLine); break;
        default: handled = false; break;
        }
    });
    return handled ? answer : TCustomRichDoc::inputMethodQuery(query);
}

void TCustomRichDocEdit::CaretMovedForInputMethod()
{
    if (Destroying())
        return;
    if (!FPreedit.isEmpty())
        PlacePreedit();
    if (HasFocusWithin() && QApplication::focusWidget() == this)
        QGuiApplication::inputMethod()->update(Qt::ImCursorRectangle | Qt::ImAnchorRectangle | Qt::ImFont);
}

void TCustomRichDocEdit::PlacePreedit()
{
    // What the last paint showed and what the next one shows; the caret,
    // which a composition hides, too.
    const QRect band = PreeditBand();
    viewport()->update(FPreeditShown.united(band).united(FCaretRect));
    FPreeditShown = band;
}

QRect TCustomRichDocEdit::PreeditBand()
{
    TRDEditRDData* data = EditData();
    if (FPreedit.isEmpty() || Style() == nullptr || !data->CaretValid())
        return {};
    // The caret's line: its draw items from the one that opens it.
    const int d = data->CaretDrawItemNo;
    int first = d;
    while (first > 0 && !data->DrawItemIsLineStart(first))
        --first;
    int last = d;
    while (last + 1 < data->DrawItems.Count() && !data->DrawItemIsLineStart(last + 1))
        ++last;
    int top = data->DrawItems[d]->Top;
    int bottom = top + data->DrawItems[d]->Height;
    for (int i = first; i <= last; ++i) {
        top = std::min(top, data->DrawItems[i]->Top);
        bottom = std::max(bottom, data->DrawItems[i]->Top + data->DrawItems[i]->Height);
    }
    const int x = data->CharPositions[size_t(data->CaretCharPosNo)].PosX - data->GetHOffset();
    return QRect(x, top - data->GetVOffset(), std::max(1, viewport()->width() - x), bottom - top);
}

std::vector<int> TCustomRichDocEdit::PreeditExtents()
{
    TRDEditRDData* data = EditData();
    TRDStyle* sheet = Style();
    const int styleNo = GetEffectiveTextStyle();
    const bool stylePixels = data->GetControlFlags() & cfStylePixelsPerInch;
    const bool unicode = sheet->TextStyles().TextStyleAt(styleNo)->Unicode;
    const QByteArray raw =
        unicode ? WideStringToRaw(FPreedit) : QStringToAnsi(data->CodePageOfStyle(styleNo), FPreedit);
    std::vector<int> extents;
    TCanvas* measure = data->GetCanvas();
    sheet->ApplyStyle(*measure, styleNo, TRDBiDiMode::rdbdUnspecified, stylePixels, nullptr, false);
    int fit = 0;
    ItemTextExtentEx(*measure, raw, std::numeric_limits<int>::max() / 4, fit, &extents, unicode ? rdioUnicode : 0);
    return extents;
}

void TCustomRichDocEdit::KeepPreeditInView(bool committed)
{
    TRDEditRDData* data = EditData();
    if (FPreedit.isEmpty()) {
        // Committed, the text's layout sizes the document and the view stays
        // where the composition had it. Cancelled, the width and the place
        // from before come back (unless a layout has set the width since).
        if (!committed && FPreeditRoomWidth >= 0 && DocWidth == FPreeditRoomWidth)
            UpdateScrollBars(FPreeditDocWidth, DocHeight, true, true);
        if (!committed && FPreeditStartHPos >= 0 && HPos != FPreeditStartHPos) {
            SetHPos(FPreeditStartHPos);
            viewport()->update();
        }
        FPreeditDocWidth = FPreeditRoomWidth = FPreeditStartHPos = -1;
        return;
    }
    if (Style() == nullptr || !data->CaretValid() || data->CaretHeight == 0)
        return;
    // A line that wraps takes what is committed onto its next line: the
    // view has nowhere to go sideways.
    const int d = data->CaretDrawItemNo;
    if (!data->ParaHasOption(data->ParaOfItem(data->DrawItems[d]->ItemNo), rdpaoNoWrap) && data->GetWordWrap())
        return;
    if (FPreeditStartHPos < 0)
        FPreeditStartHPos = HPos;
    const std::vector<int> extents = PreeditExtents();
    const int width = extents.empty() ? 0 : extents.back();
    const bool unicode = Style()->TextStyles().TextStyleAt(GetEffectiveTextStyle())->Unicode;
    const int cursor = unicode ? std::clamp(FPreeditCursor, 0, int(extents.size())) : int(extents.size());
    const int cursorExtent = cursor > 0 ? extents[size_t(cursor - 1)] : 0;
    // The caret's line as wide as it is with the composition in it.
    int first = d;
    while (first > 0 && !data->DrawItemIsLineStart(first))
        --first;
    int lineRight = 0;
    for (int i = first; i < data->DrawItems.Count() && (i == first || !data->DrawItemIsLineStart(i)); ++i)
        lineRight = std::max(lineRight, data->DrawItems[i]->Left + data->DrawItems[i]->Width);
    if (FPreeditRoomWidth < 0 || DocWidth != FPreeditRoomWidth)
        FPreeditDocWidth = DocWidth;
    const int room = std::max(FPreeditDocWidth, lineRight + width + data->GetRightMargin());
    if (room != DocWidth) {
        UpdateScrollBars(room, DocHeight, true, true);
        FPreeditRoomWidth = DocWidth;
    }
    // Where the caret would stand after the composition's cursor, brought
    // into view as the caret is.
    const int old = HPos;
    const TRDCharPos& stop = data->CharPositions[size_t(data->CaretCharPosNo)];
    data->ScrollRectIntoView(stop.PosX + stop.CaretShift - 1 + cursorExtent, data->DrawItems[d]->Top - 1, 5,
                             data->CaretHeight);
    if (HPos != old)
        viewport()->update();
}

void TCustomRichDocEdit::PaintPreedit(QPainter& painter, const QRect& clip)
{
    const QRect band = PreeditBand();
    if (band.isEmpty() || !band.intersects(clip))
        return;
    TRDEditRDData* data = EditData();
    TRDStyle* sheet = Style();
    const int styleNo = GetEffectiveTextStyle();
    const bool stylePixels = data->GetControlFlags() & cfStylePixelsPerInch;
    const TFontInfo* font = sheet->TextStyles().TextStyleAt(styleNo);
    const bool unicode = font->Unicode;
    // Measured as the layout measures text, so that the line's rest stands
    // where it would stand with the composition typed in.
    const std::vector<int> extents = PreeditExtents();
    const int width = extents.empty() ? 0 : extents.back();
    painter.save();
    painter.setClipRect(clip);
    // 1. The rest of the line, painted again moved right.
    const QRect moved = QRect(band.left() + width, band.top(), band.width() - width, band.height()) & clip;
    if (!moved.isEmpty()) {
        painter.save();
        painter.translate(width, 0);
        TCanvas canvas(painter);
        data->PaintBuffered(canvas, moved.translated(-width, 0));
        painter.restore();
    }
    // 2. The composition in the gap, on the background it is typed on, its
    //    text top where the caret's text has its own (baselines matching).
    const QRect gap(band.left(), band.top(), width, band.height());
    TCanvas canvas(painter);
    const TRDDrawLineInfo* caretItem = data->DrawItems[data->CaretDrawItemNo];
    int top = caretItem->Top - data->GetVOffset();
    const int caretStyle = data->EffectiveStyleOfItem(caretItem->ItemNo);
    if (caretStyle >= 0 && caretStyle < sheet->TextStyles().Count() && caretStyle != styleNo) {
        sheet->ApplyStyle(canvas, caretStyle, TRDBiDiMode::rdbdUnspecified, stylePixels, nullptr, false);
        const qreal caretAscent = QFontMetricsF(painter.font(), painter.device()).ascent();
        sheet->ApplyStyle(canvas, styleNo, TRDBiDiMode::rdbdUnspecified, stylePixels, nullptr, false);
        top += qRound(caretAscent - QFontMetricsF(painter.font(), painter.device()).ascent());
    } else if (caretStyle < 0) {
        // Beside a picture or a control: on the line's bottom.
        sheet->ApplyStyle(canvas, styleNo, TRDBiDiMode::rdbdUnspecified, stylePixels, nullptr, false);
        top = caretItem->Top + caretItem->Height - data->GetVOffset() - QFontMetrics(painter.font()).height();
    }
    sheet->ApplyStyle(canvas, styleNo, TRDBiDiMode::rdbdUnspecified, stylePixels, nullptr, false);
    const TColor back = font->BackColor != clNone ? font->BackColor : GetEffectiveColor();
    painter.fillRect(gap, ToQColor(back));
    sheet->ApplyStyleColor(canvas, styleNo, 0, false, 0);
    canvas.BrushStyle = TBrushStyle::Clear;
    const QFontMetricsF metrics(painter.font(), painter.device());
    // On the baseline of the text beside it (a fallback font's taller
    // glyphs, Chinese ones, reach above it as they do once committed).
    const QColor fore = ToQColor(canvas.Font.Color);
    painter.setPen(fore);
    painter.setLayoutDirection(Qt::LeftToRight);
    painter.drawText(QPointF(gap.left(), top + metrics.ascent()), FPreedit);
    // 3. Its underline and the input method's cursor in it.
    const int underline = std::min(band.bottom(), top + qRound(metrics.ascent()) + 2);
    FillPixels(painter, QRect(gap.left(), underline, std::max(1, width), 1), fore);
    const int cursor = unicode ? std::clamp(FPreeditCursor, 0, int(extents.size())) : int(extents.size());
    const int cursorX = gap.left() + (cursor > 0 ? extents[size_t(cursor - 1)] : 0);
    FillPixels(painter, QRect(cursorX, top, 1, std::max(1, int(metrics.height()))), fore);
    painter.restore();
}

void TCustomRichDocEdit::CommitPreedit()
{
    if (FPreedit.isEmpty())
        return;
    const QString text = FPreedit;
    const int commits = FImeCommits;
    if (QApplication::focusWidget() == this)
        CommitInputMethodComposition([&] { return FImeCommits != commits; });
    if (FImeCommits != commits)
        return;
    // No input method committed it: the text shown goes in at the caret.
    FPreedit.clear();
    FPreeditCursor = 0;
    KeepPreeditInView(true);
    PlacePreedit();
    if (!ReadOnly() && Style() != nullptr)
        InsertTextW(text);
}

void TCustomRichDocEdit::mousePressEvent(QMouseEvent* e)
{
    ViewerGuarded("input method", [this] { CommitPreedit(); });
    TCustomRichDoc::mousePressEvent(e);
}

void TCustomRichDocEdit::mouseDoubleClickEvent(QMouseEvent* e)
{
    ViewerGuarded("input method", [this] { CommitPreedit(); });
    TCustomRichDoc::mouseDoubleClickEvent(e);
}
