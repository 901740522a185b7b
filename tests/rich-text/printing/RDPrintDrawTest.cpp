// Drawing pages: pixel probes on an image canvas, and a PDF through QPrinter
// read back with pdfinfo and pdftotext.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "RDPrintPdfSupport.h"
#include "RDPrintTestOwner.h"
#include "RDViewerTestControls.h"
#include "core/RDError.h"
#include "document/RDBack.h"

namespace {

// A picture whose top rows are one colour and the rest another.
std::unique_ptr<TGraphic> BandedPicture(int w, int h, int split, QColor top, QColor bottom)
{
    // Fills everything with bottom, then overwrites rows 0 to split - 1. With h 300 and split 200
    // the last 100 rows keep the bottom colour. split must not exceed h, as setPixel needs a
    // position inside the image.
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(bottom);
    for (int y = 0; y < split; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, top.rgb());
    // The picture goes in through a BMP held in memory. That format keeps the RGB values as they
    // are, so the probes can compare exact colours.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "BMP");
    auto graphic = std::make_unique<TBitmapGraphic>();
    graphic->LoadFromStream(bytes);
    return graphic;
}

// Forces the alpha byte to FF, because a Format_RGB32 image gives that byte no meaning. Probes can
// then be compared with constants of the form 0xFFrrggbb.
QRgb Px(const QImage& image, int x, int y) { return image.pixel(x, y) | 0xFF000000; }

// Pixels of rect that are not white.
int Ink(const QImage& image, const QRect& rect)
{
    // Both ends of the loops are inclusive, since QRect::bottom() is top + height - 1: QRect(0, 0,
    // 400, 39) covers rows 0 to 38. The rectangle must lie inside the image, as pixel() has no
    // defined result elsewhere.
    int n = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            if (Px(image, x, y) != 0xFFFFFFFF)
                ++n;
    return n;
}

// The members are built in the order they are declared: the painter needs the image, and the
// canvas needs the painter. Destruction runs the other way, so the painter ends before its image
// goes. Reordering the fields would break both.
class PrintDrawTest : public ::testing::Test {
protected:
    PrintDrawTest() : Image(400, 300, QImage::Format_RGB32), Painter(&Image), Canvas(Painter)
    {
        // A new QImage holds undefined pixels, so it has to be white before Ink can count
        // anything.
        Image.fill(Qt::white);
    }
    // Called between two pages drawn on the same image, so that pixels of the first are not taken
    // for output of the second.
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
    // The footnote's own printable document is never paginated here, hence the page count of 0
    // below, yet it still answers to page 1 and can draw it.
    TRDFootnotePtblRDData& note = *owner.Notes[0];
    ASSERT_EQ(note.PageCount(), 0);
    EXPECT_FALSE(note.PageExists(0));
    EXPECT_TRUE(note.PageExists(1));
    EXPECT_FALSE(note.PageExists(2));
    // Left and Top place the note on the canvas, and the probed area starts at the same point with
    // the height the note reports.
    note.Left = 30;
    note.Top = 40;
    const QRect area(30, 40, 200, note.FootnoteHeight());
    // The missing page is drawn first. After page 1 the area holds ink, and a wrong drawing of
    // page 2 could no longer be told apart.
    note.DrawPage(2, Canvas, false, false);
    EXPECT_EQ(Ink(Image, area), 0);
    note.DrawPage(1, Canvas, false, false);
    EXPECT_GT(Ink(Image, area), 0);
    EXPECT_EQ(Ink(Image, QRect(0, 0, 400, 39)), 0);
}

TEST_F(PrintDrawTest, PageStartingWithTheSecondSliceOfAPicture)
{
    TPrintOwnerViewer owner(&Sheet);
    // Paper of 210 less a top margin of 10 and no bottom margin leaves 200 rows of text area. The
    // picture, 300 high, is therefore cut into slices of 200 and 100 rows.
    owner.MarginTop = 10;
    owner.MarginBottom = 0;
    owner.PaperHeight = 210;
    auto* picture = owner.Picture(Qt::red, 100, 300, 50);
    // The colour changes at row 200, exactly where the page cuts the picture, so red can only come
    // from the first slice and blue only from the second.
    picture->Image = BandedPicture(100, 300, 200, Qt::red, Qt::blue);
    owner.Para(QStringLiteral("After"));
    owner.Prepare(Canvas);
    owner.Paginate();
    ASSERT_EQ(owner.Main->PageCount(), 2);
    const int x = owner.MarginLeft + 50;

    owner.Main->DrawPage(1, Canvas, false, false);
    EXPECT_EQ(Px(Image, x, 10), 0xFFFF0000u);
    // Row 209 is the last of the first slice: 10 + 200 - 1.
    EXPECT_EQ(Px(Image, x, 209), 0xFFFF0000u);
    EXPECT_EQ(Ink(Image, QRect(0, 0, 400, 10)), 0);

    Clear();
    owner.Main->DrawPage(2, Canvas, false, false);
    // The last 100 rows of the picture at the page top, then the text.
    EXPECT_EQ(Px(Image, x, 10), 0xFF0000FFu);
    // The second slice covers rows 10 to 109, and row 110 is the first one below it, already
    // white.
    EXPECT_EQ(Px(Image, x, 109), 0xFF0000FFu);
    EXPECT_EQ(Px(Image, x, 110), 0xFFFFFFFFu);
    // Draw item 0 is the picture, whichever slice is shown, so the text line after it is draw item
    // 1.
    const int line = owner.Main->DrawItems[1]->Height;
    EXPECT_GT(Ink(Image, QRect(owner.MarginLeft, 110, 100, line)), 0);
    // From one row below the text line to the last row, 299, the page must be empty.
    EXPECT_EQ(Ink(Image, QRect(0, 110 + line + 1, 400, 300 - 111 - line)), 0);
}

TEST_F(PrintDrawTest, PagePictureShowsBehindPicturesPrintedThroughBitmaps)
{
    TRDBackground background(true);
    // An image of 8 by 8 is enough, as the stretched style spreads it over the page. The probe at
    // (300, 200) below relies on that.
    background.AssignImage(SolidPicture(Qt::green, 8, 8).get());
    background.Style = TBackgroundStyle::bsStretched;
    TPrintOwnerViewer owner(&Sheet);
    owner.Background = &background;
    // Magenta is the picture's transparent colour (its bottom-left pixel).
    auto* picture = owner.Picture(Qt::magenta, 40, 40, 0);
    // Replaces the solid magenta picture that the helper made, before Prepare builds the draw
    // items from the document.
    picture->Image = TransparentSquarePicture();
    owner.Prepare(Canvas);
    owner.Paginate();
    owner.Main->DrawPage(1, Canvas, false, false);
    const TRDDrawLineInfo& d = *owner.Main->DrawItems[0];
    // The item's Top counts from the start of the text area, so the top margin is added to get a
    // row on the page. Left is used as it is.
    const int top = d.Top + owner.MarginTop;
    // Two pixels in from the corner the picture is transparent and the green page shows through,
    // while 20 pixels in the black square covers it.
    EXPECT_EQ(Px(Image, d.Left + 2, top + 2), 0xFF00FF00u);
    EXPECT_EQ(Px(Image, d.Left + 20, top + 20), 0xFF000000u);
    // The page picture itself around the item.
    EXPECT_EQ(Px(Image, 300, 200), 0xFF00FF00u);
}

TEST_F(PrintDrawTest, ColourModesOfThePageColour)
{
    // TColor keeps red in its low byte and QRgb keeps it above green and blue, so 0x0000FF is red
    // and is expected as 0xFFFF0000 in mode 0. Mode 2 turns it into a grey of its luminance, and
    // mode 3 leaves the page white.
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
        // The sheet is shared by all the cases, so each one sets the page colour anew before its
        // document is made.
        Sheet.Color = c.Color;
        TPrintOwnerViewer owner(&Sheet);
        owner.Para(QStringLiteral("x"));
        owner.Prepare(Canvas);
        owner.Main->ColorMode = c.Mode;
        owner.Paginate();
        // Starting from black shows that DrawPage paints the page itself. On a white image the
        // white expected in mode 3 would be there without any drawing.
        Image.fill(Qt::black);
        // The palette flag changes nothing.
        owner.Main->DrawPage(1, Canvas, false, true);
        // The probe lies far below the single short line of text, so it meets only the page
        // colour.
        EXPECT_EQ(Px(Image, 200, 250), c.Expected);
    }
}

TEST_F(PrintDrawTest, PictureTooLargeForABitmapPrintsAsInvalidAndTheRestStillPrints)
{
    TPrintOwnerViewer owner(&Sheet);
    owner.Para(QStringLiteral("Before"));
    auto* picture = owner.Picture(Qt::red, 10, 10, 0);
    // Only the size to print at is enlarged; the picture behind it stays 10 by 10. The width of
    // 40000 is what makes a bitmap of the printed size impossible.
    picture->ImageWidth = 40000;
    picture->ImageHeight = 20;
    owner.Para(QStringLiteral("After"));
    owner.Prepare(Canvas);
    owner.Paginate();
    ASSERT_EQ(owner.Main->PageCount(), 1);
    EXPECT_NO_THROW(owner.Main->DrawPage(1, Canvas, false, false));
    // The three paragraphs give one draw item each, in document order: the text before, the
    // picture, the text after.
    const TRDDrawLineInfo& pic = *owner.Main->DrawItems[1];
    const TRDDrawLineInfo& after = *owner.Main->DrawItems[2];
    // No red: the picture was not stretched over the page; the placeholder is there.
    int red = 0;
    // Each comparison adds 0 or 1, which makes red the number of pure red pixels on the whole
    // image.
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
    // The sheet is taken away only after Prepare, so the error comes from DrawPage and not from
    // making the layout.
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
    // The page setup has to be done before the painter begins on the printer, since the painter
    // starts the document.
    QPrinter printer(QPrinter::HighResolution);
    SetUpPdfPrinter(printer, file);

    TPrintOwnerViewer owner(&Sheet);
    owner.Separator = 8;
    const QString words = QStringLiteral(
        "English and 中文 together in one paragraph that is long enough to wrap over several lines of the page ");
    // Runs on over the chapters, so the markers P000 to P017 are unique in the document and each
    // can be looked for on every page.
    int paragraph = 0;
    for (int chapter = 1; chapter <= 3; ++chapter) {
        owner.Para(QStringLiteral("Chapter%1").arg(chapter), 2);
        if (chapter == 2)
            owner.Source().ItemAt(owner.Source().ItemCount() - 1)->SetBreaksPageBefore(true);
        // Six long paragraphs follow each title, and the third one carries the chapter's footnote.
        for (int k = 0; k < 6; ++k, ++paragraph) {
            owner.Para(QStringLiteral("P%1 ").arg(paragraph, 3, 10, QLatin1Char('0')) + words + words);
            if (k == 2)
                owner.Footnote(QByteArray("Note") + QByteArray::number(chapter));
        }
    }
    QPainter pdfPainter;
    // The painter must be active before Prepare, which takes the resolution of its layout from the
    // canvas: 300 dots per inch here.
    ASSERT_TRUE(pdfPainter.begin(&printer));
    TCanvas pdfCanvas(pdfPainter);
    UsePdfPaper(owner, printer);
    owner.Prepare(pdfCanvas);
    EXPECT_EQ(owner.Main->DeviceResolution().DevicePpiY, 300);
    owner.Paginate();
    const int pages = owner.Main->PageCount();
    ASSERT_GE(pages, 3);
    DrawPdfPages(printer, *owner.Main, pdfCanvas, pages);
    // Ending the painter completes the PDF. The tools below read the file from disk, so this has
    // to come first.
    pdfPainter.end();

    EXPECT_TRUE(PdfHasPages(file, pages));
    // The page of every paragraph's first line, and of every footnote's mark.
    const std::vector<QString> texts = PdfPageTexts(file, pages);
    // Items counts from 0, so Items(page) is the page after page. The search moves on while that
    // next page starts at or before the draw item. With starts 0, 30 and 55, item 30 passes the
    // first test, fails the second and gives page 2.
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
        // A footnote has no marker of its own. Its text must appear on the page that holds its
        // mark in the main text.
        if (auto* note = dynamic_cast<TRDFootnoteItemInfo*>(owner.Source().ItemAt(i))) {
            const QString text = QString::fromLatin1(note->NoteDocument->TextOfItem(0));
            EXPECT_TRUE(texts[size_t(page - 1)].contains(text)) << text.toStdString() << " on page " << page;
            continue;
        }
        // The marker is what stands before the first space, such as P007 or Chapter2. It is plain
        // ASCII, so the Chinese words later in the paragraph do not matter here.
        const QString marker = QString::fromLatin1(owner.Source().ItemTextAsAnsi(i).split(' ').front());
        SCOPED_TRACE(marker.toStdString());
        EXPECT_TRUE(texts[size_t(page - 1)].contains(marker)) << "page " << page;
        for (int other = 1; other <= pages; ++other)
            if (other != page && marker.startsWith(QLatin1Char('P'))) {
                // Only the P markers are checked for absence on the other pages.
                EXPECT_FALSE(texts[size_t(other - 1)].contains(marker + QLatin1Char(' '))) << "also on " << other;
            }
        ++seen;
    }
    // Three chapters of one title and six paragraphs make 21. The count shows that the loop did
    // not pass by skipping items.
    EXPECT_EQ(seen, 21);
    // Chapter 2 opens a page of its own.
    EXPECT_TRUE(texts[size_t(pageOf(owner.DrawItemOfItem(0)) - 1)].contains(QStringLiteral("Chapter1")));
    int chapter2 = -1;
    for (int i = 0; i < owner.Source().ItemCount(); ++i)
        if (owner.Source().ItemTextAsAnsi(i) == "Chapter2")
            chapter2 = owner.DrawItemOfItem(i);
    ASSERT_GE(chapter2, 0);
    // pageOf counts from 1 and Items from 0, hence the - 1. The title must be the first draw item
    // of its page, not merely somewhere on it.
    EXPECT_EQ(owner.Main->Pages->Items(pageOf(chapter2) - 1)->FirstDrawItem, chapter2);
}

// The words pdftotext finds on the pages of file, with their boxes in
// points, and each page's size.
struct TPdfWord {
    // Counted from 1, so the size of the word's page is at index Page - 1.
    int Page;
    QRectF Box;
    QString Text;
};

// Walks the tags in file order. Each page tag adds a size, so the length of pageSizes is also the
// number of the page being read: words after the second page tag get page 2. The vector must
// therefore be empty on entry.
std::vector<TPdfWord> PdfWords(const QString& file, std::vector<QSizeF>& pageSizes)
{
    const QString html = PdfToolOutput(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), file, QStringLiteral("-")});
    // One pattern with two alternatives: groups 1 and 2 are set for a page, groups 3 to 7 for a
    // word. An empty group 1 tells the loop that it has a word.
    static const QRegularExpression tag(QStringLiteral(
        "<page width=\"([0-9.]+)\" height=\"([0-9.]+)\">|<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" "
        "xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">([^<]*)</word>"));
    std::vector<TPdfWord> words;
    for (auto it = tag.globalMatch(html); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (!m.captured(1).isEmpty()) {
            pageSizes.emplace_back(m.captured(1).toDouble(), m.captured(2).toDouble());
            continue;
        }
        const QPointF from(m.captured(3).toDouble(), m.captured(4).toDouble());
        const QPointF to(m.captured(5).toDouble(), m.captured(6).toDouble());
        words.push_back({int(pageSizes.size()), QRectF(from, to), m.captured(7)});
    }
    return words;
}

// Page (from 1) of file drawn by pdftoppm at dpi dots per inch.
QImage PdfPageImage(const QString& file, int page, int dpi, const QTemporaryDir& dir)
{
    const QString prefix = dir.filePath(QStringLiteral("page%1").arg(page));
    // The same number as first and last page limits the run to that page, and -singlefile makes
    // the name exactly the prefix plus .png, with no page number added.
    PdfToolOutput(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-f"),
                                               QString::number(page), QStringLiteral("-l"), QString::number(page),
                                               QStringLiteral("-singlefile"), QStringLiteral("-png"), file, prefix});
    // If the tool wrote nothing, the image is null and stays null through the conversion; the
    // caller checks for that.
    return QImage(prefix + QStringLiteral(".png")).convertToFormat(QImage::Format_RGB32);
}

// The bounding box of the pixels of image near colour (empty when none).
QRect PdfColourBox(const QImage& image, QColor colour)
{
    // Starts as a null rectangle, which the union ignores, so the first matching pixel becomes the
    // box.
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Each channel may differ by up to 39. For red this accepts (230, 20, 20) but not an
            // edge pixel blended half with white, (255, 128, 128).
            if (std::abs(c.red() - colour.red()) < 40 && std::abs(c.green() - colour.green()) < 40
                && std::abs(c.blue() - colour.blue()) < 40)
                box |= QRect(x, y, 1, 1);
        }
    return box;
}

// A picture wider than the printed text area: on A4 with margins of an inch
// it is printed scaled down to the text width, its proportions kept, and the
// text keeps the width between the margins (read back from the PDF as
// pdftotext and pdftoppm see it); a tall one cut over pages is scaled the
// same way. The screen layout keeps the pictures' own sizes.
TEST_F(PrintDrawTest, PicturesWiderThanTheTextAreaAreScaledDownToItOnThePage)
{
    if (!PdfToolsInstalled())
        GTEST_SKIP() << "poppler-utils is not installed";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // PIBO_PRINT_WIDE_PDF keeps the PDF for a person to look at.
    const QString file = PdfOutputFile(dir, "PIBO_PRINT_WIDE_PDF", QStringLiteral("wide.pdf"));
    QPrinter printer(QPrinter::HighResolution);
    SetUpPdfPrinter(printer, file);
    printer.setPageSize(QPageSize(QPageSize::A4));

    TPrintOwnerViewer owner(&Sheet);
    const QString words = QStringLiteral("Spring is warm and windy in the north of the country. ");
    owner.Para(QStringLiteral("Before ") + words + words + words + words);
    // Three times as wide as high; the ratio is checked again on the rendered page.
    TRDGraphicItemInfo* wide = owner.Picture(Qt::red, 900, 300, 0);
    owner.Para(QStringLiteral("Between ") + words + words + words + words);
    TRDGraphicItemInfo* tall = owner.Picture(Qt::blue, 900, 2400, 20);
    owner.Para(QStringLiteral("After ") + words + words + words + words);
    owner.FormatDocument();

    QPainter pdfPainter;
    ASSERT_TRUE(pdfPainter.begin(&printer));
    TCanvas pdfCanvas(pdfPainter);
    UsePdfPaper(owner, printer);
    // An inch on each side at 300 dots per inch.
    owner.MarginLeft = owner.MarginRight = owner.MarginTop = owner.MarginBottom = 300;
    owner.Prepare(pdfCanvas);
    ASSERT_EQ(owner.Main->DeviceResolution().DevicePpiX, 300);
    owner.Paginate();
    const int pages = owner.Main->PageCount();
    ASSERT_GE(pages, 2);
    DrawPdfPages(printer, *owner.Main, pdfCanvas, pages);
    pdfPainter.end();
    ASSERT_TRUE(PdfHasPages(file, pages));

    // Every word lies between the margins (72 points), and the lines are as
    // wide as the text area allows (the last word of a full line near the
    // right margin).
    std::vector<QSizeF> sizes;
    const std::vector<TPdfWord> found = PdfWords(file, sizes);
    ASSERT_EQ(int(sizes.size()), pages);
    // Guards the loop below, which would pass on an empty list. The three paragraphs hold about
    // 135 words.
    ASSERT_GT(found.size(), 100u);
    double rightmost = 0;
    for (const TPdfWord& w : found) {
        const QSizeF page = sizes[size_t(w.Page - 1)];
        EXPECT_GE(w.Box.left(), 72 - 1) << w.Text.toStdString() << " on page " << w.Page;
        EXPECT_LE(w.Box.right(), page.width() - 72 + 1) << w.Text.toStdString() << " on page " << w.Page;
        EXPECT_GE(w.Box.top(), 72 - 1) << w.Text.toStdString() << " on page " << w.Page;
        EXPECT_LE(w.Box.bottom(), page.height() - 72 + 1) << w.Text.toStdString() << " on page " << w.Page;
        rightmost = std::max(rightmost, w.Box.right());
    }
    // On A4, about 595 points wide, some word has to end beyond 463. Text wrapped to a narrower
    // column would fail here.
    EXPECT_GT(rightmost, sizes[0].width() - 72 - 60);

    // The pictures, drawn at 50 dots per inch: inside the margins (50 pixels
    // here), as wide as the text area (8.27 - 2 inches), their proportions kept.
    const int dpi = 50;
    // The two margins of 300 dots are taken off the printer's width and the rest is converted to
    // 50 dots per inch. A width of 2480 dots gives (2480 - 600) / 6, about 313 pixels.
    const double textWidth = (printer.width() - 600) * dpi / 300.0;
    QRect red;
    int blueHeight = 0;
    for (int p = 1; p <= pages; ++p) {
        SCOPED_TRACE("page " + std::to_string(p));
        const QImage image = PdfPageImage(file, p, dpi, dir);
        ASSERT_FALSE(image.isNull());
        // The area between the margins, widened by one pixel on each side for rounding.
        const QRect inside(dpi - 1, dpi - 1, image.width() - 2 * dpi + 2, image.height() - 2 * dpi + 2);
        for (const QColor colour : {QColor(Qt::red), QColor(Qt::blue)}) {
            const QRect box = PdfColourBox(image, colour);
            if (box.isEmpty())
                continue;
            EXPECT_TRUE(inside.contains(box)) << "box " << box.x() << "," << box.y() << " " << box.width() << "x"
                                              << box.height() << " in a page of " << image.width() << "x"
                                              << image.height();
            // Holds for every slice of the blue picture too, so all its parts must be scaled by
            // the same factor.
            EXPECT_NEAR(box.width(), textWidth, 2.5);
            if (colour == QColor(Qt::red))
                red = box;
            else
                blueHeight += box.height();
        }
    }
    ASSERT_FALSE(red.isEmpty());
    EXPECT_NEAR(double(red.width()) / red.height(), 3.0, 0.1);
    // The slices are added up over the pages: about 313 * 2400 / 900 = 836 pixels in all. Rounding
    // can shift the edges of each slice, so the tolerance grows with the number of pages.
    EXPECT_NEAR(blueHeight, textWidth * 2400 / 900, 3.0 * pages);

    // The screen keeps the pictures as they are.
    owner.FormatDocument();
    TRichDocRDData& screen = *owner.DocumentData();
    for (TRDGraphicItemInfo* picture : {wide, tall}) {
        const int itemNo = screen.IndexOfItem(picture);
        ASSERT_GE(itemNo, 0);
        // Goes from the picture to its item number and from there to its draw item, as draw items
        // and document items are numbered separately.
        const TRDDrawLineInfo* d = screen.DrawItems[screen.ItemAt(itemNo)->FirstDrawItem];
        EXPECT_EQ(d->Width, 900);
        EXPECT_EQ(d->Height, picture == wide ? 300 : 2400);
    }
}

}  // namespace
