// The document RTF writer: header and tables, the item loop, hyperlinks and
// bookmarks, the table rows, and what outside readers make of the output.

#include <gtest/gtest.h>

#include <array>

#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>

#include "RDLayoutTestSupport.h"
#include "RDTestFormattedDataBase.h"
#include "ToolProcess.h"
#include "core/RDGraphUtils.h"
#include "core/RDLists.h"
#include "document/RDTextItems.h"
#include "core/RDUnicode.h"
#include "document/RDFDocIO.h"
#include "items/RDRTFWriter.h"
#include "items/RDMarkerItems.h"
#include "styles/RDStyle.h"

namespace {

// A formatted document (measuring on an image, as a control's document does)
// whose RTF options, hyperlink targets and selection the test sets.
class TRtfwDoc : public TLayoutData {
public:
    // The client width of 600 pixels is also the bound the table tests check, so changing it means
    // changing their limits of 500 and 600.
    explicit TRtfwDoc(TRDStyle* sheet) : TLayoutData(sheet) { ClientWidth = 600; }
    TRDRTFOptions RTFOptions = 0;
    QString LinkTarget;
    QString LinkExtras;
    // Scope 1 answers Selection only while this is set; otherwise the base class decides, so a
    // case that fills in no range still exports its whole document.
    bool UseSelection = false;
    TRDSaveRange Selection;
    TRDRTFOptions GetRTFOptions() override { return RTFOptions; }
    // Hands out the same target for every link, whatever the item or its number. A test with
    // several links therefore cannot tell them apart by target; the import test uses an editor
    // with its own handler for that.
    void DoWriteHyperlink(int, TCustomRDData*, int, TRDSaveFormat, QString& target, QString& extras) override
    {
        target = LinkTarget;
        extras = LinkExtras;
    }
    void GetSaveRange(int scope, TRDSaveRange& range) override
    {
        if (scope == 1 && UseSelection)
            range = Selection;
        else
            TLayoutData::GetSaveRange(scope, range);
    }
};

// A sheet with a plain, a bold red and a hypertext style, two paragraph styles.
class TRtfwSheet : public TRDStyle {
public:
    // The loops only top the lists up, so styles a new sheet already has keep their places. Tests
    // address styles by number: 0 is left as it comes, 1 is bold red, 2 is the link.
    TRtfwSheet()
    {
        while (TextStyles().Count() < 3)
            TextStyles().Add();
        TextStyles().TextStyleAt(1)->Style = fsBold;
        TextStyles().TextStyleAt(1)->Color = clRed;
        TextStyles().TextStyleAt(2)->Jump = true;
        while (ParaStyles().Count() < 2)
            ParaStyles().Add();
    }
};

// Runs the writer into memory and returns the bytes even when it reports failure, so a test can
// look at what was written up to that point. The result goes to ok when the caller passes one.
QByteArray RtfwExport(TCustomRDData& doc, bool selectionOnly = false, bool* ok = nullptr)
{
    TRDMemoryStream stream;
    const bool result = SaveRtfToStream(doc, stream, QString(), true, 0, nullptr, nullptr, clNone, 0, selectionOnly);
    if (ok)
        *ok = result;
    return stream.ToBytes();
}

TEST(RDRTFWriterTest, EdgeCasesOfTheItemLoop)
{
    // Each case fills a fresh document and lists byte strings that must or must not occur in the
    // RTF. The strings are matched literally, so a doubled backslash in the source is one
    // backslash in the output, and spaces and line ends count.
    struct Case {
        const char* name;
        // Builds the document and the selection; answers whether to save the selection.
        std::function<bool(TRtfwDoc&)> build;
        std::vector<QByteArray> present;
        std::vector<QByteArray> absent;
        // The export must still report success here; an empty selection is not an error. The
        // present and absent lists are then not looked at.
        bool nothingWritten = false;
    };
    const std::vector<Case> cases = {
        {"empty selection writes nothing",
         [](TRtfwDoc& doc) {
             doc.AddTextConverted("abc", 0, 0, TRDTag());
             doc.Selection = TRDSaveRange();
             // A start item of -1 marks a range with nothing in it. The document does hold text,
             // so empty output can come only from the range.
             doc.Selection.StartItemNo = -1;
             return true;
         },
         {},
         {},
         true},
        {"a selection inside one item writes only its part and no closing \\par",
         [](TRtfwDoc& doc) {
             doc.AddTextConverted("abcdef", 0, 0, TRDTag());
             doc.AddTextConverted("next", 0, 0, TRDTag());
             doc.Selection.StartItemNo = 0;
             doc.Selection.EndItemNo = 0;
             // Offsets count from 1 and stand before a character, with the end excluded: in
             // "abcdef" 2 stands before b and 5 before e, which leaves "bcd". Start and end lie in
             // item 0, so "next" must stay out as well.
             doc.Selection.StartOffs = 2;
             doc.Selection.EndOffs = 5;
             return true;
         },
         {" bcd}"},
         {"\\par ", "\\par}", "abc", "next"}},
        {"the first paragraph has no \\par before it, the second one has",
         [](TRtfwDoc& doc) {
             doc.AddTextConverted("one", 0, 0, TRDTag());
             doc.AddTextConverted("two", 1, 1, TRDTag());
             return false;
         },
         {"\\par \\pard", "two\\par}"},
         {"\\uc0\r\n\\par "}},
        {"a style for HTML code only is not written as text",
         [](TRtfwDoc& doc) {
             doc.GetRDStyle()->TextStyles().TextStyleAt(1)->Options = rdteoHTMLCode;
             doc.AddTextConverted("seen", 0, 0, TRDTag());
             // Paragraph number -1 continues the paragraph of the item before, so the skipped item
             // sits in the middle of a written paragraph rather than in one of its own.
             doc.AddTextConverted("<b>hidden</b>", 1, -1, TRDTag());
             return false;
         },
         {"seen"},
         {"hidden"}},
        {"a \"#\" target is a bookmark link with underscores",
         [](TRtfwDoc& doc) {
             // The leading # is dropped and turns into the \l switch of the field; the space and
             // the dot each become an underscore, giving part_2_a. The backslash of \l is itself
             // escaped in RTF and so appears twice in the output.
             doc.LinkTarget = QStringLiteral("#part 2.a");
             doc.AddTextConverted("go", 2, 0, TRDTag());
             return false;
         },
         {"{\\field{\\*\\fldinst{ HYPERLINK \\\\l \"part_2_a\"}}{\\fldrslt{go}}}"},
         {"#part"}},
        {"unnamed checkpoints are RichDocCheckpoint0 and 1",
         [](TRtfwDoc& doc) {
             // A pending checkpoint is attached to the next item added, so it has to be set before
             // each text. Both have an empty name and are told apart by a counter that starts at
             // 0.
             doc.SetPendingCheckpoint(QString(), false, TRDTag());
             doc.AddTextConverted("a", 0, 0, TRDTag());
             doc.SetPendingCheckpoint(QString(), false, TRDTag());
             doc.AddTextConverted("b", 0, 0, TRDTag());
             return false;
         },
         {"{\\*\\bkmkstart RichDocCheckpoint0}{\\*\\bkmkend RichDocCheckpoint0}",
          "{\\*\\bkmkstart RichDocCheckpoint1}{\\*\\bkmkend RichDocCheckpoint1}"},
         {}},
        {"without list styles only a line end stands for the list table",
         [](TRtfwDoc& doc) {
             doc.AddTextConverted("a", 0, 0, TRDTag());
             return false;
         },
         {"}\r\n\r\n\\uc0"},
         {"listtable", "listoverridetable"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Sheet and document are made anew for each case because a build function may change the
        // sheet too, as the HTML code case does. The sheet comes first: the document keeps using
        // it until it is destroyed.
        TRtfwSheet sheet;
        TRtfwDoc doc(&sheet);
        // One answer drives both sides: it makes the document offer its own range and tells the
        // writer to save the selection. Setting one without the other would export something else
        // than the case describes.
        const bool selection = c.build(doc);
        doc.UseSelection = selection;
        bool ok = false;
        const QByteArray rtf = RtfwExport(doc, selection, &ok);
        EXPECT_TRUE(ok);
        if (c.nothingWritten) {
            EXPECT_TRUE(rtf.isEmpty()) << rtf.constData();
            continue;
        }
        for (const QByteArray& p : c.present)
            EXPECT_TRUE(rtf.contains(p)) << p.constData() << "\nin\n" << rtf.constData();
        for (const QByteArray& a : c.absent)
            EXPECT_FALSE(rtf.contains(a)) << a.constData() << "\nin\n" << rtf.constData();
    }
}

}  // namespace

#include "tables/RDTable.h"
#include "tables/RDTableLayout.h"

namespace {

// A document holding one table (rows x cols, one letter per cell) between two paragraphs.
struct TRtfwTableDoc {
    // Fills the cells with letters row by row: in a 2 x 2 table cell (1, 0) gets 'a' + 1 * 2 + 0,
    // which is c. With more than 26 cells the characters would run past z.
    explicit TRtfwTableDoc(int rows, int cols) : Doc(&Sheet)
    {
        Doc.AddTextConverted("before", 0, 0, TRDTag());
        auto table = std::make_unique<TRDTableItemInfo>(rows, cols, &Doc);
        // The plain pointer is taken before the move, since the document owns the table from
        // AddItem on. It stays valid as long as Doc keeps the item.
        Table = table.get();
        Doc.AddItem(QByteArray(), std::move(table));
        Doc.AddTextConverted("after", 0, 0, TRDTag());
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c)
                if (TRDTableCellData* cell = Table->GetCell(r, c)) {
                    // Emptied first so that the letter is the cell's only content; the tests count
                    // keywords and compare texts cell by cell.
                    cell->Clear();
                    cell->AddTextConverted(QByteArray(1, char('a' + r * cols + c)), 0, 0, TRDTag());
                }
    }
    // Declared before Doc on purpose: members are built in this order and destroyed in reverse, so
    // the sheet exists before the document takes its address and outlives it.
    TRtfwSheet Sheet;
    TRtfwDoc Doc;
    TRDTableItemInfo* Table = nullptr;
};

// A keyword also matches inside a longer one that begins with it: "\\trkeep" counts \trkeepfollow
// too. Searches for the end of a cell therefore include the brace, as in "\\cell}", which leaves
// out \cellx; \nestcell is left out by the backslash.
int RtfwCount(const QByteArray& s, const QByteArray& sub) { return static_cast<int>(s.count(sub)); }

TEST(RDRTFWriterTest, TableRowsAsTheyAreWritten)
{
    // The set function changes the table after it is filled and before the export. The counts are
    // exact, and a count of 0 asserts that a keyword is absent.
    struct Case {
        const char* name;
        int rows, cols;
        std::function<void(TRDTableItemInfo&)> set;
        std::vector<std::pair<QByteArray, int>> counted;  // text, times (-1: at least once)
    };
    // The row keywords of an unchanged table. A pixel is 15 twips at 96 pixels per inch (1440 /
    // 96), so padding of 15 is one pixel and \trspdl15 is half of a spacing of two pixels. The 3
    // in keywords such as \trpaddfl3 says that the value is in twips.
    const QByteArray defaultPrefix =
        "{\\trowd\\trgaph30\\trleft0\\itap1\\trpaddl15\\trpaddt15\\trpaddr15\\trpaddb15\\trpaddfl3\\trpaddft3"
        "\\trpaddfr3\\trpaddfb3\\trspdl15\\trspdr15\\trspdfl3\\trspdfr3\\trspdt15\\trspdft3\\trspdb15\\trspdfb3"
        "\\trftsWidth1\\lastrow\\richdoctbw0";
    // Row keywords are repeated per row, hence the counts of 2 in tables of two rows. A negative
    // best width is a percentage, which RTF counts in fiftieths of a percent: -50 gives 50 * 50 =
    // 2500. MergeCells takes row, column, column span, row span: a span over rows leaves an empty
    // {\cell} in the lower row, while a span over columns leaves a single cell.
    const std::vector<Case> cases = {
        {"a new 1 x 1 table", 1, 1, [](TRDTableItemInfo&) {},
         {{defaultPrefix + "\\clftsWidth1\\richdoccbw0\\richdoccbh0\\clcbpat17\\cellx", 1},
          {"brdr", 0},
          {"\\pard\\intbl\\itap1{{", 1},
          {"\\cell}}\\pard\\intbl\\itap1\\row}", 1}}},
        {"a percent width", 2, 1, [](TRDTableItemInfo& t) { t.SetBestWidth(-50); },
         {{"\\trwWidth2500\\trftsWidth2", 2}, {"\\richdoctbw-50", 2}}},
        {"a cell over two rows", 2, 2, [](TRDTableItemInfo& t) { t.MergeCells(0, 0, 1, 2, true); },
         {{"\\clvmgf", 1}, {"\\clvmrg", 1}, {"{\\cell}", 1}}},
        {"a cell over two columns", 1, 2, [](TRDTableItemInfo& t) { t.MergeCells(0, 0, 2, 1, true); },
         {{"\\cellx", 1}, {"\\cell}", 1}}},
        {"heading rows and the last row", 3, 1, [](TRDTableItemInfo& t) { t.SetHeadingRowCount(2); },
         {{"\\trhdr", 2}, {"\\lastrow", 1}, {"\\lastrow\\richdoctbw0\\clftsWidth1", 1}}},
        {"rows kept whole without splitting", 2, 1,
         [](TRDTableItemInfo& t) { t.PrintOptions &= static_cast<TRDTablePrintOptions>(~rdtoRowsSplit); },
         {{"\\trkeep\\trkeepfollow", 2}}},
        {"rows that may split", 2, 1, [](TRDTableItemInfo&) {}, {{"\\trkeep", 0}}},
        {"a pixel cell width is left to the reader", 1, 1,
         [](TRDTableItemInfo& t) { t.GetCell(0, 0)->BestWidth = 80; },
         {{"\\clwWidth0\\richdoccbw80", 1}, {"\\clftsWidth3", 0}}},
        {"a pixel cell width written when asked", 1, 1,
         [](TRDTableItemInfo& t) {
             t.GetCell(0, 0)->BestWidth = 80;
             // With this option the 80 pixels are written as 80 * 15 = 1200 twips with unit 3.
             // Without it, as in the case before, \clwWidth is 0 and only \richdoccbw keeps the
             // pixel value.
             t.Options |= rdtoRTFSaveCellPixelBestWidth;
         },
         {{"\\clwWidth1200\\clftsWidth3\\richdoccbw80", 1}}},
        {"no shading without colours", 2, 2,
         [](TRDTableItemInfo& t) {
             // A new table does write a shading, the \clcbpat17 of the first case, so the table's
             // colour and that of each cell are all taken away here.
             t.SetColor(static_cast<int>(clNone));
             for (int r = 0; r < 2; ++r)
                 for (int c = 0; c < 2; ++c)
                     t.GetCell(r, c)->Color = clNone;
         },
         {{"\\clcbpat", 0}}},
        {"sides switched off write nothing", 1, 1,
         [](TRDTableItemInfo& t) {
             t.SetBorderWidth(1);
             t.SetBorderStyleValue(static_cast<int>(TRDTableBorderStyle::rdtbColor));
             t.SetBorderColor(static_cast<int>(clRed));
             // Left and bottom must leave no keyword at all, not a border of width 0. Top and
             // right follow each other directly in the expected text, which also shows that
             // nothing was written between them. The width of 1 pixel is 15 twips.
             t.VisibleBorders.Left = false;
             t.VisibleBorders.Bottom = false;
         },
         {{"\\trbrdrl", 0}, {"\\trbrdrb", 0}, {"\\trbrdrt\\brdrs\\brdrw15\\brdrcf6\\trbrdrr\\brdrs\\brdrw15\\brdrcf6", 1}}},
        {"light and dark sides of a raised colour border", 1, 1,
         [](TRDTableItemInfo& t) {
             // Two pixels make \brdrw30. A raised border is lit from the top left: left and top
             // take the light colour (white, entry 8), right and bottom the border colour (red,
             // entry 6). A sunken look would come from swapping the two indexes.
             t.SetCellBorderWidth(2);
             t.SetCellBorderStyleValue(static_cast<int>(TRDTableBorderStyle::rdtbRaisedColor));
             t.SetCellBorderColor(static_cast<int>(clRed));
             t.SetCellBorderLightColor(static_cast<int>(clWhite));
         },
         {{"\\clbrdrl\\brdrs\\brdrw30\\brdrcf8\\clbrdrt\\brdrs\\brdrw30\\brdrcf8"
           "\\clbrdrr\\brdrs\\brdrw30\\brdrcf6\\clbrdrb\\brdrs\\brdrw30\\brdrcf6",
           1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TRtfwTableDoc d(c.rows, c.cols);
        c.set(*d.Table);
        bool ok = false;
        const QByteArray rtf = RtfwExport(d.Doc, false, &ok);
        // Ends the test at the first failed export, since counting keywords in partial output
        // would only add misleading failures.
        ASSERT_TRUE(ok);
        for (const auto& [text, times] : c.counted) {
            if (times < 0)
                EXPECT_GT(RtfwCount(rtf, text), 0) << text.constData() << "\n" << rtf.constData();
            else
                EXPECT_EQ(RtfwCount(rtf, text), times) << text.constData() << "\n" << rtf.constData();
        }
        // The paragraph after the table follows its last row without a paragraph mark.
        EXPECT_TRUE(rtf.contains("\\row}\r\n")) << rtf.constData();
        EXPECT_FALSE(rtf.contains("\\row}\r\n\\par ")) << rtf.constData();
    }
}

TEST(RDRTFWriterTest, TableNeverLaidOutIsLaidOutFor600Pixels)
{
    TRtfwTableDoc d(1, 2);
    // A negative width is a percentage, so the table is asked to fill the whole width. Otherwise
    // two columns of one letter each could be narrow and the check on the right edge below would
    // prove nothing.
    d.Table->SetBestWidth(-100);
    // A width of 0 shows that no layout has run yet. Format is not called on purpose: the export
    // itself has to do the layout, which the check after it confirms.
    ASSERT_EQ(d.Table->Layout.Width, 0);
    const QByteArray rtf = RtfwExport(d.Doc);
    ASSERT_GT(d.Table->Layout.Width, 0);
    EXPECT_LE(d.Table->Layout.Width, 600);
    const TRDTableItemFormattingInfo& layout = d.Table->Layout;
    for (int k = 0; k < 2; ++k) {
        // \cellx is the right edge of a cell in twips: left plus width in pixels times 15, plus
        // half of the spacing of 2 pixels. A column at 300 that is 290 wide would give 590 * 15 +
        // 15 = 8865.
        const int cellx = RoundHalfEven((layout.ColumnLefts[k] + layout.ColumnWidths[k]) * 15.0 + 15.0 * 2 / 2);
        EXPECT_TRUE(rtf.contains("\\cellx" + QByteArray::number(cellx))) << cellx << "\n" << rtf.constData();
    }
    EXPECT_GT(layout.ColumnLefts[1] + layout.ColumnWidths[1], 500);
}

// A document no control shows: it has no canvas to measure on.
class TRtfwUnshownDoc : public TTestFormattedDataBase {
public:
    using TTestFormattedDataBase::TTestFormattedDataBase;
    // Empties the document while this class is still whole. Once this body ends, virtual calls
    // reach the base class only, so items must not be left for its destructor.
    ~TRtfwUnshownDoc() override { Clear(); }
};

// Its table, never laid out, is laid out for 600 pixels all the same (a
// cell of 100 pixels and one taking the rest), not cut into equal parts.
TEST(RDRTFWriterTest, TableNoControlShowsIsLaidOutFor600Pixels)
{
    TRtfwSheet sheet;
    TRtfwUnshownDoc doc(&sheet);
    // The premise of the test: with a canvas this would be the same situation as in the test
    // before, and the path without one would go unchecked.
    ASSERT_EQ(doc.GetCanvas(), nullptr);
    doc.AddTextConverted("before", 0, 0, TRDTag());
    auto owned = std::make_unique<TRDTableItemInfo>(1, 2, &doc);
    // The reference survives the move below, because moving the unique_ptr hands over ownership
    // and leaves the table at its address.
    TRDTableItemInfo& table = *owned;
    doc.AddItem(QByteArray(), std::move(owned));
    table.GetCell(0, 0)->BestWidth = 100;
    for (int c = 0; c < 2; ++c) {
        table.GetCell(0, c)->Clear();
        table.GetCell(0, c)->AddTextConverted(QByteArray(1, char('a' + c)), 0, 0, TRDTag());
    }
    ASSERT_EQ(table.Layout.Width, 0);
    bool ok = false;
    const QByteArray rtf = RtfwExport(doc, false, &ok);
    ASSERT_TRUE(ok);
    const TRDTableItemFormattingInfo& layout = table.Layout;
    // The width is exactly 600 although only the first cell asks for one. Without a stated width
    // the second column has to take what is left.
    EXPECT_EQ(layout.Width, 600);
    ASSERT_EQ(layout.ColumnWidths.size(), 2u);
    // Tells a real layout from equal parts: halves of 600 would put the first right edge near 300,
    // while a cell of 100 pixels stays well below 200.
    EXPECT_LT(layout.ColumnLefts[0] + layout.ColumnWidths[0], 200);
    EXPECT_GT(layout.ColumnLefts[1] + layout.ColumnWidths[1], 500);
    for (int k = 0; k < 2; ++k) {
        // Half of the table's own cell spacing in twips, asked from the table instead of assuming
        // its default of 2 pixels.
        const double spacing = 15.0 * table.GetCellHSpacing() / 2;
        const int cellx = RoundHalfEven((layout.ColumnLefts[k] + layout.ColumnWidths[k]) * 15.0 + spacing);
        EXPECT_TRUE(rtf.contains("\\cellx" + QByteArray::number(cellx))) << cellx << "\n" << rtf.constData();
    }
    // The cells' text is measured: the first cell's document is laid out.
    EXPECT_GT(table.GetCell(0, 0)->DocumentHeight, 0);
}

TEST(RDRTFWriterTest, NestedTableRowsInsideACell)
{
    // The outer cell keeps its letter a and gets the inner table after it, so the nested row is
    // preceded by ordinary cell text.
    TRtfwTableDoc d(1, 1);
    TRDTableCellData* cell = d.Table->GetCell(0, 0);
    auto inner = std::make_unique<TRDTableItemInfo>(1, 2, cell);
    // Kept for filling the cells once the outer cell owns the inner table.
    TRDTableItemInfo* innerTable = inner.get();
    cell->AddItem(QByteArray(), std::move(inner));
    innerTable->GetCell(0, 0)->AddTextConverted("x", 0, 0, TRDTag());
    const QByteArray rtf = RtfwExport(d.Doc);
    EXPECT_EQ(RtfwCount(rtf, "{\\*\\nesttableprops\\trowd"), 1) << rtf.constData();
    // The row keywords, the cell start, the row end and the paragraphs of its two cells.
    EXPECT_EQ(RtfwCount(rtf, "\\itap2"), 5) << rtf.constData();
    EXPECT_EQ(RtfwCount(rtf, "\\nestcell}"), 2);
    EXPECT_EQ(RtfwCount(rtf, "\\nestrow}"), 1);
    // Both tables have a single row that is also their last, yet the keyword occurs once: the
    // outer row carries it, as in the 1 x 1 case of the table above.
    EXPECT_EQ(RtfwCount(rtf, "\\lastrow"), 1);
    // The nested row stands inside the outer cell, before its \cell.
    EXPECT_LT(rtf.indexOf("\\nestrow}"), rtf.indexOf("\\cell}"));
    EXPECT_GT(rtf.indexOf("\\nestrow}"), rtf.indexOf("\\pard\\intbl\\itap1{"));
    // Its cells come first; the group a reader may skip holds only the row's
    // keywords and its end.
    const qsizetype props = rtf.indexOf("{\\*\\nesttableprops");
    EXPECT_LT(rtf.lastIndexOf("\\nestcell}"), props);
    EXPECT_LT(rtf.indexOf(" x"), props);
    // Cuts out the skippable group from its opening brace up to the nested row's end, so the
    // checks below see nothing of the cells around it.
    const QByteArray group = rtf.mid(props, rtf.indexOf("\\nestrow}", props) - props);
    EXPECT_TRUE(group.contains("\\cellx")) << group.constData();
    // The search for a brace starts at 1 to pass the group's own opening one; another brace would
    // mean that cell content had slipped into a group a reader may skip, and the text would be
    // lost there.
    EXPECT_FALSE(group.contains("\\nestcell") || group.contains("\\pard") || group.indexOf('{', 1) >= 0)
        << group.constData();
}

}  // namespace

namespace {

// The eight styles of a check result: plain, bold blue, struck-out red,
// green, on yellow, on aqua, a Chinese font, a link; two paragraph styles.
// unicodeChinese: the Chinese style holds UTF-16 text.
class TRtfwCheckSheet : public TRDStyle {
public:
    // Sets the eight styles to known plain values first, so the defaults of a new sheet cannot
    // leak into the colours and marks that the tests compare with the readers' output.
    explicit TRtfwCheckSheet(bool unicodeChinese = false)
    {
        while (TextStyles().Count() < 8)
            TextStyles().Add();
        for (int i = 0; i < 8; ++i) {
            TFontInfo* f = TextStyles().TextStyleAt(i);
            f->Style = 0;
            f->Color = clWindowText;
            f->BackColor = clNone;
            f->Jump = false;
            f->Options = 0;
        }
        TextStyles().TextStyleAt(1)->Style = fsBold;
        // Colours are held as blue, green, red from the high byte down, so 0xFF0000 is blue, which
        // unrtf shows as #0000ff. The green 0x008000 reads the same in either order.
        TextStyles().TextStyleAt(1)->Color = 0xFF0000;
        TextStyles().TextStyleAt(2)->Style = fsStrikeOut;
        TextStyles().TextStyleAt(2)->Color = clRed;
        TextStyles().TextStyleAt(3)->Color = 0x008000;
        TextStyles().TextStyleAt(4)->BackColor = clYellow;
        TextStyles().TextStyleAt(5)->BackColor = clAqua;
        TextStyles().TextStyleAt(6)->FontName = QStringLiteral("宋体");
        // Charset 134 is the Windows number for simplified Chinese, which goes with code page 936.
        // Text bytes in this style have to be in that encoding unless the style is marked Unicode
        // on the next line.
        TextStyles().TextStyleAt(6)->Charset = 134;
        TextStyles().TextStyleAt(6)->Unicode = unicodeChinese;
        TextStyles().TextStyleAt(7)->Jump = true;
        TextStyles().TextStyleAt(7)->Color = clNavy;
        while (ParaStyles().Count() < 2)
            ParaStyles().Add();
        ParaStyles().ParaStyleAt(0)->Alignment = TRDAlignment::rdaLeft;
        ParaStyles().ParaStyleAt(1)->Alignment = TRDAlignment::rdaCenter;
    }
};

// Converts by way of CP_ACP, so it yields GBK bytes when the ANSI code page is 936, the one the
// viewer test expects in the header. AddTextConverted is given these bytes, not UTF-16.
QByteArray RtfwGbk(const QString& s) { return QStringToAnsi(CP_ACP, s); }

// A check result: a heading, the typed sentence with its marks, the totals,
// a link, and a table with a shaded cell; the text of each paragraph and
// cell in reading order.
QStringList RtfwBuildCheckDocument(TRtfwDoc& doc)
{
    // The style numbers are those of TRtfwCheckSheet. The list returned at the end has to follow
    // the order of the additions, as the tests compare it with what a reader prints from top to
    // bottom.
    doc.AddTextConverted(RtfwGbk(QStringLiteral("单句听写校对结果")), 6, 1, TRDTag());
    // The runs from here to "<school>" form one paragraph: the first names paragraph style 0, the
    // others pass -1 to continue it. Their spaces lead the next run, so a writer that swallowed
    // the space after a keyword would join words.
    doc.AddTextConverted("I ", 0, 0, TRDTag());
    doc.AddTextConverted("goed", 2, -1, TRDTag());
    doc.AddTextConverted(" went", 1, -1, TRDTag());
    doc.AddTextConverted(" to the", 0, -1, TRDTag());
    doc.AddTextConverted(" big", 4, -1, TRDTag());
    doc.AddTextConverted(" park", 5, -1, TRDTag());
    doc.AddTextConverted(" & <school>", 3, -1, TRDTag());
    // Braces and the backslash are RTF's own syntax; in the middle of Chinese text they show
    // whether escaping works next to multibyte characters.
    doc.AddTextConverted(RtfwGbk(QStringLiteral("正确率 {75%} \\ 多拼")), 6, 0, TRDTag());
    doc.AddTextConverted("see the answer", 7, 0, TRDTag());
    auto table = std::make_unique<TRDTableItemInfo>(2, 2, &doc);
    TRDTableItemInfo* t = table.get();
    doc.AddItem(QByteArray(), std::move(table));
    const char* texts[2][2] = {{"word", "mark"}, {"went", "right"}};
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 2; ++c) {
            t->GetCell(r, c)->Clear();
            // The first row is bold (style 1). In the second, 2 * c gives the plain style for
            // "went" and the struck-out style 2 for "right".
            t->GetCell(r, c)->AddTextConverted(texts[r][c], r == 0 ? 1 : 2 * c, 0, TRDTag());
        }
    // The last cell of the last row; the test of the readers finds its shading by searching the
    // RTF from the end.
    t->GetCell(1, 1)->Color = clYellow;
    doc.AddTextConverted(RtfwGbk(QStringLiteral("完")), 6, 0, TRDTag());
    return {QStringLiteral("单句听写校对结果"), QStringLiteral("I goed went to the big park & <school>"),
            QStringLiteral("正确率 {75%} \\ 多拼"), QStringLiteral("see the answer"), QStringLiteral("word"),
            QStringLiteral("mark"), QStringLiteral("went"), QStringLiteral("right"), QStringLiteral("完")};
}

// Runs an outside reader on the RTF (written to a file of its own) and
// answers what it printed.
QByteArray RtfwRead(const QString& program, QStringList args, const QByteArray& rtf)
{
    // The directory and the RTF in it go away when the function returns, so the output has to be
    // read completely before that. A directory per call also keeps tests that run side by side
    // apart.
    QTemporaryDir dir;
    EXPECT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("in.rtf"));
    QFile out(file);
    EXPECT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(rtf);
    // Closing writes out what is still buffered; without it the reader could open a file that is
    // cut short.
    out.close();
    // The file name goes last, after the options. The list was passed by value, so the caller's
    // copy is unchanged.
    args << file;
    TToolProcess process;
    process.start(program, args);
    // -1 means no time limit, here and for the end of the process. A reader that hangs therefore
    // holds up the test run instead of failing it.
    EXPECT_TRUE(process.waitForStarted(-1)) << program.toStdString() << " is not installed (setup.sh installs it)";
    process.waitForFinished(-1);
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    return process.readAllStandardOutput();
}

QString RtfwDecodeEntities(QString s)
{
    static const QRegularExpression numeric(QStringLiteral("&#(\\d+);"));
    QRegularExpressionMatch m;
    // Replaces one numeric entity per round and searches again from the start, until none is left:
    // "&#27491;" becomes 正. The code goes through UCS-4 because it may lie above 0xFFFF. The
    // one-element array is a temporary that lives until the end of the statement, long enough for
    // fromUcs4 to copy it.
    while ((m = numeric.match(s)).hasMatch())
        s.replace(m.capturedStart(), m.capturedLength(), QString::fromUcs4(reinterpret_cast<const char32_t*>(
                                                             std::array<char32_t, 1>{char32_t(m.captured(1).toUInt())}.data()), 1));
    s.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
    s.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
    s.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
    s.replace(QStringLiteral("&nbsp;"), QStringLiteral(" "));
    // The ampersand has to come last: done earlier, "&amp;lt;" would turn into "&lt;" and then
    // into "<", although the text says "&lt;".
    s.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    return s;
}

// The text of each paragraph and cell of unrtf's HTML, in reading order.
QStringList RtfwUnrtfTexts(const QByteArray& html)
{
    QString body = QString::fromUtf8(html);
    // Skips the head, whose title would otherwise count as text. When there is no body tag indexOf
    // gives -1 and mid returns everything.
    body = body.mid(body.indexOf(QStringLiteral("<body>")));
    static const QRegularExpression breaks(QStringLiteral("<br>|</td>|</tr>|<table[^>]*>|</table>|</p>|</center>"));
    static const QRegularExpression tags(QStringLiteral("<[^>]*>"));
    // Ends of lines, cells and paragraphs become line feeds before the other tags go. In the
    // reverse order the second replacement would remove them too and run all texts together.
    body.replace(breaks, QStringLiteral("\n"));
    body.replace(tags, QString());
    QStringList texts;
    for (const QString& line : body.split(QLatin1Char('\n'))) {
        // Entities are decoded only after the tags are gone; otherwise "&lt;school&gt;" would
        // become <school> and be removed as a tag. Empty lines are dropped, so this list does not
        // show empty paragraphs or cells.
        const QString text = RtfwDecodeEntities(line).trimmed();
        if (!text.isEmpty())
            texts << text;
    }
    return texts;
}

// pandoc's plain text without table rules and strike marks, one space between words.
QString RtfwPandocWords(const QByteArray& plain)
{
    QStringList lines;
    // Matches lines made up of nothing but table rules, and empty lines as well because of the
    // star. A line with a word in it is kept with its bars, which the merged cells test removes
    // itself.
    static const QRegularExpression rule(QStringLiteral("^[-+=| ]*$"));
    for (const QString& line : QString::fromUtf8(plain).split(QLatin1Char('\n')))
        if (!rule.match(line).hasMatch())
            lines << line;
    QString text = lines.join(QLatin1Char(' '));
    text.remove(QStringLiteral("~~"));
    return text.simplified();
}

// The RGB of colour table entry n of our RTF.
QByteArray RtfwColorEntry(const QByteArray& rtf, int n)
{
    // The 11 is the length of "{\colortbl;". Its semicolon closes the empty entry 0, the automatic
    // colour, so entry 1 is the first element of the split list, which is why n - 1 is used below.
    // An index out of range gives an empty array, which equals no colour.
    const qsizetype start = rtf.indexOf("{\\colortbl;") + 11;
    const QList<QByteArray> entries = rtf.mid(start, rtf.indexOf('}', start) - start).split(';');
    return n >= 1 && n - 1 < entries.size() ? entries.at(n - 1) : QByteArray();
}

TEST(RDRTFWriterTest, CheckResultReadBackByOutsideReaders)
{
    TRtfwCheckSheet sheet;
    TRtfwDoc doc(&sheet);
    // Quotes, an ampersand and angle brackets in the target must not upset the field or the HTML
    // made of it; the list of texts below would show a damaged link.
    doc.LinkTarget = QStringLiteral("http://127.0.0.1/a?b=\"c\"&d=<e>");
    const QStringList expected = RtfwBuildCheckDocument(doc);
    doc.Format();
    bool ok = false;
    const QByteArray rtf = RtfwExport(doc, false, &ok);
    ASSERT_TRUE(ok);

    // The same text per paragraph and cell, the marks and their colours.
    const QByteArray html = RtfwRead(QStringLiteral("unrtf"), {QStringLiteral("--html")}, rtf);
    // Compares the whole list, so a paragraph that is missing, doubled or split fails the test as
    // surely as a wrong character.
    EXPECT_EQ(RtfwUnrtfTexts(html), expected) << html.constData();
    EXPECT_TRUE(html.contains("<s><font color=\"#ff0000\">goed</font></s>")) << html.constData();
    EXPECT_TRUE(html.contains("<b><font color=\"#0000ff\"> went</font></b>")) << html.constData();
    EXPECT_TRUE(html.contains("<font color=\"#008000\"> &amp; &lt;school&gt;")) << html.constData();
    EXPECT_TRUE(html.contains("<font color=\"#000080\">see the answer")) << html.constData();

    // The backgrounds: the entries their indexes name.
    for (const auto& [text, rgb] : {std::pair<QByteArray, QByteArray>{" big", "\\red255\\green255\\blue0"},
                                    std::pair<QByteArray, QByteArray>{" park", "\\red0\\green255\\blue255"}}) {
        // Takes the shading keyword nearest to the text: after its number there may be further
        // keywords but no space until the one that ends them. The text's own leading space comes
        // after that one and is not part of the searched bytes.
        static const QRegularExpression shade(QStringLiteral("\\\\chcbpat(\\d+)[^ ]* $"));
        const QByteArray before = rtf.left(rtf.indexOf(text));
        // The last 60 bytes hold the keywords of the run itself. The number found is an index into
        // the colour table, so it is resolved there instead of being compared with a fixed value.
        const QRegularExpressionMatch m = shade.match(QString::fromLatin1(before.right(60)));
        ASSERT_TRUE(m.hasMatch()) << before.right(60).constData();
        EXPECT_EQ(RtfwColorEntry(rtf, m.captured(1).toInt()), rgb) << text.constData();
    }
    // The second row's definitions: its second cell is shaded yellow.
    const qsizetype row = rtf.lastIndexOf("\\trowd");
    const QByteArray definitions = rtf.mid(row, rtf.indexOf("\\pard", row) - row);
    const QList<QByteArray> shades = definitions.split('\\');
    // Cells are defined from left to right, so the last shading met is that of the second cell. If
    // none is found -1 stays, which RtfwColorEntry answers with an empty array, and the check
    // fails.
    int lastShade = -1;
    for (const QByteArray& keyword : shades)
        if (keyword.startsWith("clcbpat"))
            lastShade = keyword.mid(7).toInt();
    EXPECT_EQ(RtfwColorEntry(rtf, lastShade), "\\red255\\green255\\blue0") << definitions.constData();
}

TEST(RDRTFWriterTest, PandocReadsTheSameTextAndMarks)
{
    // pandoc reads \'hh as Latin-1 whatever the code page: the Chinese text
    // is held as UTF-16 here, which is written as \u.
    TRtfwCheckSheet sheet(true);
    TRtfwDoc doc(&sheet);
    doc.RTFOptions = rdrtfDuplicateUnicode;
    doc.LinkTarget = QStringLiteral("http://127.0.0.1/a?b=\"c\"&d=<e>");
    const QStringList expected = RtfwBuildCheckDocument(doc);
    doc.Format();
    bool ok = false;
    const QByteArray rtf = RtfwExport(doc, false, &ok);
    ASSERT_TRUE(ok);
    const QByteArray plain = RtfwRead(QStringLiteral("pandoc"), {"-f", "rtf", "-t", "plain"}, rtf);
    // pandoc breaks lines where it likes, so both sides are reduced to words with single spaces.
    // Where a paragraph ends is not compared here; the unrtf test does that.
    EXPECT_EQ(RtfwPandocWords(plain), expected.join(QLatin1Char(' ')).simplified()) << plain.constData();
    const QByteArray html = RtfwRead(QStringLiteral("pandoc"), {"-f", "rtf", "-t", "html"}, rtf);
    EXPECT_TRUE(html.contains("<del>goed</del>")) << html.constData();
    EXPECT_TRUE(html.contains("<strong>word</strong>")) << html.constData();
    // The 2 x 2 table must have four ordinary cells. Had pandoc taken the first row for a heading,
    // its cells would be th and only two would be counted.
    EXPECT_EQ(html.count("<td"), 4) << html.constData();
}

TEST(RDRTFWriterTest, HostileNamesKeepTheOutputReadable)
{
    TRtfwCheckSheet sheet;
    // The brace and the backslash would end or break the font's group, and a semicolon ends its
    // entry. The brace and backslash are escaped and the semicolon is written as \'3b.
    sheet.TextStyles().TextStyleAt(3)->FontName = QStringLiteral("a}b;c\\");
    // In a style name the characters are replaced, not escaped: the three of "};{" become three
    // underscores, giving x___y.
    sheet.TextStyles().TextStyleAt(3)->StyleName = QStringLiteral("x};{y");
    TRtfwDoc doc(&sheet);
    doc.RTFOptions = rdrtfSaveStyleSheet;
    doc.LinkTarget = QStringLiteral("http://127.0.0.1/\"q\"<\\");
    // Bookmark names get underscores as well: the quote and the two brackets before b give three,
    // the bracket after b one more, hence ___b_x.
    doc.SetPendingCheckpoint(QStringLiteral("\"><b>x"), false, TRDTag());
    doc.AddTextConverted("one", 3, 0, TRDTag());
    doc.AddTextConverted("two", 7, 0, TRDTag());
    doc.AddTextConverted(RtfwGbk(QStringLiteral("三")), 6, 0, TRDTag());
    doc.Format();
    bool ok = false;
    const QByteArray rtf = RtfwExport(doc, false, &ok);
    ASSERT_TRUE(ok);
    EXPECT_TRUE(rtf.contains("{\\f1\\fnil a\\}b\\'3bc\\\\;}")) << rtf.constData();
    // The bytes of 宋体 in code page 936 are cb ce and cc e5, each written as \'hh; \fcharset134
    // tells the reader which code page to decode them with.
    EXPECT_TRUE(rtf.contains("{\\f2\\fnil\\fcharset134 \\'cb\\'ce\\'cc\\'e5;}")) << rtf.constData();
    EXPECT_TRUE(rtf.contains(" x___y;}")) << rtf.constData();
    EXPECT_TRUE(rtf.contains("{\\*\\bkmkstart ___b_x}")) << rtf.constData();
    // In the field code a quote is \" and a backslash \\ (each backslash doubled again in RTF).
    EXPECT_TRUE(rtf.contains("HYPERLINK \"http://127.0.0.1/\\\\\"q\\\\\"<\\\\\\\\\"}}")) << rtf.constData();
    const QByteArray html = RtfwRead(QStringLiteral("unrtf"), {QStringLiteral("--html")}, rtf);
    EXPECT_EQ(RtfwUnrtfTexts(html), QStringList({"one", "two", QStringLiteral("三")})) << html.constData();
    const QByteArray plain = RtfwRead(QStringLiteral("pandoc"), {"-f", "rtf", "-t", "plain"}, rtf);
    // Only the first seven characters, "one two", are compared. The Chinese text is held as code
    // page bytes in this sheet, and pandoc does not decode those.
    EXPECT_EQ(RtfwPandocWords(plain).left(7), QStringLiteral("one two")) << plain.constData();
}

}  // namespace

#include "RDMarkerTestSupport.h"
#include "RDSeqTestSupport.h"
#include "RDDocTestSupport.h"
#include "core/RDHookGuard.h"
#include "items/RDNoteItems.h"
#include "paint/RDClipboard.h"
#include "RichDocControls.h"

#include <QtCore/QMimeData>

namespace {

using TRtfwListDoc = TWithSeqList<TWithMarkerList<TRtfwDoc>>;

// The random list ids made equal, so that two exports compare.
QByteArray RtfwNormalizedIds(QByteArray rtf)
{
    // The number may carry a minus sign. The keyword stays in place, so an id that is missing in
    // one export still makes the two differ.
    static const QRegularExpression ids(QStringLiteral("\\\\(listtemplateid|listid)-?\\d+"));
    return QString::fromLatin1(rtf).replace(ids, QStringLiteral("\\\\\\1N")).toLatin1();
}

TEST(RDRTFWriterTest, ListsNotesAndTheScale)
{
    TRtfwSheet sheet;
    TRDListInfo* list = sheet.ListStyles().Add();
    // Two levels make this a multilevel list, for which nine level entries are expected at the end
    // of the test; the seven others are filled in by the writer.
    list->Levels.resize(2);
    list->Levels[0].ListType = TRDListType::rdlstDecimal;
    list->Levels[0].FormatString = "%0:s.";
    // In twips at 15 per pixel the indents become \li360 (24 * 15), a hanging \fi-360 and a tab at
    // (24 + 12) * 15 = 540.
    list->Levels[0].LeftIndent = 24;
    list->Levels[0].FirstIndent = 12;
    TRtfwListDoc doc(&sheet);
    // Adds a marker and then its text with paragraph number -1, so the two share a paragraph. The
    // document takes over the marker that release gives up.
    auto addItem = [&doc](const QByteArray& text, bool reset, int startFrom) {
        doc.AddItem(QByteArray(), TRDMarkerItemInfo::CreateEx(&doc, 0, 0, startFrom, reset).release());
        doc.AddTextRawNoTag(text, 0, -1);
    };
    addItem("one", false, 0);
    addItem("two", false, 0);
    // Restarting at 5 cannot be said with the override the first two items share, so a second one
    // is expected: \ls2 with a start of 5, while "one" and "two" stay on \ls1.
    addItem("five", true, 5);
    auto note = TRDFootnoteItemInfo::CreateEx(&doc, 0, 1, false);
    note->NoteDocument->AddTextRawNoTag("note text", 0, 0);
    TRDFootnoteItemInfo* footnote = note.get();
    doc.AddItem(QByteArray(), note.release());
    // Set once the footnote is in the document: it keeps the note mark in the paragraph of "five"
    // instead of starting one of its own. The pointer was taken before release, and the document
    // owns the item now.
    footnote->ItemOptions |= rdioContinuesPara;

    const QByteArray first = RtfwExport(doc);
    const QByteArray second = RtfwExport(doc);
    // Two exports of the same document are expected to differ in their ids and, once these are
    // made equal, in nothing else. An assertion on whole RTF with a list has to go through
    // RtfwNormalizedIds.
    EXPECT_NE(first, second) << "the list ids are drawn anew";
    EXPECT_EQ(RtfwNormalizedIds(first), RtfwNormalizedIds(second));
    const std::vector<QByteArray> present = {
        "\\fet2{\\*\\ftnsep\\pard\\plain\\chftnsep }",
        "{\\listlevel\\levelnfc0\\leveljc0\\li360\\fi-360\\jclisttab\\tx540\\levelstartat1",
        "{\\leveltext\\'02\\'00.;}{\\levelnumbers\\'01;}",
        "\\listoverridecount0\\ls1}",
        "\\listoverridecount1{\\lfolevel\\listoverridestartat\\levelstartat5}\\ls2}",
        "1.\\tab}\\ls1\\ilvl0 ",
        "2.\\tab}\\ls1\\ilvl0 ",
        "5.\\tab}\\ls2\\ilvl0 ",
        "\\chftn{\\footnote ",
        "note text",
    };
    for (const QByteArray& p : present)
        EXPECT_TRUE(first.contains(p)) << p.constData() << "\n" << first.constData();
    EXPECT_EQ(RtfwCount(first, "{\\listlevel"), 9) << "a list of more levels writes nine";

    // Lengths follow the suite's resolution.
    TRDHookGuard<int> ppi(PixelsPerInchOverride, 144);
    EXPECT_DOUBLE_EQ(TwipsPerScreenPixel(), 10.0);
    EXPECT_TRUE(RtfwExport(doc).contains("\\li240\\fi-240\\jclisttab\\tx360"));
}

TEST(RDRTFWriterTest, NestingBeyondTheLimitEndsTheExportWithFailure)
{
    // Checks both sides of the limit: exactly RDFMaxNestingDepth tables inside each other are
    // written, one more makes the whole export fail.
    for (const auto& [depth, expected] : {std::pair{RDFMaxNestingDepth, true}, std::pair{RDFMaxNestingDepth + 1, false}}) {
        SCOPED_TRACE(depth);
        // No control shows the document: the tables are not laid out.
        TRtfwSheet sheet;
        TTestRDData doc(&sheet);
        doc.AddTextConverted("top", 0, 0, TRDTag());
        // Walks inwards: each round puts a 1 x 1 table into the current holder and makes its cell
        // the next holder, so the last text lies inside depth tables.
        TCustomRDData* holder = &doc;
        for (int level = 0; level < depth; ++level) {
            auto table = std::make_unique<TRDTableItemInfo>(1, 1, holder);
            // Fetched before the table is moved into the holder; the cell belongs to the table and
            // keeps its address.
            TRDTableCellData* cell = table->GetCell(0, 0);
            holder->AddItem(QByteArray(), std::move(table));
            holder = cell;
        }
        holder->AddTextConverted("deepest", 0, 0, TRDTag());
        // Starts as the wrong answer, so the comparison below can succeed only when the export has
        // really set it.
        bool ok = !expected;
        const QByteArray rtf = RtfwExport(doc, false, &ok);
        EXPECT_EQ(ok, expected);
        EXPECT_EQ(rtf.contains("deepest"), expected);
        // The flag marks an export at the start of its range. It must be gone after a failure too,
        // or a later export of the same document would begin in the wrong state.
        EXPECT_EQ(doc.State & rdstRTFRangeStart, 0u);
    }
}

class TRtfwViewer : public TRichDoc {
public:
    explicit TRtfwViewer(TRDStyle* sheet)
    {
        SetStyle(sheet);
        resize(400, 300);
    }
    using TRichDoc::AddTextInNewParagraph;
};

TEST(RDRTFWriterTest, ViewerSavesAndCopiesRTF)
{
    TRtfwCheckSheet sheet;
    TRtfwViewer viewer(&sheet);
    viewer.AddTextInNewParagraph(QStringLiteral("Hello"), 1, 0);
    viewer.AddTextInNewParagraph(QStringLiteral("错拼 world"), 2, 0);
    viewer.FormatDocument();
    TRDMemoryStream whole;
    ASSERT_TRUE(viewer.SaveRTFToStream(whole, false));
    // The code page in the header decides how a reader decodes the \'hh bytes, so the Chinese text
    // read back below depends on it.
    EXPECT_TRUE(whole.ToBytes().startsWith("{\\rtf1\\ansi\\ansicpg936"));
    EXPECT_TRUE(whole.ToBytes().endsWith(" world\\par}"));
    EXPECT_EQ(RtfwUnrtfTexts(RtfwRead(QStringLiteral("unrtf"), {QStringLiteral("--html")}, whole.ToBytes())),
              QStringList({QStringLiteral("Hello"), QStringLiteral("错拼 world")}));

    std::unique_ptr<QMimeData> copied;
    // Takes the place of the clipboard: the copied data comes to this function, which takes
    // ownership of it, so the test needs no system clipboard and leaves the user's alone.
    TRDHookGuard<std::function<void(QMimeData*)>> sink(RDClipboardSink, [&copied](QMimeData* data) { copied.reset(data); });
    // Offsets count bytes here, since the text is held in code page 936. Offset 3 in "Hello"
    // leaves "llo"; offset 3 in the second item stands after the two bytes of 错, so that one
    // character is selected.
    viewer.SetSelectionBounds(0, 3, 1, 3);
    viewer.CopySelection();
    ASSERT_TRUE(copied);
    const QByteArray rtf = copied->data(QStringLiteral("text/rtf"));
    ASSERT_FALSE(rtf.isEmpty());
    // The selection touches both items, so the bold of the first and the strike of the second must
    // both be written although neither item is complete.
    EXPECT_TRUE(rtf.contains("\\b") && rtf.contains("\\strike"));
    // The selection ends inside the last item: no paragraph mark after it.
    EXPECT_TRUE(rtf.endsWith("\\'b4\\'ed}")) << rtf.constData();
    EXPECT_EQ(RtfwUnrtfTexts(RtfwRead(QStringLiteral("unrtf"), {QStringLiteral("--html")}, rtf)),
              QStringList({QStringLiteral("llo"), QStringLiteral("错")}));
}

}  // namespace

namespace {

TEST(RDRTFWriterTest, MergedCellsReadBackCellByCell)
{
    TRtfwTableDoc d(3, 3);
    d.Table->MergeCells(0, 0, 2, 1, true);  // a, b over two columns
    d.Table->MergeCells(1, 2, 1, 2, true);  // f, i over two rows
    // Laid out after the merges, so the widths the export reads are those of the merged cells.
    d.Doc.Format();
    bool ok = false;
    const QByteArray rtf = RtfwExport(d.Doc, false, &ok);
    ASSERT_TRUE(ok);
    const QByteArray html = RtfwRead(QStringLiteral("unrtf"), {QStringLiteral("--html")}, rtf);
    // Merging keeps the texts of the cells merged, one paragraph each.
    EXPECT_EQ(RtfwUnrtfTexts(html), QStringList({"before", "a", "b", "c", "d", "e", "f", "i", "g", "h", "after"}))
        << html.constData();
    const QByteArray plain = RtfwRead(QStringLiteral("pandoc"), {"-f", "rtf", "-t", "plain"}, rtf);
    // pandoc draws the merged cells as a grid, line by line: the same words.
    QStringList words = RtfwPandocWords(plain).remove(QLatin1Char('|')).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // In a grid the lines of neighbouring cells alternate, so the order of the words says nothing.
    // Sorted, they still show a lost or repeated one.
    words.sort();
    EXPECT_EQ(words, QStringList({"a", "after", "b", "before", "c", "d", "e", "f", "g", "h", "i"})) << plain.constData();
}

}  // namespace

#include "RDEditTestSupport.h"
#include "interchange/RDRTF.h"
#include "interchange/RDRTFProps.h"

#include <QtCore/QBuffer>

namespace {

// One document as text for comparing two: a line per paragraph with its
// alignment and its runs ("[font size bold strike colour background link]text",
// equal neighbours joined), list markers by level, checkpoints by name;
// tables by size with each cell's place, span and content indented.
void RtfwDescribe(TCustomRDData& data, const QString& indent, QStringList& out)
{
    const TRDStyle& sheet = *data.GetRDStyle();
    QString line;
    QString lastKey;
    // Puts out the line collected so far and forgets the last run's key, so each new line names
    // its format again even if it equals the one before.
    auto flush = [&] {
        if (!line.isEmpty())
            out << line;
        line.clear();
        lastKey.clear();
    };
    for (int i = 0; i < data.ItemCount(); ++i) {
        TCustomRDItemInfo* item = data.ItemAt(i);
        if (item->StartsParagraph() || item->HasLineBreakBefore()) {
            flush();
            const TParaInfo& para = *sheet.ParaStyles().Items(item->ParaNo);
            // A slash marks a line break within a paragraph. Any alignment but centred is written
            // as "left:", so this description does not tell right from left.
            line = indent + (item->HasLineBreakBefore() && !item->StartsParagraph() ? QStringLiteral("/")
                             : para.Alignment == TRDAlignment::rdaCenter  ? QStringLiteral("center:")
                                                                          : QStringLiteral("left:"));
        }
        if (item->Checkpoint)
            line += QStringLiteral("#") + item->Checkpoint->Name + QStringLiteral("#");
        if (auto* table = dynamic_cast<TRDTableItemInfo*>(item)) {
            // Puts out the pending paragraph line before the table's own lines. The table then
            // writes straight to out, so the lines of its cells follow in order.
            flush();
            out << indent + QStringLiteral("table %1x%2").arg(table->RowCount()).arg(table->ColCount());
            for (int r = 0; r < table->RowCount(); ++r)
                for (int c = 0; c < table->ColCount(); ++c)
                    if (TRDTableCellData* cell = table->GetCell(r, c)) {
                        out << indent + QStringLiteral(" cell %1,%2 span %3x%4").arg(r).arg(c).arg(cell->ColSpan).arg(cell->RowSpan);
                        RtfwDescribe(*cell, indent + QStringLiteral("  "), out);
                    }
            continue;
        }
        if (item->StyleNo == MarkerStyleNo) {
            line += QStringLiteral("<list level %1>").arg(static_cast<TRDMarkerItemInfo*>(item)->Level);
            // Clearing the key makes the text after a marker name its format, so the marker cannot
            // hide a change of style.
            lastKey.clear();
            continue;
        }
        if (item->StyleNo < 0) {
            line += QStringLiteral("<%1>").arg(item->StyleNo);
            lastKey.clear();
            continue;
        }
        const TFontInfo& f = *sheet.TextStyles().Items(item->StyleNo);
        // The style decides how the bytes are to be read: as UTF-16, or in the code page of its
        // charset. This makes texts comparable even if the import stores them in another form than
        // the source.
        const QString text = f.Unicode ? RawToWideString(data.TextOfItem(i))
                                       : AnsiToQString(CodePageOfCharset(f.Charset), data.TextOfItem(i));
        const QString key = QStringLiteral("[%1 %2%3%4 %5 %6%7]")
                                .arg(f.FontName)
                                .arg(f.Size)
                                .arg((f.Style & fsBold) ? QStringLiteral(" bold") : QString())
                                .arg((f.Style & fsStrikeOut) ? QStringLiteral(" strike") : QString())
                                .arg(ColorToRGB(f.Color), 6, 16, QLatin1Char('0'))
                                .arg(f.BackColor == clNone ? QStringLiteral("none")
                                                           : QStringLiteral("%1").arg(ColorToRGB(f.BackColor), 6, 16, QLatin1Char('0')))
                                .arg(f.Jump ? QStringLiteral(" link") : QString());
        // Neighbouring runs that look alike are written as one, so it does not matter if the
        // import splits a text into more items than the source had.
        if (key != lastKey)
            line += key;
        line += text;
        lastKey = key;
    }
    flush();
}

// An editor over the check sheet with a numbered list style, for the
// document that is exported; the targets of its links by jump number.
class TRtfwSourceSheet : public TRtfwCheckSheet {
public:
    TRtfwSourceSheet()
    {
        TRDListInfo* list = ListStyles().Add();
        TRDListLevel level;
        level.ListType = TRDListType::rdlstDecimal;
        level.FormatString = "%0:s.";
        level.LeftIndent = 24;
        list->Levels = {level};
        // Sizes are part of each run's description, so they are set here and do not depend on the
        // sheet's default. Only the title style differs, with 16.
        for (int i = 0; i < TextStyles().Count(); ++i)
            TextStyles().TextStyleAt(i)->Size = 12;
        TextStyles().TextStyleAt(1)->Size = 16;
    }
};

// The document: a centred bold title with a checkpoint, a paragraph in every
// mark style with Chinese text in the GBK font, a two-item list, a link, a
// 3 x 3 table with cells merged over two columns and over two rows, one of
// them holding a nested table with a link, and a closing link.
void RtfwFillRoundTripDocument(TTestEditor& editor)
{
    editor.ClearDocument();
    TRDEditRDData& d = editor.Data();
    // Waits for the next item, so the checkpoint named top ends up on the title.
    d.SetPendingCheckpoint(QStringLiteral("top"), false, TRDTag());
    d.AddTextConverted("Check result", 1, 1, TRDTag());
    d.AddTextConverted("I ", 0, 0, TRDTag());
    d.AddTextConverted("goed", 2, -1, TRDTag());
    d.AddTextConverted(" went", 1, -1, TRDTag());
    d.AddTextConverted(" green", 3, -1, TRDTag());
    d.AddTextConverted(" yellow", 4, -1, TRDTag());
    d.AddTextConverted(" aqua ", 5, -1, TRDTag());
    d.AddTextConverted(RtfwGbk(QStringLiteral("正确率 {75%} \\ 多拼")), 6, -1, TRDTag());
    for (const char* text : {"first item", "second item"}) {
        auto* marker = new TRDMarkerItemInfo(&d, 0, 0, 1, false);
        marker->ParaNo = 0;
        // The marker is a plain pointer that the document takes over. Its text follows with -1 to
        // stay in the marker's paragraph, whose number was set on the marker itself.
        d.AddItem(QByteArray(), marker);
        d.AddTextConverted(text, 0, -1, TRDTag());
    }
    d.AddTextConverted("see the answer", 7, 0, TRDTag());
    auto owned = std::make_unique<TRDTableItemInfo>(3, 3, &d);
    TRDTableItemInfo* table = owned.get();
    d.AddItem(QByteArray(), std::move(owned));
    const char* texts[3][3] = {{"a", "b", "c"}, {"d", "e", "f"}, {"g", "h", "i"}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            table->GetCell(r, c)->Clear();
            table->GetCell(r, c)->AddTextConverted(texts[r][c], r == 0 ? 1 : 0, 0, TRDTag());
        }
    table->GetCell(2, 2)->Clear();
    table->GetCell(2, 2)->AddTextConverted(RtfwGbk(QStringLiteral("中文")), 6, 0, TRDTag());
    // Merged after the cells are filled, so the texts join: a with b, and f with the Chinese text
    // that took the place of i. Cell (2, 2) has no data of its own afterwards.
    table->MergeCells(0, 0, 2, 1, true);
    table->MergeCells(1, 2, 1, 2, true);
    // Cell (1, 0) is outside both merges and already holds d, so the nested table follows text
    // within the cell.
    TRDTableCellData* holder = table->GetCell(1, 0);
    auto nested = std::make_unique<TRDTableItemInfo>(1, 2, holder);
    TRDTableItemInfo* inner = nested.get();
    holder->AddItem(QByteArray(), std::move(nested));
    inner->GetCell(0, 0)->Clear();
    inner->GetCell(0, 0)->AddTextConverted("x", 2, 0, TRDTag());
    inner->GetCell(0, 1)->Clear();
    inner->GetCell(0, 1)->AddTextConverted("cell link", 7, 0, TRDTag());
    d.AddTextConverted("last link", 7, 0, TRDTag());
    d.AddTextConverted("end", 0, 0, TRDTag());
    // Everything above went straight into the document behind the editor, so it is laid out once
    // here at the end.
    editor.FormatDocument();
}

TEST(RDRTFWriterTest, OurExportImportedAgainKeepsTextsStylesAndTables)
{
    // The application's targets by link text; the numbers the export hands
    // over are those the editor's read-only form reports to OnJump.
    const QStringList linkTexts = {QStringLiteral("see the answer"), QStringLiteral("cell link"),
                                   QStringLiteral("last link")};
    const QStringList targets = {QStringLiteral("http://127.0.0.1/answer"), QStringLiteral("http://127.0.0.1/cell"),
                                 QStringLiteral("http://127.0.0.1/last")};
    TRtfwSourceSheet sourceSheet;
    TTestEditor source(&sourceSheet, 600, 400);
    // Starting at 10 makes the numbers differ from plain indexes, so an export that forgot to add
    // the first number would be noticed.
    source.SetFirstJumpNo(10);
    std::vector<std::pair<QString, int>> written;
    source.OnWriteHyperlink = [&](TCustomRichDoc*, int id, TCustomRDData* rdData, int itemNo, TRDSaveFormat,
                                  QString& target, QString&) {
        const QString text = AnsiToQString(CP_ACP, rdData->TextOfItem(itemNo));
        // Recorded in the order in which the writer asks, including links with other texts, which
        // get an empty target. The order matters for the comparison with numbered.
        written.emplace_back(text, id);
        target = linkTexts.contains(text) ? targets.at(linkTexts.indexOf(text)) : QString();
    };
    RtfwFillRoundTripDocument(source);
    std::vector<std::pair<QString, int>> numbered;
    // Walks the document as the export does, cell by cell and into nested tables, and notes for
    // each link its text and first number plus jump index.
    std::function<void(TCustomRDData&)> collect = [&](TCustomRDData& data) {
        for (int i = 0; i < data.ItemCount(); ++i) {
            if (auto* table = dynamic_cast<TRDTableItemInfo*>(data.ItemAt(i))) {
                for (int r = 0; r < table->RowCount(); ++r)
                    for (int c = 0; c < table->ColCount(); ++c)
                        if (TRDTableCellData* cell = table->GetCell(r, c))
                            collect(*cell);
            } else if (data.ItemAt(i)->StyleNo >= 0 && data.GetRDStyle()->TextStyles().Items(data.ItemAt(i)->StyleNo)->Jump) {
                numbered.emplace_back(AnsiToQString(CP_ACP, data.TextOfItem(i)), 10 + data.ItemAt(i)->JumpIndex);
            }
        }
    };
    source.SetReadOnly(true);
    collect(source.Data());
    source.SetReadOnly(false);
    // Typed since: a word before the first link shifts nothing the export reads.
    PutCaret(source, 0, 1);
    // Typed before the text that carries the checkpoint, so the title becomes two items and the
    // description reads "New #top#Check result". The expected description is taken after this
    // step.
    source.Data().InsertText("New ", true, false);
    QStringList expected;
    RtfwDescribe(source.Data(), QString(), expected);
    ASSERT_TRUE(expected.first().startsWith(QStringLiteral("center:[Arial 16 bold ff0000 none]New #top#Check result")))
        << expected.first().toStdString();

    TRDMemoryStream stream;
    ASSERT_TRUE(source.SaveRTFToStream(stream, false));
    const QByteArray rtf = stream.ToBytes();
    // Texts, numbers and order must all agree, so a link in a nested table counts at its place and
    // not after those of the outer document.
    EXPECT_EQ(written, numbered);

    TRDStyle sheet;
    TTestEditor target(&sheet, 600, 400);
    std::vector<std::pair<QString, QString>> read;
    target.OnReadHyperlink = [&](TCustomRichDoc*, const QString& link, const QString&, TRDLoadFormat, int&,
                                 TRDTag&, QByteArray& itemName) { read.emplace_back(link, QString::fromLatin1(itemName)); };
    TRDRTFReaderProperties props;
    // The target sheet knows none of the source's styles, so the reader has to add text and
    // paragraph styles. With the other way of mapping them to existing ones the descriptions could
    // not match.
    props.TextStyleMode = rdrsAddIfNeeded;
    props.ParaStyleMode = rdrsAddIfNeeded;
    // A copy of its own, because QBuffer works on the array it is given by address and does not
    // keep another; it has to outlive the buffer.
    QByteArray bytes = rtf;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    int index = 0;
    target.ClearDocument();
    ASSERT_EQ(props.ReadFromStream(buffer, &target.Data(), index), rtf_ec_OK);
    target.FormatDocument();
    QStringList actual;
    RtfwDescribe(target.Data(), QString(), actual);
    // Joined into one string, so that a failure shows the differing lines and not two long lists.
    EXPECT_EQ(actual.join(QLatin1Char('\n')).toStdString(), expected.join(QLatin1Char('\n')).toStdString())
        << rtf.constData();
    // Stops here on a wrong number of links, as the loop below reads three entries without
    // checking.
    ASSERT_EQ(read.size(), 3u);
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(read[k].first, targets.at(k)) << k;
}

}  // namespace

// Names and field codes with characters GBK lacks (a font's name, a style's
// name, a link's target) go as "\uN" with "\'3f" after it, never as
// GB18030's four bytes, and a reader gets the font's name back.
TEST(RDRTFWriterTest, NamesAndFieldCodesBeyondTheCodePage)
{
    TRtfwCheckSheet sheet;
    sheet.TextStyles().TextStyleAt(3)->FontName = QStringLiteral("Ærø Sans");
    sheet.TextStyles().TextStyleAt(3)->StyleName = QStringLiteral("ų 样式");
    // With the link flag on this style, a single run brings the font name, the style name and the
    // field code into the output.
    sheet.TextStyles().TextStyleAt(3)->Jump = true;
    TRtfwDoc doc(&sheet);
    doc.RTFOptions = rdrtfSaveStyleSheet | rdrtfDuplicateUnicode;
    doc.LinkTarget = QStringLiteral("http://127.0.0.1/한국");
    doc.AddTextConverted("link", 3, 0, TRDTag());
    doc.Format();
    bool ok = false;
    const QByteArray rtf = RtfwExport(doc, false, &ok);
    ASSERT_TRUE(ok);
    EXPECT_FALSE(QString::fromLatin1(rtf).contains(QRegularExpression(QStringLiteral("\\\\'8[1-4]\\\\'3[0-9]"))))
        << rtf.constData();
    EXPECT_TRUE(rtf.contains("\\fnil \\u198\\'3fr\\u248\\'3f Sans;}")) << rtf.constData();
    EXPECT_TRUE(rtf.contains(" \\u371\\'3f \\'d1\\'f9\\'ca\\'bd;}")) << rtf.constData();
    EXPECT_TRUE(rtf.contains("HYPERLINK \"http://127.0.0.1/\\u-10916\\'3f\\u-21139\\'3f\"")) << rtf.constData();
    TRDRTFReader reader;
    QBuffer buffer;
    buffer.setData(rtf);
    buffer.open(QIODevice::ReadOnly);
    ASSERT_EQ(reader.Read(buffer), rtf_ec_OK);
    QStringList names;
    // Each name is decoded in the code page the reader finds for that font, as names are kept as
    // bytes and fonts may differ in charset.
    for (int i = 0; i < int(reader.Tables.Fonts.Fonts.size()); ++i)
        names << AnsiToQString(reader.Tables.Fonts.CodePageOf(i, reader.CodePage), reader.Tables.Fonts.NameOf(i));
    EXPECT_TRUE(names.contains(QStringLiteral("Ærø Sans"))) << names.join(u'|').toStdString();
}
