#include "VideoChildSupport.h"

#include <QtCore/QDeadlineTimer>
#include <QtCore/QTimer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>

#include <cstdio>
#include <cstdlib>

bool RunUntil(const std::function<bool()>& done)
{
    const QDeadlineTimer deadline(60000);
    QTimer wake;
    wake.start(10);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

void EndAtAnyMessage(QTimer& boxes)
{
    QObject::connect(&boxes, &QTimer::timeout, [] {
        if (QWidget* box = QApplication::activeModalWidget()) {
            QString text;
            for (const QLabel* label : box->findChildren<QLabel*>())
                text += label->text() + QLatin1Char(' ');
            std::fprintf(stderr, "message: %s\n", qUtf8Printable(text));
            std::_Exit(3);
        }
    });
    boxes.start(100);
}
