// The text editor's fuzz entries: files loaded into the line store, and the
// spell checker's word lists.

#include "FuzzSupport.h"

#include "AnsiText.h"
#include "TextEditLines.h"
#include "TextEditUtils.h"
#include "TextSpellCheck.h"

#include <QtCore/QBuffer>

#include <algorithm>
#include <utility>

namespace PiboFuzz {

// ---------------------------------------------------------------- text editor

namespace {

// A property of the store that does not hold for the input. It is no
// exception of the library's (Guarded lets it pass): a fuzz target stops on
// it as on a crash, and the regression table's test fails.
struct TTextFileFinding {
    const char* What;
};

// Adds to saved what lines saves, as it stands and with a line break after
// its last line (each as soon as it is saved).
void SaveBothWays(TTextEditStringList& lines, QList<QByteArray>& saved)
{
    saved.append(lines.SaveToBytes());
    lines.SetTrailingLineBreak(true);
    saved.append(lines.SaveToBytes());
}

// Each of saved, loaded again, is expected; else the finding named.
void ReadsBackAs(const QList<QByteArray>& saved, const QStringList& expected, const char* finding)
{
    for (const QByteArray& bytes : saved) {
        TTextEditStringList again;
        again.LoadFromBytes(bytes);
        if (again.ToStringList() != expected)
            throw TTextFileFinding{finding};
    }
}

}  // namespace

// A file loaded into the editor's line store, then saved, as it is and with a
// line break after its last line: what is saved reads back as the same lines.
void RunTextFile(const std::uint8_t* data, std::size_t size)
{
    const TModeInput in = SplitMode(data, size, 2);
    QStringList loaded;
    QList<QByteArray> saved;
    Guarded([&] {
        TTextEditStringList lines;
        if (in.Mode == 0) {
            lines.LoadFromBytes(in.Body);
        } else {
            QByteArray bytes = in.Body;
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::ReadOnly);
            lines.LoadFromStream(buffer);
        }
        lines.Text();
        loaded = lines.ToStringList();
        // Each line's cached width is the width of the characters it gives
        // back (a character lost on the way in or out shows here).
        for (int i = 0; i < lines.Count(); ++i)
            if (lines.ExpandedLineLength(i) != CellLength(lines.ExpandedLine(i)))
                throw TTextFileFinding{"a line's cached width is not its text's"};
        SaveBothWays(lines, saved);
    });
    ReadsBackAs(saved, loaded, "the saved file reads back as other lines");
}

QList<QByteArray> TextFileSeeds()
{
    const QString text = QStringLiteral("Spring is warm.\r\n春天很暖和。\r\n\tTabbed € line\r\nlast");
    QList<QByteArray> seeds;
    Guarded([&] {
        TTextEditStringList lines;
        lines.SetText(text);
        seeds.append(WithMode(0, lines.SaveToBytes()));
    });
    seeds.append(WithMode(0, QByteArray("\xEF\xBB\xBF") + text.toUtf8()));
    seeds.append(WithMode(1, QByteArray("\xFF\xFE") +
                                 QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2)));
    seeds.append(WithMode(1, QByteArray("5\x80\r\n")));
    return seeds;
}

// A file loaded into the line store, its first line replaced by a line typed
// in (or the line added to a file of none), then saved, as it is and with a
// line break after its last line: what is saved reads back as the edited
// lines. The input's first byte is the size of the typed line's UTF-8 bytes,
// which follow it; the rest is the file.
void RunTextFileEdit(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return;
    const std::size_t typedSize = std::min<std::size_t>(data[0], size - 1);
    QString typed = QString::fromUtf8(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(typedSize));
    // A typed line holds no line break, and no character of the range that
    // stands for a file's raw bytes (such a character is saved as its byte).
    typed.removeIf([](QChar c) { return c == u'\r' || c == u'\n' || IsAnsiByteEscape(c.unicode()); });
    const QByteArray file = Bytes(data + 1 + typedSize, size - 1 - typedSize);
    QStringList edited;
    QList<QByteArray> saved;
    Guarded([&] {
        TTextEditStringList lines;
        lines.LoadFromBytes(file);
        if (lines.Count() == 0)
            lines.Add(typed);
        else
            lines.Put(0, typed);
        edited = lines.ToStringList();
        SaveBothWays(lines, saved);
    });
    // Blank lines at the end are not read back (loading trims them).
    const auto blank = [](const QString& line) {
        return std::all_of(line.begin(), line.end(), [](QChar c) { return c.unicode() <= u' '; });
    };
    while (!edited.isEmpty() && blank(edited.last()))
        edited.removeLast();
    ReadsBackAs(saved, edited, "the edited file reads back as other lines");
}

QList<QByteArray> TextFileEditSeeds()
{
    const auto edit = [](const QString& typed, const QByteArray& file) {
        const QByteArray line = typed.toUtf8();
        return QByteArray(1, static_cast<char>(line.size())) + line + file;
    };
    return {
        edit(QStringLiteral("Summer is hot. 夏天很热。"), StringToAnsi(QStringLiteral("春天很暖和。\r\nSpring is warm.\r\n"))),
        edit(QStringLiteral("water /\u02C8w\u0254\u02D0t\u0259/"), QStringLiteral("caf\u00E9 中\n").toUtf8()),
        edit(QStringLiteral("学习"), QByteArray("Lesson one\r\n")),
        edit(QStringLiteral("last"), QByteArray("\xFF\xFE") + QByteArray("a\0\r\0\n\0b\0", 8)),
    };
}

// ---------------------------------------------------------------- spell-check lists

// A language's lists as the spell checker opens them: the input holds the
// main list, then (after a NUL) the user list, then the skip list.
void RunSpellLists(const std::uint8_t* data, std::size_t size)
{
    const QByteArray input = Bytes(data, size);
    const QList<QByteArray> parts = input.split('\0');
    const QString folder = FreshFolder("spell");
    WriteFile(folder + QStringLiteral("English.1-0-0.dic"), parts.value(0));
    if (parts.size() > 1)
        WriteFile(folder + QStringLiteral("English.user.dic"), parts.value(1));
    if (parts.size() > 2)
        WriteFile(folder + QStringLiteral("English.SkipWord.dic"), parts.value(2));
    Guarded([&] {
        TTextSpellCheck spell;
        spell.SetDictionaryPath(folder);
        spell.SetUserDirectory(folder);
        spell.OpenLanguageDictionary(QStringLiteral("english"));
        for (const QString& word : {QStringLiteral("apple"), QStringLiteral("Zebra"), QStringLiteral("éclair"),
                                    QStringLiteral("x"), QString()})
            spell.IsWordAccepted(word);
        const int count = std::min(spell.WordCount(), 50);
        for (int i = 0; i < count; ++i)
            spell.FindDictionaryWord(spell.Words(i).Word);
        spell.WriteUserDictionary();
    });
}

QList<QByteArray> SpellListSeeds()
{
    const QByteArray main = QByteArray("apple\r\nbanana\r\ncherry\r\nzebra\r\n") + StringToAnsi(QStringLiteral("\u00e9clair\r\n"));
    return {
        main,
        main + '\0' + QByteArray("myword\r\nother\r\n") + '\0' + QByteArray("Skipped\r\n\r\nskipped\r\n"),
    };
}

}  // namespace PiboFuzz
