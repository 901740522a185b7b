// The text drawer on an offscreen image: characters in their cells, shared
// font records, the second font, underlined and struck text at every scale.

#include "TextEditDrawer.h"

#include <QtGui/QImage>
#include <QtGui/QPainter>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TFont Courier(int size = 10, bool bold = false)
{
    TFont font;
    font.Name = QStringLiteral("Courier New");
    font.Size = size;
    font.Bold = bold;
    return font;
}

// The columns of an image that hold ink (any non-white pixel).
std::vector<bool> InkColumns(const QImage& image)
{
    std::vector<bool> ink(static_cast<size_t>(image.width()), false);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if ((image.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF)
                ink[static_cast<size_t>(x)] = true;
    return ink;
}

bool InkIn(const std::vector<bool>& ink, int from, int to)
{
    for (int x = std::max(from, 0); x < to && x < static_cast<int>(ink.size()); ++x)
        if (ink[static_cast<size_t>(x)])
            return true;
    return false;
}

// At a device pixel ratio, the image has width x height logical pixels.
QImage Draw(TheTextDrawer& drawer, const QString& text, int clipWidth = 300, double ratio = 1)
{
    const int width = 300;
    QImage image(qRound(width * ratio), qRound((drawer.CellHeight() + 4) * ratio), QImage::Format_RGB32);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::white);
    QPainter painter(&image);
    drawer.ChangeForeColor(clBlack);
    drawer.ChangeBackColor(clWhite);
    drawer.StartDrawing(&painter);
    drawer.PutTextClipped(0, 0, QRect(0, 0, clipWidth, drawer.CellHeight()), text);
    drawer.FinishDrawing();
    return image;
}

}  // namespace

TEST(TextEditDrawer, EveryCharacterLiesInItsCells)
{
    TheTextDrawer drawer(tfsBold, Courier());
    const int cw = drawer.CellWidth();
    ASSERT_GT(cw, 0);
    // "a" in cell 0, a space, "中" in cells 2-3, a space, "b" in cell 5.
    const QImage image = Draw(drawer, QStringLiteral("a 中 b"));
    const auto ink = InkColumns(image);
    EXPECT_TRUE(InkIn(ink, 0, cw));
    EXPECT_FALSE(InkIn(ink, cw + 1, 2 * cw - 1));
    EXPECT_TRUE(InkIn(ink, 2 * cw, 4 * cw));
    EXPECT_FALSE(InkIn(ink, 4 * cw + 1, 5 * cw - 1));
    EXPECT_TRUE(InkIn(ink, 5 * cw, 6 * cw));
    EXPECT_FALSE(InkIn(ink, 6 * cw + 1, 300));
}

TEST(TextEditDrawer, CellsAreTheBoldMeasureAndIgnoreGlyphWidths)
{
    // A proportional font still lays "iiii" and "MMMM" on the same cells.
    TFont arial;
    arial.Name = QStringLiteral("Arial");
    TheTextDrawer proportional(tfsBold, arial);
    const int cw = proportional.CellWidth();
    const auto narrow = InkColumns(Draw(proportional, QStringLiteral("iiii")));
    EXPECT_TRUE(InkIn(narrow, 3 * cw, 4 * cw));
    EXPECT_FALSE(InkIn(narrow, 4 * cw + 1, 300));
    // Nothing is drawn outside the clipping rectangle.
    const auto clipped = InkColumns(Draw(proportional, QString(40, QLatin1Char('M')), 50));
    EXPECT_TRUE(InkIn(clipped, 0, 50));
    EXPECT_FALSE(InkIn(clipped, 50, 300));
    // The cell is the bold M's advance.
    TFont bold = arial;
    bold.Bold = true;
    EXPECT_EQ(cw, QFontMetrics(bold.ToQFont()).horizontalAdvance(QLatin1Char('M')));
}

TEST(TextEditDrawer, FontRecordsAreSharedByKey)
{
    const int before = TheFontsInfoManager::RecordCount();
    {
        TheTextDrawer a(tfsBold, Courier());
        TheTextDrawer b(tfsBold, Courier());
        EXPECT_EQ(a.MainStock().Record(), b.MainStock().Record());
        EXPECT_EQ(a.MainStock().Record()->UseCount, 2);
        TheTextDrawer c(tfsBold, Courier(10, true));
        EXPECT_NE(c.MainStock().Record(), a.MainStock().Record());
        TheTextDrawer d(tfsBold, Courier(12));
        EXPECT_NE(d.MainStock().Record(), a.MainStock().Record());
    }
    EXPECT_EQ(TheFontsInfoManager::RecordCount(), before);
}

TEST(TextEditDrawer, SecondFontDrawsWideCharactersAndAlwaysFits)
{
    TheTextDrawer drawer(tfsBold, Courier());
    drawer.SetSecondFontName(QStringLiteral("宋体"));
    EXPECT_TRUE(drawer.UseSecondFont());
    EXPECT_GE(drawer.SecondFontPixelSize(), 1);
    const int cw = drawer.CellWidth();
    const auto ink = InkColumns(Draw(drawer, QStringLiteral("ab中")));
    EXPECT_TRUE(InkIn(ink, 2 * cw, 4 * cw));
    EXPECT_FALSE(InkIn(ink, 4 * cw + 1, 300));
    // A second font without Chinese glyphs of its own still ends its fitting.
    drawer.SetSecondFontName(QStringLiteral("Courier New"));
    EXPECT_GE(drawer.SecondFontPixelSize(), 1);
    drawer.SetSecondFontName(QString());
    EXPECT_FALSE(drawer.UseSecondFont());
}

TEST(TextEditDrawer, DrawingNestsOnOnePainter)
{
    TheTextDrawer drawer(tfsBold, Courier());
    QImage image(10, 10, QImage::Format_RGB32);
    QPainter painter(&image);
    drawer.StartDrawing(&painter);
    drawer.StartDrawing(&painter);
    drawer.FinishDrawing();
    EXPECT_TRUE(drawer.Drawing());
    drawer.FinishDrawing();
    EXPECT_FALSE(drawer.Drawing());
    EXPECT_THROW(drawer.FinishDrawing(), std::logic_error);
    EXPECT_THROW(drawer.PutText(0, 0, QStringLiteral("x")), std::logic_error);
}

// The second font is made smaller until a wide character fits in two cells
// and its height in the cell's. Sizes are kept in whole points, so some pixel
// heights do not exist (10 px reads back as 11): the fitting still ends at
// every base size, the tall Noto CJK faces taking the most steps, and the
// size it ends at fits (or is the smallest there is).
TEST(TextEditDrawer, SecondFontFittingEndsAtEverySizeAndFits)
{
    const QString seconds[] = {QStringLiteral("Noto Sans CJK SC"), QStringLiteral("宋体"),
                               QStringLiteral("楷体_GB2312"), QStringLiteral("Courier New")};
    // Points whose pixel heights are 3, 11, 12, 13, 19, 27, 35 and 48.
    const int points[] = {2, 8, 9, 10, 14, 20, 26, 36};
    for (const QString& baseName : {QStringLiteral("Courier New"), QStringLiteral("宋体")})
        for (int size : points) {
            TFont base;
            base.Name = baseName;
            base.Size = size;
            TheTextDrawer drawer(tfsBold, base);
            const int mainHeight = TheFontStock(base).CurrentHeight();
            for (const QString& second : seconds) {
                SCOPED_TRACE((baseName + QStringLiteral(" %1 pt, second font ").arg(size) + second).toStdString());
                drawer.SetSecondFontName(second);
                const int pixels = drawer.SecondFontPixelSize();
                ASSERT_GE(pixels, 1);
                ASSERT_LE(pixels, -base.Height());
                TFont fitted;
                fitted.Name = second;
                fitted.SetHeight(-pixels);
                ASSERT_EQ(-fitted.Height(), pixels);
                const TheFontStock stock(fitted);
                if (pixels > 1) {
                    EXPECT_LE(stock.CurrentHeight(), mainHeight);
                    if (stock.CurrentWideAdvance() != INT_MAX) {
                        EXPECT_LE(stock.CurrentWideAdvance(), 2 * drawer.CellWidth());
                    }
                }
                // A font that fits at the base size keeps it.
                TFont full = fitted;
                full.Size = base.Size;
                const TheFontStock whole(full);
                if (whole.CurrentHeight() <= mainHeight
                    && (whole.CurrentWideAdvance() == INT_MAX || whole.CurrentWideAdvance() <= 2 * drawer.CellWidth())) {
                    EXPECT_EQ(pixels, -base.Height());
                }
            }
        }
}

// Underlined and struck text at a device pixel ratio of a high-density
// display (and 1): the strike-out runs through the small letters, the
// underline under the baseline within the descent, each across the text's
// cells only.
class TextEditDrawerLines : public ::testing::TestWithParam<double> {};

TEST_P(TextEditDrawerLines, LinesSitOnTheText)
{
    const double ratio = GetParam();
    TheTextDrawer drawer(tfsBold, Courier(11));
    const int cw = drawer.CellWidth();
    const QString text = QStringLiteral("evryone");
    const int right = qRound(text.size() * cw * ratio);
    // The device rows whose pixels are all dark across the text's cells,
    // within a pixel at either end; beyond, when a pixel past either end is too.
    const auto lineRows = [&](const QImage& image, bool& beyond) {
        std::vector<int> rows;
        beyond = false;
        for (int y = 0; y < image.height(); ++y) {
            bool across = true;
            for (int x = 1; x < right - 1 && across; ++x)
                across = qGray(image.pixel(x, y)) < 64;
            if (across) {
                rows.push_back(y);
                beyond = beyond || qGray(image.pixel(right + 1, y)) < 64;
            }
        }
        return rows;
    };
    drawer.SelectStyle(tfsBold);
    const QImage plain = Draw(drawer, text, 300, ratio);
    int inkTop = -1;
    for (int y = 0; y < plain.height() && inkTop < 0; ++y)
        for (int x = 0; x < right; ++x)
            if (qGray(plain.pixel(x, y)) < 128) {
                inkTop = y;
                break;
            }
    ASSERT_GE(inkTop, 0);
    bool beyond = false;
    EXPECT_TRUE(lineRows(plain, beyond).empty());
    const int baseline = qRound(drawer.MainStock().CurrentAscent() * ratio);
    const int descent = drawer.MainStock().CurrentHeight() - drawer.MainStock().CurrentAscent();

    // The strike-out through the small letters, the underline within the descent.
    const struct {
        TTextFontStyles style;
        int from, to;  // device rows
    } cases[] = {{tfsBold | tfsStrikeOut, inkTop, baseline},
                 {tfsBold | tfsUnderline, baseline, baseline + qRound(descent * ratio)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.style));
        drawer.SelectStyle(c.style);
        const std::vector<int> rows = lineRows(Draw(drawer, text, 300, ratio), beyond);
        ASSERT_FALSE(rows.empty());
        EXPECT_FALSE(beyond);
        for (const int row : rows) {
            EXPECT_GE(row, c.from);
            EXPECT_LT(row, c.to);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Ratios, TextEditDrawerLines, ::testing::Values(1.0, 1.25, 1.5, 2.0),
                         [](const ::testing::TestParamInfo<double>& info) {
                             return "Ratio" + std::to_string(qRound(info.param * 100));
                         });
