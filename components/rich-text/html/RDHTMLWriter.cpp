/*
 * Turns a rich-text document into an HTML page, or into its head, body or end alone, styled by
 * font tags or by CSS. The entry functions at the bottom lead to HtmlwSave, which checks document,
 * style sheet and nesting depth and then runs one THtmlwWriter. The writer walks the items in
 * order: a paragraph start closes the previous paragraph and opens the next, then the item adds
 * its markup, and W fits the bytes to the charset. Notes run nested writers on the same stream,
 * sharing the bullet list and the picture counter, which has to be copied back after a nested run.
 */
#include "html/RDHTMLWriter.h"

#include <exception>

#include "AnsiText.h"
#include "core/RDError.h"
#include "core/RDLists.h"
#include "core/RDMarkup.h"
#include "document/CRDData.h"
#include "document/RDBack.h"
#include "document/RDFDocIO.h"
#include "document/RDItemKind.h"
#include "document/RDMarkerLists.h"
#include "document/RDTextItems.h"
#include "items/RDMarkerItems.h"
#include "items/RDNoteItems.h"
#include "items/RDPictureItems.h"
#include "styles/RDStyle.h"
#include "styles/RDStyleCSS.h"
#include "styles/RDStyleMarkup.h"

namespace {

const QByteArray HtmlwLineEnd = QByteArrayLiteral("\r\n");
const QByteArray HtmlwPageBreakStyle = QByteArrayLiteral("page-break-before: always;");
// The charset of the forms that are not UTF-8. Whatever text style 0 names,
// they are written in the system code page, as everything that goes into
// them in it (names, hints, alternative texts, labels) is: GBK written as
// GB18030 (four bytes for what GBK lacks). Text of other code pages goes as
// character references.
const QByteArray HtmlwAnsiCharset = QByteArrayLiteral("GB18030");

// How many document writers run inside each other on this thread: a table
// cell's or a note's document is written while its owner's is.
thread_local int HtmlwDepth = 0;

// U+FFFD, which stands for what cannot be decoded, in each charset.
const QByteArray HtmlwUtf8Replacement = QByteArrayLiteral("\xEF\xBF\xBD");
const QByteArray HtmlwGb18030Replacement = QByteArrayLiteral("\x84\x31\xA4\x37");

// The length of the UTF-8 sequence at s[i] when it is one whole character
// (in XML forms, not U+FFFE or U+FFFF); otherwise the negated length of what
// stands for one U+FFFD: the first bytes that could have begun a character,
// an encoded surrogate whole.
qsizetype HtmlwUtf8Sequence(const uint8_t* s, qsizetype i, qsizetype n, bool xml)
{
    // A surrogate (ED A0..BF xx) is one character the writer could not
    // encode: one replacement for the three bytes.
    if (s[i] == 0xED && i + 2 < n && s[i + 1] >= 0xA0 && s[i + 1] <= 0xBF && s[i + 2] >= 0x80 && s[i + 2] <= 0xBF)
        return -3;
    // The surrogate test has to come first: its three bytes are to count as one unit, and this
    // general check knows nothing of that rule.
    const int length = Utf8SequenceLength(s, i, n);
    // EF BF BE is U+FFFE and EF BF BF is U+FFFF. Both are well-formed UTF-8, so the length check
    // alone lets them through, but XML forbids them.
    if (xml && length == 3 && s[i] == 0xEF && s[i + 1] == 0xBF && (s[i + 2] == 0xBE || s[i + 2] == 0xBF))
        return -3;
    return length;
}

// The same for GB18030: one byte below 0x80, two bytes of a lead 0x81..0xFE
// and a trail 0x40..0x7E or 0x80..0xFE, or four bytes (lead, digit, lead,
// digit) of the ranges that stand for characters, U+0080..U+FFFF and
// U+10000..U+10FFFF (in XML forms without U+FFFE and U+FFFF); otherwise the
// negated length of what stands for one U+FFFD: four bytes of that form
// that stand for no character, else the lead byte alone.
qsizetype HtmlwGb18030Sequence(const uint8_t* s, qsizetype i, qsizetype n, bool xml)
{
    const uint8_t b = s[i];
    if (b < 0x80)
        return 1;
    // 0x80 and 0xFF cannot lead a character, and a lead at the very end of the piece has no trail.
    // In both cases one byte is given up.
    if (b == 0x80 || b == 0xFF || i + 1 >= n)
        return -1;
    const uint8_t t = s[i + 1];
    if ((t >= 0x40 && t <= 0x7E) || (t >= 0x80 && t <= 0xFE))
        return 2;
    // Only the lead byte is given up here, so the byte after it is looked at again. With 81 3C the
    // 3C is neither a trail nor a digit, so 81 becomes U+FFFD and the '<' survives as markup.
    if (t < 0x30 || t > 0x39 || i + 3 >= n || s[i + 2] < 0x81 || s[i + 2] > 0xFE || s[i + 3] < 0x30
        || s[i + 3] > 0x39)
        return -1;
    // The position of the four bytes in GB18030's linear order: the digits have 10 values and the
    // third byte 126, hence 10, 1260 and 12600. For 84 31 A4 37 this is 3 * 12600 + 1 * 1260 + 35
    // * 10 + 7 = 39417, the place of U+FFFD, and the last one XML forms accept in the first range.
    const int64_t pointer = (b - 0x81) * 12600 + (t - 0x30) * 1260 + (s[i + 2] - 0x81) * 10 + (s[i + 3] - 0x30);
    // U+FFFE and U+FFFF are the last two of the first range.
    const int64_t lastOfFirst = xml ? 39417 : 39419;
    // The second range begins at 90 30 81 30, which is 15 * 12600 = 189000 and stands for U+10000.
    // It ends 1048575 places later, at 1237575, for U+10FFFF.
    return pointer <= lastOfFirst || (pointer >= 189000 && pointer <= 1237575) ? 4 : -4;
}

// s with every byte valid in the charset of the form: what cannot be decoded
// (the bytes of an item that are not text of its code page, a broken
// sequence of the application's own code) becomes U+FFFD; in XML forms the
// non-characters U+FFFE and U+FFFF do too. s itself when it is whole.
QByteArray HtmlwCharsetBytes(const QByteArray& s, bool utf8, bool xml)
{
    const auto* p = reinterpret_cast<const uint8_t*>(s.constData());
    const qsizetype n = s.size();
    QByteArray out;
    bool replaced = false;
    // Start of the sound bytes not yet copied to out. They are copied in one stretch when a bad
    // sequence turns up, so clean input costs no copy at all.
    qsizetype copied = 0;
    for (qsizetype i = 0; i < n;) {
        if (p[i] < 0x80) {
            ++i;
            continue;
        }
        // The result must not be 0: a positive length skips a good character, a negative one a bad
        // sequence, and 0 would keep the loop at the same byte forever.
        const qsizetype length = utf8 ? HtmlwUtf8Sequence(p, i, n, xml) : HtmlwGb18030Sequence(p, i, n, xml);
        if (length > 0) {
            i += length;
            continue;
        }
        if (!replaced)
            out.reserve(n + 16);
        replaced = true;
        out.append(s.constData() + copied, i - copied);
        out.append(utf8 ? HtmlwUtf8Replacement : HtmlwGb18030Replacement);
        // length is negative here, so this moves forward past the bad bytes. For "ab", FF, "cd" in
        // GB18030, out receives "ab" and the replacement, i and copied become 3, and "cd" is added
        // after the loop.
        i -= length;
        copied = i;
    }
    if (!replaced)
        return s;
    out.append(s.constData() + copied, n - copied);
    return out;
}

// What XML allows of s, the bytes of an XHTML form already whole in its
// charset (HtmlwCharsetBytes): control characters other than tab, line feed
// and carriage return are left out (no character set these forms are
// written in has such a byte inside another character), and the
// non-breaking space goes as a reference, since XML defines no "nbsp".
QByteArray XmlAllowedBytes(const QByteArray& s)
{
    // Recurses once at most, since the replaced copy holds no "&nbsp;" any more.
    if (s.contains("&nbsp;"))
        return XmlAllowedBytes(QByteArray(s).replace("&nbsp;", "&#160;"));
    QByteArray out;
    out.reserve(s.size());
    for (const char c : s) {
        const auto b = static_cast<uint8_t>(c);
        if (b < 0x20 && b != '\t' && b != '\n' && b != '\r')
            continue;
        out.append(c);
    }
    return out;
}

// Counts the current writer in HtmlwDepth for as long as the guard lives, so that early returns
// and exceptions lower the count too. Copying is forbidden because a copy would lower it twice for
// one increase.
class THtmlwDepthGuard {
public:
    THtmlwDepthGuard() { ++HtmlwDepth; }
    ~THtmlwDepthGuard() { --HtmlwDepth; }
    THtmlwDepthGuard(const THtmlwDepthGuard&) = delete;
    THtmlwDepthGuard& operator=(const THtmlwDepthGuard&) = delete;
    // The document itself and up to RDFMaxNestingDepth documents inside it.
    static bool TooDeep() { return HtmlwDepth > RDFMaxNestingDepth + 1; }
};

// One run of one of the writers over one document.
class THtmlwWriter {
public:
    // rdData and its style sheet must not be null, which HtmlwSave checks beforehand. The stream
    // and the parameters are held by reference and have to outlive the writer.
    THtmlwWriter(TCustomRDData* rdData, TRDStream& stream, TRDHTMLSaveParams& params, bool css)
        : D(rdData), S(stream), P(params), CSS(css), Sheet(rdData->GetRDStyle()), Opt(params.Options),
          Utf8(params.Options & rdhsUTF8), Xhtml(params.Options & rdhsXHTML)
    {
        Ctx.Path = params.Path;
        Ctx.ImagesPrefix = params.ImagesPrefix;
        Ctx.SaveOptions = params.Options;
        Ctx.CSS = css;
        Ctx.OverwriteImages = params.Options & rdhsOverwriteImages;
        Ctx.ImageSaveNo = params.ImageSaveNo;
        Ctx.BackColor = params.Color;
        // Nested documents add to the list of the outer one when it is handed in. Otherwise the
        // pointer leads into this very object, so the writer must not be copied or moved while Ctx
        // is in use.
        Ctx.Bullets = params.Bullets ? params.Bullets : &OwnBullets;
    }

    // Writes the parts the options ask for and returns false if a standard exception stops it.
    // What was written before the failure stays in the stream.
    bool Run()
    {
        // Without any of the three "only" flags the whole page is written. The flags can also be
        // combined: rdhsOnlyHead with rdhsOnlyBody gives both and leaves out the end.
        const bool onlySome = Opt & (rdhsOnlyHead | rdhsOnlyBody | rdhsOnlyEnd);
        const bool head = !onlySome || (Opt & rdhsOnlyHead);
        const bool body = !onlySome || (Opt & rdhsOnlyBody);
        const bool end = !onlySome || (Opt & rdhsOnlyEnd);
        try {
            if (CSS) {
                if (head)
                    WriteCssHtmlHead();
                if (body)
                    WriteCssHtmlBody();
                if (end)
                    WriteCssHtmlEnd();
            } else {
                if (head)
                    WriteHtmlHead();
                if (body)
                    WriteHtmlBody();
                if (end)
                    WriteHtmlEnd();
            }
        } catch (const std::exception&) {
            // The counter goes back on failure as well, because picture files may already have
            // been saved under the numbers used so far.
            P.ImageSaveNo = Ctx.ImageSaveNo;
            return false;
        }
        P.ImageSaveNo = Ctx.ImageSaveNo;
        return true;
    }

private:
    TCustomRDData* D;
    TRDStream& S;
    TRDHTMLSaveParams& P;
    bool CSS;
    TRDStyle* Sheet;
    int Opt;
    bool Utf8;
    bool Xhtml;
    TRDHTMLImageContext Ctx;
    std::vector<TRDHTMLBulletInfo> OwnBullets;
    // Number of the next checkpoint anchor. It starts at 0 for each writer, so a nested document
    // counts on its own.
    int CheckpointNo = 0;

    // Every piece of the output goes here: whatever the items, the
    // application's hooks and the nested writers give, every byte written
    // is valid in the charset the form declares.
    void W(const QByteArray& s)
    {
        // Many callers pass results that may be empty, such as a missing link or hook code, and
        // rely on this to write nothing.
        if (s.isEmpty())
            return;
        // Each piece is checked by itself, so a multibyte character has to arrive whole in one
        // call. Split over two calls, its halves would be taken for broken sequences.
        const QByteArray whole = HtmlwCharsetBytes(s, Utf8, Xhtml);
        if (Xhtml) {
            const QByteArray allowed = XmlAllowedBytes(whole);
            S.WriteBuffer(allowed.constData(), allowed.size());
        } else {
            S.WriteBuffer(whole.constData(), whole.size());
        }
    }
    void WLn(const QByteArray& s)
    {
        W(s);
        W(HtmlwLineEnd);
    }
    // Text held as QString, in the output's encoding.
    QByteArray Str(const QString& s) const { return Utf8 ? s.toUtf8() : StringToAnsi(s); }
    QByteArray Q(const QByteArray& s) const { return HtmlQuoteValue(s, Opt); }
    QByteArray EmptyEnd() const { return HtmlEmptyTagEnd(Opt); }

    // There is no range check here, unlike in ParaStyle: n must be an existing text style, and
    // style 0 exists only if the sheet has text styles.
    const TFontInfo& TextStyle(int n) const { return *Sheet->TextStyles().TextStyleAt(n); }
    const TParaInfo* ParaStyle(int n) const
    {
        // Yields null for a paragraph style number outside the sheet. Callers then write the
        // paragraph without alignment or declarations.
        return n >= 0 && n < Sheet->ParaStyles().Count() ? Sheet->ParaStyles().ParaStyleAt(n) : nullptr;
    }

    // Code the application wants at one of the fixed places of the page; empty when it sets none.
    QByteArray Extra(TRDHTMLSaveArea area)
    {
        QByteArray code;
        D->DoSaveHTMLExtra(area, CSS, code);
        return code;
    }
    // Application code around a paragraph. For a closing call itemNo is the item that follows the
    // paragraph, not one inside it, so after the last paragraph it equals ItemCount(), which is no
    // valid index.
    QByteArray ParaHook(int itemNo, bool opening)
    {
        QByteArray code;
        D->DoSaveParaToHTML(D, itemNo, opening, CSS, code);
        return code;
    }

    // The charset the bytes of the output are in.
    QByteArray Charset() const { return Utf8 ? QByteArray("UTF-8") : HtmlwAnsiCharset; }

    void WriteXmlDeclaration()
    {
        QByteArray s = "<?xml version=\"1.0\"";
        const QByteArray charset = Charset();
        if (!charset.isEmpty())
            s += " encoding=\"" + charset + '"';
        WLn(s + "?>");
    }

    void WriteTitleAndCharset()
    {
        WLn("<head><title>" + EscapeHtmlAttr(Str(P.Title)) + "</title>");
        const QByteArray charset = Charset();
        if (!charset.isEmpty())
            WLn("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=" + charset + '"' + EmptyEnd() + '>');
    }

    // The location of the document's background picture for HTML; empty
    // when none was saved.
    QByteArray BackgroundLocation()
    {
        // Besides finding the location this may save the picture to a file and use up a picture
        // number, so it should run once for each head written.
        TRDBackground* back = P.Background;
        if (!back || back->Style == TBackgroundStyle::bsNoBitmap || !back->GetImage() || back->GetImage()->Empty())
            return {};
        QString location;
        bool doDefault = true;
        // The item number is -1 because the picture belongs to the document and not to an item.
        // The application can take over by clearing doDefault, and its location is then used
        // without turning it into a URL.
        D->DoHTMLSaveImage(D, -1, P.Path, P.Color, location, doDefault);
        if (doDefault) {
            const TGraphic* graphic = back->GetImage();
            D->SaveImageForHtml(dynamic_cast<const TJPEGImage*>(graphic) ? 1 : 0, P.ImagesPrefix, location,
                                graphic->Image(), P.Color, Ctx.OverwriteImages, Ctx.ImageSaveNo, P.Path);
            return PathToHtmlUrl(Utf8 ? location.toUtf8() : StringToAnsi(location), 0, D->GetDefCodePage());
        }
        return Str(location);
    }

    // Checkpoints.
    void WriteCheckpoint(const TRDCPInfo* cp, bool lineEndFirst, const QByteArray& prefix)
    {
        if (lineEndFirst)
            W(HtmlwLineEnd);
        // A checkpoint without a name falls back to prefix and number even when names are asked
        // for, since an anchor with an empty name could not be reached.
        if ((Opt & rdhsUseCheckpointNames) && !cp->Name.isEmpty())
            W("<a name=\"" + EscapeHtmlAttr(Str(cp->Name)) + "\"></a>");
        else
            W("<a name=" + Q(EscapeHtmlAttr(prefix) + QByteArray::number(CheckpointNo)) + "></a>");
        // Named checkpoints count too. If the first is written by name and the second has none,
        // the second gets number 1, not 0.
        ++CheckpointNo;
    }

    // The opening link tag of hypertext item i; empty when the application
    // gives neither a target nor extra attributes.
    QByteArray MakeHtmlLinkTag(int i, const QByteArray& classAttr)
    {
        TCustomRDItemInfo* item = D->ItemAt(i);
        QString target, extras;
        // The application knows links by a number that runs through the whole root document: with
        // FirstJumpNo 100 and JumpIndex 2 it is asked about link 102.
        D->DoWriteHyperlink(D->GetAbsoluteRootData()->FirstJumpNo + item->JumpIndex, D, i, TRDSaveFormat::rdsfHTML,
                            target, extras);
        const QByteArray cls = classAttr.isEmpty() ? QByteArray() : ' ' + classAttr;
        const QByteArray extra = extras.isEmpty() ? QByteArray() : ' ' + Str(extras);
        // Extras go into the tag as they are, so the application must supply finished attributes;
        // only the target is escaped. Callers test the result for being empty to decide whether a
        // closing tag is due.
        if (!target.isEmpty())
            return "<a" + cls + " href=\"" + EscapeHtmlAttr(Str(target)) + '"' + extra + '>';
        if (!extras.isEmpty())
            return "<a" + cls + extra + '>';
        return {};
    }

    QByteArray HintAttr(const TCustomRDItemInfo* item) const
    {
        if (item->Hint.isEmpty())
            return {};
        QByteArray hint = Str(item->Hint);
        // The ampersand must be replaced first. "a<b" becomes "a&lt;b"; replaced last, the
        // ampersand of that entity would be escaped again and the reader would see "&lt;" in the
        // hint.
        hint.replace('&', "&amp;").replace('<', "&lt;").replace('>', "&gt;");
        return MakeHintAttribute(1, hint);
    }

    // What the application writes for item i instead of the item; false
    // when it leaves the item to itself.
    bool ItemFromApplication(int i, QByteArray& text)
    {
        if (!D->DoSaveItemToFile(P.Path, D, i, TRDSaveFormat::rdsfHTML, Utf8, text))
            return false;
        // For UTF-8 output the application's text is read as raw wide characters and has to be
        // recoded. For the other charset its bytes are taken as they stand.
        if (Utf8)
            text = RawToWideString(text).toUtf8();
        return true;
    }

    QByteArray NonTextItemHtml(int i)
    {
        // The application is asked first; only if it declines does the item write itself. Ctx
        // gives the item the options, the background colour, the bullet list and the picture
        // counter.
        QByteArray text;
        if (ItemFromApplication(i, text))
            return text;
        return D->ItemAt(i)->SaveToHTML(D, i, Ctx);
    }

    QByteArray GetHtmlItemText(int i, int styleNo, bool symbolFlag)
    {
        TCustomRDItemInfo* item = D->ItemAt(i);
        // An item that is not text can still get here when it has an associated text style,
        // because TextStyleOfItem then returns a number of 0 or more.
        if (item->StyleNo < 0)
            return NonTextItemHtml(i);
        QByteArray text;
        if (ItemFromApplication(i, text))
            return text;
        // The raw bytes are UTF-16 text or text in the style's code page, depending on
        // rdioUnicode, and must not be written before one of the conversions below.
        const QByteArray& raw = D->TextOfItem(i);
        // An empty text that makes up the last line of a paragraph becomes a line break, because
        // browsers collapse a paragraph without content and the blank line would vanish. Testing
        // for the last item first keeps i + 1 inside the document.
        if (raw.isEmpty() && D->StartsNewLine(i)
            && (i == D->ItemCount() - 1 || D->StartsParagraph(i + 1)))
            return "<br" + EmptyEnd() + '>';
        const TFontInfo& style = TextStyle(styleNo);
        const bool code = style.Options & rdteoHTMLCode;
        // Only the CSS writer passes symbolFlag as true. The plain writer leaves Symbol text as
        // ordinary characters inside its font tags.
        const bool symbol = symbolFlag && style.FontName.compare(QLatin1String("Symbol"), Qt::CaseInsensitive) == 0;
        if (item->ItemOptions & rdioUnicode) {
            if (symbol)
                return SymbolToHtmlEntitiesW(raw);
            return Utf8 ? UnicodeToHtmlText(raw, code) : UnicodeToHtmlEntities(raw, code);
        }
        const TRDCodePage codePage = D->CodePageOfStyle(styleNo);
        // Text of another code page than the output's goes as references.
        if (!Utf8 && !symbol && !code && !SameCodePage(codePage, CP_ACP))
            return UnicodeToHtmlEntities(AnsiToUtf16(codePage, raw), false);
        // Escaping works on the bytes of the style's code page and comes before the conversion.
        // The references it adds are plain ASCII, so AnsiToUtf8 leaves them as they are.
        text = symbol ? SymbolToHtmlEntities(raw) : EscapeHtmlText(raw, code);
        return Utf8 ? AnsiToUtf8(codePage, text) : text;
    }

    int TextStyleOfItem(int i) const
    {
        // A negative result means that no text style applies. Both body writers then let the item
        // write itself without font tags or a style span.
        TCustomRDItemInfo* item = D->ItemAt(i);
        if (item->StyleNo >= 0)
            return D->EffectiveStyleOfItem(i);
        return item->GetAssociatedTextStyleNo();
    }
    bool IsBlockItem(const TCustomRDItemInfo* item) const
    {
        // Decides in the CSS body between <div> and <p>: HTML does not allow block content such as
        // a table inside <p>, and a browser would close the paragraph before it.
        return item->StyleNo == TableStyleNo
               || (item->StyleNo < 0 && item->StyleNo != BreakStyleNo && item->GetBoolValue(0));
    }
    TRDMarkerItemInfo* MarkerAt(int i) const
    {
        // Null for everything that is not a list marker, so callers can use the result directly as
        // a condition.
        return D->ItemAt(i)->StyleNo == MarkerStyleNo ? dynamic_cast<TRDMarkerItemInfo*>(D->ItemAt(i)) : nullptr;
    }
    QByteArray FontTagsUtf8(QByteArray tags) const
    {
        // Font tags carry font names in the document's default code page, so they need recoding in
        // UTF-8 output. Closing tags are written without this step.
        return Utf8 ? AnsiToUtf8(D->GetDefCodePage(), tags) : tags;
    }

    // ---- plain HTML ----

    void WriteHtmlHead()
    {
        // XML accepts its declaration only at the very start of the document, so nothing may be
        // written ahead of it.
        if (Xhtml)
            WriteXmlDeclaration();
        W("<html>");
        WriteTitleAndCharset();
        W(Extra(TRDHTMLSaveArea::rd_thms_Head));
        WLn("</head>");
        QByteArray body = "<body";
        if (P.Color != clNone)
            body += " bgcolor=" + ColorToHtml(P.Color, true);
        if (P.Background && P.Background->Style != TBackgroundStyle::bsNoBitmap) {
            const QByteArray location = BackgroundLocation();
            if (!location.isEmpty()) {
                body += " background=\"" + EscapeHtmlAttr(location) + '"';
                // Tiled and scrolled is the one style whose picture moves with the text; the other
                // styles keep it fixed to the window.
                if (P.Background->Style != TBackgroundStyle::bsTiledAndScrolled)
                    body += " bgproperties=" + Q("fixed");
            }
        }
        const QByteArray attrs = Extra(TRDHTMLSaveArea::rd_thms_BodyAttribute);
        if (!attrs.isEmpty())
            body += ' ' + attrs;
        body += " leftmargin=" + HtmlIntAttr(P.LeftMargin, Opt) + " topmargin=" + HtmlIntAttr(P.TopMargin, Opt)
                + " rightmargin=" + HtmlIntAttr(P.RightMargin, Opt)
                + " bottommargin=" + HtmlIntAttr(P.BottomMargin, Opt) + '>';
        WLn(body);
        W(Extra(TRDHTMLSaveArea::rd_thms_Body));
    }

    void WriteHtmlEnd()
    {
        W(Extra(TRDHTMLSaveArea::rd_thms_End));
        WLn("</body></html>");
    }

    QByteArray PageBreakAttr(int i) const
    {
        // The result begins with a space so that it can be put straight behind a tag name or
        // another attribute.
        if ((Opt & rdhsCSS) && D->BreaksPageBeforeItem(i))
            return " style=\"" + HtmlwPageBreakStyle + '"';
        return {};
    }

    QByteArray MakeHtmlParaOpenTag(int i) const
    {
        // Left alignment and an unspecified direction add nothing, as they are what the browser or
        // the surrounding element supplies. A centred right-to-left paragraph gets both align and
        // dir.
        QByteArray tag = "<div";
        if (const TParaInfo* para = ParaStyle(D->ItemAt(i)->ParaNo)) {
            switch (para->Alignment) {
            case TRDAlignment::rdaRight: tag += " align=" + Q("right"); break;
            case TRDAlignment::rdaCenter: tag += " align=" + Q("center"); break;
            case TRDAlignment::rdaJustify: tag += " align=" + Q("justify"); break;
            case TRDAlignment::rdaLeft: break;
            }
        }
        switch (D->BiDiModeOfPara(D->ItemAt(i)->ParaNo)) {
        case TRDBiDiMode::rdbdLeftToRight: tag += " dir=" + Q("ltr"); break;
        case TRDBiDiMode::rdbdRightToLeft: tag += " dir=" + Q("rtl"); break;
        case TRDBiDiMode::rdbdUnspecified: break;
        }
        return tag + PageBreakAttr(i) + '>';
    }

    // Closes the list levels left open by marker and sets the caller's pointer to null, so a
    // second call writes nothing.
    QByteArray CloseLists(TRDMarkerItemInfo*& marker, bool css) const
    {
        QByteArray s;
        if (marker)
            s = marker->WriteHTMLListLevels(marker->Level, css, Sheet, -1);
        marker = nullptr;
        return s;
    }

    void WriteHtmlBody()
    {
        // The tags of text style 0 enclose the whole body. The items inside then write only what
        // differs from style 0, and items of style 0 need no tags of their own.
        const bool fontTags = !(Opt & rdhsNoDefaultCSSStyle) && Sheet->TextStyles().Count() > 0;
        if (fontTags)
            WLn(FontTagsUtf8(MakeHtmlFontOpenTags(TextStyle(0), &TextStyle(0), false, Opt)));
        // The marker whose list levels are still open. It outlives its own paragraph, because the
        // next marker may continue the same list or nest below it.
        TRDMarkerItemInfo* openMarker = nullptr;
        bool liOpen = false, divOpen = false;
        const int count = D->ItemCount();
        for (int i = 0; i < count; ++i) {
            TCustomRDItemInfo* item = D->ItemAt(i);
            if (i > 0 && D->StartsNewLine(i) && !D->StartsParagraph(i))
                WLn("<br" + EmptyEnd() + '>');
            if (i == 0 || D->StartsParagraph(i)) {
                // The previous paragraph has to be closed before the next opens. It was opened
                // either as a list item or as a <div>, so one of the two flags at most is set.
                // Closing </li> leaves the list itself open.
                if (liOpen) {
                    WLn("</li>");
                    W(ParaHook(i, false));
                    liOpen = false;
                } else if (divOpen) {
                    WLn("</div>");
                    W(ParaHook(i, false));
                    divOpen = false;
                }
                if (TRDMarkerItemInfo* marker = MarkerAt(i)) {
                    const TRDListLevel* level = marker->GetLevelInfo(Sheet);
                    // With markers written as text, or without a level to describe the list, the
                    // paragraph becomes an ordinary <div>. An open list has to end first, or the
                    // <div> would land inside it.
                    if ((Opt & rdhsListMarkersAsText) || !level) {
                        W(CloseLists(openMarker, false));
                        W(ParaHook(i, true));
                        W(MakeHtmlParaOpenTag(i));
                        divOpen = true;
                    } else {
                        // Closes and opens list levels as needed to get from the previous marker's
                        // list to this one's. With openMarker null there is no list to continue.
                        W(marker->WriteHTMLListsAfter(openMarker, false, Sheet));
                        W(ParaHook(i, true));
                        // The number is written out for each item, so the count stays right even
                        // where paragraphs between the items closed the list and a new one had to
                        // be started.
                        if (level->HasNumbering())
                            W("<li value=" + HtmlIntAttr(marker->Counter, Opt) + PageBreakAttr(i) + '>');
                        else
                            W("<li" + PageBreakAttr(i) + '>');
                        openMarker = marker;
                        liOpen = true;
                    }
                } else if (item->StyleNo != BreakStyleNo) {
                    W(CloseLists(openMarker, false));
                    W(ParaHook(i, true));
                    W(MakeHtmlParaOpenTag(i));
                    divOpen = true;
                }
            }
            if (item->Checkpoint)
                WriteCheckpoint(item->Checkpoint.get(), true, "RichDocCheckpoint");
            QByteArray link;
            if (item->GetBoolValueEx(5, Sheet))
                link = MakeHtmlLinkTag(i, {});
            // The link is the outermost tag of the item: hint span and font tags open inside it
            // and are closed in reverse order before </a>.
            W(link);
            const int styleNo = TextStyleOfItem(i);
            if (styleNo < 0) {
                W(NonTextItemHtml(i));
                if (item->StyleNo == BreakStyleNo)
                    W(HtmlwLineEnd);
            } else if (D->TextStyleGoesToHtml(styleNo)) {
                const QByteArray hint = link.isEmpty() ? HintAttr(item) : QByteArray();
                if (!hint.isEmpty())
                    W("<span " + hint + '>');
                if (styleNo != 0)
                    W(FontTagsUtf8(MakeHtmlFontOpenTags(TextStyle(styleNo), &TextStyle(0), true, Opt)));
                W(GetHtmlItemText(i, styleNo, false));
                if (styleNo != 0)
                    W(MakeHtmlFontCloseTags(TextStyle(styleNo), &TextStyle(0), true));
                if (!hint.isEmpty())
                    W("</span>");
            }
            if (!link.isEmpty())
                W("</a>");
        }
        // The order matters at the end too: the list item closes before the list that holds it,
        // and the default font tags close after the last paragraph because they were opened before
        // the first.
        if (liOpen) {
            WLn("</li>");
            W(ParaHook(count, false));
        }
        W(CloseLists(openMarker, false));
        if (divOpen) {
            WLn("</div>");
            W(ParaHook(count, false));
        }
        if (fontTags)
            WLn(MakeHtmlFontCloseTags(TextStyle(0), &TextStyle(0), false));
        // A checkpoint set after the last item has no item to carry it and is written behind the
        // text, ahead of the notes.
        if (D->PendingCP)
            WriteCheckpoint(D->PendingCP.get(), false, "RichDocCheckpoint");
        WriteHtmlNotes(FootnoteStyleNo);
        WriteHtmlNotes(EndnoteStyleNo);
    }

    void WriteHtmlNotes(int32_t noteStyleNo)
    {
        // Notes are listed once, after the main document. The writers of cells and of the notes
        // themselves return here; otherwise a note's document would start a notes section of its
        // own.
        if (dynamic_cast<TRDNoteData*>(D) || !(D->GetControlFlags() & rdcfMainDocument))
            return;
        TCustomRDNoteItemInfo* note = FindNextNote(D, nullptr, noteStyleNo);
        if (!note)
            return;
        // Red, green and blue are equal in this grey, so the byte order of TColor makes no
        // difference.
        const auto ruleColor = static_cast<TColor>(0xC0C0C0);
        const QByteArray color = (CSS || (Opt & rdhsCSS)) ? "style= \"color : " + ColorToHtml(ruleColor) + '"'
                                                            : "color=" + ColorToHtml(ruleColor, true);
        WLn("<hr " + HtmlBoolAttr("noshade", Opt) + ' ' + color + " width=\"30%\" align=\"left\" size=\"2\" "
            + EmptyEnd() + '>');
        for (; note; note = FindNextNote(D, note, noteStyleNo)) {
            // The anchor is written even for a note without a document, so links to its name still
            // have a target.
            W("<a name=\"" + note->GetHTMLAnchorName() + "\"></a>");
            if (!note->NoteDocument)
                continue;
            TRDHTMLSaveParams params;
            params.Path = P.Path;
            params.ImagesPrefix = P.ImagesPrefix;
            // The note continues the outer picture numbering; starting over could give two
            // pictures the same number.
            params.ImageSaveNo = Ctx.ImageSaveNo;
            params.Bullets = Ctx.Bullets;
            params.Color = P.Color;
            // The note's body goes into a page that is already open. Without rdhsOnlyBody, or with
            // one of the other two flags left in, a second head or a second </body></html> would
            // be written in the middle.
            params.Options = (Opt | rdhsOnlyBody) & ~(rdhsOnlyHead | rdhsOnlyEnd);
            params.CheckpointPrefix = P.CheckpointPrefix;
            params.CurrentParaColor = P.CurrentParaColor;
            const bool ok = CSS ? SaveHtmlToStreamEx(note->NoteDocument.get(), S, params)
                                : SaveHtmlToStream(note->NoteDocument.get(), S, params);
            // Taken back before the result is tested, so that the numbers used up by a failing
            // note still reach the caller through Run.
            Ctx.ImageSaveNo = params.ImageSaveNo;
            // One failed note ends the whole save; the notes after it are not tried.
            if (!ok)
                throw ERichDocError("Cannot write a note as HTML");
        }
    }

    // ---- HTML with CSS ----

    static QByteArray BackgroundRepeat(TBackgroundStyle style)
    {
        // In this and the next two functions an empty result means that there is nothing to
        // declare. The head skips background styles without a bitmap and leaves out an empty
        // position.
        switch (style) {
        case TBackgroundStyle::bsTiled: case TBackgroundStyle::bsTiledAndScrolled: return "repeat";
        case TBackgroundStyle::bsNoBitmap: return {};
        default: return "no-repeat";
        }
    }
    static QByteArray BackgroundAttachment(TBackgroundStyle style)
    {
        switch (style) {
        case TBackgroundStyle::bsTiledAndScrolled: return "scroll";
        case TBackgroundStyle::bsNoBitmap: return {};
        default: return "fixed";
        }
    }
    static QByteArray BackgroundPosition(TBackgroundStyle style)
    {
        switch (style) {
        // A stretched picture is placed like a centred one and keeps its own size, since no
        // scaling is declared.
        case TBackgroundStyle::bsStretched: case TBackgroundStyle::bsCentered: return "center center";
        case TBackgroundStyle::bsTopLeft: return "top left";
        case TBackgroundStyle::bsTopRight: return "top right";
        case TBackgroundStyle::bsBottomLeft: return "bottom left";
        case TBackgroundStyle::bsBottomRight: return "bottom right";
        default: return {};
        }
    }

    void WriteCssHtmlHead()
    {
        // The XML declaration must stand first, then the document type, then the root element with
        // the XHTML namespace.
        if (Xhtml) {
            WriteXmlDeclaration();
            WLn("<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.1//EN\" "
                "\"http://www.w3.org/TR/xhtml11/DTD/xhtml11.dtd\">");
            WLn("<html xmlns=\"http://www.w3.org/1999/xhtml\">");
        } else {
            WLn("<!DOCTYPE html PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">");
            W("<html>");
        }
        WriteTitleAndCharset();
        WLn("<meta http-equiv=\"Content-Style-Type\" content=\"text/css\"" + EmptyEnd() + '>');
        W("<style type=\"text/css\">");
        // In HTML the rules are wrapped in comment marks, which style sheets ignore. In XHTML the
        // parser would take them for a real comment and drop the rules, so a line end is written
        // instead.
        if (Xhtml)
            W(HtmlwLineEnd);
        else
            WLn("<!--");
        WLn("body {");
        // The CSS shorthand runs top, right, bottom, left. Margins of left 1, top 2, right 3 and
        // bottom 4 come out as "2px 3px 4px 1px".
        WLn("  margin: " + QByteArray::number(P.TopMargin) + "px " + QByteArray::number(P.RightMargin) + "px "
            + QByteArray::number(P.BottomMargin) + "px " + QByteArray::number(P.LeftMargin) + "px;");
        if (P.Color != clNone)
            WLn("  background-color: " + ColorToHtml(P.Color) + ';');
        if (P.Background && P.Background->Style != TBackgroundStyle::bsNoBitmap) {
            const QByteArray location = BackgroundLocation();
            if (!location.isEmpty()) {
                const TBackgroundStyle style = P.Background->Style;
                WLn("  background-image: url(\"" + EscapeCssUrl(location, false) + "\");");
                WLn("  background-repeat: " + BackgroundRepeat(style) + ';');
                WLn("  background-attachment: " + BackgroundAttachment(style) + ';');
                const QByteArray position = BackgroundPosition(style);
                if (!position.isEmpty())
                    WLn("  background-position: " + position + ';');
            }
        }
        WLn("}");
        // The rules have three possible homes: this style element, an external file that is linked
        // further down, or the style attributes of the tags when rdhsInlineCSS is set. Inline mode
        // wins over the external file.
        if (P.ExternalCSSFileName.isEmpty() && !(Opt & rdhsInlineCSS)) {
            int flags = 0;
            if (Opt & rdhsNoDefaultCSSRules)
                flags |= rdcssNoDefaults;
            if (Utf8)
                flags |= rdcssUtf8Names;
            if (Opt & rdhsNoDefaultCSSStyle)
                flags |= rdcssSkipTextStyle0;
            // The style sheet is written into S itself and not through W. The output keeps its
            // order because W hands its bytes on at once and holds nothing back.
            SaveCSSToStream(*Sheet, S, flags);
        }
        // The extra rules follow the generated ones, so in the CSS cascade they win over generated
        // rules of equal weight.
        if (!P.ExtraStyles.isEmpty())
            WLn(Str(P.ExtraStyles));
        if (!Xhtml)
            W("-->");
        WLn("</style>");
        if (!P.ExternalCSSFileName.isEmpty() && !(Opt & rdhsInlineCSS))
            WLn("<link type=\"text/css\" href=\"" + EscapeHtmlAttr(Str(P.ExternalCSSFileName))
                + "\" rel=\"stylesheet\"" + EmptyEnd() + '>');
        W(Extra(TRDHTMLSaveArea::rd_thms_Head));
        WLn("</head>");
        QByteArray body = "<body";
        const QByteArray attrs = Extra(TRDHTMLSaveArea::rd_thms_BodyAttribute);
        if (!attrs.isEmpty())
            body += ' ' + attrs;
        WLn(body + '>');
        W(Extra(TRDHTMLSaveArea::rd_thms_Body));
    }

    void WriteCssHtmlEnd()
    {
        W(HtmlwLineEnd);
        W(Extra(TRDHTMLSaveArea::rd_thms_End));
        WLn("</body></html>");
    }

    QByteArray InlineParaCss(int paraNo) const
    {
        const TParaInfo* para = ParaStyle(paraNo);
        if (!para)
            return {};
        TRDMemoryStream memory;
        // The declarations are made in a memory stream and trimmed, because they have to fit into
        // a style attribute instead of a rule of their own.
        SaveCSSToStream(*para, memory, nullptr, false, false, false);
        return memory.ToBytes().trimmed();
    }
    QByteArray InlineTextCss(int styleNo) const
    {
        TRDMemoryStream memory;
        SaveCSSToStream(TextStyle(styleNo), memory, nullptr, false, Utf8);
        return memory.ToBytes().trimmed();
    }

    // The paragraph's inline declarations with its page break.
    QByteArray ParaDeclarations(int i) const
    {
        QByteArray decl = InlineParaCss(D->ItemAt(i)->ParaNo);
        // The separating space is added only when declarations precede it, so a paragraph with
        // nothing but a page break gets a clean attribute value.
        if (D->BreaksPageBeforeItem(i))
            decl += (decl.isEmpty() ? "" : " ") + HtmlwPageBreakStyle;
        return decl;
    }

    QByteArray CssParaStyleAttr(int i) const
    {
        const bool pageBreak = D->BreaksPageBeforeItem(i);
        if (Opt & rdhsInlineCSS) {
            const QByteArray decl = ParaDeclarations(i);
            return decl.isEmpty() ? QByteArray() : "style=\"" + decl + '"';
        }
        const int paraNo = D->ItemAt(i)->ParaNo;
        QByteArray attr;
        // Paragraph style 0 needs no class, as the default rules of the sheet cover it; when those
        // are switched off it is named like the others. Style 2 with a page break gives
        // class="rdps2" style="page-break-before: always;", style 0 without one gives an empty
        // result.
        if (paraNo > 0 || (Opt & rdhsNoDefaultCSSRules))
            attr = "class=\"rdps" + QByteArray::number(paraNo) + '"';
        if (pageBreak)
            attr += (attr.isEmpty() ? "" : " ") + QByteArray("style=\"") + HtmlwPageBreakStyle + '"';
        return attr;
    }

    QByteArray CssTextStyleAttr(int styleNo) const
    {
        if (Opt & rdhsInlineCSS) {
            const QByteArray decl = InlineTextCss(styleNo);
            return decl.isEmpty() ? QByteArray() : "style=\"" + decl + '"';
        }
        // The number in the class name has to agree with the one the style sheet uses for the same
        // text style.
        return "class=\"rdts" + QByteArray::number(styleNo) + '"';
    }

    TColor ParaBackColor(int i) const
    {
        const TParaInfo* para = ParaStyle(D->ItemAt(i)->ParaNo);
        const TColor color = para ? para->Background.Color : clNone;
        // A paragraph without a background colour of its own shows the colour of the document,
        // which may itself be clNone.
        return color == clNone ? P.Color : color;
    }

    void WriteCssHtmlBody()
    {
        const QByteArray prefix = P.CheckpointPrefix.isEmpty() ? QByteArray("RichDocCheckpoint")
                                                               : Str(P.CheckpointPrefix);
        // Text of style 0 can go without a span only if the page's defaults give it the same look.
        // That fails when the default rules are switched off, or when the style is a link or has a
        // background colour.
        const bool style0NoSpan = Sheet->TextStyles().Count() > 0 && !TextStyle(0).Jump
                                  && TextStyle(0).BackColor == clNone && !(Opt & rdhsNoDefaultCSSRules);
        TColor ownParaColor = P.StartParaColor;
        TColor& paraColor = P.CurrentParaColor ? *P.CurrentParaColor : ownParaColor;
        TRDMarkerItemInfo* openMarker = nullptr;
        // pOpen is set for <p> and for <div> paragraphs alike; blockOpen tells closePara which of
        // them to close, and innerAlign whether a second <div> lies inside.
        bool liOpen = false, pOpen = false, blockOpen = false, innerAlign = false;
        bool spanOpen = false;
        int spanStyle = -1;
        const int count = D->ItemCount();
        // Closes the list item or paragraph that is open and does nothing when there is none.
        // Lists stay open, as the next paragraph may belong to the same one.
        auto closePara = [&](int i) {
            if (liOpen) {
                WLn("</li>");
                W(ParaHook(i, false));
                liOpen = false;
            } else if (pOpen) {
                if (blockOpen) {
                    if (innerAlign)
                        W("</div>");
                    WLn("</div>");
                } else {
                    WLn("</p>");
                }
                W(ParaHook(i, false));
                pOpen = blockOpen = innerAlign = false;
            }
        };
        for (int i = 0; i < count; ++i) {
            TCustomRDItemInfo* item = D->ItemAt(i);
            const bool paraStart = i == 0 || D->StartsParagraph(i);
            const bool lineStart = !paraStart && D->StartsNewLine(i);
            if (paraStart || lineStart) {
                // A closing tag of the previous paragraph brings its own line end, so one is added
                // only where no such tag is coming, or in front of a <br>.
                if (!(pOpen || liOpen) || lineStart)
                    W(HtmlwLineEnd);
                if (lineStart)
                    W("<br" + EmptyEnd() + '>');
            }
            if (paraStart) {
                closePara(i);
                paraColor = ParaBackColor(i);
                // Must be set before the paragraph's items are written, since they receive this
                // colour through Ctx.
                Ctx.BackColor = paraColor;
                const QByteArray classAttr = CssParaStyleAttr(i);
                if (TRDMarkerItemInfo* marker = MarkerAt(i)) {
                    const TRDListLevel* level = marker->GetLevelInfo(Sheet);
                    if (level && (Opt & rdhsListMarkersAsText)) {
                        W(CloseLists(openMarker, true));
                        W(ParaHook(i, true));
                        const QByteArray indent = Str(level->GetHTMLIndentStyle());
                        // Style 0 has no class and inline mode uses none, so the paragraph's
                        // declarations are written out here and share one style attribute with the
                        // indent.
                        if ((item->ParaNo == 0 && !(Opt & rdhsNoDefaultCSSRules)) || (Opt & rdhsInlineCSS))
                            W("<p style=\"" + ParaDeclarations(i) + ' ' + indent + "\">");
                        else
                            W("<p " + classAttr + " style=\"" + indent + "\">");
                        pOpen = true;
                    } else if (level) {
                        W(marker->WriteHTMLListsAfter(openMarker, true, Sheet));
                        W(ParaHook(i, true));
                        QByteArray li = level->HasNumbering() ? "<li value=" + HtmlIntAttr(marker->Counter, Opt)
                                                              : QByteArray("<li");
                        if (!classAttr.isEmpty())
                            li += ' ' + classAttr;
                        W(li + marker->GetHTMLItemStyle(D, i, Ctx) + '>');
                        openMarker = marker;
                        liOpen = true;
                    } else {
                        W(CloseLists(openMarker, true));
                        W(ParaHook(i, true));
                        W(classAttr.isEmpty() ? QByteArray("<p>") : "<p " + classAttr + '>');
                        pOpen = true;
                    }
                } else if (item->StyleNo != BreakStyleNo) {
                    W(CloseLists(openMarker, true));
                    W(ParaHook(i, true));
                    const QByteArray attr = classAttr.isEmpty() ? QByteArray() : ' ' + classAttr;
                    if (IsBlockItem(item)) {
                        W("<div" + attr + '>');
                        blockOpen = true;
                        const TParaInfo* para = ParaStyle(item->ParaNo);
                        // The text-align property does not move a block such as a table, while the
                        // align attribute of an enclosing <div> does. XHTML 1.1 has no such
                        // attribute, so the extra <div> is left out there.
                        if (para && !Xhtml
                            && (para->Alignment == TRDAlignment::rdaRight
                                || para->Alignment == TRDAlignment::rdaCenter)) {
                            W(para->Alignment == TRDAlignment::rdaRight ? "<div align=right>"
                                                                         : "<div align=center>");
                            innerAlign = true;
                        }
                    } else {
                        W("<p" + attr + '>');
                    }
                    pOpen = true;
                }
            }
            if (item->Checkpoint)
                WriteCheckpoint(item->Checkpoint.get(), false, prefix);
            const int styleNo = TextStyleOfItem(i);
            if (styleNo < 0) {
                QByteArray link;
                if (item->GetBoolValueEx(5, Sheet))
                    link = MakeHtmlLinkTag(i, {});
                W(link);
                W(NonTextItemHtml(i));
                if (!link.isEmpty())
                    W("</a>");
                // No span can be open at this point: it is kept past an item only if the next one
                // is text of the same style.
                continue;
            }
            if (!D->TextStyleGoesToHtml(styleNo))
                continue;
            const bool hyper = TextStyle(styleNo).Jump && item->GetBoolValueEx(5, Sheet);
            QByteArray link;
            // The link carries the style's class or declarations itself and needs no span around
            // it. If the application supplies neither target nor extras, the text falls through to
            // the span below.
            if (hyper)
                link = MakeHtmlLinkTag(i, CssTextStyleAttr(styleNo));
            if (link.isEmpty() && styleNo != spanStyle) {
                if (!(styleNo == 0 && style0NoSpan && !(Opt & rdhsInlineCSS))) {
                    const QByteArray attr = CssTextStyleAttr(styleNo);
                    W(attr.isEmpty() ? QByteArray("<span>") : "<span " + attr + '>');
                    spanOpen = true;
                }
                // Set even when style 0 was written without a span. spanStyle says which style is
                // in effect, spanOpen whether a closing tag is owed for it.
                spanStyle = styleNo;
            }
            W(link);
            const QByteArray hint = link.isEmpty() ? HintAttr(item) : QByteArray();
            if (!hint.isEmpty())
                W("<span " + hint + '>');
            W(GetHtmlItemText(i, styleNo, true));
            if (!hint.isEmpty())
                W("</span>");
            if (!link.isEmpty())
                W("</a>");
            // The style's span stays open over the next item of the same
            // style in the same line.
            const bool keep = link.isEmpty() && i + 1 < count && !TextStyle(styleNo).Jump
                              && D->ItemAt(i + 1)->StyleNo >= 0 && TextStyleOfItem(i + 1) == styleNo
                              && !D->StartsNewLine(i + 1);
            // Two items of style 2 followed by one of style 3 in a line share one span: it opens
            // at the first, the second finds spanStyle equal to 2, and it closes there because the
            // next style differs.
            if (!keep) {
                if (spanOpen)
                    W("</span>");
                spanOpen = false;
                spanStyle = -1;
            }
        }
        if (liOpen) {
            WLn("</li>");
            W(ParaHook(count, false));
            liOpen = false;
        }
        // An open list means that the last paragraph was not a <p> or <div>, because opening one
        // of those closes the lists first. So only one of these two calls finds something to
        // close.
        W(CloseLists(openMarker, true));
        closePara(count);
        if (D->PendingCP)
            WriteCheckpoint(D->PendingCP.get(), false, prefix);
        WriteHtmlNotes(FootnoteStyleNo);
        WriteHtmlNotes(EndnoteStyleNo);
    }
};

// Returns false without writing anything if there is no document, no style sheet or too deep a
// nesting.
bool HtmlwSave(TCustomRDData* rdData, TRDStream& stream, TRDHTMLSaveParams& params, bool css)
{
    if (!rdData || !rdData->GetRDStyle())
        return false;
    // Created before the test, so the count already includes this document: it is 1 for the
    // outermost. With a limit of 3, depth 4 still passes and depth 5 is refused.
    THtmlwDepthGuard depth;
    if (THtmlwDepthGuard::TooDeep())
        return false;
    THtmlwWriter writer(rdData, stream, params, css);
    return writer.Run();
}

}  // namespace

// Writes with font tags and alignment attributes. On return params.ImageSaveNo holds the counter
// to use for the next document.
bool SaveHtmlToStream(TCustomRDData* rdData, TRDStream& stream, TRDHTMLSaveParams& params)
{
    return HtmlwSave(rdData, stream, params, false);
}

bool SaveHtmlToStreamEx(TCustomRDData* rdData, TRDStream& stream, TRDHTMLSaveParams& params)
{
    // The shared colour variable has to be given its start value here, as the body writer uses it
    // as it finds it and changes it only at a paragraph start.
    if (params.CurrentParaColor)
        *params.CurrentParaColor = params.StartParaColor;
    return HtmlwSave(rdData, stream, params, true);
}

// Writes a document nested in an item, with the settings of the outer writer's context. The
// options come from the caller and decide, as for a whole page, whether head and end are written
// too.
bool SaveCellHtml(TCustomRDData* cellData, TRDStream& stream, bool css, TColor color, int options,
                  TRDHTMLImageContext& context, TColor* paraColor)
{
    TRDHTMLSaveParams params;
    params.Path = context.Path;
    params.Color = color;
    params.ImagesPrefix = context.ImagesPrefix;
    params.ImageSaveNo = context.ImageSaveNo;
    // The cell adds to the same bullet list as its surroundings instead of starting one of its
    // own.
    params.Bullets = context.Bullets;
    params.Options = options;
    params.CurrentParaColor = paraColor;
    // SaveHtmlToStreamEx copies StartParaColor into the shared variable, so starting from that
    // variable's own value leaves the surrounding colour in force until the cell's first
    // paragraph.
    params.StartParaColor = paraColor ? *paraColor : clNone;
    const bool ok = css ? SaveHtmlToStreamEx(cellData, stream, params) : SaveHtmlToStream(cellData, stream, params);
    // The cell may have used picture numbers even if it failed, so the context is brought up to
    // date before the result is returned.
    context.ImageSaveNo = params.ImageSaveNo;
    return ok;
}
