#pragma once

// RTF export of documents: the header with the font, colour, style-sheet,
// list and list-override tables, then the items of the document or of its
// selection. Items that hold documents (table cells, notes) write them
// through the same writer, sharing the export's tables.

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include "Graphics.h"
#include "document/RDDocTypes.h"

class TCustomRDData;
class TRDBackground;
class TRDStream;
class TRDColorList;
class TRDIntegerList;

// RTF options of the document writer (the others belong to the items).
constexpr TRDRTFOptions rdrtfSaveStyleSheet = 1u << 0;
constexpr TRDRTFOptions rdrtfSaveDocParameters = 1u << 8;

// Text held in the bytes of a code page (an ANSI item's, a name converted
// to the style sheet's code page) as RTF text. A character the code page
// holds in one or two bytes goes as those bytes ("\\", "{" and "}" escaped,
// bytes from 0x80 as \'hh; with keywords "\\bullet" and "\\~" where the
// code page has those characters at 0x95 and 0xA0); every other one
// (GB18030's four-byte sequences, which no reader of the code page the
// header names decodes) as "\\uN" per UTF-16 unit, followed by "\\'3f" when
// duplicateUnicode ("\\uc1" is in force). NUL, LF and CR, which readers take
// for nothing or for breaks, go as "\\uN" too.
QByteArray RtfEscapeCodePageText(const QByteArray& text, TRDCodePage codePage, bool keywords, bool duplicateUnicode);

// Twips of one screen pixel: 1440 / the suite's pixels-per-inch override when
// one is set, else 1440 / 96.
double TwipsPerScreenPixel();

// Writes the document, or its selection, as RTF. A top-level call (complete,
// level 0) passes tables = nullptr and twipsPerPixel 0: it makes the export's
// tables, writes the header and closes the RTF group at the end. A nested
// call (a cell's or a note's document) passes the export's tables and writes
// content only. Answers false when writing failed (what was written stays);
// an empty range writes nothing and answers true.
bool SaveRtfToStream(TCustomRDData& data, TRDStream& stream, const QString& path, bool complete,
                     double twipsPerPixel, TRDRTFExportContext* tables, TRDBackground* background, TColor color,
                     int level, bool selectionOnly);

// Adds the colours and lists of the document to the export's tables: the
// fixed colours and the styles' ones when rebuilding (both tables cleared
// first), then, in any case, what its non-text items need.
void MakeRTFTables(TCustomRDData& data, TRDColorList& colors, TRDIntegerList* listOverrides, bool rebuild);

// The writer of a nested document, which notes and table cells call for
// theirs (raises when it fails, so that the export fails), the tables of a
// nested document, and the RTF of a control's document or selection with
// its colour and background (copies, drags, the viewer's SaveRTFToStream).
QByteArray SaveNestedDocumentRTF(TCustomRDData* data, TRDRTFExportContext& context);
void MakeNestedDocumentRTFTables(TCustomRDData* data, TRDColorList& colors, TRDIntegerList* listOverrides);
bool SaveDocumentRTF(TCustomRDData& data, TRDStream& stream, bool selectionOnly, TColor color,
                     TRDBackground* background);
