/*
 * Writes a document, or the selected part of it, as RTF. SaveRtfToStream is the common way in: for
 * a complete export it makes the font, colour and list tables, writes the header from them, then
 * the items, then the closing brace. A nested document, such as a table cell, comes back in
 * through SaveNestedDocumentRTF and adds just its items, sharing the outer export's tables through
 * the context. The tables must be full before the header is written, because the items afterwards
 * refer to fonts, colours and lists by their numbers. The flag rdstRTFRangeStart in the document's
 * State links the item writer with items that end their own paragraph.
 */
#include "items/RDRTFWriter.h"

#include <QtCore/QRandomGenerator>
#include <QtCore/QStringList>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "AnsiText.h"
#include "core/RDError.h"
#include "core/RDFStream.h"
#include "core/RDFormat.h"
#include "core/RDGraphUtils.h"
#include "core/RDLists.h"
#include "core/RDMarkup.h"
#include "core/RDUnicode.h"
#include "document/CRDData.h"
#include "document/RDDocEncoding.h"
#include "document/RDDocParams.h"
#include "document/RDFDocIO.h"
#include "document/RDItemKind.h"
#include "document/RDMarkerLists.h"
#include "items/RDMarkerItems.h"
#include "items/RDNoteItems.h"
#include "styles/RDStyle.h"
#include "styles/RDStyleCSS.h"

namespace {

// One character as "\\uN" for each of its UTF-16 units; each is followed by
// "\\'3f" (a question mark for readers without Unicode) when "\\uc1" is in
// force, else by the space that ends the number.
void RtfwAppendUnicode(QByteArray& out, QStringView units, bool duplicateUnicode)
{
    for (const QChar unit : units)
        out += "\\u" + QByteArray::number(static_cast<int16_t>(unit.unicode())) + (duplicateUnicode ? "\\'3f" : " ");
}

}  // namespace

// Walks the text character by character but copies it in runs: from marks the start of what is not
// yet written, and flush sends the run up to a given place through RtfEscapeText. Only characters
// that need a Unicode escape interrupt a run. Empty text gives an empty result.
QByteArray RtfEscapeCodePageText(const QByteArray& text, TRDCodePage codePage, bool keywords, bool duplicateUnicode)
{
    // "\\bullet" and "\\~" stand for the bytes 0x95 and 0xA0 only where the
    // code page has those characters there (in a double-byte code page those
    // bytes start other characters).
    const bool byteKeywords = keywords
                              && AnsiToQString(codePage, QByteArrayLiteral("\xA0")) == QStringLiteral("\u00A0")
                              && AnsiToQString(codePage, QByteArrayLiteral("\x95")) == QStringLiteral("\u2022");
    const bool doubleByte = IsDoubleByteCodePage(codePage);
    QByteArray out;
    qsizetype from = 0;
    const auto flush = [&](qsizetype to) {
        out += RtfEscapeText(text.mid(from, to - from), false, byteKeywords);
    };
    // The step is a whole character, not a byte, so the second byte of a double-byte character is
    // never looked at as if it were a character of its own.
    for (qsizetype i = 0; i < text.size();) {
        const int size = doubleByte ? DoubleByteCharSize(text, i, codePage) : 1;
        const auto lead = static_cast<uint8_t>(text.at(i));
        if (size == 1 && (lead == 0 || lead == '\n' || lead == '\r')) {
            // Readers take these bytes for a paragraph or a line end, or drop them.
            flush(i);
            RtfwAppendUnicode(out, QString(QChar(char16_t(lead))), duplicateUnicode);
            // The run restarts behind the byte just written as a number; otherwise the next flush
            // would write it a second time.
            from = i + 1;
        } else if (size > 2) {
            const QString character = AnsiToQString(codePage, text.mid(i, size));
            // A sequence that does not decode is left in the run: from stays where it is, and the
            // next flush writes its bytes as they are instead of as a wrong character.
            const bool decoded = std::none_of(character.begin(), character.end(),
                                              [](QChar c) { return IsAnsiByteEscape(c.unicode()); });
            if (decoded) {
                flush(i);
                // A non-breaking space is "\\~" in every code page.
                if (keywords && character == QStringLiteral("\u00A0"))
                    out += "\\~";
                else
                    RtfwAppendUnicode(out, character, duplicateUnicode);
                from = i + size;
            }
        }
        i += size;
    }
    // Writes the tail after the last special character, which is the whole text when there was
    // none.
    flush(text.size());
    return out;
}

namespace {

QByteArray RtfwNum(int n) { return QByteArray::number(n); }

// The code page written in the header: the system code pages are GBK.
int RtfwHeaderCodePage(TRDCodePage codePage)
{
    return codePage == CP_ACP || codePage == CP_OEMCP ? 936 : static_cast<int>(codePage);
}

// A name held as a string, in the style sheet's code page, escaped as text
// is; ";" (which ends a table entry) as \'3b.
QByteArray RtfwEscapedName(const QString& name, TRDCodePage codePage)
{
    // The semicolons are replaced after the escaping; done before it, the backslash of \'3b would
    // itself be escaped and show up as text.
    QByteArray bytes = RtfEscapeCodePageText(QStringToAnsi(codePage, name), codePage, false, true);
    bytes.replace(';', "\\'3b");
    return bytes;
}

// A style name: characters that would end or open a group, and ";", become "_".
QByteArray RtfwStyleName(QString name, TRDCodePage codePage)
{
    // The replacement is made on the Unicode string and not on the converted bytes, since in GBK a
    // backslash or brace value can be the second byte of a double-byte character.
    for (QChar& c : name)
        if (c == u';' || c == u'\\' || c == u'{' || c == u'}')
            c = u'_';
    return RtfEscapeCodePageText(QStringToAnsi(codePage, name), codePage, false, true);
}

// The switches before the first NUL end with a space, the rest start with one.
void RtfwSplitSwitches(const QByteArray& switches, QByteArray& before, QByteArray& after)
{
    // The NUL separates the switches that go before the quoted link target from those that go
    // after it. Without a NUL everything goes before. For example, "\l", NUL, "\o x" gives "\l "
    // and " \o x", which fit around the quotes without running into them.
    const qsizetype nul = switches.indexOf('\0');
    before = nul < 0 ? switches : switches.left(nul);
    after = nul < 0 ? QByteArray() : switches.mid(nul + 1);
    if (!before.isEmpty() && !before.endsWith(' '))
        before += ' ';
    if (!after.isEmpty() && !after.startsWith(' '))
        after.prepend(' ');
}

// Maps a list type to the number of \levelnfc. An image list counter has no RTF counterpart and is
// written as decimal; the bullet and picture kinds share 23, which WriteListTable also tests to
// leave out the start number. A value outside the enumeration gives 255, no number.
int RtfwLevelNumberFormat(TRDListType type)
{
    switch (type) {
    case TRDListType::rdlstDecimal:
    case TRDListType::rdlstImageListCounter: return 0;
    case TRDListType::rdlstLowerAlpha: return 4;
    case TRDListType::rdlstUpperAlpha: return 3;
    case TRDListType::rdlstLowerRoman: return 2;
    case TRDListType::rdlstUpperRoman: return 1;
    case TRDListType::rdlstBullet:
    case TRDListType::rdlstPicture:
    case TRDListType::rdlstImageList:
    case TRDListType::rdlstUnicodeBullet: return 23;
    }
    return 255;
}

int RtfwLevelJustification(TRDMarkerAlignment alignment)
{
    switch (alignment) {
    case TRDMarkerAlignment::rdmaRight: return 2;
    case TRDMarkerAlignment::rdmaCenter: return 1;
    default: return 0;
    }
}

// One byte as an RTF hexadecimal escape, padded to two digits: 3 gives \'03 and 10 gives \'0a.
// Just the low 8 bits are kept, so 256 would give \'00.
QByteArray RtfwHex2(int n) { return "\\'" + QByteArray::number(n & 0xFF, 16).rightJustified(2, '0'); }

// The level text and level numbers of a list level.
void RtfwLevelText(const TRDListLevel& level, TRDCodePage codePage, bool duplicateUnicode, QByteArray& text,
                   QByteArray& numbers)
{
    // A level text begins with its length as one escaped byte, and the level numbers say where in
    // it the numbers stand. Bullets and pictures have no numbers, so their list stays empty.
    numbers.clear();
    switch (level.ListType) {
    case TRDListType::rdlstBullet: {
        text = RtfwHex2(static_cast<int>(level.FormatString.size()))
               + RtfEscapeCodePageText(level.FormatString, codePage, false, true);
        return;
    }
    case TRDListType::rdlstUnicodeBullet: {
        TRDMemoryStream memory;
        RtfWriteUnicodeText(memory, WideStringToRaw(level.FormatStringW), codePage, false, duplicateUnicode);
        // The length counts the UTF-16 units of the bullet, not the bytes of its escaped form,
        // which is much longer.
        text = RtfwHex2(static_cast<int>(level.FormatStringW.size())) + memory.ToBytes();
        return;
    }
    case TRDListType::rdlstPicture:
    case TRDListType::rdlstImageList: text = "\\'00"; return;
    default: break;
    }
    // The format is expanded twice: once with the escapes \'00 to \'08 for the output, and once
    // with the single characters 0 to 8 to find lengths and positions. A format giving first
    // level, dot, second level, dot yields four characters in the second form, so the text is
    // \'04\'00.\'01. and the numbers are \'01\'03.
    const QString format = AnsiToQString(codePage, level.FormatString);
    QStringList codes;
    QStringList chars;
    for (int i = 0; i < 9; ++i) {
        codes << QStringLiteral("\\'0") + QString::number(i);
        chars << QString(QChar(static_cast<char16_t>(i)));
    }
    QString withCodes;
    QString withChars;
    try {
        withCodes = RDFormat(format, codes);
        withChars = RDFormat(format, chars);
    } catch (const ERichDocError&) {
        // A format the formatter refuses is written as it stands.
        withCodes = format;
        withChars = format;
    }
    // Positions count from 1 because the length byte stands at place 0. A character below 9 is
    // taken for a placeholder.
    for (int i = 0; i < withChars.size(); ++i)
        if (withChars.at(i).unicode() < 9)
            numbers += RtfwHex2(i + 1);
    // The codes are ASCII: the rest of the text is escaped as text is.
    QByteArray escaped;
    // The split removes the leading \'0 of each placeholder and leaves its digit as the first
    // character of the following piece. Both are put back unescaped, and just the text between
    // placeholders is escaped; otherwise the placeholders would turn into visible text.
    const QStringList pieces = withCodes.split(QStringLiteral("\\'0"));
    for (int i = 0; i < pieces.size(); ++i) {
        QString piece = pieces.at(i);
        if (i > 0) {
            escaped += "\\'0" + piece.left(1).toLatin1();
            piece = piece.mid(1);
        }
        escaped += RtfEscapeCodePageText(QStringToAnsi(codePage, piece), codePage, false, true);
    }
    text = RtfwHex2(static_cast<int>(withChars.size())) + escaped;
}

// One export's tables, owned by the top-level call.
struct TRtfwTables {
    TRDRTFFontTable Fonts;
    TRDIntegerList FontMap;
    TRDColorList Colors;
    TRDIntegerList ListOverrides;
    TRDIntegerList FirstListOverrides;
};

// Writes one document's header and items. The Last fields remember what the output currently has
// in force, so that a style is written again only when it changes; -1 means unknown and forces the
// next write. The document, stream and context are held by reference and must outlive the writer.
// The context is shared with nested exports, while the Last fields belong to this writer alone.
class TRtfwWriter {
public:
    TRtfwWriter(TCustomRDData& data, TRDStream& stream, TRDRTFExportContext& context)
        : Data(data), Stream(stream), Context(context), Sheet(data.GetRDStyle())
    {
        CodePage = Sheet ? Sheet->DefCodePage : CP_ACP;
        Options = data.GetRTFOptions();
    }

    void MakeFontTable();
    void WriteHeader(TColor color);
    void WriteItems(const TRDSaveRange& range, bool selectionOnly, bool topLevel);
    // After WriteItems: the last item written ended its paragraph itself (a
    // table's last row does), so that no paragraph mark is to follow it.
    bool EndedByItem() const { return FEndedByItem; }

private:
    void Write(const QByteArray& s) { RDFWrite(Stream, s); }
    void WriteLine(const QByteArray& s) { RDFWriteLine(Stream, s); }
    // A look-up that adds nothing: the colour must have been put in the table by MakeRTFTables,
    // because the header with the colour table is already written when the items ask for indexes.
    int ColorIndex(TColor color) const { return Context.Colors->IndexOf(static_cast<int32_t>(color)); }
    // Lets the document supply extra RTF for the given place; code that the call leaves untouched
    // is returned empty, so nothing is added to the output.
    QByteArray SaveExtra(TRDRTFSaveArea area, void* obj, int index1, int index2, bool inStyleSheet)
    {
        QByteArray code;
        Data.DoSaveRTFExtra(area, obj, index1, index2, inStyleSheet, code);
        return code;
    }
    void WriteFontTable();
    void WriteColorTable();
    void WriteStyleSheet();
    void WriteListTable();
    void WriteListOverrideTable(const std::vector<int32_t>& listIds);
    void WriteTextStyle(int n, bool styleSheetMode);
    void WriteParaStyle(int n, bool styleSheetMode, const TCustomRDItemInfo* markerItem);
    void WriteTabs(const TCustomRDParaInfo& para, int start);
    void WriteCheckpoint(const TRDCPInfo& checkpoint);
    void WriteItem(int i, int startOffs, int endOffs, bool edgeFirst, bool edgeLast);
    void WriteMarker(const TRDMarkerItemInfo& marker);
    // Inside a table cell the paragraph is said to be in the table again
    // after "\plain": some readers take "\plain" as the end of it.
    QByteArray Plain() const { return Context.Level >= 1 ? "\\plain\\intbl" : "\\plain"; }
    // Sheet measures are in pixels and RTF wants twips. At 15 twips per pixel an indent of 24
    // becomes 360.
    int Twips(int pixels) const { return RoundHalfEven(pixels * Context.TwipsPerPixel); }

    TCustomRDData& Data;
    TRDStream& Stream;
    TRDRTFExportContext& Context;
    TRDStyle* Sheet;
    TRDCodePage CodePage;
    TRDRTFOptions Options;
    bool FEndedByItem = false;
    // The range's first item; whether the paragraph being written follows
    // a table (whose last row ended the one before) and has no content yet.
    int FFirstItem = 0;
    bool FParaAfterTable = false;
    bool FParaEmpty = true;
    int LastParaStyle = -1;
    int LastTextStyle = -1;
    int LastListNo = -1;
    int LastListLevel = -1;
    bool PrevParaHasMarker = false;
    int CheckpointCounter = 0;
};

// Fills the font table and the map from text style to font number, one map entry per text style in
// sheet order. Styles in Arial, Arial and Courier give fonts 0 and 1 and the map 0, 0, 1. Without
// a style sheet both stay empty.
void TRtfwWriter::MakeFontTable()
{
    Context.Fonts->Clear();
    Context.FontMap->Clear();
    if (!Sheet)
        return;
    const TFontInfos& texts = Sheet->TextStyles();
    for (int n = 0; n < texts.Count(); ++n) {
        const TFontInfo* style = texts.TextStyleAt(n);
        Context.FontMap->Add(Context.Fonts->AddUnique(style->FontName, style->Charset));
    }
    const TRDListInfos& lists = Sheet->ListStyles();
    for (int n = 0; n < lists.Count(); ++n)
        for (const TRDListLevel& level : lists.GetItem(n)->Levels)
            if (level.UsesMarkerFont()) {
                // Marker fonts go into the table but not into the map, which is indexed by text
                // style: an extra entry there would belong to no style.
                const TRDMarkerFont& font = LevelFont(level);
                Context.Fonts->AddUnique(font.Name, font.Charset);
            }
}

void TRtfwWriter::WriteHeader(TColor)
{
    // The charset of the first text style sets the default language for the whole document, since
    // style 0 is also the one used in place of a missing style.
    const uint8_t charset0 = Sheet && Sheet->TextStyles().Count() > 0 ? Sheet->TextStyles().TextStyleAt(0)->Charset
                                                                       : DEFAULT_CHARSET;
    const int language = LanguageOfCharset(charset0);
    Write("{\\rtf1\\ansi\\ansicpg" + RtfwNum(RtfwHeaderCodePage(CodePage)) + "\\uc1\\deff0\\deflang" + RtfwNum(language)
          + "\\deflangfe" + RtfwNum(language));
    const TRDBiDiMode bidi = Data.GetBiDiMode();
    if (bidi == TRDBiDiMode::rdbdLeftToRight)
        Write("\\ltrdoc");
    else if (bidi == TRDBiDiMode::rdbdRightToLeft)
        Write("\\rtldoc");
    if (FindFirstEndnote(&Data))
        Write("\\fet2{\\*\\aftnsep\\pard\\plain\\chftnsep }{\\*\\aftnsepc\\pard\\plain\\chftnsepc}");
    if (FindFirstFootnote(&Data))
        Write("\\fet2{\\*\\ftnsep\\pard\\plain\\chftnsep }{\\*\\ftnsepc\\pard\\plain\\chftnsepc}");
    // When the document has no parameters of its own, A4 is written: 11906 by 16838 twips is 210
    // by 297 mm, with margins of 1800 twips (1.25 inch) at the sides and 1440 (1 inch) at top and
    // bottom.
    if (Options & rdrtfSaveDocParameters) {
        if (const TRDDocParameters* parameters = Data.GetDocParameters(false))
            parameters->SaveRTFToStream(Stream);
        else
            WriteLine("\\paperw11906\\paperh16838\\margl1800\\margr1800\\margt1440\\margb1440");
    }
    // Font and colour tables come ahead of the style sheet and the list table because both of
    // these refer to them by number.
    WriteFontTable();
    WriteColorTable();
    if (Options & rdrtfSaveStyleSheet)
        WriteStyleSheet();
    WriteListTable();
    // The copy has to be taken after WriteListTable, which replaces the override counts by the
    // first \ls number of each list. Taken earlier, it would hold counts.
    Context.FirstListOverrides->Assign(*Context.ListOverrides);
    WriteLine(SaveExtra(TRDRTFSaveArea::rd_rtfs_Doc, nullptr, -1, -1, false));
}

// The position in the table is the number in \f, the same number that FontMap holds, so the order
// of the entries must not change once the map is made. The default charset is left unstated.
void TRtfwWriter::WriteFontTable()
{
    QByteArray s = "{\\fonttbl";
    for (int i = 0; i < Context.Fonts->Count(); ++i) {
        const TRDRTFFontTableItem* font = Context.Fonts->GetItem(i);
        s += "{\\f" + RtfwNum(i) + "\\fnil";
        if (font->Charset != DEFAULT_CHARSET)
            s += "\\fcharset" + RtfwNum(font->Charset);
        s += ' ' + RtfwEscapedName(font->FontName, CodePage) + ";}";
    }
    Write(s + '}');
}

void TRtfwWriter::WriteColorTable()
{
    QByteArray s = "{\\colortbl;";
    // Entry 0 is the empty one before the first semicolon, the reader's automatic colour;
    // MakeRTFTables puts clWindowText there, so the loop starts at 1 and the indexes agree.
    for (int i = 1; i < Context.Colors->Count(); ++i) {
        // System colours are resolved to plain values first. The low byte is red: 0xFF0000 gives
        // red 0, green 0, blue 255.
        const TColor rgb = ColorToRGB(static_cast<TColor>(Context.Colors->GetItem(i)));
        s += "\\red" + RtfwNum(rgb & 0xFF) + "\\green" + RtfwNum((rgb >> 8) & 0xFF) + "\\blue"
             + RtfwNum((rgb >> 16) & 0xFF) + ';';
    }
    Write(s + '}');
}

// Writes the styles marked Standard, skipping the others without renumbering: a style keeps its
// sheet index, which WriteItem then uses in the text.
void TRtfwWriter::WriteStyleSheet()
{
    Write("{\\stylesheet");
    const TParaInfos& paras = Sheet->ParaStyles();
    for (int n = 0; n < paras.Count(); ++n) {
        if (!paras.ParaStyleAt(n)->Standard)
            continue;
        Write("{\\s" + RtfwNum(n));
        WriteParaStyle(n, true, nullptr);
        Write(RtfwStyleName(paras.ParaStyleAt(n)->StyleName, CodePage) + ";}");
    }
    const TFontInfos& texts = Sheet->TextStyles();
    for (int n = 0; n < texts.Count(); ++n) {
        if (!texts.TextStyleAt(n)->Standard)
            continue;
        // Paragraph and character styles share one number range, so character styles are shifted
        // by the count of paragraph styles. With 3 paragraph styles, text style 2 becomes \cs5;
        // WriteItem must use the same sum.
        Write("{\\*\\cs" + RtfwNum(n + paras.Count()));
        WriteTextStyle(n, true);
        Write(RtfwStyleName(texts.TextStyleAt(n)->StyleName, CodePage) + ";}");
    }
    Write("}");
}

// Writes the list definitions and then the override table, which needs the list ids drawn here.
// Without lists just a line end is written, and the override counts stay as they are.
void TRtfwWriter::WriteListTable()
{
    const int listCount = Sheet ? Sheet->ListStyles().Count() : 0;
    if (listCount == 0) {
        WriteLine(QByteArray());
        return;
    }
    Write("{\\*\\listtable");
    std::vector<int32_t> templateIds;
    std::vector<int32_t> listIds;
    // Draws a random number from 0 to 2147483646 and repeats while it is in the list to avoid.
    // Template ids are checked against the list ids and list ids against the template ids, which
    // keeps the two kinds apart.
    auto drawId = [](const std::vector<int32_t>& avoid) {
        for (;;) {
            const auto id = static_cast<int32_t>(QRandomGenerator::global()->bounded(2147483647));
            if (std::find(avoid.begin(), avoid.end(), id) == avoid.end())
                return id;
        }
    };
    const bool duplicateUnicode = Options & rdrtfDuplicateUnicode;
    for (int n = 0; n < listCount; ++n) {
        const TRDListInfo* list = Sheet->ListStyles().GetItem(n);
        const int32_t templateId = drawId(listIds);
        templateIds.push_back(templateId);
        Write("{\\list\\listtemplateid" + RtfwNum(templateId));
        const int levels = static_cast<int>(list->Levels.size());
        if (levels == 1)
            Write("\\listsimple1");
        WriteLine(QByteArray());
        // A list is written either as a simple one with one level or with the full nine that RTF
        // expects. Missing levels repeat the last one: with three levels, positions 3 to 8 are
        // copies of level 2. A list without levels writes none, so the index levels - 1 is not
        // used.
        const int written = levels <= 1 ? levels : 9;
        for (int l = 0; l < written; ++l) {
            const TRDListLevel& level = list->Levels[static_cast<size_t>(std::min(l, levels - 1))];
            const int nfc = RtfwLevelNumberFormat(level.ListType);
            // The first-line indent is relative to the left indent. With a marker at 0 and text at
            // 24 pixels, 15 twips each, this gives \li360 and \fi-360. The tab after the marker
            // stands at the left indent plus the first-line indent.
            QByteArray s = "{\\listlevel\\levelnfc" + RtfwNum(nfc) + "\\leveljc"
                           + RtfwNum(RtfwLevelJustification(level.MarkerAlignment)) + "\\li"
                           + RtfwNum(Twips(level.LeftIndent)) + "\\fi"
                           + RtfwNum(Twips(level.MarkerIndent - level.LeftIndent)) + "\\jclisttab\\tx"
                           + RtfwNum(Twips(level.LeftIndent + level.FirstIndent));
            if (nfc != 23)
                s += "\\levelstartat" + RtfwNum(level.StartFrom);
            if (level.Options & rdloLegalStyleNumbering)
                s += "\\levellegal1";
            if (!(level.Options & rdloLevelReset))
                s += "\\levelnorestart1";
            QByteArray text;
            QByteArray numbers;
            RtfwLevelText(level, CodePage, duplicateUnicode, text, numbers);
            s += "{\\leveltext" + text + ";}{\\levelnumbers" + numbers + ";}";
            if (level.UsesMarkerFont())
                s += SaveRTFMarkerFont(LevelFont(level), *Context.Colors, Sheet, *Context.Fonts);
            WriteLine(s + '}');
        }
        const int32_t listId = drawId(templateIds);
        listIds.push_back(listId);
        WriteLine("\\listid" + RtfwNum(listId) + '}');
    }
    WriteLine("}");
    WriteListOverrideTable(listIds);
}

// Each list gets one plain override, and a further one for each marker that restarts its
// numbering. The \ls numbers run on through the whole table, so a restart shifts the numbers of
// the lists after it.
void TRtfwWriter::WriteListOverrideTable(const std::vector<int32_t>& listIds)
{
    WriteLine("{\\*\\listoverridetable");
    TRDMarkerList* markers = Data.GetMarkerList(false);
    TRDIntegerList& counts = *Context.ListOverrides;
    int n = 1;
    for (int i = 0; i < static_cast<int>(listIds.size()); ++i) {
        WriteLine("{\\listoverride\\listid" + RtfwNum(listIds[static_cast<size_t>(i)]) + "\\listoverridecount0\\ls"
                  + RtfwNum(n) + '}');
        ++n;
        // A count of 1 is the plain override alone, so the markers need not be searched.
        if (!markers || i >= counts.Count() || counts[i] <= 1)
            continue;
        for (int m = 0; m < markers->Count(); ++m) {
            const TRDMarkerListEntry* marker = (*markers)[m];
            if (marker->ListNo != i || marker->Level < 0 || !marker->Reset)
                continue;
            const TRDListLevel* level = marker->GetLevelInfo(Sheet);
            if (!level || !level->HasNumbering() || level->ListType == TRDListType::rdlstImageListCounter)
                continue;
            // An override names the levels from the top down to the one it changes, so the levels
            // above stay empty. A marker on level 2 starting from 5 gives a count of 3: two empty
            // levels, then \levelstartat5.
            QByteArray s = "{\\listoverride\\listid" + RtfwNum(listIds[static_cast<size_t>(i)])
                           + "\\listoverridecount" + RtfwNum(marker->Level + 1);
            for (int l = 0; l < marker->Level; ++l)
                s += "{\\lfolevel}";
            s += "{\\lfolevel\\listoverridestartat\\levelstartat" + RtfwNum(marker->StartFrom) + "}\\ls"
                 + RtfwNum(n) + '}';
            WriteLine(s);
            ++n;
        }
    }
    WriteLine("}");
    // The counts become the first \ls number of each list.
    int next = 1;
    // Runs after the loop above, which still reads the counts. Counts 1, 3, 1 become 1, 2, 5. The
    // results match the \ls numbers written only while each count equals one plus the restart
    // overrides written for that list, so the two sides must be changed together.
    for (int i = 0; i < counts.Count(); ++i) {
        const int count = counts[i];
        counts.SetItem(i, next);
        next += count;
    }
}

// The style number is remembered as it was asked for, before an invalid one falls back to style 0,
// so that WriteItem's comparison with the same number still matches. Style sheet entries are not
// remembered because they set nothing in the text. The final space ends the last control word.
void TRtfwWriter::WriteTextStyle(int n, bool styleSheetMode)
{
    if (!styleSheetMode)
        LastTextStyle = n;
    const TFontInfos& texts = Sheet->TextStyles();
    if (n >= texts.Count() || n < 0)
        n = 0;
    if (texts.Count() > 0)
        SaveRTFToStream(*texts.TextStyleAt(n), Stream, n, Context.TwipsPerPixel, *Context.FontMap, *Context.Colors,
                        texts.TextStyleAt(0));
    Write(SaveExtra(TRDRTFSaveArea::rd_rtfs_TextStyle, nullptr, n, -1, styleSheetMode) + ' ');
}

// Writes the tab stops that lie beyond start, in pixels. Alignment and leader come before \tx
// because they apply to the stop that follows them. Leader characters without a keyword of their
// own become dots; 183 is the middle dot.
void TRtfwWriter::WriteTabs(const TCustomRDParaInfo& para, int start)
{
    QByteArray s;
    for (int t = 0; t < para.Tabs.Count(); ++t) {
        const TRDTabInfo* tab = para.Tabs.GetItem(t);
        if (tab->Position() <= start)
            continue;
        if (tab->Align == TRDTabAlign::rdtaRight)
            s += "\\tqr";
        else if (tab->Align == TRDTabAlign::rdtaCenter)
            s += "\\tqc";
        if (!tab->Leader.isEmpty()) {
            switch (tab->Leader.at(0).unicode()) {
            case u'-': s += "\\tlhyph"; break;
            case u'=': s += "\\tleq"; break;
            case u'_': s += "\\tlul"; break;
            case 183: s += "\\tlmdot"; break;
            default: s += "\\tldot"; break;
            }
        }
        s += "\\tx" + RtfwNum(Twips(tab->Position()));
    }
    Write(s);
}

// Writes the properties of paragraph style n, or of style 0 when n is outside the sheet. If
// markerItem is a marker whose list level is found, the level's indents replace those of the
// style.
void TRtfwWriter::WriteParaStyle(int n, bool styleSheetMode, const TCustomRDItemInfo* markerItem)
{
    if (!styleSheetMode)
        LastParaStyle = n;
    const TParaInfos& paras = Sheet->ParaStyles();
    const TParaInfo* para = paras.ParaStyleAt(n >= 0 && n < paras.Count() ? n : 0);
    static const char* const letters[] = {"l", "r", "c", "j"};
    QByteArray s;
    // With \slmult1 a value of 240 is single spacing, so 150 percent gives 360. Spacing of 100
    // percent or less, or of another type, is left to the reader's default.
    if (para->LineSpacingType == TRDLineSpacingType::rdlsPercent && para->LineSpacing > 100)
        s += "\\sl" + RtfwNum(para->LineSpacing * 240 / 100) + "\\slmult1";
    if (para->Options & rdpaoKeepLinesTogether)
        s += "\\keep";
    if (para->Options & rdpaoKeepWithNext)
        s += "\\keepn";
    const auto* marker = dynamic_cast<const TRDMarkerItemInfo*>(markerItem);
    const TRDListLevel* level = marker ? marker->GetLevelInfo(Sheet) : nullptr;
    int tabStart = 0;
    if (level) {
        s += "\\li" + RtfwNum(Twips(level->LeftIndent)) + "\\fi" + RtfwNum(Twips(level->MarkerIndent - level->LeftIndent))
             + "\\jclisttab\\tx" + RtfwNum(Twips(level->LeftIndent + level->FirstIndent));
        // The stop after the marker has just been written as the list tab; the style's own tabs at
        // or before it are left out by WriteTabs.
        tabStart = level->LeftIndent + level->FirstIndent;
    } else {
        s += "\\fi" + RtfwNum(Twips(para->FirstIndent)) + "\\li" + RtfwNum(Twips(para->LeftIndent));
    }
    Write(s);
    WriteTabs(*para, tabStart);
    s = "\\q" + QByteArray(letters[static_cast<int>(para->Alignment) & 3]) + "\\ri" + RtfwNum(Twips(para->RightIndent))
        + "\\sb" + RtfwNum(Twips(para->SpaceBefore)) + "\\sa" + RtfwNum(Twips(para->SpaceAfter));
    if (para->BiDiMode == TRDBiDiMode::rdbdLeftToRight)
        s += "\\ltrpar";
    else if (para->BiDiMode == TRDBiDiMode::rdbdRightToLeft)
        s += "\\rtlpar";
    if (para->Background.Color != clNone)
        s += "\\cbpat" + RtfwNum(ColorIndex(para->Background.Color));
    const TRDBorder& border = para->Border;
    if (border.Style != TRDBorderStyle::rdbNone && border.Color != clNone) {
        s += "\\brdrbtw";
        // Gives the line kind, colour and width of one side. For the right and bottom sides the
        // two uneven kinds change places, so that the frame is mirrored rather than repeated.
        // Their width is doubled: 2 pixels at 15 twips give \brdrw60.
        auto kind = [&](bool rightOrBottom) {
            int width = border.Width;
            QByteArray k;
            TRDBorderStyle style = border.Style;
            if (rightOrBottom && style == TRDBorderStyle::rdbThickInside)
                style = TRDBorderStyle::rdbThickOutside;
            else if (rightOrBottom && style == TRDBorderStyle::rdbThickOutside)
                style = TRDBorderStyle::rdbThickInside;
            switch (style) {
            case TRDBorderStyle::rdbDouble: k = "\\brdrdb"; break;
            case TRDBorderStyle::rdbTriple: k = "\\brdrtriple"; break;
            case TRDBorderStyle::rdbThickInside: k = "\\brdrthtnmg"; width *= 2; break;
            case TRDBorderStyle::rdbThickOutside: k = "\\brdrtnthmg"; width *= 2; break;
            default: k = "\\brdrs"; break;
            }
            return k + "\\brdrcf" + RtfwNum(ColorIndex(border.Color)) + "\\brdrw" + RtfwNum(Twips(width));
        };
        const TRDBooleanRect& visible = border.VisibleBorders;
        const TRDRect& offsets = border.BorderOffsets;
        if (visible.Left)
            s += "\\brdrl\\brsp" + RtfwNum(Twips(offsets.Left)) + kind(false);
        if (visible.Top)
            s += "\\brdrt\\brsp" + RtfwNum(Twips(offsets.Top)) + kind(false);
        if (visible.Right)
            s += "\\brdrr\\brsp" + RtfwNum(Twips(offsets.Right)) + kind(true);
        if (visible.Bottom)
            s += "\\brdrb\\brsp" + RtfwNum(Twips(offsets.Bottom)) + kind(true);
    }
    // Table nesting describes a place in the text and not a style, so the style sheet leaves it
    // out. At level 1 the paragraph is also marked with \intbl; deeper levels are told by \itap
    // alone.
    if (!styleSheetMode) {
        s += "\\itap" + RtfwNum(Context.Level);
        if (Context.Level == 1)
            s += "\\intbl";
    }
    Write(s + SaveExtra(TRDRTFSaveArea::rd_rtfs_ParaStyle, nullptr, n, -1, styleSheetMode) + ' ');
}

// Start and end stand together because a checkpoint is a point and not a range. The counter also
// advances for named checkpoints, so an unnamed one that comes second is called
// RichDocCheckpoint1.
void TRtfwWriter::WriteCheckpoint(const TRDCPInfo& checkpoint)
{
    const QByteArray name = checkpoint.Name.isEmpty()
                                ? "RichDocCheckpoint" + RtfwNum(CheckpointCounter)
                                : RtfBookmarkName(QStringToAnsi(CP_ACP, checkpoint.Name));
    Write("{\\*\\bkmkstart " + name + "}{\\*\\bkmkend " + name + '}');
    ++CheckpointCounter;
}

void TRtfwWriter::WriteMarker(const TRDMarkerItemInfo& marker)
{
    Write(marker.SaveRTF(&Data, *Context.Colors, *Context.Fonts, *Context.FirstListOverrides, *Context.ListOverrides));
}

// Writes one item in a fixed order: the paragraph start if the item begins one, its checkpoint,
// the opening of a link field, the content, the closing of the field. The offsets cut text items
// only; other items are written whole.
void TRtfwWriter::WriteItem(int i, int startOffs, int endOffs, bool edgeFirst, bool edgeLast)
{
    TCustomRDItemInfo* item = Data.ItemAt(i);
    const bool isText = item->StyleNo >= 0;
    // A text item at the range's edge of which nothing is in the range is skipped.
    if (isText && Data.ItemLengthOf(i) > 0
        && ((edgeFirst && startOffs >= Data.EndOffsetOf(i)) || (edgeLast && Data.StartOffsetOf(i) >= endOffs)))
        return;
    if (!item->ContinuesPara()) {
        FParaAfterTable = (Data.State & rdstRTFRangeStart) && i != FFirstItem;
        FParaEmpty = true;
        WriteLine(QByteArray());
        const bool fullLine = item->GetBoolValue(0);
        // An item starting a new line does so in one of three ways: \page alone for a full-line
        // item after a page break, \line for a break inside the paragraph, or else \par to end the
        // paragraph before. No \par is written at the start of a range or after a table, where no
        // paragraph is open; it would add an empty one.
        if (fullLine && item->BreaksPageBefore()) {
            Write("\\page ");
        } else if (item->HasLineBreakBefore()) {
            Write("\\line ");
        } else {
            if (!(Data.State & rdstRTFRangeStart))
                Write("\\par ");
            // After a list paragraph the character formatting is reset, so that it does not run on
            // into this one. The remembered text style no longer holds then and is forgotten.
            if (PrevParaHasMarker) {
                Write(Plain());
                LastTextStyle = -1;
            }
            if (item->BreaksPageBefore())
                Write("\\page ");
        }
        // A \line stays in the same paragraph, so paragraph properties are not written for it.
        if (!item->HasLineBreakBefore() || (fullLine && item->BreaksPageBefore())) {
            const auto* marker = item->StyleNo == MarkerStyleNo ? dynamic_cast<const TRDMarkerItemInfo*>(item) : nullptr;
            const int listNo = marker ? marker->ListNo : -1;
            const int listLevel = marker ? marker->Level : -1;
            PrevParaHasMarker = marker != nullptr;
            // RTF carries paragraph properties over \par, so they are repeated only when the
            // style, the list or the list level differs from the paragraph before. Two plain
            // paragraphs of the same style are separated by \par alone.
            if (item->ParaNo != LastParaStyle || listNo != LastListNo || listLevel != LastListLevel) {
                Write("\\pard");
                // The \s number is written just for styles that WriteStyleSheet has listed; a
                // number for another style would point to nothing.
                if ((Options & rdrtfSaveStyleSheet) && item->ParaNo >= 0 && item->ParaNo < Sheet->ParaStyles().Count()
                    && Sheet->ParaStyles().ParaStyleAt(item->ParaNo)->Standard)
                    Write("\\s" + RtfwNum(item->ParaNo));
                WriteParaStyle(item->ParaNo, false, item);
                LastListNo = listNo;
                LastListLevel = listLevel;
            }
        }
    }
    // Cleared once the paragraph start above has read it. If the flag is set again after the
    // item's own export below, the item has ended its paragraph by itself.
    Data.State &= ~rdstRTFRangeStart;
    if (!isText || Data.ItemLengthOf(i) > 0)
        FParaEmpty = false;
    if (TRDCPInfo* checkpoint = item->Checkpoint.get())
        WriteCheckpoint(*checkpoint);
    const int associated = isText ? Data.EffectiveStyleOfItem(i) : item->GetAssociatedTextStyleNo();
    // False for a style index outside the sheet and for styles holding HTML code alone: their text
    // is left out of RTF. A style with both code options is still written.
    const bool writesText = associated >= 0 && Sheet && associated < Sheet->TextStyles().Count()
                            && ((Sheet->TextStyles().TextStyleAt(associated)->Options & rdteoRTFCode)
                                || !(Sheet->TextStyles().TextStyleAt(associated)->Options & rdteoHTMLCode));
    // The \plain clears the previous style, so that the new one need state only what differs from
    // the default. Nothing is written when the style is already in force.
    const auto writeTextStyle = [&] {
        if (associated == LastTextStyle)
            return;
        Write(Plain() + ' ');
        if ((Options & rdrtfSaveStyleSheet) && Sheet->TextStyles().TextStyleAt(associated)->Standard)
            Write("\\cs" + RtfwNum(associated + Sheet->ParaStyles().Count()));
        WriteTextStyle(associated, false);
    };
    bool fieldOpen = false;
    if (item->GetBoolValueEx(5, Sheet)) {
        QString target;
        QString extras;
        // The number the viewer reports for the same link: the first number is the root document's.
        Data.DoWriteHyperlink(item->JumpIndex + Data.GetAbsoluteRootData()->FirstJumpNo, &Data, i,
                              TRDSaveFormat::rdsfRTF, target, extras);
        // Without a target from the application, the one the link was read
        // with (its tag).
        if (target.isEmpty() && item->Tag.Str.has_value())
            target = QString::fromUtf8(*item->Tag.Str);
        QByteArray targetBytes;
        QByteArray switches = QStringToAnsi(CP_ACP, extras);
        if (target.startsWith(QLatin1Char('#'))) {
            targetBytes = RtfBookmarkName(QStringToAnsi(CP_ACP, target.mid(1)));
            // The switch \l marks a target inside the document and must precede the quotes. If the
            // extras have no NUL, one is added behind \l, so that they follow the target; the
            // explicit length 3 keeps that NUL, at which a plain C string would end.
            switches.prepend(switches.contains('\0') ? QByteArray("\\l ") : QByteArray("\\l\0", 3));
        } else {
            // A quote would end the quoted target: the field code escapes it.
            // A backslash in the field code is written twice.
            const QString doubled = QString(target).replace(u'\\', QStringLiteral("\\\\"));
            // The doubled backslashes are doubled again by the RTF escaping: one in the target
            // ends up as four in the file, two after the RTF reader and one after the field code.
            targetBytes = RtfEscapeCodePageText(QStringToAnsi(CP_ACP, doubled), CP_ACP, false,
                                                Options & rdrtfDuplicateUnicode);
            targetBytes.replace('"', "\\\\\"");
        }
        // With neither target nor switches no field is opened, and the item is written as ordinary
        // content.
        if (!targetBytes.isEmpty() || !switches.isEmpty()) {
            QByteArray before;
            QByteArray after;
            RtfwSplitSwitches(switches, before, after);
            // The link text's style stands before the field, whose result
            // group keeps it: some readers take a "\plain" inside the result
            // for the end of the link. The instruction and the result each
            // in a group of their own: some readers find a field's parts
            // only so.
            if (writesText)
                writeTextStyle();
            Write("{\\field{\\*\\fldinst{ HYPERLINK " + RtfEscapeText(before, false, false) + '"' + targetBytes + '"'
                  + RtfEscapeText(after, false, false) + "}}{\\fldrslt{");
            // The style in force inside the result group is not known for an item without text, so
            // the next text states its own.
            if (!writesText)
                LastTextStyle = -1;
            fieldOpen = true;
        }
    }
    QByteArray replacement;
    if (associated >= 0) {
        if (writesText) {
            writeTextStyle();
            const bool unicode = item->ItemOptions & rdioUnicode;
            QByteArray text;
            // The offsets are positions between characters, so the count is their difference;
            // offsets 3 and 7 take four characters.
            if (isText)
                text = CharCopy(Data.TextOfItem(i), startOffs, endOffs - startOffs, item->ItemOptions);
            const bool rtfCode = Sheet->TextStyles().TextStyleAt(associated)->Options & rdteoRTFCode;
            // The application is asked first. If it supplies a replacement, that is written
            // unescaped in place of the item, for text and other items alike; its content has to
            // be valid RTF.
            if (Data.DoSaveItemToFile(Context.Path, &Data, i, TRDSaveFormat::rdsfRTF, unicode, replacement))
                Write(replacement);
            else if (!isText)
                Write(item->SaveRTF(&Data, i, Context));
            else if (unicode)
                RtfWriteUnicodeText(Stream, text, Data.CodePageOfStyle(associated), rtfCode,
                                    Options & rdrtfDuplicateUnicode);
            else
                Write(rtfCode ? RtfEscapeText(text, true, false)
                              : RtfEscapeCodePageText(text, Data.CodePageOfStyle(associated), true,
                                                      Options & rdrtfDuplicateUnicode));
        }
    } else {
        // In a right-to-left paragraph the item is written under \ltrpar and the direction is
        // restored behind it. LastParaStyle is the style of the current paragraph here; it may be
        // reset further down, so it is read first.
        const TRDBiDiMode paraBiDi =
            LastParaStyle >= 0 ? Data.BiDiModeOfPara(LastParaStyle) : TRDBiDiMode::rdbdUnspecified;
        const bool rtl = paraBiDi == TRDBiDiMode::rdbdRightToLeft;
        if (rtl)
            Write("\\ltrpar");
        if (Data.DoSaveItemToFile(Context.Path, &Data, i, TRDSaveFormat::rdsfRTF, false, replacement))
            Write(replacement);
        else if (item->StyleNo == MarkerStyleNo && dynamic_cast<const TRDMarkerItemInfo*>(item))
            WriteMarker(*static_cast<const TRDMarkerItemInfo*>(item));
        else
            Write(item->SaveRTF(&Data, i, Context));
        if (rtl)
            Write("\\rtlpar");
        // The item's own RTF may leave other character formatting behind, so the next text item
        // states its style in full.
        LastTextStyle = -1;
        // A table ends with its rows' paragraph properties: the paragraph
        // after it states its own again.
        if (Data.State & rdstRTFRangeStart)
            LastParaStyle = -1;
    }
    if (fieldOpen) {
        // Closes the inner result group, \fldrslt and the field. Formatting set inside ends with
        // the groups, hence the style is forgotten.
        Write("}}}");
        LastTextStyle = -1;
    }
}

// Writes the items of the range in order. It sets rdstRTFRangeStart first, so that the first item
// does not end a paragraph that was never begun. The range must be valid, which SaveRtfToStream
// checks.
void TRtfwWriter::WriteItems(const TRDSaveRange& range, bool selectionOnly, bool topLevel)
{
    const int first = range.StartItemNo;
    const int last = range.EndItemNo;
    FFirstItem = first;
    Data.State |= rdstRTFRangeStart;
    if (topLevel && selectionOnly) {
        // A selection starting inside a list paragraph writes its marker first.
        const int paraStart = Data.FirstItemOfPara(first);
        if (paraStart != first && Data.ItemAt(paraStart)->StyleNo == MarkerStyleNo)
            if (const auto* marker = dynamic_cast<const TRDMarkerItemInfo*>(Data.ItemAt(paraStart))) {
                WriteMarker(*marker);
                Data.State &= ~rdstRTFRangeStart;
            }
    }
    // When the range lies within one text item, the skipping of untouched edge items is switched
    // off, so an empty range there still writes the item's styles.
    const bool single = first == last && Data.ItemAt(first)->StyleNo >= 0;
    for (int i = first; i <= last; ++i) {
        // Only the first and last items take the range's offsets; those between are written from
        // end to end.
        const int startOffs = i == first ? range.StartOffs : Data.StartOffsetOf(i);
        const int endOffs = i == last ? range.EndOffs : Data.EndOffsetOf(i);
        WriteItem(i, startOffs, endOffs, !single && i == first, !single && i == last);
    }
    // A checkpoint behind the last item belongs to no item, so it is written here, and just when
    // the range reaches the end of the document.
    if (Data.PendingCP && last == Data.ItemCount() - 1)
        WriteCheckpoint(*Data.PendingCP);
    // The flag must be read before it is cleared on the next line. It is cleared because it lives
    // in the document and would otherwise carry over into later work on it.
    FEndedByItem = Data.State & rdstRTFRangeStart;
    Data.State &= ~rdstRTFRangeStart;
    // A cell that ends with one empty paragraph after a table: the table's
    // last row ended the paragraph before it, and the cell's mark alone
    // would end none. Its mark in a group of its own ends it and no other.
    if (!topLevel && Context.Level >= 1 && !FEndedByItem && FParaAfterTable && FParaEmpty)
        Write("{\\par}");
}

}  // namespace

// An inch has 1440 twips: 96 pixels per inch give 15 per pixel, and an override of 120 gives 12.
double TwipsPerScreenPixel()
{
    return 1440.0 / (PixelsPerInchOverride > 0 ? PixelsPerInchOverride : 96);
}

namespace {

// Documents whose tables are being made inside one another on this thread.
thread_local int RtfwTablesDepth = 0;

// Counts the table-making calls running inside one another and throws when the limit is passed,
// before the stack runs out on deep or circular nesting. The check comes before the increment: a
// constructor that throws gets no destructor call, so the count stays balanced. Copying is
// forbidden since a copy would count down twice.
struct TRtfwTablesDepthGuard {
    TRtfwTablesDepthGuard()
    {
        if (RtfwTablesDepth > RDFMaxNestingDepth)
            throw ERichDocError("Documents are nested too deeply to be written");
        ++RtfwTablesDepth;
    }
    ~TRtfwTablesDepthGuard() { --RtfwTablesDepth; }
    TRtfwTablesDepthGuard(const TRtfwTablesDepthGuard&) = delete;
    TRtfwTablesDepthGuard& operator=(const TRtfwTablesDepthGuard&) = delete;
};

}  // namespace

// Collects the colours and the number of overrides per list. With rebuild the tables are emptied
// and filled from the sheet first; without it, a nested document adds to the tables of the outer
// one. The items follow in either case. A null listOverrides collects colours alone.
void MakeRTFTables(TCustomRDData& data, TRDColorList& colors, TRDIntegerList* listOverrides, bool rebuild)
{
    const TRtfwTablesDepthGuard depth;
    if (rebuild) {
        colors.Clear();
        if (listOverrides)
            listOverrides->Clear();
        static const TColor fixed[] = {clWindowText, 0x000000, 0xFF0000, 0xFFFF00, 0x00FF00, 0xFF00FF, 0x0000FF,
                                       0x00FFFF,     0xFFFFFF, 0x800000, 0x808000, 0x008000, 0x800080, 0x000080,
                                       0x008080,     0x808080, 0xC0C0C0};
        // Plain Add keeps these entries at fixed places: the automatic colour at 0, black at 1,
        // blue (0xFF0000 in this byte order) at 2, up to light grey at 16. Later colours are added
        // behind them, and only if new.
        for (const TColor color : fixed)
            colors.Add(static_cast<int32_t>(color));
        // The colours of the whole sheet are taken, whether a style is used in the text or not,
        // because the style sheet and list table may write them as well.
        if (const TRDStyle* sheet = data.GetRDStyle()) {
            const TFontInfos& texts = sheet->TextStyles();
            for (int n = 0; n < texts.Count(); ++n) {
                const TFontInfo* s = texts.TextStyleAt(n);
                for (const TColor c : {s->Color, s->BackColor, s->HoverColor, s->HoverBackColor, s->UnderlineColor,
                                       s->HoverUnderlineColor})
                    colors.AddUnique(c);
            }
            const TParaInfos& paras = sheet->ParaStyles();
            for (int n = 0; n < paras.Count(); ++n) {
                const TParaInfo* p = paras.ParaStyleAt(n);
                if (p->Border.Style != TRDBorderStyle::rdbNone)
                    colors.AddUnique(p->Border.Color);
                colors.AddUnique(p->Background.Color);
            }
            const TRDListInfos& lists = sheet->ListStyles();
            for (int n = 0; n < lists.Count(); ++n) {
                // Each list starts with 1 for its plain override; the markers met below are given
                // the same list to count in.
                if (listOverrides)
                    listOverrides->Add(1);
                for (const TRDListLevel& level : lists.GetItem(n)->Levels)
                    if (level.UsesMarkerFont())
                        colors.AddUnique(LevelFont(level).Color);
            }
        }
    }
    for (int i = 0; i < data.ItemCount(); ++i) {
        const TCustomRDItemInfo* item = data.ItemAt(i);
        // Text items need nothing here, as their colours came with the sheet.
        if (item->StyleNo >= 0)
            continue;
        if (item->StyleNo == MarkerStyleNo) {
            if (const auto* marker = dynamic_cast<const TRDMarkerItemInfo*>(item); marker && listOverrides)
                marker->FillRTFTables(*listOverrides, &data);
            continue;
        }
        item->FillRTFTables(colors, listOverrides, &data);
    }
}

namespace {

// An editor numbers its hypertext only while its jumps are on, and then
// each nested document from 0: while the export of a document of an editor
// runs, the editor's jump list is built, so that every link has the number
// the read-only editor and the viewer give it (nested cells included).
class TRtfwEditorJumps {
public:
    explicit TRtfwEditorJumps(TCustomRDData& data) : FRoot(data.GetAbsoluteRootData())
    {
        // If the root document does not begin a jump list for the export, the pointer is dropped
        // and the destructor ends nothing: a begin that failed must have no end.
        if (!FRoot->BeginExportJumps())
            FRoot = nullptr;
    }
    ~TRtfwEditorJumps()
    {
        if (FRoot)
            FRoot->EndExportJumps();
    }
    TRtfwEditorJumps(const TRtfwEditorJumps&) = delete;
    TRtfwEditorJumps& operator=(const TRtfwEditorJumps&) = delete;

private:
    TCustomRDData* FRoot;
};

}  // namespace

// Has two modes. At level 0 with complete set it makes its own tables, ignoring any passed in, and
// writes a whole RTF file; otherwise it writes just the items, with the caller's tables if given.
// Returns true also when there was nothing to write, and false after an exception, when part of
// the output may already be in the stream.
bool SaveRtfToStream(TCustomRDData& data, TRDStream& stream, const QString& path, bool complete,
                     double twipsPerPixel, TRDRTFExportContext* tables, TRDBackground* background, TColor color,
                     int level, bool selectionOnly)
{
    // A selection inside a nested document is exported from that document as a complete file of
    // its own. The recursion ends where the chosen document is the current one or there is none.
    if (selectionOnly) {
        TCustomRDData* chosen = data.GetChosenSubData();
        if (chosen && chosen != &data)
            return SaveRtfToStream(*chosen, stream, path, true, twipsPerPixel, tables, background, color, level,
                                   selectionOnly);
    }
    TRDSaveRange range;
    data.GetSaveRange(TCustomRDData::SaveScopeOf(selectionOnly), range);
    // An empty document or a range that does not lie within its items writes nothing, not even a
    // header, and counts as success.
    if (range.NestedItem || range.StartItemNo < 0 || range.EndItemNo < range.StartItemNo
        || range.EndItemNo >= data.ItemCount())
        return true;
    const bool topLevel = level == 0 && complete;
    std::unique_ptr<TRtfwTables> own;
    TRDRTFExportContext ownContext;
    TRDRTFExportContext* context = tables;
    if (topLevel || !context) {
        // The context below holds plain pointers into these tables, so own has to live until the
        // last item is written.
        own = std::make_unique<TRtfwTables>();
        ownContext.Path = path;
        ownContext.Colors = &own->Colors;
        ownContext.Fonts = &own->Fonts;
        ownContext.FontMap = &own->FontMap;
        ownContext.ListOverrides = &own->ListOverrides;
        ownContext.FirstListOverrides = &own->FirstListOverrides;
        ownContext.TwipsPerPixel = twipsPerPixel > 0 ? twipsPerPixel : TwipsPerScreenPixel();
        ownContext.Level = level;
        context = &ownContext;
    }
    try {
        // Declared inside the try block, so the jump list is ended on an exception as well. Nested
        // exports do not begin one again; the top level's covers them.
        std::optional<TRtfwEditorJumps> jumps;
        if (topLevel)
            jumps.emplace(data);
        TRtfwWriter writer(data, stream, *context);
        if (own) {
            // The order is fixed: the tables are made first, the header writes them and turns the
            // override counts into \ls numbers, and the items use the result.
            writer.MakeFontTable();
            MakeRTFTables(data, *context->Colors, context->ListOverrides, true);
            if (color != clWindow)
                context->Colors->AddUnique(color);
        }
        if (topLevel) {
            writer.WriteHeader(color);
            RDFWrite(stream, (data.GetRTFOptions() & rdrtfDuplicateUnicode) ? "\\uc1" : "\\uc0");
        } else if (own) {
            context->FirstListOverrides->Assign(*context->ListOverrides);
        }
        writer.WriteItems(range, selectionOnly, topLevel);
        if (topLevel) {
            // The final paragraph mark is written for a whole document or a selection reaching its
            // very end. A selection stopping earlier gets none, so that it can be inserted into
            // the middle of a paragraph.
            const int last = range.EndItemNo;
            // A table last has ended its paragraph with its last row: a mark
            // after it would read back as an empty paragraph more.
            if ((!selectionOnly || (last == data.ItemCount() - 1 && range.EndOffs >= data.EndOffsetOf(last)))
                && !writer.EndedByItem())
                RDFWrite(stream, "\\par");
            RDFWrite(stream, "}");
        }
        return true;
    } catch (const std::exception&) {
        // An exception skips the end of WriteItems, which normally clears the flag; left set, it
        // would stay behind in the document.
        data.State &= ~rdstRTFRangeStart;
        return false;
    }
}

// Returns the items of a nested document as RTF without header or closing brace, for the
// containing item to place in its own output. A null document gives nothing. Errors are thrown, so
// that the outermost SaveRtfToStream can report the whole export as failed.
QByteArray SaveNestedDocumentRTF(TCustomRDData* data, TRDRTFExportContext& context)
{
    if (!data)
        return {};
    if (context.Depth >= RDFMaxNestingDepth)
        throw ERichDocError("Documents are nested too deeply to be written");
    // The copy keeps the raised depth from the caller, while its pointers still lead to the same
    // tables, so fonts, colours and list numbers stay common to the whole export.
    TRDRTFExportContext nested = context;
    ++nested.Depth;
    TRDMemoryStream memory;
    // A context without the export's tables (an item asked on its own) makes its own.
    if (!SaveRtfToStream(*data, memory, context.Path, false, context.TwipsPerPixel,
                         context.Colors && context.Fonts && context.FontMap && context.ListOverrides
                                 && context.FirstListOverrides
                             ? &nested
                             : nullptr,
                         nullptr, clNone, context.Level, false))
        throw ERichDocError("A nested document could not be written");
    return memory.ToBytes();
}

// Called without rebuild: clearing here would throw away what the outer document has already
// collected.
void MakeNestedDocumentRTFTables(TCustomRDData* data, TRDColorList& colors, TRDIntegerList* listOverrides)
{
    if (data)
        MakeRTFTables(*data, colors, listOverrides, false);
}

// Complete export at level 0 with tables of its own. The 0 for twips per pixel selects the
// screen's value, and the empty path is what the application receives when it is asked to save an
// item.
bool SaveDocumentRTF(TCustomRDData& data, TRDStream& stream, bool selectionOnly, TColor color,
                     TRDBackground* background)
{
    return SaveRtfToStream(data, stream, QString(), true, 0, nullptr, background, color, 0, selectionOnly);
}
