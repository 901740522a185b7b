#include "SubtitleText.h"

#include "AnsiText.h"
#include "UCommonFun.h"
#include "WholeFile.h"

#include <QtCore/QFileInfo>

QStringList SplitTextLines(const QString& text)
{
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c != u'\r' && c != u'\n')
            continue;
        lines.append(text.mid(start, i - start));
        if (c == u'\r' && i + 1 < n && text.at(i + 1) == u'\n')
            ++i;
        start = i + 1;
    }
    if (start < n)
        lines.append(text.mid(start));
    return lines;
}

TTextFileOrigin SubtitleFileOrigin(const QString& path)
{
    const QString ext = QFileInfo(path).suffix();
    return ext.compare(QLatin1String("plrc"), Qt::CaseInsensitive) == 0
                   || ext.compare(QLatin1String("psrt"), Qt::CaseInsensitive) == 0
               ? TTextFileOrigin::Own
               : TTextFileOrigin::Elsewhere;
}

bool ReadSubtitleLines(const QString& path, QStringList& lines)
{
    lines.clear();
    QString text;
    if (!ReadTextFile(path, text, SubtitleFileOrigin(path)))
        return false;
    lines = SplitTextLines(text);
    return true;
}

bool WriteAnsiLines(const QString& path, const QStringList& lines)
{
    try {
        return WriteWholeFile(path, AnsiTextFileBytes(lines));
    } catch (...) {
        return false;
    }
}

QString ChangeFileExt(const QString& path, const QString& ext)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    const qsizetype point = path.lastIndexOf(u'.');
    if (point > slash)
        return path.left(point) + ext;
    return path + ext;
}

int FindSubtitleFile(const QString& mediaPath, const QStringList& extensions, QString& path)
{
    for (qsizetype i = 0; i < extensions.size(); ++i) {
        const QString candidate = ChangeFileExt(mediaPath, extensions.at(i));
        if (QFileInfo(candidate).isFile()) {
            path = candidate;
            return static_cast<int>(i);
        }
    }
    return -1;
}
