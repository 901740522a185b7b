// Drawing pages: pixel probes on an image canvas, and a PDF through QPrinter
// read back with pdfinfo and pdftotext.

#include <gtest/gtest.h>

#include "RDPrintPdfSupport.h"
#include "RDPrintTestOwner.h"
#include "core/RDError.h"
#include "document/RDBack.h"

namespace {

// A picture whose top rows are one colour and the rest another.
std::unique_ptr<TGraphic> BandedPicture(int w, int h, int split, QColor top, QColor bottom)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(bottom);
    for (int y = 0; y < split; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, top.rgb());
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "BMP");
    auto graphic = std::make_unique<TBitmapGraphic>();
    graphic->LoadFromStream(bytes);
    return graphic;
}

QRgb Px(const QImage& image, int x, int y) { return image.pixel(x, y) | 0xFF000000; }

// Pixels of rect that are not white.
int Ink(const QImage& image, const QRect& rect)
{
    int n = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            if (Px(image, x, y) != 0xFFFFFFFF)
                ++n;
    return n;
}

class PrintDrawTest : public ::testing::Test {
protected:
    PrintDrawTest() : Image(400, 300, QImage::Format_RGB32), Painter(&Image), Canvas(Painter)
    {
        Image.fill(Qt::white);
    }
    void Clear() { Image.fill(Qt::white); }

    TPrintSheet Sheet;
    QImage Image;
    QPainter Painter;
    TCanvas Canvas;
};

TEST_F(PrintDrawTest, DocumentWithoutPagesHasPageOneOnly)
{
    TPrintOwnerViewer owner(&Sheet);
    owner.Para(QStringLiteral("Text"));
    owner.Footnote("Footnote text");
    owner.Prepare(Canvas);
    TRDFootnotePtblRDData& note = *owner.Notes[0];
    ASSERT_EQ(note.PageCount(), 0);
    EXPECT_FALSE(note.PageExists(0));
    EXPECT_TRUE(note.PageExists(1));
    EXPECT_FALSE(note.PageExists(2));
    note.Left = 30;
    note.Top = 40;
    const QRect area(30, 40, 200, note.FootnoteHeight());
    note.DrawPage(2, Canvas, false, false);
    EXPECT_EQ(Ink(Image, area), 0);
    note.DrawPage(1, Canvas, false, false);
    EXPECT_GT(Ink(Image, area), 0);
    EXPECT_EQ(Ink(Image, QRect(0, 0, 400, 39)), 0);
}

TEST_F(PrintDrawTest, PageStartingWithTheSecondSliceOfAPicture)
{
    TPrintOwnerViewer owner(&Sheet);
    owner.MarginTop = 10;
    owner.MarginBottom = 0;
    owner.PaperHeight = 210;
    auto* picture = owner.Picture(Qt::red, 100, 300, 50);
    picture->Image = BandedPicture(100, 300, 200, Qt::red, Qt::blue);
    owner.Para(QStringLiteral("After"));
    owner.Prepare(Canvas);
    owner.Paginate();
    ASSERT_EQ(owner.Main->PageCount(), 2);
    const int x = owner.MarginLeft + 50;

    owner.Main->DrawPage(1, Canvas, false, false);
    EXPECT_EQ(Px(Image, x, 10), 0xFFFF0000u);
    EXPECT_EQ(Px(Image, x, 209), 0xFFFF0000u);
    EXPECT_EQ(Ink(Image, QRect(0, 0, 400, 10)), 0);

    Clear();
    owner.Main->DrawPage(2, Canvas, false, false);
    // The last 100 rows of the picture at the page top, then the text.
    EXPECT_EQ(Px(Image, x, 10), 0xFF0000FFu);
    EXPECT_EQ(Px(Image, x, 109), 0xFF0000FFu);
    EXPECT_EQ(Px(Image, x, 110), 0xFFFFFFFFu);
    const int line = owner.Main->DrawItems[1]->Height;
    EXPECT_GT(Ink(Image, QRect(owner.MarginLeft, 110, 100, line)), 0);
    EXPECT_EQ(Ink(Image, QRect(0, 110 + line + 1, 400, 300 - 111 - line)), 0);
}

TEST_F(PrintDrawTest, PagePictureShowsBehindPicturesPrintedThroughBitmaps)
{
    TRDBackground background(true);
    background.AssignImage(SolidPicture(Qt::green, 8, 8).get());
    background.Style = TBackgroundStyle::bsStretched;
    TPrintOwnerViewer owner(&Sheet);
    owner.Background = &background;
    // Magenta is the picture's transparent colour (its bottom-left pixel).
    auto* picture = owner.Picture(Qt::magenta, 40, 40, 0);
    picture->Image = TransparentSquarePicture();
    owner.Prepare(Canvas);
    owner.Paginate();
    owner.Main->DrawPage(1, Canvas, false, false);
    const TRDDrawLineInfo& d = *owner.Main->DrawItems[0];
    const int top = d.Top + owner.MarginTop;
    EXPECT_EQ(Px(Image, d.Left + 2, top + 2), 0xFF00FF00u);
    EXPECT_EQ(Px(Image, d.Left + 20, top + 20), 0xFF000000u);
    // The page picture itself around the item.
    EXPECT_EQ(Px(Image, 300, 200), 0xFF00FF00u);
}

TEST_F(PrintDrawTest, ColourModesOfThePageColour)
{
    struct Case {
        TColor Color;
        int Mode;
        QRgb Expected;
    };
    const Case cases[] = {
        {clBtnFace, 2, 0xFFC0C0C0},
        {clBtnFace, 1, 0xFFC0C0C0},
        {0x0000FF, 2, qRgb(ColorLuminance(0x0000FF), ColorLuminance(0x0000FF), ColorLuminance(0x0000FF)) | 0xFF000000},
        {0x0000FF, 0, 0xFFFF0000},
        {0x0000FF, 3, 0xFFFFFFFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.Color << " mode " << c.Mode);
        Sheet.Color = c.Color;
        TPrintOwnerViewer owner(&Sheet);
        owner.Para(QStringLiteral("x"));
        owner.Prepare(Canvas);
        owner.Main->ColorMode = c.Mode;
        owner.Paginate();
        Image.fill(Qt::black);
        // The palette flag changes nothing.
        owner.Main->DrawPage(1, Canvas, false, true);
        EXPECT_EQ(Px(Image, 200, 250), c.Expected);
    }
}

TEST_F(PrintDrawTest, PictureTooLargeForABitmapPrintsAsInvalidAndTheRestStillPrints)
{
    TPrintOwnerViewer owner(&Sheet);
    owner.Para(QStringLiteral("Before"));
    auto* picture = owner.Picture(Qt::red, 10, 10, 0);
    picture->ImageWidth = 40000;
    picture->ImageHeight = 20;
    owner.Para(QStringLiteral("After"));
    owner.Prepare(Canvas);
    owner.Paginate();
    ASSERT_EQ(owner.Main->PageCount(), 1);
    EXPECT_NO_THROW(owner.Main->DrawPage(1, Canvas, false, false));
    const TRDDrawLineInfo& pic = *owner.Main->DrawItems[1];
    const TRDDrawLineInfo& after = *owner.Main->DrawItems[2];
    // No red: the picture was not stretched over the page; the placeholder is there.
    int red = 0;
    for (int y = 0; y < Image.height(); ++y)
        for (int x = 0; x < Image.width(); ++x)
            red += Px(Image, x, y) == 0xFFFF0000u;
    EXPECT_EQ(red, 0);
    EXPECT_GT(Ink(Image, QRect(pic.Left, pic.Top + owner.MarginTop, 30, 20)), 0);
    EXPECT_GT(Ink(Image, QRect(after.Left, after.Top + owner.MarginTop, 60, after.Height)), 0);
}

TEST_F(PrintDrawTest, DrawingWithoutAStyleSheetIsAnError)
{
    TPrintOwnerViewer owner(&Sheet);
    owner.Para(QStringLiteral("x"));
    owner.Prepare(Canvas);
    owner.SetStyle(nullptr);
    try {
        owner.Main->DrawPage(1, Canvas, false, false);
        FAIL() << "no error";
    } catch (const ERichDocError& e) {
        EXPECT_STREQ(e.what(), "Style of printable TRichDoc component is not assigned");
    }
    owner.SetStyle(&Sheet);
}

// ---- PDF ----

TEST_F(PrintDrawTest, EveryPageIntoAPdfShowsItsOwnText)
{
    if (!PdfToolsInstalled())
        GTEST_SKIP() << "poppler-utils is not installed";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // PIBO_PRINT_PDF keeps the PDF for a person to look at.
    const QString file = PdfOutputFile(dir, "PIBO_PRINT_PDF", QStringLiteral("pages.pdf"));
    QPrinter printer(QPrinter::HighResolution);
    SetUpPdfPrinter(printer, file);

    TPrintOwnerViewer owner(&Sheet);
    owner.Separator = 8;
    const QString words = QStringLiteral(
        "English and 中文 together in one paragraph that is long enough to wrap over several lines of the page ");
    int paragraph = 0;
    for (int chapter = 1; chapter <= 3; ++chapter) {
        owner.Para(QStringLiteral("Chapter%1").arg(chapter), 2);
        if (chapter == 2)
            owner.Source().ItemAt(owner.Source().ItemCount() - 1)->SetBreaksPageBefore(true);
        for (int k = 0; k < 6; ++k, ++paragraph) {
            owner.Para(QStringLiteral("P%1 ").arg(paragraph, 3, 10, QLatin1Char('0')) + words + words);
            if (k == 2)
                owner.Footnote(QByteArray("Note") + QByteArray::number(chapter));
        }
    }
    QPainter pdfPainter;
    ASSERT_TRUE(pdfPainter.begin(&printer));
    TCanvas pdfCanvas(pdfPainter);
    UsePdfPaper(owner, printer);
    owner.Prepare(pdfCanvas);
    EXPECT_EQ(owner.Main->DeviceResolution().DevicePpiY, 300);
    owner.Paginate();
    const int pages = owner.Main->PageCount();
    ASSERT_GE(pages, 3);
    DrawPdfPages(printer, *owner.Main, pdfCanvas, pages);
    pdfPainter.end();

    EXPECT_TRUE(PdfHasPages(file, pages));
    // The page of every paragraph's first line, and of every footnote's mark.
    const std::vector<QString> texts = PdfPageTexts(file, pages);
    const auto pageOf = [&](int drawItem) {
        int page = 1;
        while (page < pages && owner.Main->Pages->Items(page)->FirstDrawItem <= drawItem)
            ++page;
        return page;
    };
    int seen = 0;
    for (int i = 0; i < owner.Source().ItemCount(); ++i) {
        const int d = owner.DrawItemOfItem(i);
        const int page = pageOf(d);
        if (auto* note = dynamic_cast<TRDFootnoteItemInfo*>(owner.Source().ItemAt(i))) {
            const QString text = QString::fromLatin1(note->NoteDocument->TextOfItem(0));
            EXPECT_TRUE(texts[size_t(page - 1)].contains(text)) << text.toStdString() << " on page " << page;
            continue;
        }
        const QString marker = QString::fromLatin1(owner.Source().ItemTextAsAnsi(i).split(' ').front());
        SCOPED_TRACE(marker.toStdString());
        EXPECT_TRUE(texts[size_t(page - 1)].contains(marker)) << "page " << page;
        for (int other = 1; other <= pages; ++other)
            if (other != page && marker.startsWith(QLatin1Char('P'))) {
                EXPECT_FALSE(texts[size_t(other - 1)].contains(marker + QLatin1Char(' '))) << "also on " << other;
            }
        ++seen;
    }
    EXPECT_EQ(seen, 21);
    // Chapter 2 opens a page of its own.
    EXPECT_TRUE(texts[size_t(pageOf(owner.DrawItemOfItem(0)) - 1)].contains(QStringLiteral("Chapter1")));
    int chapter2 = -1;
    for (int i = 0; i < owner.Source().ItemCount(); ++i)
        if (owner.Source().ItemTextAsAnsi(i) == "Chapter2")
            chapter2 = owner.DrawItemOfItem(i);
    ASSERT_GE(chapter2, 0);
    EXPECT_EQ(owner.Main->Pages->Items(pageOf(chapter2) - 1)->FirstDrawItem, chapter2);
}

}  // namespace
