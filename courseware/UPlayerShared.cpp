/*
 * Draws a player's subtitle, an English line whose sung part has its own colour and a Chinese line
 * below it, and searches cues by time or selection. Text is shaped once into a TSubtitleLine and
 * kept until text, font or wrap width changes; TSubtitleBoxPainter holds those lines and turns
 * progress into a width in pixels. TSubtitleBoxPlayer remembers in FPaintedSung the sung edge on
 * screen, so that a moving edge repaints just the strip it crossed. Measuring, repaint rectangles
 * and painting rest on the same centring and on SungWidth, so a change to one must be carried into
 * the others.
 */
#include "UPlayerShared.h"

#include "Graphics.h"

#include <QtGui/QColor>
#include <QtGui/QFontMetrics>
#include <QtGui/QPaintEvent>
#include <QtGui/QPainter>
#include <QtGui/QTextLayout>

#include <algorithm>
#include <cmath>

namespace {

// Glyphs in one chunk of a shaped line: small enough that a paint of a few
// columns (the sung edge moving on) draws little beyond them, large enough
// that a line of 150,000 characters keeps only some thousand chunks.
constexpr qsizetype BoxChunkGlyphs = 16;

TFont BoxFont(const QString& name, TColor color)
{
    TFont font;
    font.Name = name;
    font.Size = 12;
    font.Bold = true;
    font.Color = color;
    return font;
}

QFont EnglishBoxFont()
{
    return BoxFont(QStringLiteral("MS Sans Serif"), SubtitleEnglishColor).ToQFont();
}

QFont ChinaBoxFont()
{
    return BoxFont(QStringLiteral("宋体"), SubtitleChinaColor).ToQFont();
}

bool SameText(const QString& a, const QString& b)
{
    // Copies of a QString share their data, so an unchanged line passed in at each paint is
    // usually settled by the pointer, without comparing its characters.
    return a.size() == b.size() && (a.constData() == b.constData() || a == b);
}

// Left of a line of width pixels centred in rect.
int CentredLeft(const QRect& rect, int width)
{
    // Negative for a line wider than rect, which cuts both ends alike: width 300 in a rect of 200
    // starts at -50.
    return rect.left() + RoundHalfEven((rect.width() - width) / 2.0);
}

}  // namespace

// ------------------------------------------------------------ one line

void TSubtitleLine::Prepare(const QFont& font, const QString& text)
{
    // FPrepared is needed because a fresh line already equals an empty text in a default font,
    // though nothing has been measured yet.
    if (FPrepared && SameText(text, FText) && font == FFont)
        return;
    // Dropped before the layout, so that a text giving no valid line ends with no chunks instead
    // of the former glyphs.
    FChunks.clear();
    FText = text;
    FFont = font;
    FPrepared = true;
    const QFontMetrics metrics(font);
    FWidth = metrics.horizontalAdvance(text);
    FHeight = metrics.height();
    FAscent = metrics.ascent();
    // The reach of a glyph's ink past its origin, either way: generous, as a
    // chunk drawn in vain is only clipped away.
    const double reach = std::max(metrics.maxWidth(), 2 * FHeight);

    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    // A fixed base direction keeps progress running from the left edge, whatever script the text
    // starts with.
    option.setTextDirection(Qt::LeftToRight);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (line.isValid()) {
        line.setLineWidth(16777215.0);
        line.setPosition(QPointF(0, 0));
    }
    layout.endLayout();
    if (!line.isValid())
        return;
    // The layout counts y from the line's top. Taking its ascent off puts the baseline at 0, where
    // Draw adds FAscent; a fallback font with a taller ascent then can't shift the line.
    const double baseline = line.ascent();
    for (const QGlyphRun& run : line.glyphRuns()) {
        const QList<quint32> glyphs = run.glyphIndexes();
        const QList<QPointF> positions = run.positions();
        const qsizetype n = std::min(glyphs.size(), positions.size());
        // A run of 40 glyphs becomes chunks of 16, 16 and 8. A chunk never spans two runs, since
        // each run has its own raw font.
        for (qsizetype i = 0; i < n; i += BoxChunkGlyphs) {
            const qsizetype k = std::min(BoxChunkGlyphs, n - i);
            QList<QPointF> at = positions.mid(i, k);
            double left = at.front().x();
            double right = left;
            for (QPointF& p : at) {
                p.ry() -= baseline;
                // The extremes are searched for because positions in a right-to-left run need not
                // ascend.
                left = std::min(left, p.x());
                right = std::max(right, p.x());
            }
            TChunk chunk;
            chunk.Run.setRawFont(run.rawFont());
            chunk.Run.setFlags(run.flags());
            chunk.Run.setGlyphIndexes(glyphs.mid(i, k));
            chunk.Run.setPositions(at);
            chunk.Left = left - reach;
            chunk.Right = right + reach;
            FChunks.push_back(std::move(chunk));
        }
    }
}

qsizetype TSubtitleLine::Glyphs() const
{
    qsizetype n = 0;
    for (const TChunk& chunk : FChunks)
        n += chunk.Run.glyphIndexes().size();
    return n;
}

// Draws the chunks that can reach into clip, with x and y as the line's top left corner. The
// result counts the glyphs handed to the painter, including those the clip then cuts away.
qsizetype TSubtitleLine::Draw(QPainter& painter, int x, int y, const QRect& clip, const QColor& color) const
{
    if (clip.isEmpty())
        return 0;
    // The clip's span in the line's own x.
    const double from = clip.left() - x;
    // Left plus width, as QRect::right() is one less; the span is half open, so a chunk that just
    // touches it is skipped.
    const double to = clip.left() + clip.width() - x;
    painter.save();
    // A clip already set by the caller is narrowed, not replaced, so nothing is drawn outside it.
    painter.setClipRect(clip, painter.hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
    painter.setPen(color);
    // Glyph runs are drawn from the baseline, not from the top of the line.
    const QPointF origin(x, y + FAscent);
    qsizetype drawn = 0;
    for (const TChunk& chunk : FChunks) {
        if (chunk.Right <= from || chunk.Left >= to)
            continue;
        painter.drawGlyphRun(origin, chunk.Run);
        drawn += chunk.Run.glyphIndexes().size();
    }
    painter.restore();
    return drawn;
}

// ------------------------------------------------------------ the box

void TSubtitleBoxPainter::MakeFonts()
{
    if (FFontsMade)
        return;
    FEnglishFont = EnglishBoxFont();
    FChinaFont = ChinaBoxFont();
    // The distance from the top of the English line to the top of the Chinese one: a font height
    // of 16 gives 24.
    FChinaGap = QFontMetrics(FChinaFont).height() + 8;
    FFontsMade = true;
}

// Measures through the very line Paint draws in unwrapped mode, so a following paint of the same
// text needs no new shaping.
int TSubtitleBoxPainter::EnglishWidth(const QString& english)
{
    MakeFonts();
    FEnglish.Prepare(FEnglishFont, english);
    return FEnglish.Width();
}

void TSubtitleBoxPainter::Paint(QPainter& painter, const QRect& rect, const TSubtitleBoxText& text, const QRect& dirty)
{
    // Reset ahead of the early returns, so that a call that paints nothing reports nothing drawn.
    FDrawnGlyphs = 0;
    FDrawnEnglish.clear();
    FDrawnChina.clear();
    // An empty dirty means the whole box; a dirty that lies outside rect leaves nothing to do.
    const QRect part = dirty.isEmpty() ? rect : dirty & rect;
    if (part.isEmpty())
        return;
    MakeFonts();
    painter.save();
    painter.fillRect(part, Qt::black);
    if (text.Wrap) {
        PaintWrapped(painter, rect, text, part);
        painter.restore();
        return;
    }
    if (text.ShowEnglish && !IsBlankLine(text.English)) {
        FEnglish.Prepare(FEnglishFont, text.English);
        const int w = FEnglish.Width();
        const int h = FEnglish.Height();
        const int x = CentredLeft(rect, w);
        const int y = rect.top() + text.EnglishTop;
        // The line's own rectangle (at least a pixel, as a picture of it would
        // be), as far as the box shows it; the sung part is its left part.
        const QRect line = QRect(x, y, std::max(1, w), std::max(1, h)) & rect;
        // The line is drawn twice under two adjoining clips, so a glyph on the edge shows both
        // colours. With w 200 and progress 0.25 the sung clip is 50 wide and the rest starts at x
        // + 50 with 150.
        const int sung = SungWidth(w, text.Progress);
        FDrawnGlyphs += FEnglish.Draw(painter, x, y, QRect(x, y, sung, h) & line & part, ToQColor(SubtitleSungColor));
        const QRect rest = QRect(x + sung, y, std::max(1, w) - sung, h) & line & part;
        FDrawnGlyphs += FEnglish.Draw(painter, x, y, rest, ToQColor(SubtitleEnglishColor));
    }
    if (text.ShowChina && !IsBlankLine(text.China)) {
        FChina.Prepare(FChinaFont, text.China);
        const int x = CentredLeft(rect, FChina.Width());
        // Independent of whether the English line shows, so switching that off does not move the
        // Chinese line.
        const int y = rect.top() + text.EnglishTop + FChinaGap;
        FDrawnGlyphs += FChina.Draw(painter, x, y, part, ToQColor(SubtitleChinaColor));
    }
    painter.restore();
}

// ------------------------------------------------------------ wrapped text

void TSubtitleBoxPainter::TWrapped::Prepare(const QFont& font, const QString& text, int width)
{
    if (Prepared && width == Width && SameText(text, Text) && font == Font)
        return;
    Text = text;
    Font = font;
    Width = width;
    Prepared = true;
    Lines.clear();
    Starts.clear();
    Total = 0;
    const QFontMetrics metrics(font);
    Pitch = metrics.height();
    QStringList pieces;
    // Measured against the full width, without margins: in a width of 300 a text of 300 stays
    // whole, while one of 301 is broken into lines narrower by both margins.
    if (metrics.horizontalAdvance(text) <= width) {
        // A line that fits is the line as it stands.
        pieces << text;
    } else {
        QTextLayout layout(text, font);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        option.setTextDirection(Qt::LeftToRight);
        layout.setTextOption(option);
        // At least 1, so that a box narrower than its margins still gives the layout a positive
        // width.
        const int room = std::max(1, width - 2 * SubtitleWrapMargin);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine())
            line.setLineWidth(room);
        layout.endLayout();
        for (int i = 0; i < layout.lineCount(); ++i) {
            const QTextLine line = layout.lineAt(i);
            QString piece = text.mid(line.textStart(), line.textLength());
            // The blanks where a line breaks belong to no line.
            qsizetype end = piece.size();
            // Left in, they would count in the line's width, pull it off centre and take up a
            // share of the progress.
            while (end > 0 && piece.at(end - 1).isSpace())
                --end;
            piece.truncate(end);
            pieces << piece;
        }
    }
    Lines.resize(std::size_t(pieces.size()));
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        Lines[std::size_t(i)].Prepare(font, pieces.at(i));
        // Lines are laid end to end for the progress: widths 200, 150 and 100 give the starts 0,
        // 200 and 350 and a total of 450.
        Starts.push_back(Total);
        Total += Lines[std::size_t(i)].Width();
    }
}

int TSubtitleBoxPainter::TWrapped::LineOf(int sung) const
{
    // The last line that starts before the sung width ends.
    const auto after = std::lower_bound(Starts.begin(), Starts.end(), sung);
    return std::clamp(int(after - Starts.begin()) - 1, 0, std::max(0, int(Lines.size()) - 1));
}

bool TSubtitleBoxPainter::EnglishShows(const TSubtitleBoxText& text) const
{
    return text.ShowEnglish && !IsBlankLine(text.English);
}

bool TSubtitleBoxPainter::ChinaShows(const TSubtitleBoxText& text) const
{
    return text.ShowChina && !IsBlankLine(text.China);
}

// Wraps the lines on show and returns the top of the Chinese text, before scrolling. A language
// that is hidden or blank is not prepared and keeps its former lines, so callers must ask
// EnglishShows or ChinaShows before using them. EnglishTop 4, gap 24 and three English lines of
// pitch 18 give 4 + 24 + 36 = 64.
int TSubtitleBoxPainter::PrepareWrapped(int width, const TSubtitleBoxText& text)
{
    MakeFonts();
    int englishLines = 1;
    int pitch = 0;
    if (EnglishShows(text)) {
        FWrappedEnglish.Prepare(FEnglishFont, text.English, width);
        englishLines = std::max(1, int(FWrappedEnglish.Lines.size()));
        pitch = FWrappedEnglish.Pitch;
    }
    if (ChinaShows(text))
        FWrappedChina.Prepare(FChinaFont, text.China, width);
    // One English line leaves the Chinese line where the box has always had
    // it; each further line moves it down by a line.
    return text.EnglishTop + FChinaGap + (englishLines - 1) * pitch;
}

// The height runs from the top of the box's content, EnglishTop included, to the bottom of the
// last line on show; it is 0 when neither language shows.
int TSubtitleBoxPainter::WrappedHeight(int width, const TSubtitleBoxText& text)
{
    const bool english = EnglishShows(text);
    const bool china = ChinaShows(text);
    if (!english && !china)
        return 0;
    const int chinaTop = PrepareWrapped(width, text);
    if (china)
        return chinaTop + int(FWrappedChina.Lines.size()) * FWrappedChina.Pitch;
    return text.EnglishTop + int(FWrappedEnglish.Lines.size()) * FWrappedEnglish.Pitch;
}

// The result is a length along all lines laid end to end, not an x in the box; LineOf and
// WrappedSungChange expect this measure.
int TSubtitleBoxPainter::WrappedSungWidth(int width, const TSubtitleBoxText& text)
{
    if (!EnglishShows(text))
        return 0;
    PrepareWrapped(width, text);
    return SungWidth(FWrappedEnglish.Total, text.Progress);
}

QRect TSubtitleBoxPainter::WrappedSungRows(int width, const TSubtitleBoxText& text, int sung)
{
    if (!EnglishShows(text))
        return QRect();
    PrepareWrapped(width, text);
    if (FWrappedEnglish.Lines.empty())
        return QRect();
    const int line = FWrappedEnglish.LineOf(sung);
    // In content coordinates: neither ScrollTop nor the box's own position is applied.
    return QRect(0, text.EnglishTop + line * FWrappedEnglish.Pitch, width, FWrappedEnglish.Pitch);
}

// Returns the part of rect to repaint when the sung width goes from one value to the other, in
// either direction. A negative from means that no painted state is known, so everything is due.
QRect TSubtitleBoxPainter::WrappedSungChange(const QRect& rect, const TSubtitleBoxText& text, int from, int to)
{
    if (from < 0)
        return rect;
    if (from == to || !EnglishShows(text))
        return QRect();
    PrepareWrapped(rect.width(), text);
    const TWrapped& wrapped = FWrappedEnglish;
    const int lo = std::min(from, to);
    const int hi = std::max(from, to);
    // The lines whose sung part differs: they start before hi and end after lo.
    int first = -1;
    int last = -1;
    for (std::size_t i = 0; i < wrapped.Lines.size(); ++i) {
        const int start = wrapped.Starts[i];
        const int end = start + wrapped.Lines[i].Width();
        // Both bounds are strict, so a line merely touched is left out. With lines at 0 to 200 and
        // 200 to 350, a move from 190 to 210 takes both, one from 200 to 210 the second alone.
        if (start < hi && end > lo) {
            if (first < 0)
                first = int(i);
            last = int(i);
        }
    }
    if (first < 0)
        return QRect();
    const int top = rect.top() - text.ScrollTop + text.EnglishTop;
    const int pitch = wrapped.Pitch;
    // Each line is centred by itself, so a change across several has no common columns and takes
    // their full rows.
    if (first != last)
        return QRect(rect.left(), top + first * pitch, rect.width(), (last - first + 1) * pitch) & rect;
    const TSubtitleLine& line = wrapped.Lines[std::size_t(first)];
    const int start = wrapped.Starts[std::size_t(first)];
    const int x = CentredLeft(rect, line.Width());
    // For a line starting at 200, a move from 210 to 230 repaints the columns x + 10 to x + 30.
    const int left = x + std::clamp(lo - start, 0, line.Width());
    const int right = x + std::clamp(hi - start, 0, line.Width());
    return QRect(left, top + first * pitch, right - left, line.Height()) & rect;
}

void TSubtitleBoxPainter::PaintWrapped(QPainter& painter, const QRect& rect, const TSubtitleBoxText& text,
                                       const QRect& part)
{
    const int chinaTop = PrepareWrapped(rect.width(), text);
    // WrappedSungChange subtracts ScrollTop in the same way; if the two differed, the strips
    // repainted would miss the text.
    const int origin = rect.top() - text.ScrollTop;
    if (EnglishShows(text)) {
        const TWrapped& wrapped = FWrappedEnglish;
        const int sung = SungWidth(wrapped.Total, text.Progress);
        for (std::size_t i = 0; i < wrapped.Lines.size(); ++i) {
            const TSubtitleLine& line = wrapped.Lines[i];
            const int w = line.Width();
            const int h = line.Height();
            const int x = CentredLeft(rect, w);
            const int y = origin + text.EnglishTop + int(i) * wrapped.Pitch;
            // As one line: its own rectangle as far as the box shows it.
            const QRect own = QRect(x, y, std::max(1, w), std::max(1, h)) & rect;
            if (!own.intersects(part))
                continue;
            // Each line takes its share of the total: sung 260 over the starts 0, 200 and 350 with
            // widths 200, 150 and 100 gives 200, 60 and 0.
            const int lineSung = std::clamp(sung - wrapped.Starts[i], 0, w);
            FDrawnGlyphs += line.Draw(painter, x, y, QRect(x, y, lineSung, h) & own & part, ToQColor(SubtitleSungColor));
            const QRect rest = QRect(x + lineSung, y, std::max(1, w) - lineSung, h) & own & part;
            FDrawnGlyphs += line.Draw(painter, x, y, rest, ToQColor(SubtitleEnglishColor));
            FDrawnEnglish.push_back(int(i));
        }
    }
    if (ChinaShows(text)) {
        const TWrapped& wrapped = FWrappedChina;
        for (std::size_t i = 0; i < wrapped.Lines.size(); ++i) {
            const TSubtitleLine& line = wrapped.Lines[i];
            const int y = origin + chinaTop + int(i) * wrapped.Pitch;
            // Tests the whole row, not the text's own width, so a line can be listed as drawn
            // although none of its glyphs were.
            if (!QRect(rect.left(), y, rect.width(), std::max(1, line.Height())).intersects(part))
                continue;
            FDrawnGlyphs += line.Draw(painter, CentredLeft(rect, line.Width()), y, part, ToQColor(SubtitleChinaColor));
            FDrawnChina.push_back(int(i));
        }
    }
}

int TSubtitleBoxPainter::LinePitch()
{
    MakeFonts();
    // Equals the pitch of the wrapped English lines, but needs no text to have been prepared.
    return QFontMetrics(FEnglishFont).height();
}

QStringList TSubtitleBoxPainter::WrappedEnglish() const
{
    QStringList lines;
    for (const TSubtitleLine& line : FWrappedEnglish.Lines)
        lines << line.Text();
    return lines;
}

QStringList TSubtitleBoxPainter::WrappedChina() const
{
    QStringList lines;
    for (const TSubtitleLine& line : FWrappedChina.Lines)
        lines << line.Text();
    return lines;
}

void TSubtitlePaintBox::paintEvent(QPaintEvent* event)
{
    // The players' paint handlers let nothing escape.
    FPaintRect = event->rect();
    TPaintBox::paintEvent(event);
    // The rectangle holds during the handler alone; empty again, it stands for the whole box in
    // Paint.
    FPaintRect = QRect();
}

// ------------------------------------------------------------ a player's box

void TSubtitleBoxPlayer::SetDisChina(bool value)
{
    SetSwitch(FDisChina, value);
}

void TSubtitleBoxPlayer::SetDisEnglish(bool value)
{
    SetSwitch(FDisEnglish, value);
}

// Needs MakeSubtitleBox to have run once a value really changes. The painted edge is forgotten
// because it belongs to the former set of lines; the next paint records it anew.
void TSubtitleBoxPlayer::SetSwitch(bool& shown, bool value)
{
    if (value == shown)
        return;
    shown = value;
    FPaintedSung = -1;
    SubtitleSwitched();
    FSubtitleBox->update();
}

void TSubtitleBoxPlayer::MakeSubtitleBox(QWidget* owner)
{
    FSubtitleBox = new TSubtitlePaintBox(owner);
    // The handler captures the player, which therefore has to live as long as the box can paint.
    FSubtitleBox->OnPaint = [this](TCanvas& canvas) { PaintSubtitle(canvas); };
}

TSubtitleBoxText TSubtitleBoxPlayer::ShownText(bool hasSentences, double progress) const
{
    TSubtitleBoxText text;
    if (hasSentences) {
        text.English = FEnglish;
        text.China = FChina;
        text.ShowEnglish = FDisEnglish;
        text.ShowChina = FDisChina;
        text.Progress = progress;
    }
    return text;
}

void TSubtitleBoxPlayer::PaintBoxText(TCanvas& canvas, const TSubtitleBoxText& text, bool hasSentences)
{
    FBoxPainter.Paint(canvas.Painter(), FSubtitleBox->rect(), text, FSubtitleBox->PaintRect());
    if (hasSentences)
        SungEdgePainted(SungEdge(text.Progress));
}

// Queues the strip between the painted edge and the new one. SungEdgeRepaint is asked before
// FPaintedSung changes, as the strip starts from the old edge.
void TSubtitleBoxPlayer::MoveSungEdge(int edge)
{
    if (edge == FPaintedSung)
        return;
    const QRect change = SungEdgeRepaint(edge);
    FPaintedSung = edge;
    FSubtitleBox->update(change);
}

// A paint may have covered just part of the box at a later progress than the rest shows. With 100
// recorded and 110 now painted, the strip between is queued so that the whole box catches up; with
// no edge recorded, this one is simply taken.
void TSubtitleBoxPlayer::SungEdgePainted(int edge)
{
    if (FPaintedSung < 0)
        FPaintedSung = edge;
    else
        MoveSungEdge(edge);
}

void PaintSubtitleBox(QPainter& painter, const QRect& rect, const TSubtitleBoxText& text)
{
    TSubtitleBoxPainter box;
    box.Paint(painter, rect, text);
}

int SungWidth(int width, double progress)
{
    // Written as a negation so that a progress that is not a number also gives 0.
    if (!(progress > 0) || width <= 0)
        return 0;
    if (progress >= 1)
        return width;
    return std::clamp(RoundHalfEven(width * progress), 0, width);
}

// Clamped to the box, so an edge moving out of sight causes no repaint: a line of 300 in a box
// from 0 to 200 starts at -50, and at progress 0.1 its edge at -20 counts as 0.
int VisibleSungEdge(const QRect& rect, int width, double progress)
{
    const int left = CentredLeft(rect, width);
    return std::clamp(left + SungWidth(width, progress), rect.left(), rect.left() + std::max(0, rect.width()));
}

QRect SungEdgeChange(const QRect& rect, int top, int height, int from, int to)
{
    if (from < 0)
        return rect;
    if (from == to)
        return QRect();
    // Without a line height the strip takes the full height of the box.
    if (height <= 0) {
        top = 0;
        height = rect.height();
    }
    const int left = std::min(from, to);
    return QRect(left, rect.top() + top, std::max(from, to) - left, height) & rect;
}

// An empty line counts as blank too, since all_of holds for an empty range.
bool IsBlankLine(const QString& line)
{
    return std::all_of(line.cbegin(), line.cend(), [](QChar c) { return c.isSpace(); });
}

// The search includes from itself, so a caller that wants the following one passes from + 1. A
// negative from starts at 0.
int NextSelected(int count, int from, const TIsSelected& selected)
{
    for (int i = std::max(0, from); i < count; ++i)
        if (selected(i))
            return i;
    return -1;
}

int PrevSelected(int count, int from, const TIsSelected& selected)
{
    // A from past the end starts at the last item; a count of 0 skips the loop and gives -1.
    for (int i = std::min(from, count - 1); i >= 0; --i)
        if (selected(i))
            return i;
    return -1;
}

// The first match in list order wins, which decides shared borders: with cues 0 to 1000 and 1000
// to 2000, the time 1000 gives cue 0 when endIncluded is set and cue 1 otherwise.
int IndexOfTime(int count, std::int64_t ms, const TTimeOf& start, const TTimeOf& end, bool endIncluded)
{
    for (int i = 0; i < count; ++i) {
        const std::int64_t s = start(i);
        const std::int64_t e = end(i);
        if (s <= ms && (ms < e || (endIncluded && ms == e)))
            return i;
    }
    return -1;
}

// Meant for a time no cue holds, as ends are not looked at. The earliest start after ms wins, else
// the latest start up to ms; the list need not be sorted, and equal starts give the lower index.
// Starts 1000, 5000 and 3000 give index 2 at 2000 and index 1 at 6000; an empty list gives -1.
int IndexNearTime(int count, std::int64_t ms, const TTimeOf& start)
{
    int after = -1;
    int last = -1;
    std::int64_t afterStart = 0;
    std::int64_t lastStart = 0;
    for (int i = 0; i < count; ++i) {
        const std::int64_t s = start(i);
        if (s > ms) {
            if (after < 0 || s < afterStart) {
                after = i;
                afterStart = s;
            }
        } else if (last < 0 || s > lastStart) {
            last = i;
            lastStart = s;
        }
    }
    return after >= 0 ? after : last;
}
