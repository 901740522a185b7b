// The suite in a program that sets nothing of it up (its main is every test
// program's): the viewer and the editor read every item kind back from RDF,
// notes and table cells write their text into RTF, table cells theirs into
// HTML, a table prints with its cells, copies carry RTF, the viewer animates
// its pictures, and the editor reads RTF with its tables.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <typeinfo>

#include <QtCore/QBuffer>
#include <QtCore/QMimeData>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtPrintSupport/QPrinter>

#include "Pictures.h"
#include "RDDocTestSupport.h"
#include "RDEditTestSupport.h"
#include "RDPrintPdfSupport.h"
#include "RDPrintTestOwner.h"
#include "RichDocControls.h"
#include "core/RDFStream.h"
#include "core/RDHookGuard.h"
#include "document/RDBack.h"
#include "html/RDHTMLWriter.h"
#include "items/RDNoteItems.h"
#include "items/RDPictureItems.h"
#include "paint/RDClipboard.h"
#include "tables/RDTable.h"
#include "tables/RDTablePrint.h"

namespace {

// A viewer of the program's kind, laid out on a size of its own.
class TBareViewer : public TRichDoc {
public:
    explicit TBareViewer(TRDStyle* sheet)
    {
        SetStyle(sheet);
        resize(400, 300);
    }
    TRichDocRDData& Data() { return *DocumentData(); }
};

// The texts of the items of a document, one after the other.
QString BareTexts(TCustomRDData& doc)
{
    QString texts;
    for (int i = 0; i < doc.ItemCount(); ++i)
        if (doc.ItemAt(i)->StyleNo >= 0)
            texts += QString::fromLatin1(doc.TextOfItem(i));
    return texts;
}

QByteArray BareRDF(TCustomRichDoc& viewer)
{
    TRDMemoryStream stream;
    EXPECT_TRUE(viewer.SaveRDFToStream(stream, false));
    return stream.ToBytes();
}

bool BareLoadRDF(TCustomRichDoc& viewer, const QByteArray& rdf)
{
    TRDMemoryStream stream;
    stream.LoadFromBytes(rdf);
    stream.SetPosition(0);
    TColor color = clNone;
    return viewer.DocumentData()->LoadFromRDF(stream, color, nullptr, nullptr);
}

QByteArray BareRTF(TCustomRichDoc& viewer, bool selectionOnly = false)
{
    TRDMemoryStream stream;
    EXPECT_TRUE(viewer.SaveRTFToStream(stream, selectionOnly));
    return stream.ToBytes();
}

// A document with a picture, a table with a text in each cell and a
// footnote, between two paragraphs of text.
class RichTextWithoutStartUp : public ::testing::Test {
protected:
    RichTextWithoutStartUp()
    {
        TRichDocRDData& data = Source.Data();
        Source.AddTextInNewParagraph(QStringLiteral("before"), 0, 0);
        QImage pixels(6, 4, QImage::Format_RGB32);
        pixels.fill(QColor(0x12, 0x34, 0x56));
        pixels.setPixelColor(5, 3, QColor(0xFE, 0xDC, 0xBA));
        auto picture = std::make_unique<TRDGraphicItemInfo>(&data);
        picture->StyleNo = PictureStyleNo;
        picture->Image = std::make_unique<TBitmapGraphic>();
        picture->Image->Assign(pixels);
        data.AddItem(QByteArray(), picture.release());
        auto table = std::make_unique<TRDTableItemInfo>(2, 2, &data);
        for (int r = 0; r < 2; ++r)
            for (int c = 0; c < 2; ++c)
                table->GetCell(r, c)->AddTextConverted(CellText(r, c).toLatin1(), 0, 0, TRDTag());
        data.AddItem(QByteArray(), std::move(table));
        auto note = TRDFootnoteItemInfo::CreateEx(&data, 0, 0, false);
        note->NoteDocument->AddTextRawNoTag("noted", 0, 0);
        data.AddItem(QByteArray(), note.release());
        Source.AddTextInNewParagraph(QStringLiteral("after"), 0, 0);
        Source.FormatDocument();
    }
    static QString CellText(int r, int c) { return QStringLiteral("cell%1%2").arg(r).arg(c); }

    TTestStyleSheet Sheet;
    TBareViewer Source{&Sheet};
};

TEST_F(RichTextWithoutStartUp, EveryItemKindComesBackFromRDF)
{
    TBareViewer target(&Sheet);
    ASSERT_TRUE(BareLoadRDF(target, BareRDF(Source)));
    TRichDocRDData& data = target.Data();
    ASSERT_EQ(data.ItemCount(), Source.Data().ItemCount());
    for (int i = 0; i < data.ItemCount(); ++i) {
        const TCustomRDItemInfo& read = *data.ItemAt(i);
        const TCustomRDItemInfo& written = *Source.Data().ItemAt(i);
        EXPECT_EQ(typeid(read), typeid(written)) << i;
        EXPECT_EQ(read.StyleNo, written.StyleNo) << i;
    }
    // The picture's pixels, the cells' texts and the note's text came back.
    auto* picture = dynamic_cast<TRDGraphicItemInfo*>(data.ItemAt(1));
    ASSERT_TRUE(picture && picture->Image);
    const QImage image = picture->Image->Image();
    ASSERT_EQ(image.size(), QSize(6, 4));
    EXPECT_EQ(image.pixelColor(0, 0), QColor(0x12, 0x34, 0x56));
    EXPECT_EQ(image.pixelColor(5, 3), QColor(0xFE, 0xDC, 0xBA));
    auto* table = dynamic_cast<TRDTableItemInfo*>(data.ItemAt(2));
    ASSERT_TRUE(table);
    ASSERT_EQ(table->RowCount(), 2);
    ASSERT_EQ(table->ColCount(), 2);
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 2; ++c)
            EXPECT_EQ(BareTexts(*table->GetCell(r, c)), CellText(r, c)) << r << c;
    auto* note = dynamic_cast<TRDFootnoteItemInfo*>(data.ItemAt(3));
    ASSERT_TRUE(note);
    EXPECT_EQ(BareTexts(*note->NoteDocument), QStringLiteral("noted"));
}

TEST_F(RichTextWithoutStartUp, RTFHoldsTheTextOfNotesAndCells)
{
    const QByteArray rtf = BareRTF(Source);
    ASSERT_TRUE(rtf.startsWith("{\\rtf1")) << rtf.constData();
    // The text in order: the cells inside the table's rows, the note inside
    // its group.
    qsizetype at = rtf.indexOf("before");
    EXPECT_GT(at, 0);
    EXPECT_GT(rtf.indexOf("{\\pict", at), at) << rtf.constData();
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 2; ++c) {
            const qsizetype cell = rtf.indexOf(CellText(r, c).toLatin1(), at);
            EXPECT_GT(cell, at) << r << c << rtf.constData();
            EXPECT_GT(rtf.indexOf("\\cell}", cell), cell) << r << c;
            at = std::max(at, cell);
        }
    const qsizetype note = rtf.indexOf("\\chftn{\\footnote ", at);
    EXPECT_GT(note, at) << rtf.constData();
    EXPECT_GT(rtf.indexOf("noted", note), note) << rtf.constData();
    EXPECT_GT(rtf.indexOf("after", note), note);
}

TEST_F(RichTextWithoutStartUp, HTMLHoldsTheTextOfTheCells)
{
    // The picture's file goes beside the page, in a folder of the test's own.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    TRDMemoryStream stream;
    TRDHTMLSaveParams params;
    params.Path = folder.path() + QLatin1Char('/');
    ASSERT_TRUE(SaveHtmlToStream(&Source.Data(), stream, params));
    const QString html = QString::fromLatin1(stream.ToBytes());
    // Every cell in reading order, each holding its own document's text, not
    // the lone line break of a cell whose document is not written.
    const QRegularExpression cells(QStringLiteral("(?s)<td[^>]*>(.*?)</td>"));
    QStringList found;
    for (auto it = cells.globalMatch(html); it.hasNext();)
        found << it.next().captured(1);
    ASSERT_EQ(found.size(), 4) << html.toStdString();
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 2; ++c) {
            const QString& cell = found[r * 2 + c];
            EXPECT_TRUE(cell.contains(CellText(r, c))) << r << c << cell.toStdString();
            EXPECT_FALSE(cell.trimmed().startsWith(QStringLiteral("<br"))) << r << c << cell.toStdString();
        }
    EXPECT_LT(html.indexOf(QStringLiteral("before")), html.indexOf(QStringLiteral("<table")));
    EXPECT_GT(html.indexOf(QStringLiteral("after")), html.lastIndexOf(QStringLiteral("</table>")));
}

// The document read into a printing viewer and printed into a PDF: the
// table prints through its own print draw item, a printable copy laid out
// for every cell, and the page shows the cells' texts in reading order.
TEST_F(RichTextWithoutStartUp, ATablePrintsWithTheTextOfItsCells)
{
    TPrintOwnerViewer owner(&Sheet);
    ASSERT_TRUE(BareLoadRDF(owner, BareRDF(Source)));
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("table.pdf"));
    QPrinter printer(QPrinter::HighResolution);
    SetUpPdfPrinter(printer, file);
    QPainter painter;
    ASSERT_TRUE(painter.begin(&printer));
    TCanvas canvas(painter);
    UsePdfPaper(owner, printer);
    owner.FormatDocument();
    owner.Prepare(canvas);
    owner.Paginate();
    ASSERT_EQ(owner.Main->PageCount(), 1);
    TRDTablePrintInfo& info = FirstTablePrintInfo(owner);
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 2; ++c) {
            const TCellPtblRDData* copy = info.CellDocument(r, c);
            ASSERT_NE(copy, nullptr) << r << c;
            EXPECT_GT(copy->DrawItems.Count(), 0) << r << c;
        }
    DrawPdfPages(printer, *owner.Main, canvas, 1);
    painter.end();

    if (!PdfToolsInstalled())
        GTEST_SKIP() << "poppler-utils is not installed";
    EXPECT_TRUE(PdfHasPages(file, 1));
    const QString text = PdfPageText(file, 1);
    qsizetype at = text.indexOf(QStringLiteral("before"));
    EXPECT_GE(at, 0) << text.toStdString();
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 2; ++c) {
            const qsizetype cell = text.indexOf(CellText(r, c), at);
            EXPECT_GT(cell, at) << r << c << text.toStdString();
            at = std::max(at, cell);
        }
    EXPECT_GT(text.indexOf(QStringLiteral("after"), at), at) << text.toStdString();
}

TEST_F(RichTextWithoutStartUp, ACopyCarriesTheSelectionAsRTF)
{
    std::unique_ptr<QMimeData> copied;
    TRDHookGuard<std::function<void(QMimeData*)>> sink(RDClipboardSink,
                                                        [&copied](QMimeData* data) { copied.reset(data); });
    Source.SetSelectionBounds(0, 2, 0, 5);
    Source.CopySelection();
    ASSERT_TRUE(copied);
    const QByteArray rtf = copied->data(QStringLiteral("text/rtf"));
    EXPECT_TRUE(rtf.startsWith("{\\rtf1")) << rtf.constData();
    EXPECT_TRUE(rtf.contains("efo")) << rtf.right(300).constData();
    EXPECT_FALSE(rtf.contains("before") || rtf.contains("after")) << rtf.constData();
}

// A strip of four 10 x 10 frames, to be shown one at a time.
std::unique_ptr<TRDGraphicItemInfo> BareStrip(TCustomRDData* doc)
{
    QImage frames(40, 10, QImage::Format_RGB32);
    frames.fill(Qt::red);
    auto strip = std::make_unique<TBitmapGraphic>();
    strip->Assign(frames);
    auto item = std::make_unique<TRDGraphicItemInfo>(doc, std::move(strip), TRDItemVAlign::ivaBaseline);
    item->Interval = 10;
    item->ImageWidth = 10;
    item->ImageHeight = 10;
    return item;
}

// The viewer's document animates its pictures, those of its table cells
// too; a document no viewer shows keeps them still.
TEST(RichTextWithoutStartUpAnimation, TheViewersDocumentAnimatesItsPictures)
{
    TTestStyleSheet sheet;
    TBareViewer viewer(&sheet);
    TRichDocRDData& data = viewer.Data();
    auto* own = BareStrip(&data).release();
    data.AddItem(QByteArray(), own);
    auto table = std::make_unique<TRDTableItemInfo>(1, 1, &data);
    TRDTableCellData* cell = table->GetCell(0, 0);
    auto* inCell = BareStrip(cell).release();
    cell->AddItem(QByteArray(), inCell);
    data.AddItem(QByteArray(), std::move(table));
    viewer.FormatDocument();
    ASSERT_TRUE(own->Animator);
    ASSERT_TRUE(inCell->Animator);
    EXPECT_EQ(own->Animator->GetFrameCount(), 4);
    EXPECT_EQ(inCell->Animator->RDData, cell);

    TTestRDData alone(&sheet);
    auto* still = BareStrip(&alone).release();
    alone.AddItem(QByteArray(), still);
    still->UpdateAnimator(&alone);
    EXPECT_FALSE(still->Animator);
}

bool BareInsertRTF(TCustomRichDocEdit& editor, const QByteArray& rtf)
{
    QByteArray bytes = rtf;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    return editor.InsertRTFFromStream(buffer);
}

// The program's editor reads RTF with the import's settings, tables too.
TEST(RichTextWithoutStartUpEditor, ReadsRTFWithItsTables)
{
    TEditTestSheet sheet;
    TTestEditor editor(&sheet);
    editor.AddTextInNewParagraph(QStringLiteral("x"), 0, 0);
    editor.FormatDocument();
    editor.SetSelectionBounds(0, 2, 0, 2);
    ASSERT_NE(editor.RTFReadProperties(), nullptr);
    ASSERT_TRUE(BareInsertRTF(editor, "{\\rtf1\\ansi read\\par"
                                      "\\trowd\\cellx1000\\cellx2000\\intbl one\\cell two\\cell\\row"
                                      "\\pard end\\par}"));
    TRDEditRDData& data = editor.Data();
    TRDTableItemInfo* table = nullptr;
    QString texts;
    for (int i = 0; i < data.ItemCount(); ++i) {
        if (auto* t = dynamic_cast<TRDTableItemInfo*>(data.ItemAt(i)))
            table = t;
        else if (data.ItemAt(i)->StyleNo >= 0)
            texts += editor.GetItemTextW(i);
    }
    EXPECT_TRUE(texts.contains(QStringLiteral("read"))) << texts.toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("end"))) << texts.toStdString();
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->RowCount(), 1);
    ASSERT_EQ(table->ColCount(), 2);
    EXPECT_EQ(BareTexts(*table->GetCell(0, 0)), QStringLiteral("one"));
    EXPECT_EQ(BareTexts(*table->GetCell(0, 1)), QStringLiteral("two"));
}

}  // namespace
