// What other programs make of our HTML of documents read from RTF: every
// form is written whole (a metafile picture too, as the placeholder the
// viewer draws), declares the charset its bytes are in, and reads in
// python's html.parser and in a word processor as the RTF did; the XHTML
// forms hold only what XML allows, whatever characters a document holds.
// Metafiles in tables and backgrounds leave the file whole too. Every form
// decodes strictly in the charset it declares, whatever bytes the items
// hold.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

#include <QtCore/QBuffer>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>

#include "OfficeText.h"
#include "RDHTMLTestSupport.h"
#include "RichDocControls.h"
#include "ToolProcess.h"
#include "Pictures.h"
#include "core/RDFStream.h"
#include "document/RDBack.h"
#include "document/RDTextItems.h"
#include "items/RDPictureItems.h"
#include "tables/RDTable.h"

namespace {

struct TOutsideForm {
    const char* Name;
    int Options;
    bool Css;
};

// Every form: plain and CSS, each as HTML and XHTML, in the document's
// code page and in UTF-8.
const TOutsideForm OutsideForms[] = {
    {"plain", 0, false},
    {"css", 0, true},
    {"plain-utf8", rdhsUTF8, false},
    {"css-utf8", rdhsUTF8, true},
    {"plain-xhtml", rdhsXHTML, false},
    {"css-xhtml", rdhsXHTML, true},
    {"plain-xhtml-utf8", rdhsXHTML | rdhsUTF8, false},
    {"css-xhtml-utf8", rdhsXHTML | rdhsUTF8, true},
};

QByteArray OutsideFixture(const char* name)
{
    QFile file(QStringLiteral(PIBO_RTF_FIXTURE_DIR "/") + QLatin1String(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return file.readAll();
}

// Reads each HTML file given as python's html.parser does, as a browser
// would: the charset is found in a meta element (or the XML declaration),
// the file decoded with it, and parsed to its end. XHTML is also parsed
// with python's XML parser (after decoding, since expat knows few
// charsets). One JSON object per file.
const char* const OutsideReader = R"PY(
import html.parser, json, re, sys, os
from xml.dom import minidom

BLOCKS = {'p', 'div', 'li', 'tr', 'td', 'br', 'table', 'h1', 'h2', 'h3'}

class Reader(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.meta = None
        self.text = []
        self.images = []
        self.ended = False
        self.hidden = 0
    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        if tag == 'meta':
            if a.get('charset'):
                self.meta = a['charset']
            if (a.get('http-equiv') or '').lower() == 'content-type':
                m = re.search(r'charset=([^;\s"]+)', a.get('content') or '', re.I)
                if m:
                    self.meta = m.group(1)
        if tag == 'img':
            self.images.append(a.get('src'))
        if tag in ('style', 'title', 'script'):
            self.hidden += 1
        if tag in BLOCKS:
            self.text.append('\n')
    def handle_startendtag(self, tag, attrs):
        self.handle_starttag(tag, attrs)
    def handle_endtag(self, tag):
        if tag in ('style', 'title', 'script'):
            self.hidden -= 1
        if tag == 'html':
            self.ended = True
        if tag in BLOCKS:
            self.text.append('\n')
    def handle_data(self, data):
        if not self.hidden:
            self.text.append(data)

def dom_text(node, out):
    if node.nodeType == node.TEXT_NODE:
        out.append(node.data)
    for child in node.childNodes:
        if child.nodeType == child.ELEMENT_NODE and child.tagName in ('style', 'title', 'head'):
            continue
        if child.nodeType == child.ELEMENT_NODE and child.tagName in BLOCKS:
            out.append('\n')
        dom_text(child, out)

for path in sys.argv[1:]:
    data = open(path, 'rb').read()
    result = {'file': os.path.basename(path)}
    m = re.match(rb'<\?xml[^>]*encoding="([^"]+)"', data)
    result['xmlEncoding'] = m.group(1).decode('ascii') if m else None
    prescan = Reader()
    prescan.feed(data.decode('latin-1'))
    prescan.close()
    result['meta'] = prescan.meta
    charset = prescan.meta or result['xmlEncoding']
    try:
        text = data.decode(charset) if charset else None
    except (LookupError, UnicodeDecodeError) as e:
        result['decodeError'] = str(e)
        text = None
    if text is not None:
        reader = Reader()
        reader.feed(text)
        reader.close()
        result['text'] = ''.join(reader.text)
        result['ended'] = reader.ended
        result['images'] = [[src, os.path.isfile(os.path.join(os.path.dirname(path), src or ''))]
                            for src in reader.images]
        if m:
            try:
                doc = minidom.parseString(re.sub(r'^<\?xml[^>]*\?>', '', text).encode('utf-8'))
                out = []
                dom_text(doc.documentElement, out)
                result['xmlText'] = ''.join(out)
            except Exception as e:
                result['xmlError'] = str(e)
    print(json.dumps(result))
)PY";

// Writes html as the file of form `name` in folder; the file's path.
QString OutsideWriteFile(const QTemporaryDir& folder, const char* name, const QByteArray& html)
{
    QFile file(folder.filePath(QLatin1String(name) + QStringLiteral(".html")));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << name;
    EXPECT_EQ(file.write(html), html.size()) << name;
    return file.fileName();
}

// What python reads from each file, by file name.
QJsonObject OutsideRead(const QStringList& files)
{
    TToolProcess python;
    python.start(QStringLiteral("python3"), QStringList{QStringLiteral("-c"), QString::fromUtf8(OutsideReader)} + files);
    EXPECT_TRUE(python.waitForStarted(-1)) << "python3 is part of the test install";
    python.closeWriteChannel();
    EXPECT_TRUE(python.waitForFinished(-1));
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().constData();
    QJsonObject results;
    for (const QByteArray& line : python.readAllStandardOutput().split('\n'))
        if (!line.trimmed().isEmpty()) {
            const QJsonObject result = QJsonDocument::fromJson(line).object();
            results.insert(result.value(QStringLiteral("file")).toString(), result);
        }
    return results;
}

// The lines that hold text, trimmed, with runs of white space as one space.
QStringList OutsideLines(const QString& text)
{
    QStringList lines;
    for (const QString& line : text.split(QLatin1Char('\n')))
        if (const QString simple = line.simplified(); !simple.isEmpty())
            lines << simple;
    return lines;
}

// The finished editor with a style sheet that names no charset, as a
// program's is, holding rtf read as the editor reads RTF.
class TOutsideEditor {
public:
    explicit TOutsideEditor(const QByteArray& rtf)
    {
        Editor.SetStyle(&Sheet);
        Editor.resize(600, 400);
        Editor.FormatDocument();
        QBuffer buffer;
        buffer.setData(rtf);
        buffer.open(QIODevice::ReadOnly);
        EXPECT_TRUE(Editor.InsertRTFFromStream(buffer));
    }

    // Writes the document in a form into folder, as name; false when the
    // export said it failed.
    bool Write(const QTemporaryDir& folder, const TOutsideForm& form, QByteArray& html)
    {
        TRDHTMLSaveParams params;
        params.Path = folder.path() + QLatin1Char('/');
        params.ImagesPrefix = QStringLiteral("picture");
        params.Title = QStringLiteral("Exported");
        params.Options = form.Options;
        TRDMemoryStream stream;
        TCustomRDData* data = Editor.DocumentData();
        const bool ok = form.Css ? SaveHtmlToStreamEx(data, stream, params) : SaveHtmlToStream(data, stream, params);
        html = stream.ToBytes();
        OutsideWriteFile(folder, form.Name, html);
        return ok;
    }

    TRDStyle Sheet;
    TRichDocEdit Editor;
};

struct TOutsideCase {
    const char* Fixture;
    // Lines the reader must find, in this order, the last one last.
    QStringList Lines;
    bool Picture;
    // The forms a word processor reads (a conversion takes seconds).
    std::vector<const char*> OfficeForms;
};

// c's fixture read from RTF and written in every form: the export answers
// true, the file is whole, declares its charset (in the XML declaration too
// for XHTML), decodes with it, holds the picture as a file, and reads in
// python's parsers and in a word processor as the RTF reads there.
void OutsideCheckEveryForm(const TOutsideCase& c)
{
    const QByteArray rtf = OutsideFixture(c.Fixture);
    TOutsideEditor editor(rtf);
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QStringList files;
    std::map<QString, QByteArray> written;
    for (const TOutsideForm& form : OutsideForms) {
        QByteArray html;
        EXPECT_TRUE(editor.Write(folder, form, html)) << form.Name;
        written[QLatin1String(form.Name)] = html;
        files << folder.filePath(QLatin1String(form.Name) + QStringLiteral(".html"));
    }
    const QJsonObject read = OutsideRead(files);
    for (const TOutsideForm& form : OutsideForms) {
        SCOPED_TRACE(form.Name);
        const QJsonObject r = read.value(QLatin1String(form.Name) + QStringLiteral(".html")).toObject();
        const QByteArray& html = written[QLatin1String(form.Name)];
        const QString meta = r.value(QStringLiteral("meta")).toString();
        if (meta.isEmpty()) {
            ADD_FAILURE() << "no meta charset: " << html.constData();
            continue;
        }
        if (form.Options & rdhsUTF8) {
            EXPECT_EQ(meta.toUpper(), QStringLiteral("UTF-8"));
        }
        if (form.Options & rdhsXHTML) {
            EXPECT_EQ(r.value(QStringLiteral("xmlEncoding")).toString().toUpper(), meta.toUpper());
        }
        if (r.contains(QStringLiteral("decodeError"))) {
            ADD_FAILURE() << r.value(QStringLiteral("decodeError")).toString().toStdString();
            continue;
        }
        EXPECT_TRUE(r.value(QStringLiteral("ended")).toBool()) << "the file stops early: " << html.constData();
        const QStringList lines = OutsideLines(r.value(QStringLiteral("text")).toString());
        EXPECT_EQ(lines, c.Lines) << html.constData();
        const QJsonArray images = r.value(QStringLiteral("images")).toArray();
        EXPECT_EQ(images.size(), c.Picture ? 1 : 0);
        for (const QJsonValue& image : images) {
            const QString src = image.toArray().at(0).toString();
            ASSERT_TRUE(image.toArray().at(1).toBool()) << "no file " << src.toStdString();
            const QImage shown(folder.filePath(src));
            // The item's size from the RTF (567 twips), the placeholder drawn on it.
            EXPECT_EQ(shown.size(), QSize(38, 38)) << src.toStdString();
        }
        if (form.Options & rdhsXHTML) {
            EXPECT_FALSE(r.contains(QStringLiteral("xmlError")))
                << r.value(QStringLiteral("xmlError")).toString().toStdString();
            EXPECT_EQ(OutsideLines(r.value(QStringLiteral("xmlText")).toString()), c.Lines);
        }
    }

    // A word processor reads the same text from the RTF and from our HTML.
    if (::testing::Test::HasFailure())
        return;  // the word processor is asked only about files that read right here
    QString error;
    const QStringList fromRtf = OutsideLines(OfficeText(rtf, QStringLiteral("rtf"), &error));
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    ASSERT_EQ(fromRtf, c.Lines);
    for (const char* form : c.OfficeForms) {
        SCOPED_TRACE(form);
        EXPECT_EQ(OutsideLines(OfficeText(written[QLatin1String(form)], QStringLiteral("html"), &error)), fromRtf)
            << error.toStdString() << written[QLatin1String(form)].constData();
    }
}

}  // namespace

// A metafile picture: every form is whole, the picture written as the
// placeholder the viewer draws, at the item's size from the RTF; a word
// processor reads the CSS writer's XHTML in the code page as the RTF.
TEST(RDHTMLOutside, EveryFormOfAMetafilePictureIsWhole)
{
    OutsideCheckEveryForm({"metafile-picture.rtf",
                           {QStringLiteral("Text before the picture."), QStringLiteral("Text after the picture.")},
                           true, {"css-xhtml"}});
}

// Chinese in the default charset: every form declares the charset its bytes
// are in, and the Chinese decodes right with it; a word processor reads the
// plain and the CSS forms in the code page as the RTF.
TEST(RDHTMLOutside, EveryFormOfChineseInTheDefaultCharsetDeclaresIt)
{
    OutsideCheckEveryForm({"chinese-default.rtf",
                           {QStringLiteral("今天我们来谈谈季节。春天很暖和。"), QStringLiteral("English after.")}, false,
                           {"plain", "css"}});
}

// Whatever characters a document holds, in text of either kind, a hint, the
// title or a table cell, the XHTML forms hold only what XML allows: control
// characters are left out, a lone surrogate and the non-characters U+FFFE
// and U+FFFF become U+FFFD, and a character beyond the 16-bit range stays
// itself. Python's XML parser reads every form.
TEST(RDHTMLOutside, XhtmlHoldsOnlyWhatXmlAllows)
{
    THtmlwSheet sheet;
    THtmlwDoc doc(&sheet);
    QString hostile;
    for (char16_t c = 0; c < 0x20; ++c)
        if (c != u'\t' && c != u'\n' && c != u'\r')
            hostile += QChar(c);
    const QString unicodeText = QStringLiteral("a") + hostile + QChar(0xD800) + QStringLiteral("b") + QChar(0xDC00)
                                + QChar(0xFFFE) + QChar(0xFFFF) + QString::fromUcs4(U"c\U0001F600d") + QChar(0xDBFF);
    doc.AddTextRaw(WideStringToRaw(unicodeText), 3, 0, TRDTag());
    doc.AddTextRaw(QByteArray("e\x01\x02\x1F" "f\x0B\x0C" "g", 8), 0, -1, TRDTag());
    doc.ItemAt(doc.ItemCount() - 1)->Hint = QStringLiteral("hint") + hostile;
    auto table = std::make_unique<TRDTableItemInfo>(1, 1, &doc);
    table->GetCell(0, 0)->AddTextRaw(WideStringToRaw(QStringLiteral("cell") + hostile + QChar(0xFFFF)), 3, 0, TRDTag());
    doc.AddItem(QByteArray(), std::move(table));
    const QString replacement(QChar::ReplacementCharacter);
    const QStringList expected = {QStringLiteral("a") + replacement + QStringLiteral("b") + replacement + replacement
                                      + replacement + QString::fromUcs4(U"c\U0001F600d") + replacement
                                      + QStringLiteral("efg"),
                                  QStringLiteral("cell") + replacement};

    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QStringList files;
    std::map<QString, QByteArray> written;
    for (const TOutsideForm& form : OutsideForms) {
        if (!(form.Options & rdhsXHTML))
            continue;
        TRDHTMLSaveParams params;
        params.Title = QStringLiteral("title") + hostile;
        bool ok = false;
        const QByteArray html = HtmlwWrite(doc, form.Options, form.Css, &params, &ok);
        EXPECT_TRUE(ok) << form.Name;
        written[QLatin1String(form.Name)] = html;
        files << OutsideWriteFile(folder, form.Name, html);
    }
    const QJsonObject read = OutsideRead(files);
    ASSERT_EQ(read.size(), 4);
    for (auto it = read.begin(); it != read.end(); ++it) {
        SCOPED_TRACE(it.key().toStdString());
        const QJsonObject r = it.value().toObject();
        const QByteArray& html = written[it.key().chopped(5)];
        ASSERT_FALSE(r.contains(QStringLiteral("decodeError")))
            << r.value(QStringLiteral("decodeError")).toString().toStdString();
        ASSERT_FALSE(r.contains(QStringLiteral("xmlError")))
            << r.value(QStringLiteral("xmlError")).toString().toStdString() << "\n" << html.toHex(' ').constData();
        EXPECT_EQ(OutsideLines(r.value(QStringLiteral("xmlText")).toString()), expected) << html.constData();
        EXPECT_EQ(OutsideLines(r.value(QStringLiteral("text")).toString()), expected);
        if (r.value(QStringLiteral("xmlEncoding")).toString() == QLatin1String("UTF-8")) {
            EXPECT_EQ(HtmlwXmlError(html), QString());
        }
    }
}

// Metafiles wherever a document holds pictures: the document's background,
// a table's and a cell's background, and a picture in a cell. Every form is
// written whole; the picture shows as the placeholder the viewer draws (a
// file of the picture's size), the backgrounds, which the viewer does not
// draw, are left out; the plain-text export answers true too.
TEST(RDHTMLOutside, MetafilesInTablesAndBackgroundsLeaveTheFileWhole)
{
    const QByteArray wmf = QByteArray::fromHex("0100090000030c0000000000030000000000030000000000");
    auto metafile = [&wmf] {
        auto graphic = std::make_unique<TMetafile>();
        graphic->LoadFromStream(wmf);
        return graphic;
    };
    THtmlwSheet sheet;
    THtmlwDoc doc(&sheet);
    doc.AddTextConverted("before", 0, 0, TRDTag());
    auto table = std::make_unique<TRDTableItemInfo>(1, 1, &doc);
    const std::unique_ptr<TGraphic> background = metafile();
    table->SetBackgroundImageEx(background.get());
    table->SetBackgroundStyleValue(static_cast<int>(TRDItemBackgroundStyle::rdbsTiled));
    TRDTableCellData* cell = table->GetCell(0, 0);
    cell->SetBackgroundImageEx(metafile());
    cell->SetBackgroundStyleValue(static_cast<int>(TRDItemBackgroundStyle::rdbsTiled));
    cell->AddTextConverted("in cell", 0, -1, TRDTag());
    auto picture = std::make_unique<TRDGraphicItemInfo>(cell, metafile(), TRDItemVAlign::ivaBaseline);
    picture->ImageWidth = 30;
    picture->ImageHeight = 20;
    cell->AddItem(QByteArray(), std::move(picture));
    doc.AddItem(QByteArray(), std::move(table));
    doc.AddTextConverted("after", 0, 0, TRDTag());
    TRDBackground page(true);
    page.AssignImage(metafile());
    page.Style = TBackgroundStyle::bsTiled;

    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QStringList files;
    for (const TOutsideForm& form : OutsideForms) {
        TRDHTMLSaveParams params;
        params.Path = folder.path() + QLatin1Char('/');
        params.Background = &page;
        bool ok = false;
        const QByteArray html = HtmlwWrite(doc, form.Options, form.Css, &params, &ok);
        EXPECT_TRUE(ok) << form.Name;
        files << OutsideWriteFile(folder, form.Name, html);
    }
    const QJsonObject read = OutsideRead(files);
    ASSERT_EQ(read.size(), static_cast<int>(std::size(OutsideForms)));
    for (auto it = read.begin(); it != read.end(); ++it) {
        SCOPED_TRACE(it.key().toStdString());
        const QJsonObject r = it.value().toObject();
        EXPECT_TRUE(r.value(QStringLiteral("ended")).toBool());
        EXPECT_EQ(OutsideLines(r.value(QStringLiteral("text")).toString()),
                  (QStringList{QStringLiteral("before"), QStringLiteral("in cell"), QStringLiteral("after")}));
        const QJsonArray images = r.value(QStringLiteral("images")).toArray();
        ASSERT_EQ(images.size(), 1);
        ASSERT_TRUE(images[0].toArray().at(1).toBool());
        EXPECT_EQ(QImage(folder.filePath(images[0].toArray().at(0).toString())).size(), QSize(30, 20));
        EXPECT_FALSE(r.contains(QStringLiteral("xmlError"))) << r.value(QStringLiteral("xmlError")).toString().toStdString();
    }
    TRDMemoryStream text;
    EXPECT_TRUE(doc.SaveTextToStream(folder.path(), text, 80, false, false, true, false));
    EXPECT_EQ(OutsideLines(QString::fromUtf16(reinterpret_cast<const char16_t*>(text.ToBytes().constData()),
                                              text.ToBytes().size() / 2)),
              (QStringList{QStringLiteral("before"), QStringLiteral("in cell"), QStringLiteral("after")}));
}

// A sheet whose style 0 is Western (charset 0) with Chinese text of a GB2312
// style and Russian text of a Cyrillic one: the forms that are not UTF-8
// declare the charset of the bytes they hold (the system code page's, in
// which names and hints are written too), and the text of the other code
// pages goes as references, so that a reader decodes every line right.
TEST(RDHTMLOutside, TextOfOtherCodePagesReadsRightUnderTheDeclaredCharset)
{
    THtmlwSheet sheet;
    sheet.TextStyles().TextStyleAt(0)->Charset = 0;
    sheet.TextStyles().TextStyleAt(1)->Charset = 134;
    sheet.TextStyles().TextStyleAt(2)->Jump = false;
    sheet.TextStyles().TextStyleAt(2)->Charset = 204;
    THtmlwDoc doc(&sheet);
    doc.AddTextRaw(QStringToAnsi(1252, QStringLiteral("café")), 0, 0, TRDTag());
    doc.AddTextRaw(QStringToAnsi(936, QStringLiteral("春天很暖和")), 1, 0, TRDTag());
    doc.AddTextRaw(QStringToAnsi(1251, QStringLiteral("весна")), 2, 0, TRDTag());
    const QStringList expected = {QStringLiteral("café"), QStringLiteral("春天很暖和"), QStringLiteral("весна")};

    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QStringList files;
    for (const TOutsideForm& form : OutsideForms) {
        if (form.Options & rdhsUTF8)
            continue;
        files << OutsideWriteFile(folder, form.Name, HtmlwWrite(doc, form.Options, form.Css));
    }
    const QJsonObject read = OutsideRead(files);
    ASSERT_EQ(read.size(), 4);
    for (auto it = read.begin(); it != read.end(); ++it) {
        SCOPED_TRACE(it.key().toStdString());
        const QJsonObject r = it.value().toObject();
        EXPECT_EQ(r.value(QStringLiteral("meta")).toString(), QStringLiteral("GB18030"));
        EXPECT_FALSE(r.contains(QStringLiteral("decodeError")));
        EXPECT_EQ(OutsideLines(r.value(QStringLiteral("text")).toString()), expected);
        EXPECT_FALSE(r.contains(QStringLiteral("xmlError")));
    }
}

// Items whose bytes are not text of their code page (a file that said the
// wrong code page, text pasted broken), in plain text, a style of HTML code,
// a link, a Unicode item with a lone surrogate and a table cell: every form
// decodes strictly in the charset it declares (python, errors='strict'), what
// cannot be decoded reads as U+FFFD, and what can reads as it is.
TEST(RDHTMLOutside, EveryFormDecodesStrictlyWhateverBytesTheItemsHold)
{
    THtmlwSheet sheet;
    sheet.TextStyles().Add()->Options = rdteoHTMLCode;
    const int code = sheet.TextStyles().Count() - 1;
    THtmlwDoc doc(&sheet);
    doc.AddTextRaw(HtmlwAnsi("中文") + " Wait\x85 caf\x80 \xFF!", 0, 0, TRDTag());
    doc.AddTextRaw("end\x81", 0, 0, TRDTag());
    doc.AddTextRaw("a", 0, -1, TRDTag());
    doc.AddTextRaw("<b>\x85</b>x", code, 0, TRDTag());
    doc.AddTextRaw("link\xFF", 2, 0, TRDTag());
    doc.AddTextRaw(WideStringToRaw(QStringLiteral("u") + QChar(0xD800) + QStringLiteral("v")), 3, 0, TRDTag());
    // U+FFFF in GB18030: a character in HTML, one that XML forbids.
    doc.AddTextRaw("none\x84\x31\xA4\x39", 0, 0, TRDTag());
    auto table = std::make_unique<TRDTableItemInfo>(1, 1, &doc);
    table->GetCell(0, 0)->AddTextRaw("cell\x80", 0, 0, TRDTag());
    doc.AddItem(QByteArray(), std::move(table));
    const QString r(QChar::ReplacementCharacter);
    const QStringList expected = {QStringLiteral("中文 Wait") + r + QStringLiteral(" caf") + r + u' ' + r + u'!',
                                  QStringLiteral("end") + r + u'a',
                                  r + u'x',
                                  QStringLiteral("link") + r,
                                  QStringLiteral("u") + r + u'v',
                                  QStringLiteral("none") + QChar(0xFFFF),
                                  QStringLiteral("cell") + r};
    QStringList expectedXml = expected;
    expectedXml[5] = QStringLiteral("none") + r;

    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QStringList files;
    std::map<QString, QByteArray> written;
    for (const TOutsideForm& form : OutsideForms) {
        const QByteArray html = HtmlwWrite(doc, form.Options, form.Css);
        written[QLatin1String(form.Name)] = html;
        files << OutsideWriteFile(folder, form.Name, html);
    }
    const QJsonObject read = OutsideRead(files);
    ASSERT_EQ(read.size(), static_cast<int>(std::size(OutsideForms)));
    for (const TOutsideForm& form : OutsideForms) {
        SCOPED_TRACE(form.Name);
        const QJsonObject r = read.value(QLatin1String(form.Name) + QStringLiteral(".html")).toObject();
        const QByteArray& html = written[QLatin1String(form.Name)];
        EXPECT_EQ(r.value(QStringLiteral("meta")).toString(),
                  (form.Options & rdhsUTF8) ? QStringLiteral("UTF-8") : QStringLiteral("GB18030"));
        ASSERT_FALSE(r.contains(QStringLiteral("decodeError")))
            << r.value(QStringLiteral("decodeError")).toString().toStdString() << "\n" << html.toHex(' ').constData();
        EXPECT_TRUE(r.value(QStringLiteral("ended")).toBool());
        const bool xml = form.Options & rdhsXHTML;
        EXPECT_EQ(OutsideLines(r.value(QStringLiteral("text")).toString()), xml ? expectedXml : expected)
            << html.constData();
        if (xml) {
            EXPECT_FALSE(r.contains(QStringLiteral("xmlError")))
                << r.value(QStringLiteral("xmlError")).toString().toStdString();
            EXPECT_EQ(OutsideLines(r.value(QStringLiteral("xmlText")).toString()), expectedXml);
        }
    }
}

// RTF of a program that names the Chinese code page but holds bytes that
// are not GBK, read by the editor as RTF is read and written in every form:
// each decodes strictly in its charset, the Chinese reads right and each
// byte that is no character as U+FFFD.
TEST(RDHTMLOutside, RtfWithBytesNotOfItsCodePageGivesHtmlThatDecodesStrictly)
{
    const QByteArray rtf = "{\\rtf1\\ansi\\ansicpg936\\deff0{\\fonttbl{\\f0\\fcharset134 SimSun;}}\\f0 "
                           "\\'c4\\'e3\\'ba\\'c3 Wait\\'85 \\'80 x\\'ff\\par}";
    TOutsideEditor editor(rtf);
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QStringList files;
    for (const TOutsideForm& form : OutsideForms) {
        QByteArray html;
        EXPECT_TRUE(editor.Write(folder, form, html)) << form.Name;
        files << folder.filePath(QLatin1String(form.Name) + QStringLiteral(".html"));
    }
    const QString r(QChar::ReplacementCharacter);
    const QStringList expected = {QStringLiteral("你好 Wait") + r + u' ' + r + QStringLiteral(" x") + r};
    const QJsonObject read = OutsideRead(files);
    ASSERT_EQ(read.size(), static_cast<int>(std::size(OutsideForms)));
    for (auto it = read.begin(); it != read.end(); ++it) {
        SCOPED_TRACE(it.key().toStdString());
        const QJsonObject o = it.value().toObject();
        ASSERT_FALSE(o.contains(QStringLiteral("decodeError")))
            << o.value(QStringLiteral("decodeError")).toString().toStdString();
        EXPECT_EQ(OutsideLines(o.value(QStringLiteral("text")).toString()), expected);
    }
}
