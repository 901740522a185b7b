#include "ScrollBarStyle.h"

#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QTransform>
#include <QtWidgets/QApplication>
#include <QtWidgets/QStyleOption>

#include <algorithm>
#include <cmath>

namespace {

// The whole device pixels a logical one covers, where the painter maps
// logical pixels onto whole device pixels (a whole ratio, a translation by
// whole pixels): 0 where it does not.
int WholeRatio(const QPainter& painter)
{
    const QTransform& t = painter.deviceTransform();
    if (t.type() > QTransform::TxScale || t.m11() != t.m22())
        return 0;
    const double ratio = t.m11();
    const bool whole = ratio >= 1 && ratio == std::floor(ratio) && t.dx() == std::floor(t.dx()) &&
                       t.dy() == std::floor(t.dy());
    return whole ? int(ratio) : 0;
}

}  // namespace

TScrollBarStyle::TScrollBarStyle(QStyle* base) : QProxyStyle(base) {}

void TScrollBarStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                                         const QWidget* widget) const
{
    const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
    const int ratio = control == CC_ScrollBar && bar && painter ? WholeRatio(*painter) : 0;
    const int band = ratio > 0 ? std::max(1, BandLines / ratio) : 0;
    if (ratio == 0 || bar->rect.height() <= band ||
        painter->compositionMode() != QPainter::CompositionMode_SourceOver) {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        return;
    }
    const QRect all = bar->rect;
    QRect needed = all;
    if (painter->hasClipping())
        needed &= painter->clipBoundingRect().toAlignedRect();
    // The bands the painter may touch, top to bottom: (top, lines).
    const auto eachBand = [&](const auto& paint) {
        for (int top = needed.top(); top <= needed.bottom(); top += band)
            paint(top, std::min(band, needed.bottom() + 1 - top));
    };
    QStyleOptionSlider part = *bar;
    // The groove: its fills cover it whole, opaque, before its edges are
    // drawn over them, and it sets a clip of its own; painted in pictures of
    // a band each, which nothing drawn crosses, and put in place whole.
    if (bar->subControls & SC_ScrollBarGroove) {
        part.subControls = SC_ScrollBarGroove;
        eachBand([&](int top, int lines) {
            QImage picture(all.width() * ratio, lines * ratio, QImage::Format_ARGB32_Premultiplied);
            picture.setDevicePixelRatio(ratio);
            picture.fill(Qt::transparent);
            {
                QPainter bandPainter(&picture);
                bandPainter.setRenderHints(painter->renderHints());
                bandPainter.setLayoutDirection(painter->layoutDirection());
                bandPainter.translate(-all.left(), -top);
                QProxyStyle::drawComplexControl(control, &part, &bandPainter, widget);
            }
            painter->drawImage(QPoint(all.left(), top), picture);
        });
    }
    // The slider, clipped to each band in turn (it sets no clip of its own).
    if (bar->subControls & SC_ScrollBarSlider) {
        part.subControls = SC_ScrollBarSlider;
        eachBand([&](int top, int lines) {
            painter->save();
            painter->setClipRect(QRect(all.left(), top, all.width(), lines), Qt::IntersectClip);
            QProxyStyle::drawComplexControl(control, &part, painter, widget);
            painter->restore();
        });
    }
    // The buttons at the ends, short.
    part.subControls = bar->subControls & ~(SC_ScrollBarGroove | SC_ScrollBarSlider);
    if (part.subControls != SC_None)
        QProxyStyle::drawComplexControl(control, &part, painter, widget);
}

void UseScrollBarStyle()
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()) || dynamic_cast<TScrollBarStyle*>(QApplication::style()))
        return;
    QApplication::setStyle(new TScrollBarStyle(QApplication::style()));
}
