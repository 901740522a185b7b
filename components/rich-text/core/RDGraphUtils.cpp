/*
 * Holds the drawing helpers of the suite: font measures, scaling between device and screen pixels,
 * graphics, colour modes and patterned lines. A resolution record filled from a paint device
 * carries both resolutions, and the scaling routines multiply by one and divide by the other.
 * Colours pass through fixed system values before they are turned to gray or black and white. The
 * graphic hooks and the resolution override are globals that can be replaced while the program
 * runs.
 */
#include "core/RDGraphUtils.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>

#include <QtGui/QFontMetricsF>
#include <QtGui/QPaintDevice>
#include <QtGui/QRawFont>
#include <QtGui/QPainter>

// Above zero this replaces 96 as the answer of GetScreenPixelsPerInch; zero or less leaves 96 in
// force.
int PixelsPerInchOverride = 0;
bool HalftoneBitmapPrinting = false;

namespace {

constexpr int ScreenPpi = 96;  // the resolution the platform's fonts assume

}  // namespace

namespace {
// Font tables store their numbers with the high byte first, whatever the processor. A field past
// the end of the table reads as 0.
int16_t BigEndian16(const QByteArray& table, int offset)
{
    if (offset + 2 > table.size())
        return 0;
    return static_cast<int16_t>((static_cast<unsigned char>(table.at(offset)) << 8)
                                | static_cast<unsigned char>(table.at(offset + 1)));
}
}  // namespace

// Combines Qt's measures for the device with fields that Qt doesn't offer, read from the font's
// OS/2 table. The result is empty when there is no usable raw font or its table is too short, so
// callers need a fallback.
std::optional<TRDOutlineTextMetrics> AllocOutlineTextMetrics(const QFont& font, const QPaintDevice* device)
{
    const QRawFont raw = QRawFont::fromFont(font);
    if (!raw.isValid())
        return std::nullopt;
    const QByteArray os2 = raw.fontTable("OS/2");
    // The fields used below end at byte 78 (usWinDescent).
    if (os2.size() < 78)
        return std::nullopt;
    const QFontMetricsF metrics = device ? QFontMetricsF(font, device) : QFontMetricsF(font);
    const double units = raw.unitsPerEm() > 0 ? raw.unitsPerEm() : 2048.0;
    // Design units to device pixels: the raw font is at the screen's size,
    // the metrics at the device's.
    const double rawHeight = raw.ascent() + raw.descent();
    // With a raw height of 20 and a device height of 40 the factor is 2. At 16 pixels and 2048
    // units the scale is then 16 / 2048 * 2, and 1024 design units become 16 pixels.
    const double deviceScale = rawHeight > 0 ? (metrics.ascent() + metrics.descent()) / rawHeight : 1.0;
    const double scale = raw.pixelSize() / units * deviceScale;
    auto design = [&](int16_t value) { return static_cast<int>(std::lround(value * scale)); };
    TRDOutlineTextMetrics m;
    m.Ascent = static_cast<int>(std::lround(metrics.ascent()));
    m.Descent = static_cast<int>(std::lround(metrics.descent()));
    m.LineGap = static_cast<int>(std::lround(metrics.leading()));
    m.EmSquare = static_cast<int>(units);
    m.AvgCharWidth = design(BigEndian16(os2, 2));
    // The weight is a class and not a length, so it isn't scaled.
    m.Weight = static_cast<uint16_t>(BigEndian16(os2, 4));
    // At least one pixel, so that the line doesn't vanish in small fonts.
    m.StrikeoutSize = std::max(1, design(BigEndian16(os2, 26)));
    m.StrikeoutPosition = design(BigEndian16(os2, 28));
    m.UnderscoreSize = std::max(1, static_cast<int>(std::lround(metrics.lineWidth())));
    // Qt counts the underline position downwards from the baseline; the sign is turned so that, as
    // in the font's strikeout position, upwards is positive.
    m.UnderscorePosition = -static_cast<int>(std::lround(metrics.underlinePos()));
    return m;
}

std::unique_ptr<TGraphic> DefaultCreateGraphic(const QString& className)
{
    return CreateGraphicByName(className);
}

void DefaultAfterImportGraphic(TGraphic&) {}

// Set to the default from the start, so a graphic can be made without calling
// InstallRichTextSuite.
TCreateGraphicHook CreateGraphicHook = DefaultCreateGraphic;
TAfterImportGraphicHook AfterImportGraphicHook = DefaultAfterImportGraphic;

// A bitmap answers by its own setting and a JPEG is never transparent. Any other class counts as
// possibly transparent, so what lies behind it has to be painted.
bool GraphicMayBeTransparent(const TGraphic& graphic)
{
    if (dynamic_cast<const TBitmapGraphic*>(&graphic))
        return graphic.Transparent();
    return dynamic_cast<const TJPEGImage*>(&graphic) == nullptr;
}

void DrawGraphicScaled(QPainter& painter, int x, int y, int width, int height, const TRDResolutionInfo* info,
                       const TGraphic& graphic, bool useStretchDraw)
{
    // A negative size asks for the graphic's own size. This comes before the scaling, so natural
    // sizes are scaled to the device as well.
    if (width < 0)
        width = graphic.Width();
    if (height < 0)
        height = graphic.Height();
    if (info) {
        width = ScaleToDeviceX(width, info);
        height = ScaleToDeviceY(height, info);
    }
    // Only bitmaps have an unstretched path; for other graphics nothing is drawn.
    if (!useStretchDraw && !dynamic_cast<const TBitmapGraphic*>(&graphic))
        return;
    if (!useStretchDraw) {
        // Device-independent path: the bitmap's pixels as they are, no transparency.
        painter.drawImage(QRect(x, y, width & 0xFFFF, height & 0xFFFF), graphic.Image());
        return;
    }
    graphic.Draw(painter, QRect(x, y, width, height));
}

void FillResolutionInfo(TRDResolutionInfo& info, const QPaintDevice& device)
{
    info.DevicePpiX = device.logicalDpiX();
    info.DevicePpiY = device.logicalDpiY();
    info.ScreenPpiX = ScreenPpi;
    info.ScreenPpiY = GetScreenPixelsPerInch();
}

int ScaleToDeviceX(int n, const TRDResolutionInfo* info)
{
    // Without a record the number passes unchanged. With 600 dots on the device and 96 on the
    // screen, 48 becomes 300.
    return info ? MulDiv(n, info->DevicePpiX, info->ScreenPpiX) : n;
}

int ScaleToDeviceY(int n, const TRDResolutionInfo* info)
{
    return info ? MulDiv(n, info->DevicePpiY, info->ScreenPpiY) : n;
}

int ScaleToScreenX(int n, const TRDResolutionInfo* info)
{
    return info ? MulDiv(n, info->ScreenPpiX, info->DevicePpiX) : n;
}

int ScaleToScreenY(int n, const TRDResolutionInfo* info)
{
    return info ? MulDiv(n, info->ScreenPpiY, info->DevicePpiY) : n;
}

void ScaleRectToScreen(QRect& r, const TRDResolutionInfo* info)
{
    // The edges are scaled and not the width, so rectangles that touch on the device still touch
    // on the screen. The far edge is left plus width because QRect::right() is one less.
    const int left = ScaleToScreenX(r.left(), info);
    const int right = ScaleToScreenX(r.left() + r.width(), info);
    const int top = ScaleToScreenY(r.top(), info);
    const int bottom = ScaleToScreenY(r.top() + r.height(), info);
    r = QRect(left, top, right - left, bottom - top);
}

TRDResolutionInfo ScaledResolution(const TRDResolutionInfo& info, int numerator, int denominator)
{
    // device / screen * numerator / denominator, reduced, and halved while
    // a term does not fit the record.
    auto scale = [&](int32_t device, int32_t screen, int32_t& newDevice, int32_t& newScreen) {
        // The product is made in 64 bits. For 600 over 96 at 150 over 100 it gives 90000 over
        // 9600, which the common divisor 1200 reduces to 75 over 8.
        int64_t d = int64_t(device) * std::max(numerator, 1);
        int64_t s = int64_t(screen) * std::max(denominator, 1);
        const int64_t g = std::gcd(d, s);
        if (g > 1) {
            d /= g;
            s /= g;
        }
        // Both terms are halved together, which keeps the ratio nearly the same, and neither falls
        // below 1, so later divisions never meet a zero.
        while (d > INT32_MAX || s > INT32_MAX) {
            d = std::max<int64_t>(d / 2, 1);
            s = std::max<int64_t>(s / 2, 1);
        }
        newDevice = int32_t(d);
        newScreen = int32_t(s);
    };
    TRDResolutionInfo scaled = info;
    scale(info.DevicePpiX, info.ScreenPpiX, scaled.DevicePpiX, scaled.ScreenPpiX);
    scale(info.DevicePpiY, info.ScreenPpiY, scaled.DevicePpiY, scaled.ScreenPpiY);
    return scaled;
}

int GetScreenPixelsPerInch()
{
    return PixelsPerInchOverride > 0 ? PixelsPerInchOverride : ScreenPpi;
}

bool PointInBounds(int x, int y, int left, int top, int width, int height)
{
    // The right and bottom edges lie outside: left 10 with width 5 covers 10 to 14, and an empty
    // area contains no point.
    return x >= left && x < left + width && y >= top && y < top + height;
}

int ColorLuminance(TColor color)
{
    const TColor rgb = ColorToRGB(color);
    // Red is in the lowest byte of a TColor. The weights add up to 1, so white gives 255 and pure
    // green 150.
    const int r = rgb & 0xFF;
    const int g = (rgb >> 8) & 0xFF;
    const int b = (rgb >> 16) & 0xFF;
    return RoundHalfEven(0.30 * r + 0.59 * g + 0.11 * b);
}

TColor ColorToGray(TColor color)
{
    // clNone means no colour and must not turn into a gray that would be painted.
    if (color == clNone)
        return clNone;
    const TColor l = static_cast<TColor>(std::min(ColorLuminance(color), 255));
    return l | (l << 8) | (l << 16);
}

TColor ResolveSystemColor(TColor color)
{
    // These system colours get fixed values, so the result doesn't depend on the desktop's theme.
    // Other colours pass through unchanged.
    switch (color) {
    case clScrollBar:
    case clBtnFace: return 0xC0C0C0;
    case clWindow:
    case clBtnHighlight: return 0xFFFFFF;
    case clWindowText: return 0x000000;
    case clBtnShadow: return 0x808080;
    default: return color;
    }
}

// Mode 0 or less keeps the colour, 1 resolves system colours, 2 makes it gray, and higher modes
// leave white as it is and turn everything else black.
TColor ColorByColorMode(TColor color, int mode)
{
    if (color == clNone || mode <= 0)
        return color;
    const TColor resolved = ResolveSystemColor(color);
    if (mode == 1)
        return resolved;
    if (mode == 2)
        return ColorToGray(resolved);
    return ColorToRGB(resolved) == 0xFFFFFF ? 0xFFFFFF : 0x000000;
}

TColor BackColorByColorMode(TColor color, int mode)
{
    if (color == clNone)
        return clNone;
    // Through ColorByColorMode a coloured background would turn black here and hide the black text
    // on it.
    if (mode >= 3)
        return 0xFFFFFF;
    return ColorByColorMode(color, mode);
}

// Draws a horizontal line as solid, dotted, dashed or dash-dotted. The pattern's lengths come from
// the line width when patternBase is 0, and otherwise from patternBase scaled to the device.
void DrawStyledHLine(QPainter& painter, TColor color, int lineStyle, int width, int left, int right, int y,
                     int patternBase)
{
    const QColor c = ToQColor(color);
    const int w = width;
    // Centres the line on y: with width 3 and y 10 it covers rows 9 to 11.
    const int top = y - w / 2;
    const int height = w;
    // The pen, brush and antialiasing changed below belong to the caller's painter and are given
    // back at the end.
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(c);
    auto fill = [&](int x, int length) {
        // Cuts the last piece off at the right end, so the loops may start a dash that would run
        // past it.
        const int r = std::min(x + length, right);
        if (r > x)
            painter.fillRect(QRect(x, top, r - x, height), c);
    };
    const double fontPpi = painter.device() ? painter.device()->logicalDpiY() : ScreenPpi;
    // patternBase is given for 96 dots per inch, so 8 becomes 50 on a device with 600.
    const int p = RoundHalfEven(patternBase * fontPpi / 96.0);
    auto part = [p](double factor) { return RoundHalfEven(p * factor); };
    switch (lineStyle) {
    case 0:
        if (w == 1) {
            painter.setPen(QPen(c, 1));
            painter.drawLine(left, y, right, y);
        } else {
            fill(left, right - left);
        }
        break;
    case 1:
        for (int x = left; x + w < right; x += 2 * w) {
            if (w > 2) {
                painter.setRenderHint(QPainter::Antialiasing, false);
                painter.drawEllipse(QRect(x, top, w + 1, w + 1));
            } else {
                fill(x, w);
            }
        }
        break;
    case 2:
    case 3: {
        const int period = patternBase != 0 ? p : (lineStyle == 2 ? 2 * w : 3 * w);
        const int dash = patternBase != 0 ? (lineStyle == 2 ? part(0.5) : part(2.0 / 3)) : (lineStyle == 2 ? w : 2 * w);
        // A very small patternBase can round to 0, and the loop would then never advance.
        if (period <= 0)
            break;
        for (int x = left; x < right; x += period)
            fill(x, dash);
        break;
    }
    case 4:
    case 5: {
        // The "after" values run from the start of one piece to the start of the next, gap
        // included. With patternBase 0 and width 2 that is a dash of 4, a gap of 2, a dot of 2 and
        // a gap of 2.
        int dash, afterDash, dot, afterDot;
        const int dots = lineStyle == 4 ? 1 : 2;
        if (patternBase == 0) {
            dash = 2 * w; afterDash = 3 * w; dot = w; afterDot = 2 * w;
        } else if (lineStyle == 4) {
            // The steps add up to one period: with p = 56 the dash is 32, its step 40, the dot 8
            // and its step 16, together 56.
            dash = part(4.0 / 7); afterDash = part(5.0 / 7); dot = part(1.0 / 7); afterDot = part(2.0 / 7);
        } else {
            dash = part(3.0 / 8); afterDash = part(0.5); dot = part(1.0 / 8); afterDot = part(0.25);
        }
        if (afterDash + afterDot <= 0)
            break;
        int x = left;
        while (x < right) {
            fill(x, dash);
            x += afterDash;
            for (int i = 0; i < dots && x < right; ++i) {
                fill(x, dot);
                x += afterDot;
            }
            if (afterDash <= 0 && afterDot <= 0)
                break;
        }
        break;
    }
    default: break;
    }
    painter.restore();
}
