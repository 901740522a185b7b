// Clipboard paste and drag and drop of the editor: what it takes from the
// clipboard and in which order, the drop target's hooks (the drop caret,
// auto-scroll, the events) and the drop itself, which inserts the dragged
// data at the drop caret as one undo group and leaves it selected.

#include "editing/RDEdit.h"

#include <QtCore/QBuffer>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QMimeData>
#include <QtCore/QRegularExpression>
#include <QtCore/QUrl>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtGui/QImageReader>

#include "Pictures.h"
#include "core/RDGraphUtils.h"
#include "core/RDUnicode.h"
#include "document/RDLinear.h"
#include "items/RDPictureItems.h"
#include "styles/RDStyle.h"
#include "viewer/RDDragDrop.h"
#include "viewer/RDRTFReadProps.h"

namespace {

// The control flag that lets a read-only editor take drops (its OnOleDrop
// handler then decides what they do).
constexpr uint16_t ClipReadOnlyDropFlag = 0x0200;

// The returned object belongs to the clipboard and may go away when the contents change, so
// callers fetch it anew for each use instead of keeping the pointer. Null means there is nothing
// to read, and every caller tests for it.
const QMimeData* ClipBoardData()
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    return clipboard ? clipboard->mimeData() : nullptr;
}

// Sets the import's base path for one read and clears it afterwards.
class TClipRTFBasePath {
public:
    // A null props is allowed here and in the destructor, which lets callers pass an editor's
    // reader properties unchecked.
    TClipRTFBasePath(TRDCustomRTFReaderProperties* props, const QString& path) : FProps(props)
    {
        if (FProps)
            FProps->BasePath = path;
    }
    // Runs on an early return or an exception too, so a path set for one read cannot leak into the
    // next. The path is emptied, not put back to an earlier value.
    ~TClipRTFBasePath()
    {
        if (FProps)
            FProps->BasePath.clear();
    }
    // A copy would clear the path in its own destructor while the original was still in use.
    TClipRTFBasePath(const TClipRTFBasePath&) = delete;
    TClipRTFBasePath& operator=(const TClipRTFBasePath&) = delete;

private:
    TRDCustomRTFReaderProperties* FProps;
};

// A picture file as a graphic of its own class (bitmaps, JPEG and icons as
// they are, other pictures converted to bitmaps); nil when it is none.
std::unique_ptr<TGraphic> ClipLoadPictureFile(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return nullptr;
    // The whole file is read once because the same bytes serve the format probe and, for the
    // classes that load their own format, LoadFromStream.
    const QByteArray bytes = file.readAll();
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // The reader sees only a buffer, not a file name, so the format comes from the contents: JPEG
    // data in a file called notes.txt still counts as a picture.
    const QByteArray format = reader.format().toLower();
    if (format.isEmpty())
        return nullptr;
    QString className;
    if (format == "bmp")
        className = QStringLiteral("TBitmap");
    else if (format == "jpeg" || format == "jpg")
        className = QStringLiteral("TJPEGImage");
    else if (format == "ico")
        className = QStringLiteral("TIcon");
    std::unique_ptr<TGraphic> graphic;
    if (!className.isEmpty()) {
        // An installed hook takes the place of the default factory. Either may give null, which
        // the check at the end turns into "no picture".
        graphic = CreateGraphicHook ? CreateGraphicHook(className) : DefaultCreateGraphic(className);
        if (graphic)
            graphic->LoadFromStream(bytes);
    } else {
        // Formats without a class of their own, PNG for instance, are decoded here. A failed
        // decoding leaves graphic null.
        const QImage image = reader.read();
        if (!image.isNull()) {
            graphic = std::make_unique<TBitmapGraphic>();
            graphic->Assign(image);
        }
    }
    if (!graphic || graphic->Empty())
        return nullptr;
    return graphic;
}

// The clipboard's or the drag's picture as a bitmap; nil without one.
std::unique_ptr<TGraphic> ClipBitmapOf(const QMimeData& data)
{
    if (!data.hasImage())
        return nullptr;
    const QImage image = qvariant_cast<QImage>(data.imageData());
    if (image.isNull())
        return nullptr;
    auto graphic = std::make_unique<TBitmapGraphic>();
    graphic->Assign(image);
    if (graphic->Empty())
        return nullptr;
    return graphic;
}

// Text up to its first zero character.
QString ClipCutAtZero(QString text)
{
    // The characters "ab", a zero and "cd" become "ab"; text without a zero comes back whole.
    const qsizetype zero = text.indexOf(QChar(u'\0'));
    if (zero >= 0)
        text.truncate(zero);
    return text;
}

// Whether a drop's text only names the addresses it carries, one a line (a
// file manager gives dragged files so): no text to type; the files are
// dropped as files.
bool ClipTextNamesOnlyItsAddresses(const QMimeData& data, const QString& text)
{
    if (!data.hasUrls())
        return false;
    QStringList names;
    for (const QUrl& url : data.urls()) {
        names << url.toString() << QString::fromLatin1(url.toEncoded());
        if (url.isLocalFile())
            names << url.toLocalFile();
    }
    // Stays false for text made only of blank lines, so such text does not count as a list of
    // addresses. A single line that matches no address makes the whole text real text.
    bool any = false;
    for (const QString& line : text.split(QRegularExpression(QStringLiteral("[\r\n]+")))) {
        const QString name = line.trimmed();
        if (name.isEmpty())
            continue;
        if (!names.contains(name))
            return false;
        any = true;
    }
    return any;
}

// Whether the current text style (resolved against the paragraph) takes UTF-16 text.
bool ClipUnicodeStyle(TCustomRichDocEdit& editor)
{
    // Without a style sheet, or with a style number outside it, the answer is false and callers
    // take the ANSI route.
    const TRDStyle* sheet = editor.Style();
    const int style = editor.GetEffectiveTextStyle();
    return sheet && style >= 0 && style < sheet->TextStyles().Count() && sheet->TextStyles().Items(style)->Unicode;
}

// The caret of an editor shown again (scrolled into view with scroll).
void ClipUpdateCaret(TCustomRichDocEdit& editor, bool scroll)
{
    TRDEditRDData* data = editor.EditData();
    if (editor.Style() != nullptr && !data->HasNoDrawItems())
        data->UpdateCaret(scroll, true, false);
}

TRDShiftState ClipShift(TRDDragKeyState keys) { return TRDShiftState{keys.Modifiers, keys.Buttons, false}; }

} // namespace

// ---- paste ----

bool TCustomRichDocEdit::CanPaste()
{
    // This overload looks only at what the clipboard offers. It does not ask whether the editor
    // may be changed, and files count even when none of them turns out to be a picture.
    const QMimeData* data = ClipBoardData();
    if (!data)
        return false;
    return RDHasPlainText(*data) || data->hasImage() || !RDDroppedFiles(*data).isEmpty()
           || data->hasFormat(RTFMimeType()) || data->hasFormat(RDFMimeType());
}

// Unlike the overload without arguments, this one answers false for a read-only editor. An empty
// format asks for any of the formats, and an unknown one is refused.
bool TCustomRichDocEdit::CanPaste(const QString& format)
{
    if (ReadOnly())
        return false;
    if (format.isEmpty())
        return CanPaste();
    const QMimeData* data = ClipBoardData();
    if (!data)
        return false;
    if (format == QLatin1String("text/plain"))
        return RDHasPlainText(*data);
    if (format == ImageMimeType())
        return data->hasImage();
    if (format == QLatin1String("text/uri-list"))
        return !RDDroppedFiles(*data).isEmpty();
    if (format == RTFMimeType())
        return HasRTFFormat();
    if (format == RDFMimeType())
        return HasRDFFormat();
    return false;
}

bool TCustomRichDocEdit::HasRDFFormat()
{
    const QMimeData* data = ClipBoardData();
    return data && data->hasFormat(RDFMimeType());
}

bool TCustomRichDocEdit::HasRTFFormat()
{
    const QMimeData* data = ClipBoardData();
    return data && data->hasFormat(RTFMimeType());
}

void TCustomRichDocEdit::Paste()
{
    // Asked before the event, so an editor that cannot be changed does not call its OnPaste
    // handler.
    if (!CanChange(false))
        return;
    bool doDefault = true;
    if (OnPaste)
        OnPaste(OutermostEditor(), doDefault);
    if (!doDefault)
        return;
    // The clipboard is fetched only after the handler has run, since the handler may have put
    // something else on it.
    try {
        const QMimeData* data = ClipBoardData();
        if (!data)
            return;
        // The richest format comes first and there is no way back from it: a refused RDF block
        // ends the paste. PasteRTF answers whether RTF was there, not whether it could be read, so
        // PastePlain runs only when neither rich format is present.
        if (data->hasFormat(RDFMimeType()))
            PasteRDF();
        else if (!data->hasFormat(RTFMimeType()) || !PasteRTF())
            PastePlain();
    } catch (...) {
        // What was inserted before the failure stays.
        EditData()->BeepIfEnabled();
    }
}

void TCustomRichDocEdit::PastePlain()
{
    const QMimeData* data = ClipBoardData();
    if (!data)
        return;
    if (RDHasPlainText(*data)) {
        // One plain text serves both text formats: the ANSI form unless the
        // current style takes UTF-16.
        if (ClipUnicodeStyle(*this))
            PasteUnicodeText();
        else
            PasteText();
        return;
    }
    // False also when the list held no usable picture, in which case the image data still gets its
    // turn.
    if (PasteFiles(false))
        return;
    if (data->hasImage())
        PasteBitmap(false);
    else
        PasteMetafile(false);
}

void TCustomRichDocEdit::PasteRDF()
{
    const QMimeData* data = ClipBoardData();
    if (!data)
        return;
    QByteArray rdf;
    // A block whose count promises more than it holds is refused whole.
    if (!RDFBlockPayload(data->data(RDFMimeType()), rdf)) {
        EditData()->BeepIfEnabled();
        return;
    }
    // The buffer works on rdf itself, not on a copy, so the array has to outlive the reading.
    QBuffer buffer(&rdf);
    buffer.open(QIODevice::ReadOnly);
    InsertRDFFromStream(buffer);
}

bool TCustomRichDocEdit::PasteRTF()
{
    const QMimeData* data = ClipBoardData();
    if (!data || !data->hasFormat(RTFMimeType()))
        return false;
    QByteArray rtf = data->data(RTFMimeType());
    // Must stay a named local that lives until the return, because the path has to be set while
    // InsertRTFFromStream runs. The path is empty when the clipboard names no source page.
    TClipRTFBasePath base(RTFReadProperties(), GetSourceURLPath());
    QBuffer buffer(&rtf);
    buffer.open(QIODevice::ReadOnly);
    InsertRTFFromStream(buffer);
    return true;
}

void TCustomRichDocEdit::PasteText()
{
    // Repeats the checks that Paste and PastePlain make, so that a direct call is covered as well.
    if (!CanChange(false))
        return;
    const QMimeData* data = ClipBoardData();
    if (!data || !RDHasPlainText(*data))
        return;
    TRDEditRDData* edit = EditData();
    // The ANSI form ends at its first zero, as the UTF-16 one does.
    const QByteArray text =
        QStringToAnsi(edit->CodePageOfStyle(GetEffectiveTextStyle()), ClipCutAtZero(data->text()));
    InsertText(text);
}

void TCustomRichDocEdit::PasteUnicodeText()
{
    // Handed down until an editor without an inner one is reached. The permission check and the
    // insertion then both concern that innermost editor, not the one that was called.
    if (TCustomRichDocEdit* inner = InnerEditor()) {
        inner->PasteUnicodeText();
        return;
    }
    if (!CanChange(false))
        return;
    const QMimeData* data = ClipBoardData();
    if (!data || !RDHasPlainText(*data))
        return;
    const QString text = ClipCutAtZero(data->text());
    // Text that begins with a zero character is cut to nothing and inserts nothing.
    if (!text.isEmpty())
        InsertTextW(WideStringToRaw(text));
}

bool TCustomRichDocEdit::PasteBitmap(bool textAsName)
{
    if (TCustomRichDocEdit* inner = InnerEditor())
        return inner->PasteBitmap(textAsName);
    if (!CanChange(false))
        return false;
    const QMimeData* data = ClipBoardData();
    if (!data)
        return false;
    std::unique_ptr<TGraphic> graphic = ClipBitmapOf(*data);
    if (!graphic)
        return false;
    // The clipboard's text becomes the picture's name only on request; otherwise, or without text,
    // the name is empty.
    const QString name = textAsName && RDHasPlainText(*data) ? data->text() : QString();
    return InsertPicture(name, std::move(graphic), TRDItemVAlign::ivaBaseline);
}

bool TCustomRichDocEdit::PasteMetafile(bool textAsName)
{
    if (TCustomRichDocEdit* inner = InnerEditor())
        return inner->PasteMetafile(textAsName);
    // No program puts a metafile on this clipboard.
    return false;
}

bool TCustomRichDocEdit::PasteFiles(bool textAsName)
{
    if (TCustomRichDocEdit* inner = InnerEditor())
        return inner->PasteFiles(textAsName);
    if (!CanChange(false))
        return false;
    const QMimeData* data = ClipBoardData();
    if (!data)
        return false;
    const QStringList files = RDDroppedFiles(*data);
    if (files.isEmpty())
        return false;
    bool inserted = false;
    // Every picture of the list in one undo group.
    BeginUndoGroup(rdutInsert);
    // From here every way out has to switch the group mode off again, which is why the loop stands
    // in a try block.
    SetUndoGroupMode(true);
    try {
        for (const QString& file : files) {
            std::unique_ptr<TGraphic> graphic = ClipLoadPictureFile(file);
            if (!graphic)
                continue;  // not a picture: skipped
            if (!InsertPicture(textAsName ? file : QString(), std::move(graphic), TRDItemVAlign::ivaBaseline))
                continue;
            inserted = true;
            // The picture remembers the file it came from.
            const int index = EditData()->LastInsertedAtCaret;
            // The property can be set only after the insertion, when the item has an index; a
            // negative one means there is no item to mark. The undoable call puts the change into
            // the same group as the picture.
            if (index >= 0)
                SetItemStrPropertyUndoable(index, 3, file, true);
        }
    } catch (...) {
        // The exception goes on to the caller after the group is closed, and pictures inserted
        // before it stay in the document.
        SetUndoGroupMode(false);
        throw;
    }
    SetUndoGroupMode(false);
    return inserted;
}

// Gives the folder of the page the clipboard's HTML came from, with its closing slash, or an empty
// string when no source is named. PasteRTF uses it as the base path of the import.
QString TCustomRichDocEdit::GetSourceURLPath()
{
    const QMimeData* data = ClipBoardData();
    if (!data || !data->hasFormat(QStringLiteral("text/html")))
        return {};
    const QByteArray html = data->data(QStringLiteral("text/html"));
    const qsizetype at = html.indexOf("SourceURL:");
    if (at < 0)
        return {};
    // 10 is the length of "SourceURL:". The address runs from there to the end of the line, to a
    // zero byte or to the end of the data.
    qsizetype end = at + 10;
    while (end < html.size() && html[end] != '\0' && html[end] != '\n' && html[end] != '\r')
        ++end;
    const QString url = QString::fromUtf8(html.mid(at + 10, end - at - 10)).trimmed();
    const QString lower = url.toLower();
    if (lower.startsWith(QLatin1String("file://"))) {
        QString path = QUrl(url).toLocalFile();
        if (path.isEmpty())
            path = url.mid(7);
        const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
        return slash >= 0 ? path.left(slash + 1) : QString();
    }
    // A page elsewhere: its address up to its last folder.
    const qsizetype scheme = url.indexOf(QLatin1String("://"));
    const qsizetype slash = url.lastIndexOf(QLatin1Char('/'));
    if (scheme < 0 || slash < scheme + 3)
        return {};
    return url.left(slash + 1);
}

// ---- the drop target's hooks ----

void TCustomRichDocEdit::CreateDropTarget()
{
    // A second call changes nothing. FDropTargetOwner holds the object, while FDropTarget is a
    // plain pointer to it; both are set before Register is called.
    if (FDropTargetOwner)
        return;
    auto target = std::make_unique<TRDDropTarget>(this);
    FDropTarget = target.get();
    FDropTargetOwner = std::move(target);
    FDropTarget->Register();
}

void TCustomRichDocEdit::ReleaseDropTarget()
{
    // Only the plain pointer is dropped here; the object itself stays with FDropTargetOwner.
    FDropTarget = nullptr;
}

bool TCustomRichDocEdit::OleCanAcceptFormat(TRDDragDropFormat format)
{
    return (AcceptDragDropFormats & format) != 0;
}

bool TCustomRichDocEdit::OleDragEnter(int x, int y)
{
    if (Style() == nullptr)
        return false;
    // Hovering is allowed in a read-only editor only with the control flag set; PerformDrop then
    // leaves the content to the OnOleDrop handler.
    if (ReadOnly() && !(ControlFlags & ClipReadOnlyDropFlag))
        return false;
    TRDEditRDData* data = EditData();
    // The drop caret has to exist before OleDragOver is called, which otherwise finds nothing to
    // move. That call's answer is ignored: a drag may enter at a place that takes no drop and find
    // a better one later.
    data->AcquireDragDropCaret();
    StartAutoScrollTimer(false);
    OleDragOver(x, y);
    ClipUpdateCaret(*InnermostEditor(), false);
    return true;
}

// The effect is passed by reference, so the handler can change the action shown for the drag.
// Without a handler it stays as the caller set it.
void TCustomRichDocEdit::DoOleDragEnter(const QMimeData& data, TRDDragKeyState keys, Qt::DropAction& effect,
                                        Qt::DropActions allowed, const QPoint& point)
{
    if (OnOleDragEnter)
        OnOleDragEnter(OutermostEditor(), data, ClipShift(keys), point.x(), point.y(), allowed, effect);
}

void TCustomRichDocEdit::OleDragLeave()
{
    StopAutoScrollTimer();
    // Cleared together with the timer, so no scroll direction is left over from the last position
    // near an edge.
    AutoScrollDY = 0;
    TRDEditRDData* data = EditData();
    data->HideDragDropCaret();
    data->ReleaseDragDropCaret();
    // The ordinary caret comes back only when the release really left no drop caret behind.
    if (!data->DragDropCaret)
        ClipUpdateCaret(*InnermostEditor(), false);
    if (OnOleDragLeave)
        OnOleDragLeave(OutermostEditor());
}

bool TCustomRichDocEdit::OleDragOver(int x, int y)
{
    // Near the top or the bottom the document scrolls under the drag.
    AutoScrollDX = 0;
    // The edge zones are 20 pixels high. With a client height of 300, y = 19 scrolls up, 20 to 280
    // does nothing and 281 scrolls down. In a window too low for both zones the upper one wins.
    AutoScrollDY = y < 20 ? -1 : y > ClientHeight() - 20 ? 1 : 0;
    TRDEditRDData* data = EditData();
    TRDDragDropCaretInfo* caret = data->GetDragDropCaret();
    if (caret == nullptr)
        return false;
    // The caret's information is fetched again after the move, since its data, item and offset may
    // now be others. The result tells whether a drop would be possible at the new place.
    data->MoveDragDropCaret(x, y);
    caret = data->GetDragDropCaret();
    return caret && caret->RDData && caret->RDData->CanInsertAt(caret->ItemNo, caret->ItemOffs);
}

void TCustomRichDocEdit::DoOleDragOver(TRDDragKeyState keys, const QPoint& point, Qt::DropAction& effect,
                                       Qt::DropActions allowed)
{
    if (OnOleDragOver)
        OnOleDragOver(OutermostEditor(), ClipShift(keys), point.x(), point.y(), allowed, effect);
}

// ---- the drop ----

Qt::DropAction TCustomRichDocEdit::OleDrop(const QMimeData& mime, bool move, Qt::DropActions allowed,
                                           const QPoint& point, TRDDragKeyState keys)
{
    StopAutoScrollTimer();
    AutoScrollDY = 0;
    TRDEditRDData* data = EditData();
    data->HideDragDropCaret();
    // Data, item and offset are copied out here because the caret's information must not be used
    // once it has been released below.
    TRDDragDropCaretInfo* caret = data->GetDragDropCaret();
    TCustomRDFormattedData* target = caret ? caret->RDData : nullptr;
    int itemNo = caret ? caret->ItemNo : -1;
    int offset = caret ? caret->ItemOffs : 0;
    // The drop caret goes with the drop, whatever happens to it.
    data->ReleaseDragDropCaret();
    if (target == nullptr || itemNo < 0) {
        if (!data->HasNoDrawItems())
            data->UpdateCaret(false, true, false);
        return Qt::IgnoreAction;
    }
    TCustomRDData* root = data->GetAbsoluteRootData();
    // A move onto the very edge of the selection would leave the text where it is, so a move is
    // tested with the edges included; a plain copy may go there. The state flag asks for the same
    // wider test.
    const bool inclusive = move || (root->State & dsDragClickOnCancel);
    if (target->ItemPosInSelection(itemNo, offset, inclusive)) {
        // Onto the selection: refused; the caret goes where the drop was.
        if (auto* edit = dynamic_cast<TRDEditRDData*>(target)) {
            edit->Deselect(nullptr, false);
            edit->PlaceCaretAtItem(itemNo, offset, false);
        }
        viewport()->update();
        return Qt::IgnoreAction;
    }
    // Asked again at the drop itself, because the drag may end at a place for which OleDragOver
    // answered no.
    if (!target->CanInsertAt(itemNo, offset)) {
        if (!data->HasNoDrawItems())
            data->UpdateCaret(false, true, false);
        return Qt::IgnoreAction;
    }

    TClipDrop drop;
    drop.Data = &mime;
    drop.Move = move;
    drop.Allowed = allowed;
    drop.Point = point;
    drop.Keys = keys;
    Qt::DropAction result = Qt::IgnoreAction;
    try {
        // The target itself is the source of the drag. Its selection may be deleted first, which
        // shifts positions, so target, itemNo and offset are passed by reference and may come back
        // changed.
        if (target->IsDragging())
            PrepareOwnDrop(drop, target, itemNo, offset);
        // The cast has to follow PrepareOwnDrop, which may have put another target in place. Only
        // editable data takes the drop; the caret is set there because all the insertions work at
        // the caret.
        auto* edit = dynamic_cast<TRDEditRDData*>(target);
        if (edit != nullptr) {
            edit->Deselect(nullptr, false);
            edit->PlaceCaretAtItem(itemNo, offset, false);
            result = PerformDrop(drop);
        } else {
            data->BeepIfEnabled();
        }
    } catch (...) {
        // The flags in drop record what is still open, whichever function opened it, so the
        // cleanup undoes just that. Without it an exception would leave the undo group open or the
        // viewport frozen.
        if (drop.GroupOpen)
            data->SetUndoGroupMode(false);
        if (drop.RedrawOff) {
            OutermostEditor()->viewport()->setUpdatesEnabled(true);
            OutermostEditor()->viewport()->update();
        }
        throw;
    }
    // Still open here when PrepareOwnDrop began the group for a move; a group begun by
    // BeginDropInsertion has already been closed by EndDropInsertion.
    if (drop.GroupOpen)
        data->SetUndoGroupMode(false);
    if (drop.RedrawOff) {
        OutermostEditor()->viewport()->setUpdatesEnabled(true);
        RefreshAll();
    }
    ClipUpdateCaret(*InnermostEditor(), true);
    return result;
}

// Prepares a drop whose source is this editor: first it fixes the format and has it rendered, then
// for a move it deletes the selection and works out where the drop position has gone. The order
// matters, as the data could not be rendered from a deleted selection.
void TCustomRichDocEdit::PrepareOwnDrop(TClipDrop& drop, TCustomRDFormattedData*& target, int& itemNo,
                                        int& offset)
{
    const QMimeData& mime = *drop.Data;
    TRDEditRDData* data = EditData();
    TCustomRDData* root = data->GetAbsoluteRootData();
    // The format the selection is read in, rendered now, before the
    // selection changes.
    TGraphic* picture = data->GetSelectedImage();
    // The first format that is both accepted and offered wins, and PerformDrop then tries that one
    // alone. A bitmap is considered only when a single image is selected; URLs and files are not
    // considered for an own drag.
    if ((AcceptDragDropFormats & rdddRDF) && mime.hasFormat(RDFMimeType()))
        drop.Preferred = RDFMimeType();
    else if ((AcceptDragDropFormats & rdddRTF) && mime.hasFormat(RTFMimeType()))
        drop.Preferred = RTFMimeType();
    else if (picture && (AcceptDragDropFormats & rdddBitmap) && mime.hasImage())
        drop.Preferred = ImageMimeType();
    else if ((AcceptDragDropFormats & rdddUnicodeText) && RDHasPlainText(mime))
        drop.Preferred = QStringLiteral("text/plain;unicode");
    else if ((AcceptDragDropFormats & rdddText) && RDHasPlainText(mime))
        drop.Preferred = QStringLiteral("text/plain");
    // The source knows one plain text format, so the name with ";unicode", which only tells
    // PerformDrop how to insert, is reduced to "text/plain". If the source cannot hold the format,
    // the preference is dropped and PerformDrop goes through its whole list.
    if (auto* source = dynamic_cast<TRDDragData*>(data->DropSource); source && !drop.Preferred.isEmpty()) {
        const QString held =
            drop.Preferred.startsWith(QLatin1String("text/plain")) ? QStringLiteral("text/plain") : drop.Preferred;
        if (!source->HoldFormat(held))
            drop.Preferred.clear();
    }
    // A copy leaves the selection in place, so the drop position stays valid as it is.
    if (!drop.Move)
        return;
    // Where the drop goes once the moved selection is gone, counted in
    // characters: the selection's length comes off when the drop lies after it.
    int s = -1, so = 0, e = -1, eo = 0;
    data->GetSelectionBounds(s, so, e, eo, true);
    int dropPos = 0, startPos = 0, endPos = 0;
    // All three positions are counted from the same root, which makes them comparable even when
    // the drop lies in other data than the selection.
    LinearPosOf(root, target, dropPos, offset, itemNo);
    LinearPosOf(root, data, startPos, so, s);
    LinearPosOf(root, data, endPos, eo, e);
    // Painting stops before the deletion, so the state between deletion and insertion is not
    // shown. OleDrop turns it on again.
    OutermostEditor()->viewport()->setUpdatesEnabled(false);
    drop.RedrawOff = true;
    // Opened before the deletion so that one undo takes back the whole move. BeginDropInsertion
    // sees GroupOpen and adds to this group.
    data->BeginUndoGroup(rdutInsert);
    data->SetUndoGroupMode(true);
    drop.GroupOpen = true;
    DeleteSelection();
    if (data->DataSelectionExists(false, false))
        return;  // not deleted: the drop position stands
    // The selection has already been deleted here, so the flag is taken back to keep the end of
    // the drag from deleting once more.
    root->State &= ~dsDragDeleteOnMove;
    // With a selection from 10 to 15, a drop at 20 moves to 15, while a drop at 5 stays at 5.
    if (dropPos >= endPos)
        dropPos -= endPos - startPos;
    int pos = dropPos - 1;
    // A failed lookup and a found object of another kind both leave moved null and lead to the
    // fallback.
    TCustomRDData* found = nullptr;
    auto* moved = PosFromLinear(root, pos, offset, itemNo, found) ? dynamic_cast<TCustomRDFormattedData*>(found)
                                                                  : nullptr;
    if (moved == nullptr) {
        // The moved text is not lost: it goes where the deletion left the caret.
        moved = data;
        itemNo = data->GetCaretItemNo();
        offset = data->GetCaretOffset();
    }
    target = moved;
}

// Called right before the first insertion, and by PerformDrop before the event handler. Begun
// turns further calls into no-ops, so several files, or a second format tried after a failed one,
// share one start position and one group.
void TCustomRichDocEdit::BeginDropInsertion(TClipDrop& drop)
{
    if (drop.Begun)
        return;
    drop.Begun = true;
    TRDEditRDData* data = EditData();
    if (!drop.GroupOpen) {
        data->BeginUndoGroup(rdutInsert);
        data->SetUndoGroupMode(true);
        drop.GroupOpen = true;
        // Marks the group as this function's own, so EndDropInsertion closes it but leaves a group
        // begun for a move alone. BracketRedraw does the same for painting.
        drop.OpenedGroup = true;
        if (!drop.RedrawOff) {
            OutermostEditor()->viewport()->setUpdatesEnabled(false);
            drop.RedrawOff = true;
            drop.BracketRedraw = true;
        }
    }
    // The insertion moves the caret on, so its place is noted now as the start of the later
    // selection. Whether it stood at the start of its item, and whether that was text, is needed
    // to correct the offset afterwards.
    drop.StartItem = data->GetCaretItemNo();
    drop.StartOffset = data->GetCaretOffset();
    if (drop.StartItem >= 0 && drop.StartItem < data->ItemCount()) {
        drop.StartAtItemStart = drop.StartOffset <= data->StartOffsetOf(drop.StartItem);
        drop.StartWasText = data->ItemAt(drop.StartItem)->StyleNo >= 0;
    }
}

// Does nothing unless an insertion was begun, so PerformDrop can call it on each way out, even
// when no format fitted.
void TCustomRichDocEdit::EndDropInsertion(TClipDrop& drop)
{
    if (!drop.Begun)
        return;
    drop.Begun = false;
    TRDEditRDData* data = EditData();
    if (drop.OpenedGroup) {
        data->SetUndoGroupMode(false);
        drop.GroupOpen = false;
        drop.OpenedGroup = false;
        Change(true);
    }
    if (drop.StartItem >= 0 && drop.StartItem < data->ItemCount()) {
        // The item at the start index may now be of another kind, and text offsets begin at 1,
        // others at 0. If a picture lands before text at offset 1, the start becomes 0 so that the
        // picture is selected; if text lands before a picture at 0, it becomes 1.
        if (drop.StartAtItemStart) {
            const bool nowText = data->ItemAt(drop.StartItem)->StyleNo >= 0;
            if (drop.StartWasText && !nowText)
                drop.StartOffset = 0;
            else if (nowText && drop.StartOffset == 0)
                drop.StartOffset = 1;
        }
        // The dropped content ends selected.
        const int caretItem = data->GetCaretItemNo(), caretOffset = data->GetCaretOffset();
        if (caretItem >= 0)
            data->SetSelectionBounds(drop.StartItem, drop.StartOffset, caretItem, caretOffset);
    }
    if (drop.BracketRedraw) {
        OutermostEditor()->viewport()->setUpdatesEnabled(true);
        drop.RedrawOff = false;
        drop.BracketRedraw = false;
        RefreshAll();
    }
    viewport()->update();
}

Qt::DropAction TCustomRichDocEdit::PerformDrop(TClipDrop& drop)
{
    const Qt::DropAction plain = drop.Move ? Qt::MoveAction : Qt::CopyAction;
    Qt::DropAction effect = plain;
    bool inserted = false;
    try {
        // The insertion is begun before the event, so whatever the handler inserts at the caret is
        // part of the undo group and ends up selected too.
        if (OnOleDrop) {
            BeginDropInsertion(drop);
            bool doDefault = true;
            OnOleDrop(OutermostEditor(), *drop.Data, ClipShift(drop.Keys), drop.Point.x(), drop.Point.y(),
                      drop.Allowed, effect, doDefault);
            // The handler has done the drop itself. Its effect is returned, and if it left
            // IgnoreAction, the plain move or copy is reported instead.
            if (!doDefault) {
                EndDropInsertion(drop);
                return effect == Qt::IgnoreAction ? plain : effect;
            }
        }
        // A read-only editor that lets drops in leaves them to its handler.
        if (!CanChange(false)) {
            EndDropInsertion(drop);
            return Qt::IgnoreAction;
        }
        // A document-format block whose count promises more than it holds
        // refuses the whole drop, as it refuses a paste.
        QByteArray rdf;
        // Checked before any format is tried; otherwise DropRDF would merely return false and the
        // next format would be inserted in place of the broken block.
        if ((AcceptDragDropFormats & rdddRDF) && drop.Data->hasFormat(RDFMimeType())
            && !RDFBlockPayload(drop.Data->data(RDFMimeType()), rdf)) {
            EndDropInsertion(drop);
            EditData()->BeepIfEnabled();
            return Qt::IgnoreAction;
        }
        const bool unicode = ClipUnicodeStyle(*this);
        // Without a preferred format the first attempt that succeeds ends the chain. The style
        // decides which text form goes first; bitmaps and files come last, so dragged files that
        // also carry their names as text depend on DropText turning that text down.
        if (drop.Preferred.isEmpty()) {
            inserted = DropRDF(drop) || DropRTF(drop) || DropURL(drop)
                       || (unicode ? DropText(drop, true) || DropText(drop, false)
                                   : DropText(drop, false) || DropText(drop, true))
                       || DropBitmap(drop) || DropFiles(drop);
        } else if (drop.Preferred == RDFMimeType()) {
            inserted = DropRDF(drop);
        } else if (drop.Preferred == RTFMimeType()) {
            inserted = DropRTF(drop);
        } else if (drop.Preferred == ImageMimeType()) {
            inserted = DropBitmap(drop);
        } else {
            inserted = DropText(drop, drop.Preferred != QLatin1String("text/plain"));
        }
    } catch (...) {
        EndDropInsertion(drop);
        throw;
    }
    EndDropInsertion(drop);
    // IgnoreAction tells the source that nothing was taken, so that it does not delete its data
    // after a move that inserted nothing.
    if (!inserted)
        return Qt::IgnoreAction;
    return effect == Qt::IgnoreAction ? plain : effect;
}

bool TCustomRichDocEdit::DropRDF(TClipDrop& drop)
{
    if (!(AcceptDragDropFormats & rdddRDF) || !drop.Data->hasFormat(RDFMimeType()))
        return false;
    QByteArray rdf;
    // A block whose count promises more than it holds is refused whole.
    if (!RDFBlockPayload(drop.Data->data(RDFMimeType()), rdf) || rdf.isEmpty())
        return false;
    // Begun only once there is something to insert; a format that is missing or empty leaves the
    // undo group and the painting untouched.
    BeginDropInsertion(drop);
    QBuffer buffer(&rdf);
    buffer.open(QIODevice::ReadOnly);
    return InsertRDFFromStream(buffer);
}

bool TCustomRichDocEdit::DropRTF(TClipDrop& drop)
{
    if (!(AcceptDragDropFormats & rdddRTF) || !drop.Data->hasFormat(RTFMimeType()))
        return false;
    // Copied into a local array because the buffer reads from it directly until the insertion is
    // finished.
    QByteArray rtf = drop.Data->data(RTFMimeType());
    if (rtf.isEmpty())
        return false;
    BeginDropInsertion(drop);
    QBuffer buffer(&rtf);
    buffer.open(QIODevice::ReadOnly);
    return InsertRTFFromStream(buffer);
}

bool TCustomRichDocEdit::DropURL(TClipDrop& drop)
{
    if (!(AcceptDragDropFormats & rdddURL))
        return false;
    const QString url = RDDroppedURL(*drop.Data);
    if (url.isEmpty())
        return false;
    BeginDropInsertion(drop);
    TRDEditRDData* data = EditData();
    if (OnReadHyperlink) {
        // The application makes the link: its style, tag and shown name.
        int styleNo = GetEffectiveTextStyle();
        TRDTag tag;
        // The address serves as the name until the handler replaces it. Style, tag and name are
        // passed for the handler to change, and the style it leaves becomes the current one before
        // the text is inserted.
        QByteArray name = QStringToAnsi(data->CodePageOfStyle(styleNo), url);
        OnReadHyperlink(this, url, QString(), TRDLoadFormat::rdlfURL, styleNo, tag, name);
        SetCurTextStyleNo(styleNo);
        return InsertTextWithTag(name, tag);
    }
    if (ClipUnicodeStyle(*this))
        InsertTextW(WideStringToRaw(url));
    else
        InsertText(QStringToAnsi(data->CodePageOfStyle(GetEffectiveTextStyle()), url));
    return true;
}

bool TCustomRichDocEdit::DropText(TClipDrop& drop, bool unicode)
{
    if (!(AcceptDragDropFormats & (unicode ? rdddUnicodeText : rdddText)) || !RDHasPlainText(*drop.Data))
        return false;
    const QString text = ClipCutAtZero(drop.Data->text());
    // Refusing a bare list of addresses lets the chain in PerformDrop go on to DropFiles, which
    // inserts the files' contents instead of their names.
    if (text.isEmpty() || ClipTextNamesOnlyItsAddresses(*drop.Data, text))
        return false;
    BeginDropInsertion(drop);
    if (unicode)
        InsertTextW(WideStringToRaw(text));
    else
        InsertText(QStringToAnsi(EditData()->CodePageOfStyle(GetEffectiveTextStyle()), text));
    return true;
}

bool TCustomRichDocEdit::DropBitmap(TClipDrop& drop)
{
    if (!(AcceptDragDropFormats & rdddBitmap))
        return false;
    std::unique_ptr<TGraphic> graphic = ClipBitmapOf(*drop.Data);
    if (!graphic)
        return false;
    BeginDropInsertion(drop);
    return InsertPicture(QString(), std::move(graphic), TRDItemVAlign::ivaBaseline);
}

bool TCustomRichDocEdit::DropFiles(TClipDrop& drop)
{
    if (!(AcceptDragDropFormats & rdddFiles))
        return false;
    const QStringList files = RDDroppedFiles(*drop.Data);
    if (files.isEmpty())
        return false;
    TRDDropFileAction action = TRDDropFileAction::rddfNone;
    bool doDefault = true;
    if (OnDropFiles)
        OnDropFiles(OutermostEditor(), files, action, doDefault);
    // The handler has dealt with the files itself; any action other than rddfNone counts as a
    // successful drop.
    if (!doDefault)
        return action != TRDDropFileAction::rddfNone;
    bool inserted = false;
    for (const QString& file : files) {
        // The try block stands inside the loop, so one unreadable file does not stop those after
        // it.
        try {
            if (std::unique_ptr<TGraphic> graphic = ClipLoadPictureFile(file)) {
                BeginDropInsertion(drop);
                // The call stands on the left of the "or", so it runs even when an earlier file
                // has already set inserted.
                inserted = InsertPicture(QString(), std::move(graphic), TRDItemVAlign::ivaBaseline) || inserted;
                continue;
            }
            // Reached only by files that are no pictures by content; for these the ending decides,
            // in either case of letters. notes.TXT is read as text, while a file with another
            // ending is skipped.
            const QString extension = QFileInfo(file).suffix().toLower();
            if (extension != QLatin1String("rtf") && extension != QLatin1String("rdf")
                && extension != QLatin1String("txt"))
                continue;
            BeginDropInsertion(drop);
            bool ok = false;
            if (extension == QLatin1String("rtf"))
                ok = InsertRTFFromFile(file);
            else if (extension == QLatin1String("rdf"))
                ok = InsertRDFFromFile(file);
            else
                ok = InsertTextFromFile(file);
            inserted = ok || inserted;
        } catch (...) {
            // A file that cannot be read is skipped.
        }
    }
    return inserted;
}

// ---- the engine ----

void TRDEditRDData::DragFinished(bool moved)
{
    // The base class finishes the drag before the selection is deleted. When moved is false,
    // nothing is deleted here.
    TRichDocRDData::DragFinished(moved);
    // Moved to another place than this editor: the selection goes.
    if (moved && Editor() != nullptr && (GetControlFlags() & cfOwnOptions))
        Editor()->DeleteSelection();
}
