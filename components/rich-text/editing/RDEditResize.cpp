// The editor's side of resizing pictures and controls, of its smart popup
// button and of the point where its popup menu opens.

#include "editing/RDEdit.h"

#include <QtCore/QEvent>
#include <QtGui/QKeyEvent>

#include "viewer/RDViewerGuard.h"

namespace {

// Escape while a resize handle is dragged cancels the drag, also in an editor
// that leaves Escape to its dialog (the key then never reaches KeyDown).
class TResizeEscapeFilter : public QObject {
public:
    explicit TResizeEscapeFilter(TCustomRichDocEdit* editor) : FEditor(editor) {}

    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() != QEvent::KeyPress || static_cast<QKeyEvent*>(e)->key() != Qt::Key_Escape)
            return false;
        bool cancelled = false;
        ViewerGuarded("resize escape", [this, &cancelled] { cancelled = FEditor->EditData()->CancelItemResize(); });
        return cancelled;
    }

private:
    TCustomRichDocEdit* FEditor;
};

} // namespace

void TCustomRichDocEdit::ResizeDragStarted()
{
    if (!FResizeEscapeFilter) {
        FResizeEscapeFilter = std::make_unique<TResizeEscapeFilter>(this);
        installEventFilter(FResizeEscapeFilter.get());
    }
}

void TCustomRichDocEdit::ResizeDragEnded()
{
    if (FResizeEscapeFilter) {
        removeEventFilter(FResizeEscapeFilter.get());
        FResizeEscapeFilter.reset();
    }
}

void TCustomRichDocEdit::AdjustPopupPoint(QPoint& point)
{
    TRDEditRDData* data = EditData();
    if (!data->CaretValid() || data->GetChosenItem() != nullptr)
        return;
    int itemNo = data->GetCaretItemNo();
    int offset = data->GetCaretOffset();
    if (itemNo < 0 || itemNo >= data->ItemCount())
        return;
    const TCustomRDItemInfo* item = data->ItemAt(itemNo);
    if (item->StyleNo < 0) {
        // After a picture (or another non-text item): the word that starts
        // right after it on the same line.
        if (offset < data->EndOffsetOf(itemNo) || itemNo + 1 >= data->ItemCount())
            return;
        const int next = itemNo + 1;
        const TCustomRDItemInfo* following = data->ItemAt(next);
        const int firstDraw = data->FirstDrawItemOfItem(next);
        if (following->StyleNo < 0 || firstDraw < 0 || data->DrawItems[firstDraw]->StartsLine())
            return;
        itemNo = next;
        offset = data->StartOffsetOf(next);
        item = following;
    }
    int start = 0, length = 0;
    if (!item->GetMisspelling(offset, start, length))
        return;
    int drawOffset = 0, d = -1;
    data->ItemPosToDrawPos(itemNo, start, drawOffset, d);
    if (d < 0 || d >= data->DrawItems.Count())
        return;
    const TRDDrawLineInfo* di = data->DrawItems[d];
    point.setY(di->Top + di->Height - data->GetVOffset());
}

void TCustomRichDocEdit::PlaceSmartPopup()
{
    if (SmartPopupButton() == nullptr)
        return;
    TCustomRichDocEdit* inner = this;
    while (auto* next = dynamic_cast<TCustomRichDocEdit*>(inner->GetInplaceEditor()))
        inner = next;
    TRDEditRDData* data = inner->EditData();
    const int itemNo = data->GetCaretItemNo();
    AttachSmartPopupButton(data, itemNo, itemNo >= 0 && itemNo < data->ItemCount() ? data->ItemAt(itemNo) : nullptr);
}
