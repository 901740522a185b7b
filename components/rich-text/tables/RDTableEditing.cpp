// The item's methods that hand an editor's work to the table editing of the
// control showing the table, and where that table editing is found.

#include "tables/RDTableEditing.h"

#include "layout/CRDFData.h"
#include "tables/RDTable.h"
#include "viewer/RDRichDoc.h"

// ---- where the table editing is found ----

const TRDTableEditing* TableEditingOf(TCustomRDData* data)
{
    // The absolute root looks through cell editors and the documents of
    // cells and notes to the document of the control that shows them all.
    TCustomRDData* root = data ? data->GetAbsoluteRootData() : nullptr;
    auto* controlData = dynamic_cast<TRichDocRDData*>(root);
    return controlData && controlData->Owner ? controlData->Owner->TableEditing() : nullptr;
}

const TRDTableEditing* TRDTableItemInfo::TableEditing() const
{
    return Rows ? TableEditingOf(Rows->OwningData) : nullptr;
}

const TRDTableEditing& TRDTableItemInfo::RequireTableEditing() const
{
    const TRDTableEditing* editing = TableEditing();
    if (!editing)
        throw ERDTableEditingError();
    return *editing;
}

const TRDTableEditing* TRDTableRows::TableEditing() const
{
    return Table ? Table->TableEditing() : nullptr;
}

const TRDTableEditing* TRDTableCellData::TableEditing() const
{
    TRDTableItemInfo* table = GetTable();
    return table ? table->TableEditing() : nullptr;
}

// ---- the cell while it is edited in place ----

TCustomRDData* TRDTableCellData::GetActiveData()
{
    // A table the table editing never edited has no editor open.
    TRDTableItemInfo* table = GetTable();
    TCustomRDData* data = table && table->EditState ? table->EditState->CellEditorData(*this) : nullptr;
    return data ? data : this;
}

QWidget* TRDTableCellData::GetInplaceEditor()
{
    TRDTableItemInfo* table = GetTable();
    return table && table->EditState ? table->EditState->CellEditorWidget(*this) : nullptr;
}

TCustomRDData* TRDTableCellData::GetDataForEditing()
{
    TCustomRDData* active = GetActiveData();
    if (active != this)
        return active;
    TRDTableItemInfo* table = GetTable();
    const TRDTableEditing* editing = TableEditing();
    if (table && editing) {
        int row = -1, col = -1;
        if (table->GetCellPosition(this, row, col))
            editing->EditCell(*table, row, col);
    }
    return GetActiveData();
}

// ---- the table in a document ----

void TRDTableItemInfo::EditCell(int row, int col)
{
    RequireTableEditing().EditCell(*this, row, col);
}

void TRDTableItemInfo::SetPosition(int left, int top, bool updateTop)
{
    TRDFullLineItemInfo::SetPosition(left, top, updateTop);
    if (EditState)
        if (const TRDTableEditing* editing = TableEditing())
            editing->PlaceCellEditor(*this, left, top);
    ClientLeft = left;
    ClientTop = top;
    PaintOriginX = left;
    PaintOriginY = top;
    for (int r = 0; r < RowCount(); ++r)
        for (int c = 0; c < Rows->Row(r)->Count(); ++c)
            if (TRDTableCellData* cell = GetCell(r, c))
                if (auto* active = dynamic_cast<TCustomRDFormattedData*>(cell->GetActiveData()); active == cell)
                    cell->PlaceControls();
}

bool TRDTableItemInfo::EnterSubDocument(int kind, int x)
{
    const TRDTableEditing* editing = TableEditing();
    return editing && editing->EnterSubDocument(*this, kind, x);
}

void TRDTableItemInfo::MergeInnerUndo()
{
    if (EditState)
        if (const TRDTableEditing* editing = TableEditing())
            editing->FlushSubEditorUndo(*this);
}

bool TRDTableItemInfo::MouseMove(int x, int y, int itemNo, TCustomRDData* rdData)
{
    if (const TRDTableEditing* editing = TableEditing())
        return editing->MouseMove(*this, x, y, itemNo, rdData);
    return TRDFullLineItemInfo::MouseMove(x, y, itemNo, rdData);
}

bool TRDTableItemInfo::MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y, int itemNo,
                                 TCustomRDData* rdData)
{
    if (const TRDTableEditing* editing = TableEditing())
        return editing->MouseDown(*this, button, shift, x, y, itemNo, rdData);
    return TRDFullLineItemInfo::MouseDown(button, shift, x, y, itemNo, rdData);
}

bool TRDTableItemInfo::MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y, int itemNo,
                               TCustomRDData* rdData)
{
    if (const TRDTableEditing* editing = TableEditing())
        return editing->MouseUp(*this, button, shift, x, y, itemNo, rdData);
    return TRDFullLineItemInfo::MouseUp(button, shift, x, y, itemNo, rdData);
}

bool TRDTableItemInfo::CanDeleteSelectionInside() const
{
    const TRDTableEditing* editing = TableEditing();
    return editing && editing->CanDeleteSelectionInside(*this);
}

void TRDTableItemInfo::DeleteSelectionInside()
{
    RequireTableEditing().DeleteSelectionInside(*this);
}

void TRDTableItemInfo::ApplyStyleConversion(int userData, int mode, bool recursive)
{
    // Inside a wider selection a table that is not edited keeps its cells as
    // they are, as one that allows no editing does.
    const TRDTableEditing* editing = recursive ? TableEditing() : &RequireTableEditing();
    if (editing)
        editing->ApplyStyleConversion(*this, userData, mode, recursive);
}
