// Plain-text output of a document and numbered picture files for HTML.

#include <climits>

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtGui/QImage>
#include <QtGui/QPainter>

#include "document/CRDData.h"
#include "document/RDDocEncoding.h"
#include "core/RDUnicode.h"

// When set, an item that breaks the page before it is preceded by a form feed in place of the line
// break.
bool TextExportPageBreaks = false;

namespace {

const QByteArray AnsiLineBreak = QByteArrayLiteral("\r\n");
// The length is given because these UTF-16 bytes contain zeros, at which a plain C string would
// end.
const QByteArray UnicodeLineBreak = QByteArray("\r\0\n\0", 4);

}  // namespace

// Writes the first item, then a separator and the item for each later one. Answers false when a
// std::exception is caught; bytes already written are not taken back.
bool TCustomRDData::SaveTextToStream(const QString& path, TRDStream& stream, int lineWidth, bool selectionOnly,
                                     bool textOnly, bool unicode, bool unicodeWriteSignature)
{
    try {
        TRDSaveRange range;
        GetSaveRange(SaveScopeOf(selectionOnly), range);
        // Nothing to write counts as success, and then not even the signature goes out.
        if (range.StartItemNo == -1 || range.StartItemNo > range.EndItemNo || range.NestedItem)
            return true;
        if (unicode && unicodeWriteSignature)
            stream.WriteBuffer("\xFF\xFE", 2);
        const uint32_t defCodePage = GetDefCodePage();
        // Takes text in the default code page and widens it for Unicode output, unless ownUnicode
        // says it is UTF-16 already. The temporaries live until WriteBuffer returns, so the
        // pointers passed stay valid.
        auto writeNonTextForm = [&](const QByteArray& ansi, bool ownUnicode) {
            stream.WriteBuffer(unicode && !ownUnicode ? AnsiToUtf16(defCodePage, ansi).constData() : ansi.constData(),
                               unicode && !ownUnicode ? AnsiToUtf16(defCodePage, ansi).size() : ansi.size());
        };
        auto writeItem = [&](int i, int startOffs, int endOffs) {
            TCustomRDItemInfo* item = ItemAt(i);
            QByteArray text;
            if (item->StyleNo >= 0) {
                const bool itemUnicode = item->ItemOptions & rdioUnicode;
                text = CharCopy(TextOfItem(i), startOffs, endOffs - startOffs, item->ItemOptions);
                // When this call answers true, text is written as it stands, so it must already be
                // in the output's encoding.
                if (DoSaveItemToFile(path, this, i, TRDSaveFormat::rdsfText, unicode, text)) {
                    stream.WriteBuffer(text.constData(), text.size());
                    return;
                }
                // Only a mismatch between item and output needs converting. Narrowing uses the
                // default code page, but widening uses that of the item's own style, in which its
                // bytes are encoded.
                if (itemUnicode && !unicode)
                    text = Utf16ToAnsi(defCodePage, text);
                else if (!itemUnicode && unicode)
                    text = AnsiToUtf16(CodePageOfStyle(EffectiveStyleOfItem(i)), text);
                stream.WriteBuffer(text.constData(), text.size());
                return;
            }
            // A text-only export keeps just the non-text items that answer true to value 5, as
            // tabs do. Equal offsets mean the range touches the item without covering it.
            if ((textOnly && !item->GetBoolValue(5)) || startOffs >= endOffs)
                return;
            if (DoSaveItemToFile(path, this, i, TRDSaveFormat::rdsfText, unicode, text)) {
                stream.WriteBuffer(text.constData(), text.size());
                return;
            }
            const bool ownUnicode = unicode && item->GetBoolValue(4);
            text = item->AsText(lineWidth, this, ownUnicode, textOnly, path, TextOfItem(i));
            writeNonTextForm(text, ownUnicode);
        };
        const int first = range.StartItemNo;
        const int last = range.EndItemNo;
        if (selectionOnly) {
            // A selection that starts inside a marked paragraph's first line still gets its
            // marker. If the selection starts at the marker itself, the loop below writes it, so
            // it is skipped here to avoid a duplicate.
            const int lineStart = FirstItemOfLine(first);
            if (ItemAt(lineStart)->StyleNo == MarkerStyleNo && lineStart != first)
                writeItem(lineStart, 0, 1);
        }
        // A single item needs both range offsets; the path below would write it to its end.
        if (first == last) {
            writeItem(first, range.StartOffs, range.EndOffs);
            return true;
        }
        writeItem(first, range.StartOffs, EndOffsetOf(first));
        for (int i = first + 1; i <= last; ++i) {
            if (TextExportPageBreaks && ItemAt(i)->BreaksPageBefore())
                writeNonTextForm(QByteArrayLiteral("\f"), false);
            else if (StartsNewLine(i))
                stream.WriteBuffer(unicode ? UnicodeLineBreak.constData() : AnsiLineBreak.constData(),
                                   unicode ? 4 : 2);
            writeItem(i, StartOffsetOf(i), i == last ? range.EndOffs : EndOffsetOf(i));
        }
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Counts imageSaveNo up until a name can be used and leaves it at that number, so the next call
// goes on from there. With base "/tmp/img", number 0 and an existing "/tmp/img1.bmp", the result
// is "/tmp/img2.bmp" and number 2. With overwriteImages an existing writable file is accepted too.
bool TCustomRDData::GetNextImageFileName(const QString& imagesPrefix, const QString& path, QString& fileName,
                                         bool overwriteImages, int& imageSaveNo, const QString& ext)
{
    // An absolute prefix starts with "/".
    const QString base = imagesPrefix.startsWith(QLatin1Char('/')) ? imagesPrefix : path + imagesPrefix;
    for (;;) {
        // Tested before the increment, which would otherwise overflow.
        if (imageSaveNo == INT_MAX)
            return false;
        ++imageSaveNo;
        fileName = base + QString::number(imageSaveNo) + ext;
        const QFileInfo info(fileName);
        if (!info.exists() || (overwriteImages && info.isWritable()))
            return true;
    }
}

bool TCustomRDData::SaveImageForHtml(int kind, const QString& imagesPrefix, QString& location, const QImage& graphic,
                                     TColor backColor, bool overwriteImages, int& imageSaveNo, const QString& path)
{
    location.clear();
    bool doDefault = true;
    // If doDefault comes back false, location is kept as this call left it and no file is written
    // here.
    DoSaveImage2(graphic, TRDSaveFormat::rdsfHTML, path, imagesPrefix, imageSaveNo, location, doDefault);
    if (!doDefault)
        return true;
    return WriteHtmlImageFile(kind, imagesPrefix, location, graphic, backColor, overwriteImages, imageSaveNo, path);
}

// Answers false for a null image or when the numbers run out, but throws when the file cannot be
// saved, so callers have two kinds of failure to handle.
bool TCustomRDData::WriteHtmlImageFile(int kind, const QString& imagesPrefix, QString& location, const QImage& graphic,
                                       TColor backColor, bool overwriteImages, int& imageSaveNo, const QString& path)
{
    location.clear();
    // A graphic without an image (a metafile, kept as bytes only) makes no file.
    if (graphic.isNull())
        return false;
    const QString ext = kind == 1 ? QStringLiteral(".jpg") : QStringLiteral(".bmp");
    QString fileName;
    if (!GetNextImageFileName(imagesPrefix, path, fileName, overwriteImages, imageSaveNo, ext))
        return false;
    // The location keeps the prefix's folder but not path: prefix "pics/img" with number 3 and
    // kind 1 gives "pics/img3.jpg".
    const int slash = imagesPrefix.lastIndexOf(QLatin1Char('/'));
    QString folder = slash >= 0 ? imagesPrefix.left(slash + 1) : QString();
    location = folder + QFileInfo(fileName).fileName();
    // The target has no alpha channel, so transparent parts show the background colour, or white
    // for clNone.
    QImage image(graphic.size(), QImage::Format_RGB32);
    image.fill(backColor == clNone ? QColor(Qt::white) : ToQColor(backColor));
    {
        // The inner block ends the painting before the image is saved.
        QPainter painter(&image);
        painter.drawImage(0, 0, graphic);
    }
    if (!image.save(fileName, kind == 1 ? "JPG" : "BMP"))
        throw ERichDocError("Cannot create file \"" + fileName.toStdString() + "\"");
    return true;
}
