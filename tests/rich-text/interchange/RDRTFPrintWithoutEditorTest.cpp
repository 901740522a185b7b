// A program that reads RTF holding tables and prints it: this one links the
// layers up to the RTF reader and nothing above them (no editor, no table
// editing) and installs nothing at start. Its tables are read, laid out,
// paginated, drawn and written as HTML as in the programs.

#include <gtest/gtest.h>

#include <QtCore/QBuffer>
#include <QtCore/QByteArray>
#include <QtCore/QRegularExpression>

#include <vector>

#include "RDPrintTestOwner.h"
#include "core/RDLists.h"
#include "html/RDHTMLWriter.h"
#include "interchange/RDRTFProps.h"
#include "tables/RDTable.h"
#include "tables/RDTableEditing.h"
#include "tables/RDTablePrint.h"

namespace {

// Before the table a paragraph, after it another. The table has four rows
// of two cells, each row 600 twips (40 pixels) high: A reaches down over
// three rows and C over two, so that nothing starts in the third row, which
// the import drops; D and E form the last row.
const char* const WithoutEditorRtf =
    R"({\rtf1\ansi\deff0{\fonttbl{\f0 Arial;}}\pard Before\par)"
    R"(\trowd\trrh600\clvmgf\cellx1000\cellx2000\pard\intbl A\cell B\cell\row)"
    R"(\trowd\trrh600\clvmrg\cellx1000\clvmgf\cellx2000\pard\intbl\cell C\cell\row)"
    R"(\trowd\trrh600\clvmrg\cellx1000\clvmrg\cellx2000\pard\intbl\cell\cell\row)"
    R"(\trowd\trrh600\cellx1000\cellx2000\pard\intbl D\cell E\cell\row)"
    R"(\pard After\par})";

class RDRTFPrintWithoutEditor : public ::testing::Test {
protected:
    RDRTFPrintWithoutEditor() : Image(400, 300, QImage::Format_RGB32), Painter(&Image), Canvas(Painter), Owner(&Sheet)
    {
        Image.fill(Qt::white);
    }

    // The RTF read into the viewer's document, which is then formatted; the
    // table read.
    TRDTableItemInfo& Read()
    {
        QByteArray bytes(WithoutEditorRtf);
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        int index = 0;
        TRDRTFReaderProperties props;
        EXPECT_EQ(props.ReadFromStream(buffer, &Owner.Source(), index), 0);
        Owner.FormatDocument();
        for (int i = 0; i < Owner.Source().ItemCount(); ++i)
            if (auto* table = dynamic_cast<TRDTableItemInfo*>(Owner.Source().ItemAt(i)))
                return *table;
        throw ERichDocError("no table read");
    }

    static QString CellText(TRDTableItemInfo& table, int row, int col)
    {
        TRDTableCellData* cell = table.GetCell(row, col);
        return cell ? QString::fromLatin1(cell->TextOfItem(0)) : QStringLiteral("-");
    }

    TPrintSheet Sheet;
    QImage Image;
    QPainter Painter;
    TCanvas Canvas;
    TPrintOwnerViewer Owner;
};

TEST_F(RDRTFPrintWithoutEditor, TheRowWhereNoCellStartsIsDroppedAndTheMergedCellsShrink)
{
    TRDTableItemInfo& table = Read();
    // Nothing of an editor is in this program.
    EXPECT_EQ(table.TableEditing(), nullptr);
    ASSERT_EQ(table.RowCount(), 3);
    ASSERT_EQ(table.ColCount(), 2);
    const std::vector<std::vector<QString>> texts = {
        {CellText(table, 0, 0), CellText(table, 0, 1)},
        {CellText(table, 1, 0), CellText(table, 1, 1)},
        {CellText(table, 2, 0), CellText(table, 2, 1)},
    };
    const std::vector<std::vector<QString>> expected = {{"A", "B"}, {"-", "C"}, {"D", "E"}};
    EXPECT_EQ(texts, expected);
    EXPECT_EQ(table.GetCell(0, 0)->RowSpan, 2);
    EXPECT_EQ(table.GetCell(1, 1)->RowSpan, 1);
}

TEST_F(RDRTFPrintWithoutEditor, TheTablePrintsOverPagesRowByRow)
{
    Read();
    // Room for the paragraph before and the table's first row only.
    Owner.PaperHeight = 10 + 10 + 60;
    Owner.Prepare(Canvas);
    Owner.Paginate();
    TRDTablePrintInfo& info = FirstTablePrintInfo(Owner);
    // Every row once, in order, on pages of their own parts.
    std::vector<int> rows;
    for (int p = 0; p < info.PartsList.Count(); ++p) {
        const TRDTablePrintPart* part = info.Part(p);
        ASSERT_NE(part, nullptr);
        EXPECT_LE(part->Height, Owner.PageHeight()) << "part " << p;
        for (int i = 0; i + 1 < part->PartRows.Count(); ++i)
            rows.push_back(part->PartRows.GetItem(i));
    }
    EXPECT_EQ(rows, (std::vector<int>{0, 1, 2}));
    EXPECT_GE(Owner.Main->PageCount(), 3);
    for (int page = 1; page <= Owner.Main->PageCount(); ++page)
        EXPECT_NO_THROW(Owner.Main->DrawPage(page, Canvas, false, false)) << "page " << page;
}

TEST_F(RDRTFPrintWithoutEditor, HtmlOfTheDocumentHoldsEveryCellsText)
{
    Read();
    TRDMemoryStream stream;
    TRDHTMLSaveParams params;
    ASSERT_TRUE(SaveHtmlToStream(&Owner.Source(), stream, params));
    const QString html = QString::fromLatin1(stream.ToBytes());
    // The cells in reading order, each with the paragraph of its text, the
    // merged one over two rows.
    const QRegularExpression cells(QStringLiteral("(?s)<td( rowspan=\\d+)?[^>]*>.*?<div>([^<]*)</div>"));
    QStringList found;
    for (auto it = cells.globalMatch(html); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        found << match.captured(1).trimmed() + '|' + match.captured(2).trimmed();
    }
    EXPECT_EQ(found, (QStringList{QStringLiteral("rowspan=2|A"), QStringLiteral("|B"), QStringLiteral("|C"),
                                  QStringLiteral("|D"), QStringLiteral("|E")}))
        << html.toStdString();
}

}  // namespace
