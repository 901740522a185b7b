// RTF of other programs through our import and our export, read back by the
// other programs (pandoc, unrtf, a word processor) and by our import: links
// keep their targets, old-style metafiles their bytes, dash bullets their
// dash, GBK text its characters, characters GBK lacks theirs, control
// characters in text stay text, non-breaking spaces stay what they are,
// documents and table cells keep their paragraphs, and bitmaps read back
// with their pixels or are refused.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <utility>

#include <QtCore/QBuffer>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>

#include "AnsiText.h"
#include "OfficeText.h"
#include "Pictures.h"
#include "RDEditTestSupport.h"
#include "ToolProcess.h"
#include "core/RDFStream.h"
#include "core/RDUnicode.h"
#include "document/RDItemKind.h"
#include "interchange/RDRTF.h"
#include "interchange/RDRTFProps.h"
#include "items/RDMarkerItems.h"
#include "items/RDPictureItems.h"
#include "styles/RDStyle.h"
#include "tables/RDTable.h"

namespace {

QByteArray RoundTripFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Runs an outside program with input on its standard input (or, with a file
// name in args as "%1", written to that file) and answers its output.
QByteArray RoundTripRun(const QString& program, QStringList args, const QByteArray& input)
{
    QTemporaryDir dir;
    EXPECT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("in.rtf"));
    bool toFile = false;
    for (QString& arg : args)
        if (arg == QLatin1String("%1")) {
            arg = file;
            toFile = true;
        }
    if (toFile) {
        QFile out(file);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(input);
    }
    TToolProcess process;
    process.start(program, args);
    EXPECT_TRUE(process.waitForStarted(-1)) << program.toStdString() << " is not installed (setup.sh installs it)";
    if (!toFile)
        process.write(input);
    process.closeWriteChannel();
    process.waitForFinished(-1);
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    return process.readAllStandardOutput();
}

// RTF read into the editor's empty document, the document formatted.
uint8_t RoundTripImport(TTestEditor& editor, const QByteArray& rtf, TRDReaderUnicode unicode,
                        TRDReaderStyleMode mode, bool extractBitmaps = true, bool skipHidden = true)
{
    TRDRTFReaderProperties props;
    props.SkipHiddenText = skipHidden;
    props.UnicodeMode = unicode;
    props.TextStyleMode = mode;
    props.ParaStyleMode = mode;
    props.ExtractMetafileBitmaps = extractBitmaps;
    QBuffer buffer;
    buffer.setData(rtf);
    buffer.open(QIODevice::ReadOnly);
    editor.ClearDocument();
    int index = 0;
    const uint8_t code = props.ReadFromStream(buffer, &editor.Data(), index);
    editor.FormatDocument();
    return code;
}

QByteArray RoundTripExport(TTestEditor& editor)
{
    TRDMemoryStream stream;
    EXPECT_TRUE(editor.SaveRTFToStream(stream, false));
    return stream.ToBytes();
}

// The bytes of the first old-style metafile picture of RTF (its hexadecimal data).
QByteArray RoundTripMetafileBytes(const QByteArray& rtf)
{
    const QRegularExpression data(QStringLiteral("\\\\wmetafile8(?:\\\\[a-z]+-?\\d*)*\\s*([0-9a-fA-F\\s]*)\\}"));
    const QRegularExpressionMatch m = data.match(QString::fromLatin1(rtf));
    if (!m.hasMatch())
        return {};
    return QByteArray::fromHex(m.captured(1).remove(QRegularExpression(QStringLiteral("\\s"))).toLatin1());
}

// The metafile items of a document.
std::vector<const TRDGraphicItemInfo*> RoundTripMetafiles(TCustomRDData& data)
{
    std::vector<const TRDGraphicItemInfo*> found;
    for (int i = 0; i < data.ItemCount(); ++i)
        if (auto* picture = dynamic_cast<const TRDGraphicItemInfo*>(data.ItemAt(i)))
            if (dynamic_cast<const TMetafile*>(picture->Image.get()))
                found.push_back(picture);
    return found;
}

// A small old-style metafile as a drawing program writes it into RTF (no
// placeable header): a pen, a rectangle and the end record.
QByteArray RoundTripDrawnMetafile()
{
    QByteArray m;
    const auto put16 = [&m](int v) { m.append(char(v & 0xFF)).append(char((v >> 8) & 0xFF)); };
    const auto put32 = [&](int v) {
        put16(v & 0xFFFF);
        put16((v >> 16) & 0xFFFF);
    };
    // Header: type 1, 9 words, version 0x0300, size in words, 1 object, largest record, no parameters.
    put16(1), put16(9), put16(0x0300), put32(9 + 8 + 4 + 7 + 3), put16(1), put32(8), put16(0);
    // CreatePenIndirect: solid, width 1, red.
    put32(8), put16(0x02FA), put16(0), put16(1), put16(0), put32(0x0000FF);
    // SelectObject 0.
    put32(4), put16(0x012D), put16(0);
    // Rectangle 0, 0, 100, 50 (bottom, right, top, left).
    put32(7), put16(0x041B), put16(50), put16(100), put16(0), put16(0);
    // End.
    put32(3), put16(0);
    return m;
}

}  // namespace

// A link of a pandoc document keeps its target: our export writes it as a
// HYPERLINK field whose target pandoc reads (and whose text unrtf shows),
// and our import of our export gives the document the first import gave
// (the same RDF), a table with an empty cell included.
TEST(RDRTFRoundTrip, LinksKeepTheirTargets)
{
    const QByteArray markdown =
        "A link: [the reading room](https://example.com/reading) 阅览室.\n\n"
        "-------  -------\nspring   春天\nhot\n-------  -------\n\nLast line. 最后一行。\n";
    const QByteArray pandoc = RoundTripRun(QStringLiteral("pandoc"), {"-s", "-f", "markdown", "-t", "rtf"}, markdown);
    ASSERT_TRUE(pandoc.contains("HYPERLINK \"https://example.com/reading\"")) << pandoc.constData();
    struct Mode {
        TRDReaderUnicode Unicode;
        TRDReaderStyleMode Styles;
    };
    for (const Mode mode : {Mode{rdruMixed, rdrsUseClosest}, Mode{rdruOnlyUnicode, rdrsAddIfNeeded}}) {
        SCOPED_TRACE(int(mode.Unicode));
        TEditTestSheet firstSheet;
        TTestEditor first(&firstSheet, 600, 400);
        ASSERT_EQ(RoundTripImport(first, pandoc, mode.Unicode, mode.Styles), rtf_ec_OK);
        const QByteArray rtf = RoundTripExport(first);
        EXPECT_TRUE(rtf.contains("HYPERLINK \"https://example.com/reading\"")) << rtf.constData();

        const QString html =
            QString::fromUtf8(RoundTripRun(QStringLiteral("pandoc"), {"-f", "rtf", "-t", "html"}, rtf)).simplified();
        EXPECT_TRUE(html.contains(QStringLiteral("<a href=\"https://example.com/reading\">the reading room</a>")))
            << html.toStdString();
        EXPECT_TRUE(html.contains(QStringLiteral("阅览室"))) << html.toStdString();
        // unrtf shows the field's result: the link's text.
        const QString unrtf = QString::fromUtf8(RoundTripRun(QStringLiteral("unrtf"), {"--html", "%1"}, rtf));
        EXPECT_TRUE(unrtf.contains(QStringLiteral("the reading room"))) << unrtf.toStdString();

        TEditTestSheet secondSheet;
        TTestEditor second(&secondSheet, 600, 400);
        ASSERT_EQ(RoundTripImport(second, rtf, mode.Unicode, mode.Styles), rtf_ec_OK);
        EXPECT_EQ(RDFText(second).toStdString(), RDFText(first).toStdString());
        EXPECT_EQ(RoundTripExport(second).count("HYPERLINK"), 1);
    }
}

// An old-style metafile of another program (the one LibreOffice writes for a
// picture in a "\nonshppict" group) and one drawn by hand come back from our
// export byte for byte and are read again by our import; one with the
// placeable header of a file is written without that header.
TEST(RDRTFRoundTrip, OldStyleMetafilesKeepTheirBytes)
{
    const QByteArray office = RoundTripFile(QStringLiteral(PIBO_RTF_FIXTURE_DIR "/office-html-lesson.rtf"));
    const qsizetype nonShape = office.indexOf("{\\nonshppict");
    ASSERT_GE(nonShape, 0);
    const qsizetype pict = office.indexOf("{\\pict", nonShape);
    const qsizetype pictEnd = office.indexOf('}', office.indexOf("\\wmetafile8", pict)) + 1;
    const QByteArray officePicture = office.mid(pict, pictEnd - pict);
    const QByteArray officeBytes = RoundTripMetafileBytes(officePicture);
    ASSERT_GT(officeBytes.size(), 100);

    const QByteArray drawn = RoundTripDrawnMetafile();
    struct Case {
        const char* Name;
        QByteArray Rtf;
        QByteArray Bytes;
    };
    const std::vector<Case> cases = {
        {"LibreOffice's", "{\\rtf1\\ansi a" + officePicture + "b}", officeBytes},
        {"drawn", "{\\rtf1\\ansi a{\\pict\\wmetafile8\\picw2646\\pich1323 " + drawn.toHex() + "}b}", drawn},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TEditTestSheet sheet;
        TTestEditor first(&sheet, 600, 400);
        ASSERT_EQ(RoundTripImport(first, c.Rtf, rdruNoUnicode, rdrsUseClosest), rtf_ec_OK);
        auto pictures = RoundTripMetafiles(first.Data());
        ASSERT_EQ(pictures.size(), 1u);
        EXPECT_EQ(pictures[0]->Image->SaveToStream(), c.Bytes);
        const QByteArray rtf = RoundTripExport(first);
        EXPECT_EQ(RoundTripMetafileBytes(rtf).toHex().toStdString(), c.Bytes.toHex().toStdString());

        TEditTestSheet sheet2;
        TTestEditor second(&sheet2, 600, 400);
        ASSERT_EQ(RoundTripImport(second, rtf, rdruNoUnicode, rdrsUseClosest), rtf_ec_OK);
        pictures = RoundTripMetafiles(second.Data());
        ASSERT_EQ(pictures.size(), 1u) << "the picture was not read back";
        EXPECT_EQ(pictures[0]->Image->SaveToStream(), c.Bytes);
    }

    // From a file: a placeable header (key, handle, box, units per inch,
    // reserved, checksum) before the same records.
    QByteArray placeable = QByteArray::fromHex("d7cdc69a" "0000" "00000000" "64003200" "e803" "00000000" "0000");
    ASSERT_EQ(placeable.size(), 22);
    placeable += drawn;
    TEditTestSheet sheet;
    TTestEditor editor(&sheet, 600, 400);
    auto metafile = std::make_unique<TMetafile>();
    metafile->LoadFromStream(placeable);
    editor.ClearDocument();
    editor.Data().AddItem(QByteArray(), std::make_unique<TRDGraphicItemInfo>(&editor.Data(), std::move(metafile),
                                                                            TRDItemVAlign::ivaBaseline));
    editor.FormatDocument();
    EXPECT_EQ(RoundTripMetafileBytes(RoundTripExport(editor)).toHex().toStdString(), drawn.toHex().toStdString());
}

// Our export of a list of dash bullets ("{\leveltext\'01\endash ;}") reads
// back as dash bullets; a list of the standard bullet keeps its byte.
TEST(RDRTFRoundTrip, ListBulletsReadBackAsWritten)
{
    TEditTestSheet sheet;
    TRDListLevel dash;
    dash.ListType = TRDListType::rdlstUnicodeBullet;
    dash.FormatStringW = QStringLiteral("–");
    dash.LeftIndent = 24;
    sheet.ListStyles().Add()->Levels = {dash};
    ASSERT_EQ(sheet.ListStyles().Count(), 2);
    TTestEditor editor(&sheet, 600, 400);
    editor.ClearDocument();
    for (int list : {0, 1}) {
        editor.Data().AddItem(QByteArray(), std::make_unique<TRDMarkerItemInfo>(&editor.Data(), list, 0, 1, false));
        editor.Data().AddTextConverted(list == 0 ? "standard" : "dash", esPlain, -1, TRDTag());
    }
    editor.FormatDocument();
    const QByteArray rtf = RoundTripExport(editor);
    ASSERT_TRUE(rtf.contains("{\\leveltext\\'01\\endash ;}")) << rtf.constData();

    TRDStyle sheet2;
    TTestEditor second(&sheet2, 600, 400);
    ASSERT_EQ(RoundTripImport(second, rtf, rdruNoUnicode, rdrsAddIfNeeded), rtf_ec_OK);
    QStringList markers;
    for (int i = 0; i < second.Data().ItemCount(); ++i)
        if (auto* m = dynamic_cast<TRDMarkerItemInfo*>(second.Data().ItemAt(i))) {
            const TRDListLevel* level = m->GetLevelInfo(&sheet2);
            ASSERT_NE(level, nullptr);
            if (level->ListType == TRDListType::rdlstBullet) {
                EXPECT_EQ(level->FormatString, QByteArray("\xB7"));
            }
            markers << RawToWideString(m->AsText(i, &second.Data(), true, false, {}, {}));
        }
    EXPECT_EQ(markers, (QStringList{QStringLiteral("\u00B7 "), QStringLiteral("– ")}));
}

// GBK text whose characters start with the bytes 0x95 and 0xA0 (which stand
// for the bullet and the non-breaking space in Western code pages) comes
// back whole.
TEST(RDRTFRoundTrip, GbkCharactersStartingWithBulletBytesStayWhole)
{
    const QByteArray bytes = QByteArray("a\x95\xA1 b\xA0\xA1 c");
    const QString text = AnsiToQString(CP_ACP, bytes);
    ASSERT_EQ(text.size(), 7) << text.toStdString();
    TEditTestSheet sheet;
    TTestEditor editor(&sheet, 600, 400);
    editor.ClearDocument();
    editor.Data().AddTextConverted(bytes, esPlain, 0, TRDTag());
    editor.FormatDocument();
    const QByteArray rtf = RoundTripExport(editor);
    EXPECT_FALSE(rtf.contains("\\bullet")) << rtf.constData();
    for (TRDReaderUnicode mode : {rdruNoUnicode, rdruOnlyUnicode}) {
        TEditTestSheet sheet2;
        TTestEditor second(&sheet2, 600, 400);
        ASSERT_EQ(RoundTripImport(second, rtf, mode, rdrsAddIfNeeded), rtf_ec_OK);
        ASSERT_GE(second.Data().ItemCount(), 1);
        EXPECT_EQ(second.GetItemTextW(0), text);
    }
}


// Every run read as Unicode: the cells a table gets without text (cells
// missing from a row, cells with nothing in them) take a Unicode style, as
// an empty run of text would; our export of them reads back the same.
TEST(RDRTFRoundTrip, EmptyCellsReadInUnicodeTakeAUnicodeStyle)
{
    const QByteArray tables = RoundTripFile(QStringLiteral(PIBO_RTF_FIXTURE_DIR "/hand-tables.rtf"));
    ASSERT_FALSE(tables.isEmpty());
    // Each cell's items as "row,column: style text" (the style marked "U" when Unicode).
    const auto cells = [](TTestEditor& editor) {
        QStringList out;
        TRDStyle& sheet = *editor.Data().GetRDStyle();
        std::function<void(TCustomRDData&, const QString&)> walk = [&](TCustomRDData& data, const QString& where) {
            for (int i = 0; i < data.ItemCount(); ++i) {
                TCustomRDItemInfo* item = data.ItemAt(i);
                if (auto* table = dynamic_cast<TRDTableItemInfo*>(item)) {
                    for (int r = 0; r < table->RowCount(); ++r)
                        for (int c = 0; c < table->ColCount(); ++c)
                            if (TRDTableCellData* cell = table->GetCell(r, c))
                                walk(*cell, where + QStringLiteral("%1,%2/").arg(r).arg(c));
                } else if (!where.isEmpty() && item->StyleNo >= 0) {
                    const bool unicode = sheet.TextStyles().Items(item->StyleNo)->Unicode;
                    out << where + QStringLiteral(": %1%2 ").arg(item->StyleNo).arg(unicode ? "U" : "")
                               + (unicode ? RawToWideString(data.TextOfItem(i)) : QString::fromLatin1(data.TextOfItem(i)));
                }
            }
        };
        walk(editor.Data(), QString());
        return out;
    };
    for (TRDReaderStyleMode mode : {rdrsUseClosest, rdrsAddIfNeeded}) {
        SCOPED_TRACE(int(mode));
        TEditTestSheet firstSheet;
        TTestEditor first(&firstSheet, 600, 400);
        ASSERT_EQ(RoundTripImport(first, tables, rdruOnlyUnicode, mode), rtf_ec_OK);
        const QStringList read = cells(first);
        ASSERT_GT(read.size(), 20);
        for (const QString& cell : read)
            EXPECT_TRUE(cell.contains(QRegularExpression(QStringLiteral(": \\d+U ")))) << cell.toStdString();
        TEditTestSheet secondSheet;
        TTestEditor second(&secondSheet, 600, 400);
        ASSERT_EQ(RoundTripImport(second, RoundTripExport(first), rdruOnlyUnicode, mode), rtf_ec_OK);
        EXPECT_EQ(cells(second), read);
    }
}

namespace {

// A document's paragraphs as lines of text: each item's text decoded as the
// document holds it, a line break as "⏎", other items by their kind in
// angle brackets; a table as "<table>" and then its cells' paragraphs, each
// as "[row,column] text" (nested tables deeper).
void RoundTripParagraphs(TCustomRDData& data, QStringList& out, const QString& where = QString())
{
    TRDStyle* sheet = data.GetRDStyle();
    for (int i = 0; i < data.ItemCount(); ++i) {
        TCustomRDItemInfo* item = data.ItemAt(i);
        if (item->StartsParagraph() || out.isEmpty())
            out << where;
        else if (item->HasLineBreakBefore())
            out.last() += QStringLiteral("⏎");
        if (auto* table = dynamic_cast<TRDTableItemInfo*>(item)) {
            out.last() += QStringLiteral("<table>");
            for (int r = 0; r < table->RowCount(); ++r)
                for (int c = 0; c < table->ColCount(); ++c)
                    if (TRDTableCellData* cell = table->GetCell(r, c))
                        RoundTripParagraphs(*cell, out, where + QStringLiteral("[%1,%2] ").arg(r).arg(c));
            continue;
        }
        if (item->StyleNo < 0 || !sheet) {
            out.last() += QStringLiteral("<%1>").arg(item->StyleNo);
            continue;
        }
        const QByteArray text = data.TextOfItem(i);
        out.last() += (item->ItemOptions & rdioUnicode) ? RawToWideString(text)
                                                        : AnsiToQString(data.CodePageOfStyle(item->StyleNo), text);
    }
}

QStringList RoundTripParagraphs(TTestEditor& editor)
{
    QStringList out;
    RoundTripParagraphs(editor.Data(), out);
    return out;
}

// Text to compare with what other readers show: runs of spaces, tabs and
// line ends as one space; a non-breaking space stays what it is.
QString RoundTripLooseText(const QString& text)
{
    static const QRegularExpression blank(QStringLiteral("[ \\t\\r\\n]+"));
    return QString(text).replace(blank, QStringLiteral(" ")).trimmed();
}

// unrtf's HTML as text: line-break tags as line ends, the other tags
// dropped, entities decoded (surrogate halves joined).
QString RoundTripUnrtfText(const QByteArray& html)
{
    QString body = QString::fromUtf8(html);
    body.remove(QRegularExpression(QStringLiteral("^.*<body[^>]*>"), QRegularExpression::DotMatchesEverythingOption));
    body.remove(QRegularExpression(QStringLiteral("<!--.*?-->"), QRegularExpression::DotMatchesEverythingOption));
    body.replace(QRegularExpression(QStringLiteral("<br[^>]*>")), QStringLiteral("\n"));
    body.remove(QRegularExpression(QStringLiteral("<[^>]*>")));
    QString out;
    static const QRegularExpression entity(QStringLiteral("&(#[0-9]+|[a-z]+);"));
    qsizetype at = 0;
    for (auto it = entity.globalMatch(body); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += body.mid(at, m.capturedStart() - at);
        at = m.capturedEnd();
        const QString name = m.captured(1);
        if (name.startsWith(u'#'))
            out += QChar(char16_t(name.mid(1).toUInt()));
        else
            out += name == QLatin1String("nbsp") ? QStringLiteral("\u00A0")
                   : name == QLatin1String("amp") ? QStringLiteral("&")
                   : name == QLatin1String("lt")  ? QStringLiteral("<")
                   : name == QLatin1String("gt")  ? QStringLiteral(">")
                                                  : QStringLiteral("&%1;").arg(name);
    }
    out += body.mid(at);
    return out;
}

}  // namespace

// Each file of other writers that once read wrongly (tests/rich-text/rtf)
// survives our export: read back, the document has the same paragraphs, and
// again after a second export; pandoc and unrtf read our export as the same
// text, but where they cannot read such text at all (the original file
// neither).
TEST(RDRTFRoundTrip, OtherWritersFilesSurviveOurExport)
{
    struct TUnread {
        const char* File;
        const char* Program;
    };
    const TUnread unread[] = {
        // pandoc reads the bytes of a font's character set as Western
        // (here Shift-JIS); unrtf skips one byte of every "\uN" stand-in,
        // whatever "\ucN" says (here two).
        {"mac-charset78.rtf", "pandoc"},
        {"mac-charset78.rtf", "unrtf"},
        {"hand-font-cpg65001.rtf", "unrtf"},
        // pandoc reads the bytes of "\\ansicpg936" text as Windows-1252 (the
        // Chinese that an import keeps in GBK items is written so).
        {"hand-font-cpg65001.rtf", "pandoc"},
        {"beyond-gbk.rtf", "unrtf"},
        // pandoc shows a surrogate pair ("\\uN\\uN", an emoji) as two
        // replacement marks.
        {"beyond-gbk.rtf", "pandoc"},
    };
    const auto reads = [&](const char* file, const char* program) {
        for (const TUnread& u : unread)
            if (qstrcmp(u.File, file) == 0 && qstrcmp(u.Program, program) == 0)
                return false;
        return true;
    };
    const char* files[] = {"nbsp-in-ansicpg936.rtf", "group-depth-600.rtf", "mac-charset78.rtf",
                           "textless-destinations-without-star.rtf", "rare-scripts.rtf", "beyond-gbk.rtf",
                           "hand-font-cpg65001.rtf"};
    for (const char* file : files) {
        SCOPED_TRACE(file);
        const QByteArray original = RoundTripFile(QStringLiteral(PIBO_RTF_FIXTURE_DIR "/") + QLatin1String(file));
        ASSERT_FALSE(original.isEmpty());
        for (TRDReaderUnicode unicode : {rdruOnlyUnicode, rdruMixed}) {
            SCOPED_TRACE(int(unicode));
            TEditTestSheet firstSheet;
            TTestEditor first(&firstSheet, 600, 400);
            ASSERT_EQ(RoundTripImport(first, original, unicode, rdrsAddIfNeeded), rtf_ec_OK);
            const QStringList paragraphs = RoundTripParagraphs(first);
            const QByteArray rtf = RoundTripExport(first);
            TEditTestSheet secondSheet;
            TTestEditor second(&secondSheet, 600, 400);
            ASSERT_EQ(RoundTripImport(second, rtf, unicode, rdrsAddIfNeeded), rtf_ec_OK);
            EXPECT_EQ(RoundTripParagraphs(second), paragraphs) << rtf.constData();
            TEditTestSheet thirdSheet;
            TTestEditor third(&thirdSheet, 600, 400);
            ASSERT_EQ(RoundTripImport(third, RoundTripExport(second), unicode, rdrsAddIfNeeded), rtf_ec_OK);
            EXPECT_EQ(RoundTripParagraphs(third), paragraphs);

            const QString text = RoundTripLooseText(paragraphs.join(u'\n'));
            if (reads(file, "pandoc")) {
                const QByteArray plain =
                    RoundTripRun(QStringLiteral("pandoc"), {"-f", "rtf", "-t", "plain", "--wrap=none"}, rtf);
                EXPECT_EQ(RoundTripLooseText(QString::fromUtf8(plain)).toStdString(), text.toStdString())
                    << rtf.constData();
            }
            if (reads(file, "unrtf")) {
                const QByteArray html = RoundTripRun(QStringLiteral("unrtf"), {"--html", "%1"}, rtf);
                EXPECT_EQ(RoundTripLooseText(RoundTripUnrtfText(html)).toStdString(), text.toStdString())
                    << rtf.constData();
            }
        }
    }
}

// A non-breaking space written by our export (from a Unicode item, and from
// a GBK item, whose code page the header names) reads back as one by our
// import, pandoc and unrtf; a copy within the program keeps it.
TEST(RDRTFRoundTrip, NonBreakingSpacesReadBackEverywhere)
{
    TEditTestSheet sheet;
    TTestEditor editor(&sheet, 600, 400);
    editor.ClearDocument();
    editor.AddTextInNewParagraph(QStringLiteral("many\u00A0of\u00A0them 多"), esUnicode, epNormal);
    editor.Data().AddTextConverted(QStringToAnsi(CP_ACP, QStringLiteral("a\u00A0b\u00A0c")), esPlain, epNormal,
                                   TRDTag());
    editor.FormatDocument();
    const QStringList paragraphs = RoundTripParagraphs(editor);
    ASSERT_EQ(paragraphs, (QStringList{QStringLiteral("many\u00A0of\u00A0them 多"), QStringLiteral("a\u00A0b\u00A0c")}));
    const QByteArray rtf = RoundTripExport(editor);
    ASSERT_TRUE(rtf.contains("\\ansicpg936")) << rtf.constData();
    for (TRDReaderUnicode unicode : {rdruNoUnicode, rdruMixed, rdruOnlyUnicode}) {
        SCOPED_TRACE(int(unicode));
        TEditTestSheet sheet2;
        TTestEditor second(&sheet2, 600, 400);
        ASSERT_EQ(RoundTripImport(second, rtf, unicode, rdrsAddIfNeeded), rtf_ec_OK);
        EXPECT_EQ(RoundTripParagraphs(second), paragraphs) << rtf.constData();
    }
    const QString pandoc =
        QString::fromUtf8(RoundTripRun(QStringLiteral("pandoc"), {"-f", "rtf", "-t", "plain"}, rtf));
    EXPECT_TRUE(pandoc.contains(QStringLiteral("many\u00A0of\u00A0them"))) << pandoc.toStdString();
    EXPECT_TRUE(pandoc.contains(QStringLiteral("a\u00A0b\u00A0c"))) << pandoc.toStdString();
    const QString unrtf = RoundTripUnrtfText(RoundTripRun(QStringLiteral("unrtf"), {"--html", "%1"}, rtf));
    EXPECT_TRUE(unrtf.contains(QStringLiteral("many\u00A0of\u00A0them"))) << unrtf.toStdString();
    EXPECT_TRUE(unrtf.contains(QStringLiteral("a\u00A0b\u00A0c"))) << unrtf.toStdString();
}

// Tables through our export and back: empty paragraphs in cells stay, and a
// document that ends with a table gains no paragraph, export after export.
// The tables are read first from RTF as a word processor writes it (a cell
// of one empty paragraph, a cell with an empty paragraph between two, a
// nested table with an empty paragraph after it, the table last).
TEST(RDRTFRoundTrip, TablesKeepTheirParagraphs)
{
    const QByteArray row = "\\trowd\\cellx2000\\cellx4000\\cellx6000";
    const QByteArray nested = "\\pard\\intbl\\itap2 n1\\nestcell n2\\nestcell"
                              "{\\*\\nesttableprops\\trowd\\cellx1000\\cellx1800\\nestrow}";
    struct Case {
        const char* Name;
        QByteArray Rtf;
        const char* Paragraphs;  // "|" between them
    };
    const Case cases[] = {
        {"empty paragraphs in cells",
         "{\\rtf1\\ansi before\\par " + row + "\\pard\\intbl a\\par\\par b\\cell \\cell \\par\\par c\\cell\\row "
         + row + "\\pard\\intbl \\cell d\\par\\cell e\\cell\\row\\pard after\\par}",
         "before|<table>|[0,0] a|[0,0] |[0,0] b|[0,1] |[0,2] |[0,2] |[0,2] c|[1,0] |[1,1] d|[1,1] |[1,2] e|after"},
        {"a table last", "{\\rtf1\\ansi before\\par " + row + "\\pard\\intbl a\\cell b\\cell c\\cell\\row}",
         "before|<table>|[0,0] a|[0,1] b|[0,2] c"},
        {"a table last with a paragraph mark",
         "{\\rtf1\\ansi before\\par " + row + "\\pard\\intbl a\\cell b\\cell c\\cell\\row\\pard\\par}",
         "before|<table>|[0,0] a|[0,1] b|[0,2] c|"},
        {"a nested table last in a cell",
         "{\\rtf1\\ansi " + row + "\\pard\\intbl x\\par " + nested + "\\pard\\intbl\\cell y\\cell z\\cell\\row}",
         "<table>|[0,0] x|[0,0] <table>|[0,0] [0,0] n1|[0,0] [0,1] n2|[0,1] y|[0,2] z"},
        {"a nested table and an empty paragraph",
         "{\\rtf1\\ansi " + row + "\\pard\\intbl x\\par " + nested + "\\pard\\intbl{\\par}\\cell y\\cell z\\cell\\row}",
         "<table>|[0,0] x|[0,0] <table>|[0,0] [0,0] n1|[0,0] [0,1] n2|[0,0] |[0,1] y|[0,2] z"},
        {"a nested table and two empty paragraphs",
         "{\\rtf1\\ansi " + row + "\\pard\\intbl x\\par " + nested + "\\pard\\intbl\\par\\cell y\\cell z\\cell\\row}",
         "<table>|[0,0] x|[0,0] <table>|[0,0] [0,0] n1|[0,0] [0,1] n2|[0,0] |[0,0] |[0,1] y|[0,2] z"},
        {"a table only", "{\\rtf1\\ansi " + row + "\\pard\\intbl a\\cell\\cell\\cell\\row}",
         "<table>|[0,0] a|[0,1] |[0,2] "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        for (TRDReaderUnicode unicode : {rdruOnlyUnicode, rdruNoUnicode}) {
            SCOPED_TRACE(int(unicode));
            TEditTestSheet sheet;
            TTestEditor first(&sheet, 600, 400);
            ASSERT_EQ(RoundTripImport(first, c.Rtf, unicode, rdrsAddIfNeeded), rtf_ec_OK);
            const QStringList paragraphs = RoundTripParagraphs(first);
            EXPECT_EQ(paragraphs.join(u'|').toStdString(), std::string(c.Paragraphs));
            QByteArray rtf = RoundTripExport(first);
            for (int round = 1; round <= 3; ++round) {
                SCOPED_TRACE(round);
                TEditTestSheet nextSheet;
                TTestEditor next(&nextSheet, 600, 400);
                ASSERT_EQ(RoundTripImport(next, rtf, unicode, rdrsAddIfNeeded), rtf_ec_OK);
                EXPECT_EQ(RoundTripParagraphs(next).join(u'\n').toStdString(), paragraphs.join(u'\n').toStdString())
                    << rtf.constData();
                rtf = RoundTripExport(next);
            }
        }
    }
}

// Every RTF fixture (other programs' files and hand-written ones, tables,
// lists, notes and pictures among them) keeps its paragraphs through our
// export, export after export.
TEST(RDRTFRoundTrip, EveryFixtureKeepsItsParagraphs)
{
    const QStringList files =
        QDir(QStringLiteral(PIBO_RTF_FIXTURE_DIR)).entryList({QStringLiteral("*.rtf")}, QDir::Files, QDir::Name);
    ASSERT_GE(files.size(), 10);
    for (const QString& file : files) {
        SCOPED_TRACE(file.toStdString());
        const QByteArray original = RoundTripFile(QStringLiteral(PIBO_RTF_FIXTURE_DIR "/") + file);
        TEditTestSheet sheet;
        TTestEditor first(&sheet, 600, 400);
        ASSERT_EQ(RoundTripImport(first, original, rdruOnlyUnicode, rdrsAddIfNeeded), rtf_ec_OK);
        const QStringList paragraphs = RoundTripParagraphs(first);
        QByteArray rtf = RoundTripExport(first);
        for (int round = 1; round <= 2; ++round) {
            SCOPED_TRACE(round);
            TEditTestSheet nextSheet;
            TTestEditor next(&nextSheet, 600, 400);
            ASSERT_EQ(RoundTripImport(next, rtf, rdruOnlyUnicode, rdrsAddIfNeeded), rtf_ec_OK);
            EXPECT_EQ(RoundTripParagraphs(next).join(u'\n').toStdString(), paragraphs.join(u'\n').toStdString());
            rtf = RoundTripExport(next);
        }
    }
}

namespace {

// The lines of the document's plain-text export (cells one under another).
QStringList RoundTripTextLines(TTestEditor& editor)
{
    TRDMemoryStream stream;
    EXPECT_TRUE(editor.Data().SaveTextToStream(QString(), stream, 80, false, false, true, false));
    const QByteArray bytes = stream.ToBytes();
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData()), bytes.size() / 2)
        .split(QStringLiteral("\r\n"));
}

// The lines a word processor reads from RTF (LibreOffice's conversion to
// text), the empty ones at the end dropped.
QStringList RoundTripOfficeLines(const QByteArray& rtf)
{
    QString error;
    QStringList lines = OfficeText(rtf, QStringLiteral("rtf"), &error).split(u'\n');
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// Whether RTF holds a GB18030 four-byte sequence written as \'hh bytes (a
// lead byte, then a digit as the second byte), which no reader of the code
// page the header names decodes.
bool RoundTripHasFourByteSequence(const QByteArray& rtf)
{
    static const QRegularExpression four(QStringLiteral("\\\\'(8[1-9a-f]|9[0-9a-f]|[a-f][0-9a-f])\\\\'3[0-9]"));
    return four.match(QString::fromLatin1(rtf)).hasMatch();
}

}  // namespace

// Tables in tables, three deep, and a word processor's file of 23 tables
// with many empty cells and merged cells of no width: a word processor reads
// our RTF as the same lines as the original (all eight lines of the nested
// tables, in order), and our own import of our RTF gives the same plain
// text as of the original, export after export.
TEST(RDRTFRoundTrip, TablesReadAsTheOriginalEverywhere)
{
    struct Case {
        const char* File;
        QStringList OfficeLines;  // what the word processor reads of the original; empty: not checked
    };
    const Case cases[] = {
        {"nested-three-levels.rtf",
         {QStringLiteral("Second level first line"), QStringLiteral("Third north"), QStringLiteral("Third south"),
          QStringLiteral("Third east"), QStringLiteral("Third west"), QStringLiteral("Second level last line"),
          QStringLiteral("First level closing words"), QStringLiteral("Words outside every table")}},
        {"many-tables-roundtrip.rtf", {}},
    };
    // The word processor writes some runs of spaces with six-per-em spaces
    // between them, depending on how the runs are split: the spaces are the
    // same.
    const auto officeLines = [](const QByteArray& rtf) {
        QString error;
        QString text = OfficeText(rtf, QStringLiteral("rtf"), &error);
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        return text.remove(QChar(0x2006)).split(u'\n');
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.File);
        const QByteArray original = RoundTripFile(QStringLiteral(PIBO_RTF_FIXTURE_DIR "/") + QLatin1String(c.File));
        ASSERT_FALSE(original.isEmpty());
        TEditTestSheet firstSheet;
        TTestEditor first(&firstSheet, 600, 400);
        // Hidden text is kept: the word processor shows it.
        ASSERT_EQ(RoundTripImport(first, original, rdruOnlyUnicode, rdrsAddIfNeeded, true, false), rtf_ec_OK);
        const QStringList lines = RoundTripTextLines(first);
        const QByteArray rtf = RoundTripExport(first);
        QByteArray again = rtf;
        for (int round = 1; round <= 2; ++round) {
            SCOPED_TRACE(round);
            TEditTestSheet nextSheet;
            TTestEditor next(&nextSheet, 600, 400);
            ASSERT_EQ(RoundTripImport(next, again, rdruOnlyUnicode, rdrsAddIfNeeded, true, false), rtf_ec_OK);
            const QStringList read = RoundTripTextLines(next);
            EXPECT_EQ(read.size(), lines.size());
            EXPECT_EQ(read.join(u'\n').toStdString(), lines.join(u'\n').toStdString());
            again = RoundTripExport(next);
        }

        // Our documents have no sections: a section break ends a paragraph,
        // which the word processor drops where it is empty and a paragraph
        // follows. It is given the original with its breaks as paragraph ends.
        static const QRegularExpression sectionBreak(QStringLiteral("\\\\sect(?![a-z])"));
        const QStringList officeOriginal =
            officeLines(QString::fromLatin1(original).replace(sectionBreak, QStringLiteral("\\par")).toLatin1());
        if (!c.OfficeLines.isEmpty()) {
            QStringList shown = officeOriginal;
            shown.removeAll(QString());
            EXPECT_EQ(shown.join(u'|').toStdString(), c.OfficeLines.join(u'|').toStdString());
        }
        const QStringList officeOurs = officeLines(rtf);
        EXPECT_EQ(officeOurs.size(), officeOriginal.size());
        EXPECT_EQ(officeOurs.join(u'\n').toStdString(), officeOriginal.join(u'\n').toStdString())
            << (rtf.size() < 4000 ? rtf.constData() : "");
    }
}

// A word processor's file under \ansicpg936 with characters GBK lacks
// (Lithuanian, German and Danish letters, an emoji, Korean), read and
// written as RTF, reads in the word processor as the original does, all
// four lines; our import reads it back as it read the original.
TEST(RDRTFRoundTrip, CharactersBeyondTheCodePageReadInAnotherWordProcessor)
{
    const QByteArray original = RoundTripFile(QStringLiteral(PIBO_RTF_FIXTURE_DIR "/beyond-gbk.rtf"));
    ASSERT_FALSE(original.isEmpty());
    const QStringList officeOriginal = RoundTripOfficeLines(original);
    ASSERT_EQ(officeOriginal.size(), 4) << officeOriginal.join(u'\n').toStdString();
    EXPECT_EQ(officeOriginal.at(0), QStringLiteral("Lietuvių Mažvydo knyga"));
    EXPECT_EQ(officeOriginal.at(1), QStringLiteral("Die Küche ist groß, Ærø"));
    EXPECT_EQ(officeOriginal.at(2), QStringLiteral("Emoji: \U0001F4A9 done"));
    EXPECT_TRUE(officeOriginal.at(3).contains(QStringLiteral("한국어"))) << officeOriginal.at(3).toStdString();
    // Read into Unicode items, and into GBK items (the style given), which
    // hold those characters as GB18030's four bytes.
    const std::pair<TRDReaderUnicode, TRDReaderStyleMode> reads[] = {{rdruOnlyUnicode, rdrsAddIfNeeded},
                                                                     {rdruMixed, rdrsUseSpecified}};
    for (const auto& [unicode, mode] : reads) {
        SCOPED_TRACE(int(unicode));
        TEditTestSheet sheet;
        TTestEditor editor(&sheet, 600, 400);
        ASSERT_EQ(RoundTripImport(editor, original, unicode, mode), rtf_ec_OK);
        const QStringList paragraphs = RoundTripParagraphs(editor);
        EXPECT_EQ(paragraphs.join(u'\n').toStdString(), officeOriginal.join(u'\n').toStdString());
        const QByteArray rtf = RoundTripExport(editor);
        EXPECT_FALSE(RoundTripHasFourByteSequence(rtf)) << rtf.constData();
        EXPECT_EQ(RoundTripOfficeLines(rtf).join(u'\n').toStdString(), officeOriginal.join(u'\n').toStdString())
            << rtf.constData();
        TEditTestSheet backSheet;
        TTestEditor back(&backSheet, 600, 400);
        ASSERT_EQ(RoundTripImport(back, rtf, unicode, mode), rtf_ec_OK);
        EXPECT_EQ(RoundTripParagraphs(back), paragraphs) << rtf.constData();
    }
}

// Each kind of character, in an ANSI (GBK) item and in a Unicode item,
// written with and without the "\uN" stand-ins: the word processor reads
// every line as the document holds it, and so does our import. A character
// that GBK holds goes as its bytes, any other as "\uN".
TEST(RDRTFRoundTrip, EachKindOfCharacterReadsInAnotherWordProcessor)
{
    struct Case {
        const char* Name;
        QString Text;
        bool InAnsi;  // whether a GBK item can hold it (U+F7xx stand for lone bytes there)
    };
    const Case cases[] = {
        {"ASCII", QStringLiteral("Plain {braces} and \\ back"), true},
        {"GBK Chinese", QStringLiteral("汉字與標點，。"), true},
        {"Latin letters GBK holds", QStringLiteral("café à ü"), true},
        {"Latin letters GBK lacks", QStringLiteral("ų ž ß Æ ø Ő"), true},
        {"Korean", QStringLiteral("한국어"), true},
        {"astral", QStringLiteral("\U0001F600 and \U00020000"), true},
        {"private use", QStringLiteral("\uF700\uF701\uF7FF"), false},
    };
    for (const TRDRTFOptions options : {TRDRTFOptions(TCustomRichDoc::DefaultRTFOptions),
                                        TRDRTFOptions(TCustomRichDoc::DefaultRTFOptions & ~rdrtfDuplicateUnicode)}) {
        SCOPED_TRACE(options);
        TEditTestSheet sheet;
        TTestEditor editor(&sheet, 600, 400);
        editor.ClearDocument();
        editor.RTFOptions = options;
        QStringList expected;
        for (const Case& c : cases) {
            if (c.InAnsi) {
                editor.AddTextInNewParagraph(StringToAnsi(c.Text), esPlain, epNormal);
                expected << c.Text;
            }
            editor.AddTextInNewParagraph(c.Text, esUnicode, epNormal);
            expected << c.Text;
        }
        editor.FormatDocument();
        ASSERT_EQ(RoundTripParagraphs(editor), expected);
        const QByteArray rtf = RoundTripExport(editor);
        EXPECT_FALSE(RoundTripHasFourByteSequence(rtf)) << rtf.constData();
        const QStringList office = RoundTripOfficeLines(rtf);
        EXPECT_EQ(office.join(u'\n').toStdString(), expected.join(u'\n').toStdString()) << rtf.constData();
        for (TRDReaderUnicode unicode : {rdruMixed, rdruOnlyUnicode}) {
            SCOPED_TRACE(int(unicode));
            TEditTestSheet backSheet;
            TTestEditor back(&backSheet, 600, 400);
            ASSERT_EQ(RoundTripImport(back, rtf, unicode, rdrsAddIfNeeded), rtf_ec_OK);
            EXPECT_EQ(RoundTripParagraphs(back).join(u'\n').toStdString(), expected.join(u'\n').toStdString())
                << rtf.constData();
        }
    }
}

// NUL, LF and CR inside a text item, ANSI or Unicode, come back from our
// export as the characters they are: not lost, not breaks.
TEST(RDRTFRoundTrip, ControlCharactersInTextComeBack)
{
    const QString texts[] = {QStringLiteral("a") + QChar(0) + QStringLiteral("b"), QStringLiteral("c\nd"),
                             QStringLiteral("e\rf"), QStringLiteral("g\r\nh")};
    TEditTestSheet sheet;
    TTestEditor editor(&sheet, 600, 400);
    editor.ClearDocument();
    QStringList expected;
    for (const QString& text : texts) {
        editor.AddTextInNewParagraph(StringToAnsi(text), esPlain, epNormal);
        editor.AddTextInNewParagraph(text, esUnicode, epNormal);
        expected << text << text;
    }
    editor.FormatDocument();
    ASSERT_EQ(RoundTripParagraphs(editor), expected);
    const QByteArray rtf = RoundTripExport(editor);
    for (TRDReaderUnicode unicode : {rdruMixed, rdruOnlyUnicode}) {
        SCOPED_TRACE(int(unicode));
        TEditTestSheet backSheet;
        TTestEditor back(&backSheet, 600, 400);
        ASSERT_EQ(RoundTripImport(back, rtf, unicode, rdrsAddIfNeeded), rtf_ec_OK);
        EXPECT_EQ(RoundTripParagraphs(back), expected) << rtf.constData();
    }
}


// The other files of what a word processor makes of our RTF (a metafile
// between two lines, Chinese in the default charset), read in the modes the
// program's editors use: the word processor reads our RTF as it reads the
// original, and so do we.
TEST(RDRTFRoundTrip, SmallFilesReadInAWordProcessorAsTheOriginal)
{
    for (const char* name : {"metafile-picture.rtf", "chinese-default.rtf"}) {
        SCOPED_TRACE(name);
        const QByteArray original = RoundTripFile(QStringLiteral(PIBO_RTF_FIXTURE_DIR "/") + QLatin1String(name));
        ASSERT_FALSE(original.isEmpty());
        const QStringList office = RoundTripOfficeLines(original);
        ASSERT_GE(office.size(), 2);
        TEditTestSheet sheet;
        TTestEditor editor(&sheet, 600, 400);
        ASSERT_EQ(RoundTripImport(editor, original, rdruOnlyUnicode, rdrsAddIfNeeded), rtf_ec_OK);
        QStringList ours = RoundTripParagraphs(editor);
        const QByteArray rtf = RoundTripExport(editor);
        EXPECT_EQ(RoundTripOfficeLines(rtf).join(u'\n').toStdString(), office.join(u'\n').toStdString())
            << rtf.constData();
        TEditTestSheet backSheet;
        TTestEditor back(&backSheet, 600, 400);
        ASSERT_EQ(RoundTripImport(back, rtf, rdruOnlyUnicode, rdrsAddIfNeeded), rtf_ec_OK);
        EXPECT_EQ(RoundTripParagraphs(back), ours) << rtf.constData();
        // Our text is the word processor's, but for the picture's line (an
        // item of no text, "<-3>" in our listing).
        static const QRegularExpression noText(QStringLiteral("^(<-?\\d+>)*$"));
        ours.removeIf([](const QString& line) { return noText.match(line).hasMatch(); });
        QStringList shown = office;
        shown.removeAll(QString());
        EXPECT_EQ(ours.join(u'\n').toStdString(), shown.join(u'\n').toStdString());
    }
}

namespace {

// A picture of ffmpeg's test source (size "WxH") as ffmpeg writes a BMP file
// in a pixel format; empty when it could not.
QByteArray RoundTripFfmpegBmp(const char* size, const char* pixelFormat)
{
    QTemporaryDir dir;
    EXPECT_TRUE(dir.isValid());
    const QString out = dir.filePath(QStringLiteral("picture.bmp"));
    TToolProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {"-v", "error", "-f", "lavfi", "-i", QStringLiteral("testsrc=size=%1:rate=1").arg(QLatin1String(size)),
                  "-frames:v", "1", "-pix_fmt", pixelFormat, "-y", out});
    EXPECT_TRUE(ffmpeg.waitForStarted(-1)) << "ffmpeg is not installed (setup.sh installs it)";
    ffmpeg.waitForFinished(-1);
    EXPECT_EQ(ffmpeg.exitCode(), 0) << ffmpeg.readAllStandardError().constData();
    return RoundTripFile(out);
}

// The first picture of a document as 32-bit pixels; null without one.
QImage RoundTripFirstPicture(TCustomRDData& data)
{
    for (int i = 0; i < data.ItemCount(); ++i)
        if (auto* picture = dynamic_cast<const TRDGraphicItemInfo*>(data.ItemAt(i)))
            if (picture->Image)
                return picture->Image->Image().convertToFormat(QImage::Format_RGB32);
    return {};
}

QByteArray RoundTripDibRtf(const QByteArray& dib)
{
    return "{\\rtf1\\ansi a{\\pict\\dibitmap0 " + dib.toHex() + "}b\\par}";
}

}  // namespace

// A run-length coded 8-bit DIB (white and black) of the given size: rows
// alternately white and black, each coded whole, when coded; else only the
// end-of-bitmap code (a few bytes for any size).
QByteArray RoundTripRle8Dib(int width, int height, bool coded)
{
    QByteArray dib;
    const auto put = [&dib](uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            dib.append(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    put(40, 4), put(width, 4), put(height, 4), put(1, 2), put(8, 2), put(1, 4), put(0, 4), put(0, 4), put(0, 4);
    put(2, 4), put(0, 4);
    put(0xFFFFFF, 4), put(0, 4);
    for (int row = 0; coded && row < height; ++row) {
        for (int left = width; left > 0; left -= 255)
            put(std::min(left, 255), 1), put(row % 2, 1);
        put(0, 2);
    }
    put(0x0100, 2);
    return dib;
}

// Bitmaps as another program writes them (ffmpeg's BMP files, each a DIB in
// "\dibitmap"), in six pixel formats: read with the pixels the file holds,
// written as RTF and read back with the same. A DIB whose header declares
// more rows than its bits hold is refused (a row more, or four million, as
// the fuzzer's 6 x 4,194,308 from 80 bytes), and so is one whose pixels we
// would write back beyond what our reader takes (a run-length coded one of
// 9000 x 9000 in a few bytes). A top-down one and a run-length coded one
// that hold their rows are read and read back.
TEST(RDRTFRoundTrip, BitmapsOfAnotherProgramReadBackOrAreRefused)
{
    const auto roundTrip = [](const QByteArray& dib, const QImage& expected) {
        TEditTestSheet sheet;
        TTestEditor first(&sheet, 600, 400);
        ASSERT_EQ(RoundTripImport(first, RoundTripDibRtf(dib), rdruMixed, rdrsAddIfNeeded), rtf_ec_OK);
        EXPECT_EQ(RoundTripFirstPicture(first.Data()), expected);
        const QByteArray written = RoundTripExport(first);
        TEditTestSheet sheet2;
        TTestEditor second(&sheet2, 600, 400);
        ASSERT_EQ(RoundTripImport(second, written, rdruMixed, rdrsAddIfNeeded), rtf_ec_OK)
            << written.size() << " bytes written";
        EXPECT_EQ(RoundTripFirstPicture(second.Data()), expected) << "not read back";
    };
    QByteArray dib24;
    QImage pixels24;
    for (const char* format : {"bgr24", "bgra", "pal8", "rgb555le", "rgb4_byte", "monob"}) {
        SCOPED_TRACE(format);
        const QByteArray bmp = RoundTripFfmpegBmp("64x48", format);
        ASSERT_TRUE(bmp.startsWith("BM"));
        const QImage expected = QImage::fromData(bmp, "BMP").convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(expected.size(), QSize(64, 48));
        if (QByteArray(format) == "bgr24") {
            dib24 = bmp.mid(14);
            pixels24 = expected;
        }
        roundTrip(bmp.mid(14), expected);
    }
    ASSERT_FALSE(dib24.isEmpty());
    const QByteArray narrow = RoundTripFfmpegBmp("6x4", "bgr24").mid(14);
    ASSERT_FALSE(narrow.isEmpty());

    const auto withHeight = [](QByteArray dib, int32_t height) {
        for (int i = 0; i < 4; ++i)
            dib[8 + i] = static_cast<char>((static_cast<uint32_t>(height) >> (8 * i)) & 0xFF);
        return dib;
    };
    QImage stripes(3000, 3000, QImage::Format_RGB32);
    for (int y = 0; y < stripes.height(); ++y)
        for (int x = 0; x < stripes.width(); ++x)
            stripes.setPixel(x, y, (stripes.height() - 1 - y) % 2 ? 0xFF000000 : 0xFFFFFFFF);
    struct Case {
        const char* Name;
        QByteArray Dib;
        QImage Pixels;  // null: refused
    };
    const std::vector<Case> cases = {
        {"one row more than its bits", withHeight(dib24, 49), {}},
        {"6 x 4,194,308 from the bits of four rows", withHeight(narrow, 4194308), {}},
        {"top-down, one row more", withHeight(dib24, -49), {}},
        {"top-down, its rows", withHeight(dib24, -48), pixels24.mirrored()},
        {"run-length coded, 3000 x 3000", RoundTripRle8Dib(3000, 3000, true), stripes},
        {"run-length coded, 9000 x 9000 in a few bytes", RoundTripRle8Dib(9000, 9000, false), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        if (!c.Pixels.isNull()) {
            roundTrip(c.Dib, c.Pixels);
            continue;
        }
        TEditTestSheet sheet;
        TTestEditor editor(&sheet, 600, 400);
        EXPECT_EQ(RoundTripImport(editor, RoundTripDibRtf(c.Dib), rdruMixed, rdrsAddIfNeeded), rtf_ec_InvalidPicture);
        EXPECT_TRUE(RoundTripFirstPicture(editor.Data()).isNull());
    }
}
