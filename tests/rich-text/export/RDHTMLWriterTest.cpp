// The document HTML writers (plain and CSS), the table's HTML and text
// forms, and what outside readers make of our HTML.

#include <gtest/gtest.h>

#include <memory>

#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtCore/QXmlStreamReader>

#include "AnsiText.h"
#include "RDSeqTestSupport.h"
#include "RDHTMLTestSupport.h"
#include "RDTestDataBase.h"
#include "ToolProcess.h"
#include "core/RDUnicode.h"
#include "document/RDBack.h"
#include "document/RDFDocIO.h"
#include "document/RDTextItems.h"
#include "html/RDHTMLWriter.h"
#include "items/RDMarkerItems.h"
#include "items/RDNoteItems.h"
#include "items/RDPictureItems.h"
#include "styles/RDListStyles.h"
#include "styles/RDStyle.h"
#include "tables/RDTable.h"
#include "RichDocControls.h"

namespace {

// The position must be one that GetCell answers with a cell, since the result is a reference: the
// expectation records a failure but does not return from the function.
TRDTableCellData& TableCellOf(TRDTableItemInfo& table, int row, int col)
{
    TRDTableCellData* cell = table.GetCell(row, col);
    EXPECT_NE(cell, nullptr);
    return *cell;
}

// A document holding one table, for tests that look at the table's own output. Sheet is declared
// before Doc because Doc is built on its address; members are destroyed in reverse order, so the
// sheet also outlives the document.
class THtmlwTableDoc {
public:
    explicit THtmlwTableDoc(int rows = 1, int cols = 1) : Doc(&Sheet)
    {
        auto table = std::make_unique<TRDTableItemInfo>(rows, cols, &Doc);
        // Taken before the move below, which leaves the unique_ptr empty.
        Table = table.get();
        Doc.AddItem(QByteArray(), std::move(table));
    }
    THtmlwSheet Sheet;
    THtmlwDoc Doc;
    // Borrowed: the item belongs to Doc once added, so the pointer holds while the table stays in
    // the document.
    TRDTableItemInfo* Table = nullptr;

    // Calls the table's writer directly, so the result begins at the table tag with no page around
    // it. Each call gets a new image context, so two calls on one table share no export state. The
    // flavour comes from css, apart from the option bits: rdhsCSS with css false is the plain
    // writer asked to add styles.
    QByteArray TableHtml(int options, bool css)
    {
        TRDHTMLImageContext context;
        context.SaveOptions = options;
        context.CSS = css;
        return Table->SaveToHTML(&Doc, 0, context);
    }
};

}  // namespace

TEST(RDHTMLTable, NewOneByOneTableLinesInPlainHtmlAndXhtml)
{
    THtmlwTableDoc t;
    // Without a colour the whole tag can be compared, with no colour attribute in it.
    t.Table->SetColor(clNone);
    EXPECT_EQ(HtmlwLines(t.TableHtml(0, false)),
              (QList<QByteArray>{"<table border=0 cellpadding=1 cellspacing=2>", "<tr valign=top>", "<td><br>",
                                 "</td>", "</tr>", "</table>"}));
    EXPECT_EQ(HtmlwLines(t.TableHtml(rdhsXHTML, false)),
              (QList<QByteArray>{"<table border=\"0\" cellpadding=\"1\" cellspacing=\"2\">", "<tr valign=\"top\">",
                                 "<td><br />", "</td>", "</tr>", "</table>"}));
}

TEST(RDHTMLTable, WidthSpacingAndSpanAttributes)
{
    // A negative bestWidth is a percentage (-50 gives 50%), a positive one is written as the
    // number itself, and 0 writes no width. The percentage is quoted even in plain HTML, where the
    // other values stand bare. The two spacings become one cellspacing, their mean.
    struct Case {
        int bestWidth, hSpacing, vSpacing, options;
        const char* expected;
    };
    const Case cases[] = {
        {-50, 2, 2, 0, "<table width=\"50%\" border=0 cellpadding=1 cellspacing=2>"},
        {-50, 2, 2, rdhsXHTML, "<table width=\"50%\" border=\"0\" cellpadding=\"1\" cellspacing=\"2\">"},
        {300, 2, 2, 0, "<table width=300 border=0 cellpadding=1 cellspacing=2>"},
        {300, 2, 2, rdhsXHTML, "<table width=\"300\" border=\"0\" cellpadding=\"1\" cellspacing=\"2\">"},
        // The mean spacing goes half to even: 1.5 to 2, 0.5 to 0.
        {0, 1, 2, 0, "<table border=0 cellpadding=1 cellspacing=2>"},
        {0, 0, 1, 0, "<table border=0 cellpadding=1 cellspacing=0>"},
    };
    for (const Case& c : cases) {
        THtmlwTableDoc t;
        t.Table->SetColor(clNone);
        t.Table->SetBestWidth(c.bestWidth);
        t.Table->SetCellHSpacing(c.hSpacing);
        t.Table->SetCellVSpacing(c.vSpacing);
        // value(0) gives an empty array when there are no lines, so empty output fails the
        // comparison instead of reading past the list.
        EXPECT_EQ(HtmlwLines(t.TableHtml(c.options, false)).value(0), QByteArray(c.expected))
            << c.bestWidth << ' ' << c.hSpacing << ' ' << c.vSpacing;
    }

    THtmlwTableDoc merged(1, 2);
    // Joins two columns of one row, which is the whole 1 x 2 table. One td is left, with
    // colspan=2, and the row span of 1 is not written.
    merged.Table->MergeCells(0, 0, 2, 1, true);
    const QByteArray html = merged.TableHtml(0, false);
    EXPECT_TRUE(html.contains("<td colspan=2>")) << html.constData();
    EXPECT_FALSE(html.contains("rowspan"));
    EXPECT_EQ(html.count("<td"), 1);
}

TEST(RDHTMLTable, CssBorderTextsAndColours)
{
    THtmlwTableDoc t;
    // The table has no border while its cell has one of 1. The border attribute comes out as 1 all
    // the same, and the real widths stand in the styles: 0px for the table, 1px for the cell.
    t.Table->SetBorderWidth(0);
    t.Table->SetCellBorderWidth(1);
    const QByteArray css = t.TableHtml(0, true);
    EXPECT_TRUE(css.startsWith("<table border=1 ")) << css.constData();
    // The searches match exact bytes: the table's style has no blank before the colon of
    // border-width, the cell's has one.
    EXPECT_TRUE(css.contains("style=\"border-width: 0px;")) << css.constData();
    EXPECT_TRUE(css.contains("<td style=\"border-width : 1px;")) << css.constData();
    // No bgcolor attributes in the CSS flavour, and a cell of the table's
    // colour writes no background of its own.
    EXPECT_FALSE(css.contains("bgcolor"));
    EXPECT_FALSE(css.contains("<td style=\"border-width : 1px; background-color"));

    // The plain writer with 0x0080 writes the attributes and the styles.
    t.Table->SetBorderStyleValue(static_cast<int>(TRDTableBorderStyle::rdtbColor));
    t.Table->SetColor(clWhite);
    // Red on a white table, so the cell has to write its own colour, once as an attribute and once
    // as a style; the #ffffff looked for below is the table's.
    TableCellOf(*t.Table, 0, 0).SetColor(clRed);
    const QByteArray both = t.TableHtml(rdhsCSS, false);
    EXPECT_TRUE(both.contains(" bordercolor=\"#000000\"")) << both.constData();
    EXPECT_TRUE(both.contains(" bgcolor=\"#ff0000\"")) << both.constData();
    EXPECT_TRUE(both.contains("background-color: #ff0000;")) << both.constData();
    EXPECT_TRUE(both.contains("background-color: #ffffff;")) << both.constData();

    // A cell of the table's own colour: neither bgcolor nor background-color.
    TableCellOf(*t.Table, 0, 0).SetColor(clWhite);
    const QByteArray same = t.TableHtml(rdhsCSS, false);
    // The table tag before this point may carry the same white, so the search starts at the first
    // td.
    const QByteArray td = same.mid(same.indexOf("<td"));
    EXPECT_FALSE(td.contains("bgcolor")) << same.constData();
    EXPECT_FALSE(td.contains("background-color")) << same.constData();
}

// Whether a cell declares its border colour when its colours equal the table's. A lowered cell
// leaves it out in a raised or a lowered table border but writes it beside rdtbColor, and a raised
// cell writes it even in a raised border.
TEST(RDHTMLTable, CellBorderColoursAgainstTheTableBorder)
{
    struct Case {
        TRDTableBorderStyle cellStyle, tableStyle;
        bool colourDeclared;
    };
    const Case cases[] = {
        {TRDTableBorderStyle::rdtbLoweredColor, TRDTableBorderStyle::rdtbRaisedColor, false},
        {TRDTableBorderStyle::rdtbLoweredColor, TRDTableBorderStyle::rdtbLoweredColor, false},
        {TRDTableBorderStyle::rdtbLoweredColor, TRDTableBorderStyle::rdtbColor, true},
        {TRDTableBorderStyle::rdtbRaisedColor, TRDTableBorderStyle::rdtbRaisedColor, true},
    };
    for (const Case& c : cases) {
        THtmlwTableDoc t;
        t.Table->SetCellBorderWidth(2);
        t.Table->SetBorderWidth(2);
        t.Table->SetCellBorderStyleValue(static_cast<int>(c.cellStyle));
        t.Table->SetBorderStyleValue(static_cast<int>(c.tableStyle));
        TRDTableCellData& cell = TableCellOf(*t.Table, 0, 0);
        // With both colours copied from the table, the pair of border styles is what differs
        // between the cases.
        cell.BorderColor = static_cast<TColor>(t.Table->GetBorderColor());
        cell.BorderLightColor = static_cast<TColor>(t.Table->GetBorderLightColor());
        const QByteArray html = t.TableHtml(0, true);
        const qsizetype td = html.indexOf("<td");
        // Searching from the td on keeps a border-color of the table tag out of the result.
        EXPECT_EQ(html.indexOf("border-color : ", td) >= 0, c.colourDeclared) << html.constData();
    }
}

TEST(RDHTMLTable, AsTextJoinsCellsWithTheSeparators)
{
    THtmlwTableDoc t(2, 2);
    t.Table->TextColSeparator = QStringLiteral("|");
    // The separator has a character outside ASCII, so the ANSI form has to convert the separators
    // as well as the cell texts.
    t.Table->TextRowSeparator = QString::fromUtf8("。\n");
    const char* texts[2][2] = {{"a", "b"}, {"c", "文"}};
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 2; ++c)
            TableCellOf(*t.Table, r, c).AddTextConverted(HtmlwAnsi(texts[r][c]), 0, -1, TRDTag());
    // The column separator stands between cells, the row separator after each row, the last one
    // too.
    const QString expected = QString::fromUtf8("a|b。\nc|文。\n");
    EXPECT_EQ(t.Table->AsText(0, &t.Doc, false, false, {}, {}), StringToAnsi(expected));
    // The Unicode form is raw UTF-16 in a byte array, two bytes to a unit, hence the halved size
    // below.
    const QByteArray utf16 = t.Table->AsText(0, &t.Doc, true, false, {}, {});
    EXPECT_EQ(QString::fromUtf16(reinterpret_cast<const char16_t*>(utf16.constData()), utf16.size() / 2), expected);
}

namespace {

// Written raw, this would close the attribute and its tag and leave a bold element in the page.
const QString HtmlwHostileName = QStringLiteral("\"><b>x");
// Both kinds of quote, an angle bracket and an ampersand: characters that must be escaped for the
// value to come back unchanged from an XML reader.
const QString HtmlwHostileTarget = QStringLiteral("a\"b<c&d'e");

// A check dialog's result and a maker's table in one document: styles,
// strike-out on a coloured background, a numbered list, a link, a named
// checkpoint, a table with merged cells and a nested table, Chinese text.
class THtmlwRichDoc {
public:
    THtmlwRichDoc() : Doc(&Sheet)
    {
        TFontInfo* strike = Sheet.TextStyles().Add();
        // Add appends, so the new style's index is the count less one; the text below refers to
        // the style by this index.
        const int strikeStyle = Sheet.TextStyles().Count() - 1;
        strike->Style = fsStrikeOut;
        strike->Color = clRed;
        strike->BackColor = clYellow;
        TRDListInfo* list = Sheet.ListStyles().Add();
        list->Levels.resize(1);
        list->Levels[0].ListType = TRDListType::rdlstDecimal;
        list->Levels[0].FormatString = "%0:s.";
        Doc.Targets << HtmlwHostileTarget;

        Doc.AddTextConverted(HtmlwAnsi("检查结果 result"), 0, 0, TRDTag());
        // The paragraph argument -1 goes on in the paragraph already begun. The leading blank
        // keeps this text apart from "result", as letters without a gap would be read as one word.
        Doc.AddTextConverted(HtmlwAnsi(" 正确 right"), 1, -1, TRDTag());
        // Must come before the text it marks: the checkpoint waits for the next item added.
        Doc.SetPendingCheckpoint(HtmlwHostileName, false, TRDTag());
        Doc.AddTextConverted(HtmlwAnsi("错误 wrong"), strikeStyle, 0, TRDTag());
        for (const char* text : {"first 第一", "second 第二"}) {
            Doc.AddItem(QByteArray(), TRDMarkerItemInfo::CreateEx(&Doc, 0, 0, 1, false).release());
            Doc.AddTextConverted(HtmlwAnsi(text), 0, -1, TRDTag());
        }
        Doc.AddTextConverted("link", 2, 0, TRDTag());

        auto table = std::make_unique<TRDTableItemInfo>(2, 3, &Doc);
        Table = table.get();
        Doc.AddItem(QByteArray(), std::move(table));
        // Covers columns 0 and 1 of the first row, so the texts there go to columns 0 and 2.
        Table->MergeCells(0, 0, 2, 1, true);
        SetCellText(*Table, 0, 0, "merged 合并");
        SetCellText(*Table, 0, 2, "right 右");
        SetCellText(*Table, 1, 0, "below");
        SetCellText(*Table, 1, 2, "end");
        TRDTableCellData& outer = TableCellOf(*Table, 1, 1);
        // The nested table is built with the outer cell as its parent and must be added to that
        // same cell.
        auto nested = std::make_unique<TRDTableItemInfo>(1, 2, &outer);
        TRDTableItemInfo* inner = nested.get();
        outer.AddItem(QByteArray(), std::move(nested));
        SetCellText(*inner, 0, 0, "inner 内");
        SetCellText(*inner, 0, 1, "cell");
        Doc.AddTextConverted(HtmlwAnsi("完 done"), 0, 0, TRDTag());
    }

    static void SetCellText(TRDTableItemInfo& table, int row, int col, const char* text)
    {
        TableCellOf(table, row, col).AddTextConverted(HtmlwAnsi(text), 0, -1, TRDTag());
    }

    // The words of the document, in any order.
    static QStringList Words()
    {
        // Must be kept in step with the texts the constructor adds. It goes through the same
        // splitting and sorting as the text read back, so the two lists compare directly.
        return HtmlwWords(QString::fromUtf8("检查结果 result 正确 right 错误 wrong first 第一 second 第二 link merged 合并 "
                                            "right 右 below inner 内 cell end 完 done"));
    }

    // Words of letters and digits (numbers of list items left out), sorted.
    static QStringList HtmlwWords(const QString& text)
    {
        QStringList words;
        static const QRegularExpression word(QStringLiteral("[\\p{L}\\p{N}]+"));
        for (auto it = word.globalMatch(text); it.hasNext();) {
            const QString w = it.next().captured();
            bool number = false;
            // Drops a word that is a number as a whole, such as the 1 of the list marker "1.",
            // which Words() does not name.
            w.toInt(&number);
            if (!number)
                words << w;
        }
        words.sort();
        return words;
    }

    THtmlwSheet Sheet;
    THtmlwDoc Doc;
    TRDTableItemInfo* Table = nullptr;
};

// The text pandoc reads from our HTML; empty when pandoc is not there.
QString HtmlwPandocText(const QByteArray& html)
{
    TToolProcess pandoc;
    pandoc.start(QStringLiteral("pandoc"), {QStringLiteral("-f"), QStringLiteral("html"), QStringLiteral("-t"),
                                            QStringLiteral("plain"), QStringLiteral("--wrap=none")});
    if (!pandoc.waitForStarted(-1))
        return {};
    pandoc.write(html);
    // Ends pandoc's input. Without it pandoc would go on waiting for more, and the wait below has
    // no time limit.
    pandoc.closeWriteChannel();
    EXPECT_TRUE(pandoc.waitForFinished(-1));
    EXPECT_EQ(pandoc.exitCode(), 0) << pandoc.readAllStandardError().constData();
    return QString::fromUtf8(pandoc.readAllStandardOutput());
}

}  // namespace

TEST(RDHTMLDocument, XhtmlOfBothFlavoursIsWellFormedAndKeepsHostileNamesAsValues)
{
    for (const bool css : {false, true}) {
        SCOPED_TRACE(css ? "CSS" : "plain");
        THtmlwRichDoc rich;
        TRDHTMLSaveParams params;
        // Unescaped, this would end the title element early and open a script.
        params.Title = QStringLiteral("</title><script>x&y");
        // The quote would end the href and add an attribute of its own.
        params.ExternalCSSFileName = QStringLiteral("s\" onload=\"y.css");
        const int options = rdhsXHTML | rdhsUTF8 | rdhsUseCheckpointNames;
        const QByteArray html = HtmlwWrite(rich.Doc, options, css, &params);
        // Stops here when the output is not well-formed, since the checks below read it as XML.
        ASSERT_EQ(HtmlwXmlError(html), QString()) << html.constData();
        EXPECT_TRUE(HtmlwAttrValues(html, QStringLiteral("a"), QStringLiteral("name")).contains(HtmlwHostileName));
        // The whole list is compared because the document has one link; for the names above it is
        // enough that the checkpoint's is among them.
        EXPECT_EQ(HtmlwAttrValues(html, QStringLiteral("a"), QStringLiteral("href")), QStringList{HtmlwHostileTarget}) << html.constData();
        if (css) {
            EXPECT_EQ(HtmlwAttrValues(html, QStringLiteral("link"), QStringLiteral("href")),
                      QStringList{params.ExternalCSSFileName});
        }
        QXmlStreamReader reader(html);
        while (!reader.atEnd()) {
            if (reader.readNext() == QXmlStreamReader::StartElement && reader.name() == QLatin1String("title")) {
                EXPECT_EQ(reader.readElementText(), params.Title);
            }
        }
        // The outer table and the one nested in its cell; the one colspan is the merged pair.
        EXPECT_EQ(html.count("<table"), 2);
        EXPECT_EQ(html.count("colspan=\"2\""), 1);
    }
}

TEST(RDHTMLDocument, PandocReadsTheSameText)
{
    // Checked first because HtmlwPandocText answers empty text when pandoc does not start, which
    // would look like lost words.
    if (QStandardPaths::findExecutable(QStringLiteral("pandoc")).isEmpty())
        GTEST_SKIP() << "pandoc is part of the test install";
    for (const int options : {rdhsUTF8, rdhsUTF8 | rdhsXHTML})
        for (const bool css : {false, true}) {
            SCOPED_TRACE(QStringLiteral("options %1 css %2").arg(options).arg(css).toStdString());
            THtmlwRichDoc rich;
            const QByteArray html = HtmlwWrite(rich.Doc, options | rdhsUseCheckpointNames, css);
            EXPECT_EQ(THtmlwRichDoc::HtmlwWords(HtmlwPandocText(html)), THtmlwRichDoc::Words()) << html.constData();
        }
}

TEST(RDHTMLTable, BackgroundFileNameIsEscapedInAttributesAndCssUrls)
{
    THtmlwTableDoc t;
    auto graphic = std::make_unique<TBitmapGraphic>();
    QImage image(2, 2, QImage::Format_RGB32);
    image.fill(Qt::blue);
    graphic->Assign(image);
    t.Table->SetBackgroundImageEx(graphic.get());
    t.Table->SetBackgroundStyleValue(static_cast<int>(TRDItemBackgroundStyle::rdbsTiled));
    t.Table->BackgroundImageFileName = HtmlwHostileFile;
    TableCellOf(*t.Table, 0, 0).AddTextConverted("x", 0, -1, TRDTag());
    // Asks for the file name set on the table, so the value to find in the output is known.
    const int options = rdhsXHTML | rdhsUseItemImageFileNames;
    const QByteArray plain = t.TableHtml(options, false);
    ASSERT_EQ(HtmlwXmlError(plain), QString()) << plain.constData();
    EXPECT_EQ(HtmlwAttrValues(plain, QStringLiteral("table"), QStringLiteral("background")),
              QStringList{HtmlwHostileFile});
    const QByteArray css = t.TableHtml(options, true);
    ASSERT_EQ(HtmlwXmlError(css), QString()) << css.constData();
    // The values come back with the XML escapes already decoded, so < and & stand as themselves
    // and what is left is the CSS escaping.
    const QStringList styles = HtmlwAttrValues(css, QStringLiteral("table"), QStringLiteral("style"));
    ASSERT_EQ(styles.size(), 1);
    // Inside the url the quotes, the parentheses and the backslash are CSS escapes.
    EXPECT_TRUE(styles[0].contains(QStringLiteral("url('im\\\"g<&\\'\\(\\).bmp')"))) << styles[0].toStdString();
}

TEST(RDHTMLDocument, NestingDeeperThanTheLimitEndsTheExportWithFalse)
{
    // The limit itself must still be written in full; one table more must fail.
    for (const int levels : {RDFMaxNestingDepth, RDFMaxNestingDepth + 1}) {
        THtmlwSheet sheet;
        THtmlwDoc doc(&sheet);
        // The innermost place so far: first the document, then the cell of each table added, so
        // the text ends up inside as many tables as levels says.
        TCustomRDData* holder = &doc;
        for (int i = 0; i < levels; ++i) {
            auto table = std::make_unique<TRDTableItemInfo>(1, 1, holder);
            TRDTableItemInfo* added = table.get();
            holder->AddItem(QByteArray(), std::move(table));
            holder = &TableCellOf(*added, 0, 0);
        }
        holder->AddTextConverted("deep", 0, -1, TRDTag());
        for (const bool css : {false, true}) {
            bool ok = false;
            const QByteArray html = HtmlwWrite(doc, 0, css, nullptr, &ok);
            EXPECT_EQ(ok, levels <= RDFMaxNestingDepth) << levels;
            // The innermost text is in the output exactly when the export reports success.
            EXPECT_EQ(html.contains("deep"), ok);
        }
    }
}

TEST(RDHTMLViewer, SaveImageForHtmlNumbersFilesWithThePrefixAndFlags)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    TRichDoc viewer;
    // The prefix is a full path, so the files land in the temporary directory and are removed with
    // it.
    viewer.HtmlImagePrefix = dir.filePath(QStringLiteral("pic"));
    TBitmapGraphic graphic;
    QImage image(3, 2, QImage::Format_RGB32);
    image.fill(Qt::blue);
    graphic.Assign(image);
    struct Step {
        int counterBefore, flags;
        const char* file;
        int counterAfter;
    };
    // Existing files are passed over unless bit 0 of the flags is set.
    const Step steps[] = {{0, 0, "pic1.bmp", 1}, {1, 0, "pic2.bmp", 2}, {0, 0, "pic3.bmp", 3}, {0, 1, "pic1.bmp", 1}};
    // The order matters, as the steps share one directory. The third starts again from 0, finds
    // pic1 and pic2 there and takes 3; the fourth has the flag set and writes pic1 over.
    for (const Step& step : steps) {
        viewer.HtmlImageCounter = step.counterBefore;
        viewer.HtmlImageFlags = step.flags;
        QString location;
        ASSERT_TRUE(viewer.SaveImageForHtml(graphic, TRDSaveFormat::rdsfHTML, location, QString()));
        EXPECT_EQ(location, dir.filePath(QString::fromLatin1(step.file)));
        EXPECT_EQ(viewer.HtmlImageCounter, step.counterAfter);
        // Loading the file from the returned location shows that the picture was written there,
        // not just named.
        EXPECT_EQ(QImage(location).size(), QSize(3, 2));
    }
}

