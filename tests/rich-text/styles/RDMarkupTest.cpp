/*
 * Checks the text-level building blocks of HTML, CSS and RTF output: escaping, attribute values,
 * font tags and Unicode text in RTF. Each check feeds a small input to one function and compares
 * the exact bytes, so spacing, quoting and the order of tags are part of what is fixed. Wide text
 * is first turned into a raw byte string, the form the Unicode functions take.
 */
#include <gtest/gtest.h>

#include "core/RDError.h"
#include "styles/RDListStyles.h"
#include "core/RDMarkup.h"
#include "styles/RDStyleMarkup.h"
#include "styles/RDTextStyles.h"

namespace {
// Shortens the conversion of a QString to the raw bytes that the Unicode functions expect.
QByteArray Raw(const QString& s)
{
    return WideStringToRaw(s);
}
}  // namespace

TEST(RDMarkup, HtmlEscaping)
{
    // In a run of spaces, each one followed by another space becomes a non-breaking one and the
    // last stays plain. Text that is already escaped is escaped again, so a caller must escape
    // exactly once.
    struct {
        QByteArray in, out;
    } ansi[] = {{"a&b<c>d", "a&amp;b&lt;c&gt;d"}, {"   ", "&nbsp;&nbsp; "}, {"&amp;", "&amp;amp;"}, {"", ""}};
    for (const auto& c : ansi)
        EXPECT_EQ(EscapeHtmlText(c.in, false), c.out) << c.in.constData();
    // With the flag set the text counts as ready markup and passes through unchanged.
    EXPECT_EQ(EscapeHtmlText("<b>", true), "<b>");

    // The Unicode functions treat spaces differently from the ANSI one: the first and last become
    // non-breaking, and the one between stays plain.
    EXPECT_EQ(UnicodeToHtmlEntities(Raw("   "), false), "&nbsp; &nbsp;");
    // The reference is decimal: U+4E2D is 20013.
    EXPECT_EQ(UnicodeToHtmlEntities(Raw(QStringLiteral("a\u00A0中<")), false), "a&nbsp;&#20013;&lt;");
    EXPECT_EQ(UnicodeToHtmlEntities(Raw("<b>"), true), "<b>");
    EXPECT_EQ(UnicodeToHtmlText(Raw(QStringLiteral(" 中 文 ")), false), QByteArray("&nbsp;") + QStringLiteral("中 文").toUtf8() + "&nbsp;");
    EXPECT_EQ(UnicodeToHtmlText(Raw(QStringLiteral("a&b")), false), "a&amp;b");
    // A character beyond 16 bits is one reference; what XML forbids in text
    // is left out (controls) or replaced (lone surrogates, U+FFFE, U+FFFF).
    const QString odd = QString::fromUcs4(U"\U0001F600") + QChar(0xD800) + QChar(1) + QChar(0xFFFF) + QChar(u'\t');
    EXPECT_EQ(UnicodeToHtmlEntities(Raw(odd), false), "&#128512;&#65533;&#65533;\t");
    EXPECT_EQ(UnicodeToHtmlText(Raw(odd), false), QString::fromUcs4(U"\U0001F600\uFFFD\uFFFD\t").toUtf8());

    // Symbol text: the table's entities; the three markup characters escaped.
    EXPECT_EQ(SymbolToHtmlEntities("\x61"), "&alpha;");
    EXPECT_EQ(SymbolToHtmlEntities("\xB0"), "\xB0");
    // Bytes without a symbol give no output at all, not a replacement character.
    EXPECT_EQ(SymbolToHtmlEntities("\x80\x1F\xFF"), "");
    EXPECT_EQ(SymbolToHtmlEntities("&<>"), "&amp;&lt;&gt;");
    EXPECT_EQ(SymbolToHtmlEntities("\x4A\xED"), "&#977;{");
    // The escape takes four hexadecimal digits, so the input is U+F061 followed by the letter a.
    // Both lead to the symbol at 0x61.
    EXPECT_EQ(SymbolToHtmlEntitiesW(Raw(QStringLiteral("\uF061a"))), "&alpha;&alpha;");
    // Three bytes are not a whole number of 16-bit characters.
    EXPECT_THROW(SymbolToHtmlEntitiesW(QByteArray("abc")), ERichDocError);
}

TEST(RDMarkup, HtmlValues)
{
    // A TColor keeps red in its lowest byte, so 0x000080FF has red FF, green 80 and blue 00, and
    // the bytes are written in reverse order.
    EXPECT_EQ(ColorToHtml(0x000080FF, false), "#ff8000");
    EXPECT_EQ(ColorToHtml(0x000080FF, true), "\"#ff8000\"");
    EXPECT_EQ(ColorToHtml(clNone, false), "");
    EXPECT_EQ(ColorToHtml(clWindowText, false), "#000000");
    EXPECT_EQ(ColorToCss(clNone), "transparent");
    // Tests both sides of the top step: 24 points is still size 6 and 25 is size 7. Zero points
    // still gives the smallest size.
    for (auto [points, size] : {std::pair{8, 1}, {10, 2}, {24, 6}, {25, 7}, {0, 1}})
        EXPECT_EQ(HtmlFontSize(points), size) << points;
    EXPECT_EQ(HtmlCharsetName(134), "gb2312");
    EXPECT_EQ(HtmlCharsetName(1), "");
    // A value that already has its quotes does not get a second pair.
    EXPECT_EQ(HtmlQuoteValue("\"x\"", rdhtmlXHTML), "\"x\"");
    EXPECT_EQ(HtmlQuoteValue("x", rdhtmlXHTML), "\"x\"");
    EXPECT_EQ(HtmlQuoteValue("x", 0), "x");
    EXPECT_EQ(HtmlBoolAttr("checked", rdhtmlXHTML), "checked=\"checked\"");
    EXPECT_EQ(HtmlIntAttr(3, rdhtmlXHTML), "\"3\"");
    EXPECT_EQ(HtmlEmptyTagEnd(rdhtmlXHTML), " /");
    // Encoded line breaks are decoded only when the flag allows it. Incomplete or non-hexadecimal
    // escapes stay as they are.
    struct {
        QByteArray in, out;
        bool lineBreaks;
    } percent[] = {{"a%20b", "a b", false}, {"%0D%0A", "%0D%0A", false}, {"%0D%0A", "\r\n", true},
                   {"%2", "%2", false},     {"%zz1", "%zz1", false},    {"100%", "100%", false}};
    for (const auto& c : percent)
        EXPECT_EQ(DecodePercentEscapes(c.in, c.lineBreaks), c.out) << c.in.constData();
    // The first argument picks the target syntax, and each one replaces what would end its own
    // value early: double quotes in the HTML title, braces in the RTF field switch.
    EXPECT_EQ(MakeHintAttribute(1, "say \"hi\""), "title=\"say 'hi'\"");
    EXPECT_EQ(MakeHintAttribute(2, "a{b}"), "\\o \"a_b_\"");
    EXPECT_EQ(MakeHintAttribute(3, "x\""), "x\"");
    EXPECT_EQ(MakeHintAttribute(1, ""), "");
    // The bytes D6 D0 are one character in code page 936. They are converted to UTF-8, and the
    // backslash becomes a slash.
    EXPECT_EQ(PathToHtmlUrl("a\\\xD6\xD0.png", rdhtmlUTF8, 936), QStringLiteral("a/中.png").toUtf8());
}

TEST(RDMarkup, FontTags)
{
    TFontInfo base;
    TFontInfo bold;
    bold.Style = fsBold | fsUnderline;
    bold.SubSuperScriptType = TRDSubSuperScriptType::rdsssSuperScript;
    // With a base style only the differences are written, and the closing tags come in reverse
    // order to keep the nesting valid.
    EXPECT_EQ(MakeHtmlFontOpenTags(bold, &base, true, 0), "<b><u><sup>");
    EXPECT_EQ(MakeHtmlFontCloseTags(bold, &base, true), "</sup></u></b>");
    base.Style = fsItalic;
    // The base is italic and the style is not, so the opening tags first leave the italics and the
    // closing tags enter them again at the end.
    EXPECT_EQ(MakeHtmlFontOpenTags(bold, &base, true, 0), "</i><b><u><sup>");
    EXPECT_EQ(MakeHtmlFontCloseTags(bold, &base, true), "</sup></u></b><i>");
    EXPECT_EQ(MakeHtmlFontOpenTags(bold, nullptr, false, 0),
              "<font size=2 color=\"#000000\" face=\"Arial\"><b><u><sup>");
    EXPECT_EQ(MakeHtmlFontCloseTags(bold, nullptr, false), "</sup></u></b></font>");

    TRDMarkerFont font;
    EXPECT_EQ(MarkerFontToCss(font, false), "font-size: 8pt; color: #000000;");
    font.Style = fsBold | fsUnderline | fsStrikeOut;
    font.Name = "Wingdings";
    // The CSS names Unicode fonts in place of Wingdings, while the HTML tag below keeps the
    // original name.
    EXPECT_EQ(MarkerFontToCss(font, true),
              "font-weight: bold; font-size: 8pt; font-family: 'Arial Unicode MS', 'Lucida Sans Unicode', 'Arial'; "
              "text-decoration: underline line-through; color: #000000;");
    TFontInfo text;
    EXPECT_EQ(MakeHtmlMarkerFontOpenTags(font, text, true, 0), "<font size=1 face=\"Wingdings\"><b><u><s>");
    EXPECT_EQ(MakeHtmlMarkerFontCloseTags(font, text, true), "</s></u></b></font>");
}

TEST(RDMarkup, RtfEscaping)
{
    EXPECT_EQ(RtfEscapeText("{x}", false, true), "\\{x\\}");
    EXPECT_EQ(RtfEscapeText("\xE9", false, true), "\\'e9");
    // The third argument allows RTF's named characters; without it the same byte is written in
    // hexadecimal.
    EXPECT_EQ(RtfEscapeText("\x95", false, true), "\\bullet ");
    EXPECT_EQ(RtfEscapeText("\x95", false, false), "\\'95");
    EXPECT_EQ(RtfEscapeText("\xA0", false, true), "\\~");
    EXPECT_EQ(RtfEscapeText("{\\par}", true, false), "{\\par}");
    EXPECT_EQ(RtfEscapeFieldText("{"), "\\\\{");
    EXPECT_EQ(RtfSafeName("a\\b{c}\x01"), "a_b_c_\\'01");
    EXPECT_EQ(RtfBookmarkName("a b-\xD6\xD0"), "a_b_\\'d6\\'d0");

    TRDMemoryStream plain;
    RtfWriteUnicodeText(plain, Raw(QStringLiteral("\u4E2D\uFF01a{\u2014")), 936, false, false);
    EXPECT_EQ(plain.ToBytes(), "\\u20013 \\u-255 a\\{\\emdash ");
    TRDMemoryStream duplicated;
    RtfWriteUnicodeText(duplicated, Raw(QStringLiteral("\u4E2D")), 1252, false, true);
    EXPECT_EQ(duplicated.ToBytes(), "\\u20013 \\'3f");
    TRDMemoryStream gbk;
    RtfWriteUnicodeText(gbk, Raw(QStringLiteral("\u4E2D")), 936, false, true);
    EXPECT_EQ(gbk.ToBytes(), "\\uc2\\u20013 \\'d6\\'d0\\uc1 ");
    // A stand-in of GB18030's four bytes is none in GBK; a trail byte 0xA0
    // is no non-breaking space.
    TRDMemoryStream armenian;
    RtfWriteUnicodeText(armenian, Raw(QStringLiteral("\u0532")), 936, false, true);
    EXPECT_EQ(armenian.ToBytes(), "\\u1330 \\'3f");
    TRDMemoryStream japanese;
    RtfWriteUnicodeText(japanese, Raw(QStringLiteral("\u3042")), 932, false, true);
    EXPECT_EQ(japanese.ToBytes(), "\\uc2\\u12354 \\'82\\'a0\\uc1 ");
}
