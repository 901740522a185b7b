// Pagination: where pages start for the keep options, page breaks, tall
// lines and footnotes; pagination that always moves on; FirstBlockFits.

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "RDPrintTestOwner.h"
#include "RDViewerTestControls.h"
#include "core/RDError.h"

namespace {

// A canvas of the screen's resolution: device pixels are screen pixels.
class PrintPagesTest : public ::testing::Test {
protected:
    // The image is left unfilled, since these tests look at the layout and not at pixels. The
    // initialisers follow the order of the fields, each built on the one before.
    PrintPagesTest() : Image(400, 300, QImage::Format_RGB32), Painter(&Image), Canvas(Painter) {}
    // The height of one line of the sheet's first text style, measured.
    int LineHeight()
    {
        // Measured on a document of its own, because the height depends on the fonts of the
        // machine running the test.
        TPrintOwnerViewer probe(&Sheet);
        probe.Para(QStringLiteral("Probe"));
        probe.Prepare(Canvas);
        return probe.Main->DrawItems[0]->Height;
    }
    // Paper whose text area takes lines whole lines and a little more.
    void PaperForLines(TPrintOwnerViewer& owner, int lines)
    {
        // The extra half line absorbs small differences without making room for another line. With
        // lines of 16 and a count of 4 the text area is 72: four lines take 64, and a fifth would
        // need 80. Margins have to be set before this call.
        owner.PaperHeight = owner.MarginTop + owner.MarginBottom + lines * LineHeight() + LineHeight() / 2;
    }

    TPrintSheet Sheet;
    QImage Image;
    QPainter Painter;
    TCanvas Canvas;
};

// Builds a document of the paragraphs of a case: each line is one draw item.
struct TParaShape {
    // Selects the paragraph style of the sheet. As the cases use it, 0 is plain, 1 is kept
    // together and 2 is kept with the next paragraph.
    int ParaNo;
    int Lines;
    bool PageBreakBefore = false;
};

TEST_F(PrintPagesTest, PageStartsFollowTheKeepOptionsAndPageBreaks)
{
    struct Case {
        const char* Name;
        std::vector<TParaShape> Paras;
        int LinesPerPage;
        std::vector<int> Starts;  // first draw item (= line) of each page
    };
    const Case cases[] = {
        {"plain lines fill the page", {{0, 6}}, 4, {0, 4}},
        {"kept-together paragraph moves whole", {{0, 2}, {1, 3}}, 4, {0, 2}},
        {"kept-together paragraph that starts the page breaks where it overflows", {{1, 6}}, 4, {0, 4}},
        {"heading kept with next moves with the overflowing line", {{0, 3}, {2, 1}, {0, 2}}, 4, {0, 3}},
        {"two headings kept with next move together", {{0, 2}, {2, 1}, {2, 1}, {0, 2}}, 4, {0, 2}},
        {"heading at the page top stays with its long paragraph", {{2, 1}, {0, 6}}, 4, {0, 4}},
        {"page break before an item", {{0, 1}, {0, 1, true}, {0, 1}}, 4, {0, 1}},
        {"page break at a page start opens no empty page", {{0, 4}, {0, 1, true}}, 4, {0, 4}},
        // The heading moves along with the page break; on its new page the
        // break still opens a page of its own.
        {"page break moves the heading kept with it", {{0, 1}, {2, 1}, {0, 1, true}}, 4, {0, 1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TPrintOwnerViewer owner(&Sheet);
        // Counts lines over all the paragraphs, so the number in the text is also the index of the
        // draw item.
        int line = 0;
        for (const TParaShape& p : c.Paras) {
            owner.Para(QStringLiteral("Line %1").arg(line++), p.ParaNo);
            // The break is set on the last item, which is the first line of the paragraph just
            // added, before its further lines follow.
            if (p.PageBreakBefore)
                owner.Source().ItemAt(owner.Source().ItemCount() - 1)->SetBreaksPageBefore(true);
            for (int l = 1; l < p.Lines; ++l)
                owner.Line(QStringLiteral("Line %1").arg(line++));
        }
        PaperForLines(owner, c.LinesPerPage);
        owner.Prepare(Canvas);
        // The expected starts are line numbers, so they mean something only while no line wraps
        // into a second draw item.
        ASSERT_EQ(owner.Main->DrawItems.Count(), line);
        owner.Paginate();
        EXPECT_EQ(owner.PageStarts(), c.Starts);
    }
}

TEST_F(PrintPagesTest, LineTallerThanThePageStandsAloneOnItsPage)
{
    TPrintOwnerViewer owner(&Sheet);
    owner.Para(QStringLiteral("Before"));
    // With 0 as its last argument the picture is not cut, though it is far higher than the page.
    // It gets a page to itself, and the text before and after it cannot share that page.
    owner.Picture(Qt::blue, 50, 600, 0);
    owner.Para(QStringLiteral("After"));
    PaperForLines(owner, 4);
    owner.Prepare(Canvas);
    owner.Paginate();
    const std::vector<int> starts{0, 1, 2};
    EXPECT_EQ(owner.PageStarts(), starts);
}

TEST_F(PrintPagesTest, FootnoteNearTheBottomPushesItsLineAndGoesWithIt)
{
    TPrintOwnerViewer owner(&Sheet);
    owner.Separator = 4;
    for (int i = 0; i < 3; ++i)
        owner.Para(QStringLiteral("Line %1").arg(i));
    // Gives draw items 0 to 2 for the plain lines, 3 for this text, 4 for the footnote mark and 5
    // for the last line.
    owner.Para(QStringLiteral("Marked"));
    owner.Footnote("The note");
    owner.Para(QStringLiteral("Last"));
    PaperForLines(owner, 4);
    owner.Prepare(Canvas);
    ASSERT_EQ(owner.Notes.size(), 1u);
    owner.Paginate();
    // Line 3 and its mark (draw item 4) would fit without the footnote.
    const std::vector<int> starts{0, 3};
    ASSERT_EQ(owner.PageStarts(), starts);
    // A page without footnotes has no list at all, so readers of Footnotes must expect null.
    EXPECT_EQ(owner.Main->Pages->Items(0)->Footnotes, nullptr);
    const TRDFootnoteRefList* onPage2 = owner.Main->Pages->Items(1)->Footnotes.get();
    ASSERT_NE(onPage2, nullptr);
    ASSERT_EQ(onPage2->Count(), 1);
    EXPECT_EQ(onPage2->GetItem(0), owner.Notes[0].get());
    EXPECT_EQ(onPage2->GetItem(0)->NumberOnPage, 1);
    // The note is placed upwards from the bottom: its lower edge meets the end of the text area.
    EXPECT_EQ(owner.Notes[0]->Top + owner.Notes[0]->FootnoteHeight(), owner.TextAreaBottom());

    // Without footnotes taking height the line stays on page 1.
    owner.Prepare(Canvas);
    // With false the notes take no room from the page. Four lines fit, the mark shares the fourth,
    // and only the last line, draw item 5, moves to page 2.
    owner.Paginate(false);
    const std::vector<int> unpushed{0, 5};
    EXPECT_EQ(owner.PageStarts(), unpushed);
}

TEST_F(PrintPagesTest, FootnoteNumbersRestartOnEveryPageWhenTheSheetAsks)
{
    Sheet.FootnotePageReset = true;
    TPrintOwnerViewer owner(&Sheet);
    for (int page = 0; page < 2; ++page) {
        owner.Para(QStringLiteral("First %1").arg(page));
        owner.Footnote("a");
        owner.Para(QStringLiteral("Second %1").arg(page));
        owner.Footnote("b");
        // Each round adds four items, so the fourth from the end is the first text of the second
        // round. The break there, with room for eight lines on a page, is what makes exactly two
        // pages.
        if (page == 1)
            owner.Source().ItemAt(owner.Source().ItemCount() - 4)->SetBreaksPageBefore(true);
    }
    PaperForLines(owner, 8);
    owner.Prepare(Canvas);
    owner.Paginate();
    Sheet.FootnotePageReset = false;
    ASSERT_EQ(owner.Main->PageCount(), 2);
    std::vector<QString> shown;
    for (int d = 0; d < owner.Main->DrawItems.Count(); ++d)
        if (auto* mark = dynamic_cast<TRDFootnoteDrawItem*>(owner.Main->DrawItems[d])) {
            EXPECT_NE(mark->FootnoteDocument, nullptr);
            // The draw item knows only the number of its source item. The text comes from that
            // item, while the number shown depends on the draw item passed along.
            auto* note = static_cast<TRDFootnoteItemInfo*>(owner.Source().ItemAt(mark->ItemNo));
            shown.push_back(note->GetDisplayText(owner.Main.get(), mark));
        }
    const std::vector<QString> expected{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("1"),
                                        QStringLiteral("2")};
    EXPECT_EQ(shown, expected);
}

TEST_F(PrintPagesTest, SplitPictureContinuesOnTheNextPage)
{
    TPrintOwnerViewer owner(&Sheet);
    // Without margins the whole paper height of 200 is text area, so the picture of 300 is cut
    // into 200 and 100.
    owner.MarginTop = owner.MarginBottom = 0;
    owner.PaperHeight = 200;
    owner.Picture(Qt::red, 100, 300, 50);
    owner.Para(QStringLiteral("After"));
    owner.Prepare(Canvas);
    owner.Paginate();
    ASSERT_EQ(owner.Main->PageCount(), 2);
    const TRDPageInfo* second = owner.Main->Pages->Items(1);
    // Page 2 starts with the same draw item as page 1; only the part tells them apart. FirstPart
    // counts from 1, so 2 means the second slice.
    EXPECT_EQ(second->FirstDrawItem, 0);
    EXPECT_EQ(second->FirstPart, 2);
    // The text after the picture follows the last slice.
    EXPECT_EQ(second->ContinuationY, 200);
    EXPECT_EQ(owner.Main->Pages->Items(0)->FirstPart, 1);
    int first = 0, part = 0, last = 0;
    // GetPageRange counts parts from 0 where FirstPart counts from 1: the second slice is part 1
    // here. The last item of page 2 is the text line, draw item 1.
    owner.Main->GetPageRange(1, first, part, last);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(part, 0);
    EXPECT_EQ(last, 0);
    owner.Main->GetPageRange(2, first, part, last);
    EXPECT_EQ(part, 1);
    EXPECT_EQ(last, 1);
}

TEST_F(PrintPagesTest, PaginationMovesOnForPagesOfNoHeight)
{
    for (int height : {0, -5}) {
        SCOPED_TRACE(height);
        TPrintOwnerViewer owner(&Sheet);
        for (int i = 0; i < 5; ++i)
            owner.Para(QStringLiteral("Line %1").arg(i));
        owner.Prepare(Canvas);
        // A text area of no or negative height can hold nothing, yet a page must still take one
        // line, or the filling would never get past the first item.
        owner.Paginate(true, height);
        // One line per page at most, never an endless run of pages.
        const std::vector<int> starts{0, 1, 2, 3, 4};
        EXPECT_EQ(owner.PageStarts(), starts);
    }
}

// A split item that claims to cut itself but never makes a part.
class TNeverEndingSplit : public TRDMultiDrawItemInfo {
public:
    // Each step reports success and no part is ever recorded. A loop that trusted these answers
    // alone would go on asking for the next part without end.
    bool InitSplit(const TRDResolutionInfo&) override { return true; }
    bool CanSplitFirst(int, const TRDResolutionInfo&, bool, bool, bool) override { return true; }
    bool SplitAt(int, const TRDResolutionInfo&, bool, int&, std::unique_ptr<TRDFootnoteRefList>&, bool) override
    {
        return true;
    }
};
class TNeverEndingPicture : public TRDGraphicItemInfo {
public:
    using TRDGraphicItemInfo::TRDGraphicItemInfo;
    // Puts the broken split item into the printed layout only. It is small, 20 by 20, so the
    // failure comes from the splitting and not from a lack of room.
    std::unique_ptr<TRDDrawLineInfo> CreatePrintDrawItem(TCustomRDData*, const TRDResolutionInfo*) override
    {
        auto d = std::make_unique<TNeverEndingSplit>();
        d->Width = d->Height = 20;
        return d;
    }
};

TEST_F(PrintPagesTest, SplitItemThatNeverEndsIsAnInternalErrorNotAnEndlessLoop)
{
    TPrintOwnerViewer owner(&Sheet);
    owner.Para(QStringLiteral("Before"));
    owner.Source().AddItem(QByteArray(),
                           new TNeverEndingPicture(&owner.Source(), SolidPicture(Qt::red, 20, 20),
                                                   TRDItemVAlign::ivaBaseline));
    owner.Prepare(Canvas);
    // Caught by hand and not with EXPECT_THROW, because the message is checked as well.
    try {
        owner.Paginate();
        FAIL() << "no error";
    } catch (const ERichDocError& e) {
        EXPECT_STREQ(e.what(), "Internal printing error");
    }
    // Two draw items allow at most four pages, which shows that the loop was stopped early.
    EXPECT_LE(owner.Main->PageCount(), owner.Main->DrawItems.Count() + 2);
}

TEST_F(PrintPagesTest, PagesAreCountedFromOne)
{
    TPrintOwnerViewer owner(&Sheet);
    for (int i = 0; i < 6; ++i)
        owner.Para(QStringLiteral("Line %1").arg(i));
    PaperForLines(owner, 4);
    owner.Prepare(Canvas);
    owner.Paginate();
    ASSERT_EQ(owner.Main->PageCount(), 2);
    struct Case {
        int Page;
        bool Exists;
    };
    for (const Case& c : {Case{-1, false}, Case{0, false}, Case{1, true}, Case{2, true}, Case{3, false}}) {
        SCOPED_TRACE(c.Page);
        EXPECT_EQ(owner.Main->PageExists(c.Page), c.Exists);
        // The -7 is a marker: a result left untouched would still be negative and fail the check
        // on first below.
        int first = -7, part = -7, last = -7;
        owner.Main->GetPageRange(c.Page, first, part, last);
        if (!c.Exists) {
            EXPECT_EQ(part, -1);
        }
        // Holds for missing pages as well, so a caller has to look at part, which is -1 then, to
        // learn that the page does not exist.
        EXPECT_GE(first, 0);
        if (c.Exists)
            EXPECT_NO_THROW(owner.Main->CheckPageNumber(c.Page));
        else
            EXPECT_THROW(owner.Main->CheckPageNumber(c.Page), ERichDocError);
    }
    // A page that does not exist draws only its background.
    Image.fill(Qt::black);
    // Nothing is compared here; the test would fail if drawing page 0 or page 3, one past the end,
    // threw an exception.
    owner.Main->DrawPage(0, Canvas, false, false);
    owner.Main->DrawPage(3, Canvas, false, false);
}

TEST_F(PrintPagesTest, PageSavedAsRdfHoldsThatPagesItems)
{
    TPrintOwnerViewer owner(&Sheet);
    for (int i = 0; i < 6; ++i)
        owner.Para(QStringLiteral("Line %1").arg(i));
    PaperForLines(owner, 4);
    owner.Prepare(Canvas);
    owner.Paginate();
    ASSERT_EQ(owner.Main->PageCount(), 2);
    TRDMemoryStream rdf;
    ASSERT_TRUE(owner.Main->SavePageAsRDF(rdf, 2, nullptr, nullptr));
    TTestRichDoc copy;
    copy.SetStyle(&Sheet);
    // Saving leaves the stream at its end, so it is set back to the start before reading.
    rdf.SetPosition(0);
    TColor color = clNone;
    ASSERT_TRUE(copy.DocumentData()->LoadFromRDF(rdf, color, nullptr, nullptr));
    ASSERT_EQ(copy.DocumentData()->ItemCount(), 2);
    EXPECT_EQ(copy.DocumentData()->TextOfItem(0), QByteArray("Line 4"));
    EXPECT_EQ(copy.DocumentData()->TextOfItem(1), QByteArray("Line 5"));
}

TEST_F(PrintPagesTest, FirstBlockFitsChecksTheFirstUnbreakableRun)
{
    struct Case {
        const char* Name;
        std::vector<TParaShape> Paras;
        // With this set the height plays no part in these cases: one line fails even with room for
        // ten, and two lines pass with room for half a line.
        bool OnlySecondLine;
        int HeightInLines10;  // tenths of a line
        bool Expected;
    };
    const Case cases[] = {
        {"one line, only the second-line check", {{0, 1}}, true, 100, false},
        {"two lines, only the second-line check", {{0, 2}}, true, 5, true},
        {"first line fits", {{0, 3}}, false, 15, true},
        {"first line does not fit", {{0, 3}}, false, 5, false},
        {"kept-together paragraph must fit whole", {{1, 3}}, false, 25, false},
        {"kept-together paragraph fits whole", {{1, 3}, {0, 3}}, false, 35, true},
        {"heading kept with next needs the next line", {{2, 1}, {0, 2}}, false, 15, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TPrintOwnerViewer owner(&Sheet);
        int line = 0;
        for (const TParaShape& p : c.Paras) {
            owner.Para(QStringLiteral("Line %1").arg(line++), p.ParaNo);
            for (int l = 1; l < p.Lines; ++l)
                owner.Line(QStringLiteral("Line %1").arg(line++));
        }
        owner.Prepare(Canvas);
        // Multiplies before dividing to keep the fraction in whole numbers: a line of 16 and a
        // value of 25 give 40, two and a half lines, too little for three lines kept together.
        int height = owner.Main->DrawItems[0]->Height * c.HeightInLines10 / 10;
        EXPECT_EQ(FirstBlockFits(*owner.Main, height, c.OnlySecondLine, false, owner.Main->DeviceResolution()),
                  c.Expected);
    }
}

TEST_F(PrintPagesTest, ChangedOrFreedSourceIsAnErrorNotAReadOfFreedItems)
{
    TPrintOwnerViewer owner(&Sheet);
    owner.Para(QStringLiteral("One"));
    owner.Prepare(Canvas);
    // Changes the document after its printable copy was made. The copy no longer matches, and
    // filling, drawing and formatting must all refuse it until Prepare is called again.
    owner.Para(QStringLiteral("Two"));
    TRDPageFillState state;
    state.PageHeight = 100;
    EXPECT_THROW(owner.Main->FillPage(state), ERichDocError);
    EXPECT_THROW(owner.Main->DrawPage(1, Canvas, false, false), ERichDocError);
    EXPECT_THROW(owner.Main->FormatAll(false), ERichDocError);
    // Made again, it prints.
    owner.Prepare(Canvas);
    owner.Paginate();
    EXPECT_EQ(owner.Main->DrawItems.Count(), 2);

    // A source that goes while its printable copy stays.
    auto other = std::make_unique<TTestRichDoc>();
    other->SetStyle(&Sheet);
    other->AddTextInNewParagraph(QStringLiteral("Gone soon"), 0, 0);
    // The copy is made for the first owner but reads the document of the other one, so that
    // document can be destroyed while the copy lives on.
    TCustomMainPtblRDData copy(&owner, owner, other->DocumentData());
    copy.Prepare(Canvas);
    // Formatted while the source still exists, so the later errors come from the lost source and
    // not from a missing layout.
    copy.FormatAll(false);
    ASSERT_EQ(copy.DrawItems.Count(), 1);
    EXPECT_TRUE(copy.SourceValid());
    // Destroys the source document. The copy has to notice this by itself, as nothing here tells
    // it.
    other.reset();
    EXPECT_FALSE(copy.SourceValid());
    TRDPageFillState later;
    later.PageHeight = 100;
    EXPECT_THROW(copy.FillPage(later), ERichDocError);
    EXPECT_THROW(copy.DrawPage(1, Canvas, false, false), ERichDocError);
    EXPECT_THROW(copy.FormatAll(false), ERichDocError);
}

}  // namespace
