// The RTF import's style mapping: character and paragraph formatting become
// text and paragraph styles of the target's style sheet: a given style, the
// closest existing one by score, or an equal one (added when there is none).
// The equal-style search goes through a key of the style's values, so a read
// of many differently formatted runs does not scan the sheet per run.

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <unordered_map>

#include <QtCore/QHash>

#include "core/RDLists.h"
#include "core/RDUnicode.h"
#include "interchange/RDRTF.h"
#include "interchange/RDRTFProps.h"
#include "styles/RDStyle.h"

namespace {

// The character formatting wanted, in style units.
struct ImportTextWish {
    QString Name;       // as written
    QString LowerName;  // compared
    int Charset = DEFAULT_CHARSET;
    // Never 0 once TextStyleFor has filled it, because the percent shift is computed by dividing
    // by it.
    int Size = 1;
    TColor Color = clWindowText, BackColor = clNone, UnderlineColor = clNone;
    TRDUnderlineType UnderlineType = TRDUnderlineType::rdutNormal;
    uint8_t Styles = 0;
    bool AllCaps = false;
    int Scale = 100;
    int Spacing = 0;
    TRDSubSuperScriptType SubSuper = TRDSubSuperScriptType::rdsssNormal;
    // Kept beside VShift for its sign: a small shift on a large size can round to 0 percent and
    // still counts as raised or lowered in the closest-style score.
    int Shift = 0;   // half-points
    int VShift = 0;  // percent of the size
    uint16_t Protection = 0;
    bool Unicode = false;
    bool Hypertext = false;
};

// One border side as a style sees it.
struct ImportBorderLook {
    TRDBorderStyle Style = TRDBorderStyle::rdbNone;
    int Width = 0;
    // The gap that goes with Width in multi-line borders; it stays 0 for a single line.
    int Internal = 0;
};

// The paragraph's border as one style border.
struct ImportParaBorder {
    // True when at least one side has a border kind other than 0; the fields below keep their
    // defaults otherwise.
    bool Has = false;
    TRDBorderStyle Style = TRDBorderStyle::rdbNone;
    int Width = 0, Internal = 0;
    TColor Color = clNone;
    // In pixels. A side that is present with kind 0 still contributes its spacing here, although
    // it is not visible.
    TRDRect Offsets;
    bool Visible[4] = {false, false, false, false};  // left, top, right, bottom
};

// The paragraph formatting wanted, distances in pixels. When styles may be added, the indents and
// spacings are raised to make room for the border before they are compared or stored.
struct ImportParaWish {
    TRDAlignment Alignment = TRDAlignment::rdaLeft;
    int Left = 0, Right = 0, First = 0, Before = 0, After = 0;
    TColor Color = clNone;
    uint8_t Options = 0;
    // When false, line spacing takes no part in the comparisons, and an added style keeps the
    // spacing it was created with.
    bool SlMult = false;
    int Percent = 100;  // |sl| * 100 div 240
    TRDTabInfos Tabs;
    ImportParaBorder Border;
};

int ImportRound(double v)
{
    return RTFSaturate(v);
}

// Callers compute in 64 bits and narrow here, so doubling or tripling a huge width ends at the int
// limits and does not overflow.
int ImportClamp(int64_t v)
{
    return static_cast<int>(std::clamp<int64_t>(v, INT_MIN, INT_MAX));
}

// Gives -1, 0 or 1, which lets raised, lowered and unshifted text be told apart without regard to
// the amount.
int ImportSign(int v)
{
    return (v > 0) - (v < 0);
}

// The style, width and internal width of an RTF border kind for side (0 left,
// 1 top, 2 right, 3 bottom), w the width in pixels.
ImportBorderLook ImportBorderStyleOf(int kind, double w, int side)
{
    // Kind 0 returns this untouched: no style and zero widths.
    ImportBorderLook b;
    const bool leftTop = side == 0 || side == 1;
    switch (kind) {
    case 0: break;
    case 2: b.Style = TRDBorderStyle::rdbSingle; b.Width = ImportRound(2 * w); break;
    case 4: case 22:
        b.Style = TRDBorderStyle::rdbDouble;
        b.Width = ImportRound(w);
        // The gap follows from the rounded line width, not from w: a width of 2 gives a gap of 3,
        // so the whole double border takes 2 + 3 + 2 = 7 pixels.
        b.Internal = ImportClamp(2 * int64_t(b.Width) - 1);
        break;
    case 7: b.Style = TRDBorderStyle::rdbSingle; b.Width = 1; break;
    case 11:
        b.Style = TRDBorderStyle::rdbTriple;
        b.Width = ImportRound(w);
        b.Internal = ImportClamp(2 * int64_t(b.Width) - 1);
        break;
    case 12: case 15: case 18: case 13: case 16: case 19: {
        const bool thinThick = kind == 12 || kind == 15 || kind == 18;
        // The order of the lines is mirrored on opposite sides. Kind 12 on the left compares true
        // with true and gives ThickInside; the same kind on the right compares true with false and
        // gives ThickOutside. Kinds 13, 16 and 19 come out the other way round.
        b.Style = (thinThick == leftTop) ? TRDBorderStyle::rdbThickInside : TRDBorderStyle::rdbThickOutside;
        if (kind == 18 || kind == 19) {
            // For these two kinds the thin line is fixed at 1 and the gap carries the width: w = 3
            // gives a gap of 4.
            b.Width = 1;
            b.Internal = ImportClamp(int64_t(ImportRound(w)) + 1);
        } else {
            b.Width = ImportRound(w / 2);
            const int64_t width = b.Width;
            // The last term is an integer division. For w = 4 the line width is 2, so kinds 12 and
            // 13 get a gap of 2 + 1 = 3, and kinds 15 and 16 get 4 + 1 = 5.
            b.Internal = ImportClamp((kind == 12 || kind == 13 ? 1 : 2) * width + (width + 1) / 2);
        }
        break;
    }
    case 14:
        b.Style = TRDBorderStyle::rdbTriple;
        // A third of the width per line: w = 6 gives lines of 2 and gaps of 3.
        b.Width = ImportRound(w / 3);
        b.Internal = ImportClamp(2 * int64_t(b.Width) - 1);
        break;
    case 17:
        b.Style = TRDBorderStyle::rdbTriple;
        b.Width = ImportRound(w / 2);
        b.Internal = ImportClamp(3 * int64_t(b.Width) - 1);
        break;
    case 20: b.Style = TRDBorderStyle::rdbTriple; b.Width = 1; b.Internal = ImportRound(w); break;
    // Every kind without a case of its own is shown as a single line of the full width.
    default: b.Style = TRDBorderStyle::rdbSingle; b.Width = ImportRound(w); break;
    }
    return b;
}

// The thickness of the whole border from line width w and gap i. A triple border has two gaps; the
// thick line of a thick and thin pair counts as two line widths, hence three in all. Width 2 and
// gap 3 give 7 for double, 12 for triple and 9 for thick and thin.
int ImportTotalWidth(TRDBorderStyle style, int w, int i)
{
    const int64_t w64 = w, i64 = i;
    switch (style) {
    case TRDBorderStyle::rdbSingle: return w;
    case TRDBorderStyle::rdbDouble: return ImportClamp(2 * w64 + i64);
    case TRDBorderStyle::rdbTriple: return ImportClamp(3 * w64 + 2 * i64);
    case TRDBorderStyle::rdbThickInside:
    case TRDBorderStyle::rdbThickOutside: return ImportClamp(3 * w64 + i64);
    default: return 0;
    }
}

bool ImportSideVisible(const TRDBooleanRect& v, int side)
{
    switch (side) {
    case 0: return v.Left;
    case 1: return v.Top;
    case 2: return v.Right;
    default: return v.Bottom;
    }
}

// Returns a reference so that a side can be assigned through its index. It needs a rectangle that
// can be changed, which is why the scoring loop works on copies of the style's offsets.
int& ImportRectSide(TRDRect& r, int side)
{
    switch (side) {
    case 0: return r.Left;
    case 1: return r.Top;
    case 2: return r.Right;
    default: return r.Bottom;
    }
}

void ImportAddKeyInt(QByteArray& key, int64_t v)
{
    // Each value takes the same eight bytes, so values need no separator. The bytes are in the
    // machine's own order, which is fine for a key that lives only in memory.
    key.append(reinterpret_cast<const char*>(&v), sizeof v);
}

// Both the wanted formatting and the existing styles get their key here, so the order of the
// values cannot differ between them. A property left out of this list would make styles that
// differ only in it count as equal.
QByteArray ImportTextKey(const QString& lowerName, int size, TColor color, TColor back, uint8_t styles, int charset,
                         int scale, int spacing, uint8_t styleEx, TRDSubSuperScriptType subSuper, int vShift,
                         uint16_t protection, TRDUnderlineType ulType, TColor ulColor, bool unicode, bool jump)
{
    QByteArray key = lowerName.toUtf8();
    // Ends the name, so that its last characters cannot run together with the bytes of the first
    // number.
    key.append('\0');
    for (int64_t v : {int64_t(size), int64_t(color), int64_t(back), int64_t(styles), int64_t(charset),
                      int64_t(scale), int64_t(spacing), int64_t(styleEx), int64_t(subSuper), int64_t(vShift),
                      int64_t(protection), int64_t(ulType), int64_t(ulColor), int64_t(unicode), int64_t(jump)})
        ImportAddKeyInt(key, v);
    return key;
}

QByteArray ImportTextKeyOf(const TFontInfo& f)
{
    // The name is lowered as it is for the wanted formatting, so names match regardless of case.
    // Style and StyleEx go in whole: a style with a flag that the import does not produce is never
    // found as equal.
    return ImportTextKey(f.FontName.toLower(), f.Size, f.Color, f.BackColor, f.Style, f.Charset, f.CharScale,
                         f.CharSpacing, f.StyleEx, f.SubSuperScriptType, f.VShift, f.Protection, f.UnderlineType,
                         f.UnderlineColor, f.Unicode, f.Jump);
}

QByteArray ImportParaKey(TRDAlignment a, int li, int ri, int fi, int sb, int sa, TColor color, uint8_t options)
{
    QByteArray key;
    for (int64_t v : {int64_t(a), int64_t(li), int64_t(ri), int64_t(fi), int64_t(sb), int64_t(sa), int64_t(color),
                      int64_t(options)})
        ImportAddKeyInt(key, v);
    return key;
}

QByteArray ImportParaKeyOf(const TParaInfo& p)
{
    return ImportParaKey(p.Alignment, p.LeftIndent, p.RightIndent, p.FirstIndent, p.SpaceBefore, p.SpaceAfter,
                         p.Background.Color, p.Options);
}

}  // namespace

// Text styles by key (the first one of equal values), paragraph styles by a
// key of their plain values (all of them in order: tabs, border and line
// spacing are compared afterwards).
struct TRDRTFReaderProperties::TStyleKeys {
    // Held only to notice that another sheet is in use; the index does not own it.
    const TRDStyle* Sheet = nullptr;
    int TextCount = 0;
    int ParaCount = 0;
    QHash<QByteArray, int> Text;
    QHash<QByteArray, std::vector<int>> Para;

    // Brings the index up to date with the sheet by reading only the styles added since the last
    // call. Styles already indexed are taken to keep their values and places; a different sheet or
    // a smaller count starts the index afresh.
    void Sync(const TRDStyle& sheet)
    {
        if (Sheet != &sheet || sheet.TextStyles().Count() < TextCount || sheet.ParaStyles().Count() < ParaCount) {
            Sheet = &sheet;
            TextCount = ParaCount = 0;
            Text.clear();
            Para.clear();
        }
        for (; TextCount < sheet.TextStyles().Count(); ++TextCount) {
            const QByteArray key = ImportTextKeyOf(*sheet.TextStyles().Items(TextCount));
            if (!Text.contains(key))  // the first of equal styles
                Text.insert(key, TextCount);
        }
        for (; ParaCount < sheet.ParaStyles().Count(); ++ParaCount)
            Para[ImportParaKeyOf(*sheet.ParaStyles().Items(ParaCount))].push_back(ParaCount);
    }
};

bool TRDRTFReaderProperties::StyleAllowed(int styleNo, bool text) const
{
    // Without a filter every style may be chosen. The closest-style searches ask this for each
    // candidate.
    return !StyleFilter || StyleFilter(styleNo, text);
}

// ---- text styles ----

int TRDRTFReaderProperties::TextStyleFor(bool unicode, bool noteReference)
{
    // The number is returned as given, without a check against the sheet's count.
    if (TextStyleMode == rdrsUseSpecified)
        return FTextStyleNo;
    // Style 0 is the answer whenever there is nothing to work with. An empty sheet also ends here,
    // so no style is added to it.
    if (!Reader || !Style || Reader->Tables.Fonts.Fonts.empty() || Style->TextStyles().Count() == 0)
        return 0;
    const TRDRTFCharProperties& ch = Reader->State.Format.Char;
    const TRDRTFFontList& fonts = Reader->Tables.Fonts;
    ImportTextWish w;
    w.Charset = fonts.StyleCharsetOf(ch.FontIndex);
    if (!ch.FontNameOverride.isEmpty()) {
        w.Name = ch.FontNameOverride;
        // For these two names, compared with case, the charset no longer comes from the font table
        // entry, which may belong to another font.
        if (w.Name == QLatin1String("Symbol") || w.Name == QLatin1String("Wingdings"))
            w.Charset = 2;
    } else {
        w.Name = AnsiToQString(fonts.CodePageOf(ch.FontIndex, CP_ACP), fonts.NameOf(ch.FontIndex));
    }
    w.LowerName = w.Name.toLower();
    // A size of 0 would make the shift computation below divide by zero.
    w.Size = ch.Size == 0 ? 1 : ch.Size;
    w.Color = ch.Color;
    w.BackColor = ch.BackColor;
    w.UnderlineColor = ch.UnderlineColor;
    // Clamped so that a number out of range in the file still casts to one of the 13 values from 0
    // to 12.
    w.UnderlineType = static_cast<TRDUnderlineType>(std::clamp(ch.UnderlineKind, 0, 12));
    w.Styles = ch.Styles & (fsBold | fsItalic | fsUnderline | fsStrikeOut);
    w.AllCaps = ch.ExtraStyles & rdfsAllCaps;
    w.Scale = ch.ScaleX;
    w.Spacing = TwipsToPixelsR(ch.Spacing);
    w.SubSuper = static_cast<TRDSubSuperScriptType>(std::clamp(ch.SubSuper, 0, 2));
    w.Shift = ch.VShift;
    // Half-points over points, as a percentage: a shift of 6 half-points at size 12 is 3 points,
    // and 6 * 50 / 12 gives 25.
    w.VShift = RTFSaturate(static_cast<double>(ch.VShift) * 50.0 / w.Size);
    w.Protection = noteReference ? rdprDoNotAutoSwitch : 0;
    w.Unicode = unicode;
    w.Hypertext = IsHyperlinkField();

    const TFontInfos& styles = Style->TextStyles();
    if (TextStyleMode == rdrsUseClosest) {
        // Only a score above 0 replaces these, and equal scores keep the earlier style. Style 0 is
        // therefore returned when every style is skipped or none scores above 0.
        int best = 0, bestScore = 0;
        for (int i = 0; i < styles.Count(); ++i) {
            const TFontInfo& f = *styles.Items(i);
            // These conditions exclude a style outright, whatever its score. Hyperlink text takes
            // only Jump styles; other text takes them only with UseHypertextStyles.
            if (f.Unicode != unicode || (w.Hypertext && !f.Jump) || (!w.Hypertext && f.Jump && !UseHypertextStyles)
                || !StyleAllowed(i, true))
                continue;
            int64_t score = 0;
            if (f.FontName.toLower() == w.LowerName)
                score += 10000;
            if (f.Charset == w.Charset)
                score += 50000;
            else if (f.Charset == DEFAULT_CHARSET || w.Charset == DEFAULT_CHARSET)
                score += 12500;
            score += ValueLikeness(w.Size, f.Size, 10000);
            score += ColorLikeness(f.Color, w.Color, 3333, 3000);
            score += ColorLikeness(f.BackColor, w.BackColor, 10000, 50000);
            score += ColorLikeness(f.UnderlineColor, w.UnderlineColor, 10000, 50000);
            if (bool(f.StyleEx & rdfsAllCaps) == w.AllCaps)
                score += 50000;
            for (uint8_t bit : {fsBold, fsItalic, fsUnderline, fsStrikeOut})
                if (bool(f.Style & bit) == bool(w.Styles & bit))
                    score += 50000;
            // Both are underlined, so the loop above gave 50000 for it; a different kind of line
            // takes half of that back.
            if ((f.Style & fsUnderline) && (w.Styles & fsUnderline) && f.UnderlineType != w.UnderlineType)
                score -= 25000;
            if ((f.Style == 0) == (w.Styles == 0))
                score += 50000;
            // A scale of 80 against 100 gives 0.8 * 300 = 240. A difference above 100 makes the
            // term negative.
            score += ImportRound((1.0 - std::fabs(double(f.CharScale) - w.Scale) / 100.0) * 300.0);
            score += ValueLikeness(w.Spacing, f.CharSpacing, 10000);
            if (f.SubSuperScriptType == w.SubSuper)
                score += 50000;
            // Shifts in different directions cost points; only those of the same direction are
            // compared by amount.
            if (ImportSign(f.VShift) != ImportSign(w.Shift))
                score -= 50000;
            else
                score += ValueLikeness(f.VShift, w.VShift, 50000);
            // Quarters what has been collected so far, even when the all-caps flags agree. The
            // protection points come after it and count in full: 400000 becomes 100000, then
            // 200000 with matching protection.
            if (f.StyleEx != 0)
                score /= 4;
            if (f.Protection == w.Protection)
                score += 100000;
            const int s = static_cast<int>(std::clamp<int64_t>(score, INT_MIN, INT_MAX));
            if (s > bestScore) {
                bestScore = s;
                best = i;
            }
        }
        return best;
    }

    // rdrsAddIfNeeded.
    if (!FStyleKeys)
        FStyleKeys = std::make_shared<TStyleKeys>();
    // Must precede the lookup, since styles can have been added to the sheet elsewhere, for
    // instance by TableParaStyle for paragraphs, or the sheet can have been exchanged.
    FStyleKeys->Sync(*Style);
    const uint8_t styleEx = w.AllCaps ? rdfsAllCaps : 0;
    auto find = [&](bool jump) {
        return FStyleKeys->Text.value(ImportTextKey(w.LowerName, w.Size, w.Color, w.BackColor, w.Styles, w.Charset,
                                                    w.Scale, w.Spacing, styleEx, w.SubSuper, w.VShift, w.Protection,
                                                    w.UnderlineType, w.UnderlineColor, unicode, jump),
                                      -1);
    };
    int found = find(w.Hypertext);
    // Ordinary text may share a hyperlink style here. Of two matches the lower number wins, as in
    // a scan from the front: a plain match at 7 and a Jump match at 3 give 3.
    if (!w.Hypertext && UseHypertextStyles) {
        const int other = find(true);
        if (other >= 0 && (found < 0 || other < found))
            found = other;
    }
    if (found >= 0)
        return found;
    // The fields set below are the ones in the key, with the same values, so the next run with
    // this formatting finds this style and adds no second one.
    TFontInfo* f = Style->TextStyles().Add();
    f->Standard = false;
    f->FontName = w.Name;
    f->Size = w.Size;
    f->Color = w.Color;
    f->BackColor = w.BackColor;
    f->Style = w.Styles;
    f->Charset = static_cast<uint8_t>(w.Charset);
    f->CharScale = w.Scale;
    f->CharSpacing = w.Spacing;
    f->StyleEx = styleEx;
    f->SubSuperScriptType = w.SubSuper;
    f->VShift = w.VShift;
    f->Protection = w.Protection;
    f->UnderlineType = w.UnderlineType;
    f->UnderlineColor = w.UnderlineColor;
    f->Unicode = unicode;
    f->Jump = w.Hypertext;
    // Only now are all fields set. Indexing the style earlier would store it under the key of its
    // initial values.
    FStyleKeys->Sync(*Style);
    return Style->TextStyles().Count() - 1;
}

// ---- paragraph styles ----

namespace {

QString ImportTabLeader(int leader)
{
    switch (leader) {
    case 1: return QStringLiteral(".");
    case 2: return QString(QChar(0xB7));
    case 3: return QStringLiteral("-");
    case 4: return QStringLiteral("_");
    case 5: return QStringLiteral("=");
    // An unknown leader number gives an empty string, the same as no leader.
    default: return {};
    }
}

TRDTabAlign ImportTabAlign(int kind)
{
    // Kinds 1 and 3 both become right tabs; any number other than 1, 2 and 3 becomes a left tab.
    return kind == 1 || kind == 3 ? TRDTabAlign::rdtaRight : kind == 2 ? TRDTabAlign::rdtaCenter
                                                                        : TRDTabAlign::rdtaLeft;
}

}  // namespace

int TRDRTFReaderProperties::NewParaStyle()
{
    if (ParaStyleMode == rdrsUseSpecified)
        return FParaStyleNo;
    if (!Reader || !Style || Style->ParaStyles().Count() == 0)
        return 0;
    TRDRTFParaProperties& para = Reader->State.Format.Para;
    // Works on the reader's own paragraph state, as para is a reference, and runs before any of
    // its fields is read.
    para.Complete();
    const double f = TwipsToPixels;
    ImportParaWish w;
    w.Alignment = static_cast<TRDAlignment>(std::clamp(para.Alignment, 0, 3));
    w.Left = TwipsToPixelsR(para.LeftIndent);
    w.Right = TwipsToPixelsR(para.RightIndent);
    w.First = TwipsToPixelsR(para.FirstIndent);
    w.Before = TwipsToPixelsR(para.SpaceBefore);
    w.After = TwipsToPixelsR(para.SpaceAfter);
    w.Color = para.ShadingColor;
    w.Options = (para.KeepTogether ? rdpaoKeepLinesTogether : 0) | (para.KeepWithNext ? rdpaoKeepWithNext : 0);
    w.SlMult = para.LineSpacingMultiple;
    // Widened before taking the absolute value, because the lowest int has no positive
    // counterpart. The division drops the fraction: 360 gives 150, -360 also gives 150, and 250
    // gives 104.
    w.Percent = static_cast<int>(std::min<int64_t>(std::llabs(int64_t(para.LineSpacing)) * 100 / 240, INT_MAX));
    for (const TRDRTFTab& t : para.Tabs)
        w.Tabs.Add(TwipsToPixelsR(t.Position), ImportTabAlign(t.Kind), ImportTabLeader(t.Leader));
    const TRDRTFBorderSide* sides[4];
    for (int s = 0; s < 4; ++s) {
        sides[s] = para.Border.FindSide(s);
        // A side with kind 0 draws nothing, so it is treated like a missing one from here on.
        if (sides[s] && sides[s]->Kind == 0)
            sides[s] = nullptr;
    }
    ImportParaBorder& b = w.Border;
    b.Has = sides[0] || sides[1] || sides[2] || sides[3];
    if (b.Has) {
        for (int s = 0; s < 4; ++s) {
            const TRDRTFBorderSide* side = para.Border.FindSide(s);
            ImportRectSide(b.Offsets, s) = side ? TwipsToPixelsR(side->Spacing) : 0;
            b.Visible[s] = sides[s] != nullptr;
        }
        // A style has one look for all its sides, so one side has to stand for the paragraph: the
        // first present of top, left, bottom and right. The others keep only their visibility and
        // offset.
        const int main = sides[1] ? 1 : sides[0] ? 0 : sides[3] ? 3 : 2;
        const ImportBorderLook look = ImportBorderStyleOf(sides[main]->Kind, sides[main]->Width * f, main);
        b.Style = look.Style;
        b.Width = look.Width;
        b.Internal = look.Internal;
        // A border without a colour of its own is drawn in the text colour.
        b.Color = sides[main]->Color == clNone ? clWindowText : sides[main]->Color;
    }

    const TParaInfos& styles = Style->ParaStyles();
    if (ParaStyleMode == rdrsUseClosest) {
        // With SpacesInTab above 0, tab stops are left out of the comparison.
        const bool noTabScore = Style->SpacesInTab > 0;
        int best = 0, bestScore = 0;
        for (int i = 0; i < styles.Count(); ++i) {
            if (!StyleAllowed(i, false))
                continue;
            const TParaInfo& p = *styles.Items(i);
            // The wanted indents and spacings carry no allowance for a border yet, so the
            // candidate's border thickness is added to them before each comparison.
            const int o = p.Border.GetTotalWidth();
            int64_t score = 0;
            if (p.Alignment == w.Alignment)
                score += 50000;
            // Any option counts against a style, even a wanted one: the 500 points for each
            // matching flag below do not make up for it.
            if (p.Options != 0)
                score -= 100000;
            score += ValueLikeness(double(w.Left) + o, p.LeftIndent, 1000);
            score += ValueLikeness(double(w.Right) + o, p.RightIndent, 1000);
            score += ValueLikeness(w.First, p.FirstIndent, 1000);
            score += ValueLikeness(double(w.Before) + o, p.SpaceBefore, 1000);
            score += ValueLikeness(double(w.After) + o, p.SpaceAfter, 1000);
            score += ColorLikeness(p.Background.Color, w.Color, 10000, 50000);
            if (bool(p.Options & rdpaoKeepLinesTogether) == para.KeepTogether)
                score += 500;
            if (bool(p.Options & rdpaoKeepWithNext) == para.KeepWithNext)
                score += 500;
            if (w.SlMult) {
                const int pp = std::max(w.Percent, 100);
                // Spacing of this type up to 1 counts as single: it gains 5000 when at most 100
                // percent is wanted and nothing for more. Above 1 it costs 20000.
                if (p.LineSpacingType == TRDLineSpacingType::rdlsSpaceBetween)
                    score += p.LineSpacing > 1 ? -20000 : (pp <= 100 ? 5000 : 0);
                else
                    score += ValueLikeness(pp, std::max(p.LineSpacing, 100), 5000);
            }
            if (b.Has) {
                for (int s = 0; s < 4; ++s) {
                    TRDRect off = b.Offsets;
                    TRDRect bo = p.Border.BorderOffsets, bg = p.Background.BorderOffsets;
                    score += ValueLikeness(ImportRectSide(off, s), ImportRectSide(bo, s), 1000);
                    score += ValueLikeness(ImportRectSide(off, s), ImportRectSide(bg, s), 1000);
                }
                for (int s = 0; s < 4; ++s) {
                    const bool visible = ImportSideVisible(p.Border.VisibleBorders, s);
                    const bool none = p.Border.Style == TRDBorderStyle::rdbNone;
                    if (!sides[s]) {
                        // An unwanted side earns points when the style does not draw it either. A
                        // wanted side that the style lacks earns nothing.
                        score += none || !visible ? 20000 : 0;
                    } else if (!none && visible) {
                        const ImportBorderLook look = ImportBorderStyleOf(sides[s]->Kind, sides[s]->Width * f, s);
                        score += ValueLikeness(look.Width, p.Border.Width, 1000);
                        score += ValueLikeness(look.Internal, p.Border.InternalWidth, 1000);
                        score += ColorLikeness(p.Border.Color, sides[s]->Color, 3333, 3000);
                        score += look.Style == p.Border.Style ? 6000 : 5000;
                    }
                }
                if (!noTabScore) {
                    const int n = std::min(p.Tabs.Count(), w.Tabs.Count());
                    for (int t = 0; t < n; ++t) {
                        const TRDTabInfo& a = *w.Tabs.GetItem(t);
                        const TRDTabInfo& c = *p.Tabs.GetItem(t);
                        score += ValueLikeness(a.Position(), c.Position(), 200);
                        score += a.Align == c.Align ? 100 : 0;
                        score += a.Leader == c.Leader ? 50 : 0;
                    }
                    // With n the smaller count, this comes to -400 for each tab that one list has
                    // more than the other: 3 tabs against 1 give 800 - 1200 - 400 = -800.
                    score += 800 * n - 400 * p.Tabs.Count() - 400 * w.Tabs.Count();
                }
            } else if (p.Border.Style == TRDBorderStyle::rdbNone) {
                score += 20000;
            }
            const int s = static_cast<int>(std::clamp<int64_t>(score, INT_MIN, INT_MAX));
            if (s > bestScore) {
                bestScore = s;
                best = i;
            }
        }
        return best;
    }

    // rdrsAddIfNeeded.
    if (b.Has) {
        // The border lies within the indents and spacings, so these must be large enough for its
        // offset and thickness. This comes before the key is built, as both the search and the
        // added style use the raised values.
        const int t = ImportTotalWidth(b.Style, b.Width, b.Internal);
        // Raises a value but never lowers it. A double border of width 1 and gap 1 has t = 3; with
        // an offset of 5 an indent of 0 becomes 7, while one of 20 stays.
        auto atLeast = [t](int& value, int offset) {
            value = static_cast<int>(std::clamp<int64_t>(std::max<int64_t>(value, int64_t(offset) + t - 1), INT_MIN,
                                                         INT_MAX));
        };
        atLeast(w.Left, b.Offsets.Left);
        atLeast(w.Before, b.Offsets.Top);
        atLeast(w.Right, b.Offsets.Right);
        atLeast(w.After, b.Offsets.Bottom);
    }
    // A spacing below single (\sl0 among them) counts as single.
    const int percent = std::max(w.Percent, 100);
    if (!FStyleKeys)
        FStyleKeys = std::make_shared<TStyleKeys>();
    FStyleKeys->Sync(*Style);
    // The bucket holds the styles whose alignment, distances, colour and options are equal. Their
    // numbers ascend, so the first that passes the remaining tests is the earliest in the sheet.
    const auto bucket =
        FStyleKeys->Para.constFind(ImportParaKey(w.Alignment, w.Left, w.Right, w.First, w.Before, w.After, w.Color,
                                                 w.Options));
    if (bucket != FStyleKeys->Para.constEnd()) {
        for (int i : *bucket) {
            const TParaInfo& p = *styles.Items(i);
            if (w.SlMult) {
                if (p.LineSpacingType == TRDLineSpacingType::rdlsSpaceBetween) {
                    // Spacing of this type up to 1 is taken as equal to 100 percent, so it fits
                    // only when no more than single is wanted.
                    if (p.LineSpacing > 1 || percent > 100)
                        continue;
                } else if (p.LineSpacing != percent && !(p.LineSpacing < 100 && percent < 100)) {
                    continue;
                }
            }
            if (Style->SpacesInTab <= 0 && !p.Tabs.IsEqual(w.Tabs))
                continue;
            if (!b.Has) {
                if (p.Border.Style != TRDBorderStyle::rdbNone)
                    continue;
            } else {
                const TRDBorder& pb = p.Border;
                // The gap is not compared for a single border, which has none. The offsets must
                // agree in both the border and the background, as an added style gets them in
                // both.
                if (pb.Style != b.Style || pb.Width != b.Width || pb.Color != b.Color
                    || (b.Style != TRDBorderStyle::rdbSingle && pb.InternalWidth != b.Internal)
                    || !pb.VisibleBorders.IsEqualToValues(b.Visible[0], b.Visible[1], b.Visible[2], b.Visible[3])
                    || !pb.BorderOffsets.IsEqual(b.Offsets) || !p.Background.BorderOffsets.IsEqual(b.Offsets))
                    continue;
            }
            return i;
        }
    }
    TParaInfo* p = Style->ParaStyles().Add();
    p->Standard = false;
    p->Alignment = w.Alignment;
    p->FirstIndent = w.First;
    p->LeftIndent = w.Left;
    p->RightIndent = w.Right;
    p->SpaceBefore = w.Before;
    p->SpaceAfter = w.After;
    if (w.SlMult) {
        p->LineSpacingType = TRDLineSpacingType::rdlsPercent;
        // Stores the raised percentage, the value the search compares with, so a repeated
        // paragraph finds this style.
        p->LineSpacing = percent;
    }
    p->Background.Color = w.Color;
    p->Options = w.Options;
    p->Tabs = w.Tabs;
    if (b.Has) {
        p->Border.Style = b.Style;
        p->Border.Width = b.Width;
        p->Border.InternalWidth = b.Internal;
        p->Border.Color = b.Color;
        p->Border.VisibleBorders.SetValues(b.Visible[0], b.Visible[1], b.Visible[2], b.Visible[3]);
        p->Border.BorderOffsets = b.Offsets;
        p->Background.BorderOffsets = b.Offsets;
    } else {
        // Set explicitly because the search accepts a style for a borderless paragraph only with
        // this value.
        p->Border.Style = TRDBorderStyle::rdbNone;
    }
    // Comes after the last assignment, since the key is taken from the style's values at this
    // moment.
    FStyleKeys->Sync(*Style);
    return Style->ParaStyles().Count() - 1;
}
