// List markers as RTF, HTML and plain text.

#include "AnsiText.h"
#include "document/CRDData.h"
#include "items/RDMarkerItems.h"
#include "core/RDMarkup.h"
#include "items/RDRTFWriter.h"
#include "styles/RDStyleMarkup.h"
#include "items/RDPictureItems.h"
#include "styles/RDStyleCSS.h"
#include "core/RDStrUtils.h"
#include "document/RDTextItems.h"

namespace {

// Case is ignored, so a font stored as "SYMBOL" or "symbol" takes the same path as "Symbol".
bool FontNamed(const TRDListLevel& level, const char* name)
{
    return LevelFont(level).Name.compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
}

// Two bytes for a UTF-16 unit, in the machine's byte order and with no terminator: "AB" gives 4
// bytes and a surrogate pair also 4. The constructor copies the data, so the result may outlive
// the string.
QByteArray Utf16Bytes(const QString& s)
{
    return QByteArray(reinterpret_cast<const char*>(s.utf16()), s.size() * 2);
}

// The image index a marker of an image kind shows.
int MarkerImageIndex(const TRDListLevel& level, int counter)
{
    // An image counter walks through the list as the counter grows: with ImageIndex 3, counter 1
    // shows image 3 and counter 4 shows image 6. A plain image list ignores the counter. The sum
    // is not checked against the list here.
    return level.ImageIndex + (level.ListType == TRDListType::rdlstImageListCounter ? counter - 1 : 0);
}

// The location of the picture or image of a marker for HTML; empty when none.
QString MarkerImageLocation(const TRDListLevel& level, int counter, TCustomRDData* rdData, int itemNo,
                            TRDHTMLImageContext& context)
{
    QString location;
    // The event gets the first say. If it clears doDefault, its location is returned as it stands,
    // even an empty one, and no image is saved here.
    bool doDefault = true;
    rdData->DoHTMLSaveImage(rdData, itemNo, context.Path, context.BackColor, location, doDefault);
    if (!doDefault)
        return location;
    if (level.ListType == TRDListType::rdlstPicture) {
        const TGraphic* graphic = LevelGraphic(level);
        return graphic ? SaveBulletImageForHTML(nullptr, 0, graphic, context, rdData) : QString();
    }
    // The check is made on the shifted index, because a long list can count past the last image.
    // Such a marker has no location.
    const int index = MarkerImageIndex(level, counter);
    if (!level.ImageList || !level.ImageList->ValidIndex(index))
        return {};
    return SaveBulletImageForHTML(level.ImageList, index, nullptr, context, rdData);
}

}  // namespace

// Turns Symbol font bytes into ASCII look-alikes. The text can grow, since one byte may become up
// to three characters, so positions in the input do not hold for the result.
QByteArray SymbolMarkerToText(const QByteArray& s)
{
    QByteArray result = s;
    for (char& c : result) {
        const auto b = static_cast<unsigned char>(c);
        if ((b >= 0xA7 && b <= 0xAA) || b == 0xB7 || b == 0xD7 || b == 0xE0)
            c = '*';
    }
    // The order of these replacements does not matter: what they insert is plain ASCII, and they
    // search for bytes above 127, so no pass can match the output of another.
    RDReplaceAll(result, "\xDB", "<=>");
    RDReplaceAll(result, "\xDC", "<=");
    RDReplaceAll(result, "\xDE", "=>");
    RDReplaceAll(result, "\xAB", "<->");
    RDReplaceAll(result, "\xAC", "<-");
    RDReplaceAll(result, "\xAE", "->");
    return result;
}

// Maps one Wingdings byte to a Unicode character that ordinary fonts have. Several dingbats share
// one target, so the mapping cannot be reversed.
char16_t WingdingsBulletToUnicode(uint8_t b)
{
    if (b >= 128 && b <= 138)
        return b - 80;
    if (b >= 139 && b <= 149)
        return b - 91;
    if (b >= 169 && b <= 182)
        return 0x2605;
    // The last test has no upper bound because a byte ends at 255: it covers 253 to 255.
    if ((b >= 111 && b <= 114) || (b >= 120 && b <= 122) || b == 127 || b == 168 || b >= 253)
        return 0x25A1;
    if ((b >= 161 && b <= 163) || b == 109 || b == 166)
        return 0x25CB;
    if (b == 164 || b == 165 || (b >= 183 && b <= 194))
        return 0x25CE;
    switch (b) {
    case 40: return 0x260E;
    case 69: return 0x261C;
    case 70: return 0x261E;
    case 74: return 0x263A;
    case 82: return 0x263C;
    case 92: return 0x0950;
    case 107: return 0x0026;
    case 108: return 0x25CF;
    case 110: return 0x25A0;
    case 115: case 116: case 119: return 0x2666;
    case 117: case 118: return 0x25C6;
    case 158: return 0x00B7;
    case 160: case 167: return 0x25AA;
    case 213: case 215: case 219: case 223: case 231: case 239: return 0x25C4;
    case 214: case 216: case 220: case 224: case 232: case 240: return 0x25BA;
    case 217: case 221: case 225: case 233: case 241: return 0x25B2;
    case 218: case 222: case 226: case 234: case 242: return 0x25BC;
    case 249: case 250: return 0x25AB;
    // Bytes without an entry become a plain bullet, so a caller gets a visible character for
    // whatever byte it passes.
    default: return 0x2022;
    }
}

// The result holds UTF-16 bytes when unicode is set and code page bytes otherwise, so the caller
// must read it by the same flag. A marker with a level ends in one space to part it from the text;
// one without a level gives nothing.
QByteArray TRDMarkerItemInfo::AsText(int, TCustomRDData* rdData, bool unicode, bool, const QString&,
                                     const QByteArray&) const
{
    // Without a document the marker falls back on its own style sheet.
    const TRDListLevel* level = GetLevelInfo(rdData ? rdData->GetRDStyle() : Sheet());
    if (!level)
        return {};
    switch (level->ListType) {
    case TRDListType::rdlstPicture:
    case TRDListType::rdlstImageList:
    case TRDListType::rdlstImageListCounter:
        return unicode ? Utf16Bytes(QStringLiteral("* ")) : QByteArray("* ");
    case TRDListType::rdlstUnicodeBullet: {
        if (unicode)
            return Utf16Bytes(level->FormatStringW + u' ');
        // A character the code page lacks shows as "*", not as "?".
        QByteArray result;
        const QString& text = level->FormatStringW;
        for (qsizetype i = 0; i < text.size(); ++i) {
            // A surrogate pair is converted as a whole, since neither half means anything alone.
            // For "A" followed by a pair, i is 0 with length 1, then 1 with length 2, and the loop
            // ends at 3. An unpaired high surrogate at the end counts as one unit.
            const qsizetype length = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
            const QString ch = text.mid(i, length);
            QByteArray converted = Utf16ToAnsi(CP_ACP, Utf16Bytes(ch));
            // The converter's "?" is taken as a failure unless the source really was a question
            // mark, which is kept.
            if (converted == "?" && ch != u"?")
                converted = "*";
            result += converted;
            i += length - 1;
        }
        return result + ' ';
    }
    default: {
        // The Symbol bytes must be replaced before the text is decoded; afterwards they would
        // already have been read as letters of the code page.
        QByteArray text = FontNamed(*level, "Symbol") ? SymbolMarkerToText(DisplayString) : DisplayString;
        text += ' ';
        // The standard bullet is no GBK character: it is written as the
        // character it stands for.
        const QString chars = MarkerBytesToString(CP_ACP, text);
        return unicode ? Utf16Bytes(chars) : QStringToAnsi(CP_ACP, chars);
    }
    }
}

// Counts, per list, the markers that restart numbering. SaveRTF later moves to a new override for
// such markers, so the two conditions must stay in step.
void TRDMarkerItemInfo::FillRTFTables(TRDIntegerList& restartCounts, TCustomRDData* rdData) const
{
    const TRDListLevel* level = GetLevelInfo(rdData ? rdData->GetRDStyle() : Sheet());
    // Image counters are left out because SaveRTF writes them as pictures and returns before it
    // picks an override.
    if (Reset && level && level->HasNumbering() && level->ListType != TRDListType::rdlstImageListCounter
        && ListNo < restartCounts.Count())
        restartCounts.SetItem(ListNo, restartCounts[ListNo] + 1);
}

// Writes a marker as a picture, or as its flat text followed by the list reference.
// restartOverrides is changed on the way, so markers must be saved in document order and once per
// export.
QByteArray TRDMarkerItemInfo::SaveRTF(TCustomRDData* rdData, const TRDColorList& colors, const TRDRTFFontTable& fonts,
                                      const TRDIntegerList& listOverrides, TRDIntegerList& restartOverrides) const
{
    const TRDStyle* rdStyle = rdData->GetRDStyle();
    const TRDListLevel* level = GetLevelInfo(rdStyle);
    if (!level)
        return {};
    switch (level->ListType) {
    case TRDListType::rdlstPicture:
        return SavePictureToRTF(LevelGraphic(*level), 0, nullptr, rdData->GetRTFOptions(), 0, 15.0);
    case TRDListType::rdlstImageList:
    case TRDListType::rdlstImageListCounter:
        return SaveImageListImageToRTF(level->ImageList, MarkerImageIndex(*level, Counter), rdData->GetRTFOptions());
    default: break;
    }
    // The listtext group carries the ready-made marker for readers that do not build lists
    // themselves. The pard and plain words keep earlier formatting out of it.
    QByteArray s = "{\\listtext\\pard\\plain" + SaveRTFMarkerFont(LevelFont(*level), colors, rdStyle, fonts) + ' ';
    if (level->ListType == TRDListType::rdlstUnicodeBullet) {
        TRDMemoryStream memory;
        RtfWriteUnicodeText(memory, Utf16Bytes(level->FormatStringW), rdStyle ? rdStyle->DefCodePage : CP_ACP, false,
                            rdData->GetRTFOptions() & rdrtfDuplicateUnicode);
        s += memory.ToBytes();
    } else {
        // DisplayString holds bytes of the marker font's charset, so its code page comes from that
        // font and not from the style sheet as for the Unicode bullet.
        s += RtfEscapeCodePageText(DisplayString, CodePageOfCharset(LevelFont(*level).Charset), false,
                                   rdData->GetRTFOptions() & rdrtfDuplicateUnicode);
    }
    int overrideNo = 0;
    if (Reset && level->HasNumbering()) {
        if (ListNo < restartOverrides.Count()) {
            // The number is raised first and then used, so the entry must start one below the
            // list's first restart override. If it holds 7, this marker writes ls8 and the next
            // restart ls9.
            restartOverrides.SetItem(ListNo, restartOverrides[ListNo] + 1);
            overrideNo = restartOverrides[ListNo];
        }
    } else if (ListNo < listOverrides.Count()) {
        overrideNo = listOverrides[ListNo];
    }
    // The group is closed before ls and ilvl, because they are paragraph properties and must not
    // be limited to the marker text.
    return s + "\\tab}\\ls" + QByteArray::number(overrideNo) + "\\ilvl" + QByteArray::number(Level) + ' ';
}

// Gives a marker as inline HTML, and nothing unless markers are asked for as text.
QByteArray TRDMarkerItemInfo::SaveToHTML(TCustomRDData* rdData, int itemNo, TRDHTMLImageContext& context) const
{
    const TRDStyle* rdStyle = rdData->GetRDStyle();
    const TRDListLevel* level = GetLevelInfo(rdStyle);
    const int options = context.SaveOptions;
    if (!(options & rdhsListMarkersAsText) || !level)
        return {};
    // The room from the marker to the first line's text. With LeftIndent 24, FirstIndent 40 and
    // MarkerIndent 30 it is 24 + 40 - 30 = 34 pixels. It is written for CSS when the marker does
    // not stand left of the text margin.
    const int width = level->LeftIndent + level->FirstIndent - level->MarkerIndent;
    const bool widthStyle = context.CSS && level->MarkerIndent >= level->LeftIndent;
    switch (level->ListType) {
    case TRDListType::rdlstPicture:
    case TRDListType::rdlstImageList:
    case TRDListType::rdlstImageListCounter: {
        const QString location = MarkerImageLocation(*level, Counter, rdData, itemNo, context);
        // An image that could not be located gives no tag at all, rather than one with an empty
        // source.
        if (location.isEmpty())
            return {};
        QByteArray attrs = (options & rdhsBorderZero) ? QByteArrayLiteral(" border=0 ") : QByteArrayLiteral(" ");
        if ((options & rdhsImageSizes) && !NoHtmlSize)
            attrs += "width=" + QByteArray::number(GetImageWidth(rdStyle)) + " height="
                     + QByteArray::number(GetImageHeight(rdStyle)) + ' ';
        QByteArray img = "<img" + attrs + "src=\"" + EscapeHtmlAttr(location.toUtf8()) + '"' + HtmlEmptyTagEnd(options) + '>';
        if (level->ListType != TRDListType::rdlstPicture && widthStyle)
            img = "<span style=\"width:" + QByteArray::number(width) + "px\">" + img + "</span>";
        return img + "\r\n";
    }
    default: break;
    }
    const TRDMarkerFont& font = LevelFont(*level);
    const bool utf8 = options & rdhsUTF8;
    // Without CSS the font tags are worked out against text style 0, so no style sheet means no
    // font tags.
    const TCustomRDFontInfo* base = rdStyle ? rdStyle->TextStyles().TextStyleAt(0) : nullptr;
    QByteArray s;
    if (context.CSS) {
        QByteArray css = MarkerFontToCss(font, true);
        if (utf8)
            css = AnsiToUtf8(CP_ACP, css);
        s = "<span style=\"" + css;
        if (level->MarkerIndent >= level->LeftIndent)
            s += " width: " + QByteArray::number(width) + "px;";
        s += "\">";
    } else if (base) {
        s = MakeHtmlMarkerFontOpenTags(font, *base, true, options);
    }
    if (level->ListType == TRDListType::rdlstUnicodeBullet) {
        s += UnicodeToHtmlEntities(Utf16Bytes(level->FormatStringW), false);
    } else if (FontNamed(*level, "Wingdings")) {
        // The cast matters where char is signed: byte 167 would turn negative and miss its case.
        // With it the output is 9642 as a numeric entity. Byte 107 becomes 38, an ampersand that
        // is already escaped.
        for (char c : DisplayString)
            s += "&#" + QByteArray::number(WingdingsBulletToUnicode(static_cast<uint8_t>(c))) + ';';
    } else if (FontNamed(*level, "Symbol")) {
        s += SymbolToHtmlEntities(DisplayString);
    } else {
        s += DisplayString;
    }
    // The closing tags follow the same two conditions as the opening ones; change them together or
    // the tags stop matching.
    if (context.CSS)
        s += "</span>";
    else if (base)
        s += MakeHtmlMarkerFontCloseTags(font, *base, true);
    return s + "\r\n";
}

// Builds the style attribute of a list item, with a leading space so that it can follow the tag
// name directly. If nothing differs from the paragraph style the result is empty.
QByteArray TRDMarkerItemInfo::GetHTMLItemStyle(TCustomRDData* rdData, int itemNo, TRDHTMLImageContext& context) const
{
    const TRDStyle* rdStyle = rdData->GetRDStyle();
    const TRDListLevel* level = GetLevelInfo(rdStyle);
    if (!level)
        return {};
    QString style;
    if (level->ListType == TRDListType::rdlstPicture || level->ListType == TRDListType::rdlstImageList
        || level->ListType == TRDListType::rdlstImageListCounter) {
        const QString location = MarkerImageLocation(*level, Counter, rdData, itemNo, context);
        // The URL stands in single quotes because the whole attribute is in double ones.
        if (!location.isEmpty())
            AppendWithSeparator(style, QStringLiteral("list-style-image: url('%1')").arg(QString::fromUtf8(EscapeCssUrl(location.toUtf8(), true))), QStringLiteral("; "));
    }
    const TParaInfo* para = rdStyle ? rdStyle->ParaStyles().ParaStyleAt(ParaNo) : nullptr;
    const int paraLeft = para ? para->LeftIndent : 0;
    const int paraFirst = para ? para->FirstIndent : 0;
    // A left indent in the paragraph style is cancelled for the item.
    if (paraLeft != 0)
        AppendWithSeparator(style, QStringLiteral("margin-left: 0"), QStringLiteral("; "));
    // With MarkerIndent 30 and LeftIndent 24 the first line moves in by 6. With MarkerIndent 0 the
    // marker hangs left of the text, and FirstIndent is used as it is.
    const int indent =
        level->MarkerIndent >= level->LeftIndent ? level->MarkerIndent - level->LeftIndent : level->FirstIndent;
    // An indent equal to that of the paragraph style is left to the style.
    if (indent != paraFirst)
        AppendWithSeparator(style, QStringLiteral("text-indent: %1px").arg(indent), QStringLiteral("; "));
    if (style.isEmpty())
        return {};
    return " style=\"" + style.toUtf8() + '"';
}

// Moves from one nesting depth to another, where -1 means outside the list. At most one loop runs:
// from 2 to 0 closes levels 2 and 1, from -1 to 1 opens levels 0 and 1. Levels that do not exist
// are skipped.
QByteArray TRDMarkerItemInfo::WriteHTMLListLevels(int fromLevel, bool useCSS, const TRDStyle* rdStyle,
                                                  int toLevel) const
{
    QByteArray s;
    for (int i = fromLevel; i > toLevel; --i)
        if (const TRDListLevel* level = LevelAt(rdStyle, i))
            s += level->HTMLCloseTag();
    for (int i = fromLevel + 1; i <= toLevel; ++i)
        if (const TRDListLevel* level = LevelAt(rdStyle, i)) {
            // The outer level's indent is passed along so that the new tag can allow for it; the
            // outermost level gets 0.
            const TRDListLevel* before = i > 0 ? LevelAt(rdStyle, i - 1) : nullptr;
            s += level->HTMLOpenTag(useCSS, before ? before->LeftIndent : 0);
        }
    if (fromLevel != toLevel)
        s += "\r\n";
    return s;
}

// Within one list this steps between the two depths, which gives nothing when they are equal. For
// another list the previous one is closed down to -1 through its own marker, since the tags depend
// on its levels, and then this list is opened from the outside.
QByteArray TRDMarkerItemInfo::WriteHTMLListsAfter(const TRDMarkerItemInfo* prevMarker, bool useCSS,
                                                  const TRDStyle* rdStyle) const
{
    if (prevMarker && prevMarker->ListNo == ListNo)
        return prevMarker->WriteHTMLListLevels(prevMarker->Level, useCSS, rdStyle, Level);
    QByteArray s;
    if (prevMarker)
        s += prevMarker->WriteHTMLListLevels(prevMarker->Level, useCSS, rdStyle, -1);
    return s + WriteHTMLListLevels(-1, useCSS, rdStyle, Level);
}
