/*
 * Implements a table as a single document item: rows own cells, and each cell is itself a small
 * formatted document. A cell reaches its table through its row, and the table reaches the document
 * holding it through its row list, so sizes, colours, options and notifications are looked up
 * along that chain and must cope with a break in it. Property setters write directly while the
 * table is free and go through a named-property path once it is in a document, with one state bit
 * telling the two apart. Insertion, loading and undo moves keep those links and that bit in step.
 */
#include "tables/RDTable.h"

#include <algorithm>
#include <optional>

#include <QtCore/QMetaProperty>
#include <QtGui/QPainter>

#include "Cursors.h"
#include "core/RDError.h"
#include "document/CRDData.h"
#include "layout/CRDFData.h"
#include "styles/RDStyle.h"
#include "tables/RDTableEditing.h"
#include "viewer/RDRichDoc.h"

namespace {

// Bounds of the stored enumerations: a value outside stays unchanged.
bool TableEnumInRange(int value, int last)
{
    return value >= 0 && value <= last;
}

}  // namespace

// ---- cells ----

TRDTableCellData::TRDTableCellData(TRDTableRow* row) : TRDItemFormattedData(row)
{
    // A fresh cell holds one empty text item in text style 0 and paragraph style 0. HasContent
    // relies on exactly this shape to recognise an untouched cell.
    AddTextConverted(QByteArray(), 0, 0, TRDTag());
}

TRDTableCellData::~TRDTableCellData()
{
    // The items go while the cell still answers for itself (the base would
    // ask a root it can no longer name for an item holding a control),
    // detached first: the table and the document may be going too.
    OwnerList = nullptr;
    // With both links null, the action handlers of the cell find neither an undo record nor a
    // table while Clear destroys the items, so nothing is forwarded.
    UndoOwner = nullptr;
    TCustomRDData::Clear();
    Background.reset();
}

// The cast relies on cells being listed in a TRDTableRow and nowhere else. The result is null
// while the cell belongs to no row.
TRDTableRow* TRDTableCellData::Row() const
{
    return static_cast<TRDTableRow*>(OwnerList);
}

// Null for a cell held by an undo record, for one outside a row, and for one whose row has no row
// list. Callers have to test the result before using it.
TRDTableItemInfo* TRDTableCellData::GetTable() const
{
    if (UndoOwner || !OwnerList)
        return nullptr;
    TRDTableRows* rows = Row()->OwnerRows;
    return rows ? rows->Table : nullptr;
}

void TRDTableCellData::SetColor(int value)
{
    Color = static_cast<TColor>(value);
    BackgroundChanged();
}

// An out-of-range number is dropped without an error, so VAlign holds a declared enumerator
// whatever integer comes in.
void TRDTableCellData::SetVAlignValue(int value)
{
    if (TableEnumInRange(value, static_cast<int>(TRDCellVAlign::rdcVDefault)))
        VAlign = static_cast<TRDCellVAlign>(value);
}

void TRDTableCellData::SetBackgroundStyleValue(int value)
{
    if (TableEnumInRange(value, static_cast<int>(TRDItemBackgroundStyle::rdbsCentered)))
        SetBackgroundStyle(static_cast<TRDItemBackgroundStyle>(value));
}

// Has no effect on a cell outside a table. The editing layer is told about this cell alone, while
// the animations are reset for the whole document around the table.
void TRDTableCellData::BackgroundChanged()
{
    // The animations of the document holding the table redraw what lies
    // behind them.
    if (TRDTableItemInfo* table = GetTable()) {
        if (const TRDTableEditing* editing = TableEditing())
            editing->CellLookChanged(*table, this);
        if (auto* owner = dynamic_cast<TCustomRDFormattedData*>(table->Rows->OwningData))
            owner->ResetAnimations();
    }
}

// A null Background is the stored form of the default look. Dropping an empty one after each
// change lets the getters and painting code test the pointer alone.
void TRDTableCellData::DropEmptyBackground()
{
    if (Background && Background->IsEmpty())
        Background.reset();
}

void TRDTableCellData::SetBackgroundImage(const TGraphic* graphic)
{
    // Compares pointers, not pictures: handing back the image already held changes nothing and
    // keeps AssignImage from being given its own image as the source.
    if (graphic == GetBackgroundImage())
        return;
    // The background object is created only when there is a picture to keep. Null or an empty
    // graphic on a cell without one therefore allocates nothing, and on a cell with one it is
    // passed on to AssignImage.
    if (!Background && graphic && !graphic->Empty())
        Background = std::make_unique<TRDBackground>(false);
    if (Background)
        Background->AssignImage(graphic);
    DropEmptyBackground();
    BackgroundChanged();
}

// Same steps as SetBackgroundImage, but the cell takes ownership of the graphic instead of
// receiving a pointer the caller keeps.
void TRDTableCellData::SetBackgroundImageEx(std::unique_ptr<TGraphic> graphic)
{
    if (graphic && graphic.get() == GetBackgroundImage())
        return;
    if (!Background && graphic && !graphic->Empty())
        Background = std::make_unique<TRDBackground>(false);
    if (Background)
        Background->AssignImage(std::move(graphic));
    DropEmptyBackground();
    BackgroundChanged();
}

TRDItemBackgroundStyle TRDTableCellData::GetBackgroundStyle() const
{
    return Background ? Background->GetItemBackgroundStyle() : TRDItemBackgroundStyle::rdbsColor;
}

void TRDTableCellData::SetBackgroundStyle(TRDItemBackgroundStyle style)
{
    if (style == GetBackgroundStyle())
        return;
    // Without a background object the style already reads as rdbsColor, so an object is needed
    // only for the other styles.
    if (!Background && style != TRDItemBackgroundStyle::rdbsColor)
        Background = std::make_unique<TRDBackground>(false);
    if (Background)
        Background->SetItemBackgroundStyle(style);
    DropEmptyBackground();
    BackgroundChanged();
}

// Reads the active data, so a cell being edited is judged by what its editor holds. With
// compareWithFresh the styles count too: one empty text item in paragraph style 2 is content then,
// but is not content without the flag.
bool TRDTableCellData::HasContent(bool compareWithFresh)
{
    TCustomRDData* data = GetActiveData();
    const int count = data->ItemCount();
    if (count > 1)
        return true;
    if (count == 0)
        return false;
    const TCustomRDItemInfo* item = data->ItemAt(0);
    if (compareWithFresh)
        return !(item->StyleNo == 0 && item->ParaNo == 0 && data->TextOfItem(0).isEmpty());
    // Text items have a StyleNo of 0 or more and count only when their text is not empty. An item
    // with a negative StyleNo is not text and counts by its presence.
    if (item->StyleNo >= 0)
        return !data->TextOfItem(0).isEmpty();
    return true;
}

// Stops at the first item that forbids deletion. It walks the cell's own items rather than the
// active data, and with no style sheet nothing can be looked up, so the answer is yes.
bool TRDTableCellData::CanDeleteContent()
{
    TRDStyle* sheet = GetRDStyle();
    if (!sheet)
        return true;
    for (int i = 0; i < ItemCount(); ++i) {
        const TCustomRDItemInfo* item = ItemAt(i);
        const int styleNo = EffectiveStyleNo(*item);
        if (styleNo >= 0) {
            // The index is checked before the lookup; a style number beyond the sheet is treated
            // as unprotected.
            if (styleNo < sheet->TextStyles().Count() &&
                (sheet->TextStyles().TextStyleAt(styleNo)->Protection & rdprDeleteProtect))
                return false;
        } else if (auto* nonText = dynamic_cast<const TRDNonTextItemInfo*>(item); nonText && nonText->Unremovable) {
            return false;
        }
    }
    return true;
}

// Copies the look and the hint but not the text, and the preferred size only on request. With
// divideBestSize a BestWidth of 100 split over 3 columns gives 33, since integer division drops
// the remainder; without it the target keeps its own preferred size.
void TRDTableCellData::AssignAttributes(const TRDTableCellData& source, bool divideBestSize, int rowDivisor,
                                        int colDivisor)
{
    Color = source.Color;
    BorderColor = source.BorderColor;
    BorderLightColor = source.BorderLightColor;
    VisibleBorders = source.VisibleBorders;
    VAlign = source.VAlign;
    SetBackgroundImage(source.GetBackgroundImage());
    SetBackgroundStyle(source.GetBackgroundStyle());
    BackgroundImageFileName = source.BackgroundImageFileName;
    Hint = source.Hint;
    if (divideBestSize) {
        // A divisor below 1 would be a broken caller: the size stays whole.
        BestWidth = colDivisor > 0 ? source.BestWidth / colDivisor : source.BestWidth;
        BestHeight = rowDivisor > 0 ? source.BestHeight / rowDivisor : source.BestHeight;
    }
}

// Copies the calculated rectangle only, leaving attributes and content alone.
void TRDTableCellData::AssignLayout(const TRDTableCellData& source)
{
    Left = source.Left;
    Top = source.Top;
    Width = source.Width;
    Height = source.Height;
}

// Resolves in the order cell, row, middle, so the result is never rdcVDefault and a switch on it
// need not handle that value.
TRDCellVAlign TRDTableCellData::GetEffectiveVAlign() const
{
    if (VAlign != TRDCellVAlign::rdcVDefault)
        return VAlign;
    const TRDTableRow* row = Row();
    if (!row || row->VAlign == TRDCellVAlign::rdcVDefault)
        return TRDCellVAlign::rdcMiddle;
    return row->VAlign;
}

// Callers add this to the cell's top padding, hence the padding taken off here. With Height 100,
// content 40 and padding 5, middle gives 60 / 2 - 5 = 25 and the text starts at 30; bottom gives
// 100 - 40 - 10 = 50 and the text ends at 95, one padding above the edge. Content taller than the
// cell can give a negative offset.
int TRDTableCellData::GetContentVOffset()
{
    const TRDTableItemInfo* table = GetTable();
    const int padding = table ? table->GetCellVPadding() : 0;
    const auto* active = dynamic_cast<TCustomRDFormattedData*>(GetActiveData());
    const int documentHeight = active ? active->DocumentHeight : DocumentHeight;
    // While the cell is edited the editor's own margins take the place of
    // the padding.
    const bool edited = active != this;
    switch (GetEffectiveVAlign()) {
    case TRDCellVAlign::rdcMiddle:
        return (Height - documentHeight) / 2 - (edited ? 0 : padding);
    case TRDCellVAlign::rdcBottom:
        return Height - documentHeight - (edited ? 0 : 2 * padding);
    default:
        return 0;
    }
}

// The larger of the content height and BestHeight, unless the preferred height is to replace the
// content. A negative BestHeight counts as 0 in that replacing case.
int TRDTableCellData::GetContentHeight(bool ignoreContentWhenBestHeight)
{
    if (BestHeightReplacesContent(ignoreContentWhenBestHeight))
        return std::max(0, BestHeight);
    int content = DocumentHeight;
    if (auto* active = dynamic_cast<TCustomRDFormattedData*>(GetActiveData()); active && active != this) {
        const TRDTableItemInfo* table = GetTable();
        // The editor's document height includes its margins, which stand for the padding. They are
        // taken off so that an edited cell measures like an idle one: 50 with a padding of 5 gives
        // 40.
        content = active->DocumentHeight - 2 * (table ? table->GetCellVPadding() : 0);
    }
    return std::max(content, BestHeight);
}

// The items are told first, while the cell still belongs to its table. Only then do the links
// switch to the record, after which GetTable returns null and actions go to the record's document.
void TRDTableCellData::DetachToUndo(TRDUndoInfo* record)
{
    for (int i = 0; i < ItemCount(); ++i)
        ItemAt(i)->MovingToUndoList(i, this, record);
    UndoOwner = record;
    OwnerList = nullptr;
}

// Clears the undo link before telling the items, so their calls no longer go to the record. The
// row link is not restored here; InsertCellObject and PutCell set it when a row takes the cell.
void TRDTableCellData::ReattachFromUndo()
{
    UndoOwner = nullptr;
    for (int i = 0; i < ItemCount(); ++i)
        ItemAt(i)->MovingFromUndoList(i, this);
}

// Options come from the undo record's document while the cell is held there, otherwise from the
// parent document, and are 0 if neither is found. rdoClientTextWidth is masked off in each case,
// so a cell never inherits it.
TRDOptions TRDTableCellData::GetOptions()
{
    TRDOptions options = 0;
    if (UndoOwner) {
        if (TCustomRDData* data = UndoOwner->GetRDData())
            options = data->GetOptions();
    } else if (TCustomRDData* parent = GetParentData()) {
        options = parent->GetOptions();
    }
    return options & ~rdoClientTextWidth;
}

// clNone on the cell means the table's colour shows, and that may be clNone as well.
TColor TRDTableCellData::GetColor()
{
    if (Color != clNone)
        return Color;
    const TRDTableItemInfo* table = GetTable();
    return table ? table->GetColor() : clNone;
}

// The width left for content: a Width of 120 with a padding of 4 gives 112. Nothing limits it at
// 0, so a cell narrower than its padding yields a negative number.
int TRDTableCellData::GetWidth()
{
    const TRDTableItemInfo* table = GetTable();
    return Width - 2 * (table ? table->GetCellHPadding() : 0);
}

int TRDTableCellData::GetHeight()
{
    const TRDTableItemInfo* table = GetTable();
    return Height - 2 * (table ? table->GetCellVPadding() : 0);
}

// Finds the cell by searching the whole table, because a cell does not store its own row and
// column. A detached cell reports item -1 and a null location.
void TRDTableCellData::GetParentInfo(int& parentItemNo, std::unique_ptr<TRDLocation>& location)
{
    TRDTableItemInfo* table = GetTable();
    parentItemNo = table ? table->GetMyItemNo() : -1;
    location.reset();
    if (!table)
        return;
    for (int r = 0; r < table->RowCount(); ++r)
        for (int c = 0; c < table->Rows->Row(r)->Count(); ++c)
            if (table->GetCell(r, c) == this) {
                location = std::make_unique<TRDTableStoreSubRDData>(r, c);
                return;
            }
}

void TRDTableCellData::DoItemAction(TRDItemAction action, TCustomRDItemInfo* item, QByteArray& text,
                                    TCustomRDData* rdData)
{
    // A cell in an undo record has no table to ask, so its item actions go to the record's
    // document instead.
    if (UndoOwner) {
        if (TCustomRDData* data = UndoOwner->GetRDData())
            data->DoItemAction(action, item, text, rdData);
        return;
    }
    if (TRDTableItemInfo* table = GetTable())
        if (TCustomRDData* owner = table->Rows->OwningData)
            owner->DoItemAction(action, item, text, rdData);
}

void TRDTableCellData::DoControlAction(TRDControlAction action, int itemNo, void*& control)
{
    if (UndoOwner) {
        // Destruction is reported as destruction in the undo list, and the item number as -1,
        // because the item has no place in the document at this point. Other actions pass through
        // unchanged.
        if (TCustomRDData* data = UndoOwner->GetRDData())
            data->DoControlAction(action == TRDControlAction::rdcaDestroy ? TRDControlAction::rdcaDestroyInUndoList
                                                                            : action,
                                  -1, control);
        return;
    }
    if (TRDTableItemInfo* table = GetTable())
        if (TCustomRDData* owner = table->Rows->OwningData)
            owner->DoControlAction(action, itemNo, control);
}

// No list is offered until the table can be found in its document, since entries are placed by the
// table's item number. Inserted and AfterLoading add the cells' entries once the table is in
// place.
TRDSeqList* TRDTableCellData::GetSeqList(bool create)
{
    TRDTableItemInfo* table = GetTable();
    if (!table || table->GetMyItemNo() < 0)
        return nullptr;
    return TRDItemFormattedData::GetSeqList(create);
}

TRDMarkerList* TRDTableCellData::GetMarkerList(bool create)
{
    TRDTableItemInfo* table = GetTable();
    if (!table || table->GetMyItemNo() < 0)
        return nullptr;
    return TRDItemFormattedData::GetMarkerList(create);
}

// ---- rows ----

TRDTableRow::TRDTableRow(int cellCount, TRDTableRows* rows) : OwnerRows(rows)
{
    // OwnerRows is already set by the initialiser, so each new cell can reach the table while it
    // creates its first item.
    for (int i = 0; i < cellCount; ++i)
        AddCell();
}

TCustomRDData* TRDTableRow::GetParentRDData()
{
    return OwnerRows ? OwnerRows->OwningData : nullptr;
}

TRDTableCellData* TRDTableRow::AddCell()
{
    return static_cast<TRDTableCellData*>(Add(std::make_unique<TRDTableCellData>(this)));
}

TRDTableCellData* TRDTableRow::InsertCell(int index)
{
    return static_cast<TRDTableCellData*>(Insert(index, std::make_unique<TRDTableCellData>(this)));
}

// A null entry keeps a column position without a cell. Such entries are normal, which is why loops
// over a row test the cell before using it.
void TRDTableRow::InsertNil(int index)
{
    Insert(index, nullptr);
}

void TRDTableRow::InsertCellObject(int index, std::unique_ptr<TRDTableCellData> cell)
{
    // The owner is set before the cell enters the list, so the cell already answers for its new
    // row when the list takes it.
    if (cell)
        cell->OwnerList = this;
    Insert(index, std::move(cell));
}

TRDTableCellData* TRDTableRow::GetCell(int index) const
{
    return static_cast<TRDTableCellData*>(Items(index));
}

// Takes the old cell out and puts the new one at the same index, so the cells to the right keep
// their columns. The old cell goes to the caller, who now owns it; either cell may be null.
std::unique_ptr<TRDTableCellData> TRDTableRow::PutCell(int index, std::unique_ptr<TRDTableCellData> cell)
{
    if (cell)
        cell->OwnerList = this;
    std::unique_ptr<TRDItemFormattedData> old = DetachAt(index);
    Insert(index, std::move(cell));
    return std::unique_ptr<TRDTableCellData>(static_cast<TRDTableCellData*>(old.release()));
}

// Cells spanning several rows are left out, since their height is shared with the rows below.
// Starting from 0 means negative preferred heights have no effect.
int TRDTableRow::GetBestHeight() const
{
    int best = 0;
    for (int i = 0; i < Count(); ++i)
        if (const TRDTableCellData* cell = GetCell(i); cell && cell->RowSpan <= 1)
            best = std::max(best, cell->BestHeight);
    return best;
}

// Cells of 18 and 30 where the second has a RowSpan of 2 give 18. A row with nothing to measure
// gets 10, so it does not collapse to nothing.
int TRDTableRow::GetHeightNeeded(bool ignoreContentWhenBestHeight) const
{
    int needed = 0;
    for (int i = 0; i < Count(); ++i)
        if (TRDTableCellData* cell = GetCell(i); cell && cell->RowSpan <= 1)
            needed = std::max(needed, cell->GetContentHeight(ignoreContentWhenBestHeight));
    return needed == 0 ? 10 : needed;
}

// A cell in row 2 with a RowSpan of 3 ends in row 4, which lies within firstRow 1 and rowCount 4
// because lastRow is 1 + 4 - 1 = 4. Rows above firstRow are refused at once, even if a cell of
// theirs ends inside the range.
bool TRDTableRow::HasCellEndingWithin(int rowIndex, int firstRow, int rowCount) const
{
    if (rowIndex < firstRow)
        return false;
    // Summed in 64 bits so that a huge row count or span cannot overflow and turn the comparison
    // around.
    const int64_t lastRow = int64_t(firstRow) + rowCount - 1;
    for (int i = 0; i < Count(); ++i)
        if (const TRDTableCellData* cell = GetCell(i); cell && int64_t(rowIndex) + cell->RowSpan - 1 <= lastRow)
            return true;
    return false;
}

TRDTableRows::TRDTableRows(TCustomRDData* rdData, TRDTableItemInfo* table) : OwningData(rdData), Table(table) {}

void TRDTableRows::AddRows(int rowCount, int colCount)
{
    for (int i = 0; i < rowCount; ++i)
        Add(std::make_unique<TRDTableRow>(colCount, this));
}

// ---- the table item ----

TRDTableItemInfo::TRDTableItemInfo(TCustomRDData* rdData) : TRDFullLineItemInfo(rdData)
{
    Construct(1, 1, rdData);
}

TRDTableItemInfo::TRDTableItemInfo(int rowCount, int colCount, TCustomRDData* rdData) : TRDFullLineItemInfo(rdData)
{
    // Zero is accepted and gives a table without rows or without cells; only negative counts are
    // refused.
    if (rowCount < 0 || colCount < 0)
        throw ERichDocError("Invalid row or column count");
    Construct(rowCount, colCount, rdData);
}

void TRDTableItemInfo::Construct(int rowCount, int colCount, TCustomRDData* rdData)
{
    StyleNo = TableStyleNo;
    // The rows are in place before the first cell is made: a new cell's first
    // item already reaches the table through them.
    Rows = std::make_unique<TRDTableRows>(rdData, this);
    Rows->AddRows(rowCount, colCount);
    // The selection cursors, registered again by every table (drawn when first shown).
    RegisterCursor(crRDSelectRow,
                   [] { return CursorFromBitmapResource(QStringLiteral("RD_SELECTROW_CURSOR"), 24, 10); });
    RegisterCursor(crRDSelectCol,
                   [] { return CursorFromBitmapResource(QStringLiteral("RD_SELECTCOL_CURSOR"), 10, 24); });
    // Marks a table built in code. Inserted uses the mark to register the cells' contents once,
    // and BeforeLoading removes it for tables read from a file.
    TableState |= tsNewItem;
}

TRDTableItemInfo::~TRDTableItemInfo()
{
    // An editor still open over a cell gives the content back first.
    if (EditState)
        EditState->CloseForRemoval();
    // Finds the document through Rows, so it has to run before the rows are destroyed.
    ForgetOwnerHolds();
    // The cells go before the rest of the table: their items may still ask it.
    Rows.reset();
    Background.reset();
}

// Gives a default table of one row and one column tied to rdData; no size, content or property of
// this table is carried over.
TCustomRDItemInfo* TRDTableItemInfo::CreateSameClass(TCustomRDData* rdData) const
{
    return new TRDTableItemInfo(rdData);
}

// May return null for a column position without a cell. The indices are not checked here.
TRDTableCellData* TRDTableItemInfo::GetCell(int row, int col) const
{
    return Rows->Row(row)->GetCell(col);
}

// The count is taken from the first row, so it stands for the whole table only while all rows have
// equally many entries, null ones included.
int TRDTableItemInfo::ColCount() const
{
    return Rows->Count() == 0 ? 0 : Rows->Row(0)->Count();
}

int TRDTableItemInfo::GetMyItemNo()
{
    TCustomRDData* owner = Rows->OwningData;
    if (!owner)
        return -1;
    // The cached index is trusted only after checking that this table still stands there. If an
    // item is inserted before a table cached at 5, ItemAt(5) is no longer this table, so the
    // search runs and 6 is cached.
    if (FCachedItemNo >= 0 && FCachedItemNo < owner->ItemCount() && owner->ItemAt(FCachedItemNo) == this)
        return FCachedItemNo;
    FCachedItemNo = owner->IndexOfItem(this);
    return FCachedItemNo;
}

// Decides whether a property change must go through the editing layer. It can throw, so
// SetPropertyByName calls it before touching any state.
bool TRDTableItemInfo::InEditingDocument() const
{
    TCustomRDData* owner = Rows->OwningData;
    if (!owner)
        return false;
    if (const TRDTableEditing* editing = TableEditing())
        return editing->IsEditorDocument(owner);
    // The table stands in an editor whose control edits no tables: what
    // would change it there is refused rather than done unrecorded.
    TCustomRDData* root = owner->GetAbsoluteRootData();
    if (root && (root->GetControlFlags() & cfEditor))
        throw ERDTableEditingError();
    return false;
}

// Recording needs the table in a document and an editing layer that keeps undo for the root
// document. While tsInDocument is cleared during a property write, the answer is no.
bool TRDTableItemInfo::UndoEnabled() const
{
    if (!(TableState & tsInDocument) || !Rows->OwningData)
        return false;
    const TRDTableEditing* editing = TableEditing();
    return editing && editing->KeepsUndo(Rows->OwningData->GetAbsoluteRootData());
}

int TRDTableItemInfo::GetUndoItemNo()
{
    return UndoEnabled() ? GetMyItemNo() : -1;
}

bool TRDTableItemInfo::HasRowPageBreaks(int from, int to) const
{
    // A negative from skips the heading and the row directly beneath it: with 2 heading rows the
    // scan starts at row 3, so a break before row 2 is not counted. A negative to means the last
    // row.
    if (from < 0)
        from = FHeadingRowCount + 1;
    if (to < 0)
        to = RowCount() - 1;
    for (int r = std::max(from, 0); r <= to && r < RowCount(); ++r)
        if (Rows->Row(r)->PageBreakBefore)
            return true;
    return false;
}

// With 2 heading rows, a cell in row 1 with a RowSpan of 2 ends in row 2, past the last heading
// row 1, so the heading cannot stand alone. A heading count above the number of rows is cut down
// to it.
bool TRDTableItemInfo::HeadingRowsRepeatable() const
{
    const int h = std::min(FHeadingRowCount, RowCount());
    if (h <= 0)
        return false;
    // A cell reaching below the heading rows from them makes the heading
    // impossible to repeat alone.
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < Rows->Row(r)->Count(); ++c)
            if (const TRDTableCellData* cell = GetCell(r, c); cell && int64_t(r) + cell->RowSpan - 1 > h - 1)
                return false;
    return true;
}

// ---- properties ----

void TRDTableItemInfo::SetPropertyByName(const QString& name, int value, bool reformat, bool changesWidth)
{
    // Remembers where the table stood, because the bit is cleared during the write. That makes the
    // property's setter store the value in its field instead of coming back here without end.
    const bool wasInDocument = TableState & tsInDocument;
    if (wasInDocument && InEditingDocument()) {
        TableState &= ~tsInDocument;
        try {
            TableEditing()->SetTableIntProperty(*this, Rows->OwningData, name, value, reformat, changesWidth);
        } catch (...) {
            // The bit must return even when the editing layer throws; otherwise a table still in
            // its document would behave like a free one and later changes would bypass this path.
            TableState |= tsInDocument;
            throw;
        }
        TableState |= tsInDocument;
    } else {
        TableState &= ~tsInDocument;
        const QMetaObject* meta = metaObject();
        // The name is resolved among the declared Qt properties, so a misspelt name fails only at
        // run time. An unknown property and a rejected write end in the same exception.
        const int index = meta->indexOfProperty(name.toLatin1().constData());
        const bool written = index >= 0 && meta->property(index).write(this, value);
        // Restored before the failure is reported, so the exception leaves the table in its former
        // state.
        if (wasInDocument)
            TableState |= tsInDocument;
        if (!written)
            throw ERichDocError(QStringLiteral("Cannot set property %1").arg(name));
    }
    MarkChanged();
    if (wasInDocument)
        if (const TRDTableEditing* editing = TableEditing())
            editing->TableCommandChanged(*this);
}

// The field is written only while the table is free. In a document, SetBestWidth(200) passes the
// name "BestWidth" to SetPropertyByName, which clears the bit and writes the property again, and
// that pass reaches the field. The name must therefore match the declared property exactly.
void TRDTableItemInfo::SetIntProperty(int& field, int value, const char* name, bool reformat, bool changesWidth)
{
    if (TableState & tsInDocument)
        SetPropertyByName(QLatin1String(name), value, reformat, changesWidth);
    else
        field = value;
}

// Colour counterpart of SetIntProperty. A colour moves nothing, so neither reformatting nor a
// width change is requested.
void TRDTableItemInfo::SetColorProperty(TColor& field, int value, const char* name)
{
    if (TableState & tsInDocument)
        SetPropertyByName(QLatin1String(name), value, false, false);
    else
        field = static_cast<TColor>(value);
}

void TRDTableItemInfo::SetBestWidth(int value) { SetIntProperty(FBestWidth, value, "BestWidth", true, true); }

void TRDTableItemInfo::SetColor(int value)
{
    SetColorProperty(FColor, value, "Color");
    // The null cell says that the look of the whole table changed rather than that of one cell.
    if (const TRDTableEditing* editing = TableEditing())
        editing->CellLookChanged(*this, nullptr);
    if (auto* owner = dynamic_cast<TCustomRDFormattedData*>(Rows->OwningData))
        owner->ResetAnimations();
}

void TRDTableItemInfo::SetHeadingRowCount(int value)
{
    SetIntProperty(FHeadingRowCount, value, "HeadingRowCount", false, false);
}
void TRDTableItemInfo::SetBorderWidth(int value) { SetIntProperty(FBorderWidth, value, "BorderWidth", true, true); }
void TRDTableItemInfo::SetBorderColor(int value) { SetColorProperty(FBorderColor, value, "BorderColor"); }
void TRDTableItemInfo::SetBorderLightColor(int value)
{
    SetColorProperty(FBorderLightColor, value, "BorderLightColor");
}

void TRDTableItemInfo::SetBorderStyleValue(int value)
{
    // Checked ahead of both routes, so an invalid number neither reaches the field nor starts a
    // recorded property change.
    if (!TableEnumInRange(value, static_cast<int>(TRDTableBorderStyle::rdtbLoweredColor)))
        return;
    if (TableState & tsInDocument)
        SetPropertyByName(QStringLiteral("BorderStyle"), value, false, false);
    else
        FBorderStyle = static_cast<TRDTableBorderStyle>(value);
}

void TRDTableItemInfo::SetBorderVSpacing(int value)
{
    SetIntProperty(FBorderVSpacing, value, "BorderVSpacing", false, true);
}
void TRDTableItemInfo::SetBorderHSpacing(int value)
{
    SetIntProperty(FBorderHSpacing, value, "BorderHSpacing", true, true);
}
void TRDTableItemInfo::SetCellBorderWidth(int value)
{
    SetIntProperty(FCellBorderWidth, value, "CellBorderWidth", true, true);
}
void TRDTableItemInfo::SetCellBorderColor(int value) { SetColorProperty(FCellBorderColor, value, "CellBorderColor"); }
void TRDTableItemInfo::SetCellBorderLightColor(int value)
{
    SetColorProperty(FCellBorderLightColor, value, "CellBorderLightColor");
}

void TRDTableItemInfo::SetCellHPadding(int value)
{
    // The mark is set for any call, even one that repeats the current value, and before the write.
    TableState |= tsPaddingChanged;
    SetIntProperty(FCellHPadding, value, "CellHPadding", true, true);
}

void TRDTableItemInfo::SetCellVPadding(int value)
{
    TableState |= tsPaddingChanged;
    SetIntProperty(FCellVPadding, value, "CellVPadding", true, true);
}

// One number for two paddings: their mean, with halves going to the even neighbour. 2 and 3 sum to
// 5 and give 2; 3 and 4 sum to 7, the floor 3 is odd, and the result is 4.
int TRDTableItemInfo::GetCellPadding() const
{
    const int64_t sum = int64_t(FCellHPadding) + FCellVPadding;
    // Floor of the half; an odd sum lies halfway: the even neighbour wins.
    int64_t half = sum >= 0 ? sum / 2 : -((-sum + 1) / 2);
    if ((sum & 1) && (half & 1))
        ++half;
    return static_cast<int>(half);
}

// Two separate property changes, each taking its own way through SetPropertyByName when the table
// is in a document.
void TRDTableItemInfo::SetCellPadding(int value)
{
    SetCellHPadding(value);
    SetCellVPadding(value);
}

// The three stored tests work as a set: equal paddings are saved once as CellPadding, unequal ones
// separately, and 1 is left out as the default. Paddings 1 and 3 save only the vertical one, 3 and
// 3 only the common one, 1 and 1 nothing.
bool TRDTableItemInfo::IsCellHPaddingStored() const
{
    return FCellHPadding != FCellVPadding && FCellHPadding != 1;
}

bool TRDTableItemInfo::IsCellVPaddingStored() const
{
    return FCellHPadding != FCellVPadding && FCellVPadding != 1;
}

bool TRDTableItemInfo::IsCellPaddingStored() const
{
    return FCellHPadding == FCellVPadding && FCellHPadding != 1;
}

void TRDTableItemInfo::SetCellBorderStyleValue(int value)
{
    if (!TableEnumInRange(value, static_cast<int>(TRDTableBorderStyle::rdtbLoweredColor)))
        return;
    if (TableState & tsInDocument)
        SetPropertyByName(QStringLiteral("CellBorderStyle"), value, false, false);
    else
        FCellBorderStyle = static_cast<TRDTableBorderStyle>(value);
}

void TRDTableItemInfo::SetVRuleWidth(int value) { SetIntProperty(FVRuleWidth, value, "VRuleWidth", false, false); }
void TRDTableItemInfo::SetVRuleColor(int value) { SetColorProperty(FVRuleColor, value, "VRuleColor"); }
void TRDTableItemInfo::SetHRuleWidth(int value) { SetIntProperty(FHRuleWidth, value, "HRuleWidth", false, false); }
void TRDTableItemInfo::SetHRuleColor(int value) { SetColorProperty(FHRuleColor, value, "HRuleColor"); }
void TRDTableItemInfo::SetCellVSpacing(int value)
{
    SetIntProperty(FCellVSpacing, value, "CellVSpacing", false, true);
}
void TRDTableItemInfo::SetCellHSpacing(int value)
{
    SetIntProperty(FCellHSpacing, value, "CellHSpacing", true, true);
}

// Any non-zero value counts as true; the document route receives the reduced 0 or 1 rather than
// the raw number.
void TRDTableItemInfo::SetVOutermostRule(int value)
{
    if (TableState & tsInDocument)
        SetPropertyByName(QStringLiteral("VOutermostRule"), value != 0, false, false);
    else
        FVOutermostRule = value != 0;
}

void TRDTableItemInfo::SetHOutermostRule(int value)
{
    if (TableState & tsInDocument)
        SetPropertyByName(QStringLiteral("HOutermostRule"), value != 0, false, false);
    else
        FHOutermostRule = value != 0;
}

TRDItemBackgroundStyle TRDTableItemInfo::GetBackgroundStyle() const
{
    return Background ? Background->GetItemBackgroundStyle() : TRDItemBackgroundStyle::rdbsColor;
}

void TRDTableItemInfo::DropEmptyBackground()
{
    if (Background && Background->IsEmpty())
        Background.reset();
}

void TRDTableItemInfo::SetBackgroundStyleValue(int value)
{
    if (!TableEnumInRange(value, static_cast<int>(TRDItemBackgroundStyle::rdbsCentered)))
        return;
    const auto style = static_cast<TRDItemBackgroundStyle>(value);
    // Tested before the document route, so setting the current style again does not go through a
    // property change.
    if (style == GetBackgroundStyle())
        return;
    // The property write started here comes back with the bit cleared and then falls through to
    // the lines below, which change the background.
    if (TableState & tsInDocument) {
        SetPropertyByName(QStringLiteral("BackgroundStyle"), value, false, false);
        return;
    }
    if (!Background && style != TRDItemBackgroundStyle::rdbsColor)
        Background = std::make_unique<TRDBackground>(false);
    if (Background)
        Background->SetItemBackgroundStyle(style);
    DropEmptyBackground();
    if (auto* owner = dynamic_cast<TCustomRDFormattedData*>(Rows->OwningData))
        owner->ResetAnimations();
}

// A picture is not an integer property, so it is assigned directly whether or not the table is in
// a document; SetPropertyByName and MarkChanged are not involved.
void TRDTableItemInfo::SetBackgroundImageEx(const TGraphic* graphic)
{
    if (graphic == GetBackgroundImage())
        return;
    if (!Background && graphic && !graphic->Empty())
        Background = std::make_unique<TRDBackground>(false);
    if (Background)
        Background->AssignImage(graphic);
    DropEmptyBackground();
    if (auto* owner = dynamic_cast<TCustomRDFormattedData*>(Rows->OwningData))
        owner->ResetAnimations();
}

// ---- the item's life in a document ----

bool TRDTableItemInfo::GetBoolValue(int id) const
{
    switch (id) {
    case 3: case 4: case 5: case 9: case 11: return true;
    default: return TRDFullLineItemInfo::GetBoolValue(id);
    }
}

bool TRDTableItemInfo::GetBoolValueEx(int id, const TRDStyle* rdStyle) const
{
    return id == 1 ? false : TRDFullLineItemInfo::GetBoolValueEx(id, rdStyle);
}

// Runs as the table enters a document, or with null rdData when it is to belong to none. The owner
// and state bits are set first, because the cells' items may look up the document through them
// when notified below.
void TRDTableItemInfo::Inserting(TCustomRDData* rdData, QByteArray& text, bool detached)
{
    Rows->OwningData = rdData;
    if (rdData)
        TableState |= tsInDocument;
    else
        TableState &= ~tsInDocument;
    const TRDTableEditing* editing = TableEditing();
    if (rdData && editing && editing->IsEditorDocument(rdData->GetAbsoluteRootData()))
        TableState |= tsInEditor;
    else
        TableState &= ~tsInEditor;
    for (int r = 0; r < RowCount(); ++r) {
        TRDTableRow* row = Rows->Row(r);
        for (int c = 0; c < row->Count(); ++c) {
            TRDTableCellData* cell = row->GetCell(c);
            if (!cell)
                continue;
            // A cell whose items were taken away gets its empty text item back, so each cell
            // entering a document has at least one item.
            if (cell->ItemCount() == 0)
                cell->AddTextConverted(QByteArray(), 0, 0, TRDTag());
            // The row link is renewed before the items are notified, since GetTable works only
            // through it.
            cell->OwnerList = row;
            cell->NotifyItemsInserting(cell, detached);
        }
    }
    TRDFullLineItemInfo::Inserting(rdData, text, detached);
}

// Registers the contents of a newly built table once it has its place in the document. A table
// without the new mark skips this; for loaded ones AfterLoading does the same registration.
void TRDTableItemInfo::Inserted(TCustomRDData* rdData, int itemNo)
{
    TRDFullLineItemInfo::Inserted(rdData, itemNo);
    if (!(TableState & tsNewItem))
        return;
    // The guard clears the mark on every way out, early returns included, so the registration is
    // attempted only once per table.
    struct ClearNew {
        uint16_t& state;
        ~ClearNew() { state &= ~tsNewItem; }
    } clearNew{TableState};
    if (!rdData)
        return;
    // Without this flag the document must itself sit in a parent item with a known index. If the
    // index is negative, the cells' items are not registered here.
    if (!(rdData->GetControlFlags() & 0x0100)) {
        int parentItemNo = -1;
        std::unique_ptr<TRDLocation> location;
        rdData->GetParentInfo(parentItemNo, location);
        if (parentItemNo < 0)
            return;
    }
    for (int r = 0; r < RowCount(); ++r)
        for (int c = 0; c < Rows->Row(r)->Count(); ++c)
            if (TRDTableCellData* cell = GetCell(r, c))
                for (int i = 0; i < cell->ItemCount(); ++i) {
                    // An item's own sequence and marker entries are made before it is told of its
                    // insertion, so they come ahead of entries from anything nested in it.
                    cell->AddSeqItemToList(i);
                    cell->AddMarkerToList(i);
                    cell->ItemAt(i)->Inserted(cell, i);
                }
}

void TRDTableItemInfo::ForgetOwnerHolds()
{
    // The document holding the table forgets the mouse capture, the chosen
    // item and the drag line the table may still hold there (told to no one:
    // the document may be going too).
    if (auto* owner = dynamic_cast<TCustomRDFormattedData*>(Rows->OwningData)) {
        owner->ReleaseItemCapture(this);
        // The qualified call runs the base version and bypasses overrides in derived documents,
        // which keeps the change silent.
        if (owner->GetChosenItem() == this)
            owner->TCustomRDFormattedData::SetChosenItem(nullptr);
        if (owner->XorDrawingItem == this)
            owner->UnregisterXorDrawing(owner->XorDrawing, this);
    }
}

void TRDTableItemInfo::MovingToUndoList(int itemNo, TCustomRDData* rdData, TRDUndoInfo* undoInfo)
{
    // An open cell editor is closed before anything is taken apart, while the table still knows
    // its document.
    if (EditState)
        EditState->CloseForRemoval();
    // A table taken out of its document (into an undo record) is no longer
    // chosen there: the document's keys and caret would go to it.
    ForgetOwnerHolds();
    for (int r = 0; r < RowCount(); ++r)
        for (int c = 0; c < Rows->Row(r)->Count(); ++c)
            if (TRDTableCellData* cell = GetCell(r, c))
                for (int i = 0; i < cell->ItemCount(); ++i)
                    cell->ItemAt(i)->MovingToUndoList(i, cell, undoInfo);
    // Cleared only after ForgetOwnerHolds and the cells' items have had their turn, as both may
    // need the document. From here GetMyItemNo returns -1 and undo counts as disabled.
    Rows->OwningData = nullptr;
    TableState &= ~(tsInDocument | tsInEditor);
    TRDFullLineItemInfo::MovingToUndoList(itemNo, rdData, undoInfo);
}

// Reverses the order of MovingToUndoList: the table gets its document back first, so the items in
// the cells can reach it when they are told.
void TRDTableItemInfo::MovingFromUndoList(int itemNo, TCustomRDData* rdData)
{
    Rows->OwningData = rdData;
    if (rdData)
        TableState |= tsInDocument;
    for (int r = 0; r < RowCount(); ++r)
        for (int c = 0; c < Rows->Row(r)->Count(); ++c)
            if (TRDTableCellData* cell = GetCell(r, c))
                for (int i = 0; i < cell->ItemCount(); ++i)
                    cell->ItemAt(i)->MovingFromUndoList(i, cell);
    TRDFullLineItemInfo::MovingFromUndoList(itemNo, rdData);
}

// Tables read from these two formats are registered by AfterLoading. Leaving the new mark on would
// let Inserted add their sequence and marker entries too.
void TRDTableItemInfo::BeforeLoading(TRDLoadFormat format)
{
    if (format == TRDLoadFormat::rdlfRTF || format == TRDLoadFormat::rdlfRDF)
        TableState &= ~tsNewItem;
}

void TRDTableItemInfo::AfterLoading(TRDLoadFormat format)
{
    for (int r = 0; r < RowCount(); ++r)
        for (int c = 0; c < Rows->Row(r)->Count(); ++c)
            if (TRDTableCellData* cell = GetCell(r, c))
                for (int i = 0; i < cell->ItemCount(); ++i) {
                    cell->AddSeqItemToList(i);
                    cell->AddMarkerToList(i);
                    cell->ItemAt(i)->AfterLoading(format);
                }
}

// Makes the setters write straight to their fields until AfterPropertyChange. The pair belongs
// around changes to a table standing in a document, because the second call sets the bit without
// checking how it was before.
void TRDTableItemInfo::BeforePropertyChange()
{
    TableState &= ~tsInDocument;
}

void TRDTableItemInfo::AfterPropertyChange()
{
    TableState |= tsInDocument;
    MarkChanged();
}

bool TRDTableItemInfo::SetExtraStrProperty(int id, const QString& value)
{
    // The same id is written by SaveRDFExtraProperties, so the two must stay equal for a saved
    // file name to be read back.
    if (id == 3) {
        BackgroundImageFileName = value;
        return true;
    }
    return TRDFullLineItemInfo::SetExtraStrProperty(id, value);
}

bool TRDTableItemInfo::GetExtraStrProperty(int id, QString& value) const
{
    if (id == 3) {
        value = BackgroundImageFileName;
        return true;
    }
    return TRDFullLineItemInfo::GetExtraStrProperty(id, value);
}

// Has to count exactly what SaveRDFExtraProperties writes, which is why both test the same
// condition.
int TRDTableItemInfo::GetRDFExtraPropertyCount() const
{
    return TRDFullLineItemInfo::GetRDFExtraPropertyCount() + (BackgroundImageFileName.isEmpty() ? 0 : 1);
}

void TRDTableItemInfo::SaveRDFExtraProperties(TRDStream& stream) const
{
    TRDFullLineItemInfo::SaveRDFExtraProperties(stream);
    if (!BackgroundImageFileName.isEmpty())
        RDFWriteExtraStrProperty(stream, 3, BackgroundImageFileName);
}

// Passes the question on to the cells; without it, styles used only inside a table would appear
// unused.
void TRDTableItemInfo::MarkStylesInUse(TRDStyleUsage& usage) const
{
    TRDFullLineItemInfo::MarkStylesInUse(usage);
    for (int r = 0; r < RowCount(); ++r)
        for (int c = 0; c < Rows->Row(r)->Count(); ++c)
            if (const TRDTableCellData* cell = GetCell(r, c))
                cell->MarkStylesInUse(usage);
}

// Companion of MarkStylesInUse: the renumbering must reach the cells as well, or their items would
// keep style numbers from before the change.
void TRDTableItemInfo::UpdateStyles(const TRDStyleMaps& maps)
{
    TRDFullLineItemInfo::UpdateStyles(maps);
    for (int r = 0; r < RowCount(); ++r)
        for (int c = 0; c < Rows->Row(r)->Count(); ++c)
            if (TRDTableCellData* cell = GetCell(r, c))
                cell->UpdateStyles(maps);
}

// ---- cells: coordinates, backgrounds, choosing ----

namespace {

// The formatted document holding a table; nil while the table is detached.
TCustomRDFormattedData* TableOwnerData(const TRDTableItemInfo* table)
{
    // Also null when the owner is some other kind of document data, so one test by the caller
    // covers a missing table, a missing owner and an unsuitable one.
    return table ? table->OwningFormattedData() : nullptr;
}

// The background colour of the paragraph of item itemNo of data.
TColor TableParaColor(TCustomRDData* data, int itemNo)
{
    if (!data || itemNo < 0 || itemNo >= data->ItemCount())
        return clNone;
    TRDStyle* sheet = data->GetRDStyle();
    if (!sheet)
        return clNone;
    const int paraNo = data->ItemAt(itemNo)->ParaNo;
    if (paraNo < 0 || paraNo >= sheet->ParaStyles().Count())
        return clNone;
    return sheet->ParaStyles().ParaStyleAt(paraNo)->Background.Color;
}

// The bitmap behind rect: made (when it is not yet), sized and filled.
void TableMakeBitmap(QImage& bitmap, bool& hasBitmap, const QRect& rect, TColor color)
{
    // Set even for an empty rectangle, where the bitmap stays null. Drawing code therefore checks
    // the bitmap itself as well as this flag.
    hasBitmap = true;
    // Negative sizes are raised to 0, and an image of the right size and format is reused rather
    // than allocated again.
    const QSize size = rect.size().expandedTo(QSize(0, 0));
    if (bitmap.size() != size || bitmap.format() != QImage::Format_ARGB32_Premultiplied)
        bitmap = QImage(size, QImage::Format_ARGB32_Premultiplied);
    if (!bitmap.isNull())
        bitmap.fill(color != clNone ? ToQColor(ColorToRGB(color)) : QColor(Qt::transparent));
}

// Draws a picture background covering width x height into bitmap, whose
// top left corner is at rect's top left in the same coordinates.
void TableDrawPicture(const TRDBackground& background, QImage& bitmap, const QRect& rect, TColor color, int width,
                      int height)
{
    if (bitmap.isNull())
        return;
    QPainter painter(&bitmap);
    TCanvas canvas(painter);
    background.DrawBackgroundRect(canvas, rect, false, false, color, width, height, 0, 0, 0, 0);
}

}  // namespace

// Adds up the way from the outermost document to this cell's content. With the owner's origin at
// 10, the table at 20, Left 30 and padding 5, x becomes 65. Vertically the alignment offset is
// added too; a detached cell gives 0, 0.
void TRDTableCellData::GetOrigin(int& x, int& y)
{
    x = y = 0;
    TRDTableItemInfo* table = GetTable();
    TCustomRDFormattedData* owner = TableOwnerData(table);
    if (!owner)
        return;
    owner->GetOrigin(x, y);
    int ix = 0, iy = 0;
    owner->GetItemCoords(table->GetMyItemNo(), ix, iy);
    x += ix + Left + table->GetCellHPadding();
    y += iy + Top + table->GetCellVPadding() + GetContentVOffset();
}

// Same sum as GetOrigin, but built on the owner's point origin, so nested tables stay within that
// one system all the way up.
void TRDTableCellData::GetPointOrigin(int& x, int& y)
{
    x = y = 0;
    TRDTableItemInfo* table = GetTable();
    TCustomRDFormattedData* owner = TableOwnerData(table);
    if (!owner)
        return;
    owner->GetPointOrigin(x, y);
    int ix = 0, iy = 0;
    owner->GetItemCoords(table->GetMyItemNo(), ix, iy);
    x += ix + Left + table->GetCellHPadding();
    y += iy + Top + table->GetCellVPadding() + GetContentVOffset();
}

// The negated client position of the content: ClientLeft 100, padding 5 and Left 30 give -135. It
// is only as current as ClientLeft, which UpdateClientPosition refreshes.
int TRDTableCellData::GetHOffset()
{
    const TRDTableItemInfo* table = GetTable();
    if (!table)
        return 0;
    return -(table->ClientLeft + table->GetCellHPadding() + Left);
}

int TRDTableCellData::GetVOffset()
{
    const TRDTableItemInfo* table = GetTable();
    if (!table)
        return 0;
    return -(GetContentVOffset() + table->ClientTop + table->GetCellVPadding() + Top);
}

void TRDTableCellData::DrawCellPicture(QImage& bitmap, const QRect& rect, TColor color) const
{
    if (Background)
        TableDrawPicture(*Background, bitmap, rect, color, Width, Height);
}

// Finds what lies behind an item, from the nearest layer outwards: paragraph, selection, cell,
// table, then the document around the table. The answer is a colour, or a bitmap when a picture is
// involved, and the search stops at the first layer that hides the rest.
void TRDTableCellData::GetParaBackground(int itemNo, QRect& rect, bool& hasBitmap, QImage& bitmap, TColor& color,
                                         bool useItemRect)
{
    hasBitmap = false;
    TCustomRDData* active = GetActiveData();
    color = TableParaColor(active, itemNo);
    if (color != clNone)
        return;
    TRDTableItemInfo* table = GetTable();
    if (ShownSelected || (table && table->IsSelectedAsWhole())) {
        TRDStyle* sheet = GetRDStyle();
        color = sheet ? sheet->SelColor : clNone;
        if (color != clNone)
            return;
    }
    color = Color;
    const bool edited = active != this;
    auto* activeData = dynamic_cast<TCustomRDFormattedData*>(active);
    // While the cell is edited the rectangle is relative to the editor, whose margins replace the
    // padding, so none is added.
    const int px = table && !edited ? table->GetCellHPadding() : 0;
    const int py = table && !edited ? table->GetCellVPadding() : 0;
    if (useItemRect && activeData && itemNo >= 0 && itemNo < activeData->ItemCount()) {
        const int d = activeData->FirstDrawItemOfItem(itemNo);
        if (d >= 0) {
            const TCustomRDItemInfo* item = activeData->ItemAt(itemNo);
            const TRDDrawLineInfo* di = activeData->DrawItems[d];
            TRDStyle* sheet = GetRDStyle();
            rect = QRect(item->GetHorzSpacing() + di->Left + px, item->GetVertSpacing() + di->Top + py,
                         item->GetImageWidth(sheet), item->GetImageHeight(sheet));
        }
    }
    // Kinds: 0 shows nothing of its own, 1 is a plain colour, 2 is a picture that needs nothing
    // behind it, and 3 is a picture that leaves gaps with no colour to fill them. Background
    // exists whenever the style is not rdbsColor, so using it here is valid.
    int cellKind;
    if (GetBackgroundStyle() != TRDItemBackgroundStyle::rdbsColor)
        cellKind = color == clNone && Background->NeedsColorFill() ? 3 : 2;
    else
        cellKind = color != clNone ? 1 : 0;
    if (cellKind == 1)
        return;
    if (cellKind == 2) {
        TableMakeBitmap(bitmap, hasBitmap, rect, color);
        DrawCellPicture(bitmap, rect, color);
        return;
    }
    // The cell lets the table show through, and the table perhaps the
    // document holding it.
    if (!table)
        return;
    const TColor tableColor = table->GetColor();
    TCustomRDFormattedData* owner = TableOwnerData(table);
    const int tableItemNo = table->GetMyItemNo();
    const TColor paraColor = TableParaColor(owner, tableItemNo);
    const bool bothNone = tableColor == clNone && paraColor == clNone;
    // Same four kinds for the table, except that the colour of the paragraph holding the table can
    // fill in for a missing table colour.
    int tableKind;
    if (table->GetBackgroundStyle() != TRDItemBackgroundStyle::rdbsColor)
        tableKind = bothNone && table->Background->NeedsColorFill() ? 3 : 2;
    else
        tableKind = bothNone ? 0 : 1;
    // The table's picture covers the whole table; this cell sees its part.
    auto drawTablePicture = [&](TColor with) {
        if (table->Background && !bitmap.isNull()) {
            QPainter painter(&bitmap);
            TCanvas canvas(painter);
            // The rectangle is relative to the cell while the picture spans the table, so it is
            // moved by the cell's position: a corner at 5, 5 in a cell at 100, 40 becomes 105, 45.
            table->Background->DrawBackgroundRect(canvas, rect.translated(Left, Top), false, false, with,
                                                  table->GetWidthEx(), table->GetHeightEx(), 0, 0, 0, 0);
        }
    };
    if (tableKind == 1) {
        color = tableColor != clNone ? tableColor : paraColor;
        if (cellKind == 3) {
            TableMakeBitmap(bitmap, hasBitmap, rect, color);
            DrawCellPicture(bitmap, rect, color);
        }
        return;
    }
    if (tableKind == 2) {
        color = tableColor != clNone ? tableColor : paraColor;
        // Painted from back to front: colour, table picture, then the cell's picture, which gets
        // clNone so that no colour fill hides the table behind it.
        TableMakeBitmap(bitmap, hasBitmap, rect, color);
        drawTablePicture(color);
        if (cellKind == 3)
            DrawCellPicture(bitmap, rect, clNone);
        return;
    }
    // Kinds 0 and 3: the document holding the table answers for the place
    // the rectangle takes there (the padding counts even while edited).
    if (owner && tableItemNo >= 0) {
        int tx = 0, ty = 0;
        owner->GetItemCoords(tableItemNo, tx, ty);
        int left = tx + Left + table->GetCellHPadding();
        int top = ty + Top + table->GetCellVPadding();
        const int d = activeData ? activeData->FirstDrawItemOfItem(itemNo) : -1;
        if (d >= 0) {
            const TCustomRDItemInfo* item = activeData->ItemAt(itemNo);
            left += item->GetHorzSpacing() + activeData->DrawItems[d]->Left;
            top += item->GetVertSpacing() + activeData->DrawItems[d]->Top;
        } else {
            // rect already contains the padding when the cell is not edited, and left and top have
            // just had it added, so it is subtracted to be counted once.
            left += rect.left() - px;
            top += rect.top() - py;
        }
        QRect outer(left - owner->GetHOffset(), top - owner->GetVOffset(), rect.width(), rect.height());
        // The owner may be a cell of another table, in which case this climbs one level further.
        // The rectangle is already placed, so the item's own rectangle is not wanted.
        owner->GetParaBackground(tableItemNo, outer, hasBitmap, bitmap, color, false);
    }
    if (tableKind == 3) {
        // The document may have answered with a colour alone. A bitmap filled with that colour is
        // then made as the base for the pictures.
        if (!hasBitmap)
            TableMakeBitmap(bitmap, hasBitmap, rect, color);
        drawTablePicture(tableColor);
    }
    if (cellKind == 3) {
        if (!hasBitmap)
            TableMakeBitmap(bitmap, hasBitmap, rect, color);
        DrawCellPicture(bitmap, rect, clNone);
    }
}

// After the cell's own focus changes, the table is told which cell now has it, so the focus is
// right on both levels. A detached cell keeps it to itself.
void TRDTableCellData::SetFocusedItem(int itemNo)
{
    TRDItemFormattedData::SetFocusedItem(itemNo);
    TRDTableItemInfo* table = GetTable();
    int row = -1, col = -1;
    if (table && table->GetCellPosition(this, row, col))
        table->SetFocusedCell(row, col);
}

// The parent is prepared first because the table's client position is calculated from it; the
// reverse order would store stale coordinates.
void TRDTableCellData::PrepareInvalidate()
{
    TRDItemFormattedData::PrepareInvalidate();
    if (auto* parent = dynamic_cast<TCustomRDFormattedData*>(GetParentData()))
        parent->PrepareInvalidate();
    if (TRDTableItemInfo* table = GetTable())
        table->UpdateClientPosition();
}

// The table chooses this cell before the cell records its inner choice, so the chain is built from
// the outside in.
void TRDTableCellData::ChooseSubData(TCustomRDData* data, TCustomRDItemInfo* item)
{
    TRDTableItemInfo* table = GetTable();
    int row = -1, col = -1;
    if (table && table->GetCellPosition(this, row, col))
        table->ChooseCell(row, col);
    TRDItemFormattedData::ChooseSubData(data, item);
    auto* sub = dynamic_cast<TCustomRDFormattedData*>(data);
    // An earlier choice of another sub-document is released while the pointer still names it;
    // overwriting the pointer first would leave that one selected.
    if (ChosenSubData && ChosenSubData != sub)
        UnchooseSubData(ChosenSubData);
    ChosenSubData = sub;
    ChosenItem = item;
}

void TRDTableCellData::UnchooseSubData(TCustomRDData* data)
{
    TRDItemFormattedData::UnchooseSubData(data);
    // Deselecting the inner document can lead back here. The bit ends that second call after the
    // base part, so the steps below run once.
    if (State & dsUnchoosingSubData)
        return;
    TCustomRDData* active = GetActiveData();
    // The bit is set on the cell and on its active document meanwhile.
    const TRDStateBits unchoosing(State, dsUnchoosingSubData);
    std::optional<TRDStateBits> unchoosingActive;
    if (active != this)
        unchoosingActive.emplace(active->State, dsUnchoosingSubData);
    if (!ChosenSubData || !data)
        return;
    // The sub-document may be named either directly or through the cell whose editor was chosen;
    // both forms match.
    if (data != ChosenSubData && data->GetActiveData() != ChosenSubData)
        return;
    if (auto* chosenActive = dynamic_cast<TCustomRDFormattedData*>(ChosenSubData->GetActiveData()))
        chosenActive->Deselect(nullptr, false);
    // Both fields are emptied before the item is told, so anything it calls back finds no choice
    // left here.
    ChosenSubData = nullptr;
    TCustomRDItemInfo* item = ChosenItem;
    ChosenItem = nullptr;
    if (item)
        item->LeaveChosenSubDocument();
}

void TRDTableCellData::Deselect(TCustomRDItemInfo* keep, bool notify)
{
    TRDItemFormattedData::Deselect(keep, notify);
    TRDTableItemInfo* table = GetTable();
    // Unchoosing in the owner deselects this cell again; the bit stops that round trip here.
    if (!table || (State & dsDeselecting))
        return;
    TCustomRDData* active = GetActiveData();
    // The bit is set on the cell and on its active document meanwhile.
    const TRDStateBits deselecting(State, dsDeselecting);
    std::optional<TRDStateBits> deselectingActive;
    if (active != this)
        deselectingActive.emplace(active->State, dsDeselecting);
    // A null keep means nothing in the cell stays selected, so the document holding the table
    // drops the cell as its chosen part.
    if (!keep)
        if (TCustomRDFormattedData* owner = TableOwnerData(table))
            owner->UnchooseSubData(this);
}

int TRDTableCellData::GetMinWidth(const TRDResolutionInfo* info, TCanvas* canvas)
{
    auto* active = dynamic_cast<TCustomRDFormattedData*>(GetActiveData());
    if (!active || active->ItemCount() == 0)
        return 0;
    // A cell with one empty text item is as narrow as its paragraph indents: 10 + 20 + 5 gives 35.
    // For a device of 192 dots against a screen of 96 that becomes 70.
    if (active->ItemCount() == 1 && active->ItemAt(0)->StyleNo >= 0 && active->TextOfItem(0).isEmpty()) {
        TRDStyle* sheet = active->GetRDStyle();
        const int paraNo = active->ItemAt(0)->ParaNo;
        if (!sheet || paraNo < 0 || paraNo >= sheet->ParaStyles().Count())
            return 0;
        const TParaInfo* para = sheet->ParaStyles().ParaStyleAt(paraNo);
        const int64_t sum = int64_t(para->FirstIndent) + para->LeftIndent + para->RightIndent;
        int width = int(std::clamp<int64_t>(sum, INT32_MIN, INT32_MAX));
        if (info)
            width = MulDiv(width, info->DevicePpiX, info->ScreenPpiX);
        return width;
    }
    if (active != this)
        return active->WidthFromItemToEnd(0, info, canvas);
    const int width = WidthFromItemToEnd(0, info, canvas);
    // An idle cell whose content measures 0 still gets 10, so its column stays visible. The edited
    // case above returns the measured width as it is.
    return width == 0 ? 10 : width;
}

// ---- the table: client position and cell positions ----

void TRDTableItemInfo::UpdateClientPosition()
{
    TCustomRDFormattedData* owner = TableOwnerData(this);
    if (!owner)
        return;
    int x = 0, y = 0;
    // When the coordinates cannot be obtained, the previous client position is kept instead of
    // being reset.
    if (owner->GetItemClientCoords(GetMyItemNo(), x, y)) {
        ClientLeft = x;
        ClientTop = y;
    }
}

// The cell's row link selects the row, so only that row's entries are compared. On failure both
// outputs are -1.
bool TRDTableItemInfo::GetCellPosition(const TRDTableCellData* cell, int& row, int& col) const
{
    row = col = -1;
    if (!cell)
        return false;
    for (int r = 0; r < RowCount(); ++r) {
        const TRDTableRow* tableRow = Rows->Row(r);
        if (cell->OwnerList != tableRow)
            continue;
        for (int c = 0; c < tableRow->Count(); ++c)
            if (tableRow->GetCell(c) == cell) {
                row = r;
                col = c;
                return true;
            }
    }
    return false;
}

TCustomRDFormattedData* TRDTableItemInfo::OwningFormattedData() const
{
    return dynamic_cast<TCustomRDFormattedData*>(Rows->OwningData);
}

// Does nothing unless the table is in a document whose root belongs to a viewer and whose item
// number is known. Checking then starts again at the table's item, from offset 0.
void TRDTableItemInfo::RestartSpelling()
{
    TCustomRDData* owner = Rows->OwningData;
    if (!owner || !(TableState & tsInDocument))
        return;
    auto* root = dynamic_cast<TRichDocRDData*>(owner->GetAbsoluteRootData());
    const int itemNo = GetMyItemNo();
    if (root && root->Owner && itemNo >= 0)
        root->Owner->RestartSpellingAt(owner, itemNo, 0);
}
