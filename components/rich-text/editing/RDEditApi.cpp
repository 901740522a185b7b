// The editor's public editing operations, undo and redo, and the edit-control
// messages as methods. Almost every operation first hands itself on to an
// editor open inside this one (over a table cell) and answers for it.

#include "editing/RDEdit.h"

#include <QtCore/QFile>
#include <QtCore/QMetaObject>
#include <QtCore/QPointer>

#include <algorithm>
#include <vector>

#include "core/RDError.h"
#include "core/RDStrUtils.h"
#include "core/RDUnicode.h"
#include "document/RDItem.h"
#include "document/RDTextItems.h"
#include "editing/RDUndo.h"
#include "items/RDPictureItems.h"
#include "styles/RDStyle.h"
#include "styles/RDStyleTemplates.h"
#include "viewer/RDLiveSpell.h"
#include "viewer/RDViewerGuard.h"

// ---- the chain of editors ----

TCustomRichDocEdit* TCustomRichDocEdit::InnerEditor()
{
    // The cast gives null both when no control is open over this one and when the open control is
    // not an editor of this kind, so callers can treat a null result as "do the work here".
    return dynamic_cast<TCustomRichDocEdit*>(GetInplaceEditor());
}

TCustomRichDocEdit* TCustomRichDocEdit::InnermostEditor()
{
    // Follows the chain one editor at a time until a link has no inner editor. With no nested
    // editor the loop body never runs and the result is this editor itself, so the result is never
    // null.
    TCustomRichDocEdit* editor = this;
    while (TCustomRichDocEdit* inner = editor->InnerEditor())
        editor = inner;
    return editor;
}

TCustomRichDocEdit* TCustomRichDocEdit::OutermostEditor()
{
    // Works from the document data instead of the widget parents: the absolute root data belongs
    // to the control at the top of the nesting. When the root is of another type, or its owner is
    // not an editor, this editor answers for itself.
    auto* root = dynamic_cast<TRichDocRDData*>(EditData()->GetAbsoluteRootData());
    if (root != nullptr)
        if (auto* editor = dynamic_cast<TCustomRichDocEdit*>(root->Owner))
            return editor;
    return this;
}

// ---- the caret's item ----

QByteArray TCustomRichDocEdit::GetCaretItemText()
{
    if (TCustomRichDocEdit* inner = InnerEditor())
        return inner->GetCaretItemText();
    // Has to run before the index is read, so that an empty document can still offer an item for
    // the caret to be in. The range check below covers the case where the index is still unusable.
    EditData()->EnsureNotEmpty();
    const int itemNo = GetCaretItemIndex();
    if (itemNo < 0 || itemNo >= GetItemCount())
        return QByteArray();
    return GetItemText(itemNo);
}

QString TCustomRichDocEdit::GetCaretItemTextW()
{
    if (TCustomRichDocEdit* inner = InnerEditor())
        return inner->GetCaretItemTextW();
    EditData()->EnsureNotEmpty();
    const int itemNo = GetCaretItemIndex();
    if (itemNo < 0 || itemNo >= GetItemCount())
        return QString();
    return GetItemTextW(itemNo);
}

void TCustomRichDocEdit::SetCaretItemText(const QByteArray& text)
{
    if (TCustomRichDocEdit* inner = InnerEditor()) {
        inner->SetCaretItemText(text);
        return;
    }
    // The index goes on unchecked because SetItemTextUndoable does nothing for one that is out of
    // range.
    SetItemTextUndoable(GetCaretItemIndex(), text);
}

void TCustomRichDocEdit::SetCaretItemText(const QString& text)
{
    if (TCustomRichDocEdit* inner = InnerEditor()) {
        inner->SetCaretItemText(text);
        return;
    }
    // Unlike the byte overload, this one has to check the index itself, because it reads the
    // item's text and paragraph style to choose the encoding before SetItemTextUndoable gets a
    // chance to refuse it.
    const int itemNo = GetCaretItemIndex();
    if (itemNo < 0 || itemNo >= GetItemCount())
        return;
    const TCustomRDItemInfo* item = EditData()->ItemAt(itemNo);
    SetItemTextUndoable(itemNo, EncodeForStyle(text, item->StyleNo, item->ParaNo));
}

// Replaces the text of one item as one undo group and keeps the selection where it was as far as
// the new text allows. It works on this editor's own data and does not hand the call on, so itemNo
// must belong to this document.
void TCustomRichDocEdit::SetItemTextUndoable(int itemNo, const QByteArray& text)
{
    TRDEditRDData* data = EditData();
    if (!CanChange(false))
        return;
    if (itemNo < 0 || itemNo >= data->ItemCount())
        return;
    data->BeginUndoGroup(rdutModifyItem);
    // The bounds are read before the text changes, because afterwards their offsets may lie beyond
    // the end of the item. They stay negative-tested below: a document without a valid selection
    // gets none set.
    int startItem = 0, startOffs = 0, endItem = 0, endOffs = 0;
    data->GetSelectionBounds(startItem, startOffs, endItem, endOffs, false);
    // The width returned here describes the item before the change and must be given back to
    // EndItemModify, so the two calls have to enclose the new text and the respelling.
    const int width = data->BeginItemModify(itemNo);
    data->ChangeItemTextRecorded(itemNo, text);
    data->RespellFrom(itemNo, 0);
    data->EndItemModify(itemNo, width);
    if (startItem >= 0 && endItem >= 0) {
        // The offsets kept inside the new text.
        auto clamp = [data](int item, int offs) {
            // The limits are asked for after the change, so they are those of the new text. If the
            // item now ends at offset 6, a caret that stood at 12 moves to 6, while one at 4 stays
            // at 4.
            return std::clamp(offs, data->StartOffsetOf(item), data->EndOffsetOf(item));
        };
        data->SetSelectionBounds(startItem, clamp(startItem, startOffs), endItem, clamp(endItem, endOffs));
    }
    Change(true);
}

TCustomRDItemInfo* TCustomRichDocEdit::GetCaretItem()
{
    if (TCustomRichDocEdit* inner = InnerEditor())
        return inner->GetCaretItem();
    const int itemNo = GetCaretItemIndex();
    if (itemNo < 0 || itemNo >= GetItemCount())
        return nullptr;
    return EditData()->ItemAt(itemNo);
}

// ---- current styles ----

int TCustomRichDocEdit::GetCurrentTextStyle()
{
    // Goes straight to the deepest editor, where the caret is, instead of passing the call down
    // level by level as the setters do. With nothing nested this reads the editor's own value.
    return InnermostEditor()->CurTextStyleNo();
}

int TCustomRichDocEdit::GetCurrentParaStyle()
{
    return InnermostEditor()->CurParaStyleNo();
}

void TCustomRichDocEdit::SetCurrentTextStyle(int styleNo)
{
    if (TCustomRichDocEdit* inner = InnerEditor()) {
        inner->SetCurrentTextStyle(styleNo);
        return;
    }
    SetCurTextStyleNo(styleNo);
}

void TCustomRichDocEdit::SetCurrentParaStyle(int paraNo)
{
    if (TCustomRichDocEdit* inner = InnerEditor()) {
        inner->SetCurrentParaStyle(paraNo);
        return;
    }
    SetCurParaStyleNo(paraNo);
}

// Makes sure that text inserted next gets a Unicode style. It leaves the current style alone when
// that is already Unicode, and also when the style sheet names no usable default, for example when
// DefUnicodeStyle is -1.
void TCustomRichDocEdit::SwitchToUnicodeStyle()
{
    if (TCustomRichDocEdit* inner = InnerEditor()) {
        inner->SwitchToUnicodeStyle();
        return;
    }
    TRDStyle* sheet = Style();
    if (sheet == nullptr)
        return;
    const int effective = GetEffectiveTextStyle();
    const int count = sheet->TextStyles().Count();
    if (effective >= 0 && effective < count && sheet->TextStyles().Items(effective)->Unicode)
        return;
    if (sheet->DefUnicodeStyle >= 0 && sheet->DefUnicodeStyle < count)
        SetCurrentTextStyle(sheet->DefUnicodeStyle);
}

// ---- insertion ----

bool TCustomRichDocEdit::BeginInsertion()
{
    TRDEditRDData* data = EditData();
    // Two checks with different reach: a chosen item is looked for in this editor, while the right
    // to delete the selection is asked of the innermost one. Either refusal beeps, unlike the
    // refusal by CanChange below.
    if (data->GetChosenItem() != nullptr || !InnermostEditor()->EditData()->CanDeleteSelection()) {
        data->State &= ~dsOpenInsertion;
        data->BeepIfEnabled();
        return false;
    }
    if (!CanChange(false)) {
        data->State &= ~dsOpenInsertion;
        return false;
    }
    data->BeginUndoGroup(rdutInsert);
    // From here on the deletion of the old selection and the insertion that follows are gathered
    // into one step, so a single undo brings the replaced text back.
    data->SetUndoGroupMode(true);
    // Deleting the selection and deselecting can change the current text style. The number is kept
    // here and put back afterwards, so that typed-over text gets the style that was current before
    // the deletion.
    const int textStyle = data->CurrentTextStyleNo;
    data->TakePendingTag();
    data->DeleteSelection();
    data->Deselect(nullptr, false);
    SetCurTextStyleNo(textStyle);
    return true;
}

// Call this only after BeginInsertion has returned true, since it closes the group mode opened
// there. It also refreshes the control, which TApiInsertionEnd leaves to the insertion itself.
void TCustomRichDocEdit::EndInsertion()
{
    EditData()->SetUndoGroupMode(false);
    EditData()->RefreshControl();
    Change(true);
}

namespace {

// Ends an insertion begun by BeginInsertion, also when the engine throws:
// group mode closed, the open-insertion bit cleared, the change announced.
// A refused insertion only clears the bit: it opened no group mode (closing
// one would leave the depth below zero, so that the next insertion would not
// be one group) and changed nothing (announcing a change would mark the
// document modified and empty the redo list).
class TApiInsertionEnd {
public:
    TApiInsertionEnd(TCustomRichDocEdit& editor, bool begun) : FEditor(editor), FBegun(begun) {}
    // Runs on return and on a throw alike. The order matters: group mode is closed first, then the
    // group is dropped if it stayed empty, and the change is announced last, when the undo list
    // and the state bit are settled.
    ~TApiInsertionEnd()
    {
        TRDEditRDData* data = FEditor.EditData();
        if (FBegun) {
            data->SetUndoGroupMode(false);
            // An insertion that changed nothing leaves no step to undo.
            data->UndoList->PopIfEmpty();
        }
        data->State &= ~dsOpenInsertion;
        if (FBegun)
            FEditor.Change(true);
    }
    TApiInsertionEnd(const TApiInsertionEnd&) = delete;
    TApiInsertionEnd& operator=(const TApiInsertionEnd&) = delete;

private:
    TCustomRichDocEdit& FEditor;
    bool FBegun;
};

}  // namespace

void TCustomRichDocEdit::InsertText(const QByteArray& text, bool caretAtStart)
{
    if (TCustomRichDocEdit* inner = InnerEditor()) {
        inner->InsertText(text, caretAtStart);
        return;
    }
    TRDEditRDData* data = EditData();
    // The bit is set before BeginInsertion, which clears it again when it refuses. After an
    // accepted insertion the guard below clears it, also when the insertion throws.
    data->State |= dsOpenInsertion;
    const bool begun = BeginInsertion();
    TApiInsertionEnd end(*this, begun);
    if (begun)
        data->InsertText(text, true, caretAtStart);
}

// The bytes are UTF-16 code units, two bytes each, so the array should have an even length. The
// style is switched before BeginInsertion, which saves the current style and restores it after the
// deletion; the Unicode style therefore survives to the insertion.
void TCustomRichDocEdit::InsertTextW(const QByteArray& utf16, bool caretAtStart)
{
    if (TCustomRichDocEdit* inner = InnerEditor()) {
        inner->InsertTextW(utf16, caretAtStart);
        return;
    }
    SwitchToUnicodeStyle();
    TRDEditRDData* data = EditData();
    data->State |= dsOpenInsertion;
    const bool begun = BeginInsertion();
    TApiInsertionEnd end(*this, begun);
    if (begun)
        data->InsertTextW(utf16, true, caretAtStart);
}

void TCustomRichDocEdit::InsertTextW(const QString& text, bool caretAtStart)
{
    // QString counts UTF-16 code units, so the byte length is twice its size: "ab" gives 4 bytes,
    // and a character outside the basic plane, being two units, also gives 4. The byte array makes
    // its own copy, so it does not depend on the string's buffer.
    InsertTextW(QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2), caretAtStart);
}

bool TCustomRichDocEdit::InsertTextFromFile(const QString& fileName)
{
    if (TCustomRichDocEdit* inner = InnerEditor())
        return inner->InsertTextFromFile(fileName);
    TRDEditRDData* data = EditData();
    data->State |= dsOpenInsertion;
    const bool begun = BeginInsertion();
    TApiInsertionEnd end(*this, begun);
    // A refused insertion also answers true, so false is left to mean that the insertion from the
    // file itself did not succeed.
    if (!begun)
        return true;
    return data->InsertTextFromFile(fileName, false, true);
}

bool TCustomRichDocEdit::InsertTextWithTag(const QByteArray& text, const TRDTag& tag)
{
    if (TCustomRichDocEdit* inner = InnerEditor())
        return inner->InsertTextWithTag(text, tag);
    if (!BeginInsertion())
        return false;
    TRDEditRDData* data = EditData();
    bool ok = false;
    {
        // The guard is made only after BeginInsertion has succeeded, hence the fixed true. Its
        // block ends before the return, so the group is closed and the change announced by the
        // time the result is handed back.
        TApiInsertionEnd end(*this, true);
        TRDStyle* sheet = Style();
        // Tabs become spaces while the text is still in single-byte form, because ExpandTabsAnsi
        // works on that form; the conversion to UTF-16 has to come after it.
        QByteArray s = ExpandTabsAnsi(text, sheet->SpacesInTab);
        const int style = data->GetCurrentStyleNo();
        auto item = data->NewTextItem(CopyStringTag(tag, data->GetOptions() & rdoTagsArePChars),
                                      data->CurrentParaNo, false, false, data->CurrentTextStyleNo);
        // Whether the text must be UTF-16 is read from the finished item, not from the style. The
        // conversion uses the code page of the current style to interpret the bytes.
        if (item->ItemOptions & rdioUnicode)
            s = AnsiToUtf16(data->CodePageOfStyle(style), s);
        QByteArray oldText;
        ok = data->InsertItemAndShow(std::move(item), s, oldText, false, false, true);
    }
    return ok;
}

bool TCustomRichDocEdit::InsertTab()
{
    if (TCustomRichDocEdit* inner = InnerEditor())
        return inner->InsertTab();
    if (!BeginInsertion())
        return false;
    TRDEditRDData* data = EditData();
    TApiInsertionEnd end(*this, true);
    auto tab = std::make_unique<TRDTabItemInfo>(data);
    // StyleNo marks the item as a tab, so the text style that applies to it has to travel
    // separately in TextStyleNo. The item's own text stays empty.
    tab->StyleNo = TabStyleNo;
    tab->TextStyleNo = data->CurrentTextStyleNo;
    tab->ParaNo = data->CurrentParaNo;
    QByteArray oldText;
    return data->InsertItemAndShow(std::move(tab), QByteArray(), oldText, false, false, true);
}

// Takes over the graphic in every case: it moves into the inner editor or the new item, and when
// the insertion is refused it is destroyed together with the parameter. The caller cannot reuse it
// after a false result.
bool TCustomRichDocEdit::InsertPicture(const QString& name, std::unique_ptr<TGraphic> graphic, TRDItemVAlign vAlign)
{
    if (TCustomRichDocEdit* inner = InnerEditor())
        return inner->InsertPicture(name, std::move(graphic), vAlign);
    if (!BeginInsertion())
        return false;
    TRDEditRDData* data = EditData();
    TApiInsertionEnd end(*this, true);
    auto item = std::make_unique<TRDGraphicItemInfo>(data, std::move(graphic), vAlign);
    item->UpdatePaletteInfo(DoInPaletteMode(), false);
    QByteArray oldText;
    // The name is stored in the system's ANSI code page, so characters which that code page lacks
    // do not survive the conversion.
    return data->InsertItemAndShow(std::move(item), QStringToAnsi(CP_ACP, name), oldText, false, false, true);
}

// Follows the pattern of BeginInsertion with its own checks and without saving the current text
// style. Refusals answer true, as in InsertTextFromFile, so false comes from the loading. The
// stream is read from wherever it currently stands.
bool TCustomRichDocEdit::InsertRDFFromStream(QIODevice& stream)
{
    if (TCustomRichDocEdit* inner = InnerEditor())
        return inner->InsertRDFFromStream(stream);
    if (!CanChange(false))
        return true;
    TRDEditRDData* data = EditData();
    if (data->GetChosenItem() != nullptr || !data->CanDeleteSelection()) {
        data->BeepIfEnabled();
        return true;
    }
    data->BeginUndoGroup(rdutInsert);
    data->SetUndoGroupMode(true);
    // Made right after group mode is opened, so a throw from the deletion or from reading the
    // stream still closes it.
    TApiInsertionEnd end(*this, true);
    data->DeleteSelection();
    return data->InsertRDFFromStream(stream);
}

bool TCustomRichDocEdit::InsertRDFFromFile(const QString& fileName)
{
    if (TCustomRichDocEdit* inner = InnerEditor())
        return inner->InsertRDFFromFile(fileName);
    QFile file(fileName);
    // The file is opened before any permission is checked, so an unreadable file answers false
    // even in an editor that would refuse the insertion.
    if (!file.open(QIODevice::ReadOnly))
        return false;
    return InsertRDFFromStream(file);
}

// Differs from its neighbours in not handing itself on: while an inner editor is open it beeps and
// leaves the document alone.
void TCustomRichDocEdit::ClearPageBreakAtCaret()
{
    TRDEditRDData* data = EditData();
    if (InnerEditor() != nullptr) {
        data->BeepIfEnabled();
        return;
    }
    if (!CanChange(false))
        return;
    data->BeginUndoGroup(rdutPageBreak);
    const int itemNo = GetCaretItemIndex();
    if (itemNo >= 0 && itemNo < data->ItemCount())
        data->SetPageBreakRecorded(itemNo, false);
    Change(true);
    viewport()->update();
}

// ---- styles ----

namespace {

// Sets the editor's conversion hook for one style operation.
class TApiHookScope {
public:
    TApiHookScope(TCustomRichDocEdit& editor, TRDStyleConversionHook hook) : FEditor(editor)
    {
        // The previous hook is moved aside, not discarded, and the destructor puts it back on
        // every way out. Scopes can therefore nest, and lambdas that capture local values are gone
        // from the editor once the operation ends.
        FOld = std::move(FEditor.StyleConversionHook);
        FEditor.StyleConversionHook = std::move(hook);
    }
    ~TApiHookScope() { FEditor.StyleConversionHook = std::move(FOld); }
    TApiHookScope(const TApiHookScope&) = delete;
    TApiHookScope& operator=(const TApiHookScope&) = delete;

private:
    TCustomRichDocEdit& FEditor;
    TRDStyleConversionHook FOld;
};

// A style application that changed nothing leaves no empty undo step behind
// (one Undo press would do nothing then).
void ApiDropEmptyGroup(TCustomRichDocEdit& editor)
{
    editor.EditData()->UndoList->PopIfEmpty();
}

}  // namespace

void TCustomRichDocEdit::ApplyTextStyle(int styleNo)
{
    if (TCustomRichDocEdit* inner = InnerEditor()) {
        inner->ApplyTextStyle(styleNo);
        return;
    }
    if (!CanChange(false))
        return;
    TRDStyle* sheet = Style();
    TApiHookScope scope(*this, [sheet](TCustomRichDocEdit*, int oldStyle, int, int value, bool appliedToText,
                                       int& newStyle, bool) {
        // Returning without a value in newStyle leaves protected text as the engine proposed it.
        // The protection counts for text alone: when appliedToText is false, the new style is
        // taken whatever the old one was.
        if (appliedToText && oldStyle >= 0 && oldStyle < sheet->TextStyles().Count()
            && (sheet->TextStyles().Items(oldStyle)->Protection & rdprStyleProtect))
            return;
        newStyle = value;
    });
    EditData()->ApplyTextStyleConversion(styleNo, 1, false);
    ApiDropEmptyGroup(*this);
}

void TCustomRichDocEdit::ApplyStyleConversion(int userData)
{
    if (TCustomRichDocEdit* inner = InnerEditor()) {
        inner->ApplyStyleConversion(userData);
        return;
    }
    if (!OnStyleConversion)
        return;
    TRDEditRDData* data = EditData();
    // Permission is asked only when something is selected. Without a selection the conversion goes
    // ahead without this check.
    if (data->DataSelectionExists(false, false) && !CanChange(false))
        return;
    TApiHookScope scope(*this, [this](TCustomRichDocEdit*, int oldStyle, int, int value, bool appliedToText,
                                      int& newStyle, bool) {
        // The handler is told about the outermost editor, the one the application knows, even when
        // the conversion runs in an editor over a cell. It is tested again here because it might
        // have been cleared while the operation runs.
        if (OnStyleConversion)
            OnStyleConversion(OutermostEditor(), oldStyle, value, appliedToText, newStyle);
    });
    data->ApplyTextStyleConversion(userData, 3, false);
    ApiDropEmptyGroup(*this);
}

void TCustomRichDocEdit::ApplyParaStyle(int paraNo)
{
    if (TCustomRichDocEdit* inner = InnerEditor()) {
        inner->ApplyParaStyle(paraNo);
        return;
    }
    if (!CanChange(false))
        return;
    // The group is opened before it is known whether any paragraph will change, which is why it
    // has to be dropped below if it stayed empty.
    BeginUndoGroup(rdutPara);
    EditData()->ApplyParaStyle(paraNo, false);
    ApiDropEmptyGroup(*this);
}

void TCustomRichDocEdit::ApplyParaStyleConversion(int userData)
{
    if (TCustomRichDocEdit* inner = InnerEditor()) {
        inner->ApplyParaStyleConversion(userData);
        return;
    }
    if (!OnParaStyleConversion || !CanChange(false))
        return;
    BeginUndoGroup(rdutPara);
    TApiHookScope scope(*this, [this](TCustomRichDocEdit*, int oldStyle, int, int value, bool appliedToText,
                                      int& newStyle, bool) {
        if (OnParaStyleConversion)
            OnParaStyleConversion(OutermostEditor(), oldStyle, value, appliedToText, newStyle);
    });
    EditData()->ApplyParaStyle(userData, true);
    ApiDropEmptyGroup(*this);
}

void TCustomRichDocEdit::ApplyParaStyleTemplate(int templateNo)
{
    if (TCustomRichDocEdit* inner = InnerEditor()) {
        inner->ApplyParaStyleTemplate(templateNo);
        return;
    }
    if (!CanChange(false))
        return;
    BeginUndoGroup(rdutPara);
    // The hook turns the template number into a style number for each old style it is asked about,
    // so paragraphs that looked different before can still differ after the template is applied.
    TApiHookScope scope(*this, [this](TCustomRichDocEdit*, int oldStyle, int, int value, bool, int& newStyle,
                                      bool) { ParaTemplateHook(oldStyle, value, newStyle); });
    // A chosen table applies the template to its selected cells (mode 4).
    EditData()->ApplyParaStyle(templateNo, true, 4);
    ApiDropEmptyGroup(*this);
}

void TCustomRichDocEdit::ApplyTextStyleTemplate(int templateNo, bool toWholeParagraphs)
{
    if (TCustomRichDocEdit* inner = InnerEditor()) {
        inner->ApplyTextStyleTemplate(templateNo, toWholeParagraphs);
        return;
    }
    if (!CanChange(false))
        return;
    BeginUndoGroup(rdutPara);
    // This hook needs more than the paragraph one: the paragraph's style, because a text style is
    // worked out against it, and whether whole paragraphs are being treated.
    TApiHookScope scope(*this, [this](TCustomRichDocEdit*, int oldStyle, int paraNo, int value, bool,
                                      int& newStyle, bool whole) {
        TextTemplateHook(oldStyle, paraNo, value, whole, newStyle);
    });
    EditData()->ApplyTextStyleConversion(templateNo, 5, toWholeParagraphs);
    ApiDropEmptyGroup(*this);
}

void TCustomRichDocEdit::ParaTemplateHook(int styleNo, int templateNo, int& newStyleNo)
{
    // The old number is the default answer, so the early returns below, for a missing sheet, an
    // index out of range or a protected style, all mean "no change".
    newStyleNo = styleNo;
    TRDStyle* sheet = Style();
    if (sheet == nullptr || styleNo < 0 || styleNo >= sheet->ParaStyles().Count())
        return;
    TParaInfos& styles = sheet->ParaStyles();
    const TParaInfo* old = styles.Items(styleNo);
    if (old->Options & rdpaoStyleProtect)
        return;
    // The template is applied to a copy, because the style in the sheet may be used by other
    // paragraphs that must not change.
    std::unique_ptr<TParaInfo> copy = styles.NewItem();
    copy->Assign(*old);
    TRDStyleTemplateCollection& templates = sheet->StyleTemplates();
    // A negative number applies the normal template. A number past the end applies none: the copy
    // then stays equal to the old style, and the search below looks for that.
    if (templateNo < 0)
        templates.ApplyNormalToParaStyle(*copy);
    else if (templateNo < templates.Count())
        templates.GetItem(templateNo)->ApplyToParaStyle(*copy, true);
    // Looks for an equal style before adding one, so that applying the same template repeatedly
    // does not keep enlarging the sheet.
    const int found = styles.FindEqualStyle(styleNo, *copy, RDAllParaInfoProperties);
    if (found >= 0) {
        newStyleNo = found;
        return;
    }
    TParaInfo* added = styles.Add();
    added->Assign(*copy);
    added->Standard = false;
    // The new style is the last one: with 5 styles before the call, Add makes 6 and the answer is
    // 5. Earlier numbers stay as they were, so items that refer to them need no update.
    newStyleNo = styles.Count() - 1;
}

void TCustomRichDocEdit::TextTemplateHook(int styleNo, int paraNo, int templateNo, bool wholeParagraphs,
                                          int& newStyleNo)
{
    newStyleNo = styleNo;
    TRDStyle* sheet = Style();
    if (sheet == nullptr || styleNo < 0 || styleNo >= sheet->TextStyles().Count())
        return;
    TFontInfos& styles = sheet->TextStyles();
    const TFontInfo* old = styles.Items(styleNo);
    if (old->Protection & rdprStyleProtect)
        return;
    // Null stands for "no usable paragraph style" and is passed on as such; an index out of range
    // does not stop the text style from being converted.
    const TParaInfo* para =
        paraNo >= 0 && paraNo < sheet->ParaStyles().Count() ? sheet->ParaStyles().Items(paraNo) : nullptr;
    std::unique_ptr<TFontInfo> copy = styles.NewItem();
    copy->Assign(*old);
    TRDStyleTemplateCollection& templates = sheet->StyleTemplates();
    if (templateNo < 0)
        templates.ApplyNormalToTextStyle(*copy, para);
    else if (templateNo < templates.Count())
        templates.GetItem(templateNo)->ApplyToTextStyle(*copy, para, !wholeParagraphs);
    const int found = styles.FindEqualStyle(styleNo, *copy, RDAllFontInfoProperties);
    if (found >= 0) {
        newStyleNo = found;
        return;
    }
    TFontInfo* added = styles.Add();
    added->Assign(*copy);
    added->Standard = false;
    newStyleNo = styles.Count() - 1;
}

// ---- item properties ----

void TCustomRichDocEdit::SetItemIntPropertyUndoable(int itemNo, int prop, int value, bool autoReformat)
{
    TRDEditRDData* data = EditData();
    if (itemNo < 0 || itemNo >= data->ItemCount())
        return;
    int old = 0;
    // Gives up when the item has no such property or already holds the value, and asks for
    // permission last. Setting the same value twice thus neither opens an undo group nor triggers
    // a refusal.
    if (!data->ItemAt(itemNo)->GetExtraIntProperty(prop, old) || old == value || !CanChange(false))
        return;
    data->BeginUndoGroup(rdutModifyItem);
    int width = 0;
    if (autoReformat)
        width = data->BeginItemModify(itemNo);
    data->SetExtraIntPropertyRecorded(itemNo, prop, value);
    // With autoReformat off, the value is recorded for undo but neither the layout nor the change
    // notice follows. A caller that sets several properties this way has to do both itself, with
    // BeginItemModify, EndItemModify and Change.
    if (autoReformat) {
        data->EndItemModify(itemNo, width);
        Change(true);
    }
}

void TCustomRichDocEdit::SetItemStrPropertyUndoable(int itemNo, int prop, const QString& value, bool autoReformat)
{
    TRDEditRDData* data = EditData();
    if (itemNo < 0 || itemNo >= data->ItemCount())
        return;
    QString old;
    // Same order of tests as for the integer property: unknown property, equal value, then
    // permission.
    if (!data->ItemAt(itemNo)->GetExtraStrProperty(prop, old) || old == value || !CanChange(false))
        return;
    data->BeginUndoGroup(rdutModifyItem);
    data->SetExtraStrPropertyRecorded(itemNo, prop, value);
    if (autoReformat)
        Change(true);
}

void TCustomRichDocEdit::SetCaretItemStrProperty(int prop, const QString& value, bool autoReformat)
{
    if (TCustomRichDocEdit* inner = InnerEditor()) {
        inner->SetCaretItemStrProperty(prop, value, autoReformat);
        return;
    }
    SetItemStrPropertyUndoable(GetCaretItemIndex(), prop, value, autoReformat);
}

int TCustomRichDocEdit::BeginItemModify(int itemNo)
{
    return EditData()->BeginItemModify(itemNo);
}

void TCustomRichDocEdit::EndItemModify(int itemNo, int width)
{
    EditData()->EndItemModify(itemNo, width);
}

// ---- undo and redo ----

uint8_t TCustomRichDocEdit::UndoAction()
{
    // The inner editor's steps come first, but if it has none, this editor's own kind is reported.
    // CanUndo therefore stays true while an inner editor with an empty list is open, and Undo must
    // deal with that case.
    if (TCustomRichDocEdit* inner = InnerEditor())
        if (const uint8_t kind = inner->UndoAction())
            return kind;
    return EditData()->UndoList->GetCurrentKind();
}

uint8_t TCustomRichDocEdit::RedoAction()
{
    if (TCustomRichDocEdit* inner = InnerEditor())
        if (const uint8_t kind = inner->RedoAction())
            return kind;
    return EditData()->RedoList->GetCurrentKind();
}

void TCustomRichDocEdit::PostInnerUndo(bool redo)
{
    // The inner editor is closed on a later turn of the event loop; the call
    // goes with this control and is dropped when it is gone by then.
    QPointer<TCustomRichDocEdit> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, redo] {
            if (self.isNull() || self->Destroying())
                return;
            // The guard keeps an exception from travelling into the Qt event loop that runs this
            // call. Closing the inner editor comes first, so that Undo or Redo then acts on this
            // editor's own list instead of being handed down again.
            ViewerGuarded(redo ? "redo" : "undo", [&self, redo] {
                self->DestroyInplaceEditor();
                if (redo)
                    self->Redo();
                else
                    self->Undo();
            });
        },
        Qt::QueuedConnection);
}

namespace {

// One step of the undo (redo) list performed. A step that cannot be done is
// reported as a failure in an event handler is, with a beep, and goes from
// the list, so that the steps under it stay reachable (it would fail again
// at every press); what it did before it failed went into the opposite list.
void ApiUndoStep(TRDEditRDData& data, TRDUndoList& list, bool redo)
{
    if (list.Groups.empty())
        return;
    // The address is kept only to recognise the step later. It is not read after the run, since
    // the step may already have been taken from the list and destroyed.
    const TRDUndoInfos* step = list.Groups.back().get();
    bool done = false;
    ViewerGuarded(redo ? "redo" : "undo", [&] {
        if (redo)
            list.Redo(data);
        else
            list.Undo(data);
        done = true;
    });
    if (done)
        return;
    // Removal is by identity, not by popping the last entry: if the failed step has already left
    // the list, nothing is removed and the step beneath it is not lost.
    std::erase_if(list.Groups, [step](const std::unique_ptr<TRDUndoInfos>& g) { return g.get() == step; });
    data.BeepIfEnabled();
}

}  // namespace

void TCustomRichDocEdit::Undo()
{
    TRDEditRDData* data = EditData();
    // Tested before the call is handed on, so a read-only outer editor also stops undo in the
    // editor open inside it.
    if (ReadOnly()) {
        RDSystemBeep();
        return;
    }
    if (TCustomRichDocEdit* inner = InnerEditor()) {
        // Three cases: the inner editor has a step and undoes it; it has none but this editor
        // does, so the inner one is closed later and the undo happens then; or neither has one and
        // the call ends quietly.
        if (inner->UndoAction() != rdutNone)
            inner->Undo();
        else if (data->UndoList->GetCurrentKind() != rdutNone)
            PostInnerUndo(false);
        return;
    }
    if (UndoAction() != 0) {
        // The spelling thread is taken from the outermost editor, even when the undo runs in a
        // nested one, and is dealt with before the step alters the items.
        if (TRDWordEnumThread* thread = OutermostEditor()->SpellingThread())
            thread->Pause(false);
        ApiUndoStep(*data, *data->UndoList, false);
        Change(false);
    } else {
        data->BeepIfEnabled();
    }
    if (isVisible())
        setFocus(Qt::OtherFocusReason);
}

void TCustomRichDocEdit::Redo()
{
    TRDEditRDData* data = EditData();
    if (ReadOnly()) {
        RDSystemBeep();
        return;
    }
    // Mirrors Undo with the redo lists: the inner editor's redo steps go first, and this editor's
    // own are reached by closing it on a later turn.
    if (TCustomRichDocEdit* inner = InnerEditor()) {
        if (inner->RedoAction() != rdutNone)
            inner->Redo();
        else if (data->RedoList->GetCurrentKind() != rdutNone)
            PostInnerUndo(true);
        return;
    }
    if (RedoAction() != 0) {
        if (TRDWordEnumThread* thread = OutermostEditor()->SpellingThread())
            thread->Pause(false);
        ApiUndoStep(*data, *data->RedoList, true);
        Change(false);
    } else {
        data->BeepIfEnabled();
    }
    if (isVisible())
        setFocus(Qt::OtherFocusReason);
}

bool TCustomRichDocEdit::CanUndo()
{
    return UndoAction() != 0;
}

bool TCustomRichDocEdit::CanRedo()
{
    return RedoAction() != 0;
}

// ---- the selection ----

void TCustomRichDocEdit::DeleteSelection()
{
    if (TCustomRichDocEdit* inner = InnerEditor()) {
        inner->DeleteSelection();
        return;
    }
    TRDEditRDData* data = EditData();
    // The selected cells of a chosen table count as a selection.
    if (!data->DataSelectionExists(false, true) || !CanChange(false))
        return;
    data->DeleteSelection();
    viewport()->update();
}

void TCustomRichDocEdit::Cut()
{
    // The order protects the content: without permission the clipboard is not touched, and if
    // copying fails nothing is deleted. The nested editor is reached through DeleteSelection,
    // which hands itself on.
    if (CanChange(false) && CopySelectionDefault())
        DeleteSelection();
}

void TCustomRichDocEdit::Clear()
{
    DeleteSelection();
}

// ---- other ----

void TCustomRichDocEdit::CreateWnd()
{
    TCustomRichDoc::CreateWnd();
    // The flag is set before the scroll bars are updated, so that this update already takes it
    // into account.
    KeepVScrollBar = true;
    UpdateScrollBars(DocWidth, DocHeight, true, true);
}

void TCustomRichDocEdit::AssignEvents(const TCustomRichDoc& source)
{
    TCustomRichDoc::AssignEvents(source);
    // A source that is a plain viewer has just the base events to give. From an editor, the
    // handlers are copied as they are, so one that is unset there becomes unset here too.
    auto* editor = dynamic_cast<const TCustomRichDocEdit*>(&source);
    if (editor == nullptr)
        return;
    OnStyleConversion = editor->OnStyleConversion;
    OnParaStyleConversion = editor->OnParaStyleConversion;
    OnItemTextEdit = editor->OnItemTextEdit;
    OnCurParaStyleChanged = editor->OnCurParaStyleChanged;
    OnCurTextStyleChanged = editor->OnCurTextStyleChanged;
    OnCaretMove = editor->OnCaretMove;
    OnPaste = editor->OnPaste;
    OnDropFiles = editor->OnDropFiles;
    OnOleDragEnter = editor->OnOleDragEnter;
    OnOleDragOver = editor->OnOleDragOver;
    OnOleDrop = editor->OnOleDrop;
    OnOleDragLeave = editor->OnOleDragLeave;
    OnDrawCustomCaret = editor->OnDrawCustomCaret;
    OnMeasureCustomCaret = editor->OnMeasureCustomCaret;
    OnItemResize = editor->OnItemResize;
}

void TCustomRichDocEdit::RefreshAll()
{
    // Starts at the top of the nesting whichever editor it is called on, and works inwards until
    // no editor is left.
    for (TCustomRichDocEdit* editor = OutermostEditor(); editor != nullptr; editor = editor->InnerEditor()) {
        editor->EditData()->RefreshControl();
        QWidget* inner = editor->GetInplaceEditor();
        for (QObject* child : editor->viewport()->children()) {
            auto* w = qobject_cast<QWidget*>(child);
            // The inplace editor is left out because hiding it would take the keyboard focus from
            // it; if it is an editor of this kind, the outer loop refreshes it next. Hidden
            // children are skipped, since the show below would make them appear.
            if (w == nullptr || w == inner || !w->isVisible())
                continue;
            w->hide();
            w->show();
        }
    }
}

void TCustomRichDocEdit::SetTabNavigation(TRDTabNavigationType value)
{
    // Refuses before the base class is called, so a rejected value leaves the setting unchanged.
    if (value != TRDTabNavigationType::rdtnNone)
        throw ERichDocError("Not supported in editor");
    TCustomRichDoc::SetTabNavigation(value);
}
