// Drawing in whole logical pixels at the device pixel ratios of high-density
// displays: fills and lines cover exactly the device pixels of their logical
// pixels, an inverting frame drawn twice is gone, and a picture drawn part by
// part gives the pixels of the whole picture.

#include "PixelDrawing.h"

#include <QtGui/QImage>
#include <QtGui/QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

const std::vector<double> PixelRatios{1.0, 1.25, 1.5, 1.75, 2.0};

// A device picture of a logical size at a ratio, all black.
QImage PixelTarget(QSize logical, double ratio)
{
    QImage image(static_cast<int>(std::ceil(logical.width() * ratio)),
                 static_cast<int>(std::ceil(logical.height() * ratio)), QImage::Format_RGB32);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::black);
    return image;
}

// The device pixels of a logical rectangle: each edge rounded to the nearest
// device pixel, as a repaint's region is mapped.
QRect DeviceRect(const QRect& logical, double ratio)
{
    const auto edge = [ratio](int v) { return static_cast<int>(std::lround(v * ratio)); };
    return QRect(QPoint(edge(logical.left()), edge(logical.top())),
                 QPoint(edge(logical.left() + logical.width()) - 1, edge(logical.top() + logical.height()) - 1));
}

int WhitePixels(const QImage& image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += (image.pixel(x, y) & 0xFFFFFF) == 0xFFFFFF;
    return count;
}

}  // namespace

TEST(PixelDrawing, FillsAndLinesCoverTheDevicePixelsOfTheirLogicalPixels)
{
    const QRect rects[] = {{3, 5, 1, 20}, {7, 2, 9, 1}, {1, 1, 5, 3}, {11, 9, 2, 7}};
    for (const double ratio : PixelRatios)
        for (const QRect& rect : rects) {
            SCOPED_TRACE(::testing::Message() << "ratio " << ratio << ", rect " << rect.x() << ", " << rect.y() << " "
                                              << rect.width() << " x " << rect.height());
            QImage filled = PixelTarget(QSize(30, 30), ratio);
            QImage lined = filled.copy();
            {
                QPainter painter(&filled);
                painter.setRenderHint(QPainter::Antialiasing);  // taken off for the fill
                FillPixels(painter, rect, Qt::white);
            }
            {
                QPainter painter(&lined);
                DrawPixelLine(painter, rect, Qt::white);
            }
            const QRect device = DeviceRect(rect, ratio);
            EXPECT_EQ(WhitePixels(filled), device.width() * device.height());
            EXPECT_EQ(filled.pixel(device.topLeft()) & 0xFFFFFF, 0xFFFFFFu);
            EXPECT_EQ(filled.pixel(device.bottomRight()) & 0xFFFFFF, 0xFFFFFFu);
            EXPECT_EQ(lined, filled);
        }
}

// A dotted line: one pixel of three from its start, along its longer side.
TEST(PixelDrawing, DashesRunFromTheLineStartAlongItsLongerSide)
{
    QImage image = PixelTarget(QSize(20, 4), 1.0);
    {
        QPainter painter(&image);
        DrawPixelLine(painter, QRect(2, 1, 10, 2), Qt::white, DottedPixels);
    }
    for (int x = 0; x < 20; ++x) {
        const bool dot = x >= 2 && x < 12 && (x - 2) % 3 == 0;
        EXPECT_EQ((image.pixel(x, 1) & 0xFFFFFF) == 0xFFFFFF, dot) << x;
        EXPECT_EQ((image.pixel(x, 2) & 0xFFFFFF) == 0xFFFFFF, dot) << x;
    }
}

// An inverting frame covers each pixel once: drawn twice it is gone, also
// dotted and at every ratio; drawn once it lies on the rectangle's edges.
TEST(PixelDrawing, AnInvertingFrameDrawnTwiceIsGone)
{
    const QRect frames[] = {{2, 3, 12, 8}, {5, 5, 1, 6}, {4, 9, 7, 1}, {1, 1, 2, 2}};
    for (const double ratio : PixelRatios)
        for (const QRect& frame : frames)
            for (const TPixelDash dash : {SolidPixels, DottedPixels}) {
                SCOPED_TRACE(::testing::Message() << "ratio " << ratio << ", frame " << frame.width() << " x "
                                                  << frame.height() << ", dash " << dash.On << "/" << dash.Period);
                QImage image = PixelTarget(QSize(20, 20), ratio);
                const QImage plain = image.copy();
                QPainter painter(&image);
                painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
                DrawPixelFrame(painter, frame, Qt::white, dash);
                const QImage once = image.copy();
                DrawPixelFrame(painter, frame, Qt::white, dash);
                painter.end();
                EXPECT_EQ(image, plain);
                // Nothing inside the frame or outside its rectangle.
                const QRect device = DeviceRect(frame, ratio);
                const QRect inside = frame.width() > 2 && frame.height() > 2
                                         ? DeviceRect(frame.adjusted(1, 1, -1, -1), ratio)
                                         : QRect();
                int drawn = 0;
                for (int y = 0; y < once.height(); ++y)
                    for (int x = 0; x < once.width(); ++x)
                        if ((once.pixel(x, y) & 0xFFFFFF) != 0) {
                            ++drawn;
                            EXPECT_TRUE(device.contains(x, y) && !inside.contains(x, y)) << x << ", " << y;
                        }
                EXPECT_GT(drawn, 0);
                if (dash.On >= dash.Period) {
                    EXPECT_EQ(drawn, device.width() * device.height() -
                                         (inside.isValid() ? inside.width() * inside.height() : 0));
                }
            }
}

// A picture of columns of their own colours, drawn whole and drawn a column
// at a time (each part alone, as a repaint of one column draws it), gives
// the same device pixels at every ratio and origin.
TEST(PixelDrawing, APictureDrawnPartByPartGivesThePixelsOfTheWhole)
{
    QImage picture(23, 9, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, qRgb(x * 11, 255 - y * 20, (x * 7 + y * 3) % 256));
    for (const double ratio : PixelRatios)
        for (const QPoint origin : {QPoint(0, 0), QPoint(1, 3), QPoint(3, 1), QPoint(7, 5)}) {
            SCOPED_TRACE(::testing::Message() << "ratio " << ratio << ", origin " << origin.x() << ", " << origin.y());
            QImage whole = PixelTarget(QSize(40, 20), ratio);
            QImage parts = whole.copy();
            {
                QPainter painter(&whole);
                painter.translate(origin);
                DrawImagePixels(painter, QPoint(0, 0), picture, picture.rect());
            }
            {
                QPainter painter(&parts);
                painter.translate(origin);
                for (int x = picture.width() - 1; x >= 0; --x)
                    for (int y = 0; y < picture.height(); y += 4)
                        DrawImagePixels(painter, QPoint(x, y), picture, QRect(x, y, 1, 4));
            }
            EXPECT_EQ(parts, whole);
            // A logical pixel's device pixels show it.
            for (const QPoint p : {QPoint(0, 0), QPoint(11, 4), QPoint(22, 8)}) {
                const QRect device = DeviceRect(QRect(origin + p, QSize(1, 1)), ratio);
                EXPECT_EQ(whole.pixel(device.topLeft()), picture.pixel(p));
                EXPECT_EQ(whole.pixel(device.bottomRight()), picture.pixel(p));
            }
        }
}
