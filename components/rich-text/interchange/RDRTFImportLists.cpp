// Lists of the RTF import: list markers and the list styles they refer to.
//
// A list paragraph begins with a marker item. Old-style numbering ("\pn"
// groups) finds or adds a one-level list style when the paragraph's marker is
// completed; the RTF list table is mapped once per read onto list styles
// (an existing one with matching levels, each taken by one RTF list only, or
// a new one). Lists are imported only when paragraph styles are added as
// needed; otherwise list paragraphs are plain paragraphs.

#include <algorithm>
#include <vector>

#include "core/RDUnicode.h"
#include "document/CRDData.h"
#include "interchange/RDRTF.h"
#include "interchange/RDRTFProps.h"
#include "items/RDMarkerItems.h"
#include "styles/RDListStyles.h"
#include "styles/RDStyle.h"

namespace {

// Marks a missing tab position. It is compared with the unscaled RTF values, so the test must come
// before any conversion to pixels.
constexpr int ImportListNoTab = -1000;

// Type 6 becomes a bullet only when the caller allows it: list table levels do, while PnListStyle
// passes false and gets decimal. Unknown types also become decimal, so an odd number type never
// makes the import fail.
TRDListType ImportListType(int numberType, bool bulletAllowed)
{
    switch (numberType) {
    case 1: return TRDListType::rdlstDecimal;
    case 2: return TRDListType::rdlstLowerAlpha;
    case 3: return TRDListType::rdlstUpperAlpha;
    case 4: return TRDListType::rdlstLowerRoman;
    case 5: return TRDListType::rdlstUpperRoman;
    case 6: return bulletAllowed ? TRDListType::rdlstBullet : TRDListType::rdlstDecimal;
    default: return TRDListType::rdlstDecimal;
    }
}

TRDMarkerAlignment ImportListAlignment(int align)
{
    return align == 1 ? TRDMarkerAlignment::rdmaRight
                      : align == 2 ? TRDMarkerAlignment::rdmaCenter : TRDMarkerAlignment::rdmaLeft;
}

QString ImportListFontName(const TRDRTFFontList& fonts, int index)
{
    return AnsiToQString(fonts.CodePageOf(index, CP_ACP), fonts.NameOf(index));
}

// A list level's format as the list table gives it.
struct TImportListFormat {
    TRDListType Type = TRDListType::rdlstDecimal;
    // Two spellings of the same format. New levels are given Main, while an existing level matches
    // with either one.
    QByteArray Main, Alternative;
    // Filled only for rdlstUnicodeBullet and empty for every other type.
    QString Wide;
};

// A bullet with wide text becomes a Unicode bullet, unless it is a single Symbol or Wingdings
// character from the private use range. That one goes back to a byte bullet: Symbol 0xF0B7 gives
// the byte 0xB7.
TImportListFormat ImportListLevelFormat(const TRDRTFListLevel97& level, const TRDRTFFontList& fonts)
{
    TImportListFormat format;
    format.Type = ImportListType(level.NumberType, true);
    RTFLevelFormatStrings(level.LevelText, format.Main, format.Alternative);
    // The first element of LevelTextW is not part of the text and is skipped by mid(1), so a size
    // of 1 means there is no wide text and the byte format stays.
    if (format.Type == TRDListType::rdlstBullet && level.LevelTextW.size() > 1) {
        format.Type = TRDListType::rdlstUnicodeBullet;
        format.Wide = RTFEscapePercent(level.LevelTextW.mid(1));
        if (level.LevelTextW.size() == 2) {
            const char16_t c = level.LevelTextW.at(1).unicode();
            const QString font = ImportListFontName(fonts, std::max(level.MarkerFont, 0));
            const bool symbol = font.compare(QStringLiteral("Symbol"), Qt::CaseInsensitive) == 0 && c > 0xF0A0
                                && c <= 0xF0FE;
            const bool wingdings = font.compare(QStringLiteral("Wingdings"), Qt::CaseInsensitive) == 0 && c > 0xF020
                                   && c <= 0xF0FF;
            if (symbol || wingdings) {
                format.Type = TRDListType::rdlstBullet;
                // The Wingdings range includes 0xF025, whose low byte is a percent sign, hence the
                // escape.
                format.Main = format.Alternative = RTFEscapePercent(QByteArray(1, static_cast<char>(c - 0xF000)));
                format.Wide.clear();
            }
        }
    }
    return format;
}

// The values a list level made from an RTF level takes.
TRDListLevel ImportListLevelFrom(const TRDRTFListLevel97& level, const TRDRTFFontList& fonts, double f)
{
    const TImportListFormat format = ImportListLevelFormat(level, fonts);
    TRDListLevel made;
    made.ListType = format.Type;
    made.FormatString = format.Main;
    made.FormatStringW = format.Wide;
    made.MarkerAlignment = ImportListAlignment(level.MarkerAlign);
    // An index without a font falls back to font 0, for the name and the charset alike.
    const int fontIndex = fonts.Font(level.MarkerFont) ? level.MarkerFont : 0;
    TRDMarkerFont& font = made.Font();
    font.Name = ImportListFontName(fonts, fontIndex);
    font.Charset = static_cast<uint8_t>(fonts.StyleCharsetOf(fontIndex));
    font.Style = level.MarkerStyles;
    font.Color = level.MarkerColor;
    font.Size = level.MarkerSize;
    // LeftIndent must be set first, because the two indents below are computed from it. With 1/15
    // pixel per twip, a left of 720, a first of -360 and a tab at 720 give LeftIndent 48,
    // MarkerIndent -24 + 48 = 24 and FirstIndent 48 - 48 = 0.
    made.LeftIndent = RTFSaturate(level.LevelLeft * f);
    // The sum is made in double and saturated again, so two extreme indents cannot overflow an
    // int.
    made.MarkerIndent = RTFSaturate(RTFSaturate(level.LevelFirst * f) + double(made.LeftIndent));
    made.FirstIndent =
        level.LevelTabPos != ImportListNoTab ? RTFSaturate(RTFSaturate(level.LevelTabPos * f) - double(made.LeftIndent)) : 0;
    made.StartFrom = level.StartAt;
    // SkipRestart is the inverse of the reset flag. The flag is only cleared here, so a level that
    // does restart keeps the default of a new TRDListLevel.
    if (level.SkipRestart)
        made.Options &= ~rdloLevelReset;
    if (level.LegalStyle)
        made.Options |= rdloLegalStyleNumbering;
    return made;
}

// Converts the RTF level just as a new style would be made and compares the results, so indents
// are compared in pixels after rounding. The format is computed a second time because the
// converted level does not keep the alternative spelling. The font's charset is not compared.
bool ImportListLevelMatches(const TRDListLevel& existing, const TRDRTFListLevel97& level,
                            const TRDRTFFontList& fonts, double f)
{
    const TRDListLevel wanted = ImportListLevelFrom(level, fonts, f);
    const TImportListFormat format = ImportListLevelFormat(level, fonts);
    if (existing.ListType != wanted.ListType || existing.StartFrom != wanted.StartFrom
        || existing.MarkerAlignment != wanted.MarkerAlignment || existing.LeftIndent != wanted.LeftIndent
        || existing.MarkerIndent != wanted.MarkerIndent || existing.FirstIndent != wanted.FirstIndent
        || bool(existing.Options & rdloLevelReset) == level.SkipRestart
        || bool(existing.Options & rdloLegalStyleNumbering) != level.LegalStyle)
        return false;
    // A level without a font never matches. The test stands before Font(), which is not const and
    // is reached through a cast.
    if (!existing.HasFont())
        return false;
    const TRDMarkerFont& a = const_cast<TRDListLevel&>(existing).Font();
    const TRDMarkerFont& b = const_cast<TRDListLevel&>(wanted).Font();
    if (a.Style != b.Style || a.Color != b.Color || a.Size != b.Size
        || a.Name.compare(b.Name, Qt::CaseInsensitive) != 0)
        return false;
    switch (existing.ListType) {
    case TRDListType::rdlstUnicodeBullet: return existing.FormatStringW == format.Wide;
    case TRDListType::rdlstPicture:
    case TRDListType::rdlstImageList:
    case TRDListType::rdlstImageListCounter: return true;
    default: return existing.FormatString == format.Main || existing.FormatString == format.Alternative;
    }
}

}  // namespace

// Fills ListStyleOfList with one style index for each RTF list, in table order, so that an
// override's list number can index it directly. Without a Style it returns before setting the
// flag, so a later call can still do the mapping.
void TRDRTFReaderProperties::MapListTable(TRDRTFReader& reader)
{
    if (ListTableMapped || !Style)
        return;
    ListTableMapped = true;
    TRDListInfos& styles = Style->ListStyles();
    // Taken again here, after any styles PnListStyle has already added, so that only styles made
    // from the list table count as new for ReaderUpdateMarker.
    ListStylesBefore = styles.Count();
    const TRDRTFFontList& fonts = reader.Tables.Fonts;
    // Has one entry for each style and grows with every style added below, so a style made for one
    // list is not handed to the next.
    std::vector<char> taken(static_cast<size_t>(styles.Count()), 0);
    ListStyleOfList.clear();
    for (const TRDRTFList97& list : reader.Tables.ListTable.Lists) {
        int found = -1;
        for (int s = 0; s < styles.Count() && found < 0; ++s) {
            if (s < static_cast<int>(taken.size()) && taken[s])
                continue;
            const TRDListInfo* style = styles.Items(s);
            // A style may have more levels than the list, but not fewer. A one-level list can take
            // a nine-level style whose first level agrees.
            if (style->Levels.size() < list.Levels.size())
                continue;
            bool all = true;
            for (size_t l = 0; l < list.Levels.size() && all; ++l)
                all = ImportListLevelMatches(style->Levels[l], list.Levels[l], fonts, TwipsToPixels);
            if (all)
                found = s;
        }
        if (found < 0) {
            TRDListInfo* added = styles.Add();
            added->Standard = false;
            // Starts from an empty vector so that positions in Levels are the same as the RTF
            // level numbers.
            added->Levels.clear();
            for (const TRDRTFListLevel97& level : list.Levels)
                added->Levels.push_back(ImportListLevelFrom(level, fonts, TwipsToPixels));
            found = styles.Count() - 1;
        }
        if (found >= static_cast<int>(taken.size()))
            taken.resize(static_cast<size_t>(found) + 1, 0);
        taken[static_cast<size_t>(found)] = 1;
        ListStyleOfList.push_back(found);
    }
}

// Returns the style index for the paragraph's old-style marker, or -1 if there is no marker,
// style, known font or positive level. It needs the completed marker, since texts, indents and
// font all go into the comparison.
int TRDRTFReaderProperties::PnListStyle(TRDRTFReader& reader)
{
    const TRDRTFParaProperties& para = reader.State.Format.Para;
    if (!para.Marker || !Style)
        return -1;
    const TRDRTFMarkerProperties& marker = *para.Marker;
    const TRDRTFFontList& fonts = reader.Tables.Fonts;
    const int level = RTFMarkerLevel(marker);
    if (!fonts.Font(marker.MarkerFont) || level <= 0)
        return -1;
    // InsertListMarker empties the cache at a paragraph without such a marker, so its size is
    // restored before it is indexed.
    if (LevelListCache.size() != 11)
        LevelListCache.assign(11, -1);
    const size_t slot = static_cast<size_t>(level - 1);
    // Up to level 10, a level keeps the style of its first paragraph until the cache is cleared,
    // even if later indents differ. Level 11 is compared afresh each time.
    if (level <= 10 && LevelListCache[slot] >= 0)
        return LevelListCache[slot];

    TRDListLevel wanted;
    QByteArray main, alternative;
    // Here BeforeText is the bullet itself and AfterText is not used.
    if ((level == 11 || level == 10) && marker.NumberType == 0) {
        wanted.ListType = TRDListType::rdlstBullet;
        main = alternative = RTFEscapePercent(marker.BeforeText);
    } else {
        wanted.ListType = ImportListType(marker.NumberType, false);
        RTFNumberingFormatStrings(marker.BeforeText, marker.AfterText, main, alternative);
    }
    wanted.FormatString = main;
    wanted.MarkerAlignment = level == 11 ? TRDMarkerAlignment::rdmaLeft : ImportListAlignment(marker.MarkerAlign);
    const double f = TwipsToPixels;
    const int li = RTFSaturate(para.LeftIndent * f), fi = RTFSaturate(para.FirstIndent * f);
    const int ind = RTFSaturate(marker.NumberIndent * f), sp = RTFSaturate(marker.NumberSpace * f);
    // FirstIndent is relative to LeftIndent. With li 48, fi -24, ind 24, sp 0 and no hanging
    // indent it is max(0, 24 - 24) = 0. The sums use 64 bits because saturated values may not fit
    // an int when added.
    const int64_t first = marker.HangingIndent ? std::max<int64_t>(sp, int64_t(fi) + ind)
                                               : std::max<int64_t>(0, std::max(ind, sp) + int64_t(fi));
    wanted.LeftIndent = li;
    wanted.FirstIndent = RTFSaturate(double(first));
    // A left-aligned marker starts at the paragraph's first line, a right-aligned one ends where
    // the text begins, and a centered one lies halfway. Continuing the example, these are 24, 48
    // and 36.
    int64_t markerIndent = int64_t(li) + fi;
    if (wanted.MarkerAlignment == TRDMarkerAlignment::rdmaRight)
        markerIndent = int64_t(wanted.FirstIndent) + wanted.LeftIndent;
    else if (wanted.MarkerAlignment == TRDMarkerAlignment::rdmaCenter)
        markerIndent = (int64_t(wanted.FirstIndent) + wanted.LeftIndent + markerIndent) / 2;
    wanted.MarkerIndent = RTFSaturate(double(markerIndent));
    TRDMarkerFont& font = wanted.Font();
    font.Name = ImportListFontName(fonts, marker.MarkerFont);
    font.Charset = static_cast<uint8_t>(fonts.StyleCharsetOf(marker.MarkerFont));
    font.Size = marker.MarkerSize;
    font.Style = marker.MarkerStyles;
    font.Color = marker.MarkerColor;

    TRDListInfos& styles = Style->ListStyles();
    int found = -1;
    for (int s = 0; s < styles.Count() && found < 0; ++s) {
        TRDListInfo* style = styles.Items(s);
        if (style->Levels.empty())
            continue;
        // Only the first level is compared, as these markers always use level 0. The start number
        // is left out of the comparison because the marker item carries it.
        TRDListLevel& l = style->Levels[0];
        if (l.ListType != wanted.ListType || l.MarkerAlignment != wanted.MarkerAlignment
            || l.LeftIndent != wanted.LeftIndent || l.FirstIndent != wanted.FirstIndent
            || l.MarkerIndent != wanted.MarkerIndent || !l.HasFont())
            continue;
        const TRDMarkerFont& lf = l.Font();
        if (lf.Size != font.Size || lf.Style != font.Style || lf.Color != font.Color
            || lf.Name.compare(font.Name, Qt::CaseInsensitive) != 0)
            continue;
        if (l.FormatString == main || l.FormatString == alternative)
            found = s;
    }
    if (found < 0) {
        TRDListInfo* added = styles.Add();
        added->Standard = false;
        added->Levels = {wanted};
        found = styles.Count() - 1;
    }
    // Stored for level 11 too: InsertListMarker takes a filled slot as the sign that numbering at
    // this level is already running.
    LevelListCache[slot] = found;
    return found;
}

// Inserts the marker item and returns true, or returns false when the paragraph gets none. An
// old-style marker takes precedence over the list table. MarkerFromListTable records which kind
// was inserted, and ReaderUpdateMarker depends on it.
bool TRDRTFReaderProperties::InsertListMarker(int paraNo)
{
    if (ParaStyleMode != rdrsAddIfNeeded || !Reader || !TargetData)
        return false;
    TRDRTFReader& reader = *Reader;
    const TRDRTFParaProperties& para = reader.State.Format.Para;
    // A paragraph without an old-style marker ends the run, so the next one restarts its numbering
    // and looks up its style again.
    if (!para.Marker)
        LevelListCache.clear();
    const int level = para.Marker ? RTFMarkerLevel(*para.Marker) : 0;
    if (level > 0) {
        if (LevelListCache.size() != 11)
            LevelListCache.assign(11, -1);
        // The slot is filled only when ReaderUpdateMarker finds the style, after this test. Three
        // such paragraphs in a row at one level therefore give true, false, false.
        const bool reset = LevelListCache[static_cast<size_t>(level - 1)] < 0;
        // List and level are still -1, because the marker's properties are not complete yet.
        // ReaderUpdateMarker sets both later.
        auto marker = TRDMarkerItemInfo::CreateEx(TargetData, -1, -1, para.Marker->StartAt, reset);
        marker->ParaNo = paraNo;
        marker->BeforeLoading(TRDLoadFormat::rdlfRTF);
        // The item is moved away here, so its fields must be set before this call.
        InsertItem(QByteArray(), std::move(marker), rtf_ts_NewPara);
        MarkerFromListTable = false;
        return true;
    }
    const TRDRTFListOverride97* override = reader.Tables.OverrideOf(para);
    if (!override || !reader.Tables.ListLevelOf(para))
        return false;
    // Must come before ListStyleOfList is read. Calls after the first return at once.
    MapListTable(reader);
    const int list = override->OverriddenList;
    // Also covers an override that refers to no list, and a mapping left empty because there is no
    // Style.
    if (list < 0 || list >= static_cast<int>(ListStyleOfList.size()))
        return false;
    int startFrom = 1;
    bool reset = false;
    if (const TRDRTFListOverrideLevel97* own = reader.Tables.OverrideLevelOf(para)) {
        startFrom = own->OverrideStart;
        reset = own->RestartGiven;
    }
    auto marker = TRDMarkerItemInfo::CreateEx(TargetData, ListStyleOfList[static_cast<size_t>(list)], para.ListLevel,
                                              startFrom, reset);
    marker->ParaNo = paraNo;
    marker->BeforeLoading(TRDLoadFormat::rdlfRTF);
    InsertItem(QByteArray(), std::move(marker), rtf_ts_NewPara);
    MarkerFromListTable = true;
    return true;
}

// Completes the marker inserted last, once the paragraph's properties are known. Old-style markers
// get their list style here. For list table markers, the first paragraph at each level passes its
// indents, and a missing font size, on to the style level.
void TRDRTFReaderProperties::ReaderUpdateMarker(TRDRTFReader& reader)
{
    const int index = LastMarkerIndex;
    // Cleared before any of the checks, so a marker is handled at most once, even when the method
    // returns early.
    LastMarkerIndex = -1;
    if (ParaStyleMode != rdrsAddIfNeeded || index < 0 || !TargetData || index >= TargetData->ItemCount() || !Style)
        return;
    auto* marker = dynamic_cast<TRDMarkerItemInfo*>(TargetData->ItemAt(index));
    if (!marker)
        return;
    TRDRTFParaProperties& para = reader.State.Format.Para;
    if (!MarkerFromListTable) {
        const int listNo = PnListStyle(reader);
        if (listNo >= 0) {
            marker->ListNo = listNo;
            marker->Level = 0;
            // The marker had no list until now, so numbers from this item on have to be computed
            // again.
            TargetData->RenumberMarkersFrom(index, false);
        }
        return;
    }
    TRDRTFListLevel97* level = reader.Tables.ListLevelOf(para);
    if (!level)
        return;
    para.Complete();
    TRDListInfos& styles = Style->ListStyles();
    // Stays null for a style that existed before the mapping: such a style was only matched, and
    // its levels must not be changed by the import.
    TRDListLevel* own = nullptr;
    if (marker->ListNo >= ListStylesBefore && marker->ListNo < styles.Count()) {
        TRDListInfo* style = styles.Items(marker->ListNo);
        if (marker->Level >= 0 && marker->Level < static_cast<int>(style->Levels.size()))
            own = &style->Levels[static_cast<size_t>(marker->Level)];
    }
    const double f = TwipsToPixels;
    if (!level->IndentsDone) {
        if (own) {
            // Saved before they are overwritten, since the case without a tab needs the old
            // distances.
            const int oldLeft = own->LeftIndent, oldFirst = own->FirstIndent, oldMarker = own->MarkerIndent;
            const int li = para.LeftIndent, fi = para.FirstIndent;
            own->MarkerIndent = RTFSaturate((double(li) + fi) * f);
            own->LeftIndent = RTFSaturate(li * f);
            int listTab = para.ListTabPos;
            // With a negative first-line indent, a tab that is missing or lies beyond the size of
            // that indent is replaced by the left indent. For li 720 and fi -360, a tab at 720
            // gives 720, while a tab at 300 is kept. Negating in double avoids overflow for the
            // smallest int.
            if (fi < 0 && (listTab == ImportListNoTab || -double(fi) < listTab))
                listTab = li;
            if (listTab != ImportListNoTab)
                own->FirstIndent = RTFSaturate(double(RTFSaturate(listTab * f)) - own->LeftIndent);
            else
                own->FirstIndent = RTFSaturate(double(own->MarkerIndent) + oldLeft + oldFirst - own->LeftIndent
                                               - oldMarker);
        }
        // Set even when the style was not changed, so only the first paragraph at a level counts.
        level->IndentsDone = true;
    }
    if (!level->SizeGiven) {
        const TRDRTFCharProperties& ch = reader.State.Format.Char;
        if (own) {
            TRDMarkerFont& font = own->Font();
            font.Size = ch.Size;
            font.Color = ch.Color;
            // Styles are added to those of the level and none is removed, whereas size and color
            // are replaced.
            font.Style |= ch.Styles & (fsBold | fsItalic | fsUnderline | fsStrikeOut);
        }
        level->MarkerSize = ch.Size;
        level->SizeGiven = true;
    }
}

// Prepares the list state for a new read. The style count taken here is only a starting value,
// which MapListTable replaces when it maps the table.
void TRDRTFReaderProperties::ResetListState()
{
    LevelListCache.assign(11, -1);
    ListStyleOfList.clear();
    ListTableMapped = false;
    ListStylesBefore = Style ? Style->ListStyles().Count() : 0;
    MarkerFromListTable = false;
}

// Leaves LevelListCache empty rather than filled with -1, which is why its users check the size
// first. A later MapListTable call would map the table again.
void TRDRTFReaderProperties::FreeListCaches()
{
    LevelListCache.clear();
    ListStyleOfList.clear();
    ListTableMapped = false;
}
