/*
 * Turns the selection of a formatted document into clipboard data. Copy offers RDF, text, image
 * and RTF together, CopyDef just the formats its options name; both pass the call on to a chosen
 * nested document first, call DoCopy before a format is built, and hand one QMimeData to
 * RDPutOnClipboard. A format that cannot be made is left out and does not stop the others.
 */
#include "paint/RDClipboard.h"

#include <QtCore/QMimeData>
#include <QtCore/QtEndian>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>

#include "layout/CRDFData.h"
#include "Pictures.h"
#include "document/RDBack.h"
#include "core/RDFStream.h"
#include "core/RDLists.h"
#include "items/RDRTFWriter.h"

std::function<void(QMimeData* data)> RDClipboardSink;

void RDPutOnClipboard(QMimeData* data)
{
    if (RDClipboardSink) {
        RDClipboardSink(data);
        return;
    }
    // QClipboard takes ownership of the data, so it is freed here just when there is no clipboard.
    // Callers must not touch the pointer after the call.
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setMimeData(data);
    else
        delete data;
}

namespace {

constexpr TRDOptions AutoCopyOptions =
    rdoAutoCopyText | rdoAutoCopyUnicodeText | rdoAutoCopyRDF | rdoAutoCopyImage | rdoAutoCopyRTF;

QString MimeTypeOf(const char* format) { return ClipboardFormatMimeType(QString::fromLatin1(format)); }

// The chosen nested document, when it is another formatted document.
TCustomRDFormattedData* ChosenFormatted(TCustomRDFormattedData& data)
{
    // The cast gives null for a nested document of another kind. The test against data itself
    // matters because callers call the same method on the result and would otherwise recurse
    // without end.
    auto* sub = dynamic_cast<TCustomRDFormattedData*>(data.GetChosenSubData());
    return sub != &data ? sub : nullptr;
}

} // namespace

void TCustomRDFormattedData::GetSaveRange(int scope, TRDSaveRange& range)
{
    if (scope != 1) {
        TCustomRDData::GetSaveRange(scope, range);
        return;
    }
    range = TRDSaveRange();
    // A chosen item replaces the range: StartItemNo -1 together with NestedItem says that the
    // selection is found inside that item.
    if (ChosenItem != nullptr) {
        range.StartItemNo = -1;
        range.NestedItem = ChosenItem;
        return;
    }
    GetSelectionBounds(range.StartItemNo, range.StartOffs, range.EndItemNo, range.EndOffs, true);
    // One missing end makes the whole range empty, so both numbers become -1 and no half-set range
    // gets out.
    if (range.StartItemNo < 0 || range.EndItemNo < 0) {
        range.StartItemNo = -1;
        range.EndItemNo = -1;
    }
}

QString TCustomRDFormattedData::GetSelectionText()
{
    if (TCustomRDFormattedData* sub = ChosenFormatted(*this))
        return sub->GetSelectionText();
    if (!DataSelectionExists(false, true))
        return {};
    TRDMemoryStream stream;
    if (!SaveTextToStream(QString(), stream, 80, true, false, true, false))
        return {};
    return RawToWideString(QByteArray(static_cast<const char*>(stream.Memory()), qsizetype(stream.Size())));
}

TGraphic* TCustomRDFormattedData::GetSelectedImage()
{
    if (TCustomRDFormattedData* sub = ChosenFormatted(*this))
        return sub->GetSelectedImage();
    int s = -1, so = 0, e = -1, eo = 0;
    GetSelectionBounds(s, so, e, eo, true);
    if (s < 0 || e < 0)
        return nullptr;
    // The image counts when it is the one thing covered, even if the bounds rest on its
    // neighbours: from the end of item 4 to the start of item 6 the answer is item 5. With two
    // items, the covered one is e if the selection begins at the end of s, and s if it stops at
    // the start of e.
    int item = -1;
    if (s == e) {
        if (so <= 0 && eo > 0)
            item = s;
    } else if (e == s + 1) {
        if (so > StartOffsetOf(s)) {
            if (so >= EndOffsetOf(s) && eo >= EndOffsetOf(e))
                item = e;
        } else if (eo < EndOffsetOf(e) && eo <= StartOffsetOf(e)) {
            item = s;
        }
    } else if (e == s + 2) {
        if (so >= EndOffsetOf(s) && eo <= StartOffsetOf(e))
            item = s + 1;
    }
    return item >= 0 ? ItemAt(item)->GetGraphic() : nullptr;
}

void TCustomRDFormattedData::CopyRDF(QMimeData& mime, TColor color, TRDBackground* background)
{
    if (!DataSelectionExists(true, true))
        return;
    // The block: the count of the bytes after it, then the RDF.
    TRDMemoryStream stream;
    // Four bytes are reserved because the length is known only after the RDF is written; they are
    // overwritten in the finished block. A stream of 104 bytes gets the count 100.
    const int32_t placeholder = 0;
    stream.WriteBuffer(&placeholder, 4);
    SaveRDFToStream(stream, true, nullptr, background, color);
    const int64_t size = stream.Size();
    QByteArray block(static_cast<const char*>(stream.Memory()), qsizetype(size));
    qToLittleEndian<int32_t>(int32_t(size - 4), block.data());
    mime.setData(MimeTypeOf(ClipboardFormatRDF), block);
}

void TCustomRDFormattedData::CopyText(QMimeData& mime)
{
    if (!DataSelectionExists(true, true))
        return;
    // One plain-text format holds both the ANSI and the UTF-16 form here.
    mime.setText(GetSelectionText());
}

void TCustomRDFormattedData::CopyImage(QMimeData& mime)
{
    try {
        if (const TGraphic* graphic = GetSelectedImage(); graphic != nullptr && !graphic->Image().isNull())
            mime.setImageData(graphic->Image());
    } catch (...) {
        // A picture that cannot be put is left out.
    }
}

void TCustomRDFormattedData::CopyRTF(QMimeData& mime, TColor color, TRDBackground* background)
{
    if (!DataSelectionExists(true, true))
        return;
    TRDMemoryStream stream;
    if (!SaveDocumentRTF(*this, stream, true, color, background))
        return;
    mime.setData(MimeTypeOf(ClipboardFormatRTF),
                 QByteArray(static_cast<const char*>(stream.Memory()), qsizetype(stream.Size())));
}

void TCustomRDFormattedData::Copy(TColor color, TRDBackground* background)
{
    if (TCustomRDFormattedData* sub = ChosenFormatted(*this)) {
        sub->Copy(clNone, nullptr);
        return;
    }
    if (!DataSelectionExists(true, true))
        return;
    // The unique_ptr frees the data if a step below throws; release gives it up only at the
    // hand-over.
    auto mime = std::make_unique<QMimeData>();
    DoCopy();
    CopyRDF(*mime, color, background);
    CopyText(*mime);
    CopyImage(*mime);
    CopyRTF(*mime, color, background);
    RDPutOnClipboard(mime.release());
}

bool TCustomRDFormattedData::CopyDef(TColor color, TRDBackground* background)
{
    if (TCustomRDFormattedData* sub = ChosenFormatted(*this))
        return sub->CopyDef(clNone, nullptr);
    const TRDOptions options = GetOptions();
    // The result tells whether an option or a handler makes this document answer the copy, not
    // whether something was copied: it is true with an empty selection too.
    const bool answer = (options & AutoCopyOptions) != 0 || HasCopyHandler();
    if (!answer || !DataSelectionExists(true, true))
        return answer;
    auto mime = std::make_unique<QMimeData>();
    DoCopy();
    if (options & rdoAutoCopyRDF)
        CopyRDF(*mime, color, background);
    if (options & (rdoAutoCopyText | rdoAutoCopyUnicodeText))
        CopyText(*mime);
    if (options & rdoAutoCopyImage)
        CopyImage(*mime);
    if (options & rdoAutoCopyRTF)
        CopyRTF(*mime, color, background);
    RDPutOnClipboard(mime.release());
    return answer;
}
