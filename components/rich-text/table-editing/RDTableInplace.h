#pragma once

// The editor control laid over a table cell while the cell is edited, its
// document, and the hidden editor that applies one edit to many cells.

#include <QtCore/QEvent>

#include <cstdint>
#include <functional>
#include <memory>

#include "editing/RDEdit.h"
#include "tables/RDTable.h"
#include "tables/RDTableEditing.h"

class TRDTableInplaceEdit;

// The document of a cell editor: it stands for the edited cell towards the
// documents above it.
class TRDTableInplaceRDData : public TRDEditRDData {
public:
    explicit TRDTableInplaceRDData(TCustomRichDoc* owner);

    // Set after every SetDocumentSize; read and cleared by the table.
    bool SizeChanged = false;
    // Set by the table only while it paints the edited cell through this
    // document (it then draws at the cell's place in the table).
    bool PaintingInTable = false;

    TRDTableInplaceEdit* InplaceEditor() const;
    TRDTableCellData* EditedCell() const;

    TCustomRDData* GetSourceData() override;
    TCustomRDData* GetAbsoluteParentData() override;
    TCustomRDData* GetAbsoluteRootData() override;
    TRDSoftPageBreakList* GetSoftPageBreaks() override;
    bool ViewerDocumentFlag() override { return false; }
    // The RTF settings and document parameters of the control showing the table.
    void* GetRTFReadProperties() override;
    TRDDocParameters* GetDocParameters(bool create) override;
    void GetParentInfo(int& parentItemNo, std::unique_ptr<TRDLocation>& location) override;
    QString DoItemHint(TCustomRDData* rdData, int itemNo, const QString& hint) override;
    void SetDocumentSize(int width, int height, bool setHorizontal) override;
    int GetHOffset() override;
    int GetVOffset() override;
    TRDBackground* GetBackground() override;
    void PaintBackground(TCanvas& canvas, const QRect& rect) override;
    void GetParaBackground(int itemNo, QRect& rect, bool& hasBitmap, QImage& bitmap, TColor& color,
                           bool useItemRect) override;
    void ScrollRectIntoView(int x, int y, int width, int height) override;
    // Events that might close the editor are fired by the root control on a
    // later turn of its event loop.
    bool HasJumpHandler() override;
    void DoJump(int id) override;
    bool HasRDDblClickHandler() override;
    void DoRDDblClick(const QByteArray& clickedWord, int styleNo) override;
    // Numbers the jumps of the editor's document as those of a read-only
    // editor (the table calls it while it numbers its cells' jumps); answers
    // how many it numbered.
    int EnableEditorJumps();
};

// The editor over one cell: a child of the viewport of the control showing
// the table, without border and scroll bars. The table makes it, fills it
// and closes it (RDTableEditor.cpp).
class TRDTableInplaceEdit : public TCustomRichDocEdit {
public:
    explicit TRDTableInplaceEdit(QWidget* parent = nullptr);
    ~TRDTableInplaceEdit() override;

    // The document holding the table (not owned).
    TCustomRDData* OwningData = nullptr;
    TRDTableItemInfo* Table = nullptr;
    // The table closes the editor as part of its own work: the focus does
    // not go back to the parent.
    bool ClosedByTable = false;
    // The editor's Color while it shows the selected look.
    TColor SavedColor = clNone;
    // A mouse selection across cells started in this editor and runs: the
    // editor may not be closed meanwhile.
    bool MouseSelecting = false;
    // Called after every change of the editor's document.
    std::function<void()> OnContentChange;
    // Neither the cell, nor the table, nor its paragraph has a colour: what
    // lies behind the cell shows.
    bool Transparent = false;
    // The event time of the click that opened the editor (0 after the next
    // press).
    uint64_t LastClickTime = 0;
    int TableItemNo = -1;
    TRDTableCellData* Cell = nullptr;
    int Row = -1, Col = -1;
    // The editor is shorter than its content (its height is cut at 10,000
    // pixels): it scrolls inside itself.
    bool AllowScroll = false;
    // The content does not fit the editor; its height was cut.
    bool ContentDoesNotFit = false;
    bool HeightCut = false;
    // Set after each change of the document; read and cleared by the table.
    bool ContentChanged = false;
    // The editor is going: it answers as no editor any more.
    bool Closing = false;
    // The table was told of the closing (EditorClosing ran).
    bool ClosingAnnounced = false;
    // An undo (redo) posted by a composite record waits: nothing may be typed.
    bool UndoPending = false;
    // The step that waits is a redo.
    bool PendingIsRedo = false;

    TRDTableInplaceRDData* InplaceData() const;
    void AttachTo(TCustomRDData* mainData);
    void SetCell(int row, int col, int vPadding, int hPadding, TRDTableItemInfo* table);
    void MarkClosedByTable() { ClosedByTable = true; }
    bool TakeSizeChanged();
    bool TakeContentChanged();
    void SetSelectedLook(bool on);
    bool ShowsSelectedLook() const { return FSelectedLook; }
    // The editor control holding OwningData (nil when it is not an editor's).
    TCustomRichDocEdit* MainEditor() const;
    // The tables inside the cell are edited as those of the main editor.
    const TRDTableEditing* TableEditing() const override;

    // The posted messages, handled on a later turn of the event loop (and
    // dropped with the editor when it goes first): moving out of the cell in
    // direction (0 left, 1 up, 2 right, 3 down, 4 start, 5 end of the
    // document, 6 next, 7 previous cell), undo or redo, close.
    void PostMove(int direction);
    void PostUndo(bool redo);
    // The posted undo (redo) done now, when a press of Undo or Redo or the
    // closing of the editor comes before it: every press takes its step.
    void PerformPendingUndo();
    void PostClose();
    static QEvent::Type MoveEventType();
    static QEvent::Type UndoEventType();
    static QEvent::Type CloseEventType();

    // The edit-control questions the parent control answers.
    bool CanUndoHere();
    void Undo() override;
    void Redo() override;
    // Closed by the control it lies in: the content goes back now, the
    // widget is freed on a later turn of the event loop.
    void ReleaseAsInplaceEditor() override;
    // Scrolls only when it is shorter than its content; never sideways.
    void SetVPos(int pos, bool redraw) override;
    void SetHPos(int pos) override;

protected:
    std::unique_ptr<TRichDocRDData> CreateDocumentData() override;
    bool event(QEvent* e) override;
    void KeyDown(uint16_t& key, TShiftState shift) override;
    void KeyPress(QChar& key) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void Click() override;

private:
    bool FSelectedLook = false;
    // The handlers of the posted messages.
    void MoveOut(int direction);
    void PerformPostedUndo(bool redo);
    void CloseSelf();
};
