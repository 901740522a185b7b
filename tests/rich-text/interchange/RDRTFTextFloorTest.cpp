// The text floor: the text that two other RTF readers find in each fixture
// (unrtf's HTML with its entities decoded, pandoc's plain text) is found in
// ours too, in the same order. Both drop text of their own, so their text is
// a floor, not an oracle: it is compared word by word, spaces and line ends
// aside, and the list markers they write as text are left out (ours are
// marker items, not text).

#include <gtest/gtest.h>

#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>

#include "RDRTFCorpusSupport.h"

using namespace CorpusSupport;

namespace {

// Runs a tool on a file; its standard output as UTF-8 text. It runs in a
// folder of its own: unrtf writes the pictures it meets into its working folder.
QString FloorRun(const QString& tool, const QStringList& arguments, QString& error)
{
    QTemporaryDir folder;
    QProcess process;
    process.setProgram(tool);
    process.setArguments(arguments);
    process.setWorkingDirectory(folder.path());
    process.start();
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        error = tool + QStringLiteral(" failed: ") + QString::fromUtf8(process.readAllStandardError());
        return QString();
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The HTML entities unrtf writes, decoded; numeric ones may be the halves of
// a surrogate pair, which join.
QString FloorDecodeEntities(const QString& html)
{
    static const QHash<QString, QString> named = {
        {QStringLiteral("amp"), QStringLiteral("&")},     {QStringLiteral("lt"), QStringLiteral("<")},
        {QStringLiteral("gt"), QStringLiteral(">")},      {QStringLiteral("quot"), QStringLiteral("\"")},
        {QStringLiteral("nbsp"), QStringLiteral(" ")},    {QStringLiteral("bull"), QStringLiteral("\u2022")},
        {QStringLiteral("lsquo"), QStringLiteral("\u2018")}, {QStringLiteral("rsquo"), QStringLiteral("\u2019")},
        {QStringLiteral("ldquo"), QStringLiteral("\u201C")}, {QStringLiteral("rdquo"), QStringLiteral("\u201D")},
        {QStringLiteral("ndash"), QStringLiteral("\u2013")}, {QStringLiteral("mdash"), QStringLiteral("\u2014")},
        {QStringLiteral("euro"), QStringLiteral("\u20AC")},  {QStringLiteral("hellip"), QStringLiteral("\u2026")},
        {QStringLiteral("copy"), QStringLiteral("\u00A9")},  {QStringLiteral("reg"), QStringLiteral("\u00AE")},
        {QStringLiteral("trade"), QStringLiteral("\u2122")}, {QStringLiteral("middot"), QStringLiteral("\u00B7")},
    };
    static const QRegularExpression entity(QStringLiteral("&(#x?[0-9a-fA-F]+|[a-zA-Z]+);"));
    QString out;
    qsizetype at = 0;
    for (auto it = entity.globalMatch(html); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += html.mid(at, m.capturedStart() - at);
        at = m.capturedEnd();
        const QString name = m.captured(1);
        if (name.startsWith(u'#')) {
            bool ok = false;
            const uint code = name.startsWith(QStringLiteral("#x")) ? name.mid(2).toUInt(&ok, 16) : name.mid(1).toUInt(&ok);
            if (ok && code < 0x10000)
                out += QChar(char16_t(code));
            else if (ok)
                out += QString::fromUcs4(reinterpret_cast<const char32_t*>(&code), 1);
        } else if (named.contains(name)) {
            out += named.value(name);
        } else {
            // A letter unrtf names for a symbol font's character.
            out += u' ';
        }
    }
    out += html.mid(at);
    return out;
}

// unrtf's text lines: the body with its line-break tags as line ends, the
// other tags dropped, the entities decoded (a name not known here, such as an
// accented letter, counts as a space: the floor then asks less).
QStringList FloorUnrtfLines(const QString& html)
{
    QString body = html;
    body.remove(QRegularExpression(QStringLiteral("^.*<body[^>]*>"), QRegularExpression::DotMatchesEverythingOption));
    body.remove(QRegularExpression(QStringLiteral("<!--.*?-->"), QRegularExpression::DotMatchesEverythingOption));
    // unrtf writes the word "hyperlink" in place of a link's text.
    body.remove(QRegularExpression(QStringLiteral("<a [^>]*>hyperlink</a>")));
    body.replace(QRegularExpression(QStringLiteral("<br[^>]*>"), QRegularExpression::CaseInsensitiveOption),
                 QStringLiteral("\n"));
    body.remove(QRegularExpression(QStringLiteral("<[^>]*>")));
    QString decoded = FloorDecodeEntities(body);
    // unrtf writes the characters of a symbol font as Greek letters.
    decoded.remove(QRegularExpression(QStringLiteral("[\u0370-\u03FF]")));
    return decoded.split(u'\n');
}

// pandoc's plain text lines. Grid tables are read cell by cell, row by row,
// as the cells stand in the file; the note texts pandoc gathers at the end
// ("[1] ...") and its note marks are left out (ours stay in their notes), and
// so is the "[image]" it writes for a picture (ours is a picture item).
QStringList FloorPandocLines(const QString& plain)
{
    static const QRegularExpression dropped(QStringLiteral("\\[\\d+\\]|\\[image\\]"));
    QStringList lines;
    QList<QStringList> row;  // the lines of each cell of the grid row being read
    for (const QString& raw : plain.split(u'\n')) {
        const QString line = raw.trimmed();
        if (line.startsWith(QStringLiteral("+-")) || line.startsWith(QStringLiteral("+="))) {
            for (const QStringList& cell : row)
                lines += cell;
            row.clear();
            continue;
        }
        if (line.startsWith(u'|') && line.endsWith(u'|')) {
            const QStringList cells = line.mid(1, line.size() - 2).split(u'|');
            if (row.size() < cells.size())
                row.resize(cells.size());
            for (qsizetype i = 0; i < cells.size(); ++i)
                row[i] << cells[i];
            continue;
        }
        if (QRegularExpression(QStringLiteral("^\\[\\d+\\] ")).match(line).hasMatch())
            continue;
        lines << QString(line).remove(dropped);
    }
    for (const QStringList& cell : row)
        lines += cell;
    return lines;
}

// Words to look for: the words of each line, without the list marker a line
// starts with and without table rules.
QStringList FloorWords(const QStringList& lines)
{
    static const QRegularExpression marker(
        QStringLiteral("^([\u2022\u00B7\u2013\u25E6\u25AA-]|\\(?[0-9]+[.)]%?|\\(?[a-zA-Z][.)]|\\(?[ivxlcdmIVXLCDM]+[.)])$"));
    static const QRegularExpression rule(QStringLiteral("^[-+=|:]+$"));
    QStringList words;
    for (const QString& line : lines) {
        QStringList parts = QString(line).replace(QChar(0xA0), u' ').split(QRegularExpression(QStringLiteral("\\s+")),
                                                                         Qt::SkipEmptyParts);
        if (!parts.isEmpty() && marker.match(parts.first()).hasMatch())
            parts.removeFirst();
        for (QString& w : parts) {
            // A character the tool could not read (such as half of a
            // surrogate pair) asks for nothing.
            w.remove(QChar(QChar::ReplacementCharacter));
            if (!w.isEmpty() && !rule.match(w).hasMatch())
                words << w;
        }
    }
    return words;
}

// Text without white space, the form both sides are compared in.
QString FloorSqueeze(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text)
        if (!c.isSpace())
            out += c;
    return out;
}

// Empty when every word is found in ours after the one before it; else the
// first word missing and what follows the last match.
std::string FloorMissing(const QStringList& words, const QString& ours)
{
    const QString squeezed = FloorSqueeze(ours);
    qsizetype at = 0;
    for (const QString& word : words) {
        const qsizetype found = squeezed.indexOf(word, at);
        if (found < 0)
            return "\"" + word.toStdString() + "\" not found after: \"" + squeezed.mid(at, 80).toStdString() + "\"";
        at = found + word.size();
    }
    return {};
}

// Our text of a file: what the import puts into an editor's document (table
// cells included), hidden text included (the other readers show it).
QString FloorOurText(const QByteArray& rtf) { return CorpusImport(rtf, rdrsAddIfNeeded, false).Text; }

// Files a tool cannot read as text, and why.
struct TFloorUnread {
    const char* File;
    const char* Program;
};
const TFloorUnread FloorUnreadFiles[] = {
    // pandoc reads the bytes of "\ansicpg936" text as Windows-1252.
    {"hand-gbk-chinese.rtf", "pandoc"},
    // pandoc reads the bytes of a "\fcharset134" font as Windows-1252 too.
    {"hand-western.rtf", "pandoc"},
    {"chinese-default.rtf", "pandoc"},
    // unrtf shows a footnote's text where its mark is; ours keeps it in the
    // note's own document.
    {"hand-fields-notes.rtf", "unrtf"},
    // Both show the data of destinations that hold no text (written without
    // "\*"), which another word processor and ours skip.
    {"textless-destinations-without-star.rtf", "unrtf"},
    {"textless-destinations-without-star.rtf", "pandoc"},
    // unrtf shows nothing of a Mac Japanese font's text, pandoc reads its
    // Shift-JIS bytes as Mac Roman.
    {"mac-charset78.rtf", "unrtf"},
    {"mac-charset78.rtf", "pandoc"},
    // pandoc shows the text of a table inside a cell before the rows read
    // ahead of it (a word processor keeps the file's order, as ours does).
    {"many-tables-roundtrip.rtf", "pandoc"},
    // pandoc drops the letter after some "\uN" whatever "\ucN" says, and
    // reads the bytes of a font's "\cpg65001" as Windows-1252.
    {"beyond-gbk.rtf", "pandoc"},
    {"hand-font-cpg65001.rtf", "pandoc"},
};

bool FloorUnread(const QString& file, const char* program)
{
    for (const TFloorUnread& u : FloorUnreadFiles)
        if (file == QLatin1String(u.File) && qstrcmp(program, u.Program) == 0)
            return true;
    return false;
}

struct TFloorTool {
    const char* Program;
    QStringList Arguments;
    QStringList (*Lines)(const QString&);
};

}  // namespace

TEST(RTFTextFloor, OtherReadersFindNoTextWeMiss)
{
    const TFloorTool tools[] = {
        {"unrtf", {QStringLiteral("--html")}, FloorUnrtfLines},
        {"pandoc", {QStringLiteral("-f"), QStringLiteral("rtf"), QStringLiteral("-t"), QStringLiteral("plain"),
                    QStringLiteral("--wrap=none")},
         FloorPandocLines},
    };
    for (const TFloorTool& tool : tools) {
        const QString program = QStandardPaths::findExecutable(QLatin1String(tool.Program));
        if (program.isEmpty())
            GTEST_SKIP() << tool.Program << " is not installed (setup.sh installs it with the test packages)";
    }
    const QStringList files = CorpusFiles(CorpusFixtureDir());
    ASSERT_FALSE(files.isEmpty());
    for (const QString& name : files) {
        const QString path = CorpusFixtureDir() + u'/' + name;
        const QString ours = FloorOurText(CorpusReadFile(path));
        for (const TFloorTool& tool : tools) {
            SCOPED_TRACE(name.toStdString() + " by " + tool.Program);
            if (FloorUnread(name, tool.Program))
                continue;
            QString error;
            const QString output =
                FloorRun(QStandardPaths::findExecutable(QLatin1String(tool.Program)), tool.Arguments + QStringList{path}, error);
            ASSERT_TRUE(error.isEmpty()) << error.toStdString();
            const QStringList words = FloorWords(tool.Lines(output));
            // The tool read text at all: four words, or all of ours in a
            // smaller file (less the document's own paragraph before the import).
            const qsizetype ourWords = FloorWords(ours.split(u'\n')).size() - 1;
            EXPECT_GE(words.size(), std::min<qsizetype>(4, ourWords));
            EXPECT_EQ(FloorMissing(words, ours), "");
        }
    }
}

// The floor itself finds what is missing or out of order.
TEST(RTFTextFloor, ComparisonFindsMissingAndMisorderedWords)
{
    struct Case {
        QStringList Lines;
        QString Ours;
        bool Found;
    };
    const Case cases[] = {
        {{QStringLiteral("Spring is warm. 春天很暖和。")}, QStringLiteral("Spring is\nwarm. 春天很暖和。"), true},
        {{QStringLiteral("\u2022 season 季节"), QStringLiteral("1. Read it.")}, QStringLiteral("season季节\nRead it."), true},
        {{QStringLiteral("+-----+"), QStringLiteral("| A1 |")}, QStringLiteral("A1"), true},
        {{QStringLiteral("winter 冬天")}, QStringLiteral("winter"), false},
        {{QStringLiteral("two"), QStringLiteral("one")}, QStringLiteral("one two"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Lines.join(u'/').toStdString());
        EXPECT_EQ(FloorMissing(FloorWords(c.Lines), c.Ours).empty(), c.Found);
    }
    // Grid tables cell by cell; unrtf's entities and surrogate halves.
    EXPECT_EQ(FloorPandocLines(QStringLiteral("+---+---+\n| a | c |\n| b |   |\n+---+---+\n")),
              (QStringList{QStringLiteral(" a "), QStringLiteral(" b "), QStringLiteral(" c "), QStringLiteral("   "),
                           QString()}));
    EXPECT_EQ(FloorDecodeEntities(QStringLiteral("caf&eacute;&#55357;&#56832;&amp;&#26149;")),
              QStringLiteral("caf \U0001F600&\u6625"));
}
