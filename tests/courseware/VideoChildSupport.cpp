/*
 * Lets a test's child program wait with its event loop running: a condition is polled between
 * batches of Qt events, standard input is drained by a socket notifier, and a modal box ends the
 * process. Take() depends on RunUntil() to deliver the notifier's signal, which counts the lines.
 */
#include "VideoChildSupport.h"

#include <QtCore/QDeadlineTimer>
#include <QtCore/QTimer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>

#include <cstdio>
#include <cstdlib>

#include <unistd.h>

bool RunUntil(const std::function<bool()>& done)
{
    const QDeadlineTimer deadline(60000);
    QTimer wake;
    // Wakes the wait below every 10 ms, so done() and the deadline are looked at even when no
    // other event comes.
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

TInputLines::TInputLines() : FNotifier(STDIN_FILENO, QSocketNotifier::Read)
{
    QObject::connect(&FNotifier, &QSocketNotifier::activated, [this] {
        char bytes[256];
        const ssize_t n = ::read(STDIN_FILENO, bytes, sizeof bytes);
        if (n <= 0) {
            FEnded = true;
            FNotifier.setEnabled(false);
            return;
        }
        FPending.append(bytes, n);
        for (qsizetype at = FPending.indexOf('\n'); at >= 0; at = FPending.indexOf('\n')) {
            ++FCome;
            FPending.remove(0, at + 1);
        }
    });
}

bool TInputLines::Take()
{
    // A line counted before the input ended can still be taken: FEnded ends the wait, the counters
    // decide.
    if (!RunUntil([this] { return FCome > FTaken || FEnded; }) || FCome <= FTaken)
        return false;
    ++FTaken;
    return true;
}
