/*
 * Turns layout colours and font names into Qt ones, keeps the named pictures, and draws bitmaps,
 * text and lines through a QPainter. Layout colours reach Qt through ToQColor, which first
 * resolves system indexes against the application palette. Fonts go from TFont through MappedFont
 * to MapFontName, both for measuring and for painting, so the two agree. A picture goes from its
 * registered renderer through a cache into a TBitmap, which derives a keyed copy when transparent,
 * and TCanvas draws that. The picture registry and the font lookups live in statics shared by the
 * program, and a name must be registered before it is loaded.
 */
#include "Graphics.h"

#include "FontSetup.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QPalette>

#include <QtCore/QHash>
#include <QtCore/QStringList>
#include <QtGui/QFontDatabase>
#include <QtGui/QFontMetrics>
#include <QtGui/QPainter>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

TColor ColorToRGB(TColor color)
{
    // clNone and clDefault have another top byte and so pass through unchanged; ToQColor then
    // reads just their low three bytes, which gives white and black.
    if (!IsSystemColor(color))
        return color;
    const QPalette palette = QGuiApplication::palette();
    QPalette::ColorRole role = QPalette::Window;
    // The low byte is the index: clBtnFace is 0xFF00000F, index 15, and takes the Button role. An
    // index without a case, such as 25, falls back to Window.
    switch (color & 0xFF) {
    case 0: role = QPalette::Button; break;               // scroll bar
    case 1: case 12: role = QPalette::Dark; break;       // desktop, application work space
    case 2: case 13: case 29: role = QPalette::Highlight; break;
    case 3: case 15: case 4: case 30: role = QPalette::Button; break;
    case 5: role = QPalette::Base; break;
    case 6: case 21: role = QPalette::Shadow; break;
    case 7: case 8: role = QPalette::Text; break;
    case 9: case 14: role = QPalette::HighlightedText; break;
    case 10: case 11: case 22: role = QPalette::Midlight; break;
    case 16: role = QPalette::Mid; break;
    // Returns directly because grey text needs the Disabled group, while the shared return below
    // reads the Active one.
    case 17: return FromQColor(palette.color(QPalette::Disabled, QPalette::Text));
    case 18: case 19: role = QPalette::ButtonText; break;
    case 20: role = QPalette::Light; break;
    case 23: role = QPalette::ToolTipText; break;
    case 24: role = QPalette::ToolTipBase; break;
    case 26: role = QPalette::Link; break;
    default: role = QPalette::Window; break;
    }
    return FromQColor(palette.color(QPalette::Active, role));
}

QColor ToQColor(TColor color)
{
    color = ColorToRGB(color);
    return QColor(static_cast<int>(color & 0xFF), static_cast<int>((color >> 8) & 0xFF),
                  static_cast<int>((color >> 16) & 0xFF));
}

TColor FromQColor(const QColor& color)
{
    // Alpha is dropped and the top byte stays zero, so the result can't be mistaken for a system
    // colour. Red 255, green 128, blue 0 gives 0x0080FF.
    return static_cast<TColor>(color.red()) | (static_cast<TColor>(color.green()) << 8) |
           (static_cast<TColor>(color.blue()) << 16);
}

namespace {

double RelativeLuminance(const QColor& color)
{
    const auto channel = [](int value) {
        const double c = value / 255.0;
        // Undoes the sRGB transfer curve, because the weights below apply to linear light and not
        // to stored channel values.
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    const QColor rgb = color.toRgb();
    return 0.2126 * channel(rgb.red()) + 0.7152 * channel(rgb.green()) + 0.0722 * channel(rgb.blue());
}

// share is the part taken from b: black blended into white at 0.55 gives 255 * 0.55 = 140.25, so
// 140 in each channel.
QColor Blend(const QColor& a, const QColor& b, double share)
{
    const auto mix = [share](int x, int y) { return static_cast<int>(std::lround(x * (1 - share) + y * share)); };
    return QColor(mix(a.red(), b.red()), mix(a.green(), b.green()), mix(a.blue(), b.blue()));
}

}  // namespace

double ContrastRatio(const QColor& a, const QColor& b)
{
    const double la = RelativeLuminance(a);
    const double lb = RelativeLuminance(b);
    // The 0.05 keeps the divisor above zero for black; black on white gives 1.05 / 0.05 = 21.
    // Taking the larger luminance on top makes the order of the arguments irrelevant.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor SkinTextOn(const QColor& background)
{
    const QColor black(Qt::black);
    const QColor white(Qt::white);
    // A tie goes to black. Mid grey (128) has a luminance near 0.216, so black scores about 5.3
    // and white about 3.9: black is chosen.
    return ContrastRatio(black, background) >= ContrastRatio(white, background) ? black : white;
}

void FixSkinColors(QPalette& palette, QPalette::ColorRole background, const QColor& color, const QColor& text)
{
    const QColor ink = text.isValid() ? text : SkinTextOn(color);
    const QColor faded = Blend(ink, color, 0.55);
    const QPalette::ColorRole textRole = background == QPalette::Base ? QPalette::Text : QPalette::WindowText;
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const bool disabled = group == QPalette::Disabled;
        palette.setColor(group, background, color);
        palette.setColor(group, textRole, disabled ? faded : ink);
        if (background == QPalette::Base) {
            palette.setColor(group, QPalette::PlaceholderText, faded);
        } else {
            // A flat button drawn raised under the pointer shows the
            // skin's button face: light on a light colour, else the colour.
            const QColor face = SkinTextOn(color) == QColor(Qt::black) ? QColor(0xEF, 0xEF, 0xEF) : color;
            palette.setColor(group, QPalette::Button, face);
            // Disabled button text fades towards face, not color, because face is what lies behind
            // it.
            palette.setColor(group, QPalette::ButtonText, disabled ? Blend(ink, face, 0.55) : ink);
        }
    }
}

// 2.5 gives 2 and 3.5 gives 4. Font sizes, pixel heights and line ends here depend on this rule,
// unlike MulDiv, which rounds halves away from zero.
int RoundHalfEven(double value)
{
    return static_cast<int>(std::nearbyint(value));  // default rounding mode: to nearest, ties to even
}

int MulDiv(int n, int numerator, int denominator)
{
    if (denominator == 0)
        return -1;
    // The product is formed in 64 bits, since two large ints would overflow before the division
    // brings the value down.
    const std::int64_t product = static_cast<std::int64_t>(n) * numerator;
    std::int64_t quotient = product / denominator;
    const std::int64_t remainder = product % denominator;
    // Division truncates towards zero, so a remainder of at least half the denominator moves the
    // quotient one further out: 7 * 1 / 2 gives 3, remainder 1, and becomes 4. The sign comes from
    // the operands because the quotient may be 0: -1 * 1 / 2 becomes -1.
    if (2 * std::abs(remainder) >= std::abs(static_cast<std::int64_t>(denominator)))
        quotient += ((product < 0) != (denominator < 0)) ? -1 : 1;
    return static_cast<int>(quotient);
}

QString MapFontName(const QString& layoutName)
{
    // Has to come before the families are listed below: the choice is kept for the rest of the
    // run, so one made from an incomplete list would stick.
    WaitForFontSetup();
    static const QHash<QString, QStringList> map = {
        {QStringLiteral("宋体"), {QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Noto Sans CJK SC")}},
        {QStringLiteral("新宋体"), {QStringLiteral("WenQuanYi Micro Hei Mono"), QStringLiteral("WenQuanYi Micro Hei")}},
        {QStringLiteral("黑体"), {QStringLiteral("WenQuanYi Micro Hei")}},
        {QStringLiteral("楷体_gb2312"),
         {QStringLiteral("AR PL UKai CN"), QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Noto Sans CJK SC")}},
        {QStringLiteral("微软雅黑"), {QStringLiteral("WenQuanYi Micro Hei")}},
        {QStringLiteral("arial"), {QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")}},
        {QStringLiteral("tahoma"), {QStringLiteral("DejaVu Sans"), QStringLiteral("Liberation Sans")}},
        {QStringLiteral("verdana"), {QStringLiteral("DejaVu Sans")}},
        {QStringLiteral("ms sans serif"), {QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")}},
        {QStringLiteral("times new roman"), {QStringLiteral("Liberation Serif"), QStringLiteral("DejaVu Serif")}},
        {QStringLiteral("courier new"), {QStringLiteral("Liberation Mono"), QStringLiteral("DejaVu Sans Mono")}},
    };
    // Layouts write the names in any case ("ARIAL"): the keys are lower case.
    const QString key = layoutName.toLower();
    const auto it = map.constFind(key);
    if (it == map.constEnd())
        return layoutName;
    // Painting asks on every text: look the installed families up once per name.
    static QHash<QString, QString> resolved;
    // Entries are not dropped again, so a family installed after the first lookup of a name is not
    // picked up.
    const auto known = resolved.constFind(key);
    if (known != resolved.constEnd())
        return *known;
    // The list is in order of preference. If none of its families is installed, the first name is
    // kept and Qt's own font matching finds a substitute.
    QString family = it->first();
    const QStringList installed = QFontDatabase::families();
    for (const QString& candidate : *it)
        if (installed.contains(candidate)) {
            family = candidate;
            break;
        }
    resolved.insert(key, family);
    return family;
}

QFont MappedFont(const QString& layoutName)
{
    QFont font(MapFontName(layoutName));
    // Asks about the mapped family, not the layout's name, because the mapped one is what gets
    // drawn.
    if (FamilyDrawnUnhinted(font.family()))
        font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

int TFont::Height() const
{
    // 9 points give 9 * 96 / 72 = 12, returned as -12; 10 points give 13.33, returned as -13.
    return -RoundHalfEven(Size * 96.0 / 72.0);
}

void TFont::SetHeight(int height)
{
    // The sign is ignored, and whole points can't hold every height: -14 gives 10.5, rounded to
    // 10, which Height() then reports as -13.
    Size = RoundHalfEven(std::abs(height) * 72.0 / 96.0);
}

QFont TFont::ToQFont() const
{
    QFont font = MappedFont(Name);
    // Sized in pixels so that the screen's resolution doesn't change the layout. The lower bound
    // is there because Qt refuses a pixel size of zero.
    font.setPixelSize(std::max(1, -Height()));
    font.setBold(Bold);
    font.setItalic(Italic);
    font.setUnderline(Underline);
    font.setStrikeOut(StrikeOut);
    return font;
}

void UseLayoutFontAsDefault()
{
    QGuiApplication::setFont(TFont().ToQFont());
}

EResNotFound::EResNotFound(const QString& name)
    : std::runtime_error(QStringLiteral("Resource %1 not found").arg(name).toStdString())
{
}

namespace {
// Both maps use the resource name as key; cache holds the pictures already made by the renderers.
struct BitmapRegistry {
    QHash<QString, TBitmapRenderer> renderers;
    QHash<QString, QImage> cache;
};

BitmapRegistry& Registry()
{
    // Built on the first call, so a registration made while other static objects are still being
    // initialised finds it ready.
    static BitmapRegistry registry;
    return registry;
}
}  // namespace

void RegisterBitmapResource(const QString& name, TBitmapRenderer renderer)
{
    Registry().renderers.insert(name, std::move(renderer));
    // Drops the picture an earlier renderer made under this name, so the next load runs the new
    // one. Bitmaps already loaded keep their old picture.
    Registry().cache.remove(name);
}

void UnregisterBitmapResource(const QString& name)
{
    Registry().renderers.remove(name);
    Registry().cache.remove(name);
}

bool BitmapResourceExists(const QString& name)
{
    return Registry().renderers.contains(name);
}

QStringList BitmapResourceNames()
{
    QStringList names = Registry().renderers.keys();
    // QHash has no defined order; sorting makes the list the same from run to run.
    names.sort();
    return names;
}

QImage LoadBitmapResource(const QString& name)
{
    BitmapRegistry& registry = Registry();
    const auto cached = registry.cache.constFind(name);
    if (cached != registry.cache.constEnd())
        return *cached;
    const auto renderer = registry.renderers.constFind(name);
    if (renderer == registry.renderers.constEnd())
        throw EResNotFound(name);
    // RGB32 carries no alpha, so see-through parts come from TBitmap's transparent colour. If the
    // renderer throws, nothing is cached and the next load runs it again.
    QImage image = (*renderer)().convertToFormat(QImage::Format_RGB32);
    registry.cache.insert(name, image);
    return image;
}

void TBitmap::LoadFromResourceName(const QString& name)
{
    Assign(LoadBitmapResource(name));
}

void TBitmap::Assign(const QImage& image)
{
    FImage = image;
    // Whatever changes the picture or its transparency must reset this flag, or DrawImage would
    // return the copy made for the old state.
    FDrawImageValid = false;
}

void TBitmap::Clear()
{
    FImage = QImage();
    FDrawImageValid = false;
}

void TBitmap::SetTransparent(bool value)
{
    FTransparent = value;
    FDrawImageValid = false;
}

TColor TBitmap::TransparentColor() const
{
    // Read from the current picture on each call, so it follows a new Assign. An empty picture has
    // no such pixel and gives the stored colour.
    if (FAutoTransparentColor && !FImage.isNull())
        return FromQColor(FImage.pixelColor(0, FImage.height() - 1));
    return FTransparentColor;
}

void TBitmap::SetTransparentColor(TColor color)
{
    FTransparentColor = color;
    // Nothing turns the automatic choice back on, so the set colour also holds for pictures
    // assigned later.
    FAutoTransparentColor = false;
    FDrawImageValid = false;
}

const QImage& TBitmap::DrawImage() const
{
    if (!FTransparent || FImage.isNull())
        return FImage;
    if (!FDrawImageValid) {
        // Goes through QColor because the byte orders differ: TColor red is 0x0000FF, while in a
        // QRgb it is 0xFF0000. Alpha is masked off here and in the comparison below.
        const QRgb key = ToQColor(TransparentColor()).rgb() & 0xFFFFFF;
        // Works on a copy, so Image() and the automatic transparent colour still see the original
        // pixels. ARGB32 has one QRgb per pixel, which the scan line cast relies on.
        FDrawImage = FImage.convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < FDrawImage.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(FDrawImage.scanLine(y));
            for (int x = 0; x < FDrawImage.width(); ++x)
                if ((line[x] & 0xFFFFFF) == key)
                    line[x] = 0;
        }
        FDrawImageValid = true;
    }
    return FDrawImage;
}

// Keeps a reference, so the painter must outlive the canvas.
TCanvas::TCanvas(QPainter& painter) : FPainter(painter) {}

void TCanvas::Draw(int x, int y, const TBitmap& bitmap)
{
    if (!bitmap.Empty())
        FPainter.drawImage(QPoint(x, y), bitmap.DrawImage());
}

void TCanvas::StretchDraw(const QRect& rect, const TBitmap& bitmap)
{
    if (!bitmap.Empty() && rect.width() > 0 && rect.height() > 0)
        FPainter.drawImage(rect, bitmap.DrawImage());
}

void TCanvas::TextOut(int x, int y, const QString& text)
{
    const QFont font = Font.ToQFont();
    const QFontMetrics metrics(font);
    // With a Clear brush, whatever is already behind the text stays visible.
    if (BrushStyle == TBrushStyle::Solid)
        FPainter.fillRect(QRect(x, y, metrics.horizontalAdvance(text), metrics.height()), ToQColor(BrushColor));
    FPainter.setFont(font);
    FPainter.setPen(ToQColor(Font.Color));
    // y is the top of the text, but drawText takes the baseline, hence the added ascent.
    FPainter.drawText(QPoint(x, y + metrics.ascent()), text);
    // Leaves the pen at the right end of the text, level with its top, where a following LineTo
    // starts.
    FPenPos = QPoint(x + metrics.horizontalAdvance(text), y);
}

int TCanvas::TextWidth(const QString& text) const
{
    return TextWidthOf(Font, text);
}

int TCanvas::TextHeight(const QString& text) const
{
    return TextHeightOf(Font, text);
}

void TCanvas::FillRect(const QRect& rect)
{
    if (BrushStyle == TBrushStyle::Solid)
        FPainter.fillRect(rect, ToQColor(BrushColor));
}

void TCanvas::Rectangle(const QRect& rect)
{
    FillRect(rect);
    FPainter.setPen(QPen(ToQColor(PenColor), PenWidth));
    // The inside is already filled by FillRect; without this, drawRect would fill it again with
    // whatever brush the painter still holds.
    FPainter.setBrush(Qt::NoBrush);
    // With a pen one pixel wide, drawRect covers one column and row more than the size it is
    // given. Passing 9 for a width of 10 keeps the outline inside rect.
    FPainter.drawRect(rect.adjusted(0, 0, -1, -1));
}

void TCanvas::MoveTo(int x, int y)
{
    FPenPos = QPoint(x, y);
}

void TCanvas::LineTo(int x, int y)
{
    // Like the GUI library, the end point itself is not drawn.
    FPainter.setPen(QPen(ToQColor(PenColor), PenWidth));
    const QPoint to(x, y);
    // For a line of no length steps would be 0, and the divisions below would divide by it.
    if (to != FPenPos) {
        const QPoint d = to - FPenPos;
        const int steps = std::max(std::abs(d.x()), std::abs(d.y()));
        // Stops one step short along the longer axis: from (0,0) to (10,4) there are 10 steps, and
        // the last point is (9, 3.6), rounded to (9,4). With a single step it is the start point
        // itself.
        const QPoint last(FPenPos.x() + RoundHalfEven(d.x() * (steps - 1.0) / steps),
                          FPenPos.y() + RoundHalfEven(d.y() * (steps - 1.0) / steps));
        FPainter.drawLine(FPenPos, last);
    }
    // Set to the full end point, so a following LineTo begins with the pixel left out here.
    FPenPos = to;
}

int TextWidthOf(const TFont& font, const QString& text)
{
    return QFontMetrics(font.ToQFont()).horizontalAdvance(text);
}

int TextHeightOf(const TFont& font, const QString& text)
{
    // The height is that of one line of the font, so an empty text has the same height as any
    // other.
    Q_UNUSED(text);
    return QFontMetrics(font.ToQFont()).height();
}
