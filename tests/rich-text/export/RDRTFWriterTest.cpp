// The document RTF writer: header and tables, the item loop, hyperlinks and
// bookmarks, the table rows, and what outside readers make of the output.

#include <gtest/gtest.h>

#include <QtCore/QRegularExpression>

#include "RDDocTestSupport.h"
#include "core/RDGraphUtils.h"
#include "core/RDLists.h"
#include "document/RDTextItems.h"
#include "interchange/RDRTFWriter.h"
#include "styles/RDStyle.h"

namespace {

// A document whose RTF options, hyperlink targets and selection the test sets.
class TRtfwDoc : public TTestSelectionData {
public:
    explicit TRtfwDoc(TRDStyle* sheet) : TTestSelectionData(sheet) {}
    TRDRTFOptions RTFOptions = 0;
    QString LinkTarget;
    QString LinkExtras;
    TRDRTFOptions GetRTFOptions() override { return RTFOptions; }
    void DoWriteHyperlink(int, TCustomRDData*, int, TRDSaveFormat, QString& target, QString& extras) override
    {
        target = LinkTarget;
        extras = LinkExtras;
    }
};

// A sheet with a plain, a bold red and a hypertext style, two paragraph styles.
class TRtfwSheet : public TRDStyle {
public:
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
    struct Case {
        const char* name;
        // Builds the document and the selection; answers whether to save the selection.
        std::function<bool(TRtfwDoc&)> build;
        std::vector<QByteArray> present;
        std::vector<QByteArray> absent;
        bool nothingWritten = false;
    };
    const std::vector<Case> cases = {
        {"empty selection writes nothing",
         [](TRtfwDoc& doc) {
             doc.AddTextConverted("abc", 0, 0, TRDTag());
             doc.Selection = TRDSaveRange();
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
             doc.AddTextConverted("<b>hidden</b>", 1, -1, TRDTag());
             return false;
         },
         {"seen"},
         {"hidden"}},
        {"a \"#\" target is a bookmark link with underscores",
         [](TRtfwDoc& doc) {
             doc.LinkTarget = QStringLiteral("#part 2.a");
             doc.AddTextConverted("go", 2, 0, TRDTag());
             return false;
         },
         {"{\\field{\\*\\fldinst HYPERLINK \\\\l \"part_2_a\"}{\\fldrslt \\plain "},
         {"#part"}},
        {"unnamed checkpoints are RichDocCheckpoint0 and 1",
         [](TRtfwDoc& doc) {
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
        TRtfwSheet sheet;
        TRtfwDoc doc(&sheet);
        const bool selection = c.build(doc);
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
