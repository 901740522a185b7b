#pragma once

// Drag and drop of rich text over Qt's drag events and data: the drop target
// a control registers (it turns the events into the control's drag hooks),
// the data a drag of a viewer's selection carries (rendered when a target
// asks for a format), and reading what dragged or pasted data offers.

#include <map>

#include <QtCore/QByteArray>
#include <QtCore/QMimeData>
#include <QtCore/QPointer>
#include <QtCore/QStringList>
#include <QtCore/QVariant>

#include "viewer/RDScroll.h"

class TCustomRichDoc;

// The drop target of a control: the control's format hook decides whether
// the data can go in at all, its drag hooks whether and where it may drop,
// and its drop hook performs the drop. A move is offered only for a drag of
// the control's own selection without Ctrl.
class TRDDropTarget final : public TRDDropTargetBase {
public:
    explicit TRDDropTarget(TCustomRichDoc* control);
    // Revoked, and the control told to forget it.
    ~TRDDropTarget() override;
    TRDDropTarget(const TRDDropTarget&) = delete;
    TRDDropTarget& operator=(const TRDDropTarget&) = delete;

    // Registers with the control's window; false while it has none.
    bool Register();
    void Revoke();

    // The drag entered with data the control accepts, and the control agreed.
    bool Accepting() const { return FAccepting; }

    void DragEnter(QDragEnterEvent& e) override;
    void DragOver(QDragMoveEvent& e) override;
    void DragLeave() override;
    void Drop(QDropEvent& e) override;

    // A move: no Ctrl, moving allowed, and the drag is the control's own.
    bool CanMove(TRDDragKeyState keys, Qt::DropActions allowed) const;
    // Move when it can, else copy when allowed, else link.
    Qt::DropAction ChooseEffect(TRDDragKeyState keys, Qt::DropActions allowed) const;

private:
    void SeeButtons(TRDDragKeyState keys);

    QPointer<TCustomRichDoc> FControl;
    bool FAccepting = false;
};

// The data of a drag of a viewer's selection: the document format, RTF
// (when a writer is there), plain text, and the picture when exactly one
// is selected. Each is rendered from the selection when a target asks for
// it; HoldFormat renders one now and keeps it (an editor does so before it
// removes the selection it moves).
class TRDDragData final : public QMimeData {
public:
    explicit TRDDragData(TCustomRichDoc* control);

    QStringList formats() const override;
    bool hasFormat(const QString& mimeType) const override;
    // Renders the format now and keeps it; false when it cannot be rendered.
    bool HoldFormat(const QString& mimeType);
    bool Holds(const QString& mimeType) const { return FHeld.count(mimeType) != 0; }

protected:
    QVariant retrieveData(const QString& mimeType, QMetaType type) const override;

private:
    QVariant Render(const QString& mimeType) const;

    QPointer<TCustomRichDoc> FControl;
    QStringList FFormats;
    std::map<QString, QVariant> FHeld;
};

// The MIME types of the suite's document format and of RTF.
QString RDFMimeType();
QString RTFMimeType();
// The type Qt keeps a picture under.
QString ImageMimeType();

// What the data offers, as the formats an editor accepts: the document
// format, RTF, plain text (both text formats), a picture, addresses other
// than files (rdddURL) and local files (rdddFiles).
TRDDragDropFormats RDOfferedFormats(const QMimeData& data);
// Whether the data carries plain text of its own (Qt's text() also answers
// an address list as text: that is no text here).
bool RDHasPlainText(const QMimeData& data);
// The local files of the data's address list, in order (names of any length).
QStringList RDDroppedFiles(const QMimeData& data);
// The first address of the list that is not a local file; empty when none.
QString RDDroppedURL(const QMimeData& data);

// The document of a document-format block: a 32-bit little-endian count,
// then that many bytes (bytes after them are ignored). False when the block
// is shorter than the count says (or than the count itself): such a block
// is refused whole.
bool RDFBlockPayload(const QByteArray& block, QByteArray& rdf);
