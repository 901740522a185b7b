/*
 * Draws into 8-bit or 24-bit pixel buffers stored bottom row first, and shows them through Qt. A
 * drawing pass puts buffer, size, clip rectangle and colour into the shared GState; the free
 * drawing routines work on that state until the pass ends. TSndDIBCanvas owns such a buffer,
 * rebuilds it when size or depth changed, and opens and closes passes on it. The colour must be
 * selected after a pass begins, since beginning replaces the whole state. TSndDIBPaint lets a
 * QPainter work on the same picture, and TSndDIBGraphicControl connects a canvas with a widget's
 * size, background and paint events.
 */
#include "MMDIBCv.h"

#include "SndUtils.h"

#include <QtCore/QHash>
#include <QtGui/QPaintEvent>
#include <QtGui/QPainter>

#include "ApplicationException.h"
#include "PixelDrawing.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <new>

namespace {

// Products of two 64-bit differences.
__extension__ typedef __int128 TWide;

// ---------------------------------------------------------------- the drawing state

// The state of the pass in progress and the states of the passes it interrupted.
TDIBDrawState GState;
// Whole states are stacked, so colour, pen position and clip rectangle of an interrupted pass come
// back when the inner one ends.
std::vector<TDIBDrawState> GOuterStates;
// Held from the beginning of a pass to its end. It is recursive because a pass may be opened
// inside another on the same thread, while other threads wait.
std::recursive_mutex GDrawLock;

// 32 pixels of 24 bits in the colour GPatternColor, for filling spans.
std::uint8_t GPattern[96] = {};
std::uint32_t GPatternColor = 0;
bool GPatternValid = false;

// Writes count pixels of 24 bits from a pattern of 32 pixels, in blocks of 96
// bytes (with the wider stores where the processor has them); the rest is one
// more block that ends with the span, over pixels of the same colour.
// Sanitized builds compile it once (PIBO_TARGET_CLONES off in the build).
#ifdef PIBO_NO_TARGET_CLONES
#define PIBO_DIB_FILL_CLONES
#else
#define PIBO_DIB_FILL_CLONES __attribute__((target_clones("avx2", "default")))
#endif
PIBO_DIB_FILL_CLONES void FillPixels24(std::uint8_t* p, std::int64_t count, const std::uint8_t* pattern)
{
    std::uint8_t block[96];
    std::memcpy(block, pattern, sizeof(block));
    // The closing block below reaches back 96 bytes from the end, which would write before p for a
    // shorter span.
    if (count < 32) {
        std::memcpy(p, block, std::size_t(count) * 3);
        return;
    }
    std::uint8_t* const end = p + count * 3;
    for (std::int64_t i = count / 32; i > 0; --i, p += 96)
        std::memcpy(p, block, sizeof(block));
    // With 40 pixels the loop writes 0 to 31 and this block writes 8 to 39. As 96 is a multiple of
    // 3, the block still starts on a pixel boundary.
    if (p != end)
        std::memcpy(end - 96, block, sizeof(block));
}

// The biggest picture a canvas builds: its 32-bit screen copy stays within 1 GB.
constexpr std::int64_t MaxPixels = std::int64_t(1) << 28;

// Rounds a row up to a multiple of 4 bytes: 5 pixels of 3 bytes are 15, and 18 with the low two
// bits cleared is 16.
int StrideOf(int width, int bytesPerPixel)
{
    return static_cast<int>((std::int64_t(width) * bytesPerPixel + 3) & ~std::int64_t(3));
}

// Row 0 is the top of the picture but the last row in memory, so with a height of 10 it starts 9
// strides after Bits. Nothing is checked here; callers clip first.
inline std::uint8_t* RowAddr(int y)
{
    return GState.Bits + std::int64_t(GState.Height - 1 - y) * GState.Stride;
}

inline std::uint8_t* PixelAddr(int x, int y)
{
    return RowAddr(y) + std::int64_t(x) * GState.BytesPerPixel;
}

// opNotXor combines with the complement of the colour. Both xor forms undo themselves when applied
// a second time with the same colour.
enum TPixelOp { opSet, opXor, opNotXor };

// Op is a template argument, so its branches are settled at compile time and only the pixel size
// is tested while drawing.
template <TPixelOp Op>
inline void ApplyPixel(std::uint8_t* p, std::uint32_t color)
{
    if (GState.BytesPerPixel == 1) {
        const auto c = static_cast<std::uint8_t>(color);
        if (Op == opSet)
            *p = c;
        else if (Op == opXor)
            *p ^= c;
        else
            *p ^= static_cast<std::uint8_t>(~c);
    } else {
        // 0x00BBGGRR stored as blue, green, red.
        const std::uint8_t b = static_cast<std::uint8_t>(color >> 16);
        const std::uint8_t g = static_cast<std::uint8_t>(color >> 8);
        const std::uint8_t r = static_cast<std::uint8_t>(color);
        if (Op == opSet) {
            p[0] = b;
            p[1] = g;
            p[2] = r;
        } else if (Op == opXor) {
            p[0] ^= b;
            p[1] ^= g;
            p[2] ^= r;
        } else {
            p[0] ^= static_cast<std::uint8_t>(~b);
            p[1] ^= static_cast<std::uint8_t>(~g);
            p[2] ^= static_cast<std::uint8_t>(~r);
        }
    }
}

// The clip rectangle is half-open: ClipRight and ClipBottom are the first column and row outside
// it.
inline bool Inside(int x, int y)
{
    return x >= GState.ClipLeft && x < GState.ClipRight && y >= GState.ClipTop && y < GState.ClipBottom;
}

// Fills count pixels of one row from p in the current colour.
inline void FillRow(std::uint8_t* p, int count)
{
    if (count <= 0)
        return;
    // One byte per pixel needs no pattern, since the colour is the same byte throughout.
    if (GState.BytesPerPixel == 1) {
        std::memset(p, static_cast<std::uint8_t>(GState.Color), static_cast<std::size_t>(count));
        return;
    }
    // The pattern of 32 pixels is made once per colour.
    if (GPatternColor != GState.Color || !GPatternValid) {
        for (int i = 0; i < 96; i += 3) {
            GPattern[i] = static_cast<std::uint8_t>(GState.Color >> 16);
            GPattern[i + 1] = static_cast<std::uint8_t>(GState.Color >> 8);
            GPattern[i + 2] = static_cast<std::uint8_t>(GState.Color);
        }
        GPatternColor = GState.Color;
        GPatternValid = true;
    }
    FillPixels24(p, count, GPattern);
}

// Orders the ends of a horizontal span and cuts it to the clip rectangle;
// false when nothing of it is inside.
bool ClipHorz(int& x1, int& x2, int y)
{
    // The test for a missing buffer sits here, so callers of this function need none of their own.
    if (!GState.Bits || y < GState.ClipTop || y >= GState.ClipBottom)
        return false;
    if (x1 > x2)
        std::swap(x1, x2);
    // x2 is exclusive: a span from 2 to 5 covers pixels 2, 3 and 4, and giving the ends as 5 and 2
    // covers the same three.
    x1 = std::max(x1, GState.ClipLeft);
    x2 = std::min(x2, GState.ClipRight);
    return x1 < x2;
}

// The vertical counterpart of ClipHorz, with y2 exclusive. It may change both ends, so a caller
// that needs the original start must keep it.
bool ClipVert(int x, int& y1, int& y2)
{
    if (!GState.Bits || x < GState.ClipLeft || x >= GState.ClipRight)
        return false;
    if (y1 > y2)
        std::swap(y1, y2);
    y1 = std::max(y1, GState.ClipTop);
    y2 = std::min(y2, GState.ClipBottom);
    return y1 < y2;
}

// Sets every step-th pixel of a column, counted from the first visible row rather than from the y1
// passed in.
template <TPixelOp Op>
void VertSpan(int x, int y1, int y2, int step, std::uint32_t color)
{
    if (!ClipVert(x, y1, y2))
        return;
    std::uint8_t* p = PixelAddr(x, y1);
    // RowStep is negative because the next row down lies lower in memory: with a stride of 16 and
    // a step of 3 the pointer moves by -48.
    const std::int64_t rowStep = GState.RowStep * step;
    for (int y = y1; y < y2; y += step, p += rowStep)
        ApplyPixel<Op>(p, color);
}

// ---------------------------------------------------------------- lines

enum : int { codeLeft = 1, codeRight = 2, codeAbove = 4, codeBelow = 8 };

// Zero means inside. A point can have one vertical and one horizontal bit at once, for example
// above and left of the rectangle.
int OutCode(std::int64_t x, std::int64_t y)
{
    int code = 0;
    if (y >= GState.ClipBottom)
        code |= codeBelow;
    else if (y < GState.ClipTop)
        code |= codeAbove;
    if (x >= GState.ClipRight)
        code |= codeRight;
    else if (x < GState.ClipLeft)
        code |= codeLeft;
    return code;
}

// Clips the line to the clip rectangle by the four-region outcode method, in
// wide arithmetic; false when nothing of it is inside.
bool ClipLine(std::int64_t& x1, std::int64_t& y1, std::int64_t& x2, std::int64_t& y2)
{
    // Each round moves one outside end onto one edge. The fixed number of rounds ensures an end
    // even if rounding puts a point outside again.
    for (int round = 0; round < 8; ++round) {
        const int c1 = OutCode(x1, y1);
        const int c2 = OutCode(x2, y2);
        if ((c1 | c2) == 0)
            return true;
        // A shared bit means both ends lie beyond the same edge, so the line cannot cross the
        // rectangle.
        if (c1 & c2)
            return false;
        const bool first = c1 != 0;
        const int code = first ? c1 : c2;
        std::int64_t& px = first ? x1 : x2;
        std::int64_t& py = first ? y1 : y2;
        const std::int64_t qx = first ? x2 : x1;
        const std::int64_t qy = first ? y2 : y1;
        // The divisor cannot be zero: the two ends never share the bit being handled, so they lie
        // on different sides of that edge. For a line from (0, -10) to (20, 10) and the edge y = 0
        // this gives 0 + 20 * 10 / 20 = 10. Differences of int coordinates reach almost 2^32, and
        // their product would not fit in 64 bits.
        const auto along = [](std::int64_t p, std::int64_t q, std::int64_t pe, std::int64_t qe, std::int64_t edge) {
            // The other coordinate where the line from p to q meets the edge.
            return p + static_cast<std::int64_t>(static_cast<TWide>(q - p) * (edge - pe) / (qe - pe));
        };
        if (code & codeBelow) {
            const std::int64_t edge = GState.ClipBottom - 1;
            px = along(px, qx, py, qy, edge);
            py = edge;
        } else if (code & codeAbove) {
            const std::int64_t edge = GState.ClipTop;
            px = along(px, qx, py, qy, edge);
            py = edge;
        } else if (code & codeRight) {
            const std::int64_t edge = GState.ClipRight - 1;
            py = along(py, qy, px, qx, edge);
            px = edge;
        } else {
            const std::int64_t edge = GState.ClipLeft;
            py = along(py, qy, px, qx, edge);
            px = edge;
        }
    }
    // After the last round the ends count only if both really are inside, since the caller turns
    // them into addresses without another check.
    return OutCode(x1, y1) == 0 && OutCode(x2, y2) == 0;
}

// Clips first, then walks a pointer through the buffer without any test per pixel. Vertical and
// horizontal lines have loops of their own; the others use integer error stepping. A line whose
// ends coincide sets no pixel.
template <TPixelOp Op>
void Line(int ax1, int ay1, int ax2, int ay2)
{
    if (!GState.Bits)
        return;
    std::int64_t x1 = ax1, y1 = ay1, x2 = ax2, y2 = ay2;
    if (!ClipLine(x1, y1, x2, y2))
        return;
    // Both ends now lie inside the picture.
    int px1 = static_cast<int>(x1), py1 = static_cast<int>(y1);
    int px2 = static_cast<int>(x2), py2 = static_cast<int>(y2);
    const std::uint32_t color = GState.Color;
    if (px1 == px2) {
        // The lower end is not drawn.
        const int top = std::min(py1, py2);
        const int count = std::abs(py2 - py1);
        std::uint8_t* p = PixelAddr(px1, top);
        for (int i = 0; i < count; ++i, p += GState.RowStep)
            ApplyPixel<Op>(p, color);
        return;
    }
    // With the ends in left to right order x only grows, and the direction of y is carried by the
    // sign of rowStep alone.
    if (px1 > px2) {
        std::swap(px1, px2);
        std::swap(py1, py2);
    }
    const int dx = px2 - px1;
    const int dy = py2 - py1;
    const int adx = dx;
    const int ady = std::abs(dy);
    // RowStep leads one row down the picture, so a line that rises to the right uses its negation.
    const std::int64_t rowStep = dy < 0 ? -GState.RowStep : GState.RowStep;
    const int bpp = GState.BytesPerPixel;
    std::uint8_t* p = PixelAddr(px1, py1);
    if (ady == 0) {
        for (int i = 0; i < adx; ++i, p += bpp)
            ApplyPixel<Op>(p, color);
        return;
    }
    // Bresenham stepping along the longer axis; the right end is not drawn.
    if (adx >= ady) {
        // For dx = 4 and dy = 2 the error starts at 0 and runs 0, 4, 0, 4 before each pixel. The
        // row changes after the second and fourth pixel, giving (0,0), (1,0), (2,1), (3,1).
        std::int64_t error = 2 * std::int64_t(ady) - adx;
        for (int i = 0; i < adx; ++i) {
            ApplyPixel<Op>(p, color);
            if (error > 0) {
                p += rowStep;
                error -= 2 * std::int64_t(adx);
            }
            error += 2 * std::int64_t(ady);
            p += bpp;
        }
    } else {
        // The same stepping with the axes exchanged: each pixel moves one row, and the error
        // decides when to move one column.
        std::int64_t error = 2 * std::int64_t(adx) - ady;
        for (int i = 0; i < ady; ++i) {
            ApplyPixel<Op>(p, color);
            if (error > 0) {
                p += bpp;
                error -= 2 * std::int64_t(ady);
            }
            error += 2 * std::int64_t(adx);
            p += rowStep;
        }
    }
}

// ---------------------------------------------------------------- pixel conversion

inline QRgb RgbOfTColor(TColor color)
{
    return qRgb(static_cast<int>(color & 0xFF), static_cast<int>((color >> 8) & 0xFF),
                static_cast<int>((color >> 16) & 0xFF));
}

// 0x00BBGGRR of a 24-bit pixel in memory.
inline std::uint32_t ValueOf24(const std::uint8_t* p)
{
    return std::uint32_t(p[2]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[0]) << 16);
}

}  // namespace

// ---------------------------------------------------------------- pass control

const TDIBDrawState& DIBDrawState()
{
    return GState;
}

// Opens a pass on a buffer that the caller keeps alive until the pass ends. The lock stays taken
// on return, so each call needs one EndDirectDrawBits on the same thread.
void BeginDirectDrawBits(std::uint8_t* bits, int width, int height, int bitsPerPixel)
{
    GDrawLock.lock();
    // A buffer in the state means a pass is already running on this thread, and its state must
    // survive the inner one.
    if (GState.Bits)
        GOuterStates.push_back(GState);
    TDIBDrawState state;
    state.BitsPerPixel = bitsPerPixel;
    state.BytesPerPixel = bitsPerPixel / 8;
    state.Width = width;
    state.Height = height;
    state.Stride = StrideOf(width, state.BytesPerPixel);
    state.RowStep = -std::int64_t(state.Stride);
    state.Bits = bits;
    state.ClipRight = width;
    state.ClipBottom = height;
    GState = state;
}

void EndDirectDrawBits()
{
    // Without an outer pass the state is reset to its defaults, so the routines that follow find
    // no buffer and draw nothing.
    if (!GOuterStates.empty()) {
        GState = GOuterStates.back();
        GOuterStates.pop_back();
    } else {
        GState = TDIBDrawState();
    }
    GDrawLock.unlock();
}

// ---------------------------------------------------------------- routines

void PutPixel(int x, int y, std::uint32_t value)
{
    if (!GState.Bits || !Inside(x, y))
        return;
    ApplyPixel<opSet>(PixelAddr(x, y), value);
}

// Returns a palette index or 0x00BBGGRR, depending on the depth. Neither can be negative, so -1 is
// free to mean outside the clip rectangle or no pass.
std::int32_t GetPixelValue(int x, int y)
{
    if (!GState.Bits || !Inside(x, y))
        return -1;
    const std::uint8_t* p = PixelAddr(x, y);
    return GState.BytesPerPixel == 1 ? *p : static_cast<std::int32_t>(ValueOf24(p));
}

void PenMoveTo(int x, int y)
{
    GState.PenX = x;
    GState.PenY = y;
}

// The pen moves to the new point even when clipping leaves nothing to draw, so the next segment
// starts in the right place.
void PenLineTo(int x, int y)
{
    Line<opSet>(GState.PenX, GState.PenY, x, y);
    GState.PenX = x;
    GState.PenY = y;
}

void DrawLine(int x1, int y1, int x2, int y2)
{
    Line<opSet>(x1, y1, x2, y2);
}

// Drawing the same line again with the same colour restores the old pixels, because p ^ ~c ^ ~c is
// p.
void DrawLineNotXor(int x1, int y1, int x2, int y2)
{
    Line<opNotXor>(x1, y1, x2, y2);
}

void HorzLine(int x1, int x2, int y)
{
    if (!ClipHorz(x1, x2, y))
        return;
    FillRow(PixelAddr(x1, y), x2 - x1);
}

void HorzLineDashed(int x1, int x2, int y)
{
    if (!ClipHorz(x1, x2, y))
        return;
    const int length = x2 - x1;
    if (length < 4)
        return;
    // Four pixels on, four off, counted from the visible left end. A visible span from 0 to 10
    // gets 0 to 3 and 8 to 9, the last dash being cut by min.
    for (int x = x1; x < x2; x += 8)
        FillRow(PixelAddr(x, y), std::min(4, x2 - x));
}

void HorzLineDotted(int x1, int x2, int y, int gap)
{
    if (!ClipHorz(x1, x2, y))
        return;
    // gap is the number of untouched pixels between dots, at least 1: a gap of 2 sets pixels 0, 3,
    // 6. The loop counts in 64 bits because adding a large step could pass the range of int.
    const int step = std::max(gap, 1) + 1;
    for (std::int64_t x = x1; x < x2; x += step)
        ApplyPixel<opSet>(PixelAddr(static_cast<int>(x), y), GState.Color);
}

void VertLine(int x, int y1, int y2)
{
    VertSpan<opSet>(x, y1, y2, 1, GState.Color);
}

void VertLineDashed(int x, int y1, int y2)
{
    if (!ClipVert(x, y1, y2))
        return;
    // A visible stretch too short for one full dash is drawn solid.
    if (y2 - y1 < 4) {
        VertSpan<opSet>(x, y1, y2, 1, GState.Color);
        return;
    }
    for (int y = y1; y < y2; y += 8)
        VertSpan<opSet>(x, y, std::min(y + 4, y2), 1, GState.Color);
}

void VertLineDotted(int x, int y1, int y2, int gap)
{
    VertSpan<opSet>(x, y1, y2, std::max(gap, 1) + 1, GState.Color);
}

void VertLineXor(int x, int y1, int y2)
{
    VertSpan<opXor>(x, y1, y2, 1, GState.Color);
}

void VertLineNotXor(int x, int y1, int y2)
{
    VertSpan<opNotXor>(x, y1, y2, 1, GState.Color);
}

// Copies a column of palette indexes, one source byte per row with source[0] belonging to row y.
// It works only on 8-bit pictures and does nothing on others.
void VertLineCopy(int x, int y, const std::uint8_t* source, int count)
{
    if (GState.BytesPerPixel != 1 || !source || count <= 0)
        return;
    int y1 = y;
    // The end is computed in 64 bits and capped, so a large count cannot wrap round to a negative
    // row.
    int y2 = static_cast<int>(std::min<std::int64_t>(std::int64_t(y) + count, INT32_MAX));
    if (!ClipVert(x, y1, y2))
        return;
    // Rows cut off at the top use up their source bytes: with y = -3 and a clip top of 0, copying
    // starts at source[3].
    const std::uint8_t* s = source + (y1 - y);
    std::uint8_t* p = PixelAddr(x, y1);
    for (int row = y1; row < y2; ++row, p += GState.RowStep)
        *p = *s++;
}

// x2 and y2 are exclusive, hence the - 1. For 0, 0, 4, 3 the frame lies on rows 0 and 2 and
// columns 0 and 3. The corners are written twice, which is harmless when setting a colour.
void FrameRectangle(int x1, int y1, int x2, int y2)
{
    HorzLine(x1, x2, y1);
    HorzLine(x1, x2, y2 - 1);
    VertLine(x1, y1, y2);
    VertLine(x2 - 1, y1, y2);
}

namespace {

// The rectangle cut to the clip rectangle; false when empty.
bool ClipRect(const QRect& rect, int& left, int& top, int& right, int& bottom)
{
    if (!GState.Bits)
        return false;
    // QRect keeps the right and bottom edges as x + width and y + height.
    const std::int64_t r = std::int64_t(rect.x()) + rect.width();
    const std::int64_t b = std::int64_t(rect.y()) + rect.height();
    // Catches empty and negative sizes. The sums above are 64-bit, so a rectangle reaching past
    // the range of int is cut properly instead of wrapping.
    if (r <= rect.x() || b <= rect.y())
        return false;
    left = std::max(rect.x(), GState.ClipLeft);
    top = std::max(rect.y(), GState.ClipTop);
    right = static_cast<int>(std::min<std::int64_t>(r, GState.ClipRight));
    bottom = static_cast<int>(std::min<std::int64_t>(b, GState.ClipBottom));
    return left < right && top < bottom;
}

}  // namespace

void FillRectangle(const QRect& rect)
{
    int left, top, right, bottom;
    if (!ClipRect(rect, left, top, right, bottom))
        return;
    const int count = right - left;
    // In a bottom-up buffer the lowest row of the rectangle has the lowest address, so the single
    // fill starts there and runs up to the top row.
    if (count == GState.Width && GState.Stride == GState.Width * GState.BytesPerPixel) {
        // Whole rows without padding lie in one block of memory.
        FillRow(RowAddr(bottom - 1), count * (bottom - top));
        return;
    }
    // For one byte per pixel each row is a plain memset, and a single row leaves nothing to copy.
    if (GState.BytesPerPixel == 1 || top + 1 == bottom) {
        for (int y = top; y < bottom; ++y)
            FillRow(PixelAddr(left, y), count);
        return;
    }
    // 24 bits: fill the first row, copy it to the others.
    std::uint8_t* first = PixelAddr(left, top);
    FillRow(first, count);
    const std::size_t bytes = std::size_t(count) * 3;
    for (int y = top + 1; y < bottom; ++y)
        std::memcpy(PixelAddr(left, y), first, bytes);
}

// A second call with the same rectangle and colour brings the old pixels back.
void XorRectangle(const QRect& rect)
{
    int left, top, right, bottom;
    if (!ClipRect(rect, left, top, right, bottom))
        return;
    for (int y = top; y < bottom; ++y) {
        std::uint8_t* p = PixelAddr(left, y);
        for (int x = left; x < right; ++x, p += GState.BytesPerPixel)
            ApplyPixel<opXor>(p, GState.Color);
    }
}

void FillRectanglePattern(const QRect& rect, bool pattern)
{
    if (!pattern) {
        FillRectangle(rect);
        return;
    }
    int left, top, right, bottom;
    if (!ClipRect(rect, left, top, right, bottom))
        return;
    // Every second pixel of every second row, counted from the rectangle's
    // own top-left pixel.
    const int x0 = left + ((left - rect.x()) & 1);
    // The offset keeps the pattern fixed to the rectangle when its edge is cut off. With rect.y()
    // = -3 and top = 0 the difference 3 is odd, so drawing starts at row 1, in step with rows -3
    // and -1.
    const int y0 = top + ((top - rect.y()) & 1);
    for (int y = y0; y < bottom; y += 2) {
        std::uint8_t* p = PixelAddr(x0, y);
        for (int x = x0; x < right; x += 2, p += 2 * GState.BytesPerPixel)
            ApplyPixel<opSet>(p, GState.Color);
    }
}

// Fills the whole picture without regard to the clip rectangle.
void ClearAll()
{
    if (!GState.Bits)
        return;
    if (GState.BytesPerPixel == 1) {
        std::memset(GState.Bits, static_cast<std::uint8_t>(GState.Color),
                    std::size_t(GState.Stride) * std::size_t(GState.Height));
        return;
    }
    if (GState.Stride == GState.Width * 3) {
        FillRow(GState.Bits, GState.Width * GState.Height);
        return;
    }
    // The first row in memory is filled once and serves as the source for the others. This writes
    // pixels only and leaves the padding at the row ends alone.
    std::uint8_t* bottom = GState.Bits;
    FillRow(bottom, GState.Width);
    const std::size_t bytes = std::size_t(GState.Width) * 3;
    for (int row = 1; row < GState.Height; ++row)
        std::memcpy(bottom + std::int64_t(row) * GState.Stride, bottom, bytes);
}

// Source rows are addressed with the height, stride and pixel size of the current pass, so
// sourceBits must be a buffer of exactly that layout. Clipping is to the picture, not to the clip
// rectangle.
void CopyBits(const std::uint8_t* sourceBits, int x, int y, int width, int height, int sourceX, int sourceY)
{
    if (!GState.Bits || !sourceBits || width <= 0 || height <= 0)
        return;
    std::int64_t dx = x, dy = y, sx = sourceX, sy = sourceY, w = width, h = height;
    // Clip both blocks to the picture.
    const auto cut = [](std::int64_t& a, std::int64_t& b, std::int64_t& size, std::int64_t limit) {
        // When one side is cut, the other moves by the same amount so the pixels keep their
        // pairing. A destination of -2, a source of 5 and a size of 10 become 0, 7 and 8.
        if (a < 0) {
            b -= a;
            size += a;
            a = 0;
        }
        if (b < 0) {
            a -= b;
            size += b;
            b = 0;
        }
        size = std::min({size, limit - a, limit - b});
    };
    cut(dx, sx, w, GState.Width);
    cut(dy, sy, h, GState.Height);
    if (w <= 0 || h <= 0)
        return;
    const std::size_t bytes = std::size_t(w) * GState.BytesPerPixel;
    const auto sourceRow = [&](std::int64_t row) {
        return sourceBits + (GState.Height - 1 - row) * std::int64_t(GState.Stride) + sx * GState.BytesPerPixel;
    };
    // Rows in the order that leaves an overlapping source intact.
    if (dy > sy) {
        // When the block moves down within one buffer, starting with the last row reads each
        // source row before it is overwritten. memmove takes care of the overlap inside a single
        // row.
        for (std::int64_t i = h - 1; i >= 0; --i)
            std::memmove(PixelAddr(static_cast<int>(dx), static_cast<int>(dy + i)), sourceRow(sy + i), bytes);
    } else {
        for (std::int64_t i = 0; i < h; ++i)
            std::memmove(PixelAddr(static_cast<int>(dx), static_cast<int>(dy + i)), sourceRow(sy + i), bytes);
    }
}

namespace {

// The horizontal half-width of an ellipse on the row dy away from its centre
// (rx, ry above 0, |dy| <= ry).
std::int64_t HalfWidthAt(std::int64_t dy, std::int64_t rx, std::int64_t ry)
{
    // Solves the ellipse equation for x and rounds to the nearest pixel: with both radii 5 and dy
    // = 3, the root of 1 - 9/25 is 0.8 and the result is 4. The max keeps a tiny negative rounding
    // error away from the square root.
    const long double t = 1.0L - (static_cast<long double>(dy) * dy) / (static_cast<long double>(ry) * ry);
    return static_cast<std::int64_t>(std::floor(static_cast<long double>(rx) * std::sqrt(std::max(t, 0.0L)) + 0.5L));
}

}  // namespace

void FillEllipse(int centerX, int centerY, int radiusX, int radiusY)
{
    if (!GState.Bits || radiusX <= 0 || radiusY <= 0)
        return;
    // Only the rows inside the picture are visited.
    const std::int64_t top = std::max<std::int64_t>(std::int64_t(centerY) - radiusY, GState.ClipTop);
    // The bottom row is inclusive here, so a radius of 5 covers 11 rows.
    const std::int64_t bottom = std::min<std::int64_t>(std::int64_t(centerY) + radiusY, GState.ClipBottom - 1);
    for (std::int64_t row = top; row <= bottom; ++row) {
        const std::int64_t dx = HalfWidthAt(row - centerY, radiusX, radiusY);
        const std::int64_t left = std::max<std::int64_t>(centerX - dx, GState.ClipLeft);
        // The + 1 makes the right end exclusive, as FillRow's count needs: a half-width of 4 gives
        // 9 pixels.
        const std::int64_t right = std::min<std::int64_t>(std::int64_t(centerX) + dx + 1, GState.ClipRight);
        if (left < right)
            FillRow(PixelAddr(static_cast<int>(left), static_cast<int>(row)), static_cast<int>(right - left));
    }
}

void DrawArc(int centerX, int centerY, int startAngle, int endAngle, int radiusX, int radiusY)
{
    if (!GState.Bits || radiusX <= 0 || radiusY <= 0)
        return;
    // Brings any angle into 0 to 359, so -90 becomes 270. A full turn from 0 to 360 ends up with
    // equal angles and draws nothing.
    const int a1 = ((startAngle % 360) + 360) % 360;
    const int a2 = ((endAngle % 360) + 360) % 360;
    if (a1 == a2)
        return;
    // Counter-clockwise from the start angle to the end angle, y pointing up.
    const auto onArc = [&](std::int64_t dx, std::int64_t dy) {
        // Multiplying by the opposite radius stretches the ellipse to a circle, so the angle is
        // the ellipse's parameter rather than the visual direction. dy is negated because rows
        // count downwards.
        double angle = std::atan2(-static_cast<double>(dy) * radiusX, static_cast<double>(dx) * radiusY) * 180.0 / M_PI;
        if (angle < 0)
            angle += 360.0;
        // With a start after the end the arc passes through 0: from 300 to 60 both 330 and 20
        // belong to it.
        return a1 < a2 ? (angle >= a1 && angle <= a2) : (angle >= a1 || angle <= a2);
    };
    const auto plot = [&](std::int64_t dx, std::int64_t dy) {
        const std::int64_t x = centerX + dx;
        const std::int64_t y = centerY + dy;
        if (x >= GState.ClipLeft && x < GState.ClipRight && y >= GState.ClipTop && y < GState.ClipBottom &&
            onArc(dx, dy))
            ApplyPixel<opSet>(PixelAddr(static_cast<int>(x), static_cast<int>(y)), GState.Color);
    };
    // The outline: per visible row the two ends of the row's span, per
    // visible column the two ends of the column's span, so that flat and steep
    // parts both stay closed.
    const std::int64_t rowFrom = std::max<std::int64_t>(std::int64_t(centerY) - radiusY, GState.ClipTop);
    const std::int64_t rowTo = std::min<std::int64_t>(std::int64_t(centerY) + radiusY, GState.ClipBottom - 1);
    for (std::int64_t row = rowFrom; row <= rowTo; ++row) {
        const std::int64_t dy = row - centerY;
        const std::int64_t dx = HalfWidthAt(dy, radiusX, radiusY);
        plot(-dx, dy);
        // At zero width both ends are the same pixel.
        if (dx != 0)
            plot(dx, dy);
    }
    const std::int64_t colFrom = std::max<std::int64_t>(std::int64_t(centerX) - radiusX, GState.ClipLeft);
    const std::int64_t colTo = std::min<std::int64_t>(std::int64_t(centerX) + radiusX, GState.ClipRight - 1);
    for (std::int64_t col = colFrom; col <= colTo; ++col) {
        const std::int64_t dx = col - centerX;
        // With the radii exchanged the same function gives the half-height at a column.
        const std::int64_t dy = HalfWidthAt(dx, radiusY, radiusX);
        plot(dx, -dy);
        if (dy != 0)
            plot(dx, dy);
    }
}

// ---------------------------------------------------------------- TSndDIBCanvas

TSndDIBCanvas::TSndDIBCanvas(TSndDIBGraphicControl* owner) : FOwner(owner)
{
}

TSndDIBCanvas::~TSndDIBCanvas() = default;

// Only 8 and 24 are accepted. A change of depth builds a new buffer, so what was drawn before is
// lost.
void TSndDIBCanvas::SetBitsPerPixel(int value)
{
    if (value == FBitsPerPixel)
        return;
    if (value != 8 && value != 24)
        throw ESndDIBError(QStringLiteral("Bitlength not supported yet"));
    FBitsPerPixel = value;
    RebuildDIB();
}

void TSndDIBCanvas::SetPaletteRealize(bool value)
{
    if (value == FPaletteRealize)
        return;
    FPaletteRealize = value;
    RebuildDIB();
}

// The position is ignored and each side is at least 1, so a picture always has a pixel. Outside a
// pass the change is only noted, and the next CheckDIB builds the new size.
void TSndDIBCanvas::SetBounds(int, int, int width, int height)
{
    width = std::max(width, 1);
    height = std::max(height, 1);
    if (width == FWidth && height == FHeight)
        return;
    FWidth = width;
    FHeight = height;
    FRebuild = true;
    if (FPassDepth > 0)
        RebuildDIB();  // raises: the pass keeps drawing on the old picture
}

// Keeps its own bitmap; null removes the background. The rebuild is needed because the background
// pixels and part of the palette are derived from it.
void TSndDIBCanvas::SetBackGroundBitmap(const TBitmap* value)
{
    if (value)
        FBackGroundBitmap = *value;
    else
        FBackGroundBitmap.Clear();
    RebuildDIB();
}

void TSndDIBCanvas::SetStretchBackGround(bool value)
{
    if (value == FStretchBackGround)
        return;
    FStretchBackGround = value;
    // Without a background picture the setting has no effect on the pixels, so nothing needs
    // rebuilding.
    if (!FBackGroundBitmap.Empty())
        RebuildDIB();
}

// Every access that needs the buffers goes through here first, so several changes in a row can
// cost a single rebuild.
void TSndDIBCanvas::CheckDIB()
{
    if (FRebuild || !FBits)
        RebuildDIB();
}

// While a pass is open GState points into FBits, and releasing it would leave the routines writing
// to freed memory. The request is therefore remembered in FRebuild and refused with an exception;
// the next CheckDIB after the pass carries it out.
void TSndDIBCanvas::RebuildDIB()
{
    if (FPassDepth > 0) {
        FRebuild = true;
        const QString owner =
            FOwner ? QString::fromLatin1(FOwner->metaObject()->className()) : QStringLiteral("TSndDIBCanvas");
        throw ESndDIBError(owner + QStringLiteral(": Attempt to create new DIB while initialized for drawing"));
    }
    FreeDIB();
    CreateDIB();
}

void TSndDIBCanvas::FreeDIB()
{
    FBackground.reset();
    FBits.reset();
    FScreen = QImage();
    FPalette.reset();
    FBitmapInfo.reset();
    FColorTable.clear();
    // Set again so that after a failed build the next access tries anew instead of using missing
    // buffers.
    FRebuild = true;
}

// Builds in order of dependence: header and palette, colour tables from the palette, the pixel
// buffers, and last the background, whose 8-bit form needs the finished palette. Every failed
// allocation checked here frees what exists before it throws.
void TSndDIBCanvas::CreateDIB()
{
    const std::int64_t stride = StrideOf(FWidth, FBitsPerPixel / 8);
    const std::int64_t bytes = stride * FHeight;
    if (std::int64_t(FWidth) * FHeight > MaxPixels)
        throw ESndDIBError(QStringLiteral("Unable to allocate memory for DIB"));

    // The block holds only header and colours; the pixels live separately in FBits.
    FBitmapInfo.reset(CreateBitmapInfo(FBitsPerPixel, 1, FWidth, false, FHeight));
    FPalette.reset(CreateSystemPalette());
    const QImage& picture = FBackGroundBitmap.Image();
    if (!picture.isNull()) {
        // Entries 10 to 244 come from the picture's own palette.
        const QList<QRgb> colors = picture.colorTable();
        for (int i = 10; i < 245 && i < colors.size(); ++i)
            FPalette->palPalEntry[i] = TPaletteEntry{static_cast<std::uint8_t>(qRed(colors[i])),
                                                     static_cast<std::uint8_t>(qGreen(colors[i])),
                                                     static_cast<std::uint8_t>(qBlue(colors[i])), 0};
    }
    FColorTable.resize(256);
    for (int i = 0; i < 256; ++i) {
        const TPaletteEntry& e = FPalette->palPalEntry[i];
        // The same 256 colours are kept twice, as blue, green, red entries for the bitmap header
        // and as QRgb values for the screen conversion.
        FBitmapInfo->bmiColors[i] = TRGBQuad{e.peBlue, e.peGreen, e.peRed, std::uint8_t(i >= 10 && i <= 245 ? 4 : 0)};
        FColorTable[i] = qRgb(e.peRed, e.peGreen, e.peBlue);
    }

    // The nothrow form returns null, which lets a failure be reported as ESndDIBError. The
    // trailing parentheses clear the buffer to zero.
    FBits.reset(new (std::nothrow) std::uint8_t[static_cast<std::size_t>(bytes)]());
    FScreen = QImage(FWidth, FHeight, QImage::Format_RGB32);
    if (!FBits || FScreen.isNull()) {
        FreeDIB();
        throw ESndDIBError(QStringLiteral("Unable to allocate memory for DIB"));
    }

    if (!picture.isNull()) {
        QImage scaled(FWidth, FHeight, QImage::Format_RGB32);
        if (scaled.isNull()) {
            FreeDIB();
            throw ESndDIBError(QStringLiteral("Unable to allocate memory for DIB"));
        }
        {
            // The inner scope ends the painter before the pixels of the image are read.
            QPainter painter(&scaled);
            if (FStretchBackGround) {
                painter.drawImage(QRect(0, 0, FWidth, FHeight), picture);
            } else {
                // Tiles start at the top left corner, and the last column and row are cut off by
                // the image edge.
                for (int y = 0; y < FHeight; y += picture.height())
                    for (int x = 0; x < FWidth; x += picture.width())
                        painter.drawImage(x, y, picture);
            }
        }
        // Has the same size, stride and row order as FBits, which is what CopyBits expects of a
        // source.
        FBackground.reset(new (std::nothrow) std::uint8_t[static_cast<std::size_t>(bytes)]());
        if (!FBackground) {
            FreeDIB();
            throw ESndDIBError(QStringLiteral("Unable to allocate memory for DIB"));
        }
        // NearestIndex goes through all 256 entries, so each distinct colour of the picture is
        // looked up once and remembered.
        QHash<QRgb, std::uint8_t> nearest;
        for (int y = 0; y < FHeight; ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(scaled.constScanLine(y));
            std::uint8_t* row = FBackground.get() + std::int64_t(FHeight - 1 - y) * stride;
            for (int x = 0; x < FWidth; ++x) {
                const QRgb c = line[x] | 0xFF000000u;
                if (FBitsPerPixel == 8) {
                    auto it = nearest.constFind(c);
                    if (it == nearest.constEnd())
                        it = nearest.insert(c, NearestIndex(c));
                    row[x] = *it;
                } else {
                    row[3 * x] = static_cast<std::uint8_t>(qBlue(c));
                    row[3 * x + 1] = static_cast<std::uint8_t>(qGreen(c));
                    row[3 * x + 2] = static_cast<std::uint8_t>(qRed(c));
                }
            }
        }
    }
    // Reached only when everything was built, so an exception on the way leaves the rebuild
    // pending.
    FRebuild = false;
}

// The pointer is good only until the next rebuild, so fetch it again after a change of size, depth
// or background.
std::uint8_t* TSndDIBCanvas::Bits()
{
    CheckDIB();
    return FBits.get();
}

// Null when no background picture is set.
const std::uint8_t* TSndDIBCanvas::BackgroundBits()
{
    CheckDIB();
    return FBackground.get();
}

int TSndDIBCanvas::Stride() const
{
    return StrideOf(FWidth, FBitsPerPixel / 8);
}

const std::vector<QRgb>& TSndDIBCanvas::ColorTable()
{
    CheckDIB();
    return FColorTable;
}

std::uint8_t TSndDIBCanvas::NearestIndex(QRgb rgb) const
{
    int best = 0;
    std::int64_t bestDistance = INT64_MAX;
    for (int i = 0; i < 256; ++i) {
        const TPaletteEntry& e = FPalette->palPalEntry[i];
        const std::int64_t dr = int(e.peRed) - qRed(rgb);
        const std::int64_t dg = int(e.peGreen) - qGreen(rgb);
        const std::int64_t db = int(e.peBlue) - qBlue(rgb);
        const std::int64_t distance = dr * dr + dg * dg + db * db;
        // Compares squared distances in red, green and blue. The strict comparison lets the lowest
        // index win when several entries are equally near.
        if (distance < bestDistance) {
            bestDistance = distance;
            best = i;
        }
    }
    return static_cast<std::uint8_t>(best);
}

// Brings one block of the 32-bit screen copy up to date from the drawing buffer. The block is cut
// to the picture; both buffers must already exist.
void TSndDIBCanvas::ConvertToScreen(int x, int y, int width, int height)
{
    const int left = std::max(x, 0);
    const int top = std::max(y, 0);
    const int right = static_cast<int>(std::min<std::int64_t>(std::int64_t(x) + width, FWidth));
    const int bottom = static_cast<int>(std::min<std::int64_t>(std::int64_t(y) + height, FHeight));
    if (left >= right || top >= bottom)
        return;
    const int stride = Stride();
    for (int row = top; row < bottom; ++row) {
        const std::uint8_t* src = FBits.get() + std::int64_t(FHeight - 1 - row) * stride;
        auto* dst = reinterpret_cast<QRgb*>(FScreen.scanLine(row));
        if (FBitsPerPixel == 8) {
            const QRgb* table = FColorTable.data();
            for (int col = left; col < right; ++col)
                dst[col] = table[src[col]];
        } else {
            for (int col = left; col < right; ++col) {
                const std::uint8_t* p = src + 3 * col;
                // Memory holds blue, green, red, and QRgb wants 0xAARRGGBB with full opacity.
                dst[col] = 0xFF000000u | (QRgb(p[2]) << 16) | (QRgb(p[1]) << 8) | p[0];
            }
        }
    }
}

void TSndDIBCanvas::BlitToDC(QPainter* target, int x, int y, int width, int height, int sourceX, int sourceY)
{
    if (!target || width <= 0 || height <= 0)
        return;
    // A resize since the last drawing: the picture of the new size first.
    CheckDIB();
    if (!FBits)
        return;
    // Only the requested block is converted, so the rest of FScreen may still show an earlier
    // state.
    ConvertToScreen(sourceX, sourceY, width, height);
    // Each pixel on the device pixels of its logical pixel: a block put on
    // the screen alone shows what the whole picture shows there, at any
    // device pixel ratio.
    DrawImagePixels(*target, QPoint(x, y), FScreen, QRect(sourceX, sourceY, width, height));
}

// For 24 bits the colour value is already in drawing form. For 8 bits it becomes the nearest
// palette index, which needs a built palette and can therefore trigger a rebuild.
std::uint32_t TSndDIBCanvas::TColorToDrawColor(TColor color)
{
    const TColor rgb = ColorToRGB(color) & 0xFFFFFF;
    if (FBitsPerPixel == 24)
        return rgb;
    CheckDIB();
    return NearestIndex(RgbOfTColor(rgb));
}

std::uint32_t TSndDIBCanvas::SelectDrawTColor(TColor color)
{
    const std::uint32_t value = TColorToDrawColor(color);
    SelectDrawColor(value);
    return value;
}

// Sets the colour of the pass in progress, whichever canvas opened it.
void TSndDIBCanvas::SelectDrawColor(std::uint32_t value)
{
    // The index is repeated in all four bytes, so 0x0C becomes 0x0C0C0C0C; the 8-bit routines use
    // the low byte.
    if (FBitsPerPixel == 8)
        GState.Color = (value & 0xFF) * 0x01010101u;
    else
        GState.Color = value & 0xFFFFFF;
}

// Takes the lock before the handler and the rebuild, so no other thread can start a pass in
// between. If either throws, the lock is given back and no pass is open.
void TSndDIBCanvas::BeginDirectDraw()
{
    GDrawLock.lock();
    try {
        if (OnChanging)
            OnChanging();
        CheckDIB();
    } catch (...) {
        GDrawLock.unlock();
        throw;
    }
    BeginDirectDrawBits(FBits.get(), FWidth, FHeight, FBitsPerPixel);
    GDrawLock.unlock();  // the pass holds the lock taken by BeginDirectDrawBits
    // From here on RebuildDIB refuses to replace the buffer until EndDirectDraw has counted down
    // again.
    ++FPassDepth;
}

void TSndDIBCanvas::EndDirectDraw()
{
    // A call without an open pass is ignored, since it would otherwise unlock a mutex that this
    // canvas does not hold.
    if (FPassDepth == 0)
        return;
    --FPassDepth;
    EndDirectDrawBits();
    // Runs after the pass is closed, so with no outer pass of this canvas left the handler may
    // resize or rebuild the picture.
    if (OnChange)
        OnChange();
}

// ---------------------------------------------------------------- TSndDIBPaint

TSndDIBPaint::TSndDIBPaint(TSndDIBCanvas& canvas) : FDIB(canvas)
{
    FDIB.CheckDIB();
    if (FDIB.FBitsPerPixel == 24) {
        // The memory seen top-down is the picture upside down: paint flipped.
        FImage = QImage(FDIB.FBits.get(), FDIB.FWidth, FDIB.FHeight, FDIB.Stride(), QImage::Format_BGR888);
        FPainter = std::make_unique<QPainter>(&FImage);
        // Together the two steps map y to FHeight - y, so the picture's top row lands on the last
        // row in memory.
        FPainter->translate(0, FDIB.FHeight);
        FPainter->scale(1, -1);
    } else {
        // The 8-bit picture is painted through its 32-bit copy. That copy must match the buffer
        // first, because the destructor finds the changed pixels by comparing the two.
        FDIB.ConvertToScreen(0, 0, FDIB.FWidth, FDIB.FHeight);
        FPainter = std::make_unique<QPainter>(&FDIB.FScreen);
    }
    FCanvas = std::make_unique<TCanvas>(*FPainter);
}

TSndDIBPaint::~TSndDIBPaint()
{
    // The canvas refers to the painter, so it goes first, and the painter must be finished before
    // the pixels are read back.
    FCanvas.reset();
    FPainter.reset();
    if (FDIB.FBitsPerPixel != 8)
        return;
    // Every pixel the painting changed becomes the nearest palette index.
    const int stride = FDIB.Stride();
    const QRgb* table = FDIB.FColorTable.data();
    QRgb lastColor = 0;
    std::uint8_t lastIndex = 0;
    bool haveLast = false;
    for (int row = 0; row < FDIB.FHeight; ++row) {
        std::uint8_t* dst = FDIB.FBits.get() + std::int64_t(FDIB.FHeight - 1 - row) * stride;
        const auto* src = reinterpret_cast<const QRgb*>(FDIB.FScreen.constScanLine(row));
        for (int col = 0; col < FDIB.FWidth; ++col) {
            const QRgb c = src[col] | 0xFF000000u;
            // An unchanged pixel keeps its index. Looking it up again could give another one, as
            // the palette may hold the same colour more than once.
            if (c == table[dst[col]])
                continue;
            // Neighbouring pixels often share a colour, so the last result is reused before the
            // whole palette is searched again.
            if (!haveLast || c != lastColor) {
                lastColor = c;
                lastIndex = FDIB.NearestIndex(c);
                haveLast = true;
            }
            dst[col] = lastIndex;
        }
    }
}

// ---------------------------------------------------------------- TSndDIBGraphicControl

TSndDIBGraphicControl::TSndDIBGraphicControl(QWidget* parent)
    : TSndGraphicControl(parent), FDIBCanvas(std::make_unique<TSndDIBCanvas>(this))
{
    FDIBCanvas->SetBounds(0, 0, width(), height());
}

TSndDIBGraphicControl::~TSndDIBGraphicControl() = default;

void TSndDIBGraphicControl::SetBackGroundDIB(const TBitmap& value)
{
    FBackGroundDIB = value;
    BackGroundChanged();
}

void TSndDIBGraphicControl::BackGroundChanged()
{
    // Null clears the canvas's background while the control keeps its own bitmap for when the
    // option is turned on again.
    FDIBCanvas->SetBackGroundBitmap(FUseBackGroundDIB ? &FBackGroundDIB : nullptr);
    update();
}

void TSndDIBGraphicControl::SetUseBackGroundDIB(bool value)
{
    if (value == FUseBackGroundDIB)
        return;
    // Turning the option on without a picture leaves it off.
    FUseBackGroundDIB = value && !FBackGroundDIB.Empty();
    FDIBCanvas->SetPaletteRealize(FUseBackGroundDIB);
    BackGroundChanged();
}

void TSndDIBGraphicControl::SetPaletteRealize(bool value)
{
    if (value == FDIBCanvas->PaletteRealize())
        return;
    FDIBCanvas->SetPaletteRealize(value);
    update();
}

void TSndDIBGraphicControl::SetPaletteMapped(bool value)
{
    if (value == FDIBCanvas->PaletteMapped())
        return;
    FDIBCanvas->SetPaletteMapped(value);
    update();
}

void TSndDIBGraphicControl::SetBitsPerPixel(int value)
{
    FDIBCanvas->SetBitsPerPixel(value);
    update();
}

void TSndDIBGraphicControl::SetBounds(int left, int top, int width, int height)
{
    setGeometry(left, top, std::max(width, 0), std::max(height, 0));
    BoundsChanged();  // also when the size stayed (no resize event then)
}

void TSndDIBGraphicControl::BoundsChanged()
{
    FDIBCanvas->SetBounds(0, 0, width(), height());
}

// Must run inside a drawing pass on this control's canvas, because CopyBits and ClearAll write to
// the buffer in GState.
void TSndDIBGraphicControl::PaintBackground()
{
    if (const std::uint8_t* background = FDIBCanvas->BackgroundBits()) {
        CopyBits(background, 0, 0, FDIBCanvas->Width(), FDIBCanvas->Height(), 0, 0);
    } else {
        FDIBCanvas->SelectDrawTColor(Color());
        ClearAll();
    }
}

// Runs a drawing procedure at once, on the canvas of the paint event in progress or through a
// repaint of its own. An empty area stands for the whole control.
void TSndDIBGraphicControl::DrawDirect(const std::function<void(TCanvas& canvas)>& procedure, const QRect& area)
{
    if (FPaintCanvas) {
        procedure(*FPaintCanvas);
        return;
    }
    if (!isVisible() || !window()->isVisible())
        return;
    FDirectProc = procedure;
    FDirectArea = area.isEmpty() ? rect() : area.intersected(rect());
    // repaint delivers the paint event before it returns, and PaintEntry takes the procedure from
    // FDirectProc there.
    repaint(FDirectArea);
    // If no event was delivered the procedure is still set, and it must not run in some later
    // paint after its captured data is gone.
    FDirectProc = nullptr;
}

// The default handles no partial painting, so PaintEntry goes on to a full Paint.
bool TSndDIBGraphicControl::PaintPart(TCanvas&, const QRect&)
{
    return false;
}

void TSndDIBGraphicControl::PaintEntry(QPaintEvent* event)
{
    QPainter painter(this);
    TCanvas canvas(painter);
    canvas.Font = Font;
    // Clears the slot on every way out, exceptions included, so FPaintCanvas never points to a
    // canvas that no longer exists.
    struct TPaintScope {
        TCanvas*& Slot;
        ~TPaintScope() { Slot = nullptr; }
    } scope{FPaintCanvas};
    FPaintCanvas = &canvas;
    if (FDirectProc) {
        // Taken out of the member before it runs, so it is executed once even if painting is
        // entered again.
        const auto procedure = std::move(FDirectProc);
        FDirectProc = nullptr;
        // The event may cover more than the requested area. Everything is then painted first, so
        // that the surplus is not left without content.
        if (!FDirectArea.contains(event->rect()))
            Paint(canvas);
        procedure(canvas);
    } else if (!PaintPart(canvas, event->rect())) {
        Paint(canvas);
    }
}

namespace {

// Runs an event's handling; no exception of ours leaves a Qt event handler.
template <typename F>
void AtEventEntry(F&& handling)
{
    // Exceptions derived from std::exception are reported here and the event counts as handled.
    try {
        handling();
    } catch (const std::exception& e) {
        HandleApplicationException(QString::fromUtf8(e.what()));
    }
}

}  // namespace

void TSndDIBGraphicControl::paintEvent(QPaintEvent* event)
{
    AtEventEntry([&] { PaintEntry(event); });
}

void TSndDIBGraphicControl::resizeEvent(QResizeEvent* event)
{
    AtEventEntry([&] {
        TSndGraphicControl::resizeEvent(event);
        // Only marks the canvas for rebuilding, so several resizes before the next paint cost one
        // new picture.
        BoundsChanged();
    });
}

// The mouse handlers add nothing to the base class but this barrier for exceptions.
void TSndDIBGraphicControl::mousePressEvent(QMouseEvent* event)
{
    AtEventEntry([&] { TSndGraphicControl::mousePressEvent(event); });
}

void TSndDIBGraphicControl::mouseReleaseEvent(QMouseEvent* event)
{
    AtEventEntry([&] { TSndGraphicControl::mouseReleaseEvent(event); });
}

void TSndDIBGraphicControl::mouseMoveEvent(QMouseEvent* event)
{
    AtEventEntry([&] { TSndGraphicControl::mouseMoveEvent(event); });
}
