/*
 * Translates parsed RTF keywords, given as a property id and a number, into formatting state.
 * Three entry points share the work: one fills the character, paragraph, section, document and row
 * state, one a paragraph's numbering marker, and one a level of the list table. Font, colour and
 * list numbers are resolved against the document tables when the keyword is applied, so those
 * tables must be filled first. Tabs, cells and colours are built with an open last entry, which a
 * finishing call drops. Blending of shading colours also waits for that call, when both colours
 * are known.
 */
#include "interchange/RDRTFProps.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "styles/RDTextStyles.h"

namespace {

constexpr int RTFIntMax = std::numeric_limits<int>::max();
constexpr int RTFIntMin = std::numeric_limits<int>::min();

// System colours are resolved to plain 24-bit values because RTFBlendColor works byte by byte. A
// missing colour counts as white, so shading over "no colour" blends with white.
TColor RTFResolvedOrWhite(TColor c)
{
    if (c == clNone)
        return clWhite;
    return ColorToRGB(c) & 0xFFFFFF;
}

// Any nonzero value, negative ones included, turns the style on; zero turns it off and leaves the
// other bits alone.
void RTFSetStyleBit(uint8_t& styles, uint8_t bit, int32_t value)
{
    if (value != 0)
        styles |= bit;
    else
        styles &= static_cast<uint8_t>(~bit);
}

// A colour-table entry for a colour keyword; nothing outside the table.
bool RTFTableColor(const TRDRTFDocTables& tables, int32_t n, TColor& color)
{
    const auto c = tables.Colors.Color(n);
    // The output is untouched on failure, so a caller that ignores the result keeps the colour it
    // had before.
    if (!c)
        return false;
    color = *c;
    return true;
}

// Each suffix starts with a blank, so only a separate last word of a font name matches.
// FinishTable compares it only for fonts of the paired character set.
const std::array<std::pair<int, const char*>, 5> RTFCharsetSuffixes = {{
    {161, " greek"}, {162, " tur"}, {186, " baltic"}, {204, " cyr"}, {238, " ce"}}};

// The Mac character sets: each one's code page (read with a converter, or,
// where none exists, with the Windows code page of the same script, which
// has the script's letters where the Mac one has them), and the Windows
// character set of its script.
struct TRTFMacCharset {
    int Charset;
    TRDCodePage CodePage;
    int WindowsCharset;
};
// Searched by Charset, which is unique here, so the order of rows is free. Code pages do repeat,
// so a search by code page would be ambiguous.
constexpr TRTFMacCharset RTFMacCharsets[] = {
    {77, 10000, 77},   // Roman
    {78, 10001, 128},  // Japanese
    {79, 10003, 129},  // Korean
    {80, 10008, 134},  // Simplified Chinese
    {81, 10002, 136},  // Traditional Chinese
    {82, 10003, 129},  // Korean (Johab)
    {83, 1255, 177},   // Hebrew
    {84, 1256, 178},   // Arabic
    {85, 1253, 161},   // Greek
    {86, 10000, 162},  // Turkish: Roman but for six letters
    {87, 874, 222},    // Thai
    {88, 10029, 238},  // Central European
    {89, 10007, 204},  // Cyrillic
};

// The Windows character set of each code page a style can be given.
constexpr std::pair<TRDCodePage, int> RTFCodePageCharsets[] = {
    {1252, 0},    {10000, 77},  {932, 128},   {10001, 128}, {949, 129},   {10003, 129}, {1361, 130},
    {936, 134},   {10008, 134}, {950, 136},   {10002, 136}, {1253, 161},  {1254, 162},  {1258, 163},
    {1255, 177},  {1256, 178},  {1257, 186},  {1251, 204},  {10007, 204}, {874, 222},   {1250, 238},
    {10029, 238},
};

// Gives the side that the latest border-side keyword selected, creating the row, cell or side if
// it does not exist yet. Null means a character border, for which the callers drop type, width and
// colour. Use the pointer at once: adding a cell may move the cells it points into.
TRDRTFBorderSide* RTFTargetSide(TRDRTFFormatState& state)
{
    switch (state.BorderTarget) {
    case TRDRTFBorderTarget::Para:
        return &state.Para.Border.Side(state.Para.CurrentSide);
    case TRDRTFBorderTarget::Row: {
        auto& row = state.RowProps();
        return &row.Border.Side(row.CurrentSide);
    }
    case TRDRTFBorderTarget::Cell: {
        auto& cell = state.RowProps().CurrentCell();
        return &cell.Border.Side(cell.CurrentSide);
    }
    case TRDRTFBorderTarget::Char:
        break;
    }
    return nullptr;
}

// Keeps a side number usable as an index into the four sides: -1 becomes 0 and 9 becomes 3.
int RTFSideIndex(int32_t side)
{
    return std::clamp(side, 0, 3);
}

}  // namespace

int RTFNegate(int32_t value)
{
    // The smallest int has no positive counterpart, and negating it would overflow, so it becomes
    // the largest int.
    return value == RTFIntMin ? RTFIntMax : -value;
}

int RTFAbs(int32_t value)
{
    return value < 0 ? RTFNegate(value) : value;
}

int RTFSaturate(double value)
{
    if (std::isnan(value))
        return 0;
    const double r = std::nearbyint(value);
    // The limits are tested before the cast, because converting a double outside the int range is
    // undefined behaviour.
    if (r >= static_cast<double>(RTFIntMax))
        return RTFIntMax;
    if (r <= static_cast<double>(RTFIntMin))
        return RTFIntMin;
    return static_cast<int>(r);
}

int RTFHalfPointsToPoints(int32_t halfPoints)
{
    // Exact in integers: an odd count is a tie, which goes to the even neighbour.
    const int64_t h = halfPoints;
    int64_t q = h / 2;
    if (h % 2 != 0) {
        // Division truncates towards zero, so a negative odd count needs one less to reach the
        // floor. For 5, q is 2, which is even and stays 2; for 7, q is 3 and becomes 4; for -5, q
        // is -2, the floor is -3 and the result is -2.
        const int64_t lowOrHigh = h < 0 ? q - 1 : q;  // floor(h / 2)
        q = (lowOrHigh % 2 == 0) ? lowOrHigh : lowOrHigh + 1;
    }
    return static_cast<int>(q);
}

// Mixes two colours, with s as the share of c2 in ten-thousandths: 0 gives c1 and 10000 gives c2,
// and values outside that range are clamped. White mixed with black at 2500 gives 255 * 7500 /
// 10000 = 191 in each channel, the fraction being cut off.
TColor RTFBlendColor(TColor c1, TColor c2, int32_t s)
{
    const int64_t share = std::clamp(s, 0, 10000);
    const TColor a = RTFResolvedOrWhite(c1);
    const TColor b = RTFResolvedOrWhite(c2);
    TColor result = 0;
    // The channels are mixed separately, so that no carry runs from one colour byte into the next.
    for (int shift = 0; shift < 24; shift += 8) {
        const int64_t ca = (a >> shift) & 0xFF;
        const int64_t cb = (b >> shift) & 0xFF;
        result |= static_cast<TColor>((ca * (10000 - share) + cb * share) / 10000) << shift;
    }
    return result;
}

// Highlight numbers count from 1, so 1 is the first entry (black) and 16 the last. Zero and
// anything else outside the range means no highlight. The low byte of an entry is red, as in
// SetComponent, which makes 0xFF0000 blue.
TColor RTFHighlightColor(int32_t n)
{
    static constexpr std::array<TColor, 16> colors = {
        0x000000, 0xFF0000, 0xFFFF00, 0x00FF00, 0xFF00FF, 0x0000FF, 0x00FFFF, 0xFFFFFF,
        0x800000, 0x808000, 0x008000, 0x800080, 0x000080, 0x008080, 0x808080, 0xC0C0C0};
    if (n < 1 || n > 16)
        return clNone;
    return colors[static_cast<size_t>(n - 1)];
}

// A negative count is treated as nothing to skip.
int RTFUnicodeSkipCount(int32_t value)
{
    return std::max(value, 0);
}

// Creates the side on first access and clamps the number, so it always returns a side. To look
// without creating one, use FindSide.
TRDRTFBorderSide& TRDRTFParaBorder::Side(int side)
{
    auto& s = FSides[static_cast<size_t>(RTFSideIndex(side))];
    if (!s)
        s.emplace();
    return *s;
}

// Unlike Side, this neither clamps nor creates: a number outside 0..3 or a side never touched
// gives null.
const TRDRTFBorderSide* TRDRTFParaBorder::FindSide(int side) const
{
    if (side < 0 || side > 3)
        return nullptr;
    const auto& s = FSides[static_cast<size_t>(side)];
    return s ? &*s : nullptr;
}

// A side that exists but still has Kind 0 does not count, since setting a width or colour alone
// also creates the side.
bool TRDRTFParaBorder::HasBorder() const
{
    return std::any_of(FSides.begin(), FSides.end(), [](const auto& s) { return s && s->Kind != 0; });
}

// NumberLevel is not copied, so the caller has to set the level itself. The number type,
// alignment, indents, start value and surrounding texts are overwritten without condition.
void TRDRTFMarkerProperties::AssignLevelDefault(const TRDRTFMarkerProperties& source)
{
    NumberType = source.NumberType;
    MarkerAlign = source.MarkerAlign;
    NumberIndent = source.NumberIndent;
    NumberSpace = source.NumberSpace;
    StartAt = source.StartAt;
    FixedParts = source.FixedParts;
    FixedStyles = source.FixedStyles;
    AfterText = source.AfterText;
    BeforeText = source.BeforeText;
    HangingIndent = source.HangingIndent;
    if (!(source.FixedParts & rtf_mf_Font))
        MarkerFont = source.MarkerFont;
    if (!(source.FixedParts & rtf_mf_Size))
        MarkerSize = source.MarkerSize;
    if (!(source.FixedParts & rtf_mf_Color))
        MarkerColor = source.MarkerColor;
    const uint8_t taken = static_cast<uint8_t>(~source.FixedStyles & 0x0F);
    MarkerStyles = static_cast<uint8_t>((MarkerStyles & ~taken) | (source.MarkerStyles & taken));
}

// The first character of a level text holds the number of characters that follow it; whatever lies
// beyond is cut. With a first byte of 2 and five bytes in all, three remain. A text shorter than
// declared stays as it is, so readers must still go by the real size.
void TRDRTFListLevel97::CutLevelText()
{
    if (!LevelText.isEmpty()) {
        // Going through uint8_t keeps counts of 128 and above positive where char is signed.
        const qsizetype declared = static_cast<uint8_t>(LevelText.at(0));
        if (declared + 1 < LevelText.size())
            LevelText.truncate(declared + 1);
    }
    if (!LevelTextW.isEmpty()) {
        // The wide text carries its own count in its first UTF-16 unit and is cut independently of
        // the byte text.
        const qsizetype declared = LevelTextW.at(0).unicode();
        if (declared + 1 < LevelTextW.size())
            LevelTextW.truncate(declared + 1);
    }
}

// Uses the same layout as the level text: a count byte first, then that many entries.
void TRDRTFListLevel97::CutLevelNumbers()
{
    if (!LevelNumbers.isEmpty()) {
        const qsizetype declared = static_cast<uint8_t>(LevelNumbers.at(0));
        if (declared + 1 < LevelNumbers.size())
            LevelNumbers.truncate(declared + 1);
    }
}

// Returns a position in Lists, not an id. With duplicate ids the first list wins, and -1 means not
// found.
int TRDRTFListTable97::IndexOfId(int32_t id) const
{
    for (size_t i = 0; i < Lists.size(); ++i)
        if (Lists[i].ListId == id)
            return static_cast<int>(i);
    return -1;
}

// The first override with this number wins. The position, or -1, is what ipropLS stores in the
// paragraph, and OverrideOf turns -1 into null.
int TRDRTFListOverrideTable97::IndexOfNumber(int32_t number) const
{
    for (size_t i = 0; i < Overrides.size(); ++i)
        if (Overrides[i].OverrideNumber == number)
            return static_cast<int>(i);
    return -1;
}

// Everything returns to its default except language and font, which depend on the document and so
// are passed in. The font is an index into the font list, not an RTF font number.
void TRDRTFCharProperties::Reset(int language, int fontIndex)
{
    *this = TRDRTFCharProperties();
    Language = language;
    FontIndex = fontIndex;
}

// The last entry is the tab still being described: its kind and leader are collected here until
// ipropTabPos gives its position and opens the next one.
TRDRTFTab& TRDRTFParaProperties::LastTab()
{
    if (Tabs.empty())
        Tabs.emplace_back();
    return Tabs.back();
}

// Settles the values that could not be fixed while keywords were still arriving. It may be called
// repeatedly: the tab work runs once, and shading runs again only if a new percentage was set.
void TRDRTFParaProperties::Complete()
{
    if (ShadingPercent != 0) {
        ShadingColor = RTFBlendColor(ShadingColor, PatternColor, ShadingPercent);
        // Clearing the percentage marks the colour as blended; otherwise a second call would mix
        // in the pattern colour again.
        ShadingPercent = 0;
    }
    if (Completed)
        return;
    Completed = true;
    if (Tabs.empty())
        return;
    // Drops the open entry that follows the last position. Two tab positions leave three entries
    // here, and two survive. A kind or leader never followed by a position disappears with it.
    Tabs.pop_back();
    TRDRTFTabList kept;
    for (const auto& tab : Tabs) {
        // A list tab is not an ordinary tab stop: only its position is kept, and the last one wins
        // if there are several.
        if (tab.IsListTab)
            ListTabPos = tab.Position;
        else
            kept.push_back(tab);
    }
    Tabs = std::move(kept);
}

// Copies everything but the header and footer offsets, which keep the target's values. They are
// saved first because the whole-object assignment overwrites them.
void TRDRTFSectionProperties::Assign(const TRDRTFSectionProperties& source)
{
    const int header = HeaderOffset;
    const int footer = FooterOffset;
    *this = source;
    HeaderOffset = header;
    FooterOffset = footer;
}

// The defaults are created on first demand, with levels numbered 1 to 11 at indexes 0 to 10. Their
// mere existence matters: ApplyRTFMarkerProperty then copies from them and refuses levels outside
// the range.
std::array<TRDRTFMarkerProperties, 11>& TRDRTFSectionProperties::EnsureLevelDefaults()
{
    if (!LevelDefaults) {
        LevelDefaults.emplace();
        for (size_t i = 0; i < LevelDefaults->size(); ++i)
            (*LevelDefaults)[i].NumberLevel = static_cast<int>(i) + 1;
    }
    return *LevelDefaults;
}

// Starts a row definition with one open cell, ready to take the properties that come before its
// right boundary.
void TRDRTFRowProperties::Reset()
{
    *this = TRDRTFRowProperties();
    Cells.emplace_back();
    ShadingPending = true;
    CellOpen = true;
}

// Ends the row definition. Since each boundary opens a further cell, three boundaries leave four
// cells and the last is removed here. The two flags make a repeated call harmless to real cells
// and to colours already blended.
void TRDRTFRowProperties::Finish()
{
    if (CellOpen) {
        if (!Cells.empty())
            Cells.pop_back();
        CellOpen = false;
    }
    if (ShadingPending) {
        for (auto& cell : Cells) {
            if (cell.CellShading != 0) {
                cell.CellColor = RTFBlendColor(cell.CellColor, cell.CellPatternColor, cell.CellShading);
                cell.CellShading = 0;
            }
        }
        ShadingPending = false;
    }
}

// Gives the cell under construction. After Finish no cell is open, so the next cell property
// begins a new one instead of changing the last finished cell.
TRDRTFCellProperties& TRDRTFRowProperties::CurrentCell()
{
    if (Cells.empty() || !CellOpen) {
        Cells.emplace_back();
        CellOpen = true;
    }
    return Cells.back();
}

// Gives the open cell its right edge and opens the next cell, so a cell's properties have to
// arrive before its boundary.
void TRDRTFRowProperties::AddCellX(int32_t boundary)
{
    auto& cell = CurrentCell();
    const auto defined = Cells.size() - 1;
    // The open cell is not counted as defined. At the limit the boundary is ignored and the same
    // cell stays open, so the row cannot grow further.
    if (defined >= static_cast<size_t>(RTFMaxCellsPerRow))
        return;
    if (defined > 0) {
        const int previous = Cells[defined - 1].RightBoundary;
        // Boundaries are kept strictly increasing so that each cell has a positive width: after
        // 2000, a boundary of 1500 becomes 2001. Only at the largest int does it repeat, because
        // adding one would overflow.
        if (boundary <= previous)
            boundary = previous == RTFIntMax ? previous : previous + 1;
    }
    // Written before the next cell is added, because growing the list may invalidate the
    // reference.
    cell.RightBoundary = boundary;
    Cells.emplace_back();
    CellOpen = true;
}

// A percentage is stored as a negative width, so the sign depends on whether the unit is already
// known.
void TRDRTFRowProperties::SetWidth(int32_t width)
{
    Width = PercentWidth ? RTFNegate(width) : width;
}

// Width and unit may arrive in either order: 5000 followed by unit 2, or unit 2 followed by 5000,
// both end as -5000. Units other than 2 and 3 discard the width.
void TRDRTFRowProperties::SetWidthUnits(int32_t units)
{
    if (units == 2) {
        // The check keeps a repeated unit 2 from flipping the sign back.
        if (!PercentWidth)
            Width = RTFNegate(Width);
        PercentWidth = true;
    } else if (units != 3) {
        Width = 0;
    }
}

// The default character set says nothing about the encoding, so the document's code page is used.
// Mac sets come from the table above, and the remaining ones are looked up by their byte value.
TRDCodePage RTFCodePageOfCharset(int charset, TRDCodePage documentCodePage)
{
    if (charset == DEFAULT_CHARSET)
        return documentCodePage;
    for (const TRTFMacCharset& mac : RTFMacCharsets)
        if (mac.Charset == charset)
            return mac.CodePage;
    return CodePageOfCharset(static_cast<uint8_t>(charset));
}

// An explicit code page outranks the character set: page 1251 gives 204 whatever the charset is. A
// page not in the table gives the default set. Without a page, a Mac set is mapped to its Windows
// counterpart, 89 to 204 for example, and other sets pass unchanged.
int RTFStyleCharset(int charset, TRDCodePage codePage)
{
    if (codePage != 0) {
        for (const auto& [page, windows] : RTFCodePageCharsets)
            if (page == codePage)
                return windows;
        return DEFAULT_CHARSET;
    }
    for (const TRTFMacCharset& mac : RTFMacCharsets)
        if (mac.Charset == charset)
            return mac.WindowsCharset;
    return charset;
}

// Opens a font entry. The name, charset, code page and family calls that follow all act on this
// last entry and do nothing while the list is empty.
void TRDRTFFontList::AddFont(int32_t number)
{
    TRDRTFFont font;
    font.FontNumber = number;
    Fonts.push_back(font);
}

void TRDRTFFontList::AppendNameByte(char c)
{
    if (!Fonts.empty())
        Fonts.back().FontName.append(c);
}

void TRDRTFFontList::SetCharset(int32_t charset)
{
    if (Fonts.empty())
        return;
    // Brings the value into 0..255, so that the later cast to a byte loses nothing. Values from
    // 256 up count as the Mac Roman set, 77.
    if (charset >= 256)
        charset = 77;
    else if (charset < 0)
        charset = DEFAULT_CHARSET;
    Fonts.back().FontCharset = charset;
}

void TRDRTFFontList::SetCodePage(int32_t codePage)
{
    // An unusable page is ignored, leaving FontCodePage as it was; 0 there means none was given,
    // and CodePageOf then goes by the charset.
    if (Fonts.empty() || codePage <= 0 || !CodePageKnown(static_cast<TRDCodePage>(codePage)))
        return;
    Fonts.back().FontCodePage = static_cast<TRDCodePage>(codePage);
}

void TRDRTFFontList::SetFamily(int family)
{
    if (!Fonts.empty())
        Fonts.back().FontFamily = family;
}

// Removes the script word from names such as "Arial Cyr" with charset 204, leaving "Arial". It
// must run once the names are complete, since they arrive byte by byte.
void TRDRTFFontList::FinishTable()
{
    for (auto& font : Fonts) {
        for (const auto& [charset, suffix] : RTFCharsetSuffixes) {
            if (font.FontCharset != charset)
                continue;
            const QByteArray s(suffix);
            // The strict size comparison keeps a name that consists only of the suffix from
            // becoming empty.
            if (font.FontName.size() > s.size()
                && font.FontName.right(s.size()).compare(s, Qt::CaseInsensitive) == 0)
                font.FontName.chop(s.size());
        }
    }
}

int TRDRTFFontList::IndexOfNumber(int32_t number) const
{
    for (size_t i = 0; i < Fonts.size(); ++i)
        if (Fonts[i].FontNumber == number)
            return static_cast<int>(i);
    return -1;
}

// Tries the wanted number, then the default font, then falls back to index 0. The result is never
// negative, but with an empty table even 0 is no valid index, which is why Font checks the range.
int TRDRTFFontList::Lookup(int32_t number, int32_t defFontNumber) const
{
    int index = IndexOfNumber(number);
    if (index < 0)
        index = IndexOfNumber(defFontNumber);
    return index < 0 ? 0 : index;
}

const TRDRTFFont* TRDRTFFontList::Font(int index) const
{
    if (index < 0 || static_cast<size_t>(index) >= Fonts.size())
        return nullptr;
    return &Fonts[static_cast<size_t>(index)];
}

int TRDRTFFontList::CharsetOf(int index) const
{
    const auto* font = Font(index);
    return font ? font->FontCharset : DEFAULT_CHARSET;
}

// The font's own code page comes first, then the one implied by its charset. The document's page
// serves when there is no such font or its charset is the default.
TRDCodePage TRDRTFFontList::CodePageOf(int index, TRDCodePage documentCodePage) const
{
    const auto* font = Font(index);
    if (!font)
        return documentCodePage;
    if (font->FontCodePage != 0)
        return font->FontCodePage;
    return RTFCodePageOfCharset(font->FontCharset, documentCodePage);
}

int TRDRTFFontList::StyleCharsetOf(int index) const
{
    const auto* font = Font(index);
    return font ? RTFStyleCharset(font->FontCharset, font->FontCodePage) : DEFAULT_CHARSET;
}

QByteArray TRDRTFFontList::NameOf(int index) const
{
    const auto* font = Font(index);
    return font ? font->FontName : QByteArray();
}

// Starts with one open entry. An entry that receives no component keeps clWindowText, which stands
// for the automatic colour.
void TRDRTFColorList::Start()
{
    Colors.assign(1, clWindowText);
    FStarted = true;
}

void TRDRTFColorList::NewEntry()
{
    Colors.push_back(clWindowText);
}

// Puts red in the low byte, green in the second and blue in the third: 255, 128, 0 gives 0x0080FF.
// Components are combined with OR, so each is expected once per entry.
void TRDRTFColorList::SetComponent(TRDRTFPropertyId component, int32_t value)
{
    if (Colors.empty())
        return;
    int shift = 0;
    if (component == ipropGreen)
        shift = 8;
    else if (component == ipropBlue)
        shift = 16;
    else if (component != ipropRed)
        return;
    TColor& c = Colors.back();
    // The first component, even if it is 0, replaces the automatic colour. An explicit black
    // therefore stays distinct from an entry without components.
    if (c == clWindowText)
        c = 0;
    c |= static_cast<TColor>(std::clamp(value, 0, 255)) << shift;
}

// Drops the entry opened after the last finished colour: Start and three NewEntry calls leave four
// entries, of which three remain. Clearing FStarted keeps a second call from removing a real
// colour.
void TRDRTFColorList::RemoveUnfinished()
{
    if (FStarted && !Colors.empty())
        Colors.pop_back();
    FStarted = false;
}

std::optional<TColor> TRDRTFColorList::Color(int32_t n) const
{
    if (n < 0 || static_cast<size_t>(n) >= Colors.size())
        return std::nullopt;
    return Colors[static_cast<size_t>(n)];
}

TRDRTFStyleSheetEntry& TRDRTFStyleSheet::AddEntry()
{
    Entries.emplace_back();
    // Until told otherwise, a style is followed by itself, expressed as its index in Entries
    // rather than its RTF number.
    Entries.back().NextStyle = static_cast<int>(Entries.size()) - 1;
    return Entries.back();
}

int TRDRTFStyleSheet::IndexOfNumber(int32_t number) const
{
    for (size_t i = 0; i < Entries.size(); ++i)
        if (Entries[i].Number == number)
            return static_cast<int>(i);
    return -1;
}

// Row state comes into being with the first row or cell keyword, so text outside tables carries
// none.
TRDRTFRowProperties& TRDRTFFormatState::RowProps()
{
    if (!Row)
        Row.emplace();
    return *Row;
}

void TRDRTFFormatState::Assign(const TRDRTFFormatState& source)
{
    Char = source.Char;
    Para = source.Para;
    // Goes through the section's own Assign so that this state's header and footer offsets survive
    // the copy.
    Section.Assign(source.Section);
    Doc = source.Doc;
    Row = source.Row;
    BorderTarget = source.BorderTarget;
}

// Applies one keyword to the state. False means only that the id has no case here; a value that is
// ignored, such as a colour number outside the table, still returns true.
bool ApplyRTFProperty(TRDRTFFormatState& state, const TRDRTFDocTables& tables, TRDRTFPropertyId id,
                      int32_t value)
{
    auto& ch = state.Char;
    auto& pa = state.Para;
    auto& sect = state.Section;
    auto& doc = state.Doc;
    switch (id) {
    // character
    case ipropBold: RTFSetStyleBit(ch.Styles, fsBold, value); break;
    case ipropItalic: RTFSetStyleBit(ch.Styles, fsItalic, value); break;
    case ipropStrike: RTFSetStyleBit(ch.Styles, fsStrikeOut, value); break;
    case ipropUnderline:
        RTFSetStyleBit(ch.Styles, fsUnderline, value);
        // A plain underline also cancels a special kind set earlier.
        ch.UnderlineKind = 0;
        break;
    case ipropUnderlineType:
        RTFSetStyleBit(ch.Styles, fsUnderline, value);
        // Only kinds 1 to 12 are kept. Any other nonzero value still underlines, but with kind 0,
        // so 13 gives a plain underline.
        ch.UnderlineKind = value > 0 && value <= 12 ? value : 0;
        break;
    case ipropUnderlineColor: RTFTableColor(tables, value, ch.UnderlineColor); break;
    case ipropCharScaleX: ch.ScaleX = value; break;
    case ipropCharSpacing: ch.Spacing = value; break;
    case ipropSScript: ch.SubSuper = value; break;
    case ipropVShiftUp: ch.VShift = value; break;
    // Up and down share one field, down being negative, and the later keyword wins.
    case ipropVShiftDown: ch.VShift = RTFNegate(value); break;
    case ipropAllCaps: RTFSetStyleBit(ch.ExtraStyles, rdfsAllCaps, value); break;
    case ipropFontSize: ch.Size = RTFHalfPointsToPoints(value); break;
    case ipropTextColor: RTFTableColor(tables, value, ch.Color); break;
    case ipropTextBackColor:
        // The automatic colour is a text colour; as a background it means none. The same
        // conversion is made for highlights and cell colours.
        if (RTFTableColor(tables, value, ch.BackColor) && ch.BackColor == clWindowText)
            ch.BackColor = clNone;
        break;
    case ipropHighlight:
        // Depending on the mode, the number selects from the fixed palette or from the document's
        // colour table. In any other mode the highlight is ignored.
        if (tables.ConvertHighlight == rtf_hl_FixedColors)
            ch.BackColor = RTFHighlightColor(value);
        else if (tables.ConvertHighlight == rtf_hl_ColorTable
                 && RTFTableColor(tables, value, ch.BackColor) && ch.BackColor == clWindowText)
            ch.BackColor = clNone;
        break;
    case ipropLanguage: ch.Language = value; break;
    case ipropHidden: ch.Hidden = value != 0; break;
    case ipropPlain:
        ch.Reset(tables.DefLanguage, tables.Fonts.Lookup(tables.DefFontNumber, tables.DefFontNumber));
        break;
    case ipropFont: ch.FontIndex = tables.Fonts.Lookup(value, tables.DefFontNumber); break;
    // paragraph
    case ipropSL: pa.LineSpacing = value; break;
    case ipropSLMult: pa.LineSpacingMultiple = value != 0; break;
    case ipropLeftInd: pa.LeftIndent = value; break;
    case ipropRightInd: pa.RightIndent = value; break;
    case ipropFirstInd: pa.FirstIndent = value; break;
    case ipropSpaceBefore: pa.SpaceBefore = value; break;
    case ipropSpaceAfter: pa.SpaceAfter = value; break;
    case ipropJust: pa.Alignment = value; break;
    case ipropPard: pa.Reset(); break;
    case ipropKeep: pa.KeepTogether = value != 0; break;
    case ipropKeepN: pa.KeepWithNext = value != 0; break;
    case ipropParaBackColor: RTFTableColor(tables, value, pa.ShadingColor); break;
    case ipropParaPatternColor: RTFTableColor(tables, value, pa.PatternColor); break;
    // Only stored here; Complete does the blending, so the two colours and the percentage may come
    // in any order.
    case ipropParaShading: pa.ShadingPercent = value; break;
    case ipropBorderSide:
        // Selects the side and directs the type, width and colour keywords that follow to it,
        // until another border keyword changes the target.
        pa.CurrentSide = RTFSideIndex(value);
        state.BorderTarget = TRDRTFBorderTarget::Para;
        break;
    case ipropCharBorder: state.BorderTarget = TRDRTFBorderTarget::Char; break;
    case ipropBorderType:
        // The first nonzero type of a side is kept: after 2, a later 5 changes nothing.
        if (auto* side = RTFTargetSide(state); side && side->Kind == 0)
            side->Kind = value;
        break;
    case ipropBorderWidth:
        if (auto* side = RTFTargetSide(state))
            side->Width = value;
        break;
    case ipropBorderColor:
        if (auto* side = RTFTargetSide(state))
            RTFTableColor(tables, value, side->Color);
        break;
    case ipropBorderSpace: pa.Border.Side(pa.CurrentSide).Spacing = value; break;
    case ipropTabPos:
        // The position ends a tab, so its kind and leader must come before it; anything later
        // belongs to the new open tab.
        pa.LastTab().Position = value;
        pa.Tabs.emplace_back();
        break;
    case ipropTabKind: pa.LastTab().Kind = value; break;
    case ipropTabLeader: pa.LastTab().Leader = value; break;
    case ipropListTab: pa.LastTab().IsListTab = true; break;
    case ipropLS: pa.ListOverride = tables.ListOverrides.IndexOfNumber(value); break;
    case ipropILvl: pa.ListLevel = value; break;
    case ipropInTbl: pa.InTable = true; break;
    case ipropItap:
        // One table start is fired per level: deeper nesting is read as the deepest kept.
        value = std::clamp(value, 0, RTFMaxTableNesting);
        pa.NestingLevel = value;
        // A level of 0 does not clear InTable, which may have been set by ipropInTbl.
        if (value > 0)
            pa.InTable = true;
        break;
    case ipropNoOverlap: pa.NoCloseTables = value != 0; break;
    // section
    case ipropSectd: sect.Reset(); break;
    case ipropCols: sect.SectionColumns = value; break;
    case ipropPgnX: sect.PageNumberX = value; break;
    case ipropPgnY: sect.PageNumberY = value; break;
    case ipropHeaderY: sect.HeaderOffset = value; break;
    case ipropFooterY: sect.FooterOffset = value; break;
    case ipropSectBreak: sect.BreakKind = value; break;
    case ipropPgnFormat: sect.PageNumberStyle = value; break;
    // document
    case ipropPaperWidth: doc.PaperWidth = value; break;
    case ipropPaperHeight: doc.PaperHeight = value; break;
    case ipropLeftMargin: doc.LeftMargin = value; break;
    case ipropRightMargin: doc.RightMargin = value; break;
    case ipropTopMargin: doc.TopMargin = value; break;
    case ipropBottomMargin: doc.BottomMargin = value; break;
    case ipropPgnStart: doc.FirstPageNumber = value; break;
    case ipropFacingPages: doc.FacingPages = value != 0; break;
    case ipropMirrorMargins: doc.MirrorMargins = value != 0; break;
    case ipropLandscape: doc.Landscape = value != 0; break;
    case ipropViewScale: doc.ViewScale = value; break;
    case ipropViewZoomKind: doc.ViewZoomKind = value; break;
    // rows and cells
    case ipropRowDefaults: state.RowProps().Reset(); break;
    case ipropRowEnd: state.RowProps().Finish(); break;
    case ipropLastRow: state.RowProps().LastRow = true; break;
    case ipropRowAlign: state.RowProps().Alignment = value; break;
    case ipropRowGap: state.RowProps().Gap = value; break;
    case ipropRowLeft: state.RowProps().Left = value; break;
    // The sign is dropped, so -300 and 300 give the same height.
    case ipropRowHeight: state.RowProps().Height = RTFAbs(value); break;
    case ipropRowHeader: state.RowProps().Heading = value != 0; break;
    case ipropRowPadL: state.RowProps().Padding[0] = value; break;
    case ipropRowPadT: state.RowProps().Padding[1] = value; break;
    case ipropRowPadR: state.RowProps().Padding[2] = value; break;
    case ipropRowPadB: state.RowProps().Padding[3] = value; break;
    case ipropRowPadFL: state.RowProps().PaddingInTwips[0] = value == 3; break;
    case ipropRowPadFT: state.RowProps().PaddingInTwips[1] = value == 3; break;
    case ipropRowPadFR: state.RowProps().PaddingInTwips[2] = value == 3; break;
    case ipropRowPadFB: state.RowProps().PaddingInTwips[3] = value == 3; break;
    case ipropRowSpcL: state.RowProps().Spacing[0] = value; break;
    case ipropRowSpcT: state.RowProps().Spacing[1] = value; break;
    case ipropRowSpcR: state.RowProps().Spacing[2] = value; break;
    case ipropRowSpcB: state.RowProps().Spacing[3] = value; break;
    case ipropRowSpcFL: state.RowProps().SpacingInTwips[0] = value == 3; break;
    case ipropRowSpcFT: state.RowProps().SpacingInTwips[1] = value == 3; break;
    case ipropRowSpcFR: state.RowProps().SpacingInTwips[2] = value == 3; break;
    case ipropRowSpcFB: state.RowProps().SpacingInTwips[3] = value == 3; break;
    case ipropRowWidth: state.RowProps().SetWidth(value); break;
    case ipropRowWidthUnits: state.RowProps().SetWidthUnits(value); break;
    case ipropRichDocTableWidth:
        state.RowProps().Width = value;
        // The flag holds for the whole row, and a single cell with a pixel width or height sets it
        // too.
        state.RowProps().PixelSizes = true;
        break;
    case ipropRowBorderSide:
        state.RowProps().CurrentSide = RTFSideIndex(value);
        state.BorderTarget = TRDRTFBorderTarget::Row;
        break;
    case ipropCellBorderSide:
        state.RowProps().CurrentCell().CurrentSide = RTFSideIndex(value);
        state.BorderTarget = TRDRTFBorderTarget::Cell;
        break;
    case ipropCellVMerge: {
        auto& cell = state.RowProps().CurrentCell();
        // The value 1 is final for a cell; later merge keywords do not replace it.
        if (cell.VertMerge != 1)
            cell.VertMerge = value;
        break;
    }
    case ipropCellHMerge: state.RowProps().CurrentCell().HorzMerge = value; break;
    case ipropCellWidth: {
        auto& cell = state.RowProps().CurrentCell();
        // Follows the sign rule of the row width: negative for percentages, with width and unit in
        // either order.
        cell.CellWidth = cell.WidthIsPercent ? RTFNegate(value) : value;
        break;
    }
    case ipropCellWidthUnits: {
        auto& cell = state.RowProps().CurrentCell();
        if (value == 2) {
            if (!cell.WidthIsPercent)
                cell.CellWidth = RTFNegate(cell.CellWidth);
            cell.WidthIsPercent = true;
        } else if (value != 3) {
            cell.CellWidth = 0;
        }
        break;
    }
    case ipropCellColor: {
        auto& cell = state.RowProps().CurrentCell();
        if (RTFTableColor(tables, value, cell.CellColor) && cell.CellColor == clWindowText)
            cell.CellColor = clNone;
        break;
    }
    case ipropCellPatternColor: RTFTableColor(tables, value, state.RowProps().CurrentCell().CellPatternColor); break;
    // Kept unblended until the row's Finish, by which time both cell colours have arrived.
    case ipropCellShading: state.RowProps().CurrentCell().CellShading = value; break;
    case ipropCellVertAlign: state.RowProps().CurrentCell().VertAlign = value; break;
    case ipropCellX: state.RowProps().AddCellX(value); break;
    case ipropRichDocCellWidth:
        state.RowProps().CurrentCell().CellWidth = value;
        state.RowProps().PixelSizes = true;
        break;
    case ipropRichDocCellHeight:
        state.RowProps().CurrentCell().CellHeight = value;
        state.RowProps().PixelSizes = true;
        break;
    default:
        return false;
    }
    return true;
}

namespace {

void RTFSetMarkerStyle(TRDRTFCustomMarkerProperties& marker, uint8_t bit, int32_t value)
{
    RTFSetStyleBit(marker.MarkerStyles, bit, value);
    // The bit is recorded even when the style is switched off, so that an explicit "not bold"
    // differs from bold never mentioned.
    marker.FixedStyles |= bit;
}

}  // namespace

// False is returned only for a level outside the defaults, and the marker is then unchanged. Ids
// without a case are ignored and still return true.
bool ApplyRTFMarkerProperty(TRDRTFMarkerProperties& marker, const TRDRTFSectionProperties& section,
                            const TRDRTFDocTables& tables, TRDRTFPropertyId id, int32_t value)
{
    switch (id) {
    case ipropPNLevel:
        if (section.LevelDefaults) {
            if (value < 1 || value > static_cast<int32_t>(section.LevelDefaults->size()))
                return false;
            const int level = marker.NumberLevel;
            // Level 3 takes entry 2. This overwrites the number type, indents and texts, so the
            // level keyword has to precede the keywords that adjust them.
            marker.AssignLevelDefault((*section.LevelDefaults)[static_cast<size_t>(value - 1)]);
            marker.NumberLevel = level;
        }
        // A level outside 1..11 is no numbering level: no marker is made for it.
        marker.NumberLevel = value >= 1 && value <= 11 ? value : 0;
        break;
    case ipropPNHang: marker.HangingIndent = value != 0; break;
    case ipropPNType: marker.NumberType = value; break;
    case ipropPNBold: RTFSetMarkerStyle(marker, fsBold, value); break;
    case ipropPNItalic: RTFSetMarkerStyle(marker, fsItalic, value); break;
    case ipropPNUnderline: RTFSetMarkerStyle(marker, fsUnderline, value); break;
    case ipropPNStrike: RTFSetMarkerStyle(marker, fsStrikeOut, value); break;
    case ipropPNColor:
        // A colour counts as given only if the table has it; the font below always counts, since
        // Lookup always yields an index.
        if (RTFTableColor(tables, value, marker.MarkerColor))
            marker.FixedParts |= rtf_mf_Color;
        break;
    case ipropPNFont:
        marker.MarkerFont = tables.Fonts.Lookup(value, tables.DefFontNumber);
        marker.FixedParts |= rtf_mf_Font;
        break;
    case ipropPNFontSize:
        marker.MarkerSize = RTFHalfPointsToPoints(value);
        marker.FixedParts |= rtf_mf_Size;
        break;
    case ipropPNIndent: marker.NumberIndent = value; break;
    case ipropPNSpace: marker.NumberSpace = value; break;
    case ipropPNStart: marker.StartAt = value; break;
    case ipropPNAlign: marker.MarkerAlign = value; break;
    default: break;
    }
    return true;
}

// Shares character and paragraph ids with ApplyRTFProperty but writes them to the list level.
// False means the id has no meaning for a level.
bool ApplyRTFListLevelProperty(TRDRTFListLevel97& level, const TRDRTFDocTables& tables, TRDRTFPropertyId id,
                               int32_t value)
{
    switch (id) {
    case ipropBold: RTFSetStyleBit(level.MarkerStyles, fsBold, value); break;
    case ipropItalic: RTFSetStyleBit(level.MarkerStyles, fsItalic, value); break;
    case ipropStrike: RTFSetStyleBit(level.MarkerStyles, fsStrikeOut, value); break;
    case ipropUnderline: RTFSetStyleBit(level.MarkerStyles, fsUnderline, value); break;
    case ipropFontSize:
        level.MarkerSize = RTFHalfPointsToPoints(value);
        // Records that the size was stated, which the number alone would not show.
        level.SizeGiven = true;
        break;
    case ipropTextColor: RTFTableColor(tables, value, level.MarkerColor); break;
    case ipropFont: level.MarkerFont = tables.Fonts.Lookup(value, tables.DefFontNumber); break;
    case ipropAFont:
        // Used only while no font is set, which a negative index marks. A later ipropFont still
        // replaces it, as that case has no such check.
        if (level.MarkerFont < 0)
            level.MarkerFont = tables.Fonts.Lookup(value, tables.DefFontNumber);
        break;
    case ipropLeftInd: level.LevelLeft = value; break;
    case ipropFirstInd: level.LevelFirst = value; break;
    case ipropTabPos: level.LevelTabPos = value; break;
    case ipropLevelStartAt: level.StartAt = value; break;
    case ipropLevelNumberType:
        switch (value) {
        case 1: level.NumberType = 5; break;
        case 2: level.NumberType = 4; break;
        case 3: level.NumberType = 3; break;
        case 4: level.NumberType = 2; break;
        case 23: level.NumberType = 6; break;
        // Zero and all values without a case of their own become 1.
        default: level.NumberType = 1; break;
        }
        break;
    case ipropLevelJustify:
        // The codes 1 and 2 change places on the way into MarkerAlign; values outside 0..2 leave
        // the alignment alone.
        if (value == 0)
            level.MarkerAlign = 0;
        else if (value == 1)
            level.MarkerAlign = 2;
        else if (value == 2)
            level.MarkerAlign = 1;
        break;
    case ipropLevelOld: level.OldFormat = value != 0; break;
    case ipropLevelLegal: level.LegalStyle = value != 0; break;
    case ipropLevelNoRestart: level.SkipRestart = value != 0; break;
    case ipropLevelIndent: level.NumberIndent = value; break;
    case ipropLevelSpace: level.NumberSpace = value; break;
    case ipropLevelFollow: level.FollowChar = value; break;
    default: return false;
    }
    return true;
}

// First step of the path from paragraph to override, list and level. The methods below build on
// it, and each returns null as soon as an index is out of range, such as the -1 left by an unknown
// override number.
const TRDRTFListOverride97* TRDRTFDocTables::OverrideOf(const TRDRTFParaProperties& para) const
{
    if (para.ListOverride < 0 || static_cast<size_t>(para.ListOverride) >= ListOverrides.Overrides.size())
        return nullptr;
    return &ListOverrides.Overrides[static_cast<size_t>(para.ListOverride)];
}

const TRDRTFList97* TRDRTFDocTables::ListOf(const TRDRTFParaProperties& para) const
{
    const TRDRTFListOverride97* over = OverrideOf(para);
    if (!over || over->OverriddenList < 0 || static_cast<size_t>(over->OverriddenList) >= ListTable.Lists.size())
        return nullptr;
    return &ListTable.Lists[static_cast<size_t>(over->OverriddenList)];
}

// The paragraph's level counts from 0 and is checked against the levels the list really has.
const TRDRTFListLevel97* TRDRTFDocTables::ListLevelOf(const TRDRTFParaProperties& para) const
{
    const TRDRTFList97* list = ListOf(para);
    if (!list || para.ListLevel < 0 || static_cast<size_t>(para.ListLevel) >= list->Levels.size())
        return nullptr;
    return &list->Levels[static_cast<size_t>(para.ListLevel)];
}

TRDRTFListLevel97* TRDRTFDocTables::ListLevelOf(const TRDRTFParaProperties& para)
{
    // Reuses the const lookup so the range checks exist once. The cast only takes back the const
    // added here, as this object is itself modifiable.
    return const_cast<TRDRTFListLevel97*>(std::as_const(*this).ListLevelOf(para));
}

const TRDRTFListOverrideLevel97* TRDRTFDocTables::OverrideLevelOf(const TRDRTFParaProperties& para) const
{
    const TRDRTFListOverride97* over = OverrideOf(para);
    // ListLevelOf has already ruled out a negative level, so the cast to size_t keeps its value.
    // The size is tested separately because an override may hold fewer levels than its list.
    if (!over || !ListLevelOf(para) || static_cast<size_t>(para.ListLevel) >= over->Levels.size())
        return nullptr;
    return &over->Levels[static_cast<size_t>(para.ListLevel)];
}

// Applies the same range as ipropPNLevel, so a level from elsewhere that is outside 1..11 also
// gives 0.
int RTFMarkerLevel(const TRDRTFMarkerProperties& marker)
{
    return marker.NumberLevel >= 1 && marker.NumberLevel <= 11 ? marker.NumberLevel : 0;
}

// The text becomes part of a format string, where a single percent sign would begin a placeholder:
// "5%" turns into "5%%".
QByteArray RTFEscapePercent(const QByteArray& text)
{
    QByteArray result = text;
    return result.replace("%", "%%");
}

QString RTFEscapePercent(const QString& text)
{
    QString result = text;
    return result.replace(QStringLiteral("%"), QStringLiteral("%%"));
}

// Turns a level text into two format strings. The bytes 3, 0, '.', 1 give "%s.%1:s" as main and
// "%0:s.%1:s" as alternative: they differ only in how level 0 is written. An empty text gives two
// empty strings. The outputs are cleared first, so neither may be the same object as the input.
void RTFLevelFormatStrings(const QByteArray& levelText, QByteArray& main, QByteArray& alternative)
{
    main.clear();
    alternative.clear();
    // Index 0 is the count byte, not text. The loop runs to the real end and ignores the count, so
    // surplus bytes must have been removed by CutLevelText.
    for (qsizetype i = 1; i < levelText.size(); ++i) {
        const auto c = static_cast<uint8_t>(levelText.at(i));
        // Bytes 0 to 8 are level numbers to be filled in, not characters.
        if (c <= 8) {
            const QByteArray placeholder = "%" + QByteArray::number(c) + ":s";
            main += c == 0 ? QByteArray("%s") : placeholder;
            alternative += placeholder;
        } else if (c == '%') {
            main += "%%";
            alternative += "%%";
        } else {
            main += static_cast<char>(c);
            alternative += static_cast<char>(c);
        }
    }
}

// Does the same for a marker with a single number: "(" and ")" give "(%s)" and "(%0:s)". Both
// texts are escaped first, so the only placeholder is the one added here.
void RTFNumberingFormatStrings(const QByteArray& before, const QByteArray& after, QByteArray& main,
                               QByteArray& alternative)
{
    const QByteArray b = RTFEscapePercent(before);
    const QByteArray a = RTFEscapePercent(after);
    main = b + "%s" + a;
    alternative = b + "%0:s" + a;
}
