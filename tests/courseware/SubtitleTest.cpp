// Subtitle files of audio and video lessons: reading every format in every
// text encoding, writing back byte for byte in ANSI with CR LF, the ".lrc"
// shift, lines that cannot be read, and long times.

#include "UPiboAudioClass.h"
#include "UPiboVideoClass.h"

#include "AnsiText.h"
#include "SubtitleText.h"
#include "TestSupport.h"
#include "TextSamples.h"
#include "UCommonFun.h"

#include <QtCore/QByteArray>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QStringDecoder>
#include <QtCore/QStringEncoder>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

namespace {

enum TEncoding { enGbk, enUtf8, enUtf8Bom, enUtf16Bom };

const char* EncodingName(TEncoding e)
{
    switch (e) {
    case enGbk: return "GBK";
    case enUtf8: return "UTF-8";
    case enUtf8Bom: return "UTF-8 with mark";
    case enUtf16Bom: return "UTF-16LE with mark";
    }
    return "";
}

QByteArray Encode(const QString& text, TEncoding e)
{
    switch (e) {
    case enGbk: return StringToAnsi(text);
    case enUtf8: return text.toUtf8();
    case enUtf8Bom: return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
    case enUtf16Bom: {
        QStringEncoder utf16(QStringConverter::Utf16LE);
        return QByteArray("\xFF\xFE") + QByteArray(utf16.encode(text));
    }
    }
    return {};
}

const TEncoding AllEncodings[] = {enGbk, enUtf8, enUtf8Bom, enUtf16Bom};

// A kind of subtitle file: its reader and writer, and the name a test writes
// records back to.
template <class TItems>
struct TFormat {
    bool (*Load)(TItems& items, const QString& mediaPath, int* errorLine);
    bool (*Save)(const TItems& items, const QString& path);
    QString Copy;
};

const TFormat<TAudioLrcItems> Plrc{&LoadLrcFile, &SavePlrcFile, QStringLiteral("copy.plrc")};
const TFormat<TVideoLrcItems> Srt{&LoadSrtFile, &SaveSrtFile, QStringLiteral("copy.srt")};

// A file's text and what reading it gives: the result, the error line (from
// 1; 0 for none) and one field of each record read.
struct TReadCase {
    const char* Name;
    const char* Text;
    bool Ok;
    int ErrorLine;
    QStringList Read;
};

class SubtitleTest : public ::testing::Test {
protected:
    QString PathOf(const QString& name) const { return FDir.filePath(name); }
    QString Write(const QString& name, const QByteArray& bytes)
    {
        const QString path = PathOf(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        return path;
    }
    QByteArray Read(const QString& name) const
    {
        QFile f(PathOf(name));
        if (!f.open(QIODevice::ReadOnly))
            return QByteArray("<missing>");
        return f.readAll();
    }
    QStringList Files() const { return QDir(FDir.path()).entryList(QDir::Files, QDir::Name); }
    QString Media() const { return PathOf(QStringLiteral("lesson.wav")); }
    QString Video() const { return PathOf(QStringLiteral("film.avi")); }

    // text written as the file name in every encoding and read next to media:
    // true without an error line, the records handed to check(items, what),
    // the file left as it was and alone in the folder; the records written
    // back are the ANSI bytes of text.
    template <class TItems, class TCheck>
    void ExpectEveryEncodingReadsAndWritesBack(const TFormat<TItems>& format, const QString& name,
                                               const QString& text, const QString& media, TCheck&& check)
    {
        const QByteArray ansi = StringToAnsi(text);
        for (TEncoding e : AllEncodings) {
            const std::string what = name.toStdString() + " " + EncodingName(e);
            const QByteArray source = Encode(text, e);
            Write(name, source);
            TItems items;
            int errorLine = -1;
            ASSERT_TRUE(format.Load(items, media, &errorLine)) << what;
            EXPECT_EQ(errorLine, 0) << what;
            check(items, what);
            if (HasFatalFailure())
                return;
            // Reading leaves the user's file as it was, where it was.
            EXPECT_EQ(Read(name), source) << what;
            EXPECT_EQ(Files(), QStringList{name}) << what;

            ASSERT_TRUE(format.Save(items, PathOf(format.Copy))) << what;
            EXPECT_EQ(Read(format.Copy), ansi) << what;
            QFile::remove(PathOf(format.Copy));
        }
    }

    // Each case's text written as the file name and read next to media: the
    // result, the error line and the field of the records read.
    template <class TItems>
    void ExpectReadCases(const TFormat<TItems>& format, const QString& name, const QString& media,
                         std::span<const TReadCase> cases, QString TItems::value_type::*field)
    {
        for (const TReadCase& c : cases) {
            Write(name, QByteArray(c.Text));
            TItems items;
            int errorLine = -1;
            EXPECT_EQ(format.Load(items, media, &errorLine), c.Ok) << c.Name;
            EXPECT_EQ(errorLine, c.ErrorLine) << c.Name;
            QStringList read;
            for (const auto& item : items)
                read.append(item.*field);
            EXPECT_EQ(read, c.Read) << c.Name;
        }
    }

    QTemporaryDir FDir;
};

// ---------------------------------------------------------------------------
// ".plrc"

const QString PlrcText = QString::fromUtf8(
    "00:00.00\r\n"
    "Hello, how are you?\r\n"
    "你好，你好吗？\r\n"
    "00:02.35\r\n"
    " Fine, thanks.\r\n"
    "很好，谢谢。\r\n"
    "01:05.90\r\n"
    "\r\n"
    "\r\n"
    "99:59.99\r\n"
    "The last one\r\n"
    "最后一句\r\n");

// The line ends of every kind, empty lines, a line longer than the lines
// that share a block and lines enough for many blocks: each line as
// written, empty ones empty but not null (as a part of a text is), and each
// followed by the zero a QString's characters end with.
TEST(SplitTextLinesTest, LinesReadAsWrittenEachEndingWithAZero)
{
    const QString longLine = QString(5000, u'x') + QStringLiteral("尾");
    const struct {
        const char* Name;
        QString Text;
        QStringList Lines;
    } cases[] = {
        {"nothing", QString(), {}},
        {"one line without its end", QStringLiteral("a"), {QStringLiteral("a")}},
        {"CR LF at the end", QStringLiteral("a\r\n"), {QStringLiteral("a")}},
        {"LF, CR LF and a lone CR", QStringLiteral("a\nb\r\nc\rd"),
         {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")}},
        {"empty lines", QStringLiteral("\r\n\n\ra\n\r"),
         {QStringLiteral(""), QStringLiteral(""), QStringLiteral(""), QStringLiteral("a"), QStringLiteral("")}},
        {"a long line among short ones", QStringLiteral("a\r\n") + longLine + QStringLiteral("\r\nb"),
         {QStringLiteral("a"), longLine, QStringLiteral("b")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const QStringList lines = SplitTextLines(c.Text);
        EXPECT_EQ(lines, c.Lines);
        for (const QString& line : lines) {
            EXPECT_FALSE(line.isNull());
            EXPECT_EQ(line.constData()[line.size()], QChar(u'\0')) << line.toStdString();
        }
    }

    // Half a million sentences' lines of one to forty characters.
    QStringList written;
    QString text;
    for (int i = 0; i < 500000; ++i) {
        written << QString(1 + i % 40, QChar(u'a' + i % 26));
        text += written.back() + (i % 3 == 0 ? QStringLiteral("\r\n") : i % 3 == 1 ? QStringLiteral("\n") : QStringLiteral("\r"));
    }
    const QStringList lines = SplitTextLines(text);
    ASSERT_EQ(lines, written);
    for (const QString& line : lines)
        ASSERT_EQ(line.constData()[line.size()], QChar(u'\0')) << line.toStdString();
}

// Lines that share their characters with others change as lines of their
// own do: the others stay as they were, and a line left alone of its
// neighbours still takes what is added to it.
TEST(SplitTextLinesTest, ALineChangedLeavesTheOthersAsTheyWere)
{
    QStringList lines = SplitTextLines(QStringLiteral("ab\ncd\nef"));
    ASSERT_EQ(lines.size(), 3);
    lines[0] += QStringLiteral("XYZ");
    lines[2].prepend(QStringLiteral("0"));
    lines[1][0] = u'C';
    EXPECT_EQ(lines, (QStringList{QStringLiteral("abXYZ"), QStringLiteral("Cd"), QStringLiteral("0ef")}));

    QStringList again = SplitTextLines(QStringLiteral("gh\nij\nkl"));
    QString alone = again[1];
    again.clear();
    alone += QStringLiteral("-more");
    alone.prepend(QStringLiteral("more-"));
    EXPECT_EQ(alone, QStringLiteral("more-ij-more"));
    EXPECT_EQ(alone.constData()[alone.size()], QChar(u'\0'));
}

TEST_F(SubtitleTest, PlrcReadsInEveryEncodingAndWritesBackTheSameAnsiBytes)
{
    const auto check = [](const TAudioLrcItems& items, const std::string& what) {
        ASSERT_EQ(items.size(), 4) << what;
        EXPECT_EQ(items[0].StartTime, QStringLiteral("00:00.00"));
        EXPECT_EQ(items[0].English, QStringLiteral("Hello, how are you?"));
        EXPECT_EQ(items[0].China, QString::fromUtf8("你好，你好吗？"));
        EXPECT_EQ(items[1].English, QStringLiteral(" Fine, thanks."));  // nothing is trimmed
        EXPECT_TRUE(items[2].English.isEmpty());
        EXPECT_TRUE(items[2].China.isEmpty());
        EXPECT_EQ(items[3].StartTime, QStringLiteral("99:59.99"));
        for (const TAudioLrcItem& item : items) {
            EXPECT_TRUE(item.EndTime.isEmpty());
            EXPECT_FALSE(item.Selected);
        }
    };
    ExpectEveryEncodingReadsAndWritesBack(Plrc, QStringLiteral("lesson.plrc"), PlrcText, Media(), check);
}

TEST_F(SubtitleTest, PlrcWithABadTimeLineHasNoSentences)
{
    // The start times read.
    const TReadCase cases[] = {
        // A blank line is read as a time, fails the test and empties the list.
        {"blank line after the last group", "00:01.00\r\nA\r\nB\r\n\r\n", false, 4, {}},
        {"blank line before the first group", "\r\n00:01.00\r\nA\r\nB\r\n", false, 1, {}},
        {"bare LF and lone CR line ends", "00:01.00\nA\nB\r00:02.00\rC\rD", true, 0, {"00:01.00", "00:02.00"}},
        // A last group cut short by the end of the file is dropped.
        {"last group without its Chinese line", "00:01.00\r\nA\r\nB\r\n00:02.00\r\nC\r\n", true, 0,
         {"00:01.00"}},
        {"a time line alone at the end", "00:01.00\r\nA\r\nB\r\n00:02.00\r\n", true, 0, {"00:01.00"}},
        {"a bad time line in the middle", "00:01.00\r\nA\r\nB\r\n0:02.00\r\nC\r\nD\r\n00:03.00\r\nE\r\nF\r\n",
         false, 4, {}},
        {"seconds beyond 59", "00:61.00\r\nA\r\nB\r\n", false, 1, {}},
        {"any character before the hundredths", "00:12:34\r\nA\r\nB\r\n", true, 0, {"00:12:34"}},
    };
    ExpectReadCases(Plrc, QStringLiteral("lesson.plrc"), Media(), cases, &TAudioLrcItem::StartTime);
}

TEST_F(SubtitleTest, PlrcIsPreferredToLrcAndNoSubtitleIsAnEmptyLesson)
{
    TAudioLrcItems items;
    items.append(TAudioLrcItem{QStringLiteral("00:00.00"), {}, {}, {}, false});
    int errorLine = -1;
    EXPECT_TRUE(LoadLrcFile(items, Media(), &errorLine));
    EXPECT_TRUE(items.isEmpty());
    EXPECT_EQ(errorLine, 0);

    Write(QStringLiteral("lesson.lrc"), "[00:09.00]From the lrc\r\n");
    ASSERT_TRUE(LoadLrcFile(items, Media()));
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0].English, QStringLiteral("From the lrc"));

    Write(QStringLiteral("lesson.plrc"), "00:01.00\r\nFrom the plrc\r\n\r\n");
    ASSERT_TRUE(LoadLrcFile(items, Media()));
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0].English, QStringLiteral("From the plrc"));
}

// ---------------------------------------------------------------------------
// ".lrc"

TEST_F(SubtitleTest, LrcReadsSentenceLinesAndSkipsHeadersAndBlankLines)
{
    const QString text = QString::fromUtf8(
        "[ti:第一课 Lesson One]\r\n"
        "[ar:Somebody]\r\n"
        "[offset:+500]\r\n"
        "\r\n"
        "[01:02.50]Hello world\r\n"
        "   \r\n"
        "[01:04.00] A blank stays in front\r\n"
        "[01:06.00]\r\n"
        "[120:00.00]Two hours in\r\n");
    for (TEncoding e : AllEncodings) {
        const QByteArray source = Encode(text, e);
        Write(QStringLiteral("lesson.lrc"), source);
        TAudioLrcItems items;
        int errorLine = -1;
        ASSERT_TRUE(LoadLrcFile(items, Media(), &errorLine)) << EncodingName(e);
        EXPECT_EQ(errorLine, 0);
        ASSERT_EQ(items.size(), 4);
        EXPECT_EQ(items[0].StartTime, QStringLiteral("01:02.50"));
        EXPECT_EQ(items[0].English, QStringLiteral("Hello world"));
        EXPECT_TRUE(items[0].China.isEmpty());
        EXPECT_EQ(items[1].English, QStringLiteral(" A blank stays in front"));
        EXPECT_TRUE(items[2].English.isEmpty());
        EXPECT_EQ(items[3].StartTime, QStringLiteral("120:00.00"));
        EXPECT_EQ(items[3].English, QStringLiteral("Two hours in"));
        EXPECT_EQ(Read(QStringLiteral("lesson.lrc")), source);
        EXPECT_EQ(Files(), QStringList{QStringLiteral("lesson.lrc")});
    }
}

// One line of an ".lrc" read with the line before and after it; a bad time
// tag anywhere empties the whole list.
TEST_F(SubtitleTest, LrcLineEdgeCases)
{
    struct TCase {
        const char* Name;
        const char* Line;
        bool Ok;
        const char* Start;    // of the middle sentence, when Ok
        const char* English;  // of the middle sentence, when Ok
    };
    const TCase cases[] = {
        {"a sentence", "[01:02.50]Hello world", true, "01:02.50", "Hello world"},
        {"a blank after the bracket stays", "[01:02.50] Hello world", true, "01:02.50", " Hello world"},
        {"trailing blanks stay", "[01:02.50]Hello  ", true, "01:02.50", "Hello  "},
        {"no English", "[01:02.50]", true, "01:02.50", ""},
        {"characters 1 and 10 are not looked at", "(01:02.50)Hello", true, "01:02.50", "Hello"},
        {"any character before the hundredths", "[00:12:34]Hello", true, "00:12:34", "Hello"},
        {"three minute digits", "[100:00.30]Late", true, "100:00.30", "Late"},
        {"a leading blank", " [01:02.50]Hello world", false, "", ""},
        {"seconds of 60", "[01:60.00]Hello", false, "", ""},
        {"one minute digit", "[1:02.50]Hello", false, "", ""},
        {"plain text", "some words", false, "", ""},
        {"a tab before the tag", "\t[01:02.50]Hello", false, "", ""},
    };
    for (const TCase& c : cases) {
        Write(QStringLiteral("lesson.lrc"),
              QByteArray("[00:01.00]Before\r\n") + c.Line + QByteArray("\r\n[00:09.00]After\r\n"));
        TAudioLrcItems items;
        items.append(TAudioLrcItem{QStringLiteral("00:00.00"), {}, {}, QStringLiteral("stale"), false});
        int errorLine = -1;
        EXPECT_EQ(LoadLrcFile(items, Media(), &errorLine), c.Ok) << c.Name;
        if (!c.Ok) {
            EXPECT_EQ(errorLine, 2) << c.Name;
            EXPECT_TRUE(items.isEmpty()) << c.Name;
            continue;
        }
        EXPECT_EQ(errorLine, 0) << c.Name;
        ASSERT_EQ(items.size(), 3) << c.Name;
        EXPECT_EQ(items[0].English, QStringLiteral("Before")) << c.Name;
        EXPECT_EQ(items[1].StartTime, QString::fromUtf8(c.Start)) << c.Name;
        EXPECT_EQ(items[1].English, QString::fromUtf8(c.English)) << c.Name;
        EXPECT_TRUE(items[1].China.isEmpty()) << c.Name;
        EXPECT_EQ(items[2].StartTime, QStringLiteral("00:09.00")) << c.Name;
    }
}

TEST_F(SubtitleTest, ShiftLrcFileMovesEverySentenceButTheFirst)
{
    const QString text = QString::fromUtf8(
        "[ti:课文]\r\n"
        "[00:00.00]First\r\n"
        "[00:03.20]Second 第二\r\n"
        "\r\n"
        "not a sentence\r\n"
        "[99:59.80]Across a hundred minutes\r\n");
    const QByteArray expected = StringToAnsi(QString::fromUtf8(
        "[ti:课文]\r\n"
        "[00:00.00]First\r\n"
        "[00:03.70]Second 第二\r\n"
        "\r\n"
        "not a sentence\r\n"
        "[100:00.30]Across a hundred minutes\r\n"));
    for (TEncoding e : AllEncodings) {
        const QString path = Write(QStringLiteral("lesson.lrc"), Encode(text, e));
        ASSERT_TRUE(ShiftLrcFile(path, 500)) << EncodingName(e);
        EXPECT_EQ(Read(QStringLiteral("lesson.lrc")), expected) << EncodingName(e);
    }
    // The line without time tag empties the list when the file is read.
    TAudioLrcItems items;
    int errorLine = 0;
    EXPECT_FALSE(LoadLrcFile(items, Media(), &errorLine));
    EXPECT_EQ(errorLine, 5);
    EXPECT_TRUE(items.isEmpty());
    // Without it the shifted file reads back, the hundred minutes included.
    QByteArray readable = expected;
    readable.replace("not a sentence\r\n", "");
    Write(QStringLiteral("lesson.lrc"), readable);
    ASSERT_TRUE(LoadLrcFile(items, Media()));
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[1].StartTime, QStringLiteral("00:03.70"));
    EXPECT_EQ(items[2].StartTime, QStringLiteral("100:00.30"));

    // Without a header the first line keeps its time; a zero shift of an
    // ANSI file with CR LF rewrites the same bytes.
    const QByteArray plain("[00:00.50]One\r\n[00:01.00]Two\r\n");
    const QString path = Write(QStringLiteral("plain.lrc"), plain);
    ASSERT_TRUE(ShiftLrcFile(path, 0));
    EXPECT_EQ(Read(QStringLiteral("plain.lrc")), plain);
    ASSERT_TRUE(ShiftLrcFile(path, 500));
    EXPECT_EQ(Read(QStringLiteral("plain.lrc")), QByteArray("[00:00.50]One\r\n[00:01.50]Two\r\n"));

    // The shifted time is written as any time: cut to hundredths, and a time
    // before the start as 00:00.00.
    const QByteArray three("[00:00.00]A\r\n[00:03.20]B\r\n[00:07.99]C\r\n");
    const QString threePath = Write(QStringLiteral("three.lrc"), three);
    ASSERT_TRUE(ShiftLrcFile(threePath, 505));
    EXPECT_EQ(Read(QStringLiteral("three.lrc")), QByteArray("[00:00.00]A\r\n[00:03.70]B\r\n[00:08.49]C\r\n"));
    Write(QStringLiteral("three.lrc"), three);
    ASSERT_TRUE(ShiftLrcFile(threePath, -5000));
    EXPECT_EQ(Read(QStringLiteral("three.lrc")), QByteArray("[00:00.00]A\r\n[00:00.00]B\r\n[00:02.99]C\r\n"));

    EXPECT_FALSE(ShiftLrcFile(PathOf(QStringLiteral("missing.lrc")), 500));
}

TEST_F(SubtitleTest, PlrcToLrcWritesOneLinePerGroup)
{
    const QString plrc = Write(QStringLiteral("a.plrc"), Encode(QString::fromUtf8(
        "00:00.00\r\nHello\r\n你好\r\n00:02.35\r\n Two\r\n二\r\n100:00.00\r\nLate\r\n晚\r\n00:09.00\r\nCut short\r\n"),
        enUtf8));
    const QString lrc = PathOf(QStringLiteral("b.lrc"));
    ASSERT_TRUE(PlrcToLrc(plrc, lrc));
    EXPECT_EQ(Read(QStringLiteral("b.lrc")), QByteArray("[00:00.00]Hello\r\n[00:02.35] Two\r\n[100:00.00]Late\r\n"));

    // An existing ".lrc" is not replaced; a missing ".plrc" writes nothing.
    Write(QStringLiteral("b.lrc"), "mine\r\n");
    EXPECT_FALSE(PlrcToLrc(plrc, lrc));
    EXPECT_EQ(Read(QStringLiteral("b.lrc")), QByteArray("mine\r\n"));
    EXPECT_FALSE(PlrcToLrc(PathOf(QStringLiteral("none.plrc")), PathOf(QStringLiteral("c.lrc"))));
    EXPECT_FALSE(QFile::exists(PathOf(QStringLiteral("c.lrc"))));
}

TEST_F(SubtitleTest, TimesOfAHundredMinutesAndMoreGoThroughPlrc)
{
    TAudioLrcItems items;
    for (qint32 ms : {0, 5999990, 6000000, 35999990}) {
        TAudioLrcItem item;
        item.StartTime = MSecToLrcTime(ms);
        item.English = QStringLiteral("at ") + QString::number(ms);
        items.append(item);
    }
    ASSERT_TRUE(SavePlrcFile(items, PathOf(QStringLiteral("lesson.plrc"))));
    TAudioLrcItems back;
    ASSERT_TRUE(LoadLrcFile(back, Media()));
    ASSERT_EQ(back.size(), items.size());
    for (qsizetype i = 0; i < items.size(); ++i) {
        EXPECT_EQ(back[i].StartTime, items[i].StartTime);
        EXPECT_EQ(LrcTimeToMSec(back[i].StartTime), LrcTimeToMSec(items[i].StartTime));
    }
    EXPECT_EQ(back[2].StartTime, QStringLiteral("100:00.00"));
}

TEST_F(SubtitleTest, WritersReplaceTheOldFileOnlyWhenTheNewOneIsComplete)
{
    const QString path = Write(QStringLiteral("lesson.plrc"), "00:01.00\r\nold\r\n\r\n");
    TAudioLrcItems items;
    items.append(TAudioLrcItem{QStringLiteral("00:02.00"), {}, {}, QStringLiteral("new"), false});
    ASSERT_TRUE(SavePlrcFile(items, path));
    EXPECT_EQ(Read(QStringLiteral("lesson.plrc")), QByteArray("00:02.00\r\nnew\r\n\r\n"));
    EXPECT_FALSE(SavePlrcFile(items, PathOf(QStringLiteral("no/folder/x.plrc"))));
    EXPECT_FALSE(SaveSrtFile({}, PathOf(QStringLiteral("no/folder/x.srt"))));
    // A disk that fills up on the way: false, and the old file as it was.
    TAudioLrcItems many;
    for (int i = 0; i < 100; ++i)
        many.append(TAudioLrcItem{MSecToLrcTime(i * 1000), {}, {}, QStringLiteral("sentence %1").arg(i), false});
    {
        const TFileSizeLimit full(512);
        ASSERT_TRUE(full.Ok());
        EXPECT_FALSE(SavePlrcFile(many, path));
    }
    EXPECT_EQ(Read(QStringLiteral("lesson.plrc")), QByteArray("00:02.00\r\nnew\r\n\r\n"));
    ASSERT_TRUE(SavePlrcFile({}, path));
    EXPECT_EQ(Read(QStringLiteral("lesson.plrc")), QByteArray());
}

// ---------------------------------------------------------------------------
// ".srt" and ".psrt"

const QString SrtText = QString::fromUtf8(
    "1\r\n"
    "00:00:01,000 --> 00:00:03,500\r\n"
    "Where are you going?\r\n"
    "你去哪儿？\r\n"
    "\r\n"
    "2\r\n"
    "00:00:04,000 --> 00:00:06,250\r\n"
    "\r\n"
    "\r\n"
    "\r\n"
    "3\r\n"
    "100:00:00,000 --> 100:00:02,001\r\n"
    "After a hundred hours\r\n"
    "一百小时以后\r\n"
    "\r\n");

TEST_F(SubtitleTest, SrtAndPsrtReadInEveryEncodingAndWriteBackTheSameAnsiBytes)
{
    const auto check = [](const TVideoLrcItems& items, const std::string& what) {
        ASSERT_EQ(items.size(), 3) << what;
        EXPECT_EQ(items[0].StartTime, QStringLiteral("00:00:01,000"));
        EXPECT_EQ(items[0].EndTime, QStringLiteral("00:00:03,500"));
        EXPECT_EQ(items[0].English, QStringLiteral("Where are you going?"));
        EXPECT_EQ(items[0].China, QString::fromUtf8("你去哪儿？"));
        EXPECT_TRUE(items[1].English.isEmpty());
        EXPECT_TRUE(items[1].China.isEmpty());
        EXPECT_EQ(items[2].StartTime, QStringLiteral("100:00:00,000"));
        EXPECT_EQ(items[2].EndTime, QStringLiteral("100:00:02,001"));
        for (const TVideoLrcItem& item : items) {
            EXPECT_TRUE(item.NextStart.isEmpty());
            EXPECT_FALSE(item.Selected);
        }
    };
    for (const QString& ext : {QStringLiteral(".srt"), QStringLiteral(".psrt")}) {
        // The file is neither moved nor rewritten.
        ExpectEveryEncodingReadsAndWritesBack(Srt, QStringLiteral("film") + ext, SrtText, Video(), check);
        if (HasFatalFailure())
            return;
        QFile::remove(PathOf(QStringLiteral("film") + ext));
    }
}

TEST_F(SubtitleTest, SubtitleFilesOfTheSizeRefusedInPackagesAreNotRead)
{
    // One sentence, then blanks up to the size asked for.
    const auto padded = [](const QByteArray& head, qint64 size) {
        return head + QByteArray(static_cast<qsizetype>(size) - head.size(), ' ');
    };
    const QByteArray lrc = "[00:01.00]Hello.\r\n";
    TAudioLrcItems items;
    Write(QStringLiteral("lesson.lrc"), padded(lrc, MaxSubtitleFileSize - 1));
    ASSERT_TRUE(LoadLrcFile(items, Media()));
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0].English, QStringLiteral("Hello."));

    // From the limit on: the reading fails and leaves no sentence.
    Write(QStringLiteral("lesson.lrc"), padded(lrc, MaxSubtitleFileSize));
    EXPECT_FALSE(LoadLrcFile(items, Media()));
    EXPECT_TRUE(items.isEmpty());
    EXPECT_FALSE(ShiftLrcFile(PathOf(QStringLiteral("lesson.lrc")), 1000));
    QString text = QStringLiteral("old");
    EXPECT_FALSE(ReadTextFile(PathOf(QStringLiteral("lesson.lrc")), text));
    EXPECT_TRUE(text.isEmpty());

    TVideoLrcItems cues;
    Write(QStringLiteral("film.srt"),
          padded("1\r\n00:00:01,000 --> 00:00:02,000\r\nHi\r\n\r\n\r\n", MaxSubtitleFileSize));
    EXPECT_FALSE(LoadSrtFile(cues, Video()));
    EXPECT_TRUE(cues.isEmpty());
}

TEST_F(SubtitleTest, SrtIsPreferredToPsrt)
{
    TVideoLrcItems items;
    EXPECT_TRUE(LoadSrtFile(items, Video()));
    EXPECT_TRUE(items.isEmpty());

    Write(QStringLiteral("film.psrt"), "1\r\n00:00:01,000 --> 00:00:02,000\r\nold\r\n\r\n\r\n");
    Write(QStringLiteral("film.srt"), "1\r\n00:00:01,000 --> 00:00:02,000\r\nnew\r\n\r\n\r\n");
    ASSERT_TRUE(LoadSrtFile(items, Video()));
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0].English, QStringLiteral("new"));
    EXPECT_EQ(Files(), (QStringList{QStringLiteral("film.psrt"), QStringLiteral("film.srt")}));
}

TEST_F(SubtitleTest, SrtWithABadTimeLineHasNoCues)
{
    // The English lines read.
    const TReadCase cases[] = {
        {"one text line at the end of the file", "1\r\n00:00:01,000 --> 00:00:02,000\r\nOnly English", true, 0,
         {"Only English"}},
        {"no blank line between cues and blank lines before",
         "\r\n\r\n1\r\n00:00:01,000 --> 00:00:02,000\r\nA\r\nB\r\n2\r\n00:00:03,000 --> 00:00:04,000\r\nC\r\nD\r\n",
         true, 0, {"A", "C"}},
        {"a cue with three text lines",
         "1\r\n00:00:01,000 --> 00:00:02,000\r\nA\r\nB\r\nextra\r\n\r\n2\r\n00:00:03,000 --> 00:00:04,000\r\nC\r\nD\r\n",
         false, 6, {}},  // the third text line is read as an index, the empty line as a time
        {"a bad time line",
         "1\r\n00:00:01,000 --> 00:00:02,000\r\nA\r\nB\r\n\r\n2\r\n00:00:03.000 --> 00:00:04,000\r\nC\r\nD\r\n",
         false, 7, {}},
        {"an index line alone at the end", "1\r\n00:00:01,000 --> 00:00:02,000\r\nA\r\nB\r\n\r\n2\r\n", true, 0,
         {"A"}},
        {"a cue that ends before its English line",
         "1\r\n00:00:01,000 --> 00:00:02,000\r\nA\r\nB\r\n\r\n2\r\n00:00:03,000 --> 00:00:04,000\r\n", true, 0,
         {"A"}},
        // The end time is the 12 (or 13) characters after the arrow; what
        // follows it is not looked at.
        {"text after the end time",
         "1\r\n00:00:01,000 --> 00:00:02,500 X1:100 X2:600 Y1:50 Y2:80\r\nA\r\nB\r\n\r\n"
         "2\r\n00:00:03,000 --> 100:00:04,000  \r\nC\r\nD\r\n\r\n"
         "3\r\n00:00:05,000 --> 00:00:06,0009\r\nE\r\nF\r\n",
         true, 0, {"A", "C", "E"}},
        {"a short end time", "1\r\n00:00:01,000 --> 00:00:02,50\r\nA\r\nB\r\n", false, 2, {}},
        {"no arrow", "1\r\n00:00:01,000 -> 00:00:02,500\r\nA\r\nB\r\n", false, 2, {}},
    };
    ExpectReadCases(Srt, QStringLiteral("film.srt"), Video(), cases, &TVideoLrcItem::English);
    // The times of the cues with text after the end time.
    Write(QStringLiteral("film.srt"), QByteArray("1\r\n00:00:01,000 --> 00:00:02,500 X1:100 X2:600\r\nA\r\nB\r\n\r\n"
                                                 "2\r\n00:00:03,000 --> 100:00:04,000  \r\nC\r\nD\r\n"));
    TVideoLrcItems items;
    ASSERT_TRUE(LoadSrtFile(items, Video()));
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0].EndTime, QStringLiteral("00:00:02,500"));
    EXPECT_EQ(items[1].EndTime, QStringLiteral("100:00:04,000"));
}

// ---------------------------------------------------------------------------
// Text whose encoding the bytes alone tell

// The English of each sentence, in order.
QStringList EnglishOfTheSentences(const TAudioLrcItems& items)
{
    QStringList english;
    for (const TAudioLrcItem& item : items)
        english << item.English;
    return english;
}

// English with phonetic symbols, accented words and Spanish punctuation, and
// short Chinese words whose GBK bytes are valid UTF-8, as ".lrc" sentences
// that python writes in UTF-8 and in GBK: each reads as written, and the
// ".plrc" the program writes of them reads back the same.
TEST_F(SubtitleTest, TwoByteTextReadsAsWrittenInUTF8AndInGBK)
{
    std::vector<TPythonTextFile> files;
    for (const TTextSample& sample : TwoByteTextSamples()) {
        QStringList lines;
        for (const QString& line : sample.Lines)
            lines << QStringLiteral("[00:%1.00]").arg(lines.size() * 2 + 1, 2, 10, QLatin1Char('0')) + line;
        for (const char* encoding : {"utf-8", "gbk"})
            files.push_back({PathOf(QStringLiteral("s%1-%2.lrc").arg(files.size()).arg(QLatin1String(encoding))), encoding, lines});
    }
    QString error;
    ASSERT_TRUE(WriteTextFilesWithPython(files, &error)) << error.toStdString();
    for (size_t i = 0; i < files.size(); ++i) {
        const TTextSample& sample = TwoByteTextSamples()[i / 2];
        SCOPED_TRACE(std::string(sample.Name) + ", " + files[i].Encoding);
        const QString media = ChangeFileExt(files[i].Path, QStringLiteral(".mp3"));
        TAudioLrcItems items;
        ASSERT_TRUE(LoadLrcFile(items, media));
        EXPECT_EQ(EnglishOfTheSentences(items), sample.Lines);
        ASSERT_TRUE(SavePlrcFile(items, ChangeFileExt(media, QStringLiteral(".plrc"))));
        TAudioLrcItems again;
        ASSERT_TRUE(LoadLrcFile(again, media));
        EXPECT_EQ(EnglishOfTheSentences(again), sample.Lines);
    }
}

// A UTF-16 subtitle with half of a pair alone in its English line (found by
// fuzzing): the half reads as U+FFFD, and the file the program writes of it
// reads back so, not as "?".
TEST_F(SubtitleTest, ALoneHalfOfAUtf16PairReadsAndWritesBackAsTheReplacementCharacter)
{
    QByteArray bytes("\xFF\xFE");
    for (const QChar c : QStringLiteral("1\r\n00:00:01,000 --> 00:00:02,000\r\nHi"))
        bytes.append(static_cast<char>(c.unicode())).append('\0');
    bytes.append("\x00\xD8", 2);
    for (const QChar c : QStringLiteral("\r\n你好\r\n\r\n"))
        bytes.append(static_cast<char>(c.unicode() & 0xFF)).append(static_cast<char>(c.unicode() >> 8));
    Write(QStringLiteral("film.srt"), bytes);
    TVideoLrcItems items;
    ASSERT_TRUE(LoadSrtFile(items, Video()));
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0].English, QStringLiteral("Hi\uFFFD"));
    EXPECT_EQ(items[0].China, QStringLiteral("你好"));
    ASSERT_TRUE(SaveSrtFile(items, PathOf(QStringLiteral("film.psrt"))));
    QFile::remove(PathOf(QStringLiteral("film.srt")));
    TVideoLrcItems again;
    ASSERT_TRUE(LoadSrtFile(again, Video()));
    ASSERT_EQ(again.size(), 1);
    EXPECT_EQ(again[0].English, QStringLiteral("Hi\uFFFD"));
}

}  // namespace
