// The rich-text suite's fuzz entries: RDF documents and blocks, style
// collections, the markup and code-page routines, styles kept in INI files.

#include "FuzzSupport.h"

#include "IniFile.h"
#include "document/RDFDocIO.h"
#include "core/RDFStream.h"
#include "core/RDMarkup.h"
#include "RichDocControls.h"
#include "core/RDStrUtils.h"
#include "styles/RDStyle.h"
#include "styles/RDStyleIni.h"
#include "styles/RDStyleStream.h"
#include "core/RDUnicode.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace PiboFuzz {

// ---------------------------------------------------------------- RDF

// A viewer's document from RDF in every form the reader takes: a whole
// document with its layout, background and styles, then each item's text
// asked for, laid out, saved and given out as text; or a block as the
// clipboard holds it. A document the reader accepted must stand all of
// that: a failure after the load is a finding (written out, then abort).
void RunRdf(const std::uint8_t* data, std::size_t size)
{
    // The mode works as two separate bits: bit 1 picks a block over a whole document, bit 2 the
    // rdf_sInsertMap style mode. Mode 3 is thus a block read with the insert map.
    const TModeInput in = SplitMode(data, size, 4);
    // Declared before doc, so it is destroyed after it: doc is given the sheet's address in
    // SetStyle.
    TRDStyle sheet;
    TRichDoc doc;
    TRDLayoutInfo layout;
    // Stays false when the load throws as well as when it returns false, so either kind of refusal
    // ends the entry at the check below.
    bool loaded = false;
    Guarded([&] {
        doc.SetStyle(&sheet);
        doc.resize(320, 240);
        doc.RDFOptions = TRichDoc::DefaultRDFOptions | rdfoLoadLayout | rdfoLoadBack | rdfoLoadDocProperties;
        if (in.Mode & 2)
            doc.RDFTextStylesReadMode = TRDFReaderStyleMode::rdf_sInsertMap;
        TRDMemoryStream stream;
        stream.LoadFromBytes(in.Body);
        stream.SetPosition(0);
        if (in.Mode & 1) {
            loaded = doc.DocumentData()->LoadRDFBlock(stream);
        } else {
            TColor color = clNone;
            // Only this branch passes layout and the background; after a block, layout is still as
            // constructed.
            loaded = doc.DocumentData()->LoadFromRDF(stream, color, doc.Background(), &layout);
        }
    });
    if (!loaded)
        return;
    // This part stands outside Guarded on purpose: there an exception would pass as an ordinary
    // refusal of bad input, while here it has to reach the handler and abort.
    try {
        // The margins and widths come from the input, and they have to be set before
        // FormatDocument so that the layout sums work on them.
        if (layout.Loaded)
            doc.ApplyLayout(layout);
        // The texts are dropped; the call matters because it raises an exception for an item whose
        // stored name or text doesn't fit its Unicode option.
        for (int i = 0; i < doc.GetItemCount(); ++i)
            doc.GetItemTextW(i);
        doc.FormatDocument();
        TRDMemoryStream out;
        doc.SaveRDFToStream(out, false);
        TRDMemoryStream text;
        doc.SaveTextToStreamW(QString(), text, 80, false, false);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "rdf: a document the reader accepted fails: %s\n", e.what());
        std::abort();
    }
}

// Gives up to seven seeds: three option sets, each under modes 0 and 2 (both whole documents), and
// one block. The list lives outside Guarded, so seeds made before an exception are still returned.
QList<QByteArray> RdfSeeds()
{
    QList<QByteArray> seeds;
    Guarded([&] {
        TRDStyle sheet;
        TRichDoc doc;
        doc.SetStyle(&sheet);
        doc.AddTextInNewParagraph(QStringLiteral("Spring is warm."), 0, 0);
        doc.AddTextToParagraph(QStringLiteral(" 春天很暖和。"), 0);
        doc.AddTextInNewParagraph(QStringLiteral("Second\tparagraph"), 0, 0);
        doc.LeftMargin = 7;
        doc.MaxTextWidth = 250;
        const TRDFOptions base = TRichDoc::DefaultRDFOptions | rdfoSaveLayout | rdfoSaveTextStyles | rdfoSaveParaStyles;
        // The sets differ in the form written: plain, binary item data, and style names with the
        // background.
        for (const TRDFOptions options : {TRDFOptions(base), TRDFOptions(base | rdfoSaveBinary),
                                          TRDFOptions(base | rdfoUseStyleNames | rdfoSaveBack)}) {
            doc.RDFOptions = options;
            TRDMemoryStream stream;
            if (doc.SaveRDFToStream(stream, false)) {
                seeds.append(WithMode(0, stream.ToBytes()));
                seeds.append(WithMode(2, stream.ToBytes()));
            }
        }
        // A block of the selection, as copied.
        doc.FormatDocument();
        // The selection must exist before the save, whose second argument is true here to write
        // the selection instead of the whole document. RDFOptions are still those of the loop's
        // last pass.
        doc.SelectAllItems();
        TRDMemoryStream block;
        if (doc.SaveRDFToStream(block, true))
            seeds.append(WithMode(1, block.ToBytes()));
    });
    return seeds;
}

// Style collections in the component encoding, as forms and style sheets
// store them.
void RunRdfStyles(const std::uint8_t* data, std::size_t size)
{
    // Modes 0 to 2 each load one kind of collection and save it again, so that values taken from
    // the input also go through the writer; an exception in the load skips the save.
    const TModeInput in = SplitMode(data, size, 4);
    Guarded([&] {
        TRDStyle sheet;
        switch (in.Mode) {
        case 0: {
            TFontInfos styles(&sheet);
            LoadStylesFromBytes(in.Body, styles);
            SaveStylesToBytes(styles);
            break;
        }
        case 1: {
            TParaInfos styles(&sheet);
            LoadStylesFromBytes(in.Body, styles);
            SaveStylesToBytes(styles);
            break;
        }
        case 2: {
            TRDListInfos styles(&sheet);
            LoadStylesFromBytes(in.Body, styles);
            SaveStylesToBytes(styles);
            break;
        }
        default: {
            // A text and a paragraph style as the RDF header names them.
            const QByteArray line = in.Body + '\0';
            // The cursor points into line, which must outlive both reads. The paragraph style is
            // read with the same cursor and only if the text style was accepted, so the input
            // needs the two in that order.
            const char* cursor = line.constData();
            std::int32_t n = 0;
            if (RDFReadTextStyle(sheet, cursor, n))
                RDFReadParaStyle(sheet, cursor, n);
            break;
        }
        }
    });
}

// One seed for each mode of RunRdfStyles; the mode given to WithMode must match the case that
// reads that kind of collection.
QList<QByteArray> RdfStyleSeeds()
{
    QList<QByteArray> seeds;
    Guarded([&] {
        TRDStyle sheet;
        seeds.append(WithMode(0, SaveStylesToBytes(sheet.TextStyles())));
        seeds.append(WithMode(1, SaveStylesToBytes(sheet.ParaStyles())));
        TRDListInfos lists(&sheet);
        // A list style with one level, so that the seed also carries level data.
        lists.Add()->Levels.emplace_back();
        seeds.append(WithMode(2, SaveStylesToBytes(lists)));
        // Text style first, then a space and the paragraph style: the order in which the default
        // case reads them.
        seeds.append(WithMode(3, RDFTextStyleToString(sheet, false, 0) + ' ' + RDFParaStyleToString(sheet, false, 0)));
    });
    return seeds;
}

// ---------------------------------------------------------------- rich-text core

// The markup routines on a string of the input.
void RunMarkup(const std::uint8_t* data, std::size_t size)
{
    const TModeInput in = SplitMode(data, size, 4);
    const QByteArray& s = in.Body;
    Guarded([&] {
        // Results are thrown away throughout, and the mode's bits double as the routines' flags,
        // so four modes cover several combinations.
        EscapeHtmlText(s, in.Mode & 1);
        // Clearing the lowest bit of the size leaves whole 16-bit units: 5 bytes become 4, and 1
        // byte becomes an empty string.
        UnicodeToHtmlEntities(s.left(s.size() & ~qsizetype(1)), in.Mode & 1);
        UnicodeToHtmlText(s.left(s.size() & ~qsizetype(1)), in.Mode & 1);
        SymbolToHtmlEntities(s);
        SymbolToHtmlEntitiesW(s.left(s.size() & ~qsizetype(1)));
        PathToHtmlUrl(s, in.Mode, in.Mode & 2 ? 936 : CP_ACP);
        HtmlQuoteValue(s, in.Mode);
        DecodePercentEscapes(s, in.Mode & 2);
        MakeHintAttribute(in.Mode, s);
        // RtfEncodeChars changes its argument in place, so it gets a copy and the calls after it
        // still see the input.
        QByteArray rtf = s;
        RtfEncodeChars(rtf, in.Mode & 1);
        RtfEscapeText(s, in.Mode & 2, in.Mode & 1);
        RtfEscapeFieldText(s);
        RtfSafeName(s);
        RtfBookmarkName(s);
        // Adding 1 keeps this argument between 1 and 4, never 0.
        ExpandTabsAnsi(s, 1 + in.Mode);
        ExpandTabsUnicode(s.left(s.size() & ~qsizetype(1)), 1 + in.Mode);
        QByteArray r = s;
        // The replacement contains the pattern, so a routine that searched its own output again
        // would never finish; "abab" has to end as "abcabc".
        ReplaceAll(r, "ab", "abc");
    });
}

QList<QByteArray> MarkupSeeds()
{
    // The last seed is raw UTF-16: seven units, hence 14 bytes, with the length given because the
    // zero bytes would otherwise cut the string short.
    return {
        WithMode(0, QByteArray("<b>Spring & \"summer\"</b> 50% off: a%20b%0D%0A\\par {x}")),
        WithMode(1, QByteArray("C:\\lessons\\\xB4\xBA\xCC\xEC.htm#part one")),
        WithMode(2, QString(QStringLiteral("春天 <i>warm</i> ∑ €")).toUtf8()),
        WithMode(3, QByteArray(reinterpret_cast<const char*>(u"w\u00e9\u00a0\u2014<&>"), 14)),
    };
}

// The code-page routines: conversions both ways and the character steps.
void RunCodePages(const std::uint8_t* data, std::size_t size)
{
    // The first two bytes choose the page and the index. An input of exactly two bytes goes on
    // with empty text.
    if (size < 2)
        return;
    static const TRDCodePage Pages[] = {CP_ACP, CP_OEMCP, 936, 1252, 1251, 932, 949, 950, 1200, 65001};
    // The remainder keeps any byte inside the table: 13 gives entry 3, page 1252. CodePageSeeds
    // relies on the order of the entries, so reordering them changes what its seeds test.
    const TRDCodePage page = Pages[data[0] % (sizeof(Pages) / sizeof(Pages[0]))];
    const int index = data[1] % 16;
    const QByteArray s = Bytes(data + 2, size - 2);
    const QByteArray even = s.left(s.size() & ~qsizetype(1));
    Guarded([&] {
        AnsiToUtf16(page, s);
        AnsiToUtf8(page, s);
        Utf16ToAnsi(page, even);
        AnsiToQString(page, s);
        // fromUtf8 replaces invalid sequences, so arbitrary bytes still give a string to convert.
        QStringToAnsi(page, QString::fromUtf8(s));
        CanConvertToCodePage(page, even);
        AnsiUpperCase(page, s);
        Utf16UpperCase(even);
        RawToWideString(even);
        // Each character step runs twice: on the bytes as they are, and on the even part as 16-bit
        // units.
        for (const int flags : {0, rdioUnicode}) {
            const QByteArray& text = flags ? even : s;
            const int length = CharLength(text, flags);
            // Positions count from 1. With index 7 and length 5 the start is 1 + 7 % 5 = 3 and the
            // count 8, which runs past the end on purpose. The max avoids a remainder by zero for
            // empty text.
            CharCopy(text, 1 + index % std::max(1, length), 1 + index, flags);
            QByteArray changed = text;
            CharDelete(changed, 1 + index % std::max(1, length), 1, flags);
            // Goes into the text already shortened by CharDelete. Position 1 is also valid when
            // nothing is left, and the Unicode "a" is two bytes, low byte first.
            CharInsert(flags ? QByteArray("a\0", 2) : QByteArray("a"), changed, 1, flags);
            // Asks about an existing character, so empty text is left out.
            if (length > 0)
                CharIsSpace(text, 1 + index % length, flags);
        }
    });
}

QList<QByteArray> CodePageSeeds()
{
    const QString text = QStringLiteral("Spring 春天 été Привет");
    QList<QByteArray> seeds;
    // The explicit length of 2 is needed: the first byte is zero and would end the literal at
    // once.
    seeds.append(QByteArray("\x00\x03", 2) + QStringToAnsi(CP_ACP, text));
    seeds.append(QByteArray("\x03\x01", 2) + QStringToAnsi(1252, text));
    seeds.append(QByteArray("\x04\x05", 2) + QStringToAnsi(1251, text));
    seeds.append(QByteArray("\x05\x02", 2) + QStringToAnsi(932, text));
    // Page entry 2 (936) with the text as raw 16-bit units, which suits the calls that take the
    // even part.
    seeds.append(QByteArray("\x02\x07", 2) + WideStringToRaw(text));
    return seeds;
}

// ---------------------------------------------------------------- styles in INI files

void RunIniStyles(const QString& path)
{
    // The three loads share one guard, so an exception in an earlier style skips the later ones.
    // Section and key patterns must stay the same as in WriteIniStyles, or its files would no
    // longer reach these readers.
    Guarded([&] {
        TIniFile ini(path);
        TFontInfo text(nullptr);
        LoadFromIni(text, ini, QStringLiteral("Styles"), QStringLiteral("TextStyle%s"), false, 0);
        TParaInfo para(nullptr);
        LoadFromIni(para, ini, QStringLiteral("Styles"), QStringLiteral("ParaStyle%s"));
        TRDListInfo list(nullptr);
        LoadFromIni(list, ini, QStringLiteral("Styles"), QStringLiteral("ListStyle%s"));
    });
}

void WriteIniStyles(const QString& path)
{
    Guarded([&] {
        TIniFile ini(path);
        TRDStyle sheet;
        SaveToIni(*sheet.TextStyles().Items(0), ini, QStringLiteral("Styles"), QStringLiteral("TextStyle%s"));
        SaveToIni(*sheet.ParaStyles().Items(0), ini, QStringLiteral("Styles"), QStringLiteral("ParaStyle%s"));
        // Built by hand with one level, where the other two styles are the first ones of a new
        // sheet.
        TRDListInfo list(nullptr);
        list.Levels.emplace_back();
        SaveToIni(list, ini, QStringLiteral("Styles"), QStringLiteral("ListStyle%s"));
    });
}

}  // namespace PiboFuzz
