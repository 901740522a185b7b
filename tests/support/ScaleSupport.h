#pragma once

// Screens scaled for a high-density display: this test program started again
// at a scale factor (QT_SCALE_FACTOR, as a display set to 125 %, 150 % or
// 200 % has it), what a window shows compared with a full repaint of it, and
// waiting for the paints of a widget.

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtGui/QImage>
#include <QtGui/QRegion>

#include <gtest/gtest.h>

#include <string>
#include <vector>

class QWidget;

// 1.25, 1.5 and 2.
const std::vector<double>& HighDensityScales();
// "Scale125", "Scale150", "Scale200": names for test parameters.
std::string ScaleName(double factor);
// For INSTANTIATE_TEST_SUITE_P over HighDensityScales().
struct TScaleParamName {
    std::string operator()(const ::testing::TestParamInfo<double>& info) const { return ScaleName(info.param); }
};

// The scale factor this process was started with: QT_SCALE_FACTOR, 1 without.
double ProcessScaleFactor();

// Runs this test program again with the tests of gtestFilter at the scale
// factor (offscreen); success when it ended well having passed at least one
// test. The time limit is a safety net for a child that hangs, not a measure.
::testing::AssertionResult PassesAtScale(double factor, const QString& gtestFilter, int limitMs = 100000);

// The device pixels of the widget's window that the widget covers, as the
// screen holds them now (nothing painted anew).
QImage ShownPixels(QWidget* widget);
// The same after the widget and every widget inside it were painted anew.
QImage RepaintedPixels(QWidget* widget);
// Empty when both are the same; otherwise how many device pixels differ
// and where the first ones are.
QString PixelDifferences(const QImage& shown, const QImage& repainted);
// Success when the widget shows what it shows once it and every widget
// inside it are painted anew; otherwise the differences.
::testing::AssertionResult ShowsWhatARepaintShows(QWidget* widget);

// Collects the areas a widget paints (its own coordinates); the widget may
// go first.
class TPaintSpy : public QObject {
public:
    explicit TPaintSpy(QWidget* widget);
    ~TPaintSpy() override;
    void Clear() { FPainted = QRegion(); }
    const QRegion& Painted() const { return FPainted; }
    // Runs the events until every pixel of area was painted since the last
    // Clear (false when that takes longer than timeoutMs, a safety net).
    bool WaitForPaintOf(const QRegion& area, int timeoutMs = 30000);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> FWidget;
    QRegion FPainted;
};
