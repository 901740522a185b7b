#include "AnsiText.h"

#include <gtest/gtest.h>

#include <random>

TEST(AnsiText, GbkTextKeepsItsBytes)
{
    const QByteArray gbk("\xD6\xD0\xCE\xC4 abc \xA1\xA3", 11);  // "中文 abc 。"
    EXPECT_EQ(AnsiToString(gbk), QStringLiteral("中文 abc 。"));
    EXPECT_EQ(StringToAnsi(QStringLiteral("中文 abc 。")), gbk);
}

TEST(AnsiText, CharactersOutsideGbkAreNotLost)
{
    const QString text = QStringLiteral("caf\u00e9 \U0001F600 \u20ac");
    EXPECT_EQ(AnsiToString(StringToAnsi(text)), text);
}

TEST(AnsiText, DamagedBytesDecodeToReplacementAndTheRestSurvives)
{
    const QByteArray bytes("ok\xFF" "end", 6);
    const QString text = AnsiToString(bytes);
    EXPECT_TRUE(text.startsWith(QStringLiteral("ok")));
    EXPECT_TRUE(text.endsWith(QStringLiteral("end")));
    EXPECT_TRUE(text.contains(QChar(0xFFFD)));
}

TEST(AnsiText, LongTextConvertsWhole)
{
    QString text;
    for (int i = 0; i < 5000; ++i)
        text += QStringLiteral("第%1句 sentence ").arg(i);
    EXPECT_EQ(AnsiToString(StringToAnsi(text)), text);
}

TEST(AnsiText, TrailBytesInTheAsciiRangeStayWithTheirCharacter)
{
    // 0x81 0x40 is one character whose second byte is "@"; an ASCII letter
    // and a four-byte sequence follow.
    const QByteArray bytes("\x81\x40" "A\x81\x30\x81\x30" "b", 8);
    EXPECT_EQ(AnsiToString(bytes), QStringLiteral("\u4E02A\u0080b"));
    EXPECT_EQ(StringToAnsi(QStringLiteral("\u4E02A\u0080b")), bytes);
    EXPECT_EQ(AnsiToString(QByteArray("tail\x81", 5)), QStringLiteral("tail\uFFFD"));
}

TEST(AnsiText, KeepingBytesGivesBackAnyBytes)
{
    // The euro byte of GBK, a lone lead byte at the end, UTF-8, a four-byte
    // GB18030 sequence, and the GB18030 form of a character in the range
    // that stands for raw bytes.
    const QByteArray escapeRangeChar = StringToAnsi(QString(QChar(0xF780)));
    ASSERT_FALSE(escapeRangeChar.isEmpty());
    const struct {
        QByteArray Bytes;
        QString Text;
    } rows[] = {
        {QByteArray("5\x80", 2), QStringLiteral("5\uF780")},
        {QByteArray("\xD6\xD0\x81", 3), QStringLiteral("中\uF781")},
        {QByteArray("\x81\x30\x81\x30", 4), QStringLiteral("\u0080")},
        {QByteArray("\xFF\xFE", 2), QStringLiteral("\uF7FF\uF7FE")},
        {escapeRangeChar, QString()},
        {QStringLiteral("naïve 中文").toUtf8(), QString()},
    };
    for (const auto& r : rows) {
        const QString text = AnsiToStringKeepingBytes(r.Bytes);
        if (!r.Text.isNull()) {
            EXPECT_EQ(text, r.Text) << r.Bytes.toHex().toStdString();
        }
        // A character of the range is taken apart, never read as itself.
        EXPECT_FALSE(text.contains(QChar(0xF780)) && r.Bytes == escapeRangeChar);
        EXPECT_EQ(StringToAnsiKeepingBytes(text), r.Bytes) << r.Bytes.toHex().toStdString();
    }
    // Good GBK text reads as it does through the plain conversion.
    const QString gbk = QStringLiteral("中文 abc 。\U0001F600");
    EXPECT_EQ(AnsiToStringKeepingBytes(StringToAnsi(gbk)), gbk);
    EXPECT_EQ(StringToAnsiKeepingBytes(gbk), StringToAnsi(gbk));
}

TEST(AnsiText, KeepingBytesRoundTripsRandomBytes)
{
    std::mt19937 random(20261211);
    for (int round = 0; round < 2000; ++round) {
        QByteArray bytes(static_cast<qsizetype>(random() % 40), Qt::Uninitialized);
        for (char& b : bytes) {
            // Mostly the bytes of double-byte and four-byte sequences.
            const unsigned r = random();
            b = static_cast<char>(r % 4 == 0 ? 0x30 + (r >> 8) % 10 : 0x80 + (r >> 8) % 128);
            if (r % 16 == 1)
                b = static_cast<char>(r >> 8);
        }
        EXPECT_EQ(StringToAnsiKeepingBytes(AnsiToStringKeepingBytes(bytes)), bytes) << bytes.toHex().toStdString();
    }
}

// A file's encoding: a mark names it; without one, bytes that are not whole
// UTF-8 characters (an overlong form, a surrogate) are GBK here, and UTF-8
// with a character of three bytes or more is UTF-8 (also one cut off at
// the very end). UTF-8 of two-byte characters only is UTF-8 where a run of
// them holds one that GBK would read outside GB2312 or, read as UTF-8 as
// Latin letters, touches an ASCII letter (English with phonetics or
// accents), GBK where UTF-8 reads them as other letters (学 as "ѧ") or runs
// of two characters or more stand apart (short Chinese words), by which
// there are more of (TextFileEncodingTest.cpp has the other code pages).
TEST(AnsiText, TheEncodingOfATextFile)
{
    const auto gbk = [](const char16_t* text) { return StringToAnsi(QString::fromUtf16(text)); };
    const auto utf8 = [](const char16_t* text) { return QString::fromUtf16(text).toUtf8(); };
    const struct {
        const char* Name;
        QByteArray Bytes;
        TTextFileEncoding Encoding;
    } rows[] = {
        {"empty", QByteArray(), TTextFileEncoding::Ansi},
        {"ASCII", "Lesson one\r\n", TTextFileEncoding::Ansi},
        {"UTF-8, Chinese", QStringLiteral("第一课 one").toUtf8(), TTextFileEncoding::Utf8},
        {"UTF-8, four bytes", QStringLiteral("a😀").toUtf8(), TTextFileEncoding::Utf8},
        {"GBK, Chinese", StringToAnsi(QStringLiteral("第一课 one")), TTextFileEncoding::Ansi},
        {"GBK 学习 in a path, valid UTF-8", gbk(u"/home/li/学习/lesson1.pibo"), TTextFileEncoding::Ansi},
        {"GBK 同学 alone, valid UTF-8", gbk(u"同学"), TTextFileEncoding::Ansi},
        {"GBK 停止 in a line, valid UTF-8", gbk(u"停止\r\n"), TTextFileEncoding::Ansi},
        {"GBK 全选 between ASCII, valid UTF-8", gbk(u"a 全选 b"), TTextFileEncoding::Ansi},
        {"GBK words in an answer file, valid UTF-8", gbk(u"/home/li/lesson1.pibo\r\n同学@@##$$2\r\n学习 English@@##$$1\r\n"),
         TTextFileEncoding::Ansi},
        {"GBK, one character alone, valid UTF-8", gbk(u"学\r\n"), TTextFileEncoding::Ansi},
        // Outside GB2312 in GBK: ˈ CB 88, ɔ C9 94, ː CB 90, ə C9 99, ŋ C5 8B, à C3 A0.
        {"UTF-8, stress and length marks", utf8(u"water /ˈwɔːtə/"), TTextFileEncoding::Utf8},
        {"UTF-8, θɪŋ", utf8(u"think /θɪŋk/"), TTextFileEncoding::Utf8},
        {"UTF-8, à standing apart", utf8(u"à la carte"), TTextFileEncoding::Utf8},
        // Common GB2312 characters in GBK, touching a letter.
        {"UTF-8, é at a word's end", utf8(u"café"), TTextFileEncoding::Utf8},
        {"UTF-8, ï inside a word", utf8(u"naïve"), TTextFileEncoding::Utf8},
        {"UTF-8, ðɪ before a letter", utf8(u"this /ðɪs/"), TTextFileEncoding::Utf8},
        {"UTF-8, ü ñ ç", utf8(u"für señor garçon"), TTextFileEncoding::Utf8},
        {"UTF-8, Spanish punctuation", utf8(u"¿Qué? ¡Hola!"), TTextFileEncoding::Utf8},
        {"UTF-8, a sign and a word", utf8(u"£5 for a café"), TTextFileEncoding::Utf8},
        {"UTF-8, one Chinese character among two-byte ones", utf8(u"café 中"), TTextFileEncoding::Utf8},
        {"UTF-8, a typographic quote", utf8(u"It’s"), TTextFileEncoding::Utf8},
        {"GBK that is valid UTF-8 with three bytes", gbk(u"唷班啊"), TTextFileEncoding::Utf8},
        {"GBK touching a letter, valid UTF-8", gbk(u"学习English"), TTextFileEncoding::Ansi},
        {"GBK touching a letter, valid UTF-8 of accented letters", gbk(u"猫cat"), TTextFileEncoding::Utf8},
        {"UTF-8 cut off at the end", QStringLiteral("第一").toUtf8().chopped(1), TTextFileEncoding::Utf8},
        {"UTF-8 of two-byte characters cut off", utf8(u"café").chopped(1), TTextFileEncoding::Ansi},
        {"an overlong form", "a\xC0\xAF", TTextFileEncoding::Ansi},
        {"a surrogate", "a\xED\xA0\x80", TTextFileEncoding::Ansi},
        {"above U+10FFFF", "a\xF4\x90\x80\x80", TTextFileEncoding::Ansi},
        {"UTF-8 mark", "\xEF\xBB\xBF" "abc", TTextFileEncoding::Utf8WithMark},
        {"only a UTF-8 mark", "\xEF\xBB\xBF", TTextFileEncoding::Utf8WithMark},
        {"UTF-8 mark, then GBK", QByteArray("\xEF\xBB\xBF") + StringToAnsi(QStringLiteral("中")), TTextFileEncoding::Utf8WithMark},
        {"UTF-16LE mark", QByteArray("\xFF\xFE" "a\0", 4), TTextFileEncoding::Utf16LE},
        {"UTF-16BE mark", QByteArray("\xFE\xFF\0a", 4), TTextFileEncoding::Utf16BE},
    };
    for (const auto& r : rows)
        EXPECT_EQ(int(DetectTextFileEncoding(r.Bytes)), int(r.Encoding)) << r.Name;
}

// The program's own text files are GBK with CR LF ends, unless their GBK
// bytes would be read back as another encoding: those few are UTF-8 after
// its mark, and every file reads back as the lines written.
TEST(AnsiText, TheProgramsOwnTextFilesReadBackAsWritten)
{
    const auto readBack = [](const QByteArray& bytes) {
        switch (DetectTextFileEncoding(bytes)) {
        case TTextFileEncoding::Ansi: return AnsiToString(bytes);
        case TTextFileEncoding::Utf8WithMark: return QString::fromUtf8(bytes.mid(3));
        default: return QStringLiteral("read as another encoding");
        }
    };
    const struct {
        const char* Name;
        QStringList Lines;
        bool Gbk;
    } files[] = {
        {"short words", {QStringLiteral("/home/li/学习/lesson1.pibo"), QStringLiteral("同学 停止 全选")}, true},
        {"ASCII and empty lines", {QStringLiteral("00:00.50"), QString(), QStringLiteral("Hello.")}, true},
        {"no lines", {}, true},
        {"accented English and phonetics", {QStringLiteral("café naïve"), QStringLiteral("/θɪŋk/ ¿Qué?")}, true},
        {"GBK valid as UTF-8 with three bytes", {QStringLiteral("唷班啊")}, false},
        {"GBK valid as UTF-8, a word touching a letter", {QStringLiteral("学习English")}, true},
        {"GBK valid as UTF-8 of accented letters touching a letter", {QStringLiteral("猫cat")}, false},
        // 锘 is EF BB in GBK, and 考 starts with BF: a UTF-8 mark.
        {"GBK starting with the bytes of a UTF-8 mark", {QStringLiteral("锘考"), QStringLiteral("第二行")}, false},
    };
    for (const auto& f : files) {
        SCOPED_TRACE(f.Name);
        const QByteArray bytes = AnsiTextFileBytes(f.Lines);
        QString text;
        for (const QString& line : f.Lines)
            text += line + QStringLiteral("\r\n");
        if (f.Gbk)
            EXPECT_EQ(bytes, StringToAnsi(text));
        else
            EXPECT_EQ(bytes, QByteArray("\xEF\xBB\xBF") + text.toUtf8());
        EXPECT_EQ(readBack(bytes), text);
    }
}

// Bytes written without a mark read back as written when they are found to
// be in their encoding, or are plain ASCII (the same text either way); a
// marked file always does.
TEST(AnsiText, WhetherAFileReadsBackInTheEncodingItWasWrittenIn)
{
    const struct {
        const char* Name;
        QByteArray Bytes;
        TTextFileEncoding Written;
        bool ReadsBack;
    } rows[] = {
        {"UTF-8 of \"é\" alone", QStringLiteral("é\n").toUtf8(), TTextFileEncoding::Utf8, false},
        {"UTF-8 of \"café\"", QStringLiteral("café\n").toUtf8(), TTextFileEncoding::Utf8, true},
        {"UTF-8 of ASCII", "Lesson one\n", TTextFileEncoding::Utf8, true},
        {"UTF-8 of nothing", QByteArray(), TTextFileEncoding::Utf8, true},
        {"UTF-8 starting with U+FEFF", QStringLiteral("\uFEFFx 中").toUtf8(), TTextFileEncoding::Utf8, false},
        {"GBK of 学习", StringToAnsi(QStringLiteral("学习")), TTextFileEncoding::Ansi, true},
        {"GBK of 涓瑻", StringToAnsi(QStringLiteral("涓瑻")), TTextFileEncoding::Ansi, false},
        {"GBK of ASCII", "Lesson one\r\n", TTextFileEncoding::Ansi, true},
        {"marked UTF-8", QByteArray("\xEF\xBB\xBF") + QStringLiteral("é").toUtf8(), TTextFileEncoding::Utf8WithMark, true},
        {"marked UTF-16LE", QByteArray("\xFF\xFE" "a\0", 4), TTextFileEncoding::Utf16LE, true},
    };
    for (const auto& r : rows)
        EXPECT_EQ(TextFileReadsBackAs(r.Bytes, r.Written), r.ReadsBack) << r.Name;
}
