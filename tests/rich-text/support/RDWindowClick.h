#pragma once

// A left click as the window system gives it: the press to the widget under
// the point (a cell editor lying over a cell), the release to the widget
// that took the mouse.

#include <QtCore/QPoint>
#include <QtTest/QTest>
#include <QtWidgets/QWidget>

// A click at point of view's client area.
inline void ClickAsTheWindowSystemDoes(QWidget* view, QPoint point)
{
    QWidget* target = view->childAt(point);
    if (!target)
        target = view;
    const QPoint global = view->mapToGlobal(point);
    QTest::mousePress(target, Qt::LeftButton, {}, target->mapFromGlobal(global));
    QWidget* release = QWidget::mouseGrabber();
    if (!release)
        release = target;
    QTest::mouseRelease(release, Qt::LeftButton, {}, release->mapFromGlobal(global));
}
