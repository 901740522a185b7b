// The line store: loading and saving files byte for byte, the events of each change,
// the expanded-form cache.

#include "TextEditLines.h"

#include "AnsiText.h"
#include "TestSupport.h"
#include "TextSamples.h"
#include "ToolProcess.h"

#include <QtCore/QBuffer>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtCore/QStringDecoder>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <optional>
#include <random>
#include <vector>

namespace {

QStringList Lines(const TTextEditStringList& list)
{
    return list.ToStringList();
}

// Records every event of a list as text.
struct TEventLog {
    QStringList Events;
    void Attach(TTextEditStringList& list)
    {
        list.OnChanging = [this](TTextEditStringList*) { Events << "changing"; };
        list.OnChange = [this](TTextEditStringList*) { Events << "change"; };
        list.OnCleared = [this](TTextEditStringList*) { Events << "cleared"; };
        auto ev = [this](const char* name) {
            return [this, name](TTextEditStringList*, int i, int n) {
                Events << QStringLiteral("%1(%2,%3)").arg(QLatin1String(name)).arg(i).arg(n);
            };
        };
        list.OnBeforeLinesInserted = ev("beforeInsert");
        list.OnLinesInserted = ev("inserted");
        list.OnBeforeLinesDeleted = ev("beforeDelete");
        list.OnLinesDeleted = ev("deleted");
        list.OnBeforeLineReplaced = ev("beforeReplace");
        list.OnLineReplaced = ev("replaced");
    }
};

}  // namespace

TEST(TextEditLines, LoadsEveryLineBreakStyle)
{
    struct TCase {
        QByteArray Bytes;
        bool Trim;
        QStringList Lines;
        TTextLineBreakStyle Style;
    } cases[] = {
        {"a\r\nb\r\n\r\n", true, {"a", "b"}, lbsCRLF},
        {"a\r\nb\r\n\r\n", false, {"a", "b", ""}, lbsCRLF},
        {"a\nb\n", true, {"a", "b"}, lbsLF},
        {"a\rb", true, {"a", "b"}, lbsCR},
        {"a\r\nb\nc", true, {"a", "b", "c"}, lbsCRLF},
        {"a\n\rb", false, {"a", "", "b"}, lbsCRLF},
        {"", true, {}, lbsCRLF},
        {"x\r\n  \r\n\t\r\n", true, {"x"}, lbsCRLF},
        {StringToAnsi(QStringLiteral("你好\r\n世界")), true, {QStringLiteral("你好"), QStringLiteral("世界")}, lbsCRLF},
    };
    for (const TCase& c : cases) {
        TTextEditStringList list;
        list.SetTrimTrailingBlankLines(c.Trim);
        list.SetLineBreakStyle(lbsLF);
        list.LoadFromBytes(c.Bytes);
        EXPECT_EQ(Lines(list), c.Lines) << c.Bytes.toStdString();
        EXPECT_EQ(list.LineBreakStyle(), c.Style) << c.Bytes.toStdString();
        for (int i = 0; i < list.Count(); ++i)
            EXPECT_EQ(*list.LineExtra(i), lsUnchanged);
    }
}

TEST(TextEditLines, SavesTheLoadedStyleAndGbkTextByteForByte)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("text.txt");
    const QByteArray gbk = StringToAnsi(QStringLiteral("第一行 line\r\n第二行\r\nthird"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(gbk);
    }
    TTextEditStringList list;
    list.LoadFromFile(path);
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(list[0], QStringLiteral("第一行 line"));
    list.SaveToFile(path);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), gbk);

    // The break after the last line is kept as the file had it, or not.
    TTextEditStringList lf;
    lf.LoadFromBytes("a\nb\n");
    EXPECT_EQ(Lines(lf), (QStringList{"a", "b"}));
    EXPECT_EQ(lf.SaveToBytes(), QByteArray("a\nb\n"));
    lf.LoadFromBytes("a\nb");
    EXPECT_EQ(lf.SaveToBytes(), QByteArray("a\nb"));
    lf.SetTrailingLineBreak(true);
    EXPECT_EQ(lf.SaveToBytes(), QByteArray("a\nb\n"));
    TTextEditStringList empty;
    EXPECT_EQ(empty.SaveToBytes(), QByteArray());
}

namespace {

QByteArray Utf16Bytes(const QString& text, bool bigEndian)
{
    QByteArray out;
    for (QChar c : text) {
        const char lo = static_cast<char>(c.unicode() & 0xFF);
        const char hi = static_cast<char>(c.unicode() >> 8);
        out.append(bigEndian ? hi : lo).append(bigEndian ? lo : hi);
    }
    return out;
}

}  // namespace

TEST(TextEditLines, FilesOpenedAndSavedUnchangedKeepEveryByte)
{
    const QString chinese = QStringLiteral("第一行 naïve 😀\r\nsecond\r\n第三");
    const QByteArray utf8Bom("\xEF\xBB\xBF");
    const struct {
        const char* Name;
        QByteArray Bytes;
        TTextFileEncoding Encoding;
        QString FirstLine;  // as shown; null: not checked
    } rows[] = {
        {"GBK with the euro byte", StringToAnsi(QStringLiteral("价格：5")) + "\x80\r\n" + StringToAnsi(QStringLiteral("欧元")),
         TTextFileEncoding::Ansi, QStringLiteral("价格：5€")},
        {"UTF-8 without a mark", chinese.toUtf8(), TTextFileEncoding::Utf8, QStringLiteral("第一行 naïve 😀")},
        {"UTF-8 with a mark", utf8Bom + chinese.toUtf8(), TTextFileEncoding::Utf8WithMark, QStringLiteral("第一行 naïve 😀")},
        {"UTF-8 with damaged bytes", utf8Bom + "a\xFF\xC0\x80\xED\xA0\x80\xEF\x9E\x80z\r\n\xE4\xB8", TTextFileEncoding::Utf8WithMark,
         QStringLiteral("a\uF7FF\uF7C0\uF780\uF7ED\uF7A0\uF780\uF7EF\uF79E\uF780z")},
        {"UTF-16LE with a mark", QByteArray("\xFF\xFE") + Utf16Bytes(chinese, false), TTextFileEncoding::Utf16LE,
         QStringLiteral("第一行 naïve 😀")},
        {"UTF-16LE, a lone surrogate and an odd byte",
         QByteArray("\xFF\xFE") + Utf16Bytes(QStringLiteral("a\r\n"), false) + QByteArray("\x00\xD8\x80\xF7" "b", 5),
         TTextFileEncoding::Utf16LE, QStringLiteral("a")},
        {"UTF-16BE with a mark", QByteArray("\xFE\xFF") + Utf16Bytes(chinese, true), TTextFileEncoding::Utf16BE,
         QStringLiteral("第一行 naïve 😀")},
        {"only a mark", utf8Bom, TTextFileEncoding::Utf8WithMark, QString()},
        {"GB18030 four-byte sequences", StringToAnsi(QStringLiteral("😀\u0080\r\n\uF780")), TTextFileEncoding::Ansi, QStringLiteral("😀\u0080")},
    };
    for (const auto& r : rows) {
        TTextEditStringList list;
        list.LoadFromBytes(r.Bytes);
        EXPECT_EQ(list.FileEncoding(), r.Encoding) << r.Name;
        if (!r.FirstLine.isNull()) {
            EXPECT_EQ(list[0], r.FirstLine) << r.Name;
        }
        EXPECT_EQ(list.SaveToBytes().toHex(' '), r.Bytes.toHex(' ')) << r.Name;
    }
    // Through a file as well: 58 bytes stay 58 bytes.
    QTemporaryDir dir;
    const QString path = dir.filePath("euro.txt");
    const QByteArray euro = rows[0].Bytes + "\r\n" + StringToAnsi(QStringLiteral("这一行很长，用来凑够字节数")) + "\x80\x80";
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(euro);
    }
    TTextEditStringList list;
    list.LoadFromFile(path);
    list.SaveToFile(path);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll().toHex(' '), euro.toHex(' '));
}

namespace {

// Runs iconv from one code page to another over a file, into a file.
bool Iconv(const QString& from, const QString& to, const QString& in, const QString& out)
{
    TToolProcess iconv;
    iconv.start(QStringLiteral("iconv"), {QStringLiteral("-f"), from, QStringLiteral("-t"), to, QStringLiteral("-o"), out, in});
    return iconv.waitForFinished(30000) && iconv.exitStatus() == QProcess::NormalExit && iconv.exitCode() == 0;
}

}  // namespace

// Code page 936 (what Windows writes for Chinese) has the euro sign at the
// byte 0x80: a file iconv writes in it shows "€" and saves back byte for
// byte; a "€" typed in is saved as 936 has it. GB18030's form of the sign,
// A2 E3, which 936 does not have, is kept as its bytes.
TEST(TextEditLines, TheEuroByteOfCodePage936ReadsAndWritesAsTheEuroSign)
{
    QTemporaryDir dir;
    const QString utf8 = dir.filePath("utf8.txt");
    const QString cp936 = dir.filePath("cp936.txt");
    PutFileBytes(utf8, QStringLiteral("价格：5€\r\n€100 欧元\r\n€").toUtf8());
    ASSERT_TRUE(Iconv(QStringLiteral("UTF-8"), QStringLiteral("CP936"), utf8, cp936));
    const QByteArray written = FileBytes(cp936);
    ASSERT_EQ(written.count('\x80'), 3);

    TTextEditStringList list;
    list.LoadFromFile(cp936);
    EXPECT_EQ(list.FileEncoding(), TTextFileEncoding::Ansi);
    EXPECT_EQ(Lines(list), (QStringList{QStringLiteral("价格：5€"), QStringLiteral("€100 欧元"), QStringLiteral("€")}));
    list.SaveToFile(cp936);
    EXPECT_EQ(FileBytes(cp936).toHex(' '), written.toHex(' '));

    // Typed in, it goes out as 936 writes it: iconv reads it back.
    list.Put(2, QStringLiteral("新的 € 行"));
    list.SaveToFile(cp936);
    const QString back = dir.filePath("back.txt");
    ASSERT_TRUE(Iconv(QStringLiteral("CP936"), QStringLiteral("UTF-8"), cp936, back));
    EXPECT_EQ(QString::fromUtf8(FileBytes(back)), QStringLiteral("价格：5€\r\n€100 欧元\r\n新的 € 行"));

    // GB18030's euro sign has no place in 936: its bytes stay as they are.
    const QString gb18030 = dir.filePath("gb18030.txt");
    PutFileBytes(utf8, QStringLiteral("€ and 0x80:").toUtf8());
    ASSERT_TRUE(Iconv(QStringLiteral("UTF-8"), QStringLiteral("GB18030"), utf8, gb18030));
    QByteArray mixed = FileBytes(gb18030);
    ASSERT_TRUE(mixed.startsWith("\xA2\xE3"));
    mixed += '\x80';
    PutFileBytes(gb18030, mixed);
    TTextEditStringList other;
    other.LoadFromFile(gb18030);
    EXPECT_EQ(other[0], QStringLiteral("\uF7A2\uF7E3 and 0x80:€"));
    other.SaveToFile(gb18030);
    EXPECT_EQ(FileBytes(gb18030).toHex(' '), mixed.toHex(' '));
}

namespace {

// Runs a python script over groups of arguments (each group after the
// script's own), one process for all; its output, or null when it failed.
// Texts go over as UTF-8 hex, so that no locale touches them.
std::optional<QByteArray> RunPython(const QString& script, const QStringList& arguments)
{
    TToolProcess python;
    python.start(QStringLiteral("python3"), QStringList{QStringLiteral("-c"), script} + arguments);
    if (!python.waitForFinished(60000) || python.exitStatus() != QProcess::NormalExit || python.exitCode() != 0)
        return std::nullopt;
    return python.readAllStandardOutput();
}

// Python reads each file of reads (pairs of a path and the name of an
// encoding) strictly in its encoding: a line of UTF-8 hex a file, or null
// when one did not decode.
std::optional<QByteArray> ReadStrictlyWithPython(const QStringList& reads)
{
    return RunPython(QStringLiteral("import sys\n"
                                    "a = sys.argv[1:]\n"
                                    "for i in range(0, len(a), 2):\n"
                                    "    print(open(a[i], 'rb').read().decode(a[i + 1]).encode('utf-8').hex())\n"),
                     reads);
}

}  // namespace

// Files python writes, as text editors on Linux write them: UTF-8 without a
// mark is read as UTF-8 when it holds more than ASCII, and saved back as
// UTF-8 without a mark, also after an edit; plain English and a GBK file
// (whose bytes are no UTF-8) read and save as GBK, as before. A file opened
// and saved unchanged keeps its bytes.
TEST(TextEditLines, UTF8WithoutAMarkReadsAndSavesAsUTF8)
{
    QTemporaryDir dir;
    const QString added = QStringLiteral("新的一行 new line");
    const struct {
        const char* Name;
        QString Text;
        const char* Written;  // python's name of the encoding
        TTextFileEncoding Read;
        const char* Saved;  // what a line with Chinese added is saved in
    } files[] = {
        {"UTF-8, Chinese", QStringLiteral("第一课\n我的一天 is my day.\n再见"), "utf-8", TTextFileEncoding::Utf8, "utf-8"},
        {"UTF-8, English", QStringLiteral("Lesson one\nMy day"), "utf-8", TTextFileEncoding::Ansi, "gbk"},
        {"GBK, Chinese", QStringLiteral("第一课\r\n我的一天 is my day.\r\n再见"), "gbk", TTextFileEncoding::Ansi, "gbk"},
        {"UTF-8 with a mark", QStringLiteral("第一课\n我的一天"), "utf-8-sig", TTextFileEncoding::Utf8WithMark, "utf-8-sig"},
    };
    QStringList writes;
    QStringList reads;
    for (const auto& f : files) {
        const QString path = dir.filePath(QString::fromLatin1(f.Name) + QStringLiteral(".txt"));
        writes << path << QString::fromLatin1(f.Written) << QString::fromLatin1(f.Text.toUtf8().toHex());
        reads << path << QString::fromLatin1(f.Saved);
    }
    ASSERT_TRUE(RunPython(QStringLiteral("import sys\n"
                                         "a = sys.argv[1:]\n"
                                         "for i in range(0, len(a), 3):\n"
                                         "    open(a[i], 'w', encoding=a[i + 1], newline='').write(bytes.fromhex(a[i + 2]).decode('utf-8'))\n"),
                          writes));
    for (int i = 0; i < int(std::size(files)); ++i) {
        const auto& f = files[i];
        SCOPED_TRACE(f.Name);
        const QString path = writes[3 * i];
        const QByteArray written = FileBytes(path);
        const QStringList lines = f.Text.split(QRegularExpression(QStringLiteral("\\r?\\n")));

        TTextEditStringList list;
        list.LoadFromFile(path);
        EXPECT_EQ(list.FileEncoding(), f.Read);
        EXPECT_EQ(Lines(list), lines);
        list.SaveToFile(path);
        EXPECT_EQ(FileBytes(path).toHex(' '), written.toHex(' '));
        // A line typed in.
        list.Add(added);
        list.SaveToFile(path);
        EXPECT_EQ(FileBytes(path).startsWith("\xEF\xBB\xBF"), f.Read == TTextFileEncoding::Utf8WithMark);
        if (f.Read == TTextFileEncoding::Ansi && f.Text.contains(QStringLiteral("第"))) {
            EXPECT_TRUE(QString::fromUtf8(written).contains(QChar::ReplacementCharacter)) << "the GBK bytes are no UTF-8";
        }
    }
    // Python reads each edited file, strictly, in the encoding expected: the
    // lines it had and the one typed in.
    const std::optional<QByteArray> back = ReadStrictlyWithPython(reads);
    ASSERT_TRUE(back);
    const QList<QByteArray> texts = back->trimmed().split('\n');
    ASSERT_EQ(texts.size(), qsizetype(std::size(files)));
    for (int i = 0; i < int(std::size(files)); ++i) {
        const QString text = QString::fromUtf8(QByteArray::fromHex(texts[i]));
        const QString lineEnd = files[i].Text.contains(u'\r') ? QStringLiteral("\r\n") : QStringLiteral("\n");
        EXPECT_EQ(text, files[i].Text + lineEnd + added) << files[i].Name;
    }
}

// A U+FEFF at a line's start is a character of the line, not a mark: files
// python writes with it (after a file's own mark, two marked files joined by
// cat, a line of nothing else, in UTF-8, GB18030 and UTF-16) show it, give
// each line's cached width from the text it holds, and are saved back byte
// for byte.
TEST(TextEditLines, ALineStartingWithU_FEFFKeepsIt)
{
    QTemporaryDir dir;
    const QString text = QStringLiteral("第一课 Lesson\n\uFEFFSecond line 第二\n\uFEFF\nlast\n");
    const struct {
        const char* Name;
        const char* Written;  // python's name of the encoding; "cat": the first file twice
        QString Text;
        TTextFileEncoding Read;
    } files[] = {
        {"marked", "utf-8-sig", text, TTextFileEncoding::Utf8WithMark},
        {"joined", "cat", text + QChar(0xFEFF) + text, TTextFileEncoding::Utf8WithMark},
        {"a mark after the mark", "utf-8-sig", QStringLiteral("\uFEFF"), TTextFileEncoding::Utf8WithMark},
        {"last line only U+FEFF", "utf-8", QStringLiteral("x 中\n\uFEFF"), TTextFileEncoding::Utf8},
        {"first line only U+FEFF", "utf-8", QStringLiteral("\uFEFF\nx"), TTextFileEncoding::Utf8WithMark},
        {"GB18030", "gb18030", QStringLiteral("第一行\r\n\uFEFF第二行\r\n\uFEFF"), TTextFileEncoding::Ansi},
        {"UTF-16LE", "utf-16", QStringLiteral("a\r\n\uFEFFb 中\r\n\uFEFF"), TTextFileEncoding::Utf16LE},
        {"UTF-16BE", "utf-16-be-marked", QStringLiteral("\uFEFF\uFEFFa\n\uFEFF"), TTextFileEncoding::Utf16BE},
    };
    QStringList writes;
    for (const auto& f : files)
        writes << dir.filePath(QString::fromLatin1(f.Name) + QStringLiteral(".txt")) << QString::fromLatin1(f.Written)
               << QString::fromLatin1(f.Text.toUtf8().toHex());
    ASSERT_TRUE(RunPython(QStringLiteral("import subprocess, sys\n"
                                         "a = sys.argv[1:]\n"
                                         "for i in range(0, len(a), 3):\n"
                                         "    path, how, text = a[i], a[i + 1], bytes.fromhex(a[i + 2]).decode('utf-8')\n"
                                         "    if how == 'cat':\n"
                                         "        with open(path, 'wb') as out:\n"
                                         "            subprocess.run(['cat', a[0], a[0]], stdout=out, check=True)\n"
                                         "    elif how == 'utf-16-be-marked':\n"
                                         "        open(path, 'wb').write(('\\ufeff' + text).encode('utf-16-be'))\n"
                                         "    else:\n"
                                         "        open(path, 'w', encoding=how, newline='').write(text)\n"),
                          writes));
    for (int i = 0; i < int(std::size(files)); ++i) {
        const auto& f = files[i];
        SCOPED_TRACE(f.Name);
        const QString path = writes[3 * i];
        const QByteArray written = FileBytes(path);
        TTextEditStringList list;
        list.SetTrimTrailingBlankLines(false);
        list.LoadFromFile(path);
        EXPECT_EQ(list.FileEncoding(), f.Read);
        // The first line of a file without a mark of its own starts with
        // U+FEFF: read as that file's mark.
        QString shown = f.Text;
        if (f.Read == TTextFileEncoding::Utf8WithMark && QString::fromLatin1(f.Written) == QStringLiteral("utf-8"))
            shown.remove(0, 1);
        // A break at the end opens no line of its own.
        if (shown.endsWith(u'\n'))
            shown.chop(1);
        const QStringList lines = shown.split(QRegularExpression(QStringLiteral("\\r?\\n")));
        EXPECT_EQ(Lines(list), lines);
        for (int k = 0; k < list.Count(); ++k)
            EXPECT_EQ(list.ExpandedLineLength(k), CellLength(list[k])) << "line " << k;
        list.SaveToFile(path);
        EXPECT_EQ(FileBytes(path).toHex(' '), written.toHex(' '));
    }
}

// English with phonetic symbols, accented words and Spanish punctuation,
// and short Chinese words whose GBK bytes are valid UTF-8, written by python
// in UTF-8 and in GBK: each file opens as the lines written, in the
// encoding written, and saves back byte for byte.
TEST(TextEditLines, TwoByteTextOpensAsWrittenInUTF8AndInGBK)
{
    QTemporaryDir dir;
    std::vector<TPythonTextFile> files;
    for (const TTextSample& sample : TwoByteTextSamples())
        for (const char* encoding : {"utf-8", "gbk"})
            files.push_back({dir.filePath(QStringLiteral("%1-%2.txt").arg(files.size()).arg(QLatin1String(encoding))),
                             encoding, sample.Lines});
    QString error;
    ASSERT_TRUE(WriteTextFilesWithPython(files, &error)) << error.toStdString();
    for (size_t i = 0; i < files.size(); ++i) {
        const TPythonTextFile& f = files[i];
        SCOPED_TRACE(std::string(TwoByteTextSamples()[i / 2].Name) + ", " + f.Encoding);
        const QByteArray written = FileBytes(f.Path);
        TTextEditStringList list;
        list.LoadFromFile(f.Path);
        EXPECT_EQ(Lines(list), f.Lines);
        EXPECT_EQ(list.FileEncoding(), QByteArray(f.Encoding) == "gbk" ? TTextFileEncoding::Ansi : TTextFileEncoding::Utf8);
        list.SetTrailingLineBreak(true);
        list.SaveToFile(f.Path);
        EXPECT_EQ(FileBytes(f.Path).toHex(' '), written.toHex(' '));
    }
}

// A file edited and saved reads back as the text the editor held: in the
// encoding it was read in where those bytes read back so, else in UTF-8
// after its mark. Python reads each saved file strictly, in UTF-8 after a
// mark, else in the encoding it was read in.
TEST(TextEditLines, AFileSavedAfterAnEditReadsBackAsTheTextItHeld)
{
    const struct {
        const char* Name;
        QByteArray Bytes;
        QString Line;  // what the first line is set to
        const char* Saved;  // python's name of the encoding the saved file is in
    } files[] = {
        // Found by fuzzing.
        {"UTF-8 \"é中\" edited to \"é\"", QByteArray("\xC3\xA9\xE4\xB8\xAD\n"), QStringLiteral("é"), "utf-8-sig"},
        {"GBK \"a\" edited to \"涓瑻\" (E4 B8 AD 40)", QByteArray("a\n"), QStringLiteral("涓瑻"), "utf-8-sig"},
        {"UTF-8 edited to an accented word", QStringLiteral("café 中\n").toUtf8(), QStringLiteral("café"), "utf-8"},
        {"UTF-8 edited to phonetics", QStringLiteral("第一课\n").toUtf8(), QStringLiteral("think /θɪŋk/"), "utf-8"},
        {"UTF-8 edited to ASCII", QStringLiteral("第一课\n").toUtf8(), QStringLiteral("Lesson one"), "utf-8"},
        {"UTF-8 edited to start with U+FEFF", QStringLiteral("x 中\n").toUtf8(), QStringLiteral("\uFEFFx"), "utf-8-sig"},
        {"GBK edited to a short word", StringToAnsi(QStringLiteral("第一课\r\n")), QStringLiteral("学习"), "gbk"},
        {"GBK edited to a word touching a letter", StringToAnsi(QStringLiteral("第一课\r\n")), QStringLiteral("学习English"),
         "gbk"},
        {"GBK edited to accented letters touching a letter", StringToAnsi(QStringLiteral("第一课\r\n")), QStringLiteral("猫cat"),
         "utf-8-sig"},
        {"GBK edited to start with the bytes of a mark", StringToAnsi(QStringLiteral("第一课\r\n")), QStringLiteral("锘考"),
         "utf-8-sig"},
        {"GBK edited to accented words", StringToAnsi(QStringLiteral("第一课\r\n")), QStringLiteral("café résumé"), "gbk"},
    };
    QTemporaryDir dir;
    QStringList reads;
    std::vector<QStringList> held;
    for (const auto& f : files) {
        SCOPED_TRACE(f.Name);
        const QString path = dir.filePath(QStringLiteral("%1.txt").arg(held.size()));
        PutFileBytes(path, f.Bytes);
        TTextEditStringList list;
        list.LoadFromFile(path);
        list.Put(0, f.Line);
        held.push_back(Lines(list));
        list.SaveToFile(path);
        TTextEditStringList again;
        again.LoadFromFile(path);
        EXPECT_EQ(Lines(again), held.back());
        EXPECT_EQ(FileBytes(path).startsWith("\xEF\xBB\xBF"), QByteArray(f.Saved) == "utf-8-sig");
        reads << path << QString::fromLatin1(f.Saved);
    }
    const std::optional<QByteArray> back = ReadStrictlyWithPython(reads);
    ASSERT_TRUE(back);
    const QList<QByteArray> texts = back->trimmed().split('\n');
    ASSERT_EQ(texts.size(), qsizetype(std::size(files)));
    for (size_t i = 0; i < std::size(files); ++i) {
        // A U+FEFF that starts the text is a character of it; the file
        // keeps the break after its last line.
        QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
        QString text = utf8.decode(QByteArray::fromHex(texts[qsizetype(i)]));
        EXPECT_TRUE(text.endsWith(u'\n')) << files[i].Name;
        text.chop(text.endsWith(QStringLiteral("\r\n")) ? 2 : 1);
        EXPECT_EQ(text.split(QRegularExpression(QStringLiteral("\\r?\\n"))), held[i]) << files[i].Name;
    }
}

// A file opened and saved with no edit is the same file byte for byte: with
// or without a break after its last line (CR LF, LF or CR), blank lines at
// its end, in each encoding it is read in, the files that once read as
// other text among them.
TEST(TextEditLines, AFileOpenedAndSavedUnchangedIsTheSameFile)
{
    struct TFile {
        QString Name;
        QByteArray Bytes;
    };
    std::vector<TFile> files = {
        {"CR LF after the last line", "one\r\ntwo\r\n"},
        {"LF after the last line", "one\ntwo\n"},
        {"CR after the last line", "one\rtwo\r"},
        {"no break after the last line", "one\r\ntwo"},
        {"blank lines at the end", "one\r\n\r\n  \r\n\t\r\n"},
        {"only a break", "\r\n"},
        {"GBK", StringToAnsi(QStringLiteral("第一课\r\n学习 study\r\n"))},
        {"UTF-8", QStringLiteral("naïve /naɪˈiːv/\n").toUtf8()},
        {"Big5", QByteArray("\xBE\xC7\xB2\xDF\xAD\x5E\xA4\xE5\r\n")},
        {"UTF-16LE without a mark", Utf16Bytes(QStringLiteral("[00:01.00]Hello\r\n[00:02.00]你好\r\n"), false)},
        {"UTF-16BE without a mark", Utf16Bytes(QStringLiteral("Hello\n你好\n"), true)},
    };
    const QDir fixtures(QStringLiteral(PIBO_TEXT_FIXTURES));
    for (const QString& name : fixtures.entryList({QStringLiteral("*.txt"), QStringLiteral("*.srt"), QStringLiteral("*.lrc")}))
        files.push_back({name, FileBytes(fixtures.filePath(name))});
    ASSERT_GE(files.size(), size_t(17));
    QTemporaryDir dir;
    const QString path = dir.filePath("file.txt");
    for (const TFile& f : files) {
        SCOPED_TRACE(f.Name.toStdString());
        PutFileBytes(path, f.Bytes);
        TTextEditStringList list;
        list.LoadFromFile(path);
        list.SaveToFile(path);
        EXPECT_EQ(FileBytes(path).toHex(' '), f.Bytes.toHex(' '));
    }
}

namespace {

// Python reads each file of reads (pairs of a path and the name of an
// encoding), a byte that is no character of it held as the editor holds it
// (U+F700 + byte): a line of UTF-8 hex a file.
std::optional<QByteArray> ReadHoldingBytesWithPython(const QStringList& reads)
{
    return RunPython(QStringLiteral("import sys\n"
                                    "a = sys.argv[1:]\n"
                                    "for i in range(0, len(a), 2):\n"
                                    "    t = open(a[i], 'rb').read().decode(a[i + 1], errors='surrogateescape')\n"
                                    "    t = ''.join(chr(0xF700 + ord(c) - 0xDC00) if 0xDC80 <= ord(c) <= 0xDCFF else c for c in t)\n"
                                    "    print(t.encode('utf-8').hex())\n"),
                     reads);
}

}  // namespace

// Text typed right after a byte the editor holds as it was (no character of
// the file's encoding: a GBK file cut after a lead byte) saves so that the
// file reads back as the text held, also where the byte and what is typed
// would read as one character in the file's encoding ("abc" 81 "@" is
// "abc丂" in GBK): then in UTF-8 after its mark. A Latin-1 file reads as
// Windows-1252 and stays so where what is typed has a byte there. Python
// reads every saved file back, the held byte as the editor holds it. Held
// bytes brought side by side that make a character read back in no
// encoding: they are written as they are.
TEST(TextEditLines, TextTypedAfterAHeldByteReadsBackAsHeld)
{
    const QDir fixtures(QStringLiteral(PIBO_TEXT_FIXTURES));
    const struct {
        const char* Name;
        const char* File;
        QString Typed;  // at the end of the first line
        QByteArray Saved;
        const char* Read;  // python's name of the encoding the saved file is in
    } edits[] = {
        {"Latin-1 café, s typed", "editor-latin1-cafe.txt", QStringLiteral("s"), QByteArray("caf\xE9s\r\n"), "cp1252"},
        {"Latin-1 café, 中 typed", "editor-latin1-cafe.txt", QStringLiteral("中"),
         QByteArray("\xEF\xBB\xBF") + QStringLiteral("café中\r\n").toUtf8(), "utf-8-sig"},
        {"GBK cut after a lead byte, @ typed", "editor-gbk-cut-lead.txt", QStringLiteral("@"),
         QByteArray("\xEF\xBB\xBF" "abc\x81@\r\n"), "utf-8-sig"},
        {"GBK cut after a lead byte, s typed", "editor-gbk-cut-lead.txt", QStringLiteral("s"),
         QByteArray("\xEF\xBB\xBF" "abc\x81s\r\n"), "utf-8-sig"},
        {"GBK cut after a lead byte, 中 typed", "editor-gbk-cut-lead.txt", QStringLiteral("中"),
         QByteArray("\xEF\xBB\xBF" "abc\x81") + QStringLiteral("中\r\n").toUtf8(), "utf-8-sig"},
        {"GBK cut after a lead byte, 1 typed", "editor-gbk-cut-lead.txt", QStringLiteral("1"),
         QByteArray("abc\x81" "1\r\n"), "gbk"},
    };
    QTemporaryDir dir;
    QStringList reads;
    std::vector<QString> held;
    for (const auto& e : edits) {
        SCOPED_TRACE(e.Name);
        const QString path = dir.filePath(QStringLiteral("%1.txt").arg(held.size()));
        PutFileBytes(path, FileBytes(fixtures.filePath(QLatin1String(e.File))));
        TTextEditStringList list;
        list.LoadFromFile(path);
        list.Put(0, list[0] + e.Typed);
        held.push_back(list.Text() + QStringLiteral("\r\n"));
        list.SaveToFile(path);
        EXPECT_EQ(FileBytes(path).toHex(' '), e.Saved.toHex(' '));
        TTextEditStringList again;
        again.LoadFromFile(path);
        EXPECT_EQ(Lines(again), Lines(list));
        reads << path << QString::fromLatin1(e.Read);
    }
    const std::optional<QByteArray> back = ReadHoldingBytesWithPython(reads);
    ASSERT_TRUE(back);
    const QList<QByteArray> texts = back->trimmed().split('\n');
    ASSERT_EQ(texts.size(), qsizetype(std::size(edits)));
    for (size_t i = 0; i < std::size(edits); ++i)
        EXPECT_EQ(QString::fromUtf8(QByteArray::fromHex(texts[qsizetype(i)])), held[i]) << edits[i].Name;

    // Marked UTF-8 with damaged bytes E4 and B8 AD apart; the space between
    // them deleted, they are the bytes of 中, and are written so.
    const QString path = dir.filePath("damaged.txt");
    PutFileBytes(path, QByteArray("\xEF\xBB\xBF" "a\xE4 \xB8\xAD\r\n"));
    TTextEditStringList list;
    list.LoadFromFile(path);
    ASSERT_EQ(list[0], QStringLiteral("a\uF7E4 \uF7B8\uF7AD"));
    list.Put(0, QStringLiteral("a\uF7E4\uF7B8\uF7AD"));
    list.SaveToFile(path);
    EXPECT_EQ(FileBytes(path).toHex(' '), QByteArray("\xEF\xBB\xBF" "a\xE4\xB8\xAD\r\n").toHex(' '));
}

// A UTF-16 file of an odd length (its last byte no character) saves so that
// it reads back as the same lines: with a line break after the last line, with
// lines added and text typed at its end, and unchanged byte for byte (a break
// before the odd byte too).
TEST(TextEditLines, OddLengthUtf16FilesSaveBackAsTheSameLines)
{
    const struct {
        const char* Name;
        QByteArray Bytes;
        QStringList Lines;
    } files[] = {
        {"a mark and one byte (found by fuzzing)", QByteArray::fromHex("fffea5"), {}},
        {"LE, one line", QByteArray("\xFF\xFE") + Utf16Bytes(QStringLiteral("第一"), false) + "\x0D",
         {QStringLiteral("第一")}},
        {"LE, three lines", QByteArray("\xFF\xFE") + Utf16Bytes(QStringLiteral("a\r\nb\r\nc"), false) + "\xF7",
         {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}},
        {"LE, a break before the byte", QByteArray("\xFF\xFE") + Utf16Bytes(QStringLiteral("a\r\nb\r\n"), false) + "\x20",
         {QStringLiteral("a"), QStringLiteral("b")}},
        {"LE, a held unit before the byte", QByteArray("\xFF\xFE") + Utf16Bytes(QStringLiteral("x\uF7A5"), false) + "\x41",
         {QStringLiteral("x\uF7A5\uF7F7")}},
        {"BE, one line", QByteArray("\xFE\xFF") + Utf16Bytes(QStringLiteral("春天"), true) + QByteArray(1, '\0'),
         {QStringLiteral("春天")}},
        {"BE, two lines", QByteArray("\xFE\xFF") + Utf16Bytes(QStringLiteral("one\ntwo"), true) + "\x0A",
         {QStringLiteral("one"), QStringLiteral("two")}},
    };
    for (const auto& f : files) {
        SCOPED_TRACE(f.Name);
        TTextEditStringList list;
        list.LoadFromBytes(f.Bytes);
        ASSERT_NE(list.FileEncoding(), TTextFileEncoding::Ansi);
        EXPECT_EQ(Lines(list), f.Lines);
        EXPECT_EQ(list.SaveToBytes().toHex(' '), f.Bytes.toHex(' '));
        auto readBack = [](const QByteArray& bytes) {
            TTextEditStringList again;
            again.LoadFromBytes(bytes);
            return Lines(again);
        };
        EXPECT_EQ(readBack(list.SaveToBytes()), f.Lines);
        list.SetTrailingLineBreak(true);
        EXPECT_EQ(readBack(list.SaveToBytes()), f.Lines);
        list.SetTrailingLineBreak(false);
        // Edited: a line added, text typed at the end of the last one.
        list.Add(QStringLiteral("added"));
        list.Put(list.Count() - 1, list[list.Count() - 1] + QStringLiteral(" 文字"));
        const QStringList edited = Lines(list);
        EXPECT_EQ(readBack(list.SaveToBytes()), edited);
        // Through a file as well.
        QTemporaryDir dir;
        const QString path = dir.filePath("odd.txt");
        list.SaveToFile(path);
        TTextEditStringList fromFile;
        fromFile.LoadFromFile(path);
        EXPECT_EQ(Lines(fromFile), edited);
    }
    // A held byte typed in on its own does not put the units after it off
    // either.
    TTextEditStringList typed;
    typed.LoadFromBytes(QByteArray("\xFF\xFE") + Utf16Bytes(QStringLiteral("a\r\nb"), false));
    typed.Insert(1, QStringLiteral("\uF741"));
    TTextEditStringList again;
    again.LoadFromBytes(typed.SaveToBytes());
    ASSERT_EQ(again.Count(), 3);
    EXPECT_EQ(again[0], QStringLiteral("a"));
    EXPECT_EQ(again[2], QStringLiteral("b"));
}

TEST(TextEditLines, RandomFilesSaveAsTheyWereLoaded)
{
    // Lines of random bytes (no CR or LF), joined with one line-break style:
    // with TrimTrailingBlankLines off every such file comes back byte for byte.
    std::mt19937 random(36102);
    const QByteArray marks[] = {QByteArray(), QByteArray("\xEF\xBB\xBF"), QByteArray("\xFF\xFE"), QByteArray("\xFE\xFF")};
    for (int round = 0; round < 400; ++round) {
        const QByteArray& mark = marks[random() % 4];
        const bool utf16 = mark.size() == 2;
        const TTextLineBreakStyle style = static_cast<TTextLineBreakStyle>(random() % 3);
        const QString breakText = style == lbsCRLF ? QStringLiteral("\r\n") : style == lbsLF ? QStringLiteral("\n") : QStringLiteral("\r");
        QByteArray bytes = mark;
        const int lines = 1 + static_cast<int>(random() % 5);
        for (int line = 0; line < lines; ++line) {
            if (line > 0)
                bytes += utf16 ? Utf16Bytes(breakText, mark[0] == '\xFE') : breakText.toLatin1();
            const int length = static_cast<int>(random() % 24);
            for (int k = 0; k < length; ++k) {
                const unsigned r = random();
                if (utf16) {
                    char16_t u = static_cast<char16_t>(r >> 8);
                    if (u == u'\r' || u == u'\n')
                        u = u'x';
                    bytes += Utf16Bytes(QString(QChar(u)), mark[0] == '\xFE');
                    continue;
                }
                char b = static_cast<char>(r % 3 == 0 ? 0x30 + (r >> 8) % 10 : 0x80 + (r >> 8) % 128);
                if (r % 8 == 1)
                    b = static_cast<char>(r >> 8);
                bytes += b == '\r' || b == '\n' ? 'x' : b;
            }
        }
        if (mark.isEmpty() && (bytes.startsWith("\xEF\xBB\xBF") || bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")))
            bytes[0] = 'x';
        if (utf16 && random() % 4 == 0)
            bytes += static_cast<char>(random());  // an odd last byte
        TTextEditStringList list;
        list.SetTrimTrailingBlankLines(false);
        list.LoadFromBytes(bytes);
        ASSERT_EQ(list.SaveToBytes().toHex(' '), bytes.toHex(' ')) << "round " << round;
    }
}

TEST(TextEditLines, AFailedSaveKeepsTheOldFile)
{
    QTemporaryDir dir;
    TTextEditStringList list;
    list.Add("new");
    EXPECT_THROW(list.SaveToFile(dir.filePath("missing/folder/x.txt")), ETextEditError);
    EXPECT_THROW(list.LoadFromFile(dir.filePath("missing.txt")), ETextEditError);
    EXPECT_EQ(list.Count(), 1);

    // A disk that fills up on the way: the save fails and the old file stays.
    const QString path = dir.filePath("kept.txt");
    const QByteArray before(3000, 'o');
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(before), before.size());
    }
    for (int i = 0; i < 100; ++i)
        list.Add(QStringLiteral("a longer line of the new text, number %1").arg(i));
    {
        const TFileSizeLimit full(2000);
        ASSERT_TRUE(full.Ok());
        EXPECT_THROW(list.SaveToFile(path), ETextEditError);
    }
    QFile kept(path);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), before);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("kept.txt")});
}

TEST(TextEditLines, EachOperationFiresItsEventsInOrder)
{
    struct TCase {
        const char* Name;
        std::function<void(TTextEditStringList&)> Op;
        QStringList Events;
        QStringList After;
    } cases[] = {
        {"add", [](TTextEditStringList& l) { l.Add("x"); },
         {"changing", "beforeInsert(3,1)", "inserted(3,1)", "change"}, {"a", "b", "c", "x"}},
        {"insert", [](TTextEditStringList& l) { l.Insert(1, "x"); },
         {"changing", "beforeInsert(1,1)", "inserted(1,1)", "change"}, {"a", "x", "b", "c"}},
        {"put", [](TTextEditStringList& l) { l.Put(2, "x"); },
         {"beforeReplace(2,1)", "changing", "replaced(2,1)", "change"}, {"a", "b", "x"}},
        {"put at count appends", [](TTextEditStringList& l) { l.Put(3, "x"); },
         {"changing", "beforeInsert(3,1)", "inserted(3,1)", "change"}, {"a", "b", "c", "x"}},
        {"delete", [](TTextEditStringList& l) { l.Delete(0); },
         {"changing", "beforeDelete(0,1)", "deleted(0,1)", "change"}, {"b", "c"}},
        {"delete range cut short", [](TTextEditStringList& l) { l.DeleteLineRange(1, 5); },
         {"beforeDelete(1,2)", "deleted(1,2)"}, {"a"}},
        {"delete range with lines after", [](TTextEditStringList& l) { l.DeleteLineRange(0, 1); },
         {"beforeDelete(0,1)", "changing", "change", "deleted(0,1)"}, {"b", "c"}},
        {"insert empty lines", [](TTextEditStringList& l) { l.InsertEmptyLines(1, 2); },
         {"changing", "beforeInsert(1,2)", "inserted(1,2)", "change"}, {"a", "", "", "b", "c"}},
        {"exchange", [](TTextEditStringList& l) { l.Exchange(0, 2); }, {"changing", "change"}, {"c", "b", "a"}},
        {"clear", [](TTextEditStringList& l) { l.Clear(); }, {"changing", "cleared", "change"}, {}},
        {"add strings", [](TTextEditStringList& l) { l.AddStrings(QStringList{"d", "e"}); },
         {"changing", "inserted(3,2)", "change"}, {"a", "b", "c", "d", "e"}},
    };
    for (const TCase& c : cases) {
        TTextEditStringList list;
        list.SetText("a\r\nb\r\nc");
        TEventLog log;
        log.Attach(list);
        c.Op(list);
        EXPECT_EQ(log.Events, c.Events) << c.Name;
        EXPECT_EQ(Lines(list), c.After) << c.Name;
    }
}

TEST(TextEditLines, WritesOutOfRangeRaiseAndChangeNothing)
{
    TTextEditStringList list;
    list.SetText("a\r\nb");
    TEventLog log;
    log.Attach(list);
    const std::function<void()> writes[] = {
        [&] { list.Put(5, "x"); },       [&] { list.Put(-1, "x"); },         [&] { list.Insert(3, "x"); },
        [&] { list.Delete(2); },         [&] { list.DeleteLineRange(2, 1); }, [&] { list.Exchange(0, 2); },
        [&] { list.PutObject(2, nullptr); }, [&] { list.SetLineRange(-1, 0); }, [&] { list.InsertEmptyLines(3, 1); },
    };
    for (const auto& write : writes)
        EXPECT_THROW(write(), ETextEditStringList);
    try {
        list.Delete(7);
    } catch (const ETextEditStringList& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Invalid stringlist index 7"));
    }
    EXPECT_TRUE(log.Events.isEmpty());
    EXPECT_EQ(Lines(list), (QStringList{"a", "b"}));
    EXPECT_THROW(list.SetCapacity(1), ETextEditListError);
    // Reads out of range are quiet.
    EXPECT_EQ(list.Get(9), QString());
    EXPECT_EQ(list.GetObject(-1), nullptr);
    EXPECT_EQ(list.ExpandedLineLength(9), 0);
    EXPECT_EQ(list.LineExtra(2), nullptr);
}

TEST(TextEditLines, ExpandedFormsAndTheLongestLine)
{
    TTextEditStringList list;
    list.SetTabWidth(4);
    list.SetText(QStringLiteral("a\tb\r\nshort\r\n中文中文中"));
    EXPECT_EQ(list.ExpandedLine(0), QStringLiteral("a\t\t\tb"));
    EXPECT_EQ(list.ExpandedLineLength(0), 5);
    EXPECT_TRUE(list.LineFlags(0) & lfHasTabs);
    EXPECT_EQ(list.LongestLineLength(), 10);
    list.Exchange(2, 0);  // the cached line moves with its text
    EXPECT_EQ(list.LongestLineLength(), 10);
    list.Put(1, "a much longer line");
    EXPECT_EQ(list.LongestLineLength(), 18);
    list.SetTabWidth(1);
    EXPECT_EQ(list.ExpandedLine(2), QStringLiteral("a b"));
    EXPECT_EQ(list.Text(), QStringLiteral("中文中文中\r\na much longer line\r\na\tb"));
}

// The cached longest line follows every kind of change without a rescan
// going wrong: after each step it equals the longest line counted afresh.
TEST(TextEditLines, LongestLineFollowsEveryChange)
{
    TTextEditStringList list;
    list.SetText(QStringLiteral("ab\r\nabcd\r\nabc"));
    auto counted = [&] {
        int longest = 0;
        for (int k = 0; k < list.Count(); ++k)
            longest = std::max(longest, list.ExpandedLineLength(k));
        return longest;
    };
    const std::vector<std::function<void()>> steps{
        [&] { list.Put(0, QStringLiteral("abcdefg")); },         // another line grows past it
        [&] { list.Put(0, QStringLiteral("a")); },               // the longest shrinks
        [&] { list.Insert(0, QStringLiteral("中文中文中文")); },  // a longer line comes in before it
        [&] { list.InsertEmptyLines(1, 3); },                    // empty lines shift it
        [&] { list.Delete(2); },                                 // a line before it goes
        [&] { list.Delete(0); },                                 // the longest itself goes
        [&] { list.AddStrings(QStringList{QStringLiteral("x"), QStringLiteral("0123456789")}); },
        [&] { list.DeleteLineRange(0, 2); },
        [&] { list.Put(list.Count() - 1, QStringLiteral("0123456789ab")); },  // the longest grows
        [&] { list.Add(QStringLiteral("\t\t")); },               // tabs count expanded
    };
    EXPECT_EQ(list.LongestLineLength(), counted());
    for (size_t i = 0; i < steps.size(); ++i) {
        steps[i]();
        EXPECT_EQ(list.LongestLineLength(), counted()) << "step " << i;
    }
    EXPECT_EQ(list.LongestLineLength(), 16);
}

TEST(TextEditLines, StatesFollowChanges)
{
    TTextEditStringList list;
    list.LoadFromBytes("a\r\nb");
    list.Put(1, "c");
    EXPECT_EQ(*list.LineExtra(0), lsUnchanged);
    EXPECT_EQ(*list.LineExtra(1), lsChanged);
    TTextEditStringList copy;
    copy.AddStrings(list);
    EXPECT_EQ(*copy.LineExtra(0), lsUnchanged);
    EXPECT_EQ(*copy.LineExtra(1), lsChanged);
}

TEST(TextEditLines, InsertStringsAnnouncesOnce)
{
    TTextEditStringList list;
    list.SetText(QStringLiteral("first\r\nlast"));
    QStringList events;
    list.OnLinesInserted = [&](TTextEditStringList*, int index, int count) {
        events << QStringLiteral("inserted %1 %2 %3").arg(index).arg(count).arg(list.Get(index));
    };
    list.OnChange = [&](TTextEditStringList*) { events << QStringLiteral("changed"); };
    list.InsertStrings(1, {QStringLiteral("a"), QStringLiteral("a much longer line"), QString()});
    // The texts are in place when the insertion is announced.
    EXPECT_EQ(events, (QStringList{QStringLiteral("inserted 1 3 a"), QStringLiteral("changed")}));
    EXPECT_EQ(list.ToStringList(), (QStringList{QStringLiteral("first"), QStringLiteral("a"),
                                                QStringLiteral("a much longer line"), QString(), QStringLiteral("last")}));
    EXPECT_EQ(list.LongestLineLength(), 18);
    EXPECT_THROW(list.InsertStrings(9, {QStringLiteral("x")}), ETextEditError);
}

// Every kind of line comes back exactly as it went in, through each way of
// storing it, with its cell length known without a second look.
TEST(TextEditLines, KeepsEveryCharacterExactly)
{
    const QChar loneHigh(char16_t(0xD83D));
    const QChar loneLow(char16_t(0xDE00));
    const QStringList samples{
        QString(),
        QStringLiteral("plain ASCII words"),
        QStringLiteral("caf\u00e9 \u00ff\u0080"),
        QStringLiteral("中文 and English 你好"),
        QStringLiteral("emoji \U0001F600 pair"),
        QStringLiteral("lone ") + loneHigh + QStringLiteral(" high"),
        loneLow + QStringLiteral("中"),
        QStringLiteral("\u07ff\u0800\uffff"),
        QString(100000, QChar(0x4E2D)),  // longer than a chunk
    };
    TTextEditStringList list;
    list.AddStrings(samples);
    ASSERT_EQ(list.Count(), samples.size());
    for (int i = 0; i < samples.size(); ++i) {
        EXPECT_EQ(list.Get(i), samples[i]) << i;
        EXPECT_EQ(list.ExpandedLineLength(i), CellLength(samples[i])) << i;
    }
    // Rewritten in reverse order: each line takes the bytes of another kind.
    for (int i = 0; i < samples.size(); ++i)
        list.Put(i, samples[samples.size() - 1 - i]);
    for (int i = 0; i < samples.size(); ++i)
        EXPECT_EQ(list.Get(i), samples[samples.size() - 1 - i]) << i;
    EXPECT_EQ(list.LongestLineLength(), 200000);
}

// Lines rewritten, inserted and deleted many times over (enough for the
// store to pack its bytes anew several times) still read as a plain list
// of strings that took the same steps.
TEST(TextEditLines, ManyEditsReadBackLikeAPlainList)
{
    TTextEditStringList list;
    QStringList expected;
    // Enough lines that the bytes of old versions pile up in chunks that
    // still hold live lines.
    for (int i = 0; i < 20000; ++i)
        expected << QStringLiteral("line %1 中文").arg(i);
    list.AddStrings(expected);
    std::uint32_t seed = 12345;
    auto next = [&seed](std::uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % n;
    };
    for (int step = 0; step < 100000; ++step) {
        const int index = static_cast<int>(next(static_cast<std::uint32_t>(expected.size())));
        const QString text = QStringLiteral("edit %1 ").arg(step) + QString(static_cast<int>(next(40)), QChar(next(2) ? u'x' : u'字'));
        switch (next(8)) {
        case 0: list.Insert(index, text); expected.insert(index, text); break;
        case 1:
            if (expected.size() > 100) {
                list.Delete(index);
                expected.removeAt(index);
            }
            break;
        case 2: {
            const int other = static_cast<int>(next(static_cast<std::uint32_t>(expected.size())));
            list.Exchange(index, other);
            expected.swapItemsAt(index, other);
            break;
        }
        default: list.Put(index, text); expected[index] = text; break;
        }
        if (step % 10000 == 0) {
            ASSERT_EQ(list.ToStringList(), expected) << "step " << step;
        }
    }
    EXPECT_EQ(list.ToStringList(), expected);
    list.Clear();
    list.Add(QStringLiteral("after clearing"));
    EXPECT_EQ(list.ToStringList(), QStringList{QStringLiteral("after clearing")});
}

// Text is split at CR LF, CR and LF straight into new lines, the tail joining
// the last of them, with one announcement.
TEST(TextEditLines, InsertTextSplitsStraightIntoLines)
{
    struct TCase {
        QString Text;
        QString Tail;
        QStringList Lines;
    } cases[] = {
        {"a\r\nb\nc\rd", "T", {"a", "b", "c", "dT"}},
        {"x\r\n", "T", {"x", "T"}},
        {"", "T", {"T"}},
        {"", "", {""}},
        {"\n\r", "", {"", "", ""}},
        {QStringLiteral("中\r\n\r\n文"), "", {QStringLiteral("中"), "", QStringLiteral("文")}},
    };
    for (const TCase& c : cases) {
        TTextEditStringList list;
        list.SetText(QStringLiteral("first\r\nlast"));
        QStringList events;
        list.OnLinesInserted = [&](TTextEditStringList*, int index, int count) {
            events << QStringLiteral("inserted %1 %2").arg(index).arg(count);
        };
        EXPECT_EQ(list.InsertText(1, c.Text, c.Tail), c.Lines.size()) << c.Text.toStdString();
        QStringList lines = QStringList{"first"} + c.Lines + QStringList{"last"};
        EXPECT_EQ(list.ToStringList(), lines) << c.Text.toStdString();
        EXPECT_EQ(events, QStringList{QStringLiteral("inserted 1 %1").arg(c.Lines.size())});
        EXPECT_EQ(*list.LineExtra(1), lsChanged);
    }
    TTextEditStringList list;
    EXPECT_THROW(list.InsertText(1, QStringLiteral("x")), ETextEditError);
}

// Highlighter ranges and objects stay with their lines through insertions,
// deletions and exchanges.
TEST(TextEditLines, RangesAndObjectsMoveWithTheirLines)
{
    TTextEditStringList list;
    list.SetText(QStringLiteral("a\r\nb\r\nc"));
    EXPECT_EQ(list.LineRange(1), -1);
    EXPECT_EQ(list.GetObject(1), nullptr);
    int tag = 0;
    list.SetLineRange(1, 7);
    list.PutObject(2, &tag);
    list.Insert(0, QStringLiteral("new"));
    list.InsertText(0, QStringLiteral("x\ny"));
    // a b c at 3 4 5 now.
    EXPECT_EQ(list.LineRange(4), 7);
    EXPECT_EQ(list.GetObject(5), &tag);
    EXPECT_EQ(list.LineRange(0), -1);
    list.Exchange(4, 5);
    EXPECT_EQ(list.LineRange(5), 7);
    EXPECT_EQ(list.GetObject(4), &tag);
    list.DeleteLineRange(0, 3);
    EXPECT_EQ(list.Get(2), QStringLiteral("b"));
    EXPECT_EQ(list.LineRange(2), 7);
    EXPECT_EQ(list.GetObject(1), &tag);
    list.Delete(1);
    EXPECT_EQ(list.GetObject(1), nullptr);
    EXPECT_EQ(list.LineRange(1), 7);
}
