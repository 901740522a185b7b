/*
 * Connects a rich-text document to the scrolling Qt widget that shows it. The document class
 * answers questions about options, margins, colours and scroll position from its owning control
 * and turns document events into the control's callbacks, while the control passes public
 * operations down to the document, which is made on first use. A document that does not own its
 * options sends several lookups to the inherited class instead. Content is changed first, then
 * laid out through DoFormat, measured on a small off-screen canvas, and finally drawn by
 * paintEvent. Adding text and deleting item ranges pause live spelling for as long as the list
 * changes.
 */
#include "viewer/RDRichDoc.h"

#include <utility>

#include "viewer/RDViewerGuard.h"

#include <algorithm>
#include <cstdio>
#include <exception>

#include <QtCore/QScopeGuard>
#include <QtGui/QCursor>
#include <QtGui/QPaintEvent>
#include <QtGui/QPen>
#include <QtGui/QRegion>
#include <QtGui/QResizeEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QToolTip>

#include "viewer/RDAnimator.h"
#include "document/RDBack.h"
#include "items/RDRTFWriter.h"
#include "document/RDDocParams.h"
#include "document/RDFDocIO.h"
#include "viewer/RDLiveSpell.h"
#include "items/RDMarkerItems.h"
#include "core/RDMarkup.h"
#include "styles/RDStyle.h"
#include "text/RDTextCanvas.h"
#include "core/RDUnicode.h"
#include "Pictures.h"
#include "PixelDrawing.h"

// ---- the document of a viewer ----

TRichDocRDData::TRichDocRDData(TCustomRichDoc* owner) : Owner(owner)
{
    CreateItemList();
}

// Clear works through Owner (spelling, animation, popup button), so the control must still be
// alive here. That is why the control destroys its document explicitly in its own destructor.
TRichDocRDData::~TRichDocRDData()
{
    Clear();
    ClearFormatting();
}

// Decides where the settings come from: true means this control's own fields, false means the
// inherited lookup. Code that adds an option which nested documents should take over must ask here
// first, as GetWordWrap and GetMaxLength do.
bool TRichDocRDData::OwnOptions()
{
    // A root document has no one else to ask.
    return (GetControlFlags() & cfOwnOptions) || GetAbsoluteRootData() == this;
}

bool TRichDocRDData::GetWordWrap()
{
    return OwnOptions() ? Owner->WordWrap : TRDControlData::GetWordWrap();
}

TRDOptions TRichDocRDData::GetOptions() { return Owner->Options; }
void TRichDocRDData::SetOptions(TRDOptions value) { Owner->Options = value; }
TRDFOptions TRichDocRDData::GetRDFOptions() { return Owner->RDFOptions; }
void TRichDocRDData::SetRDFOptions(TRDFOptions value) { Owner->RDFOptions = value; }
TRDRTFOptions TRichDocRDData::GetRTFOptions() { return Owner->RTFOptions; }
void TRichDocRDData::SetRTFOptions(TRDRTFOptions value) { Owner->RTFOptions = value; }
uint8_t TRichDocRDData::GetRDFLoadWarnings() { return Owner->RDFLoadWarnings; }
void TRichDocRDData::SetRDFLoadWarnings(uint8_t value) { Owner->RDFLoadWarnings = value; }
TRDFReaderStyleMode TRichDocRDData::GetRDFTextStylesReadMode() { return Owner->RDFTextStylesReadMode; }
TRDFReaderStyleMode TRichDocRDData::GetRDFParaStylesReadMode() { return Owner->RDFParaStylesReadMode; }
uint16_t TRichDocRDData::GetControlFlags() { return Owner->ControlFlags; }
void TRichDocRDData::SetControlFlags(uint16_t value) { Owner->ControlFlags = value; }

int TRichDocRDData::GetMaxLength()
{
    return OwnOptions() ? Owner->MaxLength : TRDControlData::GetMaxLength();
}

TRDStyle* TRichDocRDData::GetRDStyle() { return Owner->Style(); }
void* TRichDocRDData::GetPaletteHandle() { return Owner->PaletteHandle; }
void* TRichDocRDData::GetLogPalette() { return Owner->LogPalette.get(); }
TRDPaletteAction TRichDocRDData::GetDoInPaletteMode() { return Owner->DoInPaletteMode(); }
TRDBiDiMode TRichDocRDData::GetBiDiMode() { return Owner->BiDiMode(); }
TColor TRichDocRDData::GetColor() { return Owner->GetEffectiveColor(); }
TRDHost* TRichDocRDData::GetHost() { return Owner->ViewportHost(); }
QByteArray TRichDocRDData::GetDelimiters() { return Owner->Delimiters; }

void* TRichDocRDData::GetRTFReadProperties()
{
    return Owner->RTFReadProperties();
}

TRDItemFactory TRichDocRDData::RootItemClass(int32_t styleNo)
{
    return Owner->ItemClass(styleNo);
}

TRDDocParameters* TRichDocRDData::GetDocParameters(bool create)
{
    // Asking with create false must not bring the parameters into being, since the owner's getter
    // makes them on demand. So the owner is asked only when they exist already or the caller wants
    // them made; otherwise the answer is null.
    return create || Owner->HasDocParameters() ? Owner->GetDocParameters() : nullptr;
}

QStringList* TRichDocRDData::GetDocProperties()
{
    // Null for a document that does not own its options, so callers must test the result before
    // use.
    return OwnOptions() ? &Owner->DocProperties : nullptr;
}

QString TRichDocRDData::GetNoteText()
{
    return OwnOptions() ? Owner->CurrentNoteText : TRDControlData::GetNoteText();
}

TCustomRDData* TRichDocRDData::GetChosenSubData()
{
    // The owner remembers the container that was chosen, but the caller gets the data now active
    // inside it, which GetActiveData finds. Null means that nothing is chosen.
    return Owner->ChosenData ? Owner->ChosenData->GetActiveData() : nullptr;
}

TCustomRDItemInfo* TRichDocRDData::GetChosenSubItem() { return Owner->ChosenItem; }

void TRichDocRDData::ChooseSubData(TCustomRDData* data, TCustomRDItemInfo* item)
{
    // The owner records the choice before the inherited code runs, so that whatever the latter
    // asks through GetChosenSubData or GetChosenSubItem already sees the new one. Data that is not
    // a TCustomRDFormattedData is recorded as null by the cast.
    Owner->SetChosenData(dynamic_cast<TCustomRDFormattedData*>(data), item);
    TRDControlData::ChooseSubData(data, item);
}

void TRichDocRDData::ReplaceChosenSubData(TCustomRDData* data)
{
    Owner->SetChosenDataOnly(dynamic_cast<TCustomRDFormattedData*>(data));
}

void TRichDocRDData::UnchooseSubData(TCustomRDData* data)
{
    // Unchoosing can come back here through the inherited code or the owner. The state bit makes
    // such an inner call return at once, so the work is done a single time and cannot recurse.
    if (State & dsUnchoosingSubData)
        return;
    // The bit is held for the rest of the method, over both calls below, and goes when this object
    // leaves scope, also on an exception.
    const TRDStateBits unchoosing(State, dsUnchoosingSubData);
    TRDControlData::UnchooseSubData(data);
    Owner->UnchooseData(dynamic_cast<TCustomRDFormattedData*>(data));
}

void* TRichDocRDData::GetOpenInplaceEditor()
{
    // The editor is turned into a QWidget pointer before it becomes void*. Whoever takes the
    // result must cast it back to QWidget* and no other type, since the address of the widget part
    // may differ from that of the whole object.
    return static_cast<QWidget*>(Owner->GetInplaceEditor());
}

void TRichDocRDData::DestroyInplaceEditor()
{
    if (Owner->GetInplaceEditor() != nullptr)
        Owner->DestroyInplaceEditor();
}

TCustomRDData::TRDFStyleMapsRef TRichDocRDData::GetRDFStyleMaps()
{
    if (!RDFStyleMaps)
        RDFStyleMaps = std::make_unique<TRDFStyleMapLists>();
    // Hands out pointers into the holder, not copies. They stay good as long as the holder lives,
    // which is why FreeRDFStyleMaps empties the lists without deleting it.
    return {&RDFStyleMaps->Text, &RDFStyleMaps->Para, &RDFStyleMaps->List};
}

void TRichDocRDData::FreeRDFStyleMaps()
{
    // The lists go; their holder stays, as a read may still point into it.
    if (RDFStyleMaps)
        *RDFStyleMaps = TRDFStyleMapLists();
}

TRDMarkerList* TRichDocRDData::GetMarkerList(bool create)
{
    // A nested document that does not own its options shares the marker list that the inherited
    // lookup finds, so that numbering can run on across documents. DestroyMarkerList makes the
    // same distinction, and the two must stay in step.
    if (!OwnOptions())
        return TRDControlData::GetMarkerList(create);
    // With create false a missing list is answered with null and nothing is made.
    if (!MarkerList && create) {
        MarkerList = std::make_unique<TRDMarkerList>();
        // The link to the preceding list is set only when the list is made. If the preceding list
        // changes later, this one has to be destroyed and made again to pick that up.
        MarkerList->PriorMarkerList = GetPrevMarkerList();
    }
    return MarkerList.get();
}

void TRichDocRDData::DestroyMarkerList()
{
    if (OwnOptions())
        MarkerList.reset();
    else
        TRDControlData::DestroyMarkerList();
}

bool TRichDocRDData::HasProgressHandler() { return bool(Owner->OnProgress); }

void TRichDocRDData::DoProgress(TRDLongOperation operation, TRDProgressStage stage, int percent)
{
    if (Owner->OnProgress)
        Owner->OnProgress(Owner, operation, stage, percent);
}

QString TRichDocRDData::DoUrlNeeded(int id)
{
    QString url;
    if (Owner->OnURLNeeded)
        Owner->OnURLNeeded(Owner, id, url);
    // Without a handler, or when the handler leaves it alone, the address is an empty string.
    return url;
}

void TRichDocRDData::DoSaveRTFExtra(TRDRTFSaveArea area, void* obj, int index1, int index2, bool inStyleSheet,
                                    QByteArray& rtfCode)
{
    // Emptied first, so that with no handler assigned the caller writes nothing extra and never
    // text left over from an earlier call. The two HTML variants below do the same.
    rtfCode.clear();
    if (Owner->OnSaveRTFExtra)
        Owner->OnSaveRTFExtra(Owner, area, obj, index1, index2, inStyleSheet, rtfCode);
}

void TRichDocRDData::DoSaveHTMLExtra(TRDHTMLSaveArea area, bool cssVersion, QByteArray& htmlCode)
{
    htmlCode.clear();
    if (Owner->OnSaveHTMLExtra)
        Owner->OnSaveHTMLExtra(Owner, area, cssVersion, htmlCode);
}

void TRichDocRDData::DoSaveParaToHTML(TCustomRDData* rdData, int itemNo, bool paraStart, bool cssVersion,
                                      QByteArray& htmlCode)
{
    htmlCode.clear();
    if (Owner->ParaHtmlHook)
        Owner->ParaHtmlHook(Owner, rdData, itemNo, paraStart, cssVersion, htmlCode);
}

void TRichDocRDData::DoReadHyperlink(const QString& target, const QString& extras, TRDLoadFormat docFormat,
                                     int& styleNo, TRDTag& itemTag, QByteArray& itemName)
{
    // Bullets are reported as hotspots and pictures as hot pictures.
    if (styleNo == BulletStyleNo)
        styleNo = HotspotStyleNo;
    else if (styleNo == PictureStyleNo)
        styleNo = HotPictureStyleNo;
    // The handler sees the style after the change above and may still replace it, since styleNo,
    // the tag and the name are passed by reference.
    if (Owner->OnReadHyperlink)
        Owner->OnReadHyperlink(Owner, target, extras, docFormat, styleNo, itemTag, itemName);
}

// Finds the target and the extra attributes for a link being saved. The item's hint goes into
// extras first; then OnWriteHyperlink may change both strings, and only when it is not assigned
// does the target come from OnURLNeeded.
void TRichDocRDData::DoWriteHyperlink(int id, TCustomRDData* rdData, int itemNo, TRDSaveFormat format,
                                      QString& target, QString& extras)
{
    if (!OwnOptions()) {
        TRDControlData::DoWriteHyperlink(id, rdData, itemNo, format, target, extras);
        return;
    }
    target.clear();
    extras.clear();
    // The item number may lie outside the list or come without a document. In that case no hint is
    // looked up, but the handlers are still asked for the target.
    if (rdData && itemNo >= 0 && itemNo < rdData->ItemCount()) {
        const QString& hint = rdData->ItemAt(itemNo)->Hint;
        if (!hint.isEmpty())
            extras = QString::fromUtf8(MakeHintAttribute(int(format), hint.toUtf8()));
    }
    if (Owner->OnWriteHyperlink)
        Owner->OnWriteHyperlink(Owner, id, rdData, itemNo, format, target, extras);
    else
        target = DoUrlNeeded(id);
}

bool TRichDocRDData::DoImportPicture(const QString& location, int width, int height, QImage& graphic)
{
    if (Owner->OnImportPicture)
        Owner->OnImportPicture(Owner, location, width, height, graphic);
    // Success is judged by the picture alone, not by whether a handler ran. A picture the caller
    // passed in already filled therefore counts as imported even without a handler.
    return !graphic.isNull();
}

// Picks the hint to show for an item. The item's own hint is offered to OnItemHint, which may
// rewrite it; if the outcome is empty, the caller's hint is used. So a handler cannot suppress the
// caller's hint by clearing the text.
QString TRichDocRDData::DoItemHint(TCustomRDData* rdData, int itemNo, const QString& hint)
{
    QString text;
    if (itemNo >= 0 && rdData && itemNo < rdData->ItemCount()) {
        text = rdData->ItemAt(itemNo)->Hint;
        if (Owner->OnItemHint)
            Owner->OnItemHint(Owner, rdData, itemNo, text);
    }
    return text.isEmpty() ? hint : text;
}

bool TRichDocRDData::DoRDFPictureNeeded(const QString& name, const TRDTag& tag, QImage& graphic)
{
    if (!Owner->OnRDFPictureNeeded)
        return false;
    Owner->OnRDFPictureNeeded(Owner, name, tag, graphic);
    return !graphic.isNull();
}

bool TRichDocRDData::DoRDFControlNeeded(const QString& name, const TRDTag& tag, void*& control)
{
    // Cleared before the handler runs, so a stale pointer in the caller's variable can never be
    // taken for a control that was supplied.
    control = nullptr;
    if (Owner->OnRDFControlNeeded)
        Owner->OnRDFControlNeeded(Owner, name, tag, control);
    return control != nullptr;
}

void* TRichDocRDData::DoRDFImageListNeeded(int imageListTag)
{
    void* list = nullptr;
    if (Owner->OnRDFImageListNeeded)
        Owner->OnRDFImageListNeeded(Owner, imageListTag, list);
    return list;
}

void TRichDocRDData::DoHTMLSaveImage(TCustomRDData* rdData, int itemNo, const QString& path, TColor backgroundColor,
                                     QString& location, bool& doDefault)
{
    // The caller saves the image itself unless a handler says otherwise, so the flag must be true
    // before the handler is asked. DoSaveImage2 works the same way.
    doDefault = true;
    if (Owner->OnHTMLSaveImage)
        Owner->OnHTMLSaveImage(Owner, rdData, itemNo, path, backgroundColor, location, doDefault);
}

void TRichDocRDData::DoSaveImage2(const QImage& graphic, TRDSaveFormat format, const QString& path,
                                  const QString& imagePrefix, int& imageSaveNo, QString& location, bool& doDefault)
{
    doDefault = true;
    if (Owner->OnSaveImage2)
        Owner->OnSaveImage2(Owner, graphic, format, path, imagePrefix, imageSaveNo, location, doDefault);
}

// Answers true when the handler has written the item itself. The handler speaks of doDefault, the
// opposite sense, hence the negation: a handler that leaves doDefault at true gives false, and the
// ordinary saving goes on.
bool TRichDocRDData::DoSaveItemToFile(const QString& path, TCustomRDData* rdData, int itemNo, TRDSaveFormat format,
                                      bool unicode, QByteArray& outStr)
{
    if (!Owner->OnSaveItemToFile)
        return false;
    bool doDefault = true;
    Owner->OnSaveItemToFile(Owner, path, rdData, itemNo, format, unicode, outStr, doDefault);
    return !doDefault;
}

bool TRichDocRDData::DoSaveComponentToFile(const QString& path, const void* saveMe, TRDSaveFormat format,
                                           QByteArray& outStr)
{
    outStr.clear();
    if (Owner->OnSaveComponentToFile)
        Owner->OnSaveComponentToFile(Owner, path, saveMe, format, outStr);
    // A component counts as saved only if the handler produced some text; an empty result is the
    // same as having no handler.
    return !outStr.isEmpty();
}

void TRichDocRDData::DoItemAction(TRDItemAction action, TCustomRDItemInfo* item, QByteArray& text,
                                  TCustomRDData* rdData)
{
    if (Owner->OnItemAction)
        Owner->OnItemAction(Owner, action, item, text, rdData);
}

void TRichDocRDData::DoControlAction(TRDControlAction action, int itemNo, void*& control)
{
    // Unlike DoItemAction, this is reported only by a document that owns its options.
    if (OwnOptions() && Owner->OnControlAction)
        Owner->OnControlAction(Owner, action, itemNo, control);
}

void TRichDocRDData::ShowItemHint(const QString& hint)
{
    if (!OwnOptions()) {
        TRDControlData::ShowItemHint(hint);
        return;
    }
    // The old hint is read before it is replaced, because the comparison below needs it: the
    // tooltip is shown again only if the text differs, so moving the mouse within one item does
    // not make it jump after the pointer.
    const QString old = Owner->Hint();
    Owner->SetHint(hint);
    // An assigned hook takes over the display entirely, including the hiding of an empty hint.
    if (HintHook)
        HintHook(Owner);
    else if (hint.isEmpty())
        QToolTip::hideText();
    else if (hint != old)
        QToolTip::showText(QCursor::pos(), hint, Owner);
}

void TRichDocRDData::Clear()
{
    // The spelling thread goes before the items it reads.
    Owner->StopLiveSpelling();
    // In the other animation modes the timer is left running over a clear. In this mode
    // FormatItems starts the animation again after the next layout.
    if (Owner->AnimationMode() == TRDAnimationMode::rdaniOnFormat)
        Owner->StopAnimation();
    // The popup button belongs to the control as a whole, so clearing a nested document must leave
    // it alone.
    if (GetAbsoluteRootData() == this)
        Owner->FreeSmartPopupButton();
    TRDControlData::Clear();
}

bool TRichDocRDData::HasJumpHandler() { return bool(Owner->OnJump); }

void TRichDocRDData::DoJump(int id)
{
    if (Owner->OnJump)
        Owner->OnJump(Owner, id);
}

void TRichDocRDData::DoRDMouseMove(int id)
{
    // Mouse moves can still be reported while the control is being torn down; the handler must not
    // see a half-destroyed sender.
    if (Owner->OnRDMouseMove && !Owner->Destroying())
        Owner->OnRDMouseMove(Owner, id);
}

bool TRichDocRDData::HasRDMouseDownHandler() { return bool(Owner->OnRDMouseDown); }

void TRichDocRDData::DoRDMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int itemNo, int x, int y)
{
    if (Owner->OnRDMouseDown)
        Owner->OnRDMouseDown(Owner, button, shift, itemNo, x, y);
}

bool TRichDocRDData::HasRDMouseUpHandler() { return bool(Owner->OnRDMouseUp); }

void TRichDocRDData::DoRDMouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, int itemNo, int x, int y)
{
    if (Owner->OnRDMouseUp)
        Owner->OnRDMouseUp(Owner, button, shift, itemNo, x, y);
}

bool TRichDocRDData::HasRDRightClickHandler() { return bool(Owner->OnRDRightClick); }

void TRichDocRDData::DoRDRightClick(const QByteArray& clickedWord, int styleNo, int x, int y)
{
    if (Owner->OnRDRightClick)
        Owner->OnRDRightClick(Owner, clickedWord, styleNo, x, y);
}

bool TRichDocRDData::HasRDDblClickHandler() { return bool(Owner->OnRDDblClick); }

void TRichDocRDData::DoRDDblClick(const QByteArray& clickedWord, int styleNo)
{
    if (Owner->OnRDDblClick)
        Owner->OnRDDblClick(Owner, clickedWord, styleNo);
}

bool TRichDocRDData::HasCopyHandler() { return bool(Owner->OnCopy); }

void TRichDocRDData::DoCopy()
{
    if (Owner->OnCopy)
        Owner->OnCopy(Owner);
}

void TRichDocRDData::DoSelect()
{
    // Clearing the document during destruction can change the selection, and so can code that runs
    // before a window exists. Neither reaches the handler.
    if (Owner->OnSelect && !Owner->Destroying() && Owner->HandleAllocated())
        Owner->OnSelect(Owner);
}

Qt::CursorShape TRichDocRDData::GetNormalCursor() { return Owner->Cursor; }

int TRichDocRDData::GetScrollWidth() { return Owner->DocWidth; }
int TRichDocRDData::GetScrollHeight() { return Owner->DocHeight; }
int TRichDocRDData::GetLeftMargin() { return Owner->LeftMargin; }
int TRichDocRDData::GetRightMargin() { return Owner->RightMargin; }
int TRichDocRDData::GetTopMargin() { return Owner->TopMargin; }
int TRichDocRDData::GetBottomMargin() { return Owner->BottomMargin; }
int TRichDocRDData::GetMinTextWidth() { return Owner->MinTextWidth; }
int TRichDocRDData::GetMaxTextWidth() { return Owner->MaxTextWidth; }
int TRichDocRDData::GetWidth() { return Owner->ClientWidth(); }
int TRichDocRDData::GetHeight() { return Owner->ClientHeight(); }
int TRichDocRDData::GetHOffset() { return Owner->HPos; }

// The vertical scroll offset in pixels, with the alignment shift taken off. With VPos 3 and a step
// of 10 it is 30; for a short document centred 150 pixels down and not scrolled it is -150, so
// callers must accept negative values.
int TRichDocRDData::GetVOffset()
{
    return Owner->VPos * Owner->VSmallStep - GetVAlignOffset();
}

int TRichDocRDData::GetVAlignOffset()
{
    int offset = 0;
    switch (Owner->VAlign()) {
    case TTextLayout::tlTop: break;
    case TTextLayout::tlCenter: offset = (Owner->ClientHeight() - DocumentHeight) / 2; break;
    case TTextLayout::tlBottom: offset = Owner->ClientHeight() - DocumentHeight; break;
    }
    // Only a document shorter than the window is shifted. In a window 400 high, a document of 100
    // starts at 150 when centred and at 300 when at the bottom; one of 500 would give -50 or -100
    // and is held at 0, or its top could not be reached.
    return std::max(0, offset);
}

void TRichDocRDData::GetOrigin(int& x, int& y)
{
    x = 0;
    y = GetVAlignOffset();
}

void TRichDocRDData::GetPointOrigin(int& x, int& y)
{
    x = 0;
    y = GetVAlignOffset();
}

int TRichDocRDData::GetVSmallStep() { return Owner->VSmallStep; }
TRDBackground* TRichDocRDData::GetBackground() { return Owner->Background(); }
TCanvas* TRichDocRDData::GetCanvas() { return Owner->Canvas(); }

void TRichDocRDData::AdjustVScrollUnits()
{
    Owner->AdjustVScrollUnits(DocumentHeight);
}

void TRichDocRDData::SetDocumentSize(int width, int height, bool setHorizontal)
{
    const int step = std::max(1, Owner->VSmallStep);
    // The scroll bar counts in steps, rounded up so that the last partial step can be reached.
    // With a step of 10, a height of 100 gives 10 steps and 105 gives 11.
    Owner->UpdateScrollBars(width, height / step + (height % step != 0 ? 1 : 0), true, setHorizontal);
}

void TRichDocRDData::ScrollToV(int y, bool redraw)
{
    if (redraw)
        Owner->ScrollToPixels(y);
    else
        Owner->ScrollToPixelsNoRedraw(y);
}

void TRichDocRDData::ScrollToH(int x) { Owner->SetHPos(x); }

void TRichDocRDData::CreateFontInfoCache(TCanvas* canvas)
{
    const uint16_t flags = GetControlFlags();
    FontInfoCache = CreateFontInfoCacheFor(this, GetRDStyle(), canvas, flags & cfStylePixelsPerInch,
                                           flags & cfPrinting);
}

void TRichDocRDData::ReleaseFontInfoCache(TRDFontInfoCache*& cache)
{
    // If this is the cache the document holds, the unique_ptr lets go of it without deleting it,
    // so that the inherited code is the only one left dealing with the pointer. Using reset here
    // would destroy the object before the inherited release gets it.
    if (cache != nullptr && cache == FontInfoCache.get())
        FontInfoCache.release();
    TRDControlData::ReleaseFontInfoCache(cache);
}

TRDFontInfoCache* TRichDocRDData::GetFontInfoCache(TCanvas* canvas, TCustomRDFormattedData* requester)
{
    // While a cache made by CreateFontInfoCache is held, every requester shares it, whatever
    // canvas it names. The inherited lookup serves only the time when there is none.
    if (FontInfoCache)
        return FontInfoCache.get();
    return TRDControlData::GetFontInfoCache(canvas, requester);
}

bool TRichDocRDData::IsControlFocused()
{
    if (Owner->HasFocusWithin())
        return true;
    QWidget* focus = QApplication::focusWidget();
    // An embedded child widget holding the focus counts as the document being focused, so that
    // typing in an inserted control does not make the document look inactive.
    return focus != nullptr && Owner->isAncestorOf(focus);
}

QWidget* TRichDocRDData::FocusControl() { return Owner; }

void TRichDocRDData::PaintBufferedBackground(TCanvas& canvas, const QRect& clip)
{
    PaintBackground(canvas, clip);
}

void TRichDocRDData::PaintBufferedDocument(TCanvas& canvas, const QRect& clip)
{
    PaintDocument(canvas, clip, false, false, false, false);
}

// ---- the control ----

const QByteArray TCustomRichDoc::DefaultDelimiters = QByteArray(" .;,:(){}\"/\\<>!?[]\x91\x92\x93\x94-+*=\xA0\x84", 28);

// Makes the document the first time it is needed. FData is still empty while CreateDocumentData
// runs, so a document's constructor must not reach back for the owner's document, or it would
// start a second creation.
TRichDocRDData* TRichDocDataHolder::get() const
{
    if (!FData)
        FData = FOwner->CreateDocumentData();
    return FData.get();
}

TCustomRichDoc::TCustomRichDoc(QWidget* parent) : TRDScroller(parent)
{
    // The document is made on first use, through the most derived CreateDocumentData.
    FBackground = std::make_unique<TRDBackground>(true);
    resize(100, 40);
    viewport()->setMouseTracking(true);
    SetBorderStyle(TBorderStyle::bsSingle);
    // Resize events that arrive before this point are not laid out; resizeEvent tests this flag so
    // that it does not make the document while construction is still going on.
    FInitialized = true;
}

// Takes the control apart in a fixed order: outside callers first, then the workers, then the
// document, then what the document may still ask its owner for. The document's own clearing calls
// back into the control, so members it uses must not go before it.
TCustomRichDoc::~TCustomRichDoc()
{
    FDestroying = true;
    // The sheet holds a callback that captures this control. Without the removal, a sheet that
    // outlives the control would call into freed memory when it goes.
    if (FStyle != nullptr && FStyleNotification >= 0)
        FStyle->RemoveFreeNotification(FStyleNotification);
    StopLiveSpelling();
    StopAnimation();
    FBackground.reset();
    if (FDocumentData)
        ClearDocument();
    FDocumentData.reset();
    FAnimationTimer.reset();
    FRTFReadProperties.reset();
    FDocParameters.reset();
    // The canvas refers to the painter and goes first. The painter is then ended while the image
    // it draws on still exists, which QPainter requires.
    FMeasureCanvas.reset();
    if (FMeasurePainter)
        FMeasurePainter->end();
}

std::unique_ptr<TRichDocRDData> TCustomRichDoc::CreateDocumentData()
{
    return std::make_unique<TRichDocRDData>(this);
}

// A canvas for measuring text without a window. Its 16 by 16 image is never shown; what matters is
// its resolution, and both objects are made once and kept for later layouts.
TCanvas* TCustomRichDoc::Canvas()
{
    if (!FMeasureCanvas) {
        FMeasureImage = QImage(16, 16, QImage::Format_RGB32);
        // Qt wants dots per metre: 96 dots per inch divided by 0.0254 metres is 3779.5, rounded to
        // 3780. Layout is thus measured at 96 dpi whatever screen the control is on.
        FMeasureImage.setDotsPerMeterX(qRound(96 / 0.0254));
        FMeasureImage.setDotsPerMeterY(qRound(96 / 0.0254));
        FMeasurePainter = std::make_unique<QPainter>(&FMeasureImage);
        FMeasureCanvas = std::make_unique<TCanvas>(*FMeasurePainter);
    }
    return FMeasureCanvas.get();
}

void TCustomRichDoc::SetColor(TColor value)
{
    if (value == FColor)
        return;
    FColor = value;
    // Animators draw over what lies behind them: they start again.
    if (FDocumentData)
        FDocumentData->ResetAnimations();
    viewport()->update();
}

void TCustomRichDoc::SetStyle(TRDStyle* value)
{
    if (value != FStyle) {
        // The control leaves the old sheet's list before FStyle changes, since the notification
        // number means something only to the sheet that gave it out.
        if (FStyle != nullptr && FStyleNotification >= 0)
            FStyle->RemoveFreeNotification(FStyleNotification);
        FStyleNotification = -1;
        FStyle = value;
        if (FStyle != nullptr)
            FStyleNotification = FStyle->AddFreeNotification([this] {
                // The sheet is going: its removal is the setter's with nil (the
                // notification is already off the sheet's list).
                FStyleNotification = -1;
                SetStyle(nullptr);
            });
        // The layout measured with the old sheet's fonts is of no use now.
        if (FDocumentData)
            FDocumentData->ClearFormatting();
    }
    // Outside the comparison above, so that assigning the same sheet again still asks for a
    // repaint.
    if (Options & rdoFormatInvalidate)
        viewport()->update();
}

void TCustomRichDoc::SetVAlign(TTextLayout value)
{
    if (value == FVAlign)
        return;
    FVAlign = value;
    viewport()->update();
}

void TCustomRichDoc::SetBiDiMode(TRDBiDiMode value)
{
    if (value == BiDiMode())
        return;
    TRDScroller::SetBiDiMode(value);
    // A new direction makes the old line layout and selection useless, so both are renewed here.
    // During formatting the value is only stored, because starting a second layout inside the
    // first would disturb it; ApplyLayout uses this to set the mode without a layout.
    if (FDocumentData && !(FDocumentData->State & dsFormatting)) {
        FDocumentData->Deselect();
        FormatDocument();
    }
}

void TCustomRichDoc::SetVSmallStep(int step)
{
    // Zero is refused because the step is a divisor here, and because FormatItems and Reformat
    // take a step of 0 to mean that nothing can be laid out.
    if (step <= 0)
        return;
    const int height = FDocumentData ? FDocumentData->DocumentHeight : 0;
    // Too small a step would give the scroll bar more positions than MaxStepsInDocument. A
    // document 100000 pixels high with a step of 2, for example, needs 50000. When the bar is
    // visible and the limit is passed, the old step silently stays.
    if (VScrollVisible() && height / step > MaxStepsInDocument)
        return;
    VSmallStep = step;
}

void TCustomRichDoc::UpdatePalette()
{
    TRDScroller::UpdatePalette();
    if (!FDocumentData || !FBackground)
        return;
    FDocumentData->UpdateItemsPalette();
    FBackground->UpdatePalette(DoInPaletteMode());
    viewport()->update();
}

TRDTabNavigationType TCustomRichDoc::TabNavigation() const { return FDocumentData->TabNavigation; }
void TCustomRichDoc::SetTabNavigation(TRDTabNavigationType value) { FDocumentData->TabNavigation = value; }
TBackgroundStyle TCustomRichDoc::BackgroundStyle() const { return FBackground->Style; }

void TCustomRichDoc::SetBackgroundStyle(TBackgroundStyle value)
{
    FBackground->Style = value;
    BackgroundChanged();
}

TGraphic* TCustomRichDoc::BackgroundBitmap() const { return FBackground->GetImage(); }

void TCustomRichDoc::SetBackgroundBitmap(const TGraphic* graphic)
{
    FBackground->AssignImage(graphic);
    BackgroundChanged();
}

void TCustomRichDoc::BackgroundChanged()
{
    if (FDocumentData->State & dsDrawingBackground)
        return;
    FullRedraw = FBackground->NeedsFullRedraw();
    FBackground->UpdatePalette(DoInPaletteMode());
    if (Options & rdoFormatInvalidate)
        viewport()->update();
    if (FDocumentData)
        FDocumentData->ResetAnimations();
}

// The control's own colour wins; clNone means to take the style sheet's, and without a sheet the
// system window colour is used. The result also serves the focus frame and the page shown when
// there is no style.
TColor TCustomRichDoc::GetEffectiveColor() const
{
    if (FColor != clNone)
        return FColor;
    if (FStyle != nullptr)
        return FStyle->Color;
    return clWindow;
}

// Makes the settings object on first use through the virtual factory. If the factory gives null,
// nothing is kept and the next call asks it again, so callers must be ready for null.
TRDCustomRTFReaderProperties* TCustomRichDoc::RTFReadProperties()
{
    if (!FRTFReadProperties)
        FRTFReadProperties = MakeRTFReadProperties();
    return FRTFReadProperties.get();
}

TRDItemFactory TCustomRichDoc::ItemClass(int32_t styleNo) const
{
    return InlineItemClass(styleNo);
}

// Copies the settings and never takes ownership of value. Null throws the control's own object
// away, so the next use starts with a newly made one; assigning the object to itself does nothing.
void TCustomRichDoc::SetRTFReadProperties(const TRDCustomRTFReaderProperties* value)
{
    if (!value) {
        FRTFReadProperties.reset();
        return;
    }
    if (TRDCustomRTFReaderProperties* own = RTFReadProperties(); own && own != value)
        own->Assign(*value);
}

TRDDocParameters* TCustomRichDoc::GetDocParameters()
{
    if (!FDocParameters)
        FDocParameters = std::make_unique<TRDDocParameters>();
    return FDocParameters.get();
}

// ---- the document operations ----

void TCustomRichDoc::ClearFormatting()
{
    // The timer stops first, as automatic scrolling works on the layout that is about to go.
    StopAutoScrollTimer();
    FDocumentData->ClearFormatting();
}

void TCustomRichDoc::ClearDocument()
{
    // The layout goes before the items, because draw items refer to items by number and must not
    // outlive them.
    ClearFormatting();
    FDocumentData->Clear();
}

void TCustomRichDoc::ReserveItems(int count)
{
    // Makes room in both the item list and the draw item list, which helps when many items are
    // added in a row. It changes capacity only, and no items.
    FDocumentData->ReserveItems(count);
    FDocumentData->DrawItems.Reserve(count);
}

void TCustomRichDoc::AddTextInNewParagraph(const QByteArray& text, int styleNo, int paraNo)
{
    // Live spelling stays paused until the method returns, so the spelling thread does not read
    // the item list while it grows. The new text is not laid out here: the caller has to call
    // FormatDocument or FormatTail afterwards.
    TRDLiveSpellingPause pause(*this);
    FDocumentData->AddTextRawNoTag(text, styleNo, paraNo);
}

void TCustomRichDoc::AddTextToParagraph(const QByteArray& text, int styleNo)
{
    TRDLiveSpellingPause pause(*this);
    // Paragraph number -1 means that the text continues the last paragraph.
    FDocumentData->AddTextRawNoTag(text, styleNo, -1);
}

bool TCustomRichDoc::AddMultilineText(const QByteArray& text, int styleNo, int paraNo, const TRDTag& tag)
{
    TRDLiveSpellingPause pause(*this);
    return FDocumentData->AddMultilineText(text, styleNo, paraNo, paraNo, tag);
}

// Turns a string into the bytes an item of the given style stores: raw UTF-16 for a Unicode style,
// otherwise text in the style's code page. The bytes must be added with the same style and
// paragraph numbers, or they will be read back in the wrong encoding.
QByteArray TCustomRichDoc::EncodeForStyle(const QString& text, int styleNo, int paraNo) const
{
    const TRichDocRDData& data = *FDocumentData;
    // Text that continues a paragraph gets its style resolved against the paragraph of the last
    // item. In an empty document paragraph 0 stands in.
    if (paraNo == -1)
        paraNo = data.ItemCount() > 0 ? data.ParaOfItem(data.ItemCount() - 1) : 0;
    // Negative style numbers are passed on as RDMaxInt and resolved together with the paragraph,
    // so the encoding matches the style actually used.
    const int effective = data.ResolveStyleNo(styleNo < 0 ? RDMaxInt : styleNo, paraNo);
    if (FStyle != nullptr && FStyle->TextStyles().TextStyleAt(effective)->Unicode)
        return WideStringToRaw(text);
    return QStringToAnsi(data.CodePageOfStyle(effective), text);
}

void TCustomRichDoc::AddTextInNewParagraph(const QString& text, int styleNo, int paraNo)
{
    AddTextInNewParagraph(EncodeForStyle(text, styleNo, paraNo), styleNo, paraNo);
}

void TCustomRichDoc::AddTextToParagraph(const QString& text, int styleNo)
{
    AddTextToParagraph(EncodeForStyle(text, styleNo, -1), styleNo);
}

bool TCustomRichDoc::AddMultilineText(const QString& text, int styleNo, int paraNo, const TRDTag& tag)
{
    // The lines are split on the ANSI form; a Unicode style gets its items
    // converted back from it.
    return AddMultilineText(QStringToAnsi(FDocumentData->CodePageOfStyle(std::max(0, styleNo)), text), styleNo,
                            paraNo, tag);
}

void TCustomRichDoc::FormatDocument()
{
    FormatItems(false);
}

void TCustomRichDoc::FormatTail()
{
    FormatItems(true);
}

// Common path of FormatDocument and FormatTail: lays out everything or only the items added since
// the last layout, then repaints if the visible part may have changed.
void TCustomRichDoc::FormatItems(bool onlyTail)
{
    if (VSmallStep == 0)
        return;
    // Items laid out below the lines the window shows change only the
    // scroll bar (a long document filled a piece at a time): the lines
    // shown are painted again only when the new ones may reach them, or the
    // text's width changed.
    TRichDocRDData& data = *FDocumentData;
    // Must be asked before DoFormat, which changes the document's height. Afterwards the end could
    // lie below the view merely because the new lines were added.
    const bool tailBelowView = onlyTail && EndBelowView();
    const int textWidth = data.TextWidth;
    const int documentWidth = data.DocumentWidth;
    data.DoFormat(false, true, true, false, onlyTail, Canvas(), 0, false);
    const bool unchangedAbove = tailBelowView && data.TextWidth == textWidth && data.DocumentWidth == documentWidth;
    // If the old end was already below the window and neither width changed, the lines on screen
    // are the same as before and no repaint is requested.
    if ((Options & rdoFormatInvalidate) && !unchangedAbove)
        viewport()->update();
    if (FAnimationMode == TRDAnimationMode::rdaniOnFormat)
        StartAnimation();
}

bool TCustomRichDoc::EndBelowView()
{
    TRichDocRDData& data = *FDocumentData;
    // The bottom margin is left out because new lines start where it used to begin. In an
    // unscrolled window 400 high with a margin of 5, a document of 900 ends below the view, while
    // one of 402 ends at 397 and needs a repaint. An empty layout never counts as below.
    return data.DrawItems.Count() > 0 && data.DocumentHeight - data.GetBottomMargin() >= data.GetVOffset() + ClientHeight();
}

void TCustomRichDoc::Reformat()
{
    if (VSmallStep == 0)
        return;
    // Unlike FormatItems, this does not start the animation.
    FDocumentData->DoFormat(true, true, true, true, false, Canvas(), 0, false);
    if (Options & rdoFormatInvalidate)
        viewport()->update();
}

void TCustomRichDoc::DeleteItemRange(int firstItemNo, int count)
{
    FDocumentData->Deselect();
    const int items = FDocumentData->ItemCount();
    if (firstItemNo < 0 || firstItemNo >= items || count <= 0)
        return;
    // A count reaching past the end is cut: with 10 items, removing 5 from item 8 removes 2.
    // Subtracting from the item count avoids adding firstItemNo and count, which could overflow
    // for a very large count.
    count = std::min(count, items - firstItemNo);
    // The thread must not read the list while it shrinks; it goes on from the first item removed.
    TRDLiveSpellingPause pause(*this, firstItemNo);
    // The draw items name the items being removed: the layout goes with them,
    // so that a paint before the next FormatDocument finds nothing stale.
    FDocumentData->ClearFormatting();
    FDocumentData->DeleteItemRange(firstItemNo, count);
}

// Clears the layout but passes its draw lines to the caller's list through HandOverTo, so they can
// be kept or freed later. The items themselves stay, and the document needs a new layout before it
// can be drawn.
void TCustomRichDoc::TakeLayout(TRDDrawLines& into)
{
    FDocumentData->Deselect();
    TRDDrawLines& lines = FDocumentData->DrawItems;
    lines.HandOverTo = &into;
    // Takes the pointer back on every way out, exceptions included; otherwise a later clearing
    // would write into a list that may be gone.
    const auto handed = qScopeGuard([&lines] { lines.HandOverTo = nullptr; });
    FDocumentData->ClearFormatting();
}

int TCustomRichDoc::GetItemCount() const { return FDocumentData->ItemCount(); }
QByteArray TCustomRichDoc::GetItemText(int itemNo) const { return FDocumentData->TextOfItem(itemNo); }

QString TCustomRichDoc::GetItemTextW(int itemNo) const
{
    const TRichDocRDData& data = *FDocumentData;
    const QByteArray& text = data.TextOfItem(itemNo);
    // The item's own flag decides how its bytes are read, not the present style. Only non-Unicode
    // items need the code page of their effective style.
    if (IsUnicodeItem(data.ItemOptionsOf(itemNo)))
        return RawToWideString(text);
    return AnsiToQString(data.CodePageOfStyle(data.EffectiveStyleOfItem(itemNo)), text);
}

int TCustomRichDoc::GetItemStyle(int itemNo) const { return FDocumentData->EffectiveStyleOfItem(itemNo); }
TCustomRDItemInfo* TCustomRichDoc::GetItem(int itemNo) const { return FDocumentData->ItemAt(itemNo); }
bool TCustomRichDoc::IsNewLine(int itemNo) const { return FDocumentData->StartsNewLine(itemNo); }
int TCustomRichDoc::GetOffsetBeforeItem(int itemNo) const { return FDocumentData->StartOffsetOf(itemNo); }
int TCustomRichDoc::GetOffsetAfterItem(int itemNo) const { return FDocumentData->EndOffsetOf(itemNo); }
int TCustomRichDoc::GetDocumentHeight() const { return FDocumentData->DocumentHeight; }
int TCustomRichDoc::GetFirstJumpNo() const { return FDocumentData->FirstJumpNo; }
void TCustomRichDoc::SetFirstJumpNo(int value) { FDocumentData->FirstJumpNo = value; }

bool TCustomRichDoc::GetItemExtraIntProperty(int itemNo, int propertyId, int& value) const
{
    return FDocumentData->GetItemExtraIntProperty(itemNo, propertyId, value);
}

bool TCustomRichDoc::GetItemExtraStrProperty(int itemNo, int propertyId, QString& value) const
{
    return FDocumentData->GetItemExtraStrProperty(itemNo, propertyId, value);
}

bool TCustomRichDoc::SaveRDFToStream(TRDStream& stream, bool selectionOnly)
{
    // Margins, text widths and direction live in the control, not in the document, so they are
    // gathered here for the stream. ApplyLayout is the counterpart that puts such a record back; a
    // field added to one belongs in the other as well.
    TRDLayoutInfo layout;
    layout.LeftMargin = LeftMargin;
    layout.RightMargin = RightMargin;
    layout.TopMargin = TopMargin;
    layout.BottomMargin = BottomMargin;
    layout.MinTextWidth = MinTextWidth;
    layout.MaxTextWidth = MaxTextWidth;
    layout.BiDiMode = BiDiMode();
    return FDocumentData->SaveRDFToStream(stream, selectionOnly, &layout, FBackground.get(), FColor);
}

bool TCustomRichDoc::SaveTextToStream(const QString& path, TRDStream& stream, int lineWidth, bool selectionOnly,
                                      bool textOnly)
{
    return FDocumentData->SaveTextToStream(path, stream, lineWidth, selectionOnly, textOnly, false, false);
}

bool TCustomRichDoc::SaveTextToStreamW(const QString& path, TRDStream& stream, int lineWidth, bool selectionOnly,
                                       bool textOnly)
{
    return FDocumentData->SaveTextToStream(path, stream, lineWidth, selectionOnly, textOnly, true, false);
}

bool TCustomRichDoc::SaveRTFToStream(TRDStream& stream, bool selectionOnly)
{
    return SaveDocumentRTF(*FDocumentData, stream, selectionOnly, FColor, FBackground.get());
}

void TCustomRichDoc::ApplyLayout(const TRDLayoutInfo& layout)
{
    LeftMargin = layout.LeftMargin;
    RightMargin = layout.RightMargin;
    TopMargin = layout.TopMargin;
    BottomMargin = layout.BottomMargin;
    MinTextWidth = layout.MinTextWidth;
    MaxTextWidth = layout.MaxTextWidth;
    // Raises the formatting bit so that SetBiDiMode below stores the direction but neither
    // deselects nor lays out the document. The caller has to format it once the layout is applied.
    const uint32_t was = FDocumentData->State & dsFormatting;
    FDocumentData->State |= dsFormatting;
    struct TRestore {
        uint32_t& State;
        uint32_t Was;
        // Puts back only the formatting bit, as it was before, and keeps other state bits that
        // changed meanwhile. If formatting was already under way, the bit stays set.
        ~TRestore() { State = (State & ~dsFormatting) | Was; }
    } restore{FDocumentData->State, was};
    SetBiDiMode(layout.BiDiMode);
}

// Copies handlers one at a time, so a new event has to be added here by hand if it should follow.
// Copied handlers are called with the receiving control as sender, since the document passes its
// own Owner.
void TCustomRichDoc::AssignEvents(const TCustomRichDoc& source)
{
    OnSaveComponentToFile = source.OnSaveComponentToFile;
    OnSaveItemToFile = source.OnSaveItemToFile;
    ParaHtmlHook = source.ParaHtmlHook;
    OnURLNeeded = source.OnURLNeeded;
    OnSelect = source.OnSelect;
    OnImportPicture = source.OnImportPicture;
    OnRDRightClick = source.OnRDRightClick;
    OnRDFPictureNeeded = source.OnRDFPictureNeeded;
    OnRDFImageListNeeded = source.OnRDFImageListNeeded;
    OnRDFControlNeeded = source.OnRDFControlNeeded;
    OnRDDblClick = source.OnRDDblClick;
    OnJump = source.OnJump;
    OnRDMouseMove = source.OnRDMouseMove;
    OnCopy = source.OnCopy;
    OnRDMouseDown = source.OnRDMouseDown;
    OnRDMouseUp = source.OnRDMouseUp;
    OnControlAction = source.OnControlAction;
    OnItemAction = source.OnItemAction;
    OnClick = source.OnClick;
    OnDblClick = source.OnDblClick;
    OnKeyDown = source.OnKeyDown;
    OnKeyUp = source.OnKeyUp;
    OnKeyPress = source.OnKeyPress;
    OnHTMLSaveImage = source.OnHTMLSaveImage;
    OnSaveImage2 = source.OnSaveImage2;
    OnItemHint = source.OnItemHint;
    OnReadHyperlink = source.OnReadHyperlink;
}

void TCustomRichDoc::SelectAllItems()
{
    if (FDocumentData->ItemCount() == 0)
        return;
    FDocumentData->SelectAll();  // tells the selection itself
}

void TCustomRichDoc::Deselect()
{
    FDocumentData->Deselect();
    viewport()->update();
}

// Not a plain query: it can drop an empty selection, so bounds read earlier may no longer hold
// after the call.
bool TCustomRichDoc::HasSelection()
{
    TRichDocRDData& data = *FDocumentData;
    // A chosen item's own selection (cells of a table) is a selection too.
    if (data.DataSelectionExists(false, true))
        return true;
    // An empty selection is none: it goes, unless the mouse is still making it.
    if (data.GetSelStartNo() >= 0 && !(data.State & dsMouseSelecting)) {
        // While the mouse is selecting, start and end may coincide for a moment; dropping the
        // selection then would lose its starting point.
        data.Deselect(nullptr, true);
    }
    return false;
}

void TCustomRichDoc::GetSelectionBounds(int& startItemNo, int& startItemOffs, int& endItemNo, int& endItemOffs,
                                        bool normalize) const
{
    FDocumentData->GetSelectionBounds(startItemNo, startItemOffs, endItemNo, endItemOffs, normalize);
}

void TCustomRichDoc::SetSelectionBounds(int startItemNo, int startItemOffs, int endItemNo, int endItemOffs)
{
    FDocumentData->SetSelectionBounds(startItemNo, startItemOffs, endItemNo, endItemOffs);  // tells it itself
}

void TCustomRichDoc::ClearSoftPageBreaks()
{
    if (FDocumentData->ClearSoftPageBreaks())
        viewport()->update();
}

void TCustomRichDoc::InvalidateNested()
{
    viewport()->update();
}

void TCustomRichDoc::RefreshNested(bool repaint)
{
    // An immediate repaint, where InvalidateNested only queues one. With repaint false, as the
    // scroll methods call it, nothing happens here.
    if (repaint)
        viewport()->repaint();
}

// ---- window ----

void TCustomRichDoc::CreateWnd()
{
    // A document keeps its scroll position over a new window; an empty one starts at the top.
    const bool keep = FDocumentData && FDocumentData->ItemCount() > 0;
    // The position is kept in pixels because the step may differ in the new window. Position 12 at
    // a step of 10 is 120 pixels, which at a step of 8 becomes position 15.
    const int y = VPos * VSmallStep, x = HPos;
    TRDScroller::CreateWnd();
    if (!keep)
        return;
    // The document is laid out for the window it has now, from where it stood.
    if (VSmallStep > 0)
        VPos = y / VSmallStep;
    HPos = x;
    FDocumentData->DoFormat(true, false, false, false, false, Canvas(), 0, false);
}

void TCustomRichDoc::DoVScrolled()
{
    TRDScroller::DoVScrolled();
    // Done after the inherited scrolling, as which checkpoints are visible depends on the new
    // position.
    FDocumentData->UpdateCheckpointVisibility();
    RefreshNested(false);
}

void TCustomRichDoc::DoHScrolled()
{
    TRDScroller::DoHScrolled();
    RefreshNested(false);
}

void TCustomRichDoc::resizeEvent(QResizeEvent* e)
{
    TRDScroller::resizeEvent(e);
    // The width decides where lines break, so each resize lays the document out again, but only
    // once the control is fully built and has a window.
    if (!FInitialized || !HandleAllocated())
        return;
    ViewerGuarded("resize", [this] {
        FDocumentData->DoFormat(true, false, false, false, false, Canvas(), 0, false);
    });
}

QString TCustomRichDoc::NoStyleMessage() const
{
    return QStringLiteral("Style is not defined\rCreate a TRDStyle object and assign it to %1.Style")
        .arg(objectName());
}

void TCustomRichDoc::PaintNoStyle(TCanvas& canvas, const QRect& clip)
{
    QPainter& painter = canvas.Painter();
    painter.fillRect(clip, ToQColor(GetEffectiveColor()));
    TFont font;
    font.Name = QStringLiteral("MS Sans Serif");
    font.Size = 8;
    font.Color = clWindowText;
    painter.save();
    painter.setFont(font.ToQFont());
    painter.setPen(ToQColor(clWindowText));
    QString text = NoStyleMessage();
    // The message separates its lines with a carriage return, while Qt breaks text at a line feed.
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    painter.drawText(viewport()->rect(), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, text);
    painter.restore();
}

bool TCustomRichDoc::FocusFrameShown() const
{
    return ShowsFocusFrame() && (hasFocus() || viewport()->hasFocus());
}

void TCustomRichDoc::PaintFocusFrame(QPainter& painter)
{
    // Every other pixel of the view's outermost ones, the others in the
    // window's colour: the ring InvalidateFocusFrame repaints, at any device
    // pixel ratio.
    const QColor window = ToQColor(GetEffectiveColor());
    const QRect view = viewport()->rect();
    // A solid frame goes down first, so that the gaps between the dots show the window's colour
    // and not the document's pixels. The dots are white on a dark colour, with a grey value below
    // 128, and black on any other.
    DrawPixelFrame(painter, view, window);
    DrawPixelFrame(painter, view, qGray(window.rgb()) < 128 ? Qt::white : Qt::black, TPixelDash{1, 2});
}

void TCustomRichDoc::InvalidateFocusFrame()
{
    const QRect view = viewport()->rect();
    // Only the outermost ring is invalidated: the view minus the same rectangle drawn in by one
    // pixel. For a view of 100 by 40 that is 276 pixels instead of 4000. If the frame gets
    // thicker, this inset must grow with it.
    viewport()->update(QRegion(view).subtracted(QRegion(view.adjusted(1, 1, -1, -1))));
}

void TCustomRichDoc::paintEvent(QPaintEvent* e)
{
    ViewerGuarded("paint", [this, e] {
        QPainter painter(viewport());
        TCanvas canvas(painter);
        const QRect clip = e->rect();
        if (FStyle == nullptr) {
            PaintNoStyle(canvas, clip);
        } else {
            // Selection colours and cursor position are handed to the document at every paint, so
            // changing those fields needs only an update of the viewport.
            FDocumentData->SetSelectColor(FSelectColor);
            FDocumentData->SetHasSelectColor(FHasSelectColor);
            FDocumentData->SetCursorPos(FCursorPos);
            FDocumentData->PaintBuffered(canvas, clip);
            // The handler draws after the document and therefore over it. It is not called when
            // there is no style sheet.
            if (OnPaint)
                OnPaint(this, canvas, false);
        }
        // Drawn last, so that neither the document nor the OnPaint handler can cover the frame. It
        // is shown without a style sheet too.
        if (FocusFrameShown())
            PaintFocusFrame(painter);
    });
}

bool TCustomRichDoc::SaveImageForHtml(const TGraphic& graphic, TRDSaveFormat, QString& location, const QString& path)
{
    // JPEG pictures are marked with 1 and all other kinds with 0. The file name is settled by the
    // document from the prefix and HtmlImageCounter, and the place it was saved to comes back in
    // location.
    const int kind = dynamic_cast<const TJPEGImage*>(&graphic) ? 1 : 0;
    return FDocumentData->WriteHtmlImageFile(kind, HtmlImagePrefix, location, graphic.Image(), clNone,
                                             HtmlImageFlags & 1, HtmlImageCounter, path);
}
