#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include "Graphics.h"
#include "core/RDLists.h"
#include "core/RDUnicode.h"

// Bits of the HTML writer's options read here.
constexpr int rdhtmlXHTML = 0x2000;
constexpr int rdhtmlUTF8 = 0x4000;

// HTML.
QByteArray EscapeHtmlText(const QByteArray& s, bool isHTMLCode);
// UTF-16 item text as ANSI HTML (numeric references, a surrogate pair as one)
// or as UTF-8 HTML. Unless isHTMLCode, both leave out control characters
// other than tab, line feed and carriage return, and write a lone surrogate,
// U+FFFE and U+FFFF as U+FFFD: what they write is text XML allows.
QByteArray UnicodeToHtmlEntities(const QByteArray& s, bool isHTMLCode);
QByteArray UnicodeToHtmlText(const QByteArray& s, bool isHTMLCode);
// Text in the Symbol font; "&", "<" and ">" are escaped.
QByteArray SymbolToHtmlEntities(const QByteArray& s);
QByteArray SymbolToHtmlEntitiesW(const QByteArray& s);
QByteArray ColorToHtml(TColor color, bool quoted = false);
QByteArray ColorToCss(TColor color);
QByteArray PathToHtmlUrl(const QByteArray& path, int options, TRDCodePage codePage);
int HtmlFontSize(int points);
QByteArray HtmlCharsetName(uint8_t charset);
QByteArray HtmlEmptyTagEnd(int options);
QByteArray HtmlBoolAttr(const QByteArray& name, int options);
QByteArray HtmlIntAttr(int value, int options);
QByteArray HtmlQuoteValue(const QByteArray& s, int options);
// Text from a document or a file put into markup: "&", "<", ">" and the
// double quote as entities, so that it stays one attribute value (or text).
QByteArray EscapeHtmlAttr(const QByteArray& s);
// A location put into a CSS url('...'): the quotes, "(", ")" and "\" are
// escaped for CSS, "&", "<" and ">" too (as CSS hex escapes inside a style
// element, whose text is not decoded in HTML; as entities when inAttribute,
// where the attribute value is decoded first).
QByteArray EscapeCssUrl(const QByteArray& s, bool inAttribute);
QByteArray DecodePercentEscapes(const QByteArray& s, bool allowLineBreaks);
QByteArray MakeHintAttribute(int kind, const QByteArray& hint);

// RTF.
void RtfEncodeChars(QByteArray& s, bool keywords);
QByteArray RtfEscapeText(const QByteArray& s, bool isRTFCode, bool keywords);
QByteArray RtfEscapeFieldText(const QByteArray& s);
QByteArray RtfSafeName(const QByteArray& s);
QByteArray RtfBookmarkName(const QByteArray& s);
void RtfWriteUnicodeText(TRDStream& stream, const QByteArray& text, TRDCodePage codePage, bool isRTFCode,
                         bool duplicateUnicode);
