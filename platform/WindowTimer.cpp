/*
 * Builds an unstarted precise timer that its owner deletes.
 */
#include "WindowTimer.h"

#include <QtCore/QTimer>

QTimer* NewWindowTimer(QObject* owner, int askedMs)
{
    auto* timer = new QTimer(owner);
    // Qt's default coarse type may stray 5% from the interval.
    timer->setTimerType(Qt::PreciseTimer);
    timer->setInterval(WindowTimerInterval(askedMs));
    return timer;
}
