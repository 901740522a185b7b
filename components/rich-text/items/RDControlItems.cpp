/*
 * Holds a live widget as one item of a document line. The item's size is the widget's size plus
 * Spacing on each side; OnDocWidthChange resizes a percent-wide widget, and SetPosition moves it
 * and applies Visible. The widget's parent follows the item: it is set through ParentToHost on
 * insertion, loading and return from undo, and cleared when the item goes to the undo list.
 * SaveRDF and ReadRDFLine are a pair that must agree on line order and data mode. Printing does
 * not use the widget on screen directly but a picture rendered by DrawControlToBitmap.
 */
#include "items/RDControlItems.h"

#include <QtGui/QPainter>

#include "AnsiText.h"
#include "document/CRDData.h"
#include "document/RDFDocIO.h"
#include "document/RDHost.h"
#include "core/RDFStream.h"
#include "core/RDGraphUtils.h"
#include "items/RDPictureItems.h"
#include "StdControls.h"

namespace {

// The control becomes a child of the control that shows the document, or
// of none when no control shows it.
void ParentToHost(QWidget& control, TCustomRDData* rdData)
{
    // A null rdData and a document without a host are treated alike, so callers may pass either.
    if (TRDHost* host = rdData ? rdData->GetHost() : nullptr)
        host->InsertControl(control);
    else
        control.setParent(nullptr);
}

// 0, -5 and 150 alike mean that the percentage is not applied.
bool PercentWidthUsed(int percent)
{
    return percent >= 1 && percent <= 100;
}

// The application fills text through DoSaveComponentToFile; without a document or a control it is
// not asked, and the result is empty.
QByteArray ComponentText(TCustomRDData* rdData, const QWidget* control, const QString& path, TRDSaveFormat format)
{
    QByteArray text;
    if (rdData && control)
        rdData->DoSaveComponentToFile(path, control, format, text);
    return text;
}

}  // namespace

TRDControlItemInfo::TRDControlItemInfo(TCustomRDData* rdData) : TRDRectItemInfo(rdData)
{
    StyleNo = ControlStyleNo;
    // Counted on both sides: a control of 100 by 30 takes up 102 by 32 in the line.
    Spacing = 1;
}

// The control is only stored here. It is hidden and given its parent in Inserting.
TRDControlItemInfo::TRDControlItemInfo(TCustomRDData* rdData, QWidget* control, TRDItemVAlign vAlign)
    : TRDControlItemInfo(rdData)
{
    Control = control;
    VAlign = vAlign;
}

TRDControlItemInfo::~TRDControlItemInfo()
{
    // QPointer turns null when a parent widget has already destroyed the control, so this delete
    // then does nothing instead of freeing it twice.
    delete Control.data();
}

int TRDControlItemInfo::GetMinWidth(const TRDResolutionInfo* scaling, TCanvas*, TCustomRDData*) const
{
    // A nonzero PercentWidth gives a fixed minimum of 20 before scaling, as the present width of
    // such a control is a result of layout and not a lower limit.
    const int width = PercentWidth != 0 ? 20 : GetWidthEx();
    return scaling ? ScaleToDeviceX(width, scaling) : width;
}

bool TRDControlItemInfo::GetBoolValue(int id) const
{
    switch (id) {
    case 1: return Control != nullptr;
    case 6:
    case 8: return true;
    // Resizable alone is not enough: the width of a percent-wide control is set by
    // OnDocWidthChange, which would override a width set in another way.
    case 7: return Resizable && PercentWidth == 0;
    default: return TRDRectItemInfo::GetBoolValue(id);
    }
}

bool TRDControlItemInfo::GetBoolValueEx(int id, const TRDStyle* rdStyle) const
{
    switch (id) {
    case 0: return true;
    case 3: return Control && ControlTabStop(*Control) && ControlCanFocus(*Control);
    case 5: return false;
    case 6: return PercentWidthUsed(PercentWidth);
    default: return TRDRectItemInfo::GetBoolValueEx(id, rdStyle);
    }
}

void TRDControlItemInfo::Focusing()
{
    if (Control)
        Control->setFocus();
}

void TRDControlItemInfo::Inserting(TCustomRDData* rdData, QByteArray& text, bool detached)
{
    if (Control) {
        // Hidden first, so that the control does not show at an old place before SetPosition has
        // moved it and applied Visible.
        Control->hide();
        if (detached)
            Control->setParent(nullptr);
        else
            ParentToHost(*Control, rdData);
    }
    TRDRectItemInfo::Inserting(rdData, text, detached);
}

// The horizontal place takes effect at once, while the vertical one is first stored in the
// control's tag. Without updateTop the widget keeps its old y although the tag already holds the
// new top, which is why move is given the present y. Spacing is added to both: left 10 with
// Spacing 1 puts the control at x 11.
void TRDControlItemInfo::SetPosition(int left, int top, bool updateTop)
{
    if (!Control)
        return;
    Control->move(left + Spacing, Control->y());
    SetControlTag(*Control, top + Spacing);
    if (updateTop)
        SetControlTopFromTag(*Control);
    SetControlVisible(*Control, Visible);
}

// Fits a percent-wide control to the document width. With docWidth 600, PercentWidth 50 and
// Spacing 1 the share is 300 and the control becomes 298 wide, so that GetWidthEx gives 300 again.
void TRDControlItemInfo::OnDocWidthChange(int docWidth, TRDDrawLineInfo* drawItem, bool printing, TCanvas*,
                                          TCustomRDData*, const TRDResolutionInfo* scaling, int& extra,
                                          int& descent)
{
    extra = 0;
    const auto vertical = [scaling](int n) { return scaling ? ScaleToDeviceY(n, scaling) : n; };
    // A control of fixed width, or none, needs no fitting: drawItem stays as the caller filled it
    // and only the descent is set.
    if (!PercentWidthUsed(PercentWidth) || !Control) {
        descent = Spacing;
        return;
    }
    // Multiplied in 64 bits, because a docWidth above about 21 million times 100 would overflow an
    // int.
    const int share = static_cast<int>(static_cast<int64_t>(docWidth) * PercentWidth / 100);
    // While printing, the widget on screen keeps its size and only drawItem gets the printed
    // width. The lower limit of 0 covers a share smaller than the spacing.
    if (!printing)
        Control->resize(std::max(share - 2 * Spacing, 0), Control->height());
    if (drawItem) {
        // The share is already in the units of docWidth and is not scaled; the height comes from
        // the widget and has to be.
        drawItem->Width = share;
        drawItem->Height = vertical(Control->height() + 2 * Spacing);
    }
    descent = vertical(Spacing);
}

// The control loses its parent before anything else, so it leaves the view and is not destroyed
// along with the document's widget while the undo list holds the item.
void TRDControlItemInfo::MovingToUndoList(int itemNo, TCustomRDData* rdData, TRDUndoInfo* undoInfo)
{
    if (Control)
        Control->setParent(nullptr);
    if (rdData)
        rdData->DoControlItemAction(TRDControlAction::rdcaMoveToUndoList, this, itemNo);
    TRDRectItemInfo::MovingToUndoList(itemNo, rdData, undoInfo);
}

void TRDControlItemInfo::MovingFromUndoList(int itemNo, TCustomRDData* rdData)
{
    // The reverse of MovingToUndoList: the application is told first, while the control still has
    // no parent.
    if (rdData)
        rdData->DoControlItemAction(TRDControlAction::rdcaMoveFromUndoList, this, itemNo);
    if (Control)
        ParentToHost(*Control, rdData);
}

// A MinHeightOnPage of 0 means that the control is printed in one piece, for which a plain draw
// item will do. Otherwise the item gets one that can hold page parts, at full size in device
// units; PrintToBitmap later looks up its PartsList.
std::unique_ptr<TRDDrawLineInfo> TRDControlItemInfo::CreatePrintDrawItem(TCustomRDData*,
                                                                         const TRDResolutionInfo* scaling)
{
    if (MinHeightOnPage == 0)
        return std::make_unique<TRDDrawLineInfo>();
    auto drawItem = std::make_unique<TRDMultiImagePrintInfo>(this);
    drawItem->Width = scaling ? ScaleToDeviceX(GetWidthEx(), scaling) : GetWidthEx();
    drawItem->Height = scaling ? ScaleToDeviceY(GetHeightEx(), scaling) : GetHeightEx();
    return drawItem;
}

// The control itself is not copied, since two items owning one widget would both delete it.
void TRDControlItemInfo::AssignProperties(const TCustomRDItemInfo& source)
{
    if (auto* s = dynamic_cast<const TRDControlItemInfo*>(&source)) {
        PercentWidth = s->PercentWidth;
        Resizable = s->Resizable;
        Visible = s->Visible;
    }
    TRDRectItemInfo::AssignProperties(source);
}

bool TRDControlItemInfo::SetExtraIntProperty(int id, int value)
{
    // These ids are the ones SaveRDFExtraProperties writes, so changing one here alone would lose
    // the property on reading.
    switch (id) {
    case 8: MinHeightOnPage = value; return true;
    case 10: Resizable = value != 0; return true;
    case 14:
        Visible = value != 0;
        // A widget without a parent would open as a window of its own when shown, so until it has
        // one only the flag is stored; SetPosition applies it later.
        if (Control && Control->parentWidget())
            SetControlVisible(*Control, Visible);
        return true;
    default: return TRDRectItemInfo::SetExtraIntProperty(id, value);
    }
}

bool TRDControlItemInfo::GetExtraIntProperty(int id, int& value) const
{
    switch (id) {
    case 8: value = MinHeightOnPage; return true;
    case 10: value = Resizable ? 1 : 0; return true;
    case 14: value = Visible ? 1 : 0; return true;
    default: return TRDRectItemInfo::GetExtraIntProperty(id, value);
    }
}

// Must equal the number of lines SaveRDFExtraProperties writes, because the record header
// announces it. Each bool adds 0 or 1: a hidden, resizable control with MinHeightOnPage 0 adds 2
// to the base's count.
int TRDControlItemInfo::GetRDFExtraPropertyCount() const
{
    return TRDRectItemInfo::GetRDFExtraPropertyCount() + Resizable + (MinHeightOnPage > 0) + !Visible;
}

void TRDControlItemInfo::SaveRDFExtraProperties(TRDStream& stream) const
{
    TRDRectItemInfo::SaveRDFExtraProperties(stream);
    if (MinHeightOnPage > 0)
        RDFWriteExtraIntProperty(stream, 8, MinHeightOnPage);
    // Resizable and Visible are written only when they differ from a new item's values, so a
    // missing line reads back as not resizable and visible.
    if (Resizable)
        RDFWriteExtraIntProperty(stream, 10, 1);
    if (!Visible)
        RDFWriteExtraIntProperty(stream, 14, 0);
}

void TRDControlItemInfo::SaveRDF(TRDStream& stream, TCustomRDData* rdData, int itemNo, int paraNo,
                                 const QByteArray& name, bool forceContinuePara, int) const
{
    const TRDFOptions options = rdData->GetRDFOptions();
    // Without a control there is no body to write.
    const bool body = (options & rdfoSaveControlsBody) && Control;
    // 0 is a body in hex, 2 a binary body and 1 no body; ReadRDFLine branches on the same numbers.
    const int dataMode = body ? ((options & rdfoSaveBinary) ? 2 : 0) : 1;
    const int propertyCount = GetRDFExtraPropertyCount();
    // Besides the extra properties, a record with a body has three lines: name, class name and
    // component. One without has the name alone.
    RDFWriteItemHeader(stream, rdData, StyleNo, propertyCount + (body ? 3 : 1), forceContinuePara ? -1 : paraNo,
                       ForcedOptions(ItemOptions, forceContinuePara), dataMode, Tag, SaveRDFHeaderTail(rdData));
    RDFWriteLine(stream, name);
    if (!body) {
        SaveRDFExtraProperties(stream);
        return;
    }
    RDFWriteLine(stream, StringToAnsiKeepingBytes(ControlClassName(*Control)));
    SaveRDFExtraProperties(stream);
    auto* self = const_cast<TRDControlItemInfo*>(this);
    rdData->DoControlItemAction(TRDControlAction::rdcaBeforeRDFSave, self, itemNo);
    if (dataMode == 2) {
        RDFSaveComponentBinary(stream, *Control);
    } else {
        QByteArray hex;
        RDFSaveComponentHex(*Control, hex);
        RDFWriteLine(stream, hex);
    }
    rdData->DoControlItemAction(TRDControlAction::rdcaAfterRDFSave, self, itemNo);
}

void TRDControlItemInfo::Attach(QWidget* control, TCustomRDData* rdData)
{
    // Without this test, attaching the held control again would delete it and then keep a dangling
    // pointer.
    if (control == Control.data())
        return;
    delete Control.data();
    Control = control;
    if (!control)
        return;
    control->hide();
    ParentToHost(*control, rdData);
}

bool TRDControlItemInfo::ReadRDFLine(const QByteArray& line, TCustomRDData* rdData, int dataMode, int lineNo,
                                     int lineCount, QByteArray& name, int& readMode, int& readState)
{
    if (dataMode == 1) {
        if (lineNo == 0) {
            name = line;
            void* supplied = nullptr;
            if (rdData->DoRDFControlNeeded(AnsiToStringKeepingBytes(line), Tag, supplied) && supplied)
                Attach(static_cast<QWidget*>(supplied), rdData);
        } else {
            ReadRDFExtraLine(line);
        }
        return true;
    }
    if (lineNo == 0) {
        // Tested before the class name line, so in a record of two lines the second counts as the
        // component.
        name = line;
    } else if (lineNo == lineCount - 1) {
        readState = 2;
        if (!Control) {
            // The record names a class that is not known here: its component cannot be read.
            rdData->SetRDFLoadWarnings(rdData->GetRDFLoadWarnings() | rdfwUnknownControls);
            return rdData->GetRDFOptions() & rdfoIgnoreUnknownCtrls;
        }
        QWidget* control = Control.data();
        // The item lets go of the control during the load and afterwards takes back whatever the
        // local pointer holds, before the result is tested, so a failed read does not leak the
        // widget.
        Control = nullptr;
        // The control is read as a child of the document's control.
        ParentToHost(*control, rdData);
        QWidget* parent = control->parentWidget();
        const bool read = dataMode == 2 ? RDFLoadComponentBinary(line, control, QString(), parent)
                                        : RDFLoadComponentHex(line, control, QString(), parent);
        Control = control;
        if (!read)
            return false;
        Control->hide();
    } else if (lineNo == 1) {
        const QString className = AnsiToStringKeepingBytes(line);
        // An unregistered class is no error yet: Control stays null and the last line decides.
        if (ControlClassRegistered(className))
            Attach(CreateControlByClassName(className), rdData);
    } else {
        ReadRDFExtraLine(line);
    }
    if (dataMode == 2 && lineNo == lineCount - 2)
        readMode = 1;
    return true;
}

QByteArray TRDControlItemInfo::AsText(int, TCustomRDData* rdData, bool, bool, const QString& path,
                                      const QByteArray&) const
{
    return ComponentText(rdData, Control.data(), path, TRDSaveFormat::rdsfText);
}

QByteArray TRDControlItemInfo::SaveToHTML(TCustomRDData* rdData, const QString& path) const
{
    return ComponentText(rdData, Control.data(), path, TRDSaveFormat::rdsfHTML);
}

QByteArray TRDControlItemInfo::SaveRTF(TCustomRDData* rdData, const QString& path) const
{
    return ComponentText(rdData, Control.data(), path, TRDSaveFormat::rdsfRTF);
}

void TRDControlItemInfo::Paint(TCanvas& canvas, int x, int y, uint16_t state, const TRDStyle* rdStyle) const
{
    if (!Visible)
        return;
    PaintSelectionFrames(canvas.Painter(), x, y, GetImageWidth(), GetImageHeight(), Spacing, state, rdStyle);
}

bool TRDControlItemInfo::PrintToBitmap(QImage& bitmap, bool, TCustomRDData*, const TRDItemPrintInfo& info) const
{
    int top = 0;
    if (info.PartIndex >= 0)
        if (auto* split = dynamic_cast<const TRDMultiImagePrintInfo*>(info.DrawItem))
            if (info.PartIndex < split->PartsList.Count())
                top = -split->PartsList.GetItem(info.PartIndex)->GetPartPosition();
    return PrintToBitmap(bitmap, top);
}

bool TRDControlItemInfo::PrintToBitmap(QImage& bitmap, int top) const
{
    if (!Visible || !Control)
        return false;
    const QImage picture = DrawControlToBitmap(*Control);
    if (picture.isNull())
        return false;
    // A control that may be split is drawn at its offset into the bitmap as it stands; the
    // enlarging and centring below would shift its slices.
    if (MinHeightOnPage > 0) {
        QPainter painter(&bitmap);
        painter.drawImage(0, top, picture);
        return true;
    }
    // The bitmap grows where the picture does not fit and keeps its old content at the top left. A
    // bitmap of 100 by 50 and a picture of 120 by 40 give 120 by 50, with the picture at (0, 5).
    if (bitmap.width() < picture.width() || bitmap.height() < picture.height()) {
        QImage larger(std::max(bitmap.width(), picture.width()), std::max(bitmap.height(), picture.height()),
                      bitmap.isNull() ? QImage::Format_RGB32 : bitmap.format());
        larger.fill(Qt::white);
        if (!bitmap.isNull()) {
            QPainter painter(&larger);
            painter.drawImage(0, 0, bitmap);
        }
        bitmap = larger;
    }
    QPainter painter(&bitmap);
    painter.drawImage((bitmap.width() - picture.width()) / 2, (bitmap.height() - picture.height()) / 2, picture);
    return true;
}

QImage DrawControlToBitmap(QWidget& control)
{
    if (control.width() <= 0 || control.height() <= 0)
        return {};
    QImage image(control.size(), QImage::Format_RGB32);
    // A new QImage has undefined pixels, so what the control leaves unpainted would otherwise be
    // noise.
    image.fill(Qt::white);
    // A control that was never shown may not have its style applied yet, which would change its
    // look in the picture.
    control.ensurePolished();
    control.render(&image, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
    return image;
}
