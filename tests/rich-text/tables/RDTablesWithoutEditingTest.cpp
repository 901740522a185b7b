// Tables in a program that links no editor and no table editing (the layers
// up to the RTF reader): a table an office program wrote is read, laid out,
// printed, and written as RDF, RTF and HTML that read back to the same
// cells; an edit of it is refused, saying that the control showing it does
// not edit tables.

#include <gtest/gtest.h>

#include <QtCore/QBuffer>
#include <QtCore/QFile>
#include <QtCore/QStringList>

#include <memory>

#include "RDPrintTestOwner.h"
#include "RDTableRefusal.h"
#include "core/RDFStream.h"
#include "html/RDHTMLWriter.h"
#include "interchange/RDRTFProps.h"
#include "tables/RDTable.h"
#include "tables/RDTableEditing.h"

namespace {

QByteArray FixtureBytes(const char* name)
{
    QFile file(QStringLiteral(PIBO_RTF_FIXTURE_DIR "/") + QLatin1String(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return file.readAll();
}

TRDTableItemInfo* FirstTable(TCustomRDData& data)
{
    for (int i = 0; i < data.ItemCount(); ++i)
        if (auto* table = dynamic_cast<TRDTableItemInfo*>(data.ItemAt(i)))
            return table;
    return nullptr;
}

// The texts of the table's cells in reading order.
QStringList CellTexts(const TRDTableItemInfo& table)
{
    const QByteArray bytes = table.AsText(0, table.Rows->OwningData, true, true, QString(), QByteArray());
    const QString text =
        QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData()), bytes.size() / 2);
    return text.split(QStringLiteral("\r\n"));
}

class RDTablesWithoutEditing : public ::testing::Test {
protected:
    RDTablesWithoutEditing() : Image(400, 300, QImage::Format_RGB32), Painter(&Image), Canvas(Painter), Owner(&Sheet)
    {
    }

    // rtf read into owner's document, which is then formatted; its first table.
    static TRDTableItemInfo& Read(TPrintOwnerViewer& owner, QByteArray rtf)
    {
        QBuffer buffer(&rtf);
        buffer.open(QIODevice::ReadOnly);
        int index = 0;
        TRDRTFReaderProperties props;
        // Chinese arrives as Chinese, as in the program's editors.
        props.UnicodeMode = rdruOnlyUnicode;
        EXPECT_EQ(props.ReadFromStream(buffer, &owner.Source(), index), 0);
        owner.FormatDocument();
        TRDTableItemInfo* table = FirstTable(owner.Source());
        if (!table)
            throw ERichDocError("no table read");
        return *table;
    }

    TPrintSheet Sheet;
    QImage Image;
    QPainter Painter;
    TCanvas Canvas;
    TPrintOwnerViewer Owner;
};

TEST_F(RDTablesWithoutEditing, AnOfficeProgramsTableIsReadLaidOutPrintedAndWrittenBack)
{
    TRDTableItemInfo& table = Read(Owner, FixtureBytes("office-docx-lesson.rtf"));
    EXPECT_EQ(table.TableEditing(), nullptr);
    const QStringList texts = CellTexts(table);
    for (const char* word : {"English", "中文", "spring", "春天", "hot", "热", "adjective"})
        EXPECT_TRUE(texts.contains(QString::fromUtf8(word))) << word << " in " << texts.join('|').toStdString();
    ASSERT_EQ(table.RowCount(), 3);
    ASSERT_EQ(table.ColCount(), 3);

    // Laid out: every cell has its place, the columns in order.
    EXPECT_GT(table.GetWidthEx(), 0);
    EXPECT_GT(table.GetHeightEx(), 0);
    for (int r = 0; r < table.RowCount(); ++r)
        for (int c = 0; c < table.ColCount(); ++c) {
            const TRDTableCellData* cell = table.GetCell(r, c);
            ASSERT_NE(cell, nullptr);
            EXPECT_GT(cell->Width, 0) << r << "," << c;
            EXPECT_GT(cell->Height, 0) << r << "," << c;
            if (c > 0) {
                EXPECT_GT(cell->Left, table.GetCell(r, c - 1)->Left);
            }
        }

    // Printed: every page drawn, ink on the first.
    Owner.Prepare(Canvas);
    Owner.Paginate();
    ASSERT_GE(Owner.Main->PageCount(), 1);
    for (int page = 1; page <= Owner.Main->PageCount(); ++page) {
        Image.fill(Qt::white);
        EXPECT_NO_THROW(Owner.Main->DrawPage(page, Canvas, false, false)) << "page " << page;
    }
    Image.fill(Qt::white);
    Owner.Main->DrawPage(1, Canvas, false, false);
    bool ink = false;
    for (int y = 0; y < Image.height() && !ink; ++y)
        for (int x = 0; x < Image.width() && !ink; ++x)
            ink = Image.pixel(x, y) != qRgb(255, 255, 255);
    EXPECT_TRUE(ink);

    // RDF and RTF read back to the same cells.
    {
        TRDMemoryStream stream;
        ASSERT_TRUE(Owner.SaveRDFToStream(stream, false));
        TPrintOwnerViewer copy(&Sheet);
        stream.SetPosition(0);
        TColor color = clNone;
        ASSERT_TRUE(copy.Source().LoadFromRDF(stream, color, nullptr, nullptr));
        TRDTableItemInfo* read = FirstTable(copy.Source());
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(CellTexts(*read), texts) << "RDF";
    }
    {
        TRDMemoryStream stream;
        ASSERT_TRUE(Owner.SaveRTFToStream(stream, false));
        TPrintOwnerViewer copy(&Sheet);
        EXPECT_EQ(CellTexts(Read(copy, stream.ToBytes())), texts) << "RTF";
    }
    // HTML: one table of three rows.
    TRDMemoryStream stream;
    TRDHTMLSaveParams params;
    ASSERT_TRUE(SaveHtmlToStream(&Owner.Source(), stream, params));
    const QString html = QString::fromUtf8(stream.ToBytes());
    EXPECT_EQ(html.count(QStringLiteral("<table")), 1);
    EXPECT_EQ(html.count(QStringLiteral("<tr")), 3);
    EXPECT_TRUE(html.contains(QStringLiteral("spring")));
}

TEST_F(RDTablesWithoutEditing, AnEditIsRefusedSayingTheControlDoesNotEditTables)
{
    TRDTableItemInfo& table = Read(Owner, FixtureBytes("office-docx-lesson.rtf"));
    const QStringList texts = CellTexts(table);
    ExpectTableEditRefused("opening a cell", [&] { table.EditCell(1, 1); });
    ExpectTableEditRefused("clearing the selected cells", [&] { table.DeleteSelectionInside(); });
    ExpectTableEditRefused("a style for the selected cells", [&] { table.ApplyStyleConversion(0, 1, false); });
    TRDTableCellData* cell = table.GetCell(1, 1);
    EXPECT_EQ(cell->GetActiveData(), cell) << "no cell editor";
    EXPECT_EQ(cell->GetInplaceEditor(), nullptr);
    EXPECT_EQ(CellTexts(table), texts);

    // Where no editor shows it, the table's model changes as a program
    // builds it, as in a viewer that edits tables.
    table.SetCellBestWidth(120, 1, 1);
    EXPECT_EQ(cell->BestWidth, 120);
    table.InsertRows(3, 1, false, 2);
    EXPECT_EQ(table.RowCount(), 4);
}

}  // namespace
