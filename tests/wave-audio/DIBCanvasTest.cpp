// The DIB canvas: direct drawing on the DIB bytes, clipping, the pass rules,
// painting through the canvas and the blit, also of single columns at the
// scale factors of high-density displays.

#include "MMDIBCv.h"

#include "ScaleSupport.h"

#include <QtGui/QPainter>
#include <QtTest/QTest>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <set>
#include <utility>
#include <vector>

namespace {

using TPixels = std::set<std::pair<int, int>>;

// A canvas of the given size, open for drawing in index 1 on index 0.
class TPass {
public:
    // The drawing functions are free functions that take no canvas: they work on the shared state
    // that BeginDirectDraw sets up. A figure therefore lands in this picture only while the pass
    // lives, and the tests keep one pass open at a time.
    TPass(int width, int height, int bits = 8) : FCanvas(nullptr)
    {
        // Depth and size come before BeginDirectDraw, since both setters throw while a pass is
        // open.
        FCanvas.SetBitsPerPixel(bits);
        FCanvas.SetBounds(0, 0, width, height);
        FCanvas.BeginDirectDraw();
        FCanvas.SelectDrawColor(0);
        ClearAll();
        // Neither colour is 0, so Set() sees every pixel drawn in it. The three bytes of the
        // 24-bit colour differ from each other.
        FCanvas.SelectDrawColor(bits == 8 ? 1 : 0x010203);
    }
    // Ends the pass even when a failed ASSERT leaves the test early, so the next test does not
    // start inside it.
    ~TPass() { FCanvas.EndDirectDraw(); }

    TSndDIBCanvas& Canvas() { return FCanvas; }

    // Every pixel that is not 0.
    TPixels Set() const
    {
        // Reads through the open pass, so it has to be called before the destructor runs. Anything
        // drawn in colour 0 is invisible here.
        TPixels result;
        const TDIBDrawState& s = DIBDrawState();
        for (int y = 0; y < s.Height; ++y)
            for (int x = 0; x < s.Width; ++x)
                if (GetPixelValue(x, y) != 0)
                    result.insert({x, y});
        return result;
    }

private:
    TSndDIBCanvas FCanvas;
};

TPixels Row(int y, std::initializer_list<int> xs)
{
    TPixels result;
    for (int x : xs)
        result.insert({x, y});
    return result;
}

// Half open, like the drawing functions: Column(5, 2, 9) holds rows 2 to 8. With y1 >= y2 the set
// is empty.
TPixels Column(int x, int y1, int y2)
{
    TPixels result;
    for (int y = y1; y < y2; ++y)
        result.insert({x, y});
    return result;
}

// The first set is taken by value, so the caller's own set stays as it was.
TPixels Join(TPixels a, const TPixels& b)
{
    a.insert(b.begin(), b.end());
    return a;
}

// Columns x1 to x2 - 1 of row y.
TPixels Span(int x1, int x2, int y)
{
    TPixels result;
    for (int x = x1; x < x2; ++x)
        result.insert({x, y});
    return result;
}

}  // namespace

// Line ends: the lower or right end is never drawn, in either direction;
// lines reaching past an edge are clipped and those wholly outside draw
// nothing.
TEST(DIBCanvas, LineEndsAndClipping)
{
    struct TCase {
        int x1, y1, x2, y2;
        TPixels expected;
    };
    const std::vector<TCase> cases = {
        {0, 0, 3, 0, Row(0, {0, 1, 2})},
        {3, 0, 0, 0, Row(0, {0, 1, 2})},
        {5, 9, 5, 2, Column(5, 2, 9)},
        {5, 2, 5, 9, Column(5, 2, 9)},
        {0, 0, 3, 3, TPixels{{0, 0}, {1, 1}, {2, 2}}},
        {3, 3, 0, 0, TPixels{{0, 0}, {1, 1}, {2, 2}}},
        {0, 3, 3, 0, TPixels{{0, 3}, {1, 2}, {2, 1}}},
        {2, 4, 100, 4, Span(2, 15, 4)},     // moved onto the last column, which is the undrawn end
        {-50, 4, 3, 4, Span(0, 3, 4)},
        {4, -100, 4, 2, Column(4, 0, 2)},
        {4, 3, 4, 1000, Column(4, 3, 11)},  // last row 11 is the lower end
        {20, 0, 40, 11, {}},                // wholly right
        {-9, 0, -1, 11, {}},                // wholly left
        {0, -5, 15, -1, {}},                // wholly above
        {0, 12, 15, 30, {}},                // wholly below
        {7, 7, 7, 7, {}},
    };
    for (const TCase& c : cases) {
        // A fresh pass for each case starts from a picture of zeros, so no case sees the pixels of
        // the one before.
        TPass pass(16, 12);
        DrawLine(c.x1, c.y1, c.x2, c.y2);
        EXPECT_EQ(pass.Set(), c.expected) << c.x1 << "," << c.y1 << " - " << c.x2 << "," << c.y2;
    }
    // The pen follows PenLineTo to the unclipped end.
    TPass pass(16, 12);
    // The first segment draws columns 1 to 3 of row 1 and leaves its end (4, 1) open. The second
    // starts there and draws rows 1 and 2, so the corner is drawn once and the final end (4, 3)
    // stays clear.
    PenMoveTo(1, 1);
    PenLineTo(4, 1);
    PenLineTo(4, 3);
    EXPECT_EQ(pass.Set(), (TPixels{{1, 1}, {2, 1}, {3, 1}, {4, 1}, {4, 2}}));
    EXPECT_EQ(DIBDrawState().PenX, 4);
    EXPECT_EQ(DIBDrawState().PenY, 3);
}

TEST(DIBCanvas, SpansClipAtEveryEdge)
{
    struct TCase {
        const char* name;
        // Held as a function because the figure can be drawn only after the loop has opened the
        // pass for its case.
        std::function<void()> draw;
        TPixels expected;
    };
    // Unlike DrawLine, a span cut at the right edge still fills the last column: HorzLine(50, 7,
    // 7) on 10 columns draws 7, 8 and 9. Lines accept their ends in either order, while a
    // rectangle with right before left is empty. The frame from 1 to 4 covers 3 by 3 pixels and
    // leaves (2, 2) clear.
    const std::vector<TCase> cases = {
        {"horz left", [] { HorzLine(-5, 3, 0); }, Span(0, 3, 0)},
        {"horz right", [] { HorzLine(50, 7, 7); }, Span(7, 10, 7)},
        {"horz above", [] { HorzLine(0, 10, -1); }, {}},
        {"horz below", [] { HorzLine(0, 10, 8); }, {}},
        {"vert top", [] { VertLine(0, -5, 3); }, Column(0, 0, 3)},
        {"vert bottom", [] { VertLine(9, 100, 5); }, Column(9, 5, 8)},
        {"vert left", [] { VertLine(-1, 0, 8); }, {}},
        {"vert right", [] { VertLine(10, 0, 8); }, {}},
        {"rect corner", [] { FillRectangle(Rect(-5, -5, 2, 2)); }, TPixels{{0, 0}, {1, 0}, {0, 1}, {1, 1}}},
        {"rect far corner", [] { FillRectangle(Rect(8, 6, 100, 100)); }, TPixels{{8, 6}, {9, 6}, {8, 7}, {9, 7}}},
        {"rect reversed", [] { FillRectangle(Rect(5, 0, 3, 4)); }, {}},
        {"frame", [] { FrameRectangle(1, 1, 4, 4); },
         TPixels{{1, 1}, {2, 1}, {3, 1}, {1, 3}, {2, 3}, {3, 3}, {1, 2}, {3, 2}}},
        {"pixel outside", [] { PutPixel(10, 0, 1); PutPixel(0, 8, 1); PutPixel(-1, 0, 1); PutPixel(0, -1, 1); }, {}},
        {"pixel inside", [] { PutPixel(9, 7, 5); }, TPixels{{9, 7}}},
    };
    for (const TCase& c : cases) {
        TPass pass(10, 8);
        c.draw();
        EXPECT_EQ(pass.Set(), c.expected) << c.name;
    }
    TPass pass(10, 8);
    // Outside the picture a read gives -1, which no 8-bit index or 24-bit colour can equal.
    for (auto [x, y] : std::vector<std::pair<int, int>>{{10, 0}, {0, 8}, {-1, 3}, {3, -1}})
        EXPECT_EQ(GetPixelValue(x, y), -1) << x << "," << y;
    // PutPixel takes its value as an argument and ignores the selected colour, which is 1 in this
    // pass.
    PutPixel(9, 7, 77);
    EXPECT_EQ(GetPixelValue(9, 7), 77);
}

TEST(DIBCanvas, DashedAndDottedSpans)
{
    struct TCase {
        const char* name;
        std::function<void()> draw;
        TPixels expected;
    };
    // Dashes repeat every 8 pixels, four drawn and four left, counted from the lower coordinate
    // whichever end is given first: 0 to 9 gives 0 to 3 and then 8. A span of 3 draws nothing when
    // horizontal but is solid when vertical. Dots step by gap + 1, so gap 2 from 1 gives 1, 4, 7;
    // gap 0 counts as gap 1.
    const std::vector<TCase> cases = {
        {"dashed 3", [] { HorzLineDashed(0, 3, 1); }, {}},
        {"dashed 9", [] { HorzLineDashed(0, 9, 1); }, Row(1, {0, 1, 2, 3, 8})},
        {"dashed 9 reversed", [] { HorzLineDashed(9, 0, 1); }, Row(1, {0, 1, 2, 3, 8})},
        {"dashed 14", [] { HorzLineDashed(2, 16, 1); }, Row(1, {2, 3, 4, 5, 10, 11, 12, 13})},
        {"vert dashed 3", [] { VertLineDashed(1, 0, 3); }, Column(1, 0, 3)},
        {"vert dashed 10", [] { VertLineDashed(1, 0, 10); }, Join(Column(1, 0, 4), Column(1, 8, 10))},
        {"dotted gap 1", [] { HorzLineDotted(0, 9, 2, 1); }, Row(2, {0, 2, 4, 6, 8})},
        {"dotted gap 0", [] { HorzLineDotted(0, 9, 2, 0); }, Row(2, {0, 2, 4, 6, 8})},
        {"dotted gap 2", [] { HorzLineDotted(1, 8, 2, 2); }, Row(2, {1, 4, 7})},
        {"vert dotted", [] { VertLineDotted(3, 0, 7, 1); }, TPixels{{3, 0}, {3, 2}, {3, 4}, {3, 6}}},
    };
    for (const TCase& c : cases) {
        TPass pass(20, 12);
        c.draw();
        EXPECT_EQ(pass.Set(), c.expected) << c.name;
    }
}

TEST(DIBCanvas, ByteLayoutAt8And24Bits)
{
    {
        // 24 bits: pure red is stored blue, green, red in memory row Height - 1 - y.
        TPass pass(5, 4, 24);
        PutPixel(2, 1, 0xFF);
        const std::uint8_t* bits = pass.Canvas().Bits();
        const int stride = pass.Canvas().Stride();
        // Five pixels of 3 bytes make 15, rounded up to a multiple of 4.
        EXPECT_EQ(stride, 16);
        // Row 1 of 4 lies in memory row 2, so the pixel starts at byte 2 * 16 + 2 * 3 = 38, with
        // its red in byte 40.
        const std::uint8_t* p = bits + (4 - 1 - 1) * stride + 2 * 3;
        EXPECT_EQ(p[0], 0x00);
        EXPECT_EQ(p[1], 0x00);
        EXPECT_EQ(p[2], 0xFF);
        EXPECT_EQ(GetPixelValue(2, 1), 0xFF);
        pass.Canvas().SelectDrawColor(0x00123456);
        HorzLine(0, 5, 3);
        // Row 3 is the bottom row and therefore the first in memory, so the span's first pixel
        // sits at the very start of the bits, highest colour byte first.
        EXPECT_EQ(bits[0], 0x12);
        EXPECT_EQ(bits[1], 0x34);
        EXPECT_EQ(bits[2], 0x56);
        EXPECT_EQ(GetPixelValue(4, 3), 0x00123456);
    }
    {
        // 24-bit spans of every length end exactly at their right end.
        for (int length = 1; length < 70; ++length) {
            // The longest span, 69 pixels from column 5, ends before column 74. That leaves
            // columns free on both sides, where a write past either end would show up as a
            // non-zero pixel.
            TPass pass(80, 1, 24);
            pass.Canvas().SelectDrawColor(0x00A1B2C3);
            HorzLine(5, 5 + length, 0);
            for (int x = 0; x < 80; ++x)
                ASSERT_EQ(GetPixelValue(x, 0), x >= 5 && x < 5 + length ? 0x00A1B2C3 : 0) << length << " at " << x;
        }
    }
    {
        // 8 bits: ClearAll fills every byte, the row padding too.
        TPass pass(5, 3, 8);
        // Each row has 3 padding bytes that pixel reads cannot reach, which is why the loop below
        // looks at the raw bytes.
        EXPECT_EQ(pass.Canvas().Stride(), 8);
        pass.Canvas().SelectDrawColor(7);
        ClearAll();
        const std::uint8_t* bits = pass.Canvas().Bits();
        for (int i = 0; i < 8 * 3; ++i)
            EXPECT_EQ(bits[i], 7) << i;
    }
}

TEST(DIBCanvas, CopyBitsOntoItselfInEveryDirection)
{
    struct TCase {
        const char* name;
        int x, y, w, h, sx, sy;  // the block copy
        int dx, dy;              // pixel (x, y) now holds the old pixel (x + dx, y + dy)
    };
    // Each move is by one pixel, so source and target overlap almost wholly. Copying "right" in
    // plain left-to-right order would smear column 0 across the row; the copy has to run so that a
    // pixel is read before it is overwritten.
    const std::vector<TCase> cases = {
        {"left", 0, 0, 15, 10, 1, 0, 1, 0},
        {"right", 1, 0, 15, 10, 0, 0, -1, 0},
        {"up", 0, 0, 16, 9, 0, 1, 0, 1},
        {"down", 0, 1, 16, 9, 0, 0, 0, -1},
    };
    for (int bits : {8, 24}) {
        for (const TCase& c : cases) {
            TPass pass(16, 10, bits);
            // Neighbours differ by 7 across and 13 down, so a shift by one pixel shows. The
            // largest v is 15 * 7 + 9 * 13 + 1 = 223, which fits the 8-bit index without wrapping.
            // At 24 bits the top byte differs from the lower two, so a slip by a byte shows as
            // well.
            const auto value = [bits](int x, int y) {
                const std::uint32_t v = std::uint32_t(x * 7 + y * 13 + 1);
                return bits == 8 ? (v & 0xFF) : (v | (v << 8) | ((v ^ 0x5A) << 16));
            };
            for (int y = 0; y < 10; ++y)
                for (int x = 0; x < 16; ++x)
                    PutPixel(x, y, value(x, y));
            CopyBits(pass.Canvas().Bits(), c.x, c.y, c.w, c.h, c.sx, c.sy);
            // The expected value comes from the formula and not from the picture, because the copy
            // has already overwritten most of its source.
            for (int y = c.y; y < c.y + c.h; ++y)
                for (int x = c.x; x < c.x + c.w; ++x)
                    ASSERT_EQ(std::uint32_t(GetPixelValue(x, y)), value(x + c.dx, y + c.dy))
                        << c.name << " at " << bits << " bits, pixel " << x << "," << y;
        }
    }
}

TEST(DIBCanvas, BitsPerPixelAndRebuildRules)
{
    TSndDIBGraphicControl control;
    TSndDIBCanvas& canvas = control.DIBCanvas();
    try {
        canvas.SetBitsPerPixel(16);
        FAIL() << "16 bits accepted";
    } catch (const ESndDIBError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Bitlength not supported yet"));
    }
    // The refused depth leaves the former one in force.
    EXPECT_EQ(canvas.BitsPerPixel(), 8);

    canvas.SetBounds(0, 0, 20, 10);
    canvas.BeginDirectDraw();
    const QString expected = QStringLiteral("TSndDIBGraphicControl: Attempt to create new DIB while initialized for drawing");
    try {
        // The throw refuses the rebuild, not the setting: the new depth, like the new width below,
        // is kept and takes effect when the next pass begins.
        canvas.SetBitsPerPixel(24);
        ADD_FAILURE() << "rebuild during a pass";
    } catch (const ESndDIBError& e) {
        EXPECT_EQ(e.Message(), expected);
    }
    try {
        canvas.SetBounds(0, 0, 30, 10);
        ADD_FAILURE() << "resize during a pass";
    } catch (const ESndDIBError& e) {
        EXPECT_EQ(e.Message(), expected);
    }
    // The pass goes on over the old picture.
    EXPECT_EQ(DIBDrawState().Width, 20);
    // Reaches far beyond both widths and is clipped to the old 20 columns, since the pass still
    // works on the old picture.
    HorzLine(0, 100, 0);
    canvas.EndDirectDraw();
    EXPECT_TRUE(canvas.Idle());
    // The next pass has the new picture.
    canvas.BeginDirectDraw();
    EXPECT_EQ(DIBDrawState().Width, 30);
    EXPECT_EQ(DIBDrawState().BitsPerPixel, 24);
    canvas.EndDirectDraw();
}

TEST(DIBCanvas, SizeThatCannotBeAllocatedIsRefused)
{
    TSndDIBCanvas canvas(nullptr);
    // At 8 bits this asks for 10,000,000,000 bytes, more than a 32-bit size can hold. Setting the
    // bounds must not throw; the refusal comes when the pass begins.
    canvas.SetBounds(0, 0, 100000, 100000);
    EXPECT_THROW(canvas.BeginDirectDraw(), ESndDIBError);
    // A failed begin leaves no pass open, so there is nothing to end, and the same canvas works
    // again once its size is reasonable.
    EXPECT_EQ(DIBDrawState().Bits, nullptr);
    canvas.SetBounds(0, 0, 8, 8);
    canvas.BeginDirectDraw();
    EXPECT_NE(DIBDrawState().Bits, nullptr);
    canvas.EndDirectDraw();
}

// Random figures far beyond the picture never touch the bytes around it.
TEST(DIBCanvas, FuzzedFiguresStayInsideThePicture)
{
    // A fixed seed repeats the same figures from run to run, so a failing round can be reproduced.
    std::mt19937 random(20261210);
    const auto coordinate = [&random]() {
        // Three ranges are mixed: up to a million either way, -20 to 60 around the small picture,
        // where figures cross its edges, and up to 16384 either way. The remainder is taken while
        // the number is unsigned, before the shift below zero.
        switch (random() % 3) {
        case 0: return int(random() % 2000001) - 1000000;
        case 1: return int(random() % 81) - 20;
        default: return int(random() % 32769) - 16384;
        }
    };
    constexpr int Guard = 64;
    for (int bits : {8, 24}) {
        for (int round = 0; round < 40; ++round) {
            const int width = 1 + int(random() % 37);
            const int height = 1 + int(random() % 23);
            // Rows are rounded up to 4 bytes: 5 pixels at 24 bits give 15, then 16.
            // BeginDirectDrawBits is given no stride, so this has to match the layout it assumes,
            // or proper drawing would reach the guard bytes.
            const int stride = (width * bits / 8 + 3) & ~3;
            std::vector<std::uint8_t> memory(std::size_t(stride) * height + 2 * Guard, 0xA5);
            std::uint8_t* picture = memory.data() + Guard;
            std::vector<std::uint8_t> source(std::size_t(stride) * height, 0x3C);
            // This canvas never opens a pass of its own. It serves to select the colour for the
            // pass on the raw memory, and so has the same depth.
            TSndDIBCanvas colours(nullptr);
            colours.SetBitsPerPixel(bits);
            // The pass draws straight into the vector's memory, which must neither move nor go
            // away before EndDirectDrawBits.
            BeginDirectDrawBits(picture, width, height, bits);
            for (int step = 0; step < 300; ++step) {
                const std::uint32_t colour = random();
                colours.SelectDrawColor(colour);
                const int a = coordinate(), b = coordinate(), c = coordinate(), d = coordinate();
                // Remainders of the signed coordinates keep their sign, so the dotted gaps run
                // from -4 to 4, and CopyBits also gets negative sizes and offsets outside its
                // source.
                switch (random() % 17) {
                case 0: DrawLine(a, b, c, d); break;
                case 1: DrawLineNotXor(a, b, c, d); break;
                case 2: PenMoveTo(a, b); PenLineTo(c, d); break;
                case 3: HorzLine(a, b, c); break;
                case 4: HorzLineDashed(a, b, c); break;
                case 5: HorzLineDotted(a, b, c, d % 5); break;
                case 6: VertLine(a, b, c); break;
                case 7: VertLineDashed(a, b, c); break;
                case 8: VertLineDotted(a, b, c, d % 5); break;
                case 9: VertLineXor(a, b, c); VertLineNotXor(a, b, c); break;
                case 10: VertLineCopy(a, b, source.data(), int(random() % 40)); break;
                case 11: FrameRectangle(a, b, c, d); break;
                case 12: FillRectangle(Rect(a, b, c, d)); XorRectangle(Rect(c, d, a, b)); break;
                case 13: FillRectanglePattern(Rect(a, b, c, d), random() % 2); break;
                case 14: FillEllipse(a, b, c, d); break;
                case 15: DrawArc(a, b, c, d, int(random() % 1000000), int(random() % 1000000)); break;
                default: CopyBits(source.data(), a % 100, b % 100, c % 100, d % 100, c % 50, a % 50); break;
                }
                PutPixel(a, b, colour);
                (void)GetPixelValue(c, d);
            }
            EndDirectDrawBits();
            // One loop walks both guards, the front one upwards and the back one from the last
            // byte downwards.
            for (int i = 0; i < Guard; ++i) {
                ASSERT_EQ(memory[i], 0xA5) << "before, round " << round;
                ASSERT_EQ(memory[memory.size() - 1 - i], 0xA5) << "after, round " << round;
            }
        }
    }
}

TEST(DIBCanvas, EllipsesAndArcs)
{
    {
        TPass pass(20, 20);
        // A radius of zero or less draws nothing, and an arc whose start equals its end is empty,
        // not a full circle.
        FillEllipse(10, 10, 0, 5);
        FillEllipse(10, 10, 5, -1);
        DrawArc(10, 10, 0, 90, 0, 4);
        DrawArc(10, 10, 30, 30, 4, 4);
        EXPECT_TRUE(pass.Set().empty());
    }
    {
        TPass pass(20, 20);
        // The radii count from the centre and include their end: columns 7 to 13 on row 10, and
        // row 8 but not row 7 on column 10.
        FillEllipse(10, 10, 3, 2);
        const TPixels set = pass.Set();
        EXPECT_EQ(set.count({10, 10}), 1u);
        EXPECT_EQ(set.count({13, 10}), 1u);
        EXPECT_EQ(set.count({7, 10}), 1u);
        EXPECT_EQ(set.count({14, 10}), 0u);
        EXPECT_EQ(set.count({10, 8}), 1u);
        EXPECT_EQ(set.count({10, 7}), 0u);
    }
    {
        // A quarter arc from 0 to 90 degrees lies right of and above the centre.
        TPass pass(20, 20);
        // Angle 0 points right, to (15, 10), and angles grow anticlockwise, so 90 is straight up
        // at (10, 5), where y is smaller.
        DrawArc(10, 10, 0, 90, 5, 5);
        const TPixels set = pass.Set();
        EXPECT_FALSE(set.empty());
        for (auto [x, y] : set) {
            EXPECT_GE(x, 10);
            EXPECT_LE(y, 10);
        }
        EXPECT_EQ(set.count({15, 10}), 1u);
        EXPECT_EQ(set.count({10, 5}), 1u);
    }
}

// Pen, brush and font drawing reaches the same bytes as direct drawing.
TEST(DIBCanvas, PaintingThroughTheCanvasReachesTheBits)
{
    for (int bits : {8, 24}) {
        TSndDIBCanvas canvas(nullptr);
        canvas.SetBitsPerPixel(bits);
        canvas.SetBounds(0, 0, 12, 6);
        {
            // The inner scope ends the painting before the direct pass below reads the picture.
            TSndDIBPaint paint(canvas);
            paint.Canvas().Painter().fillRect(QRect(2, 1, 3, 2), QColor(255, 0, 0));
        }
        canvas.BeginDirectDraw();
        // A draw colour is a palette index at 8 bits and the colour value itself at 24, so the
        // same red has two expected values.
        const std::uint32_t red = canvas.TColorToDrawColor(clRed);
        EXPECT_EQ(red, bits == 8 ? 249u : 0xFFu);
        // System colours resolve through the application palette first.
        if (bits == 24) {
            EXPECT_EQ(canvas.TColorToDrawColor(clWindow), ColorToRGB(clWindow) & 0xFFFFFF);
        }
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 12; ++x) {
                const bool inside = x >= 2 && x < 5 && y >= 1 && y < 3;
                // Nothing has cleared this picture, so the 0 expected around the rectangle also
                // requires a new picture to start zeroed.
                EXPECT_EQ(GetPixelValue(x, y), inside ? std::int32_t(red) : 0) << bits << " bits at " << x << "," << y;
            }
        canvas.EndDirectDraw();
    }
}

// The blit shows the picture the right way up in the palette's colours.
TEST(DIBCanvas, BlitShowsThePicture)
{
    for (int bits : {8, 24}) {
        TSndDIBCanvas canvas(nullptr);
        canvas.SetBitsPerPixel(bits);
        canvas.SetBounds(0, 0, 8, 5);
        canvas.BeginDirectDraw();
        canvas.SelectDrawTColor(clWhite);
        ClearAll();
        canvas.SelectDrawTColor(0x00FF00);
        HorzLine(0, 8, 0);
        canvas.SelectDrawTColor(0xFF0000);
        // PutPixel expects a draw colour, so the TColor has to be converted first; at 8 bits the
        // two differ. In TColor order 0xFF0000 is blue, as the check on the target shows.
        PutPixel(7, 4, canvas.TColorToDrawColor(0xFF0000));
        canvas.EndDirectDraw();
        QImage target(20, 20, QImage::Format_RGB32);
        target.fill(Qt::black);
        {
            QPainter painter(&target);
            // Picture pixel (x, y) lands on (x + 3, y + 4): the green top row on row 4, the blue
            // corner (7, 4) on (10, 8). Pixel (11, 8) is just past the right edge and has to keep
            // the black background.
            canvas.BlitToDC(&painter, 3, 4, 8, 5, 0, 0);
        }
        EXPECT_EQ(target.pixel(3, 4), qRgb(0, 255, 0)) << bits;
        EXPECT_EQ(target.pixel(10, 4), qRgb(0, 255, 0)) << bits;
        EXPECT_EQ(target.pixel(4, 5), qRgb(255, 255, 255)) << bits;
        EXPECT_EQ(target.pixel(10, 8), qRgb(0, 0, 255)) << bits;
        EXPECT_EQ(target.pixel(11, 8), qRgb(0, 0, 0)) << bits;
    }
}

namespace {

// The colour of column x of the view below (0x00BBGGRR).
std::uint32_t XorViewColumnColor(int x)
{
    // The remainder binds before the subtraction, so each part stays within 0 to 255: column 10
    // gives red 70, green 225, blue 130. Red alone differs between any two columns less than 256
    // apart, since 7 is odd.
    return std::uint32_t(x * 7 % 256) | std::uint32_t(255 - x * 3 % 256) << 8 | std::uint32_t(x * 13 % 256) << 16;
}

// A wave view with a cursor drawn in the xor mode: every column of the
// picture has a colour of its own; a moved cursor is xored off its old
// column and onto its new one, and only those columns are put on the
// screen.
class TXorCursorView : public TSndDIBGraphicControl {
public:
    explicit TXorCursorView(QWidget* parent) : TSndDIBGraphicControl(parent) { SetBitsPerPixel(24); }

    int Cursor() const { return FCursor; }
    void MoveCursor(int x)
    {
        // The old column is needed twice, to xor the cursor off the picture and to refresh it on
        // the screen. The new column must differ from it: two xors on one column would cancel out
        // and leave no cursor.
        const int old = FCursor;
        FCursor = x;
        TSndDIBCanvas& dib = DIBCanvas();
        dib.BeginDirectDraw();
        dib.SelectDrawColor(0xFFFFFF);
        // A second xor with the same colour restores what was there, so the picture needs no saved
        // copy of the column. With no cursor yet there is nothing to take off.
        if (old >= 0)
            VertLineXor(old, 0, dib.Height());
        VertLineXor(x, 0, dib.Height());
        dib.EndDirectDraw();
        for (const int column : {old, x})
            if (column >= 0)
                DrawDirect(
                    [&dib, column](TCanvas& canvas) {
                        // Source and target are the same single column. At a scale of 1.25, column
                        // 10 covers 12.5 to 13.75 device pixels, so its edges fall inside pixels
                        // shared with its neighbours; a trail would appear there if this blit
                        // rounded differently from the full one in Paint.
                        dib.BlitToDC(&canvas.Painter(), column, 0, 1, dib.Height(), column, 0);
                    },
                    QRect(column, 0, 1, height()));
    }

protected:
    void Paint(TCanvas& canvas) override
    {
        TSndDIBCanvas& dib = DIBCanvas();
        dib.BeginDirectDraw();
        // Every column is drawn anew, which wipes any cursor out of the picture; the cursor is
        // then xored on afterwards, so the picture agrees with FCursor again and the next
        // MoveCursor can take it off.
        for (int x = 0; x < dib.Width(); ++x) {
            dib.SelectDrawColor(XorViewColumnColor(x));
            VertLine(x, 0, dib.Height());
        }
        if (FCursor >= 0) {
            // The loop left the last column's colour selected. White flips all 24 bits.
            dib.SelectDrawColor(0xFFFFFF);
            VertLineXor(FCursor, 0, dib.Height());
        }
        dib.EndDirectDraw();
        dib.BlitToDC(&canvas.Painter(), 0, 0, dib.Width(), dib.Height(), 0, 0);
    }

private:
    // -1 means no cursor has been placed.
    int FCursor = -1;
};

}  // namespace

// At the scale this program runs at: the cursor moved over the picture one
// column at a time, each column put on the screen alone, leaves the screen
// as a full repaint draws it.
TEST(DIBCanvasAtScale, AnXorCursorMovedColumnByColumnLeavesWhatAFullRepaintShows)
{
    QWidget window;
    window.resize(240, 120);
    // The window owns the view and deletes it.
    auto* view = new TXorCursorView(&window);
    view->setGeometry(7, 5, 201, 90);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Without this check a window at another scale could pass and prove nothing about the scale
    // under test.
    ASSERT_DOUBLE_EQ(window.devicePixelRatioF(), ProcessScaleFactor());
    // repaint() draws at once, so the picture holds its columns before the first move xors one of
    // them.
    window.repaint();
    for (int x = 10; x <= 70; ++x)
        view->MoveCursor(x);
    const int at = view->Cursor();
    // Taken before the repaint, which would paint over any trail the moves left behind.
    const QImage shown = ShownPixels(view);
    const QImage repainted = RepaintedPixels(view);
    EXPECT_EQ(PixelDifferences(shown, repainted).toStdString(), "");
    // The cursor stands at its last column only.
    const double ratio = window.devicePixelRatioF();
    // Samples the middle of a column, away from the shared pixels at its edges: column 70 at 1.25
    // gives 88.125, so device column 88.
    const auto shownAt = [&](int x) { return repainted.pixel(static_cast<int>((x + 0.5) * ratio), 40); };
    const auto rgb = [](std::uint32_t c) { return qRgb(int(c & 0xFF), int(c >> 8 & 0xFF), int(c >> 16 & 0xFF)); };
    // Under the cursor stands the complement of the column's colour, masked to 24 bits because ~
    // also sets the top byte. The column just left and the first one visited must have their own
    // colours back.
    EXPECT_EQ(shownAt(at), rgb(~XorViewColumnColor(at) & 0xFFFFFF));
    EXPECT_EQ(shownAt(at - 1), rgb(XorViewColumnColor(at - 1)));
    EXPECT_EQ(shownAt(10), rgb(XorViewColumnColor(10)));
}

class DIBCanvasScaled : public ::testing::TestWithParam<double> {};

TEST_P(DIBCanvasScaled, AnXorCursorLeavesNoTrail)
{
    // The pattern names the suite above and does not match this one, so the scaled run cannot
    // start itself again.
    EXPECT_TRUE(PassesAtScale(GetParam(), QStringLiteral("DIBCanvasAtScale.*")));
}

// Each scale becomes a test of its own, so a failure names the scale at which the cursor left a
// trail.
INSTANTIATE_TEST_SUITE_P(Scales, DIBCanvasScaled, ::testing::ValuesIn(HighDensityScales()), TScaleParamName());
