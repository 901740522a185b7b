/*
 * Reads and writes single values of an ini file and keeps no lines between calls: each read or
 * write loads the whole file and searches it with FindKey. A write replaces or inserts one line
 * and then writes the whole text back with CRLF line ends. The integer methods go through the
 * string ones.
 */
#include "IniFile.h"

#include "AnsiText.h"
#include "WholeFile.h"

#include <QtCore/QFile>

namespace {
bool IsSectionLine(const QString& line, QString* name)
{
    const QString t = line.trimmed();
    if (t.size() < 2 || !t.startsWith(u'[') || !t.endsWith(u']'))
        return false;
    if (name)
        *name = t.mid(1, t.size() - 2).trimmed();
    return true;
}
}  // namespace

TIniFile::TIniFile(const QString& fileName) : FFileName(fileName) {}

QStringList TIniFile::ReadLines() const
{
    QFile file(FFileName);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QString text = AnsiToString(file.readAll());
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QStringList lines = text.split(u'\n');
    // Text that ends in a line break splits into one extra empty element; left in, it would add a
    // blank line to the file at each write.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// Where a section name occurs twice, both parts are searched: the first matching key wins, but
// sectionEnd ends up in the last part.
int TIniFile::FindKey(const QStringList& lines, const QString& section, const QString& key, int* sectionEnd)
{
    bool inSection = false;
    int found = -1;
    if (sectionEnd)
        *sectionEnd = -1;
    for (int i = 0; i < lines.size(); ++i) {
        QString name;
        if (IsSectionLine(lines[i], &name)) {
            inSection = name.compare(section, Qt::CaseInsensitive) == 0;
            if (inSection && sectionEnd)
                *sectionEnd = i + 1;
            continue;
        }
        if (!inSection)
            continue;
        // Blank lines do not move the end, so a new key lands above the gap before the next
        // section: for "[A]", "x=1", "", "[B]" the end of A is 2.
        if (sectionEnd && !lines[i].trimmed().isEmpty())
            *sectionEnd = i + 1;
        const int eq = lines[i].indexOf(u'=');
        if (eq > 0 && found < 0 && lines[i].left(eq).trimmed().compare(key, Qt::CaseInsensitive) == 0)
            found = i;
    }
    return found;
}

QString TIniFile::ReadString(const QString& section, const QString& key, const QString& defaultValue) const
{
    const QStringList lines = ReadLines();
    const int i = FindKey(lines, section, key, nullptr);
    if (i < 0)
        return defaultValue;
    return lines[i].mid(lines[i].indexOf(u'=') + 1).trimmed();
}

int TIniFile::ReadInteger(const QString& section, const QString& key, int defaultValue) const
{
    bool ok = false;
    // Base 0 goes by the prefix: "0x1F" gives 31 and "010" gives 8. A missing key reads as an
    // empty string, which fails to convert like malformed or overflowing text and gives the
    // default.
    const int value = ReadString(section, key, QString()).toInt(&ok, 0);
    return ok ? value : defaultValue;
}

bool TIniFile::SectionExists(const QString& section) const
{
    int end = -1;
    FindKey(ReadLines(), section, QString(), &end);
    return end >= 0;
}

bool TIniFile::ValueExists(const QString& section, const QString& key) const
{
    return FindKey(ReadLines(), section, key, nullptr) >= 0;
}

bool TIniFile::WriteString(const QString& section, const QString& key, const QString& value)
{
    QStringList lines = ReadLines();
    int sectionEnd = -1;
    const int i = FindKey(lines, section, key, &sectionEnd);
    const QString entry = key + u'=' + value;
    if (i >= 0) {
        lines[i] = entry;
    } else if (sectionEnd >= 0) {
        lines.insert(sectionEnd, entry);
    } else {
        // A new section is set off by one blank line unless the file is empty or already ends in
        // one.
        if (!lines.isEmpty() && !lines.last().trimmed().isEmpty())
            lines.append(QString());
        lines.append(u'[' + section + u']');
        lines.append(entry);
    }
    return WriteWholeFile(FFileName, StringToAnsi(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")));
}

bool TIniFile::WriteInteger(const QString& section, const QString& key, int value)
{
    return WriteString(section, key, QString::number(value));
}
