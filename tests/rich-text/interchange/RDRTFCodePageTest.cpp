// Text other programs write: "\ansi" without "\ansicpg" is the Western code
// page, and so is a file that names no character set at all, a font without "\fcharset" takes the document's code page, keywords
// that stand for a character give that character whatever the code page,
// and Chinese RTF (with "\ansicpg936" or "\fcharset134") reads as it did.
// The inputs come from pandoc (run here), from files of the fixtures, and
// from files as small generators and hand-written ones have them, compared
// with what a word processor reads from them.

#include "RDRTFCorpusSupport.h"
#include "RDRTFTestSupport.h"
#include <gtest/gtest.h>

#include <future>
#include <string>
#include <utility>
#include <vector>

#include <QtCore/QBuffer>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>

#include "OfficeText.h"
#include "RDTestDataBase.h"
#include "ToolProcess.h"
#include "core/RDUnicode.h"
#include "document/RDItemKind.h"
#include "interchange/RDRTF.h"
#include "interchange/RDRTFProps.h"
#include "styles/RDStyle.h"

namespace {

// The runs a reader delivers (RTFTestRuns), the read expected to succeed.
QString CodePageRuns(const QByteArray& rtf, bool unicode, TRDCodePage* codePage = nullptr)
{
    const TRTFTestRuns runs = RTFTestRuns(rtf, unicode);
    EXPECT_EQ(runs.Code, rtf_ec_OK) << rtf.constData();
    if (codePage)
        *codePage = runs.CodePage;
    return runs.Text;
}

// A document of its own sheet, RTF inserted at its end; its text with "|"
// before each paragraph, every text item decoded as the document holds it
// (tab items as "<tab>").
struct TCodePageDoc {
    TRDStyle Sheet;
    TTestRDDataBase Doc{&Sheet};

    uint8_t Import(const QByteArray& rtf, TRDReaderUnicode unicode, TRDReaderStyleMode mode = rdrsUseClosest)
    {
        TRDRTFReaderProperties props;
        props.UnicodeMode = unicode;
        props.TextStyleMode = mode;
        QBuffer buffer;
        buffer.setData(rtf);
        buffer.open(QIODevice::ReadOnly);
        int index = Doc.ItemCount();
        return props.ReadFromStream(buffer, &Doc, index);
    }
    QString Text()
    {
        QString out;
        for (int i = 0; i < Doc.ItemCount(); ++i) {
            TCustomRDItemInfo* item = Doc.ItemAt(i);
            if (item->StartsParagraph())
                out += u'|';
            if (item->StyleNo == TabStyleNo)
                out += QStringLiteral("<tab>");
            if (item->StyleNo < 0)
                continue;
            const TFontInfo& style = *Sheet.TextStyles().Items(item->StyleNo);
            EXPECT_EQ(bool(item->ItemOptions & rdioUnicode), style.Unicode) << i;
            out += style.Unicode ? RawToWideString(Doc.TextOfItem(i))
                                 : AnsiToQString(Doc.CodePageOfStyle(item->StyleNo), Doc.TextOfItem(i));
        }
        return out;
    }
};

QByteArray CodePageFixture(const char* name)
{
    return CorpusSupport::CorpusReadFile(CorpusSupport::CorpusFixtureDir() + u'/' + QLatin1String(name));
}

// pandoc's standalone RTF of a markdown text.
QByteArray PandocRtf(const QByteArray& markdown)
{
    TToolProcess pandoc;
    pandoc.start(QStringLiteral("pandoc"), {"-s", "-f", "markdown", "-t", "rtf"});
    EXPECT_TRUE(pandoc.waitForStarted(-1)) << "pandoc is not installed (setup.sh installs it)";
    pandoc.write(markdown);
    pandoc.closeWriteChannel();
    pandoc.waitForFinished(-1);
    EXPECT_EQ(pandoc.exitCode(), 0);
    return pandoc.readAllStandardOutput();
}

}  // namespace

// Which code page the bytes of a run are read in.
TEST(RTFCodePage, AnsiIsWesternUnlessTheDocumentOrTheFontNamesAnother)
{
    struct Case {
        const char* Name;
        QByteArray Rtf;
        TRDCodePage CodePage;
        const char* Text;
    };
    const std::vector<Case> cases = {
        {"\\ansi alone", "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 caf\\'e9 \\'93q\\'94 \\'96}", 1252,
         "|café “q” –"},
        {"\\ansi and \\ansicpg936", "{\\rtf1\\ansi\\ansicpg936{\\fonttbl{\\f0 Arial;}}\\f0 \\'c4\\'e3\\'ba\\'c3}", 936,
         "|你好"},
        {"\\ansicpg before \\ansi", "{\\rtf1\\ansicpg936\\ansi \\'c4\\'e3}", 936, "|你"},
        {"another code page", "{\\rtf1\\ansi\\ansicpg1251 \\'c4\\'e0}", 1251, "|Да"},
        {"no character set named: \\ansi's", "{\\rtf1 \\'c4\\'e3\\'85}", 1252, "|Äã…"},
        {"\\ansicpg without \\ansi", "{\\rtf1\\ansicpg936\\deff0 \\'c4\\'e3}", 936, "|你"},
        {"a GBK font in a Western document",
         "{\\rtf1\\ansi{\\fonttbl{\\f0\\fcharset134 SimSun;}{\\f1 Arial;}}\\f0 \\'d6\\'d0\\f1 caf\\'e9}", 1252,
         "|中café"},
        {"a Western font in a GBK document",
         "{\\rtf1\\ansi\\ansicpg936{\\fonttbl{\\f0\\fcharset0 Arial;}{\\f1 SimSun;}}\\f0 caf\\'e9\\f1 \\'d6\\'d0}", 936,
         "|café中"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TRDCodePage codePage = 99;
        EXPECT_EQ(CodePageRuns(c.Rtf, false, &codePage), QString::fromUtf8(c.Text));
        EXPECT_EQ(codePage, c.CodePage);
    }
}

// Keywords that stand for a character give it in every code page, as
// Unicode runs or as bytes of the run's code page, and in list level texts.
TEST(RTFCodePage, CharacterKeywordsGiveTheirCharacters)
{
    const QByteArray body = "{\\fonttbl{\\f0 Arial;}}\\f0 \\bullet  a\\endash b\\emdash c\\lquote d\\rquote "
                            "e\\ldblquote f\\rdblquote}";
    const QString expected = QStringLiteral("|• a–b—c‘d’e“f”");
    for (const char* header : {"{\\rtf1\\ansi", "{\\rtf1\\ansi\\ansicpg936", "{\\rtf1", "{\\rtf1\\ansi\\ansicpg1251"}) {
        SCOPED_TRACE(header);
        for (bool unicode : {false, true}) {
            SCOPED_TRACE(unicode ? "Unicode runs" : "ANSI runs");
            EXPECT_EQ(CodePageRuns(header + body, unicode), expected);
            for (TRDReaderUnicode mode : {rdruNoUnicode, rdruMixed, rdruOnlyUnicode}) {
                SCOPED_TRACE(int(mode));
                TCodePageDoc d;
                ASSERT_EQ(d.Import(header + body, mode, mode == rdruNoUnicode ? rdrsUseClosest : rdrsAddIfNeeded),
                          rtf_ec_OK);
                EXPECT_EQ(d.Text(), expected);
            }
        }
    }
    // In a list level's text (the one list of our own export with dash bullets).
    TRDRTFReader reader;
    QBuffer buffer;
    buffer.setData("{\\rtf1\\ansi\\ansicpg936{\\*\\listtable{\\list{\\listlevel\\levelnfc23{\\leveltext\\'01\\endash ;}"
                   "{\\levelnumbers;}}\\listid5}}}");
    buffer.open(QIODevice::ReadOnly);
    ASSERT_EQ(reader.Read(buffer), rtf_ec_OK);
    ASSERT_EQ(reader.Tables.ListTable.Lists.size(), 1u);
    ASSERT_EQ(reader.Tables.ListTable.Lists[0].Levels.size(), 1u);
    EXPECT_EQ(reader.Tables.ListTable.Lists[0].Levels[0].LevelTextW, QStringLiteral("\x01–"));
}

// A file of a Western program without "\ansicpg" and "\fcharset": its
// accented letters, quotes, dashes, bullet and euro read as written, into
// ANSI (GBK) styles and into Unicode ones; its Chinese font's text is GBK.
TEST(RTFCodePage, WesternFileReadsAsWrittenInEveryStyle)
{
    const QByteArray rtf = CodePageFixture("hand-western.rtf");
    ASSERT_FALSE(rtf.isEmpty());
    const QString expected = QStringLiteral("|Café au lait, naïve “quoted” and ‘single’ – dash — rule"
                                            "|•<tab>Façade € 5|中文 after");
    for (TRDReaderUnicode mode : {rdruNoUnicode, rdruMixed, rdruOnlyUnicode}) {
        SCOPED_TRACE(int(mode));
        for (TRDReaderStyleMode styles : {rdrsUseClosest, rdrsAddIfNeeded}) {
            if (mode == rdruOnlyUnicode && styles == rdrsUseClosest)
                continue;  // the default sheet has no Unicode style to come closest
            TCodePageDoc d;
            d.Sheet.SpacesInTab = 0;
            ASSERT_EQ(d.Import(rtf, mode, styles), rtf_ec_OK);
            EXPECT_EQ(d.Text(), expected);
        }
    }
    // Chinese RTF of a Chinese program reads as it did.
    TCodePageDoc chinese;
    ASSERT_EQ(chinese.Import(CodePageFixture("hand-gbk-chinese.rtf"), rdruNoUnicode), rtf_ec_OK);
    EXPECT_TRUE(chinese.Text().startsWith(QStringLiteral("|春天很暖和。|Spring is warm. 夏天很热，秋天很凉快。")))
        << chinese.Text().toStdString();
}

// pandoc writes lists with "\bullet" and "\endash", other characters as
// "\u" runs with an ASCII stand-in: read with Unicode runs, nothing is lost;
// without them the list marks still come through.
TEST(RTFCodePage, PandocListsAndQuotesReadAsWritten)
{
    const QByteArray rtf = PandocRtf("- café \"quoted\" -- dash 中文\n    - inner\n\n1. first\n");
    ASSERT_TRUE(rtf.contains("\\bullet") && rtf.contains("\\endash") && !rtf.contains("ansicpg")) << rtf.constData();
    TCodePageDoc mixed;
    mixed.Sheet.SpacesInTab = 0;
    ASSERT_EQ(mixed.Import(rtf, rdruMixed), rtf_ec_OK);
    EXPECT_EQ(mixed.Text(), QStringLiteral("|•<tab>café “quoted” – dash 中文|–<tab>inner|1.<tab>first"));
    TCodePageDoc plain;
    plain.Sheet.SpacesInTab = 0;
    ASSERT_EQ(plain.Import(rtf, rdruNoUnicode), rtf_ec_OK);
    EXPECT_EQ(plain.Text(), QStringLiteral("|•<tab>caf? \"quoted\" - dash ??|–<tab>inner|1.<tab>first"));
}

// A file that names no character set ("{\rtf1\deff0 ...", as small
// generators and hand-written files have it) is in "\ansi", the Western code
// page, unless "\ansicpg" or a font's "\fcharset" names another: it reads,
// into ANSI (GBK) styles and into Unicode ones, as a word processor reads it
// (asked about the files that name no code page at all).
TEST(RTFCodePage, FileNamingNoCharacterSetReadsAsAWordProcessorReadsIt)
{
    struct Case {
        const char* Name;
        QByteArray Rtf;
        QStringList Paragraphs;
        bool AskOffice;  // the files that name no code page at all
    };
    const std::vector<Case> cases = {
        {"a generator's Western text",
         "{\\rtf1\\deff0{\\fonttbl{\\f0 Times New Roman;}}\\f0\\fs24 Wait\\'85 caf\\'e9 \\'93quoted\\'94 \\'96 "
         "\\'80 5\\par\n\\'91single\\'92 na\\'efve\\par\n}",
         {QStringLiteral("Wait… café “quoted” – € 5"), QStringLiteral("‘single’ naïve")}, true},
        {"hand-written, no font table", "{\\rtf1 R\\'e9sum\\'e9\\'85 \\'bd\\par}", {QStringLiteral("Résumé… ½")}, true},
        {"a code page without \\ansi", "{\\rtf1\\ansicpg1251\\deff0{\\fonttbl{\\f0 Arial;}}\\f0 \\'c4\\'e0\\'85\\par}",
         {QStringLiteral("Да…")}, false},
        {"Chinese under \\ansicpg936 without \\ansi",
         "{\\rtf1\\ansicpg936\\deff0{\\fonttbl{\\f0 SimSun;}}\\f0 \\'c4\\'e3\\'ba\\'c3\\'a1\\'ad\\par}",
         {QStringLiteral("你好…")}, false},
        {"a Chinese font in a file that names no character set",
         "{\\rtf1\\deff0{\\fonttbl{\\f0\\fcharset134 SimSun;}{\\f1 Arial;}}\\f0 \\'d6\\'d0\\'ce\\'c4\\f1  caf\\'e9\\'85"
         "\\par}",
         {QStringLiteral("中文 café…")}, true},
    };
    // The word processor converts the files at once, each in a folder and a
    // profile of its own.
    std::vector<std::future<std::pair<QString, QString>>> conversions;
    for (const Case& c : cases)
        conversions.push_back(std::async(c.AskOffice ? std::launch::async : std::launch::deferred, [rtf = c.Rtf] {
            QString error;
            QString text = OfficeText(rtf, QStringLiteral("rtf"), &error);
            return std::make_pair(text, error);
        }));
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.Name);
        if (c.AskOffice) {
            const auto [office, error] = conversions[i].get();
            ASSERT_TRUE(error.isEmpty()) << error.toStdString();
            EXPECT_EQ(office.trimmed().split(u'\n'), c.Paragraphs);
        }
        const QString expected = u'|' + c.Paragraphs.join(u'|');
        for (TRDReaderUnicode mode : {rdruNoUnicode, rdruMixed, rdruOnlyUnicode}) {
            SCOPED_TRACE(int(mode));
            TCodePageDoc d;
            ASSERT_EQ(d.Import(c.Rtf, mode, mode == rdruNoUnicode ? rdrsUseClosest : rdrsAddIfNeeded), rtf_ec_OK);
            EXPECT_EQ(d.Text(), expected);
        }
    }
}
