// RTF as other writers make it: a non-breaking space under a double-byte
// code page, groups nested deeper than the reader keeps, Mac character sets
// and a font's own code page (UTF-8 among them), destinations without text
// written without "\*", "\uN" with a negative N. Each fixture of tests/rich-text/rtf that shows one of these reads
// as another word processor shows it.

#include "RDRTFCorpusSupport.h"
#include "RDRTFTestSupport.h"
#include <gtest/gtest.h>

#include <vector>

#include <QtCore/QBuffer>

#include "OfficeText.h"
#include "RDTestDataBase.h"
#include "core/RDUnicode.h"
#include "document/RDItemKind.h"
#include "interchange/RDRTF.h"
#include "interchange/RDRTFProps.h"
#include "styles/RDStyle.h"

using namespace CorpusSupport;

namespace {

// The runs a reader delivers (RTFTestRuns); the read's code in code, else
// expected to succeed.
QString OtherRuns(const QByteArray& rtf, bool unicode, uint8_t* code = nullptr)
{
    const TRTFTestRuns runs = RTFTestRuns(rtf, unicode);
    if (code)
        *code = runs.Code;
    else
        EXPECT_EQ(runs.Code, rtf_ec_OK) << rtf.left(200).constData();
    return runs.Text;
}

// RTF imported into a document of its own sheet; its text with "|" before
// each paragraph, each item decoded as the document holds it.
QString OtherImport(const QByteArray& rtf, TRDReaderUnicode unicode, TRDReaderStyleMode mode)
{
    TRDStyle sheet;
    TTestRDDataBase doc(&sheet);
    TRDRTFReaderProperties props;
    props.UnicodeMode = unicode;
    props.TextStyleMode = mode;
    props.ParaStyleMode = mode;
    QBuffer buffer;
    buffer.setData(rtf);
    buffer.open(QIODevice::ReadOnly);
    int index = 0;
    EXPECT_EQ(props.ReadFromStream(buffer, &doc, index), rtf_ec_OK);
    QString out;
    for (int i = 0; i < doc.ItemCount(); ++i) {
        TCustomRDItemInfo* item = doc.ItemAt(i);
        if (item->StartsParagraph())
            out += u'|';
        if (item->StyleNo < 0)
            continue;
        const TFontInfo& style = *sheet.TextStyles().Items(item->StyleNo);
        out += style.Unicode ? RawToWideString(doc.TextOfItem(i))
                             : AnsiToQString(doc.CodePageOfStyle(item->StyleNo), doc.TextOfItem(i));
    }
    return out;
}

QByteArray OtherFixture(const char* name)
{
    const QByteArray rtf = CorpusReadFile(CorpusFixtureDir() + u'/' + QLatin1String(name));
    EXPECT_FALSE(rtf.isEmpty()) << name;
    return rtf;
}

// The ten lines of rare-scripts.rtf.
QString RareScriptsText()
{
    return QStringLiteral("|Armenian: Բարեւ ձեզ, ինչպես եք"
                          "|Bengali: আমি বাংলায় গান গাই"
                          "|Tibetan: བཀྲ་ཤིས་བདེ་ལེགས།"
                          "|Khmer: សួស្តី\u200Bពិភពលោក"
                          "|Canadian syllabics: ᐊᐃᑦᑎᒥᒃ ᑕᑯᔭᕐᓂᖅ"
                          "|Georgian: გამარჯობა"
                          "|Ethiopic: ሰላም ለዓለም"
                          "|Sinhala: ආයුබෝවන්"
                          "|Mongolian: ᠮᠣᠩᠭᠣᠯ"
                          "|Lao: ສະບາຍດີ");
}

}  // namespace

// Each fixture reads as another word processor shows it: by the reader (its
// runs as Unicode and as bytes) and by the import into a document, its runs
// Unicode or mixed.
TEST(RTFOtherWriters, FixturesReadAsAnotherWordProcessorShowsThem)
{
    struct Case {
        const char* File;
        QString Text;
    };
    const Case cases[] = {
        {"nbsp-in-ansicpg936.rtf", QStringLiteral("|many\u00A0of\u00A0them")},
        {"group-depth-600.rtf", QStringLiteral("|before|deep after")},
        {"mac-charset78.rtf", QStringLiteral("|あい")},
        {"textless-destinations-without-star.rtf", QStringLiteral("|Visible text only.")},
        {"rare-scripts.rtf", RareScriptsText()},
        {"hand-font-cpg65001.rtf", QStringLiteral("|中國 and more")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.File);
        const QByteArray rtf = OtherFixture(c.File);
        EXPECT_EQ(OtherRuns(rtf, true).toStdString(), c.Text.toStdString());
        if (!QString(c.File).startsWith(QLatin1String("rare"))) {
            EXPECT_EQ(OtherRuns(rtf, false).toStdString(), c.Text.toStdString());
        }
        EXPECT_EQ(OtherImport(rtf, rdruOnlyUnicode, rdrsAddIfNeeded).toStdString(), c.Text.toStdString());
        EXPECT_EQ(OtherImport(rtf, rdruMixed, rdrsAddIfNeeded).toStdString(), c.Text.toStdString());
    }
}

// "\~" is a non-breaking space whatever the code page of the document or of
// the font; a code page without one gives a plain space.
TEST(RTFOtherWriters, NonBreakingSpaceInEveryCodePage)
{
    struct Case {
        const char* Header;
        const char* Fonts;
        TRDCodePage CodePage;  // of the run's bytes
        bool HasNoBreakSpace;
    };
    const Case cases[] = {
        {"{\\rtf1\\ansi\\ansicpg936", "", 936, true},
        {"{\\rtf1", "", 1252, true},
        {"{\\rtf1\\ansi\\ansicpg1252", "{\\fonttbl{\\f0\\fcharset134 SimSun;}}\\f0", 936, true},
        {"{\\rtf1\\ansi\\ansicpg1252", "", 1252, true},
        {"{\\rtf1\\ansi\\ansicpg936", "{\\fonttbl{\\f0\\fcharset0 Arial;}}\\f0", 1252, true},
        // Big5 and Shift-JIS have no non-breaking space.
        {"{\\rtf1\\ansi\\ansicpg950", "", 950, false},
        {"{\\rtf1\\ansi\\ansicpg932", "", 932, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Header) + c.Fonts);
        const QByteArray rtf = QByteArray(c.Header) + c.Fonts + " \\'d6\\'d0a\\~b\\~\\'d6\\'d0\\par}";
        const QString around = AnsiToQString(c.CodePage, "\xD6\xD0");
        const QString space = c.HasNoBreakSpace ? QStringLiteral("\u00A0") : QStringLiteral(" ");
        EXPECT_EQ(OtherRuns(rtf, false).toStdString(),
                  (u'|' + around + u'a' + space + u'b' + space + around).toStdString());
        EXPECT_EQ(OtherRuns(rtf, true).toStdString(),
                  (u'|' + around + QStringLiteral("a\u00A0b\u00A0") + around).toStdString());
    }
}

// Groups nested deeper than the reader keeps lose no text: the text past
// the limit arrives with the formatting of the deepest group kept, the
// destinations opened there still hold what is theirs, and the text after
// them arrives as well.
TEST(RTFOtherWriters, DeepGroupsLoseNoText)
{
    const auto nest = [](int depth, const QByteArray& inner) {
        return QByteArray(depth, '{') + inner + QByteArray(depth, '}');
    };
    struct Case {
        const char* Name;
        QByteArray Rtf;
        QString Text;
    };
    const int limit = RTFMaxGroupDepth;
    const Case cases[] = {
        {"at the limit", "{\\rtf1 a" + nest(limit - 1, "b") + "c}", QStringLiteral("|abc")},
        {"one past", "{\\rtf1 a" + nest(limit, "b") + "c}", QStringLiteral("|abc")},
        {"far past", "{\\rtf1 a" + nest(3 * limit, "b{c}d") + "e}", QStringLiteral("|abcde")},
        {"two hundred thousand deep", "{\\rtf1 a" + nest(200000, "b{\\*\\x y}c") + "d}", QStringLiteral("|abcd")},
        {"skipped destinations past the limit",
         "{\\rtf1 a" + nest(limit + 5, "b{\\*\\unknown x}c{\\themedata 0102}d") + "e}", QStringLiteral("|abcde")},
        {"a paragraph past the limit", "{\\rtf1 a" + nest(limit + 2, "b\\par c") + "d}", QStringLiteral("|ab|cd")},
        {"a Unicode character past the limit", "{\\rtf1\\uc1 a" + nest(limit + 2, "\\u1234?b") + "c}",
         QStringLiteral("|a\u04D2bc")},
        // The paragraph's table level is formatting too: a row past the
        // limit gives its text, and a note its own.
        {"a table row past the limit",
         "{\\rtf1 a" + nest(limit + 2, "\\trowd\\cellx1000\\pard\\intbl x\\cell y\\cell\\row z") + "e}",
         QStringLiteral("|ax|y|ze")},
        {"a note past the limit", "{\\rtf1 a" + nest(limit + 2, "b{\\footnote n}c") + "d}", QStringLiteral("|abcd")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        uint8_t code = 99;
        EXPECT_EQ(OtherRuns(c.Rtf, true, &code).toStdString(), c.Text.toStdString());
        EXPECT_EQ(code, rtf_ec_OK);
        EXPECT_EQ(OtherImport(c.Rtf, rdruOnlyUnicode, rdrsAddIfNeeded).toStdString(), c.Text.toStdString());
    }
    {
        // A sequence field whose instruction closes among groups that share
        // their record: the field's result is skipped for the group around
        // the instruction alone, which splits the shared record.
        SCOPED_TRACE("a sequence field among shared groups");
        const QByteArray field = "{\\*\\fldinst SEQ A}{\\fldrslt 9}";
        const QByteArray shallow = "{\\rtf1 a{\\field" + nest(3, field) + "}b}";
        const QByteArray deep = "{\\rtf1 a{\\field" + nest(limit + 5, field) + "}b}";
        uint8_t code = 99;
        EXPECT_EQ(OtherRuns(deep, true, &code).toStdString(), OtherRuns(shallow, true).toStdString());
        EXPECT_EQ(code, rtf_ec_OK);
        EXPECT_EQ(OtherImport(deep, rdruOnlyUnicode, rdrsAddIfNeeded).toStdString(),
                  OtherImport(shallow, rdruOnlyUnicode, rdrsAddIfNeeded).toStdString());
    }

    // Formatting: that of the deepest group kept; what the groups past the
    // limit set is not taken, and the groups kept give back their own.
    TRDRTFReader reader;
    QString bold;  // each character, upper case when bold
    reader.OnNewText = [&](TRDRTFReader& r, const QByteArray& text, TRDRTFPosition) {
        const QString s = QString::fromLatin1(text);
        bold += (r.State.Format.Char.Styles & fsBold) ? s.toUpper() : s;
    };
    QBuffer buffer;
    buffer.setData("{\\rtf1 a" + QByteArray(limit - 1, '{') + "\\b b" + nest(10, "\\b0 c") + "d"
                   + QByteArray(limit - 1, '}') + "e}");
    buffer.open(QIODevice::ReadOnly);
    ASSERT_EQ(reader.Read(buffer), rtf_ec_OK);
    EXPECT_EQ(bold, QStringLiteral("aBCDe"));
}

// A font's character set of the Mac names a Mac code page; "\cpgN" in the
// font table names the font's code page, before its character set.
TEST(RTFOtherWriters, MacCharacterSetsAndFontCodePages)
{
    struct Case {
        const char* Name;
        QByteArray Font;
        QByteArray Bytes;
        QString Text;
    };
    const Case cases[] = {
        {"Mac Japanese", "\\fcharset78", "\\'82\\'a0\\'82\\'a2", QStringLiteral("あい")},
        {"Mac Roman", "\\fcharset77", "caf\\'8e \\'a5", QStringLiteral("café •")},
        {"Mac Korean", "\\fcharset79", "\\'c7\\'d1", QStringLiteral("한")},
        {"Mac Simplified Chinese", "\\fcharset80", "\\'d6\\'d0", QStringLiteral("中")},
        {"Mac Traditional Chinese", "\\fcharset81", "\\'a4\\'a4", QStringLiteral("中")},
        {"Mac Cyrillic", "\\fcharset89", "\\'84\\'80", QStringLiteral("ДА")},
        {"Mac Central European", "\\fcharset88", "\\'8b", QStringLiteral("č")},
        {"a code page of the font", "\\cpg932", "\\'82\\'a0", QStringLiteral("あ")},
        {"a code page before the character set", "\\cpg1251\\fcharset0", "\\'c4\\'e0", QStringLiteral("Да")},
        {"a code page after the character set", "\\fcharset134\\cpg1253", "\\'e1", QStringLiteral("α")},
        // UTF-8 too; its bytes are read as one sequence across the escapes.
        {"UTF-8 as the font's code page", "\\fcharset128\\cpg65001", "\\'e4\\'b8\\'ad\\'e5\\'9c\\'8b",
         QStringLiteral("中國")},
        {"UTF-8 before the character set", "\\cpg65001\\fcharset134", "\\'c3\\'a9", QStringLiteral("é")},
        // A code page of no use leaves the character set in force.
        {"an unknown code page", "\\fcharset128\\cpg4242", "\\'82\\'a0", QStringLiteral("あ")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const QByteArray rtf = "{\\rtf1\\ansi\\ansicpg1252{\\fonttbl{\\f0\\fnil" + c.Font + " Some Font;}{\\f1 Arial;}}"
                               "\\f0 " + c.Bytes + "\\f1  x\\par}";
        const QString expected = u'|' + c.Text + QStringLiteral(" x");
        EXPECT_EQ(OtherRuns(rtf, false).toStdString(), expected.toStdString());
        EXPECT_EQ(OtherImport(rtf, rdruOnlyUnicode, rdrsAddIfNeeded).toStdString(), expected.toStdString());
        EXPECT_EQ(OtherImport(rtf, rdruNoUnicode, rdrsAddIfNeeded).toStdString(), expected.toStdString());
    }
    // The font's name is read in its code page too.
    TRDRTFReader reader;
    QBuffer buffer;
    buffer.setData("{\\rtf1\\ansi{\\fonttbl{\\f0\\fcharset78 \\'82\\'a0Font;}}\\f0 x}");
    buffer.open(QIODevice::ReadOnly);
    ASSERT_EQ(reader.Read(buffer), rtf_ec_OK);
    EXPECT_EQ(reader.Tables.Fonts.CodePageOf(0, reader.CodePage), TRDCodePage(10001));
}

// Destinations that hold no text are skipped with or without "\*" before
// them, and with a "*" standing alone where the backslash was left out;
// a "*" that stands before anything else is text.
TEST(RTFOtherWriters, TextlessDestinationsAreSkippedWithOrWithoutTheirMark)
{
    struct Case {
        const char* Name;
        QByteArray Body;
        QString Text;
    };
    const Case cases[] = {
        {"theme data", "a{\\themedata 504b0304}b", QStringLiteral("|ab")},
        {"colour-scheme mapping", "a{\\colorschememapping 3c3f786d6c}b", QStringLiteral("|ab")},
        {"namespace table", "a{\\xmlnstbl {\\xmlns1 http://example.com/word}}b", QStringLiteral("|ab")},
        {"data store", "a{\\datastore 0105000002000000}b", QStringLiteral("|ab")},
        {"latent styles",
         "a{\\latentstyles\\lsdstimax376\\lsdlockeddef0{\\lsdlockedexcept \\lsdqformat1 Normal;heading 1;}}b",
         QStringLiteral("|ab")},
        {"revision table", "a{\\revtbl {Unknown;}{Someone;}}b", QStringLiteral("|ab")},
        {"generator", "a{\\generator Some Writer 1.0;}b", QStringLiteral("|ab")},
        {"rsid table", "a{\\rsidtbl \\rsid123\\rsid456}b", QStringLiteral("|ab")},
        {"bookmark end", "a{\\bkmkend here}b", QStringLiteral("|ab")},
        {"a star without its backslash", "a{*\\themedata 504b0304}b", QStringLiteral("|ab")},
        {"a star without its backslash before an unknown word", "a{*\\unknownword 0102}b", QStringLiteral("|ab")},
        {"a star that is text", "a{*\\b b}c{*}d{ *\\themedata 01}e", QStringLiteral("|a*bc*d *e")},
        {"with the mark", "a{\\*\\themedata 504b0304}b", QStringLiteral("|ab")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const QByteArray rtf = "{\\rtf1\\ansi " + c.Body + "\\par}";
        EXPECT_EQ(OtherRuns(rtf, true).toStdString(), c.Text.toStdString());
        EXPECT_EQ(OtherImport(rtf, rdruOnlyUnicode, rdrsAddIfNeeded).toStdString(), c.Text.toStdString());
    }
}


// A word processor reads the UTF-8 font of hand-font-cpg65001.rtf as we do.
TEST(RTFOtherWriters, FontCodePageUtf8ReadsAsAnotherWordProcessorReadsIt)
{
    QString error;
    const QString office = OfficeText(OtherFixture("hand-font-cpg65001.rtf"), QStringLiteral("rtf"), &error);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    EXPECT_EQ(office.trimmed().toStdString(), std::string("中國 and more"));
}

// "\uN" with a negative N is the UTF-16 unit N + 65536: private-use
// characters (a word processor's test file writes a row of them) and
// surrogate pairs come through as themselves, and "\u0" as U+0000. Where the
// text goes into a GBK item (the style is given, or the document has no font
// table, whose text takes style 0), a private-use character is one the item
// cannot hold: "?", never the byte the item's text form gives that character.
TEST(RTFOtherWriters, NegativeUnicodeNumbersAreTheirUnits)
{
    const QByteArray text = "\\uc1 \\u-2304?\\u-2303?\\u-2049?|\\u-10179?\\u-8704?|a\\u0?b\\par}";
    const QByteArray withFonts = "{\\rtf1\\ansi\\ansicpg936{\\fonttbl{\\f0\\fnil\\fcharset134 SimSun;}}\\f0" + text;
    const QByteArray withoutFonts = "{\\rtf1\\ansi\\ansicpg936" + text;
    const QString nul(QChar(0));
    const QString read = QStringLiteral("|\uF700\uF701\uF7FF|\U0001F600|a") + nul + QStringLiteral("b");
    const QString inGbk = QStringLiteral("|???|\U0001F600|a") + nul + QStringLiteral("b");
    EXPECT_EQ(OtherRuns(withFonts, true).toStdString(), read.toStdString());
    EXPECT_EQ(OtherImport(withFonts, rdruOnlyUnicode, rdrsAddIfNeeded).toStdString(), read.toStdString());
    EXPECT_EQ(OtherImport(withFonts, rdruMixed, rdrsAddIfNeeded).toStdString(), read.toStdString());
    EXPECT_EQ(OtherImport(withFonts, rdruMixed, rdrsUseSpecified).toStdString(), inGbk.toStdString());
    EXPECT_EQ(OtherRuns(withoutFonts, true).toStdString(), read.toStdString());
    EXPECT_EQ(OtherImport(withoutFonts, rdruMixed, rdrsAddIfNeeded).toStdString(), inGbk.toStdString());
}

// RTF our writer once wrote: characters GBK lacks as GB18030's four bytes
// under \ansicpg936. It still reads as those characters.
TEST(RTFOtherWriters, FourByteSequencesOfOlderFilesStillRead)
{
    const QByteArray rtf = "{\\rtf1\\ansi\\ansicpg936\\uc1{\\fonttbl{\\f0\\fnil\\fcharset134 SimSun;}}\\f0 "
                           "Lietuvi\\'81\\'30\\'96\\'35 \\'81\\'30\\'89\\'38 \\'83\\'36\\'84\\'33 \\'d6\\'d0\\par}";
    const QString text = QStringLiteral("|Lietuvių ß 한 中");
    EXPECT_EQ(OtherRuns(rtf, false).toStdString(), text.toStdString());
    for (TRDReaderUnicode unicode : {rdruNoUnicode, rdruMixed, rdruOnlyUnicode}) {
        SCOPED_TRACE(int(unicode));
        EXPECT_EQ(OtherImport(rtf, unicode, rdrsAddIfNeeded).toStdString(), text.toStdString());
    }
}

