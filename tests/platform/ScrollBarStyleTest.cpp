// The scroll bars painted in bands look exactly as the style paints them
// whole: tall and short, vertical and horizontal, at every slider place and
// state, at the device pixel ratios of high-density displays, in a dark
// palette and under a clip of part of the bar.

#include "ScrollBarStyle.h"

#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QPalette>
#include <QtWidgets/QApplication>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QStyleFactory>
#include <QtWidgets/QStyleOptionSlider>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

class TBar : public QScrollBar {
public:
    using QScrollBar::QScrollBar;
    QStyleOptionSlider Option() const
    {
        QStyleOptionSlider option;
        initStyleOption(&option);
        option.subControls = QStyle::SC_All;
        return option;
    }
};

struct TPaintCase {
    Qt::Orientation Axis;
    int Length;
    int Value;  // of 0..1000
    QStyle::SubControl Pressed;
    double Ratio;
    QRect Clip;  // none when empty
};

QImage Paint(const QStyle& style, const QStyleOptionSlider& option, const TPaintCase& c, const QPalette& palette)
{
    QImage image(int(std::ceil(option.rect.width() * c.Ratio)), int(std::ceil(option.rect.height() * c.Ratio)),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(c.Ratio);
    image.fill(Qt::magenta);
    QStyleOptionSlider opt = option;
    opt.palette = palette;
    QPainter painter(&image);
    if (!c.Clip.isEmpty())
        painter.setClipRect(c.Clip);
    style.drawComplexControl(QStyle::CC_ScrollBar, &opt, &painter, nullptr);
    return image;
}

TEST(ScrollBarStyle, BandsPaintTheStylesOwnPixels)
{
    const TPaintCase cases[] = {
        {Qt::Vertical, 40, 0, QStyle::SC_None, 1.0, {}},
        {Qt::Vertical, 64, 500, QStyle::SC_None, 1.0, {}},
        {Qt::Vertical, 65, 1000, QStyle::SC_None, 1.0, {}},
        {Qt::Vertical, 300, 0, QStyle::SC_None, 1.0, {}},
        {Qt::Vertical, 300, 500, QStyle::SC_ScrollBarSlider, 1.0, {}},
        {Qt::Vertical, 300, 1000, QStyle::SC_ScrollBarAddLine, 1.0, {}},
        {Qt::Vertical, 1000, 333, QStyle::SC_ScrollBarSubPage, 1.0, {}},
        {Qt::Vertical, 300, 500, QStyle::SC_None, 1.25, {}},
        {Qt::Vertical, 300, 500, QStyle::SC_ScrollBarSlider, 1.5, {}},
        {Qt::Vertical, 777, 250, QStyle::SC_None, 1.75, {}},
        {Qt::Vertical, 400, 750, QStyle::SC_None, 2.0, {}},
        {Qt::Vertical, 300, 500, QStyle::SC_None, 1.0, {0, 100, 17, 50}},
        {Qt::Vertical, 300, 500, QStyle::SC_None, 1.5, {3, 61, 9, 140}},
        {Qt::Horizontal, 600, 500, QStyle::SC_None, 1.0, {}},
        {Qt::Horizontal, 600, 900, QStyle::SC_ScrollBarSlider, 1.5, {}},
    };
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(0x30, 0x30, 0x30));
    dark.setColor(QPalette::Button, QColor(0x40, 0x40, 0x40));
    dark.setColor(QPalette::Base, QColor(0x20, 0x20, 0x20));
    dark.setColor(QPalette::WindowText, Qt::white);
    dark.setColor(QPalette::Highlight, QColor(0x20, 0x80, 0xE0));
    const std::unique_ptr<QStyle> plain(QStyleFactory::create(QStringLiteral("Fusion")));
    ASSERT_TRUE(plain);
    const TScrollBarStyle banded(QStyleFactory::create(QStringLiteral("Fusion")));
    for (const TPaintCase& c : cases) {
        TBar bar(c.Axis);
        bar.setRange(0, 1000);
        bar.setPageStep(100);
        bar.setValue(c.Value);
        bar.resize(c.Axis == Qt::Vertical ? QSize(17, c.Length) : QSize(c.Length, 17));
        QStyleOptionSlider option = bar.Option();
        if (c.Pressed != QStyle::SC_None) {
            option.activeSubControls = c.Pressed;
            option.state |= QStyle::State_Sunken;
        }
        for (const QPalette& palette : {QApplication::palette(), dark}) {
            SCOPED_TRACE(testing::Message() << "length " << c.Length << ", value " << c.Value << ", ratio " << c.Ratio
                                            << ", clip " << c.Clip.height() << ", window " << qPrintable(palette.window().color().name()));
            QImage whole = Paint(*plain, option, c, palette);
            QImage bands = Paint(banded, option, c, palette);
            if (!c.Clip.isEmpty()) {
                // What lies under the clip (the style's own paint draws an
                // edge of its groove past a clip it is given).
                const QRect under = QRectF(QPointF(c.Clip.topLeft()) * c.Ratio, QSizeF(c.Clip.size()) * c.Ratio).toRect();
                whole = whole.copy(under);
                bands = bands.copy(under);
            }
            EXPECT_TRUE(whole == bands);
            // Something was painted at all.
            EXPECT_NE(whole.pixel(whole.width() / 2, whole.height() / 2) & 0xFFFFFF, 0xFF00FFu);
        }
    }
}

TEST(ScrollBarStyle, TheApplicationsStyleWrapsTheOneItHad)
{
    // The tests' application has it from its start, as the programs do.
    UseScrollBarStyle();
    auto* style = dynamic_cast<TScrollBarStyle*>(QApplication::style());
    ASSERT_NE(style, nullptr);
    QStyle* base = style->baseStyle();
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(dynamic_cast<TScrollBarStyle*>(base), nullptr);
    // Twice is once.
    UseScrollBarStyle();
    EXPECT_EQ(QApplication::style(), style);
    EXPECT_EQ(style->baseStyle(), base);
    // A scroll bar of the application, painted as a widget paints, shows the
    // pixels of the style it wraps.
    TBar bar(Qt::Vertical);
    bar.setRange(0, 1000);
    bar.setValue(400);
    bar.resize(17, 500);
    const QImage shown = bar.grab().toImage();
    bar.setStyle(base);
    EXPECT_TRUE(shown == bar.grab().toImage());
}

}  // namespace
