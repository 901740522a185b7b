#pragma once

// What a word processor makes of a file we wrote: LibreOffice's headless
// conversion to plain text (Debian's libreoffice-writer-nogui, which
// `setup.sh test` installs). The conversion runs in a folder and a user
// profile of its own, so that several tests may convert at once.

#include <QtCore/QByteArray>
#include <QtCore/QString>

// The plain text (UTF-8 decoded, without a byte-order mark, line ends as
// "\n") that the word processor reads from `document`, a file of the given
// suffix ("rtf", "html", "htm", "xhtml"). HTML is read as a text document,
// not as a web page. When the conversion fails, `error` (if given) says why
// and the answer is empty.
QString OfficeText(const QByteArray& document, const QString& suffix, QString* error = nullptr);
