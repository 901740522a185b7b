/*
 * Turns a writer's failure into user-readable text, with the path in the platform's separators and
 * a fallback for an empty reason.
 */
#include "UFileFailure.h"

#include "WholeFile.h"

#include <QtCore/QDir>

TSaveFailure SaveFailureOf(const TWriteFailure& failure)
{
    return {failure.File, failure.Text};
}

QString SaveFailureText(const QString& failed, const QString& file, const QString& reason)
{
    return failed + u'\n' + QDir::toNativeSeparators(file) + QStringLiteral("（") +
           (reason.isEmpty() ? QStringLiteral("原因不明") : reason) + QStringLiteral("）");
}
