/*
 * Writes the document into a folder obtained from the process object, runs soffice on it and reads
 * back the text file that results. Failures leave through one helper, which sets the error text
 * and returns a null string; on success the caller's error string is left untouched. The call
 * blocks without a time limit until soffice ends.
 */
#include "OfficeText.h"

#include "ToolProcess.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QUrl>

QString OfficeText(const QByteArray& document, const QString& suffix, QString* error)
{
    auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return QString();
    };
    TToolProcess process;
    const QDir folder(process.Folder());
    const QString input = folder.filePath(QStringLiteral("in.") + suffix);
    QFile in(input);
    if (!in.open(QIODevice::WriteOnly) || in.write(document) != document.size())
        return fail(QStringLiteral("cannot write ") + input);
    // Flushes what is still buffered; soffice opens the file by its name and could otherwise find
    // it incomplete.
    in.close();

    QStringList arguments{QStringLiteral("--headless"), QStringLiteral("--norestore"),
                          QStringLiteral("-env:UserInstallation=") +
                              QUrl::fromLocalFile(folder.filePath(QStringLiteral("profile"))).toString()};
    // Lower case, so that a suffix such as "HTML" gets the filter as well. For other suffixes
    // soffice picks the filter itself.
    const QString lower = suffix.toLower();
    if (lower == QLatin1String("html") || lower == QLatin1String("htm") || lower == QLatin1String("xhtml"))
        arguments << QStringLiteral("--infilter=HTML (StarWriter)");
    arguments << QStringLiteral("--convert-to") << QStringLiteral("txt:Text (encoded):UTF8") << QStringLiteral("--outdir")
              << folder.filePath(QStringLiteral("out")) << input;
    // Puts the error output into the same stream, so that the message below can quote all of it.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("soffice"), arguments);
    if (!process.waitForStarted(-1))
        return fail(QStringLiteral("soffice is not installed (setup.sh test installs libreoffice-writer-nogui)"));
    process.waitForFinished(-1);
    const QByteArray said = process.readAll();
    // The converter keeps the base name: in.rtf becomes out/in.txt.
    QFile out(folder.filePath(QStringLiteral("out/in.txt")));
    if (process.exitStatus() != QProcess::NormalExit || !out.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("soffice converted nothing: ") + QString::fromUtf8(said));
    QString text = QString::fromUtf8(out.readAll());
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return text;
}
