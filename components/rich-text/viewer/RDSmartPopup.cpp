// The smart popup button of the viewer and the point where popups open.

#include "viewer/RDRichDoc.h"

#include <algorithm>

#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QMenu>

#include "StdControls.h"
#include "viewer/RDViewerGuard.h"

// ======== the settings ========

void TRDSmartPopupProperties::Assign(const TRDSmartPopupProperties& source)
{
    if (&source == this)
        return;
    // Only the settings are copied. SmartPopupOwner and Button stay as they are, because they tie
    // this object to its own viewer.
    FImageList = source.FImageList;
    FImageIndex = source.FImageIndex;
    FColor = source.FColor;
    FHoverColor = source.FHoverColor;
    FLineColor = source.FLineColor;
    FHoverLineColor = source.FHoverLineColor;
    ShortCut = source.ShortCut;
    ButtonType = source.ButtonType;
    // Goes through the setter so that a button already present gets the new tooltip; the single
    // repaint at the end serves the other fields.
    SetHint(source.FHint);
    FMenu = source.FMenu;
    Position = source.Position;
    RepaintButton();
}

void TRDSmartPopupProperties::RepaintButton()
{
    if (Button)
        Button->update();
}

void TRDSmartPopupProperties::SetImageIndex(int value)
{
    FImageIndex = value;
    RepaintButton();
}

void TRDSmartPopupProperties::SetImageList(TImageList* value)
{
    FImageList = value;
    RepaintButton();
}

void TRDSmartPopupProperties::SetColor(TColor value)
{
    FColor = value;
    RepaintButton();
}

void TRDSmartPopupProperties::SetHoverColor(TColor value)
{
    FHoverColor = value;
    RepaintButton();
}

void TRDSmartPopupProperties::SetLineColor(TColor value)
{
    FLineColor = value;
    RepaintButton();
}

void TRDSmartPopupProperties::SetHoverLineColor(TColor value)
{
    FHoverLineColor = value;
    RepaintButton();
}

void TRDSmartPopupProperties::SetHint(const QString& value)
{
    // Kept even without a button: SetSmartPopupButton reads it back when one is set.
    FHint = value;
    if (Button)
        Button->setToolTip(value);
}

// ======== the viewer ========

TCustomRichDoc* TCustomRichDoc::SmartPopupRoot()
{
    if (!FDocumentData)
        return this;
    auto* root = dynamic_cast<TRichDocRDData*>(FDocumentData->GetAbsoluteRootData());
    return root ? root->Owner : this;
}

TRDSmartPopupProperties* TCustomRichDoc::SmartPopupProperties()
{
    // Made on first use and bound at once to the button this viewer may already hold.
    if (!FSmartPopupProperties) {
        FSmartPopupProperties = std::make_unique<TRDSmartPopupProperties>();
        FSmartPopupProperties->SmartPopupOwner = this;
        FSmartPopupProperties->Button = FSmartPopupButton.data();
    }
    return FSmartPopupProperties.get();
}

void TCustomRichDoc::SetSmartPopupProperties(const TRDSmartPopupProperties* value)
{
    // Null drops the settings; the next call of SmartPopupProperties makes a fresh default set and
    // binds it to the current button.
    if (value == nullptr) {
        FSmartPopupProperties.reset();
        return;
    }
    SmartPopupProperties()->Assign(*value);
}

QAbstractButton* TCustomRichDoc::SmartPopupButton()
{
    TCustomRichDoc* root = SmartPopupRoot();
    return root->FSmartPopupButton.data();
}

void TCustomRichDoc::SetSmartPopupButton(QAbstractButton* button)
{
    TCustomRichDoc* root = SmartPopupRoot();
    if (root != this) {
        root->SetSmartPopupButton(button);
        return;
    }
    // Without this test, setting the same button again would free it below and then go on using
    // it.
    if (FSmartPopupButton == button)
        return;
    // Runs before the null test, so passing null simply removes the button. It also clears the
    // attached item, so attach after setting the button, not before.
    FreeSmartPopupButton();
    if (button == nullptr)
        return;
    // The viewport becomes the owner. Changing the parent hides a widget, hence the show() further
    // down.
    button->setParent(viewport());
    FSmartPopupButton = button;
    TRDSmartPopupProperties* properties = SmartPopupProperties();
    properties->Button = button;
    button->setToolTip(properties->Hint());
    // The guarded pointer turns null if the button is destroyed, so the handler never passes on a
    // dead one.
    QPointer<QAbstractButton> clicked(button);
    connect(button, &QAbstractButton::clicked, this, [this, clicked] {
        ViewerGuarded("smart popup", [this, clicked] {
            if (clicked && OnSmartPopupClick && !Destroying())
                OnSmartPopupClick(this, clicked.data());
        });
    });
    button->show();
    PlaceSmartPopup();
}

void TCustomRichDoc::FreeSmartPopupButton()
{
    TCustomRichDoc* root = SmartPopupRoot();
    if (root != this) {
        root->FreeSmartPopupButton();
        return;
    }
    FSmartPopupData = nullptr;
    FSmartPopupDataOwner = nullptr;
    FSmartPopupItemNo = -1;
    FSmartPopupItem = nullptr;
    // The settings outlive the button; a pointer left here would be used by the next
    // RepaintButton.
    if (FSmartPopupProperties)
        FSmartPopupProperties->Button = nullptr;
    QAbstractButton* button = FSmartPopupButton.data();
    FSmartPopupButton = nullptr;
    if (button) {
        // Freed once the event that led here is over (it may be the button's own click).
        button->hide();
        button->deleteLater();
    }
}

void TCustomRichDoc::AttachSmartPopupButton(TCustomRDFormattedData* data, int itemNo, TCustomRDItemInfo* item)
{
    TCustomRichDoc* root = SmartPopupRoot();
    if (root != this) {
        root->AttachSmartPopupButton(data, itemNo, item);
        return;
    }
    if (!FSmartPopupButton)
        return;
    // The owner is the viewer that shows the data, or this root when the data belongs to no
    // viewer. Placement checks it before touching the data.
    auto* shown = dynamic_cast<TRichDocRDData*>(data);
    FSmartPopupData = data;
    FSmartPopupDataOwner = shown ? shown->Owner : this;
    FSmartPopupItemNo = itemNo;
    FSmartPopupItem = item;
    PlaceSmartPopupButton();
}

void TCustomRichDoc::PlaceSmartPopupButton()
{
    TCustomRichDoc* root = SmartPopupRoot();
    if (root != this) {
        root->PlaceSmartPopupButton();
        return;
    }
    QAbstractButton* button = FSmartPopupButton.data();
    if (!button)
        return;
    // Data whose owner is gone must not be read, so the button goes first.
    if (FSmartPopupData && !FSmartPopupDataOwner) {
        FreeSmartPopupButton();
        return;
    }
    TCustomRDFormattedData* data = FSmartPopupData ? FSmartPopupData : DocumentData();
    // 1. The item, found again when the list moved it; its last draw item.
    int itemNo = FSmartPopupItemNo;
    // The stored number is only a hint; the item's address decides. With item 4 stored and two
    // items inserted before it, the search finds it at 6 and stores that. The stored pointer is
    // only compared, never followed, so an item already deleted does no harm here: it is not found
    // and the button is freed.
    if (itemNo < 0 || itemNo >= data->ItemCount() || data->ItemAt(itemNo) != FSmartPopupItem) {
        itemNo = -1;
        for (int i = 0; i < data->ItemCount() && FSmartPopupItem != nullptr; ++i)
            if (data->ItemAt(i) == FSmartPopupItem) {
                itemNo = i;
                break;
            }
        FSmartPopupItemNo = itemNo;
    }
    const int d = itemNo >= 0 ? data->LastDrawItemOfItem(itemNo) : -1;
    if (d < 0) {
        FreeSmartPopupButton();
        return;
    }
    const TRDDrawLineInfo* di = data->DrawItems[d];
    // 2. Beside the chosen corner.
    int ox = 0, oy = 0;
    // Adds the origin of the data, so that an item in a nested document is placed in the same
    // coordinates as the root's own items.
    data->GetOrigin(ox, oy);
    int x = di->Left + ox, y = di->Top + oy;
    const int bw = button->width(), bh = button->height();
    // The button touches the corner from outside. For an item at 100, 40 sized 60 x 20 and a 16 x
    // 16 button, top left gives 84, 24 and bottom right gives 160, 60.
    switch (SmartPopupProperties()->Position) {
    case TRDSmartPopupPosition::rdsppTopLeft:
        x -= bw;
        y -= bh;
        break;
    case TRDSmartPopupPosition::rdsppTopRight:
        x += di->Width;
        y -= bh;
        break;
    case TRDSmartPopupPosition::rdsppBottomRight:
        x += di->Width;
        y += di->Height;
        break;
    case TRDSmartPopupPosition::rdsppBottomLeft:
        x -= bw;
        y += di->Height;
        break;
    }
    // 3. Inside the document area.
    const int areaWidth = std::max(DocWidth, ClientWidth());
    // DocHeight counts scroll steps, so it is turned into pixels first: 120 steps of 10 make 1200.
    // A document shorter than the window still leaves the whole client area usable.
    const int areaHeight = std::max(DocHeight * VSmallStep, ClientHeight());
    if (x + bw > areaWidth)
        x = areaWidth - bw;
    if (y + bh > areaHeight)
        y = areaHeight - bh;
    // 4. Scrolling with the document: its true top kept in its Tag.
    TRichDocRDData* own = DocumentData();
    // Only the horizontal place is set here. The top follows from the Tag, which must be written
    // before SetControlTopFromTag reads it.
    button->move(x - own->GetHOffset(), button->y());
    SetControlTag(button, y - own->GetVOffset());
    SetControlTopFromTag(button);
}

bool TCustomRichDoc::SmartPopupShortcut(uint16_t key, TShiftState shift)
{
    QAbstractButton* button = SmartPopupButton();
    if (!button || ShortCut(key, shift) != SmartPopupProperties()->ShortCut)
        return false;
    // Takes the same path as a mouse click, so the handler connected in SetSmartPopupButton runs.
    // True tells the caller that the key was used.
    button->click();
    return true;
}

void TCustomRichDoc::AdjustPopupPoint(QPoint&) {}

void TCustomRichDoc::PopupAtRelease(const QPoint& point)
{
    if (FStyle == nullptr)
        return;
    // A copy, since AdjustPopupPoint may change the point it is given.
    QPoint at = point;
    AdjustPopupPoint(at);
    // Mapped from this viewport before the walk, so the menu opens at the same screen point
    // whichever viewer supplies it.
    const QPoint global = viewport()->mapToGlobal(at);
    // The nearest viewer with a menu wins, starting with this one: a nested editor without its own
    // menu shows that of the viewer around it. If none has a menu, nothing opens.
    for (QWidget* w = this; w != nullptr; w = w->parentWidget()) {
        auto* viewer = dynamic_cast<TCustomRichDoc*>(w);
        if (viewer == nullptr || !viewer->PopupMenu)
            continue;
        viewer->PopupMenu->popup(global);
        return;
    }
}
