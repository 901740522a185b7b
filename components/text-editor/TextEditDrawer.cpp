/*
 * Draws text on a fixed grid of character cells with a QPainter, using fonts whose measurements
 * and raw fonts are shared between drawers. The drawer holds two font stocks, one for the base
 * font and one for an optional second font used for wide characters. Each stock holds a use count
 * and a handle lock on a shared record, whose style entries are built when a style is first
 * selected. Cell size is measured in one style, while text is drawn in another, so both are
 * selected in turn when the base font changes. Text output needs StartDrawing first and a matching
 * FinishDrawing afterwards.
 */
#include "TextEditDrawer.h"

#include "FontLines.h"
#include "TextEditUtils.h"

#include <QtGui/QFontDatabase>
#include <QtGui/QFontMetrics>
#include <QtGui/QGlyphRun>
#include <QtGui/QPainter>

#include <stdexcept>

namespace {

// Being noreturn, it lets callers go on after a failed check without a return of their own.
[[noreturn]] void BrokenInvariant(const char* what)
{
    throw std::logic_error(std::string("Assertion failed: ") + what + " (TextTextDrawer)");
}

using TRecordList = std::vector<std::unique_ptr<TheSharedFontsInfo>>;

// Hands out the static pointer itself by reference, so that acquiring can create the list and
// dropping the last record can delete it and set the pointer back to null.
TRecordList*& Records()
{
    static TRecordList* records = nullptr;
    return records;
}

// Entries are overwritten in place, not removed, so SelectStyle can still index the array and
// builds an entry again when it finds it not made.
void ClearHandles(TheSharedFontsInfo& record)
{
    for (TheFontStyleEntry& entry : record.Styles)
        entry = TheFontStyleEntry();
}

}  // namespace

// Packs the four font flags into one value, which SelectStyle uses directly as an index into a
// record's Styles.
TTextFontStyles StylesOf(const TFont& font)
{
    return (font.Bold ? tfsBold : 0) | (font.Italic ? tfsItalic : 0) | (font.Underline ? tfsUnderline : 0)
        | (font.StrikeOut ? tfsStrikeOut : 0);
}

// ---------------------------------------------------------------- fonts info manager

TheSharedFontsInfo* TheFontsInfoManager::AcquireFontRecord(const TFont& font)
{
    TRecordList*& records = Records();
    if (!records)
        records = new TRecordList;
    // The mapped name is the key, so two names that map to the same family share a record. Italic,
    // underline and strikeout are left out of the key, because one record has entries for those
    // styles.
    const QString family = MapFontName(font.Name);
    // A negative height is a pixel size: -16 gives 16. Zero or a positive height gives 1, which
    // keeps the size valid for setPixelSize.
    const int pixelSize = std::max(1, -font.Height());
    for (const auto& record : *records)
        if (record->KeyFamily.compare(family, Qt::CaseInsensitive) == 0 && record->KeyPixelSize == pixelSize
            && record->KeyBold == font.Bold) {
            ++record->UseCount;
            return record.get();
        }
    auto record = std::make_unique<TheSharedFontsInfo>();
    record->SourceFont = font;
    record->KeyFamily = family;
    record->KeyPixelSize = pixelSize;
    record->KeyBold = font.Bold;
    record->UseCount = 1;
    records->push_back(std::move(record));
    // The list owns the record. The raw pointer survives growth of the vector, since only the
    // unique_ptrs move, and is good until the last user drops it.
    return records->back().get();
}

void TheFontsInfoManager::DropFontRecord(TheSharedFontsInfo* record)
{
    if (!record)
        BrokenInvariant("a font record to drop");
    // A stock takes at most one lock per use, so locks equal to uses mean that the caller still
    // holds its own. With two users both locked, 2 >= 2 throws; after one unlocks, 1 < 2 lets it
    // drop.
    if (record->HandleLocks >= record->UseCount)
        BrokenInvariant("Call DeactivateFontsInfo before calling this.");
    if (record->UseCount >= 2) {
        --record->UseCount;
        return;
    }
    TRecordList*& records = Records();
    for (size_t i = 0; i < records->size(); ++i)
        if ((*records)[i].get() == record) {
            records->erase(records->begin() + static_cast<std::ptrdiff_t>(i));
            break;
        }
    if (records->empty()) {
        delete records;
        records = nullptr;
    }
}

void TheFontsInfoManager::LockHandles(TheSharedFontsInfo* record)
{
    ++record->HandleLocks;
}

void TheFontsInfoManager::UnlockHandles(TheSharedFontsInfo* record)
{
    // Only the last unlock clears the entries, so one stock letting go doesn't take fonts from
    // another that shares the record.
    if (--record->HandleLocks == 0)
        ClearHandles(*record);
}

int TheFontsInfoManager::RecordCount()
{
    TRecordList* records = Records();
    return records ? static_cast<int>(records->size()) : 0;
}

// ---------------------------------------------------------------- font stock

TheFontStock::TheFontStock(const TFont& baseFont)
{
    SetBaseFont(baseFont);
}

TheFontStock::~TheFontStock()
{
    // The lock goes before the use, as DropFontRecord throws otherwise.
    if (FRecord) {
        UnlockFontHandles();
        TheFontsInfoManager::DropFontRecord(FRecord);
    }
}

void TheFontStock::SetBaseFont(const TFont& font)
{
    // The new record is acquired before the old one is dropped. If both are the same, the count
    // goes from 1 to 2 and back to 1, and the built styles survive. In that case the selected
    // style is also left as it was.
    TheSharedFontsInfo* record = TheFontsInfoManager::AcquireFontRecord(font);
    if (record == FRecord) {
        TheFontsInfoManager::DropFontRecord(record);
        return;
    }
    if (FRecord) {
        UnlockFontHandles();
        TheFontsInfoManager::DropFontRecord(FRecord);
    }
    FRecord = record;
    FCurrent = nullptr;
    FCurrentStyle = -1;
    SelectStyle(StylesOf(font));
}

void TheFontStock::UnlockFontHandles()
{
    if (FLocked) {
        // A repeated call does nothing. Afterwards there is no current entry until SelectStyle is
        // called again.
        FLocked = false;
        TheFontsInfoManager::UnlockHandles(FRecord);
        FCurrent = nullptr;
        FCurrentStyle = -1;
    }
}

void TheFontStock::MakeStyledFont(TTextFontStyles style, TheFontStyleEntry& entry) const
{
    QFont font = MappedFont(FRecord->KeyFamily);
    font.setPixelSize(FRecord->KeyPixelSize);
    font.setWeight((style & tfsBold) ? QFont::Bold : QFont::Normal);
    font.setItalic(style & tfsItalic);
    font.setUnderline(style & tfsUnderline);
    font.setStrikeOut(style & tfsStrikeOut);
    font.setKerning(false);
    entry.Font = font;
    entry.Raw = QRawFont::fromFont(font);
    entry.FallbackRaw = QRawFont::fromFont(font, QFontDatabase::SimplifiedChinese);
    const QFontMetrics metrics(font);
    entry.Advance = metrics.horizontalAdvance(QLatin1Char('M'));
    // Ascent plus descent, without the leading that Qt would put between lines.
    entry.Height = metrics.ascent() + metrics.descent();
    entry.Ascent = metrics.ascent();
    // The advance of a wide character, in the font itself or where Qt
    // finds Chinese glyphs for it.
    auto wideAdvance = [](const QRawFont& raw) {
        const QChar wide(0x4E2D);
        if (!raw.isValid() || !raw.supportsCharacter(wide))
            return INT_MAX;
        quint32 glyph = 0;
        int count = 1;
        raw.glyphIndexesForChars(&wide, 1, &glyph, &count);
        QPointF advance;
        raw.advancesForGlyphIndexes(&glyph, &advance, 1);
        return advance.x() > 0 ? qRound(advance.x()) : INT_MAX;
    };
    // INT_MAX stands for an advance that could not be measured; the fallback font is asked only
    // then.
    entry.WideAdvance = wideAdvance(entry.Raw);
    if (entry.WideAdvance == INT_MAX)
        entry.WideAdvance = wideAdvance(entry.FallbackRaw);
    entry.Made = true;
}

void TheFontStock::SelectStyle(TTextFontStyles style)
{
    if (style > 15)
        BrokenInvariant("a style index of at most 15");
    // The lock is taken before an entry is built or pointed to, so another stock's unlock cannot
    // clear it while it is in use here.
    if (!FLocked) {
        TheFontsInfoManager::LockHandles(FRecord);
        FLocked = true;
    }
    if (FCurrentStyle == static_cast<int>(style) && FCurrent)
        return;
    TheFontStyleEntry& entry = FRecord->Styles[style];
    if (!entry.Made)
        MakeStyledFont(style, entry);
    FCurrent = &entry;
    FCurrentStyle = static_cast<int>(style);
}

// ---------------------------------------------------------------- drawer

TheTextDrawer::TheTextDrawer(TTextFontStyles measureStyle, const TFont& baseFont) : FMeasureStyle(measureStyle)
{
    // The second stock must exist before SetBaseFont, which selects a style in it and fits its
    // size.
    FSecondStock = std::make_unique<TheFontStock>(FSecondFont);
    SetBaseFont(baseFont);
}

TheTextDrawer::~TheTextDrawer() = default;

void TheTextDrawer::SetBaseFont(const TFont& font)
{
    FBaseFont = font;
    if (!FFontStock)
        FFontStock = std::make_unique<TheFontStock>(font);
    else
        FFontStock->SetBaseFont(font);
    // Cells are measured in the measure style first, then the font's own style is selected for
    // drawing. Fitting comes last because it reads the new cell width and the drawing style.
    FFontStock->SelectStyle(FMeasureStyle);
    FCellWidth = FFontStock->CurrentAdvance();
    FCellHeight = FFontStock->CurrentHeight();
    SelectStyle(StylesOf(font));
    FitSecondFont();
}

void TheTextDrawer::SetMeasureStyle(TTextFontStyles style)
{
    if (style == FMeasureStyle)
        return;
    FMeasureStyle = style;
    FFontStock->SelectStyle(style);
    FCellWidth = FFontStock->CurrentAdvance();
    FCellHeight = FFontStock->CurrentHeight();
    // Puts the drawing style back, since measuring changed the stock's current entry.
    FFontStock->SelectStyle(FStyle);
}

void TheTextDrawer::SelectStyle(TTextFontStyles style)
{
    FStyle = style;
    FFontStock->SelectStyle(style);
    FSecondStock->SelectStyle(style);
}

void TheTextDrawer::SetSecondFontName(const QString& name)
{
    // Set before the early return, so the flag is right even when the name is unchanged. An empty
    // name turns the second font off.
    FUseSecondFont = !name.isEmpty();
    if (name == FSecondFont.Name)
        return;
    FSecondFont.Name = name;
    FitSecondFont();
}

void TheTextDrawer::FitSecondFont()
{
    // The second font takes the base font's size and no style, then is made
    // smaller one size at a time until a wide character fits in two cells
    // and its height in the cell. A font whose wide advance cannot be
    // measured is fitted by its height alone; the smallest size ends it.
    FSecondFont.Size = FBaseFont.Size;
    FSecondFont.SetHeight(FBaseFont.Height());
    FSecondFont.Bold = FSecondFont.Italic = FSecondFont.Underline = FSecondFont.StrikeOut = false;
    const int mainHeight = FFontStock->CurrentHeight();
    for (;;) {
        FSecondStock->SetBaseFont(FSecondFont);
        FSecondStock->SelectStyle(FStyle);
        const int wide = FSecondStock->CurrentWideAdvance();
        // With a cell width of 8, a wide advance of 16 fits and 17 does not.
        const bool widthFits = wide == INT_MAX || wide <= 2 * FCellWidth;
        const bool heightFits = FSecondStock->CurrentHeight() <= mainHeight;
        const int pixels = -FSecondFont.Height();
        if ((widthFits && heightFits) || pixels <= 1)
            break;
        // A font size is kept in whole points, so not every pixel height
        // exists (10 px reads back as 11): step down to the next height that
        // is smaller, so that every round makes the font smaller.
        for (int next = pixels - 1; next >= 1 && -FSecondFont.Height() >= pixels; --next)
            FSecondFont.SetHeight(-next);
        // No smaller height was found, so another round would repeat this one without end.
        if (-FSecondFont.Height() >= pixels)
            break;
    }
}

void TheTextDrawer::StartDrawing(QPainter* painter)
{
    // Nested calls with the same painter only count up; the painter's state is saved once, by the
    // outermost call.
    if (FPainter && painter == FPainter) {
        ++FDrawingCount;
        return;
    }
    if (FPainter || !painter || FDrawingCount != 0)
        BrokenInvariant("drawing on one painter at a time");
    FPainter = painter;
    FPainter->save();
    FDrawingCount = 1;
}

void TheTextDrawer::FinishDrawing()
{
    if (FDrawingCount <= 0)
        BrokenInvariant("drawing ended as often as begun");
    // Only the call that matches the outermost StartDrawing restores the painter and lets another
    // one be used.
    if (--FDrawingCount == 0) {
        FPainter->restore();
        FPainter = nullptr;
    }
}

void TheTextDrawer::ChangeForeColor(TColor color)
{
    FForeColor = color;
}

void TheTextDrawer::ChangeBackColor(TColor color)
{
    FBackColor = color;
}

void TheTextDrawer::ChangeCharExtra(int value)
{
    FCharExtra = value;
}

void TheTextDrawer::ReleaseFontCache()
{
    // The entries are cleared only if no other stock locks the same record. Selecting the style
    // again takes a new lock and gives DrawRun a current entry.
    FFontStock->UnlockFontHandles();
    FFontStock->SelectStyle(FStyle);
}

void TheTextDrawer::PutText(int x, int y, const QString& text)
{
    if (!FPainter)
        BrokenInvariant("drawing begun");
    DrawRun(*FPainter, text, x, y, QRect());
}

void TheTextDrawer::PutTextClipped(int x, int y, const QRect& rect, const QString& text, bool opaque)
{
    if (!FPainter)
        BrokenInvariant("drawing begun");
    // Fills the whole rectangle, not just the cells under the text, and must come before the
    // glyphs.
    if (opaque)
        FPainter->fillRect(rect, ToQColor(FBackColor));
    DrawRun(*FPainter, text, x, y, rect);
}

void TheTextDrawer::DrawRun(QPainter& painter, const QString& text, int x, int y, const QRect& clip)
{
    if (text.isEmpty())
        return;
    painter.save();
    // A null rectangle, as PutText passes, means no clipping. Otherwise the clip is intersected
    // with the one already set on the painter, so it can only narrow it.
    if (!clip.isNull())
        painter.setClipRect(clip, Qt::IntersectClip);
    painter.setPen(ToQColor(FForeColor));
    const TheFontStyleEntry& main = FFontStock->Current();
    const TheFontStyleEntry& second = FSecondStock->Current();
    const int step = FCellWidth + FCharExtra;
    // Characters go out in groups that share a font, each glyph at its cell.
    const QRawFont* groupFont = nullptr;
    int groupBaseline = 0;
    auto flush = [&] {
        if (groupFont && !FGlyphs.empty()) {
            QGlyphRun run;
            run.setRawFont(*groupFont);
            run.setGlyphIndexes(QList<quint32>(FGlyphs.begin(), FGlyphs.end()));
            run.setPositions(QList<QPointF>(FPositions.begin(), FPositions.end()));
            painter.drawGlyphRun(QPointF(0, 0), run);
        }
        FGlyphs.clear();
        FPositions.clear();
    };
    const int n = static_cast<int>(text.size());
    int cell = 0;
    for (int i = 0; i < n;) {
        char32_t code = text.at(i).unicode();
        int units = 1;
        // A surrogate pair is one character and takes two cells, not four. An unpaired surrogate
        // is handled as a single unit.
        if (QChar::isHighSurrogate(code) && i + 1 < n && text.at(i + 1).isLowSurrogate()) {
            code = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
            units = 2;
        }
        // Every code from 0x80 up takes two cells, accented Latin letters included.
        const bool wide = code >= 0x80;
        if (code < 32)
            code = U' ';
        const QRawFont* font = nullptr;
        int ascent = main.Ascent;
        if (wide && FUseSecondFont && second.Raw.isValid()) {
            font = &second.Raw;
            // Centres the second font's height in the cell. With a cell height of 20, a height of
            // 16 and an ascent of 13, the baseline is (20 - 16) / 2 + 13 = 15 below y.
            ascent = (FCellHeight - second.Height) / 2 + second.Ascent;
        } else if (main.Raw.isValid() && main.Raw.supportsCharacter(code)) {
            font = &main.Raw;
        } else if (main.FallbackRaw.isValid()) {
            font = &main.FallbackRaw;
        } else {
            font = &main.Raw;
        }
        if (font != groupFont) {
            // Must run before groupFont changes, because the collected glyph indexes are valid
            // only in the font they came from.
            flush();
            groupFont = font;
        }
        groupBaseline = y + ascent;
        const QString one = text.mid(i, units);
        quint32 glyph = 0;
        int count = 1;
        font->glyphIndexesForChars(one.constData(), units, &glyph, &count);
        double left = x + cell * step;
        if (wide) {
            QPointF advance(0, 0);
            font->advancesForGlyphIndexes(&glyph, &advance, 1);
            const double span = 2.0 * step;
            // Centres a narrow glyph in its two cells: with a step of 8 and an advance of 12 it
            // moves right by 2. A glyph wider than the span starts at the left edge.
            if (advance.x() < span)
                left += (span - advance.x()) / 2;
        }
        FGlyphs.push_back(glyph);
        FPositions.emplace_back(left, groupBaseline);
        // Positions come from the cell count, not from glyph advances, so columns stay aligned
        // whatever the font. A narrow, a wide and a narrow character start at cells 0, 1 and 3.
        cell += wide ? 2 : 1;
        i += units;
    }
    // The loop flushes only on a change of font, so the last group is still waiting here.
    flush();
    // The main font's lines across every cell of the text, on its baseline
    // (Qt misplaces a glyph run's own lines on a scaled painter).
    DrawFontLines(painter, main.Font, QPointF(x, y + main.Ascent), double(cell) * step, ToQColor(FForeColor));
    painter.restore();
}
