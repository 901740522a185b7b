#pragma once

// The application's style with its scroll bars painted on the window's
// thread alone. Qt's raster engine hands a fill taller than some 96 lines of
// a gradient or pattern to its global thread pool in strips, and the
// window's thread waits, asleep, for the pool's threads to be woken and done:
// the style's gradient groove of a tall scroll bar (a grid filling with rows,
// an editor growing) cost 1-5 ms a paint, most of it that wait. Painted in
// bands of fewer lines, each fill stays on the window's thread; the pixels
// are the style's own.

#include <QtWidgets/QProxyStyle>

class TScrollBarStyle : public QProxyStyle {
public:
    // The bands a tall scroll bar is painted in, in device lines: below the
    // height the raster engine splits among its threads.
    static constexpr int BandLines = 64;

    // Wraps base (the style takes it over), or the application's style.
    explicit TScrollBarStyle(QStyle* base = nullptr);

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget = nullptr) const override;
};

// Puts the application's style in a TScrollBarStyle (once; the application
// object owns it).
void UseScrollBarStyle();
