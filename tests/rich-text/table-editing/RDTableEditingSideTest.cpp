// The finished controls give their tables the table-editing layer, each its
// own, and the tables reach it wherever they stand: in the control's
// document, in a cell, in the document of the cell editor open over that
// cell, in a note. A control of the suite that gives none shows, reads and
// writes its tables and refuses to edit them. This program's sources name
// nothing of the table-editing layer: nothing but the controls brings it in.

#include <gtest/gtest.h>

#include <memory>

#include "RichDocControls.h"
#include "RDTableRefusal.h"
#include "core/RDFStream.h"
#include "items/RDNoteItems.h"
#include "styles/RDStyle.h"
#include "tables/RDTable.h"
#include "tables/RDTableEditing.h"
#include "tables/RDTableKinds.h"

namespace {

// An editor of the suite that makes every item kind but gives its tables
// no table editing.
class TNoTableEditingEdit : public TCustomRichDocEdit {
public:
    using TCustomRichDocEdit::TCustomRichDocEdit;
    TRDItemFactory ItemClass(int32_t styleNo) const override { return TablesItemClass(styleNo); }
};

// The tables of a control's document: "a", a 2 x 2 table whose first cell
// holds a 1 x 2 table, a footnote whose document holds a 1 x 1 table, "b".
struct TSideTables {
    TRDTableItemInfo* Table = nullptr;
    TRDTableItemInfo* Inner = nullptr;
    TRDTableItemInfo* InNote = nullptr;

    TSideTables(TCustomRichDoc& control, TRDStyle& sheet)
    {
        control.SetStyle(&sheet);
        control.resize(400, 300);
        TRichDocRDData& data = *control.DocumentData();
        data.AddTextConverted("a", 0, 0, TRDTag());
        auto table = std::make_unique<TRDTableItemInfo>(2, 2, &data);
        Table = table.get();
        TRDTableCellData* cell = Table->GetCell(0, 0);
        auto inner = std::make_unique<TRDTableItemInfo>(1, 2, cell);
        Inner = inner.get();
        cell->AddItem(QByteArray(), std::move(inner));
        data.AddItem(QByteArray(), std::move(table));
        auto note = TRDFootnoteItemInfo::CreateEx(&data, 0, 0, false);
        TCustomRDData* noteDocument = note->NoteDocument.get();
        data.AddItem(QByteArray(), note.release());
        auto inNote = std::make_unique<TRDTableItemInfo>(1, 1, noteDocument);
        InNote = inNote.get();
        noteDocument->AddItem(QByteArray(), std::move(inNote));
        data.AddTextConverted("b", 0, 0, TRDTag());
        control.FormatDocument();
    }
};

TEST(RDTableEditingSide, TheFinishedControlsEditTheTablesWhereverTheyStand)
{
    TRDStyle sheet;
    TRichDocEdit editor;
    TSideTables tables(editor, sheet);
    const TRDTableEditing* editing = editor.TableEditing();
    ASSERT_NE(editing, nullptr);
    EXPECT_EQ(tables.Table->TableEditing(), editing);
    EXPECT_EQ(tables.Inner->TableEditing(), editing) << "a table in a cell";
    EXPECT_EQ(tables.InNote->TableEditing(), editing) << "a table in a note";

    // The nested table edited: the cell editor opens over the cell holding
    // it, and the table, now in that editor's document, still finds the
    // main control's table editing.
    tables.Inner->EditCell(0, 1);
    TRDTableCellData* outerCell = tables.Table->GetCell(0, 0);
    ASSERT_NE(outerCell->GetActiveData(), outerCell) << "the outer cell editor opened";
    EXPECT_EQ(tables.Inner->Rows->OwningData, outerCell->GetActiveData());
    EXPECT_EQ(tables.Inner->TableEditing(), editing);
    TRDTableCellData* innerCell = tables.Inner->GetCell(0, 1);
    EXPECT_NE(innerCell->GetActiveData(), innerCell) << "the inner cell editor opened";

    // The viewer's tables are edited by its own (cells selected with the
    // mouse), another control's not by the editor's.
    TRichDoc viewer;
    ASSERT_NE(viewer.TableEditing(), nullptr);
    EXPECT_NE(viewer.TableEditing(), editing);
}

TEST(RDTableEditingSide, AControlWithoutTableEditingShowsReadsAndWritesItsTablesButRefusesEdits)
{
    TRDStyle sheet;
    TNoTableEditingEdit editor;
    TSideTables tables(editor, sheet);
    TRDTableItemInfo& table = *tables.Table;
    EXPECT_EQ(table.TableEditing(), nullptr);
    EXPECT_EQ(tables.Inner->TableEditing(), nullptr);
    EXPECT_EQ(tables.InNote->TableEditing(), nullptr);
    // Shown: laid out as in any control.
    EXPECT_GT(table.GetWidthEx(), 0);
    EXPECT_GT(table.GetHeightEx(), 0);

    // Every edit says so, and the table stays as it was.
    ExpectTableEditRefused("opening a cell", [&] { table.EditCell(1, 1); });
    ExpectTableEditRefused("inserting a row", [&] { table.InsertRows(1, 1, false, 0); });
    ExpectTableEditRefused("deleting a column", [&] { table.DeleteCols(0, 1, false); });
    ExpectTableEditRefused("merging cells", [&] { table.MergeCells(0, 0, 2, 1, true); });
    ExpectTableEditRefused("a table property", [&] { table.SetBorderWidth(3); });
    ExpectTableEditRefused("a cell property", [&] { table.SetCellBestWidth(50, 1, 1); });
    ExpectTableEditRefused("a nested table's property", [&] { tables.Inner->SetCellBestWidth(50, 0, 1); });
    ExpectTableEditRefused("clearing the selected cells", [&] { table.DeleteSelectionInside(); });
    ExpectTableEditRefused("a style for the selected cells", [&] { table.ApplyStyleConversion(0, 1, false); });
    EXPECT_EQ(table.RowCount(), 2);
    EXPECT_EQ(table.ColCount(), 2);
    EXPECT_EQ(table.GetBorderWidth(), 0);
    EXPECT_EQ(table.GetCell(1, 1)->BestWidth, 0);
    EXPECT_EQ(table.GetCell(1, 1)->GetActiveData(), table.GetCell(1, 1)) << "no cell editor opened";
    EXPECT_FALSE(table.CanDeleteSelectionInside());
    // The caret passes over it; a style applied to a selection around it
    // leaves its cells as they are.
    EXPECT_FALSE(table.EnterSubDocument(0, 0));
    EXPECT_NO_THROW(table.ApplyStyleConversion(0, 1, true));

    // Written and read back.
    TRDMemoryStream stream;
    ASSERT_TRUE(editor.SaveRDFToStream(stream, false));
    TNoTableEditingEdit copy;
    copy.SetStyle(&sheet);
    stream.SetPosition(0);
    TColor color = clNone;
    ASSERT_TRUE(copy.DocumentData()->LoadFromRDF(stream, color, nullptr, nullptr));
    TRDTableItemInfo* read = nullptr;
    for (int i = 0; i < copy.DocumentData()->ItemCount() && !read; ++i)
        read = dynamic_cast<TRDTableItemInfo*>(copy.DocumentData()->ItemAt(i));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->RowCount(), 2);
    EXPECT_EQ(read->ColCount(), 2);
    EXPECT_NE(dynamic_cast<TRDTableItemInfo*>(read->GetCell(0, 0)->ItemAt(1)), nullptr) << "the nested table";
}

}  // namespace
