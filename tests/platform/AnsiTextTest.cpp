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

// A file's encoding: a mark names it; without one, only bytes that are whole
// UTF-8 characters (no overlong form, no surrogate, nothing cut off) with one
// of three bytes or more among them are UTF-8; anything else is GBK: short
// GBK words are often valid UTF-8 of two-byte characters, never of longer
// ones, and every Chinese character in UTF-8 takes three bytes.
TEST(AnsiText, TheEncodingOfATextFile)
{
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
        {"GBK 学习, valid UTF-8", StringToAnsi(QStringLiteral("/home/li/学习/lesson1.pibo")), TTextFileEncoding::Ansi},
        {"GBK 同学, valid UTF-8", StringToAnsi(QStringLiteral("同学")), TTextFileEncoding::Ansi},
        {"GBK 停止, valid UTF-8", StringToAnsi(QStringLiteral("停止\r\n")), TTextFileEncoding::Ansi},
        {"GBK 全选, valid UTF-8", StringToAnsi(QStringLiteral("a 全选 b")), TTextFileEncoding::Ansi},
        {"UTF-8 of two-byte characters only", QStringLiteral("naïve café").toUtf8(), TTextFileEncoding::Ansi},
        {"UTF-8, one Chinese character among two-byte ones", QStringLiteral("café 中").toUtf8(), TTextFileEncoding::Utf8},
        {"UTF-8, a typographic quote", QStringLiteral("It’s").toUtf8(), TTextFileEncoding::Utf8},
        {"GBK that is valid UTF-8 with three bytes", StringToAnsi(QStringLiteral("唷班啊")), TTextFileEncoding::Utf8},
        {"UTF-8 cut off at the end", QStringLiteral("第一").toUtf8().chopped(1), TTextFileEncoding::Ansi},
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
        {"GBK valid as UTF-8 with three bytes", {QStringLiteral("唷班啊")}, false},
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
