#pragma once

// The rich-text editor control: the viewer plus editing. This is the part the
// editing engine calls (construction and flags, its document, read-only state,
// the undo limit, change notification, the current styles and their events,
// the caret-move notification, undo groups and clearing the history), and the
// caret the control draws over its document.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <QtCore/QBasicTimer>
#include <QtCore/QRect>
#include <QtCore/QString>
#include <QtCore/QVariant>

#include "editing/RDERDData.h"
#include "viewer/RDRichDoc.h"

class QIODevice;
class QInputMethodEvent;
class QKeyEvent;
class QMouseEvent;
class QPainter;
class QLocale;
class TCanvas;
class TGraphic;

// Options of the editor (EditorOptions).
enum TRDEditorOption : uint16_t {
    rdoClearTagOnStyleApp = 1u << 0,
    rdoCtrlJumps = 1u << 1,
    rdoDoNotWantReturns = 1u << 2,
    rdoDoNotWantShiftReturns = 1u << 3,
    rdoWantTabs = 1u << 4,
    rdoAutoSwitchLang = 1u << 5,
    rdoHideReadOnlyCaret = 1u << 6,
    rdoNoImageResize = 1u << 7,
    rdoNoCaretHighlightJumps = 1u << 8,
};
using TRDEditorOptions = uint16_t;

class TCustomRichDocEdit;

// Asked for the new style of each styled item while a style operation runs.
using TRDStyleConversionHook = std::function<void(TCustomRichDocEdit* sender, int styleNo, int paraNo, int userData,
                                                  bool appliedToText, int& newStyleNo, bool wholeParagraphs)>;

class TCustomRichDocEdit : public TCustomRichDoc {
public:
    explicit TCustomRichDocEdit(QWidget* parent = nullptr);
    ~TCustomRichDocEdit() override;

    // The editor's document.
    TRDEditRDData* EditData() const;

    bool ReadOnly() const { return FReadOnly; }
    // Read-only switches hypertext on, editable switches it off; the caret follows.
    void SetReadOnly(bool value);
    // Stores the flag without the side effects of SetReadOnly.
    void SetReadOnlyFlag(bool value) { FReadOnly = value; }
    // The caret shows where the focus is; a read-only editor that hides its
    // caret frames its view as the viewer does.
    bool ShowsFocusFrame() const override { return FReadOnly && (EditorOptions & rdoHideReadOnlyCaret); }
    // The undo list's group limit: -1 unlimited, 0 records nothing.
    int UndoLimit() const;
    void SetUndoLimit(int value);
    bool Modified = false;
    TRDEditorOptions EditorOptions = rdoCtrlJumps | rdoWantTabs;
    // Milliseconds of the custom caret's timer (0: the control's own blinking caret).
    int CustomCaretInterval = 0;

    // Whether the document may change now: not read-only, a style sheet, no
    // item capturing the mouse (unless ignoreCapture) and OnChanging agrees.
    // A refusal beeps.
    bool CanChange(bool ignoreCapture = false);
    // The document changed: modified, OnChange; clearRedo empties the redo list.
    void Change(bool clearRedo);
    // While OnChange runs: the change is a new edit, which emptied the redo
    // list (not an undo or redo step).
    bool ChangeClearsRedo() const { return FChangeClearsRedo; }
    // OnCaretMove, unless the control is going.
    void DoCaretMove();
    // Opens an undo group of the kind on the document (ending the edit of a chosen item).
    bool BeginUndoGroup(uint8_t kind);
    void SetUndoGroupMode(bool open);
    // Both lists emptied.
    void ClearUndoHistory();

    // RTF inserted at the caret through RTFReadProperties(), replacing the
    // selection, as one undo group. A refused edit inserts nothing and
    // answers true. The file variant reads relative links and pictures from
    // the file's folder; a file that does not open sets the settings'
    // LastResult to RTFReadFileOpenError and answers false.
    bool InsertRTFFromStream(QIODevice& stream);
    bool InsertRTFFromFile(const QString& fileName);

    // The caret's item and offset in it (1 while an item is chosen).
    int GetCaretItemIndex();
    int GetCaretItemOffset();

    // The current text style (may be INT_MAX: the paragraph's default) and paragraph style.
    int CurTextStyleNo() const;
    int CurParaStyleNo() const;
    // The current text style resolved against the current paragraph style.
    int GetEffectiveTextStyle() const;
    // Store the value and fire the event when it differs (or when the
    // document asks for the notification again, dsSubDataUnchosen).
    void SetCurTextStyleNo(int value);
    void SetCurParaStyleNo(int value);
    void DoCurTextStyleChanged();
    void DoCurParaStyleChanged();

    // The point that would place a system caret now (client coordinates):
    // kept at every caret update, with or without the focus.
    QPoint CaretPos() const { return FCaretPos; }
    // The caret rectangle the control draws (client coordinates; empty when none is shown).
    QRect CaretRect() const { return FCaretRect; }
    // Whether the blinking caret is in its visible phase now.
    bool CaretVisiblePhase() const { return FCaretOn; }
    // Places the drawn caret (client coordinates; height 0 hides it) and restarts its blinking.
    void ShowDrawnCaret(const QRect& rect, const QPoint& systemPos);
    void HideDrawnCaret();
    void SetCaretPosOnly(const QPoint& systemPos) { FCaretPos = systemPos; }
    // The custom caret's timer (timer 3 of the document).
    void StartCustomCaretTimer();
    void StopCustomCaretTimer();
    bool CustomCaretTimerActive() const { return FCustomCaretTimer.isActive(); }
    // One tick of the custom caret's timer: the caret is drawn again.
    void CustomCaretTick();

    std::function<void(QObject* sender)> OnChange;
    std::function<void(QObject* sender)> OnCaretMove;
    std::function<void(QObject* sender)> OnCurTextStyleChanged;
    std::function<void(QObject* sender)> OnCurParaStyleChanged;
    std::function<void(TCustomRichDocEdit* sender, bool& canEdit)> OnChanging;
    std::function<void(TCustomRichDocEdit* sender, int styleNo, int userData, bool appliedToText, int& newStyleNo)>
        OnStyleConversion;
    std::function<void(TCustomRichDocEdit* sender, int styleNo, int userData, bool appliedToText, int& newStyleNo)>
        OnParaStyleConversion;
    std::function<void(TCustomRichDocEdit* sender, const QString& oldText, TCustomRDData* rdData, int itemNo,
                       int& newTag, int& newStyleNo)>
        OnItemTextEdit;
    std::function<void(TCustomRichDocEdit* sender, TCanvas& canvas, const QRect& rect)> OnDrawCustomCaret;
    std::function<void(TCustomRichDocEdit* sender, QRect& rect)> OnMeasureCustomCaret;
    // The engine's question for the new style of each styled item while a
    // style operation runs (set by the style operations for their duration).
    TRDStyleConversionHook StyleConversionHook;

protected:
    std::unique_ptr<TRichDocRDData> CreateDocumentData() override;
    void DoVScrolled() override;
    void DoHScrolled() override;
    void BeforeScroll() override;
    void paintEvent(QPaintEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void timerEvent(QTimerEvent* e) override;

private:
    void RestartBlink();
    void InvalidateCaretRect(const QRect& rect);

    bool FReadOnly = false;
    bool FChangeClearsRedo = false;
    QPoint FCaretPos{-1, -1};
    QRect FCaretRect;
    bool FCaretOn = false;
    QBasicTimer FBlinkTimer;
    QBasicTimer FCustomCaretTimer;

    // Each concern below keeps its members in its own section (any access
    // level inside), so that the sources stay apart.
    // ---- public editing API, undo and redo, messages as methods (RDEditApi.cpp) ----
public:
    // The editor open inside this one over a table cell, when it is an editor.
    TCustomRichDocEdit* InnerEditor();
    // Follows the inner editors down as long as each is an editor.
    TCustomRichDocEdit* InnermostEditor();
    // The editor of the root document (the one that owns the whole document).
    TCustomRichDocEdit* OutermostEditor();

    // The caret's item: its text (an empty document gets one empty item
    // first), replaced as one undoable edit (rdutModifyItem), the item itself.
    QByteArray GetCaretItemText();
    QString GetCaretItemTextW();
    void SetCaretItemText(const QByteArray& text);
    // Encoded as the caret item's text style stores it.
    void SetCaretItemText(const QString& text);
    void SetItemTextUndoable(int itemNo, const QByteArray& text);
    TCustomRDItemInfo* GetCaretItem();

    // The current styles of the innermost editor; the setters delegate and
    // fire the change events when the value differs.
    int GetCurrentTextStyle();
    int GetCurrentParaStyle();
    void SetCurrentTextStyle(int styleNo);
    void SetCurrentParaStyle(int paraNo);
    // Makes the sheet's default Unicode style current when the effective
    // current text style is not Unicode (and the default is a valid style).
    void SwitchToUnicodeStyle();

    // Insertion, each one undo group of kind 2. BeginInsertion answers false
    // (nothing begun) when an item is chosen, the selection may not be
    // deleted or the change is refused; EndInsertion closes what it began.
    bool BeginInsertion();
    void EndInsertion();
    // ANSI text in the current style's code page (several lines allowed);
    // caretAtStart leaves the caret before the text.
    void InsertText(const QByteArray& text, bool caretAtStart = false);
    // UTF-16LE bytes (a byte-order mark allowed), after SwitchToUnicodeStyle.
    void InsertTextW(const QByteArray& utf16, bool caretAtStart = false);
    void InsertTextW(const QString& text, bool caretAtStart = false);
    // An ANSI text file: true when the editor refused (nothing inserted),
    // else whether the file was read.
    bool InsertTextFromFile(const QString& fileName);
    // One text item of the current style with the tag (tabs expanded).
    bool InsertTextWithTag(const QByteArray& text, const TRDTag& tag);
    bool InsertTab();
    // A picture item (taking graphic over) named name.
    bool InsertPicture(const QString& name, std::unique_ptr<TGraphic> graphic, TRDItemVAlign vAlign);
    // RDF at the caret replacing the selection; a refused edit answers true,
    // a file that does not open false.
    bool InsertRDFFromStream(QIODevice& stream);
    bool InsertRDFFromFile(const QString& fileName);

    // The page break before the caret item removed (kind 6).
    void ClearPageBreakAtCaret();

    // Styles of the selection (or of the current style / the caret's paragraphs).
    void ApplyTextStyle(int styleNo);
    void ApplyStyleConversion(int userData);
    void ApplyParaStyle(int paraNo);
    void ApplyParaStyleConversion(int userData);
    void ApplyParaStyleTemplate(int templateNo);
    void ApplyTextStyleTemplate(int templateNo, bool toWholeParagraphs);

    // Extra item properties as undoable edits (kind 13).
    void SetItemIntPropertyUndoable(int itemNo, int prop, int value, bool autoReformat);
    void SetItemStrPropertyUndoable(int itemNo, int prop, const QString& value, bool autoReformat);
    void SetCaretItemStrProperty(int prop, const QString& value, bool autoReformat);
    int BeginItemModify(int itemNo);
    void EndItemModify(int itemNo, int width);

    // The kind of the group Undo (Redo) would perform, the inner editor's
    // first; 0: nothing to undo (redo).
    uint8_t UndoAction();
    uint8_t RedoAction();
    // Read-only: a beep. An inner editor undoes first; when it cannot, it is
    // closed on a later turn of the event loop and this editor undoes then.
    virtual void Undo();
    virtual void Redo();
    bool CanUndo();
    bool CanRedo();
    // The selection deleted as one undoable edit (kind 1).
    virtual void DeleteSelection();
    // The selection copied, then deleted; Clear only deletes it.
    void Cut();
    void Clear();

    // The viewer's handlers, then (from an editor) the editor's.
    void AssignEvents(const TCustomRichDoc& source);
    // Every editor of the chain repainted now, embedded controls over it.
    void RefreshAll();
    // Only rdtnNone may be written: anything else raises "Not supported in editor".
    void SetTabNavigation(TRDTabNavigationType value);


protected:
    // The window's settings: the vertical bar, when shown, is kept in place
    // (disabled while there is nothing to scroll), so that the text does
    // not reflow when the document grows past the window.
    void CreateWnd() override;

private:
    // The hooks of the style operations.
    void ParaTemplateHook(int styleNo, int templateNo, int& newStyleNo);
    void TextTemplateHook(int styleNo, int paraNo, int templateNo, bool wholeParagraphs, int& newStyleNo);
    // The queued close of the inner editor, then Undo (Redo).
    void PostInnerUndo(bool redo);
    // ---- end ----
    // ---- keys, input method, dialog keys (RDEditKeys.cpp) ----
public:
    // Where the caret would have left the document (OnCaretGetOut).
    enum TRDCaretGetOutDirection : uint8_t { rddLeft, rddUp, rddRight, rddDown, rddTop, rddBottom };
    // The caret was asked to go past the document's edge: this editor's handler, fired with
    // the outermost editor as sender (a cell editor moves to the neighbour cell).
    std::function<void(TCustomRichDocEdit* sender, TRDCaretGetOutDirection direction)> OnCaretGetOut;

    // Undo is Ctrl+Z without Alt, or Alt+Backspace, without Shift; redo the same with Shift.
    static bool IsUndoShortcut(TShiftState shift, uint16_t key);
    static bool IsRedoShortcut(TShiftState shift, uint16_t key);
    // Whether keys of the keyboard's language type characters that the code
    // page cannot hold (the editor then types UTF-16).
    static bool LayoutNeedsUnicode(uint32_t codePage);
    // The character set of an input method's language.
    static uint8_t CharsetOfLocale(const QLocale& locale);

    // The arrows and characters; every key unless rdoDoNotWantReturns; Tab with rdoWantTabs.
    int DialogCodes() override;
    // The input method's language changed to one of the character set:
    // with rdoAutoSwitchLang, a non-empty document and an ANSI current
    // style, the current style becomes the one of that character set
    // (appended to the sheet when there is none).
    void InputLanguageChanged(uint8_t charset);
    // True only while a typed character asks CanChange (live spelling then
    // pauses without moving).
    bool TypingCharacter() const { return FTypingCharacter; }
    // The input method's composition shown at the caret, never in the
    // document: the rest of the caret's line is drawn moved aside for it.
    QString PreeditText() const { return FPreedit; }
    // A composition still shown goes into the document where it was typed,
    // once: the input method is asked to commit it, then (when it did not)
    // to forget it, which some commit it for; when neither commits it, the
    // editor inserts the text shown.
    void CommitPreedit();
    // The rectangle the input method is told about (this widget's coordinates).
    QRect InputMethodCursorRect();
    // After the caret was placed: the input method and the composition follow it.
    void CaretMovedForInputMethod();

protected:
    // Set up from the constructor: the input method, the keys the scroller leaves to the editor.
    void InitKeys();
    void KeyDown(uint16_t& key, TShiftState shift) override;
    void KeyPress(QChar& key) override;
    // KeyPress for each character; a surrogate pair is typed whole as UTF-16.
    void KeyCharacters(const QString& chars) override;
    void KeyUp(uint16_t& key, TShiftState shift) override;
    bool TakesShortcutKey(uint16_t key, TShiftState shift, const QString& text) override;
    void keyPressEvent(QKeyEvent* e) override;
    bool focusNextPrevChild(bool next) override;
    void inputMethodEvent(QInputMethodEvent* e) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    // A press commits a composition before it moves the caret.
    void mousePressEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;

private:
    // A character KeyPress let through: in the current style's encoding;
    // one its code page cannot hold as UTF-16 (TypeWideCharacters).
    void TypeCharacters(const QString& chars);
    // After SwitchToUnicodeStyle: one UTF-16 unit typed into a Unicode
    // style, anything else inserted as UTF-16 text.
    void TypeWideCharacters(const QString& chars);
    // Repaints where the composition is shown, and where it was.
    void PlacePreedit();
    // Draws the composition over a paint of the viewport (its clip): the
    // caret's line right of the caret painted again moved right by the
    // composition's width, the composition in the gap, in the current text
    // style, underlined, with its cursor. The caret's line in viewport
    // coordinates from the caret to the right edge; empty without a
    // composition.
    void PaintPreedit(QPainter& painter, const QRect& clip);
    QRect PreeditBand();
    // The composition's extents as the layout measures text: entry i the
    // width of its first i + 1 characters (in the current style).
    std::vector<int> PreeditExtents();
    // On a line that does not wrap, the view follows the composition's
    // cursor as it follows the caret: scrolled sideways (the document made
    // as wide as the caret's line is with the composition in it) so that
    // what is typed stays in sight.
    // Without a composition that width goes, and a cancelled one
    // (committed false) leaves the view where it stood before it began.
    void KeepPreeditInView(bool committed);
    bool FTypingCharacter = false;
    QString FPreedit;
    int FPreeditCursor = 0;
    // The commits the input method has sent (to tell whether it committed
    // a composition when asked to).
    int FImeCommits = 0;
    QRect FPreeditShown;
    // The view's sideways place when the composition began (-1: none); the
    // document's width before room was made for it and the width made
    // (-1: no room made).
    int FPreeditStartHPos = -1;
    int FPreeditDocWidth = -1;
    int FPreeditRoomWidth = -1;

private:
    // ---- end ----
    // ---- clipboard paste and drag and drop (RDEditClip.cpp) ----
public:
    // What a drop may insert: every format but addresses at first.
    TRDDragDropFormats AcceptDragDropFormats = TRDDragDropFormats(~rdddURL);
    // What the handler of dropped files did with them.
    enum class TRDDropFileAction : uint8_t { rddfNone, rddfInsert, rddfLink };

    // Before a paste: clearing doDefault pastes nothing.
    std::function<void(TCustomRichDocEdit* sender, bool& doDefault)> OnPaste;
    // Files dropped: clearing doDefault inserts none of them (the drop then
    // counts when fileAction is not rddfNone).
    std::function<void(TCustomRichDocEdit* sender, const QStringList& files, TRDDropFileAction& fileAction,
                       bool& doDefault)>
        OnDropFiles;
    // A drag entered, moved over the editor (point in client coordinates),
    // was dropped, or left. The handlers may change the effect; clearing
    // doDefault of a drop inserts nothing more (the drop still counts).
    std::function<void(TCustomRichDoc* sender, const QMimeData& data, TRDShiftState shift, int x, int y,
                       Qt::DropActions possibleEffects, Qt::DropAction& dropEffect)>
        OnOleDragEnter;
    std::function<void(TCustomRichDoc* sender, TRDShiftState shift, int x, int y, Qt::DropActions possibleEffects,
                       Qt::DropAction& dropEffect)>
        OnOleDragOver;
    std::function<void(TCustomRichDoc* sender, const QMimeData& data, TRDShiftState shift, int x, int y,
                       Qt::DropActions possibleEffects, Qt::DropAction& dropEffect, bool& doDefault)>
        OnOleDrop;
    std::function<void(QObject* sender)> OnOleDragLeave;

    // The drop target, made with the window (nil before).
    class TRDDropTarget* DropTarget() const { return FDropTarget; }

    // Whether the clipboard holds something to paste: text, a picture,
    // files, RTF or the document format.
    virtual bool CanPaste();
    // Whether a paste of the format (a MIME type; empty: anything) can be
    // made: never in a read-only editor.
    bool CanPaste(const QString& format);
    bool HasRDFFormat();
    bool HasRTFFormat();
    // Inserts the clipboard at the caret, replacing the selection: the
    // document format when there is one, else RTF, else text, files or a
    // picture. A refused edit or a failure beeps.
    virtual void Paste();
    // One format each, from the clipboard.
    void PasteRDF();
    bool PasteRTF();
    void PasteText();
    void PasteUnicodeText();
    bool PasteBitmap(bool textAsName);
    // No metafile ever reaches the clipboard here: always false.
    bool PasteMetafile(bool textAsName);
    bool PasteFiles(bool textAsName);
    // The folder of the page the clipboard's HTML came from (links and
    // pictures of pasted RTF are read relative to it); empty when unknown.
    QString GetSourceURLPath();

    // The drop target's calls.
    bool OleDragEnter(int x, int y) override;
    void DoOleDragEnter(const QMimeData& data, TRDDragKeyState keys, Qt::DropAction& effect, Qt::DropActions allowed,
                        const QPoint& point) override;
    void OleDragLeave() override;
    bool OleDragOver(int x, int y) override;
    void DoOleDragOver(TRDDragKeyState keys, const QPoint& point, Qt::DropAction& effect,
                       Qt::DropActions allowed) override;
    void ReleaseDropTarget() override;
    Qt::DropAction OleDrop(const QMimeData& data, bool move, Qt::DropActions allowed, const QPoint& point,
                           TRDDragKeyState keys) override;
    bool OleCanAcceptFormat(TRDDragDropFormat format) override;

protected:
    void CreateDropTarget() override;

private:
    // A drop in progress: its preferred format, whether it opened the undo
    // group, where its insertion started.
    struct TClipDrop {
        const QMimeData* Data = nullptr;
        QString Preferred;
        bool Move = false;
        Qt::DropActions Allowed;
        QPoint Point;
        TRDDragKeyState Keys;
        bool Begun = false;
        bool GroupOpen = false;     // an undo group in group mode is open for the drop
        bool OpenedGroup = false;   // the insertion bracket opened it
        bool RedrawOff = false;     // the window does not repaint meanwhile
        bool BracketRedraw = false; // the insertion bracket switched that off
        int StartItem = -1, StartOffset = 0;
        bool StartAtItemStart = false, StartWasText = false;
    };
    // A drop of the editor's own drag: the preferred format held by the
    // drag's data; a move deletes the selection first (in the drop's undo
    // group) and the drop position follows.
    void PrepareOwnDrop(TClipDrop& drop, TCustomRDFormattedData*& target, int& itemNo, int& offset);
    Qt::DropAction PerformDrop(TClipDrop& drop);
    void BeginDropInsertion(TClipDrop& drop);
    void EndDropInsertion(TClipDrop& drop);
    bool DropRDF(TClipDrop& drop);
    bool DropRTF(TClipDrop& drop);
    bool DropURL(TClipDrop& drop);
    bool DropText(TClipDrop& drop, bool unicode);
    bool DropBitmap(TClipDrop& drop);
    bool DropFiles(TClipDrop& drop);
    // Pastes what the clipboard holds as plain data (text, files, a picture).
    void PastePlain();

    // The drop target tells the control when it goes (ReleaseDropTarget):
    // the field outlives its owner.
    class TRDDropTarget* FDropTarget = nullptr;
    std::unique_ptr<TRDDropTargetBase> FDropTargetOwner;
    // ---- end ----
    // ---- item resizer and smart popup (RDEditResize.cpp) ----
public:
    // Once per applied resize of a picture or control (val1, val2: -1).
    std::function<void(TCustomRichDocEdit* sender, TCustomRDFormattedData* rdData, int itemNo, int val1, int val2)>
        OnItemResize;
    // A right-button popup opens below the misspelled word at the caret
    // (or at the word that starts right after a non-text caret item).
    void AdjustPopupPoint(QPoint& point) override;
    // The root document's smart popup button moves beside the caret item of the innermost editor.
    void PlaceSmartPopup() override;
    // A drag of a resize handle began or ended: Escape cancels it meanwhile.
    void ResizeDragStarted();
    void ResizeDragEnded();

private:
    // Until the editor's own key handling cancels a resize drag on Escape.
    std::unique_ptr<QObject> FResizeEscapeFilter;
    // ---- end ----
};
