/*
 * Checks text drawing by painting into an image in memory and reading its pixels back. One fixture
 * owns the image, the painter and the canvas, and its helpers count pixels of a colour or measure
 * runs of them along a row. Some tests call the drawing functions directly with a text style,
 * while others go through the style sheet, where a style number picks the style and event handlers
 * can replace the drawing. In both cases the font is selected first, then the colours are applied,
 * and only then is the text measured or drawn, because the later steps work from what the canvas
 * holds. Two derived fixtures repeat the work at several device pixel ratios and for a whole line
 * of differently styled words.
 */
#include <gtest/gtest.h>

#include <QtGui/QFontMetricsF>
#include <QtGui/QImage>
#include <QtGui/QPainter>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "FontLines.h"
#include "core/RDGraphUtils.h"
#include "styles/RDStyle.h"
#include "text/RDStyleDraw.h"
#include "text/RDTextMeasure.h"

namespace {

// A TColor keeps red in its low byte and blue in its high one. 196604 is 0x02FFFC, so red is 0xFC,
// green 0xFF and blue 0x02; 57670 is 0x00E146, so red is 0x46, green 0xE1 and blue 0.
constexpr TColor Yellow = 196604;  // the backgrounds of the check dialogs' marks
constexpr TColor Green = 57670;
constexpr TColor Grey = 0x808080;

// Converts an expected TColor to the QColor that pixelColor returns, so that the two can be
// compared directly.
QColor Q(TColor c) { return ToQColor(c); }

// Each test starts with a white 600 x 60 image at ratio 1, where logical and device pixels are the
// same. The pixel helpers read device pixels, so tests at another ratio must convert their
// coordinates first.
class RDStyleDrawTest : public ::testing::Test {
protected:
    // A test that needs another size, background or ratio calls Reset again and loses what it had
    // painted.
    void SetUp() override { Reset(600, 60, Qt::white); }

    // A new image of width x height logical pixels at a device pixel ratio.
    void Reset(int width, int height, QColor fill, double ratio = 1)
    {
        // The canvas refers to the painter and the painter to the image, so they are taken down in
        // that order. The painter has to end before the image below is replaced, because a paint
        // device must outlive the painting on it.
        canvas.reset();
        if (painter)
            painter->end();
        painter.reset();
        // The image is allocated in device pixels: 300 x 50 logical pixels at a ratio of 1.25
        // become 375 x 63, as 62.5 is rounded up.
        image = QImage(qRound(width * ratio), qRound(height * ratio), QImage::Format_RGB32);
        // Set before the painter is created, since a painter takes its logical scale from the
        // device when it begins.
        image.setDevicePixelRatio(ratio);
        image.fill(fill);
        painter = std::make_unique<QPainter>(&image);
        // A new canvas knows nothing of the font and colours selected on the old one, so they must
        // be selected again after each Reset.
        canvas = std::make_unique<TCanvas>(*painter);
    }

    void TearDown() override
    {
        // Same order as in Reset: the canvas goes before the painter it draws with, and the
        // painting ends while the image still exists.
        canvas.reset();
        if (painter)
            painter->end();
    }

    // Selects the style's font and colours, then draws s in a box.
    void Draw(const TFontInfo& style, const QByteArray& s, int left, int top, int width, int height,
              TRDTextDrawStates state = 0, bool printing = false, int colorMode = 0, int spaceBefore = 0,
              bool fitWidth = false)
    {
        // The font comes before the colours because ApplyColor can also change the painter's font,
        // as it does for the hover underline; selecting the font afterwards would lose that
        // change.
        SelectCanvasFont(*canvas, style.MakeFont(), style.Charset);
        ApplyColor(style, *canvas, sheet, colorMode, printing, state);
        DrawText(style, s, *canvas, sheet, spaceBefore, left, top, width, height, state, printing, fitWidth,
                 colorMode, TRDBiDiMode::rdbdUnspecified);
    }

    // Lengths of the runs of pixels of colour c in row y from x0 to x1, and
    // the gaps between them.
    std::vector<int> Runs(int y, int x0, int x1, QColor c, std::vector<int>* gaps = nullptr) const
    {
        // For matching pixels at x = 2, 3 and 6, the runs are {2, 1} and the gaps {2}. The blank
        // stretches before the first run and after the last are not gaps.
        std::vector<int> runs;
        int run = 0, gap = 0;
        for (int x = x0; x < x1; ++x) {
            if (image.pixelColor(x, y) == c) {
                // A gap is stored only when the next run begins and an earlier one has ended,
                // which leaves out the blank stretch at the left edge.
                if (gap && gaps && !runs.empty())
                    gaps->push_back(gap);
                gap = 0;
                ++run;
            } else {
                if (run)
                    runs.push_back(run);
                run = 0;
                ++gap;
            }
        }
        // A run that reaches x1 meets no differing pixel to close it, so it is closed here. A
        // solid line across the whole span is therefore one run of the full length.
        if (run)
            runs.push_back(run);
        return runs;
    }

    // The colour must match exactly, so the blended pixels on the edges of smoothed glyphs do not
    // count. QRect's right and bottom are the last column and row inside it, hence the inclusive
    // loops.
    int CountColor(QRect r, QColor c) const
    {
        int n = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                n += image.pixelColor(x, y) == c;
        return n;
    }

    TRDStyle sheet;
    // Declared before the painter and the canvas, so that it is destroyed after them.
    QImage image;
    std::unique_ptr<QPainter> painter;
    std::unique_ptr<TCanvas> canvas;
};

TEST_F(RDStyleDrawTest, SelectionAndHoverColours)
{
    sheet.SelColor = 0x0000AA;
    sheet.SelTextColor = 0x00BB00;
    sheet.InactiveSelColor = 0xCC0000;
    // With no colour set here, text selected in a control without focus is expected in the style's
    // own colour.
    sheet.InactiveSelTextColor = clNone;
    sheet.HoverColor = 0x123456;
    TFontInfo style;
    style.Color = 0x010203;
    style.BackColor = clNone;
    style.HoverBackColor = 0x0A0B0C;
    style.HoverEffects = rdheUnderline;
    painter->setFont(style.MakeFont());
    const struct {
        TRDTextDrawStates state;
        TColor text;
        // The colour set on the canvas brush; clNone stands for no background and goes with a
        // clear brush style. The third row shows that selection wins over hover: neither hover
        // colour appears in it.
        TColor brush;
    } cases[] = {
        {rdtsSelected | rdtsControlFocused, 0x00BB00, 0x0000AA},
        {rdtsSelected, 0x010203, 0xCC0000},  // an unset selected text colour keeps the style's
        {rdtsSelected | rdtsHover, 0x010203, 0xCC0000},
        {rdtsHover, 0x123456, 0x0A0B0C},
        {0, 0x010203, clNone},
    };
    for (const auto& c : cases) {
        ApplyColor(style, *canvas, sheet, 0, false, c.state);
        EXPECT_EQ(canvas->Font.Color, c.text) << c.state;
        EXPECT_EQ(canvas->BrushColor, c.brush) << c.state;
        EXPECT_EQ(canvas->BrushStyle, c.brush == clNone ? TBrushStyle::Clear : TBrushStyle::Solid) << c.state;
    }
    // The last state in the table is plain, so the underline set in a hover case has stayed on the
    // font. ApplyColor does not take it off again; the font has to be selected anew for that.
    EXPECT_TRUE(painter->font().underline());  // the hover underline effect
    // Until here the style had no hover colour of its own and the sheet's 0x123456 was used. Once
    // the style has one, it takes precedence.
    style.HoverColor = 0x654321;
    ApplyColor(style, *canvas, sheet, 0, false, rdtsHover);
    EXPECT_EQ(canvas->Font.Color, 0x654321u);
}

TEST_F(RDStyleDrawTest, PrintColourModes)
{
    // Mode 0 keeps the colours, mode 1 replaces the system colours by fixed ones for paper, and
    // mode 2 turns the result of that replacement into greys. Mode 3 leaves black and white only,
    // chosen by whether the text is lighter or darker than its background, and mode 4 prints black
    // text with no background.
    const struct {
        TColor color, back;
        int mode;
        bool printing;
        TColor text, brush;
    } cases[] = {
        {clRed, Yellow, 0, true, clRed, Yellow},
        {clWindowText, clBtnFace, 1, true, clBlack, 0xC0C0C0},
        {clRed, clBtnFace, 2, true, ColorToGray(clRed), ColorToGray(0xC0C0C0)},
        {clBlack, clWhite, 3, true, clBlack, clWhite},   // black on white stays
        {clWhite, clBlack, 3, true, clWhite, clBlack},   // white on black stays
        {clRed, Yellow, 3, true, clBlack, clWhite},      // darker text than its background
        {Yellow, 0x400000, 3, true, clWhite, clBlack},   // lighter text than its background
        {clRed, clNone, 3, true, clBlack, clNone},
        {clWhite, clNone, 3, true, clWhite, clNone},
        {clRed, Green, 4, true, clBlack, clNone},
        {clRed, Green, 4, false, clRed, Green},         // the screen ignores the mode
    };
    for (const auto& c : cases) {
        TFontInfo style;
        style.Color = c.color;
        style.BackColor = c.back;
        ApplyColor(style, *canvas, sheet, c.mode, c.printing, 0);
        EXPECT_EQ(canvas->Font.Color, c.text) << c.mode << " " << std::hex << c.color;
        EXPECT_EQ(canvas->BrushColor, c.brush) << c.mode << " " << std::hex << c.color;
    }
}

TEST_F(RDStyleDrawTest, SpreadSharesTheDifferenceFromTheFirstCharacter)
{
    // The shares add up to the difference. Each character gets the whole quotient and the
    // remainder goes to the last ones, one pixel each: 7 over 10 is 0 with 7 left, so the last
    // seven get 1.
    EXPECT_EQ(SpreadOverCharacters(10, 7), (std::vector<int>{0, 0, 0, 1, 1, 1, 1, 1, 1, 1}));
    // 9 over 4 is 2 each with 1 left over, which goes to the last character: 2 + 2 + 2 + 3 = 9.
    EXPECT_EQ(SpreadOverCharacters(4, 9), (std::vector<int>{2, 2, 2, 3}));
    // A negative difference narrows the text by the same rule: the quotient is 0 and the remainder
    // of -3 takes one pixel from each of the last three characters.
    EXPECT_EQ(SpreadOverCharacters(4, -3), (std::vector<int>{0, -1, -1, -1}));
    EXPECT_EQ(SpreadOverCharacters(3, 0), (std::vector<int>{0, 0, 0}));
}

TEST_F(RDStyleDrawTest, JustifiedRunPlacesItsTenCharacters)
{
    TFontInfo style;
    // In a fixed-width font the ten bars have equal advances, so the natural width divides by ten
    // and the step from one bar to the next is known exactly.
    style.FontName = QStringLiteral("Courier New");
    style.Size = 15;  // 20 pixels
    style.Color = clBlack;
    const QByteArray bars("||||||||||");
    SelectCanvasFont(*canvas, style.MakeFont(), style.Charset);
    // Measured before the style gets any character spacing, so the advance derived from it is that
    // of the bare glyph.
    const int natural = ItemTextWidth(bars, *canvas, 0);
    ASSERT_EQ(natural % 10, 0);
    const int a = natural / 10;
    // The starts of the ten bars in a row through their middle.
    auto starts = [this] {
        std::vector<int> result;
        bool dark = false;
        for (int x = 0; x < image.width(); ++x) {
            // Halfway between black and white counts as dark, so a smoothed edge does not split a
            // bar. A start is a dark pixel that follows a light one.
            const bool d = qGray(image.pixel(x, 18)) < 128;
            if (d && !dark)
                result.push_back(x);
            dark = d;
        }
        return result;
    };
    // Spreading 7 pixels over 10 characters gives three shares of 0 and seven of 1. Only nine are
    // listed, because the share of the tenth character falls after the last bar, where no further
    // start can show it.
    const std::vector<int> add{0, 0, 0, 1, 1, 1, 1, 1, 1};
    // The character spacing of the style has no part in a justified run.
    for (const int spacing : {0, 4}) {
        Reset(600, 60, Qt::white);
        style.CharSpacing = spacing;
        // The box is 7 pixels wider than the text, and the last argument asks for the text to be
        // fitted to it.
        Draw(style, bars, 10, 5, natural + 7, 30, 0, true, 0, 0, true);
        const std::vector<int> s = starts();
        ASSERT_EQ(s.size(), 10u);
        for (size_t i = 0; i + 1 < s.size(); ++i)
            EXPECT_EQ(s[i + 1] - s[i], a + add[i]) << i << " spacing " << spacing;
        // Placing the characters must not leave a changed letter spacing on the painter, or the
        // next text drawn with it would be spaced wrongly.
        EXPECT_EQ(painter->font().letterSpacing(), style.MakeFont().letterSpacing());
    }
    // Without fitting, each character takes its own width and the spacing.
    Reset(600, 60, Qt::white);
    // The style still has the spacing of 4 from the last pass of the loop, which is where the 4 in
    // the check below comes from.
    Draw(style, bars, 10, 5, natural + 7, 30, 0, true, 0, 0, false);
    const std::vector<int> s = starts();
    ASSERT_EQ(s.size(), 10u);
    // From the first bar to the tenth there are nine steps, each of one advance plus the spacing.
    // The 7 spare pixels of the box have no part in it.
    EXPECT_EQ(s.back() - s.front(), 9 * (a + 4));
}

TEST_F(RDStyleDrawTest, JustifiedRightToLeftRunSpreadsToItsBox)
{
    TFontInfo style;
    style.FontName = QStringLiteral("DejaVu Sans");
    style.Size = 15;
    style.Unicode = true;
    const QString word = QStringLiteral("שלום עולם");
    // Text of a Unicode style is passed as the raw bytes of its UTF-16 units, two for each unit,
    // so the length in bytes is twice that of the string.
    const QByteArray item(reinterpret_cast<const char*>(word.utf16()), word.size() * 2);
    SelectCanvasFont(*canvas, style.MakeFont(), style.Charset);
    const int natural = ItemTextWidth(item, *canvas, rdioUnicode);
    // Distance between the first and last columns with dark ink. It leaves the loop over a column
    // at the first dark pixel, and gives 0 for a blank image.
    auto span = [this] {
        int first = -1, last = -1;
        for (int x = 0; x < image.width(); ++x)
            for (int y = 0; y < image.height(); ++y)
                if (qGray(image.pixel(x, y)) < 128) {
                    if (first < 0)
                        first = x;
                    last = x;
                    break;
                }
        return last - first;
    };
    // Drawn in a box of exactly its natural width, the run gives the ink width that the spread one
    // is compared with.
    Draw(style, item, 10, 5, natural, 30, 0, true, 0, 0, true);
    const int before = span();
    Reset(600, 60, Qt::white);
    Draw(style, item, 10, 5, natural + 24, 30, 0, true, 0, 0, true);
    // Nine characters share 24 pixels; the last one's share lies after its glyph.
    EXPECT_GE(span() - before, 18);
    EXPECT_LE(span() - before, 24);
}

TEST_F(RDStyleDrawTest, ARangeDrawnOverTheTextLandsOnIt)
{
    TFontInfo style;
    style.FontName = QStringLiteral("DejaVu Sans");
    style.Size = 15;
    style.Unicode = true;
    // With the font's lines too: the range's lines lie on the text's.
    for (const uint8_t lines : {uint8_t(0), uint8_t(fsUnderline | fsStrikeOut)}) {
        // The three texts cover a left-to-right start with right-to-left letters after it, the
        // reverse, and Chinese mixed with Latin. In the first two the order on the screen differs
        // from the order in the string.
        for (const QString& text : {QStringLiteral("abc שלום"), QStringLiteral("שלום abc"), QStringLiteral("中文 text")}) {
            style.Style = lines;
            const QByteArray item(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
            Reset(300, 40, Qt::white);
            Draw(style, item, 10, 5, 200, 30);
            const QImage plain = image;
            // The range is painted alone on a new white image, so the comparison finds a glyph or
            // line that is missing as well as one that is misplaced.
            Reset(300, 40, Qt::white);
            SelectCanvasFont(*canvas, style.MakeFont(), style.Charset);
            ApplyColor(style, *canvas, sheet, 0, false, 0);
            // White on a white image, so a background filled behind the range leaves no difference
            // from the plain drawing.
            canvas->BrushColor = clWhite;
            const int width = ItemTextWidth(item, *canvas, rdioUnicode);
            // The range starts at character 1 and takes in the whole text, so the result should
            // equal the full drawing pixel for pixel. A false result means the range was not
            // drawn, and the comparison would then say nothing.
            ASSERT_TRUE(TryDrawBiDiTextRange(10, 5, width, *canvas, item, 30, 1, int(text.size()), rdioUnicode, true));
            EXPECT_EQ(image, plain) << text.toStdString() << " " << int(lines);
        }
    }
}

// Plain Latin-1 text drawn from its glyphs without shaping lands where the
// shaped text would, and its background box is as wide as its measure.
TEST_F(RDStyleDrawTest, PlainTextInksTheColumnsOfItsShapedText)
{
    // Lists the columns holding any pixel that is not white, faint edges included, so a glyph
    // shifted by one column is noticed. The rows of the ink are not compared.
    const auto inkColumns = [](const QImage& img) {
        std::vector<int> columns;
        for (int x = 0; x < img.width(); ++x)
            for (int y = 0; y < img.height(); ++y)
                if (img.pixelColor(x, y) != Qt::white) {
                    columns.push_back(x);
                    break;
                }
        return columns;
    };
    const QString plain = QStringLiteral("The quick, brown fox: jumps {over} 12 dogs! na\u00EFve caf\u00E9 \u00C6\u00D8\u00C5\u00A9");
    const QByteArray text(reinterpret_cast<const char*>(plain.utf16()), plain.size() * 2);
    for (const char* name : {"DejaVu Sans", "DejaVu Serif", "Courier New"}) {
        for (const int fontStyle : {0, int(fsBold | fsItalic)}) {
            TFontInfo style;
            style.FontName = QString::fromLatin1(name);
            style.Size = 11;
            style.Style = uint8_t(fontStyle);
            style.Color = clBlack;
            style.Unicode = true;
            Reset(600, 40, Qt::white);
            Draw(style, text, 7, 5, 580, 30);
            const QImage drawn = image;
            // Taken from the painter after the drawing, so the reference text uses the very font
            // that was selected. The copy outlives the painter, which the next Reset replaces.
            const QFont font = painter->font();
            const QFontMetricsF fm(font, &image);
            Reset(600, 40, Qt::white);
            painter->setFont(font);
            painter->setPen(Qt::black);
            painter->setLayoutDirection(Qt::LeftToRight);
            // drawText with a point places the baseline there, while Draw takes the top of the
            // box. Adding the ascent to the top, 5, brings both texts to the same baseline.
            painter->drawText(QPointF(7, 5 + fm.ascent()), plain);
            const std::vector<int> columns = inkColumns(drawn);
            EXPECT_FALSE(columns.empty()) << name;
            EXPECT_EQ(columns, inkColumns(image)) << name << " " << fontStyle;

            // On a background colour the box ends where the measure does.
            style.Color = Green;
            style.BackColor = Green;
            Reset(600, 40, Qt::white);
            Draw(style, text, 7, 5, 580, 30);
            const int width = ItemTextWidth(text, *canvas, rdioUnicode);
            // Row 6 is the second row of the box. The whole width of the image is scanned, so
            // green outside the box would add a run or lengthen this one.
            EXPECT_EQ(Runs(6, 0, 600, Q(Green)), std::vector<int>{width}) << name;
        }
    }
}

TEST_F(RDStyleDrawTest, UnderlineKindsDrawTheirPatternsAtTheFontsRow)
{
    const struct {
        TRDUnderlineType kind;
        // Length in pixels of the first dash or dot from the left edge of the box.
        int firstRun;  // 0: solid
        bool thick;
    } cases[] = {
        {TRDUnderlineType::rdutNormal, 0, false},           {TRDUnderlineType::rdutThick, 0, true},
        {TRDUnderlineType::rdutDotted, 2, false},           {TRDUnderlineType::rdutThickDotted, 2, true},
        {TRDUnderlineType::rdutDashed, 8, false},           {TRDUnderlineType::rdutThickDashed, 8, true},
        {TRDUnderlineType::rdutLongDashed, 16, false},      {TRDUnderlineType::rdutThickLongDashed, 16, true},
        {TRDUnderlineType::rdutDashDotted, 8, false},       {TRDUnderlineType::rdutThickDashDotted, 8, true},
        {TRDUnderlineType::rdutDashDotDotted, 6, false},    {TRDUnderlineType::rdutThickDashDotDotted, 6, true},
    };
    for (const auto& c : cases) {
        Reset(600, 60, Qt::white);
        TFontInfo style;
        style.Size = 30;
        style.Style = fsUnderline;
        style.Color = clBlack;
        style.UnderlineColor = clRed;  // a colour of its own: always drawn by hand
        style.UnderlineType = c.kind;
        Draw(style, QByteArray("mmm"), 10, 2, 400, 50);
        const auto metrics = AllocOutlineTextMetrics(style.MakeFont(), &image);
        ASSERT_TRUE(metrics);
        // A thick line has twice the font's underline thickness but is centred on the same row.
        const int t = metrics->UnderscoreSize * (c.thick ? 2 : 1);
        // The underline position is subtracted from the baseline, so a negative value lies below
        // it. With top 2, ascent 40, position -4 and size 3 the row is 2 + 40 + 4 + 1 = 47.
        const int y = 2 + metrics->Ascent - metrics->UnderscorePosition + metrics->UnderscoreSize / 2;
        // Half the thickness above the centre row. For a centre of 47, a thickness of 3 covers
        // rows 46 to 48, and a thick line of 6 covers rows 44 to 49.
        const int top = y - t / 2;
        // The line's rows, and none beside them.
        for (int row = top; row < top + t; ++row)
            EXPECT_FALSE(Runs(row, 10, 410, Q(clRed)).empty()) << int(c.kind) << " row " << row;
        EXPECT_TRUE(Runs(top - 1, 10, 410, Q(clRed)).empty()) << int(c.kind);
        EXPECT_TRUE(Runs(top + t, 10, 410, Q(clRed)).empty()) << int(c.kind);
        std::vector<int> gaps;
        const std::vector<int> runs = Runs(y, 10, 410, Q(clRed), &gaps);
        ASSERT_FALSE(runs.empty());
        if (c.firstRun == 0) {
            // A solid line drawn by hand fills the 400 pixels of the box, although the text is
            // much shorter.
            EXPECT_EQ(runs, std::vector<int>{400}) << int(c.kind);
        } else {
            EXPECT_EQ(runs.front(), c.firstRun) << int(c.kind);
            EXPECT_GT(runs.size(), 10u) << int(c.kind);
            EXPECT_FALSE(gaps.empty());
        }
        // The text itself is not underlined by the font.
        EXPECT_EQ(CountColor(QRect(10, top + t, 400, 2), Q(clBlack)), 0) << int(c.kind);
    }
}

TEST_F(RDStyleDrawTest, DoubleUnderlineDrawsTwoRows)
{
    TFontInfo style;
    style.Size = 30;
    style.Style = fsUnderline;
    style.UnderlineType = TRDUnderlineType::rdutDouble;
    Draw(style, QByteArray("mmm"), 10, 2, 400, 50);
    const auto metrics = AllocOutlineTextMetrics(style.MakeFont(), &image);
    ASSERT_TRUE(metrics);
    const int t = metrics->UnderscoreSize;
    // The centre between the two lines, which lie one thickness above and one below it. With a
    // thickness of 3 the rows checked are y - 3 and y + 3.
    const int y = 2 + metrics->Ascent - metrics->UnderscorePosition + t / 2;
    // The style sets no colour here, so both lines are looked for in the default text colour.
    const QColor text = Q(clWindowText);
    EXPECT_EQ(Runs(y - t, 10, 410, text), std::vector<int>{400});
    EXPECT_EQ(Runs(y + t, 10, 410, text), std::vector<int>{400});
    // The rows between the two lines must stay empty. Only the right part of the box is looked at,
    // away from the short text.
    EXPECT_TRUE(Runs(y, 200, 410, text).empty());
}

TEST_F(RDStyleDrawTest, FontUnderlineOfTheTextColourStaysTheFonts)
{
    TFontInfo style;
    style.Size = 30;
    style.Style = fsUnderline;
    style.Color = clBlack;
    // With no underline colour or kind of its own, the line is left to the font, unlike the lines
    // drawn by hand, which take the width of the box.
    Draw(style, QByteArray("mmm"), 10, 2, 400, 50);
    const auto metrics = AllocOutlineTextMetrics(style.MakeFont(), &image);
    const int y = 2 + metrics->Ascent - metrics->UnderscorePosition + metrics->UnderscoreSize / 2;
    // Only as long as the text, not across the box.
    const std::vector<int> runs = Runs(y, 10, 410, Q(clBlack));
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_LT(runs.front(), 200);
}

TEST_F(RDStyleDrawTest, LeadingSpaceOverlineAndVisibleSpaces)
{
    TFontInfo style;
    style.Size = 20;
    style.Color = clBlack;
    style.BackColor = Yellow;
    style.Style = fsUnderline;
    style.StyleEx = rdfsOverline;
    // The last argument leaves 12 pixels before the text, so the leading space covers columns 10
    // to 21 and the letter a starts at 22.
    Draw(style, QByteArray("a b"), 10, 5, 200, 40, rdtsSpecialCharacters, false, 0, 12);
    // The leading space is filled and underlined like the text.
    EXPECT_EQ(image.pixelColor(12, 20), Q(Yellow));
    const auto metrics = AllocOutlineTextMetrics(style.MakeFont(), &image);
    const int y = 5 + metrics->Ascent - metrics->UnderscorePosition + metrics->UnderscoreSize / 2;
    // Columns 11 and 21 are near the two ends of the leading space. Black in both shows that the
    // underline runs through it up to the text.
    EXPECT_EQ(image.pixelColor(11, y), Q(clBlack));
    EXPECT_EQ(image.pixelColor(21, y), Q(clBlack));
    // The overline runs across the box.
    EXPECT_EQ(Runs(5, 10, 210, Q(clBlack)), std::vector<int>{200});
    // The space between a and b carries a dot.
    SelectCanvasFont(*canvas, style.MakeFont(), style.Charset);
    std::vector<int> ext;
    int fit = 0;
    ItemTextExtentEx(*canvas, QByteArray("a b"), 10000, fit, &ext, 0);
    // The extents add up from the start of the text, so the space lies between ext[0], the end of
    // a, and ext[1]. The rectangle begins 3 rows under the top of the box and ends above the
    // baseline, which keeps the overline and the underline out of the count.
    const QRect space(10 + 12 + ext[0], 8, ext[1] - ext[0], metrics->Ascent - 4);
    EXPECT_GT(CountColor(space, Q(clBlack)), 0);
    Reset(600, 60, Qt::white);
    // The overline is taken away and the special characters are not asked for, so the same cell
    // must now be empty.
    style.StyleEx = 0;
    Draw(style, QByteArray("a b"), 10, 5, 200, 40, 0, false, 0, 12);
    EXPECT_EQ(CountColor(space, Q(clBlack)), 0);
}

TEST_F(RDStyleDrawTest, NonBreakingSpacesShowADegreeSign)
{
    TFontInfo style;
    style.Size = 20;
    style.Color = clBlack;
    style.Unicode = true;
    const QString text = QStringLiteral("a\u00A0b c");
    const QByteArray item(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    SelectCanvasFont(*canvas, style.MakeFont(), style.Charset);
    std::vector<int> ext;
    int fit = 0;
    // The extents are cumulative, one for each character: the non-breaking space runs from ext[0]
    // to ext[1] and the ordinary space from ext[2] to ext[3].
    ItemTextExtentEx(*canvas, item, 10000, fit, &ext, rdioUnicode);
    const auto metrics = AllocOutlineTextMetrics(style.MakeFont(), &image);
    ASSERT_TRUE(metrics);
    // The upper half of each cell: the degree sign stands there, the dot lower.
    const QRect nbsp(10 + ext[0], 5, ext[1] - ext[0], metrics->Ascent / 2);
    const QRect space(10 + ext[2], 5 + metrics->Ascent / 2, ext[3] - ext[2], metrics->Ascent / 2);
    // The setting is shared by the whole program, so it is saved here and put back at the end. The
    // checks in between must be of the EXPECT kind: a failed ASSERT would return early and leave
    // the changed value to later tests.
    const uint8_t visible = VisibleSpecialCharacters;
    const struct {
        uint8_t visible;
        bool degree, dot;
    } cases[] = {{0x0F, true, true}, {0x01, false, true}, {0x02, true, false}, {0x08, false, false}};
    for (const auto& c : cases) {
        VisibleSpecialCharacters = c.visible;
        Reset(600, 60, Qt::white);
        Draw(style, item, 10, 5, 200, 40, rdtsSpecialCharacters);
        EXPECT_EQ(CountColor(nbsp, Q(clBlack)) > 0, c.degree) << int(c.visible);
        EXPECT_EQ(CountColor(space, Q(clBlack)) > 0, c.dot) << int(c.visible);
    }
    VisibleSpecialCharacters = visible;
}

TEST_F(RDStyleDrawTest, PageBreakAndCheckpointMarks)
{
    // A dark grey background, so that the window colour inside the triangle can be told from
    // pixels that were never painted.
    Reset(600, 60, QColor(Grey & 0xFF, Grey & 0xFF, Grey & 0xFF).darker(150));
    sheet.PageBreakColor = clRed;
    sheet.DrawPageBreak(*canvas, 20, 0, TRDPageBreakType::rdpbPageBreak, nullptr, nullptr, 4, 500);
    EXPECT_EQ(image.pixelColor(500, 28), Q(clRed));
    // The mark ends exactly at the width passed as the last argument: column 500 belongs to it and
    // column 501 does not.
    EXPECT_NE(image.pixelColor(501, 28), Q(clRed));
    EXPECT_EQ(image.pixelColor(0, 20), Q(clRed));
    EXPECT_EQ(image.pixelColor(491, 20), Q(clRed));
    EXPECT_EQ(image.pixelColor(494, 26), Q(clWindow));  // the triangle's inside
    EXPECT_EQ(canvas->BrushStyle, TBrushStyle::Clear);
    sheet.SoftPageBreakColor = 0x00FF00;
    // The horizontal offset of 100 moves the mark to the left, so the columns 500 and 491 of the
    // first call become 400 and 391. The top at 40 instead of 20 moves row 28 to 48.
    sheet.DrawPageBreak(*canvas, 40, 100, TRDPageBreakType::rdpbSoftPageBreak, nullptr, nullptr, 4, 500);
    EXPECT_EQ(image.pixelColor(400, 48), Q(0x00FF00));
    EXPECT_EQ(image.pixelColor(391, 40), Q(0x00FF00));

    Reset(600, 60, Qt::white);
    sheet.CheckpointColor = clRed;
    sheet.CheckpointEvColor = 0xFF0000;
    // The flag after the item numbers selects the colour for checkpoints that raise an event, so
    // no pixel of the ordinary colour may appear. The line runs from column 10 for 300 pixels in
    // row 30, and the circle is centred on column 50.
    sheet.DrawCheckpoint(*canvas, 50, 30, 10, 300, nullptr, 3, 0, true, nullptr);
    EXPECT_EQ(CountColor(image.rect(), Q(clRed)), 0);
    const std::vector<int> dots = Runs(30, 10, 310, Q(0xFF0000));
    EXPECT_GT(dots.size(), 50u);  // dotted
    EXPECT_GT(CountColor(QRect(48, 26, 5, 3), Q(0xFF0000)), 0);  // the circle above the line
    Reset(600, 60, Qt::white);
    // An item number of -1 means that the checkpoint belongs to no item, and the cleared flag
    // brings back the ordinary colour.
    sheet.DrawCheckpoint(*canvas, 50, 30, 10, 300, nullptr, -1, 0, false, nullptr);
    EXPECT_EQ(CountColor(QRect(45, 25, 10, 4), Q(clRed)), 0);  // no circle without an item
    EXPECT_GT(CountColor(QRect(10, 30, 300, 1), Q(clRed)), 50);
}

TEST_F(RDStyleDrawTest, EventsTakeOverTheDrawing)
{
    // The handlers hold references to these counters, and the sheet outlives them, so nothing may
    // be drawn through the sheet after the test body ends.
    int styleTexts = 0, pageBreaks = 0, paraBacks = 0, checkpoints = 0, textBacks = 0, colours = 0;
    sheet.OnDrawStyleText = [&](TRDStyle& sender, const QByteArray& s, TCanvas&, int styleNo, int, int, int, int,
                                int, TRDTextDrawStates, bool& doDefault) {
        ++styleTexts;
        EXPECT_EQ(s, QByteArray("abc"));
        EXPECT_EQ(styleNo, 1);
        // The item and offset passed to the drawing call reach the handler through the sheet's
        // fields, not through its arguments.
        EXPECT_EQ(sender.DrawingItemNo, 7);
        EXPECT_EQ(sender.DrawingOffset, 3);
        // Clearing doDefault suppresses the built-in drawing; this is what keeps the image blank
        // in the comparison below.
        doDefault = false;
    };
    sheet.OnApplyStyleColor = [&](TRDStyle&, TCanvas&, int, TRDTextDrawStates, bool& doDefault) {
        ++colours;
        doDefault = false;
    };
    sheet.OnDrawPageBreak = [&](TRDStyle& sender, TCanvas&, int, int, TRDPageBreakType, QWidget*, bool& doDefault) {
        ++pageBreaks;
        EXPECT_EQ(sender.DrawingItemNo, 9);
        doDefault = false;
    };
    sheet.OnDrawCheckpoint = [&](TRDStyle&, TCanvas&, int, int, int itemNo, int, bool, QWidget*, bool& doDefault) {
        ++checkpoints;
        EXPECT_EQ(itemNo, 2);
        doDefault = false;
    };
    sheet.OnDrawParaBack = [&](TRDStyle&, TCanvas&, int paraNo, const QRect&, bool& doDefault) {
        ++paraBacks;
        EXPECT_EQ(paraNo, 1);
        doDefault = false;
    };
    // A visible background colour, so that the built-in drawing would show up in the image if the
    // handler failed to stop it.
    sheet.ParaStyles().ParaStyleAt(1)->Background.Color = clRed;
    const QImage blank = image;
    sheet.ApplyStyle(*canvas, 1, TRDBiDiMode::rdbdUnspecified, false, nullptr, false);
    // A known value to compare with: had the built-in colouring run, the selection could have
    // replaced it.
    canvas->Font.Color = clBlack;
    sheet.ApplyStyleColor(*canvas, 1, rdtsSelected, false, 0);
    EXPECT_EQ(canvas->Font.Color, clBlack);  // the handler kept the colours
    sheet.DrawStyleText("abc", *canvas, 7, 3, 1, nullptr, 0, 10, 10, 100, 20, 0, 0, false, false, 0,
                        TRDBiDiMode::rdbdUnspecified);
    sheet.DrawPageBreak(*canvas, 20, 0, TRDPageBreakType::rdpbPageBreak, nullptr, nullptr, 9, 500);
    sheet.DrawCheckpoint(*canvas, 50, 30, 10, 300, nullptr, 2, 0, false, nullptr);
    sheet.DrawParaBack(*canvas, 1, QRect(10, 10, 20, 10), false, 0);
    EXPECT_EQ(image, blank);
    // The text background has an event only, and fires it only when assigned.
    sheet.DrawTextBack(*canvas, 5, 1, nullptr, 0, 0, 10, 10, 0);
    sheet.OnDrawTextBack = [&](TRDStyle& sender, TCanvas&, int, int, int, int, int, TRDTextDrawStates, bool&) {
        ++textBacks;
        EXPECT_EQ(sender.DrawingItemNo, 5);
    };
    // The same call as before the handler was assigned. Only this second one may raise the count,
    // so the total must be 1 and not 2.
    sheet.DrawTextBack(*canvas, 5, 1, nullptr, 0, 0, 10, 10, 0);
    EXPECT_EQ(styleTexts, 1);
    EXPECT_EQ(colours, 1);
    EXPECT_EQ(pageBreaks, 1);
    EXPECT_EQ(checkpoints, 1);
    EXPECT_EQ(paraBacks, 1);
    EXPECT_EQ(textBacks, 1);
}

TEST_F(RDStyleDrawTest, ApplyStyleSelectsTheStylesFont)
{
    // A reference into the sheet, so the changes below affect the later ApplyStyle calls by
    // number.
    TFontInfo& style = *sheet.TextStyles().TextStyleAt(1);  // "Heading": bold
    style.Charset = 204;
    style.SubSuperScriptType = TRDSubSuperScriptType::rdsssSuperScript;
    // A height passed to ApplyStyle replaces the size the style would give, here with superscript
    // set; the font must come out at exactly 9 pixels.
    const int height = 9;
    sheet.ApplyStyle(*canvas, 1, TRDBiDiMode::rdbdUnspecified, false, &height, false);
    EXPECT_TRUE(painter->font().bold());
    EXPECT_EQ(painter->font().family(), MapFontName(QStringLiteral("Arial")));
    EXPECT_EQ(painter->font().pixelSize(), 9);
    EXPECT_EQ(canvas->Font.Charset, 204);
    EXPECT_NE(painter->layoutDirection(), Qt::RightToLeft);
    // The style's own direction applies when the one passed to ApplyStyle is unspecified.
    style.BiDiMode = TRDBiDiMode::rdbdRightToLeft;
    sheet.ApplyStyle(*canvas, 1, TRDBiDiMode::rdbdUnspecified, false, &height, false);
    EXPECT_EQ(painter->layoutDirection(), Qt::RightToLeft);
    style.BiDiMode = TRDBiDiMode::rdbdUnspecified;
    // With no direction in the style or in the argument, the painter's direction is left as it
    // was. A caller that needs a certain direction has to state it.
    sheet.ApplyStyle(*canvas, 1, TRDBiDiMode::rdbdUnspecified, false, &height, false);
    EXPECT_EQ(painter->layoutDirection(), Qt::RightToLeft);  // kept
    sheet.ApplyStyle(*canvas, 1, TRDBiDiMode::rdbdLeftToRight, false, &height, false);
    EXPECT_EQ(painter->layoutDirection(), Qt::LeftToRight);
    // ANSI text of a style with the default charset is in the sheet's code page.
    style.Charset = DEFAULT_CHARSET;
    sheet.ApplyStyle(*canvas, 1, TRDBiDiMode::rdbdUnspecified, false, nullptr, false);
    EXPECT_EQ(canvas->Font.Charset, DEFAULT_CHARSET);
    sheet.DefCodePage = 1251;
    sheet.ApplyStyle(*canvas, 1, TRDBiDiMode::rdbdUnspecified, false, nullptr, false);
    // Compared as code pages, because what the canvas receives is a character set that stands for
    // the page of the sheet.
    EXPECT_EQ(CodePageOfCharset(canvas->Font.Charset), 1251u);
    sheet.DefCodePage = CP_ACP;
    // A dangling style number draws with the placeholder style.
    sheet.ApplyStyleColor(*canvas, 99, 0, false, 0);
    EXPECT_EQ(canvas->BrushColor, clRed);
    EXPECT_EQ(canvas->Font.Color, clWhite);
}

TEST_F(RDStyleDrawTest, ParagraphBackgroundByColourMode)
{
    TParaInfo& para = *sheet.ParaStyles().ParaStyleAt(1);
    para.Background.Color = clBtnFace;
    const struct {
        int mode;
        QColor expected;
    } cases[] = {
        {0, Q(clBtnFace)}, {1, Q(0xC0C0C0)}, {2, Q(ColorToGray(0xC0C0C0))}, {3, Qt::white}, {4, Qt::white},
    };
    for (const auto& c : cases) {
        Reset(100, 40, Qt::white);
        // The rectangle covers columns 10 to 29 and rows 10 to 19. The checks take its first and
        // last pixels and then (30, 20), the first one diagonally outside.
        sheet.DrawParaBack(*canvas, 1, QRect(10, 10, 20, 10), true, c.mode);
        EXPECT_EQ(image.pixelColor(10, 10), c.expected) << c.mode;
        EXPECT_EQ(image.pixelColor(29, 19), c.expected) << c.mode;
        EXPECT_EQ(image.pixelColor(30, 20), QColor(Qt::white)) << c.mode;
    }
    para.Background.Color = clNone;
    Reset(100, 40, Qt::white);
    // With no background colour nothing is filled, so the white of the image stays.
    sheet.DrawParaBack(*canvas, 1, QRect(10, 10, 20, 10), false, 0);
    EXPECT_EQ(image.pixelColor(15, 15), QColor(Qt::white));
}

// Runs with lines, painted at a device pixel ratio of a high-density display
// (and at 1): every line the text draws sits on its text and is as wide as
// the text (or, drawn by hand, as its box).
class RDTextLinesAtRatio : public RDStyleDrawTest, public ::testing::WithParamInterface<double> {
protected:
    double Ratio() const { return GetParam(); }
    // Turns a logical coordinate into the nearest device pixel: at a ratio of 1.25, 10 becomes 13
    // and 16 becomes 20.
    int Device(double logical) const { return qRound(logical * Ratio()); }

    // A line of colour c found on a device row: it covers the device columns
    // of the logical span [x0, x1) (within a pixel at either end); Beyond
    // when it also reaches a pixel past either end.
    struct TLineRow {
        int Row;
        bool Beyond;
    };
    std::vector<TLineRow> LineRows(double x0, double x1, QColor c) const
    {
        const int left = Device(x0), right = Device(x1);
        std::vector<TLineRow> rows;
        for (int y = 0; y < image.height(); ++y) {
            // A span of two device pixels or fewer has no interior to test, and would otherwise
            // count as crossed in each row.
            bool across = right - left > 2;
            // The outermost pixel at either end is not tested, because rounding and smoothing can
            // change it. One pixel of another colour in between rules the row out, as the gaps
            // between letters do.
            for (int x = left + 1; x < right - 1 && across; ++x)
                across = image.pixelColor(x, y) == c;
            // One pixel past either end is tolerated and the second is not: left - 1 and right may
            // carry the colour, left - 2 and right + 1 may not. The bounds are tested first, so no
            // pixel outside the image is read.
            if (across)
                rows.push_back({y, (left >= 2 && image.pixelColor(left - 2, y) == c)
                                       || (right + 1 < image.width() && image.pixelColor(right + 1, y) == c)});
        }
        return rows;
    }

    // The first device row with ink (not white) in the columns of [x0, x1).
    int InkTop(double x0, double x1) const
    {
        for (int y = 0; y < image.height(); ++y)
            for (int x = Device(x0); x < Device(x1); ++x)
                if (image.pixelColor(x, y) != QColor(Qt::white))
                    return y;
        return -1;
    }
};

TEST_P(RDTextLinesAtRatio, EachLineSitsOnItsText)
{
    // How far a line reaches: over the glyphs alone, over the leading space as well, or across the
    // whole box.
    enum TSpan { OverText, UnderSpaceAndText, AcrossBox };
    // Where a line may lie: between the top of the glyphs and the baseline, within the descent
    // below it, or at the top edge of the box.
    enum TBand { ThroughSmallLetters, UnderBaseline, TopOfBox };
    struct TLine {
        TBand Band;
        TSpan Span;
        TColor Color;
    };
    const QString hebrew = QStringLiteral("abc \u05E9\u05DC\u05D5\u05DD");
    const struct {
        const char* name;
        const char* font;
        uint8_t style;
        QString text;  // Unicode
        int spaceBefore;
        bool spread;         // printed and spread over a box 12 pixels wider
        TColor underlineColor;
        TRDUnderlineType underlineType;
        int styleEx;
        std::vector<TLine> lines;
    } cases[] = {
        // The wrong word of the dictation result: plain glyphs of a struck font.
        {"struck", "Arial", fsBold | fsStrikeOut, QStringLiteral("evryone"), 0, false, clNone,
         TRDUnderlineType::rdutNormal, 0, {{ThroughSmallLetters, OverText, clRed}}},
        {"underlined", "Arial", fsUnderline, QStringLiteral("evryone"), 0, false, clNone,
         TRDUnderlineType::rdutNormal, 0, {{UnderBaseline, OverText, clRed}}},
        // Shaped text: Chinese, and a right-to-left script.
        {"Chinese", "宋体", fsStrikeOut | fsUnderline, QStringLiteral("\u9519\u8BEF\u7684\u8BCD"), 0, false, clNone,
         TRDUnderlineType::rdutNormal, 0, {{ThroughSmallLetters, OverText, clRed}, {UnderBaseline, OverText, clRed}}},
        {"Hebrew", "DejaVu Sans", fsStrikeOut | fsUnderline, hebrew, 0, false, clNone, TRDUnderlineType::rdutNormal,
         0, {{ThroughSmallLetters, OverText, clRed}, {UnderBaseline, OverText, clRed}}},
        // A justified printed run spread over its box.
        {"spread", "Arial", fsStrikeOut, QStringLiteral("evryone"), 0, true, clNone, TRDUnderlineType::rdutNormal, 0,
         {{ThroughSmallLetters, AcrossBox, clRed}}},
        // The underline goes under the leading space too.
        {"leading space", "Arial", fsUnderline, QStringLiteral("evryone"), 9, false, clNone,
         TRDUnderlineType::rdutNormal, 0, {{UnderBaseline, UnderSpaceAndText, clRed}}},
        // Drawn by hand across the box: an underline of a colour or kind of
        // its own, and the overline.
        {"hand underline", "Arial", fsUnderline, QStringLiteral("evryone"), 0, false, clNavy,
         TRDUnderlineType::rdutNormal, 0, {{UnderBaseline, AcrossBox, clNavy}}},
        {"thick underline", "Arial", fsUnderline, QStringLiteral("evryone"), 0, false, clNavy,
         TRDUnderlineType::rdutThick, 0, {{UnderBaseline, AcrossBox, clNavy}}},
        {"overline", "Arial", 0, QStringLiteral("evryone"), 0, false, clNone, TRDUnderlineType::rdutNormal,
         rdfsOverline, {{TopOfBox, AcrossBox, clRed}}},
    };
    const int left = 10, top = 6, height = 30;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TFontInfo style;
        style.FontName = QString::fromUtf8(c.font);
        style.Size = 11;
        style.Color = clRed;
        style.Unicode = true;
        style.UnderlineColor = c.underlineColor;
        style.UnderlineType = c.underlineType;
        style.StyleEx = uint8_t(c.styleEx);
        style.Style = c.style;
        const QByteArray item(reinterpret_cast<const char*>(c.text.utf16()), c.text.size() * 2);
        SelectCanvasFont(*canvas, style.MakeFont(), style.Charset);
        const int textWidth = ItemTextWidth(item, *canvas, rdioUnicode);
        // The box is as wide as the leading space and the text together, except for the spread
        // case, where 12 pixels remain to be shared among the characters.
        const int width = c.spaceBefore + textWidth + (c.spread ? 12 : 0);
        // The text alone, then with its lines.
        const auto draw = [&](uint8_t fontStyle, int styleEx) {
            Reset(300, 50, Qt::white, Ratio());
            style.Style = fontStyle;
            style.StyleEx = uint8_t(styleEx);
            Draw(style, item, left, top, width, height, 0, c.spread, 0, c.spaceBefore, c.spread);
        };
        // Drawn without any lines first, so that the top of the ink is that of the glyphs and not
        // of an overline.
        draw(uint8_t(c.style & ~(fsUnderline | fsStrikeOut)), 0);
        const int inkTop = InkTop(left + c.spaceBefore, left + width);
        // InkTop gives -1 for a blank image; without this check the band for the strike-out would
        // start above the image.
        ASSERT_GE(inkTop, 0);
        draw(c.style, c.styleEx);
        // Measured on the image, and so at its ratio, with the font that draws the glyphs when the
        // lines are drawn apart from them.
        const QFontMetricsF fm(WithoutFontLines(style.MakeFont()), &image);
        const int baseline = Device(top + fm.ascent());
        // Each line on rows of its band, and nothing else across the text.
        const auto band = [&](TBand b) {
            switch (b) {
            case ThroughSmallLetters: return std::pair(inkTop, baseline);
            // The rows from the baseline to the font's descent, rounded up so that a line in a
            // partly covered last row still counts. The pairs are half-open: the first row belongs
            // to the band, the second does not.
            case UnderBaseline: return std::pair(baseline, baseline + int(std::ceil(fm.descent() * Ratio())));
            case TopOfBox: break;
            }
            // Two logical rows from the top of the box. With the top at 6 and a ratio of 1.5 these
            // are the device rows 9 to 11.
            return std::pair(Device(top), Device(top + 2));
        };
        for (const TLine& line : c.lines) {
            const double x0 = line.Span == OverText && !c.spread ? left + c.spaceBefore : left;
            const double x1 = line.Span == AcrossBox || c.spread ? left + width : left + c.spaceBefore + textWidth;
            const auto [from, to] = band(line.Band);
            int inBand = 0;
            for (const TLineRow& row : LineRows(x0, x1, Q(line.Color))) {
                bool expected = false;
                // A text can have two lines of one colour, such as a strike-out and an underline,
                // so a row is accepted when it lies in the band of any line of that colour. A row
                // outside them all is a stray line.
                for (const TLine& other : c.lines) {
                    const auto [otherFrom, otherTo] = band(other.Band);
                    expected = expected || (other.Color == line.Color && row.Row >= otherFrom && row.Row < otherTo);
                }
                EXPECT_TRUE(expected) << "row " << row.Row << ", glyphs from " << inkTop << " to " << baseline;
                EXPECT_FALSE(row.Beyond) << "row " << row.Row;
                inBand += row.Row >= from && row.Row < to;
            }
            // Accepting the rows found is not enough, since a line that was never drawn gives
            // none. Each line must have at least one row in its own band.
            EXPECT_GT(inBand, 0) << "band " << int(line.Band) << " from " << from << " to " << to;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Ratios, RDTextLinesAtRatio, ::testing::Values(1.0, 1.25, 1.5, 2.0),
                         [](const ::testing::TestParamInfo<double>& info) {
                             // Test names may hold only letters, digits and underscores, so the
                             // ratio is written as a percentage: 1.25 becomes Ratio125.
                             return "Ratio" + std::to_string(qRound(info.param * 100));
                         });

// A line of the check dialog's marked result: its eight text styles, the
// jump style once hovered and once selected, drawn through the sheet.
class RDCheckResultLineTest : public RDStyleDrawTest {
protected:
    void SetUp() override
    {
        // The base fixture creates the image and the canvas; the styles added after it belong to
        // the sheet.
        RDStyleDrawTest::SetUp();
        TFontInfos& styles = sheet.TextStyles();
        // The default styles are removed so that the ones added below are numbered from 0.
        // DrawLine relies on this order when it pairs words with styles.
        styles.Clear();
        auto add = [&](const char* name, const char* font, int size, uint8_t style, TColor color, TColor back) {
            TFontInfo* s = styles.Add();
            s->StyleName = QString::fromUtf8(name);
            s->FontName = QString::fromUtf8(font);
            s->Size = size;
            s->Style = style;
            s->Color = color;
            s->BackColor = back;
            return s;
        };
        add("RightSpell", "Arial", 11, fsBold, clWindowText, clNone);
        add("WrongSpell", "Arial", 11, fsBold | fsStrikeOut, clRed, clNone);
        add("CorrectSpell", "Arial", 9, fsBold, clBlack, clNone);
        add("OverSpell", "Arial", 11, fsBold, clBlack, Yellow);
        // This is style 4, the one DrawLine repeats for the hovered and the selected run.
        add("MissSpell", "Arial", 11, fsBold, clBlack, Green)->Jump = true;
        add("ItemTitle", "宋体", 11, 0, clBlack, clNone);
        add("Font Style", "宋体", 9, 0, clBlack, clNone);
        add("Font Style", "宋体", 11, fsBold, 7456396, clNone);
    }

    struct TBox {
        int left, width;
    };

    // Draws the runs one after the other; the jump style twice more, hovered
    // and selected.
    std::vector<TBox> DrawLine(bool printing, int mode)
    {
        const QByteArray words[8] = {"Right", "wrong", "right", "over", "miss", QByteArray("\xB1\xEA\xCC\xE2", 4),
                                     QByteArray("\xD6\xD0", 2), QByteArray("\xCE\xC4", 2)};
        const TRDTextDrawStates states[10] = {0, 0, 0, 0, 0, 0, 0, 0, rdtsHover,
                                              rdtsSelected | rdtsControlFocused};
        std::vector<TBox> boxes;
        int x = 4;
        for (int i = 0; i < 10; ++i) {
            // The first eight runs use the style of their own number; runs 8 and 9 go back to
            // style 4 and differ only in their state.
            const int styleNo = i < 8 ? i : 4;
            const QByteArray& word = words[styleNo];
            sheet.ApplyStyle(*canvas, styleNo, TRDBiDiMode::rdbdUnspecified, false, nullptr, false);
            sheet.ApplyStyleColor(*canvas, styleNo, states[i], printing, mode);
            // Measured after ApplyStyle, because the width depends on the font now on the canvas.
            // The box is made exactly that wide.
            const int w = ItemTextWidth(word, *canvas, 0);
            sheet.DrawStyleText(word, *canvas, i, 1, styleNo, nullptr, 0, x, 4, w, 24, 0, states[i], printing,
                                false, mode, TRDBiDiMode::rdbdUnspecified);
            boxes.push_back({x, w});
            // Six blank pixels keep the boxes apart, so that colours counted in one do not come
            // from its neighbour.
            x += w + 6;
        }
        return boxes;
    }

    // Pixels of colour c in a box.
    int In(const TBox& b, QColor c) const { return CountColor(QRect(b.left, 4, b.width, 24), c); }
};

TEST_F(RDCheckResultLineTest, ScreenColours)
{
    sheet.HoverColor = 0xFF0000;  // blue
    sheet.SelColor = 0x00FFFF;    // yellow selection, distinct from the marks
    const auto boxes = DrawLine(false, 0);
    // The counts are only lower limits, since the smoothed edges of the glyphs have blended
    // colours and are not counted.
    EXPECT_GT(In(boxes[0], Q(clBlack)), 20);
    EXPECT_GT(In(boxes[1], Q(clRed)), 20);  // struck out red
    // Row 5 is the second row of the box, where its left column is expected to show background and
    // not ink.
    EXPECT_EQ(image.pixelColor(boxes[3].left, 5), Q(Yellow));
    EXPECT_EQ(image.pixelColor(boxes[4].left, 5), Q(Green));
    EXPECT_GT(In(boxes[7], Q(7456396)), 10);
    EXPECT_EQ(image.pixelColor(boxes[8].left, 5), QColor(Qt::white));  // hovered: no background of its own
    EXPECT_GT(In(boxes[8], Q(0xFF0000)), 20);
    EXPECT_EQ(image.pixelColor(boxes[9].left, 5), Q(0x00FFFF));
    EXPECT_GT(In(boxes[9], Q(clHighlightText)), 20);
    // The strike-out line crosses the red word's whole width.
    bool crossed = false;
    for (int y = 4; y < 28 && !crossed; ++y) {
        const std::vector<int> runs = Runs(y, boxes[1].left, boxes[1].left + boxes[1].width, Q(clRed));
        // Two pixels may be missing at the ends. Requiring a single run excludes rows that merely
        // pass through separate letters.
        crossed = runs.size() == 1 && runs.front() >= boxes[1].width - 2;
    }
    EXPECT_TRUE(crossed);
}

TEST_F(RDCheckResultLineTest, PrintColourModes)
{
    // Printing is on, so the mode takes effect; a new image for each mode keeps the colours of the
    // one before out of the counts.
    for (int mode = 0; mode <= 4; ++mode) {
        Reset(600, 60, Qt::white);
        const auto boxes = DrawLine(true, mode);
        const QColor yellowBack = image.pixelColor(boxes[3].left, 5);
        const QColor greenBack = image.pixelColor(boxes[4].left, 5);
        switch (mode) {
        case 0:
        // Mode 1 replaces only system colours, and the marks have fixed ones, so they print as in
        // mode 0.
        case 1:
            EXPECT_EQ(yellowBack, Q(Yellow));
            EXPECT_EQ(greenBack, Q(Green));
            EXPECT_GT(In(boxes[1], Q(clRed)), 20);
            break;
        case 2:
            EXPECT_EQ(yellowBack, Q(ColorToGray(Yellow)));
            EXPECT_EQ(greenBack, Q(ColorToGray(Green)));
            // The grey must replace the red completely, so no pixel of pure red may remain.
            EXPECT_EQ(In(boxes[1], Q(clRed)), 0);
            EXPECT_GT(In(boxes[1], Q(ColorToGray(clRed))), 20);
            break;
        case 3:  // black text on lighter backgrounds prints black on white
            EXPECT_EQ(yellowBack, QColor(Qt::white));
            EXPECT_EQ(greenBack, QColor(Qt::white));
            EXPECT_GT(In(boxes[1], Q(clBlack)), 20);
            EXPECT_EQ(In(boxes[1], Q(clRed)), 0);
            EXPECT_GT(In(boxes[3], Q(clBlack)), 20);
            break;
        default:
            EXPECT_EQ(yellowBack, QColor(Qt::white));
            EXPECT_EQ(greenBack, QColor(Qt::white));
            // Mode 4 prints even the text with a colour of its own in black.
            EXPECT_EQ(In(boxes[7], Q(7456396)), 0);
            EXPECT_GT(In(boxes[7], Q(clBlack)), 10);
            break;
        }
    }
}

}  // namespace
