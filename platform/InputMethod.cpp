/*
 * Commits the composition, and resets the input method only if committed() still answers false.
 */
#include "InputMethod.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QInputMethod>

void CommitInputMethodComposition(const std::function<bool()>& committed)
{
    QGuiApplication::inputMethod()->commit();
    if (!committed())
        QGuiApplication::inputMethod()->reset();
}
