// Printed text in detail: character spacing at the device's scale, visible
// checkpoints, a printed part that starts inside a list, the font cache of
// documents printed inside rectangles, and footnote numbers that restart on
// every page.

#include <gtest/gtest.h>

#include "RDPrintPdfSupport.h"
#include "RDPrintTestOwner.h"
#include "items/RDLabelItems.h"
#include "items/RDMarkerItems.h"
#include "styles/RDListStyles.h"
#include "styles/RDTextStyles.h"
#include "text/RDTextCanvas.h"

namespace {

QRgb TextPx(const QImage& image, int x, int y) { return image.pixel(x, y) | 0xFF000000; }

// Pixels of one colour in rect.
int CountColour(const QImage& image, const QRect& rect, QRgb colour)
{
    int n = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            n += TextPx(image, x, y) == (colour | 0xFF000000);
    return n;
}

// Text style 1 spaces its characters; list style 0 indents its level 0.
class TPrintTextSheet : public TPrintSheet {
public:
    TPrintTextSheet()
    {
        TextStyles().Add();
        TextStyles().Items(1)->CharSpacing = 8;
        TRDListInfo* list = ListStyles().Add();
        list->Levels.resize(1);
        list->Levels[0].ListType = TRDListType::rdlstBullet;
        list->Levels[0].LeftIndent = 40;
    }
};

class PrintTextTest : public ::testing::Test {
protected:
    PrintTextTest() : Image(400, 300, QImage::Format_RGB32), Painter(&Image), Canvas(Painter)
    {
        Image.fill(Qt::white);
    }

    TPrintTextSheet Sheet;
    QImage Image;
    QPainter Painter;
    TCanvas Canvas;
};

TEST_F(PrintTextTest, CharacterSpacingIsScaledToTheDevice)
{
    // 192 dpi: a screen pixel is two device pixels. The text is drawn with
    // the spacing the layout measured it with.
    QImage image(800, 400, QImage::Format_RGB32);
    image.setDotsPerMeterX(7559);
    image.setDotsPerMeterY(7559);
    image.fill(Qt::white);
    QPainter painter(&image);
    TCanvas canvas(painter);
    struct Case {
        TRDBiDiMode Mode;
        double Spacing;
    };
    const Case cases[] = {{TRDBiDiMode::rdbdUnspecified, 16.0}, {TRDBiDiMode::rdbdRightToLeft, 0.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.Mode));
        Sheet.TextStyles().Items(1)->BiDiMode = c.Mode;
        std::vector<double> drawnWith;
        Sheet.OnDrawStyleText = [&](TRDStyle&, const QByteArray&, TCanvas& on, int, int, int, int, int, int,
                                    TRDTextDrawStates, bool&) {
            const QFont font = CanvasFont(on);
            drawnWith.push_back(font.letterSpacingType() == QFont::AbsoluteSpacing ? font.letterSpacing() : 0.0);
        };
        TPrintOwnerViewer owner(&Sheet);
        owner.PaperWidth = 800;
        owner.PaperHeight = 400;
        owner.Para(QStringLiteral("iiiiiiii"), 0, 1);
        owner.Prepare(canvas);
        owner.Paginate();
        ASSERT_EQ(owner.Main->DeviceResolution().DevicePpiX, 192);
        owner.Main->DrawPage(1, canvas, false, false);
        EXPECT_EQ(drawnWith, std::vector<double>{c.Spacing});
        Sheet.OnDrawStyleText = nullptr;
    }
}

TEST_F(PrintTextTest, CheckpointsAreDrawnOnlyWhenShown)
{
    const QRgb green = qRgb(0, 128, 0);
    for (const bool shown : {false, true}) {
        SCOPED_TRACE(shown ? "shown" : "hidden");
        Image.fill(Qt::white);
        TPrintOwnerViewer owner(&Sheet);
        if (shown)
            owner.Options |= rdoShowCheckpoints;
        owner.Para(QStringLiteral("First page"));
        owner.Source().SetPendingCheckpoint(QStringLiteral("mark"), false, TRDTag());
        owner.Para(QStringLiteral("Second page"));
        owner.Source().ItemAt(1)->SetBreaksPageBefore(true);
        ASSERT_NE(owner.Source().CheckpointOfItem(1), nullptr);
        owner.Prepare(Canvas);
        owner.Paginate();
        ASSERT_EQ(owner.Main->PageCount(), 2);
        owner.Main->DrawPage(1, Canvas, false, false);
        EXPECT_EQ(CountColour(Image, Image.rect(), green), 0);
        owner.Main->DrawPage(2, Canvas, false, false);
        // At the top of page 2, where the item's line starts.
        const int y = owner.MarginTop;
        const int onLine = CountColour(Image, QRect(0, y - 2, 400, 5), green);
        if (shown)
            EXPECT_GT(onLine, 20);
        else
            EXPECT_EQ(onLine, 0);
        EXPECT_EQ(CountColour(Image, QRect(0, y + 3, 400, 290), green), 0);
    }
}

TEST_F(PrintTextTest, PartStartingInsideAListIndentsItsFirstParagraphAtTheLevel)
{
    struct Case {
        bool StartsInList;
        int ListNo;
        int Indent;
    };
    const Case cases[] = {{false, 0, 0}, {true, 0, 40}, {true, -1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.StartsInList << " list " << c.ListNo);
        TPrintOwnerViewer owner(&Sheet);
        owner.Para(QStringLiteral("A paragraph long enough to wrap over more than one line of the narrow page"));
        owner.Para(QStringLiteral("Another paragraph long enough to wrap over more than one line of the page"));
        owner.Prepare(Canvas);
        if (c.StartsInList)
            owner.Main->State |= dsPartStartsInList;
        owner.Main->FirstParaListNo = c.ListNo;
        owner.Main->FirstParaLevel = 0;
        owner.Main->FormatAll(false);
        std::vector<int> lineLefts;
        int second = -1;
        for (int d = 0; d < owner.Main->DrawItems.Count(); ++d) {
            const TRDDrawLineInfo& di = *owner.Main->DrawItems[d];
            if (di.ItemNo == 0 && di.StartsLine())
                lineLefts.push_back(di.Left);
            if (di.ItemNo == 1 && di.StartsLine() && second < 0)
                second = di.Left;
        }
        ASSERT_GE(lineLefts.size(), 2u);
        // The wrapped lines of the first paragraph continue the list item.
        EXPECT_EQ(lineLefts[1], owner.MarginLeft + c.Indent);
        // Later paragraphs are not inside it.
        EXPECT_EQ(second, owner.MarginLeft);
    }
}

// A document read from a page part that starts inside a list item prints
// as it shows: its first paragraph goes on at the list's level, and the
// cells of a table read so lay out as the screen lays them out.
TEST_F(PrintTextTest, CopyOfADocumentStartingInsideAListTakesItsListState)
{
    TPrintOwnerViewer owner(&Sheet);
    owner.Para(QStringLiteral("A paragraph long enough to wrap over more than one line of the narrow page"));
    owner.Para(QStringLiteral("Another paragraph long enough to wrap over more than one line of the page"));
    TCustomRDData& source = owner.Source();
    source.State |= rdstFirstParaAborted;
    source.FirstParaMarkerListNo = 0;
    source.FirstParaMarkerLevel = 0;
    owner.Prepare(Canvas);
    std::vector<int> lefts;
    for (int d = 0; d < owner.Main->DrawItems.Count(); ++d)
        if (owner.Main->DrawItems[d]->ItemNo == 0 && owner.Main->DrawItems[d]->StartsLine())
            lefts.push_back(owner.Main->DrawItems[d]->Left);
    ASSERT_GE(lefts.size(), 2u);
    EXPECT_EQ(lefts[1], owner.MarginLeft + 40);

    // A cell read so: its second paragraph's first line takes no first-line
    // indent on the screen, nor in print.
    Sheet.ParaStyles().Items(3)->FirstIndent = 25;
    TPrintOwnerViewer tableOwner(&Sheet);
    auto made = UnspacedTable(tableOwner, 1, 1, 0);
    TRDTableItemInfo& table = *made;
    tableOwner.Source().AddItem(QByteArray(), std::move(made));
    TRDTableCellData* cell = table.GetCell(0, 0);
    cell->Clear();
    cell->AddTextConverted("first", 0, 3, TRDTag());
    cell->AddTextConverted("second", 0, 3, TRDTag());
    cell->State |= rdstFirstParaAborted;
    tableOwner.FormatDocument();
    tableOwner.Prepare(Canvas);
    TCellPtblRDData* copy = FirstTablePrintInfo(tableOwner).CellDocument(0, 0);
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(copy->DrawItems.Count(), cell->DrawItems.Count());
    for (int d = 0; d < copy->DrawItems.Count(); ++d)
        EXPECT_EQ(copy->DrawItems[d]->Left - copy->DrawItems[0]->Left,
                  cell->DrawItems[d]->Left - cell->DrawItems[0]->Left)
            << "draw item " << d;
}

TEST_F(PrintTextTest, DocumentsInRectanglesMeasureWithTheirParentsFontCache)
{
    TPrintOwnerViewer owner(&Sheet);
    owner.Para(QStringLiteral("Text"));
    owner.Footnote("Footnote text");
    owner.Prepare(Canvas);
    TRDFootnotePtblRDData& note = *owner.Notes[0];
    // Formatted, it keeps no cache of its own.
    EXPECT_EQ(note.FontInfoCache, nullptr);
    EXPECT_GT(note.DrawItems.Count(), 0);

    // While the main document formats, its cache serves the footnote too,
    // and the footnote leaves it alone.
    owner.Main->CreateFontInfoCache(&Canvas);
    TRDFontInfoCache* shared = owner.Main->FontInfoCache.get();
    ASSERT_NE(shared, nullptr);
    TRDFontInfoCache* cache = note.GetFontInfoCache(&Canvas, &note);
    EXPECT_EQ(cache, shared);
    note.ReleaseFontInfoCache(cache);
    EXPECT_EQ(cache, shared);
    EXPECT_EQ(owner.Main->FontInfoCache.get(), shared);
    owner.Main->ReleaseFontInfoCache(cache);
    EXPECT_EQ(owner.Main->FontInfoCache, nullptr);

    // Otherwise it gets a cache made for it, and frees that one.
    cache = note.GetFontInfoCache(&Canvas, &note);
    ASSERT_NE(cache, nullptr);
    EXPECT_EQ(cache->OwnerRDData, &note);
    note.ReleaseFontInfoCache(cache);
    EXPECT_EQ(cache, nullptr);
}

// Footnotes whose text begins with the note's reference. (A viewer keeps no
// sequence list: the document's own number is given.)
TRDFootnoteItemInfo* ReferencedFootnote(TPrintOwnerViewer& owner, const QByteArray& text, const QString& number)
{
    auto made = TRDFootnoteItemInfo::CreateEx(&owner.Source(), 0, 0, false);
    TRDFootnoteItemInfo* note = made.get();
    note->ParaNo = owner.Source().ItemAt(owner.Source().ItemCount() - 1)->ParaNo;
    note->SetContinuesPara(true);
    owner.Source().AddItem(QByteArray(), made.release());
    note->SetContinuesPara(true);
    TRDNoteData& doc = *note->NoteDocument;
    auto reference = TRDNoteReferenceItemInfo::CreateEx(&doc, 0);
    reference->ParaNo = 0;
    doc.AddItem(QByteArray(), reference.release());
    doc.AddTextRawNoTag(" " + text, 0, -1);
    note->Text = number;
    return note;
}

TEST_F(PrintTextTest, FootnoteNumbersRestartOnEveryPageAndTakeTheirOwnWidths)
{
    Sheet.FootnoteNumbering = TRDSeqType::rdseqLowerRoman;
    ASSERT_TRUE(Sheet.FootnotePageReset);
    TPrintOwnerViewer owner(&Sheet);
    owner.Para(QStringLiteral("One"));
    ReferencedFootnote(owner, "First", QStringLiteral("i"));
    owner.Para(QStringLiteral("Two"));
    ReferencedFootnote(owner, "Second", QStringLiteral("ii"));
    owner.Para(QStringLiteral("Three"));
    owner.Source().ItemAt(owner.Source().ItemCount() - 1)->SetBreaksPageBefore(true);
    TRDFootnoteItemInfo* third = ReferencedFootnote(owner, "Third", QStringLiteral("iii"));
    owner.AddTextToParagraph(QStringLiteral("after"), 0);
    owner.Prepare(Canvas);

    // Laid out at the screen's resolution, a mark is as wide as the
    // document's own number.
    const auto markOf = [&](int itemNo) {
        return dynamic_cast<TRDFootnoteDrawItem*>(owner.Main->DrawItems[owner.DrawItemOfItem(itemNo)]);
    };
    const int thirdItem = owner.Source().ItemCount() - 2;
    ASSERT_NE(markOf(1), nullptr);
    ASSERT_NE(markOf(thirdItem), nullptr);
    const int wideMark = markOf(thirdItem)->Width;

    owner.Paginate();
    ASSERT_EQ(owner.Main->PageCount(), 2);
    const TRDFootnoteDrawItem& first = *markOf(1);
    const TRDFootnoteDrawItem& second = *markOf(3);
    const TRDFootnoteDrawItem& last = *markOf(thirdItem);
    const auto label = [](TCustomRDItemInfo* item) { return dynamic_cast<TRDLabelItemInfo*>(item); };
    EXPECT_EQ(label(owner.Source().ItemAt(thirdItem))->GetDisplayText(owner.Main.get(), &last), QStringLiteral("i"));
    EXPECT_EQ(label(owner.Source().ItemAt(3))->GetDisplayText(owner.Main.get(), &second), QStringLiteral("ii"));
    // "i" on both pages, narrower than "iii" and than "ii".
    EXPECT_EQ(last.Width, first.Width);
    EXPECT_LT(last.Width, wideMark);
    EXPECT_LT(first.Width, second.Width);
    // The rest of the line follows the narrower mark.
    const TRDDrawLineInfo& after = *owner.Main->DrawItems[owner.DrawItemOfItem(thirdItem + 1)];
    EXPECT_EQ(after.Left, last.Left + last.Width);

    // The reference inside the footnote's text shows and measures the same number.
    TRDFootnotePtblRDData* doc = FindFootnoteDocument(owner.Main.get(), third);
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->NumberOnPage, 1);
    auto* reference = dynamic_cast<TRDFootnoteDrawItem*>(doc->DrawItems[0]);
    ASSERT_NE(reference, nullptr);
    EXPECT_EQ(label(doc->ItemAt(0))->GetDisplayText(doc, reference), QStringLiteral("i"));
    EXPECT_EQ(reference->Width, last.Width);
    EXPECT_EQ(doc->DrawItems[1]->Left, reference->Left + reference->Width);
    // Outside printing the reference still shows the note's own number.
    EXPECT_EQ(label(doc->ItemAt(0))->GetDisplayText(third->NoteDocument.get(), nullptr), QStringLiteral("iii"));
}

// The standard bullet (the one byte 0xB7 of a new list level, marker font
// Arial) is no GBK character; it prints as the middle dot it stands for in
// the Western code page of the marker fonts, before each item (and list
// markers print at all, in their font at the printer's resolution).
TEST_F(PrintTextTest, StandardBulletPrintsAsAMiddleDot)
{
    if (!PdfToolsInstalled())
        GTEST_SKIP() << "poppler-utils is not installed";
    ASSERT_EQ(Sheet.ListStyles()[0]->Levels[0].FormatString, QByteArray("\xB7"));
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = PdfOutputFile(dir, "PIBO_PRINT_PDF", QStringLiteral("bullets.pdf"));
    QPrinter printer(QPrinter::HighResolution);
    SetUpPdfPrinter(printer, file);
    TPrintOwnerViewer owner(&Sheet);
    for (const char* text : {"first item", "second item"}) {
        owner.Source().AddItem(QByteArray(), std::make_unique<TRDMarkerItemInfo>(&owner.Source(), 0, 0, 1, false));
        owner.Source().AddTextConverted(text, 0, -1, TRDTag());
    }
    owner.FormatDocument();
    QPainter pdfPainter;
    ASSERT_TRUE(pdfPainter.begin(&printer));
    TCanvas pdfCanvas(pdfPainter);
    UsePdfPaper(owner, printer);
    owner.Prepare(pdfCanvas);
    owner.Paginate();
    ASSERT_EQ(owner.Main->PageCount(), 1);
    DrawPdfPages(printer, *owner.Main, pdfCanvas, 1);
    pdfPainter.end();
    // One dot an item (the reader puts the column of markers apart).
    const QString text = PdfPageText(file, 1);
    EXPECT_EQ(text.count(QChar(0x00B7)), 2) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("first item")) && text.contains(QStringLiteral("second item")))
        << text.toStdString();
}

}  // namespace
