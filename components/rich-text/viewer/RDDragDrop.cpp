/*
 * Carries rich text through Qt drag and drop in both directions. Events arrive at the scroller's
 * handlers, which pass them under an exception guard to the registered target; the target weighs
 * keys, offered formats and allowed actions, asks the control's hooks and writes the resulting
 * action back into the event. A move over the control can be accepted only after an accepted
 * enter, and leaving or dropping ends that state. For an outgoing drag, the data object lists its
 * formats when it is built and renders one when it is asked for or held.
 */
#include "viewer/RDDragDrop.h"

#include <QtCore/QUrl>
#include <QtCore/QtEndian>
#include <QtGui/QDragEnterEvent>
#include <QtGui/QDragLeaveEvent>
#include <QtGui/QDragMoveEvent>
#include <QtGui/QDropEvent>
#include <QtGui/QImage>

#include "Pictures.h"
#include "core/RDLists.h"
#include "viewer/RDRichDoc.h"
#include "viewer/RDViewerGuard.h"

// ---- formats ----

QString RDFMimeType() { return ClipboardFormatMimeType(QString::fromLatin1(ClipboardFormatRDF)); }

QString RTFMimeType() { return ClipboardFormatMimeType(QString::fromLatin1(ClipboardFormatRTF)); }

QString ImageMimeType() { return QStringLiteral("application/x-qt-image"); }

// The result is a bit set, so one drag can offer several formats at once: a list with one local
// file and one web address sets both rdddFiles and rdddURL.
TRDDragDropFormats RDOfferedFormats(const QMimeData& data)
{
    TRDDragDropFormats offered = 0;
    if (data.hasFormat(RDFMimeType()))
        offered |= rdddRDF;
    if (data.hasFormat(RTFMimeType()))
        offered |= rdddRTF;
    if (RDHasPlainText(data))
        offered |= rdddText | rdddUnicodeText;
    if (data.hasImage())
        offered |= rdddBitmap;
    if (data.hasUrls())
        for (const QUrl& url : data.urls())
            offered |= url.isLocalFile() ? rdddFiles : rdddURL;
    return offered;
}

bool RDHasPlainText(const QMimeData& data)
{
    const QStringList formats = data.formats();
    // Parameters after the type still count: "text/plain;charset=utf-8" matches, but
    // "text/plainer" does not, since the prefix ends with the semicolon.
    for (const QString& format : formats)
        if (format == QLatin1String("text/plain") || format.startsWith(QLatin1String("text/plain;")))
            return true;
    return false;
}

QStringList RDDroppedFiles(const QMimeData& data)
{
    QStringList files;
    if (data.hasUrls())
        for (const QUrl& url : data.urls())
            if (url.isLocalFile() && !url.toLocalFile().isEmpty())
                files << url.toLocalFile();
    return files;
}

// Invalid or empty addresses are passed over and the search goes on, so a usable address later in
// the list is still found.
QString RDDroppedURL(const QMimeData& data)
{
    if (data.hasUrls())
        for (const QUrl& url : data.urls())
            if (!url.isLocalFile() && url.isValid() && !url.isEmpty())
                return url.toString();
    return {};
}

bool RDFBlockPayload(const QByteArray& block, QByteArray& rdf)
{
    // Cleared first, so a refused block leaves no bytes of an earlier call in rdf.
    rdf.clear();
    if (block.size() < 4)
        return false;
    // The count is unsigned here: a negative one is as much a lie as a large one.
    const uint32_t count = qFromLittleEndian<uint32_t>(block.constData());
    // Compared in 64 bits, so a count above the signed range stays large. A block of 10 bytes has
    // 6 after the count: a count of 6 or less is taken, 7 is refused.
    if (uint64_t(count) > uint64_t(block.size() - 4))
        return false;
    rdf = block.mid(4, qsizetype(count));
    return true;
}

// ---- the drop target ----

namespace {

// The chosen action is set before accepting; acceptProposedAction would put Qt's proposed action
// in its place.
void DragDropApplyEffect(QDragMoveEvent& e, Qt::DropAction effect)
{
    if (effect == Qt::IgnoreAction) {
        e.ignore();
        return;
    }
    e.setDropAction(effect);
    e.accept();
}

TRDDragKeyState DragDropKeys(const QDropEvent& e) { return {e.modifiers(), e.buttons()}; }

} // namespace

TRDDropTarget::TRDDropTarget(TCustomRichDoc* control) : FControl(control) {}

TRDDropTarget::~TRDDropTarget()
{
    // Revoked while FControl is still set, so the scroller lets go of its pointer to this target
    // before the target is gone. If the control died first, the QPointer is null and both steps
    // fall away.
    Revoke();
    if (FControl)
        FControl->ReleaseDropTarget();
}

bool TRDDropTarget::Register()
{
    return FControl && FControl->RegisterDropTarget(this);
}

void TRDDropTarget::Revoke()
{
    if (FControl)
        FControl->RevokeDropTarget(this);
}

// Dragging is asked of this control's own document, so a drag from another widget or program comes
// out as a copy or link.
bool TRDDropTarget::CanMove(TRDDragKeyState keys, Qt::DropActions allowed) const
{
    if ((keys.Modifiers & Qt::ControlModifier) || !(allowed & Qt::MoveAction) || !FControl)
        return false;
    TRichDocRDData* data = FControl->DocumentData();
    return data && data->IsDragging();
}

// Never answers IgnoreAction: the link is the last resort whatever allowed holds, so refusing a
// drag is up to the callers.
Qt::DropAction TRDDropTarget::ChooseEffect(TRDDragKeyState keys, Qt::DropActions allowed) const
{
    if (CanMove(keys, allowed))
        return Qt::MoveAction;
    if (allowed & Qt::CopyAction)
        return Qt::CopyAction;
    return Qt::LinkAction;
}

void TRDDropTarget::SeeButtons(TRDDragKeyState keys)
{
    // The left button held during the drag: the drag is no click, so its
    // end without a drop does not place the caret.
    if (!(keys.Buttons & Qt::LeftButton) || !FControl)
        return;
    TRichDocRDData* data = FControl->DocumentData();
    if (data && data->IsDragging())
        data->GetAbsoluteRootData()->State &= ~dsDragClickOnCancel;
}

void TRDDropTarget::DragEnter(QDragEnterEvent& e)
{
    // Cleared before the early return, so the answer to a previous drag cannot survive into a
    // refused one.
    FAccepting = false;
    if (!FControl || !e.mimeData()) {
        e.ignore();
        return;
    }
    const QPoint point = e.position().toPoint();
    const TRDDragKeyState keys = DragDropKeys(e);
    const Qt::DropActions allowed = e.possibleActions();
    SeeButtons(keys);
    bool known = false;
    const TRDDragDropFormats offered = RDOfferedFormats(*e.mimeData());
    // The format bits are tried one by one until the control takes one; a single acceptable format
    // is enough.
    for (int bit = 0; bit < 8 && !known; ++bit)
        if (offered & (1u << bit))
            known = FControl->OleCanAcceptFormat(TRDDragDropFormat(1u << bit));
    Qt::DropAction effect = known ? ChooseEffect(keys, allowed) : Qt::IgnoreAction;
    // The hook receives the effect by reference and runs even when no format was known, so it has
    // its say before OleDragEnter is asked about the position.
    FControl->DoOleDragEnter(*e.mimeData(), keys, effect, allowed, point);
    if (effect != Qt::IgnoreAction) {
        FAccepting = FControl->OleDragEnter(point.x(), point.y());
        if (!FAccepting)
            effect = Qt::IgnoreAction;
    }
    DragDropApplyEffect(e, effect);
}

void TRDDropTarget::DragOver(QDragMoveEvent& e)
{
    Qt::DropAction effect = Qt::IgnoreAction;
    const QPoint point = e.position().toPoint();
    const TRDDragKeyState keys = DragDropKeys(e);
    SeeButtons(keys);
    // FAccepting is tested first, so a drag refused on entry never reaches the control's hook and
    // keeps IgnoreAction.
    if (FAccepting && FControl && FControl->OleDragOver(point.x(), point.y())) {
        // Chosen anew on each move: pressing Ctrl halfway turns a move into a copy, if copying is
        // allowed.
        effect = ChooseEffect(keys, e.possibleActions());
        FControl->DoOleDragOver(keys, point, effect, e.possibleActions());
    }
    DragDropApplyEffect(e, effect);
}

void TRDDropTarget::DragLeave()
{
    FAccepting = false;
    if (FControl)
        FControl->OleDragLeave();
}

void TRDDropTarget::Drop(QDropEvent& e)
{
    FAccepting = false;
    if (!FControl || !e.mimeData()) {
        e.ignore();
        return;
    }
    const TRDDragKeyState keys = DragDropKeys(e);
    const Qt::DropActions allowed = e.possibleActions();
    const bool move = CanMove(keys, allowed);
    // The hook is told whether this is a move and answers with the action to report, which the
    // event carries back to the source of the drag.
    Qt::DropAction effect = FControl->OleDrop(*e.mimeData(), move, allowed, e.position().toPoint(), keys);
    // A copy where copying was not offered is reported as a link.
    if (effect == Qt::CopyAction && !(allowed & Qt::CopyAction))
        effect = Qt::LinkAction;
    if (effect == Qt::IgnoreAction) {
        e.ignore();
        return;
    }
    e.setDropAction(effect);
    e.accept();
}

// ---- the data of a drag ----

TRDDragData::TRDDragData(TCustomRichDoc* control) : FControl(control)
{
    TRichDocRDData* data = control ? control->DocumentData() : nullptr;
    if (!data)
        return;
    // The list is no promise of content: text/plain is listed without looking for selected text,
    // and Render can still answer an invalid value. Without a document nothing is listed.
    FFormats << RDFMimeType() << RTFMimeType();
    FFormats << QStringLiteral("text/plain");
    if (const TGraphic* graphic = data->GetSelectedImage(); graphic && !graphic->Image().isNull())
        FFormats << ImageMimeType();
}

QStringList TRDDragData::formats() const { return FFormats; }

bool TRDDragData::hasFormat(const QString& mimeType) const
{
    return FFormats.contains(mimeType) || Holds(mimeType);
}

bool TRDDragData::HoldFormat(const QString& mimeType)
{
    if (!hasFormat(mimeType))
        return false;
    // A value already held is kept and not rendered again, since the selection it came from may
    // have changed.
    QVariant value = Holds(mimeType) ? FHeld[mimeType] : Render(mimeType);
    if (!value.isValid())
        return false;
    FHeld[mimeType] = std::move(value);
    return true;
}

QVariant TRDDragData::retrieveData(const QString& mimeType, QMetaType type) const
{
    Q_UNUSED(type);
    // A held value wins over rendering, so it can still be delivered once the selection is gone.
    if (auto held = FHeld.find(mimeType); held != FHeld.end())
        return held->second;
    if (!FFormats.contains(mimeType))
        return {};
    return Render(mimeType);
}

QVariant TRDDragData::Render(const QString& mimeType) const
{
    if (!FControl)
        return {};
    TRichDocRDData* data = FControl->DocumentData();
    if (!data)
        return {};
    QVariant result;
    // Asked by the drag loop: nothing raised here may leave it.
    ViewerGuarded("drag data", [&] {
        if (mimeType == RDFMimeType() || mimeType == RTFMimeType()) {
            // The copy goes into a scratch object and only the requested type is taken out; if the
            // writer left it out, the result stays invalid.
            QMimeData rendered;
            if (mimeType == RDFMimeType())
                data->CopyRDF(rendered, FControl->GetEffectiveColor(), FControl->Background());
            else
                data->CopyRTF(rendered, FControl->GetEffectiveColor(), FControl->Background());
            if (rendered.hasFormat(mimeType))
                result = rendered.data(mimeType);
        } else if (mimeType == QLatin1String("text/plain")) {
            if (data->DataSelectionExists(false, true))
                result = data->GetSelectionText();
        } else if (mimeType == ImageMimeType()) {
            if (const TGraphic* graphic = data->GetSelectedImage(); graphic && !graphic->Image().isNull())
                result = graphic->Image();
        }
    });
    return result;
}

// ---- the control's hooks ----

bool TRDScroller::RegisterDropTarget(TRDDropTargetBase* target)
{
    // Needs a created window; a later registration simply replaces the target before it.
    if (!FWindowCreated || !target)
        return false;
    FDropTarget = target;
    setAcceptDrops(true);
    // In a scroll area the viewport lies under the cursor, so it has to accept drops as well.
    viewport()->setAcceptDrops(true);
    return true;
}

void TRDScroller::RevokeDropTarget(TRDDropTargetBase* target)
{
    // Only the current target can revoke itself; one that was replaced leaves its successor
    // registered.
    if (FDropTarget != target || !target)
        return;
    FDropTarget = nullptr;
    setAcceptDrops(false);
    if (viewport())
        viewport()->setAcceptDrops(false);
}

// The base hooks take no format, agree to no position and perform no drop, so a control that does
// not replace them refuses drags.
bool TRDScroller::OleDragEnter(int, int) { return false; }

void TRDScroller::DoOleDragEnter(const QMimeData&, TRDDragKeyState, Qt::DropAction&, Qt::DropActions, const QPoint&)
{
}

void TRDScroller::OleDragLeave() {}

bool TRDScroller::OleDragOver(int, int) { return false; }

void TRDScroller::DoOleDragOver(TRDDragKeyState, const QPoint&, Qt::DropAction&, Qt::DropActions) {}

void TRDScroller::ReleaseDropTarget() {}

Qt::DropAction TRDScroller::OleDrop(const QMimeData&, bool, Qt::DropActions, const QPoint&, TRDDragKeyState)
{
    return Qt::IgnoreAction;
}

bool TRDScroller::OleCanAcceptFormat(TRDDragDropFormat) { return false; }

void TRDScroller::dragEnterEvent(QDragEnterEvent* e)
{
    // Refused beforehand, so the event stays ignored when there is no target or when the guard
    // stops an exception halfway.
    e->ignore();
    if (TRDDropTargetBase* target = FDropTarget)
        ViewerGuarded("drag enter", [target, e] { target->DragEnter(*e); });
}

void TRDScroller::dragMoveEvent(QDragMoveEvent* e)
{
    e->ignore();
    if (TRDDropTargetBase* target = FDropTarget)
        ViewerGuarded("drag over", [target, e] { target->DragOver(*e); });
}

void TRDScroller::dragLeaveEvent(QDragLeaveEvent* e)
{
    e->accept();
    if (TRDDropTargetBase* target = FDropTarget)
        ViewerGuarded("drag leave", [target] { target->DragLeave(); });
}

void TRDScroller::dropEvent(QDropEvent* e)
{
    e->ignore();
    if (TRDDropTargetBase* target = FDropTarget)
        ViewerGuarded("drop", [target, e] { target->Drop(*e); });
}
